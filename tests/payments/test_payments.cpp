// The payment editor and the payment list: installments paid in parts and by
// other persons, the overpayment question against the discount of the chosen
// cycle, the checks before a save, exact amounts from the typed text to the
// stored columns and the list, deleting, the filters and the person panel,
// and the commands that open both windows.
#include "app/menu.h"
#include "payments/edit_payment.h"
#include "payments/payments.h"
#include "people/students.h"
#include "services/launchers.h"
#include "tests/payments/paymentsdb.h"
#include "tests/support/listwait.h"
#include "training/trainings.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QAction>
#include <QDateEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace testsupport;

namespace {

// The exact question the editor asks when the payments would exceed the amount due; the tests look
// it up among the recorded messages, so it must match the editor's text character for character.
const QString Overpayment =
    QStringLiteral("Łączna wartość wpłat będzie większa niż całkowita należność, czy chcesz kontynuować?");

// What a test does in the open payment editor.
using EditorSteps = std::function<void(Edit_Payment&)>;

// Opens the payment editor through its launcher, preset with `personId`, runs
// `steps` in it and returns what the launcher returned.
int runEditor(int personId, const EditorSteps& steps)
{
    // The handler is registered before the launcher is called, so it is in place when the editor
    // appears; `steps` is copied into the handler.
    onShown<Edit_Payment>([steps](Edit_Payment& e) { steps(e); });
    // The tests read a positive result as the id of the saved payment and 0 as nothing saved.
    return EditPayment(personId);
}

// Chooses the cycle `cycleId` in the cycle list as the user does.
void chooseCycle(Edit_Payment& e, int cycleId)
{
    auto* list = child<QComboBox>(e, "TrainingList");
    // The combo box holds cycle ids as item data, so the cycle is found by id, not by its caption;
    // -1 means it is not offered to this payer.
    const int index = list->findData(cycleId);
    QVERIFY2(index >= 0, "cycle not listed");
    // Emitting activated, rather than setting the index, runs the same reaction as a user's
    // choice, which is what reloads the installment grid.
    emit list->activated(index);
    // The grid reloads after a cycle is chosen, so nothing may read it until it has settled.
    QVERIFY(settled(*e.installments()));
}

// The installment numbers the grid lists.
QList<int> listed(Edit_Payment& e)
{
    // QVERIFY returns from the enclosing function on failure, and this function returns a list, so
    // the check runs inside a void lambda.
    [&] { QVERIFY(settled(*e.installments())); }();
    QList<int> numbers;
    const QueryModel* m = e.installments()->model();
    // Collects IDPAY, the installment number, not the TrPay id; db.installmentNumber turns a TrPay
    // id into this number.
    for (int row = 0; row < m->rowCount(); ++row)
        numbers << m->value(row, u"IDPAY"_qs).toInt();
    return numbers;
}

// Double-clicks the installment `number` in the grid.
void chooseInstallment(Edit_Payment& e, int number)
{
    // The row follows the order of listed(), so the number's position in that list is its grid
    // row.
    const int row = listed(e).indexOf(number);
    QVERIFY2(row >= 0, "installment not listed");
    doubleClickRow(e.installments()->view(), row);
    QVERIFY(settled(*e.installments()));
}

// A payment of `amount` (typed) against installment `number` of `cycle`.
int payInEditor(int personId, int cycle, int number, const QString& amount)
{
    // The steps choose cycle, then installment, then amount, in that order, because choosing a
    // cycle reloads the grid and clears an earlier installment choice.
    return runEditor(personId, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        chooseInstallment(e, number);
        setText(e, "AMOUNT_IN", amount);
        click(e, "SaveBtn");
    });
}

// Picks `personId` in the participant picker once it shows; the editor that
// opened it stays open.
void pickWhenShown(int personId)
{
    // The picker is modal, so the click that opens it does not return until it closes; a
    // zero-delay timer runs this body from inside that modal loop, and QTRY_VERIFY polls until the
    // picker is the active modal widget.
    QTimer::singleShot(0, [personId] {
        QTRY_VERIFY(qobject_cast<Students*>(QApplication::activeModalWidget()));
        auto* picker = qobject_cast<Students*>(QApplication::activeModalWidget());
        QVERIFY(settled(*picker));
        // locate moves the picker to the person's row and fails if the person is not listed; pick
        // then takes that row.
        QVERIFY(picker->locate(personId));
        picker->pick();
    });
}

// The payment list as the commands open it: the main window's module window,
// or a window of its own without a main window.
struct OpenPayments
{
    // A QPointer becomes null if the window is deleted elsewhere, so the destructor never deletes
    // it twice.
    QPointer<Payments> window;
    // Bound from `window` in the constructor, which only works because `window` is declared first
    // and so is initialised first.
    Payments& list;
    OpenPayments() : window(ShowPayments()), list(*window)
    {
        list.resize(1000, 500);
        // Loading finishes later, so QTRY_VERIFY polls until the list reports it is loaded.
        QTRY_VERIFY(list.loaded());
        settle();
    }
    // Deleting a null pointer does nothing, so this holds even if the window is already gone.
    ~OpenPayments() { delete window.data(); }
    void settle() { QVERIFY(settled(list)); }
    // Returns the shown text of each row in the column whose field is `field`, in list order,
    // after the list has settled.
    QStringList column(const QString& field)
    {
        settle();
        QStringList values;
        const QueryModel* m = list.model();
        int c = 0;
        while (c < m->columns().size() && m->columns()[c].field != field)
            ++c;
        for (int row = 0; row < m->rowCount(); ++row)
            values << m->data(m->index(row, c)).toString();
        return values;
    }
};

} // namespace

// Each test builds its own PaymentsDb and Msg::Script, so no data or recorded message carries over
// between tests; each `_data` slot supplies the rows for the test of the same name.
class TestPayments : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test.
    void initTestCase() { initTestEnvironment(); }

    void partialPaymentsCloseAnInstallment();
    void overpaymentQuestionCountsTheChosenCyclesDiscount_data();
    void overpaymentQuestionCountsTheChosenCyclesDiscount();
    void savingNeedsPayerCycleAndInstallment_data();
    void savingNeedsPayerCycleAndInstallment();
    void typedAmountsAreStoredAndListedExactly_data();
    void typedAmountsAreStoredAndListedExactly();
    void aRefusedPaymentLeavesNoRow();
    void hiddenFieldsOnlyShowTheChosenIds();
    void oneInstallmentPaidFromTwoWorkstations_data();
    void oneInstallmentPaidFromTwoWorkstations();
    void deletingAPaymentReopensItsInstallment();
    void personPanelReplacesThePayerSearch();
    void commandsOpenTheWindows();
};

void TestPayments::partialPaymentsCloseAnInstallment()
{
    PaymentsDb db;
    Msg::Script script;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"500"_qs));
    const int second = db.installmentNumber(db.addInstallment(cycle, Today.addDays(30), u"300"_qs));
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    const int jan = db.addPayer(u"Jan"_qs, u"Kowalski"_qs, u"Sopot"_qs);
    db.enrol(cycle, anna);
    db.enrol(cycle, jan);
    // Jan has paid the first installment in full: it is still open for Anna.
    db.pay(jan, cycle, db.scalar(u"Select ID_TrPay From TrPay Where IDPAY=:n"_qs, {{u"n"_qs, first}}).toInt(),
           u"500"_qs);

    // The chosen installment is yellow, the others white, the current row
    // has the tool-tip colour.
    runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        chooseInstallment(e, first);
        const QueryModel* m = e.installments()->model();
        const GridDelegate* look = e.installments()->delegate();
        // The chosen installment is row 0 and also the current row here.
        QCOMPARE(e.installments()->currentRow(), 0);
        // lookFor takes the index and whether its row is current; the current row takes the
        // tool-tip background even though it is the chosen one.
        QCOMPARE(look->lookFor(m->index(0, 0), true).background, e.palette().color(QPalette::ToolTipBase));
        QCOMPARE(look->lookFor(m->index(1, 0), false).background, e.palette().color(QPalette::Base));
        e.installments()->setCurrentRow(1);
        // Once the current row moves to row 1, row 0 shows the colours of the chosen installment:
        // yellow with black text.
        QCOMPARE(look->lookFor(m->index(0, 0), false).background, QColor(Qt::yellow));
        QCOMPARE(look->lookFor(m->index(0, 0), false).text, QColor(Qt::black));
    });
    // Anna pays 200 of the 500 installment; the installment stays open.
    QVERIFY(payInEditor(anna, cycle, first, u"200"_qs) > 0);
    runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        QCOMPARE(listed(e), (QList<int>{first, second}));
        // Paid so far counts only Anna's 200, not Jan's 500 on the same installment.
        QCOMPARE(e.paidSoFar(), *db::Decimal::parse(u"200"_qs));
        // Remaining is the whole cycle, 500 + 300 = 800, less Anna's 200, so 600.
        QCOMPARE(e.remaining(), *db::Decimal::parse(u"600"_qs));
    });
    // 200 + 300 = 500 covers the first installment, so it drops from Anna's list.
    QVERIFY(payInEditor(anna, cycle, first, u"300"_qs) > 0);
    runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        QCOMPARE(listed(e), QList<int>{second});
    });
    // Jan already paid the first installment in full, so he too sees only the second.
    runEditor(jan, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        QCOMPARE(listed(e), QList<int>{second});
    });
    // None of these steps may show any message.
    QVERIFY(script.shown.isEmpty());
}

void TestPayments::overpaymentQuestionCountsTheChosenCyclesDiscount_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("saved");
    // The remaining amount, 1000 - 100 = 900, is exactly due and asks nothing.
    QTest::newRow("what remains") << u"900"_qs << false << false << true;
    // One cent over 900 asks; a yes saves.
    QTest::newRow("a cent more, yes") << u"900.01"_qs << true << true << true;
    // A no cancels the save and leaves the editor open.
    QTest::newRow("a cent more, no") << u"900.01"_qs << false << true << false;
}

void TestPayments::overpaymentQuestionCountsTheChosenCyclesDiscount()
{
    QFETCH(QString, amount);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, saved);
    PaymentsDb db;
    Msg::Script script;
    script.defaultAnswer = answer;
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    // Her first enrolment has no discount; the cycle she pays for gives 100.
    const int other = db.addCycle(1, u"Inny kurs"_qs, Today, Today.addDays(60));
    db.addInstallment(other, Today, u"2000"_qs);
    // An enrolment in another cycle with discount 0 is made first, so the test fails if the editor
    // takes the discount of the wrong enrolment.
    db.enrolWithDiscount(other, anna, u"0"_qs);
    const int cycle = db.addCycle(2, u"Kurs"_qs, Today, Today.addDays(60));
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"600"_qs));
    db.addInstallment(cycle, Today.addDays(30), u"400"_qs);
    db.enrolWithDiscount(cycle, anna, u"100"_qs);

    bool stayedOpen = false;
    const int id = runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        // The course value is the sum of the cycle's installments: 600 + 400 = 1000.
        QCOMPARE(e.courseValue(), *db::Decimal::parse(u"1000"_qs));
        QCOMPARE(e.discount(), *db::Decimal::parse(u"100"_qs));
        // The remaining field shows 1000 - 100 as 900,00, with a comma and two decimals.
        QCOMPARE(child<QLineEdit>(e, "Remaining")->text(), u"900,00"_qs);
        chooseInstallment(e, first);
        setText(e, "AMOUNT_IN", amount);
        click(e, "SaveBtn");
        // Read inside the editor right after the click: a successful save closes it, a refused one
        // does not.
        stayedOpen = e.isVisible();
    });
    QCOMPARE(script.contains(Overpayment), asked);
    if (asked)
        QCOMPARE(script.shown.last().kind, Msg::Kind::StopYesNo);
    QCOMPARE(id > 0, saved);
    QCOMPARE(stayedOpen, !saved);
    // Whether or not the question was asked, a row exists only when the save went through.
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), saved ? 1 : 0);
}

// The launcher's payer and the choices made in the editor are kept as
// numbers; the hidden fields show them and are not read back.
void TestPayments::hiddenFieldsOnlyShowTheChosenIds()
{
    PaymentsDb db;
    Msg::Script script;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"500"_qs));
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    const int jan = db.addPayer(u"Jan"_qs, u"Kowalski"_qs, u"Sopot"_qs);
    db.enrol(cycle, anna);
    db.enrol(cycle, jan);
    QStringList shown;
    // Filled from the editor's own record of the chosen person, cycle and installment.
    PaymentIds chosen;
    const int id = runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        chooseInstallment(e, first);
        for (const char* name : {"ID_Persons", "ID_Tr", "IDPAY"})
            shown << child<QLineEdit>(e, name)->text();
        chosen = e.ids();
        // The hidden fields are overwritten with another payer and installment 0 just before
        // saving; the stored row below still names Anna and the first installment, so the save
        // uses the kept ids, not this text.
        child<QLineEdit>(e, "ID_Persons")->setText(QString::number(jan));
        child<QLineEdit>(e, "IDPAY")->setText(u"0"_qs);
        setText(e, "AMOUNT_IN", u"100"_qs);
        click(e, "SaveBtn");
    });
    QVERIFY(id > 0);
    QCOMPARE(shown, (QStringList{QString::number(anna), QString::number(cycle), QString::number(first)}));
    QCOMPARE(chosen.personId, anna);
    QCOMPARE(chosen.cycleId, cycle);
    QCOMPARE(chosen.installmentId, first);
    const QVariantHash row = db.row(u"Select * From RePayment Where ID_RP=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"ID_PERSONS"_qs).toInt(), anna);
    QCOMPARE(row.value(u"IDPAY"_qs).toInt(), first);
    QVERIFY(script.shown.isEmpty());
}

void TestPayments::oneInstallmentPaidFromTwoWorkstations_data()
{
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("payments");
    // The course is not overpaid by the second payment: only the installment is.
    QTest::newRow("paid there, then here: yes") << u"paid"_qs << true << true << 2;
    QTest::newRow("paid there, then here: no") << u"paid"_qs << false << true << 1;
    // When the installment is gone, the save stops with an error and no question is asked.
    QTest::newRow("installment deleted there") << u"deleted"_qs << true << false << 0;
}

void TestPayments::oneInstallmentPaidFromTwoWorkstations()
{
    QFETCH(QString, elsewhere);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, payments);
    PaymentsDb db;
    Msg::Script script;
    script.defaultAnswer = answer;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int trPay = db.addInstallment(cycle, Today, u"160"_qs);
    const int first = db.installmentNumber(trPay);
    db.addInstallment(cycle, Today.addDays(30), u"160"_qs);
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    db.enrol(cycle, anna);

    // The other workstation chose the same open installment and saves first.
    const auto other = db.secondConnection();
    bool stayedOpen = false;
    const int id = runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        chooseInstallment(e, first);
        // Choosing an installment fills the amount with that installment's value, 160,00.
        QCOMPARE(child<QLineEdit>(e, "AMOUNT_IN")->text(), u"160,00"_qs);
        db::Query q(other.get());
        if (elsewhere == u"paid") {
            q.setSql(
                u"Insert Into RePayment (ID_PERSONS,ID_TR,IDPAY,DATE_PAYM,TOTAL_IN) Values (:p,:tr,:ip,:d,160)"_qs);
            q.bind(u"p"_qs, anna);
            q.bind(u"tr"_qs, cycle);
            q.bind(u"ip"_qs, first);
            q.bind(u"d"_qs, Today);
        } else {
            q.setSql(u"Delete From TrPay Where IDPAY=:ip"_qs);
            q.bind(u"ip"_qs, first);
        }
        q.exec();
        click(e, "SaveBtn");
        stayedOpen = e.isVisible();
    });
    QCOMPARE(script.contains(Overpayment), asked);
    if (asked)
        QCOMPARE(script.shown.last().kind, Msg::Kind::StopYesNo);
    // A payment is saved only when the other workstation paid and the question was answered yes.
    const bool saved = elsewhere == u"paid" && answer;
    QCOMPARE(id > 0, saved);
    QCOMPARE(stayedOpen, !saved);
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), payments);
    // Each saved payment writes one log row for REPAYMENT; a refusal writes none.
    QCOMPARE(db.count(u"Select Count(*) From Log Where TABLENAME='REPAYMENT'"_qs), saved ? 1 : 0);
    if (elsewhere == u"deleted") {
        // The error names the installment by its number.
        QCOMPARE(script.texts(), QStringList{u"Rata płatności ID: %1 nie istnieje w bazie danych."_qs.arg(first)});
        QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
    }
}

void TestPayments::savingNeedsPayerCycleAndInstallment_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("message");
    // The payer is removed with the clear button after cycle and installment are chosen.
    QTest::newRow("payer cleared") << u"payer"_qs << u"Nie wybrano osoby!"_qs;
    // A payer enrolled in no cycle gets an empty cycle list.
    QTest::newRow("payer in no cycle") << u"cycles"_qs << u"Nie wybrano zajęć!"_qs;
    QTest::newRow("no installment") << u"installment"_qs << u"Nie wybrano raty płatności!"_qs;
    // An installment chosen in one cycle is no choice in another.
    QTest::newRow("cycle changed") << u"changed"_qs << u"Nie wybrano raty płatności!"_qs;
}

void TestPayments::savingNeedsPayerCycleAndInstallment()
{
    QFETCH(QString, missing);
    QFETCH(QString, message);
    PaymentsDb db;
    Msg::Script script;
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    const int loner = db.addPayer(u"Olga"_qs, u"Sama"_qs, u"Hel"_qs);
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"500"_qs));
    const int other = db.addCycle(2, u"Inny"_qs, Today, Today.addDays(60));
    db.addInstallment(other, Today, u"700"_qs);
    db.enrol(cycle, anna);
    db.enrol(other, anna);

    // Only the "cycles" case uses the payer who is enrolled nowhere.
    const int payer = missing == u"cycles" ? loner : anna;
    const int id = runEditor(payer, [&](Edit_Payment& e) {
        if (missing == u"cycles") {
            QCOMPARE(child<QComboBox>(e, "TrainingList")->count(), 0);
        } else if (missing == u"payer") {
            chooseCycle(e, cycle);
            chooseInstallment(e, first);
            // The clear button empties the payer field; the test checks it before saving.
            click(e, "ClearStudentBtn");
            QCOMPARE(child<QLineEdit>(e, "Student")->text(), QString());
        } else {
            chooseCycle(e, cycle);
            if (missing == u"changed") {
                chooseInstallment(e, first);
                // Choosing another cycle reloads the grid and drops the installment chosen in the
                // first cycle.
                chooseCycle(e, other);
            }
        }
        setText(e, "AMOUNT_IN", u"100"_qs);
        click(e, "SaveBtn");
        // A refused save leaves the editor open.
        QVERIFY(e.isVisible());
    });
    QCOMPARE(id, 0);
    QCOMPARE(script.texts(), QStringList{message});
    // These checks use a plain message, not an error or a yes/no question.
    QCOMPARE(script.shown.first().kind, Msg::Kind::Plain);
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), 0);
}

void TestPayments::typedAmountsAreStoredAndListedExactly_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("razem");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("listed");
    // Each row types an amount and a cash part; razem is their sum as the editor shows it, total
    // is the stored column with four decimals and listed is the list's text.
    QTest::newRow("tenths") << u"0.10"_qs << u"0.20"_qs << u"0,30"_qs << u"0.3000"_qs << u"0,30"_qs;
    QTest::newRow("cash only") << u"0"_qs << u"12,34"_qs << u"12,34"_qs << u"12.3400"_qs << u"12,34"_qs;
    // A space groups thousands and a dot marks decimals when typing: 1234.56 + 0.07 = 1234.63,
    // shown as 1 234,63 and stored as 1234.6300.
    QTest::newRow("groups") << u"1 234.56"_qs << u"0.07"_qs << u"1 234,63"_qs << u"1234.6300"_qs << u"1 234,63"_qs;
    // 999999.98 + 0.01 = 999999.99, shown as 999 999,99.
    QTest::newRow("largest") << u"999999.98"_qs << u"0.01"_qs << u"999 999,99"_qs << u"999999.9900"_qs
                             << u"999 999,99"_qs;
}

void TestPayments::typedAmountsAreStoredAndListedExactly()
{
    QFETCH(QString, amount);
    QFETCH(QString, cash);
    QFETCH(QString, razem);
    QFETCH(QString, total);
    QFETCH(QString, listed);
    PaymentsDb db;
    Msg::Script script;
    script.defaultAnswer = true; // more than the course is worth
    const int place = db.addPlace(1, u"Sala"_qs, u"Gdańsk"_qs);
    // Fixed dates and a place are given because the log description checked below contains them.
    const int cycle = db.addCycle(1, u"Kurs"_qs, QDate(2024, 3, 11), QDate(2024, 6, 30), place);
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"500"_qs));
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    db.enrol(cycle, anna);

    // Added from the list: the payer is picked in the editor.
    OpenPayments open;
    // Registered before AddBtn is clicked, so it runs when the list opens the editor.
    onShown<Edit_Payment>([&](Edit_Payment& e) {
        // Queued before the click that opens the picker, whose modal loop would otherwise block
        // this handler.
        pickWhenShown(anna);
        click(e, "GetStudentBtn");
        // The payer field shows first name, last name and town.
        QCOMPARE(child<QLineEdit>(e, "Student")->text(), u"Anna Nowak - Gdańsk"_qs);
        chooseCycle(e, cycle);
        chooseInstallment(e, first);
        QCOMPARE(child<QLineEdit>(e, "AMOUNT_IN")->text(), u"500,00"_qs);
        setText(e, "AMOUNT_IN", amount);
        setText(e, "CASH_IN", cash);
        // The total is recomputed as soon as amount and cash are typed, before any save.
        QCOMPARE(child<QLineEdit>(e, "TOTAL_IN")->text(), razem);
        child<QDateEdit>(e, "DATE_PAYM")->setDate(QDate(2024, 3, 14));
        setText(e, "COMMENTS", u"przelew"_qs);
        click(e, "SaveBtn");
    });
    // The list's add command opens the editor with no payer preset, which is why the payer is
    // picked above.
    click(open.list, "AddBtn");
    open.settle();

    // After the save the list's current row is the new payment.
    const int id = open.list.currentId();
    QVERIFY(id > 0);
    // The stored amount matches the typed text after parsing to a decimal, whether a comma or a
    // dot was typed.
    QCOMPARE(db.stored(id, u"AMOUNT_IN"_qs), db::Decimal::parse(amount)->toString());
    QCOMPARE(db.stored(id, u"CASH_IN"_qs), db::Decimal::parse(cash)->toString());
    QCOMPARE(db.stored(id, u"TOTAL_IN"_qs), total);
    const QVariantHash row = db.row(u"Select * From RePayment Where ID_RP=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"ID_PERSONS"_qs).toInt(), anna);
    QCOMPARE(row.value(u"ID_TR"_qs).toInt(), cycle);
    QCOMPARE(row.value(u"IDPAY"_qs).toInt(), first);
    QCOMPARE(row.value(u"DATE_PAYM"_qs).toDate(), QDate(2024, 3, 14));
    QCOMPARE(row.value(u"DATE_CREATE"_qs).toDate(), Today);
    QCOMPARE(row.value(u"COMMENTS"_qs).toString(), u"przelew"_qs);
    // TEMP is not typed in the editor, yet the stored row must have a value there.
    QVERIFY(!row.value(u"TEMP"_qs).toString().isEmpty());

    // The list shows the stored total with comma decimals and space groups.
    QCOMPARE(open.column(u"TOTAL_IN"_qs), QStringList{listed});
    QCOMPARE(open.column(u"Person"_qs), QStringList{u"Anna Nowak"_qs});
    QCOMPARE(open.column(u"TrPlace"_qs), QStringList{u"Sala - Gdańsk"_qs});

    const auto log = db.log(u"RePayment"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, id);
    QCOMPARE(log[0].content, u"Dodał płatność"_qs);
    // The description holds the payer's id and name, the cycle's id, name and place, and its start
    // and end dates.
    QCOMPARE(log[0].description, u"(ID:%1) Anna Nowak - Gdańsk do zajęć (ID:1) Kurs - Sala - Gdańsk | 11.03.2024 - "
                                 "30.06.2024"_qs.arg(anna));
    // The log option is the payment date followed by the total as the editor showed it.
    QCOMPARE(log[0].option, u"14.03.2024 | "_qs + razem);
    QCOMPARE(log[0].value1, u"0.00"_qs);
}

void TestPayments::aRefusedPaymentLeavesNoRow()
{
    PaymentsDb db;
    Msg::Script script;
    script.defaultAnswer = true;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int first = db.installmentNumber(db.addInstallment(cycle, Today, u"500"_qs));
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    db.enrol(cycle, anna);
    // A server rule refuses the amount when the new row is filled: the row
    // made just before goes with it.
    db.exec(u"CREATE EXCEPTION PAY_REFUSED 'Kwota odrzucona'"_qs);
    // The rule fires on update, not on insert, so the insert that makes the row succeeds and only
    // the later fill of the amount is refused.
    db.exec(u"CREATE TRIGGER REFUSE_PAY FOR RePayment ACTIVE BEFORE UPDATE AS BEGIN "
            "IF (NEW.AMOUNT_IN > 1000) THEN EXCEPTION PAY_REFUSED; END"_qs);
    bool stayedOpen = false;
    const int id = runEditor(anna, [&](Edit_Payment& e) {
        chooseCycle(e, cycle);
        chooseInstallment(e, first);
        // 1000000 is above the rule's limit of 1000.
        setText(e, "AMOUNT_IN", u"1000000"_qs);
        click(e, "SaveBtn");
        stayedOpen = e.isVisible();
    });
    QCOMPARE(id, 0);
    QVERIFY(stayedOpen);
    // The server's refusal reaches the user as exactly one error, carrying the exception's text.
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY(script.texts().join(u' ').contains(u"Kwota odrzucona"_qs));
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), 0);
    // No log row is written for a refused save.
    QCOMPARE(db.log(u"RePayment"_qs).size(), 0);
}

void TestPayments::deletingAPaymentReopensItsInstallment()
{
    PaymentsDb db;
    Msg::Script script;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    const int installment = db.addInstallment(cycle, Today, u"500"_qs);
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    db.enrol(cycle, anna);
    // A full payment closes the only installment, so none is listed before deleting.
    db.pay(anna, cycle, installment, u"500"_qs);
    const auto openInstallments = [&] {
        QList<int> numbers;
        runEditor(anna, [&](Edit_Payment& e) {
            chooseCycle(e, cycle);
            numbers = listed(e);
        });
        return numbers;
    };
    QCOMPARE(openInstallments(), QList<int>{});

    OpenPayments open;
    QCOMPARE(open.column(u"Person"_qs), QStringList{u"Anna Nowak"_qs});
    // "No" keeps the payment.
    click(open.list, "DelBtn");
    open.settle();
    QCOMPARE(open.list.model()->rowCount(), 1);
    // Only the next question is answered yes.
    script.answer(true);
    click(open.list, "DelBtn");
    open.settle();
    QCOMPARE(open.list.model()->rowCount(), 0);
    // Both clicks asked the same confirmation question.
    QCOMPARE(script.texts(), (QStringList(2, u"Czy na pewno chcesz usunąć te dane?"_qs)));
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), 0);
    // Once its payment is deleted, the installment is offered again.
    QCOMPARE(openInstallments(), QList<int>{db.installmentNumber(installment)});
    // On an empty list the command does nothing.
    click(open.list, "DelBtn");
    // No third question is counted, so the click on an empty list asked nothing.
    QCOMPARE(script.shown.size(), 2);
}

void TestPayments::personPanelReplacesThePayerSearch()
{
    PaymentsDb db;
    Msg::Script script;
    db.addPlace(1, u"Aula"_qs, u"Gdańsk"_qs);
    db.addPlace(2, u"Sala"_qs, u"Sopot"_qs);
    const int excel = db.addCycle(1, u"Excel"_qs, Today, Today, 1);
    const int word = db.addCycle(2, u"Word"_qs, Today, Today, 2);
    const int gone = db.addCycle(3, u"Usunięty"_qs, Today, Today, 2);
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    const int jan = db.addPayer(u"Jan"_qs, u"Kowalski"_qs, u"Sopot"_qs);
    db.pay(anna, excel, db.addInstallment(excel, Today, u"100"_qs), u"10"_qs, Today.addDays(-2));
    db.pay(anna, word, db.addInstallment(word, Today, u"100"_qs), u"20"_qs, Today.addDays(-1));
    db.pay(jan, excel, db.addInstallment(excel, Today, u"100"_qs), u"30"_qs, Today);
    // Payment dates differ so the order of the list can be checked: today, -1, -2, -3 days.
    db.pay(jan, gone, db.addInstallment(gone, Today, u"100"_qs), u"40"_qs, Today.addDays(-3));
    // A payment whose cycle was deleted is still listed.
    db.exec(u"Delete From Training Where ID_Tr=3"_qs);

    OpenPayments open;
    // The list runs from the newest payment date to the oldest: 30, 20, 10, 40.
    QCOMPARE(open.column(u"TOTAL_IN"_qs), (QStringList{u"30,00"_qs, u"20,00"_qs, u"10,00"_qs, u"40,00"_qs}));
    // The payment for the deleted cycle shows empty cycle name and place.
    QCOMPARE(open.column(u"TrName"_qs).last(), QString());
    QCOMPARE(open.column(u"TrPlace"_qs).last(), QString());

    // "nowa" matches part of Nowak regardless of case, leaving Anna's two payments.
    setText(open.list, "FindStudent", u"nowa"_qs);
    QCOMPARE(open.column(u"TOTAL_IN"_qs), (QStringList{u"20,00"_qs, u"10,00"_qs}));
    // "sopot" matches the place of Word, Sala - Sopot, so the cycle search also looks at the
    // place.
    setText(open.list, "FindTraining", u"sopot"_qs);
    QCOMPARE(open.column(u"TOTAL_IN"_qs), QStringList{u"20,00"_qs});
    setText(open.list, "FindTraining", QString());

    // Opens the person panel on the already open list and limits it to Jan.
    ShowPaymentsOfPerson(jan, u"Jan Kowalski"_qs);
    QVERIFY(open.list.personFilterShown());
    QCOMPARE(child<QLineEdit>(open.list, "Student")->text(), u"Jan Kowalski"_qs);
    QCOMPARE(open.column(u"TOTAL_IN"_qs), (QStringList{u"30,00"_qs, u"40,00"_qs}));
    // Typing in the payer search changes nothing while the panel is shown.
    setText(open.list, "FindStudent", u"anna"_qs);
    QCOMPARE(open.column(u"TOTAL_IN"_qs), (QStringList{u"30,00"_qs, u"40,00"_qs}));
    // The cycle search still works together with the person panel.
    setText(open.list, "FindTraining", u"excel"_qs);
    QCOMPARE(open.column(u"TOTAL_IN"_qs), QStringList{u"30,00"_qs});
    setText(open.list, "FindTraining", QString());

    // With the panel cleared, the "anna" text typed earlier applies again, leaving Anna's 20 and
    // 10.
    click(open.list, "DelFiltrBtn");
    QVERIFY(!open.list.personFilterShown());
    QCOMPARE(open.column(u"TOTAL_IN"_qs), (QStringList{u"20,00"_qs, u"10,00"_qs}));
    QVERIFY(script.shown.isEmpty());
}

void TestPayments::commandsOpenTheWindows()
{
    PaymentsDb db;
    Msg::Script script;
    const int cycle = db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(60));
    db.addInstallment(cycle, Today, u"500"_qs);
    const int anna = db.addPayer(u"Anna"_qs, u"Nowak"_qs, u"Gdańsk"_qs);
    db.enrol(cycle, anna);
    db.pay(anna, cycle, db.addInstallment(cycle, Today, u"100"_qs), u"100"_qs);
    db.pay(db.addPayer(u"Jan"_qs, u"Kowalski"_qs, u"Sopot"_qs), cycle, 1, u"50"_qs);

    Menu menu;
    QAction* button = menu.findChild<QAction*>(u"PaymmentsBtn"_qs);
    QVERIFY(button->isEnabled());
    // The command opens the payment list as a module window of the main window.
    button->trigger();
    QPointer<QWidget> payments = menu.moduleWindow(Payments::windowKey());
    QVERIFY(qobject_cast<Payments*>(payments));
    QCOMPARE(payments->windowTitle(), u"Payments"_qs);
    // Closing only minimises; the button brings the same window back.
    auto* sub = qobject_cast<QMdiSubWindow*>(payments->parentWidget());
    // Closing the sub-window leaves the widget alive, which the QPointer shows.
    sub->close();
    QVERIFY(payments);
    QVERIFY(sub->isMinimized());
    button->trigger();
    // The command brings back the same window and restores it instead of opening a second one.
    QCOMPARE(menu.moduleWindow(Payments::windowKey()), payments.data());
    QVERIFY(!sub->isMinimized());

    // "Pokaż płatności" of the participant list filters that window.
    Students students;
    students.show();
    QVERIFY(settled(students));
    QVERIFY(students.locate(anna));
    QVERIFY(settled(students));
    // The command filters the window that is already open to the located participant.
    students.command(u"ShowPaymentsItem"_qs)->trigger();
    auto* list = qobject_cast<Payments*>(payments.data());
    QVERIFY(list->personFilterShown());
    QCOMPARE(child<QLineEdit>(*list, "Student")->text(), u"Anna Nowak"_qs);
    QVERIFY(settled(*list));
    // Only Anna's payment is left; Jan's is filtered out.
    QCOMPARE(list->model()->rowCount(), 1);

    // "Dodaj płatność" of both participant grids opens the editor on the person.
    QStringList payers;
    const auto notePayer = [&payers](Edit_Payment& e) { payers << child<QLineEdit>(e, "Student")->text(); };
    // A handler is registered before each command that opens the editor, and each records the
    // payer it shows.
    onShown<Edit_Payment>(notePayer);
    students.command(u"AddPaymentItem"_qs)->trigger();
    Trainings trainings;
    trainings.show();
    QVERIFY(settled(trainings));
    // The participants grid is made the current tab before its command is used.
    trainings.detailTabs()->setCurrentWidget(trainings.participants());
    QVERIFY(settled(trainings));
    onShown<Edit_Payment>(notePayer);
    trainings.participants()->command(u"AddPaymentItem"_qs)->trigger();
    QCOMPARE(payers, QStringList(2, u"Anna Nowak - Gdańsk"_qs));

    // Without P80 neither opens the list, without P81 no editor opens.
    db.exec(u"Update Config Set P80=null, P81=null Where ID_Config=1"_qs);
    // Clearing the script leaves only the messages of the three commands below to be counted.
    script.clear();
    students.command(u"ShowPaymentsItem"_qs)->trigger();
    students.command(u"AddPaymentItem"_qs)->trigger();
    trainings.participants()->command(u"AddPaymentItem"_qs)->trigger();
    // Each of the three commands shows the same refusal and opens nothing.
    QCOMPARE(script.texts(), QStringList(3, u"Nie masz uprawnień do tej funkcji / operacji"_qs));
}

QTEST_MAIN(TestPayments)
#include "test_payments.moc"
