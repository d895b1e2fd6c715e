#pragma once

#include "db/database.h"
#include "db/localsettings.h"

#include <QObject>
#include <QString>
#include <functional>

class QThread;

// Rules of the database administration page, apart from its widgets.
namespace dbadmin {

// A folder that does not end with a separator gets one: "/" when it begins
// with "/", otherwise "\". An empty folder stays empty.
QString withTrailingSeparator(const QString& folder);

// Joins a folder and a file name; a folder without its separator gets one by
// the rule above (an empty folder leaves the name alone).
QString joinFolderAndFile(const QString& folder, const QString& file);

// Splits a full file path after its last separator ("/" or "\"): the folder
// keeps its separator.
struct FolderAndName
{
    QString folder;
    QString name;
};
FolderAndName splitFilePath(const QString& path);

// Where a backup goes: into the database folder as "kopia_corvex.bak" when
// the backup folder in memory is shorter than three characters, otherwise the
// page's backup folder and file name.
QString backupTarget(const ConnectionSettings& inMemory, const QString& backupFolder, const QString& backupName);

// The settings that a confirmed connection test stores: the two folders with
// their separators, an empty backup folder replaced by the database folder.
ConnectionSettings confirmedSettings(ConnectionSettings s);

// Writes the six connection values to the per-user settings.
void storeConnectionSettings(const ConnectionSettings& s);

// True when a Firebird engine (a server, or another program with the embedded
// engine) has the file open: the engine holds a lock on every database file
// it opens. Unix lets a file in use be deleted, which would destroy the
// database under its users, so deletion asks this first.
bool fileInUseByEngine(const QString& path);

// Deletes a file that no engine has open; false when it is in use or cannot
// be deleted.
bool removeUnusedFile(const QString& path);

// One run of a backup or restore through the service manager.
struct ServiceJob
{
    enum class Kind { Backup, Restore };
    Kind kind = Kind::Backup;
    db::ConnectionParams server; // host, credentials and route
    QString database;
    QString backupFile;
    bool replace = true; // restore only
    QString logPath;     // rewritten with one line per output line; empty = no log
    QString failureMark; // last line of the log after a failure
};

struct ServiceResult
{
    bool ok = false;
    bool incomplete = false; // a restore that the service did not complete
    QString error;           // the server's text, or why the restore is incomplete
    QString provider;        // how the service was reached: "Engine12", "Loopback" or "Remote"
    int lines = 0;
};

// Runs `job` on the calling thread; `onLine` receives each output line.
ServiceResult runServiceJob(const ServiceJob& job, const std::function<void(const QString&)>& onLine);

// Runs a job on a worker thread so that the window stays responsive; the
// signals arrive on the thread that owns this object.
class BackgroundServiceJob : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundServiceJob(QObject* parent = nullptr);
    ~BackgroundServiceJob() override; // waits for a running job

    void start(const ServiceJob& job);
    bool isRunning() const { return m_thread != nullptr; }

signals:
    void lineReceived(const QString& line);
    void finished(const dbadmin::ServiceResult& result);

private:
    QThread* m_thread = nullptr;
};

} // namespace dbadmin
