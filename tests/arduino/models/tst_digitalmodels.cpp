// The digital family: IC records, supply windows, thresholds, edges and
// sequential state, solved by the real solver.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/DigitalModels.h"
#include "arduino/models/ModelFamilies.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

namespace {

// An IC "u" of `type` on a supply of `volts`, each listed input pin held by a
// bench supply "s<pin>" at 0 V; every output left open.
struct Bench
{
    // The circuit under test. set() and setSupply() edit it in place and nothing is solved until
    // step() runs, so several pin changes can land in one step.
    CircuitDocument doc;
    // One solver lives as long as the bench because its componentStates carry flip-flops, counters
    // and earlier input levels from step to step. A fresh solver would forget them, and no clock
    // edge could be seen.
    CircuitSolver solver;
    const DigitalIc *ic = nullptr;

    // The type must be in the IC table, because the record found here is dereferenced at once for
    // its supply pins. Pins missing from `inputs` get no source and stay open.
    Bench(const char *type, double volts, std::initializer_list<int> inputs)
    {
        ic = findDigitalIc(QString::fromLatin1(type));
        doc = grounded();
        doc.components.append(part("u", type));
        // The byte arrays are named locals so that the pointers taken with constData() stay valid
        // through the calls that use them.
        const QByteArray vcc = "u:" + QByteArray::number(ic->vccPin);
        const QByteArray gnd = "u:" + QByteArray::number(ic->gndPin);
        supply(doc, "vcc", volts, vcc.constData());
        link(doc, {{gnd.constData(), "g:gnd"}});
        for (int pin : inputs) {
            const QByteArray id = "s" + QByteArray::number(pin);
            const QByteArray to = "u:" + QByteArray::number(pin);
            supply(doc, id.constData(), 0, to.constData());
        }
    }

    // Rewrites the voltage of the source "s<pin>". A pin that was not listed in the constructor
    // has no such source, so the call then changes nothing and reports nothing.
    void set(int pin, double volts)
    {
        const QString id = QStringLiteral("s%1").arg(pin);
        for (CircuitComponent &c : doc.components) {
            if (c.id == id)
                c.parameters.insert(QStringLiteral("voltage"), volts);
        }
    }

    // Changes the supply between steps while the solver keeps its state, which is how a test can
    // cut power to a running chip.
    void setSupply(double volts)
    {
        for (CircuitComponent &c : doc.components) {
            if (c.id == QLatin1String("vcc"))
                c.parameters.insert(QStringLiteral("voltage"), volts);
        }
    }

    // Advances the circuit by one solve. A failed solve is logged but still returned, so tests
    // that don't check `ok` find out through their later comparisons.
    CircuitSolution step()
    {
        const CircuitSolution s = solver.solve(doc, {}, 0.001, {});
        if (!s.ok)
            qWarning("%s", qPrintable(s.message));
        return s;
    }

    // Sets the pins (5 V high, 0 V low) and solves one step.
    CircuitSolution step(std::initializer_list<std::pair<int, bool>> levels)
    {
        // All levels are written before the single solve, so the chip sees them change together.
        // Where the order of two edges matters, a test must use two steps.
        for (const auto &[pin, high] : levels)
            set(pin, high ? 5 : 0);
        return step();
    }

    // Reads the model's stored state as the last solve left it, not the level on a pin. A missing
    // key gives NaN, which matches no expected number.
    double state(const char *key) const
    {
        return solver.componentStates.value(QStringLiteral("u")).values.value(QString::fromLatin1(key), qQNaN());
    }
};

// Gives the logic level reported for a package pin, 1 or 0, not its voltage. NaN means that the
// solution holds no number for the pin, which is how the tests recognise a floating or unpowered
// output.
double pinValue(const CircuitSolution &s, int pin)
{
    return s.values.value(QStringLiteral("u/pin%1").arg(pin), qQNaN());
}

// The pointer refers into the list passed in, so it holds only while that list lives and isn't
// modified. Callers dereference it directly and so must ask for a type that is present.
const ComponentDefinition *find(const QList<ComponentDefinition> &c, const QString &type)
{
    for (const ComponentDefinition &d : c) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for its namesake, which then runs once per row.
class DigitalModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the empty folder list is in force for all
    // of them.
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void tableHas22Ics()
    {
        QCOMPARE(digitalIcTable().size(), 22);
        QCOMPARE(digitalIcTable().first().type, QStringLiteral("ic-74hc00"));
        QCOMPARE(digitalIcTable().last().type, QStringLiteral("ic-pcf8574"));
        QVERIFY(!findDigitalIc(QStringLiteral("ic-74hc999")));
    }

    void catalogRecords()
    {
        QList<ComponentDefinition> c;
        appendCatalogTable(c);
        const int before = c.size();
        appendDigitalDefinitions(c);
        // The second call checks that appending is repeatable: records already in the list must be
        // filled in, not duplicated.
        appendDigitalDefinitions(c);
        QCOMPARE(c.size(), before); // the table holds all 22: completed in place
        const ComponentDefinition *jk = find(c, "ic-74hc73");
        QCOMPARE(jk->model, QStringLiteral("digital-74hc73"));
        QVERIFY(jk->available && jk->mountsOnBreadboard);
        // The pins list is indexed from zero, so package pin n is pins[n - 1] in the checks below.
        QCOMPARE(jk->pins.size(), 14);
        QCOMPARE(jk->pins[3].label, QStringLiteral("4: VCC — питание"));
        QCOMPARE(jk->pins[10].label, QStringLiteral("11: GND — общий провод"));
        QCOMPARE(jk->pins[0].label, QStringLiteral("1: 1CP — такт, спад"));
        // Pins run around the package 10 units apart: 1 to 7 left to right at y = 30, then 8 to 14
        // back from right to left at y = 0. Pin 7 is thus at x = 60 with pin 8 opposite it.
        QCOMPARE(jk->pins[0].offset, QPointF(0, 30));
        QCOMPARE(jk->pins[6].offset, QPointF(60, 30));
        QCOMPARE(jk->pins[7].offset, QPointF(60, 0));
        QCOMPARE(jk->pins[13].offset, QPointF(0, 0));
        const ComponentDefinition *counter = find(c, "ic-74hc93");
        for (int n : {4, 6, 7, 13})
            QCOMPARE(counter->pins[n - 1].label, QStringLiteral("%1: NC — не подключать").arg(n));
        const ComponentDefinition *shift = find(c, "ic-74hc595");
        // With 16 pins each row has eight, so the turn comes at x = 70 between pins 8 and 9.
        QCOMPARE(shift->pins[7].offset, QPointF(70, 30));
        QCOMPARE(shift->pins[8].offset, QPointF(70, 0));
        QCOMPARE(shift->pins[15].offset, QPointF(0, 0));
        QCOMPARE(find(c, "ic-74hc00")->pins[2].label, QStringLiteral("3: 1Y — выход"));
        QCOMPARE(find(c, "ic-74hc20")->pins[3].label, QStringLiteral("4: 1C — вход"));
        const ComponentDefinition *pcf = find(c, "ic-pcf8574");
        QCOMPARE(pcf->defaults.value("_i2cSda").toString(), QStringLiteral("15"));
        QCOMPARE(pcf->defaults.value("_i2cScl").toString(), QStringLiteral("14"));
        QVERIFY(pcf->note.startsWith(QStringLiteral("I²C, адрес 0x20")));
    }

    void notes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("initialState");
        QTest::addColumn<bool>("hysteresis");
        QTest::newRow("74HC14") << "ic-74hc14" << false << true;
        QTest::newRow("74HC74") << "ic-74hc74" << true << false;
        QTest::newRow("74HC283") << "ic-74hc283" << false << false;
        QTest::newRow("74HC00") << "ic-74hc00" << false << false;
    }

    void notes()
    {
        QFETCH(QString, type);
        QFETCH(bool, initialState);
        QFETCH(bool, hysteresis);
        QList<ComponentDefinition> c;
        appendDigitalDefinitions(c);
        const QString note = find(c, type)->note;
        QVERIFY(note.startsWith(QStringLiteral("Питание и выводы корпуса")));
        // Comparing with the flag checks both directions: the sentence must appear for the
        // flip-flop and must be absent for chips without it.
        QCOMPARE(note.contains(QStringLiteral("Начальное состояние модели — 0")), initialState);
        QCOMPARE(note.endsWith(QStringLiteral("0,35/0,65 напряжения питания.")), hysteresis);
    }

    void appendsAMissingRecord()
    {
        // Starting from an empty list makes the function create every record itself instead of
        // completing those of the catalog table.
        QList<ComponentDefinition> c;
        appendDigitalDefinitions(c);
        QCOMPARE(c.size(), 22);
        QCOMPARE(c.first().title, QStringLiteral("74HC00"));
        QCOMPARE(c.first().category, QStringLiteral("Логика"));
        QCOMPARE(c.first().version, 1);
        QCOMPARE(find(c, "ic-cd4511")->title, QStringLiteral("CD4511"));
    }

    void nandGate_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("y");
        QTest::newRow("both high") << 5.0 << 5.0 << 0.0;
        // On a 5 V supply, 2.4 V still counts as low, so the NAND output stays high.
        QTest::newRow("one at 2.4 V") << 5.0 << 2.4 << 1.0;
        QTest::newRow("both low") << 0.0 << 0.0 << 1.0;
    }

    void nandGate()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, y);
        Bench t("ic-74hc00", 5, {1, 2});
        t.set(1, a);
        t.set(2, b);
        // The load makes the output's source resistance visible: a high output gives 5 * 1000 /
        // 1025, about 4.88 V, instead of 5 V.
        t.doc.components.append(resistor("rl", 1000));
        link(t.doc, {{"u:3", "rl:a"}, {"rl:b", "g:gnd"}});
        const CircuitSolution s = t.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(pinValue(s, 3), y);
        QCOMPARE(value(s, "u/powered"), 1.0);
        // Driven through 25 ohm into the 1 k load.
        QVERIFY(near(voltage(s, "u:3"), y > 0.5 ? 5 * 1000 / 1025.0 : 0, 1e-6));
    }

    void supplyWindow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("volts");
        QTest::addColumn<bool>("powered");
        QTest::newRow("74HC00 at 1.9 V") << "ic-74hc00" << 1.9 << false;
        QTest::newRow("74HC00 at 6.5 V") << "ic-74hc00" << 6.5 << false;
        // The lower limit belongs to the window: exactly 2 V powers the chip, while 1.9 V does
        // not.
        QTest::newRow("74HC00 at 2 V") << "ic-74hc00" << 2.0 << true;
        QTest::newRow("CD4511 at 12 V") << "ic-cd4511" << 12.0 << true;
        QTest::newRow("PCF8574 at 2.4 V") << "ic-pcf8574" << 2.4 << false;
        QTest::newRow("PCF8574 at 3.3 V") << "ic-pcf8574" << 3.3 << true;
    }

    void supplyWindow()
    {
        QFETCH(QString, type);
        QFETCH(double, volts);
        QFETCH(bool, powered);
        Bench t(type.toLatin1().constData(), volts, {});
        const CircuitSolution s = t.step();
        // A supply outside the window is not a solver error. The solve must succeed and report the
        // problem through `powered` and a warning.
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "u/powered"), powered ? 1.0 : 0.0);
        const QString warning =
            QStringLiteral("%1: проверь питание и общий провод.").arg(componentDefinition(type)->title);
        QCOMPARE(s.warnings.contains(warning), !powered);
        // Pin 3 is an output on the 74HC00, and without valid power it must have no level at all,
        // not a low one.
        if (!powered && type == QLatin1String("ic-74hc00"))
            QVERIFY(std::isnan(pinValue(s, 3)));
    }

    void schmittInput()
    {
        // 74HC14 at 5 V: rises at 3.25 V, falls at 1.75 V.
        Bench t("ic-74hc14", 5, {1});
        // The order of the points is part of the test. 3.24 V is still low and 3.26 V switches the
        // output to 0; 2.0 and 1.76 V hold it there, 1.74 V switches it back, and 3.0 V holds it
        // at 1. The same 2 to 3 V region therefore gives either output, depending on the path.
        const QList<std::pair<double, double>> sweep{{0, 1},    {3.24, 1}, {3.26, 0}, {2.0, 0},
                                                     {1.76, 0}, {1.74, 1}, {3.0, 1}};
        for (const auto &[in, out] : sweep) {
            t.set(1, in);
            const CircuitSolution s = t.step();
            QVERIFY2(s.ok, qPrintable(s.message));
            QVERIFY2(pinValue(s, 2) == out, qPrintable(QStringLiteral("input %1").arg(in)));
        }
    }

    void dFlipFlopIgnoresTheFirstStep()
    {
        Bench t("ic-74hc74", 5, {1, 2, 3, 4});
        // The clock is already high in the very first step. With no earlier level to compare
        // against this is not a rising edge, so q0 stays 0 although D is high.
        CircuitSolution s = t.step({{1, true}, {4, true}, {2, true}, {3, true}});
        QCOMPARE(t.state("q0"), 0.0);
        // Lowering the clock must not load D; it only prepares the real rising edge that follows.
        s = t.step({{3, false}});
        QCOMPARE(pinValue(s, 5), 0.0);
        s = t.step({{3, true}});
        QCOMPARE(t.state("q0"), 1.0);
        // The stored bit is checked right after the edge, and the pins after one more solve with
        // unchanged inputs.
        s = t.step();
        QCOMPARE(pinValue(s, 5), 1.0);
        QCOMPARE(pinValue(s, 6), 0.0);
    }

    void dFlipFlopPresetAndClear()
    {
        Bench t("ic-74hc74", 5, {1, 2, 3, 4, 10, 13});
        // Pins 10 and 13 are the preset and clear of the second flip-flop. Holding them inactive
        // keeps that half from raising the same warning, so the count of 1 below belongs to the
        // first half.
        t.set(10, 5);
        t.set(13, 5);
        const QString warning = QStringLiteral(
            "74HC74: одновременно активны установка и сброс; состояние после их снятия не определено реальной "
            "микросхемой.");
        // The second round shows that the warning is repeated while the condition lasts, once per
        // step, and that both outputs stay high.
        for (int i = 0; i < 2; ++i) {
            const CircuitSolution s = t.step({{1, false}, {4, false}});
            QCOMPARE(pinValue(s, 5), 1.0);
            QCOMPARE(pinValue(s, 6), 1.0);
            QCOMPARE(s.warnings.count(warning), 1);
        }
        // Releasing both inputs in one step leaves the model at Q = 0, a fixed result that tests
        // can rely on, and the warning disappears.
        CircuitSolution s = t.step({{1, true}, {4, true}});
        QCOMPARE(pinValue(s, 5), 0.0);
        QCOMPARE(s.warnings.count(warning), 0);
        // Preset alone.
        t.step({{4, false}});
        // Preset has gone inactive again, so a high Q here comes from the stored bit.
        s = t.step({{4, true}});
        QCOMPARE(pinValue(s, 5), 1.0);
    }

    void shiftRegisterWithTiedClocks()
    {
        // SRCLK and RCLK on one source: the outputs show the register as it
        // was before each common edge.
        Bench t("ic-74hc595", 5, {10, 11, 13, 14});
        // Pin 12 is left out of the bench inputs because this link drives it from the source on
        // pin 11.
        link(t.doc, {{"u:11", "u:12"}});
        // This step gives the clocks a known low level, so that the first high in the loop counts
        // as an edge.
        t.step({{10, true}, {13, false}, {14, true}});
        const int expectedLatch[] = {0, 1, 3, 7};
        for (int n = 1; n <= 3; ++n) {
            t.step({{11, true}});
            // Each edge shifts in a 1, so the register goes 1, 3, 7 while the latch trails one
            // edge behind at 0, 1, 3. After the second edge, for example, shift is 3 and latch is
            // 1.
            QCOMPARE(t.state("shift"), double((1 << n) - 1));
            QCOMPARE(t.state("latch"), double(expectedLatch[n - 1]));
            const CircuitSolution s = t.step({{11, false}});
            QCOMPARE(pinValue(s, 15), expectedLatch[n - 1] & 1 ? 1.0 : 0.0);
            QCOMPARE(pinValue(s, 1), expectedLatch[n - 1] & 2 ? 1.0 : 0.0);
        }
        // /OE high: QA..QH float, QH' is still driven.
        const CircuitSolution s = t.step({{13, true}});
        for (int pin : {15, 1, 2, 3, 4, 5, 6, 7})
            QVERIFY(std::isnan(pinValue(s, pin)));
        // The register holds 7, so its top bit is 0. Reading 0 and not NaN proves that the pin is
        // still driven.
        QCOMPARE(pinValue(s, 9), 0.0);
    }

    void shiftRegisterSerialOut()
    {
        Bench t("ic-74hc595", 5, {10, 11, 12, 13, 14});
        // Pin 12, the latch clock, stays low for the whole test, so pin 9 must follow the shift
        // register and not the latch.
        t.step({{10, true}, {14, true}});
        // Eight edges with the data input high fill all eight bits, which gives 255 and brings the
        // first 1 to the serial output.
        for (int n = 0; n < 8; ++n) {
            t.step({{11, true}});
            t.step({{11, false}});
        }
        QCOMPARE(t.state("shift"), 255.0);
        CircuitSolution s = t.step();
        QCOMPARE(pinValue(s, 9), 1.0);
        // /SRCLR low empties the register and QH'.
        s = t.step({{10, false}});
        // Clearing needs no clock edge and reaches the pin within the same step.
        QCOMPARE(pinValue(s, 9), 0.0);
        QCOMPARE(t.state("shift"), 0.0);
    }

    void decadeCounter()
    {
        Bench t("ic-74hc4017", 5, {13, 14, 15});
        // Maps a count to the package pin that goes high for it: count 0 is pin 3, count 1 is pin
        // 2 and so on.
        const int q[] = {3, 2, 4, 7, 10, 1, 5, 6, 9, 11};
        CircuitSolution s = t.step();
        QCOMPARE(pinValue(s, 3), 1.0);
        // Ten pulses include the wrap: after the tenth, count is 0 and pin 3 must be high again.
        // Pin 12 is high for counts 0 to 4 and low for 5 to 9.
        for (int n = 1; n <= 10; ++n) {
            t.step({{14, true}});
            s = t.step({{14, false}});
            const int count = n % 10;
            QCOMPARE(pinValue(s, q[count]), 1.0);
            QCOMPARE(pinValue(s, 12), count <= 4 ? 1.0 : 0.0);
        }
        // CP1 high inhibits CP0.
        t.step({{13, true}});
        t.step({{14, true}});
        QCOMPARE(t.state("count"), 0.0);
        // A falling CP1 while CP0 is high counts.
        t.step({{13, false}});
        // CP0 is still high from the blocked pulse above, which is what lets this falling edge on
        // CP1 count.
        QCOMPARE(t.state("count"), 1.0);
        t.step({{15, true}});
        QCOMPARE(t.state("count"), 0.0);
    }

    void sevenSegmentDecoder_data()
    {
        QTest::addColumn<int>("bcd");
        QTest::addColumn<bool>("lampTest");
        QTest::addColumn<bool>("blank");
        // Bit 0 of the pattern is segment a and bit 6 is segment g. 0x7D for the digit 6 leaves
        // out only b, and 0x6F for 9 leaves out only e, so both digits have their tails.
        QTest::addColumn<int>("pattern");
        QTest::newRow("0") << 0 << false << false << 0x3F;
        QTest::newRow("6 with its tail") << 6 << false << false << 0x7D;
        QTest::newRow("9 with its tail") << 9 << false << false << 0x6F;
        QTest::newRow("10 blanks") << 10 << false << false << 0;
        QTest::newRow("15 blanks") << 15 << false << false << 0;
        // The input 12 would blank the display by itself, so all segments lit shows that lamp test
        // takes priority.
        QTest::newRow("lamp test over 12") << 12 << true << false << 0x7F;
        QTest::newRow("blanking") << 8 << false << true << 0;
    }

    void sevenSegmentDecoder()
    {
        QFETCH(int, bcd);
        QFETCH(bool, lampTest);
        QFETCH(bool, blank);
        QFETCH(int, pattern);
        Bench t("ic-cd4511", 5, {1, 2, 3, 4, 5, 6, 7});
        // Pins 7, 1, 2 and 6 carry the digit from bit 0 to bit 3. Lamp test and blanking are
        // active low, hence the negations, and pin 5 low keeps the latch open.
        const CircuitSolution s = t.step({{7, (bcd & 1) != 0},
                                          {1, (bcd & 2) != 0},
                                          {2, (bcd & 4) != 0},
                                          {6, (bcd & 8) != 0},
                                          {3, !lampTest},
                                          {4, !blank},
                                          {5, false}});
        QVERIFY2(s.ok, qPrintable(s.message));
        // Indexed by pattern bit, so segment a is on pin 13 and g on pin 14.
        const int segments[] = {13, 12, 11, 10, 9, 15, 14};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(pinValue(s, segments[i]), (pattern >> i) & 1 ? 1.0 : 0.0);
    }

    void decoderLatchesTheDigit()
    {
        Bench t("ic-cd4511", 5, {1, 2, 3, 4, 5, 6, 7});
        t.step({{3, true}, {4, true}, {7, true}});
        QCOMPARE(t.state("digit"), 1.0);
        // The latch closes in the same step in which the input changes from 1 to 5, and the old
        // digit must survive. A 5 would light segment a and not b, the opposite of the two pin
        // checks below.
        t.step({{5, true}, {2, true}});
        const CircuitSolution s = t.step();
        QCOMPARE(t.state("digit"), 1.0);
        QCOMPARE(pinValue(s, 13), 0.0); // "1" lights b and c only
        QCOMPARE(pinValue(s, 12), 1.0);
    }

    void rippleCounter()
    {
        Bench t("ic-74hc93", 5, {1, 2, 3, 14});
        // A first step with all inputs low sets the starting levels before any clock pulse.
        t.step();
        // Both sections count falling edges. After three, the one-bit section has gone 1, 0, 1 and
        // the three-bit section has reached 3.
        for (int n = 0; n < 3; ++n) {
            t.step({{14, true}, {1, true}});
            t.step({{14, false}, {1, false}});
        }
        QCOMPARE(t.state("a"), 1.0);
        QCOMPARE(t.state("b"), 3.0);
        CircuitSolution s = t.step();
        QCOMPARE(pinValue(s, 12), 1.0);
        // Pins 9, 8 and 11 are bits 0, 1 and 2 of the second section, so 3 reads as 1, 1, 0.
        QCOMPARE(pinValue(s, 9), 1.0);
        QCOMPARE(pinValue(s, 8), 1.0);
        QCOMPARE(pinValue(s, 11), 0.0);
        // Both resets high: outputs low and clocks ignored.
        t.step({{2, true}, {3, true}});
        t.step({{14, true}});
        s = t.step({{14, false}});
        QCOMPARE(t.state("a"), 0.0);
        for (int pin : {12, 9, 8, 11})
            QCOMPARE(pinValue(s, pin), 0.0);
    }

    void jkFlipFlop_data()
    {
        QTest::addColumn<bool>("j");
        QTest::addColumn<bool>("k");
        QTest::addColumn<QList<double>>("q"); // after each of three falling edges
        QTest::newRow("toggle") << true << true << QList<double>{1, 0, 1};
        QTest::newRow("set") << true << false << QList<double>{1, 1, 1};
        QTest::newRow("reset") << false << true << QList<double>{0, 0, 0};
        QTest::newRow("hold") << false << false << QList<double>{0, 0, 0};
    }

    void jkFlipFlop()
    {
        QFETCH(bool, j);
        QFETCH(bool, k);
        QFETCH(QList<double>, q);
        Bench t("ic-74hc73", 5, {1, 2, 3, 14});
        // Clear is released and J and K are set while the clock is low, so this step holds no
        // falling edge.
        t.step({{2, true}, {14, j}, {3, k}});
        for (double expected : q) {
            t.step({{1, true}});
            t.step({{1, false}});
            QCOMPARE(t.state("q0"), expected);
        }
        // Clear acts without a clock edge. The toggle and set rows arrive here with q0 at 1, so
        // they show a real change to 0.
        const CircuitSolution s = t.step({{2, false}});
        QCOMPARE(pinValue(s, 12), 0.0);
        QCOMPARE(t.state("q0"), 0.0);
    }

    void transparentLatch()
    {
        Bench t("ic-74hc75", 5, {2, 13});
        CircuitSolution s = t.step({{13, true}, {2, true}});
        QCOMPARE(pinValue(s, 16), 1.0); // transparent within the step
        QCOMPARE(pinValue(s, 1), 0.0);
        // The enable falls while D is still high, and D drops only in the next step. Q staying
        // high then shows that the latch kept the value.
        t.step({{13, false}});
        s = t.step({{2, false}});
        QCOMPARE(pinValue(s, 16), 1.0);
    }

    void adder_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<bool>("carry");
        QTest::newRow("5 + 3") << 5 << 3 << false;
        // 15 + 1 is 16: the four sum pins read 0 and only the carry output on pin 9 is high.
        QTest::newRow("15 + 1") << 15 << 1 << false;
        QTest::newRow("15 + 15 + 1") << 15 << 15 << true;
    }

    void adder()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(bool, carry);
        Bench t("ic-74hc283", 5, {5, 3, 14, 12, 6, 2, 15, 11, 7});
        // Index i is the bit weight, so ap[0] and bp[0] are the lowest bits of the two operands.
        const int ap[] = {5, 3, 14, 12}, bp[] = {6, 2, 15, 11};
        for (int i = 0; i < 4; ++i) {
            t.set(ap[i], (a >> i) & 1 ? 5 : 0);
            t.set(bp[i], (b >> i) & 1 ? 5 : 0);
        }
        t.set(7, carry ? 5 : 0);
        const CircuitSolution s = t.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        // The bool adds 0 or 1, so the largest case is 15 + 15 + 1 = 31, with all sum bits and the
        // carry high.
        const int sum = a + b + carry;
        const int sp[] = {4, 1, 13, 10};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(pinValue(s, sp[i]), (sum >> i) & 1 ? 1.0 : 0.0);
        QCOMPARE(pinValue(s, 9), sum > 15 ? 1.0 : 0.0);
    }

    void overloadedOutputWarns()
    {
        // A NAND output high, shorted to ground.
        Bench t("ic-74hc00", 5, {1, 2});
        link(t.doc, {{"u:3", "g:gnd"}});
        // Both inputs are low, so the output drives high into the short. Through its 25 ohm that
        // is 5 / 25 = 0.2 A, far above the 25 mA limit.
        const CircuitSolution s = t.step();
        QVERIFY2(s.ok, qPrintable(s.message));
        QVERIFY(s.warnings.contains(QStringLiteral("74HC00, вывод 3: ток превышает 25 мА.")));
        // Pin 6 is another gate's output with nothing connected, so the warning must name only the
        // overloaded pin.
        QVERIFY(!s.warnings.contains(QStringLiteral("74HC00, вывод 6: ток превышает 25 мА.")));
    }

    void outputMask()
    {
        // 74HC04 with every input low: all six outputs high.
        Bench t("ic-74hc04", 5, {1, 3, 5, 9, 11, 13});
        CircuitSolution s = t.step();
        // The value under the bare component id is a bit mask of the outputs, one bit per gate:
        // six high outputs give 63.
        QCOMPARE(value(s, "u"), 63.0);
        t.set(3, 5);
        s = t.step();
        // Pin 3 feeds the second inverter, so bit 1 drops out: 63 - 2 = 61.
        QCOMPARE(value(s, "u"), 61.0);
    }

    void powerLossErasesStateButDamage()
    {
        Bench t("ic-74hc74", 5, {1, 4});
        // An active preset sets q0 without any clock, so there is a stored 1 to lose.
        t.step({{1, true}, {4, false}});
        QCOMPARE(t.state("q0"), 1.0);
        // The dose is planted directly in the solver's state, so the test needs no overload to
        // produce one.
        t.solver.componentStates[QStringLiteral("u")].values.insert(kDamageDoseKey, 0.25);
        // 1 V is below the 2 V at which this family starts to work, so the next step treats the
        // chip as unpowered.
        t.setSupply(1);
        const CircuitSolution s = t.step();
        QVERIFY(s.warnings.contains(QStringLiteral("74HC74: проверь питание и общий провод.")));
        const CircuitModelState state = t.solver.componentStates.value(QStringLiteral("u"));
        // The checks ask whether the key exists, not for its value: the state has to be erased,
        // not just reset to 0. Damage is kept because losing power does not repair a chip.
        QVERIFY(!state.values.contains(QStringLiteral("q0")));
        QVERIFY(!state.values.contains(QStringLiteral("in1")));
        QVERIFY(state.values.contains(kDamageDoseKey));
    }
};

// Supplies main() with an application object that needs no display. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DigitalModelsTest)
#include "tst_digitalmodels.moc"
