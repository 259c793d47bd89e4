// Building the drawing of generated schematics, and painting it, against the
// 16.7 ms frame budget: counter `ratio` (time ÷ 16.7 ms), one run each.
//   layoutDrag    24 nets of 4 terminals over 8 modules, wired across each
//                 other so that the layout tries all four net orders
//                 (a drag redraw rebuilds this; target ratio ≤ 1). Some
//                 orders run on worker threads, so its ratio is of the
//                 wall-clock time and its CPU time is the whole process's.
//   layoutTidy    the same modules and counts, each net joining neighbouring
//                 pins, with one crossing left so that the layout still tries
//                 the further orders: a drawing as people make them.
//   layoutLarge   500 parts and 800 nets (target ratio ≤ 30)
//   paintLarge    the large layout painted into a 1920×1080 image (≤ 1)
//   dragMove      the real schematic page offscreen on the layoutDrag
//                 drawing: a module dragged in 20 moves, each sent with one
//                 event-loop turn (its redraw and paint); `ratio` is the mean
//                 move ÷ 16.7 ms (≤ 1), `drop_in_layouts` the release until
//                 the exact drawing shows ÷ one exact layout of the same
//                 document in the same run (≤ 1.5), `layouts_per_drop` the
//                 exact layouts the drag and drop made; medians of seven
//                 drags, each undone.
// The drag and paint runs do their work once before the timed run, as the
// frame before a drag redraw or a repaint has (fonts loaded, image in memory).
#include "arduino/schematic/Paper.h"
#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicLayout.h"
#include "arduino/schematic/SchematicWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace studio::arduino;

namespace {

SchematicPart module(const QString &id, int pins)
{
    SchematicPart p;
    p.id = id;
    p.type = "sensor";
    p.symbol = "module";
    p.reference = "U" + id;
    p.label = "Модуль " + id;
    for (int i = 0; i < pins; ++i)
        p.pins.append({"P" + QString::number(i), "P" + QString::number(i)});
    return p;
}

SchematicPart resistor(const QString &id)
{
    SchematicPart p;
    p.id = id;
    p.type = "resistor";
    p.symbol = "resistor";
    p.reference = "R" + id;
    p.label = "Резистор";
    p.value = "220 Ом";
    p.pins = {{"a", "1"}, {"b", "2"}};
    return p;
}

// 8 modules of 12 pins in two rows of four.
SchematicDocument eightModules()
{
    SchematicDocument doc;
    for (int m = 0; m < 8; ++m) {
        SchematicPart p = module(QString::number(m), 12);
        p.position = QPointF(96 + (m % 4) * 360, 96 + (m / 4) * 480);
        doc.parts.append(p);
    }
    return doc;
}

// The 8 modules; net n joins four different modules, (3n + 5k) mod 8
// for k = 0..3, each on its next free pin, so that the nets cross.
SchematicDocument dragDocument()
{
    SchematicDocument doc = eightModules();
    QHash<int, int> nextPin;
    for (int n = 0; n < 24; ++n) {
        SchematicNet net;
        net.id = "N" + QString::number(n + 1);
        for (int k = 0; k < 4; ++k) {
            const int m = (n * 3 + k * 5) % 8;
            net.pins.append({QString::number(m), "P" + QString::number(nextPin[m]++)});
        }
        doc.nets.append(net);
    }
    return doc;
}

SchematicDocument largeDocument()
{
    QRandomGenerator random(7);
    SchematicDocument doc;
    for (int i = 0; i < 100; ++i)
        doc.parts.append(module("m" + QString::number(i), 12));
    for (int i = 0; i < 400; ++i)
        doc.parts.append(resistor("r" + QString::number(i)));
    QList<PinRef> free;
    for (const SchematicPart &p : doc.parts)
        for (const SchematicPin &pin : p.pins)
            free.append({p.id, pin.id});
    // Pins of parts near each other in the list are joined, as real circuits are.
    for (int n = 0; n < 800; ++n) {
        const int a = random.bounded(int(free.size()));
        const PinRef first = free.takeAt(a);
        const int span = 24;
        const int b = std::clamp(a + int(random.bounded(2 * span)) - span, 0, int(free.size()) - 1);
        const PinRef second = free.takeAt(b);
        doc.nets.append({"N" + QString::number(n + 1), QString(), {first, second}, {}});
    }
    arrangeSchematic(doc);
    return doc;
}

void setRatio(benchmark::State &state)
{
    state.counters["ratio"] =
        benchmark::Counter(state.iterations() * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The 8 modules; nets join pin pairs of neighbouring modules
// (right pins 2i, 2i + 1 of one to left pins 2i, 2i + 1 of the next) and the
// outer pins of the modules above each other, nested on the left and with
// one pair swapped on the right. The outer nets come first, so that the
// orders by span differ from the document's.
SchematicDocument tidyDocument()
{
    SchematicDocument doc = eightModules();
    // (module, pin number): pins 0-5 are on the left, 6-11 on the right.
    const auto add = [&doc](const QList<std::pair<int, int>> &pins) {
        SchematicNet net;
        net.id = "N" + QString::number(doc.nets.size() + 1);
        for (const auto &[m, k] : pins)
            net.pins.append({QString::number(m), "P" + QString::number(k)});
        doc.nets.append(net);
    };
    add({{0, 4}, {0, 5}, {4, 0}, {4, 1}});
    add({{0, 2}, {0, 3}, {4, 2}, {4, 3}});
    add({{0, 0}, {0, 1}, {4, 4}, {4, 5}});
    add({{3, 10}, {3, 11}, {7, 6}, {7, 7}});
    add({{3, 6}, {3, 7}, {7, 8}, {7, 9}});
    add({{3, 8}, {3, 9}, {7, 10}, {7, 11}});
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                const int m = row * 4 + c;
                add({{m, 6 + 2 * i}, {m, 7 + 2 * i}, {m + 1, 2 * i}, {m + 1, 2 * i + 1}});
            }
    return doc;
}

void layoutAgain(benchmark::State &state, const SchematicDocument &doc)
{
    benchmark::DoNotOptimize(SchematicLayout(doc).shapes.size());
    for (auto _ : state) {
        SchematicLayout layout(doc);
        benchmark::DoNotOptimize(layout.shapes.size());
    }
    setRatio(state);
}

void layoutDrag(benchmark::State &state)
{
    layoutAgain(state, dragDocument());
}

void layoutTidy(benchmark::State &state)
{
    layoutAgain(state, tidyDocument());
}

void layoutLarge(benchmark::State &state)
{
    const SchematicDocument doc = largeDocument();
    for (auto _ : state) {
        SchematicLayout layout(doc);
        benchmark::DoNotOptimize(layout.shapes.size());
    }
    setRatio(state);
}

void paintLarge(benchmark::State &state)
{
    const SchematicLayout layout(largeDocument());
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto paintFrame = [&] {
        frame.fill(QColor("#f7f9f5"));
        QPainter painter(&frame);
        const QRectF b = layout.bounds;
        const double scale = std::min(1920 / b.width(), 1080 / b.height());
        painter.scale(scale, scale);
        painter.translate(-b.topLeft());
        layout.paint(painter, QColor("#14262b"), QColor("#21685e"), QString());
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    };
    // A repaint goes into a frame already in memory, with its glyphs drawn
    // before.
    paintFrame();
    for (auto _ : state)
        paintFrame();
    setRatio(state);
    state.counters["shapes"] = double(layout.shapes.size());
}

// One drag of module 0 on the page: press, 20 moves, release. Returns the
// mean move and the release in seconds.
std::pair<double, double> dragOnce(SchematicWorkspace &workspace, Paper *paper, const QPointF &grab)
{
    const auto send = [&](QEvent::Type type, const QPointF &scene, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at = paper->mapFromScene(scene);
        QMouseEvent event(type, at, paper->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(paper->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    double moves = 0;
    QPointF at = grab;
    for (int i = 0; i < 20; ++i) {
        at += QPointF(9, 6);
        clock.start();
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        moves += clock.nsecsElapsed() / 1e9;
    }
    clock.start();
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    const double drop = clock.nsecsElapsed() / 1e9;
    return {moves / 20, drop};
}

void dragMove(benchmark::State &state)
{
    SchematicWorkspace workspace(false, nullptr);
    workspace.resize(1600, 1000);
    workspace.show();
    const SchematicDocument doc = dragDocument();
    if (!workspace.editDocument(doc, {})) {
        state.SkipWithError("the page refused the document");
        return;
    }
    QCoreApplication::processEvents();
    auto *paper = workspace.findChild<Paper *>("schematicPaper");
    if (!paper) {
        state.SkipWithError("no paper");
        return;
    }
    const SchematicPart &moved = doc.parts.first();
    const QPointF grab = moved.position + QPointF(partBodySize(moved).width() / 2, partBodySize(moved).height() / 2);
    // Once before the timed run, as a second drag finds fonts and frame in memory.
    dragOnce(workspace, paper, grab);
    auto *undo = workspace.findChild<QPushButton *>("schematicUndo");
    if (!undo) {
        state.SkipWithError("no undo button");
        return;
    }
    undo->click();
    QCoreApplication::processEvents();
    // Seven drags, each undone after it, with an exact layout of the dropped
    // document timed after each: the medians of the two, so that one slow
    // layout on a loaded machine does not make the figure.
    constexpr int kDrags = 7;
    for (auto _ : state) {
        std::vector<double> moves, drops, layouts;
        int made = 0;
        for (int i = 0; i < kDrags; ++i) {
            const int before = workspace.layoutCount();
            const auto [move, drop] = dragOnce(workspace, paper, grab);
            made = std::max(made, workspace.layoutCount() - before);
            QElapsedTimer clock;
            clock.start();
            SchematicLayout exact(workspace.document());
            benchmark::DoNotOptimize(exact.shapes.size());
            layouts.push_back(clock.nsecsElapsed() / 1e9);
            moves.push_back(move);
            drops.push_back(drop);
            undo->click();
            QCoreApplication::processEvents();
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double move = median(moves), drop = median(drops), layout = median(layouts);
        state.SetIterationTime(move);
        state.counters["ratio"] = move / 0.0167;
        state.counters["drop_in_layouts"] = drop / layout;
        state.counters["layouts_per_drop"] = made;
        state.counters["layout_ms"] = layout * 1e3;
        state.counters["drop_ms"] = drop * 1e3;
    }
}

} // namespace

BENCHMARK(dragMove)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(layoutDrag)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(layoutTidy)->Iterations(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(layoutLarge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(paintLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
