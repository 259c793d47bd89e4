#pragma once
// The generator's state and operations, shared by its source files.

#include "ev3vm/EV3VmCompiler.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// The generator's own emit; Qt's keyword macro is not used by these files.
#ifdef emit
#undef emit
#endif

namespace EV3VmCompiler {

enum ValueType : int {
    Void = 0,
    Bool = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Float = 5,
    MotorPort = 6,
    SensorPort = 7,
    LEDColor = 8,
    BrickButton = 9,
    ColorSensorMode = 10,
    Text = 11,
};

struct Operand
{
    ValueType type = Void;
    QByteArray encoding;
    std::optional<qint32> intConstant;
    std::optional<float> floatConstant;
    std::optional<QString> textConstant;
    qint32 textSize = 0;

    bool isConstant() const { return intConstant || floatConstant; }
};

// The generator's error; the line is filled in by the innermost node that has one.
struct Unsupported
{
    QString message;
    qint32 line = 0;
};

struct JumpFixup
{
    qint32 site = 0;
    qint32 label = 0;
};

struct ScopeEntry
{
    Operand value;
    bool constant = false;
};

struct LoopLabels
{
    int breakLabel = -1;
    int continueLabel = -1;
};

// A run-time error's place: the code that shows it, placed after the program.
struct RuntimeTrap
{
    int label = -1;
    QString text;
    qint32 line = 0;
};

struct FunctionFrame
{
    int returnLabel = -1;
    Operand result;
};

struct SensorSlot
{
    QString type;
    QString mode;
    QJsonObject settings;
    Operand modeVar;
    Operand deviceTypeVar;
    Operand gyroOffset;
    Operand gyroZeroed;
};

struct SensorModeInfo
{
    QString name;
    int mode = 0;
    int readSubcommand = 28;
    int valueCount = 1;
};

struct SensorTypeInfo
{
    int deviceType = 0;
    QList<SensorModeInfo> modes;
};

struct SensorCallInfo
{
    QString sensorType;
    QString mode;
    ValueType resultType = Void;
};

// The front end a tree came from: a few lowerings differ between them.
enum class SourceMode : std::uint8_t { Cpp, Python, Basic };

class Compiler
{
public:
    Compiler(const QJsonObject &configuration, SourceMode mode);
    ~Compiler();

    QByteArray generateImage(const EV3VmSyntax::Program &program);

    QByteArray code;
    QList<qint32> labels;
    QList<JumpFixup> fixups;
    QList<QHash<QString, ScopeEntry>> scopes;
    QHash<QString, Operand> namedConstants;
    QList<LoopLabels> loops;
    QList<FunctionFrame> frames;
    const QHash<QString, EV3VmSyntax::Function> *functionTable = nullptr;
    SourceMode mode = SourceMode::Cpp;
    Operand lcdUpdate;
    QHash<QString, QList<Operand>> basicArrays;
    qint32 endLabel = -1;
    qint32 localBytes = 0;
    qint32 motorsUsed = 0;
    std::array<SensorSlot, 4> sensors;
    std::array<bool, 4> motorPresent{};
    std::array<bool, 4> motorReversed{};
    std::array<QString, 4> motorTypes;
    // Functions being expanded, innermost last: a call back into one is refused.
    QStringList expanding;
    // The source line of the statement or expression being compiled.
    qint32 line = 0;
    QList<RuntimeTrap> traps;
};

const QStringList &basicSensorKinds();

// Emitter
[[noreturn]] void fail(const QString &message);
ValueType typeCode(const QString &name);
QString stripGlobalScope(const QString &name);
bool isNumeric(ValueType type);
int dataClass(ValueType type);
QByteArray encodeConstant(qint32 value);
QByteArray encodeLocal(qint32 offset);
Operand constant(qint32 value, ValueType type = Int32);
Operand floatConstant(float value);
Operand textConstant(const QString &text);
Operand allocateVariable(Compiler &c, ValueType type);
void emit(Compiler &c, int opcode, const QList<Operand> &operands = {});
int newLabel(Compiler &c);
void placeLabel(Compiler &c, int label);
void emitBranch(Compiler &c, int opcode, int label, const QList<Operand> &operands = {});
void emitJump(Compiler &c, int label);
void resolveJumps(Compiler &c);
// A run-time error: when the branch (opcode over operands) is taken, the
// brick shows text and "line N" (the line being compiled) and the program
// ends as at its end, its motors stopped. The brick's fonts have no
// Cyrillic letters, so text is English ("Division by zero").
void emitRuntimeError(Compiler &c, int opcode, const QList<Operand> &operands, const QString &text);
// A BASIC program ends with the error and its line; the other languages end
// at the branch as they always have.
void emitBasicError(Compiler &c, int opcode, const QList<Operand> &operands, const QString &text);
// Draws a run-time error and its line at the foot of the brick's screen.
void showRuntimeError(Compiler &c, const QString &text, qint32 line);

QByteArray writeImage(const QByteArray &code, qint32 localBytes);

// State
void registerNamedConstants(Compiler &c, const QJsonObject &configuration);
void addNamedConstant(Compiler &c, const QString &name, const Operand &operand);

// Expressions
Operand compileExpression(Compiler &c, const EV3VmSyntax::Expression &node);
Operand convert(Compiler &c, const Operand &operand, ValueType target);
Operand cast(Compiler &c, const QString &typeName, const Operand &operand);
void store(Compiler &c, const Operand &value, const Operand &variable);
Operand applyOperator(Compiler &c, const QString &op, const Operand &left, const Operand &right);
Operand compare(Compiler &c, int base, const Operand &left, const Operand &right);
// Python's / // %; in Python mode a zero divisor at a known line ends the program with ZeroDivisionError.
Operand pythonDivide(Compiler &c, const QString &op, const Operand &left, const Operand &right, quint32 line = 0);
Operand pythonInt(Compiler &c, const Operand &operand, quint32 line = 0);
// + - * as applyOperator; in Python mode an Int32 result that overflows ends the program.
Operand pythonArithmetic(Compiler &c, const QString &op, const Operand &left, const Operand &right, quint32 line);
Operand mathFloat(Compiler &c, int sub, const Operand &operand);
Operand clamp(Compiler &c, const Operand &operand, float low, float high);
Operand lookupName(Compiler &c, const QString &name);
Operand lookupAssignable(Compiler &c, const QString &name);

// Statements and shared argument operations
void compileStatement(Compiler &c, const EV3VmSyntax::Statement &s, bool global);
void compileBlock(Compiler &c, const QList<EV3VmSyntax::Statement> &list, bool newScope);
Operand compileUserCall(Compiler &c, const QString &name, const EV3VmSyntax::Function &function,
                        const QList<Operand> &arguments);
void checkArgumentCount(const QString &name, const QList<Operand> &arguments, int least, int most);
qint32 requireConstant(const Operand &operand, const QString &subject, qint32 lowest, qint32 highest);
Operand boolArgument(Compiler &c, const QList<Operand> &arguments, int index);
void compileWait(Compiler &c, const Operand &duration);
bool motorConfigured(const Compiler &c, int port);
int motorPort(const Operand &operand);
int motorPortMask(const QList<Operand> &arguments, int count);
Operand motorPower(Compiler &c, const Operand &value);
// What a BASIC program shows for a speed that is not a number or an angle
// that is not one or does not fit 32 bits.
QString motorValueError();
// What the brick shows for a negative time held in a variable.
QString negativeWaitError();
QString negativeMotorTimeError();
// Fails for a port without a configured motor; returns the reversed ports of the mask.
int reversedMotors(const Compiler &c, int mask);
void startMotors(Compiler &c, int mask, bool speed, const Operand &value, bool start);
void stopMotors(Compiler &c, int mask, const Operand &brake);
void emitStepSpeed(Compiler &c, int mask, const Operand &speed, const Operand &degrees, const Operand &brake);
QString portLetter(int port);

// Library calls
Operand compileCall(Compiler &c, const QString &name, const QList<EV3VmSyntax::Expression> &arguments);
Operand compileMotorCall(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand compileSensorCall(Compiler &c, const QString &name, const QList<Operand> &arguments);
QByteArray screenText(const Operand &operand);

// Sensors
const SensorTypeInfo *sensorModes(const QString &type);
const SensorModeInfo *findSensorMode(const SensorTypeInfo *type, const QString &mode);
QString defaultSensorMode(const QString &type);
int sensorPortIndex(const Operand &operand);
Operand sensorModeVariable(Compiler &c, int port);
void selectSensorMode(Compiler &c, int port, const SensorModeInfo &mode);
Operand readSensor(Compiler &c, int port, const SensorModeInfo &mode, int index, bool check,
                   const QString &typeName = QString());
Operand readSensorInCurrentMode(Compiler &c, int port, int index);
Operand applyGyroOffset(Compiler &c, int port, const Operand &value);

// BASIC runtime calls
Operand compileBasicCall(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand compileBasicMotor(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand compileBasicMotorSync(Compiler &c, const QList<Operand> &arguments);
Operand compileBasicSensor(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand detectSensorType(Compiler &c, int port);
Operand compileBasicLcd(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand requireBasicText(const Operand &operand);
Operand allocateText(Compiler &c, int size);
Operand compileBasicText(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand compileBasicArray(Compiler &c, const QString &name, const QList<Operand> &arguments);
Operand compileBasicVector(Compiler &c, const QString &name, const QList<Operand> &arguments);

} // namespace EV3VmCompiler
