/*
 * Ties a board's named pins to the simulated AVR core in both directions. buildAvrBoardPins
 * resolves a pin list against the core; applyAvrInputs then updates the supply, turns voltages
 * into millivolts and logic levels, and acts on lines that do not hold them yet. In the other
 * direction avrIoSnapshot reduces the port words to one state per pin, which IoSnapshot and
 * IoObjectsText write out as JSON. The optional places structures carry lookups from one call to
 * the next, matched by the pin list's address and the inputs' stamps, so the list must stay put
 * while they are in use.
 */
#include "AvrBoardPins.h"

#include "AvrPowerController.h"
#include "AvrProtocol.h"
#include "sim/avr_acomp.h"
#include "sim/avr_adc.h"
#include "sim/avr_ioport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace studio::arduino {

namespace {

// A port of 0 marks a pin without a port bit and an adc of -1 one without a converter channel;
// connectPins tests both before it asks the core for lines.
AvrBoardPin pin(const QString &name, char port, int bit, int adc = -1)
{
    AvrBoardPin p;
    p.name = name;
    p.port = port;
    p.bit = bit;
    p.adcChannel = adc;
    return p;
}

// The defaults stand in when there is no power controller: ground at 0 V and 5 V above it.
struct Supply
{
    double ground = 0.0;
    double span = 5.0;
};

Supply supplyOf(AvrPowerController *power)
{
    if (!power)
        return {};
    // The span is held within 0 to 5.5 V: with ground 0.5 and vcc 7.0 the difference 6.5 becomes
    // 5.5, and a vcc below ground gives 0, which pinLevel and decodedOf read as no high level at
    // all.
    return {power->ground, std::min(std::max(power->vcc - power->ground, 0.0), 5.5)};
}

// The Mega's digital pins by their port bits, then its sixteen analog pins.
QList<AvrBoardPin> megaPins()
{
    QList<AvrBoardPin> pins;
    // The row number is the digital pin number, so the order must not change: row 13 is {'B', 7},
    // which makes D13 port B bit 7.
    struct
    {
        char port;
        int bit;
    } table[54] = {
        {'E', 0}, {'E', 1}, {'E', 4}, {'E', 5}, {'G', 5}, {'E', 3}, {'H', 3}, {'H', 4}, {'H', 5}, {'H', 6}, {'B', 4},
        {'B', 5}, {'B', 6}, {'B', 7}, {'J', 1}, {'J', 0}, {'H', 1}, {'H', 0}, {'D', 3}, {'D', 2}, {'D', 1}, {'D', 0},
        {'A', 0}, {'A', 1}, {'A', 2}, {'A', 3}, {'A', 4}, {'A', 5}, {'A', 6}, {'A', 7}, {'C', 7}, {'C', 6}, {'C', 5},
        {'C', 4}, {'C', 3}, {'C', 2}, {'C', 1}, {'C', 0}, {'D', 7}, {'G', 2}, {'G', 1}, {'G', 0}, {'L', 7}, {'L', 6},
        {'L', 5}, {'L', 4}, {'L', 3}, {'L', 2}, {'L', 1}, {'L', 0}, {'B', 3}, {'B', 2}, {'B', 1}, {'B', 0},
    };
    for (int i = 0; i < 54; ++i)
        pins << pin(QStringLiteral("D%1").arg(i), table[i].port, table[i].bit);
    for (int i = 0; i < 8; ++i)
        pins << pin(QStringLiteral("A%1").arg(i), 'F', i, i);
    // The second bank restarts at bit 0 of port K while name and channel run on, so A8 is K0 on
    // channel 8.
    for (int i = 0; i < 8; ++i)
        pins << pin(QStringLiteral("A%1").arg(i + 8), 'K', i, i + 8);
    return pins;
}

// The Uno's and Nano's pins; RESET and the crystal pins join when the fuses free them.
QList<AvrBoardPin> smallBoardPins(const QString &board, const avr_t *core)
{
    QList<AvrBoardPin> pins;
    for (int i = 0; i < 8; ++i)
        pins << pin(QStringLiteral("D%1").arg(i), 'D', i);
    for (int i = 0; i < 6; ++i)
        pins << pin(QStringLiteral("D%1").arg(i + 8), 'B', i);
    for (int i = 0; i < 6; ++i)
        pins << pin(QStringLiteral("A%1").arg(i), 'C', i, i);
    // A6 and A7 have a converter channel but no port, so their ioport stays null and their voltage
    // reaches analog lines only.
    if (board != QLatin1String("uno")) {
        pins << pin(QStringLiteral("A6"), 0, 0, 6);
        pins << pin(QStringLiteral("A7"), 0, 0, 7);
    }
    // AVR fuse bits count as programmed when they read 0, hence the negation: a clear bit 7 turns
    // the reset function off and leaves C6 as an ordinary pin.
    if (!(core->fuses[1] & 0x80))
        pins << pin(QStringLiteral("RESET"), 'C', 6);
    // The low four bits choose the clock source. A fuse byte of 0xE2 gives 2, an internal
    // oscillator, so B6 and B7 are added; 0xFF gives 15 and they are not.
    const int cksel = core->fuses[0] & 0x0F;
    if (cksel == 2 || cksel == 3) {
        pins << pin(QStringLiteral("TOSC1"), 'B', 6);
        pins << pin(QStringLiteral("TOSC2"), 'B', 7);
    }
    return pins;
}

// Each pin's key, rank by name, port bit and the converter and comparator inputs it feeds.
void connectPins(QList<AvrBoardPin> &pins, avr_t *core, bool mega)
{
    // The ranks follow string order, not board order, so D10 ranks before D2. That is also the key
    // order of QJsonObject, which lets appendObject write the same text without building an
    // object.
    QList<QString> names;
    for (const AvrBoardPin &p : pins)
        names << p.name;
    std::sort(names.begin(), names.end());
    for (AvrBoardPin &p : pins) {
        // applyPins cuts the bare name back out of this key by its fixed punctuation, one
        // character in front and two behind, so the form must not change alone.
        p.key = '"' + p.name.toUtf8() + "\":";
        p.nameRank = int(names.indexOf(p.name));
        if (p.adcChannel >= 0) {
            p.adcInput = avr_io_getirq(core, AVR_IOCTL_DEF('a', 'd', 'c', '0'), p.adcChannel);
            p.comparatorAdcInput = avr_io_getirq(core, AVR_IOCTL_DEF('a', 'c', 'm', 'p'), p.adcChannel + 2);
        }
        if (!p.port)
            continue;
        p.ioport = avr_ioport_get_named_pin(core, p.port, p.bit, &p.mask);
        if (!mega && p.port == 'D' && (p.bit == 6 || p.bit == 7))
            p.comparatorInput = p.bit - 6;
        if (mega && p.port == 'E' && p.bit == 3)
            p.comparatorInput = 1;
        if (p.comparatorInput >= 0)
            p.comparatorPin = avr_io_getirq(core, AVR_IOCTL_DEF('a', 'c', 'm', 'p'), p.comparatorInput);
    }
}

// Where each pin's analog inputs keep their change counts; a pin is tracked when all of them do.
void findChangeCounts(QList<AvrBoardPin> &pins)
{
    for (AvrBoardPin &p : pins) {
        p.adcChanges = p.adcInput ? avr_adc_changes(p.adcInput) : nullptr;
        const uint32_t *viaAdc = p.comparatorAdcInput ? avr_acomp_changes(p.comparatorAdcInput) : nullptr;
        const uint32_t *viaPin = p.comparatorPin ? avr_acomp_changes(p.comparatorPin) : nullptr;
        // One pointer serves both comparator lines, so a pin having both is tracked only if they
        // share a counter. A pin without analog lines passes every test and counts as tracked,
        // with null counters.
        p.comparatorChanges = viaAdc ? viaAdc : viaPin;
        p.tracked = (!p.adcInput || p.adcChanges) && (!p.comparatorAdcInput || viaAdc) && (!p.comparatorPin || viaPin)
                    && (!viaAdc || !viaPin || viaAdc == viaPin);
    }
}

} // namespace

// The fuses are read here once, so a later fuse change needs a new list. connectPins has to run
// before findChangeCounts, which looks up counters through the lines it stored.
QList<AvrBoardPin> buildAvrBoardPins(const QString &board, avr_t *core)
{
    const bool mega = board == QLatin1String("mega");
    QList<AvrBoardPin> pins = mega ? megaPins() : smallBoardPins(board, core);
    connectPins(pins, core, mega);
    findChangeCounts(pins);
    return pins;
}

namespace {

// Needs a list of at most maxPins pins, as `lines` is a fixed array; applyAvrInputs drops the
// places for longer ones. The hook count is noted so that later users can tell when the stored
// inputs are out of date.
void findLines(const QList<AvrBoardPin> &pins, AvrInputPlaces *places)
{
    places->linesOf = &pins;
    places->linesHooks = avr_irq_hook_changes;
    for (qsizetype i = 0; i < pins.size(); ++i) {
        const AvrBoardPin &p = pins.at(i);
        AvrInputPlaces::Lines &l = places->lines[size_t(i)];
        l.adc = avr_adc_stored_input(p.adcInput);
        l.comparatorAdc = avr_acomp_stored_input(p.comparatorAdcInput, &l.comparatorAdcUnit);
        l.comparatorPin = avr_acomp_stored_input(p.comparatorPin, &l.comparatorPinUnit);
    }
}

// The pins with a value grouped by port, and the analog ones, for inputs placed as `places->at`.
void groupPins(const QList<AvrBoardPin> &pins, AvrInputPlaces *places)
{
    // Set first and taken back on an early return. The tables are then only partly filled, so
    // readers must check `grouped` before using them.
    places->grouped = true;
    places->portCount = 0;
    places->analogCount = 0;
    // The decoded entries were built with the former `at` and port groups, so none may be matched
    // again.
    for (auto &d : places->decoded)
        d.stamp = 0;
    int given = 0;
    for (qsizetype i = 0; i < pins.size(); ++i) {
        // Counts the pins with a value ahead of this one. With values on pins 0 and 2 of three,
        // the entries are 0, 1, 1 and, after the loop, 2.
        places->givenBefore[size_t(i)] = int16_t(given);
        const AvrBoardPin &p = pins.at(i);
        if (places->at[size_t(i)] < 0)
            continue;
        ++given;
        if (p.adcInput || p.comparatorAdcInput || p.comparatorPin)
            places->analog[size_t(places->analogCount++)] = int16_t(i);
        if (!p.ioport)
            continue;
        int k = 0;
        while (k < places->portCount && places->ports[size_t(k)].unit != p.ioport)
            ++k;
        if (k == places->portCount) {
            if (k == AvrInputPlaces::maxPorts) {
                places->grouped = false;
                return;
            }
            places->ports[size_t(k)] = AvrInputPlaces::Port{p.ioport, 0, {}};
            ++places->portCount;
        }
        AvrInputPlaces::Port &port = places->ports[size_t(k)];
        // A port entry keeps one pin per bit, so a second pin on the same bit would replace the
        // first. A zero mask is refused too, because countr_zero would give 32 as an index into
        // eight places.
        if ((port.given & p.mask) || !p.mask) { // two pins on one bit: pin by pin
            places->grouped = false;
            return;
        }
        port.given = uint8_t(port.given | p.mask);
        port.pinOf[size_t(std::countr_zero(unsigned(p.mask)))] = int16_t(i);
    }
    places->givenBefore[size_t(pins.size())] = int16_t(given);
}

// The millivolts and levels of these inputs, found anew or kept from their last time.
const AvrInputPlaces::Decoded &decodedOf(const QList<AvrBoardPin> &pins, const AvrInputs &inputs, double ground,
                                         double span, AvrInputPlaces *places)
{
    // A stamp of 0 marks an unused entry, so inputs carrying it are not searched for but decoded
    // anew.
    const uint64_t stamp = inputs.stamp();
    // found first; the entry used least lately only when not
    if (stamp) {
        for (AvrInputPlaces::Decoded &d : places->decoded) {
            if (d.stamp == stamp) {
                d.used = ++places->decodedUses;
                return d;
            }
        }
    }
    // Entries not used yet have a `used` of 0 and are therefore taken before filled ones.
    AvrInputPlaces::Decoded *slot = &places->decoded[0];
    for (AvrInputPlaces::Decoded &d : places->decoded)
        if (d.used < slot->used)
            slot = &d;
    slot->stamp = stamp;
    slot->used = ++places->decodedUses;
    // Only the packed levels need clearing, since bits are or-ed into them. Old millivolts of pins
    // without a value may remain because firstActing visits only pins that have one.
    slot->high.fill(0);
    for (qsizetype i = 0; i < pins.size(); ++i) {
        const qsizetype at = places->at[size_t(i)];
        if (at < 0)
            continue;
        const double v = inputs.value(at) - ground;
        const double clamped = std::max(std::min(span, v), 0.0);
        // Clamped to the supply and rounded to the nearest millivolt: with ground 0 and span 5,
        // 5.7 V gives 5000 and counts as high, and exactly 2.5 V is high as well. pinLevel must
        // use the same formulas, or firstActing would skip pins that applyPins would have driven.
        slot->millivolts[size_t(i)] = uint32_t(clamped * 1000.0 + 0.5);
        slot->highOf[size_t(i)] = span > 0 && v >= 0.5 * span;
    }
    for (int k = 0; k < places->portCount; ++k) {
        const AvrInputPlaces::Port &port = places->ports[size_t(k)];
        for (int b = 0; b < 8; ++b)
            if ((port.given >> b) & 1 && slot->highOf[size_t(port.pinOf[size_t(b)])])
                slot->high[size_t(k)] = uint8_t(slot->high[size_t(k)] | (1u << b));
    }
    return *slot;
}

// The first pin at which applying `d` may act: every line of the pins
// before it holds, or their port drives them.
qsizetype firstActing(const QList<AvrBoardPin> &pins, const AvrInputPlaces &places, const AvrInputPlaces::Decoded &d)
{
    // The list size stands for no pin acting; applyPins then has nothing to loop over.
    qsizetype first = pins.size();
    for (int k = 0; k < places.portCount; ++k) {
        const AvrInputPlaces::Port &port = places.ports[size_t(k)];
        const avr_ioport_unit_t *u = port.unit;
        // A bit is open when it is not driven from outside yet or is driven to the other level.
        // With given 0x0C, drive 0x04 and both level and high 0x04, only 0x08 stays open.
        uint8_t open = uint8_t(port.given & (~u->external_drive | (u->external_level ^ d.high[size_t(k)])));
        // The port state is fetched only if something is open. Its bits 32 to 39 are those the MCU
        // drives, which applyPins leaves alone, so they are no reason to start there.
        if (open)
            open = uint8_t(open & ~uint8_t(avr_ioport_state(port.unit) >> 32));
        // Each round drops the lowest set bit. The minimum is needed because bit order is not
        // board order: on the Mega D16 is H1 and D17 is H0.
        for (; open; open = uint8_t(open & (open - 1)))
            first = std::min<qsizetype>(first, port.pinOf[size_t(std::countr_zero(unsigned(open)))]);
    }
    // groupPins added these indices in rising order, so the search can stop at the first port pin
    // found and the first failing analog pin is the answer.
    for (int a = 0; a < places.analogCount; ++a) {
        const int i = places.analog[size_t(a)];
        if (i >= first)
            break;
        const AvrBoardPin &p = pins.at(i);
        const AvrInputPlaces::Lines &l = places.lines[size_t(i)];
        const uint32_t mv = d.millivolts[size_t(i)];
        // For a comparator line an equal stored value is not enough; its unit must be settled too,
        // or the raise still has to be made.
        if ((p.adcInput && !avr_stored_input_holds(l.adc, mv))
            || (p.comparatorAdcInput
                && !(avr_stored_input_holds(l.comparatorAdc, mv) && avr_acomp_settled(l.comparatorAdcUnit)))
            || (p.comparatorPin
                && !(avr_stored_input_holds(l.comparatorPin, mv) && avr_acomp_settled(l.comparatorPinUnit))))
            return i;
    }
    return first;
}

// avr_ioport_input_holds(unit, mask, true, high)
inline bool driveHolds(const avr_ioport_unit_t *unit, uint8_t mask, bool high)
{
    // The first test wants the mask bits driven from outside, the second wants them at the
    // requested level. Mask 0x08 with high set needs bit 3 in both bytes.
    return ((unit->external_drive ^ mask) & mask) == 0 && ((unit->external_level ^ (high ? mask : 0)) & mask) == 0;
}

// Whether the inputs name the pins as the ones the places were found for
// (a stamp seen before, or the same names, whose stamp is then kept).
inline bool inputsPlaced(const QList<AvrBoardPin> &pins, const AvrInputs &inputs, AvrInputPlaces *places)
{
    if (!places->valid || places->linesOf != &pins)
        return false;
    const uint64_t stamp = inputs.stamp();
    // A known stamp spares the comparison of names. New stamps go into a ring, where the oldest is
    // overwritten once it is full.
    if (std::find(places->namedAlike.begin(), places->namedAlike.end(), stamp) != places->namedAlike.end())
        return true;
    if (!places->names.sameNames(inputs))
        return false;
    places->namedAlike[size_t(places->namedNext)] = stamp;
    places->namedNext = (places->namedNext + 1) % int(places->namedAlike.size());
    return true;
}

// The millivolts and logic level of an input voltage on pin `i`, from the
// places' memory when the voltage is the last one seen there.
inline void pinLevel(double value, const Supply &s, AvrInputPlaces *places, qsizetype i, uint32_t *mv, bool *high)
{
    // The remembered result depends on the supply as well as the voltage, so this relies on
    // refreshPlaces having cleared `known` after a supply change.
    if (places && places->known[size_t(i)] && places->lastValue[size_t(i)] == value) {
        *mv = places->lastMillivolts[size_t(i)];
        *high = places->lastHigh[size_t(i)];
        return;
    }
    const double v = value - s.ground;
    const double clamped = std::max(std::min(s.span, v), 0.0);
    *mv = uint32_t(clamped * 1000.0 + 0.5);
    *high = s.span > 0 && v >= 0.5 * s.span;
    if (places) {
        places->known[size_t(i)] = true;
        places->lastValue[size_t(i)] = value;
        places->lastMillivolts[size_t(i)] = *mv;
        places->lastHigh[size_t(i)] = *high;
    }
}

// Raises pin `i`'s ADC and comparator inputs to `mv` where they do not hold
// it already; true when one was raised.
bool driveAnalog(const QList<AvrBoardPin> &pins, qsizetype i, uint32_t mv, AvrInputPlaces *places)
{
    const AvrBoardPin &p = pins.at(i);
    bool acted = false;
    // a raise may add or remove hooks: the lines are found again then
    const auto linesCurrent = [&] {
        if (places && places->linesHooks != avr_irq_hook_changes)
            findLines(pins, places);
    };
    linesCurrent();
    // This points into the places rather than at a copy, so when linesCurrent finds the lines
    // again after a raise, the tests below see the new ones.
    const AvrInputPlaces::Lines *l = places ? &places->lines[size_t(i)] : nullptr;
    if (p.adcInput && !(l ? avr_stored_input_holds(l->adc, mv) : avr_adc_input_holds(p.adcInput, mv))) {
        avr_raise_irq(p.adcInput, mv);
        acted = true;
    }
    using Lines = AvrInputPlaces::Lines;
    // The member pointers select which stored input and unit belong to the line. The lines are
    // checked for currency before each of the two calls, because the raise before it may have
    // changed hooks.
    const auto comparator = [&](avr_irq_t *irq, avr_stored_input_t Lines::*input, avr_acomp_unit_t *Lines::*unit) {
        linesCurrent();
        if (irq
            && !(l ? avr_stored_input_holds(l->*input, mv) && avr_acomp_settled(l->*unit)
                   : avr_acomp_input_holds(irq, mv))) {
            avr_raise_irq(irq, mv);
            acted = true;
        }
    };
    comparator(p.comparatorAdcInput, &Lines::comparatorAdc, &Lines::comparatorAdcUnit);
    comparator(p.comparatorPin, &Lines::comparatorPin, &Lines::comparatorPinUnit);
    return acted;
}

// Feeds the supply inputs to the power controller (finding their places anew
// when the inputs are not placed) and tells whether ground or span moved.
Supply applySupply(AvrPowerController *power, const AvrInputs &inputs, bool placed, bool *supplyChanged,
                   AvrInputPlaces *places)
{
    // Must come before applyInputs, which is handed these positions; they are kept for as long as
    // the names stay the same.
    if (places && !placed)
        for (size_t i = 0; i < places->supply.size(); ++i)
            places->supply[i] = int16_t(inputs.indexOf(AvrPowerController::kInputNames[i]));
    // Taken before the inputs are applied, so the exact comparison below shows a move caused by
    // this call. Without a controller the answer is false.
    Supply before = supplyOf(power);
    if (power && places)
        power->applyInputs(inputs, places->supply);
    else if (power)
        power->applyInputs(inputs);
    Supply s = supplyOf(power);
    if (supplyChanged)
        *supplyChanged = power && (s.ground != before.ground || s.span != before.span);
    return s;
}

// Forgets what the places remember once the pins or the supply they were found for changed.
void refreshPlaces(const QList<AvrBoardPin> &pins, const Supply &s, AvrInputPlaces *places)
{
    // The remembered values are indexed by pin position, which may mean another pin in a different
    // list.
    if (places->linesOf != &pins) {
        places->known.fill(false);
        findLines(pins, places);
    }
    // The same voltage gives another result at another supply: 2.4 V is low with a span of 5 but
    // high with 3.3. Both the per-pin values and the decoded inputs are dropped.
    if (s.ground != places->seenGround || s.span != places->seenSpan) {
        places->known.fill(false);
        for (auto &d : places->decoded)
            d.stamp = 0;
        places->seenGround = s.ground;
        places->seenSpan = s.span;
    }
}

// For placed, grouped inputs: the first pin they may act on; those before it count as held.
qsizetype firstToApply(const QList<AvrBoardPin> &pins, const AvrInputs &inputs, const Supply &s, AvrInputPlaces *places)
{
    // firstActing reads the stored lines directly, so they have to be current before it runs.
    if (places->linesHooks != avr_irq_hook_changes)
        findLines(pins, places);
    const AvrInputPlaces::Decoded &d = decodedOf(pins, inputs, s.ground, s.span, places);
    const qsizetype from = firstActing(pins, *places, d);
    // `from` can equal the list size when all is held, which is why givenBefore has one element
    // more than there are pins.
    places->heldSkips += uint64_t(places->givenBefore[size_t(from)]);
    return from;
}

// Drives pins `from` on with their inputs, where they have one: analog inputs
// and the port bit where they do not hold the value already.
void applyPins(const QList<AvrBoardPin> &pins, qsizetype from, const AvrInputs &inputs, const Supply &s, bool placed,
               AvrInputPlaces *places)
{
    for (qsizetype i = from; i < pins.size(); ++i) {
        const AvrBoardPin &p = pins.at(i);
        qsizetype at = 0;
        if (placed) {
            at = places->at[size_t(i)];
        } else {
            // The key "D13": has six characters; starting at 1 with length 6 - 3 leaves D13. The
            // position found is kept even when negative, so an absent name is not looked up again
            // either.
            at = inputs.indexOf(std::string_view(p.key.constData() + 1, size_t(p.key.size() - 3)));
            if (places)
                places->at[size_t(i)] = int16_t(at);
        }
        // A pin without a value in these inputs keeps whatever it was last driven to.
        if (at < 0)
            continue;
        uint32_t mv = 0;
        bool high = false;
        pinLevel(inputs.value(at), s, places, i, &mv, &high);
        bool acted = false;
        if (p.adcInput || p.comparatorAdcInput || p.comparatorPin)
            acted = driveAnalog(pins, i, mv, places);
        // Nothing is driven onto a pin the MCU has as output. The mismatch then remains, so a
        // later call drives the pin once it has become an input.
        if (p.ioport && !driveHolds(p.ioport, p.mask, high) && !avr_ioport_is_output(p.ioport, p.mask)) {
            avr_ioport_drive_input(p.ioport, p.mask, true, high);
            acted = true;
        }
        if (places && !acted)
            ++places->heldSkips;
    }
}

} // namespace

void applyAvrInputs(avr_t *, const QList<AvrBoardPin> &pins, AvrPowerController *power, const AvrInputs &inputs,
                    bool *supplyChanged, AvrInputPlaces *places)
{
    // The arrays in the places hold maxPins entries, so a longer list is applied without them.
    if (places && pins.size() > IoSnapshot::maxPins)
        places = nullptr;
    const bool placed = places && inputsPlaced(pins, inputs, places);
    // The supply goes first because levels and millivolts are measured against the new ground and
    // span. refreshPlaces must follow before a remembered value is read.
    const Supply s = applySupply(power, inputs, placed, supplyChanged, places);
    if (places)
        refreshPlaces(pins, s, places);
    const qsizetype from = placed && places->grouped ? firstToApply(pins, inputs, s, places) : 0;
    applyPins(pins, from, inputs, s, placed, places);
    // This waits until applyPins has filled `at`, which groupPins reads. Filling the whole ring
    // with the new stamp drops those that stood for the former names and would otherwise still
    // match.
    if (places && !placed) {
        places->names = inputs;
        places->valid = true;
        places->namedAlike.fill(inputs.stamp());
        groupPins(pins, places);
    }
}

void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const QJsonObject &inputs,
                    bool *supplyChanged)
{
    applyAvrInputs(core, pins, power, AvrInputs::of(inputs), supplyChanged);
}

IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power)
{
    IoSnapshot snap;
    snap.pins = &pins;
    // While the controller holds the MCU, all pins are reported Open and low and high keep their
    // defaults.
    if (power && power->held)
        return snap;
    const Supply s = supplyOf(power);
    snap.low = s.ground;
    snap.high = s.ground + s.span;
    // the pins of a letter share its unit, or have none; the unit keeps its word
    const avr_ioport_unit_t *unit = nullptr;
    avr_ioport_state_t st = 0;
    const qsizetype n = std::min<qsizetype>(pins.size(), IoSnapshot::maxPins);
    for (qsizetype i = 0; i < n; ++i) {
        const AvrBoardPin &p = pins.at(i);
        if (!p.ioport || p.port < 'A' || p.port > 'Z')
            continue;
        // The word is reused as long as neighbouring pins share a unit, so the Uno's plain list of
        // D, B and C pins takes three reads.
        if (p.ioport != unit) {
            unit = p.ioport;
            st = avr_ioport_state(p.ioport);
        }
        // Out of the port word come the driven bits from 32, the pull-ups from 40 and the levels
        // from 23. Driven is tested first, so a driven pin does not count as pulled.
        const uint8_t driven = uint8_t(st >> 32);
        const uint8_t pull = uint8_t(st >> 40);
        const uint8_t levels = uint8_t(st >> 23);
        const uint8_t m = p.mask;
        if (driven & m)
            snap.states[size_t(i)] = (levels & m) ? IoSnapshot::High : IoSnapshot::Low;
        else if (pull & m)
            snap.states[size_t(i)] = IoSnapshot::Pulled;
    }
    return snap;
}

namespace {

void findSnapshotPlaces(const QList<AvrBoardPin> &pins, AvrSnapshotPlaces *places)
{
    places->pinsOf = &pins;
    places->dataOf = pins.constData();
    places->sizeOf = pins.size();
    places->unitCount = 0;
    places->readCount = 0;
    places->usable = true;
    const qsizetype n = std::min<qsizetype>(pins.size(), IoSnapshot::maxPins);
    for (qsizetype i = 0; i < n; ++i) {
        const AvrBoardPin &p = pins.at(i);
        if (!p.ioport || p.port < 'A' || p.port > 'Z')
            continue;
        int k = 0;
        while (k < places->unitCount && places->units[size_t(k)] != p.ioport)
            ++k;
        if (k == places->unitCount) {
            // With more ports than there is room for, the places are marked unusable but stay tied
            // to the list, so later calls go to the plain overload without searching again.
            if (k == AvrSnapshotPlaces::maxPorts) {
                places->usable = false;
                return;
            }
            places->units[size_t(places->unitCount++)] = p.ioport;
        }
        places->read[size_t(places->readCount++)] = AvrSnapshotPlaces::Pin{int16_t(i), uint8_t(k), p.mask};
    }
    // Brings the pins of a unit together so that unitBegin can describe them as a range; the
    // stable sort keeps board order within it.
    std::stable_sort(places->read.begin(), places->read.begin() + places->readCount,
                     [](const AvrSnapshotPlaces::Pin &a, const AvrSnapshotPlaces::Pin &b) { return a.unit < b.unit; });
    int j = 0;
    // Runs one past the last unit so that each range has an end. Pins of units 0, 0 and 1 give the
    // beginnings 0, 2 and 3.
    for (int k = 0; k <= places->unitCount; ++k) {
        while (j < places->readCount && places->read[size_t(j)].unit < k)
            ++j;
        places->unitBegin[size_t(k)] = uint8_t(j);
    }
    // Pins without a port are not visited later and keep this Open. Clearing statesMade makes the
    // next snapshot compute all units, whatever bitsOf still holds.
    places->states.fill(IoSnapshot::Open);
    places->statesMade = false;
}

} // namespace

IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power,
                         AvrSnapshotPlaces *places)
{
    if (!places)
        return avrIoSnapshot(core, pins, power);
    // The address alone would miss a list refilled in place, so the data pointer and the size are
    // compared as well.
    if (places->pinsOf != &pins || places->dataOf != pins.constData() || places->sizeOf != pins.size())
        findSnapshotPlaces(pins, places);
    if (!places->usable)
        return avrIoSnapshot(core, pins, power);
    IoSnapshot snap;
    snap.pins = &pins;
    // Leaves before the kept states are touched, so they still agree with bitsOf when the hold
    // ends.
    if (power && power->held)
        return snap;
    const Supply s = supplyOf(power);
    snap.low = s.ground;
    snap.high = s.ground + s.span;
    for (int k = 0; k < places->unitCount; ++k) {
        const avr_ioport_state_t st = avr_ioport_state(places->units[size_t(k)]);
        const uint8_t driven = uint8_t(st >> 32);
        const uint8_t pull = uint8_t(st >> 40);
        const uint8_t levels = uint8_t(st >> 23);
        // Packs the bits a state depends on into one number: driven 0x20, no pull-ups and level
        // 0x20 give 0x200020. If it equals the last one, the unit's pins keep their states.
        const uint32_t bits = uint32_t(driven) | uint32_t(pull) << 8 | uint32_t(levels) << 16;
        if (places->statesMade && places->bitsOf[size_t(k)] == bits)
            continue;
        places->bitsOf[size_t(k)] = bits;
        for (int j = places->unitBegin[size_t(k)]; j < places->unitBegin[size_t(k) + 1]; ++j) {
            const AvrSnapshotPlaces::Pin p = places->read[size_t(j)];
            const uint8_t m = p.mask;
            places->states[size_t(p.index)] = (driven & m) ? ((levels & m) ? IoSnapshot::High : IoSnapshot::Low)
                                              : (pull & m) ? IoSnapshot::Pulled
                                                           : IoSnapshot::Open;
        }
    }
    places->statesMade = true;
    snap.states = places->states;
    return snap;
}

namespace {

// The snapshot's pins of the wanted states in the order of their names.
template <typename F> void forEachByName(const IoSnapshot &snap, bool pulled, F f)
{
    if (!snap.pins)
        return;
    const qsizetype n = std::min<qsizetype>(snap.pins->size(), IoSnapshot::maxPins);
    // Places the pin indices by rank instead of sorting them, with -1 for ranks no pin has. Ranks
    // beyond the array are left out.
    std::array<int, IoSnapshot::maxPins> byRank;
    byRank.fill(-1);
    for (qsizetype i = 0; i < n; ++i) {
        const int rank = snap.pins->at(i).nameRank;
        if (rank >= 0 && rank < IoSnapshot::maxPins)
            byRank[size_t(rank)] = int(i);
    }
    for (const int i : byRank) {
        if (i < 0)
            continue;
        const uint8_t state = snap.states[size_t(i)];
        // Open pins belong to neither object. `pulled` chooses between the Pulled pins and the
        // driven ones, and a pulled pin is given the high voltage below.
        if (state == IoSnapshot::Open || (state == IoSnapshot::Pulled) != pulled)
            continue;
        f(snap.pins->at(i), state == IoSnapshot::Low ? snap.low : snap.high);
    }
}

QJsonObject objectOf(const IoSnapshot &snap, bool pulled)
{
    QJsonObject out;
    forEachByName(snap, pulled, [&](const AvrBoardPin &p, double v) { out.insert(p.name, v); });
    return out;
}

// The pins arrive in name order and their keys already hold quotes and colon, so only commas are
// added; with no matching pin the result is {}.
void appendObject(QByteArray &out, const IoSnapshot &snap, bool pulled)
{
    out.append('{');
    bool first = true;
    forEachByName(snap, pulled, [&](const AvrBoardPin &p, double v) {
        if (!first)
            out.append(',');
        first = false;
        out.append(p.key);
        appendAvrJsonNumber(out, v);
    });
    out.append('}');
}

} // namespace

QJsonObject IoSnapshot::outputs() const
{
    return objectOf(*this, false);
}

QJsonObject IoSnapshot::pullups() const
{
    return objectOf(*this, true);
}

void IoSnapshot::appendOutputs(QByteArray &out) const
{
    appendObject(out, *this, false);
}

void IoSnapshot::appendPullups(QByteArray &out) const
{
    appendObject(out, *this, true);
}

namespace {

// Folds the states into one number, eight bytes at a time; memcpy is used since the byte array
// need not be aligned for a 64-bit read. Different states can share a key, and low and high are
// not part of it, so a match must still be confirmed by comparing.
uint64_t keyOf(const IoSnapshot &snapshot)
{
    static_assert(IoSnapshot::maxPins % 8 == 0);
    uint64_t key = 0;
    for (size_t i = 0; i < snapshot.states.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, snapshot.states.data() + i, 8);
        key = (key ^ word) * 0x9E3779B97F4A7C15ull;
    }
    return key;
}

} // namespace

// The returned reference points into m_kept, so a later call may replace its text; take a copy if
// it has to last longer.
const QByteArray &IoObjectsText::of(const IoSnapshot &snapshot)
{
    const uint64_t key = keyOf(snapshot);
    // at most one kept entry equals the snapshot: the keys are looked at in a row
    for (int k = 0; k < kKept; ++k) {
        if (m_keys[size_t(k)] != key)
            continue;
        Kept &kept = m_kept[size_t(k)];
        // The empty-text test keeps out unused entries, whose key of 0 could match by chance. The
        // pin list is compared separately because the snapshot's operator== ignores it, though the
        // names in the text come from it.
        if (!kept.text.isEmpty() && kept.snapshot.pins == snapshot.pins && kept.snapshot == snapshot) {
            kept.used = ++m_uses;
            m_last = k;
            m_made = false;
            return kept.text;
        }
    }
    // into the entry used least lately
    Kept *slot = &m_kept[0];
    for (Kept &kept : m_kept)
        if (kept.used < slot->used)
            slot = &kept;
    slot->snapshot = snapshot;
    slot->key = key;
    m_last = int(slot - m_kept.data());
    m_made = true;
    // m_keys mirrors the entries' keys for the search above and has to change together with the
    // slot.
    m_keys[size_t(m_last)] = key;
    slot->text.resize(0);
    slot->text.append(",\"outputs\":");
    snapshot.appendOutputs(slot->text);
    slot->text.append(",\"pullups\":");
    snapshot.appendPullups(slot->text);
    slot->used = ++m_uses;
    return slot->text;
}

bool IoSnapshot::operator==(const IoSnapshot &o) const
{
    if (states != o.states)
        return false;
    if (low == o.low && high == o.high)
        return true;
    // The voltages matter only if some pin shows them: with all pins Open, snapshots with low 0.0
    // and 0.2 are equal, as both write empty objects. Pulled counts as use of high.
    bool lowUsed = false, highUsed = false;
    for (const uint8_t st : states) {
        lowUsed = lowUsed || st == Low;
        highUsed = highUsed || st == High || st == Pulled;
    }
    return (!lowUsed || low == o.low) && (!highUsed || high == o.high);
}

} // namespace studio::arduino
