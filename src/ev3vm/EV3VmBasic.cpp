// The BASIC runtime calls: motors, sensors, screen, texts, arrays, vectors,
// program flow, sound, buttons and random numbers.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <cmath>

namespace EV3VmCompiler {

namespace {

// Only an integer constant 1 known at compile time counts as set. A flag computed at run time, or
// given as the float constant 1.0, counts as not set, because the choice decides which bytecode is
// emitted at all.
bool flagSet(const Operand &o)
{
    return o.intConstant && *o.intConstant == 1;
}

// Emits the display refresh behind a run-time test of lcdUpdate. The test has to be in the
// bytecode, since a hold may be switched on or off on another path of the running program. Each
// drawing command ends with this step.
void lcdUpdateStep(Compiler &c)
{
    const int skip = newLabel(c);
    emitBranch(c, 0x41, skip, {c.lcdUpdate});
    emit(c, 0x84, {constant(0)});
    placeLabel(c, skip);
}

// Encodes a literal at once, so that it has both its bytes and its textSize. Callers pass it
// straight to emit or add its size up for allocateText, and both need those fields filled.
Operand readyText(const QString &text)
{
    return requireBasicText(textConstant(text));
}

// Samples the motor's count and the clock twice around a short wait, then works out turned * 1000
// / (elapsed * k) as a percentage. With k = 10.5, 21 counts in an elapsed time of 20 give 21000 /
// 210 = 100. The call therefore holds the program up for the length of the wait.
Operand basicSpeed(Compiler &c, const QList<Operand> &a)
{
    const int port = motorPort(a.value(0));
    const Operand count1 = allocateVariable(c, Int32);
    const Operand count2 = allocateVariable(c, Int32);
    const Operand time1 = allocateVariable(c, Int32);
    const Operand time2 = allocateVariable(c, Int32);
    emit(c, 0xB3, {constant(0), constant(port), count1});
    emit(c, 0x87, {time1});
    compileWait(c, constant(20));
    emit(c, 0xB3, {constant(0), constant(port), count2});
    // The clock is read again instead of taking the wait as exactly 20, because a longer pause
    // would otherwise show up as a higher speed.
    emit(c, 0x87, {time2});
    const Operand turned = applyOperator(c, QStringLiteral("-"), count2, count1);
    const Operand elapsed = applyOperator(c, QStringLiteral("-"), time2, time1);
    // A port whose type is not "medium", one with no type set included, uses the 10.5 scale.
    const float k = c.motorTypes[port] == QLatin1String("medium") ? 15.0f : 10.5f;
    const Operand scaled = applyOperator(c, QStringLiteral("*"), elapsed, floatConstant(k));
    const Operand rate = applyOperator(c, QStringLiteral("*"), turned, floatConstant(1000.0f));
    const Operand quotient = applyOperator(c, QStringLiteral("/"), rate, scaled);
    return clamp(c, quotient, -100, 100);
}

Operand basicDelay(Compiler &c, const Operand &t)
{
    // 2147483520 is the largest float below 2^31; the next one, 2147483648, no longer fits Int32.
    // The clamp therefore has to come before the conversion. A negative delay becomes 0.
    const Operand d = clamp(c, t, 0, 2147483520.0f);
    compileWait(c, convert(c, d, Int32));
    return Operand();
}

} // namespace

namespace {

// The turn given as such: outside -100 … 100, or not a number, it is an error.
Operand syncGivenTurn(Compiler &c, const Operand &turn)
{
    // The not-a-number test must stand on its own, since a NaN fails both range comparisons and
    // would pass them unnoticed. The upper test rejects values equal to its bound as well, so the
    // bound is the first float above 100 and a turn of exactly 100 is still accepted.
    const QString invalid = QStringLiteral("Invalid steer turn");
    emitRuntimeError(c, 0x43, {turn}, invalid);
    emitRuntimeError(c, 0x67, {turn, floatConstant(-100.0f)}, invalid);
    emitRuntimeError(c, 0x7B, {turn, floatConstant(100.00001f)}, invalid);
    return turn;
}

// Two motor speeds as the faster one's speed and the turn that steers by both.
void syncSpeedsAsTurn(Compiler &c, const Operand &second, Operand &speed, Operand &turn)
{
    // On entry speed is the first motor's speed, already clamped by the caller; on return it is
    // the faster motor's speed, and turn is 50 * (1 - slower / faster), negated when the second
    // motor leads. Speeds 60 and 30 give speed 60 and turn 25; 30 and 60 give 60 and -25; 50 and
    // -50 give 50 and 100.
    const Operand s1 = convert(c, speed, Float);
    const Operand s2 = convert(c, clamp(c, second, -100, 100), Float);
    // Either speed not a number would steer by a turn that is none.
    emitRuntimeError(c, 0x43, {s1}, motorValueError());
    emitRuntimeError(c, 0x43, {s2}, motorValueError());
    // Both results need variables of their own, because which branch fills them is known only at
    // run time. The old speed lives on in s1.
    speed = allocateVariable(c, Float);
    turn = allocateVariable(c, Float);
    const int firstLeads = newLabel(c);
    const int done = newLabel(c);
    const int straight = newLabel(c);
    const Operand abs2 = mathFloat(c, 6, s2);
    const Operand abs1 = mathFloat(c, 6, s1);
    // Equal magnitudes count as the first motor leading. The other branch is thus entered only
    // when the second speed is larger in magnitude, so its division by s2 can never be by zero.
    const Operand firstFaster = compare(c, 0x58, abs1, abs2);
    emitBranch(c, 0x42, firstLeads, {firstFaster});
    store(c, s2, speed);
    store(c,
          applyOperator(
              c, QStringLiteral("*"),
              applyOperator(c, QStringLiteral("-"), floatConstant(1.0f), applyOperator(c, QStringLiteral("/"), s1, s2)),
              floatConstant(-50.0f)),
          turn);
    emitJump(c, done);
    placeLabel(c, firstLeads);
    store(c, s1, speed);
    // Turn is set to 0 before the division, so that two speeds of 0 leave with a defined turn and
    // skip 0 / 0.
    store(c, floatConstant(0), turn);
    emitBranch(c, 0x6F, straight, {s1, floatConstant(0)});
    store(c,
          applyOperator(
              c, QStringLiteral("*"),
              applyOperator(c, QStringLiteral("-"), floatConstant(1.0f), applyOperator(c, QStringLiteral("/"), s2, s1)),
              floatConstant(50.0f)),
          turn);
    placeLabel(c, straight);
    placeLabel(c, done);
}

// The degrees to turn, checked; a zero amount branches to stop.
Operand syncDegrees(Compiler &c, const Operand &degrees, int stop)
{
    // The sign is dropped and the amount rounded to whole degrees: -89.6 becomes 90, and 0.4
    // becomes 0, which takes the stop branch. The direction comes from the speed alone.
    const Operand amount = mathFloat(c, 5, mathFloat(c, 6, degrees));
    emitRuntimeError(c, 0x43, {amount}, motorValueError());
    // 2^31 is the first float that does not fit Int32, so this check has to run before the
    // conversion below.
    emitRuntimeError(c, 0x7B, {amount, floatConstant(2147483648.0f)}, motorValueError());
    const Operand step = convert(c, amount, Int32);
    // A step of 0 is what compileBasicMotorSync passes on purpose when no distance applies. A
    // computed 0 must therefore never reach the start command, or a move of no degrees would be
    // taken for one without a limit.
    emitBranch(c, 0x6E, stop, {step, constant(0)});
    return step;
}

// Sets the motors' polarity, then starts them together.
void startSyncedMotors(Compiler &c, int mask, int reversedMask, const Operand &power, const Operand &turn,
                       const Operand &step, const Operand &brake)
{
    // Both directions are written out, so that a polarity left by an earlier command does not
    // carry over. With mask 6 and reversedMask 2, motor bit 2 gets -1 and motor bit 4 gets 1. A
    // group with no motors emits nothing.
    if (reversedMask)
        emit(c, 0xA7, {constant(0), constant(reversedMask), constant(-1)});
    if (mask & ~reversedMask)
        emit(c, 0xA7, {constant(0), constant(mask & ~reversedMask), constant(1)});
    // The ports are added to those already noted for the whole program, not put in their place.
    c.motorsUsed |= mask;
    emit(c, 0xB0, {constant(0), constant(mask), power, convert(c, mathFloat(c, 5, turn), Int16), step, brake});
}

} // namespace

// Arguments: two ports, the first speed, then a turn or a second speed as flag a[4] decides, flag
// a[5] for running without a distance, the degrees, the brake and flag a[8] for waiting. The
// emitted code either starts both motors together or, when the power or the degrees come to 0,
// jumps to a stop.
Operand compileBasicMotorSync(Compiler &c, const QList<Operand> &a)
{
    checkArgumentCount(QStringLiteral("BasicMotorSync"), a, 9, 9);
    const int mask = motorPortMask({a[0], a[1]}, 2);
    const int reversedMask = reversedMotors(c, mask);
    Operand speed = clamp(c, a[2], -100, 100);
    const Operand second = convert(c, a[3], Float);
    Operand turn;
    if (flagSet(a[4]))
        turn = syncGivenTurn(c, second);
    else
        syncSpeedsAsTurn(c, second, speed, turn);
    const Operand brake = convert(c, a[7], Bool);
    const int stop = newLabel(c);
    const int end = newLabel(c);
    const Operand power = motorPower(c, speed);
    // A zero power is found only at run time, so the stop path is emitted in any case. It also
    // serves syncDegrees, which branches to the same label.
    emitBranch(c, 0x41, stop, {power});
    Operand step = constant(0, Int32);
    if (!flagSet(a[5]))
        step = syncDegrees(c, a[6], stop);
    startSyncedMotors(c, mask, reversedMask, power, turn, step, brake);
    // The wait belongs to the start path only; the stop path begins after it and goes straight on.
    if (flagSet(a[8]))
        emit(c, 0xAA, {constant(0), constant(mask)});
    emitJump(c, end);
    placeLabel(c, stop);
    stopMotors(c, mask, brake);
    placeLabel(c, end);
    return Operand();
}

Operand compileBasicMotor(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (name == QLatin1String("BasicMotorSync"))
        return compileBasicMotorSync(c, a);
    // One to four ports come first, followed by speed, angle and one last argument, hence the
    // indexes counted from the end. The angle's own sign is dropped and the speed's sign put on
    // it: speed -40 with angle 90 passes -90 degrees on. The speed itself goes to SetMotorDegrees
    // as given.
    if (name == QLatin1String("BasicMotorMove")) {
        checkArgumentCount(name, a, 4, 7);
        const qsizetype n = a.size();
        const Operand speed = convert(c, a[n - 3], Float);
        const Operand angle = mathFloat(c, 5, mathFloat(c, 6, a[n - 2]));
        // The run-time check is left out only when the speed is a constant known to be a number.
        // Otherwise it is needed, because a NaN is not below 0 and would silently take the
        // positive branch.
        if (!(speed.floatConstant && !std::isnan(*speed.floatConstant)))
            emitRuntimeError(c, 0x43, {speed}, motorValueError());
        const Operand signedAngle = allocateVariable(c, Float);
        const int negative = newLabel(c);
        const int done = newLabel(c);
        emitBranch(c, 0x67, negative, {speed, floatConstant(0)});
        store(c, angle, signedAngle);
        emitJump(c, done);
        placeLabel(c, negative);
        store(c, mathFloat(c, 7, angle), signedAngle);
        placeLabel(c, done);
        QList<Operand> arguments = a;
        arguments[n - 2] = signedAngle;
        return compileMotorCall(c, QStringLiteral("SetMotorDegrees"), arguments);
    }
    // For the remaining calls every argument is a port, so the mask is built from the whole list
    // before the name is looked at.
    const int mask = motorPortMask(a, int(a.size()));
    if (name == QLatin1String("BasicMotorReset")) {
        emit(c, 0xB2, {constant(0), constant(mask)});
        return Operand();
    }
    if (name == QLatin1String("BasicMotorWait")) {
        emit(c, 0xAA, {constant(0), constant(mask)});
        return Operand();
    }
    if (name == QLatin1String("BasicMotorBusy")) {
        const Operand busy = allocateVariable(c, Bool);
        emit(c, 0xA9, {constant(0), constant(mask), busy});
        return busy;
    }
    if (name == QLatin1String("BasicMotorSpeed")) {
        checkArgumentCount(name, a, 1, 1);
        return basicSpeed(c, a);
    }
    fail(name);
}

// Emits code that finds out which sensor is plugged in and keeps the answer in the port's
// deviceTypeVar, so later reads skip the search. The variable must have been reserved beforehand;
// without it compilation fails.
Operand detectSensorType(Compiler &c, int port)
{
    const Operand t = c.sensors[port].deviceTypeVar;
    if (t.encoding.isEmpty())
        fail(tr("режим датчика S%1").arg(port + 1));
    const Operand tries = allocateVariable(c, Int32);
    const Operand mode = allocateVariable(c, Int8);
    const int retry = newLabel(c);
    const int known = newLabel(c);
    // Any value other than 0 counts as already detected.
    emitBranch(c, 0x42, known, {t});
    // The counter allows 16 reads with a wait of 20 after each of the first 15. When the 16th also
    // finds no known kind, tries reaches 0 and the program ends with the error.
    store(c, constant(16), tries);
    placeLabel(c, retry);
    emit(c, 0x99, {constant(5), constant(0), constant(port), t, mode});
    // Only a device type from basicSensorKinds ends the search; any other answer is read again.
    for (const QString &kind : basicSensorKinds())
        emitBranch(c, 0x6C, known, {t, constant(sensorModes(kind)->deviceType)});
    emit(c, 0x16, {tries, constant(1), tries});
    emitRuntimeError(c, 0x6E, {tries, constant(0)}, QStringLiteral("Sensor not found"));
    compileWait(c, constant(20));
    emitJump(c, retry);
    placeLabel(c, known);
    return t;
}

Operand compileBasicSensor(Compiler &c, const QString &name, const QList<Operand> &a)
{
    checkArgumentCount(name, a, 1, 2);
    const int port = sensorPortIndex(a[0]);
    // The mode lives in a run-time variable. Setting it only stores the number, and the sensor is
    // not addressed until the next read, which compares this variable with the modes it knows.
    const Operand m = sensorModeVariable(c, port);
    if (name == QLatin1String("BasicSensorGetMode"))
        return m;
    if (name == QLatin1String("BasicSensorSetMode")) {
        checkArgumentCount(name, a, 2, 2);
        store(c, a[1], m);
        return Operand();
    }
    // Asks the device directly and once: it neither waits for a sensor to appear nor fills the
    // variable that detectSensorType keeps.
    if (name == QLatin1String("BasicSensorType")) {
        const Operand type = allocateVariable(c, Int8);
        const Operand mode = allocateVariable(c, Int8);
        emit(c, 0x99, {constant(5), constant(0), constant(port), type, mode});
        return type;
    }
    // A configured type is checked for being known, but does not narrow the code below, which
    // still goes by the type detected at run time.
    const QString &configured = c.sensors[port].type;
    if (!configured.isEmpty() && configured != QLatin1String("none") && !sensorModes(configured))
        fail(tr("тип датчика S%1").arg(port + 1));
    const bool percent = name == QLatin1String("BasicSensorPercent");
    // Percent reads always take the first value. Otherwise the index is optional, defaults to 0
    // and must be a constant, as it selects which reads are emitted.
    const int index = percent ? 0 : requireConstant(a.value(1, constant(0)), name, 0, 2);
    const Operand t = detectSensorType(c, port);
    const Operand result = allocateVariable(c, Float);
    const int finished = newLabel(c);
    // A mode BASIC does not read ends the program, as the desktop and brick builds do.
    const QString unreadMode = QStringLiteral("Sensor mode not read");
    // Neither the sensor nor its mode is known at compile time, so each read call emits a chain of
    // comparisons over all kinds and their modes. The matching case stores into the shared result
    // and jumps to finished. Code size therefore grows with every read call in the program.
    for (const QString &kind : basicSensorKinds()) {
        const SensorTypeInfo *info = sensorModes(kind);
        const int nextKind = newLabel(c);
        emitBranch(c, 0x70, nextKind, {t, constant(info->deviceType)});
        for (const SensorModeInfo &mode : info->modes) {
            // The modes left out here get no case of their own and so end in the unread-mode error
            // when selected.
            if ((kind == QLatin1String("color") && mode.mode == 3)
                || (kind == QLatin1String("ultrasonic") && mode.mode == 2)
                || (kind == QLatin1String("ir") && mode.mode != 0))
                continue;
            // The index matters only for modes with several values; a mode with one value ignores
            // it and reads value 0. An index past the end of a longer mode emits no case and leads
            // to the error.
            const bool several = mode.valueCount > 1;
            if (several && index >= mode.valueCount)
                continue;
            const int nextMode = newLabel(c);
            emitBranch(c, 0x72, nextMode, {m, constant(mode.mode)});
            Operand value = readSensor(c, port, mode, several ? index : 0, true, kind);
            if (kind == QLatin1String("touch")) {
                // Going through Bool turns any non-zero reading into exactly 1, so the result is 0
                // or 1, or 0 or 100 as a percentage.
                value = convert(c, convert(c, value, Bool), Float);
                if (percent)
                    value = applyOperator(c, QStringLiteral("*"), value, floatConstant(100.0f));
            } else if (kind == QLatin1String("ultrasonic") && mode.mode == 0 && percent) {
                // The factor is 100 / 255: a reading of 51 gives 20, 255 gives 100, and anything
                // higher is held at 100.
                value = clamp(c, applyOperator(c, QStringLiteral("*"), value, floatConstant(0.39215687f)), 0, 100);
            }
            store(c, value, result);
            emitJump(c, finished);
            placeLabel(c, nextMode);
        }
        emitRuntimeError(c, 0x40, {}, unreadMode);
        placeLabel(c, nextKind);
    }
    // Reached when the type matches no kind, which can happen because detectSensorType accepts any
    // non-zero value already in the variable.
    emitRuntimeError(c, 0x40, {}, unreadMode);
    placeLabel(c, finished);
    return result;
}

// Drawing calls emit their command and then lcdUpdateStep. BasicLcdHold clears the flag that step
// tests, so drawings pile up unseen until BasicLcdUpdate sets it again and refreshes once by
// itself.
Operand compileBasicLcd(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (c.lcdUpdate.encoding.isEmpty())
        fail(name);
    if (name == QLatin1String("BasicLcdHold")) {
        store(c, constant(0, Bool), c.lcdUpdate);
        return Operand();
    }
    if (name == QLatin1String("BasicLcdUpdate")) {
        store(c, constant(1, Bool), c.lcdUpdate);
        emit(c, 0x84, {constant(0)});
        return Operand();
    }
    if (name == QLatin1String("BasicLcdClear")) {
        emit(c, 0x84, {constant(19), constant(0), constant(0), constant(0)});
        lcdUpdateStep(c);
        return Operand();
    }
    if (name == QLatin1String("BasicLcdText")) {
        checkArgumentCount(name, a, 5, 5);
        // Colour and font must be known at compile time, and 1 is the only colour accepted for
        // text.
        const qint32 colour = requireConstant(convert(c, a[0], Int32), name, 1, 1);
        const qint32 font = requireConstant(convert(c, a[3], Int32), name, 0, 3);
        const Operand text = requireBasicText(a[4]);
        emit(c, 0x84, {constant(17), constant(font)});
        emit(c, 0x84, {constant(5), constant(colour), convert(c, a[1], Int16), convert(c, a[2], Int16), text});
        // The font choice outlasts the text command, so it is put back to 0 for whatever is drawn
        // next.
        emit(c, 0x84, {constant(17), constant(0)});
        lcdUpdateStep(c);
        return Operand();
    }
    // Sub-command and the number of arguments each shape takes.
    static const QHash<QString, std::pair<int, int>> shapes = {
        {"BasicLcdPixel", {2, 3}},       {"BasicLcdLine", {3, 5}},     {"BasicLcdCircle", {4, 4}},
        {"BasicLcdFillCircle", {24, 4}}, {"BasicLcdFillRect", {9, 5}}, {"BasicLcdRect", {10, 5}},
        {"BasicLcdInvert", {16, 4}}};
    const auto it = shapes.constFind(name);
    if (it == shapes.constEnd())
        fail(name);
    checkArgumentCount(name, a, it->second, it->second);
    QList<Operand> operands = {constant(it->first)};
    int first = 0;
    // BasicLcdInvert takes no colour, so all its arguments are coordinates and the loop below
    // starts at 0. For the other shapes the first argument is the colour: BasicLcdRect emits
    // sub-command 10, the colour and four coordinates.
    if (name != QLatin1String("BasicLcdInvert")) {
        const Operand colour = convert(c, convert(c, a[0], Int32), Bool);
        // A circle outline is accepted only with a colour known at compile time to be 1.
        if (name == QLatin1String("BasicLcdCircle") && !(colour.intConstant && *colour.intConstant == 1))
            fail(name);
        operands.append(colour);
        first = 1;
    }
    for (int i = first; i < a.size(); ++i)
        operands.append(convert(c, a[i], Int16));
    emit(c, 0x84, operands);
    lcdUpdateStep(c);
    return Operand();
}

// Gives back a text operand with encoding and textSize set, which the callers need to size their
// buffers. A constant not yet encoded is checked and encoded here; a text already encoded passes
// as it is, and anything else fails.
Operand requireBasicText(const Operand &operand)
{
    Operand o = operand;
    if (o.textConstant && o.encoding.isEmpty()) {
        const QByteArray bytes = o.textConstant->toUtf8();
        bool printable = bytes.size() <= 512;
        // The cast matters where char is signed. Letters outside ASCII become UTF-8 bytes of 128
        // and above, so they fail the same test as control characters.
        for (char ch : bytes)
            printable = printable && uchar(ch) >= 32 && uchar(ch) <= 126;
        if (!printable)
            fail(tr("текст дисплея содержит символы вне стандартного шрифта EV3"));
        // textSize counts the closing zero byte: "Go" has size 3.
        o.textSize = int(bytes.size()) + 1;
        o.encoding = QByteArray("\x84", 1) + bytes + QByteArray(1, '\0');
    }
    // A size of 0 means the length is not known, and no result buffer could be sized from it.
    if (o.type == Text && o.textSize != 0)
        return o;
    fail(tr("текст BASIC"));
}

// Takes the next free bytes of the local area; localBytes only moves forward, so each text in the
// program costs its full size for good. 513 is the 512 characters requireBasicText allows plus the
// closing zero. Joined texts are measured by capacity, not by content, so a long chain of joins
// can hit the limit with short texts.
Operand allocateText(Compiler &c, int size)
{
    if (size > 513 || c.localBytes + size > 32768)
        fail(tr("слишком большая программа EV3"));
    Operand o;
    o.type = Text;
    o.encoding = encodeLocal(c.localBytes);
    o.textSize = size;
    c.localBytes += size;
    return o;
}

namespace {

Operand basicNumberText(Compiler &c, const Operand &number)
{
    const Operand v = convert(c, number, Float);
    const Operand r = allocateText(c, 32);
    // "%.7g" keeps seven significant digits, about what a 32-bit float holds: 0.5 prints as 0.5,
    // and 12345678 as 1.234568e+07. The longest such output fits well within 32 bytes.
    emit(c, 0x7D, {constant(11), v, readyText(QStringLiteral("%.7g")), constant(32), r});
    return r;
}

Operand basicBooleanText(Compiler &c, const Operand &value)
{
    // Six bytes hold "False", the longer word, with its closing zero. Both branches write to the
    // same variable, so the caller gets one operand whichever way the program went.
    const Operand r = allocateText(c, 6);
    const Operand b = convert(c, value, Bool);
    const int yes = newLabel(c);
    const int done = newLabel(c);
    emitBranch(c, 0x42, yes, {b});
    emit(c, 0x7D, {constant(5), readyText(QStringLiteral("False")), r});
    emitJump(c, done);
    placeLabel(c, yes);
    emit(c, 0x7D, {constant(5), readyText(QStringLiteral("True")), r});
    placeLabel(c, done);
    return r;
}

// The letters of the buttons held now, in the order U, D, L, R, E.
Operand basicButtonsCurrent(Compiler &c)
{
    const Operand pressed = allocateVariable(c, Bool);
    Operand current = readyText(QString());
    static const std::pair<int, const char *> buttons[] = {{1, "U"}, {3, "D"}, {5, "L"}, {4, "R"}, {2, "E"}};
    for (const auto &[button, letter] : buttons) {
        // Each round writes to a new text with room for one letter more. A button that is not held
        // copies the text unchanged, so next is filled on both paths and the following round can
        // build on it. With U and R held the result is "UR".
        const Operand next = allocateText(c, current.textSize + 1);
        const int notPressed = newLabel(c);
        const int joined = newLabel(c);
        emit(c, 0x83, {constant(9), constant(button), pressed});
        emitBranch(c, 0x41, notPressed, {pressed});
        emit(c, 0x7D, {constant(2), current, readyText(QString::fromLatin1(letter)), next});
        emitJump(c, joined);
        placeLabel(c, notPressed);
        emit(c, 0x7D, {constant(5), current, next});
        placeLabel(c, joined);
        current = next;
    }
    return current;
}

// True when the text is one of the spellings of "True".
Operand basicTextTruth(Compiler &c, const Operand &text)
{
    const Operand r = allocateVariable(c, Bool);
    const int done = newLabel(c);
    // The first match leaves with r true. When none matches, r keeps the false of the last
    // comparison, so a spelling such as "tRUE" is false.
    for (const char *word : {"True", "true", "TRUE"}) {
        emit(c, 0x7D, {constant(3), text, readyText(QString::fromLatin1(word)), r});
        emitBranch(c, 0x42, done, {r});
    }
    placeLabel(c, done);
    return r;
}

} // namespace

Operand compileBasicText(Compiler &c, const QString &name, const QList<Operand> &a)
{
    // These three calls come first because they take no text argument; the check of a[0] further
    // down would reject a number or an empty list.
    if (name == QLatin1String("BasicNumberText")) {
        checkArgumentCount(name, a, 1, 1);
        return basicNumberText(c, a[0]);
    }
    if (name == QLatin1String("BasicBooleanText")) {
        checkArgumentCount(name, a, 1, 1);
        return basicBooleanText(c, a[0]);
    }
    if (name == QLatin1String("BasicButtonsCurrent")) {
        checkArgumentCount(name, a, 0, 0);
        return basicButtonsCurrent(c);
    }
    checkArgumentCount(name, a, 1, 2);
    const Operand t1 = requireBasicText(a[0]);
    if (name == QLatin1String("BasicTextLength")) {
        const Operand r = allocateVariable(c, Int16);
        emit(c, 0x7D, {constant(1), t1, r});
        return r;
    }
    if (name == QLatin1String("BasicTextTruth"))
        return basicTextTruth(c, t1);
    checkArgumentCount(name, a, 2, 2);
    const Operand t2 = requireBasicText(a[1]);
    if (name == QLatin1String("BasicTextEqual")) {
        const Operand r = allocateVariable(c, Bool);
        emit(c, 0x7D, {constant(3), t1, t2, r});
        return r;
    }
    // What is left is joining. Only one of the two closing zeros is kept, hence the minus one:
    // "ab" with size 3 and "cde" with size 4 need 6 bytes.
    const Operand r = allocateText(c, t1.textSize + t2.textSize - 1);
    emit(c, 0x7D, {constant(2), t1, t2, r});
    return r;
}

// An array with d indexes is kept as d lists of keys and one list of values, where position i in
// all of them belongs to the same entry. Reading and writing search the entries from the start, so
// their cost grows with the number of entries. The array's name is resolved at compile time and
// must be a constant.
Operand compileBasicArray(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (a.isEmpty() || !a[0].textConstant)
        fail(name);
    const QString array = *a[0].textConstant;
    if (name == QLatin1String("BasicArrayInit")) {
        checkArgumentCount(name, a, 2, 2);
        const qint32 d = requireConstant(a[1], name, 1, 4);
        QList<Operand> handles;
        // Runs d + 1 times: one list per index, and the last one for the values.
        for (int i = 0; i <= d; ++i) {
            const Operand h = allocateVariable(c, Int16);
            emit(c, 0xC1, {constant(4), constant(0), h});
            handles.append(h);
        }
        // The handles are registered while compiling, so the initialisation must be compiled
        // before any read or write of the same name.
        c.basicArrays.insert(array, handles);
        return Operand();
    }
    const auto it = c.basicArrays.constFind(array);
    if (it == c.basicArrays.constEnd())
        fail(name);
    const QList<Operand> handles = *it;
    const bool write = name == QLatin1String("BasicArrayWrite");
    const int n = int(handles.size());
    // n counts the key lists and the value list, which equals the array name plus its keys. A
    // one-index array thus takes 2 arguments to read and 3 to write.
    checkArgumentCount(name, a, n + (write ? 1 : 0), n + (write ? 1 : 0));
    QList<Operand> keys;
    for (int j = 1; j < n; ++j)
        keys.append(convert(c, a[j], Float));
    const Operand value = write ? convert(c, a.last(), Float) : Operand();
    const Operand values = handles.last();
    const Operand count = allocateVariable(c, Int32);
    const Operand i = allocateVariable(c, Int32);
    const Operand element = allocateVariable(c, Float);
    const int loop = newLabel(c);
    const int next = newLabel(c);
    const int found = newLabel(c);
    const int missing = newLabel(c);
    const int end = newLabel(c);
    emit(c, 0xC1, {constant(12), values, count});
    store(c, constant(0), i);
    placeLabel(c, loop);
    // Reaching the count means no entry had the keys. An empty array leaves here on the first
    // pass.
    emitBranch(c, 0x6E, missing, {i, count});
    for (int j = 0; j < n - 1; ++j) {
        emit(c, 0xC3, {handles[j], i, element});
        const Operand equal = compare(c, 0x4C, element, keys[j]);
        // One differing key rules the entry out; only when all keys agree does control fall
        // through to found.
        emitBranch(c, 0x41, next, {equal});
    }
    emitJump(c, found);
    placeLabel(c, next);
    emit(c, 0x12, {i, constant(1), i});
    emitJump(c, loop);
    placeLabel(c, found);
    if (write) {
        emit(c, 0xC2, {values, i, value});
        emitJump(c, end);
        placeLabel(c, missing);
        // A new entry must be appended to every list. Leaving one out would shift the positions
        // and pair later keys with the wrong values.
        for (int j = 0; j < n - 1; ++j)
            emit(c, 0xC4, {handles[j], keys[j]});
        emit(c, 0xC4, {values, value});
        placeLabel(c, end);
        return Operand();
    }
    const Operand r = allocateVariable(c, Float);
    emit(c, 0xC3, {values, i, r});
    emitJump(c, end);
    placeLabel(c, missing);
    // Reading an entry that does not exist gives 0 and does not create it.
    store(c, floatConstant(0), r);
    placeLabel(c, end);
    return r;
}

// Builds the vector in two new lists with keys 0 to n - 1 and then swaps them in for the target's
// old ones. BasicVectorInit repeats one value; otherwise the elements of two arrays are added. A
// size of 0 leaves the target empty.
Operand compileBasicVector(Compiler &c, const QString &name, const QList<Operand> &a)
{
    const bool init = name == QLatin1String("BasicVectorInit");
    checkArgumentCount(name, a, init ? 3 : 4, init ? 3 : 4);
    // A vector target must be a one-index array made before the call.
    const QList<Operand> handles = a[0].textConstant ? c.basicArrays.value(*a[0].textConstant) : QList<Operand>();
    if (handles.size() != 2)
        fail(name);
    const Operand count = convert(c, a[1], Float);
    const QString invalid = QStringLiteral("Invalid vector size");
    // NaN, negative sizes and sizes from 32769 up are refused before the conversion to Int32. The
    // comparison after it catches fractions: 2.5 converts to a whole number and no longer equals
    // itself.
    emitRuntimeError(c, 0x43, {count}, invalid);
    emitRuntimeError(c, 0x67, {count, floatConstant(0)}, invalid);
    emitRuntimeError(c, 0x7B, {count, floatConstant(32769.0f)}, invalid);
    const Operand n = convert(c, count, Int32);
    const Operand fraction = compare(c, 0x50, count, convert(c, n, Float));
    emitRuntimeError(c, 0x42, {fraction}, invalid);
    const Operand newKeys = allocateVariable(c, Int16);
    const Operand newValues = allocateVariable(c, Int16);
    emit(c, 0xC1, {constant(4), constant(0), newKeys});
    emit(c, 0xC1, {constant(4), constant(0), newValues});
    const Operand i = allocateVariable(c, Int32);
    const Operand fill = init ? convert(c, a[2], Float) : Operand();
    const int loop = newLabel(c);
    const int end = newLabel(c);
    store(c, constant(0), i);
    placeLabel(c, loop);
    emitBranch(c, 0x6E, end, {i, n});
    const Operand key = convert(c, i, Float);
    Operand v = fill;
    if (!init) {
        // Elements are read by key through the array search, so a shorter source counts as 0 past
        // its end: {1, 2} and {4, 5, 6} with size 3 give {5, 7, 6}.
        const Operand x = compileBasicArray(c, QStringLiteral("BasicArrayRead"), {a[2], key});
        const Operand y = compileBasicArray(c, QStringLiteral("BasicArrayRead"), {a[3], key});
        v = applyOperator(c, QStringLiteral("+"), x, y);
    }
    emit(c, 0xC4, {newKeys, key});
    emit(c, 0xC4, {newValues, v});
    emit(c, 0x12, {i, constant(1), i});
    emitJump(c, loop);
    placeLabel(c, end);
    // The old lists are dropped only after the loop, because the target may also be one of the
    // sources. They must go before the handles are overwritten, as nothing else refers to them
    // afterwards.
    emit(c, 0xC1, {constant(0), handles[0]});
    emit(c, 0xC1, {constant(0), handles[1]});
    // The new handles go into the same variables that basicArrays records, so all code compiled
    // for this array, before or after, works on the new contents.
    store(c, newKeys, handles[0]);
    store(c, newValues, handles[1]);
    return Operand();
}

namespace {

// Delay, End and the checks of a For loop.
std::optional<Operand> compileBasicFlow(Compiler &c, const QString &name, const QList<Operand> &a)
{
    // An empty optional means the name is not handled here and compileBasicCall goes on to the
    // next group. An empty Operand means the call was handled and has no value.
    if (name == QLatin1String("BasicDelay")) {
        checkArgumentCount(name, a, 1, 1);
        return basicDelay(c, a[0]);
    }
    if (name == QLatin1String("BasicEnd")) {
        checkArgumentCount(name, a, 0, 0);
        emitJump(c, c.endLabel);
        return Operand();
    }
    if (name == QLatin1String("BasicForCheck")) {
        checkArgumentCount(name, a, 3, 3);
        QList<Operand> f;
        for (const Operand &x : a)
            f.append(convert(c, x, Float));
        // NaN, an infinity or a step of 0 ends the program with the For's line.
        const QString invalid = QStringLiteral("Invalid For range");
        for (const Operand &x : std::as_const(f)) {
            emitRuntimeError(c, 0x43, {x}, invalid);
            // The bounds are the largest finite floats and the comparisons are strict, so only the
            // infinities are refused.
            emitRuntimeError(c, 0x67, {x, floatConstant(-3.4028235e38f)}, invalid);
            const Operand above = compare(c, 0x48, x, floatConstant(3.4028235e38f));
            emitRuntimeError(c, 0x42, {above}, invalid);
        }
        emitRuntimeError(c, 0x6F, {f[2], floatConstant(0)}, invalid);
        return Operand();
    }
    if (name == QLatin1String("BasicForAdvance")) {
        checkArgumentCount(name, a, 2, 2);
        const Operand counter = convert(c, a[0], Float);
        const Operand next = applyOperator(c, QStringLiteral("+"), counter, a[1]);
        // A float cannot show a step that is too small beside the counter: 16777216 + 1 is again
        // 16777216. The loop would then never end, so an unchanged counter stops the program.
        emitRuntimeError(c, 0x6F, {next, counter}, QStringLiteral("For step too small"));
        return next;
    }
    return std::nullopt;
}

// Division and remainder with their runtime checks, and random numbers.
std::optional<Operand> compileBasicArithmetic(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (name == QLatin1String("BasicDivide")) {
        checkArgumentCount(name, a, 2, 2);
        // As pythonDivide's "py/", with the error and its line on a zero divisor.
        const Operand &b = a[1];
        // A constant zero divisor is reported while compiling; any other divisor is tested when
        // the program runs.
        if ((b.intConstant && *b.intConstant == 0) || (b.floatConstant && *b.floatConstant == 0))
            fail(tr("Деление на ноль."));
        const Operand divisor = convert(c, b, Float);
        emitRuntimeError(c, 0x6F, {divisor, floatConstant(0)}, QStringLiteral("Division by zero"));
        return applyOperator(c, QStringLiteral("/"), convert(c, a[0], Float), divisor);
    }
    if (name == QLatin1String("BasicRemainder")) {
        checkArgumentCount(name, a, 2, 2);
        const Operand d = convert(c, a[1], Float);
        if (d.floatConstant && *d.floatConstant == 0)
            fail(tr("Деление на ноль."));
        emitRuntimeError(c, 0x6F, {d, floatConstant(0)}, QStringLiteral("Division by zero"));
        const Operand r = allocateVariable(c, Float);
        emit(c, 0x8D, {constant(2), convert(c, a[0], Float), d, r});
        return r;
    }
    if (name == QLatin1String("BasicRandom")) {
        checkArgumentCount(name, a, 1, 1);
        // The limit must be a constant that fits Int16, the type of the result. A limit of 0 or
        // less gives the constant 0 without drawing a number; otherwise the range runs from 1 to
        // m.
        const qint32 m = requireConstant(convert(c, a[0], Int32), name, -32767, 32767);
        if (m <= 0)
            return constant(0, Int32);
        const Operand r = allocateVariable(c, Int16);
        emit(c, 0x8E, {constant(1), constant(m), r});
        return r;
    }
    return std::nullopt;
}

std::optional<Operand> compileBasicSoundAndButtons(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (name == QLatin1String("BasicTone")) {
        checkArgumentCount(name, a, 3, 3);
        const qint32 v = requireConstant(convert(c, a[0], Int32), name, 0, 100);
        const qint32 f = requireConstant(convert(c, a[1], Int32), name, 250, 10000);
        const qint32 d = requireConstant(convert(c, a[2], Int32), name, 0, 32767);
        // Whatever is playing is ended first. A tone with volume or duration 0 therefore just
        // brings silence.
        emit(c, 0x94, {constant(0)});
        if (d && v)
            emit(c, 0x94, {constant(1), constant(v), constant(f), constant(d)});
        return Operand();
    }
    if (name == QLatin1String("BasicSoundWait")) {
        emit(c, 0x96);
        return Operand();
    }
    if (name == QLatin1String("BasicSoundBusy")) {
        const Operand b = allocateVariable(c, Bool);
        emit(c, 0x95, {b});
        return b;
    }
    if (name == QLatin1String("BasicButtonFlush")) {
        emit(c, 0x83, {constant(4)});
        return Operand();
    }
    // Polls buttons 1 to 5 in turn and leaves at the first one that reports true, without telling
    // which. The short wait between rounds keeps the loop from spinning without pause.
    if (name == QLatin1String("BasicButtonWait")) {
        const int poll = newLabel(c);
        const int done = newLabel(c);
        const Operand pressed = allocateVariable(c, Bool);
        placeLabel(c, poll);
        for (int button = 1; button <= 5; ++button) {
            emit(c, 0x83, {constant(12), constant(button), pressed});
            emitBranch(c, 0x42, done, {pressed});
        }
        compileWait(c, constant(5));
        emitJump(c, poll);
        placeLabel(c, done);
        return Operand();
    }
    return std::nullopt;
}

} // namespace

// Families are picked by prefix, and three text calls whose names do not begin with BasicText are
// listed by name. BasicButtonsCurrent has to be caught here, since the sound and button group does
// not know it. The rest is offered to three groups in turn, and a name none of them takes fails
// the compilation.
Operand compileBasicCall(Compiler &c, const QString &name, const QList<Operand> &a)
{
    if (name.startsWith(QLatin1String("BasicMotor")))
        return compileBasicMotor(c, name, a);
    if (name.startsWith(QLatin1String("BasicSensor")))
        return compileBasicSensor(c, name, a);
    if (name.startsWith(QLatin1String("BasicLcd")))
        return compileBasicLcd(c, name, a);
    if (name.startsWith(QLatin1String("BasicArray")))
        return compileBasicArray(c, name, a);
    if (name.startsWith(QLatin1String("BasicVector")))
        return compileBasicVector(c, name, a);
    if (name.startsWith(QLatin1String("BasicText")) || name == QLatin1String("BasicNumberText")
        || name == QLatin1String("BasicBooleanText") || name == QLatin1String("BasicButtonsCurrent"))
        return compileBasicText(c, name, a);
    if (auto result = compileBasicFlow(c, name, a))
        return *result;
    if (auto result = compileBasicArithmetic(c, name, a))
        return *result;
    if (auto result = compileBasicSoundAndButtons(c, name, a))
        return *result;
    fail(name);
}

} // namespace EV3VmCompiler
