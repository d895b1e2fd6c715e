/*
 * Tests the schedule's clash rules in two forms: FindClashes, which checks one class against the
 * saved rows as the class editor does, and ClashesAmong, which marks clashes among a day's classes
 * read with ScheduledClassesQuery. The data-driven case saves one class into a fresh TrainingDb,
 * describes a second as a ScheduledClass, and expects both forms to report the same sorted list of
 * resource names. The other tests drive Edit_TrSub through a Msg::Script of queued answers to
 * check the order of its two questions, and drive the DeviceGet picker to check which devices it
 * marks as booked. Every test builds its own database and seeds the same places and cycles through
 * addCycles.
 */
#include "db/listquery.h"
#include "registers/deviceget.h"
#include "services/clashes.h"
#include "services/launchers.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/edit_trsub.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTimeEdit>

using namespace testsupport;

// Registers ScheduledClass with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(ScheduledClass)

namespace {

// Compared word for word with what the editor shows, doubled question mark included, so any change
// to the editor's wording has to be copied here; the editor asks it for a class with the same date
// and start.
const QString PartQuestion =
    u"W harmonogramie już wprowadzono zajęcia z tą datą i godziną, czy chcesz dodać kolejne??"_qs;
// Only the prefix of the clash warning is checked; its ending and one resource line are checked
// separately.
const QString ClashIntro = u"Te zajęcia kolidują z innymi zajęciami w tym samym czasie:"_qs;

// Cycles 1 and 3 meet in place 10, cycle 2 in place 20, cycle 4 nowhere.
void addCycles(TrainingDb& db)
{
    db.addPlace(10, u"Sala A"_qs, u"Kraków"_qs);
    db.addPlace(20, u"Sala B"_qs, u"Tarnów"_qs);
    db.addCycle(1, u"Excel"_qs, Today, Today, 10);
    db.addCycle(2, u"Word"_qs, Today, Today, 20);
    db.addCycle(3, u"Access"_qs, Today, Today, 10);
    // Place 0 stands for no place, so cycle 4 can clash only by instructor, group or device.
    db.addCycle(4, u"Python"_qs, Today, Today, 0);
}

// One class of the table: cycle, group, instructor, times (invalid: none),
// device (0: none), date offset from Today.
struct Slot
{
    // Cycle id as given to addCycles; clashRules uses it to derive the place of an unsaved class.
    int cycle;
    QString group;
    // An index into the workers array of clashRules (0 no instructor, 1 or 2 one of the two
    // instructors), not a person id.
    int worker;
    QTime start;
    QTime end;
    // An index into the devices array of clashRules; 0 books no device.
    int device = 0;
    // Days added to Today, so 1 puts the class on the next day.
    int dayOffset = 0;
};

// Maps each clash to a name by the position of its resource value (0 instructor, 1 place, 2 group,
// 3 device), so that list must follow the enum's order. Sorting makes the result independent of
// the order in which clashes are found: a device and a place clash give "device,place" either way.
// No clashes give an empty string, which matches the empty expected value of the rows without a
// clash.
QString resources(const QList<Clash>& clashes)
{
    QStringList names;
    for (const Clash& c : clashes)
        names << QStringList{u"instructor"_qs, u"place"_qs, u"group"_qs, u"device"_qs}.at(int(c.resource));
    names.sort();
    return names.join(u',');
}

} // namespace

// Slot must be a registered meta-type to be used as a QTest column.
Q_DECLARE_METATYPE(Slot)

class TestScheduleClashes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void clashRules_data();
    void clashRules();
    void aClassNeverClashesWithItself();
    void editorAsksAfterThePartQuestion_data();
    void editorAsksAfterThePartQuestion();
    void devicePickerMarksBookedDevices();
};

// Each row gives the class saved first, the class tried against it and the expected sorted
// resource names, empty for no clash. Most rows save a class from 8:00 to 14:00 and try one from
// 10:00 to 12:00.
void TestScheduleClashes::clashRules_data()
{
    QTest::addColumn<Slot>("saved");
    QTest::addColumn<Slot>("tried");
    QTest::addColumn<QString>("expected");
    const QTime h8(8, 0), h10(10, 0), h12(12, 0), h14(14, 0);
    // The saved class 8–14 against a class tried at other times and places.
    QTest::newRow("instructor, overlap inside")
        << Slot{2, {}, 1, h8, h14} << Slot{1, u"A"_qs, 1, h10, h12} << u"instructor"_qs;
    // One minute of overlap, 10:00 to 10:01, is enough for a clash.
    QTest::newRow("instructor, overlapping the start")
        << Slot{2, {}, 1, h10, h14} << Slot{1, {}, 1, h8, QTime(10, 1)} << u"instructor"_qs;
    // The two rows share only the instant 10:00, and intervals that merely touch do not clash, at
    // either end.
    QTest::newRow("touching end") << Slot{2, {}, 1, h8, h10} << Slot{1, {}, 1, h10, h12} << QString();
    QTest::newRow("touching start") << Slot{2, {}, 1, h12, h14} << Slot{1, {}, 1, h10, h12} << QString();
    // Worker index 0 stores instructor id 0 on both rows; that shared zero does not count as the
    // same instructor.
    QTest::newRow("no instructor on both") << Slot{2, {}, 0, h8, h14} << Slot{1, {}, 0, h10, h12} << QString();
    // The saved class is moved to the next day while the times overlap, so the date alone prevents
    // the clash.
    QTest::newRow("another date") << Slot{2, {}, 1, h8, h14, 0, 1} << Slot{1, {}, 1, h10, h12} << QString();
    // Cycles 3 and 1 both meet in place 10, and the instructors differ, so only the place clashes.
    QTest::newRow("place of another cycle") << Slot{3, {}, 2, h8, h14} << Slot{1, {}, 1, h10, h12} << u"place"_qs;
    // Cycle 4 has no place; the same group in the same cycle with different instructors leaves
    // only the group clash.
    QTest::newRow("group, same cycle") << Slot{4, u"A"_qs, 2, h8, h14} << Slot{4, u"A"_qs, 1, h10, h12} << u"group"_qs;
    QTest::newRow("other group, same cycle")
        << Slot{4, u"B"_qs, 2, h8, h14} << Slot{4, u"A"_qs, 1, h10, h12} << QString();
    // A saved class with no group belongs to the whole cycle and clashes with a group of that
    // cycle.
    QTest::newRow("whole cycle next to a group")
        << Slot{4, QString(), 2, h8, h14} << Slot{4, u"A"_qs, 1, h10, h12} << u"group"_qs;
    // Group names are compared only within one cycle: group A of cycle 2 and group A of cycle 4 do
    // not clash.
    QTest::newRow("same group name, another cycle")
        << Slot{2, u"A"_qs, 2, h8, h14} << Slot{4, u"A"_qs, 1, h10, h12} << QString();
    // Cycles 2 and 4 sit in different places and the instructors differ, so only the shared device
    // clashes.
    QTest::newRow("device booked for both")
        << Slot{2, {}, 2, h8, h14, 1} << Slot{4, {}, 1, h10, h12, 1} << u"device"_qs;
    QTest::newRow("different devices") << Slot{2, {}, 2, h8, h14, 1} << Slot{4, {}, 1, h10, h12, 2} << QString();
    // A class without times clashes with nothing, whichever of the two lacks them.
    QTest::newRow("saved class without times") << Slot{2, {}, 1, {}, {}} << Slot{1, {}, 1, h10, h12} << QString();
    QTest::newRow("tried class without times") << Slot{2, {}, 1, h8, h14} << Slot{1, {}, 1, {}, {}} << QString();
    // Same cycle (place 10), same instructor and device, and the saved group A against a tried
    // class for the whole cycle: all four resources clash.
    QTest::newRow("everything at once") << Slot{1, u"A"_qs, 1, h8, h14, 1} << Slot{1, {}, 1, h10, h12, 1}
                                        << u"device,group,instructor,place"_qs;
}

// Each case runs the rules twice over the real database: as the editor asks
// (FindClashes for a class being edited) and as the calendar marks (every
// saved class of the day read with the calendar's statement).
void TestScheduleClashes::clashRules()
{
    QFETCH(Slot, saved);
    QFETCH(Slot, tried);
    QFETCH(QString, expected);
    TrainingDb db;
    addCycles(db);
    // Both arrays start with 0, so a Slot index of 0 maps to "none" and 1 or 2 to a real id.
    const int instructor1 = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int instructor2 = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true);
    const int devices[] = {0, db.addDevice(u"Dell"_qs, u"Latitude"_qs), db.addDevice(u"HP"_qs, u"ProBook"_qs)};
    const int workers[] = {0, instructor1, instructor2};
    // Each saved class gets the next class number, 1 for the saved and 2 for the tried one;
    // assignDevice finds its class by cycle and number, so the two need distinct numbers.
    int number = 0;
    auto save = [&](const Slot& s) {
        ++number;
        const QDate date = Today.addDays(s.dayOffset);
        const int id = db.addClass({s.cycle, number, date, s.start, s.end, s.group, 0, workers[s.worker]});
        // For a Slot without times the time columns are set to null explicitly after the row
        // exists, so the stored class has no times at all.
        if (!s.start.isValid())
            db.exec(u"Update TrSub Set TIME_START=null, TIME_END=null Where ID_TrSub=:id"_qs, {{u"id"_qs, id}});
        if (s.device)
            db.assignDevice(s.cycle, number, devices[s.device], date);
        return id;
    };
    const int savedId = save(saved);

    ScheduledClass slot;
    slot.cycleId = tried.cycle;
    // An unsaved class carries its place itself here, filled to match addCycles: cycles 1 and 3
    // meet in place 10, cycle 2 in place 20, cycle 4 in place 0.
    slot.placeId = tried.cycle == 1 || tried.cycle == 3 ? 10 : tried.cycle == 2 ? 20 : 0;
    slot.group = tried.group;
    slot.workerId = workers[tried.worker];
    slot.date = Today.addDays(tried.dayOffset);
    slot.start = tried.start;
    slot.end = tried.end;
    // The devices map goes from device id to a name; the name is left empty since only the id is
    // compared.
    if (tried.device)
        slot.devices.insert(devices[tried.device], QString());
    const QList<Clash> asked = FindClashes(db.base(), slot);
    QCOMPARE(resources(asked), expected);
    // Every clash reported for the tried class has to point at the saved row and carry its start.
    for (const Clash& c : asked) {
        QCOMPARE(c.otherId, savedId);
        QCOMPARE(c.otherStart, saved.start);
    }
    // When a clash is expected, the text of the first one names the saved class's cycle as read
    // from Training and ends with its start and end as HH:mm joined by an en dash.
    if (!expected.isEmpty()) {
        const QString text = ClashText(asked.first());
        QVERIFY2(
            text.contains(
                u"cykl „"_qs +
                db.scalar(u"Select TrName From Training Where ID_Tr=:id"_qs, {{u"id"_qs, saved.cycle}}).toString()),
            qPrintable(text));
        QVERIFY2(text.endsWith(saved.start.toString(u"HH:mm"_qs) + u"–"_qs + saved.end.toString(u"HH:mm"_qs)),
                 qPrintable(text));
    }

    // Saved as well, the tried class is marked the same way among the day's
    // classes, and so is the other one.
    const int triedId = save(tried);
    db::Query q(&db.base());
    // The range has to include Today plus one day: in the "another date" row the saved class lies
    // there, and the check below expects both classes to be read.
    ScheduledClassesQuery(Today, Today.addDays(1)).bindTo(q);
    q.open();
    QList<ScheduledClass> day;
    while (q.next())
        day << ReadScheduledClass(q.fieldNames(), q.row());
    QCOMPARE(day.size(), 2);
    // ClashesAmong returns the clashes per class id; the mark has to be symmetric, with the same
    // resource list on both classes.
    const QHash<int, QList<Clash>> marks = ClashesAmong(day);
    QCOMPARE(resources(marks.value(triedId)), expected);
    QCOMPARE(resources(marks.value(savedId)), expected);
}

void TestScheduleClashes::aClassNeverClashesWithItself()
{
    TrainingDb db;
    addCycles(db);
    const int instructor = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int device = db.addDevice(u"Dell"_qs);
    // Class number 7 of cycle 1 (place 10), 8:00 to 14:00, group A, with the instructor; the
    // device is booked for it below.
    const int id = db.addClass({1, 7, Today, QTime(8, 0), QTime(14, 0), u"A"_qs, 0, instructor});
    db.assignDevice(1, 7, device, Today);
    ScheduledClass self;
    // The saved row's own id: the times 9:00 to 15:00 differ from the stored ones and still
    // overlap, so the empty result comes from excluding the row by id, not from matching content.
    self.id = id;
    self.number = 7;
    self.cycleId = 1;
    self.placeId = 10;
    self.group = u"A"_qs;
    self.workerId = instructor;
    self.date = Today;
    self.start = QTime(9, 0);
    self.end = QTime(15, 0);
    self.devices.insert(device, QString());
    QVERIFY(FindClashes(db.base(), self).isEmpty());
    // The same class as a new one does clash with the saved row.
    self.id = 0;
    QCOMPARE(resources(FindClashes(db.base(), self)), u"device,group,instructor,place"_qs);
}

void TestScheduleClashes::editorAsksAfterThePartQuestion_data()
{
    // sameStart makes the tried class start at 8:00 in group A like the saved one, so the
    // same-start question comes first; byDevice makes the clash come from the device rather than
    // the instructor.
    QTest::addColumn<bool>("sameStart");
    QTest::addColumn<bool>("byDevice");
    QTest::newRow("overlap the same-start check misses, instructor") << false << false;
    QTest::newRow("overlap the same-start check misses, device") << false << true;
    QTest::newRow("same start: both questions in turn") << true << false;
}

void TestScheduleClashes::editorAsksAfterThePartQuestion()
{
    QFETCH(bool, sameStart);
    QFETCH(bool, byDevice);
    TrainingDb db;
    addCycles(db);
    const int instructor = db.addPerson(u"Jan"_qs, u"Nowak"_qs, {}, {}, true);
    const int device = db.addDevice(u"Dell"_qs, u"Latitude"_qs);
    // The saved class: cycle 4 (no place), 8:00 to 14:00, group A, with the instructor, and the
    // device booked below.
    db.addClass({4, 1, Today, QTime(8, 0), QTime(14, 0), u"A"_qs, 0, instructor});
    db.assignDevice(4, 1, device, Today);
    // Row count and highest id before the test, to show later that the No answer stored nothing
    // and the Yes answer stored exactly one new row.
    const QVariantHash before = db.row(u"Select Count(*) as C, Max(ID_TrSub) as M From TrSub"_qs);
    const int devicesBefore = db.count(u"Select Count(*) From TrDev"_qs);

    // Answered "Nie" first, then "Tak": the first try stores nothing and the
    // editor stays open on the class.
    Msg::Script script;
    // Answers are used in the order the boxes appear: Yes to the same-start question when it is
    // asked, then No to the clash warning.
    if (sameStart)
        script.answer(true);
    script.answer(false);
    QStringList afterNo;
    bool openAfterNo = false;
    int storedAfterNo = -1;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        child<DateCheckEdit>(e, "DATE_START")->setValue(Today);
        // A 10:00 start does not meet the same-start check, yet 10:00 to 12:00 overlaps the saved
        // 8:00 to 14:00, so only the clash warning can catch it.
        child<QTimeEdit>(e, "TIME_START")->setTime(sameStart ? QTime(8, 0) : QTime(10, 0));
        child<QTimeEdit>(e, "TIME_END")->setTime(QTime(12, 0));
        // Group B avoids a group clash; with sameStart group A is kept, so the same-start question
        // fires and the group clash line is expected.
        setText(e, "ClassGroup", sameStart ? u"A"_qs : u"B"_qs);
        if (byDevice)
            e.addDevice(device);
        else
            choose(e, "Worker", u"Jan Nowak - "_qs);
        click(e, "SaveBtn");
        // The texts shown up to the No answer, checked after the editor returns.
        afterNo = script.texts();
        openAfterNo = e.isVisible();
        storedAfterNo = db.count(u"Select Count(*) From TrSub"_qs);
        // The second round answers Yes to every question, so the second click saves.
        if (sameStart)
            script.answer(true);
        script.answer(true);
        click(e, "SaveBtn");
    });
    // Adds a new class to cycle 4 and returns the stored id.
    const int id = EditClassEntry(true, 0, 4);

    QVERIFY(openAfterNo);
    QCOMPARE(storedAfterNo, before.value(u"C"_qs).toInt());
    // One box (the clash warning) without the same start, two (same-start question first) with it.
    QCOMPARE(afterNo.size(), sameStart ? 2 : 1);
    if (sameStart) {
        QCOMPARE(afterNo.first(), PartQuestion);
        // The same-start question is a StopYesNo box; the clash warning after it is a WarningYesNo
        // box with No preselected.
        QCOMPARE(script.shown.first().kind, Msg::Kind::StopYesNo);
    }
    const QString second = afterNo.last();
    QVERIFY2(second.startsWith(ClashIntro), qPrintable(second));
    QVERIFY2(second.endsWith(u"Czy mimo to zapisać zajęcia?"_qs), qPrintable(second));
    // The resource line for the saved class of cycle 4 that the warning has to contain: the device
    // with its id, the group, or the instructor.
    const QString expectedLine =
        byDevice ? u"- urządzenie Dell Latitude (ID %1) – cykl „Python”, 15.03.2024, 08:00–14:00"_qs.arg(device)
        : sameStart ? u"- grupa A – cykl „Python”, 15.03.2024, 08:00–14:00"_qs
                    : u"- prowadzący Jan Nowak – cykl „Python”, 15.03.2024, 08:00–14:00"_qs;
    QVERIFY2(second.split(u'\n').contains(expectedLine), qPrintable(second));
    QCOMPARE(script.shown.at(sameStart ? 1 : 0).kind, Msg::Kind::WarningYesNo);
    QCOMPARE(script.shown.at(sameStart ? 1 : 0).preselect, Msg::Preselect::No);

    // "Tak" saves the class (and its device) with one log entry.
    QVERIFY(id > before.value(u"M"_qs).toInt());
    QCOMPARE(db.count(u"Select Count(*) From TrSub"_qs), before.value(u"C"_qs).toInt() + 1);
    // A device row is added only in the runs that picked the device.
    QCOMPARE(db.count(u"Select Count(*) From TrDev"_qs), devicesBefore + (byDevice ? 1 : 0));
    // Two save attempts leave one log entry, since the one answered No wrote nothing.
    QCOMPARE(db.log(u"TrSub"_qs).size(), 1);
}

// Bookings whose device row carries another date than its class (a class
// moved by other means) slip past the picker's own test of the date; the
// clash rules go by the class and mark them.
void TestScheduleClashes::devicePickerMarksBookedDevices()
{
    TrainingDb db;
    addCycles(db);
    const int busy = db.addDevice(u"Dell"_qs, u"Latitude"_qs);
    const int later = db.addDevice(u"HP"_qs, u"ProBook"_qs);
    const int idle = db.addDevice(u"Lenovo"_qs, u"T14"_qs);
    // Both classes belong to cycle 2, 8:00 to 14:00 and 14:00 to 16:00; their device rows carry a
    // date a week earlier than the classes.
    db.addClass({2, 1, Today, QTime(8, 0), QTime(14, 0)});
    db.assignDevice(2, 1, busy, Today.addDays(-7));
    db.addClass({2, 2, Today, QTime(14, 0), QTime(16, 0)});
    db.assignDevice(2, 2, later, Today.addDays(-7));

    QMap<int, Clash> booked;
    QString note;
    bool openAfterNo = false;
    Msg::Script script;
    script.answer(false);
    script.answer(true);
    whenShown<DeviceGet>([&](DeviceGet& p) {
        QVERIFY(settled(*p.list()));
        // The picker's map of booked device id to its clash, kept for the checks after it closes.
        booked = p.booked();
        // Clicks and then double-clicks the cell in column 1 of the device's row, which chooses
        // that device in the picker.
        const auto pick = [&p](int id) {
            const QPoint cell =
                p.grid()->visualRect(p.model()->index(p.model()->findRow(u"ID_DEVICE"_qs, id), 1)).center();
            QTest::mouseClick(p.grid()->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(p.grid()->viewport(), Qt::LeftButton, {}, cell);
        };
        // All three devices are listed, booked ones included.
        QCOMPARE(p.model()->rowCount(), 3);
        // The first pick of the booked device is answered No: the picker stays open and shows the
        // booking note.
        pick(busy);
        note = child<QLabel>(p, "BookedNote")->text();
        openAfterNo = p.isVisible();
        // The second pick is answered Yes, so the picker closes and returns the device.
        pick(busy);
    });
    // The window 10:00 to 12:00 overlaps the first class (8:00 to 14:00) but ends before the
    // second starts at 14:00, so only the busy device is booked; a closed picker would give 0.
    QCOMPARE(PickDevice(Today, QTime(10, 0), QTime(12, 0), 0).value_or(0), busy);
    QCOMPARE(booked.keys(), QList<int>{busy});
    QVERIFY(openAfterNo);
    QCOMPARE(
        note,
        u"Zajęte w tym czasie: urządzenie Dell Latitude (ID %1) – cykl „Word”, 15.03.2024, 08:00–14:00"_qs.arg(busy));
    // Both picks of the booked device showed a WarningYesNo box, one per pick.
    QCOMPARE(script.count(Msg::Kind::WarningYesNo), 2);
    // The idle device only fills the third row of the list.
    Q_UNUSED(idle)

    // Without the class's times (the task editor's picker) nothing is marked.
    whenShown<DeviceGet>([&](DeviceGet& p) {
        QVERIFY(settled(*p.list()));
        booked = p.booked();
        click(p, "CloseBtn");
    });
    // Called with a date only, so booked must come back empty.
    PickDevice(Today);
    QVERIFY(booked.isEmpty());
}

// A QApplication, not a QCoreApplication, since the tests open widgets.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestScheduleClashes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_schedule_clashes.moc"
