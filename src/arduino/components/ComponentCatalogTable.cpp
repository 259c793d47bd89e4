// The catalogue's base table: 122 kinds in palette order, 33 of them
// simulated from the start and the rest planned (no model yet).
#include "arduino/components/BoardDefinitions.h"
#include "arduino/components/ComponentDefinition.h"

namespace studio::arduino {

namespace {

using Pins = QList<PinDefinition>;

// An omitted or empty label falls back to the name, so a pin cannot be given a blank label through
// this helper.
PinDefinition pin(const QString &name, double x, double y, const QString &label = QString())
{
    return {name, label.isEmpty() ? name : label, QPointF(x, y)};
}

// Writes to the last row, so it must follow directly after the append it belongs to; a row
// inserted between the two would take the note. The list must not be empty, since last() requires
// an element.
void setNote(QList<ComponentDefinition> &c, const QString &note)
{
    c.last().note = note;
}

// Adds 7 of the table's 122 rows, all of them simulated. Adding or removing a row changes the
// totals stated at the top.
void passiveRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Пассивные элементы");
    // The rows share two pin sets. Only the resistor uses a and b; the other two-terminal parts
    // here use p and n, including the plain capacitor, which has no polarity.
    const Pins ab = twoTerminalPins(QStringLiteral("a"), QStringLiteral("b"));
    const Pins pn = twoTerminalPins(QStringLiteral("p"), QStringLiteral("n"));
    appendComponent(c, QStringLiteral("resistor"), QStringLiteral("Резистор"), cat, QStringLiteral("resistor"), ab,
                    {{QStringLiteral("resistance"), 1000}});
    appendComponent(c, QStringLiteral("capacitor"), QStringLiteral("Конденсатор"), cat, QStringLiteral("capacitor"), pn,
                    {{QStringLiteral("capacitance"), 0.000001}});
    // Passes the same "capacitor" key as the row above and differs in its defaults: polarized is
    // true and the capacitance is a hundred times larger.
    appendComponent(c, QStringLiteral("capacitor-polarized"), QStringLiteral("Поляризованный конденсатор"), cat,
                    QStringLiteral("capacitor"), pn,
                    {{QStringLiteral("capacitance"), 0.0001}, {QStringLiteral("polarized"), true}});
    appendComponent(c, QStringLiteral("diode"), QStringLiteral("Диод"), cat, QStringLiteral("diode"), pn,
                    {{QStringLiteral("forwardVoltage"), 0.7}});
    setNote(c, QStringLiteral("Кусочно-линейная модель; обратный пробой не моделируется"));
    appendComponent(c, QStringLiteral("zener"), QStringLiteral("Стабилитрон"), cat, QStringLiteral("zener"), pn,
                    {{QStringLiteral("forwardVoltage"), 0.7},
                     {QStringLiteral("zenerVoltage"), 5.1},
                     {QStringLiteral("onResistance"), 10}});
    setNote(c, QStringLiteral("Кусочно-линейная модель прямой проводимости и обратного пробоя"));
    appendComponent(c, QStringLiteral("inductor"), QStringLiteral("Индуктивность"), cat, QStringLiteral("inductor"), pn,
                    {{QStringLiteral("inductance"), 0.001}});
    setNote(c, QStringLiteral("Идеальная катушка; неявный Эйлер, без насыщения и потерь сердечника"));
    // The only part here with a single pin. Its name gnd is also the one builtInPins uses for this
    // kind, and it has no default values.
    appendComponent(c, QStringLiteral("ground"), QStringLiteral("Общий провод (GND)"), cat, QStringLiteral("ground"),
                    {pin(QStringLiteral("gnd"), 40, 0, QStringLiteral("GND"))}, {});
}

// Adds 21 rows, 5 of them simulated: the button, the switch, the potentiometer and the two
// resistive sensors.
void inputRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Входы");
    const Pins ab = twoTerminalPins(QStringLiteral("a"), QStringLiteral("b"));
    // Pins a and a2 sit on the left at x = 0, b and b2 on the right at x = 100. The labels 1 to 4
    // follow that order, and the note refers to them, so relabelling a pin means rewriting the
    // note. The row shares the "switch" key and the closed value with the plain switch below.
    appendComponent(c, QStringLiteral("button"), QStringLiteral("Кнопка (4 вывода)"), cat, QStringLiteral("switch"),
                    {pin(QStringLiteral("a"), 0, 15, QStringLiteral("1")),
                     pin(QStringLiteral("a2"), 0, 55, QStringLiteral("2")),
                     pin(QStringLiteral("b"), 100, 15, QStringLiteral("3")),
                     pin(QStringLiteral("b2"), 100, 55, QStringLiteral("4"))},
                    {{QStringLiteral("closed"), false}});
    setNote(c, QStringLiteral("Внутренние пары 1–2 и 3–4; нажатие соединяет стороны"));
    // Reaches the button through last(), as setNote does, and so must also stay ahead of the next
    // append.
    c.last().libraries = {QStringLiteral("EncButton")};
    appendComponent(c, QStringLiteral("switch"), QStringLiteral("Переключатель"), cat, QStringLiteral("switch"), ab,
                    {{QStringLiteral("closed"), false}});
    appendPlannedComponent(c, QStringLiteral("slide-switch"), QStringLiteral("Ползунковый переключатель (3 контакта)"),
                           cat);
    appendComponent(c, QStringLiteral("potentiometer"), QStringLiteral("Потенциометр"), cat,
                    QStringLiteral("potentiometer"),
                    {pin(QStringLiteral("a"), 0, 40, QStringLiteral("1")),
                     pin(QStringLiteral("w"), 50, 0, QStringLiteral("движок")),
                     pin(QStringLiteral("b"), 100, 40, QStringLiteral("3"))},
                    {{QStringLiteral("resistance"), 10000}, {QStringLiteral("position"), 0.5}});
    // The titles are Cyrillic in narrow strings, so they have to go through fromUtf8; fromLatin1
    // would turn each byte into a character of its own.
    const std::pair<const char *, const char *> sensors[] = {{"photoresistor", "Фоторезистор"},
                                                             {"flex-sensor", "Датчик изгиба"}};
    for (const auto &[type, title] : sensors) {
        // Both sensors reuse the "resistor" key with a default of 10000, ten times that of the
        // resistor row. The note is set inside the loop so that each of the two receives it.
        appendComponent(c, QString::fromUtf8(type), QString::fromUtf8(title), cat, QStringLiteral("resistor"), ab,
                        {{QStringLiteral("resistance"), 10000}});
        setNote(c, QStringLiteral("Резистивный эквивалент: сопротивление задаётся вручную"));
    }
    // The ir-remote row in outputRows lists the same two libraries separately, so a change here
    // does not reach it.
    const QStringList ir{QStringLiteral("IRremote"), QStringLiteral("NecDecoder")};
    appendPlannedComponent(c, QStringLiteral("photodiode"), QStringLiteral("Фотодиод"), cat);
    appendPlannedComponent(c, QStringLiteral("light-sensor"), QStringLiteral("Световой датчик"), cat);
    appendPlannedComponent(c, QStringLiteral("impact-sensor"), QStringLiteral("Датчик удара"), cat);
    appendPlannedComponent(c, QStringLiteral("ir-receiver"), QStringLiteral("ИК-приёмник"), cat, ir);
    appendPlannedComponent(c, QStringLiteral("ultrasonic-hcsr04"),
                           QStringLiteral("Ультразвуковой HC-SR04 (4 контакта)"), cat, {QStringLiteral("GyverPing")});
    appendPlannedComponent(c, QStringLiteral("ultrasonic-three-pin"),
                           QStringLiteral("Ультразвуковой датчик (3 контакта)"), cat);
    appendPlannedComponent(c, QStringLiteral("pir"), QStringLiteral("PIR-датчик движения"), cat);
    appendPlannedComponent(c, QStringLiteral("soil-moisture"), QStringLiteral("Датчик влажности почвы"), cat);
    appendPlannedComponent(c, QStringLiteral("tilt-sensor"), QStringLiteral("Датчик наклона"), cat,
                           {QStringLiteral("EncButton")});
    appendPlannedComponent(c, QStringLiteral("temperature-tmp36"), QStringLiteral("Датчик температуры TMP36"), cat);
    appendPlannedComponent(c, QStringLiteral("gas-sensor"), QStringLiteral("Датчик газа"), cat);
    appendPlannedComponent(c, QStringLiteral("keypad-4x4"), QStringLiteral("Клавиатура 4×4"), cat,
                           {QStringLiteral("Keypad"), QStringLiteral("GyverKey")});
    // Builds dip-switch-2, dip-switch-4 and dip-switch-6. The lead drawing in
    // ComponentAppearance.cpp recognises the family by the prefix "dip-switch-", so a new size
    // gets its stubs without a change there, but a new prefix would not.
    for (int n : {2, 4, 6})
        appendPlannedComponent(c, QStringLiteral("dip-switch-%1").arg(n),
                               QStringLiteral("DIP-переключатель ×%1").arg(n), cat, {QStringLiteral("EncButton")});
}

// Adds 25 rows, of which only the LED is simulated. Several type names, among them micro-servo,
// dc-motor and piezo, are compared literally in componentPaintBounds, so renaming one here alone
// would lose its extra paint area.
void outputRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Выходы");
    // A two-terminal part like the diode, with p and n pins, but with a forwardVoltage of 2
    // instead of 0.7 and a colour kept as text.
    appendComponent(c, QStringLiteral("led"), QStringLiteral("Светодиод"), cat, QStringLiteral("led"),
                    twoTerminalPins(QStringLiteral("p"), QStringLiteral("n")),
                    {{QStringLiteral("forwardVoltage"), 2}, {QStringLiteral("color"), QStringLiteral("#e44141")}});
    setNote(c, QStringLiteral("Яркость по току; учебная модель повреждения при перегрузке"));
    const QStringList pixels{QStringLiteral("Adafruit NeoPixel"), QStringLiteral("microLED")};
    const QStringList motor{QStringLiteral("GyverMotor2")};
    appendPlannedComponent(c, QStringLiteral("led-rgb"), QStringLiteral("RGB-светодиод (4 вывода)"), cat);
    appendPlannedComponent(c, QStringLiteral("lamp"), QStringLiteral("Лампа"), cat);
    appendPlannedComponent(c, QStringLiteral("neopixel"), QStringLiteral("NeoPixel"), cat, pixels);
    // Each size becomes a row of its own, so the list {12, 16, 24} yields neopixel-ring-12,
    // neopixel-ring-16 and neopixel-ring-24. The strips below follow the same pattern with seven
    // sizes.
    for (int n : {12, 16, 24})
        appendPlannedComponent(c, QStringLiteral("neopixel-ring-%1").arg(n),
                               QStringLiteral("Кольцо NeoPixel ×%1").arg(n), cat, pixels);
    for (int n : {4, 6, 8, 10, 12, 16, 20})
        appendPlannedComponent(c, QStringLiteral("neopixel-strip-%1").arg(n),
                               QStringLiteral("Полоса NeoPixel ×%1").arg(n), cat, pixels);
    appendPlannedComponent(c, QStringLiteral("vibration-motor"), QStringLiteral("Вибропривод"), cat);
    appendPlannedComponent(c, QStringLiteral("dc-motor"), QStringLiteral("Двигатель постоянного тока"), cat, motor);
    appendPlannedComponent(c, QStringLiteral("gearmotor"), QStringLiteral("Мотор-редуктор"), cat, motor);
    appendPlannedComponent(c, QStringLiteral("encoder-motor"), QStringLiteral("Двигатель с энкодером"), cat, motor);
    appendPlannedComponent(c, QStringLiteral("micro-servo"), QStringLiteral("Микросервопривод"), cat,
                           {QStringLiteral("Servo"), QStringLiteral("ServoSmooth")});
    appendPlannedComponent(c, QStringLiteral("piezo"), QStringLiteral("Пьезоэлемент"), cat);
    appendPlannedComponent(c, QStringLiteral("ir-remote"), QStringLiteral("ИК-пульт"), cat,
                           {QStringLiteral("IRremote"), QStringLiteral("NecDecoder")});
    // The lead stubs are drawn for the exact name "seven-segment", so the four-digit kind below is
    // not covered by that rule despite its similar name.
    appendPlannedComponent(c, QStringLiteral("seven-segment"), QStringLiteral("Семисегментный индикатор"), cat,
                           {QStringLiteral("GyverSegment")});
    appendPlannedComponent(c, QStringLiteral("seven-segment-four"), QStringLiteral("Четырёхразрядный индикатор"), cat,
                           {QStringLiteral("SevSeg"), QStringLiteral("GyverSegment")});
    appendPlannedComponent(c, QStringLiteral("lcd-16x2"), QStringLiteral("LCD 16×2 (параллельный)"), cat,
                           {QStringLiteral("LiquidCrystal")});
    appendPlannedComponent(c, QStringLiteral("lcd-16x2-i2c"), QStringLiteral("LCD 16×2 (I2C-backpack)"), cat,
                           {QStringLiteral("LiquidCrystal_I2C"), QStringLiteral("GyverLCD")});
}

// Adds 7 rows, 4 of them simulated. Those four share the "voltage-source" key and the p and n pins
// and differ in their voltage.
void powerRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Питание");
    const Pins pn = twoTerminalPins(QStringLiteral("p"), QStringLiteral("n"));
    appendComponent(c, QStringLiteral("voltage-source"), QStringLiteral("Регулируемый источник питания"), cat,
                    QStringLiteral("voltage-source"), pn, {{QStringLiteral("voltage"), 5}});
    // The type spells the voltage by hand while the title is formatted from the number, so both
    // must be kept in step. QString::number writes 1.5 with a point whatever the locale.
    const std::pair<const char *, double> batteries[] = {{"battery-9v", 9}, {"battery-1v5", 1.5}, {"battery-3v", 3}};
    for (const auto &[type, volts] : batteries) {
        appendComponent(c, QString::fromLatin1(type), QStringLiteral("Батарея %1 В").arg(QString::number(volts)), cat,
                        QStringLiteral("voltage-source"), pn, {{QStringLiteral("voltage"), volts}});
        setNote(c, QStringLiteral("Идеальный источник постоянного напряжения"));
    }
    // These three stay planned and get no voltage. The names potato-battery and lemon-battery do
    // not begin with "battery-", so the prefix that bars the real batteries from the lead search
    // does not catch them.
    appendPlannedComponent(c, QStringLiteral("solar-cell"), QStringLiteral("Солнечная батарея"), cat);
    appendPlannedComponent(c, QStringLiteral("potato-battery"), QStringLiteral("Батарея из картофеля"), cat);
    appendPlannedComponent(c, QStringLiteral("lemon-battery"), QStringLiteral("Батарея из лимона"), cat);
}

// Adds 9 rows. The three breadboards and three Arduino boards arrive as finished definitions and
// are appended directly; the other three are planned.
void boardRows(QList<ComponentDefinition> &c)
{
    c.append(
        breadboardDefinition(QStringLiteral("breadboard-mini"), QStringLiteral("Малая макетная плата"), 17, false));
    c.append(
        breadboardDefinition(QStringLiteral("breadboard-half"), QStringLiteral("Средняя макетная плата"), 30, true));
    c.append(
        breadboardDefinition(QStringLiteral("breadboard-full"), QStringLiteral("Большая макетная плата"), 63, true));
    c.append(boardDefinition(QStringLiteral("arduino-uno"), QStringLiteral("Arduino Uno R3"), 14, 6,
                             QStringLiteral("atmega328p"), QStringLiteral("arduino:avr:uno")));
    // The last argument is a fully qualified board name in the Arduino tools' form. Its cpu option
    // is the tools' own identifier, atmega328, which differs from the chip name atmega328p before
    // it, so the two are not to be made alike.
    c.append(boardDefinition(QStringLiteral("arduino-nano"), QStringLiteral("Arduino Nano (ATmega328P)"), 14, 8,
                             QStringLiteral("atmega328p"), QStringLiteral("arduino:avr:nano:cpu=atmega328")));
    c.append(boardDefinition(QStringLiteral("arduino-mega"), QStringLiteral("Arduino Mega 2560"), 54, 16,
                             QStringLiteral("atmega2560"), QStringLiteral("arduino:avr:mega:cpu=atmega2560")));
    const QString cat = QStringLiteral("Платы");
    // Shared by the two micro:bit rows. It is set after each of them, because setNote reaches one
    // row at a time.
    const QString undefinedModel = QStringLiteral("В исходном каталоге; модель и программирование требуют определения");
    appendPlannedComponent(c, QStringLiteral("microbit"), QStringLiteral("micro:bit"), cat);
    setNote(c, undefinedModel);
    appendPlannedComponent(c, QStringLiteral("microbit-breakout"), QStringLiteral("micro:bit с переходной платой"),
                           cat);
    setNote(c, undefinedModel);
    // This exact type name is one of the two that searchesLeadsInImage allows more than 4 pins, so
    // it has to be changed in both places.
    appendPlannedComponent(c, QStringLiteral("attiny-unspecified"), QStringLiteral("ATtiny (модель не определена)"),
                           cat);
    setNote(c, QStringLiteral("Точная маркировка и поддержка программирования не определены"));
}

// Adds 4 rows, all simulated. Electrical figures in the notes are plain text for the reader, so a
// changed model value needs its note changed by hand.
void instrumentRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Приборы");
    const Pins pn = twoTerminalPins(QStringLiteral("p"), QStringLiteral("n"));
    // Starts out measuring voltage. The note names "current" as the other value of mode.
    appendComponent(c, QStringLiteral("multimeter"), QStringLiteral("Мультиметр"), cat, QStringLiteral("multimeter"),
                    pn, {{QStringLiteral("mode"), QStringLiteral("voltage")}});
    setNote(c, QStringLiteral("Напряжение: вход 10 МОм; ток: шунт 0,01 Ом (mode voltage/current)"));
    appendComponent(c, QStringLiteral("ammeter"), QStringLiteral("Амперметр"), cat, QStringLiteral("ammeter"), pn, {});
    setNote(c, QStringLiteral("Последовательное включение; шунт 0,01 Ом"));
    // With the amplitude taken as a peak value, the defaults swing between 2.5 - 2.5 = 0 and 2.5 +
    // 2.5 = 5 V. The 50 of outputResistance is repeated in the note.
    appendComponent(c, QStringLiteral("signal-generator"), QStringLiteral("Генератор сигналов"), cat,
                    QStringLiteral("signal-generator"), pn,
                    {{QStringLiteral("frequency"), 1},
                     {QStringLiteral("amplitude"), 2.5},
                     {QStringLiteral("offset"), 2.5},
                     {QStringLiteral("waveform"), QStringLiteral("sine")},
                     {QStringLiteral("outputResistance"), 50}});
    setNote(c, QStringLiteral("sine/square/triangle; частота в Гц, амплитуда и смещение в В, выход 50 Ом"));
    appendComponent(c, QStringLiteral("oscilloscope"), QStringLiteral("Осциллограф (пробник)"), cat,
                    QStringLiteral("oscilloscope"), pn, {});
    setNote(c, QStringLiteral("Вход 1 МОм; напряжение на каждом шаге расчёта; полоса ограничена шагом"));
}

// Adds rows that need only a type and a title under one shared category. A planned part that names
// a library has to be appended on its own, as motor-driver-l293d is. Strings are read as UTF-8,
// which also suits the plain ASCII type names.
void plannedGroup(QList<ComponentDefinition> &c, const QString &cat,
                  std::initializer_list<std::pair<const char *, const char *>> rows)
{
    for (const auto &[type, title] : rows)
        appendPlannedComponent(c, QString::fromUtf8(type), QString::fromUtf8(title), cat);
}

// Adds 28 rows: 6 simulated gates, 20 planned chips from a list of names and 2 planned chips
// written out because they name libraries.
void logicRows(QList<ComponentDefinition> &c)
{
    const QString cat = QStringLiteral("Логика");
    const std::pair<const char *, const char *> gates[] = {
        {"and", "И"}, {"or", "ИЛИ"}, {"not", "НЕ"}, {"nand", "И-НЕ"}, {"nor", "ИЛИ-НЕ"}, {"xor", "Исключающее ИЛИ"}};
    for (const auto &[key, name] : gates) {
        // The result, such as "logic-and", serves both as the type and as the key that the other
        // rows pass in the same position. builtInOutline and builtInPins recognise the gates by
        // the "logic-" prefix.
        const QString type = QStringLiteral("logic-") + QLatin1String(key);
        Pins pins{pin(QStringLiteral("A"), 0, 20)};
        // qstrcmp compares the text; a plain comparison of two const char pointers would compare
        // addresses. The inverter gets no B pin, and its other pins keep the same places as on the
        // two-input gates.
        if (qstrcmp(key, "not") != 0)
            pins.append(pin(QStringLiteral("B"), 0, 60));
        // The order A, B, Y, VCC, GND matches that of builtInPins for the same kinds, although the
        // coordinates differ.
        pins.append(pin(QStringLiteral("Y"), 100, 40));
        pins.append(pin(QStringLiteral("VCC"), 35, 0));
        pins.append(pin(QStringLiteral("GND"), 65, 80));
        appendComponent(c, type, QStringLiteral("Логический элемент ") + QString::fromUtf8(name), cat, type, pins,
                        {{QStringLiteral("threshold"), 2.5}});
        setNote(c, QStringLiteral("Идеальная логика с питанием; не корпус конкретной ИС"));
    }
    for (const char *name :
         {"74HC00", "74HC02", "74HC08", "74HC32", "74HC86", "74HC04", "74HC14", "74HC132", "74HC10",   "74HC11",
          "74HC27", "74HC21", "74HC20", "74HC73", "74HC74", "74HC75", "74HC93", "74HC283", "74HC4017", "CD4511"}) {
        const QString title = QString::fromLatin1(name);
        // The type is the title in lower case behind "ic-": 74HC00 becomes ic-74hc00 and CD4511
        // becomes ic-cd4511. Putting 74HC595 into the list as well would create the type of the
        // row below a second time.
        appendPlannedComponent(c, QStringLiteral("ic-") + title.toLower(), title, cat);
    }
    appendPlannedComponent(c, QStringLiteral("ic-74hc595"), QStringLiteral("Сдвиговый регистр 74HC595"), cat,
                           {QStringLiteral("GyverShift")});
    appendPlannedComponent(c, QStringLiteral("ic-pcf8574"), QStringLiteral("Расширитель портов PCF8574"), cat,
                           {QStringLiteral("PCF8574")});
}

} // namespace

// Appends to whatever the list already holds and does not clear it, so a second call would
// duplicate each type. The calls run in palette order, so moving one moves its whole group. The
// groups add 7, 21, 25, 7, 9, 4, 6, 13, 2 and 28 rows, 122 in all.
void appendCatalogTable(QList<ComponentDefinition> &c)
{
    passiveRows(c);
    inputRows(c);
    outputRows(c);
    powerRows(c);
    boardRows(c);
    instrumentRows(c);
    plannedGroup(c, QStringLiteral("Аналоговые ИС"),
                 {{"timer-555", "Таймер 555"},
                  {"timer-556", "Двойной таймер 556"},
                  {"opamp", "Операционный усилитель"},
                  {"comparator-lm339", "Компаратор LM339"},
                  {"comparator-lm393", "Компаратор LM393"},
                  {"optocoupler-4n35", "Оптрон 4N35"}});
    plannedGroup(c, QStringLiteral("Силовые элементы"),
                 {{"transistor-npn", "Транзистор NPN"},
                  {"transistor-pnp", "Транзистор PNP"},
                  {"mosfet-n", "N-канальный MOSFET"},
                  {"mosfet-p", "P-канальный MOSFET"},
                  {"mosfet-n-depletion", "N-MOSFET обеднённого типа"},
                  {"mosfet-p-depletion", "P-MOSFET обеднённого типа"},
                  {"darlington-tip120", "Транзистор TIP120"},
                  {"relay", "Реле (общая модель)"},
                  {"relay-spdt", "Однополюсное реле (SPDT)"},
                  {"relay-dpdt", "Двухполюсное реле (DPDT)"},
                  {"regulator-5v", "Стабилизатор напряжения 5 В"},
                  {"regulator-3v3", "Стабилизатор напряжения 3,3 В"}});
    // Stands apart from the group above because it names a library. The category text is typed
    // again and must match the group's exactly, and the row directly follows the group to stay
    // next to it.
    appendPlannedComponent(c, QStringLiteral("motor-driver-l293d"), QStringLiteral("Драйвер двигателя L293D"),
                           QStringLiteral("Силовые элементы"), {QStringLiteral("GyverMotor2")});
    plannedGroup(c, QStringLiteral("Соединители"),
                 {{"pin-header", "Разъём с 8 выводами"}, {"usb-connector", "USB-разъём"}});
    logicRows(c);
}

} // namespace studio::arduino
