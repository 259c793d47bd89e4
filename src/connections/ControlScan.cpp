/*
 * Unpacks a control scan from JSON and runs it one step per call. parseControlScan checks sizes
 * and timing and fills the scan; evaluateControlScanStep then runs the instruction list and counts
 * stepsLeft down. Instruction k leaves its value in register k, so operands can only name earlier
 * results. Registers start from zero in each step; the scan itself carries only the countdown and,
 * after the last step, the results. Sensors and motors are reached solely through the
 * ControlScanCall passed in.
 */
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
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. 3.0 gives 3, while 2.5 gives the fallback.
    if (!std::isfinite(d) || std::floor(d) != d || d < -2147483648.0 || d > 2147483647.0)
        return fallback;
    return int(d);
}

using Registers = std::array<double, ControlScan::MaxInstructions>;

// A call of the robot; its error text, if any, goes to error.
bool callRobot(const ControlScanCall &call, const QString &op, const QJsonArray &args, QJsonValue &reply,
               QString *error)
{
    QString text;
    // The text is collected locally, so failure is detected even when the caller passes a null
    // error.
    reply = call(op, args, &text);
    if (text.isEmpty())
        return true;
    if (error)
        *error = text;
    return false;
}

// x op y for + - * /; false on a division by zero.
bool arithmetic(QChar op, double x, double y, double &value)
{
    const char sign = op.toLatin1();
    if (sign == '/' && y == 0)
        return false;
    value = sign == '+' ? x + y : sign == '-' ? x - y : sign == '*' ? x * y : x / y;
    return true;
}

// One instruction on the first count registers: its value, or false when it is not one of a scan.
bool evaluateInstruction(const ControlScan &scan, const QJsonArray &instruction, const Registers &registers, int count,
                         const ControlScanCall &call, double &value, QString *error)
{
    // Only registers already written in this step count as operands; an instruction can't refer to
    // itself or to a later one.
    const auto exists = [count](int index) { return index >= 0 && index < count; };
    const QString op = instruction.at(0).toString();
    const int a = wholeOr(instruction.at(1));
    const int b = instruction.size() > 2 ? wholeOr(instruction.at(2)) : -1;
    value = 0;
    if (op == QLatin1String("light")) {
        QJsonValue reading;
        if (!callRobot(call, QStringLiteral("read"), QJsonArray{a, QStringLiteral("light")}, reading, error)
            || !reading.isDouble())
            return false;
        value = reading.toDouble();
        return true;
    }
    if (op == QLatin1String("num")) {
        if (!instruction.at(1).isDouble())
            return false;
        value = instruction.at(1).toDouble();
        return true;
    }
    if (op == QLatin1String("in")) {
        if (a < 0 || a >= scan.inputs.size() || !scan.inputs.at(a).isDouble())
            return false;
        value = scan.inputs.at(a).toDouble();
        return true;
    }
    // A motor instruction reads its power from register b and leaves 0 in its own register, which
    // keeps later register numbers aligned with instruction positions.
    if (op == QLatin1String("motor")) {
        QJsonValue ignored;
        return exists(b)
               && callRobot(call, QStringLiteral("motor"), QJsonArray{a, registers[size_t(b)]}, ignored, error);
    }
    if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/"))
        return exists(a) && exists(b) && arithmetic(op.at(0), registers[size_t(a)], registers[size_t(b)], value);
    return false;
}

// The registers the outputs name, after the last step.
bool collectResults(ControlScan &scan, const Registers &registers, int count)
{
    for (const QJsonValue &output : std::as_const(scan.outputs)) {
        const int k = wholeOr(output);
        if (k < 0 || k >= count)
            return false;
        scan.results.append(registers[size_t(k)]);
    }
    return true;
}

} // namespace

bool parseControlScan(ControlScan &scan, const QJsonArray &args)
{
    // Resetting first means every refusal leaves period at 0, so isActive() is false.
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
    // The negated form also refuses NaN. The small excess over 0.016 absorbs rounding: 4 steps of
    // 0.004 pass, 5 steps (0.02) don't.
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

// Call this only while stepsLeft is above zero. For example, num 2, num 3, * 0 1 fills registers 0
// to 2 with 2, 3 and 6, and an output of 2 then yields 6. A failure returns before the countdown,
// but motor calls already made in that step stay made.
bool evaluateControlScanStep(ControlScan &scan, const ControlScanCall &call, QString *error)
{
    Registers registers{};
    int count = 0;
    for (const QJsonValue &entry : std::as_const(scan.instructions)) {
        if (count >= ControlScan::MaxInstructions || !entry.isArray())
            return false;
        const QJsonArray instruction = entry.toArray();
        if (instruction.size() < 2 || instruction.size() > 3)
            return false;
        double value = 0;
        // Infinite or NaN values stop the scan here, so a later motor call never receives one from
        // a register.
        if (!evaluateInstruction(scan, instruction, registers, count, call, value, error) || !std::isfinite(value))
            return false;
        registers[size_t(count++)] = value;
    }
    if (--scan.stepsLeft != 0)
        return true;
    return collectResults(scan, registers, count);
}

} // namespace studio
