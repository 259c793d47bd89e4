/*
 * Checks part parameters and stamps resistors, sources and diodes by pin name. A stamp function
 * can call checkParameter first, which leaves a message in the solution on failure, and then the
 * stamp helpers, which pass conductances and currents to the context's callbacks. The last
 * function tells the solver which parts have their state reads tracked one by one.
 */
#include "arduino/models/ModelStamps.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelParameters.h"
#include "core/Localization.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

bool parameterValid(const QJsonObject &parameters, const QString &key, bool allowZero, double fallback)
{
    const QJsonValue raw = parameters.value(key);
    const double value = parameterNumber(parameters, key, fallback);
    // A missing key is fine, but then the fallback itself must pass the range test. A key holding
    // null, a string or a boolean fails even when the fallback would pass.
    const bool typed = raw.isUndefined() || raw.isDouble();
    // A NaN or infinite fallback is refused by the finite test, whatever the range says.
    const bool ranged = allowZero ? value >= 0 : value > 0;
    return typed && std::isfinite(value) && ranged;
}

// On success an earlier message stays as it was; on failure it is replaced.
bool checkParameter(const CircuitModelContext &context, const QString &key, bool allowZero, double fallback)
{
    if (parameterValid(*context.parameters, key, allowZero, fallback))
        return true;
    context.solution->message = Localization::tr("Недопустимый параметр «%1» у детали «%2».")
                                    .arg(key, Localization::translate(context.definition->title));
    return false;
}

bool hasPin(const CircuitModelContext &context, const QString &name)
{
    // Size and first letter first: most names differ there, and the full
    // comparison is a call.
    const qsizetype size = name.size();
    // front() must not be called on an empty string, hence the size tests here and in the loop.
    const QChar first = size > 0 ? name.front() : QChar();
    for (const PinDefinition &p : context.definition->pins) {
        if (p.name.size() == size && (size == 0 || p.name.front() == first) && p.name == name)
            return true;
    }
    return false;
}

void stampResistor(const CircuitModelContext &context, const QString &a, const QString &b, double ohms)
{
    // A part lacking either pin gets no stamp. Zero or negative ohms count as 0.01, so the
    // conductance is at most 100.
    if (hasPin(context, a) && hasPin(context, b))
        context.stampConductance(a, b, 1.0 / std::max(ohms, 0.01));
}

void stampSource(const CircuitModelContext &context, const QString &a, const QString &b, double volts, double ohms)
{
    if (!hasPin(context, a) || !hasPin(context, b))
        return;
    // The two stamps together carry (Vab - volts) * g: for 9 V behind 3 ohms that is 3 A with a
    // and b shorted and none at 9 V.
    const double g = 1.0 / std::max(ohms, 0.01);
    context.stampConductance(a, b, g);
    context.stampCurrent(a, b, -volts * g);
}

void stampDiode(const CircuitModelContext &context, const QString &a, const QString &b, double forward, double ohms)
{
    if (context.voltageBetween(a, b) > forward) {
        context.stampConductance(a, b, 1.0 / ohms);
        context.stampCurrent(a, b, -forward / ohms);
    } else {
        // Below the threshold a tiny conductance of 1e-10 still ties the pins together, so a
        // blocked diode is not a full break.
        stampResistor(context, a, b, 1e10);
    }
}

// Answers true only when both the type and the model's family prefix fit. Before adding a type,
// make sure its stamps read state through stampStateValue alone; otherwise the solver would miss a
// change that matters to them.
bool stampStateTracked(const CircuitComponent &component, const ComponentDefinition &definition)
{
    // The I2C displays (the pulled-down SDA of an acknowledge) and the
    // PCF8574 (latch, acknowledge, interrupt).
    const QString &type = component.type;
    if (type == QLatin1String("lcd-16x2-i2c") || type == QLatin1String("seven-segment-four"))
        return definition.model.startsWith(QLatin1String("peripheral-"));
    if (type == QLatin1String("ic-pcf8574"))
        return definition.model.startsWith(QLatin1String("digital-"));
    return false;
}

} // namespace studio::arduino
