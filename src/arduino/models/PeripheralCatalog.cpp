/*
 * Builds the catalogue records of the peripheral parts, in three passes: inputs, outputs and
 * hand-driven boards. Each record starts in definePeripheral, which finds or appends it by type,
 * fills the common fields and empties its pins; the caller then adds pins and usually replaces the
 * generic note. The pin helpers look up the bounding rectangle by the record's type, so they work
 * only after definePeripheral has set it. The passes reuse one pointer into the list, and it must
 * be taken afresh for each part because an append can move the records. Pin names and default keys
 * must match those the stamp and update code looks up.
 */
#include "arduino/models/PeripheralCatalog.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/ModelFamilies.h"

#include <QRectF>

namespace studio::arduino {

namespace {

using Pins = QList<QPair<QString, QString>>;

// The titles, labels and notes are Cyrillic, so the literals must be decoded as UTF-8; a Latin-1
// conversion would garble them.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps the order of the list, which the callers turn into left-to-right or top-to-bottom places.
Pins pins(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Pins out;
    for (const auto &[name, label] : list)
        out.append({u(name), u(label)});
    return out;
}

// Offsets are in drawing units from the centre and do not scale with the rectangle, which keeps a
// fixed pitch between pins. Positive dy is downwards, so dy 15 is the lower row and -15 the upper
// one.
void addPinFromCentre(ComponentDefinition &d, const QString &name, const QString &label, double dx, double dy)
{
    const QRectF r = componentBounds(d.type);
    d.pins.append({name, label, r.center() + QPointF(dx, dy)});
}

// d is pointed at a new record before each group of pins. Using it after a later definePeripheral
// call, without assigning it again, could write through a dangling pointer.
void inputs(QList<ComponentDefinition> &c)
{
    const QString in = u("Входы");
    ComponentDefinition *d =
        &definePeripheral(c, u("slide-switch"), u("Ползунковый переключатель"), in, {{"position", 0}}, true);
    addPinRow(*d, pins({{"a", "Контакт 1"}, {"common", "Общий контакт"}, {"b", "Контакт 2"}}), true);
    d->note = u("Общий контакт соединяется с выбранной стороной; сопротивление контакта 0,05 Ом");

    // The number in the type is not always the section count: "dip-switch-2" has one section,
    // while 4 and 6 mean what they say. dipSections in the models makes the same exception, and
    // the two must agree.
    for (int entry : {2, 4, 6}) {
        const int sections = entry == 2 ? 1 : entry;
        const QString title =
            entry == 2 ? u("Односекционный DIP-переключатель") : u("DIP-переключатель ×%1").arg(sections);
        // An empty "switches" string leaves every section open; "1,3" would close the first and
        // third.
        d = &definePeripheral(c, QStringLiteral("dip-switch-%1").arg(entry), title, in, {{"switches", ""}}, true);
        for (int k = 1; k <= sections; ++k) {
            // Centres the sections at pitch 10. With four sections dx runs -15, -5, 5, 15; with
            // one it is 0.
            const double dx = 10.0 * ((k - 1) - (sections - 1) / 2.0);
            addPinFromCentre(*d, QStringLiteral("a%1").arg(k), u("Секция %1, контакт A").arg(k), dx, -15);
            addPinFromCentre(*d, QStringLiteral("b%1").arg(k), u("Секция %1, контакт B").arg(k), dx, 15);
        }
        d->note = u("Независимые пары контактов; перечисли включённые секции через запятую");
    }

    // The defaults give a photocurrent of 500 * 2e-8 = 10 µA. The models find the pins by name, so
    // listing the cathode first only decides which one is on the left.
    d = &definePeripheral(c, u("photodiode"), u("Фотодиод"), in, {{"illuminance", 500.0}, {"_sensitivity", 2e-8}},
                          true);
    addPinRow(*d, pins({{"n", "Катод −"}, {"p", "Анод +"}}), true);
    d->note = u("Фототок от освещённости, прямая диодная ветвь; без точной спектральной характеристики");

    // At the default light the collector current is 500 * 2e-6 = 1 mA, a hundred times that of the
    // photodiode.
    d = &definePeripheral(c, u("light-sensor"), u("Фототранзистор"), in,
                          {{"illuminance", 500.0}, {"_sensitivity", 2e-6}}, true);
    addPinRow(*d, pins({{"C", "Коллектор C"}, {"E", "Эмиттер E"}}), true);
    d->note = u("Освещённость управляет током коллектора; насыщение ограничивается напряжением C–E");

    // Zero force is the released state, which the model stamps as 10 megohms.
    d = &definePeripheral(c, u("impact-sensor"), u("Датчик усилия"), in, {{"force", 0.0}}, true);
    addPinRow(*d, pins({{"a", "1"}, {"b", "2"}}), true);
    d->note = u("Резистивная учебная модель датчика усилия; сопротивление уменьшается при нажатии");

    d = &definePeripheral(c, u("ir-receiver"), u("ИК-приёмник"), in, {{"active", false}}, true);
    addPinRow(*d, pins({{"OUT", "Выход, активный LOW"}, {"GND", "GND"}, {"VCC", "Питание +"}}), true);
    d->note = u("Демодулированный NEC-сигнал от пульта; требуется шаг, различающий импульсы 562,5 мкс");

    d = &definePeripheral(c, u("ultrasonic-three-pin"), u("Ультразвуковой датчик PING"), in, {{"distance", 100.0}},
                          true);
    {
        // The pins keep a fixed pitch of 10 around a point at 0.47 of the width. Neither
        // addPinRow, which centres on the rectangle, nor addPinAt, whose spacing scales with it,
        // gives that combination.
        const QRectF r = componentBounds(d->type);
        const double px = r.x() + 0.47 * r.width();
        const double y = r.y() + r.height();
        d->pins.append({u("GND"), u("GND"), QPointF(px - 10, y)});
        d->pins.append({u("VCC"), u("+5 V"), QPointF(px, y)});
        d->pins.append({u("SIG"), u("Сигнал запуска и эха"), QPointF(px + 10, y)});
    }
    d->note = u("Один SIG: импульс запуска и эхо 58,3 мкс/см; точность ограничена шагом расчёта");

    // No note is set here, so this record keeps the generic one from definePeripheral.
    d = &definePeripheral(c, u("pir"), u("PIR-датчик движения"), in, {{"motion", false}}, true);
    addPinRow(*d, pins({{"VCC", "Питание +"}, {"OUT", "Обнаружено движение"}, {"GND", "GND"}}), true);

    // The pins sit near the top edge (0.06 of the height), unlike the parts whose pins go in a
    // bottom row.
    d = &definePeripheral(c, u("soil-moisture"), u("Датчик влажности почвы"), in, {{"moisture", 50.0}}, false);
    addPinAt(*d, u("VCC"), u("Питание +"), 0.22, 0.06);
    addPinAt(*d, u("GND"), u("GND"), 0.5, 0.06);
    addPinAt(*d, u("OUT"), u("Аналоговый выход"), 0.78, 0.06);
    d->note = u("Нормированный аналоговый выход 0…VCC по влажности 0…100%; не калибровка реальной почвы");

    d = &definePeripheral(c, u("temperature-tmp36"), u("Датчик температуры TMP36"), in, {{"temperature", 25.0}}, true);
    addPinRow(*d, pins({{"VCC", "Питание 2,7…5,5 В"}, {"OUT", "Выход: 500 мВ + 10 мВ/°C"}, {"GND", "GND"}}), true);
    d->note = u("TMP36: 500 мВ при 0 °C, 10 мВ/°C; питание 2,7…5,5 В");

    d = &definePeripheral(c, u("gas-sensor"), u("Датчик газа MQ-2"), in, {{"gasResistance", 10000.0}}, false);
    // Offsets from the centre: A1, H1, B1 along the top and A2, H2, B2 along the bottom. The model
    // joins A1 to A2 and B1 to B2 and treats H1 to H2 as the heater.
    const std::pair<const char *, QPointF> gasPins[] = {{"A1", {-20, -40}}, {"H1", {0, -40}}, {"B1", {20, -40}},
                                                        {"A2", {-20, 40}},  {"H2", {0, 40}},  {"B2", {20, 40}}};
    for (const auto &[name, at] : gasPins) {
        const QString n = u(name);
        // The first letter of the name picks the label, so any heater pin must start with H.
        addPinFromCentre(*d, n, (n.startsWith(QLatin1Char('H')) ? u("Нагреватель ") : u("Электрод ")) + n, at.x(),
                         at.y());
    }
    d->note = u("Нагреватель 30 Ом, пары A и B; чувствительное сопротивление задаётся вручную, без выдуманной "
                "калибровки ppm");

    d = &definePeripheral(c, u("keypad-4x4"), u("Клавиатура 4×4"), in, {{"pressedKey", ""}}, false);
    // Eight pins in one line, rows first: j 0 to 3 give R1 to R4, and j 4 to 7 give C1 to C4
    // through j - 3. keypadContacts builds the same names from the pressed key.
    for (int j = 0; j < 8; ++j) {
        const bool row = j < 4;
        const int n = row ? j + 1 : j - 3;
        addPinAt(*d, QStringLiteral("%1%2").arg(row ? u("R") : u("C")).arg(n),
                 (row ? u("Строка %1") : u("Столбец %1")).arg(n), 0.37 + 0.036 * j, 0.98);
    }
    d->note = u("Нажатая клавиша соединяет соответствующие строку и столбец; поддерживается сканирование Keypad");
}

// Follows the same pattern as inputs, with d reassigned for each part. The order of pins here is
// their place on the drawing; the models index their own tables by name.
void outputs(QList<ComponentDefinition> &c)
{
    const QString out = u("Выходы");
    ComponentDefinition *d = &definePeripheral(c, u("led-rgb"), u("RGB-светодиод"), out,
                                               {{"commonAnode", false}, {"forwardVoltage", 2.0}}, true);
    addPinRow(*d, pins({{"R", "Красный R"}, {"COM", "Общий вывод"}, {"G", "Зелёный G"}, {"B", "Синий B"}}), true);
    d->note = u("Три независимые светодиодные ветви; общий катод или анод, для каждого канала нужен резистор");

    // 6 V and 1 W make the model a resistor of 6 * 6 / 1 = 36 ohms. The uncentred row puts the two
    // pins at one third and two thirds of the width.
    d = &definePeripheral(c, u("lamp"), u("Лампа"), out, {{"nominalVoltage", 6.0}, {"power", 1.0}}, false);
    addPinRow(*d, pins({{"p", "1"}, {"n", "2"}}), false);
    d->note = u("Яркость по мощности; учебная модель перегорания при перегрузке");

    // The four motor kinds share one electrical model, so they share the defaults, "encoderPulses"
    // included; the encoder outputs are driven just for the last kind.
    const std::pair<const char *, const char *> motors[] = {{"vibration-motor", "Вибропривод"},
                                                            {"dc-motor", "Двигатель постоянного тока"},
                                                            {"gearmotor", "Мотор-редуктор"},
                                                            {"encoder-motor", "Двигатель с энкодером"}};
    for (const auto &[type, title] : motors) {
        const QString t = u(type);
        // The gearmotor differs only in its no-load speed, 200 instead of 3000 turns per minute.
        const QJsonObject defaults{{"nominalVoltage", 6.0},
                                   {"windingResistance", 20.0},
                                   {"noLoadRpm", t == QLatin1String("gearmotor") ? 200.0 : 3000.0},
                                   {"timeConstant", 0.1},
                                   {"encoderPulses", 20}};
        d = &definePeripheral(c, t, u(title), out, defaults, false);
        d->note = u("Обмотка, противо-ЭДС и разгон; обороты по напряжению, без механической нагрузки");
        // A motor without an encoder needs two pins and is finished here; the rest of the loop
        // body adds the six pins of the encoder version.
        if (t != QLatin1String("encoder-motor")) {
            addPinRow(*d, pins({{"p", "Двигатель +"}, {"n", "Двигатель −"}}), false);
            continue;
        }
        const Pins encoder = pins({{"p", "Двигатель +"},
                                   {"n", "Двигатель −"},
                                   {"VCC", "Питание энкодера"},
                                   {"GND", "GND"},
                                   {"A", "Энкодер A"},
                                   {"B", "Энкодер B"}});
        // Six pins at steps of 0.166 of the width, from 0.08 to 0.91.
        for (int j = 0; j < encoder.size(); ++j)
            addPinAt(*d, encoder[j].first, encoder[j].second, 0.08 + 0.166 * j, 0.95);
        // Extends the note assigned at the top of the loop body, so it must stay after that
        // assignment.
        d->note += u("; квадратурные A/B при питании энкодера");
    }

    // The two pulse widths, in microseconds, are the ends of the travel: with these defaults 1500
    // lands at 90 degrees.
    d = &definePeripheral(c, u("micro-servo"), u("Микросервопривод"), out,
                          {{"minimumPulse", 1000.0}, {"maximumPulse", 2000.0}}, false);
    addPinAt(*d, u("GND"), u("GND"), 0.25, 0.02);
    addPinAt(*d, u("VCC"), u("Питание +5 В"), 0.5, 0.02);
    addPinAt(*d, u("SIG"), u("Управляющий импульс"), 0.75, 0.02);
    d->note = u("Положение по длительности реального импульса SIG; 1000…2000 мкс = 0…180°, без нагрузки");

    d = &definePeripheral(c, u("piezo"), u("Пьезоэлемент"), out, {}, true);
    addPinRow(*d, pins({{"p", "+"}, {"n", "−"}}), true);
    d->note = u("Высокоомная нагрузка; частота реального сигнала отображается числом, звук в этой модели не "
                "воспроизводится");

    // Adds no pins: the remote acts through light, and definePeripheral has left the list empty.
    d = &definePeripheral(c, u("ir-remote"), u("ИК-пульт"), out,
                          {{"transmitting", false}, {"address", 0}, {"command", 69}}, false);
    d->note = u("Оптический источник NEC: адрес и код кнопки, удержание повторяет полный кадр; электрических "
                "выводов нет");

    d = &definePeripheral(c, u("seven-segment"), u("Семисегментный индикатор"), out,
                          {{"commonAnode", false}, {"forwardVoltage", 2.0}}, true);
    // Both arrays run left to right, and entries with the same index share a column. Index 2 gives
    // x = 0 with COM1 below and COM2 above; the model ties those two together.
    const char *bottom[] = {"e", "d", "COM1", "c", "dp"};
    const char *top[] = {"g", "f", "COM2", "a", "b"};
    for (int k = 0; k < 5; ++k) {
        for (const auto &[name, dy] : {std::pair{bottom[k], 30.0}, std::pair{top[k], -30.0}}) {
            const QString n = u(name);
            addPinFromCentre(*d, n, n.startsWith(QLatin1String("COM")) ? u("Общий вывод") : u("Сегмент ") + n,
                             -20 + 10.0 * k, dy);
        }
    }
    d->note = u("Семь LED-сегментов и точка, два общих контакта; общий катод или анод");

    // The values repeat the pin names of the two I2C parts below, so a renamed pin must be changed
    // here as well. Each part takes a copy and adds its address, which leaves this object
    // unchanged for the next.
    const QJsonObject busPins{{"_i2cSda", "SDA"}, {"_i2cScl", "SCL"}, {"_i2cVcc", "VCC"}, {"_i2cGround", "GND"}};
    QJsonObject htDefaults = busPins;
    // 112 is 0x70, the same number deviceAddress falls back to for this display.
    htDefaults.insert(u("address"), 112);
    d = &definePeripheral(c, u("seven-segment-four"), u("Четырёхразрядный индикатор HT16K33"), out, htDefaults, false);
    const Pins htPins = pins({{"VCC", "Питание +5 В"}, {"GND", "GND"}, {"SDA", "SDA"}, {"SCL", "SCL"}});
    for (int j = 0; j < htPins.size(); ++j)
        addPinAt(*d, htPins[j].first, htPins[j].second, 0.414 + 0.05 * j, 0.04);
    d->note = u("HT16K33 I²C: адрес 0x70, RAM и команды включения/яркости; необходим захват каждого фронта шины");

    d = &definePeripheral(c, u("lcd-16x2"), u("LCD 16×2"), out, {}, false);
    // Sixteen pins in connector order: six supply and control pins, D0 to D7, then the backlight
    // pair. The position follows from the index, so inserting a pin shifts all that come after it.
    Pins lcdPins = pins({{"VSS", "GND"},
                         {"VDD", "+5 V"},
                         {"VO", "Контраст VO"},
                         {"RS", "Команда/данные RS"},
                         {"RW", "Чтение/запись RW"},
                         {"E", "Строб E"}});
    for (int k = 0; k < 8; ++k)
        lcdPins.append({QStringLiteral("D%1").arg(k), QStringLiteral("D%1").arg(k)});
    lcdPins += pins({{"A", "Подсветка +"}, {"K", "Подсветка −"}});
    for (int j = 0; j < lcdPins.size(); ++j)
        addPinAt(*d, lcdPins[j].first, lcdPins[j].second, 0.09 + 0.0313 * j, 0.035);
    d->note = u("HD44780: реальные E/RS/RW и 4/8 бит, DDRAM/CGRAM; точная форма символов и длительность busy не "
                "моделируются");

    QJsonObject lcdDefaults = busPins;
    // 39 is 0x27, matching the fallback of deviceAddress for the backpack.
    lcdDefaults.insert(u("address"), 39);
    d = &definePeripheral(c, u("lcd-16x2-i2c"), u("LCD 16×2 с I²C-переходником"), out, lcdDefaults, false);
    const Pins backpack = pins({{"GND", "GND"}, {"VCC", "+5 V"}, {"SDA", "SDA"}, {"SCL", "SCL"}});
    // The four pins run down the left edge: x is fixed at 0.005 and y goes from 0.2 to 0.41 of the
    // height.
    for (int j = 0; j < backpack.size(); ++j)
        addPinAt(*d, backpack[j].first, backpack[j].second, 0.005, 0.2 + 0.07 * j);
    d->note = u("PCF8574 backpack 0x27: P0 RS, P1 RW, P2 E, P3 подсветка, P4…P7 D4…D7; захват каждого фронта I²C");
}

// These records carry one "output" parameter for each signal pin. The value -1 leaves the pin
// undriven, 0 drives it low and 1 high, so a new board loads nothing until the user sets a pin.
void boards(QList<ComponentDefinition> &c)
{
    const QString cat = u("Платы");
    const QString boardNote = u("Ручная плата выводов 3 В: −1 = вход, 0/1 = выход. ARM-прошивка micro:bit здесь не "
                                "исполняется");
    QJsonObject microbit{{"usbPowered", true}};
    // Only P0 to P2 exist on the bare board. The model still walks P0 to P20, and an absent
    // parameter counts as undriven.
    for (int n = 0; n <= 2; ++n)
        microbit.insert(QStringLiteral("output%1").arg(n), -1);
    ComponentDefinition *d =
        &definePeripheral(c, u("microbit"), u("micro:bit — ручное управление выводами"), cat, microbit, false);
    const std::pair<const char *, double> microbitPins[] = {
        {"P0", 0.075}, {"P1", 0.272}, {"P2", 0.5}, {"3V", 0.725}, {"GND", 0.925}};
    for (const auto &[name, fx] : microbitPins)
        addPinAt(*d, u(name), u(name), fx, 0.965);
    d->note = boardNote;

    // P0 to P16, then P19 and P20: 17 and 18 are left out. The list makes both the defaults and
    // the pins, so the two cannot drift apart.
    QList<int> signalPins;
    for (int n = 0; n <= 16; ++n)
        signalPins.append(n);
    signalPins << 19 << 20;
    QJsonObject breakout{{"usbPowered", true}};
    for (int n : signalPins)
        breakout.insert(QStringLiteral("output%1").arg(n), -1);
    d = &definePeripheral(c, u("microbit-breakout"), u("micro:bit с переходником — ручное управление выводами"), cat,
                          breakout, false);
    // The fractions are written over a drawing of 350 by 210 with a pitch of 12, which puts P0 at
    // 84/350 and the last signal pin, P20, at 300/350.
    const double fy = 200.0 / 210;
    addPinAt(*d, u("GND"), u("GND"), 48.0 / 350, fy);
    // Pin names must differ while labels may repeat. The model joins this pin to GND through 0.01
    // ohm.
    addPinAt(*d, u("GND2"), u("GND"), 60.0 / 350, fy);
    addPinAt(*d, u("3V"), u("3V"), 72.0 / 350, fy);
    for (int m = 0; m < signalPins.size(); ++m) {
        const QString name = QStringLiteral("P%1").arg(signalPins[m]);
        addPinAt(*d, name, name, (84.0 + 12 * m) / 350, fy);
    }
    d->note = boardNote;

    // Pins 8 and 4 are just the starting choice of supply and ground; the user may pick others,
    // but the model needs two different pins.
    QJsonObject attiny{{"powerPin", 8}, {"groundPin", 4}};
    for (int n = 1; n <= 8; ++n)
        attiny.insert(QStringLiteral("output%1").arg(n), -1);
    d = &definePeripheral(c, u("attiny-unspecified"), u("ATtiny — ручная проверка 8 выводов"), cat, attiny, true);
    // Numbers the pins as on a dual in-line package: 1 to 4 left to right below, 8 to 5 left to
    // right above. For n = 1 both pins get dx -15, and 9 - n gives 8.
    for (int n = 1; n <= 4; ++n) {
        const double dx = 10.0 * (n - 2.5);
        addPinFromCentre(*d, QString::number(n), u("Вывод %1").arg(n), dx, 15);
        addPinFromCentre(*d, QString::number(9 - n), u("Вывод %1").arg(9 - n), dx, -15);
    }
    d->note = u("Маркировка ATtiny не задана: только ручная проверка выводов. Питание/земля выбираются явно; "
                "прошивка не исполняется");
}

} // namespace

// The returned reference points into the list and stays good until the next append, so finish one
// record before defining another.
ComponentDefinition &definePeripheral(QList<ComponentDefinition> &catalog, const QString &type, const QString &title,
                                      const QString &category, const QJsonObject &defaults, bool mountsOnBreadboard)
{
    ComponentDefinition *d = nullptr;
    for (ComponentDefinition &existing : catalog) {
        if (existing.type == type) {
            d = &existing;
            break;
        }
    }
    if (!d) {
        catalog.append(ComponentDefinition());
        d = &catalog.last();
        // Set for a new record only; a reused one keeps its version along with any field not
        // assigned below.
        d->version = 1;
    }
    d->type = type;
    d->title = title;
    d->category = category;
    // isPeripheral in the models recognises the family by this prefix, so a changed prefix would
    // leave these parts without stamps and updates.
    d->model = QStringLiteral("peripheral-") + type;
    d->available = true;
    d->mountsOnBreadboard = mountsOnBreadboard;
    d->defaults = defaults;
    d->note = QStringLiteral("Учебная электрическая модель; параметры среды задаются вручную");
    // The pin helpers append. Without this a reused record would keep its former pins ahead of the
    // new ones.
    d->pins.clear();
    return *d;
}

// Centred, three pins land at -10, 0 and 10 from the middle and two at -5 and 5. Spread, n pins
// split the width into n + 1 equal gaps, so two pins on a width of 90 sit at 30 and 60. An empty
// list adds nothing.
void addPinRow(ComponentDefinition &d, const QList<QPair<QString, QString>> &pins, bool centred)
{
    const QRectF r = componentBounds(d.type);
    const int n = int(pins.size());
    for (int i = 0; i < n; ++i) {
        const double x = centred ? r.center().x() + 10 * (i - (n - 1) / 2.0) : r.x() + (i + 1) * r.width() / (n + 1);
        d.pins.append({pins[i].first, pins[i].second, QPointF(x, r.y() + r.height())});
    }
}

// (0, 0) is the top left corner and (1, 1) the bottom right. The pin moves with the size of the
// rectangle, unlike one placed by addPinFromCentre.
void addPinAt(ComponentDefinition &d, const QString &name, const QString &label, double fx, double fy)
{
    const QRectF r = componentBounds(d.type);
    d.pins.append({name, label, QPointF(r.x() + fx * r.width(), r.y() + fy * r.height())});
}

// The order of the calls sets the order of newly appended records; a record that already existed
// keeps its place. Running it again on the same list adds no duplicates.
void appendPeripheralDefinitions(QList<ComponentDefinition> &catalog)
{
    inputs(catalog);
    outputs(catalog);
    boards(catalog);
}

} // namespace studio::arduino
