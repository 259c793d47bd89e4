// Scenes and fields against the user's patience (100 ms for a placement) and
// against plain XML parsing: the worst-case free-position search on a 50 m
// field with 2000 walls and 7 robots, where only the last grid point is
// free (`ratio` = time / 100 ms), and the import of a 3.9 MB Quelta scene
// (`ratio` = import time / a bare QXmlStreamReader token loop).

#include "fields/ProjectImport.h"
#include "fields/SceneImport.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace studio;
using namespace studio::ProjectImport;

namespace {

// Builds worst-case input for a position search and a scene import, times both with steady_clock
// and publishes the results as counters. worstCase() works out the search grid, lays walls along
// its rows and keeps the coordinates of the one free point, so the placement benchmark can check
// where the search ended. The import benchmark writes generated XML to a temporary file, imports
// it, then parses the same bytes from memory for comparison. Input is built before the timed
// stretches.
constexpr double kField = 50000;

QJsonObject wall(double x, double y, double x2, double y2)
{
    return QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"x2", x2}, {"y2", y2}, {"strokeWidth", 20}};
}

// lastX and lastY are the answer the search is expected to give; they are not part of the scene.
struct Layout
{
    QJsonObject scene;
    QJsonArray robots;
    QJsonObject newcomer;
    double lastX = 0;
    double lastY = 0;
};

// Every grid row carries walls along it, so each grid point is blocked; the
// last row's walls stop short of its last point, which stays free.
Layout worstCase()
{
    Layout layout;
    layout.newcomer = World::defaultEv3Robot(7);
    const double r = robotClearanceRadius(layout.newcomer);
    // The step has to match the grid the search walks, or the walls miss its points and the
    // expected last point is wrong. For r = 100 both terms give 80; a larger r widens the step.
    const double step = std::max(80.0, 0.8 * r);
    QList<double> rowsY;
    for (double y = r; y <= kField - r; y += step)
        rowsY.append(y);
    QList<double> columnsX;
    for (double x = r; x <= kField - r; x += step)
        columnsX.append(x);
    layout.lastX = columnsX.last();
    layout.lastY = rowsY.last();
    const int walls = 2000;
    const int rows = int(rowsY.size());
    // Spreads the walls evenly, the first rows taking the remainder: 600 rows would give base 3
    // and extra 200, so 200 rows of 4 and 400 of 3. The minimum step of 80 allows at most 626
    // rows, so base is at least 3 and no row stays open.
    const int base = walls / rows;
    const int extra = walls - base * rows;
    QJsonArray items;
    for (int row = 0; row < rows; ++row) {
        const double y = rowsY.at(row);
        // Rows near the last point stop short of it (the square caps add 10).
        const bool near = layout.lastY - y < r + 30;
        // With its cap such a wall ends r + 20 left of the free point, just outside the clearance
        // radius.
        const double end = near ? layout.lastX - r - 30 : kField;
        const int count = base + (row < extra ? 1 : 0);
        // The pieces join end to end without a gap: 4 walls over 50000 run 0 to 12500, 12500 to
        // 25000 and so on.
        for (int k = 0; k < count; ++k)
            items.append(wall(end * k / count, y, end * (k + 1) / count, y));
    }
    for (int i = 0; i < 7; ++i) {
        QJsonObject robot = World::defaultEv3Robot(i);
        robot.insert("x", 5000.0 + 5000 * i);
        robot.insert("y", 20000.0);
        layout.robots.append(robot);
    }
    layout.scene = QJsonObject{{"fieldOriginX", 0}, {"fieldOriginY", 0}, {"width", kField},
                               {"height", kField},  {"items", items},    {"robots", layout.robots}};
    // The newcomer starts on the first grid point, the corner opposite the free one.
    layout.newcomer.insert("x", r);
    layout.newcomer.insert("y", r);
    return layout;
}

void BM_PlacementWorstCase(benchmark::State &state)
{
    const Layout layout = worstCase();
    // The obstacle paths are made once, outside the clock, so the ratio covers the search alone.
    const QList<QPainterPath> obstacles = fieldObstaclePaths(layout.scene);
    double worst = 0;
    bool found = false;
    QJsonObject placed;
    for (auto _ : state) {
        // The search writes the position it finds into the robot, so each pass needs a fresh copy
        // at the starting corner.
        QJsonObject robot = layout.newcomer;
        const auto start = std::chrono::steady_clock::now();
        found = findFreeRobotPosition(robot, layout.scene, layout.robots, obstacles);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        placed = robot;
        benchmark::DoNotOptimize(found);
    }
    state.counters["walls"] = double(layout.scene.value("items").toArray().size());
    state.counters["worst_ms"] = worst;
    state.counters["ratio"] = worst / 100.0;
    // The doubles are compared exactly, so a result one grid step or a rounding error away from
    // the expected point gives 0. The flag describes the last iteration.
    state.counters["found_last_point"] =
        found && placed.value("x").toDouble() == layout.lastX && placed.value("y").toDouble() == layout.lastY;
}
BENCHMARK(BM_PlacementWorstCase)->Unit(benchmark::kMillisecond)->Iterations(5);

QByteArray bigQueltaScene()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<quelta-scene version=\"1.0\">\n <field ballDiameter=\"6.7\">\n";
    int i = 0;
    // Each pass adds one wall and one line, about 95 bytes, so it takes roughly 40,000 passes; the
    // size may overshoot by less than one pair.
    while (xml.size() < 3900000) {
        xml += "  <wall coords=\"" + QByteArray::number(i % 700) + " " + QByteArray::number(i % 400) + " 10 2\"/>\n";
        xml += "  <shape type=\"line\" points=\"" + QByteArray::number(i % 500) + " 1 20 30\" stroke=\"#11223344\"/>\n";
        ++i;
    }
    xml += " </field>\n <robots><robot/></robots>\n</quelta-scene>\n";
    return xml;
}

void BM_ImportQueltaScene(benchmark::State &state)
{
    const QByteArray xml = bigQueltaScene();
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xml");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(xml);
    file.close();
    double importSeconds = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        const QJsonObject scene = importSceneFile(path, &error);
        importSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        items = scene.value("items").toArray().size();
    }
    const auto start = std::chrono::steady_clock::now();
    // The bare loop runs as often as the import did, so the two sums divide directly. atEnd() also
    // turns true on a parse error, which ends the loop.
    for (int k = 0; k < int(state.iterations()); ++k) {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        benchmark::DoNotOptimize(reader.hasError());
    }
    const double bare = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["bytes"] = double(xml.size());
    state.counters["items"] = double(items);
    state.counters["ratio"] = importSeconds / bare;
}
BENCHMARK(BM_ImportQueltaScene)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
