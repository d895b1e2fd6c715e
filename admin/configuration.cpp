/*
 * Builds the modal configuration dialog and keeps its tabs, size and position in order. Pages
 * reach the tab widget through addPage, which sorts them by PageNames and, when asked, hides all
 * but the database page. The dialog fixes its size on the first show, then centres itself over its
 * owner and pulls itself onto the screen on every show. While the database page reports itself
 * busy, the other tabs, the Close button, Esc and the window's close button are all held off.
 */
#include "admin/configuration.h"

#include "admin/companypage.h"
#include "admin/dbcfgpage.h"
#include "admin/userstab.h"
#include "services/launchers.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

// addPage places each page by its object name's position in this list, not by the order of the
// calls.
const QStringList Configuration::PageNames = {
    QStringLiteral("DbCfgPage"), QStringLiteral("CompanyPage"), QStringLiteral("MailCfgPage2"),
    QStringLiteral("MsgCfgTab"), QStringLiteral("UsersTab"),
};

Configuration::Configuration(QWidget* parent, bool databasePageOnly)
    : QDialog(parent), PageControl(new QTabWidget(this)), DbCfgPage_(new DbCfgPage(this)),
      CloseBtn(new QPushButton(QStringLiteral("Zamknij"), this)), m_databasePageOnly(databasePageOnly)
{
    setObjectName(QStringLiteral("Configuration"));
    setWindowTitle(QStringLiteral("Konfiguracja programu"));
    setModal(true);
    // A fixed dialog: no resizing, no help or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    addPage(DbCfgPage_, QStringLiteral("  Konfiguracja połączenia z bazą  "));
    addPage(new CompanyPage(this), QStringLiteral("  Edycja danych firmy  "));
    addPage(CreateMailConfigPage(this), QStringLiteral("  Konfiguracja e-mail dla wysyłek  "));
    addPage(new UsersTab(this), QStringLiteral("  Użytkownicy programu  "));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    connect(CloseBtn, &QPushButton::clicked, this, &Configuration::close);
    // While busy, only the database tab stays enabled and Close is disabled. reject and closeEvent
    // refuse as well, so neither Esc nor the title-bar button closes the window.
    connect(DbCfgPage_, &DbCfgPage::busyChanged, this, [this](bool busy) {
        // A backup or restore must finish before the window goes away.
        CloseBtn->setEnabled(!busy);
        for (int i = 0; i < PageControl->count(); ++i)
            PageControl->setTabEnabled(i, !busy || PageControl->widget(i) == DbCfgPage_);
    });
}

Configuration::~Configuration() = default;

void Configuration::addPage(QWidget* page, const QString& caption)
{
    const int order = int(PageNames.indexOf(page->objectName()));
    int index = 0;
    // Walks past every tab whose name ranks earlier. E.g. with tabs ranked 0, 1, 2 and 4, a page
    // ranked 3 stops before the tab ranked 4 and goes in at index 3. An unknown name (-1) goes
    // after all tabs.
    while (index < PageControl->count() &&
           PageNames.indexOf(PageControl->widget(index)->objectName()) < (order < 0 ? PageNames.size() : order))
        ++index;
    PageControl->insertTab(index, page, caption);
    // The hidden page stays in the tab widget, so pages() still reaches it.
    const bool offered = !m_databasePageOnly || page == DbCfgPage_;
    PageControl->setTabVisible(index, offered);
    // A page that is not offered takes no room in the window.
    if (!offered)
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void Configuration::showEvent(QShowEvent* event)
{
    if (!m_sized) {
        // Once, from the pages it offers: the largest page decides, so that
        // choosing another tab never resizes the window.
        m_sized = true;
        // Fixed on the first show only; later shows keep this size even if the pages have changed
        // since.
        setFixedSize(sizeHint());
    }
    QDialog::showEvent(event);
    // Every show starts on the first tab.
    PageControl->setCurrentIndex(0);
    // Centred on the owner's top-level window, then pulled onto the screen by keepOnScreen.
    if (QWidget* owner = parentWidget()) {
        QRect g = geometry();
        g.moveCenter(owner->window()->geometry().center());
        move(g.topLeft());
    }
    keepOnScreen();
}

void Configuration::keepOnScreen()
{
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect free = shown->availableGeometry();
    QRect frame = frameGeometry();
    // Right and bottom are clamped first, then left and top, so a frame larger than the screen
    // keeps its top-left corner visible. E.g. a frame at x 1800..2200 on a screen 0..1919 moves
    // 281 left to 1519..1919.
    frame.moveRight(qMin(frame.right(), free.right()));
    frame.moveBottom(qMin(frame.bottom(), free.bottom()));
    frame.moveLeft(qMax(frame.left(), free.left()));
    frame.moveTop(qMax(frame.top(), free.top()));
    // Moves only when a clamp changed the position.
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

void Configuration::reject()
{
    if (DbCfgPage_->isBusy())
        return;
    QDialog::reject();
}

void Configuration::closeEvent(QCloseEvent* event)
{
    if (DbCfgPage_->isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void OpenConfiguration(QWidget* parent, bool databasePageOnly)
{
    // The dialog lives on the stack. exec blocks until it closes, and then the dialog is destroyed
    // together with its pages.
    Configuration window(parent, databasePageOnly);
    window.exec();
}
