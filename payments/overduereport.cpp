#include "payments/overduereport.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"

#include <QCollator>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace overdue {

namespace {

const ColumnInfo Columns[ColumnCount] = {
    {QStringLiteral("Person"), QStringLiteral("Uczestnik"), 200, Kind::Text},
    {QStringLiteral("TrName"), QStringLiteral("Szkolenie"), 220, Kind::Text},
    {QStringLiteral("TrPlace"), QStringLiteral("Placówka"), 180, Kind::Text},
    {QStringLiteral("Due"), QStringLiteral("Wymagalne"), 115, Kind::Money},
    {QStringLiteral("Paid"), QStringLiteral("Wpłacono"), 115, Kind::Money},
    {QStringLiteral("Outstanding"), QStringLiteral("Zaległość"), 115, Kind::Money},
    {QStringLiteral("OldestDue"), QStringLiteral("Najstarszy termin"), 115, Kind::Date},
    {QStringLiteral("DaysOverdue"), QStringLiteral("Dni zwłoki"), 75, Kind::Integer},
    {QStringLiteral("Mail1"), QStringLiteral("E-mail"), 180, Kind::Text},
    {QStringLiteral("Tel1"), QStringLiteral("Telefon"), 110, Kind::Text},
    {QStringLiteral("LastReminder"), QStringLiteral("Ostatnie przypomnienie"), 140, Kind::Date},
    {QStringLiteral("DateInter"), QStringLiteral("Data rezygnacji"), 105, Kind::Date},
};

QVariant money(const std::optional<db::Decimal>& amount)
{
    return amount ? QVariant::fromValue(*amount) : QVariant();
}

QVariant date(const QDate& day)
{
    return day.isValid() ? QVariant(day) : QVariant();
}

qint64 pairKey(int cycleId, int id)
{
    return (qint64(cycleId) << 32) | quint32(id);
}

// The addresses of a recipient text as the composer takes it ("a@b.pl; c@d.pl").
QStringList addresses(const QString& recipients)
{
    QStringList list;
    for (const QString& part : recipients.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed().toLower();
        if (!address.isEmpty())
            list << address;
    }
    return list;
}

struct Installment
{
    QDate date;
    std::optional<db::Decimal> amount;
};

struct CycleInfo
{
    QString name;
    QString place;
    int placeId = 0;
};

void checkCancelled(const Cancelled& cancelled)
{
    if (cancelled && cancelled())
        throw db::DbCancelled(QStringLiteral("Przerwano"));
}

} // namespace

const ColumnInfo& column(int c)
{
    return Columns[qBound(0, c, ColumnCount - 1)];
}

QVariant value(const OverdueRow& row, int c)
{
    switch (c) {
    case Person:
        return row.person;
    case Cycle:
        return row.cycle;
    case Place:
        return row.place;
    case Due:
        return money(row.due);
    case Paid:
        return money(row.paid);
    case Outstanding:
        return QVariant::fromValue(row.outstanding());
    case OldestDue:
        return date(row.oldestDue);
    case DaysOverdue:
        return row.daysOverdue;
    case Mail:
        return row.mail;
    case Phone:
        return row.phone;
    case LastReminder:
        return date(row.lastReminder);
    case Resigned:
        return date(row.resigned);
    default:
        return {};
    }
}

bool Filter::accepts(const OverdueRow& row) const
{
    if (cycleId > 0 && row.cycleId != cycleId)
        return false;
    if (placeId > 0 && row.placeId != placeId)
        return false;
    if (row.outstanding() < minimumAmount)
        return false;
    if (row.daysOverdue < minimumDays)
        return false;
    if (withoutReminderDays > 0 && row.lastReminder.isValid() && row.lastReminder > today.addDays(-withoutReminderDays))
        return false;
    return true;
}

QVector<OverdueRow> compute(db::Database& base, const QDate& asOf, const Cancelled& cancelled)
{
    db::Query q(&base);

    // The installments due by the date, per cycle in the order they fall due.
    QHash<int, QVector<Installment>> schedules;
    q.setSql(QStringLiteral("Select ID_Tr, DATE_PAY, PAYMENT1 From TrPay Where DATE_PAY<=:asof "
                            "Order By ID_Tr, DATE_PAY, ID_TrPay"));
    q.bind(QStringLiteral("asof"), asOf);
    q.open();
    while (q.next()) {
        const QVariant amount = q.value(2);
        schedules[q.value(0).toInt()].append(
            {q.value(1).toDate(),
             amount.isNull() ? std::nullopt : std::optional<db::Decimal>(amount.value<db::Decimal>())});
    }
    checkCancelled(cancelled);

    // What each participant paid towards each cycle.
    QHash<qint64, std::optional<db::Decimal>> payments;
    q.setSql(QStringLiteral("Select ID_Tr, ID_Persons, Sum(TOTAL_IN) From RePayment Group By ID_Tr, ID_Persons"));
    q.open();
    while (q.next()) {
        const QVariant sum = q.value(2);
        payments.insert(pairKey(q.value(0).toInt(), q.value(1).toInt()),
                        sum.isNull() ? std::nullopt : std::optional<db::Decimal>(sum.value<db::Decimal>()));
    }
    checkCancelled(cancelled);

    QHash<int, CycleInfo> cycles;
    q.setSql(QStringLiteral("Select T.ID_Tr, T.TrName, T.ID_TrPlace, (TP.PlName||' - '||TP.PlCity) As TrPlace "
                            "From Training T Left Join TrPlace TP On TP.ID_TrPlace=T.ID_TrPlace"));
    q.open();
    while (q.next())
        cycles.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(3).toString(), q.value(2).toInt()});
    checkCancelled(cancelled);

    // Payment reminders that went out, by address: the composer's entries
    // (id 0) do not say which cycle they were about and count for every
    // cycle; the report's own entries carry the cycle as their id.
    QHash<QString, QHash<int, QDate>> reminders;
    q.setSql(QStringLiteral("Select ID_TABLE, DESCRIPTION, Max(ODATE) From LOG Where TABLENAME=:t and CONTENT=:c "
                            "and OPTION=:o Group By ID_TABLE, DESCRIPTION"));
    q.bind(QStringLiteral("t"), MailLogName.toUpper());
    q.bind(QStringLiteral("c"), MailSentEntry);
    q.bind(QStringLiteral("o"), PaymentReminderSubject);
    q.open();
    while (q.next()) {
        const int cycleId = q.value(0).toInt();
        const QDate day = q.value(2).toDate();
        for (const QString& address : addresses(q.value(1).toString())) {
            QDate& last = reminders[address][cycleId];
            if (!last.isValid() || day > last)
                last = day;
        }
    }
    const auto lastReminder = [&reminders](const QString& mail, int cycleId) {
        const auto found = reminders.constFind(mail.trimmed().toLower());
        if (mail.trimmed().isEmpty() || found == reminders.cend())
            return QDate();
        const QDate own = found->value(cycleId);
        const QDate any = found->value(0);
        return own.isValid() && (!any.isValid() || own > any) ? own : any;
    };
    checkCancelled(cancelled);

    QVector<OverdueRow> rows;
    QHash<qint64, int> listed; // one row per participant and cycle
    q.setSql(QStringLiteral("Select S.ID_TrStud, S.ID_Tr, S.ID_Persons, S.DATE_INTER, "
                            "(P.PName||' '||P.PSurName) As Person, P.Mail1, P.Tel1 "
                            "From TrStud S Left Join Persons P On P.ID_Persons=S.ID_Persons Order By S.ID_TrStud"));
    q.open();
    int read = 0;
    while (q.next()) {
        if ((++read & 1023) == 0)
            checkCancelled(cancelled);
        const int cycleId = q.value(1).toInt();
        const auto schedule = schedules.constFind(cycleId);
        if (schedule == schedules.cend())
            continue;
        const int personId = q.value(2).toInt();
        const qint64 key = pairKey(cycleId, personId);
        const QDate resigned = q.value(3).toDate();
        if (const auto it = listed.constFind(key); it != listed.cend()) {
            // Enrolled twice: resigned only when every enrolment was given up.
            if (*it >= 0) {
                OverdueRow& row = rows[*it];
                row.resigned = row.resigned.isValid() && resigned.isValid() ? qMax(row.resigned, resigned) : QDate();
            }
            continue;
        }
        std::optional<db::Decimal> due;
        for (const Installment& i : *schedule)
            if (i.amount)
                due = due.value_or(db::Decimal()) + *i.amount;
        const std::optional<db::Decimal> paid = payments.value(key);
        const db::Decimal paidSum = paid.value_or(db::Decimal());
        if (due.value_or(db::Decimal()) <= paidSum) {
            listed.insert(key, -1);
            continue;
        }
        OverdueRow row;
        // The payments cover the installments in the order they fall due.
        db::Decimal cumulative;
        for (const Installment& i : *schedule) {
            cumulative += i.amount.value_or(db::Decimal());
            if (cumulative > paidSum) {
                row.oldestDue = i.date;
                break;
            }
        }
        const CycleInfo cycle = cycles.value(cycleId);
        row.enrolmentId = q.value(0).toInt();
        row.personId = personId;
        row.cycleId = cycleId;
        row.placeId = cycle.placeId;
        row.person = q.value(4).toString();
        row.cycle = cycle.name;
        row.place = cycle.place;
        row.due = due;
        row.paid = paid;
        row.daysOverdue = int(row.oldestDue.daysTo(asOf));
        row.mail = q.value(5).toString();
        row.phone = q.value(6).toString();
        row.lastReminder = lastReminder(row.mail, cycleId);
        row.resigned = resigned;
        listed.insert(key, int(rows.size()));
        rows.append(row);
    }
    sort(rows, DaysOverdue, Qt::DescendingOrder);
    return rows;
}

void sort(QVector<OverdueRow>& rows, int c, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    const auto byKey = [&](auto key) {
        std::stable_sort(rows.begin(), rows.end(), [&](const OverdueRow& a, const OverdueRow& b) {
            const auto ka = key(a);
            const auto kb = key(b);
            if (ka != kb)
                return ascending ? ka < kb : kb < ka;
            return a.enrolmentId < b.enrolmentId;
        });
    };
    // Empty sums and dates sort first, as zero and the earliest day would.
    const auto amount = [](const std::optional<db::Decimal>& d) {
        return d ? std::pair{1, *d} : std::pair{0, db::Decimal()};
    };
    const auto day = [](const QDate& d) { return d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min(); };
    switch (c) {
    case Person:
    case Cycle:
    case Place:
    case Mail:
    case Phone: {
        // Sort keys of the locale's collation, made once per row.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QVector<QCollatorSortKey> keys;
        keys.reserve(rows.size());
        QVector<int> index(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            keys.append(collator.sortKey(value(rows[i], c).toString()));
            index[i] = i;
        }
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            const int cmp = keys[a].compare(keys[b]);
            if (cmp != 0)
                return ascending ? cmp < 0 : cmp > 0;
            return rows[a].enrolmentId < rows[b].enrolmentId;
        });
        QVector<OverdueRow> sorted;
        sorted.reserve(rows.size());
        for (int i : index)
            sorted.append(std::move(rows[i]));
        rows = std::move(sorted);
        break;
    }
    case Due:
        byKey([&](const OverdueRow& r) { return amount(r.due); });
        break;
    case Paid:
        byKey([&](const OverdueRow& r) { return amount(r.paid); });
        break;
    case Outstanding:
        byKey([](const OverdueRow& r) { return r.outstanding(); });
        break;
    case OldestDue:
        byKey([&](const OverdueRow& r) { return day(r.oldestDue); });
        break;
    case DaysOverdue:
        byKey([](const OverdueRow& r) { return r.daysOverdue; });
        break;
    case LastReminder:
        byKey([&](const OverdueRow& r) { return day(r.lastReminder); });
        break;
    case Resigned:
        byKey([&](const OverdueRow& r) { return day(r.resigned); });
        break;
    default:
        break;
    }
}

Totals totals(const QVector<OverdueRow>& rows)
{
    Totals t;
    for (const OverdueRow& r : rows) {
        ++t.rows;
        t.due += r.due.value_or(db::Decimal());
        t.paid += r.paid.value_or(db::Decimal());
        t.outstanding += r.outstanding();
    }
    return t;
}

} // namespace overdue
