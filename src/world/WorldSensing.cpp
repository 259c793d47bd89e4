// Where a sensor sits, distance beams, the ultrasonic cone with its
// incidence filter and blind zone, and the deterministic sensor noise.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "world/PhysicsCache.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

namespace studio {

namespace {

// Where the ray o + t·u crosses the edge from a along e, and the cosine-like
// incidence the beams weigh; false when it misses or runs parallel.
bool rayCrossesEdge(const QPointF &o, const QPointF &u, const QPointF &a, const QPointF &e, double *t,
                    double *incidence)
{
    const QPointF w = a - o;
    const double den = u.x() * e.y() - u.y() * e.x();
    if (std::abs(den) < 1e-9)
        return false;
    *t = (w.x() * e.y() - w.y() * e.x()) / den;
    const double s = (w.x() * u.y() - w.y() * u.x()) / den;
    if (!(*t >= 0 && s >= 0 && s <= 1))
        return false;
    *incidence = std::abs(den) / std::max(1e-9, pointLength(e));
    return true;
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
            double t = 0, incidence = 0;
            if (rayCrossesEdge(o, u, a, points[(j + 1) % n] - a, &t, &incidence))
                record(t, c, incidence);
        }
    }
};

// Whether the ray from o along u (a unit vector) may meet the box before t
// = range. False only when it plainly cannot: the margin covers the
// rounding of the edge tests, so skipping such boxes changes no answer.
bool rayMayReach(const Box &b, const QPointF &o, const QPointF &u, double range)
{
    const double m = 1e-3;
    double t0 = -m, t1 = range + m;
    const double lo[2] = {b.x0 - m, b.y0 - m}, hi[2] = {b.x1 + m, b.y1 + m};
    const double origin[2] = {o.x(), o.y()}, dir[2] = {u.x(), u.y()};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(dir[k]) < 1e-12) {
            if (origin[k] < lo[k] || origin[k] > hi[k])
                return false;
            continue;
        }
        double a = (lo[k] - origin[k]) / dir[k], c = (hi[k] - origin[k]) / dir[k];
        if (a > c)
            std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Whether p may lie inside a polygon with this box: a point above, below or
// right of the box crosses none of its edges.
bool mayContain(const Box &b, const QPointF &p)
{
    const double m = 1e-3;
    return p.y() >= b.y0 - m && p.y() <= b.y1 + m && p.x() <= b.x1 + m;
}

// The colours of the field's border (and an obstacle without its own) and of
// a robot, as a beam reports them.
const QColor &borderColor()
{
    static const QColor c(0xb4, 0xb4, 0xb4);
    return c;
}

const QColor &robotBeamColor()
{
    static const QColor c(0x64, 0x78, 0x8c);
    return c;
}

} // namespace

QPointF World::sensorPosition(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    return runtime.position + rotatePoint(sensor.local, runtime.angle);
}

BeamHit World::traceBeamReference(const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId,
                                  double heading, double range) const
{
    const QPointF o = sensorPosition(runtime, sensor);
    const QPointF u = rotatePoint(QPointF(1, 0), heading);
    BeamRecorder rec;
    rec.hit.distance = range;
    const PhysicsCache &cache = physicsCache();
    const QColor &grey = borderColor();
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
    const int own = descOf(runtime).id;
    const QColor &robotColor = robotBeamColor();
    for (const RobotRuntime &other : robots) {
        const int id = descOf(other).id;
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

// What every ray from one sensor origin shares: the origin, which obstacles
// and robots hold it, and the robot outlines, built only for robots that a
// ray line comes near.
struct BeamOrigin
{
    struct Target
    {
        const RobotRuntime *runtime = nullptr;
        QPointF centre;
        double reach = 0; // bounds every outline point's distance from the centre
        bool built = false;
        bool inside = false;
        const std::vector<Polygon2> *polygons = nullptr;
    };
    QPointF o;
    std::vector<char> insideObstacle;
    std::vector<QColor> obstacleColor;
    // The polygons of obstacles within the rays' range (polygon -1: an
    // obstacle holding the origin) with a lower bound of their distance from
    // the origin, in rings of ringWidth: ring k holds the entries
    // byDistance[ringStarts[k] .. ringStarts[k + 1]), none nearer than k rings.
    struct Near
    {
        double reach = 0;
        int obstacle = 0;
        int polygon = -1;
    };
    static constexpr int kRings = 16;
    std::vector<Near> byDistance;
    std::vector<int> ringStarts;
    double ringWidth = 0;
    std::vector<Target> targets;
};

void World::prepareBeams(BeamOrigin &origin, const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId,
                         double range) const
{
    origin.o = sensorPosition(runtime, sensor);
    const PhysicsCache &cache = physicsCache();
    const QColor &grey = borderColor();
    origin.insideObstacle.assign(cache.obstacles.size(), 0);
    origin.obstacleColor.assign(cache.obstacles.size(), grey);
    // Only obstacles whose box comes within range can be hit or hold the
    // origin. Their polygons go into rings by a lower bound of their
    // distance, so a ray stops at the first ring beyond its nearest hit.
    origin.byDistance.clear();
    origin.ringStarts.assign(BeamOrigin::kRings + 1, 0);
    origin.ringWidth = std::isfinite(range) && range > 0 ? range / BeamOrigin::kRings : 0;
    std::array<std::vector<BeamOrigin::Near>, BeamOrigin::kRings> rings;
    auto distanceTo = [&](const Box &b) {
        const double dx = std::max({b.x0 - origin.o.x(), 0.0, origin.o.x() - b.x1});
        const double dy = std::max({b.y0 - origin.o.y(), 0.0, origin.o.y() - b.y1});
        return std::sqrt(dx * dx + dy * dy);
    };
    for (size_t i = 0; i < cache.obstacles.size(); ++i) {
        const ObstacleShape &obstacle = cache.obstacles[i];
        if (!obstacle.box.empty() && distanceTo(obstacle.box) > range + 1e-3)
            continue;
        origin.obstacleColor[i] = int(i) < obstacleColors.size() ? obstacleColors.at(int(i)) : grey;
        bool inside = false;
        for (const Polygon2 &p : obstacle.polygons)
            inside = inside || (mayContain(p.box, origin.o) && pointInPolygon(p, origin.o));
        origin.insideObstacle[i] = inside;
        if (inside) {
            rings[0].push_back({0, int(i), -1});
            continue;
        }
        for (size_t j = 0; j < obstacle.polygons.size(); ++j) {
            const double reach = std::max(0.0, distanceTo(obstacle.polygons[j].box) - 1e-3);
            const int ring =
                origin.ringWidth > 0 ? int(std::min<double>(BeamOrigin::kRings - 1, reach / origin.ringWidth)) : 0;
            rings[size_t(ring)].push_back({reach, int(i), int(j)});
        }
    }
    for (int k = 0; k < BeamOrigin::kRings; ++k) {
        origin.ringStarts[size_t(k)] = int(origin.byDistance.size());
        origin.byDistance.insert(origin.byDistance.end(), rings[size_t(k)].begin(), rings[size_t(k)].end());
    }
    origin.ringStarts[BeamOrigin::kRings] = int(origin.byDistance.size());
    const int own = descOf(runtime).id;
    origin.targets.clear();
    for (const RobotRuntime &other : robots) {
        const int id = descOf(other).id;
        if (id == own || id == ignoredRobotId)
            continue;
        BeamOrigin::Target t;
        t.runtime = &other;
        t.centre = other.position;
        // A generous margin over the rounding of placing the outline.
        const double radius = robotOutlineRadius(other);
        t.reach = radius * (1 + 1e-9) + 1e-3;
        origin.targets.push_back(std::move(t));
    }
    for (size_t i = 0; i < origin.targets.size(); ++i) {
        const QPointF d = origin.targets[i].centre - origin.o;
        if (d.x() * d.x() + d.y() * d.y() <= origin.targets[i].reach * origin.targets[i].reach)
            buildTarget(origin, i);
    }
}

void World::buildTarget(BeamOrigin &origin, size_t index) const
{
    BeamOrigin::Target &t = origin.targets[index];
    const RobotRuntime &r = *t.runtime;
    RobotShape &shape = physicsCache().robots[size_t(&r - robots.constData())];
    if (!shape.beamValid || !samePoint(shape.beamPosition, r.position) || !sameBits(shape.beamAngle, r.angle)
        || !sameBits(shape.beamSteering, r.steering) || !sameBits(shape.beamMechanism, r.mechanismAngle)
        || !sameBits(shape.beamLift, r.liftAngle)) {
        // The robot-frame outline is made again only when what it is made
        // of changed; placing it gives robotPath's path.
        if (!r.desc || !shape.beamLocalValid || shape.beamLocalDesc != r.desc || shape.beamLocalRobot != r.robot
            || !sameBits(shape.beamLocalSteering, r.steering) || !sameBits(shape.beamLocalMechanism, r.mechanismAngle)
            || !sameBits(shape.beamLocalLift, r.liftAngle)) {
            shape.beamLocal = robotLocalPolygons(r);
            shape.beamLocalDesc = r.desc;
            shape.beamLocalRobot = r.robot;
            shape.beamLocalSteering = r.steering;
            shape.beamLocalMechanism = r.mechanismAngle;
            shape.beamLocalLift = r.liftAngle;
            shape.beamLocalValid = r.desc != nullptr;
        }
        shape.beamPath = polygonsToPath(placedPolygons(shape.beamLocal, r.position, r.angle));
        shape.beamPolygons.clear();
        for (const QPolygonF &p : shape.beamPath.toSubpathPolygons())
            shape.beamPolygons.push_back(makePolygon(p));
        shape.beamPosition = r.position;
        shape.beamAngle = r.angle;
        shape.beamSteering = r.steering;
        shape.beamMechanism = r.mechanismAngle;
        shape.beamLift = r.liftAngle;
        shape.beamValid = true;
    }
    t.inside = shape.beamPath.contains(origin.o);
    t.polygons = &shape.beamPolygons;
    t.built = true;
}

namespace {

// The obstacles, nearest first: the hit is the least distance and, among
// equal ones, the first in obstacle, polygon and edge order, as a scan in
// that order keeps it; polygons whose box lies beyond it are left out.
void traceObstacles(const BeamOrigin &origin, const PhysicsCache &cache, const QPointF &o, const QPointF &u,
                    BeamRecorder &rec)
{
    struct Order
    {
        int obstacle = 0, polygon = 0, edge = 0;
        auto operator<=>(const Order &) const = default;
    };
    Order best;
    auto consider = [&](double t, const Order &order, const QColor &c, double incidence) {
        if (t < 0 || t > rec.hit.distance)
            return;
        if (t < rec.hit.distance || (rec.hit.hit && order < best)) {
            if (t == rec.hit.distance && !rec.hit.hit)
                return;
            rec.hit.distance = t;
            rec.hit.color = c;
            rec.hit.incidence = clampValue(incidence, 0, 1);
            rec.hit.hit = true;
            best = order;
        }
    };
    for (int k = 0; k < BeamOrigin::kRings && k * origin.ringWidth <= rec.hit.distance; ++k)
        for (int e = origin.ringStarts[size_t(k)]; e < origin.ringStarts[size_t(k) + 1]; ++e) {
            const BeamOrigin::Near &near = origin.byDistance[size_t(e)];
            if (near.reach > rec.hit.distance)
                continue;
            const size_t i = size_t(near.obstacle);
            const QColor &c = origin.obstacleColor[i];
            if (near.polygon < 0) {
                consider(0, Order{near.obstacle, -1, -1}, c, 1);
                continue;
            }
            const Polygon2 &poly = cache.obstacles[i].polygons[size_t(near.polygon)];
            if (!rayMayReach(poly.box, o, u, rec.hit.distance))
                continue;
            const std::vector<QPointF> &points = poly.points;
            const size_t n = points.size();
            for (size_t j = 0; j < n; ++j) {
                const QPointF a = points[j];
                double t = 0, incidence = 0;
                if (rayCrossesEdge(o, u, a, points[(j + 1) % n] - a, &t, &incidence))
                    consider(t, Order{near.obstacle, near.polygon, int(j)}, c, incidence);
            }
        }
}

// The active course items, each a disc.
void traceItems(const QList<CourseItemState> &items, const QPointF &o, const QPointF &u, BeamRecorder &rec)
{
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
}

} // namespace

BeamHit World::traceFrom(BeamOrigin &origin, double heading, double range) const
{
    const QPointF o = origin.o;
    const QPointF u = rotatePoint(QPointF(1, 0), heading);
    BeamRecorder rec;
    rec.hit.distance = range;
    const PhysicsCache &cache = physicsCache();
    traceObstacles(origin, cache, o, u, rec);
    const QColor &robotColor = robotBeamColor();
    for (size_t i = 0; i < origin.targets.size(); ++i) {
        const BeamOrigin::Target &t = origin.targets[i];
        if (!t.built) {
            // The origin lies outside the outline's disc; when the ray's line
            // passes the disc by more than the margin, every outline point is
            // on one side of it and no edge can cross it.
            const QPointF d = t.centre - o;
            if (std::abs(u.x() * d.y() - u.y() * d.x()) > t.reach)
                continue;
            buildTarget(origin, i);
        }
        if (t.inside) {
            rec.record(0, robotColor, 1);
            continue;
        }
        for (const Polygon2 &p : *t.polygons)
            if (rayMayReach(p.box, o, u, rec.hit.distance))
                rec.edges(p.points, o, u, robotColor);
    }
    traceItems(items, o, u, rec);
    const Box &f = cache.field;
    const QColor &grey = borderColor();
    rec.edges({QPointF(f.x0, f.y0), QPointF(f.x1, f.y0), QPointF(f.x1, f.y1), QPointF(f.x0, f.y1)}, o, u, grey);
    return rec.hit;
}

BeamHit World::traceBeam(const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId, double heading,
                         double range) const
{
    BeamOrigin origin;
    prepareBeams(origin, runtime, sensor, ignoredRobotId, range);
    return traceFrom(origin, heading, range);
}

double World::sensorJitter(const RobotSpec &robot, const SensorDesc &sensor) const
{
    const double phi = 2.173 * sensor.port + 1.371 * robot.id;
    return 0.4 * std::sin(23 * simulationTime + phi) + 0.6 * std::sin(4.317 * phi);
}

namespace {

const QColor &obstacleColorAt(const QList<QColor> &colors, qsizetype i)
{
    return i < colors.size() ? colors.at(i) : borderColor();
}

} // namespace

void World::checkBeamSight() const
{
    // A rebuild that left every obstacle as it was keeps its generation.
    const PhysicsCache &cache = physicsCache();
    const double box[4] = {cache.field.x0, cache.field.y0, cache.field.x1, cache.field.y1};
    std::uint64_t field[4];
    for (int k = 0; k < 4; ++k)
        field[k] = std::bit_cast<std::uint64_t>(box[k]);
    bool sameColors =
        m_beams.colors.constData() == obstacleColors.constData() && m_beams.colors.size() == obstacleColors.size();
    if (!sameColors && m_beams.colors == obstacleColors) {
        // Equal colours built anew: share them, so the next look is short.
        m_beams.colors = obstacleColors;
        sameColors = true;
    }
    const bool sameGround = std::equal(field, field + 4, m_beams.field) && m_beams.robotCount == robots.size()
                            && m_beams.profileMode == m_model.profileMode;
    if (m_beams.obstacles == cache.generation && sameColors && sameGround)
        return;
    if (!sameGround || !dropBeamsMeetingChanges())
        m_beams.kept.clear();
    if (m_beams.obstacles != cache.generation) {
        m_beams.paths = cache.builtFrom;
        m_beams.boxes.clear();
        m_beams.boxes.reserve(cache.obstacles.size());
        for (const ObstacleShape &o : cache.obstacles)
            m_beams.boxes.push_back({o.box.x0, o.box.y0, o.box.x1, o.box.y1});
    }
    m_beams.obstacles = cache.generation;
    m_beams.colors = obstacleColors;
    std::copy(field, field + 4, m_beams.field);
    m_beams.robotCount = robots.size();
    m_beams.profileMode = m_model.profileMode;
}

bool World::dropBeamsMeetingChanges() const
{
    const PhysicsCache &cache = physicsCache();
    const QList<QPainterPath> &was = m_beams.paths;
    const QList<QPainterPath> &now = cache.builtFrom;
    if (size_t(was.size()) != m_beams.boxes.size() || size_t(now.size()) != cache.obstacles.size())
        return false;
    // The obstacles that differ lie between the longest equal head and tail:
    // the others keep their order, so the first of equal hits stays first.
    const auto same = [&](qsizetype i, qsizetype j) {
        return obstacleColorAt(m_beams.colors, i) == obstacleColorAt(obstacleColors, j)
               && samePathBits(was.at(i), now.at(j));
    };
    const qsizetype n0 = was.size(), n1 = now.size();
    qsizetype head = 0;
    while (head < n0 && head < n1 && same(head, head))
        ++head;
    qsizetype tail = 0;
    while (tail < n0 - head && tail < n1 - head && same(n0 - 1 - tail, n1 - 1 - tail))
        ++tail;
    std::vector<Box> changed;
    for (qsizetype i = head; i < n0 - tail; ++i) {
        const std::array<double, 4> &b = m_beams.boxes[size_t(i)];
        changed.push_back(Box{b[0], b[1], b[2], b[3]});
    }
    for (qsizetype j = head; j < n1 - tail; ++j)
        changed.push_back(cache.obstacles[size_t(j)].box);
    // An obstacle a ray cannot reach within range gives it no hit and cannot
    // hold its origin (see traceFrom).
    const auto reached = [&](const KeptBeams &k) {
        if (k.rays <= 0 || !std::isfinite(k.range) || k.range < 0)
            return true;
        for (const Box &b : changed) {
            if (b.empty())
                continue;
            for (int r = 0; r < k.rays; ++r)
                if (rayMayReach(b, k.origin, k.dirs[r], k.range))
                    return true;
        }
        return false;
    };
    std::erase_if(m_beams.kept, reached);
    return true;
}

namespace {

// The headings of a sensor's rays: five across a cone, else one.
int beamRays(double heading, double half, double out[5])
{
    const bool cone = half > 0;
    const int rays = cone ? 5 : 1;
    for (int k = 0; k < rays; ++k)
        out[k] = cone ? heading + (k - 2) * half / 2 : heading;
    return rays;
}

bool sameDescription(const std::shared_ptr<const RobotSpec> &a, const QJsonObject &recordA,
                     const std::shared_ptr<const RobotSpec> &b, const QJsonObject &recordB)
{
    return (a == b || (a && b && a->source == b->source)) && recordA == recordB;
}

} // namespace

// What the sensor's beams can meet, as the probe's key: the robot's own pose,
// then every other robot and active course item whose outline comes within
// reach of one of its rays (a margin over the trace's rounding), in order.
// A hit lies on the outline and on a ray within range, so nothing farther
// from every ray can change a hit.
void World::beamSightOf(KeptBeams &probe, const RobotRuntime &runtime, const SensorDesc &sensor, double range) const
{
    std::vector<std::uint64_t> &bits = probe.sight;
    bits.clear();
    probe.nearDescs.clear();
    probe.nearRecords.clear();
    auto put = [&](double v) { bits.push_back(std::bit_cast<std::uint64_t>(v)); };
    const QPointF o = sensorPosition(runtime, sensor);
    double headings[5];
    const int rays = beamRays(runtime.angle + sensor.angle, sensor.beamHalfAngle, headings);
    QPointF *dirs = probe.dirs;
    for (int k = 0; k < rays; ++k)
        dirs[k] = rotatePoint(QPointF(1, 0), headings[k]);
    probe.origin = o;
    probe.rays = rays;
    probe.range = range;
    const bool everything = !std::isfinite(range) || range < 0;
    // Whether a disc around c of radius r may meet a ray.
    auto within = [&](const QPointF &c, double r) {
        if (everything)
            return true;
        const double limit = r + 1e-3 + 1e-9 * (range + r);
        const QPointF v = c - o;
        for (int k = 0; k < rays; ++k) {
            const QPointF &u = dirs[k];
            const double p = v.x() * u.x() + v.y() * u.y();
            const QPointF w = p <= 0 ? v : p >= range ? v - u * range : v - u * p;
            if (!(std::sqrt(w.x() * w.x() + w.y() * w.y()) > limit))
                return true;
        }
        return false;
    };
    const int own = descOf(runtime).id;
    bits.push_back(std::uint64_t(std::int64_t(own)));
    for (double v : {runtime.position.x(), runtime.position.y(), runtime.angle})
        put(v);
    for (qsizetype i = 0; i < robots.size(); ++i) {
        const RobotRuntime &other = robots.at(i);
        const int id = descOf(other).id;
        if (id == own || !within(other.position, robotOutlineRadius(other) * (1 + 1e-9)))
            continue;
        bits.push_back(std::uint64_t(i));
        bits.push_back(std::uint64_t(std::int64_t(id)));
        for (double v : {other.position.x(), other.position.y(), other.angle, other.steering, other.mechanismAngle,
                         other.liftAngle})
            put(v);
        probe.nearDescs.push_back(other.desc);
        probe.nearRecords.push_back(other.robot);
    }
    bits.push_back(~std::uint64_t(0));
    for (qsizetype k = 0; k < items.size(); ++k) {
        const CourseItemState &item = items.at(k);
        if (item.inactive || !within(item.position, std::abs(item.radius)))
            continue;
        bits.push_back(std::uint64_t(k));
        put(item.position.x());
        put(item.position.y());
        put(item.radius);
        bits.push_back(item.color.rgba64());
    }
}

double World::measureDistance(const RobotRuntime &runtime, const SensorDesc &sensor, double range) const
{
    const bool listed = runtime.desc && !robots.isEmpty() && &runtime >= robots.constData()
                        && &runtime < robots.constData() + robots.size();
    if (!listed) {
        ++m_beamTraces;
        BeamOrigin origin;
        prepareBeams(origin, runtime, sensor, -1, range);
        return measureDistanceWith(runtime, sensor, range, [&](double ray) { return traceFrom(origin, ray, range); });
    }
    checkBeamSight();
    KeptBeams &probe = m_beamProbe;
    probe.robot = size_t(&runtime - robots.constData());
    const double numbers[6] = {double(sensor.port), range,        sensor.local.x(),
                               sensor.local.y(),    sensor.angle, sensor.beamHalfAngle};
    for (int k = 0; k < 6; ++k)
        probe.bits[k] = std::bit_cast<std::uint64_t>(numbers[k]);
    beamSightOf(probe, runtime, sensor, range);
    KeptBeams *slot = nullptr;
    for (KeptBeams &k : m_beams.kept) {
        if (k.robot != probe.robot || !std::equal(std::begin(k.bits), std::end(k.bits), std::begin(probe.bits)))
            continue;
        slot = &k;
        bool same = k.sight == probe.sight && k.nearDescs.size() == probe.nearDescs.size()
                    && sameDescription(k.desc, k.record, runtime.desc, runtime.robot);
        for (size_t i = 0; same && i < k.nearDescs.size(); ++i)
            same = sameDescription(k.nearDescs[i], k.nearRecords[i], probe.nearDescs[i], probe.nearRecords[i]);
        if (!same)
            break;
        // The rays come in the order they were traced.
        int next = 0;
        return measureDistanceWith(runtime, sensor, range, [&](double) { return k.hits[std::min(next++, 4)]; });
    }
    ++m_beamTraces;
    BeamOrigin origin;
    prepareBeams(origin, runtime, sensor, -1, range);
    int next = 0;
    const double value = measureDistanceWith(runtime, sensor, range, [&](double ray) {
        const BeamHit hit = traceFrom(origin, ray, range);
        probe.hits[std::min(next++, 4)] = hit;
        return hit;
    });
    probe.desc = runtime.desc;
    probe.record = runtime.robot;
    if (!slot) {
        if (m_beams.kept.size() >= 256)
            m_beams.kept.clear();
        slot = &m_beams.kept.emplace_back();
    }
    std::swap(*slot, probe);
    return value;
}

double World::measureDistanceReference(const RobotRuntime &runtime, const SensorDesc &sensor, double range) const
{
    return measureDistanceWith(runtime, sensor, range,
                               [&](double ray) { return traceBeamReference(runtime, sensor, -1, ray, range); });
}

double World::measureDistanceWith(const RobotRuntime &runtime, const SensorDesc &sensor, double range,
                                  const std::function<BeamHit(double)> &trace) const
{
    const double half = sensor.beamHalfAngle;
    const bool cone = half > 0;
    const bool realistic = m_model.realistic;
    const double wear = effectiveWear(descOf(runtime), m_model);
    const double minIncidence = realistic ? 0.96 + 0.015 * wear : 0.94;
    double best = range;
    bool tooClose = false;
    const double heading = runtime.angle + sensor.angle;
    const double blind = platformProfile(descOf(runtime).platform).sonarBlindZone;
    double headings[5];
    const int rays = beamRays(heading, half, headings);
    for (int k = 0; k < rays; ++k) {
        const BeamHit hit = trace(headings[k]);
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
        return blindZoneReading(descOf(runtime).id, sensor.port, simulationTime, range);
    }
    if (realistic && best < range) {
        const double a = cone ? 4 + 15 * wear : 3;
        const double r = cone ? 0.005 + 0.035 * wear : 0.015;
        best += (best * r + a) * sensorJitter(descOf(runtime), sensor);
    }
    return clampValue(best, 0, range);
}

} // namespace studio
