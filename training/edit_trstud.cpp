/*
 * Edits one TrStud row, which records that a person takes part in a cycle. EditEnrolment hands the
 * editor the person and cycle ids and the temporary key. opening() reads the key back, fills the
 * group list for that cycle and shows the person's name read from Persons. The two ids are not
 * shown in widgets: the binder takes them from m_ids as :idp and :idtr, and only the insert query
 * writes them, so an existing enrolment keeps its person and cycle. validate() refuses to enrol
 * the same person in the same cycle a second time.
 */
#include "training/edit_trstud.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "training/edit_trainings.h"
#include "training/trainings.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

Edit_TrStud::Edit_TrStud(QWidget* parent) : RecordEditor(EditorSpecs::Enrolment.idField, parent)
{
    setObjectName(QStringLiteral("Edit_TrStud"));
    setWindowTitle(QStringLiteral("Uczestnik zajęć"));

    // Created in the order the Tab key visits them.
    m_personId = addHiddenField(QStringLiteral("ID_Persons"), QStringLiteral("0"));
    m_cycle = addHiddenField(QStringLiteral("ID_Tr"), QStringLiteral("0"));
    m_temp = addHiddenField(QStringLiteral("Temp"));
    m_person = textField(this, QStringLiteral("Person"), 500);
    m_person->setReadOnly(true);
    // The name is display only; Tab skips it, and focus starts on the joining date.
    m_person->setFocusPolicy(Qt::NoFocus);
    m_start = datedField(this, QStringLiteral("DATE_START"));
    // The contract and resignation dates are DateCheckEdit fields that can be left unticked;
    // logEntry adds each one only when it is ticked.
    m_contractDate = dateField(this, QStringLiteral("DATE_CONTR"));
    m_resigned = dateField(this, QStringLiteral("DATE_INTER"));
    QLineEdit* contract = textField(this, QStringLiteral("CONTRACT"), 250);
    m_description = memoField(this, QStringLiteral("Description"), 500, 4);
    MoneyEdit* discount = moneyField(this, QStringLiteral("DISCOUNT"));
    m_group = listField(this, QStringLiteral("ClassGroup"), true, 100);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Imię i nazwisko"), m_person);
    form->addRow(QStringLiteral("Data przystąpienia"), m_start);
    form->addRow(QStringLiteral("Data podpisania umowy"), m_contractDate);
    form->addRow(QStringLiteral("Data rezygnacji"), m_resigned);
    form->addRow(QStringLiteral("Numer / dane umowy"), contract);
    form->addRow(QStringLiteral("Opis / uwagi"), m_description);
    form->addRow(QStringLiteral("Upust w płatności"), discount);
    form->addRow(QStringLiteral("Grupa"), m_group);
    setBody(form);
    resize(480, 380);

    FieldBinder& f = fields();
    // The ids come from setEnrolment, not from any widget; the insert query and validate() both
    // bind them.
    f.value(QStringLiteral("idtr"), [this] { return QVariant(m_ids.cycleId); });
    f.value(QStringLiteral("idp"), [this] { return QVariant(m_ids.personId); });
    f.date(m_start, QStringLiteral("DATE_START"), QStringLiteral("ds"));
    f.date(m_contractDate, QStringLiteral("DATE_CONTR"), QStringLiteral("dc"));
    f.date(m_resigned, QStringLiteral("DATE_INTER"), QStringLiteral("di"));
    f.text(contract, QStringLiteral("CONTRACT"), QStringLiteral("ctn"));
    f.memo(m_description, QStringLiteral("DESCRIPTION"), QStringLiteral("dcn"));
    f.money(discount, QStringLiteral("DISCOUNT"), QStringLiteral("dct"));
    // A stored group that the cycle's classes no longer offer opens empty.
    f.custom(
        QStringLiteral("CLASSGROUP"), QStringLiteral("cg"),
        [this](const QVariant& v) {
            // The match is exact and case-sensitive, so a stored "b" does not pick "B". A text the
            // list does not hold gives -1, and qMax turns that into 0, the first item.
            const int index = m_group->findText(v.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            m_group->setCurrentIndex(qMax(0, index));
        },
        [this] { return QVariant(m_group->currentText()); });
    setLoadSql({QStringLiteral("Select * From TrStud Where ID_TrStud=")});
    setInsertSql({QStringLiteral("Insert Into TrStud (ID_Tr,ID_Persons,DATE_START,DATE_INTER,DATE_CONTR,CONTRACT,"
                                 "Description,DISCOUNT,ClassGroup,TEMP)"),
                  QStringLiteral("Values (:idtr,:idp,:ds,:di,:dc,:ctn,:dcn,:dct,:cg,:tmp) Returning ID_TrStud")});
    // Person and cycle are not in the update, so editing cannot move an enrolment to another
    // person or cycle.
    setWriteSql({QStringLiteral("Update TrStud set DATE_START=:ds,DATE_INTER=:di,DATE_CONTR=:dc,CONTRACT=:ctn,"
                                "Description=:dcn,DISCOUNT=:dct,ClassGroup=:cg"),
                 QStringLiteral("Where ID_TrStud=:id")},
                QStringLiteral("id"));
    // Saved into a cycle deleted meanwhile, the row would be left without it.
    setParentRow(
        QStringLiteral("Training"), QStringLiteral("ID_Tr"), [this] { return m_ids.cycleId; }, MissingCycleText);
}

Edit_TrStud::~Edit_TrStud() = default;

// Takes the person first and the cycle second, while EditEnrolment receives the cycle id before
// the person id.
void Edit_TrStud::setEnrolment(int personId, int cycleId)
{
    m_ids = {personId, cycleId};
    m_personId->setText(QString::number(personId));
    m_cycle->setText(QString::number(cycleId));
}

// The launcher has set the person and the cycle and put the key into its
// hidden field.
void Edit_TrStud::opening()
{
    setTempKey(m_temp->text());
    m_start->setDate(rt::today());

    // Needs the cycle id, so setEnrolment has to run before opening().
    FillClassGroups(m_group, m_ids.cycleId);

    db::Query q(&DM().DB_Corvex);
    // When no Persons row matches, the name field stays empty and the editor still opens.
    q.setSql(QStringLiteral("Select PName,PSurName From Persons Where ID_Persons=") + QString::number(m_ids.personId));
    q.open();
    if (q.next())
        m_person->setText(q.asString(QStringLiteral("PNAME")) + u' ' + q.asString(QStringLiteral("PSURNAME")));
    q.close();
}

void Edit_TrStud::opened()
{
    m_start->setFocus();
}

bool Edit_TrStud::validate(db::Query& q)
{
    // Only a new enrolment is checked; an edit cannot change the person or the cycle.
    if (!createsRecord())
        return true;
    q.setSql(QStringLiteral("Select null From TrStud Where ID_Persons=:idp and ID_Tr=:idtr"));
    // fields().bind supplies :idp and :idtr from m_ids through the value bindings made in the
    // constructor.
    fields().bind(q);
    q.open();
    const bool enrolled = q.next();
    q.close();
    if (enrolled)
        Msg::error(QStringLiteral("Taka osoba już jest dodana do szkolenia!"));
    return !enrolled;
}

// The id argument is unused; the description gains the contract and resignation dates only when
// those fields are ticked.
EditorLogEntry Edit_TrStud::logEntry(int, bool created) const
{
    const QLocale locale;
    QString description = m_description->toPlainText();
    if (m_contractDate->isChecked())
        description += QStringLiteral(" umowa: ") + locale.toString(m_contractDate->date(), QLocale::ShortFormat);
    if (m_resigned->isChecked())
        description += QStringLiteral(" rezygnacja: ") + locale.toString(m_resigned->date(), QLocale::ShortFormat);
    return {QStringLiteral("TrStud"),
            (created ? QStringLiteral("Dodał") : QStringLiteral("Edytował")) + QStringLiteral(" uczestnika: ") +
                m_person->text() + QStringLiteral(" data: ") + locale.toString(m_start->date(), QLocale::ShortFormat),
            description};
}

// The setup callback passes the ids to setEnrolment in person-then-cycle order and writes the key
// into the Temp field that opening() reads.
int EditEnrolment(bool isNew, int id, const QString& tempKey, int cycleId, int personId)
{
    return RunRecordEditor<Edit_TrStud>(EditorSpecs::Enrolment, isNew, id, [&](Edit_TrStud& editor) {
        editor.setEnrolment(personId, cycleId);
        setEditorField(&editor, QStringLiteral("Temp"), tempKey);
    });
}
