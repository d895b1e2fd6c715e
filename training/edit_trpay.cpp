/*
 * Edits one installment row of TrPay that belongs to a training cycle. EditInstallment sets the
 * cycle id and writes the temporary key into the hidden Temp field before opening() runs;
 * opening() takes the key from that field and, for a new installment, proposes the cycle's latest
 * due date. New rows go through the insert query with the cycle id and the key, while edits change
 * only the date, amount and description. validate() warns about a second installment on the same
 * date in the same cycle but lets the user go on.
 */
#include "training/edit_trpay.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "services/launchers.h"
#include "training/edit_trainings.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

Edit_TrPay::Edit_TrPay(QWidget* parent) : RecordEditor(EditorSpecs::Installment.idField, parent)
{
    setObjectName(QStringLiteral("Edit_TrPay"));
    setWindowTitle(QStringLiteral("Płaność za zajęcia"));

    // Created in the order the Tab key visits them.
    m_cycle = addHiddenField(QStringLiteral("ID_Tr"), QStringLiteral("0"));
    m_temp = addHiddenField(QStringLiteral("Temp"));
    m_date = datedField(this, QStringLiteral("DATE_PAY"));
    m_amount = moneyField(this, QStringLiteral("PAYMENT1"));
    m_description = memoField(this, QStringLiteral("Description"), 500, 4);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Termin płatności"), m_date);
    form->addRow(QStringLiteral("Kwota płatności"), m_amount);
    form->addRow(QStringLiteral("Opis / uwagi"), m_description);
    setBody(form);
    resize(420, 230);

    FieldBinder& f = fields();
    // Loading sets m_cycleId and its hidden field through setCycleId; saving binds m_cycleId as
    // :idtr.
    f.custom(
        QStringLiteral("ID_TR"), QStringLiteral("idtr"), [this](const QVariant& v) { setCycleId(v.toInt()); },
        [this] { return QVariant(m_cycleId); });
    f.date(m_date, QStringLiteral("DATE_PAY"), QStringLiteral("dp"));
    f.money(m_amount, QStringLiteral("PAYMENT1"), QStringLiteral("p1"));
    f.memo(m_description, QStringLiteral("DESCRIPTION"), QStringLiteral("dcn"));
    setLoadSql({QStringLiteral("Select * From TrPay"), QStringLiteral("Where ID_TrPay=")});
    setInsertSql({QStringLiteral("Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1,Description,TEMP) Values "
                                 "(:idtr,:dp,:p1,:dcn,:tmp) Returning ID_TrPay")});
    // The cycle and the key are not in this update, so an existing installment keeps both; the
    // second argument names the parameter that carries the record id.
    setWriteSql({QStringLiteral("Update TrPay Set DATE_PAY=:dp,PAYMENT1=:p1,Description=:dcn Where ID_TrPay=:id")},
                QStringLiteral("id"));
    // Saved into a cycle deleted meanwhile, the row would be left without it.
    setParentRow(
        QStringLiteral("Training"), QStringLiteral("ID_Tr"), [this] { return m_cycleId; }, MissingCycleText);
}

Edit_TrPay::~Edit_TrPay() = default;

// Keeps the integer and the hidden field in step, so the binder and the visible form agree.
void Edit_TrPay::setCycleId(int cycleId)
{
    m_cycleId = cycleId;
    m_cycle->setText(QString::number(cycleId));
}

// The launcher has set the cycle and put the key into its hidden field.
void Edit_TrPay::opening()
{
    // The key has to be in the hidden field before this runs; with an empty field the editor's key
    // would be empty too.
    setTempKey(m_temp->text());
    m_date->setDate(rt::today());
    if (!isNew())
        return;
    // A new installment proposes the cycle's latest due date.
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select Max(DATE_PAY) From TrPay Where ID_Tr=:idtr"));
    q.bind(QStringLiteral("idtr"), m_cycleId);
    q.open();
    // A cycle with no installments yields a null maximum, and the date stays today.
    if (q.next() && !q.value(0).isNull())
        m_date->setDate(q.value(0).toDate());
    q.close();
}

void Edit_TrPay::opened()
{
    m_amount->setFocus();
    m_amount->selectAll();
}

// Looks for another installment of the same cycle on the same date. When an existing row is
// edited, the check excludes that row itself (ID_TrPay<>:id), so saving installment 7 again on its
// own date raises no question. Returns true when nothing clashes or when the user answers yes.
bool Edit_TrPay::validate(db::Query& q)
{
    q.setSql(QStringLiteral("Select null From TrPay"));
    q.addLine(QStringLiteral("Where Date_pay=:dp and ID_Tr=:idtr"));
    if (!createsRecord())
        q.addLine(QStringLiteral("and ID_TrPay<>:id"));
    fields().bind(q);
    q.bind(QStringLiteral("id"), recordId());
    q.open();
    const bool taken = q.next();
    q.close();
    return !taken || Msg::question(QStringLiteral("Płatność z tą data już istnieje, czy chcesz dodać kolejną??"));
}

EditorLogEntry Edit_TrPay::logEntry(int, bool created) const
{
    const QLocale locale;
    // valueOrZero makes an empty amount log as 0 instead of failing.
    return {QStringLiteral("TrPay"),
            (created ? QStringLiteral("Dodał") : QStringLiteral("Edytował")) + QStringLiteral(" płatność kwota: ") +
                m_amount->valueOrZero().toDisplay(locale, 2) + QStringLiteral(" data: ") +
                locale.toString(m_date->date(), QLocale::ShortFormat),
            m_description->toPlainText()};
}

// The setup callback gives the editor its cycle and writes the key into the Temp hidden field,
// which opening() then reads.
int EditInstallment(bool isNew, int id, int cycleId, const QString& tempKey)
{
    return RunRecordEditor<Edit_TrPay>(EditorSpecs::Installment, isNew, id, [&](Edit_TrPay& editor) {
        editor.setCycleId(cycleId);
        setEditorField(&editor, QStringLiteral("Temp"), tempKey);
    });
}
