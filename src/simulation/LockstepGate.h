#pragma once

// The lockstep gate of runs with Python programs: wall time (times the speed)
// becomes credit, released only while every program waits, never past the
// nearest wake-up and not in crumbs below 5 ms unless that wake-up is nearer.

#include <QtGlobal>

#include <functional>

namespace studio {

// The Python runner's wake query: (lockstep, maximum) → the smallest remaining
// wait of the waiting programs, at most maximum; 0 while one is not waiting.
using WakeDelayQuery = std::function<double(bool lockstep, double maximum)>;

// Simulated seconds the world may advance now; 0 for none. *credit is the
// run's accumulator: -1 at the start of a run, 0 after a stop.
double nextSimulationStep(const WakeDelayQuery &nextWakeDelay, qint64 elapsedNanoseconds, int speed, double *credit);

} // namespace studio
