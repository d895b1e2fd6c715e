#pragma once

#include "services/clashes.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QueryModel;

// The drawing of the calendar: a week (Monday to Sunday in columns, 7:00 to
// 22:00 in half-hour rows) or a month (six weeks of day cells), classes as
// blocks; clashing ones carry a red frame and a marker. Tooltips describe a
// class and its clashes; a double-click on a class reports it.
class CalendarView : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { Week, Month };
    static constexpr int FirstHour = 7;
    static constexpr int LastHour = 22;

    explicit CalendarView(QWidget* parent = nullptr);

    void setContent(Mode mode, const QDate& first, const QList<ScheduledClass>& classes,
                    const QHash<int, QList<Clash>>& clashes);
    Mode mode() const { return m_mode; }
    QDate firstDay() const { return m_first; }
    int dayCount() const { return m_mode == Mode::Week ? 7 : 42; }

    // The class drawn at `pos` (its id), 0 when none.
    int classAt(const QPoint& pos) const;
    // Where class `id` is drawn (empty when it is not).
    QRect rectOf(int id) const;
    // What the tooltip of class `id` says.
    QString describe(int id) const;

signals:
    void classActivated(int id, int cycleId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Block
    {
        int index; // in m_classes
        QRect rect;
    };
    void layoutBlocks();
    void paintWeek(QPainter& p);
    void paintMonth(QPainter& p);
    void paintBlock(QPainter& p, const Block& block, bool compact);
    QRect weekArea() const;
    QRect dayColumn(int day) const;
    int yOf(const QTime& time) const;

    Mode m_mode = Mode::Week;
    QDate m_first;
    QList<ScheduledClass> m_classes;
    QHash<int, QList<Clash>> m_clashes;
    QList<Block> m_blocks;
    QHash<int, int> m_hidden; // month view: day index -> classes not drawn
};

// "Kalendarz zajęć": the classes of all cycles by week or month, filtered by
// instructor, place, group, cycle and device, read off the window's thread;
// clashes under the schedule's rules are marked; a double-click opens the
// class editor and the calendar reloads after a save. With an instructor
// chosen, his classes can be exported as a calendar file.
class ClassCalendar : public QWidget
{
    Q_OBJECT

public:
    explicit ClassCalendar(QWidget* parent = nullptr);
    ~ClassCalendar() override;

    CalendarView* view() const { return m_view; }
    void setMode(CalendarView::Mode mode);
    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    // The first and last day the view shows.
    QDate rangeStart() const;
    QDate rangeEnd() const;

    // Reads the shown range again (off the window's thread).
    void reload();
    bool isLoading() const;
    // Every class of the range, whatever the filters, and their clashes.
    const QList<ScheduledClass>& classes() const { return m_classes; }
    const QHash<int, QList<Clash>>& clashes() const { return m_clashes; }
    // The classes the filters let through.
    QList<ScheduledClass> shownClasses() const;

    // "Eksportuj do kalendarza (.ics)" for the chosen instructor.
    void exportInstructor();
    void openClass(int id, int cycleId);

signals:
    // A load of the range ended and the view shows it.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void step(int direction);
    void fillFilters();
    void rowsArrived(bool ok);
    void finishLoad();
    void applyFilters();
    void updateCaption();

    CalendarView* m_view;
    QueryModel* m_model;
    QDate m_date;
    CalendarView::Mode m_mode = CalendarView::Mode::Week;
    QList<ScheduledClass> m_classes;
    QHash<int, QList<Clash>> m_clashes;
    QHash<int, QString> m_deviceNames; // from the device filter's list
    bool m_filled = false;
    QPushButton* m_week;
    QPushButton* m_month;
    QDateEdit* m_chooser;
    QLabel* m_range;
    QLabel* m_status;
    QComboBox* m_worker;
    QComboBox* m_place;
    QComboBox* m_group;
    QComboBox* m_cycle;
    QComboBox* m_device;
    QPushButton* m_export;
};

// Opens the calendar window of the main window (or brings it forward).
void ShowClassCalendar();
