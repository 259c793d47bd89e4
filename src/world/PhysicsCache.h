#pragma once

// Caches of the collision queries. They hold only derived geometry, so every
// answer equals the uncached one: obstacle polygons and boxes are built once
// per reset, a robot's local outline once per steering/mechanism/lift state,
// and its placed outline once per pose.

#include "world/CollisionGeometry.h"
#include "world/model/RobotRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

#include <cstdint>
#include <memory>
#include <vector>

namespace studio {

class World;
struct RobotRuntime;

struct ObstacleShape
{
    std::vector<Polygon2> polygons;
    Box box;
    // The sub-path polygons as the path gives them, with their boxes.
    QList<QPolygonF> raw;
    std::vector<Box> rawBoxes;
};

// Obstacles by grid cell over the field, so that a query near one item
// looks at the few obstacles around it. A superset: callers keep their own
// box and shape tests, so answers equal those of a scan over all obstacles.
struct ObstacleGrid
{
    double x0 = 0, y0 = 0, cell = 1, inverseCell = 1;
    int nx = 0, ny = 0;
    std::vector<std::vector<int>> cells; // ascending obstacle indices
    std::vector<int> always;             // boxes the cells cannot hold
    int count = 0;                       // obstacles in all
    mutable std::vector<unsigned> seen;
    mutable unsigned stamp = 0;

    void build(const Box &field, const std::vector<ObstacleShape> &obstacles);
    // The obstacles whose box may overlap b, ascending, into out.
    void candidates(const Box &b, std::vector<int> &out) const;
    // Whether test(index) holds for an obstacle whose box may overlap b
    // (each tested once, in no particular order).
    template <typename Test> bool any(const Box &b, Test &&test) const
    {
        int c0, c1, r0, r1;
        if (!cellRange(b, c0, c1, r0, r1)) {
            for (int i = 0; i < count; ++i)
                if (test(i))
                    return true;
            return false;
        }
        nextStamp();
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                for (const int i : cells[size_t(y) * size_t(nx) + size_t(x)])
                    if (seen[size_t(i)] != stamp) {
                        seen[size_t(i)] = stamp;
                        if (test(i))
                            return true;
                    }
        for (const int i : always)
            if (test(i))
                return true;
        return false;
    }

private:
    // The cells that b covers, clamped to the grid; false when the grid
    // cannot answer (no grid, empty or non-finite box).
    bool cellRange(const Box &b, int &c0, int &c1, int &r0, int &r1) const;
    void nextStamp() const;
};

struct RobotShape
{
    bool valid = false;
    double steering = 0, mechanism = 0, lift = 0;
    std::vector<Polygon2> local;
    double radius = 0;
    // A disc holding each local polygon (centre, radius with a margin over
    // the rounding of placing it), so that a query can tell which polygons
    // it must place at a pose.
    std::vector<QPointF> localCentres;
    std::vector<double> localReach;
    // Polygons of `local` placed one by one at the last pose a query asked
    // for (probeDone marks those placed), as placeShape would place them.
    bool probeValid = false;
    QPointF probePosition;
    double probeAngle = 0, probeCos = 1, probeSin = 0;
    std::vector<Polygon2> probe;
    std::vector<char> probeDone;
    // Per polygon, the point last found outside the field (a hint only).
    std::vector<size_t> localOutside;
    // Body and sensor outline, kept while only the mechanism changes.
    bool bodyValid = false;
    double bodySteering = 0;
    std::vector<Polygon2> body;
    std::vector<Polygon2> sensors;
    // Recent mechanism outlines (robot frame) by mechanism and lift angle: a
    // stalled mechanism probes the same angles sub-step after sub-step.
    struct MechanismEntry
    {
        double mechanism = 0, lift = 0;
        QList<QPolygonF> polygons;
        // A disc holding each polygon (see RobotShape::localCentres).
        std::vector<QPointF> centres;
        std::vector<double> reach;
        // The same outline placed at the last pose asked for.
        bool placedValid = false;
        QPointF position;
        double angle = 0;
        QList<QPolygonF> placed;
        std::vector<Polygon2> placedPolygons;
        Box placedBox;
    };
    std::vector<MechanismEntry> mechanismMemo;
    // Mechanism polygons placed one by one for one query.
    std::vector<Polygon2> mechanismProbe;
    std::vector<char> mechanismProbeDone;
    std::vector<size_t> mechanismOutside;
    bool mechanismTurnValid = false;
    double mechanismTurnAngle = 0, mechanismTurnCos = 1, mechanismTurnSin = 0;
    size_t mechanismNext = 0;
    size_t mechanismLast = 0; // the entry found last, tried first
    // Mechanism parts that do not move with the joint (base, pivots) are one
    // shared polygon across the entries above; placed once per pose here and
    // found again by their data, which the copy below keeps alive.
    struct PlacedPart
    {
        QPolygonF local;
        QPolygonF placed;
        Polygon2 polygon;
    };
    bool partsValid = false;
    QPointF partsPosition;
    double partsAngle = 0;
    std::vector<PlacedPart> placedParts; // largest distance of an outline point from the robot origin

    // The outline path and its sub-path polygons at the last pose and shaping
    // state a distance beam asked for.
    bool beamValid = false;
    QPointF beamPosition;
    double beamAngle = 0, beamSteering = 0, beamMechanism = 0, beamLift = 0;
    QPainterPath beamPath;
    std::vector<Polygon2> beamPolygons;
    // The outline in the robot's frame that beamPath was placed from, with
    // what it was made of: the description, the record's JSON and the
    // steering, mechanism and lift angles.
    bool beamLocalValid = false;
    std::shared_ptr<const RobotSpec> beamLocalDesc;
    QJsonObject beamLocalRobot;
    double beamLocalSteering = 0, beamLocalMechanism = 0, beamLocalLift = 0;
    QList<QPolygonF> beamLocal;

    bool placedValid = false;
    QPointF placedPosition;
    double placedAngle = 0;
    std::vector<Polygon2> placed;
    Box placedBox;
    // The same as Qt polygons, made when first asked for.
    bool placedListValid = false;
    QList<QPolygonF> placedList;
};

// What the free items' stage asks of robots and of held or shuttling items,
// gathered once per stage: nothing there turns a robot, moves it or changes
// an item's role (held, shuttling, out of play).
struct ItemStage
{
    struct Robot
    {
        const RobotRuntime *runtime = nullptr;
        RobotShape *shape = nullptr;
    };
    std::vector<Robot> robots; // list order, those with an outline
    std::vector<int> stoppers; // active items held or shuttling, ascending
    std::vector<int> near;     // obstacle grid answers
};

// The pair stage's working lists (WorldItems.cpp), kept for their storage.
struct PairScratch
{
    std::vector<int> live;
    std::vector<double> xs, ys, rs;
    std::vector<size_t> order, place, near;
};

// Whether two paths are the same, element by element, bit for bit.
bool samePathBits(const QPainterPath &a, const QPainterPath &b);

struct PhysicsCache
{
    bool valid = false;
    Box field;
    // Unique to each build of the obstacles: equal numbers, equal obstacles.
    std::uint64_t generation = 0;
    std::vector<ObstacleShape> obstacles;
    QList<QPainterPath> builtFrom; // the obstacle paths they were made from
    ObstacleGrid obstacleGrid;
    std::vector<RobotShape> robots; // by index in World::robots
    RobotShape scratch;             // records that are not in the list
    ItemStage itemStage;            // the free items' stage, refilled by each
    PairScratch pairs;
    RobotSpec scratchDesc;     // descOf for a record built by hand,
    QByteArray scratchDescKey; // read from this compact JSON text
    bool scratchDescValid = false;
};

} // namespace studio
