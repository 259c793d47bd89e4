#include "arduino/circuit/Damage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace studio::arduino {

void addStress(StressRecord &record, const QString &reason, double value, double limit, double tolerance)
{
    if (!(limit > 0) || !std::isfinite(value))
        return;
    record.entries.append(StressEntry{std::fabs(value) / limit, tolerance, reason});
}

bool isFailedState(const CircuitModelState &state)
{
    return state.values.value(kDamageFailedKey, 0.0) > 0;
}

bool accumulateDamage(CircuitModelState &state, const StressRecord &record, double dt, bool *changed)
{
    if (isFailedState(state))
        return true;
    if (!(dt > 0) || !record.damageable)
        return false;
    const double decayed = state.values.value(kDamageDoseKey, 0.0) * std::exp(-dt / 2);
    const double gain = -2 * std::expm1(-0.5 * dt);
    double best = 0;
    QString reason;
    for (const StressEntry &e : record.entries) {
        if (!(e.ratio > 1))
            continue;
        const double increment = (e.ratio * e.ratio - 1) * gain / std::max(e.tolerance, 0.001);
        if (increment > best) {
            best = increment;
            reason = e.reason;
        }
    }
    const double dose = decayed + best;
    const auto held = state.values.constFind(kDamageDoseKey);
    const bool same = held != state.values.constEnd()
        && std::bit_cast<std::uint64_t>(*held) == std::bit_cast<std::uint64_t>(dose);
    if (!same) {
        state.values.insert(kDamageDoseKey, dose);
        if (changed)
            *changed = true;
    }
    if (dose >= 1) {
        if (changed)
            *changed = true;
        state.values.insert(kDamageFailedKey, 1);
        state.texts.insert(kDamageReasonKey, reason);
        return true;
    }
    return false;
}

} // namespace studio::arduino
