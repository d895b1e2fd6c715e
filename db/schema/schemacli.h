#pragma once

#include "db/database.h"

#include <QString>

class QTextStream;

// Connection parameters for a database named on the command line: "host:path"
// or a local path. A one-letter prefix such as "C:" is a drive, not a host.
db::ConnectionParams schemaCommandParams(const QString& database);

// Runs the schema engine without a window against `database`, first creating
// it (page size 4096, UTF8) when `create` is set. Memo lines and the step
// counter go to `out`, problems and the reason of a failure to `err`. Returns
// exitcode::Ok only when the run completed, exitcode::Blocked when it did not
// start (active sessions, another upgrade running), exitcode::Failed otherwise.
int runSchemaCommand(const QString& database, bool create, QTextStream& out, QTextStream& err);
