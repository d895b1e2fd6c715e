/*
 * Tests the SQL console dialog against a database built afresh for each test, with the default
 * administrator logged in. It covers the console closing itself on a manual clock and the unlock
 * key that stops this, the two query texts and their swap and copy buttons, and the canned query
 * buttons. It also covers running statements through Open and ExecSQL, failures that keep the
 * previous grid and leave no transaction open, header clicks copying field names, the log column
 * widths, and the menu item guarded by a permission. Helpers find controls by object name and
 * abort the whole run when one is missing. endsByItself runs the dialog modally under a real-time
 * watchdog, so a dialog that never closes fails its test instead of hanging the run.
 */
#include "admin/sql_edytor.h"
#include "app/menu.h"
#include "core/timer.h"
#include "db/database.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using testsupport::ServiceDb;

namespace {

// The refusal text is compared whole with what the message boxes received, so it must match the
// program's wording character for character.
const QString NoPermission = QStringLiteral("Nie masz uprawnień do tej funkcji / operacji");
// On the template database this query returns three currency rows, with CCODE EUR first; the
// failure tests open it to have a known grid to compare against afterwards.
const QString Currencies = QStringLiteral("Select * From TypeCurrency Order by ID_Curr");

// Types `text` key by key, letters with diacritics included.
void type(QWidget* w, const QString& text)
{
    // Each character goes out as its own key event with Qt::Key_unknown and the character as the
    // event text, so letters that have no key code still reach the editor as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// findChild searches all descendants by default, so a control nested in layouts or panels is still
// found by its object name.
template <typename T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // qFatal aborts the whole test process rather than failing one check, so a renamed control
    // stops the run at once instead of producing a null dereference later.
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// SQL1 is the upper editor; Open, ExecSQL, Ctrl+Enter and every canned button work on it, as the
// tests below show.
QPlainTextEdit* sql1(SQL_Edytor& w)
{
    return child<QPlainTextEdit>(&w, "SQL1");
}

void click(SQL_Edytor& w, const char* button)
{
    // QAbstractButton::click emits clicked synchronously, so the button's handler has run by the
    // time this returns.
    child<QPushButton>(&w, button)->click();
}

// Waits until the result of "Open" has arrived (or failed).
bool settled(SQL_Edytor& w)
{
    // qWaitFor polls the condition while processing events and returns false after 15 s, so
    // QVERIFY(settled(w)) fails rather than waiting forever. When nothing is loading it returns
    // true at once, so it is also used after key presses that may or may not have started a load.
    return QTest::qWaitFor([&] { return !w.model()->isLoading(); }, 15000);
}

void unlock(SQL_Edytor& w)
{
    // Sends the key and modifiers of the console's own UnlockKey, so these tests follow whatever
    // combination the console defines instead of repeating it here.
    QTest::keyClick(sql1(w), SQL_Edytor::UnlockKey.key(), SQL_Edytor::UnlockKey.keyboardModifiers());
}

// Runs the console modally and `act` once it is shown; true when the run
// ended by itself, false when a watchdog had to end it.
template <class F> bool endsByItself(SQL_Edytor& w, F act)
{
    // The watchdog runs on real time, not on the manual clock, so advancing m_time inside act
    // never trips it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool ended = false;
    // On timeout the flag is set first, then done() ends exec(); the return value below tells the
    // two ways of ending apart.
    QObject::connect(&watchdog, &QTimer::timeout, &w, [&] {
        ended = true;
        w.done(QDialog::Rejected);
    });
    // Twenty seconds is longer than settled's 15 s wait, so a slow load fails inside act before
    // the watchdog would end the dialog.
    watchdog.start(20000);
    // A zero-delay single shot runs act only once exec() has started its event loop, so act sees
    // the dialog already shown and modal. With &w as context, act is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &w, act);
    // exec() blocks here until the dialog is closed by act, by a modal helper, by the console's
    // own timer or by the watchdog.
    w.exec();
    // Returns true only when something other than the watchdog closed the dialog.
    return !ended;
}

// Runs the console modally; the modal helpers close it.
bool runModal(SQL_Edytor& w)
{
    // The empty act leaves all the work to a whenShown handler registered beforehand; a false
    // result means the watchdog had to end the dialog.
    return endsByItself(w, [] {});
}

} // namespace

// The SQL console against a fresh copy of the template database, with the
// default administrator logged in.
class TestSqlEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closesByItselfThreeSecondsAfterCreation();
    void unlockKeyKeepsItOpenForTheRestOfTheRun();
    void ordinaryKeysDoNotUnlock_data();
    void ordinaryKeysDoNotUnlock();
    void textsStartWithTheirQueriesAndSwapAndCopy();
    void cannedQueriesFillTheTextAndRunOnThisSchema_data();
    void cannedQueriesFillTheTextAndRunOnThisSchema();
    void ctrlEnterOpensAndEscCloses();
    void largeTableOpensAtOnce();
    void execSqlOfAnUpdateCommitsAtOnce();
    void failingStatementKeepsTheGridAndLeavesNoTransaction_data();
    void failingStatementKeepsTheGridAndLeavesNoTransaction();
    void columnTitleClickCopiesTheFieldName();
    void forLogFitsTheLogColumns();
    void menuOffersTheConsoleToUserAdministratorsOnly();

private:
    // Transactions that the shared connection has open on the server, seen
    // from another attachment.
    int openTransactionsOfSharedConnection();

    // Each test gets its own database copy, built in init and dropped in cleanup, so writes never
    // carry over between tests or data rows.
    std::unique_ptr<ServiceDb> m_db;
    // Collects the message boxes raised by the code under test; the tests read them back through
    // shown, texts() and kind.
    std::unique_ptr<Msg::Script> m_boxes;
    // The console's timer runs on it.
    std::unique_ptr<rt::ManualTime> m_time;
};

// Runs once for the whole executable, before the first init.
void TestSqlEditor::initTestCase()
{
    testsupport::initTestEnvironment();
}

// QtTest calls init before every test function and every data row, so each row starts from the
// template database, no recorded boxes and a fresh clock.
void TestSqlEditor::init()
{
    m_db = std::make_unique<ServiceDb>();
    m_boxes = std::make_unique<Msg::Script>();
    m_time = std::make_unique<rt::ManualTime>();
}

// Released in the reverse order of init.
void TestSqlEditor::cleanup()
{
    m_time.reset();
    m_boxes.reset();
    m_db.reset();
}

// The shared connection reports its own attachment id through Current_Connection. The count then
// runs on a second connection, so the count query's own transaction is never part of the result.
int TestSqlEditor::openTransactionsOfSharedConnection()
{
    const int attachment = m_db->scalar(QStringLiteral("Select Current_Connection From rdb$database")).toInt();
    const auto other = m_db->secondConnection();
    db::Query q(other.get());
    q.setSql(QStringLiteral("Select Count(*) From MON$TRANSACTIONS Where MON$ATTACHMENT_ID=:a"));
    q.bind(QStringLiteral("a"), attachment);
    q.open();
    // Count(*) always yields exactly one row, so the result of next() is not checked.
    q.next();
    return q.value(0).toInt();
}

// The console hides itself 3000 ms after creation on the manual clock. tickAfter(ms) builds an act
// that advances ms - 1, records that the dialog is still visible, advances 1 more and records that
// it has closed.
void TestSqlEditor::closesByItselfThreeSecondsAfterCreation()
{
    SQL_Edytor w;
    QCOMPARE(w.windowTitle(), QStringLiteral("SQL Edytor"));
    // Open until `ms` after the last tick, closed at that moment.
    bool openBefore = false;
    bool closedAtTick = false;
    const auto tickAfter = [&](int ms) {
        // The inner lambda copies ms because the outer call has returned by the time act runs; the
        // flags, w and m_time are captured by reference.
        return [&, ms] {
            m_time->advance(ms - 1);
            openBefore = w.isVisible();
            m_time->advance(1);
            closedAtTick = !w.isVisible();
        };
    };
    QVERIFY(endsByItself(w, tickAfter(3000)));
    QVERIFY(openBefore);
    QVERIFY(closedAtTick);

    // A later opening goes at the next tick of the running timer.
    m_time->advance(1200);
    // The timer keeps running after the first close and ticks every 3000 ms from creation. After
    // 3000 + 1200 = 4200 ms, the next tick at 6000 comes 1800 ms after the second opening.
    QVERIFY(endsByItself(w, tickAfter(1800)));
    QVERIFY(openBefore);
    QVERIFY(closedAtTick);
    // An automatic close never counts as unlocking.
    QVERIFY(!w.isUnlocked());
}

void TestSqlEditor::unlockKeyKeepsItOpenForTheRestOfTheRun()
{
    SQL_Edytor w;
    bool checked = false;
    testsupport::whenShown<SQL_Edytor>([&](SQL_Edytor& d) {
        // At 2000 ms the first tick at 3000 has not yet come, so the unlock key arrives while the
        // dialog is still open.
        m_time->advance(2000);
        unlock(d);
        QVERIFY(d.isUnlocked());
        // The clock reaches 5600 ms, past the ticks at 3000 and 6000 - 600… past the tick at 3000;
        // an unlocked console ignores it and stays visible.
        m_time->advance(3600);
        QVERIFY(d.isVisible());
        click(d, "DateTimeBtn");
        QCOMPARE(sql1(d)->toPlainText(), QStringLiteral("Select date 'now', time 'Now' From rdb$database"));
        click(d, "OpenBtn");
        QVERIFY(settled(d));
        QCOMPARE(d.model()->rowCount(), 1);
        QCOMPARE(d.model()->columnCount(), 2);
        // Column 0 of the date-time query is the server's current date, compared with the local
        // date; column 1 only has to be a valid time.
        QCOMPARE(d.model()->data(d.model()->index(0, 0), Qt::EditRole).toDate(), QDate::currentDate());
        QVERIFY(d.model()->data(d.model()->index(0, 1), Qt::EditRole).toTime().isValid());
        checked = true;
    });
    QVERIFY(runModal(w));
    QVERIFY(checked);

    // Unlocked once, it stays open at later openings too.
    checked = false;
    // The same dialog object is run again; its unlocked state and its grid from the first run both
    // survive the close.
    testsupport::whenShown<SQL_Edytor>([&](SQL_Edytor& d) {
        m_time->advance(3600);
        QVERIFY(d.isVisible());
        // The previous result is still there, because closing does not clear the model.
        QCOMPARE(d.model()->rowCount(), 1);
        checked = true;
    });
    QVERIFY(runModal(w));
    QVERIFY(checked);
}

// Key combinations that must not count as unlocking, including the Ctrl+Enter that runs the query.
// Keys and modifiers travel as int and are cast back in the test.
void TestSqlEditor::ordinaryKeysDoNotUnlock_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F12") << int(Qt::Key_F12) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+F12") << int(Qt::Key_F12) << int(Qt::ControlModifier);
    QTest::newRow("Shift+F12") << int(Qt::Key_F12) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Shift+F11") << int(Qt::Key_F11) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void TestSqlEditor::ordinaryKeysDoNotUnlock()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    SQL_Edytor w;
    // The typed text contains non-ASCII letters and the letters of "F12", so typed text alone must
    // not unlock the console either.
    type(sql1(w), QStringLiteral(" -- Zażółć F12 "));
    QTest::keyClick(sql1(w), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!w.isUnlocked());
    // Ctrl+Enter runs the upper text, so this waits for any load it started to finish before the
    // dialog is destroyed.
    QVERIFY(settled(w));
}

// Both editors start with their default queries, and Open is the default button. Swap exchanges
// the texts, CopyDown copies the upper text into the lower one and CopyUp copies the lower text
// into the upper one.
void TestSqlEditor::textsStartWithTheirQueriesAndSwapAndCopy()
{
    SQL_Edytor w;
    auto* upper = sql1(w);
    auto* lower = child<QPlainTextEdit>(&w, "SQL2");
    const QString first = QStringLiteral("Select * From Lockt order by id_Lock desc");
    const QString second = QStringLiteral("Select * From Log \nOrder by ID_Log Desc");
    QCOMPARE(upper->toPlainText(), first);
    QCOMPARE(lower->toPlainText(), second);
    QVERIFY(child<QPushButton>(&w, "OpenBtn")->isDefault());

    // Trace: after Swap the upper holds second and the lower holds first; CopyDown makes the lower
    // second; the upper is then overwritten and CopyUp makes it second again.
    click(w, "SwapBtn");
    QCOMPARE(upper->toPlainText(), second);
    QCOMPARE(lower->toPlainText(), first);
    click(w, "CopyDownBtn");
    QCOMPARE(lower->toPlainText(), second);
    upper->setPlainText(QStringLiteral("Select 1 From rdb$database"));
    click(w, "CopyUpBtn");
    QCOMPARE(upper->toPlainText(), second);
    QCOMPARE(lower->toPlainText(), second);
    // None of them runs anything.
    QCOMPARE(w.model()->columnCount(), 0);
}

// Each row tag equals the caption of its button, and the test compares the two, so renaming a
// button means renaming its row.
void TestSqlEditor::cannedQueriesFillTheTextAndRunOnThisSchema_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cust") << "CustBtn"
                          << "Select * From Customer Where ID_Customer>0 Order by ID_Customer Desc";
    QTest::newRow("Zl") << "ZlBtn"
                        << "Select * From ServiceOrder Order by ID_SO Desc";
    QTest::newRow("Mail") << "MailBtn"
                          << "Select * From Mail order by ID_Mail Desc";
    QTest::newRow("Prof") << "ProfBtn"
                          << "Select * From Profil order by id_profil desc";
    QTest::newRow("ZlPo") << "ZlPoBtn"
                          << "Select * From DocumentItem Where ITEMFOR=11 Order by ID_DI Desc";
    QTest::newRow("SaleD") << "SaleDBtn"
                           << "Select * From SaleDocument Where ID_SaleDoc>0 Order by ID_SaleDoc Desc";
    QTest::newRow("Data+Czas") << "DateTimeBtn"
                               << "Select date 'now', time 'Now' From rdb$database";
    QTest::newRow("Triggers") << "TriggersBtn"
                              << "Select * From rdb$triggers";
    QTest::newRow("Tables") << "TablesBtn"
                            << "select rdb$relation_name from rdb$relations\n"
                               "where rdb$view_blr is null and (rdb$system_flag is null or rdb$system_flag = 0);";
    QTest::newRow("Tables+Fields") << "TablesFieldsBtn"
                                   << "select f.rdb$relation_name, f.rdb$field_name\n"
                                      "from rdb$relation_fields f\n"
                                      "join rdb$relations r on f.rdb$relation_name = r.rdb$relation_name\n"
                                      "and r.rdb$view_blr is null\n"
                                      "and (r.rdb$system_flag is null or r.rdb$system_flag = 0)\n"
                                      "order by 1, f.rdb$field_position;";
    QTest::newRow("Fields of Table") << "TableFieldsBtn"
                                     << "select rdb$field_name\n"
                                        "from rdb$relation_fields\n"
                                        "Where (rdb$system_flag is null or rdb$system_flag = 0)\n"
                                        "and rdb$relation_name='SMS'";
    QTest::newRow("Index list") << "IndexListBtn"
                                << "SELECT 'ALTER INDEX '|| Trim(RDB$INDEX_NAME)|| ' ACTIVE;'  FROM RDB$INDICES\n"
                                   "WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$';";
}

void TestSqlEditor::cannedQueriesFillTheTextAndRunOnThisSchema()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    SQL_Edytor w;
    auto* b = child<QPushButton>(&w, qPrintable(button));
    // currentDataTag() is Latin-1, so the captions of these buttons are limited to Latin-1.
    QCOMPARE(b->text(), QString::fromLatin1(QTest::currentDataTag()));
    b->click();
    QCOMPARE(sql1(w)->toPlainText(), text);
    // A column count of 0 shows the button only filled the text and ran nothing.
    QCOMPARE(w.model()->columnCount(), 0);
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    // On failure, the recorded message texts are printed to show which server error stopped the
    // canned query.
    QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
    QVERIFY(w.model()->columnCount() > 0);
}

void TestSqlEditor::ctrlEnterOpensAndEscCloses()
{
    SQL_Edytor w;
    // Escape is pressed once with the grid and once with the upper editor as the target; both must
    // close the dialog.
    for (const char* where : {"DBGrid1", "SQL1"}) {
        bool closed = false;
        testsupport::whenShown<SQL_Edytor>([&](SQL_Edytor& d) {
            // Unlocking first means the console's own timer cannot be what closes the dialog.
            unlock(d);
            sql1(d)->setPlainText(QStringLiteral("Select CCODE From TypeCurrency"));
            // Ctrl+Enter runs the upper text without adding a line break, as the next comparison
            // shows.
            QTest::keyClick(sql1(d), Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(settled(d));
            QCOMPARE(d.model()->rowCount(), 3);
            QCOMPARE(sql1(d)->toPlainText(), QStringLiteral("Select CCODE From TypeCurrency"));
            QTest::keyClick(child<QWidget>(&d, where), Qt::Key_Escape);
            closed = !d.isVisible();
        });
        QVERIFY(runModal(w));
        QVERIFY2(closed, where);
    }
}

void TestSqlEditor::largeTableOpensAtOnce()
{
    m_db->exec(QStringLiteral("Create Table D (N Integer)"));
    m_db->exec(QStringLiteral("Create Table BIG (N Integer, NAME Varchar(30))"));
    // D gets the ten digits 0 to 9, and the five-way self-join below yields 10^5 = 100000 distinct
    // numbers from 0 to 99999.
    for (int i = 0; i < 10; ++i)
        m_db->exec(QStringLiteral("Insert Into D Values (:n)"), {{QStringLiteral("n"), i}});
    m_db->exec(QStringLiteral("Insert Into BIG Select a.N + 10*b.N + 100*c.N + 1000*d.N + 10000*e.N, 'wiersz' "
                              "From D a, D b, D c, D d, D e"));
    SQL_Edytor w;
    sql1(w)->setPlainText(QStringLiteral("Select * From BIG"));
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    // Open fetches only the first 100 rows at once; canFetchMore shows more remain on the server.
    QCOMPARE(w.model()->rowCount(), 100);
    QVERIFY(w.model()->canFetchMore());
}

// ExecSQL of an update commits at once. The shared connection has no transaction on either the
// client side (inTransaction) or the server side (the monitoring count), and a second connection
// already reads the new value.
void TestSqlEditor::execSqlOfAnUpdateCommitsAtOnce()
{
    SQL_Edytor w;
    sql1(w)->setPlainText(QStringLiteral("Update TypeCurrency Set CNAME='Złoty polski' Where CCODE='PLN'"));
    click(w, "ExecBtn");
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(!m_db->base().inTransaction());
    QCOMPARE(openTransactionsOfSharedConnection(), 0);
    // Another workstation sees the change at once.
    const auto other = m_db->secondConnection();
    db::Query q(other.get());
    q.setSql(QStringLiteral("Select CNAME From TypeCurrency Where CCODE='PLN'"));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.asString(QStringLiteral("CNAME")), QStringLiteral("Złoty polski"));
}

// In the first row, ID_Curr 1 gives 1/(1-2) = -1 and changes the first CNAME before ID_Curr 2
// divides by zero. The test then reads the first CNAME as unchanged, which shows the partial
// update was rolled back.
void TestSqlEditor::failingStatementKeepsTheGridAndLeavesNoTransaction_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("serverText");

    // The first row is changed before the second one fails.
    QTest::newRow("ExecSQL, fails halfway") << "ExecBtn"
                                            << "Update TypeCurrency Set CNAME=CNAME || (1/(ID_Curr-2))"
                                            << "divide by zero";
    QTest::newRow("ExecSQL, unknown table") << "ExecBtn"
                                            << "Delete From NoSuchTable"
                                            << "NOSUCHTABLE";
    QTest::newRow("Open, unknown table") << "OpenBtn"
                                         << "Select * From NoSuchTable"
                                         << "NOSUCHTABLE";
    QTest::newRow("Open, bad syntax") << "OpenBtn"
                                      << "Selec * From TypeCurrency"
                                      << "Token unknown";
}

void TestSqlEditor::failingStatementKeepsTheGridAndLeavesNoTransaction()
{
    QFETCH(QString, button);
    QFETCH(QString, sql);
    QFETCH(QString, serverText);
    SQL_Edytor w;
    // A known three-row grid is opened first, so that a failing Open can be seen to leave it in
    // place.
    sql1(w)->setPlainText(Currencies);
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    QCOMPARE(w.model()->rowCount(), 3);

    sql1(w)->setPlainText(sql);
    click(w, qPrintable(button));
    QVERIFY(settled(w));
    // Exactly one box of kind Error; serverText is then searched in it case-insensitively.
    QCOMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown.first().kind, Msg::Kind::Error);
    QVERIFY2(m_boxes->shown.first().text.contains(serverText, Qt::CaseInsensitive),
             qPrintable(m_boxes->shown.first().text));
    // The grid still holds the earlier currency rows with EUR first, so a failure neither clears
    // it nor replaces it.
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(w.model()->value(0, QStringLiteral("CCODE")).toString(), QStringLiteral("EUR"));

    // After the failure, neither the client nor the server sees a transaction left open on the
    // shared connection.
    QVERIFY(!m_db->base().inTransaction());
    QCOMPARE(openTransactionsOfSharedConnection(), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("Select CNAME From TypeCurrency Where ID_Curr=1")).toString(),
             QStringLiteral("Euro"));
    // The next statement runs as usual.
    m_boxes->clear();
    // A following update runs and commits as usual, so the failure left the connection usable.
    sql1(w)->setPlainText(QStringLiteral("Update TypeCurrency Set CNAME='Euro!' Where ID_Curr=1"));
    click(w, "ExecBtn");
    QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->texts().join(u'\n')));
    QCOMPARE(m_db->scalar(QStringLiteral("Select CNAME From TypeCurrency Where ID_Curr=1")).toString(),
             QStringLiteral("Euro!"));
}

void TestSqlEditor::columnTitleClickCopiesTheFieldName()
{
    SQL_Edytor w;
    // The console is unlocked and shown; mouse clicks on the header need it exposed with real
    // geometry.
    unlock(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    sql1(w)->setPlainText(QStringLiteral("Select ID_Curr, CCODE As Kod From TypeCurrency"));
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    // The clipboard is cleared first, so a value left over from an earlier run cannot make the
    // comparison pass.
    QGuiApplication::clipboard()->clear();
    QHeaderView* header = child<QTableView>(&w, "DBGrid1")->horizontalHeader();
    // Clicks 10 px into section 1, the aliased column, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    // The copied text is the field name as the result reports it, upper-case and aliased: the
    // alias written Kod arrives as KOD.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("KOD"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ID_CURR"));
    w.close();
}

void TestSqlEditor::forLogFitsTheLogColumns()
{
    SQL_Edytor w;
    // The lower editor's default text is the Log query, so the widths below are checked on its
    // columns.
    sql1(w)->setPlainText(child<QPlainTextEdit>(&w, "SQL2")->toPlainText());
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    QVERIFY(m_boxes->shown.isEmpty());
    auto* grid = child<QTableView>(&w, "DBGrid1");
    click(w, "ForLogBtn");
    // ForLog sets fixed widths for given Log column indexes; only five of them are checked here.
    QCOMPARE(grid->columnWidth(1), 50);
    QCOMPARE(grid->columnWidth(2), 120);
    QCOMPARE(grid->columnWidth(3), 250);
    QCOMPARE(grid->columnWidth(6), 120);
    QCOMPARE(grid->columnWidth(11), 75);
    // On a narrower result it sets what there is.
    sql1(w)->setPlainText(QStringLiteral("Select ID_Log, ID_Table From Log"));
    // A two-column result has only columns 0 and 1. ForLog must still set column 1 and skip the
    // indexes that do not exist.
    click(w, "OpenBtn");
    QVERIFY(settled(w));
    click(w, "ForLogBtn");
    QCOMPARE(grid->columnWidth(1), 50);
}

void TestSqlEditor::menuOffersTheConsoleToUserAdministratorsOnly()
{
    // User 2 holds P2 and P5 only, and not the code that opens the console.
    m_db->addUser(2, QStringLiteral("marek"), QStringLiteral("haslo12"), {QStringLiteral("P2"), QStringLiteral("P5")});
    Menu menu;
    auto* item = menu.findChild<QAction*>(QStringLiteral("SqlEditItem"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("SQL Edit"));
    // The item is enabled for everybody; the permission check happens only when it is triggered.
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Alt+F9")));
    QVERIFY(item->isEnabled());

    ServiceDb::loginAs(2, QStringLiteral("marek"));
    // For user 2, triggering shows the refusal and creates no console under the menu.
    item->trigger();
    QCOMPARE(m_boxes->texts(), QStringList{NoPermission});
    QVERIFY(!menu.findChild<SQL_Edytor*>());

    // The administrator (P4) gets it; it is created once and kept.
    ServiceDb::loginAs(1, QStringLiteral("kestr"));
    // Each trigger by the administrator shows the console; whenShown is registered again before
    // each trigger to record the dialog shown.
    QList<SQL_Edytor*> opened;
    for (int i = 0; i < 2; ++i) {
        testsupport::whenShown<SQL_Edytor>([&](SQL_Edytor& d) { opened.append(&d); });
        item->trigger();
    }
    QCOMPARE(opened.size(), 2);
    // Both openings show the same object, created once as a child of the menu and kept for later
    // openings.
    QCOMPARE(opened.at(0), opened.at(1));
    QCOMPARE(opened.at(0)->parentWidget(), &menu);
    // Still a single refusal: the administrator's openings raised none.
    QCOMPARE(m_boxes->texts(), QStringList{NoPermission});
}

// QTEST_MAIN supplies main() with an application object; the moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestSqlEditor)
#include "test_sqleditor.moc"
