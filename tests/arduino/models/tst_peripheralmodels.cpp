// The peripheral kinds' electrical models and per-step readouts, solved by
// the real solver.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

// Puts one peripheral at a time into a small circuit, solves it and compares voltages, currents,
// readouts and messages with worked values. A test adds the part to a PartBench, wires supplies,
// resistors and links around it, then calls step(); drive() gives the pin voltages imposed for
// that step. Motors, the servo, the piezo, the ultrasonic sensor and the character display carry
// state from step to step, so the order and length of their steps are part of the test. Some tests
// plant such state with setState() to reach a situation directly.
class PeripheralModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so no test here works with appearance folders.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void slideSwitch_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("closed"); // "" when the solve fails
        // The position is not rounded: 0.7 still closes a, although it is nearer to 1.
        QTest::newRow("0.7 toward a") << 0.7 << "a";
        QTest::newRow("1 to b") << 1.0 << "b";
        QTest::newRow("0 to a") << 0.0 << "a";
        QTest::newRow("1.5 out of range") << 1.5 << "";
    }

    void slideSwitch()
    {
        QFETCH(double, position);
        QFETCH(QString, closed);
        PartBench b;
        b.add("s", "slide-switch", {{"position", position}});
        // The supply feeds the common contact and each throw has its own 1 k load to ground. The
        // closed throw reads about 5 V and the open one is pulled to 0, so 4.9 V separates them
        // clearly.
        supply(b.d, "v", 5, "s:common");
        b.d.components.append(resistor("ra", 1000));
        b.d.components.append(resistor("rb", 1000));
        link(b.d, {{"s:a", "ra:a"}, {"ra:b", "g:gnd"}, {"s:b", "rb:a"}, {"rb:b", "g:gnd"}});
        const CircuitSolution s = b.step();
        if (closed.isEmpty()) {
            QVERIFY(!s.ok);
            QCOMPARE(s.message, QStringLiteral("Параметр «position» вне допустимого диапазона у «Ползунковый "
                                               "переключатель»."));
            // A failed solve has no voltages worth comparing, so the row ends once the message is
            // checked.
            return;
        }
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(voltage(s, "s:a") > 4.9, closed == "a");
        QCOMPARE(voltage(s, "s:b") > 4.9, closed == "b");
    }

    void contactsClose_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("pairs"); // every pair tested; closed ones end in "+"
        // Spaces and empty items in the list are skipped: " 2, ,3" closes sections 2 and 3 and
        // leaves 1 and 4 open.
        QTest::newRow("dip-4 spaced list") << "dip-switch-4"
                                           << "switches"
                                           << " 2, ,3" << QStringList{"a1 b1", "a2 b2+", "a3 b3+", "a4 b4"};
        QTest::newRow("dip-2 needs 1") << "dip-switch-2"
                                       << "switches"
                                       << "2" << QStringList{"a1 b1"};
        QTest::newRow("dip-2 with 1") << "dip-switch-2"
                                      << "switches"
                                      << "1" << QStringList{"a1 b1+"};
        // Key names ignore case: a lowercase "a" closes row 1 with column 4.
        QTest::newRow("key a") << "keypad-4x4"
                               << "pressedKey"
                               << "a" << QStringList{"R1 C4+", "R1 C1"};
        QTest::newRow("key #") << "keypad-4x4"
                               << "pressedKey"
                               << "#" << QStringList{"R4 C3+", "R4 C4"};
        QTest::newRow("no key") << "keypad-4x4"
                                << "pressedKey"
                                << "" << QStringList{"R1 C1"};
        // The setting is matched as a whole, so "12" is not read as keys 1 and 2 and closes
        // neither contact.
        QTest::newRow("two keys") << "keypad-4x4"
                                  << "pressedKey"
                                  << "12" << QStringList{"R1 C1", "R1 C2"};
    }

    void contactsClose()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QString, setting);
        QFETCH(QStringList, pairs);
        for (const QString &pair : pairs) {
            // Each pair gets a new bench, so the supply and load of one pair can't disturb the
            // next.
            PartBench b;
            b.add("k", type.toLatin1().constData(), {{key, setting}});
            // The trailing plus is the expected result, not part of a pin name: "a2 b2+" becomes
            // closed = true with pins a2 and b2.
            const bool closed = pair.endsWith('+');
            const QStringList pins = QString(pair).remove('+').split(' ');
            // Named byte arrays keep the text alive while the raw pointers taken from them are in
            // use below.
            const QByteArray from = "k:" + pins[0].toLatin1(), to = "k:" + pins[1].toLatin1();
            supply(b.d, "v", 5, from.constData());
            b.d.components.append(resistor("r", 1000));
            link(b.d, {{to.constData(), "r:a"}, {"r:b", "g:gnd"}});
            const CircuitSolution s = b.step();
            QVERIFY2(s.ok, qPrintable(s.message));
            // The 1 k resistor pulls the far pin to 0 V when the contact is open, so an open pair
            // gives a definite reading instead of a floating one.
            QVERIFY2((voltage(s, to.constData()) > 4.9) == closed, qPrintable(pair));
        }
    }

    // The rows fit 1e5 / force in ohms, with the force held at no less than 0.01 N: 0.05 N gives
    // 2e6, 1000 N gives 100, and both 0 and 0.005 N end at 1e7.
    void impactSensor_data()
    {
        QTest::addColumn<double>("force");
        QTest::addColumn<double>("ohms");
        QTest::newRow("0 N") << 0.0 << 1e7;
        QTest::newRow("0.005 N clamped") << 0.005 << 1e7;
        QTest::newRow("0.05 N") << 0.05 << 2e6;
        QTest::newRow("1000 N") << 1000.0 << 100.0;
    }

    void impactSensor()
    {
        QFETCH(double, force);
        QFETCH(double, ohms);
        PartBench b;
        b.add("f", "impact-sensor", {{"force", force}});
        // With 1 V across the sensor, the current in amperes is simply 1 / ohms.
        supply(b.d, "v", 1, "f:a");
        link(b.d, {{"f:b", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        // The current is read at the supply's pin. The NaN default makes a missing entry fail the
        // comparison instead of passing as zero.
        const double i = -s.pinCurrents.value("v:p", qQNaN());
        // The tolerance is 0.1 % of the expected current, because the rows span five decades and
        // no fixed value would suit both ends.
        QVERIFY2(near(std::abs(1 / ohms), std::abs(i), 1e-3 / ohms), qPrintable(QString::number(i)));
    }

    // With no bias, the diode pushes its 10 uA through the 1 k resistor, which gives 0.01 V at p.
    // The part's current is negative because it leaves through the anode.
    void photodiodeSourcesItsPhotocurrent()
    {
        PartBench b;
        b.add("pd", "photodiode");
        b.d.components.append(resistor("r", 1000));
        link(b.d, {{"pd:p", "r:a"}, {"r:b", "g:gnd"}, {"pd:n", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(near(voltage(s, "pd:p"), 0.01, 1e-6)); // 10 uA out of the anode
        QVERIFY(near(current(s, "pd"), -1e-5, 1e-9));
    }

    // The wanted collector current is illuminance times sensitivity: 500 * 2e-6 is 1 mA. Across
    // 4.7 k that drops 4.7 V and leaves 0.3 V, so it can flow in full. Across 10 k it would need
    // 10 V from a 5 V supply, so the transistor saturates. Saturated rows are allowed more solver
    // passes, since they end on the steep part of the curve.
    void phototransistorConverges_data()
    {
        QTest::addColumn<double>("illuminance");
        QTest::addColumn<double>("pullup");
        QTest::addColumn<double>("collector"); // amperes; -1: saturated
        QTest::addColumn<int>("passes");       // Newton passes at most
        QTest::newRow("1 mA at 4.7 k") << 500.0 << 4700.0 << 1e-3 << 3;
        QTest::newRow("saturated at 47 k") << 500.0 << 47000.0 << -1.0 << 12;
        QTest::newRow("saturated at 10 k") << 500.0 << 10000.0 << -1.0 << 12;
        QTest::newRow("dark") << 0.0 << 4700.0 << 0.0 << 3;
    }

    void phototransistorConverges()
    {
        QFETCH(double, illuminance);
        QFETCH(double, pullup);
        QFETCH(double, collector);
        QFETCH(int, passes);
        PartBench b;
        b.add("q", "light-sensor", {{"illuminance", illuminance}, {"_sensitivity", 2e-6}});
        b.d.components.append(resistor("r", pullup));
        supply(b.d, "v", 5, "r:a");
        link(b.d, {{"r:b", "q:C"}, {"q:E", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(b.solver.lastPassCount() <= passes, qPrintable(QString::number(b.solver.lastPassCount())));
        const double vce = voltage(s, "q:C");
        // The pull-up carries the same current as the collector, so Ohm's law on it gives a figure
        // independent of the part's own readout.
        const double through = (5 - vce) / pullup;
        QVERIFY(near(current(s, "q"), through, 1e-9)); // the readout is what was stamped
        // A negative expected value marks saturation, where only limits are checked: a collector
        // close to ground and less than the full 1 mA.
        if (collector >= 0)
            QVERIFY(near(current(s, "q"), collector, 1e-9));
        else
            QVERIFY(vce < 0.1 && current(s, "q") < 1e-3);
    }

    // The output follows 0.5 V + 10 mV per degree: 25 °C gives 0.75 V and -40 °C gives 0.1 V. On
    // 2.5 V the output is not driven.
    void tmp36_data()
    {
        QTest::addColumn<double>("supply");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("out");
        QTest::newRow("4 V, 25 °C") << 4.0 << 25.0 << 0.75;
        QTest::newRow("5 V, -40 °C") << 5.0 << -40.0 << 0.1;
        QTest::newRow("2.5 V floats") << 2.5 << 25.0 << 0.0;
    }

    void tmp36()
    {
        // This local hides the supply() helper of the same name, which is why the call below is
        // written with its full namespace.
        QFETCH(double, supply);
        QFETCH(double, temperature);
        QFETCH(double, out);
        PartBench b;
        b.add("t", "temperature-tmp36", {{"temperature", temperature}});
        ::modeltest::supply(b.d, "v", supply, "t:VCC");
        // The 1 M load pulls an undriven output to 0 V, yet is light enough to leave a driven one
        // within 1e-5 of its value.
        b.d.components.append(resistor("load", 1e6));
        link(b.d, {{"t:GND", "g:gnd"}, {"t:OUT", "load:a"}, {"load:b", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(near(value(s, "t"), out, 1e-5));
    }

    // One phase is taken from each quarter of a cycle. A and B read 11, 10, 00, 01, so just one of
    // them changes from row to row, as in a quadrature encoder.
    void encoderPhases_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("b");
        QTest::newRow("0.1") << 0.1 << true << true;
        QTest::newRow("0.3") << 0.3 << true << false;
        QTest::newRow("0.6") << 0.6 << false << false;
        QTest::newRow("0.8") << 0.8 << false << true;
    }

    void encoderPhases()
    {
        QFETCH(double, phase);
        QFETCH(bool, a);
        QFETCH(bool, b);
        // Named bench because b is already the expected level of output B.
        PartBench bench;
        bench.add("m", "encoder-motor");
        supply(bench.d, "v", 5, "m:VCC");
        // Both motor terminals are grounded, so only the encoder side is powered and the planted
        // phase decides the outputs.
        link(bench.d, {{"m:GND", "g:gnd"}, {"m:n", "g:gnd"}, {"m:p", "g:gnd"}});
        bench.setState("m", "motor/phase", phase);
        // A zero-length step solves the circuit without moving the shaft, so the levels belong to
        // exactly the phase set above.
        const CircuitSolution s = bench.step(0);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(voltage(s, "m:A") > 4.9, a);
        QCOMPARE(voltage(s, "m:B") > 4.9, b);
        QCOMPARE(bench.state("m", "motor/phase"), phase); // dt 0 keeps it
    }

    // The same 0.1 s is covered in 100, 10 or 2 steps and must end at the same speed.
    void motorSpinsUp_data()
    {
        QTest::addColumn<double>("dt");
        QTest::newRow("1 ms") << 0.001;
        QTest::newRow("10 ms") << 0.01;
        QTest::newRow("50 ms") << 0.05;
    }

    void motorSpinsUp()
    {
        QFETCH(double, dt);
        PartBench b;
        b.add("m", "dc-motor");
        supply(b.d, "v", 6, "m:p");
        link(b.d, {{"m:n", "g:gnd"}});
        // Rounding guards the step count against 0.1 / dt landing just under a whole number, where
        // plain truncation would drop a step.
        for (int i = 0; i < int(std::lround(0.1 / dt)); ++i)
            QVERIFY(b.step(dt).ok);
        // 0.1 s is one time constant, so the speed reaches 3000 * (1 - 1/e), about 1896.4 rpm. The
        // tight tolerance asks for the exact exponential in each step: a plain Euler update with
        // two 50 ms steps would give 3000 * (1 - 0.5 * 0.5) = 2250.
        QVERIFY2(near(value(b.last, "m"), 3000 * (1 - std::exp(-1.0)), 1e-6),
                 qPrintable(QString::number(value(b.last, "m"))));
        const double angle = value(b.last, "m/shaftAngleDegrees");
        // The shaft angle is wrapped into one turn, with 360 itself excluded.
        QVERIFY(angle >= 0 && angle < 360);
        QVERIFY(b.last.texts.value("m").endsWith(QStringLiteral(" об/мин")));
    }

    void steadyMotorCurrent()
    {
        PartBench b;
        b.add("m", "dc-motor");
        supply(b.d, "v", 6, "m:p");
        link(b.d, {{"m:n", "g:gnd"}});
        // Starting at the no-load speed skips the run-up, so a single step already shows the
        // steady 30 mA at 6 V.
        b.setState("m", "motor/rpm", 3000);
        const CircuitSolution s = b.step(0.001);
        QVERIFY(near(current(s, "m"), 0.03, 1e-9));
        QCOMPARE(s.texts.value("m"), QStringLiteral("3000 об/мин"));
    }

    // The angle grows by 90 degrees per 500 us above 1000 us and stops at 180, so 2400 us still
    // reads 180. Widths of 400 and 3100 us are rejected, which leaves the 0 set by the first
    // pulse. On 3.5 V neither pulse counts, and the servo stays at its starting 90.
    void servoPulses_data()
    {
        QTest::addColumn<double>("supply");
        QTest::addColumn<int>("width"); // microseconds, after a 1000 us pulse
        QTest::addColumn<double>("angle");
        QTest::newRow("1500 us") << 5.0 << 1500 << 90.0;
        QTest::newRow("2000 us") << 5.0 << 2000 << 180.0;
        QTest::newRow("2400 us clamped") << 5.0 << 2400 << 180.0;
        QTest::newRow("3100 us ignored") << 5.0 << 3100 << 0.0;
        QTest::newRow("400 us ignored") << 5.0 << 400 << 0.0;
        QTest::newRow("3.5 V measures nothing") << 3.5 << 1500 << 90.0;
    }

    void servoPulses()
    {
        QFETCH(double, supply);
        QFETCH(int, width);
        QFETCH(double, angle);
        PartBench b;
        b.add("s", "micro-servo");
        ::modeltest::supply(b.d, "v", supply, "s:VCC");
        link(b.d, {{"s:GND", "g:gnd"}});
        // Sends one pulse in 100 us steps: a low step so that a rising edge exists, us / 100 high
        // steps, then a low step that ends the pulse. For 1500 us that is 15 high steps. Widths
        // should be multiples of 100, or the pulse comes out longer than asked.
        auto pulse = [&b](int us) {
            b.step(1e-4, drive({{"s:SIG", 0}}));
            for (int t = 0; t < us; t += 100)
                b.step(1e-4, drive({{"s:SIG", 5}}));
            b.step(1e-4, drive({{"s:SIG", 0}}));
        };
        // Moves the servo to 0 first, so an ignored second pulse shows up as an unchanged 0.
        pulse(1000);
        pulse(width);
        QCOMPARE(value(b.last, "s"), angle);
        QCOMPARE(b.last.texts.value("s"), QString::number(angle, 'f', 0) + QStringLiteral("°"));
    }

    void piezoFrequency()
    {
        PartBench b;
        b.add("z", "piezo");
        link(b.d, {{"z:n", "g:gnd"}});
        // i / 10 changes every ten steps of 0.1 ms, so its parity gives 1 ms high and 1 ms low, a
        // 2 ms period.
        for (int i = 0; i < 100; ++i) // 500 Hz: 1 ms high, 1 ms low
            b.step(1e-4, drive({{"z:p", (i / 10) % 2 ? 0.0 : 5.0}}));
        QVERIFY(near(value(b.last, "z"), 500, 1e-6));
        QCOMPARE(b.last.texts.value("z"), QStringLiteral("500 Гц"));
        // Moving the clock by hand creates a quarter second without edges. The next step must then
        // report silence instead of the last measured frequency.
        b.solver.time += 0.25;
        b.step(1e-4, drive({{"z:p", 0}}));
        QCOMPARE(value(b.last, "z"), 0.0);
    }

    // Follows one measurement from trigger to echo, first through the stored times and then on the
    // signal wire. At a distance of 10 the echo lasts 583 us, and it starts 750 us after the
    // trigger is released.
    void ultrasonicEcho()
    {
        PartBench b;
        b.add("u", "ultrasonic-three-pin", {{"distance", 10.0}});
        supply(b.d, "v", 5, "u:VCC");
        // The same pin takes the trigger and returns the echo. The resistor holds it low whenever
        // neither side drives it.
        b.d.components.append(resistor("r", 100000));
        link(b.d, {{"u:GND", "g:gnd"}, {"u:SIG", "r:a"}, {"r:b", "g:gnd"}});
        const double dt = 1e-5;
        b.step(dt);
        b.step(dt, drive({{"u:SIG", 5}})); // a 10 us trigger
        b.step(dt, drive({{"u:SIG", 0}}));
        // Taken after the low step, because the echo delay counts from the trigger's release and
        // not from its rise.
        const double released = b.solver.time;
        QVERIFY(near(b.state("u", "ping/start"), released + 7.5e-4, 1e-12));
        QVERIFY(near(b.state("u", "ping/end") - b.state("u", "ping/start"), 583e-6, 1e-12));
        // A second trigger within the hold-off is ignored.
        b.step(dt, drive({{"u:SIG", 5}}));
        b.step(dt, drive({{"u:SIG", 0}}));
        QVERIFY(near(b.state("u", "ping/start"), released + 7.5e-4, 1e-12));
        // The echo as the board sees it: high from the start to the end.
        double rise = -1, fall = -1;
        while (b.solver.time < released + 2e-3) {
            // The step advances the clock, so the time is noted beforehand to mark the start of
            // the interval being solved.
            const double before = b.solver.time;
            b.step(dt);
            const bool high = voltage(b.last, "u:SIG") > 2.5;
            // Each edge is recorded once: the first high sets rise, and the first low after it
            // sets fall. If an edge never comes, its -1 stays and the checks below fail.
            if (high && rise < 0)
                rise = before;
            if (!high && rise >= 0 && fall < 0)
                fall = before;
        }
        // Edges are seen only at step boundaries, so a measured time may be off by up to one 10 us
        // step.
        QVERIFY2(near(fall - rise, 583e-6, dt + 1e-9), qPrintable(QString::number(fall - rise)));
        QVERIFY(near(rise, released + 7.5e-4, dt + 1e-9));
    }

    void ultrasonicDistanceOutOfRange()
    {
        PartBench b;
        b.add("u", "ultrasonic-three-pin", {{"distance", 1.0}});
        supply(b.d, "v", 5, "u:VCC");
        link(b.d, {{"u:GND", "g:gnd"}});
        // The bad distance does no harm yet: this step and the one holding the trigger high both
        // succeed, because the value is read only when the trigger is released.
        QVERIFY(b.step(1e-5).ok);
        QVERIFY(b.step(1e-5, drive({{"u:SIG", 5}})).ok);
        const CircuitSolution s = b.step(1e-5, drive({{"u:SIG", 0}})); // the trigger asks for the distance
        QVERIFY(!s.ok);
        QVERIFY(s.message.contains(QStringLiteral("«distance»")));
    }

    // Brightness is the current over 20 mA, capped at 1: 10 mA gives 0.5 and 30 mA gives 1. The
    // warning has its own limit of 40 mA, so 30 mA is full brightness without a warning.
    void rgbLed_data()
    {
        QTest::addColumn<double>("milliamps");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<int>("warnings");
        QTest::newRow("10 mA") << 10.0 << 0.5 << 0;
        QTest::newRow("30 mA") << 30.0 << 1.0 << 0;
        QTest::newRow("41 mA") << 41.0 << 1.0 << 1;
    }

    void rgbLed()
    {
        QFETCH(double, milliamps);
        QFETCH(double, brightness);
        QFETCH(int, warnings);
        PartBench b;
        b.add("l", "led-rgb");
        // The voltage is worked back from the wanted current: 10 mA needs 2 + 0.1 = 2.1 V and 41
        // mA needs 2.41 V.
        supply(b.d, "v", 2 + milliamps * 1e-3 * 10, "l:R"); // straight across: Vf + I*10 ohm
        link(b.d, {{"l:COM", "g:gnd"}});
        // The second solve shows that warnings belong to one step: the count must stay at 0 or 1
        // and not add up.
        for (int i = 0; i < 2; ++i) {
            const CircuitSolution s = b.step();
            QVERIFY2(s.ok, qPrintable(s.message));
            QVERIFY(near(value(s, "l/r"), brightness, 1e-6));
            QVERIFY(near(current(s, "l/r"), milliamps * 1e-3, 1e-9));
            // With only the red channel lit, the readout of the whole part equals that channel's.
            QCOMPARE(value(s, "l"), value(s, "l/r"));
            QCOMPARE(int(s.warnings.size()), warnings);
        }
        if (warnings)
            QCOMPARE(b.last.warnings.first(),
                     QStringLiteral("RGB-светодиод: канал R: ток выше 40 мА; нужен ограничивающий резистор"));
    }

    // 3 V across 36 ohm gives 83.3 mA and 0.25 W. Brightness reads 0.25, so it follows power and
    // not voltage.
    void lampBrightness()
    {
        PartBench b;
        b.add("l", "lamp");
        supply(b.d, "v", 3, "l:p");
        link(b.d, {{"l:n", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY(near(value(s, "l"), 0.25, 1e-9));
        QVERIFY(near(current(s, "l"), 3.0 / 36, 1e-9));
    }

    // The readout has one bit per segment, starting with a as 1. Segments b and c are 2 and 4,
    // which makes 6.
    void sevenSegmentMask_data()
    {
        QTest::addColumn<double>("supply");
        QTest::addColumn<double>("mask");
        QTest::newRow("b and c") << 5.0 << 6.0;
        QTest::newRow("unpowered") << 0.0 << 0.0;
    }

    void sevenSegmentMask()
    {
        QFETCH(double, supply);
        QFETCH(double, mask);
        PartBench b;
        b.add("s", "seven-segment");
        ::modeltest::supply(b.d, "v", supply, "rb:a");
        b.d.components.append(resistor("rb", 220));
        b.d.components.append(resistor("rc", 220));
        // One supply feeds both resistors through the rc:a link. Only COM2 is grounded, so a
        // single common pin has to serve both segments.
        link(b.d, {{"rc:a", "rb:a"}, {"rb:b", "s:b"}, {"rc:b", "s:c"}, {"s:COM2", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "s"), mask);
        QVERIFY(s.warnings.isEmpty());
    }

    // An output of 1 drives 3 V, 0 drives low and -1 leaves the pin as an input. Without USB power
    // even a 1 gives 0 V.
    void pinBoards_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("output");
        QTest::addColumn<double>("p0");
        QTest::newRow("usb, high") << true << 1 << 3.0;
        QTest::newRow("usb, low") << true << 0 << 0.0;
        QTest::newRow("usb, input") << true << -1 << 0.0;
        QTest::newRow("no power") << false << 1 << 0.0;
    }

    void pinBoards()
    {
        QFETCH(bool, usb);
        QFETCH(int, output);
        QFETCH(double, p0);
        PartBench b;
        b.add("mb", "microbit", {{"usbPowered", usb}, {"output0", output}});
        // The large resistor brings an undriven P0 to 0 V and hardly loads a driven one, so the
        // input row has a defined voltage.
        b.d.components.append(resistor("r", 1e6));
        link(b.d, {{"mb:GND", "g:gnd"}, {"mb:P0", "r:a"}, {"r:b", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(near(voltage(s, "mb:P0"), p0, 0.01));
        QCOMPARE(s.texts.value("mb"), QStringLiteral("Ручные выводы"));
    }

    // The outputs are read once per circuit: every later solve drives the
    // same levels, and a bad one fails each solve, not only the first.
    void pinBoardOutputsHoldOverSolves_data()
    {
        // The column holds JSON values so that one row can pass text: the string "1" must be
        // refused, not converted to the number 1.
        QTest::addColumn<QJsonValue>("output");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("p0");
        QTest::newRow("high") << QJsonValue(1) << true << 3.0;
        QTest::newRow("low") << QJsonValue(0) << true << 0.0;
        QTest::newRow("out of range") << QJsonValue(2) << false << 0.0;
        QTest::newRow("text") << QJsonValue(QStringLiteral("1")) << false << 0.0;
    }
    void pinBoardOutputsHoldOverSolves()
    {
        QFETCH(QJsonValue, output);
        QFETCH(bool, ok);
        QFETCH(double, p0);
        PartBench b;
        b.add("mb", "microbit", {{"output0", output}});
        b.d.components.append(resistor("r", 1e6));
        link(b.d, {{"mb:GND", "g:gnd"}, {"mb:P0", "r:a"}, {"r:b", "g:gnd"}});
        // Repeating the solve on one bench covers the later rounds, where levels or errors kept
        // from the first must come out the same.
        for (int round = 0; round < 3; ++round) {
            const CircuitSolution s = b.step();
            QCOMPARE(s.ok, ok);
            if (ok)
                QVERIFY(near(voltage(s, "mb:P0"), p0, 0.01));
            else
                QVERIFY(s.message.contains(QStringLiteral("output0")));
        }
    }

    void attinySamePowerAndGround()
    {
        PartBench b;
        // Pin 3 is given both roles. The solve must fail with its own message, before any outside
        // wiring matters.
        b.add("t", "attiny-unspecified", {{"powerPin", 3}, {"groundPin", 3}});
        const CircuitSolution s = b.step();
        QVERIFY(!s.ok);
        QCOMPARE(s.message, QStringLiteral("У ручной платы ATtiny питание и земля должны быть разными выводами."));
    }

    void parallelLcdReadDrivesHighLines()
    {
        PartBench b;
        b.add("lcd", "lcd-16x2");
        supply(b.d, "v", 5, "lcd:VDD");
        link(b.d, {{"lcd:VSS", "g:gnd"}});
        // Powers the display up first; the register values are planted only after this step.
        b.step();
        b.setState("lcd", "lcd/fourBit", 1);
        b.setState("lcd", "lcd/readLow", 1);
        // 0x4A is 0100 1010 in binary. With readLow set, the low half 1010 is due on D7 to D4, so
        // D7 and D5 are high. The high half 0100 would raise D6 alone, so the two halves can't be
        // confused.
        b.setState("lcd", "lcd/address", 0x4A);
        // RW high with RS low asks for a read of the address, and E high makes the display put it
        // on the data lines.
        const CircuitSolution s = b.step(0.001, drive({{"lcd:RW", 5}, {"lcd:E", 5}, {"lcd:RS", 0}}));
        QVERIFY2(s.ok, qPrintable(s.message));
        // Low nibble 0xA on D7..D4.
        QCOMPARE(voltage(s, "lcd:D7") > 4.9, true);
        QCOMPARE(voltage(s, "lcd:D6") > 4.9, false);
        QCOMPARE(voltage(s, "lcd:D5") > 4.9, true);
        QCOMPARE(voltage(s, "lcd:D4") > 4.9, false);
    }

    void parallelLcdFollowsItsSupply()
    {
        PartBench b;
        b.add("lcd", "lcd-16x2");
        supply(b.d, "v", 2.5, "lcd:VDD");
        link(b.d, {{"lcd:VSS", "g:gnd"}});
        CircuitSolution s = b.step();
        // On 2.5 V the display counts as off, and its text is empty rather than two blank lines.
        QCOMPARE(s.texts.value("lcd"), QString());
        QCOMPARE(value(s, "lcd"), 0.0);
        b.set("v", "voltage", 5);
        // 0x0C on D0..D7, clocked by E.
        const auto data = drive({{"lcd:D2", 5},
                                 {"lcd:D3", 5},
                                 {"lcd:RS", 0},
                                 {"lcd:RW", 0},
                                 {"lcd:D0", 0},
                                 {"lcd:D1", 0},
                                 {"lcd:D4", 0},
                                 {"lcd:D5", 0},
                                 {"lcd:D6", 0},
                                 {"lcd:D7", 0}});
        // The two maps differ only in E, so the data lines hold still while E falls and the byte
        // is taken in.
        QMap<QString, double> high = data, low = data;
        high.insert("lcd:E", 5);
        low.insert("lcd:E", 0);
        b.step(0.001, high);
        s = b.step(0.001, low);
        QCOMPARE(value(s, "lcd"), 1.0);
        // A powered display always reports both rows in full, so blank content is 16 spaces, a
        // line break and 16 spaces.
        QCOMPARE(s.texts.value("lcd"), QString(16, ' ') + '\n' + QString(16, ' '));
    }

    void remoteReadout()
    {
        PartBench b;
        b.add("tv", "ir-remote", {{"transmitting", true}});
        CircuitSolution s = b.step();
        QCOMPARE(value(s, "tv"), 1.0);
        b.set("tv", "transmitting", false);
        s = b.step(); // the frame still in flight
        QCOMPARE(value(s, "tv"), 1.0);
        // Sets the clock past the end of the frame instead of stepping there, so the readout can
        // drop to 0.
        b.solver.time = 0.07;
        s = b.step();
        QCOMPARE(value(s, "tv"), 0.0);
    }
};

// As the tests need no window, the generated main() creates only a core application.
QTEST_GUILESS_MAIN(PeripheralModelsTest)
#include "tst_peripheralmodels.moc"
