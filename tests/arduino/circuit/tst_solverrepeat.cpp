// Solves that give back the last committed solution unsolved: each row runs
// the same steps on a solver with repeats and on one without, and every
// result and every state must agree bit for bit after every step.
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"
#include "SolveDump.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

using namespace studio::arduino;
using namespace circuittest;

namespace {

using Inputs = QMap<QString, double>;

CircuitDocument divider()
{
    CircuitDocument d = supplied();
    d.components.append(part("r1", "resistor"));
    d.components.append(with(part("r2", "resistor"), {{"resistance", 2000}}));
    link(d, {{"v:p", "r1:a"}, {"r1:b", "r2:a"}, {"r2:b", "g:gnd"}});
    return d;
}

CircuitDocument rc(double resistance, double capacitance)
{
    CircuitDocument d = supplied();
    d.components.append(with(part("r", "resistor"), {{"resistance", resistance}}));
    d.components.append(with(part("c", "capacitor"), {{"capacitance", capacitance}}));
    link(d, {{"v:p", "r:a"}, {"r:b", "c:p"}, {"c:n", "g:gnd"}});
    return d;
}

// A part between a board pin and ground through 220 Ω (an LED by default).
CircuitDocument onBoardPin(const char *pin, const char *type = "led")
{
    CircuitDocument d = document(false);
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
    d.components.append(part("x", type));
    const QByteArray from = QByteArray("uno:") + pin;
    link(d, {{from.constData(), "r:a"}, {"r:b", "x:p"}, {"x:n", "uno:GND"}});
    return d;
}

// A PCF8574 at address 0x20 on the Uno's 5 V, its SDA on D2 and SCL on D3.
CircuitDocument pcfOnTwoPins()
{
    CircuitDocument d = document(false);
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(part("pcf", "ic-pcf8574"));
    link(d, {{"pcf:8", "uno:GND"},
             {"pcf:16", "uno:5V"},
             {"pcf:1", "uno:GND"},
             {"pcf:2", "uno:GND"},
             {"pcf:3", "uno:GND"},
             {"pcf:15", "uno:D2"},
             {"pcf:14", "uno:D3"}});
    return d;
}

double oneBitAbove(double v)
{
    return std::nextafter(v, HUGE_VAL);
}

// One call of the solver; poke, when set, changes both solvers before it.
struct Step
{
    CircuitDocument document;
    Inputs inputs;
    Inputs pullups;
    double dt = 0.001;
    bool settle = false;
    std::function<void(CircuitSolver &)> poke;
    // 'r': must be a repeat, 'f': must not be one, 'c': must be recalled,
    // 'n': neither a repeat nor recalled, 's': must be answered from the
    // settle before it, 'x': must not be, 'k': must take a kept Newton
    // result, 'z': must not, '?': any.
    char expect = '?';
    bool refused = false; // a solve that must fail
};

using Steps = QList<Step>;

Steps steps(const CircuitDocument &d, int count, const QString &expect, const Inputs &inputs = {}, double dt = 0.001,
            bool settle = false)
{
    Steps out;
    for (int i = 0; i < count; ++i) {
        Step s;
        s.document = d;
        s.inputs = inputs;
        s.dt = dt;
        s.settle = settle;
        s.expect = char(expect.at(std::min<qsizetype>(i, expect.size() - 1)).toLatin1());
        out.append(s);
    }
    return out;
}

// A solve then a settle, count times each; expect as in steps, over the
// calls in order.
Steps alternating(const CircuitDocument &d, int count, const QString &expect, const Inputs &solveInputs,
                  const Inputs &settleInputs)
{
    Steps out;
    for (int i = 0; i < 2 * count; ++i) {
        Step s;
        s.document = d;
        s.settle = i % 2 == 1;
        s.inputs = s.settle ? settleInputs : solveInputs;
        s.expect = char(expect.at(std::min<qsizetype>(i, expect.size() - 1)).toLatin1());
        out.append(s);
    }
    return out;
}

// Blocks of timed solves, each of its length, as a board run's exchanges
// come; a negative length is a settle. Every step '?' until a row sets it.
Steps lengths(const CircuitDocument &d, const QList<std::pair<int, double>> &blocks, const Inputs &inputs = {},
              const Inputs &pullups = {})
{
    Steps out;
    for (const auto &[count, dt] : blocks) {
        for (int i = 0; i < count; ++i) {
            Step s;
            s.document = d;
            s.inputs = inputs;
            s.pullups = pullups;
            s.settle = dt < 0;
            s.dt = s.settle ? 0 : dt;
            out.append(s);
        }
    }
    return out;
}

// An Uno's A4/A5 as the bus of a PCF8574 "x" at 0x20 (pulled up by 4.7 kΩ
// to the bench supply that powers it), a part of type extra, where given,
// between SDA and ground.
CircuitDocument expanderBus(const char *extra = nullptr)
{
    CircuitDocument d = supplied();
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(part("x", "ic-pcf8574"));
    d.components.append(with(part("rsda", "resistor"), {{"resistance", 4700}}));
    d.components.append(with(part("rscl", "resistor"), {{"resistance", 4700}}));
    link(d, {{"v:p", "x:16"},
             {"x:8", "g:gnd"},
             {"uno:GND", "g:gnd"},
             {"x:1", "g:gnd"},
             {"x:2", "g:gnd"},
             {"x:3", "g:gnd"},
             {"uno:A4", "x:15"},
             {"uno:A5", "x:14"},
             {"v:p", "rsda:a"},
             {"rsda:b", "x:15"},
             {"v:p", "rscl:a"},
             {"rscl:b", "x:14"}});
    if (extra) {
        d.components.append(part("e", QString::fromLatin1(extra)));
        link(d, {{"e:p", "x:15"}, {"e:n", "g:gnd"}});
    }
    return d;
}

// The board writing bytes on that bus bit by bit, as its run meets each
// edge: a solve of a few cycles under the old lines, a settle under the new
// ones. A line is driven low or released (left to its pull-up); SDA is
// released for each acknowledge.
Steps busWrites(const CircuitDocument &d, const QList<int> &bytes, int transactions)
{
    Steps out;
    bool sda = true, scl = true;
    const auto lines = [&] {
        Inputs in;
        if (!sda)
            in.insert(QStringLiteral("uno:A4"), 0);
        if (!scl)
            in.insert(QStringLiteral("uno:A5"), 0);
        return in;
    };
    Inputs held = lines();
    const auto edge = [&] {
        Step s;
        s.document = d;
        s.inputs = held;
        s.dt = 137 / 16e6; // a few cycles at 16 MHz
        out.append(s);
        held = lines();
        s.inputs = held;
        s.settle = true;
        s.dt = 0;
        out.append(s);
    };
    for (int t = 0; t < transactions; ++t) {
        sda = false; // start
        edge();
        scl = false;
        edge();
        for (const int byte : bytes) {
            for (int bit = 8; bit >= 0; --bit) {
                sda = bit == 0 || ((byte >> (bit - 1)) & 1);
                edge();
                scl = true;
                edge();
                scl = false;
                edge();
            }
        }
        sda = false; // stop
        edge();
        scl = true;
        edge();
        sda = true;
        edge();
    }
    return out;
}

void expectFrom(Steps &s, qsizetype from, qsizetype to, char expect)
{
    for (qsizetype i = from; i < to && i < s.size(); ++i)
        s[i].expect = expect;
}

// A quantum of a board run, and the odd lengths of its PWM edges and step
// ends, in cycles at 16 MHz.
constexpr double kQuantum = 320 / 16e6;
constexpr double kOdd = 137 / 16e6;

// PWM on a pin as a board run meets it: at each edge a solve of an odd
// length under the old level, a settle under the new one, then quanta.
Steps pwm(const CircuitDocument &d, const QString &pin, int cycles, int quanta = 3)
{
    Steps out;
    for (int c = 0; c < cycles; ++c) {
        for (const double level : {5.0, 0.0}) {
            const Inputs before{{pin, 5 - level}};
            const Inputs after{{pin, level}};
            Step s;
            s.document = d;
            s.inputs = before;
            s.dt = kOdd;
            out.append(s);
            s.inputs = after;
            s.settle = true;
            s.dt = 0;
            out.append(s);
            s.settle = false;
            s.dt = kQuantum;
            for (int q = 0; q < quanta; ++q)
                out.append(s);
        }
    }
    return out;
}

// Everything a caller can see after a step, the repeat flag aside.
QStringList observed(const CircuitSolver &solver, const CircuitSolution &s)
{
    QStringList out;
    out.append(QStringLiteral("ok %1 message %2").arg(s.ok).arg(s.message));
    dump(out, s);
    dump(out, QStringLiteral("state"), solver.componentStates);
    dump(out, QStringLiteral("wire state"), solver.wireStates);
    dump(out, QStringLiteral("capacitor"), solver.capacitorVoltages);
    dump(out, QStringLiteral("inductor"), solver.inductorCurrents);
    dump(out, QStringLiteral("last voltage"), solver.lastVoltages);
    dump(out, QStringLiteral("last input"), solver.lastInputs);
    dump(out, QStringLiteral("last pull-up"), solver.lastPullups);
    dump(out, QStringLiteral("last source current"), solver.lastSourceCurrents);
    out.append(QStringLiteral("time ") + bits(solver.time));
    out.append(QStringLiteral("settling %1").arg(solver.settling));
    out.append(QStringLiteral("solves %1 unknowns %2 passes %3")
                   .arg(solver.solveCount())
                   .arg(solver.lastUnknownCount())
                   .arg(solver.lastPassCount()));
    return out;
}

CircuitSolution run(CircuitSolver &solver, const Step &step)
{
    if (step.poke)
        step.poke(solver);
    return step.settle ? solver.settle(step.document, step.inputs, step.pullups)
                       : solver.solve(step.document, step.inputs, step.dt, step.pullups);
}

} // namespace

using Poke = std::function<void(CircuitSolver &)>;

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Poke)

namespace {

// A solver that knows nothing but the maps of solver.
void handOver(const CircuitSolver &solver, CircuitSolver &fresh)
{
    fresh.capacitorVoltages = solver.capacitorVoltages;
    fresh.inductorCurrents = solver.inductorCurrents;
    fresh.lastVoltages = solver.lastVoltages;
    fresh.lastInputs = solver.lastInputs;
    fresh.lastSourceCurrents = solver.lastSourceCurrents;
    fresh.lastPullups = solver.lastPullups;
    fresh.componentStates = solver.componentStates;
    fresh.wireStates = solver.wireStates;
    fresh.settling = solver.settling;
    fresh.time = solver.time;
}

// observed without the counts (a fresh solver has run fewer solves).
QStringList seen(const CircuitSolver &solver, const CircuitSolution &s)
{
    QStringList out = observed(solver, s);
    out.removeLast();
    out.append(QStringLiteral("unknowns %1 passes %2").arg(solver.lastUnknownCount()).arg(solver.lastPassCount()));
    return out;
}

} // namespace

class SolverRepeatTest : public QObject
{
    Q_OBJECT

private slots:
    void repeatsAgreeWithFullSolves_data()
    {
        QTest::addColumn<Steps>("run");

        // Where a repeat must come.
        QTest::newRow("static divider") << steps(divider(), 12, QStringLiteral("f??r"));
        QTest::newRow("static divider, settles") << steps(divider(), 12, QStringLiteral("f??r"), {}, 0, true);
        QTest::newRow("LED on a constant pin")
            << steps(onBoardPin("D13"), 12, QStringLiteral("f??r"), {{QStringLiteral("uno:D13"), 5}});
        QTest::newRow("pulled-up pin") << [] {
            Steps s = steps(onBoardPin("D2"), 12, QStringLiteral("f??r"));
            for (Step &step : s)
                step.pullups = {{QStringLiteral("uno:D2"), 5}};
            return s;
        }();
        {
            // 0.1 ms against 1 ms steps: the charge stops changing to the
            // bit long before the end.
            Steps s = steps(rc(100, 1e-6), 80, QStringLiteral("f"));
            for (qsizetype i = 60; i < s.size(); ++i)
                s[i].expect = 'r';
            for (qsizetype i = 1; i < 60; ++i)
                s[i].expect = '?';
            QTest::newRow("settled RC") << s;
        }
        {
            Steps s = steps(divider(), 10, QStringLiteral("f??r"));
            s[0].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("r1")].values.insert(kDamageFailedKey, 1);
            };
            QTest::newRow("burnt-out resistor") << s;
        }
        {
            // The settles left the state as the solves did: the solves'
            // record still holds.
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            s += steps(divider(), 8, QStringLiteral("f??r"), {}, 0, true);
            s += steps(divider(), 8, QStringLiteral("r"));
            QTest::newRow("solves, settles, solves") << s;
        }
        QTest::newRow("static divider, solve and settle in turn")
            << alternating(divider(), 16, QStringLiteral("ff??r"), {}, {});
        QTest::newRow("LED on a constant pin, solve and settle in turn")
            << alternating(onBoardPin("D13"), 16, QStringLiteral("ff??r"), {{QStringLiteral("uno:D13"), 5}},
                           {{QStringLiteral("uno:D13"), 5}});
        {
            // Each solve its own length: the LED reads none, so they repeat
            // too, each kind from its own record.
            const Inputs five{{QStringLiteral("uno:D13"), 5}};
            Steps s = alternating(onBoardPin("D13"), 16, QStringLiteral("ff??r"), five, five);
            for (qsizetype i = 0; i < s.size(); i += 2)
                s[i].dt = 0.001 + 1e-5 * double(i);
            QTest::newRow("solve and settle in turn, solves of other lengths") << s;
        }
        {
            // A quantum and one cycle more, in turn, as a reactive board run
            // steps.
            Steps s = steps(onBoardPin("D13"), 24, QStringLiteral("f??r"), {{QStringLiteral("uno:D13"), 5}});
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i].dt = i % 2 ? 320 / 16e6 : 321 / 16e6;
            QTest::newRow("two step lengths in turn") << s;
            // More lengths than records: each replaces another's.
            for (qsizetype i = 0; i < s.size(); ++i) {
                s[i].dt = 1e-5 * double(1 + i % 5);
                s[i].expect = '?';
            }
            QTest::newRow("five step lengths in turn") << s;
        }
        {
            // A resistor, an LED and a pulled-up button read no length: a
            // timed record answers every timed length, never a settle.
            CircuitDocument d = onBoardPin("D13");
            d.components.append(part("b", "button"));
            link(d, {{"uno:D2", "b:a"}, {"b:b", "uno:GND"}});
            const Inputs out{{QStringLiteral("uno:D13"), 5}};
            const Inputs up{{QStringLiteral("uno:D2"), 5}};
            Steps s = lengths(d, {{6, kQuantum}, {3, kOdd}, {3, kQuantum}}, out, up);
            s[0].expect = 'f';
            expectFrom(s, 4, 12, 'r');
            QTest::newRow("resistor, LED and button at 320, 137, 320 cycles") << s;
            s = lengths(d, {{6, kQuantum}, {1, -1}, {2, kOdd}, {1, -1}, {2, kQuantum}, {1, 1.0}}, out, up);
            s[0].expect = 'f';
            expectFrom(s, 4, 6, 'r');
            s[6].expect = 'f';
            expectFrom(s, 7, 13, 'r');
            QTest::newRow("resistor, LED and button at 320, 137, 320 cycles, settles between") << s;
        }
        {
            // A motor at rest and a servo between its edges read no length;
            // the servo reads the time at each edge.
            CircuitDocument d = supplied();
            d.components.append(part("m", "dc-motor"));
            d.components.append(part("s", "micro-servo"));
            link(d, {{"m:p", "g:gnd"}, {"m:n", "g:gnd"}, {"v:p", "s:VCC"}, {"s:GND", "g:gnd"}});
            Steps s = steps(d, 100, QStringLiteral("f??"));
            for (qsizetype i = 0; i < s.size(); ++i) {
                s[i].dt = i % 2 ? kOdd : kQuantum;
                s[i].inputs = {{QStringLiteral("s:SIG"), i >= 10 && i < 70 ? 5.0 : 0.0}};
            }
            expectFrom(s, 6, 10, 'r');
            expectFrom(s, 10, 11, 'f');
            expectFrom(s, 12, 70, 'r');
            expectFrom(s, 70, 71, 'f');
            expectFrom(s, 72, 100, 'r');
            QTest::newRow("motor at rest, servo pulsed, lengths in turn") << s;
        }
        // Where it must not.
        {
            Steps s = lengths(rc(100, 1e-7), {{80, kQuantum}, {3, kOdd}, {3, kQuantum}});
            s[0].expect = 'f';
            expectFrom(s, 60, 80, 'r');
            s[80].expect = 'f';
            QTest::newRow("settled RC at 320, then 137 cycles") << s;
        }
        {
            // An overstress holds the dose at one value to the bit at long
            // steps; a shorter one decays and adds other shares.
            CircuitDocument d = supplied(16.583);
            d.components.append(part("r", "resistor"));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            Steps s = lengths(d, {{6, 100.0}, {3, 1.0}});
            s[0].expect = 'f';
            expectFrom(s, 4, 6, 'r');
            s[6].expect = 'f';
            QTest::newRow("dose held by an overstress, then a shorter step") << s;
            // 0.6 A through every wire, 1.2 times what a wire takes.
            d = supplied(6);
            d.components.append(with(part("r", "resistor"), {{"resistance", 10}, {"powerRating", 100}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            s = lengths(d, {{6, 100.0}, {3, 1.0}});
            s[0].expect = 'f';
            expectFrom(s, 4, 6, 'r');
            s[6].expect = 'f';
            QTest::newRow("wires held at an overstress, then a shorter step") << s;
        }
        {
            CircuitDocument d = supplied(12);
            d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            Steps s = steps(d, 20, QStringLiteral("f"));
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i].dt = i % 2 ? kOdd : kQuantum;
            QTest::newRow("dose rising, lengths in turn") << s;
            d = supplied();
            d.components.append(with(part("m", "dc-motor"), {{"timeConstant", 1e-5}}));
            link(d, {{"v:p", "m:p"}, {"m:n", "g:gnd"}});
            s = steps(d, 20, QStringLiteral("f"));
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i].dt = i % 2 ? kOdd : kQuantum;
            QTest::newRow("motor turning, lengths in turn") << s;
        }
        {
            // The stamps read no dose, so each step takes the kept Newton
            // result until the resistor burns out in one of them, whose
            // settle without it runs inside that step.
            CircuitDocument d = supplied(12);
            d.components.append(with(part("r", "resistor"), {{"resistance", 220}, {"powerRating", 0.25}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            const auto failed = [](bool yet) {
                return [yet](CircuitSolver &solver) { QVERIFY(solver.isFailed(QStringLiteral("r")) == yet); };
            };
            Steps s = steps(d, 12, QStringLiteral("f?kk?"), {}, 0.05);
            s[3].poke = failed(false);
            s[4].poke = failed(true);
            QTest::newRow("burning out on a kept Newton result") << s;
            // The settles' kept results stand for the timed ones after them.
            s = alternating(d, 12, QStringLiteral("ff?kkkk?"), {}, {});
            for (Step &step : s)
                step.dt = step.settle ? 0 : 0.05;
            s[6].poke = failed(false);
            s[7].poke = failed(true);
            QTest::newRow("burning out on a kept Newton result, settles between") << s;
        }
        {
            // At 1e-12 rpm its angle and encoder phase move by less than half
            // their last bit in 0.1 ms, and by more in 1 s.
            CircuitDocument d = supplied(2e-15);
            d.components.append(with(part("m", "dc-motor"), {{"timeConstant", 1e-6}}));
            link(d, {{"v:p", "m:p"}, {"m:n", "g:gnd"}});
            Steps s = lengths(d, {{8, 1e-4}, {3, 1.0}});
            s[0].poke = [](CircuitSolver &solver) {
                CircuitModelState &m = solver.componentStates[QStringLiteral("m")];
                m.values.insert(QStringLiteral("motor/shaftAngleDegrees"), 359);
                m.values.insert(QStringLiteral("motor/phase"), 0.99);
            };
            s[0].expect = 'f';
            expectFrom(s, 5, 8, 'r');
            expectFrom(s, 8, 11, 'f');
            QTest::newRow("motor too slow to move its angle, then a long step") << s;
        }
        {
            // The smallest dose left holds to the bit at 1 µs steps and
            // decays to 0 at 2 s.
            Steps s = lengths(divider(), {{4, 1e-6}, {2, 2.0}});
            s[0].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("r2")].values.insert(kDamageDoseKey,
                                                                           std::numeric_limits<double>::denorm_min());
            };
            s[0].expect = 'f';
            s[3].expect = 'r';
            s[4].expect = 'f';
            QTest::newRow("smallest dose held, then a long step") << s;
            // At the shortest length an overstress adds nothing.
            CircuitDocument d = supplied(16.583);
            d.components.append(part("r", "resistor"));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            s = lengths(d, {{4, std::numeric_limits<double>::denorm_min()}, {2, 1.0}});
            s[0].expect = 'f';
            s[3].expect = 'r';
            s[4].expect = 'f';
            QTest::newRow("overstress at the shortest step, then a long one") << s;
        }
        {
            // Its frequency reset is a comparison with time that holds from
            // then on: not given back where the models would see an earlier
            // time, though the solver time is not earlier.
            Steps s = steps(onBoardPin("D8", "piezo"), 14, QStringLiteral("f"), {{QStringLiteral("uno:D8"), 5}});
            s[0].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("x")].values.insert(QStringLiteral("piezo/frequency"), 0);
            };
            for (const int i : {11, 12, 13})
                s[i].poke = [](CircuitSolver &solver) { solver.time = 0.2505; };
            s[12].dt = 1e-4;
            s[13].expect = '?';
            QTest::newRow("piezo past its quarter second, time set back") << s;
        }
        {
            Steps s = steps(onBoardPin("D13"), 8, QStringLiteral("f??r"), {{QStringLiteral("uno:D13"), 5}}, kQuantum);
            s[5].dt = HUGE_VAL;
            s[5].refused = true;
            s[5].expect = 'f';
            s[6].expect = 'f';
            QTest::newRow("a refused length") << s;
        }
        QTest::newRow("RC charging") << steps(rc(1000, 1e-3), 30, QStringLiteral("f"));
        {
            CircuitDocument d = supplied();
            d.components.append(with(part("r", "resistor"), {{"resistance", 100}}));
            d.components.append(with(part("l", "inductor"), {{"inductance", 10}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "l:p"}, {"l:n", "g:gnd"}});
            QTest::newRow("RL current rising") << steps(d, 30, QStringLiteral("f"));
        }
        {
            Steps s = steps(onBoardPin("D9"), 20, QStringLiteral("f"));
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i].inputs = {{QStringLiteral("uno:D9"), i % 2 ? 0.0 : 5.0}};
            QTest::newRow("PWM pin") << s;
        }
        {
            Steps s = steps(onBoardPin("D8", "piezo"), 24, QStringLiteral("f"));
            for (qsizetype i = 0; i < s.size(); ++i)
                s[i].inputs = {{QStringLiteral("uno:D8"), (i / 2) % 2 ? 0.0 : 5.0}};
            QTest::newRow("tone pin") << s;
        }
        {
            // Its frequency is reset a quarter second after the last rise,
            // on time alone; from then on time no longer matters.
            Steps s = steps(onBoardPin("D8", "piezo"), 300, QStringLiteral("f"), {{QStringLiteral("uno:D8"), 5}});
            for (qsizetype i = 250; i < s.size(); ++i)
                s[i].expect = i < 260 ? '?' : 'r';
            QTest::newRow("piezo on a constant pin") << s;
        }
        {
            // Idle, a 10 µs trigger, the echo of 10 cm 0.75 ms later, the
            // hold-off after it, idle again.
            CircuitDocument d = supplied();
            d.components.append(with(part("u", "ultrasonic-three-pin"), {{"distance", 10.0}}));
            d.components.append(with(part("r", "resistor"), {{"resistance", 100000}}));
            link(d, {{"v:p", "u:VCC"}, {"u:GND", "g:gnd"}, {"u:SIG", "r:a"}, {"r:b", "g:gnd"}});
            Steps s = steps(d, 200, QStringLiteral("f??r"), {}, 1e-5);
            s[10].inputs = {{QStringLiteral("u:SIG"), 5}};
            for (qsizetype i = 10; i < s.size(); ++i)
                s[i].expect = i < 160 ? 'f' : i < 170 ? '?' : 'r';
            QTest::newRow("ultrasonic pinged") << s;
            s = alternating(d, 100, QStringLiteral("ff??r"), {}, {});
            s[0].dt = 1e-5;
            QTest::newRow("ultrasonic idle, solve and settle in turn") << s;
        }
        {
            CircuitDocument d = document(false);
            d.components.append(with(part("sg", "signal-generator"), {{"waveform", "square"}, {"frequency", 2}}));
            d.components.append(part("r", "resistor"));
            link(d, {{"sg:p", "r:a"}, {"r:b", "sg:n"}});
            QTest::newRow("square generator") << steps(d, 30, QStringLiteral("f"));
        }
        {
            // At full speed from the first step: only its angle moves.
            CircuitDocument d = supplied();
            d.components.append(with(part("m", "dc-motor"), {{"timeConstant", 1e-5}}));
            link(d, {{"v:p", "m:p"}, {"m:n", "g:gnd"}});
            QTest::newRow("motor turning") << steps(d, 20, QStringLiteral("f"));
        }
        {
            CircuitDocument d = supplied(12);
            d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "g:gnd"}});
            QTest::newRow("dose accumulating") << steps(d, 40, QStringLiteral("f"));
        }
        {
            Steps s = steps(divider(), 30, QStringLiteral("f"));
            s[0].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("r1")].values.insert(kDamageDoseKey, 0.5);
            };
            QTest::newRow("dose decaying") << s;
        }
        QTest::newRow("RC charging, solve and settle in turn")
            << alternating(rc(1000, 1e-3), 40, QStringLiteral("f"), {}, {});
        {
            CircuitDocument d = document(false);
            d.components.append(with(part("sg", "signal-generator"), {{"waveform", "square"}, {"frequency", 2}}));
            d.components.append(part("r", "resistor"));
            link(d, {{"sg:p", "r:a"}, {"r:b", "sg:n"}});
            QTest::newRow("square generator, solve and settle in turn")
                << alternating(d, 30, QStringLiteral("f"), {}, {});
        }
        {
            // As a board run does it: each settle under the outputs the next
            // solve holds, which that solve then gives back.
            const Inputs high{{QStringLiteral("uno:D9"), 5}};
            const Inputs low{{QStringLiteral("uno:D9"), 0}};
            Steps s = alternating(onBoardPin("D9"), 24, QStringLiteral("f"), high, low);
            for (qsizetype i = 2; i < s.size(); i += 4) {
                s[i].inputs = low;
                s[i + 1].inputs = high;
            }
            for (qsizetype i = 2; i < s.size(); i += 2)
                s[i].expect = 's';
            QTest::newRow("solve and settle in turn, outputs toggling") << s;
            // A supply named as the board's own: the committed currents hold
            // one of the two, so a timed solve would not start where the
            // settle ended.
            for (Step &step : s) {
                step.document.components.append(part("uno/5V", "voltage-source"));
                step.document.components.append(part("rl", "resistor"));
                link(step.document, {{"uno/5V:p", "rl:a"}, {"rl:b", "uno:GND"}, {"uno/5V:n", "uno:GND"}});
            }
            for (qsizetype i = 2; i < s.size(); i += 2)
                s[i].expect = 'x';
            QTest::newRow("solve and settle in turn, a supply named as the board's") << s;
        }
        {
            const Inputs five{{QStringLiteral("uno:D13"), 5}};
            Steps s = alternating(onBoardPin("D13"), 24, QStringLiteral("ff??r"), five, five);
            s[13].inputs = {{QStringLiteral("uno:D13"), 4}};
            s[13].expect = 'f';
            s[14].expect = 'f';
            s[15].expect = 'f';
            for (qsizetype i = 16; i < 18; ++i)
                s[i].expect = '?';
            QTest::newRow("solve and settle in turn, a settle's input changed") << s;
        }
        {
            const Inputs five{{QStringLiteral("uno:D13"), 5}};
            Steps s = alternating(onBoardPin("D13"), 24, QStringLiteral("ff??r"), five, five);
            s[12].inputs = {{QStringLiteral("uno:D13"), oneBitAbove(5)}};
            for (qsizetype i = 12; i < 16; ++i)
                s[i].expect = 'f';
            s[14].expect = 's'; // the settle before it holds its input
            s[16].expect = '?';
            s[17].expect = '?';
            QTest::newRow("solve and settle in turn, a solve's input one bit higher") << s;
        }
        for (const int at : {12, 13}) {
            // A decaying dose moves at every solve and at no settle.
            Steps s = alternating(divider(), 24, QStringLiteral("ff??r"), {}, {});
            s[at].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("r2")].values.insert(kDamageDoseKey, 0.25);
            };
            for (qsizetype i = at; i < s.size(); ++i)
                s[i].expect = 'f';
            QTest::newRow(at % 2 ? "solve and settle in turn, a dose written before a settle"
                                 : "solve and settle in turn, a dose written before a solve")
                << s;
        }
        for (const int at : {12, 13}) {
            // An empty capacitor across ground holds 0 V to the bit in both
            // kinds of solve; written 1 V, it discharges.
            CircuitDocument d = divider();
            d.components.append(with(part("c", "capacitor"), {{"capacitance", 1e-3}}));
            link(d, {{"c:p", "g:gnd"}, {"c:n", "g:gnd"}});
            Steps s = alternating(d, 24, QStringLiteral("ff??r"), {}, {});
            s[at].poke = [](CircuitSolver &solver) { solver.capacitorVoltages[QStringLiteral("c")] = 1; };
            for (qsizetype i = at; i < s.size(); ++i)
                s[i].expect = i < at + 4 ? 'f' : '?';
            QTest::newRow(at % 2 ? "solve and settle in turn, a charge written before a settle"
                                 : "solve and settle in turn, a charge written before a solve")
                << s;
        }
        {
            const Inputs five{{QStringLiteral("uno:D13"), 5}};
            const Inputs above{{QStringLiteral("uno:D13"), oneBitAbove(5)}};
            Steps s = steps(onBoardPin("D13"), 8, QStringLiteral("f??r"), five);
            s += steps(onBoardPin("D13"), 8, QStringLiteral("f??r"), above);
            s += steps(onBoardPin("D13"), 4, QStringLiteral("f??r"), five);
            QTest::newRow("an input one bit higher") << s;
        }
        {
            Steps s = steps(onBoardPin("D2"), 8, QStringLiteral("f??r"));
            Steps t = steps(onBoardPin("D2"), 8, QStringLiteral("f??r"));
            for (Step &step : s)
                step.pullups = {{QStringLiteral("uno:D2"), 5}};
            for (Step &step : t)
                step.pullups = {{QStringLiteral("uno:D2"), oneBitAbove(5)}};
            QTest::newRow("a pull-up one bit higher") << s + t;
        }
        {
            // A divider reads no length; a charged capacitor does.
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            s += steps(divider(), 8, QStringLiteral("r"), {}, oneBitAbove(0.001));
            QTest::newRow("a step one bit longer") << s;
            s = steps(rc(100, 1e-6), 80, QStringLiteral("f"));
            expectFrom(s, 1, 60, '?');
            expectFrom(s, 60, 80, 'r');
            Steps t = steps(rc(100, 1e-6), 8, QStringLiteral("f??r"), {}, oneBitAbove(0.001));
            QTest::newRow("a step one bit longer, settled RC") << s + t;
        }
        {
            CircuitDocument changed = divider();
            changed.components[3].parameters.insert(QStringLiteral("resistance"), oneBitAbove(2000));
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            s += steps(changed, 8, QStringLiteral("f??r"));
            QTest::newRow("a parameter one bit higher") << s;
        }
        {
            CircuitDocument d = onBoardPin("D13");
            d.components[2].parameters.insert(QStringLiteral("forwardVoltage"), 1.8);
            Steps s = steps(onBoardPin("D13"), 8, QStringLiteral("f??r"), {{QStringLiteral("uno:D13"), 5}});
            s += steps(d, 8, QStringLiteral("f??r"), {{QStringLiteral("uno:D13"), 5}});
            QTest::newRow("another LED") << s;
        }
        {
            // Two writes of the address and a byte: the expander acknowledges
            // (pulls SDA) and takes the byte into its latch. The second
            // write meets the first one's lines and what its stamps read, so
            // most of its settles take their Newton result as kept; a settle
            // whose stamps read an acknowledge or a latch not met before does
            // not.
            Steps s = busWrites(expanderBus(), {0x40, 0x5A}, 2);
            // Each edge is a solve and a settle (odd steps). The settles of
            // the first acknowledge (SDA released, SCL up, SCL down) are the
            // first to read SDA pulled by the expander.
            for (const qsizetype i : {53, 55, 57})
                s[i].expect = 'z';
            // The second write's address bits, after its start.
            for (qsizetype i = 135; i < 171; i += 2)
                s[i].expect = 'k';
            QTest::newRow("expander acknowledging a bit-banged bus, twice") << s;
            // A capacitor on the bus: a timed solve reads its length and
            // is never given back; a settle only under the same charge.
            s = busWrites(expanderBus("capacitor"), {0x40}, 2);
            for (qsizetype i = 0; i < s.size(); i += 2)
                s[i].expect = 'z';
            QTest::newRow("expander bus with a capacitor on SDA") << s;
            // An LED across SDA takes a dose at each timed solve while SDA
            // is high: the dose runs on after a kept Newton result.
            s = busWrites(expanderBus("led"), {0x40}, 3);
            s.first().poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("e")].values.insert(kDamageDoseKey, 0.25);
            };
            QTest::newRow("expander bus with a dosed LED on SDA") << s;
        }
        {
            // An ultrasonic ranger's stamp looks at the time: pinged again
            // and again, no solve takes a kept Newton result.
            CircuitDocument d = supplied();
            d.components.append(with(part("u", "ultrasonic-three-pin"), {{"distance", 10.0}}));
            d.components.append(with(part("r", "resistor"), {{"resistance", 100000}}));
            link(d, {{"v:p", "u:VCC"}, {"u:GND", "g:gnd"}, {"u:SIG", "r:a"}, {"r:b", "g:gnd"}});
            Steps s = alternating(d, 60, QStringLiteral("z"), {}, {});
            for (qsizetype i = 0; i < s.size(); i += 20)
                s[i].inputs = {{QStringLiteral("u:SIG"), 5}};
            for (Step &step : s)
                step.dt = step.settle ? 0 : 1e-5;
            QTest::newRow("ultrasonic pinged, solve and settle in turn") << s;
        }
        {
            // From the second cycle on each edge starts from a state met
            // before: its settle is recalled, its first quantum answered
            // from that settle.
            const CircuitDocument d = onBoardPin("D9");
            Steps s = pwm(d, QStringLiteral("uno:D9"), 6);
            for (qsizetype i = 10; i < s.size(); i += 5) {
                s[i].expect = 'r';
                s[i + 1].expect = 'c';
                s[i + 2].expect = 's';
                s[i + 3].expect = 'r';
                s[i + 4].expect = 'r';
            }
            QTest::newRow("PWM edges, cycle after cycle") << s;
            // One bit of a start point, of a model's state, or of a charge
            // is another state.
            const std::function<void(CircuitSolver &)> pokes[] = {
                [](CircuitSolver &solver) {
                    auto it = solver.lastVoltages.begin();
                    *it = oneBitAbove(*it);
                },
                [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].values.insert(QStringLiteral("led/unused"), 0);
                },
                [](CircuitSolver &solver) { solver.capacitorVoltages.insert(QStringLiteral("nowhere"), 0); },
                // Equal as numbers, not as bits.
                [](CircuitSolver &solver) {
                    for (double &v : solver.lastVoltages) {
                        if (v == 0) {
                            v = -v;
                            break;
                        }
                    }
                },
                [](CircuitSolver &solver) { solver.lastSourceCurrents.insert(QStringLiteral("nowhere"), 0); },
                [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].texts.insert(QStringLiteral("led/unused"), QString());
                },
                [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].bytes.insert(QStringLiteral("led/unused"),
                                                                             QByteArray());
                },
                [](CircuitSolver &solver) { solver.wireStates[QStringLiteral("nowhere")]; },
                [](CircuitSolver &solver) { solver.inductorCurrents.insert(QStringLiteral("nowhere"), 0); },
                // The LED out of the circuit from then on.
                [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].values.insert(QStringLiteral("damage/failed"), 1);
                },
            };
            for (const auto &poke : pokes) {
                Steps t = s;
                t[31].poke = poke;
                t[31].expect = 'n';
                for (qsizetype i = 32; i < t.size(); ++i)
                    t[i].expect = '?';
                QTest::newRow(
                    qPrintable(QStringLiteral("PWM edges, state written before a settle %1").arg(&poke - pokes)))
                    << t;
            }
            {
                // A model's state that differs for a cycle and then holds
                // its old bits again: the edge after is recalled as before.
                Steps t = s;
                t[31].poke = [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].values.insert(QStringLiteral("led/unused"), 0);
                };
                t[41].poke = [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].values.remove(QStringLiteral("led/unused"));
                };
                for (qsizetype i = 31; i < t.size(); ++i)
                    t[i].expect = '?';
                t[31].expect = 'n';
                t[41].expect = 'c';
                t[51].expect = 'c';
                QTest::newRow("PWM edges, a state written for a cycle and put back") << t;
            }
        }
        {
            // More levels in turn than a few kept solves hold, lap after
            // lap: from the second lap on each level's settle starts from a
            // state met a lap before, and is recalled (the first level's
            // from the third: the first lap began from nothing solved).
            const CircuitDocument d = onBoardPin("D9");
            Steps s;
            for (int lap = 0; lap < 3; ++lap) {
                for (int level = 0; level < 12; ++level) {
                    Step step;
                    step.document = d;
                    step.inputs = {{QStringLiteral("uno:D9"), (level + 1) * 0.4}};
                    step.settle = true;
                    step.dt = 0;
                    step.expect = lap > 0 ? 'c' : '?';
                    s.append(step);
                    step.settle = false;
                    step.dt = kQuantum;
                    step.expect = '?';
                    s.append(step);
                    s.append(step);
                }
            }
            s[36].expect = '?';
            QTest::newRow("twelve levels, lap after lap") << s;
            // The same laps with one bit of a start point, a model's state or
            // a charge changed: the settle after it is solved in full.
            const std::function<void(CircuitSolver &)> pokes[] = {
                [](CircuitSolver &solver) {
                    auto it = solver.lastVoltages.begin();
                    *it = oneBitAbove(*it);
                },
                [](CircuitSolver &solver) {
                    solver.componentStates[QStringLiteral("x")].values.insert(QStringLiteral("damage/dose"), 1e-300);
                },
                [](CircuitSolver &solver) { solver.capacitorVoltages.insert(QStringLiteral("nowhere"), 0); },
            };
            for (const auto &poke : pokes) {
                Steps t = s;
                t[45].poke = poke;
                t[45].expect = 'n';
                expectFrom(t, 46, t.size(), '?');
                QTest::newRow(
                    qPrintable(QStringLiteral("twelve levels, state written in the second lap %1").arg(&poke - pokes)))
                    << t;
            }
        }
        {
            // Timed solves of two lengths into an RC: each reads its
            // length, so neither answers the other.
            const CircuitDocument d = onBoardPin("D9", "capacitor");
            Steps s;
            for (int i = 0; i < 40; ++i) {
                Step step;
                step.document = d;
                step.inputs = {{QStringLiteral("uno:D9"), i % 4 < 2 ? 5.0 : 0.0}};
                step.dt = i % 2 ? kQuantum : kOdd;
                s.append(step);
            }
            QTest::newRow("an RC fed two lengths in turn") << s;
        }
        {
            // A charge moves at every step: met again only if bit for bit.
            QTest::newRow("PWM edges into an RC") << pwm(onBoardPin("D9", "capacitor"), QStringLiteral("uno:D9"), 8);
            // A tone model reads time: never kept.
            Steps s = pwm(onBoardPin("D9", "piezo"), QStringLiteral("uno:D9"), 6);
            for (Step &step : s)
                step.expect = step.expect == '?' ? 'f' : step.expect;
            QTest::newRow("PWM edges into a piezo") << s;
        }
        {
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            // The dose then decays at every step.
            Steps t = steps(divider(), 8, QStringLiteral("f"));
            t[0].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("r2")].values.insert(kDamageDoseKey, 0.25);
            };
            QTest::newRow("a dose written between solves") << s + t;
        }
        {
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            Steps t = steps(divider(), 8, QStringLiteral("f??r"));
            t[0].poke = [](CircuitSolver &solver) { solver.lastVoltages[QStringLiteral("r1:b")] = 0; };
            QTest::newRow("a start point written between solves") << s + t;
        }
        {
            Steps s = steps(rc(100, 1e-6), 70, QStringLiteral("f"));
            for (qsizetype i = 1; i < 70; ++i)
                s[i].expect = '?';
            Steps t = steps(rc(100, 1e-6), 4, QStringLiteral("f?"));
            t[0].poke = [](CircuitSolver &solver) { solver.capacitorVoltages[QStringLiteral("c")] = 1; };
            QTest::newRow("a charge written between solves") << s + t;
        }
        {
            // A board run's edges: each quantum after a settle starts where
            // the settle ended. Once every dose is held (the first timed
            // solve), the first quantum of each level is the settle's.
            Steps s = pwm(onBoardPin("D13"), QStringLiteral("uno:D13"), 4);
            for (qsizetype i = 7; i < s.size(); i += 5)
                s[i].expect = 's';
            QTest::newRow("LED at PWM edges, quanta from the settles") << s;
            s = pwm(onBoardPin("D13", "diode"), QStringLiteral("uno:D13"), 3);
            for (qsizetype i = 7; i < s.size(); i += 5)
                s[i].expect = 's';
            QTest::newRow("diode at PWM edges, quanta from the settles") << s;
            // Settles on the pin a part charges, reading the length: none.
            s = pwm(onBoardPin("D13", "capacitor"), QStringLiteral("uno:D13"), 3);
            expectFrom(s, 0, s.size(), 'x');
            QTest::newRow("capacitor at PWM edges") << s;
            s = pwm(onBoardPin("D13", "inductor"), QStringLiteral("uno:D13"), 3);
            expectFrom(s, 0, s.size(), 'x');
            QTest::newRow("inductor at PWM edges") << s;
            // The same for shortcuts switched off mid-run.
            s = pwm(onBoardPin("D13"), QStringLiteral("uno:D13"), 3);
            s[10].poke = [](CircuitSolver &solver) { solver.setRepeatsEnabled(false); };
            expectFrom(s, 10, s.size(), 'x');
            QTest::newRow("LED at PWM edges, shortcuts off after a cycle") << s;
        }
        {
            // An LED straight on the pin: 86 mA, its dose grows in every
            // timed solve.
            CircuitDocument d = document(false);
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(part("x", "led"));
            link(d, {{"uno:D13", "x:p"}, {"x:n", "uno:GND"}});
            Steps s = pwm(d, QStringLiteral("uno:D13"), 3);
            expectFrom(s, 0, s.size(), 'x');
            QTest::newRow("overstressed LED at PWM edges") << s;
        }
        {
            // A dose written between the settle and the solve.
            Steps s = pwm(onBoardPin("D13"), QStringLiteral("uno:D13"), 2);
            s[12].poke = [](CircuitSolver &solver) {
                solver.componentStates[QStringLiteral("x")].values.insert(kDamageDoseKey, 0.25);
            };
            s[12].expect = 'x';
            QTest::newRow("a dose written after a settle") << s;
        }
        {
            // The servo reads the time at each edge of its signal: a settle
            // over one stands for no timed solve.
            CircuitDocument d = onBoardPin("D13");
            d.components.append(part("s", "micro-servo"));
            link(d, {{"uno:5V", "s:VCC"}, {"s:GND", "uno:GND"}, {"uno:D9", "s:SIG"}});
            Steps s = pwm(d, QStringLiteral("uno:D9"), 4);
            for (qsizetype i = 2; i < s.size(); i += 5)
                s[i].expect = 'x';
            QTest::newRow("servo signal at PWM edges") << s;
        }
        {
            // A 74HC595 clocked from the pins: a rising RCLK latches what
            // the outputs drive, which the settle's own stamps did not see.
            CircuitDocument d = document(false);
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(part("x", "ic-74hc595"));
            d.components.append(with(part("r", "resistor"), {{"resistance", 220}}));
            d.components.append(part("l", "led"));
            link(d, {{"x:8", "uno:GND"},
                     {"x:16", "uno:5V"},
                     {"x:13", "uno:GND"},
                     {"x:10", "uno:5V"},
                     {"x:14", "uno:D4"},
                     {"x:11", "uno:D5"},
                     {"x:12", "uno:D6"},
                     {"x:15", "r:a"},
                     {"r:b", "l:p"},
                     {"l:n", "uno:GND"}});
            const auto pins = [](double ser, double srclk, double rclk) {
                return Inputs{{QStringLiteral("uno:D4"), ser},
                              {QStringLiteral("uno:D5"), srclk},
                              {QStringLiteral("uno:D6"), rclk}};
            };
            Steps s;
            const auto add = [&](const Inputs &in, char settleExpect, char quantumExpect) {
                Step settle;
                settle.document = d;
                settle.inputs = in;
                settle.settle = true;
                settle.dt = 0;
                settle.expect = settleExpect;
                s.append(settle);
                Step quantum = settle;
                quantum.settle = false;
                quantum.dt = kQuantum;
                quantum.expect = quantumExpect;
                s.append(quantum);
                s.append(quantum);
                s.back().expect = '?';
            };
            add(pins(0, 0, 0), '?', '?');
            for (int round = 0; round < 3; ++round) {
                const double bit = round % 2 ? 0 : 5;
                add(pins(bit, 0, 0), '?', '?');
                add(pins(bit, 5, 0), '?', '?'); // shifts the bit in
                add(pins(bit, 0, 0), '?', '?');
                add(pins(bit, 0, 5), '?', 'x'); // latches it onto the LED
                add(pins(bit, 0, 0), '?', '?');
            }
            QTest::newRow("74HC595 shifted and latched from the pins") << s;
        }
        {
            // A PCF8574 addressed bit by bit from two pins. At the clock's
            // fall after the eighth bit the master lets SDA go and the
            // device starts its acknowledge, which only the next solve's
            // stamps pull low.
            CircuitDocument d = pcfOnTwoPins();
            const QString sda = QStringLiteral("uno:D2");
            const QString scl = QStringLiteral("uno:D3");
            Steps s;
            const auto add = [&](int sdaLevel, bool sclHigh, char quantumExpect) {
                Step settle;
                settle.document = d;
                // -1: SDA let go, held high by its pull-up.
                if (sdaLevel >= 0)
                    settle.inputs.insert(sda, sdaLevel ? 5.0 : 0.0);
                settle.inputs.insert(scl, sclHigh ? 5.0 : 0.0);
                settle.pullups = {{sda, 5}, {scl, 5}};
                settle.settle = true;
                settle.dt = 0;
                s.append(settle);
                Step quantum = settle;
                quantum.settle = false;
                quantum.dt = kQuantum;
                quantum.expect = quantumExpect;
                s.append(quantum);
                quantum.expect = '?';
                s.append(quantum);
            };
            add(1, true, '?');
            add(1, true, '?');
            add(0, true, '?'); // start
            const int address = 0x20 << 1;
            for (int bit = 7; bit >= 0; --bit) {
                const int level = (address >> bit) & 1;
                add(level, false, '?');
                add(level, true, '?');
            }
            add(-1, false, 'x'); // the acknowledge begins
            add(-1, true, '?');
            add(-1, false, '?');
            QTest::newRow("PCF8574 acknowledging its address") << s;
        }
        {
            Steps s = steps(divider(), 8, QStringLiteral("f??r"));
            Steps t = steps(divider(), 8, QStringLiteral("f??r"));
            t[0].poke = [](CircuitSolver &solver) { solver.reset(); };
            QTest::newRow("a reset between solves") << s + t;
        }
    }

    void repeatsAgreeWithFullSolves()
    {
        QFETCH(Steps, run);
        CircuitSolver repeating;
        CircuitSolver full;
        full.setRepeatsEnabled(false);
        int repeats = 0;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const Step &step = run.at(i);
            const QString at = QStringLiteral("step %1").arg(i);
            const int recallsBefore = repeating.recallCount();
            const int servedBefore = repeating.servedCount();
            const int convergedBefore = repeating.convergedCount();
            const CircuitSolution a = ::run(repeating, step);
            const bool kept = repeating.convergedCount() != convergedBefore;
            if (step.expect == 'k')
                QVERIFY2(kept, qPrintable(at + QStringLiteral(" iterated in full")));
            if (step.expect == 'z')
                QVERIFY2(!kept, qPrintable(at + QStringLiteral(" took a kept Newton result")));
            const bool recalled = repeating.recallCount() != recallsBefore;
            const bool served = repeating.servedCount() != servedBefore;
            QVERIFY2(!served || a.repeated, qPrintable(at));
            if (step.expect == 's')
                QVERIFY2(served, qPrintable(at + QStringLiteral(" was not answered from the settle")));
            if (step.expect == 'x')
                QVERIFY2(!served, qPrintable(at + QStringLiteral(" was answered from the settle")));
            QVERIFY2(!(recalled && a.repeated), qPrintable(at));
            if (step.expect == 'c')
                QVERIFY2(recalled, qPrintable(at + QStringLiteral(" was not recalled")));
            if (step.expect == 'n')
                QVERIFY2(!recalled && !a.repeated, qPrintable(at + QStringLiteral(" was not solved in full")));
            const CircuitSolution b = ::run(full, step);
            QVERIFY2(b.ok != step.refused, qPrintable(at + QLatin1Char(' ') + b.message));
            QVERIFY(!b.repeated);
            QCOMPARE(observed(repeating, a).join(QLatin1Char('\n')), observed(full, b).join(QLatin1Char('\n')));
            if (step.expect == 'r')
                QVERIFY2(a.repeated, qPrintable(at + QStringLiteral(" was solved in full")));
            if (step.expect == 'f')
                QVERIFY2(!a.repeated, qPrintable(at + QStringLiteral(" was a repeat")));
            repeats += a.repeated ? 1 : 0;
        }
        QCOMPARE(repeating.repeatCount(), repeats);
        QCOMPARE(full.repeatCount(), 0);
        QCOMPARE(full.servedCount(), 0);
        QCOMPARE(full.convergedCount(), 0);
    }

    // The same rows against a solver with every memo layer off: each result
    // and state agrees bit for bit with one that keeps them all.
    void memosAgreeWithFullSolves_data() { repeatsAgreeWithFullSolves_data(); }

    void memosAgreeWithFullSolves()
    {
        QFETCH(Steps, run);
        CircuitSolver memo;
        CircuitSolver full;
        full.setMemosEnabled(false);
        for (qsizetype i = 0; i < run.size(); ++i) {
            const Step &step = run.at(i);
            const QString at = QStringLiteral("step %1").arg(i);
            const CircuitSolution a = ::run(memo, step);
            const CircuitSolution b = ::run(full, step);
            QVERIFY2(b.ok != step.refused, qPrintable(at + QLatin1Char(' ') + b.message));
            QVERIFY(!b.repeated);
            QCOMPARE(observed(memo, a).join(QLatin1Char('\n')), observed(full, b).join(QLatin1Char('\n')));
        }
        QCOMPARE(full.repeatCount(), 0);
        QCOMPARE(full.recallCount(), 0);
        QCOMPARE(full.convergedCount(), 0);
        QCOMPARE(full.keptUpdateCount(), 0);
    }

    // Rounds of a long cycle of distinct inputs: from the cycles longer than
    // the kept transitions on, their slots are used again and index buckets
    // overflow; every result and state agrees with a solver without memos,
    // and the rounds after the first recall what they kept: a cycle that
    // fits the slots at least 99 in 100 of its steps (a few vary from run
    // to run).
    void longCyclesAgreeWithFullSolves_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("recalledEachRound");
        QTest::newRow("shorter than the slots") << 3000 << 3 << 2970;
        QTest::newRow("longer than the slots") << 9000 << 3 << 0;
        QTest::newRow("more than twice the slots") << 17000 << 3 << 0;
    }

    void longCyclesAgreeWithFullSolves()
    {
        QFETCH(int, levels);
        QFETCH(int, rounds);
        QFETCH(int, recalledEachRound);
        const CircuitDocument d = onBoardPin("D3");
        CircuitSolver memo;
        CircuitSolver full;
        full.setMemosEnabled(false);
        int recalledLater = 0;
        for (int round = 0; round < rounds; ++round) {
            const int recallsBeforeRound = memo.recallCount();
            for (int i = 0; i < levels; ++i) {
                // levels 0.2 V apart in the first 5 V, then one bit apart
                const double v = i < 25 ? 0.2 * i : oneBitAbove(5.0 - (levels - i) * 1e-9);
                const Inputs inputs{{QStringLiteral("uno:D3"), v}};
                const int recallsBefore = memo.recallCount();
                const CircuitSolution a = memo.solve(d, inputs, 0.001, {});
                const CircuitSolution b = full.solve(d, inputs, 0.001, {});
                if (round > 0 && memo.recallCount() != recallsBefore)
                    ++recalledLater;
                if (a.values != b.values || a.voltages != b.voltages || a.currents != b.currents
                    || a.pinCurrents != b.pinCurrents || a.texts != b.texts || a.ok != b.ok || i % 499 == 0)
                    QCOMPARE(observed(memo, a).join(QLatin1Char('\n')), observed(full, b).join(QLatin1Char('\n')));
            }
            if (round > 0)
                QVERIFY2(memo.recallCount() - recallsBeforeRound >= recalledEachRound,
                         qPrintable(QStringLiteral("round %1 recalled %2")
                                        .arg(round)
                                        .arg(memo.recallCount() - recallsBeforeRound)));
        }
        QCOMPARE(observed(memo, memo.solve(d, {}, 0.001, {})).join(QLatin1Char('\n')),
                 observed(full, full.solve(d, {}, 0.001, {})).join(QLatin1Char('\n')));
        QVERIFY2(recalledLater > 0, "no later round recalled a kept transition");
    }

    // Bytes written bit by bit to a PCF8574 in a long transaction, in
    // orders that leave the device in more distinct states than the kept
    // transitions have slots, then the first order again: the slots are
    // used again while the states they held still come back. Every result
    // and state agrees with a solver that keeps no transitions.
    void longByteRunsAgreeWithoutKeptTransitions_data()
    {
        QTest::addColumn<int>("orders");
        QTest::newRow("one order, fewer states than the slots") << 1;
        QTest::newRow("three orders, more states than the slots") << 3;
    }

    void longByteRunsAgreeWithoutKeptTransitions()
    {
        QFETCH(int, orders);
        CircuitDocument d = pcfOnTwoPins();
        const QString sda = QStringLiteral("uno:D2");
        const QString scl = QStringLiteral("uno:D3");
        const Inputs pullups{{sda, 5}, {scl, 5}};
        CircuitSolver memo;
        CircuitSolver full;
        full.setRepeatsEnabled(false);
        int count = 0;
        QString firstApart;
        QStringList apart[2];
        // A settle and two io quanta at these levels (-1: SDA let go).
        const auto levels = [&](int sdaLevel, bool sclHigh) {
            Inputs inputs;
            if (sdaLevel >= 0)
                inputs.insert(sda, sdaLevel ? 5.0 : 0.0);
            inputs.insert(scl, sclHigh ? 5.0 : 0.0);
            for (int i = 0; i < 3 && firstApart.isEmpty(); ++i, ++count) {
                const CircuitSolution a =
                    i == 0 ? memo.settle(d, inputs, pullups) : memo.solve(d, inputs, kQuantum, pullups);
                const CircuitSolution b =
                    i == 0 ? full.settle(d, inputs, pullups) : full.solve(d, inputs, kQuantum, pullups);
                if (a.values == b.values && a.voltages == b.voltages && a.currents == b.currents
                    && a.pinCurrents == b.pinCurrents && a.texts == b.texts && a.ok == b.ok && count % 211 != 0)
                    continue;
                apart[0] = observed(memo, a);
                apart[1] = observed(full, b);
                if (apart[0] != apart[1])
                    firstApart = QStringLiteral("solve %1").arg(count);
            }
        };
        levels(1, true);
        levels(0, true); // start
        const auto write = [&](int byte) {
            for (int bit = 7; bit >= 0; --bit) {
                levels((byte >> bit) & 1, false);
                levels((byte >> bit) & 1, true);
            }
            levels(-1, false); // the device's acknowledge
            levels(-1, true);
        };
        write(0x20 << 1);
        for (int order = 0; order <= orders; ++order) {
            const int r = order % orders;
            for (int i = 0; i < 256; ++i)
                write((i * (2 * r + 1) + r) & 0xFF);
        }
        levels(0, false);
        levels(0, true);
        levels(1, true); // stop
        QVERIFY2(firstApart.isEmpty(), qPrintable(firstApart));
        QCOMPARE(apart[0].join(QLatin1Char('\n')), apart[1].join(QLatin1Char('\n')));
        QVERIFY(memo.recallCount() > 0);
        QCOMPARE(full.recallCount(), 0);
    }

    // A change made to the solver's maps between settles is what the next
    // one starts from: it solves as a solver handed only those maps.
    void changedMapsAreReadByTheNextSettle_data()
    {
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<Poke>("poke");
        const auto rows = [](const char *name, const Poke &poke) {
            QTest::newRow(name) << true << poke;
            QTest::newRow(QByteArray(name).append(", repeats off").constData()) << false << poke;
        };
        rows("last voltage of the LED's anode",
             [](CircuitSolver &solver) { solver.lastVoltages[QStringLiteral("x:p")] = 1.0; });
        rows("every last voltage gone", [](CircuitSolver &solver) { solver.lastVoltages.clear(); });
        rows("a last source current",
             [](CircuitSolver &solver) { solver.lastSourceCurrents[QStringLiteral("uno/5V")] = 0.5; });
        rows("LED marked failed in its entry", [](CircuitSolver &solver) {
            solver.componentStates[QStringLiteral("x")].values.insert(kDamageFailedKey, 1);
        });
        rows("part states replaced by a copy of their own", [](CircuitSolver &solver) {
            QMap<QString, CircuitModelState> copy;
            for (auto it = solver.componentStates.cbegin(); it != solver.componentStates.cend(); ++it)
                copy.insert(it.key(), it.value());
            solver.componentStates = copy;
        });
        rows("part states emptied", [](CircuitSolver &solver) { solver.componentStates.clear(); });
    }

    void changedMapsAreReadByTheNextSettle()
    {
        QFETCH(bool, repeats);
        QFETCH(Poke, poke);
        const CircuitDocument d = onBoardPin("D13");
        const Inputs high{{QStringLiteral("uno:D13"), 5}};
        const Inputs low{{QStringLiteral("uno:D13"), 0}};
        CircuitSolver solver;
        solver.setRepeatsEnabled(repeats);
        // Both levels seen a few times: their first points and solves kept.
        for (int i = 0; i < 3; ++i) {
            for (const Inputs &level : {high, low}) {
                QVERIFY(solver.settle(d, level, {}).ok);
                QVERIFY(solver.solve(d, level, 0.001, {}).ok);
            }
        }
        poke(solver);
        CircuitSolver fresh;
        fresh.setRepeatsEnabled(false);
        handOver(solver, fresh);
        for (const Inputs &level : {high, low}) {
            const CircuitSolution a = solver.settle(d, level, {});
            const CircuitSolution b = fresh.settle(d, level, {});
            QCOMPARE(seen(solver, a).join(QLatin1Char('\n')), seen(fresh, b).join(QLatin1Char('\n')));
        }
    }

    // A failed solve commits nothing and is never given back.
    void failedSolvesAreNotRepeated()
    {
        CircuitDocument d = divider();
        CircuitSolver solver;
        for (int i = 0; i < 4; ++i)
            solver.solve(d, {}, 0.001, {});
        QVERIFY(solver.solve(d, {}, 0.001, {}).repeated);
        const double time = solver.time;
        for (int i = 0; i < 2; ++i) {
            const CircuitSolution bad = solver.solve(d, {{QStringLiteral("nowhere:x"), 5}}, 0.001, {});
            QVERIFY(!bad.ok);
            QVERIFY(!bad.repeated);
            QCOMPARE(solver.time, time);
        }
    }
};

QTEST_GUILESS_MAIN(SolverRepeatTest)
#include "tst_solverrepeat.moc"
