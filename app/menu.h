#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <functional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class Updater;

// The main window: hosts the module windows as child windows, runs the
// start-up sequence when first shown and the closing sequence when closed.
class Menu : public QMainWindow
{
    Q_OBJECT

public:
    explicit Menu(QWidget* parent = nullptr);
    ~Menu() override;

    static Menu* instance();

    // Status bar panels 0..3 (100, 200, 200 and 500 pixels wide).
    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    // Shows the module window `key` when it exists, otherwise creates it with
    // `create` as a maximised child window. A window created with
    // `minimiseOnClose` only minimises when closed and is shown again later.
    QWidget* showModuleWindow(const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose);
    QWidget* moduleWindow(const QString& key) const;
    QMdiArea* mdiArea() const { return m_mdi; }

    // Runs a command guarded by a permission code ("" = none): refused codes
    // show the no-permission box and run nothing.
    void runGuarded(const QString& code, const std::function<void()>& command);

    // The start-up steps after the window was first shown; public for tests.
    void startUp();
    bool startUpFinished() const { return m_startUpFinished; }
    QTimer* connTimer() const { return m_connTimer; }
    QTimer* aktTimer() const { return m_aktTimer; }
    QTimer* newsTimer() const { return m_newsTimer; }
    Updater* updater() const { return m_updater; }
    QAction* upgradeAction() const { return m_upgrade; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void fillWindowMenu();
    void connTimerTick();
    void terminate();
    QAction* addTool(const QString& name, const QString& hint, const QIcon& icon);
    QAction* addTool(const QString& name, const QString& hint, QStyle::StandardPixmap icon);

    QMdiArea* m_mdi;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_windowMenu = nullptr;
    QLabel* m_panels[4] = {};
    QTimer* m_connTimer;
    QTimer* m_aktTimer;
    QTimer* m_newsTimer;
    Updater* m_updater;
    QAction* m_upgrade = nullptr;
    QHash<QString, QPointer<QMdiSubWindow>> m_modules;
    bool m_shownOnce = false;
    bool m_startUpFinished = false;
    bool m_closingDone = false;
};
