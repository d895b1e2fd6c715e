// The overdue payments report: the sums of each case by the payment
// reminder's rules against a real database, the window's filters, totals,
// sorting, double-click and cancellable load, the bulk reminders against a
// real SMTP server, and its files (the window's export and --export-overdue)
// read back by openpyxl and Python's csv.
#include "app/commandline.h"
#include "app/demodata.h"
#include "core/runtime.h"
#include "mail/mailsettings.h"
#include "payments/overdue_payments.h"
#include "payments/overduereport.h"
#include "payments/payments.h"
#include "services/batchprogress.h"
#include "services/gridexport.h"
#include "services/launchers.h"
#include "services/oplog.h"
#include "services/tablewriter.h"
#include "tests/mail/officemail.h"
#include "tests/payments/paymentsdb.h"
#include "tests/services/readtable.h"
#include "tests/support/fulldisk.h"
#include "ui/fields.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// One cycle with installments due on 10 January and 10 February (500 each)
// and one due tomorrow (500), and participants in every situation the
// reminder knows.
struct Office
{
    // The database every helper writes into; it is held by reference, so the PaymentsDb must
    // outlive the Office.
    PaymentsDb& db;
    int cycle = 0, otherCycle = 0;
    // Person ids, one per situation under test. They are enrolled in the order the constructor
    // runs, and the window's tie-break on enrolment order depends on that order.
    int partly = 0, forHim = 0, parent = 0, overpaid = 0, upToDate = 0, resigned = 0, discount = 0, notYetDue = 0;
    // Installment ids of the first cycle in due order: 10 January, 10 February, tomorrow.
    // PaymentsDb::pay turns each id into the installment number that a payment row refers to.
    QList<int> installments;

    explicit Office(PaymentsDb& d) : db(d)
    {
        // The cycle below points at place 7; the report later shows it as name and city joined,
        // "Ośrodek Północ - Gdańsk".
        db.addPlace(7, u"Ośrodek Północ"_qs, u"Gdańsk"_qs);
        cycle = db.addCycle(1, u"Kurs księgowości"_qs, QDate(2024, 1, 1), QDate(2024, 6, 30), 7);
        // The third installment is due relative to Today, so it is never due on the report date
        // but falls due once the date moves one day on.
        installments << db.addInstallment(cycle, QDate(2024, 1, 10), u"500"_qs)
                     << db.addInstallment(cycle, QDate(2024, 2, 10), u"500"_qs)
                     << db.addInstallment(cycle, Today.addDays(1), u"500"_qs);
        // Both the start and the single installment lie ten days ahead, so its participant owes
        // nothing today and nothing tomorrow either.
        otherCycle = db.addCycle(2, u"Kurs żeglarski"_qs, Today.addDays(10), Today.addDays(40));
        db.addInstallment(otherCycle, Today.addDays(10), u"900"_qs);

        partly = person(u"Paweł"_qs, u"Częściowy"_qs, u"pawel@example.pl"_qs);
        // 500 covers January and 200.25 is part of February: 700.25 paid against 1000 due.
        db.pay(partly, cycle, installments[0], u"500"_qs);
        db.pay(partly, cycle, installments[1], u"200.25"_qs);
        // His mother pays for him, booked under her own name.
        forHim = person(u"Jan"_qs, u"Syn"_qs, u"jan@example.pl"_qs);
        parent = db.addPayer(u"Maria"_qs, u"Matka"_qs, u"Gdańsk"_qs);
        // Booked under the mother's own id. The payment covers both past installments, but for a
        // person who is not enrolled.
        db.pay(parent, cycle, installments[0], u"1000"_qs);
        overpaid = person(u"Olga"_qs, u"Nadpłata"_qs, {});
        // 1200 against 1000 due leaves nothing outstanding, so she has no row.
        db.pay(overpaid, cycle, installments[0], u"1200"_qs);
        // Paid all that is due: tomorrow's installment does not count yet.
        upToDate = person(u"Tomasz"_qs, u"Terminowy"_qs, {});
        db.pay(upToDate, cycle, installments[0], u"1000"_qs);
        // Enrolled directly because this enrolment takes a date, and that date comes back as the
        // row's resignation date.
        resigned = db.addPerson(u"Renata"_qs, u"Rezygnacja"_qs, u"renata@example.pl"_qs);
        db.enrol(cycle, resigned, QDate(2024, 2, 1));
        // The fourth argument is the phone number that later fills the Phone column. He is the
        // only participant who has one, which the phone sort relies on.
        discount = db.addPerson(u"Damian"_qs, u"Rabat"_qs, {}, u"600 100 200"_qs);
        db.enrolWithDiscount(cycle, discount, u"300"_qs);
        db.pay(discount, cycle, installments[0], u"700"_qs);
        notYetDue = person(u"Natalia"_qs, u"Później"_qs, {}, otherCycle);
    }

    // Adds a participant and enrols him in `in`, or in the first cycle when `in` is 0.
    int person(const QString& name, const QString& surname, const QString& mail, int in = 0)
    {
        const int id = db.addPerson(name, surname, mail);
        db.enrol(in ? in : cycle, id);
        return id;
    }
};

// Computes the rows straight from the database as of `asOf`, without the window or its loader.
QVector<OverdueRow> report(PaymentsDb& db, const QDate& asOf = Today)
{
    return overdue::compute(db.base(), asOf);
}

// Returns a pointer to the person's row inside `rows`, or nullptr when the report did not list
// him.
const OverdueRow* rowOf(const QVector<OverdueRow>& rows, int personId)
{
    for (const OverdueRow& r : rows)
        if (r.personId == personId)
            return &r;
    return nullptr;
}

// An empty optional becomes "(puste)", so the test data can tell an empty sum from 0.00. For
// forHim, who paid nothing, `paid` is empty rather than zero.
QString amount(const std::optional<db::Decimal>& d)
{
    return d ? d->toString(2) : u"(puste)"_qs;
}

// Waits until the window's load has ended.
bool settledReport(OverduePayments& w)
{
    // Polls the window's loader for up to 20 seconds; returns false if it is still running by
    // then.
    return QTest::qWaitFor([&] { return !w.loader()->running(); }, 20000);
}

// Collects the display text of column `c` in the model's current row order, so the result follows
// any sort applied to the grid.
QStringList column(const OverduePayments& w, int c)
{
    QStringList values;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        values << w.model()->data(w.model()->index(r, c)).toString();
    return values;
}

// Selects the rows of these persons in the report's grid.
void selectPersons(OverduePayments& w, const QStringList& persons)
{
    // The selection is cleared first, so only the named persons end up selected, each as a whole
    // row.
    w.grid()->clearSelection();
    for (int r = 0; r < w.model()->rowCount(); ++r)
        if (persons.contains(w.model()->row(r).person))
            w.grid()->selectionModel()->select(w.model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Returns "<no row>" when the person is not listed, so a missing row cannot pass for an empty
// sending result.
QString resultOf(const OverduePayments& w, const QString& person)
{
    for (int r = 0; r < w.model()->rowCount(); ++r)
        if (w.model()->row(r).person == person)
            return w.model()->data(w.model()->index(r, OverdueModel::ResultColumn)).toString();
    return u"<no row>"_qs;
}

// A cell of the report as the CSV file holds it.
QString csvText(const QVariant& v)
{
    // Renders a value the way the CSV export does: null as empty, decimals with two places and a
    // comma, dates in ISO form, and text through csvGuardedText. For example, 299.75 becomes
    // "299,75".
    if (v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<db::Decimal>())
        return v.value<db::Decimal>().toString(2).replace(u'.', u',');
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().toString(Qt::ISODate);
    if (v.metaType() == QMetaType::fromType<QString>())
        return csvGuardedText(v.toString()); // phone numbers "+48 …" among them
    return v.toString();
}

// The header row that both exports write, taken from the column definitions in column order.
QStringList captions()
{
    QStringList list;
    for (int c = 0; c < overdue::ColumnCount; ++c)
        list << overdue::column(c).caption;
    return list;
}

// Runs the command line in-process with the program name prepended. Standard output is thrown
// away, error output goes to `errors`, and the exit code is returned.
int exportOverdue(const QStringList& arguments, QString* errors = nullptr)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = runCommandLine(parseCommandLine(QStringList{u"orvento"_qs} + arguments), o, e);
    if (errors)
        *errors = err;
    return code;
}

// "Eksportuj do pliku…" of the report's grid to `target`; waits for the
// outcome.
TableWriteResult exportGrid(OverduePayments& w, const QString& target)
{
    // The scripted file dialog answers the next save prompt with `target`, so the export runs
    // without user input.
    FileDialog::Script files;
    files.next(target);
    // The grid's context menu is looked up only among its direct children; without the menu or its
    // export action, a default result is returned.
    auto* menu = w.grid()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    QAction* item = menu ? menu->findChild<QAction*>(u"ExportListItem"_qs) : nullptr;
    if (!item)
        return {};
    item->trigger();
    std::optional<TableWriteResult> result;
    // The export runs as a GridExport parented to the application. Its `finished` signal carries
    // the result, which is awaited for up to 60 seconds.
    GridExport* run = qApp->findChild<GridExport*>(QString(), Qt::FindDirectChildrenOnly);
    if (!run)
        return {};
    QObject::connect(run, &GridExport::finished, [&](const TableWriteResult& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
        qWarning("the export did not finish");
    // A timeout also falls back to a default-constructed result.
    return result.value_or(TableWriteResult{});
}

} // namespace

class TestOverdue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void sumsFollowTheReminderRules_data();
    void sumsFollowTheReminderRules();
    void lastReminderComesFromTheMailLog();
    void windowFiltersSortsTotalsAndOpensPayments();
    void aLoadCanBeCancelledAndANewerOneWins();
    void bulkRemindersReportEachRow();
    void cancelledBulkRemindersLeaveTheRestUnsent();
    void windowExportWritesTheRowsAsTheGridShowsThem();
    void exportOfTheDemoDataAgreesWithTheWindow();
    void exportRefusesBadArgumentsAndKeepsTheOldFile_data();
    void exportRefusesBadArgumentsAndKeepsTheOldFile();
};

// Each row names an Office participant, whether the report lists him, and the expected sums,
// oldest unpaid due date and days overdue. With Today at 15 March 2024 (the date the reminder mail
// states), 10 February is 34 days back and 10 January is 65, since 2024 is a leap year.
void TestOverdue::sumsFollowTheReminderRules_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("outstanding");
    QTest::addColumn<QDate>("oldest");
    QTest::addColumn<int>("days");
    // Paid 500 + 200.25 of the 1000 due: the February installment is open.
    QTest::newRow("partly paid") << "partly" << true << "1000.00"
                                 << "700.25"
                                 << "299.75" << QDate(2024, 2, 10) << 34;
    // A payment counts for the person it is booked under, as in the
    // reminder: his mother's payment does not cover him ...
    QTest::newRow("paid by another person for him") << "forHim" << true << "1000.00"
                                                    << "(puste)"
                                                    << "1000.00" << QDate(2024, 1, 10) << 65;
    // ... and she is no participant, so she is in no row at all.
    QTest::newRow("the other person") << "parent" << false << ""
                                      << ""
                                      << "" << QDate() << 0;
    // 1200 paid exceeds the 1000 due, so nothing is outstanding.
    QTest::newRow("overpaid") << "overpaid" << false << ""
                              << ""
                              << "" << QDate() << 0;
    // 1000 paid of 1000 due; the 500 due tomorrow is not counted.
    QTest::newRow("installment due tomorrow") << "upToDate" << false << ""
                                              << ""
                                              << "" << QDate() << 0;
    // Resigned on 1 February: still owes what fell due.
    QTest::newRow("resigned") << "resigned" << true << "1000.00"
                              << "(puste)"
                              << "1000.00" << QDate(2024, 1, 10) << 65;
    // A discount of 300 does not lower what is due, as in the reminder.
    QTest::newRow("discount") << "discount" << true << "1000.00"
                              << "700.00"
                              << "300.00" << QDate(2024, 2, 10) << 34;
    // Her cycle's only installment falls due in ten days.
    QTest::newRow("nothing due yet") << "notYetDue" << false << ""
                                     << ""
                                     << "" << QDate() << 0;
}

void TestOverdue::sumsFollowTheReminderRules()
{
    QFETCH(QString, who);
    QFETCH(bool, listed);
    PaymentsDb db;
    Office office(db);
    // Maps the data rows' names to the ids the Office created in this fresh database.
    const QHash<QString, int> ids{
        {u"partly"_qs, office.partly},     {u"forHim"_qs, office.forHim},       {u"parent"_qs, office.parent},
        {u"overpaid"_qs, office.overpaid}, {u"upToDate"_qs, office.upToDate},   {u"resigned"_qs, office.resigned},
        {u"discount"_qs, office.discount}, {u"notYetDue"_qs, office.notYetDue},
    };
    const QVector<OverdueRow> rows = report(db);
    const OverdueRow* row = rowOf(rows, ids.value(who));
    // A data row expects either no row at all or a row with every field checked below.
    QCOMPARE(row != nullptr, listed);
    if (!row)
        return;
    QFETCH(QString, due);
    QFETCH(QString, paid);
    QFETCH(QString, outstanding);
    QFETCH(QDate, oldest);
    QFETCH(int, days);
    QCOMPARE(amount(row->due), due);
    QCOMPARE(amount(row->paid), paid);
    // Outstanding is derived from due and paid, so forHim's empty paid gives the full 1000.00.
    QCOMPARE(row->outstanding().toString(2), outstanding);
    QCOMPARE(row->oldestDue, oldest);
    QCOMPARE(row->daysOverdue, days);
    QCOMPARE(row->cycle, u"Kurs księgowości"_qs);
    QCOMPARE(row->place, u"Ośrodek Północ - Gdańsk"_qs);
    QCOMPARE(row->resigned, who == u"resigned" ? QDate(2024, 2, 1) : QDate());

    // The reminder text of the row states the same amounts.
    const QStringList text = PaymentReminderLines(row->cycle, row->due, row->paid, Today);
    QVERIFY2(text.join(u'\n').contains(u"uregulowanie kwoty: "_qs +
                                       row->outstanding().toShortest(QLocale(QLocale::Polish, QLocale::Poland))),
             qPrintable(text.join(u'\n')));

    // A week earlier only the January installment was due.
    const OverdueRow* before = rowOf(report(db, QDate(2024, 1, 31)), ids.value(who));
    // On 31 January only the January installment of 500 was due. Paweł (500 paid) and Damian (700
    // paid) had covered it and had no row; the others owed 500.
    if (who == u"partly" || who == u"discount")
        QVERIFY(!before);
    else
        QCOMPARE(amount(before->due), u"500.00"_qs);
}

// Builds five mail log entries with chosen dates and checks which one becomes each row's last
// reminder.
void TestOverdue::lastReminderComesFromTheMailLog()
{
    PaymentsDb db;
    Office office(db);
    ServiceDb::loginAs(1, u"kestr"_qs);
    // Writes a log entry as the current user, then back-dates it by setting ODATE on the highest
    // LOG id, which is the entry just written.
    const auto logged = [&](const QString& to, const QString& subject, const QString& content, const QDate& day) {
        QVERIFY(WriteLogEntry(0, MailLogName, u"kestr"_qs, content, to, subject).isEmpty());
        db.exec(u"Update LOG Set ODATE=:d Where ID_LOG=(Select Max(ID_LOG) From LOG)"_qs, {{u"d"_qs, day}});
    };
    logged(u"pawel@example.pl"_qs, PaymentReminderSubject, MailSentEntry, QDate(2024, 3, 1));
    // Mixed case, a leading space and a second address after ";" still match Paweł, so this later
    // date (5 March) replaces 1 March.
    logged(u" Pawel@Example.pl; biuro@example.pl"_qs, PaymentReminderSubject, MailSentEntry, QDate(2024, 3, 5));
    // Not sent, not a reminder, somebody else: none of them counts.
    logged(u"pawel@example.pl"_qs, PaymentReminderSubject, u"Nastąpił błąd, wiadmości nie wysłano!"_qs,
           QDate(2024, 3, 10));
    logged(u"pawel@example.pl"_qs, u"Zaproszenie"_qs, MailSentEntry, QDate(2024, 3, 11));
    logged(u"jan@example.pl"_qs, PaymentReminderSubject, MailSentEntry, QDate(2024, 2, 1));

    const QVector<OverdueRow> rows = report(db);
    // 5 March wins: the 10 March entry failed and the 11 March one has another subject.
    QCOMPARE(rowOf(rows, office.partly)->lastReminder, QDate(2024, 3, 5));
    QCOMPARE(rowOf(rows, office.forHim)->lastReminder, QDate(2024, 2, 1));
    QCOMPARE(rowOf(rows, office.resigned)->lastReminder, QDate());

    // "Only without a reminder in the last 14 days" leaves Paweł out.
    overdue::Filter filter;
    filter.today = Today;
    // With Today at 15 March, Paweł's reminder ten days back falls inside 14 days. Jan's from 1
    // February is 43 days back, and Renata has none.
    filter.withoutReminderDays = 14;
    QVERIFY(!filter.accepts(*rowOf(rows, office.partly)));
    QVERIFY(filter.accepts(*rowOf(rows, office.forHim)));
    QVERIFY(filter.accepts(*rowOf(rows, office.resigned)));
}

void TestOverdue::windowFiltersSortsTotalsAndOpensPayments()
{
    PaymentsDb db;
    // P45 opens the report (checked at the end); P80 is also granted.
    db.grant(1, u"kestr"_qs, {u"P45"_qs, u"P80"_qs});
    Office office(db);
    Msg::Script script;
    QPointer<OverduePayments> w = ShowOverduePayments();
    QVERIFY(w);
    QVERIFY(settledReport(*w));
    // Checks the window's model against Qt's model rules for the rest of the test.
    QAbstractItemModelTester tester(w->model());

    // Most days overdue first, then in the order of enrolment.
    QCOMPARE(column(*w, overdue::Person),
             (QStringList{u"Jan Syn"_qs, u"Renata Rezygnacja"_qs, u"Paweł Częściowy"_qs, u"Damian Rabat"_qs}));
    // Reads the first row of the separate totals grid for the person count and the three sums.
    const auto totals = [&w] {
        auto* grid = w->findChild<QTableView*>(u"TotalsGrid"_qs);
        QStringList t;
        for (int c : {overdue::Person, overdue::Due, overdue::Paid, overdue::Outstanding})
            t << grid->model()->data(grid->model()->index(0, c)).toString();
        return t;
    };
    // Sums over the four listed rows: due 4 × 1000, paid 700.25 + 700, outstanding 1000 + 1000 +
    // 299.75 + 300.
    QCOMPARE(totals(), (QStringList{u"Razem: 4"_qs, u"4 000,00"_qs, u"1 400,25"_qs, u"2 599,75"_qs}));

    // Every column sorts, a second click reverses.
    QHeaderView* header = w->grid()->horizontalHeader();
    header->sectionClicked(overdue::Outstanding);
    QCOMPARE(column(*w, overdue::Outstanding),
             (QStringList{u"299,75"_qs, u"300,00"_qs, u"1 000,00"_qs, u"1 000,00"_qs}));
    // A second click on the same section sorts descending.
    header->sectionClicked(overdue::Outstanding);
    QCOMPARE(column(*w, overdue::Outstanding).first(), u"1 000,00"_qs);
    header->sectionClicked(overdue::Person);
    QCOMPARE(column(*w, overdue::Person),
             (QStringList{u"Damian Rabat"_qs, u"Jan Syn"_qs, u"Paweł Częściowy"_qs, u"Renata Rezygnacja"_qs}));
    // Ascending by phone puts the empty phones first, so Damian's number comes last.
    header->sectionClicked(overdue::Phone);
    QCOMPARE(column(*w, overdue::Phone).last(), u"600 100 200"_qs);

    // Filters narrow the rows and the totals follow.
    setText(*w, "MinimumAmount", u"300"_qs);
    QCOMPARE(totals(), (QStringList{u"Razem: 3"_qs, u"3 000,00"_qs, u"700,00"_qs, u"2 300,00"_qs}));
    // Only the two 65-day rows reach 60 days.
    w->findChild<QSpinBox*>(u"MinimumDays"_qs)->setValue(60);
    QCOMPARE(column(*w, overdue::Person), (QStringList{u"Jan Syn"_qs, u"Renata Rezygnacja"_qs}));
    // Both filters are reset before the cycle filter is tried.
    setText(*w, "MinimumAmount", QString());
    w->findChild<QSpinBox*>(u"MinimumDays"_qs)->setValue(0);
    auto* places = w->findChild<QComboBox*>(u"PlaceList"_qs);
    QCOMPARE(places->count(), 2);
    auto* cycles = w->findChild<QComboBox*>(u"CycleList"_qs);
    QCOMPARE(cycles->itemText(1), u"Kurs księgowości"_qs);
    // Index 1 is the first cycle; all four rows belong to it, so the count stays at 4.
    cycles->setCurrentIndex(1);
    QCOMPARE(w->model()->rowCount(), 4);

    // A later date counts tomorrow's installment too.
    w->findChild<QDateEdit*>(u"AsOfDate"_qs)->setDate(Today.addDays(1));
    QVERIFY(settledReport(*w));
    // Tomorrow 1500 is due: Olga's 1200 and Tomasz's 1000 no longer cover it, so they join the
    // four earlier rows.
    QCOMPARE(totals().first(), u"Razem: 6"_qs);

    // Double-click opens the participant's payments.
    header->sectionClicked(overdue::Person);
    const int row = column(*w, overdue::Person).indexOf(u"Paweł Częściowy"_qs);
    w->grid()->setCurrentIndex(w->model()->index(row, 0));
    emit w->grid()->doubleClicked(w->model()->index(row, 0));
    // ShowPayments is expected to return the window that the double-click already opened, now
    // filtered to Paweł.
    QPointer<Payments> payments = ShowPayments();
    QVERIFY(payments);
    QVERIFY(payments->personFilterShown());
    QCOMPARE(child<QLineEdit>(*payments, "Student")->text(), u"Paweł Częściowy"_qs);
    // No message box may have appeared along the way.
    QVERIFY(script.shown.isEmpty());
    delete payments.data();
    delete w.data();

    // Without P45 the report does not open.
    db.exec(u"Update Config Set P45=null Where ID_Config=1"_qs);
    QVERIFY(!ShowOverduePayments());
    QCOMPARE(script.texts(), QStringList{u"Nie masz uprawnień do tej funkcji / operacji"_qs});
}

// Drives OverdueLoader directly, watching its three signals.
void TestOverdue::aLoadCanBeCancelledAndANewerOneWins()
{
    PaymentsDb db;
    Office office(db);
    OverdueLoader loader;
    QSignalSpy loaded(&loader, &OverdueLoader::loaded);
    QSignalSpy first(&loader, &OverdueLoader::firstRows);
    QSignalSpy cancelled(&loader, &OverdueLoader::cancelled);

    // A cancelled run reports nothing but that it was cancelled.
    loader.start(Today);
    loader.cancel();
    // The cancellation is reported at once, before any event loop runs.
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!loader.running());
    // Gives a late result time to arrive; none may.
    QTest::qWait(300);
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(first.size(), 0);

    // Of two runs only the newer one reports.
    loader.start(QDate(2024, 1, 31));
    // The second start supersedes the first run. The 31 January run would have listed only two
    // rows (Jan and Renata), so four rows shows that the Today run is the one that reported.
    loader.start(Today);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 20000);
    QTest::qWait(300);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().value<QVector<OverdueRow>>().size(), 4);
    // Its first screen came once, before the rest: here the whole report.
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().first().value<QVector<OverdueRow>>().size(), 4);
}

// Needs P84 besides P45 to send reminders; the SMTP test server refuses Renata's address.
void TestOverdue::bulkRemindersReportEachRow()
{
    PaymentsDb db;
    db.grant(1, u"kestr"_qs, {u"P45"_qs, u"P84"_qs});
    Office office(db);
    ServiceDb::loginAs(1, u"kestr"_qs);
    Msg::Script script;
    SmtpServer::Options o;
    o.refuseRecipient = u"renata@example.pl"_qs;
    SmtpServer server(o);
    QVERIFY(server.isRunning());
    useOfficeMail(server);
    OverduePayments w;
    w.show();
    QVERIFY(settledReport(w));

    // Three selected: one goes out, one the server refuses, one has no address.
    selectPersons(w, {u"Paweł Częściowy"_qs, u"Renata Rezygnacja"_qs, u"Damian Rabat"_qs});
    // The progress dialog is handled when it appears: wait until the batch ends, then close it so
    // the click below returns.
    whenShown<BatchProgress>([](BatchProgress& p) {
        QTRY_VERIFY_WITH_TIMEOUT(p.isFinished(), 30000);
        QTest::mouseClick(p.findChild<QPushButton*>(u"CloseBtn"_qs), Qt::LeftButton);
    });
    // The grid order is Jan, Renata, Paweł, Damian, so among the selected rows Renata is tried
    // before Paweł. The log below shows the same order.
    child<QPushButton>(w, "SendRemindersBtn")->click();
    QCOMPARE(resultOf(w, u"Paweł Częściowy"_qs), u"wysłano"_qs);
    QVERIFY2(resultOf(w, u"Renata Rezygnacja"_qs).startsWith(u"nie wysłano: 550"_qs),
             qPrintable(resultOf(w, u"Renata Rezygnacja"_qs)));
    QCOMPARE(resultOf(w, u"Damian Rabat"_qs), u"pominięto: brak adresu e-mail"_qs);
    // Jan was not selected, so his result cell stays empty.
    QCOMPARE(resultOf(w, u"Jan Syn"_qs), QString());

    // The one message received states his amounts in the decoded Polish text.
    const QList<ReceivedMail> mails = server.messages(1, 5000);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails[0].recipients, QStringList{u"pawel@example.pl"_qs});
    QCOMPARE(mails[0].subject, PaymentReminderSubject);
    for (const QString& line : {u"Chcemy przypomnieć o płatności za kurs: Kurs księgowości"_qs,
                                u"Wymagalna suma opłat na dzień 15.03.2024 wynosi: 1000 zł"_qs,
                                u"Suma dotychczasowych wpłat wynosi: 700,25 zł"_qs,
                                u"Prosimy o jak najszybsze uregulowanie kwoty: 299,75 zł"_qs})
        QVERIFY2(mails[0].body.contains(line), qPrintable(mails[0].body));

    // Logged as the composer logs, about the cycle; the report now knows the
    // reminder went out today.
    const auto entries = db.log(MailLogName);
    QStringList seen;
    for (const auto& e : entries)
        seen << e.content + u" | "_qs + e.description + u" | "_qs + QString::number(e.idTable);
    QCOMPARE(seen, (QStringList{u"Rozpoczęcie wysyłania wiadomości e-mail | renata@example.pl | 1"_qs,
                                u"Nastąpił błąd, wiadmości nie wysłano! | renata@example.pl | 1"_qs,
                                u"Rozpoczęcie wysyłania wiadomości e-mail | pawel@example.pl | 1"_qs,
                                u"Wiadomość e-mail wysłano! | pawel@example.pl | 1"_qs}));
    const int pawel = column(w, overdue::Person).indexOf(u"Paweł Częściowy"_qs);
    // The window updates its own row at once, without reloading.
    QCOMPARE(w.model()->row(pawel).lastReminder, Today);
    // A fresh report takes the newest MAIL_SEND date from the log; Renata's failed attempt gives
    // her none.
    QCOMPARE(rowOf(report(db), office.partly)->lastReminder,
             db.scalar(u"Select Max(ODATE) From LOG Where TABLENAME='MAIL_SEND'"_qs).toDate());
    QCOMPARE(rowOf(report(db), office.resigned)->lastReminder, QDate());

    // Nothing selected: nothing is sent.
    w.grid()->clearSelection();
    child<QPushButton>(w, "SendRemindersBtn")->click();
    QCOMPARE(script.texts(), QStringList{u"Zaznacz uczestników, do których wysłać przypomnienia."_qs});
}

void TestOverdue::cancelledBulkRemindersLeaveTheRestUnsent()
{
    PaymentsDb db;
    db.grant(1, u"kestr"_qs, {u"P45"_qs, u"P84"_qs});
    Office office(db);
    // Eight more participants with no payments, each 65 days overdue. They sort after Renata by
    // enrolment, giving 12 rows: Jan, Renata, eight new ones, Paweł, Damian.
    for (int i = 0; i < 8; ++i)
        office.person(u"Uczestnik"_qs, QString::number(i), u"u%1@example.pl"_qs.arg(i));
    ServiceDb::loginAs(1, u"kestr"_qs);
    Msg::Script script;
    SmtpServer server;
    QVERIFY(server.isRunning());
    useOfficeMail(server);
    OverduePayments w;
    w.show();
    QVERIFY(settledReport(w));
    // All rows are selected; Damian's, last in the grid, is always skipped for lack of an address.
    w.grid()->selectAll();
    // "Przerwij" as soon as the first message is on its way.
    whenShown<BatchProgress>([](BatchProgress& p) {
        // A non-empty status label means the first message has started, and the cancel is pressed
        // then.
        QVERIFY(QTest::qWaitFor([&] { return !p.findChild<QLabel*>(u"StatusLabel"_qs)->text().isEmpty(); }, 30000));
        QTest::mouseClick(p.findChild<QPushButton*>(u"CancelBtn"_qs), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(p.isFinished(), 30000);
        QTest::mouseClick(p.findChild<QPushButton*>(u"CloseBtn"_qs), Qt::LeftButton);
    });
    child<QPushButton>(w, "SendRemindersBtn")->click();

    // The message in flight ends; none after it goes out, and the rows say so.
    QStringList results;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        results << w.model()->data(w.model()->index(r, OverdueModel::ResultColumn)).toString();
    const int sent = int(results.count(u"wysłano"_qs));
    // At least one row was sent, and fewer than the 11 addressed rows were.
    QVERIFY2(sent >= 1 && sent < results.size() - 1, qPrintable(results.join(u", "_qs)));
    // Sending follows row order, so the sent rows are exactly the first `sent` ones.
    QCOMPARE(results.mid(0, sent), QStringList(sent, u"wysłano"_qs));
    const QString noAddress = u"pominięto: brak adresu e-mail"_qs;
    for (const QString& rest : results.mid(sent))
        QVERIFY2(rest == u"nie wysłano: przerwano wysyłanie"_qs || rest == noAddress, qPrintable(rest));
    // The server got exactly as many messages as rows say "wysłano", and the 500 ms wait shows
    // none arrives late.
    QCOMPARE(server.messages(sent, 3000).size(), sent);
    QTest::qWait(500);
    QCOMPARE(server.messages().size(), sent);
    // Only the completed sends are logged as sent.
    QCOMPARE(
        db.count(u"Select Count(*) From LOG Where TABLENAME='MAIL_SEND' and CONTENT=:c"_qs, {{u"c"_qs, MailSentEntry}}),
        sent);
}

// The grid's export writes the rows the filter lets through, in the grid's
// order, without the totals row; amounts are numbers in XLSX; the sending
// results come along once there are any; a full disk leaves the old file.
void TestOverdue::windowExportWritesTheRowsAsTheGridShowsThem()
{
    PaymentsDb db;
    db.grant(1, u"kestr"_qs, {u"P45"_qs});
    Office office(db);
    OverduePayments w;
    w.show();
    QVERIFY(settledReport(w));
    // The 300 minimum drops Paweł; the name sort gives Damian, Jan, Renata.
    setText(w, "MinimumAmount", u"300"_qs);
    w.grid()->horizontalHeader()->sectionClicked(overdue::Person);
    QCOMPARE(column(w, overdue::Person), (QStringList{u"Damian Rabat"_qs, u"Jan Syn"_qs, u"Renata Rezygnacja"_qs}));

    QTemporaryDir dir;
    Msg::Script msgs;
    const QString xlsx = dir.filePath(u"zaległe.xlsx"_qs);
    const TableWriteResult written = exportGrid(w, xlsx);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(msgs.texts(), QStringList{u"Zapisano 3 wiersze do pliku %1."_qs.arg(xlsx)});
    // tableRows prefixes each XLSX cell with a type tag and ":" ("s", "n", "d"); empty cells stay
    // empty.
    QList<QStringList> rows = tableRows(xlsx);
    QCOMPARE(rows.size(), 4);
    QStringList header = rows.first();
    // Strips the two-character tag from the header captions.
    for (QString& h : header)
        h.remove(0, 2);
    QCOMPARE(header, captions());
    // Amounts are numeric cells with no trailing zeros, the date is a date cell, and days overdue
    // is numeric.
    QCOMPARE(rows[1], (QStringList{u"s:Damian Rabat"_qs, u"s:Kurs księgowości"_qs, u"s:Ośrodek Północ - Gdańsk"_qs,
                                   u"n:1000"_qs, u"n:700"_qs, u"n:300"_qs, u"d:2024-02-10T00:00:00"_qs, u"n:34"_qs,
                                   QString(), u"s:600 100 200"_qs, QString(), QString()}));
    QCOMPARE(rows[3].first(), u"s:Renata Rezygnacja"_qs);
    // Renata's resignation date fills the last column.
    QCOMPARE(rows[3].last(), u"d:2024-02-01T00:00:00"_qs);

    // After a sending the result column is part of the file.
    w.model()->setResult(w.model()->row(1).enrolmentId, u"wysłano"_qs);
    const QString csv = dir.filePath(u"zaległe.csv"_qs);
    QVERIFY(exportGrid(w, csv).ok);
    rows = tableRows(csv);
    QCOMPARE(rows.size(), 4);
    // The CSV file has no type tags; the header is the captions plus the result column.
    QCOMPARE(rows[0], captions() << u"Wynik wysyłki"_qs);
    QCOMPARE(rows[1], (QStringList{u"Damian Rabat"_qs, u"Kurs księgowości"_qs, u"Ośrodek Północ - Gdańsk"_qs,
                                   u"1000,00"_qs, u"700,00"_qs, u"300,00"_qs, u"2024-02-10"_qs, u"34"_qs, QString(),
                                   u"600 100 200"_qs, QString(), QString(), QString()}));
    // CSV row 2 is Jan's, the row that got the result.
    QCOMPARE(rows[2].last(), u"wysłano"_qs);

    // A 256-sized tmpfs is mounted for the full-disk case; without root the rest of the test is
    // skipped.
    FullDisk disk(256);
    if (!disk.isMounted())
        QSKIP("a full disk needs root (mount tmpfs)");
    const QString target = disk.filePath(u"raport.xlsx"_qs);
    QVERIFY(putFileBytes(target, "poprzedni raport"));
    // The old file is written before the disk is filled, so it exists while the export fails.
    disk.fill();
    msgs.clear();
    const TableWriteResult failed = exportGrid(w, target);
    QVERIFY(!failed.ok);
    QCOMPARE(msgs.texts().size(), 1);
    QVERIFY2(msgs.texts().first().startsWith(u"Nie można zapisać pliku"_qs), qPrintable(msgs.texts().first()));
    // The failed export leaves the old bytes intact and no other file on the disk.
    QCOMPARE(fileBytes(target), QByteArray("poprzedni raport"));
    QCOMPARE(disk.files(), QStringList{u"raport.xlsx"_qs});
}

// --export-overdue writes the window's rows, cell for cell, in its first
// order; at another date too, with exact amounts in XLSX.
void TestOverdue::exportOfTheDemoDataAgreesWithTheWindow()
{
    PaymentsDb db;
    db.grant(1, u"kestr"_qs, {u"P45"_qs});
    // Demo data at scale 0.01, with the progress callback ignored; the test needs more than 100
    // rows.
    demodata::generate(db.base(), demodata::countsForScale(0.01), [](const QString&) {});
    OverduePayments w;
    w.show();
    QVERIFY(settledReport(w));
    QVERIFY(w.model()->rowCount() > 100);

    // The first screen, read before the rest, is the start of the report.
    for (const QDate& day : {Today, Today.addMonths(-2)}) {
        QVector<OverdueRow> first;
        const QVector<OverdueRow> all =
            overdue::compute(db.base(), day, {}, [&first](const QVector<OverdueRow>& rows) { first = rows; });
        QVERIFY2(first.size() >= overdue::FirstScreenRows, qPrintable(QString::number(first.size())));
        const auto cells = [](const OverdueRow& row) {
            // The enrolment id is compared along with every cell, so equal-looking rows of
            // different enrolments cannot match.
            QStringList texts{QString::number(row.enrolmentId)};
            for (int c = 0; c < overdue::ColumnCount; ++c)
                texts << csvText(overdue::value(row, c));
            return texts;
        };
        for (int r = 0; r < first.size(); ++r)
            QCOMPARE(cells(first[r]), cells(all[r]));
    }

    QTemporaryDir dir;
    const QString csv = dir.filePath(u"zaległe.csv"_qs);
    // The CLI arguments are the database file and the target; the format follows the ".csv"
    // extension, and exit code 0 means success.
    QCOMPARE(exportOverdue({u"--export-overdue"_qs, db.file().path(), csv}), 0);
    QList<QStringList> rows = tableRows(csv);
    // One header row plus one row per window row, compared cell by cell in the window's unsorted
    // order.
    QCOMPARE(rows.size(), w.model()->rowCount() + 1);
    QCOMPARE(rows.first(), captions());
    for (int r = 0; r < w.model()->rowCount(); ++r) {
        QStringList shown;
        for (int c = 0; c < overdue::ColumnCount; ++c)
            shown << csvText(overdue::value(w.model()->row(r), c));
        QCOMPARE(rows[r + 1], shown);
    }

    const QDate earlier = Today.addMonths(-2);
    // The window reloads for the earlier date, and the CLI export uses the same date via --as-of.
    w.findChild<QDateEdit*>(u"AsOfDate"_qs)->setDate(earlier);
    QVERIFY(settledReport(w));
    const QString xlsx = dir.filePath(u"zaległe.xlsx"_qs);
    QCOMPARE(
        exportOverdue({u"--export-overdue"_qs, db.file().path(), xlsx, u"--as-of"_qs, earlier.toString(Qt::ISODate)}),
        0);
    rows = tableRows(xlsx);
    QCOMPARE(rows.size(), w.model()->rowCount() + 1);
    db::Decimal outstanding;
    // mid(2) strips the "n:" tag. Summing the exact XLSX amounts must reproduce the window's
    // outstanding total to the cent.
    for (int r = 1; r < rows.size(); ++r)
        outstanding += *db::Decimal::parse(rows[r][overdue::Outstanding].mid(2));
    QCOMPARE(outstanding.toString(2), overdue::totals(w.model()->shownRows()).outstanding.toString(2));
}

void TestOverdue::exportRefusesBadArgumentsAndKeepsTheOldFile_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // 30 February does not exist, and "15.03.2024" is not ISO. Argument errors exit with 2 and
    // name the option; a write failure exits with 1.
    QTest::newRow("no such day") << QStringList{u"--as-of"_qs, u"2024-02-30"_qs} << false << 2 << u"--as-of"_qs;
    QTest::newRow("not a date") << QStringList{u"--as-of"_qs, u"15.03.2024"_qs} << false << 2 << u"--as-of"_qs;
    QTest::newRow("unknown format") << QStringList{u"--format"_qs, u"pdf"_qs} << false << 2 << u"--format"_qs;
    QTest::newRow("full disk") << QStringList{} << true << 1 << u"Nie można zapisać pliku"_qs;
}

void TestOverdue::exportRefusesBadArgumentsAndKeepsTheOldFile()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, fullDisk);
    QFETCH(int, code);
    QFETCH(QString, message);
    PaymentsDb db;
    Office office(db);
    FullDisk disk(256);
    // Only the full-disk row needs the tmpfs; the other rows write to a temporary directory.
    if (fullDisk && !disk.isMounted())
        QSKIP("a full disk needs root (mount tmpfs)");
    QTemporaryDir dir;
    const QString target = fullDisk ? disk.filePath(u"raport.csv"_qs) : dir.filePath(u"raport.csv"_qs);
    // Every case starts from an old file that must survive the failure byte for byte.
    QVERIFY(putFileBytes(target, "poprzedni raport\n"));
    if (fullDisk)
        disk.fill();
    QString errors;
    QCOMPARE(exportOverdue(QStringList{u"--export-overdue"_qs, db.file().path(), target} + extra, &errors), code);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QCOMPARE(fileBytes(target), QByteArray("poprzedni raport\n"));
    // On the full disk, the failed write also leaves no extra file behind.
    if (fullDisk)
        QCOMPARE(disk.files(), QStringList{u"raport.csv"_qs});
}

QTEST_MAIN(TestOverdue)
#include "test_overdue.moc"
