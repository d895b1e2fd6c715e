#pragma once

#include "services/oplog.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace db {
class Query;
}

// Advisory record locks in LOCKT, shared by every workstation. A lock counts
// only on the day it was taken; the editor launchers take and release them.

// One lock row of LOCKT: who holds the record, where and since when.
struct RecordLock
{
    QString operatorName;
    QString computer;
    QDate date;
    QTime time;
};

// The lock of today on (recordId, tableName), read on `q` (whoever holds it,
// this user included); none when the record is free. Database errors are
// thrown (db::DbError).
std::optional<RecordLock> FindLock(db::Query& q, int recordId, const QString& tableName);

// Takes the lock on (recordId, tableName) for this workstation and user and
// returns true. When a lock of today exists (also one of this user) it shows
// "Dane są edytowane przez … Otwierasz tylko do odczytu!" and returns false.
// Database errors are thrown (db::DbError).
bool AcquireLock(int recordId, const QString& tableName);

// Removes every lock row of the current user on the record, of any date and
// workstation, in an explicit transaction. Errors are ignored.
void ReleaseLock(int recordId, const QString& tableName);

// The administrator's "remove all locks": counts them, tells when there are
// none, otherwise asks and deletes them all. Errors are ignored.
void ClearAllLocks();

// The read-only message of AcquireLock for a lock held by `operatorName` on
// `computer` since `date` `time`.
QString lockMessage(const QString& operatorName, const QString& computer, const QDate& date, const QTime& time);

// The refusal to delete a record that `lock` holds: "Dane są edytowane przez
// … od … | …." as lockMessage names the holder, then "Nie można ich teraz
// usunąć!".
QString LockedDeleteMessage(const RecordLock& lock);

// The workstation's long time format (hours, minutes and seconds).
QString longTimeText(const QTime& time);

// Deletes a record as LoggedChange does, unless an editor holds it locked
// today (a LOCKT row of `lockTable`, whoever holds it, as AcquireLock counts
// them): then the plain message of LockedDeleteMessage names the holder,
// nothing changes and the result is false.
bool LoggedRemoval(int recordId, const QString& lockTable, const std::function<LogEntry(db::Query& q)>& remove);

// Working copies of class device rows. The class editor copies a class's
// device rows under its own key and, on saving, stamps the class and the
// rows with that key; so a device row counts as committed when it carries
// no key (written by other means) or the key of its class. Any other row is
// an editor's working copy (or an unattached row picked for a class not yet
// saved) and never counts as the class's data.

// A condition on TrDev rows under `alias`: true for committed rows.
QString CommittedDeviceRow(const QString& alias);

// Deletes the class editors' working copies that no open editor can still
// own: those made on this workstation under this login (at login and from
// "Zdejmij blokady" no class editor of this user runs here) and the copies
// of classes that nobody holds a record lock of today on. Errors are ignored.
void RemoveStaleWorkingCopies();
