/*
 * Timers that normally run on a QTimer, or on a test clock while a ManualTime exists. The
 * file-level pointer to that ManualTime is the shared state. Timer::start registers the timer in
 * its list with a due time and a start number, and stop and the destructor remove it.
 * ManualTime::advance repeatedly picks the earliest due timer, moves the clock to it, reschedules
 * it and fires it. When the ManualTime is destroyed, timers still registered restart on their
 * QTimer.
 */
#include "core/timer.h"

#include <QTimer>

namespace rt {

namespace {
// Set by the ManualTime constructor and cleared by its destructor; while it is null every Timer
// uses its QTimer.
ManualTime* manual = nullptr;
} // namespace

Timer::Timer(QObject* parent) : QObject(parent), m_real(new QTimer(this))
{
    connect(m_real, &QTimer::timeout, this, &Timer::fire);
}

Timer::~Timer()
{
    if (manual)
        manual->m_timers.removeOne(this);
}

void Timer::setInterval(int ms)
{
    m_interval = ms;
    m_real->setInterval(ms);
}

bool Timer::isActive() const
{
    // Under a ManualTime, a running timer has m_due >= 0; otherwise the QTimer's own state counts.
    return m_due >= 0 || m_real->isActive();
}

void Timer::start()
{
    // Stopping first drops any earlier registration, so a restarted timer is listed once and its
    // due time counts from the current clock.
    stop();
    if (manual) {
        m_due = manual->m_now + m_interval;
        // The start number breaks ties between timers due at the same moment: the one started
        // earlier fires first.
        m_order = ++manual->m_starts;
        manual->m_timers.append(this);
    } else {
        m_real->start();
    }
}

void Timer::stop()
{
    m_real->stop();
    m_due = -1;
    if (manual)
        manual->m_timers.removeOne(this);
}

void Timer::fire()
{
    // Stopping before emitting lets a slot restart a single-shot timer without that start being
    // undone afterwards.
    if (m_singleShot)
        stop();
    emit timeout();
}

ManualTime::ManualTime()
{
    Q_ASSERT(!manual);
    manual = this;
}

ManualTime::~ManualTime()
{
    // Timers still running go on with the system clock.
    const QList<Timer*> running = m_timers;
    // The list is emptied and the pointer cleared first, so each start() below takes the QTimer
    // branch instead of registering again.
    m_timers.clear();
    manual = nullptr;
    for (Timer* t : running) {
        t->m_due = -1;
        t->start();
    }
}

void ManualTime::advance(int ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : std::as_const(m_timers))
            if (t->m_due <= target &&
                (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_order < next->m_order)))
                next = t;
        if (!next)
            break;
        m_now = next->m_due;
        // A repeating timer with no interval still lets time go on.
        next->m_due += std::max(next->m_interval, 1);
        // A rescheduled timer goes behind every timer already waiting for the same moment.
        next->m_order = ++m_starts;
        next->fire();
    }
    // The clock ends at the target even when the last firing was earlier: advance(250) on a 100 ms
    // timer fires at 100 and 200, then stands at 250.
    m_now = target;
}

} // namespace rt
