#pragma once

#include "db/datamodule.h"
#include "tests/support/testdb.h"

#include <QString>
#include <memory>

namespace testsupport {

// A fresh copy of the template database (with the default administrator
// "kestr" / "elowl", id 1) behind the shared connection of a data module, and
// the identity of that administrator logged in on workstation "STACJA-A".
class ServiceDb
{
public:
    ServiceDb();
    ~ServiceDb();

    db::Database& base() { return m_dm->DB_Corvex; }
    const TestDatabase& file() const { return m_file; }

    // A second attachment to the same database, as another workstation has.
    std::unique_ptr<db::Database> secondConnection() const;

    // Runs a statement with parameters given in pairs (name, value).
    void exec(const QString& sql, const QVariantHash& params = {});
    // The first column of the first row, or an invalid value without a row.
    QVariant scalar(const QString& sql, const QVariantHash& params = {});
    // The first row by upper-case column name; empty without a row.
    QVariantHash row(const QString& sql, const QVariantHash& params = {});

    // A record lock of today that user "anna" on workstation "STACJA-B" holds,
    // written through that workstation's own attachment.
    void lockElsewhere(int recordId, const QString& tableName);

    // Adds a CONFIG row for a user with the given login name and password,
    // granting `granted` codes.
    void addUser(int id, const QString& loginName, const QString& password, const QStringList& granted);

    static void loginAs(int userId, const QString& name, const QString& computer = QStringLiteral("STACJA-A"));

private:
    TestDatabase m_file;
    std::unique_ptr<DataModule> m_dm;
};

} // namespace testsupport
