/*
 * Tests the task editor (Edit_Task) and the task list (Tasks) against a test database. Each slot
 * builds a fresh TaskDb and installs a Msg::Script, which records every message box and supplies
 * the answers. A slot then registers an act with whenShown before it opens a dialog, so the act
 * drives the dialog once it appears. It then calls EditTask or works a Tasks list, and finally
 * compares the stored rows, the log and the recorded messages. Slots with a matching _data method
 * run once per data row, and QFETCH reads each row's columns.
 */
#include "app/menu.h"
#include "people/students.h"
#include "people/workers.h"
#include "registers/deviceget.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tasks/edit_task.h"
#include "tasks/tasks.h"
#include "tests/support/listwait.h"
#include "tests/tasks/taskdb.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>

using testsupport::child;
using testsupport::click;
using testsupport::setText;
using testsupport::TaskDb;
using testsupport::TaskToday;

namespace {

// These texts are compared verbatim with what Msg::Script records, so any change to the editor's
// or the list's wording must be repeated here.
const QString Duplicate = QStringLiteral("Zadanie o takim numerze już istnieje!");
const QString NoDeleteRight = QStringLiteral("Nie masz uprawnień by usunąć to zadanie!");
const QString NoModifyRight = QStringLiteral("Nie masz uprawnień by modyfikować to zadanie!");
const QString DeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć zadanie?");
const QString CloseQuestion = QStringLiteral("Czy na pewno chcesz zamknąć zadanie?");

// Gives every dialog awaited in this file the Leave::Reject policy, so each call passes only its
// act. A dialog whose act never clicks SaveBtn makes EditTask return 0.
template <class W, class F> void whenShown(F act)
{
    testsupport::whenShown<W>(act, testsupport::Leave::Reject);
}

// The task list as the main window shows it, loaded.
struct OpenList
{
    // Built by the constructor, which sizes, shows and settles it, so ids() reads loaded rows
    // straight away.
    Tasks list;
    OpenList()
    {
        list.resize(1200, 500);
        list.show();
        settle();
    }
    // Call this after any change to a filter, the search or the order, and after any command,
    // before reading ids(). Otherwise the model may still hold the previous rows.
    void settle() { QVERIFY(testsupport::settled(list)); }
    // Reads ID_TASK from every row in the model's current order. A comparison made without
    // sorted() therefore also checks the row order.
    QList<int> ids()
    {
        QList<int> result;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            result << list.model()->value(row, u"ID_TASK"_qs).toInt();
        return result;
    }
};

// Takes the list by value and sorts it in ascending order. Use it only where the row order is not
// under test.
QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Qt runs each private slot as one test. A slot named X_data fills the table for slot X, and X
// then runs once per row of that table.
class TestTasks : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any other slot, to prepare the environment that every TaskDb relies on.
    void initTestCase() { testsupport::initTestEnvironment(); }

    void numberRestartsPerCodeAndYear_data();
    void numberRestartsPerCodeAndYear();
    void editorProposesAndRefusesNumbers();
    void newTaskStoresEveryField();
    void privacyBoxesGivePrivateAndOwner_data();
    void privacyBoxesGivePrivateAndOwner();
    void editingLoadsLinksAndChangesTheNumber();
    void untouchedStatusKeepsTheStoredCode_data();
    void untouchedStatusKeepsTheStoredCode();
    void changeNumberRenumbersOnlyInAnotherYear_data();
    void changeNumberRenumbersOnlyInAnotherYear();
    void pickersFillNamesAndLinks();
    void privateTaskIsListedForItsOwnerOnly();
    void sharedTaskRightsFollowPrivate_data();
    void sharedTaskRightsFollowPrivate();
    void closedTaskIsReadOnlyAndStaysClosed();
    void listFiltersSearchAndSorts();
    void rowsShowTheStatusColour();
    void listAddsAndEditsThroughTheEditor();
    void tasksButtonOpensOneListWithP86();
    void filterBarFitsTheDefaultWindowWidth();
};

// The expected numbers come from the tasks that the test slot inserts. Code A in the start's year
// holds 1 and 2, so the next is 3, and the day within the year makes no difference. B holds only
// 5, so the next is 6: the maximum plus one, not the count plus one. Code A in the earlier year
// holds 7, so the next is 8. Lower-case a gets 1, so codes are compared with case.
void TestTasks::numberRestartsPerCodeAndYear_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("expected");
    QTest::newRow("next in the code and year") << u"A"_qs << QDate(2024, 12, 31) << 3;
    QTest::newRow("another code") << u"B"_qs << QDate(2024, 1, 1) << 6;
    QTest::newRow("earlier year of the code") << u"A"_qs << QDate(2023, 7, 1) << 8;
    QTest::newRow("new year starts at 1") << u"A"_qs << QDate(2025, 1, 1) << 1;
    QTest::newRow("new code starts at 1") << u"C"_qs << QDate(2024, 3, 15) << 1;
    QTest::newRow("codes differ in case") << u"a"_qs << QDate(2024, 3, 15) << 1;
}

void TestTasks::numberRestartsPerCodeAndYear()
{
    QFETCH(QString, code);
    QFETCH(QDate, start);
    QFETCH(int, expected);
    // Each data row gets its own database, so no numbers are left over from the row before.
    TaskDb db;
    db.addTask(1, u"A"_qs, QDate(2024, 1, 1));
    db.addTask(2, u"A"_qs, QDate(2024, 12, 31));
    db.addTask(5, u"B"_qs, QDate(2024, 6, 1));
    db.addTask(7, u"A"_qs, QDate(2023, 12, 31));
    // The extra fields replace this task's code with X. Code A therefore has no task in the later
    // year, which is why the "new year starts at 1" row expects 1.
    db.addTask(9, u"A"_qs, QDate(2025, 1, 1), 4, {}, {{u"CODE"_qs, u"X"_qs}});
    // Called without an editor: the proposed number depends only on the code and the year of the
    // start date.
    QCOMPARE(Edit_Task::nextNumber(code, start), expected);
}

void TestTasks::editorProposesAndRefusesNumbers()
{
    TaskDb db;
    db.addTask(1, u"A"_qs, QDate(2024, 1, 10));
    db.addTask(5, u"B"_qs, QDate(2024, 2, 1));
    Msg::Script script;
    QString first, forB, nextYear, forC;
    bool changeHidden = false, numberReadOnly = false;
    QStringList shownAtDuplicate;
    // The act runs inside EditTask once the editor shows. Every value it reads is captured in a
    // local, and the checks follow after the dialog closes.
    whenShown<Edit_Task>([&](Edit_Task& e) {
        // The first code is chosen and numbered.
        first = child<QComboBox>(e, "Edit_CODE")->currentText() + u'/' + child<QLineEdit>(e, "Edit_NUMBER")->text();
        // For a new task, "Zmień numer" is hidden and the number is read-only: the user cannot
        // type a number, only accept the proposal.
        changeHidden = child<QCheckBox>(e, "ChangeNumberBox")->isHidden();
        numberReadOnly = child<QLineEdit>(e, "Edit_NUMBER")->isReadOnly();
        // Changing the code immediately proposes a new number: B holds 5, so the field reads 6.
        setText(e, "Edit_CODE", u"B"_qs);
        forB = child<QLineEdit>(e, "Edit_NUMBER")->text();
        // In the next year code A starts at 1 again, but 1/A exists (from
        // 2024) and the number is refused until the code changes.
        setText(e, "Edit_CODE", u"A"_qs);
        child<QDateEdit>(e, "Edit_DATE_S")->setDate(QDate(2025, 1, 2));
        nextYear = child<QLineEdit>(e, "Edit_NUMBER")->text();
        // Numbering restarts each year, but uniqueness is checked on code and number across all
        // years. So 1/A is refused here, an error is shown and the editor stays open.
        click(e, "SaveBtn");
        // Captured at this moment, so the later successful save cannot add to what is compared.
        shownAtDuplicate = script.texts();
        // C has no task at all, so it proposes 1, and that number is free.
        setText(e, "Edit_CODE", u"C"_qs);
        forC = child<QLineEdit>(e, "Edit_NUMBER")->text();
        click(e, "SaveBtn");
    });
    // A true first argument with id 0 opens the editor for a new task. The return value is the new
    // row's ID_TASK, or 0 if nothing was saved.
    const int id = EditTask(true, 0);
    QCOMPARE(first, u"A/2"_qs);
    QVERIFY(changeHidden);
    QVERIFY(numberReadOnly);
    QCOMPARE(forB, u"6"_qs);
    QCOMPARE(nextYear, u"1"_qs);
    QCOMPARE(shownAtDuplicate, QStringList{Duplicate});
    QCOMPARE(script.shown.first().kind, Msg::Kind::Error);
    QCOMPARE(forC, u"1"_qs);
    QVERIFY(id > 0);
    // Two seeded rows plus the one successful save: the refused save inserted nothing.
    QCOMPARE(db.scalar(u"Select Count(*) From Task"_qs).toInt(), 3);
    const QVariantHash row = db.task(id);
    QCOMPARE(row.value(u"NUMBER"_qs).toInt(), 1);
    QCOMPARE(row.value(u"CODE"_qs).toString(), u"C"_qs);
    QCOMPARE(row.value(u"DATE_S"_qs).toDate(), QDate(2025, 1, 2));
}

void TestTasks::newTaskStoresEveryField()
{
    TaskDb db;
    Msg::Script script;
    bool noStatus = false, endUnticked = false, reminderUnticked = false, othersShown = false;
    QString charsLeft;
    // The flags start opposite to what is expected, so a dialog that never shows fails the checks
    // instead of passing them.
    whenShown<Edit_Task>([&](Edit_Task& e) {
        noStatus = child<QComboBox>(e, "StatusList")->currentIndex() == -1;
        endUnticked = !child<DateCheckEdit>(e, "Edit_DATE_E")->isChecked();
        reminderUnticked = !child<DateCheckEdit>(e, "Edit_DATE_R")->isChecked();
        othersShown = child<QWidget>(e, "OthersPanel")->isVisible();
        setText(e, "Edit_CODE", u"SRV"_qs);
        child<QSpinBox>(e, "Edit_PRIORITI")->setValue(3);
        setText(e, "Edit_SUBJECT", u"Wymiana tonera"_qs);
        setText(e, "Edit_TASKFROM", u"Jan Kowalski"_qs);
        setText(e, "Edit_TASKTO", u"Ewa Nowak"_qs);
        setText(e, "Edit_CONTENT", u"Zamówić toner"_qs);
        // The content typed has 13 characters, and the label reads 987, which is 1000 minus 13.
        // The count is therefore made in characters: the ó and ć in the text count as one each.
        charsLeft = child<QLabel>(e, "CharsLeft")->text();
        child<DateCheckEdit>(e, "Edit_DATE_E")->setValue(QDate(2024, 3, 20));
        child<DateCheckEdit>(e, "Edit_DATE_R")->setValue(QDate(2024, 3, 18));
        child<QTimeEdit>(e, "Edit_TIME_R")->setTime(QTime(8, 45));
        click(e, "SaveBtn");
    });
    const int id = EditTask(true, 0);
    QVERIFY(id > 0);
    QVERIFY(noStatus);
    QVERIFY(endUnticked);
    QVERIFY(reminderUnticked);
    QVERIFY(othersShown);
    QCOMPARE(charsLeft, u"Pozostało znaków: 987"_qs);
    QVERIFY(script.shown.isEmpty());

    const QVariantHash row = db.task(id);
    QCOMPARE(row.value(u"NUMBER"_qs).toInt(), 1);
    QCOMPARE(row.value(u"CODE"_qs).toString(), u"SRV"_qs);
    QCOMPARE(row.value(u"PRIORITI"_qs).toInt(), 3);
    QCOMPARE(row.value(u"DATE_S"_qs).toDate(), TaskToday);
    QCOMPARE(row.value(u"DATE_E"_qs).toDate(), QDate(2024, 3, 20));
    QCOMPARE(row.value(u"DATE_R"_qs).toDateTime(), QDateTime(QDate(2024, 3, 18), QTime(8, 45)));
    QCOMPARE(row.value(u"REMINDER"_qs).toInt(), 0);
    // The creation stamp is compared with a fixed day and time rather than the clock.
    QCOMPARE(row.value(u"DATE_C"_qs).toDateTime(), QDateTime(TaskToday, QTime(10, 30)));
    // No status chosen: an empty code, not NULL.
    QVERIFY(!row.value(u"STATUS"_qs).isNull());
    QCOMPARE(row.value(u"STATUS"_qs).toString(), QString());
    QCOMPARE(row.value(u"SUBJECT"_qs).toString(), u"Wymiana tonera"_qs);
    QCOMPARE(row.value(u"TASKFROM"_qs).toString(), u"Jan Kowalski"_qs);
    QCOMPARE(row.value(u"TASKTO"_qs).toString(), u"Ewa Nowak"_qs);
    QCOMPARE(row.value(u"CONTENT"_qs).toString(), u"Zamówić toner"_qs);
    QCOMPARE(row.value(u"ID_STUDENT"_qs).toInt(), 0);
    QCOMPARE(row.value(u"ID_DEVICE"_qs).toInt(), 0);
    // With the privacy boxes untouched, a new task stores PRIVATE 4 and no OPERATOR, which is the
    // same as the "both" row of the privacy table.
    QCOMPARE(row.value(u"PRIVATE"_qs).toInt(), 4);
    QVERIFY(row.value(u"OPERATOR"_qs).isNull());
    const QString key = row.value(u"TEMP"_qs).toString();
    // TEMP must start with this exact prefix and fit within 100 characters.
    QVERIFY(key.startsWith(u"STACJA-A.kestr."_qs));
    QVERIFY(key.size() <= 100);

    // Saving a new task writes exactly one log row for the TASK table. That row points at the new
    // id and joins number/code and subject.
    const QVariantHash log = db.row(u"Select * From Log Where TABLENAME='TASK'"_qs);
    QCOMPARE(log.value(u"ID_TABLE"_qs).toInt(), id);
    QCOMPARE(log.value(u"CONTENT"_qs).toString(), u"Dodał zadanie nr: 1/SRV : Wymiana tonera"_qs);
    QCOMPARE(log.value(u"DESCRIPTION"_qs).toString(), u"1/SRV"_qs);

    // "Wszystkie" as the status stores "%"; an unticked reminder stores NULL.
    whenShown<Edit_Task>([&](Edit_Task& e) {
        // Index 0 of StatusList is "Wszystkie".
        child<QComboBox>(e, "StatusList")->setCurrentIndex(0);
        child<DateCheckEdit>(e, "Edit_DATE_R")->setChecked(false);
        click(e, "SaveBtn");
    });
    // Editing an existing task and saving it returns that same id.
    QCOMPARE(EditTask(false, id), id);
    QCOMPARE(db.task(id).value(u"STATUS"_qs).toString(), u"%"_qs);
    QVERIFY(db.task(id).value(u"DATE_R"_qs).isNull());
    // An edit without "Zmień numer" leaves the stored number as it was.
    QCOMPARE(db.task(id).value(u"NUMBER"_qs).toInt(), 1);
    // Each save adds one log row. The edit's row carries the chosen status text in OPTION.
    QCOMPARE(db.scalar(u"Select Count(*) From Log Where TABLENAME='TASK'"_qs).toInt(), 2);
    QCOMPARE(db.scalar(u"Select Max(OPTION) From Log Where TABLENAME='TASK'"_qs).toString(), u"Wszystkie"_qs);
}

// The table maps the three boxes to PRIVATE. A ticked "hidden" box always gives 0 with the current
// user as OPERATOR, whatever the other two boxes say. Otherwise: neither box gives 1, modify alone
// 2, delete alone 3, both 4. No OPERATOR is stored in those cases.
void TestTasks::privacyBoxesGivePrivateAndOwner_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("modify");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("privacy");
    QTest::addColumn<bool>("owned");
    QTest::newRow("invisible for others") << true << true << true << 0 << true;
    QTest::newRow("nothing") << false << false << false << 1 << false;
    QTest::newRow("modify") << false << true << false << 2 << false;
    QTest::newRow("delete") << false << false << true << 3 << false;
    QTest::newRow("both") << false << true << true << 4 << false;
}

void TestTasks::privacyBoxesGivePrivateAndOwner()
{
    QFETCH(bool, hidden);
    QFETCH(bool, modify);
    QFETCH(bool, remove);
    QFETCH(int, privacy);
    QFETCH(bool, owned);
    TaskDb db;
    Msg::Script script;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        child<QCheckBox>(e, "PrivateBox")->setChecked(hidden);
        child<QCheckBox>(e, "ModifyBox")->setChecked(modify);
        child<QCheckBox>(e, "DeleteBox")->setChecked(remove);
        click(e, "SaveBtn");
    });
    const int id = EditTask(true, 0);
    QVERIFY(id > 0);
    QCOMPARE(db.task(id).value(u"PRIVATE"_qs).toInt(), privacy);
    // Only a hidden task (PRIVATE 0) keeps the user who saved it as its owner. Shared tasks store
    // no owner.
    QCOMPARE(db.task(id).value(u"OPERATOR"_qs).toString(), owned ? u"kestr"_qs : QString());

    // The boxes come back as they were saved.
    bool hiddenBack = false, modifyBack = false, removeBack = false, othersShown = false;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        hiddenBack = child<QCheckBox>(e, "PrivateBox")->isChecked();
        modifyBack = child<QCheckBox>(e, "ModifyBox")->isChecked();
        removeBack = child<QCheckBox>(e, "DeleteBox")->isChecked();
        othersShown = child<QWidget>(e, "OthersPanel")->isVisible();
    });
    // This act never saves, so the rejected dialog makes EditTask return 0.
    QCOMPARE(EditTask(false, id), 0);
    QCOMPARE(hiddenBack, hidden);
    // The panel with the rights boxes is shown only for tasks that are not hidden.
    QCOMPARE(othersShown, !hidden);
    // For a hidden task the two rights boxes are not compared, because the "invisible" data row
    // ticks them only as filler.
    if (!hidden) {
        QCOMPARE(modifyBack, modify);
        QCOMPARE(removeBack, remove);
    }
}

void TestTasks::editingLoadsLinksAndChangesTheNumber()
{
    TaskDb db;
    db.exec(u"Insert Into Persons (ID_PERSONS,PNAME,PSURNAME,CITY) Values (40,'Ola','Zięba','Toruń')"_qs);
    const int device = db.insertReturning(u"Insert Into Device (ID_CUSTOMER,BRAND,MODEL,SERIAL,WORKPLACE) "
                                          "Values (0,'Epson','EB-1','SN9','Sala 2') Returning ID_DEVICE"_qs);
    db.addTask(3, u"A"_qs, QDate(2024, 1, 5));
    // The extra fields link the person and the device inserted above and set a reminder. The
    // editor must show all of them when it loads the task.
    const int id = db.addTask(4, u"A"_qs, QDate(2024, 2, 5), 0, u"kestr"_qs,
                              {{u"ID_STUDENT"_qs, 40},
                               {u"ID_DEVICE"_qs, device},
                               {u"DATE_R"_qs, QDateTime(QDate(2024, 2, 6), QTime(9, 15))},
                               {u"SUBJECT"_qs, u"Serwis"_qs}});
    Msg::Script script;
    QString student, deviceText, reminderTime, shownAtDuplicate;
    bool codeLocked = false, reminderTicked = false;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        student = child<QLabel>(e, "StudentText")->text();
        deviceText = child<QLabel>(e, "DeviceText")->text();
        reminderTicked = child<DateCheckEdit>(e, "Edit_DATE_R")->isChecked();
        reminderTime = child<QTimeEdit>(e, "Edit_TIME_R")->time().toString(u"HH:mm"_qs);
        // When an existing task is edited, both the code and the number are locked until "Zmień
        // numer" is ticked.
        codeLocked = !child<QComboBox>(e, "Edit_CODE")->isEnabled() && child<QLineEdit>(e, "Edit_NUMBER")->isReadOnly();
        // "Zmień numer": a number that is taken is refused, a free one stored.
        child<QCheckBox>(e, "ChangeNumberBox")->setChecked(true);
        // Number 3 with code A already belongs to the other seeded task, so this first save is
        // refused.
        setText(e, "Edit_NUMBER", u"3"_qs);
        click(e, "SaveBtn");
        shownAtDuplicate = script.texts().value(0);
        // Code and number both become editable once the box is ticked, and 12/Z1 is free.
        setText(e, "Edit_CODE", u"Z1"_qs);
        setText(e, "Edit_NUMBER", u"12"_qs);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditTask(false, id), id);
    // A linked person loaded from the database shows as name and surname, then " - " and the city.
    QCOMPARE(student, u"Ola Zięba - Toruń"_qs);
    // A loaded device shows brand, model, "sn: " with the serial, then the workplace.
    QCOMPARE(deviceText, u"Epson EB-1 sn: SN9 Sala 2"_qs);
    QVERIFY(reminderTicked);
    QCOMPARE(reminderTime, u"09:15"_qs);
    QVERIFY(codeLocked);
    QCOMPARE(shownAtDuplicate, Duplicate);
    const QVariantHash row = db.task(id);
    QCOMPARE(row.value(u"NUMBER"_qs).toInt(), 12);
    QCOMPARE(row.value(u"CODE"_qs).toString(), u"Z1"_qs);
    QCOMPARE(row.value(u"ID_STUDENT"_qs).toInt(), 40);
    QCOMPARE(row.value(u"ID_DEVICE"_qs).toInt(), device);
    QCOMPARE(row.value(u"DATE_R"_qs).toDateTime(), QDateTime(QDate(2024, 2, 6), QTime(9, 15)));
    // After the edit this is still the only TASK log row: the refused save wrote nothing. The
    // log's content uses the new number and code.
    QCOMPARE(db.scalar(u"Select CONTENT From Log Where TABLENAME='TASK'"_qs).toString(),
             u"Edytował zadanie nr: 12/Z1 : Serwis"_qs);

    // Unticking "Zmień numer" puts the task's own number back.
    QString numberBack;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        child<QCheckBox>(e, "ChangeNumberBox")->setChecked(true);
        setText(e, "Edit_NUMBER", u"99"_qs);
        // Unticking the box drops the typed 99 and restores the number stored for the task.
        child<QCheckBox>(e, "ChangeNumberBox")->setChecked(false);
        numberBack = child<QLineEdit>(e, "Edit_NUMBER")->text();
        // Clearing the person stores 0 in ID_STUDENT, not NULL, which the comparison with 0 below
        // confirms.
        click(e, "StudentClearBtn");
        click(e, "SaveBtn");
    });
    QCOMPARE(EditTask(false, id), id);
    QCOMPARE(numberBack, u"12"_qs);
    QCOMPARE(db.task(id).value(u"NUMBER"_qs).toInt(), 12);
    QCOMPARE(db.task(id).value(u"ID_STUDENT"_qs).toInt(), 0);
}

// When StatusList is left alone, the save keeps whatever STATUS held: a code with no status row, a
// real code, or NULL. Choosing an entry stores the code before " - " in its text.
void TestTasks::untouchedStatusKeepsTheStoredCode_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("chosen"); // empty: the list is left alone
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("code without a status row") << QVariant(u"Q"_qs) << QString() << QVariant(u"Q"_qs);
    QTest::newRow("code of a status") << QVariant(u"C"_qs) << QString() << QVariant(u"C"_qs);
    QTest::newRow("no code") << QVariant() << QString() << QVariant();
    QTest::newRow("unknown code replaced") << QVariant(u"Q"_qs) << u"O - Open"_qs << QVariant(u"O"_qs);
    QTest::newRow("status replaced") << QVariant(u"O"_qs) << u"C - Closed"_qs << QVariant(u"C"_qs);
}

void TestTasks::untouchedStatusKeepsTheStoredCode()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, chosen);
    QFETCH(QVariant, expected);
    TaskDb db;
    const int id = db.addTask(1, u"A"_qs, TaskToday, 4, {}, {{u"STATUS"_qs, stored}});
    Msg::Script script;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        if (!chosen.isEmpty()) {
            auto* list = child<QComboBox>(e, "StatusList");
            // Fails with the missing entry's text if the status list does not offer it.
            QVERIFY2(list->findText(chosen) >= 0, qPrintable(chosen));
            list->setCurrentIndex(list->findText(chosen));
        }
        setText(e, "Edit_SUBJECT", u"Zmieniony temat"_qs);
        click(e, "SaveBtn");
    });
    QCOMPARE(EditTask(false, id), id);
    // On failure, prints every recorded message joined by "|".
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
    const QVariantHash row = db.task(id);
    QCOMPARE(row.value(u"SUBJECT"_qs).toString(), u"Zmieniony temat"_qs);
    // Checks NULL separately, because toString() alone gives an empty text both for NULL and for
    // an empty code.
    QCOMPARE(row.value(u"STATUS"_qs).isNull(), expected.isNull());
    QCOMPARE(row.value(u"STATUS"_qs).toString(), expected.toString());
}

// The edited task is 4/A in the first year, next to 7/A in the same year and 2/A in the next year.
// Moving the start within its own year keeps the task's number 4 rather than proposing 8. Moving
// it to the next year proposes 2+1=3. Moving it to a year without code A proposes 1.
void TestTasks::changeNumberRenumbersOnlyInAnotherYear_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("a day later") << QDate(2024, 2, 6) << u"4"_qs;
    QTest::newRow("last day of the year") << QDate(2024, 12, 31) << u"4"_qs;
    QTest::newRow("next year") << QDate(2025, 1, 10) << u"3"_qs;
    QTest::newRow("earlier year without the code") << QDate(2023, 6, 1) << u"1"_qs;
}

void TestTasks::changeNumberRenumbersOnlyInAnotherYear()
{
    QFETCH(QDate, start);
    QFETCH(QString, proposed);
    TaskDb db;
    db.addTask(7, u"A"_qs, QDate(2024, 1, 5));
    db.addTask(2, u"A"_qs, QDate(2025, 3, 1));
    const int id = db.addTask(4, u"A"_qs, QDate(2024, 2, 5));
    Msg::Script script;
    QString shown;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        child<QCheckBox>(e, "ChangeNumberBox")->setChecked(true);
        // The start date is set after the box is ticked, and the number proposed in reaction is
        // read before saving.
        child<QDateEdit>(e, "Edit_DATE_S")->setDate(start);
        shown = child<QLineEdit>(e, "Edit_NUMBER")->text();
        click(e, "SaveBtn");
    });
    QCOMPARE(EditTask(false, id), id);
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
    QCOMPARE(shown, proposed);
    const QVariantHash row = db.task(id);
    QCOMPARE(row.value(u"NUMBER"_qs).toString(), proposed);
    QCOMPARE(row.value(u"CODE"_qs).toString(), u"A"_qs);
    QCOMPARE(row.value(u"DATE_S"_qs).toDate(), start);
}

void TestTasks::pickersFillNamesAndLinks()
{
    TaskDb db;
    db.exec(
        u"Insert Into Persons (ID_PERSONS,PNAME,PSURNAME,CITY,WORKER) Values (50,'Wiktor','Pracownik','Łódź',1)"_qs);
    db.exec(u"Insert Into Persons (ID_PERSONS,PNAME,PSURNAME,CITY) Values (51,'Ala','Uczennica','Opole')"_qs);
    const int device = db.insertReturning(u"Insert Into Device (ID_CUSTOMER,BRAND,MODEL,SERIAL,WORKPLACE) "
                                          "Values (0,'Epson','EB-1','SN9','Sala 2') Returning ID_DEVICE"_qs);
    // A device used by a class on any real day is still offered.
    db.exec(u"Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START) Values (1,1,:d,:day)"_qs,
            {{u"d"_qs, device}, {u"day"_qs, TaskToday}});
    Msg::Script script;

    // Escape in the content cancels the editor.
    whenShown<Edit_Task>([&](Edit_Task& e) {
        setText(e, "Edit_CONTENT", u"nic"_qs);
        // Escape pressed in the content field closes the editor without saving, so nothing is
        // stored even though text was typed.
        QTest::keyClick(child<QWidget>(e, "Edit_CONTENT"), Qt::Key_Escape);
    });
    QCOMPARE(EditTask(true, 0), 0);
    QCOMPARE(db.scalar(u"Select Count(*) From Task"_qs).toInt(), 0);

    QString from, to, student, deviceText;
    QDate pickerDate;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        setText(e, "Edit_TASKTO", u"ktoś"_qs);
        // Acts for pickers are registered inside the editor's act, before the button that opens
        // them is clicked. Each nested act runs when its picker appears and must settle its list
        // before locating a row.
        whenShown<Workers>([](Workers& w) {
            QVERIFY(testsupport::settled(w));
            // locate() must find person 50, who was inserted with WORKER set, in the workers
            // picker.
            QVERIFY(w.locate(50));
            w.command(u"GetBtn"_qs)->trigger();
        });
        // The chosen worker fills TASKFROM as name and surname.
        click(e, "TaskFromBtn");
        from = child<QLineEdit>(e, "Edit_TASKFROM")->text();
        // Leaving a picker without choosing keeps the field.
        whenShown<Workers>([](Workers& w) {
            QVERIFY(testsupport::settled(w));
            // Closing the picker without GetBtn leaves the text already typed in TASKTO untouched.
            w.close();
        });
        click(e, "TaskToBtn");
        to = child<QLineEdit>(e, "Edit_TASKTO")->text();
        whenShown<Students>([](Students& s) {
            QVERIFY(testsupport::settled(s));
            QVERIFY(s.locate(51));
            s.command(u"GetBtn"_qs)->trigger();
        });
        click(e, "StudentBtn");
        // A person picked here shows without the city that the label gets when the task is loaded.
        student = child<QLabel>(e, "StudentText")->text();
        whenShown<DeviceGet>([&](DeviceGet& picker) {
            QVERIFY(testsupport::settled(*picker.list()));
            pickerDate = picker.date();
            QVERIFY(picker.list()->locate(device));
            click(picker, "GetBtn");
        });
        click(e, "DeviceBtn");
        deviceText = child<QLabel>(e, "DeviceText")->text();
        click(e, "SaveBtn");
    });
    const int id = EditTask(true, 0);
    // The device picker must open on exactly this date.
    QCOMPARE(pickerDate, QDate(1899, 12, 30));
    // A picked link shows the name, or the device without its place.
    QCOMPARE(deviceText, u"Epson EB-1 sn: SN9"_qs);
    QCOMPARE(db.task(id).value(u"ID_DEVICE"_qs).toInt(), device);
    QCOMPARE(from, u"Wiktor Pracownik"_qs);
    QCOMPARE(to, u"ktoś"_qs);
    QCOMPARE(student, u"Ala Uczennica"_qs);
    QVERIFY(id > 0);
    QCOMPARE(db.task(id).value(u"ID_STUDENT"_qs).toInt(), 51);
    QCOMPARE(db.task(id).value(u"TASKFROM"_qs).toString(), u"Wiktor Pracownik"_qs);
}

void TestTasks::privateTaskIsListedForItsOwnerOnly()
{
    TaskDb db;
    // Two hidden tasks, each owned by a different user, and one shared task with PRIVATE 1.
    const int mine = db.addTask(1, u"A"_qs, TaskToday, 0, u"kestr"_qs);
    const int hers = db.addTask(2, u"A"_qs, TaskToday, 0, u"marek"_qs);
    const int shared = db.addTask(3, u"A"_qs, TaskToday, 1);
    const struct
    {
        int userId;
        QString user;
        QList<int> all, onlyMine;
    } cases[] = {
        {1, u"kestr"_qs, {mine, shared}, {mine}},
        {2, u"marek"_qs, {hers, shared}, {hers}},
    };
    Msg::Script script;
    for (const auto& c : cases) {
        // The login changes before each OpenList is built, so the list loads with the rights of
        // that case's user.
        TaskDb::loginAs(c.userId, c.user);
        OpenList open;
        // Each user sees their own hidden task and the shared one, but never the other user's
        // hidden task.
        QCOMPARE(sorted(open.ids()), sorted(c.all));
        child<QRadioButton>(open.list, "MineRadio")->setChecked(true);
        open.settle();
        // "Mine" keeps only the tasks owned by the current user. The shared task has no owner, so
        // it drops out.
        QCOMPARE(open.ids(), c.onlyMine);
        child<QRadioButton>(open.list, "AllRadio")->setChecked(true);
        open.settle();
        QCOMPARE(sorted(open.ids()), sorted(c.all));
    }
    // A private task opened by someone else (by its key) cannot be saved
    // and does not show its privacy.
    TaskDb::loginAs(2, u"marek"_qs);
    bool saveHidden = false, barHidden = false;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        saveHidden = child<QPushButton>(e, "SaveBtn")->isHidden();
        barHidden = child<QWidget>(e, "PrivacyBar")->isHidden();
    });
    // Opening another user's hidden task directly by its id still shows the editor. That editor
    // has no SaveBtn and no privacy bar, shows no message, and can only be left, so EditTask
    // returns 0.
    QCOMPARE(EditTask(false, mine), 0);
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
    QVERIFY(saveHidden);
    QVERIFY(barHidden);
}

// PRIVATE from 1 to 4 decides the two rights of a shared task: 2 and 4 allow modifying, 3 and 4
// allow deleting.
void TestTasks::sharedTaskRightsFollowPrivate_data()
{
    QTest::addColumn<int>("privacy");
    QTest::addColumn<bool>("mayModify");
    QTest::addColumn<bool>("mayDelete");
    QTest::newRow("1: nothing") << 1 << false << false;
    QTest::newRow("2: modify") << 2 << true << false;
    QTest::newRow("3: delete") << 3 << false << true;
    QTest::newRow("4: both") << 4 << true << true;
}

void TestTasks::sharedTaskRightsFollowPrivate()
{
    QFETCH(int, privacy);
    QFETCH(bool, mayModify);
    QFETCH(bool, mayDelete);
    TaskDb db;
    // A shared task has no owner, so the rights hold for whoever saved it too.
    const int id = db.addTask(1, u"A"_qs, TaskToday, privacy);
    Msg::Script script;

    bool saveShown = false;
    whenShown<Edit_Task>([&](Edit_Task& e) { saveShown = child<QPushButton>(e, "SaveBtn")->isVisible(); });
    // The return value is ignored here. Only the visibility of SaveBtn is under test.
    EditTask(false, id);
    QCOMPARE(saveShown, mayModify);

    OpenList open;
    QCOMPARE(open.ids(), QList<int>{id});
    // Queues a yes answer for the next question. Without modify rights no question is asked and
    // the answer goes unused.
    script.answer(true);
    open.list.command(u"CloseItem"_qs)->trigger();
    open.settle();
    if (mayModify) {
        QCOMPARE(script.texts(), QStringList{CloseQuestion});
        // The close question opens with No preselected, so a careless Enter does not close the
        // task.
        QCOMPARE(script.shown.first().preselect, Msg::Preselect::No);
        QCOMPARE(db.task(id).value(u"STATUS"_qs).toString(), ClosedTaskStatus);
    } else {
        QCOMPARE(script.texts(), QStringList{NoModifyRight});
        // "O" is the status that addTask gives a task when no STATUS field is passed.
        QCOMPARE(db.task(id).value(u"STATUS"_qs).toString(), u"O"_qs);
    }

    // Clears the recorded messages, so the delete check compares only what DelBtn shows.
    script.clear();
    script.answer(true);
    open.list.command(u"DelBtn"_qs)->trigger();
    open.settle();
    QCOMPARE(script.texts(), QStringList{mayDelete ? DeleteQuestion : NoDeleteRight});
    QCOMPARE(db.scalar(u"Select Count(*) From Task"_qs).toInt(), mayDelete ? 0 : 1);
    // After a delete, the list reloads and drops the row.
    QCOMPARE(open.ids().size(), mayDelete ? 0 : 1);

    // Without P89 nobody deletes, and nothing else is asked.
    if (!mayDelete) {
        // With P89 cleared, only the generic no-rights message appears, not NoDeleteRight. This
        // check therefore runs before the task's own rights are looked at.
        db.exec(u"Update Config Set P89=NULL Where ID_Config=1"_qs);
        script.clear();
        open.list.command(u"DelBtn"_qs)->trigger();
        QCOMPARE(script.texts(), QStringList{u"Nie masz uprawnień do tej funkcji / operacji"_qs});
    }
}

void TestTasks::closedTaskIsReadOnlyAndStaysClosed()
{
    TaskDb db;
    const int id = db.addTask(1, u"A"_qs, TaskToday, 0, u"kestr"_qs, {{u"STATUS"_qs, ClosedTaskStatus}});
    Msg::Script script;
    bool saveHidden = false, warningShown = false, readOnly = false;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        saveHidden = child<QPushButton>(e, "SaveBtn")->isHidden();
        warningShown = child<QLabel>(e, "ClosedLabel")->isVisible();
        // readOnly() must be true for a task whose status is ClosedTaskStatus, even though user 1
        // owns it.
        readOnly = e.readOnly();
        QCOMPARE(child<QLabel>(e, "ClosedLabel")->text(), u"Zadanie zamkniete, tylko do odczytu!"_qs);
    });
    QCOMPARE(EditTask(false, id), 0);
    QVERIFY(saveHidden);
    QVERIFY(warningShown);
    QVERIFY(readOnly);

    // Closing it again does nothing and asks nothing.
    OpenList open;
    open.list.command(u"CloseItem"_qs)->trigger();
    // CloseItem on a task that is already closed shows no question and no message, and changes
    // nothing.
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(db.task(id).value(u"STATUS"_qs).toString(), ClosedTaskStatus);

    // An open task is not read-only, and its warning stays hidden.
    const int other = db.addTask(2, u"A"_qs, TaskToday, 0, u"kestr"_qs);
    // Both flags start at the failing value, so an editor that never shows fails both checks.
    bool otherWarning = true, otherSave = false;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        otherWarning = child<QLabel>(e, "ClosedLabel")->isVisible();
        otherSave = child<QPushButton>(e, "SaveBtn")->isVisible();
    });
    EditTask(false, other);
    QVERIFY(!otherWarning);
    QVERIFY(otherSave);
}

void TestTasks::listFiltersSearchAndSorts()
{
    TaskDb db;
    // Task a: 12/A, with the earliest end date and a subject to search in.
    const int a = db.addTask(
        12, u"A"_qs, QDate(2024, 1, 1), 4, {},
        {{u"SUBJECT"_qs, u"Drukarka"_qs}, {u"TASKTO"_qs, u"Ewa Nowak"_qs}, {u"DATE_E"_qs, QDate(2024, 1, 5)}});
    // Task b: 3/B, closed, with the latest end date. Its subject contains "112", so a search for
    // 12 finds it too.
    const int b = db.addTask(3, u"B"_qs, QDate(2024, 2, 1), 4, {},
                             {{u"SUBJECT"_qs, u"Sala nr 112"_qs},
                              {u"STATUS"_qs, u"C"_qs},
                              {u"TASKTO"_qs, u"Jan Kot"_qs},
                              {u"DATE_E"_qs, QDate(2024, 3, 5)}});
    // Task c: 4/B, with priority 7 and the middle end date. The person searched for below is in
    // its TASKFROM, not TASKTO.
    const int c = db.addTask(4, u"B"_qs, QDate(2024, 3, 1), 4, {},
                             {{u"TASKFROM"_qs, u"Ewa Nowak"_qs},
                              {u"SUBJECT"_qs, u"Serwis w Łodzi, ul. Łódź 7"_qs},
                              {u"PRIORITI"_qs, 7},
                              {u"DATE_E"_qs, QDate(2024, 2, 5)}});
    Msg::Script script;
    OpenList open;
    // The newest end date first.
    QCOMPARE(open.ids(), (QList<int>{b, c, a}));
    // The first column joins number and code with " / ".
    QCOMPARE(open.list.model()->data(open.list.model()->index(0, 0)).toString(), u"3 / B"_qs);
    QStringList captions;
    for (int i = 0; i < open.list.model()->columnCount(); ++i)
        captions << open.list.model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{u"Numer zadania"_qs, u"Początek"_qs, u"Zakończenie"_qs, u" Stan "_qs, u"Prior."_qs,
                                    u"Temat zadania"_qs, u"Zlecający"_qs, u"Wykonujący"_qs, u"ID"_qs}));

    // Search by number, subject and either name, in any case.
    const struct
    {
        QString text;
        QList<int> ids;
    } searches[] = {
        {u"12"_qs, {a, b}},
        {u"nowak"_qs, {a, c}},
        {u"DRUK"_qs, {a}},
        {u"Łódź"_qs, {c}},
        // Longer than any number can be: searched in the texts alone.
        {u"brak takiego tekstu w zadaniach"_qs, {}},
        {u"Serwis w Łodzi"_qs, {c}},
    };
    for (const auto& s : searches) {
        setText(open.list, "SearchEdit", s.text);
        open.settle();
        QCOMPARE(sorted(open.ids()), sorted(s.ids));
    }
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
    setText(open.list, "SearchEdit", QString());
    open.settle();

    // Picks a filter entry by its visible text and waits for the reload. It fails with that text
    // if the entry is missing.
    const auto choose = [&](const char* name, const QString& text) {
        auto* list = child<QComboBox>(open.list, name);
        const int index = list->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        list->setCurrentIndex(index);
        open.settle();
    };
    choose("StatusFilter", u"C - Closed"_qs);
    QCOMPARE(open.ids(), QList<int>{b});
    // Each filter is reset to "Wszystkie" before the next one is tried, so the filters are tested
    // one at a time.
    choose("StatusFilter", u"Wszystkie"_qs);
    choose("CodeFilter", u"B"_qs);
    QCOMPARE(sorted(open.ids()), sorted({b, c}));
    choose("CodeFilter", u"Wszystkie"_qs);
    choose("TaskToFilter", u"Ewa Nowak"_qs);
    QCOMPARE(open.ids(), QList<int>{a});
    choose("TaskToFilter", u"Wszystkie"_qs);

    // A click on another title sorts by it descending, a second one turns
    // the order round.
    QHeaderView* header = open.list.grid()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 2);
    // "Zakończenie" is the initial sort column: its title turns the order.
    emit header->sectionClicked(2);
    open.settle();
    // Ascending by end date gives a, c, b, the reverse of the initial order.
    QCOMPARE(open.ids(), (QList<int>{a, c, b}));
    QCOMPARE(open.list.sortOrder(), Qt::AscendingOrder);
    // A new column always starts in descending order, so c, with the highest priority of 7, comes
    // first.
    emit header->sectionClicked(4); // "Prior."
    open.settle();
    QCOMPARE(open.ids().first(), c);
    QCOMPARE(open.list.sortOrder(), Qt::DescendingOrder);
    emit header->sectionClicked(4);
    open.settle();
    QCOMPARE(open.ids().last(), c);
    emit header->sectionClicked(0); // "Numer zadania", descending again
    open.settle();
    QCOMPARE(open.list.sortOrder(), Qt::DescendingOrder);
    // c comes first, so this column does not order by NUMBER alone: a numeric order would put a,
    // with 12, ahead of it.
    QCOMPARE(open.ids().first(), c);
    QVERIFY(script.shown.isEmpty());
}

void TestTasks::rowsShowTheStatusColour()
{
    TaskDb db;
    // The stored number 0x0000FF is expected to be drawn as QColor(255, 0, 0). Its lowest byte
    // therefore becomes the red part.
    db.exec(u"Update STATUSES Set COLOR=:c Where SCODE='O'"_qs, {{u"c"_qs, 0x0000FF}}); // red
    db.addTask(1, u"A"_qs, TaskToday);
    db.addTask(2, u"A"_qs, TaskToday, 4, {}, {{u"STATUS"_qs, u"C"_qs}});
    OpenList open;
    QueryModel* model = open.list.model();
    QCOMPARE(model->rowCount(), 2);
    // Both rows share the same dates, so their order is not fixed. The index of the row with
    // status O is found first.
    const int red = model->value(0, u"STATUS"_qs).toString() == u"O"_qs ? 0 : 1;
    // The current row is moved away before its look is taken, so the status colour is not hidden
    // by the current-row look.
    open.list.setCurrentRow(1 - red);
    const GridDelegate::Look coloured = open.list.delegate()->lookFor(model->index(red, 1), false);
    QCOMPARE(coloured.background, QColor(255, 0, 0));
    open.list.setCurrentRow(red);
    const GridDelegate::Look plain = open.list.delegate()->lookFor(model->index(1 - red, 1), false);
    // The closed row gets no background of its own.
    QVERIFY(!plain.background.isValid());
    // The current row is drawn as every list draws it.
    const GridDelegate::Look selected = open.list.delegate()->lookFor(model->index(red, 1), true);
    QCOMPARE(selected.background, GridDelegate::selectedColor());
    QVERIFY(selected.bold);
}

void TestTasks::listAddsAndEditsThroughTheEditor()
{
    TaskDb db;
    db.addTask(1, u"A"_qs, TaskToday, 4, {}, {{u"DATE_E"_qs, TaskToday}});
    Msg::Script script;
    OpenList open;
    whenShown<Edit_Task>([](Edit_Task& e) {
        setText(e, "Edit_CODE", u"NOWY"_qs);
        setText(e, "Edit_SUBJECT", u"Dodane z listy"_qs);
        setText(e, "Edit_TASKTO", u"Iga Nowa"_qs);
        click(e, "SaveBtn");
    });
    // AddBtn opens the editor for a new task. After the save the list reloads and makes the new
    // row current.
    click(open.list, "AddBtn");
    open.settle();
    const int added = db.scalar(u"Select ID_Task From Task Where Code='NOWY'"_qs).toInt();
    QVERIFY(added > 0);
    QCOMPARE(open.list.currentId(), added);
    // The new code and person are offered by the filters at once.
    QVERIFY(child<QComboBox>(open.list, "CodeFilter")->findText(u"NOWY"_qs) > 0);
    QVERIFY(child<QComboBox>(open.list, "TaskToFilter")->findText(u"Iga Nowa"_qs) > 0);

    int opened = 0;
    whenShown<Edit_Task>([&](Edit_Task& e) {
        // The editor opened by a double click carries the id of the current row in its ID_TASK
        // field.
        opened = e.findChild<QLineEdit*>(u"ID_TASK"_qs)->text().toInt();
        setText(e, "Edit_SUBJECT", u"Poprawione"_qs);
        click(e, "SaveBtn");
    });
    testsupport::doubleClickRow(open.list.grid(), open.list.currentRow());
    open.settle();
    QCOMPARE(opened, added);
    QCOMPARE(open.list.currentId(), added);
    // After this edit the list keeps the same row current and shows the new subject.
    QCOMPARE(open.list.currentValue(u"SUBJECT"_qs).toString(), u"Poprawione"_qs);
    QVERIFY(script.shown.isEmpty());
}

void TestTasks::tasksButtonOpensOneListWithP86()
{
    // The database grants only P87. The button is still enabled, but pressing it must show the
    // generic no-rights message and open no window.
    TaskDb db({u"P87"_qs});
    Msg::Script script;
    Menu menu;
    QAction* button = menu.findChild<QAction*>(u"TasksBtn"_qs);
    QVERIFY(button && button->isEnabled());
    button->trigger();
    QCOMPARE(script.texts(), QStringList{u"Nie masz uprawnień do tej funkcji / operacji"_qs});
    QVERIFY(!menu.moduleWindow(u"Tasks"_qs));

    // With P86 granted, the next press opens a Tasks window titled "Zadania".
    db.grant(1, u"kestr"_qs, {u"P86"_qs});
    button->trigger();
    QWidget* first = menu.moduleWindow(u"Tasks"_qs);
    QVERIFY(qobject_cast<Tasks*>(first));
    QCOMPARE(first->windowTitle(), u"Zadania"_qs);
    button->trigger();
    // A second press does not open another window: it returns the same one.
    QCOMPARE(menu.moduleWindow(u"Tasks"_qs), first);
    QVERIFY(testsupport::settled(*qobject_cast<Tasks*>(first)));
    // Closing frees it; the next press makes a new one.
    QPointer<QWidget> gone = first;
    // The list lives in a subwindow, and closing that frame destroys the list. QTRY_VERIFY
    // processes events until the QPointer clears, because the deletion need not happen inside
    // close().
    first->parentWidget()->close();
    QTRY_VERIFY(!gone);
}

// The program opens at three quarters of a 1600 pixels wide screen: every
// filter stays within the list at that width, none squeezed below its size.
void TestTasks::filterBarFitsTheDefaultWindowWidth()
{
    TaskDb db;
    // The long name in TASKTO widens the entries offered by TaskToFilter, which makes the filter
    // bar harder to fit.
    db.addTask(1, u"A"_qs, TaskToday, 4, {}, {{u"TASKTO"_qs, u"Bartłomiej Wielkopolski-Zawadzki"_qs}});
    Msg::Script script;
    Tasks list;
    list.resize(1200, 600);
    list.show();
    QVERIFY(testsupport::settled(list));
    // Waits until the window is really exposed, so the geometries read below come from a real
    // layout.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.width(), 1200);
    auto* bar = child<QWidget>(list, "FilterBar");
    // Only the direct children of the bar are checked. Each of them is one filter control or
    // label.
    const QList<QWidget*> controls = bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QVERIFY(controls.size() >= 9);
    for (QWidget* control : controls) {
        const QString name = control->objectName() + u' ' + control->property("text").toString();
        QVERIFY2(control->isVisible(), qPrintable(name));
        const QRect shown(control->mapTo(&list, QPoint(0, 0)), control->size());
        // The control's rectangle, mapped into the list's coordinates, must lie wholly inside the
        // list.
        QVERIFY2(list.rect().contains(shown), qPrintable(name));
        QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(name));
        // Each control is compared with every other one: no two direct children may overlap.
        for (QWidget* other : controls)
            QVERIFY2(other == control || !other->geometry().intersects(control->geometry()), qPrintable(name));
    }
}

// Creates the application object and runs every slot in TestTasks. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTasks)
#include "test_tasks.moc"
