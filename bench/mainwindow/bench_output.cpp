// The output pane: appendOutput of 100,000 lines of 80 characters into the
// window's pane (kept at 5,000 lines) against a bare QPlainTextEdit with the
// same cap, shown at the same size, fed by appendPlainText.
#include "TestServices.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kLines = 100000;

QStringList lines()
{
    QStringList result;
    for (int i = 0; i < kLines; ++i)
        result << QStringLiteral("[EV3 1] %1 ").arg(i, 8, 10, QLatin1Char('0')).leftJustified(80, QLatin1Char('x'));
    return result;
}

void BM_appendOutput(benchmark::State &state)
{
    static studio::Services services = studio::testServices();
    studio::MainWindow window(services, nullptr, false);
    window.show();
    window.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
    auto *pane = window.findChild<QPlainTextEdit *>(QStringLiteral("outputPane"));
    QPlainTextEdit peer;
    peer.setMaximumBlockCount(pane->maximumBlockCount());
    peer.setReadOnly(true);
    peer.setFont(pane->font());
    peer.resize(pane->size());
    peer.show();
    QCoreApplication::processEvents();
    const QStringList text = lines();
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        pane->clear();
        peer.clear();
        auto start = std::chrono::steady_clock::now();
        for (const QString &line : text)
            window.appendOutput(line);
        QCoreApplication::processEvents();
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (const QString &line : text)
            peer.appendPlainText(line);
        QCoreApplication::processEvents();
        bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ratio"] = ours / bare;
    state.counters["lines_per_s"] = double(kLines) * double(state.iterations()) / ours;
}
BENCHMARK(BM_appendOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
