#pragma once

// Caches of the collision queries. They hold only derived geometry, so every
// answer equals the uncached one: obstacle polygons and boxes are built once
// per reset, a robot's local outline once per steering/mechanism/lift state,
// and its placed outline once per pose.

#include "world/CollisionGeometry.h"

#include <QPointF>

#include <vector>

namespace studio {

class World;

struct ObstacleShape
{
    std::vector<Polygon2> polygons;
    Box box;
};

struct RobotShape
{
    bool valid = false;
    double steering = 0, mechanism = 0, lift = 0;
    std::vector<Polygon2> local;
    double radius = 0;   // largest distance of an outline point from the robot origin

    bool placedValid = false;
    QPointF placedPosition;
    double placedAngle = 0;
    std::vector<Polygon2> placed;
    Box placedBox;
};

struct PhysicsCache
{
    bool valid = false;
    Box field;
    std::vector<ObstacleShape> obstacles;
    std::vector<RobotShape> robots;   // by index in World::robots
    RobotShape scratch;               // records that are not in the list
};

} // namespace studio
