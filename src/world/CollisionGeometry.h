#pragma once

// Exact 2D tests on filled polygons, discs and capsules (a disc swept along a
// segment). Touching counts as meeting, as with QPainterPath::intersects.

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace studio {

struct Box
{
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool overlaps(const Box &o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    bool insideOf(const Box &o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
    void add(const QPointF &p)
    {
        if (empty()) {
            x0 = x1 = p.x();
            y0 = y1 = p.y();
            return;
        }
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    void add(const Box &b);
    bool empty() const { return x1 < x0; }
};

struct Polygon2
{
    std::vector<QPointF> points;
    Box box;
    void finish(); // recomputes the box
};

// dst = src turned by (c, s) = (cos, sin) of an angle and moved by (x, y),
// point by point as placePolygon computes them, with the box finish() gives.
inline void placePoints(Polygon2 &dst, const std::vector<QPointF> &src, double c, double s, double x, double y)
{
    const size_t n = src.size();
    dst.points.resize(n);
    dst.box = Box();
    if (n == 0)
        return;
    QPointF *out = dst.points.data();
    const QPointF *in = src.data();
    const QPointF first(in[0].x() * c - in[0].y() * s + x, in[0].x() * s + in[0].y() * c + y);
    out[0] = first;
    double x0 = first.x(), x1 = x0, y0 = first.y(), y1 = y0;
    for (size_t k = 1; k < n; ++k) {
        const double px = in[k].x() * c - in[k].y() * s + x, py = in[k].x() * s + in[k].y() * c + y;
        out[k] = QPointF(px, py);
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
    }
    dst.box = Box{x0, y0, x1, y1};
}

Polygon2 makePolygon(const QPolygonF &polygon);
// Drops the closing duplicate that QPainterPath sub-path polygons carry.
Polygon2 makePolygon(const std::vector<QPointF> &points);

// Cache keys compare bit for bit: QPointF's == is fuzzy, and a key that
// only nearly matches would answer for another pose.
inline bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool samePoint(const QPointF &a, const QPointF &b)
{
    return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y());
}

// Whether |q| < limit (<= when inclusive): decided on the squared length
// where its rounding cannot matter, by std::hypot otherwise, so the answer
// is always that of the plain test.
inline bool lengthWithin(const QPointF &q, double limit, bool inclusive)
{
    const double l2 = limit * limit;
    if (limit >= 0 && l2 > 1e-280 && l2 < 1e280) {
        const double d2 = q.x() * q.x() + q.y() * q.y();
        if (d2 < l2 * (1 - 1e-9))
            return true;
        if (d2 > l2 * (1 + 1e-9))
            return false;
    }
    const double d = std::hypot(q.x(), q.y());
    return inclusive ? d <= limit : d < limit;
}

bool pointInPolygon(const Polygon2 &polygon, const QPointF &p);
bool segmentsMeet(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);
double pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b);
double segmentSegmentDistance(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d);

bool polygonsMeet(const Polygon2 &a, const Polygon2 &b);
bool discMeetsPolygon(const QPointF &centre, double radius, const Polygon2 &polygon);
bool capsuleMeetsPolygon(const QPointF &a, const QPointF &b, double radius, const Polygon2 &polygon);

} // namespace studio
