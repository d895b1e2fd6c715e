#pragma once

#include "core/clock.h"
#include "core/permissiontext.h"
#include "db/query.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"

#include <QDate>
#include <QTime>

namespace testsupport {

// The day the task tests run on.
inline const QDate TaskToday(2024, 3, 15);

// A test database whose administrator "kestr" holds the task permissions, a
// second operator "marek" (id 2) with the same rights, and the clock fixed on
// TaskToday. Tasks are written as other workstations left them.
class TaskDb : public ServiceDb
{
public:
    explicit TaskDb(const QStringList& codes = {u"P86"_qs, u"P87"_qs, u"P88"_qs, u"P89"_qs})
    {
        grant(1, u"kestr"_qs, codes);
        addUser(2, u"marek"_qs, u"haslo"_qs, codes);
        rt::setClock([] { return QDateTime(TaskToday, QTime(10, 30)); });
    }
    ~TaskDb()
    {
        rt::setClock({});
        loginAs(1, u"kestr"_qs);
    }

    void grant(int userId, const QString& login, const QStringList& codes)
    {
        for (const QString& code : codes)
            exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=:id").arg(code),
                 {{u"v"_qs, PermissionText::value(true, userId, login)}, {u"id"_qs, userId}});
    }

    // A task row; `owner` empty: shared (OPERATOR NULL).
    int addTask(int number, const QString& code, const QDate& start, int privacy = 4, const QString& owner = {},
                const QVariantHash& more = {})
    {
        QVariantHash values{{u"NUMBER"_qs, number},
                            {u"CODE"_qs, code},
                            {u"DATE_S"_qs, start},
                            {u"PRIVATE"_qs, privacy},
                            {u"OPERATOR"_qs, owner.isEmpty() ? QVariant() : QVariant(owner)},
                            {u"STATUS"_qs, u"O"_qs}};
        values.insert(more);
        QStringList names, params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << it.key();
            params << u':' + it.key();
        }
        db::Query q(&base());
        q.setSql(QStringLiteral("Insert Into Task (%1) Values (%2) Returning ID_Task")
                     .arg(names.join(u','), params.join(u',')));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        return q.value(0).toInt();
    }

    // The key an "Insert ... Returning" statement gives back.
    int insertReturning(const QString& sql)
    {
        db::Query q(&base());
        q.setSql(sql);
        q.exec();
        return q.value(0).toInt();
    }

    QVariantHash task(int id) { return row(u"Select * From Task Where ID_Task=:id"_qs, {{u"id"_qs, id}}); }
};

} // namespace testsupport
