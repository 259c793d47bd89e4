// The logic ICs: input levels and edges, each chip's state advance and
// output levels, and the stamps and update of a pass.
#include "arduino/models/DigitalModels.h"
#include "arduino/models/DigitalPins.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelStamps.h"
#include "core/Localization.h"

#include <algorithm>
#include <cmath>

namespace studio::arduino {

using namespace digital;

namespace {

// Names built once per pin number: the models ask for them on every pass.
struct PinNames
{
    // Pins 0 to 63 have ready names. The count must equal the length of kPinValueNames, which the
    // static_assert below checks.
    static constexpr int kCount = 64;
    StateKey input[kCount];
    QString pin[kCount];
    PinNames()
    {
        for (int i = 0; i < kCount; ++i) {
            input[i] = StateKey(QStringLiteral("in%1").arg(i));
            pin[i] = QStringLiteral("pin%1").arg(i);
        }
    }
};

// The names are built on first use rather than at program start, then shared.
const PinNames &pinNames()
{
    static const PinNames names;
    return names;
}

// Key under which a pin's last input level is stored. Writer and readers must all go through this
// function, or edges would compare against a level nobody saved. Numbers outside the prepared
// range still work, but build the name on each call.
StateKey inKey(int pin)
{
    return pin >= 0 && pin < PinNames::kCount ? pinNames().input[pin] : StateKey(QStringLiteral("in%1").arg(pin));
}

QString pinValueKey(int pin)
{
    return pin >= 0 && pin < PinNames::kCount ? pinNames().pin[pin] : QStringLiteral("pin%1").arg(pin);
}

bool schmitt(const DigitalIc &ic)
{
    return ic.schmitt;
}

// A missing key reads as 0, so a new or erased state starts its counters and registers at zero
// without any set-up step.
int stored(const Context &c, StateKey key)
{
    return int(c.state->values.value(key, 0.0));
}

bool storedBit(const Context &c, StateKey key)
{
    return c.state->values.value(key, 0.0) > 0.5;
}

const StateKey kQKeys[] = {StateKey(QStringLiteral("q0")), StateKey(QStringLiteral("q1")),
                           StateKey(QStringLiteral("q2")), StateKey(QStringLiteral("q3"))};
// Does not check its argument: k must be 0 to 3, the four flip-flops or latches a chip may have.
StateKey qKey(int k)
{
    return kQKeys[k];
}
const StateKey kCounterA{QStringLiteral("a")};
const StateKey kCounterB{QStringLiteral("b")};
const StateKey kShiftKey{QStringLiteral("shift")};
const StateKey kShiftLatchKey{QStringLiteral("latch")};
const StateKey kCountKey{QStringLiteral("count")};
const StateKey kDigitKey{QStringLiteral("digit")};

// Output pin -> level in ascending pin order, as a QMap<int, bool> holds
// them, without allocating: no IC of the table drives more than 11 pins.
class OutputLevels
{
public:
    // Sorted insertion, so that positions follow pin numbers whatever order a chip lists its
    // outputs in. Adding pins 3, 2, 4 gives 2, 3, 4. The order matters outside the class:
    // updateDigitalModel turns a position into a mask bit.
    void insert(int pin, bool high)
    {
        int i = 0;
        while (i < m_count && m_pins[i] < pin)
            ++i;
        // A pin inserted again overwrites its level and keeps its place, as in a map.
        if (i < m_count && m_pins[i] == pin) {
            m_high[i] = high;
            return;
        }
        // A full table stops a debug build; a release build drops the level, and that output would
        // not be driven.
        Q_ASSERT(m_count < kCapacity);
        if (m_count == kCapacity)
            return;
        // Moves entries from the top down so that none is overwritten before it has been copied.
        for (int j = m_count; j > i; --j) {
            m_pins[j] = m_pins[j - 1];
            m_high[j] = m_high[j - 1];
        }
        m_pins[i] = pin;
        m_high[i] = high;
        ++m_count;
    }
    int size() const { return m_count; }
    int pin(int i) const { return m_pins[i]; }
    bool high(int i) const { return m_high[i]; }

private:
    static constexpr int kCapacity = 16;
    int m_count = 0;
    int m_pins[kCapacity] = {};
    bool m_high[kCapacity] = {};
};

// "pin0".."pin63": the names of the per-pin values, made into part keys once.
const char *const kPinValueNames[] = {
    "pin0",  "pin1",  "pin2",  "pin3",  "pin4",  "pin5",  "pin6",  "pin7",  "pin8",  "pin9",  "pin10", "pin11", "pin12",
    "pin13", "pin14", "pin15", "pin16", "pin17", "pin18", "pin19", "pin20", "pin21", "pin22", "pin23", "pin24", "pin25",
    "pin26", "pin27", "pin28", "pin29", "pin30", "pin31", "pin32", "pin33", "pin34", "pin35", "pin36", "pin37", "pin38",
    "pin39", "pin40", "pin41", "pin42", "pin43", "pin44", "pin45", "pin46", "pin47", "pin48", "pin49", "pin50", "pin51",
    "pin52", "pin53", "pin54", "pin55", "pin56", "pin57", "pin58", "pin59", "pin60", "pin61", "pin62", "pin63"};
static_assert(std::size(kPinValueNames) == PinNames::kCount);

// Declared early because digitalOutputLevels uses it before the per-chip functions that it calls
// are defined.
void outputLevels(const Context &c, const DigitalIc &ic, OutputLevels &out);

// Computes all three input summaries for a gate in one loop and then picks the one its logic
// needs, so any number of inputs works.
void gateLevels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const bool hysteresis = schmitt(ic);
    for (const DigitalGate &g : ic.gates) {
        // Start values of an empty AND, OR and XOR. Parity flips with each high input: 1 and 1
        // give false, 1 and 0 give true.
        bool all = true, any = false, parity = false;
        for (int pin : g.inputs) {
            const bool high = digitalInputLevel(c, ic, pin, hysteresis).high;
            all = all && high;
            any = any || high;
            parity = parity != high;
        }
        bool y;
        switch (ic.gateLogic) {
        case DigitalLogic::Nand: y = !all; break;
        case DigitalLogic::And: y = all; break;
        case DigitalLogic::Or: y = any; break;
        case DigitalLogic::Xor: y = parity; break;
        // Serves both Nor and Not, since a NOR with a single input is an inverter.
        default: y = !any; break;
        }
        out.insert(g.output, y);
    }
}

// Indexed by digit, so the index must be 0 to 9. Bit i drives entry i of the segment pin list in
// cd4511Levels.
constexpr int kSegmentPatterns[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Two J-K flip-flops clocked on the falling edge, each with its own reset.
void advanceHc73(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const int cp[] = {1, 5}, r[] = {2, 6}, j[] = {14, 7}, kk[] = {3, 10};
    for (int k = 0; k < 2; ++k) {
        bool q = storedBit(c, qKey(k));
        // Reset outranks the clock: a falling edge that arrives while reset is low has no effect
        // and is not made up for later.
        if (!level(c, ic, r[k]))
            q = false;
        else if (digitalFallingEdge(c, ic, cp[k])) {
            const bool jh = level(c, ic, j[k]), kh = level(c, ic, kk[k]);
            // Both inputs high toggle the bit; both low match no branch and keep it.
            if (jh && kh)
                q = !q;
            else if (jh)
                q = true;
            else if (kh)
                q = false;
        }
        values.insert(qKey(k), q ? 1 : 0);
    }
}

// Two D flip-flops clocked on the rising edge, with clear and preset.
void advanceHc74(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const int clk[] = {3, 11}, clr[] = {1, 13}, pre[] = {4, 10}, d[] = {2, 12};
    for (int k = 0; k < 2; ++k) {
        const bool clearLow = !level(c, ic, clr[k]), presetLow = !level(c, ic, pre[k]);
        bool q = storedBit(c, qKey(k));
        // Clear is tested first, so with both inputs low the stored bit becomes 0, although
        // hc74Levels shows both outputs high meanwhile.
        if (clearLow)
            q = false;
        else if (presetLow)
            q = true;
        else if (digitalRisingEdge(c, ic, clk[k]))
            q = level(c, ic, d[k]);
        values.insert(qKey(k), q ? 1 : 0);
        // Raised on each update for as long as both inputs stay low, separately for each
        // flip-flop.
        if (clearLow && presetLow)
            c.solution->warnings.append(Localization::tr(
                "74HC74: одновременно активны установка и сброс; состояние после их снятия не определено "
                "реальной микросхемой."));
    }
}

// Four D latches, transparent in pairs while their enable is high.
void advanceHc75(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    // Pin 13 enables the first two latches and pin 4 the last two. A closed latch is not written,
    // so it keeps the bit of the last pass in which it was open.
    const int d[] = {2, 3, 6, 7}, enable[] = {13, 13, 4, 4};
    for (int k = 0; k < 4; ++k) {
        if (level(c, ic, enable[k]))
            values.insert(qKey(k), level(c, ic, d[k]) ? 1 : 0);
    }
}

// A divide-by-2 and a divide-by-8 counter on falling edges, reset together.
void advanceHc93(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    // Both reset inputs must be high together; one alone lets counting go on.
    if (level(c, ic, 2) && level(c, ic, 3)) {
        values.insert(kCounterA, 0);
        values.insert(kCounterB, 0);
    } else {
        // The two counters share no carry here. They form a divide-by-16 only when the circuit
        // wires pin 12 to pin 1.
        if (digitalFallingEdge(c, ic, 14))
            values.insert(kCounterA, storedBit(c, kCounterA) ? 0 : 1);
        // The mask wraps the count: 7 + 1 becomes 0.
        if (digitalFallingEdge(c, ic, 1))
            values.insert(kCounterB, (stored(c, kCounterB) + 1) & 7);
    }
}

// The shift register and its output latch, each on its own clock.
void advanceHc595(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    const bool cleared = !level(c, ic, 10);
    // The register as it was before this pass. Both the shift and the latch start from it, so
    // their result does not depend on which clock is tested first.
    const int t = cleared ? 0 : stored(c, kShiftKey);
    int next = t;
    if (!cleared && digitalRisingEdge(c, ic, 11))
        next = ((t << 1) | (level(c, ic, 14) ? 1 : 0)) & 0xFF;
    // Stores t and not next: when both clocks rise in one pass, the latch gets the value before
    // the shift. With 5 in the register and a high serial input, the latch takes 5 while the
    // register becomes 11. During a clear, t is 0, so the latch clock stores 0.
    if (digitalRisingEdge(c, ic, 12))
        values.insert(kShiftLatchKey, t);
    values.insert(kShiftKey, next);
}

// The decade counter: a rising edge of CP0 while CP1 is low, or a falling
// edge of CP1 while CP0 is high, counts.
void advanceHc4017(const Context &c, const DigitalIc &ic)
{
    auto &values = c.state->values;
    if (level(c, ic, 15)) {
        values.insert(kCountKey, 0);
    } else {
        // Each clock input acts as a gate for the other. If CP0 rises and CP1 falls in the same
        // pass, both conditions hold but the count still grows by one.
        const bool counted =
            (digitalRisingEdge(c, ic, 14) && !level(c, ic, 13)) || (digitalFallingEdge(c, ic, 13) && level(c, ic, 14));
        if (counted)
            values.insert(kCountKey, (stored(c, kCountKey) + 1) % 10);
    }
}

// The decoder's digit, followed while LE is low.
void advanceCd4511(const Context &c, const DigitalIc &ic)
{
    // The pins run from BCD bit 0 to bit 3. While LE is high nothing is written, so the digit seen
    // last stays stored for cd4511Levels.
    if (!level(c, ic, 5))
        c.state->values.insert(kDigitKey, bits(c, ic, {7, 1, 2, 6}));
}

// Moves the stored state on by one pass. It has to run before the new input levels are saved,
// because the edge tests compare against the old ones. Gate parts and the adder match no branch,
// as they store nothing beyond input levels; PCF8574 is handled separately by updateDigitalModel.
void advanceState(const Context &c, const DigitalIc &ic)
{
    if (ic.chip == DigitalChip::Hc73)
        advanceHc73(c, ic);
    else if (ic.chip == DigitalChip::Hc74)
        advanceHc74(c, ic);
    else if (ic.chip == DigitalChip::Hc75)
        advanceHc75(c, ic);
    else if (ic.chip == DigitalChip::Hc93)
        advanceHc93(c, ic);
    else if (ic.chip == DigitalChip::Hc595)
        advanceHc595(c, ic);
    else if (ic.chip == DigitalChip::Hc4017)
        advanceHc4017(c, ic);
    else if (ic.chip == DigitalChip::Cd4511)
        advanceCd4511(c, ic);
}

// Clears the model state but the damage model's keys.
void erase(CircuitModelState &state)
{
    // Whatever else has to survive a loss of power must be listed here. The stored input levels
    // are dropped on purpose of the edge rule: without them, the first pass after power returns
    // cannot see an edge.
    const StateKey kept[] = {kDamageDoseKey, kDamageFailedKey, kDamageReasonKey};
    CircuitModelState next;
    for (const StateKey key : kept) {
        if (state.values.contains(key))
            next.values.insert(key, state.values.value(key));
        if (state.texts.contains(key))
            next.texts.insert(key, state.texts.value(key));
        if (state.bytes.contains(key))
            next.bytes.insert(key, state.bytes.value(key));
    }
    state = next;
}

} // namespace

// Limits are inclusive and depend on the chip: 5 V suits all of them, 9 V only CD4511. A supply
// that is infinite or not a number counts as out of range, so no output is driven from it.
bool digitalSupplyInRange(const DigitalIc &ic, double volts)
{
    if (!std::isfinite(volts))
        return false;
    if (ic.chip == DigitalChip::Cd4511)
        return volts >= 3 && volts <= 15;
    if (ic.chip == DigitalChip::Pcf8574)
        return volts >= 2.5 && volts <= 6;
    return volts >= 2 && volts <= 6;
}

double digitalSupplyVoltage(const CircuitModelContext &c, const DigitalIc &ic)
{
    return rails(c, ic).supply;
}

// The fallback covers a pin with no saved level, as before the first powered update or after the
// state was erased.
bool storedInputLevel(const CircuitModelState &state, int pin, bool fallback)
{
    const auto it = state.values.constFind(inKey(pin));
    return it == state.values.constEnd() ? fallback : it.value() > 0.5;
}

// Returns the logic level together with the threshold it was judged by. Voltages are taken
// relative to the chip's own ground pin, so a raised ground shifts the thresholds with it.
DigitalInputLevel digitalInputLevel(const CircuitModelContext &c, const DigitalIc &ic, int pin, bool hysteresis)
{
    const Rails r = rails(c, ic);
    const double s = r.supply;
    const double v = c.potentialAt(pinOf(c, r.pins, pin)) - r.ground;
    // Without hysteresis the voltage must exceed half the supply: at 5 V, exactly 2.5 V is still
    // low.
    if (!hysteresis)
        return {v > 0.5 * s, 0.5 * s};
    // The saved level picks the threshold. At 5 V, a low input turns high at 3.25 V and a high one
    // turns low at 1.75 V, so 2.5 V keeps whatever was there. A pin with no saved level is treated
    // as low.
    if (storedInputLevel(*c.state, pin, false))
        return {v > 0.35 * s, 0.35 * s};
    return {v >= 0.65 * s, 0.65 * s};
}

// Compares the saved level with the present one. The check that a level was saved at all keeps a
// clock that is already high at power-up from counting as an edge.
bool digitalRisingEdge(const CircuitModelContext &c, const DigitalIc &ic, int pin)
{
    return c.state->values.contains(inKey(pin)) && !storedInputLevel(*c.state, pin, false) && level(c, ic, pin);
}

// Needs no such check: a missing level reads as low, and a fall must start from high.
bool digitalFallingEdge(const CircuitModelContext &c, const DigitalIc &ic, int pin)
{
    return storedInputLevel(*c.state, pin, false) && !level(c, ic, pin);
}

// Gives the driven outputs as a map for callers outside this code. A pin that is absent is not
// driven, which differs from low: 74HC595 lists only pin 9 while /OE is high, and PCF8574 yields
// an empty map.
QMap<int, bool> digitalOutputLevels(const CircuitModelContext &c, const DigitalIc &ic)
{
    OutputLevels levels;
    outputLevels(c, ic, levels);
    QMap<int, bool> out;
    for (int i = 0; i < levels.size(); ++i)
        out.insert(levels.pin(i), levels.high(i));
    return out;
}

namespace {

void hc73Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int r[] = {2, 6}, q[] = {12, 9}, nq[] = {13, 8};
    for (int k = 0; k < 2; ++k) {
        // Reset is read directly, so the outputs drop at once instead of waiting for the next
        // update to clear the stored bit.
        const bool high = level(c, ic, r[k]) && storedBit(c, qKey(k));
        out.insert(q[k], high);
        out.insert(nq[k], !high);
    }
}

// Clear and preset act at once; both low drive Q and /Q high.
void hc74Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int clr[] = {1, 13}, pre[] = {4, 10}, q[] = {5, 9}, nq[] = {6, 8};
    for (int k = 0; k < 2; ++k) {
        const bool clearHigh = level(c, ic, clr[k]), presetHigh = level(c, ic, pre[k]);
        if (!clearHigh) {
            // With clear low, Q is high only if preset is low too: clear alone gives Q low and /Q
            // high.
            out.insert(q[k], !presetHigh);
            out.insert(nq[k], true);
        } else if (!presetHigh) {
            out.insert(q[k], true);
            out.insert(nq[k], false);
        } else {
            const bool bit = storedBit(c, qKey(k));
            out.insert(q[k], bit);
            out.insert(nq[k], !bit);
        }
    }
}

// An enabled latch shows its input at once.
void hc75Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int d[] = {2, 3, 6, 7}, enable[] = {13, 13, 4, 4}, q[] = {16, 15, 10, 9}, nq[] = {1, 14, 11, 8};
    for (int k = 0; k < 4; ++k) {
        const bool high = level(c, ic, enable[k]) ? level(c, ic, d[k]) : storedBit(c, qKey(k));
        out.insert(q[k], high);
        out.insert(nq[k], !high);
    }
}

void hc93Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const bool reset = level(c, ic, 2) && level(c, ic, 3);
    // Reset overrides the stored counts immediately. A count of 6 sets pins 8 and 11 high and pin
    // 9 low.
    const int b = reset ? 0 : stored(c, kCounterB);
    out.insert(12, !reset && storedBit(c, kCounterA));
    out.insert(9, (b & 1) != 0);
    out.insert(8, (b & 2) != 0);
    out.insert(11, (b & 4) != 0);
}

// The 4-bit adder's sum and carry out.
void hc283Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    // Adds two 4-bit numbers and the carry input, at most 31. For 9 + 8 + 1 = 18, the sum pins
    // show 2 and the carry on pin 9 is high.
    const int sum = bits(c, ic, {5, 3, 14, 12}) + bits(c, ic, {6, 2, 15, 11}) + (level(c, ic, 7) ? 1 : 0);
    const int s[] = {4, 1, 13, 10};
    for (int i = 0; i < 4; ++i)
        out.insert(s[i], (sum >> i) & 1);
    out.insert(9, sum > 15);
}

// The latch on QA..QH while /OE is low, and the serial output.
void hc595Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    // With /OE high the eight pins are left out rather than set low, so they are not stamped and
    // other parts can drive those nets.
    if (!level(c, ic, 13)) {
        const int latch = stored(c, kShiftLatchKey);
        const int q[] = {15, 1, 2, 3, 4, 5, 6, 7};
        for (int i = 0; i < 8; ++i)
            out.insert(q[i], (latch >> i) & 1);
    }
    // Follows the shift register and not the latch, and stays driven whatever /OE is.
    out.insert(9, level(c, ic, 10) && ((stored(c, kShiftKey) >> 7) & 1));
}

// One of ten outputs high, and the carry for counts 0..4.
void hc4017Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    // Reset shows output 0 at once. The remainder keeps the count within the ten entries of the
    // pin list below; a count of 6 raises pin 5.
    const int count = level(c, ic, 15) ? 0 : stored(c, kCountKey) % 10;
    const int q[] = {3, 2, 4, 7, 10, 1, 5, 6, 9, 11};
    for (int i = 0; i < 10; ++i)
        out.insert(q[i], i == count);
    out.insert(12, count <= 4);
}

// The segments of the digit (held while LE is high), all lit by /LT low and
// dark by /BL low or a value above 9.
void cd4511Levels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    const int value = level(c, ic, 5) ? stored(c, kDigitKey) : bits(c, ic, {7, 1, 2, 6});
    int pattern = 0;
    // The lamp test is checked first and so wins over blanking.
    if (!level(c, ic, 3))
        pattern = 0x7F;
    else if (level(c, ic, 4) && value >= 0 && value <= 9)
        pattern = kSegmentPatterns[value];
    // Segments a to g in pattern bit order; changing one order without the other would light the
    // wrong segments.
    const int segments[] = {13, 12, 11, 10, 9, 15, 14};
    for (int i = 0; i < 7; ++i)
        out.insert(segments[i], (pattern >> i) & 1);
}

// Fills out with the levels the chip drives for the present inputs and stored state, without
// changing that state, so it may be called any number of times in a pass. It adds to out and does
// not clear it, so pass an empty one. PCF8574 matches no branch and leaves it empty.
void outputLevels(const Context &c, const DigitalIc &ic, OutputLevels &out)
{
    if (!ic.gates.isEmpty())
        gateLevels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc73)
        hc73Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc74)
        hc74Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc75)
        hc75Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc93)
        hc93Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc283)
        hc283Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc595)
        hc595Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Hc4017)
        hc4017Levels(c, ic, out);
    else if (ic.chip == DigitalChip::Cd4511)
        cd4511Levels(c, ic, out);
}

} // namespace

void stampDigitalOutput(const CircuitModelContext &c, int vccPin, int gndPin, int pin, bool high, double ohms)
{
    stampOutput(c, icPins(c), vccPin, gndPin, pin, high, ohms);
}

// Publishes a value under the component's id, a slash and the name, so a component "u1" reports
// "u1/pin5".
void setDigitalValue(const CircuitModelContext &c, const QString &name, double value)
{
    c.solution->values.insert(c.component->id + QLatin1Char('/') + name, value);
}

// Adds the chip to the circuit equations. False means the component is not a part of the digital
// table; an unpowered chip still returns true, as it has been dealt with.
bool stampDigitalModel(const CircuitModelContext &c)
{
    DigitalPart local;
    const DigitalPart &part = digitalPart(c, local);
    const DigitalIc *ic = part.ic;
    if (!ic)
        return false;
    const Rails supply = rails(c, *ic);
    const double s = supply.supply;
    const PinHandle *pins = supply.pins;
    // Stamped before the supply check, so a chip without valid power still links its rails through
    // 10 MΩ while driving no output.
    stampResistorAt(c, pinOf(c, pins, ic->vccPin), pinOf(c, pins, ic->gndPin), 1e7);
    if (!digitalSupplyInRange(*ic, s))
        return true;
    const double r = part.outputResistance;
    OutputLevels levels;
    outputLevels(c, *ic, levels);
    // Only listed pins are stamped; the others keep just what the rest of the circuit does to
    // them.
    for (int i = 0; i < levels.size(); ++i)
        stampOutput(c, pins, ic->vccPin, ic->gndPin, levels.pin(i), levels.high(i), r);
    if ((*ic).chip == DigitalChip::Pcf8574)
        stampPcf8574(c, *ic);
    return true;
}

// Publishes the chip's results and then carries its state into the next pass. The order is levels,
// state, inputs: each step reads what the following one overwrites.
void updateDigitalModel(const CircuitModelContext &c)
{
    DigitalPart local;
    const DigitalPart &part = digitalPart(c, local);
    const DigitalIc *ic = part.ic;
    if (!ic)
        return;
    const Rails supply = rails(c, *ic);
    const double s = supply.supply;
    const bool powered = digitalSupplyInRange(*ic, s);
    static const char *const kPowered[] = {"powered"};
    // Written before the early return, so an unpowered chip reports 0 instead of leaving the value
    // out.
    c.solution->values.insert(partKeys(c, kPowered)[0], powered ? 1 : 0);
    if (!powered) {
        // Losing power forgets counters, latches and input levels, but the damage record stays.
        erase(*c.state);
        c.solution->warnings.append(
            Localization::tr("%1: проверь питание и общий провод.").arg(Localization::translate(c.definition->title)));
        return;
    }
    if ((*ic).chip == DigitalChip::Pcf8574) {
        updatePcf8574(c, supply);
        return;
    }
    OutputLevels levels;
    // Taken before advanceState, so the reported levels belong to the state this pass began with.
    // A clock edge found below shows up in the outputs of the next pass.
    outputLevels(c, *ic, levels);
    advanceState(c, *ic);
    const bool hysteresis = schmitt(*ic);
    for (int pin = 1; pin <= ic->pinCount; ++pin) {
        if (pin == ic->vccPin || pin == ic->gndPin)
            continue;
        // Must follow advanceState: saved earlier, the old levels would be gone and no edge would
        // ever be seen. With hysteresis, the call reads the pin's own previous level before this
        // insert replaces it. Output pins are saved as well, which does no harm because no edge
        // test asks for them.
        c.state->values.insert(inKey(pin), digitalInputLevel(c, *ic, pin, hysteresis).high ? 1 : 0);
    }
    const double r = part.outputResistance;
    const QString *pinKeys = partKeys(c, kPinValueNames);
    qint64 mask = 0;
    for (int i = 0; i < levels.size(); ++i) {
        const int pin = levels.pin(i);
        const bool high = levels.high(i);
        // The pin value comes from the actual voltage and not from the intended level: an output
        // meant to be high but held near ground by the circuit reports 0.
        const double v = c.potentialAt(pinOf(c, supply.pins, pin)) - c.potentialAt(pinOf(c, supply.pins, ic->gndPin));
        if (pin >= 0 && pin < PinNames::kCount)
            c.solution->values.insert(pinKeys[pin], v > 0.5 * s ? 1 : 0);
        else
            setDigitalValue(c, pinValueKey(pin), v > 0.5 * s ? 1 : 0);
        // Bits follow the position among the driven pins, not the pin number. 74HC00 drives 3, 6,
        // 8 and 11, so highs on 3 and 8 give binary 101, which is 5. For 74HC595 the serial output
        // is bit 7 with the outputs enabled and bit 0 without them.
        if (high && i <= 29)
            mask |= qint64(1) << i;
        const double target = high ? s : 0;
        // Current through the output resistance, by Ohm's law. With 50 Ω, a 5 V high pulled down
        // to 3 V carries 40 mA and is reported.
        if (std::abs(target - v) / r > 0.025)
            c.solution->warnings.append(Localization::tr("%1, вывод %2: ток превышает 25 мА.")
                                            .arg(Localization::translate(c.definition->title))
                                            .arg(pin));
    }
    // The mask goes under the bare component id and holds the intended levels, unlike the per-pin
    // values.
    c.solution->values.insert(c.component->id, double(mask));
}

} // namespace studio::arduino
