// The run's cycle budget, the oscilloscope capture and the board pin
// voltages: pure records, driven by tables of readings.
#include "arduino/workspace/AvrCycleBudget.h"
#include "arduino/workspace/ScopeCapture.h"

#include <QTest>

#include <cmath>

using namespace studio::arduino;

namespace {

// One millisecond in nanoseconds, the unit of the times given to the budget: at 16 MHz it earns
// 16000 cycles.
constexpr qint64 ms = 1000000;

// Copies a trace into a list that QCOMPARE can compare with expected points; a probe without a
// trace gives an empty list.
QList<QPointF> points(const ScopeCapture &capture, const QString &probe)
{
    const auto &trace = capture.traces.value(probe);
    return QList<QPointF>(trace.begin(), trace.end());
}

} // namespace

// Each test makes its own record and passes every time in as a number, so results don't depend on
// a real clock or an event loop.
class RunRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void budgetRequests_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<quint64>("granted");
        QTest::addColumn<qint64>("left");
        QTest::newRow("at start") << qint64(0) << quint64(0) << qint64(0);
        // 8000 cycles are earned, but a grant needs a full millisecond's worth, 16000 here. They
        // stay in the budget for a later request.
        QTest::newRow("half a millisecond") << ms / 2 << quint64(0) << qint64(8000);
        QTest::newRow("one millisecond") << ms << quint64(16000) << qint64(0);
        // A second would earn 16000000 cycles, yet 160000 granted and 3840000 left make 4000000,
        // or 250 ms. So two limits act: one on what a long pause may earn, one on a single grant.
        QTest::newRow("one second, capped") << 1000 * ms << quint64(160000) << qint64(3840000);
    }
    void budgetRequests()
    {
        QFETCH(qint64, elapsed);
        QFETCH(quint64, granted);
        QFETCH(qint64, left);
        AvrCycleBudget budget;
        // Starting at 5 ms shows that only the time since the start earns cycles, not the absolute
        // time.
        budget.start(5 * ms, 16000000);
        QCOMPARE(budget.request(5 * ms + elapsed, 160000), granted);
        // Granted cycles leave the budget at the request, before they have run; the grant stays
        // pending until complete() settles it.
        QCOMPARE(budget.budget, left);
        QCOMPARE(budget.isPending(), granted != 0);
    }

    void budgetHasNoDrift()
    {
        AvrCycleBudget budget;
        budget.start(0, 16000000);
        quint64 total = 0;
        qint64 now = 0;
        for (int i = 0; i < 3000; ++i) {
            now += 333333; // a third of a millisecond, never a whole cycle count of nanoseconds
            // Each step earns 5333.328 cycles. Three steps make 15999 whole ones, one too few for
            // a grant, so several requests return 0 before one is met.
            const quint64 cycles = budget.request(now, 160000);
            if (cycles) {
                // The grant is settled at once, as a pending one would block the next request.
                QVERIFY(budget.complete(cycles));
                total += cycles;
            }
        }
        // Granted and left cycles together must equal 15999984, the whole time converted in one
        // go. Dropping the fraction at each step would give 3000 * 5333 = 15999000, 984 too few.
        QCOMPARE(total + quint64(budget.budget), quint64(now) * 16 / 1000);
    }

    void budgetSettling_data()
    {
        QTest::addColumn<quint64>("executed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("after");
        QTest::newRow("exact") << quint64(16000) << true << qint64(0);
        QTest::newRow("fewer return to the budget") << quint64(6000) << true << qint64(10000);
        // Running 20000 cycles on a grant of 16000 leaves a debt of 4000, which later earnings pay
        // off first.
        QTest::newRow("overshoot goes negative") << quint64(20000) << true << qint64(-4000);
        // A refused count changes nothing: the budget stays 0 and the grant stays pending.
        QTest::newRow("nothing executed") << quint64(0) << false << qint64(0);
        QTest::newRow("absurd") << quint64(2305843009213693952ULL) << false << qint64(0);
    }
    void budgetSettling()
    {
        QFETCH(quint64, executed);
        QFETCH(bool, accepted);
        QFETCH(qint64, after);
        AvrCycleBudget budget;
        budget.start(0, 16000000);
        QCOMPARE(budget.request(ms, 160000), quint64(16000));
        QCOMPARE(budget.complete(executed), accepted);
        QCOMPARE(budget.budget, after);
        QCOMPARE(budget.isPending(), !accepted);
    }

    void budgetShortfall_data()
    {
        QTest::addColumn<quint64>("frequency");
        QTest::addColumn<qint64>("earned");
        QTest::addColumn<quint64>("executed");
        QTest::addColumn<quint64>("lacking");
        // executed 0: the first grant is still in flight
        QTest::newRow("nothing earned yet") << quint64(16000000) << qint64(0) << quint64(16000) << quint64(16000);
        QTest::newRow("half a millisecond earned") << quint64(16000000) << ms / 2 << quint64(16000) << quint64(8000);
        // The balance is -1 after settling, the next millisecond raises it to 15999, and one cycle
        // is lacking for a grant of 16000.
        QTest::newRow("one cycle past the grant") << quint64(16000000) << ms << quint64(16001) << quint64(1);
        QTest::newRow("a grant can be made") << quint64(16000000) << ms << quint64(16000) << quint64(0);
        // 40000 cycles too many were run and 16000 earned since, a balance of -24000. Reaching
        // 16000 takes 40000 more.
        QTest::newRow("owed beyond a step") << quint64(16000000) << ms << quint64(56000) << quint64(40000);
        // The 32000 cycles earned cover a grant, so nothing is lacking, although the pending grant
        // would still block a request. A zero shortfall alone doesn't promise cycles.
        QTest::newRow("grant in flight") << quint64(16000000) << 2 * ms << quint64(0) << quint64(0);
        // The smallest grant follows the frequency: 1000 cycles at 1 MHz, of which 500 are earned.
        QTest::newRow("1 MHz board") << quint64(1000000) << ms / 2 << quint64(1000) << quint64(500);
    }
    void budgetShortfall()
    {
        QFETCH(quint64, frequency);
        QFETCH(qint64, earned);
        QFETCH(quint64, executed);
        QFETCH(quint64, lacking);
        AvrCycleBudget budget;
        budget.start(0, frequency);
        const quint64 first = budget.request(ms, 160000);
        QCOMPARE(first, frequency / 1000);
        if (executed)
            QVERIFY(budget.complete(executed));
        // Earns cycles without asking for a grant. The request below uses the same time and so
        // earns nothing more, which lets its answer be checked against the shortfall.
        budget.advance(ms + earned);
        QCOMPARE(budget.shortfall(), lacking);
        // what the next request gives follows
        if (executed)
            QCOMPARE(budget.request(ms + earned, 160000) == 0, lacking != 0);
    }

    void budgetBlocksWhilePendingOrInDebt()
    {
        AvrCycleBudget budget;
        budget.start(0, 16000000);
        QCOMPARE(budget.request(ms, 160000), quint64(16000));
        QCOMPARE(budget.request(3 * ms, 160000), quint64(0)); // a grant is in flight
        QVERIFY(budget.complete(16000 + 40000));              // ran 2.5 ms beyond the grant
        QCOMPARE(budget.request(3 * ms, 160000), quint64(0)); // 32000 earned, 40000 owed
        // The balance is -8000 at 3 ms and 8000 here, out of debt but under the 16000 a grant
        // needs. At 5 ms it is 24000 and is granted whole.
        QCOMPARE(budget.request(4 * ms, 160000), quint64(0));
        QCOMPARE(budget.request(5 * ms, 160000), quint64(24000));
    }

    void budgetIgnoresClockGoingBack()
    {
        AvrCycleBudget budget;
        budget.start(10 * ms, 16000000);
        budget.advance(12 * ms);
        const qint64 held = budget.budget;
        // The earlier time must not move lastTime back: returning to 12 ms would then earn the
        // last millisecond a second time, 16000 cycles too many.
        budget.advance(11 * ms);
        budget.advance(12 * ms);
        QCOMPARE(budget.budget, held);
        QCOMPARE(budget.lastTime, 12 * ms);
    }

    void budgetFrequencies_data()
    {
        QTest::addColumn<quint64>("frequency");
        QTest::addColumn<quint64>("kept");
        QTest::addColumn<quint64>("slice");
        QTest::newRow("8 MHz") << quint64(8000000) << quint64(8000000) << quint64(8000);
        // Zero and frequencies above the limit fall back to 16 MHz, so the slice is never worked
        // out from them.
        QTest::newRow("zero") << quint64(0) << quint64(16000000) << quint64(16000);
        QTest::newRow("above 20 MHz") << quint64(30000000) << quint64(16000000) << quint64(16000);
    }
    void budgetFrequencies()
    {
        QFETCH(quint64, frequency);
        QFETCH(quint64, kept);
        QFETCH(quint64, slice);
        AvrCycleBudget budget;
        // A negative start time is taken as 0, as lastTime shows below.
        budget.start(-5, frequency);
        QCOMPARE(budget.frequency, kept);
        QCOMPARE(budget.lastTime, qint64(0));
        QCOMPARE(budget.request(ms, 160000), slice);
    }

    void triggerEdges_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("fires");
        // A rising edge (1) needs a value below the threshold and then one at or above it.
        // Starting on the threshold, as in the next row, is no crossing.
        QTest::newRow("rising onto threshold") << 1 << 2.0 << 2.5 << true;
        QTest::newRow("rising from threshold") << 1 << 2.5 << 3.0 << false;
        QTest::newRow("falling through") << 2 << 3.0 << 2.0 << true;
        QTest::newRow("falling wrong way") << 2 << 2.0 << 3.0 << false;
        // Comparisons with NaN are false, so a reading that is not a number can't count as lying
        // below the threshold.
        QTest::newRow("not a number") << 1 << std::nan("") << 3.0 << false;
    }
    void triggerEdges()
    {
        QFETCH(int, edge);
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(bool, fires);
        ScopeCapture capture;
        capture.setProbes({"p"});
        // Works on a copy of the current settings, so the fields not set keep their defaults; the
        // rows rely on a threshold of 2.5.
        ScopeSettings settings = capture.settings;
        settings.edge = edge;
        capture.applySettings(settings);
        capture.addSample({{"p", before}}, false, 0.5);
        // One sample has no earlier value to cross from, so it can't fire.
        QVERIFY(!capture.triggered);
        capture.addSample({{"p", after}}, false, 0.75);
        QCOMPARE(capture.triggered, fires);
        // With an edge set, nothing goes into the traces until the trigger fires.
        QCOMPARE(capture.traces.isEmpty(), !fires);
    }

    void fallingTriggerInterpolates()
    {
        ScopeCapture capture;
        capture.setProbes({"p", "q"});
        ScopeSettings settings = capture.settings;
        settings.edge = 2;
        settings.duration = 1;
        settings.sampleRate = 8;
        capture.applySettings(settings);
        capture.addSample({{"p", 3.0}, {"q", 1.0}}, false, 0.5);
        capture.addSample({{"p", 2.0}, {"q", 2.0}}, false, 0.75);
        // p falls from 3 to 2 within 0.25 s and meets 2.5 halfway, at 0.625. All traces start at
        // that moment, so q gets its own value there, 1.5, and not that of either sample.
        QCOMPARE(capture.triggerTime, 0.625);
        QCOMPARE(points(capture, "p").first(), QPointF(0.625, 2.5));
        QCOMPARE(points(capture, "q").first(), QPointF(0.625, 1.5));
    }

    void instantSampleMakesVerticalEdge()
    {
        ScopeCapture capture;
        capture.setProbes({"p"});
        ScopeSettings settings = capture.settings;
        settings.edge = 1;
        capture.applySettings(settings);
        capture.addSample({{"p", 0.0}}, false, 0.010);
        // The flag true marks a jump at the same time as the sample before. There is no time span
        // to interpolate over, so the trace holds the old and the new value at 0.010.
        capture.addSample({{"p", 5.0}}, true, 0.010);
        QCOMPARE(capture.triggerTime, 0.010);
        const QList<QPointF> trace = points(capture, "p");
        QVERIFY(trace.size() >= 2);
        QCOMPARE(trace.at(0), QPointF(0.010, 0.0));
        QCOMPARE(trace.at(1), QPointF(0.010, 5.0));
    }

    void freeRunningResamples()
    {
        ScopeCapture capture;
        capture.setProbes({"p"});
        ScopeSettings settings = capture.settings;
        settings.duration = 1;
        settings.sampleRate = 8;
        capture.applySettings(settings);
        capture.clear();
        capture.addSample({{"p", 1.0}}, false, 0.5);
        QCOMPARE(points(capture, "p"), (QList<QPointF>{{0.5, 1.0}}));
        capture.addSample({{"p", 2.0}}, false, 0.75);
        // Eight samples a second make a grid of 0.125 s. The point at 0.625 lies between the two
        // readings and is interpolated to 1.5; no edge is set, so recording began with the first
        // sample.
        QCOMPARE(points(capture, "p"), (QList<QPointF>{{0.5, 1.0}, {0.625, 1.5}, {0.75, 2.0}}));
    }

    void timeGoingBackClears()
    {
        ScopeCapture capture;
        capture.setProbes({"p"});
        capture.addSample({{"p", 1.0}}, false, 0.5);
        capture.addSample({{"p", 1.0}}, false, 0.2);
        QCOMPARE(capture.time, 0.2);
        // Only the new sample is left: the older one at 0.5 would lie ahead of it in time.
        QCOMPARE(points(capture, "p"), (QList<QPointF>{{0.2, 1.0}}));
    }

    void completeCaptureStaysFrozen()
    {
        ScopeCapture capture;
        capture.setProbes({"p"});
        ScopeSettings settings = capture.settings;
        settings.edge = 1;
        settings.duration = 0.01;
        capture.applySettings(settings);
        capture.addSample({{"p", 0.0}}, false, 0.001);
        capture.addSample({{"p", 5.0}}, false, 0.002);
        // The trigger fired between 0.001 and 0.002, so this sample lies well past the 0.01 s
        // window and completes the capture.
        capture.addSample({{"p", 5.0}}, false, 0.05);
        QVERIFY(capture.isComplete());
        const QList<QPointF> frozen = points(capture, "p");
        capture.addSample({{"p", 0.0}}, true, 0.06);
        QCOMPARE(points(capture, "p"), frozen);
        // The frozen trace doesn't stop the latest readings from being kept.
        QCOMPARE(capture.lastValues.value("p"), 0.0);
    }

    void setProbesKeepsOrRearms()
    {
        ScopeCapture capture;
        capture.setProbes({"a", "b"});
        capture.addSample({{"a", 1.0}}, false, 0.1);
        QVERIFY(!capture.setProbes({"a", "b"}));
        QVERIFY(!capture.traces.isEmpty());
        QVERIFY(capture.setProbes({"c", "a"}));
        QVERIFY(capture.traces.isEmpty());
        // The trigger probe is kept while it is still among the probes, even though "c" now comes
        // first. The return value tells whether the list changed.
        QCOMPARE(capture.settings.triggerProbe, QStringLiteral("a"));
    }

    void decimationKeepsEnds()
    {
        ScopeCapture capture;
        // Adds 50001 points straight to the trace, without probes or a trigger. Thinning must
        // bring them to 25002 or fewer without losing the first or the newest; the last one is
        // (50, 3), as 50000 % 7 is 6.
        for (int i = 0; i <= 50000; ++i)
            capture.appendPoint("p", i * 0.001, (i % 7) * 0.5);
        const auto &trace = capture.traces.value("p");
        QVERIFY(trace.size() <= 25002);
        QCOMPARE(trace.front(), QPointF(0, 0));
        QCOMPARE(trace.back(), QPointF(50.0, (50000 % 7) * 0.5));
    }

    void boardPins()
    {
        CircuitDocument document;
        CircuitWire wire;
        wire.id = "w";
        wire.from = {"b1", "AREF"};
        wire.to = {"r", "a"};
        // "b10:D3" shares its beginning with "b1", so the whole board name up to the colon must
        // match. AREF counts only once a wire is attached to it, and RESET is left out in both
        // checks.
        const QMap<QString, double> voltages{{"b1:D3", 5}, {"b1:AREF", 3.3}, {"b1:RESET", 5}, {"b10:D3", 1}};
        QCOMPARE(boardPinVoltages(document, "b1", voltages), (QMap<QString, double>{{"D3", 5}}));
        document.wires = {wire};
        QCOMPARE(boardPinVoltages(document, "b1", voltages), (QMap<QString, double>{{"AREF", 3.3}, {"D3", 5}}));
    }
};

// These records need no application object, so none is created. The include below brings in the
// moc output for the test class.
QTEST_APPLESS_MAIN(RunRecordsTest)
#include "tst_runrecords.moc"
