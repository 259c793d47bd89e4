#pragma once

// Caches of the collision queries. They hold only derived geometry, so every
// answer equals the uncached one: obstacle polygons and boxes are built once
// per reset, a robot's local outline once per steering/mechanism/lift state,
// and its placed outline once per pose.

#include "world/CollisionGeometry.h"

#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

#include <vector>

namespace studio {

class World;

struct ObstacleShape
{
    std::vector<Polygon2> polygons;
    Box box;
    // The sub-path polygons as the path gives them, with their boxes.
    QList<QPolygonF> raw;
    std::vector<Box> rawBoxes;
};

// A gripper's grab zone: the jaws' mount in the robot frame and the zone's
// reach, read from the description.
struct GripZone
{
    enum Platform { Generic, Uno, Quelta };
    bool gripper = false;
    int id = 0;
    QPointF mount;
    double mountAngle = 0;
    Platform platform = Generic;
    double reach = 0, halfWidth = 0;
};
GripZone gripZoneOf(const QJsonObject &robot);

// What the step reads from a robot description, read once per reset.
struct RobotProfile
{
    bool valid = false;
    int id = 0;
    bool quelta = false, car = false, vex = false, spike = false, uno = false;
    double wear = 0;
    double encoderRatio = 1;
    int motorCount = 0;
    bool connected[12] = {};
    double maxRate[12] = {};
    bool t2Drive[12] = {};
    // Generic differential drive.
    int leftPort = -1, rightPort = -1;
    double mmPerDegree = 0, track = 120, leftSign = 1, rightSign = 1;
    // Mechanism: 0 none, 1 gripper, 2 kicker.
    int mechanismType = 0;
    int mechanismPort = -1;
    // Gear ratio, direction, joint limit and mount (robot frame) of the
    // mechanism move; the gripper's grab zone.
    double mechanismRatio = 1;
    bool mechanismReversed = false;
    double mechanismLimit = 0;
    QPointF mechanismMount;
    GripZone grip;
    // Touch sensors that the debounce watches: port index, debounce seconds
    // and the tip in robot coordinates.
    struct Touch
    {
        int port = 0;
        double debounce = 0.02;
        QPointF tip;
    };
    std::vector<Touch> touches;
};

struct RobotShape
{
    bool valid = false;
    double steering = 0, mechanism = 0, lift = 0;
    std::vector<Polygon2> local;
    double radius = 0;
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
        // The same outline placed at the last pose asked for.
        bool placedValid = false;
        QPointF position;
        double angle = 0;
        QList<QPolygonF> placed;
        std::vector<Polygon2> placedPolygons;
        Box placedBox;
    };
    std::vector<MechanismEntry> mechanismMemo;
    size_t mechanismNext = 0;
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
    std::vector<PlacedPart> placedParts;   // largest distance of an outline point from the robot origin

    // The outline path and its sub-path polygons at the last pose and shaping
    // state a distance beam asked for.
    bool beamValid = false;
    QPointF beamPosition;
    double beamAngle = 0, beamSteering = 0, beamMechanism = 0, beamLift = 0;
    QPainterPath beamPath;
    std::vector<Polygon2> beamPolygons;

    bool placedValid = false;
    QPointF placedPosition;
    double placedAngle = 0;
    std::vector<Polygon2> placed;
    Box placedBox;
    // The same as Qt polygons, made when first asked for.
    bool placedListValid = false;
    QList<QPolygonF> placedList;
};

struct PhysicsCache
{
    bool valid = false;
    Box field;
    std::vector<ObstacleShape> obstacles;
    std::vector<RobotShape> robots;   // by index in World::robots
    std::vector<RobotProfile> profiles;
    RobotShape scratch;               // records that are not in the list
    RobotProfile scratchProfile;
};

} // namespace studio
