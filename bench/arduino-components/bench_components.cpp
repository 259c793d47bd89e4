// One frame of 300 parts of the shipped set (10 of them burning, LEDs lit,
// LCD text, digits, servo and stepper angles) painted into a 1920×1080
// ARGB32 image, against the 16.7 ms frame budget: counter `ratio`.
//   paintFrame        every part painted directly, every frame
//   paintFrameCached  through a view's ComponentImageCache, the fire moving
//                     on each frame; with 1 as last argument every part
//                     changes on every frame (the cache emptied first)
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentImageCache.h"
#include "arduino/components/ComponentPainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace studio::arduino;

namespace {

struct Part
{
    const ComponentDefinition *definition;
    QJsonObject state;
    double level;
    QPointF at;
};

QList<Part> scene(bool burning)
{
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
    QList<Part> parts;
    for (int i = 0; i < 300; ++i) {
        const QString type = types.at(i % types.size());
        Part p{componentDefinition(type), QJsonObject(), 0, QPointF(40 + (i % 20) * 94, 50 + (i / 20) * 70)};
        if (type == QLatin1String("led"))
            p.level = 1;
        if (type == QLatin1String("lcd-16x2"))
            p.state.insert("_displayText", QStringLiteral("Привет, мир!\nt=%1").arg(i));
        if (type == QLatin1String("seven-segment"))
            p.level = 0x6d;
        if (type == QLatin1String("seven-segment-four")) {
            p.state.insert("_digit0", 0x3f);
            p.state.insert("_digit2", 0x7f);
            p.state.insert("_colon", true);
        }
        if (type == QLatin1String("micro-servo"))
            p.state.insert("_servoAngleDegrees", i % 180);
        if (type == QLatin1String("stepper-28byj48"))
            p.state.insert("_shaftAngleDegrees", i * 7 % 360);
        if (type == QLatin1String("led-rgb"))
            p.state.insert("_g", 0.7);
        if (burning && i % 30 == 7) {
            p.state.insert("_failed", true);
            p.state.insert("_failureAnimationTime", i * 0.37);
        }
        parts.append(p);
    }
    return parts;
}

// One frame: every part placed at its spot and zoom, painted by paintPart.
template <typename PaintPart>
void paintParts(QImage &frame, const QList<Part> &parts, double zoom, PaintPart &&paintPart)
{
    frame.fill(Qt::white);
    QPainter painter(&frame);
    for (const Part &p : parts) {
        painter.save();
        painter.translate(p.at);
        painter.scale(zoom, zoom);
        paintPart(&painter, p);
        painter.restore();
    }
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

void setRatio(benchmark::State &state)
{
    state.counters["ratio"] =
        benchmark::Counter(state.iterations() * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void paintFrame(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    const QList<Part> parts = scene(state.range(1) != 0);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintParts(frame, parts, zoom, [](QPainter *painter, const Part &p) {
            paintComponent(painter, p.definition, p.state, true, p.level);
        });
    setRatio(state);
}

void paintFrameCached(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    const bool changing = state.range(2) != 0;
    QList<Part> parts = scene(state.range(1) != 0);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    ComponentImageCache cache;
    int frameNumber = 0;
    for (auto _ : state) {
        ++frameNumber;
        if (changing)
            cache.clear();
        // Each fire burns at its own phase and moves on every frame.
        for (Part &p : parts)
            if (p.state.contains(QLatin1String("_failed")))
                p.state.insert(QStringLiteral("_failureAnimationTime"), p.at.x() / 100 + frameNumber / 60.0);
        paintParts(frame, parts, zoom, [&cache](QPainter *painter, const Part &p) {
            cache.paint(painter, p.definition, p.state, true, p.level);
        });
    }
    setRatio(state);
    state.counters["keptKiB"] = double(cache.keptKiB());
}

} // namespace

// Arguments: zoom in percent; 1 with the ten burning parts, 0 without (to
// see the fire's share); for the cached frame, 1 when every part changes.
BENCHMARK(paintFrame)->Args({50, 1})->Args({100, 1})->Args({50, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(paintFrameCached)
    ->Args({50, 1, 0})
    ->Args({100, 1, 0})
    ->Args({50, 0, 0})
    ->Args({50, 1, 1})
    ->Args({100, 1, 1})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    setAppearanceSearchFoldersForTesting(
        {QDir(QCoreApplication::applicationDirPath()).filePath("../stage/resources/arduino/components")});
    if (appearanceLibrary().isEmpty()) {
        qWarning("no appearance manifest: build the ci preset first");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
