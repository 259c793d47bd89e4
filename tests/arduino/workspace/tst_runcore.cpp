// The run's per-solution record: the last solution, LED smoothing, probe
// samples and board failure marks, driven without a scene.
#include "arduino/workspace/CircuitRunCore.h"

#include <QTest>

#include <cmath>

using namespace studio::arduino;

namespace {

// Marks the solution ok, which a default one is not: failedSolveIsKept hands over a default
// solution and gets Failed.
CircuitSolution solved(const QMap<QString, double> &values)
{
    CircuitSolution solution;
    solution.ok = true;
    solution.values = values;
    return solution;
}

// The first flag makes a part a probe, the second an LED. Tests also put "r1" among the values; it
// isn't listed here, so it must give neither sample nor level.
QList<CircuitRunCore::Watched> parts()
{
    return {{QStringLiteral("led1"), false, true},
            {QStringLiteral("led2"), false, true},
            {QStringLiteral("scope1"), true, false}};
}

// One row step of the level test, not to be mixed up with CircuitRunCore::Step, the answer of
// take(). dt is in seconds: 0.02 is one time constant of the lag.
struct Step
{
    double led1 = 0;
    bool running = true;
    bool settle = false;
    double dt = 0;
};

using Values = QMap<QString, double>;

} // namespace

// addColumn and QFETCH carry the list as a meta type. The macro specialises a Qt template, so it
// stands at global scope, after the unnamed namespace closes.
Q_DECLARE_METATYPE(QList<Step>)

class RunCoreTest : public QObject
{
    Q_OBJECT

private slots:
    // An LED's level follows its value as a first-order lag of 20 ms while
    // the run goes; it starts at its first value, a settle leaves it, and
    // outside a run it is the value itself.
    void ledLevelsFollowValues_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<double>("level");
        // About 0.632: the share of a jump from 0 to 1 covered after one time constant.
        const double e1 = 1 - std::exp(-1.0);
        // A lag starting from 0 would reach only about 0.034 in this 1 ms, so the row tells a
        // taken first value from a smoothed one.
        QTest::newRow("first value taken as it is") << QList<Step>{{0.7, true, false, 0.001}} << 0.7;
        QTest::newRow("one time constant") << QList<Step>{{0, true, false, 0.02}, {1, true, false, 0.02}} << e1;
        // Each 20 ms leaves e^-1 of the remaining gap, so two steps leave e^-2 and the level is
        // about 0.865.
        QTest::newRow("two time constants in two steps")
            << QList<Step>{{0, true, false, 0.02}, {1, true, false, 0.02}, {1, true, false, 0.02}}
            << 1 - std::exp(-2.0);
        // The settle brings the value 1 while the level stays 0. Had the level followed it, the
        // last step would start and end at 1 instead of reaching 0.632.
        QTest::newRow("a settle keeps the level")
            << QList<Step>{{0, true, false, 0.02}, {1, true, true, 0}, {1, true, false, 0.02}} << e1;
        QTest::newRow("stopped: the value at once")
            << QList<Step>{{0, true, false, 0.02}, {0.4, false, false, 0}} << 0.4;
        // After the start at 0 come 40 ms and 20 ms, three time constants together, about 0.950.
        // The smoothing must use the dt of each step; a factor held from an earlier step would
        // miss this.
        QTest::newRow("steps of another dt")
            << QList<Step>{{0, true, false, 0.01}, {1, true, false, 0.04}, {1, true, false, 0.02}}
            << 1 - std::exp(-3.0);
    }
    void ledLevelsFollowValues()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(double, level);
        // Both cores get equal values in the same order and differ only in whether a returning
        // value comes with the solution used before.
        CircuitRunCore fresh, repeated;
        fresh.watch(parts());
        repeated.watch(parts());
        // the same maps again (a repeated solution) and new maps give the same levels
        QMap<QString, CircuitSolution> kept;
        for (const Step &step : std::as_const(steps)) {
            // Six significant digits are the default here, enough to keep the values in the table
            // apart, so equal values find the same kept solution.
            const QString key = QString::number(step.led1);
            if (!kept.contains(key))
                kept.insert(key, solved({{QStringLiteral("led1"), step.led1}}));
            const CircuitSolution &again = kept[key];
            const CircuitSolution anew = solved({{QStringLiteral("led1"), step.led1}});
            // take() comes before smooth() in each step, with the same solution. The null key
            // means no board failure is looked for, so Walked is expected.
            QCOMPARE(fresh.take(anew, nullptr, {}), CircuitRunCore::Step::Walked);
            fresh.smooth(anew, step.running, step.settle, step.dt);
            QCOMPARE(repeated.take(again, nullptr, {}), CircuitRunCore::Step::Walked);
            repeated.smooth(again, step.running, step.settle, step.dt);
        }
        // The expected levels are all non-zero, so the default 0 of a missing entry would fail
        // here too. The tolerance allows for rounding in the products of exponentials.
        QVERIFY(std::abs(fresh.ledLevels().value(QStringLiteral("led1")) - level) < 1e-12);
        QCOMPARE(repeated.ledLevels().value(QStringLiteral("led1")), fresh.ledLevels().value(QStringLiteral("led1")));
        // led2 is watched but has no value in these solutions: it must have no entry at all, not a
        // level of 0.
        QVERIFY(!fresh.ledLevels().contains(QStringLiteral("led2")));
    }

    // Only probes give samples, only LEDs levels; parts without a value give neither.
    void samplesAreTheProbesValues_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<Values>("samples");
        QTest::addColumn<QStringList>("leds");
        QTest::newRow("all") << QMap<QString, double>{{"led1", 1}, {"led2", 0.5}, {"scope1", 2.5}, {"r1", 3}}
                             << QMap<QString, double>{{"scope1", 2.5}} << QStringList{"led1", "led2"};
        QTest::newRow("no probe value") << QMap<QString, double>{{"led2", 0.5}} << QMap<QString, double>{}
                                        << QStringList{"led2"};
        QTest::newRow("none watched") << QMap<QString, double>{{"r1", 3}} << QMap<QString, double>{} << QStringList{};
    }
    void samplesAreTheProbesValues()
    {
        QFETCH(Values, values);
        QFETCH(Values, samples);
        QFETCH(QStringList, leds);
        CircuitRunCore core;
        core.watch(parts());
        const CircuitSolution solution = solved(values);
        core.take(solution, nullptr, {});
        core.smooth(solution, true, false, 0.001);
        QCOMPARE(core.samples(), samples);
        // Lists compare in order, so the expected names stand in the order of the keys.
        QCOMPARE(core.ledLevels().keys(), leds);
        QCOMPARE(core.solution().values, values);
    }

    // New watched parts apply to a solution already walked.
    void watchingAgainWalksAgain()
    {
        CircuitRunCore core;
        core.watch(parts());
        const CircuitSolution solution = solved({{"led1", 1}, {"scope1", 2}, {"scope2", 3}});
        core.take(solution, nullptr, {});
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(core.samples(), (QMap<QString, double>{{"scope1", 2}}));
        core.watch({{QStringLiteral("scope2"), true, false}});
        // The same solution is handed over again on purpose: if take() skipped it as already
        // walked, the samples would still hold scope1 instead of scope2.
        core.take(solution, nullptr, {});
        QCOMPARE(core.samples(), (QMap<QString, double>{{"scope2", 3}}));
        core.smooth(solution, true, false, 0.001);
        QVERIFY(!core.ledLevels().contains(QStringLiteral("led1")));
    }

    void boardFailures_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("failed");
        QTest::newRow("first board failed") << QMap<QString, double>{{"uno:failed", 1}} << true << true;
        QTest::newRow("another board failed") << QMap<QString, double>{{"nano:failed", 1}} << true << true;
        // The mark's value decides, not its presence: 0 is a board that works.
        QTest::newRow("marked not failed") << QMap<QString, double>{{"uno:failed", 0}} << true << false;
        QTest::newRow("no mark") << QMap<QString, double>{{"led1", 1}} << true << false;
        QTest::newRow("not looked for") << QMap<QString, double>{{"uno:failed", 1}} << false << false;
    }
    void boardFailures()
    {
        QFETCH(Values, values);
        QFETCH(bool, checked);
        QFETCH(bool, failed);
        const QString key = QStringLiteral("uno:failed");
        const QStringList others{QStringLiteral("nano:failed")};
        CircuitRunCore core;
        core.watch(parts());
        const CircuitSolution solution = solved(values);
        // A failure mark must win over Walked even though the solution itself is ok.
        const auto expected = failed ? CircuitRunCore::Step::BoardFailed : CircuitRunCore::Step::Walked;
        // asked twice: the second answer comes from what the walk kept
        QCOMPARE(core.take(solution, checked ? &key : nullptr, others), expected);
        QCOMPARE(core.take(solution, checked ? &key : nullptr, others), expected);
    }

    void failedSolveIsKept()
    {
        CircuitRunCore core;
        core.watch(parts());
        // A good solution goes first, so that the empty values below show it was replaced and not
        // left standing beside the error message.
        core.take(solved({{"led1", 1}}), nullptr, {});
        CircuitSolution failed;
        failed.message = QStringLiteral("singular");
        QCOMPARE(core.take(failed, nullptr, {}), CircuitRunCore::Step::Failed);
        QVERIFY(!core.solution().ok);
        QCOMPARE(core.solution().message, failed.message);
        QVERIFY(core.solution().values.isEmpty());
    }

    // The named changes of the last solution touch only what they name.
    void switchingLedsOff()
    {
        CircuitRunCore core;
        core.watch(parts());
        const CircuitSolution solution =
            solved({{"led1", 1}, {"rgb", 1}, {"rgb/r", 1}, {"rgb/g", 0.5}, {"rgb/b", 0}, {"rgb/x", 2}, {"r1", 3}});
        core.take(solution, nullptr, {});
        // The first list drops the entries of the named parts, the second also the channels r, g
        // and b of those named in it. "rgb/b" goes although it is 0, while "rgb/x" is no such
        // channel and stays.
        core.switchLedsOff({QStringLiteral("led1"), QStringLiteral("rgb")}, {QStringLiteral("rgb")});
        QCOMPARE(core.solution().values, (QMap<QString, double>{{"rgb/x", 2}, {"r1", 3}}));
        // The caller's solution keeps its seven values; the changes reach only what the core
        // holds.
        QCOMPARE(solution.values.size(), 7);
        core.markValue(QStringLiteral("m1/measurementInvalid"), 1);
        core.removeValue(QStringLiteral("r1"));
        QCOMPARE(core.solution().values, (QMap<QString, double>{{"m1/measurementInvalid", 1}, {"rgb/x", 2}}));
        core.forgetSolution();
        QVERIFY(!core.solution().ok);
        QVERIFY(core.solution().values.isEmpty());
    }

    // Cleared levels start again at the next value, also for a repeated solution.
    void clearedLevelsStartAgain()
    {
        CircuitRunCore core;
        core.watch(parts());
        const CircuitSolution on = solved({{"led1", 1}});
        const CircuitSolution off = solved({{"led1", 0}});
        core.take(on, nullptr, {});
        core.smooth(on, true, false, 0.02);
        core.take(off, nullptr, {});
        core.smooth(off, true, false, 0.02);
        // The first value set the level to 1 and 20 ms towards 0 leave e^-1, about 0.368. Without
        // this check the 0 at the end could come from a level that had never lagged.
        QVERIFY(core.ledLevels().value(QStringLiteral("led1")) > 0.3);
        core.clearLedLevels();
        QVERIFY(core.ledLevels().isEmpty());
        core.take(off, nullptr, {});
        core.smooth(off, true, false, 0.02);
        // The default -1 tells a level of 0 from a missing entry.
        QCOMPARE(core.ledLevels().value(QStringLiteral("led1"), -1), 0.0);
    }
};

// Runs with a core application and no GUI. The include below brings in the moc output for the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(RunCoreTest)
#include "tst_runcore.moc"
