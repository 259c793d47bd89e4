#include "arduino/circuit/Damage.h"

#include "core/Localization.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <deque>
#include <mutex>
#include <type_traits>

namespace studio::arduino {

namespace {

// An interned name, with whether it sorts before the failure mark's name:
// a state's values are in name order, so the mark is found by a walk that
// stops at the first name not before it.
struct InternedName
{
    QString name;
    bool beforeDose = false;
    bool beforeFailed = false;
};
static_assert(std::is_standard_layout_v<InternedName>);

// Every name interned, for the process's life (states use a bounded set).
struct StateNames
{
    std::mutex lock;
    std::deque<InternedName> names;
    QHash<QString, const QString *> index;

    const QString *intern(const QString &name)
    {
        const std::lock_guard<std::mutex> held(lock);
        if (const auto it = index.constFind(name); it != index.constEnd())
            return *it;
        InternedName &kept = names.emplace_back(
            InternedName{name, name < QLatin1String("damage/dose"), name < QLatin1String("damage/failed")});
        index.insert(kept.name, &kept.name);
        return &kept.name;
    }
};

// The name is the first member of its InternedName.
const InternedName &interned(const QString &name)
{
    return *reinterpret_cast<const InternedName *>(&name);
}

// The dose in the values (their end: none), found by its place in name order.
StateMap<double>::const_iterator findDose(const StateMap<double> &values)
{
    auto it = values.cbegin();
    while (it != values.cend() && interned(it.key()).beforeDose)
        ++it;
    return it != values.cend() && it.stateKey() == kDamageDoseKey ? it : values.cend();
}

StateNames &stateNames()
{
    // Never destroyed: keys with static storage may outlive any order.
    static StateNames *const names = new StateNames;
    return *names;
}

} // namespace

StateKey::StateKey()
    : m_name(stateNames().intern(QString()))
{}

StateKey::StateKey(const QString &name)
    : m_name(stateNames().intern(name))
{}

void addStress(StressRecord &record, const QString &reason, double value, double limit, double tolerance)
{
    if (!(limit > 0) || !std::isfinite(value))
        return;
    record.entries.append(StressEntry{std::fabs(value) / limit, tolerance, reason});
}

bool isFailedState(const CircuitModelState &state)
{
    // In name order the mark comes after the few names before it ("damage/dose" among them).
    const StateMap<double> &values = state.values;
    auto it = values.cbegin();
    while (it != values.cend() && interned(it.key()).beforeFailed)
        ++it;
    return it != values.cend() && it.stateKey() == kDamageFailedKey && *it > 0;
}

namespace {

// exp(-dt / 2) and -2 expm1(-dt / 2) of the last step length asked: the
// same numbers, worked out once per step length rather than once per part.
struct DoseFactors
{
    std::uint64_t dt = ~std::uint64_t(0);
    double decay = 0;
    double gain = 0;
};

const DoseFactors &doseFactors(double dt)
{
    thread_local DoseFactors f;
    const auto bits = std::bit_cast<std::uint64_t>(dt);
    if (bits != f.dt) {
        f.dt = bits;
        f.decay = std::exp(-dt / 2);
        f.gain = -2 * std::expm1(-0.5 * dt);
    }
    return f;
}

// A failure's reason in the user's language: a text of the stress tables,
// or one of them followed by a pin's name.
QString shownReason(const QString &reason)
{
    const QString whole = Localization::translate(reason);
    if (whole != reason)
        return whole;
    const qsizetype space = reason.lastIndexOf(QLatin1Char(' '));
    if (space <= 0)
        return reason;
    const QString head = reason.left(space + 1);
    const QString translated = Localization::translate(head);
    return translated == head ? reason : translated + reason.mid(space + 1);
}

} // namespace

bool accumulateDamage(CircuitModelState &state, const StressRecord &record, double dt, bool *changed, bool *dtRead)
{
    return isFailedState(state) || addDamageDose(state, record, dt, changed, dtRead);
}

bool addDamageDose(CircuitModelState &state, const StressRecord &record, double dt, bool *changed, bool *dtRead)
{
    if (!(dt > 0) || !record.damageable)
        return false;
    const DoseFactors &factors = doseFactors(dt);
    const auto held = findDose(state.values);
    const bool present = held != state.values.constEnd();
    const double decayed = (present ? *held : 0.0) * factors.decay;
    const double gain = factors.gain;
    double best = 0;
    QString reason;
    // 0 decays to 0 and no gain is added without an overstress, whatever
    // the length; anything else may move with it.
    if (dtRead && present && *held != 0)
        *dtRead = true;
    for (const StressEntry &e : record.entries) {
        if (!(e.ratio > 1))
            continue;
        if (dtRead)
            *dtRead = true;
        const double increment = (e.ratio * e.ratio - 1) * gain / std::max(e.tolerance, 0.001);
        if (increment > best) {
            best = increment;
            reason = e.reason;
        }
    }
    const double dose = decayed + best;
    const bool same = present && std::bit_cast<std::uint64_t>(*held) == std::bit_cast<std::uint64_t>(dose);
    if (!same) {
        state.values.insert(kDamageDoseKey, dose);
        if (changed)
            *changed = true;
    }
    if (dose >= 1) {
        if (changed)
            *changed = true;
        state.values.insert(kDamageFailedKey, 1);
        state.texts.insert(kDamageReasonKey, shownReason(reason));
        return true;
    }
    return false;
}

bool doseHeldAtZero(const CircuitModelState &state)
{
    const auto held = findDose(state.values);
    return held != state.values.constEnd() && std::bit_cast<std::uint64_t>(*held) == 0;
}

bool doseStaysStill(const CircuitModelState &state, const StressRecord &record)
{
    if (!record.damageable)
        return true;
    const auto held = findDose(state.values);
    if (held == state.values.constEnd() || std::bit_cast<std::uint64_t>(*held) != 0)
        return false;
    return std::none_of(record.entries.cbegin(), record.entries.cend(),
                        [](const StressEntry &e) { return e.ratio > 1; });
}

} // namespace studio::arduino
