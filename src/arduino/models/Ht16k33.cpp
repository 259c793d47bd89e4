/*
 * Keeps a display driver's memory and settings in the part's state and serves them a byte at a
 * time. ht16k33Addressed must run at the start of each transfer, as it decides whether the next
 * written byte is a command or data. Data writes and reads share one pointer, which advances after
 * each byte and wraps from 15 to 0.
 */
#include "arduino/models/Ht16k33.h"

namespace studio::arduino {

namespace {

const StateKey kRam{QStringLiteral("ht/ram")};
const StateKey kPointer{QStringLiteral("ht/pointer")};
const StateKey kFirst{QStringLiteral("ht/first")};
const StateKey kOscillator{QStringLiteral("ht/oscillator")};
const StateKey kDisplay{QStringLiteral("ht/display")};
const StateKey kBlink{QStringLiteral("ht/blink")};
const StateKey kBrightness{QStringLiteral("ht/brightness")};

QByteArray ram(const CircuitModelState &s)
{
    QByteArray r = s.bytes.value(kRam);
    if (r.size() != 16)
        r = QByteArray(16, '\0');
    return r;
}

int pointer(const CircuitModelState &s)
{
    return int(s.values.value(kPointer, 0)) & 0x0F;
}

} // namespace

bool ht16k33Write(const CircuitModelContext &c, int byte)
{
    CircuitModelState &s = *c.state;
    byte &= 0xFF;
    QByteArray r = ram(s);
    const auto first = s.values.constFind(kFirst);
    // An absent flag counts as a first byte, so a write without prior addressing is taken as a
    // command.
    if (first != s.values.constEnd() && first.value() == 0) {
        const int p = pointer(s);
        r[p] = char(byte);
        s.bytes.insert(kRam, r);
        s.values.insert(kPointer, (p + 1) & 0x0F);
        return true;
    }
    s.bytes.insert(kRam, r);
    s.values.insert(kFirst, 0);
    // The upper nibble picks the command and the lower one carries its argument: 0x85 turns the
    // display on and sets blink to 2. Other codes are acknowledged without effect.
    switch (byte & 0xF0) {
    case 0x00: s.values.insert(kPointer, byte); break;
    case 0x20: s.values.insert(kOscillator, byte & 1); break;
    case 0x80:
        s.values.insert(kDisplay, byte & 1);
        s.values.insert(kBlink, (byte >> 1) & 3);
        break;
    case 0xE0: s.values.insert(kBrightness, byte & 0x0F); break;
    default: break;
    }
    return true;
}

int ht16k33Read(const CircuitModelContext &c)
{
    CircuitModelState &s = *c.state;
    const int index = pointer(s);
    s.values.insert(kPointer, (index + 1) & 0x0F);
    return quint8(ram(s).at(index));
}

void ht16k33Addressed(const CircuitModelContext &c, bool reading)
{
    c.state->values.insert(kFirst, reading ? 0 : 1);
}

} // namespace studio::arduino
