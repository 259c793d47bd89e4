// Offscreen paints of the views that repaint at every panel refresh: the
// value graph with 8 channels of 10,000 points, the EV3 brick with a full
// screen frame, and the controller console with a Quelta text screen and
// with a SPIKE matrix.
//
// Counter: ratio = mean paint time / one 16.7 ms frame (targets: graph
// <= 0.25, the others <= 0.05).

#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "simulation/GraphWidget.h"

#include "screen/Ev3Screen.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <cmath>

using namespace studio;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

// The widget must have its final size and content before the call, because the image is made once
// to fit it. Just render() lies between start and reading of the timer.
void paintLoop(benchmark::State &state, QWidget &widget)
{
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    qint64 total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Draws the widget into the image without showing it.
        widget.render(&target);
        total += timer.nsecsElapsed();
        benchmark::DoNotOptimize(target.constBits());
    }
    // Nanoseconds to seconds, per iteration, over one frame: a mean of 2 ms gives 0.12.
    state.counters["ratio"] = double(total) / 1e9 / double(state.iterations()) / kFrameSeconds;
}

void BM_GraphPaint(benchmark::State &state)
{
    GraphWidget graph;
    graph.resize(900, 420);
    // Fills the graph up to its point limit before any paint. The eight sine curves differ in
    // phase and have amplitudes from 10 to 80, so they do not lie on top of each other.
    for (int i = 0; i < GraphWidget::kMaxPoints; ++i) {
        QMap<QString, double> values;
        for (int c = 0; c < 8; ++c)
            values.insert(QStringLiteral("channel %1").arg(c), std::sin(i * 0.01 + c) * (c + 1) * 10);
        graph.addSamples(values, i * 0.01); // 100 s: the last 20 s lie in the window
    }
    paintLoop(state, graph);
}

void BM_BrickPaint(benchmark::State &state)
{
    BrickWidget brick;
    brick.resize(360, 480);
    Ev3ScreenFrame frame;
    // Sets two of every five pixels in a row: in row 0 these are x 0 and 3, then 5 and 8. Each row
    // shifts the pattern, so the frame is full of short runs.
    for (int y = 0; y < kEv3ScreenHeight; ++y)
        for (int x = 0; x < kEv3ScreenWidth; ++x)
            if ((x * 7 + y * 3) % 5 < 2)
                setScreenPixel(frame, x, y, PixelMode::Draw);
    // The frame is encoded and handed over once, before the loop, so the encoding is not in the
    // paint time.
    brick.setTelemetry(QJsonObject{{"id", 0},
                                   {"controller", "EV3"},
                                   {"led", 9},
                                   {"time", 400},
                                   {"screenFrame", QString::fromStdString(encodeScreenRows(frame))},
                                   {"screenEncoding", "ev3-rows"}});
    paintLoop(state, brick);
}

void BM_ConsoleQuelta(benchmark::State &state)
{
    ControllerConsole console;
    console.resize(300, 400);
    QJsonObject rows;
    // Row numbers are string keys, "0" to "15"; the text varies in length, with values from 0 to
    // 555.
    for (int r = 0; r < 16; ++r)
        rows.insert(QString::number(r), QStringLiteral("Строка %1: датчик = %2").arg(r).arg(r * 37));
    console.setTelemetry(QJsonObject{{"id", 0}, {"platform", "quelta"}, {"controller", "T2"}, {"displayRows", rows}},
                         QImage());
    paintLoop(state, console);
}

void BM_ConsoleSpike(benchmark::State &state)
{
    ControllerConsole console;
    console.resize(300, 400);
    QJsonArray display;
    // Gives the 25 cells mixed values between 0 and 100: cell 5 gets 85, and cell 6 wraps round to
    // 1.
    for (int i = 0; i < 25; ++i)
        display.append((i * 17) % 101);
    console.setTelemetry(
        QJsonObject{{"id", 0},
                    {"controller", "SPIKE"},
                    {"spike", QJsonObject{{"display", display},
                                          {"statusLight", QJsonObject{{"color", 0x00ff00}, {"brightness", 80}}}}}},
        QImage());
    paintLoop(state, console);
}

} // namespace

BENCHMARK(BM_GraphPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrickPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleQuelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleSpike)->Unit(benchmark::kMillisecond);
