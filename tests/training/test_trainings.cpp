/*
 * Tests the Trainings window: a master grid of cycles and three detail tabs for classes,
 * participants and installments. It covers the editors these open, filters, row colours, menus,
 * permissions, deletions with their log rows, and e-mail export and mail. OpenTrainings shows the
 * window and waits for it to load. Each of its read helpers waits for the grids to settle, so
 * reads see finished queries. Modal editors and pickers are driven by onShown callbacks registered
 * before the command that opens them. TrainingDb seeds the database, and Msg::Script records
 * message boxes and supplies scripted answers.
 */
#include "app/menu.h"
#include "core/text.h"
#include "people/students.h"
#include "registers/deviceget.h"
#include "services/launchers.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/edit_trainings.h"
#include "training/edit_trpay.h"
#include "training/edit_trstud.h"
#include "training/edit_trsub.h"
#include "training/trainings.h"
#include "ui/fields.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

using namespace testsupport;

namespace {

// Message texts compared against script.texts() in the permission, deletion and export tests.
const QString DeleteQuestion = u"Czy na pewno chcesz usunąć te dane?"_qs;
const QString CycleQuestion = u"Zostanie usunięte szkolenie oraz wszystkie powiązane dane, potwierdzasz?"_qs;
const QString NoPermission = u"Nie masz uprawnień do tej funkcji / operacji"_qs;
const QString OverwriteQuestion = u"Taki plik już istnieje, czy chcesz go zastąpić?"_qs;

// Backgrounds expected from GridDelegate::lookFor. An invalid QColor() means no background is set.
const QColor Silver(192, 192, 192);
const QColor MoneyGreen(192, 220, 192);
const QColor Aqua(0, 255, 255);
const QColor SkyBlue(166, 202, 240);

// Owns a shown Trainings window. The constructor waits until it has loaded and settled, and each
// read helper settles again before reading, so a requery started by the test has finished.
struct OpenTrainings
{
    Trainings list;
    OpenTrainings()
    {
        list.resize(1200, 700);
        list.show();
        // QTRY_VERIFY keeps processing events until loaded() turns true or the timeout fails the
        // test.
        QTRY_VERIFY(list.loaded());
        settle();
    }
    void settle() { QVERIFY(testsupport::settled(list)); }
    void showTab(ListGrid* grid)
    {
        list.detailTabs()->setCurrentWidget(grid);
        settle();
    }
    // The displayed text of a column of a grid.
    static QString text(const ListGrid* grid, int row, const QString& field)
    {
        const QueryModel* m = grid->model();
        for (int c = 0; c < m->columns().size(); ++c)
            if (m->columns()[c].field.compare(field, Qt::CaseInsensitive) == 0)
                return m->data(m->index(row, c)).toString();
        qWarning("no column %s", qPrintable(field));
        return {};
    }
    QStringList column(const ListGrid* grid, const QString& field)
    {
        settle();
        QStringList values;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            values << text(grid, row, field);
        return values;
    }
    QList<int> ids(const ListGrid* grid)
    {
        settle();
        QList<int> values;
        // Uses the grid's own keyField, so the same helper serves the master and each detail grid.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            values << grid->model()->value(row, grid->keyField()).toInt();
        return values;
    }
    QStringList menu(const ListGrid* grid)
    {
        QStringList texts;
        // Separators are skipped, so the list holds only command texts in menu order.
        for (QAction* a : grid->popupMenu()->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
};

// The id field of the editor of type Editor that `trigger` opens.
template <class Editor> QString openedId(const char* idField, const std::function<void()>& trigger)
{
    QString shownId;
    onShown<Editor>([&](Editor& e) { shownId = child<QLineEdit>(e, idField)->text(); });
    trigger();
    return shownId;
}

} // namespace

class TestTrainings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void wholeCycleThroughTheWindows();
    void countsAndSumsAreExact();
    void activityFilterBoundaries_data();
    void activityFilterBoundaries();
    void placeModeAndTextFilters();
    void detailTabsFollowTheCurrentCycle();
    void classRowsAreColouredByDate_data();
    void classRowsAreColouredByDate();
    void resignedParticipantsAreSilver();
    void menusOfTheThreeGrids();
    void commandsNeedARowAndPermission();
    void participantPickedFromTheParticipantListIsEnrolled();
    void deletingACycleKeepsInstallmentsAndPayments();
    void cycleDeletionAsksTwiceAndNeedsP43();
    void deletingDetails_data();
    void deletingDetails();
    void deletingAClassFreesItsDevicesInTheSameTransaction();
    void addressExport();
    void addressExportFromTheCycleMenu();
    void addressFileRules();
    void safeFileName_data();
    void safeFileName();
    void trainingsButtonOpensOneWindow();
    void mailCommandsOfTheParticipants();
};

// Builds one cycle through the UI from start to end: a cycle, a class with a device, two
// participants and three installments. It then checks the counts and sums in the master row and
// the log rows written.
void TestTrainings::wholeCycleThroughTheWindows()
{
    TrainingDb db;
    db.addSubject(3, u"Obsługa laptopa"_qs);
    const int device = db.addDevice(u"Dell"_qs, u"E7"_qs, u"SN-1"_qs);
    const int anna = db.addPerson(u"Anna"_qs, u"Nowak"_qs, u"anna@x.pl"_qs, u"600100200"_qs);
    const int jan = db.addPerson(u"Jan"_qs, u"Kowal"_qs, u"jan@x.pl"_qs);
    Msg::Script script;
    OpenTrainings open;
    QVERIFY(open.list.isEmpty());

    // A new cycle; the first one gets id 1.
    onShown<Edit_Trainings>([](Edit_Trainings& e) {
        // Only the name, end date and mode are filled; the other fields keep the editor's
        // defaults.
        setText(e, "TrName", u"Kurs komputerowy"_qs);
        child<QDateEdit>(e, "DATE_END")->setDate(Today.addDays(30));
        setText(e, "TrMode", u"Stacjonarny"_qs);
        click(e, "SaveBtn");
    });
    click(open.list, "AddBtn");
    open.settle();
    QCOMPARE(open.list.currentId(), 1);
    QCOMPARE(open.list.currentValue(u"TrName"_qs).toString(), u"Kurs komputerowy"_qs);

    // A class with a device picked among those free on the class date.
    QDate pickerDate;
    onShown<Edit_TrSub>([&](Edit_TrSub& e) {
        choose(e, "Subject", u"Obsługa laptopa"_qs);
        // The device picker opens from inside the class editor through AddDevBtn, so its callback
        // is nested in the editor's.
        onShown<DeviceGet>([&](DeviceGet& picker) {
            QVERIFY(testsupport::settled(*picker.list()));
            pickerDate = picker.date();
            picker.list()->locate(device);
            click(picker, "GetBtn");
        });
        click(e, "AddDevBtn");
        // The picked device shows up in the editor's device grid before saving.
        QCOMPARE(e.devices()->model()->rowCount(), 1);
        click(e, "SaveBtn");
    });
    click(*open.list.classes(), "AddSubBtn");
    open.settle();
    // The class date was left at its default, and the picker was opened for today.
    QCOMPARE(pickerDate, Today);
    QCOMPARE(open.ids(open.list.classes()).size(), 1);
    QCOMPARE(open.column(open.list.classes(), u"SubName"_qs), QStringList{u"Obsługa laptopa"_qs});
    QCOMPARE(open.column(open.list.classes(), u"CountDev"_qs), QStringList{u"1"_qs});
    // A start time left unset is shown as "08 : 00".
    QCOMPARE(open.column(open.list.classes(), u"TIME_START"_qs), QStringList{u"08 : 00"_qs});

    // Two participants; Jan resigns.
    open.showTab(open.list.participants());
    // Anna is saved as is. Jan gets a resignation date of today.
    onShown<Edit_TrStud>([](Edit_TrStud& e) { click(e, "SaveBtn"); });
    open.list.enrolPerson(anna);
    open.settle();
    onShown<Edit_TrStud>([](Edit_TrStud& e) {
        child<DateCheckEdit>(e, "DATE_INTER")->setValue(Today);
        click(e, "SaveBtn");
    });
    open.list.enrolPerson(jan);
    open.settle();
    QCOMPARE(open.column(open.list.participants(), u"Person"_qs), (QStringList{u"Anna Nowak"_qs, u"Jan Kowal"_qs}));
    QCOMPARE(open.column(open.list.participants(), u"TEL1"_qs), (QStringList{u"600100200"_qs, QString()}));
    // After saving, the current row follows the newly enrolled person.
    QCOMPARE(open.list.participants()->currentValue(u"ID_PERSONS"_qs).toInt(), jan);

    // Three installments: yesterday, today and tomorrow.
    open.showTab(open.list.installments());
    const struct
    {
        QDate date;
        QString amount;
    } installments[] = {{Today.addDays(-1), u"0,1"_qs}, {Today, u"0.2"_qs}, {Today.addDays(1), u"1234567.89"_qs}};
    int lastInstallment = 0;
    for (const auto& i : installments) {
        onShown<Edit_TrPay>([&](Edit_TrPay& e) {
            child<QDateEdit>(e, "DATE_PAY")->setDate(i.date);
            setText(e, "PAYMENT1", i.amount);
            click(e, "SaveBtn");
        });
        click(*open.list.installments(), "AddPayBtn");
        open.settle();
        // Each new installment becomes current with a larger id than the previous one.
        QVERIFY(open.list.installments()->currentId() > lastInstallment);
        lastInstallment = open.list.installments()->currentId();
    }
    QCOMPARE(open.list.currentId(), 1);
    // Display uses two decimals, a comma and space-grouped thousands: 1234567.89 becomes "1 234
    // 567,89".
    QCOMPARE(open.column(open.list.installments(), u"PAYMENT1"_qs),
             (QStringList{u"0,10"_qs, u"0,20"_qs, u"1 234 567,89"_qs}));

    // The cycle row counts and sums what was entered.
    QCOMPARE(OpenTrainings::text(open.list.master(), 0, u"CountSub"_qs), u"1"_qs);
    // Jan resigned today, so only Anna is counted: a resignation dated today already counts.
    QCOMPARE(OpenTrainings::text(open.list.master(), 0, u"CountStud"_qs), u"1"_qs);
    // The sum is 0.1 + 0.2 + 1234567.89 = 1234568.19. The due amount takes only yesterday's and
    // today's installments: 0.30.
    QCOMPARE(OpenTrainings::text(open.list.master(), 0, u"SumToPay"_qs), u"1 234 568,19"_qs);
    QCOMPARE(OpenTrainings::text(open.list.master(), 0, u"DueToPay"_qs), u"0,30"_qs);
    // Compared as Decimal values, so the stored sum must match exactly, not within floating
    // tolerance.
    QCOMPARE(db.scalar(u"Select Sum(Payment1) From TrPay Where ID_Tr=1"_qs).value<db::Decimal>(),
             db::Decimal::parse(u"1234568.19"_qs).value());
    QVERIFY(script.shown.isEmpty());
    // One log row per saved record: a cycle, a class, two enrolments and three installments.
    QCOMPARE(db.log(u"Training"_qs).size(), 1);
    QCOMPARE(db.log(u"TrSub"_qs).size(), 1);
    QCOMPARE(db.log(u"TrStud"_qs).size(), 2);
    QCOMPARE(db.log(u"TrPay"_qs).size(), 3);
    // After every editor closed, no rows remain in LOCKT.
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

// Seeds data directly rather than through editors, then checks the computed master columns,
// including one cycle with nothing to sum.
void TestTrainings::countsAndSumsAreExact()
{
    TrainingDb db;
    const int a = db.addPerson(u"A"_qs, u"A"_qs);
    const int b = db.addPerson(u"B"_qs, u"B"_qs);
    const int c = db.addPerson(u"C"_qs, u"C"_qs);
    db.addCycle(1, u"Bez rat"_qs, Today.addDays(-30), Today.addDays(30));
    db.addCycle(2, u"Z ratami"_qs, Today.addDays(-10), Today.addDays(30));
    db.enrol(2, a);
    // The resigned enrolment drops CountStud from 3 to 2.
    db.enrol(2, b, Today.addDays(-1)); // resigned
    db.enrol(2, c);
    db.addClass({2, 1, Today});
    db.addClass({2, 2, Today.addDays(7)});
    db.addInstallment(2, Today.addDays(-5), u"0.1"_qs);
    db.addInstallment(2, Today, u"0.2"_qs);
    db.addInstallment(2, Today.addDays(1), u"1234567.89"_qs);
    OpenTrainings open;
    QCOMPARE(open.ids(open.list.master()), (QList<int>{2, 1})); // newest start first
    const auto text = [&](int row, const char* field) {
        return OpenTrainings::text(open.list.master(), row, QString::fromLatin1(field));
    };
    QCOMPARE(text(0, "CountStud"), u"2"_qs);
    QCOMPARE(text(0, "CountSub"), u"2"_qs);
    QCOMPARE(text(0, "SumToPay"), u"1 234 568,19"_qs);
    QCOMPARE(text(0, "DueToPay"), u"0,30"_qs); // up to and including today
    // The raw value 12345681900 is 1234568.19 × 10000. The sum is held as a scaled integer with
    // four fractional digits, with no float rounding.
    QCOMPARE(open.list.model()->value(0, u"SumToPay"_qs).value<db::Decimal>().raw(), 12345681900LL);
    // A cycle without installments shows no amounts.
    QCOMPARE(text(1, "SumToPay"), QString());
    QCOMPARE(text(1, "DueToPay"), QString());
    // Counts still show "0" even though the amounts are blank.
    QCOMPARE(text(1, "CountStud"), u"0"_qs);
}

void TestTrainings::activityFilterBoundaries_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QList<int>>("listed");
    // Cycle 1 ended yesterday, 2 ends today, 3 ends tomorrow.
    QTest::newRow("Wszystkie") << u"Wszystkie"_qs << QList<int>{3, 2, 1};
    // A cycle ending today still counts as ongoing. "Zakończone" lists only cycles whose end is
    // before today.
    QTest::newRow("Trwające shows a cycle ending today") << u"Trwające"_qs << QList<int>{3, 2};
    QTest::newRow("Zakończone shows one ended yesterday") << u"Zakończone"_qs << QList<int>{1};
}

void TestTrainings::activityFilterBoundaries()
{
    QFETCH(QString, activity);
    QFETCH(QList<int>, listed);
    TrainingDb db;
    db.addCycle(1, u"Wczoraj"_qs, Today.addDays(-30), Today.addDays(-1));
    db.addCycle(2, u"Dziś"_qs, Today.addDays(-20), Today);
    db.addCycle(3, u"Jutro"_qs, Today.addDays(-10), Today.addDays(1));
    OpenTrainings open;
    auto* list = child<QComboBox>(open.list, "ActivityList");
    // The activity filter starts on "Wszystkie", so all three cycles are listed before the change.
    QCOMPARE(list->currentText(), u"Wszystkie"_qs);
    list->setCurrentText(activity);
    QCOMPARE(open.ids(open.list.master()), listed);
}

void TestTrainings::placeModeAndTextFilters()
{
    TrainingDb db;
    db.addPlace(1, u"Aula"_qs, u"Opole"_qs);
    db.addPlace(2, u"Sala 5"_qs, u"Gdańsk"_qs);
    db.addPlace(3, u"Centrum"_qs, u"Kraków"_qs);
    db.addCycle(1, u"Excel podstawy"_qs, Today.addDays(-3), Today, 1, u"Stacjonarny"_qs);
    db.addCycle(2, u"Word"_qs, Today.addDays(-2), Today, 2, u"Zdalny"_qs, u"dla KADR"_qs);
    db.addCycle(3, u"Excel dla zaawansowanych"_qs, Today.addDays(-1), Today, 2, u"Stacjonarny"_qs);
    OpenTrainings open;
    auto* place = child<QComboBox>(open.list, "PlaceList");
    auto* mode = child<QComboBox>(open.list, "ModeList");
    auto* search = child<QLineEdit>(open.list, "SearchEdit");
    QStringList places;
    for (int i = 0; i < place->count(); ++i)
        places << place->itemText(i);
    // The expected order follows the cities alphabetically (Gdańsk, Kraków, Opole), not the place
    // names.
    QCOMPARE(places, (QStringList{u"Wszystkie lokalizacje"_qs, u"Sala 5 - Gdańsk"_qs, u"Centrum - Kraków"_qs,
                                  u"Aula - Opole"_qs}));
    // Unlike the picker, the window starts with no place selected, and that lists every cycle.
    QCOMPARE(place->currentIndex(), -1); // no place chosen: all
    QCOMPARE(mode->currentText(), u"Wszystkie"_qs);
    QCOMPARE(mode->count(), 3);
    QCOMPARE(open.ids(open.list.master()), (QList<int>{3, 2, 1}));

    place->setCurrentIndex(place->findText(u"Sala 5 - Gdańsk"_qs));
    // Place 2 hosts cycles 2 and 3.
    QCOMPARE(open.ids(open.list.master()), (QList<int>{3, 2}));
    mode->setCurrentText(u"Stacjonarny"_qs);
    QCOMPARE(open.ids(open.list.master()), QList<int>{3});
    place->setCurrentIndex(0); // "Wszystkie lokalizacje"
    // With place back to "all", Stacjonarny keeps cycles 3 and 1.
    QCOMPARE(open.ids(open.list.master()), (QList<int>{3, 1}));
    mode->setCurrentIndex(0);

    // Each key typed runs the list again; name or description, any case.
    search->setFocus();
    // "exc" matches both Excel cycles by name.
    type(search, u"exc"_qs);
    QCOMPARE(open.ids(open.list.master()), (QList<int>{3, 1}));
    // Appending makes "excel d", which matches "Excel dla zaawansowanych" but not "Excel
    // podstawy".
    type(search, u"el d"_qs);
    QCOMPARE(open.ids(open.list.master()), QList<int>{3});
    search->clear();
    // "kadr" matches cycle 2's description "dla KADR" in a different case.
    type(search, u"kadr"_qs);
    QCOMPARE(open.ids(open.list.master()), QList<int>{2});
    // The search edit accepts at most 248 characters.
    QCOMPARE(search->maxLength(), 248);
}

// Seeds two cycles with classes, devices, enrolments, payments and installments. It then checks
// the tab captions, the contents and order of each detail grid, and that the grids follow the
// current cycle.
void TestTrainings::detailTabsFollowTheCurrentCycle()
{
    TrainingDb db;
    const int teacher = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true, u"trener"_qs);
    const int anna = db.addPerson(u"Anna"_qs, u"Zaremba"_qs);
    const int bogdan = db.addPerson(u"Bogdan"_qs, u"Adamski"_qs, {}, u"500"_qs);
    db.addSubject(1, u"Word"_qs);
    db.addCycle(1, u"Pierwszy"_qs, Today.addDays(-5), Today.addDays(5));
    db.addCycle(2, u"Drugi"_qs, Today.addDays(-9), Today.addDays(5));
    // Classes sort by date and then start time: class 3 (today 8:00), class 2 (today 9:05), class
    // 1 (in two days, 12:30).
    db.addClass({1, 1, Today.addDays(2), QTime(12, 30), QTime(14, 0), u"A"_qs, 1, teacher});
    db.addClass({1, 2, Today, QTime(9, 5), QTime(10, 0), u"B"_qs});
    db.addClass({1, 3, Today, QTime(8, 0), QTime(9, 0)});
    db.addClass({2, 4, Today});
    const int dev = db.addDevice(u"HP"_qs);
    // Two devices for class 1 give it CountDev 2 on the last row.
    db.assignDevice(1, 1, dev, Today.addDays(2));
    db.assignDevice(1, 1, db.addDevice(u"HP"_qs), Today.addDays(2));
    db.enrol(1, anna);
    db.enrol(1, bogdan, {}, u"U/7"_qs);
    db.enrol(2, anna);
    // Bogdan's cycle-1 payments total 100.5 + 0.25 = 100.75. The 999 paid for cycle 2 must not
    // appear in his row.
    db.addPayment(1, bogdan, u"100.5"_qs);
    db.addPayment(1, bogdan, u"0.25"_qs);
    db.addPayment(2, bogdan, u"999"_qs); // another cycle's payment
    // The installments are inserted out of date order. The grid lists the earlier one, "pierwsza",
    // first.
    db.addInstallment(1, Today.addDays(10), u"300"_qs, u"druga"_qs);
    db.addInstallment(1, Today.addDays(-10), u"200"_qs, u"pierwsza"_qs);

    OpenTrainings open;
    QCOMPARE(open.list.detailTabs()->tabText(0), u"  Harmonogram zajęć  "_qs);
    QCOMPARE(open.list.detailTabs()->tabText(1), u"  Lista uczestników  "_qs);
    QCOMPARE(open.list.detailTabs()->tabText(2), u"  Harmonogram płatności  "_qs);
    // Cycle 1 is current because it started later (five days ago versus nine) and sorts first.
    QCOMPARE(open.list.currentId(), 1);
    ListGrid* classes = open.list.classes();
    QCOMPARE(open.column(classes, u"TIME_START"_qs), (QStringList{u"08 : 00"_qs, u"09 : 05"_qs, u"12 : 30"_qs}));
    QCOMPARE(open.column(classes, u"TRR"_qs).last(), u"Ewa Lis"_qs);
    QCOMPARE(open.column(classes, u"SubName"_qs).last(), u"Word"_qs);
    QCOMPARE(open.column(classes, u"CountDev"_qs), (QStringList{u"0"_qs, u"0"_qs, u"2"_qs}));
    QCOMPARE(open.column(classes, u"ClassGroup"_qs), (QStringList{QString(), u"B"_qs, u"A"_qs}));

    open.showTab(open.list.participants());
    ListGrid* people = open.list.participants();
    QCOMPARE(open.column(people, u"Person"_qs), (QStringList{u"Anna Zaremba"_qs, u"Bogdan Adamski"_qs}));
    QCOMPARE(open.column(people, u"DueToPay"_qs), (QStringList{QString(), u"100,75"_qs}));
    QCOMPARE(open.column(people, u"TEL1"_qs), (QStringList{QString(), u"500"_qs}));
    QCOMPARE(open.column(people, u"CONTRACT"_qs), (QStringList{QString(), u"U/7"_qs}));

    open.showTab(open.list.installments());
    QCOMPARE(open.column(open.list.installments(), u"Description"_qs), (QStringList{u"pierwsza"_qs, u"druga"_qs}));

    // Another cycle: the shown tab follows it at once.
    open.list.locate(2);
    open.settle();
    QVERIFY(open.list.installments()->isEmpty());
    open.showTab(people);
    QCOMPARE(open.column(people, u"Person"_qs), QStringList{u"Anna Zaremba"_qs});
    open.showTab(classes);
    QCOMPARE(open.ids(classes).size(), 1);
}

// Cycle 1's extra class 40 days away sorts after the class under test. Past, today and tomorrow
// each get a colour. Later dates and a NULL date get none.
void TestTrainings::classRowsAreColouredByDate_data()
{
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("yesterday: silver") << QVariant(Today.addDays(-1)) << Silver;
    QTest::newRow("today: aqua") << QVariant(Today) << Aqua;
    QTest::newRow("tomorrow: money green") << QVariant(Today.addDays(1)) << MoneyGreen;
    QTest::newRow("later: none") << QVariant(Today.addDays(2)) << QColor();
    QTest::newRow("no date: none") << QVariant() << QColor();
}

void TestTrainings::classRowsAreColouredByDate()
{
    QFETCH(QVariant, date);
    QFETCH(QColor, colour);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today.addDays(-5), Today.addDays(5));
    // The second row lets the current row move off the row being checked.
    db.addClass({1, 1, QVariant(Today.addDays(40))});
    db.addClass({1, 2, date});
    OpenTrainings open;
    ListGrid* classes = open.list.classes();
    QCOMPARE(classes->model()->rowCount(), 2);
    const int row = 0; // the class under test sorts first (a NULL date too)
    // The current row is moved to row 1 before the unselected look of row 0 is asked for.
    classes->setCurrentRow(1);
    const GridDelegate::Look look = classes->delegate()->lookFor(classes->model()->index(row, 0), false);
    QCOMPARE(look.background, colour);
    // Unselected rows use size 9. The selected look below uses bold at size 10.
    QCOMPARE(look.pointSize, 9);
    // The date colour stays on the selected row, drawn bold; rows without one
    // turn sky blue.
    classes->setCurrentRow(row);
    const GridDelegate::Look selected = classes->delegate()->lookFor(classes->model()->index(row, 0), true);
    QCOMPARE(selected.background, colour.isValid() ? colour : SkyBlue);
    QVERIFY(selected.bold);
    QCOMPARE(selected.pointSize, 10);
}

// A participant who resigned yesterday stays listed but is drawn silver, and sky blue when
// selected.
void TestTrainings::resignedParticipantsAreSilver()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today.addDays(-5), Today.addDays(5));
    db.enrol(1, db.addPerson(u"A"_qs, u"Aktywna"_qs));
    db.enrol(1, db.addPerson(u"B"_qs, u"Rezygnacja"_qs), Today.addDays(-1));
    OpenTrainings open;
    open.showTab(open.list.participants());
    ListGrid* people = open.list.participants();
    QCOMPARE(people->model()->rowCount(), 2); // a resigned participant is still listed
    const auto look = [people](int row, bool selected) {
        return people->delegate()->lookFor(people->model()->index(row, 0), selected);
    };
    people->setCurrentRow(0);
    // Row 1, the resigned one, is silver while not current.
    QCOMPARE(look(1, false).background, Silver);
    people->setCurrentRow(1);
    // An active participant gets no background.
    QCOMPARE(look(0, false).background, QColor());
    QCOMPARE(look(1, true).background, SkyBlue);
    QVERIFY(look(1, true).bold);
}

// Checks the window title, each grid's popup menu texts in order, and that every toolbar button
// exists by object name.
void TestTrainings::menusOfTheThreeGrids()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    OpenTrainings open;
    QCOMPARE(open.list.windowTitle(), u"Zajęcia i plany zajęć"_qs);
    QCOMPARE(open.menu(open.list.master()),
             (QStringList{u"Dodaj"_qs, u"Edytuj"_qs, u"Usuń"_qs, u"Harmonogram zajęć"_qs, u"Harmonogram płatności"_qs,
                          u"Obecność na zajęciach"_qs, u"Lista obecności"_qs, u"Zaświadczenia dla uczestników"_qs,
                          u"Eksportuj do kalendarza (.ics)"_qs, u"Wyślij harmonogram uczestnikom"_qs,
                          u"Eksportuj adresy e-mail"_qs, u"Historia wiersza"_qs, u"Eksportuj do pliku…"_qs}));
    QCOMPARE(open.menu(open.list.classes()),
             (QStringList{u"Dodaj zajęcia"_qs, u"Edytuj zajęcia"_qs, u"Usuń zajęcia"_qs, u"Harmonogram zajęć"_qs,
                          u"Obecność na zajęciach"_qs, u"Lista obecności na zajęciach"_qs, u"Historia wiersza"_qs,
                          u"Eksportuj do pliku…"_qs}));
    QCOMPARE(open.menu(open.list.participants()),
             (QStringList{u"Dodaj uczestnika zajęć"_qs, u"Edytuj uczestnika zajęć"_qs, u"Edytuj dane osoby"_qs,
                          u"Dodaj płatność"_qs, u"Wyślij wiadomość e-mail"_qs, u"Wyślij przypomnienie o płatności"_qs,
                          u"Dokument wg wzorca"_qs, u"Eksportuj adresy e-mail"_qs, u"Usuń z listy uczestników"_qs,
                          u"Historia wiersza"_qs, u"Eksportuj do pliku…"_qs}));
    QCOMPARE(open.menu(open.list.installments()),
             (QStringList{u"Dodaj płatność"_qs, u"Edytuj płatność"_qs, u"Usuń płatność"_qs, u"Historia wiersza"_qs,
                          u"Eksportuj do pliku…"_qs}));
    // child returns null when no such button exists, and QVERIFY2 then names the missing one.
    for (const char* button : {"RefreshBtn", "AddBtn", "EditBtn", "DelBtn"})
        QVERIFY2(child<QToolButton>(open.list, button), button);
    for (const char* button : {"AddSubBtn", "EditSubBtn", "DelSubBtn", "AddStudBtn", "EditStudBtn", "DelStudBtn",
                               "AddPayBtn", "EditPayBtn", "DelPayBtn"})
        QVERIFY2(child<QToolButton>(open.list, button), button);
}

// Only P40, P41, P42, P51 and P56 are granted. Both cases go through the Students picker: "Exit"
// enrols nobody, and "Get" opens the enrolment editor for the located person.
void TestTrainings::participantPickedFromTheParticipantListIsEnrolled()
{
    TrainingDb db({u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P51"_qs, u"P56"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(30));
    db.addPerson(u"Adam"_qs, u"Zet"_qs);
    const int ola = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    OpenTrainings open;
    open.showTab(open.list.participants());

    // "Exit" from the picker enrols nobody.
    onShown<Students>([](Students& s) {
        QVERIFY(testsupport::settled(s));
        // Leaving the Students picker with "Exit" must not open the enrolment editor or write a
        // TrStud row.
        s.command(u"ExitBtn"_qs)->trigger();
    });
    open.list.participants()->command(u"AddStudBtn"_qs)->trigger();
    QCOMPARE(db.scalar(u"Select Count(*) From TrStud"_qs).toInt(), 0);

    onShown<Students>([ola](Students& s) {
        QVERIFY(testsupport::settled(s));
        // Locating Ola requeries the list, so the test settles again before "Get".
        s.locate(ola);
        QVERIFY(testsupport::settled(s));
        // The enrolment editor is shown from inside the Students callback, so its callback is
        // registered there before "Get".
        onShown<Edit_TrStud>([](Edit_TrStud& e) { click(e, "SaveBtn"); });
        s.command(u"GetBtn"_qs)->trigger();
    });
    open.list.participants()->command(u"AddStudBtn"_qs)->trigger();
    open.settle();
    QCOMPARE(db.scalar(u"Select ID_Persons From TrStud Where ID_Tr=1"_qs).toInt(), ola);
    QCOMPARE(open.list.participants()->currentValue(u"ID_PERSONS"_qs).toInt(), ola);

    // "Edytuj dane osoby" opens the person editor for the participant.
    onShown<QDialog>([](QDialog& e) {
        QCOMPARE(e.objectName(), u"Edycja_kontaktu"_qs);
        click(e, "SaveBtn");
    });
    open.list.participants()->command(u"EditPersonItem"_qs)->trigger();
    open.settle();
    // Saving the person leaves the current participant unchanged.
    QCOMPARE(open.list.participants()->currentValue(u"ID_PERSONS"_qs).toInt(), ola);
}

// Runs with only P40 and P42. All four add commands are refused. Edits open the right record
// through a double-click, Enter or a button. Row commands on an empty grid do nothing.
void TestTrainings::commandsNeedARowAndPermission()
{
    TrainingDb db({u"P40"_qs, u"P42"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 1, Today});
    const int person = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    const int enrolment = db.enrol(1, person);
    const int installment = db.addInstallment(1, Today, u"10"_qs);
    Msg::Script script;
    OpenTrainings open;

    // Without P41 nothing can be added.
    click(open.list, "AddBtn");
    click(*open.list.classes(), "AddSubBtn");
    open.list.enrolPerson(person);
    open.showTab(open.list.installments());
    click(*open.list.installments(), "AddPayBtn");
    QCOMPARE(script.texts(), (QStringList{NoPermission, NoPermission, NoPermission, NoPermission}));
    script.clear();

    // P42 opens each record; a double-click on a detail edits it, Enter on a
    // participant too.
    QCOMPARE(openedId<Edit_Trainings>("ID_Tr",
                                      [&] {
                                          // Clicking first makes the current cell take focus, then
                                          // the double-click opens the cycle editor with ID_Tr 1.
                                          QTableView* grid = open.list.grid();
                                          const QPoint cell = grid->visualRect(grid->currentIndex()).center();
                                          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
                                          QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
                                      }),
             u"1"_qs);
    open.settle();
    QCOMPARE(openedId<Edit_TrPay>("ID_TrPay",
                                  [&] {
                                      QTableView* grid = open.list.installments()->view();
                                      const QPoint cell = grid->visualRect(grid->currentIndex()).center();
                                      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
                                      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
                                  }),
             QString::number(installment));
    open.showTab(open.list.participants());
    QCOMPARE(
        openedId<Edit_TrStud>("ID_TrStud", [&] { QTest::keyClick(open.list.participants()->view(), Qt::Key_Return); }),
        QString::number(enrolment));
    open.showTab(open.list.classes());
    QCOMPARE(openedId<Edit_TrSub>("ID_TrSub", [&] { click(*open.list.classes(), "EditSubBtn"); }),
             QString::number(classId));
    // No message box was shown for any of the four edits.
    QVERIFY(script.shown.isEmpty());

    // Commands that need a row do nothing on an empty grid.
    db.exec(u"Delete From TrSub"_qs);
    // After rows are deleted outside the window, reload must run before the grid shows as empty.
    open.list.classes()->reload();
    open.settle();
    QVERIFY(open.list.classes()->isEmpty());
    click(*open.list.classes(), "EditSubBtn");
    click(*open.list.classes(), "DelSubBtn");
    open.list.classes()->command(u"SubHistoryItem"_qs)->trigger();
    // Edit, delete and history on an empty classes grid show nothing and leave no rows in LOCKT.
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(db.count(u"Select Count(*) From LOCKT"_qs), 0);
}

// Deletes cycle 2 and checks which rows go and which stay. Installments (TrPay) and payments
// (RePayment) stay. The log row records the place, dates, counts and installment total.
void TestTrainings::deletingACycleKeepsInstallmentsAndPayments()
{
    TrainingDb db;
    db.addPlace(4, u"Aula"_qs, u"Opole"_qs);
    const int person = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    // Fixed dates make the log description predictable.
    db.addCycle(1, u"Zostaje"_qs, QDate(2024, 1, 1), QDate(2024, 6, 30));
    db.addCycle(2, u"Do usunięcia"_qs, QDate(2024, 2, 1), QDate(2024, 5, 31), 4);
    for (int cycle : {1, 2}) {
        db.enrol(cycle, person);
        // Class numbers 10 and 20 keep each cycle's class, attendance and device rows apart.
        db.markAttendance(cycle, db.addClass({cycle, cycle * 10, Today}), person, true, 90);
        db.assignDevice(cycle, cycle * 10, db.addDevice(u"HP"_qs), Today);
        db.addInstallment(cycle, Today, u"150.5"_qs);
        db.addPayment(cycle, person, u"20"_qs);
    }
    // Ela resigned today, so the log counts one participant.
    db.enrol(2, db.addPerson(u"Ela"_qs, u"Lis"_qs), Today); // resigned: not counted
    Msg::Script script;
    // Yes answers both deletion questions.
    script.defaultAnswer = true;
    OpenTrainings open;
    // Cycle 2 is current because it started later.
    QCOMPARE(open.list.currentId(), 2);
    click(open.list, "DelBtn");
    open.settle();
    QCOMPARE(script.texts(), (QStringList{DeleteQuestion, CycleQuestion, u"Dane usunięto..."_qs}));
    QCOMPARE(script.shown[1].kind, Msg::Kind::StopYesNo);
    QCOMPARE(script.shown[2].kind, Msg::Kind::Information);
    QCOMPARE(open.ids(open.list.master()), QList<int>{1});

    // For each table, cycle 2's rows are gone and cycle 1's remain.
    for (const char* table : {"Training", "TrStud", "TrSub", "TrDev", "ORV_Attendance"}) {
        QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1 Where ID_Tr=2").arg(QLatin1String(table))), 0);
        QVERIFY(db.count(QStringLiteral("Select Count(*) From %1 Where ID_Tr=1").arg(QLatin1String(table))) > 0);
    }
    QCOMPARE(db.count(u"Select Count(*) From TrPay Where ID_Tr=2"_qs), 1);
    QCOMPARE(db.count(u"Select Count(*) From RePayment Where ID_Tr=2"_qs), 1);

    const auto log = db.log(u"Training"_qs);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, 2);
    QCOMPARE(log[0].content, u"Usunął cykl zajęć ID: 2 - Do usunięcia"_qs);
    // Dates are written day.month.year with no leading zero on the day, after the place's name and
    // city.
    QCOMPARE(log[0].description, u"Aula - Opole data: 1.02.2024 - 31.05.2024"_qs);
    QCOMPARE(log[0].option, u"Uczestników: 1; Zajęć: 1"_qs);
    // value1 is the cycle's installment total with two decimals: 150.5 becomes "150.50".
    QCOMPARE(log[0].value1, u"150.50"_qs);
}

// Without P43, deletion is refused even on an empty list. With P43, answering No to either
// question keeps the cycle and writes no log row.
void TestTrainings::cycleDeletionAsksTwiceAndNeedsP43()
{
    TrainingDb db({u"P40"_qs, u"P41"_qs, u"P42"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.enrol(1, db.addPerson(u"Ola"_qs, u"Nowak"_qs));
    Msg::Script script;
    OpenTrainings open;
    click(open.list, "DelBtn");
    QCOMPARE(script.texts(), QStringList{NoPermission});
    QCOMPARE(db.count(u"Select Count(*) From Training"_qs), 1);
    // Also on an empty list the permission is tested first.
    child<QLineEdit>(open.list, "SearchEdit")->setText(u"nic takiego"_qs);
    open.list.requery();
    QVERIFY(open.ids(open.list.master()).isEmpty());
    click(open.list, "DelBtn");
    QCOMPARE(script.texts(), (QStringList{NoPermission, NoPermission}));
    child<QLineEdit>(open.list, "SearchEdit")->clear();
    open.list.requery();
    open.settle();

    db.grant(1, u"kestr"_qs, {u"P43"_qs});
    // In the first pass, No to the first question shows one message. In the second pass, Yes then
    // No shows two. Neither pass deletes anything.
    for (const bool first : {false, true}) {
        script.clear();
        script.answer(first);
        if (first)
            script.answer(false);
        click(open.list, "DelBtn");
        open.settle();
        QCOMPARE(script.texts().size(), first ? 2 : 1);
        QCOMPARE(db.count(u"Select Count(*) From Training"_qs), 1);
        QCOMPARE(db.count(u"Select Count(*) From TrStud"_qs), 1);
    }
    QVERIFY(db.log(u"Training"_qs).isEmpty());
}

// Each row names the tab index, delete button and table, plus the content, description, option and
// value1 expected in the log row.
void TestTrainings::deletingDetails_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value1");
    // For a class, the log holds the subject, date and start time, the teacher as the option, and
    // "0.00" as value1.
    QTest::newRow("class") << 0 << u"DelSubBtn"_qs << u"TrSub"_qs << u"Usunął zajęcia z harmonogramu - Kurs"_qs
                           << u"Word data: 15.03.2024 - 09:30:00"_qs << u"Ewa Lis"_qs << u"0.00"_qs;
    // For an enrolment, the option is the contract number and value1 is the person's payments,
    // 20.25.
    QTest::newRow("enrolment") << 1 << u"DelStudBtn"_qs << u"TrStud"_qs << u"Usunął uczestnika zajęć - Kurs"_qs
                               << u"Ola Nowak data: 10.01.2024 - 14.03.2024"_qs << u"U/1"_qs << u"20.25"_qs;
    // For an installment, the description shows the display-formatted amount, and value1 shows it
    // with a dot and two decimals.
    QTest::newRow("installment") << 2 << u"DelPayBtn"_qs << u"TrPay"_qs << u"Usunął ratę płatności zajęć - Kurs"_qs
                                 << u"Kwota: 1 500,50 data: 15.03.2024"_qs << u"rata 1"_qs << u"1500.50"_qs;
}

// Deletes one detail row from its tab. The first click is answered No and the second Yes. The test
// then checks which related rows go with it and the log row written.
void TestTrainings::deletingDetails()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QString, table);
    QFETCH(QString, content);
    QFETCH(QString, description);
    QFETCH(QString, option);
    QFETCH(QString, value1);
    // No permission code is tested for these.
    TrainingDb db({u"P40"_qs});
    const int teacher = db.addPerson(u"Ewa"_qs, u"Lis"_qs, {}, {}, true);
    const int person = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    db.addSubject(1, u"Word"_qs);
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 7, Today, QTime(9, 30), QTime(11, 0), {}, 1, teacher});
    db.assignDevice(1, 7, db.addDevice(u"HP"_qs), Today);
    const int enrolment = db.enrol(1, person, Today.addDays(-1), u"U/1"_qs);
    db.addPayment(1, person, u"20.25"_qs);
    const int installment = db.addInstallment(1, Today, u"1500.5"_qs, u"rata 1"_qs);
    db.markAttendance(1, classId, person, false);
    const QHash<QString, int> ids{{u"TrSub"_qs, classId}, {u"TrStud"_qs, enrolment}, {u"TrPay"_qs, installment}};
    Msg::Script script;
    // Answers are consumed in order: No for the first click, Yes for the second.
    script.answer(false);
    script.answer(true);
    OpenTrainings open;
    // Tab 0 holds classes, 1 participants and 2 installments, matching the tab captions checked
    // elsewhere.
    auto* grid = qobject_cast<ListGrid*>(open.list.detailTabs()->widget(tab));
    open.showTab(grid);
    QCOMPARE(grid->currentId(), ids.value(table));
    click(*grid, qPrintable(button)); // No
    open.settle();
    QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1").arg(table)), 1);
    click(*grid, qPrintable(button)); // Yes
    open.settle();
    QCOMPARE(script.texts(), (QStringList{DeleteQuestion, DeleteQuestion}));
    QCOMPARE(db.count(QStringLiteral("Select Count(*) From %1").arg(table)), 0);
    QVERIFY(grid->isEmpty());
    // A class takes its devices with it; the person and the payments stay.
    QCOMPARE(db.count(u"Select Count(*) From TrDev"_qs), table == u"TrSub"_qs ? 0 : 1);
    // A class or an enrolment takes its attendance with it.
    QCOMPARE(db.count(u"Select Count(*) From ORV_Attendance"_qs), table == u"TrPay"_qs ? 1 : 0);
    // Both people, the teacher and Ola, remain after any of the three deletions.
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 2);
    QCOMPARE(db.count(u"Select Count(*) From RePayment"_qs), 1);

    const auto log = db.log(table);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].idTable, ids.value(table));
    QCOMPARE(log[0].content, content);
    QCOMPARE(log[0].description, description);
    QCOMPARE(log[0].option, option);
    QCOMPARE(log[0].value1, value1);
}

// A deleted class's devices are free again for its date; when the class row
// cannot be deleted (another workstation is writing it), its devices stay.
void TestTrainings::deletingAClassFreesItsDevicesInTheSameTransaction()
{
    TrainingDb db({u"P40"_qs});
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    const int classId = db.addClass({1, 7, Today, QTime(9, 0), QTime(11, 0)});
    db.addClass({1, 8, Today, QTime(12, 0), QTime(13, 0)});
    // Class 7 gets two devices, and class 8 gets a third that must survive every step.
    db.assignDevice(1, 7, db.addDevice(u"HP"_qs), Today, u"Edit_TrSub:STACJA-B.anna.1"_qs);
    db.assignDevice(1, 7, db.addDevice(u"Dell"_qs), Today);
    db.markAttendance(1, classId, db.addPerson(u"Ola"_qs, u"Nowak"_qs), true, 120);
    const int kept = db.assignDevice(1, 8, db.addDevice(u"Acer"_qs), Today);

    // A second connection updates class 7 inside an open transaction, so the window's delete of
    // that row fails while the transaction is open.
    const auto other = db.secondConnection();
    other->startTransaction();
    db::Query busy(other.get());
    busy.setSql(u"Update TrSub Set Description='x' Where ID_TrSub=:id"_qs);
    busy.bind(u"id"_qs, classId);
    busy.exec();

    Msg::Script script;
    script.answer(true);
    OpenTrainings open;
    ListGrid* classes = open.list.classes();
    QCOMPARE(classes->currentId(), classId);
    click(*classes, "DelSubBtn"); // fails on the row the other workstation holds
    open.settle();
    // The confirmation is followed by an Error message.
    QCOMPARE(script.shown.size(), 2);
    QCOMPARE(int(script.shown[1].kind), int(Msg::Kind::Error));
    // Both devices, both classes and the attendance row are still present.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=7"_qs), 2);
    QCOMPARE(db.count(u"Select Count(*) From TrSub"_qs), 2);
    QCOMPARE(db.count(u"Select Count(*) From ORV_Attendance"_qs), 1);

    // Rolling back releases the row, so the second attempt succeeds.
    other->rollback();
    script.answer(true);
    classes->locate(classId);
    click(*classes, "DelSubBtn");
    open.settle();
    QCOMPARE(db.count(u"Select Count(*) From TrSub"_qs), 1);
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where TrSubNr=7"_qs), 0);
    QCOMPARE(db.count(u"Select Count(*) From ORV_Attendance"_qs), 0);
    // The device assigned to class 8 is untouched.
    QCOMPARE(db.count(u"Select Count(*) From TrDev Where ID_TrDev=:id"_qs, {{u"id"_qs, kept}}), 1);
}

// Covers exporting participant e-mail addresses. Resigned participants and empty or blank
// addresses are skipped. Each address is followed by ";" and CRLF. The proposed file name is made
// safe. An existing file needs consent to overwrite.
void TestTrainings::addressExport()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs: A/B, v.2"_qs, Today, Today);
    db.enrol(1, db.addPerson(u"A"_qs, u"Adam"_qs, u"adam@x.pl"_qs));
    // An address already ending in ";" is written once, without a second ";".
    db.enrol(1, db.addPerson(u"B"_qs, u"Beata"_qs, u"beata@x.pl;"_qs));
    db.enrol(1, db.addPerson(u"C"_qs, u"Cezary"_qs, u"cezary@x.pl"_qs), Today); // resigned
    db.enrol(1, db.addPerson(u"D"_qs, u"Dorota"_qs, QString()));
    db.enrol(1, db.addPerson(u"E"_qs, u"Ewa"_qs, u"   "_qs));
    // The "ł" is written as a single byte, not as UTF-8.
    db.enrol(1, db.addPerson(u"F"_qs, u"Łucja"_qs, u"łucja@x.pl"_qs));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"adresy.csv"_qs);
    Msg::Script script;
    script.defaultAnswer = true;
    FileDialog::Script files;
    OpenTrainings open;
    open.showTab(open.list.participants());
    files.next(file);
    open.list.participants()->command(u"StudExportItem"_qs)->trigger();
    // The cycle name "Kurs: A/B, v.2" becomes "Kurs__A_B__v_2": each colon, slash, comma, dot and
    // space turns into "_".
    QCOMPARE(files.proposals, QStringList{u"Adresy_email_Kurs__A_B__v_2.csv"_qs});
    QCOMPARE(files.filters, QStringList{u"Plik tekstowy CSV (*.csv)"_qs});
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("adam@x.pl;\r\nbeata@x.pl;\r\n\xB3ucja@x.pl;\r\n"));
    written.close();
    // Three addresses were written, from A, B and F.
    QCOMPARE(script.texts(), QStringList{u"Zakończono eksport, ilość rekordów: 3"_qs});

    // A second export into the same file asks first and counts afresh.
    script.clear();
    files.next(file);
    open.list.participants()->command(u"StudExportItem"_qs)->trigger();
    QCOMPARE(script.texts(), (QStringList{OverwriteQuestion, u"Zakończono eksport, ilość rekordów: 3"_qs}));
    QCOMPARE(script.shown[0].kind, Msg::Kind::WarningYesNo);

    // Refusing to overwrite, or cancelling the dialog, writes nothing.
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.write("stare");
    written.close();
    script.clear();
    // The overwrite question is answered No. The next dialog returns an empty name, as on cancel.
    // Only one question appears and the file keeps "stare".
    script.defaultAnswer = false;
    files.next(file);
    open.list.participants()->command(u"StudExportItem"_qs)->trigger();
    files.next(QString());
    open.list.participants()->command(u"StudExportItem"_qs)->trigger();
    QCOMPARE(script.texts(), QStringList{OverwriteQuestion});
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("stare"));
}

// Exports from the master grid's ExportItem while other tabs are shown. A path in a missing folder
// is also tried.
void TestTrainings::addressExportFromTheCycleMenu()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today);
    db.enrol(1, db.addPerson(u"A"_qs, u"Adam"_qs, u"adam@x.pl"_qs));
    db.addClass({1, 1, Today});
    db.addInstallment(1, Today, u"10"_qs);
    QTemporaryDir dir;
    Msg::Script script;
    FileDialog::Script files;
    OpenTrainings open;
    // Whichever tab is shown, the export writes the participants.
    for (ListGrid* tab : {open.list.classes(), open.list.installments()}) {
        open.showTab(tab);
        // Each tab's view object name gives a separate file for each pass.
        const QString file = dir.filePath(tab->view()->objectName() + u".csv"_qs);
        files.next(file);
        open.list.command(u"ExportItem"_qs)->trigger();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("adam@x.pl;\r\n"));
    }
    QCOMPARE(script.texts(),
             (QStringList{u"Zakończono eksport, ilość rekordów: 1"_qs, u"Zakończono eksport, ilość rekordów: 1"_qs}));
    // Exporting leaves the last tab shown.
    QCOMPARE(open.list.detailTabs()->currentWidget(), open.list.installments());

    // A file that cannot be written is reported, not counted.
    script.clear();
    // The folder does not exist, so writing fails with an Error and no count message.
    files.next(dir.filePath(u"brak/folderu/plik.csv"_qs));
    open.list.command(u"ExportItem"_qs)->trigger();
    QCOMPARE(script.shown.size(), 1);
    QCOMPARE(script.shown[0].kind, Msg::Kind::Error);
}

void TestTrainings::addressFileRules()
{
    int count = -1;
    const QByteArray file = AddressFile({{{}, u" a@b.pl "_qs},
                                         {QDate(2024, 1, 1), u"rez@b.pl"_qs},
                                         {{}, u"c@d.pl;"_qs},
                                         {{}, QString()},
                                         {{}, u"e@f.pl;;"_qs}},
                                        &count);
    QCOMPARE(file, QByteArray("a@b.pl;\r\nc@d.pl;\r\ne@f.pl;;\r\n"));
    QCOMPARE(count, 3);
    // Empty input gives an empty array and resets the count to 0.
    QCOMPARE(AddressFile({}, &count), QByteArray());
    QCOMPARE(count, 0);
}

void TestTrainings::safeFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");
    QTest::newRow("every unsafe sign") << u"/\\?:*\"<>|., "_qs << u"____________"_qs;
    // Letters, including Polish ones, and "-" stay; only the space is replaced.
    QTest::newRow("letters stay") << u"Kurs Łódź-2024"_qs << u"Kurs_Łódź-2024"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestTrainings::safeFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, safe);
    QCOMPARE(SafeFileName(text), safe);
}

// The module's menu action stays enabled with only P41 but is refused without P40. Once allowed,
// it opens one maximised window, and triggering it again reuses that window.
void TestTrainings::trainingsButtonOpensOneWindow()
{
    TrainingDb db({u"P41"_qs});
    Msg::Script script;
    Menu menu;
    auto* button = menu.findChild<QAction*>(u"ContractBtn"_qs);
    QVERIFY(button->isEnabled());
    button->trigger();
    QCOMPARE(script.texts(), QStringList{NoPermission});
    QVERIFY(!menu.moduleWindow(u"Trainings"_qs));

    db.grant(1, u"kestr"_qs, {u"P40"_qs});
    button->trigger();
    QPointer<QWidget> first = menu.moduleWindow(u"Trainings"_qs);
    QVERIFY(qobject_cast<Trainings*>(first));
    // The module opens maximised in the MDI area.
    QVERIFY(menu.mdiArea()->subWindowList().first()->isMaximized());
    button->trigger();
    // A second trigger returns the same window instead of opening another.
    QCOMPARE(menu.moduleWindow(u"Trainings"_qs), first.data());
    menu.mdiArea()->subWindowList().first()->close();
    // QTRY_VERIFY keeps processing events until the QPointer is null, which shows that closing the
    // subwindow destroyed the module window.
    QTRY_VERIFY(first.isNull());
}

QTEST_MAIN(TestTrainings)
void TestTrainings::mailCommandsOfTheParticipants()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs ŻÓŁW"_qs, Today, Today.addDays(30));
    db.addInstallment(1, Today, u"1000.5"_qs);
    // Only today's 1000.5 is due. Less the 500 paid, 500.5 remains.
    db.addInstallment(1, Today.addDays(1), u"700"_qs); // not due yet
    const int anna = db.addPerson(u"Anna"_qs, u"Nowak"_qs, u"anna@x.pl"_qs);
    db.enrol(1, anna);
    db.addPayment(1, anna, u"500"_qs);
    Memo_mail().clear();
    Msg::Script script;
    OpenTrainings open;
    open.showTab(open.list.participants());

    // The reminder: due from the cycle, paid from the participant's payments.
    QString to, subject, body;
    // Reads the composer's recipient, subject and body, which it identifies by object name.
    const auto read = [&](QDialog& composer) {
        QCOMPARE(composer.objectName(), u"Mail_send"_qs);
        to = child<QLineEdit>(composer, "ToEdit")->text();
        subject = child<QLineEdit>(composer, "SubjectEdit")->text();
        body = child<QPlainTextEdit>(composer, "BodyMemo")->toPlainText();
    };
    onShown<QDialog>(read);
    open.list.command(u"StudReminderItem"_qs)->trigger();
    QCOMPARE(to, u"anna@x.pl"_qs);
    QCOMPARE(subject, u"Przypomnienie o zaległej płatności"_qs);
    // These amounts drop trailing zeros and thousands grouping ("1000,5", "500"), unlike the
    // grid's "1 000,50". The date shown is today.
    QCOMPARE(body, u"Dzień dobry,\n\nChcemy przypomnieć o płatności za kurs: Kurs ŻÓŁW\n"
                   "Wymagalna suma opłat na dzień 15.03.2024 wynosi: 1000,5 zł\n"
                   "Suma dotychczasowych wpłat wynosi: 500 zł\n"
                   "Prosimy o jak najszybsze uregulowanie kwoty: 500,5 zł\n"_qs);
    QVERIFY(script.shown.isEmpty());

    // The plain message: only the recipient.
    onShown<QDialog>(read);
    // The plain message fills in only the recipient, leaving the subject and body empty.
    open.list.command(u"StudMailItem"_qs)->trigger();
    QCOMPARE(to, u"anna@x.pl"_qs);
    QVERIFY(subject.isEmpty());
    QVERIFY(body.isEmpty());
}

#include "test_trainings.moc"
