#pragma once

#include "db/decimal.h"
#include "services/tablewriter.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace db {
class Database;
}

// One participant of one training cycle who is behind with his payments as
// of a date. The figures follow the payment reminder: due is the sum of the
// cycle's installments due by the date, paid the sum of the payments booked
// under the participant for the cycle (whenever they were booked); the
// participant's discount enters neither, and a participant who resigned is
// still owed what fell due. Empty sums stay empty, as the reminder prints
// them, and count as 0.
struct OverdueRow
{
    int enrolmentId = 0; // the participant's (first) enrolment in the cycle
    int personId = 0;
    int cycleId = 0;
    int placeId = 0;
    QString person;
    QString cycle;
    QString place;
    std::optional<db::Decimal> due;
    std::optional<db::Decimal> paid;
    // The due date of the oldest installment the payments do not cover,
    // taking the installments in the order they fall due.
    QDate oldestDue;
    int daysOverdue = 0;
    QString mail;
    QString phone;
    QDate lastReminder;
    QDate resigned;

    db::Decimal outstanding() const { return due.value_or(db::Decimal()) - paid.value_or(db::Decimal()); }
};

namespace overdue {

// The columns of the report, in the order the window and the exports show
// them.
enum Column {
    Person,
    Cycle,
    Place,
    Due,
    Paid,
    Outstanding,
    OldestDue,
    DaysOverdue,
    Mail,
    Phone,
    LastReminder,
    Resigned,
    ColumnCount
};

enum class Kind { Text, Money, Date, Integer };

struct ColumnInfo
{
    QString field; // a name for the column (object names, exports)
    QString caption;
    int width;
    Kind kind;
};
const ColumnInfo& column(int column);

// The cell as a typed value: QString, db::Decimal, QDate or int; an empty
// sum or date is a null QVariant.
QVariant value(const OverdueRow& row, int column);

// The user's choices that narrow the report.
struct Filter
{
    int cycleId = 0; // 0: every cycle
    int placeId = 0; // 0: every place
    db::Decimal minimumAmount{};
    int minimumDays = 0;
    // Only rows without a reminder in the last `withoutReminderDays` days
    // before `today`; 0: no such condition.
    int withoutReminderDays = 0;
    QDate today{};

    bool accepts(const OverdueRow& row) const;
    // Every row of the report passes (each owes something, none is overdue
    // by fewer than 0 days).
    bool acceptsAll() const
    {
        return cycleId <= 0 && placeId <= 0 && minimumAmount <= db::Decimal() && minimumDays <= 0 &&
               withoutReminderDays <= 0;
    }
};

// Called between rows; true stops the computation (it then throws
// db::DbCancelled).
using Cancelled = std::function<bool()>;

// The rows a first screen shows.
constexpr int FirstScreenRows = 100;

// Reads the report as of `asOf` on `base` (every cycle and place, unfiltered)
// in its default order (sort below with DaysOverdue, descending). A
// database error is thrown. `first`, when given, is called before the large
// reads with the report's first rows in that order (FirstScreenRows of them
// or a few more; fewer when the report holds fewer, or when finding them would
// mean reading most of the database): the same rows the complete report
// starts with.
QVector<OverdueRow> compute(db::Database& base, const QDate& asOf, const Cancelled& cancelled = {},
                            const std::function<void(const QVector<OverdueRow>&)>& first = {});

// Sorts by `column`; rows that compare equal keep the order of their
// enrolments, so that the same data always gives the same order.
void sort(QVector<OverdueRow>& rows, int column, Qt::SortOrder order);

// Sums of the rows: count, due, paid, outstanding.
struct Totals
{
    int rows = 0;
    db::Decimal due{};
    db::Decimal paid{};
    db::Decimal outstanding{};
};
Totals totals(const QVector<OverdueRow>& rows);

// The report's columns as the table writer takes them (captions, kinds,
// widths in characters); the files of the window's export and of
// --export-overdue are made by the same writer from the same cells.
QList<TableColumn> tableColumns();
// Hands `rows` to the table writer one by one, each with the value of
// `extra` after the report's columns when given (the rows are copied, so the
// source may run on another thread).
TableRowSource tableRows(const QVector<OverdueRow>& rows, const std::function<QVariant(const OverdueRow&)>& extra = {});

} // namespace overdue
