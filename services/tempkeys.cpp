/*
 * Builds the keys that editors stamp their unsaved rows with and the keys of print runs, and
 * deletes print-buffer rows that no run needs. keyBody feeds both editing keys, which differ only
 * by the form name in front and their length limit. printRunOwner gives the prefix that every run
 * key of this workstation and login starts with, which is how RemoveStalePrintRuns finds this
 * workstation's rows with Starting With.
 */
#include "services/tempkeys.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "core/text.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/locks.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QTime>

namespace {

// Workstation, login, the workstation's short date and long time, and three
// random numbers from 0 to 999 written one after another.
QString keyBody()
{
    const rt::Values& v = rt::values();
    QString key = v.ComputerName + u'.' + v.CurrentUserName + u'.' +
                  QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + u'.' +
                  longTimeText(QTime::currentTime()) + u'.';
    // Each number is written without padding, so this tail is three to nine digits long.
    for (int i = 0; i < 3; ++i)
        key += QString::number(QRandomGenerator::global()->bounded(1000));
    return key;
}

// The part of a run key that names this workstation and login.
QString printRunOwner()
{
    const rt::Values& v = rt::values();
    // Each part is cut before joining, so this prefix is exactly the one PrintRunKey puts in front
    // of its keys.
    return cutText(v.ComputerName, 100) + u'|' + cutText(v.CurrentUserName, 100) + u'|';
}

} // namespace

QString LongTempKey(const QString& formName)
{
    return cutText(formName + u':' + keyBody(), LongTempKeyLength);
}

QString ShortTempKey()
{
    return cutText(keyBody(), ShortTempKeyLength);
}

QString PrintRunKey(const QDateTime& now)
{
    return printRunOwner() + now.date().toString(Qt::ISODate) + u' ' + longTimeText(now.time()) + u'|' +
           QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

int RemoveStalePrintRuns()
{
    db::Database& base = DM().DB_Corvex;
    // -1 stands both for a closed database and for a database error, so it is never a count of
    // removed rows.
    if (!base.isOpen())
        return -1;
    try {
        db::Transaction t(base);
        db::Query q(&base);
        q.setSql(QStringLiteral("Delete From PTemp Where TDate<:today or TDate is Null or Temp Starting With :own"));
        q.bind(QStringLiteral("today"), rt::today());
        q.bind(QStringLiteral("own"), printRunOwner());
        q.exec();
        const int removed = q.rowsAffected();
        t.commit();
        return removed;
    } catch (const db::DbError&) {
        return -1;
    }
}
