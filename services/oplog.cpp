/*
 * Writes rows into the operation log on the shared connection. WriteLogEntry inserts one row and
 * turns a database error into returned text instead of throwing. LoggedChange runs a caller's
 * change and then its entry inside a single transaction.
 */
#include "services/oplog.h"

#include "core/runtime.h"
#include "core/text.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"

#include <QDate>
#include <QTime>

QString WriteLogEntry(int recordId, const QString& tableName, const QString& operatorName, const QString& content,
                      const QString& description, const QString& option, db::Decimal value1, db::Decimal value2)
{
    // An empty text is stored as an empty text, not as NULL.
    const auto text = [](const QString& s, qsizetype length) {
        // A null text is bound as an empty string; any other text goes through cutText with the
        // column's length, 200 for the operator and 500 for the others.
        return QVariant(s.isNull() ? QStringLiteral("") : cutText(s, length));
    };
    try {
        db::Query q(&DM().DB_Corvex);
        q.addLine(QStringLiteral("Insert Into Log"));
        q.addLine(QStringLiteral(
            "(ID_TABLE,TABLENAME,OPERATOR,CONTENT,ODATE,OTIME,DESCRIPTION,OPTION,VALUE1,VALUE2,VERSION,DBVERSION)"));
        q.addLine(QStringLiteral("Values (:tid,:tname,:uname,:cont,:date,:time,:descr,:opt,:val1,:val2,:appv,:dbv)"));
        q.bind(QStringLiteral("tid"), recordId);
        q.bind(QStringLiteral("tname"), QVariant(tableName.isNull() ? QStringLiteral("") : tableName.toUpper()));
        q.bind(QStringLiteral("uname"), text(operatorName, 200));
        q.bind(QStringLiteral("cont"), text(content, 500));
        q.bind(QStringLiteral("date"), QDate::currentDate());
        q.bind(QStringLiteral("time"), QTime::currentTime());
        q.bind(QStringLiteral("descr"), text(description, 500));
        q.bind(QStringLiteral("opt"), text(option, 500));
        q.bind(QStringLiteral("val1"), QVariant::fromValue(value1));
        q.bind(QStringLiteral("val2"), QVariant::fromValue(value2));
        q.bind(QStringLiteral("appv"), rt::AppVersion);
        q.bind(QStringLiteral("dbv"), rt::DbVersion);
        q.exec();
    } catch (const db::DbError& e) {
        // Only db::DbError is caught and returned as its text, so a failed insert never propagates
        // to the caller.
        return e.text();
    }
    return {};
}

void LoggedChange(const std::function<LogEntry(db::Query& q)>& change)
{
    db::Database& base = DM().DB_Corvex;
    db::Transaction transaction(base);
    db::Query q(&base);
    const LogEntry entry = change(q);
    // The change's query is closed before the log row is inserted on WriteLogEntry's own query in
    // the same transaction.
    q.close();
    // An empty table name means the change asked for no entry, yet the change is still committed;
    // a change that throws never reaches the commit.
    if (!entry.table.isEmpty())
        WriteLogEntry(entry.recordId, entry.table, rt::values().CurrentUserName, entry.content, entry.description,
                      entry.option, entry.value1, entry.value2);
    // WriteLogEntry's result is ignored, so a failed log row does not prevent the change from
    // being committed.
    transaction.commit();
}
