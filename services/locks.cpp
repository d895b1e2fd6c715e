/*
 * Keeps advisory edit locks as LOCKT rows and words the messages naming a lock's holder. FindLock
 * reads today's row for a record and upper-cased table name. AcquireLock inserts a row only when
 * FindLock finds none, ReleaseLock deletes the user's rows, and LoggedRemoval checks FindLock
 * before a logged delete. ClearAllLocks and RemoveStaleWorkingCopies also drop TrDev working
 * copies that CommittedDeviceRow rejects and that no lock of today keeps.
 */
#include "services/locks.h"

#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "ui/messages.h"

#include <QLocale>

QString longTimeText(const QTime& time)
{
    // Qt's long format adds the time zone, which the workstation's long time
    // format does not have.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(u't');
    // Trimming drops the space the removed zone leaves, e.g. "HH:mm:ss t" gives "HH:mm:ss".
    return time.toString(format.trimmed());
}

namespace {

// "Dane są edytowane przez <operator> na <computer> od <date> | <time>"
QString holderText(const QString& operatorName, const QString& computer, const QDate& date, const QTime& time)
{
    return QStringLiteral("Dane są edytowane przez ") + operatorName + QStringLiteral(" na ") + computer +
           QStringLiteral(" od ") + QLocale().toString(date, QLocale::ShortFormat) + QStringLiteral(" | ") +
           longTimeText(time);
}

} // namespace

QString lockMessage(const QString& operatorName, const QString& computer, const QDate& date, const QTime& time)
{
    return holderText(operatorName, computer, date, time) + QStringLiteral(". Otwierasz tylko do odczytu!");
}

QString LockedDeleteMessage(const RecordLock& lock)
{
    return holderText(lock.operatorName, lock.computer, lock.date, lock.time) +
           QStringLiteral(". Nie można ich teraz usunąć!");
}

std::optional<RecordLock> FindLock(db::Query& q, int recordId, const QString& tableName)
{
    q.setSql(QStringLiteral("Select * From LOCKT"));
    // Matching LDate to today makes a lock expire at midnight: older rows stay in the table but
    // are never found.
    q.addLine(QStringLiteral("Where ID_ROW=:id and TABLENAME=:tn and LDate=:ld"));
    q.bind(QStringLiteral("id"), recordId);
    // Upper-cased as AcquireLock stores it, whatever case the caller passes.
    q.bind(QStringLiteral("tn"), tableName.toUpper());
    q.bind(QStringLiteral("ld"), QDate::currentDate());
    q.open();
    std::optional<RecordLock> lock;
    if (q.next())
        lock = RecordLock{q.asString(QStringLiteral("OPERATOR")), q.asString(QStringLiteral("COMP")),
                          q.asDate(QStringLiteral("LDATE")), q.asTime(QStringLiteral("LTIME"))};
    // Closed so the caller can run its next statement on the same query, as AcquireLock does.
    q.close();
    return lock;
}

bool AcquireLock(int recordId, const QString& tableName)
{
    db::Query q(&DM().DB_Corvex);
    // A lock held by this same user counts too, so a second editor of the same user is refused as
    // well.
    if (const std::optional<RecordLock> lock = FindLock(q, recordId, tableName)) {
        Msg::plain(lockMessage(lock->operatorName, lock->computer, lock->date, lock->time));
        return false;
    }

    const rt::Values& v = rt::values();
    q.setSql(QStringLiteral("Insert Into Lockt (ID_ROW,TABLENAME,COMP,OPERATOR,LDATE,LTIME)"));
    q.addLine(QStringLiteral("Values (:id,:tn,:comp,:usr,:ld,:lt)"));
    q.bind(QStringLiteral("id"), recordId);
    q.bind(QStringLiteral("tn"), tableName.toUpper());
    q.bind(QStringLiteral("comp"), v.ComputerName);
    q.bind(QStringLiteral("usr"), v.CurrentUserName);
    q.bind(QStringLiteral("ld"), QDate::currentDate());
    q.bind(QStringLiteral("lt"), QTime::currentTime());
    q.exec();
    return true;
}

void ReleaseLock(int recordId, const QString& tableName)
{
    try {
        db::Transaction t(DM().DB_Corvex);
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From LOCKT"));
        // There is no date or computer condition, so the user's older rows and rows from other
        // workstations on this record are deleted too.
        q.addLine(QStringLiteral("Where ID_ROW=:id and TABLENAME=:tn and OPERATOR=:usr"));
        q.bind(QStringLiteral("id"), recordId);
        q.bind(QStringLiteral("tn"), tableName.toUpper());
        q.bind(QStringLiteral("usr"), rt::values().CurrentUserName);
        q.exec();
        t.commit();
    } catch (const db::DbError&) {
        // A lock left behind expires at midnight; nothing to tell the user.
    }
}

void ClearAllLocks()
{
    db::Database& base = DM().DB_Corvex;
    if (!base.isOpen())
        return;
    int count = 0;
    try {
        db::Query q(&base);
        q.setSql(QStringLiteral("Select Count (ID_LOCK) From LockT;"));
        q.open();
        if (q.next())
            count = q.asInt(QStringLiteral("COUNT"));
    } catch (const db::DbError&) {
        // A failed count ends silently, before any question or cleanup.
        return;
    }
    if (count == 0) {
        // Working copies can be stale with no lock rows left, so they are tidied here too.
        RemoveStaleWorkingCopies();
        Msg::information(QStringLiteral("Obecnie nie ma żadnych blokad danych."));
        return;
    }
    if (!Msg::question(QStringLiteral("Ilość blokad: ") + QString::number(count) +
                       QStringLiteral(". Czy chcesz usunąć te blokady?")))
        return;
    try {
        db::Transaction t(base);
        db::Query q(&base);
        q.setSql(QStringLiteral("Delete From LockT"));
        q.exec();
        t.commit();
    } catch (const db::DbError&) {
    }
    // Runs even if the delete failed; after a successful delete no lock of today is left, so every
    // uncommitted copy attached to a class goes.
    RemoveStaleWorkingCopies();
}

QString CommittedDeviceRow(const QString& alias)
{
    // For alias "D" the condition is true when D.Temp is null or a TrSub of the same TrSubNr
    // carries the same Temp.
    return QStringLiteral("(%1.Temp is null or exists (Select 1 From TrSub KS Where KS.TrSubNr=%1.TrSubNr and "
                          "KS.Temp=%1.Temp))")
        .arg(alias);
}

void RemoveStaleWorkingCopies()
{
    db::Database& base = DM().DB_Corvex;
    if (!base.isOpen())
        return;
    const rt::Values& v = rt::values();
    try {
        db::Transaction t(base);
        db::Query q(&base);
        q.setSql(QStringLiteral("Delete From TrDev D Where not ") + CommittedDeviceRow(QStringLiteral("D")));
        // Besides being uncommitted, a row must be this login's copy or be attached to a class
        // (matched by TrSubNr, locked by ID_TrSub) that has no TRSUB lock of today.
        q.addLine(QStringLiteral("and (D.Temp starting with :own or (D.TrSubNr is not null and not exists"));
        q.addLine(QStringLiteral("(Select 1 From LockT L Join TrSub S on S.ID_TrSub=L.ID_ROW"));
        q.addLine(QStringLiteral("Where L.TABLENAME='TRSUB' and L.LDATE=:ld and S.TrSubNr=D.TrSubNr)))"));
        // The trailing dot ends the user name: for computer PC1 and user ANNA the prefix
        // "Edit_TrSub:PC1.ANNA." does not match ANNAB's copies.
        q.bind(QStringLiteral("own"), QStringLiteral("Edit_TrSub:") + v.ComputerName + u'.' + v.CurrentUserName + u'.');
        q.bind(QStringLiteral("ld"), QDate::currentDate());
        q.exec();
        t.commit();
    } catch (const db::DbError&) {
        // Stale copies count nowhere; the next login tries again.
    }
}

bool LoggedRemoval(int recordId, const QString& lockTable, const std::function<LogEntry(db::Query& q)>& remove)
{
    std::optional<RecordLock> lock;
    LoggedChange([&](db::Query& q) -> LogEntry {
        lock = FindLock(q, recordId, lockTable);
        // A locked record gives an empty entry and remove is never called; the message waits until
        // LoggedChange returns.
        if (lock)
            return {};
        return remove(q);
    });
    if (lock)
        Msg::plain(LockedDeleteMessage(*lock));
    return !lock;
}
