/*
 * Tests the training editors for a cycle (Edit_Trainings), a class (Edit_TrSub), an enrolment
 * (Edit_TrStud) and an installment (Edit_TrPay) through their launcher functions, each test on a
 * fresh TrainingDb. A test queues the answers to message boxes in a Msg::Script, registers with
 * onShown a callback that reads, fills and clicks the dialog once it is shown, then calls the
 * launcher, which returns the stored id or 0, and afterwards checks rows, log entries and LOCKT.
 * The class editor's device rows in TrDev get the closest checks: working copies under the
 * editor's temp key, restoring them on leaving, replacing them on saving, and cleaning up after a
 * killed editor run as a child process of this same binary.
 */
#include "registers/edit_trplaces.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/locks.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/edit_trainings.h"
#include "training/edit_trpay.h"
#include "training/edit_trstud.h"
#include "training/edit_trsub.h"
#include "training/trainings.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

using namespace testsupport;

namespace {

// The message texts are compared word for word, spelling and doubled question marks included, so
// they have to follow any change to the editors' wording.
const QString DiscardQuestion = u"Czy na pewno chcesz odrzucic zmiany??"_qs;
const QString TimeRefusal = u"Błędne zakończenie zajęć w stosunku do rozpoczęcia!"_qs;
const QString ClashQuestion =
    u"W harmonogramie już wprowadzono zajęcia z tą datą i godziną, czy chcesz dodać kolejne??"_qs;
const QString Duplicate = u"Taka osoba już jest dodana do szkolenia!"_qs;
const QString DateQuestion = u"Płatność z tą data już istnieje, czy chcesz dodać kolejną??"_qs;
const QString NoPermission = u"Nie masz uprawnień do tej funkcji / operacji"_qs;

// All item texts of a combo box in their order, empty items included.
QStringList items(QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Parses a literal with a dot separator for exact comparisons with stored decimals, independent of
// the comma the editors show.
db::Decimal amount(const QString& text)
{
    return db::Decimal::parse(text).value();
}

// Every device row, as the table holds it.
QList<QVariantHash> deviceRows(TrainingDb& db)
{
    QList<QVariantHash> rows;
    db::Query q(&db.base());
    q.setSql(u"Select * From TrDev Order by ID_TrDev"_qs);
    q.open();
    while (q.next()) {
        QVariantHash row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row.insert(q.fieldName(i).toUpper(), q.value(i));
        rows.append(row);
    }
    return rows;
}

// Sorted so checks do not depend on the order of the grid's rows.
QList<int> deviceIds(ListGrid* grid)
{
    QList<int> ids;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        ids << grid->model()->value(row, u"ID_DEVICE"_qs).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The class editor run in a child process of this test binary: the
// variable holds "<database>;<class id>;<cycle id>;<device to add>". The child
// logs in as kestr on STACJA-A, opens the class, adds the device, says "OPEN"
// on its output and waits there to be killed.
const char* const ClassEditorChild = "ORVENTO_TEST_CLASS_EDITOR_CHILD";

// Opens the test database through the embedded route, logs in and polls every 20 ms for the class
// editor to become the active modal widget with its device rows loaded. Then it adds the requested
// device and prints OPEN, flushing at once so the parent reads it through the pipe while the
// editor stays open. EditClassEntry blocks in the modal editor until the parent kills the process.
int runClassEditorChild()
{
    initTestEnvironment();
    const QStringList args = qEnvironmentVariable(ClassEditorChild).split(u';');
    DataModule dm;
    db::ConnectionParams params;
    params.database = args.value(0);
    params.route = db::ConnectionParams::Route::Embedded;
    dm.DB_Corvex.open(params);
    ServiceDb::loginAs(1, u"kestr"_qs, u"STACJA-A"_qs);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, device = args.value(3).toInt()] {
        auto* editor = qobject_cast<Edit_TrSub*>(QApplication::activeModalWidget());
        // An empty device grid means the class's rows are not loaded yet; adding before then would
        // not give the state the parent checks.
        if (!editor || editor->devices()->model()->rowCount() == 0)
            return;
        // Stopped first so the device is added only once.
        poll->stop();
        editor->addDevice(device);
        fputs("OPEN\n", stdout);
        fflush(stdout);
    });
    poll->start(20);
    EditClassEntry(false, args.value(1).toInt(), args.value(2).toInt());
    // Reached only if the editor closes before the kill.
    return 0;
}

} // namespace

class TestTrainingEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void newCycleGetsTheNextId();
    void newCycleStoresItsFields();
    void editingKeepsThePriceAndResetsTheStatus();
    void cancellingACycleAsksAndCleansUp();

    void newClassStartsOnTheCycleLatestDate();
    void newClassIsStoredWithItsDevices();
    void timeCheck_data();
    void timeCheck();
    void clashQuestion_data();
    void clashQuestion();
    void leavingAClassRestoresItsDevices_data();
    void leavingAClassRestoresItsDevices();
    void savingAClassReplacesItsDevices();
    void storedChoicesSurviveAnUnrelatedSave_data();
    void storedChoicesSurviveAnUnrelatedSave();
    void classEditorGridsShowWholeNames();
    void killedClassEditorLeavesNoSecondDevice_data();
    void killedClassEditorLeavesNoSecondDevice();
    void savingAfterTheLocksWereClearedKeepsTheDevices();

    void newEnrolment();
    void enrollingTwiceIsRefused();
    void editingAnEnrolment();

    void newInstallmentProposesTheLatestDate();
    void editingAnInstallmentKeepsItsOwnDate();

    void addingNeedsP41EditingP42_data();
    void addingNeedsP41EditingP42();
};

// New cycles take the highest existing id plus one: 1 on the empty table, then 8 once cycle 7
// exists.
void TestTrainingEditors::newCycleGetsTheNextId()
{
    TrainingDb db;
    Msg::Script script;
    onShown<Edit_Trainings>([](Edit_Trainings& e) { click(e, "SaveBtn"); });
    QCOMPARE(EditTrainingCycle(true, 0), 1);
    db.addCycle(7, u"Inny"_qs, Today, Today);
    onShown<Edit_Trainings>([](Edit_Trainings& e) { click(e, "SaveBtn"); });
    QCOMPARE(EditTrainingCycle(true, 0), 8);
    // Cycles 1, 7 and 8.
    QCOMPARE(db.count(u"Select Count(*) From Training"_qs), 3);
    QVERIFY(script.shown.isEmpty());
}

void TestTrainingEditors::newCycleStoresItsFields()
{
    TrainingDb db;
    db.addPlace(3, u"Aula"_qs, u"Opole"_qs, u"Plac 1"_qs);
    db.addPlace(7, u"Centrum"_qs, u"Gdańsk"_qs, u"ul. Morska 3"_qs);
    db.addCycle(1, u"Stary"_qs, Today, Today, 0, u"Zdalny"_qs);
    db.addCycle(2, u"Stary 2"_qs, Today, Today, 0, u"Stacjonarny"_qs);
    Msg::Script script;
    QStringList modes;
    QDate start, end;
    QString caption, tab;
    onShown<Edit_Trainings>([&](Edit_Trainings& e) {
        caption = e.windowTitle();
        tab = child<QTabWidget>(e, "PageControl")->tabText(0);
        // Read before anything is changed, to check the new editor's defaults.
        modes = items(child<QComboBox>(e, "TrMode"));
        start = child<QDateEdit>(e, "DATE_START")->date();
        end = child<QDateEdit>(e, "DATE_END")->date();
        setText(e, "TrName", u"Kurs Łódź"_qs);
        // Enter in the place display opens the place picker.
        onShown<Edit_TrPlaces>([](Edit_TrPlaces& places) {
            QVERIFY(testsupport::settled(*places.list()));
            places.list()->locate(7);
            click(places, "GetBtn");
        });
        child<QLineEdit>(e, "TrPlace")->setFocus();
        QTest::keyClick(child<QLineEdit>(e, "TrPlace"), Qt::Key_Return);
        child<QDateEdit>(e, "DATE_END")->setDate(Today.addDays(30));
        setText(e, "HOURS", u"40"_qs);
        choose(e, "TrMode", u"Zdalny"_qs);
        setText(e, "Description", u"Opis kursu"_qs);
        click(e, "SaveBtn");
    });
    // Cycles 1 and 2 exist, so the new one is 3.
    const int id = EditTrainingCycle(true, 0);
    QCOMPARE(id, 3);
    QCOMPARE(caption, u"Edycja szkolenia"_qs);
    QCOMPARE(tab, u"  Informacje główne  "_qs);
    // An empty first entry plus the two modes of the seeded cycles, three in all.
    QCOMPARE(modes.first(), QString());
    QCOMPARE(modes.size(), 3);
    QVERIFY(modes.contains(u"Zdalny"_qs) && modes.contains(u"Stacjonarny"_qs));
    QCOMPARE(start, Today);
    QCOMPARE(end, Today);
    QVERIFY(script.shown.isEmpty());

    const QVariantHash row = db.row(u"Select * From Training Where ID_Tr=3"_qs);
    QCOMPARE(row.value(u"TRNAME"_qs).toString(), u"Kurs Łódź"_qs);
    QCOMPARE(row.value(u"ID_TRPLACE"_qs).toInt(), 7);
    QCOMPARE(row.value(u"DATE_START"_qs).toDate(), Today);
    QCOMPARE(row.value(u"DATE_END"_qs).toDate(), Today.addDays(30));
    QCOMPARE(row.value(u"HOURS"_qs).toInt(), 40);
    QCOMPARE(row.value(u"TRMODE"_qs).toString(), u"Zdalny"_qs);
    QCOMPARE(row.value(u"DESCRIPTION"_qs).toString(), u"Opis kursu"_qs);
    // A new cycle starts with status 0 and a zero payment sum.
    QCOMPARE(row.value(u"STATUS"_qs).toInt(), 0);
    QCOMPARE(row.value(u"PAYMENTSUM"_qs).value<db::Decimal>(), db::Decimal());

    const auto log = db.log(u"Training"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, 3);
    QCOMPARE(log[0].content, u"Dodał nowy cykl szkoleń Kurs Łódź"_qs);
    // The description joins the place text, the date range and the payment sum with " | ".
    QCOMPARE(log[0].description, u"Centrum - Gdańsk ul. Morska 3 | 15.03.2024 - 14.04.2024 | 0,00"_qs);
    QCOMPARE(log[0].option, QString());
}

void TestTrainingEditors::editingKeepsThePriceAndResetsTheStatus()
{
    TrainingDb db;
    db.addPlace(4, u"Aula"_qs, u"Opole"_qs, u"Plac 1"_qs);
    db.addCycle(5, u"Kurs"_qs, QDate(2024, 2, 1), QDate(2024, 6, 30), 4, u"Zdalny"_qs, u"opis"_qs);
    // Status, hours and a four-decimal sum set outside the editor, to check what an edit keeps and
    // what it resets.
    db.exec(u"Update Training Set STATUS=3, HOURS=20, PAYMENTSUM=1234.5678 Where ID_Tr=5"_qs);
    Msg::Script script;
    QString place, hours, mode, name;
    QDate start;
    onShown<Edit_Trainings>([&](Edit_Trainings& e) {
        name = child<QLineEdit>(e, "TrName")->text();
        place = child<QLineEdit>(e, "TrPlace")->text();
        hours = child<QLineEdit>(e, "HOURS")->text();
        mode = child<QComboBox>(e, "TrMode")->currentText();
        start = child<QDateEdit>(e, "DATE_START")->date();
        // An emptied hours field is stored as NULL, while the place clear button stores place 0,
        // not NULL.
        setText(e, "HOURS", QString());
        click(e, "PlaceClearBtn");
        click(e, "SaveBtn");
    });
    QCOMPARE(EditTrainingCycle(false, 5), 5);
    QCOMPARE(name, u"Kurs"_qs);
    QCOMPARE(place, u"Aula - Opole Plac 1"_qs);
    QCOMPARE(hours, u"20"_qs);
    QCOMPARE(mode, u"Zdalny"_qs);
    QCOMPARE(start, QDate(2024, 2, 1));
    const QVariantHash row = db.row(u"Select * From Training Where ID_Tr=5"_qs);
    // Saving resets the status to 0 but keeps the payment sum with all four decimals.
    QCOMPARE(row.value(u"STATUS"_qs).toInt(), 0);
    QVERIFY(row.value(u"HOURS"_qs).isNull());
    QCOMPARE(row.value(u"ID_TRPLACE"_qs).toInt(), 0);
    QVERIFY(!row.value(u"ID_TRPLACE"_qs).isNull());
    QCOMPARE(row.value(u"PAYMENTSUM"_qs).value<db::Decimal>(), amount(u"1234.5678"_qs));
    QCOMPARE(row.value(u"DATE_START"_qs).toDate(), QDate(2024, 2, 1));
    const auto log = db.log(u"Training"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].content, u"Edytował cykl szkoleń Kurs"_qs);
    // The place part is empty after the place was cleared.
    QCOMPARE(log[0].description, u" | 1.02.2024 - 30.06.2024 | 0,00"_qs);
    // The editor's lock row is gone after saving.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

void TestTrainingEditors::cancellingACycleAsksAndCleansUp()
{
    TrainingDb db;
    db.addCycle(5, u"Kurs"_qs, Today, Today);
    Msg::Script script;
    script.answer(false);
    script.answer(true);
    bool openAfterNo = false;
    QString key;
    onShown<Edit_Trainings>([&](Edit_Trainings& e) {
        // The editor's temp key, under which working rows are written while it is open.
        key = e.tempKey();
        // Rows written under this editor's key; only those without a cycle go.
        for (const QString& table : {u"TrSub"_qs, u"TrStud"_qs, u"TrDev"_qs}) {
            for (const QVariant& cycle : {QVariant(0), QVariant(), QVariant(5)})
                db.exec(QStringLiteral("Insert Into %1 (ID_Tr,Temp) Values (:tr,:tmp)").arg(table),
                        {{u"tr"_qs, cycle}, {u"tmp"_qs, key}});
            db.exec(QStringLiteral("Insert Into %1 (ID_Tr,Temp) Values (0,'inny klucz')").arg(table));
        }
        click(e, "CancelBtn"); // No
        openAfterNo = e.isVisible();
        click(e, "CancelBtn"); // Yes
    });
    // A cancelled editor returns 0.
    QCOMPARE(EditTrainingCycle(false, 5), 0);
    QVERIFY(openAfterNo);
    QVERIFY(key.startsWith(u"Edit_Trainings:STACJA-A.kestr."_qs));
    // The key stays within 150 characters.
    QVERIFY(key.size() <= 150);
    QCOMPARE(script.texts(), (QStringList{DiscardQuestion, DiscardQuestion}));
    for (const QString& table : {u"TrSub"_qs, u"TrStud"_qs, u"TrDev"_qs}) {
        // Of the three rows under the key only the one with cycle 5 is left, so cancelling removes
        // this editor's rows with cycle 0 or no cycle and leaves other keys' rows alone.
        QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1 Where Temp=:tmp").arg(table), {{u"tmp"_qs, key}}), 1);
        QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1 Where ID_Tr=5").arg(table)), 1);
        QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1 Where Temp='inny klucz'").arg(table)), 1);
    }
    QVERIFY(db.log(u"Training"_qs).isEmpty());
    // No log entry and no lock left after cancelling.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

void TestTrainingEditors::newClassStartsOnTheCycleLatestDate()
{
    TrainingDb db;
    const int ewa = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true, u"trener"_qs);
    db.addPerson(u"Adam"_qs, u"Zając"_qs, {}, {}, true, u"mentor"_qs);
    db.addPerson(u"Ola"_qs, u"Nie-instruktor"_qs);
    db.addSubject(1, u"Word"_qs);
    db.addSubject(2, u"Excel"_qs, 1);
    db.addPlace(3, u"Aula"_qs, u"Opole"_qs);
    db.addCycle(1, u"Ten"_qs, Today, Today.addDays(30));
    db.addCycle(2, u"Inny"_qs, Today, Today.addDays(30), 3);
    // Cycle 1's latest class lies three days after Today; the editor proposes that date for a new
    // class.
    db.addClass({1, 1, Today.addDays(3), QTime(9, 0), QTime(10, 0), u"G1"_qs, 1, ewa});
    db.addClass({1, 2, Today, QTime(9, 0), QTime(10, 0), u"G2"_qs});
    // Classes of cycle 2 on the same day, one with subject 2 at 11:00.
    db.addClass({2, 3, Today.addDays(3), QTime(11, 0), QTime(12, 0), u"X"_qs, 2});
    db.addClass({2, 4, Today.addDays(3), QTime(13, 0), QTime(15, 30), u"X"_qs, 1});
    Msg::Script script;
    QDate date;
    bool dateTicked = false;
    QTime start, end;
    QStringList subjects, instructors, groups, sameDay;
    bool limitShown = true, limitAfterExcel = false;
    QList<QColor> colours;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        auto* day = child<DateCheckEdit>(e, "DATE_START");
        date = day->date();
        dateTicked = day->isChecked();
        start = child<QTimeEdit>(e, "TIME_START")->time();
        end = child<QTimeEdit>(e, "TIME_END")->time();
        subjects = items(child<QComboBox>(e, "Subject"));
        instructors = items(child<QComboBox>(e, "Worker"));
        groups = items(child<QComboBox>(e, "ClassGroup"));
        // Read before a subject is chosen; choosing subject 2, which was added with an extra
        // addSubject argument, shows the label.
        limitShown = !child<QLabel>(e, "DevLimitLabel")->isHidden();
        choose(e, "Subject", u"Excel"_qs);
        limitAfterExcel = !child<QLabel>(e, "DevLimitLabel")->isHidden();
        // The same-day grid lists every class on the proposed date, of any cycle.
        ListGrid* grid = e.sameDay();
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            sameDay << grid->model()->data(grid->model()->index(row, 0)).toString() + u'|' +
                           grid->model()->data(grid->model()->index(row, 1)).toString() + u'|' +
                           grid->model()->data(grid->model()->index(row, 3)).toString();
            // With no current row the colour read below is the row's own background, not the
            // current-row look.
            grid->setCurrentRow(-1);
            colours << grid->delegate()->lookFor(grid->model()->index(row, 0), false).background;
        }
    });
    QCOMPARE(EditClassEntry(true, 0, 1), 0);
    QCOMPARE(date, Today.addDays(3));
    QVERIFY(dateTicked);
    // The default times are 8:00 to 14:00, not copied from the cycle's classes at 9:00.
    QCOMPARE(start, QTime(8, 0));
    QCOMPARE(end, QTime(14, 0));
    // An empty entry, then the subjects in name order.
    QCOMPARE(subjects, (QStringList{QString(), u"Excel"_qs, u"Word"_qs}));
    // Only persons marked as instructors, shown as name and function, in the order checked here;
    // the third person is not an instructor.
    QCOMPARE(instructors, (QStringList{QString(), u"Ewa Lis - trener"_qs, u"Adam Zając - mentor"_qs}));
    QCOMPARE(groups.first(), QString());
    QCOMPARE(groups.size(), 3); // G1 and G2 of this cycle only
    QVERIFY(!limitShown);
    QVERIFY(limitAfterExcel);
    // Three classes share the proposed date: class 1 of cycle 1 and classes 3 and 4 of cycle 2.
    QCOMPARE(sameDay.size(), 3);
    QVERIFY(sameDay.contains(u"Inny|Aula - Opole|11:00"_qs));
    // A cycle without a place shows an empty place column.
    QVERIFY(sameDay.contains(u"Ten||09:00"_qs)); // a cycle without a place
    const int excelRow = sameDay.indexOf(u"Inny|Aula - Opole|11:00"_qs);
    // Only the class with the chosen subject (the 11:00 row) gets the green background; the others
    // keep the default colour.
    for (int row = 0; row < colours.size(); ++row)
        QCOMPARE(colours[row], row == excelRow ? QColor(192, 220, 192) : QColor());

    // A cycle without classes starts today.
    onShown<Edit_TrSub>([&](Edit_TrSub& e) { date = child<DateCheckEdit>(e, "DATE_START")->date(); });
    // Without any class the proposed date is Today.
    db.addCycle(9, u"Pusty"_qs, Today, Today);
    EditClassEntry(true, 0, 9);
    QCOMPARE(date, Today);
    // Opening and closing the editor without saving leaves no device rows.
    QCOMPARE(deviceRows(db).size(), 0);
}

void TestTrainingEditors::newClassIsStoredWithItsDevices()
{
    TrainingDb db;
    db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true, u"trener"_qs);
    db.addSubject(1, u"Word"_qs);
    db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(30));
    db.addCycle(2, u"Inny"_qs, Today, Today.addDays(30));
    // Class number 41 in cycle 2; new numbers run across all cycles, so the new class of cycle 1
    // gets 42.
    db.addClass({2, 41, Today}); // the highest class number of all cycles
    const int d1 = db.addDevice(u"Dell"_qs);
    const int d2 = db.addDevice(u"HP"_qs);
    Msg::Script script;
    QString key;
    QList<int> listed;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        key = e.tempKey();
        choose(e, "Subject", u"Word"_qs);
        choose(e, "Worker", u"Ewa Lis - trener"_qs);
        child<DateCheckEdit>(e, "DATE_START")->setValue(Today.addDays(3));
        child<QTimeEdit>(e, "TIME_START")->setTime(QTime(9, 0));
        child<QTimeEdit>(e, "TIME_END")->setTime(QTime(12, 0));
        setText(e, "HOURS", u"3"_qs);
        setText(e, "ClassGroup", u"G1"_qs);
        setText(e, "Description", u"opis"_qs);
        e.addDevice(d1);
        e.addDevice(d2);
        // Read before saving: both added devices are listed.
        listed = deviceIds(e.devices());
        click(e, "SaveBtn");
    });
    const int id = EditClassEntry(true, 0, 1);
    QVERIFY(id > 0);
    QCOMPARE(listed, (QList<int>{d1, d2}));
    QVERIFY(key.startsWith(u"Edit_TrSub:STACJA-A.kestr."_qs));
    const QVariantHash row = db.row(u"Select * From TrSub Where ID_TrSub=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"TRSUBNR"_qs).toInt(), 42);
    QCOMPARE(row.value(u"ID_TR"_qs).toInt(), 1);
    QCOMPARE(row.value(u"ID_SUB"_qs).toInt(), 1);
    // The instructor's id is stored; the combo text is only its label.
    QVERIFY(row.value(u"ID_WORKER"_qs).toInt() > 0);
    QCOMPARE(row.value(u"DATE_START"_qs).toDate(), Today.addDays(3));
    QCOMPARE(row.value(u"TIME_START"_qs).toTime(), QTime(9, 0));
    QCOMPARE(row.value(u"TIME_END"_qs).toTime(), QTime(12, 0));
    QCOMPARE(row.value(u"HOURS"_qs).toInt(), 3);
    QCOMPARE(row.value(u"CLASSGROUP"_qs).toString(), u"G1"_qs);
    QCOMPARE(row.value(u"DESCRIPTION"_qs).toString(), u"opis"_qs);
    // The saved class keeps the editor's key in TEMP.
    QCOMPARE(row.value(u"TEMP"_qs).toString(), key);
    // The devices belong to the new class number, with its date, time and group.
    const auto devices = deviceRows(db);
    QCOMPARE(devices.size(), 2);
    for (const QVariantHash& dev : devices) {
        QCOMPARE(dev.value(u"TRSUBNR"_qs).toInt(), 42);
        QCOMPARE(dev.value(u"ID_TR"_qs).toInt(), 1);
        QCOMPARE(dev.value(u"DATE_START"_qs).toDate(), Today.addDays(3));
        QCOMPARE(dev.value(u"TIME_START"_qs).toTime(), QTime(9, 0));
        QCOMPARE(dev.value(u"CLASSGROUP"_qs).toString(), u"G1"_qs);
    }
    const auto log = db.log(u"TrSub"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, id);
    // The log content names the subject, the date and both times with seconds; the description
    // joins group, instructor and description.
    QCOMPARE(log[0].content, u"Dodał harmonogram: Word data: 18.03.2024 | 09:00:00-12:00:00"_qs);
    QCOMPARE(log[0].description, u"G1 | Ewa Lis - trener | opis"_qs);
    QVERIFY(script.shown.isEmpty());

    // Without subject and instructor: no subject, instructor 0.
    onShown<Edit_TrSub>([](Edit_TrSub& e) {
        child<QTimeEdit>(e, "TIME_START")->setTime(QTime(15, 0));
        child<QTimeEdit>(e, "TIME_END")->setTime(QTime(16, 0));
        child<DateCheckEdit>(e, "DATE_START")->setChecked(false);
        click(e, "SaveBtn");
    });
    const int bare = EditClassEntry(true, 0, 1);
    const QVariantHash empty = db.row(u"Select * From TrSub Where ID_TrSub=:id"_qs, {{u"id"_qs, bare}});
    QVERIFY(empty.value(u"ID_SUB"_qs).isNull());
    QCOMPARE(empty.value(u"ID_WORKER"_qs).toInt(), 0);
    QVERIFY(!empty.value(u"ID_WORKER"_qs).isNull());
    QVERIFY(empty.value(u"DATE_START"_qs).isNull());
    QVERIFY(empty.value(u"HOURS"_qs).isNull());
    // Next number after 42.
    QCOMPARE(empty.value(u"TRSUBNR"_qs).toInt(), 43);
}

// The end time must be strictly after the start: equal or earlier times are refused.
void TestTrainingEditors::timeCheck_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<bool>("saved");
    QTest::newRow("10:00 to 10:00 is refused") << QTime(10, 0) << QTime(10, 0) << false;
    QTest::newRow("10:00 to 10:01 is accepted") << QTime(10, 0) << QTime(10, 1) << true;
    QTest::newRow("10:01 to 10:00 is refused") << QTime(10, 1) << QTime(10, 0) << false;
}

void TestTrainingEditors::timeCheck()
{
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(bool, saved);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    Msg::Script script;
    bool stillOpen = false;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        child<QTimeEdit>(e, "TIME_START")->setTime(start);
        child<QTimeEdit>(e, "TIME_END")->setTime(end);
        click(e, "SaveBtn");
        stillOpen = e.isVisible();
    });
    const int id = EditClassEntry(true, 0, 1);
    // A refused save keeps the editor open with a plain message and stores nothing.
    QCOMPARE(id > 0, saved);
    QCOMPARE(stillOpen, !saved);
    QCOMPARE(db.count(u"Select Count(*) From TrSub"_qs), saved ? 1 : 0);
    QCOMPARE(script.texts(), saved ? QStringList() : QStringList{TimeRefusal});
    if (!saved)
        QCOMPARE(script.shown[0].kind, Msg::Kind::Plain);
}

// The saved class is cycle 1, 9:00 to 11:00, group A. The same-start question is asked only when
// cycle, date, start and group all match and the class is not the one being edited.
void TestTrainingEditors::clashQuestion_data()
{
    QTest::addColumn<int>("cycle");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("editSelf");
    QTest::addColumn<bool>("asked");
    QTest::newRow("same cycle, date, time and group") << 1 << QTime(9, 0) << u"A"_qs << false << true;
    QTest::newRow("another group") << 1 << QTime(9, 0) << u"B"_qs << false << false;
    QTest::newRow("another cycle") << 2 << QTime(9, 0) << u"A"_qs << false << false;
    QTest::newRow("another time") << 1 << QTime(9, 30) << u"A"_qs << false << false;
    QTest::newRow("the class itself") << 1 << QTime(9, 0) << u"A"_qs << true << false;
}

void TestTrainingEditors::clashQuestion()
{
    QFETCH(int, cycle);
    QFETCH(QTime, start);
    QFETCH(QString, group);
    QFETCH(bool, editSelf);
    QFETCH(bool, asked);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addCycle(2, u"Inny"_qs, Today, Today);
    const int existing = db.addClass({1, 1, Today, QTime(9, 0), QTime(11, 0), u"A"_qs});
    // A question answered No saves nothing; Yes saves.
    for (const bool yes : asked ? QList<bool>{false, true} : QList<bool>{true}) {
        Msg::Script script;
        script.answer(yes);
        // The schedule's own clash question, which follows this one for an
        // overlap, is answered Yes here.
        script.defaultAnswer = true;
        bool stillOpen = false;
        onShown<Edit_TrSub>([&](Edit_TrSub& e) {
            child<DateCheckEdit>(e, "DATE_START")->setValue(Today);
            child<QTimeEdit>(e, "TIME_START")->setTime(start);
            child<QTimeEdit>(e, "TIME_END")->setTime(QTime(12, 0));
            setText(e, "ClassGroup", group);
            click(e, "SaveBtn");
            stillOpen = e.isVisible();
        });
        const int id = editSelf ? EditClassEntry(false, existing, 1) : EditClassEntry(true, 0, cycle);
        QStringList sameStartBoxes = script.texts();
        // Only the overlap warnings are removed, leaving the same-start question.
        sameStartBoxes.removeIf([](const QString& text) { return text.startsWith(u"Te zajęcia kolidują"_qs); });
        QCOMPARE(sameStartBoxes, asked ? QStringList{ClashQuestion} : QStringList());
        if (asked) {
            QCOMPARE(script.shown[0].kind, Msg::Kind::StopYesNo);
            // The No answer leaves the editor open; the Yes answer saves and closes it.
            QCOMPARE(stillOpen, !yes);
        }
        // An id comes back unless the question was answered No.
        QCOMPARE(id > 0, !asked || yes);
    }
}

void TestTrainingEditors::leavingAClassRestoresItsDevices_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Anuluj") << false;
    QTest::newRow("the close box") << true;
}

void TestTrainingEditors::leavingAClassRestoresItsDevices()
{
    QFETCH(bool, closeBox);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 5, Today, QTime(9, 0), QTime(11, 0), u"A"_qs});
    db.addClass({1, 6, Today, QTime(12, 0), QTime(13, 0)});
    const int d1 = db.addDevice(u"Dell"_qs);
    const int d2 = db.addDevice(u"HP"_qs);
    const int d3 = db.addDevice(u"Acer"_qs);
    // Class 5 has one row saved under another editor's key and one written without a key; class 6
    // has its own row.
    db.assignDevice(1, 5, d1, Today, u"Edit_TrSub:STACJA-B.anna.1"_qs);
    db.assignDevice(1, 5, d2, Today);
    db.assignDevice(1, 6, d3, Today);
    // A snapshot of the whole table, compared after leaving.
    const auto before = deviceRows(db);
    Msg::Script script;
    QList<int> shown, afterEdits;
    int rowsWhileOpen = 0;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        shown = deviceIds(e.devices());
        // Delete the first copy, add another device.
        e.devices()->setCurrentRow(0);
        click(*e.devices(), "DelDevBtn");
        e.addDevice(d3);
        afterEdits = deviceIds(e.devices());
        // The three saved rows plus the editor's two working copies.
        rowsWhileOpen = db.count(u"Select Count(*) From TrDev"_qs);
        if (closeBox)
            e.close();
        else
            click(e, "CancelBtn");
    });
    QCOMPARE(EditClassEntry(false, classId, 1), 0);
    QCOMPARE(shown, (QList<int>{d1, d2}));
    QCOMPARE(afterEdits.size(), 2);
    QVERIFY(afterEdits.contains(d3));
    QCOMPARE(rowsWhileOpen, 5); // the committed rows stay beside the working ones
    // Cancelling and the close box both restore the table exactly as before.
    QCOMPARE(deviceRows(db), before);
    // Leaving after changes asks nothing and logs nothing.
    QVERIFY(script.shown.isEmpty()); // no question
    QVERIFY(db.log(u"TrSub"_qs).isEmpty());
}

void TestTrainingEditors::savingAClassReplacesItsDevices()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 5, Today, QTime(9, 0), QTime(11, 0), u"A"_qs});
    db.addClass({1, 6, Today, QTime(12, 0), QTime(13, 0)});
    const int d1 = db.addDevice(u"Dell"_qs);
    const int d2 = db.addDevice(u"HP"_qs);
    const int d3 = db.addDevice(u"Acer"_qs);
    // One row saved by an earlier editor, one written without a key.
    const int committed1 = db.assignDevice(1, 5, d1, Today, u"Edit_TrSub:STACJA-B.anna.1"_qs);
    db.assignDevice(1, 5, d2, Today);
    const int other = db.assignDevice(1, 6, d3, Today, u"Edit_TrSub:STACJA-B.anna.2"_qs);
    Msg::Script script;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        // The row of the second device is found by id, since grid order is not fixed.
        const int row = e.devices()->model()->findRow(u"ID_DEVICE"_qs, d2);
        e.devices()->setCurrentRow(row);
        click(*e.devices(), "DelDevBtn");
        e.addDevice(d3);
        child<DateCheckEdit>(e, "DATE_START")->setValue(Today.addDays(1));
        child<QTimeEdit>(e, "TIME_START")->setTime(QTime(10, 0));
        setText(e, "ClassGroup", u"B"_qs);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditClassEntry(false, classId, 1), classId);
    QVERIFY(script.shown.isEmpty());
    // Class 5 ends with two rows: the first device and the added one.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5"_qs), 2);
    // The committed row no longer exists under its id: saving wrote a new row for the kept device.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where ID_TrDev=:id"_qs, {{u"id"_qs, committed1}}), 0);
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5 and ID_Device=:d"_qs, {{u"d"_qs, d2}}), 0);
    // Both of class 5's rows carry the class's new date, start and group.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5 and ID_Device in (:a,:b) and CLASSGROUP='B' and "
                      "DATE_START=:ds and TIME_START='10:00'"_qs,
                      {{u"a"_qs, d1}, {u"b"_qs, d3}, {u"ds"_qs, Today.addDays(1)}}),
             2);
    // The other class's row is left as it was, under its own key.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where ID_TrDev=:id and TrSubNr=6"_qs, {{u"id"_qs, other}}), 1);
    const QVariantHash row = db.row(u"Select * From TrSub Where ID_TrSub=:id"_qs, {{u"id"_qs, classId}});
    QCOMPARE(row.value(u"TRSUBNR"_qs).toInt(), 5); // the number never changes
    QCOMPARE(row.value(u"CLASSGROUP"_qs).toString(), u"B"_qs);
    // The log shows the edited date and times; the empty subject leaves two spaces before "data".
    QCOMPARE(db.log(u"TrSub"_qs).value(0).content, u"Edytował harmonogram:  data: 16.03.2024 | 10:00:00-11:00:00"_qs);
}

void TestTrainingEditors::storedChoicesSurviveAnUnrelatedSave_data()
{
    // The change refers to the stored instructor as :p and the stored subject as :s.
    QTest::addColumn<QString>("change"); // made after the class was stored; :p the instructor, :s the subject
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("shown");
    QTest::newRow("instructor no longer marked") << u"Update PERSONS Set INSTRUCTOR=0 Where ID_PERSONS=:p"_qs
                                                 << u"Worker"_qs << u"Ewa Lis - trener (nie jest już szkoleniowcem)"_qs;
    QTest::newRow("instructor no longer marked, without a function")
        << u"Update PERSONS Set INSTRUCTOR=0, PFUNCTION=NULL Where ID_PERSONS=:p"_qs << u"Worker"_qs
        << u"Ewa Lis (nie jest już szkoleniowcem)"_qs;
    QTest::newRow("instructor deleted") << u"Delete From PERSONS Where ID_PERSONS=:p"_qs << u"Worker"_qs
                                        << u"Osoba usunięta (ID %1)"_qs;
    QTest::newRow("subject deleted") << u"Delete From Subjects Where ID_Sub=:s"_qs << u"Subject"_qs
                                     << u"Temat usunięty (ID 3)"_qs;
}

void TestTrainingEditors::storedChoicesSurviveAnUnrelatedSave()
{
    QFETCH(QString, change);
    QFETCH(QString, list);
    QFETCH(QString, shown);
    TrainingDb db;
    const int ewa = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true, u"trener"_qs);
    db.addPerson(u"Adam"_qs, u"Zając"_qs, {}, {}, true, u"mentor"_qs);
    db.addSubject(2, u"Word"_qs);
    db.addSubject(3, u"Excel"_qs);
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 5, Today, QTime(9, 0), QTime(11, 0), u"A"_qs, 3, ewa});
    // The parameter bound depends on which placeholder the statement contains.
    db.exec(change, change.contains(u":p"_qs) ? QVariantHash{{u"p"_qs, ewa}} : QVariantHash{{u"s"_qs, 3}});
    Msg::Script script;
    QString shownText;
    QStringList otherItems;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        // The combo shows a placeholder text for the stored choice that no longer fits the list.
        auto* box = child<QComboBox>(e, qPrintable(list));
        shownText = box->currentText();
        otherItems = items(box);
        setText(e, "HOURS", u"4"_qs);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditClassEntry(false, classId, 1), classId);
    // Only the deleted-person text carries the person's id.
    QCOMPARE(shownText, shown.contains(u"%1"_qs) ? shown.arg(ewa) : shown);
    // The placeholder is in the list exactly once.
    QCOMPARE(otherItems.count(shownText), 1);
    const QVariantHash row = db.row(u"Select * From TrSub Where ID_TrSub=:id"_qs, {{u"id"_qs, classId}});
    // Saving an unrelated field keeps the stored instructor and subject ids.
    QCOMPARE(row.value(u"ID_WORKER"_qs).toInt(), ewa);
    QCOMPARE(row.value(u"ID_SUB"_qs).toInt(), 3);
    QCOMPARE(row.value(u"HOURS"_qs).toInt(), 4);

    // Choosing the empty item still clears the value.
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        // Index 0 is the empty item.
        child<QComboBox>(e, qPrintable(list))->setCurrentIndex(0);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditClassEntry(false, classId, 1), classId);
    const QVariantHash cleared = db.row(u"Select * From TrSub Where ID_TrSub=:id"_qs, {{u"id"_qs, classId}});
    // A cleared instructor is stored as 0, a cleared subject as NULL.
    if (list == u"Worker"_qs)
        QCOMPARE(cleared.value(u"ID_WORKER"_qs).toInt(), 0);
    else
        QVERIFY(cleared.value(u"ID_SUB"_qs).isNull());
}

// The cycle, place and subject columns of the same-day grid, and the device
// type of the device grid, are as wide as their longest text and caption, at
// the editor's own size.
void TestTrainingEditors::classEditorGridsShowWholeNames()
{
    TrainingDb db;
    db.addPlace(3, u"Centrum Szkoleniowe Politechniki"_qs, u"Kędzierzyn-Koźle"_qs);
    db.addSubject(1, u"Arkusze kalkulacyjne dla zaawansowanych użytkowników"_qs);
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addCycle(2, u"Programowanie obiektowe w praktyce – edycja wiosenna"_qs, Today, Today, 3);
    db.addClass({2, 1, Today, QTime(9, 0), QTime(11, 0), {}, 1});
    const int classId = db.addClass({1, 2, Today, QTime(12, 0), QTime(13, 0)});
    const int device = db.addDevice(u"JCB"_qs);
    db.exec(u"Update Device Set TYPE='Koparko-ładowarka kołowa' Where ID_DEVICE=:id"_qs, {{u"id"_qs, device}});
    db.assignDevice(1, 2, device, Today);
    Msg::Script script;
    QStringList clipped;
    int checked = 0;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        // Both grids of the editor are measured.
        for (ListGrid* grid : {e.sameDay(), e.devices()}) {
            QTableView* view = grid->view();
            QFont font = view->font();
            // Text is measured in 10-point bold, the widest way a cell is drawn.
            font.setPointSize(10);
            font.setBold(true); // the current row is drawn bold
            const QFontMetrics metrics(font);
            const QueryModel* model = grid->model();
            for (int c = 0; c < model->columns().size(); ++c) {
                const QString field = model->columns()[c].field.toUpper();
                // Only the cycle, place, subject and device type columns are checked.
                if (field != u"TRNAME"_qs && field != u"TRPLACE"_qs && field != u"SUBNAME"_qs && field != u"TYPE"_qs)
                    continue;
                const int width = view->columnWidth(c);
                // A header hint wider than the column means the caption would be cut.
                if (view->horizontalHeader()->sectionSizeHint(c) > width)
                    clipped << model->columns()[c].caption;
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QString text = model->data(model->index(row, c)).toString();
                    ++checked;
                    if (metrics.horizontalAdvance(text) + 6 > width) // the delegate keeps 3 pixels each side
                        clipped << text;
                }
            }
        }
    });
    QCOMPARE(EditClassEntry(false, classId, 1), 0);
    // Two classes on the day times three columns in the same-day grid, plus one device type cell,
    // give 7 checked cells.
    QCOMPARE(checked, 7);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u" | "_qs)));
}

void TestTrainingEditors::killedClassEditorLeavesNoSecondDevice_data()
{
    // clearLocks picks which clean-up runs; unattachedLeft is how many device rows without a class
    // number are left after it.
    QTest::addColumn<bool>("clearLocks");
    QTest::addColumn<int>("unattachedLeft"); // the device the killed editor picked
    // The same user's next login at the killed editor's workstation removes the device it picked.
    QTest::newRow("next login of the same user here") << false << 0;
    // Clearing the locks from another workstation leaves that device but removes the copies no
    // lock covers.
    QTest::newRow("\"Zdejmij blokady\" elsewhere") << true << 1;
}

// The class editor killed while open leaves its working copies beside the
// committed device row: they never count as the class's devices, and the
// clean-up removes them.
void TestTrainingEditors::killedClassEditorLeavesNoSecondDevice()
{
    QFETCH(bool, clearLocks);
    QFETCH(int, unattachedLeft);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 5, Today, QTime(9, 0), QTime(11, 0), u"A"_qs});
    const int d1 = db.addDevice(u"Dell"_qs);
    const int d2 = db.addDevice(u"HP"_qs);
    db.assignDevice(1, 5, d1, Today, u"Edit_TrSub:STACJA-B.anna.1"_qs);
    // Another class, saved by another workstation's editor that is open now.
    const int other = db.addClass({1, 6, Today, QTime(12, 0), QTime(13, 0), u"A"_qs});
    const int d3 = db.addDevice(u"Acer"_qs);
    db.assignDevice(1, 6, d3, Today, u"Edit_TrSub:STACJA-B.anna.2"_qs);
    // A working copy of class 6 under the key of an editor that is still open elsewhere.
    const int liveCopy = db.insertReturning(
        u"Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START,TEMP) Values (1,6,:dev,:d,:k) Returning ID_TrDev"_qs,
        {{u"dev"_qs, d3}, {u"d"_qs, Today}, {u"k"_qs, u"Edit_TrSub:STACJA-B.anna.3"_qs}});
    // The lock that keeps that editor's copy alive through a login clean-up.
    db.lockElsewhere(other, u"TrSub"_qs);

    // Closed so the child process can open the database file itself.
    db.base().close();
    QProcess child;
    // The child reads nothing from its input.
    child.setStandardInputFile(QProcess::nullDevice());
    // A killed embedded engine may leave its lock folder's shared state
    // locked: the child gets its own.
    QTemporaryDir lockFolder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"FIREBIRD_LOCK"_qs, lockFolder.path());
    // The database path, the class, cycle 1 and the device to add, separated by semicolons as
    // runClassEditorChild splits them.
    env.insert(QString::fromLatin1(ClassEditorChild),
               QStringLiteral("%1;%2;1;%3").arg(db.file().path()).arg(classId).arg(d2));
    child.setProcessEnvironment(env);
    // Runs this same binary; main sees the variable and becomes the editor.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // Reads until OPEN arrives or the child stops, waiting up to 60 seconds each time.
    while (!output.contains("OPEN") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(60000))
            output += child.readAllStandardOutput();
    QVERIFY2(output.contains("OPEN"), (output + child.readAllStandardError()).constData());
    // Killed so the editor runs none of its own clean-up.
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));
    // The killed child must end as a crash, not as a normal exit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    db.base().open(db.file().params());

    // What the crash left: the copy of the device beside its row, and the
    // device it picked, not yet given to the class.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5"_qs), 2);
    // The device the child added has no class number yet.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr is null"_qs), 1);

    // The cycle list counts the class's one device.
    db::Query q(&db.base());
    // Each class counts one device: class 5's working copy and class 6's live copy are not
    // counted.
    ClassesQuery(1).bindTo(q);
    q.open();
    QMap<int, int> counts;
    while (q.next())
        counts.insert(q.asInt(u"TRSUBNR"_qs), q.asInt(u"COUNTDEV"_qs));
    q.close();
    QCOMPARE(counts, (QMap<int, int>{{5, 1}, {6, 1}}));

    // Opened again elsewhere (before any clean-up), the class shows and saves
    // one device.
    db.exec(u"Delete From LOCKT Where COMP='STACJA-A'"_qs); // the killed editor's lock would make it read-only
    // Another workstation, so the editor opens the class for editing.
    ServiceDb::loginAs(1, u"kestr"_qs, u"STACJA-C"_qs);
    QList<int> shown;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        shown = deviceIds(e.devices());
        click(e, "SaveBtn");
    });
    QCOMPARE(EditClassEntry(false, classId, 1), classId);
    // The class shows only its committed device, not the killed editor's copy.
    QCOMPARE(shown, QList<int>{d1});
    // Saving leaves exactly one row for class 5.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5"_qs), 1);

    // The clean-up: the picked device is freed by this user's next login
    // here; "Zdejmij blokady" elsewhere removes the copies nobody's lock
    // covers any more. The open editor's copy of class 6 survives the login.
    Msg::Script script;
    if (clearLocks) {
        // ClearAllLocks asks first; the answer is Yes.
        script.answer(true);
        ClearAllLocks();
    } else {
        ServiceDb::loginAs(1, u"kestr"_qs, u"STACJA-A"_qs);
        RemoveStaleWorkingCopies();
    }
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr is null"_qs), unattachedLeft);
    // The live copy survives the login clean-up, which spares rows a lock still covers, but not
    // clearing all locks.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where ID_TrDev=:id"_qs, {{u"id"_qs, liveCopy}}), clearLocks ? 0 : 1);
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=5"_qs), 1);
    // Class 6 keeps its committed row, plus the live copy after a login clean-up.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=6"_qs), clearLocks ? 1 : 2);
}

// "Zdejmij blokady" elsewhere takes the open editor's working copies away:
// its "Zapisz" is refused instead of leaving the class without devices.
void TestTrainingEditors::savingAfterTheLocksWereClearedKeepsTheDevices()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 5, Today, QTime(9, 0), QTime(11, 0), u"A"_qs});
    // The one committed device row of class 5, under another editor's key.
    const int row = db.assignDevice(1, 5, db.addDevice(u"Dell"_qs), Today, u"Edit_TrSub:STACJA-B.anna.1"_qs);
    Msg::Script script;
    bool stillOpen = false;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        // The locks are cleared from another workstation while the editor is open, then the login
        // returns to the editor's workstation before saving.
        ServiceDb::loginAs(1, u"kestr"_qs, u"STACJA-C"_qs);
        script.answer(true);
        ClearAllLocks();
        ServiceDb::loginAs(1, u"kestr"_qs, u"STACJA-A"_qs);
        click(e, "SaveBtn");
        stillOpen = e.isVisible();
    });
    QCOMPARE(EditClassEntry(false, classId, 1), 0);
    QVERIFY(stillOpen);
    // The clear-locks question and then the error refusing the save.
    QCOMPARE(script.shown.size(), 2);
    QCOMPARE(script.shown[1].kind, Msg::Kind::Error);
    // The committed row is still there and no other row was added.
    QCOMPARE(db.count(u"Select Count(*) From TrDev"_qs), 1);
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where ID_TrDev=:id"_qs, {{u"id"_qs, row}}), 1);
    QVERIFY(db.log(u"TrSub"_qs).isEmpty());
}

void TestTrainingEditors::newEnrolment()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0), u"G1"_qs});
    db.addClass({1, 2, Today, QTime(10, 0), QTime(11, 0), u"G2"_qs});
    const int ola = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    Msg::Script script;
    QString caption, person;
    QDate start;
    bool contractTicked = true, resignTicked = true;
    QStringList groups;
    onShown<Edit_TrStud>([&](Edit_TrStud& e) {
        caption = e.windowTitle();
        person = child<QLineEdit>(e, "Person")->text();
        start = child<QDateEdit>(e, "DATE_START")->date();
        contractTicked = child<DateCheckEdit>(e, "DATE_CONTR")->isChecked();
        resignTicked = child<DateCheckEdit>(e, "DATE_INTER")->isChecked();
        groups = items(child<QComboBox>(e, "ClassGroup"));
        setText(e, "CONTRACT", u"U/5"_qs);
        setText(e, "Description", u"opis"_qs);
        // A comma-typed amount is stored as 150.5.
        setText(e, "DISCOUNT", u"150,5"_qs);
        choose(e, "ClassGroup", u"G2"_qs);
        click(e, "SaveBtn");
    });
    // A new enrolment of the person in cycle 1, with an empty key argument.
    const int id = EditEnrolment(true, 0, QString(), 1, ola);
    QVERIFY(id > 0);
    QCOMPARE(caption, u"Uczestnik zajęć"_qs);
    QCOMPARE(person, u"Ola Nowak"_qs);
    QCOMPARE(start, Today);
    // Contract and resignation dates start unticked and are stored as NULL.
    QVERIFY(!contractTicked);
    QVERIFY(!resignTicked);
    // An empty entry, then the groups of the cycle's classes.
    QCOMPARE(groups, (QStringList{QString(), u"G1"_qs, u"G2"_qs}));
    const QVariantHash row = db.row(u"Select * From TrStud Where ID_TrStud=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"ID_TR"_qs).toInt(), 1);
    QCOMPARE(row.value(u"ID_PERSONS"_qs).toInt(), ola);
    QCOMPARE(row.value(u"DATE_START"_qs).toDate(), Today);
    QVERIFY(row.value(u"DATE_CONTR"_qs).isNull());
    QVERIFY(row.value(u"DATE_INTER"_qs).isNull());
    QCOMPARE(row.value(u"CONTRACT"_qs).toString(), u"U/5"_qs);
    QCOMPARE(row.value(u"DISCOUNT"_qs).value<db::Decimal>(), amount(u"150.5"_qs));
    QCOMPARE(row.value(u"CLASSGROUP"_qs).toString(), u"G2"_qs);
    // With an empty key argument TEMP stays empty.
    QCOMPARE(row.value(u"TEMP"_qs).toString(), QString());
    const auto log = db.log(u"TrStud"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, id);
    QCOMPARE(log[0].content, u"Dodał uczestnika: Ola Nowak data: 15.03.2024"_qs);
    QCOMPARE(log[0].description, u"opis"_qs);
    QVERIFY(script.shown.isEmpty());
}

void TestTrainingEditors::enrollingTwiceIsRefused()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int ola = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    db.enrol(1, ola, Today); // resigned, still enrolled
    Msg::Script script;
    bool stillOpen = false;
    onShown<Edit_TrStud>([&](Edit_TrStud& e) {
        click(e, "SaveBtn");
        // The refused save keeps the editor open; Cancel then returns 0.
        stillOpen = e.isVisible();
        click(e, "CancelBtn");
    });
    QCOMPARE(EditEnrolment(true, 0, QString(), 1, ola), 0);
    QVERIFY(stillOpen);
    QCOMPARE(script.texts(), QStringList{Duplicate});
    QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
    QCOMPARE(db.count(u"Select Count(*) From TrStud"_qs), 1);
    QVERIFY(db.log(u"TrStud"_qs).isEmpty());
}

void TestTrainingEditors::editingAnEnrolment()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addClass({1, 1, Today, QTime(8, 0), QTime(9, 0), u"G1"_qs});
    const int ola = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    const int id = db.enrol(1, ola, QDate(1906, 11, 4), u"U/1"_qs);
    // A four-decimal discount and a group that no class of the cycle has.
    db.exec(u"Update TrStud Set DISCOUNT=12.3456, ClassGroup='Z', Description='stary' Where ID_TrStud=:id"_qs,
            {{u"id"_qs, id}});
    Msg::Script script;
    bool contractTicked = true, resignTicked = true;
    QString group, discount, contract;
    onShown<Edit_TrStud>([&](Edit_TrStud& e) {
        contractTicked = child<DateCheckEdit>(e, "DATE_CONTR")->isChecked();
        resignTicked = child<DateCheckEdit>(e, "DATE_INTER")->isChecked();
        group = child<QComboBox>(e, "ClassGroup")->currentText();
        discount = child<QLineEdit>(e, "DISCOUNT")->text();
        contract = child<QLineEdit>(e, "CONTRACT")->text();
        click(e, "SaveBtn");
    });
    // Editing never runs the duplicate check.
    QCOMPARE(EditEnrolment(false, id, QString(), 1, ola), id);
    QVERIFY(!contractTicked);
    QVERIFY(!resignTicked);
    // A stored group outside the cycle's groups shows as empty, and saving then stores it empty.
    QCOMPARE(group, QString()); // not among the cycle's groups
    // Shown rounded to two decimals with a comma; stored unchanged unless edited.
    QCOMPARE(discount, u"12,35"_qs);
    QCOMPARE(contract, u"U/1"_qs);
    QVariantHash row = db.row(u"Select * From TrStud Where ID_TrStud=:id"_qs, {{u"id"_qs, id}});
    QVERIFY(row.value(u"DATE_CONTR"_qs).isNull());
    QVERIFY(row.value(u"DATE_INTER"_qs).isNull());
    QCOMPARE(row.value(u"CLASSGROUP"_qs).toString(), QString());
    QCOMPARE(row.value(u"DISCOUNT"_qs).value<db::Decimal>(), amount(u"12.3456"_qs));
    QCOMPARE(row.value(u"DATE_START"_qs).toDate(), QDate(2024, 1, 10));
    QVERIFY(script.shown.isEmpty());

    // Ticked dates are stored and named in the log.
    onShown<Edit_TrStud>([](Edit_TrStud& e) {
        child<DateCheckEdit>(e, "DATE_CONTR")->setValue(QDate(2024, 3, 1));
        child<DateCheckEdit>(e, "DATE_INTER")->setValue(QDate(2024, 3, 14));
        click(e, "SaveBtn");
    });
    QCOMPARE(EditEnrolment(false, id, QString(), 1, ola), id);
    row = db.row(u"Select * From TrStud Where ID_TrStud=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"DATE_CONTR"_qs).toDate(), QDate(2024, 3, 1));
    QCOMPARE(row.value(u"DATE_INTER"_qs).toDate(), QDate(2024, 3, 14));
    const auto log = db.log(u"TrStud"_qs);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].content, u"Edytował uczestnika: Ola Nowak data: 10.01.2024"_qs);
    QCOMPARE(log[0].description, u"stary"_qs);
    // Ticked dates are appended to the description as contract and resignation.
    QCOMPARE(log[1].description, u"stary umowa: 1.03.2024 rezygnacja: 14.03.2024"_qs);
}

void TestTrainingEditors::newInstallmentProposesTheLatestDate()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.addCycle(2, u"Pusty"_qs, Today, Today);
    db.addInstallment(1, Today.addDays(10), u"100"_qs);
    // The later-added installment has the earlier date; the proposal follows the latest date, not
    // the last insert.
    db.addInstallment(1, Today.addDays(-5), u"100"_qs);
    Msg::Script script;
    script.answer(false);
    QDate proposed;
    QString caption;
    bool openAfterNo = false;
    onShown<Edit_TrPay>([&](Edit_TrPay& e) {
        caption = e.windowTitle();
        proposed = child<QDateEdit>(e, "DATE_PAY")->date();
        setText(e, "PAYMENT1", u"1234,5"_qs);
        setText(e, "Description", u"rata 3"_qs);
        // Saving on a date another installment already has asks, and the No answer keeps the
        // editor open.
        click(e, "SaveBtn"); // the date is taken: No
        openAfterNo = e.isVisible();
        child<QDateEdit>(e, "DATE_PAY")->setDate(Today.addDays(40));
        click(e, "SaveBtn");
    });
    const int id = EditInstallment(true, 0, 1);
    QVERIFY(id > 0);
    QCOMPARE(caption, u"Płaność za zajęcia"_qs);
    QCOMPARE(proposed, Today.addDays(10));
    QVERIFY(openAfterNo);
    QCOMPARE(script.texts(), QStringList{DateQuestion});
    // The date question is a Question box.
    QCOMPARE(script.shown[0].kind, Msg::Kind::Question);
    const QVariantHash row = db.row(u"Select * From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"PAYMENT1"_qs).value<db::Decimal>(), amount(u"1234.5"_qs));
    QCOMPARE(row.value(u"DATE_PAY"_qs).toDate(), Today.addDays(40));
    QCOMPARE(row.value(u"ID_TR"_qs).toInt(), 1);
    QCOMPARE(row.value(u"TEMP"_qs).toString(), QString());
    // A new installment gets an IDPAY above zero.
    QVERIFY(row.value(u"IDPAY"_qs).toInt() > 0);
    const auto log = db.log(u"TrPay"_qs);
    QCOMPARE(log.size(), 1);
    // The amount is logged with a space between thousands and a decimal comma.
    QCOMPARE(log[0].content, u"Dodał płatność kwota: 1 234,50 data: 24.04.2024"_qs);
    QCOMPARE(log[0].description, u"rata 3"_qs);

    // A cycle without installments proposes today; nothing typed is zero.
    script.clear();
    onShown<Edit_TrPay>([&](Edit_TrPay& e) {
        proposed = child<QDateEdit>(e, "DATE_PAY")->date();
        setText(e, "PAYMENT1", QString());
        click(e, "SaveBtn");
    });
    // The fourth argument is stored as TEMP; the empty amount is stored as zero.
    const int zero = EditInstallment(true, 0, 2, u"klucz-listy"_qs);
    QCOMPARE(proposed, Today);
    QVERIFY(script.shown.isEmpty());
    const QVariantHash zeroRow = db.row(u"Select * From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, zero}});
    QCOMPARE(zeroRow.value(u"PAYMENT1"_qs).value<db::Decimal>(), db::Decimal());
    QCOMPARE(zeroRow.value(u"TEMP"_qs).toString(), u"klucz-listy"_qs);
}

void TestTrainingEditors::editingAnInstallmentKeepsItsOwnDate()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int id = db.addInstallment(1, Today, u"0.3333"_qs, u"pierwsza"_qs);
    db.addInstallment(1, Today.addDays(30), u"50"_qs);
    const int idPay = db.scalar(u"Select IDPay From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, id}}).toInt();
    Msg::Script script;
    QString shownAmount;
    onShown<Edit_TrPay>([&](Edit_TrPay& e) {
        shownAmount = child<QLineEdit>(e, "PAYMENT1")->text();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditInstallment(false, id, 1), id);
    // Shown rounded to two decimals, stored unchanged.
    QCOMPARE(shownAmount, u"0,33"_qs);
    QVERIFY(script.shown.isEmpty()); // its own date asks nothing
    QVariantHash row = db.row(u"Select * From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"PAYMENT1"_qs).value<db::Decimal>(), amount(u"0.3333"_qs));
    // Editing keeps the installment's IDPAY.
    QCOMPARE(row.value(u"IDPAY"_qs).toInt(), idPay);
    QCOMPARE(db.log(u"TrPay"_qs).value(0).content, u"Edytował płatność kwota: 0,33 data: 15.03.2024"_qs);

    // Another installment's date asks; Yes saves.
    script.answer(true);
    onShown<Edit_TrPay>([](Edit_TrPay& e) {
        child<QDateEdit>(e, "DATE_PAY")->setDate(Today.addDays(30));
        setText(e, "PAYMENT1", u"75"_qs);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditInstallment(false, id, 1), id);
    QCOMPARE(script.texts(), QStringList{DateQuestion});
    row = db.row(u"Select * From TrPay Where ID_TrPay=:id"_qs, {{u"id"_qs, id}});
    QCOMPARE(row.value(u"DATE_PAY"_qs).toDate(), Today.addDays(30));
    QCOMPARE(row.value(u"PAYMENT1"_qs).value<db::Decimal>(), amount(u"75"_qs));
    // The description typed at creation is kept.
    QCOMPARE(row.value(u"DESCRIPTION"_qs).toString(), u"pierwsza"_qs);
}

void TestTrainingEditors::addingNeedsP41EditingP42_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("cycle") << u"cycle"_qs;
    QTest::newRow("class") << u"class"_qs;
    QTest::newRow("enrolment") << u"enrolment"_qs;
    QTest::newRow("installment") << u"installment"_qs;
}

void TestTrainingEditors::addingNeedsP41EditingP42()
{
    QFETCH(QString, editor);
    // The database grants only P42, so editing is allowed and adding is not.
    TrainingDb db({u"P42"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int person = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    // The id each editor opens when editing.
    const QHash<QString, int> ids{{u"cycle"_qs, 1},
                                  {u"class"_qs, db.addClass({1, 1, Today})},
                                  {u"enrolment"_qs, db.enrol(1, person)},
                                  {u"installment"_qs, db.addInstallment(1, Today, u"5"_qs)}};
    // Runs the editor named by the data row, new or editing.
    const auto launch = [&](bool isNew) {
        const int id = isNew ? 0 : ids.value(editor);
        if (editor == u"cycle"_qs)
            return EditTrainingCycle(isNew, id);
        if (editor == u"class"_qs)
            return EditClassEntry(isNew, id, 1);
        if (editor == u"enrolment"_qs)
            return EditEnrolment(isNew, id, QString(), 1, person);
        return EditInstallment(isNew, id, 1);
    };
    Msg::Script script;
    // Adding is refused with the permission message and returns 0.
    QCOMPARE(launch(true), 0);
    QCOMPARE(script.texts(), QStringList{NoPermission});
    script.clear();
    bool saveShown = false;
    // Matches any of the four editors.
    onShown<QDialog>([&](QDialog& d) {
        saveShown = child<QPushButton>(d, "SaveBtn")->isVisible();
        click(d, "SaveBtn");
    });
    QCOMPARE(launch(false), ids.value(editor));
    // The save button is visible when editing with P42.
    QVERIFY(saveShown);
    QVERIFY(script.shown.isEmpty());
    // No lock left behind in either case.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // With the variable set the process runs as the class-editor child instead of the tests.
    if (qEnvironmentVariableIsSet(ClassEditorChild))
        return runClassEditorChild();
    TestTrainingEditors test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_training_editors.moc"
