#include "registers/subjects.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "registers/edit_subject.h"
#include "services/launchers.h"
#include "services/locks.h"
#include "services/oplog.h"

#include <QAction>

Subjects::Subjects(QWidget* parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Subjects"));
    setWindowTitle(QStringLiteral("Tematy zajęć"));
    setKeyField(QStringLiteral("ID_Sub"));
    setColumns({
        {QStringLiteral("SubName"), QStringLiteral("Nazwa tematu"), 320},
        {QStringLiteral("TRAINER"), QStringLiteral("Wykładowca"), 280},
        {QStringLiteral("HOURS"), QStringLiteral("Il. godz."), 70, ColumnSpec::Format::Integer},
        {QStringLiteral("TYPEDEVICE"), QStringLiteral("Typ urządzenia"), 200},
    });
    setBaseQuery(ListQuery(QStringLiteral("Select * From Subjects")));

    addCommand({QStringLiteral("RefreshBtn"), {}, QStringLiteral("Odśwież"), QStyle::SP_BrowserReload},
               [this] { reload(); });
    addCommand(
        {QStringLiteral("AddBtn"), QStringLiteral("Dodaj temat"), QStringLiteral("Dodaj temat"), QStyle::SP_FileIcon},
        [this] { AddBtnClick(); });
    QAction* edit = addCommand({QStringLiteral("EditBtn"), QStringLiteral("Edytuj temat"),
                                QStringLiteral("Edytuj temat"), QStyle::SP_FileDialogContentsView},
                               [this] { EditBtnClick(); });
    addCommand(
        {QStringLiteral("DelBtn"), QStringLiteral("Usuń temat"), QStringLiteral("Usuń temat"), QStyle::SP_TrashIcon},
        [this] { DelBtnClick(); });
    addMenuSeparator();
    addCommand({QStringLiteral("HistoryItem"), QStringLiteral("Historia wiersza")}, [this] { HistoryItemClick(); });
    setDoubleClickCommand(edit);
}

void Subjects::AddBtnClick()
{
    runEditor([] { return EditSubject(true, 0); });
}

void Subjects::EditBtnClick()
{
    editCurrent([](int id) { return EditSubject(false, id); });
}

void Subjects::DelBtnClick()
{
    deleteCurrent(QStringLiteral("P49"), [this](int id) {
        const QString name = currentValue(QStringLiteral("SubName")).toString();
        LoggedRemoval(id, EditorSpecs::Subject.lockTable, [&](db::Query& q) {
            q.setSql(QStringLiteral("Delete From Subjects Where Id_Sub=") + QString::number(id));
            q.exec();
            return LogEntry{id, QStringLiteral("Subjects"), QStringLiteral("Usunął temat: ") + name};
        });
    });
}

void Subjects::HistoryItemClick()
{
    showHistory(QStringLiteral("Subjects"));
}
