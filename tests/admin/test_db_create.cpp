/*
 * Tests the DB_create window that creates or upgrades the database schema, using a manual clock
 * instead of real time. Each test shows the window, lets Msg::Script answer the confirmation, and
 * advances the clock so the half-second tick runs the engine. It then checks the memo, the
 * progress label, the buttons and the one-second countdown. The cases are a successful run opened
 * modally, the countdown closing, a refused confirmation, a failing run, and a run blocked by a
 * logged-in user that is then retried or abandoned.
 */
#include "admin/db_create.h"
#include "core/timer.h"
#include "db/datamodule.h"
#include "tests/schema/schemahelpers.h"
#include "tests/support/testdb.h"
#include "ui/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace schematest;

namespace {

// The expected text of the warning that asks for confirmation before the run; the modal test
// compares the first shown message with it.
const QString Question = u"Nastąpi utworzenie lub aktualizacja bazy danych. Przed jej rozpoczęciem DOPILNUJ aby "
                         "inni użytkownicy ZAKOŃCZYLI PRACĘ PROGRAMU!"_qs;
// The expected error text shown when the window closes after a run failed or was abandoned; both
// failure tests compare the last shown message with it.
const QString FailureNotice = u"Aktualizacja bazy danych nie przebiegłą pomyślnie! Aby zapewnić poprawną pracę wejdź "
                              "w Ustawienia programu / ustawienia bazy danych i kliknij \"Wstępne / Dokładne spr. "
                              "bazy.\"."_qs;

// findChild matches by object name, so the names passed here must equal the window's object names;
// it returns null when no child matches.
template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Opens a separate connection, so the count does not depend on the window's connection. A
// successful run adds exactly one Log row, while a refused or abandoned run adds none.
int logRows(const db::ConnectionParams& params)
{
    db::Database base;
    base.open(params);
    return scalar(base, u"Select Count(*) From Log"_qs).toInt();
}

// Inserts an APPUSER row that the run reports under "Logged in users" and that blocks it; setting
// Action to 0 later lets a retry pass.
void addActiveSession(const db::ConnectionParams& params)
{
    db::Database base;
    base.open(params);
    exec(base, u"Insert Into APPUSER (LOGIN_USER, COMP, APPNAME, A_D, A_T) Values ('jan', 'PC1', 'Serwis', 991231, "
               "9999)"_qs);
}

} // namespace

class TestDbCreate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    // The upgrade-incomplete flag is static, so a blocked run in one test would otherwise leak
    // into the next. Each test also gets a fresh clock starting at zero.
    void init()
    {
        SchemaEngine::setUpgradeIncomplete(false);
        m_time = std::make_unique<rt::ManualTime>();
    }
    void cleanup() { m_time.reset(); }

    void openSchemaWindowRunsTheEngine();
    void countdownClosesAtTheTwelfthTick();
    void cancelClosesWithoutRunning();
    void failureShowsServerTextAndNoticeOnClose();
    void blockedRunCanBeRetried();
    void blockedRunGivenUpShowsNotice();

private:
    // The window's timers run on it: the run starts at the first half-second
    // tick, the countdown ticks once a second.
    std::unique_ptr<rt::ManualTime> m_time;
};

void TestDbCreate::openSchemaWindowRunsTheEngine()
{
    testsupport::TestDatabase tdb;
    DataModule dm;
    dm.DB_Corvex.open(tdb.params());
    const int logBefore = logRows(tdb.params());
    Msg::Script script;
    script.answer(true);

    bool driven = false;
    // OpenSchemaWindow blocks in the window's modal loop, so the checks run from this zero-delay
    // timer, which fires once that loop is spinning.
    QTimer::singleShot(0, this, [&] {
        // Whatever happens here, the modal window must end.
        const auto closeWindow = qScopeGuard([] {
            if (QWidget* m = QApplication::activeModalWidget())
                m->close();
        });
        // A failing QTRY or QCOMPARE returns from the lambda early; the guard then closes the
        // window so OpenSchemaWindow returns, and driven stays false.
        QTRY_VERIFY(qobject_cast<DB_create*>(QApplication::activeModalWidget()));
        auto* w = QApplication::activeModalWidget();
        QCOMPARE(w->windowTitle(), u"Baza danych"_qs);
        auto* closeBtn = child<QPushButton>(w, "Close_Btn");
        auto* bazy = child<QPlainTextEdit>(w, "bazy");
        auto* label1 = child<QLabel>(w, "Label1");
        QCOMPARE(child<QLabel>(w, "Label2")->text(), u"Checking DataBase"_qs);
        // Waits until the confirmation has been shown and answered by the script.
        QTRY_COMPARE(script.shown.size(), 1);
        QVERIFY(!closeBtn->isVisible());
        // At 499 ms the first half-second tick has not fired yet, so the memo holds only its
        // heading.
        m_time->advance(499);
        QCOMPARE(bazy->toPlainText(), u"Nastąpi aktualizacja bazy danych:"_qs);
        m_time->advance(1); // the run blocks this tick until it ends
        QVERIFY(closeBtn->isVisible());
        QCOMPARE(child<QLabel>(w, "ChkLabel")->text(), u"100%"_qs);
        const QStringList memo = bazy->toPlainText().split(u'\n');
        QCOMPARE(memo.first(), u"Nastąpi aktualizacja bazy danych:"_qs);
        QCOMPARE(memo.value(1), u"Deactivation of triggers"_qs);
        QCOMPARE(memo.last(), u"Ponowna aktywacja wyzwalaczy"_qs);
        // Narrowed to the memo: the retry buttons lie outside the window.
        QCOMPARE(w->width(), bazy->geometry().right() + 1 + 7);
        QVERIFY(child<QPushButton>(w, "Button1")->geometry().left() >= w->width());
        // The run leaves the main DB_Corvex connection closed; the query after the window closes
        // shows that it reopens.
        QVERIFY(!dm.DB_Corvex.isOpen());

        QVERIFY(label1->text().isEmpty());
        // The countdown's first tick, one second after the run, shows 10.
        m_time->advance(1000);
        QCOMPARE(label1->text(), u"10"_qs);
        // F9 stops Timer1, so five more seconds leave the label at 10 and the window stays open
        // until Close is clicked.
        QTest::keyClick(bazy, Qt::Key_F9);
        QVERIFY(!child<rt::Timer>(w, "Timer1")->isActive());
        m_time->advance(5000);
        QCOMPARE(label1->text(), u"10"_qs);
        QVERIFY(w->isVisible());
        QTest::mouseClick(closeBtn, Qt::LeftButton);
        driven = true;
    });
    // Returns only after the window has closed.
    OpenSchemaWindow(nullptr);
    QVERIFY(driven);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(script.shown.size(), 1);
    QCOMPARE(script.shown[0].kind, Msg::Kind::WarningOkCancel);
    QCOMPARE(script.shown[0].text, Question);

    // The main connection opens again on its next statement.
    db::Query q(&dm.DB_Corvex);
    q.setSql(u"Select Count(*) From Log"_qs);
    q.open();
    QVERIFY(q.next());
    // The run wrote one Log row through the reopened main connection.
    QCOMPARE(q.value(0).toInt(), logBefore + 1);
}

void TestDbCreate::countdownClosesAtTheTwelfthTick()
{
    testsupport::TestDatabase tdb;
    Msg::Script script;
    script.answer(true);
    DB_create w(tdb.params(), nullptr);
    auto* timer1 = child<rt::Timer>(&w, "Timer1");
    auto* label1 = child<QLabel>(&w, "Label1");
    QStringList shown;
    int ticks = 0;
    // Connected after the window's own handler, so it sees each tick's result.
    connect(timer1, &rt::Timer::timeout, this, [&] {
        ++ticks;
        if (w.isVisible())
            shown << label1->text();
    });
    w.show();
    QTRY_COMPARE(script.shown.size(), 1);
    m_time->advance(500);
    QVERIFY(child<QPushButton>(&w, "Close_Btn")->isVisible());
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 1000);
    // After the run at 500 ms, these 11999 ms hold the ticks at 1500 through 11500, which is 11
    // ticks showing 10 down to 0. The twelfth tick, at 12500, closes the window.
    m_time->advance(11999);
    QCOMPARE(ticks, 11);
    QVERIFY(w.isVisible());
    m_time->advance(1);
    QVERIFY(!w.isVisible());
    QCOMPARE(ticks, 12);
    // The twelfth tick finds the window hidden, so only 11 labels are recorded.
    QCOMPARE(shown, (QStringList{u"10"_qs, u"9"_qs, u"8"_qs, u"7"_qs, u"6"_qs, u"5"_qs, u"4"_qs, u"3"_qs, u"2"_qs,
                                 u"1"_qs, u"0"_qs}));
    QCOMPARE(script.count(Msg::Kind::Error), 0);
}

void TestDbCreate::cancelClosesWithoutRunning()
{
    testsupport::TestDatabase tdb;
    const int logBefore = logRows(tdb.params());
    Msg::Script script;
    // Refusing the confirmation means the engine never runs.
    script.answer(false);
    DB_create w(tdb.params(), nullptr);
    w.show();
    QTRY_COMPARE(script.count(Msg::Kind::WarningOkCancel), 1);
    // The refused window closes at the 1000 ms mark, leaves progress at "0", and writes no Log
    // row.
    m_time->advance(999);
    QVERIFY(w.isVisible());
    m_time->advance(1);
    QVERIFY(!w.isVisible());
    QCOMPARE(child<QLabel>(&w, "ChkLabel")->text(), u"0"_qs);
    QCOMPARE(child<QPlainTextEdit>(&w, "bazy")->toPlainText(), u"Nastąpi aktualizacja bazy danych:"_qs);
    QCOMPARE(script.count(Msg::Kind::Error), 0);
    QCOMPARE(logRows(tdb.params()), logBefore);
}

void TestDbCreate::failureShowsServerTextAndNoticeOnClose()
{
    testsupport::TestDatabase tdb;
    {
        db::Database base;
        base.open(tdb.params());
        exec(base, u"DROP TRIGGER EDIT_DocumentItem"_qs);
        exec(base, u"DROP TRIGGER DEL_DocumentItem"_qs);
        exec(base, u"DROP TABLE PRODUCT"_qs);
        exec(base, u"CREATE TABLE PRODUCT (X INTEGER)"_qs);
    }
    Msg::Script script;
    script.answer(true);
    DB_create w(tdb.params(), nullptr);
    w.show();
    QTRY_COMPARE(script.shown.size(), 1);
    m_time->advance(500);
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY2(script.shown.last().text.contains(u"PRODUCT"_qs), qPrintable(script.shown.last().text));
    // Progress stops where the error happened. Close stays hidden and the countdown never starts,
    // so only closing the window ends it.
    QCOMPARE(child<QLabel>(&w, "ChkLabel")->text(), u"28"_qs);
    QVERIFY(!child<QPushButton>(&w, "Close_Btn")->isVisible());
    QVERIFY(!child<rt::Timer>(&w, "Timer1")->isActive());
    QVERIFY(w.isVisible());
    w.close();
    QVERIFY(!w.isVisible());
    // Closing after the failure adds the failure notice as a second error.
    QCOMPARE(script.count(Msg::Kind::Error), 2);
    QCOMPARE(script.shown.last().text, FailureNotice);
}

void TestDbCreate::blockedRunCanBeRetried()
{
    testsupport::TestDatabase tdb;
    addActiveSession(tdb.params());
    Msg::Script script;
    script.answer(true);
    DB_create w(tdb.params(), nullptr);
    w.show();
    QTRY_COMPARE(script.shown.size(), 1);
    m_time->advance(500);
    // The memo lists each blocking session as login / computer / application.
    QCOMPARE(child<QPlainTextEdit>(&w, "bazy")->toPlainText(), u"Logged in users:\njan / PC1 / Serwis"_qs);
    // While blocked, the window keeps its full 400 width so Button1 and Button2 lie inside it,
    // unlike the narrowed layout after a successful run.
    QCOMPARE(w.width(), 400);
    auto* retry = child<QPushButton>(&w, "Button1");
    QCOMPARE(retry->text(), u"Ponów"_qs);
    QCOMPARE(child<QPushButton>(&w, "Button2")->text(), u"Zrezygnuj"_qs);
    QVERIFY(retry->geometry().right() < w.width());
    QCOMPARE(child<QLabel>(&w, "ChkLabel")->text(), u"0"_qs);
    QVERIFY(!child<QPushButton>(&w, "Close_Btn")->isVisible());
    // A blocked run sets the static flag until a later run completes.
    QVERIFY(SchemaEngine::upgradeIncomplete());

    {
        db::Database base;
        base.open(tdb.params());
        // Clearing Action on the session row removes the block.
        exec(base, u"Update APPUSER Set Action=0"_qs);
    }
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry runs on the next half-second tick and reaches 100%.
    m_time->advance(500);
    QVERIFY(child<QPushButton>(&w, "Close_Btn")->isVisible());
    QCOMPARE(child<QLabel>(&w, "ChkLabel")->text(), u"100%"_qs);
    QVERIFY(!SchemaEngine::upgradeIncomplete());
    QTest::mouseClick(child<QPushButton>(&w, "Close_Btn"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(script.count(Msg::Kind::Error), 0);
}

void TestDbCreate::blockedRunGivenUpShowsNotice()
{
    testsupport::TestDatabase tdb;
    addActiveSession(tdb.params());
    const int logBefore = logRows(tdb.params());
    Msg::Script script;
    script.answer(true);
    DB_create w(tdb.params(), nullptr);
    w.show();
    QTRY_COMPARE(script.shown.size(), 1);
    m_time->advance(500);
    QVERIFY(child<QPlainTextEdit>(&w, "bazy")->toPlainText().startsWith(u"Logged in users:"_qs));
    QCOMPARE(w.width(), 400);
    // Giving up closes the window at once, shows the failure notice, and leaves the Log table
    // untouched.
    QTest::mouseClick(child<QPushButton>(&w, "Button2"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QCOMPARE(script.shown.last().text, FailureNotice);
    QCOMPARE(logRows(tdb.params()), logBefore);
}

// QTEST_MAIN creates a QApplication, which the widget and modal-window checks need.
QTEST_MAIN(TestDbCreate)
#include "test_db_create.moc"
