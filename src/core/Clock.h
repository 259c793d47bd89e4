#pragma once

// studio::Clock: the studio's source of wall time for deadlines and timers,
// so that code waiting on time can be driven by tests. SystemClock reads the
// monotonic clock and fires through Qt timers; ManualClock stands still until
// a test advances it, firing the timers that fall due on the way.

#include <QList>
#include <QPointer>
#include <QtGlobal>

#include <functional>

class QObject;

namespace studio {

class Clock
{
public:
    virtual ~Clock();

    // Milliseconds on a monotonic scale (only differences mean anything).
    virtual qint64 nowMs() const = 0;
    // Wall time: milliseconds since the epoch, UTC (for stamps kept across
    // runs); the system's unless a clock says otherwise.
    virtual qint64 utcMs() const;
    // Calls `callback` once, `delayMs` from now, on the thread of `context`,
    // unless `context` is destroyed first. `context` must not be null.
    virtual void singleShot(qint64 delayMs, QObject *context, std::function<void()> callback) = 0;
};

class SystemClock : public Clock
{
public:
    SystemClock();
    qint64 nowMs() const override;
    void singleShot(qint64 delayMs, QObject *context, std::function<void()> callback) override;

private:
    qint64 m_start;
};

class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 0)
        : m_now(startMs)
    {}

    qint64 nowMs() const override { return m_now; }
    // The wall time moves on with advance(); it starts at 0 unless set.
    qint64 utcMs() const override { return m_now + m_utcOffset; }
    void setUtcMs(qint64 utc) { m_utcOffset = utc - m_now; }
    void singleShot(qint64 delayMs, QObject *context, std::function<void()> callback) override;

    // Moves the time on by `ms` (not backwards), firing every timer that
    // falls due, in the order of their due times (equal times: in the order
    // they were set), each with the clock reading its due time.
    void advance(qint64 ms);
    // Timers set and neither fired nor dropped with their context.
    int pendingTimers() const;
    // When the earliest of them falls due, or -1 when there is none.
    qint64 nextDueMs() const;

private:
    struct Timer
    {
        qint64 due = 0;
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    qint64 m_now;
    qint64 m_utcOffset = 0;
    quint64 m_order = 0;
    QList<Timer> m_timers;
};

} // namespace studio
