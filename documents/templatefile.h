#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

// The exchange file of document templates: a text file with CR LF line ends
// that carries one template (its type, document type, description and lines)
// from one database to another.
//
//   //---   Wzorzec   ---
//   //---   Nagłówek   ---          (Windows-1250, the only non-ASCII line)
//   <PATTERN_TYPE>                 number-encoded
//   <DOC_TYPE>                     number-encoded
//   <DESCRIPTION>                  number-encoded
//   //---   Pozycje   ---
//   FSEQU TAB FKIND TAB CONTENT TAB ALIGN TAB Font TAB FontR TAB FontB TAB FontI TAB FontU TAB FontS
//                                  one per line, CONTENT number-encoded
//
// Number encoding: every UTF-16 code unit as a decimal number followed by
// "." ("abc" is "97.98.99."). NULL is an empty field.
namespace TemplateFile {

inline const QString FirstLine = QStringLiteral("//---   Wzorzec   ---");
inline const QString HeaderLine = QStringLiteral("//---   Nagłówek   ---");
inline const QString LinesLine = QStringLiteral("//---   Pozycje   ---");

QString encode(const QString& text);
// Gathers digits up to each "."; each number becomes one UTF-16 code unit.
// Digits after the last "." are dropped, as are other characters, empty
// numbers and numbers above 65535.
QString decode(const QString& encoded);

// The bytes of the file for template `patternId`, read from the database.
// Database errors are thrown.
QByteArray exportBytes(int patternId);

// What an import did.
struct ImportResult
{
    bool headerOk = false;
    int patternId = 0;    // the new template, 0 when none was made
    int linesWritten = 0; // lines inserted
    int linesFailed = 0;  // lines whose insert the database refused
};
// Imports the file's bytes as a new template. A first line other than the
// marker shows "Błąd nagłówka wzorca!" and writes nothing. A line the
// database refuses shows its decoded content and the server's text; the
// import goes on with the next line. Database errors of the template row are
// thrown.
ImportResult importBytes(const QByteArray& bytes);

// The buttons of the template list: the save dialog, the question about an
// existing file, the file written, "Zakończono eksport wzorca"; the open
// dialog, the import, "Koniec importu". False when nothing was done.
bool ExportTemplate(QWidget* parent, int patternId);
bool ImportTemplate(QWidget* parent);

// The import waits after the template row and after every line, so that a
// long import does not swamp a busy server; the editor waits after creating
// a new template. Tests replace the wait (an empty function restores it).
void pause(int ms);
void setPause(std::function<void(int ms)> wait);

constexpr int PauseAfterTemplate = 250;
constexpr int PauseAfterLine = 25;
constexpr int PauseAfterNewTemplate = 500;

} // namespace TemplateFile
