// The step sums: a step inside another counts to the inner one only, nothing
// is summed while off, and another thread's steps leave the reader's alone.

#include "core/StepTimes.h"

#include <QTest>

#include <ctime>
#include <thread>

using namespace studio;
using steptimes::Scope;
using steptimes::Step;

namespace {

// CPU time of the calling thread in milliseconds. Unlike wall time it stands still while the
// thread is not running, so a busy machine does not stretch the sums.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Works on this thread until it has used ms of CPU time.
void burn(double ms)
{
    const double until = threadMs() + ms;
    // volatile keeps the compiler from removing the loop.
    volatile unsigned sink = 0;
    while (threadMs() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + unsigned(i);
}

} // namespace

class StepTimesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed case too, so offSumsNothingAndOnStartsFromZero really begins while off.
    void cleanup() { steptimes::setEnabled(false); }

    void innerStepCountsToItselfOnly()
    {
        steptimes::setEnabled(true);
        const double before = threadMs();
        {
            const Scope outer(Step::FieldPaint);
            burn(3);
            {
                const Scope inner(Step::Robots);
                burn(3);
            }
            burn(3);
        }
        const double whole = threadMs() - before;
        const double outer = steptimes::totalMs(Step::FieldPaint);
        const double inner = steptimes::totalMs(Step::Robots);
        QVERIFY2(outer >= 6, qPrintable(QString::number(outer)));
        QVERIFY2(inner >= 3, qPrintable(QString::number(inner)));
        // The outer step burns 3 + 3 ms and the inner one 3, so the sums stay within the roughly 9
        // ms spent. Were the inner time counted twice, they would come to about 12. The 0.01
        // allows for rounding.
        QVERIFY2(outer + inner <= whole + 0.01, qPrintable(QString::number(outer + inner - whole)));
        QCOMPARE(steptimes::totalMs(Step::Commands), 0.0);
    }

    void offSumsNothingAndOnStartsFromZero()
    {
        {
            const Scope step(Step::Panels);
            burn(2);
        }
        steptimes::setEnabled(true);
        QCOMPARE(steptimes::totalMs(Step::Panels), 0.0);
        {
            const Scope step(Step::Panels);
            burn(2);
        }
        QVERIFY(steptimes::totalMs(Step::Panels) >= 2);
        // Enabling again while already on also clears the sums.
        steptimes::setEnabled(true);
        QCOMPARE(steptimes::totalMs(Step::Panels), 0.0);
    }

    void otherThreadsLeaveTheReadersSums()
    {
        steptimes::setEnabled(true);
        std::thread other([] {
            const Scope step(Step::Telemetry);
            burn(3);
        });
        // Joined first, so the other thread's scope has closed before the sum is read.
        other.join();
        QCOMPARE(steptimes::totalMs(Step::Telemetry), 0.0);
    }
};

QTEST_APPLESS_MAIN(StepTimesTest)
#include "tst_StepTimes.moc"
