// Robot outline queries, item tests and touch contacts.

#include "world/World.h"

#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"
#include "world/PhysicsCache.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace studio {

namespace {

// Cached placements are reused on this test. The angle has to match bit for bit, so a tiny turn
// already counts as a new pose.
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

// Keeps the world-space polygons of one pose inside the shape, so repeated queries at that pose
// cost only the comparison. Whoever changes local must clear placedValid, as shapeOf does, or the
// old polygons would be returned.
void placeShape(RobotShape &shape, const QPointF &position, double angle)
{
    if (shape.placedValid && samePose(shape.placedPosition, shape.placedAngle, position, angle))
        return;
    // The list form is built from placed by cachedRobotPolygons and is out of date once the
    // polygons move.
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
    // With m (10, 0), r 5, a quarter turn (c 0, s 1) and p (100, 50), the centre lands on (100,
    // 60) and the box spans 95 to 105 by 55 to 65, plus the margin.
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
    // Squared distances are compared and the root is taken once at the end. A 6 by 8 rectangle
    // gives a reach of 5 plus the margin.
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
    // Works from cheap to costly: the reach box against the box of the whole group, then against
    // each polygon's box, and only then the exact test. polygon(i) is asked for last because that
    // call may have to place the polygon.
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
        // The reach box holds the polygon, so when it lies inside b the polygon does too and no
        // point has to be turned. The reverse does not hold: a reach box that sticks out only
        // means a closer look.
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
        // A reference into the shape's own storage, so the index written below is still there for
        // a later probe. It only chooses where the search starts: with hint 3 and four points the
        // order is 3, 0, 1, 2. The modulo also keeps a hint left by a longer polygon in range.
        size_t &hint = probe.outsideHint(i);
        bool unsure = false;
        for (size_t t = 0; t < n; ++t) {
            const size_t k = (hint + t) % n;
            const QPointF q = probe.point(i, k);
            // Comparisons with NaN are false, so such a point would pass the test below as if it
            // were inside. It is noted instead, and the search goes on for a point that is
            // certainly outside.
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
    // Not const on purpose of use: the const methods below fill the probe buffers, flags and hints
    // kept in the shape, so that a later probe can reuse them.
    RobotShape &shape;
    bool full; // the whole shape is placed at the pose already
    // A half-open range of indices into local. The default 0 to 0 is empty and skips nothing.
    size_t skipBegin = 0, skipEnd = 0;

    // If the shape is already placed at this pose, the accessors read that placement and the probe
    // buffers stay untouched. Otherwise the buffers are reset only when the pose differs from that
    // of the last probe, so queries in a row at one pose share the polygons placed so far. A
    // change to local must clear probeValid, since the pose alone would not reveal it.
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
        // A finished placement offers the polygon's own tight box. Without it, the turned disc
        // gives a looser box, which may cause an extra placement but never hides a contact.
        if (full)
            return shape.placed[i].box;
        return placedDiscBox(shape.localCentres[i], shape.localReach[i], shape.probeCos, shape.probeSin,
                             shape.probePosition);
    }
    bool placed(size_t i) const { return full || shape.probeDone[i]; }
    size_t &outsideHint(size_t i) const
    {
        // Hints are reset when the number of polygons changes. One left from another outline with
        // the same count affects only the order of the search, not its answer.
        if (shape.localOutside.size() != shape.local.size())
            shape.localOutside.assign(shape.local.size(), 0);
        return shape.localOutside[i];
    }
    // The points of the placed polygon, one at a time.
    size_t points(size_t i) const { return shape.local[i].points.size(); }
    // Relies on the sine, cosine and position of the probe, which the constructor does not set
    // when full is true. probeInside respects this: it asks for single points only when placed(i)
    // is false, and full makes that true.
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
        // Each polygon is placed at most once per probe pose, on first demand. The flag is set
        // after the points are written, and later calls return the stored polygon.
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

// Tries the pairs until one meets, so an empty list on either side gives false. mechanismBlocked
// compares the enclosing boxes first, which keeps most of these pair tests from being run at a
// distance.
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

// The capsule is the area a disc of radius r covers on its way from a to b, so one test answers
// for the whole path and not just for its ends.
bool capsuleMeetsShape(const QPointF &a, const QPointF &b, double r, const std::vector<Polygon2> &shape)
{
    for (const Polygon2 &p : shape)
        if (capsuleMeetsPolygon(a, b, r, p))
            return true;
    return false;
}

} // namespace

// Finds or builds the local mechanism outline for the record's two angles. A record outside the
// list, such as a modified copy, has no slot in the cache and gets null. Do not hold the pointer
// across another call for the same robot: a miss may overwrite the slot it points to.
static RobotShape::MechanismEntry *memoEntry(PhysicsCache &cache, const QList<RobotRuntime> &robots,
                                             const RobotRuntime &runtime)
{
    // The cache slot is the record's index in the list, taken from its address. The range test has
    // to come before that subtraction is used.
    if (robots.isEmpty() || &runtime < robots.constData() || &runtime >= robots.constData() + robots.size())
        return nullptr;
    RobotShape &shape = cache.robots[size_t(&runtime - robots.constData())];
    // Keys are unique: the first entry found that matches is the one.
    auto matches = [&](const RobotShape::MechanismEntry &e) {
        // The key is the pair of angles alone. Position and heading are left out because the
        // stored polygons are local to the robot.
        return sameBits(e.mechanism, runtime.mechanismAngle) && sameBits(e.lift, runtime.liftAngle);
    };
    // A stalled mechanism probes the same angles in the order they were
    // added, so the entry after it comes next.
    const size_t count = shape.mechanismMemo.size();
    // Tries the entry found last and the one after it, wrapping at the end: from 9 of 10 it looks
    // at 9 and then 0. The test of k against count guards the first try, which has not been
    // through the modulo yet.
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
        // Until the memo is full mechanismNext is 0, which makes this the last entry. Afterwards
        // it is the slot before the next to be replaced: with mechanismNext 5 and 48 entries, (5 +
        // 47) % 48 gives 4.
        const size_t newest = (shape.mechanismNext + shape.mechanismMemo.size() - 1) % shape.mechanismMemo.size();
        const QList<QPolygonF> &previous = shape.mechanismMemo[newest].polygons;
        for (qsizetype i = 0; i < entry.polygons.size() && i < previous.size(); ++i) {
            const QPolygonF &a = entry.polygons.at(i);
            const QPolygonF &b = previous.at(i);
            // The assignment makes both entries share one point buffer. placeEntry recognises such
            // a part by the buffer's address, so a part that stays still while another moves is
            // placed once for both entries. Equality must be bit for bit, or sharing would alter
            // the outline slightly.
            if (a.size() == b.size()
                && std::memcmp(a.constData(), b.constData(), sizeof(QPointF) * size_t(a.size())) == 0)
                entry.polygons[i] = b;
        }
    }
    // Centres and reaches run parallel to polygons, index for index, empty polygons included.
    // MechanismProbe::reach depends on that.
    for (const QPolygonF &poly : std::as_const(entry.polygons)) {
        entry.centres.emplace_back();
        entry.reach.push_back(0);
        polygonDisc(poly.constData(), size_t(poly.size()), &entry.centres.back(), &entry.reach.back());
    }
    // The memo grows to 48 entries and is then used as a ring, so the scan above stays bounded.
    constexpr size_t kMemo = 48;
    if (shape.mechanismMemo.size() < kMemo) {
        shape.mechanismMemo.push_back(std::move(entry));
        shape.mechanismLast = shape.mechanismMemo.size() - 1;
        return &shape.mechanismMemo.back();
    }
    // The slot at mechanismNext holds the oldest entry. Moving the new one in replaces the whole
    // entry, its placement included, so nothing placed for the old angles remains.
    shape.mechanismLast = shape.mechanismNext;
    RobotShape::MechanismEntry &slot = shape.mechanismMemo[shape.mechanismNext];
    shape.mechanismNext = (shape.mechanismNext + 1) % kMemo;
    slot = std::move(entry);
    return &slot;
}

// Compares contents bit for bit, with shortcuts for shared storage: two lists on one buffer with
// one size are equal at once, and so are two polygons of equal size on one buffer.
// mechanismBlocked uses it to tell whether a list it was given is the memo's own placement.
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

// Fills two forms of the outline at a pose: placed, the list handed to callers, and
// placedPolygons, used for collision tests. Parts shared between entries of one robot are placed
// once per pose and copied from then on.
static void placeEntry(RobotShape &shape, RobotShape::MechanismEntry &e, const QPointF &position, double angle)
{
    if (e.placedValid && samePose(e.position, e.angle, position, angle))
        return;
    // The shared parts belong to one pose for the whole robot, not to one entry. Any other pose
    // empties them before a lookup could return a part from the old place.
    if (!shape.partsValid || !samePose(shape.partsPosition, shape.partsAngle, position, angle)) {
        shape.placedParts.clear();
        shape.partsValid = true;
        shape.partsPosition = position;
        shape.partsAngle = angle;
    }
    e.placed.clear();
    // The polygons' point buffers are reused from the last placement.
    size_t used = 0;
    // Gives the buffer at position used without claiming it. The count rises only after a polygon
    // with points has been stored, so an empty one leaves its buffer to the next part.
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
        // The same address and length mean the same points, without comparing them. The stored
        // part keeps its reference to the buffer, so the address cannot pass to another polygon
        // while the part is listed.
        for (const RobotShape::PlacedPart &known : shape.placedParts)
            if (known.local.constData() == poly.constData() && known.local.size() == poly.size())
                part = &known;
        if (part) {
            e.placed.append(part->placed);
            // A polygon without points still appears in placed, to match the local list, but gets
            // no collision polygon. Indices into placed and placedPolygons can therefore differ.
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
        // A closed outline that repeats its first point loses the repeat: a square given as five
        // points is kept as four. The list form above keeps all five.
        if (dst.points.size() > 1 && dst.points.front() == dst.points.back())
            dst.points.pop_back();
        // Has to follow the last change to the points, because the box read below must belong to
        // the final polygon.
        dst.finish();
        // Only polygons that some entry shares are worth keeping.
        if (!poly.isDetached() && shape.placedParts.size() < 16)
            shape.placedParts.push_back({poly, placed, dst});
        if (dst.points.empty())
            continue;
        e.placedBox.add(dst.box);
        ++used;
    }
    // Drops the polygons left over from an earlier placement that had more of them. Without this
    // they would go on colliding.
    e.placedPolygons.resize(used);
    e.placedValid = true;
    e.position = position;
    e.angle = angle;
}

// Gives listed records the memo's list and computes the outline afresh for others. The copy
// returned shares its data with the entry, so it is cheap.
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
    // Held by reference, so the entry must stay in the memo while the probe is in use. A memoEntry
    // call that misses for the same robot could replace it.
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
        // The flags are cleared for each new probe, unlike those of ShapeProbe, because the
        // buffers do not record which entry or pose they were filled for. Two probes on one shape
        // must therefore not be used in turns.
        shape.mechanismProbeDone.assign(size_t(e.polygons.size()), 0);
        shape.mechanismProbe.resize(size_t(e.polygons.size()));
    }
    size_t count() const { return size_t(entry.polygons.size()); }
    // Empty polygons are passed over rather than removed, so index i means the same polygon in
    // entry.polygons, centres, reach and the buffers.
    bool skip(size_t i) const { return entry.polygons.at(qsizetype(i)).isEmpty(); }
    Box reach(size_t i) const { return placedDiscBox(entry.centres[i], entry.reach[i], c, s, position); }
    bool placed(size_t i) const { return shape.mechanismProbeDone[i]; }
    size_t &outsideHint(size_t i) const
    {
        // The hints only grow and may come from another outline. That is harmless for the answer,
        // since probeInside takes them modulo the number of points.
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
        // The first and last points are compared after placing, as polygon() does, because the
        // rounding of the turn could make the two comparisons differ. A single point is kept.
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
            // Resizing keeps the buffer of an earlier probe where it can, and each point is then
            // overwritten, so nothing of the old polygon survives.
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

// For a listed record the entry is placed in the cache and its list returned, so a second call at
// the same pose and angles does no geometry. Other records go through the uncached
// mechanismOutline.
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
    // Records outside the list share this one scratch shape, which is rebuilt on each call. A
    // reference to it holds its outline only until the next call with such a record.
    RobotShape *shape = &cache.scratch;
    bool listed = false;
    if (!robots.isEmpty() && &runtime >= robots.constData() && &runtime < robots.constData() + robots.size()) {
        shape = &cache.robots[size_t(&runtime - robots.constData())];
        listed = true;
    }
    // The key is steering, mechanism and lift, compared bit for bit. The pose is not part of it,
    // so a robot that only drives keeps its local outline.
    if (listed && shape->valid && sameBits(shape->steering, runtime.steering)
        && sameBits(shape->mechanism, runtime.mechanismAngle) && sameBits(shape->lift, runtime.liftAngle))
        return *shape;
    // Body and sensors depend on the steering but not on the mechanism. While a lift or claw
    // moves, they are kept and only the mechanism part is made again.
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
        // The scratch shape is never marked valid, because the next record to use it may be a
        // different robot.
        shape->bodyValid = listed;
    }
    // The local polygons are about to be replaced, so a placement made from the old ones must not
    // pass the pose test in placeShape.
    shape->placedValid = false;
    // The order is body, mechanism, sensors. robotBodyBlocked works out the mechanism's range of
    // indices from the sizes of the other two, so a change of order here must be made there as
    // well.
    shape->local = shape->body;
    // An outline passed in takes the place of the memo lookup. It must fit the record's current
    // angles, because the result is stored under them.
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
    // Distances are taken from the local origin, which is placed at the robot's position, so a
    // circle of this radius holds the outline at any heading. A farthest point at (30, 40) gives
    // 50 plus the margin.
    shape->radius = std::sqrt(far2) * (1 + 1e-12) + 1e-9;
    shape->localCentres.resize(shape->local.size());
    shape->localReach.resize(shape->local.size());
    for (size_t i = 0; i < shape->local.size(); ++i)
        polygonDisc(shape->local[i].points.data(), shape->local[i].points.size(), &shape->localCentres[i],
                    &shape->localReach[i]);
    // Polygons placed by an earlier probe came from the old outline. The flags in probeDone would
    // still call them finished if this were left out.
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
    // The field is tested first since it needs no other shapes. The remaining tests stop at the
    // first contact.
    if (!probeInside(probe, cache.field))
        return true;
    for (const ObstacleShape &o : cache.obstacles)
        if (probeMeets(probe, o.polygons, o.box))
            return true;
    const int id = world.descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        // The id is compared as well as the address, so that a copy of a robot does not collide
        // with its own record in the list.
        if (&other == &runtime || world.descOf(other).id == id)
            continue;
        RobotShape &os = shapeOf(world, cache, robots, other);
        if (os.local.empty())
            continue;
        // The other robots are placed whole: they stand at their current pose, so the placement is
        // kept and serves later queries, while the probed robot is placed piece by piece.
        placeShape(os, other.position, other.angle);
        if (probeMeets(probe, os.placed, os.placedBox))
            return true;
    }
    return false;
}

void World::primeRobotShape(const RobotRuntime &runtime, const QList<QPolygonF> &mechanismLocal) const
{
    // Stores the outline under the record's current angles, so the next query finds it ready. If
    // the cached shape already matches them, the given list is not used.
    shapeOf(*this, physicsCache(), robots, runtime, &mechanismLocal);
}

double World::robotOutlineRadius(const RobotRuntime &runtime) const
{
    return shapeOf(*this, physicsCache(), robots, runtime).radius;
}

QList<QPolygonF> World::cachedRobotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const
{
    RobotShape &shape = shapeOf(*this, physicsCache(), robots, runtime);
    // The pose may differ from the robot's own. The shape holds one placement at a time, so this
    // replaces whichever was there, and switching between two poses builds the list each time.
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

// The reference leads into the cache. Placing the same robot elsewhere, or a change of its angles
// followed by a query, alters what it shows, so copy anything needed for longer.
const RobotShape &World::placedRobotShape(const RobotRuntime &runtime) const
{
    RobotShape &shape = shapeOf(*this, physicsCache(), robots, runtime);
    placeShape(shape, runtime.position, runtime.angle);
    return shape;
}

// Bypasses the memo and computes both the local outline and its placement anew, which makes it
// usable for records that are not in the list.
QList<QPolygonF> World::mechanismOutline(const RobotRuntime &runtime) const
{
    QList<QPolygonF> out;
    for (const QPolygonF &poly : mechanismOutlineOf(runtime))
        out.append(placePolygon(poly, runtime.position.x(), runtime.position.y(), runtime.angle));
    return out;
}

// Asks whether the robot could stand at a pose it need not have, with the steering and mechanism
// angles of the record. To try another angle, a caller sets it in the record first and restores it
// on a hit, as World::stepUnoServos does with the lift.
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
    // When the box of the enclosing circle is inside the field, the outline is inside at any
    // heading and no polygon is looked at. Only near the edge does the probe decide.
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
        // The others are in the list and use their own cache slots, so a scratch shape holding
        // this record's outline is not overwritten during the loop.
        RobotShape &os = shapeOf(*this, cache, robots, other);
        if (os.local.empty())
            continue;
        const QPointF d = other.position - position;
        // Circles that do not reach each other rule out contact: with radii 100 and 120, a robot
        // 250 away is passed over before it is placed.
        if (std::hypot(d.x(), d.y()) > shape.radius + os.radius)
            continue;
        placeShape(os, other.position, other.angle);
        if (os.placedBox.overlaps(reach) && probe.meets(os.placed, os.placedBox))
            return true;
    }
    return false;
}

// Gives the answer mechanismBlocked would give for the current pose, but avoids placing the whole
// mechanism when it is not placed yet. With a placement at hand, or no memo entry, the full test
// is used.
bool World::mechanismBlockedNow(const RobotRuntime &runtime) const
{
    PhysicsCache &cache = physicsCache();
    RobotShape::MechanismEntry *e = memoEntry(cache, robots, runtime);
    if (!e || (e->placedValid && samePose(e->position, e->angle, runtime.position, runtime.angle)))
        return mechanismBlocked(runtime, placedMechanism(runtime));
    RobotShape &shape = cache.robots[size_t(&runtime - robots.constData())];
    // The loop in probeBlocked asks for the shapes of other robots only, so this robot's memo, and
    // the entry the probe refers to, stay as they are.
    const MechanismProbe probe(*e, shape, runtime.position, runtime.angle);
    bool any = false;
    for (size_t i = 0; i < probe.count(); ++i)
        any = any || !probe.skip(i);
    // A mechanism with no points at all cannot be blocked, just as an empty list is not in
    // mechanismBlocked.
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
    // Leaves out the mechanism, which sits between body and sensors. With 3 body, 2 mechanism and
    // 1 sensor polygons, local has 6 and the range 3 to 5 skips indices 3 and 4.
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
    // If the list equals the entry's own placement at this pose, its collision polygons and box
    // are ready to use. Any other list, such as one for angles being tried out, is converted
    // below.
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
    // Comes before the field test, which would otherwise be asked about a box that never received
    // a polygon.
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

// Checks a disc at rest against the field and the obstacles only. Robots and other items are not
// considered here; the sweep functions cover those.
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

// Collects what a moving item can run into besides field and obstacles, so that several sweeps can
// share one pass over robots and items. The stage holds pointers to robots and cached shapes and
// indices into items, so gather it again after either list or an outline changes.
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
        // Only active items that are held or moving stop another item. One lying still is left
        // out, so it does not block the path.
        if (!o.inactive && (o.heldBy >= 0 || o.motionSpeed != 0))
            stage.stoppers.push_back(i);
    }
}

bool World::itemSweepBlocked(const CourseItemState &item, const QPointF &a, const QPointF &b) const
{
    // Form for a single query. With several sweeps over an unchanged world, gather once and call
    // itemSweepBlockedIn directly.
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
    // The box comparison is cheaper than the distance to the segment and settles most far robots.
    // With r 10 and a robot radius of 90, a robot at x 0 is ruled out by a sweep box starting at x
    // 120. A negative r would turn the box inside out, so it goes to the distance test.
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
    // A move this short has no usable direction, so it is treated as standing at b, with the
    // checks of itemBlockedAt.
    if (shorterThan(b - a, 1e-9))
        return itemBlockedAt(item, b);
    PhysicsCache &cache = physicsCache();
    const double r = item.radius;
    // The boxes of the two end discs together hold the whole swept area. As the field is a box
    // too, both ends lying inside it means the path between them does as well.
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
        // The item may be a copy of its record, so the index is compared along with the address. A
        // negative index identifies nothing and must not make two items count as one.
        if (&other == &item || (other.index == item.index && item.index >= 0))
            continue;
        // Two discs meet when their centres are no farther apart than both radii together, so the
        // other item is reduced to its centre. Exact touching counts as blocked.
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
    // Solves |m + t d| = r for t, a quadratic with coefficients a, b and c. With p (0, 0), d (10,
    // 0), v (8, 0) and r 3, a is 100, b -160 and c 55, which gives t = (160 - 60) / 200 = 0.5.
    const QPointF m = p - v;
    const double c = m.x() * m.x() + m.y() * m.y() - r * r;
    // Already within r at the start, so contact is immediate. This also guarantees a positive c
    // for the cases below.
    if (c <= 0)
        return 0;
    const double a = d.x() * d.x() + d.y() * d.y();
    const double b = 2 * (m.x() * d.x() + m.y() * d.y());
    const double disc = b * b - 4 * a * c;
    // No contact when there is no motion, when the point does not come closer (b not negative), or
    // when the path passes by at more than r. Writing the first test as a negation also catches a
    // NaN in a.
    if (!(a > 0) || b >= 0 || disc < 0)
        return 2;
    // The smaller root is the moment of arrival; the larger one would be the moment of leaving.
    // Past 1 the contact lies beyond this move.
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    return t >= 0 && t <= 1 ? t : 2;
}

// The same for the segment v w.
double edgeContactTime(const QPointF &p, const QPointF &d, const QPointF &v, const QPointF &w, double r)
{
    // The area within r of a segment has two round ends and two straight sides. The ends are
    // handled as points here, the sides below, and the earliest time wins.
    double t = std::min(pointContactTime(p, d, v, r), pointContactTime(p, d, w, r));
    const QPointF e = w - v;
    const double len2 = e.x() * e.x() + e.y() * e.y();
    // Both ends coincide, so there is no normal to compute and the point test has covered it all.
    if (!(len2 > 0))
        return t;
    const double len = std::sqrt(len2);
    const QPointF n(-e.y() / len, e.x() / len);
    // s0 is the signed distance from the edge's line at the start, and ds is how much it changes
    // over the whole move.
    const double s0 = n.x() * (p.x() - v.x()) + n.y() * (p.y() - v.y());
    const double ds = n.x() * d.x() + n.y() * d.y();
    const auto along = [&](double tt) {
        const QPointF q = p + d * tt;
        const double u = ((q.x() - v.x()) * e.x() + (q.y() - v.y()) * e.y()) / len2;
        return u >= 0 && u <= 1;
    };
    // Starting within r of the line, the disc either touches the segment at once or lies past one
    // of its ends. In the second case it can first touch only at an end, which t already covers.
    if (std::abs(s0) <= r) {
        if (along(0))
            return 0;
        return t;
    }
    if (ds != 0) {
        // Time to reach distance r on the side where the move starts. With s0 10, r 2 and ds -16
        // it is (2 - 10) / -16 = 0.5. It counts only if the centre is then beside the segment and
        // not past an end.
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
    // A centre deep inside may be farther than r from every edge, so the edge tests alone would
    // miss this contact.
    if (pointInPolygon(polygon, p))
        return 0;
    double t = 2;
    // The modulo joins the last point to the first, closing the outline. A polygon of one point
    // becomes an edge of no length, which edgeContactTime accepts.
    for (size_t i = 0; i < n; ++i)
        t = std::min(t, edgeContactTime(p, d, polygon.points[i], polygon.points[(i + 1) % n], r));
    return t;
}

} // namespace

// Gives the fraction of the way from a to b at which the item first touches something, or 1 if the
// path is free. Like itemSweepBlocked it gathers a stage for one query only.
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
    // Starting at 1 makes the free path the default. The helpers answer 2 for no contact, which
    // the minimum then discards.
    double t = 1;
    // The field: the disc's box stays inside it.
    const Box &field = cache.field;
    // Finds when the leading side of the disc reaches a field edge. With a.x 900, r 20, d.x 160
    // and the edge at 1000, that is (1000 - 920) / 160 = 0.5. A side already past the edge gives a
    // negative time, which is ignored, and an axis without motion is not tested.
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
        // The earliest contact is wanted, not just any, so the callback never reports a hit that
        // could end the search early.
        return false;
    });
    for (const ItemStage::Robot &entry : stage.robots) {
        const RobotRuntime &robot = *entry.runtime;
        RobotShape &shape = *entry.shape;
        // The same filter as in the blocked test, so a robot ruled out there is ruled out here and
        // need not be placed.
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
        // The other item is taken where it stands now, as a point with both radii added up. Its
        // own motion during the move does not enter.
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
    // The contact is a disc of this radius around c, not a point, so a surface up to 8 away
    // already counts as touched.
    const double r = 8;
    const Box box = circleBox(c, r);
    if (cache.obstacleGrid.any(box, [&](int i) {
            const ObstacleShape &o = cache.obstacles[size_t(i)];
            return o.box.overlaps(box) && discMeetsShape(c, r, o.polygons);
        }))
        return true;
    const int id = descOf(runtime).id;
    for (const RobotRuntime &other : robots) {
        // Comparing ids keeps the robot's own outline, which may surround the contact point, from
        // pressing its sensor.
        if (descOf(other).id == id)
            continue;
        RobotShape &shape = shapeOf(*this, cache, robots, other);
        // The enclosing circle is tried first, so a distant robot is neither placed nor tested
        // polygon by polygon.
        if (shape.local.empty() || !shorterThanOrEqual(other.position - c, r + shape.radius))
            continue;
        placeShape(shape, other.position, other.angle);
        if (discMeetsShape(c, r, shape.placed))
            return true;
    }
    // Each active item counts, whether it rests, moves or is held, unlike the stoppers of a sweep.
    for (const CourseItemState &item : items)
        if (!item.inactive && shorterThanOrEqual(item.position - c, r + item.radius))
            return true;
    // Nothing else was touched, so the field's edge decides: a disc reaching over it presses
    // against the border.
    return !box.insideOf(cache.field);
}

} // namespace studio
