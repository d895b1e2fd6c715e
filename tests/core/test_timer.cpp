// Timers on a test's own time, and on the system clock otherwise.
#include "core/timer.h"

#include <QTest>

class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    void manualTimeFiresEveryDueTimerInOrder();
    void startRestartsAndStopEnds();
    void systemClockWithoutManualTime();
};

namespace {

// Records "name@time" for each timeout of `timer`.
void record(rt::Timer& timer, const rt::ManualTime& time, QStringList& log)
{
    // The timer is the context object, so the connection ends with the timer. The lambda holds log
    // and time by reference, so both must outlive the timer, as they do when they are declared
    // first.
    QObject::connect(&timer, &rt::Timer::timeout, &timer,
                     [&] { log << timer.objectName() + u'@' + QString::number(time.elapsed()); });
}

} // namespace

void TestTimer::manualTimeFiresEveryDueTimerInOrder()
{
    rt::ManualTime time;
    QStringList log;
    rt::Timer a, b, c;
    a.setObjectName(QStringLiteral("a"));
    a.setInterval(1000);
    b.setObjectName(QStringLiteral("b"));
    b.setInterval(2500);
    b.setSingleShot(true);
    c.setObjectName(QStringLiteral("c"));
    c.setInterval(700);
    for (rt::Timer* t : {&a, &b, &c}) {
        record(*t, time, log);
        t->start();
    }
    // At 999 ms only c (interval 700) is due, and a falls due at exactly 1000.
    time.advance(999);
    QCOMPARE(log, QStringList{QStringLiteral("c@700")});
    // The clock now reaches 3000. Timeouts fire in due-time order across all the timers: c every
    // 700, a every 1000, and b once at 2500. elapsed() inside each timeout shows the due time, not
    // the end time.
    time.advance(2001);
    const QStringList expected = {QStringLiteral("c@700"),  QStringLiteral("a@1000"), QStringLiteral("c@1400"),
                                  QStringLiteral("a@2000"), QStringLiteral("c@2100"), QStringLiteral("b@2500"),
                                  QStringLiteral("c@2800"), QStringLiteral("a@3000")};
    QCOMPARE(log, expected);
    QCOMPARE(time.elapsed(), 3000);
    QVERIFY(a.isActive());
    QVERIFY(!b.isActive());
}

void TestTimer::startRestartsAndStopEnds()
{
    rt::ManualTime time;
    QStringList log;
    rt::Timer t;
    t.setObjectName(QStringLiteral("t"));
    t.setInterval(1000);
    record(t, time, log);
    t.start();
    time.advance(600);
    // Restarting at 600 moves the next timeout to 1600, so nothing fires at 1000.
    t.start();
    time.advance(1000);
    QCOMPARE(log, QStringList{QStringLiteral("t@1600")});
    t.stop();
    QVERIFY(!t.isActive());
    time.advance(5000);
    QCOMPARE(log.size(), 1);

    // A timer that its own timeout destroys is gone from the time.
    auto* once = new rt::Timer;
    once->setInterval(10);
    // The timeout deletes the timer after 10 ms. Advancing to 100 must not fire it again or touch
    // the freed object.
    connect(once, &rt::Timer::timeout, this, [&] { delete once; });
    once->start();
    time.advance(100);
}

void TestTimer::systemClockWithoutManualTime()
{
    int fired = 0;
    rt::Timer t;
    t.setInterval(20);
    t.setSingleShot(true);
    connect(&t, &rt::Timer::timeout, this, [&] { ++fired; });
    t.start();
    QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 5000);

    // One still running when the test's time ends goes on with the system clock.
    {
        // While this ManualTime exists, the restarted 20 ms timer runs on the test's time, and 10
        // ms are not enough to fire it.
        rt::ManualTime time;
        t.start();
        time.advance(10);
        QCOMPARE(fired, 1);
    }
    // With the ManualTime gone, the timer is still active and completes on the system clock.
    QVERIFY(t.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fired, 2, 5000);
}

QTEST_GUILESS_MAIN(TestTimer)
#include "test_timer.moc"
