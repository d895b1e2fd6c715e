/*
 * Serves the rows of one SQL statement to Qt views in batches, either reading a db::Query in the
 * calling thread or handing the statement to a db::ListLoader whose opened, fetched and failed
 * signals come back into the worker slots. setQuery() and reload() go through run(), which picks
 * runDirect() or runOnWorker() by loading mode. canFetchMore() and fetchMore() grow m_rows by up
 * to m_batch rows at a time. setFields() maps shown ColumnSpecs to query columns by upper-cased
 * name, and data() formats the raw values through format(). In worker mode, m_generation and the
 * pending flags decide which worker results are still wanted.
 */
#include "ui/querymodel.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/listloader.h"

QueryModel::QueryModel(db::Database* database, QObject* parent) : QAbstractTableModel(parent), m_query(database) {}

QueryModel::~QueryModel() = default;

void QueryModel::setLoading(Loading loading)
{
    // Setting the same mode does nothing; otherwise clear() empties the model and cancels
    // outstanding worker work before the mode changes.
    if (loading == m_loading)
        return;
    clear();
    m_loading = loading;
    // The loader is created once, parented to the model, and kept even after a switch back to
    // direct mode.
    if (loading == Loading::Worker && !m_loader) {
        m_loader = new db::ListLoader(this);
        connect(m_loader, &db::ListLoader::opened, this, &QueryModel::workerOpened);
        connect(m_loader, &db::ListLoader::fetched, this, &QueryModel::workerFetched);
        connect(m_loader, &db::ListLoader::failed, this, &QueryModel::workerFailed);
    }
}

bool QueryModel::allFetched() const
{
    // Worker mode is complete only when the last batch has arrived and no new run is pending;
    // direct mode is complete once the query is no longer active.
    return m_loading == Loading::Worker ? m_atEnd && !m_pendingRun : !m_query.isActive();
}

void QueryModel::setFields(const QStringList& names)
{
    m_fieldNames = names;
    // Names are kept upper-cased so that value(), findRow() and the column mapping match
    // case-insensitively, while m_fieldNames keeps the statement's spelling for headers.
    m_fields.clear();
    for (const QString& f : names)
        m_fields.append(f.toUpper());
    m_sourceIndex.clear();
    // A column whose field is missing from the result maps to -1, which data() shows as empty.
    for (const ColumnSpec& c : std::as_const(m_columns))
        m_sourceIndex.append(m_fields.indexOf(c.field.toUpper()));
}

void QueryModel::setColumns(const QVector<ColumnSpec>& columns)
{
    beginResetModel();
    m_columns.clear();
    // Hidden columns are dropped here, so view column numbers index m_columns directly. The
    // mapping uses the current m_fields, which may be empty before the first run; setFields()
    // rebuilds it after each run.
    for (const ColumnSpec& c : columns)
        if (c.visible)
            m_columns.append(c);
    m_sourceIndex.clear();
    for (const ColumnSpec& c : std::as_const(m_columns))
        m_sourceIndex.append(m_fields.indexOf(c.field.toUpper()));
    endResetModel();
}

bool QueryModel::setQuery(const QString& sql, const QHash<QString, QVariant>& params)
{
    m_sql = sql;
    m_params = params;
    return run();
}

bool QueryModel::reload()
{
    return run();
}

void QueryModel::clear()
{
    // Cancel only while the worker may still send something. The reset flags then make any stale
    // signal fail the pending checks in the worker slots.
    if (m_loader && (m_pendingRun || m_pendingFetch || !m_atEnd))
        m_loader->cancel();
    m_pendingRun = m_pendingFetch = false;
    m_atEnd = true;
    beginResetModel();
    m_query.close();
    m_rows.clear();
    endResetModel();
}

bool QueryModel::run()
{
    if (m_loading == Loading::Worker) {
        runOnWorker();
        return true;
    }
    return runDirect();
}

void QueryModel::runOnWorker()
{
    db::Database* base = m_query.database();
    // A missing database is reported through the normal failure path. m_pendingRun is set first
    // because workerFailed() ignores calls when nothing is pending.
    if (!base) {
        m_pendingRun = true;
        workerFailed(m_generation, QStringLiteral("Brak połączenia z bazą danych"));
        return;
    }
    const db::ConnectionParams params = base->paramsOfThisRoute();
    m_pendingRun = true;
    m_pendingFetch = false;
    // Each start returns a new generation, and the worker slots drop results tagged with an older
    // one; this is how a newer run supersedes an older one. The old rows stay in m_rows until
    // workerOpened() replaces them.
    m_generation = m_loader->start(params, m_sql, m_params, m_batch);
}

void QueryModel::workerOpened(quint64 generation, const QStringList& fields, const QVector<QVector<QVariant>>& rows,
                              bool atEnd)
{
    // Late results of a cancelled or superseded run are dropped.
    if (generation != m_generation || !m_pendingRun)
        return;
    beginResetModel();
    setFields(fields);
    m_rows = rows;
    m_atEnd = atEnd;
    m_pendingRun = false;
    endResetModel();
    emit loaded(true);
}

void QueryModel::workerFetched(quint64 generation, const QVector<QVector<QVariant>>& rows, bool atEnd)
{
    if (generation != m_generation || !m_pendingFetch)
        return;
    m_pendingFetch = false;
    m_atEnd = atEnd;
    if (!rows.isEmpty()) {
        // Example: with 100 rows loaded and 40 arriving, rows 100 to 139 are announced.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows += rows;
        endInsertRows();
    }
    emit fetched();
}

void QueryModel::workerFailed(quint64 generation, const QString& text)
{
    if (generation != m_generation || !(m_pendingRun || m_pendingFetch))
        return;
    // A failed run may empty the model and answers with loaded(false). A failed batch keeps its
    // rows and answers with fetched().
    const bool wasRun = m_pendingRun;
    m_pendingRun = m_pendingFetch = false;
    m_atEnd = true;
    if (wasRun && !m_keepRowsOnFailure) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    emit failed(text);
    if (wasRun)
        emit loaded(false);
    else
        emit fetched();
}

bool QueryModel::runDirect()
{
    beginResetModel();
    // With m_keepRowsOnFailure, the old rows and field names are saved so that a failure can
    // restore them. One model reset spans the whole run.
    QVector<QVector<QVariant>> previousRows;
    const QStringList previousFields = m_fieldNames;
    if (m_keepRowsOnFailure)
        previousRows.swap(m_rows);
    m_rows.clear();
    bool ok = true;
    QString error;
    try {
        m_query.setSql(m_sql);
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            m_query.bind(it.key(), it.value());
        m_query.open();
        setFields(m_query.fieldNames());
        // Only the first batch is read here; fetchMore() reads the rest while the query stays
        // active.
        for (int i = 0; i < m_batch && m_query.next(); ++i)
            m_rows.append(m_query.row());
    } catch (const db::DbError& e) {
        m_query.close();
        ok = false;
        error = e.text();
        // Rows read before the failure are not the statement's result.
        m_rows.clear();
        // Restoring previousFields also rebuilds m_sourceIndex for the old columns.
        if (m_keepRowsOnFailure) {
            setFields(previousFields);
            m_rows.swap(previousRows);
        }
    }
    endResetModel();
    if (!ok)
        emit failed(error);
    emit loaded(ok);
    return ok;
}

int QueryModel::sourceColumn(int column) const
{
    // Without ColumnSpecs, view columns map one to one onto query columns, and out-of-range ones
    // give -1 below.
    if (m_columns.isEmpty())
        return column;
    return m_sourceIndex.value(column, -1);
}

QVariant QueryModel::value(int row, const QString& field) const
{
    const int i = m_fields.indexOf(field.toUpper());
    if (row < 0 || row >= m_rows.size() || i < 0)
        return {};
    return m_rows[row].value(i);
}

int QueryModel::findLoadedRow(const QString& field, const QVariant& wanted) const
{
    const int i = m_fields.indexOf(field.toUpper());
    if (i < 0)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].value(i) == wanted)
            return row;
    return -1;
}

int QueryModel::findRow(const QString& field, const QVariant& wanted)
{
    const int i = m_fields.indexOf(field.toUpper());
    if (i < 0)
        return -1;
    if (m_loading == Loading::Worker)
        return findLoadedRow(field, wanted);
    // Direct mode reads further batches until the value turns up or the query is exhausted; each
    // fetched batch is inserted into the model as it arrives.
    for (int row = 0;; ++row) {
        if (row >= m_rows.size()) {
            if (!canFetchMore())
                return -1;
            fetchMore();
            // Stops when a fetch added nothing, for example after a read error, instead of looping
            // on the same row.
            if (row >= m_rows.size())
                return -1;
        }
        if (m_rows[row].value(i) == wanted)
            return row;
    }
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_columns.isEmpty() ? int(m_fields.size()) : int(m_columns.size());
}

QString QueryModel::fieldOf(int column) const
{
    if (m_columns.isEmpty())
        return m_fieldNames.value(column);
    return m_columns.value(column).field;
}

bool QueryModel::isNoDate(const QVariant& value)
{
    if (value.isNull())
        return true;
    // A QDateTime is reduced to its date. Other types go through toDate(); a value that does not
    // convert yields an invalid date, which counts as no date.
    const QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    return !d.isValid() || d <= QDate(1906, 11, 4);
}

QString QueryModel::format(const QVariant& value, ColumnSpec::Format format, const QLocale& locale)
{
    if (value.isNull())
        return {};
    switch (format) {
    case ColumnSpec::Format::Money:
        // Money accepts a db::Decimal or any value whose text parses as one; anything else shows
        // its raw text.
        if (value.metaType() == QMetaType::fromType<db::Decimal>())
            return value.value<db::Decimal>().toDisplay(locale, 2);
        if (const auto d = db::Decimal::parse(value.toString()))
            return d->toDisplay(locale, 2);
        return value.toString();
    case ColumnSpec::Format::Date:
        if (isNoDate(value))
            return {};
        return locale.toString(value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate(),
                               QLocale::ShortFormat);
    case ColumnSpec::Format::Time:
        return value.toTime().toString(QStringLiteral("HH:mm"));
    case ColumnSpec::Format::TimeSpaced:
        return value.toTime().toString(QStringLiteral("HH' : 'mm"));
    case ColumnSpec::Format::DateTime:
        return locale.toString(value.toDateTime(), QLocale::ShortFormat);
    case ColumnSpec::Format::Integer:
        return QString::number(value.toLongLong());
    case ColumnSpec::Format::Text:
        break;
    }
    // Text columns, and models without ColumnSpecs, still render decimals, dates and times by
    // their runtime type, so plain query dates also hide no-dates.
    if (value.metaType() == QMetaType::fromType<db::Decimal>())
        return value.value<db::Decimal>().toString();
    if (value.typeId() == QMetaType::QDate)
        return isNoDate(value) ? QString() : locale.toString(value.toDate(), QLocale::ShortFormat);
    if (value.typeId() == QMetaType::QTime)
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    if (value.typeId() == QMetaType::QDateTime)
        return locale.toString(value.toDateTime(), QLocale::ShortFormat);
    return value.toString();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int src = sourceColumn(index.column());
    if (src < 0)
        return {};
    const QVariant& v = m_rows[index.row()].value(src);
    // Without ColumnSpecs every cell uses Text format.
    const ColumnSpec::Format fmt = m_columns.isEmpty() ? ColumnSpec::Format::Text : m_columns[index.column()].format;
    switch (role) {
    case Qt::DisplayRole:
        return format(v, fmt);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // An explicit alignment wins and always gets vertical centring. Otherwise Money and
        // Integer columns, and decimal values in a model without columns, align right.
        if (!m_columns.isEmpty() && m_columns[index.column()].alignment)
            return int(m_columns[index.column()].alignment | Qt::AlignVCenter);
        if (fmt == ColumnSpec::Format::Money || fmt == ColumnSpec::Format::Integer ||
            (m_columns.isEmpty() && v.metaType() == QMetaType::fromType<db::Decimal>()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (m_columns.isEmpty())
        return m_fieldNames.value(section);
    return m_columns.value(section).caption;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid())
        return false;
    // A worker model offers more only when no run or batch is outstanding, so scrolling cannot
    // request the same batch twice.
    if (m_loading == Loading::Worker)
        return !m_atEnd && !m_pendingRun && !m_pendingFetch;
    return m_query.isActive();
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    if (m_loading == Loading::Worker) {
        if (canFetchMore(parent)) {
            // Marking the batch pending before the request keeps canFetchMore() false until
            // workerFetched() or workerFailed() clears the flag.
            m_pendingFetch = true;
            m_loader->fetch(m_generation, m_batch);
        }
        return;
    }
    if (parent.isValid() || !m_query.isActive())
        return;
    QVector<QVector<QVariant>> batch;
    QString error;
    try {
        // A read error ends the batch, but rows read before it are still inserted, and failed()
        // reports the error afterwards.
        for (int i = 0; i < m_batch && m_query.next(); ++i)
            batch.append(m_query.row());
    } catch (const db::DbError& e) {
        error = e.text();
    }
    if (!batch.isEmpty()) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
        m_rows += batch;
        endInsertRows();
    }
    if (!error.isEmpty())
        emit failed(error);
}
