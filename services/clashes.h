#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <functional>

class ListQuery;
namespace db {
class Database;
class Query;
} // namespace db

// The clash rules of the schedule, in one place: the class editor asks about
// clashes before it saves, the calendar frames clashing classes in red, the
// device picker marks booked devices, and all of them go through here.
//
// Two classes clash when they are on the same date, their times overlap
// (start < other end and other start < end; a class ending at 10:00 and one
// starting at 10:00 do not clash) and they share at least one of:
//  - the instructor (ID_WORKER above 0),
//  - the training place of their cycles (ID_TrPlace above 0),
//  - the group, within one cycle: equal groups, or a class without a group
//    (the whole cycle attends it) next to any class of its cycle,
//  - a device set aside for both (committed device rows only; the working
//    copies of an open editor belong to the editor).
// A class without a date or without both times clashes with nothing, and a
// class never clashes with itself.

// One class as the rules see it, with the names that describe a clash.
struct ScheduledClass
{
    int id = 0;     // ID_TrSub; 0 for a class not saved yet
    int number = 0; // TrSubNr
    int cycleId = 0;
    QString cycleName;
    int placeId = 0;
    QString placeName;
    int workerId = 0;
    QString workerName;
    QString group;
    QString subject;
    QDate date;
    QTime start;
    QTime end;
    // Device id -> "brand model"; the statement below reads the ids only
    // (the names come from the device list of whoever shows them).
    QMap<int, QString> devices;

    bool isTimed() const { return date.isValid() && start.isValid() && end.isValid() && start < end; }
};

enum class ClashResource { Instructor, Place, Group, Device };

// One shared resource of two clashing classes, seen from the first.
struct Clash
{
    ClashResource resource = ClashResource::Instructor;
    int deviceId = 0; // for a device clash
    QString what;     // the instructor, place, group or device as shown
    int otherId = 0;
    int otherCycleId = 0;
    QString otherCycleName;
    QDate date;
    QTime otherStart;
    QTime otherEnd;
};

// The rules themselves: what `a` shares with `b` while both take place (empty
// when they do not clash).
QList<Clash> ClashesBetween(const ScheduledClass& a, const ScheduledClass& b);

// "prowadzący Jan Nowak – cykl „Excel 3/2024”, 15.03.2024, 10:00–12:00".
QString ClashText(const Clash& clash);

// The statement that reads every class of the dates `from` to `to` with what
// the rules and the calendar need (columns of ReadScheduledClass plus SUBNAME);
// it runs on the index of TrSub.DATE_START.
ListQuery ScheduledClassesQuery(const QDate& from, const QDate& to);
// The same columns for other selections: `from` is the From clause that
// names the classes S (joins allowed), `where` the condition.
ListQuery ScheduledClassesQuery(const QString& from, const QString& where);
// One row of that statement as a class; `fields` are the statement's column
// names (upper case) when the row comes from a list loader.
ScheduledClass ReadScheduledClass(const QStringList& fields, const QVector<QVariant>& row);
// The same from any reader of the statement's columns by name.
ScheduledClass ReadScheduledClass(const std::function<QVariant(const QString& field)>& value);

// The clashes of `slot` (a class being edited, with its devices as the editor
// holds them) with the saved classes of its date; the saved row of the class
// itself (slot.id) never counts. Database errors are thrown.
QList<Clash> FindClashes(db::Database& base, const ScheduledClass& slot);

// Every clash among `classes` (any order), by class id.
QHash<int, QList<Clash>> ClashesAmong(const QList<ScheduledClass>& classes);

// The devices that are booked on `date` by a saved class overlapping
// `start`–`end` (other than class `classId`), each with its clash as seen from
// a class that would use it. Database errors are thrown.
QMap<int, Clash> BookedDevices(db::Database& base, const QDate& date, const QTime& start, const QTime& end,
                               int classId);
