#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// Every failure of the data layer: the server's (or client library's) text,
// plus the Firebird error code and SQLCODE when there are any.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& text, long gdsCode = 0, int sqlCode = 0)
        : std::runtime_error(text.toStdString()), m_text(text), m_gdsCode(gdsCode), m_sqlCode(sqlCode)
    {}
    QString text() const { return m_text; }
    long gdsCode() const { return m_gdsCode; }
    int sqlCode() const { return m_sqlCode; }

private:
    QString m_text;
    long m_gdsCode;
    int m_sqlCode;
};

// A statement that was cancelled on purpose (a newer list query replaced it).
// Nothing shows it to the user.
class DbCancelled : public DbError
{
public:
    using DbError::DbError;
};

} // namespace db
