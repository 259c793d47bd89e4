// The motor calls of the robot library.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <cmath>

namespace EV3VmCompiler {

namespace {

// Takes the magnitude at compile time when the converted value is a Float constant, so -90 becomes
// the constant 90 and no instruction is emitted. Otherwise the result comes from an instruction
// emitted by mathFloat.
Operand absolute(Compiler &c, const Operand &value)
{
    const Operand v = convert(c, value, Float);
    if (v.floatConstant)
        return floatConstant(std::fabs(*v.floatConstant));
    return mathFloat(c, 6, v);
}

// Folds a Float constant and emits an instruction otherwise. Unlike absolute it does no conversion
// of its own; angleRun hands it the Float that absolute returned.
Operand negated(Compiler &c, const Operand &value)
{
    if (value.floatConstant)
        return floatConstant(-*value.floatConstant);
    return mathFloat(c, 7, value);
}

// Emits start, wait and stop as one blocking sequence. After the n ports come the speed or power
// at a[n], the time at a[n + 1] and an optional brake flag, which is true when left out.
void timedRun(Compiler &c, const QString &name, const QList<Operand> &a, int n, int mask)
{
    checkArgumentCount(name, a, n + 2, n + 3);
    const Operand time = convert(c, a[n + 1], Int32);
    const Operand brake = boolArgument(c, a, n + 2);
    if (time.intConstant && *time.intConstant < 0)
        fail(tr("отрицательное время мотора"));
    const int skip = newLabel(c);
    // A constant time was checked above, so only a computed one needs tests in the emitted code:
    // an error for a negative value and a jump past the start and the wait for zero.
    if (!time.intConstant) {
        emitRuntimeError(c, 0x66, {time, constant(0)}, negativeMotorTimeError());
        emitBranch(c, 0x6E, skip, {time, constant(0)});
    }
    // With a constant zero neither the start nor the wait is emitted, and the call shrinks to the
    // stop below.
    if (!(time.intConstant && *time.intConstant == 0)) {
        startMotors(c, mask, name == QLatin1String("SetMotorTime"), a[n], true);
        compileWait(c, time);
    }
    // The label stands before the stop, so a run that skips the motion still applies the brake
    // setting.
    placeLabel(c, skip);
    stopMotors(c, mask, brake);
}

// Emits a turn by an angle. Arguments after the n ports are speed, degrees, brake and wait; the
// last two default to true. The sign of the speed is dropped, so direction comes from the sign of
// the degrees alone, combined with the reversed setting of each motor.
void angleRun(Compiler &c, const QString &name, const QList<Operand> &a, int n, int mask)
{
    checkArgumentCount(name, a, n + 2, n + 4);
    const Operand degrees = convert(c, a[n + 1], Float);
    const Operand brake = boolArgument(c, a, n + 2);
    const Operand wait = boolArgument(c, a, n + 3);
    const Operand magnitude = absolute(c, degrees);
    // Clamping comes before the sign is removed: -150 becomes -100 and then 100.
    const Operand speed = absolute(c, clamp(c, convert(c, a[n], Float), -100, 100));
    const int stop = newLabel(c);
    const int done = newLabel(c);
    emitRuntimeError(c, 0x43, {magnitude}, motorValueError());
    // 2147483648 is one more than the largest Int32, so this bound has to be tested before the
    // magnitude is converted to whole steps below.
    emitRuntimeError(c, 0x7B, {magnitude, floatConstant(2147483648.0f)}, motorValueError());
    emitBranch(c, 0x67, stop, {magnitude, floatConstant(0.5f)});
    emitBranch(c, 0x6F, stop, {speed, floatConstant(0)});
    // A constant angle such as 0.7 is refused while compiling, whereas a computed one is handled
    // by the emitted branches to the stop label.
    if (magnitude.floatConstant && *magnitude.floatConstant < 1)
        fail(tr("поворот меньше одного градуса"));
    const Operand steps = convert(c, magnitude, Int32);
    emitBranch(c, 0x6E, stop, {steps, constant(0)});
    c.motorsUsed |= mask;
    const int reversed = reversedMotors(c, mask);
    // With ports A and C in the mask (5) and C reversed (4), forward is 1. The two parts never
    // overlap and together make up the mask; emitStepSpeed emits nothing for an empty part.
    const int forward = mask & ~reversed;
    emit(c, 0xA7, {constant(0), constant(mask), constant(1)});
    const int backward = newLabel(c);
    const int join = newLabel(c);
    // Both powers are computed before the branch, so either path finds them.
    const Operand plus = motorPower(c, speed);
    const Operand minus = motorPower(c, negated(c, speed));
    // Negative degrees take the backward path, which swaps the two powers: forward motors get
    // minus and reversed motors get plus.
    emitBranch(c, 0x67, backward, {degrees, floatConstant(0)});
    emitStepSpeed(c, forward, plus, steps, brake);
    emitStepSpeed(c, reversed, minus, steps, brake);
    emitJump(c, join);
    placeLabel(c, backward);
    emitStepSpeed(c, forward, minus, steps, brake);
    emitStepSpeed(c, reversed, plus, steps, brake);
    placeLabel(c, join);
    // Without the wait flag the program goes on while the motors turn. Both outcomes end at done,
    // because falling into the stop code below would cut the turn short.
    emitBranch(c, 0x41, done, {wait});
    emit(c, 0xAA, {constant(0), constant(mask)});
    emitJump(c, done);
    // Reached only through the branches above, for a turn too small or a speed of zero. The motors
    // are then stopped with the requested brake instead of being given a step command.
    placeLabel(c, stop);
    stopMotors(c, mask, brake);
    placeLabel(c, done);
}

// Takes port, speed, port, speed. Both speeds are set with start off, and one final instruction
// covers both ports, so the first motor does not begin before the second has its speed.
void setMotorSpeedPair(Compiler &c, const QList<Operand> &a)
{
    // Building the mask first also rejects the same port given twice.
    const int mask = motorPortMask({a[0], a[2]}, 2);
    startMotors(c, 1 << motorPort(a[0]), true, a[1], false);
    startMotors(c, 1 << motorPort(a[2]), true, a[3], false);
    emit(c, 0xA6, {constant(0), constant(mask)});
}

// How many motor ports lead the arguments: up to four, and one for a Motor… call.
int leadingMotorPorts(const QString &name, const QList<Operand> &a)
{
    // The first argument counts as a port whatever its type; motorPort rejects it later if it is
    // not one. With (A, B, 50) the result is 2, and a[2] is the first value.
    int n = a.isEmpty() ? 0 : 1;
    while (n < a.size() && a[n].type == MotorPort)
        ++n;
    if (n > 4)
        fail(tr("можно указать до четырёх моторных портов"));
    // The test is case-sensitive and looks at the start of the name, so SetMotorSpeed may take a
    // list while MotorSpeed may not.
    if (n >= 2 && name.startsWith(QLatin1String("Motor")))
        fail(tr("%1 для списка моторов").arg(name));
    return n;
}

// Starts the n motors at a speed or a power; MotorSpeed's value is in degrees a second.
void runMotorList(Compiler &c, const QString &name, const QList<Operand> &a, int n)
{
    const int mask = motorPortMask(a, n);
    Operand value = a[n];
    if (name == QLatin1String("MotorSpeed")) {
        const bool medium = c.motorTypes[motorPort(a[0])] == QLatin1String("medium");
        // Turns degrees a second into the scale startMotors expects: 1050 / 10.5 gives 100, and
        // for a medium motor 1500 / 15 gives 100.
        value = applyOperator(c, QStringLiteral("/"), convert(c, value, Float), floatConstant(medium ? 15.0f : 10.5f));
    }
    const bool speed = name == QLatin1String("SetMotorSpeed") || name == QLatin1String("MotorSpeed");
    startMotors(c, mask, speed, value, true);
}

// The calls on one configured motor: its encoder, whether it is busy, waiting for it.
Operand compileOneMotorCall(Compiler &c, const QString &name, const QList<Operand> &a)
{
    checkArgumentCount(name, a, 1, 1);
    const int port = motorPort(a[0]);
    if (!motorConfigured(c, port))
        fail(tr("мотор не настроен для порта %1").arg(portLetter(port)));
    const int mask = 1 << port;
    if (name == QLatin1String("ResetMotorEncoder") || name == QLatin1String("ResetEncoder")) {
        emit(c, 0xB2, {constant(0), constant(mask)});
        return Operand();
    }
    if (name == QLatin1String("GetMotorEncoder") || name == QLatin1String("Encoder")) {
        const Operand count = allocateVariable(c, Int32);
        emit(c, 0xB3, {constant(0), constant(port), count});
        // The count is read into an Int32 variable, but callers receive a Float.
        return convert(c, count, Float);
    }
    if (name == QLatin1String("IsMotorBusy") || name == QLatin1String("MotorBusy")) {
        const Operand busy = allocateVariable(c, Bool);
        emit(c, 0xA9, {constant(0), constant(mask), busy});
        return busy;
    }
    // Names not matched above end here, with the same instruction angleRun emits for its wait
    // flag.
    emit(c, 0xAA, {constant(0), constant(mask)});
    return Operand();
}

} // namespace

// Entry point for motor calls. It counts the leading ports, checks the argument count for the name
// and hands the rest to a helper. Only calls that produce a value return a filled operand.
Operand compileMotorCall(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (name == QLatin1String("StopAllMotors")) {
        checkArgumentCount(name, a, 0, 1);
        // Mask 15 is 1 + 2 + 4 + 8, the four motor ports. The brake flag is optional and defaults
        // to true.
        emit(c, 0xA3, {constant(0), constant(15), boolArgument(c, a, 0)});
        return Operand();
    }
    // Handled before the leading ports are counted, because here the second port follows a speed
    // and would not be counted.
    if (name == QLatin1String("SetMotorSpeedPair")) {
        checkArgumentCount(name, a, 4, 4);
        setMotorSpeedPair(c, a);
        return Operand();
    }
    const int n = leadingMotorPorts(name, a);
    if (name == QLatin1String("StopMotor")) {
        checkArgumentCount(name, a, n, n + 1);
        const Operand brake = boolArgument(c, a, n);
        stopMotors(c, motorPortMask(a, n), brake);
        return Operand();
    }
    if (name == QLatin1String("SetMotorSpeed") || name == QLatin1String("SetMotorPower")
        || name == QLatin1String("Motor") || name == QLatin1String("MotorSpeed")) {
        checkArgumentCount(name, a, n + 1, n + 1);
        runMotorList(c, name, a, n);
        return Operand();
    }
    if (name == QLatin1String("SetMotorTime") || name == QLatin1String("MotorTime")) {
        checkArgumentCount(name, a, n + 2, n + 3);
        timedRun(c, name, a, n, motorPortMask(a, n));
        return Operand();
    }
    if (name == QLatin1String("SetMotorDegrees") || name == QLatin1String("MotorDegrees")) {
        checkArgumentCount(name, a, n + 2, n + 4);
        angleRun(c, name, a, n, motorPortMask(a, n));
        return Operand();
    }
    return compileOneMotorCall(c, name, a);
}

} // namespace EV3VmCompiler
