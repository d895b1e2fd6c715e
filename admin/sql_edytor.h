#pragma once

#include <QDialog>
#include <QKeyCombination>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class QueryModel;
namespace rt {
class Timer;
}

// "SQL Edytor": a support tool that runs any SQL text against the program's
// database and shows the result in a grid. The window closes itself shortly
// after it is shown unless the support person unlocks it with UnlockKey in
// the query text; once unlocked it stays so for the rest of the run.
//
// "Open" reads through a batch-fetching model on a worker attachment, so a
// large table opens at once and a slow statement never freezes the program.
// "ExecSQL" runs the text on the shared connection in a transaction of its
// own that is committed at once, or rolled back when the statement fails.
class SQL_Edytor : public QDialog
{
    Q_OBJECT

public:
    explicit SQL_Edytor(QWidget* parent = nullptr);
    ~SQL_Edytor() override;

    // Released in the query text, it keeps the window open. Deliberately a
    // chord that nobody types by accident, and named in no caption.
    static constexpr QKeyCombination UnlockKey{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F12};
    // The automatic close after showing, in milliseconds.
    static constexpr int CloseAfterMs = 3000;

    bool isUnlocked() const { return m_unlocked; }
    QueryModel* model() const { return m_model; }

    // "Open": runs the query text into the grid (the rows arrive shortly).
    void openQuery();
    // "ExecSQL": runs the query text and commits; false when it failed (the
    // server's text has been shown and nothing of it stays).
    bool execSql();
    // "For Log": column widths that suit the operation log.
    void fitLogColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* addButton(const QString& name, const QString& caption);
    QPushButton* addQueryButton(const QString& name, const QString& caption, const QStringList& lines);
    void copyFieldName(int section);

    QPlainTextEdit* SQL1;
    QPlainTextEdit* SQL2;
    QTableView* DBGrid1;
    QueryModel* m_model;
    rt::Timer* Timer1;
    bool m_unlocked = false;
};

// Shows the console modally over `owner`: created on first use and kept
// (with its texts, result and lock state) as long as `owner` lives.
void OpenSqlEditor(QWidget* owner);
