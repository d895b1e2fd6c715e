/*
 * Builds the overdue report. It reads installments due by a date, payments, enrolments, persons,
 * cycles with places, and logged payment reminders with plain table scans, then joins them in
 * memory into one row per participant and cycle where less is paid than due. compute reads
 * reminders first. It can then build a first screen from a few cycles at a time, and afterwards
 * reads payments and persons on two extra connections while schedules and enrolments come over the
 * given one. A shared stop flag lets a failure in one read end the others. The file also supplies
 * column metadata, cell values, filtering, stable sorting with an enrolment tie-break, totals and
 * a row source for export.
 */
#include "payments/overduereport.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"

#include <QCollator>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace overdue {

namespace {

// Indexed by the column constants, so the order must match Person through Resigned; widths are
// grid pixels that tableColumns also turns into export widths.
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

// An empty sum becomes a null QVariant, so the cell shows blank rather than zero.
QVariant money(const std::optional<db::Decimal>& amount)
{
    return amount ? QVariant::fromValue(*amount) : QVariant();
}

QVariant date(const QDate& day)
{
    return day.isValid() ? QVariant(day) : QVariant();
}

// The cycle goes in the high 32 bits and the id in the low ones; the quint32 cast keeps a negative
// id from sign-extending over the cycle. For example, cycle 3 and person 7 give 3·2^32 + 7 =
// 12884901895.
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
    // The id breaks ties between installments that fall due on the same day.
    QDate date;
    std::optional<db::Decimal> amount;
    int id;
};

struct CycleInfo
{
    QString name;
    QString place;
    int placeId = 0;
};

void checkCancelled(const Cancelled& cancelled)
{
    // A null callback means the read cannot be cancelled.
    if (cancelled && cancelled())
        throw db::DbCancelled(QStringLiteral("Przerwano"));
}

} // namespace

const ColumnInfo& column(int c)
{
    // Out-of-range indices clamp to the first or last column instead of reading past the table.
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
        // Outstanding is always a value, even when due or paid is empty.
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
    // A cycle or place id of 0 accepts any.
    if (cycleId > 0 && row.cycleId != cycleId)
        return false;
    if (placeId > 0 && row.placeId != placeId)
        return false;
    if (row.outstanding() < minimumAmount)
        return false;
    if (row.daysOverdue < minimumDays)
        return false;
    // Never-reminded rows pass. A row is dropped only when its last reminder falls after today
    // minus the given days; with 14 days, a reminder 10 days ago drops the row, while one exactly
    // 14 days ago keeps it.
    if (withoutReminderDays > 0 && row.lastReminder.isValid() && row.lastReminder > today.addDays(-withoutReminderDays))
        return false;
    return true;
}

namespace {

struct Enrolment
{
    int id;
    int cycleId;
    int personId;
    QDate resigned;
};

struct PersonInfo
{
    QString name;
    QString mail;
    QString phone;
};

// What the report is made of, read by plain scans of the tables (no sort or
// grouping on the server, whose sort space other work may be using) and
// joined here.
struct Inputs
{
    QHash<int, QVector<Installment>> schedules;         // due by the date, per cycle
    QHash<qint64, std::optional<db::Decimal>> payments; // per cycle and person
    QHash<int, CycleInfo> cycles;
    // The inner key is the cycle id, or 0 for reminders that count for any cycle.
    QHash<QString, QHash<int, QDate>> reminders; // per address, per cycle (0: any)
    QVector<Enrolment> enrolments;
    QHash<int, PersonInfo> persons;
};

// Reads every row of `sql`, calling `row` for each and `cancelled` now and then.
void scan(db::Database& base, const QString& sql, const QHash<QString, QVariant>& params, const Cancelled& cancelled,
          const std::function<void(const db::Query&)>& row)
{
    // Every key of params is bound by name, so the statement must use each of them.
    db::Query q(&base);
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.open();
    int read = 0;
    while (q.next()) {
        // Cancellation is polled at every 1024th row, and once after the last, so even a short
        // scan is checked before the next step.
        if ((++read & 1023) == 0)
            checkCancelled(cancelled);
        row(q);
    }
    checkCancelled(cancelled);
}

std::optional<db::Decimal> amountOf(const QVariant& value)
{
    // A null amount stays empty instead of becoming zero, so missing sums can be told apart.
    return value.isNull() ? std::nullopt : std::optional<db::Decimal>(value.value<db::Decimal>());
}

// The statements of the large inputs; the first screen reads the same for
// some cycles at a time.
const QString PaymentsSql = QStringLiteral("Select ID_Tr, ID_Persons, TOTAL_IN From RePayment");
const QString PersonsSql = QStringLiteral("Select ID_Persons, (PName||' '||PSurName), Mail1, Tel1 From Persons");
const QString EnrolmentsSql = QStringLiteral("Select ID_TrStud, ID_Tr, ID_Persons, DATE_INTER From TrStud");

void addPayment(const db::Query& q, Inputs& in)
{
    // operator[] creates the entry even when the amount is null, leaving it empty. Non-null
    // amounts add up, so 100, null and 50 give 150.
    std::optional<db::Decimal>& sum = in.payments[pairKey(q.value(0).toInt(), q.value(1).toInt())];
    if (const auto amount = amountOf(q.value(2)))
        sum = sum.value_or(db::Decimal()) + *amount;
}

void addPerson(const db::Query& q, Inputs& in)
{
    in.persons.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
}

void addEnrolment(const db::Query& q, Inputs& in)
{
    in.enrolments.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toDate()});
}

void readPayments(db::Database& base, const Cancelled& cancelled, Inputs& in)
{
    // The reserve counts are capacity hints only; larger tables still fit.
    in.payments.reserve(256 * 1024);
    scan(base, PaymentsSql, {}, cancelled, [&in](const db::Query& q) { addPayment(q, in); });
}

void readPersons(db::Database& base, const Cancelled& cancelled, Inputs& in)
{
    in.persons.reserve(128 * 1024);
    scan(base, PersonsSql, {}, cancelled, [&in](const db::Query& q) { addPerson(q, in); });
}

void readEnrolments(db::Database& base, const Cancelled& cancelled, Inputs& in)
{
    in.enrolments.reserve(128 * 1024);
    scan(base, EnrolmentsSql, {}, cancelled, [&in](const db::Query& q) { addEnrolment(q, in); });
}

// " Where <column> in (:c0, :c1, …)" for `ids`, and its parameters.
QString inList(const QString& column, const QVector<int>& ids, QHash<QString, QVariant>& params)
{
    // Placeholders carry the colon and parameter names do not. For ids 5 and 9 this gives " Where
    // ID_Tr in (:c0,:c1)" with c0=5 and c1=9, and a repeated call overwrites the same names with
    // the same values.
    QStringList names;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        names << QStringLiteral(":c%1").arg(i);
        params.insert(QStringLiteral("c%1").arg(i), ids[i]);
    }
    return QStringLiteral(" Where ") + column + QStringLiteral(" in (") + names.join(u',') + u')';
}

// The installments due by the date and the cycles, all of them or those of
// `only`.
void readSchedules(db::Database& base, const QDate& asOf, const Cancelled& cancelled, Inputs& in,
                   const QVector<int>& only = {})
{
    QHash<QString, QVariant> params{{QStringLiteral("asof"), asOf}};
    // The "1=1" keeps the appended " and DATE_PAY<=:asof" valid when no id list is used.
    QString where = QStringLiteral(" Where 1=1");
    if (!only.isEmpty())
        where = inList(QStringLiteral("ID_Tr"), only, params);
    scan(base,
         QStringLiteral("Select ID_Tr, DATE_PAY, PAYMENT1, ID_TrPay From TrPay") + where +
             QStringLiteral(" and DATE_PAY<=:asof"),
         params, cancelled, [&in](const db::Query& q) {
             in.schedules[q.value(0).toInt()].append({q.value(1).toDate(), amountOf(q.value(2)), q.value(3).toInt()});
         });
    // The installments in the order they fall due.
    for (const int cycle : only.isEmpty() ? in.schedules.keys() : only) {
        // For a subset only its own cycles are sorted. operator[] may create an empty entry for a
        // cycle with no installment due, so empty ones are removed and combine skips those cycles.
        QVector<Installment>& schedule = in.schedules[cycle];
        std::sort(schedule.begin(), schedule.end(), [](const Installment& a, const Installment& b) {
            return a.date != b.date ? a.date < b.date : a.id < b.id;
        });
        if (schedule.isEmpty())
            in.schedules.remove(cycle);
    }
    // The cycle query has no as-of date, so only the cN parameters remain bound.
    params.remove(QStringLiteral("asof"));
    scan(base,
         QStringLiteral("Select T.ID_Tr, T.TrName, T.ID_TrPlace, (TP.PlName||' - '||TP.PlCity) From Training T "
                        "Left Join TrPlace TP On TP.ID_TrPlace=T.ID_TrPlace") +
             (only.isEmpty() ? QString() : inList(QStringLiteral("T.ID_Tr"), only, params)),
         params, cancelled, [&in](const db::Query& q) {
             // The place id comes from column 2 and the place text from column 3, the left-joined
             // name and city.
             in.cycles.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(3).toString(), q.value(2).toInt()});
         });
}

// Payment reminders that went out, by address: the composer's entries (id
// 0) do not say which cycle they were about and count for every cycle; the
// report's own entries carry the cycle as their id.
void readReminders(db::Database& base, const Cancelled& cancelled, Inputs& in)
{
    // ID_TABLE carries the cycle id (0 from the composer), DESCRIPTION the recipients and ODATE
    // the day; each address keeps its latest day per id.
    scan(base,
         QStringLiteral("Select ID_TABLE, DESCRIPTION, ODATE From LOG Where TABLENAME=:t and CONTENT=:c and OPTION=:o"),
         {{QStringLiteral("t"), MailLogName.toUpper()},
          {QStringLiteral("c"), MailSentEntry},
          {QStringLiteral("o"), PaymentReminderSubject}},
         cancelled, [&in](const db::Query& q) {
             const QDate day = q.value(2).toDate();
             for (const QString& address : addresses(q.value(1).toString())) {
                 QDate& last = in.reminders[address][q.value(0).toInt()];
                 if (!last.isValid() || day > last)
                     last = day;
             }
         });
}

QVector<OverdueRow> combine(Inputs& in, const QDate& asOf)
{
    // One row per participant and cycle, under his first enrolment.
    std::sort(in.enrolments.begin(), in.enrolments.end(),
              [](const Enrolment& a, const Enrolment& b) { return a.id < b.id; });
    // The later of the cycle's own reminder and an any-cycle reminder wins; a blank mail never
    // matches.
    const auto lastReminder = [&in](const QString& mail, int cycleId) {
        if (in.reminders.isEmpty())
            return QDate();
        const auto found = in.reminders.constFind(mail.trimmed().toLower());
        if (mail.trimmed().isEmpty() || found == in.reminders.cend())
            return QDate();
        const QDate own = found->value(cycleId);
        const QDate any = found->value(0);
        return own.isValid() && (!any.isValid() || own > any) ? own : any;
    };
    QVector<OverdueRow> rows;
    rows.reserve(in.enrolments.size());
    // A -1 marks a fully paid pair, so later enrolments of the same participant and cycle are
    // skipped too.
    QHash<qint64, int> listed; // the row of each participant and cycle; -1: nothing owed
    listed.reserve(in.enrolments.size());
    const CycleInfo noCycle;
    const PersonInfo noPerson;
    for (const Enrolment& e : std::as_const(in.enrolments)) {
        const auto schedule = in.schedules.constFind(e.cycleId);
        if (schedule == in.schedules.cend())
            continue;
        const qint64 key = pairKey(e.cycleId, e.personId);
        // Enrolments are sorted by id, so the first enrolment made the row and later ones only
        // adjust its resignation date.
        if (const auto it = listed.constFind(key); it != listed.cend()) {
            // Enrolled twice: resigned only when every enrolment was given up.
            if (*it >= 0) {
                // The resignation stays only if every enrolment has one, taking the latest; one
                // active enrolment clears it.
                OverdueRow& row = rows[*it];
                row.resigned =
                    row.resigned.isValid() && e.resigned.isValid() ? qMax(row.resigned, e.resigned) : QDate();
            }
            continue;
        }
        // Installments without an amount add nothing; due stays empty if none has one.
        std::optional<db::Decimal> due;
        for (const Installment& i : *schedule)
            if (i.amount)
                due = due.value_or(db::Decimal()) + *i.amount;
        const std::optional<db::Decimal> paid = in.payments.value(key);
        const db::Decimal paidSum = paid.value_or(db::Decimal());
        // Paid at least what is due means no row; with 300 due and 300 paid the pair is marked -1.
        if (due.value_or(db::Decimal()) <= paidSum) {
            listed.insert(key, -1);
            continue;
        }
        OverdueRow row;
        // The payments cover the installments in the order they fall due.
        db::Decimal cumulative;
        // The first installment whose running total exceeds the amount paid is the oldest one
        // still open. With 100, 100 and 100 due and 150 paid, the totals are 100 and then 200, so
        // the second installment's date is used. Since due exceeds paid, one is always found.
        for (const Installment& i : *schedule) {
            cumulative += i.amount.value_or(db::Decimal());
            if (cumulative > paidSum) {
                row.oldestDue = i.date;
                break;
            }
        }
        const auto cycleIt = in.cycles.constFind(e.cycleId);
        // A cycle or person missing from the inputs leaves the names, place and contacts empty.
        const CycleInfo& cycle = cycleIt == in.cycles.cend() ? noCycle : *cycleIt;
        const auto personIt = in.persons.constFind(e.personId);
        const PersonInfo& person = personIt == in.persons.cend() ? noPerson : *personIt;
        row.enrolmentId = e.id;
        row.personId = e.personId;
        row.cycleId = e.cycleId;
        row.placeId = cycle.placeId;
        row.person = person.name;
        row.cycle = cycle.name;
        row.place = cycle.place;
        row.due = due;
        row.paid = paid;
        // Days overdue count from the oldest open installment to the as-of date.
        row.daysOverdue = int(row.oldestDue.daysTo(asOf));
        row.mail = person.mail;
        row.phone = person.phone;
        row.lastReminder = lastReminder(row.mail, e.cycleId);
        row.resigned = e.resigned;
        listed.insert(key, int(rows.size()));
        rows.append(std::move(row));
    }
    // The default order, by days overdue descending, is what setRows and firstRows expect.
    sort(rows, DaysOverdue, Qt::DescendingOrder);
    return rows;
}

// The rows that come first in the default order (most days overdue, then
// the enrolment), at least `wanted` of them unless the report holds fewer.
// Nobody's oldest open installment falls before the first installment of his
// cycle, so the cycles are read in the order of their first installments,
// more at a time in each round, until `wanted` rows fall before the first
// installment of every cycle not read yet: those rows are final, and so is
// their order. Where they are not found among the first few thousand cycles,
// the rows found so far are all there is to show before the rest.
QVector<OverdueRow> firstRows(db::Database& base, const QDate& asOf, int wanted, const Cancelled& cancelled,
                              Inputs& part)
{
    // A round's cycles go into one "in" list, which the server limits.
    constexpr qsizetype LargestRound = 512;
    // Rounds grow 32, 64, 128, 256 and then 512; after 2016 cycles the next round reaches 2528,
    // and the check at the end of that round stops there.
    constexpr qsizetype MostCycles = 2048;
    QVector<std::pair<QDate, int>> order;
    scan(base,
         QStringLiteral("Select Min(DATE_PAY), ID_Tr From TrPay Where DATE_PAY<=:asof Group By ID_Tr Order By 1, 2"),
         {{QStringLiteral("asof"), asOf}}, cancelled, [&order](const db::Query& q) {
             // Cycles come in order of their earliest installment due by the date, with ties
             // broken by id.
             order.append({q.value(0).toDate(), q.value(1).toInt()});
         });
    qsizetype round = 32;
    for (qsizetype next = 0; next < order.size(); round = qMin(round * 2, LargestRound)) {
        QVector<int> cycles;
        for (; next < order.size() && cycles.size() < round; ++next)
            cycles.append(order[next].second);
        // part accumulates across rounds, so each combine sees every cycle read so far.
        readSchedules(base, asOf, cancelled, part, cycles);
        QHash<QString, QVariant> params;
        const QString where = inList(QStringLiteral("ID_Tr"), cycles, params);
        scan(base, EnrolmentsSql + where, params, cancelled, [&part](const db::Query& q) { addEnrolment(q, part); });
        scan(base, PaymentsSql + where, params, cancelled, [&part](const db::Query& q) { addPayment(q, part); });
        // Persons are read through the enrolments of these cycles only; duplicates just overwrite
        // the same entry.
        scan(base,
             QStringLiteral("Select P.ID_Persons, (P.PName||' '||P.PSurName), P.Mail1, P.Tel1 From TrStud S Join "
                            "Persons P On P.ID_Persons=S.ID_Persons") +
                 inList(QStringLiteral("S.ID_Tr"), cycles, params),
             params, cancelled, [&part](const db::Query& q) { addPerson(q, part); });
        QVector<OverdueRow> rows = combine(part, asOf);
        // Rows sort by oldest due date ascending. An unread cycle cannot have a row earlier than
        // its first installment, so rows from that date on, ties included, may still be overtaken
        // and are cut.
        if (next < order.size()) {
            const QDate before = order[next].first;
            rows.erase(
                std::find_if(rows.begin(), rows.end(), [&](const OverdueRow& r) { return r.oldestDue >= before; }),
                rows.end());
        }
        // A round ends the search when enough rows are final, when every cycle has been read, or
        // after the cycle limit.
        if (rows.size() >= wanted || next >= order.size() || next >= MostCycles)
            return rows;
    }
    return {};
}

} // namespace

QVector<OverdueRow> compute(db::Database& base, const QDate& asOf, const Cancelled& cancelled,
                            const std::function<void(const QVector<OverdueRow>&)>& first)
{
    // Reminders are read once and copied into part, so the first screen and the full result use
    // the same ones.
    Inputs in;
    readReminders(base, cancelled, in);
    if (first) {
        Inputs part;
        part.reminders = in.reminders;
        first(firstRows(base, asOf, FirstScreenRows, cancelled, part));
    }
    // The payments and the persons, the two largest reads, come in over
    // attachments of their own beside the rest.
    const db::ConnectionParams params = base.params();
    std::atomic<bool> failedElsewhere{false};
    // Every read polls this flag, so a failure on one connection stops the others as well as a
    // user cancel.
    const Cancelled stop = [&] { return failedElsewhere.load() || (cancelled && cancelled()); };
    QString error;
    bool wasCancelled = false;
    QMutex errorMutex;
    const auto beside = [&](const std::function<void(db::Database&)>& read) {
        // The threads capture locals by reference and are joined on every path before compute
        // returns. They write only in.payments and in.persons, while this thread fills the other
        // members.
        return std::thread([&, read] {
            try {
                db::Database own;
                own.open(params);
                read(own);
            } catch (const db::DbCancelled&) {
                // A cancelled helper is recorded under the mutex and reported after both joins.
                const QMutexLocker lock(&errorMutex);
                wasCancelled = true;
            } catch (const db::DbError& e) {
                // A helper's error also raises the stop flag, so the reads on the main connection
                // end soon.
                const QMutexLocker lock(&errorMutex);
                error = e.text();
                failedElsewhere = true;
            }
        });
    };
    std::thread payments = beside([&](db::Database& own) { readPayments(own, stop, in); });
    std::thread persons = beside([&](db::Database& own) { readPersons(own, stop, in); });
    try {
        readSchedules(base, asOf, stop, in);
        readEnrolments(base, stop, in);
    } catch (const db::DbError&) {
        // Stopped by a failure beside it, cancelled, or failed itself.
        failedElsewhere = true;
        payments.join();
        persons.join();
        if (!error.isEmpty())
            throw db::DbError(error);
        throw;
    }
    payments.join();
    persons.join();
    // A helper's error outranks a helper's cancel; only then are the inputs combined.
    if (!error.isEmpty())
        throw db::DbError(error);
    if (wasCancelled)
        throw db::DbCancelled(QStringLiteral("Przerwano"));
    return combine(in, asOf);
}

void sort(QVector<OverdueRow>& rows, int c, Qt::SortOrder order)
{
    // Equal keys fall back to the enrolment id in both directions, so every sort is fully
    // determined.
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
    // An invalid date maps to the smallest key, so it ranks before every real day.
    const auto day = [](const QDate& d) { return d.isValid() ? d.toJulianDay() : std::numeric_limits<qint64>::min(); };
    switch (c) {
    case Person:
    case Cycle:
    case Place:
    case Mail:
    case Phone: {
        // Sort keys of the locale's collation, made once per row.
        QCollator collator;
        // Text columns compare by the locale's collation, ignoring case, with one sort key built
        // per row.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QVector<QCollatorSortKey> keys;
        keys.reserve(rows.size());
        QVector<int> index(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            keys.append(collator.sortKey(value(rows[i], c).toString()));
            index[i] = i;
        }
        // Indices are sorted rather than rows, so the keys stay aligned with their rows; the rows
        // are then moved into the new order.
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

QList<TableColumn> tableColumns()
{
    // Pixels of the grid to characters of a spreadsheet column, as the list
    // export counts them.
    constexpr int PixelsPerCharacter = 7;
    // Widths become characters by integer division by seven, so 200 pixels give 28.
    QList<TableColumn> columns;
    for (const ColumnInfo& info : Columns) {
        TableColumn::Kind kind = TableColumn::Kind::Text;
        switch (info.kind) {
        case Kind::Money:
            kind = TableColumn::Kind::Money;
            break;
        case Kind::Date:
            kind = TableColumn::Kind::Date;
            break;
        case Kind::Integer:
            kind = TableColumn::Kind::Integer;
            break;
        case Kind::Text:
            break;
        }
        columns.append({info.caption, kind, info.width / PixelsPerCharacter});
    }
    return columns;
}

TableRowSource tableRows(const QVector<OverdueRow>& rows, const std::function<QVariant(const OverdueRow&)>& extra)
{
    // The lambda owns a copy of the rows and a cursor; each call fills values with the next row
    // and returns false after the last.
    return [rows, extra, next = qsizetype(0)](QVariantList& values) mutable {
        if (next >= rows.size())
            return false;
        const OverdueRow& row = rows.at(next++);
        values.clear();
        for (int c = 0; c < ColumnCount; ++c)
            values.append(value(row, c));
        // The extra function, when set, adds one last cell, such as the sending result.
        if (extra)
            values.append(extra(row));
        return true;
    };
}

Totals totals(const QVector<OverdueRow>& rows)
{
    Totals t;
    for (const OverdueRow& r : rows) {
        ++t.rows;
        // Empty sums count as zero in the totals.
        t.due += r.due.value_or(db::Decimal());
        t.paid += r.paid.value_or(db::Decimal());
        t.outstanding += r.outstanding();
    }
    return t;
}

} // namespace overdue
