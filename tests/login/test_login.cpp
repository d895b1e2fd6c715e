/*
 * Drives the modal login window through RunLogin, and the main Menu's start-up, against a test
 * database. The tests check which user ends up in the runtime values, which message boxes appear,
 * the scrambled last-login name kept in local settings and the log rows written. Each test
 * schedules its actions with whenShown before the blocking call, so they run inside the modal loop
 * and the window is closed afterwards whatever happens. init clears the remembered name and the
 * current user and company so that no test sees another test's login. A Msg::Script captures
 * message boxes for as long as it lives.
 */
#include "app/applogin.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "core/scramble.h"
#include "db/localsettings.h"
#include "services/permissions.h"
#include "tests/services/servicedb.h"
#include "ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>

using testsupport::ServiceDb;

namespace {

// Runs `act` on the login window once it is shown; the window never stays open.
template <class F> void whenShown(F act)
{
    // A zero-delay timer fires only once the event loop runs, which is inside the modal loop that
    // the following blocking call starts, so the scheduling has to happen before that call.
    QTimer::singleShot(0, [act] {
        // The guard closes whichever modal widget is active when the lambda leaves, also when a
        // failed check returns early, so the blocking call under test always gets to return.
        const auto closer = qScopeGuard([] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        // Waits until the active modal widget is the login window; on timeout the check fails and
        // returns before act is called.
        QTRY_VERIFY(qobject_cast<AppLogin*>(QApplication::activeModalWidget()));
        act(*qobject_cast<AppLogin*>(QApplication::activeModalWidget()));
    });
}

QLineEdit* field(AppLogin& w, const char* name)
{
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

void type(AppLogin& w, const QString& name, const QString& password)
{
    field(w, "USERNAME")->clear();
    field(w, "USERNAME")->insert(name); // key clicks know only ASCII
    // Only the name is cleared here; the password is appended to whatever the field already holds,
    // so two calls without clearing give elowl!Elowl in wrongPasswordStaysInWindow.
    QTest::keyClicks(field(w, "PASSOWRD"), password);
}

void click(AppLogin& w, const char* button)
{
    w.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }
    void init();

    void windowHasItsFields();
    void administratorLogsIn();
    void wrongPasswordStaysInWindow();
    void leavingWithoutLoginFails_data();
    void leavingWithoutLoginFails();
    void typedNameComesBackNextTime_data();
    void typedNameComesBackNextTime();
    void concatenationOfAnotherUserLogsInWithTypedName();
    void databaseErrorKeepsWindowOpen();
    void startUpLogsLoginOrEndsAfterCancel_data();
    void startUpLogsLoginOrEndsAfterCancel();
};

void TestLogin::init()
{
    // Removes the remembered name from the native per-user settings and resets the runtime user
    // and company, so each test starts as on a workstation where nobody has logged in.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Taldrin"), QStringLiteral("Orvento"))
        .remove(QStringLiteral("LastLogin"));
    rt::values().CurrentUserId = 0;
    rt::values().CurrentUserName.clear();
    rt::values().CompanyId = 0;
}

void TestLogin::windowHasItsFields()
{
    ServiceDb sdb;
    // Shown without RunLogin, so nothing is typed and the checks read the initial state of the
    // window's children, found by object name.
    AppLogin w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Logowanie"));
    QLineEdit* name = field(w, "USERNAME");
    QLineEdit* password = field(w, "PASSOWRD");
    QVERIFY(name && password);
    QCOMPARE(name->maxLength(), 50);
    QVERIFY(name->font().bold());
    QCOMPARE(name->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(password->maxLength(), 50);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(w.findChild<QPushButton*>(QStringLiteral("LogBtn"))->isDefault());
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Anuluj"));
    auto* badLog = w.findChild<QCheckBox*>(QStringLiteral("BadLog"));
    // The BadLog box exists from the start but is hidden and already checked.
    QVERIFY(badLog && badLog->isHidden() && badLog->isChecked());
    QVERIFY(name->text().isEmpty() && password->text().isEmpty());
}

void TestLogin::administratorLogsIn()
{
    ServiceDb sdb;
    ServiceDb::loginAs(0, QString());
    Msg::Script script;
    whenShown([](AppLogin& w) {
        type(w, QStringLiteral("kestr"), QStringLiteral("elowl"));
        // Enter presses the default button.
        QTest::keyClick(field(w, "PASSOWRD"), Qt::Key_Return);
    });
    // RunLogin blocks in the window's modal loop, where the lambda above types and presses Enter;
    // it returns true after a successful login.
    QVERIFY(RunLogin(nullptr));
    QCOMPARE(rt::values().CurrentUserId, 1);
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("kestr"));
    // No message box appeared during the login.
    QVERIFY(script.shown.isEmpty());
    QVERIFY(HasPermission(QStringLiteral("P5")));
    // The remembered name is stored scrambled.
    const QString stored = LocalSettings::readString(QStringLiteral("LastLogin")).value_or(QString());
    QVERIFY(!stored.contains(QStringLiteral("kestr")));
    QCOMPARE(UnscrambleText(stored, ScrambleKeys::LastLogin), QStringLiteral("kestr"));
}

void TestLogin::wrongPasswordStaysInWindow()
{
    ServiceDb sdb;
    Msg::Script script;
    bool stillOpen = false;
    whenShown([&](AppLogin& w) {
        type(w, QStringLiteral("kestr"), QStringLiteral("elowl!"));
        click(w, "LogBtn");
        // Read right after the failed click, while the modal loop is still running.
        stillOpen = w.isVisible();
        // The password is appended, so the field now holds elowl!Elowl and this second try fails
        // as well.
        type(w, QStringLiteral("kestr"), QStringLiteral("Elowl"));
        click(w, "LogBtn");
        // Only this clear empties the password field, so the third try sends exactly elowl and
        // succeeds.
        field(w, "PASSOWRD")->clear();
        type(w, QStringLiteral("kestr"), QStringLiteral("elowl"));
        click(w, "LogBtn");
    });
    QVERIFY(RunLogin(nullptr));
    QVERIFY(stillOpen);
    // One plain message per failed try, two in all.
    QCOMPARE(script.texts(), (QStringList{"Niepoprawne logowanie", "Niepoprawne logowanie"}));
    QCOMPARE(script.shown[0].kind, Msg::Kind::Plain);
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("kestr"));
}

void TestLogin::leavingWithoutLoginFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Anuluj") << "cancel";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("after a wrong password") << "wrong";
}

void TestLogin::leavingWithoutLoginFails()
{
    QFETCH(QString, how);
    ServiceDb sdb;
    Msg::Script script;
    whenShown([how](AppLogin& w) {
        type(w, QStringLiteral("kestr"), QStringLiteral("zle"));
        if (how == u"cancel")
            click(w, "CancelBtn");
        else if (how == u"escape")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (how == u"close")
            w.close();
        else {
            click(w, "LogBtn");
            click(w, "CancelBtn");
        }
    });
    // Each way out makes RunLogin return false and sets the current user name to the failure
    // marker.
    QVERIFY(!RunLogin(nullptr));
    QCOMPARE(rt::values().CurrentUserName, rt::FailedLogin);
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("!Err!"));
    // Also a cancelled login remembers the typed name.
    QCOMPARE(UnscrambleText(LocalSettings::readString(QStringLiteral("LastLogin")).value_or(QString()),
                            ScrambleKeys::LastLogin),
             QStringLiteral("kestr"));
}

void TestLogin::typedNameComesBackNextTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("login name") << "kestr";
    // Leading and trailing blanks must survive the round trip, since the comparison at the end is
    // exact.
    QTest::newRow("Polish letters and blanks") << " Żaneta Łódź ";
    // Even an empty name writes the LastLogin entry, and the empty name comes back.
    QTest::newRow("empty") << "";
}

void TestLogin::typedNameComesBackNextTime()
{
    QFETCH(QString, name);
    ServiceDb sdb;
    Msg::Script script;
    whenShown([name](AppLogin& w) {
        type(w, name, QStringLiteral("x"));
        click(w, "CancelBtn");
    });
    // The result is ignored: this run only stores the typed name.
    RunLogin(nullptr);
    QVERIFY(LocalSettings::contains(QStringLiteral("LastLogin")));

    QString shown = QStringLiteral("not read");
    // The second run reads the name that the window fills in from the stored entry, then cancels.
    whenShown([&shown](AppLogin& w) {
        shown = field(w, "USERNAME")->text();
        QVERIFY(field(w, "PASSOWRD")->text().isEmpty());
        click(w, "CancelBtn");
    });
    RunLogin(nullptr);
    QCOMPARE(shown, name);
}

void TestLogin::concatenationOfAnotherUserLogsInWithTypedName()
{
    ServiceDb sdb;
    whenShown([](AppLogin& w) {
        // The name and password together read the same as kestr followed by elowl.
        type(w, QStringLiteral("kest"), QStringLiteral("relowl"));
        click(w, "LogBtn");
    });
    // The login succeeds as user 1 while the runtime keeps the name as typed.
    QVERIFY(RunLogin(nullptr));
    QCOMPARE(rt::values().CurrentUserId, 1);
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("kest"));
    // The permission values belong to "kestr": this name holds none of them.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(!HasPermission(QStringLiteral("P%1").arg(i)));
}

void TestLogin::databaseErrorKeepsWindowOpen()
{
    ServiceDb sdb;
    // Dropping CONFIG makes the database work of the login fail, which must be reported once as an
    // error with the window left open.
    sdb.exec(QStringLiteral("DROP TABLE CONFIG"));
    Msg::Script script;
    bool stillOpen = false;
    whenShown([&](AppLogin& w) {
        type(w, QStringLiteral("kestr"), QStringLiteral("elowl"));
        click(w, "LogBtn");
        stillOpen = w.isVisible();
        click(w, "CancelBtn");
    });
    QVERIFY(!RunLogin(nullptr));
    QVERIFY(stillOpen);
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QVERIFY(script.shown[0].text.contains(QStringLiteral("CONFIG"), Qt::CaseInsensitive));
    // The failed login leaves no transaction open on the test connection.
    QVERIFY(!sdb.base().inTransaction());
}

void TestLogin::startUpLogsLoginOrEndsAfterCancel_data()
{
    QTest::addColumn<bool>("logIn");
    QTest::addColumn<QStringList>("entries"); // operator: content, oldest first
    QTest::newRow("logged in") << true << QStringList{"kestr: Zalogował sie do programu", "kestr: Zamknął program"};
    QTest::newRow("cancelled") << false << QStringList{"!Err!: Zamknął program"};
}

void TestLogin::startUpLogsLoginOrEndsAfterCancel()
{
    QFETCH(bool, logIn);
    QFETCH(QStringList, entries);
    testsupport::TestDatabase file;
    // Points the application's own connection settings at the temporary database file, with Host
    // written empty.
    LocalSettings::writeString(QStringLiteral("Host"), QString());
    LocalSettings::writeString(QStringLiteral("DBPath"), file.folder());
    LocalSettings::writeString(QStringLiteral("DBFile"), QStringLiteral("test.fdb"));
    int before = 0;
    {
        db::Database base;
        base.open(file.params());
        db::Query q(&base);
        q.setSql(QStringLiteral("Select Max(ID_LOG) From Log"));
        q.open();
        q.next();
        before = q.asInt(QStringLiteral("MAX"));
    }
    {
        DataModule dm;
        dm.DB_Corvex.setParams(file.params()); // the embedded engine, as every test uses
        Msg::Script script;
        Menu menu;
        menu.show();
        whenShown([logIn](AppLogin& w) {
            type(w, QStringLiteral("kestr"), QStringLiteral("elowl"));
            click(w, logIn ? "LogBtn" : "CancelBtn");
        });
        // Showing the main window runs the start-up, the login included.
        QTRY_VERIFY(menu.startUpFinished() || !menu.isVisible());
        // After a cancel the main window is no longer visible and start-up never finishes; after a
        // login it stays open with company 1 set.
        QCOMPARE(menu.isVisible(), logIn);
        QCOMPARE(menu.startUpFinished(), logIn);
        QCOMPARE(rt::values().CompanyId, logIn ? 1 : 0);
        // Both are closed inside the block, before the file is read again on a connection of its
        // own.
        menu.close();
        dm.DB_Corvex.close();
    }
    db::Database base;
    base.open(file.params());
    db::Query q(&base);
    // Only rows above the earlier maximum, oldest first, matching the order of the expected
    // entries.
    q.setSql(QStringLiteral("Select * From Log Where ID_LOG>:id Order by ID_LOG"));
    q.bind(QStringLiteral("id"), before);
    q.open();
    QStringList written;
    while (q.next()) {
        written << q.asString(QStringLiteral("OPERATOR")) + QStringLiteral(": ") +
                       q.asString(QStringLiteral("CONTENT"));
        // Every new row must belong to table APP.
        QCOMPARE(q.asString(QStringLiteral("TABLENAME")), QStringLiteral("APP"));
    }
    QCOMPARE(written, entries);
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
