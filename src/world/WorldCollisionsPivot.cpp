// The turn of a robot blocked by a wall about the point it meets it at.

#include "world/World.h"

#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// The outline points lying on one wall edge (from e1 along u for len, nrm
// its outward normal): the least and largest side s of the heading h each
// has about p1, and the one farthest to either side.
struct EdgeContact
{
    // While this is false no point has matched, and the zeros in the other fields are not
    // measurements.
    bool any = false;
    double minS = 0, maxS = 0;
    QPointF bestC;
    double bestS = 0;
};

// Points count as on the edge within a tolerance of 1e-4 across it and past either end, so
// rounding in the outline does not lose a contact.
EdgeContact outlineOnEdge(const QList<QPolygonF> &outline, const QPointF &e1, const QPointF &u, const QPointF &nrm,
                          double len, const QPointF &p1, const QPointF &h)
{
    EdgeContact c;
    // Starting below zero lets the first matching point become bestC even when its s is 0; on a
    // tie the earlier point stays.
    double bestAbs = -1;
    for (const QPolygonF &rp : outline) {
        for (const QPointF &q : rp) {
            const double across = dotProduct(q - e1, nrm);
            const double along = dotProduct(q - e1, u);
            if (std::abs(across) > 1e-4 || along < -1e-4 || along > len + 1e-4)
                continue;
            const QPointF r = q - p1;
            // The cross product of h and r is the signed sideways offset from the heading line
            // through p1: h = (1, 0) and r = (3, 5) give s = 5.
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

// Scans every obstacle edge and keeps the result for the largest push w among those the outline
// touches. The angle in omega is in degrees and covers the remaining share of the move, not the
// whole of it.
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
                // Coinciding corners have no direction, and dividing by their length would break
                // u.
                if (len < 1e-8)
                    continue;
                const QPointF u = e / len;
                QPointF nrm(-u.y(), u.x());
                // Flipping the normal towards p1 makes the result independent of the order in
                // which the polygon's corners are listed.
                if (dotProduct(p1 - (e1 + e / 2), nrm) < 0)
                    nrm = -nrm;
                // Positive when the motion runs into the edge: h = (1, 0), nrm = (-1, 0) and d = 5
                // give w = 5. Reversing with d = -5 gives -5, which the next test rejects.
                const double w = dotProduct(h, nrm) * -d;
                if (!(w > best + 1e-9))
                    continue;
                const EdgeContact c = outlineOnEdge(outline, e1, u, nrm, len, p1, h);
                if (!c.any)
                    continue;
                // In a straight move, contacts on both sides of the heading line, or on it, hold
                // the robot square to the wall. Raising best as well keeps a weaker edge found
                // later from supplying a pivot.
                if (c.minS <= 1e-5 && c.maxS >= -1e-5 && std::abs(theta) < 1e-8) {
                    best = w;
                    out.found = false;
                } else {
                    const QPointF dd = c.bestC - p1;
                    // The lever term is in radians: bestS = 50, d = 2 and dd = (0, 50) give 100 /
                    // 2500 = 0.04. The floor of 100 bounds the rate when the contact is very near
                    // p1.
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

// Makes the ordinary move first, then spends what is left of it turning about the contact. The
// stopped pose p1, a1 is the base for both the contact search and the turn.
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
    // The share of the move already made comes from the angle when there is a turn, otherwise from
    // the distance covered: 3 of 6 degrees gives 0.5, leaving rest = 0.5.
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
    // Rotating p1 about the pivot by the same angle as the heading keeps the contact point fixed
    // in the world; t = 0 gives back p1 and a1.
    auto poseAt = [&](double t, QPointF &p, double &a) {
        a = a1 + omega * t;
        p = pivot - rotatePoint(pivot - p1, omega * t);
    };
    QPointF p;
    double a;
    poseAt(1, p, a);
    double use = 1;
    // The full turn is tried first; if blocked, 24 halvings narrow down the share of it that can
    // be made.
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
    // The last probe may have left a blocked pose in p and a, so the pose is computed again for
    // the chosen share.
    poseAt(use, p, a);
    runtime.position = p;
    runtime.angle = a;
    runtime.blocked = true;
}

} // namespace studio
