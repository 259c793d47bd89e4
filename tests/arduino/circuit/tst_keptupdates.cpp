// Model updates given back from a kept update of the part that read the
// same state, potentials and warnings: each row runs a board run's edges on
// a solver with repeats and on one without, and every result and every
// state must agree bit for bit after every step.
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"
#include "SolveDump.h"

#include <QtTest>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

using namespace studio::arduino;
using namespace circuittest;

namespace {

using Pins = QMap<QString, double>;

struct Step
{
    Pins inputs;
    double dt = 0;
    bool settle = false;
};
using Steps = QList<Step>;

struct Run
{
    CircuitDocument document;
    Steps steps;
    // Whether updates must be given back, must not be, or either.
    enum Kept { Some, None, Any } kept = Any;
};

constexpr double kOdd = 137 / 16e6;
constexpr double kQuantum = 320 / 16e6;

// A board run's edge: a few cycles under the old lines, a settle under the
// new ones, a quantum.
void edge(Steps &out, const Pins &before, const Pins &after)
{
    out.append({before, kOdd, false});
    out.append({after, 0, true});
    out.append({after, kQuantum, false});
}

// A bus of the Uno's A4/A5 pulled up by 4.7 kΩ to the bench supply, with
// the part of the given type (its SDA and SCL pins named so) on it.
CircuitDocument bus(const char *type, const char *sda, const char *scl, const char *extra = nullptr)
{
    CircuitDocument d = supplied();
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(part("x", type));
    d.components.append(with(part("rsda", "resistor"), {{"resistance", 4700}}));
    d.components.append(with(part("rscl", "resistor"), {{"resistance", 4700}}));
    const QByteArray xs = QByteArray("x:") + sda, xc = QByteArray("x:") + scl;
    link(d, {{"uno:GND", "g:gnd"},
             {"uno:A4", xs.constData()},
             {"uno:A5", xc.constData()},
             {"v:p", "rsda:a"},
             {"rsda:b", xs.constData()},
             {"v:p", "rscl:a"},
             {"rscl:b", xc.constData()}});
    if (QByteArray(type) == "ic-pcf8574") {
        link(d, {{"v:p", "x:16"}, {"x:8", "g:gnd"}, {"x:1", "g:gnd"}, {"x:2", "g:gnd"}, {"x:3", "g:gnd"}});
    } else {
        link(d, {{"v:p", "x:VCC"}, {"x:GND", "g:gnd"}});
    }
    if (extra) {
        d.components.append(part("e", QString::fromLatin1(extra)));
        link(d, {{"e:p", xs.constData()}, {"e:n", "g:gnd"}});
    }
    return d;
}

// The board writing the bytes in one transaction, a line driven low or
// released; SDA released for each acknowledge.
Steps transaction(const QList<int> &bytes)
{
    Steps out;
    const QList<Pins> drives = busDrives(bytes);
    for (qsizetype i = 1; i < drives.size(); ++i)
        edge(out, drives.at(i - 1), drives.at(i));
    return out;
}

Steps times(const Steps &steps, int count)
{
    Steps out;
    for (int i = 0; i < count; ++i)
        out += steps;
    return out;
}

// Servo pulses on a pin: the servo reads the time at each edge.
CircuitDocument servo()
{
    CircuitDocument d = supplied();
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(part("s", "micro-servo"));
    link(d, {{"uno:GND", "g:gnd"}, {"v:p", "s:VCC"}, {"s:GND", "g:gnd"}, {"uno:D9", "s:SIG"}});
    return d;
}

Steps pulses(int count)
{
    Steps out;
    const QString pin = QStringLiteral("uno:D9");
    for (int i = 0; i < count; ++i) {
        edge(out, {{pin, 0}}, {{pin, 5}});
        for (int q = 0; q < 50 + 25 * (i % 2); ++q)
            out.append({{{pin, 5}}, kQuantum, false});
        edge(out, {{pin, 5}}, {{pin, 0}});
        for (int q = 0; q < 20; ++q)
            out.append({{{pin, 0}}, kQuantum, false});
    }
    return out;
}

QStringList observed(const CircuitSolver &solver, const CircuitSolution &s)
{
    QStringList out;
    out.append(QStringLiteral("ok %1 message %2").arg(s.ok).arg(s.message));
    dump(out, s);
    dump(out, QStringLiteral("state"), solver.componentStates);
    dump(out, QStringLiteral("last voltage"), solver.lastVoltages);
    out.append(QStringLiteral("time ") + bits(solver.time));
    return out;
}

// A solver made for one step with what another one holds before it: it
// keeps nothing of earlier solves, so it works out every text and dose anew.
std::unique_ptr<CircuitSolver> carried(const CircuitSolver &from)
{
    auto to = std::make_unique<CircuitSolver>();
    to->capacitorVoltages = from.capacitorVoltages;
    to->inductorCurrents = from.inductorCurrents;
    to->lastVoltages = from.lastVoltages;
    to->lastInputs = from.lastInputs;
    to->lastSourceCurrents = from.lastSourceCurrents;
    to->lastPullups = from.lastPullups;
    to->componentStates = from.componentStates;
    to->wireStates = from.wireStates;
    to->settling = from.settling;
    to->time = from.time;
    return to;
}

// Steps of dt under each drive in turn, count of each.
Steps held(const QList<Pins> &drives, int count, double dt)
{
    Steps out;
    for (const Pins &p : drives) {
        for (int i = 0; i < count; ++i)
            out.append({p, dt, false});
    }
    return out;
}

// A change made to a part's state from outside between two solves.
struct Edit
{
    int after = 0; // the step after which it is made
    std::function<void(CircuitModelState &)> change;
};

} // namespace

Q_DECLARE_METATYPE(Run)
Q_DECLARE_METATYPE(Edit)

class KeptUpdatesTest : public QObject
{
    Q_OBJECT

private slots:
    void keptUpdatesAgreeWithFullOnes_data()
    {
        QTest::addColumn<Run>("run");
        const Steps latch = transaction({0x40, 0x55}) + transaction({0x40, 0xAA});
        QTest::newRow("expander latched again and again")
            << Run{bus("ic-pcf8574", "15", "14"), times(latch, 3), Run::Some};
        // The bus bytes of an LCD backpack at 0x27: a nibble with E high, then low.
        const Steps nibbles = transaction({0x4E, 0x4C, 0x48}) + transaction({0x4E, 0x1D, 0x19});
        QTest::newRow("LCD backpack written again and again")
            << Run{bus("lcd-16x2-i2c", "SDA", "SCL"), times(nibbles, 3), Run::Some};
        // Characters 'A' and 'B' in turn (RS high): the display's memory
        // takes other bytes at each write and the same ones again later.
        const Steps letters = transaction({0x4E, 0x4D, 0x49, 0x1D, 0x19}) + transaction({0x4E, 0x4D, 0x49, 0x2D, 0x29});
        QTest::newRow("LCD backpack writing letters in turn")
            << Run{bus("lcd-16x2-i2c", "SDA", "SCL"), times(letters, 3), Run::Some};
        QTest::newRow("four-digit display written again and again")
            << Run{bus("seven-segment-four", "SDA", "SCL"), times(transaction({0xE0, 0x00, 0x3F, 0x00}), 3), Run::Some};
        QTest::newRow("capacitor on the bus")
            << Run{bus("ic-pcf8574", "15", "14", "capacitor"), times(latch, 2), Run::Any};
        QTest::newRow("servo reading the time at each edge") << Run{servo(), pulses(6), Run::Any};
        {
            // A tone, then the pin held: the piezo's frequency resets a
            // quarter second after the last edge, on the same state and
            // potentials as every update before.
            CircuitDocument d = document(false);
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
            d.components.append(part("x", "piezo"));
            link(d, {{"uno:D8", "r:a"}, {"r:b", "x:p"}, {"x:n", "uno:GND"}});
            const QString pin = QStringLiteral("uno:D8");
            Steps s;
            for (int i = 0; i < 10; ++i) {
                s.append({{{pin, 5}}, 0.001, false});
                s.append({{{pin, 0}}, 0.001, false});
            }
            for (int i = 0; i < 30; ++i)
                s.append({{{pin, 0}}, 0.02, false});
            QTest::newRow("piezo held after a tone") << Run{d, s, Run::Any};
        }
        {
            // Channels of a colour LED lit in turn: each update writes the
            // channels' currents and values beside the whole part's.
            CircuitDocument d = document(false);
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(part("x", "led-rgb"));
            d.components.append(with(part("r0", "resistor"), {{"resistance", 220}}));
            d.components.append(with(part("r1", "resistor"), {{"resistance", 330}}));
            d.components.append(with(part("r2", "resistor"), {{"resistance", 470}}));
            link(d, {{"uno:D9", "r0:a"},
                     {"r0:b", "x:R"},
                     {"uno:D10", "r1:a"},
                     {"r1:b", "x:G"},
                     {"uno:D11", "r2:a"},
                     {"r2:b", "x:B"},
                     {"x:COM", "uno:GND"}});
            // Two channels lit in solves that differ by a pin nothing is
            // wired to: the update reads what it did, and its currents differ
            // per channel.
            const QString r = QStringLiteral("uno:D9"), g = QStringLiteral("uno:D10"), b = QStringLiteral("uno:D11");
            const QString spare = QStringLiteral("uno:D12");
            const Steps s = {{{{r, 5}, {g, 5}, {b, 0}}, 0.001, false},
                             {{{r, 5}, {g, 5}, {b, 0}, {spare, 5}}, 0.001, false},
                             {{{r, 0}, {g, 5}, {b, 5}}, 0.001, false},
                             {{{r, 0}, {g, 5}, {b, 5}, {spare, 0}}, 0.001, false}};
            QTest::newRow("colour LED lit channel after channel") << Run{d, times(s, 3), Run::Some};
        }
        // A device on the bus with no supply: its update writes the same
        // whatever the lines do.
        {
            CircuitDocument d = bus("ic-pcf8574", "15", "14");
            d.wires.removeIf([](const CircuitWire &w) {
                return w.to.component == QLatin1String("x") && w.to.pin == QLatin1String("16");
            });
            QTest::newRow("unpowered expander") << Run{d, times(latch, 2), Run::Any};
        }
    }

    void keptUpdatesAgreeWithFullOnes()
    {
        QFETCH(Run, run);
        CircuitSolver kept, full;
        full.setRepeatsEnabled(false);
        for (qsizetype i = 0; i < run.steps.size(); ++i) {
            const Step &step = run.steps.at(i);
            const CircuitSolution a = step.settle ? kept.settle(run.document, step.inputs, {})
                                                  : kept.solve(run.document, step.inputs, step.dt, {});
            const CircuitSolution b = step.settle ? full.settle(run.document, step.inputs, {})
                                                  : full.solve(run.document, step.inputs, step.dt, {});
            QVERIFY2(b.ok, qPrintable(QStringLiteral("step %1 ").arg(i) + b.message));
            QCOMPARE(observed(kept, a).join(QLatin1Char('\n')), observed(full, b).join(QLatin1Char('\n')));
        }
        QCOMPARE(full.keptUpdateCount(), 0);
        if (run.kept == Run::Some)
            QVERIFY(kept.keptUpdateCount() > 0);
        if (run.kept == Run::None)
            QCOMPARE(kept.keptUpdateCount(), 0);
    }

    // A state written between solves, to other bits, to the same bits or
    // whole with the same entries in storage of its own: the kept updates
    // that state left behind answer only while it holds what they left.
    void statesWrittenBetweenSolvesAgreeWithFullOnes_data()
    {
        QTest::addColumn<Edit>("edit");
        // Steps 0-2 are the first edge (a timed solve, a settle, a quantum).
        const auto phase = [](double v) {
            return [v](CircuitModelState &s) { s.values.insert(QStringLiteral("i2c/phase"), v); };
        };
        QTest::newRow("decoder idled after a settle") << Edit{31, phase(0)};
        QTest::newRow("decoder idled after a quantum") << Edit{32, phase(0)};
        QTest::newRow("decoder idled late in the run") << Edit{97, phase(0)};
        QTest::newRow("a value kept to its own bits")
            << Edit{31, [](CircuitModelState &s) {
                        s.values.insert(QStringLiteral("i2c/scl"), s.values.value(QStringLiteral("i2c/scl")));
                    }};
        QTest::newRow("the same entries in a copy of their own")
            << Edit{31, [](CircuitModelState &s) {
                        CircuitModelState copy;
                        for (auto it = s.values.cbegin(); it != s.values.cend(); ++it)
                            copy.values.insert(it.key(), it.value());
                        for (auto it = s.texts.cbegin(); it != s.texts.cend(); ++it)
                            copy.texts.insert(it.key(), it.value());
                        for (auto it = s.bytes.cbegin(); it != s.bytes.cend(); ++it)
                            copy.bytes.insert(it.key(), QByteArray(it.value().constData(), it.value().size()));
                        s = copy;
                    }};
        QTest::newRow("decoder forgotten") << Edit{31, [](CircuitModelState &s) {
                                                       for (const QString &key : s.values.keys()) {
                                                           if (key.startsWith(QLatin1String("i2c/")))
                                                               s.values.remove(key);
                                                       }
                                                   }};
        QTest::newRow("a text of its own")
            << Edit{32, [](CircuitModelState &s) { s.texts.insert(QStringLiteral("note"), QStringLiteral("x")); }};
        QTest::newRow("marked failed late in the run")
            << Edit{500, [](CircuitModelState &s) {
                        s.values.insert(QStringLiteral("damage/failed"), 1);
                        s.texts.insert(QStringLiteral("damage/reason"), QStringLiteral("x"));
                    }};
        QTest::newRow("display memory cleared")
            << Edit{61, [](CircuitModelState &s) {
                        for (const QString &key : s.bytes.keys())
                            s.bytes.insert(key, QByteArray(s.bytes.value(key).size(), ' '));
                    }};
    }

    void statesWrittenBetweenSolvesAgreeWithFullOnes()
    {
        QFETCH(Edit, edit);
        const CircuitDocument d = bus("lcd-16x2-i2c", "SDA", "SCL");
        const Steps nibbles = transaction({0x4E, 0x4D, 0x49, 0x1D, 0x19}) + transaction({0x4E, 0x4C, 0x48});
        const Steps steps = times(nibbles, 3);
        QVERIFY(edit.after < steps.size());
        CircuitSolver kept, full;
        full.setRepeatsEnabled(false);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            const CircuitSolution a =
                step.settle ? kept.settle(d, step.inputs, {}) : kept.solve(d, step.inputs, step.dt, {});
            const CircuitSolution b =
                step.settle ? full.settle(d, step.inputs, {}) : full.solve(d, step.inputs, step.dt, {});
            QVERIFY2(b.ok, qPrintable(QStringLiteral("step %1 ").arg(i) + b.message));
            QCOMPARE(observed(kept, a).join(QLatin1Char('\n')), observed(full, b).join(QLatin1Char('\n')));
            if (i == edit.after) {
                QVERIFY(kept.componentStates.contains(QStringLiteral("x")));
                edit.change(kept.componentStates[QStringLiteral("x")]);
                edit.change(full.componentStates[QStringLiteral("x")]);
            }
        }
        QVERIFY(kept.keptUpdateCount() > 0);
    }

    // Texts and doses the solver works out from what it kept of earlier
    // solves (texts made the same way, pin levels that showed no
    // overstress) equal those of a solver that starts the step afresh.
    void solvesAgreeWithFreshSolvers_data()
    {
        QTest::addColumn<Run>("run");
        {
            // Two displays supplied from a pin and an open ohmmeter: the
            // displays' texts go blank and come back under the same keys,
            // the meter's stays.
            CircuitDocument d = supplied();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(part("x", "lcd-16x2-i2c"));
            d.components.append(part("ht", "seven-segment-four"));
            d.components.append(with(part("m", "multimeter"), {{"mode", "resistance"}}));
            link(d, {{"uno:GND", "g:gnd"},
                     {"uno:D9", "x:VCC"},
                     {"x:GND", "g:gnd"},
                     {"uno:D9", "ht:VCC"},
                     {"ht:GND", "g:gnd"},
                     {"uno:A4", "x:SDA"},
                     {"uno:A5", "x:SCL"},
                     {"uno:A4", "ht:SDA"},
                     {"uno:A5", "ht:SCL"}});
            // The bus lines follow the supply: above it they would burn the displays out.
            Pins on, off;
            for (const char *pin : {"uno:D9", "uno:A4", "uno:A5"}) {
                on.insert(QString::fromLatin1(pin), 5);
                off.insert(QString::fromLatin1(pin), 0);
            }
            Steps s;
            for (const Pins &p : {on, on, off, off})
                edge(s, p, p);
            QTest::newRow("displays switched off and on beside a meter") << Run{d, times(s, 3), Run::Any};
        }
        {
            // An ohmmeter whose text comes and goes with a pin's level,
            // beside one that always shows its open text.
            CircuitDocument d = supplied();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(with(part("m1", "multimeter"), {{"mode", "resistance"}}));
            d.components.append(with(part("m2", "multimeter"), {{"mode", "resistance"}}));
            link(d, {{"uno:GND", "g:gnd"}, {"uno:D9", "m1:p"}, {"m1:n", "g:gnd"}});
            const QString pin = QStringLiteral("uno:D9");
            QTest::newRow("meter texts coming and going")
                << Run{d, times(held({{{pin, 5}}, {{pin, 0}}}, 3, 0.001), 2), Run::Any};
        }
        const QString pin = QStringLiteral("uno:D9");
        const QList<Pins> calmOverCalm = {{{pin, 0.5}}, {{pin, 5}}, {{pin, 0.5}}};
        {
            // A resistor under its rating, over it, then under it at the same
            // level as before: the dose it took decays.
            CircuitDocument d = supplied();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(with(part("r", "resistor"), {{"resistance", 100}, {"powerRating", 0.05}}));
            link(d, {{"uno:GND", "g:gnd"}, {"uno:D9", "r:a"}, {"r:b", "g:gnd"}});
            QTest::newRow("resistor calm, overloaded, calm again") << Run{d, held(calmOverCalm, 4, 0.001), Run::Any};
            Steps edges;
            for (const Pins &p : calmOverCalm) {
                for (int i = 0; i < 3; ++i)
                    edge(edges, p, p);
            }
            QTest::newRow("resistor overloaded between settles") << Run{d, edges, Run::Any};
        }
        {
            // The board's own pin over its current limit, then released.
            CircuitDocument d = supplied();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(with(part("r", "resistor"), {{"resistance", 10}, {"powerRating", 100}}));
            link(d, {{"uno:GND", "g:gnd"}, {"uno:D9", "r:a"}, {"r:b", "g:gnd"}});
            QTest::newRow("board pin overloaded, then calm") << Run{d, held(calmOverCalm, 4, 0.001), Run::Any};
        }
        {
            // An LED without a resistor, lit, then dimmed to where it was.
            CircuitDocument d = supplied();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(part("led", "led"));
            link(d, {{"uno:GND", "g:gnd"}, {"uno:D9", "led:p"}, {"led:n", "g:gnd"}});
            QTest::newRow("LED overdriven, then dim") << Run{d, held(calmOverCalm, 4, 0.001), Run::Any};
        }
    }

    void solvesAgreeWithFreshSolvers()
    {
        QFETCH(Run, run);
        CircuitSolver solver;
        for (qsizetype i = 0; i < run.steps.size(); ++i) {
            const Step &step = run.steps.at(i);
            const std::unique_ptr<CircuitSolver> fresh = carried(solver);
            const CircuitSolution a = step.settle ? solver.settle(run.document, step.inputs, {})
                                                  : solver.solve(run.document, step.inputs, step.dt, {});
            const CircuitSolution b = step.settle ? fresh->settle(run.document, step.inputs, {})
                                                  : fresh->solve(run.document, step.inputs, step.dt, {});
            QVERIFY2(b.ok, qPrintable(QStringLiteral("step %1 ").arg(i) + b.message));
            QCOMPARE(observed(solver, a).join(QLatin1Char('\n')), observed(*fresh, b).join(QLatin1Char('\n')));
        }
        if (run.kept == Run::Some)
            QVERIFY(solver.keptUpdateCount() > 0);
    }

    // The servo's pulse widths follow the time of its edges: no update
    // that read the time is given back, and the angle follows each width.
    void updatesReadingTimeRunEveryTime()
    {
        CircuitSolver solver;
        const CircuitDocument d = servo();
        const Steps steps = pulses(4);
        QList<double> angles;
        for (const Step &step : steps) {
            const CircuitSolution s =
                step.settle ? solver.settle(d, step.inputs, {}) : solver.solve(d, step.inputs, step.dt, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            angles.append(s.values.value(QStringLiteral("s"), -1));
        }
        // Widths of 51 and 76 quanta plus the edges (about 1.03 and 1.53 ms) alternate.
        QVERIFY(angles.size() > 0);
        QList<double> settled;
        for (qsizetype i = 1; i < angles.size(); ++i) {
            if (angles.at(i) != angles.at(i - 1))
                settled.append(angles.at(i));
        }
        QVERIFY2(settled.size() >= 3, qPrintable(QString::number(settled.size())));
        QVERIFY(settled.at(0) != settled.at(1));
    }
};

QTEST_GUILESS_MAIN(KeptUpdatesTest)
#include "tst_keptupdates.moc"
