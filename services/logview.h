#pragma once

#include <QDialog>
#include <QHash>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QueryModel;

// The viewer's statement for its filters (empty: not filtered by it), newest first.
struct LogStatement
{
    QString sql;
    QHash<QString, QVariant> params;
};
LogStatement LogQuery(const QString& tableName, int idTable, const QString& search, const QString& operatorName,
                      const QString& table);
// The statements of the viewer's user and table lists.
inline const QString LogOperatorsSql = QStringLiteral("Select Distinct(OPERATOR) From Log");
inline const QString LogTablesSql = QStringLiteral("Select Distinct(TableName) From Log");

// The history viewer "Historia czynności": the operation log, newest first,
// filtered by a search text, a user and a table, or limited to one record
// through the hidden fields TABLENAME and ID_Table.
class LogView : public QDialog
{
    Q_OBJECT

public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Limits the viewer to one table (any letter case) and one record id.
    void setRecord(int recordId, const QString& tableName);

    // Re-runs the log query with the current filters.
    void runQuery();
    QueryModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillLists();
    void showDetails(int row);

    QLineEdit* m_search;
    QComboBox* m_operators;
    QComboBox* m_tables;
    // The record whose history is shown (none: 0 and empty); the hidden
    // fields show them.
    int m_recordId = 0;
    QString m_table;
    QLineEdit* m_tableName;
    QLineEdit* m_idTable;
    QPushButton* m_exit;
    QTableView* m_grid;
    QPlainTextEdit* m_content;
    QueryModel* m_model;
    bool m_listsFilled = false;
    bool m_filling = false;
};

// Opens the history viewer modally: the whole log when recordId is below 1
// (permission P5), otherwise the history of one record (P6).
void OpenHistory(int recordId, const QString& tableName);
