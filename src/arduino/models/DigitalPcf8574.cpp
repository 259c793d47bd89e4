// The PCF8574 I2C port expander: its latch driving the eight ports, the
// ports read back, the interrupt on a change, and the bus it answers on.
#include "arduino/models/DigitalPins.h"
#include "arduino/models/I2cBus.h"

#include "arduino/circuit/Damage.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"

#include <QJsonObject>

#include <bit>

namespace studio::arduino {

using namespace digital;

namespace {

// Indexed by port bit, so bit 4 of a port byte is package pin 9. Both the stamps and the port
// sampling rely on this order.
constexpr int kPortPins[8] = {4, 5, 6, 7, 9, 10, 11, 12};
const StateKey kLatchKey{QStringLiteral("pcf/latch")};
const StateKey kPortsKey{QStringLiteral("pcf/ports")};
const StateKey kInterruptKey{QStringLiteral("pcf/interrupt")};
const StateKey kIgnoreKey{QStringLiteral("pcf/ignoreChange")};
const StateKey kBridgeKey{QStringLiteral("pcf/bridgeAddressed")};
const QString kBusPrefix = QStringLiteral("i2c/");

// Compares representations and not values, so 0.0 and -0.0 differ and a NaN matches itself; a
// match means that storing the value would change nothing.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

// Until the first write all latch bits are high, which leaves the ports weakly pulled up.
int latchOf(const CircuitModelState &state)
{
    return int(state.values.value(kLatchKey, 255.0)) & 0xFF;
}

bool bridged(const CircuitModelState &state)
{
    return state.values.value(kBridgeKey, 0.0) > 0.5;
}

// Samples the pins and not the latch, so a port latched high but held low from outside reads 0.
int portByte(const Context &c, const Rails &r)
{
    int ports = 0;
    for (int i = 0; i < 8; ++i)
        ports |= (level(c, r, kPortPins[i]) ? 1 : 0) << i;
    return ports;
}

// Pins 1 to 3 give address bits 0 to 2: with pins 1 and 3 high and pin 2 low the result is 0x20 +
// 5 = 0x25.
int pcf8574Address(const Context &c, const Rails &r)
{
    return 0x20 + bits(c, r, {1, 2, 3});
}

// The sample becomes the baseline for the next change test in updatePcf8574, so a change already
// read does not raise the interrupt again.
int readPorts(const Context &c, const Rails &r)
{
    const int ports = portByte(c, r);
    c.state->values.insert(kPortsKey, ports);
    c.state->values.insert(kInterruptKey, 0);
    return ports;
}

} // namespace

namespace digital {

// Its state is read through stampStateValue only (see stampStateTracked).
void stampPcf8574(const Context &c, const DigitalIc &ic)
{
    static const StateKey lowKey{kBusPrefix + QStringLiteral("low")};
    const int latch = int(stampStateValue(c, kLatchKey, 255.0)) & 0xFF;
    const PinHandle *pins = icPins(c);
    for (int i = 0; i < 8; ++i) {
        const bool high = (latch >> i) & 1;
        // High is a weak 50000 ohm pull to the supply and low a firm 25 ohm path to ground, so an
        // outside circuit can pull a high port low.
        stampOutput(c, pins, ic.vccPin, ic.gndPin, kPortPins[i], high, high ? 50000 : 25);
    }
    if (stampStateValue(c, lowKey, 0) != 0)
        stampResistorAt(c, pins[15], pinOf(c, pins, ic.gndPin), 0.05);
    // The interrupt pin is only pulled down; with no interrupt pending nothing is stamped on it
    // here.
    if (stampStateValue(c, kInterruptKey, 0.0) > 0.5)
        stampResistorAt(c, pins[13], pinOf(c, pins, ic.gndPin), 25);
}

void updatePcf8574(const Context &c, const Rails &r)
{
    auto &values = c.state->values;
    const int ports = portByte(c, r);
    const int latch = latchOf(*c.state);
    // Read before any write: a write may copy the map.
    const auto end = values.cend();
    const auto portsAt = values.constFind(kPortsKey);
    const auto ignoreAt = values.constFind(kIgnoreKey);
    const bool portsHeld = portsAt != end && sameBits(*portsAt, ports);
    const bool ignoreHeld = ignoreAt != end && sameBits(*ignoreAt, 0);
    // With no earlier sample the ports are compared with themselves, so the first pass raises no
    // interrupt.
    const int previous = portsAt != end ? int(*portsAt) : ports;
    // Only ports latched high count as inputs: with latch 0xF0, a move from 0xF0 to 0xE0 leaves
    // 0x10 and raises the interrupt, while a change on bit 0 is masked out. The ignore flag skips
    // the test once after a latch write, whose own effect on the ports is no outside change.
    if (!((ignoreAt != end ? *ignoreAt : 0.0) > 0.5) && (latch & (ports ^ previous) & 0xFF) != 0)
        setStateValue(values, kInterruptKey, 1);
    // As setStateValue, from the values read above.
    if (!ignoreHeld)
        values.insert(kIgnoreKey, 0);
    if (!portsHeld)
        values.insert(kPortsKey, ports);
    const bool scl = level(c, r, 14), sda = level(c, r, 15);
    const int address = pcf8574Address(c, r);
    if (bridged(*c.state)) {
        // The byte-level transfer carries this transaction: follow the
        // levels only, never answer and never pull SDA.
        decodeI2cBus(*c.state, scl, sda, address, I2cDeviceCallbacks{}, kBusPrefix);
        static const StateKey lowKey{kBusPrefix + QStringLiteral("low")};
        // Even with empty callbacks the decoder acknowledges a matching address by setting low, so
        // that is undone before the next stamp.
        setStateValue(values, lowKey, 0);
    } else {
        I2cDeviceCallbacks device;
        device.write = [&c](int byte) {
            pcf8574WriteLatch(c, byte);
            return true;
        };
        device.read = [&c, &r]() { return readPorts(c, r); };
        // Must follow the clearing of the ignore flag above, so that a write decoded here leaves
        // it set for the next pass.
        decodeI2cBus(*c.state, scl, sda, address, device, kBusPrefix);
    }
    // In ascending key order: "<id>", "<id>/P0".."<id>/P7", address, latch, ports.
    static const char *const kNames[] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "address", "latch", "ports"};
    const QString *keys = partKeys(c, kNames);
    AscendingInserts out(c.solution->values, c.component->id);
    out.insert(c.component->id, ports);
    for (int i = 0; i < 8; ++i)
        out.insert(keys[i], (ports >> i) & 1);
    out.insert(keys[8], address);
    // Read again, since the decoder may have written the latch during this pass.
    out.insert(keys[9], latchOf(*c.state));
    out.insert(keys[10], ports);
}

} // namespace digital

void pcf8574WriteLatch(const CircuitModelContext &c, int byte)
{
    c.state->values.insert(kLatchKey, byte & 0xFF);
    c.state->values.insert(kInterruptKey, 0);
    c.state->values.insert(kIgnoreKey, 1);
}

int pcf8574ReadPorts(const CircuitModelContext &c, const DigitalIc &ic)
{
    return readPorts(c, rails(c, ic));
}

int pcf8574Address(const CircuitModelContext &c, const DigitalIc &ic)
{
    return pcf8574Address(c, rails(c, ic));
}

I2cAnswer digitalI2cAnswer(const CircuitModelContext &c, const I2cRequest &request)
{
    using Condition = I2cRequest::Condition;
    DigitalPart local;
    const DigitalIc *ic = digitalPart(c, local).ic;
    if (!ic || ic->chip != DigitalChip::Pcf8574)
        return {};
    const auto answer = [](bool ack, int data) { return I2cAnswer{true, ack, data, false}; };
    const Rails r = rails(c, *ic);
    // Outside the supply window the request is not acknowledged and the bridge flag keeps its
    // value.
    if (!digitalSupplyInRange(*ic, r.supply))
        return answer(false, 255);
    const Condition condition = request.condition;
    const bool mine = request.address == pcf8574Address(c, r);
    // A byte-level start marks the transaction as carried here until its
    // stop or the next start, so the bit decoder does not take it twice.
    if (condition == Condition::Start)
        c.state->values.insert(kBridgeKey, mine ? 1 : 0);
    else if (condition == Condition::Stop)
        c.state->values.insert(kBridgeKey, 0);
    // Comes after the flag update, so a start for another address still clears the flag.
    if (!mine)
        return answer(false, 255);
    if (condition == Condition::Write)
        pcf8574WriteLatch(c, request.data >= 0 ? request.data : 255);
    const int data = condition == Condition::Read ? readPorts(c, r) & 0xFF : 255;
    return condition != Condition::Other ? answer(true, data) : answer(false, 255);
}

QJsonObject digitalI2cTransfer(const CircuitModelContext &c, const QJsonObject &request)
{
    return i2cAnswerJson(digitalI2cAnswer(c, i2cRequestFrom(request)));
}

} // namespace studio::arduino
