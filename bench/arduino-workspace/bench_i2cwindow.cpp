// The Uno writing an I2C LCD backpack, an HT16K33 and a PCF8574 without
// pause, what each shows (a counter, a running bar, a running light on four
// LEDs) moving on every 80 ms of model time (i2c_display.ino), through the
// whole workspace, unthrottled (the run clock moves 1 ms per tick), for 2 model
// seconds, in the studio's theme. `i2c_uno` runs the page hidden, as the
// other workspace rows; `i2c_uno_painted` shows the page alone in a 1400×900
// window; `i2c_uno_window` shows it where the pupil watches it: in the
// studio's main window (1400×900), on the assembly page. Both painted rows
// paint on the platform the program runs on: offscreen by default, xcb under
// `xvfb-run -a` with QT_QPA_PLATFORM=xcb.
// The three rows run interleaved in rounds (KV_BENCH_ROUNDS, 3 by default),
// the order rotated each round; the first row to run runs them all. Each row
// reports medians over the rounds: `x_realtime` = model time ÷ wall time
// (with `x_realtime_min`/`_max`); a painted row's `vs_hidden` is the median
// of its per-round x_realtime ÷ the hidden row's of the same round (goal
// ≥ 0.9, with `vs_hidden_min`/`_max`); `paints` the window's widget paints,
// `view_paints` the circuit view's, `paints_per_model_s` the widget paints
// per model second.
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/FileWrite.h"
#include "core/Theme.h"
#include "mainwindow/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "../../tests/arduino/workspace/WorkspaceFixture.h"
#include "TestServices.h"

#include <algorithm>
#include <cstdio>
#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace studio::arduino;

namespace {

using kvtest::part;

// Counts the paints of the page's widgets, and those of the circuit view's viewport.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    int viewPaints = 0;
    // While timed, the paints per widget (its class, name and parent's class) and their
    // rectangles' pixels, when KV_BENCH_PAINTS asks.
    bool timed = false;
    QHash<QString, std::pair<int, qint64>> byWidget;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints;
        if (timed && qEnvironmentVariableIsSet("KV_BENCH_PAINTS")) {
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            auto &entry =
                byWidget[QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ')
                         + object->objectName() + QLatin1Char(' ')
                         + (object->parent() ? QString::fromLatin1(object->parent()->metaObject()->className())
                                             : QString())];
            ++entry.first;
            entry.second += qint64(r.width()) * r.height();
        }
        if (auto *view = qobject_cast<QGraphicsView *>(object->parent()); view && view->viewport() == object)
            ++viewPaints;
        return false;
    }
};

CircuitDocument i2cCircuit()
{
    CircuitDocument d;
    d.physicalContacts = false;
    d.board = QStringLiteral("uno");
    d.components = {part("board", "arduino-uno", QPointF(0, 0)),
                    part("g", "ground", QPointF(0, 450)),
                    part("lcd", "lcd-16x2-i2c", QPointF(500, -250)),
                    part("ht", "seven-segment-four", QPointF(500, 50)),
                    part("pcf", "ic-pcf8574", QPointF(500, 300)),
                    part("key", "button", QPointF(800, 300), {{"closed", false}}),
                    part("rsda", "resistor", QPointF(250, -350), {{"resistance", 4700}}),
                    part("rscl", "resistor", QPointF(350, -350), {{"resistance", 4700}})};
    // The expander's four LEDs, each lit where its port (P4..P7) is low.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i);
        d.components.append(part("led" + n, "led", QPointF(900 + 80 * i, 100)));
        d.components.append(part("rled" + n, "resistor", QPointF(900 + 80 * i, -50), {{"resistance", 470}}));
    }
    const auto link = [&d](const char *from, const char *to) {
        const QString a = QString::fromLatin1(from), b = QString::fromLatin1(to);
        d.wires.append(kvtest::wire(QString(), {a.section(':', 0, 0), a.section(':', 1)},
                                    {b.section(':', 0, 0), b.section(':', 1)}, true));
    };
    for (const auto &[from, to] : std::initializer_list<std::pair<const char *, const char *>>{{"board:GND", "g:gnd"},
                                                                                               {"lcd:GND", "g:gnd"},
                                                                                               {"lcd:VCC", "board:5V"},
                                                                                               {"ht:GND", "g:gnd"},
                                                                                               {"ht:VCC", "board:5V"},
                                                                                               {"pcf:8", "g:gnd"},
                                                                                               {"pcf:16", "board:5V"},
                                                                                               {"pcf:1", "g:gnd"},
                                                                                               {"pcf:2", "g:gnd"},
                                                                                               {"pcf:3", "g:gnd"},
                                                                                               {"rsda:a", "board:5V"},
                                                                                               {"rscl:a", "board:5V"},
                                                                                               {"pcf:13", "board:D2"},
                                                                                               {"key:a", "pcf:5"},
                                                                                               {"key:b", "g:gnd"}})
        link(from, to);
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        link(("board:5V"), ("rled" + n + ":a").constData());
        link(("rled" + n + ":b").constData(), ("led" + n + ":p").constData());
        link(("led" + n + ":n").constData(), ("pcf:" + QByteArray::number(9 + i)).constData());
    }
    for (const char *sda : {"lcd:SDA", "ht:SDA", "pcf:15", "rsda:b"})
        link("board:A4", sda);
    for (const char *scl : {"lcd:SCL", "ht:SCL", "pcf:14", "rscl:b"})
        link("board:A5", scl);
    QFile sketch(QStringLiteral(KV_SOURCE_DIR "/bench/arduino-workspace/i2c_display.ino"));
    if (sketch.open(QIODevice::ReadOnly))
        d.sources.insert(QStringLiteral("sketch.ino"), QString::fromUtf8(sketch.readAll()));
    return d;
}

enum class Shown { Hidden, Page, Window };

// The timed part of a row, its wall seconds (a function of its own, so that
// callgrind can count it alone: --toggle-collect='*runModelSeconds*').
[[gnu::noinline]] double runModelSeconds(CircuitWorkspace *workspace, QLabel *status, const QString &running,
                                         double until)
{
    QElapsedTimer wall;
    wall.start();
    // The turns of the loop as the studio's event loop runs them: each waits
    // for events when there are none.
    while (workspace->simulatedSeconds() < until && status->text() == running)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return wall.nsecsElapsed() / 1e9;
}

// What one row measured in one round.
struct Sample
{
    double seconds = 0;
    double model = 0;
    int paints = 0;
    int viewPaints = 0;
    double realtime() const { return seconds > 0 ? model / seconds : 0; }
};

// One run of 2 model seconds of one row; an empty text when it ran, else what went wrong.
QString runOnce(Shown shown, Sample &sample)
{
    const bool painted = shown != Shown::Hidden;
    const QString running = QStringLiteral("Виртуальная модель работает");
    std::unique_ptr<studio::MainWindow> window;
    std::unique_ptr<CircuitWorkspace> page;
    CircuitWorkspace *workspace = nullptr;
    if (shown == Shown::Window) {
        window = std::make_unique<studio::MainWindow>(studio::testServices(), nullptr, false);
        window->arduinoPage().openArduinoWorkspace(QString(), 0);
        workspace = window->findChild<CircuitWorkspace *>(QStringLiteral("arduinoCircuitsWorkspace"));
        if (!workspace)
            return QStringLiteral("no Arduino page");
    } else {
        page = std::make_unique<CircuitWorkspace>();
        workspace = page.get();
    }
    qint64 clock = 0;
    workspace->setRunClock([&clock] { return clock += 1000000; });
    QSignalSpy sdk(workspace->toolchain(), &ArduinoToolchain::sdkReady);
    if (workspace->toolchain()->isPreparing())
        sdk.wait(120000);
    if (!workspace->replaceDocument(i2cCircuit()))
        return QStringLiteral("circuit refused");
    PaintCounter counter;
    if (painted) {
        // the assembly page, where the pupil watches the parts
        auto *tabs = workspace->findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"));
        tabs->setCurrentWidget(workspace->findChild<QWidget *>(QStringLiteral("circuitAssemblyPage")));
        QWidget *shownWindow = window ? static_cast<QWidget *>(window.get()) : workspace;
        shownWindow->resize(1400, 900);
        shownWindow->show();
        if (!QTest::qWaitForWindowExposed(shownWindow))
            return QStringLiteral("window not shown");
        // the whole circuit in view, as the toolbar's fit shows it
        auto *fit = workspace->findChild<QAction *>(QStringLiteral("circuitFit"));
        if (!fit)
            return QStringLiteral("no fit action");
        fit->trigger();
        QCoreApplication::processEvents();
        qApp->installEventFilter(&counter);
    }
    auto *status = workspace->findChild<QLabel *>(QStringLiteral("circuitStatus"));
    workspace->findChild<QToolButton *>(QStringLiteral("arduinoRunButton"))->click();
    QDeadlineTimer guard(180000);
    while (status->text() != running && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (status->text() != running) {
        qApp->removeEventFilter(&counter);
        return status->text();
    }
    const double model0 = workspace->simulatedSeconds();
    const int paints0 = counter.paints;
    const int viewPaints0 = counter.viewPaints;
    counter.timed = true;
    sample.seconds = runModelSeconds(workspace, status, running, model0 + 2);
    counter.timed = false;
    sample.model = workspace->simulatedSeconds() - model0;
    sample.paints = counter.paints - paints0;
    sample.viewPaints = counter.viewPaints - viewPaints0;
    // KV_BENCH_GRAB names a file for the window as a painted row left it (its row's name added).
    if (const QString grab = qEnvironmentVariable("KV_BENCH_GRAB"); painted && !grab.isEmpty()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        (window ? static_cast<QWidget *>(window.get()) : workspace)->grab().save(&buffer, "PNG");
        QString error;
        studio::writeFileAtomically(grab + (window ? QStringLiteral("-window.png") : QStringLiteral("-page.png")), png,
                                    &error);
    }
    workspace->stopSimulation();
    qApp->removeEventFilter(&counter);
    for (auto it = counter.byWidget.cbegin(); it != counter.byWidget.cend(); ++it)
        fprintf(stderr, "%s paints %d pixels %lld: %s\n", window ? "window" : "page", it.value().first,
                static_cast<long long>(it.value().second), qPrintable(it.key()));
    return QString();
}

// The rounds: every round runs the three rows one after the other, each
// round in another order (hidden, painted, window; then painted, window,
// hidden; ...), so that a row is compared with its peers of the same
// minute. KV_BENCH_ROUNDS sets their number (3 by default).
struct Rounds
{
    std::vector<std::array<Sample, 3>> samples;
    QString error;
};

const Rounds &rounds()
{
    static const Rounds result = [] {
        Rounds r;
        const int asked = qEnvironmentVariableIntValue("KV_BENCH_ROUNDS");
        const int count = asked > 0 ? asked : 3;
        // KV_BENCH_ONLY (0 hidden, 1 painted, 2 window) runs one row alone, for a profiler.
        bool onlyGiven = false;
        const int only = qEnvironmentVariableIntValue("KV_BENCH_ONLY", &onlyGiven);
        for (int round = 0; round < count && r.error.isEmpty(); ++round) {
            std::array<Sample, 3> row;
            for (int i = 0; i < 3 && r.error.isEmpty(); ++i) {
                const int shown = (round + i) % 3;
                if (!onlyGiven || shown == only)
                    r.error = runOnce(static_cast<Shown>(shown), row[shown]);
            }
            r.samples.push_back(row);
        }
        return r;
    }();
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(benchmark::State &state, const char *name, const std::vector<double> &values)
{
    if (values.empty())
        return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    state.counters[name] = median(values);
    state.counters[std::string(name) + "_min"] = *low;
    state.counters[std::string(name) + "_max"] = *high;
}

void i2cRun(benchmark::State &state, Shown shown)
{
    QTemporaryDir home;
    qputenv("KELVARIS_ARDUINO_STATE_HOME", home.filePath(QStringLiteral("state")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("KELVARIS_ARDUINO_SDK"))
        qputenv("KELVARIS_ARDUINO_SDK", KV_SOURCE_DIR "/build/ci/stage/arduino-sdk");
    if (qEnvironmentVariableIsEmpty("KELVARIS_AVR_HELPER"))
        qputenv("KELVARIS_AVR_HELPER", KV_SOURCE_DIR "/build/ci/stage/kelvaris-avr-helper");
    // the studio's theme, as its main window sets it
    const int mode = studio::themeMode();
    studio::applyTheme(mode == 1 || (mode == 0 && studio::systemPrefersLight()), studio::isBlueAccentSetting() ? 1 : 0);
    const int row = static_cast<int>(shown);
    for (auto _ : state) {
        const Rounds &r = rounds();
        if (!r.error.isEmpty()) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        std::vector<double> seconds, realtime, ratio, model, paints, viewPaints;
        for (const auto &round : r.samples) {
            const Sample &s = round[row];
            seconds.push_back(s.seconds);
            realtime.push_back(s.realtime());
            model.push_back(s.model);
            paints.push_back(s.paints);
            viewPaints.push_back(s.viewPaints);
            if (round[0].realtime() > 0)
                ratio.push_back(s.realtime() / round[0].realtime());
        }
        state.SetIterationTime(median(seconds));
        report(state, "x_realtime", realtime);
        state.counters["model_s"] = median(model);
        state.counters["rounds"] = double(r.samples.size());
        if (shown != Shown::Hidden) {
            state.counters["paints"] = median(paints);
            state.counters["view_paints"] = median(viewPaints);
            state.counters["paints_per_model_s"] = median(paints) / median(model);
            report(state, "vs_hidden", ratio);
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(i2cRun, i2c_uno, Shown::Hidden)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(i2cRun, i2c_uno_painted, Shown::Page)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(i2cRun, i2c_uno_window, Shown::Window)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
