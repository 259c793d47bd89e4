/*
 * Fills the component catalogue with analog and power parts: timers, amplifiers, transistors,
 * relays, regulators and a few more. appendAnalogDefinitions passes each part to defineAnalogPart,
 * which updates the entry of that type or appends a new one and returns a reference to it. The
 * call sets common values first, and parts that differ change the result through that reference
 * straight afterwards. Pin lists come from small helpers: numbered captions for DIP packages, a
 * shared row for three-legged parts, and explicit coordinates for the rest.
 */
#include "arduino/models/AnalogCatalog.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/ModelFamilies.h"

namespace studio::arduino {

namespace {

using Captions = QMap<QString, QString>;

// Keys the captions by pin number as text, starting at "1", so the place in the list is the pin
// number. Leaving one out would shift all the captions after it; that is why unconnected pins and
// repeated GND pins have entries of their own.
Captions numbered(std::initializer_list<const char *> captions)
{
    Captions out;
    int n = 1;
    for (const char *c : captions)
        out.insert(QString::number(n++), QString::fromUtf8(c));
    return out;
}

// Like the other caption tables here, it is built on first use and then shared by reference.
const Captions &timer555Captions()
{
    static const Captions c = numbered({"GND — общий", "TRIG — запуск", "OUT — выход", "RESET — сброс", "CONT — порог",
                                        "THRES — порог выключения", "DISCH — разряд", "VCC — питание"});
    return c;
}

const Captions &timer556Captions()
{
    static const Captions c =
        numbered({"DISCH1 — разряд", "THRES1 — порог", "CONT1 — управление", "RESET1 — сброс", "OUT1 — выход",
                  "TRIG1 — запуск", "GND — общий", "TRIG2 — запуск", "OUT2 — выход", "RESET2 — сброс",
                  "CONT2 — управление", "THRES2 — порог", "DISCH2 — разряд", "VCC — питание"});
    return c;
}

const Captions &opampCaptions()
{
    static const Captions c =
        numbered({"OFFSET — баланс", "IN− — инвертирующий вход", "IN+ — неинвертирующий вход", "V− — минус питания",
                  "OFFSET — баланс", "OUT — выход", "V+ — плюс питания", "NC — не подключён"});
    return c;
}

const Captions &lm339Captions()
{
    static const Captions c = numbered({"OUT1 — открытый коллектор", "OUT2 — открытый коллектор", "VCC — питание",
                                        "IN2−", "IN2+", "IN1−", "IN1+", "IN3−", "IN3+", "IN4−", "IN4+", "GND — общий",
                                        "OUT4 — открытый коллектор", "OUT3 — открытый коллектор"});
    return c;
}

const Captions &lm393Captions()
{
    static const Captions c = numbered({"OUT1 — открытый коллектор", "IN1−", "IN1+", "GND — общий", "IN2+", "IN2−",
                                        "OUT2 — открытый коллектор", "VCC — питание"});
    return c;
}

const Captions &optocouplerCaptions()
{
    static const Captions c =
        numbered({"A — анод", "K — катод", "NC — не подключён", "E — эмиттер", "C — коллектор", "B — база"});
    return c;
}

const Captions &l293dCaptions()
{
    static const Captions c =
        numbered({"EN1,2 — разрешение", "IN1", "OUT1", "GND", "GND", "OUT2", "IN2", "VCC2 — питание моторов",
                  "EN3,4 — разрешение", "IN3", "OUT3", "GND", "GND", "OUT4", "IN4", "VCC1 — питание логики"});
    return c;
}

// The texts go through fromUtf8 because the labels hold Cyrillic letters, dashes and the minus
// sign.
PinDefinition at(const char *name, const char *label, double x, double y)
{
    return {QString::fromUtf8(name), QString::fromUtf8(label), QPointF(x, y)};
}

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out.append(QString::fromUtf8(w));
    return out;
}

// Names and labels are matched by position, and the first name is the leftmost leg.
QList<PinDefinition> bipolarRow()
{
    return threePinRow(words({"C", "B", "E"}), words({"C — коллектор", "B — база", "E — эмиттер"}), false);
}

QList<PinDefinition> smallMosfetRow()
{
    return threePinRow(words({"D", "G", "S"}), words({"D — сток", "G — затвор", "S — исток"}), false);
}

// The gate comes first here, while the small package starts with the drain; the two rows must not
// be swapped although they share the same pin names.
QList<PinDefinition> powerMosfetRow()
{
    return threePinRow(words({"G", "D", "S"}), words({"G — затвор", "D — сток", "S — исток"}), true);
}

QList<PinDefinition> regulatorRow()
{
    return threePinRow(words({"IN", "GND", "OUT"}), words({"IN — вход", "GND — общий", "OUT — выход"}), true);
}

// Builds a part's default parameters; the values are stored as JSON numbers, doubles even when
// written as whole numbers.
QJsonObject numbers(std::initializer_list<std::pair<const char *, double>> values)
{
    QJsonObject out;
    for (const auto &[key, value] : values)
        out.insert(QString::fromUtf8(key), value);
    return out;
}

} // namespace

QString analogCommonNote()
{
    return QStringLiteral("Учебная электрическая модель с огибающей повреждения; без паразитных эффектов");
}

// Keeps one entry per type: defining a type again updates the entry instead of adding a second.
// The returned reference points into the list, so use it at once; a later append may move the
// entries and leave it dangling.
ComponentDefinition &defineAnalogPart(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                      const QString &model, const QList<PinDefinition> &pins,
                                      const QJsonObject &defaults)
{
    for (ComponentDefinition &d : catalog) {
        // An existing entry keeps its category, version and listed flag. Its note and breadboard
        // flag are reset to the common values, so a part that needs others must set them after
        // every call.
        if (d.type == type) {
            d.title = title;
            d.model = model;
            d.pins = pins;
            d.defaults = defaults;
            d.available = true;
            d.mountsOnBreadboard = true;
            d.note = analogCommonNote();
            return d;
        }
    }
    ComponentDefinition d;
    d.type = type;
    d.title = title;
    // The category for new entries only; parts that belong elsewhere replace it through the
    // returned reference.
    d.category = QStringLiteral("Силовые элементы");
    d.model = model;
    d.version = 1;
    d.pins = pins;
    d.defaults = defaults;
    d.available = true;
    d.listed = true;
    d.mountsOnBreadboard = true;
    d.note = analogCommonNote();
    catalog.append(d);
    return catalog.last();
}

// Takes the pins known for the type, or lays out a DIP package of `n` pins when there are none,
// and then labels each one. `n` matters only for that layout and must be even. Captions are found
// by pin name, so they reach only pins named by their number; others are labelled as not used.
QList<PinDefinition> dipPinsWithCaptions(const QString &type, int n, const Captions &captions)
{
    QList<PinDefinition> pins = componentPins(type);
    if (pins.isEmpty()) {
        const int half = n / 2;
        for (int i = 1; i <= n; ++i) {
            // The first half runs left to right at y = 0, the second half comes back right to left
            // at y = -30. With n = 8, pin 1 is at (0, 0), pin 4 at (30, 0), pin 5 at (30, -30) and
            // pin 8 at (0, -30).
            const QPointF offset = i <= half ? QPointF(10.0 * (i - 1), 0) : QPointF(10.0 * (n - i), -30);
            pins.append({QString::number(i), QString(), offset});
        }
    }
    // The label is the number followed by the caption, as in "1 GND — общий". This replaces any
    // label the pins came with.
    for (PinDefinition &p : pins)
        p.label = p.name + QLatin1Char(' ') + captions.value(p.name, QStringLiteral("не используется"));
    return pins;
}

// Places three legs 10 units apart at y = 40. The small package starts at x = 3, giving 3, 13 and
// 23; the power package starts at about 4.35. A list shorter than three gives empty texts, because
// value() does not fail on a missing index.
QList<PinDefinition> threePinRow(const QStringList &names, const QStringList &labels, bool power)
{
    const double start = power ? 4.347826 : 3;
    QList<PinDefinition> pins;
    for (int i = 0; i < 3; ++i)
        pins.append({names.value(i), labels.value(i), QPointF(start + 10.0 * i, 40)});
    return pins;
}

// Safe to repeat on the same list as far as entries go: a type already there is updated in place.
// The type strings identify the parts, so changing one creates a new part instead of renaming the
// old.
void appendAnalogDefinitions(QList<ComponentDefinition> &c)
{
    defineAnalogPart(c, QStringLiteral("timer-555"), QStringLiteral("Таймер 555"), QStringLiteral("analog-timer-555"),
                     dipPinsWithCaptions(QStringLiteral("timer-555"), 8, timer555Captions()), {});
    defineAnalogPart(c, QStringLiteral("timer-556"), QStringLiteral("Двойной таймер 556"),
                     QStringLiteral("analog-timer-556"),
                     dipPinsWithCaptions(QStringLiteral("timer-556"), 14, timer556Captions()), {});
    // The note is replaced after the call, since defineAnalogPart has just written the common one.
    defineAnalogPart(c, QStringLiteral("opamp"), QStringLiteral("Операционный усилитель (выводы 741)"),
                     QStringLiteral("analog-opamp"), dipPinsWithCaptions(QStringLiteral("opamp"), 8, opampCaptions()),
                     {})
        .note = QStringLiteral("Выводы 741; усиление и ограничение по питанию. Баланс, полоса и скорость "
                               "нарастания не моделируются");
    defineAnalogPart(c, QStringLiteral("comparator-lm339"), QStringLiteral("LM339"),
                     QStringLiteral("analog-comparator-lm339"),
                     dipPinsWithCaptions(QStringLiteral("comparator-lm339"), 14, lm339Captions()), {});
    defineAnalogPart(c, QStringLiteral("comparator-lm393"), QStringLiteral("LM393"),
                     QStringLiteral("analog-comparator-lm393"),
                     dipPinsWithCaptions(QStringLiteral("comparator-lm393"), 8, lm393Captions()), {});
    defineAnalogPart(c, QStringLiteral("optocoupler-4n35"), QStringLiteral("Оптрон 4N35"),
                     QStringLiteral("analog-optocoupler"),
                     dipPinsWithCaptions(QStringLiteral("optocoupler-4n35"), 6, optocouplerCaptions()), {});
    defineAnalogPart(c, QStringLiteral("transistor-npn"), QStringLiteral("Транзистор NPN"),
                     QStringLiteral("analog-bjt-npn"), bipolarRow(), {});
    defineAnalogPart(c, QStringLiteral("transistor-pnp"), QStringLiteral("Транзистор PNP"),
                     QStringLiteral("analog-bjt-pnp"), bipolarRow(), {});
    defineAnalogPart(
        c, QStringLiteral("darlington-tip120"), QStringLiteral("TIP120"), QStringLiteral("analog-darlington"),
        threePinRow(words({"B", "C", "E"}), words({"B — база", "C — коллектор", "E — эмиттер"}), true), {});
    // Each channel letter gives two parts, a small and a power package, that share one model: "n"
    // yields "mosfet-n" and "mosfet-n-depletion", both with "analog-mosfet-n". They differ in pin
    // order and note, not in the model name.
    for (const QString &letter : {QStringLiteral("n"), QStringLiteral("p")}) {
        const QString channel = letter.toUpper() + QStringLiteral("-канальный MOSFET");
        const QString model = QStringLiteral("analog-mosfet-") + letter;
        defineAnalogPart(c, QStringLiteral("mosfet-") + letter, channel, model, smallMosfetRow(), {});
        defineAnalogPart(c, QStringLiteral("mosfet-") + letter + QStringLiteral("-depletion"),
                         channel + QStringLiteral(" (силовой)"), model, powerMosfetRow(), {})
            .note = QStringLiteral("Силовой MOSFET обогащённого типа, выводы G–D–S по изображению; "
                                   "исторический id сохранён");
    }
    // Relays have no DIP layout, so each contact has its own coordinates. The breadboard flag is
    // cleared afterwards because defineAnalogPart sets it to true for each part.
    defineAnalogPart(
        c, QStringLiteral("relay-spdt"), QStringLiteral("Однополюсное реле"), QStringLiteral("analog-relay-spdt"),
        {at("coil1", "Катушка 1", 7, 7), at("coil2", "Катушка 2", 7, 37), at("COM", "COM — общий контакт", 58.5, 7),
         at("NC", "NC — замкнут без питания", 17.5, 7), at("NO", "NO — замкнут при включении", 58.5, 37)},
        numbers({{"coilVoltage", 5}, {"coilResistance", 70}}))
        .mountsOnBreadboard = false;
    defineAnalogPart(c, QStringLiteral("relay-dpdt"), QStringLiteral("Двухполюсное реле"),
                     QStringLiteral("analog-relay-dpdt"),
                     {at("coil1", "Катушка 1", 4, 4), at("coil2", "Катушка 2", 4, 38),
                      at("COM1", "COM1 — общий контакт", 40, 7), at("NC1", "NC1 — замкнут без питания", 50, 7),
                      at("NO1", "NO1 — замкнут при включении", 60, 7), at("COM2", "COM2 — общий контакт", 40, 35),
                      at("NC2", "NC2 — замкнут без питания", 50, 35), at("NO2", "NO2 — замкнут при включении", 60, 35)},
                     numbers({{"coilVoltage", 5}, {"coilResistance", 100}}))
        .mountsOnBreadboard = false;
    defineAnalogPart(c, QStringLiteral("regulator-5v"), QStringLiteral("Стабилизатор 5 В"),
                     QStringLiteral("analog-regulator"), regulatorRow(), {});
    // Both regulators have the same model, pins and empty defaults, so apart from the title only
    // the type tells 3.3 V from 5 V.
    defineAnalogPart(c, QStringLiteral("regulator-3v3"), QStringLiteral("Стабилизатор 3,3 В"),
                     QStringLiteral("analog-regulator"), regulatorRow(), {});
    defineAnalogPart(c, QStringLiteral("motor-driver-l293d"), QStringLiteral("L293D"), QStringLiteral("analog-l293d"),
                     dipPinsWithCaptions(QStringLiteral("motor-driver-l293d"), 16, l293dCaptions()), {});
    // Held in a variable because two fields change; it must not be used after the next
    // defineAnalogPart call, which may append and move the entries.
    ComponentDefinition &solar = defineAnalogPart(
        c, QStringLiteral("solar-cell"), QStringLiteral("Солнечная батарея"), QStringLiteral("analog-solar-cell"),
        {at("n", "− — минус", 73.2, 9.6), at("p", "+ — плюс", 77.6, 9.6)},
        numbers({{"illumination", 100}, {"openCircuitVoltage", 5}, {"internalResistance", 25}}));
    solar.mountsOnBreadboard = false;
    solar.category = QStringLiteral("Питание");
    // Uses the plain "resistor" model with a power rating of 5 in its defaults. The category is
    // set even when the entry already existed.
    defineAnalogPart(c, QStringLiteral("resistor-power-5w"), QStringLiteral("Резистор 5 Вт"),
                     QStringLiteral("resistor"), {at("a", "Вывод 1", 0, 0), at("b", "Вывод 2", 50, 0)},
                     numbers({{"resistance", 1000}, {"powerRating", 5}}))
        .category = QStringLiteral("Пассивные элементы");
}

} // namespace studio::arduino
