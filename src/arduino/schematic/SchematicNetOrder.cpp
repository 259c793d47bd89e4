#include "arduino/schematic/SchematicNetOrder.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace studio::arduino {

namespace {

struct Score
{
    int failed = 0;
    int crossings = 0;
    double length = 0;
    bool operator<(const Score &o) const
    {
        return std::make_tuple(failed, crossings, length) < std::make_tuple(o.failed, o.crossings, o.length);
    }
};

struct Pass
{
    Score score;
    QList<RoutedNet> results;
};

// A net order's pass, and the pass of the last order, which follows from
// it, when it may turn out the best of the first three.
struct Tried
{
    std::optional<Pass> pass;
    std::optional<Pass> last;
    bool lastTried = false;
};

// A net order routed on a worker thread. Whoever claims it first runs it:
// a pool thread, or the waiting caller when no pool thread has taken it yet.
class OrderTask
{
public:
    explicit OrderTask(std::function<Tried()> work)
        : work(std::move(work))
    {}
    void runOnce()
    {
        int idle = 0;
        if (!state.compare_exchange_strong(idle, 1))
            return;
        try {
            result.set_value(work());
        } catch (...) {
            result.set_exception(std::current_exception());
        }
    }
    Tried take()
    {
        runOnce();
        return done.get();
    }

private:
    std::function<Tried()> work;
    std::atomic<int> state{0};
    std::promise<Tried> result;
    std::future<Tried> done = result.get_future();
};

QThreadPool &orderPool()
{
    struct Pool : QThreadPool
    {
        Pool() { setMaxThreadCount(2); }
    };
    static Pool pool;
    return pool;
}

using Beaten = std::function<bool(const Score &)>;

// The first three orders do not depend on each other's routes, so the
// second and third run on worker threads while the first runs here, and
// each goes on to the last order it would lead to while it may still be
// the best. They are considered in turn, each replacing the best only when
// strictly better, so an order is given up once the score of an order
// considered before it is not above its floor; the stop flags end work that
// can no longer be used.
class OrderSearch
{
public:
    OrderSearch(const SchematicRouter &router, const QList<SchematicNetPins> &netPins, const QList<int> &order,
                bool retry);
    ~OrderSearch();
    Pass best();

private:
    std::optional<Pass> routeInOrder(const QList<int> &netOrder, const Beaten &beaten) const;
    QList<int> lastOrder(const QList<RoutedNet> &results) const;
    void reconsider();
    Tried tryOrder(int k);
    void startWorkers();
    Tried collect(int k, bool want);

    const SchematicRouter &router;
    const QList<SchematicNetPins> &netPins;
    const bool retry;
    QList<int> orders[3]; // the document's, by span, by terminals
    bool tried[3];
    std::mutex scoresLock;
    // Under scoresLock: which orders have a result, and their scores.
    bool resolved[3];
    std::optional<Score> finished[3];
    std::atomic<bool> stopped[3] = {false, false, false};
    std::atomic<bool> lastStopped[3] = {false, false, false};
    std::shared_ptr<OrderTask> tasks[3];
};

OrderSearch::OrderSearch(const SchematicRouter &router, const QList<SchematicNetPins> &netPins, const QList<int> &order,
                         bool retry)
    : router(router)
    , netPins(netPins)
    , retry(retry)
{
    QList<int> o1 = order;
    std::stable_sort(o1.begin(), o1.end(), [&](int a, int b) { return netPins.at(a).span < netPins.at(b).span; });
    QList<int> o2 = order;
    std::stable_sort(o2.begin(), o2.end(), [&](int a, int b) {
        const qsizetype ta = netPins.at(a).terminals.size();
        const qsizetype tb = netPins.at(b).terminals.size();
        if (ta != tb)
            return ta > tb;
        return netPins.at(a).span > netPins.at(b).span;
    });
    tried[0] = true;
    tried[1] = retry && o1 != order;
    tried[2] = retry && o2 != order && o2 != o1;
    resolved[0] = false;
    resolved[1] = !tried[1];
    resolved[2] = !tried[2];
    orders[0] = order;
    orders[1] = o1;
    orders[2] = o2;
}

// Waits for the workers however the search is left.
OrderSearch::~OrderSearch()
{
    for (int k = 1; k < 3; ++k)
        if (tasks[k]) {
            stopped[k] = true;
            lastStopped[k] = true;
            try {
                tasks[k]->take();
            } catch (...) {}
        }
}

// A pass is given up (returns nothing) as soon as `beaten` says its score so
// far cannot win: failures, crossings, length and bends only grow as nets
// are added, so the score so far is a floor of the final one.
std::optional<Pass> OrderSearch::routeInOrder(const QList<int> &netOrder, const Beaten &beaten) const
{
    Pass pass;
    pass.results = QList<RoutedNet>(netPins.size());
    SchematicRouter copy = router;
    int bends = 0;
    for (int n : netOrder) {
        RoutedNet result = copy.route(netPins.at(n), n + 1);
        if (result.polylines.isEmpty())
            ++pass.score.failed;
        pass.score.crossings += result.crossings;
        bends += result.bends;
        for (const SchematicPolyline &line : result.polylines)
            for (int i = 0; i + 1 < line.size(); ++i)
                pass.score.length +=
                    std::hypot(line.at(i + 1).x() - line.at(i).x(), line.at(i + 1).y() - line.at(i).y());
        pass.results[n] = result;
        if (beaten) {
            Score floor = pass.score;
            floor.length += 24.0 * bends;
            if (beaten(floor))
                return std::nullopt;
        }
    }
    pass.score.length += 24.0 * bends;
    return pass;
}

// The last order puts first the nets that failed in the best of the first
// three, then those with the most crossings.
QList<int> OrderSearch::lastOrder(const QList<RoutedNet> &results) const
{
    QList<int> o3 = orders[1];
    std::stable_sort(o3.begin(), o3.end(), [&](int a, int b) {
        const bool fa = results.at(a).polylines.isEmpty();
        const bool fb = results.at(b).polylines.isEmpty();
        if (fa != fb)
            return fa;
        return results.at(a).crossings > results.at(b).crossings;
    });
    return o3;
}

// Under scoresLock, as scores come in: stops the orders and last orders
// that can no longer be the one used.
void OrderSearch::reconsider()
{
    const bool further = !resolved[0] || finished[0]->failed > 0 || finished[0]->crossings > 0;
    std::optional<bool> thirdConsidered;
    if (resolved[0] && resolved[1]) {
        const Score firstTwo = finished[1] && *finished[1] < *finished[0] ? *finished[1] : *finished[0];
        thirdConsidered = tried[2] && firstTwo.crossings > 0;
    }
    if (!further || thirdConsidered == false)
        stopped[2] = true;
    if (!further)
        stopped[1] = true;
    for (int k = 0; k < 3; ++k) {
        bool out = !further || (resolved[k] && !finished[k]);
        if (finished[k]) {
            for (int j = 0; j < k; ++j)
                out = out || (finished[j] && !(*finished[k] < *finished[j]));
            out = out || (k == 0 && finished[1] && *finished[1] < *finished[0]);
            out = out || (k < 2 && finished[2] && thirdConsidered == true && *finished[2] < *finished[k]);
            out = out || (k == 2 && thirdConsidered == false);
        }
        if (out)
            lastStopped[k] = true;
    }
}

// Order k's pass, given up once an earlier order's score is not above its
// floor, then the last order it leads to.
Tried OrderSearch::tryOrder(int k)
{
    Tried t;
    Beaten beaten;
    if (k > 0)
        beaten = [this, k](const Score &floor) {
            if (stopped[k].load(std::memory_order_relaxed))
                return true;
            const std::lock_guard<std::mutex> lock(scoresLock);
            for (int j = 0; j < k; ++j)
                if (finished[j] && !(floor < *finished[j]))
                    return true;
            return false;
        };
    t.pass = routeInOrder(orders[k], beaten);
    {
        const std::lock_guard<std::mutex> lock(scoresLock);
        resolved[k] = true;
        if (t.pass)
            finished[k] = t.pass->score;
        reconsider();
    }
    if (!t.pass || !retry)
        return t;
    const QList<int> o3 = lastOrder(t.pass->results);
    const Score bound = t.pass->score;
    if ((bound.failed == 0 && bound.crossings == 0) || o3 == orders[0] || o3 == orders[1] || lastStopped[k])
        return t;
    t.last = routeInOrder(o3, [this, k, bound](const Score &floor) {
        return lastStopped[k].load(std::memory_order_relaxed) || !(floor < bound);
    });
    // Stopped from outside, it is not the one wanted.
    t.lastTried = !lastStopped[k];
    return t;
}

void OrderSearch::startWorkers()
{
    for (int k = 1; k < 3; ++k)
        if (tried[k]) {
            tasks[k] = std::make_shared<OrderTask>([this, k] { return tryOrder(k); });
            orderPool().start([task = tasks[k]] { task->runOnce(); });
        }
}

// Order k's result, or nothing when it is not wanted (its work stopped).
Tried OrderSearch::collect(int k, bool want)
{
    if (!tasks[k])
        return {};
    if (!want) {
        stopped[k] = true;
        lastStopped[k] = true;
    }
    Tried t = tasks[k]->take();
    tasks[k].reset();
    return want ? t : Tried();
}

Pass OrderSearch::best()
{
    startWorkers();
    Tried results[3];
    results[0] = tryOrder(0);
    Pass best = *results[0].pass;
    int bestIndex = 0;
    const bool further = retry && (best.score.failed > 0 || best.score.crossings > 0);
    results[1] = collect(1, further);
    if (results[1].pass && results[1].pass->score < best.score) {
        best = *results[1].pass;
        bestIndex = 1;
    }
    results[2] = collect(2, further && best.score.crossings > 0);
    if (results[2].pass && results[2].pass->score < best.score) {
        best = *results[2].pass;
        bestIndex = 2;
    }
    if (further && (best.score.failed > 0 || best.score.crossings > 0)) {
        const QList<int> o3 = lastOrder(best.results);
        if (o3 != orders[0] && o3 != orders[1]) {
            const Tried &from = results[bestIndex];
            std::optional<Pass> last =
                from.lastTried ? from.last
                               : routeInOrder(o3, [&](const Score &floor) { return !(floor < best.score); });
            if (last && last->score < best.score)
                best = *last;
        }
    }
    return best;
}

} // namespace

QList<RoutedNet> routeInBestOrder(const SchematicRouter &router, const QList<SchematicNetPins> &netPins,
                                  const QList<int> &order, bool retry)
{
    return OrderSearch(router, netPins, order, retry).best().results;
}

} // namespace studio::arduino
