#include "app/about.h"

#include "app/updater.h"
#include "core/runtime.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// The program's icon; while the program has none of its own, a badge with
// its initial.
QPixmap programPixmap(int size)
{
    const QIcon own = QApplication::windowIcon();
    if (!own.isNull() && !own.availableSizes().isEmpty())
        return own.pixmap(size, size);
    QPixmap badge(size, size);
    badge.fill(Qt::transparent);
    QPainter p(&badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(31, 78, 140));
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size * 5 / 8);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge.rect(), Qt::AlignCenter, rt::AppTitle.left(1));
    return badge;
}

} // namespace

About::About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(programPixmap(64));

    auto* product = new QLabel(rt::AppTitle, this);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont big = product->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.8);
    product->setFont(big);

    auto* version = new QLabel(QStringLiteral("v. ") + QString::number(rt::AppVersion), this);
    version->setObjectName(QStringLiteral("Version"));
    auto* copyright = new QLabel(QStringLiteral("© Taldrin. Wszelkie prawa zastrzeżone."), this);
    copyright->setObjectName(QStringLiteral("Copyright"));
    auto* contact = new QLabel(QStringLiteral("Kontakt: ") + QUrl(Updater::webSite()).host(), this);
    contact->setObjectName(QStringLiteral("Comments"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(20);
    layout->setVerticalSpacing(6);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(product, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(copyright, 2, 1);
    layout->addWidget(contact, 3, 1);
    layout->setRowMinimumHeight(4, 10);
    layout->addWidget(buttons, 5, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the main window.
    if (QScreen* scr = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(scr->availableGeometry().center());
        move(frame.topLeft());
    }
}
