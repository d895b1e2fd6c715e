/*
 * Checks command-line handling in two ways: parse() gives argument lists straight to
 * parseCommandLine and compares the command, database, backup file, replace flag and error it
 * returns, while programExitsAsListed and silentServer start the built program as a child process
 * through runProgram and judge its exit code, standard output and standard error. runProgram sets
 * the offscreen platform and an empty standard input, so a command that wrongly opens its window
 * shows up as a run that never finishes. silentServer also measures how long a connection attempt
 * to a listening but mute socket takes, and how quickly SIGTERM or SIGINT ends it.
 */
#include "app/commandline.h"
#include "tests/support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The program run from the command line, as an office schedules it: none of
// these command lines opens a window; each ends with the exit code and the
// messages its help lists.

namespace {

// Result of one child run. exitCode stays -1 when the process crashed or was killed, and finished
// is false when the run outlasted its wait.
struct Outcome
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

// Starts the program on top of a copy of the current environment. Entries in extra override system
// variables of the same name because they are inserted after the copy. waitMs bounds the whole
// run: with the default of 60000, a command that opened its window holds up one data row for a
// minute before it is killed.
Outcome runProgram(const QStringList& arguments, const QProcessEnvironment& extra = {}, int waitMs = 60000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess program;
    program.setProcessEnvironment(env);
    // With the null device as standard input, any read of input gets end-of-file at once instead
    // of waiting.
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QStringLiteral(ORVENTO_BINARY), arguments);
    Outcome o;
    o.finished = program.waitForFinished(waitMs);
    // A run past the deadline is killed and waited for, so whatever it wrote can still be read
    // below.
    if (!o.finished) {
        program.kill();
        program.waitForFinished();
    }
    // A crash or a kill counts as -1, never as the exit code such a process happens to report.
    o.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    o.out = QString::fromUtf8(program.readAllStandardOutput());
    o.err = QString::fromUtf8(program.readAllStandardError());
    return o;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void parse_data();
    void parse();
    void programExitsAsListed_data();
    void programExitsAsListed();
    void silentServer();
};

// Each row gives the arguments after the program name, then the expected command, database, backup
// file and replace flag. Every rejected line expects Usage with empty fields and replace false.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("backupFile");
    QTest::addColumn<bool>("replace");
    using C = CommandLine::Command;
    QTest::newRow("nothing") << QStringList{} << int(C::Window) << ""
                             << "" << false;
    // A value may follow its option after '='. The following positional argument becomes the
    // backup file.
    QTest::newRow("equals sign") << QStringList{u"--backup=a.fdb"_qs, u"x.gbk"_qs} << int(C::Backup) << "a.fdb"
                                 << "x.gbk" << false;
    // For --restore the first value is the backup file and the second the database, the reverse of
    // --backup. --replace may come before the command it modifies.
    QTest::newRow("restore replacing") << QStringList{u"--replace"_qs, u"--restore"_qs, u"k.gbk"_qs, u"b.fdb"_qs}
                                       << int(C::Restore) << "b.fdb"
                                       << "k.gbk" << true;
    // The database value is kept verbatim, host and colon included.
    QTest::newRow("host and path") << QStringList{u"--use-database"_qs, u"srv:/db/F.fdb"_qs} << int(C::Use)
                                   << "srv:/db/F.fdb"
                                   << "" << false;
    QTest::newRow("help-all") << QStringList{u"--help-all"_qs} << int(C::Help) << ""
                              << "" << false;
    QTest::newRow("version") << QStringList{u"--version"_qs} << int(C::Version) << ""
                             << "" << false;
    // From here on every row must be rejected: two different commands, --replace with a command
    // other than --restore, a repeated command, an empty value after '=', a missing or an extra
    // positional argument, or a file with no command.
    QTest::newRow("two commands") << QStringList{u"--backup"_qs, u"X"_qs, u"--create-database"_qs, u"Y"_qs, u"Z"_qs}
                                  << int(C::Usage) << ""
                                  << "" << false;
    QTest::newRow("replace without restore")
        << QStringList{u"--upgrade-database"_qs, u"a.fdb"_qs, u"--replace"_qs} << int(C::Usage) << ""
        << "" << false;
    QTest::newRow("command twice") << QStringList{u"--backup"_qs, u"a"_qs, u"--backup"_qs, u"b"_qs, u"c"_qs}
                                   << int(C::Usage) << ""
                                   << "" << false;
    QTest::newRow("empty value") << QStringList{u"--create-database="_qs} << int(C::Usage) << ""
                                 << "" << false;
    QTest::newRow("backup without its file") << QStringList{u"--backup"_qs, u"a.fdb"_qs} << int(C::Usage) << ""
                                             << "" << false;
    QTest::newRow("stray argument") << QStringList{u"--upgrade-database"_qs, u"a.fdb"_qs, u"b.fdb"_qs} << int(C::Usage)
                                    << ""
                                    << "" << false;
    QTest::newRow("a file alone") << QStringList{u"a.fdb"_qs} << int(C::Usage) << ""
                                  << "" << false;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, command);
    QFETCH(QString, database);
    QFETCH(QString, backupFile);
    QFETCH(bool, replace);
    // parseCommandLine expects the program name first, as in argv.
    const CommandLine line = parseCommandLine(QStringList{u"orvento"_qs} + arguments);
    QCOMPARE(int(line.command), command);
    QCOMPARE(line.database, database);
    QCOMPARE(line.backupFile, backupFile);
    QCOMPARE(line.replace, replace);
    // An error text is expected exactly when the command is Usage, so no accepted line carries an
    // error and no rejected line lacks one.
    QCOMPARE(line.error.isEmpty(), command != int(CommandLine::Command::Usage));
}

// Exit codes in these rows: 0 for help and version, 1 when an accepted command fails while
// running, 2 for a line the parser rejects.
void TestCommandLine::programExitsAsListed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("onStdout");
    QTest::addColumn<QString>("onStderr");
    // A path under a folder that does not exist, so the command fails once it reaches the
    // database.
    const QString missing = QDir::tempPath() + u"/orvento-no-such-folder/x.fdb"_qs;
    QTest::newRow("--backup=DATABASE of a missing database")
        << QStringList{u"--backup="_qs + missing, u"x.gbk"_qs} << 1 << ""
        << "x.fdb";
    QTest::newRow("--upgrade-database of a missing database")
        << QStringList{u"--upgrade-database"_qs, missing} << 1 << ""
        << "Aktualizacja bazy danych nie została zakończona";
    QTest::newRow("--create-database= without a name") << QStringList{u"--create-database="_qs} << 2 << ""
                                                       << "--create-database needs a value";
    QTest::newRow("--help-all") << QStringList{u"--help-all"_qs} << 0 << "Exit status:"
                                << "";
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << "--restore BACKUPFILE DATABASE"
                        << "";
    QTest::newRow("--version") << QStringList{u"--version"_qs} << 0 << "database version 20210903"
                               << "";
    QTest::newRow("--replace alone") << QStringList{u"--replace"_qs} << 2 << ""
                                     << "no command given";
    QTest::newRow("-v") << QStringList{u"-v"_qs} << 2 << ""
                        << "Unknown option 'v'";
    QTest::newRow("--bogus") << QStringList{u"--bogus"_qs} << 2 << ""
                             << "Unknown option 'bogus'";
    QTest::newRow("--backup X --create-database Y Z")
        << QStringList{u"--backup"_qs, u"X"_qs, u"--create-database"_qs, u"Y"_qs, u"Z"_qs} << 2 << ""
        << "one command at a time";
    QTest::newRow("--restore without its database") << QStringList{u"--restore"_qs, u"k.gbk"_qs} << 2 << ""
                                                    << "--restore needs exactly one more argument";
}

void TestCommandLine::programExitsAsListed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, onStdout);
    QFETCH(QString, onStderr);
    const Outcome o = runProgram(arguments);
    QVERIFY2(o.finished, "the program did not end: it started its window");
    QVERIFY2(o.exitCode == exitCode, qPrintable(QString::number(o.exitCode) + u' ' + o.err));
    // Even when nothing is expected on standard output, the usage text must not appear there.
    if (onStdout.isEmpty())
        QVERIFY2(!o.out.contains(u"Usage"_qs), qPrintable(o.out));
    else
        QVERIFY2(o.out.contains(onStdout), qPrintable(o.out));
    // An empty onStderr means standard error must stay entirely empty.
    if (onStderr.isEmpty()) {
        QVERIFY2(o.err.isEmpty(), qPrintable(o.err));
    } else {
        QVERIFY2(o.err.contains(onStderr), qPrintable(o.err));
        // A failure never ends with a progress line that reads like a result.
        QVERIFY2(!o.out.trimmed().endsWith(u"Checking DataBase 0"_qs), qPrintable(o.out));
    }
    // Every rejected line (code 2) must also print the usage text on standard error.
    if (exitCode == 2)
        QVERIFY2(o.err.contains(u"Usage:"_qs), qPrintable(o.err));
}

// A server that takes the connection and never answers: the command gives up
// after the time-out (2 s here), and an end signal ends it at once.
void TestCommandLine::silentServer()
{
    // The OS completes the TCP handshake for a listening socket, but nothing ever reads or writes
    // on it, so the program's attempt stalls until its own time-out.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString database = u"127.0.0.1/%1:/srv/x.fdb"_qs.arg(silent.serverPort());
    QProcessEnvironment timeout;
    // With a time-out of 2 the run should end long before the 20000 ms wait. The 10000 ms bound
    // below leaves room for start-up.
    timeout.insert(QStringLiteral("ORVENTO_CONNECT_TIMEOUT"), QStringLiteral("2"));
    QElapsedTimer clock;
    clock.start();
    const Outcome o = runProgram({u"--use-database"_qs, database}, timeout, 20000);
    QVERIFY2(o.finished && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(o.exitCode, 1);
    QVERIFY2(o.err.contains(u"Nie udało się połączyć z bazą!"_qs), qPrintable(o.err));

    // Each signal gets its own run. The test waits until the server holds the child's connection,
    // so the signal arrives while the attempt is blocked, and the child must then end within 2000
    // ms rather than at its time-out.
    for (int sig : {SIGTERM, SIGINT}) {
        QProcess program;
        program.setStandardInputFile(QProcess::nullDevice());
        program.start(QStringLiteral(ORVENTO_BINARY), {u"--use-database"_qs, database});
        QVERIFY(program.waitForStarted());
        QVERIFY(silent.waitForNewConnection(15000)); // it is waiting for the server now
        // A short pause lets the child settle into waiting for an answer before the signal
        // arrives.
        QTest::qWait(300);
        clock.restart();
        ::kill(pid_t(program.processId()), sig);
        QVERIFY2(program.waitForFinished(3000), "the signal did not end the command");
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Taking this pending connection off the server keeps it from satisfying the next round's
        // wait for a new connection.
        delete silent.nextPendingConnection();
    }
}

// A core application is enough here, because the program under test runs in its own process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
