// The lockstep gate: credit from wall time, released only while every
// program waits, up to the nearest wake-up.

#include "simulation/LockstepGate.h"

#include <QTest>

using namespace studio;

// Drives nextSimulationStep with made-up waits and elapsed times and checks both results: the
// returned step in seconds and the credit left for the next call. A credit of -1 means not
// started; the first call that finds the programs waiting sets it to 0 and releases nothing.
class LockstepTest : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void startWaitsForAllPrograms();
    void creditIsCapped();
};

namespace {
// Nanoseconds as qint64, so products such as 10 * ms have the exact type the "elapsed" column
// declares; a plain int would be refused.
constexpr qint64 ms = 1000000;
WakeDelayQuery waiting(double seconds)
{
    return [seconds](bool lockstep, double maximum) { return lockstep ? std::min(seconds, maximum) : 0.0; };
}
} // namespace

void LockstepTest::steps_data()
{
    QTest::addColumn<double>("wait");
    QTest::addColumn<double>("credit");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("left");
    QTest::newRow("10 ms at speed 1") << 0.3 << 0.0 << 10 * ms << 1 << 0.01 << 0.0;
    QTest::newRow("short wait, enough credit") << 0.002 << 0.0 << 2 * ms << 1 << 0.002 << 0.0;
    QTest::newRow("short wait, too little") << 0.002 << 0.0 << 1 * ms << 1 << 0.0 << 0.001;
    // The minimum gives way to a shorter wait: 2 ms are released above when the wake-up is 2 ms
    // away, but 4 ms are held back here.
    QTest::newRow("below the 5 ms minimum") << 0.3 << 0.0 << 4 * ms << 1 << 0.0 << 0.004;
    // 10 ms at speed 4 earn 0.04 s, but the step is cut to 0.02 and the other 0.02 stays as
    // credit.
    QTest::newRow("speed 4 capped by the query") << 0.3 << 0.0 << 10 * ms << 4 << 0.02 << 0.02;
    QTest::newRow("speed 0 counts as 1") << 0.3 << 0.0 << 10 * ms << 0 << 0.01 << 0.0;
    QTest::newRow("negative elapsed counts as 0") << 0.3 << 0.006 << -5 * ms << 1 << 0.006 << 0.0;
    QTest::newRow("a program busy") << 0.0 << 0.0 << 10 * ms << 1 << 0.0 << 0.01;
}

void LockstepTest::steps()
{
    QFETCH(double, wait);
    QFETCH(double, credit);
    QFETCH(qint64, elapsed);
    QFETCH(int, speed);
    QFETCH(double, step);
    QFETCH(double, left);
    QCOMPARE(nextSimulationStep(waiting(wait), elapsed, speed, &credit), step);
    QVERIFY(std::abs(credit - left) < 1e-12);
}

void LockstepTest::startWaitsForAllPrograms()
{
    double credit = -1;
    QCOMPARE(nextSimulationStep(waiting(0), 500 * ms, 1, &credit), 0.0);
    QCOMPARE(credit, -1.0); // time while a program is busy is never credited
    QCOMPARE(nextSimulationStep(waiting(0.3), 500 * ms, 1, &credit), 0.0);
    QCOMPARE(credit, 0.0);
    QCOMPARE(nextSimulationStep(waiting(0.3), 10 * ms, 1, &credit), 0.01);
}

void LockstepTest::creditIsCapped()
{
    double credit = 0;
    QCOMPARE(nextSimulationStep(waiting(0), 10000 * ms, 1, &credit), 0.0);
    QCOMPARE(credit, 0.1);
    double released = 0;
    // The steps are at most 0.02 s, so five calls use up the 0.1 s and the rest must release
    // nothing.
    for (int i = 0; i < 10; ++i)
        released += nextSimulationStep(waiting(0.3), 0, 1, &credit);
    QVERIFY(std::abs(released - 0.1) < 1e-12);
}

QTEST_MAIN(LockstepTest)
#include "tst_lockstep.moc"
