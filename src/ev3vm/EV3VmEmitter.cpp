// Operands, value types, parameter encodings, labels and locals.

#include "ev3vm/EV3VmCompilerInternal.h"

#include <QCoreApplication>
#include <QtEndian>
#include <cstring>

namespace EV3VmCompiler {

namespace {

// Builds the bytes of an EV3 program and the values its instructions refer to. Constants and
// locals become Operands that carry their encoded bytes, and emit writes an opcode followed by
// those bytes to the Compiler's code. Branches leave a gap and a fixup, so resolveJumps must run
// once the labels are placed and before writeImage wraps the code. Both size limits are checked as
// code and locals grow.
constexpr qint32 maxCodeBytes = 0x40000;
constexpr qint32 maxLocalBytes = 32768;

void appendLe(QByteArray &bytes, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

QString tr(const char *text)
{
    return QCoreApplication::translate("EV3VmCompiler", text);
}

void fail(const QString &message)
{
    throw Unsupported{message, 0};
}

ValueType typeCode(const QString &name)
{
    static const QHash<QString, ValueType> table = {
        {QStringLiteral("bool"), Bool},
        {QStringLiteral("int"), Int32},
        {QStringLiteral("signed"), Int32},
        {QStringLiteral("signed int"), Int32},
        {QStringLiteral("int32_t"), Int32},
        {QStringLiteral("std::int32_t"), Int32},
        {QStringLiteral("float"), Float},
        {QStringLiteral("double"), Float},
        {QStringLiteral("MotorPort"), MotorPort},
        {QStringLiteral("SensorPort"), SensorPort},
        {QStringLiteral("LEDColor"), LEDColor},
        {QStringLiteral("BrickButton"), BrickButton},
        {QStringLiteral("ColorSensorMode"), ColorSensorMode},
    };
    return table.value(name, Void);
}

QString stripGlobalScope(const QString &name)
{
    return name.startsWith(QLatin1String("::")) ? name.mid(2) : name;
}

bool isNumeric(ValueType type)
{
    return type >= Bool && type <= Float;
}

// Gives the class, 0 to 3 for 8, 16 and 32 bits and Float, that is added to an opcode base to pick
// the variant for the type. Enumerations share class 0 and so take one byte.
int dataClass(ValueType type)
{
    switch (type) {
    case Bool:
    case Int8:
    case MotorPort:
    case SensorPort:
    case LEDColor:
    case BrickButton:
    case ColorSensorMode: return 0;
    case Int16: return 1;
    case Int32: return 2;
    case Float: return 3;
    default: fail(tr("тип значения"));
    }
}

// Picks the shortest form. From -32 to 31 the value fits the six low bits of one byte, so -1
// becomes 0x3F; beyond that a prefix announces one, two or four little-endian bytes, so 200
// becomes 0x82 0xC8 0x00.
QByteArray encodeConstant(qint32 v)
{
    QByteArray bytes;
    if (v >= -32 && v <= 31) {
        bytes.append(char(v & 0x3F));
    } else if (v >= -128 && v <= 127) {
        bytes.append(char(0x81));
        appendLe(bytes, quint32(v), 1);
    } else if (v >= -32768 && v <= 32767) {
        bytes.append(char(0x82));
        appendLe(bytes, quint32(v), 2);
    } else {
        bytes.append(char(0x83));
        appendLe(bytes, quint32(v), 4);
    }
    return bytes;
}

QByteArray encodeLocal(qint32 n)
{
    QByteArray bytes;
    if (n < 32) {
        bytes.append(char(0x40 | n));
    } else if (n < 256) {
        bytes.append(char(0xC1));
        appendLe(bytes, quint32(n), 1);
    } else {
        bytes.append(char(0xC2));
        appendLe(bytes, quint32(n), 2);
    }
    return bytes;
}

Operand constant(qint32 value, ValueType type)
{
    Operand o;
    o.type = type;
    o.intConstant = value;
    o.encoding = encodeConstant(value);
    return o;
}

Operand floatConstant(float value)
{
    Operand o;
    o.type = Float;
    o.floatConstant = value;
    quint32 bits = 0;
    std::memcpy(&bits, &value, 4);
    o.encoding.append(char(0x83));
    appendLe(o.encoding, bits, 4);
    return o;
}

// Leaves the encoding empty; code that emits the text must set it, as showRuntimeError does.
Operand textConstant(const QString &text)
{
    Operand o;
    o.type = Text;
    o.textConstant = text;
    return o;
}

Operand allocateVariable(Compiler &c, ValueType type)
{
    const int cls = dataClass(type);
    const int size = cls == 0 ? 1 : cls == 1 ? 2 : 4;
    // Rounds the offset up to a multiple of the size: with 5 bytes in use, an Int32 goes to 8 and
    // leaves 12 in use.
    c.localBytes = (c.localBytes + size - 1) / size * size;
    Operand o;
    o.type = type;
    o.encoding = encodeLocal(c.localBytes);
    c.localBytes += size;
    if (c.localBytes > maxLocalBytes)
        fail(tr("слишком много переменных EV3"));
    return o;
}

void emit(Compiler &c, int opcode, const QList<Operand> &operands)
{
    c.code.append(char(opcode));
    for (const Operand &o : operands)
        c.code.append(o.encoding);
    if (c.code.size() > maxCodeBytes)
        fail(tr("слишком большая программа EV3"));
}

int newLabel(Compiler &c)
{
    c.labels.append(-1);
    return int(c.labels.size() - 1);
}

void placeLabel(Compiler &c, int label)
{
    c.labels[label] = qint32(c.code.size());
}

void emitBranch(Compiler &c, int opcode, int label, const QList<Operand> &operands)
{
    emit(c, opcode, operands);
    // The offset takes the four-byte form whatever its value, so filling it in later cannot move
    // the code behind it. The fixup points past the prefix.
    c.code.append(char(0x83));
    c.fixups.append(JumpFixup{qint32(c.code.size()), label});
    c.code.append(QByteArray(4, '\0'));
    if (c.code.size() > maxCodeBytes)
        fail(tr("слишком большая программа EV3"));
}

void emitJump(Compiler &c, int label)
{
    emitBranch(c, 0x40, label);
}

void resolveJumps(Compiler &c)
{
    for (const JumpFixup &f : std::as_const(c.fixups)) {
        const qint32 target = f.label >= 0 && f.label < c.labels.size() ? c.labels[f.label] : -1;
        if (target < 0)
            fail(tr("неизвестная метка перехода"));
        // Counts from the end of the four-byte field: a field at 10 and a label at 20 give 6, a
        // label at 4 gives -10.
        const quint32 offset = quint32(target - f.site - 4);
        for (int i = 0; i < 4; ++i)
            c.code[f.site + i] = char((offset >> (8 * i)) & 0xFF);
    }
}

QByteArray writeImage(const QByteArray &code, qint32 localBytes)
{
    QByteArray image("LEGO");
    // The fields written before the code add up to 28 bytes, so the total size is 28 more than the
    // code.
    appendLe(image, quint32(28 + code.size()), 4);
    appendLe(image, 104, 2);
    appendLe(image, 1, 2);
    appendLe(image, 0, 4);
    appendLe(image, 28, 4);
    appendLe(image, 0, 2);
    appendLe(image, 0, 2);
    appendLe(image, quint32((localBytes + 3) & ~3), 4);
    image.append(code);
    return image;
}

} // namespace EV3VmCompiler
