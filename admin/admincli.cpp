/*
 * Implements the command-line backup, restore and use-database commands. Backup and restore fill a
 * dbadmin::ServiceJob from the database name and hand it to runJob, which streams the service's
 * progress lines to `out` and turns the result into an exit code. Use-database opens a probe
 * connection and, only when that succeeds, stores the settings for this user.
 */
#include "admin/admincli.h"

#include "admin/dbadmin.h"
#include "core/exitcodes.h"
#include "core/runtime.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/localsettings.h"
#include "db/schema/schemacli.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

// A local backup file named relative to the working folder must mean the same
// file to a server, which has its own working folder.
QString serverSideFile(const db::ConnectionParams& params, const QString& file)
{
    // A remote host or an absolute path passes through unchanged. Only a local relative name is
    // resolved against this process's working folder, e.g. "kopia.fbk" run from /data becomes
    // /data/kopia.fbk.
    if (!params.host.isEmpty() || !QDir::isRelativePath(file))
        return file;
    return QFileInfo(file).absoluteFilePath();
}

int runJob(dbadmin::ServiceJob job, QTextStream& out, QTextStream& err)
{
    const dbadmin::ServiceResult r =
        dbadmin::runServiceJob(job, [&out](const QString& line) { out << line << Qt::endl; });
    if (!r.ok) {
        // Progress already written is flushed before the error, so on a shared terminal the error
        // follows the lines that led to it.
        out.flush();
        err << r.error << Qt::endl;
        return exitcode::Failed;
    }
    return exitcode::Ok;
}

} // namespace

int runBackupCommand(const QString& database, const QString& backupFile, QTextStream& out, QTextStream& err)
{
    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Backup;
    job.server = schemaCommandParams(database);
    job.database = job.server.database;
    job.backupFile = serverSideFile(job.server, backupFile);
    return runJob(job, out, err);
}

int runRestoreCommand(const QString& backupFile, const QString& database, bool replace, QTextStream& out,
                      QTextStream& err)
{
    dbadmin::ServiceJob job;
    job.kind = dbadmin::ServiceJob::Kind::Restore;
    job.server = schemaCommandParams(database);
    job.database = job.server.database;
    job.backupFile = serverSideFile(job.server, backupFile);
    job.replace = replace;
    return runJob(job, out, err);
}

int runUseDatabaseCommand(const QString& database, QTextStream& out, QTextStream& err)
{
    db::ConnectionParams params = schemaCommandParams(database);
    const bool network = !db::Database::isLocalHost(params.host);
    params.host = network ? params.host : QStringLiteral("127.0.0.1");
    try {
        db::Database probe;
        // The probe only tests the connection and goes out of scope with the try block. A DbError
        // returns before any settings are touched.
        probe.open(params);
    } catch (const db::DbError& e) {
        err << QStringLiteral("Nie udało się połączyć z bazą!") << Qt::endl << e.text() << Qt::endl;
        return exitcode::Failed;
    }

    // Computed when the runtime values hold no user data folder.
    QString userData = rt::values().UserDataDir;
    if (userData.isEmpty())
        userData = rt::computeUserDataDir();
    // What the database page would hold after showing: the stored values with
    // their defaults, then the tested folder and file.
    ConnectionSettings s = readConnectionSettings(userData);
    const dbadmin::FolderAndName split = dbadmin::splitFilePath(params.database);
    s.network = network;
    s.host = params.host;
    s.dbPath = split.folder;
    s.dbFile = split.name;
    s = dbadmin::confirmedSettings(s);
    dbadmin::storeConnectionSettings(s);
    out << QStringLiteral("Poprawnie połączono się z bazą danych: ") << db::Database::attachmentString(params)
        << Qt::endl;
    return exitcode::Ok;
}
