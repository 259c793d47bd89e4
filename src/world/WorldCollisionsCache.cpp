// The physics cache: obstacle shapes built from the paths, their grid.

#include "world/World.h"

#include "world/CollisionGeometry.h"
#include "world/PhysicsCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace studio {

namespace {

// Whether the cache's obstacles were built from these very paths (element
// by element, bit for bit) over the same field.
bool sameObstacles(const PhysicsCache &c, const Box &field, const QList<QPainterPath> &paths)
{
    // The sizes are compared first, so the loop below may index both lists. The field counts as
    // well, because the grid kept along with the shapes was laid over it.
    if (c.builtFrom.size() != paths.size() || c.obstacles.size() != size_t(paths.size())
        || !sameBits(c.field.x0, field.x0) || !sameBits(c.field.y0, field.y0) || !sameBits(c.field.x1, field.x1)
        || !sameBits(c.field.y1, field.y1))
        return false;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (!samePathBits(c.builtFrom.at(i), paths.at(i)))
            return false;
    return true;
}

// The raw polygons and their boxes stay index for index, while polygons may be shorter, so an
// index into one must not be used for the other.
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
        // A polygon that makePolygon leaves without points is dropped here and does not widen the
        // obstacle's box, though its raw form and raw box remain.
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
    // If shapes and paths differ in number they can't be paired, so nothing is taken over and
    // every obstacle is built anew.
    const qsizetype n0 = old.obstacles.size() == size_t(old.builtFrom.size()) ? old.builtFrom.size() : 0;
    const qsizetype n1 = paths.size();
    qsizetype head = 0;
    while (head < n0 && head < n1 && samePathBits(old.builtFrom.at(head), paths.at(head)))
        ++head;
    qsizetype tail = 0;
    // The tail stops where the head ended in either list, so no old shape is moved out twice. Old
    // A and new A, A give head 1 and tail 0, and the second A is built.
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
    // The shapes stay in place, since physicsCache() compares them with the current paths and
    // reuses what still fits.
    if (m_physicsCache)
        m_physicsCache->valid = false;
}

void ObstacleGrid::build(const Box &field, const std::vector<ObstacleShape> &obstacles)
{
    *this = ObstacleGrid();
    // Set before the early return below, because without cells candidates() still has to list
    // every obstacle.
    count = int(obstacles.size());
    seen.assign(obstacles.size(), 0);
    const double w = field.x1 - field.x0, h = field.y1 - field.y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return;
    // Cells are at least 50 wide, and no axis gets more than 64 of them. A 6400 by 1000 field
    // gives cell 100 and a grid of 64 by 10.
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
        // Clamping comes before the conversion to int, so far-off values stay in range and land in
        // a border cell. With x0 0, cell 50 and nx 40, -30 gives column 0, 120 gives 2 and 2500
        // gives 39.
        const auto column = [&](double v) { return int(std::clamp((v - x0) * inverseCell, 0.0, double(nx - 1))); };
        const auto row = [&](double v) { return int(std::clamp((v - y0) * inverseCell, 0.0, double(ny - 1))); };
        for (int y = row(b.y0); y <= row(b.y1); ++y)
            for (int x = column(b.x0); x <= column(b.x1); ++x)
                cells[size_t(y) * size_t(nx) + size_t(x)].push_back(int(i));
    }
}

// Gives inclusive ranges. False means the grid can't narrow the search, and the outputs are then
// left unset.
bool ObstacleGrid::cellRange(const Box &b, int &c0, int &c1, int &r0, int &r1) const
{
    if (cells.empty() || b.empty() || !std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0)
        || !std::isfinite(b.y1))
        return false;
    // This must stay the same mapping as in build(), or a box could miss the cells its neighbours
    // were filed under.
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
    // Raising the stamp voids all marks in seen at once. On wrapping to 0, the value seen starts
    // with, old marks could match again, so they are cleared.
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
    // Ascending order matches the fallback above and doesn't depend on how the cells were walked.
    std::sort(out.begin(), out.end());
}

PhysicsCache &World::physicsCache() const
{
    if (!m_physicsCache)
        m_physicsCache = std::make_shared<PhysicsCache>();
    PhysicsCache &c = *m_physicsCache;
    // The counts catch lists that grew or shrank without a reset. An edit that keeps the length is
    // noticed only after invalidatePhysicsCache().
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
        // The generation is kept because the obstacles are the same; it changes only when they are
        // rebuilt below.
        kept.generation = c.generation;
        kept.obstacles = std::move(c.obstacles);
        kept.obstacleGrid = std::move(c.obstacleGrid);
        kept.builtFrom = std::move(c.builtFrom);
        c = std::move(kept);
        c.robots.resize(robots.size());
        c.valid = true;
        return c;
    }
    // Shared by all worlds, so no two rebuilds get the same number.
    static std::atomic<std::uint64_t> generations{0};
    // The old contents are moved out before the reset, as buildObstacles() takes matching shapes
    // from them. That works even when only the field changed, since shapes don't depend on it.
    PhysicsCache old = std::move(c);
    c = PhysicsCache();
    c.field = field;
    c.generation = ++generations;
    c.builtFrom = obstaclePaths;
    c.obstacles = buildObstacles(old, obstaclePaths);
    // The grid stores indexes into the obstacles, so it is built after them.
    c.obstacleGrid.build(c.field, c.obstacles);
    c.robots.resize(robots.size());
    c.valid = true;
    return c;
}

} // namespace studio
