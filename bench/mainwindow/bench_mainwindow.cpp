// The window's two most frequent update passes on a fully built offscreen
// window, against the 16.7 ms of one frame at 60 Hz.
#include "TestServices.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Measures how much of one display frame an update pass of the main window takes. Both benchmarks
// hand a small lambda to perFrame(), which times it on the single window that window() builds on
// first use and then shares. main() must set up the platform, the application object and the
// settings location before the benchmarks run, because that first use happens inside them.
constexpr double kFrameSeconds = 1.0 / 60.0;

studio::MainWindow &window()
{
    // Declared before the window built from it, so it is destroyed after it.
    static studio::Services services = studio::testServices();
    static studio::MainWindow instance(services, nullptr, false);
    // The initialiser runs once; it handles the events of showing and page switching before any
    // pass is timed.
    static bool shown = [] {
        instance.show();
        instance.centralStack()->setCurrentIndex(studio::MainWindow::WorkspacePage);
        QCoreApplication::processEvents();
        return true;
    }();
    (void)shown;
    return instance;
}

template <typename F> void perFrame(benchmark::State &state, F pass)
{
    studio::MainWindow &w = window();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass(w);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean time of a pass over a frame: 100 passes in 0.167 s give about 0.1.
    state.counters["ratio"] = seconds / double(state.iterations()) / kFrameSeconds;
}

void BM_updateCodeActions(benchmark::State &state)
{
    perFrame(state, [](studio::MainWindow &w) { w.code().updateCodeActions(); });
}
BENCHMARK(BM_updateCodeActions)->Unit(benchmark::kMicrosecond);

void BM_applyAppearance(benchmark::State &state)
{
    perFrame(state, [](studio::MainWindow &w) {
        w.appearance().applyAppearance();
        // No event loop runs between passes, so objects released with deleteLater() would pile up;
        // destroying them here also counts their cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}
BENCHMARK(BM_applyAppearance)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vantreel");
    QCoreApplication::setApplicationName("Kelvaris");
    QTemporaryDir settings;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
