// The path search of the router: A* runs over windows around a pin and the
// nearest cell of its net's tree, widened while a wider window may hold a
// cheaper path.
#include "arduino/schematic/SchematicRouter.h"

#include "arduino/schematic/RouterCellWord.h"
#include "arduino/schematic/RouterOpenList.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <vector>

namespace studio::arduino {

using namespace routing;

namespace {

int manhattan(const QPoint &a, const QPoint &b)
{
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
}

// Per-run tables over the search window, reused between runs; a stamp
// tells the cells of this run from stale ones. Rows are a power of two
// apart, so that a cell index splits into x and y by shifts.
struct SearchScratch
{
    // One cell in 32 bytes, so that what a move reads of it (its word,
    // whether it is on the tree, the state it enters) shares one cache line.
    // The word is copied in when the run first touches the cell. A state is
    // valid where its `seen` bit is set: g holds the cost in tens in its
    // low 29 bits (a run expands at most 48000 states, so a path has at
    // most that many steps of at most 20) and the parent's direction in
    // the top 3 (the parent is the cell one step back; 4 for the start
    // without a direction, 7 for none); the crossings fit 16 bits as well.
    // `mark` holds the run's stamp in bits 0-15, the seen states in bits
    // 16-19 and the tree in bit 20 (no byte fields: a byte store may alias
    // anything, which makes the compiler reload every table pointer).
    struct Cell
    {
        quint32 mark;
        quint32 word;
        quint32 g[4];
        quint16 crossings[4];
    };
    static_assert(sizeof(Cell) == 32);
    static constexpr quint32 kCostMask = (1u << 29) - 1;
    static constexpr quint32 kStampMask = 0xffff;
    static constexpr int kSeenShift = 16;
    static constexpr quint32 kTreeBit = 1u << 20;
    static constexpr quint32 kEdgeBit = 1u << 21; // on the window's edge (tables only)

    quint32 run = 0;
    std::vector<Cell> cells;
    // For windows beyond kTableCells cells.
    std::vector<Cell> touched;
    std::vector<QPoint> touchedPoints;
    QHash<QPoint, int> touchedIds;

    void begin(size_t cellCount)
    {
        if (cells.size() < cellCount) {
            cells.assign(cellCount, Cell{});
            run = 0;
        }
        if (++run > 0xffff) {
            std::fill(cells.begin(), cells.end(), Cell{});
            std::fill(touched.begin(), touched.end(), Cell{});
            run = 1;
        }
    }
};

// The cells of a search window in a table whose rows are a power of two
// apart, so that a cell's number splits into x and y by shifts.
struct TableCells
{
    SearchScratch::Cell *cells;
    int left;
    int top;
    int shift;
    int mask;
    int offsets[4];

    int idOf(int x, int y) const { return ((y - top) << shift) + (x - left); }
    int xOf(int i) const { return left + (i & mask); }
    int yOf(int i) const { return top + (i >> shift); }
    int neighbour(int i, int j) const { return i + offsets[j]; }
    SearchScratch::Cell &cell(int i) const { return cells[i]; }
    const SearchScratch::Cell *find(int x, int y) const { return &cells[idOf(x, y)]; }
};

// The cells of a window too large for a table, numbered as the run first
// touches them. A run touches at most four cells per expansion besides the
// tree, so the lists are reserved once and references into them stay valid.
struct TouchedCells
{
    std::vector<SearchScratch::Cell> *cells;
    std::vector<QPoint> *points;
    QHash<QPoint, int> *ids;

    int idOf(int x, int y) const
    {
        const QPoint p(x, y);
        const auto it = ids->constFind(p);
        if (it != ids->constEnd())
            return *it;
        const int id = int(cells->size());
        ids->insert(p, id);
        cells->push_back(SearchScratch::Cell{});
        points->push_back(p);
        return id;
    }
    int xOf(int i) const { return (*points)[size_t(i)].x(); }
    int yOf(int i) const { return (*points)[size_t(i)].y(); }
    int neighbour(int i, int j) const { return idOf(xOf(i) + kSteps[j].x(), yOf(i) + kSteps[j].y()); }
    SearchScratch::Cell &cell(int i) const { return (*cells)[size_t(i)]; }
    const SearchScratch::Cell *find(int x, int y) const
    {
        const auto it = ids->constFind(QPoint(x, y));
        return it == ids->constEnd() ? nullptr : &(*cells)[size_t(*it)];
    }
};

struct OpenEntry
{
    int f;
    int state;
    int g;
};

// The tree cells' box within a window. The search counts in tens (steps 1,
// turns 3, crossings 16); h is the distance to the box.
struct GoalBox
{
    int left = 0;
    int right = -1;
    int top = 0;
    int bottom = -1;

    static GoalBox of(const QRect &r) { return {r.left(), r.right(), r.top(), r.bottom()}; }
    int h(int x, int y) const
    {
        const int dx = x < left ? left - x : x > right ? x - right : 0;
        const int dy = y < top ? top - y : y > bottom ? y - bottom : 0;
        return dx + dy;
    }
};

// Margin around the pin and the target, and the expansions allowed, of
// each window in turn.
constexpr std::pair<int, int> kPasses[3] = {{12, 6500}, {40, 20000}, {120, 48000}};
// Windows up to this many cells get a table over the window; a larger one
// (pins far apart across a crafted drawing) numbers only the cells its run
// reaches.
constexpr size_t kTableCells = size_t(1) << 22;
// Cell words read from the router's dense tables.
struct DenseWords
{
    const quint32 *words;
    qsizetype origin;
    int width;
    int left;
    int top;

    quint32 operator()(int x, int y) const { return words[origin + qsizetype(y - top) * width + (x - left)]; }
};

// From the cell past (x, y) going `out` to the goal area: the steps, a turn
// where it does not run straight into it and two where it lies behind.
int toGoal(const QRect &goal, int x, int y, int out)
{
    const int ox = x + kSteps[out].x();
    const int oy = y + kSteps[out].y();
    const int dx = std::max({goal.left() - ox, ox - goal.right(), 0});
    const int dy = std::max({goal.top() - oy, oy - goal.bottom(), 0});
    const bool horizontal = horizontalDirection(out);
    const int ahead = out == 0   ? goal.right() - ox
                      : out == 2 ? ox - goal.left()
                      : out == 1 ? goal.bottom() - oy
                                 : oy - goal.top();
    const int turns = ahead < 0 ? 6 : (horizontal ? dy : dx) > 0 ? 3 : 0;
    return dx + dy + turns;
}

} // namespace

// One search for a path from pin cell `a` to a net's tree, in windows
// around the pin and the nearest tree cell that widen while a wider one
// may hold a cheaper path.
class SchematicRouter::PathSearch
{
public:
    PathSearch(const SchematicRouter &router, const QPoint &a, int startSide, const QHash<QPoint, int> &tree, int net);
    Path run();

private:
    // One window's run and what it left.
    struct Pass
    {
        int index = 0;
        int limit = 0;
        QRect window;
        GoalBox goal;
        int shift = 0; // rows of the table are 1 << shift apart
        size_t tableCount = 0;
        bool table = false;
        bool dense = false;
        quint32 stamp = 0;
        bool ended = false;     // not cut short by the expansion budget
        int outwardF = INT_MAX; // the lowest g + h of an expanded state that met the window's edge
    };
    template <typename Cells, typename WordOf> struct Run;

    bool collectGoals();
    QRect windowOf(int pass) const;
    qint64 leavingCost(const QRect &window) const;
    Pass beginPass(int index);
    TableCells tableCells(const Pass &pass) const;
    TouchedCells touchedCells() const;
    void searchWindow(Pass &pass);
    template <typename Cells, typename WordOf> void expand(Pass &pass, const Cells &cells, const WordOf &wordOf);
    void ruleOutWiderWindows(const Pass &pass);
    int leastLeaving(const Pass &pass, int x, int y, int out, int below) const;
    int stepOut(int x, int y, int out) const;
    bool finishedAfter(const Pass &pass) const;

    const SchematicRouter &router;
    const QPoint a;
    const int startDir;
    const QHash<QPoint, int> &tree;
    const int net;
    QList<QPoint> goals;
    QRect treeBox;
    QPoint target; // the goal cell nearest to `a`
    SearchScratch &scratch;
    RouterOpenList &open;
    Path best;
    bool hopeless[3] = {false, false, false};
};

namespace {

// Taken once: every use of a thread-local would otherwise be a call.
SearchScratch &searchScratch()
{
    static thread_local SearchScratch scratch;
    return scratch;
}

RouterOpenList &openList()
{
    static thread_local RouterOpenList open;
    return open;
}

} // namespace

SchematicRouter::PathSearch::PathSearch(const SchematicRouter &router, const QPoint &a, int startSide,
                                        const QHash<QPoint, int> &tree, int net)
    : router(router)
    , a(a)
    , startDir(startSide > 0   ? 0
               : startSide < 0 ? 2
                               : kNoDirection)
    , tree(tree)
    , net(net)
    , scratch(searchScratch())
    , open(openList())
{
    best.cost = INT_MAX;
}

SchematicRouter::Path SchematicRouter::findPath(const QPoint &a, const QHash<QPoint, int> &tree, int net) const
{
    const auto startEntry = terminalCells.constFind(a);
    if (isBlocked(a) || startEntry == terminalCells.constEnd() || startEntry->net != net)
        return {};
    return PathSearch(*this, a, startEntry->side, tree, net).run();
}

SchematicRouter::Path SchematicRouter::PathSearch::run()
{
    if (!collectGoals())
        return {};
    if (target == a)
        return {{a}, 0, 0};
    // No goal cell is nearer than the target; a path of n steps takes n + 1
    // expansions.
    const int distance = manhattan(a, target);
    for (int index = 0; index < 3; ++index) {
        if (distance >= kPasses[index].second || hopeless[index])
            continue;
        Pass pass = beginPass(index);
        searchWindow(pass);
        if (pass.ended && !best.cells.isEmpty())
            ruleOutWiderWindows(pass);
        if (finishedAfter(pass))
            break;
    }
    if (best.cells.isEmpty())
        return {};
    return best;
}

// The tree's cells free of other wiring, their box, and the one nearest to
// `a` (ties by row, then column); false where there is none.
bool SchematicRouter::PathSearch::collectGoals()
{
    bool any = false;
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
        const QPoint c = it.key();
        if (router.usedCells.contains(c))
            continue;
        goals.append(c);
        treeBox = any ? treeBox.united(QRect(c, c)) : QRect(c, c);
        const auto closer = [&] {
            const int dc = manhattan(c, a);
            const int dt = manhattan(target, a);
            return std::make_tuple(dc, c.y(), c.x()) < std::make_tuple(dt, target.y(), target.x());
        };
        if (!any || closer())
            target = c;
        any = true;
    }
    return any;
}

QRect SchematicRouter::PathSearch::windowOf(int pass) const
{
    const int margin = kPasses[pass].first;
    return QRect(a, target).normalized().adjusted(-margin, -margin, margin, margin);
}

// Every step costs at least 10, so a path that leaves `window` on its way
// to a goal cell costs at least this much. Going out past an edge and back
// in to a goal inside also reverses along one axis, which takes two turns
// of 30.
qint64 SchematicRouter::PathSearch::leavingCost(const QRect &window) const
{
    qint64 lowest = LLONG_MAX;
    for (const QPoint &c : goals) {
        qint64 cost = 10 * qint64(manhattan(a, c));
        if (window.contains(c))
            cost += 20
                        * qint64(std::min(
                            {std::min(a.x(), c.x()) - window.left() + 1, window.right() + 1 - std::max(a.x(), c.x()),
                             std::min(a.y(), c.y()) - window.top() + 1, window.bottom() + 1 - std::max(a.y(), c.y())}))
                    + 60;
        lowest = std::min(lowest, cost);
    }
    return lowest;
}

// The window of a pass, its goal area, and fresh scratch cells for it.
SchematicRouter::PathSearch::Pass SchematicRouter::PathSearch::beginPass(int index)
{
    Pass pass;
    pass.index = index;
    pass.limit = kPasses[index].second;
    pass.window = windowOf(index);
    pass.goal = GoalBox::of(treeBox.intersected(pass.window));
    pass.shift = std::bit_width(unsigned(pass.window.width() - 1));
    pass.tableCount = size_t(pass.window.height()) << pass.shift;
    pass.table = pass.tableCount <= kTableCells;
    scratch.begin(pass.table ? pass.tableCount : 0);
    pass.stamp = scratch.run;
    if (!pass.table) {
        scratch.touched.clear();
        scratch.touchedPoints.clear();
        scratch.touchedIds.clear();
        const size_t reach = size_t(tree.size()) + 4 * size_t(pass.limit) + 2;
        scratch.touched.reserve(reach);
        scratch.touchedPoints.reserve(reach);
    }
    // Cell words come from the dense tables when they cover the window.
    pass.dense = !router.grid.area.isEmpty() && router.grid.area.contains(pass.window);
    return pass;
}

TableCells SchematicRouter::PathSearch::tableCells(const Pass &pass) const
{
    const int pitch = 1 << pass.shift;
    return {scratch.cells.data(), pass.window.left(), pass.window.top(), pass.shift, pitch - 1, {1, pitch, -1, -pitch}};
}

TouchedCells SchematicRouter::PathSearch::touchedCells() const
{
    return {&scratch.touched, &scratch.touchedPoints, &scratch.touchedIds};
}

// The run over one window, with the cell numbering and word source it needs.
void SchematicRouter::PathSearch::searchWindow(Pass &pass)
{
    const auto sparseWord = [this](int x, int y) { return router.cellWord(QPoint(x, y)); };
    if (pass.table && pass.dense) {
        const QRect &area = router.grid.area;
        const int width = area.width();
        const int left = pass.window.left();
        const int top = pass.window.top();
        const DenseWords words{router.grid.words.constData(),
                               qsizetype(top - area.top()) * width + (left - area.left()), width, left, top};
        expand(pass, tableCells(pass), words);
    } else if (pass.table)
        expand(pass, tableCells(pass), sparseWord);
    else
        expand(pass, touchedCells(), sparseWord);
}

// The A* run over one window. States are cell × 4 + direction; the start
// without a direction has a slot of its own past them. The bounds are plain
// copies, so that the stores into the cells need not reload them.
template <typename Cells, typename WordOf> struct SchematicRouter::PathSearch::Run
{
    // In a table the edge cells are marked up front, so that a state away
    // from the edge needs no coordinate test.
    static constexpr bool kEdgesMarked = std::is_same_v<Cells, TableCells>;

    // What the expanded state hands its moves.
    struct Expanded
    {
        int i;
        int x;
        int y;
        int dir;
        int g;
        int hHere; // h of this cell, from which the neighbours' follows
        int crossings;
    };

    const Cells cells; // a copy the stores below cannot alias
    const WordOf &wordOf;
    const SchematicRouter &router;
    RouterOpenList &open;
    const int left;
    const int top;
    const int right;
    const int bottom;
    const GoalBox goal;
    const int net;
    const int limit;
    const quint32 stamp;
    const int bestTens;
    bool ended = false;
    int outwardF = INT_MAX;
    Path found = {};

    Q_ALWAYS_INLINE SearchScratch::Cell &touch(int i, int x, int y) const
    {
        SearchScratch::Cell &cell = cells.cell(i);
        if ((cell.mark & SearchScratch::kStampMask) != stamp) {
            cell.mark = stamp;
            cell.word = wordOf(x, y);
        }
        return cell;
    }

    int terminalNetAt(int x, int y) const
    {
        const QPoint c(x, y);
        if (const int g = router.gridIndex(c); g >= 0)
            return router.grid.terminalNet.at(g);
        return router.terminalCells.value(c).net;
    }

    void markTree(const QHash<QPoint, int> &tree, const QRect &window) const
    {
        for (auto it = tree.constBegin(); it != tree.constEnd(); ++it)
            if (window.contains(it.key())) {
                const QPoint c = it.key();
                cells.cell(cells.idOf(c.x(), c.y())) = {stamp | SearchScratch::kTreeBit, wordOf(c.x(), c.y()), {}, {}};
            }
    }

    void markEdges() const
    {
        const auto markEdge = [&](int x, int y) { touch(cells.idOf(x, y), x, y).mark |= SearchScratch::kEdgeBit; };
        for (int x = left; x <= right; ++x) {
            markEdge(x, top);
            markEdge(x, bottom);
        }
        for (int y = top + 1; y < bottom; ++y) {
            markEdge(left, y);
            markEdge(right, y);
        }
    }

    // Opens the start state, with its pin's direction where it has one.
    void seed(const QPoint &a, int startDir, int startCell, int startSlot)
    {
        const int first = startDir == kNoDirection ? startSlot : startCell * 4 + startDir;
        const int h0 = goal.h(a.x(), a.y());
        open.reset(right - left + 1 + bottom - top + 1, h0, 3 * limit + 2);
        SearchScratch::Cell &startRecord = touch(startCell, a.x(), a.y());
        if (first != startSlot) {
            startRecord.mark |= quint32(bit(startDir)) << SearchScratch::kSeenShift;
            startRecord.g[startDir] = 7u << 29;
            startRecord.crossings[startDir] = 0;
        }
        open.push(h0, h0, first, 0);
    }

    // Expands states until a tree cell is reached, the open list is empty,
    // the best path so far cannot be beaten or the budget is spent.
    void search(const QPoint &a, int startDir, int startSlot)
    {
        const int startCell = cells.idOf(a.x(), a.y());
        seed(a, startDir, startCell, startSlot);
        int expanded = 0;
        while (!open.empty() && expanded < limit) {
            OpenEntry entry;
            open.pop(&entry.f, &entry.state, &entry.g);
            if (entry.f >= bestTens) {
                ended = true;
                return;
            }
            const bool atStart = entry.state == startSlot;
            const int i = atStart ? startCell : entry.state >> 2;
            const int dir = atStart ? kNoDirection : entry.state & 3;
            const SearchScratch::Cell &current = cells.cell(i);
            if (!atStart && entry.g != int(current.g[dir] & SearchScratch::kCostMask))
                continue;
            ++expanded;
            const Expanded e{
                i, cells.xOf(i), cells.yOf(i), dir, entry.g, entry.f - entry.g, atStart ? 0 : current.crossings[dir]};
            if ((current.word & kUsedDirections) == 0 && (current.mark & SearchScratch::kTreeBit)) {
                found.cells = trace(entry.state, startCell, startSlot);
                found.cost = entry.g * 10;
                found.crossings = e.crossings;
                ended = true;
                return;
            }
            const int moves = openMoves(current, e, entry.f);
            if (moves & 1)
                tryMove<0>(e);
            if (moves & 2)
                tryMove<1>(e);
            if (moves & 4)
                tryMove<2>(e);
            if (moves & 8)
                tryMove<3>(e);
        }
        ended = open.empty();
    }

    // The cells from the start to the state's, by the parents' directions.
    QList<QPoint> trace(int state, int startCell, int startSlot) const
    {
        QList<QPoint> path;
        for (int s = state;;) {
            const int c = s == startSlot ? startCell : s >> 2;
            path.append(QPoint(cells.xOf(c), cells.yOf(c)));
            if (s == startSlot)
                break;
            const int parent = int(cells.cell(c).g[s & 3] >> 29);
            if (parent == 7)
                break;
            const int pc = cells.neighbour(c, opposite(s & 3));
            s = parent == kNoDirection ? startSlot : pc * 4 + parent;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

    // The moves open to a state: no reversing, straight on through a
    // crossing, off a pin end only on its side or vertically; those past
    // the window's edge are noted in outwardF.
    int openMoves(const SearchScratch::Cell &current, const Expanded &e, int f)
    {
        const quint32 word = current.word;
        const bool crossingHere = (word & kUsedDirections) != 0;
        int moves = 15;
        if (e.dir != kNoDirection)
            moves = crossingHere ? bit(e.dir) : 15 & ~bit(opposite(e.dir));
        if (word & kTerminalBit) {
            const int side = int((word >> kSideShift) & 3u) - 1;
            if (side < 0)
                moves &= ~bit(0);
            else if (side > 0)
                moves &= ~bit(2);
        }
        const bool onEdge = kEdgesMarked ? (current.mark & SearchScratch::kEdgeBit) != 0
                                         : unsigned(e.x - left - 1) >= unsigned(right - left - 1)
                                               || unsigned(e.y - top - 1) >= unsigned(bottom - top - 1);
        if (onEdge) {
            const int outward =
                (e.x == right ? 1 : 0) | (e.y == bottom ? 2 : 0) | (e.x == left ? 4 : 0) | (e.y == top ? 8 : 0);
            if (moves & outward)
                outwardF = std::min(outwardF, f);
            moves &= ~outward;
        }
        return moves & ~int((word >> kMovesShift) & 15u);
    }

    // One move, in direction J, opened unless a state there is already as
    // cheap; the moves are tried in the order of their directions.
    template <int j> Q_ALWAYS_INLINE void tryMove(const Expanded &e) const
    {
        constexpr bool horizontal = (j & 1) == 0;
        constexpr int dx = j == 0 ? 1 : j == 2 ? -1 : 0;
        constexpr int dy = j == 1 ? 1 : j == 3 ? -1 : 0;
        const int x = e.x;
        const int y = e.y;
        const int ni = cells.neighbour(e.i, j);
        SearchScratch::Cell &next = touch(ni, x + dx, y + dy);
        const quint32 nextWord = next.word;
        if (nextWord & (kBlockedBit | (horizontal ? kHorizontalNet : kVerticalNet)))
            return;
        if (nextWord & kTerminalBit) {
            const int nextSide = int((nextWord >> kSideShift) & 3u) - 1;
            if (terminalNetAt(x + dx, y + dy) != net || (j == 0 ? nextSide > 0 : j == 2 ? nextSide < 0 : false))
                return;
        }
        const quint32 nextUsed = nextWord & kUsedDirections;
        const bool crossing = nextUsed != 0;
        if (crossing
            && ((next.mark & SearchScratch::kTreeBit)
                || nextUsed != (quint32(horizontal ? kVertical : kHorizontal) << kUsedShift)))
            return;
        const int g = e.g + 1 + (e.dir != kNoDirection && j != e.dir ? 3 : 0) + (crossing ? 16 : 0);
        const int c = e.crossings + (crossing ? 1 : 0);
        constexpr quint32 seen = quint32(1u << j) << SearchScratch::kSeenShift;
        if (next.mark & seen) {
            const int known = int(next.g[j] & SearchScratch::kCostMask);
            if (known < g || (known == g && next.crossings[j] <= c))
                return;
        }
        next.mark |= seen;
        next.g[j] = quint32(g) | (quint32(e.dir) << 29);
        next.crossings[j] = quint16(c);
        int hn = e.hHere;
        if constexpr (j == 0)
            hn += x < goal.left ? -1 : x >= goal.right ? 1 : 0;
        else if constexpr (j == 2)
            hn += x > goal.right ? -1 : x <= goal.left ? 1 : 0;
        else if constexpr (j == 1)
            hn += y < goal.top ? -1 : y >= goal.bottom ? 1 : 0;
        else
            hn += y > goal.bottom ? -1 : y <= goal.top ? 1 : 0;
        open.push(g + hn, hn, ni * 4 + j, g);
    }
};

template <typename Cells, typename WordOf>
void SchematicRouter::PathSearch::expand(Pass &pass, const Cells &cells, const WordOf &wordOf)
{
    const QRect &w = pass.window;
    Run<Cells, WordOf> run{cells,
                           wordOf,
                           router,
                           open,
                           w.left(),
                           w.top(),
                           w.right(),
                           w.bottom(),
                           pass.goal,
                           net,
                           pass.limit,
                           pass.stamp,
                           best.cost == INT_MAX ? INT_MAX : best.cost / 10};
    run.markTree(tree, w);
    if constexpr (Run<Cells, WordOf>::kEdgesMarked)
        run.markEdges();
    run.search(a, startDir, pass.table ? int(pass.tableCount * 4) : 1 << 30);
    pass.ended = run.ended;
    pass.outwardF = run.outwardF;
    if (!run.found.cells.isEmpty())
        best = run.found;
}

// After a run that was not cut short, a cheaper path in a wider window
// leaves this one: it reaches an edge cell e in some direction at no less
// than that state's least cost in here, steps out (turning, if it did not
// arrive going out, and never reversing) into a cell it may enter, and goes
// on to the wider goal area. A wider window where no edge cell allows a path
// below the best cost needs no run.
void SchematicRouter::PathSearch::ruleOutWiderWindows(const Pass &pass)
{
    const int bestTens = best.cost / 10;
    const QRect &w = pass.window;
    for (int wider = pass.index + 1; wider < 3; ++wider) {
        const QRect goalWider = treeBox.intersected(windowOf(wider));
        int bound = INT_MAX;
        // Only whether the bound falls below the best cost matters.
        const auto consider = [&](int x, int y, int out) {
            const int rest = toGoal(goalWider, x, y, out);
            const int cost = leastLeaving(pass, x, y, out, bestTens - rest);
            if (cost != INT_MAX)
                bound = std::min(bound, cost + rest);
        };
        for (int x = w.left(); x <= w.right() && bound >= bestTens; ++x) {
            consider(x, w.top(), 3);
            consider(x, w.bottom(), 1);
        }
        for (int y = w.top(); y <= w.bottom() && bound >= bestTens; ++y) {
            consider(w.left(), y, 2);
            consider(w.right(), y, 0);
        }
        if (bound >= bestTens)
            hopeless[wider] = true;
    }
}

// The least cost of a path that leaves through (x, y) going `out`, up to and
// including the step out; INT_MAX where none can, or none for less than
// `below`. States with g + h below the best cost were all expanded at their
// least cost; the others cost at least the best cost less h.
int SchematicRouter::PathSearch::leastLeaving(const Pass &pass, int x, int y, int out, int below) const
{
    const int bestTens = best.cost / 10;
    const SearchScratch::Cell *found = pass.table ? tableCells(pass).find(x, y) : touchedCells().find(x, y);
    const bool current = found && (found->mark & SearchScratch::kStampMask) == pass.stamp;
    const int he = pass.goal.h(x, y);
    // The least cost of a state at (x, y) in direction d.
    const auto least = [&](int d) {
        if (current && (found->mark & (quint32(bit(d)) << SearchScratch::kSeenShift))) {
            const int known = int(found->g[d] & SearchScratch::kCostMask);
            if (known + he < bestTens)
                return known;
        }
        return bestTens - he;
    };
    // First without the cells' facts, which most edge cells need not read.
    int hopeful = INT_MAX;
    for (int d = 0; d < 4; ++d)
        if (d != opposite(out))
            hopeful = std::min(hopeful, least(d) + 1 + (d != out ? 3 : 0));
    if (hopeful >= below)
        return INT_MAX;
    const quint32 word = current ? found->word : router.cellWord(QPoint(x, y));
    if (word & (quint32(bit(out)) << kMovesShift))
        return INT_MAX;
    const int step = stepOut(x, y, out);
    if (step == INT_MAX)
        return INT_MAX;
    const bool crossingHere = (word & kUsedDirections) != 0;
    int lowest = INT_MAX;
    for (int d = 0; d < 4; ++d)
        if (d != opposite(out) && (!crossingHere || d == out))
            lowest = std::min(lowest, least(d) + step + (d != out ? 3 : 0));
    return lowest;
}

// The cost of the step from (x, y) going `out` into the cell past it (one,
// or a crossing's more); INT_MAX where that cell may not be entered so.
int SchematicRouter::PathSearch::stepOut(int x, int y, int out) const
{
    const int ox = x + kSteps[out].x();
    const int oy = y + kSteps[out].y();
    const quint32 outWord = router.cellWord(QPoint(ox, oy));
    const bool horizontal = horizontalDirection(out);
    if (outWord & (kBlockedBit | (horizontal ? kHorizontalNet : kVerticalNet)))
        return INT_MAX;
    if (outWord & kTerminalBit) {
        const int side = int((outWord >> kSideShift) & 3u) - 1;
        if (router.terminalCells.value(QPoint(ox, oy)).net != net
            || (out == 0   ? side > 0
                : out == 2 ? side < 0
                           : false))
            return INT_MAX;
    }
    const quint32 outUsed = outWord & kUsedDirections;
    if (outUsed != 0 && outUsed != (quint32(horizontal ? kVertical : kHorizontal) << kUsedShift))
        return INT_MAX;
    return 1 + (outUsed != 0 ? 16 : 0);
}

// Whether no wider window can find a cheaper path than the best so far.
bool SchematicRouter::PathSearch::finishedAfter(const Pass &pass) const
{
    if (!best.cells.isEmpty() && best.crossings == 0)
        return true;
    // A run that was not cut short leaves no cheaper path inside its
    // window; the wider ones can only improve on it by leaving it.
    if (pass.ended && !best.cells.isEmpty() && best.cost <= leavingCost(pass.window))
        return true;
    // When no state the wider window would expand met this window's edge,
    // and the goal area is the same there, that run repeats this one.
    return pass.ended && pass.window.contains(treeBox) && pass.outwardF >= best.cost;
}

} // namespace studio::arduino
