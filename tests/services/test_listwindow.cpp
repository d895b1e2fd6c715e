/*
 * Exercises ListWindow, the searchable and sortable database list, against a test database that
 * ListDb seeds with five subjects. FilteredList builds its statement from the search field, the
 * type filter and orderBy, counting each build in runs so tests can tell when a query started.
 * SlowList keeps the server looping before it answers, so overlapping runs can be observed. Loads
 * happen in the background, so each step waits on settled before reading the model. The tests
 * cover searching, filters, sorting, position across reloads, picking, load errors, cancellation,
 * master-detail grids, commands with permissions and menus, and deletion.
 */
#include "db/dberror.h"
#include "db/listloader.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "tests/services/servicedb.h"
#include "tests/support/listwait.h"
#include "ui/messages.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using testsupport::ServiceDb;
using testsupport::settled;

namespace {

// A list over Subjects with the filters and sorting that module lists use.
class FilteredList : public ListWindow
{
public:
    // The key field lets locate and currentId work by subject id. Sorting starts on SubName
    // ascending, which orderBy renders as "Order by SubName Asc".
    FilteredList()
    {
        setKeyField(u"ID_Sub"_qs);
        setColumns({{u"SubName"_qs, u"Nazwa"_qs, 200}, {u"TYPEDEVICE"_qs, u"Typ"_qs, 100}});
        search = addSearchField(u"SearchEdit"_qs, u"Szukaj tematu"_qs);
        type = addFilterList(u"TypeList"_qs, u"Wybierz typ"_qs);
        setSortable(u"SubName"_qs, Qt::AscendingOrder);
    }

    // The search text always filters through a pattern from ListQuery::like, and an empty search
    // matches all five names. The type condition joins only when an entry past "*" at index 0 is
    // chosen.
    ListQuery listQuery() const override
    {
        ListQuery q(u"Select * From Subjects"_qs);
        q.line(u"Where Upper(SubName) Like Upper(:p0)"_qs).bind(u"p0"_qs, ListQuery::like(search->text()));
        if (type->currentIndex() > 0)
            q.line(u"and TYPEDEVICE=:type"_qs).bind(u"type"_qs, type->currentText());
        q.line(orderBy());
        // runs is mutable because listQuery is const; tests read it to count the queries the
        // window asked for.
        ++runs;
        return q;
    }

    // Fills the type list before the first reload, so the filter holds its choices when the list
    // first runs; "*" is the leading all-types entry.
    void opening() override
    {
        fillList(type, u"*"_qs, ListQuery(u"Select distinct(TYPEDEVICE) From Subjects Where TYPEDEVICE<>''"_qs));
        reload();
    }

    // SubName of each loaded row, in model order.
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->value(r, u"SubName"_qs).toString();
        return out;
    }

    QLineEdit* search;
    QComboBox* type;
    mutable int runs = 0;
};

// A list whose statement keeps the server busy for a while before it
// returns the subjects that match the search text.
class SlowList : public ListWindow
{
public:
    SlowList()
    {
        setKeyField(u"ID_SUB"_qs);
        setColumns({{u"SubName"_qs, u"Nazwa"_qs, 200}});
        search = addSearchField(u"SearchEdit"_qs, u"Szukaj tematu"_qs);
    }

    ListQuery listQuery() const override
    {
        // The test types letters only, so the text may stand in the block.
        return ListQuery(u"execute block returns (ID_SUB integer, SUBNAME varchar(100)) as"_qs)
            .line(u"declare i integer = 0;"_qs)
            .line(u"begin"_qs)
            .line(u"  while (i < 20000000) do i = i + 1;"_qs)
            .line(u"  for select Id_Sub, SubName from Subjects where upper(SubName) like upper('%"_qs + search->text() +
                  u"%') into :ID_SUB, :SUBNAME do suspend;"_qs)
            .line(u"end"_qs);
    }

    QLineEdit* search;
};

struct ListDb : ServiceDb
{
    ListDb()
    {
        // The names mix case, a Polish capital, a percent sign, quotes and an underscore for the
        // search cases. Ids run 1 to 5, and i % 2 makes ids 1, 3 and 5 Tablet and ids 2 and 4
        // (Żagle, Cytat) Laptop.
        const QStringList names = {u"Alfa"_qs, u"Żagle"_qs, u"Rabat 100% 'A'"_qs, u"Cytat \"B\""_qs, u"Beta_1"_qs};
        for (int i = 0; i < names.size(); ++i)
            exec(u"Insert Into Subjects (Id_Sub,SubName,TYPEDEVICE) Values (:id,:n,:t)"_qs,
                 {{u"id"_qs, i + 1}, {u"n"_qs, names[i]}, {u"t"_qs, i % 2 ? u"Laptop"_qs : u"Tablet"_qs}});
    }
};

} // namespace

class TestListWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void searchRunsOnEveryKeyRelease_data();
    void searchRunsOnEveryKeyRelease();
    void filterListRunsOnChangeAndKeepsChoiceWhenRefilled();
    void titleClicksSortAndReverse();
    void reloadStaysOnRecordOrRowNumber();
    void pickerModePicksCurrentRow();
    void loadErrorsShownOrSilent();
    void typingAgainstASlowQueryCancelsTheOlderStatements();
    void listReadDuringAWriteTransactionFetchesAllRowsAfterCommit();
    void detailsFollowTheMasterRowAndTheirTab();
    void commandsCheckRowPermissionAndOfferSubItems();
    void declarationMakesMenuToolBarAndActivation();
    void dependentFilterIsRefilledBeforeTheListRuns();
    void deleteTestsItsPermissionFirst_data();
    void deleteTestsItsPermissionFirst();
};

void TestListWindow::searchRunsOnEveryKeyRelease_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("any case") << u"ALF"_qs << QStringList{u"Alfa"_qs};
    // Matching ignores case for Polish letters too: "żAG" finds "Żagle".
    QTest::newRow("Polish letter in other case") << u"żAG"_qs << QStringList{u"Żagle"_qs};
    QTest::newRow("percent sign") << u"100%"_qs << QStringList{u"Rabat 100% 'A'"_qs};
    QTest::newRow("single quote") << u"'a'"_qs << QStringList{u"Rabat 100% 'A'"_qs};
    QTest::newRow("double quote") << u"\"b"_qs << QStringList{u"Cytat \"B\""_qs};
    // 2000 characters match nothing and must raise no error box.
    QTest::newRow("very long text") << QString(2000, u'x') << QStringList();
    QTest::newRow("empty") << QString()
                           << QStringList{u"Alfa"_qs, u"Beta_1"_qs, u"Cytat \"B\""_qs, u"Rabat 100% 'A'"_qs,
                                          u"Żagle"_qs};
}

void TestListWindow::searchRunsOnEveryKeyRelease()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    ListDb sdb;
    FilteredList list;
    // The tester checks the model's signals and counts for consistency throughout the test.
    QAbstractItemModelTester tester(list.model());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    Msg::Script script;
    // Setting text plus '!' and pressing Backspace leaves the wanted text and produces a real key
    // release, which starts the search.
    list.search->setText(text + u'!');
    QTest::keyClick(list.search, Qt::Key_Backspace);
    QVERIFY(settled(list));
    const int before = list.runs;
    // Keys that leave the text as it was start no query.
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Left, Qt::Key_Home, Qt::Key_End, Qt::Key_Right})
        QTest::keyClick(list.search, key);
    QCOMPARE(list.runs, before);
    QStringList shown = list.names();
    shown.sort();
    QCOMPARE(shown, names);
    // After a load the first row is current, or no row (-1) when nothing matched.
    QCOMPARE(list.currentRow(), names.isEmpty() ? -1 : 0);
    QVERIFY2(script.shown.isEmpty(), qPrintable(script.texts().join(u'|')));
}

void TestListWindow::filterListRunsOnChangeAndKeepsChoiceWhenRefilled()
{
    ListDb sdb;
    FilteredList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // "*" plus the two distinct types, Laptop and Tablet.
    QCOMPARE(list.type->count(), 3);
    QCOMPARE(list.type->itemText(0), u"*"_qs);
    // Changing the choice runs the list by itself; settled waits for that run.
    list.type->setCurrentIndex(list.type->findText(u"Laptop"_qs));
    QVERIFY(settled(list));
    QCOMPARE(list.names(), (QStringList{u"Cytat \"B\""_qs, u"Żagle"_qs}));

    // Refilling keeps "Laptop" and runs no query of its own.
    const int before = list.runs;
    ListWindow::fillList(list.type, u"*"_qs,
                         ListQuery(u"Select distinct(TYPEDEVICE) From Subjects Where TYPEDEVICE<>''"_qs));
    QCOMPARE(list.type->currentText(), u"Laptop"_qs);
    QCOMPARE(list.runs, before);
}

void TestListWindow::titleClicksSortAndReverse()
{
    ListDb sdb;
    FilteredList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.grid()->horizontalHeader();
    // Clicks 5 pixels into the section's title, at half the header's height.
    const auto clickTitle = [header](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    QCOMPARE(list.orderBy(), u"Order by SubName Asc"_qs);
    QVERIFY(settled(list));
    // Clicking the sorted column reverses its direction, and Żagle comes first.
    clickTitle(0);
    QCOMPARE(list.orderBy(), u"Order by SubName Desc"_qs);
    QVERIFY(settled(list));
    QCOMPARE(list.names().first(), u"Żagle"_qs);
    // Another column keeps the direction.
    clickTitle(1);
    QVERIFY(settled(list));
    QCOMPARE(list.orderBy(), u"Order by TYPEDEVICE Desc"_qs);
    // In descending type order, Tablet comes before Laptop.
    QCOMPARE(list.model()->value(0, u"TYPEDEVICE"_qs).toString(), u"Tablet"_qs);
}

void TestListWindow::reloadStaysOnRecordOrRowNumber()
{
    ListDb sdb;
    FilteredList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // With batches of 2, row 4 lies beyond the first batch, so locating and reloading there need
    // reads on demand.
    list.model()->setBatchSize(2); // rows beyond the first batch are read on demand
    QVERIFY(settled(list));
    // Id 2 is Żagle, last in ascending name order (Alfa, Beta_1, Cytat, Rabat, Żagle), hence row
    // 4.
    list.locate(2);
    QVERIFY(settled(list));
    QCOMPARE(list.currentId(), 2);
    list.reload();
    QVERIFY(settled(list));
    QCOMPARE(list.currentId(), 2);
    QCOMPARE(list.currentRow(), 4);

    // The record moved down the list: reload follows it, not the row number.
    QVERIFY(list.locate(1));
    sdb.exec(u"Update Subjects Set SubName='Zzz' Where Id_Sub=1"_qs);
    // Renamed to Zzz, id 1 moves from row 0 to row 3: Beta_1, Cytat, Rabat, Zzz, Żagle.
    list.reload();
    QVERIFY(settled(list));
    QCOMPARE(list.currentId(), 1);
    QCOMPARE(list.currentRow(), 3);

    // After a delete the list returns to the row number.
    list.setCurrentRow(1);
    QVERIFY(settled(list));
    const int second = list.currentId();
    sdb.exec(u"Delete From Subjects Where Id_Sub=:id"_qs, {{u"id"_qs, second}});
    list.reloadKeepingPosition();
    QVERIFY(settled(list));
    QCOMPARE(list.currentRow(), 1);
    QVERIFY(list.currentId() != second);

    // ... or to the new last row when the last one went.
    list.setCurrentRow(3);
    QVERIFY(settled(list));
    sdb.exec(u"Delete From Subjects Where Id_Sub=2"_qs);
    list.reloadKeepingPosition();
    QVERIFY(settled(list));
    QCOMPARE(list.currentRow(), 2);
}

void TestListWindow::pickerModePicksCurrentRow()
{
    ListDb sdb;
    FilteredList list;
    // A pick command stays hidden until picker mode is switched on.
    list.setCommands({ListCommand::pick(u"GetBtn"_qs, u"Wybierz"_qs, u"Wybierz"_qs, QStyle::SP_DialogApplyButton)});
    QAction* get = list.command(u"GetBtn"_qs);
    QCOMPARE(list.pickCommand(), get);
    QVERIFY(!get->isVisible());
    list.setPicking(true);
    QVERIFY(get->isVisible());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    QVERIFY(list.locate(4));
    QSignalSpy picked(&list, &ListWindow::picked);
    QVERIFY(!list.pickResult());
    // Triggering emits picked once with the current id 4, stores it as the pick result, and closes
    // the window.
    get->trigger();
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().first().toInt(), 4);
    QCOMPARE(list.pickedId(), 4);
    QCOMPARE(list.pickResult(), std::optional<int>(4));
    QVERIFY(!list.isVisible()); // a list of its own closes when it picked
}

void TestListWindow::loadErrorsShownOrSilent()
{
    ListDb sdb;
    ListWindow list;
    list.setBaseQuery(ListQuery(u"Select * From NoSuchTable"_qs));
    Msg::Script script;
    list.reload();
    QVERIFY(settled(list));
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY(script.shown[0].text.contains(u"NOSUCHTABLE"_qs, Qt::CaseInsensitive));
    // Once errors are silenced, the second failed load adds no box and leaves the list empty.
    list.setLoadErrorsShown(false);
    list.reload();
    QVERIFY(settled(list));
    QCOMPARE(script.shown.size(), 1);
    QVERIFY(list.isEmpty());
}

void TestListWindow::typingAgainstASlowQueryCancelsTheOlderStatements()
{
    ListDb sdb;
    SlowList list;
    list.setBaseQuery({});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The first load's duration is the yardstick for one full run of the slow statement.
    QElapsedTimer one;
    one.start();
    QVERIFY(settled(list, 60000));
    const qint64 single = one.elapsed();
    QCOMPARE(list.model()->rowCount(), 5);

    Msg::Script script;
    QElapsedTimer typing;
    typing.start();
    // "ra", a pause of a third of a run, then "ba" start four runs. The final text "raba" matches
    // only "Rabat 100% 'A'".
    QTest::keyClicks(list.search, u"ra"_qs);
    QTest::qWait(int(single / 3));
    QTest::keyClicks(list.search, u"ba"_qs);
    // Every key started a run, none waited for the server.
    QVERIFY2(typing.elapsed() < single / 3 + 1000, qPrintable(QString::number(typing.elapsed())));
    QVERIFY(list.busy());
    QVERIFY(settled(list, 60000));
    QCOMPARE(list.model()->rowCount(), 1);
    QCOMPARE(list.model()->value(0, u"SubName"_qs).toString(), u"Rabat 100% 'A'"_qs);
    // The statement that ran when a newer key came was cancelled: the whole
    // took far less than four runs one after another.
    QVERIFY(list.model()->loader()->cancelledStatements() >= 1);
    QVERIFY2(typing.elapsed() < 3 * single, qPrintable(u"%1 of %2"_qs.arg(typing.elapsed()).arg(single)));
    // A cancelled statement is no error for the user.
    QVERIFY(script.shown.isEmpty());
    // guarded returns false when its action throws DbCancelled, and shows no box for it.
    QVERIFY(!ListWindow::guarded([] { throw db::DbCancelled(u"cancelled"_qs); }));
    QVERIFY(script.shown.isEmpty());
}

void TestListWindow::listReadDuringAWriteTransactionFetchesAllRowsAfterCommit()
{
    ListDb sdb;
    // 250 more subjects make 255 rows, more than the 100 the first load holds.
    for (int i = 10; i < 260; ++i)
        sdb.exec(u"Insert Into Subjects (Id_Sub,SubName) Values (:id,:n)"_qs,
                 {{u"id"_qs, i}, {u"n"_qs, u"S%1"_qs.arg(i)}});
    FilteredList list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    QCOMPARE(list.model()->rowCount(), 100);

    // A write transaction stays open on the main connection while the list reloads; after the
    // commit every remaining batch must still arrive.
    sdb.base().startTransaction();
    sdb.exec(u"Update Subjects Set Hours=1 Where Id_Sub=1"_qs);
    list.reload();
    QVERIFY(settled(list));
    sdb.base().commit();
    // Each fetchMore starts a background read; waiting for isLoading to end before the next call
    // keeps one batch in flight at a time.
    while (list.model()->canFetchMore()) {
        list.model()->fetchMore();
        QVERIFY(QTest::qWaitFor([&] { return !list.model()->isLoading(); }, 10000));
    }
    QCOMPARE(list.model()->rowCount(), 255);
}

void TestListWindow::detailsFollowTheMasterRowAndTheirTab()
{
    ListDb sdb;
    // Each Description becomes "Opis " plus the name, so a detail can be checked against the
    // master's SubName.
    sdb.exec(u"Update Subjects Set Description='Opis '||SubName"_qs);
    FilteredList list;
    // query(field) returns a builder that selects that field as V for the master row's id.
    const auto query = [](const QString& field) {
        return [field](int id) {
            return ListQuery(u"Select Id_Sub, "_qs + field + u" as V From Subjects Where Id_Sub=:id"_qs)
                .bind(u"id"_qs, id);
        };
    };
    ListGrid* names =
        list.addDetail({u"NameGrid"_qs, u"Nazwa"_qs, u"ID_SUB"_qs, {{u"V"_qs, u"V"_qs, 100}}, query(u"SubName"_qs)});
    ListGrid* texts =
        list.addDetail({u"TextGrid"_qs, u"Opis"_qs, u"ID_SUB"_qs, {{u"V"_qs, u"V"_qs, 100}}, query(u"Description"_qs)});
    // Placed on a tab, with the trailing true marking the detail whose failed load the later check
    // expects to stay silent.
    ListGrid* broken = list.addDetail({u"BrokenGrid"_qs,
                                       u"Zły"_qs,
                                       u"ID_SUB"_qs,
                                       {{u"V"_qs, u"V"_qs, 100}},
                                       [](int) { return ListQuery(u"Select * From NoSuchTable"_qs); },
                                       DetailPlacement::Tab,
                                       true});
    Msg::Script script;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    QCOMPARE(names->model()->value(0, u"V"_qs).toString(), u"Alfa"_qs);
    QVERIFY(!texts->loaded()); // a hidden tab loads when it is chosen

    list.setCurrentRow(1);
    QVERIFY(settled(list));
    QCOMPARE(names->model()->value(0, u"V"_qs).toString(), list.currentValue(u"SubName"_qs).toString());
    list.detailTabs()->setCurrentWidget(texts);
    QVERIFY(settled(list));
    QCOMPARE(texts->model()->value(0, u"V"_qs).toString(), u"Opis "_qs + list.currentValue(u"SubName"_qs).toString());

    // A silent detail stays empty without a box.
    list.detailTabs()->setCurrentWidget(broken);
    QVERIFY(settled(list));
    QVERIFY(broken->isEmpty());
    QVERIFY(script.shown.isEmpty());

    // An empty master empties its details.
    list.detailTabs()->setCurrentWidget(names);
    // Setting the text and then pressing A yields a key release with a text no name contains.
    list.search->setText(u"nic takiego"_qs);
    QTest::keyClick(list.search, Qt::Key_A);
    QVERIFY(settled(list));
    QVERIFY(list.isEmpty());
    QVERIFY(names->isEmpty());
}

void TestListWindow::commandsCheckRowPermissionAndOfferSubItems()
{
    ListDb sdb;
    ServiceDb::loginAs(1, u"kestr"_qs);
    FilteredList list;
    int plain = 0;
    QString printed;
    // RowCmd needs a row and is the activation command, GuardedCmd requires P46, and PrintCmd
    // offers two sub-items in a menu.
    list.setCommands({
        {.name = u"RowCmd"_qs,
         .menuText = u"Na wierszu"_qs,
         .icon = QStyle::SP_FileIcon,
         .needsRow = true,
         .run = [&] { ++plain; },
         .activates = true},
        {.name = u"GuardedCmd"_qs,
         .menuText = u"Strzeżone"_qs,
         .icon = QStyle::SP_FileIcon,
         .permission = u"P46"_qs,
         .run = [&] { ++plain; }},
        {.name = u"PrintCmd"_qs,
         .menuText = u"Drukuj"_qs,
         .icon = QStyle::SP_FileIcon,
         .needsRow = true,
         .items = {{u"PrintItem"_qs, u"Drukuj"_qs, [&] { printed = u"print"_qs; }},
                   {u"PdfItem"_qs, u"Zapisz PDF"_qs, [&] { printed = u"pdf"_qs; }}}},
    });
    QAction* needsRow = list.command(u"RowCmd"_qs);
    QAction* guarded = list.command(u"GuardedCmd"_qs);
    QAction* print = list.command(u"PrintCmd"_qs);
    Msg::Script script;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));

    // The default administrator holds P1-P10 only.
    guarded->trigger();
    QCOMPARE(plain, 0);
    // Exactly one box of any kind is shown for the refusal.
    QCOMPARE(script.count(Msg::Kind::Error) + script.count(Msg::Kind::Warning) + script.count(Msg::Kind::Information) +
                 script.count(Msg::Kind::Plain),
             1);

    // Enter on the grid runs the double-click command.
    list.grid()->setFocus();
    QTest::keyClick(list.grid(), Qt::Key_Return);
    QCOMPARE(plain, 1);

    QVERIFY(print->menu());
    print->menu()->findChild<QAction*>(u"PdfItem"_qs)->trigger();
    QCOMPARE(printed, u"pdf"_qs);

    // Without a row, nothing runs.
    list.search->setText(u"nic takiego"_qs);
    QTest::keyClick(list.search, Qt::Key_A);
    QVERIFY(settled(list));
    // With the list empty, neither the row command nor the print item runs, so both counters keep
    // their values.
    needsRow->trigger();
    print->menu()->findChild<QAction*>(u"PrintItem"_qs)->trigger();
    QCOMPARE(plain, 1);
    QCOMPARE(printed, u"pdf"_qs);
}

namespace {

// The pop-up menu as texts, a separator as "|".
QStringList menuTexts(const ListGrid* grid)
{
    QStringList texts;
    for (QAction* a : grid->popupMenu()->actions())
        texts << (a->isSeparator() ? u"|"_qs : a->text());
    return texts;
}

// Tool bar actions that are also commands of the grid, in tool bar order; anything else on the bar
// is skipped.
QStringList toolButtons(const ListGrid* grid, QToolBar* bar)
{
    QStringList names;
    for (QAction* a : bar->actions())
        if (grid->command(a->objectName()) == a)
            names << a->objectName();
    return names;
}

} // namespace

void TestListWindow::declarationMakesMenuToolBarAndActivation()
{
    ListDb sdb;
    FilteredList list;
    int ran = 0;
    // An empty menu text makes a command a tool button only; each run adds to ran.
    const auto plain = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon) {
        return ListCommand{.name = name, .menuText = text, .hint = name, .icon = icon, .run = [&] { ++ran; }};
    };
    ListCommand exit = plain(u"ExitBtn"_qs, {}, QStyle::SP_DialogCancelButton);
    // pickingOnly keeps Exit hidden until picker mode.
    exit.pickingOnly = true;
    ListCommand edit = plain(u"EditBtn"_qs, u"Edytuj"_qs, QStyle::SP_FileDialogContentsView);
    edit.activates = true;
    list.setCommands({
        ListCommand::refresh(u"Odśwież"_qs),
        plain(u"AddBtn"_qs, u"Dodaj"_qs, QStyle::SP_FileIcon),
        edit,
        ListCommand::separator(),
        ListCommand::separator(),
        plain(u"ToolOnly"_qs, {}, QStyle::SP_DialogSaveButton),
        exit,
        ListCommand::separator(),
        ListCommand::history(u"Persons"_qs),
    });
    // Separators never stand twice, first or last; commands without a menu
    // text are tool buttons only.
    QCOMPARE(menuTexts(list.master()), (QStringList{u"Dodaj"_qs, u"Edytuj"_qs, u"|"_qs, u"Historia wiersza"_qs}));
    QCOMPARE(toolButtons(list.master(), list.toolBar()),
             (QStringList{u"RefreshBtn"_qs, u"AddBtn"_qs, u"EditBtn"_qs, u"ToolOnly"_qs, u"ExitBtn"_qs}));
    // activates makes EditBtn the master grid's double-click command.
    QCOMPARE(list.master()->doubleClickCommand(), list.command(u"EditBtn"_qs));

    // A derived list adds before a named command and before the closing
    // standard commands; the tool bar may follow its own order.
    list.insertCommands(u"EditBtn"_qs, {plain(u"Between"_qs, u"Pomiędzy"_qs, QStyle::SP_CustomBase)});
    // Last lands before the closing separator and the history command.
    list.appendCommands({plain(u"Last"_qs, u"Ostatnie"_qs, QStyle::SP_CustomBase)});
    QCOMPARE(menuTexts(list.master()), (QStringList{u"Dodaj"_qs, u"Pomiędzy"_qs, u"Edytuj"_qs, u"|"_qs, u"Ostatnie"_qs,
                                                    u"|"_qs, u"Historia wiersza"_qs}));
    // Only the named commands stay on the tool bar, in the given order.
    list.setToolBarOrder({u"EditBtn"_qs, u"AddBtn"_qs});
    QCOMPARE(toolButtons(list.master(), list.toolBar()), (QStringList{u"EditBtn"_qs, u"AddBtn"_qs}));

    // Picking shows the commands that serve it.
    QVERIFY(!list.command(u"ExitBtn"_qs)->isVisible());
    list.setPicking(true);
    QVERIFY(list.command(u"ExitBtn"_qs)->isVisible());

    // Rebuilding keeps one action per command.
    list.command(u"Between"_qs)->trigger();
    QCOMPARE(ran, 1);
}

void TestListWindow::deleteTestsItsPermissionFirst_data()
{
    const QString refused = u"Nie masz uprawnień do tej funkcji / operacji"_qs;
    const QString question = u"Czy na pewno chcesz usunąć te dane?"_qs;
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("removed");
    // The default administrator holds P1-P10 only.
    QTest::newRow("refused, empty list") << u"P46"_qs << u"nic takiego"_qs << QStringList{refused} << 0;
    QTest::newRow("refused, a row") << u"P46"_qs << QString() << QStringList{refused} << 0;
    // A granted code with no row shows nothing and removes nothing.
    QTest::newRow("granted, empty list") << u"P5"_qs << u"nic takiego"_qs << QStringList{} << 0;
    QTest::newRow("granted, a row") << u"P5"_qs << QString() << QStringList{question} << 1;
}

void TestListWindow::deleteTestsItsPermissionFirst()
{
    QFETCH(QString, code);
    QFETCH(QString, search);
    QFETCH(QStringList, boxes);
    QFETCH(int, removed);
    ListDb sdb;
    ServiceDb::loginAs(1, u"kestr"_qs);
    FilteredList list;
    list.search->setText(search);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    // A search matching nothing leaves the list empty before the delete is attempted.
    QCOMPARE(list.isEmpty(), !search.isEmpty());
    Msg::Script script;
    // Answers yes to the delete question.
    script.defaultAnswer = true;
    QList<int> ids;
    // The callback receives each id to remove; the number of calls is the number of removals.
    list.deleteCurrent(code, [&](int id) { ids << id; });
    QVERIFY(settled(list));
    QCOMPARE(script.texts(), boxes);
    QCOMPARE(int(ids.size()), removed);
}

void TestListWindow::dependentFilterIsRefilledBeforeTheListRuns()
{
    ListDb sdb;
    FilteredList list;
    QComboBox* names = nullptr;
    // Filled with "*" and the distinct types Laptop and Tablet: three entries.
    QComboBox* types = list.addFilterList(u"Types2"_qs, u"Typ"_qs, 100, [](QComboBox* box) {
        ListWindow::fillTexts(box, u"*"_qs, ListQuery(u"Select distinct(TYPEDEVICE) From Subjects"_qs));
    });
    // Names2 depends on Types2, given as the last argument; its fill reads the current type, so it
    // must be refilled whenever that choice changes.
    names = list.addFilterList(
        u"Names2"_qs, u"Nazwa"_qs, 100,
        [types](QComboBox* box) {
            ListWindow::fillTexts(
                box, u"*"_qs,
                ListQuery(u"Select SubName From Subjects Where TYPEDEVICE=:t"_qs).bind(u"t"_qs, types->currentText()));
        },
        types);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(settled(list));
    list.refillFilters();
    QCOMPARE(types->count(), 3);
    // With "*" chosen, the fill asks for TYPEDEVICE='*', which matches no subject, leaving only
    // "*".
    QCOMPARE(names->count(), 1);
    const int before = list.runs;
    types->setCurrentIndex(types->findText(u"Laptop"_qs));
    QCOMPARE(names->count(), 3); // "*", "Żagle", "Cytat"
    QVERIFY(settled(list));
    // The type change refills Names2 first and then runs the list exactly once.
    QCOMPARE(list.runs, before + 1);
}

QTEST_MAIN(TestListWindow)
#include "test_listwindow.moc"
