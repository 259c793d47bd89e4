// The image walker and disassembler.

#include "ev3vm/EV3VmImageWalker.h"

#include <QHash>
#include <QSet>
#include <cstring>

namespace EV3VmWalker {

namespace {

struct Shape
{
    const char *name;
    const char *roles; // after the opcode, or after the sub-command for families
};

QString hex(int v)
{
    return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
}

const char *classRoles(int cls, bool out)
{
    static const char *in[] = {"b", "h", "w", "f"};
    static const char *outs[] = {"B", "H", "W", "F"};
    return out ? outs[cls] : in[cls];
}

// Instructions without a sub-command.
bool plainShape(int op, QString &name, QByteArray &roles)
{
    static const char *arith[] = {"ADD", "SUB", "MUL", "DIV", "OR", "AND", "XOR"};
    static const char *suffix[] = {"8", "16", "32", "F"};
    if (op >= 0x10 && op < 0x2C) {
        const int cls = op & 3;
        name = QString::fromLatin1(arith[(op - 0x10) / 4]) + QString::fromLatin1(suffix[cls]);
        roles = QByteArray(classRoles(cls, false)) + classRoles(cls, false) + classRoles(cls, true);
        if (cls == 3 && (op >= 0x20))
            return false;
        return true;
    }
    if (op >= 0x30 && op < 0x40) {
        const int from = (op - 0x30) / 4, to = (op - 0x30) % 4;
        name = QStringLiteral("MOVE%1_%2").arg(QString::fromLatin1(suffix[from]), QString::fromLatin1(suffix[to]));
        roles = QByteArray(classRoles(from, false)) + classRoles(to, true);
        return true;
    }
    static const char *cps[] = {"CP_LT", "CP_GT", "CP_EQ", "CP_NEQ", "CP_LTEQ", "CP_GTEQ"};
    if (op >= 0x44 && op < 0x5C) {
        const int cls = op & 3;
        name = QString::fromLatin1(cps[(op - 0x44) / 4]) + QString::fromLatin1(suffix[cls]);
        roles = QByteArray(classRoles(cls, false)) + classRoles(cls, false) + "B";
        return true;
    }
    static const QHash<int, Shape> table = {
        {0x0A, {"OBJECT_END", ""}},
        {0x40, {"JR", "j"}},
        {0x41, {"JR_FALSE", "bj"}},
        {0x42, {"JR_TRUE", "bj"}},
        {0x43, {"JR_NAN", "fj"}},
        {0x66, {"JR_LT32", "wwj"}},
        {0x67, {"JR_LTF", "ffj"}},
        {0x6C, {"JR_EQ8", "bbj"}},
        {0x6E, {"JR_EQ32", "wwj"}},
        {0x6F, {"JR_EQF", "ffj"}},
        {0x70, {"JR_NEQ8", "bbj"}},
        {0x72, {"JR_NEQ32", "wwj"}},
        {0x7B, {"JR_GTEQF", "ffj"}},
        {0x85, {"TIMER_WAIT", "wW"}},
        {0x86, {"TIMER_READY", "w"}},
        {0x87, {"TIMER_READ", "W"}},
        {0x8E, {"RANDOM", "hhH"}},
        {0x95, {"SOUND_TEST", "B"}},
        {0x96, {"SOUND_READY", ""}},
        {0xA3, {"OUTPUT_STOP", "bbb"}},
        {0xA4, {"OUTPUT_POWER", "bbb"}},
        {0xA5, {"OUTPUT_SPEED", "bbb"}},
        {0xA6, {"OUTPUT_START", "bb"}},
        {0xA7, {"OUTPUT_POLARITY", "bbb"}},
        {0xA9, {"OUTPUT_TEST", "bbB"}},
        {0xAA, {"OUTPUT_READY", "bb"}},
        {0xAE, {"OUTPUT_STEP_SPEED", "bbbwwwb"}},
        {0xB0, {"OUTPUT_STEP_SYNC", "bbbhwb"}},
        {0xB2, {"OUTPUT_CLR_COUNT", "bb"}},
        {0xB3, {"OUTPUT_GET_COUNT", "bbW"}},
        {0xC2, {"ARRAY_WRITE", "hwf"}},
        {0xC3, {"ARRAY_READ", "hwF"}},
        {0xC4, {"ARRAY_APPEND", "hf"}},
    };
    const auto it = table.constFind(op);
    if (it == table.constEnd())
        return false;
    name = QString::fromLatin1(it->name);
    roles = it->roles;
    return true;
}

// Families whose first parameter is a sub-command.
bool familyShape(int op, int sub, QString &name, QByteArray &roles)
{
    static const QHash<int, QHash<int, Shape>> table = {
        {0x7C, {{6, {"INFO.GET_MINUTES", "B"}}, {7, {"INFO.SET_MINUTES", "b"}}}},
        {0x7D,
         {{1, {"STRINGS.GET_SIZE", "tH"}},
          {2, {"STRINGS.ADD", "ttT"}},
          {3, {"STRINGS.COMPARE", "ttB"}},
          {5, {"STRINGS.DUPLICATE", "tT"}},
          {11, {"STRINGS.VALUE_FORMATTED", "ftbT"}}}},
        {0x81, {{1, {"UI_READ.GET_VBATT", "F"}}, {2, {"UI_READ.GET_IBATT", "F"}}}},
        {0x82, {{27, {"UI_WRITE.LED", "b"}}}},
        {0x83,
         {{4, {"UI_BUTTON.FLUSH", ""}}, {9, {"UI_BUTTON.PRESSED", "bB"}}, {12, {"UI_BUTTON.TESTSHORTPRESS", "bB"}}}},
        {0x84,
         {{0, {"UI_DRAW.UPDATE", ""}},
          {2, {"UI_DRAW.PIXEL", "bhh"}},
          {3, {"UI_DRAW.LINE", "bhhhh"}},
          {4, {"UI_DRAW.CIRCLE", "bhhh"}},
          {5, {"UI_DRAW.TEXT", "bhht"}},
          {9, {"UI_DRAW.FILLRECT", "bhhhh"}},
          {10, {"UI_DRAW.RECT", "bhhhh"}},
          {16, {"UI_DRAW.INVERSERECT", "hhhh"}},
          {17, {"UI_DRAW.SELECT_FONT", "b"}},
          {19, {"UI_DRAW.FILLWINDOW", "bhh"}},
          {24, {"UI_DRAW.FILLCIRCLE", "bhhh"}}}},
        {0x8D,
         {{1, {"MATH.EXP", "fF"}},
          {2, {"MATH.MOD", "ffF"}},
          {3, {"MATH.FLOOR", "fF"}},
          {4, {"MATH.CEIL", "fF"}},
          {5, {"MATH.ROUND", "fF"}},
          {6, {"MATH.ABS", "fF"}},
          {7, {"MATH.NEGATE", "fF"}},
          {8, {"MATH.SQRT", "fF"}},
          {9, {"MATH.LOG", "fF"}},
          {10, {"MATH.LN", "fF"}},
          {11, {"MATH.SIN", "fF"}},
          {12, {"MATH.COS", "fF"}},
          {13, {"MATH.TAN", "fF"}},
          {14, {"MATH.ASIN", "fF"}},
          {15, {"MATH.ACOS", "fF"}},
          {16, {"MATH.ATAN", "fF"}},
          {19, {"MATH.MOD32", "wwW"}},
          {20, {"MATH.POW", "ffF"}},
          {21, {"MATH.TRUNC", "fbF"}}}},
        {0x94, {{0, {"SOUND.BREAK", ""}}, {1, {"SOUND.TONE", "bhh"}}}},
        {0x99,
         {{5, {"INPUT_DEVICE.GET_TYPEMODE", "bbBB"}},
          {28, {"INPUT_DEVICE.READY_RAW", "bbbbb"}},
          {29, {"INPUT_DEVICE.READY_SI", "bbbbb"}}}},
        {0xC1, {{0, {"ARRAY.DELETE", "h"}}, {4, {"ARRAY.CREATEF", "wH"}}, {12, {"ARRAY.SIZE", "hW"}}}},
    };
    const auto family = table.constFind(op);
    if (family == table.constEnd())
        return false;
    const auto it = family->constFind(sub);
    if (it == family->constEnd())
        return false;
    name = QString::fromLatin1(it->name);
    roles = it->roles;
    return true;
}

bool isFamily(int op)
{
    return op == 0x7C || op == 0x7D || op == 0x81 || op == 0x82 || op == 0x83 || op == 0x84 || op == 0x8D || op == 0x94
           || op == 0x99 || op == 0xC1;
}

int roleWidth(char role)
{
    switch (role) {
    case 'b':
    case 'B': return 1;
    case 'h':
    case 'H': return 2;
    default: return 4;
    }
}

struct Reader
{
    const QByteArray &code;
    qint32 pos = 0;
    quint32 localBytes = 0;
    QString error;

    bool failAt(qint32 at, const QString &text)
    {
        error = QStringLiteral("%1 at %2").arg(text).arg(at);
        return false;
    }

    bool read(Parameter &p, char role)
    {
        const qint32 start = pos;
        if (pos >= code.size())
            return failAt(start, QStringLiteral("parameter past the end"));
        const quint8 first = quint8(code[pos++]);
        p.role = role;
        auto bytes = [&](int n, qint32 &out) {
            if (pos + n > code.size())
                return false;
            quint32 v = 0;
            for (int i = 0; i < n; ++i)
                v |= quint32(quint8(code[pos + i])) << (8 * i);
            pos += n;
            if (n == 1)
                out = qint8(v);
            else if (n == 2)
                out = qint16(v);
            else
                out = qint32(v);
            return true;
        };
        if (!(first & 0x80)) {
            if (first & 0x40) {
                if (first & 0x20)
                    return failAt(start, QStringLiteral("global variable"));
                p.kind = Parameter::Local;
                p.value = first & 0x1F;
            } else {
                p.kind = Parameter::Constant;
                p.value = (first & 0x20) ? qint32(first | 0xFFFFFFC0u) : first;
            }
        } else if (first == 0x84) {
            const qint32 end = qint32(code.indexOf('\0', pos));
            if (end < 0)
                return failAt(start, QStringLiteral("unterminated text"));
            p.kind = Parameter::String;
            p.text = code.mid(pos, end - pos);
            pos = end + 1;
        } else if (first == 0x81 || first == 0x82 || first == 0x83) {
            p.kind = Parameter::Constant;
            if (!bytes(first == 0x81 ? 1 : first == 0x82 ? 2 : 4, p.value))
                return failAt(start, QStringLiteral("constant past the end"));
        } else if (first == 0xC1 || first == 0xC2) {
            p.kind = Parameter::Local;
            if (!bytes(first == 0xC1 ? 1 : 2, p.value))
                return failAt(start, QStringLiteral("variable past the end"));
            p.value = first == 0xC1 ? quint8(p.value) : quint16(p.value);
        } else {
            return failAt(start, QStringLiteral("unknown parameter form %1").arg(hex(first)));
        }
        p.encodedSize = pos - start;
        return check(p, start);
    }

    bool check(const Parameter &p, qint32 start)
    {
        const char role = p.role;
        const bool output = role == 'B' || role == 'H' || role == 'W' || role == 'F' || role == 'T';
        if (output && p.kind != Parameter::Local)
            return failAt(start, QStringLiteral("output is not a variable"));
        if (role == 'j')
            return p.kind == Parameter::Constant && p.encodedSize == 5
                       ? true
                       : failAt(start, QStringLiteral("jump offset form"));
        if (role == 't' || role == 'T') {
            if (p.kind == Parameter::Constant)
                return failAt(start, QStringLiteral("text expected"));
            if (p.kind == Parameter::Local && quint32(p.value) >= localBytes)
                return failAt(start, QStringLiteral("text outside the locals"));
            return true;
        }
        if (p.kind == Parameter::String)
            return failAt(start, QStringLiteral("text where a value is expected"));
        if ((role == 'f') && p.kind == Parameter::Constant && p.encodedSize != 5)
            return failAt(start, QStringLiteral("float constant not in 4 bytes"));
        if (p.kind == Parameter::Local) {
            const int width = roleWidth(role);
            if (p.value % width != 0)
                return failAt(start, QStringLiteral("misaligned variable %1").arg(p.value));
            if (quint32(p.value) + quint32(width) > localBytes)
                return failAt(start, QStringLiteral("variable %1 outside the locals").arg(p.value));
        }
        return true;
    }
};

quint32 le(const QByteArray &b, int at, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint32(quint8(b[at + i])) << (8 * i);
    return v;
}

// The header's fields: on success result holds the size, the locals and the code.
bool readHeader(const QByteArray &image, Image &result, QString &error)
{
    if (image.size() < 29 || !image.startsWith("LEGO")) {
        error = QStringLiteral("not an image");
        return false;
    }
    result = Image();
    result.size = le(image, 4, 4);
    if (result.size != quint32(image.size())) {
        error = QStringLiteral("size field %1 for %2 bytes").arg(result.size).arg(image.size());
        return false;
    }
    if (le(image, 8, 2) != 104 || le(image, 10, 2) != 1 || le(image, 12, 4) != 0 || le(image, 16, 4) != 28
        || le(image, 20, 2) != 0 || le(image, 22, 2) != 0) {
        error = QStringLiteral("header fields");
        return false;
    }
    result.localBytes = le(image, 24, 4);
    if (result.localBytes % 4 != 0 || result.localBytes > 32768) {
        error = QStringLiteral("local bytes %1").arg(result.localBytes);
        return false;
    }
    result.code = image.mid(28);
    return true;
}

// The opcode, its sub-command if it heads a family, and the roles of its parameters.
bool readOpcode(Reader &reader, Instruction &ins, QByteArray &roles)
{
    ins.opcode = quint8(reader.code[reader.pos++]);
    if (isFamily(ins.opcode)) {
        Parameter sub;
        if (!reader.read(sub, 'b'))
            return false;
        if (sub.kind != Parameter::Constant || !familyShape(ins.opcode, sub.value, ins.name, roles)) {
            reader.error = QStringLiteral("unknown sub-command of %1 at %2").arg(hex(ins.opcode)).arg(ins.offset);
            return false;
        }
        ins.parameters.append(sub);
    } else if (!plainShape(ins.opcode, ins.name, roles)) {
        reader.error = QStringLiteral("unknown opcode %1 at %2").arg(hex(ins.opcode)).arg(ins.offset);
        return false;
    }
    return true;
}

// The values an INPUT_DEVICE READY_SI/READY_RAW writes, as many as its count says.
bool readValueOutputs(Reader &reader, Instruction &ins)
{
    const Parameter &count = ins.parameters.last();
    if (count.kind != Parameter::Constant || count.value < 1 || count.value > 8) {
        reader.error = QStringLiteral("value count at %1").arg(ins.offset);
        return false;
    }
    const char out = ins.parameters[0].value == 29 ? 'F' : 'W';
    for (int i = 0, n = count.value; i < n; ++i) {
        Parameter p;
        if (!reader.read(p, out))
            return false;
        ins.parameters.append(p);
    }
    return true;
}

bool readInstruction(Reader &reader, Instruction &ins)
{
    QByteArray roles;
    if (!readOpcode(reader, ins, roles))
        return false;
    for (char role : std::as_const(roles)) {
        Parameter p;
        if (!reader.read(p, role))
            return false;
        ins.parameters.append(p);
    }
    if (ins.opcode == 0x99 && (ins.parameters[0].value == 28 || ins.parameters[0].value == 29))
        if (!readValueOutputs(reader, ins))
            return false;
    if (!ins.parameters.isEmpty() && ins.parameters.last().role == 'j')
        ins.jumpTarget = reader.pos + ins.parameters.last().value;
    return true;
}

// Every jump lands on the start of an instruction.
bool jumpsLand(const Image &result, const QSet<qint32> &starts, QString &error)
{
    for (const Instruction &ins : std::as_const(result.instructions))
        if (ins.jumpTarget >= 0 || (!ins.parameters.isEmpty() && ins.parameters.last().role == 'j'))
            if (!starts.contains(ins.jumpTarget)) {
                error = QStringLiteral("jump at %1 to %2 is not an instruction").arg(ins.offset).arg(ins.jumpTarget);
                return false;
            }
    return true;
}

} // namespace

float floatValue(const Parameter &p)
{
    float f = 0;
    const quint32 bits = quint32(p.value);
    std::memcpy(&f, &bits, 4);
    return f;
}

bool walk(const QByteArray &image, Image &result, QString *error)
{
    auto failWith = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QString problem;
    if (!readHeader(image, result, problem))
        return failWith(problem);
    Reader reader{result.code, 0, result.localBytes, QString()};
    QSet<qint32> starts;
    bool ended = false;
    while (reader.pos < result.code.size()) {
        if (ended)
            return failWith(QStringLiteral("code after OBJECT_END at %1").arg(reader.pos));
        Instruction ins;
        ins.offset = reader.pos;
        starts.insert(ins.offset);
        if (!readInstruction(reader, ins))
            return failWith(reader.error);
        if (ins.opcode == 0x0A)
            ended = true;
        result.instructions.append(ins);
    }
    if (!ended)
        return failWith(QStringLiteral("no OBJECT_END"));
    if (!jumpsLand(result, starts, problem))
        return failWith(problem);
    return true;
}

QString disassemble(const Image &image)
{
    QString out;
    for (const Instruction &ins : image.instructions) {
        out += QStringLiteral("%1  %2").arg(ins.offset, 6).arg(ins.name);
        for (const Parameter &p : ins.parameters) {
            out += QLatin1Char(' ');
            if (p.role == 'j')
                out += QStringLiteral("-> %1").arg(ins.jumpTarget);
            else if (p.kind == Parameter::Local)
                out += QStringLiteral("@%1").arg(p.value);
            else if (p.kind == Parameter::String)
                out += QLatin1Char('"') + QString::fromLatin1(p.text) + QLatin1Char('"');
            else if (p.role == 'f')
                out += QString::number(floatValue(p));
            else
                out += QString::number(p.value);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace EV3VmWalker
