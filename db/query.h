#pragma once

#include "db/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <memory>

namespace db {

class Database;

// One SQL statement with named parameters (":id"; a name may occur several
// times). A statement runs in its own read-committed transaction and commits
// by itself, unless the database has an explicit transaction. A statement with
// a result set opens a cursor that reads in a read-only transaction until the
// last row has been fetched or the query is closed.
class Query
{
public:
    explicit Query(Database* db = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setDatabase(Database* db);
    Database* database() const { return m_db; }

    // Replaces the text (closing the query and forgetting parameter values).
    void setSql(const QString& sql);
    // Appends one line to the text (lines are joined by line breaks).
    void addLine(const QString& line);
    QString sql() const { return m_sql; }

    void bind(const QString& name, const QVariant& value);
    template <FloatingPoint T> void bind(const QString& name, T value) = delete;
    QVariant boundValue(const QString& name) const;
    QStringList parameterNames() const;

    // Runs the statement. A statement with a result set is opened as by open();
    // an INSERT ... RETURNING makes its row current and is committed at once.
    void exec();
    void open();
    // Moves to the next row of an open result set; false at the end.
    bool next();
    void close();
    bool isActive() const;
    bool hasRow() const { return m_hasRow; }
    int rowsAffected() const { return m_rowsAffected; }

    int fieldCount() const { return int(m_fieldNames.size()); }
    QString fieldName(int i) const { return m_fieldNames.value(i); }
    QStringList fieldNames() const { return m_fieldNames; }
    // Index of a result column by name, ignoring case; -1 when there is none.
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // The current row. Reading a column that the statement lacks throws DbError.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString asString(const QString& name) const;
    int asInt(const QString& name) const;
    qint64 asInt64(const QString& name) const;
    Decimal asDecimal(const QString& name) const;
    QDate asDate(const QString& name) const;
    QTime asTime(const QString& name) const;
    const QVector<QVariant>& row() const { return m_row; }

    // Internals used by Database.
    void releaseHandles() noexcept;
    void releaseCursor() noexcept;
    // Closes the cursor only when it reads in `transaction`.
    void releaseCursorOf(const void* transaction) noexcept;
    void detachFromDatabase() noexcept { m_db = nullptr; }

private:
    struct Handles;
    void prepare();
    void execute(bool wantCursor);
    void readRow();
    QVariant fieldValue(int index) const;

    Database* m_db = nullptr;
    QString m_sql;
    QByteArray m_fbSql;
    QStringList m_paramOrder; // one entry per '?', upper case
    QHash<QString, QVariant> m_params;
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;
    QVector<QVariant> m_row;
    bool m_hasRow = false;
    int m_rowsAffected = 0;
    std::unique_ptr<Handles> m_h;
};

// Converts ":name" parameters to '?' and returns the names in order (upper
// case). Quoted text, quoted names and comments are left alone; so are the
// bodies of DDL statements, where ":name" is a PSQL variable.
QByteArray translateNamedParameters(const QString& sql, QStringList* names);

} // namespace db
