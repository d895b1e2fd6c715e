#pragma once

#include "services/attendance.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The attendance grid of one cycle: a row per participant and a last row
// with the number present per class; a column per class, then the
// participant's classes attended, hours and percent of the cycle's hours.
class AttendanceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit AttendanceModel(AttendanceBook* book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Grid position of a cell → book indexes; -1 outside the class cells.
    int participantOf(const QModelIndex& index) const;
    int classOf(const QModelIndex& index) const;
    QModelIndex cellIndex(int participant, int cls) const;

    // Tells the views that the marks of the book changed.
    void refresh();

private:
    AttendanceBook* m_book;
};

// "Obecność na zajęciach" of a training cycle, modal. Keyboard first: the
// arrows move, Space toggles present / absent, digits type the minutes of a
// present participant, Delete clears the cell, Ctrl+Z undoes the last change
// before saving, "Wszyscy obecni" ticks the current class for everyone who
// has not resigned. "Zapisz" writes the changes in one transaction;
// "Anuluj", Esc and the close box ask before discarding changes. Read-only
// without P42 or while another workstation holds the cycle's attendance.
class Edit_Attendance : public QDialog
{
    Q_OBJECT

public:
    // Reads the cycle (database errors are thrown).
    Edit_Attendance(int cycleId, bool readOnly, QWidget* parent = nullptr);
    ~Edit_Attendance() override;

    AttendanceBook& book() { return m_book; }
    QTableView* grid() const { return m_grid; }
    bool readOnly() const { return m_readOnly; }

    // The actions of the keys and buttons, on the current cell.
    void toggleCurrent();
    void typeDigit(int digit);
    void clearCurrent();
    void allPresent();
    void undo();
    bool save();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Change
    {
        int participant;
        int cls;
        AttendanceMark before;
    };
    // Applies changes as one undo step.
    void apply(const QList<std::pair<std::pair<int, int>, AttendanceMark>>& marks);
    void currentChanged();
    void noteEdited();
    void updateSummary();

    int m_cycleId;
    bool m_readOnly;
    AttendanceBook m_book;
    AttendanceModel* m_model;
    QTableView* m_grid;
    QLineEdit* m_note;
    QLabel* m_summary;
    QPushButton* m_allPresent;
    QPushButton* m_save;
    QList<QList<Change>> m_undo;
    QString m_typed; // the digits typed into the current cell
};

// Opens the attendance of cycle `cycleId`: P40 to open, P42 to change, and
// the cycle's attendance lock ("ORV_ATTENDANCE", cycle) to change it; held
// elsewhere, the window opens read-only. Returns true when changes were saved.
bool ShowAttendance(int cycleId);
