// One circuit per model family, of parts as the palette offers them (the
// shipped pictures' pins and the catalogue's defaults), run by a compiled
// sketch on the Uno in the real AVR helper.
#include "SketchTest.h"
#include "arduino/components/ComponentAppearance.h"

#include <QRegularExpression>

#include <cmath>

using namespace studio::arduino;
using namespace sketchtest;

namespace {

// The numbers the sketch printed after `key` and a space, in order.
QList<double> printedAll(const QByteArray &serial, const char *key)
{
    const QRegularExpression re(QStringLiteral("%1 ([0-9]+)\\r\\n").arg(QLatin1String(key)));
    QList<double> out;
    auto it = re.globalMatch(QString::fromLatin1(serial));
    while (it.hasNext())
        out << it.next().captured(1).toDouble();
    return out;
}

bool ledLit(const SketchLoop &loop, const QString &id)
{
    return loop.last.values.value(id, 0) > 0.05;
}

} // namespace

class SketchPaletteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    // An LCD 16x2 through a PCF8574 wired as a backpack shows "Hello".
    void expanderDrivesTheLcd()
    {
        CircuitDocument d = boardCircuit(QStringLiteral("uno"));
        d.components.append(part("pcf", "ic-pcf8574"));
        d.components.append(part("lcd", "lcd-16x2"));
        d.components.append(resistor("rsda", 4700));
        d.components.append(resistor("rscl", 4700));
        link(d, {{"pcf:8", "g:gnd"},      {"pcf:16", "board:5V"}, {"pcf:1", "g:gnd"},     {"pcf:2", "g:gnd"},
                 {"pcf:3", "g:gnd"},      {"pcf:15", "board:A4"}, {"pcf:14", "board:A5"}, {"rsda:a", "board:5V"},
                 {"rsda:b", "board:A4"},  {"rscl:a", "board:5V"}, {"rscl:b", "board:A5"}, {"lcd:VSS", "g:gnd"},
                 {"lcd:VDD", "board:5V"}, {"pcf:4", "lcd:RS"},    {"pcf:5", "lcd:RW"},    {"pcf:6", "lcd:E"},
                 {"pcf:9", "lcd:D4"},     {"pcf:10", "lcd:D5"},   {"pcf:11", "lcd:D6"},   {"pcf:12", "lcd:D7"}});
        SketchLoop loop;
        START_SKETCH(loop, d, "pcf_lcd", QStringLiteral("uno"));
        RUN_UNTIL(loop, loop.serialHas("done"), 1.0);
        QVERIFY(loop.step());
        QVERIFY2(loop.last.texts.value("lcd").startsWith(QStringLiteral("Hello ")),
                 qPrintable(loop.last.texts.value("lcd")));
    }

    // shiftOut of 0b10100101, MSB first, into a 74HC595 lights QA, QC, QF
    // and QH of its eight LEDs.
    void shiftRegisterLightsItsLeds()
    {
        CircuitDocument d = shiftRegister(QStringLiteral("uno"));
        const char *outputs[] = {"15", "1", "2", "3", "4", "5", "6", "7"}; // QA..QH
        for (int i = 0; i < 8; ++i) {
            const QByteArray led = "led" + QByteArray::number(i), r = "r" + QByteArray::number(i);
            d.components.append(part(led.constData(), "led"));
            d.components.append(resistor(r.constData(), 330));
            const QByteArray q = "x:" + QByteArray(outputs[i]);
            link(d, {{q.constData(), (r + ":a").constData()},
                     {(r + ":b").constData(), (led + ":p").constData()},
                     {(led + ":n").constData(), "g:gnd"}});
        }
        SketchLoop loop;
        START_SKETCH(loop, d, "shift_out", QStringLiteral("uno"));
        RUN_UNTIL(loop, loop.serialHas("done"), 0.2);
        QVERIFY(loop.step());
        QVERIFY(loop.step());
        QString lit;
        for (int i = 0; i < 8; ++i)
            lit += ledLit(loop, QStringLiteral("led%1").arg(i)) ? QChar(u'A' + i) : QChar(u'.');
        QCOMPARE(lit, QStringLiteral("A.C..F.H"));
    }

    // A relay through an NPN (1 kOhm base, flyback diode) with an LED on NO:
    // contact and LED follow D8, one step late.
    void relayFollowsItsPin()
    {
        CircuitDocument d = boardCircuit(QStringLiteral("uno"));
        d.components.append(part("q", "transistor-npn"));
        d.components.append(resistor("rb", 1000));
        d.components.append(part("k", "relay-spdt"));
        d.components.append(part("fd", "diode"));
        d.components.append(part("led", "led"));
        d.components.append(resistor("rl", 330));
        link(d, {{"board:D8", "rb:a"},
                 {"rb:b", "q:B"},
                 {"q:E", "g:gnd"},
                 {"q:C", "k:coil2"},
                 {"k:coil1", "board:5V"},
                 {"fd:p", "k:coil2"},
                 {"fd:n", "board:5V"},
                 {"k:COM", "board:5V"},
                 {"k:NO", "rl:a"},
                 {"rl:b", "led:p"},
                 {"led:n", "g:gnd"}});
        SketchLoop loop;
        START_SKETCH(loop, d, "relay_toggle", QStringLiteral("uno"));
        // D8 and the contact's NO side (the LED's feed), as each solve saw them.
        loop.traceFrom({QStringLiteral("board:D8"), QStringLiteral("k:NO")});
        bool litWhileHigh = true, darkWhileLow = true;
        while (loop.seconds() < 2.1) {
            QVERIFY2(loop.step(), qPrintable(loop.error));
            // Well inside each half period the LED shows the pin.
            const double phase = std::fmod(loop.seconds(), 1.0);
            if (phase > 0.05 && phase < 0.45)
                litWhileHigh = litWhileHigh && ledLit(loop, QStringLiteral("led"));
            if (phase > 0.55 && phase < 0.95)
                darkWhileLow = darkWhileLow && !ledLit(loop, QStringLiteral("led"));
        }
        QVERIFY(litWhileHigh);
        QVERIFY(darkWhileLow);
        // Every change of D8 is followed by the same change of the contact
        // in a later exchange (one step late, closing as opening), within
        // the millisecond.
        QList<TraceChange> pin, contact;
        for (const TraceChange &c : loop.trace)
            (c.pin == 0 ? pin : contact).append(c);
        QVERIFY(pin.size() >= 4);
        QCOMPARE(contact.size(), pin.size());
        for (int i = 0; i < pin.size(); ++i) {
            QCOMPARE(contact[i].high, pin[i].high);
            if (i == 0)
                continue; // the levels at the start
            QVERIFY2(
                contact[i].cycle > pin[i].cycle && contact[i].cycle <= pin[i].cycle + 16000,
                qPrintable(
                    QStringLiteral("%1: pin at %2, contact at %3").arg(i).arg(pin[i].cycle).arg(contact[i].cycle)));
        }
    }

    // A 555 astable (1 kOhm, 10 kOhm, 10 uF) into D2: pulseIn's high and low
    // add up to within 3 % of 0.693 (R1 + 2 R2) C.
    void timerPeriodByPulseIn()
    {
        CircuitDocument d = boardCircuit(QStringLiteral("uno"));
        d.components.append(part("t", "timer-555"));
        d.components.append(resistor("r1", 1000));
        d.components.append(resistor("r2", 10000));
        d.components.append(with(part("c", "capacitor"), {{"capacitance", 10e-6}}));
        link(d, {{"t:1", "g:gnd"},
                 {"t:8", "board:5V"},
                 {"t:4", "board:5V"},
                 {"r1:a", "board:5V"},
                 {"r1:b", "t:7"},
                 {"r2:a", "t:7"},
                 {"r2:b", "t:6"},
                 {"t:2", "t:6"},
                 {"c:p", "t:6"},
                 {"c:n", "g:gnd"},
                 {"t:3", "board:D2"}});
        SketchLoop loop;
        START_SKETCH(loop, d, "timer_pulses", QStringLiteral("uno"));
        RUN_UNTIL(loop, printedAll(loop.serial, "low").size() >= 2, 2.0);
        const QList<double> highs = printedAll(loop.serial, "high"), lows = printedAll(loop.serial, "low");
        const double expected = 0.693 * (1000 + 2 * 10000) * 10e-6;
        const double period = (highs.last() + lows.last()) / 1e6;
        QVERIFY2(
            std::fabs(period - expected) <= 0.03 * expected,
            qPrintable(QStringLiteral("%1 s, high %2 us, low %3 us").arg(period).arg(highs.last()).arg(lows.last())));
    }

    // A NEMA 17 through an A4988 with its mode pins low: 50 full steps turn
    // the shaft 90 degrees.
    void driverTurnsTheMotorAQuarter()
    {
        CircuitDocument d = boardCircuit(QStringLiteral("uno"));
        d.components.append(part("x", "stepper-driver-a4988"));
        d.components.append(part("m", "stepper-nema17"));
        d.components.append(with(part("vm", "voltage-source"), {{"voltage", 12}, {"currentLimit", 1000}}));
        link(d, {{"vm:n", "g:gnd"},
                 {"vm:p", "x:VMOT"},
                 {"x:GND_M", "g:gnd"},
                 {"x:GND", "g:gnd"},
                 {"x:VDD", "board:5V"},
                 {"x:RESET", "board:5V"},
                 {"x:SLEEP", "board:5V"},
                 {"x:EN", "g:gnd"},
                 {"x:MS1", "g:gnd"},
                 {"x:MS2", "g:gnd"},
                 {"x:MS3", "g:gnd"},
                 {"x:STEP", "board:D3"},
                 {"x:DIR", "board:D4"},
                 {"m:A1", "x:1A"},
                 {"m:A2", "x:1B"},
                 {"m:B1", "x:2A"},
                 {"m:B2", "x:2B"}});
        SketchLoop loop;
        START_SKETCH(loop, d, "full_steps", QStringLiteral("uno"));
        RUN_UNTIL(loop, loop.serialHas("done"), 0.5);
        QVERIFY(loop.step());
        QVERIFY2(std::fabs(loop.last.values.value("m/stepCount") - 50) < 1e-6,
                 qPrintable(QString::number(loop.last.values.value("m/stepCount"))));
        QVERIFY2(std::fabs(loop.last.values.value("m/shaftAngleDegrees") - 90) < 1e-6,
                 qPrintable(QString::number(loop.last.values.value("m/shaftAngleDegrees"))));
    }
};

QTEST_GUILESS_MAIN(SketchPaletteTest)
#include "tst_sketchpalette.moc"
