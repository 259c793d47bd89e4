// Board runs end to end: the sketch is built by the stand-in arduino-cli of
// the staged kit and runs in the real AVR helper while the workspace solves
// the circuit. The run clock is driven by the test, so model time advances
// only as far as the test lets it.
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeCapture.h"
#include "editor/CodeEditor.h"

#include "WorkspaceFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace studio::arduino;

namespace {

const QString stagedKit = QStringLiteral(KV_STAGE_DIR "/arduino-sdk");

using kvtest::part;

CircuitWire wire(const QString &id, PinRef from, PinRef to)
{
    return kvtest::wire(id, std::move(from), std::move(to), true);
}

// Uno, a breadboard aside, a 220 ohm resistor and an LED from `pin` to
// ground, and a probe on `pin`.
CircuitDocument ledCircuit(const QString &pin, const QString &sketch)
{
    CircuitDocument document;
    document.physicalContacts = false;
    document.components = {part("u1", "arduino-uno", QPointF(0, 0)),
                           part("bb", "breadboard-half", QPointF(0, 400)),
                           part("r1", "resistor", QPointF(300, 0), {{"resistance", 220}}),
                           part("d1", "led", QPointF(300, 150)),
                           part("s1", "oscilloscope", QPointF(300, 300))};
    document.wires = {wire("w1", {"u1", pin}, {"r1", "a"}), wire("w2", {"r1", "b"}, {"d1", "p"}),
                      wire("w3", {"d1", "n"}, {"u1", "GND"}), wire("w4", {"s1", "p"}, {"u1", pin}),
                      wire("w5", {"s1", "n"}, {"u1", "GND"})};
    document.sources.insert(QStringLiteral("sketch.ino"), sketch);
    return document;
}

const QString blink = QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n}\n\nvoid loop() {\n"
                                     "  digitalWrite(13, HIGH);\n  delay(500);\n  digitalWrite(13, LOW);\n"
                                     "  delay(500);\n}\n");

struct Run {
    CircuitWorkspace workspace;
    qint64 clock = 0;

    Run()
    {
        workspace.resize(1200, 800);
        workspace.show();
        workspace.setRunClock([this] { return clock; });
    }
    QString status() { return workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"))->text(); }
    bool waitUntilReady()
    {
        ArduinoToolchain *toolchain = workspace.toolchain();
        QSignalSpy ready(toolchain, &ArduinoToolchain::sdkReady);
        if (toolchain->isPreparing() && !ready.wait(120000))
            return false;
        return toolchain->isAvailable();
    }
    bool start()
    {
        QTest::mouseClick(workspace.findChild<QToolButton *>(QStringLiteral("arduinoRunButton")), Qt::LeftButton);
        const QDeadlineTimer guard(180000);
        while (status() != QStringLiteral("Виртуальная модель работает") && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (status().startsWith(QStringLiteral("Не удалось")) || status().contains(QStringLiteral("устарела")))
                return false;
        }
        return status() == QStringLiteral("Виртуальная модель работает");
    }
    // Lets model time reach `seconds`, the run clock going up 5 ms at a time.
    bool runTo(double seconds)
    {
        const QDeadlineTimer guard(60000);
        while (workspace.simulatedSeconds() < seconds - 1e-4) {
            if (guard.hasExpired() || status() != QStringLiteral("Виртуальная модель работает"))
                return false;
            if (workspace.simulatedSeconds() >= clock / 1e9 - 1e-4)
                clock += 5000000;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    PartItem *item(const QString &id)
    {
        for (QGraphicsItem *i : workspace.findChild<DiagramView *>(QStringLiteral("circuitView"))->scene()->items())
            if (auto *p = dynamic_cast<PartItem *>(i); p && p->id == id)
                return p;
        return nullptr;
    }
};

double litLevel(const CircuitDocument &document, const QString &pin, double volts)
{
    CircuitSolver solver;
    return solver.solve(document, {{QStringLiteral("u1:") + pin, volts}}, 0, {}).values.value(QStringLiteral("d1"));
}

// Rising and falling crossings of 2.5 V along a trace.
QList<double> edges(const std::deque<QPointF> &trace)
{
    QList<double> times;
    for (size_t i = 1; i < trace.size(); ++i)
        if ((trace[i - 1].y() < 2.5) != (trace[i].y() < 2.5))
            times.append(trace[i].x());
    return times;
}

// The share of time above 2.5 V between the first and the last rising edge
// of a trace: whole PWM periods only.
double highShare(const std::deque<QPointF> &trace)
{
    QList<size_t> rising;
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i - 1].y() < 2.5 && trace[i].y() >= 2.5)
            rising.append(i);
    if (rising.size() < 2)
        return -1;
    double high = 0;
    for (size_t i = rising.first() + 1; i <= rising.last(); ++i)
        if (trace[i - 1].y() >= 2.5)
            high += trace[i].x() - trace[i - 1].x();
    return high / (trace[rising.last()].x() - trace[rising.first()].x());
}

} // namespace

class BoardRunTest : public QObject
{
    Q_OBJECT
    QTemporaryDir state;

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(stagedKit + QStringLiteral("/KELVARIS_BUNDLED_SDK.json")))
            QSKIP("no staged Arduino SDK kit (arduino-core-avr missing)");
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        static QTemporaryDir settingsHome;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
        for (const char *name : {"KELVARIS_ARDUINO_BUNDLE", "CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
                                 "LIBRARY_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH"})
            qunsetenv(name);
        qputenv("KELVARIS_ARDUINO_STATE_HOME", state.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", stagedKit.toLocal8Bit());
        qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER);
    }

    void blinkLightsTheLedAndTheTrace()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        const CircuitDocument document = ledCircuit(QStringLiteral("D13"), blink);
        QVERIFY(run.workspace.replaceDocument(document));
        // A free-running window of 2 s, set in the scope's dialog.
        QTimer::singleShot(0, this, [] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == QLatin1String("scopeSettingsDialog"));
            auto *duration = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("scopeCaptureDuration"));
            duration->setValue(2000);
            QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("scopeSampleRate"))->maximum(), 24999);
            dialog->findChild<QComboBox *>(QStringLiteral("scopeTriggerEdge"))->setCurrentIndex(0);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(run.workspace.findChild<QPushButton *>(QStringLiteral("scopeSettings")), Qt::LeftButton);
        QCOMPARE(run.workspace.scopeCapture().settings.duration, 2.0);
        QVERIFY2(run.start(), qPrintable(run.status()));
        const double lit = litLevel(document, QStringLiteral("D13"), 5);
        QVERIFY(lit > 0);
        QVERIFY(run.runTo(0.25));
        QVERIFY2(qAbs(run.item("d1")->intensity - lit) <= 0.01 * lit,
                 qPrintable(QString::number(run.item("d1")->intensity)));
        QVERIFY(run.runTo(0.75));
        QVERIFY2(run.item("d1")->intensity < 0.01 * lit, qPrintable(QString::number(run.item("d1")->intensity)));
        QVERIFY(run.runTo(1.6));
        // The edges after the start lie 0.5 s apart.
        QList<double> crossings = edges(run.workspace.scopeCapture().traces.value(QStringLiteral("s1")));
        crossings.removeIf([](double t) { return t < 0.1; });
        QCOMPARE(crossings.size(), 3);
        for (int i = 0; i < crossings.size(); ++i)
            QVERIFY2(qAbs(crossings.at(i) - 0.5 * (i + 1)) <= 0.001, qPrintable(QString::number(crossings.at(i))));
        run.workspace.findChild<QAction *>(QStringLiteral("circuitStop"))->trigger();
        QVERIFY(run.item("d1")->intensity == 0);
    }

    void analogInputDrivesThePwmDuty_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("volts");
        QTest::newRow("quarter") << 0.25 << QStringLiteral("1.25 В");
        QTest::newRow("three quarters") << 0.75 << QStringLiteral("3.75 В");
    }
    void analogInputDrivesThePwmDuty()
    {
        QFETCH(double, position);
        QFETCH(QString, volts);
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document = ledCircuit(
            QStringLiteral("D9"),
            QStringLiteral("void setup() {\n}\n\nvoid loop() {\n  analogWrite(9, analogRead(A0) / 4);\n}\n"));
        document.components.append(part("pot", "potentiometer", QPointF(-300, 0), {{"position", position}}));
        document.wires.append(wire("p1", {"pot", "a"}, {"u1", "GND"}));
        document.wires.append(wire("p2", {"pot", "b"}, {"u1", "5V"}));
        document.wires.append(wire("p3", {"pot", "w"}, {"u1", "A0"}));
        QVERIFY(run.workspace.replaceDocument(document));
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(run.runTo(0.2));
        run.workspace.findChild<QAction *>(QStringLiteral("circuitOutputReadings"))->trigger();
        QVERIFY(run.runTo(0.22));
        auto *table = run.workspace.findChild<QTableWidget *>(QStringLiteral("circuitReadings"));
        QString a0;
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text().endsWith(QStringLiteral(" • A0")) &&
                table->item(row, 0)->text().startsWith(QStringLiteral("Arduino")))
                a0 = table->item(row, 1)->text();
        QCOMPARE(a0, volts);
        const ScopeCapture &capture = run.workspace.scopeCapture();
        const double duty = highShare(capture.traces.value(QStringLiteral("s1")));
        QVERIFY2(qAbs(duty - position) <= 0.03, qPrintable(QString::number(duty)));
        const double lit = litLevel(document, QStringLiteral("D9"), 5);
        QVERIFY2(qAbs(run.item("d1")->intensity - duty * lit) <= 0.1 * lit,
                 qPrintable(QStringLiteral("%1 of %2").arg(run.item("d1")->intensity).arg(lit)));
    }

    void cyrillicSerialStaysWhole()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document = ledCircuit(
            QStringLiteral("D13"),
            QStringLiteral("void setup() {\n  Serial.begin(9600);\n  Serial.print(\"Привет, мир\");\n}\n\n"
                           "void loop() {\n}\n"));
        QVERIFY(run.workspace.replaceDocument(document));
        QVERIFY2(run.start(), qPrintable(run.status()));
        // At 9600 baud a byte takes about 1 ms, so the text arrives over many steps.
        QVERIFY(run.runTo(0.05));
        auto *monitor = run.workspace.findChild<QPlainTextEdit *>(QStringLiteral("arduinoMonitor"));
        QCOMPARE(monitor->toPlainText(), QStringLiteral("Привет, мир"));
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoOpenMessages"))->trigger();
        QCOMPARE(run.status(), QStringLiteral("Сообщения виртуальной платы"));
    }

    void compileErrorMarksItsLine()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        QString sketch;
        for (int line = 1; line < 12; ++line)
            sketch += line == 1 ? QStringLiteral("void setup() {}\n") : line == 2 ? QStringLiteral("void loop() {}\n") : QStringLiteral("\n");
        sketch += QStringLiteral("int broken = ;\n");
        CircuitDocument document;
        document.sources.insert(QStringLiteral("sketch.ino"), sketch);
        QVERIFY(run.workspace.replaceDocument(document));
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoCompile"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(run.status() == QStringLiteral("Не удалось выполнить действие. Смотри сообщение ниже."),
                                 120000);
        auto *log = run.workspace.findChild<QPlainTextEdit *>(QStringLiteral("arduinoLog"));
        QVERIFY(log->toPlainText().contains(QStringLiteral("sketch.ino:12")));
        auto *editor = run.workspace.findChild<studio::CodeEditor *>(QStringLiteral("arduinoEditor_sketch.ino"));
        QVERIFY(editor);
        QVERIFY(editor->diagnostics().contains(12));
        QCOMPARE(editor->diagnostics().size(), 1);
        QVERIFY(run.workspace.findChild<QTabWidget *>(QStringLiteral("circuitOutput"))->isVisible());
    }

    void editDuringBuildMakesItStale()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document;
        document.sources.insert(QStringLiteral("sketch.ino"), blink);
        QVERIFY(run.workspace.replaceDocument(document));
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoCompile"))->trigger();
        QVERIFY(run.workspace.setSourceFile(QStringLiteral("sketch.ino"), blink + QStringLiteral("// edited\n")));
        QTRY_VERIFY_WITH_TIMEOUT(
            run.status() == QStringLiteral("Проект изменён или операция отменена. Запусти сборку ещё раз."), 120000);
    }
};

QTEST_MAIN(BoardRunTest)
#include "tst_boardrun.moc"
