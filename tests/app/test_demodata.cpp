/*
 * Checks the demo-data generator and the command that runs it. smallOfficeIsConsistent fills a
 * fresh test database at a small scale, compares table sizes with demodata::Counts, and runs SQL
 * checks that references point at real rows and that permissions, attendance, log rows and later
 * keys are right. commandCreatesTheDatabaseAndRefusesOneWithData runs runDemoDataCommand twice on
 * a new file. The scale rows feed parseCommandLine. The expected sizes come from countsForScale at
 * the same scale the generator was given, so the checks follow whatever sizes a scale produces.
 */
#include "admin/useraccounts.h"
#include "app/commandline.h"
#include "app/demodata.h"
#include "core/exitcodes.h"
#include "core/permissioncodes.h"
#include "core/permissiontext.h"
#include "db/database.h"
#include "db/query.h"
#include "tests/support/testdb.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// The demo data: a scaled-down office whose rows hang together the way the
// program's own editors leave them.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    void smallOfficeIsConsistent();
    void commandCreatesTheDatabaseAndRefusesOneWithData();
    void scaleOnTheCommandLine_data();
    void scaleOnTheCommandLine();
};

namespace {

// Returns the first column of the first row as a 64-bit integer, or -1 when there is no row, so a
// missing row never passes for a count of 0.
qint64 scalar(db::Database& base, const QString& sql)
{
    db::Query q(&base);
    q.setSql(sql);
    q.open();
    const qint64 v = q.next() ? q.value(0).toLongLong() : -1;
    q.close();
    return v;
}

} // namespace

void TestDemoData::smallOfficeIsConsistent()
{
    testsupport::TestDatabase tdb;
    db::Database base;
    base.open(tdb.params());
    // countsForScale turns the scale 0.002 into the row counts that are generated and checked
    // below.
    const demodata::Counts c = demodata::countsForScale(0.002);
    // LOG may already hold rows in a fresh database, so its growth is measured rather than its
    // total.
    const qint64 logBefore = scalar(base, u"Select Count(*) From LOG"_qs);
    QStringList progress;
    // generate reports progress line by line through the callback, and at least one line is
    // required.
    demodata::generate(base, c, [&](const QString& line) { progress << line; });
    QVERIFY(!progress.isEmpty());

    // The administrator of the demo office may open every window.
    const QList<useraccounts::ListedUser> users = useraccounts::listUsers(base);
    QVERIFY(!users.isEmpty());
    // For every listed user and every permission code, the Config column named by the code must
    // hold the granted text PermissionText::value builds for that user.
    for (const useraccounts::ListedUser& user : users)
        for (const Permissions::Code& code : Permissions::allCodes()) {
            db::Query q(&base);
            q.setSql(u"Select %1 From Config Where id_config=:id"_qs.arg(code.code));
            q.bind(u"id"_qs, user.id);
            q.open();
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), PermissionText::value(true, user.id, user.loginName));
        }

    // Each query is paired with the number it must return. The first group compares table sizes
    // with Counts; the rest are orphan, duplicate and sum checks that must return 0.
    const struct
    {
        const char* sql;
        qint64 expected;
    } counts[] = {
        {"Select Count(*) From PERSONS", c.persons()},
        {"Select Count(*) From PERSONS Where INSTRUCTOR=1", c.instructors},
        {"Select Count(*) From PERSONS Where WORKER=1", c.workers},
        {"Select Count(*) From TrPlace", c.places},
        {"Select Count(*) From Subjects", c.subjects},
        {"Select Count(*) From DEVICE", c.devices},
        {"Select Count(*) From Training", c.cycles},
        {"Select Count(*) From TrSub", c.classes()},
        {"Select Count(*) From TrStud", c.enrolments()},
        {"Select Count(*) From TrPay", c.installments()},
        {"Select Count(*) From RePayment", c.payments},
        {"Select Count(*) From TrDev", c.deviceAssignments},
        {"Select Count(*) From TASK", c.tasks},
        // every installment belongs to a cycle, and IDPAY is unique
        {"Select Count(*) From TrPay P Where not exists (Select 1 From Training T Where T.ID_Tr=P.ID_Tr)", 0},
        {"Select Count(*) - Count(Distinct IDPAY) From TrPay", 0},
        // every payment pays a real installment of its own cycle by an enrolled person
        {"Select Count(*) From RePayment R Where not exists (Select 1 From TrPay P Where P.IDPAY=R.IDPAY and "
         "P.ID_Tr=R.ID_TR)",
         0},
        {"Select Count(*) From RePayment R Where not exists (Select 1 From TrStud S Where S.ID_Tr=R.ID_TR and "
         "S.ID_Persons=R.ID_PERSONS)",
         0},
        {"Select Count(*) From RePayment Where TOTAL_IN <> AMOUNT_IN + CASH_IN or TOTAL_IN <= 0", 0},
        // enrolments, classes and assignments point at real rows
        {"Select Count(*) From TrStud S Where not exists (Select 1 From PERSONS P Where P.ID_PERSONS=S.ID_Persons "
         "and P.WORKER=0 and P.INSTRUCTOR=0)",
         0},
        {"Select Count(*) From TrSub S Where not exists (Select 1 From Subjects J Where J.ID_Sub=S.ID_Sub) or not "
         "exists (Select 1 From PERSONS P Where P.ID_PERSONS=S.ID_WORKER and P.INSTRUCTOR=1)",
         0},
        {"Select Count(*) - Count(Distinct TrSubNr) From TrSub", 0},
        {"Select Count(*) From TrDev D Where not exists (Select 1 From TrSub S Where S.TrSubNr=D.TrSubNr and "
         "S.ID_Tr=D.ID_Tr) or not exists (Select 1 From DEVICE V Where V.ID_DEVICE=D.ID_Device)",
         0},
        {"Select Count(*) From Training T Where not exists (Select 1 From TrPlace P Where P.ID_TrPlace=T.ID_TrPlace)",
         0},
        {"Select Count(*) From TASK T Where not exists (Select 1 From STATUSES S Where S.SCODE=T.STATUS)", 0},
        // a cycle's installments add up to at most its value
        {"Select Count(*) From Training T Where (Select Sum(Payment1) From TrPay P Where P.ID_Tr=T.ID_Tr) > "
         "T.PAYMENTSUM",
         0},
    };
    // The query runs a second time only to put its actual result into the failure message.
    for (const auto& k : counts)
        QVERIFY2(scalar(base, QString::fromUtf8(k.sql)) == k.expected,
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(QString::fromUtf8(k.sql))
                                .arg(scalar(base, QString::fromUtf8(k.sql)))
                                .arg(k.expected)));
    // At least one enrolment has a DATE_INTER, so the attendance checks below also cover
    // resignations.
    QVERIFY(scalar(base, u"Select Count(*) From TrStud Where DATE_INTER is not null"_qs) > 0);
    // Attendance of the past classes of every participant, a realistic share
    // absent, nothing for classes still to come or after a resignation.
    const double recorded = double(scalar(base, u"Select Count(*) From ORV_ATTENDANCE"_qs));
    QVERIFY(recorded > 0);
    const double absent = double(scalar(base, u"Select Count(*) From ORV_ATTENDANCE Where PRESENT=0"_qs));
    // Absences must make up between 5% and 25% of recorded attendance; for example, 12 absences in
    // 100 rows gives 0.12.
    QVERIFY2(absent / recorded > 0.05 && absent / recorded < 0.25, qPrintable(QString::number(absent / recorded)));
    // No attendance may exist for classes dated today or later, or be recorded under a cycle other
    // than its class's.
    QCOMPARE(scalar(base, u"Select Count(*) From ORV_ATTENDANCE A Join TrSub S on S.ID_TrSub=A.ID_TrSub Where "
                          "S.DATE_START>=Current_Date or S.ID_Tr<>A.ID_Tr"_qs),
             0);
    // Attendance may exist only for enrolled people, and for someone with a DATE_INTER only before
    // that date.
    QCOMPARE(scalar(base, u"Select Count(*) From ORV_ATTENDANCE A Where not exists (Select 1 From TrStud T Where "
                          "T.ID_Tr=A.ID_Tr and T.ID_Persons=A.ID_Persons and (T.DATE_INTER is null or "
                          "T.DATE_INTER>A.CHANGED_AT))"_qs),
             0);
    // Tasks must use at least two different statuses.
    QVERIFY(scalar(base, u"Select Count(Distinct STATUS) From TASK"_qs) >= 2);
    // The generator adds exactly logRows LOG rows, each carrying a key and the database version.
    QCOMPARE(scalar(base, u"Select Count(*) From LOG Where DBVERSION=20210903 and ID_LOG is not null"_qs),
             logBefore + c.logRows);

    // The program's own inserts go on after the generated keys.
    db::Query q(&base);
    // Rows inserted the program's normal way must get keys above the generated ones, so they never
    // collide with demo rows.
    q.setSql(u"Insert Into PERSONS (PName) Values ('Nowa') Returning ID_PERSONS"_qs);
    q.exec();
    QVERIFY(q.value(0).toLongLong() > c.persons());
    q.setSql(u"Insert Into RePayment (DATE_CREATE) Values (CURRENT_DATE) Returning ID_RP"_qs);
    q.exec();
    QVERIFY(q.value(0).toLongLong() > c.payments);
    q.setSql(u"Insert Into DEVICE (ID_CUSTOMER) Values (0) Returning ID_DEVICE"_qs);
    q.exec();
    // Device keys must continue at exactly one past the generated count.
    QCOMPARE(q.value(0).toLongLong(), qint64(c.devices) + 1);
}

void TestDemoData::commandCreatesTheDatabaseAndRefusesOneWithData()
{
    // The temporary folder starts empty, so the command has to create demo.fdb itself.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"demo.fdb"_qs);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // runDemoDataCommand writes to the given streams rather than the console, so its messages can
    // be checked here.
    QCOMPARE(runDemoDataCommand(file, 0.001, out, err), exitcode::Ok);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
    QVERIFY(outText.contains(u"Done."_qs));

    db::ConnectionParams p;
    p.database = file;
    // The file is opened as an embedded database, straight from disk.
    p.route = db::ConnectionParams::Route::Embedded;
    {
        db::Database base;
        base.open(p);
        QCOMPARE(scalar(base, u"Select Count(*) From PERSONS"_qs), qint64(demodata::countsForScale(0.001).persons()));
        QCOMPARE(scalar(base, u"Select Max(DBVERSION) From LOG"_qs), qint64(20210903));
    }

    // A second run would mix two offices: refused, nothing added.
    errText.clear();
    // A second run on a file that already holds data returns exitcode::Failed, and the person
    // count below shows nothing was added.
    QCOMPARE(runDemoDataCommand(file, 0.001, out, err), exitcode::Failed);
    QVERIFY(errText.contains(u"already holds"_qs));
    db::Database base;
    base.open(p);
    QCOMPARE(scalar(base, u"Select Count(*) From PERSONS"_qs), qint64(demodata::countsForScale(0.001).persons()));
}

// Each row gives the arguments, whether they must parse as the demo-data command, and the scale
// expected. Without --scale the scale is 0.01. A zero or non-numeric scale, or --scale with
// another command, is rejected.
void TestDemoData::scaleOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<double>("scale");
    QTest::newRow("default") << QStringList{u"--generate-demo-data"_qs, u"a.fdb"_qs} << true << 0.01;
    QTest::newRow("scale") << QStringList{u"--generate-demo-data"_qs, u"a.fdb"_qs, u"--scale"_qs, u"1"_qs} << true
                           << 1.0;
    QTest::newRow("equals") << QStringList{u"--generate-demo-data=a.fdb"_qs, u"--scale=0.5"_qs} << true << 0.5;
    QTest::newRow("zero") << QStringList{u"--generate-demo-data"_qs, u"a.fdb"_qs, u"--scale"_qs, u"0"_qs} << false
                          << 0.0;
    QTest::newRow("text") << QStringList{u"--generate-demo-data"_qs, u"a.fdb"_qs, u"--scale"_qs, u"big"_qs} << false
                          << 0.0;
    QTest::newRow("scale elsewhere") << QStringList{u"--create-database"_qs, u"a.fdb"_qs, u"--scale"_qs, u"1"_qs}
                                     << false << 0.0;
}

void TestDemoData::scaleOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, understood);
    QFETCH(double, scale);
    const CommandLine line = parseCommandLine(QStringList{u"orvento"_qs} + arguments);
    // For a rejected line only the command is compared.
    if (!understood) {
        QCOMPARE(int(line.command), int(CommandLine::Command::Usage));
        return;
    }
    QCOMPARE(int(line.command), int(CommandLine::Command::DemoData));
    QCOMPARE(line.database, u"a.fdb"_qs);
    QCOMPARE(line.scale, scale);
}

// No GUI application is needed, because everything runs through the database and text streams.
QTEST_GUILESS_MAIN(TestDemoData)
#include "test_demodata.moc"
