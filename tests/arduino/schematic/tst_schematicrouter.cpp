// The grid wire router on small hand-made nets.
#include "arduino/schematic/SchematicRouter.h"
#include "arduino/schematic/RouterOpenList.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <queue>
#include <tuple>

using namespace studio::arduino;

namespace {

SchematicNetPins netPins(const QList<SchematicTerminal> &terminals)
{
    SchematicNetPins pins;
    pins.terminals = terminals;
    return pins;
}

// Registers every terminal of the nets (net number = index + 1).
SchematicRouter prepared(const QList<SchematicNetPins> &nets, const QList<QRectF> &obstacles = {})
{
    // Terminals of all nets go in before the first route, because a cell claimed by two nets must
    // be known as shared before either of them is routed.
    SchematicRouter router(obstacles);
    for (int n = 0; n < nets.size(); ++n)
        for (const SchematicTerminal &t : nets.at(n).terminals)
            router.addTerminal(t, n + 1);
    return router;
}

// Every segment of the result, as point pairs.
QList<QPair<QPointF, QPointF>> segments(const RoutedNet &net)
{
    QList<QPair<QPointF, QPointF>> out;
    for (const SchematicPolyline &line : net.polylines)
        for (int i = 0; i + 1 < line.size(); ++i)
            out.append({line.at(i), line.at(i + 1)});
    return out;
}

// A segment fails only when both coordinates differ. A result without polylines passes, so the
// tests also check separately that something was routed.
bool rightAngled(const RoutedNet &net)
{
    for (const auto &s : segments(net))
        if (s.first.x() != s.second.x() && s.first.y() != s.second.y())
            return false;
    return true;
}

// The polylines join every terminal: a flood over shared end points reaches all.
bool joinsAll(const RoutedNet &net, const QList<SchematicTerminal> &terminals)
{
    const auto segs = segments(net);
    if (segs.isEmpty())
        return false;
    // Only end points enter the reached list. A segment joins when a reached point lies anywhere
    // on it, but an end that touches the middle of an already reached segment does not count the
    // other way round, so runs have to be split where branches meet.
    QList<QPointF> reached{segs.first().first};
    bool grew = true;
    // Passes repeat until one adds nothing, since a segment early in the list may only become
    // reachable through a later one.
    while (grew) {
        grew = false;
        for (const auto &s : segs) {
            const auto onSegment = [&](const QPointF &p, const QPair<QPointF, QPointF> &seg) {
                // A horizontal or vertical segment gives a rectangle with no height or width, and
                // QRectF::contains is false for such a rectangle. The tiny margin gives it an area
                // and also absorbs rounding.
                const QRectF box = QRectF(seg.first, seg.second).normalized().adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
                return box.contains(p);
            };
            bool touches = false;
            for (const QPointF &p : reached)
                touches = touches || onSegment(p, s);
            if (touches) {
                for (const QPointF &end : {s.first, s.second})
                    if (!reached.contains(end)) {
                        reached.append(end);
                        grew = true;
                    }
            }
        }
    }
    for (const SchematicTerminal &t : terminals)
        if (!reached.contains(t.position))
            return false;
    return true;
}

// The search as plainly as it can be written: hashes, a binary heap ordered
// by (g + h, h, push order), every window run in full. The router's own
// must give the same routes on every board.
class PlainRouter
{
public:
    explicit PlainRouter(const QList<QRectF> &obstacles)
        : obstacleRects(obstacles)
    {
        // Each obstacle is turned into the grid lines it covers, one line per 12 units. From 100
        // to 140 the columns are ceil(8.33) = 9 to floor(11.67) = 11, and those cells are blocked
        // outright.
        for (const QRectF &r : obstacles) {
            const QPoint lo(int(std::ceil(r.left() / 12)), int(std::ceil(r.top() / 12)));
            const QPoint hi(int(std::floor(r.right() / 12)), int(std::floor(r.bottom() / 12)));
            // An obstacle lying between two columns covers no cell, yet a wire must not pass
            // through it. From 50 to 56 gives lo 5 and hi 4, so the step right from column 4 and
            // the step left from column 5 are barred on each row it spans. If it also lies between
            // two rows, the loop runs zero times and nothing is barred.
            if (lo.x() > hi.x()) {
                for (int i = lo.y(); i <= hi.y(); ++i) {
                    blockedMoves[QPoint(hi.x(), i)] |= 1;
                    blockedMoves[QPoint(lo.x(), i)] |= 4;
                }
            } else if (lo.y() > hi.y()) {
                // The same for an obstacle between two rows: the step down from the row above it
                // and the step up from the row below it are barred.
                for (int j = lo.x(); j <= hi.x(); ++j) {
                    blockedMoves[QPoint(j, hi.y())] |= 2;
                    blockedMoves[QPoint(j, lo.y())] |= 8;
                }
            } else {
                blockedRects.append(QRect(lo, hi));
            }
        }
    }
    void addTerminal(const SchematicTerminal &t, int net)
    {
        // A missing entry reads as net 0, which stands for a free cell, so net numbers must not be
        // 0. A second net turns the entry into -1, which matches no net, and the cell is then
        // refused to all of them. Two pins of one net facing opposite ways leave side 0, which
        // lifts the limit on direction.
        auto &e = terminals[SchematicRouter::terminalCell(t)];
        if (e.first == 0)
            e = {net, t.side};
        else if (e.first != net)
            e = {-1, 0};
        else if (e.second != t.side)
            e.second = 0;
    }
    void addWiring(const QList<SchematicPolyline> &lines, int net)
    {
        for (const SchematicPolyline &line : lines)
            for (int i = 0; i + 1 < line.size(); ++i) {
                // Positions are turned into cells first, so a piece that collapses to one cell is
                // skipped, as is one that is diagonal or longer than 48000 cells.
                const QPoint a = SchematicRouter::cellOf(line.at(i));
                const QPoint d = SchematicRouter::cellOf(line.at(i + 1)) - a;
                const int n = std::abs(d.x()) + std::abs(d.y());
                if (n == 0 || n > 48000 || (d.x() != 0 && d.y() != 0))
                    continue;
                const int dir = d.x() > 0 ? 0 : d.y() > 0 ? 1 : d.x() < 0 ? 2 : 3;
                for (int k = 0; k <= n; ++k) {
                    // Slot 0 holds the net running horizontally through the cell, slot 1 the one
                    // running vertically, and slot 2 the arms that leave it, one bit per
                    // direction. A line down column 5 from row -50 to row 50 gives the inner cells
                    // 2 + 8 = 10, the top end only 2 and the bottom end only 8, so an end can be
                    // told from a wire passing through.
                    auto &u = used[a + kStep[dir] * k];
                    u[dir % 2] = net;
                    u[2] |= (k > 0 ? 1 << ((dir + 2) % 4) : 0) | (k < n ? 1 << dir : 0);
                }
            }
    }
    // Grows a tree from the first terminal, joining the others to it one by one through findPath,
    // then turns the arm masks into polylines, junctions and counts. The used map is written only
    // after every terminal has been joined, so a net that fails leaves no wiring behind for later
    // nets.
    RoutedNet route(const SchematicNetPins &pins, int net)
    {
        RoutedNet result;
        const QList<SchematicTerminal> &ts = pins.terminals;
        if (ts.size() < 2)
            return result;
        const QPoint start = SchematicRouter::terminalCell(ts.first());
        // A start cell that is unregistered, shared with another net or inside an obstacle makes
        // the whole net unroutable. The same test for the other terminals is made in findPath.
        if (blocked(start) || terminals.value(start).first != net)
            return result;
        // Maps each cell of the net to its arms, with the same bits as slot 2 of used. The start
        // has none until a path reaches it.
        QHash<QPoint, int> tree{{start, 0}};
        // Terminals per cell. Two pins of one net may share a cell, and the count decides later
        // where runs break and junctions appear.
        QHash<QPoint, int> count;
        for (const SchematicTerminal &t : ts) {
            const QPoint c = SchematicRouter::terminalCell(t);
            if (c != start) {
                const QList<QPoint> path = findPath(c, tree, net);
                if (path.isEmpty())
                    return RoutedNet();
                // Both cells of a step get an arm, each pointing at the other, so the direction in
                // which the path was found no longer matters. A cell where a path meets the
                // existing tree gathers its third arm here.
                for (int i = 0; i + 1 < path.size(); ++i) {
                    const QPoint d = path.at(i + 1) - path.at(i);
                    const int dir = d.x() > 0 ? 0 : d.y() > 0 ? 1 : d.x() < 0 ? 2 : 3;
                    tree[path.at(i)] |= 1 << dir;
                    tree[path.at(i + 1)] |= 1 << ((dir + 2) % 4);
                }
                tree.insert(c, tree.value(c));
            }
            count[c] += 1;
            // The stub runs level from the pin to the column of its cell, then up or down to the
            // grid row if the pin is off the grid. A pin at (0, 6) facing right with cell (1, 1)
            // gives (0, 6), (12, 6), (12, 12).
            SchematicPolyline stub{t.position, QPointF(12.0 * c.x(), t.position.y())};
            if (stub.last() != QPointF(12.0 * c.x(), 12.0 * c.y()))
                stub.append(QPointF(12.0 * c.x(), 12.0 * c.y()));
            result.polylines.append(stub);
        }
        // The order of QHash keys is not fixed. Sorting by row, then column, makes the order of
        // polylines and junctions repeatable, which the tests need since they compare whole lists.
        QList<QPoint> cells = tree.keys();
        std::sort(cells.begin(), cells.end(),
                  [](QPoint l, QPoint r) { return std::pair(l.y(), l.x()) < std::pair(r.y(), r.x()); });
        for (const QPoint &c : cells) {
            const int s = tree.value(c);
            // Each cell is visited once and read before it is written below, so wiring found here
            // was laid earlier and not by this pass.
            if (s != 0 && used.value(c)[2] != 0)
                ++result.crossings;
            // Two arms that are neither 5 (left and right) nor 10 (up and down) form a corner.
            // Stubs are not in the masks, so a turn between a stub and the first arm is not
            // counted as a bend.
            const int n = std::popcount(unsigned(s));
            if (n == 2 && s != 5 && s != 10)
                ++result.bends;
            auto &u = used[c];
            u[2] |= s;
            if (s & 5)
                u[0] = net;
            if (s & 10)
                u[1] = net;
            // Each run is started only from its left or top end, by looking at the right and down
            // arms alone, so no run is emitted twice. A cell the wire merely passes straight
            // through does not start one.
            for (int axis = 0; axis < 2; ++axis) {
                const int pair = axis == 0 ? 5 : 10;
                if (!(s & (1 << axis)) || (s == pair && count.value(c) == 0))
                    continue;
                QPoint end = c + kStep[axis];
                // The run goes on through plain pass-through cells and stops at a corner, a tee,
                // an end or a cell with a terminal. That makes runs share end points at junctions,
                // as joinsAll expects.
                while (tree.value(end) == pair && count.value(end) == 0)
                    end += kStep[axis];
                result.polylines.append({QPointF(12.0 * c.x(), 12.0 * c.y()), QPointF(12.0 * end.x(), 12.0 * end.y())});
            }
            // Arms and terminals both count as connections. A wire's end at a pin makes 1 + 1 = 2
            // and needs no dot, while a pin on a passing wire makes 2 + 1 = 3 and gets one.
            if (n + count.value(c) > 2)
                result.junctions.append(QPointF(12.0 * c.x(), 12.0 * c.y()));
        }
        // Two facing pins at the same height are drawn as one line from pin to pin, replacing the
        // stubs and the grid run. With both pins at y = 6 and their cells on row 1, this avoids a
        // jog to y = 12 and back.
        if (ts.size() == 2) {
            const SchematicTerminal &t1 = ts.at(0);
            const SchematicTerminal &t2 = ts.at(1);
            const double dx = t2.position.x() - t1.position.x();
            // The stretch tested against obstacles starts 3 units inside each pin, so something
            // that only touches a pin's end does not prevent the straight line.
            const double low = std::min(t1.position.x(), t2.position.x()) + 3;
            const double high = std::max(t1.position.x(), t2.position.x()) - 3;
            const double y = t1.position.y();
            bool straight = high > low && qFuzzyCompare(y, t2.position.y()) && t1.side * dx > 0 && t2.side * dx < 0;
            // If the path had to leave the row, something was in the way that the straight line
            // would run into or along, so the grid route stays.
            for (const QPoint &c : cells)
                straight = straight && c.y() == start.y();
            for (const QRectF &r : obstacleRects)
                straight = straight && !(r.top() <= y && y <= r.bottom() && r.left() <= high && low <= r.right());
            if (straight) {
                result.polylines = {{t1.position, t2.position}};
                result.bends = 0;
            }
        }
        return result;
    }

private:
    // Right, down, left, up. The rest of the class builds on this order: the index modulo 2 is the
    // axis, adding 2 modulo 4 gives the opposite direction, and 1 shifted by the index is the
    // arm's bit.
    static constexpr QPoint kStep[4] = {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)};

    bool blocked(const QPoint &c) const
    {
        return std::any_of(blockedRects.begin(), blockedRects.end(), [&](const QRect &r) { return r.contains(c); });
    }
    // Searches from terminal cell a to any free cell of the tree and returns the cells from a
    // onwards, or an empty list if there is no way within the windows and budgets.
    QList<QPoint> findPath(const QPoint &a, const QHash<QPoint, int> &tree, int net) const
    {
        if (blocked(a) || terminals.value(a).first != net)
            return {};
        QList<QPoint> goals;
        // Tree cells that lie on wiring laid earlier are crossings. A branch may not start there,
        // since it would seem to join the other net, so they are no goals.
        for (auto it = tree.begin(); it != tree.end(); ++it)
            if (!used.contains(it.key()))
                goals.append(it.key());
        if (goals.isEmpty())
            return {};
        QRect box(goals.first(), goals.first());
        QPoint target = goals.first();
        // The nearest goal sets the search window. Equal distances are settled by row and then
        // column, so the choice does not depend on the hash order.
        const auto key = [&](QPoint c) { return std::tuple((c - a).manhattanLength(), c.y(), c.x()); };
        for (const QPoint &c : goals) {
            box = box.united(QRect(c, c));
            if (key(c) < key(target))
                target = c;
        }
        if (target == a)
            return {a};
        const int side = terminals.value(a).second;
        // Direction 4 means none yet: the first step may go any way and costs no bend. A pin with
        // a side starts as if the wire were already moving outwards, so turning up or down at once
        // costs a bend.
        const int startDir = side > 0 ? 0 : side < 0 ? 2 : 4;
        QList<QPoint> best;
        // Kept across the windows, so a wider search replaces an earlier path only if it is
        // strictly cheaper.
        int bestCost = INT_MAX;
        int bestCrossings = 0;
        // Margin in cells and limit on expansions. A wider window is tried when the narrower one
        // found nothing or only a path with crossings, since more room may allow a cheaper way
        // round.
        for (const auto &[margin, limit] : {std::pair(12, 6500), std::pair(40, 20000), std::pair(120, 48000)}) {
            const QRect window = QRect(a, target).normalized().adjusted(-margin, -margin, margin, margin);
            const QRect goal = box.intersected(window);
            // Ten times the distance in steps to the rectangle around the goals within the window.
            // A step costs at least 10 and each reachable goal lies in that rectangle, so the
            // estimate never exceeds the true remaining cost.
            const auto h = [&](QPoint c) {
                return 10
                       * (std::max({goal.left() - c.x(), c.x() - goal.right(), 0})
                          + std::max({goal.top() - c.y(), c.y() - goal.bottom(), 0}));
            };
            using State = std::pair<QPoint, int>;
            struct Known
            {
                State parent;
                int g;
                int crossings;
            };
            // The state is the cell together with the direction of arrival, because the cost of
            // the next step depends on whether it turns. One cell can therefore be known up to
            // once per direction.
            QHash<State, Known> known;
            using Entry = std::tuple<int, int, int>; // g + h, h, sequence
            std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
            // Heap entries carry only a sequence number that leads back to the state here. The
            // number also breaks ties in favour of the earlier push, which settles which of
            // several equally cheap routes is found.
            QList<std::pair<State, int>> pushed; // state and g, by sequence
            const State first(a, startDir);
            known.insert(first, {State(QPoint(), -1), 0, 0});
            open.push({h(a), h(a), 0});
            pushed.append({first, 0});
            int sequence = 0;
            int expanded = 0;
            while (!open.empty() && expanded < limit) {
                const auto [f, hh, seq] = open.top();
                open.pop();
                const auto [state, g] = pushed.at(seq);
                // The heap gives the least f first, so once that is no lower than the best cost
                // nothing left in it can improve on the path already held.
                if (f >= bestCost)
                    break;
                const Known k = known.value(state);
                // A state reached again more cheaply is pushed a second time and its older entry
                // stays in the heap. The older g no longer matches the known one, so the entry is
                // dropped without using up the budget.
                if (g != k.g)
                    continue;
                ++expanded;
                const auto [cell, dir] = state;
                const auto u = used.value(cell);
                if (tree.contains(cell) && u[2] == 0) {
                    best.clear();
                    // Follows the parents back to the start, whose own parent carries direction -1
                    // and ends the walk.
                    for (State s = state; s.second >= 0; s = known.value(s).parent)
                        best.prepend(s.first);
                    bestCost = g;
                    bestCrossings = k.crossings;
                    break;
                }
                const auto t = terminals.constFind(cell);
                const int s = t == terminals.constEnd() ? 0 : t->second;
                for (int j = 0; j < 4; ++j) {
                    // A wire never doubles back, and on a cell that already holds other wiring it
                    // may only go straight on, so it cannot bend on top of a crossing.
                    if (dir != 4 && (j == (dir + 2) % 4 || (u[2] != 0 && j != dir)))
                        continue;
                    // From a pin's cell the wire may not step back towards the pin: with side 1
                    // the step left is refused, while up and down are allowed.
                    if (kStep[j].x() * s < 0)
                        continue;
                    const QPoint n = cell + kStep[j];
                    if (!window.contains(n) || blocked(n) || (blockedMoves.value(cell) & (1 << j)))
                        continue;
                    const auto nt = terminals.constFind(n);
                    // Terminal cells of other nets, and shared ones, are closed. An own pin's cell
                    // may not be entered from the pin's side: with side 1, a step to the right
                    // into it is refused.
                    if (nt != terminals.constEnd() && (nt->first != net || kStep[j].x() * nt->second > 0))
                        continue;
                    const auto nu = used.value(n);
                    // A wire already running along this axis through the cell rules the step out,
                    // so two wires never lie on top of each other.
                    if (nu[j % 2] != 0)
                        continue;
                    const bool crossing = nu[2] != 0;
                    // A crossing is allowed only over a wire passing straight through at right
                    // angles: mask 10 for a level step, 5 for an upright one. Ends, corners and
                    // tees are refused, as are cells of the own tree that lie on other wiring.
                    if (crossing && (tree.contains(n) || nu[2] != (j % 2 == 0 ? 10 : 5)))
                        continue;
                    // A step costs 10, a turn 30 more and a crossing 160 more, so a detour of up
                    // to 16 extra steps without turns costs no more than one crossing.
                    const int ng = g + 10 + (dir != 4 && j != dir ? 30 : 0) + (crossing ? 160 : 0);
                    const int nc = k.crossings + (crossing ? 1 : 0);
                    const State next(n, j);
                    const auto was = known.constFind(next);
                    // Equal cost with fewer crossings still replaces the known entry, as the
                    // number of crossings decides whether a wider window is tried.
                    if (was != known.constEnd() && std::pair(was->g, was->crossings) <= std::pair(ng, nc))
                        continue;
                    known.insert(next, {state, ng, nc});
                    open.push({ng + h(n), h(n), ++sequence});
                    pushed.append({next, ng});
                }
            }
            if (!best.isEmpty() && bestCrossings == 0)
                break;
        }
        return best;
    }

    QList<QRectF> obstacleRects;
    QList<QRect> blockedRects;
    // Steps barred by obstacles thinner than the grid, with the direction bits of kStep, keyed by
    // the cell the step leaves.
    QHash<QPoint, int> blockedMoves;
    // Net and side of the terminal on each cell, with net -1 where several nets meet and side 0
    // where the direction is free.
    QHash<QPoint, QPair<int, int>> terminals;
    QHash<QPoint, std::array<int, 3>> used;
};

// A board of parts with pins on both sides, thin labels, and wires of other
// nets laid across it; the nets join random pins.
struct Board
{
    QList<QRectF> obstacles;
    QList<SchematicNetPins> nets;
    QList<QList<SchematicPolyline>> wiring; // net numbers after the routed ones
};

Board randomBoard(quint32 seed, int parts, int nets, int wires)
{
    // The seed fixes the whole board. Since all draws come from this one generator, adding or
    // reordering a draw changes everything that follows it.
    QRandomGenerator random(seed);
    Board board;
    QList<SchematicTerminal> pins;
    for (int p = 0; p < parts; ++p) {
        const double x = 12.0 * random.bounded(4, 100);
        const double y = 12.0 * random.bounded(4, 70);
        const int rows = random.bounded(1, 6);
        const QRectF body(x, y, 12.0 * random.bounded(2, 6), 24.0 * rows);
        // The obstacle reaches 8 units beyond the body and the pins stand 24 out, so a part never
        // covers its own pins. Parts may overlap one another, though, so some pins can end up
        // blocked or sharing a cell.
        board.obstacles.append(body.adjusted(-8, -8, 8, 8));
        for (int r = 0; r < rows; ++r) {
            pins.append({QPointF(body.left() - 24, body.top() + 12 + 24 * r), -1});
            pins.append({QPointF(body.right() + 24, body.top() + 12 + 24 * r), 1});
        }
        // Thin labels that exercise the barred steps. This one spans 2 to 8 units past a column
        // and so lies between two columns; the next spans 22 to 17 units above the body's top and
        // lies between two rows.
        if (random.bounded(3) == 0)
            board.obstacles.append(QRectF(body.left() + 2, body.bottom() + 14, 6, 30));
        if (random.bounded(3) == 0)
            board.obstacles.append(QRectF(body.left(), body.top() - 22, 40, 5));
    }
    for (int n = 0; n < nets && pins.size() >= 2; ++n) {
        SchematicNetPins net;
        const int count = std::min<int>(random.bounded(2, 5), int(pins.size()));
        // Taking the pin out of the list keeps it from joining two nets. The loop's condition
        // leaves at least two pins, so each net has two to four terminals.
        for (int k = 0; k < count; ++k)
            net.terminals.append(pins.takeAt(random.bounded(int(pins.size()))));
        board.nets.append(net);
    }
    for (int w = 0; w < wires; ++w) {
        const int at = 12 * random.bounded(2, 110);
        const int from = 12 * random.bounded(0, 40);
        const int to = from + 12 * random.bounded(20, 60);
        // All coordinates are multiples of 12, so the wires lie exactly on grid lines, 20 to 59
        // cells long.
        board.wiring.append({random.bounded(2) ? SchematicPolyline{QPointF(at, from), QPointF(at, to)}
                                               : SchematicPolyline{QPointF(from, at), QPointF(to, at)}});
    }
    return board;
}

} // namespace

class SchematicRouterTest : public QObject
{
    Q_OBJECT

private slots:
    void cells_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<int>("side");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("right of 0") << QPointF(0, 0) << 1 << QPoint(1, 0);
        QTest::newRow("right of 9") << QPointF(9, 6) << 1 << QPoint(1, 1);
        // The cell lies at least 3 units out from the pin: from 9 the column at 12 is just far
        // enough, from 10 it is too near and the one at 24 is taken.
        QTest::newRow("right of 10") << QPointF(10, -6) << 1 << QPoint(2, -1);
        QTest::newRow("left of 24") << QPointF(24, 0) << -1 << QPoint(1, 0);
        QTest::newRow("left of 14") << QPointF(14, 0) << -1 << QPoint(0, 0);
        QTest::newRow("left of 0") << QPointF(0, 0) << -1 << QPoint(-1, 0);
    }
    void cells()
    {
        QFETCH(QPointF, position);
        QFETCH(int, side);
        QFETCH(QPoint, cell);
        QCOMPARE(SchematicRouter::terminalCell({position, side}), cell);
    }

    void singleTerminal()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(result.polylines.isEmpty());
        QCOMPARE(result.crossings, 0);
    }

    void facingPinsStraight()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(120, 0)}}));
        QCOMPARE(result.bends, 0);
        QCOMPARE(result.crossings, 0);
    }

    void aroundAnObstacle()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        // The wall covers columns 9 to 11 and rows -4 to 4, straight across the row between the
        // pins' cells 1 and 19.
        const QRectF wall(100, -50, 40, 100);
        SchematicRouter router = prepared({net}, {wall});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        QVERIFY(rightAngled(result));
        QVERIFY(joinsAll(result, net.terminals));
        QVERIFY(result.bends >= 2);
        QVERIFY(result.polylines.size() > 1);
        // QRectF::intersects is false for a rectangle without width or height, so the segments are
        // widened by 0.1 first. The wall is shrunk by 1 so that merely touching its edge does not
        // count.
        for (const auto &s : segments(result))
            QVERIFY(!QRectF(s.first, s.second)
                         .normalized()
                         .adjusted(-0.1, -0.1, 0.1, 0.1)
                         .intersects(wall.adjusted(1, 1, -1, -1)));
    }

    void sharedCellBlocksBoth()
    {
        // (0,0) facing right and (24,0) facing left both map to cell (1, 0).
        const SchematicNetPins first = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        const SchematicNetPins second = netPins({{QPointF(24, 0), -1}, {QPointF(-240, 0), 1}});
        // The shared cell comes last here, so it is met as a terminal to be joined, while in the
        // other two nets it is the first one.
        const SchematicNetPins reversed = netPins({{QPointF(-240, 0), 1}, {QPointF(24, 0), -1}});
        SchematicRouter router = prepared({first, second});
        SchematicRouter copy = router;
        QVERIFY(router.route(first, 1).polylines.isEmpty());
        QVERIFY(router.route(second, 2).polylines.isEmpty());
        QVERIFY(copy.route(reversed, 2).polylines.isEmpty());
    }

    void rightPinNeverLeavesLeftwards()
    {
        // The partner lies to the left; the wire still leaves (0,0) to the right.
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(-240, 0), 1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        QVERIFY(joinsAll(result, net.terminals));
        for (const auto &s : segments(result)) {
            // The stub from 0 to 12 lies on this row and passes by the second condition; a run
            // from 12 towards the left beyond 0 would fail both.
            const bool horizontalAtStart = s.first.y() == 0 && s.second.y() == 0;
            if (horizontalAtStart && (s.first.x() == 12 || s.second.x() == 12))
                QVERIFY(std::max(s.first.x(), s.second.x()) > 12 || std::min(s.first.x(), s.second.x()) >= 0);
        }
        QVERIFY(result.bends >= 2);
    }

    void crossingAtRightAngle()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        SchematicRouter router = prepared({net, SchematicNetPins()});
        // The wire stands in column 5 over rows -50 to 50. Going round an end takes about a
        // hundred extra steps, over 1000 in cost, against 160 for the crossing. The count stays 1
        // even though the route is drawn as a single line.
        router.addWiring({{QPointF(60, -600), QPointF(60, 600)}}, 2);
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(result.crossings, 1);
        QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(120, 0)}}));
    }

    void neverAlongAnotherWire()
    {
        // The other net's wire lies on the only row between the pins, inside a corridor.
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        // The two blocks close rows -2, -1, 1 and 2 over columns 2 to 8, and the foreign wire
        // fills row 0 from column 3 to 7, so the only way is round the outside.
        const QList<QRectF> corridor{QRectF(20, -30, 80, 20), QRectF(20, 10, 80, 20)};
        SchematicRouter router = prepared({net}, corridor);
        router.addWiring({{QPointF(36, 0), QPointF(84, 0)}}, 2);
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        for (const auto &s : segments(result))
            if (s.first.y() == 0 && s.second.y() == 0)
                QVERIFY(std::max(s.first.x(), s.second.x()) <= 36 || std::min(s.first.x(), s.second.x()) >= 84);
        QCOMPARE(result.crossings, 0);
    }

    void junctionWhereBranchesMeet()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(240, -48), -1}, {QPointF(240, 48), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(joinsAll(result, net.terminals));
        QCOMPARE(result.junctions.size(), 1);
        // Three stubs and the tree's straight runs.
        QVERIFY(result.polylines.size() >= 5);
    }

    void copiesIndependent()
    {
        const SchematicNetPins across = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        // Both pins map to column 11, rows -10 and 10, on either side of the first net's row.
        // Going round that wire's end at column 19 takes at least 18 extra steps, 180 in cost, so
        // crossing for 160 wins.
        const SchematicNetPins down = netPins({{QPointF(120, -120), 1}, {QPointF(120, 120), 1}});
        SchematicRouter router = prepared({across, down});
        SchematicRouter copy = router;
        QVERIFY(!copy.route(across, 1).polylines.isEmpty());
        const RoutedNet afterCopy = copy.route(down, 2);
        const RoutedNet alone = router.route(down, 2);
        QVERIFY(!alone.polylines.isEmpty());
        QCOMPARE(alone.crossings, 0);
        QCOMPARE(afterCopy.crossings, 1);
    }

    void wideWindowFindsTheCleanDetour_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::newRow("hashes") << false;
        QTest::newRow("dense tables") << true;
    }
    void wideWindowFindsTheCleanDetour()
    {
        // Five wires of other nets stand across the way, each a cell taller than
        // the first window reaches: the first search can only cross them all,
        // the second goes round their ends at row 14, which is cheaper.
        QFETCH(bool, dense);
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(480, 0), -1}});
        SchematicRouter router = prepared({net});
        // Columns 10 to 30 in steps of five, rows -13 to 13. Crossing all five adds 800, while
        // going out to row 14 and back adds 28 steps, 280, and a few bends at 30 each.
        for (int k = 0; k < 5; ++k)
            router.addWiring({{QPointF(120 + 60 * k, -156), QPointF(120 + 60 * k, 156)}}, 2 + k);
        if (dense)
            router.prepareSearch();
        const RoutedNet result = router.route(net, 1);
        QVERIFY(joinsAll(result, net.terminals));
        QVERIFY(rightAngled(result));
        QCOMPARE(result.crossings, 0);
        double reach = 0;
        for (const auto &s : segments(result))
            reach = std::max({reach, std::abs(s.first.y()), std::abs(s.second.y())});
        // Row 14 times 12 units, the first row clear of the wires' ends.
        QCOMPARE(reach, 168.0);
    }

    void beyondEveryBudget_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("routed");
        // The far pin's cell is x / 12 - 1 away from the near one's (cell 1).
        QTest::newRow("6000 cells") << 6000.0 * 12 + 24 << true;
        QTest::newRow("48000 cells") << 48000.0 * 12 + 24 << false;
        QTest::newRow("a hundred million units") << 1e8 << false;
    }
    void beyondEveryBudget()
    {
        // A path of n steps takes n + 1 expansions: pins farther apart than the
        // largest budget stay unrouted, and the far ones are given up at once.
        QFETCH(double, x);
        QFETCH(bool, routed);
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(x, 0), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(!result.polylines.isEmpty(), routed);
        if (routed)
            QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(x, 0)}}));
    }

    void routesAsThePlainSearch_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("nets");
        QTest::addColumn<int>("wires");
        QTest::newRow("open board") << 1u << 12 << 10 << 0;
        QTest::newRow("a few wires") << 2u << 16 << 14 << 6;
        QTest::newRow("crowded") << 3u << 30 << 30 << 20;
        QTest::newRow("many wires") << 4u << 20 << 24 << 40;
        QTest::newRow("few parts, long nets") << 5u << 6 << 8 << 30;
        QTest::newRow("dense parts") << 6u << 40 << 40 << 10;
    }
    void routesAsThePlainSearch()
    {
        // Nets routed one after the other, so that later ones meet the
        // wiring of earlier ones; the hash and the dense tables alike.
        QFETCH(quint32, seed);
        QFETCH(int, parts);
        QFETCH(int, nets);
        QFETCH(int, wires);
        const Board board = randomBoard(seed, parts, nets, wires);
        SchematicRouter hashes(board.obstacles);
        PlainRouter plain(board.obstacles);
        for (int n = 0; n < board.nets.size(); ++n)
            for (const SchematicTerminal &t : board.nets.at(n).terminals) {
                hashes.addTerminal(t, n + 1);
                plain.addTerminal(t, n + 1);
            }
        for (int w = 0; w < board.wiring.size(); ++w) {
            const int net = int(board.nets.size()) + 1 + w;
            hashes.addWiring(board.wiring.at(w), net);
            plain.addWiring(board.wiring.at(w), net);
        }
        // The copy is made once terminals and wiring are in place, so both routers start from the
        // same board and differ only in prepareSearch.
        SchematicRouter dense = hashes;
        dense.prepareSearch();
        int routed = 0;
        int crossings = 0;
        for (int n = 0; n < board.nets.size(); ++n) {
            // The plain router routes each net once, and both others route the same net in the
            // same turn, so the wiring the three have laid stays in step. Nets that cannot be
            // routed are compared too, as empty results.
            const RoutedNet expected = plain.route(board.nets.at(n), n + 1);
            for (SchematicRouter *router : {&hashes, &dense}) {
                const RoutedNet got = router->route(board.nets.at(n), n + 1);
                QCOMPARE(got.polylines, expected.polylines);
                QCOMPARE(got.junctions, expected.junctions);
                QCOMPARE(got.crossings, expected.crossings);
                QCOMPARE(got.bends, expected.bends);
            }
            routed += expected.polylines.isEmpty() ? 0 : 1;
            crossings += expected.crossings;
        }
        // Guards against a board on which nothing can be routed, where the comparisons above would
        // pass on empty results alone.
        QVERIFY(routed > 0);
        Q_UNUSED(crossings);
    }

    void openListTakesAsAHeap_data()
    {
        // Each row runs three searches on one list, the h range changing
        // between them, as a thread's list is reused from window to window.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QList<int>>("hMaxes");
        QTest::addColumn<int>("rise"); // how far above the last taken a push may land
        QTest::addColumn<int>("pushes");
        QTest::newRow("router's steps") << 11u << QList<int>{40, 90, 20} << 21 << 4000;
        QTest::newRow("the whole ring") << 12u << QList<int>{64, 63, 65} << 31 << 4000;
        QTest::newRow("one level") << 13u << QList<int>{30, 200, 5} << 0 << 2000;
        QTest::newRow("one queue") << 14u << QList<int>{0, 0, 0} << 0 << 500;
        QTest::newRow("h across many words") << 15u << QList<int>{700, 129, 1000} << 8 << 6000;
        QTest::newRow("small rises") << 16u << QList<int>{10, 12, 3} << 2 << 5000;
    }
    void openListTakesAsAHeap()
    {
        // Random pushes between takes, each at or above the level last taken:
        // the list gives its entries in the order of a heap on
        // (g + h, h, push order).
        QFETCH(quint32, seed);
        QFETCH(QList<int>, hMaxes);
        QFETCH(int, rise);
        QFETCH(int, pushes);
        QRandomGenerator random(seed);
        RouterOpenList list;
        using Entry = std::tuple<int, int, int, int, int>; // f, h, order, state, g
        // The same list serves each round, so entries left from an earlier one must not turn up
        // after reset.
        for (int round = 0; round < hMaxes.size(); ++round) {
            const int hMax = hMaxes.at(round);
            // A search leaves entries behind when it ends; the last one drains the list.
            const bool drain = round + 1 == hMaxes.size();
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
            int order = 0;
            // Each entry goes into both structures. The order number is unique, so the heap never
            // compares state or g and ties fall to the earlier push.
            const auto push = [&](int f, int h) {
                const int state = int(random.bounded(1 << 20));
                const int g = f - h; // what the router's entries hold; any value will do
                list.push(f, h, state, g);
                heap.emplace(f, h, order++, state, g);
            };
            const int h0 = int(random.bounded(hMax + 1));
            const int f0 = h0 + int(random.bounded(50));
            // The list is told the largest h, the first f and the number of entries to come, which
            // is one more than pushes because of the starting entry.
            list.reset(hMax, f0, pushes + 1);
            push(f0, h0);
            int taken = 0;
            while (!heap.empty()) {
                // A round that does not drain may stop only after all its pushes are made, so the
                // check on order after the loop holds in either case.
                if (!drain && order == pushes + 1 && random.bounded(8) == 0)
                    break;
                QVERIFY(!list.empty());
                int f = 0;
                int state = 0;
                int g = 0;
                list.pop(&f, &state, &g);
                const auto [ef, eh, eorder, estate, eg] = heap.top();
                heap.pop();
                QCOMPARE(std::make_tuple(f, state, g), std::make_tuple(ef, estate, eg));
                ++taken;
                // At least one entry is pushed per take while any remain, so the heap cannot run
                // empty before the full number is reached.
                for (int k = 1 + int(random.bounded(4)); k > 0 && order < pushes + 1; --k) {
                    const int h = int(random.bounded(hMax + 1));
                    push(f + int(random.bounded(rise + 1)), h);
                }
            }
            QCOMPARE(order, pushes + 1);
            if (drain) {
                QVERIFY(list.empty());
                QCOMPARE(taken, order);
            }
        }
    }

    void farApartAcrossADiagonal_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        // Cells between the pins' cells; within the last budget, so both route.
        QTest::newRow("20000 each way") << 20000 << 20000;
        QTest::newRow("30000 across, 17000 down") << 30000 << 17000;
    }
    void farApartAcrossADiagonal()
    {
        // The search window spans the whole diagonal, hundreds of millions of
        // cells; only those the search reaches are kept, and the wire runs
        // across and then down with one bend.
        QFETCH(int, dx);
        QFETCH(int, dy);
        const SchematicTerminal near{QPointF(0, 0), 1};
        // Facing left, this pin maps to column dx. With the near pin in column 1 that makes dx +
        // dy - 1 steps: 39999 and 46999 for the two rows, both under 48000.
        const SchematicTerminal far{QPointF(12.0 * (dx + 1), 12.0 * dy), -1};
        const SchematicNetPins net = netPins({near, far});
        SchematicRouter router = prepared({net});
        router.prepareSearch();
        const RoutedNet result = router.route(net, 1);
        QVERIFY(joinsAll(result, net.terminals));
        QVERIFY(rightAngled(result));
        QCOMPARE(result.bends, 1);
        QCOMPARE(result.crossings, 0);
    }

    void preparedSearchRoutesTheSame_data()
    {
        QTest::addColumn<QList<SchematicTerminal>>("terminals");
        QTest::addColumn<QList<QRectF>>("obstacles");
        QTest::newRow("around a wall") << QList<SchematicTerminal>{{QPointF(0, 0), 1}, {QPointF(240, 0), -1}}
                                       << QList<QRectF>{QRectF(100, -50, 40, 100)};
        QTest::newRow("behind") << QList<SchematicTerminal>{{QPointF(0, 0), 1}, {QPointF(-240, 36), 1}}
                                << QList<QRectF>{QRectF(-60, -40, 30, 120)};
        QTest::newRow("three pins") << QList<SchematicTerminal>{{QPointF(0, 0), 1},
                                                                {QPointF(240, -48), -1},
                                                                {QPointF(240, 48), -1}}
                                    << QList<QRectF>{QRectF(60, -20, 30, 40)};
    }
    void preparedSearchRoutesTheSame()
    {
        QFETCH(QList<SchematicTerminal>, terminals);
        QFETCH(QList<QRectF>, obstacles);
        const SchematicNetPins net = netPins(terminals);
        const SchematicNetPins other = netPins({{QPointF(120, -240), 1}, {QPointF(120, 240), 1}});
        SchematicRouter plain = prepared({net, other}, obstacles);
        plain.addWiring({{QPointF(180, -600), QPointF(180, 600)}}, 2);
        // Copied before anything is routed, so both hold the same terminals and wiring.
        SchematicRouter fast = plain;
        fast.prepareSearch();
        const RoutedNet a = plain.route(net, 1);
        const RoutedNet b = fast.route(net, 1);
        QVERIFY(!a.polylines.isEmpty());
        QCOMPARE(b.polylines, a.polylines);
        QCOMPARE(b.junctions, a.junctions);
        QCOMPARE(b.crossings, a.crossings);
        QCOMPARE(b.bends, a.bends);
        // Wiring laid by the first route is seen by the next in both.
        QCOMPARE(fast.route(other, 2).polylines, plain.route(other, 2).polylines);
    }
};

// Runs the tests without a GUI application; only geometry types are used here.
QTEST_GUILESS_MAIN(SchematicRouterTest)
#include "tst_schematicrouter.moc"
