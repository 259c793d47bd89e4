/*
 * Implements the real clock on Qt's monotonic time and the manual clock as a list of pending
 * timers. ManualClock::singleShot() only queues a timer; callbacks run inside advance(), in the
 * caller's thread, while the time steps from one due time to the next. A timer whose context is
 * gone is skipped and later removed.
 */
#include "core/Clock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace studio {

Clock::~Clock() = default;

SystemClock::SystemClock()
    : m_start(QDeadlineTimer::current().deadline())
{}

qint64 SystemClock::nowMs() const
{
    return QDeadlineTimer::current().deadline() - m_start;
}

qint64 Clock::utcMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void SystemClock::singleShot(qint64 delayMs, QObject *context, std::function<void()> callback)
{
    Q_ASSERT(context);
    // QTimer gets an int here, so a longer delay is cut to about 24.8 days and a negative one
    // becomes 0.
    const int ms = int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max()));
    QTimer::singleShot(ms, context, std::move(callback));
}

void ManualClock::singleShot(qint64 delayMs, QObject *context, std::function<void()> callback)
{
    Q_ASSERT(context);
    m_timers.append(Timer{m_now + std::max<qint64>(delayMs, 0), m_order++, context, std::move(callback)});
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    for (;;) {
        // A callback may set new timers; pick the earliest due one each time.
        int next = -1;
        for (int i = 0; i < m_timers.size(); ++i) {
            const Timer &t = m_timers.at(i);
            if (!t.context || t.due > target)
                continue;
            if (next < 0 || t.due < m_timers.at(next).due
                || (t.due == m_timers.at(next).due && t.order < m_timers.at(next).order))
                next = i;
        }
        if (next < 0)
            break;
        // The timer leaves the list before its callback runs, because the callback may append to
        // the list. In advance(100) from 0, a timer due at 30 that sets another 50 ms ahead leads
        // to calls at 30 and 80.
        Timer timer = m_timers.takeAt(next);
        m_now = std::max(m_now, timer.due);
        timer.callback();
    }
    m_now = target;
    m_timers.removeIf([](const Timer &t) { return !t.context; });
}

int ManualClock::pendingTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const Timer &t) { return bool(t.context); }));
}

qint64 ManualClock::nextDueMs() const
{
    qint64 due = -1;
    for (const Timer &t : m_timers)
        if (t.context && (due < 0 || t.due < due))
            due = t.due;
    return due;
}

} // namespace studio
