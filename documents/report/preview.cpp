/*
 * Builds the modal print preview around a QPrintPreviewWidget that draws on the dialog's own
 * printer. The widget asks for pages through paintRequested, and paint hands each page to the
 * shared Report. Toolbar actions lead to navigation, zoom, search, printing, page setup and PDF
 * export. Search keeps the last hit's page, item and rectangle; findNext advances them and
 * repaints, so paint can underlay the hit in yellow. The dialog holds the Report by reference, so
 * the report must outlive it; showPreview keeps it alive by running the dialog modally within one
 * call.
 */
#include "documents/report/preview.h"

#include "documents/report/report.h"
#include "ui/filedialogs.h"
#include "ui/icons.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

// Full-page mode puts the painter's origin at the paper's corner, which the report's layout
// expects because it adds its own margins. The constructor and printWithDialog both use this, so
// the preview and direct printing start from the same page setup.
void setUpPrinter(QPrinter& printer, const Report& report)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setDocName(report.title);
}

} // namespace

ReportPreview::ReportPreview(const Report& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    setModal(true);
    setUpPrinter(*m_printer, report);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewBar"));
    // Navigation shows icons; the commands show their words, as the
    // standard icons have no printer or PDF picture.
    auto act = [this, bar](const char* name, const QString& text, QStyle::StandardPixmap icon, auto slot) {
        // SP_CustomBase serves here as the marker for a command without a picture, so those
        // actions are added with text only.
        QAction* a = icon == QStyle::SP_CustomBase ? bar->addAction(text, this, slot)
                                                   : bar->addAction(icons::standard(icon), text, this, slot);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        return a;
    };
    act("PrintAct", QStringLiteral("Drukuj"), QStyle::SP_CustomBase, &ReportPreview::printReport);
    act("PageSetupAct", QStringLiteral("Ustawienia strony"), QStyle::SP_CustomBase, &ReportPreview::pageSetup);
    act("PdfAct", QStringLiteral("Zapisz PDF"), QStyle::SP_CustomBase, &ReportPreview::savePdf);
    bar->addSeparator();
    act("FirstAct", QStringLiteral("Pierwsza strona"), QStyle::SP_MediaSkipBackward, [this] { goToPage(1); });
    // No range check here: goToPage clamps the page, so Previous on the first page and Next on the
    // last page keep the page where it is.
    act("PrevAct", QStringLiteral("Poprzednia strona"), QStyle::SP_MediaSeekBackward,
        [this] { goToPage(currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    m_pageLabel->setMinimumWidth(110);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    act("NextAct", QStringLiteral("Następna strona"), QStyle::SP_MediaSeekForward,
        [this] { goToPage(currentPage() + 1); });
    act("LastAct", QStringLiteral("Ostatnia strona"), QStyle::SP_MediaSkipForward, [this] { goToPage(pageCount()); });
    bar->addSeparator();
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("ZoomList"));
    m_zoom->addItems({QStringLiteral("Cała strona"), QStringLiteral("Szerokość strony"), QStringLiteral("50%"),
                      QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    m_zoom->setToolTip(QStringLiteral("Powiększenie"));
    bar->addWidget(m_zoom);
    bar->addSeparator();
    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("FindEdit"));
    m_find->setPlaceholderText(QStringLiteral("Szukaj tekstu"));
    m_find->setMaximumWidth(180);
    bar->addWidget(m_find);
    // The Find button and Enter in the field both go through findNext, and both report the
    // searched text when nothing further is found.
    act("FindAct", QStringLiteral("Znajdź"), QStyle::SP_CustomBase, [this] {
        if (!findNext())
            Msg::information(QStringLiteral("Nie znaleziono tekstu: ") + m_find->text());
    });
    connect(m_find, &QLineEdit::returnPressed, this, [this] {
        if (!findNext())
            Msg::information(QStringLiteral("Nie znaleziono tekstu: ") + m_find->text());
    });
    bar->addSeparator();
    act("CloseAct", QStringLiteral("Zamknij"), QStyle::SP_CustomBase, &QDialog::accept);

    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(QStringLiteral("PreviewView"));
    // The preview is painted only through this connection; previewChanged keeps the page label in
    // step with scrolling and repaints.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);
    // The branches depend on the item order above: 0 is the whole page, 1 is the page width, and
    // the rest are percentages. For example, "75%" loses its last character to give 75, so the
    // zoom factor is 0.75.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == 0) {
            m_view->fitInView();
        } else if (index == 1) {
            m_view->fitToWidth();
        } else {
            m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
            m_view->setZoomFactor(m_zoom->itemText(index).chopped(1).toDouble() / 100.0);
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    resize(900, 1000);
    // The combo already showed its first entry before it was connected, so its signal will not
    // fire for that entry, and the matching mode is set here directly.
    m_view->fitInView();
}

ReportPreview::~ReportPreview() = default;

// If the painter cannot start on the printer, nothing is drawn. m_hitPage is a 0-based page index,
// so the search rectangle is underlaid only on the page that holds the hit.
void ReportPreview::paint(QPrinter* printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return;
    const qreal dotsPerMm = printer->logicalDpiX() / 25.4;
    for (int i = 0; i < m_report.pageCount(); ++i) {
        if (i > 0)
            printer->newPage();
        m_report.paintPage(painter, i, dotsPerMm, i == m_hitPage ? m_hitRect : QRectF());
    }
    painter.end();
}

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral("Strona %1 z %2").arg(currentPage()).arg(pageCount()));
}

int ReportPreview::currentPage() const
{
    return m_view->currentPage();
}

int ReportPreview::pageCount() const
{
    return m_report.pageCount();
}

// pageCount is never below 1, because the layout always starts with one page, so the bounds given
// to qBound are always valid.
void ReportPreview::goToPage(int page)
{
    m_view->setCurrentPage(qBound(1, page, pageCount()));
    updatePageLabel();
}

// Searching continues after the stored hit. With no earlier hit, page 0 and item -1 make it start
// at the first field. A miss stores page -1 and item -1, so the next search starts from the
// beginning again. The preview is repainted before the result is checked, so a miss also removes
// the old highlight. The hit's 0-based page becomes the view's 1-based page.
bool ReportPreview::findNext()
{
    const Report::Hit hit = m_report.find(m_find->text(), m_hitPage < 0 ? 0 : m_hitPage, m_hitItem);
    m_hitPage = hit.page;
    m_hitItem = hit.item;
    m_hitRect = hit.rect;
    m_view->updatePreview();
    if (hit.page < 0)
        return false;
    goToPage(hit.page + 1);
    return true;
}

void ReportPreview::savePdf()
{
    // An empty name means the user cancelled the file dialog; the reason for a failed write is
    // shown to the user.
    const QString name = FileDialog::getSaveDocumentName(this, m_proposed, FileDialog::DocumentType::Pdf);
    if (name.isEmpty())
        return;
    QString error;
    if (!m_report.writePdf(name, &error))
        Msg::error(error);
}

void ReportPreview::printReport()
{
    // The dialog edits m_printer, which is the same printer the preview draws on, so the choices
    // made here stay in effect for later prints from this preview.
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_report.print(*m_printer);
}

void ReportPreview::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    // After an accepted page setup the preview is repainted against the changed printer.
    if (dialog.exec() == QDialog::Accepted)
        m_view->updatePreview();
}

void showPreview(const Report& report, const QString& proposedFileName, QWidget* parent)
{
    ReportPreview preview(report, parent);
    preview.setProposedFileName(proposedFileName);
    preview.exec();
}

// Each call uses a fresh printer, so nothing is kept between calls, and no preview is shown.
bool printWithDialog(const Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, report);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    report.print(printer);
    return true;
}

} // namespace report
