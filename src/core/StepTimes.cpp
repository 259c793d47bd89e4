/*
 * Charges a thread's CPU time to steps through a chain of nested Scope objects, linked by their
 * outer pointers. All state is thread-local, so no locking is needed.
 */
#include "core/StepTimes.h"

#include <array>
#include <ctime>

namespace studio::steptimes {

namespace {

thread_local std::array<long long, int(Step::Count)> totals{};
thread_local Scope *current = nullptr;

long long threadNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (long long)(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

namespace detail {

thread_local bool on = false;

void enter(Scope &scope)
{
    const long long now = threadNs();
    if (current) {
        // The outer step pauses while this one runs.
        totals[int(current->step)] += now - current->startNs;
    }
    scope.outer = current;
    scope.startNs = now;
    scope.active = true;
    current = &scope;
}

// Restarts the outer step's clock at now. With an outer step from 0 to 10 and an inner one from 3
// to 7, the inner gets 4 and the outer 3 + 3. If the sums were turned off meanwhile, the chain is
// still unwound but nothing is added.
void leave(Scope &scope)
{
    const long long now = threadNs();
    if (on)
        totals[int(scope.step)] += now - scope.startNs;
    current = scope.outer;
    if (current)
        current->startNs = now;
}

} // namespace detail

void setEnabled(bool enabled)
{
    detail::on = enabled;
    if (enabled)
        totals.fill(0);
}

double totalMs(Step step)
{
    return double(totals[int(step)]) / 1e6;
}

} // namespace studio::steptimes
