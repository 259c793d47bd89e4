#pragma once
// Reads an .rbf image of the generator back: the header, every instruction
// with its offset and operands, and the checks every image must pass.

#include <QByteArray>
#include <QList>
#include <QString>

namespace EV3VmWalker {

struct Parameter
{
    enum Kind { Constant, Local, String };
    Kind kind = Constant;
    // The operand's role: b h w f (values of 8, 16, 32 bits or float), B H W F
    // (variables written), j (jump offset), t (text read), T (text written).
    char role = 'b';
    qint32 value = 0; // constant value (raw bits for floats), or local offset
    QByteArray text;  // String: the bytes without the terminator
    int encodedSize = 0;
};

struct Instruction
{
    qint32 offset = 0; // from the start of the code
    int opcode = 0;
    QString name;
    QList<Parameter> parameters;
    qint32 jumpTarget = -1; // code offset a jump goes to
};

struct Image
{
    quint32 size = 0;
    quint32 localBytes = 0;
    QByteArray code;
    QList<Instruction> instructions;
};

float floatValue(const Parameter &p);

// Returns false with the first problem in error.
bool walk(const QByteArray &image, Image &result, QString *error = nullptr);
QString disassemble(const Image &image);

} // namespace EV3VmWalker
