/*
 * Drives the configuration window and its database page as a user would, through Qt Test: it
 * clicks controls found by object name, while Msg::Script and FileDialog::Script supply the
 * answers to message boxes and file dialogs and record what was shown. Before each test, init
 * empties the settings store, builds a new DataModule and clears the logged-in user; after each
 * test, cleanup closes the shared connection reached through DM(). prepare builds a Target for a
 * test database that is reached embedded, through the local server over loopback, or on a server
 * host named by an environment variable. It stores matching page settings and sets the shared
 * connection's route. confirmTest then connects through the page, so the backup, restore, lock and
 * schema commands start with an open connection. Rows that need a server are skipped when that
 * variable is unset.
 */
#include "admin/configuration.h"
#include "admin/dbadmin.h"
#include "admin/dbcfgpage.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "tests/admin/admintestdata.h"
#include "tests/support/testdb.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Texts the page shows, compared against what the message script recorded.
const QString BackupDone = QStringLiteral("Zakończono wykonywanie kopii zapasowej bazy danych ");
const QString RestoreDone = QStringLiteral("Zakończono przywracanie bazy z kopii zapasowej.");
const QString BackupFailed = QStringLiteral("Błąd podczas kopiowania bazy danych! Sprawdź ścieżkę do katalogu kopii.");
const QString RestoreFailed = QStringLiteral("Błąd podczas próby przywrócenia bazy danych! Być może bieżąca baza "
                                             "wciąż jest otwarta przez innego użytkownika");
const QString MakeCurrent =
    QStringLiteral("Poprawnie połączono się z bazą danych. Czy chcesz ustawić ją jako bieżącą?");
// Printed as the failure message when the wait for the backup to finish times out.
const QString ServiceTimeoutNote = QStringLiteral("a backup or restore of a small database takes seconds");

// Each call builds a new QSettings over the same organization and application scope, so values
// written through one object are read back through later ones.
QSettings store()
{
    return QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
}

// Snapshot of every key in the store; tests compare a snapshot taken before an action with one
// taken after it, to prove the action wrote nothing.
QVariantHash storedValues()
{
    QVariantHash values;
    QSettings s = store();
    for (const QString& key : s.allKeys())
        values.insert(key, s.value(key));
    return values;
}

// Writes the six connection fields under the keys the tests later read back, Net_work included, so
// stored rows look like settings the page saved itself.
void storeSettings(const ConnectionSettings& c)
{
    QSettings s = store();
    s.setValue(QStringLiteral("Net_work"), c.network);
    s.setValue(QStringLiteral("Host"), c.host);
    s.setValue(QStringLiteral("DBPath"), c.dbPath);
    s.setValue(QStringLiteral("BackupPath"), c.backupPath);
    s.setValue(QStringLiteral("DBFile"), c.dbFile);
    s.setValue(QStringLiteral("BackupFile"), c.backupFile);
}

// Empty when the variable is unset; tests that need a server skip on empty, and prepare uses it as
// the host for both the test's own connection and the page.
QString serverHost()
{
    return qEnvironmentVariable("ORVENTO_TEST_SERVER");
}

// Closes every schema window as soon as its run has completed.
class SchemaWindowCloser : public QObject
{
public:
    // Polls every 50 ms for as long as the object lives. The timer fires from whatever event loop
    // the clicked command runs, so the schema window is found and closed while the test's click
    // has not yet returned.
    SchemaWindowCloser()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"DB_create" || !w->isVisible())
                    continue;
                // Set as soon as the window is visible, even if its close button never shows, so
                // it records that the window appeared, not that it was closed.
                seen = true;
                auto* close = w->findChild<QPushButton*>(QStringLiteral("Close_Btn"));
                // The close button is clicked only once it is visible; until then the tick does
                // nothing more and the next tick tries again.
                if (close && close->isVisible())
                    close->click();
            }
        });
        m_timer.start();
    }
    // Read by tests after the command returns; false means no tick found a visible schema window.
    bool seen = false;

private:
    // Held by value, so polling stops when the closer is destroyed; scoping the closer to a block
    // limits it to the command run inside that block.
    QTimer m_timer;
};

} // namespace

// The configuration window and its database page, driven as a user drives
// them: scripted message boxes and file dialogs, real databases.
class TestConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, then init before and cleanup after each test function and
    // each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot supplies the rows for the test function of the same name, which reads them
    // with QFETCH.
    void pageHasEveryControl_data();
    void pageHasEveryControl();
    void pageShowsStoredSettings_data();
    void pageShowsStoredSettings();
    void databasePageOnlyHidesTheOtherPages();
    void searchButtonsSplitTheChosenPath();

    void testAppliesSeparatorsAndStoresOnYesOnly_data();
    void testAppliesSeparatorsAndStoresOnYesOnly();
    void failedTestChangesNothing();

    void firstRunCreatesDatabaseAndLogsIn();
    void newDatabaseCancelledDoesNothing_data();
    void newDatabaseCancelledDoesNothing();
    void newDatabaseNeverDeletesAFileInUse();

    void backupThenChangeThenRestoreBringsDataBack_data();
    void backupThenChangeThenRestoreBringsDataBack();
    void backupIntoBadFolderFailsAndStaysConnected_data();
    void backupIntoBadFolderFailsAndStaysConnected();
    void restoreWhileHeldFailsAndKeepsDatabase_data();
    void restoreWhileHeldFailsAndKeepsDatabase();
    void cutOffBackupRestoreSaysSoAndKeepsDatabase_data();
    void cutOffBackupRestoreSaysSoAndKeepsDatabase();
    void shortBackupFolderBacksUpBesideTheDatabase();

    void clearLocksCountsAsksAndDeletes();
    void checkButtonOpensSchemaWindow();

private:
    // Keeps apart the parameters the test uses to reach the database directly and the folder and
    // file settings the page is given, because for server kinds they name the same file
    // differently.
    struct Target
    {
        db::ConnectionParams data; // how the test itself reaches the database
        ConnectionSettings page;   // what the page is set to
        // Copied into the shared connection's params by prepare; the non-embedded kinds overwrite
        // this default.
        db::ConnectionParams::Route route = db::ConnectionParams::Route::Embedded;
    };
    // A database with the schema for `kind` ("embedded", "loopback" or
    // "server"), in `folder` when a server must reach it.
    Target prepare(const QString& kind, const testsupport::TestDatabase& source, const QString& sharedFolder);

    // A window that is never exposed only logs a warning, and the test goes on with it.
    std::unique_ptr<Configuration> openWindow(bool databasePageOnly = false);
    // Aborts the whole run with qFatal when the named control is missing, instead of returning
    // null, so callers dereference the result without checks.
    template <typename T> static T* child(QWidget* w, const QString& name)
    {
        T* c = w->findChild<T*>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    // Connects the shared connection through the page, answering Yes.
    static void confirmTest(QWidget* page);
    // Counts the rows of LOCKT through the shared connection. It returns true only when the query
    // yields a row and the connection still reports open afterwards; any db::DbError gives false.
    static bool sharedConnectionWorks();

    // Replaced in init before each test, so no connection state or settings carry over from the
    // previous test.
    std::unique_ptr<DataModule> m_dm;
};

void TestConfiguration::initTestCase()
{
    testsupport::initTestEnvironment();
    // Runs after the test environment is set up, so the runtime values, including UserDataDir, are
    // available to every init.
    rt::initRunTimeValues();
}

void TestConfiguration::init()
{
    // Cleared before the new DataModule reads its settings, so every test starts from first-run
    // defaults unless it stores its own values.
    store().clear();
    // Nobody logged in: the page as the first start sees it (a test that
    // logs in leaves no identity behind for the next).
    rt::values().CurrentUserId = 0;
    rt::values().CurrentUserName.clear();
    // A fresh data module: no connection has succeeded in this "run" yet.
    m_dm.reset();
    m_dm = std::make_unique<DataModule>();
    DM().settings = readConnectionSettings(rt::values().UserDataDir);
    // Removed so that tests reading Backup.log or Restore.log see only the output of their own
    // commands.
    QFile::remove(rt::values().UserDataDir + QStringLiteral("/Backup.log"));
    QFile::remove(rt::values().UserDataDir + QStringLiteral("/Restore.log"));
}

void TestConfiguration::cleanup()
{
    // Closes the shared connection so the next test, which may hold or restore the same kind of
    // file, does not meet a connection left open.
    DM().DB_Corvex.close();
}

// Embedded uses the source database and its own params directly. The other kinds copy it into
// sharedFolder as firma.fdb and reach that copy by path, because a server must be able to open it.
TestConfiguration::Target TestConfiguration::prepare(const QString& kind, const testsupport::TestDatabase& source,
                                                     const QString& sharedFolder)
{
    Target t;
    QString path = source.path();
    if (kind == u"embedded") {
        t.route = db::ConnectionParams::Route::Embedded;
        t.data = source.params();
        // The host that testAppliesSeparatorsAndStoresOnYesOnly expects the page to store for a
        // local connection.
        t.page.host = QStringLiteral("127.0.0.1");
    } else {
        path = admintest::copyForServer(source.path(), sharedFolder, QStringLiteral("firma.fdb"));
        t.data.database = path;
        if (kind == u"loopback") {
            // Through the local server, exactly as the program reaches it.
            t.route = db::ConnectionParams::Route::Automatic;
            t.page.host = QStringLiteral("127.0.0.1");
        } else {
            // Both the Target route and the test's own params use Remote, so the test reaches the
            // copy through the same server as the page.
            t.route = db::ConnectionParams::Route::Remote;
            t.data.host = serverHost();
            t.data.route = db::ConnectionParams::Route::Remote;
            t.page.host = serverHost();
            t.page.network = true;
        }
    }
    // Splits, for example, /tmp/x/firma.fdb into folder /tmp/x/ and name firma.fdb;
    // cutOffBackupRestoreSaysSoAndKeepsDatabase opens backupPath plus backupFile, which relies on
    // the folder ending in a separator.
    const dbadmin::FolderAndName split = dbadmin::splitFilePath(path);
    t.page.dbPath = split.folder;
    t.page.dbFile = split.name;
    // The backup goes beside the database, so for server kinds it lands in the shared folder the
    // server can write.
    t.page.backupPath = split.folder;
    t.page.backupFile = QStringLiteral("firma.gbk");
    // Written both to the store and to the in-memory settings, so what the page reads on opening
    // and what the module uses agree before the window exists.
    storeSettings(t.page);
    DM().settings = t.page;
    // Only the route is set here; the rest of the params keep their defaults until the page's test
    // button fills them, as the database check in testAppliesSeparatorsAndStoresOnYesOnly shows.
    db::ConnectionParams shared;
    shared.route = t.route;
    DM().DB_Corvex.setParams(shared);
    return t;
}

std::unique_ptr<Configuration> TestConfiguration::openWindow(bool databasePageOnly)
{
    auto w = std::make_unique<Configuration>(nullptr, databasePageOnly);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// Answers Yes to the single make-current question. If the connection is not open afterwards, the
// run stops with every text shown, because each later step needs an open connection; the script
// ends when this function returns.
void TestConfiguration::confirmTest(QWidget* page)
{
    Msg::Script script;
    script.answer(true);
    child<QPushButton>(page, QStringLiteral("ConnectToDBBtn"))->click();
    if (!DM().DB_Corvex.isOpen())
        qFatal("test connection failed: %s", qPrintable(script.texts().join(u'|')));
}

bool TestConfiguration::sharedConnectionWorks()
{
    try {
        DataModule& dm = DM();
        db::Query q(&dm.DB_Corvex);
        q.setSql(QStringLiteral("Select Count(*) From LOCKT"));
        q.open();
        const bool ok = q.next();
        q.close();
        return ok && dm.DB_Corvex.isOpen();
    } catch (const db::DbError&) {
        return false;
    }
}

// An empty caption means only that the control exists is checked, for labels and line edits alike;
// a leading & in a button caption is its mnemonic marker and is part of the expected text.
void TestConfiguration::pageHasEveryControl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("conn_typ") << "conn_typ"
                              << "Sposób połączenia z bazą";
    QTest::newRow("Local") << "Local"
                           << "Localhost";
    QTest::newRow("Net") << "Net"
                         << "Sieciowo TCP/IP";
    QTest::newRow("Panel_ip") << "Panel_ip"
                              << " Adres IP lub nazwa hosta ";
    QTest::newRow("IP_Edit") << "IP_Edit"
                             << "";
    QTest::newRow("Baza_path") << "Baza_path"
                               << "";
    QTest::newRow("DBFileName") << "DBFileName"
                                << "";
    QTest::newRow("Szukaj_Btn") << "Szukaj_Btn"
                                << "Szukaj";
    QTest::newRow("Backup_path") << "Backup_path"
                                 << "";
    QTest::newRow("DBBackupName") << "DBBackupName"
                                  << "";
    QTest::newRow("Backup_BitBtn") << "Backup_BitBtn"
                                   << "&Szukaj";
    QTest::newRow("DBConnLabel") << "DBConnLabel"
                                 << "";
    QTest::newRow("ConnectToDBBtn") << "ConnectToDBBtn"
                                    << "&Testuj połączenie";
    QTest::newRow("NewDBBtn") << "NewDBBtn"
                              << "Utwórz nową bazę danych";
    QTest::newRow("Backup_Btn") << "Backup_Btn"
                                << "Kopia";
    QTest::newRow("Restore_Btn") << "Restore_Btn"
                                 << "Odzysk";
    QTest::newRow("ChKDB") << "ChKDB"
                           << "Sprawdź bazę danych";
    QTest::newRow("UnlockDbBtn") << "UnlockDbBtn"
                                 << "Zdejmij blokady";
    QTest::newRow("Robi_sie") << "Robi_sie"
                              << "P r o c e s s i n g . . .";
    QTest::newRow("CloseBtn") << "CloseBtn"
                              << "Zamknij";
}

// Each row opens its own window and checks the title, the first tab's text, the named control and
// the note label.
void TestConfiguration::pageHasEveryControl()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    auto w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Konfiguracja programu"));
    QCOMPARE(w->pages()->tabText(0), QStringLiteral("  Konfiguracja połączenia z bazą  "));
    QWidget* c = child<QWidget>(w.get(), name);
    // Buttons compare their text and group boxes their title; labels compare only when a caption
    // is given, and any other widget is checked only for existence by child.
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        QCOMPARE(b->text(), caption);
    else if (auto* g = qobject_cast<QGroupBox*>(c))
        QCOMPARE(g->title(), caption);
    else if (auto* l = qobject_cast<QLabel*>(c); l && !caption.isEmpty())
        QCOMPARE(l->text(), caption);
    // The note is checked by its opening and closing text only, so the middle may change without
    // breaking the test.
    const QString note = child<QLabel>(w.get(), QStringLiteral("Note"))->text();
    QVERIFY(note.startsWith(QStringLiteral("Do połączenia się z bazą danych w sposób \"Lokalny\" wymagana jest \n"
                                           "instalacja serwera Firebird w wersji min. 2.5.")));
    QVERIFY(note.endsWith(QStringLiteral("posiadać otwarty port 3050 na zabezpieczeniu Firewall.")));
    // The busy label stays hidden while no backup or restore runs.
    QVERIFY(!child<QLabel>(w.get(), QStringLiteral("Robi_sie"))->isVisible());
}

void TestConfiguration::pageShowsStoredSettings_data()
{
    QTest::addColumn<bool>("firstRun");
    QTest::newRow("first run: defaults") << true;
    QTest::newRow("stored network settings") << false;
}

// The first-run row expects the defaults that the module and page produce from an empty store:
// localhost, both folders set to UserDataDir, the default file names and a local connection.
void TestConfiguration::pageShowsStoredSettings()
{
    QFETCH(bool, firstRun);
    const QString data = rt::values().UserDataDir;
    // The brace order follows the comparisons below: host, database folder, backup folder,
    // database file, backup file, network flag.
    ConnectionSettings expected{QStringLiteral("localhost"),     data, data, QStringLiteral("BazaDanych.fdb"),
                                QStringLiteral("KopiaBazy.gbk"), false};
    if (!firstRun) {
        expected = {QStringLiteral("serwer.firma.pl"), QStringLiteral("/srv/db/"),  QStringLiteral("/srv/kopie/"),
                    QStringLiteral("Firma.fdb"),       QStringLiteral("Firma.gbk"), true};
        // Written before the window is opened, so whatever the page reads on opening sees these
        // values.
        storeSettings(expected);
    }
    const QVariantHash before = storedValues();
    auto w = openWindow();
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("IP_Edit"))->text(), expected.host);
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("Baza_path"))->text(), expected.dbPath);
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("DBFileName"))->text(), expected.dbFile);
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("Backup_path"))->text(), expected.backupPath);
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("DBBackupName"))->text(), expected.backupFile);

    auto* local = child<QRadioButton>(w.get(), QStringLiteral("Local"));
    auto* net = child<QRadioButton>(w.get(), QStringLiteral("Net"));
    auto* panel = child<QWidget>(w.get(), QStringLiteral("Panel_ip"));
    auto* search = child<QPushButton>(w.get(), QStringLiteral("Szukaj_Btn"));
    auto* backupSearch = child<QPushButton>(w.get(), QStringLiteral("Backup_BitBtn"));
    // A network connection shows the host panel and disables both file searches; a local one does
    // the opposite.
    QCOMPARE(net->isChecked(), expected.network);
    QCOMPARE(panel->isVisible(), expected.network);
    QCOMPARE(search->isEnabled(), !expected.network);
    QCOMPARE(backupSearch->isEnabled(), !expected.network);

    // Switching the kind switches the host panel and the file searches.
    (expected.network ? local : net)->click();
    QCOMPARE(panel->isVisible(), !expected.network);
    QCOMPARE(search->isEnabled(), expected.network);
    QCOMPARE(backupSearch->isEnabled(), expected.network);
    // Showing the page reads; it writes nothing.
    QCOMPARE(storedValues(), before);
}

// Both values of databasePageOnly build the same four tabs in the same order; only their
// visibility differs.
void TestConfiguration::databasePageOnlyHidesTheOtherPages()
{
    for (bool only : {true, false}) {
        Configuration w(nullptr, only);
        // The company and users pages are the window's own; the mail page
        // comes from the mail module.
        QTabWidget* pages = w.pages();
        QCOMPARE(pages->count(), 4);
        QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("DbCfgPage"));
        QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("CompanyPage"));
        QCOMPARE(pages->tabText(1), QStringLiteral("  Edycja danych firmy  "));
        QCOMPARE(pages->widget(2)->objectName(), QStringLiteral("MailCfgPage2"));
        QCOMPARE(pages->tabText(2), QStringLiteral("  Konfiguracja e-mail dla wysyłek  "));
        QCOMPARE(pages->widget(3)->objectName(), QStringLiteral("UsersTab"));
        QCOMPARE(pages->tabText(3), QStringLiteral("  Użytkownicy programu  "));
        QVERIFY(pages->isTabVisible(0));
        // With the database page alone, tabs 1 to 3 are hidden and tab 0 stays visible; otherwise
        // all four are visible.
        for (int i = 1; i < 4; ++i)
            QCOMPARE(pages->isTabVisible(i), !only);
        // Selected before showing, to prove that showing the window always returns to the database
        // page.
        pages->setCurrentIndex(2);
        w.show();
        QCOMPARE(pages->currentIndex(), 0);
    }
}

// Starts from an empty store, so every change seen here comes from the searches themselves.
void TestConfiguration::searchButtonsSplitTheChosenPath()
{
    auto w = openWindow();
    auto* dbPath = child<QLineEdit>(w.get(), QStringLiteral("Baza_path"));
    auto* dbFile = child<QLineEdit>(w.get(), QStringLiteral("DBFileName"));
    auto* backupPath = child<QLineEdit>(w.get(), QStringLiteral("Backup_path"));
    // Both scripts are created before any click; files.next queues the answer for the next file
    // dialog.
    FileDialog::Script files;
    Msg::Script script;

    // Emptied so the database search can be seen filling an empty backup folder with the chosen
    // database folder.
    backupPath->clear();
    files.next(QStringLiteral("/dane/firma/Firma.fdb"));
    child<QPushButton>(w.get(), QStringLiteral("Szukaj_Btn"))->click();
    QCOMPARE(dbPath->text(), QStringLiteral("/dane/firma/"));
    QCOMPARE(dbFile->text(), QStringLiteral("Firma.fdb"));
    QCOMPARE(backupPath->text(), QStringLiteral("/dane/firma/"));
    QCOMPARE(DM().settings.dbPath, QStringLiteral("/dane/firma/"));
    QCOMPARE(DM().settings.dbFile, QStringLiteral("Firma.fdb"));

    auto* backupSearch = child<QPushButton>(w.get(), QStringLiteral("Backup_BitBtn"));
    // The backup search takes only the folder of the chosen file; the backup file name keeps its
    // default.
    files.next(QStringLiteral("/kopie/nowe/Dowolna.gbk"));
    backupSearch->click();
    QCOMPARE(backupPath->text(), QStringLiteral("/kopie/nowe/"));
    QCOMPARE(DM().settings.backupPath, QStringLiteral("/kopie/nowe/"));
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("DBBackupName"))->text(), QStringLiteral("KopiaBazy.gbk"));
    // Cancelled, or only the proposed name: nothing changes.
    for (const QString& answer : {QString(), QStringLiteral("DBBackup.gbk")}) {
        files.next(answer);
        backupSearch->click();
        QCOMPARE(backupPath->text(), QStringLiteral("/kopie/nowe/"));
    }
    // The searches change the page and the settings in memory, never the store.
    QVERIFY(store().allKeys().isEmpty());
    QVERIFY(script.shown.isEmpty());
}

void TestConfiguration::testAppliesSeparatorsAndStoresOnYesOnly_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes stores") << true;
    QTest::newRow("No stores nothing") << false;
}

// No prepare here, so the store stays empty until the page itself writes it.
void TestConfiguration::testAppliesSeparatorsAndStoresOnYesOnly()
{
    QFETCH(bool, yes);
    testsupport::TestDatabase tdb;
    db::ConnectionParams shared;
    // The shared connection gets only the Embedded route; the page supplies the database when the
    // test button is clicked.
    shared.route = db::ConnectionParams::Route::Embedded;
    DM().DB_Corvex.setParams(shared);
    const ConnectionSettings before = DM().settings;
    auto w = openWindow();
    // Drops the trailing separator to show that the test button puts it back.
    const QString folder = tdb.folder().chopped(1); // no separator at the end
    child<QLineEdit>(w.get(), QStringLiteral("Baza_path"))->setText(folder);
    child<QLineEdit>(w.get(), QStringLiteral("DBFileName"))->setText(QStringLiteral("test.fdb"));
    // Emptied so a Yes answer can be seen filling it with the database folder.
    child<QLineEdit>(w.get(), QStringLiteral("Backup_path"))->clear();

    Msg::Script script;
    script.answer(yes);
    child<QPushButton>(w.get(), QStringLiteral("ConnectToDBBtn"))->click();
    // The connection opens whatever the answer; the only message is the make-current question.
    QCOMPARE(script.texts(), QStringList{MakeCurrent});
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("Baza_path"))->text(), folder + u'/');
    QCOMPARE(child<QLabel>(w.get(), QStringLiteral("DBConnLabel"))->text(), QStringLiteral("DB OK"));
    QVERIFY(DM().DB_Corvex.isOpen());
    QCOMPARE(DM().DB_Corvex.params().database, tdb.path());

    // Only Yes writes the store and updates the module's settings; No leaves the store empty and
    // the settings as they were before the click.
    if (yes) {
        QSettings s = store();
        QCOMPARE(s.value(QStringLiteral("Net_work")).toBool(), false);
        QCOMPARE(s.value(QStringLiteral("Host")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.value(QStringLiteral("DBPath")).toString(), folder + u'/');
        QCOMPARE(s.value(QStringLiteral("BackupPath")).toString(), folder + u'/');
        QCOMPARE(s.value(QStringLiteral("DBFile")).toString(), QStringLiteral("test.fdb"));
        QCOMPARE(s.value(QStringLiteral("BackupFile")).toString(), QStringLiteral("KopiaBazy.gbk"));
        QCOMPARE(DM().settings.databaseName(), tdb.path());
        QCOMPARE(DM().settings.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("Backup_path"))->text(), folder + u'/');
    } else {
        QVERIFY(store().allKeys().isEmpty());
        QCOMPARE(DM().settings.databaseName(), before.databaseName());
        QCOMPARE(DM().settings.host, before.host);
    }
}

// A successful connection is made first, so the stored settings and the snapshot hold real values
// for the failed attempt to leave untouched.
void TestConfiguration::failedTestChangesNothing()
{
    testsupport::TestDatabase tdb;
    const Target t = prepare(QStringLiteral("embedded"), tdb, {});
    auto w = openWindow();
    confirmTest(w.get());
    const QVariantHash before = storedValues();
    const QString stored = DM().settings.databaseName();

    auto* dbPath = child<QLineEdit>(w.get(), QStringLiteral("Baza_path"));
    auto* label = child<QLabel>(w.get(), QStringLiteral("DBConnLabel"));
    label->clear();
    // Points at a missing subfolder of the database folder, so the test connection fails.
    dbPath->setText(tdb.folder() + QStringLiteral("brak"));
    Msg::Script script;
    // With every question answered Yes, the single plain failure message shows that a failed test
    // asks nothing more.
    script.defaultAnswer = true;
    child<QPushButton>(w.get(), QStringLiteral("ConnectToDBBtn"))->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Nie udało się połączyć z bazą!")});
    QCOMPARE(script.shown.first().kind, Msg::Kind::Plain);
    // The separator is appended to the folder even when the connection fails.
    QCOMPARE(dbPath->text(), tdb.folder() + QStringLiteral("brak/"));
    QCOMPARE(storedValues(), before);
    QCOMPARE(DM().settings.databaseName(), stored);
    QVERIFY(label->text().isEmpty());
    QVERIFY(!DM().DB_Corvex.isOpen());
    // What reattaches before the keep-alive does is the stored database.
    QCOMPARE(DM().DB_Corvex.params().database, stored);
    // The connection was reported closed just above, so this query is what brings it back, on the
    // stored database.
    QVERIFY(sharedConnectionWorks());
}

// A new user's first start of the program: no settings, the connection error
// once, the database page alone, a new database in a folder of the user's
// choice, the schema engine, the test confirmed, then the login of the
// default administrator.
void TestConfiguration::firstRunCreatesDatabaseAndLogsIn()
{
    testsupport::SharedFolder folder; // a server running here must be able to write it
    const QString chosen = folder.path() + QStringLiteral("/Firma.fdb");
    Msg::Script script;
    // Answers Yes to every question, including the creation and make-current questions.
    script.defaultAnswer = true;
    FileDialog::Script files;
    files.next(chosen);
    // Created before the menu starts, so the schema window is closed whenever it appears during
    // startup.
    SchemaWindowCloser closer;

    bool configured = false;
    bool loggedIn = false;
    QStringList visiblePages;
    QString label;
    // Every 20 ms it acts as the user on the active modal widget: first the configuration window,
    // then the login window. The flags make each be handled once, since the timer keeps firing
    // while a modal stays open.
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* config = qobject_cast<Configuration*>(modal); config && !configured) {
            configured = true;
            for (int i = 0; i < config->pages()->count(); ++i)
                if (config->pages()->isTabVisible(i))
                    visiblePages.append(config->pages()->widget(i)->objectName());
            // The whole command runs here; the schema window opens and closes in it.
            child<QPushButton>(config, QStringLiteral("NewDBBtn"))->click();
            // Read before the window is closed, because the label belongs to that window.
            label = child<QLabel>(config, QStringLiteral("DBConnLabel"))->text();
            child<QPushButton>(config, QStringLiteral("CloseBtn"))->click();
        } else if (modal && modal->objectName() == u"AppLogin" && !loggedIn) {
            loggedIn = true;
            child<QLineEdit>(modal, QStringLiteral("USERNAME"))->setText(QStringLiteral("kestr"));
            child<QLineEdit>(modal, QStringLiteral("PASSOWRD"))->setText(QStringLiteral("elowl"));
            child<QPushButton>(modal, QStringLiteral("LogBtn"))->click();
        }
    });
    user.start(20);

    Menu menu;
    menu.show();
    // Startup runs the configuration and login windows before it reports finished; creating the
    // database and running the schema engine may take up to two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(menu.startUpFinished(), 120000);
    // On the first start only the database page is visible.
    QCOMPARE(visiblePages, QStringList{QStringLiteral("DbCfgPage")});
    QVERIFY(closer.seen);
    QCOMPARE(label, QStringLiteral("DB OK"));
    QVERIFY(loggedIn);
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("kestr"));
    QVERIFY(script.contains(QStringLiteral("Utworzyć nową bazę danych?")));
    QVERIFY(script.contains(MakeCurrent));
    // The connection error once: none after the database was made current.
    QCOMPARE(script.count(Msg::Kind::Error), 1);
    QCOMPARE(menu.statusText(0), QStringLiteral("DB OK"));

    QSettings s = store();
    QCOMPARE(s.value(QStringLiteral("Net_work")).toBool(), false);
    QCOMPARE(s.value(QStringLiteral("Host")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.value(QStringLiteral("DBPath")).toString(), folder.path() + u'/');
    QCOMPARE(s.value(QStringLiteral("DBFile")).toString(), QStringLiteral("Firma.fdb"));
    // Only the database was chosen, so the backup folder keeps its default, UserDataDir.
    QCOMPARE(s.value(QStringLiteral("BackupPath")).toString(), rt::values().UserDataDir + u'/');
    QCOMPARE(s.value(QStringLiteral("BackupFile")).toString(), QStringLiteral("KopiaBazy.gbk"));
    menu.close();
}

void TestConfiguration::newDatabaseCancelledDoesNothing_data()
{
    QTest::addColumn<QString>("answer");
    // An empty answer means the dialog was cancelled; the bare name has no folder, and the page
    // treats it the same way.
    QTest::newRow("cancelled") << "";
    QTest::newRow("bare proposed name") << "BazaDanych.fdb";
}

void TestConfiguration::newDatabaseCancelledDoesNothing()
{
    QFETCH(QString, answer);
    auto w = openWindow();
    const QString path = child<QLineEdit>(w.get(), QStringLiteral("Baza_path"))->text();
    Msg::Script script;
    script.defaultAnswer = true;
    FileDialog::Script files;
    files.next(answer);
    // Exactly one file dialog and no messages show that the command stops right after the dialog,
    // without asking to create.
    child<QPushButton>(w.get(), QStringLiteral("NewDBBtn"))->click();
    QCOMPARE(files.captions.size(), 1);
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(child<QLineEdit>(w.get(), QStringLiteral("Baza_path"))->text(), path);
    // No database file is created under the proposed name in the default folder.
    QVERIFY(!QFile::exists(rt::values().UserDataDir + QStringLiteral("/BazaDanych.fdb")));
}

// Picks the file of an existing database that has one row while another connection holds it open,
// and answers Yes to everything.
void TestConfiguration::newDatabaseNeverDeletesAFileInUse()
{
    testsupport::TestDatabase tdb;
    const Target t = prepare(QStringLiteral("embedded"), tdb, {});
    admintest::addRows(t.data, {7}, QStringLiteral("kestr"));
    auto w = openWindow();
    Msg::Script script;
    script.defaultAnswer = true;
    FileDialog::Script files;
    // The chosen file is the database already in use.
    files.next(tdb.path());
    {
        // Held open only for the duration of the click; the block closes it and the closer before
        // the checks below.
        db::Database otherWorkstation;
        otherWorkstation.open(t.data);
        SchemaWindowCloser closer;
        child<QPushButton>(w.get(), QStringLiteral("NewDBBtn"))->click();
        // The creation never reaches the schema engine.
        QVERIFY(!closer.seen);
    }
    // Sequence with every answer Yes: asked to delete the existing file, told it cannot be
    // deleted, asked to create, and then an error as the fourth message.
    QCOMPARE(script.texts().mid(0, 3), (QStringList{QStringLiteral("Taki plik już istnieje, czy chcesz go usunąć?"),
                                                    QStringLiteral("Nie mogę usunąć pliku! Być może jest używany!"),
                                                    QStringLiteral("Utworzyć nową bazę danych?")}));
    // The creation fails on the existing file and says so; nothing goes on.
    QCOMPARE(script.shown.size(), 4);
    QCOMPARE(script.shown.last().kind, Msg::Kind::Error);
    // One row left means the in-use file was neither deleted nor replaced.
    QCOMPARE(admintest::rows(t.data).size(), 1);
}

void TestConfiguration::backupThenChangeThenRestoreBringsDataBack_data()
{
    QTest::addColumn<QString>("kind");
    // These three rows are reused by cutOffBackupRestoreSaysSoAndKeepsDatabase_data.
    QTest::newRow("embedded engine") << "embedded";
    QTest::newRow("local server over loopback") << "loopback";
    QTest::newRow("server host") << "server";
}

void TestConfiguration::backupThenChangeThenRestoreBringsDataBack()
{
    QFETCH(QString, kind);
    if (kind != u"embedded" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::TestDatabase tdb;
    testsupport::SharedFolder shared;
    // For server kinds the database copy and the backup sit in the shared folder, so the server
    // can read and write both.
    const Target t = prepare(kind, tdb, shared.path());
    admintest::addRows(t.data, {1, 2, 3}, QStringLiteral("kestr"));
    const QStringList before = admintest::rows(t.data);
    auto w = openWindow();
    confirmTest(w.get());

    Msg::Script script;
    script.defaultAnswer = true;
    auto* robi = child<QLabel>(w.get(), QStringLiteral("Robi_sie"));
    // The backup starts while the window keeps running; the checks below rely on the command
    // returning before the service finishes.
    child<QPushButton>(w.get(), QStringLiteral("Backup_Btn"))->click();
    // The command returns at once: the window keeps working while the
    // service runs, and shows that it runs.
    QVERIFY(robi->isVisible());
    QVERIFY(!child<QPushButton>(w.get(), QStringLiteral("CloseBtn"))->isEnabled());
    QVERIFY(!child<QPushButton>(w.get(), QStringLiteral("Restore_Btn"))->isEnabled());
    QVERIFY(w->databasePage()->isBusy());
    // A close request while busy is refused, so the window stays visible.
    w->close();
    QVERIFY(w->isVisible());
    // Waits up to 60 seconds for the completion message; on timeout the note is printed.
    QTRY_VERIFY2_WITH_TIMEOUT(script.contains(BackupDone), qPrintable(ServiceTimeoutNote), 60000);
    QVERIFY(!robi->isVisible());
    QVERIFY(sharedConnectionWorks());
    const QString data = rt::values().UserDataDir;
    const QStringList backupLog = admintest::fileLines(data + QStringLiteral("/Backup.log"));
    // More than five log lines from the backup service show the log was filled, and no line holds
    // the text that failure logs end with.
    QVERIFY(backupLog.filter(QStringLiteral("gbak:")).size() > 5);
    QVERIFY(backupLog.filter(QStringLiteral("błąd")).isEmpty());

    // The rows are changed after the backup, so a successful restore is visible as the old rows
    // coming back.
    admintest::deleteRows(t.data);
    admintest::addRows(t.data, {99}, QStringLiteral("marta"));
    QVERIFY(admintest::rows(t.data) != before);

    script.clear();
    child<QPushButton>(w.get(), QStringLiteral("Restore_Btn"))->click();
    QTRY_VERIFY2_WITH_TIMEOUT(script.contains(RestoreDone), qPrintable(script.texts().join(u'|')), 60000);
    // The restore first asks a stop-style yes/no question with No preselected; defaultAnswer
    // answers Yes to it.
    QCOMPARE(script.shown.first().kind, Msg::Kind::StopYesNo);
    QCOMPARE(script.shown.first().preselect, Msg::Preselect::No);
    QCOMPARE(admintest::rows(t.data), before);
    const QStringList restoreLog = admintest::fileLines(data + QStringLiteral("/Restore.log"));
    QVERIFY(restoreLog.filter(QStringLiteral("gbak:")).size() > 5);
    QVERIFY(sharedConnectionWorks());
}

void TestConfiguration::backupIntoBadFolderFailsAndStaysConnected_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "embedded"
                                    << "missing";
    QTest::newRow("a file, not a folder") << "embedded"
                                          << "file";
    QTest::newRow("folder the server cannot write") << "server"
                                                    << "private";
}

// Starts from a confirmed connection and aims the backup at a folder the backup cannot write, then
// checks that the error is reported and the connection is kept.
void TestConfiguration::backupIntoBadFolderFailsAndStaysConnected()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    if (kind != u"embedded" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::TestDatabase tdb;
    testsupport::SharedFolder shared;
    QTemporaryDir privateDir; // mode 0700: the server's user cannot write it
    const Target t = prepare(kind, tdb, shared.path());
    auto w = openWindow();
    confirmTest(w.get());
    // The missing row uses a subfolder that does not exist; the file row appends a separator to
    // the database file, so the path names a file used as a folder.
    QString backupFolder = tdb.folder() + QStringLiteral("brak/");
    if (folder == u"file")
        backupFolder = tdb.path() + u'/';
    else if (folder == u"private")
        backupFolder = privateDir.path() + u'/';
    child<QLineEdit>(w.get(), QStringLiteral("Backup_path"))->setText(backupFolder);

    // No defaultAnswer here; the backup asks nothing, so the only message expected is the error.
    Msg::Script script;
    child<QPushButton>(w.get(), QStringLiteral("Backup_Btn"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!script.shown.isEmpty(), 60000);
    QCOMPARE(script.texts(), QStringList{BackupFailed});
    QCOMPARE(script.shown.first().kind, Msg::Kind::Error);
    QVERIFY(!child<QLabel>(w.get(), QStringLiteral("Robi_sie"))->isVisible());
    const QStringList log = admintest::fileLines(rt::values().UserDataDir + QStringLiteral("/Backup.log"));
    QVERIFY(!log.isEmpty());
    // On failure the log ends with the page's own failure line after the service output, which
    // contains the service's own reason.
    QCOMPARE(log.last(), QStringLiteral("błąd kopiowania"));
    QVERIFY(log.join(u'\n').contains(QStringLiteral("cannot open backup file")));
    QVERIFY(sharedConnectionWorks());
}

void TestConfiguration::restoreWhileHeldFailsAndKeepsDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("embedded engine") << "embedded";
    QTest::newRow("server host") << "server";
}

// Holds the database open from a second connection while restoring, and checks that the restore
// fails and leaves the current rows in place.
void TestConfiguration::restoreWhileHeldFailsAndKeepsDatabase()
{
    QFETCH(QString, kind);
    if (kind != u"embedded" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::TestDatabase tdb;
    testsupport::SharedFolder shared;
    const Target t = prepare(kind, tdb, shared.path());
    admintest::addRows(t.data, {1}, QStringLiteral("kestr"));
    auto w = openWindow();
    confirmTest(w.get());
    Msg::Script script;
    script.defaultAnswer = true;
    child<QPushButton>(w.get(), QStringLiteral("Backup_Btn"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(script.contains(BackupDone), 60000);
    // Added after the backup, so the current rows differ from the backup and an unwanted restore
    // would show.
    admintest::addRows(t.data, {2}, QStringLiteral("marta"));
    const QStringList current = admintest::rows(t.data);

    script.clear();
    {
        db::Database otherWorkstation;
        otherWorkstation.open(t.data);
        child<QPushButton>(w.get(), QStringLiteral("Restore_Btn"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(script.shown.size() == 2, 60000);
    }
    QCOMPARE(script.texts().last(), RestoreFailed);
    QCOMPARE(script.shown.last().kind, Msg::Kind::Error);
    const QStringList log = admintest::fileLines(rt::values().UserDataDir + QStringLiteral("/Restore.log"));
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.last(), QStringLiteral("błąd odzyskiwania"));
    // The rows, including the one added after the backup, are unchanged.
    QCOMPARE(admintest::rows(t.data), current);
    QVERIFY(sharedConnectionWorks());
}

// Runs the same three kinds as the backup and restore round trip.
void TestConfiguration::cutOffBackupRestoreSaysSoAndKeepsDatabase_data()
{
    backupThenChangeThenRestoreBringsDataBack_data();
}

// "Odzysk" with a backup that was cut off: the restore stops where the file
// ends, says that the backup is incomplete, and the database stays as it was.
void TestConfiguration::cutOffBackupRestoreSaysSoAndKeepsDatabase()
{
    QFETCH(QString, kind);
    if (kind != u"embedded" && serverHost().isEmpty())
        QSKIP("ORVENTO_TEST_SERVER is not set");
    testsupport::TestDatabase tdb;
    testsupport::SharedFolder shared;
    const Target t = prepare(kind, tdb, shared.path());
    admintest::addRows(t.data, {1, 2}, QStringLiteral("kestr"));
    auto w = openWindow();
    confirmTest(w.get());
    Msg::Script script;
    script.defaultAnswer = true;
    child<QPushButton>(w.get(), QStringLiteral("Backup_Btn"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(script.contains(BackupDone), 60000);
    // Added after the backup, so any partial restore would change the rows compared at the end.
    admintest::addRows(t.data, {3}, QStringLiteral("marta"));
    const QStringList current = admintest::rows(t.data);
    {
        QFile backup(t.page.backupPath + t.page.backupFile);
        QVERIFY(backup.open(QIODevice::ReadWrite));
        QVERIFY(backup.size() > 40000);
        QVERIFY(backup.resize(20000));
    }

    script.clear();
    child<QPushButton>(w.get(), QStringLiteral("Restore_Btn"))->click();
    // Two messages: the restore confirmation, answered Yes, and then the error.
    QTRY_VERIFY_WITH_TIMEOUT(script.shown.size() == 2, 60000);
    QCOMPARE(script.shown.last().kind, Msg::Kind::Error);
    const QString said = script.texts().last();
    const QStringList restoreLog = admintest::fileLines(rt::values().UserDataDir + QStringLiteral("/Restore.log"));
    QVERIFY2(said.startsWith(QStringLiteral("Przywracanie bazy danych nie zostało ukończone")),
             qPrintable(said + u'\n' + restoreLog.mid(qMax<qsizetype>(0, restoreLog.size() - 5)).join(u'\n')));
    QVERIFY2(said.endsWith(QStringLiteral("Baza danych nie została zmieniona.")), qPrintable(said));
    QVERIFY(!child<QLabel>(w.get(), QStringLiteral("Robi_sie"))->isVisible());
    QVERIFY(restoreLog.size() > 5);
    QCOMPARE(restoreLog.last(), QStringLiteral("błąd odzyskiwania"));
    QCOMPARE(admintest::rows(t.data), current);
    QVERIFY(sharedConnectionWorks());
}

// No confirmTest: the backup runs on the shared connection as prepared, with an empty backup
// folder.
void TestConfiguration::shortBackupFolderBacksUpBesideTheDatabase()
{
    testsupport::TestDatabase tdb;
    Target t = prepare(QStringLiteral("embedded"), tdb, {});
    // Emptied in the store and read back, so the module's backup folder is empty when the window
    // opens.
    store().setValue(QStringLiteral("BackupPath"), QString());
    DM().ReadLocalSettings();
    QVERIFY(DM().settings.backupPath.isEmpty());
    auto w = openWindow();
    Msg::Script script;
    child<QPushButton>(w.get(), QStringLiteral("Backup_Btn"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(script.contains(BackupDone), 60000);
    // With no backup folder, the backup goes beside the database under its own fixed name instead
    // of the configured backup file name.
    QVERIFY(QFile::exists(tdb.folder() + QStringLiteral("kopia_corvex.bak")));
}

// The two added rows are counted as two locks; answering Yes deletes them all, and a second click
// finds none.
void TestConfiguration::clearLocksCountsAsksAndDeletes()
{
    testsupport::TestDatabase tdb;
    const Target t = prepare(QStringLiteral("embedded"), tdb, {});
    admintest::addRows(t.data, {4, 5}, QStringLiteral("kestr"));
    auto w = openWindow();
    confirmTest(w.get());
    auto* unlock = child<QPushButton>(w.get(), QStringLiteral("UnlockDbBtn"));
    Msg::Script script;
    script.answer(true);
    unlock->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Ilość blokad: 2. Czy chcesz usunąć te blokady?")});
    QVERIFY(admintest::rows(t.data).isEmpty());
    script.clear();
    unlock->click();
    // With no locks left, only an information message is shown and nothing is asked.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("Obecnie nie ma żadnych blokad danych.")});
    QCOMPARE(script.shown.first().kind, Msg::Kind::Information);
}

// The schema window opened by the check button is closed by the closer; no error message appears
// and the connection still works afterwards.
void TestConfiguration::checkButtonOpensSchemaWindow()
{
    testsupport::TestDatabase tdb;
    prepare(QStringLiteral("embedded"), tdb, {});
    auto w = openWindow();
    confirmTest(w.get());
    Msg::Script script;
    script.defaultAnswer = true;
    SchemaWindowCloser closer;
    child<QPushButton>(w.get(), QStringLiteral("ChKDB"))->click();
    QVERIFY(closer.seen);
    QCOMPARE(script.count(Msg::Kind::Error), 0);
    QVERIFY(sharedConnectionWorks());
}

// Supplies main, which creates the application object and runs every test slot in declaration
// order.
QTEST_MAIN(TestConfiguration)
#include "test_configuration.moc"
