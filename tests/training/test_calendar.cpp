/*
 * Tests the iCalendar export of scheduled classes and the week and month calendar window. Exported
 * files are read by an independent reader: parseWithIcalendar runs python3 with the icalendar
 * package and returns JSON, and uids and eventOf search that JSON. The tests check which classes
 * go into a cycle's, participant's or instructor's file and the file dialog and message boxes
 * around an export, captured by FileDialog::Script and Msg::Script. They also check schedule mails
 * sent to a local SmtpServer, and ClassCalendar's date range, clash marking, filters, editing by
 * double click and month layout. The calendar tests wait for the loaded signal through a
 * QSignalSpy before they read any results.
 */
#include "core/safefile.h"
#include "mail/bulkmailer.h"
#include "mail/mailsettings.h"
#include "people/students.h"
#include "services/calendarfile.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/mail/smtpserver.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/calendar.h"
#include "training/edit_trsub.h"
#include "training/trainings.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeEdit>

using namespace testsupport;

namespace {

// Reads a calendar file with Python's icalendar package, an independent
// reader: one object per VEVENT with its UID, start and end (ISO text in the
// event's own zone), the zone's name, summary, location and description,
// plus the TZIDs of the file's VTIMEZONEs.
QJsonObject parseWithIcalendar(const QString& path)
{
    // The script gets the file path as sys.argv[1]; for a date-only start the date has no tzinfo,
    // so 'zone' is the empty string.
    const char* script = R"(
import icalendar, json, sys
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
events = []
for ev in cal.walk('VEVENT'):
    start, end = ev.decoded('dtstart'), ev.decoded('dtend')
    events.append({'uid': str(ev['uid']), 'start': start.isoformat(), 'end': end.isoformat(),
                   'zone': str(getattr(start, 'tzinfo', None) or ''), 'summary': str(ev.get('summary', '')),
                   'location': str(ev.get('location', '')), 'description': str(ev.get('description', ''))})
zones = [str(tz['tzid']) for tz in cal.walk('VTIMEZONE')]
print(json.dumps({'events': events, 'zones': zones}))
)";
    QProcess python;
    // The interpreter path is absolute and needs the icalendar package installed.
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, QString::fromUtf8(script), path});
    // On a 30-second timeout or a nonzero exit the reader's stderr is logged and an empty object
    // returned; its "events" then reads as an empty array, so the comparisons fail instead of
    // crashing.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    // The script prints a single JSON object holding events and zones.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QStringList uids(const QJsonObject& parsed)
{
    QStringList list;
    for (const QJsonValue& e : parsed.value(u"events"_qs).toArray())
        list << e.toObject().value(u"uid"_qs).toString();
    // Sorted so the order of the VEVENTs in the file does not matter.
    list.sort();
    return list;
}

QJsonObject eventOf(const QJsonObject& parsed, const QString& uid)
{
    for (const QJsonValue& e : parsed.value(u"events"_qs).toArray())
        if (e.toObject().value(u"uid"_qs).toString() == uid)
            return e.toObject();
    // No event with that UID gives an empty object, whose fields read as empty strings.
    return {};
}

// The calendar's colour under the frame of class `id`.
QColor frameColour(ClassCalendar& calendar, int id)
{
    // rectOf is in the view's coordinates, the same as the grabbed image, so the pixel one past
    // the left edge at mid-height lies on the block's frame.
    const QRect r = calendar.view()->rectOf(id);
    const QImage image = calendar.view()->grab().toImage();
    return image.pixelColor(r.left() + 1, r.center().y());
}

} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void calendarFilesParseWithStableUids();
    void participantAndInstructorFiles();
    void exportWritesThroughTheFileDialog();
    void cycleAndParticipantListsExport();
    void scheduleMailParsesBack();
    void weekViewMarksClashesAndFilters();
    void doubleClickEditsAndReloads();
    void monthViewShowsTheMonth();
};

void TestCalendar::calendarFilesParseWithStableUids()
{
    TrainingDb db;
    db.addPlace(10, u"Sala A"_qs, u"Kraków"_qs);
    db.addCycle(1, u"Excel 1/2024"_qs, Today, Today, 10);
    const int instructor = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int subject = db.addSubject(3, u"Tabele przestawne"_qs);
    // Winter time, summer time, and a class without times.
    const int winter =
        db.addClass({1, 1, QDate(2024, 3, 15), QTime(9, 0), QTime(12, 30), u"A"_qs, subject, instructor});
    const int summer = db.addClass({1, 2, QDate(2024, 7, 2), QTime(16, 0), QTime(18, 0), {}, subject, instructor});
    const int allDay = db.addClass({1, 3, QDate(2024, 7, 3), {}, {}, {}, subject, 0});
    // Clearing both times in SQL turns this class into an all-day event.
    db.exec(u"Update TrSub Set TIME_START=null, TIME_END=null Where ID_TrSub=:id"_qs, {{u"id"_qs, allDay}});
    // With no date this class is left out of the file, so three events are expected.
    db.addClass({1, 4, QVariant(), QTime(9, 0), QTime(10, 0)}); // no date: not in the file

    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.ics"_qs), second = dir.filePath(u"second.ics"_qs);
    // The third argument differs between the two exports: Today at 10:00 here, the next day at
    // 09:00 below.
    QVERIFY(saveFile(first, CalendarFile(CycleClasses(1), u"Excel"_qs, QDateTime(Today, QTime(10, 0)))));
    // The class moves; a second export keeps every UID.
    db.exec(u"Update TrSub Set TIME_START='10:00', TIME_END='13:00' Where ID_TrSub=:id"_qs, {{u"id"_qs, winter}});
    QVERIFY(saveFile(second, CalendarFile(CycleClasses(1), u"Excel"_qs, QDateTime(Today.addDays(1), QTime(9, 0)))));

    const QJsonObject one = parseWithIcalendar(first), two = parseWithIcalendar(second);
    QCOMPARE(one.value(u"events"_qs).toArray().size(), 3);
    // UIDs come from class ids through ClassEventUid, so moving a class and exporting again keeps
    // every UID.
    QCOMPARE(uids(one), uids(two));
    QCOMPARE(uids(one), (QStringList{ClassEventUid(winter), ClassEventUid(summer), ClassEventUid(allDay)}));
    // The file holds a VTIMEZONE for Europe/Warsaw.
    QCOMPARE(one.value(u"zones"_qs).toArray().first().toString(), u"Europe/Warsaw"_qs);

    const QJsonObject w1 = eventOf(one, ClassEventUid(winter)), w2 = eventOf(two, ClassEventUid(winter));
    QCOMPARE(w1.value(u"start"_qs).toString(), u"2024-03-15T09:00:00+01:00"_qs);
    QCOMPARE(w1.value(u"end"_qs).toString(), u"2024-03-15T12:30:00+01:00"_qs);
    QCOMPARE(w1.value(u"zone"_qs).toString(), u"Europe/Warsaw"_qs);
    QCOMPARE(w2.value(u"start"_qs).toString(), u"2024-03-15T10:00:00+01:00"_qs);
    // The summary is the subject with the group in parentheses; the location is the place and its
    // town joined by " - ".
    QCOMPARE(w1.value(u"summary"_qs).toString(), u"Tabele przestawne (grupa A)"_qs);
    QCOMPARE(w1.value(u"location"_qs).toString(), u"Sala A - Kraków"_qs);
    QVERIFY(w1.value(u"description"_qs).toString().contains(u"Prowadzący: Jan Nowak"_qs));
    QVERIFY(w1.value(u"description"_qs).toString().contains(u"Szkolenie: Excel 1/2024"_qs));
    const QJsonObject s = eventOf(one, ClassEventUid(summer));
    QCOMPARE(s.value(u"start"_qs).toString(), u"2024-07-02T16:00:00+02:00"_qs);
    const QJsonObject d = eventOf(one, ClassEventUid(allDay));
    // A class without times is a date-only event whose end is the next day: 2024-07-03 to
    // 2024-07-04.
    QCOMPARE(d.value(u"start"_qs).toString(), u"2024-07-03"_qs);
    QCOMPARE(d.value(u"end"_qs).toString(), u"2024-07-04"_qs);
}

void TestCalendar::participantAndInstructorFiles()
{
    TrainingDb db;
    db.addCycle(1, u"Grupowy"_qs, Today, Today);
    db.addCycle(2, u"Bez grup"_qs, Today, Today);
    db.addCycle(3, u"Obcy"_qs, Today, Today);
    const int lead = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int a = db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0), u"A"_qs, 0, lead});
    db.addClass({1, 2, Today, QTime(8, 0), QTime(9, 0), u"B"_qs});
    const int whole = db.addClass({1, 3, Today.addDays(1), QTime(8, 0), QTime(9, 0), {}});
    const int early = db.addClass({2, 4, Today, QTime(10, 0), QTime(11, 0), u"B"_qs, 0, lead});
    db.addClass({2, 5, Today.addDays(30), QTime(10, 0), QTime(11, 0), u"B"_qs});
    db.addClass({3, 6, Today, QTime(10, 0), QTime(11, 0), {}});
    const int person = db.addPerson(u"Ola"_qs, u"Kot"_qs);
    const int inGroup = db.enrol(1, person);
    // Ola is put in group A in cycle 1 only; her enrolment in cycle 2 has no group.
    db.exec(u"Update TrStud Set ClassGroup='A' Where ID_TrStud=:id"_qs, {{u"id"_qs, inGroup}});
    // Resigned from cycle 2 after its first class.
    db.enrol(2, person, Today.addDays(10));

    auto ids = [](const QList<ScheduledClass>& classes) {
        QList<int> list;
        for (const ScheduledClass& c : classes)
            list << c.id;
        std::sort(list.begin(), list.end());
        return list;
    };
    // From cycle 1 she gets a (her group) and whole (no group) but not group B's class. From cycle
    // 2 she gets early, held before her resignation at Today+10, but not the class at Today+30.
    // From cycle 3 she gets nothing, as she is not enrolled there.
    QCOMPARE(ids(ParticipantClasses(person)), (QList<int>{a, whole, early}));
    // The instructor's list has only the two classes where lead is set as instructor.
    QCOMPARE(ids(InstructorClasses(lead)), (QList<int>{a, early}));
}

void TestCalendar::exportWritesThroughTheFileDialog()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0)});
    db.addClass({1, 2, Today.addDays(1), QTime(8, 0), QTime(9, 0)});
    QTemporaryDir dir;
    const QString target = dir.filePath(u"kurs.ics"_qs);
    {
        Msg::Script boxes;
        FileDialog::Script files;
        files.next(target);
        // The third argument gives the proposed file name, with ':' and '/' turned into '_':
        // "Kurs: 1/2024" becomes "Kurs_ 1_2024.ics"; the success message counts the 2 classes.
        QVERIFY(ExportCalendar(CycleClasses(1), u"Kurs"_qs, u"Kurs: 1/2024"_qs));
        QCOMPARE(files.proposals.value(0), u"Kurs_ 1_2024.ics"_qs);
        QCOMPARE(boxes.texts(), QStringList{u"Zapisano kalendarz: %1 (zajęć: 2)."_qs.arg(target)});
        QCOMPARE(parseWithIcalendar(target).value(u"events"_qs).toArray().size(), 2);
    }
    {
        // A folder that cannot be written: the reason, no file, no success.
        Msg::Script boxes;
        FileDialog::Script files;
        // The folder "brak" does not exist in the temporary directory, so the save fails.
        const QString missing = dir.filePath(u"brak/kurs.ics"_qs);
        files.next(missing);
        QVERIFY(!ExportCalendar(CycleClasses(1), u"Kurs"_qs, u"Kurs"_qs));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, Msg::Kind::Error);
        QVERIFY2(boxes.shown[0].text.startsWith(u"Nie można zapisać pliku"_qs), qPrintable(boxes.shown[0].text));
        QVERIFY(!QFile::exists(missing));
    }
}

// The commands of the cycle list and of the participant list export the
// current row's classes.
void TestCalendar::cycleAndParticipantListsExport()
{
    TrainingDb db;
    // Operator kestr is granted P51 before the lists open.
    db.grant(1, u"kestr"_qs, {u"P51"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addCycle(2, u"Inny"_qs, Today, Today);
    const int a = db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0), u"A"_qs});
    const int b = db.addClass({1, 2, Today, QTime(8, 0), QTime(9, 0), u"B"_qs});
    const int other = db.addClass({2, 3, Today, QTime(10, 0), QTime(11, 0)});
    const int person = db.addPerson(u"Ola"_qs, u"Kot"_qs);
    // Enrols Ola and puts her in group A in one step.
    db.exec(u"Update TrStud Set ClassGroup='A' Where ID_TrStud=:id"_qs, {{u"id"_qs, db.enrol(1, person)}});
    QTemporaryDir dir;
    Msg::Script boxes;
    FileDialog::Script files;
    {
        Trainings list;
        list.resize(1200, 700);
        list.show();
        QTRY_VERIFY(list.loaded());
        QVERIFY(settled(list));
        // locate selects the row that the export command then acts on.
        QVERIFY(list.locate(1));
        files.next(dir.filePath(u"cykl.ics"_qs));
        list.command(u"ExportIcsItem"_qs)->trigger();
    }
    // The cycle's file has the classes of both groups of cycle 1 and none of cycle 2.
    QCOMPARE(uids(parseWithIcalendar(dir.filePath(u"cykl.ics"_qs))), (QStringList{ClassEventUid(a), ClassEventUid(b)}));
    {
        Students list;
        list.resize(1100, 600);
        list.show();
        QTRY_VERIFY(list.loaded());
        QVERIFY(settled(list));
        QVERIFY(list.locate(person));
        files.next(dir.filePath(u"osoba.ics"_qs));
        list.command(u"ExportIcsItem"_qs)->trigger();
    }
    // Ola's file has only her group A class from cycle 1.
    QCOMPARE(uids(parseWithIcalendar(dir.filePath(u"osoba.ics"_qs))), QStringList{ClassEventUid(a)});
    // Proposals are collected in the order of the exports: the cycle file is named after the
    // cycle, the person's after "Zajęcia" and the full name.
    QCOMPARE(files.proposals, (QStringList{u"Kurs.ics"_qs, u"Zajęcia Ola Kot.ics"_qs}));
    // One information box for each successful export.
    QCOMPARE(boxes.count(Msg::Kind::Information), 2);
    Q_UNUSED(other)
}

// Each participant's schedule goes to the real SMTP server as an .ics
// attachment of his own group's classes and reads back as a calendar.
void TestCalendar::scheduleMailParsesBack()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs Excel"_qs, Today, Today);
    const int a = db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0), u"A"_qs});
    db.addClass({1, 2, Today, QTime(8, 0), QTime(9, 0), u"B"_qs});
    const int whole = db.addClass({1, 3, Today.addDays(1), QTime(8, 0), QTime(9, 0)});
    const int ola = db.addPerson(u"Ola"_qs, u"Kot"_qs, u"ola@odbiorca.example"_qs);
    db.exec(u"Update TrStud Set ClassGroup='A' Where ID_TrStud=:id"_qs, {{u"id"_qs, db.enrol(1, ola)}});
    db.enrol(1, db.addPerson(u"Jan"_qs, u"Bez"_qs));
    // There is one item per enrolled participant, including the one without an address.
    const QList<BulkMailItem> items = ScheduleMails(1);
    QCOMPARE(items.size(), 2);

    testsupport::SmtpServer server;
    QVERIFY(server.isRunning());
    OutgoingMailSettings settings;
    settings.host = u"127.0.0.1"_qs;
    settings.port = server.port();
    settings.signOn = u"szkola.example"_qs;
    settings.envelopeFrom = u"biuro@szkola.example"_qs;
    settings.fromHeader = settings.envelopeFrom;
    BulkMailer mailer;
    mailer.setSettings(settings);
    QSignalSpy finished(&mailer, &BulkMailer::finished);
    mailer.start(items);
    QVERIFY(finished.wait(30000));
    QCOMPARE(mailer.results().value(0).status, BulkMailResult::Skipped); // Bez Jan: no address
    // Only the item with an address is sent, so the server should get one message.
    QCOMPARE(mailer.results().value(1).status, BulkMailResult::Sent);

    const auto mails = server.messages(1, 5000);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails[0].recipients, QStringList{u"ola@odbiorca.example"_qs});
    QCOMPARE(mails[0].subject, u"Harmonogram zajęć: Kurs Excel"_qs);
    QCOMPARE(mails[0].attachments.size(), 1);
    QCOMPARE(mails[0].attachments[0].fileName, u"Harmonogram Kurs Excel.ics"_qs);
    QCOMPARE(mails[0].attachments[0].contentType, u"text/calendar"_qs);
    QTemporaryDir dir;
    // The attachment bytes are written to disk so the same Python reader checks them.
    QVERIFY(saveFile(dir.filePath(u"poczta.ics"_qs), mails[0].attachments[0].data));
    // Ola is in group A, so she gets class a and the class for the whole cycle, not group B's
    // class.
    QCOMPARE(uids(parseWithIcalendar(dir.filePath(u"poczta.ics"_qs))),
             (QStringList{ClassEventUid(a), ClassEventUid(whole)}));
}

void TestCalendar::weekViewMarksClashesAndFilters()
{
    TrainingDb db;
    db.addCycle(1, u"Excel"_qs, Today, Today);
    db.addCycle(2, u"Word"_qs, Today, Today);
    const int jan = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int ewa = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true);
    // Jan teaches in both cycles at overlapping times; Ewa's class touches
    // the end of his second one.
    const int first = db.addClass({1, 1, Today, QTime(8, 0), QTime(14, 0), u"A"_qs, 0, jan});
    const int second = db.addClass({2, 2, Today, QTime(10, 0), QTime(12, 0), u"A"_qs, 0, jan});
    const int free = db.addClass({2, 3, Today, QTime(12, 0), QTime(13, 0), u"B"_qs, 0, ewa});
    db.addClass({2, 4, Today.addDays(7), QTime(12, 0), QTime(13, 0), u"B"_qs, 0, ewa}); // next week

    ClassCalendar calendar;
    QSignalSpy loaded(&calendar, &ClassCalendar::loaded);
    calendar.setDate(Today);
    calendar.show();
    QTRY_COMPARE(loaded.count(), 1);
    // The week runs from Monday 11 to Sunday 17 March 2024 and contains Today; Ewa's class a week
    // later falls outside, leaving 3 classes.
    QCOMPARE(calendar.rangeStart(), QDate(2024, 3, 11));
    QCOMPARE(calendar.rangeEnd(), QDate(2024, 3, 17));
    QCOMPARE(calendar.classes().size(), 3);
    QVERIFY(calendar.clashes().contains(first));
    QVERIFY(calendar.clashes().contains(second));
    QVERIFY(!calendar.clashes().contains(free));
    // The description of a clashing class names the other class: its instructor, cycle, date and
    // times.
    QVERIFY(calendar.view()->describe(second).contains(
        u"- prowadzący Jan Nowak – cykl „Excel”, 15.03.2024, 08:00–14:00"_qs));

    // The frame of a clashing class is red, that of the other one is not.
    QTRY_VERIFY(!calendar.view()->rectOf(free).isEmpty());
    const QColor red = frameColour(calendar, second);
    // "Red" means a red channel above 200 and a green channel below 40.
    QVERIFY2(red.red() > 200 && red.green() < 40, qPrintable(red.name()));
    const QColor plain = frameColour(calendar, free);
    QVERIFY2(!(plain.red() > 200 && plain.green() < 40), qPrintable(plain.name()));
    // Blocks sit in the Friday column, by their times.
    const QRect a = calendar.view()->rectOf(first), b = calendar.view()->rectOf(second);
    // first spans 08:00–14:00, so its block encloses second's 10:00–12:00 vertically; classAt at
    // b's centre still returns the inner class.
    QVERIFY(a.top() < b.top() && b.bottom() < a.bottom());
    QCOMPARE(calendar.view()->classAt(b.center()), second);

    // Filters: only Ewa's class; a clash with a class filtered out still shows.
    auto* workers = child<QComboBox>(calendar, "WorkerFilter");
    // Filter items carry the person id as data, so findData selects Ewa.
    workers->setCurrentIndex(workers->findData(ewa));
    QCOMPARE(calendar.shownClasses().size(), 1);
    QVERIFY(calendar.view()->rectOf(first).isEmpty());
    // The export button is enabled while a worker is chosen.
    QVERIFY(child<QPushButton>(calendar, "ExportIcsBtn")->isEnabled());
    // Her calendar file holds all her classes, not only this week's.
    {
        QTemporaryDir dir;
        Msg::Script boxes;
        FileDialog::Script files;
        files.next(dir.filePath(u"ewa.ics"_qs));
        click(calendar, "ExportIcsBtn");
        QCOMPARE(files.proposals, QStringList{u"Zajęcia Ewa Lis.ics"_qs});
        // Two events: both of Ewa's classes, including next week's.
        QCOMPARE(parseWithIcalendar(dir.filePath(u"ewa.ics"_qs)).value(u"events"_qs).toArray().size(), 2);
    }
    auto* cycles = child<QComboBox>(calendar, "CycleFilter");
    // The worker filter goes back to index 0 before cycle 1 is chosen.
    workers->setCurrentIndex(0);
    cycles->setCurrentIndex(cycles->findData(1));
    QCOMPARE(calendar.shownClasses().size(), 1);
    QVERIFY(!calendar.view()->rectOf(first).isEmpty());
    // Clashes are found over all loaded classes, so first stays marked while second is filtered
    // out.
    QVERIFY(calendar.clashes().contains(first));
    // With only a cycle chosen the export button is disabled.
    QVERIFY(!child<QPushButton>(calendar, "ExportIcsBtn")->isEnabled());

    // Next week has one class of Ewa's.
    cycles->setCurrentIndex(0);
    click(calendar, "NextBtn");
    // Moving to the next week triggers a second load.
    QTRY_COMPARE(loaded.count(), 2);
    QCOMPARE(calendar.classes().size(), 1);
    QVERIFY(calendar.clashes().isEmpty());
}

void TestCalendar::doubleClickEditsAndReloads()
{
    TrainingDb db;
    db.addCycle(1, u"Excel"_qs, Today, Today);
    const int id = db.addClass({1, 1, Today, QTime(8, 0), QTime(10, 0)});
    ClassCalendar calendar;
    QSignalSpy loaded(&calendar, &ClassCalendar::loaded);
    calendar.setDate(Today);
    calendar.show();
    QTRY_COMPARE(loaded.count(), 1);
    QTRY_VERIFY(!calendar.view()->rectOf(id).isEmpty());
    Msg::Script boxes;
    int editedId = 0;
    // Registered before the double click; the editor sets a new end time and saves.
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        editedId = e.recordId();
        child<QTimeEdit>(e, "TIME_END")->setTime(QTime(11, 30));
        click(e, "SaveBtn");
    });
    // A double click at the centre of the block opens the editor for that class id.
    QTest::mouseDClick(calendar.view(), Qt::LeftButton, {}, calendar.view()->rectOf(id).center());
    QCOMPARE(editedId, id);
    QTRY_COMPARE(loaded.count(), 2);
    // After the save the calendar reloads and shows the new end, 11:30.
    QCOMPARE(calendar.classes().value(0).end, QTime(11, 30));
    QVERIFY(boxes.shown.isEmpty());
}

void TestCalendar::monthViewShowsTheMonth()
{
    TrainingDb db;
    db.addCycle(1, u"Excel"_qs, Today, Today);
    const int march = db.addClass({1, 1, QDate(2024, 3, 1), QTime(8, 0), QTime(10, 0)});
    const int april = db.addClass({1, 2, QDate(2024, 3, 31), QTime(8, 0), QTime(10, 0)});
    db.addClass({1, 3, QDate(2024, 4, 8), QTime(8, 0), QTime(10, 0)});
    ClassCalendar calendar;
    QSignalSpy loaded(&calendar, &ClassCalendar::loaded);
    calendar.setDate(Today);
    calendar.show();
    QTRY_COMPARE(loaded.count(), 1);
    click(calendar, "MonthBtn");
    QTRY_COMPARE(loaded.count(), 2);
    // Six weeks from the Monday before the 1st.
    QCOMPARE(calendar.rangeStart(), QDate(2024, 2, 26));
    QCOMPARE(calendar.rangeEnd(), QDate(2024, 4, 7));
    QCOMPARE(calendar.classes().size(), 2);
    const QRect first = calendar.view()->rectOf(march), last = calendar.view()->rectOf(april);
    QVERIFY(!first.isEmpty() && !last.isEmpty());
    // Friday of the first row, Sunday of the sixth.
    QVERIFY(first.top() < last.top());
    // 1 March sits in the Friday column, left of the Sunday column of 31 March.
    QVERIFY(first.left() < last.left());
}

int main(int argc, char** argv)
{
    // A QApplication is created because the tests use widgets; QTEST_SET_MAIN_SOURCE_PATH records
    // the source path for QTest.
    QApplication app(argc, argv);
    TestCalendar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_calendar.moc"
