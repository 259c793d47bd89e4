#pragma once

// GEOS as an independent oracle for tests of outline geometry: polygons
// (valid ones made valid), unions, areas, membership and overlap. Tests that
// include it link geos_c.

#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <geos_c.h>

#include <vector>

namespace studio {

class GeosOracle
{
public:
    GeosOracle()
        : ctx(GEOS_init_r())
    {}
    ~GeosOracle() { GEOS_finish_r(ctx); }
    GeosOracle(const GeosOracle &) = delete;
    GeosOracle &operator=(const GeosOracle &) = delete;

    // A polygon of the points (closed or not); the caller owns the result.
    GEOSGeometry *polygon(const QPolygonF &p) const
    {
        const bool closed = p.size() > 1 && p.first() == p.last();
        const qsizetype n = closed ? p.size() - 1 : p.size();
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, unsigned(n + 1), 2);
        for (qsizetype i = 0; i <= n; ++i)
            GEOSCoordSeq_setXY_r(ctx, seq, unsigned(i), p.at(i % n).x(), p.at(i % n).y());
        GEOSGeometry *poly = GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
        if (GEOSisValid_r(ctx, poly) == 1)
            return poly;
        GEOSGeometry *valid = GEOSMakeValid_r(ctx, poly);
        GEOSGeom_destroy_r(ctx, poly);
        return valid;
    }

    // Union of all polygons; the caller owns the result.
    GEOSGeometry *unite(const QList<QPolygonF> &polygons) const
    {
        std::vector<GEOSGeometry *> parts;
        for (const QPolygonF &p : polygons)
            parts.push_back(polygon(p));
        GEOSGeometry *all =
            GEOSGeom_createCollection_r(ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), unsigned(parts.size()));
        GEOSGeometry *u = GEOSUnaryUnion_r(ctx, all);
        GEOSGeom_destroy_r(ctx, all);
        return u;
    }

    double area(const GEOSGeometry *g) const
    {
        double a = 0;
        GEOSArea_r(ctx, g, &a);
        return a;
    }

    bool contains(const GEOSGeometry *g, const QPointF &p) const
    {
        GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(ctx, p.x(), p.y());
        const bool in = GEOSIntersects_r(ctx, g, pt) == 1;
        GEOSGeom_destroy_r(ctx, pt);
        return in;
    }

    bool intersects(const QPolygonF &a, const QPolygonF &b) const
    {
        GEOSGeometry *ga = polygon(a);
        GEOSGeometry *gb = polygon(b);
        const bool hit = GEOSIntersects_r(ctx, ga, gb) == 1;
        GEOSGeom_destroy_r(ctx, ga);
        GEOSGeom_destroy_r(ctx, gb);
        return hit;
    }

    // Share of `part`'s area inside `whole`.
    double coverage(const GEOSGeometry *part, const GEOSGeometry *whole) const
    {
        GEOSGeometry *common = GEOSIntersection_r(ctx, part, whole);
        const double share = area(common) / area(part);
        GEOSGeom_destroy_r(ctx, common);
        return share;
    }

    void destroy(GEOSGeometry *g) const { GEOSGeom_destroy_r(ctx, g); }

    GEOSContextHandle_t ctx;
};

} // namespace studio
