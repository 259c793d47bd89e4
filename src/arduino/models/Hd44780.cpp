/*
 * Models a character display whose whole state lives in the part's state maps, so the functions
 * here hold nothing but a small cache of rendered text. Bus samples enter through lcdClockBus,
 * directly or unpacked from a backpack byte, and become whole bytes on falling edges of E. Those
 * bytes go to lcdWriteByte, which either runs an instruction or stores data and steps the address.
 * Writes and bus samples reset the state on first use, while the read and text functions cope with
 * absent entries through fallbacks.
 */
#include "arduino/models/Hd44780.h"

namespace studio::arduino {

namespace {

const StateKey kDdram{QStringLiteral("lcd/ddram")};
const StateKey kCgram{QStringLiteral("lcd/cgram")};
const StateKey kAddress{QStringLiteral("lcd/address")};
const StateKey kCgramSelected{QStringLiteral("lcd/cgramSelected")};
const StateKey kIncrement{QStringLiteral("lcd/increment")};
const StateKey kEntryShift{QStringLiteral("lcd/entryShift")};
const StateKey kDisplayOn{QStringLiteral("lcd/displayOn")};
const StateKey kCursorOn{QStringLiteral("lcd/cursorOn")};
const StateKey kBlinkOn{QStringLiteral("lcd/blinkOn")};
const StateKey kShift{QStringLiteral("lcd/shift")};
const StateKey kFourBit{QStringLiteral("lcd/fourBit")};
const StateKey kPendingNibble{QStringLiteral("lcd/pendingNibble")};
const StateKey kPendingRs{QStringLiteral("lcd/pendingRs")};
const StateKey kReadLow{QStringLiteral("lcd/readLow")};
const StateKey kEnable{QStringLiteral("lcd/enable")};
const StateKey kBackpack{QStringLiteral("lcd/backpack")};

double get(const CircuitModelState &s, StateKey key, double fallback = 0)
{
    return s.values.value(key, fallback);
}

bool on(const CircuitModelState &s, StateKey key)
{
    return get(s, key) != 0;
}

int address(const CircuitModelState &s)
{
    return int(get(s, kAddress));
}

// An absent entry counts as incrementing; the zero fallback of get would wrongly read it as
// decrementing.
bool decrementing(const CircuitModelState &s)
{
    return s.values.contains(kIncrement) && s.values.value(kIncrement) == 0;
}

// The address wraps within the selected memory: 64 bytes of CGRAM or 128 of DDRAM.
int addressMask(const CircuitModelState &s)
{
    return on(s, kCgramSelected) ? 0x3F : 0x7F;
}

// The address after one data access in the entry mode's direction.
void stepAddress(CircuitModelState &s)
{
    // Masking after the step handles both ends: from 0 downwards, -1 & 0x7F gives 127, and from
    // 127 upwards the result is 0.
    const int mask = addressMask(s);
    const int a = address(s) & mask;
    s.values.insert(kAddress, (decrementing(s) ? a - 1 : a + 1) & mask);
}

// The presence of DDRAM marks a state that has been set up, so lcdReset must keep inserting it.
void ensureReset(const CircuitModelContext &c)
{
    if (!c.state->bytes.contains(kDdram))
        lcdReset(c);
}

// After the exact codes for clear and home, the highest set bit picks the instruction, so the
// order of the tests matters. For example 0x28 has bits 7 and 6 clear and bit 5 set, which makes
// it a function set, and its clear bit 4 selects the four-bit bus.
void instruction(CircuitModelState &s, int byte)
{
    auto &v = s.values;
    if (byte == 0x01) {
        s.bytes.insert(kDdram, QByteArray(128, ' '));
        v.insert(kAddress, 0);
        v.insert(kShift, 0);
        v.insert(kCgramSelected, 0);
    } else if (byte == 0x02 || byte == 0x03) {
        v.insert(kAddress, 0);
        v.insert(kShift, 0);
        v.insert(kCgramSelected, 0);
    } else if (byte & 0x80) {
        v.insert(kAddress, byte & 0x7F);
        v.insert(kCgramSelected, 0);
    } else if (byte & 0x40) {
        v.insert(kAddress, byte & 0x3F);
        v.insert(kCgramSelected, 1);
    } else if (byte & 0x20) {
        v.insert(kFourBit, (byte & 0x10) ? 0 : 1);
        // A half byte left over from before the mode change would misalign all later pairs.
        v.insert(kPendingNibble, -1);
    } else if (byte & 0x10) {
        const bool right = byte & 0x04;
        // The stored shift is the column shown at the left edge, so moving the picture right
        // lowers it.
        if (byte & 0x08)
            v.insert(kShift, get(s, kShift) + (right ? -1 : 1));
        else
            v.insert(kAddress, (address(s) + (right ? 1 : -1)) & 0x7F);
    } else if (byte & 0x08) {
        v.insert(kDisplayOn, (byte >> 2) & 1);
        v.insert(kCursorOn, (byte >> 1) & 1);
        v.insert(kBlinkOn, byte & 1);
    } else if (byte & 0x04) {
        v.insert(kIncrement, (byte >> 1) & 1);
        v.insert(kEntryShift, byte & 1);
    }
}

// Codes 0 to 7 are the user-defined characters; they show as a solid block, whatever CGRAM holds.
// Code 223 becomes the degree sign, 8 to 31 become spaces, and the rest map to the same Unicode
// number.
QChar shownCharacter(quint8 code)
{
    if (code == 223)
        return QChar(0x00B0);
    if (code <= 7)
        return QChar(0x2588);
    if (code <= 31)
        return QLatin1Char(' ');
    return QChar(char16_t(code));
}

} // namespace

void lcdReset(const CircuitModelContext &c)
{
    CircuitModelState &s = *c.state;
    s.bytes.insert(kDdram, QByteArray(128, ' '));
    s.bytes.insert(kCgram, QByteArray(64, '\0'));
    for (const StateKey key : {kAddress, kCgramSelected, kDisplayOn, kShift, kFourBit, kReadLow, kEnable})
        s.values.insert(key, 0);
    s.values.insert(kIncrement, 1);
    // Zero is a valid nibble, so -1 marks that none is waiting.
    s.values.insert(kPendingNibble, -1);
}

void lcdWriteByte(const CircuitModelContext &c, int byte, bool rs)
{
    ensureReset(c);
    CircuitModelState &s = *c.state;
    byte &= 0xFF;
    if (!rs) {
        instruction(s, byte);
        return;
    }
    const bool cgram = on(s, kCgramSelected);
    const StateKey key = cgram ? kCgram : kDdram;
    QByteArray memory = s.bytes.value(key);
    const int size = cgram ? 64 : 128;
    // Absent or wrongly sized memory is replaced by a blank one, which keeps the masked index
    // below in range.
    if (memory.size() != size)
        memory = QByteArray(size, cgram ? '\0' : ' ');
    memory[address(s) & addressMask(s)] = char(byte);
    s.bytes.insert(key, memory);
    stepAddress(s);
    // With entry shift on, the window follows the address, so the cursor appears to stand still
    // while the text moves.
    if (on(s, kEntryShift))
        s.values.insert(kShift, get(s, kShift) + (decrementing(s) ? -1 : 1));
}

void lcdClockBus(const CircuitModelContext &c, bool enable, bool rs, bool rw, int data)
{
    ensureReset(c);
    CircuitModelState &s = *c.state;
    const bool falling = on(s, kEnable) && !enable;
    // Stored on each sample, even without an edge, because the next call compares against it.
    s.values.insert(kEnable, enable ? 1 : 0);
    if (!falling)
        return;
    const bool fourBit = on(s, kFourBit);
    if (!rw) {
        s.values.insert(kReadLow, 0);
        if (!fourBit) {
            lcdWriteByte(c, data, rs);
            return;
        }
        // Four-bit transfers use the upper data lines, high half first: 0x4 and then 0x1 give
        // 0x41. RS is taken from the first half.
        const int nibble = (data >> 4) & 0x0F;
        const int pending = int(get(s, kPendingNibble, -1));
        if (pending >= 0) {
            s.values.insert(kPendingNibble, -1);
            lcdWriteByte(c, (pending << 4) | nibble, on(s, kPendingRs));
        } else {
            s.values.insert(kPendingNibble, nibble);
            s.values.insert(kPendingRs, rs ? 1 : 0);
        }
        return;
    }
    // A four-bit read takes two clocks. The first only marks that the low half is next; the second
    // ends the read and, for data, steps the address.
    if (fourBit && !on(s, kReadLow)) {
        s.values.insert(kReadLow, 1);
        return;
    }
    if (rs)
        stepAddress(s);
    s.values.insert(kReadLow, 0);
}

// Reading changes nothing; the address moves later, when lcdClockBus sees E fall.
int lcdReadByte(const CircuitModelContext &c, bool rs)
{
    const CircuitModelState &s = *c.state;
    if (!rs)
        return address(s) & 0x7F;
    const bool cgram = on(s, kCgramSelected);
    const QByteArray memory = s.bytes.value(cgram ? kCgram : kDdram);
    const int index = address(s) & (cgram ? 0x3F : 0x7F);
    return index < memory.size() ? quint8(memory.at(index)) : 0x20;
}

QString lcdDisplayText(const CircuitModelContext &c)
{
    const CircuitModelState &s = *c.state;
    if (!on(s, kDisplayOn)) {
        static const QString blank = QString(16, QLatin1Char(' ')) + QLatin1Char('\n') + QString(16, QLatin1Char(' '));
        return blank;
    }
    const QByteArray ddram = s.bytes.value(kDdram);
    const int shift = int(get(s, kShift));
    // The text follows the memory and the shift alone: the last few shown
    // are kept, since a display is mostly redrawn unchanged.
    struct Shown
    {
        QByteArray ddram;
        int shift = 0;
        QString text;
    };
    thread_local Shown shown[4];
    thread_local int next = 0;
    // A null text marks a slot not yet filled.
    for (const Shown &k : shown) {
        if (!k.text.isNull() && k.shift == shift && k.ddram == ddram)
            return k.text;
    }
    QString text;
    text.reserve(33);
    for (int row = 0; row < 2; ++row) {
        if (row)
            text += QLatin1Char('\n');
        for (int j = 0; j < 16; ++j) {
            // Each line is a ring of 40 columns, and the second addition keeps negative shifts in
            // range: shift -1 at j = 0 gives -1, then 39. The second row starts at address 64.
            const int column = ((shift + j) % 40 + 40) % 40;
            const int index = 64 * row + column;
            text += shownCharacter(index < ddram.size() ? quint8(ddram.at(index)) : quint8(' '));
        }
    }
    shown[next] = {ddram, shift, text};
    next = (next + 1) % 4;
    return text;
}

bool lcdBackpackWrite(const CircuitModelContext &c, int byte)
{
    byte &= 0xFF;
    c.state->values.insert(kBackpack, byte);
    // Each byte is a single bus sample, so a nibble needs E high and then low: 0x4D followed by
    // 0x49 clocks in data nibble 4 with RS set.
    lcdClockBus(c, byte & 0x04, byte & 0x01, byte & 0x02, byte & 0xF0);
    return true;
}

int lcdBackpackRead(const CircuitModelContext &c)
{
    const CircuitModelState &s = *c.state;
    const bool known = s.values.contains(kBackpack);
    const int last = int(get(s, kBackpack)) & 0xFF;
    int value = lcdReadByte(c, last & 0x01);
    // In the second half of a four-bit read the low nibble moves to the upper lines: 0x45 gives
    // 0x50 after masking. The lower four bits echo the last byte written, or read as ones before
    // any write.
    if (on(s, kReadLow))
        value <<= 4;
    return (value & 0xF0) | (known ? last & 0x0F : 0x0F);
}

} // namespace studio::arduino
