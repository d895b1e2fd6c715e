// The update check, the program update, the news window, remote help and the
// about window, against a local HTTP server (no test needs the internet).
#include "app/about.h"
#include "app/download.h"
#include "app/menu.h"
#include "app/updater.h"
#include "app/upinfo.h"
#include "core/clock.h"
#include "core/peversion.h"
#include "core/runtime.h"
#include "core/updatesite.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "tests/support/httpserver.h"
#include "tests/support/modal.h"
#include "tests/support/pefile.h"
#include "tests/support/testdb.h"
#include "ui/desktop.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

using testsupport::HttpServer;

namespace {

// A fixed now for the clock set in initTestCase, so every download address carries the same stamp;
// Stamp is that query as sent, with its space encoded as %20.
const QDateTime FixedNow(QDate(2021, 9, 3), QTime(7, 5, 9));
const QString Stamp = QStringLiteral("?3.09.2021%2007:05:09");
// The status text that a failed background check of the version file leaves in status part 3 of
// the menu.
const QString NoVersionFile =
    QStringLiteral("Nie mogę pobrać pliku dostępnych wersji ze strony WWW, sprawdź połączenie internetowe.");

// A file in the run-time user data folder, which init empties before each test.
QString userFile(const QString& name)
{
    return rt::values().UserDataDir + u'/' + name;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY and QCOMPARE return only from this helper, so the calling test goes on after a
    // failure here.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The most memory this process has held so far, in megabytes.
long peakMemoryMb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss counts kilobytes, so dividing by 1024 gives megabytes; as a peak it never
    // falls, so the difference between two readings shows only growth beyond the earlier peak.
    return usage.ru_maxrss / 1024;
}

QByteArray peFile(const QString& version)
{
    const QStringList parts = version.split(u'.');
    return testsupport::buildPeFile({quint16(parts.value(0).toUInt()), quint16(parts.value(1).toUInt()),
                                     quint16(parts.value(2).toUInt()), quint16(parts.value(3).toUInt())});
}

void useServer(const QString& base)
{
    // Sets the update server in the same settings scope that init clears.
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).setValue(QStringLiteral("UpdateServer"), base);
}

void showShot(QWidget& w, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORVENTO_SHOTS");
    // Screenshots are saved only when ORVENTO_SHOTS names a folder.
    if (!folder.isEmpty())
        w.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// A peer that takes the connection and then does what the test needs.
class FakePeer : public QObject
{
public:
    enum class Mode { Silent, CutOff, Trickle };
    // Listens on a free local port; the mode decides what happens to each connection.
    explicit FakePeer(Mode mode) : m_mode(mode)
    {
        // Silent: the connection waits in the backlog and is never answered.
        m_server.listen(QHostAddress::LocalHost);
        if (mode == Mode::CutOff)
            connect(&m_server, &QTcpServer::newConnection, this, &FakePeer::answerHalf);
        else if (mode == Mode::Trickle)
            connect(&m_server, &QTcpServer::newConnection, this, &FakePeer::trickle);
        else
            connect(&m_server, &QTcpServer::newConnection, this, [this] { busyWhileWaiting = busy(); });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/f.bin").arg(m_server.serverPort())); }
    bool busyWhileWaiting = false;

private:
    static bool busy()
    {
        // True while an application-wide wait cursor is set.
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // Announces 1000 body bytes, sends 10 and closes, so the download ends with 990 bytes still
    // missing.
    void answerHalf()
    {
        busyWhileWaiting = busy();
        QTcpSocket* s = m_server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789");
            s->flush();
            s->disconnectFromHost();
        });
    }
    // A server that keeps the download alive: a byte every 300 ms, never the end.
    void trickle()
    {
        QTcpSocket* s = m_server.nextPendingConnection();
        // The timer is a child of the socket and goes away with it. The first request gets the
        // headers and one body byte, then one more byte arrives every 300 ms. The announced 1000
        // bytes are never reached, so only a total deadline can end the download.
        auto* beat = new QTimer(s);
        connect(s, &QTcpSocket::readyRead, s, [s, beat] {
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n2");
            beat->start(300);
        });
        connect(beat, &QTimer::timeout, s, [s] { s->write("0"); });
    }
    Mode m_mode;
    QTcpServer m_server;
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the clock at FixedNow for the whole run; the stamped request paths compared below
    // depend on it.
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        rt::initRunTimeValues();
        rt::setClock([] { return FixedNow; });
    }
    void init()
    {
        // Each test starts with no settings and an empty user data folder.
        QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
        QDir(rt::values().UserDataDir).removeRecursively();
        QDir().mkpath(rt::values().UserDataDir);
    }

    void downloadSavesTheWholeFileOnly_data();
    void downloadSavesTheWholeFileOnly();
    void timersWaitTheirTime();
    void checkForUpdate_data();
    void checkForUpdate();
    void oversizedFilesAreCutOff_data();
    void oversizedFilesAreCutOff();
    void backgroundCheckNeverHoldsTheWindow();
    void manualCheckShowsProgressAndCancels();
    void noServerAfterTheTimerAndFromTheMenu();
    void runProgramUpdate_data();
    void runProgramUpdate();
    void newsWindowShowsTheFileLines();
    void newsWithoutServerOrFile();
    void remoteHelp_data();
    void remoteHelp();
    void aboutWindow();
    void startUpWithANewerVersionRunsTheUpdate_data();
    void startUpWithANewerVersionRunsTheUpdate();
};

void TestUpdater::downloadSavesTheWholeFileOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    // The kinds are a served file, a path the server lacks, a port where nothing listens, and
    // FakePeer's silent and cut-off modes.
    QTest::newRow("complete") << "complete" << true;
    QTest::newRow("not on the server") << "missing" << false;
    QTest::newRow("nothing listens") << "dead" << false;
    QTest::newRow("never answers") << "silent" << false;
    QTest::newRow("connection lost halfway") << "cut" << false;
}

void TestUpdater::downloadSavesTheWholeFileOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    HttpServer server;
    QVERIFY(server.isRunning());
    // 300000 bytes, which a complete download must save byte for byte.
    server.put(QStringLiteral("/f.bin"), QByteArray(300000, 'x'));
    std::unique_ptr<FakePeer> peer;
    QUrl url(server.baseUrl() + QStringLiteral("/f.bin"));
    if (kind == u"missing")
        url = QUrl(server.baseUrl() + QStringLiteral("/nothing.bin"));
    else if (kind == u"dead")
        url = QUrl(testsupport::deadServerUrl() + QStringLiteral("/f.bin"));
    else if (kind == u"silent" || kind == u"cut")
        url = (peer = std::make_unique<FakePeer>(kind == u"silent" ? FakePeer::Mode::Silent : FakePeer::Mode::CutOff))
                  ->url();

    // An older file of the same name survives every failed download.
    const QString target = userFile(QStringLiteral("f.bin"));
    writeFile(target, "older");
    QElapsedTimer clock;
    clock.start();
    // DownloadFile returns whether the whole file was saved; the elapsed check after it requires a
    // silent peer to be given up in under 4 s.
    QCOMPARE(DownloadFile(url, target, DownloadLimits{400, 5000}), ok);
    QVERIFY2(clock.elapsed() < 4000, "the idle limit ends a download that receives nothing");
    QCOMPARE(readFile(target), ok ? QByteArray(300000, 'x') : QByteArray("older"));
    // No partial or temporary file is left beside the target.
    QCOMPARE(QDir(rt::values().UserDataDir).entryList(QDir::Files), QStringList{u"f.bin"_qs});
    // No override cursor remains once DownloadFile has returned.
    QVERIFY(!QApplication::overrideCursor());
    if (peer)
        QVERIFY2(peer->busyWhileWaiting, "a busy cursor while the window waits");
}

void TestUpdater::timersWaitTheirTime()
{
    DataModule dm;
    Menu menu;
    // The update check timer fires once after 15 s and the news timer once after 3 s; the update
    // action starts hidden.
    QCOMPARE(menu.aktTimer()->interval(), 15000);
    QVERIFY(menu.aktTimer()->isSingleShot());
    QCOMPARE(menu.newsTimer()->objectName(), u"UpInfoTimer"_qs);
    QCOMPARE(menu.newsTimer()->interval(), 3000);
    QVERIFY(menu.newsTimer()->isSingleShot());
    QVERIFY(!menu.upgradeAction()->isVisible());
}

void TestUpdater::checkForUpdate_data()
{
    QTest::addColumn<QList<QByteArray>>("served"); // orvento.ver of each check, in turn
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("hint");
    QTest::newRow("same version") << QList<QByteArray>{"20210903\r\n"} << false << "Pobierz aktualizację programu";
    QTest::newRow("older version") << QList<QByteArray>{"20200101"} << false << "Pobierz aktualizację programu";
    QTest::newRow("newer version") << QList<QByteArray>{"20211001\r\nsecond line\r\n"} << true << "New ver: 20211001";
    QTest::newRow("not a number") << QList<QByteArray>{"wersja 2022"} << false << "Pobierz aktualizację programu";
    // A later answer that is not a number leaves the action and hint from the earlier newer
    // version in place.
    QTest::newRow("not a number keeps the last newer one")
        << QList<QByteArray>{"20211001", "<html>"} << true << "New ver: 20211001";
}

void TestUpdater::checkForUpdate()
{
    QFETCH(QList<QByteArray>, served);
    QFETCH(bool, visible);
    QFETCH(QString, hint);
    HttpServer server;
    QVERIFY(server.isRunning());
    useServer(server.baseUrl() + u'/');
    DataModule dm;
    Menu menu;
    for (const QByteArray& content : served) {
        server.put(UpdateSite::VersionFile.serverPath, content);
        // A fresh spy for each check, so wait() sees only the end of this check.
        QSignalSpy done(menu.updater(), &Updater::checkFinished);
        menu.updater()->CheckForUpdate();
        QVERIFY(done.wait(10000));
        // The served file is stored as it came, even when it is not newer or not a number.
        QCOMPARE(readFile(userFile(QStringLiteral("orvento.ver"))), content);
    }
    QCOMPARE(menu.upgradeAction()->isVisible(), visible);
    QCOMPARE(menu.upgradeAction()->toolTip(), hint);
    // A successful check leaves status part 3 empty.
    QCOMPARE(menu.statusText(3), QString());
    // Each request carries the date and time, so that no cache answers.
    QCOMPARE(server.requests().value(0), UpdateSite::VersionFile.serverPath + Stamp);
    // One request per check, so nothing is retried.
    QCOMPARE(server.requests().size(), served.size());
}

void TestUpdater::oversizedFilesAreCutOff_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("background check") << "timer";
    QTest::newRow("menu check") << "menu";
    QTest::newRow("program update") << "update";
}

void TestUpdater::oversizedFilesAreCutOff()
{
    // A server that names a wrong file (1.2 GB) as the version file, the
    // update information or the updater: the download stops at the limit
    // instead of reading it all into memory.
    QFETCH(QString, how);
    HttpServer server;
    QVERIFY(server.isRunning());
    // The base is given without the trailing slash used in checkForUpdate, and both forms must
    // reach the same paths.
    useServer(server.baseUrl());
    // 1200 MB, far above any download limit.
    const qint64 huge = qint64(1200) * 1024 * 1024;
    server.putSized(UpdateSite::VersionFile.serverPath, huge);
    server.putSized(UpdateSite::UpdateInfo.serverPath, huge);
    writeFile(userFile(UpdateSite::VersionFile.localName), "20200101");
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    const long before = peakMemoryMb();
    QElapsedTimer clock;
    clock.start();
    if (how == u"timer") {
        QSignalSpy done(menu.updater(), &Updater::checkFinished);
        menu.updater()->CheckForUpdate();
        QVERIFY(done.wait(30000));
        QCOMPARE(menu.statusText(3), NoVersionFile);
    } else if (how == u"menu") {
        // From the menu, a failed download is reported as no newer version.
        menu.findChild<QAction*>(QStringLiteral("UpdateCheckItem"))->trigger();
        QCOMPARE(boxes.texts(), QStringList{u"Nie ma nowszej wersji"_qs});
    } else {
        menu.upgradeAction()->setVisible(true);
        menu.upgradeAction()->trigger();
        // The update path reports that the update information could not be fetched.
        QCOMPARE(boxes.texts(), QStringList{u"Nie mogę pobrać inforamcji o aktualizacji!"_qs});
    }
    QVERIFY2(clock.elapsed() < 10000, "the download stops at the limit");
    // The peak may grow by less than 100 MB while 1200 MB are offered, so the body is never
    // gathered whole in memory.
    QVERIFY2(peakMemoryMb() - before < 100, qPrintable(QString::number(peakMemoryMb() - before)));
    // The file kept from the last good check stays as it was.
    QCOMPARE(readFile(userFile(UpdateSite::VersionFile.localName)), QByteArray("20200101"));
    QVERIFY(!QFile::exists(userFile(UpdateSite::UpdateInfo.localName)));

    // An updater program is allowed more, but not without end.
    DownloadLimits limits;
    // The default limit for programs lies between 64 MB and the 1200 MB served above.
    QVERIFY(limits.maxBytes >= qint64(64) * 1024 * 1024 && limits.maxBytes < huge);
    limits.maxBytes = 1024 * 1024;
    // One byte over a 1 MB limit is enough to refuse the file and write nothing.
    server.putSized(QStringLiteral("/big.exe"), limits.maxBytes + 1);
    QVERIFY(!DownloadFile(QUrl(server.baseUrl() + QStringLiteral("/big.exe")), userFile(u"big.exe"_qs), limits));
    QVERIFY(!QFile::exists(userFile(u"big.exe"_qs)));
}

void TestUpdater::backgroundCheckNeverHoldsTheWindow()
{
    FakePeer peer(FakePeer::Mode::Trickle);
    // Only the scheme, host and port of the peer are kept as the server base.
    useServer(peer.url().adjusted(QUrl::RemovePath).toString());
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    // One deadline for the whole check, however the server keeps it alive.
    QVERIFY(menu.updater()->backgroundLimits.totalMs <= 15000);
    // A 2 s deadline keeps the test short; otherwise the peer's byte every 300 ms would keep the
    // download going.
    menu.updater()->backgroundLimits.totalMs = 2000;
    QSignalSpy done(menu.updater(), &Updater::checkFinished);
    QElapsedTimer clock;
    clock.start();
    // A 10 ms interval starts the background check almost at once instead of after 15 s.
    menu.aktTimer()->setInterval(10);
    menu.aktTimer()->start();
    QTRY_VERIFY(menu.updater()->busyInBackground());
    // The check goes on while the window's own event loop runs: no busy
    // cursor, no input held back, nothing modal.
    QTest::qWait(700);
    // 700 ms in, bytes are still arriving, so the check is still running and has not finished.
    QVERIFY(menu.updater()->busyInBackground());
    QCOMPARE(done.size(), 0);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(done.wait(10000));
    // The 2 s deadline plus start-up stays well under 6 s.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(menu.statusText(3), NoVersionFile);
    QVERIFY(boxes.shown.isEmpty());
    // The cut-short download leaves no version file behind.
    QVERIFY(!QFile::exists(userFile(UpdateSite::VersionFile.localName)));
}

void TestUpdater::manualCheckShowsProgressAndCancels()
{
    FakePeer peer(FakePeer::Mode::Trickle);
    useServer(peer.url().adjusted(QUrl::RemovePath).toString());
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    bool progressSeen = false;
    QTimer cancel;
    // Polled every 50 ms while the triggered check runs its own event loop; it clicks the progress
    // dialog's button the first time the dialog is visible.
    connect(&cancel, &QTimer::timeout, &cancel, [&progressSeen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress && progress->isVisible() && !progressSeen) {
                progressSeen = true;
                showShot(*progress, QStringLiteral("download-progress"));
                progress->findChild<QPushButton*>()->click();
            }
        }
    });
    cancel.start(50);
    QElapsedTimer clock;
    clock.start();
    // trigger() returns only after the whole manual check, cancel included.
    menu.findChild<QAction*>(QStringLiteral("UpdateCheckItem"))->trigger();
    QVERIFY(progressSeen);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // A cancelled manual check is reported as no newer version.
    QCOMPARE(boxes.texts(), QStringList{u"Nie ma nowszej wersji"_qs});
    QVERIFY(!QFile::exists(userFile(UpdateSite::VersionFile.localName)));
}

void TestUpdater::noServerAfterTheTimerAndFromTheMenu()
{
    useServer(testsupport::deadServerUrl());
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    menu.aktTimer()->setInterval(30);
    menu.aktTimer()->start();
    QTRY_COMPARE(menu.statusText(3), NoVersionFile);
    // The single-shot timer is not restarted after the failure, and a background failure shows no
    // box.
    QVERIFY(!menu.aktTimer()->isActive());
    QVERIFY(boxes.shown.isEmpty());

    menu.findChild<QAction*>(QStringLiteral("UpdateCheckItem"))->trigger();
    QCOMPARE(boxes.texts(), QStringList{u"Nie ma nowszej wersji"_qs});
    QCOMPARE(boxes.shown.value(0).kind, Msg::Kind::Plain);

    // Once the server is back with a newer version, the answer changes.
    HttpServer server;
    QVERIFY(server.isRunning());
    server.put(UpdateSite::VersionFile.serverPath, "20220101");
    useServer(server.baseUrl());
    // Forgets the earlier box, so only the texts of the next check are compared.
    boxes.clear();
    menu.findChild<QAction*>(QStringLiteral("UpdateCheckItem"))->trigger();
    QCOMPARE(boxes.texts(), QStringList{u"Dostępna jest nowa wersja programu. Wykonaj aktualizację."_qs});
    // A newer version also shows the update action.
    QVERIFY(menu.upgradeAction()->isVisible());
}

void TestUpdater::runProgramUpdate_data()
{
    QTest::addColumn<QString>("localStarter"); // "" = no file
    QTest::addColumn<QString>("localApp");
    QTest::addColumn<QByteArray>("updateVer"); // empty = not on the server
    QTest::addColumn<bool>("serverHasPrograms");
    QTest::addColumn<bool>("desktopRuns");
    QTest::addColumn<QStringList>("requested"); // programs asked from the server
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("started");

    const QString starter = UpdateSite::Starter.serverPath;
    const QString app = UpdateSite::UpdaterApp.serverPath;
    QTest::newRow("starter 1.0.0.10 over 1.0.0.9") << "1.0.0.9"
                                                   << "2.0.0.0" << QByteArray("1.0.0.10\r\n2.0.0.0\r\n") << true << true
                                                   << QStringList{starter} << QStringList() << true;
    // The local starter is newer than the listed one, so nothing is fetched and the local starter
    // runs.
    QTest::newRow("starter 1.0.0.9 under 1.0.0.10")
        << "1.0.0.10"
        << "2.0.0.0" << QByteArray("1.0.0.9\n2.0.0.0\n") << true << true << QStringList() << QStringList() << true;
    QTest::newRow("both missing") << ""
                                  << "" << QByteArray("1.0.0.1\n1.0.0.1") << true << true << QStringList{starter, app}
                                  << QStringList() << true;
    QTest::newRow("application only") << "1.0.0.1"
                                      << "1.2.0.0" << QByteArray("1.0.0.1\n1.2.0.1") << true << true << QStringList{app}
                                      << QStringList() << true;
    QTest::newRow("no update information") << "1.0.0.1"
                                           << "1.0.0.1" << QByteArray() << true << true << QStringList()
                                           << QStringList{u"Nie mogę pobrać inforamcji o aktualizacji!"_qs} << false;
    // Both downloads fail, each with its own box, and the program does not start.
    QTest::newRow("programs not on the server")
        << "1.0.0.9"
        << "" << QByteArray("1.0.0.10\n1.0.0.10") << false << true << QStringList{starter, app}
        << QStringList{u"Can't download upgrade_starter.exe!"_qs, u"Can't download upgrade_app.exe!"_qs} << false;
    QTest::newRow("nothing to start") << ""
                                      << "" << QByteArray("0.0.0.0\n0.0.0.0") << true << true << QStringList()
                                      << QStringList{u"Nie mogę uruchomić programu %1."_qs} << false;
    // The desktop refuses to open the starter, so the program reports it and keeps running.
    QTest::newRow("desktop cannot run it")
        << "1.0.0.1"
        << "1.0.0.1" << QByteArray("1.0.0.1\n1.0.0.1") << true << false << QStringList()
        << QStringList{u"Nie mogę uruchomić programu %1."_qs} << false;
}

void TestUpdater::runProgramUpdate()
{
    QFETCH(QString, localStarter);
    QFETCH(QString, localApp);
    QFETCH(QByteArray, updateVer);
    QFETCH(bool, serverHasPrograms);
    QFETCH(bool, desktopRuns);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, boxes);
    QFETCH(bool, started);

    HttpServer server;
    QVERIFY(server.isRunning());
    useServer(server.baseUrl());
    // Lines of the update information: the starter's version first, then the application's;
    // trimmed() later drops any CR.
    const QStringList lines = QString::fromLatin1(updateVer).split(u'\n');
    if (!updateVer.isEmpty())
        server.put(UpdateSite::UpdateInfo.serverPath, updateVer);
    if (serverHasPrograms) {
        // The served programs carry exactly the versions that the update information lists.
        server.put(UpdateSite::Starter.serverPath, peFile(lines.value(0).trimmed()));
        server.put(UpdateSite::UpdaterApp.serverPath, peFile(lines.value(1).trimmed()));
    }
    const QString starter = userFile(UpdateSite::Starter.localName);
    const QString app = userFile(UpdateSite::UpdaterApp.localName);
    if (!localStarter.isEmpty())
        writeFile(starter, peFile(localStarter));
    if (!localApp.isEmpty())
        writeFile(app, peFile(localApp));

    DataModule dm;
    Menu menu;
    bool closed = false;
    // Records each Close event that reaches the menu and lets the event go on.
    class CloseSpy : public QObject
    {
    public:
        explicit CloseSpy(bool& flag) : m_flag(flag) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close)
                m_flag = true;
            return false;
        }
        bool& m_flag;
    } spy(closed);
    menu.installEventFilter(&spy);
    Msg::Script shown;
    Desktop::Script desktop;
    desktop.succeed = desktopRuns;

    // The update button runs it.
    menu.upgradeAction()->setVisible(true);
    menu.upgradeAction()->trigger();

    // Program paths in the order they were requested, with the update information's path removed.
    QStringList programRequests = server.requestedPaths();
    programRequests.removeAll(UpdateSite::UpdateInfo.serverPath);
    QCOMPARE(programRequests, requested);
    // Every other request must carry the stamp; only the two programs may be requested without it.
    for (const QString& request : server.requests())
        QVERIFY2(request.endsWith(Stamp) || request == UpdateSite::Starter.serverPath ||
                     request == UpdateSite::UpdaterApp.serverPath,
                 qPrintable(request));
    QStringList expected;
    for (const QString& text : boxes)
        expected.append(text.contains(u"%1") ? text.arg(QDir::toNativeSeparators(starter)) : text);
    QCOMPARE(shown.texts(), expected);
    // A downloaded program replaces the local one and now has the newer version.
    if (serverHasPrograms && requested.contains(UpdateSite::Starter.serverPath))
        QCOMPARE(PeVersion::fileVersionText(starter), lines.value(0).trimmed());
    if (serverHasPrograms && requested.contains(UpdateSite::UpdaterApp.serverPath))
        QCOMPARE(PeVersion::fileVersionText(app), lines.value(1).trimmed());
    if (!serverHasPrograms)
        QVERIFY(!QFile::exists(starter)); // the older starter was deleted before the attempt
    if (requested.isEmpty())
        QCOMPARE(PeVersion::fileVersionText(starter), localStarter.isEmpty() ? u"0.0.0.0"_qs : localStarter);
    // The starter is opened from the user's folder (also when it could not
    // run), and the program ends only when it runs.
    const QList<QUrl> wantOpened = started || !desktopRuns ? QList<QUrl>{QUrl::fromLocalFile(starter)} : QList<QUrl>{};
    QCOMPARE(desktop.opened, wantOpened);
    // The menu closes exactly when the starter was started.
    QCOMPARE(closed, started);
}

void TestUpdater::newsWindowShowsTheFileLines()
{
    HttpServer server;
    QVERIFY(server.isRunning());
    useServer(server.baseUrl());
    // The site address from which the news link builds its page.
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento"))
        .setValue(QStringLiteral("WebSite"), QStringLiteral("http://www.example.pl"));
    server.put(UpdateSite::News.serverPath, QStringLiteral("Wersja 20210903\r\n- nowe okno płatności\r\n\r\n"
                                                           "- poprawione wydruki umów\r\n")
                                                .toUtf8());
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    Desktop::Script desktop;

    QStringList memoLines;
    QString caption, heading, hint, closeText;
    bool fixed = false;
    bool handCursor = false;
    bool readOnly = false;
    // The window opens from the timer, so it is looked for while the test waits.
    QTimer poll;
    // Polled every 10 ms because the window runs modally; the poll reads the window, follows the
    // link and closes it.
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* shown = qobject_cast<UpInfo*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        poll.stop();
        UpInfo& w = *shown;
        caption = w.windowTitle();
        memoLines = w.findChild<QPlainTextEdit*>(QStringLiteral("InfoMemo"))->toPlainText().split(u'\n');
        readOnly = w.findChild<QPlainTextEdit*>(QStringLiteral("InfoMemo"))->isReadOnly();
        heading = w.findChild<QLabel*>(QStringLiteral("Heading"))->text();
        auto* link = w.findChild<QLabel*>(QStringLiteral("NewsLink"));
        hint = link->toolTip();
        handCursor = link->cursor().shape() == Qt::PointingHandCursor;
        fixed = w.minimumSize() == w.maximumSize();
        closeText = w.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->text();
        showShot(w, QStringLiteral("upinfo"));
        // Emitting linkActivated acts as a click on the link, and the desktop script records the
        // URL it opens.
        emit link->linkActivated(link->text());
        w.findChild<QPushButton*>(QStringLiteral("CloseBtn"))->click();
    });
    poll.start(10);
    menu.newsTimer()->setInterval(30);
    menu.newsTimer()->start();
    // First wait for the window to be read, then wait for it to close.
    QTRY_VERIFY(!caption.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(caption, u"Co nowego..."_qs);
    QCOMPARE(heading, u"Najważniejsze zmiany po aktualizacji programu"_qs);
    // CR LF line ends split into lines, and the empty line is kept.
    QCOMPARE(memoLines, (QStringList{u"Wersja 20210903"_qs, u"- nowe okno płatności"_qs, QString(),
                                     u"- poprawione wydruki umów"_qs}));
    QCOMPARE(hint, u"Otwórz stronę firmy"_qs);
    QVERIFY(handCursor);
    QVERIFY(readOnly);
    QVERIFY(fixed);
    QCOMPARE(closeText, u"&Zamknij"_qs);
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl(u"http://www.example.pl/category/aktualnosci/"_qs)});
    // Exactly one stamped request: the news file is fetched once.
    QCOMPARE(server.requests(), QStringList{UpdateSite::News.serverPath + Stamp});
    QVERIFY(boxes.shown.isEmpty());
}

void TestUpdater::newsWithoutServerOrFile()
{
    useServer(testsupport::deadServerUrl());
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    // The timer's download fails: nothing is shown, not even a message.
    bool windowSeen = false;
    QTimer watch;
    // Closes any modal window that appears, so a shown window cannot stall the test and is still
    // counted.
    connect(&watch, &QTimer::timeout, &watch, [&windowSeen] {
        if (QApplication::activeModalWidget()) {
            windowSeen = true;
            QApplication::activeModalWidget()->close();
        }
    });
    watch.start(10);
    menu.newsTimer()->setInterval(30);
    menu.newsTimer()->start();
    QTRY_VERIFY(!menu.newsTimer()->isActive());
    // A short extra wait catches a window shown just after the timer stopped.
    QTest::qWait(100);
    QVERIFY(!windowSeen);
    QVERIFY(boxes.shown.isEmpty());
    // The menu item without a news file says so.
    menu.findChild<QAction*>(QStringLiteral("NewsItem"))->trigger();
    QCOMPARE(boxes.texts(), QStringList{u"Nie mogę odnaleźć pliku informacji"_qs});
}

void TestUpdater::remoteHelp_data()
{
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("opened");
    // A local copy is opened without a download, even with the server up; only a missing copy is
    // fetched.
    QTest::newRow("already here") << true << true << false << QStringList() << true;
    QTest::newRow("downloaded first") << false << true << true << QStringList() << true;
    QTest::newRow("no network") << false << false << false
                                << QStringList{u"Nie mogę pobrać programu AnyDesk, sprawdź połączenie internetowe."_qs}
                                << false;
    // A server that is down does not matter when the copy is already there.
    QTest::newRow("here, server down") << true << false << false << QStringList() << true;
}

void TestUpdater::remoteHelp()
{
    QFETCH(bool, localFile);
    QFETCH(bool, serverUp);
    QFETCH(bool, fetched);
    QFETCH(QStringList, boxes);
    QFETCH(bool, opened);
    HttpServer server;
    QVERIFY(server.isRunning());
    server.put(UpdateSite::RemoteHelp.serverPath, "remote help tool");
    useServer(serverUp ? server.baseUrl() : testsupport::deadServerUrl());
    const QString tool = userFile(UpdateSite::RemoteHelp.localName);
    if (localFile)
        writeFile(tool, "the copy we have");
    DataModule dm;
    Menu menu;
    Msg::Script shown;
    Desktop::Script desktop;
    menu.findChild<QAction*>(QStringLiteral("RemoteHelpItem"))->trigger();
    // The stamped path is requested only when the tool was fetched.
    QCOMPARE(server.requests(), fetched ? QStringList{UpdateSite::RemoteHelp.serverPath + Stamp} : QStringList());
    QCOMPARE(shown.texts(), boxes);
    QCOMPARE(desktop.opened, opened ? QList<QUrl>{QUrl::fromLocalFile(tool)} : QList<QUrl>());
    if (fetched)
        QCOMPARE(readFile(tool), QByteArray("remote help tool"));
}

void TestUpdater::aboutWindow()
{
    DataModule dm;
    Menu menu;
    QStringList texts;
    bool fixed = false;
    QPoint centreOffset;
    // The callback runs while the About window is shown and closes it with its OK button, so
    // trigger() below can return.
    testsupport::whenShown<About>([&](About& w) {
        texts << w.windowTitle();
        for (const char* name : {"ProductName", "Version", "Copyright", "Comments"})
            texts << w.findChild<QLabel*>(QString::fromLatin1(name))->text();
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("ProgramIcon"))->pixmap().isNull());
        texts << w.findChild<QPushButton*>(QStringLiteral("OKButton"))->text();
        fixed = w.minimumSize() == w.maximumSize();
        // Distance of the frame's centre from the centre of the screen's free area.
        centreOffset = w.frameGeometry().center() - w.screen()->availableGeometry().center();
        showShot(w, QStringLiteral("about"));
        w.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    menu.findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
    QCOMPARE(texts,
             (QStringList{u"About"_qs, u"Orvento"_qs, u"v. 20210903"_qs, u"© Taldrin. Wszelkie prawa zastrzeżone."_qs,
                          u"Kontakt: www.taldrin.pl"_qs, u"OK"_qs}));
    QVERIFY(fixed);
    // Up to 2 px in total leaves room for rounding.
    QVERIFY2(centreOffset.manhattanLength() <= 2, "centred on the screen");
}

void TestUpdater::startUpWithANewerVersionRunsTheUpdate_data()
{
    QTest::addColumn<int>("dbVersion");
    QTest::addColumn<int>("appVersion");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("login");
    const QString newerDb =
        u"Twoja wersja programu jest nie zgodna z wersją bazy danych i musi zostać zaktualizowana!"_qs;
    const QString olderApp = u"Twoja wersja programu jest starsza niż innych użytkowników! Zalecamy aktualizację. "
                             "Czy uruchomić aktualizator?"_qs;
    const QString noInfo = u"Nie mogę pobrać inforamcji o aktualizacji!"_qs;
    // The program's version is 20210903, as the About window shows. A database stamp of 20220101
    // makes the update compulsory, while a newer workstation only asks.
    QTest::newRow("newer database, update runs")
        << 20220101 << 20220101 << true << true << QStringList{newerDb} << true << false;
    // Without update information, the compulsory case ends the program with no login.
    QTest::newRow("newer database, no update: the program ends")
        << 20220101 << 20220101 << true << false << QStringList{newerDb, noInfo} << false << false;
    QTest::newRow("newer workstation, yes")
        << 20210903 << 20220101 << true << true << QStringList{olderApp} << true << false;
    // When the update the user agreed to cannot run, start-up goes on to the login window.
    QTest::newRow("newer workstation, yes, no update: login")
        << 20210903 << 20220101 << true << false << QStringList{olderApp, noInfo} << false << true;
    // Declining the update also leads on to the login window.
    QTest::newRow("newer workstation, no: login")
        << 20210903 << 20220101 << false << true << QStringList{olderApp} << false << true;
}

void TestUpdater::startUpWithANewerVersionRunsTheUpdate()
{
    QFETCH(int, dbVersion);
    QFETCH(int, appVersion);
    QFETCH(bool, answer);
    QFETCH(bool, serverUp);
    QFETCH(QStringList, boxes);
    QFETCH(bool, started);
    QFETCH(bool, login);

    HttpServer server;
    QVERIFY(server.isRunning());
    server.put(UpdateSite::UpdateInfo.serverPath, "1.0.0.1\n1.0.0.1\n");
    server.put(UpdateSite::Starter.serverPath, peFile(u"1.0.0.1"_qs));
    server.put(UpdateSite::UpdaterApp.serverPath, peFile(u"1.0.0.1"_qs));
    useServer(serverUp ? server.baseUrl() : testsupport::deadServerUrl());

    // Another workstation (or a newer database) has left its version stamp.
    testsupport::SharedFolder folder;
    // A copy of the template database in the shared folder, as another workstation would leave it.
    const QString file = folder.path() + QStringLiteral("/orvento.fdb");
    QVERIFY(QFile::copy(testsupport::templatePath(), file));
    // 0x6666 in Qt's permission flags is read and write for owner, user, group and others.
    QFile::setPermissions(file, QFileDevice::Permissions(0x6666));
    {
        // The inner scope closes this connection before the program opens the same file.
        db::Database base;
        db::ConnectionParams p;
        p.database = file;
        base.open(p);
        db::Query q(&base);
        // One log row from another operator, carrying the application and database versions that
        // the program compares at start-up.
        q.setSql(QStringLiteral("Insert Into Log (TABLENAME,OPERATOR,CONTENT,VERSION,DBVERSION) "
                                "Values ('APP','inna','Zalogował sie do programu',:v,:dbv)"));
        q.bind(QStringLiteral("v"), appVersion);
        q.bind(QStringLiteral("dbv"), dbVersion);
        q.exec();
    }
    QSettings store(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
    store.setValue(QStringLiteral("DBPath"), folder.path() + u'/');
    store.setValue(QStringLiteral("DBFile"), QStringLiteral("orvento.fdb"));
    // sync() writes the settings to storage before DataModule reads them.
    store.sync();

    DataModule dm;
    Menu menu;
    Msg::Script shown;
    shown.answer(answer);
    Desktop::Script desktop;
    bool loginSeen = false;
    QTimer poll;
    // Closing the login window ends the program, so every row ends with the menu hidden.
    connect(&poll, &QTimer::timeout, &poll, [&loginSeen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == u"AppLogin") {
            loginSeen = true;
            modal->close(); // a cancelled login ends the program
        }
    });
    poll.start(20);
    // Showing the menu starts the start-up checks this test is about.
    menu.show();
    // Start-up may wait on downloads, so the program gets up to 30 s to end.
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), 30000);
    QCOMPARE(shown.texts(), boxes);
    QCOMPARE(desktop.opened.size(), started ? 1 : 0);
    QCOMPARE(loginSeen, login);
    // No row reaches the end of start-up: each ends in an update, a forced exit or a cancelled
    // login.
    QVERIFY(!menu.startUpFinished());
}

QTEST_MAIN(TestUpdater)
#include "test_updater.moc"
