/*
 * Extends ServiceDb with helpers that set permission codes in the Config table, insert PERSONS
 * rows built from column-to-value hashes, and read persons and their Log entries back. The
 * constructor grants user 1 every person code, so a fresh instance starts with full rights. Tests
 * can then revoke single codes with grant(..., false).
 */
#pragma once

#include "core/permissiontext.h"
#include "core/runtime.h"
#include "db/query.h"
#include "tests/services/servicedb.h"

#include <QStringList>
#include <QVariantHash>

namespace testsupport {

// A test database for the people windows: the administrator holds the
// person codes P50 to P57, and persons are written as another program would.
class PeopleDb : public ServiceDb
{
public:
    PeopleDb()
    {
        rt::values().CompanyId = 1;
        grant(1, QStringLiteral("kestr"),
              {u"P50"_qs, u"P51"_qs, u"P52"_qs, u"P53"_qs, u"P54"_qs, u"P55"_qs, u"P56"_qs, u"P57"_qs});
    }

    // Each code is used as a Config column name in the SQL text. When granted, the column gets
    // PermissionText::value for the user; otherwise it gets SQL null. The row changed is the one
    // whose ID_Config equals userId.
    void grant(int userId, const QString& login, const QStringList& codes, bool granted = true)
    {
        for (const QString& code : codes)
            exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=:id").arg(code),
                 {{u"v"_qs, granted ? PermissionText::value(true, userId, login) : QVariant()}, {u"id"_qs, userId}});
    }

    // A PERSONS row with the given columns; returns its id.
    int addPerson(const QVariantHash& values)
    {
        // Names and ":name" placeholders come from one pass over the same hash, so their positions
        // line up. For example, {PNAME: Ola, ZIP: 45-001} gives "(PNAME,ZIP) Values (:PNAME,:ZIP)"
        // or the reverse order, but never a mix.
        QStringList names, params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            params << u':' + it.key();
        }
        db::Query q(&base());
        q.setSql(QStringLiteral("Insert Into PERSONS (%1) Values (%2) Returning ID_PERSONS")
                     .arg(names.join(u','), params.join(u',')));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        // The Returning clause puts the new ID_PERSONS in the first column.
        return q.value(0).toInt();
    }
    // Name and surname are inserted after copying, so they replace any PNAME or PSURNAME given in
    // more.
    int addPerson(const QString& name, const QString& surname, const QVariantHash& more = {})
    {
        QVariantHash values = more;
        values.insert(u"PNAME"_qs, name);
        values.insert(u"PSURNAME"_qs, surname);
        return addPerson(values);
    }

    QVariantHash person(int id) { return row(u"Select * From PERSONS Where ID_PERSONS=:id"_qs, {{u"id"_qs, id}}); }
    int count(const QString& sql) { return scalar(sql).toInt(); }

    struct LogRow
    {
        QString table, content, description, option;
        int idTable;
    };
    // The entries about persons.
    QList<LogRow> log()
    {
        db::Query q(&base());
        // Upper lets rows match whatever case the table name was written in. Ordering by ID_LOG
        // makes last() the entry with the highest id.
        q.setSql(u"Select * From Log Where Upper(TABLENAME)='PERSONS' Order by ID_LOG"_qs);
        q.open();
        QList<LogRow> rows;
        while (q.next())
            rows.append({q.asString(u"TABLENAME"_qs), q.asString(u"CONTENT"_qs), q.asString(u"DESCRIPTION"_qs),
                         q.asString(u"OPTION"_qs), q.asInt(u"ID_TABLE"_qs)});
        return rows;
    }
};

} // namespace testsupport
