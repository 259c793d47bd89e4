// The sensor mode table, sensor reads and the sensor calls.

#include "ev3vm/EV3VmCompilerInternal.h"

namespace EV3VmCompiler {

namespace {

// Maps a sensor type to its device type number and its modes: name, mode number, read subcommand
// and count of values. Order matters: the first mode is the default, and the color modes must stay
// at the list position equal to their number because SetColorSensorMode indexes the list directly.
// Elsewhere the two can differ, as with angleAndRate, number 3 at position 2. The table is never
// changed after it is built, so pointers into it stay usable.
const QHash<QString, SensorTypeInfo> &modeTable()
{
    static const QHash<QString, SensorTypeInfo> table = {
        {"color",
         {29,
          {{"reflected", 0, 28, 1},
           {"ambient", 1, 28, 1},
           {"color", 2, 28, 1},
           {"reflectedRaw", 3, 28, 2},
           {"rgbRaw", 4, 28, 3}}}},
        {"touch", {16, {{"touch", 0, 29, 1}}}},
        {"ultrasonic", {30, {{"distanceCm", 0, 28, 1}, {"distanceInches", 1, 28, 1}, {"listen", 2, 28, 1}}}},
        {"gyro", {32, {{"angle", 0, 28, 1}, {"rate", 1, 28, 1}, {"angleAndRate", 3, 28, 2}}}},
        {"ir", {33, {{"proximity", 0, 28, 1}, {"remote", 2, 28, 4}}}},
    };
    return table;
}

// Maps a call name to the sensor type it needs, the mode it reads and the type it returns. Mode
// names must be spelled as in modeTable, or compileSensorCall fails for that call.
const QHash<QString, SensorCallInfo> &callTable()
{
    static const QHash<QString, SensorCallInfo> table = {
        {"GetColorReflected", {"color", "reflected", Int32}},
        {"ReadColorLight", {"color", "reflected", Int32}},
        {"GetColorAmbient", {"color", "ambient", Int32}},
        {"ReadAmbientLight", {"color", "ambient", Int32}},
        {"GetColor", {"color", "color", Int32}},
        {"ReadColor", {"color", "color", Int32}},
        {"GetTouch", {"touch", "touch", Bool}},
        {"ReadTouch", {"touch", "touch", Bool}},
        {"GetUltrasonicDistance", {"ultrasonic", "distanceCm", Float}},
        {"ReadUltrasonic", {"ultrasonic", "distanceCm", Float}},
        {"GetUltrasonicDistanceInches", {"ultrasonic", "distanceInches", Float}},
        {"GetUltrasonicListen", {"ultrasonic", "listen", Bool}},
        {"GetGyroAngle", {"gyro", "angle", Float}},
        {"ReadGyro", {"gyro", "angle", Float}},
        {"GetGyroRate", {"gyro", "rate", Float}},
        {"ReadGyroRate", {"gyro", "rate", Float}},
        {"GetIRProximity", {"ir", "proximity", Int32}},
        {"ReadIR", {"ir", "proximity", Int32}},
        {"GetIRRemote", {"ir", "remote", Int32}},
    };
    return table;
}

// A missing key and a value that is not a JSON number, such as the string "5", both give the
// fallback.
double numberSetting(const QJsonObject &settings, const char *key, double fallback)
{
    const QJsonValue v = settings.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

} // namespace

// Returns null for an unknown type. The pointer refers to the static table, so callers must not
// free it.
const SensorTypeInfo *sensorModes(const QString &type)
{
    const auto it = modeTable().constFind(type);
    return it == modeTable().constEnd() ? nullptr : &*it;
}

// Accepts a null type and passes the null on, so the result of sensorModes can be handed in
// unchecked. Names are compared exactly, including case.
const SensorModeInfo *findSensorMode(const SensorTypeInfo *type, const QString &mode)
{
    if (!type)
        return nullptr;
    for (const SensorModeInfo &m : type->modes)
        if (m.name == mode)
            return &m;
    return nullptr;
}

// Relies on each type in the table having at least one mode. An unknown type gives a null string.
QString defaultSensorMode(const QString &type)
{
    const SensorTypeInfo *info = sensorModes(type);
    return info ? info->modes.first().name : QString();
}

// Converts the one-based port constant to an index from zero: S3 gives 2. A port computed at run
// time is refused, since the index selects a slot while compiling.
int sensorPortIndex(const Operand &operand)
{
    if (operand.type != SensorPort || !operand.intConstant || *operand.intConstant < 1 || *operand.intConstant > 4)
        fail(tr("порт датчика должен быть константой S1–S4"));
    return *operand.intConstant - 1;
}

Operand sensorModeVariable(Compiler &c, int port)
{
    const Operand &m = c.sensors[port].modeVar;
    // An empty encoding marks a port with no mode variable.
    if (m.encoding.isEmpty())
        fail(tr("режим датчика S%1").arg(port + 1));
    return m;
}

// Records the mode in the port's variable, which readSensorInCurrentMode later branches on, then
// emits a read that carries the mode number. That result is dropped, and with check off no
// validity tests are emitted.
void selectSensorMode(Compiler &c, int port, const SensorModeInfo &mode)
{
    store(c, constant(mode.mode, Int32), sensorModeVariable(c, port));
    readSensor(c, port, mode, 0, false);
}

// Emits a read of one value of a mode. An empty typeName means the configured type and an error on
// the first bad reading; a given typeName overrides the type and turns on retries. With check off
// the raw value is returned, without validation, scaling or gyro offset.
Operand readSensor(Compiler &c, int port, const SensorModeInfo &mode, int index, bool check, const QString &typeName)
{
    const QString type = typeName.isEmpty() ? c.sensors[port].type : typeName;
    const SensorTypeInfo *info = sensorModes(type);
    if (!info || index < 0 || index >= mode.valueCount)
        fail(tr("режим или канал датчика S%1").arg(port + 1));
    const bool si = mode.readSubcommand == 29;
    const Operand result = allocateVariable(c, si ? Float : Int32);
    // The instruction delivers values from the first up to the wanted one, so earlier ones need a
    // destination too. For index 2 the outputs are sink, sink, result, and one sink serves both.
    const Operand sink = index > 0 ? allocateVariable(c, si ? Float : Int32) : Operand();
    const bool retry = !typeName.isEmpty();
    Operand counter;
    int loop = -1;
    if (retry && check) {
        counter = allocateVariable(c, Int32);
        store(c, constant(8), counter);
        // The label follows the store of 8, so another attempt does not reset the counter.
        loop = newLabel(c);
        placeLabel(c, loop);
    }
    QList<Operand> operands = {constant(mode.readSubcommand), constant(0),         constant(port),
                               constant(info->deviceType),    constant(mode.mode), constant(index + 1)};
    for (int i = 0; i < index; ++i)
        operands.append(sink);
    operands.append(result);
    emit(c, 0x99, operands);
    if (!check)
        return result;
    if (retry) {
        const int again = newLabel(c);
        const int done = newLabel(c);
        // A bad Float reading shows up as NaN and a bad Int32 reading as INT32_MIN, so the two
        // kinds need different tests.
        if (si) {
            emitBranch(c, 0x43, again, {result});
            emitJump(c, done);
        } else {
            emitBranch(c, 0x72, done, {result, constant(INT32_MIN)});
        }
        placeLabel(c, again);
        // The counter drops after each failed read and the error is raised when it reaches 0.
        // Starting from 8, that allows eight reads with seven waits between them.
        emit(c, 0x16, {counter, constant(1), counter});
        emitBasicError(c, 0x6E, {counter, constant(0)}, QStringLiteral("Invalid sensor reading"));
        compileWait(c, constant(20));
        emitJump(c, loop);
        placeLabel(c, done);
    } else if (si) {
        emitBasicError(c, 0x43, {result}, QStringLiteral("Invalid sensor reading"));
    } else {
        emitBasicError(c, 0x6E, {result, constant(INT32_MIN)}, QStringLiteral("Invalid sensor reading"));
    }
    // Only the two distance modes are scaled: a raw 1234 becomes 123.4. The listen mode is left as
    // it is.
    if (type == QLatin1String("ultrasonic") && (mode.mode == 0 || mode.mode == 1))
        return applyOperator(c, QStringLiteral("/"), result, floatConstant(10.0f));
    // The offset applies to angles only: mode 0 and the first value of mode 3. Rates pass through
    // unchanged.
    if (type == QLatin1String("gyro") && (mode.mode == 0 || (mode.mode == 3 && index == 0)))
        return applyGyroOffset(c, port, result);
    return result;
}

// Shifts an angle so that the first reading taken while the flag is unset comes out as the
// configured offset. With a first reading of 37 and an offset setting of 10, the stored value is
// 27 and the result 10; a later reading of 47 gives 20.
Operand applyGyroOffset(Compiler &c, int port, const Operand &value)
{
    const Operand v = convert(c, value, Float);
    SensorSlot &slot = c.sensors[port];
    if (slot.gyroOffset.encoding.isEmpty())
        return v;
    if (!slot.gyroZeroed.encoding.isEmpty()) {
        const int l = newLabel(c);
        // Once the flag is set, the emitted code jumps over the capture and keeps the stored
        // value.
        emitBranch(c, 0x42, l, {slot.gyroZeroed});
        const float offset = float(numberSetting(slot.settings, "offset", 0));
        store(c, applyOperator(c, QStringLiteral("-"), v, floatConstant(offset)), slot.gyroOffset);
        store(c, constant(1, Bool), slot.gyroZeroed);
        placeLabel(c, l);
    }
    return applyOperator(c, QStringLiteral("-"), v, slot.gyroOffset);
}

// The mode is known only at run time, so this emits a chain of blocks, one for each mode that has
// a value at this index. A block compares the mode variable, reads, stores into the shared Float
// result and jumps to the end.
Operand readSensorInCurrentMode(Compiler &c, int port, int index)
{
    const SensorSlot &slot = c.sensors[port];
    const SensorTypeInfo *info = sensorModes(slot.type);
    if (!info)
        fail(tr("тип датчика S%1").arg(port + 1));
    const Operand m = sensorModeVariable(c, port);
    const Operand result = allocateVariable(c, Float);
    const int end = newLabel(c);
    for (const SensorModeInfo &mode : info->modes) {
        // A mode with too few values gets no block; readSensor would refuse the index.
        if (index >= mode.valueCount)
            continue;
        const int next = newLabel(c);
        emitBranch(c, 0x72, next, {m, constant(mode.mode)});
        int i = index;
        if (slot.type == QLatin1String("ir") && mode.mode == 2) {
            const QJsonValue channel = slot.settings.value(QLatin1String("channel"));
            const double ch = channel.isDouble() ? channel.toDouble() : 1.0;
            // The range is tested before the cast, so qint32 only sees values from 1 to 4. A
            // fraction such as 2.5 fails the second test.
            if (!(ch >= 1 && ch <= 4) || ch != qint32(ch))
                fail(tr("канал датчика IR S%1").arg(port + 1));
            // For the remote mode the configured channel replaces the caller's index: channel 3
            // reads index 2.
            i = qint32(ch) - 1;
        }
        const Operand v = readSensor(c, port, mode, i, true);
        if (slot.type == QLatin1String("ultrasonic") && (mode.mode == 0 || mode.mode == 1)) {
            const double maxDistance = numberSetting(slot.settings, "maxDistance", 255);
            // The setting is in centimeters. In inches mode the default 255 becomes 255 / 2.54,
            // about 100.4.
            const Operand limit = floatConstant(float(maxDistance / (mode.mode == 1 ? 2.54 : 1.0)));
            const Operand over = compare(c, 0x48, v, limit);
            // The reading is stored first and overwritten by the limit only when it is over, so
            // one skipped store is enough to cap it.
            store(c, v, result);
            const int skip = newLabel(c);
            emitBranch(c, 0x41, skip, {over});
            store(c, limit, result);
            placeLabel(c, skip);
        } else {
            store(c, v, result);
        }
        emitJump(c, end);
        placeLabel(c, next);
    }
    // Reached when the mode variable matches none of the blocks: the program goes to its end label
    // instead of returning an unset result.
    emitJump(c, c.endLabel);
    placeLabel(c, end);
    return result;
}

// Compiles a sensor call on a port whose type is already configured. Mode queries, the generic
// read and mode changes are handled by name; the remaining names go through callTable.
Operand compileSensorCall(Compiler &c, const QString &name, const QList<Operand> &a)
{
    checkArgumentCount(name, a, 1, 2);
    const int port = sensorPortIndex(a[0]);
    SensorSlot &slot = c.sensors[port];
    const SensorTypeInfo *info = sensorModes(slot.type);
    if (!info)
        fail(tr("тип датчика S%1").arg(port + 1));
    const bool isColor = slot.type == QLatin1String("color");
    if (name == QLatin1String("GetColorSensorMode")) {
        checkArgumentCount(name, a, 1, 1);
        if (!isColor)
            fail(tr("режим датчика цвета"));
        Operand m = convert(c, sensorModeVariable(c, port), Int8);
        // Only the type tag changes after the conversion; the operand still refers to the same
        // value.
        m.type = ColorSensorMode;
        return m;
    }
    if (name == QLatin1String("GetSensorValue")) {
        // Index 2 is the largest accepted, enough for the three values of rgbRaw.
        const int index = a.size() == 1 ? 0 : requireConstant(a[1], name, 0, 2);
        // The infrared channel comes from the port's settings in this read, so an index in the
        // call is refused.
        if (slot.type == QLatin1String("ir") && index != 0)
            fail(tr("канал IR в общем чтении датчика"));
        return readSensorInCurrentMode(c, port, index);
    }
    if (name == QLatin1String("SetSensorMode") || name == QLatin1String("SetColorSensorMode")) {
        checkArgumentCount(name, a, 2, 2);
        const SensorModeInfo *mode = nullptr;
        if (name == QLatin1String("SetSensorMode")) {
            // A mode that is not a text constant leaves the pointer null and fails in the same way
            // as an unknown name.
            if (a[1].textConstant)
                mode = findSensorMode(info, *a[1].textConstant);
            if (!mode)
                fail(tr("режим датчика S%1").arg(port + 1));
        } else {
            if (!isColor || a[1].type != ColorSensorMode)
                fail(tr("режим датчика цвета"));
            mode = &info->modes[requireConstant(a[1], name, 0, 4)];
        }
        selectSensorMode(c, port, *mode);
        return Operand();
    }
    const auto it = callTable().constFind(name);
    // Rejects unknown names as well as calls meant for another sensor type, such as GetTouch on a
    // gyro port.
    if (it == callTable().constEnd() || it->sensorType != slot.type)
        fail(tr("%1 для датчика S%2").arg(name).arg(port + 1));
    int index = 0;
    if (name == QLatin1String("GetIRRemote")) {
        if (a.size() > 1)
            index = requireConstant(a[1], name, 1, 4) - 1;
    } else {
        checkArgumentCount(name, a, 1, 1);
    }
    const SensorModeInfo *mode = findSensorMode(info, it->mode);
    if (!mode)
        fail(tr("режим датчика S%1").arg(port + 1));
    // The call also switches the port's recorded mode, so a later GetSensorValue on this port
    // follows it.
    store(c, constant(mode->mode, Int32), sensorModeVariable(c, port));
    const Operand v = readSensor(c, port, *mode, index, true);
    return convert(c, v, it->resultType);
}

} // namespace EV3VmCompiler
