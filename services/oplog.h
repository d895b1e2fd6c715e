#pragma once

#include "core/text.h"
#include "db/decimal.h"

#include <QString>

// Writes one row into LOG on a private query of the shared connection: the
// record id, the table name in upper case, the operator (first 200
// characters), the content, description and option (first 500 characters
// each), the workstation's date and time, the two amounts and the program and
// database versions. Returns an empty text on success and the server's text
// on failure; it never shows a message, because a failed log entry must not
// interrupt the change it describes.
QString WriteLogEntry(int recordId, const QString& tableName, const QString& operatorName, const QString& content,
                      const QString& description = {}, const QString& option = {}, db::Decimal value1 = {},
                      db::Decimal value2 = {});
