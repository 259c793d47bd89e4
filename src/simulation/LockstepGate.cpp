/*
 * Collects wall time as a capped credit and hands it out in steps as the wake query permits.
 */
#include "simulation/LockstepGate.h"

#include <algorithm>

namespace studio {

double nextSimulationStep(const WakeDelayQuery &nextWakeDelay, qint64 elapsedNanoseconds, int speed, double *credit)
{
    constexpr double kMaxStep = 0.02;
    constexpr double kCap = 0.1;
    constexpr double kMinRelease = 0.005;
    constexpr double kTolerance = 1e-9;

    const double limit = nextWakeDelay ? nextWakeDelay(true, kMaxStep) : 0;
    if (*credit < 0) {
        // Wall time before every program was waiting is not credited.
        if (limit > 0)
            *credit = 0;
        return 0;
    }
    const double gained = std::max(1, speed) * double(std::max<qint64>(0, elapsedNanoseconds)) / 1e9;
    *credit = std::min(kCap, *credit + gained);
    if (limit <= 0)
        return 0;
    // With 3 ms of credit and a wake-up 2 ms away, 2 ms are released and 1 ms stays. With the
    // wake-up 20 ms away, nothing is released until the credit reaches 5 ms.
    if (std::min(limit, kMinRelease) > *credit + kTolerance)
        return 0;
    const double step = std::min(*credit, limit);
    *credit = std::max(0.0, *credit - step);
    return step;
}

} // namespace studio
