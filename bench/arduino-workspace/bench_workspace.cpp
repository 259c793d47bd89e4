// A board run of a ~30-part circuit through the whole workspace: the sketch
// built by the stand-in arduino-cli of the staged kit, run in the real
// kelvaris-avr-helper, the circuit solved for every io exchange. The run
// clock seam moves 1 ms per tick, so the run goes as fast as it can.
// `ratio` = wall time ÷ model time over 10 model seconds (the share of each
// 1 ms step; goal ≤ 0.5); `x_realtime` = model time ÷ wall time. The second
// case adds an ultrasonic part, which makes the run reactive (io quantum of
// 320 cycles at 16 MHz).
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/FileWrite.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include "../../tests/arduino/workspace/WorkspaceFixture.h"

using namespace studio::arduino;

namespace {

using kvtest::part;

CircuitWire wire(PinRef from, PinRef to)
{
    return kvtest::wire(QString(), std::move(from), std::move(to), true);
}

CircuitDocument circuit(bool ultrasonic)
{
    CircuitDocument d;
    d.physicalContacts = false;
    d.components = {part("u1", "arduino-uno", QPointF(0, 0)),
                    part("bb", "breadboard-full", QPointF(0, 500)),
                    part("pot", "potentiometer", QPointF(-300, 0), {{"position", 0.6}}),
                    part("r9", "resistor", QPointF(300, 0), {{"resistance", 220}}),
                    part("d9", "led", QPointF(450, 0)),
                    part("s1", "oscilloscope", QPointF(300, 300))};
    d.wires = {wire({"pot", "a"}, {"u1", "5V"}), wire({"pot", "b"}, {"u1", "GND"}), wire({"pot", "w"}, {"u1", "A0"}),
               wire({"u1", "D9"}, {"r9", "a"}),  wire({"r9", "b"}, {"d9", "p"}),    wire({"d9", "n"}, {"u1", "GND"}),
               wire({"s1", "p"}, {"u1", "D9"}),  wire({"s1", "n"}, {"u1", "GND"})};
    // Eight more LEDs with their resistors on D2..D8 and D10, and buttons on A1..A4.
    const QStringList pins = {"D2", "D3", "D4", "D5", "D6", "D7", "D8", "D10"};
    for (int i = 0; i < pins.size(); ++i) {
        const QString r = QStringLiteral("r%1").arg(i);
        const QString led = QStringLiteral("led%1").arg(i);
        d.components.append(part(r, "resistor", QPointF(600, i * 60), {{"resistance", 330}}));
        d.components.append(part(led, "led", QPointF(750, i * 60)));
        d.wires.append(wire({"u1", pins.at(i)}, {r, "a"}));
        d.wires.append(wire({r, "b"}, {led, "p"}));
        d.wires.append(wire({led, "n"}, {"u1", "GND"}));
    }
    for (int i = 1; i <= 4; ++i) {
        const QString b = QStringLiteral("b%1").arg(i);
        d.components.append(part(b, "button", QPointF(-300, 100 + i * 60)));
        d.wires.append(wire({b, "a"}, {"u1", QStringLiteral("A%1").arg(i)}));
        d.wires.append(wire({b, "b"}, {"u1", "GND"}));
    }
    if (ultrasonic)
        d.components.append(part("us", "ultrasonic-three-pin", QPointF(-300, 500)));
    d.sources.insert(QStringLiteral("sketch.ino"),
                     QStringLiteral("void setup() {\n}\n\nvoid loop() {\n  analogWrite(9, analogRead(A0) / 4);\n}\n"));
    return d;
}

void boardRun(benchmark::State &state, bool ultrasonic)
{
    QTemporaryDir home;
    qputenv("KELVARIS_ARDUINO_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("KELVARIS_ARDUINO_SDK"))
        qputenv("KELVARIS_ARDUINO_SDK", KV_SOURCE_DIR "/build/ci/stage/arduino-sdk");
    if (qEnvironmentVariableIsEmpty("KELVARIS_AVR_HELPER"))
        qputenv("KELVARIS_AVR_HELPER", KV_SOURCE_DIR "/build/ci/stage/kelvaris-avr-helper");
    for (auto _ : state) {
        CircuitWorkspace workspace;
        qint64 clock = 0;
        workspace.setRunClock([&clock] { return clock += 1000000; });
        QSignalSpy sdk(workspace.toolchain(), &ArduinoToolchain::sdkReady);
        if (workspace.toolchain()->isPreparing())
            sdk.wait(120000);
        const CircuitDocument document = circuit(ultrasonic);
        if (!workspace.replaceDocument(document)) {
            state.SkipWithError("circuit refused");
            return;
        }
        auto *status = workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"));
        workspace.findChild<QToolButton *>(QStringLiteral("arduinoRunButton"))->click();
        QDeadlineTimer guard(180000);
        while (status->text() != QStringLiteral("Виртуальная модель работает") && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (status->text() != QStringLiteral("Виртуальная модель работает")) {
            state.SkipWithError(qPrintable(status->text()));
            return;
        }
        QElapsedTimer wall;
        wall.start();
        while (workspace.simulatedSeconds() < 10 && status->text() == QStringLiteral("Виртуальная модель работает"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double model = workspace.simulatedSeconds();
        state.SetIterationTime(seconds);
        state.counters["ratio"] = seconds / model;
        state.counters["x_realtime"] = model / seconds;
        state.counters["model_s"] = model;
        state.counters["repeats"] = workspace.solverRepeatCount();
        state.counters["recalls"] = workspace.solverRecallCount();
        state.counters["served"] = workspace.solverServedCount();
        workspace.stopSimulation();
    }
}

} // namespace

BENCHMARK_CAPTURE(boardRun, analog, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(boardRun, ultrasonic, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // offscreen unless the platform is chosen (the painted row under xvfb-run on xcb)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800×800 unless told otherwise, and the main
    // window fits itself to its screen: give it a 1920×1200 one, so that the
    // painted rows' windows keep their 1400×900.
    QTemporaryDir screenDir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenDir.isValid()) {
        const QString config = screenDir.filePath(QStringLiteral("screen.json"));
        const QByteArray screen = R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1200,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        QString error;
        if (studio::writeFileAtomically(config, screen, &error))
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }
    QApplication app(argc, argv);
    // The parts paint from the pictures that the artwork tool draws into the stage.
    studio::arduino::setAppearanceSearchFoldersForTesting(
        {QDir(QCoreApplication::applicationDirPath()).filePath("../stage/resources/arduino/components")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
