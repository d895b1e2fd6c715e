#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
namespace db {
class Database;
}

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
    int patternId = 0;      // the new template, 0 when none was made
    int linesWritten = 0;   // lines inserted
    int linesFailed = 0;    // lines whose insert the database refused
    bool cancelled = false; // stopped by the user: nothing was kept
    QString refusal;        // why the file was refused as a whole (nothing written)
    QStringList failures;   // per refused line: its decoded content, a blank line, the server's text
};

// Called after the template row and after every line with the lines done
// and the lines in the file; returning false stops the import.
using ImportProgress = std::function<bool(int done, int total)>;

// Imports the file's bytes as a new template through `base`, all or nothing:
// the template and its lines are written in one transaction, committed only
// at the end, so a stopped, failed or killed import leaves no trace. A file
// is refused as a whole (`refusal`, nothing written) when its first line is
// not the marker ("Błąd nagłówka wzorca!"), when its last line is cut off
// (no line end), or when it holds no template (fewer than six lines). An
// empty field imports as NULL, an empty type line (the type takes no NULL)
// as 0, "Tylko tekst". A line the database
// refuses is recorded in `failures` and the import goes on with the next.
// Database errors of the template row or the commit are thrown.
ImportResult importInto(db::Database& base, const QByteArray& bytes, const ImportProgress& progress = {});

// The buttons of the template list: the save dialog, the question about an
// existing file, the file written, "Zakończono eksport wzorca"; the open
// dialog, the import on a worker with its own attachment while a progress
// dialog with a cancel button shows, the refused lines, "Koniec importu".
// False when nothing was imported.
bool ExportTemplate(QWidget* parent, int patternId);
bool ImportTemplate(QWidget* parent);

// The editor waits after creating a new template. Tests replace the wait (an
// empty function restores it).
void pause(int ms);
void setPause(std::function<void(int ms)> wait);

constexpr int PauseAfterNewTemplate = 500;

} // namespace TemplateFile
