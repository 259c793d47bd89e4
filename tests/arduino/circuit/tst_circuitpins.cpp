// Solves through a pin table: each row runs the same steps on one solver
// through CircuitPins and on another through solve/settle with the maps
// built by hand, and every result, every state and every voltage read by
// place must agree bit for bit after every step.
#include "arduino/circuit/CircuitPins.h"
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"
#include "SolveDump.h"

#include <QtTest>

#include <bit>
#include <cstdint>

using namespace studio::arduino;
using namespace circuittest;

namespace {

using Pins = QMap<QString, double>;

struct Step
{
    Pins inputs, pullups;
    double dt = 0;
    bool settle = false;
};
using Steps = QList<Step>;

struct Run
{
    CircuitDocument document;
    QStringList table;
    Steps steps;
    bool refused = false; // every solve must fail
};

// An LED through 220 Ω on each of D13 and D9, a button from D2 to ground.
CircuitDocument boardParts()
{
    CircuitDocument d = document(false);
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(with(part("r1", "resistor"), {{"resistance", 220}}));
    d.components.append(with(part("r2", "resistor"), {{"resistance", 220}}));
    d.components.append(part("l1", "led"));
    d.components.append(part("l2", "led"));
    d.components.append(part("b", "button"));
    link(d, {{"uno:D13", "r1:a"},
             {"r1:b", "l1:p"},
             {"l1:n", "uno:GND"},
             {"uno:D9", "r2:a"},
             {"r2:b", "l2:p"},
             {"l2:n", "uno:GND"},
             {"uno:D2", "b:a"},
             {"b:b", "uno:GND"}});
    return d;
}

// An RC on D3: the timed solves read their length.
CircuitDocument boardRc()
{
    CircuitDocument d = document(false);
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(with(part("r", "resistor"), {{"resistance", 1000}}));
    d.components.append(with(part("c", "capacitor"), {{"capacitance", 1e-6}}));
    link(d, {{"uno:D3", "r:a"}, {"r:b", "c:p"}, {"c:n", "uno:GND"}});
    return d;
}

// A PCF8574 at 0x20 on A4/A5, pulled up by 4.7 kΩ to the supply.
CircuitDocument expanderBus()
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
    return d;
}

// A board run's edges: a few cycles under the old drive, a settle under the
// new one, then a quantum.
void edge(Steps &out, const Pins &before, const Pins &after, const Pins &pullups = {})
{
    out.append({before, pullups, 137 / 16e6, false});
    out.append({after, pullups, 0, true});
    out.append({after, pullups, 320 / 16e6, false});
}

// The board writing the byte on the bus, a line driven low or released.
Steps busByte(int byte)
{
    Steps out;
    const QList<Pins> drives = busDrives({byte});
    for (qsizetype i = 1; i < drives.size(); ++i)
        edge(out, drives.at(i - 1), drives.at(i));
    return out;
}

QStringList observed(const CircuitSolver &solver, const CircuitSolution &s)
{
    QStringList out;
    out.append(QStringLiteral("ok %1 repeated %2 message %3").arg(s.ok).arg(s.repeated).arg(s.message));
    dump(out, s);
    dump(out, QStringLiteral("state"), solver.componentStates);
    dump(out, QStringLiteral("wire state"), solver.wireStates);
    dump(out, QStringLiteral("capacitor"), solver.capacitorVoltages);
    dump(out, QStringLiteral("last input"), solver.lastInputs);
    dump(out, QStringLiteral("last pull-up"), solver.lastPullups);
    out.append(QStringLiteral("time ") + bits(solver.time));
    out.append(QStringLiteral("solves %1 repeats %2 served %3 recalls %4 converged %5")
                   .arg(solver.solveCount())
                   .arg(solver.repeatCount())
                   .arg(solver.servedCount())
                   .arg(solver.recallCount())
                   .arg(solver.convergedCount()));
    return out;
}

const QStringList kUnoPins{QStringLiteral("uno:D2"),  QStringLiteral("uno:D3"), QStringLiteral("uno:D9"),
                           QStringLiteral("uno:D13"), QStringLiteral("uno:A4"), QStringLiteral("uno:A5")};

} // namespace

Q_DECLARE_METATYPE(Run)

class CircuitPinsTest : public QObject
{
    Q_OBJECT

private slots:
    void solvesEqualTheNamedOnes_data()
    {
        QTest::addColumn<Run>("run");
        const QString d13 = QStringLiteral("uno:D13"), d9 = QStringLiteral("uno:D9"), d2 = QStringLiteral("uno:D2");
        {
            Steps s;
            for (int i = 0; i < 4; ++i) {
                edge(s, {{d13, 0}, {d9, 5}}, {{d13, 5}, {d9, 5}}, {{d2, 5}});
                edge(s, {{d13, 5}, {d9, 5}}, {{d13, 0}, {d9, 0}}, {{d2, 5}});
            }
            QTest::newRow("PWM on two LEDs, a pulled-up button") << Run{boardParts(), kUnoPins, s};
        }
        {
            // The table in another order, a key twice, a pin no part uses.
            Steps s;
            for (int i = 0; i < 3; ++i)
                edge(s, {{d13, 0}}, {{d13, 5}, {QStringLiteral("uno:D7"), 5}});
            QTest::newRow("unsorted table")
                << Run{boardParts(), {QStringLiteral("uno:D7"), d13, QStringLiteral("uno:A0"), d13, d2, d9}, s};
        }
        {
            Steps s;
            for (int i = 0; i < 6; ++i)
                edge(s, {{QStringLiteral("uno:D3"), 0}}, {{QStringLiteral("uno:D3"), 5}});
            QTest::newRow("RC on a pin") << Run{boardRc(), kUnoPins, s};
        }
        {
            Steps s = busByte(0x40) + busByte(0x55) + busByte(0x40);
            QTest::newRow("bytes on an expander's bus") << Run{expanderBus(), kUnoPins, s};
        }
        {
            // Pulled-up bus lines, as a board's Wire library leaves them.
            Steps s = busByte(0x41);
            for (Step &step : s)
                step.pullups = {{QStringLiteral("uno:A4"), 5}, {QStringLiteral("uno:A5"), 5}};
            QTest::newRow("bus with pull-ups") << Run{expanderBus(), kUnoPins, s};
        }
        {
            Steps s;
            edge(s, {{QStringLiteral("nowhere:x"), 5}}, {{QStringLiteral("nowhere:x"), 0}});
            QTest::newRow("a pin of no part") << Run{boardParts(), {QStringLiteral("nowhere:x"), d13}, s, true};
        }
        {
            Steps s;
            for (int i = 0; i < 4; ++i)
                s.append({{}, {}, 0.001, false});
            QTest::newRow("nothing driven") << Run{boardParts(), {}, s};
        }
    }

    void solvesEqualTheNamedOnes()
    {
        QFETCH(Run, run);
        CircuitSolver indexed, named;
        CircuitPins pins(run.table);
        for (qsizetype i = 0; i < run.steps.size(); ++i) {
            const Step &step = run.steps.at(i);
            const QString at = QStringLiteral("step %1").arg(i);
            CircuitDrive drive = pins.drive();
            for (auto it = step.inputs.begin(); it != step.inputs.end(); ++it)
                drive.drive(pins.indexOf(it.key()), it.value());
            for (auto it = step.pullups.begin(); it != step.pullups.end(); ++it)
                drive.pull(pins.indexOf(it.key()), it.value());
            QCOMPARE(pins.inputsOf(drive), step.inputs);
            QCOMPARE(pins.pullupsOf(drive), step.pullups);
            const CircuitSolution a = step.settle ? pins.settle(indexed, run.document, drive)
                                                  : pins.solve(indexed, run.document, drive, step.dt);
            const CircuitSolution b = step.settle ? named.settle(run.document, step.inputs, step.pullups)
                                                  : named.solve(run.document, step.inputs, step.dt, step.pullups);
            QVERIFY2(b.ok != run.refused, qPrintable(at + QLatin1Char(' ') + b.message));
            QCOMPARE(observed(indexed, a).join(QLatin1Char('\n')), observed(named, b).join(QLatin1Char('\n')));
            for (int p = 0; p < pins.size(); ++p) {
                QCOMPARE(bits(pins.voltage(a, p)), bits(b.voltages.value(pins.key(p), 0.0)));
            }
        }
    }

    // Equal drives hand the solver one map, which its repeat checks share.
    void equalDrivesShareTheirMaps()
    {
        CircuitPins pins(kUnoPins);
        CircuitDrive high = pins.drive();
        high.drive(pins.indexOf(QStringLiteral("uno:D13")), 5);
        high.pull(pins.indexOf(QStringLiteral("uno:D2")), 5);
        CircuitDrive again = pins.drive();
        again.drive(pins.indexOf(QStringLiteral("uno:D13")), 5);
        again.pull(pins.indexOf(QStringLiteral("uno:D2")), 5);
        const QMap<QString, double> first = pins.inputsOf(high);
        QVERIFY(pins.inputsOf(again).isSharedWith(first));
        QVERIFY(pins.pullupsOf(again).isSharedWith(pins.pullupsOf(high)));
        // -0 is another drive than +0; a released place's volts are not read.
        CircuitDrive low = pins.drive(), negative = pins.drive();
        low.drive(0, 0.0);
        negative.drive(0, -0.0);
        QVERIFY(!pins.inputsOf(negative).isSharedWith(pins.inputsOf(low)));
        QVERIFY(std::signbit(pins.inputsOf(negative).first()));
        CircuitDrive released = high;
        released.drive(1, 3.3);
        released.release(1);
        QVERIFY(pins.inputsOf(released).isSharedWith(first));
    }

    // Drives given in turn, more of them than the table keeps, each map the
    // drive's own: its places on with their volts to the bit, whatever
    // released places hold; equal drives share one map while it is kept.
    void drivesInTurnGetTheirMaps_data()
    {
        QTest::addColumn<QList<Pins>>("drives");
        QTest::addColumn<int>("stale"); // volts left on released places, 0 for none
        const QString a4 = QStringLiteral("uno:A4"), a5 = QStringLiteral("uno:A5"), d13 = QStringLiteral("uno:D13");
        QList<Pins> bus; // the bus pins' four states, and back
        for (const double sda : {0.0, 5.0})
            for (const double scl : {0.0, 5.0})
                bus.append({{a4, sda}, {a5, scl}});
        bus.append(bus.first());
        QList<Pins> many; // more than are kept, then the first again
        for (int i = 0; i < 20; ++i)
            many.append({{d13, i * 0.25}, {a4, 5.0}});
        many.append(many.first());
        many.append(many.at(10));
        QList<Pins> places; // the same volts on other places, and none
        places.append({{a4, 5.0}});
        places.append({{a5, 5.0}});
        places.append({{a4, 5.0}, {a5, 5.0}});
        places.append(Pins());
        places.append({{a4, 5.0}});
        QList<Pins> zeros{{{a4, 0.0}}, {{a4, -0.0}}, {{a4, 0.0}}, {{a4, -0.0}}};
        QTest::newRow("bus states") << bus << 0;
        QTest::newRow("bus states, stale volts released") << bus << 7;
        QTest::newRow("more than are kept") << many << 0;
        QTest::newRow("same volts, other places") << places << 3;
        QTest::newRow("plus and minus zero") << zeros << 0;
    }

    void drivesInTurnGetTheirMaps()
    {
        QFETCH(QList<Pins>, drives);
        QFETCH(int, stale);
        CircuitPins pins(kUnoPins);
        QList<Pins> given;
        QList<QMap<QString, double>> maps;
        for (int round = 0; round < 2; ++round) {
            for (qsizetype i = 0; i < drives.size(); ++i) {
                const Pins &want = drives.at(i);
                CircuitDrive drive = pins.drive();
                for (int p = 0; p < pins.size(); ++p) {
                    drive.inputs[size_t(p)] = stale * (p + 1 + round); // released: never read
                    drive.pullups[size_t(p)] = stale;
                }
                for (auto it = want.begin(); it != want.end(); ++it)
                    drive.drive(pins.indexOf(it.key()), it.value());
                const QMap<QString, double> map = pins.inputsOf(drive);
                QCOMPARE(map.keys(), want.keys());
                for (auto it = want.begin(); it != want.end(); ++it)
                    QCOMPARE(bits(map.value(it.key())), bits(it.value()));
                QVERIFY(pins.pullupsOf(drive).isEmpty());
                // the same drive right before: the same map
                if (!given.isEmpty() && maps.last().keys() == map.keys()) {
                    bool same = true;
                    for (auto it = want.begin(); it != want.end(); ++it)
                        same = same && bits(given.last().value(it.key())) == bits(it.value());
                    QCOMPARE(map.isSharedWith(maps.last()), same);
                }
                given.append(want);
                maps.append(map);
            }
        }
    }

    // Drives read from texts in turn: texts met before find the state kept
    // for them unless it was given up; equal drives (to the bit) share one
    // state, whose maps are the pin table's; -0 and +0 are two.
    void driveTableFindsByTexts_data()
    {
        QTest::addColumn<QList<Pins>>("drives"); // inputs, a pull-up on D2 where "uno:D2" is driven at 9
        QTest::addColumn<QList<int>>("texts");
        QTest::addColumn<QList<bool>>("found");
        QTest::addColumn<QList<int>>("states"); // equal labels, equal states
        const QString a4 = QStringLiteral("uno:A4"), a5 = QStringLiteral("uno:A5"), d13 = QStringLiteral("uno:D13"),
                      d2 = QStringLiteral("uno:D2");
        const Pins high{{a4, 5.0}, {a5, 5.0}}, low{{a4, 0.0}, {a5, 5.0}}, pulled{{a4, 5.0}, {d2, 9.0}};
        QTest::newRow("texts again") << QList<Pins>{high, low, high, low} << QList<int>{1, 2, 1, 2}
                                     << QList<bool>{false, false, true, true} << QList<int>{0, 1, 0, 1};
        QTest::newRow("equal drive, other texts")
            << QList<Pins>{high, high, pulled, high, pulled} << QList<int>{1, 2, 3, 1, 4}
            << QList<bool>{false, false, false, true, false} << QList<int>{0, 0, 1, 0, 1};
        QTest::newRow("plus and minus zero")
            << QList<Pins>{{{a4, 0.0}}, {{a4, -0.0}}, {{a4, 0.0}}, {{a4, -0.0}}} << QList<int>{1, 2, 3, 2}
            << QList<bool>{false, false, false, true} << QList<int>{0, 1, 0, 1};
        QList<Pins> many;
        QList<int> texts, states;
        QList<bool> found;
        for (int i = 0; i < 17; ++i) {
            many.append({{d13, i * 0.5}});
            texts.append(i + 1);
            found.append(false);
            states.append(i);
        }
        // the first state given up for the 17th: its texts find nothing,
        // and its drive is kept anew as another state
        many << many.first() << many.at(16) << many.first();
        texts << 1 << 17 << 1;
        found << false << true << true;
        states << 17 << 16 << 17;
        QTest::newRow("more than are kept") << many << texts << found << states;
    }

    void driveTableFindsByTexts()
    {
        QFETCH(QList<Pins>, drives);
        QFETCH(QList<int>, texts);
        QFETCH(QList<bool>, found);
        QFETCH(QList<int>, states);
        CircuitPins pins(kUnoPins);
        CircuitDriveTable table;
        QMap<int, std::uint64_t> serials; // by label
        QSet<std::uint64_t> given;
        std::uint64_t before = 0; // the serial of the step before
        CircuitDrive drawn;       // its drive
        bool signedZero = false;
        for (qsizetype i = 0; i < drives.size(); ++i) {
            const std::uint64_t a = std::uint64_t(texts.at(i)), b = 1000 + a;
            CircuitDrive drive = pins.drive();
            Pins inputs, pullups;
            for (auto it = drives.at(i).begin(); it != drives.at(i).end(); ++it) {
                if (it.value() == 9.0) {
                    drive.pull(pins.indexOf(it.key()), 5.0);
                    pullups.insert(it.key(), 5.0);
                } else {
                    drive.drive(pins.indexOf(it.key()), it.value());
                    inputs.insert(it.key(), it.value());
                }
            }
            const CircuitDriveTable::State *state = table.find(a, b);
            QCOMPARE(state != nullptr, found.at(i));
            if (!state)
                state = &table.keep(pins, drive, a, b);
            QVERIFY(state->serial != 0);
            const int label = states.at(i);
            if (serials.contains(label)) {
                QCOMPARE(state->serial, serials.value(label));
            } else {
                QVERIFY(!given.contains(state->serial));
                serials.insert(label, state->serial);
                given.insert(state->serial);
            }
            // the state's maps are the drive's, to the bit
            QCOMPARE(state->maps.inputs.keys(), inputs.keys());
            for (auto it = inputs.begin(); it != inputs.end(); ++it)
                QCOMPARE(bits(state->maps.inputs.value(it.key())), bits(it.value()));
            QCOMPARE(state->maps.pullups, pullups);
            QCOMPARE(state->driven, int(inputs.size()));
            QCOMPARE(state->pulled, int(pullups.size()));
            QVERIFY(sameDrive(state->drive, drive));
            // apart only when not sameDrive; told for kept drives without -0
            const bool zero = std::any_of(drive.inputs.begin(), drive.inputs.end(),
                                          [](double v) { return v == 0 && std::signbit(v); });
            const bool apart = table.apart(*state, before);
            if (apart)
                QVERIFY(!sameDrive(state->drive, drawn));
            else if (table.bySerial(before) && before != state->serial && !zero && !signedZero)
                QVERIFY(sameDrive(state->drive, drawn));
            before = state->serial;
            drawn = drive;
            signedZero = zero;
        }
        // cleared: nothing is found, and states kept after are new ones
        table.clear();
        QCOMPARE(table.find(std::uint64_t(texts.first()), 1000 + std::uint64_t(texts.first())), nullptr);
        const CircuitDriveTable::State &again = table.keep(pins, pins.drive(), 1, 1001);
        QVERIFY(!given.contains(again.serial));
        QCOMPARE(table.size(), 1);
    }

    void voltagesByPlace()
    {
        CircuitSolver solver;
        CircuitPins pins({QStringLiteral("uno:D13"), QStringLiteral("nowhere:x")});
        CircuitDrive drive = pins.drive();
        drive.drive(0, 5);
        const CircuitSolution s = pins.solve(solver, boardParts(), drive, 0.001);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(bits(pins.voltage(s, 0)), bits(s.voltages.value(QStringLiteral("uno:D13"))));
        QVERIFY(pins.voltage(s, 0) > 4);
        QCOMPARE(pins.voltage(s, 1), 0.0);
        QCOMPARE(pins.voltage(s, 2), 0.0);
        QCOMPARE(pins.voltage(s, -1), 0.0);
        // Another solution's voltages are read anew.
        drive.drive(0, 0);
        const CircuitSolution low = pins.solve(solver, boardParts(), drive, 0.001);
        QVERIFY(std::fabs(pins.voltage(low, 0)) < 0.1);
        QCOMPARE(bits(pins.voltage(s, 0)), bits(s.voltages.value(QStringLiteral("uno:D13"))));
    }

    // Maps read one after another by one table: each place reads its key's
    // value or 0, whatever the map before it held.
    void voltagesOfMapsInTurn_data()
    {
        QTest::addColumn<QList<Pins>>("maps");
        const Pins board{{QStringLiteral("l1:n"), 0.0},   {QStringLiteral("uno:D13"), 4.9},
                         {QStringLiteral("uno:D2"), 5.0}, {QStringLiteral("uno:GND"), 0.0},
                         {QStringLiteral("uno:D9"), 2.0}, {QStringLiteral("zz:a"), 1.0}};
        Pins changed = board;
        changed[QStringLiteral("uno:D13")] = 0.25;
        changed[QStringLiteral("uno:D9")] = -0.0;
        Pins swapped = board; // same size, D2 gone and another key in its place
        swapped.remove(QStringLiteral("uno:D2"));
        swapped.insert(QStringLiteral("uno:D3"), 3.0);
        Pins before = board; // same size, a key before every table key changed
        before.remove(QStringLiteral("l1:n"));
        before.insert(QStringLiteral("a:a"), 7.0);
        Pins fewer = board;
        fewer.remove(QStringLiteral("uno:D13"));
        Pins more = board;
        more.insert(QStringLiteral("uno:D12"), 1.5);
        QTest::newRow("same keys, new values") << QList<Pins>{board, changed, board};
        QTest::newRow("a table key swapped at the same size") << QList<Pins>{board, swapped, board};
        QTest::newRow("another key outside the table") << QList<Pins>{board, before};
        QTest::newRow("a table key gone, then back") << QList<Pins>{board, fewer, board};
        QTest::newRow("more keys") << QList<Pins>{board, more, changed};
        QTest::newRow("empty, then keys") << QList<Pins>{Pins(), board, Pins()};
        QTest::newRow("no table key") << QList<Pins>{Pins{{QStringLiteral("a:b"), 1.0}},
                                                     Pins{{QStringLiteral("z:b"), 2.0}}};
    }

    void voltagesOfMapsInTurn()
    {
        QFETCH(QList<Pins>, maps);
        CircuitPins pins({QStringLiteral("uno:D9"), QStringLiteral("uno:D2"), QStringLiteral("uno:D13"),
                          QStringLiteral("uno:D3"), QStringLiteral("nowhere:x")});
        for (qsizetype m = 0; m < maps.size(); ++m) {
            CircuitSolution s;
            s.voltages = maps.at(m);
            // Own key texts: the held keys' text is not what the map shares.
            if (m % 2 == 1) {
                Pins copied;
                for (auto it = maps.at(m).cbegin(); it != maps.at(m).cend(); ++it)
                    copied.insert(QString(it.key().constData(), it.key().size()), it.value());
                s.voltages = copied;
            }
            for (int p = 0; p < pins.size(); ++p) {
                QCOMPARE(bits(pins.voltage(s, p)), bits(s.voltages.value(pins.key(p), 0.0)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CircuitPinsTest)
#include "tst_circuitpins.moc"
