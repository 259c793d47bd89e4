/*
 * Sends a stepper part, chosen by its model string, to the motor, ULN2003 board or step/direction
 * driver code, with one entry point that stamps the circuit and one that updates state and
 * readouts. Motors are electrically plain winding resistances; their shaft position comes from
 * following the direction of the winding current vector from one update to the next, held in the
 * part's state. The board keeps no state of its own. The catalogue records built here supply the
 * model strings that the dispatch tests and the pin names that the handle tables use, so these
 * must change together.
 */
#include "arduino/models/ModelKeys.h"
#include "arduino/models/ModelPins.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/ModelParameters.h"
#include "arduino/models/ModelStamps.h"
#include "arduino/models/StepperModels.h"
#include "core/Localization.h"

#include <QJsonValue>

#include <bit>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace studio::arduino {

namespace {

const QString &s(const char *text)
{
    return literalName(text);
}

bool isUnipolar(const CircuitModelContext &c)
{
    return c.definition->model == QLatin1String("stepper-unipolar");
}

bool isMotor(const CircuitModelContext &c)
{
    return isUnipolar(c) || c.definition->model == QLatin1String("stepper-bipolar");
}

bool isBoard(const CircuitModelContext &c)
{
    return c.definition->model == QLatin1String("stepper-uln2003");
}

// This and stepsFallback repeat the defaults in appendStepperDefinitions; keep them equal, or a
// part without the key behaves differently from a new one.
double windingFallback(const CircuitModelContext &c)
{
    return isUnipolar(c) ? 50 : 3;
}
double stepsFallback(const CircuitModelContext &c)
{
    return isUnipolar(c) ? 2048 : 200;
}

// The windings' pins by handle: COM, A, B, C, D of the unipolar motor;
// A1, A2, B1, B2 of the bipolar one.
const char *const kUnipolarPins[] = {"COM", "A", "B", "C", "D"};
// Each pair of neighbours is one winding; stampMotor and updateMotor rely on these positions.
const char *const kBipolarPins[] = {"A1", "A2", "B1", "B2"};

// As stepperParameter; a valid value kept in the part's slot.
double keptStepperParameter(const CircuitModelContext &c, const QString &key, double fallback, double minimum,
                            double maximum)
{
    // Without a slot there is nowhere to keep the value, so it is read anew.
    if (!c.slot)
        return stepperParameter(c, key, fallback, minimum, maximum);
    // The fallback and range are kept beside the value, so a call for the same key with other
    // limits does not get a number checked against the old ones.
    struct Kept
    {
        double fallback = 0, minimum = 0, maximum = 0, value = 0;
    };
    // Comparing bits lets a NaN match itself and keeps 0.0 and -0.0 apart, unlike ==.
    const auto same = [](double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); };
    // The lookup goes by the address of key, not its text. Callers must pass a string that stays
    // in place, as s() provides, not a temporary.
    if (const Kept *kept = c.slot->find<Kept>(&key)) {
        if (same(kept->fallback, fallback) && same(kept->minimum, minimum) && same(kept->maximum, maximum))
            return kept->value;
    }
    const QString before = c.solution->message;
    const double v = stepperParameter(c, key, fallback, minimum, maximum);
    // Kept only when it wrote no message: a bad value fails every solve.
    if (c.solution->message == before) {
        // An unchanged message does not prove the value good: an earlier read of the same bad
        // value may have left the identical text. The raw value is therefore checked again before
        // it is kept.
        const QJsonValue raw = c.parameters->value(key);
        const bool valid = raw.isUndefined()
                           || (raw.isDouble() && std::isfinite(raw.toDouble()) && raw.toDouble() >= minimum
                               && raw.toDouble() <= maximum);
        if (valid)
            c.slot->keep(&key, Kept{fallback, minimum, maximum, v});
    }
    return v;
}

// The unipolar motor gets four resistors from COM, one to each half-winding; the bipolar one gets
// two windings with no connection between them.
void stampMotor(const CircuitModelContext &c)
{
    const double r = keptStepperParameter(c, s("windingResistance"), windingFallback(c), 0.1, 10000);
    // The result is dropped on purpose: the step count has no electrical effect, but reading it
    // here makes an invalid value fail the solve.
    keptStepperParameter(c, s("stepsPerRevolution"), stepsFallback(c), 4, 100000);
    if (isUnipolar(c)) {
        const PinHandle *p = pinHandles(c, kUnipolarPins);
        for (int k = 1; k <= 4; ++k)
            stampResistorAt(c, p[0], p[k], r);
    } else {
        const PinHandle *p = pinHandles(c, kBipolarPins);
        stampResistorAt(c, p[0], p[1], r);
        stampResistorAt(c, p[2], p[3], r);
    }
}

// Turns winding voltages into currents, treats them as a two-axis field vector and adds the
// vector's rotation to the stored step count. A quarter turn of the field is one full step, and
// smaller rotations add fractions.
void updateMotor(const CircuitModelContext &c)
{
    const QString &id = c.component->id;
    const double r = keptParameterNumber(c, s("windingResistance"), windingFallback(c));
    double x = 0, y = 0;
    if (isUnipolar(c)) {
        const PinHandle *p = pinHandles(c, kUnipolarPins);
        double i[4];
        double total = 0;
        for (int k = 0; k < 4; ++k) {
            // Current is counted from COM into the pin, so a pin pulled low gives a positive
            // value: 5 V across 50 ohms is 0.1 A.
            i[k] = c.voltageBetweenAt(p[0], p[1 + k]) / r;
            total += std::fabs(i[k]);
        }
        c.solution->currents.insert(id, total);
        // A opposes C and B opposes D, so equal currents in an opposing pair cancel. Energising A,
        // B, C, D in turn rotates the field by 90 degrees each time.
        x = i[0] - i[2];
        y = i[1] - i[3];
    } else {
        const PinHandle *p = pinHandles(c, kBipolarPins);
        x = c.voltageBetweenAt(p[0], p[1]) / r;
        y = c.voltageBetweenAt(p[2], p[3]) / r;
        c.solution->currents.insert(id, std::max(std::fabs(x), std::fabs(y)));
    }
    auto &v = c.state->values;
    const StateKey valid = literalKey("stepper/fieldValid"), phaseKey = literalKey("stepper/fieldPhase"),
                   stepsKey = literalKey("stepper/motorSteps");
    // Below 5 mA the field is too weak to have a useful direction.
    if (std::hypot(x, y) > 0.005) {
        const double phase = std::atan2(y, x);
        if (v.value(valid, 0) != 0) {
            // Taking the remainder picks the shorter way round. From 135 to -135 degrees the raw
            // difference is -270, which becomes +90, one step forward.
            const double d = std::remainder(phase - v.value(phaseKey, 0), 2 * std::numbers::pi);
            // The limit is 0.01 rad short of a half turn. A larger jump has no clear direction and
            // adds no steps, though the new phase is still stored as the next starting point.
            if (std::fabs(d) < 3.1315926535897933)
                v.insert(stepsKey, v.value(stepsKey, 0) + d / (std::numbers::pi / 2));
        }
        v.insert(phaseKey, phase);
        v.insert(valid, 1);
    } else {
        // Losing the field keeps the step count but drops the phase reference. The next field sets
        // a new reference without moving the shaft.
        v.insert(valid, 0);
    }
    const double steps = v.value(stepsKey, 0);
    const double spr = keptParameterNumber(c, s("stepsPerRevolution"), stepsFallback(c));
    // With 2048 steps per revolution, 512 steps give 90 degrees. The lower bound of 1 prevents a
    // division by zero.
    const double angle = steps * 360 / std::max(spr, 1.0);
    // fmod keeps the sign, so -90 needs the added turn to become 270. The unwrapped angle is
    // published under the part's id.
    double wrapped = std::fmod(angle, 360.0);
    if (wrapped < 0)
        wrapped += 360;
    static const char *const kMotorValues[] = {"shaftAngleDegrees", "stepCount"};
    const QString *keys = partKeys(c, kMotorValues);
    c.solution->values.insert(id, angle);
    c.solution->values.insert(keys[0], wrapped);
    c.solution->values.insert(keys[1], steps);
    c.solution->texts.insert(id,
                             Localization::tr("%1° · %2 шаг.").arg(formatTrimmed(angle, 2), formatTrimmed(steps, 6)));
}

// The board's pins: IN1..IN7 at 0..6, OUT1..OUT4 at 7..10, then VCC, GND, COM.
const char *const kBoardPins[] = {"IN1",  "IN2",  "IN3",  "IN4",  "IN5", "IN6", "IN7",
                                  "OUT1", "OUT2", "OUT3", "OUT4", "VCC", "GND", "COM"};
// Indices into kBoardPins; they must move with it.
constexpr int kBoardVcc = 11, kBoardGnd = 12, kBoardCom = 13;

// Stamps each channel as piecewise linear branches chosen by the present voltages. Fixed voltage
// drops appear as a conductance plus an opposing constant current.
void stampBoard(const CircuitModelContext &c)
{
    const PinHandle *p = pinHandles(c, kBoardPins);
    const PinHandle gnd = p[kBoardGnd], vcc = p[kBoardVcc];
    stampResistorAt(c, p[kBoardCom], vcc, 0.01);
    const bool hasGround = gnd.valid();
    for (int k = 1; k <= 7; ++k) {
        const PinHandle in = p[k - 1];
        const bool input = hasGround && in.valid();
        if (input)
            c.stampConductanceAt(in, gnd, 1e-6);
        const double vin = c.voltageBetweenAt(in, gnd);
        // Above 1.2 V the input draws (vin - 1.2) / 2700, about 1.4 mA at 5 V.
        if (vin > 1.2 && input) {
            c.stampConductanceAt(in, gnd, 1.0 / 2700);
            c.stampCurrentAt(in, gnd, -1.2 / 2700);
        }
        // Inputs 5 to 7 load their source but have no output pin on this board.
        if (k > 4)
            continue;
        const PinHandle out = p[6 + k];
        // An active output sinks (v - 0.8) / 0.8 amperes, so 1.2 V at the pin means 0.5 A. Below
        // 0.8 V the branch is left out, since the formula would then push current out of the pin.
        if (vin > 2.0 && c.voltageBetweenAt(out, gnd) > 0.8 && hasGround && out.valid()) {
            c.stampConductanceAt(out, gnd, 1.25);
            c.stampCurrentAt(out, gnd, -1.0);
        }
        // A branch from VCC to the output with a 2 V drop behind 1 kilohm: 5 V against an output
        // at 1 V gives 2 mA.
        if (c.voltageBetweenAt(vcc, out) > 2.0 && vcc.valid() && out.valid()) {
            stampResistorAt(c, vcc, out, 1000);
            c.stampCurrentAt(vcc, out, -0.002);
        }
    }
}

// Publishes the first four inputs as a bit mask and as single channels; IN1 and IN3 high give 5.
// The 2.0 V threshold matches the output condition in stampBoard and should stay equal to it.
void updateBoard(const CircuitModelContext &c)
{
    const PinHandle *p = pinHandles(c, kBoardPins);
    int mask = 0;
    for (int k = 1; k <= 4; ++k) {
        if (c.voltageBetweenAt(p[k - 1], p[kBoardGnd]) > 2.0)
            mask |= 1 << (k - 1);
    }
    static const char *const kChannels[] = {"channel1", "channel2", "channel3", "channel4"};
    const QString *keys = partKeys(c, kChannels);
    const QString &id = c.component->id;
    c.solution->values.insert(id, mask);
    for (int k = 1; k <= 4; ++k)
        c.solution->values.insert(keys[k - 1], (mask >> (k - 1)) & 1);
}

} // namespace

// The returned reference points into the list, so use it at once: a later append may move the
// records.
ComponentDefinition &defineStepperKind(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                       const QString &model, const QJsonObject &defaults, const QStringList &pins)
{
    ComponentDefinition d;
    d.type = type;
    d.title = title;
    d.category = type.startsWith(QLatin1String("stepper-driver-")) ? QStringLiteral("Силовые элементы")
                                                                   : QStringLiteral("Выходы");
    d.model = model;
    d.version = 1;
    // Index 9 lands in the second column, second row, at (70, 10).
    for (int i = 0; i < pins.size(); ++i)
        d.pins.append({pins[i], pins[i], QPointF(70.0 * (i / 8), 10.0 * (i % 8))});
    d.defaults = defaults;
    d.available = true;
    d.mountsOnBreadboard = false;
    d.note = QStringLiteral("Учебная электрическая модель шагового привода; положение по токам обмоток");
    d.libraries = {QStringLiteral("Stepper"), QStringLiteral("AccelStepper"), QStringLiteral("GyverStepper")};
    catalog.append(d);
    return catalog.last();
}

bool isStepDirDriver(const CircuitModelContext &c)
{
    const QString &m = c.definition->model;
    return m == QLatin1String("stepper-a4988") || m == QLatin1String("stepper-drv8825")
           || m == QLatin1String("stepper-s2210");
}

// A bad value sets the message, yet a finite number within the range is still returned so stamping
// can go on. For 0.1 to 10000, a stored 20000 returns 10000, while a text value returns the
// fallback.
double stepperParameter(const CircuitModelContext &c, const QString &key, double fallback, double minimum,
                        double maximum)
{
    const QJsonValue raw = c.parameters->value(key);
    double value = fallback;
    bool valid = true;
    if (!raw.isUndefined()) {
        valid = raw.isDouble();
        if (valid)
            value = raw.toDouble();
    }
    if (!valid || !std::isfinite(value) || value < minimum || value > maximum) {
        c.solution->message = Localization::tr("Недопустимый параметр «%1» детали «%2».")
                                  .arg(key, Localization::translate(c.definition->title));
        if (!std::isfinite(value))
            value = fallback;
    }
    return std::clamp(value, minimum, maximum);
}

QString formatTrimmed(double value, int decimals)
{
    // Values that would round to zero become plain zero first, so -0.004 with two decimals gives
    // "0" rather than "-0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0;
    QString text = QString::number(value, 'f', decimals);
    // Zeros are trimmed only after a decimal point: 12.50 becomes 12.5 and 3.00 becomes 3, but 200
    // without decimals stays whole.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

void appendStepperDefinitions(QList<ComponentDefinition> &catalog)
{
    defineStepperKind(catalog, s("stepper-28byj48"), QStringLiteral("Шаговый двигатель 28BYJ-48"),
                      s("stepper-unipolar"),
                      {{"stepsPerRevolution", 2048.0}, {"windingResistance", 50.0}, {"nominalVoltage", 5.0}},
                      {s("COM"), s("A"), s("B"), s("C"), s("D")})
        .note = QStringLiteral("5 В, четыре полуобмотки и общий вывод; номинально 2048 полных шага на оборот "
                               "(редуктор 64:1)");
    defineStepperKind(catalog, s("stepper-nema17"), QStringLiteral("Шаговый двигатель NEMA 17"), s("stepper-bipolar"),
                      {{"stepsPerRevolution", 200.0}, {"windingResistance", 3.0}, {"ratedCurrent", 1.0}},
                      {s("A1"), s("A2"), s("B1"), s("B2")})
        .note = QStringLiteral("Учебный биполярный двигатель: 200 полных шагов/об., две обмотки; NEMA 17 задаёт "
                               "размер корпуса");
    // This order sets the pin layout. kBoardPins holds the same names in a different order for its
    // own indexing.
    QStringList uln;
    for (int k = 1; k <= 7; ++k)
        uln.append(QStringLiteral("IN%1").arg(k));
    uln << s("VCC") << s("GND");
    for (int k = 1; k <= 4; ++k)
        uln.append(QStringLiteral("OUT%1").arg(k));
    uln << s("COM");
    defineStepperKind(catalog, s("stepper-driver-uln2003"), QStringLiteral("Драйвер ULN2003"), s("stepper-uln2003"), {},
                      uln)
        .note = QStringLiteral("Семь входов Дарлингтона; OUT1…OUT4 и общий COM в разъёме 28BYJ-48");
    // The default currentLimit repeats limitFallback in the driver traits, as it does for the two
    // drivers below.
    defineStepperKind(catalog, s("stepper-driver-a4988"), s("A4988"), s("stepper-a4988"), {{"currentLimit", 0.5}},
                      QString::fromLatin1("EN MS1 MS2 MS3 RESET SLEEP STEP DIR VMOT GND_M 2B 2A 1A 1B VDD GND")
                          .split(QLatin1Char(' ')));
    defineStepperKind(catalog, s("stepper-driver-drv8825"), s("DRV8825"), s("stepper-drv8825"), {{"currentLimit", 0.5}},
                      QString::fromLatin1("EN M0 M1 M2 RESET SLEEP STEP DIR VMOT GND_M B2 B1 A1 A2 FAULT GND")
                          .split(QLatin1Char(' ')));
    defineStepperKind(catalog, s("stepper-driver-s2210"), s("S2210 (TMC2210)"), s("stepper-s2210"),
                      {{"currentLimit", 0.65}},
                      QString::fromLatin1("EN CFG0 CFG1 CFG2 CFG5 NC STEP DIR VM GND_M B1 B2 A2 A1 VIO GND INDEX ERROR")
                          .split(QLatin1Char(' ')))
        .note = QStringLiteral("STEP/DIR, настройка CFG; по умолчанию 1/8 шага; без UART/SPI, направление "
                               "противоположно A4988/DRV8825");
}

// A false result means the model string belongs to none of the stepper kinds and nothing was
// stamped.
bool stampStepperModel(const CircuitModelContext &c)
{
    if (isMotor(c))
        stampMotor(c);
    else if (isBoard(c))
        stampBoard(c);
    else if (isStepDirDriver(c))
        stampStepDirDriver(c);
    else
        return false;
    return true;
}

void updateStepperModel(const CircuitModelContext &c)
{
    if (isStepDirDriver(c))
        updateStepDirDriver(c);
    else if (isBoard(c))
        updateBoard(c);
    else if (isMotor(c))
        updateMotor(c);
}

} // namespace studio::arduino
