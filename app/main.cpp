#include "app/commandline.h"
#include "app/connection.h"
#include "app/menu.h"
#include "app/termination.h"
#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

void endNow(int sig)
{
    ::_exit(128 + sig);
}

// Without a window the session's end signals end the program at once (the
// Firebird client's own handlers would only flag a shutdown and let a command
// wait on for its server; they pass a signal on to a handler that was there
// before them, not to the default action). A backup or restore that is cut
// off this way leaves the database it works on as it was; an upgrade that is
// cut off is finished by the next run.
void endOnSessionSignals()
{
    struct sigaction action = {};
    action.sa_handler = endNow;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
    db::Database::master();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Taldrin"));

    // Seconds to wait for a server that does not answer (tests and slow
    // networks may set another value).
    bool timeoutSet = false;
    const int timeout = qEnvironmentVariableIntValue("ORVENTO_CONNECT_TIMEOUT", &timeoutSet);
    if (timeoutSet && timeout > 0)
        db::ConnectionParams::defaultConnectTimeout = timeout;

    if (argc > 1) {
        // Any argument means a command without a window.
        QCoreApplication app(argc, argv);
        const CommandLine line = parseCommandLine(QCoreApplication::arguments());
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (line.command == CommandLine::Command::Help || line.command == CommandLine::Command::Version ||
            line.command == CommandLine::Command::Usage)
            return runCommandLine(line, out, err);
        rt::initRunTimeValues();
        endOnSessionSignals();
        return runCommandLine(line, out, err);
    }

    QApplication app(argc, argv);
    // Dates and amounts follow the system's locale; a system without one
    // (the C locale) gets the Polish formats the program's users expect.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Every text of the program is Polish; so are Qt's own buttons ("Tak", "Nie").
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    rt::initRunTimeValues();
    Menu menu;
    DataModule dm;
    db::Database::master(); // the client library sets its signal handlers on start
    installTerminationHandler(&menu);
    menu.show();
    const int status = app.exec();
    if (ConnectionAttemptPending()) {
        // An attachment is still waiting for its server inside the client
        // library, on the shared connection: nothing it uses may be torn
        // down under it, so the program ends here.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
