/*
 * Tests two dialogs against a TrainingDb seeded afresh in each test. The first is the
 * training-cycle picker that PickTraining opens for a person. The second is the schedule
 * print-options form that AskScheduleOptions opens for a cycle. Each test registers an onShown
 * callback before calling the launcher. The callback inspects and drives the dialog while it is
 * shown, and saves what it reads into captured locals. The test then compares those locals and the
 * launcher's optional result. listed() waits for the list to settle before reading it, so reads
 * after a filter or person change see the new rows.
 */
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/hzform.h"
#include "training/trainingget.h"
#include "ui/messages.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace testsupport;

namespace {

// Returns the ID_TR of each row in displayed order. It reads the rows only after the list has
// settled, so a requery started by a filter or person change is finished first.
QList<int> listed(ListWindow* list)
{
    // QVERIFY returns from its enclosing function on failure, and a bare return cannot compile in
    // a function that returns a list. The immediately called void lambda takes that return, so a
    // failure is still recorded and the loop then reads whatever rows exist.
    [&] { QVERIFY(testsupport::settled(*list)); }();
    QList<int> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids << list->model()->value(row, u"ID_TR"_qs).toInt();
    return ids;
}

} // namespace

// Each private slot is run by QTest as a separate test, and initTestCase runs once before them
// all.
class TestTrainingGet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void pickerOffersCyclesThePersonCanJoin();
    void pickerFilters();
    void pickerChoices();
    void printOptions_data();
    void printOptions();
    void printOptionsChoices();
};

// The third argument of enrol is a resignation date. Cycle 1 ends today and cycle 2 ends tomorrow.
// Ola is enrolled in cycle 3 and resigned from cycle 4 yesterday. Cycle 5 starts in five days,
// with Jan enrolled and Ewa resigned today.
void TestTrainingGet::pickerOffersCyclesThePersonCanJoin()
{
    TrainingDb db;
    const int ola = db.addPerson(u"Ola"_qs, u"Nowak"_qs);
    const int jan = db.addPerson(u"Jan"_qs, u"Kowal"_qs);
    db.addCycle(1, u"Kończy się dziś"_qs, Today.addDays(-30), Today);
    db.addCycle(2, u"Kończy się jutro"_qs, Today.addDays(-20), Today.addDays(1));
    db.addCycle(3, u"Zapisana"_qs, Today.addDays(-10), Today.addDays(30));
    db.addCycle(4, u"Zrezygnowała"_qs, Today.addDays(-5), Today.addDays(30));
    db.addCycle(5, u"Przyszły"_qs, Today.addDays(5), Today.addDays(30));
    db.enrol(3, ola);
    db.enrol(4, ola, Today.addDays(-1));
    db.enrol(5, jan);
    db.enrol(5, db.addPerson(u"Ewa"_qs, u"Lis"_qs), Today);
    QList<int> forOla, forJan;
    QString caption, countStud;
    // The callback reads the list for Ola first. setPersonId then switches to Jan, and listed()
    // waits for the requery before reading again.
    onShown<TrainingGet>([&](TrainingGet& picker) {
        caption = picker.windowTitle();
        forOla = listed(picker.list());
        picker.setPersonId(jan);
        forJan = listed(picker.list());
        // For Jan, row 0 is cycle 4. Its only enrolment is Ola's resignation, so "0" shows that
        // resigned participants are not counted.
        countStud = picker.list()->model()->value(0, u"CountStud"_qs).toString();
    });
    // Nothing is picked inside the callback, so the launcher's optional is empty and value_or
    // turns it into 0.
    QCOMPARE(PickTraining(ola).value_or(0), 0);
    QCOMPARE(caption, u"Wybierz zajęcia . . ."_qs);
    // Not a cycle ending today, nor one she is (or was) enrolled in.
    QCOMPARE(forOla, (QList<int>{5, 2}));
    // For Jan, cycle 5 drops out because he is enrolled, while 3 and 4 come back. Rows run newest
    // start first: 4 (five days ago), 3 (ten days ago), 2 (twenty days ago).
    QCOMPARE(forJan, (QList<int>{4, 3, 2}));
    QCOMPARE(countStud, u"0"_qs);
}

// The three cycles start on consecutive days, so the unfiltered order is 3, 2, 1. Place 2 hosts
// cycles 2 and 3. Cycle 2's description contains "EXCEL", so a text search can match it in a
// different case.
void TestTrainingGet::pickerFilters()
{
    TrainingDb db;
    db.addPlace(1, u"Aula"_qs, u"Opole"_qs);
    db.addPlace(2, u"Sala"_qs, u"Gdańsk"_qs);
    db.addCycle(1, u"Excel"_qs, Today.addDays(1), Today.addDays(9), 1, u"Zdalny"_qs);
    db.addCycle(2, u"Word"_qs, Today.addDays(2), Today.addDays(9), 2, u"Stacjonarny"_qs, u"biuro EXCEL"_qs);
    db.addCycle(3, u"Access"_qs, Today.addDays(3), Today.addDays(9), 2, u"Zdalny"_qs);
    QStringList places, modes;
    QList<int> all, byPlace, byPlaceAndMode, byText;
    onShown<TrainingGet>([&](TrainingGet& picker) {
        auto* place = child<QComboBox>(picker, "PlaceList");
        auto* mode = child<QComboBox>(picker, "ModeList");
        auto* search = child<QLineEdit>(picker, "SearchEdit");
        all = listed(picker.list());
        for (int i = 0; i < place->count(); ++i)
            places << place->itemText(i);
        for (int i = 0; i < mode->count(); ++i)
            modes << mode->itemText(i);
        // Both combos start on their "all" entry at index 0.
        QCOMPARE(place->currentIndex(), 0);
        QCOMPARE(mode->currentIndex(), 0);
        // Index 1 is Sala - Gdańsk because the expected places list puts it right after the "all"
        // entry.
        place->setCurrentIndex(1); // Sala - Gdańsk
        byPlace = listed(picker.list());
        // Place and mode filters combine: only cycle 3 is both at place 2 and Zdalny.
        mode->setCurrentText(u"Zdalny"_qs);
        byPlaceAndMode = listed(picker.list());
        // Both filters go back to "all" so that the text search alone decides byText.
        place->setCurrentIndex(0);
        mode->setCurrentIndex(0);
        search->setFocus();
        // type sends keystrokes to the focused edit. "excel" matches cycle 1 by name and cycle 2
        // by its description, in either case.
        type(search, u"excel"_qs);
        byText = listed(picker.list());
    });
    // An id with no enrolments, so no cycle is hidden because the person is already enrolled.
    PickTraining(99);
    QCOMPARE(all, (QList<int>{3, 2, 1}));
    QCOMPARE(places, (QStringList{u"Wszystkie lokalizacje"_qs, u"Sala - Gdańsk"_qs, u"Aula - Opole"_qs}));
    // Only the "all" entry and the count are checked, so the order of the two real modes is left
    // free.
    QCOMPARE(modes.first(), u"Wszystkie"_qs);
    QCOMPARE(modes.size(), 3);
    QCOMPARE(byPlace, (QList<int>{3, 2}));
    QCOMPARE(byPlaceAndMode, QList<int>{3});
    QCOMPARE(byText, (QList<int>{2, 1}));
}

// Covers every way the picker closes. "Get" and a double-click return the current cycle. "Exit"
// and Esc return nothing. "Get" on an empty list also returns nothing.
void TestTrainingGet::pickerChoices()
{
    TrainingDb db;
    db.addCycle(1, u"A"_qs, Today.addDays(1), Today.addDays(9));
    db.addCycle(2, u"B"_qs, Today.addDays(2), Today.addDays(9));
    Msg::Script script;
    // "Get" picks the current cycle.
    onShown<TrainingGet>([](TrainingGet& picker) {
        QVERIFY(testsupport::settled(*picker.list()));
        // locate makes cycle 1 current even though cycle 2 sorts first. This proves that "Get"
        // returns the current row, not row 0.
        picker.list()->locate(1);
        click(picker, "GetBtn");
    });
    QCOMPARE(PickTraining(7).value_or(0), 1);
    // A double-click picks too.
    onShown<TrainingGet>([](TrainingGet& picker) {
        QVERIFY(testsupport::settled(*picker.list()));
        QTableView* grid = picker.list()->grid();
        // Row 0 is cycle 2, the later start. The single click makes the cell current before the
        // double-click picks it.
        const QPoint cell = grid->visualRect(grid->model()->index(0, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    });
    QCOMPARE(PickTraining(7).value_or(0), 2);
    // "Exit", and Esc in the grid, leave without a cycle.
    onShown<TrainingGet>([](TrainingGet& picker) {
        QVERIFY(testsupport::settled(*picker.list()));
        click(picker, "ExitBtn");
    });
    QCOMPARE(PickTraining(7).value_or(0), 0);
    onShown<TrainingGet>([](TrainingGet& picker) {
        QVERIFY(testsupport::settled(*picker.list()));
        QTest::keyClick(picker.list()->grid(), Qt::Key_Escape);
    });
    QCOMPARE(PickTraining(7).value_or(0), 0);
    // "Get" on an empty list gives no cycle.
    db.exec(u"Delete From Training"_qs);
    onShown<TrainingGet>([](TrainingGet& picker) {
        QVERIFY(testsupport::settled(*picker.list()));
        click(picker, "GetBtn");
    });
    QCOMPARE(PickTraining(7).value_or(0), 0);
    // None of the five runs showed a message box, including "Get" on an empty list.
    QVERIFY(script.shown.isEmpty());
}

// Each row pairs dates[i] with groups[i] as one class of cycle 1. It also gives the expected
// enabled state of the scope box and the expected group combo items.
void TestTrainingGet::printOptions_data()
{
    QTest::addColumn<QList<QDate>>("dates");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<bool>("scopeEnabled");
    QTest::addColumn<QStringList>("groupItems");
    // A class held yesterday enables the scope choice. Groups are listed once each, sorted, with
    // the blank group left out and "Wszystkie" first.
    QTest::newRow("begun, with groups") << QList<QDate>{Today.addDays(-1), Today.addDays(1), Today.addDays(2)}
                                        << QStringList{u"B"_qs, u"A"_qs, QString()} << true
                                        << QStringList{u"Wszystkie"_qs, u"A"_qs, u"B"_qs};
    // A first class today leaves the scope disabled. Its only group is blank, so the combo has no
    // items.
    QTest::newRow("first class today") << QList<QDate>{Today} << QStringList{QString()} << false << QStringList();
    QTest::newRow("first class later") << QList<QDate>{Today.addDays(3)} << QStringList{u"A"_qs} << false
                                       << QStringList{u"Wszystkie"_qs, u"A"_qs};
    // With no class at all, the scope is enabled and the combo is empty.
    QTest::newRow("no class") << QList<QDate>{} << QStringList{} << true << QStringList();
}

void TestTrainingGet::printOptions()
{
    QFETCH(QList<QDate>, dates);
    QFETCH(QStringList, groups);
    QFETCH(bool, scopeEnabled);
    QFETCH(QStringList, groupItems);
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(30));
    db.addCycle(2, u"Inny"_qs, Today, Today.addDays(30));
    // Another cycle's classes count for nothing.
    db.addClass({2, 1, Today.addDays(-9), QTime(8, 0), QTime(9, 0), u"Z"_qs});
    for (int i = 0; i < dates.size(); ++i)
        db.addClass({1, 10 + i, dates[i], QTime(8, 0), QTime(9, 0), groups[i]});
    bool enabled = false, groupEnabled = false;
    // -2 differs from the -1 that an empty combo reports, so a callback that never ran cannot pass
    // as an empty list.
    int groupIndex = -2;
    QString caption;
    QStringList shownGroups;
    onShown<HZForm>([&](HZForm& form) {
        caption = form.windowTitle();
        enabled = child<QGroupBox>(form, "ScopeGroup")->isEnabled();
        auto* list = child<QComboBox>(form, "GroupList");
        groupEnabled = list->isEnabled();
        groupIndex = list->currentIndex();
        for (int i = 0; i < list->count(); ++i)
            shownGroups << list->itemText(i);
        // Cancelling makes AskScheduleOptions return an empty optional.
        click(form, "CancelBtn");
    });
    QVERIFY(!AskScheduleOptions(1).has_value());
    QCOMPARE(caption, u"Ustawienia wydruku harmonogramu zajęć"_qs);
    QCOMPARE(enabled, scopeEnabled);
    QCOMPARE(shownGroups, groupItems);
    // The combo is enabled exactly when it has items. Its current index is -1 when empty and 0
    // ("Wszystkie") otherwise.
    QCOMPARE(groupEnabled, !groupItems.isEmpty());
    QCOMPARE(groupIndex, groupItems.isEmpty() ? -1 : 0);
}

// Cycle 1 has one past class in group A and one future class in group B, so the scope and group
// choices are both live.
void TestTrainingGet::printOptionsChoices()
{
    TrainingDb db;
    db.addCycle(1, u"Kurs"_qs, Today, Today.addDays(30));
    db.addClass({1, 1, Today.addDays(-2), QTime(8, 0), QTime(9, 0), u"A"_qs});
    db.addClass({1, 2, Today.addDays(2), QTime(8, 0), QTime(9, 0), u"B"_qs});
    QStringList radios;
    onShown<HZForm>([&](HZForm& form) {
        // A "*" is appended to each checked radio's text. This records the defaults before the
        // callback changes them.
        for (auto* r : form.findChildren<QRadioButton*>())
            radios << r->text() + (r->isChecked() ? u"*"_qs : QString());
        // Picks the second scope, the third group entry and the second instructor option, then
        // runs the form.
        child<QRadioButton>(form, "ScopeGroup1")->setChecked(true);
        child<QComboBox>(form, "GroupList")->setCurrentIndex(2);
        child<QRadioButton>(form, "InstructorGroup1")->setChecked(true);
        click(form, "RunBtn");
    });
    const std::optional<ScheduleOptions> options = AskScheduleOptions(1);
    QVERIFY(options.has_value());
    QCOMPARE(radios, (QStringList{u"Pełny*"_qs, u"Tylko pozostałe zajęcie"_qs, u"NIE*"_qs, u"TAK"_qs}));
    QCOMPARE(options->scope, 1);
    // Index 2 is "B" because the items are Wszystkie, A, B. The options carry both the index and
    // the group text.
    QCOMPARE(options->groupIndex, 2);
    QCOMPARE(options->group, u"B"_qs);
    QCOMPARE(options->instructorData, 1);
}

QTEST_MAIN(TestTrainingGet)
#include "test_trainingget.moc"
