// The peripheral I2C devices (the LCD backpack and the HT16K33 display) on
// both ways onto the bus, and the per-step update of every display kind.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/Hd44780.h"
#include "arduino/models/Ht16k33.h"
#include "arduino/models/I2cBus.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/PeripheralSupport.h"
#include "core/Localization.h"

#include <QJsonValue>

#include <cmath>

namespace studio::arduino {

namespace {

// Raised by a byte-level transfer whose Start matched the address and cleared by its Stop. While
// it is set, updateI2cDisplay only follows the wires, so that a byte is not taken twice.
const StateKey kAddressed{QStringLiteral("bridge/addressed")};
const StateKey kReading{QStringLiteral("bridge/reading")};
// Everything under this prefix is wiped when the supply fails, kLow and kLowMoved included.
const QString kBusPrefix = QStringLiteral("i2c/");
// Spelled outside the "i2c/" prefix on purpose of use: it must outlive the wipe, because the
// update reads it afterwards to see whether power was lost just now.
const StateKey kPowered{QStringLiteral("i2cDevice/powered")};
const StateKey kLow{QStringLiteral("i2c/low")};
const StateKey kLowMoved{QStringLiteral("i2c/lowMoved")};
const StateKey kDisplayOn{QStringLiteral("lcd/displayOn")};
const StateKey kLcdPowered{QStringLiteral("lcd/powered")};
const StateKey kHtRam{QStringLiteral("ht/ram")};
const StateKey kHtBlink{QStringLiteral("ht/blink")};
const StateKey kHtBrightness{QStringLiteral("ht/brightness")};
const StateKey kHtOscillator{QStringLiteral("ht/oscillator")};
const StateKey kHtDisplay{QStringLiteral("ht/display")};
const StateKey kHtPointer{QStringLiteral("ht/pointer")};

bool isBackpack(const CircuitModelContext &c)
{
    return hasType(*c.component, "lcd-16x2-i2c");
}

// The lambdas hold the context by reference, so the result must not outlive it. "stopped" is not
// set for either device, nor "addressed" for the backpack; displayTransfer tests each callback
// before calling it.
I2cDeviceCallbacks peripheralI2cCallbacks(const CircuitModelContext &c)
{
    I2cDeviceCallbacks device;
    if (isBackpack(c)) {
        device.write = [&c](int byte) { return lcdBackpackWrite(c, byte); };
        device.read = [&c]() { return lcdBackpackRead(c); };
    } else {
        device.write = [&c](int byte) { return ht16k33Write(c, byte); };
        device.read = [&c]() { return ht16k33Read(c); };
        device.addressed = [&c](bool reading) { ht16k33Addressed(c, reading); };
    }
    return device;
}

// A seven-bit address, hence the range 0 to 127. Both the wire decoder and the byte-level transfer
// compare against this value.
int deviceAddress(const CircuitModelContext &c)
{
    static const QString key = QStringLiteral("address");
    return int(keptPeripheralParameter(c, key, isBackpack(c) ? 39 : 112, 0, 127));
}

// A missing key reads as false, so a part that has not been updated yet counts as unpowered and
// unaddressed.
bool flag(const CircuitModelState &s, StateKey key)
{
    return s.values.value(key, 0) != 0;
}

constexpr int kDigitPatterns[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Turns the segments back into text by looking for an exact match; the index in the table is the
// digit. Bit 7 is masked off first, so 0x06 and 0x86 both give "1". A pattern that is no digit,
// blank or dash gives "?".
QChar digitCharacter(int segments)
{
    const int s = segments & 0x7F;
    if (s == 0)
        return QLatin1Char(' ');
    if (s == 0x40)
        return QLatin1Char('-');
    for (int d = 0; d < 10; ++d) {
        if (kDigitPatterns[d] == s)
            return QLatin1Char(char('0' + d));
    }
    return QLatin1Char('?');
}

void renderHt16k33(const CircuitModelContext &c)
{
    const CircuitModelState &s = *c.state;
    // State that was never set, or has the wrong length, is treated as sixteen zero bytes, so the
    // fixed indexes below stay in range.
    QByteArray ram = s.bytes.value(kHtRam);
    if (ram.size() != 16)
        ram = QByteArray(16, '\0');
    bool lit = flag(s, kHtOscillator) && flag(s, kHtDisplay);
    const int blink = int(s.values.value(kHtBlink, 0));
    if (blink != 0 && lit) {
        // Blink settings 1, 2 and higher give 2, 1 and 0.5 Hz, lit for the first half of each
        // period. With setting 1 at 0.3 s the phase is 0.6, so the display is dark.
        const double rate = blink == 1 ? 2 : blink == 2 ? 1 : 0.5;
        const double phase = c.time * rate;
        lit = phase - std::floor(phase) < 0.5;
    }
    const QString &id = c.component->id;
    QChar text[4];
    double digits[4];
    // The digits use bytes 0, 2, 6 and 8; byte 4 between them holds the colon in bit 1.
    constexpr int kDigitAddresses[4] = {0, 2, 6, 8};
    for (int k = 0; k < 4; ++k) {
        const int b = lit ? quint8(ram.at(kDigitAddresses[k])) : 0;
        digits[k] = b;
        text[k] = digitCharacter(b);
    }
    // In ascending key order: "<id>", "<id>/colon", "<id>/digit0".."<id>/digit3".
    static const char *const kNames[] = {"colon", "digit0", "digit1", "digit2", "digit3"};
    const QString *keys = partKeys(c, kNames);
    AscendingInserts out(c.solution->values, id);
    // Brightness 0 to 15 maps to 0.0625 to 1, so the dimmest setting is still told apart from a
    // dark display, which is 0.
    out.insert(id, lit ? (s.values.value(kHtBrightness, 15) + 1) * 0.0625 : 0);
    out.insert(keys[0], lit ? (quint8(ram.at(4)) >> 1) & 1 : 0);
    for (int k = 0; k < 4; ++k)
        out.insert(keys[1 + k], digits[k]);
    c.solution->texts.insert(id, QString(text, 4));
}

// Leaves the oscillator and the display off, so after a power loss nothing shows until the program
// turns both on again.
void resetHt16k33(CircuitModelState &s)
{
    s.bytes.insert(kHtRam, QByteArray(16, '\0'));
    s.values.insert(kHtOscillator, 0);
    s.values.insert(kHtDisplay, 0);
    s.values.insert(kHtBrightness, 15);
    s.values.insert(kHtPointer, 0);
}

// Runs the wire-level side of an I2C display: check the supply, decode the bus levels, then
// publish the text and value. The pull on SDA decided here reaches the circuit through "i2c/low"
// at the next stamp.
void updateI2cDisplay(const CircuitModelContext &c)
{
    CircuitModelState &s = *c.state;
    const QString &id = c.component->id;
    static const char *const kPins[] = {"VCC", "GND", "SDA", "SCL"};
    const PinHandle *p = pinHandles(c, kPins);
    // Each pin read once: as i2cDisplaySupplyInRange and voltageBetween do.
    const double ground = c.potentialAt(p[1]);
    const double vs = c.potentialAt(p[0]) - ground;
    const double lowest = hasType(*c.component, "seven-segment-four") ? 4.5 : 2.7;
    // Written as a negated range so that a voltage that is not a number also counts as no supply.
    if (!(vs >= lowest && vs <= 5.5)) {
        eraseStateKeysWithPrefix(s, kBusPrefix);
        // The reset happens once, on the update in which power goes away; later unpowered updates
        // skip it.
        if (flag(s, kPowered)) {
            if (isBackpack(c))
                lcdReset(c);
            else
                resetHt16k33(s);
        }
        s.values.insert(kPowered, 0);
        // Ends a byte-level transfer cut off by the power loss, so the device needs a new Start
        // before it answers again.
        s.values.insert(kAddressed, 0);
        c.solution->values.insert(id, 0);
        c.solution->texts.insert(id, QString());
        return;
    }
    setStateValue(s.values, kPowered, 1);
    const int address = deviceAddress(c);
    const bool sda = c.potentialAt(p[2]) - ground > 0.5 * vs;
    const bool scl = c.potentialAt(p[3]) - ground > 0.5 * vs;
    I2cLowLevels low;
    if (flag(s, kAddressed)) {
        // The byte-level transfer carries this transaction: follow the
        // levels only, never answer and never pull SDA.
        low = decodeI2cBus(s, scl, sda, address, I2cDeviceCallbacks{}, kBusPrefix);
        setStateValue(s.values, kLow, 0);
        low.after = 0;
    } else {
        low = decodeI2cBus(s, scl, sda, address, peripheralI2cCallbacks(c), kBusPrefix);
    }
    // Whether this solve's voltages still show the SDA pull of before.
    const bool moved = !(low.after == low.before);
    // Writes only on a change, and a missing key already reads as 0. peripheralI2cAnswer uses the
    // flag to tell whether the circuit must be solved again.
    if (moved != flag(s, kLowMoved))
        s.values.insert(kLowMoved, moved ? 1 : 0);
    if (isBackpack(c)) {
        c.solution->texts.insert(id, lcdDisplayText(c));
        c.solution->values.insert(id, s.values.value(kDisplayOn, 0));
    } else {
        renderHt16k33(c);
    }
}

// Samples the whole bus at half the supply and hands the levels to lcdClockBus on each powered
// update, E included. All levels come from the same solution, so the data belong to the E level
// passed with them.
void updateParallelLcd(const CircuitModelContext &c)
{
    CircuitModelState &s = *c.state;
    const QString &id = c.component->id;
    const PinHandle *p = pinHandles(c, kParallelLcdPins);
    const PinHandle vss = p[LcdVss];
    const double vs = c.voltageBetweenAt(p[LcdVdd], vss);
    const double h = vs / 2;
    if (vs >= 2.7 && vs <= 5.5) {
        int data = 0;
        // D0 becomes bit 0 and D7 bit 7: with D0 and D6 high the byte is 0x41.
        for (int k = 0; k < 8; ++k)
            data |= (c.voltageBetweenAt(p[LcdD0 + k], vss) > h ? 1 : 0) << k;
        const bool rw = c.voltageBetweenAt(p[LcdRw], vss) > h;
        const bool rs = c.voltageBetweenAt(p[LcdRs], vss) > h;
        const bool e = c.voltageBetweenAt(p[LcdE], vss) > h;
        lcdClockBus(c, e, rs, rw, data);
        c.solution->texts.insert(id, lcdDisplayText(c));
        c.solution->values.insert(id, s.values.value(kDisplayOn, 0));
        s.values.insert(kLcdPowered, 1);
        return;
    }
    c.solution->texts.insert(id, QString());
    c.solution->values.insert(id, 0);
    // Clears the controller once, when the supply leaves its range, and not on each unpowered
    // update.
    if (flag(s, kLcdPowered))
        lcdReset(c);
    s.values.insert(kLcdPowered, 0);
}

// Reads the diode currents of the solved circuit; the false argument marks a reading, where the
// stamp pass gives true. Using the first common pin is enough, since the stamp ties both together.
void updateSevenSegment(const CircuitModelContext &c)
{
    const double vf = parameterNumber(*c.parameters, QStringLiteral("forwardVoltage"), 2);
    const bool commonAnode = parameterBool(*c.parameters, QStringLiteral("commonAnode"), false);
    const PinHandle *p = pinHandles(c, kSevenSegmentPins);
    const PinHandle common = p[0];
    int mask = 0;
    double total = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const PinHandle segment = p[2 + bit];
        const double i = commonAnode ? peripheralDiodeAt(c, common, segment, false, vf)
                                     : peripheralDiodeAt(c, segment, common, false, vf);
        total += i;
        // A segment counts as lit above 0.1 mA, and its bit follows the order of kSevenSegmentPins
        // after the two commons. The total keeps the smaller currents too.
        if (i > 1e-4) {
            mask |= 1 << bit;
            if (i > 0.04)
                addPeripheralWarning(c, Localization::tr("ток сегмента %1 выше 40 мА")
                                            .arg(QString::fromLatin1(kSevenSegmentPins[2 + bit])));
        }
    }
    c.solution->values.insert(c.component->id, mask);
    c.solution->currents.insert(c.component->id, total);
}

} // namespace

// False tells updateKind that the part is no display, so it goes on to its other kinds.
bool updatePeripheralDisplay(const CircuitModelContext &c)
{
    if (hasType(*c.component, "seven-segment"))
        updateSevenSegment(c);
    else if (hasType(*c.component, "lcd-16x2"))
        updateParallelLcd(c);
    else if (hasType(*c.component, "lcd-16x2-i2c") || hasType(*c.component, "seven-segment-four"))
        updateI2cDisplay(c);
    else
        return false;
    return true;
}

namespace {

// A transfer's answer before it becomes JSON: data is -1 for none.
struct Answer
{
    bool ack = false;
    int data = -1;
};

Answer displayTransfer(const CircuitModelContext &c, const I2cRequest &request)
{
    using Condition = I2cRequest::Condition;
    // A small state machine: Start selects the device and fixes the direction, the bytes need both
    // to match, and Stop releases it. Without supply the selection is dropped and the transfer
    // refused.
    CircuitModelState &s = *c.state;
    if (!i2cDisplaySupplyInRange(c)) {
        s.values.insert(kAddressed, 0);
        return {};
    }
    const int address = deviceAddress(c);
    const Condition condition = request.condition;
    const I2cDeviceCallbacks device = peripheralI2cCallbacks(c);
    if (condition == Condition::Start) {
        const bool matched = request.address == address;
        const bool reading = request.read;
        // A Start for another address also clears the selection, so a repeated Start moves the bus
        // away from this device.
        s.values.insert(kAddressed, matched ? 1 : 0);
        s.values.insert(kReading, reading ? 1 : 0);
        if (matched && device.addressed)
            device.addressed(reading);
        return {matched};
    }
    if (condition == Condition::Stop) {
        if (flag(s, kAddressed) && device.stopped)
            device.stopped();
        s.values.insert(kAddressed, 0);
        // Stop is acknowledged whether or not this device was addressed.
        return {true};
    }
    if (!flag(s, kAddressed))
        return {};
    const bool reading = flag(s, kReading);
    if (condition == Condition::Write && !reading) {
        // A request without data carries a negative number and is written as 0; larger values are
        // cut to one byte, so 0x1FF becomes 0xFF.
        const int data = request.data >= 0 ? request.data : 0;
        return {device.write ? device.write(data & 0xFF) : true};
    }
    if (condition == Condition::Read && reading)
        return {true, device.read ? device.read() & 0xFF : 255};
    // Reached when a byte goes against the direction fixed at Start, such as a write after a read
    // Start; it is refused.
    return {};
}

} // namespace

I2cAnswer peripheralI2cAnswer(const CircuitModelContext &c, const I2cRequest &request)
{
    const I2cAnswer refused{true, false, -1, false};
    if (!hasType(*c.component, "lcd-16x2-i2c") && !hasType(*c.component, "seven-segment-four"))
        return refused;
    const Answer answer = displayTransfer(c, request);
    if (!answer.ack)
        return refused;
    // What a transfer changes here (memory, pointer, addressing) only shows
    // in the results; the stamps read the supply and whether SDA is pulled,
    // which a transfer leaves alone. A settle is still owed while SDA is
    // pulled (the next update lets it go) or was let go in the last update.
    const CircuitModelState &s = *c.state;
    // Both conditions are needed: the first covers a pull still in force, the second one released
    // so recently that the solved voltages still show it.
    const bool keeps = s.values.value(kLow, 0) == 0 && !flag(s, kLowMoved);
    return {true, true, answer.data, keeps};
}

// The JSON form of the same call, so both entries share one set of rules.
QJsonObject peripheralI2cTransfer(const CircuitModelContext &c, const QJsonObject &request)
{
    return i2cAnswerJson(peripheralI2cAnswer(c, i2cRequestFrom(request)));
}

} // namespace studio::arduino
