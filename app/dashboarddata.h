#pragma once

#include "db/decimal.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db {
class Database;
}

// The figures of the dashboard "Pulpit", read in one go so that a worker
// thread can compute them on an attachment of its own.
struct DashboardFigures
{
    struct Month
    {
        QDate first; // the first day of the month
        db::Decimal booked;
        int payments = 0;
    };
    struct Cycle
    {
        int id = 0;
        QString name;
        db::Decimal outstanding;
        int debtors = 0;
    };
    struct Subject
    {
        int id = 0;
        QString name;
        int enrolments = 0;
    };
    struct Day
    {
        QDate date;
        int classes = 0;
    };

    QDate today;
    // The last 12 months up to today's, oldest first (months without a
    // payment included).
    QList<Month> months;
    // The ten cycles with the largest outstanding amount, largest first.
    QList<Cycle> cycles;
    // Subjects by enrolments made this year, most first.
    QList<Subject> subjects;
    // Today and the 13 days after it, in order (days without classes included).
    QList<Day> days;
};

// Reads the figures as of `today` on `database` (attached). What counts:
//  - payments booked in a month: the sum of RePayment.TOTAL_IN by the
//    payment's date;
//  - the outstanding amount of a cycle: the rule of the overdue report and
//    the payment reminder, per participant enrolled in the cycle (resigned
//    ones too, each once however often enrolled): the cycle's installments
//    due on or before `today` minus what he paid towards the cycle, where
//    that is above zero (a discount is not taken off, an overpayment does not
//    cover another participant);
//  - enrolments of a subject: enrolments with their date in this year in
//    cycles that have a class of that subject (an enrolment counts once for
//    every subject of its cycle);
//  - classes of a day: the classes (TrSub) with that date.
// Database errors are thrown (db::DbError).
DashboardFigures ReadDashboardFigures(db::Database& database, const QDate& today);
