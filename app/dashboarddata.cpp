/*
 * Computes the dashboard figures with four queries, run in turn on one db::Query on the caller's
 * attachment. Each query is opened, read to the end and closed before the next one is set. Months
 * and days are first laid out in full with zeros, and query rows fill in the slots that have data.
 * Cycles and subjects are appended in the order the server ranks them. Database errors pass to the
 * caller.
 */
#include "app/dashboarddata.h"

#include "db/query.h"

#include <QHash>

namespace {

constexpr int MonthsShown = 12;
constexpr int DaysShown = 14;
constexpr int CyclesShown = 10;

} // namespace

DashboardFigures ReadDashboardFigures(db::Database& database, const QDate& today)
{
    DashboardFigures f;
    f.today = today;
    // Twelve months ending with the current one: firstMonth is eleven months before the first of
    // this month. The first query therefore runs from that month's first day up to today.
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate firstMonth = thisMonth.addMonths(-(MonthsShown - 1));
    for (int i = 0; i < MonthsShown; ++i)
        f.months.append({firstMonth.addMonths(i), {}, 0});

    db::Query q(&database);
    q.setSql(QStringLiteral("Select Extract(Year From Date_Paym) as Y, Extract(Month From Date_Paym) as M,\n"
                            "Sum(Total_In) as Booked, Count(*) as Cnt From RePayment\n"
                            "Where Date_Paym>=:first and Date_Paym<=:today\n"
                            "Group By 1, 2"));
    q.bind(QStringLiteral("first"), firstMonth);
    q.bind(QStringLiteral("today"), today);
    q.open();
    while (q.next()) {
        // A row goes to a slot by its month count since firstMonth. With firstMonth in month 5 of
        // one year, a row for month 2 of the next year gives 12 + 2 − 5 = 9. Rows outside the
        // twelve slots are skipped.
        const QDate month(q.asInt(QStringLiteral("Y")), q.asInt(QStringLiteral("M")), 1);
        const qsizetype i = (month.year() - firstMonth.year()) * 12 + month.month() - firstMonth.month();
        if (i >= 0 && i < f.months.size()) {
            f.months[i].booked = q.asDecimal(QStringLiteral("Booked"));
            f.months[i].payments = q.asInt(QStringLiteral("Cnt"));
        }
    }
    q.close();

    // The outstanding amount per participant first (his payments towards the
    // cycle summed through the index on cycle and person, once however often
    // he enrolled), then per cycle; the names are joined to the cycles alone.
    q.setSql(QStringLiteral(
                 "Select First %1 Y.ID_Tr, T.TrName, Y.Outstanding, Y.Debtors From\n"
                 " (Select X.ID_Tr, Sum(X.Due-X.Paid) as Outstanding, Count(*) as Debtors From\n"
                 "   (Select S.ID_Tr, Max(D.Due) as Due, Max((Select Coalesce(Sum(R.Total_In), 0) From RePayment R\n"
                 "      Where R.ID_Tr=S.ID_Tr and R.ID_Persons=S.ID_Persons)) as Paid From\n"
                 "     (Select ID_Tr, Sum(Payment1) as Due From TrPay Where Date_Pay<=:today Group By ID_Tr) D\n"
                 "     Join TrStud S on S.ID_Tr=D.ID_Tr Where D.Due>0 Group By S.ID_Tr, S.ID_Persons) X\n"
                 "  Where X.Due>X.Paid Group By X.ID_Tr) Y\n"
                 " Join Training T on T.ID_Tr=Y.ID_Tr\n"
                 "Order By 3 Desc, 2")
                 .arg(CyclesShown));
    // First %1 keeps only CyclesShown rows: the largest outstanding amount first, ties ordered by
    // name. Max() over one participant's rows takes his cycle's due amount and his payments once,
    // however often he enrolled.
    q.bind(QStringLiteral("today"), today);
    q.open();
    // Rows arrive ranked, so they are appended as they come; a cycle nobody owes does not appear
    // at all.
    while (q.next()) {
        f.cycles.append({q.asInt(QStringLiteral("ID_Tr")), q.value(QStringLiteral("TrName")).toString(),
                         q.asDecimal(QStringLiteral("Outstanding")), q.asInt(QStringLiteral("Debtors"))});
    }
    q.close();

    // The enrolments of the year per cycle first (through the index on their
    // date, sorted rather than read in the order of the cycle's index), then
    // the subjects of those cycles, each subject once per cycle.
    q.setSql(QStringLiteral("Select J.ID_Sub, J.SubName, Sum(X.Cnt) as Cnt From\n"
                            " (Select C.ID_Sub, E.ID_Tr, Max(E.Cnt) as Cnt From\n"
                            "   (Select ID_Tr+0 as ID_Tr, Count(*) as Cnt From TrStud\n"
                            "    Where Date_Start>=:first and Date_Start<=:last Group By 1) E\n"
                            "   Join TrSub C on C.ID_Tr=E.ID_Tr Group By C.ID_Sub, E.ID_Tr) X\n"
                            " Join Subjects J on J.ID_Sub=X.ID_Sub\n"
                            "Group By J.ID_Sub, J.SubName\n"
                            "Order By 3 Desc, 2"));
    // The calendar year of `today`, not the twelve months of the first chart.
    q.bind(QStringLiteral("first"), QDate(today.year(), 1, 1));
    q.bind(QStringLiteral("last"), QDate(today.year(), 12, 31));
    q.open();
    // Max(E.Cnt) per subject and cycle counts a cycle's enrolments once for a subject, however
    // many of its classes have that subject.
    while (q.next()) {
        f.subjects.append({q.asInt(QStringLiteral("ID_Sub")), q.value(QStringLiteral("SubName")).toString(),
                           q.asInt(QStringLiteral("Cnt"))});
    }
    q.close();

    // Fourteen days from today are laid out first, so days without classes stay at zero.
    for (int i = 0; i < DaysShown; ++i)
        f.days.append({today.addDays(i), 0});
    q.setSql(QStringLiteral("Select Date_Start, Count(*) as Cnt From TrSub\n"
                            "Where Date_Start>=:first and Date_Start<=:last Group By Date_Start"));
    q.bind(QStringLiteral("first"), today);
    q.bind(QStringLiteral("last"), today.addDays(DaysShown - 1));
    q.open();
    while (q.next()) {
        // The class date's distance from today; the query bounds keep it in 0..13, and the check
        // guards against anything else.
        const qint64 i = today.daysTo(q.value(QStringLiteral("Date_Start")).toDate());
        if (i >= 0 && i < f.days.size())
            f.days[i].classes = q.asInt(QStringLiteral("Cnt"));
    }
    q.close();
    return f;
}
