// The compiler state from a robot configuration, image generation and the
// three compile entries.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <QJsonArray>
#include <cmath>
#include <utility>

namespace EV3VmCompiler {

namespace {

// Turns a robot configuration and a parsed program into a finished image. The Compiler constructor
// reads port names, motors and sensors; generateImage then emits sensor setup, globals, the main
// block, error messages and a common end, in that order, before it resolves the jumps. Run-time
// checks register traps whose code is written after the main block. Errors travel as exceptions to
// compileTree, which turns them into a Result for the three entry functions.
const char *const motorLetters[4] = {"A", "B", "C", "D"};

// Accepts true or a whole number other than 0; 0.5, strings and a missing value count as false.
bool settingTrue(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == std::floor(d) && d != 0;
    }
    return false;
}

} // namespace

const QStringList &basicSensorKinds()
{
    static const QStringList kinds = {QStringLiteral("color"), QStringLiteral("touch"), QStringLiteral("ultrasonic"),
                                      QStringLiteral("gyro"), QStringLiteral("ir")};
    return kinds;
}

QString portLetter(int port)
{
    return QString::fromLatin1(motorLetters[port & 3]);
}

// Empty names are skipped, since a port need not have one. A repeated name is an error, which also
// keeps a configured name from replacing one of the built-in table.
void addNamedConstant(Compiler &c, const QString &name, const Operand &operand)
{
    if (name.isEmpty())
        return;
    if (c.namedConstants.contains(name))
        fail(tr("повторное имя порта %1").arg(name));
    c.namedConstants.insert(name, operand);
}

void registerNamedConstants(Compiler &c, const QJsonObject &configuration)
{
    // The table every route shares; ev3.h is checked against it as the studio builds.
#define EV3_NAME(cppType, vmType, spelling, value)                                                                     \
    addNamedConstant(c, QStringLiteral(#spelling), constant(value, vmType));
#include "core/EV3Names.def"
#undef EV3_NAME
    const QJsonObject motorNames = configuration.value(QLatin1String("motorNames")).toObject();
    const QJsonObject sensorNames = configuration.value(QLatin1String("sensorNames")).toObject();
    const QJsonArray sensors = configuration.value(QLatin1String("sensors")).toArray();
    for (int k = 0; k < 4; ++k) {
        addNamedConstant(c, motorNames.value(portLetter(k)).toString().trimmed(), constant(k, MotorPort));
        const QString key = QString::number(k + 1);
        QString sensorName;
        // A string in sensorNames takes precedence; otherwise the name comes from the sensors
        // array, where the last entry for the port wins. Sensor ports count from 1, motor ports
        // from 0.
        if (sensorNames.value(key).isString()) {
            sensorName = sensorNames.value(key).toString();
        } else {
            for (const QJsonValue &entry : sensors) {
                const QJsonObject o = entry.toObject();
                const QJsonValue port = o.value(QLatin1String("port"));
                if (port.isDouble() && port.toDouble() == k + 1)
                    sensorName = o.value(QLatin1String("name")).toString();
            }
        }
        addNamedConstant(c, sensorName.trimmed(), constant(k + 1, SensorPort));
    }
}

Compiler::Compiler(const QJsonObject &configuration, SourceMode compileMode)
    : mode(compileMode)
{
    // lookupName starts at scope 0 for names with a leading ::, so this scope must exist before
    // anything is compiled.
    scopes.append(QHash<QString, ScopeEntry>());
    registerNamedConstants(*this, configuration);
    const QJsonObject types = configuration.value(QLatin1String("motorTypes")).toObject();
    const QJsonObject reverse = configuration.value(QLatin1String("motorReverse")).toObject();
    const QJsonValue leftPort = configuration.value(QLatin1String("leftPort"));
    const QJsonValue rightPort = configuration.value(QLatin1String("rightPort"));
    // A value of the wrong JSON type counts as missing.
    const bool hasDevices = configuration.value(QLatin1String("motorDevices")).isArray();
    const QJsonArray devices = configuration.value(QLatin1String("motorDevices")).toArray();
    for (int i = 0; i < 4; ++i) {
        const QString l = portLetter(i);
        bool reversed = reverse.value(l).toBool(false);
        // motorReverse gives the default by letter. For the port named as leftPort or rightPort,
        // reverseLeft or reverseRight overrides it when it is a boolean.
        if (leftPort.isString() && leftPort.toString() == l)
            reversed = configuration.value(QLatin1String("reverseLeft")).toBool(reversed);
        if (rightPort.isString() && rightPort.toString() == l)
            reversed = configuration.value(QLatin1String("reverseRight")).toBool(reversed);
        motorReversed[i] = reversed;
        const QJsonValue type = types.value(l);
        motorTypes[i] = type.isString() ? type.toString() : QStringLiteral("large");
        // Without a motorDevices list the four motors count as present; with one, only those it
        // names, so an empty list leaves none.
        motorPresent[i] = !hasDevices;
        for (const QJsonValue &d : devices) {
            const QJsonValue port = d.toObject().value(QLatin1String("port"));
            if (port.isString() && port.toString() == l)
                motorPresent[i] = true;
        }
    }
    for (const QJsonValue &entry : configuration.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue port = o.value(QLatin1String("port"));
        if (!port.isDouble())
            continue;
        const double p = port.toDouble();
        // The test comes before the conversion to an index, so 2.5 and 5 are skipped and sensors[]
        // stays in range. A later entry for the same port overwrites the slot.
        if (p != std::floor(p) || p < 1 || p > 4)
            continue;
        SensorSlot &slot = sensors[int(p) - 1];
        slot.type = o.value(QLatin1String("type")).toString();
        if (mode == SourceMode::Basic) {
            if (slot.type == QLatin1String("gyroscope"))
                slot.type = QStringLiteral("gyro");
            else if (slot.type == QLatin1String("sonar"))
                slot.type = QStringLiteral("ultrasonic");
            else if (slot.type == QLatin1String("infrared"))
                slot.type = QStringLiteral("ir");
        }
        slot.mode = o.value(QLatin1String("mode")).toString();
        if (slot.mode.isEmpty())
            slot.mode = defaultSensorMode(slot.type);
        slot.settings = o.value(QLatin1String("settings")).toObject();
    }
}

Compiler::~Compiler() = default;

// Meant for one call per Compiler, because code, labels and locals accumulate in it. It keeps a
// pointer to the program's functions, so the program must outlive the compilation.
QByteArray Compiler::generateImage(const EV3VmSyntax::Program &program)
{
    Compiler &c = *this;
    functionTable = &program.functions;
    // Made first because checks emitted from here on may jump to it; it is placed after the traps.
    endLabel = newLabel(c);
    if (mode == SourceMode::Basic) {
        lcdUpdate = allocateVariable(c, Bool);
        store(c, constant(1, Bool), lcdUpdate);
    }
    for (int i = 0; i < 4; ++i) {
        SensorSlot &slot = sensors[i];
        if (mode == SourceMode::Basic) {
            slot.modeVar = allocateVariable(c, Int32);
            slot.deviceTypeVar = allocateVariable(c, Int8);
            store(c, constant(0, Int32), slot.modeVar);
            store(c, constant(0, Int8), slot.deviceTypeVar);
        }
        const SensorTypeInfo *info = sensorModes(slot.type);
        if (!info)
            continue;
        const SensorModeInfo *m = findSensorMode(info, slot.mode);
        // In Basic mode m may stay null; that mode leaves the loop body before m is dereferenced
        // below.
        if (!m && mode != SourceMode::Basic)
            fail(tr("начальный режим датчика S%1").arg(i + 1));
        if (slot.type == QLatin1String("gyro")) {
            const bool zero = settingTrue(slot.settings.value(QLatin1String("zeroAtStart")));
            const QJsonValue offsetValue = slot.settings.value(QLatin1String("offset"));
            // A missing offset means 0, while one that is not a number becomes NAN, fails the
            // finite test and ends this slot's setup.
            const double offset = offsetValue.isUndefined() ? 0.0
                                  : offsetValue.isDouble()  ? offsetValue.toDouble()
                                                            : NAN;
            if (!std::isfinite(offset) || (zero && mode != SourceMode::Basic))
                continue;
            if (zero) {
                slot.gyroOffset = allocateVariable(c, Float);
                slot.gyroZeroed = allocateVariable(c, Bool);
                store(c, constant(0, Bool), slot.gyroZeroed);
            } else if (offset != 0) {
                // An offset known at compile time is kept negated, 5 as -5, and needs no local,
                // unlike zeroing at the start.
                slot.gyroOffset = floatConstant(float(-offset));
            }
        }
        if (mode == SourceMode::Basic)
            continue;
        if (slot.type == QLatin1String("ultrasonic")) {
            const QJsonValue maxValue = slot.settings.value(QLatin1String("maxDistance"));
            const double maxDistance = maxValue.isDouble() ? maxValue.toDouble() : 255.0;
            if (maxDistance <= 0)
                continue;
        }
        slot.modeVar = allocateVariable(c, Int32);
        selectSensorMode(c, i, *m);
    }
    // Globals come first, so their code runs before main's.
    for (const EV3VmSyntax::Statement &s : program.globals)
        compileStatement(c, s, true);
    compileBlock(c, program.main, true);
    // The jump keeps a program that ends normally from running into the messages. Each message
    // goes on to endLabel, so both ways reach the motor stop.
    if (!traps.isEmpty()) {
        emitJump(c, endLabel);
        for (const RuntimeTrap &trap : std::as_const(traps)) {
            placeLabel(c, trap.label);
            showRuntimeError(c, trap.text, trap.line);
            emitJump(c, endLabel);
        }
    }
    placeLabel(c, endLabel);
    if (motorsUsed)
        stopMotors(c, motorsUsed, constant(1, Bool));
    emit(c, 0x0A);
    // Needs the labels placed above. It fills gaps without changing the code's length, so the
    // image can be written next.
    resolveJumps(c);
    return writeImage(code, localBytes);
}

// Draws the text and its source line below each other, at 104 and 116. textConstant leaves the
// encoding empty, so screenText supplies it.
void showRuntimeError(Compiler &c, const QString &text, qint32 line)
{
    const QString lines[2] = {text, QStringLiteral("line %1").arg(line)};
    emit(c, 0x84, {constant(9), constant(0), constant(0), constant(104), constant(178), constant(24)});
    for (int i = 0; i < 2; ++i) {
        Operand shown;
        shown.type = Text;
        shown.encoding = screenText(textConstant(lines[i]));
        emit(c, 0x84, {constant(5), constant(1), constant(0), constant(104 + 12 * i), shown});
    }
    emit(c, 0x84, {constant(0)});
}

// Branches away when the opcode's condition, which is the error, holds. The message code is not
// written here: generateImage places it after the main block. The line is c.line, as
// compileExpression set it, so the three range checks of one Float conversion lead to one message.
void emitRuntimeError(Compiler &c, int opcode, const QList<Operand> &operands, const QString &text)
{
    // Checks of one error on one line share the code that shows it.
    for (const RuntimeTrap &trap : std::as_const(c.traps)) {
        if (trap.line == c.line && trap.text == text) {
            emitBranch(c, opcode, trap.label, operands);
            return;
        }
    }
    RuntimeTrap trap;
    trap.label = newLabel(c);
    trap.text = text;
    trap.line = c.line;
    c.traps.append(trap);
    emitBranch(c, opcode, trap.label, operands);
}

// Outside Basic mode the same condition ends the program through endLabel without a message.
void emitBasicError(Compiler &c, int opcode, const QList<Operand> &operands, const QString &text)
{
    if (c.mode == SourceMode::Basic)
        emitRuntimeError(c, opcode, operands, text);
    else
        emitBranch(c, opcode, c.endLabel, operands);
}

namespace {

Result compileTree(const EV3VmSyntax::Program &program, const QJsonObject &configuration, SourceMode mode)
{
    Result result;
    try {
        // Constructed inside the try because the constructor can fail too, for example on a
        // repeated port name; the line is then 0.
        Compiler compiler(configuration, mode);
        result.image = compiler.generateImage(program);
    } catch (const Unsupported &error) {
        result.image.clear();
        result.error = error.message;
        result.line = error.line;
    }
    return result;
}

} // namespace

Result compileCpp(const QString &source, const QJsonObject &configuration)
{
    EV3VmSyntax::Program program;
    QString error;
    qint32 line = 0;
    // A parse failure is returned with its own text and line before a Compiler exists.
    if (!EV3VmSyntax::parse(source, program, &error, &line)) {
        Result result;
        result.error = error;
        // The line its text names, for the editors that mark it.
        result.line = line;
        return result;
    }
    return compileTree(program, configuration, SourceMode::Cpp);
}

// Python mode selects checked integer arithmetic and run-time errors named after Python's
// exceptions.
Result compileProgram(const EV3VmSyntax::Program &program, const QJsonObject &configuration)
{
    return compileTree(program, configuration, SourceMode::Python);
}

Result compileBasic(const EV3VmSyntax::Program &program, const QJsonObject &configuration)
{
    return compileTree(program, configuration, SourceMode::Basic);
}

} // namespace EV3VmCompiler
