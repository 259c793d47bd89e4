// Result keys in the order that sorts them, kept across solves over the same
// tables, and input keys looked up in them. Private to the circuit folder.
#pragma once

#include "arduino/circuit/SolverValues.h"

namespace studio::arduino {

namespace solving {

// The result keys of the last solve over the same tables and the order that
// sorts them.
struct SortedOrder
{
    QStringList keys;
    std::vector<int> order;
    // Of each run of equal keys in order, the place of the last: the value
    // a map filled in order keeps.
    std::vector<int> kept;
    // Per key, the place of the value the map keeps for it.
    std::vector<int> lastOf;
    // Per key, the contact it names (-1: none), found when first asked.
    std::vector<int> contactOf;
    // Maps filled from these keys alone, handed out by sharing. One no
    // longer shared by anyone else gets the next values in place. The
    // solution handed out, the solver's last voltages and the kept records
    // hold several at once; the newest made replaces the oldest.
    static constexpr int kSpares = 8;
    QMap<QString, double> spare[kSpares];
    // Their values, in the order of kept.
    std::vector<double> spareValues[kSpares];
    int nextSpare = 0;
    int lastSpare = 0; // the one handed out last, looked at first
    // A fill into a map that held keys already: the keys it held, and per
    // entry of the map made where its value came from (>= 0: that place of
    // the values; < 0: place -1 - n of the keys held). Maps made so, refilled
    // in place as the spares are while the keys held are the same.
    QStringList mergeBase;
    std::vector<int> mergeFrom;
    std::vector<double> mergeValues;
    QMap<QString, double> merged[kSpares];
    int nextMerged = 0;
    // Each made map's values in map order, and room for the next ones.
    std::vector<double> mergedValues[kSpares];
    std::vector<double> mergeMade;
    // What a spare's values were made from, as its caller put it after the
    // fill (e.g. the node voltages behind the contacts' ones); emptied
    // wherever the spare changes.
    std::vector<double> spareFrom[kSpares];
    // The values a spare was made from, in the order of the keys: the same
    // bytes give the same map.
    std::vector<double> spareInput[kSpares];
    // Per spare, a number new each time its entries change (0: empty): a
    // caller that noted it knows the spare still holds what it saw.
    std::uint64_t spareSerial[kSpares] = {};
    static std::uint64_t newSerial()
    {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

// Member by member: no whole record moved through a temporary.
inline void swapOrders(SortedOrder &a, SortedOrder &b)
{
    a.keys.swap(b.keys);
    a.order.swap(b.order);
    a.kept.swap(b.kept);
    a.lastOf.swap(b.lastOf);
    a.contactOf.swap(b.contactOf);
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        a.spare[s].swap(b.spare[s]);
        a.spareValues[s].swap(b.spareValues[s]);
        a.merged[s].swap(b.merged[s]);
        a.mergedValues[s].swap(b.mergedValues[s]);
        a.spareFrom[s].swap(b.spareFrom[s]);
        a.spareInput[s].swap(b.spareInput[s]);
        std::swap(a.spareSerial[s], b.spareSerial[s]);
    }
    std::swap(a.nextSpare, b.nextSpare);
    std::swap(a.lastSpare, b.lastSpare);
    a.mergeBase.swap(b.mergeBase);
    a.mergeFrom.swap(b.mergeFrom);
    a.mergeValues.swap(b.mergeValues);
    std::swap(a.nextMerged, b.nextMerged);
    a.mergeMade.swap(b.mergeMade);
}

// The order of the last keys, and of a few sets of keys before them:
// solves and settles alternate between sets of keys (a part that stamps
// only in a timed solve, pins whose currents a bus word records or not).
// A set not among them replaces the oldest.
struct SortedKeys : SortedOrder
{
    static constexpr int kOlder = 7;
    SortedOrder older[kOlder];
    int nextOlder = 0;
};

// The same keys in the same order.
inline bool sameKeys(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameKey(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

// A new order for keys: the sorted places, the last of each run of equal
// keys, and no spares or merged maps yet.
inline void sortKeys(SortedKeys &cache, const QStringList &keys)
{
    cache.keys = keys;
    cache.order.resize(size_t(keys.size()));
    for (size_t i = 0; i < cache.order.size(); ++i)
        cache.order[i] = int(i);
    // Stable: of equal keys the later value is inserted last and kept.
    std::stable_sort(cache.order.begin(), cache.order.end(),
                     [&](int a, int b) { return cache.keys.at(a) < cache.keys.at(b); });
    cache.kept.clear();
    cache.lastOf.assign(cache.order.size(), -1);
    size_t run = 0;
    for (size_t i = 0; i < cache.order.size(); ++i) {
        if (i + 1 == cache.order.size() || cache.keys.at(cache.order[i]) != cache.keys.at(cache.order[i + 1])) {
            cache.kept.push_back(cache.order[i]);
            for (; run <= i; ++run)
                cache.lastOf[size_t(cache.order[run])] = cache.order[i];
        }
    }
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        cache.spare[s] = {};
        cache.spareValues[s].clear();
        cache.spareFrom[s].clear();
        cache.spareInput[s].clear();
        cache.spareSerial[s] = 0;
    }
    cache.nextSpare = 0;
    cache.lastSpare = 0;
    cache.contactOf.clear();
    cache.mergeBase.clear();
    cache.mergeFrom.clear();
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        cache.merged[s] = {};
        cache.mergedValues[s].clear();
    }
    cache.nextMerged = 0;
}

// The cache's order for keys: the current one, an older one swapped in, or
// one sorted anew in place of the oldest.
inline void takeOrderFor(SortedKeys &cache, const QStringList &keys)
{
    if (!sameKeys(keys, cache.keys)) {
        int found = 0;
        while (found < SortedKeys::kOlder && !sameKeys(keys, cache.older[found].keys))
            ++found;
        if (found == SortedKeys::kOlder) {
            found = cache.nextOlder;
            cache.nextOlder = (cache.nextOlder + 1) % SortedKeys::kOlder;
        }
        swapOrders(cache, cache.older[found]);
    }
    if (!sameKeys(keys, cache.keys))
        sortKeys(cache, keys);
}

// Into an empty map: a spare that holds these very values is handed out as
// it is (no write, and the maps compared with it later are known at once),
// else a spare nobody shares is rewritten. False when neither is there.
inline bool handSpare(QMap<QString, double> &map, SortedKeys &cache, const std::vector<double> &values)
{
    // With every key once, the values it was made from tell.
    const bool distinct = cache.kept.size() == cache.order.size();
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        const int at = (cache.lastSpare + s) % SortedOrder::kSpares;
        const QMap<QString, double> &spare = cache.spare[at];
        const std::vector<double> &kept = cache.spareValues[at];
        if (spare.isEmpty() || kept.size() != cache.kept.size())
            continue;
        const std::vector<double> &input = cache.spareInput[at];
        bool same = false;
        const bool byInput = input.size() == values.size();
        if (byInput)
            same = std::memcmp(input.data(), values.data(), values.size() * sizeof(double)) == 0;
        if (!same && !(byInput && distinct)) {
            size_t j = 0;
            while (j < kept.size() && sameBits(kept[j], values[size_t(cache.kept[j])]))
                ++j;
            same = j == kept.size();
        }
        if (same) {
            cache.lastSpare = at;
            map = spare;
            return true;
        }
    }
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        QMap<QString, double> &spare = cache.spare[s];
        if (spare.isEmpty() || !spare.isDetached())
            continue;
        std::vector<double> &kept = cache.spareValues[s];
        cache.spareFrom[s].clear();
        cache.spareInput[s] = values;
        cache.spareSerial[s] = SortedOrder::newSerial();
        kept.resize(cache.kept.size());
        auto at = spare.begin();
        for (size_t j = 0; j < cache.kept.size(); ++j) {
            kept[j] = at.value() = values[size_t(cache.kept[j])];
            ++at;
        }
        cache.lastSpare = s;
        map = spare;
        return true;
    }
    return false;
}

// Whether map holds the keys of the merge plan, their values then in
// mergeValues.
inline bool holdsMergePlan(const QMap<QString, double> &map, SortedKeys &cache)
{
    bool planned = false;
    if (!map.isEmpty() && !cache.mergeFrom.empty() && map.size() == cache.mergeBase.size()) {
        planned = true;
        cache.mergeValues.resize(size_t(map.size()));
        qsizetype j = 0;
        for (auto it = map.cbegin(); it != map.cend() && planned; ++it, ++j) {
            planned = sameKey(it.key(), cache.mergeBase.at(j));
            cache.mergeValues[size_t(j)] = it.value();
        }
    }
    return planned;
}

// The planned merge's values: a made map that holds them is handed out as
// it is, else one nobody shares is rewritten. False when neither is there.
inline bool handMerged(QMap<QString, double> &map, SortedKeys &cache, const std::vector<double> &values)
{
    std::vector<double> &now = cache.mergeMade;
    now.resize(cache.mergeFrom.size());
    for (size_t j = 0; j < now.size(); ++j) {
        const int from = cache.mergeFrom[j];
        now[j] = from >= 0 ? values[size_t(from)] : cache.mergeValues[size_t(-1 - from)];
    }
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        const std::vector<double> &had = cache.mergedValues[s];
        if (cache.merged[s].isEmpty() || had.size() != now.size())
            continue;
        size_t j = 0;
        while (j < now.size() && sameBits(had[j], now[j]))
            ++j;
        if (j == now.size()) {
            map = cache.merged[s];
            return true;
        }
    }
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        QMap<QString, double> &made = cache.merged[s];
        if (made.isEmpty() || !made.isDetached())
            continue;
        auto at = made.begin();
        for (const double v : now) {
            at.value() = v;
            ++at;
        }
        cache.mergedValues[s] = now;
        map = made;
        return true;
    }
    return false;
}

// The merge plan: where each entry's value came from, walking the keys held
// before (base) and the kept keys (both ascending) beside the map made.
inline void planMerge(const QMap<QString, double> &map, SortedKeys &cache, const QStringList &base)
{
    cache.mergeBase = base;
    cache.mergeFrom.clear();
    qsizetype j = 0;
    size_t k = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (k < cache.kept.size() && sameKey(it.key(), cache.keys.at(cache.kept[k]))) {
            cache.mergeFrom.push_back(cache.kept[k++]);
            if (j < base.size() && sameKey(base.at(j), it.key()))
                ++j;
        } else if (j < base.size() && sameKey(base.at(j), it.key())) {
            cache.mergeFrom.push_back(int(-1 - j++));
        } else {
            cache.mergeFrom.clear();
            break;
        }
    }
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        cache.merged[s] = {};
        cache.mergedValues[s].clear();
    }
    cache.nextMerged = 0;
}

// The merged map kept with its values, in a free slot or the oldest.
inline void keepMerged(const QMap<QString, double> &map, SortedKeys &cache)
{
    int s = 0;
    while (s < SortedOrder::kSpares && !cache.merged[s].isEmpty())
        ++s;
    if (s == SortedOrder::kSpares) {
        s = cache.nextMerged;
        cache.nextMerged = (cache.nextMerged + 1) % SortedOrder::kSpares;
    }
    cache.merged[s] = map;
    cache.mergedValues[s].clear();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        cache.mergedValues[s].push_back(it.value());
}

// A map made from the keys alone kept as a spare, in a free slot or the
// oldest.
inline void keepSpare(const QMap<QString, double> &map, SortedKeys &cache, const std::vector<double> &values)
{
    int s = 0;
    while (s < SortedOrder::kSpares && !cache.spare[s].isEmpty())
        ++s;
    if (s == SortedOrder::kSpares) {
        s = cache.nextSpare;
        cache.nextSpare = (cache.nextSpare + 1) % SortedOrder::kSpares;
    }
    cache.spare[s] = map;
    cache.spareFrom[s].clear();
    cache.spareInput[s] = values;
    cache.spareSerial[s] = SortedOrder::newSerial();
    cache.lastSpare = s;
    cache.spareValues[s].resize(cache.kept.size());
    for (size_t j = 0; j < cache.kept.size(); ++j)
        cache.spareValues[s][j] = values[size_t(cache.kept[j])];
}

// Inserts keys with their values into map as one insert per key in the given
// order would, but in ascending key order with the place of the previous key
// as the hint, so that a key costs a comparison or two rather than a search.
// The sorting order is found again only when the keys differ from the last
// call's (solves over the same tables give the same keys in the same order).
inline void sortedFill(QMap<QString, double> &map, SortedKeys &cache, const QStringList &keys,
                       const std::vector<double> &values)
{
    takeOrderFor(cache, keys);
    if (cache.order.empty())
        return;
    if (map.isEmpty() && handSpare(map, cache, values))
        return;
    // The keys held as the plan's, with their values.
    const bool planned = holdsMergePlan(map, cache);
    if (planned && handMerged(map, cache, values))
        return;
    const bool alone = map.isEmpty();
    QStringList base;
    if (!alone && !planned)
        base = map.keys();
    QMap<QString, double>::const_iterator hint =
        map.isEmpty() ? map.cend()
                      : QMap<QString, double>::const_iterator(map.lowerBound(cache.keys.at(cache.order.front())));
    for (const int k : cache.order) {
        auto at = map.insert(hint, cache.keys.at(k), values[size_t(k)]);
        hint = ++at;
    }
    if (!alone) {
        if (!planned)
            planMerge(map, cache, base);
        if (!cache.mergeFrom.empty())
            keepMerged(map, cache);
    }
    if (alone)
        keepSpare(map, cache, values);
}

// A spare of the latest order whose values were made from these numbers,
// by their bytes (see spareFrom), or null.
inline const QMap<QString, double> *spareMadeFrom(SortedOrder &order, const double *from, size_t size)
{
    if (size == 0)
        return nullptr;
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        const int at = (order.lastSpare + s) % SortedOrder::kSpares;
        const std::vector<double> &made = order.spareFrom[at];
        if (made.size() == size && !order.spare[at].isEmpty()
            && std::memcmp(made.data(), from, size * sizeof(double)) == 0) {
            order.lastSpare = at;
            return &order.spare[at];
        }
    }
    return nullptr;
}

// After a fill: the spare it handed out as map made from these numbers.
inline void markSpareFrom(SortedOrder &cache, const QMap<QString, double> &map, const double *from, size_t size)
{
    for (int s = 0; s < SortedOrder::kSpares; ++s) {
        if (!cache.spare[s].isEmpty() && cache.spare[s].isSharedWith(map)) {
            cache.spareFrom[s].assign(from, from + size);
            return;
        }
    }
}

// What the checks of a part that reads only the tables do, in order: a
// message recorded, or a source registered with its pins looked up.
struct CheckStep
{
    bool source = false;
    QString message;
    QString name, owner, plus, minus;
    int plusNode = -2, minusNode = -2;
    int plusContact = -1, minusContact = -1;
    double volts = 0, resistance = 0, limit = 0;
};

// An input or pull-up key looked up in the tables: its node, and its pin's
// and its component's GND's places in the pin record (see recordContact).
struct KeyPlace
{
    QString key;
    QString component, pin;
    int node = -2;
    int pinContact = -1, groundContact = -1;
    // The part whose id the key's component is (-1: none).
    int part = -1;
};

// The keys looked up so far, and per place in the last map the one it had.
struct KeyPlaces
{
    std::vector<KeyPlace> places;
    std::vector<int> order;
};

} // namespace solving

using namespace solving;

} // namespace studio::arduino
