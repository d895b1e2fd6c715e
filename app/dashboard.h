#pragma once

#include "app/dashboarddata.h"

#include <QWidget>
#include <memory>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QThread;

namespace db {
class Database;
}

// The dashboard "Pulpit": payments booked per month over the last 12 months,
// the outstanding amount of the ten cycles owed most, enrolments per subject
// this year and classes per day for the next 14 days, as bar charts. The
// figures are read on a worker thread with an attachment of its own, so the
// window answers while they load; each bar names its figure in its tooltip,
// and a click on it opens the list behind it (the payments of that month, the
// cycle, the cycles of that subject, the cycles with classes on that day).
// A child window of the main window (permission P45).
class Dashboard : public QWidget
{
    Q_OBJECT

public:
    static QString windowKey() { return QStringLiteral("Dashboard"); }

    explicit Dashboard(QWidget* parent = nullptr);
    ~Dashboard() override;

    // Reads the figures again (also on "Odśwież").
    void refresh();
    bool isLoading() const { return m_worker != nullptr; }
    const DashboardFigures& figures() const { return m_figures; }

    // What a click on bar `index` of chart `chart` (0..3, in the order above) opens.
    void openBar(int chart, int index);

signals:
    // The figures arrived and the charts show them (ok), or reading failed.
    void loaded(bool ok);

private:
    void present(const DashboardFigures& figures);
    void failed(const QString& text);
    void setBusy(bool busy);

    QChartView* m_views[4] = {};
    QLabel* m_state;
    QPushButton* m_refresh;
    DashboardFigures m_figures;
    QThread* m_worker = nullptr;
    std::shared_ptr<db::Database> m_database;
};

// Opens the dashboard as a module window of the main window, or brings it
// forward (and refreshes it) when it is open.
Dashboard* ShowDashboard();
