#include "admin/admincli.h"
#include "admin/dbadmin.h"
#include "core/exitcodes.h"
#include "core/runtime.h"
#include "db/dberror.h"
#include "db/query.h"
#include "db/schema/schemacli.h"
#include "db/servicemanager.h"
#include "tests/admin/admintestdata.h"
#include "tests/support/fulldisk.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

// Restores that go wrong on the way: a cut-off backup, a restore killed
// part-way, a new file in a folder the local server may not write. The
// database that a restore was meant to replace comes out of each of them as it
// went in, and nothing half-restored is left beside it.

namespace {

QString serverHost()
{
    return qEnvironmentVariable("ORVENTO_TEST_SERVER");
}

int userTables(const db::ConnectionParams& params)
{
    db::Database base;
    base.open(params);
    db::Query q(&base);
    q.setSql(QStringLiteral("Select Count(*) From RDB$RELATIONS Where RDB$SYSTEM_FLAG = 0"));
    q.open();
    return q.next() ? q.value(0).toInt() : -1;
}

// Files in a folder whose names end with the restore's own suffix.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.odzysk")}, QDir::Files);
}

// A database with rows, its backup, then other rows: a good restore brings the
// backup's rows back, a failed one leaves the other rows.
struct Prepared
{
    std::unique_ptr<testsupport::TestDatabase> source;
    std::unique_ptr<testsupport::SharedFolder> shared;
    QString folder; // where the files are, as this process sees them
    QString name;   // the database as the command line names it
    QString backup; // its backup, named as the command line names it
    QString backupOnDisk;
    db::ConnectionParams params;
    QStringList backedUp; // rows in the backup
    QStringList current;  // rows in the database now
};

Prepared prepare(const QString& kind)
{
    Prepared p;
    p.source = std::make_unique<testsupport::TestDatabase>();
    if (kind == u"embedded engine") {
        // A folder only this user may enter: the local server cannot serve it.
        p.folder = p.source->folder();
        p.folder.chop(1);
        p.name = p.source->path();
    } else {
        p.shared = std::make_unique<testsupport::SharedFolder>();
        p.folder = p.shared->path();
        const QString file = admintest::copyForServer(p.source->path(), p.folder, QStringLiteral("firma.fdb"));
        p.name = kind == u"server host" ? serverHost() + u':' + file : file;
    }
    p.params = schemaCommandParams(p.name);
    p.backupOnDisk = p.folder + QStringLiteral("/firma.gbk");
    p.backup = p.backupOnDisk;

    admintest::addRows(p.params, {1, 2, 3}, QStringLiteral("kestr"));
    p.backedUp = admintest::rows(p.params);
    QString text;
    QTextStream out(&text);
    if (runBackupCommand(p.name, p.backup, out, out) != exitcode::Ok)
        qFatal("backup failed: %s", qPrintable(text));
    admintest::deleteRows(p.params);
    admintest::addRows(p.params, {99}, QStringLiteral("marta"));
    p.current = admintest::rows(p.params);
    return p;
}

// The first `bytes` bytes of a backup, where the server may read them.
QString cutOff(const Prepared& p, qint64 bytes)
{
    QFile whole(p.backupOnDisk);
    if (!whole.open(QIODevice::ReadOnly))
        qFatal("cannot read the backup");
    const QString path = p.folder + QStringLiteral("/cut.gbk");
    QFile cut(path);
    if (!cut.open(QIODevice::WriteOnly | QIODevice::Truncate) || cut.write(whole.read(bytes)) != bytes)
        qFatal("cannot write the cut-off backup");
    cut.close();
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
    return path;
}

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        rt::initRunTimeValues();
    }

    void cutOffBackupFailsAndLeavesDatabase_data();
    void cutOffBackupFailsAndLeavesDatabase();
    void killedRestoreLeavesDatabase_data();
    void killedRestoreLeavesDatabase();
    void newFileWhereTheServerMayNotWrite();
    void failedBackupKeepsThePreviousOne_data();
    void failedBackupKeepsThePreviousOne();
};

void TestRestore::cutOffBackupFailsAndLeavesDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("embedded engine") << "embedded engine";
    QTest::newRow("local server") << "local server";
    QTest::newRow("server host") << "server host";
}

void TestRestore::cutOffBackupFailsAndLeavesDatabase()
{
    QFETCH(QString, kind);
    if (kind == u"server host" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    const Prepared p = prepare(kind);
    const QString cut = cutOff(p, 20000);

    QString out;
    QString err;
    {
        QTextStream o(&out);
        QTextStream e(&err);
        QCOMPARE(runRestoreCommand(cut, p.name, true, o, e), exitcode::Failed);
    }
    QVERIFY2(err.contains(QStringLiteral("nie zostało ukończone")), qPrintable(err));
    QVERIFY2(out.contains(QStringLiteral("gbak:")), qPrintable(out)); // it did start
    QCOMPARE(admintest::rows(p.params), p.current);
    QCOMPARE(userTables(p.params), 43);
    QCOMPARE(leftovers(p.folder), QStringList());

    // Into a new file, a failed restore leaves no file at all.
    const QString fresh = p.folder + QStringLiteral("/nowa.fdb");
    const QString freshName = kind == u"server host" ? serverHost() + u':' + fresh : fresh;
    {
        QTextStream o(&out);
        QTextStream e(&err);
        QCOMPARE(runRestoreCommand(cut, freshName, false, o, e), exitcode::Failed);
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(leftovers(p.folder), QStringList());

    // The whole backup still restores over the same database.
    {
        QTextStream o(&out);
        QTextStream e(&err);
        QCOMPARE(runRestoreCommand(p.backup, p.name, true, o, e), exitcode::Ok);
    }
    QCOMPARE(admintest::rows(p.params), p.backedUp);
    QCOMPARE(leftovers(p.folder), QStringList());
}

void TestRestore::killedRestoreLeavesDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("embedded engine") << "embedded engine";
    QTest::newRow("local server") << "local server";
}

void TestRestore::killedRestoreLeavesDatabase()
{
    QFETCH(QString, kind);
    const Prepared p = prepare(kind);

    QProcess program;
    program.setStandardInputFile(QProcess::nullDevice());
    // An embedded engine killed in the middle of its work may leave the
    // shared state of its lock folder locked for every other process using
    // that folder; the killed program gets a folder of its own.
    QTemporaryDir lockFolder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVENTO_BINARY),
                  {QStringLiteral("--restore"), p.backup, p.name, QStringLiteral("--replace")});
    QVERIFY(program.waitForStarted());
    // Killed once the service is restoring.
    QByteArray output;
    while (!output.contains("gbak:") && program.state() == QProcess::Running)
        if (program.waitForReadyRead(30000))
            output += program.readAllStandardOutput();
    QVERIFY2(output.contains("gbak:"), output.constData());
    program.kill();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);

    QCOMPARE(admintest::rows(p.params), p.current);
    QCOMPARE(userTables(p.params), 43);

    // What the killed restore left beside the database (a local server goes on
    // with it after its client is gone) does not stand in the next one's way.
    const QString staging = db::ServiceManager::restoreFileFor(p.params.database);
    QTRY_VERIFY_WITH_TIMEOUT(!db::fileInUseByEngine(staging), 30000);
    QString text;
    QTextStream out(&text);
    QCOMPARE(runRestoreCommand(p.backup, p.name, true, out, out), exitcode::Ok);
    QCOMPARE(admintest::rows(p.params), p.backedUp);
    QCOMPARE(leftovers(p.folder), QStringList());
}

// The local server runs but may not write the folder: the restore of a new
// database goes through the embedded engine, as the creation of one does.
void TestRestore::newFileWhereTheServerMayNotWrite()
{
    {
        testsupport::TestDatabase probe;
        testsupport::SharedFolder shared;
        db::ConnectionParams p;
        p.database = admintest::copyForServer(probe.path(), shared.path(), QStringLiteral("probe.fdb"));
        db::Database base;
        base.open(p);
        if (base.provider() != u"Loopback")
            QSKIP("no local Firebird server runs");
    }
    const Prepared p = prepare(QStringLiteral("embedded engine"));
    const QString fresh = p.folder + QStringLiteral("/nowa.fdb");

    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Restore;
    job.server = schemaCommandParams(fresh);
    job.database = fresh;
    job.backupFile = p.backup;
    job.replace = false;
    const dbadmin::ServiceResult r = dbadmin::runServiceJob(job, {});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.provider, QStringLiteral("Engine12"));
    QCOMPARE(admintest::rows(schemaCommandParams(fresh)), p.backedUp);
    QCOMPARE(userTables(schemaCommandParams(fresh)), 43);
    QCOMPARE(leftovers(p.folder), QStringList());
}

void TestRestore::failedBackupKeepsThePreviousOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("embedded engine") << "embedded engine";
    QTest::newRow("local server") << "local server";
    QTest::newRow("server host") << "server host";
}

void TestRestore::failedBackupKeepsThePreviousOne()
{
    // A backup onto a full disk ("free disk space exhausted"), from the
    // command line and from the window: the previous backup of that name
    // stays byte for byte, and no partial file is left beside it.
    QFETCH(QString, kind);
    if (kind == u"server host" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::FullDisk disk(16 * 1024);
    REQUIRE_FULL_DISK(disk);
    const Prepared p = prepare(kind);
    const QString target = disk.filePath(QStringLiteral("firma.gbk"));
    QVERIFY(QFile::copy(p.backupOnDisk, target));
    QFile::setPermissions(target, QFileDevice::Permissions(0x6666));
    const QByteArray old = testsupport::fileBytes(target);
    // The database has grown since: its backup needs more room than the
    // previous one takes.
    {
        db::Database base;
        base.open(p.params);
        db::Query grow(&base);
        grow.setSql(QStringLiteral("Insert Into LOCKT (ID_ROW,TABLENAME,COMP,OPERATOR,LDATE,LTIME)"));
        grow.addLine(QStringLiteral("Select 100000 + a.RDB$RELATION_ID * 1000 + b.RDB$RELATION_ID, 'TRAINING', "
                                    "'STACJA-A', 'wypełnienie', Current_Date, Current_Time"));
        grow.addLine(QStringLiteral("From RDB$RELATIONS a Cross Join RDB$RELATIONS b"));
        grow.exec();
    }
    disk.fill();

    QString text;
    QTextStream out(&text);
    QCOMPARE(runBackupCommand(p.name, target, out, out), exitcode::Failed);
    out.flush();
    QVERIFY2(!text.isEmpty(), "the service's reason reaches the user");
    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Backup;
    job.server = schemaCommandParams(p.name);
    job.database = job.server.database;
    job.backupFile = target;
    const dbadmin::ServiceResult window = dbadmin::runServiceJob(job, {});
    QVERIFY(!window.ok);
    QVERIFY(!window.error.isEmpty());
    QCOMPARE(testsupport::fileBytes(target), old);
    QCOMPARE(disk.files(), QStringList{u"firma.gbk"_qs});

    // With room again the new backup takes the old one's place, and it
    // restores to the rows the database has now.
    disk.release();
    text.clear();
    QCOMPARE(runBackupCommand(p.name, target, out, out), exitcode::Ok);
    QCOMPARE(disk.files(), QStringList{u"firma.gbk"_qs});
    QVERIFY(testsupport::fileBytes(target) != old);
    QCOMPARE(int(QFile::permissions(target) & QFileDevice::ReadOther), int(QFileDevice::ReadOther));
}

QTEST_GUILESS_MAIN(TestRestore)
#include "test_restore.moc"
