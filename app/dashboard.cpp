/*
 * Shows the four dashboard bar charts and opens the matching list when a bar is clicked. refresh()
 * starts a worker thread that opens its own attachment, reads the figures with
 * ReadDashboardFigures and posts them back to the window's thread. There present() turns each list
 * into a chart through barChart() and keeps a copy in m_figures, or failed() reports the error.
 * openBar() reads that copy, so a bar index always refers to the figures last shown. m_worker
 * doubles as the busy flag: while it is set, refresh() does nothing, and the destructor cancels
 * the read and waits for it.
 */
#include "app/dashboard.h"

#include "core/clock.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/launchers.h"
#include "services/modulewindows.h"
#include "ui/messages.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace {

// At most this many subjects get a bar; when more exist, the chart title gives both numbers.
constexpr int SubjectsShown = 10;
// Longer names are cut to exactly this many characters, the last one an ellipsis: a 40-character
// name shows its first 27 characters and '…'.
constexpr int NameLength = 28;

// Bar heights only; every figure the user reads comes from the exact amount.
double barHeight(db::Decimal amount)
{
    return double(amount.raw()) / double(db::Decimal::Factor);
}

// Two decimals in the user's locale, then the locale's currency symbol; tooltips show this text,
// not the bar height.
QString money(db::Decimal amount)
{
    const QLocale locale;
    return amount.toDisplay(locale, 2) + u' ' + locale.currencySymbol();
}

QString shortName(const QString& name)
{
    return name.size() > NameLength ? name.left(NameLength - 1) + u'…' : name;
}

QString monthName(const QDate& first)
{
    return QLocale().standaloneMonthName(first.month(), QLocale::LongFormat) + u' ' + QString::number(first.year());
}

// A chart of one bar set: `labels` under (or beside) the bars, `tips` shown
// over them, `clicked` with the bar's index.
QChart* barChart(const QString& title, bool horizontal, const QStringList& labels, const QList<double>& heights,
                 const QStringList& tips, const QColor& colour, QObject* owner, const std::function<void(int)>& clicked)
{
    // The caller owns the returned chart. The bar set, series and axes are handed to it and are
    // destroyed with it.
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(title);
    set->setColor(colour);
    for (double h : heights)
        set->append(h);
    // Both series types share the QAbstractBarSeries interface, so everything below works the same
    // for either orientation.
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    // Names beside the bars take the room they need; dates under the bars
    // stand upright so that fourteen of them fit.
    categories->setTruncateLabels(false);
    if (!horizontal)
        categories->setLabelsAngle(-90);
    auto* values = new QValueAxis;
    // The largest height sets the range; with no bars, or only zeros, top stays 0.
    double top = 0;
    for (double h : heights)
        top = qMax(top, h);
    // Ticks on whole, round steps (1, 2 or 5 times a power of ten, at least
    // 1), four or five of them: counts never repeat a label and amounts read
    // as 0, 20000, 40000 … instead of 37734, 75468 ….
    double step = 1;
    // Picks the smallest of 1, 2, 5 or 10 times the power of ten that is not below a quarter of
    // the top. For top = 150000: rough = 37500, power = 10000, and the loop goes 10000 → 20000 →
    // 50000, then stops because 50000 is not below 37500.
    if (top > 4) {
        const double rough = top / 4;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        step = power;
        for (const double m : {2.0, 5.0, 10.0})
            if (step < rough)
                step = m * power;
    }
    // Adds 5% headroom and rounds up to a whole step, never below one step. For top = 150000 and
    // step 50000: ceil(157500 / 50000) = 4, so the axis ends at 200000 with 5 ticks. For top = 0
    // it ends at 1 with 2 ticks.
    const double end = std::max(step, std::ceil(top * 1.05 / step) * step);
    values->setRange(0, end);
    values->setTickCount(int(std::lround(end / step)) + 1);
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);

    // The tips are copied into the lambda, so they outlive present(). The range check keeps a
    // stray index from reading past the list; leaving a bar hides the tooltip.
    QObject::connect(set, &QBarSet::hovered, owner, [tips](bool over, int index) {
        if (over && index >= 0 && index < tips.size())
            QToolTip::showText(QCursor::pos(), tips.at(index));
        else
            QToolTip::hideText();
    });
    // Both connections use `owner` as their context, so they go away with the window.
    QObject::connect(set, &QBarSet::clicked, owner, [clicked](int index) { clicked(index); });
    return chart;
}

} // namespace

Dashboard::Dashboard(QWidget* parent)
    : QWidget(parent), m_state(new QLabel(this)), m_refresh(new QPushButton(QStringLiteral("Odśwież"), this))
{
    setObjectName(QStringLiteral("Dashboard"));
    setWindowTitle(QStringLiteral("Pulpit"));
    m_state->setObjectName(QStringLiteral("StateLabel"));
    m_refresh->setObjectName(QStringLiteral("RefreshBtn"));
    connect(m_refresh, &QPushButton::clicked, this, &Dashboard::refresh);

    auto* top = new QHBoxLayout;
    top->addWidget(m_state, 1);
    top->addWidget(m_refresh);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        m_views[i] = new QChartView(this);
        m_views[i]->setObjectName(QStringLiteral("Chart%1").arg(i + 1));
        m_views[i]->setRenderHint(QPainter::Antialiasing);
        m_views[i]->setMinimumSize(360, 240);
        // A placeholder chart, so that replace() in present() always finds an old chart to delete.
        m_views[i]->setChart(new QChart);
        // Charts 0..3 fill a 2×2 grid row by row: index 2 goes to row 1, column 0.
        grid->addWidget(m_views[i], i / 2, i % 2);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid, 1);
    // The first read starts as soon as the window is built; ShowDashboard relies on this and
    // refreshes only windows that already existed.
    refresh();
}

Dashboard::~Dashboard()
{
    // A read still running posts its results to `this`. Cancelling its attachment lets it end
    // through the db::DbCancelled branch in refresh(), and the wait keeps the thread from
    // outliving the widgets.
    if (m_worker) {
        m_database->cancelOperation();
        m_worker->wait();
    }
}

void Dashboard::setBusy(bool busy)
{
    // Only the busy state sets the label here. present() and failed() write the final text, and
    // the worker's finished handler enables the button again.
    m_refresh->setEnabled(!busy);
    if (busy)
        m_state->setText(QStringLiteral("Wczytywanie danych…"));
}

void Dashboard::refresh()
{
    // One read at a time: a click or a ShowDashboard call during a read is ignored, not queued.
    if (m_worker)
        return;
    setBusy(true);
    // Each read gets a fresh attachment, shared with the worker lambda; m_database keeps it
    // reachable for the destructor's cancel.
    auto database = std::make_shared<db::Database>();
    m_database = database;
    // The connection settings and today's date are taken here, on the window's thread, and the
    // worker gets its own copies.
    const db::ConnectionParams params = DM().DB_Corvex.paramsOfThisRoute();
    const QDate today = rt::today();
    // The window waits for the worker before it goes, so `this` outlives it;
    // a result queued after the window went is dropped with it.
    m_worker = QThread::create([this, database, params, today] {
        try {
            database->open(params);
            const DashboardFigures figures = ReadDashboardFigures(*database, today);
            database->close();
            // The figures are copied into a queued call and shown on the window's thread, because
            // Qt widgets must not be touched from the worker.
            QMetaObject::invokeMethod(
                this, [this, figures] { present(figures); }, Qt::QueuedConnection);
        } catch (const db::DbCancelled&) {
        } catch (const db::DbError& e) {
            // A cancellation stays silent. Any other database error is turned into text before the
            // exception is gone and reported on the window's thread.
            const QString text = e.text();
            QMetaObject::invokeMethod(
                this, [this, text] { failed(text); }, Qt::QueuedConnection);
        }
    });
    m_worker->setParent(this);
    // Runs on the window's thread after the worker has ended. Clearing m_worker is what
    // isLoading() and the guard in refresh() read. The thread object is deleted later, not inside
    // its own signal.
    connect(m_worker, &QThread::finished, this, [this] {
        m_worker->deleteLater();
        m_worker = nullptr;
        m_refresh->setEnabled(true);
    });
    m_worker->start();
}

void Dashboard::failed(const QString& text)
{
    m_state->setText(QStringLiteral("Nie udało się odczytać danych pulpitu."));
    Msg::error(text);
    emit loaded(false);
}

void Dashboard::present(const DashboardFigures& f)
{
    // Kept so that openBar() maps each click to the figures the charts show, until the next read
    // replaces them.
    m_figures = f;
    const QLocale locale;
    // open(n) builds the click handler for chart n, which passes the bar index on to openBar().
    const auto open = [this](int chart) { return [this, chart](int index) { openBar(chart, index); }; };

    QStringList labels, tips;
    QList<double> heights;
    for (const DashboardFigures::Month& m : f.months) {
        labels.append(locale.toString(m.first, QStringLiteral("MM.yy")));
        heights.append(barHeight(m.booked));
        tips.append(QStringLiteral("%1: %2 (wpłat: %3)").arg(monthName(m.first), money(m.booked)).arg(m.payments));
    }
    // QChartView::setChart does not delete the chart it replaces, so the old one is deleted here
    // after the swap.
    const auto replace = [this](int i, QChart* chart) {
        QChart* old = m_views[i]->chart();
        m_views[i]->setChart(chart);
        delete old;
    };
    replace(0, barChart(QStringLiteral("Wpłaty w ostatnich 12 miesiącach"), false, labels, heights, tips,
                        QColor(0x2e, 0x7d, 0x32), this, open(0)));

    labels.clear(), tips.clear(), heights.clear();
    // Largest at the top: a horizontal chart draws its first bar lowest.
    for (qsizetype i = f.cycles.size() - 1; i >= 0; --i) {
        const DashboardFigures::Cycle& c = f.cycles.at(i);
        labels.append(shortName(c.name));
        heights.append(barHeight(c.outstanding));
        tips.append(
            QStringLiteral("%1: %2 zaległości (uczestników: %3)").arg(c.name, money(c.outstanding)).arg(c.debtors));
    }
    replace(1, barChart(QStringLiteral("Zaległości wg szkoleń (10 największych)"), true, labels, heights, tips,
                        QColor(0xc6, 0x28, 0x28), this, open(1)));

    labels.clear(), tips.clear(), heights.clear();
    // Only the first SubjectsShown subjects get a bar, again appended in reverse so that the most
    // enrolled one is on top.
    const qsizetype subjects = qMin<qsizetype>(f.subjects.size(), SubjectsShown);
    for (qsizetype i = subjects - 1; i >= 0; --i) {
        const DashboardFigures::Subject& s = f.subjects.at(i);
        labels.append(shortName(s.name));
        heights.append(s.enrolments);
        tips.append(QStringLiteral("%1: zapisów w %2 r.: %3").arg(s.name).arg(f.today.year()).arg(s.enrolments));
    }
    QString subjectTitle = QStringLiteral("Zapisy wg tematyki w %1 r.").arg(f.today.year());
    if (f.subjects.size() > SubjectsShown)
        subjectTitle += QStringLiteral(" (%1 z %2 tematyk)").arg(SubjectsShown).arg(f.subjects.size());
    replace(2, barChart(subjectTitle, true, labels, heights, tips, QColor(0x15, 0x65, 0xc0), this, open(2)));

    labels.clear(), tips.clear(), heights.clear();
    for (const DashboardFigures::Day& d : f.days) {
        labels.append(locale.toString(d.date, QStringLiteral("ddd d.MM")));
        heights.append(d.classes);
        tips.append(QStringLiteral("%1: zajęć: %2")
                        .arg(locale.toString(d.date, QStringLiteral("dddd d.MM.yyyy")))
                        .arg(d.classes));
    }
    replace(3, barChart(QStringLiteral("Zajęcia w najbliższych 14 dniach"), false, labels, heights, tips,
                        QColor(0xef, 0x6c, 0x00), this, open(3)));

    m_state->setText(QStringLiteral("Stan na %1. Kliknij słupek, aby otworzyć listę.")
                         .arg(locale.toString(f.today, QStringLiteral("d MMMM yyyy"))));
    // Emitted only after all four charts are swapped in.
    emit loaded(true);
}

void Dashboard::openBar(int chart, int index)
{
    // In every case the index is checked against the stored figures, so a click on an unknown bar
    // opens nothing.
    const DashboardFigures& f = m_figures;
    const QLocale locale;
    switch (chart) {
    case 0:
        if (index >= 0 && index < f.months.size()) {
            const QDate first = f.months.at(index).first;
            // From the first to the last day of the month: one month on, then one day back,
            // whatever the month's length.
            ShowPaymentsInPeriod(first, first.addMonths(1).addDays(-1));
        }
        break;
    case 1: {
        // The bars run from the smallest up.
        const qsizetype i = f.cycles.size() - 1 - index;
        if (i >= 0 && i < f.cycles.size()) {
            CycleSelection s;
            s.caption = QStringLiteral("Szkolenie: %1").arg(f.cycles.at(i).name);
            s.cycleId = f.cycles.at(i).id;
            ShowTrainingCycles(s);
        }
        break;
    }
    case 2: {
        // The reversal runs over the subjects shown, not over all of them: with 25 subjects and 10
        // shown, bar 0 is subjects[9].
        const qsizetype i = qMin<qsizetype>(f.subjects.size(), SubjectsShown) - 1 - index;
        if (i >= 0 && i < f.subjects.size()) {
            CycleSelection s;
            s.caption = QStringLiteral("Tematyka: %1, zapisy w %2 r.").arg(f.subjects.at(i).name).arg(f.today.year());
            s.subjectId = f.subjects.at(i).id;
            // Enrolments are limited to the calendar year of the figures' date, the same year the
            // chart counts.
            s.enrolledFrom = QDate(f.today.year(), 1, 1);
            s.enrolledTo = QDate(f.today.year(), 12, 31);
            ShowTrainingCycles(s);
        }
        break;
    }
    case 3:
        if (index >= 0 && index < f.days.size()) {
            CycleSelection s;
            s.caption = QStringLiteral("Zajęcia w dniu %1")
                            .arg(locale.toString(f.days.at(index).date, QStringLiteral("dd.MM.yyyy")));
            s.classDay = f.days.at(index).date;
            ShowTrainingCycles(s);
        }
        break;
    default:
        break;
    }
}

Dashboard* ShowDashboard()
{
    // Set by the factory only when ShowModuleWindow builds a new window. A new window already
    // reads its figures in its constructor, so only an existing one is refreshed.
    bool created = false;
    auto* window = qobject_cast<Dashboard*>(ShowModuleWindow(
        Dashboard::windowKey(),
        [&created] {
            created = true;
            return new Dashboard;
        },
        false));
    if (window && !created)
        window->refresh();
    return window;
}
