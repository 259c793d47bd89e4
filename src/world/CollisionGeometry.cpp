/*
 * Answers whether flat shapes touch: points, segments, discs, capsules and polygons. Polygons are
 * built through makePolygon, which also computes their bounding box. The shape tests reject by
 * that box first, then compare edges, and last check whether one shape lies inside the other.
 * Touching counts as meeting in the segment tests, and polygon edges wrap from the last point to
 * the first.
 */
#include "world/CollisionGeometry.h"

#include <algorithm>
#include <cmath>

namespace studio {

// An empty box is skipped, since its corners would stretch this one; for any other, two opposite
// corners are enough.
void Box::add(const Box &b)
{
    if (b.empty())
        return;
    add(QPointF(b.x0, b.y0));
    add(QPointF(b.x1, b.y1));
}

// Must run again whenever the points change, because the polygon tests reject by the box before
// they look at any edge.
void Polygon2::finish()
{
    // Box::add point by point, the empty test made once; the bounds live in
    // locals, since stores to the box could alias the points.
    box = Box();
    if (points.empty())
        return;
    const QPointF *p = points.data();
    const size_t n = points.size();
    double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x());
        x1 = std::max(x1, p[i].x());
        y0 = std::min(y0, p[i].y());
        y1 = std::max(y1, p[i].y());
    }
    box = Box{x0, y0, x1, y1};
}

Polygon2 makePolygon(const std::vector<QPointF> &pts)
{
    Polygon2 out;
    // A closing point equal to the first is dropped, as the edge loops close the outline
    // themselves: a square given as five points is kept as four. QPointF compares approximately,
    // so a nearly equal end goes too.
    out.points = pts;
    if (out.points.size() > 1 && out.points.front() == out.points.back())
        out.points.pop_back();
    out.finish();
    return out;
}

Polygon2 makePolygon(const QPolygonF &polygon)
{
    return makePolygon(std::vector<QPointF>(polygon.begin(), polygon.end()));
}

// Counts the edges crossed by a ray from p towards larger x; an odd number means inside. For the
// square (0,0) to (4,4) and p = (1,2), only the edge at x = 4 lies to the right, so p is inside.
bool pointInPolygon(const Polygon2 &poly, const QPointF &p)
{
    const auto &v = poly.points;
    const size_t n = v.size();
    if (n < 3)
        return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const QPointF &a = v[i];
        const QPointF &b = v[j];
        // A vertex level with p counts as not above it, so two edges sharing that vertex are not
        // both miscounted. Level edges never pass, which keeps the divisor below from being zero.
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            const double x = (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x();
            if (p.x() < x)
                inside = !inside;
        }
    }
    return inside;
}

namespace {

// The sign tells on which side of the line from o to a the point b lies; zero means all three are
// in line. For o = (0,0), a = (2,0), b = (0,3) it is 6.
inline double cross(const QPointF &o, const QPointF &a, const QPointF &b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Checks only the segment's bounding box, so it is valid just for a point already known to be on
// the line.
inline bool onSegment(const QPointF &a, const QPointF &b, const QPointF &p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y()
           && p.y() <= std::max(a.y(), b.y());
}

inline double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

} // namespace

bool segmentsMeet(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    // A proper crossing: each segment has its ends strictly on opposite sides of the other.
    // Touching ends and overlaps in line give a zero and are handled below.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    if (d1 == 0 && onSegment(c, d, a))
        return true;
    if (d2 == 0 && onSegment(c, d, b))
        return true;
    if (d3 == 0 && onSegment(a, b, c))
        return true;
    if (d4 == 0 && onSegment(a, b, d))
        return true;
    return false;
}

double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF e = b - a;
    const double ee = dot(e, e);
    // Projects p on the line and clamps to the ends; a zero-length segment uses a. For p = (5,3),
    // a = (0,0), b = (4,0), t is 20/16 = 1.25, clamped to 1, so the distance is taken to b.
    double t = ee > 0 ? dot(p - a, e) / ee : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * e - p;
    return std::hypot(q.x(), q.y());
}

double segmentSegmentDistance(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    if (segmentsMeet(a, b, c, d))
        return 0;
    // Segments that do not meet are closest at an end of one of them, so four point distances
    // suffice.
    return std::min(std::min(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d)),
                    std::min(pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b)));
}

bool polygonsMeet(const Polygon2 &a, const Polygon2 &b)
{
    if (a.points.empty() || b.points.empty() || !a.box.overlaps(b.box))
        return false;
    const size_t na = a.points.size();
    const size_t nb = b.points.size();
    for (size_t i = 0; i < na; ++i) {
        const QPointF &p = a.points[i];
        const QPointF &q = a.points[(i + 1) % na];
        const double ex0 = std::min(p.x(), q.x()), ex1 = std::max(p.x(), q.x());
        const double ey0 = std::min(p.y(), q.y()), ey1 = std::max(p.y(), q.y());
        // Skips an edge of a that misses the whole box of b, which saves the inner loop.
        if (ex0 > b.box.x1 || ex1 < b.box.x0 || ey0 > b.box.y1 || ey1 < b.box.y0)
            continue;
        for (size_t j = 0; j < nb; ++j) {
            const QPointF &r = b.points[j];
            const QPointF &s = b.points[(j + 1) % nb];
            if (std::max(r.x(), s.x()) < ex0 || std::min(r.x(), s.x()) > ex1 || std::max(r.y(), s.y()) < ey0
                || std::min(r.y(), s.y()) > ey1)
                continue;
            if (segmentsMeet(p, q, r, s))
                return true;
        }
    }
    // No boundary crossing: one may lie wholly inside the other.
    return pointInPolygon(b, a.points[0]) || pointInPolygon(a, b.points[0]);
}

namespace {

// The vector from p to its nearest point on the segment, as
// pointSegmentDistance finds it.
QPointF segmentOffset(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF e = b - a;
    const double ee = dot(e, e);
    double t = ee > 0 ? dot(p - a, e) / ee : 0;
    t = std::clamp(t, 0.0, 1.0);
    return a + t * e - p;
}

// segmentSegmentDistance(a, b, c, d) <= r.
bool segmentsWithin(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d, double r)
{
    // The distance is zero here, so only a negative r gives false.
    if (segmentsMeet(a, b, c, d))
        return 0 <= r;
    const QPointF q[4] = {segmentOffset(a, c, d), segmentOffset(b, c, d), segmentOffset(c, a, b),
                          segmentOffset(d, a, b)};
    bool finite = true;
    for (const QPointF &v : q)
        finite = finite && std::isfinite(v.x()) && std::isfinite(v.y());
    // With finite lengths the minimum is within r exactly when one of them is.
    if (finite) {
        for (const QPointF &v : q)
            if (lengthWithin(v, r, true))
                return true;
        return false;
    }
    // Infinite or NaN offsets are left to the plain distance comparison.
    return segmentSegmentDistance(a, b, c, d) <= r;
}

} // namespace

bool discMeetsPolygon(const QPointF &c, double r, const Polygon2 &poly)
{
    if (poly.points.empty())
        return false;
    if (c.x() + r < poly.box.x0 || c.x() - r > poly.box.x1 || c.y() + r < poly.box.y0 || c.y() - r > poly.box.y1)
        return false;
    const size_t n = poly.points.size();
    for (size_t i = 0; i < n; ++i)
        if (lengthWithin(segmentOffset(c, poly.points[i], poly.points[(i + 1) % n]), r, true))
            return true;
    // Reached when no edge is within r: a centre deep inside a large polygon still meets it.
    return pointInPolygon(poly, c);
}

bool capsuleMeetsPolygon(const QPointF &a, const QPointF &b, double r, const Polygon2 &poly)
{
    if (poly.points.empty())
        return false;
    if (std::max(a.x(), b.x()) + r < poly.box.x0 || std::min(a.x(), b.x()) - r > poly.box.x1
        || std::max(a.y(), b.y()) + r < poly.box.y0 || std::min(a.y(), b.y()) - r > poly.box.y1)
        return false;
    const size_t n = poly.points.size();
    for (size_t i = 0; i < n; ++i)
        if (segmentsWithin(a, b, poly.points[i], poly.points[(i + 1) % n], r))
            return true;
    // One end is enough: with no edge within r the axis cannot cross the outline, so both ends lie
    // on the same side.
    return pointInPolygon(poly, a);
}

} // namespace studio
