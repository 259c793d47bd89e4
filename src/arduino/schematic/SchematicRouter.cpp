// The router's tables of obstacles, pins and wiring over the grid, and the
// routing of one net as a tree of paths.
#include "arduino/schematic/SchematicRouter.h"

#include "arduino/schematic/RouterCellWord.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace studio::arduino {

using namespace routing;

namespace {

// Each net number shrinks to one flag, so a packed word tells that some net runs along an axis
// here but not which one; the number itself stays in usedCells.
quint32 usedBits(int horizontal, int vertical, int directions)
{
    return (quint32(directions) << kUsedShift) | (horizontal != 0 ? kHorizontalNet : 0u)
           | (vertical != 0 ? kVerticalNet : 0u);
}

// C++ division truncates towards zero, which would put cells -15 to 15 in one bucket. Here -1 by
// 16 gives quotient 0 and remainder -1 with differing signs, so the result is -1, while -16
// divides evenly and also gives -1.
int floorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Buckets are 16 by 16 cells, so cell (20, -3) falls in bucket (1, -1). The constructor and
// isBlocked must both use this mapping, or lookups would miss obstacles.
QPoint bucketOf(const QPoint &cell)
{
    return {floorDiv(cell.x(), 16), floorDiv(cell.y(), 16)};
}

// Counts the arms in a direction set, whose bits 0 to 3 mean right, down, left and up, with y
// growing downwards.
int directionCount(int set)
{
    return ((set & 1) ? 1 : 0) + ((set & 2) ? 1 : 0) + ((set & 4) ? 1 : 0) + ((set & 8) ? 1 : 0);
}

QPointF scenePoint(const QPoint &cell)
{
    return {double(cell.x() * SchematicRouter::kCell), double(cell.y() * SchematicRouter::kCell)};
}

} // namespace

QPoint SchematicRouter::cellOf(const QPointF &point)
{
    return {qRound(point.x() / kCell), qRound(point.y() / kCell)};
}

QPoint SchematicRouter::terminalCell(const SchematicTerminal &t)
{
    const double x = (t.position.x() + 3.0 * t.side) / kCell;
    return {int(t.side < 0 ? std::floor(x) : std::ceil(x)), qRound(t.position.y() / kCell)};
}

SchematicRouter::SchematicRouter(const QList<QRectF> &obstacles)
    : obstacleRects(obstacles)
{
    for (const QRectF &r : obstacles) {
        // Rounding inwards keeps just the grid points inside or on the edge of the rectangle.
        const QPoint lo(int(std::ceil(r.left() / kCell)), int(std::ceil(r.top() / kCell)));
        const QPoint hi(int(std::floor(r.right() / kCell)), int(std::floor(r.bottom() / kCell)));
        // A rectangle thin enough to slip between two columns covers no grid point, yet a wire
        // could still run through it. Left 13 and right 23 give lo 2 and hi 1, so the step right
        // from column 1 and the step left from column 2 are barred on each row it spans. One that
        // is thin both ways bars nothing, as no grid line passes through it.
        if (lo.x() > hi.x()) {
            for (int i = lo.y(); i <= hi.y(); ++i) {
                blockedMoves[QPoint(hi.x(), i)] |= bit(0);
                blockedMoves[QPoint(lo.x(), i)] |= bit(2);
            }
        } else if (lo.y() > hi.y()) {
            for (int j = lo.x(); j <= hi.x(); ++j) {
                blockedMoves[QPoint(j, hi.y())] |= bit(1);
                blockedMoves[QPoint(j, lo.y())] |= bit(3);
            }
        } else {
            // The rectangle goes into every bucket it touches, which lets isBlocked look in a
            // single bucket.
            const QRect cells(lo, hi);
            const QPoint b0 = bucketOf(lo);
            const QPoint b1 = bucketOf(hi);
            for (int bx = b0.x(); bx <= b1.x(); ++bx)
                for (int by = b0.y(); by <= b1.y(); ++by)
                    obstacleBuckets[QPoint(bx, by)].append(cells);
        }
    }
}

bool SchematicRouter::isBlocked(const QPoint &cell) const
{
    const auto it = obstacleBuckets.constFind(bucketOf(cell));
    if (it == obstacleBuckets.constEnd())
        return false;
    return std::any_of(it->begin(), it->end(), [&](const QRect &r) { return r.contains(cell); });
}

// Net 0 marks an empty entry, so real nets need other numbers. A cell claimed by two different
// nets becomes -1 and stays so, which makes route refuse to start there for either. Pins of one
// net from both sides leave side 0.
void SchematicRouter::addTerminal(const SchematicTerminal &terminal, int net)
{
    TerminalCell &entry = terminalCells[terminalCell(terminal)];
    if (entry.net == 0)
        entry = {net, terminal.side};
    else if (entry.net != net)
        entry = {-1, 0};
    else if (entry.side != terminal.side)
        entry.side = 0;
}

void SchematicRouter::addWiring(const QList<SchematicPolyline> &polylines, int net)
{
    for (const SchematicPolyline &line : polylines)
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QPoint a = cellOf(line.at(i));
            const QPoint b = cellOf(line.at(i + 1));
            const QPoint d = b - a;
            const int n = std::abs(d.x()) + std::abs(d.y());
            // Segments that collapse to one cell, run diagonally after rounding or exceed 48000
            // cells are left out of the tables.
            if (n == 0 || n > 48000 || (d.x() != 0 && d.y() != 0))
                continue;
            const int dir = d.x() > 0 ? 0 : d.y() > 0 ? 1 : d.x() < 0 ? 2 : 3;
            // Both ends are included, but an end gets just the arm that points along the segment.
            // From (2, 5) to (4, 5) the cells get right, then left and right, then left. Corners
            // collect the arms of both segments because the bits are added, not replaced.
            for (int k = 0; k <= n; ++k) {
                const QPoint at = a + kSteps[dir] * k;
                UsedCell &cell = usedCells[at];
                (horizontalDirection(dir) ? cell.horizontal : cell.vertical) = net;
                if (k > 0)
                    cell.directions |= bit(opposite(dir));
                if (k < n)
                    cell.directions |= bit(dir);
                // Keeps the dense table in step when it exists; before prepareSearch the area is
                // empty and this does nothing.
                setUsed(at, cell);
            }
        }
}

// Cells are stored row by row. The result is -1 outside the area, and for every cell while the
// grid is empty.
int SchematicRouter::gridIndex(const QPoint &cell) const
{
    if (!grid.area.contains(cell))
        return -1;
    return (cell.y() - grid.area.top()) * grid.area.width() + (cell.x() - grid.area.left());
}

// Replaces the wiring bits alone and keeps the obstacle, move and terminal bits. Outside the grid
// nothing is stored here, so callers also record the cell in usedCells.
void SchematicRouter::setUsed(const QPoint &cell, const UsedCell &used)
{
    const int i = gridIndex(cell);
    if (i >= 0)
        grid.words[i] = (grid.words[i] & ~kUsedBits) | usedBits(used.horizontal, used.vertical, used.directions);
}

// Outside the grid the word is assembled from the hashes, with the same layout that prepareSearch
// packs. A new fact has to be added in both places, or results would depend on whether the grid
// covers the cell.
quint32 SchematicRouter::cellWord(const QPoint &cell) const
{
    if (const int i = gridIndex(cell); i >= 0)
        return grid.words[i];
    quint32 word = isBlocked(cell) ? kBlockedBit : 0u;
    word |= quint32(blockedMoves.value(cell)) << kMovesShift;
    // Sides -1, 0 and 1 are stored as 0, 1 and 2, since a negative number would spill ones over
    // the rest of the word.
    if (const auto t = terminalCells.constFind(cell); t != terminalCells.constEnd())
        word |= kTerminalBit | (quint32(t->side + 1) << kSideShift);
    if (const auto u = usedCells.constFind(cell); u != usedCells.constEnd())
        word |= usedBits(u->horizontal, u->vertical, u->directions);
    return word;
}

void SchematicRouter::prepareSearch()
{
    // Cleared first, so that both early returns below leave an empty grid and cellWord falls back
    // to the hashes.
    grid = Grid();
    QRect area;
    const auto include = [&area](const QRect &r) { area = area.isNull() ? r : area.united(r); };
    for (auto it = terminalCells.constBegin(); it != terminalCells.constEnd(); ++it)
        include(QRect(it.key(), it.key()));
    for (auto it = usedCells.constBegin(); it != usedCells.constEnd(); ++it)
        include(QRect(it.key(), it.key()));
    if (area.isNull())
        return;
    // Every search window lies within 120 cells of a terminal or of wiring laid
    // from one; beyond that the hashes answer.
    area.adjust(-260, -260, 260, 260);
    // The product is taken in 64 bits because widely spread cells could overflow an int. A single
    // terminal gives 521 by 521, or 271441 cells. The cap also keeps every index within int.
    const qint64 count = qint64(area.width()) * area.height();
    if (count > 16'000'000)
        return;
    // The area must be set before the loops below, as gridIndex and setUsed depend on it.
    grid.area = area;
    grid.words = QList<quint32>(count, 0);
    grid.terminalNet = QList<int>(count, 0);
    for (auto it = obstacleBuckets.constBegin(); it != obstacleBuckets.constEnd(); ++it)
        for (const QRect &r : it.value()) {
            // An obstacle listed in several buckets is painted several times, which is harmless
            // because the bit is only ever set.
            const QRect inside = r.intersected(area);
            for (int y = inside.top(); y <= inside.bottom() && !inside.isEmpty(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    grid.words[gridIndex(QPoint(x, y))] |= kBlockedBit;
        }
    for (auto it = blockedMoves.constBegin(); it != blockedMoves.constEnd(); ++it)
        if (const int i = gridIndex(it.key()); i >= 0)
            grid.words[i] |= quint32(it.value()) << kMovesShift;
    for (auto it = terminalCells.constBegin(); it != terminalCells.constEnd(); ++it)
        if (const int i = gridIndex(it.key()); i >= 0) {
            grid.words[i] |= kTerminalBit | (quint32(it->side + 1) << kSideShift);
            grid.terminalNet[i] = it->net;
        }
    for (auto it = usedCells.constBegin(); it != usedCells.constEnd(); ++it)
        setUsed(it.key(), it.value());
}

RoutedNet SchematicRouter::route(const SchematicNetPins &pins, int net)
{
    RoutedNet result;
    const QList<SchematicTerminal> &terminals = pins.terminals;
    if (terminals.size() < 2)
        return result;
    // The first terminal's cell is the root of the tree. It must be free and registered through
    // addTerminal for this net alone; otherwise the empty result means not routed.
    const QPoint start = terminalCell(terminals.first());
    const auto startEntry = terminalCells.constFind(start);
    if (isBlocked(start) || startEntry == terminalCells.constEnd() || startEntry->net != net)
        return result;
    NetTree tree;
    tree.directions.insert(start, 0);
    // growTree changes no router tables, so a failure halfway leaves no trace of the net, and the
    // stubs gathered so far are dropped with the result.
    if (!growTree(terminals, start, net, tree, result.polylines))
        return RoutedNet();

    // Hash order is not fixed, so the cells are sorted by row and then column to give segments and
    // junctions a repeatable order.
    QList<QPoint> cells = tree.directions.keys();
    std::sort(cells.begin(), cells.end(), [](const QPoint &l, const QPoint &r) {
        return std::make_pair(l.y(), l.x()) < std::make_pair(r.y(), r.x());
    });
    for (const QPoint &c : cells)
        layTreeCell(tree, c, net, result);

    // One pin-to-pin line replaces stubs and segments, removing small jogs between the pins'
    // height and the grid row. The tree's cells stay marked as used.
    if (terminals.size() == 2 && isStraightPair(terminals.at(0), terminals.at(1), cells, start)) {
        result.polylines = {{terminals.at(0).position, terminals.at(1).position}};
        result.bends = 0;
    }
    return result;
}

// Joins each terminal's cell to the tree by a path, in the terminals'
// order, and gives each its stub from the pin to its cell; false when a
// terminal cannot be reached.
bool SchematicRouter::growTree(const QList<SchematicTerminal> &terminals, const QPoint &start, int net, NetTree &tree,
                               QList<SchematicPolyline> &stubs) const
{
    for (const SchematicTerminal &t : terminals) {
        const QPoint c = terminalCell(t);
        if (c != start) {
            const Path path = findPath(c, tree.directions, net);
            if (path.cells.isEmpty())
                return false;
            for (int i = 0; i + 1 < path.cells.size(); ++i) {
                const QPoint p = path.cells.at(i);
                const QPoint q = path.cells.at(i + 1);
                const QPoint d = q - p;
                const int dir = d.x() > 0 ? 0 : d.y() > 0 ? 1 : d.x() < 0 ? 2 : 3;
                // Each step is recorded from both ends: going from (3, 4) to (4, 4) adds right to
                // the first cell and left to the second.
                tree.directions[p] |= bit(dir);
                tree.directions[q] |= bit(opposite(dir));
            }
            // A path of one cell has no step to record, so the cell is entered here, keeping any
            // directions it already has.
            if (path.cells.size() == 1)
                tree.directions.insert(c, tree.directions.value(c));
        }
        tree.terminalCount[c] += 1;
        // The stub runs level to the cell's column and then, if the pin is off the row, up or down
        // to the cell. A pin at (100, 50) on the right goes through (108, 50) to (108, 48).
        SchematicPolyline stub{t.position, QPointF(kCell * c.x(), t.position.y())};
        if (stub.last() != scenePoint(c))
            stub.append(scenePoint(c));
        stubs.append(stub);
    }
    return true;
}

// One tree cell marked used by the net, counted as a crossing or bend, and
// its runs to the right and down drawn as segments (a junction where more
// than two meet).
void SchematicRouter::layTreeCell(const NetTree &tree, const QPoint &c, int net, RoutedNet &result)
{
    const int s = tree.directions.value(c);
    // Looked up before this net's own arms are written below, as otherwise each cell would count
    // as a crossing.
    const auto existing = usedCells.constFind(c);
    if (s != 0 && existing != usedCells.constEnd() && existing->directions != 0)
        ++result.crossings;
    if (directionCount(s) == 2 && s != kHorizontal && s != kVertical)
        ++result.bends;
    UsedCell &used = usedCells[c];
    used.directions |= s;
    if (s & kHorizontal)
        used.horizontal = net;
    if (s & kVertical)
        used.vertical = net;
    setUsed(c, used);
    const int count = tree.terminalCount.value(c);
    // Each run is drawn once, from its left or top end. Cells passed straight through without a
    // pin start nothing, and the loop walks over them. With pins at columns 2 and 6, column 2
    // draws to 6 and columns 3 to 5 are skipped.
    for (int axis = 0; axis < 2; ++axis) {
        const int positive = axis == 0 ? 0 : 1;
        const int pair = axis == 0 ? kHorizontal : kVertical;
        if (!(s & bit(positive)) || (s == pair && count == 0))
            continue;
        QPoint end = c + kSteps[positive];
        while (tree.directions.value(end) == pair && tree.terminalCount.value(end) == 0)
            end += kSteps[positive];
        result.polylines.append({scenePoint(c), scenePoint(end)});
    }
    // Pins count as arms: a T has three, and so does a straight cell with a pin on it, while a
    // plain corner has two.
    if (directionCount(s) + count > 2)
        result.junctions.append(scenePoint(c));
}

// Whether two facing pins on one row, with the tree on that row and no
// obstacle between them, join by one straight segment.
bool SchematicRouter::isStraightPair(const SchematicTerminal &t1, const SchematicTerminal &t2,
                                     const QList<QPoint> &cells, const QPoint &start) const
{
    const double dx = t2.position.x() - t1.position.x();
    const double low = std::min(t1.position.x(), t2.position.x()) + 3;
    const double high = std::max(t1.position.x(), t2.position.x()) - 3;
    const double y = t1.position.y();
    // The pins must face each other with more than 6 units between them, leaving 3 at each end out
    // of the obstacle test.
    bool straight =
        high > low && qFuzzyCompare(t1.position.y(), t2.position.y()) && t1.side * dx > 0 && t2.side * dx < 0;
    for (const QPoint &c : cells)
        straight = straight && c.y() == start.y();
    // Tests the real rectangles at the pins' own height, because the grid row that was searched
    // may lie up to 6 units away from it.
    for (const QRectF &r : obstacleRects)
        if (straight && r.top() <= y && y <= r.bottom() && r.left() <= high && low <= r.right())
            straight = false;
    return straight;
}

} // namespace studio::arduino
