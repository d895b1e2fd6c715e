/*
 * Turns scheduled classes into iCalendar files with libical, and reads those classes from the
 * shared connection for a cycle, a participant or an instructor. CalendarFile() is the core. It
 * builds a PUBLISH calendar holding the Warsaw VTIMEZONE, cut near the earliest class, and one
 * VEVENT per dated class. Each event's UID comes only from the class id. ExportCalendar() saves
 * such a file where the user chooses. ScheduleMails() builds one BulkMailItem per participant of a
 * cycle who has not resigned, each carrying that person's own classes as an attachment.
 */
#include "services/calendarfile.h"

#include "core/clock.h"
#include "core/safefile.h"
#include "db/datamodule.h"
#include "db/listquery.h"
#include "db/query.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <libical/ical.h>
#include <memory>

namespace {

// Used three ways: to look up libical's built-in zone, as the events' TZID parameter and as
// X-WR-TIMEZONE. They must agree.
const char* const ZoneId = "Europe/Warsaw";

// Frees a component with all its children. A component added to a parent is released first, so the
// parent owns it.
struct ComponentDeleter
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Plain wall-clock fields without a zone; zoned() or icaltime_set_timezone() gives them one.
icaltimetype localTime(const QDate& date, const QTime& time)
{
    icaltimetype t = icaltime_null_time();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.hour = time.hour();
    t.minute = time.minute();
    t.second = time.second();
    t.is_date = 0;
    return t;
}

// A date-only value, as all-day events use.
icaltimetype dayOf(const QDate& date)
{
    icaltimetype t = icaltime_null_date();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    return t;
}

icaltimetype utcTime(const QDateTime& moment)
{
    // The moment is converted to UTC before its fields are copied; only then does marking it UTC
    // keep the same instant.
    const QDateTime utc = moment.toUTC();
    icaltimetype t = localTime(utc.date(), utc.time());
    return icaltime_set_timezone(&t, icaltimezone_get_utc_timezone());
}

// A date-time of the zone: the value carries the TZID parameter of the
// VTIMEZONE that the file holds.
icalproperty* zoned(icalproperty* property)
{
    icalproperty_add_parameter(property, icalparameter_new_tzid(ZoneId));
    return property;
}

// The VTIMEZONE of Europe/Warsaw from the system's zone data, named by its
// plain zone name and cut to the rules in force from `from` on.
Component warsawZone(const QDate& from)
{
    icaltimezone* zone = icaltimezone_get_builtin_timezone(ZoneId);
    // Without zone data this returns null, and the calendar is written without a VTIMEZONE.
    if (!zone)
        return nullptr;
    // Truncation and later freeing work on a clone, so libical's shared built-in zone stays
    // untouched.
    Component vtz(icalcomponent_new_clone(icaltimezone_get_component(zone)));
    // Rules are kept from 1 January of the year before the earliest class, e.g. a first class in
    // year Y keeps them from Y−1. Without any dated class they are kept from 1990.
    const QDate start = from.isValid() ? QDate(from.year() - 1, 1, 1) : QDate(1990, 1, 1);
    icaltimezone_truncate_vtimezone(vtz.get(), utcTime(QDateTime(start, QTime(0, 0), QTimeZone::utc())),
                                    icaltime_null_time(), 1);
    // The built-in TZID carries libical's prefix. Renaming it to the plain zone name makes it
    // match the TZID parameter the events carry.
    if (icalproperty* tzid = icalcomponent_get_first_property(vtz.get(), ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(tzid, ZoneId);
    // The location property names libical's own prefix; the TZID says it all.
    while (icalproperty* x = icalcomponent_get_first_property(vtz.get(), ICAL_X_PROPERTY)) {
        icalcomponent_remove_property(vtz.get(), x);
        icalproperty_free(x);
    }
    return vtz;
}

QString summaryOf(const ScheduledClass& c)
{
    // An empty subject falls back to the cycle name. A group "A" turns "Excel" into "Excel (grupa
    // A)".
    QString summary = c.subject.trimmed().isEmpty() ? c.cycleName : c.subject.trimmed();
    if (!c.group.trimmed().isEmpty())
        summary += QStringLiteral(" (grupa ") + c.group.trimmed() + u')';
    return summary;
}

QString descriptionOf(const ScheduledClass& c)
{
    // Only non-empty fields get a line, except the cycle line, which is always there.
    QStringList lines;
    lines << QStringLiteral("Szkolenie: ") + c.cycleName;
    if (!c.subject.trimmed().isEmpty())
        lines << QStringLiteral("Temat: ") + c.subject.trimmed();
    if (!c.workerName.trimmed().isEmpty())
        lines << QStringLiteral("Prowadzący: ") + c.workerName.trimmed();
    if (!c.group.trimmed().isEmpty())
        lines << QStringLiteral("Grupa: ") + c.group.trimmed();
    return lines.join(u'\n');
}

QList<ScheduledClass> readClasses(const ListQuery& statement)
{
    // Each row is turned into a class by its field names, so the select list of
    // ScheduledClassesQuery decides what is filled.
    db::Query q(&DM().DB_Corvex);
    statement.bindTo(q);
    q.open();
    QList<ScheduledClass> list;
    while (q.next())
        list.append(ReadScheduledClass(q.fieldNames(), q.row()));
    return list;
}

} // namespace

QString ClassEventUid(int classId)
{
    // The UID depends only on the class id, so every file gives the same class the same UID.
    return QStringLiteral("zajecia-%1@orvento").arg(classId);
}

QByteArray CalendarFile(const QList<ScheduledClass>& classes, const QString& name, const QDateTime& stamp)
{
    Component calendar(icalcomponent_vanew(ICAL_VCALENDAR_COMPONENT, icalproperty_new_prodid("-//Taldrin//Orvento//PL"),
                                           icalproperty_new_version("2.0"), icalproperty_new_calscale("GREGORIAN"),
                                           icalproperty_new_method(ICAL_METHOD_PUBLISH), nullptr));
    icalproperty* calName = icalproperty_new_x(name.toUtf8().constData());
    icalproperty_set_x_name(calName, "X-WR-CALNAME");
    icalcomponent_add_property(calendar.get(), calName);
    icalproperty* calZone = icalproperty_new_x(ZoneId);
    icalproperty_set_x_name(calZone, "X-WR-TIMEZONE");
    icalcomponent_add_property(calendar.get(), calZone);

    // The earliest valid date decides how far back the zone is kept; undated classes are ignored
    // here as below.
    QDate first;
    for (const ScheduledClass& c : classes)
        if (c.date.isValid() && (!first.isValid() || c.date < first))
            first = c.date;
    if (Component vtz = warsawZone(first))
        icalcomponent_add_component(calendar.get(), vtz.release());

    // All events of one file share one DTSTAMP.
    const icaltimetype dtstamp = utcTime(stamp);
    for (const ScheduledClass& c : classes) {
        // Undated classes are left out; ExportCalendar() counts them the same way.
        if (!c.date.isValid())
            continue;
        icalcomponent* event = icalcomponent_new_vevent();
        icalcomponent_add_property(event, icalproperty_new_uid(ClassEventUid(c.id).toUtf8().constData()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(dtstamp));
        if (c.isTimed()) {
            icalcomponent_add_property(event, zoned(icalproperty_new_dtstart(localTime(c.date, c.start))));
            icalcomponent_add_property(event, zoned(icalproperty_new_dtend(localTime(c.date, c.end))));
        } else {
            icalcomponent_add_property(event, icalproperty_new_dtstart(dayOf(c.date)));
            icalcomponent_add_property(event, icalproperty_new_dtend(dayOf(c.date.addDays(1))));
        }
        icalcomponent_add_property(event, icalproperty_new_summary(summaryOf(c).toUtf8().constData()));
        if (!c.placeName.trimmed().isEmpty())
            icalcomponent_add_property(event, icalproperty_new_location(c.placeName.trimmed().toUtf8().constData()));
        icalcomponent_add_property(event, icalproperty_new_description(descriptionOf(c).toUtf8().constData()));
        icalcomponent_add_component(calendar.get(), event);
    }
    // The _r variant hands over its buffer; it is copied into the QByteArray before libical frees
    // it.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

QList<ScheduledClass> CycleClasses(int cycleId)
{
    return readClasses(ScheduledClassesQuery(QStringLiteral("From TrSub S"), QStringLiteral("S.ID_Tr=:idtr"))
                           .bind(QStringLiteral("idtr"), cycleId));
}

QList<ScheduledClass> ParticipantClasses(int personId, int cycleId)
{
    // Two enrolments in one cycle would list its classes twice.
    QList<ScheduledClass> unique;
    // Keeps the first occurrence of each class id, in the query's order.
    QSet<int> seen;
    // A class is listed when either the enrolment or the class has no group, or both name the same
    // one. For an enrolment whose DATE_INTER is past the fixed date, only classes starting before
    // DATE_INTER are listed. A cycleId of 0 or less lists the classes of all the person's cycles.
    ListQuery statement =
        ScheduledClassesQuery(QStringLiteral("From TrStud E join TrSub S on S.ID_Tr=E.ID_Tr"),
                              QStringLiteral("E.ID_Persons=:idp and (Coalesce(E.ClassGroup,'')='' or "
                                             "Coalesce(S.ClassGroup,'')='' or S.ClassGroup=E.ClassGroup) and "
                                             "(E.DATE_INTER is null or E.DATE_INTER<='1906-11-04' or "
                                             "S.DATE_START<E.DATE_INTER)") +
                                  (cycleId > 0 ? QStringLiteral(" and E.ID_Tr=:idtr") : QString()));
    statement.bind(QStringLiteral("idp"), personId);
    if (cycleId > 0)
        statement.bind(QStringLiteral("idtr"), cycleId);
    const QList<ScheduledClass> all = readClasses(statement);
    for (const ScheduledClass& c : all)
        if (!seen.contains(c.id)) {
            seen.insert(c.id);
            unique.append(c);
        }
    return unique;
}

QList<ScheduledClass> InstructorClasses(int workerId)
{
    return readClasses(ScheduledClassesQuery(QStringLiteral("From TrSub S"), QStringLiteral("S.ID_WORKER=:idw"))
                           .bind(QStringLiteral("idw"), workerId));
}

bool ExportCalendar(const QList<ScheduledClass>& classes, const QString& name, const QString& proposedName)
{
    // Each run of characters not allowed in Windows file names becomes one "_": "A/B: C" gives
    // "A_B_ C".
    QString proposal = proposedName.trimmed();
    proposal.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|]+)")), QStringLiteral("_"));
    const QString file =
        FileDialog::getSaveFileName(nullptr, QStringLiteral("Eksportuj do kalendarza (.ics)"),
                                    proposal + QStringLiteral(".ics"), QStringLiteral("Kalendarz iCalendar (*.ics)"));
    // Cancelling the file dialog gives an empty name; nothing is written.
    if (file.isEmpty())
        return false;
    QString error;
    if (!saveFile(file, CalendarFile(classes, name, rt::now()), &error)) {
        Msg::error(error);
        return false;
    }
    int events = 0;
    for (const ScheduledClass& c : classes)
        events += c.date.isValid() ? 1 : 0;
    Msg::information(QStringLiteral("Zapisano kalendarz: %1 (zajęć: %2).").arg(file).arg(events));
    return true;
}

QList<BulkMailItem> ScheduleMails(int cycleId)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select TrName From Training Where ID_Tr=:idtr"));
    q.bind(QStringLiteral("idtr"), cycleId);
    q.open();
    // An unknown cycle gives an empty name, used in the subject, body and file name alike.
    const QString cycle = q.next() ? q.asString(QStringLiteral("TRNAME")) : QString();
    q.close();
    // Participants who have not resigned, in the order of the cycle's list.
    q.setSql(QStringLiteral("Select E.ID_Persons,P.PName,P.PSurname,P.MAIL1 From TrStud E"));
    q.addLine(QStringLiteral("join PERSONS P on P.ID_PERSONS=E.ID_Persons"));
    q.addLine(QStringLiteral("Where E.ID_Tr=:idtr and (E.DATE_INTER is null or E.DATE_INTER<='1906-11-04')"));
    q.addLine(QStringLiteral("Order by P.PSurname, P.PName"));
    q.bind(QStringLiteral("idtr"), cycleId);
    q.open();
    struct Person
    {
        int id;
        QString name;
        QString mail;
    };
    QList<Person> people;
    while (q.next())
        people.append({q.asInt(QStringLiteral("ID_PERSONS")),
                       (q.asString(QStringLiteral("PSURNAME")) + u' ' + q.asString(QStringLiteral("PNAME"))).trimmed(),
                       q.asString(QStringLiteral("MAIL1")).trimmed()});
    q.close();

    QString fileName = QStringLiteral("Harmonogram ") + cycle + QStringLiteral(".ics");
    fileName.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|]+)")), QStringLiteral("_"));
    // One stamp for every attachment of the batch, so all files carry the same DTSTAMP.
    const QDateTime stamp = rt::now();
    QList<BulkMailItem> items;
    for (const Person& p : std::as_const(people)) {
        // Each person's file holds only their own classes, filtered by group and resignation as in
        // ParticipantClasses().
        const QList<ScheduledClass> classes = ParticipantClasses(p.id, cycleId);
        BulkMailItem item;
        item.name = p.name;
        item.address = p.mail;
        item.subject = QStringLiteral("Harmonogram zajęć: ") + cycle;
        item.body = QStringLiteral("Dzień dobry,\n\nw załączniku przesyłamy harmonogram zajęć szkolenia „%1” "
                                   "(zajęć: %2) jako plik kalendarza. Po otwarciu pliku zajęcia trafią do "
                                   "kalendarza w telefonie lub programie pocztowym; plik przesłany po zmianach "
                                   "w harmonogramie zaktualizuje je.\n")
                        .arg(cycle)
                        .arg(classes.size());
        item.attachments.append({fileName, CalendarFile(classes, cycle, stamp), QStringLiteral("text/calendar")});
        item.logRecordId = p.id;
        items.append(item);
    }
    return items;
}
