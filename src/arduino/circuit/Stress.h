// Per-part electrical stress: the checks (pin pair voltage, current, power,
// IC supply and signal pins) and the rule table that picks them by model.
#pragma once

#include "arduino/circuit/Damage.h"
#include "arduino/circuit/ModelContext.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace studio::arduino {

// Pin name -> amperes flowing from the net into the part; absent reads as 0.
using PinCurrents = QMap<QString, double>;

// A pin current by place that was never recorded: read as 0, left out of sums.
inline constexpr double kUnrecordedCurrent = std::numeric_limits<double>::quiet_NaN();

inline bool isUnrecordedCurrent(double v)
{
    return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(kUnrecordedCurrent);
}

struct StressOptions
{
    // Leave out the entries at or below their limit: the damage dose reads
    // only overstresses, in record order.
    bool overstressOnly = false;
    // The definition's pin names, to find pins by hash; with potentials,
    // each name's value is its first place in the definition.
    const QHash<QString, int> *pinNames = nullptr;
    // Per place in the definition's pins, its potential: read for the
    // definition's pins in place of the context's callback.
    const double *potentials = nullptr;
    // Per place, the current recorded at that pin (kUnrecordedCurrent: none),
    // and the places in the order of their names (the definition's names are
    // distinct): read in place of the currents map, which is then empty.
    const double *currents = nullptr;
    const std::vector<int> *namedPlaces = nullptr;
};

class StressChecks
{
public:
    StressChecks(const CircuitModelContext &context, const PinCurrents &currents, StressRecord &record,
                 const StressOptions &options = {});

    // reverseLimit < 0: no polarity.
    void checkVoltage(const QString &a, const QString &b, double limit, double reverseLimit);
    // As checkVoltage, for the potential difference a - b already known.
    void checkVoltageDifference(double v, double limit, double reverseLimit);
    void checkCurrent(double limit, double tolerance);
    void checkPower(double limit, double tolerance);
    void checkIntegratedCircuit(const QString &supply, const QString &ground, double maxSupply, double maxPinCurrent);
    void add(const QString &reason, double value, double limit, double tolerance);
    // The reason is prefix + name, made only for an entry that is kept.
    void add(const QString &prefix, const QString &name, double value, double limit, double tolerance);

    bool hasPin(const QString &name) const { return place(name) >= 0; }
    double current(const QString &pin) const
    {
        if (m_options.currents) {
            const int i = place(pin);
            return i < 0 || isUnrecordedCurrent(m_options.currents[i]) ? 0.0 : m_options.currents[i];
        }
        return m_currents.value(pin, 0.0);
    }
    // 0 without potentials or a potential callback.
    double potential(const QString &pin) const
    {
        if (m_options.potentials) {
            const int i = place(pin);
            if (i >= 0)
                return m_options.potentials[i];
        }
        return m_context.potential ? m_context.potential(pin) : 0.0;
    }
    double largestCurrent() const { return m_largest; }
    // The first place of the name in the definition's pins, -1 when none
    // (with pinNames but neither potentials nor currents: 0 for any listed
    // name).
    int place(const QString &name) const;
    double power() const { return m_power; }
    StressRecord &record() { return m_record; }

private:
    const CircuitModelContext &m_context;
    const PinCurrents &m_currents;
    StressRecord &m_record;
    StressOptions m_options;
    double m_largest = 0;
    double m_power = 0;
};

StressRecord buildStressRecord(const CircuitModelContext &context, const PinCurrents &pinCurrents,
                               const StressOptions &options = {});

// A part's rule with its pins found and its parameters read, for the rules
// that read nothing but potentials and currents of their own pins: made once
// for a part's tables, it gives the overstresses buildStressRecord gives
// with overstressOnly, potentials and currents by place.
struct StressPlan
{
    // False: the rule is not planned; use buildStressRecord.
    bool planned = false;
    QString family;
    struct Check
    {
        enum class Kind : std::uint8_t {
            Power,      // the power taken in
            Current,    // the largest pin current
            PinCurrent, // the current at place a
            Difference, // potential a - b as checkVoltageDifference
            Reverse     // max(potential a - potential b, 0)
        };
        Kind kind = Kind::Power;
        int a = -1, b = -1;
        double limit = 0, reverseLimit = -1, tolerance = 0;
        const QString *reason = nullptr; // PinCurrent, Reverse
    };
    std::vector<Check> checks;
};

// pinNames as StressOptions::pinNames.
StressPlan planStress(const CircuitModelContext &rule, const QHash<QString, int> *pinNames);
void evaluateStress(const StressPlan &plan, const double *potentials, const double *currents,
                    const std::vector<int> &namedPlaces, StressRecord &record);

} // namespace studio::arduino
