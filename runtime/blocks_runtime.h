#pragma once
// The helpers of the C++ that the EV3 blocks page generates (beside ev3.h):
// program variables, counted loops and the value blocks' small operations.

namespace Kelvaris {
// A variable of a block program: every block value is a number.
using Variable = double;
} // namespace Kelvaris

// A counted loop from start towards limit (excluded) by step, as the block
// translator renders it; a step of 0, or one that leads away from the limit,
// runs no pass.
class kv_ForRange
{
public:
    kv_ForRange(double start, double limit, double step) : next(start), limit(limit), step(step) {}
    double current = 0;
    double next;
    double limit;
    double step;
};

namespace Visual {

inline bool advance(kv_ForRange &range)
{
    const bool more = range.step > 0 ? range.next < range.limit : range.step < 0 && range.next > range.limit;
    if (more) {
        range.current = range.next;
        range.next += range.step;
    }
    return more;
}

inline double value(const kv_ForRange &range)
{
    return range.current;
}

template<typename T, typename D> inline void Change(T &target, D delta)
{
    target = target + delta;
}

template<typename T, typename V> inline void Set(T &target, V value)
{
    target = value;
}

} // namespace Visual
