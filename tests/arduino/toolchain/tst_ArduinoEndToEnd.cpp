// End to end: sketches compiled through the staged kit into a temporary
// state home run in the real AVR helper.
#include "arduino/toolchain/AvrSimulator.h"

#include "ToolchainFixture.h"

using studio::arduino::ArduinoToolchain;
using studio::arduino::AvrSimulator;
using namespace kvtest;

namespace {

// The kit path is fixed when the test is compiled, through KV_STAGE_DIR. initTestCase skips the
// whole class when the marker file is not there.
const QString stagedKit = QStringLiteral(KV_STAGE_DIR "/arduino-sdk");

// Outcome of one build(). elf stays empty unless ok is true, while result is kept after a failed
// compile too, so the tests can print its error text.
struct Firmware
{
    bool ok = false;
    QString elf;
    QJsonObject result;
};

// Times (ms of model time) at which D13 changed, stepping 1 ms at a time.
QList<int> d13Changes(const QString &elf, const QString &board, quint64 frequency, int milliseconds, QByteArray *serial)
{
    // Errors come back in the list itself: {-1} if the helper is not ready in 10 s, {-2} if a step
    // fails or times out. Callers must check the times as well as the size, because both lists
    // hold one entry.
    AvrSimulator sim;
    QSignalSpy ready(&sim, &AvrSimulator::ready);
    QSignalSpy failed(&sim, &AvrSimulator::failed);
    sim.start(elf, board, frequency);
    if (!ready.wait(10000))
        return {-1};
    QList<int> changes;
    double last = -1;
    quint64 cycles = 0;
    QObject::connect(&sim, &AvrSimulator::serialData, &sim, [&](const QByteArray &d) { serial->append(d); });
    for (int ms = 0; ms < milliseconds; ++ms) {
        // A new spy for each step makes stepped.first() the pins of this step, not of the first
        // one.
        QSignalSpy stepped(&sim, &AvrSimulator::stepped);
        // One millisecond of cycles: 16000 at 16 MHz, 8000 at 8 MHz.
        sim.step(frequency / 1000, {}, false);
        if (!stepped.wait(10000) || !failed.isEmpty())
            return {-2};
        // Time is added up from the cycles reported for each step, not from ms, so a step of
        // uneven length does not shift it. 8000000 cycles at 16 MHz give 500 ms.
        cycles += sim.lastStepCycles();
        const double d13 = stepped.first().first().value<QMap<QString, double>>().value(QStringLiteral("D13"));
        // last starts at -1, so the first step only sets the level and is not counted as a change.
        // Only a crossing of 2.5 counts: 0 to 5 does, 5 to 4.9 does not.
        if (last >= 0 && (d13 > 2.5) != (last > 2.5))
            changes << int(cycles * 1000 / frequency);
        last = d13;
    }
    return changes;
}

} // namespace

class TestArduinoEndToEnd : public QObject
{
    Q_OBJECT
    QTemporaryDir work;
    // Made in initTestCase, after the environment is set. It is declared after work, so it is
    // destroyed first, while the directory still exists.
    std::unique_ptr<ArduinoToolchain> tc;

    Firmware build(const QString &name, const QByteArray &text, const QString &board, quint64 frequency,
                   const QStringList &libraries = {})
    {
        const QString sketch = makeSketch(work.filePath(QStringLiteral("sketches")), name, text);
        // One directory for each sketch, board and clock, such as build/Blink-uno or
        // build/Blink-uno-avr-8000000. Equal arguments give the same directory again, which the
        // reuse check in blinkRunsInTheHelper needs.
        const QString buildDir = work.filePath(QStringLiteral("build/") + name + QLatin1Char('-') + board
                                               + (frequency ? QStringLiteral("-avr-%1").arg(frequency) : QString()));
        QSignalSpy done(tc.get(), &ArduinoToolchain::completed);
        QSignalSpy ready(tc.get(), &ArduinoToolchain::firmwareReady);
        Firmware fw;
        // If compile() returns false there is no completion to wait for, so the empty Firmware
        // goes back at once.
        if (!tc->compile(sketch, board, buildDir, libraries, frequency))
            return fw;
        const Completion c = waitCompleted(done, 120000);
        // Success needs exactly one firmwareReady. This also guards the next line, where
        // ready.first() is used only when ok holds.
        fw.ok = c.success && ready.size() == 1;
        fw.elf = fw.ok ? ready.first().first().toString() : QString();
        fw.result = c.result;
        return fw;
    }

private slots:
    void initTestCase()
    {
        initApplication();
        if (!QFileInfo::exists(stagedKit + QStringLiteral("/KELVARIS_BUNDLED_SDK.json")))
            QSKIP("no staged Arduino SDK kit (arduino-core-avr missing)");
        // The three variables must be set before the toolchain is constructed below. The state
        // home lies in the temporary directory and goes away with it.
        qputenv("KELVARIS_ARDUINO_STATE_HOME", work.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", stagedKit.toLocal8Bit());
        qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER);
        tc = std::make_unique<ArduinoToolchain>();
        QSignalSpy ready(tc.get(), &ArduinoToolchain::sdkReady);
        QVERIFY(ready.wait(60000));
        QVERIFY2(ready.first().first().toBool(), qPrintable(tc->lastError()));
        QVERIFY(!tc->compileContext().isEmpty());
    }

    void blinkRunsInTheHelper()
    {
        const Firmware fw = build(QStringLiteral("Blink"), blinkSketch(), QStringLiteral("uno"), 0);
        QVERIFY2(fw.ok, qPrintable(fw.result.value(QStringLiteral("error")).toString()
                                   + fw.result.value(QStringLiteral("stderr")).toString().right(2000)));
        QByteArray serial;
        // 1600 ms takes in the changes at 500, 1000 and 1500 ms and ends before the one at 2000.
        const QList<int> changes = d13Changes(fw.elf, QStringLiteral("uno"), 16000000, 1600, &serial);
        // D13 is high from the first millisecond on and changes every 500 ms
        QCOMPARE(changes.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(changes[i] - 500 * (i + 1)) <= 1,
                     qPrintable(QStringLiteral("change %1 at %2 ms").arg(i).arg(changes[i])));
        // The bytes are gathered over all steps and decoded once, so a two-byte letter split
        // between two steps still reads correctly.
        QCOMPARE(QString::fromUtf8(serial), QStringLiteral("Привет\r\n"));

        // unchanged: the second compile reuses the build
        const QDateTime built = QFileInfo(fw.elf).lastModified();
        const Firmware again = build(QStringLiteral("Blink"), blinkSketch(), QStringLiteral("uno"), 0);
        QVERIFY(again.ok);
        QVERIFY(again.result.value(QStringLiteral("cached")).toBool());
        QCOMPARE(again.elf, fw.elf);
        // The cached flag alone would not show that the file was left alone; the unchanged time
        // does.
        QCOMPARE(QFileInfo(fw.elf).lastModified(), built);
    }

    void eightMegahertzKeepsTime()
    {
        // The clock given to the build and to the helper must agree. A sketch built for 16 MHz and
        // run at 8 MHz would change D13 near 1000 ms instead of 500.
        const Firmware fw = build(QStringLiteral("Blink"), blinkSketch(), QStringLiteral("uno"), 8000000);
        QVERIFY(fw.ok);
        QByteArray serial;
        const QList<int> changes = d13Changes(fw.elf, QStringLiteral("uno"), 8000000, 1100, &serial);
        QCOMPARE(changes.size(), 2);
        QVERIFY2(qAbs(changes[0] - 500) <= 1 && qAbs(changes[1] - 1000) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(changes[0]).arg(changes[1])));
        QCOMPARE(QString::fromUtf8(serial), QStringLiteral("Привет\r\n"));
    }

    void boardsBuild_data()
    {
        QTest::addColumn<QString>("board");
        QTest::newRow("nano") << QStringLiteral("nano");
        QTest::newRow("nano-old") << QStringLiteral("nano-old");
        QTest::newRow("mega") << QStringLiteral("mega");
    }
    void boardsBuild()
    {
        QFETCH(QString, board);
        const Firmware fw = build(QStringLiteral("Blink"), blinkSketch(), board, 0);
        QVERIFY2(fw.ok, qPrintable(fw.result.value(QStringLiteral("error")).toString()));
        QByteArray serial;
        // 520 ms is just enough for the first change, which keeps the run short for each board.
        const QList<int> changes = d13Changes(fw.elf, board, 16000000, 520, &serial);
        QCOMPARE(changes.size(), 1);
        QVERIFY2(qAbs(changes[0] - 500) <= 1, qPrintable(QString::number(changes[0])));
    }

    void wireSketchReachesTheDevice()
    {
        const QByteArray sketch = "#include <Wire.h>\n"
                                  "void setup() {\n"
                                  "  Wire.begin();\n"
                                  "  Wire.beginTransmission(0x27);\n"
                                  "  Wire.write(0x08);\n"
                                  "  Wire.endTransmission();\n"
                                  "}\n"
                                  "void loop() {}\n";
        // No library list is passed, so Wire has to be found from the sketch's #include.
        const Firmware fw = build(QStringLiteral("Lcd"), sketch, QStringLiteral("uno"), 0);
        QVERIFY2(fw.ok, qPrintable(fw.result.value(QStringLiteral("error")).toString()));
        QJsonArray used = fw.result.value(QStringLiteral("builder_result"))
                              .toObject()
                              .value(QStringLiteral("used_libraries"))
                              .toArray();
        QCOMPARE(used.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Wire"));
        AvrSimulator sim;
        QStringList seen;
        // The handler acknowledges each request, so the transfer can go on to its data byte and
        // stop. Addresses are noted in hex: 39 becomes "27", as in "start:27".
        sim.setI2cHandler([&](const QJsonObject &r) {
            seen << r.value(QStringLiteral("condition")).toString() + QLatin1Char(':')
                        + QString::number(r.value(QStringLiteral("address")).toInt(), 16);
            return QJsonObject{{QStringLiteral("ack"), true}};
        });
        QSignalSpy ready(&sim, &AvrSimulator::ready);
        sim.start(fw.elf, QStringLiteral("uno"), 16000000);
        QVERIFY(ready.wait(10000));
        // Runs at most 20 steps of 1 ms and ends early once the stop is seen.
        for (int i = 0; i < 20 && !seen.contains(QStringLiteral("stop:27")); ++i) {
            QSignalSpy stepped(&sim, &AvrSimulator::stepped);
            sim.step(16000, {}, false);
            QVERIFY(stepped.wait(10000));
        }
        QCOMPARE(seen.first(), QStringLiteral("start:27"));
        QVERIFY(seen.contains(QStringLiteral("write:27")));
        QVERIFY(seen.contains(QStringLiteral("stop:27")));
    }
};

QTEST_GUILESS_MAIN(TestArduinoEndToEnd)
#include "tst_ArduinoEndToEnd.moc"
