// Board runs end to end: the sketch is built by the stand-in arduino-cli of
// the staged kit and runs in the real AVR helper while the workspace solves
// the circuit. The run clock is driven by the test, so model time advances
// only as far as the test lets it.
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/toolchain/TimeScale.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/ScopeCapture.h"
#include "arduino/workspace/ScopeText.h"
#include "core/Clock.h"
#include "editor/CodeEditor.h"

#include "WorkspaceFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QProcess>
#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QGraphicsRectItem>
#include <QTimer>
#include <QToolButton>

using namespace studio::arduino;

namespace {

// KV_STAGE_DIR is a string macro from the build, joined to the literal at compile time.
// initTestCase skips the tests when the kit is not at this path.
const QString stagedKit = QStringLiteral(KV_STAGE_DIR "/arduino-sdk");

using kvtest::part;

// Gives the wires of these circuits automatic colours. Only `part` is imported from kvtest by
// name, so a plain call to wire in this file comes here.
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
    // The ids are relied on elsewhere: litLevel reads the level of "d1", the traces are looked up
    // under "s1", and the solver's pins are named "u1:" plus the pin.
    document.components = {part("u1", "arduino-uno", QPointF(0, 0)), part("bb", "breadboard-half", QPointF(0, 400)),
                           part("r1", "resistor", QPointF(300, 0), {{"resistance", 220}}),
                           part("d1", "led", QPointF(300, 150)), part("s1", "oscilloscope", QPointF(300, 300))};
    document.wires = {wire("w1", {"u1", pin}, {"r1", "a"}), wire("w2", {"r1", "b"}, {"d1", "p"}),
                      wire("w3", {"d1", "n"}, {"u1", "GND"}), wire("w4", {"s1", "p"}, {"u1", pin}),
                      wire("w5", {"s1", "n"}, {"u1", "GND"})};
    document.sources.insert(QStringLiteral("sketch.ino"), sketch);
    return document;
}

// High from 0 to 0.5 s, low from 0.5 to 1 s, and so on. Tests look at 0.25 s and 0.75 s, the
// middle of a phase, so that a few milliseconds of start-up do not matter.
const QString blink = QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n}\n\nvoid loop() {\n"
                                     "  digitalWrite(13, HIGH);\n  delay(500);\n  digitalWrite(13, LOW);\n"
                                     "  delay(500);\n}\n");

// One workspace and the clock its runs follow. The order of use is waitUntilReady,
// replaceDocument, start, then runTo or runWholeStepsTo. Widgets and actions are found by object
// name and states by the text of the status line, so a change to either in the workspace has to be
// made here too.
struct Run
{
    CircuitWorkspace workspace;
    qint64 clock = 0;

    Run()
    {
        workspace.resize(1200, 800);
        workspace.show();
        // The clock is in nanoseconds: 5000000 is 5 ms. The workspace reads it through `this`, so
        // it stands still unless the test changes `clock`.
        workspace.setRunClock([this] { return clock; });
    }
    QString status() { return workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"))->text(); }
    bool waitUntilReady()
    {
        // The spy exists before the state is asked, so a signal that comes during the wait is
        // counted. The signal alone is not taken as success: isAvailable decides, also when
        // nothing was being prepared.
        ArduinoToolchain *toolchain = workspace.toolchain();
        QSignalSpy ready(toolchain, &ArduinoToolchain::sdkReady);
        if (toolchain->isPreparing() && !ready.wait(120000))
            return false;
        return toolchain->isAvailable();
    }
    bool start()
    {
        // The click starts the build, and the run follows once the status line says the model
        // works. Events have to be processed here, or neither the build's output nor the helper
        // would be handled.
        QTest::mouseClick(workspace.findChild<QToolButton *>(QStringLiteral("arduinoRunButton")), Qt::LeftButton);
        const QDeadlineTimer guard(180000);
        while (status() != QStringLiteral("Виртуальная модель работает") && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Ends at once on a failed or outdated build instead of waiting out the 180 s guard.
            // The caller prints status(), which still holds the reason.
            if (status().startsWith(QStringLiteral("Не удалось")) || status().contains(QStringLiteral("устарела")))
                return false;
        }
        // Asked again because the loop also ends when the guard expires; in that case the result
        // is false.
        return status() == QStringLiteral("Виртуальная модель работает");
    }
    // Lets model time reach `seconds`, the run clock going up 5 ms at a time.
    bool runTo(double seconds)
    {
        const QDeadlineTimer guard(300000);
        // The target is met within 0.1 ms, as model time moves in whole processor cycles and need
        // not land on the decimal value.
        while (workspace.simulatedSeconds() < seconds - 1e-4) {
            // A run that ends by itself, by damage for example, changes the status and gives false
            // here. Tests that expect such an end check for that false.
            if (guard.hasExpired() || status() != QStringLiteral("Виртуальная модель работает"))
                return false;
            // The clock goes on only when the model has caught up within 0.1 ms. With the clock at
            // 10 ms, a model time of 9.95 ms lets it go to 15 ms, while 8 ms leaves it where it
            // is.
            if (workspace.simulatedSeconds() >= clock / 1e9 - 1e-4)
                clock += 5000000;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Moves the run clock 5 ms at a time up to `seconds`, each time until the
    // step that follows has ended (model time at the clock, within half a
    // cycle): the run stops between steps, never inside one.
    bool runWholeStepsTo(double seconds)
    {
        const QDeadlineTimer guard(300000);
        // The half added before the cut to an integer rounds to the nearest nanosecond, so a
        // product a hair under 60000000 still counts as 60 ms. From zero, 0.06 s is twelve turns
        // of 5 ms. The loop counts by the clock and not by model time, so two runs compared with
        // each other get the same number of turns.
        while (clock < qint64(seconds * 1e9 + 0.5)) {
            clock += 5000000;
            // A cycle at 16 MHz lasts 62.5 ns, half of it 31.25 ns; 30 ns stays under that, so a
            // step that still lacks one cycle is not taken as ended.
            while (workspace.simulatedSeconds() < clock / 1e9 - 3e-8) {
                if (guard.hasExpired() || status() != QStringLiteral("Виртуальная модель работает"))
                    return false;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        return true;
    }
    // At each turn of the loop while a step is in flight, a paint of the
    // view long enough for the helper to ask meanwhile.
    QTimer painter;
    // `painter` is declared after the workspace and so destroyed before it: its timer cannot fire
    // into a view that is gone. Call this after start, and stop `painter` before reading counters
    // that should no longer move.
    void paintWhileStepping(DiagramView *view)
    {
        // The sleep runs on the page's own thread, so for 20 ms its event loop handles nothing. A
        // request from the helper in that time has to be answered elsewhere or wait.
        struct SlowItem : QGraphicsRectItem
        {
            using QGraphicsRectItem::QGraphicsRectItem;
            void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { QThread::msleep(20); }
        };
        // Placed at the centre of what the view shows now, so that the item lies in the painted
        // area. The scene owns it once added.
        const QPointF centre = view->mapToScene(view->viewport()->rect().center());
        auto *slow = new SlowItem(centre.x(), centre.y(), 10, 10);
        view->scene()->addItem(slow);
        auto *avr = workspace.findChild<AvrSimulator *>();
        // An interval of zero fires at each turn of the event loop, which lets the handler find a
        // step in flight soon after it began.
        painter.setInterval(0);
        QObject::connect(&painter, &QTimer::timeout, &painter, [avr, view, slow] {
            // Without a reply awaited there is nothing to overlap with, and the sleep would only
            // make the test longer.
            if (!avr->isAwaitingReply())
                return;
            slow->update();
            // repaint draws before it returns, unlike update, so the sleep falls in the time the
            // reply is still awaited.
            view->viewport()->repaint();
        });
        painter.start();
    }
    // Null for an unknown id. Tests look the item up anew for each use instead of keeping the
    // pointer while the document or the run changes.
    PartItem *item(const QString &id)
    {
        for (QGraphicsItem *i : workspace.findChild<DiagramView *>(QStringLiteral("circuitView"))->scene()->items())
            if (auto *p = dynamic_cast<PartItem *>(i); p && p->id == id)
                return p;
        return nullptr;
    }
};

// The level the solver itself gives the LED when `pin` is held at `volts`, with no time passing
// and no pull-ups. Tests measure against it instead of a fixed number, so they follow the LED's
// model. A circuit without "d1" gives 0.
double litLevel(const CircuitDocument &document, const QString &pin, double volts)
{
    CircuitSolver solver;
    return solver.solve(document, {{QStringLiteral("u1:") + pin, volts}}, 0, {}).values.value(QStringLiteral("d1"));
}

// Rising and falling crossings of 2.5 V along a trace.
QList<double> edges(const std::deque<QPointF> &trace)
{
    QList<double> times;
    // A sample of exactly 2.5 V counts as high. The time recorded is that of the first sample past
    // the crossing, not an interpolated one: levels 0, 5, 5, 0 at times 0, 1, 2, 3 give 1 and 3.
    // Traces of fewer than two samples give an empty list.
    for (size_t i = 1; i < trace.size(); ++i)
        if ((trace[i - 1].y() < 2.5) != (trace[i].y() < 2.5))
            times.append(trace[i].x());
    return times;
}

// Two runs of the bus LCD circuit: the LCD's text and the probe's trace the same.
void sameLcdRuns(const std::deque<QPointF> (&traces)[2], const QString (&texts)[2])
{
    // First the runs are shown to have done something: two empty texts and two flat traces would
    // be equal as well.
    QVERIFY2(texts[0].startsWith(QLatin1String("Hi")), qPrintable(texts[0]));
    QCOMPARE(texts[1], texts[0]);
    QVERIFY2(edges(traces[0]).size() >= 100, qPrintable(QString::number(edges(traces[0]).size())));
    // The sizes are compared before the loop, which indexes both traces by the length of the
    // first.
    QCOMPARE(traces[1].size(), traces[0].size());
    // The coordinates are compared one by one as doubles because QPointF's own == is a fuzzy
    // comparison, and the runs must agree to the last bit. The index printed on failure shows
    // where they part.
    for (size_t i = 0; i < traces[0].size(); ++i)
        QVERIFY2(traces[1][i].x() == traces[0][i].x() && traces[1][i].y() == traces[0][i].y(),
                 qPrintable(QString::number(i)));
}

// The share of time above 2.5 V between the first and the last rising edge
// of a trace: whole PWM periods only.
double highShare(const std::deque<QPointF> &trace)
{
    QList<size_t> rising;
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i - 1].y() < 2.5 && trace[i].y() >= 2.5)
            rising.append(i);
    // One rising edge or none bounds no whole period. The -1 lies far from any duty, so the
    // caller's tolerance check fails on it.
    if (rising.size() < 2)
        return -1;
    double high = 0;
    // Each interval counts by the level at its start. Levels 0, 5, 5, 0, 0, 5 at times 0 to 5 rise
    // at 1 and 5; the intervals 1-2 and 2-3 are high, so the share is 2 of 4, or 0.5.
    for (size_t i = rising.first() + 1; i <= rising.last(); ++i)
        if (trace[i - 1].y() >= 2.5)
            high += trace[i].x() - trace[i - 1].x();
    return high / (trace[rising.last()].x() - trace[rising.first()].x());
}

// Bright pixels of the LED's hue in an image: the glow of a lit LED.
int litPixels(const QImage &image, const QColor &led)
{
    int count = 0;
    const int hue = led.hsvHue();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.hsvHue() - hue);
            // Hue is a circle: 350 and 10 differ by 340 one way and 20 the other, and the smaller
            // counts. Greys have hue -1 and are left out first; the bounds on saturation and value
            // drop pale and dim pixels, so a dark part of the LED's colour is not taken for glow.
            if (c.hsvHue() >= 0 && std::min(d, 360 - d) <= 20 && c.hsvSaturation() > 60 && c.value() > 200)
                ++count;
        }
    }
    return count;
}

// Pixels within a small distance of a colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: 10, 10 and 4 make 24 and count, 10, 10
            // and 5 do not. This takes in slight blending at the edges of a drawn line.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                <= 24)
                ++count;
        }
    }
    return count;
}

int distinctColours(const QImage &image)
{
    // Looks at every second pixel in both directions, a quarter of the image, which is enough to
    // tell a drawn page from a blank one.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The grab as an image; kept in KV_SCREENSHOT_DIR when that is set.
QImage grabbed(QWidget *widget, const QString &name)
{
    // One pixel format for the grabs, without alpha, so that comparing two images or counting
    // their colours depends on the colours alone.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray folder = qgetenv("KV_SCREENSHOT_DIR");
    // Unset and empty both mean that nothing is kept. The folder has to exist, since saving an
    // image does not create it, and the outcome of the save does not affect the test.
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace

// Each test builds its own Run, so no workspace is carried from one to the next. What they share
// is the environment set in initTestCase and the toolchain's files under `state`, which go with
// the test object.
class BoardRunTest : public QObject
{
    Q_OBJECT
    QTemporaryDir state;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without the kit reports
        // skipped tests and not failures.
        if (!QFileInfo::exists(stagedKit + QStringLiteral("/KELVARIS_BUNDLED_SDK.json")))
            QSKIP("no staged Arduino SDK kit (arduino-core-avr missing)");
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
        // Static, so the folder outlives this function: the settings path stays in force for the
        // whole process. setPath does not reach QSettings objects that already exist, so it has to
        // come before the first workspace.
        static QTemporaryDir settingsHome;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("KelvarisTests"));
        // GCC reads several of these to find headers, libraries and its own programs. A value from
        // the caller's shell could change what the sketches are built with, so they are removed
        // before a tool is started.
        for (const char *name : {"KELVARIS_ARDUINO_BUNDLE", "CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH",
                                 "LIBRARY_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH"})
            qunsetenv(name);
        // The toolchain's state goes into the temporary folder, so libraries installed by a test
        // do not reach the user's own and do not stay for the next time.
        qputenv("KELVARIS_ARDUINO_STATE_HOME", state.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("KELVARIS_ARDUINO_SDK", stagedKit.toLocal8Bit());
        // Tests that put a proxy between page and helper change this variable and set it back to
        // this same value when they end.
        qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER);
        // A loaded machine: the studio's limits on the helper's replies and
        // the kit's tools made twelve times as long.
        studio::arduino::setWaitScale(12);
    }

    void blinkLightsTheLedAndTheTrace()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        const CircuitDocument document = ledCircuit(QStringLiteral("D13"), blink);
        QVERIFY(run.workspace.replaceDocument(document));
        // A free-running window of 2 s, set in the scope's dialog.
        QTimer::singleShot(0, this, [] {
            // The click further down opens a modal dialog and returns only when that is closed.
            // The timer is therefore set before the click and fires in the dialog's own event
            // loop, where this code fills the fields in and presses OK.
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == QLatin1String("scopeSettingsDialog"));
            auto *duration = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("scopeCaptureDuration"));
            // The field is in milliseconds, the setting in seconds: 2000 here is the 2.0 checked
            // after the dialog has closed.
            duration->setValue(2000);
            // Read after the duration has been entered, so it is the limit in force for a window
            // of 2 s.
            QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("scopeSampleRate"))->maximum(), 24999);
            dialog->findChild<QComboBox *>(QStringLiteral("scopeTriggerEdge"))->setCurrentIndex(0);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(run.workspace.findChild<QPushButton *>(QStringLiteral("scopeSettings")), Qt::LeftButton);
        QCOMPARE(run.workspace.scopeCapture().settings.duration, 2.0);
        QVERIFY2(run.start(), qPrintable(run.status()));
        const double lit = litLevel(document, QStringLiteral("D13"), 5);
        // With a reference of 0 the tolerances below would be 0 too, and an LED that never lights
        // would pass the first check.
        QVERIFY(lit > 0);
        QVERIFY(run.runTo(0.25));
        // At 0.25 s the pin is in the middle of its first high half second.
        QVERIFY2(qAbs(run.item("d1")->intensity - lit) <= 0.01 * lit,
                 qPrintable(QString::number(run.item("d1")->intensity)));
        QVERIFY(run.runTo(0.75));
        // At 0.75 s the pin has been low for a quarter of a second, so next to nothing of the lit
        // level may be left.
        QVERIFY2(run.item("d1")->intensity < 0.01 * lit, qPrintable(QString::number(run.item("d1")->intensity)));
        QVERIFY(run.runTo(1.6));
        // The edges after the start lie 0.5 s apart.
        QList<double> crossings = edges(run.workspace.scopeCapture().traces.value(QStringLiteral("s1")));
        // Drops the first rise, when the pin goes high right after the start. By 1.6 s there
        // remain the fall at 0.5, the rise at 1.0 and the fall at 1.5; the next rise, at 2.0, lies
        // beyond the run.
        crossings.removeIf([](double t) { return t < 0.1; });
        QCOMPARE(crossings.size(), 3);
        // Index 0 is expected at 0.5 s, 1 at 1.0 s and 2 at 1.5 s, each within 1 ms.
        for (int i = 0; i < crossings.size(); ++i)
            QVERIFY2(qAbs(crossings.at(i) - 0.5 * (i + 1)) <= 0.001, qPrintable(QString::number(crossings.at(i))));
        run.workspace.findChild<QAction *>(QStringLiteral("circuitStop"))->trigger();
        // Exactly 0: stopping clears the shown level at once and does not let it fade.
        QVERIFY(run.item("d1")->intensity == 0);
    }

    void screenshotsOfARun()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        const CircuitDocument document = ledCircuit(QStringLiteral("D13"), blink);
        QVERIFY(run.workspace.replaceDocument(document));
        // The circuit tab has to be the current one and the view fitted before the first grab, so
        // that all pictures of the page show the same area.
        run.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
        run.workspace.findChild<QAction *>(QStringLiteral("circuitFit"))->trigger();
        QWidget *page = run.workspace.findChild<QWidget *>(QStringLiteral("circuitAssemblyPage"));
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(run.runTo(0.25));
        // The colour comes from the part's own parameters, so the search for the glow follows the
        // catalogue's default. An invalid colour has no hue and would make litPixels meaningless,
        // hence the check.
        const QColor led = QColor::fromString(run.item("d1")->parameters.value(QLatin1String("color")).toString());
        QVERIFY(led.isValid());
        // Pending updates are handled before each grab, so the picture shows the state just set
        // and not the one before.
        QCoreApplication::processEvents();
        const QImage darkLit = grabbed(page, QStringLiteral("assembly-dark-lit"));
        run.workspace.setLightTheme(true);
        QCoreApplication::processEvents();
        const QImage lightLit = grabbed(page, QStringLiteral("assembly-light-lit"));
        run.workspace.findChild<QAction *>(QStringLiteral("circuitOutputScope"))->trigger();
        QCoreApplication::processEvents();
        QWidget *scope = run.workspace.findChild<QTabWidget *>(QStringLiteral("circuitOutput"))->currentWidget();
        const QImage trace = grabbed(scope, QStringLiteral("scope-light"));
        // The stop comes while the light theme is on, so that each theme ends up with a lit and an
        // unlit picture of the same page.
        run.workspace.findChild<QAction *>(QStringLiteral("circuitStop"))->trigger();
        QCoreApplication::processEvents();
        const QImage lightDark = grabbed(page, QStringLiteral("assembly-light-unlit"));
        run.workspace.setLightTheme(false);
        QCoreApplication::processEvents();
        const QImage darkUnlit = grabbed(page, QStringLiteral("assembly-dark-unlit"));

        // A blank or barely drawn widget has few colours; more than 50 shows that parts, grid or
        // trace were painted.
        for (const QImage *image : {&darkLit, &lightLit, &trace})
            QVERIFY2(distinctColours(*image) > 50, qPrintable(QString::number(distinctColours(*image))));
        // The themes differ, and each lit picture holds the LED's glow that
        // the same picture after the stop does not.
        QVERIFY(darkLit != lightLit);
        // Other things in the picture may share the LED's hue. They are in both pictures, so only
        // the excess of more than 40 pixels in the lit one counts as glow.
        QVERIFY2(litPixels(darkLit, led) > litPixels(darkUnlit, led) + 40,
                 qPrintable(QStringLiteral("%1 %2").arg(litPixels(darkLit, led)).arg(litPixels(darkUnlit, led))));
        QVERIFY2(litPixels(lightLit, led) > litPixels(lightDark, led) + 40,
                 qPrintable(QStringLiteral("%1 %2").arg(litPixels(lightLit, led)).arg(litPixels(lightDark, led))));
        const QColor traceColour = scopeTraceColor(0, true);
        QVERIFY2(pixelsNear(trace, traceColour) > 30, qPrintable(QString::number(pixelsNear(trace, traceColour))));
    }

    void analogInputDrivesThePwmDuty_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("volts");
        // With 5 V across the potentiometer, a quarter gives 1.25 V, which analogRead turns into
        // about 256 of 1024; divided by 4 that is 64, and analogWrite of 64 is high for about a
        // quarter of the time. Three quarters goes the same way over 3.75 V, about 768 and 192.
        // The duty can therefore be checked against the position itself.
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
        // Starts at 0.5, which is neither row's value, so the checks pass only when the entry in
        // the popover has reached the document.
        document.components.append(part("pot", "potentiometer", QPointF(-300, 0), {{"position", 0.5}}));
        document.wires.append(wire("p1", {"pot", "a"}, {"u1", "GND"}));
        document.wires.append(wire("p2", {"pot", "b"}, {"u1", "5V"}));
        document.wires.append(wire("p3", {"pot", "w"}, {"u1", "A0"}));
        QVERIFY(run.workspace.replaceDocument(document));
        // The wiper is set in the popover, in percent, by keys.
        run.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
        run.item("pot")->setSelected(true);
        QDoubleSpinBox *box = nullptr;
        // The box is looked up again on each try, since the popover appears some time after the
        // part is selected. The assignment inside the condition keeps the pointer that was found.
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = run.workspace.findChild<QDoubleSpinBox *>(QStringLiteral("parameter_position"))), 60000);
        box->setFocus();
        box->selectAll();
        // selectAll before typing replaces the old number instead of adding to it. The field is in
        // percent and the parameter a share: 25 typed here must become 0.25. Return commits the
        // entry.
        QTest::keyClicks(box, QString::number(position * 100));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(run.workspace.document().component("pot")->parameters.value("position").toDouble(), position);
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(run.runTo(0.2));
        // The table is opened in the middle of the run and the model goes on for another 20 ms, so
        // that a reading is made while the table is shown.
        run.workspace.findChild<QAction *>(QStringLiteral("circuitOutputReadings"))->trigger();
        QVERIFY(run.runTo(0.22));
        auto *table = run.workspace.findChild<QTableWidget *>(QStringLiteral("circuitReadings"));
        QString a0;
        // Both ends of the name are checked because other parts have rows as well. When no row
        // matches, `a0` stays empty and the comparison fails.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text().endsWith(QStringLiteral(" • A0"))
                && table->item(row, 0)->text().startsWith(QStringLiteral("Arduino")))
                a0 = table->item(row, 1)->text();
        QCOMPARE(a0, volts);
        const ScopeCapture &capture = run.workspace.scopeCapture();
        const double duty = highShare(capture.traces.value(QStringLiteral("s1")));
        // Rounding in the converter and in the division by 4 shifts the duty by less than one per
        // cent; 0.03 leaves room for that and for the spacing of the samples.
        QVERIFY2(qAbs(duty - position) <= 0.03, qPrintable(QString::number(duty)));
        const double lit = litLevel(document, QStringLiteral("D9"), 5);
        // The shown level is an average over PWM periods, so a duty of 0.25 should give a quarter
        // of the steady level. The tolerance is a tenth of the full level, not of the expected
        // one.
        QVERIFY2(qAbs(run.item("d1")->intensity - duty * lit) <= 0.1 * lit,
                 qPrintable(QStringLiteral("%1 of %2").arg(run.item("d1")->intensity).arg(lit)));
    }

    // An ultrasonic part (not wired) makes the run reactive: the helper asks
    // for inputs every 20 µs. Whether the solver repeats its records or
    // solves each exchange in full, the probe sees the same trace, sample for
    // sample, and the LED the same level.
    void reactiveRunSameWithoutRepeats_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("loop");
        QTest::addColumn<int>("minEdges"); // in the scope's 20 ms window
        // True demands at least one repeat. False demands nothing: the run with repeats allowed is
        // then not asked how often it used them.
        QTest::addColumn<bool>("repeated");
        // PWM on an Uno's pin 9 runs at about 490 Hz, so 20 ms hold nearly ten periods or some 19
        // edges. The least number asked, 16, leaves room for where the window begins.
        QTest::newRow("steady PWM") << QStringLiteral("D9") << QStringLiteral("analogWrite(9, 100);") << 16 << true;
        // D2 is wired to D9: D13 follows D9's level as read, so the inputs
        // sent back move with every PWM edge.
        QTest::newRow("an input follows PWM")
            << QStringLiteral("D13") << QStringLiteral("analogWrite(9, 100);\n  digitalWrite(13, digitalRead(2));")
            << 16 << true;
        // The outputs change between almost every two exchanges.
        QTest::newRow("toggling every exchange")
            << QStringLiteral("D13") << QStringLiteral("digitalWrite(13, !digitalRead(13));") << 1000 << false;
    }
    void reactiveRunSameWithoutRepeats()
    {
        QFETCH(QString, pin);
        QFETCH(QString, loop);
        QFETCH(int, minEdges);
        QFETCH(bool, repeated);
        CircuitDocument document = ledCircuit(
            pin, QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n  pinMode(2, INPUT);\n}\n\nvoid loop() {\n  ")
                     + loop + QStringLiteral("\n}\n"));
        document.components.append(part("us", "ultrasonic-three-pin", QPointF(-300, 300)));
        document.wires.append(wire("m1", {"u1", "D9"}, {"u1", "D2"}));
        // A second LED, on the other pin.
        const QString other = pin == QLatin1String("D9") ? QStringLiteral("D13") : QStringLiteral("D9");
        document.components.append(part("r2", "resistor", QPointF(450, 0), {{"resistance", 220}}));
        document.components.append(part("d2", "led", QPointF(450, 150)));
        document.wires.append(wire("m2", {"u1", other}, {"r2", "a"}));
        document.wires.append(wire("m3", {"r2", "b"}, {"d2", "p"}));
        document.wires.append(wire("m4", {"d2", "n"}, {"u1", "GND"}));
        std::deque<QPointF> traces[2];
        double levels[2] = {0, 0};
        double otherLevels[2] = {0, 0};
        // The flag also indexes the arrays: [1] is the run with repeats, [0] the one that solves
        // in full. Each gets a new Run, so the second inherits nothing from the first.
        for (const bool repeats : {true, false}) {
            Run run;
            QVERIFY(run.waitUntilReady());
            QVERIFY(run.workspace.replaceDocument(document));
            run.workspace.setSolverRepeats(repeats);
            QVERIFY2(run.start(), qPrintable(run.status()));
            // Twelve whole steps in both runs. Stopping inside a step could leave one trace longer
            // than the other although the model did the same.
            QVERIFY2(run.runWholeStepsTo(0.06), qPrintable(run.status()));
            traces[repeats] = run.workspace.scopeCapture().traces.value(QStringLiteral("s1"));
            // Read before the stop, which sets the shown levels to 0.
            levels[repeats] = run.item("d1")->intensity;
            otherLevels[repeats] = run.item("d2")->intensity;
            run.workspace.stopSimulation();
            // With repeats switched off the count has to be 0; otherwise the two runs would not
            // differ in what the test compares.
            if (!repeats)
                QCOMPARE(run.workspace.solverRepeatCount(), 0);
            else if (repeated)
                QVERIFY(run.workspace.solverRepeatCount() > 0);
        }
        QVERIFY2(edges(traces[1]).size() >= minEdges, qPrintable(QString::number(edges(traces[1]).size())));
        QCOMPARE(traces[1].size(), traces[0].size());
        for (size_t i = 0; i < traces[0].size(); ++i)
            QVERIFY2(traces[1][i].x() == traces[0][i].x() && traces[1][i].y() == traces[0][i].y(),
                     qPrintable(QString::number(i)));
        // The level is the one last shown, a few milliseconds of model time
        // apart between the runs.
        const double lit = litLevel(document, pin, 5);
        // The LED on the probed pin must also be visibly lit, so that two dark LEDs do not pass as
        // equal.
        QVERIFY2(levels[0] > 0.1 * lit && qAbs(levels[1] - levels[0]) <= 0.1 * lit,
                 qPrintable(QStringLiteral("%1 and %2").arg(levels[1]).arg(levels[0])));
        // No least level is asked here: with steady PWM on D9 nothing writes D13, and its LED is
        // rightly dark in both runs.
        QVERIFY2(qAbs(otherLevels[1] - otherLevels[0]) <= 0.1 * lit,
                 qPrintable(QStringLiteral("%1 and %2").arg(otherLevels[1]).arg(otherLevels[0])));
    }

    // An I2C LCD: with the bus table the helper answers the bus's pin
    // exchanges itself and the page solves them afterwards; the probe on SDA
    // sees the same trace, sample for sample, and the LCD the same text as
    // with every exchange asked.
    // An Uno writing "Hi" to an I2C LCD over 4.7 kOhm pull-ups, then
    // sending it the home command every millisecond; a probe on SDA.
    static CircuitDocument busLcdCircuit()
    {
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("u1", "arduino-uno", QPointF(0, 0)), part("lcd", "lcd-16x2-i2c", QPointF(400, 0)),
                               part("rd", "resistor", QPointF(300, 200), {{"resistance", 4700}}),
                               part("rc", "resistor", QPointF(300, 300), {{"resistance", 4700}}),
                               part("s1", "oscilloscope", QPointF(300, 400))};
        // Each bus line has its own resistor to 5 V, "rd" on A4 and "rc" on A5: the devices only
        // pull the lines low, and the resistors bring them back up.
        document.wires = {wire("w1", {"u1", "A4"}, {"lcd", "SDA"}), wire("w2", {"u1", "A5"}, {"lcd", "SCL"}),
                          wire("w3", {"u1", "5V"}, {"lcd", "VCC"}), wire("w4", {"u1", "GND"}, {"lcd", "GND"}),
                          wire("w5", {"u1", "5V"}, {"rd", "a"}),    wire("w6", {"rd", "b"}, {"u1", "A4"}),
                          wire("w7", {"u1", "5V"}, {"rc", "a"}),    wire("w8", {"rc", "b"}, {"u1", "A5"}),
                          wire("w9", {"s1", "p"}, {"u1", "A4"}),    wire("w10", {"s1", "n"}, {"u1", "GND"})};
        // Each byte goes out as two halves, and each half is written twice. For 'H', 0x48, the
        // first half is 4: b is 0x40 | 0x08 | 1 = 0x49, sent as 0x4D and then 0x49. The second
        // half is 8 and goes out as 0x8D and 0x89. The loop keeps the bus busy for the rest of the
        // run without changing the text.
        document.sources.insert(
            QStringLiteral("sketch.ino"),
            QStringLiteral("#include <Wire.h>\n"
                           "void nibble(uint8_t n, bool data) {\n"
                           "  const uint8_t b = uint8_t(n << 4) | 0x08 | (data ? 1 : 0);\n"
                           "  Wire.beginTransmission(0x27);\n  Wire.write(b | 0x04);\n  Wire.write(b);\n"
                           "  Wire.endTransmission();\n}\n"
                           "void send(uint8_t v, bool data) {\n  nibble(v >> 4, data);\n  nibble(v & 0x0F, data);\n}\n"
                           "void setup() {\n  Wire.begin();\n  delay(50);\n"
                           "  nibble(3, false);\n  delay(5);\n  nibble(3, false);\n  delayMicroseconds(150);\n"
                           "  nibble(3, false);\n  nibble(2, false);\n"
                           "  send(0x28, false);\n  send(0x0C, false);\n  send(0x01, false);\n  delay(2);\n"
                           "  send(0x06, false);\n  send('H', true);\n  send('i', true);\n}\n"
                           "void loop() {\n  send(0x02, false);\n  delay(1);\n}\n"));
        return document;
    }

    void i2cRunSameWithBusTable()
    {
        const CircuitDocument document = busLcdCircuit();
        std::deque<QPointF> traces[2];
        QString texts[2];
        for (const bool table : {false, true}) {
            // the display's frames come from this clock: the text read is
            // the run's latest, however fast the run went
            studio::ManualClock display;
            Run run;
            // With a clock the test holds, a frame falls due when the test says so and not after
            // some real time. The clock is declared before the Run and so outlives it.
            run.workspace.setDisplayClock(&display);
            QVERIFY(run.waitUntilReady());
            QVERIFY(run.workspace.replaceDocument(document));
            auto *avr = run.workspace.findChild<AvrSimulator *>();
            QVERIFY(avr);
            // Set before the start, so that the run begins in the wanted mode; the check after the
            // start confirms that it did.
            avr->setBusTableOffered(table);
            QVERIFY2(run.start(), qPrintable(run.status()));
            QCOMPARE(avr->isBusTableOn(), table);
            // The delays in the sketch's setup alone take 57 ms, so at 80 ms the text has been
            // written and the loop is sending its home commands.
            QVERIFY2(run.runWholeStepsTo(0.08), qPrintable(run.status()));
            // One comparison for both runs: with the table more than 100 exchanges must have gone
            // through it, without it the count must stay at 100 or less.
            QCOMPARE(avr->busTableExchanges() > 100, table);
            // Makes a frame due and lets the page show it, so that the LCD's text read below is
            // that of the last step.
            display.advance(16);
            QCoreApplication::processEvents();
            traces[table] = run.workspace.scopeCapture().traces.value(QStringLiteral("s1"));
            texts[table] = run.item("lcd")->liveState.value(QLatin1String("_displayText")).toString();
            run.workspace.stopSimulation();
            // The workspace lets go of the test's clock while both still exist.
            run.workspace.setDisplayClock(nullptr);
        }
        sameLcdRuns(traces, texts);
    }

    // While the circuit view paints, the helper's requests and its steps'
    // ends are answered on a thread of their own: the run is the same,
    // sample for sample, as a run whose page is never painted.
    void i2cRunSameServedWhilePainting()
    {
        const CircuitDocument document = busLcdCircuit();
        std::deque<QPointF> traces[2];
        QString texts[2];
        for (const bool painted : {false, true}) {
            studio::ManualClock display;
            Run run;
            run.workspace.setDisplayClock(&display);
            // A hidden workspace gets no paint events, which makes this the reference run. Model
            // time is driven by the run clock and goes on all the same.
            if (!painted)
                run.workspace.hide();
            QVERIFY(run.waitUntilReady());
            QVERIFY(run.workspace.replaceDocument(document));
            auto *avr = run.workspace.findChild<AvrSimulator *>();
            auto *view = run.workspace.findChild<DiagramView *>(QStringLiteral("circuitView"));
            QVERIFY(avr && view);
            // the assembly page, where the pupil watches the parts
            run.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
            // Guards the set-up: the painted run needs the view on screen after the change of tab,
            // and the other needs it hidden.
            QCOMPARE(view->isVisible(), painted);
            QVERIFY2(run.start(), qPrintable(run.status()));
            // Both runs use the shared exchange, so painting is the one thing that differs between
            // them.
            QCOMPARE(avr->isExchangeShared(), true);
            if (painted)
                run.paintWhileStepping(view);
            QVERIFY2(run.runWholeStepsTo(0.08), qPrintable(run.status()));
            // The timer is stopped before the counters and the trace are read, so no further slow
            // paint falls between the readings.
            run.painter.stop();
            // Some requests must have been answered on the other thread in the painted run, and
            // not one in the hidden run. The same holds for the ends of steps.
            QCOMPARE(avr->apartExchanges() > 0, painted);
            QCOMPARE(avr->apartSteps() > 0, painted);
            display.advance(16);
            QCoreApplication::processEvents();
            traces[painted] = run.workspace.scopeCapture().traces.value(QStringLiteral("s1"));
            texts[painted] = run.item("lcd")->liveState.value(QLatin1String("_displayText")).toString();
            run.workspace.stopSimulation();
            run.workspace.setDisplayClock(nullptr);
        }
        sameLcdRuns(traces, texts);
    }

    // Every line the page sent the helper, logged by a stand-in between
    // them, against a loop that keys each pin by name and solves the
    // helper's requests in the order they came: the inputs of each step
    // request and io reply, and each I2C reply, must be the same.
    void exchangesEqualANamedLoop_data()
    {
        QTest::addColumn<int>("circuit");
        QTest::addColumn<double>("seconds");
        // Reactive (an ultrasonic part): D13 toggles each loop, D2 turns
        // between an input with its pull-up and a low output, D12 follows it.
        QTest::newRow("outputs and pull-ups turning") << 0 << 0.02;
        // The bus pins turn between driven low and pulled up; I2C requests.
        QTest::newRow("I2C LCD") << 1 << 0.06;
        // As the first, and from the 40th loop on D7 too: a pin no request
        // named before comes while the drive in force is a kept one.
        QTest::newRow("a pin first driven mid-run") << 2 << 0.02;
    }
    void exchangesEqualANamedLoop()
    {
        QFETCH(int, circuit);
        QFETCH(double, seconds);
        // The proxy is a Python script, so without the interpreter there is nothing to run between
        // page and helper.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        CircuitDocument document = busLcdCircuit();
        if (circuit == 0 || circuit == 2) {
            // `++n == 40` makes D7 an output in the 40th loop, and `n > 40` writes to it from the
            // 41st on. Until then no request names D7 as an output.
            const QString late = circuit == 2 ? QStringLiteral("  static int n = 0;\n  if (++n == 40)\n"
                                                               "    pinMode(7, OUTPUT);\n  if (n > 40)\n"
                                                               "    digitalWrite(7, on);\n")
                                              : QString();
            document = ledCircuit(
                QStringLiteral("D13"),
                QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n  pinMode(12, OUTPUT);\n}\n\n"
                               "void loop() {\n  const bool on = !digitalRead(13);\n"
                               "  digitalWrite(13, on);\n  if (on) {\n    pinMode(2, INPUT_PULLUP);\n"
                               "  } else {\n    pinMode(2, OUTPUT);\n    digitalWrite(2, LOW);\n  }\n")
                    + late + QStringLiteral("  digitalWrite(12, digitalRead(2));\n  delayMicroseconds(30);\n}\n"));
            document.components.append(part("us", "ultrasonic-three-pin", QPointF(-300, 300)));
            // A load from D2 to ground. While D2 is an input with its pull-up, its voltage is set
            // by the two resistances and lies between the rails, which makes a more telling number
            // to compare than a plain 0 or 5 V.
            document.components.append(part("r2", "resistor", QPointF(450, 0), {{"resistance", 10000}}));
            document.wires.append(wire("m1", {"u1", "D2"}, {"r2", "a"}));
            document.wires.append(wire("m2", {"r2", "b"}, {"u1", "GND"}));
        }
        QTemporaryDir dir;
        const QString proxy = dir.filePath(QStringLiteral("line_log_proxy.py"));
        const QString logPath = dir.filePath(QStringLiteral("lines.log"));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/tests/arduino/workspace/data/line_log_proxy.py"), proxy));
        // The script is started in the helper's place as a program of its own, so the copy has to
        // be executable.
        QVERIFY(QFile::setPermissions(proxy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("KV_REAL_AVR_HELPER", KV_AVR_HELPER);
        qputenv("KV_LINE_LOG", logPath.toLocal8Bit());
        // Set before the Run is made, so that this run starts the proxy. The two variables before
        // it tell the script which helper to start and where to write its log.
        qputenv("KELVARIS_AVR_HELPER", proxy.toLocal8Bit());
        // Runs on each way out, including the early return of a failed check, so the tests that
        // follow get the real helper back.
        const auto restore = qScopeGuard([] { qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER); });
        {
            // The inner block destroys the workspace before the log is opened, so the log is read
            // when the run is over.
            Run run;
            QVERIFY(run.waitUntilReady());
            QVERIFY(run.workspace.replaceDocument(document));
            auto *avr = run.workspace.findChild<AvrSimulator *>();
            QVERIFY(avr);
            avr->setSharedExchangeOffered(false); // the lines pass through the stand-in
            QVERIFY2(run.start(), qPrintable(run.status()));
            QVERIFY2(run.runWholeStepsTo(seconds), qPrintable(run.status()));
            run.workspace.stopSimulation();
        }
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');

        CircuitSolver solver;
        // The reference begins like a run: nothing driven, no time passed. From here `last` is the
        // state the page is expected to answer from.
        CircuitSolution last = solver.solve(document, {}, 0, {});
        QMap<QString, double> outputs, pullups;
        double frequency = 16e6;
        QJsonObject i2cReply;
        // The helper names pins "D13", the solver "u1:D13"; the prefix is added here and nowhere
        // else in the loop.
        const auto keyed = [](const QJsonObject &pins) {
            QMap<QString, double> out;
            for (auto it = pins.begin(); it != pins.end(); ++it)
                out.insert(QStringLiteral("u1:") + it.key(), it.value().toDouble());
            return out;
        };
        // The order matters. Time since the last request passed under the old outputs, so it is
        // solved with them first: 320 cycles at 16 MHz are 20 µs. Only then do the new outputs
        // take over. The other way round, the elapsed time would be charged to a drive that had
        // not yet begun.
        const auto step = [&](const QJsonObject &request) {
            const double cycles = request.value(QLatin1String("cycles")).toDouble();
            if (cycles > 0)
                last = solver.solve(document, outputs, cycles / frequency, pullups);
            const QMap<QString, double> o = keyed(request.value(QLatin1String("outputs")).toObject());
            const QMap<QString, double> p = keyed(request.value(QLatin1String("pullups")).toObject());
            // Unchanged outputs and pull-ups need no new settling; `last` then stays the result of
            // the elapsed time.
            if (o != outputs || p != pullups) {
                outputs = o;
                pullups = p;
                last = solver.settle(document, outputs, pullups);
            }
        };
        const auto sameInputs = [&](const QJsonObject &sent) {
            const QMap<QString, double> expected = boardPinVoltages(document, QStringLiteral("u1"), last.voltages);
            // Equal sizes together with each expected key being found mean the two sets of pins
            // are the same, with none extra in what was sent. The values must be equal exactly,
            // without a tolerance.
            if (sent.size() != expected.size())
                return false;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (!sent.contains(it.key()) || !(sent.value(it.key()).toDouble() == it.value()))
                    return false;
            }
            return true;
        };
        int inputsCompared = 0, i2cCompared = 0, settles = 0, lateDriven = 0;
        QMap<QString, double> lastOutputs;
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QByteArray &line = lines.at(n);
            // Splitting at line ends leaves an empty piece after the last one; pieces too short to
            // hold a direction mark and an object are passed over.
            if (line.size() < 2)
                continue;
            // The first character tells the direction, '>' for lines from the helper, and the rest
            // is the JSON object.
            const QJsonObject object = QJsonDocument::fromJson(line.mid(1)).object();
            const QString at = QStringLiteral("line %1: ").arg(n + 1) + QString::fromUtf8(line.left(300));
            if (line.at(0) == '>') {
                const QString event = object.value(QLatin1String("event")).toString();
                if (event == QLatin1String("ready"))
                    frequency = object.value(QLatin1String("frequency")).toDouble(16e6);
                else if (event == QLatin1String("io")) {
                    // An io event carries its cycles, outputs and pull-ups inside "request", while
                    // a step event has them at its top level. Both go through the same `step`.
                    const QJsonObject request = object.value(QLatin1String("request")).toObject();
                    if (request.value(QLatin1String("outputs")).toObject().contains(QLatin1String("D7")))
                        ++lateDriven;
                    step(request);
                } else if (event == QLatin1String("step"))
                    step(object);
                else if (event == QLatin1String("i2c"))
                    i2cReply = solver.transferI2c(document, QStringLiteral("u1"),
                                                  object.value(QLatin1String("request")).toObject());
                // Counts changes of the outputs; a request that changes pull-ups alone is replayed
                // but does not add to the count.
                if (outputs != lastOutputs) {
                    lastOutputs = outputs;
                    ++settles;
                }
                continue;
            }
            const QString op = object.value(QLatin1String("op")).toString();
            if (op == QLatin1String("step") || op == QLatin1String("io-reply")) {
                // The helper's lines before this one have been replayed already, so `last` is the
                // state this line's inputs have to come from. That is why the log is read strictly
                // in order.
                QVERIFY2(sameInputs(object.value(QLatin1String("inputs")).toObject()), qPrintable(at));
                ++inputsCompared;
            } else if (op == QLatin1String("i2c-reply")) {
                // The reply is compared with the one worked out at the latest I2C request. A
                // missing "data" reads as 255 on both sides, so two replies without it agree, and
                // a reply without it matches one that says 255.
                QCOMPARE(object.value(QLatin1String("ack")), i2cReply.value(QLatin1String("ack")));
                QCOMPARE(object.value(QLatin1String("data")).toInt(255),
                         i2cReply.value(QLatin1String("data")).toInt(255));
                ++i2cCompared;
            }
        }
        // Least counts, so that a nearly empty log cannot pass because it held nothing to disagree
        // with.
        QVERIFY2(inputsCompared > 200, qPrintable(QString::number(inputsCompared)));
        QVERIFY2(settles > 20, qPrintable(QString::number(settles)));
        if (circuit == 1)
            QVERIFY2(i2cCompared > 20, qPrintable(QString::number(i2cCompared)));
        // D7 must turn up in the requests of the third circuit and in no other. If the sketch's
        // late pin never came, that row would test nothing new.
        QCOMPARE(lateDriven > 0, circuit == 2);
    }

    // A helper that says an exchange came from another entry of the table
    // than the one the circuit gives: the run stops at that exchange, the
    // first the table answered, with the table's message.
    void busTableMismatchStopsTheRun()
    {
        QTemporaryDir dir;
        const QString proxy = dir.filePath(QStringLiteral("bus_log_proxy.py"));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/tests/arduino/workspace/data/bus_log_proxy.py"), proxy));
        QVERIFY(QFile::setPermissions(proxy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        qputenv("KV_REAL_AVR_HELPER", KV_AVR_HELPER);
        qputenv("KELVARIS_AVR_HELPER", proxy.toLocal8Bit());
        // The real helper is put back on each way out of the test.
        const auto restore = qScopeGuard([] { qputenv("KELVARIS_AVR_HELPER", KV_AVR_HELPER); });
        Run run;
        QVERIFY(run.waitUntilReady());
        QVERIFY(run.workspace.replaceDocument(busLcdCircuit()));
        auto *avr = run.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        avr->setBusTableOffered(true);
        avr->setSharedExchangeOffered(false); // the lines pass through the stand-in
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(avr->isBusTableOn());
        // False is the result wanted here: the status leaves the running text as soon as the
        // mismatch is found.
        QVERIFY(!run.runWholeStepsTo(0.08));
        // The message holds the number of the exchange in its middle, so its beginning and its end
        // are checked and the number is left open.
        QVERIFY2(run.status().startsWith(QStringLiteral("Таблица шины I2C разошлась с электрической моделью (обмен ")),
                 qPrintable(run.status()));
        QVERIFY2(run.status().endsWith(QStringLiteral("). Модель остановлена.")), qPrintable(run.status()));
        QVERIFY(!avr->isRunning());
        // The exchange that did not match is the first the table answered, and it is not counted.
        QCOMPARE(avr->busTableExchanges(), 0);
    }

    void librariesDialogAgainstTheLocalIndex()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document = ledCircuit(QStringLiteral("D13"), blink);
        // Given in the order Zeta, Alpha, with one version left empty. The line in the dialog must
        // list them by name and say of Zeta that its version is not fixed.
        document.libraries = {{QStringLiteral("Zeta"), QString()}, {QStringLiteral("Alpha"), QStringLiteral("1.2")}};
        QVERIFY(run.workspace.replaceDocument(document));
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoAddLibrary"))->trigger();
        auto *dialog = run.workspace.findChild<QDialog *>(QStringLiteral("arduinoLibrariesDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Библиотеки Arduino"));
        auto *line = dialog->findChild<QLabel *>(QStringLiteral("arduinoProjectLibraries"));
        QCOMPARE(line->text(), QStringLiteral("Библиотеки проекта: Alpha@1.2, Zeta (версия не закреплена)"));
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("arduinoInstalledLibraries"));
        auto *log = dialog->findChild<QPlainTextEdit *>(QStringLiteral("arduinoLibrariesLog"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("arduinoLibraryName"));
        auto *version = dialog->findChild<QLineEdit *>(QStringLiteral("arduinoLibraryVersion"));
        // Buttons are found by their text within this dialog, and the return ends the search at
        // the first match. A text that is not there fails with that text as the message.
        auto click = [dialog](const QString &text) {
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == text)
                    return button->click();
            QFAIL(qPrintable(text));
        };
        // Joins name and version of each row, in row order, so an index in this list is also a row
        // of the table.
        auto rows = [table] {
            QStringList names;
            for (int row = 0; row < table->rowCount(); ++row)
                names << table->item(row, 0)->text() + QLatin1Char('@') + table->item(row, 1)->text();
            return names;
        };
        // The list of installed libraries arrives some time after the dialog opens, hence the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("Servo@1.0.0")), 60000);
        // The library installed further down must not be there yet; otherwise its later appearance
        // would prove nothing.
        QVERIFY(!rows().contains(QStringLiteral("KelvarisTone@1.0.0")));

        name->setText(QStringLiteral("nothing-of-the-kind"));
        click(QStringLiteral("Найти"));
        QTRY_COMPARE_WITH_TIMEOUT(log->toPlainText(),
                                  QStringLiteral("Библиотеки не найдены. Попробуй другое название."), 60000);
        // Spaces around the name and lower case must not keep the search from finding
        // KelvarisTone.
        name->setText(QStringLiteral(" tone "));
        click(QStringLiteral("Найти"));
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("KelvarisTone — 1.1.0")), 60000);

        name->setText(QStringLiteral("KelvarisTone"));
        // The search offers 1.1.0; asking for 1.0.0 shows that the version typed is the one
        // installed, not the newest.
        version->setText(QStringLiteral("1.0.0"));
        click(QStringLiteral("Установить"));
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(
                                     QStringLiteral("Библиотека установлена. Выбери её в списке и добавь к проекту.")),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("KelvarisTone@1.0.0")), 60000);

        table->selectRow(int(rows().indexOf(QStringLiteral("KelvarisTone@1.0.0"))));
        // Selecting a row fills both fields, so the name and the version need no typing before the
        // library is added.
        QCOMPARE(name->text(), QStringLiteral("KelvarisTone"));
        QCOMPARE(version->text(), QStringLiteral("1.0.0"));
        click(QStringLiteral("Добавить выбранную в проект"));
        QCOMPARE(run.workspace.document().libraries.value(QStringLiteral("KelvarisTone")), QStringLiteral("1.0.0"));
        QVERIFY(run.workspace.isModified());
        QCOMPARE(line->text(),
                 QStringLiteral("Библиотеки проекта: Alpha@1.2, KelvarisTone@1.0.0, Zeta (версия не закреплена)"));

        // Removing a library the project does not have changes nothing: Alpha, KelvarisTone and
        // Zeta are still there.
        name->setText(QStringLiteral("Absent"));
        click(QStringLiteral("Убрать из проекта"));
        QCOMPARE(run.workspace.document().libraries.size(), 3);
        // Spaces around the name are ignored here as well.
        name->setText(QStringLiteral(" Zeta "));
        click(QStringLiteral("Убрать из проекта"));
        QVERIFY(!run.workspace.document().libraries.contains(QStringLiteral("Zeta")));
        QCOMPARE(line->text(), QStringLiteral("Библиотеки проекта: Alpha@1.2, KelvarisTone@1.0.0"));
        dialog->close();
    }

    void uploadToAStandInBoard_data()
    {
        QTest::addColumn<bool>("monitorOpen");
        QTest::newRow("port chosen during the build") << false;
        QTest::newRow("the open monitor closes first") << true;
    }
    void uploadToAStandInBoard()
    {
        QFETCH(bool, monitorOpen);
        if (QStandardPaths::findExecutable(QStringLiteral("avrdude")).isEmpty())
            QSKIP("avrdude is not installed");
        Run run;
        QVERIFY(run.waitUntilReady());
        QVERIFY(run.workspace.replaceDocument(ledCircuit(QStringLiteral("D13"), blink)));
        QTemporaryDir dir;
        const QString flash = dir.filePath(QStringLiteral("flash.bin"));
        QProcess board;
        // The script plays the board on a serial port of its own and gets the path where the
        // received flash image goes. Its first line of output is the name of that port.
        board.start(QStringLiteral("python3"),
                    {QStringLiteral(KV_SOURCE_DIR "/tests/arduino/toolchain/data/stk500_board.py"), flash});
        QVERIFY(board.waitForReadyRead(10000));
        const QString port = QString::fromLocal8Bit(board.readLine()).trimmed();
        QVERIFY(port.startsWith(QStringLiteral("/dev/")));
        auto *ports = run.workspace.findChild<QComboBox *>(QStringLiteral("arduinoPort"));
        QVERIFY(ports);
        ArduinoToolchain *toolchain = run.workspace.toolchain();
        if (monitorOpen) {
            ports->setEditText(port);
            // The monitor holds the port, so an upload has to close it first. The status right
            // after the trigger must already say so, before events are handled again.
            run.workspace.findChild<QAction *>(QStringLiteral("arduinoOpenMessages"))->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(toolchain->isMonitoring(), 60000);
            run.workspace.findChild<QAction *>(QStringLiteral("arduinoUpload"))->trigger();
            QCOMPARE(run.status(), QStringLiteral("Закрываем сообщения платы перед загрузкой…"));
        } else {
            // The upload begins with a port that does not exist, and the real one is entered while
            // the build is running. Success shows that the port is taken when the upload itself
            // begins, not at the click.
            ports->setEditText(QStringLiteral("/dev/kelvaris-no-such-port"));
            run.workspace.findChild<QAction *>(QStringLiteral("arduinoUpload"))->trigger();
            QVERIFY(toolchain->isBusy());
            ports->setEditText(port);
        }
        const QString done = QStringLiteral("Программа загружена на плату через ") + port;
        QTRY_VERIFY2_WITH_TIMEOUT(run.status() == done, qPrintable(run.status()), 120000);
        board.kill();
        board.waitForFinished(60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(flash).size() > 0, 60000);
        QFile image(flash);
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray bytes = image.readAll();
        // Erased flash reads as 0xff, so more than 500 other bytes show that a program was
        // written. The cast matters: QByteArray holds char, and where that is signed a plain 0xff
        // would match no byte.
        QVERIFY(std::count(bytes.begin(), bytes.end(), char(0xff)) < bytes.size() - 500);
    }

    void cyrillicSerialStaysWhole()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document =
            ledCircuit(QStringLiteral("D13"),
                       QStringLiteral("void setup() {\n  Serial.begin(9600);\n  Serial.print(\"Привет, мир\");\n}\n\n"
                                      "void loop() {\n}\n"));
        QVERIFY(run.workspace.replaceDocument(document));
        QVERIFY2(run.start(), qPrintable(run.status()));
        // At 9600 baud a byte takes about 1 ms, so the text arrives over many steps.
        QVERIFY(run.runTo(0.05));
        auto *monitor = run.workspace.findChild<QPlainTextEdit *>(QStringLiteral("arduinoMonitor"));
        // The Cyrillic letters take two bytes each in UTF-8, so the text is 20 bytes and takes
        // about 21 ms to send. A step of 5 ms carries four or five bytes and may end in the middle
        // of a letter; the monitor has to join the halves and not show two broken characters.
        QCOMPARE(monitor->toPlainText(), QStringLiteral("Привет, мир"));
        // While the virtual board runs, opening the messages shows those of the virtual board and
        // asks for no port.
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoOpenMessages"))->trigger();
        QCOMPARE(run.status(), QStringLiteral("Сообщения виртуальной платы"));
    }

    // The page shows the live parts at most once a frame of its display
    // clock, but every scope sample reaches the scope, in order: a run over
    // the shared exchange gives the traces of the same run over the pipes,
    // sample for sample, whether a frame ended after each 5 ms of model
    // time or none until the stop.
    void everyScopeSampleReachesTheScope_data()
    {
        QTest::addColumn<bool>("frames");
        QTest::newRow("a frame after each 5 ms") << true;
        QTest::newRow("no frame until the end") << false;
    }
    void everyScopeSampleReachesTheScope()
    {
        QFETCH(bool, frames);
        const CircuitDocument document = ledCircuit(
            QStringLiteral("D9"), QStringLiteral("void setup() {\n}\n\nvoid loop() {\n  analogWrite(9, 100);\n}\n"));
        std::deque<QPointF> traces[2];
        double levels[2] = {0, 0};
        for (const bool shared : {false, true}) {
            studio::ManualClock display;
            Run run;
            // Set before the run starts, so the frames depend on the test alone. In the second row
            // this clock never moves during the run.
            run.workspace.setDisplayClock(&display);
            QVERIFY(run.waitUntilReady());
            QVERIFY(run.workspace.replaceDocument(document));
            auto *avr = run.workspace.findChild<AvrSimulator *>();
            QVERIFY(avr);
            // Offered or withheld before the start, and confirmed after it: [0] is the run over
            // the pipes, [1] the one over the shared exchange.
            avr->setSharedExchangeOffered(shared);
            QVERIFY2(run.start(), qPrintable(run.status()));
            QCOMPARE(avr->isExchangeShared(), shared);
            // Eight rounds of 5 ms up to 40 ms. Each call moves the clock by one step, since
            // runWholeStepsTo goes on from where the clock stands and rounds its target to the
            // nanosecond.
            while (run.clock < 40000000) {
                QVERIFY(run.runWholeStepsTo(run.clock / 1e9 + 0.005));
                if (frames)
                    display.advance(16);
            }
            run.workspace.stopSimulation();
            // Read after the stop: by then samples that were waiting for a frame must have reached
            // the scope, also when no frame ever came.
            traces[shared] = run.workspace.scopeCapture().traces.value(QStringLiteral("s1"));
            levels[shared] = run.item("d1")->intensity;
            run.workspace.setDisplayClock(nullptr);
        }
        // Pin 9's PWM of about 490 Hz gives some 19 edges in 20 ms, so 15 is met only by a trace
        // that was really filled.
        QVERIFY2(edges(traces[0]).size() >= 15, qPrintable(QString::number(edges(traces[0]).size())));
        QCOMPARE(traces[1].size(), traces[0].size());
        QVERIFY(traces[1] == traces[0]);
        QCOMPARE(levels[1], levels[0]);
    }

    // A stop from the page while the run is far behind its clock: the state
    // shown at the stop is the run's last, and nothing queued before the
    // stop shows a later one.
    void stopMidRunShowsNoLaterState()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        QVERIFY(run.workspace.replaceDocument(ledCircuit(QStringLiteral("D13"), blink)));
        auto *avr = run.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(avr->isExchangeShared());
        QVERIFY(run.runTo(0.1));
        // far ahead: the run is stepping when the page stops it
        run.clock += 10000000000;
        // The clock now stands 10 s ahead, so one step follows another without a wait. Passing
        // 0.15 s shows that the run is on its way when the stop comes.
        QTRY_VERIFY_WITH_TIMEOUT(run.workspace.simulatedSeconds() > 0.15, 60000);
        run.workspace.stopSimulation();
        QVERIFY(!avr->isRunning());
        // Time, trace and label are taken directly after the stop, before events are handled, and
        // serve as the reference for what follows.
        const double stoppedAt = run.workspace.simulatedSeconds();
        const std::deque<QPointF> trace = run.workspace.scopeCapture().traces.value(QStringLiteral("s1"));
        QVERIFY(!trace.empty());
        // The last sample lies within 5 ms of the time shown, so trace and clock label belong to
        // the same end of the run.
        QVERIFY2(qAbs(trace.back().x() - stoppedAt) < 0.005,
                 qPrintable(QStringLiteral("%1 at %2").arg(trace.back().x()).arg(stoppedAt)));
        const QString time = run.workspace.findChild<QLabel *>(QStringLiteral("circuitSimulationTime"))->text();
        // Delivers what was queued before the stop. If a late report still reached the page, the
        // time, the number of samples or the label would change below.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(run.workspace.simulatedSeconds(), stoppedAt);
        QCOMPARE(run.workspace.scopeCapture().traces.value(QStringLiteral("s1")).size(), trace.size());
        QCOMPARE(run.workspace.findChild<QLabel *>(QStringLiteral("circuitSimulationTime"))->text(), time);
        QCOMPARE(run.status(), QStringLiteral("Симуляция остановлена"));
        QVERIFY(run.item("d1")->intensity == 0);
    }

    // A pin driven high into a wire to ground damages the board: the run
    // stops at that solve, and the page shows the damaged state with its
    // message. Another pin toggles meanwhile, so the damage is found while
    // the helper asks.
    void damageStopShowsTheDamagedState_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::newRow("page not painted") << false;
        // the view painting whenever a step is in flight: the damaging
        // request is mostly answered apart
        QTest::newRow("view painting") << true;
    }
    void damageStopShowsTheDamagedState()
    {
        QFETCH(bool, painted);
        Run run;
        QVERIFY(run.waitUntilReady());
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("u1", "arduino-uno", QPointF(0, 0))};
        document.wires = {wire("w1", {"u1", "D13"}, {"u1", "GND"})};
        // The short is harmless until D13 is driven high, which the sketch does after 20 ms. That
        // gives a lower bound for the time at which the run may end.
        document.sources.insert(
            QStringLiteral("sketch.ino"),
            QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n  pinMode(12, OUTPUT);\n  delay(20);\n"
                           "  digitalWrite(13, HIGH);\n}\n\n"
                           "void loop() {\n  digitalWrite(12, !digitalRead(12));\n  delayMicroseconds(100);\n}\n"));
        QVERIFY(run.workspace.replaceDocument(document));
        auto *avr = run.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        run.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(avr->isExchangeShared());
        if (painted)
            run.paintWhileStepping(run.workspace.findChild<DiagramView *>(QStringLiteral("circuitView")));
        // 5 s is only a ceiling: the damage changes the status, and runTo then returns false.
        QVERIFY(!run.runTo(5.0)); // ended by the damage
        const QString damage = QStringLiteral("Плата повреждена — исправь схему и запусти снова.");
        QCOMPARE(run.status(), damage);
        QVERIFY(!avr->isRunning());
        QVERIFY(run.item("u1")->liveState.value(QLatin1String("_failed")).toBool());
        // The action to start is free again, so the circuit can be corrected and run without
        // reloading it.
        QVERIFY(run.workspace.findChild<QAction *>(QStringLiteral("circuitSimulate"))->isEnabled());
        const double endedAt = run.workspace.simulatedSeconds();
        // the damage comes with the write after the delay
        QVERIFY2(endedAt >= 0.02 && endedAt < 5.0, qPrintable(QString::number(endedAt)));
        // Checked for the row without painting only. In the other, how many requests are answered
        // apart depends on timing, so no number is asked.
        if (!painted)
            QCOMPARE(avr->apartExchanges(), 0);
        // Reports still in the queue must not replace the message or move the time the damage was
        // found at.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(run.status(), damage);
        QCOMPARE(run.workspace.simulatedSeconds(), endedAt);
    }

    // A run of one circuit, then an edit that gives the board another id and
    // shorts its pin: the second run looks for the damage of the board it has.
    void damageStopAfterTheBoardChangedBetweenRuns_data()
    {
        // The rows keep the id, change it at the same length, and change it to a longer one. In
        // the last two, an id remembered from the first run would look for the damage on a board
        // that is no longer there.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("same board") << "u1"
                                    << "u1";
        QTest::newRow("board renamed") << "u1"
                                       << "u2";
        QTest::newRow("board replaced by a longer id") << "b"
                                                       << "board7";
    }

    void damageStopAfterTheBoardChangedBetweenRuns()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Run run;
        QVERIFY(run.waitUntilReady());
        const QString sketch = QStringLiteral("void setup() {\n  pinMode(13, OUTPUT);\n  digitalWrite(13, HIGH);\n}\n\n"
                                              "void loop() {\n}\n");
        CircuitDocument healthy;
        healthy.physicalContacts = false;
        healthy.components = {part(before, "arduino-uno", QPointF(0, 0))};
        healthy.sources.insert(QStringLiteral("sketch.ino"), sketch);
        QVERIFY(run.workspace.replaceDocument(healthy));
        auto *avr = run.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        QVERIFY2(run.start(), qPrintable(run.status()));
        // A first run that goes well, so that the workspace holds whatever it remembers of the old
        // board.
        QVERIFY2(run.runTo(0.05), qPrintable(run.status()));
        run.workspace.stopSimulation();
        QVERIFY(!avr->isRunning());

        // Starts as a copy and so keeps the sketch and the settings; only the board's id and the
        // shorting wire differ.
        CircuitDocument shorted = healthy;
        shorted.components = {part(after, "arduino-uno", QPointF(0, 0))};
        shorted.wires = {wire("w1", {after, "D13"}, {after, "GND"})};
        QVERIFY(run.workspace.replaceDocument(shorted));
        // Model time starts again at 0 with the second run. A clock left at 50 ms would let it
        // begin with that much to catch up.
        run.clock = 0;
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY(!run.runTo(5.0)); // ended by the damage
        QCOMPARE(run.status(), QStringLiteral("Плата повреждена — исправь схему и запусти снова."));
        QVERIFY(!avr->isRunning());
        QVERIFY(run.item(after)->liveState.value(QLatin1String("_failed")).toBool());
    }

    // The next step starts inside the helper client's report; a receiver of
    // that same report stopping the run and ending the helper leaves the page
    // whole, and the next run starts and goes on.
    void stopInsideTheStepReport()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        QVERIFY(run.workspace.replaceDocument(ledCircuit(QStringLiteral("D13"), blink)));
        auto *avr = run.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        int reports = 0;
        // Sender and receiver live on the same thread, so the lambda runs inside the signal's
        // emission, and the stop happens while the client is still in the middle of its report.
        const QMetaObject::Connection stopper =
            QObject::connect(avr, &AvrSimulator::stepped, &run.workspace, [&](const QMap<QString, double> &, quint64) {
                if (++reports == 3)
                    run.workspace.stopSimulation();
            });
        QVERIFY2(run.start(), qPrintable(run.status()));
        // The stop changes the status, which ends runTo with false long before 1 s.
        QVERIFY(!run.runTo(1.0)); // stopped on the third report
        // Exactly three: a step begun inside the report that was stopped must not bring a fourth.
        QCOMPARE(reports, 3);
        QVERIFY(!avr->isRunning());
        QVERIFY(run.workspace.simulatedSeconds() < 0.1);
        // The second run is to go on undisturbed. The lambda also refers to `reports`, which is
        // destroyed before `run`, so the connection must not outlast this test.
        QObject::disconnect(stopper);
        run.clock = 0; // the next run's time starts again
        QVERIFY2(run.start(), qPrintable(run.status()));
        QVERIFY2(run.runTo(0.05), qPrintable(run.status()));
        QVERIFY(avr->isRunning());
    }

    void compileErrorMarksItsLine()
    {
        Run run;
        QVERIFY(run.waitUntilReady());
        QString sketch;
        for (int line = 1; line < 12; ++line)
            sketch += line == 1   ? QStringLiteral("void setup() {}\n")
                      : line == 2 ? QStringLiteral("void loop() {}\n")
                                  : QStringLiteral("\n");
        sketch += QStringLiteral("int broken = ;\n");
        CircuitDocument document;
        document.sources.insert(QStringLiteral("sketch.ino"), sketch);
        QVERIFY(run.workspace.replaceDocument(document));
        run.workspace.findChild<QAction *>(QStringLiteral("arduinoCompile"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            run.status() == QStringLiteral("Не удалось выполнить действие. Смотри сообщение ниже."), 120000);
        auto *log = run.workspace.findChild<QPlainTextEdit *>(QStringLiteral("arduinoLog"));
        QVERIFY(log->toPlainText().contains(QStringLiteral("sketch.ino:12")));
        // The whole output stays; the view is left on the sketch's error line.
        const QString at = log->textCursor().block().text();
        QVERIFY2(at.contains(QStringLiteral("sketch.ino:12")) && at.contains(QStringLiteral("error")), qPrintable(at));
        // The position on screen means something only when the log is shown, so it is not checked
        // otherwise.
        if (log->isVisible())
            QVERIFY(log->viewport()->rect().intersects(log->cursorRect()));
        auto *editor = run.workspace.findChild<studio::CodeEditor *>(QStringLiteral("arduinoEditor_sketch.ino"));
        QVERIFY(editor);
        // The marks are kept by line number, counted from 1 as in the compiler's message. One
        // error gives one mark.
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
        // No events are handled between the trigger and this edit, so the build cannot have
        // finished before the text changes. Its result then belongs to an older sketch, and the
        // page must say so and not report success.
        QVERIFY(run.workspace.setSourceFile(QStringLiteral("sketch.ino"), blink + QStringLiteral("// edited\n")));
        QTRY_VERIFY_WITH_TIMEOUT(
            run.status() == QStringLiteral("Проект изменён или операция отменена. Запусти сборку ещё раз."), 120000);
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests. The class is
// declared in a .cpp file, so its generated meta-object code has to be included here at the end.
QTEST_MAIN(BoardRunTest)
#include "tst_boardrun.moc"
