#pragma once

#include "payments/overduereport.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class MoneyEdit;

namespace db {
class Database;
}

// Reads the overdue report on a worker thread with its own attachment. A new
// run cancels the statement of the one before (and drops its result), as
// the lists do; only the newest run reports.
class OverdueLoader : public QObject
{
    Q_OBJECT

public:
    explicit OverdueLoader(QObject* parent = nullptr);
    ~OverdueLoader() override;

    void start(const QDate& asOf);
    void cancel();
    bool running() const { return m_running; }

signals:
    // The first rows of the report in its default order, while the rest is
    // read; `loaded` brings them all.
    void firstRows(const QVector<OverdueRow>& rows);
    void loaded(const QVector<OverdueRow>& rows);
    void failed(const QString& serverText);
    void cancelled();

private:
    struct Run
    {
        std::atomic<bool> stop{false};
        QMutex mutex;
        db::Database* base = nullptr; // while the statement runs
    };
    void stopRun(const std::shared_ptr<Run>& run);

    std::shared_ptr<Run> m_current;
    QList<QThread*> m_threads;
    quint64 m_generation = 0;
    bool m_running = false;
};

// The rows of the report that pass the filter, in the chosen order, with
// the result of the last bulk reminder per row.
class OverdueModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // The column after the report's own: what happened to the reminder.
    static constexpr int ResultColumn = overdue::ColumnCount;

    void setRows(QVector<OverdueRow> rows);
    void setFilter(const overdue::Filter& filter);
    const overdue::Filter& filter() const { return m_filter; }
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    const QVector<OverdueRow>& allRows() const { return m_all; }
    const QVector<OverdueRow>& shownRows() const { return m_shown; }
    const OverdueRow& row(int row) const { return m_shown[row]; }
    void setResult(int enrolmentId, const QString& text);
    // A reminder went out today to the row of `enrolmentId`.
    void setReminded(int enrolmentId, const QDate& day);
    QString result(int enrolmentId) const { return m_results.value(enrolmentId); }
    bool hasResults() const { return !m_results.isEmpty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A cell as the grid shows it.
    static QString text(const OverdueRow& row, int column);

private:
    void refresh();

    QVector<OverdueRow> m_all;   // in the chosen order
    QVector<OverdueRow> m_shown; // those the filter accepts
    overdue::Filter m_filter;
    int m_sortColumn = overdue::DaysOverdue;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    QHash<int, QString> m_results;
};

// "Zaległe płatności": who is behind with his payments, across every cycle,
// as of a date, with filters, a totals row and sorting by every column. A
// double-click (or Enter) opens the participant's payments; the selected
// participants can be sent their payment reminders at once.
class OverduePayments : public QWidget
{
    Q_OBJECT

public:
    static QString windowKey() { return QStringLiteral("OverduePayments"); }

    explicit OverduePayments(QWidget* parent = nullptr);
    ~OverduePayments() override;

    OverdueModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }
    OverdueLoader* loader() const { return m_loader; }
    // Reads the report again as of the chosen date.
    void reload();
    // Stops a running load; the rows shown before stay.
    void cancelLoad();
    // "Wyślij przypomnienia do zaznaczonych": the payment reminder of each
    // selected row to the participant, one message each, in the background;
    // each row's result shows in the result column.
    void sendReminders();
    // "Eksportuj do pliku…" of the grid: the rows as the grid shows them
    // (filters and order as they stand, without the totals row) to an XLSX
    // or CSV file, in the background; the result column comes along once a
    // sending has filled it.
    void exportRows();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void fillChoices();
    void showTotals();
    void loaded(const QVector<OverdueRow>& rows);
    void setLoading(bool on);
    void openPayments();

    QDateEdit* m_asOf;
    QComboBox* m_cycle;
    QComboBox* m_place;
    MoneyEdit* m_minimum;
    QSpinBox* m_days;
    QCheckBox* m_withoutReminder;
    QSpinBox* m_reminderDays;
    QPushButton* m_refresh;
    QPushButton* m_cancel;
    QPushButton* m_send;
    QLabel* m_state;
    QTableView* m_grid;
    QTableView* m_totals;
    OverdueModel* m_model;
    QAbstractTableModel* m_totalsModel;
    OverdueLoader* m_loader;
    bool m_shownOnce = false;
    bool m_partial = false; // the model holds only the first rows of the report
};

// Opens the report as a module window of the main window, or brings it
// forward; the user needs P45 (reports) and P80 (the payments).
OverduePayments* ShowOverduePayments();
