// The analog family's models, solved by the real solver over small circuits.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

// Lets a whole circuit be a column of a data table, as in bipolar_data(). The macro specialises a
// Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(CircuitDocument)

namespace {

// A transistor `q` of `type` with its emitter on ground, a base supply through
// rb and a collector load rc from vc.
CircuitDocument bipolarStage(const char *type, double vb, double rb, double vc, double rc)
{
    // The supplies feed the far ends of the resistors, so the base and collector voltages are
    // results of the solve. The ground part is addressed as g in the links.
    CircuitDocument d = grounded();
    d.components.append(part("q", type));
    d.components.append(resistor("rb", rb));
    d.components.append(resistor("rc", rc));
    supply(d, "vb", vb, "rb:a");
    supply(d, "vc", vc, "rc:a");
    link(d, {{"rb:b", "q:B"}, {"rc:b", "q:C"}, {"q:E", "g:gnd"}});
    return d;
}

// A MOSFET `m` with the source on ground, gate and drain held by supplies.
CircuitDocument mosfetStage(const char *type, double vgs, double vds)
{
    // With no resistor in the way, vgs and vds are exactly the row's values, and the drain current
    // can be compared with the square-law formula directly.
    CircuitDocument d = grounded();
    d.components.append(part("m", type));
    supply(d, "vg", vgs, "m:G");
    supply(d, "vd", vds, "m:D");
    link(d, {{"m:S", "g:gnd"}});
    return d;
}

// A 555 `t` on a 9 V (or `vs`) supply with trigger, threshold and reset held.
CircuitDocument timer(double vs, double trigger, double threshold, double reset)
{
    // Output 3, control 5 and discharge 7 are left free, so a test can read them or hang a load on
    // them.
    CircuitDocument d = grounded();
    d.components.append(part("t", "timer-555"));
    link(d, {{"t:1", "g:gnd"}});
    supply(d, "vs", vs, "t:8");
    supply(d, "vt", trigger, "t:2");
    supply(d, "vh", threshold, "t:6");
    supply(d, "vr", reset, "t:4");
    return d;
}

// Changes a supply in place between two solves, so the same solver goes on with the state it has
// kept. An id that is not in the document changes nothing.
void setVolts(CircuitDocument &d, const QString &id, double volts)
{
    for (CircuitComponent &c : d.components) {
        if (c.id == id)
            c.parameters.insert(QStringLiteral("voltage"), volts);
    }
}

// Advances the circuit by 1 ms with no driven pins and no pull-ups. What the parts remember lives
// in the solver, so calling this twice with one solver means two steps in time. A failed solve is
// logged here, which also covers callers that drop the result.
CircuitSolution step(CircuitSolver &solver, const CircuitDocument &d)
{
    const CircuitSolution s = solver.solve(d, {}, 0.001, {});
    if (!s.ok)
        qWarning("%s", qPrintable(s.message));
    return s;
}

} // namespace

// Solves small circuits and compares voltages, currents and each part's shown value with figures
// worked out by hand. The tests create their own solver, so nothing carries over between them.
// Inside a test the order of the solves matters wherever a part has memory: a relay's contacts and
// a 555's output follow the state left by the step before.
class AnalogModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // The empty folder list is set before the first circuit is built.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    // The NPN figures fit a junction of 0.65 V behind 10 ohm: (10 - 0.66) / 9340 is 1 mA and (10 -
    // 0.6501) / 934990 is 10 uA. When saturated, the collector sits at 0.15 V plus 1 ohm times its
    // current, so 0.985 mA gives 0.151 V.
    void bipolar_data()
    {
        QTest::addColumn<CircuitDocument>("doc");
        QTest::addColumn<double>("vce");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("collector");
        QTest::addColumn<double>("conducting");
        // 1 mA into the base: beta * iB is far above what 10 k can pass.
        QTest::newRow("NPN saturates") << bipolarStage("transistor-npn", 10, 9340, 10, 10000) << 0.151 << 2e-3
                                       << 0.000985 << 1.0;
        // 10 uA into the base: 1 mA collector current, active.
        QTest::newRow("NPN active") << bipolarStage("transistor-npn", 10, 934990, 10, 1000) << 9.0 << 1e-3 << 0.001
                                    << 1.0;
        // 0.6 V stays under the 0.65 V junction, so no current flows through the load and the
        // collector stays at the full 10 V.
        QTest::newRow("NPN base below the junction")
            << bipolarStage("transistor-npn", 0.6, 1000, 10, 1000) << 10.0 << 1e-3 << 0.0 << 0.0;
        // The small 10 ohm base resistor would let a large current in if the junction conducted at
        // 1.25 V, so a threshold set too low shows clearly.
        QTest::newRow("TIP120 needs 1.3 V")
            << bipolarStage("darlington-tip120", 1.25, 10, 10, 1000) << 10.0 << 1e-3 << 0.0 << 0.0;
        // The load passes (10 - 0.7) / (1000 + 1) = 9.2907 mA, and the collector sits at 0.7 V
        // plus 1 ohm times that, 0.7092907 V.
        QTest::newRow("TIP120 saturates")
            << bipolarStage("darlington-tip120", 5, 1000, 10, 1000) << 0.7092907 << 1e-6 << 0.0092907 << 1.0;
    }

    void bipolar()
    {
        QFETCH(CircuitDocument, doc);
        QFETCH(double, vce);
        QFETCH(double, tolerance);
        QFETCH(double, collector);
        QFETCH(double, conducting);
        CircuitSolver solver;
        const CircuitSolution s = step(solver, doc);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(voltage(s, "q:C"), vce, tolerance), qPrintable(QString::number(voltage(s, "q:C"), 'g', 8)));
        // One tolerance of 20 uA serves all rows. It is 2 % of the 1 mA rows and also bounds the
        // leakage of a transistor that is off.
        QVERIFY2(near(current(s, "q"), collector, 2e-5), qPrintable(QString::number(current(s, "q"), 'g', 8)));
        QCOMPARE(value(s, "q"), conducting);
    }

    void pnpWithBaseAtEmitterIsOff()
    {
        CircuitDocument d = grounded();
        d.components.append(part("q", "transistor-pnp"));
        d.components.append(resistor("rc", 1000));
        supply(d, "ve", 5, "q:E");
        // Base and emitter share one net, so the junction sees exactly 0 V whatever the supply is.
        link(d, {{"q:B", "q:E"}, {"q:C", "rc:a"}, {"rc:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // Comparing with 0.0 leaves no margin, because Qt's fuzzy comparison of doubles is
        // relative. An off transistor must report exactly zero, not a small leakage.
        QCOMPARE(current(s, "q"), 0.0);
        QCOMPARE(value(s, "q"), 0.0);
    }

    void pnpSwitchesALoadToGround()
    {
        // Emitter at 5 V, base pulled to ground through 43 k: about 0.1 mA.
        CircuitDocument d = grounded();
        d.components.append(part("q", "transistor-pnp"));
        d.components.append(resistor("rb", 43000));
        // The load can take at most (5 - 0.15) / 1001, about 4.85 mA, which sets the collector
        // figures below.
        d.components.append(resistor("rc", 1000));
        supply(d, "ve", 5, "q:E");
        link(d, {{"q:B", "rb:a"}, {"rb:b", "g:gnd"}, {"q:C", "rc:a"}, {"rc:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // Saturated: the collector sits 0.15 V plus 1 ohm of load below the emitter.
        QVERIFY2(near(voltage(s, "q:C"), 5 - 0.15 - 0.0048, 1e-3), qPrintable(QString::number(voltage(s, "q:C"))));
        // Current is counted into the collector, so a PNP that feeds a load shows a negative
        // value, here about -4.85 mA.
        QVERIFY(current(s, "q") < -0.004);
        QCOMPARE(value(s, "q"), 1.0);
    }

    void mosfet_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("vgs");
        QTest::addColumn<double>("vds");
        QTest::addColumn<double>("drain");
        QTest::addColumn<double>("on");
        QTest::addColumn<bool>("warned");
        // The figures follow a square law with a 2 V threshold: k / 2 * (vgs - 2)^2. With k = 0.05
        // for the small part, 3 V gives 0.025 A.
        QTest::newRow("small saturated") << "mosfet-n" << 3.0 << 5.0 << 0.025 << 1.0 << false;
        // The same formula with k = 1, so 1 V above the threshold gives 0.5 A.
        QTest::newRow("power saturated") << "mosfet-n-depletion" << 3.0 << 5.0 << 0.5 << 1.0 << false;
        // vds = 1 V is below vgs - 2 = 3 V, so the triode formula applies: 0.05 * (3 * 1 - 0.5) =
        // 0.125 A. That is still within the small part's range.
        QTest::newRow("small triode") << "mosfet-n" << 5.0 << 1.0 << 0.05 * (3 - 0.5) << 1.0 << false;
        // The gate sits exactly on the threshold, which counts as off.
        QTest::newRow("small off") << "mosfet-n" << 2.0 << 5.0 << 0.0 << 0.0 << false;
        // 0.025 * 3^2 = 0.225 A. The model does not clip the current, it reports it and adds a
        // warning.
        QTest::newRow("small over range") << "mosfet-n" << 5.0 << 5.0 << 0.225 << 1.0 << true;
        QTest::newRow("power under 5 A") << "mosfet-n-depletion" << 5.0 << 5.0 << 4.5 << 1.0 << false;
        // The P-channel part mirrors the N-channel one: voltages and drain current change sign,
        // while the on flag stays 1.
        QTest::newRow("P saturated") << "mosfet-p" << -3.0 << -5.0 << -0.025 << 1.0 << false;
        QTest::newRow("P off with a positive gate") << "mosfet-p" << 3.0 << -5.0 << 0.0 << 0.0 << false;
        // The source 1 V above the drain: the body diode passes 0.3 A.
        QTest::newRow("body diode") << "mosfet-n" << 0.0 << -1.0 << -0.3 << 0.0 << true;
        // The diode current is the same 0.3 A as in the small part, but the power part's range is
        // wider, so there is no warning. The on flag stays 0 because it tells about the channel,
        // not about the diode.
        QTest::newRow("power body diode") << "mosfet-n-depletion" << 0.0 << -1.0 << -0.3 << 0.0 << false;
        QTest::newRow("P body diode") << "mosfet-p" << 0.0 << 1.0 << 0.3 << 0.0 << true;
    }

    void mosfet()
    {
        QFETCH(QString, type);
        QFETCH(double, vgs);
        QFETCH(double, vds);
        QFETCH(double, drain);
        QFETCH(double, on);
        QFETCH(bool, warned);
        CircuitSolver solver;
        // The byte array made by toUtf8() lives until the end of this statement, which covers the
        // call that reads the pointer.
        const CircuitSolution s = step(solver, mosfetStage(type.toUtf8().constData(), vgs, vds));
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(current(s, "m"), drain, 1e-6), qPrintable(QString::number(current(s, "m"), 'g', 10)));
        QCOMPARE(value(s, "m"), on);
        const QString warning =
            QStringLiteral("Ток MOSFET превышает номинальный диапазон учебной модели; нагрев не рассчитывается.");
        // Counting also catches a warning that is added more than once for one solve.
        QCOMPARE(s.warnings.count(warning), warned ? 1 : 0);
    }

    // The drain voltage is unknown here and decides which branch of the model applies, so the
    // solver has to iterate to the point where transistor and load agree.
    void mosfetSwitchConverges()
    {
        // A logic-level switch: 5 V gate, 100 ohm load from 12 V.
        CircuitDocument d = grounded();
        d.components.append(part("m", "mosfet-n"));
        d.components.append(resistor("rl", 100));
        supply(d, "vg", 5, "m:G");
        supply(d, "vs", 12, "rl:a");
        link(d, {{"rl:b", "m:D"}, {"m:S", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // Triode: 0.05 (3 w - w^2/2) = (12 - w) / 100.
        const double w = voltage(s, "m:D");
        // Checks that the result satisfies the equation, which is stricter than comparing with a
        // rounded root. The root in the triode region is about 0.868 V, for a current of about
        // 0.111 A.
        QVERIFY(near(0.05 * (3 * w - 0.5 * w * w), (12 - w) / 100, 1e-9));
        // The current the part reports must equal the one through the load, since both are in
        // series.
        QVERIFY(near(current(s, "m"), (12 - w) / 100, 1e-9));
    }

    void relayHysteresis_data()
    {
        QTest::addColumn<QList<double>>("coil");
        QTest::addColumn<QList<double>>("closed");
        // The limits are shares of 5 V: 3.5 V is 70 % and picks up, 3.4 V does not.
        QTest::newRow("picks up at 70 %") << QList<double>{3.4, 3.5} << QList<double>{0, 1};
        // Once closed, the relay holds at 1.0 V, which is 20 %, and drops at 0.9 V.
        QTest::newRow("holds down to 20 %") << QList<double>{3.5, 1.0, 0.9} << QList<double>{1, 1, 0};
        // 2 V lies between the two limits, where the previous state decides. Starting open, the
        // relay stays open however often it is solved.
        QTest::newRow("2 V from open stays open") << QList<double>{2.0, 2.0} << QList<double>{0, 0};
        // The size of the coil voltage counts, not its direction.
        QTest::newRow("reversed coil") << QList<double>{-4.0} << QList<double>{1};
    }

    void relayHysteresis()
    {
        QFETCH(QList<double>, coil);
        QFETCH(QList<double>, closed);
        CircuitDocument d = grounded();
        d.components.append(part("k", "relay-spdt"));
        d.components.append(resistor("rno", 1000));
        d.components.append(resistor("rnc", 1000));
        // The first voltage is only a starting value, since the loop sets the supply again before
        // each solve.
        supply(d, "vc", coil.first(), "k:coil1");
        supply(d, "vm", 5, "k:COM");
        link(d, {{"k:coil2", "g:gnd"}, {"k:NO", "rno:a"}, {"rno:b", "g:gnd"}, {"k:NC", "rnc:a"}, {"rnc:b", "g:gnd"}});
        CircuitSolver solver;
        // Mirrors the state the solver carries from step to step, beginning with an open relay. It
        // is updated after the checks because the contacts lag by one step.
        bool wasClosed = false;
        for (int i = 0; i < coil.size(); ++i) {
            setVolts(d, QStringLiteral("vc"), coil[i]);
            const CircuitSolution s = step(solver, d);
            QVERIFY2(s.ok, qPrintable(s.message));
            // The shown value is this step's decision, while the contacts checked below still obey
            // the previous one. With 3.5 V in the first step the value is 1 and NC still carries
            // the current.
            QCOMPARE(value(s, "k"), closed[i]);
            // 70 ohm is the default coil of this relay, so 3.5 V gives 50 mA. The sign follows the
            // coil voltage.
            QVERIFY(near(current(s, "k"), coil[i] / 70, 1e-9));
            // The contacts of this step follow the previous step's state.
            QVERIFY(near(voltage(s, wasClosed ? "rno:a" : "rnc:a"), 5 * 1000 / 1000.05, 1e-6));
            // The contact not in use must leave its resistor at ground. The closed one passes 5 V
            // through 0.05 ohm into 1 k, about 4.99975 V.
            QVERIFY(near(voltage(s, wasClosed ? "rnc:a" : "rno:a"), 0, 1e-5));
            wasClosed = closed[i] > 0.5;
        }
    }

    void dpdtSwitchesBothPoles()
    {
        CircuitDocument d = grounded();
        d.components.append(part("k", "relay-dpdt"));
        d.components.append(resistor("r1", 1000));
        d.components.append(resistor("r2", 1000));
        supply(d, "vc", 5, "k:coil1");
        supply(d, "vm", 5, "k:COM1");
        // COM1 and COM2 share one supply, so the two load resistors differ only in the pole that
        // feeds them.
        link(d, {{"k:coil2", "g:gnd"},
                 {"k:COM1", "k:COM2"},
                 {"k:NO1", "r1:a"},
                 {"r1:b", "g:gnd"},
                 {"k:NO2", "r2:a"},
                 {"r2:b", "g:gnd"}});
        CircuitSolver solver;
        // This step energises the coil with the contacts still open. The loads are measured in the
        // second step, when both poles have moved.
        QVERIFY(step(solver, d).ok);
        const CircuitSolution s = step(solver, d);
        QVERIFY(near(voltage(s, "r1:a"), 5 * 1000 / 1000.05, 1e-6));
        QVERIFY(near(voltage(s, "r2:a"), 5 * 1000 / 1000.05, 1e-6));
        // 5 V over the 100 ohm default coil of the two-pole relay.
        QVERIFY(near(current(s, "k"), 0.05, 1e-9));
    }

    void relayAfterResetIsOpen()
    {
        CircuitDocument d = grounded();
        d.components.append(part("k", "relay-spdt"));
        supply(d, "vc", 5, "k:coil1");
        link(d, {{"k:coil2", "g:gnd"}});
        CircuitSolver solver;
        QCOMPARE(value(step(solver, d), "k"), 1.0);
        solver.reset();
        // 2 V would hold a relay that is still closed, so reading open afterwards proves that the
        // reset cleared its state.
        setVolts(d, QStringLiteral("vc"), 2);
        QCOMPARE(value(step(solver, d), "k"), 0.0);
    }

    // The board run's exchanges: a timed step under the pin level held so
    // far, then, when the level changes, a settle under the new one (the
    // helper may report one level again a few bits apart: settled again at
    // the same instant). The contact of an exchange is the one of the level
    // before it, on the way up as on the way down.
    void relayFollowsItsDriveOneExchangeLate_data()
    {
        QTest::addColumn<QList<int>>("levels");
        // Counts the extra settles after the first one. They happen at the same instant, so they
        // must not move the contact on.
        QTest::addColumn<int>("resettles");
        QTest::newRow("one settle per change") << QList<int>{0, 1, 1, 1, 0, 0, 1, 0} << 0;
        QTest::newRow("every change settled twice") << QList<int>{0, 1, 1, 1, 0, 0, 1, 0} << 1;
        QTest::newRow("every change settled three times") << QList<int>{0, 1, 1, 0, 0, 1, 1, 0} << 2;
        // The level flips at nearly every exchange, so a contact that is early or late by one
        // exchange would show the opposite state.
        QTest::newRow("one-exchange pulses") << QList<int>{0, 1, 0, 1, 0, 1, 0, 0} << 1;
    }

    void relayFollowsItsDriveOneExchangeLate()
    {
        QFETCH(QList<int>, levels);
        QFETCH(int, resettles);
        // D8 through 1 kOhm into an NPN that pulls the coil to ground, a
        // flyback diode across the coil, an LED through 330 Ohm on NO.
        CircuitDocument d = grounded();
        d.components.append(part("q", "transistor-npn"));
        d.components.append(resistor("rb", 1000));
        d.components.append(part("k", "relay-spdt"));
        d.components.append(part("fd", "diode"));
        d.components.append(part("led", "led"));
        d.components.append(resistor("rl", 330));
        supply(d, "vs", 5, "k:coil1");
        // The a end of rb is left unwired on purpose, because the inputs map passed to the solver
        // drives it like a board pin.
        link(d, {{"rb:b", "q:B"},
                 {"q:E", "g:gnd"},
                 {"q:C", "k:coil2"},
                 {"fd:p", "k:coil2"},
                 {"fd:n", "k:coil1"},
                 {"k:COM", "k:coil1"},
                 {"k:NO", "rl:a"},
                 {"rl:b", "led:p"},
                 {"led:n", "g:gnd"}});
        CircuitSolver solver;
        // A nudge of 8.9e-16 turns 5.0 into the next larger double. The level is the same to the
        // circuit but differs in its bits, so the repeated settle does not get identical inputs.
        // At level 0 the nudge has no effect.
        const auto drive = [](int level, int nudge) {
            return QMap<QString, double>{{QStringLiteral("rb:a"), level ? 5.0 + nudge * 8.9e-16 : 0.0}};
        };
        QMap<QString, double> held = drive(0, 0);
        // A solve of zero duration sets the starting state with the pin low, which is why the
        // variable before starts at 0.
        QVERIFY(solver.solve(d, held, 0, {}).ok);
        int before = 0;
        for (int n = 0; n < levels.size(); ++n) {
            // The time step runs under the level held so far. The new level is applied by the
            // settle after it, and swapping the two would change which state the contact follows.
            CircuitSolution s = solver.solve(d, held, 0.001, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            // The first exchange settles as well. qMax keeps the index from reaching -1, and as
            // level 0 is then compared with itself, the second condition is needed.
            if (levels[n] != levels[qMax(0, n - 1)] || n == 0) {
                for (int again = 0; again <= resettles; ++again) {
                    // The parity alternates between the plain and the nudged voltage, so
                    // neighbouring settles differ at the high level.
                    held = drive(levels[n], again % 2);
                    s = solver.settle(d, held, {});
                    QVERIFY2(s.ok, qPrintable(s.message));
                }
            }
            // COM is tied to the 5 V supply, so a closed contact brings NO close to 5 V, while an
            // open one leaves it without a feed.
            const bool closed = voltage(s, "k:NO") > 4.9;
            // With levels 0, 1, 1, 1, 0, 0 the contact is open at exchange 1, closed from 2
            // through 4 and open again at 5, one exchange behind the pin both ways.
            QVERIFY2(closed == (before != 0), qPrintable(QStringLiteral("exchange %1: D8 %2 before, contact %3")
                                                             .arg(n)
                                                             .arg(before)
                                                             .arg(closed ? "closed" : "open")));
            // The coil's verdict is shown at once.
            QCOMPARE(value(s, "k"), double(levels[n]));
            before = levels[n];
        }
    }

    void regulator_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("vin");
        QTest::addColumn<double>("load");
        QTest::addColumn<double>("vout");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("warned");
        // The output acts as 5 V behind 0.1 ohm, so 100 ohm sees 5 * 100 / 100.1, about 4.995 V.
        QTest::newRow("5 V regulating") << "regulator-5v" << 9.0 << 100.0 << 5 * 100 / 100.1 << 1e-6 << false;
        QTest::newRow("3.3 V regulating") << "regulator-3v3" << 9.0 << 1000.0 << 3.3 * 1000 / 1000.1 << 1e-6 << false;
        // The output cannot rise above the input less 1.5 V, so 6 V in leaves 4.5 V before the
        // output resistance.
        QTest::newRow("dropout follows the input")
            << "regulator-5v" << 6.0 << 1000.0 << 4.5 * 1000 / 1000.1 << 1e-6 << false;
        // 4 ohm would draw about 1.2 A at 5 V. The limit holds the current at 1 A, which puts 4 V
        // on the load, and the warning appears.
        QTest::newRow("current limit") << "regulator-5v" << 7.0 << 4.0 << 4.0 << 1e-6 << true;
        QTest::newRow("no input") << "regulator-5v" << 0.0 << 1000.0 << 0.0 << 1e-9 << false;
        // A reversed input must not pull the output negative.
        QTest::newRow("reversed input") << "regulator-5v" << -5.0 << 1000.0 << 0.0 << 1e-6 << false;
    }

    void regulator()
    {
        QFETCH(QString, type);
        QFETCH(double, vin);
        QFETCH(double, load);
        QFETCH(double, vout);
        QFETCH(double, tolerance);
        QFETCH(bool, warned);
        CircuitDocument d = grounded();
        d.components.append(part("u", type));
        d.components.append(resistor("rl", load));
        supply(d, "vi", vin, "u:IN");
        link(d, {{"u:GND", "g:gnd"}, {"u:OUT", "rl:a"}, {"rl:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(voltage(s, "u:OUT"), vout, tolerance), qPrintable(QString::number(voltage(s, "u:OUT"), 'g', 10)));
        // The shown value of a regulator is its output voltage.
        QVERIFY(near(value(s, "u"), vout, tolerance));
        const QString warning = QStringLiteral("Стабилизатор: ток близок к пределу учебной модели 1 А.");
        QCOMPARE(s.warnings.contains(warning), warned);
        if (warned)
            QCOMPARE(current(s, "u"), 1.0);
    }

    void regulatorInputCarriesTheLoad()
    {
        CircuitDocument d = grounded();
        d.components.append(part("u", "regulator-5v"));
        d.components.append(resistor("rl", 100));
        // With 1 ohm in series with the input, the voltage across the resistor in volts equals the
        // input current in amperes.
        d.components.append(resistor("rs", 1));
        supply(d, "vi", 9, "rs:a");
        link(d, {{"rs:b", "u:IN"}, {"u:GND", "g:gnd"}, {"u:OUT", "rl:a"}, {"rl:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // About 50 mA out and 5 mA quiescent, through the 1 ohm sense resistor.
        const double drawn = voltage(s, "rs:a") - voltage(s, "rs:b");
        // The load current comes from the solved output voltage, not from a nominal 5 V, so the
        // check is about the balance of currents: about 0.04995 + 0.005 = 0.05495 A.
        QVERIFY2(near(drawn, voltage(s, "u:OUT") / 100 + 0.005, 1e-6), qPrintable(QString::number(drawn, 'g', 10)));
    }

    void solar_data()
    {
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<double>("open");
        QTest::addColumn<QString>("message");
        QTest::newRow("defaults") << QJsonObject{} << 5.0 << QString();
        QTest::newRow("dark") << QJsonObject{{"illumination", 0}} << 0.0 << QString();
        // The open voltage scales with the light: 6 V at 50 % gives 3 V.
        QTest::newRow("half") << QJsonObject{{"illumination", 50}, {"openCircuitVoltage", 6}} << 3.0 << QString();
        // Light above 100 % is accepted and clamped, unlike the negative value further down, which
        // is refused.
        QTest::newRow("150 % acts as 100 %") << QJsonObject{{"illumination", 150}} << 5.0 << QString();
        // A zero resistance is refused, though zero light is a valid dark cell.
        QTest::newRow("no internal resistance")
            << QJsonObject{{"internalResistance", 0}} << 0.0
            << QStringLiteral("Недопустимый параметр «internalResistance» у детали «Солнечная батарея».");
        // A number given as text is refused, not converted.
        QTest::newRow("voltage as text") << QJsonObject{
            {"openCircuitVoltage",
             "5"}} << 0.0 << QStringLiteral("Недопустимый параметр «openCircuitVoltage» у детали «Солнечная батарея».");
        QTest::newRow("negative light") << QJsonObject{{"illumination", -1}} << 0.0
                                        << QStringLiteral(
                                               "Недопустимый параметр «illumination» у детали «Солнечная батарея».");
    }

    void solar()
    {
        QFETCH(QJsonObject, parameters);
        QFETCH(double, open);
        QFETCH(QString, message);
        CircuitDocument d = grounded();
        d.components.append(with(part("s", "solar-cell"), parameters));
        d.components.append(resistor("rl", 25));
        link(d, {{"s:n", "g:gnd"}, {"s:p", "rl:a"}, {"rl:b", "g:gnd"}});
        CircuitSolver solver;
        // Calls the solver directly instead of step(), because some rows are meant to fail and
        // would fill the log with warnings.
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        // Comparing the message first also proves that the accepted rows report none, since their
        // expected text is empty.
        QCOMPARE(s.message, message);
        if (!message.isEmpty()) {
            QVERIFY(!s.ok);
            // A refused circuit has no solution, so the voltage checks do not apply.
            return;
        }
        QVERIFY(s.ok);
        // Into a load equal to the internal resistance: half the open voltage.
        QVERIFY(near(voltage(s, "s:p"), open / 2, 1e-6));
        // The cell delivers current, so its own current is negative: 5 V open gives 2.5 V on 25
        // ohm, or -0.1 A.
        QVERIFY(near(current(s, "s"), -open / 2 / 25, 1e-6));
    }

    void relayParameterChecked()
    {
        CircuitDocument d = grounded();
        // The default resistance given as text must be refused before solving. The message names
        // the parameter and the part's title, so renaming the part in the catalogue changes the
        // expected text.
        d.components.append(with(part("k", "relay-spdt"), {{"coilResistance", "70"}}));
        link(d, {{"k:coil2", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(d, {}, 0.001, {});
        QVERIFY(!s.ok);
        QCOMPARE(s.message, QStringLiteral("Недопустимый параметр «coilResistance» у детали «Однополюсное реле»."));
    }

    void timer555()
    {
        // Trigger at 2 V (below 3 V): the bit sets in the first update and
        // drives the output from the next step.
        CircuitDocument d = timer(9, 2, 0, 9);
        CircuitSolver solver;
        CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // The first step already stores the set bit but still shows and drives the old low output,
        // 0.1 V above ground.
        QCOMPARE(value(s, "t/3"), 0.0);
        QVERIFY(near(voltage(s, "t:3"), 0.1, 1e-6));
        // The unconnected control pin rests at two thirds of the supply, 6 V here. The trigger
        // level is half of that, 3 V.
        QVERIFY(near(voltage(s, "t:5"), 6.0, 1e-3));
        s = step(solver, d);
        QCOMPARE(value(s, "t/3"), 1.0);
        // A high output stays 1 V below the supply.
        QVERIFY(near(voltage(s, "t:3"), 8.0, 1e-6));
        // Trigger released, threshold above Vc: resets.
        setVolts(d, QStringLiteral("vt"), 9);
        setVolts(d, QStringLiteral("vh"), 7);
        // The trigger was raised along with the threshold because a low trigger would win. The
        // reset again takes one step to reach the output, hence 1 and then 0.
        QCOMPARE(value(step(solver, d), "t/3"), 1.0);
        QCOMPARE(value(step(solver, d), "t/3"), 0.0);
    }

    // The trigger is low enough to set the bit in all three rows, so something else must keep the
    // output low: the reset pin in the first, a supply outside 4.5 to 16 V in the others, where
    // reset is tied to the supply voltage.
    void timerStaysLow_data()
    {
        QTest::addColumn<double>("vs");
        QTest::addColumn<double>("reset");
        QTest::newRow("reset low") << 9.0 << 0.5;
        QTest::newRow("3 V supply") << 3.0 << 3.0;
        QTest::newRow("17 V supply") << 17.0 << 17.0;
    }

    void timerStaysLow()
    {
        QFETCH(double, vs);
        QFETCH(double, reset);
        CircuitDocument d = timer(vs, 0.2, 0, reset);
        // A pull-up on the discharge pin makes its state visible: nearly 0 V when it sinks, 5 V
        // when it is open.
        d.components.append(resistor("rd", 1000));
        supply(d, "vd", 5, "rd:a");
        link(d, {{"rd:b", "t:7"}});
        CircuitSolver solver;
        // The first step is there to let a wrongly set bit reach the output before the second one
        // is checked.
        step(solver, d);
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "t/3"), 0.0);
        // Looks at the stored bit too, so a bit that was set but hidden by the output would be
        // noticed.
        QCOMPARE(solver.componentStates.value(QStringLiteral("t")).values.value(QStringLiteral("q")), 0.0);
        // Discharge sinks through 10 ohm only while powered and low.
        const bool powered = vs >= 4.5 && vs <= 16;
        // Sinking through 10 ohm gives 5 * 10 / 1010, about 49.5 mV. Without a valid supply the
        // pin floats up to 5 V, although the output reads low in both cases.
        QVERIFY(near(voltage(s, "t:7"), powered ? 5 * 10 / 1010.0 : 5.0, 1e-4));
    }

    void triggerWinsOverThreshold()
    {
        // Both inputs are active at once: 1 V is under the 3 V trigger level and 8 V is over the 6
        // V threshold.
        CircuitDocument d = timer(9, 1, 8, 9);
        CircuitSolver solver;
        step(solver, d);
        // One step is enough because the stored bit is read, not the output that follows later.
        QCOMPARE(solver.componentStates.value(QStringLiteral("t")).values.value(QStringLiteral("q")), 1.0);
    }

    void timer556KeepsHalvesApart()
    {
        CircuitDocument d = grounded();
        d.components.append(part("t", "timer-556"));
        link(d, {{"t:7", "g:gnd"}});
        supply(d, "vs", 9, "t:14");
        // Both resets and the second trigger are tied to the supply, so the second half has no
        // reason to set.
        link(d, {{"t:4", "t:14"}, {"t:10", "t:14"}, {"t:8", "t:14"}});
        // Triggers the first half alone, 1 V being under a third of 9 V.
        supply(d, "vt", 1, "t:6");
        CircuitSolver solver;
        step(solver, d);
        const CircuitSolution s = step(solver, d);
        const CircuitModelState state = solver.componentStates.value(QStringLiteral("t"));
        QCOMPARE(state.values.value(QStringLiteral("q1")), 1.0);
        QCOMPARE(state.values.value(QStringLiteral("q2")), 0.0);
        // A part with several outputs shows a value per output pin, under the part's id and the
        // pin number.
        QCOMPARE(value(s, "t/5"), 1.0);
        QCOMPARE(value(s, "t/9"), 0.0);
    }

    void opamp_data()
    {
        QTest::addColumn<double>("rail");
        QTest::addColumn<double>("plus");
        QTest::addColumn<double>("out");
        // The inverting input is grounded, and the gain of 1e4 drives the output to its limit, 1 V
        // inside either rail.
        QTest::newRow("high at +-5 V") << 5.0 << 0.5 << 4.0;
        QTest::newRow("low at +-5 V") << 5.0 << -0.5 << -4.0;
        // Even 10 mV asks for 100 V at that gain, so the output stops at 12 - 1 = 11 V.
        QTest::newRow("high at +-12 V") << 12.0 << 0.01 << 11.0;
    }

    void opamp()
    {
        QFETCH(double, rail);
        QFETCH(double, plus);
        QFETCH(double, out);
        CircuitDocument d = grounded();
        d.components.append(part("a", "opamp"));
        supply(d, "vp", rail, "a:7");
        supply(d, "vn", -rail, "a:4");
        supply(d, "vi", plus, "a:3");
        link(d, {{"a:2", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(voltage(s, "a:6"), out, 1e-6), qPrintable(QString::number(voltage(s, "a:6"), 'g', 10)));
        // The shown value is measured from the negative supply pin, not from ground: 4 + 5 = 9 V
        // in the first row and -4 + 5 = 1 V in the second.
        QVERIFY(near(value(s, "a"), out + rail, 1e-6));
    }

    void opampInvertingStage()
    {
        // Gain -10 from 1 k and 10 k, finite open-loop gain 1e4.
        CircuitDocument d = grounded();
        d.components.append(part("a", "opamp"));
        d.components.append(resistor("r1", 1000));
        d.components.append(resistor("rf", 10000));
        supply(d, "vp", 12, "a:7");
        supply(d, "vn", -12, "a:4");
        supply(d, "vi", 0.5, "r1:a");
        link(d, {{"r1:b", "a:2"}, {"rf:a", "a:2"}, {"rf:b", "a:6"}, {"a:3", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        // The finite gain leaves the output at about -5 / (1 + 11 / 1e4) = -4.9945 V, so the
        // tolerance has to be wider than in the other op-amp test.
        QVERIFY2(near(voltage(s, "a:6"), -5.0, 1e-2), qPrintable(QString::number(voltage(s, "a:6"), 'g', 10)));
        // Feedback keeps the inverting input near ground. The remaining error is the output
        // divided by 1e4, about 0.5 mV.
        QVERIFY(std::fabs(voltage(s, "a:2")) < 1e-3);
    }

    void opampUnderpoweredFloats()
    {
        CircuitDocument d = grounded();
        d.components.append(part("a", "opamp"));
        d.components.append(resistor("rl", 1000));
        supply(d, "vp", 2.9, "a:7");
        supply(d, "vi", 1, "a:3");
        // The inputs ask for a high output, so 0 V on the load shows that at 2.9 V of supply the
        // output is not driven at all.
        link(d, {{"a:4", "g:gnd"}, {"a:2", "g:gnd"}, {"a:6", "rl:a"}, {"rl:b", "g:gnd"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(std::fabs(voltage(s, "a:6")) < 1e-6);
    }

    void comparator_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("vs");
        QTest::addColumn<QString>("plus");
        QTest::addColumn<QString>("minus");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("ground");
        QTest::addColumn<QString>("vcc");
        QTest::addColumn<double>("inPlus");
        QTest::addColumn<double>("out");
        // An output that sinks acts as 10 ohm to ground under a 1 k pull-up from 5 V, about 49.5
        // mV.
        const double sink = 5 * 10 / 1010.0;
        QTest::newRow("LM339 sinks") << "comparator-lm339" << 5.0 << "7"
                                     << "6"
                                     << "1"
                                     << "12"
                                     << "3" << 1.0 << sink;
        QTest::newRow("LM339 releases") << "comparator-lm339" << 5.0 << "7"
                                        << "6"
                                        << "1"
                                        << "12"
                                        << "3" << 3.0 << 5.0;
        // Uses the pins of another unit with the same supply pins, so a mix-up between the units
        // would show.
        QTest::newRow("LM339 fourth unit") << "comparator-lm339" << 5.0 << "11"
                                           << "10"
                                           << "13"
                                           << "12"
                                           << "3" << 1.0 << sink;
        // The inputs ask the output to sink, but at 1.5 V the supply is too low, so the pull-up
        // wins.
        QTest::newRow("LM339 at 1.5 V is open") << "comparator-lm339" << 1.5 << "7"
                                                << "6"
                                                << "1"
                                                << "12"
                                                << "3" << 1.0 << 5.0;
        QTest::newRow("LM393 second unit") << "comparator-lm393" << 5.0 << "5"
                                           << "6"
                                           << "7"
                                           << "4"
                                           << "8" << 1.0 << sink;
    }

    void comparator()
    {
        QFETCH(QString, type);
        QFETCH(double, vs);
        QFETCH(QString, plus);
        QFETCH(QString, minus);
        QFETCH(QString, output);
        QFETCH(QString, ground);
        QFETCH(QString, vcc);
        QFETCH(double, inPlus);
        QFETCH(double, out);
        CircuitDocument d = grounded();
        d.components.append(part("c", type));
        d.components.append(resistor("rp", 1000));
        // Pin numbers come from the table, so the address of a terminal is put together at run
        // time.
        const auto at = [](const QString &pin) { return QStringLiteral("c:") + pin; };
        supply(d, "vs", vs, at(vcc).toUtf8().constData());
        supply(d, "vi", inPlus, at(plus).toUtf8().constData());
        // The inverting input is the fixed 2 V reference, so 1 V on the other input sinks and 3 V
        // releases.
        supply(d, "vr", 2, at(minus).toUtf8().constData());
        supply(d, "vu", 5, "rp:a");
        d.wires.append(wire("x1", {"c", ground}, {"g", "gnd"}));
        d.wires.append(wire("x2", {"c", output}, {"rp", "b"}));
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(voltage(s, at(output).toUtf8().constData()), out, 1e-6),
                 qPrintable(QString::number(voltage(s, at(output).toUtf8().constData()), 'g', 10)));
        // The value under the output pin's number is the voltage on that pin.
        QVERIFY(near(s.values.value(QStringLiteral("c/") + output), out, 1e-6));
    }

    void optocoupler_data()
    {
        // The resistors are chosen for round LED currents, and fit 1.2 V behind 10 ohm: 3.8 V /
        // 190 ohm is 20 mA and 3.8 V / 3800 ohm is 1 mA.
        QTest::addColumn<double>("ledResistor");
        QTest::addColumn<double>("pullUp");
        QTest::addColumn<double>("led");
        QTest::addColumn<double>("collector");
        // 20 mA through the LED saturates a 1 k pull-up: 0.2 V behind 5 ohm.
        QTest::newRow("saturated") << 180.0 << 1000.0 << 0.02 << 0.2 + 5 * (5 - 0.2) / 1005;
        // 1 mA into a 100 ohm load: the collector sinks exactly the drive.
        QTest::newRow("linear") << 3790.0 << 100.0 << 0.001 << 5 - 0.1;
    }

    void optocoupler()
    {
        QFETCH(double, ledResistor);
        QFETCH(double, pullUp);
        QFETCH(double, led);
        QFETCH(double, collector);
        CircuitDocument d = grounded();
        d.components.append(part("o", "optocoupler-4n35"));
        d.components.append(resistor("rl", ledResistor));
        d.components.append(resistor("rp", pullUp));
        supply(d, "vl", 5, "rl:a");
        supply(d, "vp", 5, "rp:a");
        link(d, {{"rl:b", "o:1"}, {"o:2", "g:gnd"}, {"o:4", "g:gnd"}, {"rp:b", "o:5"}});
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(near(current(s, "o"), led, 1e-9));
        // The shown value is the LED current relative to 10 mA, capped at 1: 20 mA shows 1 and 1
        // mA shows 0.1.
        QVERIFY(near(value(s, "o"), std::min(1.0, led / 0.01), 1e-6));
        QVERIFY2(near(voltage(s, "o:5"), collector, 1e-6), qPrintable(QString::number(voltage(s, "o:5"), 'g', 10)));
    }

    void l293d_data()
    {
        QTest::addColumn<double>("vcc1");
        QTest::addColumn<double>("en12");
        QTest::addColumn<double>("en34");
        QTest::addColumn<QList<double>>("outputs"); // OUT1..OUT4; NaN floats
        // NaN marks an output that must float, so the table can tell it from a level. It never
        // equals itself, which is why the check below uses std::isnan.
        const double f = qQNaN();
        // With 12 V on the motor supply, a high output is 1.2 V below it, 10.8 V, and a low one
        // stays 0.8 V above ground.
        QTest::newRow("all enabled") << 5.0 << 5.0 << 5.0 << QList<double>{10.8, 0.8, 10.8, 0.8};
        QTest::newRow("only 3 and 4") << 5.0 << 0.0 << 5.0 << QList<double>{f, f, 10.8, 0.8};
        // The enables are high here, so it is the logic supply of 3.9 V that leaves all four
        // outputs floating.
        QTest::newRow("logic supply 3.9 V") << 3.9 << 5.0 << 5.0 << QList<double>{f, f, f, f};
    }

    void l293d()
    {
        QFETCH(double, vcc1);
        QFETCH(double, en12);
        QFETCH(double, en34);
        QFETCH(QList<double>, outputs);
        CircuitDocument d = grounded();
        d.components.append(part("u", "motor-driver-l293d"));
        supply(d, "v1", vcc1, "u:16");
        supply(d, "v2", 12, "u:8");
        supply(d, "ea", en12, "u:1");
        supply(d, "eb", en34, "u:9");
        supply(d, "hi", 5, "u:2");
        // Inputs 2 and 10 are high, 7 and 15 are low, so within each enabled pair one output is
        // high and the other low.
        link(d, {{"u:4", "g:gnd"}, {"u:2", "u:10"}, {"u:7", "g:gnd"}, {"u:15", "g:gnd"}});
        const char *pins[] = {"3", "6", "11", "14"};
        for (int i = 0; i < 4; ++i) {
            // 1 M to ground barely loads a driven output but pulls a floating one to a definite 0
            // V.
            d.components.append(resistor(QByteArray("r").append(pins[i]).constData(), 1e6));
            d.wires.append(wire(QStringLiteral("o%1").arg(i), {"u", pins[i]}, {QStringLiteral("r") + pins[i], "a"}));
            d.wires.append(wire(QStringLiteral("p%1").arg(i), {QStringLiteral("r") + pins[i], "b"}, {"g", "gnd"}));
        }
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        for (int i = 0; i < 4; ++i) {
            const double v = s.values.value(QStringLiteral("u/") + pins[i]);
            // A driven output sits at its level behind 2 ohm into 1 M.
            const double expected = std::isnan(outputs[i]) ? 0.0 : outputs[i] * 1e6 / (1e6 + 2);
            QVERIFY2(near(v, expected, 1e-6), qPrintable(QStringLiteral("%1: %2").arg(pins[i]).arg(v)));
        }
        // The shown value is the voltage between the first two outputs, as a motor across them
        // would see it: about 10 V when driven and 0 when that pair floats.
        QVERIFY(near(value(s, "u"), s.values.value("u/3") - s.values.value("u/6"), 1e-12));
    }
};

QTEST_GUILESS_MAIN(AnalogModelsTest)
#include "tst_analogmodels.moc"
