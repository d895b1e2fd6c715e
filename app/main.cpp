#include "admin/admincli.h"
#include "app/menu.h"
#include "app/termination.h"
#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/schema/schemacli.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace {

const char* const HeadlessOptions[] = {
    "--upgrade-database", "--create-database", "--backup", "--restore", "--use-database", "-h", "--help"};

bool isHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : HeadlessOptions)
            if (qstrcmp(argv[i], option) == 0)
                return true;
    return false;
}

// Maintenance without a window: the same engine and service calls as the
// windows use, with their output on standard output.
int runHeadless(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orvento. Without options the program starts its window. A DATABASE is host:path or a "
                       "local path."));
    parser.addHelpOption();
    const QCommandLineOption upgrade(QStringLiteral("upgrade-database"),
                                     QStringLiteral("Creates or upgrades the schema of an existing DATABASE."),
                                     QStringLiteral("DATABASE"));
    const QCommandLineOption create(QStringLiteral("create-database"),
                                    QStringLiteral("Creates DATABASE (UTF8, page size 4096) and its schema."),
                                    QStringLiteral("DATABASE"));
    const QCommandLineOption backup(QStringLiteral("backup"),
                                    QStringLiteral("Backs DATABASE up into BACKUPFILE (given after it)."),
                                    QStringLiteral("DATABASE"));
    const QCommandLineOption restore(QStringLiteral("restore"),
                                     QStringLiteral("Restores BACKUPFILE into DATABASE (given after it)."),
                                     QStringLiteral("BACKUPFILE"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Lets --restore replace an existing database."));
    const QCommandLineOption use(QStringLiteral("use-database"),
                                 QStringLiteral("Tests DATABASE and stores it as this user's database."),
                                 QStringLiteral("DATABASE"));
    parser.addOptions({upgrade, create, backup, restore, replace, use});
    parser.addPositionalArgument(QStringLiteral("TARGET"), QStringLiteral("BACKUPFILE of --backup, DATABASE of "
                                                                          "--restore."));
    parser.process(app);

    QTextStream out(stdout);
    const QStringList rest = parser.positionalArguments();
    int status = 2;
    if (parser.isSet(upgrade)) {
        status = runSchemaCommand(parser.value(upgrade), false, out);
    } else if (parser.isSet(create)) {
        status = runSchemaCommand(parser.value(create), true, out);
    } else if (parser.isSet(backup)) {
        if (rest.size() != 1) {
            out << "usage: orvento --backup DATABASE BACKUPFILE\n";
            return 2;
        }
        status = runBackupCommand(parser.value(backup), rest.first(), out);
    } else if (parser.isSet(restore)) {
        if (rest.size() != 1) {
            out << "usage: orvento --restore BACKUPFILE DATABASE [--replace]\n";
            return 2;
        }
        status = runRestoreCommand(parser.value(restore), rest.first(), parser.isSet(replace), out);
    } else if (parser.isSet(use)) {
        status = runUseDatabaseCommand(parser.value(use), out);
    }
    out.flush();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Taldrin"));

    if (isHeadless(argc, argv)) {
        QCoreApplication app(argc, argv);
        rt::initRunTimeValues();
        return runHeadless(app);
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
    return app.exec();
}
