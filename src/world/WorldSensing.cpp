// Where a sensor sits, distance beams, the ultrasonic cone with its
// incidence filter and blind zone, and the deterministic sensor noise.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"
#include "world/PhysicsCache.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <cmath>
#include <cstdint>

namespace studio {

namespace {

int idOf(const QJsonObject &robot) { return robot.value(QStringLiteral("id")).toInt(0); }

int portOf(const QJsonObject &sensor)
{
    const QJsonValue v = sensor.value(QStringLiteral("port"));
    return v.isDouble() ? v.toInt(0) : 0;
}

struct BeamRecorder
{
    BeamHit hit;
    void record(double t, const QColor &c, double incidence)
    {
        if (t >= 0 && t < hit.distance) {
            hit.distance = t;
            hit.color = c;
            hit.incidence = clampValue(incidence, 0, 1);
            hit.hit = true;
        }
    }
    void edges(const std::vector<QPointF> &points, const QPointF &o, const QPointF &u, const QColor &c)
    {
        const size_t n = points.size();
        for (size_t j = 0; j < n; ++j) {
            const QPointF a = points[j];
            const QPointF e = points[(j + 1) % n] - a;
            const QPointF w = a - o;
            const double den = u.x() * e.y() - u.y() * e.x();
            if (std::abs(den) < 1e-9)
                continue;
            const double t = (w.x() * e.y() - w.y() * e.x()) / den;
            const double s = (w.x() * u.y() - w.y() * u.x()) / den;
            if (t >= 0 && s >= 0 && s <= 1)
                record(t, c, std::abs(den) / std::max(1e-9, pointLength(e)));
        }
    }
};

} // namespace

QPointF World::sensorPosition(const RobotRuntime &runtime, const QJsonObject &sensor) const
{
    QPointF tip;
    if (!isQueltaRobot(runtime.robot) && sensorDrawKind(sensor) == QLatin1String("touch"))
        tip = rotatePoint(QPointF(sensorBoundingRect(sensor).right(), 0), angleOf(sensor));
    const QPointF mount(sensor.value(QStringLiteral("x")).toDouble(0), sensor.value(QStringLiteral("y")).toDouble(0));
    return runtime.position + rotatePoint(mount + tip, runtime.angle);
}

BeamHit World::traceBeam(const RobotRuntime &runtime, const QJsonObject &sensor, int ignoredRobotId,
                         double heading, double range) const
{
    const QPointF o = sensorPosition(runtime, sensor);
    const QPointF u = rotatePoint(QPointF(1, 0), heading);
    BeamRecorder rec;
    rec.hit.distance = range;
    const PhysicsCache &cache = physicsCache();
    const QColor grey(QStringLiteral("#b4b4b4"));
    for (size_t i = 0; i < cache.obstacles.size(); ++i) {
        const QColor c = int(i) < obstacleColors.size() ? obstacleColors.at(int(i)) : grey;
        const ObstacleShape &shape = cache.obstacles[i];
        bool inside = false;
        for (const Polygon2 &p : shape.polygons)
            inside = inside || pointInPolygon(p, o);
        if (inside) {
            rec.record(0, c, 1);
            continue;
        }
        for (const Polygon2 &p : shape.polygons)
            rec.edges(p.points, o, u, c);
    }
    const int own = idOf(runtime.robot);
    const QColor robotColor(QStringLiteral("#64788c"));
    for (const RobotRuntime &other : robots) {
        const int id = idOf(other.robot);
        if (id == own || id == ignoredRobotId)
            continue;
        const QPainterPath path = robotPath(other, other.position, other.angle);
        if (path.contains(o)) {
            rec.record(0, robotColor, 1);
            continue;
        }
        for (const QPolygonF &p : path.toSubpathPolygons())
            rec.edges(makePolygon(p).points, o, u, robotColor);
    }
    for (const CourseItemState &item : items) {
        if (item.inactive)
            continue;
        const double r = item.radius;
        const QPointF v = item.position - o;
        const double p = dotProduct(v, u);
        const double vv = dotProduct(v, v);
        const double q = vv - p * p;
        if (vv <= r * r) {
            rec.record(0, item.color, 1);
        } else if (r * r >= q && p > 0) {
            const double t = p - std::sqrt(std::max(0.0, r * r - q));
            const QPointF hit = o + u * t;
            rec.record(t, item.color, std::abs(dotProduct(hit - item.position, u)) / std::max(1e-9, r));
        }
    }
    const Box &f = cache.field;
    rec.edges({QPointF(f.x0, f.y0), QPointF(f.x1, f.y0), QPointF(f.x1, f.y1), QPointF(f.x0, f.y1)}, o, u, grey);
    return rec.hit;
}

double World::sensorJitter(const QJsonObject &robot, const QJsonObject &sensor) const
{
    const double phi = 2.173 * portOf(sensor) + 1.371 * idOf(robot);
    return 0.4 * std::sin(23 * simulationTime + phi) + 0.6 * std::sin(4.317 * phi);
}

double World::measureDistance(const RobotRuntime &runtime, const QJsonObject &sensor, double range) const
{
    const double half = sensorBeamHalfAngle(sensor);
    const bool cone = half > 0;
    const bool realistic = m_scene.value(QStringLiteral("realistic")).toBool(false);
    const double wear = effectiveWear(runtime.robot, m_scene);
    const double minIncidence = realistic ? 0.96 + 0.015 * wear : 0.94;
    double best = range;
    bool tooClose = false;
    const double heading = runtime.angle + angleOf(sensor);
    const double blind = isArduinoUnoRobot(runtime.robot) ? 20 : 30;
    const int rays = cone ? 5 : 1;
    for (int k = 0; k < rays; ++k) {
        const double ray = cone ? heading + (k - 2) * half / 2 : heading;
        const BeamHit hit = traceBeam(runtime, sensor, -1, ray, range);
        if (!hit.hit)
            continue;
        if (cone && hit.distance < blind)
            tooClose = true;
        if (cone && hit.incidence < minIncidence)
            continue;
        if (cone && realistic && hit.distance > hit.incidence * (range * hit.incidence))
            continue;
        best = std::min(best, hit.distance);
    }
    if (tooClose) {
        const std::uint64_t slot = std::uint64_t(std::floor((1e-9 + simulationTime) / 0.05));
        const std::int64_t id = idOf(runtime.robot);
        const std::int64_t port = portOf(sensor);
        std::uint64_t z = (std::uint64_t(id + 1) * 0x9E3779B97F4A7C15ULL) ^ (std::uint64_t(port) * 0xBF58476D1CE4E5B9ULL) ^ slot;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z = z ^ (z >> 31);
        return double(z >> 11) / 9007199254740992.0 * range;
    }
    if (realistic && best < range) {
        const double a = cone ? 4 + 15 * wear : 3;
        const double r = cone ? 0.005 + 0.035 * wear : 0.015;
        best += (best * r + a) * sensorJitter(runtime.robot, sensor);
    }
    return clampValue(best, 0, range);
}

} // namespace studio
