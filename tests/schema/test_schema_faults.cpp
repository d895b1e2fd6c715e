#include "db/dberror.h"
#include "db/schema/schemacli.h"
#include "tests/schema/schemahelpers.h"
#include "tests/support/testdb.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace schematest;

// Upgrades that do not go to their end: cut off part-way, failing at the very
// end, or meeting another upgrade of the same database.

namespace {

const QString InsertRepayment = u"Insert Into RePayment (ID_CUSTOMER) Values (5)"_qs;

bool triggerActive(db::Database& base, const QString& name)
{
    return scalar(base, u"Select RDB$TRIGGER_INACTIVE From RDB$TRIGGERS Where RDB$TRIGGER_NAME = :n"_qs,
                  {{u"n"_qs, name}})
               .toInt() == 0;
}

int inactiveTriggers(db::Database& base)
{
    return scalar(base, u"Select Count(*) From RDB$TRIGGERS Where RDB$SYSTEM_FLAG=0 and RDB$TRIGGER_INACTIVE=1"_qs)
        .toInt();
}

int logRows(db::Database& base)
{
    return scalar(base, u"Select Count(*) From Log"_qs).toInt();
}

// Two triggers of another application on a table of this one: one working,
// one switched off on purpose.
void addForeignTriggers(db::Database& base)
{
    exec(base, u"CREATE TRIGGER AUDIT_LOCKT FOR LOCKT ACTIVE AFTER INSERT AS BEGIN END"_qs);
    exec(base, u"CREATE TRIGGER RETIRED_LOCKT FOR LOCKT INACTIVE AFTER INSERT AS BEGIN END"_qs);
}

QString serverHost()
{
    return qEnvironmentVariable("ORVENTO_TEST_SERVER");
}

} // namespace

class TestSchemaFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    void init() { SchemaEngine::setUpgradeIncomplete(false); }

    void upgradeKilledAfterSwitchingTriggersOffIsFinishedByTheNextRun();
    void failingStampEndsTheRunAsFailed();
    void runGivesWayToAnotherRunGoingOn();
    void twoUpgradesThroughTheServerAtOnce();
};

// The program's own upgrade, killed right after it switched the triggers off.
// The database says so; the next run (start-up runs it when it sees that)
// switches on exactly what the cut-off run switched off.
void TestSchemaFaults::upgradeKilledAfterSwitchingTriggersOffIsFinishedByTheNextRun()
{
    testsupport::TestDatabase tdb;
    {
        db::Database base;
        base.open(tdb.params());
        addForeignTriggers(base);
        QVERIFY(!SchemaEngine::interruptedRunRecorded(base));
    }

    QProcess program;
    program.setStandardInputFile(QProcess::nullDevice());
    // An embedded engine killed in the middle of its work may leave the
    // shared state of its lock folder locked: the killed program gets its own.
    QTemporaryDir lockFolder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"FIREBIRD_LOCK"_qs, lockFolder.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVENTO_BINARY), {u"--upgrade-database"_qs, tdb.path()});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    while (!output.contains("Deactivation of triggers") && program.state() == QProcess::Running)
        if (program.waitForReadyRead(60000))
            output += program.readAllStandardOutput();
    QVERIFY2(output.contains("Deactivation of triggers"), output.constData());
    program.kill();
    QVERIFY(program.waitForFinished(10000));

    {
        db::Database base;
        base.open(tdb.params());
        // The fault as it was: the version stamp says "current", the triggers
        // are off and the keys of new rows are missing.
        QCOMPARE(scalar(base, u"Select Max(DBVERSION) From Log"_qs).toInt(), 20210903);
        QVERIFY(!triggerActive(base, u"ADD_REPAYMENT_RECORD"_qs));
        QVERIFY_THROWS_EXCEPTION(db::DbError, exec(base, InsertRepayment));
        // ... and the database now says that a run was cut off.
        QVERIFY(SchemaEngine::interruptedRunRecorded(base));
    }

    const Run next = runEngine(tdb.params());
    QCOMPARE(int(next.result), int(SchemaEngine::Result::Completed));
    db::Database base;
    base.open(tdb.params());
    QVERIFY(!SchemaEngine::interruptedRunRecorded(base));
    exec(base, InsertRepayment);
    QVERIFY(scalar(base, u"Select Max(ID_RP) From RePayment"_qs).toInt() > 0);
    QVERIFY(triggerActive(base, u"AUDIT_LOCKT"_qs));
    QVERIFY(!triggerActive(base, u"RETIRED_LOCKT"_qs)); // off before, off after
    QCOMPARE(inactiveTriggers(base), 1);
}

// The run fails only when it stamps the version: it ends as failed, without
// the countdown, with the triggers back on and the record that asks the next
// start-up to run again.
void TestSchemaFaults::failingStampEndsTheRunAsFailed()
{
    testsupport::TestDatabase tdb;
    int logBefore = 0;
    {
        db::Database base;
        base.open(tdb.params());
        addForeignTriggers(base);
        exec(base, u"CREATE EXCEPTION NO_STAMP 'no stamp today'"_qs);
        exec(base, u"CREATE TRIGGER REFUSE_STAMP FOR LOG ACTIVE BEFORE INSERT POSITION 5 AS BEGIN "
                   "IF (NEW.CONTENT = 'Aktualizacja bazy danych.') THEN EXCEPTION NO_STAMP; END"_qs);
        logBefore = logRows(base);
    }
    SchemaEngine engine;
    QSignalSpy completed(&engine, &SchemaEngine::completedStep);
    QSignalSpy failed(&engine, &SchemaEngine::failed);
    engine.pause = [](int) {};
    QCOMPARE(int(engine.run(tdb.params())), int(SchemaEngine::Result::Failed));
    QCOMPARE(completed.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(engine.errorText().contains(u"no stamp today"_qs), qPrintable(engine.errorText()));
    QVERIFY(engine.stepText() != u"100%"_qs);
    QVERIFY(engine.memo().contains(u"Ponowna aktywacja wyzwalaczy"_qs));
    QVERIFY(SchemaEngine::upgradeIncomplete());

    db::Database base;
    base.open(tdb.params());
    QCOMPARE(logRows(base), logBefore);
    QVERIFY(SchemaEngine::interruptedRunRecorded(base));
    exec(base, InsertRepayment);
    QVERIFY(triggerActive(base, u"AUDIT_LOCKT"_qs));
    QVERIFY(!triggerActive(base, u"RETIRED_LOCKT"_qs));
}

// Another upgrade shows itself on its attachment; a run that finds it going
// on changes nothing and says why.
void TestSchemaFaults::runGivesWayToAnotherRunGoingOn()
{
    testsupport::TestDatabase tdb;
    int logBefore = 0;
    {
        db::Database other;
        other.open(tdb.params());
        logBefore = logRows(other);
        QVERIFY(!scalar(other, u"Select RDB$SET_CONTEXT('USER_SESSION', :n, 'RUN') From RDB$DATABASE"_qs,
                        {{u"n"_qs, SchemaEngine::RunVariable}})
                     .isNull());
        const Run blocked = runEngine(tdb.params());
        QCOMPARE(int(blocked.result), int(SchemaEngine::Result::Blocked));
        QCOMPARE(blocked.memo, QStringList{SchemaEngine::AnotherRunText});
        QCOMPARE(logRows(other), logBefore);
        QVERIFY(!SchemaEngine::interruptedRunRecorded(other));
        QCOMPARE(inactiveTriggers(other), 0);
    }
    // Once the other run is over, the next one goes on.
    QCOMPARE(int(runEngine(tdb.params()).result), int(SchemaEngine::Result::Completed));
}

// Two administrators upgrade the same database through its server at the
// same moment: one run does the work, the other one either follows it or
// stops with a clear message; the server's deadlock text never shows.
void TestSchemaFaults::twoUpgradesThroughTheServerAtOnce()
{
    if (serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::TestDatabase tdb;
    testsupport::SharedFolder shared;
    const QString path = shared.path() + u"/firma.fdb"_qs;
    QVERIFY(QFile::copy(tdb.path(), path));
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
    const QString database = serverHost() + u':' + path;

    for (int round = 0; round < 2; ++round) {
        QProcess first;
        QProcess second;
        for (QProcess* p : {&first, &second}) {
            p->setStandardInputFile(QProcess::nullDevice());
            p->start(QStringLiteral(ORVENTO_BINARY), {u"--upgrade-database"_qs, database});
        }
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        int completed = 0;
        for (QProcess* p : {&first, &second}) {
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            const QString err = QString::fromUtf8(p->readAllStandardError());
            QVERIFY2(!(out + err).contains(u"deadlock"_qs) && !(out + err).contains(u"concurrent update"_qs),
                     qPrintable(err));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            if (p->exitCode() == 0) {
                ++completed;
            } else {
                // Gave way before changing anything (3), or was the one the
                // server stopped (1): either way it says why.
                QVERIFY(p->exitCode() == 3 || p->exitCode() == 1);
                QVERIFY2(err.contains(SchemaEngine::AnotherRunText), qPrintable(err));
            }
        }
        QVERIFY(completed >= 1);
    }
    db::Database base;
    base.open(schemaCommandParams(database));
    QVERIFY(!SchemaEngine::interruptedRunRecorded(base));
    QCOMPARE(inactiveTriggers(base), 0);
    exec(base, InsertRepayment);
}

QTEST_GUILESS_MAIN(TestSchemaFaults)
#include "test_schema_faults.moc"
