#pragma once

#include "services/bulkmail.h"
#include "services/clashes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;

// Schedules as calendar files (RFC 5545, written by libical): one VEVENT per
// class, times in Europe/Warsaw with its VTIMEZONE, and a UID that depends
// only on the class, so that importing a newer file updates the events of an
// earlier import instead of adding them again.

// The UID of class `classId`.
QString ClassEventUid(int classId);

// The calendar of `classes` named `name`; `stamp` is the DTSTAMP of every
// event (UTC). Classes without a date are left out; a class without both times
// is an all-day event.
QByteArray CalendarFile(const QList<ScheduledClass>& classes, const QString& name, const QDateTime& stamp);

// Classes to export, read with the statement the calendar uses. Database
// errors are thrown.
// Every class of cycle `cycleId`.
QList<ScheduledClass> CycleClasses(int cycleId);
// The classes of the cycles participant `personId` takes part in: in a cycle
// where his enrolment names a group, the classes of that group and those
// without a group; after a resignation date only the earlier classes.
// `cycleId` above 0: of that cycle only.
QList<ScheduledClass> ParticipantClasses(int personId, int cycleId = 0);
// Every class instructor `workerId` leads.
QList<ScheduledClass> InstructorClasses(int workerId);

// "Eksportuj do kalendarza (.ics)": asks for the file (proposing
// `proposedName`.ics), writes the calendar through the program's file writer
// and says how many classes it holds, or why it could not be written. True
// when the file was written.
bool ExportCalendar(const QList<ScheduledClass>& classes, const QString& name, const QString& proposedName);

// "Wyślij harmonogram uczestnikom": one message per participant of cycle
// `cycleId` who has not resigned, with his own calendar file of the cycle
// (his group's classes) attached, ready for the bulk sender. Database errors
// are thrown.
QList<BulkMailItem> ScheduleMails(int cycleId);
