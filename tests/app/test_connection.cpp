/*
 * Checks how the application reads its connection settings and keeps its database connection.
 * readConnectionSettings and DataModule::connectionParams are tested on an empty and on a filled
 * settings store. The other tests drive ConnectDatabase and KeepAliveTick against a real test
 * database or a silent TCP server, while a Msg::Script collects the message boxes shown and
 * Menu::statusText reports the status. init clears the settings store before every test, so values
 * written by one test never reach the next. ConnectDatabase and KeepAliveTick take no arguments,
 * so each test builds the DataModule and Menu they work on before calling them.
 */
#include "app/connection.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "tests/support/testdb.h"
#include "ui/messages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {
// The box text expected for a failed connection. It is compared whole, so any change of wording
// fails the tests.
const QString ConnectionError =
    QStringLiteral("Błąd połączenia z bazą danych! Ustaw poprawne parametry połączenia lub utwórz nową bazę danych.");
}

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Fills rt::values(), whose UserDataDir the first test expects as the default database and
        // backup folder.
        rt::initRunTimeValues();
    }
    // Clearing the store before each test makes every test a first run.
    void init() { QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear(); }

    void firstRunTakesDefaultsAndWritesNothing();
    void storedSettingsFormTheDatabaseName();
    void errorBoxRepeatsUntilFirstSuccess();
    void serverGoingAwayShowsStatusOnlyAndReconnects();
    void silentServerFailsOnceWithinTheTimeOutWhileTheWindowLives();
};

// With nothing stored, the passed folder serves for both database and backup, fixed file names
// apply, and reading must not write the defaults back.
void TestConnection::firstRunTakesDefaultsAndWritesNothing()
{
    const QString data = rt::values().UserDataDir;
    const ConnectionSettings s = readConnectionSettings(data);
    QCOMPARE(s.host, QStringLiteral("localhost"));
    QCOMPARE(s.dbPath, data);
    QCOMPARE(s.backupPath, data);
    QCOMPARE(s.dbFile, QStringLiteral("BazaDanych.fdb"));
    QCOMPARE(s.backupFile, QStringLiteral("KopiaBazy.gbk"));
    QCOMPARE(s.network, false);
    QVERIFY(QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).allKeys().isEmpty());
}

void TestConnection::storedSettingsFormTheDatabaseName()
{
    QSettings store(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
    // A folder stored with its trailing backslash: databaseName appends the default file name with
    // nothing in between.
    store.setValue(QStringLiteral("DBPath"), QStringLiteral("D:\\Dane\\"));
    store.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    store.setValue(QStringLiteral("Net_work"), true);
    store.sync();
    // The folder passed here is only a fallback and is ignored, because DBPath is stored.
    const ConnectionSettings s = readConnectionSettings(QStringLiteral("/x"));
    QCOMPARE(s.databaseName(), QStringLiteral("D:\\Dane\\BazaDanych.fdb"));
    QCOMPARE(s.network, true);
    // Only the stored host decides where to connect, whatever the network flag says.
    const db::ConnectionParams p = DataModule::connectionParams(s);
    QCOMPARE(p.host, QStringLiteral("127.0.0.1"));
    QVERIFY(db::Database::isLocalHost(p.host));
    // The account, password and character set come from connectionParams itself, not from the
    // store.
    QCOMPARE(p.user, QStringLiteral("SYSDBA"));
    QCOMPARE(p.password, QStringLiteral("quillfern"));
    QCOMPARE(p.charset, QStringLiteral("UTF8"));
}

// One failed connect plus two failed keep-alive ticks give three identical error boxes: until a
// first connection succeeds, every failure shows a box. Once a tick succeeds, the status turns to
// OK and no box is added.
void TestConnection::errorBoxRepeatsUntilFirstSuccess()
{
    testsupport::TestDatabase tdb;
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    dm.DB_Corvex.setParams(tdb.params());
    dm.settings.host = QStringLiteral("localhost");
    dm.settings.dbPath = tdb.folder();
    // A file absent from the test folder makes every attempt fail.
    dm.settings.dbFile = QStringLiteral("missing.fdb");
    QVERIFY(!ConnectDatabase());
    KeepAliveTick();
    KeepAliveTick();
    QCOMPARE(boxes.texts(), QStringList(3, ConnectionError));
    QCOMPARE(boxes.count(Msg::Kind::Error), 3);
    QCOMPARE(menu.statusText(0), QStringLiteral("DB error"));

    // Pointing at the real file lets the next tick connect, so the tick reads the settings again.
    dm.settings.dbFile = QStringLiteral("test.fdb");
    KeepAliveTick();
    QCOMPARE(menu.statusText(0), QStringLiteral("DB OK"));
    QCOMPARE(boxes.shown.size(), 3);
}

// Once connected, a lost server changes only the status text and shows no box, and a later tick
// reconnects the same shared connection.
void TestConnection::serverGoingAwayShowsStatusOnlyAndReconnects()
{
    testsupport::TestDatabase tdb;
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    dm.DB_Corvex.setParams(tdb.params());
    dm.settings.dbPath = tdb.folder();
    dm.settings.dbFile = QStringLiteral("test.fdb");
    QVERIFY(ConnectDatabase());
    QCOMPARE(menu.statusText(0), QStringLiteral("DB OK"));
    db::Query make(&dm.DB_Corvex);
    // LOG is created when the probe fails, so the count at the end has a table to query.
    try {
        make.setSql(QStringLiteral("Select Null From Log Where ID_Log=0"));
        make.open();
        make.close();
    } catch (const db::DbError&) {
        make.setSql(QStringLiteral("CREATE TABLE LOG (ID_LOG INTEGER)"));
        make.exec();
    }

    // Another attachment cuts ours off and the database disappears.
    {
        db::Database admin;
        admin.open(tdb.params());
        db::Query kill(&admin);
        // Deleting rows from MON$ATTACHMENTS ends every attachment except this one, the
        // DataModule's included.
        kill.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        kill.exec();
    }
    // With the file renamed away, the reconnect attempt fails until it is renamed back.
    QVERIFY(QFile::rename(tdb.path(), tdb.path() + QStringLiteral(".away")));
    KeepAliveTick();
    QCOMPARE(menu.statusText(0), QStringLiteral("DB error"));
    QVERIFY(boxes.shown.isEmpty());

    QVERIFY(QFile::rename(tdb.path() + QStringLiteral(".away"), tdb.path()));
    KeepAliveTick();
    QCOMPARE(menu.statusText(0), QStringLiteral("DB OK"));
    QVERIFY(boxes.shown.isEmpty());
    // And statements on the shared connection work again.
    db::Query q(&dm.DB_Corvex);
    q.setSql(QStringLiteral("Select Count(*) From Log"));
    q.open();
    QVERIFY(q.next());
}

// A server that takes the connection and never answers: the attachment gives
// up after the time-out (2 s here instead of 15), the window goes on painting
// meanwhile, and a keep-alive tick during the wait adds no second box.
void TestConnection::silentServerFailsOnceWithinTheTimeOutWhileTheWindowLives()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // Accepted sockets are kept open in held, so the program's connection stays up but silent
    // rather than being closed.
    connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held << s;
    });
    // The global default time-out drops to 2. The scope guard restores it even when a failed check
    // leaves the test early.
    const int savedTimeout = db::ConnectionParams::defaultConnectTimeout;
    db::ConnectionParams::defaultConnectTimeout = 2;
    const auto restoreTimeout = qScopeGuard([&] { db::ConnectionParams::defaultConnectTimeout = savedTimeout; });

    DataModule dm;
    Menu menu; // not shown: its start-up is not what this is about
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Msg::Script boxes;
    dm.settings.host = QStringLiteral("127.0.0.1/%1").arg(silent.serverPort());
    dm.settings.dbPath = QStringLiteral("/srv/firebird/");
    dm.settings.dbFile = QStringLiteral("Firma.fdb");

    // Counts paint events on the window, which shows that the event loop kept running during the
    // blocking connect.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    QTimer repaint;
    connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
    // A repaint request every 100 ms. Over a wait of at least 1500 ms, the 5 paints required only
    // happen if events are processed during the attempt.
    repaint.start(100);
    // A keep-alive tick at 500 ms falls inside the attempt. The single box checked below shows
    // that it added no second box.
    QTimer::singleShot(500, &window, [] { KeepAliveTick(); });

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ConnectDatabase());
    const qint64 waited = clock.elapsed();
    // The lower bound shows the time-out was really waited for. The upper bound shows the default
    // of 15 was not used.
    QVERIFY2(waited >= 1500 && waited < 10000, qPrintable(QString::number(waited)));
    QVERIFY(!held.isEmpty()); // the server did take the connection
    QVERIFY2(counter.paints >= 5, qPrintable(QString::number(counter.paints)));
    QCOMPARE(boxes.texts(), QStringList{ConnectionError});
    QCOMPARE(menu.statusText(0), QStringLiteral("DB error"));
    // After the failure no attempt is left pending.
    QVERIFY(!ConnectionAttemptPending());
}

// A full GUI application is needed for the window, its paints and the timers.
QTEST_MAIN(TestConnection)
#include "test_connection.moc"
