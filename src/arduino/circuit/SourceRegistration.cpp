/*
 * Adds a voltage source to the list of one solve, first settling the cases an ideal source cannot
 * express: both ends on one node, or two sources holding one pair of nodes at different voltages.
 * While stepping or settling, such ideal sources get 0.1 ohm in series; an operating-point solve
 * reports a self-short in message instead, unless the source has a positive current limit.
 */
#include "arduino/circuit/SourceRegistration.h"

#include "core/Localization.h"

#include <cmath>

namespace studio::arduino {

namespace {
constexpr double kConflictResistance = 0.1;
constexpr double kVoltageMatch = 1e-9;
} // namespace

void SourceRegistration::registerSource(const QString &name, const QString &componentId, const QString &positivePin,
                                        const QString &negativePin, int positiveNode, int negativeNode, double voltage,
                                        double seriesResistance, double currentLimit)
{
    const int a = positiveNode;
    const int c = negativeNode;
    double r = seriesResistance;
    const bool stepping = dt > 0 || settling;
    if (a == c && r == 0) {
        if (std::fabs(voltage) <= kVoltageMatch)
            return;
        if (!(currentLimit > 0)) {
            r = kConflictResistance;
            if (!stepping) {
                message = Localization::tr("Короткое замыкание источника питания «%1».").arg(name);
                return;
            }
        }
    }
    for (SourceBranch &s : sources) {
        double d = 0;
        if (s.positiveNode == a && s.negativeNode == c) {
            d = std::fabs(s.voltage - voltage);
            if (s.seriesResistance == 0 && r == 0 && d < kVoltageMatch)
                return;
        } else if (a != c && s.positiveNode == c && s.negativeNode == a) {
            // Reversed ends flip the sign: 5 V one way agrees with -5 V the other, as |5 + (-5)| =
            // 0.
            d = std::fabs(s.voltage + voltage);
        } else {
            continue;
        }
        // With 5 V against 9 V, both ideal, each gets 0.1 ohm: 4 V then drives 20 A through 0.2
        // ohm.
        if (stepping && d > kVoltageMatch) {
            if (s.seriesResistance == 0)
                s.seriesResistance = kConflictResistance;
            if (r == 0)
                r = kConflictResistance;
        }
    }
    sources.append(SourceBranch{a, c, voltage, name, r, componentId.isEmpty() ? name : componentId, positivePin,
                                negativePin, currentLimit});
}

} // namespace studio::arduino
