/*
 * Shows the overdue payments report in a window and lets the user act on it. OverdueLoader reads
 * the report on a worker thread. OverdueModel keeps every row, plus the filtered and sorted subset
 * the grid shows, and a one-row TotalsModel sums that subset under the grid. A load starts on
 * first show, on a change of date, or on Refresh. The firstRows signal fills the grid early with
 * m_partial set; loaded then replaces the rows, refills the cycle and place lists and reapplies
 * the filter. Filter and sort changes work only on rows already in memory. Sending reminders
 * writes a result into each row, and the export can include it.
 */
#include "payments/overdue_payments.h"

#include "core/clock.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/bulkmail.h"
#include "services/confirmations.h"
#include "services/gridexport.h"
#include "services/launchers.h"
#include "services/modulewindows.h"
#include "services/permissions.h"
#include "ui/fields.h"
#include "ui/griddelegate.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Text falls to the return after the switch, so every kind maps to a grid format.
ColumnSpec::Format formatOf(overdue::Kind kind)
{
    switch (kind) {
    case overdue::Kind::Money:
        return ColumnSpec::Format::Money;
    case overdue::Kind::Date:
        return ColumnSpec::Format::Date;
    case overdue::Kind::Integer:
        return ColumnSpec::Format::Integer;
    case overdue::Kind::Text:
        break;
    }
    return ColumnSpec::Format::Text;
}

// The grid header and the export both use this caption, so the two stay the same.
const QString ResultCaption = QStringLiteral("Wynik wysyłki");

// The totals row under the grid: the number of rows and the three sums in
// the columns of the grid.
class TotalsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // `incomplete` set: the rows are only the first ones of the report, no
    // sums are shown and the text says why.
    void setTotals(const overdue::Totals& totals, const QString& incomplete)
    {
        // Only the totals row's text changes, so a dataChanged across its single row is enough; no
        // reset is needed.
        m_totals = totals;
        m_incomplete = incomplete;
        emit dataChanged(index(0, 0), index(0, columnCount() - 1));
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // Has the same column count as OverdueModel, so each grid column width can be copied to
        // the same index here.
        return parent.isValid() ? 0 : OverdueModel::ResultColumn + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Every column but Person is right-aligned, including the empty ones, before the role
        // check below.
        if (role == Qt::TextAlignmentRole && index.column() != overdue::Person)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const auto money = [](db::Decimal d) { return d.toDisplay(QLocale(), 2); };
        // With a partial load the sums would be wrong, so only the explanation appears, in the
        // Person column, and the other cells stay empty.
        if (!m_incomplete.isEmpty())
            return index.column() == overdue::Person ? m_incomplete : QVariant();
        switch (index.column()) {
        case overdue::Person:
            // For example, 42 shown rows give "Razem: 42".
            return QStringLiteral("Razem: %1").arg(m_totals.rows);
        case overdue::Due:
            return money(m_totals.due);
        case overdue::Paid:
            return money(m_totals.paid);
        case overdue::Outstanding:
            return money(m_totals.outstanding);
        default:
            return {};
        }
    }

private:
    overdue::Totals m_totals;
    QString m_incomplete;
};

} // namespace

// --- OverdueLoader ------------------------------------------------------------

OverdueLoader::OverdueLoader(QObject* parent) : QObject(parent) {}

// Workers post back to this object, so the current run is stopped first and then each thread still
// listed is waited for before it is freed; finished ones simply return from wait.
OverdueLoader::~OverdueLoader()
{
    if (m_current)
        stopRun(m_current);
    for (QThread* thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

// The flag is set before taking the mutex, so compute's polling sees it even if the statement is
// between scans. The mutex keeps the worker from clearing base, and destroying its Database,
// between the check and cancelOperation.
void OverdueLoader::stopRun(const std::shared_ptr<Run>& run)
{
    run->stop = true;
    const QMutexLocker lock(&run->mutex);
    if (run->base)
        run->base->cancelOperation();
}

// Raising the generation makes any firstRows or loaded call already queued by the stopped run fail
// its check on arrival.
void OverdueLoader::cancel()
{
    if (!m_current)
        return;
    stopRun(m_current);
    m_current.reset();
    // Run and generation are dropped even when no load is reported as running; cancelled is
    // emitted only if one was.
    ++m_generation;
    if (m_running) {
        m_running = false;
        emit cancelled();
    }
}

// A previous run is stopped without emitting cancelled; the new generation alone makes its late
// results drop.
void OverdueLoader::start(const QDate& asOf)
{
    if (m_current)
        stopRun(m_current);
    auto run = std::make_shared<Run>();
    m_current = run;
    const quint64 generation = ++m_generation;
    m_running = true;
    // The connection parameters are read here on the GUI thread; the worker opens its own Database
    // with them.
    const db::ConnectionParams params = DM().DB_Corvex.params();
    // The lambda holds its own shared_ptr to run, so the Run outlives m_current being reset by
    // cancel or a newer start.
    QThread* thread = QThread::create([this, run, generation, params, asOf] {
        QVector<OverdueRow> rows;
        QString error;
        bool stopped = false;
        try {
            db::Database base;
            base.open(params);
            {
                // Publishing the Database lets stopRun cancel its running statement from the GUI
                // thread.
                const QMutexLocker lock(&run->mutex);
                run->base = &base;
            }
            try {
                // The first screen goes out at once; the rest follows.
                const auto first = [this, run, generation](const QVector<OverdueRow>& top) {
                    // A stopped run posts nothing more, though compute may still call this once
                    // more before it notices.
                    if (run->stop)
                        return;
                    QMetaObject::invokeMethod(
                        this,
                        [this, generation, top] {
                            // Checked on the GUI thread, where m_generation and m_running change,
                            // so a cancelled or superseded run cannot show its first rows.
                            if (generation == m_generation && m_running)
                                emit firstRows(top);
                        },
                        Qt::QueuedConnection);
                };
                // compute polls run->stop between batches of rows; stopRun also cancels the
                // statement itself.
                rows = overdue::compute(
                    base, asOf, [&run] { return run->stop.load(); }, first);
            } catch (...) {
                // On any exception base is cleared under the mutex before unwinding destroys the
                // Database, then the exception goes on to the handlers below.
                const QMutexLocker lock(&run->mutex);
                run->base = nullptr;
                throw;
            }
            const QMutexLocker lock(&run->mutex);
            run->base = nullptr;
        } catch (const db::DbCancelled&) {
            // DbCancelled is caught ahead of DbError, so a cancelled statement ends quietly
            // instead of being reported as a failure.
            stopped = true;
        } catch (const db::DbError& e) {
            error = e.text();
        }
        // A run stopped after its last statement finished still posts nothing.
        if (stopped || run->stop)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, rows = std::move(rows), error] {
                // A stale result is dropped. Otherwise running and current are cleared before
                // emitting, so handlers that call running(), such as showTotals, already see the
                // load as over.
                if (generation != m_generation)
                    return;
                m_running = false;
                m_current.reset();
                if (error.isEmpty())
                    emit loaded(rows);
                else
                    emit failed(error);
            },
            Qt::QueuedConnection);
    });
    // Finished threads are let go at the next start; the destructor waits
    // for those still running.
    for (qsizetype i = m_threads.size() - 1; i >= 0; --i) {
        // Walking from the end lets takeAt remove entries without shifting any not yet visited.
        if (m_threads[i]->isFinished())
            delete m_threads.takeAt(i);
    }
    // Kept in the list so a later start or the destructor can wait for it and delete it.
    m_threads.append(thread);
    thread->start();
}

// --- OverdueModel -------------------------------------------------------------

void OverdueModel::setRows(QVector<OverdueRow> rows)
{
    // Results of the previous sending are dropped with the rows they belonged to. Rows arrive
    // sorted by days overdue, descending, as combine leaves them, so they are resorted only when
    // another order is chosen.
    m_all = std::move(rows);
    m_results.clear();
    // The report comes in its default order.
    if (m_sortColumn != overdue::DaysOverdue || m_sortOrder != Qt::DescendingOrder)
        overdue::sort(m_all, m_sortColumn, m_sortOrder);
    // The filter is kept across loads and reapplied to the new rows here.
    refresh();
}

void OverdueModel::setFilter(const overdue::Filter& filter)
{
    m_filter = filter;
    refresh();
}

void OverdueModel::sortBy(int column, Qt::SortOrder order)
{
    // The result column and any index outside the report are not sortable and leave the order
    // unchanged.
    if (column < 0 || column >= overdue::ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // All rows are sorted, not only the shown ones, so a later filter change keeps the order.
    overdue::sort(m_all, column, order);
    refresh();
}

void OverdueModel::refresh()
{
    // The shown list is rebuilt as a whole, so views get a full reset instead of row-level
    // signals.
    beginResetModel();
    // When nothing is filtered the shown list is just a copy of all rows.
    if (m_filter.acceptsAll()) {
        m_shown = m_all;
    } else {
        m_shown.clear();
        for (const OverdueRow& r : std::as_const(m_all))
            if (m_filter.accepts(r))
                m_shown.append(r);
    }
    endResetModel();
}

void OverdueModel::setResult(int enrolmentId, const QString& text)
{
    // Results are keyed by enrolment, so they survive filtering and resorting; a row hidden now
    // shows its result when it reappears.
    m_results.insert(enrolmentId, text);
    // The report has one row per enrolment id, so the first match is the only one.
    for (int r = 0; r < m_shown.size(); ++r) {
        if (m_shown[r].enrolmentId == enrolmentId) {
            emit dataChanged(index(r, ResultColumn), index(r, ResultColumn));
            break;
        }
    }
}

void OverdueModel::setReminded(int enrolmentId, const QDate& day)
{
    // m_shown holds copies, so the date is set in both lists; otherwise the next refilter would
    // lose it.
    for (OverdueRow& r : m_all)
        if (r.enrolmentId == enrolmentId)
            r.lastReminder = day;
    // Only the reminder cell is signalled; the filter is not reapplied, so a row stays visible
    // until the filter next changes.
    for (int r = 0; r < m_shown.size(); ++r) {
        if (m_shown[r].enrolmentId == enrolmentId) {
            m_shown[r].lastReminder = day;
            emit dataChanged(index(r, overdue::LastReminder), index(r, overdue::LastReminder));
        }
    }
}

int OverdueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int OverdueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ResultColumn + 1;
}

QString OverdueModel::text(const OverdueRow& row, int column)
{
    // The result column, and anything beyond the report's columns, has no report text.
    if (column >= overdue::ColumnCount)
        return {};
    // The raw value is formatted by its column kind, for example a money value with the money
    // format.
    return QueryModel::format(overdue::value(row, column), formatOf(overdue::column(column).kind));
}

QVariant OverdueModel::data(const QModelIndex& index, int role) const
{
    // An index past the shown rows can come from a view not yet told of a reset; it returns an
    // empty value.
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const OverdueRow& r = m_shown[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The result column is empty for rows that have had no sending.
        return c == ResultColumn ? m_results.value(r.enrolmentId) : text(r, c);
    case Qt::EditRole:
        // The edit role carries the unformatted value rather than the display text.
        return c == ResultColumn ? QVariant(m_results.value(r.enrolmentId)) : overdue::value(r, c);
    case Qt::TextAlignmentRole:
        // Money and integer columns are right-aligned; text, dates and the result column are
        // left-aligned.
        if (c < overdue::ColumnCount && overdue::column(c).kind != overdue::Kind::Text &&
            overdue::column(c).kind != overdue::Kind::Date)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant OverdueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Vertical headers and other roles get the base class's answer.
    return section == ResultColumn ? ResultCaption : overdue::column(section).caption;
}

// --- OverduePayments ----------------------------------------------------------

OverduePayments::OverduePayments(QWidget* parent)
    : QWidget(parent), m_model(new OverdueModel(this)), m_totalsModel(new TotalsModel(this)),
      m_loader(new OverdueLoader(this))
{
    // Same key that ShowOverduePayments passes to ShowModuleWindow.
    setObjectName(windowKey());
    setWindowTitle(QStringLiteral("Zaległe płatności"));
    resize(1200, 600);

    // Two rows of filters: what is chosen (date, cycle, place), then how far
    // behind; one row would squeeze the fields in a window of usual width.
    auto* choices = new QHBoxLayout;
    // The caption lambda captures this pointer by reference, so pointing it at the second row
    // later makes the same lambda fill that row.
    auto* filters = choices;
    const auto caption = [this, &filters](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        filters->addWidget(label);
        filters->addWidget(buddy);
    };
    // The as-of date starts at today.
    m_asOf = datedField(this, QStringLiteral("AsOfDate"));
    m_asOf->setDate(rt::today());
    caption(QStringLiteral("Na &dzień"), m_asOf);
    m_cycle = new QComboBox(this);
    m_cycle->setObjectName(QStringLiteral("CycleList"));
    m_cycle->setMinimumWidth(200);
    caption(QStringLiteral("&Szkolenie"), m_cycle);
    m_place = new QComboBox(this);
    m_place->setObjectName(QStringLiteral("PlaceList"));
    m_place->setMinimumWidth(160);
    caption(QStringLiteral("&Placówka"), m_place);
    // The stretch keeps the fields packed to the left when the window is wide.
    choices->addStretch(1);
    auto* limits = new QHBoxLayout;
    filters = limits;
    m_minimum = moneyField(this, QStringLiteral("MinimumAmount"));
    m_minimum->setFixedWidth(110);
    caption(QStringLiteral("Zaległość &od"), m_minimum);
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("MinimumDays"));
    // A value of 0 accepts every row, because rows only hold installments due by the as-of date.
    m_days->setRange(0, 99999);
    caption(QStringLiteral("Dni &zwłoki od"), m_days);
    m_withoutReminder = new QCheckBox(QStringLiteral("&Bez przypomnienia od"), this);
    m_withoutReminder->setObjectName(QStringLiteral("WithoutReminder"));
    filters->addWidget(m_withoutReminder);
    m_reminderDays = new QSpinBox(this);
    m_reminderDays->setObjectName(QStringLiteral("ReminderDays"));
    // The lower bound is 1 because the filter treats 0 days as "no reminder condition"; this box
    // counts only while the check box is on.
    m_reminderDays->setRange(1, 9999);
    m_reminderDays->setValue(14);
    m_reminderDays->setSuffix(QStringLiteral(" dni"));
    filters->addWidget(m_reminderDays);
    filters->addStretch(1);

    auto* commands = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("&Odśwież"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshBtn"));
    m_cancel = new QPushButton(QStringLiteral("P&rzerwij wczytywanie"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Enabled only while a load runs, through setLoading.
    m_cancel->setEnabled(false);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("StateLabel"));
    m_send = new QPushButton(QStringLiteral("&Wyślij przypomnienia do zaznaczonych"), this);
    m_send->setObjectName(QStringLiteral("SendRemindersBtn"));
    commands->addWidget(m_refresh);
    commands->addWidget(m_cancel);
    commands->addWidget(m_send);
    commands->addWidget(m_state, 1);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("OverdueGrid"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new GridDelegate(m_grid));
    // Whole rows are selected, several at once, for sending reminders; cells are never edited in
    // place.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator starts at the model's default, days overdue descending.
    m_grid->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < overdue::ColumnCount; ++c)
        m_grid->setColumnWidth(c, overdue::column(c).width);
    // The result column is not in the report's column table, so it gets its width here.
    m_grid->setColumnWidth(OverdueModel::ResultColumn, 260);
    // The event filter handles Enter and Escape on the grid.
    m_grid->installEventFilter(this);
    // The grid's export menu writes the shown rows through exportRows.
    AddGridExportMenu(m_grid, [this] { exportRows(); });

    m_totals = new QTableView(this);
    m_totals->setObjectName(QStringLiteral("TotalsGrid"));
    m_totals->setModel(m_totalsModel);
    // The totals row is read-only to the user, with no focus, selection or header.
    m_totals->setFocusPolicy(Qt::NoFocus);
    m_totals->setSelectionMode(QAbstractItemView::NoSelection);
    m_totals->horizontalHeader()->hide();
    m_totals->verticalHeader()->hide();
    m_totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totals->setWordWrap(false);
    QFont bold = m_totals->font();
    bold.setBold(true);
    m_totals->setFont(bold);
    // Fixed to exactly one row plus the frame on both sides.
    m_totals->setFixedHeight(m_totals->verticalHeader()->defaultSectionSize() + 2 * m_totals->frameWidth());
    // Initial widths are copied; later resizes follow through the sectionResized connection.
    for (int c = 0; c <= OverdueModel::ResultColumn; ++c)
        m_totals->setColumnWidth(c, m_grid->columnWidth(c));
    // The totals stay under their columns while the grid's columns are
    // resized or scrolled.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { m_totals->setColumnWidth(section, size); });
    // The totals have no scroll bar of their own and follow the grid's horizontal position.
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_totals->horizontalScrollBar(),
            &QScrollBar::setValue);

    auto* layout = new QVBoxLayout(this);
    // The layout runs top to bottom: two filter rows, the commands, the stretching grid, then the
    // totals.
    layout->addLayout(choices);
    layout->addLayout(limits);
    layout->addLayout(commands);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_totals);

    // Every change of date reloads at once, cancelling any load still running.
    connect(m_asOf, &QDateEdit::dateChanged, this, &OverduePayments::reload);
    connect(m_refresh, &QPushButton::clicked, this, &OverduePayments::reload);
    connect(m_cancel, &QPushButton::clicked, this, &OverduePayments::cancelLoad);
    connect(m_send, &QPushButton::clicked, this, &OverduePayments::sendReminders);
    // The list, amount and day widgets only refilter rows in memory; none of them reads the
    // database.
    for (QComboBox* list : {m_cycle, m_place})
        connect(list, &QComboBox::currentIndexChanged, this, &OverduePayments::applyFilter);
    connect(m_minimum, &QLineEdit::textChanged, this, &OverduePayments::applyFilter);
    for (QSpinBox* spin : {m_days, m_reminderDays})
        connect(spin, &QSpinBox::valueChanged, this, &OverduePayments::applyFilter);
    connect(m_withoutReminder, &QCheckBox::toggled, this, &OverduePayments::applyFilter);
    // Clicking the column already sorted ascending switches to descending; any other click sorts
    // that column ascending. The result column is ignored.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= overdue::ColumnCount)
            return;
        // For example, clicking Person twice gives ascending, then descending; clicking Due next
        // starts again ascending.
        const Qt::SortOrder order = section == m_model->sortColumn() && m_model->sortOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        m_model->sortBy(section, order);
        m_grid->horizontalHeader()->setSortIndicator(section, order);
    });
    // A double-click on any cell opens the payments of the current row's participant.
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openPayments();
    });
    // First rows are marked partial so the totals show an explanation instead of sums; the choice
    // lists wait for the full rows.
    connect(m_loader, &OverdueLoader::firstRows, this, [this](const QVector<OverdueRow>& rows) {
        // setRows clears results and resorts to the chosen order before the filter is applied.
        m_partial = true;
        m_model->setRows(rows);
        applyFilter();
    });
    connect(m_loader, &OverdueLoader::loaded, this, &OverduePayments::loaded);
    // After a failure the rows shown before stay, and the totals are refreshed for the idle state.
    connect(m_loader, &OverdueLoader::failed, this, [this](const QString& text) {
        setLoading(false);
        showTotals();
        Msg::error(text);
    });
    // The stop is reported in the state label; showTotals leaves that text alone only while a load
    // runs.
    connect(m_loader, &OverdueLoader::cancelled, this, [this] {
        setLoading(false);
        showTotals();
        m_state->setText(QStringLiteral("Wczytywanie przerwano"));
    });
    // Shows zero totals before the first load.
    showTotals();
}

OverduePayments::~OverduePayments() = default;

void OverduePayments::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first load waits for the first show, so constructing the window runs no query.
    if (!m_shownOnce) {
        m_shownOnce = true;
        reload();
    }
}

bool OverduePayments::eventFilter(QObject* watched, QEvent* event)
{
    // Enter opens payments and is consumed. Escape is consumed only while a load runs; otherwise
    // it reaches the grid as usual.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openPayments();
            return true;
        }
        if (key == Qt::Key_Escape && m_loader->running()) {
            cancelLoad();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverduePayments::reload()
{
    // The state text is set before start, and start stops any load still running.
    setLoading(true);
    m_loader->start(m_asOf->date());
}

void OverduePayments::cancelLoad()
{
    m_loader->cancel();
}

void OverduePayments::setLoading(bool on)
{
    // Turning loading off leaves the text; callers replace it through showTotals or their own
    // message.
    m_cancel->setEnabled(on);
    if (on)
        m_state->setText(QStringLiteral("Wczytywanie…"));
}

void OverduePayments::loaded(const QVector<OverdueRow>& rows)
{
    // The partial flag is cleared before applyFilter, so showTotals shows real sums.
    setLoading(false);
    m_partial = false;
    m_model->setRows(rows);
    fillChoices();
    applyFilter();
}

void OverduePayments::fillChoices()
{
    // The cycles and places that have someone behind, by name.
    QHash<int, QString> cycles, places;
    // Built from all rows, not the shown ones, so the lists do not shrink as filters narrow the
    // grid.
    for (const OverdueRow& r : m_model->allRows()) {
        cycles.insert(r.cycleId, r.cycle);
        // A place id of 0 or less is left out; it would clash with the 0 of "Wszystkie".
        if (r.placeId > 0)
            places.insert(r.placeId, r.place);
    }
    const auto fill = [](QComboBox* list, const QHash<int, QString>& entries) {
        QList<std::pair<QString, int>> sorted;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            sorted.append({it.value(), it.key()});
        // Pairs sort by name, then by id, so two entries with the same name keep a fixed order.
        std::sort(sorted.begin(), sorted.end());
        // The previous choice is remembered by id before the list is cleared.
        const QVariant chosen = list->currentData();
        // Signals are blocked so that clearing and refilling do not call applyFilter for each
        // change; loaded calls it once afterwards.
        const QSignalBlocker block(list);
        list->clear();
        list->addItem(QStringLiteral("Wszystkie"), 0);
        for (const auto& [name, id] : sorted)
            list->addItem(name, id);
        // If the chosen id is gone, findData gives -1 and the list falls back to the first item,
        // "Wszystkie" (id 0).
        list->setCurrentIndex(qMax(0, list->findData(chosen)));
    };
    fill(m_cycle, cycles);
    fill(m_place, places);
}

void OverduePayments::applyFilter()
{
    overdue::Filter f;
    // An id of 0, from "Wszystkie", means any cycle or place to the filter.
    f.cycleId = m_cycle->currentData().toInt();
    f.placeId = m_place->currentData().toInt();
    f.minimumAmount = m_minimum->valueOrZero();
    f.minimumDays = m_days->value();
    // With the box off, 0 days switches the reminder condition off.
    f.withoutReminderDays = m_withoutReminder->isChecked() ? m_reminderDays->value() : 0;
    // Days since the last reminder count from the clock's today, not from the as-of date.
    f.today = rt::today();
    // The day count is editable only while it takes effect.
    m_reminderDays->setEnabled(m_withoutReminder->isChecked());
    m_model->setFilter(f);
    showTotals();
}

void OverduePayments::showTotals()
{
    // The sums cover only the rows the filter shows.
    const overdue::Totals t = overdue::totals(m_model->shownRows());
    QString incomplete;
    // While a load runs the partial rows say loading; when it was stopped they say the sums are
    // incomplete.
    if (m_partial)
        incomplete = m_loader->running() ? QStringLiteral("Razem: wczytywanie…") : QStringLiteral("Razem: niepełne");
    static_cast<TotalsModel*>(m_totalsModel)->setTotals(t, incomplete);
    // During a load the state keeps its loading text; afterwards it reads, for example, "Pozycji:
    // 12 z 40" for 12 shown out of 40 loaded.
    if (!m_loader->running())
        m_state->setText(QStringLiteral("Pozycji: %1 z %2").arg(t.rows).arg(m_model->allRows().size()));
}

void OverduePayments::openPayments()
{
    // Uses the current cell, which Enter and double-click both set, not the selection.
    const QModelIndex index = m_grid->currentIndex();
    if (!index.isValid())
        return;
    const OverdueRow& r = m_model->row(index.row());
    ShowPaymentsOfPerson(r.personId, r.person);
}

void OverduePayments::sendReminders()
{
    // Sending needs permission P84, checked before anything is collected.
    if (!HasPermission(QStringLiteral("P84"))) {
        ShowNoPermission();
        return;
    }
    QList<int> selected;
    // selectedRows lists the rows that are selected as a whole, which row selection makes every
    // selected row.
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        selected.append(index.row());
    if (selected.isEmpty()) {
        Msg::information(QStringLiteral("Zaznacz uczestników, do których wysłać przypomnienia."));
        return;
    }
    // Sorted so the messages, and the results matched to them by position, follow the grid's
    // order.
    std::sort(selected.begin(), selected.end());
    // The rows as they are now: sending may take a while.
    QVector<OverdueRow> rows;
    QList<BulkMailItem> items;
    // The as-of date in the reminder text is the one in the field now, which may differ from the
    // date of the rows if it changed mid-load.
    const QDate asOf = m_asOf->date();
    for (int row : std::as_const(selected)) {
        const OverdueRow& r = m_model->row(row);
        rows.append(r);
        BulkMailItem item;
        item.name = r.person + QStringLiteral(" (") + r.cycle + u')';
        // Surrounding spaces are trimmed from the address; an empty one is left for SendBulkMail
        // to handle.
        item.address = r.mail.trimmed();
        item.subject = PaymentReminderSubject;
        // The reminder states the cycle, what was due, what was paid and the as-of date.
        item.body = PaymentReminderLines(r.cycle, r.due, r.paid, asOf).join(u'\n');
        // The cycle, so that the report knows which cycle a reminder was about.
        item.logRecordId = r.cycleId;
        items.append(item);
    }
    // Results are matched to items by position, so rows and items were appended in the same order.
    const QList<BulkMailResult> results = SendBulkMail(QStringLiteral("Wysyłanie przypomnień o płatności"), items);
    // Stops at the shorter of the two lists if fewer results than rows come back.
    for (int i = 0; i < rows.size() && i < results.size(); ++i) {
        const BulkMailResult& result = results[i];
        const int enrolment = rows[i].enrolmentId;
        switch (result.status) {
        case BulkMailResult::Sent:
            m_model->setResult(enrolment, QStringLiteral("wysłano"));
            // Only sent reminders set today as the last reminder, so the reminder filter counts
            // them at its next application.
            m_model->setReminded(enrolment, rt::today());
            break;
        case BulkMailResult::Failed:
            m_model->setResult(enrolment, QStringLiteral("nie wysłano: ") + result.text);
            break;
        case BulkMailResult::Skipped:
            m_model->setResult(enrolment, QStringLiteral("pominięto: ") + result.text);
            break;
        case BulkMailResult::Cancelled:
            m_model->setResult(enrolment, QStringLiteral("nie wysłano: ") + result.text);
            break;
        }
    }
}

void OverduePayments::exportRows()
{
    // Columns and widths come from the report; the result column is added only when some row has a
    // result.
    QList<TableColumn> columns = overdue::tableColumns();
    std::function<QVariant(const OverdueRow&)> result;
    // Without results the function stays empty and tableRows adds no extra cell.
    if (m_model->hasResults()) {
        columns.append({ResultCaption, TableColumn::Kind::Text, 37});
        // Results are copied into the lambda, so the export does not read the model afterwards.
        QHash<int, QString> results;
        for (const OverdueRow& r : m_model->shownRows())
            results.insert(r.enrolmentId, m_model->result(r.enrolmentId));
        // Rows without a result export an empty string.
        result = [results](const OverdueRow& r) { return QVariant(results.value(r.enrolmentId)); };
    }
    // The export is named from the window title and the as-of date in ISO form.
    ExportRows(this, windowTitle() + u' ' + m_asOf->date().toString(Qt::ISODate), columns,
               overdue::tableRows(m_model->shownRows(), result));
}

OverduePayments* ShowOverduePayments()
{
    // Both P45 and P80 are required; without either, the user is told and no window is returned.
    if (!HasPermission(QStringLiteral("P45")) || !HasPermission(QStringLiteral("P80"))) {
        ShowNoPermission();
        return nullptr;
    }
    // qobject_cast returns null if the window under this key is not an OverduePayments.
    return qobject_cast<OverduePayments*>(ShowModuleWindow(
        OverduePayments::windowKey(), [] { return new OverduePayments; }, false));
}
