/*
 * Edits one row of the Subjects table, a training subject. The constructor builds the form, binds
 * controls to columns and parameters, and sets the load and update SQL. opening fills the
 * instructor list from PERSONS and the device-type list from the types already used in Device.
 * validate warns about a duplicate subject name, insert creates the row under the next free id,
 * and logEntry records the name, instructor and description. EditSubject runs the editor.
 */
#include "registers/edit_subject.h"

#include "db/datamodule.h"
#include "db/query.h"
#include "services/launchers.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

Edit_Subject::Edit_Subject(QWidget* parent) : RecordEditor(EditorSpecs::Subject.idField, parent)
{
    setObjectName(QStringLiteral("Edit_Subject"));
    setWindowTitle(QStringLiteral("Edycja tematu szkolenia"));
    // Created in the order the Tab key visits them.
    m_name = textField(this, QStringLiteral("SubName"), 250);
    DigitsEdit* hours = digitsField(this, QStringLiteral("HOURS"));
    m_description = memoField(this, QStringLiteral("Description"), 500);
    // With false, Tab is typed into the description instead of moving focus to the next control.
    m_description->setTabChangesFocus(false);
    m_trainer = listField(this, QStringLiteral("TRAINER"), false);
    m_deviceType = listField(this, QStringLiteral("TYPEDEVICE"), false);
    DigitsEdit* devices = digitsField(this, QStringLiteral("NRDEVICES"));
    QCheckBox* devLimit = checkField(this, QStringLiteral("DevLimit"), QStringLiteral("Ograniczona ilość urządzeń"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Temat szkolenia"), m_name);
    form->addRow(QStringLiteral("Ilość godz. szkoleniowych"), hours);
    form->addRow(QStringLiteral("Opis / uwagi"), m_description);
    form->addRow(QStringLiteral("Szkoleniowiec"), m_trainer);
    form->addRow(QStringLiteral("Typ urządzenia"), m_deviceType);
    form->addRow(QStringLiteral("Ilość urządzeń"), devices);
    form->addRow(QString(), devLimit);
    setBody(form);
    resize(560, 420);

    FieldBinder& f = fields();
    // The instructor is bound twice. Here the selected entry's hidden id is written to ID_WORKER
    // as :idw. The listText binding below, with an empty column name, supplies the shown text as
    // :tar for TRAINER.
    f.listId(m_trainer, QStringLiteral("ID_WORKER"), QStringLiteral("idw"));
    f.text(m_name, QStringLiteral("SubName"), QStringLiteral("name"));
    f.memo(m_description, QStringLiteral("Description"), QStringLiteral("dsn"));
    f.digits(hours, QStringLiteral("HOURS"), QStringLiteral("hr"));
    f.listText(m_trainer, {}, QStringLiteral("tar"));
    f.listText(m_deviceType, QStringLiteral("TYPEDEVICE"), QStringLiteral("dev"));
    f.digits(devices, QStringLiteral("NRDEVICES"), QStringLiteral("ndev"));
    f.check(devLimit, QStringLiteral("DevLimit"), QStringLiteral("devl"));
    setLoadSql({QStringLiteral("Select * From Subjects"), QStringLiteral("Where Id_Sub=")});
    setWriteSql({QStringLiteral("Update Subjects Set"),
                 QStringLiteral("ID_WORKER=:idw,SubName=:name,Description=:dsn,HOURS=:hr,TRAINER=:tar,TYPEDEVICE=:"
                                "dev,NRDEVICES=:ndev,DevLimit=:devl"),
                 QStringLiteral("Where Id_Sub=:id")},
                QStringLiteral("id"));
}

Edit_Subject::~Edit_Subject() = default;

void Edit_Subject::opening()
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select ID_PERSONS,PNAME,PSURNAME,PFUNCTION From PERSONS"));
    q.addLine(QStringLiteral("Where INSTRUCTOR=1"));
    q.addLine(QStringLiteral("Order By PSurname Asc, PName Asc"));
    q.open();
    m_trainer->clear();
    // The empty first entry carries id "0", so a subject with no instructor writes ID_WORKER as 0.
    m_trainer->addItem(QString(), QStringLiteral("0"));
    while (q.next())
        m_trainer->addItem(q.asString(QStringLiteral("PNAME")) + u' ' + q.asString(QStringLiteral("PSURNAME")) +
                               QStringLiteral(" - ") + q.asString(QStringLiteral("PFUNCTION")),
                           q.asString(QStringLiteral("ID_PERSONS")));
    q.close();

    // The same query object is reused once the instructor query is closed.
    q.setSql(QStringLiteral("Select distinct(Type) From Device"));
    // Null and empty types are left out; the single blank entry added below stands for "none".
    q.addLine(QStringLiteral("Where Type is not null and Type<>''"));
    q.open();
    m_deviceType->clear();
    m_deviceType->addItem(QString());
    while (q.next())
        m_deviceType->addItem(q.value(0).toString());
    q.close();
}

void Edit_Subject::opened()
{
    m_name->setFocus();
}

bool Edit_Subject::validate(db::Query& q)
{
    // A new subject has no row to exclude, so the Id_Sub condition is added only when an existing
    // one is edited.
    const bool isNewSubject = createsRecord();
    q.setSql(QStringLiteral("Select null From Subjects"));
    q.addLine(QStringLiteral("Where SubName=:name"));
    if (!isNewSubject)
        q.addLine(QStringLiteral("and Id_Sub<>:id"));
    // Binds every field parameter, including the :name the check needs.
    fields().bind(q);
    q.bind(QStringLiteral("id"), recordId());
    q.open();
    const bool taken = q.next();
    q.close();
    // Returning true lets the save go on; on a taken name, the Yes/No answer decides.
    return !taken || Msg::stopYesNo(QStringLiteral("Taki temat już istnieje, czy chcesz dodać kolejny??"));
}

int Edit_Subject::insert(db::Query& q)
{
    // The new id is one above the current maximum, for example 18 when the highest Id_Sub is 17.
    const int id = maxPlusOne(q, QStringLiteral("Select Max(Id_Sub) From Subjects"));
    // Only the key is inserted; the columns come from the update SQL set in the constructor.
    q.setSql(QStringLiteral("Insert Into Subjects (Id_Sub) Values (:id)"));
    q.bind(QStringLiteral("id"), id);
    q.exec();
    return id;
}

EditorLogEntry Edit_Subject::logEntry(int, bool created) const
{
    return {QStringLiteral("Subjects"),
            (created ? QStringLiteral("Dodał temat ") : QStringLiteral("Edytował temat ")) + m_name->text(),
            m_trainer->currentText() + QStringLiteral(" | ") + m_description->toPlainText()};
}

int EditSubject(bool isNew, int id)
{
    return RunRecordEditor<Edit_Subject>(EditorSpecs::Subject, isNew, id);
}
