#pragma once

#include <QString>

class QTextStream;

// Administration from the command line, for scheduled backups and scripted
// set-ups. A database is named as for the schema commands: "host:path" or a
// local path (a local one is reached as the program reaches it: the local
// server when one runs, the embedded engine otherwise). Each command prints
// what it does to `out` and returns the exit status: 0 only on success.

// Verbose backup of `database` into `backupFile` (a path on the database's
// server). On failure the server's text goes to `err`.
int runBackupCommand(const QString& database, const QString& backupFile, QTextStream& out, QTextStream& err);

// Verbose restore of `backupFile` into `database` (page size 4096, 3000 page
// buffers, all space used). An existing database is replaced only when
// `replace` is set, otherwise the command refuses; it is replaced only after
// the restore has completed, so a failed restore leaves it as it was.
int runRestoreCommand(const QString& backupFile, const QString& database, bool replace, QTextStream& out,
                      QTextStream& err);

// Tests a connection to `database` and, when it succeeds, stores it as the
// current database of this user exactly as a confirmed "&Testuj połączenie"
// does (local databases with host 127.0.0.1). Stores nothing when the
// connection fails.
int runUseDatabaseCommand(const QString& database, QTextStream& out, QTextStream& err);
