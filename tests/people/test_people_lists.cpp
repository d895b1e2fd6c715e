/*
 * Exercises the Students and Workers person lists against a fresh PeopleDb per test. It covers
 * which persons each list shows, sorting by header clicks, the activity filter, search, the panel
 * and course grid of the current person, adding, editing and deleting, permission refusals, picker
 * mode through PickParticipant and PickStaffMember, and opening the lists from Menu. Every list is
 * opened through OpenList, which waits until it is loaded and settled before any check. Modal
 * dialogs are handled by whenShown callbacks, which must be registered before the action that
 * opens the dialog.
 */
#include "app/menu.h"
#include "core/clock.h"
#include "people/edit_person.h"
#include "people/students.h"
#include "people/workers.h"
#include "services/launchers.h"
#include "tests/people/peopledb.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using testsupport::child;
using testsupport::click;
using testsupport::PeopleDb;
using testsupport::setText;
using testsupport::type;

namespace {

// Expected text of the refusal message; tests compare it against script.texts() after a command is
// run without its code.
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");
// Expected text of the confirmation asked before every deletion.
const QString DeleteQuestion = QStringLiteral("Czy na pewno chcesz usunąć te dane?");

// Fixes the leave mode to Reject for every dialog handled by these tests.
template <class W, class F> void whenShown(F act)
{
    testsupport::whenShown<W>(act, testsupport::Leave::Reject);
}

// The model loads rows in batches, so every remaining batch is fetched, with a settle after each,
// before rowCount is read. Otherwise only the first batch would be listed. Each entry is PNAME and
// PSURNAME joined by one space, e.g. "Anna" and "Zając" give "Anna Zając".
QStringList listedNames(ListWindow& list)
{
    QStringList result;
    QueryModel* model = list.model();
    while (model->canFetchMore()) {
        model->fetchMore();
        testsupport::settled(list);
    }
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->value(row, u"PNAME"_qs).toString() + u' ' + model->value(row, u"PSURNAME"_qs).toString();
    return result;
}

// A person list shown and loaded.
template <class L> struct OpenList
{
    L list;
    OpenList()
    {
        list.resize(1100, 600);
        list.show();
        QTRY_VERIFY(list.loaded());
        settle();
    }
    void settle() { QVERIFY(testsupport::settled(list)); }
    // "First Last" of every listed person, in the list's order.
    QStringList names()
    {
        settle();
        return listedNames(list);
    }
    // selectAll makes the typed text replace what was there. An empty text is handled by a
    // Backspace on the selection, because typing nothing would leave the old filter in place.
    void search(const QString& text)
    {
        QLineEdit* field = list.searchField();
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            type(field, text);
        settle();
    }
    // Clicks 10 px right of the section's left edge, halfway down the header.
    // sectionViewportPosition gives viewport coordinates, which stay right if the header is
    // scrolled.
    void clickTitle(int section)
    {
        QHeaderView* header = list.grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
        settle();
    }
};

// Takes its argument by value and sorts the copy, for comparisons where the list order does not
// matter.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// An enrolment of a person in a training cycle, resigned on `resigned` when
// given.
void enrol(PeopleDb& db, int trainingId, int personId, const QVariant& resigned = {}, const QString& group = {})
{
    db.exec(u"Insert Into TrStud (ID_Tr,ID_Persons,DATE_INTER,ClassGroup) Values (:tr,:p,:d,:g)"_qs,
            {{u"tr"_qs, trainingId}, {u"p"_qs, personId}, {u"d"_qs, resigned}, {u"g"_qs, group}});
}

} // namespace

class TestPeopleLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // A fixed clock makes "due up to today" sums, the reminder date and the activity filter
        // give the same results on every run.
        rt::setClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
    }

    void participantsOnlyAndSortedByTitleClicks();
    void activityFilter_data();
    void activityFilter();
    void searchFindsPartsOfNamesPhonesAndMail_data();
    void searchFindsPartsOfNamesPhonesAndMail();
    void panelAndCoursesFollowTheCurrentPerson();
    void courseColumnsShowTheirWholeCaptions();
    void participantAddEditAndDelete();
    void deleteNeedsItsPermission();
    void participantPickerReturnsThePickedPerson();
    void staffListAndItsPicker();
    void staffLeavesForParticipantsWhenRolesUnticked();
    void mainWindowButtonsOpenTheLists();
};

void TestPeopleLists::participantsOnlyAndSortedByTitleClicks()
{
    PeopleDb db;
    db.addPerson(u"Anna"_qs, u"Zając"_qs);
    db.addPerson(u"Celina"_qs, u"Adamska"_qs);
    db.addPerson(u"Beata"_qs, u"Mazur"_qs);
    // The worker and the instructor are inserted so the test can show that Students leaves them
    // out.
    db.addPerson(u"Wiktor"_qs, u"Pracownik"_qs, {{u"WORKER"_qs, 1}});
    db.addPerson(u"Igor"_qs, u"Instruktor"_qs, {{u"INSTRUCTOR"_qs, 1}});
    OpenList<Students> open;
    QCOMPARE(open.list.windowTitle(), u"Studenci"_qs);
    QStringList titles;
    for (int i = 0; i < open.list.model()->columnCount(); ++i)
        titles << open.list.model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{u"Nr"_qs, u"Imię"_qs, u"Nazwisko"_qs, u"Telefon"_qs, u"E-mail"_qs}));
    // First names descending at first.
    QCOMPARE(open.names(), (QStringList{u"Celina Adamska"_qs, u"Beata Mazur"_qs, u"Anna Zając"_qs}));
    // The first click on "Nazwisko" keeps the direction, the second reverses.
    open.clickTitle(2);
    QCOMPARE(open.names(), (QStringList{u"Anna Zając"_qs, u"Beata Mazur"_qs, u"Celina Adamska"_qs}));
    // The second click on the same title turns it ascending: Adamska, Mazur, Zając.
    open.clickTitle(2);
    QCOMPARE(open.names(), (QStringList{u"Celina Adamska"_qs, u"Beata Mazur"_qs, u"Anna Zając"_qs}));
    // Moving to the first name keeps the ascending direction: Anna, Beata, Celina.
    open.clickTitle(1);
    QCOMPARE(open.names(), (QStringList{u"Anna Zając"_qs, u"Beata Mazur"_qs, u"Celina Adamska"_qs}));
    // The picker's buttons show only in picker mode.
    QVERIFY(!open.list.command(u"GetBtn"_qs)->isVisible());
    QVERIFY(!open.list.command(u"ExitBtn"_qs)->isVisible());
}

void TestPeopleLists::activityFilter_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << u"Wszystkich"_qs
                         << QStringList{u"Aktywna Osoba"_qs, u"Rezygnująca Osoba"_qs, u"Bez Zapisów"_qs,
                                        u"Dłużnik Otwarty"_qs, u"Dłużnik Zamknięty"_qs};
    // A current enrolment beside a resigned one makes the person active.
    QTest::newRow("active") << u"Aktywnych"_qs << QStringList{u"Aktywna Osoba"_qs};
    QTest::newRow("inactive") << u"Niektywnych"_qs
                              << QStringList{u"Rezygnująca Osoba"_qs, u"Bez Zapisów"_qs, u"Dłużnik Otwarty"_qs,
                                             u"Dłużnik Zamknięty"_qs};
    // One debtor has only DATE_LAW_START, the other has both DATE_LAW_START and DATE_LAW_END, so
    // each one falls into exactly one of these two items.
    QTest::newRow("debt collection") << u"Podlegających windykacji"_qs << QStringList{u"Dłużnik Otwarty"_qs};
    QTest::newRow("debt collection ended") << u"Z zakończoną windykacją"_qs << QStringList{u"Dłużnik Zamknięty"_qs};
}

void TestPeopleLists::activityFilter()
{
    QFETCH(QString, item);
    QFETCH(QStringList, expected);
    PeopleDb db;
    const int active = db.addPerson(u"Aktywna"_qs, u"Osoba"_qs);
    const int resigned = db.addPerson(u"Rezygnująca"_qs, u"Osoba"_qs);
    db.addPerson(u"Bez"_qs, u"Zapisów"_qs);
    db.addPerson(u"Dłużnik"_qs, u"Otwarty"_qs, {{u"DATE_LAW_START"_qs, QDate(2024, 1, 1)}});
    db.addPerson(u"Dłużnik"_qs, u"Zamknięty"_qs,
                 {{u"DATE_LAW_START"_qs, QDate(2023, 1, 1)}, {u"DATE_LAW_END"_qs, QDate(2023, 6, 1)}});
    // Trace: the first person keeps cycle 1 open while resigning from cycle 2. The second person
    // resigned from both cycles. The rest have no enrolments, which is why the inactive row
    // expects them too.
    enrol(db, 1, active);
    enrol(db, 2, active, QDate(2024, 2, 1));
    enrol(db, 1, resigned, QDate(2024, 2, 1));
    enrol(db, 2, resigned, QDate(2024, 2, 2));
    // Records every message shown. The final isEmpty check shows that changing the filter raised
    // none.
    Msg::Script script;
    OpenList<Students> open;
    QComboBox* activity = open.list.activityList();
    QCOMPARE(activity->currentText(), u"Wszystkich"_qs);
    QStringList items;
    for (int i = 0; i < activity->count(); ++i)
        items << activity->itemText(i);
    QCOMPARE(items, (QStringList{u"Wszystkich"_qs, u"Aktywnych"_qs, u"Niektywnych"_qs, u"Podlegających windykacji"_qs,
                                 u"Z zakończoną windykacją"_qs}));
    // The item list was checked just above, so findText is known to find the row's item.
    activity->setCurrentIndex(activity->findText(item));
    QCOMPARE(sorted(open.names()), sorted(expected));
    QVERIFY(script.shown.isEmpty());
}

void TestPeopleLists::searchFindsPartsOfNamesPhonesAndMail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The worker is left out although his phone "123 456" also contains "123 4". The first row
    // therefore also shows that staff stay hidden while searching.
    const QStringList everybody{u"Łukasz Żółkiewski"_qs, u"Sean O'Brien"_qs, u"Ewa 100% Pewna"_qs, u"Jan Kowal_ski"_qs};
    QTest::newRow("part of a phone") << u"123 4"_qs << QStringList{u"Łukasz Żółkiewski"_qs};
    QTest::newRow("part of an e-mail") << u"AN@EXA"_qs << QStringList{u"Sean O'Brien"_qs};
    QTest::newRow("Polish letters in any case") << u"żółk"_qs << QStringList{u"Łukasz Żółkiewski"_qs};
    QTest::newRow("upper-case Polish letters") << u"ŁUK"_qs << QStringList{u"Łukasz Żółkiewski"_qs};
    QTest::newRow("a quote") << u"o'b"_qs << QStringList{u"Sean O'Brien"_qs};
    // No name contains two apostrophes in a row, so nothing matches; the list must also stay free
    // of messages.
    QTest::newRow("two quotes") << u"''"_qs << QStringList{};
    // As a Like wildcard, the sign matches every participant, so all four are expected.
    QTest::newRow("a percent sign matches anything") << u"%"_qs << everybody;
    QTest::newRow("percent inside") << u"100%"_qs << QStringList{u"Ewa 100% Pewna"_qs};
    // An underscore stands for any one character, as Like has it.
    QTest::newRow("an underscore") << u"l_s"_qs << QStringList{u"Jan Kowal_ski"_qs};
    QTest::newRow("nothing matches") << u"xyz"_qs << QStringList{};
    QTest::newRow("emptied again") << QString() << everybody;
}

void TestPeopleLists::searchFindsPartsOfNamesPhonesAndMail()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    PeopleDb db;
    db.addPerson(u"Łukasz"_qs, u"Żółkiewski"_qs, {{u"TEL1"_qs, u"+48 600 123 456"_qs}});
    db.addPerson(u"Sean"_qs, u"O'Brien"_qs, {{u"MAIL1"_qs, u"sean@example.ie"_qs}});
    db.addPerson(u"Ewa"_qs, u"100% Pewna"_qs);
    db.addPerson(u"Jan"_qs, u"Kowal_ski"_qs);
    db.addPerson(u"Wiktor"_qs, u"Pracownik"_qs, {{u"WORKER"_qs, 1}, {u"TEL1"_qs, u"123 456"_qs}});
    Msg::Script script;
    OpenList<Students> open;
    // Searching for "x" first means every row starts from a filtered list. The "emptied again" row
    // then really clears a filter instead of leaving an empty field empty.
    open.search(u"x"_qs);
    open.search(text);
    QCOMPARE(sorted(open.names()), sorted(expected));
    // On failure the message prints every text that was shown.
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'\n')));
}

void TestPeopleLists::panelAndCoursesFollowTheCurrentPerson()
{
    PeopleDb db;
    db.exec(u"Insert Into TrPlace (ID_TrPlace,PlName,PlCity) Values (4,'Aula','Opole')"_qs);
    db.exec(u"Insert Into Training (ID_Tr,ID_TrPlace,TrName) Values (1,4,'Rysunek')"_qs);
    db.exec(u"Insert Into Training (ID_Tr,ID_TrPlace,TrName) Values (2,0,'Malarstwo')"_qs);
    // Installments of cycle 1: two due up to today, one later.
    db.exec(u"Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1) Values (1,'2024-02-01',500.25)"_qs);
    db.exec(u"Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1) Values (1,'2024-03-15',1000)"_qs);
    db.exec(u"Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1) Values (1,'2024-04-01',700)"_qs);
    const int ola = db.addPerson(u"Ola"_qs, u"Uczennica"_qs,
                                 {{u"ADDRESS"_qs, u"ul. Polna 1"_qs},
                                  {u"ZIP"_qs, u"45-001"_qs},
                                  {u"CITY"_qs, u"Opole"_qs},
                                  {u"TEL2"_qs, u"77 400"_qs},
                                  {u"COMMENTS"_qs, u"Uwagi Oli"_qs},
                                  {u"DATE_B"_qs, QDate(2001, 5, 6)}});
    const int ida = db.addPerson(u"Ida"_qs, u"Starsza"_qs, {{u"DATE_B"_qs, QDate(1906, 11, 4)}});
    enrol(db, 1, ola, {}, u"A"_qs);
    enrol(db, 2, ola);
    db.exec(u"Insert Into RePayment (ID_PERSONS,ID_TR,TOTAL_IN) Values (:p,1,300.5)"_qs, {{u"p"_qs, ola}});
    // Ida's payment is booked on cycle 1 too. The test expects it to leave Ola's paid sum at
    // 300.5.
    db.exec(u"Insert Into RePayment (ID_PERSONS,ID_TR,TOTAL_IN) Values (:p,1,99)"_qs, {{u"p"_qs, ida}});
    Msg::Script script;
    OpenList<Students> open;
    // locate makes the person the current row; settle then lets the panel and the course grid
    // refresh before they are read.
    QVERIFY(open.list.locate(ola));
    open.settle();
    const auto panelText = [&](const char* name) { return child<QLineEdit>(open.list, name)->text(); };
    QCOMPARE(panelText("Panel_ADDRESS"), u"ul. Polna 1"_qs);
    QCOMPARE(panelText("Panel_ZIP"), u"45-001"_qs);
    QCOMPARE(panelText("Panel_CITY"), u"Opole"_qs);
    QCOMPARE(panelText("Panel_TEL2"), u"77 400"_qs);
    QCOMPARE(child<QPlainTextEdit>(open.list, "Panel_COMMENTS")->toPlainText(), u"Uwagi Oli"_qs);
    // The birth date is expected in the locale's short format, not as stored.
    QCOMPARE(panelText("Panel_DATE_B"), QLocale().toString(QDate(2001, 5, 6), QLocale::ShortFormat));
    QVERIFY(child<QLineEdit>(open.list, "Panel_CITY")->isReadOnly());

    ListGrid* courses = open.list.courses();
    QueryModel* m = courses->model();
    QCOMPARE(m->rowCount(), 2);
    const int rysunek = m->findRow(u"ID_TR"_qs, 1);
    QVERIFY(rysunek >= 0);
    // Finds the column by its field name. It returns "no column" when there is none, so a missing
    // column fails with a readable comparison.
    const auto shown = [m, rysunek](const char* field) {
        for (int c = 0; c < m->columns().size(); ++c)
            if (m->columns()[c].field == QLatin1String(field))
                return m->data(m->index(rysunek, c)).toString();
        return u"no column"_qs;
    };
    QCOMPARE(shown("TrName"), u"Rysunek"_qs);
    QCOMPARE(shown("TrPlace"), u"Aula - Opole"_qs);
    QCOMPARE(shown("ClassGroup"), u"A"_qs);
    // The grid uses a space as thousands separator, a decimal comma and two decimals: 2200.25
    // shows as "2 200,25" and 300.5 as "300,50".
    QCOMPARE(shown("SUM"), u"2 200,25"_qs);
    QCOMPARE(shown("SUM_1"), u"1 500,25"_qs);
    QCOMPARE(shown("SUM_2"), u"300,50"_qs);

    // The payment reminder of the selected course: due and paid as the course
    // row has them; Ola has no address, so the composer starts without one.
    courses->setCurrentRow(rysunek);
    QString to, body;
    // The composer is modal, so its handler must be registered before the command that opens it.
    testsupport::whenShown<QDialog>(
        [&](QDialog& composer) {
            QCOMPARE(composer.objectName(), u"Mail_send"_qs);
            to = child<QLineEdit>(composer, "ToEdit")->text();
            body = child<QPlainTextEdit>(composer, "BodyMemo")->toPlainText();
        },
        testsupport::Leave::Reject);
    open.list.command(u"ReminderItem"_qs)->trigger();
    QVERIFY(to.isEmpty());
    // Trace: the body uses no thousands separator and drops trailing zeros. The remainder is
    // 1500.25 - 300.5 = 1199.75.
    QVERIFY(body.contains(u"kurs: Rysunek\nWymagalna suma opłat na dzień 15.03.2024 wynosi: 1500,25 zł\n"
                          "Suma dotychczasowych wpłat wynosi: 300,5 zł\n"
                          "Prosimy o jak najszybsze uregulowanie kwoty: 1199,75 zł"_qs));
    // Only checks that the command exists.
    QVERIFY(open.list.command(u"MailBtn"_qs));

    // Another person: the panel and the courses follow; an early birth date
    // shows as none.
    QVERIFY(open.list.locate(ida));
    open.settle();
    QCOMPARE(panelText("Panel_ADDRESS"), QString());
    QCOMPARE(panelText("Panel_DATE_B"), QString());
    QCOMPARE(courses->model()->rowCount(), 0);
    // No course: no reminder.
    open.list.command(u"ReminderItem"_qs)->trigger();
    // With no course row, triggering the reminder must leave no modal window open.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(script.shown.isEmpty());
}

// Every title of the course grid is shown whole, whatever the font.
void TestPeopleLists::courseColumnsShowTheirWholeCaptions()
{
    PeopleDb db;
    db.exec(u"Insert Into Training (ID_Tr,ID_TrPlace,TrName) Values (1,0,'Rysunek')"_qs);
    db.exec(u"Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1) Values (1,'2024-02-01',1234567.89)"_qs);
    const int ola = db.addPerson(u"Ola"_qs, u"Uczennica"_qs);
    enrol(db, 1, ola);
    Msg::Script script;
    OpenList<Students> open;
    QVERIFY(open.list.locate(ola));
    open.settle();
    QTableView* grid = open.list.courses()->view();
    QCOMPARE(grid->model()->rowCount(), 1);
    QHeaderView* header = grid->horizontalHeader();
    // The header margin applies on both sides of the caption, hence the factor of 2.
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QStringList captions;
    for (int c = 0; c < header->count(); ++c) {
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        captions << caption;
        // A section is wide enough when it holds the caption's text advance plus both margins in
        // the header's own font. So the check holds for whatever font the style gives.
        const int needed = header->fontMetrics().horizontalAdvance(caption) + margins;
        QVERIFY2(header->sectionSize(c) >= needed,
                 qPrintable(caption + u": "_qs + QString::number(header->sectionSize(c)) + u" < "_qs +
                            QString::number(needed)));
    }
    // Makes sure the captions checked include the required-payments column.
    QVERIFY(captions.contains(u"Wymagane wpłaty"_qs));
    QVERIFY(script.shown.isEmpty());
}

void TestPeopleLists::participantAddEditAndDelete()
{
    PeopleDb db;
    const int first =
        db.addPerson(u"Zenon"_qs, u"Pierwszy"_qs,
                     {{u"CITY"_qs, u"Opole"_qs}, {u"TEL1"_qs, u"600"_qs}, {u"MAIL1"_qs, u"z@example.pl"_qs}});
    enrol(db, 1, first);
    Msg::Script script;
    OpenList<Students> open;

    bool rolesUnticked = false;
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        // A participant added from this list must start with both role boxes unticked.
        rolesUnticked =
            !child<QCheckBox>(e, "Edit_WORKER")->isChecked() && !child<QCheckBox>(e, "Edit_INSTRUCTOR")->isChecked();
        setText(e, "Edit_PNAME", u"Adam"_qs);
        setText(e, "Edit_PSURNAME", u"Nowy"_qs);
        click(e, "SaveBtn");
    });
    open.list.command(u"AddBtn"_qs)->trigger();
    open.settle();
    QVERIFY(rolesUnticked);
    // After saving, the list is expected to move to the new row, so the current id must be new and
    // different from the existing person.
    const int added = open.list.currentId();
    QVERIFY(added > 0 && added != first);
    QCOMPARE(open.list.currentValue(u"PNAME"_qs).toString(), u"Adam"_qs);

    // A double-click edits the current person.
    QVERIFY(open.list.locate(first));
    open.settle();
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        setText(e, "Edit_PNAME", u"Zenobiusz"_qs);
        click(e, "SaveBtn");
    });
    // The double-click lands on the current row, which locate has just set to the first person.
    testsupport::doubleClickRow(open.list.grid(), open.list.currentRow());
    open.settle();
    QCOMPARE(open.list.currentId(), first);
    QCOMPARE(open.list.currentValue(u"PNAME"_qs).toString(), u"Zenobiusz"_qs);

    // Deleting asks; "No" keeps him, "Yes" logs and deletes the person only.
    script.clear();
    script.answer(false);
    open.list.command(u"DelBtn"_qs)->trigger();
    open.settle();
    // After "No" both persons remain.
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 2);
    script.answer(true);
    open.list.command(u"DelBtn"_qs)->trigger();
    open.settle();
    QCOMPARE(script.texts(), (QStringList{DeleteQuestion, DeleteQuestion}));
    QVERIFY(db.person(first).isEmpty());
    // The enrolment of the deleted person stays in TrStud.
    QCOMPARE(db.count(u"Select Count(*) From TrStud"_qs), 1);
    const auto entry = db.log().last();
    QCOMPARE(entry.table, u"PERSONS"_qs);
    QCOMPARE(entry.idTable, first);
    // The content is the fixed prefix followed by first name and surname.
    QCOMPARE(entry.content, u"Usunął osobę ID: Zenobiusz Pierwszy"_qs);
    // The description joins city, " tel. " and phone, then " | " and the e-mail.
    QCOMPARE(entry.description, u"Opole tel. 600 | z@example.pl"_qs);
    QCOMPARE(open.names(), QStringList{u"Adam Nowy"_qs});
}

void TestPeopleLists::deleteNeedsItsPermission()
{
    PeopleDb db;
    db.addPerson(u"Ala"_qs, u"Uczennica"_qs);
    db.addPerson(u"Wanda"_qs, u"Pracownica"_qs, {{u"WORKER"_qs, 1}});
    // Participants need P57, staff P54.
    for (const char* code : {"P57", "P54"}) {
        // Revokes only this list's delete code; the code is granted again at the end of the pass,
        // so each pass misses just its own code.
        db.grant(1, u"kestr"_qs, {QString::fromLatin1(code)}, false);
        Msg::Script script;
        // If the question were asked, the default answer "yes" would delete someone. The final
        // count of 2 therefore shows that the refusal stopped the deletion.
        script.defaultAnswer = true;
        std::unique_ptr<PersonList> list;
        if (QByteArray(code) == "P57")
            list = std::make_unique<Students>();
        else
            list = std::make_unique<Workers>();
        list->show();
        QTRY_VERIFY(list->loaded());
        QVERIFY(testsupport::settled(*list));
        list->command(u"DelBtn"_qs)->trigger();
        QCOMPARE(script.texts(), QStringList{NoPermission});
        db.grant(1, u"kestr"_qs, {QString::fromLatin1(code)});
    }
    QCOMPARE(db.count(u"Select Count(*) From PERSONS"_qs), 2);
}

void TestPeopleLists::participantPickerReturnsThePickedPerson()
{
    PeopleDb db;
    db.addPerson(u"Ala"_qs, u"Uczennica"_qs);
    const int bartek = db.addPerson(u"Bartek"_qs, u"Uczeń"_qs);
    db.addPerson(u"Wiktor"_qs, u"Pracownik"_qs, {{u"WORKER"_qs, 1}});
    db.addPerson(u"Igor"_qs, u"Instruktor"_qs, {{u"INSTRUCTOR"_qs, 1}});
    Msg::Script script;

    // "Get" returns the current person.
    QStringList listed;
    bool buttonsShown = false, separateWindow = false;
    // The picker window is modal inside PickParticipant, so what it showed is captured in the
    // callback and checked after the pick returns.
    whenShown<Students>([&](Students& s) {
        QVERIFY(testsupport::settled(s));
        listed = listedNames(s);
        buttonsShown = s.command(u"GetBtn"_qs)->isVisible() && s.command(u"ExitBtn"_qs)->isVisible();
        separateWindow = s.isWindow();
        QVERIFY(s.locate(bartek));
        s.command(u"GetBtn"_qs)->trigger();
    });
    // value_or(0) treats an empty result the same as 0, which the cancel cases below rely on.
    QCOMPARE(PickParticipant().value_or(0), bartek);
    // The worker and the instructor are not offered by the participant picker.
    QCOMPARE(sorted(listed), (QStringList{u"Ala Uczennica"_qs, u"Bartek Uczeń"_qs}));
    QVERIFY(buttonsShown);
    QVERIFY(separateWindow);

    // A double-click picks instead of editing; so does "Edytuj".
    whenShown<Students>([&](Students& s) {
        QVERIFY(testsupport::settled(s));
        QVERIFY(s.locate(bartek));
        testsupport::doubleClickRow(s.grid(), s.currentRow());
    });
    QCOMPARE(PickParticipant().value_or(0), bartek);
    whenShown<Students>([&](Students& s) {
        QVERIFY(testsupport::settled(s));
        QVERIFY(s.locate(bartek));
        s.command(u"EditBtn"_qs)->trigger();
    });
    QCOMPARE(PickParticipant().value_or(0), bartek);

    // "Exit" and the close box return 0.
    whenShown<Students>([&](Students& s) {
        QVERIFY(testsupport::settled(s));
        s.command(u"ExitBtn"_qs)->trigger();
    });
    QCOMPARE(PickParticipant().value_or(0), 0);
    whenShown<Students>([&](Students& s) {
        QVERIFY(testsupport::settled(s));
        s.close();
    });
    QCOMPARE(PickParticipant().value_or(0), 0);
    QVERIFY(script.shown.isEmpty());
}

void TestPeopleLists::staffListAndItsPicker()
{
    PeopleDb db;
    const int worker = db.addPerson(u"Wiktor"_qs, u"Pracownik"_qs, {{u"WORKER"_qs, 1}, {u"PFUNCTION"_qs, u"Biuro"_qs}});
    const int both = db.addPerson(u"Oskar"_qs, u"Obydwa"_qs, {{u"WORKER"_qs, 1}, {u"INSTRUCTOR"_qs, 1}});
    db.addPerson(u"Igor"_qs, u"Instruktor"_qs, {{u"INSTRUCTOR"_qs, 1}, {u"TEL1"_qs, u"501 502"_qs}});
    db.addPerson(u"Ala"_qs, u"Uczennica"_qs, {{u"TEL1"_qs, u"501 503"_qs}});
    Msg::Script script;
    {
        OpenList<Workers> open;
        QCOMPARE(open.list.windowTitle(), u"Pracownicy i wykładowcy"_qs);
        QStringList titles;
        for (int i = 0; i < open.list.model()->columnCount(); ++i)
            titles << open.list.model()->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{u"Nr"_qs, u"Imię"_qs, u"Nazwisko"_qs, u"Funkcja / tematyka"_qs, u"Telefon"_qs,
                                      u"E-mail"_qs}));
        // Ala is left out as a non-staff person, and the rest are in descending first-name order:
        // Wiktor, Oskar, Igor.
        QCOMPARE(open.names(), (QStringList{u"Wiktor Pracownik"_qs, u"Oskar Obydwa"_qs, u"Igor Instruktor"_qs}));
        // Ala's phone also contains "501", but she is not staff, so only Igor is found.
        open.search(u"501"_qs);
        QCOMPARE(open.names(), QStringList{u"Igor Instruktor"_qs});
        open.search(QString());
        // As in the Students test, the first click keeps descending and the second reverses it,
        // ending ascending on PFUNCTION.
        open.clickTitle(3);
        open.clickTitle(3);
        QCOMPARE(open.list.sortField(), u"PFUNCTION"_qs);
        QCOMPARE(open.list.sortOrder(), Qt::AscendingOrder);

        // A new staff member starts as worker and instructor.
        bool ticked = false;
        whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
            ticked =
                child<QCheckBox>(e, "Edit_WORKER")->isChecked() && child<QCheckBox>(e, "Edit_INSTRUCTOR")->isChecked();
            setText(e, "Edit_PNAME", u"Nowy"_qs);
            setText(e, "Edit_PSURNAME", u"Trener"_qs);
            click(e, "SaveBtn");
        });
        open.list.command(u"AddBtn"_qs)->trigger();
        open.settle();
        QVERIFY(ticked);
        QCOMPARE(open.list.currentValue(u"PSURNAME"_qs).toString(), u"Trener"_qs);

        // Answers "yes" to the delete question that follows.
        script.answer(true);
        QVERIFY(open.list.locate(both));
        open.settle();
        open.list.command(u"DelBtn"_qs)->trigger();
        open.settle();
        QVERIFY(db.person(both).isEmpty());
        QCOMPARE(db.log().last().content, u"Usunął osobę ID: Oskar Obydwa"_qs);
    }

    // The picker lists workers only.
    QStringList listed;
    whenShown<Workers>([&](Workers& w) {
        QVERIFY(testsupport::settled(w));
        listed = listedNames(w);
        QVERIFY(w.locate(worker));
        w.command(u"GetBtn"_qs)->trigger();
    });
    QCOMPARE(PickStaffMember().value_or(0), worker);
    // The new member was saved with the worker box ticked, so the picker lists him. Oskar has been
    // deleted, and Igor, an instructor only, is not listed.
    QCOMPARE(sorted(listed), (QStringList{u"Nowy Trener"_qs, u"Wiktor Pracownik"_qs}));
    whenShown<Workers>([&](Workers& w) {
        QVERIFY(testsupport::settled(w));
        w.command(u"ExitBtn"_qs)->trigger();
    });
    QCOMPARE(PickStaffMember().value_or(0), 0);
    // The deletion was the only message in the whole test.
    QCOMPARE(script.texts(), QStringList{DeleteQuestion});
}

void TestPeopleLists::staffLeavesForParticipantsWhenRolesUnticked()
{
    PeopleDb db;
    const int id = db.addPerson(u"Igor"_qs, u"Instruktor"_qs, {{u"INSTRUCTOR"_qs, 1}});
    Msg::Script script;
    OpenList<Workers> staff;
    QVERIFY(staff.list.locate(id));
    staff.settle();
    whenShown<Edycja_kontaktu>([&](Edycja_kontaktu& e) {
        // Unticking the only role leaves the person with neither role.
        QTest::mouseClick(child<QCheckBox>(e, "Edit_INSTRUCTOR"), Qt::LeftButton);
        click(e, "SaveBtn");
    });
    staff.list.command(u"EditBtn"_qs)->trigger();
    staff.settle();
    // Without a role the person leaves the staff list and, per the next check, appears among
    // participants.
    QCOMPARE(staff.names(), QStringList{});
    OpenList<Students> participants;
    QCOMPARE(participants.names(), QStringList{u"Igor Instruktor"_qs});
}

void TestPeopleLists::mainWindowButtonsOpenTheLists()
{
    PeopleDb db;
    Msg::Script script;
    Menu menu;
    // Each entry pairs a main-window action with its module key, the window caption it opens and
    // the permission code it needs.
    const struct
    {
        QString button, key, caption, code;
    } lists[] = {
        {u"MainPageBtn"_qs, u"Students"_qs, u"Studenci"_qs, u"P51"_qs},
        {u"CMailBtn"_qs, u"Workers"_qs, u"Pracownicy i wykładowcy"_qs, u"P50"_qs},
    };
    for (const auto& l : lists) {
        auto* button = menu.findChild<QAction*>(l.button);
        QVERIFY(button->isEnabled());
        button->trigger();
        QPointer<QWidget> first = menu.moduleWindow(l.key);
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), l.caption);
        button->trigger();
        // Triggering again must bring back the window already open, not a second one.
        QCOMPARE(menu.moduleWindow(l.key), first.data());
        // Closes the window's parent. QTRY_VERIFY then waits until the list itself is destroyed
        // and the QPointer turns null.
        first->parentWidget()->close();
        QTRY_VERIFY(first.isNull());
        // Without its code the button opens nothing.
        db.grant(1, u"kestr"_qs, {l.code}, false);
        button->trigger();
        QVERIFY(!menu.moduleWindow(l.key));
        QCOMPARE(script.texts().last(), NoPermission);
    }
}

QTEST_MAIN(TestPeopleLists)
#include "test_people_lists.moc"
