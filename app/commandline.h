#pragma once

#include "services/tablewriter.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QTextStream;

// The program's command line. Without arguments the program starts its
// window; with any argument it runs without a window: one maintenance
// command, the help text, or the usage text for a command line that makes
// no sense.
struct CommandLine
{
    enum class Command {
        Window,        // no arguments at all
        Help,          // -h, --help, --help-all
        Version,       // --version
        Usage,         // not understood: `error` says why
        Upgrade,       // --upgrade-database DATABASE
        Create,        // --create-database DATABASE
        Backup,        // --backup DATABASE BACKUPFILE
        Restore,       // --restore BACKUPFILE DATABASE [--replace]
        Use,           // --use-database DATABASE
        DemoData,      // --generate-demo-data DATABASE [--scale N]
        ExportOverdue, // --export-overdue DATABASE FILE [--as-of YYYY-MM-DD] [--format csv|xlsx]
    };
    Command command = Command::Window;
    QString database;
    QString backupFile;
    bool replace = false;
    double scale = 0.01;
    QString file;                          // the file --export-overdue writes
    QDate asOf;                            // --as-of; invalid: today
    TableFormat format = TableFormat::Csv; // --format, else by the file's name
    QString error;
};

// `arguments` as QCoreApplication::arguments() gives them (the program first).
CommandLine parseCommandLine(const QStringList& arguments);

// The help text: commands, options and exit codes.
QString commandLineHelp();

// Runs a command line that does not start the window. Results go to `out`,
// errors and the usage text to `err`; returns the exit code.
int runCommandLine(const CommandLine& line, QTextStream& out, QTextStream& err);
