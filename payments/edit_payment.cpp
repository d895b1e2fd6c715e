/*
 * Builds and drives the editor that books one received payment against one installment of a cycle
 * the payer is enrolled in. Choices cascade through the shared PaymentIds: a payer refills the
 * cycle list, a cycle reads the enrolment discount and relists the open installments, and an
 * installment prefills the amount. Every choice goes through setIds, which clears the levels below
 * it and mirrors the ids into the hidden fields. The figures come from summing queries and are
 * recomputed as the amount fields change. Saving inserts a bare row and fills it with the bound
 * values; validate demands all three ids, and recheck re-reads the sums with the installment
 * locked and asks before an overpayment is booked.
 */
#include "payments/edit_payment.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/tempkeys.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// Sum fields are read-only and take no focus, so Tab skips them; their figures are only set from
// code.
MoneyEdit* sumField(QWidget* parent, const QString& name)
{
    MoneyEdit* field = moneyField(parent, name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

// Reads column 0 of the first row; when there is no row or the value is null (SUM over no rows
// gives null), the result is a default-constructed Decimal. The query is closed before returning,
// so the caller can reuse it with new SQL.
db::Decimal sum(db::Query& q)
{
    q.open();
    const db::Decimal value = q.next() && !q.value(0).isNull() ? q.asDecimal(q.fieldName(0)) : db::Decimal();
    q.close();
    return value;
}

} // namespace

// An installment is open while the payer's summed TOTAL_IN on it is below PAYMENT1, or is null
// because nothing is paid yet; null compared with a number is not true, hence the separate branch.
// With PAYMENT1 200, payments of 150 keep it listed and payments of 200 drop it. Rows come by due
// date.
ListQuery OpenInstallmentsQuery(int cycleId, int personId)
{
    return ListQuery(QStringLiteral("Select P.* From TrPay P"))
        .line(QStringLiteral("Where P.ID_Tr=:idtr"))
        .line(QStringLiteral("and (((Select Sum(R.total_in) From RePayment R Where R.IDPAY=P.IDPAY and "
                             "R.ID_PERSONS = :idp)<P.Payment1)"))
        .line(QStringLiteral("or ((Select Sum(R.total_in) From RePayment R Where R.IDPAY=P.IDPAY and "
                             "R.ID_PERSONS = :idp) is null))"))
        .line(QStringLiteral("Order by Date_pay Asc"))
        .bind(QStringLiteral("idtr"), cycleId)
        .bind(QStringLiteral("idp"), personId);
}

// One row per enrolment of the person in TrStud, with the place shown as "name - city".
ListQuery PayerCyclesQuery(int personId)
{
    return ListQuery(QStringLiteral("Select T.*, (TP.PlName||' - '||TP.PlCity) as TrPlace"))
        .line(QStringLiteral("From Training T"))
        .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("left Join TrStud S on S.ID_TR=T.ID_TR"))
        .line(QStringLiteral("Where S.ID_PERSONS=:idp"))
        .bind(QStringLiteral("idp"), personId);
}

Edit_Payment::Edit_Payment(QWidget* parent) : RecordEditor(EditorSpecs::Payment.idField, parent)
{
    setObjectName(QStringLiteral("Edit_Payment"));
    setWindowTitle(QStringLiteral("Edycja płatności"));
    setTempKey(ShortTempKey());

    // Created in the order the Tab key visits them.
    m_personId = addHiddenField(QStringLiteral("ID_Persons"), QStringLiteral("0"));
    m_cycleId = addHiddenField(QStringLiteral("ID_Tr"), QStringLiteral("0"));
    m_idPay = addHiddenField(QStringLiteral("IDPAY"), QStringLiteral("0"));

    m_payer = textField(this, QStringLiteral("Student"), 500);
    m_payer->setReadOnly(true);
    m_payer->setPlaceholderText(QStringLiteral("Wybierz osobę ->"));
    QToolButton* choose =
        fieldButton(this, QStringLiteral("GetStudentBtn"), QStyle::SP_DirOpenIcon, QStringLiteral("Wybierz osobę"));
    QToolButton* clear = fieldButton(this, QStringLiteral("ClearStudentBtn"), QStyle::SP_DialogDiscardButton,
                                     QStringLiteral("Usuń osobę"));
    m_cycles = listField(this, QStringLiteral("TrainingList"), false);
    m_date = datedField(this, QStringLiteral("DATE_PAYM"));
    m_installments = new ListGrid(QStringLiteral("PayGrid"), nullptr, this);
    m_amount = moneyField(this, QStringLiteral("AMOUNT_IN"));
    m_cash = moneyField(this, QStringLiteral("CASH_IN"));
    m_total = sumField(this, QStringLiteral("TOTAL_IN"));
    m_leftAfter = sumField(this, QStringLiteral("LeftAfterPayment"));
    m_comments = memoField(this, QStringLiteral("COMMENTS"), 500, 3);
    m_courseValueField = sumField(this, QStringLiteral("CourseValue"));
    m_discountField = sumField(this, QStringLiteral("Discount"));
    m_paidField = sumField(this, QStringLiteral("PaidSoFar"));
    m_remainingField = sumField(this, QStringLiteral("Remaining"));

    using F = ColumnSpec::Format;
    m_installments->setKeyField(QStringLiteral("IDPAY"));
    m_installments->setColumns({
        {QStringLiteral("PAYMENT1"), QStringLiteral("Kwota płatności"), 130, F::Money},
        {QStringLiteral("DATE_PAY"), QStringLiteral("Termin płatności"), 120, F::Date},
    });
    // The lambda reads m_ids at each requery, so the grid always lists the current cycle and
    // payer.
    m_installments->setQuery([this] { return OpenInstallmentsQuery(m_ids.cycleId, m_ids.personId); });
    m_installments->delegate()->setSelectedBackground(palette().color(QPalette::ToolTipBase));
    // The chosen installment is painted yellow and every other row in the base colour; with no
    // installment chosen (id 0), no row matches.
    m_installments->setRowColour([this](const QueryModel& model, int row) -> std::optional<RowStyle> {
        const int chosen = m_ids.installmentId;
        const bool isChosen = chosen > 0 && model.value(row, QStringLiteral("IDPAY")).toInt() == chosen;
        return RowStyle{isChosen ? QColor(Qt::yellow) : palette().color(QPalette::Base), Qt::black};
    });
    connect(m_installments, &ListGrid::activated, this, &Edit_Payment::chooseInstallment);

    auto* payerRow = new QHBoxLayout;
    payerRow->addWidget(m_payer, 1);
    payerRow->addWidget(choose);
    payerRow->addWidget(clear);
    auto* cycleRow = new QHBoxLayout;
    cycleRow->addWidget(m_cycles, 1);
    cycleRow->addWidget(m_date);

    const auto caption = [this](const QString& text) { return new QLabel(text, this); };
    auto* form = new QGridLayout;
    form->addWidget(caption(QStringLiteral("Osoba wpłacająca")), 0, 0);
    form->addLayout(payerRow, 0, 1, 1, 3);
    form->addWidget(caption(QStringLiteral("Opłata za zajęcia")), 1, 0);
    form->addLayout(cycleRow, 1, 1, 1, 3);
    form->addWidget(caption(QStringLiteral("Rata / kwota płatności")), 2, 0, Qt::AlignTop);
    form->addWidget(m_installments, 2, 1, 1, 3);
    form->addWidget(caption(QStringLiteral("Kwota wpływu")), 3, 0);
    form->addWidget(m_amount, 3, 1);
    form->addWidget(caption(QStringLiteral("Wartość kursu")), 3, 2);
    form->addWidget(m_courseValueField, 3, 3);
    form->addWidget(caption(QStringLiteral("Gotówka przyjęta")), 4, 0);
    form->addWidget(m_cash, 4, 1);
    form->addWidget(caption(QStringLiteral("Przyznany upust")), 4, 2);
    form->addWidget(m_discountField, 4, 3);
    form->addWidget(caption(QStringLiteral("Razem")), 5, 0);
    form->addWidget(m_total, 5, 1);
    form->addWidget(caption(QStringLiteral("Dotychczasowe wppłaty")), 5, 2);
    form->addWidget(m_paidField, 5, 3);
    form->addWidget(caption(QStringLiteral("Pozostało do spłaty")), 6, 0);
    form->addWidget(m_leftAfter, 6, 1);
    form->addWidget(caption(QStringLiteral("Pozostało do zapłaty")), 6, 2);
    form->addWidget(m_remainingField, 6, 3);
    form->addWidget(caption(QStringLiteral("Uwagi do dokumentu")), 7, 0, Qt::AlignTop);
    form->addWidget(m_comments, 7, 1, 1, 3);
    form->setRowStretch(2, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    setBody(form, 1);
    resize(620, 520);

    connect(choose, &QToolButton::clicked, this, &Edit_Payment::pickPayer);
    connect(clear, &QToolButton::clicked, this, &Edit_Payment::clearPayer);
    // QComboBox::activated fires only on user choices, so filling or resetting the list from code
    // does not call chooseCycle.
    connect(m_cycles, &QComboBox::activated, this, &Edit_Payment::chooseCycle);
    connect(m_amount, &QLineEdit::textChanged, this, &Edit_Payment::showTotal);
    connect(m_cash, &QLineEdit::textChanged, this, &Edit_Payment::showTotal);

    // Each binding supplies a named SQL parameter; the lambdas run when the record is written, so
    // they take the ids and sums as they stand then.
    FieldBinder& f = fields();
    f.value(QStringLiteral("dc"), [] { return QVariant(rt::today()); });
    f.value(QStringLiteral("idp"), [this] { return QVariant(m_ids.personId); });
    f.value(QStringLiteral("idtr"), [this] { return QVariant(m_ids.cycleId); });
    f.value(QStringLiteral("idtp"), [this] { return QVariant(m_ids.installmentId); });
    f.date(m_date, {}, QStringLiteral("dt"));
    f.money(m_amount, {}, QStringLiteral("ain"));
    f.money(m_cash, {}, QStringLiteral("cin"));
    // The total is not a field of its own: it is computed from the amount and the cash.
    f.value(QStringLiteral("tin"), [this] { return QVariant::fromValue(total()); });
    f.memo(m_comments, {}, QStringLiteral("cts"));
    // The new row is made with its key alone and filled by the update.
    setInsertSql({QStringLiteral("Insert Into RePayment (DATE_CREATE,Temp) Values (:dc,:tmp) Returning ID_RP")}, true);
    // The parameter names here must match those bound above; the update fills the row that the
    // insert created.
    setWriteSql({QStringLiteral("Update RePayment Set"),
                 QStringLiteral("ID_PERSONS=:idp,ID_TR=:idtr,IDPAY=:idtp,DATE_PAYM=:dt,AMOUNT_IN=:ain,CASH_IN=:cin,"
                                "TOTAL_IN=:tin,COMMENTS=:cts"),
                 QStringLiteral("Where Id_rp=")});
    setMissingRecordText([](int id) { return QStringLiteral("Płatność %1 nie została zapisana.").arg(id); });
    // The installment stays locked from the check of what is paid on it to
    // the commit: two workstations cannot both pay it on the same figures.
    setParentRow(
        QStringLiteral("TrPay"), QStringLiteral("IDPAY"), [this] { return m_ids.installmentId; },
        [](int id) {
            return QStringLiteral("Rata płatności ID: ") + QString::number(id) +
                   QStringLiteral(" nie istnieje w bazie danych.");
        });
    // Fills the total and left-after fields before the user has entered anything.
    showTotal();
}

Edit_Payment::~Edit_Payment() = default;

db::Decimal Edit_Payment::total() const
{
    // Empty fields count as zero: an amount of 150 with no cash gives 150, and 150 with 50 in cash
    // gives 200.
    return m_amount->valueOrZero() + m_cash->valueOrZero();
}

void Edit_Payment::setIds(const PaymentIds& ids)
{
    // m_ids and the hidden fields are kept in step only here; every change of ids goes through
    // this method.
    m_ids = ids;
    m_personId->setText(QString::number(ids.personId));
    m_cycleId->setText(QString::number(ids.cycleId));
    m_idPay->setText(QString::number(ids.installmentId));
}

void Edit_Payment::presetPayer(int personId)
{
    // A negative id becomes 0. The payer is not loaded yet; opening() does that.
    setIds({qMax(0, personId), 0, 0});
}

void Edit_Payment::opening()
{
    m_date->setDate(rt::today());
    // A preset payer is loaded once the date is set, which fills his name and cycles.
    if (m_ids.personId > 0)
        loadPayer(m_ids.personId);
}

void Edit_Payment::opened()
{
    if (m_ids.personId > 0)
        m_cycles->setFocus();
}

void Edit_Payment::loadPayer(int personId)
{
    db::Query q(&DM().DB_Corvex);
    // Several enrolment rows may match through the join; only the first is read. When none
    // matches, the name field keeps its previous text.
    q.setSql(QStringLiteral("Select P.*,S.DISCOUNT From Persons P\n"
                            "left Join TrStud S on S.ID_Persons=P.ID_Persons\n"
                            "Where P.ID_Persons=") +
             QString::number(personId));
    q.open();
    if (q.next())
        m_payer->setText(q.asString(QStringLiteral("PNAME")) + u' ' + q.asString(QStringLiteral("PSURNAME")) +
                         QStringLiteral(" - ") + q.asString(QStringLiteral("CITY")));
    q.close();
    // The cycle and installment chosen for another payer do not carry over.
    setIds({personId, 0, 0});

    {
        // Keeps the list's signals quiet while it is cleared and refilled.
        const QSignalBlocker block(m_cycles);
        m_cycles->clear();
        try {
            const QLocale locale;
            PayerCyclesQuery(personId).bindTo(q);
            q.open();
            while (q.next())
                m_cycles->addItem(q.asString(QStringLiteral("TRNAME")) + QStringLiteral(" - ") +
                                      q.asString(QStringLiteral("TRPLACE")) + QStringLiteral(" | ") +
                                      locale.toString(q.asDate(QStringLiteral("DATE_START")), QLocale::ShortFormat) +
                                      QStringLiteral(" - ") +
                                      locale.toString(q.asDate(QStringLiteral("DATE_END")), QLocale::ShortFormat),
                                  q.asInt(QStringLiteral("ID_TR")));
            q.close();
        } catch (const db::DbError&) {
            // The list stays as far as it was read.
            q.close();
        }
        // No cycle is preselected, so the user must choose one before installments are listed.
        m_cycles->setCurrentIndex(-1);
    }
    // With the cycle id now 0, the grid empties and the sums are read for cycle 0.
    m_discount = {};
    reloadSums(0);
}

void Edit_Payment::chooseCycle(int index)
{
    // Index -1 means no cycle and maps to id 0.
    const int id = index >= 0 ? m_cycles->itemData(index).toInt() : 0;
    {
        // Shows the choice when the call comes from code rather than the list, without re-emitting
        // the list's signals.
        const QSignalBlocker block(m_cycles);
        m_cycles->setCurrentIndex(index);
    }
    // An installment belongs to one cycle: the choice made in another one
    // would book the payment against an installment of a different course.
    setIds({m_ids.personId, qMax(0, id), 0});
    ListWindow::guarded([&] {
        // The discount of this cycle's enrolment.
        m_discount = {};
        if (id > 0) {
            db::Query q(&DM().DB_Corvex);
            q.setSql(QStringLiteral("Select DISCOUNT From TrStud Where ID_Persons=:idp and ID_Tr=:idtr"));
            q.bind(QStringLiteral("idp"), m_ids.personId);
            q.bind(QStringLiteral("idtr"), id);
            // A missing enrolment row or a null DISCOUNT leaves the default Decimal.
            m_discount = sum(q);
        }
        reloadSums(0);
    });
}

void Edit_Payment::chooseInstallment(int row)
{
    const QueryModel* model = m_installments->model();
    // Rows outside the grid are ignored, so a stale activation changes nothing.
    if (row < 0 || row >= model->rowCount())
        return;
    const int idPay = model->value(row, QStringLiteral("IDPAY")).toInt();
    // The amount is prefilled with the installment's full PAYMENT1, not with what is still owed on
    // it: an installment of 200 with 150 paid still shows 200.
    m_amount->setValue(model->value(row, QStringLiteral("PAYMENT1")));
    setIds({m_ids.personId, m_ids.cycleId, idPay});
    showTotal();
    ListWindow::guarded([&] {
        reloadSums(idPay);
        // This snapshot is what recheck compares against to notice payments booked elsewhere on
        // the same installment.
        m_paidOnInstallment = paidOnInstallment();
    });
}

// Lists the open installments and reads the sums of the chosen cycle and
// payer; the grid goes to `installmentToShow` when it is listed.
void Edit_Payment::reloadSums(int installmentToShow)
{
    // With an installment id, the grid is requeried and placed on that row; with 0 it is only
    // requeried.
    if (installmentToShow > 0)
        m_installments->reloadAndLocate(installmentToShow);
    else
        m_installments->requery();
    readSums();
}

void Edit_Payment::readSums()
{
    // The course value sums every installment of the cycle; the paid figure sums this payer's
    // totals in it. With installments of 300 and 300, a discount of 50 and 200 paid, remaining()
    // gives 600 − 50 − 200 = 350.
    const int idtr = cycleId();
    const int idp = m_ids.personId;
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select Sum(Payment1) From TrPay\nWhere ID_Tr=:idtr"));
    q.bind(QStringLiteral("idtr"), idtr);
    m_courseValue = sum(q);
    q.setSql(QStringLiteral("Select Sum(TOTAL_IN) From RePayment\nWhere ID_Tr=:idtr and ID_PERSONS=:idp"));
    q.bind(QStringLiteral("idtr"), idtr);
    q.bind(QStringLiteral("idp"), idp);
    m_paid = sum(q);

    m_courseValueField->setValue(m_courseValue);
    m_discountField->setValue(m_discount);
    m_paidField->setValue(m_paid);
    m_remainingField->setValue(remaining());
    // Recomputes left-after, since remaining() has just changed.
    showTotal();
}

db::Decimal Edit_Payment::paidOnInstallment() const
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select Sum(TOTAL_IN) From RePayment\nWhere IDPAY=:ip and ID_PERSONS=:idp"));
    q.bind(QStringLiteral("ip"), m_ids.installmentId);
    q.bind(QStringLiteral("idp"), m_ids.personId);
    return sum(q);
}

// Left-after is remaining minus what this payment brings and may go negative: 350 remaining with
// 400 received shows −50.
void Edit_Payment::showTotal()
{
    const db::Decimal received = total();
    m_total->setValue(received);
    m_leftAfter->setValue(remaining() - received);
}

void Edit_Payment::pickPayer()
{
    // A cancelled pick yields 0 and leaves the editor unchanged.
    const int personId = PickParticipant().value_or(0);
    if (personId > 0)
        ListWindow::guarded([&] { loadPayer(personId); });
}

void Edit_Payment::clearPayer()
{
    m_payer->clear();
    // The cycle and installment ids are kept, but validate refuses to save until a payer is chosen
    // again.
    setIds({0, m_ids.cycleId, m_ids.installmentId});
}

bool Edit_Payment::validate(db::Query&)
{
    // The checks run payer, cycle, installment; the first missing one is reported and stops the
    // save.
    if (m_ids.personId <= 0) {
        Msg::plain(QStringLiteral("Nie wybrano osoby!"));
        return false;
    }
    if (cycleId() <= 0) {
        Msg::plain(QStringLiteral("Nie wybrano zajęć!"));
        return false;
    }
    if (m_ids.installmentId <= 0) {
        Msg::plain(QStringLiteral("Nie wybrano raty płatności!"));
        return false;
    }
    return true;
}

// Runs with the installment locked, so the figures are those of the commit.
bool Edit_Payment::recheck(db::Query& q)
{
    // The sums as they stand now: another workstation may have booked a
    // payment of this person since they were read.
    readSums();
    // Over when this payment exceeds what remains of the whole course, e.g. total 400 against 350
    // remaining.
    bool over = total() > remaining();
    // A payment booked elsewhere on this very installment since it was chosen
    // may have paid it already, while the course as a whole is not overpaid.
    const db::Decimal paid = paidOnInstallment();
    // The installment's amount is read only when its paid sum has changed since it was chosen.
    // Example: PAYMENT1 200, paid now 150 where it was 0, and a total of 100 give 250 > 200, so
    // the payment counts as over. The sum helper closes q after the read.
    if (paid != m_paidOnInstallment) {
        q.setSql(QStringLiteral("Select PAYMENT1 From TrPay Where IDPAY=:ip"));
        q.bind(QStringLiteral("ip"), m_ids.installmentId);
        over = over || paid + total() > sum(q);
    }
    // The question is asked only on an overpayment; answering yes lets the save go on.
    return !over || Msg::stopYesNo(QStringLiteral(
                        "Łączna wartość wpłat będzie większa niż całkowita należność, czy chcesz kontynuować?"));
}

EditorLogEntry Edit_Payment::logEntry(int, bool) const
{
    // The id and created flags are not used; the entry names the payer and cycle by id and text,
    // with the payment date and the total.
    return {QStringLiteral("RePayment"), QStringLiteral("Dodał płatność"),
            QStringLiteral("(ID:") + QString::number(m_ids.personId) + QStringLiteral(") ") + m_payer->text() +
                QStringLiteral(" do zajęć (ID:") + QString::number(cycleId()) + QStringLiteral(") ") +
                m_cycles->currentText(),
            QLocale().toString(m_date->date(), QLocale::ShortFormat) + QStringLiteral(" | ") + m_total->text()};
}

int EditPayment(int personId)
{
    // The editor opens with the given payer preset; presetPayer clamps a negative id to 0.
    return RunRecordEditor<Edit_Payment>(EditorSpecs::Payment, true, 0,
                                         [&](Edit_Payment& editor) { editor.presetPayer(personId); });
}
