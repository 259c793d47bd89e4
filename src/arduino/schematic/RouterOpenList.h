// The router's open list, apart so that its order can be checked against a
// plain priority queue.
#pragma once

#include <QtGlobal>

#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace studio::arduino {

// The open list: entries leave by (g + h, h, push order), all three counted
// in tens (every cost is a multiple of 10). The heuristic is consistent, so
// g + h never falls below the last one taken and rises by at most 21 per
// push: a ring of 32 levels of g + h, each with one queue per value of h and
// a bit per non-empty queue. A push onto the level being taken has a smaller
// h than the entry just taken (its g is larger).
class RouterOpenList
{
public:
    void reset(int hMax, int f, int pushes)
    {
        if (capacity < pushes) {
            nodes = std::make_unique<Node[]>(size_t(pushes));
            capacity = pushes;
        }
        buckets = unsigned(hMax) + 1;
        words = (buckets + 63) / 64;
        bits.assign(size_t(kLevels) * words, 0);
        ends.resize(size_t(kLevels) * buckets);
        count = 0;
        levelSize.fill(0);
        level = unsigned(f);
        cursor = 0;
        size = 0;
    }
    bool empty() const { return size == 0; }
    Q_ALWAYS_INLINE void push(int f, int h, int state, int g)
    {
        const unsigned lv = unsigned(f);
        const unsigned b = unsigned(h);
        // Within the ring above the level last taken, h within the range.
        Q_ASSERT(lv >= level && lv - level < kLevels && b < buckets && count < capacity);
        const unsigned r = lv % kLevels;
        if (lv == level && b < cursor)
            cursor = b;
        const int node = count++;
        nodes[node] = {state, g, -1};
        Ends &q = ends[r * buckets + b];
        quint64 &word = bits[r * words + b / 64];
        const quint64 mask = quint64(1) << (b % 64);
        if (word & mask)
            nodes[q.tail].next = node;
        else {
            word |= mask;
            q.head = node;
        }
        q.tail = node;
        ++levelSize[r];
        ++size;
    }
    // The first entry: its g + h, state and g.
    Q_ALWAYS_INLINE void pop(int *f, int *state, int *g)
    {
        unsigned r = level % kLevels;
        while (levelSize[r] == 0) {
            ++level;
            cursor = 0;
            r = level % kLevels;
        }
        quint64 *row = bits.data() + r * words;
        unsigned w = cursor / 64;
        quint64 word = row[w] & (~quint64(0) << (cursor % 64));
        while (word == 0)
            word = row[++w];
        const unsigned b = w * 64 + unsigned(std::countr_zero(word));
        cursor = b;
        Ends &q = ends[r * buckets + b];
        const Node &n = nodes[q.head];
        *f = int(level);
        *state = n.state;
        *g = n.g;
        if (n.next < 0)
            row[b / 64] &= ~(quint64(1) << (b % 64));
        else
            q.head = n.next;
        --levelSize[r];
        --size;
    }

private:
    static constexpr unsigned kLevels = 32;
    struct Node
    {
        int state;
        int g;
        int next;
    };
    struct Ends
    {
        int head;
        int tail;
    };
    unsigned buckets = 0;
    unsigned words = 0;
    std::vector<quint64> bits;
    std::vector<Ends> ends;
    std::unique_ptr<Node[]> nodes;
    int capacity = 0;
    int count = 0;
    std::array<int, kLevels> levelSize{};
    unsigned level = 0;
    unsigned cursor = 0;
    int size = 0;
};

} // namespace studio::arduino
