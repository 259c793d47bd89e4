// Robot outline queries, item tests and the two collision-limited moves.

#include "world/World.h"

#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "world/PhysicsCache.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace studio {

namespace {

bool samePose(const QPointF &a, double angleA, const QPointF &b, double angleB)
{
    return samePoint(a, b) && sameBits(angleA, angleB);
}

bool shorterThan(const QPointF &d, double limit)
{
    return lengthWithin(d, limit, false);
}
bool shorterThanOrEqual(const QPointF &d, double limit)
{
    return lengthWithin(d, limit, true);
}

void placeShape(RobotShape &shape, const QPointF &position, double angle)
{
    if (shape.placedValid && samePose(shape.placedPosition, shape.placedAngle, position, angle))
        return;
    shape.placedListValid = false;
    const double a = degreesToRadians(angle);
    const double c = std::cos(a), s = std::sin(a);
    shape.placed.resize(shape.local.size());
    shape.placedBox = Box();
    for (size_t i = 0; i < shape.local.size(); ++i) {
        placePoints(shape.placed[i], shape.local[i].points, c, s, position.x(), position.y());
        shape.placedBox.add(shape.placed[i].box);
    }
    shape.placedValid = true;
    shape.placedPosition = position;
    shape.placedAngle = angle;
}

Box circleBox(const QPointF &c, double r)
{
    return Box{c.x() - r, c.y() - r, c.x() + r, c.y() + r};
}

// A box holding a local disc (centre m, radius r) placed at a pose given by
// (c, s) = (cos, sin) of its angle and its position p, with a margin over the
// rounding of the placed centre and points, which grows with their size.
Box placedDiscBox(const QPointF &m, double r, double c, double s, const QPointF &p)
{
    const QPointF centre(m.x() * c - m.y() * s + p.x(), m.x() * s + m.y() * c + p.y());
    const double size = std::abs(p.x()) + std::abs(p.y()) + std::abs(m.x()) + std::abs(m.y()) + r;
    return circleBox(centre, r + 1e-12 * size);
}

// The disc of a local polygon, by its box centre, with a relative margin.
void polygonDisc(const QPointF *points, size_t n, QPointF *centre, double *reach)
{
    Box b;
    for (size_t k = 0; k < n; ++k)
        b.add(points[k]);
    const QPointF m((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
    double r2 = 0;
    for (size_t k = 0; k < n; ++k)
        r2 = std::max(r2, (points[k].x() - m.x()) * (points[k].x() - m.x())
                              + (points[k].y() - m.y()) * (points[k].y() - m.y()));
    *centre = m;
    *reach = std::sqrt(r2) * (1 + 1e-9) + 1e-6;
}

// Queries over polygons placed one by one at one pose (a probe gives
// count(), skip(i), reach(i) — a box holding polygon i — and polygon(i), the
// placed polygon as the whole placement makes it): a polygon whose box misses
// a box is known to miss what it holds without placing it.
template <typename Probe> bool probeMeets(const Probe &probe, const std::vector<Polygon2> &others, const Box &othersBox)
{
    for (size_t i = 0; i < probe.count(); ++i) {
        if (probe.skip(i))
            continue;
        const Box r = probe.reach(i);
        if (!r.overlaps(othersBox))
            continue;
        for (const Polygon2 &q : others)
            if (r.overlaps(q.box) && polygonsMeet(probe.polygon(i), q))
                return true;
    }
    return false;
}

// Whether every polygon lies inside the box. A polygon not placed yet is
// placed point by point until one falls outside (its box would then reach
// beyond b, whatever the order); with no point outside, a NaN coordinate
// leaves the answer to the placed box.
template <typename Probe> bool probeInside(const Probe &probe, const Box &b)
{
    for (size_t i = 0; i < probe.count(); ++i) {
        if (probe.skip(i) || probe.reach(i).insideOf(b))
            continue;
        if (probe.placed(i)) {
            if (!probe.polygon(i).box.insideOf(b))
                return false;
            continue;
        }
        // The point found outside last time is tried first: a mechanism
        // pressed against the field's edge keeps the same one out.
        const size_t n = probe.points(i);
        size_t &hint = probe.outsideHint(i);
        bool unsure = false;
        for (size_t t = 0; t < n; ++t) {
            const size_t k = (hint + t) % n;
            const QPointF q = probe.point(i, k);
            if (std::isnan(q.x()) || std::isnan(q.y())) {
                unsure = true;
                continue;
            }
            if (q.x() < b.x0 || q.x() > b.x1 || q.y() < b.y0 || q.y() > b.y1) {
                hint = k;
                return false;
            }
        }
        if (unsure && !probe.polygon(i).box.insideOf(b))
            return false;
    }
    return true;
}

// A robot's outline (RobotShape::local) at a pose; polygons in [skipBegin,
// skipEnd) are left out.
struct ShapeProbe
{
    RobotShape &shape;
    bool full; // the whole shape is placed at the pose already
    size_t skipBegin = 0, skipEnd = 0;

    ShapeProbe(RobotShape &s, const QPointF &position, double angle)
        : shape(s)
        , full(s.placedValid && samePose(s.placedPosition, s.placedAngle, position, angle))
    {
        if (full)
            return;
        if (!s.probeValid || !samePose(s.probePosition, s.probeAngle, position, angle)) {
            const double a = degreesToRadians(angle);
            s.probeCos = std::cos(a);
            s.probeSin = std::sin(a);
            s.probePosition = position;
            s.probeAngle = angle;
            s.probeValid = true;
            s.probeDone.assign(s.local.size(), 0);
            s.probe.resize(s.local.size());
        }
    }
    size_t count() const { return shape.local.size(); }
    bool skip(size_t i) const { return i >= skipBegin && i < skipEnd; }
    Box reach(size_t i) const
    {
        if (full)
            return shape.placed[i].box;
        return placedDiscBox(shape.localCentres[i], shape.localReach[i], shape.probeCos, shape.probeSin,
                             shape.probePosition);
    }
    bool placed(size_t i) const { return full || shape.probeDone[i]; }
    size_t &outsideHint(size_t i) const
    {
        if (shape.localOutside.size() != shape.local.size())
            shape.localOutside.assign(shape.local.size(), 0);
        return shape.localOutside[i];
    }
    // The points of the placed polygon, one at a time.
    size_t points(size_t i) const { return shape.local[i].points.size(); }
    QPointF point(size_t i, size_t k) const
    {
        const QPointF &q = shape.local[i].points[k];
        const double c = shape.probeCos, s = shape.probeSin;
        return QPointF(q.x() * c - q.y() * s + shape.probePosition.x(),
                       q.x() * s + q.y() * c + shape.probePosition.y());
    }
    const Polygon2 &polygon(size_t i) const
    {
        if (full)
            return shape.placed[i];
        if (!shape.probeDone[i]) {
            placePoints(shape.probe[i], shape.local[i].points, shape.probeCos, shape.probeSin, shape.probePosition.x(),
                        shape.probePosition.y());
            shape.probeDone[i] = 1;
        }
        return shape.probe[i];
    }
    bool meets(const std::vector<Polygon2> &others, const Box &othersBox) const
    {
        return probeMeets(*this, others, othersBox);
    }
    bool inside(const Box &b) const { return probeInside(*this, b); }
};

bool shapesMeet(const std::vector<Polygon2> &a, const std::vector<Polygon2> &b)
{
    for (const Polygon2 &p : a)
        for (const Polygon2 &q : b)
            if (polygonsMeet(p, q))
                return true;
    return false;
}

bool discMeetsShape(const QPointF &c, double r, const std::vector<Polygon2> &shape)
{
    for (const Polygon2 &p : shape)
        if (discMeetsPolygon(c, r, p))
            return true;
    return false;
}

bool capsuleMeetsShape(const QPointF &a, const QPointF &b, double r, const std::vector<Polygon2> &shape)
{
    for (const Polygon2 &p : shape)
        if (capsuleMeetsPolygon(a, b, r, p))
            return true;
    return false;
}

// Whether the cache's obstacles were built from these very paths (element
// by element, bit for bit) over the same field.
bool sameObstacles(const PhysicsCache &c, const Box &field, const QList<QPainterPath> &paths)
{
    if (c.builtFrom.size() != paths.size() || c.obstacles.size() != size_t(paths.size())
        || !sameBits(c.field.x0, field.x0) || !sameBits(c.field.y0, field.y0) || !sameBits(c.field.x1, field.x1)
        || !sameBits(c.field.y1, field.y1))
        return false;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!samePathBits(c.builtFrom.at(i), paths.at(i)))
            return false;
    return true;
}

ObstacleShape buildObstacle(const QPainterPath &path)
{
    ObstacleShape o;
    o.raw = path.toSubpathPolygons();
    for (const QPolygonF &poly : std::as_const(o.raw)) {
        Box b;
        for (const QPointF &q : poly)
            b.add(q);
        o.rawBoxes.push_back(b);
    }
    for (const QPolygonF &poly : std::as_const(o.raw)) {
        Polygon2 p = makePolygon(poly);
        if (p.points.empty())
            continue;
        o.box.add(p.box);
        o.polygons.push_back(std::move(p));
    }
    return o;
}

// The obstacles for these paths: those whose path is the one an old shape
// was built from, in the longest equal head and tail, are taken over.
std::vector<ObstacleShape> buildObstacles(PhysicsCache &old, const QList<QPainterPath> &paths)
{
    const qsizetype n0 = old.obstacles.size() == size_t(old.builtFrom.size()) ? old.builtFrom.size() : 0;
    const qsizetype n1 = paths.size();
    qsizetype head = 0;
    while (head < n0 && head < n1 && samePathBits(old.builtFrom.at(head), paths.at(head)))
        ++head;
    qsizetype tail = 0;
    while (tail < n0 - head && tail < n1 - head
           && samePathBits(old.builtFrom.at(n0 - 1 - tail), paths.at(n1 - 1 - tail)))
        ++tail;
    std::vector<ObstacleShape> out;
    out.reserve(size_t(n1));
    for (qsizetype i = 0; i < n1; ++i) {
        if (i < head)
            out.push_back(std::move(old.obstacles[size_t(i)]));
        else if (i >= n1 - tail)
            out.push_back(std::move(old.obstacles[size_t(i - n1 + n0)]));
        else
            out.push_back(buildObstacle(paths.at(i)));
    }
    return out;
}

} // namespace

bool samePathBits(const QPainterPath &a, const QPainterPath &b)
{
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int k = 0; k < a.elementCount(); ++k) {
        const QPainterPath::Element ea = a.elementAt(k), eb = b.elementAt(k);
        if (ea.type != eb.type || !sameBits(ea.x, eb.x) || !sameBits(ea.y, eb.y))
            return false;
    }
    return true;
}

void World::invalidatePhysicsCache()
{
    ++m_stateSerial;
    if (m_physicsCache)
        m_physicsCache->valid = false;
}

void ObstacleGrid::build(const Box &field, const std::vector<ObstacleShape> &obstacles)
{
    *this = ObstacleGrid();
    count = int(obstacles.size());
    seen.assign(obstacles.size(), 0);
    const double w = field.x1 - field.x0, h = field.y1 - field.y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return;
    cell = std::max({50.0, w / 64, h / 64});
    inverseCell = 1 / cell;
    x0 = field.x0;
    y0 = field.y0;
    nx = std::max(1, int(std::ceil(w / cell)));
    ny = std::max(1, int(std::ceil(h / cell)));
    cells.resize(size_t(nx) * size_t(ny));
    for (size_t i = 0; i < obstacles.size(); ++i) {
        const Box &b = obstacles[i].box;
        if (b.empty() || !std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0) || !std::isfinite(b.y1)) {
            always.push_back(int(i));
            continue;
        }
        const auto column = [&](double v) { return int(std::clamp((v - x0) * inverseCell, 0.0, double(nx - 1))); };
        const auto row = [&](double v) { return int(std::clamp((v - y0) * inverseCell, 0.0, double(ny - 1))); };
        for (int y = row(b.y0); y <= row(b.y1); ++y)
            for (int x = column(b.x0); x <= column(b.x1); ++x)
                cells[size_t(y) * size_t(nx) + size_t(x)].push_back(int(i));
    }
}

bool ObstacleGrid::cellRange(const Box &b, int &c0, int &c1, int &r0, int &r1) const
{
    if (cells.empty() || b.empty() || !std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0)
        || !std::isfinite(b.y1))
        return false;
    const auto column = [&](double v) { return int(std::clamp((v - x0) * inverseCell, 0.0, double(nx - 1))); };
    const auto row = [&](double v) { return int(std::clamp((v - y0) * inverseCell, 0.0, double(ny - 1))); };
    c0 = column(b.x0);
    c1 = column(b.x1);
    r0 = row(b.y0);
    r1 = row(b.y1);
    return true;
}

void ObstacleGrid::nextStamp() const
{
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
}

void ObstacleGrid::candidates(const Box &b, std::vector<int> &out) const
{
    out.clear();
    int c0, c1, r0, r1;
    if (!cellRange(b, c0, c1, r0, r1)) {
        for (int i = 0; i < count; ++i)
            out.push_back(i);
        return;
    }
    nextStamp();
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x)
            for (const int i : cells[size_t(y) * size_t(nx) + size_t(x)])
                if (seen[size_t(i)] != stamp) {
                    seen[size_t(i)] = stamp;
                    out.push_back(i);
                }
    out.insert(out.end(), always.begin(), always.end());
    std::sort(out.begin(), out.end());
}

PhysicsCache &World::physicsCache() const
{
    if (!m_physicsCache)
        m_physicsCache = std::make_shared<PhysicsCache>();
    PhysicsCache &c = *m_physicsCache;
    if (c.valid && c.obstacles.size() == size_t(obstaclePaths.size()) && c.robots.size() == size_t(robots.size()))
        return c;
    const double x = m_model.originX;
    const double y = m_model.originY;
    const Box field{x, y, x + m_model.width, y + m_model.height};
    // After a reset that left every obstacle as it was (an edit of a floor
    // item, a robot), only the robots' shapes are made again.
    if (sameObstacles(c, field, obstaclePaths)) {
        PhysicsCache kept;
        kept.field = field;
        kept.generation = c.generation;
        kept.obstacles = std::move(c.obstacles);
        kept.obstacleGrid = std::move(c.obstacleGrid);
        kept.builtFrom = std::move(c.builtFrom);
        c = std::move(kept);
        c.robots.resize(robots.size());
        c.valid = true;
        return c;
    }
    static std::atomic<std::uint64_t> generations{0};
    PhysicsCache old = std::move(c);
    c = PhysicsCache();
    c.field = field;
    c.generation = ++generations;
    c.builtFrom = obstaclePaths;
    c.obstacles = buildObstacles(old, obstaclePaths);
    c.obstacleGrid.build(c.field, c.obstacles);
    c.robots.resize(robots.size());
    c.valid = true;
    return c;
}

static RobotShape::MechanismEntry *memoEntry(PhysicsCache &cache, const QList<RobotRuntime> &robots,
                                             const RobotRuntime &runtime)
{
    if (robots.isEmpty() || &runtime < robots.constData() || &runtime >= robots.constData() + robots.size())
        return nullptr;
    RobotShape &shape = cache.robots[size_t(&runtime - robots.constData())];
    // Keys are unique: the first entry found that matches is the one.
    auto matches = [&](const RobotShape::MechanismEntry &e) {
        return sameBits(e.mechanism, runtime.mechanismAngle) && sameBits(e.lift, runtime.liftAngle);
    };
    // A stalled mechanism probes the same angles in the order they were
    // added, so the entry after it comes next.
    const size_t count = shape.mechanismMemo.size();
    for (size_t k = shape.mechanismLast, tries = 0; count > 0 && tries < 2; k = (k + 1) % count, ++tries)
        if (k < count && matches(shape.mechanismMemo[k])) {
            shape.mechanismLast = k;
            return &shape.mechanismMemo[k];
        }
    for (size_t k = 0; k < shape.mechanismMemo.size(); ++k)
        if (matches(shape.mechanismMemo[k])) {
            shape.mechanismLast = k;
            return &shape.mechanismMemo[k];
        }
    RobotShape::MechanismEntry entry;
    entry.mechanism = runtime.mechanismAngle;
    entry.lift = runtime.liftAngle;
    entry.polygons = mechanismOutlineOf(runtime);
    // Parts equal bit for bit to those of the newest entry share its polygon.
    if (!shape.mechanismMemo.empty()) {
        const size_t newest = (shape.mechanismNext + shape.mechanismMemo.size() - 1) % shape.mechanismMemo.size();
        const QList<QPolygonF> &previous = shape.mechanismMemo[newest].polygons;
        for (qsizetype i = 0; i < entry.polygons.size() && i < previous.size(); ++i) {
            const QPolygonF &a = entry.polygons.at(i);
            const QPolygonF &b = previous.at(i);
            if (a.size() == b.size()
                && std::memcmp(a.constData(), b.constData(), sizeof(QPointF) * size_t(a.size())) == 0)
                entry.polygons[i] = b;
        }
    }
    for (const QPolygonF &poly : std::as_const(entry.polygons)) {
        entry.centres.emplace_back();
        entry.reach.push_back(0);
        polygonDisc(poly.constData(), size_t(poly.size()), &entry.centres.back(), &entry.reach.back());
    }
    constexpr size_t kMemo = 48;
    if (shape.mechanismMemo.size() < kMemo) {
        shape.mechanismMemo.push_back(std::move(entry));
        shape.mechanismLast = shape.mechanismMemo.size() - 1;
        return &shape.mechanismMemo.back();
    }
    shape.mechanismLast = shape.mechanismNext;
    RobotShape::MechanismEntry &slot = shape.mechanismMemo[shape.mechanismNext];
    shape.mechanismNext = (shape.mechanismNext + 1) % kMemo;
    slot = std::move(entry);
    return &slot;
}

static bool samePolygons(const QList<QPolygonF> &a, const QList<QPolygonF> &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QPolygonF &p = a.at(i), &q = b.at(i);
        if (p.size() != q.size()
            || (p.constData() != q.constData()
                && std::memcmp(p.constData(), q.constData(), sizeof(QPointF) * size_t(p.size())) != 0))
            return false;
    }
    return true;
}

static void placeEntry(RobotShape &shape, RobotShape::MechanismEntry &e, const QPointF &position, double angle)
{
    if (e.placedValid && samePose(e.position, e.angle, position, angle))
        return;
    if (!shape.partsValid || !samePose(shape.partsPosition, shape.partsAngle, position, angle)) {
        shape.placedParts.clear();
        shape.partsValid = true;
        shape.partsPosition = position;
        shape.partsAngle = angle;
    }
    e.placed.clear();
    // The polygons' point buffers are reused from the last placement.
    size_t used = 0;
    auto slot = [&]() -> Polygon2 & {
        if (used == e.placedPolygons.size())
            e.placedPolygons.emplace_back();
        return e.placedPolygons[used];
    };
    e.placedBox = Box();
    // placePolygon's arithmetic with the rotation taken once for all parts.
    const double a = degreesToRadians(angle);
    const double c = std::cos(a), s = std::sin(a);
    const double x = position.x(), y = position.y();
    e.placed.reserve(e.polygons.size());
    for (const QPolygonF &poly : std::as_const(e.polygons)) {
        const RobotShape::PlacedPart *part = nullptr;
        for (const RobotShape::PlacedPart &known : shape.placedParts)
            if (known.local.constData() == poly.constData() && known.local.size() == poly.size())
                part = &known;
        if (part) {
            e.placed.append(part->placed);
            if (part->polygon.points.empty())
                continue;
            Polygon2 &dst = slot();
            dst.points.assign(part->polygon.points.begin(), part->polygon.points.end());
            dst.box = part->polygon.box;
            e.placedBox.add(dst.box);
            ++used;
            continue;
        }
        const qsizetype n = poly.size();
        QPolygonF placed(n);
        QPointF *out = placed.data();
        const QPointF *in = poly.constData();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = QPointF(in[i].x() * c - in[i].y() * s + x, in[i].x() * s + in[i].y() * c + y);
        e.placed.append(placed);
        // makePolygon, into the slot's buffer.
        Polygon2 &dst = slot();
        dst.points.assign(out, out + n);
        if (dst.points.size() > 1 && dst.points.front() == dst.points.back())
            dst.points.pop_back();
        dst.finish();
        // Only polygons that some entry shares are worth keeping.
        if (!poly.isDetached() && shape.placedParts.size() < 16)
            shape.placedParts.push_back({poly, placed, dst});
        if (dst.points.empty())
            continue;
        e.placedBox.add(dst.box);
        ++used;
    }
    e.placedPolygons.resize(used);
    e.placedValid = true;
    e.position = position;
    e.angle = angle;
}

static QList<QPolygonF> memoMechanism(PhysicsCache &cache, const QList<RobotRuntime> &robots,
                                      const RobotRuntime &runtime)
{
    if (RobotShape::MechanismEntry *e = memoEntry(cache, robots, runtime))
        return e->polygons;
    return mechanismOutlineOf(runtime);
}

// A memo entry's mechanism outline at a pose, polygon by polygon, each as
// placeEntry places it.
struct MechanismProbe
{
    const RobotShape::MechanismEntry &entry;
    RobotShape &shape;
    double c = 1, s = 0;
    QPointF position;

    MechanismProbe(const RobotShape::MechanismEntry &e, RobotShape &sh, const QPointF &p, double angle)
        : entry(e)
        , shape(sh)
        , position(p)
    {
        // The probes of one sub-step share the pose: its turn is kept.
        if (!shape.mechanismTurnValid || !sameBits(shape.mechanismTurnAngle, angle)) {
            const double a = degreesToRadians(angle);
            shape.mechanismTurnCos = std::cos(a);
            shape.mechanismTurnSin = std::sin(a);
            shape.mechanismTurnAngle = angle;
            shape.mechanismTurnValid = true;
        }
        c = shape.mechanismTurnCos;
        s = shape.mechanismTurnSin;
        shape.mechanismProbeDone.assign(size_t(e.polygons.size()), 0);
        shape.mechanismProbe.resize(size_t(e.polygons.size()));
    }
    size_t count() const { return size_t(entry.polygons.size()); }
    bool skip(size_t i) const { return entry.polygons.at(qsizetype(i)).isEmpty(); }
    Box reach(size_t i) const { return placedDiscBox(entry.centres[i], entry.reach[i], c, s, position); }
    bool placed(size_t i) const { return shape.mechanismProbeDone[i]; }
    size_t &outsideHint(size_t i) const
    {
        if (shape.mechanismOutside.size() < count())
            shape.mechanismOutside.resize(count(), 0);
        return shape.mechanismOutside[i];
    }
    QPointF point(size_t i, size_t k) const
    {
        const QPointF &q = entry.polygons.at(qsizetype(i)).at(qsizetype(k));
        return QPointF(q.x() * c - q.y() * s + position.x(), q.x() * s + q.y() * c + position.y());
    }
    // The placed polygon's points: all but a last one that repeats the first.
    size_t points(size_t i) const
    {
        const size_t n = size_t(entry.polygons.at(qsizetype(i)).size());
        return n > 1 && point(i, 0) == point(i, n - 1) ? n - 1 : n;
    }
    const Polygon2 &polygon(size_t i) const
    {
        Polygon2 &dst = shape.mechanismProbe[i];
        if (!shape.mechanismProbeDone[i]) {
            const QPolygonF &poly = entry.polygons.at(qsizetype(i));
            const qsizetype n = poly.size();
            const QPointF *in = poly.constData();
            dst.points.resize(size_t(n));
            const double x = position.x(), y = position.y();
            for (qsizetype k = 0; k < n; ++k)
                dst.points[size_t(k)] = QPointF(in[k].x() * c - in[k].y() * s + x, in[k].x() * s + in[k].y() * c + y);
            if (dst.points.size() > 1 && dst.points.front() == dst.points.back())
                dst.points.pop_back();
            dst.finish();
            shape.mechanismProbeDone[i] = 1;
        }
        return dst;
    }
};

QList<QPolygonF> World::placedMechanism(const RobotRuntime &runtime) const
{
    PhysicsCache &cache = physicsCache();
    if (RobotShape::MechanismEntry *e = memoEntry(cache, robots, runtime)) {
        placeEntry(cache.robots[size_t(&runtime - robots.constData())], *e, runtime.position, runtime.angle);
        return e->placed;
    }
    return mechanismOutline(runtime);
}

QList<QPolygonF> World::mechanismLocal(const RobotRuntime &runtime) const
{
    return memoMechanism(physicsCache(), robots, runtime);
}

// The robot-local outline of a record, rebuilt when its shaping state changes.
static RobotShape &shapeOf(const World &world, PhysicsCache &cache, const QList<RobotRuntime> &robots,
                           const RobotRuntime &runtime, const QList<QPolygonF> *mechanismLocal = nullptr)
{
    RobotShape *shape = &cache.scratch;
    bool listed = false;
    if (!robots.isEmpty() && &runtime >= robots.constData() && &runtime < robots.constData() + robots.size()) {
        shape = &cache.robots[size_t(&runtime - robots.constData())];
        listed = true;
    }
    if (listed && shape->valid && sameBits(shape->steering, runtime.steering)
        && sameBits(shape->mechanism, runtime.mechanismAngle) && sameBits(shape->lift, runtime.liftAngle))
        return *shape;
    if (!listed || !shape->bodyValid || !sameBits(shape->bodySteering, runtime.steering)) {
        shape->body.clear();
        shape->sensors.clear();
        for (const QPolygonF &poly : robotBodyPolygons(runtime.robot, runtime.steering)) {
            Polygon2 p = makePolygon(poly);
            if (!p.points.empty())
                shape->body.push_back(std::move(p));
        }
        const RobotSpec &desc = world.descOf(runtime);
        if (platformProfile(desc.platform).sensorsCollide) {
            for (const SensorDesc &s : desc.sensors) {
                for (const QPolygonF &poly : mountedSensorShape(s.source).toSubpathPolygons()) {
                    Polygon2 p = makePolygon(poly);
                    if (!p.points.empty())
                        shape->sensors.push_back(std::move(p));
                }
            }
        }
        shape->bodySteering = runtime.steering;
        shape->bodyValid = listed;
    }
    shape->placedValid = false;
    shape->local = shape->body;
    const QList<QPolygonF> mechanism = mechanismLocal ? *mechanismLocal : memoMechanism(cache, robots, runtime);
    for (const QPolygonF &poly : mechanism) {
        Polygon2 p = makePolygon(poly);
        if (!p.points.empty())
            shape->local.push_back(std::move(p));
    }
    shape->local.insert(shape->local.end(), shape->sensors.begin(), shape->sensors.end());
    // Largest squared distance first; the root once. Used only by prefilters.
    double far2 = 0;
    for (const Polygon2 &p : shape->local)
        for (const QPointF &q : p.points)
            far2 = std::max(far2, q.x() * q.x() + q.y() * q.y());
    shape->radius = std::sqrt(far2) * (1 + 1e-12) + 1e-9;
    shape->localCentres.resize(shape->local.size());
    shape->localReach.resize(shape->local.size());
    for (size_t i = 0; i < shape->local.size(); ++i)
        polygonDisc(shape->local[i].points.data(), shape->local[i].points.size(), &shape->localCentres[i],
                    &shape->localReach[i]);
    shape->probeValid = false;
    shape->steering = runtime.steering;
    shape->mechanism = runtime.mechanismAngle;
    shape->lift = runtime.liftAngle;
    shape->valid = listed;
    return *shape;
}

// Whether probed polygons of a record leave the field or meet an obstacle or
// another robot's outline.
template <typename Probe>
static bool probeBlocked(const World &world, PhysicsCache &cache, const QList<RobotRuntime> &robots,
                         const RobotRuntime &runtime, const Probe &probe)
{
    if (!probeInside(probe, cache.field))
        return true;
    for (const ObstacleShape &o : cache.obstacles)
        if (probeMeets(probe, o.polygons, o.box))
            return true;
    const int id = world.descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        if (&other == &runtime || world.descOf(other).id == id)
            continue;
        RobotShape &os = shapeOf(world, cache, robots, other);
        if (os.local.empty())
            continue;
        placeShape(os, other.position, other.angle);
        if (probeMeets(probe, os.placed, os.placedBox))
            return true;
    }
    return false;
}

void World::primeRobotShape(const RobotRuntime &runtime, const QList<QPolygonF> &mechanismLocal) const
{
    shapeOf(*this, physicsCache(), robots, runtime, &mechanismLocal);
}

double World::robotOutlineRadius(const RobotRuntime &runtime) const
{
    return shapeOf(*this, physicsCache(), robots, runtime).radius;
}

QList<QPolygonF> World::cachedRobotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    RobotShape &shape = shapeOf(*this, physicsCache(), robots, runtime);
    placeShape(shape, position, angle);
    if (shape.placedListValid)
        return shape.placedList;
    QList<QPolygonF> out;
    out.reserve(qsizetype(shape.placed.size()));
    for (const Polygon2 &p : shape.placed) {
        QPolygonF poly(qsizetype(p.points.size()));
        std::copy(p.points.begin(), p.points.end(), poly.begin());
        out.append(poly);
    }
    shape.placedList = out;
    shape.placedListValid = true;
    return out;
}

const RobotShape &World::placedRobotShape(const RobotRuntime &runtime) const
{
    RobotShape &shape = shapeOf(*this, physicsCache(), robots, runtime);
    placeShape(shape, runtime.position, runtime.angle);
    return shape;
}

QList<QPolygonF> World::mechanismOutline(const RobotRuntime &runtime) const
{
    QList<QPolygonF> out;
    for (const QPolygonF &poly : mechanismOutlineOf(runtime))
        out.append(placePolygon(poly, runtime.position.x(), runtime.position.y(), runtime.angle));
    return out;
}

bool World::robotBlockedAt(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    PhysicsCache &cache = physicsCache();
    RobotShape &shape = shapeOf(*this, cache, robots, runtime);
    if (shape.local.empty())
        return false;
    const Box reach = circleBox(position, shape.radius);
    // The shape is placed only polygon by polygon, and only where one may
    // meet something; the answers are those of the whole placed outline.
    const ShapeProbe probe(shape, position, angle);
    if (!reach.insideOf(cache.field) && !probe.inside(cache.field))
        return true;
    for (const ObstacleShape &o : cache.obstacles) {
        if (!o.box.overlaps(reach))
            continue;
        if (probe.meets(o.polygons, o.box))
            return true;
    }
    const int id = descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        if (&other == &runtime || descOf(other).id == id)
            continue;
        RobotShape &os = shapeOf(*this, cache, robots, other);
        if (os.local.empty())
            continue;
        const QPointF d = other.position - position;
        if (std::hypot(d.x(), d.y()) > shape.radius + os.radius)
            continue;
        placeShape(os, other.position, other.angle);
        if (os.placedBox.overlaps(reach) && probe.meets(os.placed, os.placedBox))
            return true;
    }
    return false;
}

bool World::mechanismBlockedNow(const RobotRuntime &runtime) const
{
    PhysicsCache &cache = physicsCache();
    RobotShape::MechanismEntry *e = memoEntry(cache, robots, runtime);
    if (!e || (e->placedValid && samePose(e->position, e->angle, runtime.position, runtime.angle)))
        return mechanismBlocked(runtime, placedMechanism(runtime));
    RobotShape &shape = cache.robots[size_t(&runtime - robots.constData())];
    const MechanismProbe probe(*e, shape, runtime.position, runtime.angle);
    bool any = false;
    for (size_t i = 0; i < probe.count(); ++i)
        any = any || !probe.skip(i);
    if (!any)
        return false;
    return probeBlocked(*this, cache, robots, runtime, probe);
}

bool World::robotBodyBlocked(const RobotRuntime &runtime) const
{
    PhysicsCache &cache = physicsCache();
    RobotShape &shape = shapeOf(*this, cache, robots, runtime);
    if (shape.body.empty() && shape.sensors.empty())
        return false;
    // The body and sensor polygons of the outline (body, mechanism, sensors
    // in that order), placed one by one where they may meet something.
    ShapeProbe probe(shape, runtime.position, runtime.angle);
    probe.skipBegin = shape.body.size();
    probe.skipEnd = shape.local.size() - shape.sensors.size();
    return probeBlocked(*this, cache, robots, runtime, probe);
}

bool World::mechanismBlocked(const RobotRuntime &runtime, const QList<QPolygonF> &placed) const
{
    PhysicsCache &cache = physicsCache();
    std::vector<Polygon2> own;
    const std::vector<Polygon2> *polysPtr = &own;
    Box box;
    RobotShape::MechanismEntry *e = memoEntry(cache, robots, runtime);
    if (e && e->placedValid && samePose(e->position, e->angle, runtime.position, runtime.angle)
        && samePolygons(e->placed, placed)) {
        polysPtr = &e->placedPolygons;
        box = e->placedBox;
    } else {
        for (const QPolygonF &p : placed) {
            Polygon2 q = makePolygon(p);
            if (q.points.empty())
                continue;
            box.add(q.box);
            own.push_back(std::move(q));
        }
    }
    const std::vector<Polygon2> &polys = *polysPtr;
    if (polys.empty())
        return false;
    if (!box.insideOf(cache.field))
        return true;
    for (const ObstacleShape &o : cache.obstacles)
        if (o.box.overlaps(box) && shapesMeet(polys, o.polygons))
            return true;
    const int id = descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        if (&other == &runtime || descOf(other).id == id)
            continue;
        RobotShape &os = shapeOf(*this, cache, robots, other);
        if (os.local.empty())
            continue;
        placeShape(os, other.position, other.angle);
        if (os.placedBox.overlaps(box) && shapesMeet(polys, os.placed))
            return true;
    }
    return false;
}

bool World::itemBlockedAt(const CourseItemState &item, const QPointF &p) const
{
    const PhysicsCache &cache = physicsCache();
    const Box box = circleBox(p, item.radius);
    if (!box.insideOf(cache.field))
        return true;
    return cache.obstacleGrid.any(box, [&](int i) {
        const ObstacleShape &o = cache.obstacles[size_t(i)];
        return o.box.overlaps(box) && discMeetsShape(p, item.radius, o.polygons);
    });
}

void World::gatherItemStage(ItemStage &stage) const
{
    PhysicsCache &cache = physicsCache();
    stage.robots.clear();
    for (const RobotRuntime &robot : robots) {
        RobotShape &shape = shapeOf(*this, cache, robots, robot);
        if (!shape.local.empty())
            stage.robots.push_back({&robot, &shape});
    }
    stage.stoppers.clear();
    for (int i = 0; i < items.size(); ++i) {
        const CourseItemState &o = items.at(i);
        if (!o.inactive && (o.heldBy >= 0 || o.motionSpeed != 0))
            stage.stoppers.push_back(i);
    }
}

bool World::itemSweepBlocked(const CourseItemState &item, const QPointF &a, const QPointF &b) const
{
    ItemStage stage;
    gatherItemStage(stage);
    return itemSweepBlockedIn(stage, item, a, b);
}

namespace {

// A robot whose reach box misses the sweep's box by a margin, or whose centre
// is farther from the segment than its radius and the item's, cannot meet the
// swept disc.
bool robotBeyondSweep(const RobotRuntime &robot, const RobotShape &shape, const QPointF &a, const QPointF &b, double r,
                      const Box &box)
{
    const double reach = r + shape.radius + 1e-6;
    if (r >= 0
        && (robot.position.x() + reach < box.x0 || robot.position.x() - reach > box.x1
            || robot.position.y() + reach < box.y0 || robot.position.y() - reach > box.y1))
        return true;
    return pointSegmentDistance(robot.position, a, b) > r + shape.radius;
}

} // namespace

bool World::itemSweepBlockedIn(const ItemStage &stage, const CourseItemState &item, const QPointF &a,
                               const QPointF &b) const
{
    if (shorterThan(b - a, 1e-9))
        return itemBlockedAt(item, b);
    PhysicsCache &cache = physicsCache();
    const double r = item.radius;
    Box box = circleBox(a, r);
    box.add(circleBox(b, r));
    if (!box.insideOf(cache.field))
        return true;
    if (cache.obstacleGrid.any(box, [&](int i) {
            const ObstacleShape &o = cache.obstacles[size_t(i)];
            return o.box.overlaps(box) && capsuleMeetsShape(a, b, r, o.polygons);
        }))
        return true;
    for (const ItemStage::Robot &entry : stage.robots) {
        const RobotRuntime &robot = *entry.runtime;
        RobotShape &shape = *entry.shape;
        if (robotBeyondSweep(robot, shape, a, b, r, box))
            continue;
        placeShape(shape, robot.position, robot.angle);
        if (shape.placedBox.overlaps(box) && capsuleMeetsShape(a, b, r, shape.placed))
            return true;
    }
    for (const int i : stage.stoppers) {
        const CourseItemState &other = items.at(i);
        if (&other == &item || (other.index == item.index && item.index >= 0))
            continue;
        if (pointSegmentDistance(other.position, a, b) <= r + other.radius)
            return true;
    }
    return false;
}

namespace {

// The first t in [0, 1] at which p + t d comes within r of v; 2 when it
// does not.
double pointContactTime(const QPointF &p, const QPointF &d, const QPointF &v, double r)
{
    const QPointF m = p - v;
    const double c = m.x() * m.x() + m.y() * m.y() - r * r;
    if (c <= 0)
        return 0;
    const double a = d.x() * d.x() + d.y() * d.y();
    const double b = 2 * (m.x() * d.x() + m.y() * d.y());
    const double disc = b * b - 4 * a * c;
    if (!(a > 0) || b >= 0 || disc < 0)
        return 2;
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    return t >= 0 && t <= 1 ? t : 2;
}

// The same for the segment v w.
double edgeContactTime(const QPointF &p, const QPointF &d, const QPointF &v, const QPointF &w, double r)
{
    double t = std::min(pointContactTime(p, d, v, r), pointContactTime(p, d, w, r));
    const QPointF e = w - v;
    const double len2 = e.x() * e.x() + e.y() * e.y();
    if (!(len2 > 0))
        return t;
    const double len = std::sqrt(len2);
    const QPointF n(-e.y() / len, e.x() / len);
    const double s0 = n.x() * (p.x() - v.x()) + n.y() * (p.y() - v.y());
    const double ds = n.x() * d.x() + n.y() * d.y();
    const auto along = [&](double tt) {
        const QPointF q = p + d * tt;
        const double u = ((q.x() - v.x()) * e.x() + (q.y() - v.y()) * e.y()) / len2;
        return u >= 0 && u <= 1;
    };
    if (std::abs(s0) <= r) {
        if (along(0))
            return 0;
        return t;
    }
    if (ds != 0) {
        const double tt = ((s0 > 0 ? r : -r) - s0) / ds;
        if (tt >= 0 && tt <= 1 && along(tt))
            t = std::min(t, tt);
    }
    return t;
}

double polygonContactTime(const QPointF &p, const QPointF &d, double r, const Polygon2 &polygon)
{
    const size_t n = polygon.points.size();
    if (n == 0)
        return 2;
    if (pointInPolygon(polygon, p))
        return 0;
    double t = 2;
    for (size_t i = 0; i < n; ++i)
        t = std::min(t, edgeContactTime(p, d, polygon.points[i], polygon.points[(i + 1) % n], r));
    return t;
}

} // namespace

double World::itemContactTime(const CourseItemState &item, const QPointF &a, const QPointF &b) const
{
    ItemStage stage;
    gatherItemStage(stage);
    return itemContactTimeIn(stage, item, a, b);
}

double World::itemContactTimeIn(const ItemStage &stage, const CourseItemState &item, const QPointF &a,
                                const QPointF &b) const
{
    PhysicsCache &cache = physicsCache();
    const double r = item.radius;
    const QPointF d = b - a;
    double t = 1;
    // The field: the disc's box stays inside it.
    const Box &field = cache.field;
    const auto wall = [&](double start, double step, double limit) {
        if (step != 0) {
            const double tt = (limit - start) / step;
            if (tt >= 0 && tt < t)
                t = tt;
        }
    };
    if (d.x() > 0)
        wall(a.x() + r, d.x(), field.x1);
    else
        wall(a.x() - r, d.x(), field.x0);
    if (d.y() > 0)
        wall(a.y() + r, d.y(), field.y1);
    else
        wall(a.y() - r, d.y(), field.y0);
    Box box = circleBox(a, r);
    box.add(circleBox(b, r));
    cache.obstacleGrid.any(box, [&](int i) {
        const ObstacleShape &o = cache.obstacles[size_t(i)];
        if (o.box.overlaps(box)) {
            for (const Polygon2 &polygon : o.polygons)
                t = std::min(t, polygonContactTime(a, d, r, polygon));
        }
        return false;
    });
    for (const ItemStage::Robot &entry : stage.robots) {
        const RobotRuntime &robot = *entry.runtime;
        RobotShape &shape = *entry.shape;
        if (robotBeyondSweep(robot, shape, a, b, r, box))
            continue;
        placeShape(shape, robot.position, robot.angle);
        for (const Polygon2 &polygon : shape.placed)
            t = std::min(t, polygonContactTime(a, d, r, polygon));
    }
    for (const int i : stage.stoppers) {
        const CourseItemState &other = items.at(i);
        if (&other == &item || (other.index == item.index && item.index >= 0))
            continue;
        t = std::min(t, pointContactTime(a, d, other.position, r + other.radius));
    }
    return t;
}

bool World::touchContact(const RobotRuntime &runtime, const SensorDesc &sensor) const
{
    return touchContactAt(runtime, sensorPosition(runtime, sensor));
}

bool World::touchContactAt(const RobotRuntime &runtime, const QPointF &c) const
{
    PhysicsCache &cache = physicsCache();
    const double r = 8;
    const Box box = circleBox(c, r);
    if (cache.obstacleGrid.any(box, [&](int i) {
            const ObstacleShape &o = cache.obstacles[size_t(i)];
            return o.box.overlaps(box) && discMeetsShape(c, r, o.polygons);
        }))
        return true;
    const int id = descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        if (descOf(other).id == id)
            continue;
        RobotShape &shape = shapeOf(*this, cache, robots, other);
        if (shape.local.empty() || !shorterThanOrEqual(other.position - c, r + shape.radius))
            continue;
        placeShape(shape, other.position, other.angle);
        if (discMeetsShape(c, r, shape.placed))
            return true;
    }
    for (const CourseItemState &item : items)
        if (!item.inactive && shorterThanOrEqual(item.position - c, r + item.radius))
            return true;
    return !box.insideOf(cache.field);
}

namespace {

struct ArcMove
{
    QPointF p0;
    double a0 = 0, d = 0, theta = 0, k = 0;
    QPointF axle0;

    QPointF position(double t) const
    {
        QPointF local;
        if (std::abs(theta) < 1e-8) {
            local = QPointF(d * t, 0);
        } else {
            const double phi = degreesToRadians(theta * t);
            const double radius = d / degreesToRadians(theta);
            local = QPointF(radius * std::sin(phi), radius * (1 - std::cos(phi)));
        }
        return axle0 + rotatePoint(local, a0) - rotatePoint(QPointF(k, 0), angle(t));
    }
    double angle(double t) const { return a0 + theta * t; }
};

} // namespace

void World::moveWithCollisions(RobotRuntime &runtime, double distance, double turn)
{
    ++m_stateSerial;
    if (std::abs(distance) < 1e-12 && std::abs(turn) < 1e-12)
        return;
    ArcMove m;
    m.p0 = runtime.position;
    m.a0 = runtime.angle;
    m.d = distance;
    m.theta = turn;
    m.k = descOf(runtime).carDrive.rearAxleX;
    m.axle0 = m.p0 + rotatePoint(QPointF(m.k, 0), m.a0);
    const int n = std::max({1, int(std::ceil(std::abs(distance) / 2)), int(std::ceil(std::abs(turn)))});
    runtime.blocked = false;
    double tFree = 0;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n;
        if (robotBlockedAt(runtime, m.position(t), m.angle(t))) {
            double lo = tFree, hi = t;
            for (int k = 0; k < 22; ++k) {
                const double mid = (lo + hi) / 2;
                if (robotBlockedAt(runtime, m.position(mid), m.angle(mid)))
                    hi = mid;
                else
                    lo = mid;
            }
            tFree = lo;
            runtime.blocked = true;
            break;
        }
        tFree = t;
    }
    runtime.position = m.position(tFree);
    runtime.angle = m.angle(tFree);
}

namespace {

// The outline points lying on one wall edge (from e1 along u for len, nrm
// its outward normal): the least and largest side s of the heading h each
// has about p1, and the one farthest to either side.
struct EdgeContact
{
    bool any = false;
    double minS = 0, maxS = 0;
    QPointF bestC;
    double bestS = 0;
};

EdgeContact outlineOnEdge(const QList<QPolygonF> &outline, const QPointF &e1, const QPointF &u, const QPointF &nrm,
                          double len, const QPointF &p1, const QPointF &h)
{
    EdgeContact c;
    double bestAbs = -1;
    for (const QPolygonF &rp : outline) {
        for (const QPointF &q : rp) {
            const double across = dotProduct(q - e1, nrm);
            const double along = dotProduct(q - e1, u);
            if (std::abs(across) > 1e-4 || along < -1e-4 || along > len + 1e-4)
                continue;
            const QPointF r = q - p1;
            const double s = h.x() * r.y() - h.y() * r.x();
            if (!c.any) {
                c.minS = c.maxS = s;
            } else {
                c.minS = std::min(c.minS, s);
                c.maxS = std::max(c.maxS, s);
            }
            c.any = true;
            if (std::abs(s) > bestAbs) {
                bestAbs = std::abs(s);
                c.bestC = q;
                c.bestS = s;
            }
        }
    }
    return c;
}

// The turn a blocked robot makes about the point where it meets the wall
// it pushes against hardest: found, its rate over the rest of the move and
// the pivot.
struct WallPivot
{
    bool found = false;
    double omega = 0;
    QPointF pivot;
};

WallPivot findWallPivot(const std::vector<ObstacleShape> &obstacles, const QList<QPolygonF> &outline, const QPointF &p1,
                        const QPointF &h, double d, double theta, double rest)
{
    WallPivot out;
    double best = 0;
    for (const ObstacleShape &o : obstacles) {
        for (const Polygon2 &poly : o.polygons) {
            const size_t count = poly.points.size();
            for (size_t j = 0; j < count; ++j) {
                const QPointF e1 = poly.points[j];
                const QPointF e = poly.points[(j + 1) % count] - e1;
                const double len = pointLength(e);
                if (len < 1e-8)
                    continue;
                const QPointF u = e / len;
                QPointF nrm(-u.y(), u.x());
                if (dotProduct(p1 - (e1 + e / 2), nrm) < 0)
                    nrm = -nrm;
                const double w = dotProduct(h, nrm) * -d;
                if (!(w > best + 1e-9))
                    continue;
                const EdgeContact c = outlineOnEdge(outline, e1, u, nrm, len, p1, h);
                if (!c.any)
                    continue;
                if (c.minS <= 1e-5 && c.maxS >= -1e-5 && std::abs(theta) < 1e-8) {
                    best = w;
                    out.found = false;
                } else {
                    const QPointF dd = c.bestC - p1;
                    const double force = c.bestS * d / std::max(100.0, dotProduct(dd, dd)) + degreesToRadians(theta);
                    out.omega = radiansToDegrees(force) * rest;
                    out.pivot = c.bestC;
                    best = w;
                    out.found = true;
                }
            }
        }
    }
    return out;
}

} // namespace

void World::moveWithWallPivot(RobotRuntime &runtime, double d, double theta)
{
    ++m_stateSerial;
    const QPointF p0 = runtime.position;
    const double a0 = runtime.angle;
    moveWithCollisions(runtime, d, theta);
    if (!runtime.blocked || std::abs(d) < 1e-9)
        return;
    const QPointF p1 = runtime.position;
    const double a1 = runtime.angle;
    const QPointF h = rotatePoint(QPointF(1, 0), a1);
    const QList<QPolygonF> outline = robotPolygons(runtime, p1, a1);
    double f = std::abs(theta) > 1e-9 ? (a1 - a0) / theta : pointLength(p1 - p0) / std::abs(d);
    f = clampValue(f, 0, 1);
    const double rest = 1 - f;
    if (rest < 1e-9)
        return;
    const WallPivot turn = findWallPivot(physicsCache().obstacles, outline, p1, h, d, theta, rest);
    if (!turn.found || std::abs(turn.omega) < 1e-10)
        return;
    const double omega = turn.omega;
    const QPointF pivot = turn.pivot;
    auto poseAt = [&](double t, QPointF &p, double &a) {
        a = a1 + omega * t;
        p = pivot - rotatePoint(pivot - p1, omega * t);
    };
    QPointF p;
    double a;
    poseAt(1, p, a);
    double use = 1;
    if (robotBlockedAt(runtime, p, a)) {
        double lo = 0, hi = 1;
        for (int k = 0; k < 24; ++k) {
            const double mid = (lo + hi) / 2;
            poseAt(mid, p, a);
            if (robotBlockedAt(runtime, p, a))
                hi = mid;
            else
                lo = mid;
        }
        use = lo;
    }
    poseAt(use, p, a);
    runtime.position = p;
    runtime.angle = a;
    runtime.blocked = true;
}

} // namespace studio
