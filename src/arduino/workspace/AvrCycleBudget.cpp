/*
 * Meters how many CPU cycles a simulated run may execute. start fixes the clock rate, request
 * first turns the time since the last call into cycles and then lends out a slice, and complete
 * settles that slice against what really ran. Only one slice can be out at a time, so a granted
 * request has to be completed before the next one yields anything.
 */
#include "arduino/workspace/AvrCycleBudget.h"

#include <algorithm>

namespace studio::arduino {

namespace {

constexpr quint64 kNanosPerSecond = 1000000000;
constexpr quint64 kMaxSlice = 160000;
constexpr quint64 kLargestExecuted = 2305843009213693951ULL;

} // namespace

void AvrCycleBudget::reset()
{
    active = false;
    budget = 0;
    lastTime = 0;
    remainder = 0;
    inFlight = 0;
}

void AvrCycleBudget::start(qint64 now, quint64 frequencyHz)
{
    reset();
    frequency = frequencyHz >= 1 && frequencyHz <= 20000000 ? frequencyHz : 16000000;
    active = true;
    lastTime = std::max<qint64>(0, now);
}

void AvrCycleBudget::applyCap()
{
    const qint64 limit = qint64(std::max<quint64>(1, frequency * 4000000 / 16000000));
    if (budget > limit)
        budget = limit;
}

void AvrCycleBudget::advance(qint64 now)
{
    if (!active || now <= lastTime)
        return;
    const quint64 d = quint64(now - lastTime);
    lastTime = now;
    // Whole seconds are multiplied apart from the rest, so this product stays within 64 bits, and
    // the fraction of a cycle is carried over: at 16 MHz, 100 ns give 1.6 cycles, which is 1 now
    // and a remainder of 600000000.
    const quint64 t = (d % kNanosPerSecond) * frequency + remainder;
    const quint64 whole = (d / kNanosPerSecond) * frequency + t / kNanosPerSecond;
    remainder = t % kNanosPerSecond;
    // A stall longer than the cap is dropped, so no overflow can build up here.
    budget = whole > quint64(1) << 62 ? qint64(quint64(1) << 62) : budget + qint64(whole);
    applyCap();
}

quint64 AvrCycleBudget::request(qint64 now, quint64 maxCycles)
{
    if (!active)
        return 0;
    advance(now);
    if (inFlight != 0 || maxCycles == 0 || budget <= 0)
        return 0;
    maxCycles = std::min(maxCycles, kMaxSlice);
    const quint64 minimum = minimumGrant(maxCycles);
    if (quint64(budget) < minimum)
        return 0;
    inFlight = std::min(quint64(budget), maxCycles);
    budget -= qint64(inFlight);
    return inFlight;
}

quint64 AvrCycleBudget::minimumGrant(quint64 maxCycles) const
{
    return std::min(std::max<quint64>(1, frequency * 16000 / 16000000), maxCycles);
}

quint64 AvrCycleBudget::shortfall() const
{
    if (!active || inFlight != 0)
        return 0;
    const qint64 minimum = qint64(minimumGrant(kMaxSlice));
    return budget >= minimum ? 0 : quint64(minimum - budget);
}

bool AvrCycleBudget::complete(quint64 executed)
{
    if (!active || inFlight == 0 || executed == 0 || executed > kLargestExecuted)
        return false;
    // Running past the grant leaves a debt: 160003 executed of 160000 lowers the budget by 3.
    budget += qint64(inFlight) - qint64(executed);
    inFlight = 0;
    applyCap();
    return true;
}

} // namespace studio::arduino
