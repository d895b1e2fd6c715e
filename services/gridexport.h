#pragma once

#include "db/database.h"
#include "services/tablewriter.h"
#include "ui/querymodel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QProgressDialog;
class QTableView;
class QTimer;
class QThread;

// "Eksportuj do pliku…" of a grid: every row of the grid's statement (its
// filters and sort as they stand), the columns the grid shows in the order it
// shows them, with their captions and widths, to an XLSX or CSV file through
// the table writer. The rows are read and written on a worker thread with an
// attachment of its own, so the window answers throughout; past a second a
// progress dialog counts the rows and offers "Anuluj". The target is replaced
// only by a complete file; the outcome is reported in a message box.

// One column of a grid export: the query column it reads and how the grid
// shows it.
struct GridExportColumn
{
    QString field;
    ColumnSpec::Format format = ColumnSpec::Format::Text;
    TableColumn column;
};

// The columns `view` shows over `model`, in the order it shows them; widths
// from pixels to characters.
QList<GridExportColumn> GridExportColumns(const QTableView* view, const QueryModel* model);

// A value as the table writer takes it for a column of `format`: amounts,
// whole numbers, dates and date-times typed (a date the grid shows empty is
// empty), everything else the text the grid shows.
QVariant GridExportValue(const QVariant& raw, ColumnSpec::Format format);

// One export on its way. It ends by itself: it reports the outcome to the
// user (unless told not to), emits finished() and deletes itself later.
class GridExport : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        db::ConnectionParams connection;
        QString sql;
        QHash<QString, QVariant> params;
        QList<GridExportColumn> columns;
        // Rows a grid holds in memory (it has no statement): written in
        // place of reading `sql`, with the writer's columns of `columns`.
        // Called on the worker thread.
        TableRowSource rows;
        QString target;
        TableFormat format = TableFormat::Xlsx;
        QString sheetName;
    };
    // Starts at once; the progress dialog (after a second) belongs to
    // `window`.
    GridExport(const Job& job, QWidget* window);
    ~GridExport() override;

    // Stops reading and writing; the target stays as it was.
    void cancel();
    qint64 rowsWritten() const;
    bool isRunning() const;
    // Whether the outcome is shown in a message box (default: yes).
    void setReportToUser(bool on) { m_report = on; }
    QProgressDialog* progressDialog() const;

signals:
    void finished(const TableWriteResult& result);

private:
    struct Shared;
    void done(const TableWriteResult& result);
    void showProgress();
    void updateProgress();

    Job m_job;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
    QPointer<QWidget> m_window;
    QPointer<QProgressDialog> m_progress;
    QTimer* m_ticker;
    bool m_report = true;
};

// Asks for the file ("Eksportuj do pliku"), then starts the export of the
// grid's rows; `title` names the proposed file and the sheet. Null when no
// file was chosen or the grid has no statement.
GridExport* ExportGrid(QTableView* view, QueryModel* model, const QString& title);

// Asks for the file ("Eksportuj do pliku"), then writes `rows` (a grid's rows
// held in memory, handed over on the worker thread) in `columns` the same way.
// Null when no file was chosen.
GridExport* ExportRows(QWidget* window, const QString& title, const QList<TableColumn>& columns,
                       const TableRowSource& rows);

// The export command for a grid that is no ListGrid (the history viewer, the
// recipient picker, the SQL console): a pop-up menu on `view` with
// "Eksportuj do pliku…" (action `ExportListItem`). `title` gives the title at
// the time of the export.
QMenu* AddGridExportMenu(QTableView* view, QueryModel* model, const std::function<QString()>& title);
// The same command for a grid over a model of its own: `run` exports.
QMenu* AddGridExportMenu(QTableView* view, const std::function<void()>& run);
