/*
 * Shows the program's file dialogs, or, while a Script exists, answers each from the newest
 * Script's queue without showing anything. Every scripted call appends one caption, one proposal
 * and one filter, so the three lists stay aligned by index. Table exports add a missing file
 * ending after the dialog and then ask on their own about replacing an existing file.
 */
#include "ui/filedialogs.h"

#include "ui/messages.h"

#include <QFileDialog>
#include <QFileInfo>

namespace FileDialog {

namespace {
Script* s_script = nullptr;

bool scripted(const QString& caption, QString* name, const QString& proposal = {}, const QString& filter = {})
{
    // No Script: the caller shows the real dialog. An empty queue gives an empty name, read as
    // cancelled.
    if (!s_script)
        return false;
    s_script->captions.append(caption);
    s_script->proposals.append(proposal);
    s_script->filters.append(filter);
    *name = s_script->take();
    return true;
}
} // namespace

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QString name;
    if (scripted(caption, &name, dir))
        return name;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite)
{
    QString name;
    if (scripted(caption, &name, dir))
        return name;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    QString name;
    if (scripted(caption, &name, dir))
        return name;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString getSaveDocumentName(QWidget* parent, const QString& proposedName, DocumentType preselected)
{
    const QStringList types{QStringLiteral("Plik tekstowy TXT (*.txt)"), QStringLiteral("Plik tekstowy CSV (*.csv)"),
                            QStringLiteral("Dokument Adobe PDF (*.pdf)")};
    // The enum order Text, Csv, Pdf indexes this list, and the chosen entry preselects the
    // dialog's type.
    QString chosen = types.at(int(preselected));
    const QString caption = QStringLiteral("Zapisz jako");
    QString name;
    if (scripted(caption, &name, proposedName, chosen))
        return name;
    return QFileDialog::getSaveFileName(parent, caption, proposedName, types.join(QStringLiteral(";;")), &chosen,
                                        QFileDialog::DontConfirmOverwrite);
}

QString getSaveTableName(QWidget* parent, const QString& proposedName)
{
    const QStringList types{QStringLiteral("Skoroszyt programu Excel (*.xlsx)"),
                            QStringLiteral("Plik CSV rozdzielany średnikami (*.csv)")};
    const QStringList endings{QStringLiteral(".xlsx"), QStringLiteral(".csv")};
    QString chosen = types.first();
    const QString caption = QStringLiteral("Eksportuj do pliku");
    QString name;
    if (!scripted(caption, &name, proposedName, chosen))
        name = QFileDialog::getSaveFileName(parent, caption, proposedName, types.join(QStringLiteral(";;")), &chosen);
    if (name.isEmpty())
        return name;
    // A name already ending in .xlsx or .csv, in any letter case, is kept.
    for (const QString& ending : endings)
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return name;
    // The ending of the chosen type: "raport" with the CSV type becomes "raport.csv". A type not
    // in the list gives .xlsx; under a Script the first type stays chosen, so also .xlsx.
    name += endings.value(types.indexOf(chosen), endings.first());
    // The dialog asked about the name as typed, not about this one.
    if (QFileInfo::exists(name) && !Msg::question(QStringLiteral("Taki plik już istnieje, czy chcesz go zastąpić?")))
        return {};
    return name;
}

// Scripts nest: each remembers the one before and restores it when destroyed.
Script::Script() : m_previous(s_script)
{
    s_script = this;
}

Script::~Script()
{
    s_script = m_previous;
}

} // namespace FileDialog
