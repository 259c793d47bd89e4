// The output pane: 100,000 lines of 80 characters into the window's pane
// (kept at 5,000 lines) against a bare QPlainTextEdit with the same cap,
// shown at the same size, fed the same lines by appendPlainText. Arg 0:
// appendOutput, all lines in one turn of the event loop, the dock alone
// shown; arg 1: as a running program prints, through the run's own road (the
// Python runner's output signal, the robot prefix, the run output), 50 lines
// a turn, with the 2D tab and its output tab shown beside the dock.
#include "TestServices.h"
#include "connections/PythonRunner.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kLines = 100000;

// What a program prints; the run puts "[EV3 1] " before each.
QStringList lines()
{
    QStringList result;
    for (int i = 0; i < kLines; ++i)
        result << QStringLiteral("%1 ").arg(i, 8, 10, QLatin1Char('0')).leftJustified(72, QLatin1Char('x'));
    return result;
}

void BM_appendOutput(benchmark::State &state)
{
    static studio::Services services = studio::testServices();
    studio::MainWindow window(services, nullptr, false);
    window.show();
    window.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
    auto *pane = window.findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
    const bool run = state.range(0) == 1;
    const int perTurn = run ? 50 : kLines;
    studio::PythonRunner *runner = nullptr;
    if (run) {
        window.deviceLinks().createQueltaConnection(); // makes the run's Python runner and connects its output
        runner = window.findChild<studio::PythonRunner *>();
        if (!runner) {
            state.SkipWithError("no Python runner");
            return;
        }
        window.workspaceTabs()->setCurrentIndex(studio::MainWindow::Simulation2DTab);
        auto *field = window.findChild<QPlainTextEdit *>(QStringLiteral("fieldOutput"));
        auto *side = window.findChild<QTabWidget *>(QStringLiteral("sideTabs"));
        if (!field || !side) {
            state.SkipWithError("no 2D output tab");
            return;
        }
        side->setCurrentWidget(field);
    }
    QPlainTextEdit peer;
    peer.setMaximumBlockCount(pane->maximumBlockCount());
    peer.setReadOnly(true);
    peer.setFont(pane->font());
    peer.resize(pane->size());
    peer.show();
    QCoreApplication::processEvents();
    const QStringList text = lines();
    QStringList shown;
    for (const QString &line : text)
        shown << QStringLiteral("[EV3 1] ") + line;
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        pane->clear();
        peer.clear();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) {
            if (runner)
                emit runner->output(0, text.at(i));
            else
                window.code().appendOutput(shown.at(i));
            if ((i + 1) % perTurn == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) {
            peer.appendPlainText(shown.at(i));
            if ((i + 1) % perTurn == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (pane->document()->lastBlock().text() != shown.last()) {
        state.SkipWithError("the last line is not in the pane");
        return;
    }
    state.counters["ratio"] = ours / bare;
    state.counters["lines_per_s"] = double(kLines) * double(state.iterations()) / ours;
}
BENCHMARK(BM_appendOutput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
