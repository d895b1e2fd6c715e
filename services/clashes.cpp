/*
 * Applies the schedule's clash rules and reads the classes they work on. ClashesBetween is the
 * only pairwise test. FindClashes and BookedDevices load the saved classes of one date through
 * ScheduledClassesQuery and ReadScheduledClass, test each one, then name the device clashes with
 * one lookup per unnamed device. ClashesAmong works only on classes already in memory and runs no
 * query. Classes read from the database carry device ids with empty names, so a device name comes
 * either from the caller's own map or from nameDevices.
 */
#include "services/clashes.h"

#include "db/listquery.h"
#include "db/query.h"
#include "services/locks.h"

#include <QLocale>

namespace {

// Character width of the DEVICES column. ReadScheduledClass compares a list's length with it to
// tell a list that was cut off, so both uses must keep the same value.
constexpr int DeviceListLength = 400;

// Groups are compared trimmed and without regard to case, and only within one cycle above 0. In
// cycle 5, "A " and "a" match, "A" and "" match (the whole cycle attends), and "A" and "B" do not.
bool sameGroup(const ScheduledClass& a, const ScheduledClass& b)
{
    if (a.cycleId <= 0 || a.cycleId != b.cycleId)
        return false;
    const QString ga = a.group.trimmed(), gb = b.group.trimmed();
    return ga.isEmpty() || gb.isEmpty() || ga.compare(gb, Qt::CaseInsensitive) == 0;
}

// A time column may come as a date-time, in which case only its time part is kept.
QTime timeOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}

QString timeText(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

} // namespace

// Gives one Clash per shared resource, and each carries b's id, cycle and times. A pair with the
// same instructor and the same place gives two entries. The name shown comes from a, or from b
// when a's is empty.
QList<Clash> ClashesBetween(const ScheduledClass& a, const ScheduledClass& b)
{
    QList<Clash> found;
    if (!a.isTimed() || !b.isTimed() || a.date != b.date)
        return found;
    // Skips the saved row of the class itself. An id of 0 marks an unsaved class, so two unsaved
    // classes are still compared.
    if (a.id > 0 && a.id == b.id)
        return found;
    // The times are half-open. For 08:00–10:00 against 10:00–11:00, 08:00 < 11:00 holds but 10:00
    // < 10:00 does not, so there is no clash.
    if (!(a.start < b.end && b.start < a.end))
        return found;
    auto add = [&](ClashResource resource, const QString& what, int deviceId = 0) {
        found.append({resource, deviceId, what, b.id, b.cycleId, b.cycleName, b.date, b.start, b.end});
    };
    if (a.workerId > 0 && a.workerId == b.workerId)
        add(ClashResource::Instructor, a.workerName.isEmpty() ? b.workerName : a.workerName);
    if (a.placeId > 0 && a.placeId == b.placeId)
        add(ClashResource::Place, a.placeName.isEmpty() ? b.placeName : a.placeName);
    if (sameGroup(a, b)) {
        const QString group = a.group.trimmed().isEmpty() ? b.group.trimmed() : a.group.trimmed();
        add(ClashResource::Group, group);
    }
    // The device id is always recorded, so nameDevices can fill in the name when neither map has
    // one.
    for (auto it = a.devices.cbegin(); it != a.devices.cend(); ++it)
        if (b.devices.contains(it.key()))
            add(ClashResource::Device, it.value().isEmpty() ? b.devices.value(it.key()) : it.value(), it.key());
    return found;
}

// A group clash has an empty `what` only when both classes lack a group. The device text keeps the
// id so that two devices of the same brand and model can be told apart.
QString ClashText(const Clash& clash)
{
    QString resource;
    switch (clash.resource) {
    case ClashResource::Instructor:
        resource = QStringLiteral("prowadzący ") + clash.what;
        break;
    case ClashResource::Place:
        resource = QStringLiteral("miejsce ") + clash.what;
        break;
    case ClashResource::Group:
        resource =
            clash.what.isEmpty() ? QStringLiteral("zajęcia całego cyklu") : QStringLiteral("grupa ") + clash.what;
        break;
    case ClashResource::Device:
        resource =
            QStringLiteral("urządzenie ") + clash.what.trimmed() + QStringLiteral(" (ID %1)").arg(clash.deviceId);
        break;
    }
    return resource + QStringLiteral(" – cykl „") + clash.otherCycleName + QStringLiteral("”, ") +
           QLocale().toString(clash.date, QLocale::ShortFormat) + QStringLiteral(", ") + timeText(clash.otherStart) +
           QStringLiteral("–") + timeText(clash.otherEnd);
}

// The aliases PLACE, WORKER and DEVICES are the names ReadScheduledClass looks for. The place is
// "name - city", with the city part dropped when it is null or empty. A worker without a first
// name or surname gets a stray space, which the reader trims. The device subselect counts only
// committed rows of classes with TrSubNr above 0, and cuts the list at DeviceListLength
// characters.
ListQuery ScheduledClassesQuery(const QString& from, const QString& where)
{
    return ListQuery(QStringLiteral("Select S.ID_TrSub,S.TrSubNr,S.ID_Tr,T.TrName,T.ID_TrPlace,"))
        .line(QStringLiteral("(Coalesce(TP.PlName,'')||Coalesce(' - '||NullIf(TP.PlCity,''),'')) as PLACE,"))
        .line(QStringLiteral("S.ID_WORKER,(Coalesce(P.PName,'')||' '||Coalesce(P.PSurname,'')) as WORKER,"))
        .line(QStringLiteral("S.ClassGroup,J.SubName,S.DATE_START,S.TIME_START,S.TIME_END,"))
        // Device ids only, in a short column: the rows of a month travel to the
        // window in one go, and every byte of a wide column travels with each.
        .line(QStringLiteral("(Select Cast(Substring(List(D.ID_Device,',') from 1 for %1) as VarChar(%1) "
                             "character set ASCII)")
                  .arg(DeviceListLength))
        .line(QStringLiteral(" From TrDev D"))
        .line(QStringLiteral(" Where S.TrSubNr>0 and D.TrSubNr=S.TrSubNr and ") +
              CommittedDeviceRow(QStringLiteral("D")) + QStringLiteral(") as DEVICES"))
        .line(from)
        .line(QStringLiteral("left join Training T on T.ID_Tr=S.ID_Tr"))
        .line(QStringLiteral("left join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("left join Persons P on P.ID_Persons=S.ID_WORKER"))
        .line(QStringLiteral("left join Subjects J on J.ID_Sub=S.ID_Sub"))
        .line(QStringLiteral("Where ") + where)
        .line(QStringLiteral("Order by S.DATE_START, S.TIME_START, S.ID_TrSub"));
}

ListQuery ScheduledClassesQuery(const QDate& from, const QDate& to)
{
    // Both ends are bound into "between", so they are inclusive: FindClashes passes the same date
    // twice to get a single day.
    return ScheduledClassesQuery(QStringLiteral("From TrSub S"), QStringLiteral("S.DATE_START between :dfrom and :dto"))
        .bind(QStringLiteral("dfrom"), from)
        .bind(QStringLiteral("dto"), to);
}

ScheduledClass ReadScheduledClass(const QStringList& fields, const QVector<QVariant>& row)
{
    // Each column name is found by a case-insensitive scan of `fields`. A missing column yields a
    // null QVariant, which the reader turns into 0, an empty string or an invalid date or time.
    return ReadScheduledClass([&](const QString& name) {
        for (int k = 0; k < fields.size(); ++k)
            if (fields[k].compare(name, Qt::CaseInsensitive) == 0)
                return row.value(k);
        return QVariant();
    });
}

ScheduledClass ReadScheduledClass(const std::function<QVariant(const QString& field)>& read)
{
    const auto value = [&read](const char* name) { return read(QString::fromLatin1(name)); };
    ScheduledClass c;
    c.id = value("ID_TRSUB").toInt();
    c.number = value("TRSUBNR").toInt();
    c.cycleId = value("ID_TR").toInt();
    c.cycleName = value("TRNAME").toString();
    c.placeId = value("ID_TRPLACE").toInt();
    c.placeName = value("PLACE").toString();
    c.workerId = value("ID_WORKER").toInt();
    c.workerName = value("WORKER").toString().trimmed();
    c.group = value("CLASSGROUP").toString();
    c.subject = value("SUBNAME").toString();
    const QVariant date = value("DATE_START");
    // Firebird-style DATE columns may arrive as date-times, and only the date part is kept.
    c.date = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate();
    const QVariant start = value("TIME_START"), end = value("TIME_END");
    // A null start or end leaves that time invalid, so isTimed() is false and the class clashes
    // with nothing.
    if (!start.isNull())
        c.start = timeOf(start);
    if (!end.isNull())
        c.end = timeOf(end);
    const QString devices = value("DEVICES").toString();
    QStringList ids = devices.split(u',', Qt::SkipEmptyParts);
    // A list cut at its length may end in part of an id.
    if (devices.size() >= DeviceListLength && !ids.isEmpty())
        ids.removeLast();
    // Non-numeric pieces and ids of 0 or below are skipped. Names stay empty here.
    for (const QString& id : std::as_const(ids))
        if (id.toInt() > 0)
            c.devices.insert(id.toInt(), QString());
    return c;
}

namespace {

QList<ScheduledClass> classesOf(db::Database& base, const QDate& date)
{
    db::Query q(&base);
    ScheduledClassesQuery(date, date).bindTo(q);
    q.open();
    QList<ScheduledClass> list;
    while (q.next())
        list.append(ReadScheduledClass(q.fieldNames(), q.row()));
    return list;
}

// The devices of clashes as the user knows them: "brand model".
void nameDevices(db::Database& base, QList<Clash>& clashes)
{
    // One query object is reused. It is closed after each lookup so it can be reopened with the
    // next id. A device that is not found keeps an empty name, and ClashText then shows only its
    // id.
    db::Query q(&base);
    for (Clash& c : clashes) {
        // Clashes that already have a name, from the editor's map, need no lookup.
        if (c.resource != ClashResource::Device || !c.what.isEmpty())
            continue;
        q.setSql(QStringLiteral("Select Brand,Model From Device Where ID_Device=:id"));
        q.bind(QStringLiteral("id"), c.deviceId);
        q.open();
        if (q.next())
            c.what = (q.asString(QStringLiteral("BRAND")) + u' ' + q.asString(QStringLiteral("MODEL"))).trimmed();
        q.close();
    }
}

} // namespace

QList<Clash> FindClashes(db::Database& base, const ScheduledClass& slot)
{
    QList<Clash> found;
    // An untimed slot returns before any database access.
    if (!slot.isTimed())
        return found;
    for (const ScheduledClass& other : classesOf(base, slot.date))
        found += ClashesBetween(slot, other);
    nameDevices(base, found);
    return found;
}

QHash<int, QList<Clash>> ClashesAmong(const QList<ScheduledClass>& classes)
{
    // Only classes of one date can clash: sort by date and start, and compare
    // each class with those that start before it ends.
    QList<const ScheduledClass*> timed;
    // Pointers into `classes` are kept, so the list must stay unchanged during the call.
    for (const ScheduledClass& c : classes)
        if (c.isTimed())
            timed.append(&c);
    std::sort(timed.begin(), timed.end(), [](const ScheduledClass* a, const ScheduledClass* b) {
        return a->date != b->date ? a->date < b->date : a->start < b->start;
    });
    QHash<int, QList<Clash>> result;
    // Because the list is sorted, the inner loop stops at the first class that starts at or after
    // the end of class i. No later class can overlap it. For 08–10, 09–11 and 10–12, i=0 is
    // compared with 09–11 and stops at 10–12.
    for (int i = 0; i < timed.size(); ++i)
        for (int k = i + 1; k < timed.size() && timed[k]->date == timed[i]->date && timed[k]->start < timed[i]->end;
             ++k) {
            const QList<Clash> ab = ClashesBetween(*timed[i], *timed[k]);
            // Classes without any clash get no entry in the result.
            if (ab.isEmpty())
                continue;
            result[timed[i]->id] += ab;
            // The reversed call makes the second class's entries name the first one as "other",
            // with its own names preferred.
            result[timed[k]->id] += ClashesBetween(*timed[k], *timed[i]);
        }
    return result;
}

QMap<int, Clash> BookedDevices(db::Database& base, const QDate& date, const QTime& start, const QTime& end, int classId)
{
    QMap<int, Clash> booked;
    // The slot has no worker, place or cycle, so only device clashes can come from it.
    ScheduledClass slot;
    slot.id = classId;
    slot.date = date;
    slot.start = start;
    slot.end = end;
    if (!slot.isTimed())
        return booked;
    const QList<ScheduledClass> others = classesOf(base, date);
    // The slot claims every device used on the date, so ClashesBetween reports every device of
    // each overlapping class. The check on classId still drops the edited class's own row.
    for (const ScheduledClass& other : others)
        for (auto it = other.devices.cbegin(); it != other.devices.cend(); ++it)
            slot.devices.insert(it.key(), it.value());
    QList<Clash> devices;
    for (const ScheduledClass& other : others)
        for (const Clash& clash : ClashesBetween(slot, other))
            if (clash.resource == ClashResource::Device)
                devices.append(clash);
    nameDevices(base, devices);
    // Only the first clash of each device is kept, which means the earliest class in statement
    // order.
    for (const Clash& clash : std::as_const(devices))
        if (!booked.contains(clash.deviceId))
            booked.insert(clash.deviceId, clash);
    return booked;
}
