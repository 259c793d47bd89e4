/*
 * Scales millisecond waits by one process-wide atomic factor; zero and negative waits pass through
 * unscaled.
 */
#include "TimeScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace studio::arduino {

namespace {
std::atomic<double> factor{1.0};
}

double waitScale()
{
    return factor.load();
}

void setWaitScale(double value)
{
    factor.store(std::isfinite(value) && value > 0 ? value : 1.0);
}

int scaledMs(long long milliseconds)
{
    if (milliseconds <= 0)
        return int(std::max<long long>(milliseconds, std::numeric_limits<int>::min()));
    // Rounding up, with a floor of 1, keeps a positive wait from becoming 0: 10 ms at factor 0.001
    // gives 1.
    const double scaled = std::ceil(double(milliseconds) * factor.load());
    return int(std::clamp(scaled, 1.0, double(std::numeric_limits<int>::max())));
}

} // namespace studio::arduino
