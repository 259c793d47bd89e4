// Movable items: the push by a robot or mechanism, carried items, free
// flight with bounces, shuttling obstacles and contacts between items.

#include "world/World.h"

#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <vector>

namespace studio {

namespace {

// A polygon whose box, grown by the reach of a contact, misses the disc has
// no contact with it.
bool boxMisses(const QPolygonF &p, const QPointF &c, double r)
{
    if (p.isEmpty())
        return true;
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (const QPointF &q : p) {
        x0 = std::min(x0, q.x());
        x1 = std::max(x1, q.x());
        y0 = std::min(y0, q.y());
        y1 = std::max(y1, q.y());
    }
    const double m = std::max(0.0, r) + 1e-6;
    return c.x() < x0 - m || c.x() > x1 + m || c.y() < y0 - m || c.y() > y1 + m;
}

bool discMeets(const QList<QPolygonF> &polys, const QPointF &c, double r)
{
    for (const QPolygonF &p : polys)
        if (!boxMisses(p, c, r) && circlePolygonContact(p, c, r).hit)
            return true;
    return false;
}

} // namespace

bool World::pushItem(CourseItemState &item, const QList<QPolygonF> &pusher, const QPointF &pusherVelocity,
                     const QPointF &pivot, bool kicker, double w, double) const
{
    for (int pass = 0; pass < 12; ++pass) {
        PolygonContact best;
        for (const QPolygonF &p : pusher) {
            if (boxMisses(p, item.position, item.radius))
                continue;
            const PolygonContact c = circlePolygonContact(p, item.position, item.radius);
            if (c.hit && (!best.hit || c.depth > best.depth))
                best = c;
        }
        if (!best.hit || best.depth < 0.00001)
            return true;
        if (item.motionSpeed > 0)
            return false;
        const QPointF next = item.position + best.normal * (best.depth + 0.0001);
        if (itemBlockedAt(item, next))
            return false;
        item.position = next;
        const QPointF rr = best.closest - pivot;
        const QPointF contact = pusherVelocity + QPointF(-rr.y(), rr.x()) * w;
        const double vn = dotProduct(contact - item.velocity, best.normal);
        if (vn > 0) {
            const double e = kicker ? (item.type == QLatin1String("ball") ? 0.55 : 0.12) : 0;
            item.velocity += best.normal * (1 + e) * vn;
        }
        if (!kicker && pointLength(item.velocity) < 0.00001 && pointLength(pusherVelocity) != 0)
            item.velocity = pusherVelocity * (item.type == QLatin1String("ball") ? 0.85 : 0.35);
    }
    return !discMeets(pusher, item.position, item.radius - 0.0001);
}

// The pushing robot's outline, placed when first asked for, and a bound of
// its distance from the robot's origin.
struct RobotOutline
{
    QList<QPolygonF> polygons;
    bool have = false;
    double reach = -1;
};

namespace {

// Items out of reach of the outline meet none of its polygons (an item kept
// by a larger bound meets none either, and stays as it is). The squared test
// leaves a margin far above its rounding.
bool outOfReach(const CourseItemState &item, const RobotRuntime &r, double reach)
{
    const double dx = item.position.x() - r.position.x(), dy = item.position.y() - r.position.y();
    const double limit = item.radius + reach + 1e-6;
    // Apart along x alone, with a margin over the squared test's.
    if (limit > 1e-100 && limit < 1e100 && std::abs(dx) > limit * 1.000001 && dy == dy)
        return true;
    if (limit > 0 && limit * limit > 1e-280 && dx * dx + dy * dy > limit * limit * (1 + 1e-9))
        return true;
    return false;
}

} // namespace

bool World::robotAgainstItems(RobotRuntime &r, const QList<QPolygonF> &given, double h)
{
    const int id = descOf(r).id;
    RobotOutline outline;
    outline.polygons = given;
    outline.have = !given.isEmpty();
    const double w = degreesToRadians(r.angularRate);
    for (int i = 0; i < items.size(); ++i) {
        CourseItemState &item = items[i];
        if (item.inactive)
            continue;
        if (item.heldBy == id) {
            if (carryHeldItem(r, outline, id, i, w))
                return true;
            continue;
        }
        if (outOfReach(item, r, outlineReach(r, outline)))
            continue;
        const QList<QPolygonF> &polygons = placedOutline(r, outline);
        if (item.heldBy >= 0 || item.motionSpeed > 0) {
            if (discMeets(polygons, item.position, item.radius - 0.0001))
                return true;
            continue;
        }
        if (!pushItem(item, polygons, r.velocity, r.position, false, w, h))
            return true;
    }
    return false;
}

const QList<QPolygonF> &World::placedOutline(const RobotRuntime &r, RobotOutline &outline) const
{
    if (!outline.have) {
        outline.polygons = cachedRobotPolygons(r, r.position, r.angle);
        outline.have = true;
    }
    return outline.polygons;
}

// A bound of the outline's distance from the robot's origin: a given
// outline's own, else the shape's, so that no outline is placed for items
// that lie beyond it.
double World::outlineReach(const RobotRuntime &r, RobotOutline &outline) const
{
    if (outline.reach < 0) {
        if (!outline.have) {
            outline.reach = robotOutlineRadius(r);
            return outline.reach;
        }
        double reach2 = 0;
        for (const QPolygonF &p : std::as_const(outline.polygons))
            for (const QPointF &q : p) {
                const double dx = q.x() - r.position.x(), dy = q.y() - r.position.y();
                reach2 = std::max(reach2, dx * dx + dy * dy);
            }
        outline.reach = std::sqrt(reach2);
    }
    return outline.reach;
}

// Whether a disc meets a robot other than r (or r too, by its own outline).
bool World::robotMeetsDisc(const RobotRuntime &r, RobotOutline &outline, int id, const QPointF &c, double radius,
                           bool includeSelf) const
{
    for (const RobotRuntime &o : std::as_const(robots)) {
        if (!includeSelf && descOf(o).id == id)
            continue;
        if (&o == &r) {
            if (discMeets(placedOutline(r, outline), c, radius))
                return true;
            continue;
        }
        if (discMeets(cachedRobotPolygons(o, o.position, o.angle), c, radius))
            return true;
    }
    return false;
}

// A held item carried to its place in the gripper, pushing the free items
// it meets there; true when it or an item it pushes is blocked.
bool World::carryHeldItem(RobotRuntime &r, RobotOutline &outline, int id, int i, double w)
{
    CourseItemState &item = items[i];
    const QPointF c = r.position + rotatePoint(item.holdOffset, r.angle);
    if (itemBlockedAt(item, c) || robotMeetsDisc(r, outline, id, c, item.radius, false))
        return true;
    for (int j = 0; j < items.size(); ++j) {
        if (j == i || items[j].inactive)
            continue;
        CourseItemState &o = items[j];
        const QPointF dd = o.position - c;
        const double dist = pointLength(dd);
        if (!(dist < item.radius + o.radius - 0.00001))
            continue;
        if (o.heldBy >= 0 || o.motionSpeed > 0)
            return true;
        const QPointF n = dist < 1e-9 ? QPointF(1, 0) : dd / dist;
        const QPointF at = c + n * (item.radius + o.radius + 0.0001);
        if (itemBlockedAt(o, at) || robotMeetsDisc(r, outline, id, at, o.radius, true))
            return true;
        o.position = at;
        const QPointF rr = c - r.position;
        const QPointF u = r.velocity + QPointF(-rr.y(), rr.x()) * w;
        const double vn = dotProduct(u - o.velocity, n);
        if (vn > 0)
            o.velocity += n * vn;
    }
    item.position = c;
    item.velocity = QPointF();
    return false;
}

namespace {

// The last free share of the way on a grid of 2^-24, as 24 halvings find it:
// from the contact time, checked by the sweeps on either side of it; halved
// only when the check fails. Returns the free share; hi, the blocked one.
template <typename Blocked> double lastFreeShare(double contactTime, Blocked &&sweepBlocked, double &hi)
{
    constexpr double kSteps = 16777216.0; // 2^24
    double lo = 0;
    hi = 1;
    const double guess = std::floor(contactTime * kSteps);
    const double k = std::clamp(guess, 0.0, kSteps - 1);
    const double below = k / kSteps, above = (k + 1) / kSteps;
    if ((k == 0 || !sweepBlocked(below)) && (above == 1 || sweepBlocked(above))) {
        lo = below;
        hi = above;
    } else {
        for (int step = 0; step < 24; ++step) {
            const double mid = (lo + hi) / 2;
            if (sweepBlocked(mid))
                hi = mid;
            else
                lo = mid;
        }
    }
    return lo;
}

} // namespace

void World::moveFreeItems(double h)
{
    double dampedFriction = std::numeric_limits<double>::quiet_NaN(), damping = 1;
    PhysicsCache &cache = physicsCache();
    ItemStage &stage = cache.itemStage;
    gatherItemStage(stage);
    // Robot outlines with their boxes, placed when a contact first asks.
    bool robotsPlaced = false;
    for (CourseItemState &item : items) {
        if (item.inactive || item.heldBy >= 0)
            continue;
        if (item.motionSpeed > 0) {
            shuttleItem(stage, item, h);
            continue;
        }
        if (item.velocity.isNull())
            continue; // p1 = p0: nothing moves, and damping keeps a zero velocity
        flyFreeItem(stage, item, h, robotsPlaced);
        // Items share a few frictions: the damping factor is taken once per value.
        if (!sameBits(item.friction, dampedFriction)) {
            dampedFriction = item.friction;
            damping = std::exp(-item.friction * h);
        }
        item.velocity *= damping;
    }
}

// A shuttling item's step to and fro along its track, unless the sweep there
// is blocked.
void World::shuttleItem(const ItemStage &stage, CourseItemState &item, double h)
{
    const QPointF p0 = item.position;
    const double span = item.motionMax - item.motionMin;
    double s = clampValue(dotProduct(p0 - item.motionOrigin, item.motionDirection), item.motionMin, item.motionMax)
               - item.motionMin;
    if (item.motionSign < 1)
        s = 2 * span - s;
    const double u = std::fmod(s + item.motionSpeed * h, 2 * span);
    const double along = std::min(u, 2 * span - u) + item.motionMin;
    const QPointF target = item.motionOrigin + item.motionDirection * along;
    if (!itemSweepBlockedIn(stage, item, p0, target)) {
        item.position = target;
        item.motionSign = u < span ? 1 : -1;
    }
    item.velocity = (item.position - p0) / h;
}

// A free item's flight over one sub-step: the whole way when the sweep is
// free, else up to the contact, bouncing off what it meets.
void World::flyFreeItem(ItemStage &stage, CourseItemState &item, double h, bool &robotsPlaced)
{
    const QPointF p0 = item.position;
    const QPointF p1 = p0 + item.velocity * h;
    // Nothing moves during the search, so a probe that ends where the
    // last one did (a step below the coordinates' precision) has its
    // answer already.
    QPointF lastEnd = p1;
    bool lastBlocked = itemSweepBlockedIn(stage, item, p0, p1);
    auto sweepBlocked = [&](const QPointF &end) {
        if (!sameBits(end.x(), lastEnd.x()) || !sameBits(end.y(), lastEnd.y())) {
            lastEnd = end;
            lastBlocked = itemSweepBlockedIn(stage, item, p0, end);
        }
        return lastBlocked;
    };
    if (!lastBlocked) {
        item.position = p1;
        return;
    }
    double hi = 1;
    const double lo = lastFreeShare(
        itemContactTimeIn(stage, item, p0, p1), [&](double share) { return sweepBlocked(p0 + (p1 - p0) * share); }, hi);
    item.position = p0 + (p1 - p0) * lo;
    const QPointF q = p0 + (p1 - p0) * std::min(1.0, hi + 0.000001);
    const QPointF n = contactNormal(stage, item, q, robotsPlaced);
    const double vn = dotProduct(item.velocity, n);
    if (vn < 0)
        item.velocity -= n * (1 + item.bounce) * vn;
}

// The normal at q of what the item meets there: an obstacle, a robot, a
// stopping item, else the field's border.
QPointF World::contactNormal(ItemStage &stage, const CourseItemState &item, const QPointF &q, bool &robotsPlaced) const
{
    const PhysicsCache &cache = physicsCache();
    const double grown = item.radius + 0.00001;
    QPointF n;
    // A polygon whose box, grown by the contact reach, misses the disc
    // has no contact with it.
    const double m = grown + 1e-6;
    std::vector<int> &near = stage.near;
    cache.obstacleGrid.candidates(Box{q.x() - m, q.y() - m, q.x() + m, q.y() + m}, near);
    for (const int index : near) {
        const ObstacleShape &o = cache.obstacles[size_t(index)];
        for (int k = 0; k < o.raw.size(); ++k) {
            const Box &b = o.rawBoxes[size_t(k)];
            if (b.empty() || q.x() < b.x0 - m || q.x() > b.x1 + m || q.y() < b.y0 - m || q.y() > b.y1 + m)
                continue;
            const PolygonContact c = circlePolygonContact(o.raw.at(k), q, grown);
            if (c.hit) {
                n = c.normal;
                break;
            }
        }
    }
    if (!robotsPlaced) {
        for (const ItemStage::Robot &entry : stage.robots)
            placedRobotShape(*entry.runtime);
        robotsPlaced = true;
    }
    for (const ItemStage::Robot &entry : stage.robots) {
        const RobotRuntime &robot = *entry.runtime;
        const RobotShape &shape = *entry.shape;
        const Box &all = shape.placedBox;
        if (shape.placed.empty() || q.x() < all.x0 - m || q.x() > all.x1 + m || q.y() < all.y0 - m
            || q.y() > all.y1 + m)
            continue;
        const QList<QPolygonF> outline = cachedRobotPolygons(robot, robot.position, robot.angle);
        for (qsizetype k = 0; k < outline.size(); ++k) {
            const Box &b = shape.placed[size_t(k)].box;
            if (q.x() < b.x0 - m || q.x() > b.x1 + m || q.y() < b.y0 - m || q.y() > b.y1 + m)
                continue;
            const PolygonContact c = circlePolygonContact(outline.at(k), q, grown);
            if (c.hit) {
                n = c.normal;
                break;
            }
        }
    }
    for (const int i : stage.stoppers) {
        const CourseItemState &o = items.at(i);
        if (&o == &item)
            continue;
        const QPointF dd = q - o.position;
        if (pointLength(dd) < item.radius + o.radius + 0.00001 && pointLength(dd) > 0)
            n = dd / pointLength(dd);
    }
    if (n.isNull()) {
        if (q.x() - item.radius < m_model.originX || q.x() + item.radius > m_model.originX + m_model.width)
            n = QPointF(item.velocity.x() > 0 ? -1 : 1, 0);
        else
            n = QPointF(0, item.velocity.y() > 0 ? -1 : 1);
    }
    return n;
}

namespace {

// The free items' centres and radii side by side, into k; largest, their
// largest radius. False when a place is not finite or a radius lies outside
// what the pair test's x margin holds for.
bool gatherLiveItems(PairScratch &k, const QList<CourseItemState> &items, double &largest)
{
    k.live.clear();
    k.xs.clear();
    k.ys.clear();
    k.rs.clear();
    bool ordinary = true;
    largest = 0;
    for (int i = 0; i < items.size(); ++i) {
        const CourseItemState &item = items.at(i);
        if (item.inactive || item.heldBy >= 0)
            continue;
        k.live.push_back(i);
        k.xs.push_back(item.position.x());
        k.ys.push_back(item.position.y());
        k.rs.push_back(item.radius);
        ordinary = ordinary && std::isfinite(item.position.x()) && item.radius >= 1e-90 && item.radius <= 1e90;
        largest = std::max(largest, item.radius);
    }
    return ordinary;
}

// The live items by x, with each one's place in that order.
void sortByX(PairScratch &k, size_t n)
{
    std::vector<size_t> &order = k.order, &place = k.place;
    const std::vector<double> &xs = k.xs;
    order.resize(n);
    place.resize(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return xs[a] < xs[b] || (xs[a] == xs[b] && a < b); });
    for (size_t i = 0; i < n; ++i)
        place[order[i]] = i;
}

// Item m moved along x: it moves to its place in the order again.
void resortByX(PairScratch &k, size_t m)
{
    std::vector<size_t> &order = k.order, &place = k.place;
    const std::vector<double> &xs = k.xs;
    const size_t n = order.size();
    size_t p = place[m];
    while (p > 0 && xs[order[p - 1]] > xs[m]) {
        order[p] = order[p - 1];
        place[order[p]] = p;
        --p;
    }
    while (p + 1 < n && xs[order[p + 1]] < xs[m]) {
        order[p] = order[p + 1];
        place[order[p]] = p;
        ++p;
    }
    order[p] = m;
    place[m] = p;
}

// Into k.near, in list order, the items after `after` that the pair test's
// x margin may let meet item li.
void gatherNear(PairScratch &k, size_t li, size_t after, double largest)
{
    const std::vector<double> &xs = k.xs;
    std::vector<size_t> &near = k.near;
    near.clear();
    const double w = (k.rs[li] + largest) * 1.00001;
    const double lo = xs[li] - w, hi = xs[li] + w;
    auto first = std::lower_bound(k.order.begin(), k.order.end(), lo, [&](size_t m, double v) { return xs[m] < v; });
    for (auto it = first; it != k.order.end() && xs[*it] <= hi; ++it)
        if (*it > after)
            near.push_back(*it);
    std::sort(near.begin(), near.end());
}

} // namespace

void World::itemPairContacts()
{
    // The free items' centres and radii side by side, kept in step with the
    // positions as contacts move them; pairs go in the same order as over
    // the whole list.
    PairScratch &k = physicsCache().pairs;
    double largest = 0;
    const bool ordinary = gatherLiveItems(k, items, largest);
    const size_t n = k.live.size();
    if (!ordinary || n < 16) {
        for (size_t li = 0; li < n; ++li)
            for (size_t lj = li + 1; lj < n; ++lj)
                itemPairContact(k, li, lj);
        return;
    }
    // The items by x, kept sorted as contacts move them. For item li the
    // pairs that the x test can pass lie within its reach plus the largest
    // radius (with a margin over that test's); those go in list order, as
    // over the whole list, and are gathered again when li moves. Nothing
    // else moves meanwhile: a pair moves only its own two items.
    sortByX(k, n);
    std::vector<double> &xs = k.xs;
    std::vector<size_t> &near = k.near;
    for (size_t li = 0; li + 1 < n; ++li) {
        gatherNear(k, li, li, largest);
        for (size_t c = 0; c < near.size(); ++c) {
            const size_t lj = near[c];
            const double xa = xs[li], xb = xs[lj];
            const bool moved = itemPairContact(k, li, lj);
            if (!sameBits(xs[lj], xb))
                resortByX(k, lj);
            if (moved && !sameBits(xs[li], xa)) {
                resortByX(k, li);
                gatherNear(k, li, lj, largest);
                c = size_t(-1);
            }
        }
    }
}

// One pair of live items (by their place in k.live) pushed apart and
// bounced when they overlap: true when it may have moved item li.
bool World::itemPairContact(PairScratch &k, size_t li, size_t lj)
{
    std::vector<double> &xs = k.xs, &ys = k.ys;
    const std::vector<double> &rs = k.rs;
    // Pairs apart along x alone, by a margin that no rounding of the
    // squared test below undoes; then pairs plainly apart by their
    // squared distance; the root decides only near contact.
    const double reach = rs[li] + rs[lj];
    const double dx = xs[lj] - xs[li];
    if (reach > 1e-100 && reach < 1e100 && std::abs(dx) > reach * 1.000001)
        return false;
    const double dy = ys[lj] - ys[li];
    if (reach >= 0 && reach * reach > 1e-280 && dx * dx + dy * dy > reach * reach * (1 + 1e-9))
        return false;
    CourseItemState &a = items[k.live[li]];
    CourseItemState &b = items[k.live[lj]];
    const double invA = a.motionSpeed > 0 ? 0 : 1 / a.mass;
    const double invB = b.motionSpeed > 0 ? 0 : 1 / b.mass;
    if (invA == 0 && invB == 0)
        return false;
    const QPointF d = b.position - a.position;
    const double dist = pointLength(d);
    if (!(dist < a.radius + b.radius))
        return false;
    // Coinciding centres get a fixed normal, or they would never part.
    const QPointF nrm = dist < 1e-9 ? QPointF(1, 0) : d / dist;
    const double overlap = a.radius + b.radius - dist + 0.02;
    bool movedA = false;
    if (invA != 0) {
        const QPointF at = a.position - nrm * overlap * invA / (invA + invB);
        if (!itemBlockedAt(a, at)) {
            a.position = at;
            xs[li] = at.x();
            ys[li] = at.y();
            movedA = true;
        }
    }
    if (invB != 0) {
        const QPointF at = b.position + nrm * overlap * invB / (invA + invB);
        if (!itemBlockedAt(b, at)) {
            b.position = at;
            xs[lj] = at.x();
            ys[lj] = at.y();
        }
    }
    const double vn = dotProduct(b.velocity - a.velocity, nrm);
    if (vn < 0) {
        const double e = std::max(a.bounce, b.bounce);
        const double impulse = -(1 + e) * vn / (invA + invB);
        a.velocity -= nrm * impulse * invA;
        b.velocity += nrm * impulse * invB;
    }
    return movedA;
}

} // namespace studio
