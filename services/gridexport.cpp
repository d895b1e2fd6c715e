/*
 * Exports a grid or in-memory rows to a file. ExportGrid and ExportRows fill a Job, and
 * startExport asks for the target and constructs a GridExport. Its worker thread reads the
 * statement, narrowed to the exported columns when possible, or pulls the row source, and hands
 * the rows to writeTable. The worker and the window share only the Shared block: atomic flags, the
 * row counter and the worker's own database attachment. On the window's side, a timer polls the
 * counter, a progress dialog appears after ProgressDelayMs, and done(), queued from the worker,
 * reports the outcome and deletes the object.
 */
#include "services/gridexport.h"

#include "db/dberror.h"
#include "db/query.h"
#include "ui/filedialogs.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {

// Pixels of the grid to characters of a spreadsheet column.
constexpr double PixelsPerCharacter = 7.0;
constexpr int ProgressDelayMs = 1000;

// Formats with no typed counterpart become text, and GridExportValue then writes them as the grid
// formats them.
TableColumn::Kind kindOf(ColumnSpec::Format format)
{
    switch (format) {
    case ColumnSpec::Format::Integer:
        return TableColumn::Kind::Integer;
    case ColumnSpec::Format::Money:
        return TableColumn::Kind::Money;
    case ColumnSpec::Format::Date:
        return TableColumn::Kind::Date;
    case ColumnSpec::Format::DateTime:
        return TableColumn::Kind::DateTime;
    default:
        return TableColumn::Kind::Text;
    }
}

QString rowsText(qint64 n)
{
    const qint64 tens = n % 100;
    const qint64 ones = n % 10;
    // Polish plural forms: 1 gives "wiersz"; numbers ending in 2–4, except those ending in 12–14,
    // give "wiersze" (22 gives "wiersze", 12 gives "wierszy"); everything else, including 0 and
    // 21, gives "wierszy".
    const char* word = n == 1 ? "wiersz" : (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) ? "wiersze" : "wierszy";
    return QLocale().toString(n) + u' ' + QString::fromLatin1(word);
}

// A file name from a window title.
QString fileStem(const QString& title)
{
    // Characters that Windows forbids in file names become underscores. A blank title gives
    // "lista".
    QString stem = title.trimmed();
    for (QChar& ch : stem)
        if (QStringLiteral("\\/:*?\"<>|").contains(ch))
            ch = u'_';
    return stem.isEmpty() ? QStringLiteral("lista") : stem;
}

// The list's statement as a derived table of which only the exported fields
// are selected, in its own order; empty when a field's name cannot be quoted.
QString narrowedSql(const QString& sql, const QList<GridExportColumn>& columns)
{
    QStringList fields;
    // For the columns NAME and CITY this gives: Select X."NAME", X."CITY" From (…) X. A field used
    // twice is selected once, and fieldIndex later maps both export columns to it.
    for (const GridExportColumn& c : columns) {
        if (c.field.isEmpty() || c.field.contains(u'"'))
            return {};
        const QString quoted = QStringLiteral("X.\"") + c.field + u'"';
        if (!fields.contains(quoted))
            fields.append(quoted);
    }
    if (fields.isEmpty())
        return {};
    return QStringLiteral("Select ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" From (\n") + sql +
           QStringLiteral("\n) X");
}

} // namespace

QList<GridExportColumn> GridExportColumns(const QTableView* view, const QueryModel* model)
{
    QList<GridExportColumn> columns;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Walking the visual positions keeps the order the user sees after columns were moved.
        // Hidden sections and sections outside the model are skipped.
        const int c = header->logicalIndex(visual);
        if (c < 0 || c >= model->columnCount() || header->isSectionHidden(c))
            continue;
        GridExportColumn col;
        col.field = model->fieldOf(c);
        if (!model->columns().isEmpty())
            col.format = model->columns().at(c).format;
        col.column.caption = model->headerData(c, Qt::Horizontal).toString();
        col.column.kind = kindOf(col.format);
        // A width of 140 px gives 20 characters. A width of 14 px gives 2, which is raised to the
        // minimum of 4.
        col.column.width = qMax(4, qRound(header->sectionSize(c) / PixelsPerCharacter));
        columns.append(col);
    }
    return columns;
}

QVariant GridExportValue(const QVariant& raw, ColumnSpec::Format format)
{
    // Null stays empty before any formatting. Integers and amounts pass through unchanged so the
    // file receives numbers. The model's no-date marker becomes an empty cell.
    if (raw.isNull())
        return {};
    switch (format) {
    case ColumnSpec::Format::Integer:
    case ColumnSpec::Format::Money:
        return raw;
    case ColumnSpec::Format::Date:
        if (QueryModel::isNoDate(raw))
            return {};
        return raw.typeId() == QMetaType::QDateTime ? QVariant(raw.toDateTime().date()) : raw;
    case ColumnSpec::Format::DateTime:
        return QueryModel::isNoDate(raw) ? QVariant() : raw;
    default:
        return QueryModel::format(raw, format);
    }
}

// What the worker and the window share.
struct GridExport::Shared
{
    // The window sets `cancelled`, and the worker reads it both in the progress callback and
    // before each fetch. The worker writes `rows` and clears `running`. Only the worker uses
    // `database`, apart from cancelOperation from the window.
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> rows{0};
    std::atomic<bool> running{true};
    db::Database database;
};

GridExport::GridExport(const Job& job, QWidget* window)
    : QObject(qApp), m_job(job), m_shared(std::make_shared<Shared>()), m_window(window), m_ticker(new QTimer(this))
{
    const std::shared_ptr<Shared> shared = m_shared;
    // The lambda holds its own reference to the shared block. It captures `this` only to queue
    // done().
    m_thread = QThread::create([this, shared, job] {
        TableWriteResult result;
        const auto progress = [&](qint64 written) {
            shared->rows.store(written);
            return !shared->cancelled.load();
        };
        QList<TableColumn> columns;
        for (const GridExportColumn& c : job.columns)
            columns.append(c.column);
        // In-memory rows skip the database entirely.
        if (job.rows) {
            result = writeTable(job.target, job.format, columns, job.rows, progress, job.sheetName);
        } else {
            try {
                // This is a separate attachment, opened on the worker thread with the grid's
                // connection parameters.
                shared->database.open(job.connection);
                db::Query q(&shared->database);
                const auto open = [&](const QString& sql) {
                    q.setSql(sql);
                    for (auto it = job.params.cbegin(); it != job.params.cend(); ++it)
                        q.bind(it.key(), it.value());
                    q.open();
                };
                // Only the columns written are read: a list's statement often
                // selects whole rows, and reading and sorting those takes several
                // times longer. A statement that does not take the wrapping
                // (columns of the same name, unnamed expressions) is read whole.
                const QString narrowed = narrowedSql(job.sql, job.columns);
                bool opened = false;
                if (!narrowed.isEmpty()) {
                    try {
                        open(narrowed);
                        opened = true;
                    } catch (const db::DbCancelled&) {
                        throw;
                    } catch (const db::DbError&) {
                        // Any other error on the narrowed statement closes the query and retries
                        // with the original statement.
                        q.close();
                    }
                }
                if (!opened)
                    open(job.sql);
                QList<int> source;
                for (const GridExportColumn& c : job.columns)
                    source.append(q.fieldIndex(c.field));
                const auto next = [&](QVariantList& row) {
                    if (shared->cancelled.load() || !q.next())
                        return false;
                    row.reserve(source.size());
                    for (qsizetype i = 0; i < source.size(); ++i)
                        row.append(source.at(i) < 0 ? QVariant()
                                                    : GridExportValue(q.value(source.at(i)), job.columns.at(i).format));
                    return true;
                };
                result = writeTable(job.target, job.format, columns, next, progress, job.sheetName);
                q.close();
            } catch (const db::DbError& e) {
                // A cancel during a fetch ends the statement with DbCancelled.
                result.cancelled = shared->cancelled.load();
                if (!result.cancelled)
                    result.error = e.text();
            }
            shared->database.close();
        }
        // The flag is cleared before done() is queued, so a later showProgress sees the export has
        // finished and shows nothing.
        shared->running.store(false);
        QMetaObject::invokeMethod(
            this, [this, result] { done(result); }, Qt::QueuedConnection);
    });
    // The ticker starts only once the dialog appears.
    m_ticker->setInterval(100);
    connect(m_ticker, &QTimer::timeout, this, &GridExport::updateProgress);
    // When the export ends within the delay, this single shot does nothing.
    QTimer::singleShot(ProgressDelayMs, this, &GridExport::showProgress);
    m_thread->start();
}

GridExport::~GridExport()
{
    // If the export is still running, it is cancelled and awaited, so the worker never queues
    // done() on a deleted object.
    if (m_thread) {
        if (m_thread->isRunning()) {
            cancel();
            m_thread->wait();
        }
        delete m_thread;
    }
    delete m_progress.data();
}

void GridExport::showProgress()
{
    if (!isRunning() || m_progress)
        return;
    m_progress = new QProgressDialog(m_window);
    m_progress->setObjectName(QStringLiteral("ExportProgress"));
    m_progress->setWindowTitle(QStringLiteral("Eksportuj do pliku"));
    m_progress->setCancelButtonText(QStringLiteral("Anuluj"));
    // A range of 0 to 0 shows a busy indicator, since the total number of rows is unknown.
    m_progress->setRange(0, 0);
    m_progress->setMinimumDuration(0);
    // The dialog stays up until done() hides it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumWidth(420);
    connect(m_progress, &QProgressDialog::canceled, this, &GridExport::cancel);
    m_ticker->start();
    updateProgress();
    m_progress->show();
}

QProgressDialog* GridExport::progressDialog() const
{
    return m_progress;
}

void GridExport::updateProgress()
{
    if (m_progress)
        m_progress->setLabelText(QStringLiteral("Eksport do pliku %1\nZapisano: %2")
                                     .arg(QDir::toNativeSeparators(m_job.target), rowsText(rowsWritten())));
}

void GridExport::cancel()
{
    // The flag stops the loop between rows, and cancelOperation interrupts a fetch that is already
    // running.
    m_shared->cancelled.store(true);
    m_shared->database.cancelOperation();
}

qint64 GridExport::rowsWritten() const
{
    return m_shared->rows.load();
}

bool GridExport::isRunning() const
{
    return m_shared->running.load();
}

void GridExport::done(const TableWriteResult& result)
{
    // The worker has already cleared `running`, so this wait only lets the thread finish. The
    // order is: hide the dialog, report, emit finished, then delete later.
    m_thread->wait();
    m_ticker->stop();
    if (m_progress)
        m_progress->hide();
    if (m_report) {
        const QString file = QDir::toNativeSeparators(m_job.target);
        if (result.ok)
            Msg::information(QStringLiteral("Zapisano %1 do pliku %2.").arg(rowsText(result.rows), file));
        else if (result.cancelled)
            Msg::information(QStringLiteral("Eksport przerwano, plik %1 nie został zapisany.").arg(file));
        else
            Msg::error(result.error);
    }
    emit finished(result);
    deleteLater();
}

namespace {

// Asks for the target; `job` gets the file, its format and the sheet's name.
GridExport* startExport(GridExport::Job job, QWidget* window, const QString& title)
{
    // The file is proposed in the home directory, named after the title.
    const QString target = FileDialog::getSaveTableName(window, QDir::home().filePath(fileStem(title)));
    if (target.isEmpty())
        return nullptr;
    job.target = target;
    // The format follows the chosen extension, falling back to XLSX.
    job.format = tableFormatFromName(target).value_or(TableFormat::Xlsx);
    // The sheet takes the untrimmed title, not the file stem.
    job.sheetName = title;
    return new GridExport(job, window);
}

} // namespace

GridExport* ExportGrid(QTableView* view, QueryModel* model, const QString& title)
{
    db::Database* base = model->database();
    // Without a statement or a database, nothing is asked for and null is returned.
    if (model->sql().isEmpty() || !base)
        return nullptr;
    GridExport::Job job;
    job.connection = base->paramsOfThisRoute();
    job.sql = model->sql();
    job.params = model->params();
    job.columns = GridExportColumns(view, model);
    return startExport(job, view->window(), title);
}

GridExport* ExportRows(QWidget* window, const QString& title, const QList<TableColumn>& columns,
                       const TableRowSource& rows)
{
    GridExport::Job job;
    for (const TableColumn& c : columns)
        job.columns.append({QString(), ColumnSpec::Format::Text, c});
    job.rows = rows;
    return startExport(job, window, title);
}

QMenu* AddGridExportMenu(QTableView* view, const std::function<void()>& run)
{
    // The menu belongs to the view and is deleted with it.
    auto* menu = new QMenu(view);
    menu->setObjectName(view->objectName() + QStringLiteral("Menu"));
    QAction* action = menu->addAction(QStringLiteral("Eksportuj do pliku…"));
    action->setObjectName(QStringLiteral("ExportListItem"));
    QObject::connect(action, &QAction::triggered, view, run);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
    return menu;
}

QMenu* AddGridExportMenu(QTableView* view, QueryModel* model, const std::function<QString()>& title)
{
    // The title is evaluated only when the action runs.
    return AddGridExportMenu(view, [view, model, title] { ExportGrid(view, model, title()); });
}
