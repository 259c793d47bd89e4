// One frame of the circuit view: 300 (or 100) parts of the shipped set as the
// view's own items (one in 30 of them burning, LEDs lit, LCD text, digits,
// servo and stepper angles), drawn by the circuit view (its dotted ground
// and its kept frame) into a 1920×1080 image,
// against the 16.7 ms frame budget: counter `ratio`. The fire moves on every
// frame. Arguments: zoom in percent; 1 when the parts paint through the
// view's ComponentImageCache as the workspace sets them up, 0 for direct
// painting; the number of parts; 1 when the frame comes from the view's own
// paint event, as on screen, 0 through QGraphicsView::render.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace studio::arduino;

namespace {

// The fire moves, then the view draws the whole frame.
[[gnu::noinline]] void renderFrame(DiagramView &view, QImage &frame,
                                   std::vector<std::pair<PartItem *, QJsonObject>> &burning, int &frameNumber,
                                   bool paintEvent)
{
    ++frameNumber;
    for (auto &[item, live] : burning) {
        live.insert(QStringLiteral("_failureAnimationTime"), item->x() / 100 + frameNumber / 60.0);
        item->setLiveState(live);
    }
    // The scene reports what changed, as the event loop has it do before
    // the view paints.
    QCoreApplication::processEvents();
    if (paintEvent) {
        // The viewport fills its ground and paints the exposed scene.
        view.viewport()->render(&frame);
        return;
    }
    frame.fill(Qt::white);
    QPainter painter(&frame);
    view.render(&painter, QRectF(frame.rect()), QRect(0, 0, 1920, 1080));
}

void partItemFrame(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    const bool cached = state.range(1) != 0;
    const int count = int(state.range(2));
    const bool paintEvent = state.range(3) != 0;
    const QStringList types{"led",
                            "resistor",
                            "led",
                            "button",
                            "potentiometer",
                            "lcd-16x2",
                            "seven-segment",
                            "seven-segment-four",
                            "micro-servo",
                            "stepper-28byj48",
                            "capacitor",
                            "dc-motor",
                            "multimeter",
                            "voltage-source",
                            "led-rgb",
                            "lamp",
                            "stepper-driver-uln2003",
                            "dip-switch-4",
                            "photoresistor",
                            "diode"};
    QGraphicsScene scene;
    ComponentImageCache cache;
    std::vector<std::unique_ptr<PartItem>> parts;
    std::vector<std::pair<PartItem *, QJsonObject>> burning;
    for (int i = 0; i < count; ++i) {
        CircuitComponent component;
        component.id = QStringLiteral("p%1").arg(i);
        component.type = types.at(i % types.size());
        component.position = QPointF((40 + (i % 20) * 94) / zoom, (50 + (i / 20) * 70) / zoom);
        auto item = std::make_unique<PartItem>(
            component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
        QJsonObject live;
        if (component.type == QLatin1String("led"))
            item->intensity = 1;
        if (component.type == QLatin1String("lcd-16x2"))
            live.insert("_displayText", QStringLiteral("Привет, мир!\nt=%1").arg(i));
        if (component.type == QLatin1String("seven-segment"))
            item->intensity = 0x6d;
        if (component.type == QLatin1String("seven-segment-four")) {
            live.insert("_digit0", 0x3f);
            live.insert("_digit2", 0x7f);
            live.insert("_colon", true);
        }
        if (component.type == QLatin1String("micro-servo"))
            live.insert("_servoAngleDegrees", i % 180);
        if (component.type == QLatin1String("stepper-28byj48"))
            live.insert("_shaftAngleDegrees", i * 7 % 360);
        if (component.type == QLatin1String("led-rgb"))
            live.insert("_g", 0.7);
        if (i % 30 == 7) {
            live.insert("_failed", true);
            burning.emplace_back(item.get(), live);
        }
        item->setLiveState(live);
        item->lightTheme = true;
        if (cached)
            item->imageCache = &cache;
        scene.addItem(item.get());
        parts.push_back(std::move(item));
    }
    DiagramView view(&scene, nullptr);
    view.lightTheme = true;
    // The viewport is the whole frame.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1920, 1080);
    view.setSceneRect(QRectF(0, 0, 1920 / zoom, 1080 / zoom));
    view.scale(zoom, zoom);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    int frameNumber = 0;
    // Two untimed frames fill the stores, as the first frames of a run do:
    // the parts' images, then the view's kept frame.
    renderFrame(view, frame, burning, frameNumber, paintEvent);
    renderFrame(view, frame, burning, frameNumber, paintEvent);
    for (auto _ : state) {
        renderFrame(view, frame, burning, frameNumber, paintEvent);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["ratio"] =
        benchmark::Counter(state.iterations() * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["keptKiB"] = double(cache.keptKiB());
}

// Four LEDs whose smoothed levels move on every frame (as a running light's
// do between its steps), the view painting the changed rectangles only.
[[gnu::noinline]] void renderLedFrame(DiagramView &view, QImage &frame, std::vector<PartItem *> &leds, int &frameNumber)
{
    ++frameNumber;
    for (size_t i = 0; i < leds.size(); ++i) {
        // each LED rises and falls in turn, smoothed as the run smooths it
        const bool on = (frameNumber / 20) % int(leds.size()) == int(i);
        leds[i]->intensity += ((on ? 1.0 : 0.0) - leds[i]->intensity) * 0.3;
        leds[i]->update();
    }
    QCoreApplication::processEvents();
    view.viewport()->render(&frame);
}

void movingLedFrame(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    QGraphicsScene scene;
    ComponentImageCache cache;
    std::vector<std::unique_ptr<PartItem>> parts;
    std::vector<PartItem *> leds;
    for (int i = 0; i < 4; ++i) {
        CircuitComponent component;
        component.id = QStringLiteral("led%1").arg(i);
        component.type = QStringLiteral("led");
        component.position = QPointF(200 + 80 * i, 200);
        auto item = std::make_unique<PartItem>(
            component, componentDefinition(component.type), nullptr, [] {}, nullptr, [] {}, nullptr);
        item->lightTheme = true;
        item->imageCache = &cache;
        scene.addItem(item.get());
        leds.push_back(item.get());
        parts.push_back(std::move(item));
    }
    DiagramView view(&scene, nullptr);
    view.lightTheme = true;
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(900, 700);
    view.setSceneRect(QRectF(0, 0, 900 / zoom, 700 / zoom));
    view.scale(zoom, zoom);
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    int frameNumber = 0;
    renderLedFrame(view, frame, leds, frameNumber);
    renderLedFrame(view, frame, leds, frameNumber);
    for (auto _ : state) {
        renderLedFrame(view, frame, leds, frameNumber);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["ratio"] =
        benchmark::Counter(state.iterations() * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(movingLedFrame)->Arg(55)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK(partItemFrame)
    ->Args({50, 1, 300, 1})
    ->Args({100, 1, 300, 1})
    ->Args({100, 1, 100, 1})
    ->Args({100, 1, 300, 0})
    ->Args({100, 0, 300, 1})
    ->Args({100, 0, 300, 0})
    ->Unit(benchmark::kMillisecond);
