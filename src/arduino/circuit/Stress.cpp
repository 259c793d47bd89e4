/*
 * Compares a part's pin potentials and currents with the limits of its model and records the
 * results as stress entries. buildStressRecord takes the general route: a StressChecks object sums
 * up the pins once, then the check functions are tried in turn until one knows the model. For
 * common passive parts and diodes there is a shorter route: planStress turns names and parameters
 * into pin places and limits, and evaluateStress then applies that plan to arrays of potentials
 * and currents. Both routes spell out their limits separately, so a limit changed in one must be
 * changed in the other.
 */
#include "arduino/circuit/Stress.h"

#include "arduino/circuit/PinKey.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/components/ArduinoBoard.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio::arduino {

namespace {

// The texts from here on that both routes report are shared, so an overstress reads the same
// whichever route found it. Plans keep the addresses of some of them, which therefore have to
// remain objects that live as long as the program.
const QString kVoltageReason = QStringLiteral("Слишком высокое напряжение");
const QString kSupplyReason = QStringLiteral("Слишком высокое напряжение питания");
const QString kPolarityReason = QStringLiteral("Перепутана полярность питания");
const QString kCurrentReason = QStringLiteral("Слишком большой ток");
const QString kPowerReason = QStringLiteral("Перегрев: превышена допустимая мощность");
const QString kPinOverloadReason = QStringLiteral("Перегружен вывод ");
const QString kSignalOverloadReason = QStringLiteral("Перегружен сигнальный вывод ");
const QString kLedReverseReason = QStringLiteral("Пробой светодиода обратным напряжением");
const QString kDiodeReverseReason = QStringLiteral("Обратный пробой диода");
const QString kWiperReason = QStringLiteral("Перегрузка движка потенциометра");
const QString kResistiveFamily = QStringLiteral("resistive-power");
const QString kTrackFamily = QStringLiteral("track-and-wiper");
const QString kCapacitorFamily = QStringLiteral("capacitor-dielectric");
const QString kWindingFamily = QStringLiteral("winding");
const QString kLedFamily = QStringLiteral("led-junction");
const QString kDiodeFamily = QStringLiteral("diode-junction");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives the fallback unless the parameter is a JSON number: a missing key, a missing parameter set
// and a number written as a string such as "5" all count as not set.
double number(const CircuitModelContext &c, const char *key, double fallback)
{
    if (!c.parameters)
        return fallback;
    const QJsonValue value = c.parameters->value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

// Accepts a JSON boolean only; a 1 or the string "true" gives the fallback.
bool flag(const CircuitModelContext &c, const char *key, bool fallback)
{
    if (!c.parameters)
        return fallback;
    const QJsonValue value = c.parameters->value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

QString text(const CircuitModelContext &c, const char *key)
{
    return c.parameters ? c.parameters->value(QLatin1String(key)).toString() : QString();
}

bool oneOf(const QString &model, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *n) { return model == QLatin1String(n); });
}

// The rating in watts: an explicit powerRating wins over the default of the component type. It is
// shared by passiveChecks and planPassive. A 47 ohm resistor across 5 V takes 25 / 47 = 0.53 W,
// about 2.1 times the default 0.25 W.
double resistorRating(const CircuitModelContext &c)
{
    const QString &type = c.component->type;
    const double rating = type == QLatin1String("photoresistor") ? 0.1
                          : type == QLatin1String("flex-sensor") ? 0.05
                                                                 : 0.25;
    return number(c, "powerRating", rating);
}

// An entry, left out under its limit when only overstresses are kept.
void addEntry(StressRecord &record, bool overstressOnly, const QString &reason, double value, double limit,
              double tolerance)
{
    // Written as a negated comparison so that a NaN ratio is left out too. A value exactly at its
    // limit is not an overstress. The magnitude is compared, so the sign of a current does not
    // matter.
    if (overstressOnly && !(std::fabs(value) / limit > 1))
        return;
    addStress(record, reason, value, limit, tolerance);
}

// The potential difference v of a pin pair; reverseLimit < 0: no polarity.
void addDifference(StressRecord &record, bool overstressOnly, double v, double limit, double reverseLimit)
{
    // Without polarity one entry covers both directions: -12 V and 12 V weigh the same.
    if (reverseLimit < 0) {
        addEntry(record, overstressOnly, kVoltageReason, std::fabs(v), limit, 0.02);
        return;
    }
    // With polarity the difference is split in two, and one half is always zero. For v = -3 V with
    // limits 5.5 and 0.5, the supply entry gets 0 and the polarity entry gets 3 V, six times its
    // limit.
    addEntry(record, overstressOnly, kSupplyReason, std::max(v, 0.0), limit, 0.02);
    addEntry(record, overstressOnly, kPolarityReason, std::max(-v, 0.0), reverseLimit, 0.02);
}

// The largest pin current and the power taken in, over the places in the
// order of their names; without potentials, k's are read by name.
void sumPins(const double *currents, const std::vector<int> &namedPlaces, const double *potentials,
             const StressChecks *k, const QList<PinDefinition> *pins, double &largest, double &power)
{
    // Floating-point sums depend on the order of their terms, so walking the places in another
    // order could change the last bits of the power.
    for (const int i : namedPlaces) {
        const double v = currents[i];
        // A place without a recorded current holds a marker instead of a number to sum; it must be
        // skipped before it reaches the maximum or the power.
        if (isUnrecordedCurrent(v))
            continue;
        largest = std::max(largest, std::fabs(v));
        // The sum of potential times current over the pins is the power taken in. For 0.02 A
        // entering at 5 V and leaving at 0 V it is 5 * 0.02 + 0 * -0.02 = 0.1 W. Only without
        // potentials are k and pins dereferenced, which is why evaluateStress may pass them as
        // null.
        power += (potentials ? potentials[i] : k->potential(pins->at(i).name)) * v;
    }
}

// For parts that may be connected either way round: the -1 tells addDifference to ignore polarity.
void pair(StressChecks &k, const QString &a, const QString &b, double limit)
{
    k.checkVoltage(a, b, limit, -1);
}

void pair(StressChecks &k, const char *a, const char *b, double limit)
{
    pair(k, s(a), s(b), limit);
}

// For pairs with a fixed polarity: a may rise to limit above b, but fall only 0.5 V below it
// before the reverse entry exceeds its own limit.
void supply(StressChecks &k, const QString &a, const QString &b, double limit)
{
    k.checkVoltage(a, b, limit, 0.5);
}

// Checks each channel of a multi-LED part against its common pin. A commonAnode parameter that is
// not set means a common cathode.
void ledChannels(StressChecks &k, const CircuitModelContext &c, const QString &common)
{
    const bool anode = flag(c, "commonAnode", false);
    for (const PinDefinition &p : c.definition->pins) {
        // Common pins carry the sum of the channels, so the limit of a single channel must not be
        // applied to them. The prefix also excludes further commons such as COM2.
        if (p.name == common || p.name.startsWith(QLatin1String("COM")))
            continue;
        // The forward voltage of a channel runs from its pin to the common pin, or the other way
        // with a common anode. With the pin at 0 V and the common at 6 V, a common cathode gives
        // -6 V, a reverse voltage of 6 V against 5; a common anode gives 6 V forward and no
        // reverse voltage.
        double channel = k.potential(p.name) - k.potential(common);
        if (anode)
            channel = -channel;
        k.add(QStringLiteral("Перегрузка светодиодного канала"), k.current(p.name), 0.03, 0.05);
        k.add(QStringLiteral("Обратное напряжение светодиодного канала"), std::max(-channel, 0.0), 5, 0.02);
    }
}

// Limits of the board as a whole (its rails and the total pin current) and of each I/O pin by
// itself. The limits are in volts and amperes.
void avrBoard(StressChecks &k, const CircuitModelContext &c)
{
    supply(k, QStringLiteral("5V"), QStringLiteral("GND"), 5.5);
    supply(k, QStringLiteral("3V3"), QStringLiteral("GND"), 3.6);
    k.add(QStringLiteral("Перегрузка питания платы"), k.current(QStringLiteral("5V")), 0.5, 1);
    k.add(QStringLiteral("Перегрузка выхода 3,3 В платы"), k.current(QStringLiteral("3V3")), 0.05, 0.5);
    // The pins are the definition's own: only GND needs looking up, once.
    const QString ground = QStringLiteral("GND");
    // Without a GND pin there is no reference for the pin voltages, so those checks are left out
    // while the current checks still run.
    const bool grounded = k.hasPin(ground);
    const double groundPotential = grounded ? k.potential(ground) : 0.0;
    double total = 0;
    for (const PinDefinition &p : c.definition->pins) {
        // I/O pins are recognised by the first letter of their names alone, so a pin added to the
        // definition under a name beginning with D or A joins both the per-pin checks and the
        // total.
        if (!p.name.startsWith(QLatin1Char('D')) && !p.name.startsWith(QLatin1Char('A')))
            continue;
        const double current = k.current(p.name);
        k.add(kPinOverloadReason, p.name, current, 0.04, 0.25);
        // The ground potential read above is reused, which spares checkVoltage's two lookups for
        // every pin.
        if (grounded)
            k.checkVoltageDifference(k.potential(p.name) - groundPotential, 5.5, 0.5);
        // Magnitudes are added, so sourced and sunk currents do not cancel: three pins at 30 mA
        // and three at -30 mA make 0.18 A, just under the 0.2 A limit, though their plain sum is
        // zero.
        total += std::fabs(current);
    }
    k.add(QStringLiteral("Превышен общий ток выводов микроконтроллера"), total, 0.2, 0.25);
    if (k.hasPin(QStringLiteral("VIN")))
        supply(k, QStringLiteral("VIN"), QStringLiteral("GND"), 20);
}

// Finds a pin by its label, for chips whose pin names do not tell its role. The last match wins
// when several labels contain the text; with no match the returned name is null.
QString lastPinLabelled(const ComponentDefinition &def, const char *label)
{
    QString name;
    for (const PinDefinition &p : def.pins) {
        if (p.label.contains(QLatin1String(label)))
            name = p.name;
    }
    return name;
}

// Supply and output limits of the three driver models. The caller passes only these models; any
// other name would be treated like the S2210 in the limits but not in the pin names.
void chopperDriver(StressChecks &k, const QString &model)
{
    const bool a4988 = model == QLatin1String("stepper-a4988");
    const bool drv = model == QLatin1String("stepper-drv8825");
    const bool s2210 = model == QLatin1String("stepper-s2210");
    supply(k, s2210 ? QStringLiteral("VM") : QStringLiteral("VMOT"), QStringLiteral("GND"), a4988 ? 35 : drv ? 45 : 36);
    // The DRV8825 branch has no logic supply pin to check; the other two are held to 5.5 V on
    // theirs.
    if (!drv)
        supply(k, s2210 ? QStringLiteral("VIO") : QStringLiteral("VDD"), QStringLiteral("GND"), 5.5);
    // The A4988 puts the number first in the names of its outputs, the others the letter.
    const QStringList outputs = a4988 ? QStringList{"1A", "1B", "2A", "2B"} : QStringList{"A1", "A2", "B1", "B2"};
    for (const QString &pin : outputs)
        k.add(QStringLiteral("Перегружен выход шагового драйвера"), k.current(pin), a4988 ? 2 : drv ? 2.5 : 3, 1);
}

} // namespace

// Sums up the largest pin current and the power once, so that checkCurrent and checkPower can be
// called in any order, or not at all, without walking the pins again.
StressChecks::StressChecks(const CircuitModelContext &context, const PinCurrents &currents, StressRecord &record,
                           const StressOptions &options)
    : m_context(context)
    , m_currents(currents)
    , m_record(record)
    , m_options(options)
{
    double power = 0;
    // Currents may come as an array by place, as a name-keyed map, or both. Both feed the same
    // totals, so a pin should appear in one of them only, or its power counts twice.
    if (options.currents)
        sumPins(options.currents, *options.namedPlaces, options.potentials, this, &context.definition->pins, m_largest,
                power);
    for (auto it = currents.constBegin(); it != currents.constEnd(); ++it) {
        m_largest = std::max(m_largest, std::fabs(it.value()));
        power += potential(it.key()) * it.value();
    }
    // A part that delivers power on balance has a negative sum; it is treated as taking in none,
    // so sources never count as overheated.
    m_power = std::max(power, 0.0);
}

// The index of a pin, or -1 when the part has no such pin. With a name table the lookup is a hash
// access; otherwise the definition's pins are searched in order.
int StressChecks::place(const QString &name) const
{
    if (m_options.pinNames) {
        const auto it = m_options.pinNames->constFind(name);
        if (it == m_options.pinNames->constEnd())
            return -1;
        // Without an array to index, callers need only know that the pin exists, so 0 stands for
        // "found" and is not the pin's index. Code that wants a true place must supply potentials
        // or currents, as planStress does.
        return m_options.potentials || m_options.currents ? *it : 0;
    }
    const QList<PinDefinition> &pins = m_context.definition->pins;
    for (qsizetype i = 0; i < pins.size(); ++i) {
        if (samePinName(pins.at(i).name, name))
            return int(i);
    }
    return -1;
}

void StressChecks::add(const QString &reason, double value, double limit, double tolerance)
{
    addEntry(m_record, m_options.overstressOnly, reason, value, limit, tolerance);
}

// The reason is given in two parts so that the string is joined only for an entry that is kept.
void StressChecks::add(const QString &prefix, const QString &name, double value, double limit, double tolerance)
{
    // This is the same test as in addEntry, made before the join; the two must stay alike, or pins
    // would be filtered differently from the other checks.
    if (m_options.overstressOnly && !(std::fabs(value) / limit > 1))
        return;
    addStress(m_record, prefix + name, value, limit, tolerance);
}

// A pair with either pin missing is skipped without an entry, so callers can name pins that only
// some variants of a part have.
void StressChecks::checkVoltage(const QString &a, const QString &b, double limit, double reverseLimit)
{
    const int ia = place(a);
    // The second lookup is spared when the first pin is already missing.
    const int ib = ia < 0 ? -1 : place(b);
    if (ib < 0)
        return;
    // Both are the definition's pins: with potentials they are read by place.
    const double va = m_options.potentials ? m_options.potentials[ia] : potential(a);
    const double vb = m_options.potentials ? m_options.potentials[ib] : potential(b);
    checkVoltageDifference(va - vb, limit, reverseLimit);
}

// Entry point for callers that already hold the difference and know both pins exist, as avrBoard
// does.
void StressChecks::checkVoltageDifference(double v, double limit, double reverseLimit)
{
    addDifference(m_record, m_options.overstressOnly, v, limit, reverseLimit);
}

// Judges the pin with the largest current, so one limit covers every pin of the part. Parts whose
// pins differ in rating add their own entries with current().
void StressChecks::checkCurrent(double limit, double tolerance)
{
    add(kCurrentReason, m_largest, limit, tolerance);
}

// Judges the whole part's net power, already limited to zero or more by the constructor.
void StressChecks::checkPower(double limit, double tolerance)
{
    add(kPowerReason, m_power, limit, tolerance);
}

// The common checks of a chip: its supply, the current through supply and ground, then the current
// and voltage of each remaining pin. maxPinCurrent is the limit of one signal pin in amperes, and
// the supply limits are derived from it.
void StressChecks::checkIntegratedCircuit(const QString &supplyPin, const QString &ground, double maxSupply,
                                          double maxPinCurrent)
{
    checkVoltage(supplyPin, ground, maxSupply, 0.5);
    // Supply and ground may each carry twice the current of a signal pin: a maxPinCurrent of 0.035
    // allows 0.07 A.
    add(QStringLiteral("Перегрузка питания микросхемы"), current(supplyPin), 2 * maxPinCurrent, 0.25);
    add(QStringLiteral("Превышен общий ток микросхемы"), current(ground), 2 * maxPinCurrent, 0.25);
    // Kept at zero or above, so a reversed supply does not lower the signal limit below 0.5 V,
    // where the division in the checks could meet a zero or negative limit.
    const double supplyVoltage = std::max(potential(supplyPin) - potential(ground), 0.0);
    for (const PinDefinition &p : m_context.definition->pins) {
        // The two power pins were checked above against their own limits, and unconnected pins
        // have no signal to judge.
        if (p.name == supplyPin || p.name == ground || p.label.contains(QLatin1String("NC"))
            || p.label.contains(QStringLiteral("не используется")))
            continue;
        add(kSignalOverloadReason, p.name, current(p.name), maxPinCurrent, 0.25);
        const double u = potential(p.name) - potential(ground);
        // A signal may exceed the actual supply by 0.5 V. At 5 V supply, 6 V on a pin is judged
        // against 5.5 V; with the chip unpowered the limit is only 0.5 V, so driving the inputs of
        // an unpowered chip shows up as stress.
        add(QStringLiteral("Напряжение сигнального вывода выше питания"), std::max(u, 0.0), supplyVoltage + 0.5, 0.03);
        add(QStringLiteral("Отрицательное напряжение сигнального вывода"), std::max(-u, 0.0), 0.5, 0.03);
    }
}

namespace {

// Ground, the breadboard and the passive parts. False for other models.
bool passiveChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (oneOf(m, {"ground", "peripheral-ir-remote"})) {
        r.family = QStringLiteral("reference-or-isolated-control");
        // These models are never reported as damageable, and no limits are checked for them.
        r.damageable = false;
    } else if (m == QLatin1String("breadboard")) {
        r.family = QStringLiteral("contact-strip");
    } else if (m == QLatin1String("resistor")) {
        r.family = kResistiveFamily;
        // The same limits, tolerances and order appear in planPassive for the resistor,
        // potentiometer, capacitor and inductor; keep the two in step.
        k.checkPower(resistorRating(c), 1);
        pair(k, QStringLiteral("a"), QStringLiteral("b"), 200);
    } else if (m == QLatin1String("potentiometer")) {
        r.family = kTrackFamily;
        k.checkPower(0.2, 1);
        // The wiper has its own, tighter limit: the track may stay below 0.2 W while too much
        // current flows through the sliding contact.
        k.add(kWiperReason, k.current(QStringLiteral("w")), 0.02, 0.25);
        pair(k, QStringLiteral("a"), QStringLiteral("b"), 100);
    } else if (m == QLatin1String("capacitor")) {
        r.family = kCapacitorFamily;
        // Only a polarized capacitor is sensitive to direction: 16 V forward and 0.5 V reverse,
        // against 50 V either way for the others.
        if (flag(c, "polarized", false))
            supply(k, QStringLiteral("p"), QStringLiteral("n"), 16);
        else
            pair(k, QStringLiteral("p"), QStringLiteral("n"), 50);
    } else if (m == QLatin1String("inductor")) {
        r.family = kWindingFamily;
        k.checkCurrent(0.5, 1);
        pair(k, QStringLiteral("p"), QStringLiteral("n"), 50);
    } else {
        return false;
    }
    return true;
}

// Light-emitting diodes and diodes. False for other models.
bool diodeChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (m == QLatin1String("led")) {
        r.family = kLedFamily;
        k.checkCurrent(0.03, 0.05);
        // Only the cathode standing above the anode counts: n at 6 V and p at 0 V give 6 V against
        // 5, while a forward-biased LED gives 0. planDiode repeats these LED limits.
        k.add(kLedReverseReason, std::max(k.potential(QStringLiteral("n")) - k.potential(QStringLiteral("p")), 0.0), 5,
              0.02);
    } else if (oneOf(m, {"peripheral-led-rgb", "peripheral-seven-segment"})) {
        r.family = kLedFamily;
        // The name given here is the reference that every channel's voltage is measured from.
        ledChannels(k, c, m == QLatin1String("peripheral-led-rgb") ? QStringLiteral("COM") : QStringLiteral("COM1"));
    } else if (oneOf(m, {"diode", "zener", "peripheral-photodiode"})) {
        r.family = kDiodeFamily;
        const bool photo = m == QLatin1String("peripheral-photodiode");
        const bool zener = m == QLatin1String("zener");
        k.checkCurrent(photo ? 0.03 : 0.15, 0.25);
        k.checkPower(zener ? 0.5 : 0.4, 1);
        // A zener conducts in reverse in normal use, so it is limited by current and power and has
        // no reverse voltage entry.
        if (!zener)
            k.add(kDiodeReverseReason,
                  std::max(k.potential(QStringLiteral("n")) - k.potential(QStringLiteral("p")), 0.0), photo ? 30 : 50,
                  0.02);
    } else {
        return false;
    }
    return true;
}

// Switches, sources, instruments and the generator. False for other models.
bool switchAndSourceChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    const QString &type = c.component->type;
    if (oneOf(m, {"switch", "peripheral-slide-switch", "peripheral-keypad-4x4"})
        || m.startsWith(QLatin1String("peripheral-dip-switch-"))) {
        r.family = QStringLiteral("switch-contacts");
        k.checkCurrent(0.2, 0.5);
        // The widest potential difference between any two contacts is the highest potential minus
        // the lowest, which avoids comparing every pair. The infinities make the first pin set
        // both ends.
        double high = -std::numeric_limits<double>::infinity();
        double low = std::numeric_limits<double>::infinity();
        for (const PinDefinition &p : c.definition->pins) {
            high = std::max(high, k.potential(p.name));
            low = std::min(low, k.potential(p.name));
        }
        // With no pins the difference would be minus infinity, whose magnitude exceeds any limit.
        if (!c.definition->pins.isEmpty())
            k.add(QStringLiteral("Пробой изоляции контактов"), high - low, 30, 0.05);
    } else if (oneOf(m, {"voltage-source", "analog-solar-cell"})) {
        r.family = QStringLiteral("source-overload");
        // One model serves several component types, so the limit in amperes depends on both: 0.2
        // for the solar cell and the 9 V battery, 5 for the type voltage-source, 1 for the rest.
        const double limit = (m == QLatin1String("analog-solar-cell") || type == QLatin1String("battery-9v")) ? 0.2
                             : type == QLatin1String("voltage-source")                                        ? 5
                                                                                                              : 1;
        k.checkCurrent(limit, 1);
        if (type == QLatin1String("voltage-source"))
            pair(k, QStringLiteral("p"), QStringLiteral("n"), 30);
    } else if (oneOf(m, {"multimeter", "ammeter", "oscilloscope"})) {
        r.family = QStringLiteral("instrument-input");
        const QString mode = text(c, "mode");
        // The 30 V limit applies to the oscilloscope and to resistance measurement; the remaining
        // modes tolerate 600 V.
        pair(k, QStringLiteral("p"), QStringLiteral("n"),
             (m == QLatin1String("oscilloscope") || mode == QLatin1String("resistance")) ? 30 : 600);
        // Only when measuring current is the instrument itself in the current path with a 1 A
        // limit. The narrow tolerance of 0.02 sets it apart from the contacts and sources above.
        if (m == QLatin1String("ammeter") || mode == QLatin1String("current"))
            k.checkCurrent(1, 0.02);
    } else if (m == QLatin1String("signal-generator")) {
        r.family = QStringLiteral("generator-output");
        k.checkCurrent(0.1, 1);
        pair(k, QStringLiteral("p"), QStringLiteral("n"), 30);
    } else {
        return false;
    }
    return true;
}

// The Arduino board and the digital and logic chips. False for other models.
bool boardAndLogicChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (isBoardModel(m)) {
        r.family = QStringLiteral("avr-board");
        avrBoard(k, c);
    } else if (m.startsWith(QLatin1String("digital-"))) {
        r.family = QStringLiteral("digital-ic");
        const bool cd4511 = m == QLatin1String("digital-cd4511");
        // These chips are reached by label, since the supply pins sit under different names from
        // chip to chip. The CD4511 tolerates 18 V but only 25 mA a pin, the others 7 V and 35 mA.
        k.checkIntegratedCircuit(lastPinLabelled(*c.definition, "VCC"), lastPinLabelled(*c.definition, "GND"),
                                 cd4511 ? 18 : 7, cd4511 ? 0.025 : 0.035);
        k.checkPower(0.5, 1);
    } else if (m.startsWith(QLatin1String("logic-"))) {
        r.family = QStringLiteral("logic-gate");
        k.checkIntegratedCircuit(QStringLiteral("VCC"), QStringLiteral("GND"), 7, 0.035);
        k.checkPower(0.5, 1);
    } else {
        return false;
    }
    return true;
}

// Bipolar transistors and MOSFETs. False for other models.
bool transistorChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    const QString &type = c.component->type;
    if (oneOf(m, {"analog-bjt-npn", "analog-bjt-pnp", "analog-darlington", "peripheral-light-sensor"})) {
        r.family = QStringLiteral("bipolar-transistor");
        const bool darlington = m == QLatin1String("analog-darlington");
        const bool light = m == QLatin1String("peripheral-light-sensor");
        k.checkCurrent(darlington ? 5 : light ? 0.05 : 0.2, 0.25);
        k.checkPower(darlington ? 2 : 0.5, 1);
        pair(k, QStringLiteral("C"), QStringLiteral("E"), darlington ? 60 : 40);
        // Some of these models may lack a base pin, and without it there is no junction voltage to
        // judge.
        if (k.hasPin(QStringLiteral("B"))) {
            // The sign turns the PNP's junction round so that one formula serves both. An NPN with
            // its base at 0 V and its emitter at 6 V has 6 V in reverse, 1.2 times the limit; the
            // same voltages on a PNP are forward and give 0.
            const double sign = m == QLatin1String("analog-bjt-pnp") ? -1 : 1;
            k.add(QStringLiteral("Обратный пробой перехода база–эмиттер"),
                  std::max(-sign * (k.potential(QStringLiteral("B")) - k.potential(QStringLiteral("E"))), 0.0), 5,
                  0.02);
        }
    } else if (m.startsWith(QLatin1String("analog-mosfet-"))) {
        r.family = QStringLiteral("mosfet");
        // The rating follows the ending of the component type, not the model: 10 A and 2 W for
        // types ending in "depletion", 0.2 A and 0.5 W otherwise.
        const bool depletion = type.endsWith(QLatin1String("depletion"));
        k.checkCurrent(depletion ? 10 : 0.2, 0.25);
        k.checkPower(depletion ? 2 : 0.5, 1);
        pair(k, QStringLiteral("G"), QStringLiteral("S"), 20);
        pair(k, QStringLiteral("D"), QStringLiteral("S"), 60);
    } else {
        return false;
    }
    return true;
}

// Relays, the optocoupler, the regulator and the analog chips. False for other models.
bool analogChipChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (m.startsWith(QLatin1String("analog-relay-"))) {
        r.family = QStringLiteral("relay-coil-and-contacts");
        // The coil limit scales with the part's own rating: the default 5 V coil is allowed 7.5 V,
        // in either direction.
        pair(k, QStringLiteral("coil1"), QStringLiteral("coil2"), 1.5 * number(c, "coilVoltage", 5));
        k.checkCurrent(1, 0.25);
        k.checkPower(2, 1);
    } else if (m == QLatin1String("analog-optocoupler")) {
        r.family = QStringLiteral("optocoupler");
        k.add(QStringLiteral("Перегрузка светодиода оптрона"), k.current(QStringLiteral("1")), 0.06, 0.05);
        pair(k, QStringLiteral("2"), QStringLiteral("1"), 6);
        pair(k, QStringLiteral("5"), QStringLiteral("4"), 30);
        k.checkCurrent(0.1, 0.25);
        k.checkPower(0.5, 1);
    } else if (m == QLatin1String("analog-regulator")) {
        r.family = QStringLiteral("regulator");
        supply(k, QStringLiteral("IN"), QStringLiteral("GND"), 35);
        k.checkCurrent(1, 0.25);
        k.checkPower(2, 1);
    } else if (m == QLatin1String("analog-l293d")) {
        r.family = QStringLiteral("motor-driver");
        // Pin 16 is held to 7 V and pin 8 to 36 V, both measured from pin 4, so swapping the two
        // numbers would let an excessive voltage on pin 16 pass.
        supply(k, QStringLiteral("16"), QStringLiteral("4"), 7);
        supply(k, QStringLiteral("8"), QStringLiteral("4"), 36);
        for (const char *pin : {"3", "6", "11", "14"})
            k.add(QStringLiteral("Перегружен выход драйвера ") + s(pin), k.current(s(pin)), 0.6, 0.25);
        k.checkPower(2, 1);
    } else if (oneOf(m, {"analog-timer-555", "analog-timer-556"})) {
        r.family = QStringLiteral("timer");
        // Both timers share their limits and differ only in where the supply pins are: 8 and 1 on
        // the 555, 14 and 7 on the 556.
        const bool single = m.endsWith(QLatin1String("555"));
        supply(k, single ? QStringLiteral("8") : QStringLiteral("14"),
               single ? QStringLiteral("1") : QStringLiteral("7"), 18);
        k.checkCurrent(0.2, 0.25);
        k.checkPower(0.6, 1);
    } else if (m == QLatin1String("analog-opamp")) {
        r.family = QStringLiteral("opamp");
        supply(k, QStringLiteral("7"), QStringLiteral("4"), 36);
        k.checkCurrent(0.025, 0.25);
        k.checkPower(0.5, 1);
    } else if (m.startsWith(QLatin1String("analog-comparator-"))) {
        r.family = QStringLiteral("comparator");
        // The pin numbers depend on the package: 8 and 4 for the LM393, 3 and 12 for the other
        // comparators.
        const bool lm393 = m.endsWith(QLatin1String("lm393"));
        supply(k, lm393 ? QStringLiteral("8") : QStringLiteral("3"), lm393 ? QStringLiteral("4") : QStringLiteral("12"),
               36);
        k.checkCurrent(0.02, 0.25);
        k.checkPower(0.5, 1);
    } else {
        return false;
    }
    return true;
}

// Motors, steppers and their drivers. False for other models.
bool motorChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (oneOf(m, {"peripheral-dc-motor", "peripheral-gearmotor", "peripheral-encoder-motor",
                  "peripheral-vibration-motor"})) {
        r.family = QStringLiteral("motor-winding");
        const double vn = number(c, "nominalVoltage", 6);
        // The floor of 0.01 ohm keeps the divisions below finite when the parameter is zero or
        // negative.
        const double rw = std::max(number(c, "windingResistance", 20), 0.01);
        // All three limits follow from the nominal voltage and the winding. With the defaults 6 V
        // and 20 ohm they are 9 V, 2 * 6 / 20 = 0.6 A and 2 * 36 / 20 = 3.6 W. The current limit
        // is thus twice what a stalled motor draws at nominal voltage.
        pair(k, QStringLiteral("p"), QStringLiteral("n"), 1.5 * vn);
        k.checkCurrent(2 * vn / rw, 2);
        k.checkPower(2 * vn * vn / rw, 2);
        // Only the variants with an encoder have these supply pins.
        if (k.hasPin(QStringLiteral("VCC"))) {
            supply(k, QStringLiteral("VCC"), QStringLiteral("GND"), 6);
            k.add(QStringLiteral("Перегрузка питания энкодера"), k.current(QStringLiteral("VCC")), 0.1, 0.25);
        }
    } else if (m == QLatin1String("stepper-unipolar")) {
        r.family = QStringLiteral("stepper-winding");
        const double vn = number(c, "nominalVoltage", 5);
        for (const char *pin : {"A", "B", "C", "D"}) {
            // Each half winding lies between COM and its own pin and is judged by itself: the
            // default 5 V motor allows 6.5 V and 0.13 A on each.
            pair(k, "COM", pin, 1.3 * vn);
            k.add(QStringLiteral("Перегрузка полуобмотки шагового двигателя"), k.current(s(pin)), 0.13, 1);
        }
        k.checkPower(1.5, 2);
    } else if (m == QLatin1String("stepper-bipolar")) {
        r.family = QStringLiteral("stepper-winding");
        const double ir = number(c, "ratedCurrent", 1);
        const double rw = number(c, "windingResistance", 3);
        // Limits follow from the rated current: with the defaults 1 A and 3 ohm a winding drops 3
        // V and is allowed 4.5 V. The power limit of 9 W is 1.5 times the 6 W that two windings
        // take at rated current.
        pair(k, QStringLiteral("A1"), QStringLiteral("A2"), 1.5 * rw * ir);
        pair(k, QStringLiteral("B1"), QStringLiteral("B2"), 1.5 * rw * ir);
        k.checkCurrent(1.25 * ir, 2);
        k.checkPower(3 * rw * ir * ir, 2);
    } else if (m == QLatin1String("stepper-uln2003")) {
        r.family = QStringLiteral("stepper-darlington-driver");
        supply(k, QStringLiteral("VCC"), QStringLiteral("GND"), 12);
        for (int i = 1; i <= 7; ++i) {
            const QString pin = QStringLiteral("IN") + QString::number(i);
            supply(k, pin, QStringLiteral("GND"), 6);
            k.add(QStringLiteral("Перегрузка входа драйвера"), k.current(pin), 0.01, 0.25);
        }
        for (int i = 1; i <= 4; ++i) {
            const QString pin = QStringLiteral("OUT") + QString::number(i);
            supply(k, pin, QStringLiteral("GND"), 50);
            k.add(QStringLiteral("Перегружен выход ULN2003"), k.current(pin), 0.5, 0.25);
        }
        k.checkPower(2, 1);
    } else if (oneOf(m, {"stepper-a4988", "stepper-drv8825", "stepper-s2210"})) {
        r.family = QStringLiteral("stepper-chopper-driver");
        chopperDriver(k, m);
        // The control inputs are picked out by name, since the three drivers have different sets
        // of them. Supply and motor pins do not match and keep the limits set in chopperDriver; a
        // new driver with other input names needs them added here.
        for (const PinDefinition &p : c.definition->pins) {
            const QString &n = p.name;
            const bool control = oneOf(n, {"STEP", "DIR", "EN", "RESET", "SLEEP"}) || n.startsWith(QLatin1String("MS"))
                                 || n.startsWith(QLatin1String("M0")) || n.startsWith(QLatin1String("M1"))
                                 || n.startsWith(QLatin1String("M2")) || n.startsWith(QLatin1String("CFG"));
            if (!control)
                continue;
            supply(k, n, QStringLiteral("GND"), 5.5);
            k.add(QStringLiteral("Перегрузка управляющего входа"), k.current(n), 0.01, 0.25);
        }
        k.checkPower(3, 2);
    } else {
        return false;
    }
    return true;
}

// The lamp, the piezo and the film sensors. False for other models.
bool peripheralChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (m == QLatin1String("peripheral-lamp")) {
        r.family = QStringLiteral("lamp-filament");
        // Both limits scale with the lamp's own ratings: the defaults 6 V and 1 W allow 7.8 V and
        // 1.5 W.
        pair(k, QStringLiteral("p"), QStringLiteral("n"), 1.3 * number(c, "nominalVoltage", 6));
        k.checkPower(1.5 * number(c, "power", 1), 0.2);
    } else if (m == QLatin1String("peripheral-piezo")) {
        r.family = QStringLiteral("piezo-dielectric");
        pair(k, QStringLiteral("p"), QStringLiteral("n"), 30);
    } else if (m == QLatin1String("peripheral-impact-sensor")) {
        r.family = QStringLiteral("force-film");
        k.checkPower(0.05, 1);
        pair(k, QStringLiteral("a"), QStringLiteral("b"), 10);
    } else if (m == QLatin1String("peripheral-gas-sensor")) {
        r.family = QStringLiteral("heater-and-film");
        pair(k, QStringLiteral("H1"), QStringLiteral("H2"), 5.5);
        pair(k, QStringLiteral("A1"), QStringLiteral("B1"), 24);
        k.checkPower(1.2, 1);
    } else {
        return false;
    }
    return true;
}

// Boards and modules checked as integrated circuits. False for other models.
bool moduleChecks(StressChecks &k, const CircuitModelContext &c, StressRecord &r)
{
    const QString &m = c.definition->model;
    if (m.startsWith(QLatin1String("peripheral-microbit"))) {
        r.family = QStringLiteral("microbit-board");
        k.checkIntegratedCircuit(QStringLiteral("3V"), QStringLiteral("GND"), 3.6, 0.09);
        // The P pins get a second, tighter entry beside the general 90 mA one: 20 mA is 1.33 times
        // this limit of 15 mA, yet far below the other.
        for (const PinDefinition &p : c.definition->pins) {
            if (p.name.startsWith(QLatin1Char('P')))
                k.add(kPinOverloadReason, p.name, k.current(p.name), 0.015, 0.25);
        }
    } else if (m == QLatin1String("peripheral-attiny-unspecified")) {
        r.family = QStringLiteral("manual-8pin-board");
        // Pin names here are whole numbers written as text, so a parameter of 8.0 must become "8".
        // The range test comes before the conversion because casting a NaN or an oversized double
        // to an integer is undefined; such values give a null name instead.
        const auto pinNumber = [](double v) {
            return std::isfinite(v) && std::fabs(v) < 1e9 ? QString::number(qint64(std::trunc(v))) : QString();
        };
        k.checkIntegratedCircuit(pinNumber(number(c, "powerPin", 8)), pinNumber(number(c, "groundPin", 4)), 5.5, 0.04);
    } else if (m == QLatin1String("peripheral-lcd-16x2")) {
        r.family = QStringLiteral("lcd-logic");
        k.checkIntegratedCircuit(QStringLiteral("VDD"), QStringLiteral("VSS"), 6, 0.06);
    } else if (m == QLatin1String("peripheral-temperature-tmp36")) {
        r.family = QStringLiteral("temperature-ic");
        k.checkIntegratedCircuit(QStringLiteral("VCC"), QStringLiteral("GND"), 7, 0.01);
    } else if (m == QLatin1String("peripheral-micro-servo")) {
        r.family = QStringLiteral("servo-controller");
        k.checkIntegratedCircuit(QStringLiteral("VCC"), QStringLiteral("GND"), 6, 0.8);
    } else if (oneOf(m, {"peripheral-ir-receiver", "peripheral-ultrasonic-three-pin", "peripheral-pir",
                         "peripheral-soil-moisture", "peripheral-seven-segment-four", "peripheral-lcd-16x2-i2c"})) {
        r.family = QStringLiteral("sensor-or-display-module");
        k.checkIntegratedCircuit(QStringLiteral("VCC"), QStringLiteral("GND"), 6, 0.1);
    } else {
        return false;
    }
    return true;
}

} // namespace

// Works out the full record of one part by names. The result carries the family found and the
// entries that k added to r while the checks ran.
StressRecord buildStressRecord(const CircuitModelContext &c, const PinCurrents &pinCurrents,
                               const StressOptions &options)
{
    StressRecord r;
    // This test must come first: StressChecks and the check functions read the definition and the
    // component without testing them again.
    if (!c.definition || !c.component) {
        r.family = QStringLiteral("unavailable");
        r.damageable = false;
        return r;
    }
    StressChecks k(c, pinCurrents, r, options);
    using Checks = bool (*)(StressChecks &, const CircuitModelContext &, StressRecord &);
    // Each function returns false before touching the record when the model is not its own, so
    // trying them in turn leaves no traces. The first that knows the model ends the search; a new
    // group of models has to be listed here to be reached.
    for (const Checks checks : {passiveChecks, diodeChecks, switchAndSourceChecks, boardAndLogicChecks,
                                transistorChecks, analogChipChecks, motorChecks, peripheralChecks, moduleChecks}) {
        if (checks(k, c, r))
            return r;
    }
    // A model that no function knows is not damageable, so missing limits never destroy a part.
    r.family = QStringLiteral("unavailable");
    r.damageable = false;
    return r;
}

namespace {

// What the planning of one part's checks shares: the places as the checks
// find them, the plan made, and whether every pin it reads was found.
struct PlanSteps
{
    using Kind = StressPlan::Check::Kind;
    const StressChecks &k;
    StressPlan &plan;
    // Cleared by at() only. A pin missing from a pair merely drops that check, whereas a missing
    // pin read through at() makes the whole plan unusable.
    bool found = true;

    int at(const char *pin)
    {
        const int i = k.place(s(pin));
        found = found && i >= 0;
        return i;
    }
    // For checks on the whole part's power or largest current, which need no pin places; the -1
    // fields stand for "none".
    void add(Kind kind, double limit, double tolerance)
    {
        plan.checks.push_back({kind, -1, -1, limit, -1, tolerance, nullptr});
    }
    // A pair with a pin missing is left out, as checkVoltage leaves it.
    void pairOf(const char *a, const char *b, double limit, double reverseLimit)
    {
        const int ia = k.place(s(a));
        const int ib = ia < 0 ? -1 : k.place(s(b));
        if (ib >= 0)
            plan.checks.push_back({Kind::Difference, ia, ib, limit, reverseLimit, 0.02, nullptr});
    }
};

// Resistors, potentiometers, capacitors and inductors; false for another model.
bool planPassive(PlanSteps &p, const CircuitModelContext &rule, const QString &m)
{
    using Kind = PlanSteps::Kind;
    StressPlan &plan = p.plan;
    if (m == QLatin1String("resistor")) {
        plan.family = kResistiveFamily;
        // The rating is read from the parameters now and stored as a number, so a plan goes stale
        // when powerRating or the component type changes and has to be made again.
        p.add(Kind::Power, resistorRating(rule), 1);
        p.pairOf("a", "b", 200, -1);
    } else if (m == QLatin1String("potentiometer")) {
        plan.family = kTrackFamily;
        p.add(Kind::Power, 0.2, 1);
        // A wiper that is not a pin reads 0 A, under the limit.
        const int w = p.k.place(s("w"));
        if (w >= 0)
            plan.checks.push_back({Kind::PinCurrent, w, -1, 0.02, -1, 0.25, &kWiperReason});
        p.pairOf("a", "b", 100, -1);
    } else if (m == QLatin1String("capacitor")) {
        plan.family = kCapacitorFamily;
        // As above, the polarized flag is fixed in the plan. The 0.5 and -1 are the reverse limits
        // that supply and pair pass in passiveChecks.
        if (flag(rule, "polarized", false))
            p.pairOf("p", "n", 16, 0.5);
        else
            p.pairOf("p", "n", 50, -1);
    } else if (m == QLatin1String("inductor")) {
        plan.family = kWindingFamily;
        p.add(Kind::Current, 0.5, 1);
        p.pairOf("p", "n", 50, -1);
    } else {
        return false;
    }
    return true;
}

// LEDs and diodes; false for another model.
bool planDiode(PlanSteps &p, const QString &m)
{
    using Kind = PlanSteps::Kind;
    StressPlan &plan = p.plan;
    if (m == QLatin1String("led")) {
        plan.family = kLedFamily;
        p.add(Kind::Current, 0.03, 0.05);
        // The places go in as cathode first, anode second, since a Reverse check takes the
        // potential of the first minus that of the second.
        const int n = p.at("n");
        const int a = p.at("p");
        plan.checks.push_back({Kind::Reverse, n, a, 5, -1, 0.02, &kLedReverseReason});
    } else if (oneOf(m, {"diode", "zener", "peripheral-photodiode"})) {
        plan.family = kDiodeFamily;
        const bool photo = m == QLatin1String("peripheral-photodiode");
        const bool zener = m == QLatin1String("zener");
        p.add(Kind::Current, photo ? 0.03 : 0.15, 0.25);
        p.add(Kind::Power, zener ? 0.5 : 0.4, 1);
        // As in diodeChecks, a zener gets no reverse check, and so its plan does not depend on
        // finding the pins p and n.
        if (!zener) {
            const int n = p.at("n");
            const int a = p.at("p");
            plan.checks.push_back({Kind::Reverse, n, a, photo ? 30.0 : 50.0, -1, 0.02, &kDiodeReverseReason});
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

// Prepares the checks of one part so that they can be repeated without names or parameters. Only
// the models known to planPassive and planDiode get a plan; for the rest the caller must look at
// planned and use buildStressRecord. The places hold only for arrays laid out like pinNames, or
// like the definition's pins when it is null.
StressPlan planStress(const CircuitModelContext &rule, const QHash<QString, int> *pinNames)
{
    StressPlan plan;
    if (!rule.definition || !rule.component)
        return plan;
    // Places as the checks find them with potentials by place.
    static const double none = 0;
    static const PinCurrents noCurrents;
    StressRecord unused;
    // The pointer to none is there to be non-null: with a name table, place() would otherwise
    // answer 0 for every pin it finds.
    const StressChecks k(rule, noCurrents, unused, StressOptions{true, pinNames, &none});
    PlanSteps steps{k, plan};
    const QString &m = rule.definition->model;
    // The second planner runs only when the first does not know the model, so a plan holds the
    // checks of one model.
    if (!planPassive(steps, rule, m) && !planDiode(steps, m))
        return plan;
    // A potential of a pin the part lacks comes from elsewhere: not planned.
    plan.planned = steps.found;
    return plan;
}

// Applies a plan to one solution, keeping overstresses only. The plan must have planned set, as an
// unplanned one can hold -1 for a missing pin, which would index before the arrays. Entries
// already in the record are not cleared here.
void evaluateStress(const StressPlan &plan, const double *potentials, const double *currents,
                    const std::vector<int> &namedPlaces, StressRecord &record)
{
    record.family = plan.family;
    record.damageable = true;
    double largest = 0;
    double power = 0;
    sumPins(currents, namedPlaces, potentials, nullptr, nullptr, largest, power);
    // The same lower bound as in the StressChecks constructor, so both routes judge the same
    // power.
    power = std::max(power, 0.0);
    using Kind = StressPlan::Check::Kind;
    for (const StressPlan::Check &c : plan.checks) {
        switch (c.kind) {
        case Kind::Power: addEntry(record, true, kPowerReason, power, c.limit, c.tolerance); break;
        case Kind::Current: addEntry(record, true, kCurrentReason, largest, c.limit, c.tolerance); break;
        case Kind::PinCurrent: {
            const double v = currents[c.a];
            // A wiper without a recorded current counts as 0 A, so the marker value is never
            // compared with the limit.
            addEntry(record, true, *c.reason, isUnrecordedCurrent(v) ? 0.0 : v, c.limit, c.tolerance);
            break;
        }
        case Kind::Difference:
            addDifference(record, true, potentials[c.a] - potentials[c.b], c.limit, c.reverseLimit);
            break;
        case Kind::Reverse:
            // A forward voltage becomes 0 and leaves no entry; with 60 V at the first place and 0
            // V at the second, a plain diode gets 60 against 50.
            addEntry(record, true, *c.reason, std::max(potentials[c.a] - potentials[c.b], 0.0), c.limit, c.tolerance);
            break;
        }
    }
}

} // namespace studio::arduino
