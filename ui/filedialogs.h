#pragma once

#include <QList>
#include <QString>

class QWidget;

// File dialogs of the program; tests queue the names the "user" picks
// (an empty name is a cancelled dialog).
namespace FileDialog {

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {});
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {}, const QString& filter = {},
                        bool confirmOverwrite = true);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});

// The types of the program's save dialog for exports and documents.
enum class DocumentType { Text, Csv, Pdf };
// The program's save dialog for exports and documents: file types "Plik
// tekstowy TXT", "Plik tekstowy CSV" and "Dokument Adobe PDF", `preselected`
// chosen, `proposedName` proposed. It asks nothing about an existing file:
// the caller does. Empty when cancelled.
QString getSaveDocumentName(QWidget* parent, const QString& proposedName, DocumentType preselected);

// The save dialog of table exports: "Skoroszyt programu Excel (*.xlsx)" (chosen
// first) or "Plik CSV rozdzielany średnikami (*.csv)", `proposedName`
// proposed; a name typed without either ending gets the one of the chosen
// type. The dialog asks before an existing file is replaced. Empty when
// cancelled.
QString getSaveTableName(QWidget* parent, const QString& proposedName);

class Script
{
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    void next(const QString& name) { m_names.append(name); }
    QString take() { return m_names.isEmpty() ? QString() : m_names.takeFirst(); }
    QList<QString> captions;  // what was asked, in order
    QList<QString> proposals; // the names or folders proposed, in order
    QList<QString> filters;   // the file types chosen beforehand, in order

private:
    QList<QString> m_names;
    Script* m_previous;
};

} // namespace FileDialog
