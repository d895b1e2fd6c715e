/*
 * Builds the program's main window: a menu bar, a tool bar and four status panels around an MDI
 * area whose child windows show the modules maximised. Every menu item and tool button runs
 * through runGuarded(), which checks an optional permission code and shows database errors.
 * showModuleWindow() keeps one window per key, and modules reach it through the host callback set
 * in the constructor. The first show schedules startUp(), which connects, upgrades the schema when
 * needed, compares versions and logs the user in, closing the window when a step cannot go on.
 * closeEvent() saves local settings and logs the exit once.
 */
#include "app/menu.h"

#include "admin/configuration.h"
#include "admin/db_create.h"
#include "admin/sql_edytor.h"
#include "app/about.h"
#include "app/applogin.h"
#include "app/connection.h"
#include "app/dashboard.h"
#include "app/updater.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/localsettings.h"
#include "db/schema/schemaengine.h"
#include "documents/prints.h"
#include "mail/mailsettings.h"
#include "payments/overdue_payments.h"
#include "payments/payments.h"
#include "people/students.h"
#include "people/workers.h"
#include "registers/devices.h"
#include "registers/edit_trplaces.h"
#include "registers/subjects.h"
#include "services/confirmations.h"
#include "services/logview.h"
#include "services/modulewindows.h"
#include "services/oplog.h"
#include "services/permissions.h"
#include "services/tempkeys.h"
#include "tasks/statuses.h"
#include "tasks/tasks.h"
#include "training/calendar.h"
#include "training/trainings.h"
#include "ui/icons.h"
#include "ui/mainstatus.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// The live main window, returned by instance().
Menu* s_menu = nullptr;

// Minimises a child window instead of closing it.
class MinimiseOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    // Swallowing the close keeps the subwindow and its widget alive, so showModuleWindow() finds
    // them again under their key.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) {
                event->ignore();
                sub->showMinimized();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A child window's own keys (Ctrl+W closes it, as Ctrl+F4 does) would make
// the main menu's items with the same keys ambiguous while it has the focus:
// the menu keeps them, the child window gives them up.
void yieldMenuKeys(QMdiSubWindow* sub, const QMenuBar* bar)
{
    // Collects the shortcuts of the items one level below the menu bar; deeper submenus are not
    // walked.
    QList<QKeySequence> taken;
    const auto menus = bar->actions();
    for (const QAction* menu : menus)
        if (const QMenu* items = menu->menu())
            for (const QAction* item : items->actions())
                taken += item->shortcuts();
    QMenu* system = sub->systemMenu();
    if (!system)
        return;
    const auto actions = system->actions();
    for (QAction* action : actions) {
        QList<QKeySequence> keys = action->shortcuts();
        // removeIf returns how many keys it dropped; e.g. an action holding Ctrl+F4 and Ctrl+W,
        // with Ctrl+W taken by the menu, keeps only Ctrl+F4, and actions without a clash are left
        // untouched.
        if (keys.removeIf([&taken](const QKeySequence& key) { return taken.contains(key); }) > 0)
            action->setShortcuts(keys);
    }
}

} // namespace

Menu::Menu(QWidget* parent)
    : QMainWindow(parent), m_mdi(new QMdiArea(this)), m_connTimer(new QTimer(this)), m_aktTimer(new QTimer(this)),
      m_newsTimer(new QTimer(this)), m_updater(new Updater(this))
{
    // From here until the destructor, instance(), the status display and the module host all lead
    // to this window.
    s_menu = this;
    MainStatus::setDisplay([this](int panel, const QString& text) { setStatusText(panel, text); });
    setObjectName(QStringLiteral("Menu"));
    setWindowTitle(rt::AppTitle);
    // Every window of the program (dialogs, editors, module windows) shows the
    // program's icon, and the desktop matches the running program to its
    // menu entry.
    QApplication::setWindowIcon(icons::program());
    QGuiApplication::setDesktopFileName(QStringLiteral("pl.taldrin.orvento"));
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    // m_updater is made in the initialiser list because both the menus and the tool bar connect
    // its slots.
    buildMenu();
    buildToolBar();
    buildStatusBar();
    // Modules open each other's windows here.
    SetModuleWindowHost([this](const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose) {
        return showModuleWindow(key, create, minimiseOnClose);
    });

    // The keep-alive probe runs from here until the program ends.
    m_connTimer->setObjectName(QStringLiteral("ConnTimer"));
    // One probe every 30 s, each interval counted from the end of the previous probe (see
    // connTimerTick()).
    m_connTimer->setInterval(30000);
    connect(m_connTimer, &QTimer::timeout, this, &Menu::connTimerTick);
    m_connTimer->start();

    m_aktTimer->setObjectName(QStringLiteral("AktTimer"));
    m_aktTimer->setInterval(15000);
    // Single-shot: startUp() starts it once after login, so the first update check comes 15 s
    // later; the news timer likewise fires 3 s after startUp() starts it.
    m_aktTimer->setSingleShot(true);
    connect(m_aktTimer, &QTimer::timeout, m_updater, &Updater::CheckForUpdate);
    m_newsTimer->setObjectName(QStringLiteral("UpInfoTimer"));
    m_newsTimer->setInterval(3000);
    m_newsTimer->setSingleShot(true);
    connect(m_newsTimer, &QTimer::timeout, m_updater, &Updater::UpInfoTimerFired);
}

Menu::~Menu()
{
    // Only the window that registered itself unregisters, so destroying an older Menu does not cut
    // off a newer one.
    if (s_menu == this) {
        s_menu = nullptr;
        // The emptied callbacks no longer hold a pointer to this window.
        SetModuleWindowHost({});
        MainStatus::setDisplay({});
    }
}

Menu* Menu::instance()
{
    return s_menu;
}

QAction* Menu::addTool(const QString& name, const QString& hint, QStyle::StandardPixmap icon)
{
    return addTool(name, hint, icons::standard(icon));
}

QAction* Menu::addTool(const QString& name, const QString& hint, const QIcon& icon)
{
    // The action is parented to the window, which lets buildToolBar() find it by object name with
    // findChild().
    auto* action = new QAction(icon, hint, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    m_toolBar->addAction(action);
    // The tool button takes its action's object name, so both can be looked up by the same name.
    if (QWidget* w = m_toolBar->widgetForAction(action))
        w->setObjectName(name);
    return action;
}

void Menu::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* program = bar->addMenu(QStringLiteral("Program"));
    program->setObjectName(QStringLiteral("ProgramMenu"));
    // Every item starts disabled and is enabled one by one after creation; shortcuts given here
    // are the ones yieldMenuKeys() takes away from child windows.
    auto addItem = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& key = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Commands whose windows are not part of this build stay visible but unavailable.
        a->setEnabled(false);
        return a;
    };
    QAction* config = addItem(program, QStringLiteral("ConfigItem"), QStringLiteral("Konfiguracja"));
    config->setEnabled(true);
    // An empty code means no permission check, only the database error handling of runGuarded().
    connect(config, &QAction::triggered, this, [this] { runGuarded({}, [this] { OpenConfiguration(this, false); }); });
    QAction* statuses = addItem(program, QStringLiteral("StatusItem"), QStringLiteral("Edycja statusów"));
    statuses->setEnabled(true);
    connect(statuses, &QAction::triggered, this, [this] { runGuarded({}, [] { ShowTaskStatuses(); }); });
    QAction* places = addItem(program, QStringLiteral("TrPlacesItem"), QStringLiteral("Edycja miejsc szkoleniowych"));
    places->setEnabled(true);
    connect(places, &QAction::triggered, this, [this] { runGuarded({}, [] { ShowTrainingPlaces(); }); });
    // This Ctrl+W is why each child window's system menu loses that key.
    QAction* patterns = addItem(program, QStringLiteral("PatternsItem"), QStringLiteral("Wzorce dokumentów"),
                                QKeySequence(u"Ctrl+W"_qs));
    patterns->setEnabled(true);
    connect(patterns, &QAction::triggered, this, [this] { runGuarded({}, [] { ShowPrints(); }); });
    QAction* calendarItem = addItem(program, QStringLiteral("CalendarItem"), QStringLiteral("Kalendarz zajęć"));
    calendarItem->setEnabled(true);
    connect(calendarItem, &QAction::triggered, this,
            [this] { runGuarded(QStringLiteral("P40"), [] { ShowClassCalendar(); }); });
    QAction* close =
        addItem(program, QStringLiteral("CloseItem"), QStringLiteral("Zamknij"), QKeySequence(u"Alt+X"_qs));
    close->setEnabled(true);
    // Closing goes through closeEvent(), which saves the settings and logs the exit.
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction* sqlEdit =
        addItem(program, QStringLiteral("SqlEditItem"), QStringLiteral("SQL Edit"), QKeySequence(u"Alt+F9"_qs));
    sqlEdit->setEnabled(true);
    // The console can change any row, permissions included: only for those
    // who may administer the users.
    connect(sqlEdit, &QAction::triggered, this,
            [this] { runGuarded(QStringLiteral("P4"), [this] { OpenSqlEditor(this); }); });

    QMenu* reports = bar->addMenu(QStringLiteral("Raporty"));
    reports->setObjectName(QStringLiteral("ReportsMenu"));
    QAction* dashboard = addItem(reports, QStringLiteral("DashboardItem"), QStringLiteral("Pulpit"));
    dashboard->setEnabled(true);
    connect(dashboard, &QAction::triggered, this,
            [this] { runGuarded(QStringLiteral("P45"), [] { ShowDashboard(); }); });
    QAction* overdue = addItem(reports, QStringLiteral("OverdueItem"), QStringLiteral("Zaległe płatności"));
    overdue->setEnabled(true);
    connect(overdue, &QAction::triggered, this, [this] { runGuarded({}, [] { ShowOverduePayments(); }); });

    m_windowMenu = bar->addMenu(QStringLiteral("Okno"));
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &Menu::fillWindowMenu);

    QMenu* info = bar->addMenu(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("InfoMenu"));
    QAction* about = addItem(info, QStringLiteral("AboutItem"), QStringLiteral("O programie"));
    about->setEnabled(true);
    connect(about, &QAction::triggered, this, [this] {
        About window(this);
        window.exec();
    });
    QAction* history = addItem(info, QStringLiteral("HistoryItem"), QStringLiteral("Podgląd historii operacji"));
    history->setEnabled(true);
    connect(history, &QAction::triggered, this, [this] { runGuarded({}, [] { OpenHistory(0, QString()); }); });
    // Each entry pairs an object name and a text with an Updater slot, connected straight to
    // m_updater without a permission check.
    const struct
    {
        const char* name;
        QString text;
        void (Updater::*command)();
    } updateItems[] = {
        {"UpdateCheckItem", QStringLiteral("Sprawdź aktualizacje"), &Updater::CheckForUpdateWithAnswer},
        {"NewsItem", QStringLiteral("Co nowego w programie"), &Updater::ShowNews},
        {"RemoteHelpItem", QStringLiteral("Pomoc zdalna - uruchom AnyDesk"), &Updater::RunRemoteHelp},
    };
    for (const auto& item : updateItems) {
        QAction* a = addItem(info, QString::fromLatin1(item.name), item.text);
        a->setEnabled(true);
        connect(a, &QAction::triggered, m_updater, item.command);
    }
}

void Menu::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Narzędzia"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(40, 40));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    const struct
    {
        const char* name;
        QString hint;
        const char* icon;
    } modules[] = {
        {"MainPageBtn", QStringLiteral("Studenci"), "user-identity"},
        {"CMailBtn", QStringLiteral("Pracownicy i wykładowcy"), "system-users"},
        {"DevicesBtn", QStringLiteral("Lista urządzeń"), "computer"},
        {"ContractBtn", QStringLiteral("Szkolenia"), "view-calendar-list"},
        {"CalendarBtn", QStringLiteral("Kalendarz zajęć"), "view-calendar-week"},
        {"ProductsBtn", QStringLiteral("Tematyki szkoleń"), "view-list-text"},
        {"TasksBtn", QStringLiteral("Zadania"), "view-task"},
        {"PaymmentsBtn", QStringLiteral("Dokumenty sprzedaży"), "view-financial-list"},
    };
    // All module buttons start disabled; the ones below are looked up by object name and enabled
    // with their command, so each name there must match this table.
    for (const auto& m : modules)
        addTool(QString::fromLatin1(m.name), m.hint, icons::named(QString::fromLatin1(m.icon)))->setEnabled(false);
    QAction* subjects = findChild<QAction*>(QStringLiteral("ProductsBtn"));
    subjects->setEnabled(true);
    connect(subjects, &QAction::triggered, this, [this] {
        runGuarded(QStringLiteral("P46"), [this] {
            // Only Subjects passes true: closing it minimises the window, while the other modules
            // are deleted on close and built anew on the next click.
            showModuleWindow(
                QStringLiteral("Subjects"), [] { return new Subjects; }, true);
        });
    });
    QAction* trainings = findChild<QAction*>(QStringLiteral("ContractBtn"));
    trainings->setEnabled(true);
    connect(trainings, &QAction::triggered, this, [this] {
        runGuarded(QStringLiteral("P40"), [this] {
            showModuleWindow(
                QStringLiteral("Trainings"), [] { return new Trainings; }, false);
        });
    });
    QAction* calendar = findChild<QAction*>(QStringLiteral("CalendarBtn"));
    calendar->setEnabled(true);
    connect(calendar, &QAction::triggered, this,
            [this] { runGuarded(QStringLiteral("P40"), [] { ShowClassCalendar(); }); });
    QAction* students = findChild<QAction*>(QStringLiteral("MainPageBtn"));
    students->setEnabled(true);
    connect(students, &QAction::triggered, this, [this] {
        runGuarded(QStringLiteral("P51"), [this] {
            showModuleWindow(
                QStringLiteral("Students"), [] { return new Students; }, false);
        });
    });
    QAction* workers = findChild<QAction*>(QStringLiteral("CMailBtn"));
    workers->setEnabled(true);
    connect(workers, &QAction::triggered, this, [this] {
        runGuarded(QStringLiteral("P50"), [this] {
            showModuleWindow(
                QStringLiteral("Workers"), [] { return new Workers; }, false);
        });
    });
    QAction* payments = findChild<QAction*>(QStringLiteral("PaymmentsBtn"));
    payments->setEnabled(true);
    connect(payments, &QAction::triggered, this, [this] { runGuarded(QStringLiteral("P80"), [] { ShowPayments(); }); });
    QAction* devices = findChild<QAction*>(QStringLiteral("DevicesBtn"));
    devices->setEnabled(true);
    connect(devices, &QAction::triggered, this, [this] {
        runGuarded({}, [this] {
            showModuleWindow(
                QStringLiteral("Devices"), [] { return new Devices; }, false);
        });
    });
    QAction* tasks = findChild<QAction*>(QStringLiteral("TasksBtn"));
    tasks->setEnabled(true);
    connect(tasks, &QAction::triggered, this, [this] {
        runGuarded(QStringLiteral("P86"), [this] {
            showModuleWindow(
                QStringLiteral("Tasks"), [] { return new Tasks; }, false);
        });
    });

    // Added after the table, these two tools stay enabled from the start.
    QAction* dashboard =
        addTool(QStringLiteral("DashboardBtn"), QStringLiteral("Pulpit"), icons::named(u"office-chart-bar"_qs));
    connect(dashboard, &QAction::triggered, this,
            [this] { runGuarded(QStringLiteral("P45"), [] { ShowDashboard(); }); });
    QAction* overdue =
        addTool(QStringLiteral("OverdueBtn"), QStringLiteral("Zaległe płatności"), icons::named(u"dialog-warning"_qs));
    connect(overdue, &QAction::triggered, this, [this] { runGuarded({}, [] { ShowOverduePayments(); }); });

    // The expanding spacer pushes the upgrade, configuration and exit tools to the right edge of
    // the bar.
    auto* spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);

    m_upgrade = addTool(QStringLiteral("UpgradeBtn"), QStringLiteral("Pobierz aktualizację programu"),
                        icons::named(u"download"_qs));
    // Kept in m_upgrade and hidden from the start.
    m_upgrade->setVisible(false);
    connect(m_upgrade, &QAction::triggered, m_updater, &Updater::RunProgramUpdate);
    QAction* config =
        addTool(QStringLiteral("ConfigBtn"), QStringLiteral("Konfiguracja bazy danych"), icons::named(u"configure"_qs));
    connect(config, &QAction::triggered, this, [this] { runGuarded({}, [this] { OpenConfiguration(this, false); }); });
    QAction* exit = addTool(QStringLiteral("ExitBtn"), QStringLiteral("Zakończ"), icons::named(u"application-exit"_qs));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void Menu::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Widths in pixels for panels 0 to 3; setStatusText() and statusText() index the same array
    // and ignore any other index.
    const int widths[4] = {100, 200, 200, 500};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setFixedWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(m_panels[i]);
    }
}

void Menu::setStatusText(int panel, const QString& text)
{
    // An index outside 0..3 is ignored, so callers of the status display cannot write past the
    // array.
    if (panel >= 0 && panel < 4)
        m_panels[panel]->setText(text);
}

QString Menu::statusText(int panel) const
{
    // A panel outside 0..3 yields an empty string.
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

void Menu::fillWindowMenu()
{
    // Rebuilt each time the menu opens, so it lists the subwindows open at that moment; each
    // handler is tied to its subwindow and goes away when that window is deleted.
    m_windowMenu->clear();
    const auto windows = m_mdi->subWindowList();
    for (QMdiSubWindow* sub : windows) {
        QAction* a = m_windowMenu->addAction(sub->windowTitle());
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, sub, [this, sub] {
            // A minimised window, such as Subjects after its close, comes back maximised before it
            // is activated.
            if (sub->isMinimized())
                sub->showMaximized();
            m_mdi->setActiveSubWindow(sub);
        });
    }
    if (windows.isEmpty())
        m_windowMenu->addAction(QStringLiteral("(brak otwartych okien)"))->setEnabled(false);
}

QWidget* Menu::moduleWindow(const QString& key) const
{
    // A window deleted on close leaves its key with a null QPointer, so the result is then
    // nullptr.
    const QPointer<QMdiSubWindow> sub = m_modules.value(key);
    return sub ? sub->widget() : nullptr;
}

QWidget* Menu::showModuleWindow(const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose)
{
    // A live window for the key is raised instead of building a second one; a null QPointer falls
    // through, and the new window replaces the map entry.
    if (QPointer<QMdiSubWindow> sub = m_modules.value(key)) {
        sub->showMaximized();
        m_mdi->setActiveSubWindow(sub);
        return sub->widget();
    }
    QWidget* widget = create();
    // A factory that returns null leaves neither a subwindow nor a map entry.
    if (!widget)
        return nullptr;
    QMdiSubWindow* sub = m_mdi->addSubWindow(widget);
    yieldMenuKeys(sub, menuBar());
    sub->setObjectName(key + QStringLiteral("Window"));
    sub->setWindowTitle(widget->windowTitle());
    sub->setWindowIcon(widget->windowIcon());
    if (minimiseOnClose) {
        // The filter is parented to the subwindow, so it is deleted with it.
        sub->installEventFilter(new MinimiseOnClose(sub));
    } else {
        // Both the frame and the widget are deleted on close, which turns the QPointer stored
        // below null.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        widget->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_modules.insert(key, sub);
    sub->showMaximized();
    return widget;
}

void Menu::runGuarded(const QString& code, const std::function<void()>& command)
{
    try {
        // The permission check itself may throw DbError, caught like the command's own; other
        // exception types pass through.
        if (!code.isEmpty() && !HasPermission(code)) {
            ShowNoPermission();
            return;
        }
        command();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void Menu::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Deferred to the event loop so the window is on screen first; m_shownOnce keeps a later
        // show, e.g. after minimising, from running startUp() again.
        QTimer::singleShot(0, this, &Menu::startUp);
    }
}

void Menu::connTimerTick()
{
    // Stopping and restarting around the probe counts the next 30 s from its end, so a slow probe
    // is not followed at once by another.
    m_connTimer->stop();
    KeepAliveTick();
    m_connTimer->start();
}

void Menu::terminate()
{
    // close() passes through closeEvent(), so each early end of startUp() still saves the settings
    // and stops the probe.
    close();
}

void Menu::startUp()
{
    rt::Values& v = rt::values();
    // 1-2: computer name (15 characters at most); the mail key is a constant.
    v.ComputerName = rt::computeComputerName();

    // 3: caption and size.
    setWindowTitle(rt::AppTitle + u' ' + QString::number(rt::AppVersion));
    if (QScreen* scr = screen()) {
        const QRect g = scr->geometry();
        // 75 % of the width and 80 % of the height; e.g. 1920 by 1080 gives 1440 by 864.
        resize(g.width() - int(g.width() * 0.25), g.height() - int(g.height() * 0.2));
    }

    // 4: settings and connection. The first panel follows every (re)connect,
    // also those of the configuration window.
    DataModule& dm = DM();
    // Connected before the first ConnectDatabase(), so panel 0 also shows the outcome of that
    // first attempt.
    connect(&dm, &DataModule::connectionStateChanged, this,
            [this](bool ok) { setStatusText(0, ok ? QStringLiteral("DB OK") : QStringLiteral("DB error")); });
    dm.ReadLocalSettings();
    const bool connected = ConnectDatabase();
    // While an attempt still waits, nothing else may use the shared connection, so start-up stops
    // here.
    if (ConnectionAttemptPending())
        return; // told to end while a server kept us waiting

    if (connected) {
        // 5: an older (or empty) database goes through the schema engine first.
        bool older = false;
        try {
            db::Query q(&dm.DB_Corvex);
            q.setSql(QStringLiteral("Select Max(DBVERSION) From Log"));
            q.open();
            q.next();
            // A stamp lower than rt::DbVersion, or a failing query, as with an empty database that
            // has no Log table, sends the database to the schema window.
            older = q.asInt(QStringLiteral("MAX")) < rt::DbVersion;
            q.close();
        } catch (const db::DbError&) {
            older = true;
        }
        // A run that was cut off (or failed) left the database half upgraded,
        // possibly with its triggers switched off, whatever its stamp says.
        if (!older) {
            try {
                older = SchemaEngine::interruptedRunRecorded(dm.DB_Corvex);
            } catch (const db::DbError&) {
                // the stamp said the database is current; go on with it
            }
        }
        if (older)
            OpenSchemaWindow(this);
    } else {
        // 6: no database: only the database page of the configuration, then
        // one more attempt; without a connection the program ends.
        OpenConfiguration(this, true);
        // Read again so that the next attempt uses whatever the configuration window saved.
        dm.ReadLocalSettings();
        if (!ConnectDatabase() || ConnectionAttemptPending()) {
            terminate();
            return;
        }
    }

    // 7: versions of the database and of the other workstations.
    try {
        db::Query q(&dm.DB_Corvex);
        q.setSql(QStringLiteral("Select Max(DBVERSION),Max(VERSION) From Log"));
        q.open();
        q.next();
        const int dbMax = q.asInt(QStringLiteral("MAX"));
        // MAX is the highest database version and MAX_1 the highest program version in Log; a
        // newer database stops start-up before login, and a newer program elsewhere offers the
        // updater, where Yes and a started updater also return before login, while No or an
        // updater that does not start falls through to login.
        const int appMax = q.asInt(QStringLiteral("MAX_1"));
        q.close();
        // E.g. a database stamped 3 when this program expects 2: start-up returns here whatever
        // the updater does, and the window closes when the updater does not start.
        if (dbMax > rt::DbVersion) {
            Msg::warning(QStringLiteral("Twoja wersja programu jest nie zgodna z wersją bazy danych i musi zostać "
                                        "zaktualizowana!"));
            // Without an update the program must not work on a newer
            // database, so it ends also when the updater could not start.
            if (!m_updater->RunProgramUpdate())
                terminate();
            return;
        }
        // The program still fits the database: when the updater cannot
        // start, the user goes on working with this version.
        if (appMax > rt::AppVersion &&
            Msg::warningYesNo(QStringLiteral("Twoja wersja programu jest starsza niż innych użytkowników! Zalecamy "
                                             "aktualizację. Czy uruchomić aktualizator?")) &&
            m_updater->RunProgramUpdate())
            return;
    } catch (const db::DbError&) {
        // A failure here is ignored and start-up goes on.
    }

    // 8-9: login; nobody logged in ends the program.
    if (!RunLogin(this)) {
        // Cancelling or failing the login closes the window, so nobody works without a user.
        terminate();
        return;
    }

    // 10
    WriteLogEntry(0, QStringLiteral("APP"), v.CurrentUserName, QStringLiteral("Zalogował sie do programu"));
    RemoveStalePrintRuns();

    // 11: news after the program version changed for this user.
    const auto lastVersion = LocalSettings::readInt(QStringLiteral("AppVer"));
    // A missing AppVer, as on a user's first run, counts as older; closeEvent() stores the current
    // version, so the news shows once per version.
    if (!lastVersion || *lastVersion < rt::AppVersion)
        m_newsTimer->start();

    // 12-14
    v.CompanyId = 1;
    try {
        LoadGlobalMailSettings();
    } catch (const db::DbError& e) {
        // A mail settings error is shown but does not stop start-up.
        Msg::error(e.text());
    }
    m_aktTimer->start();
    // Set only when every step ran; each early return leaves it false.
    m_startUpFinished = true;
}

void Menu::closeEvent(QCloseEvent* event)
{
    // Settings and the exit entry are written once, even when closeEvent() runs more than once.
    if (!m_closingDone) {
        m_closingDone = true;
        const rt::Values& v = rt::values();
        // Stored so that step 11 of the next start compares against this version.
        LocalSettings::writeInt(QStringLiteral("AppVer"), rt::AppVersion);
        LocalSettings::writeString(QStringLiteral("ExePath"), v.ExeDir);
        LocalSettings::writeString(QStringLiteral("UserPath"), v.UserDataDir);
        // Not while an attachment still waits for a silent server (the
        // shared connection is its until then), nor when the last attempt to
        // connect failed: the entry would only wait for that server again.
        const DataModule& dm = DM();
        if (!ConnectionAttemptPending() && (dm.DB_Corvex.isOpen() || dm.lastError().isEmpty()))
            WriteLogEntry(0, QStringLiteral("APP"), v.CurrentUserName, QStringLiteral("Zamknął program"));
    }
    // No further keep-alive probe is started once the window closes.
    m_connTimer->stop();
    QMainWindow::closeEvent(event);
}
