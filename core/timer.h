#pragma once

#include <QObject>

class QTimer;

// Timers for behaviour that comes after a while (a window that closes
// itself). The program's timers follow the system clock; a test puts in a
// ManualTime and moves time on itself, so that nothing waits in real time.
namespace rt {

class ManualTime;

// A repeating (or single-shot) timer with QTimer's interface.
class Timer : public QObject
{
    Q_OBJECT

public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(int ms);
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const;

    // (Re)starts the interval from now.
    void start();
    void stop();

signals:
    void timeout();

private:
    friend class ManualTime;
    void fire();

    QTimer* m_real;
    int m_interval = 0;
    bool m_singleShot = false;
    // Under a ManualTime: when it is due next, or -1 when stopped.
    qint64 m_due = -1;
    quint64 m_order = 0;
};

// While an object of this class lives, every Timer started runs on its time,
// which stands still until advance() moves it on. One at a time.
class ManualTime
{
public:
    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    // Moves the time on by `ms`, firing on the way every timer that falls
    // due, in the order of their due times.
    void advance(int ms);
    qint64 elapsed() const { return m_now; }

private:
    friend class Timer;
    qint64 m_now = 0;
    quint64 m_starts = 0;
    QList<Timer*> m_timers;
};

} // namespace rt
