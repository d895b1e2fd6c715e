/*
 * Holds the path and settings rules of the database administration page, plus a backup and restore
 * runner built on db::ServiceManager. runServiceJob drives the manager on the calling thread,
 * counting each output line, passing it to the caller and writing it to an optional log that
 * replaces the old one when done; db::DbError failures come back inside ServiceResult.
 * BackgroundServiceJob runs that call on one QThread at a time and hands lines and the result back
 * through signals.
 */
#include "admin/dbadmin.h"

#include "core/safefile.h"
#include "db/dberror.h"
#include "db/query.h"
#include "db/servicemanager.h"

#include <QFile>
#include <QTextStream>
#include <QThread>

namespace dbadmin {

namespace {
bool endsWithSeparator(const QString& s)
{
    return s.endsWith(u'/') || s.endsWith(u'\\');
}
} // namespace

QString withTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty() || endsWithSeparator(folder))
        return folder;
    // The separator style follows the folder's first character: "/srv/db" becomes "/srv/db/",
    // while "D:\db" becomes "D:\db\".
    return folder + (folder.startsWith(u'/') ? u'/' : u'\\');
}

QString joinFolderAndFile(const QString& folder, const QString& file)
{
    return withTrailingSeparator(folder) + file;
}

FolderAndName splitFilePath(const QString& path)
{
    // The later of the two separator kinds wins. With neither present, cut is −1, so the folder is
    // empty and the name is the whole path; for "/srv/a.fdb" cut is 4, giving "/srv/" and "a.fdb".
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return {path.left(cut + 1), path.mid(cut + 1)};
}

QString backupTarget(const ConnectionSettings& inMemory, const QString& backupFolder, const QString& backupName)
{
    // A stored backup folder of 0 to 2 characters, such as an empty one, counts as unset, and the
    // file then goes into the database folder under a fixed name.
    if (inMemory.backupPath.size() < 3)
        return joinFolderAndFile(inMemory.dbPath, QStringLiteral("kopia_corvex.bak"));
    return joinFolderAndFile(backupFolder, backupName);
}

ConnectionSettings confirmedSettings(ConnectionSettings s)
{
    s.dbPath = withTrailingSeparator(s.dbPath);
    s.backupPath = withTrailingSeparator(s.backupPath);
    // Separators are added first, so an empty backup folder takes the database folder with its
    // separator already in place.
    if (s.backupPath.isEmpty())
        s.backupPath = s.dbPath;
    return s;
}

void storeConnectionSettings(const ConnectionSettings& s)
{
    LocalSettings::writeBool(QStringLiteral("Net_work"), s.network);
    LocalSettings::writeString(QStringLiteral("Host"), s.host);
    LocalSettings::writeString(QStringLiteral("DBPath"), s.dbPath);
    LocalSettings::writeString(QStringLiteral("BackupPath"), s.backupPath);
    LocalSettings::writeString(QStringLiteral("DBFile"), s.dbFile);
    LocalSettings::writeString(QStringLiteral("BackupFile"), s.backupFile);
}

bool fileInUseByEngine(const QString& path)
{
    return db::fileInUseByEngine(path);
}

bool removeUnusedFile(const QString& path)
{
    if (fileInUseByEngine(path))
        return false;
    return QFile::remove(path);
}

ServiceResult runServiceJob(const ServiceJob& job, const std::function<void(const QString&)>& onLine)
{
    ServiceResult result;
    // The log replaces the previous one only once it is complete.
    SafeFile log(job.logPath);
    QTextStream logStream(&log);
    // Without a log path, or when the file will not open, lines are still counted and passed to
    // onLine; they are just not written.
    const bool logging = !job.logPath.isEmpty() && log.open();
    auto line = [&](const QString& text) {
        ++result.lines;
        if (logging) {
            logStream << text << '\n';
            // Flushed after every line, so the pending log holds everything written up to a
            // failure.
            logStream.flush();
        }
        if (onLine)
            onLine(text);
    };
    db::ServiceManager manager(job.server);
    try {
        if (job.kind == ServiceJob::Kind::Backup) {
            manager.backup(job.database, job.backupFile, line);
        } else {
            db::ServiceManager::RestoreOptions options;
            options.replace = job.replace;
            manager.restore(job.backupFile, job.database, options, line);
        }
        result.ok = true;
        result.provider = manager.provider();
    } catch (const db::DbError& e) {
        result.provider = manager.provider();
        result.error = e.text();
        // A restore that the service left incomplete is told apart from other errors only by its
        // exception type.
        result.incomplete = dynamic_cast<const db::IncompleteRestore*>(&e) != nullptr;
        if (logging) {
            // The server's reason first, so that the log tells why.
            logStream << e.text() << '\n';
            if (!job.failureMark.isEmpty())
                logStream << job.failureMark << '\n';
        }
    }
    if (logging) {
        logStream.flush();
        // Committed after a failure too, so the new log, ending with the server's text and the
        // failure mark, replaces the previous one.
        log.commit();
    }
    return result;
}

BackgroundServiceJob::BackgroundServiceJob(QObject* parent) : QObject(parent) {}

BackgroundServiceJob::~BackgroundServiceJob()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundServiceJob::start(const ServiceJob& job)
{
    // A second start while a job runs is ignored.
    if (m_thread)
        return;
    // Signals emitted on the worker reach receivers on this object's thread
    // through queued connections.
    m_thread = QThread::create([this, job] {
        // The job is captured by value, so the worker keeps its own copy whatever happens to the
        // caller's object.
        const ServiceResult r = runServiceJob(job, [this](const QString& line) { emit lineReceived(line); });
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                // Runs on this object's thread after the worker has queued it, so the wait only
                // covers the worker's return. m_thread is cleared before finished is emitted, so
                // isRunning is already false and a receiver may start the next job.
                m_thread->wait();
                delete m_thread;
                m_thread = nullptr;
                emit finished(r);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace dbadmin
