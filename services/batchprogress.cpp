/*
 * Builds a modal window that lists a batch's items with a result column added after their
 * captions, a bar counting reported results, a status line and the "Przerwij"/"Zamknij" buttons. A
 * worker on another thread drives it through setWorking() and setResult(), and then finish().
 * Until finish() sets m_finished, the cancel button, Esc and the close box all lead to
 * requestCancel(), which keeps the window open. The m_cancelRequested flag makes cancelRequested()
 * fire at most once.
 */
#include "services/batchprogress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One fixed colour per outcome; Cancelled shares the fallback colour at the end.
QColor outcomeColour(BatchProgress::Outcome outcome)
{
    switch (outcome) {
    case BatchProgress::Done:
        return QColor(0x00, 0x70, 0x20);
    case BatchProgress::Failed:
        return QColor(0xc0, 0x00, 0x00);
    case BatchProgress::Skipped:
        return QColor(0x90, 0x60, 0x00);
    case BatchProgress::Cancelled:
        break;
    }
    return QColor(0x70, 0x70, 0x70);
}

} // namespace

BatchProgress::BatchProgress(const QString& title, const QStringList& columns, const QList<QStringList>& rows,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(title);

    // The result column's index equals the number of captions, so it sits right after them and the
    // table gets one extra column.
    m_resultColumn = int(columns.size());
    Results = new QTableWidget(int(rows.size()), m_resultColumn + 1, this);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setHorizontalHeaderLabels(QStringList(columns) << QStringLiteral("Wynik"));
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results->setSelectionMode(QAbstractItemView::SingleSelection);
    Results->verticalHeader()->hide();
    Results->horizontalHeader()->setStretchLastSection(true);
    Results->setWordWrap(false);
    // value(c) gives an empty text for a row shorter than the captions, and extra texts are
    // ignored. Every row gets an empty result item, so setResult() always finds an item and an
    // empty text means no result yet.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < m_resultColumn; ++c)
            Results->setItem(r, c, new QTableWidgetItem(rows.at(r).value(c)));
        Results->setItem(r, m_resultColumn, new QTableWidgetItem);
    }
    Results->resizeColumnsToContents();

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    // With zero rows a 0–0 range would show Qt's busy indicator, so the maximum is at least 1. The
    // format shows, for example, "3 z 5".
    Progress->setRange(0, qMax(1, int(rows.size())));
    Progress->setValue(0);
    Progress->setFormat(QStringLiteral("%v z %m"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    CancelBtn = new QPushButton(QStringLiteral("Przerwij"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    CloseBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    CloseBtn->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StatusLabel, 1);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Results, 1);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    resize(720, 420);
    CancelBtn->setFocus();

    connect(CancelBtn, &QPushButton::clicked, this, &BatchProgress::requestCancel);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void BatchProgress::setWorking(int index, const QString& text)
{
    StatusLabel->setText(text);
    // An index outside the table only changes the status text.
    if (index >= 0 && index < Results->rowCount())
        Results->scrollToItem(Results->item(index, 0));
}

void BatchProgress::setResult(int index, Outcome outcome, const QString& text)
{
    if (index < 0 || index >= Results->rowCount())
        return;
    QTableWidgetItem* item = Results->item(index, m_resultColumn);
    // A row counts only the first time a result arrives while its text is still empty. With 5 rows
    // and row 2 reported twice, the bar shows 1, not 2.
    if (item->text().isEmpty())
        Progress->setValue(++m_done);
    item->setText(text);
    item->setToolTip(text);
    item->setForeground(outcomeColour(outcome));
}

void BatchProgress::finish(const QString& summary)
{
    m_finished = true;
    // The bar is filled whatever was counted, so a batch cancelled after 2 of 5 still ends full.
    Progress->setValue(Progress->maximum());
    StatusLabel->setText(summary);
    CancelBtn->setEnabled(false);
    CancelBtn->hide();
    CloseBtn->setEnabled(true);
    CloseBtn->setDefault(true);
    CloseBtn->setFocus();
}

QString BatchProgress::resultText(int index) const
{
    // Outside the table item() gives null, and the text is then empty.
    const QTableWidgetItem* item = Results->item(index, m_resultColumn);
    return item ? item->text() : QString();
}

void BatchProgress::requestCancel()
{
    // This guard keeps the signal to one emission and stops it entirely after finish().
    if (m_finished || m_cancelRequested)
        return;
    m_cancelRequested = true;
    CancelBtn->setText(QStringLiteral("Przerywanie…"));
    CancelBtn->setEnabled(false);
    emit cancelRequested();
}

void BatchProgress::reject()
{
    // Esc reaches reject(); before finish() it only asks for cancelling, so the window stays.
    if (m_finished)
        QDialog::reject();
    else
        requestCancel();
}

void BatchProgress::closeEvent(QCloseEvent* event)
{
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open while the work still runs.
    event->ignore();
    requestCancel();
}
