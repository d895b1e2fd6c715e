// The dashboard "Pulpit": its figures against a table of cases in a real
// database (partly paid, overpaid, resigned, a discount, enrolled twice, an
// installment due tomorrow, months and days at the edges of their ranges), the
// outstanding amounts against the overdue report's rows, a load that leaves
// the window answering, and a click on a bar that opens the list behind it.
#include "app/dashboard.h"
#include "app/dashboarddata.h"
#include "payments/overduereport.h"
#include "payments/payments.h"
#include "services/modulewindows.h"
#include "tests/support/listwait.h"
#include "tests/training/trainingdb.h"
#include "training/trainings.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

QVariant amount(const char* text)
{
    return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(text)));
}

// Cycle 10 owes 409.50 from three of its five participants (the one who
// resigned owes what fell due before he left and after; the discount and the
// overpayment lower nothing, the second enrolment doubles nothing), cycle 11
// owes 10.00; payments fall into the first month shown, February and March
// 2024; Excel is taught in cycle 10, Word in both.
struct Office
{
    TrainingDb db{{u"P40"_qs, u"P45"_qs, u"P80"_qs}};

    void pay(int cycle, int person, const char* sum, const QDate& date)
    {
        db.exec(u"Insert Into RePayment (ID_TR,ID_PERSONS,TOTAL_IN,DATE_PAYM) Values (:tr,:p,:a,:d)"_qs,
                {{u"tr"_qs, cycle}, {u"p"_qs, person}, {u"a"_qs, amount(sum)}, {u"d"_qs, date}});
    }

    Office()
    {
        db.addCycle(10, u"Kurs księgowości"_qs, QDate(2024, 1, 15), QDate(2024, 6, 30));
        db.addCycle(11, u"Obsługa komputera"_qs, QDate(2024, 1, 2), QDate(2024, 2, 28));
        db.addInstallment(10, QDate(2024, 2, 1), u"100.00"_qs);
        db.addInstallment(10, Today, u"50.00"_qs);
        db.addInstallment(10, Today.addDays(1), u"70.00"_qs); // due tomorrow: not yet owed
        db.addInstallment(11, QDate(2024, 1, 1), u"10.00"_qs);

        const int partly = db.addPerson(u"Anna"_qs, u"Częściowa"_qs);
        const int paid = db.addPerson(u"Bogdan"_qs, u"Zapłacił"_qs);
        const int over = db.addPerson(u"Cezary"_qs, u"Nadpłacił"_qs);
        const int resigned = db.addPerson(u"Dorota"_qs, u"Zrezygnowała"_qs);
        const int nothing = db.addPerson(u"Edward"_qs, u"Niezapłacił"_qs);
        db.enrol(10, partly);
        db.enrol(10, paid);
        db.enrol(10, over);
        db.enrol(10, resigned, QDate(2024, 2, 1));
        const int discounted = db.enrol(10, nothing);
        db.exec(u"Update TrStud Set DISCOUNT=:d Where ID_TrStud=:id"_qs,
                {{u"d"_qs, amount("60.00")}, {u"id"_qs, discounted}});
        db.enrol(10, partly); // again
        const int lastYear = db.enrol(11, partly);
        db.enrol(11, paid);
        db.exec(u"Update TrStud Set DATE_START='2023-12-30' Where ID_TrStud=:id"_qs, {{u"id"_qs, lastYear}});

        pay(10, partly, "40.50", QDate(2024, 3, 1));
        pay(10, paid, "150.00", QDate(2024, 3, 10));
        pay(10, over, "200.00", QDate(2024, 2, 20));
        pay(11, paid, "10.00", QDate(2023, 4, 1));   // the first month shown
        pay(11, paid, "999.00", QDate(2023, 3, 31)); // before it

        db.addSubject(1, u"Excel"_qs);
        db.addSubject(2, u"Word"_qs);
        db.addClass({10, 1, QDate(2024, 3, 15), {8, 0}, {10, 0}, {}, 1});
        db.addClass({10, 2, QDate(2024, 3, 15), {10, 0}, {12, 0}, {}, 1}); // Excel twice: counted once
        db.addClass({10, 3, QDate(2024, 3, 28), {8, 0}, {10, 0}, {}, 2});  // the 14th day
        db.addClass({10, 4, QDate(2024, 3, 29), {8, 0}, {10, 0}, {}, 2});  // after it
        db.addClass({11, 5, QDate(2024, 3, 14), {8, 0}, {10, 0}, {}, 2});  // yesterday
    }
};

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void figures();
    void windowLoadsOffItsThreadAndBarsOpenLists();
};

void TestDashboard::figures()
{
    Office office;
    const DashboardFigures f = ReadDashboardFigures(office.db.base(), Today);

    QCOMPARE(f.months.size(), 12);
    QCOMPARE(f.months.first().first, QDate(2023, 4, 1));
    QCOMPARE(f.months.last().first, QDate(2024, 3, 1));
    QStringList booked;
    for (const DashboardFigures::Month& m : f.months)
        booked << m.booked.toString(2) + u'/' + QString::number(m.payments);
    QCOMPARE(booked,
             (QStringList{u"10.00/1"_qs, u"0.00/0"_qs, u"0.00/0"_qs, u"0.00/0"_qs, u"0.00/0"_qs, u"0.00/0"_qs,
                          u"0.00/0"_qs, u"0.00/0"_qs, u"0.00/0"_qs, u"0.00/0"_qs, u"200.00/1"_qs, u"190.50/2"_qs}));

    QStringList cycles;
    for (const DashboardFigures::Cycle& c : f.cycles)
        cycles << u"%1 %2 %3 %4"_qs.arg(c.id).arg(c.name, c.outstanding.toString(2)).arg(c.debtors);
    QCOMPARE(cycles, (QStringList{u"10 Kurs księgowości 409.50 3"_qs, u"11 Obsługa komputera 10.00 1"_qs}));

    QStringList subjects;
    for (const DashboardFigures::Subject& s : f.subjects)
        subjects << u"%1 %2 %3"_qs.arg(s.id).arg(s.name).arg(s.enrolments);
    QCOMPARE(subjects, (QStringList{u"2 Word 7"_qs, u"1 Excel 6"_qs}));

    // The same reckoning as the overdue report: its rows summed per cycle.
    QMap<int, std::pair<db::Decimal, int>> reported;
    for (const OverdueRow& row : overdue::compute(office.db.base(), Today)) {
        reported[row.cycleId].first += row.outstanding();
        ++reported[row.cycleId].second;
    }
    QMap<int, std::pair<db::Decimal, int>> shown;
    for (const DashboardFigures::Cycle& c : f.cycles)
        shown[c.id] = {c.outstanding, c.debtors};
    QCOMPARE(shown, reported);

    QCOMPARE(f.days.size(), 14);
    QCOMPARE(f.days.first().date, Today);
    QCOMPARE(f.days.first().classes, 2);
    QCOMPARE(f.days.last().date, QDate(2024, 3, 28));
    QCOMPARE(f.days.last().classes, 1);
    int classes = 0;
    for (const DashboardFigures::Day& d : f.days)
        classes += d.classes;
    QCOMPARE(classes, 3);
}

void TestDashboard::windowLoadsOffItsThreadAndBarsOpenLists()
{
    Office office;
    QPointer<Dashboard> dashboard(ShowDashboard());
    QVERIFY(dashboard);
    QSignalSpy loaded(dashboard.data(), &Dashboard::loaded);
    // The figures are on their way while the window is already there.
    QVERIFY(dashboard->isLoading());
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.first().first().toBool(), true);

    const auto bars = [&](int chart) {
        auto* view = dashboard->findChild<QChartView*>(u"Chart%1"_qs.arg(chart + 1));
        auto* series = qobject_cast<QAbstractBarSeries*>(view->chart()->series().value(0));
        return series ? series->barSets().value(0) : nullptr;
    };
    QCOMPARE(bars(0)->count(), 12);
    QCOMPARE(bars(0)->at(11), 190.5);
    QCOMPARE(bars(1)->count(), 2);
    QCOMPARE(bars(1)->at(1), 409.5); // the largest at the top
    QCOMPARE(bars(3)->count(), 14);

    // March's bar: the payments of March.
    emit bars(0)->clicked(11);
    QPointer<Payments> payments(qobject_cast<Payments*>(ShowPayments()));
    QVERIFY(payments);
    QVERIFY(payments->periodFilterShown());
    QCOMPARE(payments->findChild<QLineEdit*>(u"Period"_qs)->text(), u"01.03.2024 – 31.03.2024"_qs);
    QVERIFY(settled(*payments));
    QCOMPARE(payments->model()->rowCount(), 2);

    // The top bar of the outstanding amounts: that cycle alone.
    dashboard->openBar(1, 1);
    auto* trainings = qobject_cast<Trainings*>(ShowModuleWindow(
        u"Trainings"_qs, [] { return static_cast<QWidget*>(nullptr); }, false));
    QVERIFY(trainings);
    QVERIFY(trainings->selectionShown());
    QVERIFY(settled(*trainings));
    QCOMPARE(trainings->model()->rowCount(), 1);
    QCOMPARE(trainings->model()->value(0, u"ID_Tr"_qs).toInt(), 10);

    // The last day shown: the cycles with a class that day.
    dashboard->openBar(3, 13);
    QVERIFY(settled(*trainings));
    QCOMPARE(trainings->model()->rowCount(), 1);
    // Word this year: both cycles teach it and have an enrolment of this year.
    dashboard->openBar(2, 1);
    QVERIFY(settled(*trainings));
    QCOMPARE(trainings->model()->rowCount(), 2);

    delete trainings;
    delete payments.data();
    delete dashboard.data();
}

QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
