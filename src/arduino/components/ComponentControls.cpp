/*
 * Builds the clickable controls of a component from its type and turns pointer gestures on them
 * into parameter changes. componentControls tries the controls drawn on the body first, then falls
 * back to a sensor card floating above the part, and finally fills in defaults. controlAt picks a
 * control from that list, and pressControl, dragControl and releaseControl each return a small
 * JSON object holding just the parameters that change. No state is kept here: controlValue,
 * controlLevel and controlReadout derive everything from the parameters passed in, so a change
 * shows once it is part of them. Slider geometry is shared between gestureFraction, controlHitRect
 * and paintControlOverlays and has to stay in step.
 */
#include "arduino/components/ComponentControls.h"

#include "arduino/components/ComponentAppearance.h"
#include "core/Localization.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

using Kind = ComponentControl::Kind;

// The negated comparisons make a NaN width or height count as empty, which a plain "<= 0" test
// would let through.
bool isEmptyRect(const QRectF &r)
{
    return !(r.width() > 0) || !(r.height() > 0);
}

// Fills in what every control has. The range, value and default are left to ranged() and valued(),
// which take the control by value and return it so the calls can be nested.
ComponentControl control(const QString &key, const QString &label, const QString &parameter, int kind,
                         const QRectF &rect)
{
    ComponentControl c;
    c.key = key;
    c.label = Localization::translate(label);
    c.parameter = parameter;
    c.kind = kind;
    c.rect = rect;
    return c;
}

ComponentControl ranged(ComponentControl c, double minimum, double maximum, const QString &unit)
{
    c.minimum = minimum;
    c.maximum = maximum;
    c.unit = Localization::translate(unit);
    return c;
}

// Value is what the control stands for, such as a key, a section number or a mode. Leaving
// defaultValue Undefined is a signal to componentControls to look a default up; a default passed
// here is kept.
ComponentControl valued(ComponentControl c, const QJsonValue &value,
                        const QJsonValue &defaultValue = QJsonValue(QJsonValue::Undefined))
{
    c.value = value;
    c.defaultValue = defaultValue;
    return c;
}

// The resistance a resistive sensor's level is backed by, or empty.
QString backingParameter(const QString &parameter)
{
    if (parameter == QLatin1String("lightLevel") || parameter == QLatin1String("bendAngle"))
        return QStringLiteral("resistance");
    if (parameter == QLatin1String("gasLevel"))
        return QStringLiteral("gasResistance");
    return QString();
}

// Logarithmic mapping, the inverse of resistanceFromLevel. For bendAngle 10000 ohms gives 0 and
// 100000 gives 180; for the other levels 1000000 ohms gives 0, 10000 gives 50 and 100 gives 100.
// Ohms must be above zero, which controlValue checks before calling; the result is not clamped
// here.
double levelFromResistance(const QString &parameter, double ohms)
{
    if (parameter == QLatin1String("bendAngle"))
        return 180 * std::log10(ohms / 10000);
    return 25 * std::log10(1000000 / ohms);
}

// Keep the constants paired with levelFromResistance, or a dragged slider would jump to another
// level when read back. Level 50 of a light or gas sensor gives 1000000 * 0.0001^0.5 = 10000 ohms.
double resistanceFromLevel(const QString &parameter, double level)
{
    if (parameter == QLatin1String("bendAngle"))
        return 10000 * std::pow(10.0, level / 180);
    return 1000000 * std::pow(0.0001, level / 100);
}

// Numbers are compared as doubles, so a code held as an integer still matches the same number held
// as a floating-point value.
bool jsonEqual(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    return a == b;
}

// One row describes the single control of a sensor. The second type may be null. The slider flag
// picks the geometry and whether the range and unit are applied, while kind drives the gestures,
// so the two must agree.
struct SensorCard
{
    const char *types[2];
    const char *parameter;
    const char *label;
    bool slider;
    double minimum, maximum;
    const char *unit;
    int kind;
};

// sensorControls uses the first row that matches a type. Minimum, maximum and unit have no effect
// in rows whose slider flag is false.
const SensorCard kSensorCards[] = {
    {{"temperature-tmp36", nullptr}, "temperature", "Температура", true, -40, 125, "°C", Kind::Slider},
    {{"soil-moisture", nullptr}, "moisture", "Влажность", true, 0, 100, "%", Kind::Slider},
    {{"photodiode", "light-sensor"}, "illuminance", "Свет", true, 0, 1000, "лк", Kind::Slider},
    {{"photoresistor", nullptr}, "lightLevel", "Свет", true, 0, 100, "%", Kind::Slider},
    {{"flex-sensor", nullptr}, "bendAngle", "Изгиб", true, 0, 180, "°", Kind::Slider},
    {{"impact-sensor", nullptr}, "force", "Усилие", true, 0, 100, "Н", Kind::Slider},
    {{"gas-sensor", nullptr}, "gasLevel", "Газ", true, 0, 100, "%", Kind::Slider},
    {{"ultrasonic-three-pin", "ultrasonic-hcsr04"}, "distance", "Расстояние", true, 2, 300, "см", Kind::Slider},
    {{"solar-cell", nullptr}, "illumination", "Освещённость", true, 0, 100, "%", Kind::Slider},
    {{"pir", nullptr}, "motion", "Движение", false, 0, 1, "", Kind::Toggle},
    {{"ir-receiver", nullptr}, "active", "ИК-сигнал", false, 0, 1, "", Kind::Momentary},
};

// The code is what a press writes to the "command" parameter; the label is display text.
struct RemoteButton
{
    const char *label;
    int code;
};

// The order matters: the index fixes both the position on the remote and the control key. Index 10
// lands in row 10 / 3 = 3, column 10 % 3 = 1, and gets the key "remote/10".
const RemoteButton kRemoteButtons[21] = {{"Питание", 69},
                                         {"Громче", 70},
                                         {"Функция / стоп", 71},
                                         {"Назад", 68},
                                         {"Пауза / пуск", 64},
                                         {"Вперёд", 67},
                                         {"Вниз", 7},
                                         {"Тише", 21},
                                         {"Вверх", 9},
                                         {"0", 22},
                                         {"Эквалайзер", 25},
                                         {"Повтор", 13},
                                         {"1", 12},
                                         {"2", 24},
                                         {"3", 94},
                                         {"4", 8},
                                         {"5", 28},
                                         {"6", 90},
                                         {"7", 66},
                                         {"8", 82},
                                         {"9", 74}};

// One toggle per section of a DIP switch.
QList<ComponentControl> dipSwitchControls(const QString &type, const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    // The section count comes from the type name: dip-switch-2 gives one toggle, dip-switch-4
    // gives four, and any other type with the prefix gives six.
    const int n = type == QLatin1String("dip-switch-2") ? 1 : type == QLatin1String("dip-switch-4") ? 4 : 6;
    for (int i = 0; i < n; ++i) {
        const QRectF rect = n == 1   ? f(0.33, 0.33, 0.34, 0.4)
                            : n == 4 ? f(0.105 + 0.22 * i, 0.32, 0.12, 0.38)
                                     : f(0.094 + 0.146 * i, 0.27, 0.093, 0.39);
        // All sections share the one "switches" parameter, a comma-separated list. The value is
        // the section number counted from 1, which controlLevel and pressControl look up in that
        // list.
        list << valued(control(type + QLatin1Char('/') + QString::number(i + 1),
                               Localization::translate(QStringLiteral("Секция %1")).arg(i + 1), "switches",
                               Kind::Toggle, rect),
                       i + 1);
    }
    return list;
}

QList<ComponentControl> keypadControls(const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    // The characters are listed row by row, so row 1, column 2 reads index 1 * 4 + 2 = 6, the key
    // "6". Each character is the label, the end of the control key and the value written on a
    // press.
    const QString keys = QStringLiteral("123A456B789C*0#D");
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            const QString c = keys.mid(j * 4 + k, 1);
            list << valued(control("keypad/" + c, c, "pressedKey", Kind::Momentary,
                                   f(0.11 + 0.201 * k, 0.11 + 0.146 * j, 0.17, 0.128)),
                           c);
        }
    }
    return list;
}

// The remote's buttons, three to a row.
QList<ComponentControl> remoteControls(const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    // Button centres as fractions of the body. Half the button size, 0.116 by 0.06, is subtracted
    // below to get the top left corner.
    const double cx[3] = {0.207, 0.503, 0.793};
    const double cy[7] = {0.112, 0.237, 0.366, 0.497, 0.626, 0.751, 0.883};
    for (int i = 0; i < 21; ++i) {
        list << valued(control(QStringLiteral("remote/%1").arg(i), QString::fromUtf8(kRemoteButtons[i].label),
                               "command", Kind::Momentary, f(cx[i % 3] - 0.116, cy[i / 3] - 0.06, 0.232, 0.12)),
                       kRemoteButtons[i].code);
    }
    return list;
}

QList<ComponentControl> supplyControls(const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    list << ranged(
        control("supply/voltage", QStringLiteral("Напряжение"), "voltage", Kind::Knob, f(0.68, 0.095, 0.23, 0.28)), 0,
        30, QStringLiteral("В"));
    ComponentControl limit = ranged(control("supply/currentLimit", QStringLiteral("Ограничение тока"), "currentLimit",
                                            Kind::Knob, f(0.68, 0.095 + 0.375, 0.23, 0.28)),
                                    0.001, 5, QStringLiteral("А"));
    // Set here so that componentControls does not replace it with the component's own default.
    limit.defaultValue = 2;
    list << limit;
    // The boolean value makes pressControl flip this as true/false instead of 1/0, and the default
    // of true means a supply with no stored "enabled" counts as on.
    list << valued(control("supply/enabled", QStringLiteral("Включить питание"), "enabled", Kind::Toggle,
                           f(0.04, 0.835, 0.24, 0.14)),
                   true, true);
    return list;
}

QList<ComponentControl> multimeterControls(const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    const std::pair<const char *, const char *> modes[] = {
        {"voltage", "Измерить напряжение"}, {"current", "Измерить ток"}, {"resistance", "Измерить сопротивление"}};
    for (int i = 0; i < 3; ++i) {
        // The three choices write to the same "mode" parameter, so picking one deselects the
        // others. They share the default "voltage", which lights the voltage choice while no mode
        // is known.
        list << valued(control(QStringLiteral("meter/") + QLatin1String(modes[i].first),
                               QString::fromUtf8(modes[i].second), "mode", Kind::Choice,
                               f(0.88, 0.16 + 0.2225 * i, 0.075, 0.18)),
                       QLatin1String(modes[i].first), QStringLiteral("voltage"));
    }
    return list;
}

QList<ComponentControl> generatorControls(const QRectF &r)
{
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    const std::pair<const char *, const char *> waves[] = {
        {"square", "Прямоугольный сигнал"}, {"sine", "Синус"}, {"triangle", "Треугольный сигнал"}};
    for (int i = 0; i < 3; ++i) {
        list << valued(control(QStringLiteral("generator/") + QLatin1String(waves[i].first),
                               QString::fromUtf8(waves[i].second), "waveform", Kind::Choice,
                               f(0.596 + 0.129 * i, 0.078, 0.105, 0.17)),
                       QLatin1String(waves[i].first));
    }
    ComponentControl frequency = ranged(
        control("generator/frequency", QStringLiteral("Частота"), "frequency", Kind::Knob, f(0.4, 0.067, 0.13, 0.2)), 1,
        1000000, QStringLiteral("Гц"));
    // Spreads the decades evenly over the turn: halfway between 1 and 1000000 is 1000, where a
    // linear scale would give about 500000.
    frequency.logarithmic = true;
    list << frequency;
    list << ranged(control("generator/amplitude", QStringLiteral("Амплитуда"), "amplitude", Kind::Knob,
                           f(0.4, 0.067 + 0.273, 0.13, 0.2)),
                   0, 10, QStringLiteral("В"));
    list << ranged(control("generator/offset", QStringLiteral("Смещение"), "offset", Kind::Knob,
                           f(0.4, 0.067 + 2 * 0.273, 0.13, 0.2)),
                   -5, 5, QStringLiteral("В"));
    list << valued(control("generator/enabled", QStringLiteral("Включить генератор"), "enabled", Kind::Toggle,
                           f(0.025, 0.88, 0.14, 0.09)),
                   true, true);
    return list;
}

// Controls that lie on the body itself, placed as fractions of r so they scale with the drawing.
// An empty list means the type has none, which lets componentControls try the sensor cards.
QList<ComponentControl> bodyControls(const ComponentDefinition &d, const QRectF &r)
{
    const QString &type = d.type;
    auto f = [&r](double a, double b, double c, double e) { return fractionRect(r, a, b, c, e); };
    QList<ComponentControl> list;
    if (type == QLatin1String("potentiometer")) {
        // Unlike its neighbours this knob uses fixed component coordinates, so it does not follow
        // changes to r.
        list << ranged(control("potentiometer/position", QStringLiteral("Положение"), "position", Kind::Knob,
                               QRectF(2, -28, 16, 16)),
                       0, 1, "%");
    } else if (type == QLatin1String("button")) {
        list << valued(control("button/press", QStringLiteral("Нажать кнопку"), "closed", Kind::Momentary,
                               f(0.21, 0.27, 0.58, 0.45)),
                       true);
    } else if (type == QLatin1String("switch")) {
        list << valued(control("switch/toggle", QStringLiteral("Переключить"), "closed", Kind::Toggle,
                               controlArea(d).adjusted(5, 0, -5, 0)),
                       true);
    } else if (type == QLatin1String("slide-switch")) {
        // The numeric value makes pressControl toggle the position between 0 and 1 rather than
        // between false and true.
        list << valued(control("slide-switch/toggle", QStringLiteral("Переключить"), "position", Kind::Toggle,
                               f(0.15, 0.2, 0.7, 0.64)),
                       1);
    } else if (type.startsWith(QLatin1String("dip-switch-"))) {
        list = dipSwitchControls(type, r);
    } else if (type == QLatin1String("keypad-4x4")) {
        list = keypadControls(r);
    } else if (type == QLatin1String("ir-remote")) {
        list = remoteControls(r);
    } else if (type == QLatin1String("voltage-source")) {
        list = supplyControls(r);
    } else if (type == QLatin1String("multimeter")) {
        list = multimeterControls(r);
    } else if (type == QLatin1String("signal-generator")) {
        list = generatorControls(r);
    }
    return list;
}

// Returns one control for a type found in the table, otherwise an empty list.
QList<ComponentControl> sensorControls(const ComponentDefinition &d)
{
    for (const SensorCard &card : kSensorCards) {
        if (d.type != QLatin1String(card.types[0]) && !(card.types[1] && d.type == QLatin1String(card.types[1])))
            continue;
        const QRectF a = controlArea(d);
        // The card is 104 wide and centred over the area. Both variants end 12 units above its
        // top: a slider starts 40 above and is 28 high, a button starts 30 above and is 18 high.
        ComponentControl c = control(d.type + QLatin1Char('/') + QLatin1String(card.parameter),
                                     QString::fromUtf8(card.label), QLatin1String(card.parameter), card.kind,
                                     card.slider ? QRectF(a.center().x() - 52, a.top() - 40, 104, 28)
                                                 : QRectF(a.center().x() - 52, a.top() - 30, 104, 18));
        c.overlay = true;
        if (card.slider) {
            c = ranged(c, card.minimum, card.maximum, QString::fromUtf8(card.unit));
            c.integer = true;
            // A slider has no fixed value to write; dragControl computes one from the pointer.
            c.value = QJsonValue(QJsonValue::Null);
        } else {
            c.value = true;
        }
        return {c};
    }
    return {};
}

// The pointer's position along a slider or around a knob, or -1.
double gestureFraction(const ComponentControl &c, const QPointF &point)
{
    if (c.kind == Kind::Slider) {
        const double width = c.rect.width();
        if (!(width > 0))
            return -1;
        // Insets the travel by 5 at each end to match the track drawn by paintControlOverlays. On
        // a 104 wide slider, a pointer 52 from the left gives (52 - 5) / 94 = 0.5. The width test
        // keeps the divisor positive.
        const double m = width > 12 ? 5 : 0;
        return std::clamp((point.x() - c.rect.left() - m) / (width - 2 * m), 0.0, 1.0);
    }
    if (c.kind == Kind::Knob) {
        const QPointF d = point - c.rect.center();
        // Close to the centre a tiny movement swings the angle wildly, so that zone reports -1 and
        // the value stays as it was.
        if (std::hypot(d.x(), d.y()) < 0.12 * std::min(c.rect.width(), c.rect.height()))
            return -1;
        // Swapping the arguments and negating y puts zero degrees at the top and counts clockwise,
        // as y grows downwards. Straight up gives 135 / 270 = 0.5 and pointing right gives 225 /
        // 270, about 0.83. Angles in the gap at the bottom stick to the nearer end.
        const double a = std::clamp(std::atan2(d.x(), -d.y()) * 180 / M_PI, -135.0, 135.0);
        return (a + 135) / 270;
    }
    return -1;
}

} // namespace

// Position and size are fractions of r, so 0.5 for fx means the horizontal middle of r, wherever r
// starts.
QRectF fractionRect(const QRectF &r, double fx, double fy, double fw, double fh)
{
    return QRectF(r.x() + r.width() * fx, r.y() + r.height() * fy, r.width() * fw, r.height() * fh);
}

// The bounds of the part extended to cover its pins, with a 40 by 40 square when neither gives a
// usable area.
QRectF controlArea(const ComponentDefinition &d)
{
    QRectF area = componentBounds(d.type);
    for (const PinDefinition &pin : d.pins) {
        // A pin is a bare point, and united() ignores a null rectangle, so each pin gets a small
        // 0.2 square to be counted.
        const QRectF dot(pin.offset.x() - 0.1, pin.offset.y() - 0.1, 0.2, 0.2);
        area = area.isNull() ? dot : area.united(dot);
    }
    return isEmptyRect(area) ? QRectF(0, 0, 40, 40) : area;
}

QList<ComponentControl> componentControls(const ComponentDefinition &d, const QJsonObject &parameters)
{
    // Fractions in bodyControls refer to the component's bounds without its pins; the area
    // including pins is just a substitute for empty bounds.
    QRectF base = componentBounds(d.type);
    if (isEmptyRect(base))
        base = controlArea(d);
    QList<ComponentControl> list = bodyControls(d, base);
    if (list.isEmpty())
        list = sensorControls(d);
    // most parts have none: nothing to fill in (a part paints its controls on every frame)
    if (list.isEmpty())
        return list;
    // Defaults set by the builders win, then those of the component definition.
    for (ComponentControl &c : list) {
        if (c.defaultValue.isUndefined() && d.defaults.contains(c.parameter))
            c.defaultValue = d.defaults.value(c.parameter);
    }
    // Current parameters override the definition's defaults.
    QJsonObject merged = d.defaults;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        merged.insert(it.key(), it.value());
    // Last resort for parameters the definition gives no default for: take the current value, or
    // one derived from a resistance. With neither present the default stays Undefined.
    for (ComponentControl &c : list) {
        if (c.defaultValue.isUndefined())
            c.defaultValue = controlValue(c, merged);
    }
    return list;
}

// The backing resistance takes precedence over a stored level: lightLevel reads 50 when resistance
// is 10000, whatever lightLevel itself says. A resistance that is not a positive finite number is
// ignored, and the stored parameter or the default is used.
QJsonValue controlValue(const ComponentControl &c, const QJsonObject &parameters)
{
    const QString backing = backingParameter(c.parameter);
    if (!backing.isEmpty() && parameters.contains(backing)) {
        const double ohms = parameters.value(backing).toDouble(-1);
        // std::clamp requires the upper bound not to be below the lower one; the std::max ensures
        // that for a reversed range.
        if (std::isfinite(ohms) && ohms > 0)
            return std::clamp(levelFromResistance(c.parameter, ohms), c.minimum, std::max(c.minimum, c.maximum));
    }
    return parameters.contains(c.parameter) ? parameters.value(c.parameter) : c.defaultValue;
}

// The value as a number within the control's range. Booleans become 1 or 0 unclamped; text,
// missing and non-finite values become the minimum.
double controlNumber(const ComponentControl &c, const QJsonObject &parameters)
{
    const QJsonValue v = controlValue(c, parameters);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    const double n = v.toDouble(c.minimum);
    return std::isfinite(n) ? std::clamp(n, c.minimum, std::max(c.minimum, c.maximum)) : c.minimum;
}

// State for drawing, from 0 to 1: the travel of a slider or knob, and plain 0 or 1 for the rest.
// The special parameters are tested first because their stored value has to be compared with the
// control's own.
double controlLevel(const ComponentControl &c, const QJsonObject &parameters)
{
    if (c.parameter == QLatin1String("switches"))
        return parseSwitchSections(controlValue(c, parameters)).contains(c.value.toInt()) ? 1 : 0;
    if (c.kind == Kind::Choice || (c.kind == Kind::Momentary && c.parameter == QLatin1String("pressedKey")))
        return jsonEqual(controlValue(c, parameters), c.value) ? 1 : 0;
    // The last command stays stored after a release, so the button is lit just while
    // "transmitting" is also true.
    if (c.kind == Kind::Momentary && c.parameter == QLatin1String("command"))
        return parameters.value(QLatin1String("transmitting")).toBool(false)
                       && jsonEqual(controlValue(c, parameters), c.value)
                   ? 1
                   : 0;
    if (c.kind == Kind::Slider || c.kind == Kind::Knob) {
        if (c.maximum <= c.minimum)
            return 0;
        const double n = controlNumber(c, parameters);
        // Inverse of the mapping in dragControl, so the two must change together. A frequency of
        // 1000 in the range 1 to 1000000 gives 3 / 6 = 0.5.
        double fraction = c.logarithmic && c.minimum > 0 ? std::log(n / c.minimum) / std::log(c.maximum / c.minimum)
                                                         : (n - c.minimum) / (c.maximum - c.minimum);
        fraction = std::clamp(fraction, 0.0, 1.0);
        return c.reversed ? 1 - fraction : fraction;
    }
    const QJsonValue v = controlValue(c, parameters);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return v.toDouble(0) == 0 ? 0 : 1;
}

// Lenient: blanks around numbers are accepted, while bad, zero or negative entries are dropped and
// duplicates merge. "1, 3,x,3" gives 1 and 3, and a value that is not a string gives an empty set.
QSet<int> parseSwitchSections(const QJsonValue &value)
{
    QSet<int> sections;
    for (const QString &part : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok, 10);
        if (ok && n > 0)
            sections.insert(n);
    }
    return sections;
}

// QSet has no defined order, so the numbers are sorted to make equal sets give equal text: 3 and 1
// become "1,3".
QString formatSwitchSections(const QSet<int> &sections)
{
    QList<int> sorted(sections.begin(), sections.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int n : sorted)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

// The top 14 units of a slider card hold its readout, so just the strip below them reacts to the
// pointer and is drawn as the track.
QRectF controlHitRect(const ComponentControl &c)
{
    if (c.overlay && c.kind == Kind::Slider)
        return c.rect.adjusted(0, 14, 0, 0);
    return c.rect;
}

// Index of the control under the point, or -1.
int controlAt(const QList<ComponentControl> &controls, const QPointF &point)
{
    // Needed because every comparison with NaN is false, so such a point would pass the rectangle
    // test below as a hit.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return -1;
    // Runs backwards so that where controls overlap, the later one in the list wins.
    for (int i = int(controls.size()) - 1; i >= 0; --i) {
        const ComponentControl &c = controls.at(i);
        const QRectF hit = controlHitRect(c);
        if (point.x() < hit.left() || point.x() > hit.right() || point.y() < hit.top() || point.y() > hit.bottom())
            continue;
        if (c.kind == Kind::Knob) {
            // A knob reacts within the ellipse inscribed in its rectangle, not in the corners. The
            // check on the radii comes first to avoid dividing by zero.
            const double rx = c.rect.width() / 2, ry = c.rect.height() / 2;
            const QPointF d = point - c.rect.center();
            if (!(rx > 0 && ry > 0) || (d.x() / rx) * (d.x() / rx) + (d.y() / ry) * (d.y() / ry) > 1)
                continue;
        }
        return i;
    }
    return -1;
}

// Returns just the parameters to change and leaves the given ones untouched. Sliders and knobs
// jump to the pointer at once, through the same path as a drag.
QJsonObject pressControl(const ComponentControl &c, const QJsonObject &parameters, const QPointF &point)
{
    switch (c.kind) {
    case Kind::Slider:
    case Kind::Knob: return dragControl(c, parameters, point);
    case Kind::Choice: return {{c.parameter, c.value}};
    case Kind::Momentary:
        if (c.parameter == QLatin1String("command"))
            return {{QStringLiteral("command"), c.value}, {QStringLiteral("transmitting"), true}};
        if (c.parameter == QLatin1String("pressedKey"))
            return {{QStringLiteral("pressedKey"), c.value}};
        return {{c.parameter, true}};
    default: break;
    }
    const QJsonValue v = controlValue(c, parameters);
    if (c.parameter == QLatin1String("switches")) {
        // Flips one section and keeps the rest: with "1,3" stored, pressing section 3 gives "1"
        // and pressing section 2 gives "1,2,3".
        QSet<int> sections = parseSwitchSections(v);
        const int n = c.value.toInt();
        if (sections.contains(n))
            sections.remove(n);
        else
            sections.insert(n);
        return {{QStringLiteral("switches"), formatSwitchSections(sections)}};
    }
    if (v.isBool() || c.value.isBool()) {
        // If the stored value is not a boolean although the control is one, the toggle starts from
        // the default, or from off when that is no boolean either.
        const bool on = v.isBool() ? v.toBool() : (c.defaultValue.isBool() && c.defaultValue.toBool());
        return {{c.parameter, !on}};
    }
    return {{c.parameter, v.toDouble(0) == 0 ? 1 : 0}};
}

// The value follows from the pointer's absolute position, not from its movement, so the current
// parameters are not needed. An empty result means nothing changes.
QJsonObject dragControl(const ComponentControl &c, const QJsonObject &, const QPointF &point)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || c.maximum <= c.minimum)
        return {};
    double t = gestureFraction(c, point);
    if (t < 0)
        return {};
    if (c.reversed)
        t = 1 - t;
    // A fraction t of 0.5 on the range 1 to 1000000 gives 1 * 1000000^0.5 = 1000. A minimum of
    // zero or less cannot be used in the ratio and falls back to the linear scale.
    double value = c.logarithmic && c.minimum > 0 ? c.minimum * std::pow(c.maximum / c.minimum, t)
                                                  : c.minimum + (c.maximum - c.minimum) * t;
    if (c.integer)
        value = std::round(value);
    // Comes after rounding, which could otherwise step past a bound that is not a whole number.
    value = std::clamp(value, c.minimum, c.maximum);
    QJsonObject changes{{c.parameter, value}};
    const QString backing = backingParameter(c.parameter);
    // Level and resistance must change together: controlValue prefers the resistance, so an old
    // one would hide the new level. Setting lightLevel to 50 also sets resistance to 10000.
    if (!backing.isEmpty())
        changes.insert(backing, resistanceFromLevel(c.parameter, value));
    return changes;
}

// Undoes a momentary press; other kinds keep their value. For a remote just "transmitting" is
// cleared, so the last command remains stored.
QJsonObject releaseControl(const ComponentControl &c, const QJsonObject &)
{
    if (c.kind != Kind::Momentary)
        return {};
    if (c.parameter == QLatin1String("command"))
        return {{QStringLiteral("transmitting"), false}};
    if (c.parameter == QLatin1String("pressedKey"))
        return {{QStringLiteral("pressedKey"), QString()}};
    return {{c.parameter, false}};
}

QString controlReadout(const ComponentControl &c, const QJsonObject &parameters)
{
    // Four significant digits, which turns large numbers into exponent form: 1000000 reads
    // "1e+06".
    QString text = QString::number(controlNumber(c, parameters), 'g', 4);
    if (!c.unit.isEmpty())
        text += QLatin1Char(' ') + c.unit;
    return text;
}

// Draws just the floating cards; controls on the body are skipped. The painter's state is saved
// and restored around the changes to font, pen and brush.
void paintControlOverlays(QPainter *painter, const QList<ComponentControl> &controls, const QJsonObject &parameters,
                          bool light)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = painter->font();
    font.setPixelSize(7);
    painter->setFont(font);
    const QColor ink(light ? "#183d35" : "#d8e9f0");
    const QColor fill(light ? "#f3f6ee" : "#1b3041");
    const QColor accent(light ? "#25825d" : "#62d7ac");
    const QColor border(light ? "#81998e" : "#72919d");
    const QColor lampOff(light ? "#bcc8c3" : "#586975");
    for (const ComponentControl &c : controls) {
        if (!c.overlay)
            continue;
        const double level = controlLevel(c, parameters);
        const QRectF hit = controlHitRect(c);
        painter->setPen(QPen(border, 0.7));
        painter->setBrush(fill);
        painter->drawRoundedRect(hit, 3, 3);
        if (c.kind == Kind::Slider) {
            painter->setPen(ink);
            painter->drawText(QRectF(c.rect.left(), c.rect.top(), c.rect.width(), 10), Qt::AlignLeft | Qt::AlignVCenter,
                              c.label + QStringLiteral(": ") + controlReadout(c, parameters));
            painter->setPen(QPen(accent, 1.4));
            painter->drawLine(QPointF(hit.left() + 5, hit.center().y()), QPointF(hit.right() - 5, hit.center().y()));
            painter->setPen(QPen(ink, 0.6));
            painter->setBrush(accent);
            // The handle uses the same inset of 5 as gestureFraction, so it sits under the
            // pointer: level 0.5 on a 104 wide card puts it at 5 + 94 * 0.5 = 52.
            painter->drawEllipse(QPointF(hit.left() + 5 + (hit.width() - 10) * level, hit.center().y()), 3.5, 4.5);
        } else {
            painter->setPen(ink);
            // The 23 units cut off at the right keep the label clear of the lamp, which is centred
            // 11 from the edge with a radius of 4.
            painter->drawText(c.rect.adjusted(5, 0, -23, 0), Qt::AlignLeft | Qt::AlignVCenter, c.label);
            painter->setPen(QPen(ink, 0.7));
            painter->setBrush(level > 0.5 ? accent : lampOff);
            painter->drawEllipse(QPointF(c.rect.right() - 11, c.rect.center().y()), 4, 4);
        }
    }
    painter->restore();
}

} // namespace studio::arduino
