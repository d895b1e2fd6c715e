#pragma once

#include "db/database.h"
#include "db/dberror.h"

#include <QString>

class QIODevice;
#include <functional>

namespace db {

// Backup and restore through the Firebird service manager. A local database
// is served where the program's own attachment to it goes (see Database):
// the local server over loopback, or the embedded engine when no server can
// serve it; any other host is reached over TCP and the file names are the
// server's. Every line of the service's verbose
// output goes to the line handler, on the calling thread, as it arrives.
// Failures throw DbError with the server's text.
class ServiceManager
{
public:
    using LineHandler = std::function<void(const QString& line)>;

    struct RestoreOptions
    {
        bool replace = true;
        bool useAllSpace = true;
        int pageSize = 4096;
        int buffers = 3000;
    };

    // Uses host, user, password and route of `params`; its database is ignored.
    explicit ServiceManager(const ConnectionParams& params);

    // Backs `database` up into `backupFile`. The service writes a new file
    // beside it (backupFileFor) that replaces the previous backup only when
    // the service has completed, so a failed backup leaves the previous one
    // as it was and no partial file. A server on another computer writes its
    // own file, which cannot be renamed from here: it writes the target
    // directly.
    void backup(const QString& database, const QString& backupFile, const LineHandler& onLine);

    // The file beside `backupFile` that a backup goes into first.
    static QString backupFileFor(const QString& backupFile);

    // Restores a backup without putting the database at risk: the service
    // restores into a new file beside the database (restoreFileFor), the
    // result is checked, and only a completed restore takes the database's
    // place; the old file stays untouched until then, and a failed restore
    // leaves nothing behind. A database on another host cannot be renamed
    // from here: the backup is first proven by a restore into the file
    // beside it, and only then restored over the database. An existing
    // database is replaced only when `options.replace` is set.
    void restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                 const LineHandler& onLine);

    // The file beside `database` that a restore goes into first.
    static QString restoreFileFor(const QString& database);

    // The provider that served the last run: "Engine12", "Loopback" or "Remote".
    QString provider() const { return m_provider; }

    // True while a backup or restore runs in this process. Nothing may attach
    // to the database then (a keep-alive reattaching the shared connection
    // would make a replacing restore fail).
    static bool busy();

private:
    // For a local database: "Loopback" or "Engine12" as the program's own
    // attachment would go, or empty when the database cannot be attached.
    QString localProvider(const QString& database) const;
    // Runs one service through `known` (see attachThroughRoute).
    template <typename Start>
    void run(const QString& known, const Start& fillStart, const LineHandler& onLine, QIODevice* input = nullptr);
    void runRestore(const QString& known, const QString& backupFile, const QString& database, bool replace,
                    const RestoreOptions& options, const LineHandler& onLine);
    void runRestoreService(const QString& known, QIODevice* input, const QString& backupFile, const QString& database,
                           bool replace, const RestoreOptions& options, const LineHandler& onLine);
    // Restores into a new file beside the database and checks the result.
    void restoreBeside(const QString& provider, const QString& backupFile, const QString& file,
                       const RestoreOptions& options, const LineHandler& onLine);
    void restoreLocal(const QString& backupFile, const QString& database, const RestoreOptions& options,
                      const LineHandler& onLine);
    void restoreRemote(const QString& backupFile, const QString& database, const RestoreOptions& options,
                       const LineHandler& onLine);
    // The parameters that reach `database` the way `provider` did.
    ConnectionParams paramsFor(const QString& database, const QString& provider) const;
    // Throws IncompleteRestore unless `database` is a restored database that
    // the service brought online (gbak does that as its very last step).
    void checkRestored(const QString& database, const QString& provider) const;
    bool databaseExists(const QString& database) const;
    void removeQuietly(const QString& database, const QString& provider) const noexcept;

    ConnectionParams m_params;
    QString m_provider;
    bool m_started = false; // the last service got past its start
};

// A restore that the service did not complete (a cut-off or damaged backup,
// a restore that stopped waiting for a next volume): the database it was
// meant to replace is as it was.
class IncompleteRestore : public DbError
{
public:
    using DbError::DbError;
};

// True when a Firebird engine (a server, or a program with the embedded
// engine) has the file open: the engine holds a lock on every database file
// it opens.
bool fileInUseByEngine(const QString& path);

} // namespace db
