#include "admin/configuration.h"
#include "app/menu.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/query.h"
#include "db/schema/schemaengine.h"
#include "documents/prints.h"
#include "services/listwindow.h"
#include "tests/support/listwait.h"
#include "tests/support/modal.h"
#include "tests/support/testdb.h"
#include "training/trainings.h"
#include "ui/icons.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Answers the windows of a start-up on a reachable database: closes the
// schema window when its work is done and logs the administrator in. `seen`
// collects the names of the windows answered.
void answerStartUp(QTimer& poll, QStringList& seen)
{
    QObject::connect(&poll, &QTimer::timeout, &poll, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == u"DB_create") {
            auto* close = modal->findChild<QPushButton*>(QStringLiteral("Close_Btn"));
            if (close && close->isVisible()) {
                seen.append(modal->objectName());
                close->click();
            }
        } else if (modal->objectName() == u"AppLogin") {
            seen.append(modal->objectName());
            modal->findChild<QLineEdit*>(QStringLiteral("USERNAME"))->setText(QStringLiteral("kestr"));
            modal->findChild<QLineEdit*>(QStringLiteral("PASSOWRD"))->setText(QStringLiteral("elowl"));
            modal->findChild<QPushButton*>(QStringLiteral("LogBtn"))->click();
        }
    });
    poll.start(50);
}

// Points the local settings at the test database.
void useDatabase(const testsupport::TestDatabase& tdb)
{
    QSettings store(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
    store.clear();
    store.setValue(QStringLiteral("DBPath"), tdb.folder());
    store.setValue(QStringLiteral("DBFile"), QStringLiteral("test.fdb"));
    store.sync();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        rt::initRunTimeValues();
    }

    void statusBarMenuAndToolButtons();
    void moduleWindowExistsOnce();
    void startUpWithoutDatabaseTerminatesAfterOneBox();
    void startUpOnEmptyDatabaseBuildsSchemaAndLogsIn();
    void startUpFinishesAnUpgradeThatWasCutOff();
    void closingStoresVersionAndFolders();
    void patternsShortcutWorksOverModuleWindows();
    void toolBarsDrawFullSizeIconsAndWindowsShowTheProgramIcon();
};

void TestMainWindow::statusBarMenuAndToolButtons()
{
    DataModule dm;
    Menu menu;
    const int widths[4] = {100, 200, 200, 500};
    for (int i = 0; i < 4; ++i) {
        auto* panel = menu.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1));
        QVERIFY(panel);
        QCOMPARE(panel->width(), widths[i]);
    }
    const struct
    {
        const char* name;
        const char* text;
        const char* key;
    } items[] = {
        {"PatternsItem", "Wzorce dokumentów", "Ctrl+W"},
        {"CloseItem", "Zamknij", "Alt+X"},
        {"SqlEditItem", "SQL Edit", "Alt+F9"},
        {"HistoryItem", "Podgląd historii operacji", ""},
    };
    for (const auto& item : items) {
        auto* a = menu.findChild<QAction*>(QString::fromLatin1(item.name));
        QVERIFY2(a, item.name);
        QCOMPARE(a->text(), QString::fromUtf8(item.text));
        QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(item.key)));
    }
    const QStringList hints = {u"Studenci"_qs,
                               u"Pracownicy i wykładowcy"_qs,
                               u"Lista urządzeń"_qs,
                               u"Szkolenia"_qs,
                               u"Kalendarz zajęć"_qs,
                               u"Tematyki szkoleń"_qs,
                               u"Zadania"_qs,
                               u"Dokumenty sprzedaży"_qs,
                               u"Pulpit"_qs,
                               u"Zaległe płatności"_qs,
                               u"Pobierz aktualizację programu"_qs,
                               u"Konfiguracja bazy danych"_qs,
                               u"Zakończ"_qs};
    QStringList shown;
    for (QAction* a : menu.findChild<QToolBar*>(QStringLiteral("ToolBar"))->actions())
        if (!a->toolTip().isEmpty() && !a->objectName().isEmpty())
            shown.append(a->toolTip());
    QCOMPARE(shown, hints);
    QVERIFY(!menu.findChild<QAction*>(QStringLiteral("UpgradeBtn"))->isVisible());
}

void TestMainWindow::moduleWindowExistsOnce()
{
    DataModule dm;
    Menu menu;
    Msg::Script boxes; // start-up finds no database and says so
    QTimer poll;       // and opens the configuration, which is closed at once
    connect(&poll, &QTimer::timeout, &poll, [] {
        if (auto* config = qobject_cast<Configuration*>(QApplication::activeModalWidget()))
            config->reject();
    });
    poll.start(20);
    menu.show();
    int created = 0;
    const auto make = [&created] {
        ++created;
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("Pracownicy"));
        return w;
    };
    QWidget* first = menu.showModuleWindow(QStringLiteral("staff"), make, false);
    QCOMPARE(menu.showModuleWindow(QStringLiteral("staff"), make, false), first);
    QCOMPARE(created, 1);

    // A window that minimises on close comes back as the same window.
    QWidget* subjects = menu.showModuleWindow(QStringLiteral("subjects"), make, true);
    QMdiSubWindow* sub = menu.mdiArea()->subWindowList().last();
    sub->close();
    QVERIFY(sub->isMinimized());
    QCOMPARE(menu.showModuleWindow(QStringLiteral("subjects"), make, true), subjects);
    QCOMPARE(created, 2);

    // A window destroyed on close is created anew by the next click.
    menu.mdiArea()->subWindowList().first()->close();
    QTRY_VERIFY(!menu.moduleWindow(QStringLiteral("staff")));
    menu.showModuleWindow(QStringLiteral("staff"), make, false);
    QCOMPARE(created, 3);
}

void TestMainWindow::startUpWithoutDatabaseTerminatesAfterOneBox()
{
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
    DataModule dm;
    Menu menu;
    Msg::Script boxes;
    // The configuration window comes with its database page only; closing it
    // without a working database ends the program.
    QStringList visiblePages;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* config = qobject_cast<Configuration*>(QApplication::activeModalWidget())) {
            for (int i = 0; i < config->pages()->count(); ++i)
                if (config->pages()->isTabVisible(i))
                    visiblePages.append(config->pages()->widget(i)->objectName());
            config->reject();
        }
    });
    poll.start(20);
    menu.show();
    QTRY_VERIFY(!menu.isVisible());
    QCOMPARE(visiblePages, QStringList{u"DbCfgPage"_qs});
    // One box from the first attempt, one from the attempt after the configuration.
    QCOMPARE(boxes.count(Msg::Kind::Error), 2);
    QCOMPARE(menu.statusText(0), QStringLiteral("DB error"));
    QCOMPARE(menu.windowTitle(), QStringLiteral("Orvento 20210903"));
    const QRect g = menu.screen()->geometry();
    QCOMPARE(menu.size(), QSize(g.width() - int(g.width() * 0.25), g.height() - int(g.height() * 0.2)));
}

void TestMainWindow::startUpOnEmptyDatabaseBuildsSchemaAndLogsIn()
{
    // An empty database: no LOG table yet.
    testsupport::SharedFolder folder;
    db::ConnectionParams p;
    p.database = folder.path() + QStringLiteral("/empty.fdb");
    p.route = db::ConnectionParams::Route::Embedded;
    db::Database::create(p);
    QSettings store(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
    store.clear();
    store.setValue(QStringLiteral("DBPath"), folder.path() + u'/');
    store.setValue(QStringLiteral("DBFile"), QStringLiteral("empty.fdb"));
    store.sync();

    DataModule dm;
    dm.DB_Corvex.setParams(p);
    Menu menu;
    Msg::Script boxes;
    boxes.answer(true); // the schema engine's opening warning
    QStringList seen;
    QTimer poll;
    answerStartUp(poll, seen);
    menu.show();
    QTRY_VERIFY_WITH_TIMEOUT(menu.startUpFinished(), 60000);
    QCOMPARE(seen, (QStringList{u"DB_create"_qs, u"AppLogin"_qs}));
    QCOMPARE(boxes.count(Msg::Kind::Error), 0);
    QCOMPARE(menu.statusText(0), QStringLiteral("DB OK"));
    QCOMPARE(rt::values().CurrentUserName, QStringLiteral("kestr"));
    QCOMPARE(rt::values().CompanyId, 1);
    QVERIFY(menu.aktTimer()->isActive());

    db::Query q(&dm.DB_Corvex);
    q.setSql(QStringLiteral("Select Max(DBVERSION),Max(VERSION) From Log"));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.asInt(QStringLiteral("MAX")), 20210903);
    QCOMPARE(q.asInt(QStringLiteral("MAX_1")), 20210903);
    q.setSql(QStringLiteral("Select Count(*) From Log Where TABLENAME='APP' and CONTENT='Zalogował sie do programu' "
                            "and OPERATOR='kestr'"));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// The database carries the current stamp, but an upgrade was cut off after
// it had switched the triggers off (as it records in the database): start-up
// runs the schema engine again before the login, and new rows get their keys.
void TestMainWindow::startUpFinishesAnUpgradeThatWasCutOff()
{
    testsupport::TestDatabase tdb;
    {
        db::Database base;
        base.open(tdb.params());
        db::Query q(&base);
        q.setSql(QStringLiteral("ALTER TRIGGER ADD_RePayment_Record INACTIVE"));
        q.exec();
        QString mark = SchemaEngine::RunMark + QStringLiteral("\nADD_REPAYMENT_RECORD");
        mark.replace(u'\'', QStringLiteral("''"));
        q.setSql(QStringLiteral("COMMENT ON DATABASE IS '") + mark + u'\'');
        q.exec();
    }
    useDatabase(tdb);

    DataModule dm;
    dm.DB_Corvex.setParams(tdb.params());
    Menu menu;
    Msg::Script boxes;
    boxes.answer(true); // the schema engine's opening warning
    QStringList seen;
    QTimer poll;
    answerStartUp(poll, seen);
    menu.show();
    QTRY_VERIFY_WITH_TIMEOUT(menu.startUpFinished(), 60000);
    QCOMPARE(seen, (QStringList{u"DB_create"_qs, u"AppLogin"_qs}));
    QCOMPARE(boxes.count(Msg::Kind::Error), 0);

    QVERIFY(!SchemaEngine::interruptedRunRecorded(dm.DB_Corvex));
    db::Query q(&dm.DB_Corvex);
    q.setSql(QStringLiteral("Insert Into RePayment (ID_CUSTOMER) Values (5)"));
    q.exec();
    q.setSql(QStringLiteral("Select Count(*) From RePayment Where ID_RP > 0"));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestMainWindow::closingStoresVersionAndFolders()
{
    QSettings(QStringLiteral("Taldrin"), QStringLiteral("Orvento")).clear();
    {
        DataModule dm;
        Menu menu;
        menu.close();
    }
    QSettings store(QStringLiteral("Taldrin"), QStringLiteral("Orvento"));
    QCOMPARE(store.value(QStringLiteral("AppVer")).toInt(), 20210903);
    QCOMPARE(store.value(QStringLiteral("ExePath")).toString(), rt::values().ExeDir);
    QCOMPARE(store.value(QStringLiteral("UserPath")).toString(), rt::values().UserDataDir);
}

// Ctrl+W belongs to "Wzorce dokumentów" whatever window is in front: a
// module window inside the main window does not take it for closing itself.
void TestMainWindow::patternsShortcutWorksOverModuleWindows()
{
    testsupport::TestDatabase tdb;
    useDatabase(tdb);
    DataModule dm;
    dm.DB_Corvex.setParams(tdb.params());
    Menu menu;
    Msg::Script boxes;
    QStringList seen;
    QTimer poll;
    answerStartUp(poll, seen);
    menu.show();
    QTRY_VERIFY_WITH_TIMEOUT(menu.startUpFinished(), 60000);
    poll.stop();

    // The main window in front again, as after any dialog.
    const auto toFront = [&menu] {
        menu.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&menu));
    };
    // Each press opens the template list once.
    int opened = 0;
    const auto pressCtrlW = [&menu, &opened] {
        testsupport::whenShown<Prints>([&opened](Prints&) { ++opened; });
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &menu;
        QTest::keyClick(target, Qt::Key_W, Qt::ControlModifier);
    };
    toFront();
    pressCtrlW();
    QTRY_COMPARE(opened, 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    menu.findChild<QAction*>(QStringLiteral("DevicesBtn"))->trigger();
    auto* devices = qobject_cast<ListWindow*>(menu.moduleWindow(QStringLiteral("Devices")));
    QVERIFY(devices);
    QVERIFY(testsupport::settled(*devices));
    devices->grid()->setFocus();
    toFront();
    QTRY_VERIFY(devices->isAncestorOf(QApplication::focusWidget()));
    pressCtrlW();
    QTRY_COMPARE(opened, 2);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The module window stays open, and its other closing key still closes it.
    QVERIFY(menu.moduleWindow(QStringLiteral("Devices")));
    const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4);
    if (QKeySequence::keyBindings(QKeySequence::Close).contains(ctrlF4)) {
        toFront();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        QTRY_VERIFY(!menu.moduleWindow(QStringLiteral("Devices")));
    }
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.texts().join(u'|')));
}

// Every tool button of the main tool bar and of a list window shows its hint
// and an icon that fills its tool bar's size (some of the style's own
// pictures exist only at 16 pixels and sat small among 40-pixel neighbours);
// the main window and the module windows show the program's icon, not the
// toolkit's.
void TestMainWindow::toolBarsDrawFullSizeIconsAndWindowsShowTheProgramIcon()
{
    testsupport::TestDatabase tdb;
    DataModule dm;
    dm.DB_Corvex.open(tdb.params());
    Menu menu;
    const auto checkToolBar = [](QToolBar* bar) {
        int buttons = 0;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || a->objectName().isEmpty() || !bar->widgetForAction(a))
                continue;
            ++buttons;
            const QString what = bar->objectName() + u'/' + a->objectName();
            QVERIFY2(!a->toolTip().isEmpty(), qPrintable(what));
            QVERIFY2(!a->icon().isNull(), qPrintable(what));
            // Drawn into the button's square, the picture fills most of it.
            const int side = bar->iconSize().height();
            QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            a->icon().paint(&painter, drawn.rect());
            painter.end();
            QRect filled;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (qAlpha(drawn.pixel(x, y)) > 40)
                        filled |= QRect(x, y, 1, 1);
            QVERIFY2(qMax(filled.width(), filled.height()) >= side * 6 / 10,
                     qPrintable(what + QStringLiteral(": %1 of %2 pixels").arg(filled.width()).arg(side)));
        }
        QVERIFY2(buttons > 0, qPrintable(bar->objectName()));
    };
    checkToolBar(menu.findChild<QToolBar*>(QStringLiteral("ToolBar")));
    QCOMPARE(menu.windowIcon().cacheKey(), icons::program().cacheKey());
    QVERIFY(!icons::program().pixmap(64, 64).isNull());

    menu.showModuleWindow(
        QStringLiteral("Trainings"), [] { return new Trainings; }, false);
    QMdiSubWindow* sub = menu.mdiArea()->subWindowList().value(0);
    QVERIFY(sub);
    QCOMPARE(sub->windowIcon().cacheKey(), icons::program().cacheKey());
    const auto bars = sub->widget()->findChildren<QToolBar*>();
    QVERIFY(bars.size() > 1); // the list's own and its detail grids'
    for (QToolBar* bar : bars) {
        checkToolBar(bar);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
