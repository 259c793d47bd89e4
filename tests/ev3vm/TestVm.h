/*
 * Executes a decoded image instruction by instruction and leaves behind what a test can check.
 * load() has the walker turn the bytes into instructions and clears the locals, run() steps
 * through them, and execute() does the work of one, handing maths, strings and sensor input to
 * helpers. Values pass through one byte array of locals, reached by in(), out() and their float
 * and text forms. load() must succeed before run(), and it resets nothing but the image and the
 * locals.
 */
#pragma once
// A small virtual machine for the images the generator writes, for tests.
//
// Rules where the brick's firmware leaves a choice open:
// - integer DIV and MATH MOD32 by 0 give 0; float division follows IEEE;
// - MOVE from float to an integer: NaN gives the width's missing-value marker
//   (-128, -32768, -2147483648), other values truncate toward zero and
//   saturate to -max..max; integer narrowing saturates the same way and keeps
//   the marker; MOVE of a 16- or 32-bit marker to float gives NaN;
// - 8/16/32-bit arithmetic wraps; MATH ROUND rounds half away from zero;
// - the clock is virtual: TIMER_WAIT/TIMER_READY advance it, never sleep;
// - device reads come from scripted callbacks; a missing reading is the
//   marker (READY_RAW) or NaN (READY_SI);
// - a program that runs more than stepLimit instructions is stopped as hung.
// Device traffic (outputs, screen, sound, light, waits) is recorded in order.

#include "ev3vm/EV3VmImageWalker.h"

#include <QHash>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace ev3test {

struct Vm
{
    EV3VmWalker::Image image;
    QByteArray locals;
    QStringList traffic;
    qint64 clock = 0;
    // Counted across runs of the same object, as neither load() nor run() sets it back.
    qint64 steps = 0;
    qint64 stepLimit = 5'000'000;
    bool hung = false;
    // Set only by the end instruction, so it tells a finished program from one that faulted or
    // hung.
    bool ended = false;
    QString fault;
    int powerDownMinutes = 10;
    // A fixed start value, so a program draws the same random numbers in each new Vm.
    quint32 randomState = 12345;

    // Scripted devices: port 0..3, device type, mode, value index.
    std::function<double(int port, int type, int mode, int index)> readRaw = [](int, int, int, int) { return 0.0; };
    std::function<double(int port, int type, int mode, int index)> readSi = [](int, int, int, int) { return 0.0; };
    std::function<int(int port)> deviceType = [](int) { return 0; };
    std::function<bool(int button)> buttonPressed = [](int) { return false; };
    std::function<qint32(int port)> tachoCount = [](int) { return 0; };
    int typeReads = 0;
    // One entry for each value-reading instruction, however many values it fetches. Type queries
    // are counted in typeReads instead.
    QList<int> readPorts;

    QHash<int, QList<float>> arrays;
    // Handles start at 1 and go up even after an array is deleted, so an old handle never comes to
    // mean a new array.
    int nextHandle = 1;

    bool load(const QByteArray &bytes, QString *error = nullptr)
    {
        // On failure the locals keep their former content and size, so the object shouldn't be
        // run.
        if (!EV3VmWalker::walk(bytes, image, error))
            return false;
        locals = QByteArray(int(image.localBytes), '\0');
        return true;
    }

    // Value access --------------------------------------------------------
    static int width(char role)
    {
        // Upper and lower case mean the same width; any role that isn't b or h counts as four
        // bytes.
        switch (role) {
        case 'b':
        case 'B': return 1;
        case 'h':
        case 'H': return 2;
        default: return 4;
        }
    }

    qint32 intAt(int offset, int w) const
    {
        // The signed type extends the sign: a byte of 0xFF reads as -1, not 255.
        if (w == 1)
            return qint8(locals[offset]);
        if (w == 2) {
            qint16 v;
            // Copied and not cast, because an offset in the locals need not be aligned for the
            // type.
            std::memcpy(&v, locals.constData() + offset, 2);
            return v;
        }
        qint32 v;
        std::memcpy(&v, locals.constData() + offset, 4);
        return v;
    }
    float floatAt(int offset) const
    {
        float f;
        std::memcpy(&f, locals.constData() + offset, 4);
        return f;
    }
    void setInt(int offset, int w, qint32 v)
    {
        if (w == 1) {
            // Surplus high bits are dropped without saturation: 300 stored in one byte reads back
            // as 44. Callers that need wrapping or clamping do it beforehand.
            locals[offset] = char(v);
        } else if (w == 2) {
            const qint16 s = qint16(v);
            std::memcpy(locals.data() + offset, &s, 2);
        } else {
            std::memcpy(locals.data() + offset, &v, 4);
        }
    }
    void setFloat(int offset, float f) { std::memcpy(locals.data() + offset, &f, 4); }

    qint32 in(const EV3VmWalker::Parameter &p) const
    {
        // For a local, value is a byte offset into the locals; for a constant it is the number
        // itself.
        if (p.kind == EV3VmWalker::Parameter::Local)
            return intAt(p.value, width(p.role));
        return p.value;
    }
    float inF(const EV3VmWalker::Parameter &p) const
    {
        if (p.kind == EV3VmWalker::Parameter::Local)
            return floatAt(p.value);
        return EV3VmWalker::floatValue(p);
    }
    // The value is taken as an offset without a look at the kind, so the parameter has to be a
    // local.
    void out(const EV3VmWalker::Parameter &p, qint32 v) { setInt(p.value, width(p.role), v); }
    void outF(const EV3VmWalker::Parameter &p, float f) { setFloat(p.value, f); }
    QByteArray text(const EV3VmWalker::Parameter &p) const
    {
        if (p.kind == EV3VmWalker::Parameter::String)
            return p.text;
        // Copies up to the first zero byte. The result is independent of the locals, so writing to
        // them later doesn't change it.
        return QByteArray(locals.constData() + p.value);
    }
    void outText(const EV3VmWalker::Parameter &p, const QByteArray &t, int size = 513)
    {
        // The text is cut to the smaller of the given size and what is left of the locals, with
        // one byte kept for the terminator. With size 4, HELLO is stored as HEL and a zero.
        const int room = qMin(size, int(locals.size()) - p.value);
        const QByteArray cut = t.left(qMax(0, room - 1));
        std::memcpy(locals.data() + p.value, cut.constData(), size_t(cut.size()));
        locals[p.value + int(cut.size())] = '\0';
    }

    static qint32 marker(int w) { return w == 1 ? -128 : w == 2 ? -32768 : std::numeric_limits<qint32>::min(); }
    // The range used for saturation is symmetric, -127 to 127 for one byte, because the lowest
    // value is reserved as the marker.
    static qint32 maxOf(int w) { return w == 1 ? 127 : w == 2 ? 32767 : std::numeric_limits<qint32>::max(); }

    // Keeps the low bits: 32767 + 1 in 16 bits gives -32768. That is also the marker, so a later
    // move to float turns such a result into NaN.
    static qint32 wrap(qint64 v, int w)
    {
        if (w == 1)
            return qint8(v);
        if (w == 2)
            return qint16(v);
        return qint32(quint32(v));
    }

    static float roundHalfAway(float x) { return std::round(x); }

    // Execution -----------------------------------------------------------
    bool run()
    {
        // Jump targets are byte offsets in the image, while pc counts instructions. A target that
        // isn't the start of an instruction has no entry here and ends as a bad jump.
        QHash<qint32, int> index;
        for (int i = 0; i < image.instructions.size(); ++i)
            index.insert(image.instructions[i].offset, i);
        int pc = 0;
        while (pc < image.instructions.size()) {
            // Checked before the instruction runs, so exactly stepLimit instructions are carried
            // out. The fault text stays empty in this case.
            if (++steps > stepLimit) {
                hung = true;
                return false;
            }
            const EV3VmWalker::Instruction &ins = image.instructions[pc];
            int next = pc + 1;
            bool jump = false;
            if (!execute(ins, jump))
                return false;
            if (jump)
                next = index.value(ins.jumpTarget, -1);
            if (next < 0) {
                fault = QStringLiteral("bad jump");
                return false;
            }
            // Tested after execute(), which does nothing for this opcode, so leaving the loop is
            // decided here alone.
            if (ins.opcode == 0x0A) {
                ended = true;
                return true;
            }
            pc = next;
        }
        // Reaching the end of the list without the end instruction is an error, not a normal
        // finish.
        fault = QStringLiteral("ran off the end");
        return false;
    }

    // Returns false only for a fault. A branch sets jump and leaves the target to run(); the other
    // instructions don't touch it.
    bool execute(const EV3VmWalker::Instruction &ins, bool &jump)
    {
        const auto &p = ins.parameters;
        const int op = ins.opcode;
        auto record = [&](const QString &s) { traffic.append(s); };
        if (op >= 0x10 && op < 0x2C) {
            // These opcodes come in groups of four, with the operation in the group number and the
            // type in the low two bits, 3 being float. For 0x1E the group is 14 / 4 = 3, a
            // division, and the low bits are 2, so it works on integers.
            const int cls = op & 3, kind = (op - 0x10) / 4;
            if (cls == 3) {
                const float a = inF(p[0]), b = inF(p[1]);
                const float r = kind == 0 ? a + b : kind == 1 ? a - b : kind == 2 ? a * b : a / b;
                outF(p[2], r);
            } else {
                const int w = width(p[0].role);
                // Computed in 64 bits, where no 32-bit operands can overflow. The lowest 32-bit
                // value divided by -1 gives 2147483648, which wrap() then turns back into the
                // lowest value.
                const qint64 a = in(p[0]), b = in(p[1]);
                qint64 r = 0;
                switch (kind) {
                case 0: r = a + b; break;
                case 1: r = a - b; break;
                case 2: r = a * b; break;
                case 3: r = b == 0 ? 0 : a / b; break;
                case 4: r = a | b; break;
                case 5: r = a & b; break;
                default: r = a ^ b; break;
                }
                out(p[2], wrap(r, w));
            }
            return true;
        }
        if (op >= 0x30 && op < 0x40) {
            // The opcode is a four by four table of source and target type. 0x3E gives 14, so from
            // is 3, float, and to is 2, a 32-bit integer.
            const int from = (op - 0x30) / 4, to = (op - 0x30) % 4;
            const int tw = to == 0 ? 1 : to == 1 ? 2 : 4;
            if (from == 3 && to == 3) {
                outF(p[1], inF(p[0]));
            } else if (from == 3) {
                const float f = inF(p[0]);
                // NaN has to be caught first, because clamping doesn't remove it and converting it
                // to an integer is undefined.
                if (std::isnan(f)) {
                    out(p[1], marker(tw));
                } else {
                    // Done in double because 2147483647 has no exact float. For one byte, 300.7
                    // becomes 300 and then 127, and -300.7 becomes -127.
                    const double t = std::trunc(double(f));
                    const double m = maxOf(tw);
                    out(p[1], qint32(std::clamp(t, -m, m)));
                }
            } else {
                const int fw = from == 0 ? 1 : from == 1 ? 2 : 4;
                const qint32 v = in(p[0]);
                if (to == 3) {
                    // The width test leaves the 8-bit marker out: a byte of -128 becomes -128.0,
                    // while a 16-bit -32768 becomes NaN.
                    outF(p[1], v == marker(fw) && fw > 1 ? std::numeric_limits<float>::quiet_NaN() : float(v));
                } else if (fw > 1 && v == marker(fw)) {
                    // The marker changes with the width and isn't clamped: a 16-bit -32768 goes to
                    // 8 bits as -128 and to 32 bits as -2147483648.
                    out(p[1], marker(tw));
                } else {
                    out(p[1], qint32(std::clamp<qint64>(v, -maxOf(tw), maxOf(tw))));
                }
            }
            return true;
        }
        if (op >= 0x44 && op < 0x5C) {
            // The same layout as the arithmetic: 0x53 is 15 past the start, so kind is 3, not
            // equal, and the low bits 3 make it a float comparison.
            const int cls = op & 3, kind = (op - 0x44) / 4;
            bool r = false;
            if (cls == 3) {
                const float a = inF(p[0]), b = inF(p[1]);
                // With NaN on either side only the not-equal entry is true.
                const bool cmp[] = {a<b, a> b, a == b, a != b, a <= b, a >= b};
                r = cmp[kind];
            } else {
                const qint32 a = in(p[0]), b = in(p[1]);
                const bool cmp[] = {a<b, a> b, a == b, a != b, a <= b, a >= b};
                r = cmp[kind];
            }
            out(p[2], r ? 1 : 0);
            return true;
        }
        switch (op) {
        case 0x0A: return true;
        case 0x40: jump = true; return true;
        case 0x41: jump = in(p[0]) == 0; return true;
        case 0x42: jump = in(p[0]) != 0; return true;
        case 0x43: jump = std::isnan(inF(p[0])); return true;
        case 0x66: jump = in(p[0]) < in(p[1]); return true;
        // A NaN operand doesn't jump here, nor at 0x7B, so neither branch can stand in for the
        // opposite of the other.
        case 0x67: jump = inF(p[0]) < inF(p[1]); return true;
        case 0x6C:
        case 0x6E: jump = in(p[0]) == in(p[1]); return true;
        case 0x6F: jump = inF(p[0]) == inF(p[1]); return true;
        case 0x70:
        case 0x72: jump = in(p[0]) != in(p[1]); return true;
        case 0x7B: jump = inF(p[0]) >= inF(p[1]); return true;
        // Starting a wait writes its end time to the second parameter and leaves the clock alone.
        // At clock 1000 a wait of 50 stores 1050, and 0x86 moves the clock there.
        case 0x85: {
            const qint32 ms = in(p[0]);
            if (ms > 0)
                record(QStringLiteral("WAIT %1").arg(ms));
            out(p[1], qint32(clock + ms));
            return true;
        }
        // The maximum keeps the clock from going back when the end time has already passed.
        case 0x86: clock = qMax<qint64>(clock, in(p[0])); return true;
        case 0x87: out(p[0], qint32(clock)); return true;
        case 0x8E: {
            // Unsigned arithmetic wraps, which the generator relies on. The low 8 bits are dropped
            // below, as they repeat after short periods in a generator of this kind.
            randomState = randomState * 1103515245u + 12345u;
            const qint32 lo = in(p[0]), hi = in(p[1]);
            // Both ends are included: lo 1 and hi 6 give a remainder of 0 to 5 and so 1 to 6. hi
            // must not be below lo.
            out(p[2], lo + qint32((randomState >> 8) % quint32(hi - lo + 1)));
            return true;
        }
        case 0x95: out(p[0], 0); return true;
        case 0x96: record(QStringLiteral("SOUND_READY")); return true;
        // The output entries begin with the second parameter; the first one is not part of the
        // traffic.
        case 0xA3: record(QStringLiteral("STOP %1 %2").arg(in(p[1])).arg(in(p[2]))); return true;
        case 0xA4: record(QStringLiteral("POWER %1 %2").arg(in(p[1])).arg(in(p[2]))); return true;
        case 0xA5: record(QStringLiteral("SPEED %1 %2").arg(in(p[1])).arg(in(p[2]))); return true;
        case 0xA6: record(QStringLiteral("START %1").arg(in(p[1]))); return true;
        case 0xA7: record(QStringLiteral("POLARITY %1 %2").arg(in(p[1])).arg(in(p[2]))); return true;
        // Answers 0 at once and leaves no entry in the traffic, as 0x95 does.
        case 0xA9: out(p[2], 0); return true;
        case 0xAA: record(QStringLiteral("READY %1").arg(in(p[1]))); return true;
        case 0xAE:
            record(QStringLiteral("STEP_SPEED %1 %2 %3 %4 %5 %6")
                       .arg(in(p[1]))
                       .arg(in(p[2]))
                       .arg(in(p[3]))
                       .arg(in(p[4]))
                       .arg(in(p[5]))
                       .arg(in(p[6])));
            return true;
        case 0xB0:
            record(QStringLiteral("STEP_SYNC %1 %2 %3 %4 %5")
                       .arg(in(p[1]))
                       .arg(in(p[2]))
                       .arg(in(p[3]))
                       .arg(in(p[4]))
                       .arg(in(p[5])));
            return true;
        case 0xB2: record(QStringLiteral("CLR_COUNT %1").arg(in(p[1]))); return true;
        case 0xB3: out(p[2], tachoCount(in(p[1]))); return true;
        case 0xC2: {
            QList<float> &a = arrays[in(p[0])];
            const qint32 i = in(p[1]);
            // An unknown handle gives an empty list, so any index faults. Writing never makes an
            // array longer; only 0xC4 does.
            if (i < 0 || i >= a.size()) {
                fault = QStringLiteral("array index");
                return false;
            }
            a[i] = inF(p[2]);
            return true;
        }
        case 0xC3: {
            const QList<float> &a = arrays[in(p[0])];
            const qint32 i = in(p[1]);
            if (i < 0 || i >= a.size()) {
                fault = QStringLiteral("array index");
                return false;
            }
            outF(p[2], a[i]);
            return true;
        }
        case 0xC4: arrays[in(p[0])].append(inF(p[1])); return true;
        default: break;
        }
        // Read as the plain value and not through in(), so the subcode has to be a constant in the
        // image.
        const qint32 sub = p.isEmpty() ? -1 : p[0].value;
        switch (op) {
        case 0x7C:
            // 6 reads the setting back and any other subcode stores a new one, but only 7 leaves
            // an entry in the traffic.
            if (sub == 6)
                out(p[1], powerDownMinutes);
            else
                powerDownMinutes = in(p[1]);
            if (sub == 7)
                record(QStringLiteral("POWERDOWN %1").arg(powerDownMinutes));
            return true;
        case 0x7D: return strings(ins);
        case 0x81: outF(p[1], sub == 1 ? 7.5f : 0.25f); return true;
        case 0x82: record(QStringLiteral("LED %1").arg(in(p[1]))); return true;
        case 0x83:
            if (sub == 4) {
                record(QStringLiteral("BUTTON_FLUSH"));
            } else {
                out(p[2], buttonPressed(in(p[1])) ? 1 : 0);
            }
            return true;
        case 0x84: {
            QStringList parts = {QStringLiteral("DRAW"), QString::number(sub)};
            // Texts are put in quotes and the rest printed as numbers: subcode 5 with the
            // parameters 1 and Hi gives DRAW 5 1 "Hi". A test can so tell the text 1 from the
            // number 1.
            for (int i = 1; i < p.size(); ++i)
                parts.append(p[i].role == 't' ? QLatin1Char('"') + QString::fromLatin1(text(p[i])) + QLatin1Char('"')
                                              : QString::number(in(p[i])));
            record(parts.join(QLatin1Char(' ')));
            return true;
        }
        case 0x8D: return math(ins);
        case 0x94:
            if (sub == 0)
                record(QStringLiteral("SOUND_BREAK"));
            else
                // The duration is the firmware's unsigned 16-bit count of milliseconds.
                record(QStringLiteral("TONE %1 %2 %3").arg(in(p[1])).arg(in(p[2])).arg(quint16(in(p[3]))));
            return true;
        case 0x99: return input(ins);
        case 0xC1:
            if (sub == 4) {
                // A new array starts with the requested number of zeros, so its elements can be
                // written at once without appending.
                arrays.insert(nextHandle, QList<float>(in(p[1]), 0.0f));
                out(p[2], nextHandle++);
            } else if (sub == 0) {
                arrays.remove(in(p[1]));
            } else {
                // value() and not the index operator, so asking for the size of an unknown handle
                // gives 0 and creates no entry.
                out(p[2], qint32(arrays.value(in(p[1])).size()));
            }
            return true;
        // The opcode is printed in decimal, so 0x60 shows as 96.
        default: fault = QStringLiteral("opcode %1 not in the VM").arg(op); return false;
        }
    }

    bool math(const EV3VmWalker::Instruction &ins)
    {
        const auto &p = ins.parameters;
        const int sub = p[0].value;
        if (sub == 19) {
            const qint32 a = in(p[1]), b = in(p[2]);
            // The remainder takes the sign of the dividend, so -7 and 3 give -1. The 64-bit
            // operands allow the lowest value with -1, which would overflow in 32 bits.
            out(p[3], b == 0 ? 0 : qint32(qint64(a) % qint64(b)));
            return true;
        }
        if (sub == 2 || sub == 20) {
            const float a = inF(p[1]), b = inF(p[2]);
            outF(p[3], sub == 2 ? std::fmod(a, b) : std::pow(a, b));
            return true;
        }
        if (sub == 21) {
            const float x = inF(p[1]);
            const double scale = std::pow(10.0, in(p[2]));
            // Cuts decimals toward zero: 3.149 with 2 places becomes 314.9, then 314, then 3.14,
            // and -3.149 becomes -3.14.
            outF(p[3], float(std::trunc(double(x) * scale) / scale));
            return true;
        }
        const float x = inF(p[1]);
        // Angles are in degrees on both sides: the sine of 30 is 0.5 and the arc sine of 1 is 90.
        const double d = x, toRad = M_PI / 180.0;
        float r = 0;
        switch (sub) {
        case 1: r = float(std::exp(d)); break;
        case 3: r = float(std::floor(d)); break;
        case 4: r = float(std::ceil(d)); break;
        case 5: r = roundHalfAway(x); break;
        case 6: r = std::fabs(x); break;
        case 7: r = -x; break;
        // Arguments outside a function's domain are no fault; the square root of -1 passes on as
        // NaN.
        case 8: r = float(std::sqrt(d)); break;
        case 9: r = float(std::log10(d)); break;
        case 10: r = float(std::log(d)); break;
        case 11: r = float(std::sin(d * toRad)); break;
        case 12: r = float(std::cos(d * toRad)); break;
        case 13: r = float(std::tan(d * toRad)); break;
        case 14: r = float(std::asin(d) / toRad); break;
        case 15: r = float(std::acos(d) / toRad); break;
        case 16: r = float(std::atan(d) / toRad); break;
        default: fault = QStringLiteral("MATH %1").arg(sub); return false;
        }
        outF(p[2], r);
        return true;
    }

    bool strings(const EV3VmWalker::Instruction &ins)
    {
        const auto &p = ins.parameters;
        switch (p[0].value) {
        case 1: out(p[2], qint32(text(p[1]).size())); return true;
        // The joined text is complete before the first byte is written, so the target may also be
        // one of the sources.
        case 2: outText(p[3], text(p[1]) + text(p[2])); return true;
        case 3: out(p[3], text(p[1]) == text(p[2]) ? 1 : 0); return true;
        case 5: outText(p[2], text(p[1])); return true;
        case 11: {
            char buffer[64];
            // The format comes from the program and must ask for one floating-point value, as %.2f
            // does. Output beyond 63 characters is cut here, and outText() then cuts to the size
            // the program gave.
            std::snprintf(buffer, sizeof buffer, text(p[2]).constData(), double(inF(p[1])));
            outText(p[4], QByteArray(buffer), in(p[3]));
            return true;
        }
        default: fault = QStringLiteral("STRINGS"); return false;
        }
    }

    bool input(const EV3VmWalker::Instruction &ins)
    {
        const auto &p = ins.parameters;
        const int sub = p[0].value;
        const int port = in(p[2]);
        // Subcode 5 asks what is connected: the type comes from the script and the mode is
        // answered as 0. It returns before the port is logged, so readPorts lists value reads
        // only.
        if (sub == 5) {
            ++typeReads;
            out(p[3], deviceType(port));
            out(p[4], 0);
            return true;
        }
        const int type = in(p[3]), mode = in(p[4]), count = in(p[5]);
        readPorts.append(port);
        for (int i = 0; i < count; ++i) {
            // The targets follow the six fixed parameters, one for each value, so the instruction
            // needs 6 + count of them.
            const auto &target = p[6 + i];
            if (sub == 29)
                outF(target, float(readSi(port, type, mode, i)));
            else {
                const double v = readRaw(port, type, mode, i);
                // The script reports a missing raw reading as NaN, which is tested before the cast
                // because NaN has no integer value. The marker is the 32-bit one, so the target is
                // expected to be four bytes wide.
                out(target, std::isnan(v) ? marker(4) : qint32(v));
            }
        }
        return true;
    }
};

} // namespace ev3test
