#pragma once

#include "core/text.h"
#include "db/decimal.h"

#include <QString>
#include <functional>

namespace db {
class Query;
}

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

// One entry of the operation log: the record it is about and what is said.
struct LogEntry
{
    int recordId = 0;
    QString table{}; // empty: no entry
    QString content{};
    QString description{};
    QString option{};
    db::Decimal value1{};
    db::Decimal value2{};
};

// A change and its log entry in one transaction on the shared connection (or
// in the transaction already open on it): `change` runs its statements on `q`
// and returns the entry that describes what it did; the entry is written
// after the change and both are committed together. A change that throws
// rolls everything back, so the log never records a change that did not
// happen; the database error is thrown on. A failed entry alone does not stop
// the change (see WriteLogEntry).
void LoggedChange(const std::function<LogEntry(db::Query& q)>& change);
