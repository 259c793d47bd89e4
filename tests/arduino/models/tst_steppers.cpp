// The stepper family: catalogue records, the motors' field counting, the
// ULN2003 board and the step/direction drivers, through the real solver.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/StepperModels.h"

#include <QtTest>

#include <numbers>

using namespace studio::arduino;
using namespace modeltest;

namespace {

// The 28BYJ-48 "m" with COM on 5 V; the listed half windings pulled to 0 V.
QMap<QString, double> halves(const QString &on)
{
    // Keys follow the bench's "component:pin" form, so "AB" gives m:A and m:B at 0 V. An empty
    // string gives an empty map, which leaves all four half windings undriven; fieldCounting uses
    // that as a gap.
    QMap<QString, double> in;
    for (QChar h : on)
        in.insert(QStringLiteral("m:") + h, 0);
    return in;
}

// COM sits at 5 V, so a half winding carries current once its other end is pulled to 0 V. Tests
// choose the energised ones through halves() or through wires to ground.
void unipolar(PartBench &b)
{
    b.add("m", "stepper-28byj48");
    supply(b.d, "v", 5, "m:COM");
}

} // namespace

// Qt Test pairs a slot named x_data with the slot x and runs x once per row; QFETCH looks columns
// up by name and type, so both have to change together. Each test builds its own PartBench, so
// seeded states do not leak from one row to the next. The private helpers driver() and run()
// supply the wiring and idle inputs for the step/direction tests.
class SteppersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. It replaces the appearance search folders
    // with an empty list for the whole run.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    // The pin counts also feed the layout check in records(), where the last pin's expected
    // position is computed from them.
    void records_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("pins");
        QTest::newRow("28BYJ-48") << "stepper-28byj48"
                                  << "stepper-unipolar"
                                  << "Выходы" << 5;
        QTest::newRow("NEMA 17") << "stepper-nema17"
                                 << "stepper-bipolar"
                                 << "Выходы" << 4;
        QTest::newRow("ULN2003") << "stepper-driver-uln2003"
                                 << "stepper-uln2003"
                                 << "Силовые элементы" << 14;
        QTest::newRow("A4988") << "stepper-driver-a4988"
                               << "stepper-a4988"
                               << "Силовые элементы" << 16;
        QTest::newRow("DRV8825") << "stepper-driver-drv8825"
                                 << "stepper-drv8825"
                                 << "Силовые элементы" << 16;
        QTest::newRow("S2210") << "stepper-driver-s2210"
                               << "stepper-s2210"
                               << "Силовые элементы" << 18;
    }

    // Compares one catalogue record with its row. The list of libraries is the same for the whole
    // family and its order counts, since QStringList comparison is ordered.
    void records()
    {
        QFETCH(QString, type);
        QFETCH(QString, model);
        QFETCH(QString, category);
        QFETCH(int, pins);
        const ComponentDefinition *d = componentDefinition(type);
        // Has to stay ahead of the comparisons: QVERIFY leaves the test on a null record, and the
        // lines below dereference it.
        QVERIFY(d);
        QCOMPARE(d->model, model);
        QCOMPARE(d->category, category);
        QCOMPARE(int(d->pins.size()), pins);
        QVERIFY(d->available);
        QCOMPARE(d->libraries, (QStringList{"Stepper", "AccelStepper", "GyverStepper"}));
        QCOMPARE(d->pins.last().label, d->pins.last().name);
        const int last = pins - 1;
        // Pins fill columns of eight, 70 apart, with 10 between rows. For the 14 pins of the
        // ULN2003, last is 13: 13 / 8 = 1 and 13 % 8 = 5, so the offset is (70, 50). The inner
        // division must stay an integer one.
        QCOMPARE(d->pins.last().offset, QPointF(70.0 * (last / 8), 10.0 * (last % 8)));
    }

    // The first energised pattern only sets the reference, so four patterns make three steps.
    // Moving by one letter of a pair is a full step, while A to AB is half of one. AB to CD is
    // half an electrical turn, which has no direction and counts 0. After a gap CD becomes the new
    // reference, and only CD to DA counts. Returning to AB gives 4, not 0, because the count
    // accumulates over electrical turns.
    void fieldCounting_data()
    {
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<double>("steps");
        QTest::newRow("full steps forward") << QStringList{"AB", "BC", "CD", "DA"} << 3.0;
        QTest::newRow("full steps back") << QStringList{"DA", "CD", "BC", "AB"} << -3.0;
        QTest::newRow("half steps") << QStringList{"A", "AB", "B", "BC"} << 1.5;
        QTest::newRow("half turn jump") << QStringList{"AB", "CD"} << 0.0;
        QTest::newRow("a gap resets the reference") << QStringList{"AB", "", "CD", "DA"} << 1.0;
        QTest::newRow("back to the start") << QStringList{"AB", "BC", "CD", "DA", "AB"} << 4.0;
    }

    // The patterns must go through one bench in order, since the motor's count depends on the
    // field left by the previous step. Only the total after the last pattern is compared.
    void fieldCounting()
    {
        QFETCH(QStringList, sequence);
        QFETCH(double, steps);
        PartBench b;
        unipolar(b);
        for (const QString &on : sequence)
            QVERIFY(b.step(halves(on)).ok);
        QVERIFY(near(value(b.last, "m/stepCount"), steps, 1e-9));
    }

    // Reads the field from the currents instead of from a count. A and B each carry 5 V / 50 ohm =
    // 0.1 A, and equal currents put the field halfway between them, at pi / 4.
    void windingCurrents()
    {
        PartBench b;
        unipolar(b);
        link(b.d, {{"m:A", "g:gnd"}, {"m:B", "g:gnd"}});
        const CircuitSolution s = b.step();
        QVERIFY(near(current(s, "m"), 0.2, 1e-6)); // two half windings at 5 V / 50 ohm
        QCOMPARE(b.state("m", "stepper/fieldValid"), 1.0);
        QVERIFY(near(b.state("m", "stepper/fieldPhase"), std::numbers::pi / 4, 1e-9));
        // Takes away just the wires from the motor to ground, leaving COM on its supply. With no
        // path for current the next step has to report the field as invalid, not keep the old
        // phase as valid.
        b.d.wires.removeIf([](const CircuitWire &w) {
            return w.to.component == QLatin1String("g") && w.from.component == QLatin1String("m");
        });
        b.step();
        QCOMPARE(b.state("m", "stepper/fieldValid"), 0.0);
    }

    // One step is 360 / 2048 = 0.17578125 degrees. The plain angle keeps sign and whole turns, the
    // wrapped one stays in 0 to 360: one step back reads -0.17578125 and 359.82421875, and a full
    // revolution wraps to 0. The text rounds the angle to two decimals.
    void angleReadouts_data()
    {
        QTest::addColumn<double>("steps");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wrapped");
        QTest::addColumn<QString>("text");
        QTest::newRow("a revolution") << 2048.0 << 360.0 << 0.0 << QStringLiteral("360° · 2048 шаг.");
        QTest::newRow("one step back") << -1.0 << -0.17578125 << 359.82421875 << QStringLiteral("-0.18° · -1 шаг.");
        QTest::newRow("half a step") << 0.5 << 0.087890625 << 0.087890625 << QStringLiteral("0.09° · 0.5 шаг.");
    }

    void angleReadouts()
    {
        QFETCH(double, steps);
        QFETCH(double, angle);
        QFETCH(double, wrapped);
        QFETCH(QString, text);
        PartBench b;
        unipolar(b);
        // Seeds the count directly in place of 2048 solved steps. No half winding is driven here,
        // so the solve adds nothing to it and just produces the readouts.
        b.setState("m", "stepper/motorSteps", steps);
        const CircuitSolution s = b.step();
        QCOMPARE(value(s, "m"), angle);
        QCOMPARE(value(s, "m/shaftAngleDegrees"), wrapped);
        QCOMPARE(s.texts.value("m"), text);
    }

    // Zeros after the decimal point are dropped, and so is the minus of a value that rounds to
    // zero. 1.005 has no exact double and is stored slightly below, so two decimals give 1.00,
    // trimmed to "1".
    void formatting_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << 6 << "12.5";
        QTest::newRow("360") << 360.0 << 2 << "360";
        QTest::newRow("no negative zero") << -0.0000001 << 6 << "0";
        QTest::newRow("rounds") << 1.005 << 2 << "1";
    }

    void formatting()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(formatTrimmed(value, decimals), text);
    }

    // Zero is a number outside the allowed range, while "50" is a sensible value of the wrong JSON
    // type. Text is rejected, not converted. invalidWindingFailsEverySolve() shares these rows.
    void invalidWinding_data()
    {
        QTest::addColumn<QJsonValue>("resistance");
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("text") << QJsonValue("50");
    }

    // Calls the solver directly and expects the whole solve to fail. The message names both the
    // parameter and the part's displayed title, so renaming either changes the expected text.
    void invalidWinding()
    {
        QFETCH(QJsonValue, resistance);
        PartBench b;
        b.add("m", "stepper-nema17", {{"windingResistance", resistance}});
        const CircuitSolution s = b.solver.solve(b.d, {}, 0.001, {});
        QVERIFY(!s.ok);
        QCOMPARE(s.message,
                 QStringLiteral("Недопустимый параметр «windingResistance» детали «Шаговый двигатель NEMA 17»."));
    }

    // The parameters are read once per circuit; a bad one fails every solve
    // of it, not only the first.
    void invalidWindingFailsEverySolve_data() { invalidWinding_data(); }
    // The three rounds share one solver and one unchanged circuit. A failure noticed only while
    // the parameters are first read would pass round 0 and be lost in round 1.
    void invalidWindingFailsEverySolve()
    {
        QFETCH(QJsonValue, resistance);
        PartBench b;
        b.add("m", "stepper-nema17", {{"windingResistance", resistance}});
        for (int round = 0; round < 3; ++round) {
            const CircuitSolution s = b.solver.solve(b.d, {}, 0.001, {});
            QVERIFY(!s.ok);
            QVERIFY(s.message.contains(QStringLiteral("windingResistance")));
        }
    }

    // At 1.5 V the input already draws current but does not switch its channel. The IN5 row shows
    // that the fifth input neither appears in the mask nor turns on OUT1.
    void uln2003_data()
    {
        QTest::addColumn<double>("in1");
        QTest::addColumn<double>("in5");
        QTest::addColumn<double>("mask");
        QTest::addColumn<bool>("sinks");
        QTest::newRow("IN1 at 5 V") << 5.0 << 0.0 << 1.0 << true;
        QTest::newRow("IN1 at 1.5 V") << 1.5 << 0.0 << 0.0 << false;
        QTest::newRow("IN5 only") << 0.0 << 5.0 << 0.0 << false;
    }

    // A 100 ohm load from VCC to OUT1 makes the output visible as a voltage: near 5 V while the
    // channel is off, below 1.5 V while it sinks. The mask doubles as the expected channel1 value
    // because bit 0 is the only bit these rows use.
    void uln2003()
    {
        QFETCH(double, in1);
        QFETCH(double, in5);
        QFETCH(double, mask);
        QFETCH(bool, sinks);
        PartBench b;
        b.add("u", "stepper-driver-uln2003");
        supply(b.d, "v", 5, "u:VCC");
        b.d.components.append(resistor("load", 100));
        link(b.d, {{"u:GND", "g:gnd"}, {"load:a", "u:VCC"}, {"load:b", "u:OUT1"}});
        supply(b.d, "s1", in1, "u:IN1");
        supply(b.d, "s5", in5, "u:IN5");
        const CircuitSolution s = b.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "u"), mask);
        QCOMPARE(value(s, "u/channel1"), mask);
        // The expected input current is a 2700 ohm path behind a 1.2 V drop plus 1 µA per volt. At
        // 5 V that is 3.8 / 2700 + 0.000005, about 1.412 mA. Below 1.2 V the first term would turn
        // negative, so the row with IN1 at 0 V skips the check.
        if (in1 > 1.2)
            QVERIFY(near(std::fabs(s.pinCurrents.value("s1:p")), (in1 - 1.2) / 2700 + in1 * 1e-6, 1e-7));
        const double vout = voltage(s, "u:OUT1");
        QCOMPARE(vout < 1.5, sinks);
    }

    // Drives the motor through the board instead of pulling its windings directly. Motor COM is
    // wired to the board's COM and the source to VCC, so the motor's 5 V has to come through the
    // board.
    void uln2003TurnsThe28byj48()
    {
        PartBench b;
        b.add("u", "stepper-driver-uln2003");
        b.add("m", "stepper-28byj48");
        supply(b.d, "v", 5, "u:VCC");
        link(b.d, {{"u:GND", "g:gnd"},
                   {"m:COM", "u:COM"},
                   {"m:A", "u:OUT1"},
                   {"m:B", "u:OUT2"},
                   {"m:C", "u:OUT3"},
                   {"m:D", "u:OUT4"}});
        // Bit k drives IN(k+1): 0b0011 energises A and B, 0b0110 B and C, 0b1100 C and D, 0b1001 D
        // and A. The first pattern sets the reference, and the four that follow count one full
        // step each.
        const int sequence[] = {0b0011, 0b0110, 0b1100, 0b1001, 0b0011};
        for (int bits : sequence) {
            QMap<QString, double> in;
            for (int k = 0; k < 4; ++k)
                in.insert(QStringLiteral("u:IN%1").arg(k + 1), (bits >> k) & 1 ? 5 : 0);
            QVERIFY(b.step(in).ok);
        }
        QVERIFY(near(value(b.last, "m/stepCount"), 4, 1e-6));
    }

    // ---- drivers ----

    void microsteps_data()
    {
        // The mode pins are not a plain binary number on every driver: MS3 alone on the A4988
        // stays at full steps, while M2 alone on the DRV8825 gives 16. An S2210 with no mode pin
        // driven starts at 8, not at 1.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("high");
        QTest::addColumn<int>("microsteps");
        QTest::newRow("A4988 MS1 MS2") << "stepper-driver-a4988" << QStringList{"MS1", "MS2"} << 8;
        QTest::newRow("A4988 MS3 alone") << "stepper-driver-a4988" << QStringList{"MS3"} << 1;
        QTest::newRow("A4988 all") << "stepper-driver-a4988" << QStringList{"MS1", "MS2", "MS3"} << 16;
        QTest::newRow("DRV8825 M2") << "stepper-driver-drv8825" << QStringList{"M2"} << 16;
        QTest::newRow("DRV8825 M0 M2") << "stepper-driver-drv8825" << QStringList{"M0", "M2"} << 32;
        QTest::newRow("S2210 open") << "stepper-driver-s2210" << QStringList{} << 8;
        QTest::newRow("S2210 CFG0") << "stepper-driver-s2210" << QStringList{"CFG0"} << 16;
        QTest::newRow("S2210 both") << "stepper-driver-s2210" << QStringList{"CFG0", "CFG1"} << 64;
    }

    // Begins with the idle drives from run(), then raises the listed pins to 5 V. Mode pins
    // outside the list stay undriven and have to read as low for the expected divisor to come out.
    void microsteps()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, high);
        QFETCH(int, microsteps);
        PartBench b;
        driver(b, type);
        QMap<QString, double> in = run(type);
        for (const QString &pin : high)
            in.insert("x:" + pin, 5);
        const CircuitSolution s = b.step(in);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "x/microsteps"), double(microsteps));
        QCOMPARE(s.texts.value("x"), QStringLiteral("1/%1 шага").arg(microsteps));
    }

    // Sixteen pulses at 1/8 step make exactly 2 full steps. An eighth has an exact binary form, so
    // the sum carries no rounding error.
    void eighthStepsCount()
    {
        PartBench b;
        driver(b, "stepper-driver-a4988");
        QMap<QString, double> in = run("stepper-driver-a4988");
        in.insert("x:MS1", 5);
        in.insert("x:MS2", 5);
        in.insert("x:DIR", 5);
        // The count advances on the rise of STEP, so STEP must be solved low before it can count
        // again. The very first high counts too, although no low was solved before it.
        for (int i = 0; i < 16; ++i) {
            in.insert("x:STEP", 5);
            QVERIFY(b.step(in).ok);
            in.insert("x:STEP", 0);
            QVERIFY(b.step(in).ok);
        }
        QCOMPARE(value(b.last, "x/stepCount"), 2.0);
    }

    // DIR high counts down on this driver, whereas the same level counts up on the A4988 in
    // eighthStepsCount(). With no mode pins driven one pulse is 1/8 step, hence -0.125.
    void s2210RunsBackwards()
    {
        PartBench b;
        driver(b, "stepper-driver-s2210");
        QMap<QString, double> in = run("stepper-driver-s2210");
        in.insert("x:DIR", 5);
        in.insert("x:STEP", 5);
        b.step(in);
        QCOMPARE(value(b.last, "x/stepCount"), -0.125);
    }

    // An open RESET on the A4988 or an open SLEEP on the DRV8825 is enough to switch the outputs
    // off. The last row has both pins driven and shows that the same pulse then counts one full
    // step.
    void resetAndSleep_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("open"); // pins left undriven
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("A4988 RESET open")
            << "stepper-driver-a4988" << QStringList{"RESET"} << 0.0 << "Выходы отключены";
        QTest::newRow("DRV8825 SLEEP open")
            << "stepper-driver-drv8825" << QStringList{"SLEEP"} << 0.0 << "Выходы отключены";
        QTest::newRow("DRV8825 running") << "stepper-driver-drv8825" << QStringList{} << 1.0 << "1/1 шага";
    }

    void resetAndSleep()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, open);
        QFETCH(double, count);
        QFETCH(QString, text);
        PartBench b;
        driver(b, type);
        QMap<QString, double> in = run(type);
        // Removing the key leaves the pin undriven, which differs from inserting 0 V.
        for (const QString &pin : open)
            in.remove("x:" + pin);
        in.insert("x:DIR", 5);
        in.insert("x:STEP", 5);
        b.step(in);
        QCOMPARE(value(b.last, "x/stepCount"), count);
        QCOMPARE(b.last.texts.value("x"), text);
    }

    // The first pulse moves the position to 1. SLEEP then goes low together with STEP, so the
    // second rise of STEP happens while asleep and must neither count nor clear the position.
    void sleepKeepsPosition()
    {
        PartBench b;
        driver(b, "stepper-driver-a4988");
        QMap<QString, double> in = run("stepper-driver-a4988");
        in.insert("x:STEP", 5);
        in.insert("x:DIR", 5);
        b.step(in);
        in.insert("x:SLEEP", 0);
        in.insert("x:STEP", 0);
        b.step(in);
        in.insert("x:STEP", 5);
        b.step(in);
        QCOMPARE(value(b.last, "x/stepCount"), 1.0);
    }

    // The limits themselves belong to the window: 8 V and 45 V work, 7.99 V and 45.01 V do not.
    // The A4988 also needs enough logic voltage, as 2.9 V on VDD fails with a good motor supply.
    // The zeros for the DRV8825 stand for a logic supply that driver() does not add.
    void supplyWindow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("vm");
        QTest::addColumn<double>("logic");
        QTest::addColumn<bool>("inside");
        QTest::newRow("A4988 7.99 V") << "stepper-driver-a4988" << 7.99 << 5.0 << false;
        QTest::newRow("A4988 8 V") << "stepper-driver-a4988" << 8.0 << 5.0 << true;
        QTest::newRow("A4988 VDD 2.9 V") << "stepper-driver-a4988" << 12.0 << 2.9 << false;
        QTest::newRow("DRV8825 45 V") << "stepper-driver-drv8825" << 45.0 << 0.0 << true;
        QTest::newRow("DRV8825 45.01 V") << "stepper-driver-drv8825" << 45.01 << 0.0 << false;
        QTest::newRow("S2210 4.5 V") << "stepper-driver-s2210" << 4.5 << 3.3 << true;
    }

    void supplyWindow()
    {
        QFETCH(QString, type);
        QFETCH(double, vm);
        QFETCH(double, logic);
        QFETCH(bool, inside);
        PartBench b;
        driver(b, type, vm, logic);
        // Starting from 3 lets the zero below prove that leaving the window clears the position;
        // from 0 it would prove nothing.
        b.setState("x", "stepper/fullSteps", 3);
        const CircuitSolution s = b.step(run(type));
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(s.texts.value("x") == QStringLiteral("Проверь питание"), !inside);
        if (!inside)
            QCOMPARE(value(s, "x/stepCount"), 0.0);
    }

    // The expected current goes through a cosine pair: a whole step shares 0.5 A as 0.3536 A in
    // both windings, and half a step later winding B has it all. The ramp rows scale this between
    // 8 V and 8.8 V: at 8.4 V the factor is 0.4 / 0.8 = 0.5, giving 0.1768 A.
    void windingTargets_data()
    {
        QTest::addColumn<double>("vm");
        QTest::addColumn<double>("fullSteps");
        QTest::addColumn<double>("ia");
        QTest::addColumn<double>("ib");
        const double c45 = 0.5 * std::cos(std::numbers::pi / 4);
        QTest::newRow("whole step") << 12.0 << 0.0 << c45 << c45;
        QTest::newRow("half step") << 12.0 << 0.5 << 0.0 << 0.5;
        QTest::newRow("ramp start") << 8.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("ramp half") << 8.4 << 0.0 << c45 / 2 << c45 / 2;
        QTest::newRow("ramp done") << 8.8 << 0.0 << c45 << c45;
    }

    // Checks the currents in two ways. The motor's own reading is compared with the larger of the
    // two winding currents, and each winding's current is derived from the voltage across its 3
    // ohm. Signs are dropped, so the winding polarity is not tested here.
    void windingTargets()
    {
        QFETCH(double, vm);
        QFETCH(double, fullSteps);
        QFETCH(double, ia);
        QFETCH(double, ib);
        PartBench b;
        driver(b, "stepper-driver-a4988", vm, 5, true);
        b.setState("x", "stepper/fullSteps", fullSteps);
        const CircuitSolution s = b.step(run("stepper-driver-a4988"));
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY2(near(current(s, "m"), std::max(std::fabs(ia), std::fabs(ib)), 2e-3),
                 qPrintable(QString::number(current(s, "m"))));
        const double va = voltage(s, "m:A1") - voltage(s, "m:A2");
        const double vb = voltage(s, "m:B1") - voltage(s, "m:B2");
        QVERIFY2(near(std::fabs(va) / 3, std::fabs(ia), 2e-3), qPrintable(QString::number(va / 3)));
        QVERIFY2(near(std::fabs(vb) / 3, std::fabs(ib), 2e-3), qPrintable(QString::number(vb / 3)));
    }

    // Pushing 0.5 A through 50 ohm would take 25 V, more than the 12 V supply offers. The driver
    // then has to give what the supply allows, (12 - 0.6) / 50 = 0.228 A, and still solve without
    // an error.
    void saturatedWinding()
    {
        PartBench b;
        driver(b, "stepper-driver-a4988", 12, 5, true, 50);
        b.setState("x", "stepper/fullSteps", 0.5); // the whole target on winding B
        const CircuitSolution s = b.step(run("stepper-driver-a4988"));
        QVERIFY2(s.ok, qPrintable(s.message));
        const double ib = std::fabs(voltage(s, "m:B1") - voltage(s, "m:B2")) / 50;
        QVERIFY2(ib < 0.5 && near(ib, (12 - 0.6) / 50, 0.01), qPrintable(QString::number(ib)));
    }

    // Standing still halves the current: 0.4875 / 2 = 0.24375. That is about 0.005 A from the CFG2
    // low row, so the tolerance of 0.002 in s2210Current() still tells the two apart.
    void s2210Current_data()
    {
        QTest::addColumn<bool>("cfg2");
        QTest::addColumn<bool>("standing");
        QTest::addColumn<double>("target");
        QTest::newRow("CFG2 high") << true << false << 0.4875;
        QTest::newRow("CFG2 low") << false << false << 0.238671875;
        QTest::newRow("standstill") << true << true << 0.24375;
    }

    // Half a full step puts the whole target on winding B, so one voltage across 3 ohm is enough
    // to read it. CFG2 is left undriven for the "high" rows, which means an open pin has to act as
    // high.
    void s2210Current()
    {
        QFETCH(bool, cfg2);
        QFETCH(bool, standing);
        QFETCH(double, target);
        PartBench b;
        driver(b, "stepper-driver-s2210", 12, 3.3, true);
        b.setState("x", "stepper/fullSteps", 0.5);
        QMap<QString, double> in = run("stepper-driver-s2210");
        if (!cfg2)
            in.insert("x:CFG2", 0);
        // Places the last step at time 0. Moving the solver's clock to 0.2 s then makes the driver
        // see a pause long enough to count as standstill.
        b.setState("x", "stepper/lastStepTime", 0);
        if (standing)
            b.solver.time = 0.2;
        const CircuitSolution s = b.step(in);
        QVERIFY2(s.ok, qPrintable(s.message));
        const double ib = std::fabs(voltage(s, "m:B1") - voltage(s, "m:B2")) / 3;
        QVERIFY2(near(ib, target, 2e-3), qPrintable(QString::number(ib)));
    }

    // INDEX is low once per four full steps. -4 covers positions below zero, where a remainder
    // could come out with the wrong sign, and 4.125 is a single 1/8 step past the mark.
    void s2210Index_data()
    {
        QTest::addColumn<double>("fullSteps");
        QTest::addColumn<bool>("low");
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("4") << 4.0 << true;
        QTest::newRow("-4") << -4.0 << true;
        QTest::newRow("4.125") << 4.125 << false;
    }

    void s2210Index()
    {
        QFETCH(double, fullSteps);
        QFETCH(bool, low);
        PartBench b;
        driver(b, "stepper-driver-s2210", 12, 3.3);
        // The pull-up to VIO gives the released output a defined high level; the driver's part is
        // to pull the line below 0.1 V.
        b.d.components.append(resistor("pull", 10000));
        link(b.d, {{"pull:a", "x:VIO"}, {"pull:b", "x:INDEX"}});
        b.setState("x", "stepper/fullSteps", fullSteps);
        const CircuitSolution s = b.step(run("stepper-driver-s2210"));
        QCOMPARE(voltage(s, "x:INDEX") < 0.1, low);
    }

    // Two windings at 0.3536 A draw far more than 30 mA allows, so the second row forces the
    // supply voltage to sag.
    void currentLimitedSupplySettlesAboveTheFloor_data()
    {
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("limited");
        QTest::newRow("ample") << 1.0 << false;
        QTest::newRow("30 mA") << 0.03 << true;
    }

    // Under the limit the motor supply drops until the driver's current ramp between 8 V and 8.8 V
    // balances what the source can give. The result must lie on that ramp and the text must still
    // show normal running, not the supply warning.
    void currentLimitedSupplySettlesAboveTheFloor()
    {
        QFETCH(double, limit);
        QFETCH(bool, limited);
        PartBench b;
        driver(b, "stepper-driver-a4988", 12, 5, true);
        for (CircuitComponent &c : b.d.components) {
            if (c.id == QLatin1String("vm"))
                c.parameters.insert("currentLimit", limit);
        }
        const CircuitSolution s = b.step(run("stepper-driver-a4988"));
        QVERIFY2(s.ok, qPrintable(s.message));
        const double vm = voltage(s, "x:VMOT");
        if (limited)
            QVERIFY2(vm >= 8 && vm < 8.8, qPrintable(QString::number(vm)));
        else
            QVERIFY(near(vm, 12, 1e-6));
        QCOMPARE(s.texts.value("x"), QStringLiteral("1/1 шага"));
    }

private:
    // A driver "x" with its motor supply (and logic supply) on bench
    // sources; with `motor`, a NEMA 17 "m" of `ohms` on its outputs.
    static void driver(PartBench &b, const QString &type, double vm = 12, double logic = 5, bool motor = false,
                       double ohms = 3)
    {
        b.add("x", type.toLatin1().constData());
        const bool s2210 = type.endsWith(QLatin1String("s2210"));
        supply(b.d, "vm", vm, s2210 ? "x:VM" : "x:VMOT");
        // The DRV8825 gets no logic source whatever value is passed, and a value of 0 leaves it
        // out for the others as well.
        if (logic > 0 && !type.endsWith(QLatin1String("drv8825")))
            supply(b.d, "vl", logic, s2210 ? "x:VIO" : "x:VDD");
        link(b.d, {{"x:GND", "g:gnd"}});
        if (motor) {
            b.add("m", "stepper-nema17", {{"windingResistance", ohms}});
            const bool a4988 = type.endsWith(QLatin1String("a4988"));
            // The A4988 labels its outputs 1A, 1B, 2A and 2B, the other two A1, A2, B1 and B2.
            // Both pins of a motor winding must land on the same output pair for the voltage
            // checks to hold.
            link(b.d, {{"m:A1", a4988 ? "x:1A" : "x:A1"},
                       {"m:A2", a4988 ? "x:1B" : "x:A2"},
                       {"m:B1", a4988 ? "x:2A" : "x:B1"},
                       {"m:B2", a4988 ? "x:2B" : "x:B2"}});
        }
    }

    // Drives that keep a driver awake, out of reset and enabled.
    static QMap<QString, double> run(const QString &type)
    {
        // The S2210 runs with its other inputs open, so STEP at a defined low is all it needs.
        if (type.endsWith(QLatin1String("s2210")))
            return drive({{"x:STEP", 0}});
        // EN is active low, so 0 V enables the outputs, while RESET and SLEEP have to be held
        // high. Tests override single entries of this map to change one condition at a time.
        return drive({{"x:RESET", 5}, {"x:SLEEP", 5}, {"x:EN", 0}, {"x:STEP", 0}});
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SteppersTest)
#include "tst_steppers.moc"
