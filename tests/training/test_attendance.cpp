/*
 * Tests the attendance window of a training cycle through ShowAttendance and then checks what
 * reached the database. Each test builds a fresh TrainingDb and seeds it with the Cycle fixture.
 * It registers an onShown callback, which runs on the shown Edit_Attendance before ShowAttendance
 * returns; the callback must therefore be registered before the call. ShowAttendance's result
 * tells whether the window was saved. After the window closes, the tests reload an AttendanceBook
 * or count rows in ORV_ATTENDANCE, the change log and Lockt. Msg::Script records every message box
 * and gives the answers queued with answer() in order.
 */
#include "db/datamodule.h"
#include "services/attendance.h"
#include "services/locks.h"
#include "tests/support/testdb.h"
#include "tests/training/trainingdb.h"
#include "training/attendance.h"
#include "ui/messages.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace testsupport;

namespace {

// A cycle of three classes (90, 90 and 75 minutes) and three participants,
// the last of whom has resigned; names sort Adam, Beata, Cezary.
struct Cycle
{
    // Classes are added in column order, and their lengths of 90, 90 and 75 minutes make the cycle
    // 255 minutes long, the base of every percentage checked below.
    explicit Cycle(TrainingDb& db)
    {
        db.addSubject(1, u"Excel"_qs);
        db.addCycle(1, u"Kurs Excela"_qs, Today, Today.addDays(10));
        classes = {db.addClass({1, 1, Today, QTime(9, 0), QTime(10, 30), {}, 1}),
                   db.addClass({1, 2, Today.addDays(1), QTime(9, 0), QTime(10, 30), {}, 1}),
                   db.addClass({1, 3, Today.addDays(2), QTime(12, 0), QTime(13, 15), {}, 1})};
        people = {db.addPerson(u"Adam"_qs, u"Kos"_qs), db.addPerson(u"Beata"_qs, u"Lis"_qs),
                  db.addPerson(u"Cezary"_qs, u"Wróbel"_qs)};
        db.enrol(1, people[0]);
        db.enrol(1, people[1]);
        // The third argument is a resignation date of Today, which is why the all-present button
        // leaves Cezary at NotRecorded.
        db.enrol(1, people[2], Today);
    }
    QList<int> classes;
    QList<int> people;
};

// Sends one press and release to the widget, so the grid handles it the same way as typing.
void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w, key, modifiers);
}

} // namespace

class TestAttendance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void keyboardEditingIsSavedReloadedAndTotalled();
    void changesAreKeptOrDiscardedOnCancel();
    void secondWorkstationOpensReadOnly();
    void withoutP42TheWindowOnlyShows();
};

void TestAttendance::keyboardEditingIsSavedReloadedAndTotalled()
{
    TrainingDb db;
    const Cycle c(db);
    Msg::Script script;
    bool saved = false;
    onShown<Edit_Attendance>([&](Edit_Attendance& w) {
        QAbstractItemModelTester tester(w.grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView* grid = w.grid();
        QVERIFY(!w.readOnly());
        // Columns 1 to 3 hold each person's totals, so column 4 is the first class; its header has
        // the date, the times and the subject on three lines.
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), u"15.03.2024\n09:00–10:30\nExcel"_qs);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 4)); // Adam, first class
        press(grid, Qt::Key_Space);                                 // present, full length
        press(grid, Qt::Key_Right);
        press(grid, Qt::Key_4);
        press(grid, Qt::Key_5); // present 45 minutes
        press(grid, Qt::Key_Down);
        // The first Space marks Beata present and the second turns the mark to absent.
        press(grid, Qt::Key_Space);
        press(grid, Qt::Key_Space); // Beata absent at the second class
        press(grid, Qt::Key_Right);
        press(grid, Qt::Key_Space);                  // Beata present at the third ...
        press(grid, Qt::Key_Z, Qt::ControlModifier); // ... undone
        // Book indices are person and class, not grid columns: (1, 2) is Beata at the third class,
        // back to no entry after the undo.
        QCOMPARE(w.book().mark(1, 2).state, AttendanceMark::State::NotRecorded);
        press(grid, Qt::Key_Left);
        press(grid, Qt::Key_Left);
        // The two Left presses brought the cursor back to column 4, so the button acts on the
        // first class.
        w.findChild<QPushButton*>(u"AllPresentBtn"_qs)->click(); // first class: Adam and Beata, not Cezary
        QCOMPARE(w.book().mark(2, 0).state, AttendanceMark::State::NotRecorded);
        // Column 6 is Adam's third class, the 75-minute one.
        grid->setCurrentIndex(grid->model()->index(0, 6));
        press(grid, Qt::Key_Space);
        auto* note = w.findChild<QLineEdit*>(u"NoteEdit"_qs);
        note->setText(u"wyszedł wcześniej"_qs);
        // setText does not emit editingFinished, so the signal is emitted by hand; the note goes
        // to the current cell, Adam's third class.
        emit note->editingFinished();
        // Totals before saving: Adam 90 + 45 + 75 of 255 minutes.
        QCOMPARE(grid->model()->index(0, 1).data().toInt(), 3);
        // 210 minutes / 60 = 3.5 hours, shown with a decimal comma.
        QCOMPARE(grid->model()->index(0, 2).data().toString(), u"3,50"_qs);
        // 210 / 255 = 82.35 %, rounded to one decimal place.
        QCOMPARE(grid->model()->index(0, 3).data().toString(), u"82,4 %"_qs);
        // Row 3, below the three people, counts who is present at each class.
        QCOMPARE(grid->model()->index(3, 4).data().toInt(), 2); // present at the first class
        w.findChild<QPushButton*>(u"SaveBtn"_qs)->click();
        saved = w.result() == QDialog::Accepted;
    });
    QVERIFY(ShowAttendance(1));
    QVERIFY(saved);
    QVERIFY(script.texts().isEmpty());

    // The book is reloaded from the database, so these checks see only what was saved.
    AttendanceBook book = AttendanceBook::load(DM().DB_Corvex, 1);
    QCOMPARE(book.cycleMinutes(), 255);
    QCOMPARE(book.attendedClasses(0), 3);
    QCOMPARE(book.attendedMinutes(0), 210);
    QCOMPARE(PercentText(book.percent(0)), u"82,4 %"_qs);
    QCOMPARE(book.mark(0, 2).note, u"wyszedł wcześniej"_qs);
    QCOMPARE(book.attendedClasses(1), 1);
    QCOMPARE(book.mark(1, 1).state, AttendanceMark::State::Absent);
    QCOMPARE(book.presentAt(0), 2);
    // Five rows: Adam's three marks and Beata's two (present at the first class, absent at the
    // second); the undone mark was never saved.
    QCOMPARE(db.count(u"Select Count(*) From ORV_ATTENDANCE Where CHANGED_BY='kestr' and ID_TR=1"_qs), 5);
    QVERIFY(!book.modified());
    // One log entry per class whose cells changed.
    const auto log = db.log(u"ORV_ATTENDANCE"_qs);
    // Entries come in class order, one for each of the three classes touched.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].idTable, c.classes[0]);
    QCOMPARE(log[0].content, u"Zmienił obecność na zajęciach - Kurs Excela"_qs);
    QCOMPARE(log[0].description, u"Excel data: 15.03.2024; obecni: 2, nieobecni: 0"_qs);
    // The entry for the second class lists each person's mark in its option.
    QCOMPARE(log[1].option, u"Adam Kos: obecny; Beata Lis: nieobecny"_qs);
    // The lock is gone with the window.
    QCOMPARE(db.count(u"Select Count(*) From Lockt"_qs), 0);

    // A second save of the same book changes nothing and logs nothing; a
    // change back to "no entry" removes the row.
    book.save();
    // setMark returns true here because no entry differs from the saved absence.
    QVERIFY(book.setMark(1, 1, AttendanceMark{}));
    book.save();
    // Removing Beata's absence drops the rows from 5 to 4, and this one change adds the fourth log
    // entry.
    QCOMPARE(db.count(u"Select Count(*) From ORV_ATTENDANCE"_qs), 4);
    QCOMPARE(db.log(u"ORV_ATTENDANCE"_qs).size(), 4);
}

void TestAttendance::changesAreKeptOrDiscardedOnCancel()
{
    TrainingDb db;
    const Cycle c(db);
    Msg::Script script;
    // Answers are used in order: No to the first question and Yes to the second.
    script.answer(false);
    script.answer(true);
    bool stayedOpen = false;
    onShown<Edit_Attendance>([&](Edit_Attendance& w) {
        press(w.grid(), Qt::Key_Space);
        press(w.grid(), Qt::Key_Escape); // No: stays
        stayedOpen = w.isVisible();
        w.findChild<QPushButton*>(u"CancelBtn"_qs)->click(); // Yes: discarded
    });
    // False because the window was closed without saving.
    QVERIFY(!ShowAttendance(1));
    QVERIFY(stayedOpen);
    QCOMPARE(script.texts(),
             QStringList(2, u"Zmiany obecności nie zostały zapisane. Czy zamknąć okno bez zapisywania?"_qs));
    QCOMPARE(db.count(u"Select Count(*) From ORV_ATTENDANCE"_qs), 0);
}

// While one workstation edits a cycle's attendance, another gets it read-only
// with the editors' lock message; the first one's lock is the record lock of
// every editor.
void TestAttendance::secondWorkstationOpensReadOnly()
{
    TrainingDb db;
    const Cycle c(db);
    // A saved mark before the windows open; the read-only window below must keep it, and the final
    // row count of 1 comes from it.
    db.markAttendance(1, c.classes[0], c.people[0], true, 90);
    Msg::Script script;
    onShown<Edit_Attendance>([&](Edit_Attendance& w) {
        QVERIFY(!w.readOnly());
        // Seen from a second connection, the cycle's attendance is locked.
        const auto other = db.secondConnection();
        db::Query q(other.get());
        // The lock is looked up by cycle id 1 and table name ORV_ATTENDANCE on the other
        // connection.
        const std::optional<RecordLock> lock = FindLock(q, 1, u"ORV_ATTENDANCE"_qs);
        QVERIFY(lock.has_value());
        QCOMPARE(lock->operatorName, u"kestr"_qs);
    });
    ShowAttendance(1);

    // This lock from another workstation is inserted after the first window has closed and dropped
    // its own lock.
    db.exec(u"Insert Into Lockt (ID_ROW,TABLENAME,COMP,OPERATOR,LDATE,LTIME) Values (1,'ORV_ATTENDANCE','STACJA-B',"
            "'anna',:d,'08:15:00')"_qs,
            {{u"d"_qs, QDate::currentDate()}});
    onShown<Edit_Attendance>([&](Edit_Attendance& w) {
        QVERIFY(w.readOnly());
        QVERIFY(!w.findChild<QPushButton*>(u"SaveBtn"_qs)->isVisibleTo(&w));
        // In the read-only window Space leaves Adam's saved present mark as it is and the book
        // unmodified.
        press(w.grid(), Qt::Key_Space);
        QCOMPARE(w.book().mark(0, 0).state, AttendanceMark::State::Present);
        QVERIFY(!w.book().modified());
        QVERIFY(!w.findChild<QPushButton*>(u"AllPresentBtn"_qs)->isEnabled());
    });
    // A read-only window cannot be saved, so ShowAttendance returns false, after exactly one
    // message: the lock notice.
    QVERIFY(!ShowAttendance(1));
    QCOMPARE(script.shown.size(), 1);
    QVERIFY(script.shown[0].text.startsWith(u"Dane są edytowane przez anna"_qs));
    QVERIFY(script.shown[0].text.endsWith(u"Otwierasz tylko do odczytu!"_qs));
    QCOMPARE(db.count(u"Select Count(*) From ORV_ATTENDANCE"_qs), 1);
    // The other workstation's lock stays.
    QCOMPARE(db.count(u"Select Count(*) From Lockt Where COMP='STACJA-B'"_qs), 1);
}

void TestAttendance::withoutP42TheWindowOnlyShows()
{
    // The TrainingDb gets only P40 in its list.
    TrainingDb db({u"P40"_qs});
    const Cycle c(db);
    Msg::Script script;
    onShown<Edit_Attendance>([&](Edit_Attendance& w) { QVERIFY(w.readOnly()); });
    ShowAttendance(1);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(db.count(u"Select Count(*) From Lockt"_qs), 0);

    // With P40 cleared in Config, the window does not open at all.
    db.exec(u"Update Config Set P40=NULL"_qs);
    QVERIFY(!ShowAttendance(1)); // the refusal box; no window
    QCOMPARE(script.shown.size(), 1);
}

QTEST_MAIN(TestAttendance)
#include "test_attendance.moc"
