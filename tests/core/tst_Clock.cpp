// The injectable clock: the manual clock fires due timers in order, with the
// time reading their due time, and drops timers whose context is gone.

#include "core/Clock.h"

#include <QDateTime>

#include <QObject>
#include <QTest>

#include <memory>

using namespace studio;

class ClockTest : public QObject
{
    Q_OBJECT

private slots:
    // The clock starts at 100, so the delays 10, 20, 30 and 30 fall due at 110, 120, 130 and 130,
    // whatever order they were set in.
    void firesInDueOrder()
    {
        ManualClock clock(100);
        QObject context;
        QList<QPair<QString, qint64>> fired;
        // The name is captured by value because the returned callback outlives this call's
        // parameter; the list and the clock live as long as the test and are taken by reference.
        auto note = [&](const QString &name) { return [&, name] { fired.append({name, clock.nowMs()}); }; };
        clock.singleShot(30, &context, note("c"));
        clock.singleShot(10, &context, note("a"));
        clock.singleShot(30, &context, note("d")); // same time: the order they were set
        clock.singleShot(20, &context, note("b"));
        QCOMPARE(clock.pendingTimers(), 4);

        // Moves to 119, so "a" alone is due, and its callback reads 110 and not 119. The next step
        // ends exactly on 130, which must include the timers due at 130.
        clock.advance(19);
        QCOMPARE(fired, (QList<QPair<QString, qint64>>{{"a", 110}}));
        QCOMPARE(clock.nowMs(), 119);
        clock.advance(11);
        QCOMPARE(fired, (QList<QPair<QString, qint64>>{{"a", 110}, {"b", 120}, {"c", 130}, {"d", 130}}));
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(-5); // never backwards
        QCOMPARE(clock.nowMs(), 130);
    }

    void wallTimeAndNextDue()
    {
        ManualClock clock(100);
        // Wall time is set apart from nowMs() but moves with it: advancing by 30 adds 30 to both.
        clock.setUtcMs(1'700'000'000'000);
        // With no timer pending the answer is -1.
        QCOMPARE(clock.nextDueMs(), qint64(-1));
        {
            QObject dropped;
            clock.singleShot(5, &dropped, [] {});
        }
        QObject context;
        clock.singleShot(40, &context, [] {});
        clock.singleShot(25, &context, [] {});
        QCOMPARE(clock.nextDueMs(), qint64(125)); // the dropped timer does not count
        clock.advance(30);
        QCOMPARE(clock.utcMs(), 1'700'000'000'030);
        QCOMPARE(clock.nextDueMs(), qint64(140));
        QVERIFY(qAbs(SystemClock().utcMs() - QDateTime::currentMSecsSinceEpoch()) < 60'000);
    }

    // The callback at 5 sets timers for 10 and 55. Advancing to 20 must pick up the first in the
    // same call and leave the second pending.
    void timersSetByCallbacksFallDueInTheSameAdvance()
    {
        ManualClock clock;
        QObject context;
        QList<qint64> fired;
        clock.singleShot(5, &context, [&] {
            fired.append(clock.nowMs());
            clock.singleShot(5, &context, [&] { fired.append(clock.nowMs()); });
            clock.singleShot(50, &context, [&] { fired.append(clock.nowMs()); });
        });
        clock.advance(20);
        QCOMPARE(fired, (QList<qint64>{5, 10}));
        QCOMPARE(clock.pendingTimers(), 1);
        QCOMPARE(clock.nowMs(), 20);
    }

    // Even a delay of 0 must not run inside singleShot(), and a destroyed context has to leave the
    // pending count before any advance.
    void contextGoneDropsTheTimer()
    {
        ManualClock clock;
        int calls = 0;
        auto context = std::make_unique<QObject>();
        clock.singleShot(0, context.get(), [&] { ++calls; });
        context.reset();
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(1);
        QCOMPARE(calls, 0);
    }

    void systemClockFiresThroughTheEventLoop()
    {
        SystemClock clock;
        QObject context;
        bool fired = false;
        // Read before the timer is set, so the measured span cannot come out shorter than the 1 ms
        // delay.
        const qint64 start = clock.nowMs();
        clock.singleShot(1, &context, [&] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 60000);
        QVERIFY(clock.nowMs() >= start + 1);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_Clock.moc"
