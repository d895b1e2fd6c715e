/*
 * Starts the built program as a separate process with an empty home folder and the offscreen
 * platform, lets it reach a waiting state, sends it SIGTERM or SIGINT, and requires a normal exit
 * soon after. In one case the program waits with no stored settings. In the other, the stored
 * database points at a local server that accepts the connection and never replies, and the test
 * also times how fast the program ends.
 */
#include "tests/support/testdb.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestTermination : public QObject
{
    Q_OBJECT

private slots:
    void sessionSignalsEndTheProgram_data();
    void sessionSignalsEndTheProgram();
    void signalsEndItWhileASilentServerKeepsItWaiting_data();
    void signalsEndItWhileASilentServerKeepsItWaiting();
};

void TestTermination::sessionSignalsEndTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTermination::sessionSignalsEndTheProgram()
{
    QFETCH(int, signal);
    // A user without settings: the program waits in its connection error box.
    QTemporaryDir home;
    // HOME points at the empty temporary folder and APPDATA and XDG_CONFIG_HOME are removed, so
    // the program finds none of the tester's settings; offscreen lets it show windows without a
    // display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("APPDATA"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVENTO_BINARY), {});
    QVERIFY(program.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY2(program.waitForFinished(10000), "the program ignored the signal");
    // NormalExit means the program closed itself after the signal; a process killed by the signal
    // ends with a crash exit status in QProcess.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
}

void TestTermination::signalsEndItWhileASilentServerKeepsItWaiting_data()
{
    sessionSignalsEndTheProgram_data();
}

// The stored database is on a server that takes the connection and never
// answers: the program waits for it (here up to a minute) with its window
// alive, and an end signal ends it at once.
void TestTermination::signalsEndItWhileASilentServerKeepsItWaiting()
{
    QFETCH(int, signal);
    // Listening alone is enough: the system accepts the connection into the backlog, and nothing
    // here ever reads from it or writes to it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir home;
    {
        QSettings stored(home.path() + QStringLiteral("/.config/Taldrin/Orvento.conf"), QSettings::IniFormat);
        stored.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1/%1").arg(silent.serverPort()));
        stored.setValue(QStringLiteral("DBPath"), QStringLiteral("/srv/firebird/"));
        stored.setValue(QStringLiteral("DBFile"), QStringLiteral("Firma.fdb"));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("APPDATA"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The connect timeout is set far longer than the three seconds allowed below, so only the
    // signal can end the wait.
    env.insert(QStringLiteral("ORVENTO_CONNECT_TIMEOUT"), QStringLiteral("60"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVENTO_BINARY), {});
    QVERIFY(program.waitForStarted());
    QVERIFY2(silent.waitForNewConnection(20000), "the program never tried the server");
    QTest::qWait(500);
    QCOMPARE(program.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), signal);
    QVERIFY2(program.waitForFinished(5000), "the program ignored the signal");
    // This bound measures how soon the program reacts, apart from the looser waitForFinished limit
    // above.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    delete silent.nextPendingConnection();
}

QTEST_GUILESS_MAIN(TestTermination)
#include "test_termination.moc"
