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
        const QDate month(q.asInt(QStringLiteral("Y")), q.asInt(QStringLiteral("M")), 1);
        const qsizetype i = (month.year() - firstMonth.year()) * 12 + month.month() - firstMonth.month();
        if (i >= 0 && i < f.months.size()) {
            f.months[i].booked = q.asDecimal(QStringLiteral("Booked"));
            f.months[i].payments = q.asInt(QStringLiteral("Cnt"));
        }
    }
    q.close();

    // Due per cycle and paid per participant and cycle first, so that each
    // table is read once.
    q.setSql(
        QStringLiteral(
            "With Due as (Select ID_Tr, Sum(Payment1) as Due From TrPay Where Date_Pay<=:today Group By ID_Tr),\n"
            "Paid as (Select ID_Tr, ID_Persons, Sum(Total_In) as Paid From RePayment\n"
            "  Where ID_Tr is not null Group By ID_Tr, ID_Persons)\n"
            "Select First %1 S.ID_Tr, T.TrName, Sum(D.Due-Coalesce(P.Paid,0)) as Outstanding, Count(*) as Debtors\n"
            "From TrStud S\n"
            "Join Due D on D.ID_Tr=S.ID_Tr\n"
            "Join Training T on T.ID_Tr=S.ID_Tr\n"
            "Left Join Paid P on P.ID_Tr=S.ID_Tr and P.ID_Persons=S.ID_Persons\n"
            "Where S.Date_Inter is null and D.Due>Coalesce(P.Paid,0)\n"
            "Group By S.ID_Tr, T.TrName\n"
            "Order By 3 Desc, 2")
            .arg(CyclesShown));
    q.bind(QStringLiteral("today"), today);
    q.open();
    while (q.next()) {
        f.cycles.append({q.asInt(QStringLiteral("ID_Tr")), q.value(QStringLiteral("TrName")).toString(),
                         q.asDecimal(QStringLiteral("Outstanding")), q.asInt(QStringLiteral("Debtors"))});
    }
    q.close();

    q.setSql(QStringLiteral("Select J.ID_Sub, J.SubName, Count(*) as Cnt\n"
                            "From TrStud S\n"
                            "Join (Select Distinct ID_Tr, ID_Sub From TrSub) C on C.ID_Tr=S.ID_Tr\n"
                            "Join Subjects J on J.ID_Sub=C.ID_Sub\n"
                            "Where S.Date_Start>=:first and S.Date_Start<=:last\n"
                            "Group By J.ID_Sub, J.SubName\n"
                            "Order By 3 Desc, 2"));
    q.bind(QStringLiteral("first"), QDate(today.year(), 1, 1));
    q.bind(QStringLiteral("last"), QDate(today.year(), 12, 31));
    q.open();
    while (q.next()) {
        f.subjects.append({q.asInt(QStringLiteral("ID_Sub")), q.value(QStringLiteral("SubName")).toString(),
                           q.asInt(QStringLiteral("Cnt"))});
    }
    q.close();

    for (int i = 0; i < DaysShown; ++i)
        f.days.append({today.addDays(i), 0});
    q.setSql(QStringLiteral("Select Date_Start, Count(*) as Cnt From TrSub\n"
                            "Where Date_Start>=:first and Date_Start<=:last Group By Date_Start"));
    q.bind(QStringLiteral("first"), today);
    q.bind(QStringLiteral("last"), today.addDays(DaysShown - 1));
    q.open();
    while (q.next()) {
        const qint64 i = today.daysTo(q.value(QStringLiteral("Date_Start")).toDate());
        if (i >= 0 && i < f.days.size())
            f.days[i].classes = q.asInt(QStringLiteral("Cnt"));
    }
    q.close();
    return f;
}
