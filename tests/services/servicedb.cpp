/*
 * Gives each test its own database copy, opened through a data module's shared connection, with
 * helpers to run statements and read results back. The constructor opens that copy and sets the
 * runtime identity to user 1 "kestr", which stays in force until a test calls loginAs again. The
 * destructor closes the connection. exec, scalar and row each build a query on the shared
 * connection and bind every hash entry by name before running it. lockElsewhere writes through a
 * separate attachment, so its row comes from a different connection than the one under test.
 */
#include "tests/services/servicedb.h"

#include "core/digest.h"
#include "core/permissiontext.h"
#include "core/runtime.h"
#include "core/scramble.h"
#include "db/query.h"

namespace testsupport {

ServiceDb::ServiceDb() : m_dm(std::make_unique<DataModule>())
{
    // m_file is declared before m_dm, so the database copy already exists when its parameters are
    // opened here.
    m_dm->DB_Corvex.open(m_file.params());
    loginAs(1, QStringLiteral("kestr"));
}

ServiceDb::~ServiceDb()
{
    m_dm->DB_Corvex.close();
}

std::unique_ptr<db::Database> ServiceDb::secondConnection() const
{
    auto other = std::make_unique<db::Database>();
    other->open(m_file.params());
    return other;
}

void ServiceDb::exec(const QString& sql, const QVariantHash& params)
{
    db::Query q(&base());
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
}

QVariant ServiceDb::scalar(const QString& sql, const QVariantHash& params)
{
    db::Query q(&base());
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.open();
    return q.next() ? q.value(0) : QVariant();
}

QVariantHash ServiceDb::row(const QString& sql, const QVariantHash& params)
{
    db::Query q(&base());
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.open();
    QVariantHash values;
    if (q.next())
        for (int i = 0; i < q.fieldCount(); ++i)
            values.insert(q.fieldName(i).toUpper(), q.value(i));
    return values;
}

void ServiceDb::lockElsewhere(int recordId, const QString& tableName)
{
    // The attachment is destroyed when this function returns; tests later count the inserted row
    // from the main connection.
    const auto other = secondConnection();
    db::Query q(other.get());
    q.setSql(QStringLiteral("Insert Into Lockt (ID_ROW,TABLENAME,COMP,OPERATOR,LDATE,LTIME) "
                            "Values (:id,:tn,'STACJA-B','anna',CURRENT_DATE,CURRENT_TIME)"));
    q.bind(QStringLiteral("id"), recordId);
    q.bind(QStringLiteral("tn"), tableName.toUpper());
    q.exec();
}

void ServiceDb::loginAs(int userId, const QString& name, const QString& computer)
{
    rt::values().CurrentUserId = userId;
    rt::values().CurrentUserName = name;
    rt::values().ComputerName = computer;
}

void ServiceDb::addUser(int id, const QString& loginName, const QString& password, const QStringList& granted)
{
    // The login name is stored scrambled, and the password as Md5Hex of the login name joined with
    // the password.
    exec(QStringLiteral("Insert Into Config (ID_Config,Username,Password) Values (:id,:usr,:pwd)"),
         {{QStringLiteral("id"), id},
          {QStringLiteral("usr"), ScrambleText(loginName, ScrambleKeys::UserName)},
          {QStringLiteral("pwd"), Md5Hex(loginName + password)}});
    // Each code is a CONFIG column name and is spliced into the text, because a column cannot be
    // bound. Its value is PermissionText::value for this id and login name.
    for (const QString& code : granted)
        exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=:id").arg(code),
             {{QStringLiteral("v"), PermissionText::value(true, id, loginName)}, {QStringLiteral("id"), id}});
}

} // namespace testsupport
