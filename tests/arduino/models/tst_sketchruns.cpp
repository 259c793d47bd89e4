// Compiled sketches drive the modelled parts in the real AVR helper, on the
// Uno and on the Mega, and the models show what the sketch did.
#include "SketchTest.h"
#include "arduino/components/ComponentAppearance.h"

#include <QRegularExpression>

#include <cmath>

using namespace studio::arduino;
using namespace sketchtest;

namespace {

// The value of the last whole "key=value" line the sketch printed, in
// `base`, or NaN.
double printed(const QByteArray &serial, const char *key, int base = 10)
{
    // The pattern needs the closing \r\n, so a number still being sent does not match: "echo=58"
    // gives NaN until its line ends.
    const QRegularExpression re(QStringLiteral("%1=([0-9A-F]+)\\r\\n").arg(QLatin1String(key)));
    double v = qQNaN();
    auto it = re.globalMatch(QString::fromLatin1(serial));
    while (it.hasNext()) {
        // A capture that does not parse in `base` overwrites an earlier good value with NaN. "0D"
        // is 13 in base 16 but fails in base 10.
        bool ok = false;
        const int n = it.next().captured(1).toInt(&ok, base);
        v = ok ? n : qQNaN();
    }
    return v;
}

// Reads the state the solver keeps for a component, not the results in loop.last. An unknown id or
// key gives NaN, which fails a comparison with a number where a default of 0 might pass.
double stateOf(const SketchLoop &loop, const char *id, const char *key)
{
    return loop.solver.componentStates.value(QString::fromLatin1(id)).values.value(QString::fromLatin1(key), qQNaN());
}

// Shared by the _data slots: Qt Test calls X_data() before X() and then runs X() once per row, so
// each such test covers both boards.
void boards()
{
    QTest::addColumn<QString>("board");
    QTest::newRow("uno") << "uno";
    QTest::newRow("mega") << "mega";
}

} // namespace

// Every test builds its own SketchLoop, and a new one for each board, so no serial text, trace or
// model state carries over from one run to the next.
class SketchRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void parallelLcdStartsInFourBitMode_data() { boards(); }
    void parallelLcdStartsInFourBitMode()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, parallelLcd(board), "lcd_parallel", board);
        RUN_UNTIL(loop, loop.serialHas("done"), 0.3);
        QVERIFY(loop.step());
        QCOMPARE(stateOf(loop, "x", "lcd/fourBit"), 1.0);
        // Each row is padded with spaces to the display's 16 columns, and a newline joins the two
        // rows.
        QCOMPARE(loop.last.texts.value("x"), QStringLiteral("Hello           \nWorld           "));
    }

    // The backpack, the HT16K33 and the PCF8574 on one bus, through Wire.
    void wireDrivesTheBusDevices_data() { boards(); }
    void wireDrivesTheBusDevices()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, i2cDevices(board), "i2c_devices", board);
        RUN_UNTIL(loop, loop.serialHas("ready\r\n"), 0.5);
        QVERIFY(loop.step());
        QCOMPARE(loop.last.texts.value("lcd"), QStringLiteral("Hello           \nWorld           "));
        QCOMPARE(stateOf(loop, "lcd", "lcd/fourBit"), 1.0);
        QCOMPARE(loop.last.texts.value("ht"), QStringLiteral("1234"));
        QCOMPARE(loop.last.values.value("ht/colon"), 1.0);
        QCOMPARE(loop.last.values.value("ht"), 0.5);
        // 0x06 lights segments b and c, the digit 1 that starts "1234".
        QCOMPARE(printed(loop.serial, "ram0", 16), double(0x06));
        QCOMPARE(stateOf(loop, "pcf", "pcf/latch"), double(0x0F));
        QVERIFY(loop.last.voltages.value("pcf:13") > 4); // /INT released

        // The button pulls P1 low: the expander sees the change in the next
        // step and pulls /INT low from the step after it; the sketch reads
        // the port, and the read releases /INT.
        loop.traceFrom({QStringLiteral("pcf:13")});
        // The button is closed in the loop's own document while the sketch runs; the steps below
        // work with the changed parameter.
        for (CircuitComponent &c : loop.document.components)
            if (c.id == QLatin1String("key"))
                c.parameters.insert("closed", true);
        const double pressed = loop.seconds();
        QVERIFY(loop.step());
        // After the first step the trace still holds only the starting level, so entry 1 below is
        // the falling edge of /INT.
        QCOMPARE(loop.trace.size(), size_t(1));
        QVERIFY(loop.step());
        QVERIFY(loop.trace.size() >= 2);
        QCOMPARE(loop.trace.at(1).high, false);
        // Cycles divided by the clock frequency give seconds. The edge may come at most 2 ms after
        // the press, with 1 us allowed for rounding.
        QVERIFY(loop.trace.at(1).cycle / loop.frequency() <= pressed + 0.002 + 1e-6);
        RUN_UNTIL(loop, !std::isnan(printed(loop.serial, "port", 16)), 0.05);
        // The latch 0x0F leaves P0 to P3 high; with P1 pulled low, bit 1 drops out and the port
        // reads 0x0D.
        QCOMPARE(printed(loop.serial, "port", 16), double(0x0D));
        QVERIFY(loop.runFor(0.03));
        QVERIFY(loop.last.voltages.value("pcf:13") > 4);
    }

    // The pin-level TWI of the Uno gives the devices each byte once, as the
    // Mega's byte-level one does: the HT16K33 ends in the same state.
    void matrixStateIsTheSameOnBothBoards()
    {
        QMap<QString, CircuitModelState> states;
        for (const QString &board : {QStringLiteral("uno"), QStringLiteral("mega")}) {
            SketchLoop loop;
            START_SKETCH(loop, i2cDevices(board), "i2c_devices", board);
            RUN_UNTIL(loop, loop.serialHas("ready"), 0.5);
            // The state is copied out here because the loop that owns it ends with this iteration.
            states.insert(board, loop.solver.componentStates.value("ht"));
        }
        const CircuitModelState uno = states.value("uno"), mega = states.value("mega");
        QCOMPARE(uno.bytes.value("ht/ram"), mega.bytes.value("ht/ram"));
        // The digits lie at the even addresses 0, 2, 6 and 8 (06, 5b, 4f, 66 for 1, 2, 3, 4), and
        // the 02 at address 4 is the colon.
        QCOMPARE(QByteArray(uno.bytes.value("ht/ram")).left(10), QByteArray::fromHex("06005b0002004f006600"));
        // The two defaults differ on purpose: a key missing on both boards compares -1 with -2 and
        // fails instead of passing as equal.
        for (const char *key : {"ht/pointer", "ht/brightness", "ht/display", "ht/oscillator"})
            QCOMPARE(uno.values.value(key, -1), mega.values.value(key, -2));
    }

    void shiftOutLatchesItsByte_data() { boards(); }
    void shiftOutLatchesItsByte()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, shiftRegister(board), "shift_out", board);
        RUN_UNTIL(loop, loop.serialHas("done"), 0.2);
        QVERIFY(loop.step());
        const char *outputs[] = {"x:15", "x:1", "x:2", "x:3", "x:4", "x:5", "x:6", "x:7"}; // QA..QH
        int shown = 0;
        // An output above 2.5 V, half the supply, sets its bit, with QA as bit 0. 0xA5 therefore
        // needs QA, QC, QF and QH high.
        for (int bit = 0; bit < 8; ++bit)
            shown |= (loop.last.voltages.value(outputs[bit]) > 2.5 ? 1 : 0) << bit;
        QCOMPARE(shown, 0xA5);
    }

    void piezoReadsTheToneFrequency_data() { boards(); }
    void piezoReadsTheToneFrequency()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, piezo(board), "tone_piezo", board);
        QVERIFY2(loop.runFor(0.1), qPrintable(loop.error));
        const double hz = loop.last.values.value("z");
        // Half a percent of 440 Hz allows 437.8 to 442.2 Hz; the 0.1 s run spans 44 periods of the
        // tone.
        QVERIFY2(std::fabs(hz - 440) < 440 * 0.005, qPrintable(QString::number(hz)));
    }

    // pulseIn() measures 58.3 us/cm within one io quantum.
    void pulseInMeasuresTheEcho_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<double>("centimetres");
        QTest::newRow("uno 10 cm") << "uno" << 10.0;
        QTest::newRow("uno 50 cm") << "uno" << 50.0;
        QTest::newRow("mega 10 cm") << "mega" << 10.0;
    }
    void pulseInMeasuresTheEcho()
    {
        QFETCH(QString, board);
        QFETCH(double, centimetres);
        SketchLoop loop;
        // 16000000 / 50000 is 320 cycles, or 20 us at 16 MHz. It is set before the sketch starts
        // and is also the tolerance of the check below.
        loop.ioQuantumCycles = 16000000 / 50000;
        START_SKETCH(loop, ultrasonic(board, centimetres), "pulse_in", board);
        RUN_UNTIL(loop, !std::isnan(printed(loop.serial, "echo")), 0.2);
        const double echo = printed(loop.serial, "echo");
        const double quantum = double(loop.ioQuantumCycles) / loop.frequency() * 1e6;
        // For 10 cm the echo should be 583 us, so 563 to 603 us passes at a 20 us quantum.
        QVERIFY2(std::fabs(echo - 58.3 * centimetres) <= quantum, loop.serial.constData());
    }

    void servoFollowsThePulses_data() { boards(); }
    void servoFollowsThePulses()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, servo(board), "servo_pulses", board);
        const std::pair<const char *, double> marks[] = {
            {"width=1000\r\n", 0}, {"width=1500\r\n", 90}, {"width=2000\r\n", 180}};
        // The marks are awaited in the order the sketch prints them, and the angle is read as soon
        // as each line is there, without a further step.
        for (const auto &[mark, angle] : marks) {
            RUN_UNTIL(loop, loop.serialHas(mark), 0.5);
            QVERIFY2(std::fabs(loop.last.values.value("s") - angle) <= 0.5,
                     qPrintable(QString::number(loop.last.values.value("s"))));
        }
    }

    // Full steps count 1 each way, half steps 0.5, from the first step held.
    void uln2003SequencesCountSteps_data() { boards(); }
    void uln2003SequencesCountSteps()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, unipolarStepper(board), "uln2003_steps", board);
        // NaN marks that no baseline has been taken; the count at "phase=0" becomes it, so the
        // motor need not start at zero.
        double start = qQNaN();
        const std::pair<const char *, double> phases[] = {
            {"phase=0\r\n", 0}, {"phase=1\r\n", 8}, {"phase=2\r\n", 0}, {"phase=3\r\n", 4}, {"phase=4\r\n", 0}};
        // The expected counts are relative to that baseline, not to the previous phase: 8 full
        // steps forward, back to 0, then 4 from half steps, and back to 0 again.
        for (const auto &[mark, steps] : phases) {
            RUN_UNTIL(loop, loop.serialHas(mark), 0.5);
            const double count = loop.last.values.value("m/stepCount");
            if (std::isnan(start))
                start = count;
            QVERIFY2(std::fabs(count - start - steps) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2").arg(mark).arg(count)));
        }
    }

    // At 1/8 microstep, 16 STEP edges turn the motor 2 full steps.
    void driverAtOneEighthCountsTwoSteps_data() { boards(); }
    void driverAtOneEighthCountsTwoSteps()
    {
        QFETCH(QString, board);
        SketchLoop loop;
        START_SKETCH(loop, bipolarStepper(board), "step_dir", board);
        RUN_UNTIL(loop, loop.serialHas("done"), 0.2);
        QVERIFY(loop.step());
        // 16 edges of 1/8 step make 2 full steps. Unlike the ULN2003 test this compares the
        // absolute count, so it relies on the motor starting at 0.
        QVERIFY2(std::fabs(loop.last.values.value("m/stepCount") - 2) < 1e-6,
                 qPrintable(QString::number(loop.last.values.value("m/stepCount"))));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SketchRunsTest)
#include "tst_sketchruns.moc"
