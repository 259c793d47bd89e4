/*
 * Lets models address pins by handle: a name is looked up once, and later reads and stamps go to
 * the sink when there is one, else to the name callbacks. The sink receives handles unchecked and
 * must cope with invalid ones itself, while the callback path filters them out here.
 */
#include "arduino/circuit/ModelContext.h"

#include "arduino/components/ComponentDefinition.h"

namespace studio::arduino {

PinHandle CircuitModelContext::pinHandle(const QString &name) const
{
    if (!definition)
        return {};
    const QList<PinDefinition> &pins = definition->pins;
    for (qsizetype i = 0; i < pins.size(); ++i) {
        if (pins.at(i).name == name)
            return {int(i)};
    }
    return {};
}

const QString &CircuitModelContext::pinName(PinHandle pin) const
{
    // Checks neither the definition nor the range, so callers test valid() first and the handle
    // must come from this same definition.
    return definition->pins.at(pin.place).name;
}

double CircuitModelContext::potentialAt(PinHandle pin) const
{
    if (sink)
        return sink->potential(pin);
    return pin.valid() ? potential(pinName(pin)) : 0.0;
}

void CircuitModelContext::stampConductanceAt(PinHandle a, PinHandle b, double siemens) const
{
    if (sink)
        sink->conductance(a, b, siemens);
    else if (a.valid() && b.valid())
        stampConductance(pinName(a), pinName(b), siemens);
}

void CircuitModelContext::stampCurrentAt(PinHandle a, PinHandle b, double amperes) const
{
    if (sink)
        sink->current(a, b, amperes);
    else if (a.valid() && b.valid())
        stampCurrent(pinName(a), pinName(b), amperes);
}

void CircuitModelContext::stampControlledCurrentAt(PinHandle from, PinHandle to, PinHandle plus, PinHandle minus,
                                                   double siemens) const
{
    // On the callback path, one invalid handle among the four drops the whole stamp.
    if (sink)
        sink->controlledCurrent(from, to, plus, minus, siemens);
    else if (from.valid() && to.valid() && plus.valid() && minus.valid())
        stampControlledCurrent(pinName(from), pinName(to), pinName(plus), pinName(minus), siemens);
}

} // namespace studio::arduino
