#pragma once

#include <QDialog>

class DbCfgPage;
class QPushButton;
class QTabWidget;

// "Konfiguracja programu": the administrator's tools on tab pages. The
// database page is always there; the company, mail and users pages are added
// by their own modules (addPage) and hidden when the window opens with the
// database page only (start-up without a connection). The window takes its
// size once, when first shown, from the largest page it offers, and keeps it
// whichever tab is chosen.
class Configuration : public QDialog
{
    Q_OBJECT

public:
    Configuration(QWidget* parent, bool databasePageOnly);
    ~Configuration() override;

    // Page object names, in the order of the tabs.
    static const QStringList PageNames;

    // Puts `page` (whose object name is one of PageNames) on its tab.
    void addPage(QWidget* page, const QString& caption);
    QTabWidget* pages() const { return PageControl; }
    DbCfgPage* databasePage() const { return DbCfgPage_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Moved, when needed, so that the whole window is on its screen.
    void keepOnScreen();

    QTabWidget* PageControl;
    DbCfgPage* DbCfgPage_;
    QPushButton* CloseBtn;
    bool m_databasePageOnly;
    bool m_sized = false;
};

// Opens the configuration window modally over `parent`; with
// `databasePageOnly` every page but the database page is hidden.
void OpenConfiguration(QWidget* parent, bool databasePageOnly);
