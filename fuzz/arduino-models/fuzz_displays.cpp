// The character-LCD controller and the HT16K33 driver under random input:
// SDA/SCL sample streams through the bit-level decoder with the backpack or
// HT16K33 callbacks, or random bytes straight into the controllers. No
// crash, and their memories and counters stay within their ranges.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/Hd44780.h"
#include "arduino/models/Ht16k33.h"
#include "arduino/models/I2cBus.h"

#include <cstdint>
#include <cstdlib>

using namespace studio::arduino;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A key that is not there reads as low and passes. NaN fails, since both comparisons are false for
// it.
void within(const CircuitModelState &state, const char *key, double low, double high)
{
    const double v = state.values.value(QString::fromLatin1(key), low);
    check(v >= low && v <= high);
}

void checkState(const CircuitModelContext &c)
{
    const CircuitModelState &s = *c.state;
    within(s, "lcd/address", 0, 127);
    within(s, "lcd/pendingNibble", -1, 15);
    within(s, "ht/pointer", 0, 15);
    within(s, "ht/brightness", 0, 15);
    within(s, "ht/blink", 0, 3);
    within(s, "i2c/phase", 0, 4);
    within(s, "i2c/bits", 0, 8);
    within(s, "i2c/low", 0, 1);
    // A memory that does not exist yet is accepted, but one that does must have its full size.
    if (s.bytes.contains(QStringLiteral("lcd/ddram")))
        check(s.bytes.value(QStringLiteral("lcd/ddram")).size() == 128);
    if (s.bytes.contains(QStringLiteral("lcd/cgram")))
        check(s.bytes.value(QStringLiteral("lcd/cgram")).size() == 64);
    if (s.bytes.contains(QStringLiteral("ht/ram")))
        check(s.bytes.value(QStringLiteral("ht/ram")).size() == 16);
    // Done after each input byte in every mode, also when the HT16K33 is the device being driven.
    const int read = lcdReadByte(c, true);
    check(read >= 0 && read <= 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The context holds pointers to these locals and the callbacks hold a reference to the
    // context, so all of them must outlive the loop.
    CircuitComponent component;
    component.id = QStringLiteral("x");
    ComponentDefinition definition;
    QJsonObject parameters;
    CircuitModelState state;
    CircuitSolution solution;
    CircuitModelContext c;
    c.component = &component;
    c.definition = &definition;
    c.parameters = &parameters;
    c.state = &state;
    c.solution = &solution;
    // Modes 0 and 1 go through the bus decoder, to the LCD backpack and the HT16K33 respectively.
    // Mode 2 calls the LCD functions directly and mode 3 the HT16K33 ones, leaving the device
    // callbacks unused.
    const int mode = data[0] & 3;
    I2cDeviceCallbacks device;
    if (mode == 0) {
        device.write = [&c](int byte) { return lcdBackpackWrite(c, byte); };
        device.read = [&c]() { return lcdBackpackRead(c); };
    } else {
        device.write = [&c](int byte) { return ht16k33Write(c, byte); };
        device.read = [&c]() { return ht16k33Read(c); };
        device.addressed = [&c](bool reading) { ht16k33Addressed(c, reading); };
    }
    const int address = mode == 0 ? 0x27 : 0x70;
    for (size_t i = 1; i < size; ++i) {
        const int byte = data[i];
        switch (mode) {
        case 0:
        case 1:
            // Four samples per byte, lowest pair first: 0xE4 gives the pairs 0, 1, 2, 3. Bit 0 of
            // a pair is the first line level and bit 1 the second.
            for (int s = 0; s < 4; ++s) {
                const int pair = (byte >> (2 * s)) & 3;
                decodeI2cBus(state, (pair & 1) != 0, (pair & 2) != 0, address, device, QStringLiteral("i2c/"));
            }
            break;
        case 2:
            // Bit 2 of the first byte holds for the whole input. In the clocked form the low three
            // bits of each byte are flags and also part of the data passed along.
            if (data[0] & 4)
                lcdClockBus(c, byte & 1, byte & 2, byte & 4, byte);
            else
                lcdWriteByte(c, byte, data[0] & 8);
            break;
        default:
            // The low nibble picks the call: 0x0F and 0x1F address the device with a different
            // direction flag, and 0x0E reads. Bytes ending in E or F are therefore not written in
            // this mode.
            if ((byte & 0x0F) == 0x0F)
                ht16k33Addressed(c, byte & 0x10);
            else if ((byte & 0x0F) == 0x0E)
                check(ht16k33Read(c) >= 0);
            else
                ht16k33Write(c, byte);
            break;
        }
        checkState(c);
    }
    // A one-byte input skips the loop, so the text must have 33 characters even from an untouched
    // state.
    check(lcdDisplayText(c).size() == 33);
    return 0;
}
