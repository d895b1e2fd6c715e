#pragma once

#include "services/tablewriter.h"

#include <QDate>
#include <QString>

class QTextStream;

// --export-overdue DATABASE FILE [--as-of YYYY-MM-DD] [--format csv|xlsx]:
// the rows of the report "Zaległe płatności" as of `asOf` (today when
// invalid), in the window's first order (most days overdue first), written
// to FILE in `format`. The file is replaced only by a complete one. Returns
// the exit code.
int runExportOverdueCommand(const QString& database, const QString& file, const QDate& asOf, TableFormat format,
                            QTextStream& out, QTextStream& err);
