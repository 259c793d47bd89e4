#include "connections/ControlScan.h"

#include <array>
#include <cmath>

namespace studio {

namespace {

// An index or port: a whole JSON number, else -1.
int wholeOr(const QJsonValue &value, int fallback = -1)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return fallback;
    return int(d);
}

} // namespace

bool parseControlScan(ControlScan &scan, const QJsonArray &args)
{
    scan = ControlScan();
    if (args.size() != 5)
        return false;
    const double period = args.at(0).isDouble() ? args.at(0).toDouble() : 0.0;
    const int steps = wholeOr(args.at(1), 0);
    const QJsonArray instructions = args.at(2).toArray();
    const QJsonArray inputs = args.at(3).toArray();
    const QJsonArray outputs = args.at(4).toArray();
    if (steps < 1 || steps > ControlScan::MaxSteps)
        return false;
    if (!(period >= 0.001 && period <= 0.004) || steps * period > 0.016001)
        return false;
    if (instructions.isEmpty() || instructions.size() > ControlScan::MaxInstructions
        || inputs.size() > ControlScan::MaxInputs || outputs.size() > ControlScan::MaxOutputs)
        return false;
    scan.period = period;
    scan.stepsLeft = steps;
    scan.instructions = instructions;
    scan.inputs = inputs;
    scan.outputs = outputs;
    return true;
}

bool evaluateControlScanStep(ControlScan &scan, const ControlScanCall &call, QString *error)
{
    std::array<double, ControlScan::MaxInstructions> registers{};
    int count = 0;
    const auto exists = [&count](int index) { return index >= 0 && index < count; };
    for (const QJsonValue &entry : std::as_const(scan.instructions)) {
        if (count >= ControlScan::MaxInstructions || !entry.isArray())
            return false;
        const QJsonArray instruction = entry.toArray();
        if (instruction.size() < 2 || instruction.size() > 3)
            return false;
        const QString op = instruction.at(0).toString();
        const int a = wholeOr(instruction.at(1));
        const int b = instruction.size() > 2 ? wholeOr(instruction.at(2)) : -1;
        double value = 0;
        if (op == QLatin1String("light")) {
            QString text;
            const QJsonValue reading = call(QStringLiteral("read"), QJsonArray{a, QStringLiteral("light")}, &text);
            if (!text.isEmpty()) {
                if (error)
                    *error = text;
                return false;
            }
            if (!reading.isDouble())
                return false;
            value = reading.toDouble();
        } else if (op == QLatin1String("num")) {
            if (!instruction.at(1).isDouble())
                return false;
            value = instruction.at(1).toDouble();
        } else if (op == QLatin1String("in")) {
            if (a < 0 || a >= scan.inputs.size() || !scan.inputs.at(a).isDouble())
                return false;
            value = scan.inputs.at(a).toDouble();
        } else if (op == QLatin1String("motor")) {
            if (!exists(b))
                return false;
            QString text;
            call(QStringLiteral("motor"), QJsonArray{a, registers[size_t(b)]}, &text);
            if (!text.isEmpty()) {
                if (error)
                    *error = text;
                return false;
            }
        } else if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*")
                   || op == QLatin1String("/")) {
            if (!exists(a) || !exists(b))
                return false;
            const double x = registers[size_t(a)];
            const double y = registers[size_t(b)];
            const char sign = op.at(0).toLatin1();
            if (sign == '/' && y == 0)
                return false;
            value = sign == '+' ? x + y : sign == '-' ? x - y : sign == '*' ? x * y : x / y;
        } else {
            return false;
        }
        if (!std::isfinite(value))
            return false;
        registers[size_t(count++)] = value;
    }
    if (--scan.stepsLeft != 0)
        return true;
    for (const QJsonValue &output : std::as_const(scan.outputs)) {
        const int k = wholeOr(output);
        if (!exists(k))
            return false;
        scan.results.append(registers[size_t(k)]);
    }
    return true;
}

} // namespace studio
