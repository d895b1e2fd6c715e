#pragma once

#include "db/decimal.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVector>

namespace db {
class Database;
}

// Attendance of a training cycle's participants at its classes (the table
// ORV_ATTENDANCE): read as a book of rows (participants) and columns
// (classes), changed cell by cell and saved as a whole. The attendance
// window, the attendance sheets and the certificates all read it through
// here.

struct AttendanceClass
{
    int id = 0; // ID_TrSub
    QDate date;
    QTime start;
    QTime end;
    QString subject;
    QString place; // the class room, else the cycle's place
    QString instructor;
    int minutes = 0; // the class's length: its times, else its hours
};

struct AttendanceParticipant
{
    int personId = 0;
    QString name; // "first name surname"
    QString mail;
    bool resigned = false; // DATE_INTER set
};

struct AttendanceMark
{
    enum class State { NotRecorded, Present, Absent };
    State state = State::NotRecorded;
    int minutes = 0; // counted only when present
    QString note;

    bool operator==(const AttendanceMark& o) const
    {
        return state == o.state && minutes == o.minutes && note == o.note;
    }
};

class AttendanceBook
{
public:
    // Reads cycle `cycleId`: its classes by date and time, its participants
    // by name, their recorded attendance. Database errors are thrown.
    static AttendanceBook load(db::Database& base, int cycleId);

    int cycleId() const { return m_cycleId; }
    QString cycleName() const { return m_cycleName; }
    QString cyclePlace() const { return m_cyclePlace; }
    const QVector<AttendanceClass>& classes() const { return m_classes; }
    const QVector<AttendanceParticipant>& participants() const { return m_participants; }

    AttendanceMark mark(int participant, int cls) const;
    // Changes one cell; true when it changed.
    bool setMark(int participant, int cls, const AttendanceMark& mark);
    // Present with the class's full length, or absent.
    static AttendanceMark present(const AttendanceClass& cls)
    {
        return {AttendanceMark::State::Present, cls.minutes, {}};
    }
    static AttendanceMark absent() { return {AttendanceMark::State::Absent, 0, {}}; }

    // The sum of the lengths of all classes.
    int cycleMinutes() const;
    // Classes attended and minutes present of one participant.
    int attendedClasses(int participant) const;
    int attendedMinutes(int participant) const;
    // Minutes present against the cycle's minutes, in percent (0 for a cycle
    // without minutes).
    double percent(int participant) const;
    // Participants present at a class, resigned ones not counted.
    int presentAt(int cls) const;

    // Cells changed since loading or the last save.
    bool modified() const;
    // Writes the changed cells in one transaction on the shared connection,
    // with one log entry per class whose cells changed; on success the book
    // counts as unchanged. Database errors are thrown and nothing is written.
    void save();

private:
    static qint64 key(int participant, int cls) { return (qint64(participant) << 32) | quint32(cls); }

    int m_cycleId = 0;
    QString m_cycleName;
    QString m_cyclePlace;
    QVector<AttendanceClass> m_classes;
    QVector<AttendanceParticipant> m_participants;
    QHash<qint64, AttendanceMark> m_marks; // by (participant, class) index
    QHash<qint64, AttendanceMark> m_saved;
};

// The percent as the windows and printouts show it: one decimal, locale's
// separator, "%" after it.
QString PercentText(double percent);

// What a participant still has to pay for a cycle, reckoned as the payment
// editor shows it ("Pozostało do zapłaty"): all the cycle's installments,
// whatever their due dates, less his discount and his payments for it, never
// below zero. (What is overdue on a date is another sum: the reminder's.)
// Database errors are thrown.
db::Decimal OutstandingAmount(db::Database& base, int cycleId, int personId);
