#pragma once

#include "db/query.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QVector>

namespace db {
class Database;
class ListLoader;
} // namespace db

// How a grid column shows its value.
struct ColumnSpec
{
    enum class Format {
        Text,
        Integer,
        Money,      // "# ### ##0.00"
        Date,       // empty for NULL and for dates not later than 1906-11-04
        Time,       // "HH:MM"
        TimeSpaced, // "HH : MM"
        DateTime,
    };

    QString field;
    QString caption;
    int width = 100;
    Format format = Format::Text;
    bool visible = true;
    // Empty: numbers right, everything else left.
    Qt::Alignment alignment = {};
};

// A table model over one query that reads its rows in batches as the view
// scrolls, like a data-aware grid: opening a long list reads only the first
// screen. Column values stay raw in Qt::EditRole and are formatted for display.
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit QueryModel(db::Database* database, QObject* parent = nullptr);
    ~QueryModel() override;

    // Direct: the statement runs on the given connection in the calling
    // thread and every call returns with its rows. Worker: it runs on a worker
    // thread with its own attachment to the same database (see ListLoader);
    // setQuery() and fetchMore() return at once, the rows arrive later
    // (loaded(), rowsInserted()), a newer run cancels an older one, and the
    // rows shown stay those of the previous run until the new ones arrive.
    enum class Loading { Direct, Worker };
    void setLoading(Loading loading);
    Loading loading() const { return m_loading; }
    // A run or a batch is on its way (worker loading).
    bool isLoading() const { return m_pendingRun || m_pendingFetch; }
    // The worker of this model (null with direct loading), for tests.
    db::ListLoader* loader() const { return m_loader; }

    // Columns to show; without them every column of the query is shown as text.
    void setColumns(const QVector<ColumnSpec>& columns);
    const QVector<ColumnSpec>& columns() const { return m_columns; }

    // Sets the statement and its parameters and runs it. Returns false (and
    // emits failed()) when the database refuses it; the model is then empty.
    // With worker loading it returns true at once and reports through
    // loaded() and failed().
    bool setQuery(const QString& sql, const QHash<QString, QVariant>& params = {});
    // Runs the same statement again.
    bool reload();
    void clear();
    QString sql() const { return m_sql; }
    const QHash<QString, QVariant>& params() const { return m_params; }
    db::Database* database() const { return m_query.database(); }
    // The query column a shown column reads (its field name as the statement
    // names it); empty before the first run of a model without columns.
    QString fieldOf(int column) const;

    // When set, a run that fails leaves the rows of the previous run on
    // show (no further rows of it are read); otherwise the model is emptied.
    void setKeepRowsOnFailure(bool on) { m_keepRowsOnFailure = on; }

    void setBatchSize(int rows) { m_batch = qMax(1, rows); }
    int fetchedRows() const { return int(m_rows.size()); }
    bool allFetched() const;

    // Raw value of a column of the query by name (also columns not shown).
    QVariant value(int row, const QString& field) const;
    // Reads on until a row whose `field` equals `value` is loaded; -1 if none.
    // With worker loading only the rows loaded so far are searched.
    int findRow(const QString& field, const QVariant& value);
    int findLoadedRow(const QString& field, const QVariant& value) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    static QString format(const QVariant& value, ColumnSpec::Format format, const QLocale& locale = QLocale());
    // The date rule of every date column and date field: NULL and dates not
    // later than 1906-11-04 count as no date.
    static bool isNoDate(const QVariant& value);

signals:
    void failed(const QString& serverText);
    // A run delivered its first rows (ok) or failed; emitted for direct
    // loading too.
    void loaded(bool ok);
    // A further batch arrived (worker loading).
    void fetched();

private:
    bool run();
    bool runDirect();
    void runOnWorker();
    void setFields(const QStringList& names);
    void workerOpened(quint64 generation, const QStringList& fields, const QVector<QVector<QVariant>>& rows,
                      bool atEnd);
    void workerFetched(quint64 generation, const QVector<QVector<QVariant>>& rows, bool atEnd);
    void workerFailed(quint64 generation, const QString& text);
    int sourceColumn(int column) const;

    db::Query m_query;
    QString m_sql;
    QHash<QString, QVariant> m_params;
    QVector<ColumnSpec> m_columns;
    QVector<int> m_sourceIndex; // query column of each shown column
    QStringList m_fields;
    QStringList m_fieldNames; // as the statement names them
    QVector<QVector<QVariant>> m_rows;
    int m_batch = 100;

    Loading m_loading = Loading::Direct;
    db::ListLoader* m_loader = nullptr;
    quint64 m_generation = 0;
    bool m_pendingRun = false;
    bool m_pendingFetch = false;
    bool m_atEnd = true;
    bool m_keepRowsOnFailure = false;
};
