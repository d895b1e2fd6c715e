/*
 * Checks the log browser against a small sample of log entries written into the service database.
 * Each test opens a LogView on that data and reads its user list, table list, grid rows, column
 * headers, detail memo and key handling through child widgets found by object name. Rows are read
 * back through contents(), which pulls every batch of the view's QueryModel so a comparison never
 * stops at the first fetched page. OpenHistory is driven as a modal call, with a zero-delay timer
 * acting inside its event loop. Its permission check is tested against the message boxes captured
 * by Msg::Script.
 */
#include "services/locks.h"
#include "services/logview.h"
#include "services/oplog.h"
#include "tests/services/servicedb.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

using testsupport::ServiceDb;

class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    void listsAndTableToggle();
    void filters_data();
    void filters();
    void detailMemoFollowsCurrentRow();
    void overlongSearchIsCutNotRefused();
    void escapeInGridCloses();
    void openHistoryShowsOneRecordAcrossLetterCase();
    void openHistoryNeedsItsPermission_data();
    void openHistoryNeedsItsPermission();

private:
    static void writeSample();
    static QStringList contents(const LogView& view);
};

// Newest last; ids of LOG follow this order.
void TestLogView::writeSample()
{
    // Like the version stamp of a schema upgrade: no table name at all.
    db::Query q(&DM().DB_Corvex);
    // The raw insert bypasses WriteLogEntry and leaves the table name empty, so
    // listsAndTableToggle can check that such a row is missing from the six listed entries.
    q.setSql(QStringLiteral("Insert Into Log (CONTENT,VERSION,DBVERSION) Values ('bez tabeli',1,1)"));
    q.exec();
    // Six entries follow from three users, one of them !Err!. They name the tables APP, TrPay and
    // the person table in two spellings, and record ids 0, 3, 7 and 8. Record 7 appears under both
    // spellings, which openHistoryShowsOneRecordAcrossLetterCase relies on.
    WriteLogEntry(0, QStringLiteral("APP"), QStringLiteral("kestr"), QStringLiteral("Zalogował sie do programu"));
    WriteLogEntry(7, QStringLiteral("PERSONS"), QStringLiteral("kestr"), QStringLiteral("Dodał nową osobę"),
                  QStringLiteral("Jan Kowalski"));
    WriteLogEntry(3, QStringLiteral("TrPay"), QStringLiteral("anna"), QStringLiteral("Dodał płatność Kwota: 100"));
    // The optional last argument is the description, which the search also covers and the detail
    // memo shows on its third line.
    WriteLogEntry(7, QStringLiteral("Persons"), QStringLiteral("anna"), QStringLiteral("Usunął osobę ID: "),
                  QStringLiteral("kwota zwrotu"));
    WriteLogEntry(8, QStringLiteral("Persons"), QStringLiteral("anna"), QStringLiteral("Edytował osobę"));
    WriteLogEntry(0, QStringLiteral("APP"), QStringLiteral("!Err!"), QStringLiteral("Zamknął program"));
}

// Fetches every remaining batch before counting, since rowCount covers only the rows fetched so
// far; the list keeps the view's order, newest first.
QStringList TestLogView::contents(const LogView& view)
{
    QueryModel* m = view.model();
    while (m->canFetchMore())
        m->fetchMore();
    QStringList list;
    for (int r = 0; r < m->rowCount(); ++r)
        list << m->value(r, QStringLiteral("CONTENT")).toString();
    return list;
}

void TestLogView::listsAndTableToggle()
{
    ServiceDb sdb;
    writeSample();
    LogView view;
    QAbstractItemModelTester tester(view.model());
    view.show();
    QCOMPARE(view.windowTitle(), QStringLiteral("Historia czynności"));
    auto* users = view.findChild<QComboBox*>(QStringLiteral("OPERATOR_List"));
    auto* tables = view.findChild<QComboBox*>(QStringLiteral("TableName_List"));
    auto* search = view.findChild<QLineEdit*>(QStringLiteral("szEdit"));
    QVERIFY(users && tables && search);
    // The lists are read on a worker.
    QTRY_COMPARE(users->count(), 4);
    QTRY_VERIFY(tables->count() > 1);
    // Nothing is selected at first, so no user or table filter applies.
    QCOMPARE(users->currentIndex(), -1);
    QCOMPARE(tables->currentIndex(), -1);
    QStringList userItems;
    for (int i = 0; i < users->count(); ++i)
        userItems << users->itemText(i);
    QCOMPARE(userItems.first(), QStringLiteral("Dowolny"));
    QCOMPARE(userItems.size(), 4);
    QVERIFY(userItems.contains(QStringLiteral("!Err!")));
    QCOMPARE(tables->itemText(0), QStringLiteral("Dowolna"));
    // The table list holds one spelling per name: PERSONS is offered and Persons is not, and
    // findText matches case exactly here.
    QVERIFY(tables->findText(QStringLiteral("PERSONS")) > 0);
    QCOMPARE(tables->findText(QStringLiteral("Persons")), -1);

    // Every entry with a table name, newest first.
    QCOMPARE(contents(view),
             (QStringList{"Zamknął program", "Edytował osobę", "Usunął osobę ID: ", "Dodał płatność Kwota: 100",
                          "Dodał nową osobę", "Zalogował sie do programu"}));

    const auto header = [&](int column) { return view.model()->headerData(column, Qt::Horizontal).toString(); };
    QCOMPARE(header(0), QStringLiteral("Użytkownik"));
    QCOMPARE(header(2), QStringLiteral("Data wyk."));
    QCOMPARE(header(6), QStringLiteral("wer.ap."));
    // Column 2 holds the date and is centred; column 3 holds the time of day.
    QCOMPARE(view.model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    QCOMPARE(view.model()->index(0, 3).data().toString().size(), 8); // hh:mm:ss

    // The table list starts hidden; F9 typed in the search field shows it and a second F9 hides it
    // again.
    QVERIFY(tables->isHidden());
    QTest::keyClick(search, Qt::Key_F9);
    QVERIFY(tables->isVisible());
    QTest::keyClick(search, Qt::Key_F9);
    QVERIFY(tables->isHidden());
}

void TestLogView::filters_data()
{
    // Each row types a search, picks a user and a table (empty means leave as is) and gives the
    // expected contents newest first; an empty expected list means every entry.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");
    // kwota matches the content with Kwota despite its case, and the deletion entry only through
    // its description.
    QTest::newRow("search in content and description, any case")
        << "kwota"
        << ""
        << "" << QStringList{"Usunął osobę ID: ", "Dodał płatność Kwota: 100"};
    QTest::newRow("user") << ""
                          << "anna"
                          << "" << QStringList{"Edytował osobę", "Usunął osobę ID: ", "Dodał płatność Kwota: 100"};
    // The table filter takes both spellings: choosing PERSONS also brings the two Persons entries.
    QTest::newRow("table") << ""
                           << ""
                           << "PERSONS" << QStringList{"Edytował osobę", "Usunął osobę ID: ", "Dodał nową osobę"};
    QTest::newRow("all three") << "osob"
                               << "anna"
                               << "PERSONS" << QStringList{"Edytował osobę", "Usunął osobę ID: "};
    QTest::newRow("back to any user") << ""
                                      << "Dowolny"
                                      << "" << QStringList{};
}

void TestLogView::filters()
{
    QFETCH(QString, search);
    QFETCH(QString, user);
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    ServiceDb sdb;
    writeSample();
    LogView view;
    view.show();
    // Counted before any filter, for the row whose expected list is empty.
    const int all = int(contents(view).size());
    auto* users = view.findChild<QComboBox*>(QStringLiteral("OPERATOR_List"));
    auto* tables = view.findChild<QComboBox*>(QStringLiteral("TableName_List"));
    auto* edit = view.findChild<QLineEdit*>(QStringLiteral("szEdit"));
    QTRY_VERIFY(users->count() > 1);
    QTRY_VERIFY(tables->count() > 1);
    QTest::keyClicks(edit, search);
    if (!user.isEmpty()) {
        // Choosing anna first makes the later choice of Dowolny a real change of index, so the
        // filter is set and then lifted; for the anna rows the second call changes nothing.
        users->setCurrentIndex(users->findText(QStringLiteral("anna")));
        users->setCurrentIndex(users->findText(user));
    }
    if (!table.isEmpty())
        tables->setCurrentIndex(tables->findText(table));
    if (expected.isEmpty())
        QCOMPARE(contents(view).size(), all); // "Dowolny" lifts the user filter
    else
        QCOMPARE(contents(view), expected);
}

void TestLogView::detailMemoFollowsCurrentRow()
{
    ServiceDb sdb;
    writeSample();
    LogView view;
    view.show();
    auto* grid = view.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* memo = view.findChild<QPlainTextEdit*>(QStringLiteral("Content"));
    QVERIFY(grid && memo);
    // On opening, the first row (the newest entry) is current, and the memo's second line carries
    // its content.
    QCOMPARE(memo->toPlainText().split(u'\n').value(1), QStringLiteral("Zamknął program"));

    // Row 2 is the deletion entry, the only one here written with a description.
    grid->setCurrentIndex(view.model()->index(2, 0));
    const QStringList lines = memo->toPlainText().split(u'\n');
    // Four lines: the date and a separator, the content, the description and a trailing empty
    // line.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + " - "));
    QCOMPARE(lines[1], QStringLiteral("Usunął osobę ID: "));
    QCOMPARE(lines[2], QStringLiteral("kwota zwrotu"));
    QCOMPARE(lines[3], QString());

    // An empty result leaves the memo as it was.
    view.findChild<QLineEdit*>(QStringLiteral("szEdit"))->setText(QStringLiteral("nic takiego"));
    // setText filters at once; the row count is read without waiting.
    QCOMPARE(view.model()->rowCount(), 0);
    QCOMPARE(memo->toPlainText().split(u'\n').value(1), QStringLiteral("Usunął osobę ID: "));
}

void TestLogView::escapeInGridCloses()
{
    ServiceDb sdb;
    writeSample();
    LogView view;
    view.show();
    QVERIFY(view.isVisible());
    // Escape sent to the grid closes the whole window.
    QTest::keyClick(view.findChild<QTableView*>(QStringLiteral("DBGrid1")), Qt::Key_Escape);
    QVERIFY(!view.isVisible());
}

void TestLogView::openHistoryShowsOneRecordAcrossLetterCase()
{
    ServiceDb sdb;
    writeSample();
    QStringList shown;
    QString idField;
    // OpenHistory shows the view modally and returns only once it is closed, so the checks run
    // from a timer inside its event loop; QTRY_VERIFY waits until the modal widget is the LogView.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<LogView*>(QApplication::activeModalWidget()));
        auto* view = qobject_cast<LogView*>(QApplication::activeModalWidget());
        shown = contents(*view);
        idField = view->findChild<QLineEdit*>(QStringLiteral("ID_Table"))->text();
        view->close();
    });
    // Record 7 under Persons also finds its entry written under PERSONS, and nothing of record 8
    // or of the TrPay entry.
    OpenHistory(7, QStringLiteral("Persons"));
    QCOMPARE(idField, QStringLiteral("7"));
    QCOMPARE(shown, (QStringList{"Usunął osobę ID: ", "Dodał nową osobę"}));
}

void TestLogView::openHistoryNeedsItsPermission_data()
{
    QTest::addColumn<int>("recordId");
    QTest::addColumn<QString>("code");
    // Record id 0 asks for the whole log and is guarded by P5; a single record is guarded by P6.
    QTest::newRow("whole log") << 0 << "P5";
    QTest::newRow("one record") << 7 << "P6";
}

void TestLogView::openHistoryNeedsItsPermission()
{
    QFETCH(int, recordId);
    QFETCH(QString, code);
    ServiceDb sdb;
    // Clearing the code in the single Config row takes the permission away.
    sdb.exec(QStringLiteral("Update Config Set %1=NULL Where ID_Config=1").arg(code));
    Msg::Script script;
    bool opened = false;
    // If a modal window does open, the timer notes it and closes it, so the test fails instead of
    // hanging.
    QTimer::singleShot(0, [&] {
        if (auto* w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    OpenHistory(recordId, QStringLiteral("Persons"));
    QCoreApplication::processEvents(); // the check runs now, not in a later test
    QVERIFY(!opened);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Nie masz uprawnień do tej funkcji / operacji")});
}

void TestLogView::overlongSearchIsCutNotRefused()
{
    ServiceDb sdb;
    writeSample();
    Msg::Script boxes;
    LogView view;
    view.show();
    auto* edit = view.findChild<QLineEdit*>(QStringLiteral("szEdit"));
    edit->insert(QString(600, u'ż')); // a paste
    // The pasted 600 characters are cut to 498 rather than refused.
    QCOMPARE(edit->text().size(), 498);
    // The cut search still matches no entry, and no message box appears.
    QVERIFY(contents(view).isEmpty());
    QCOMPARE(boxes.shown.size(), 0);
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
