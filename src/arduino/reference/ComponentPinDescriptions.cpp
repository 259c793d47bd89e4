/*
 * Produces the help text for a single pin of a component, in the current language.
 * componentPinDescription is the entry point: it sends boards and breadboards to their own helpers
 * by model, then picks the text by component type, and ends at the pin's label when nothing more
 * specific fits. No helper keeps changing state; the lookup tables are static constants, and the
 * text tables hold untranslated strings that are translated at each lookup. Prefixes and numbers
 * are parsed out of the pin names, so the texts depend on how the component definitions spell
 * them.
 */
#include "arduino/reference/ComponentReference.h"

#include "arduino/components/ComponentDefinition.h"
#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QHash>
#include <QRegularExpression>

namespace studio::arduino {

namespace {

// Reads the number after the first "prefix" characters of a pin name: "A5" gives 5, and "IN3" with
// prefix 2 gives 3. If the rest is empty or not a whole decimal number the result is 0, so callers
// cannot tell pin 0 from a name without a number.
int restNumber(const QString &name, int prefix = 1)
{
    bool ok = false;
    const int n = name.mid(prefix).toInt(&ok, 10);
    return ok ? n : 0;
}

// Appends sentences to a common base. Channel 4 on a board that is neither Mega nor Nano gives the
// base, the digital-use note and the SDA note; channel 6 on a Nano gives the base and the A6/A7
// restriction instead of the digital-use note.
QString analogText(int n, bool mega, bool nano)
{
    QString text = Localization::tr("Аналоговый вход АЦП; напряжение измеряется относительно GND и выбранной опоры.");
    if (nano && n > 5)
        text += Localization::tr(" A6/A7 классической Nano не работают как цифровые выходы.");
    else
        text += Localization::tr(" Может также использоваться как цифровой вывод.");
    // The Mega is left out because its I²C lines are digital pins 20 and 21, which digitalText
    // describes.
    if (!mega && n == 4)
        text += Localization::tr(" Альтернативное назначение: SDA шины I²C.");
    if (!mega && n == 5)
        text += Localization::tr(" Альтернативное назначение: SCL шины I²C.");
    return text;
}

// Collects the sentences that apply to the pin, in a fixed order, and joins them with spaces. Pin
// 3 on a non-Mega board, for example, yields the pinMode() sentence, then PWM, then the external
// interrupt.
QString digitalText(int n, bool mega)
{
    // Any board other than the Mega uses the "other" lists. Pin 13 therefore has PWM on the Mega
    // only, and pin 10 has it on both.
    static const QList<int> megaPwm{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 44, 45, 46};
    static const QList<int> otherPwm{3, 5, 6, 9, 10, 11};
    static const QList<int> megaInterrupts{2, 3, 18, 19, 20, 21};
    static const QList<int> otherInterrupts{2, 3};
    QStringList parts{Localization::tr("Цифровой вход/выход; режим задаётся pinMode().")};
    if ((mega ? megaPwm : otherPwm).contains(n))
        parts << Localization::tr("Поддерживает аппаратный PWM через analogWrite().");
    if (n == 0)
        parts << Localization::tr("RX основного Serial — приём данных.");
    if (n == 1)
        parts << Localization::tr("TX основного Serial — передача данных.");
    // Holds for both board families. On a non-Mega board pin 13 also picks up its SCK role below,
    // while on the Mega it has the PWM sentence above and no SPI role.
    if (n == 13)
        parts << Localization::tr("Связан со встроенным LED_BUILTIN.");
    if (mega) {
        // The table is built once per process, so it keeps the source text and translate() runs at
        // lookup. Storing translated strings here would freeze the language of the first call.
        static const QHash<int, QString> roles{
            {14, QStringLiteral("TX3 аппаратного Serial3.")}, {15, QStringLiteral("RX3 аппаратного Serial3.")},
            {16, QStringLiteral("TX2 аппаратного Serial2.")}, {17, QStringLiteral("RX2 аппаратного Serial2.")},
            {18, QStringLiteral("TX1 аппаратного Serial1.")}, {19, QStringLiteral("RX1 аппаратного Serial1.")},
            {20, QStringLiteral("SDA — данные I²C.")},        {21, QStringLiteral("SCL — такт I²C.")},
            {50, QStringLiteral("MISO аппаратного SPI.")},    {51, QStringLiteral("MOSI аппаратного SPI.")},
            {52, QStringLiteral("SCK аппаратного SPI.")},     {53, QStringLiteral("SS аппаратного SPI.")}};
        if (roles.contains(n))
            parts << Localization::translate(roles.value(n));
    } else {
        static const QHash<int, QString> roles{{10, QStringLiteral("SS аппаратного SPI.")},
                                               {11, QStringLiteral("MOSI аппаратного SPI.")},
                                               {12, QStringLiteral("MISO аппаратного SPI.")},
                                               {13, QStringLiteral("SCK аппаратного SPI.")}};
        if (roles.contains(n))
            parts << Localization::translate(roles.value(n));
    }
    // Comes after the roles, so a pin with both shows both: Mega pin 20 reads as SDA first and as
    // interrupt-capable second.
    if ((mega ? megaInterrupts : otherInterrupts).contains(n))
        parts << Localization::tr("Возможен внешний interrupt через digitalPinToInterrupt().");
    return parts.join(QLatin1Char(' '));
}

// Tests whole names and special prefixes first and the one-letter families "A" and "D" last,
// because the short prefixes would also catch longer names. A board type that is neither Mega nor
// Nano gets the common rules.
QString boardPinDescription(const ComponentDefinition &definition, const PinDefinition &pin)
{
    const QString &name = pin.name;
    const bool mega = definition.type == QLatin1String("arduino-mega");
    const bool nano = definition.type == QLatin1String("arduino-nano");
    if (name == QLatin1String("RESET"))
        return Localization::tr("Вход сброса платы. При низком уровне микроконтроллер перезапускается.");
    // Must stay ahead of the "A" test below: there "AREF" would parse to number 0 and be described
    // as analog input 0.
    if (name == QLatin1String("AREF"))
        return Localization::tr(
            "Внешнее опорное напряжение для аналоговых входов при выборе analogReference(EXTERNAL).");
    // A prefix match lets numbered ground contacts share one text; the 5V test below works the
    // same way, while 3V3 must match exactly.
    if (name.startsWith(QLatin1String("GND")))
        return Localization::tr("Общий провод платы; все контакты GND относятся к общей опоре питания и сигналов.");
    if (name.startsWith(QLatin1String("5V")))
        return Localization::tr("Шина питания 5 В; не подавай сюда моторное напряжение внешнего драйвера.");
    if (name == QLatin1String("3V3"))
        return Localization::tr("Шина питания 3,3 В; это не отдельный цифровой выход.");
    if (name == QLatin1String("SDA"))
        return Localization::tr("Данные I²C; на Uno этот контакт дублирует A4.");
    if (name == QLatin1String("SCL"))
        return Localization::tr("Такт I²C; на Uno этот контакт дублирует A5.");
    if (name.startsWith(QLatin1Char('A')))
        return analogText(restNumber(name), mega, nano);
    if (name.startsWith(QLatin1Char('D')))
        return digitalText(restNumber(name), mega);
    return Localization::translate(pin.label);
}

// Tells terminal holes from power rail holes by the shape of the name. Whatever fails the hole
// pattern is read as a rail hole: two characters of rail name followed by the hole number.
QString breadboardPinDescription(const ComponentDefinition &definition, const PinDefinition &pin)
{
    // Anchored at both ends, so only one letter from A to J followed by digits counts as a
    // terminal hole; "C12" matches with letter C.
    static const QRegularExpression hole(QStringLiteral("^([A-J])(\\d+)$"));
    const QRegularExpressionMatch match = hole.match(pin.name);
    if (match.hasMatch()) {
        // The centre gap splits each row into A to E and F to J. "C12" is reported as joined to
        // A…E, "G12" to F…J.
        const bool low = match.captured(1).at(0) <= QLatin1Char('E');
        return Localization::tr("Гнездо %1: соединено с %2…%3 того же ряда; через центральный разрыв соединения нет.")
            .arg(pin.label, low ? QStringLiteral("A") : QStringLiteral("F"),
                 low ? QStringLiteral("E") : QStringLiteral("J"));
    }
    // The rail name is exactly two characters here, which is why the number is read with prefix 2.
    const QString rail = pin.name.left(2);
    const int n = restNumber(pin.name, 2);
    QString note;
    // Rails of the full-size board are split in the middle, so hole 25 belongs to the first half
    // and hole 26 to the second. Other breadboard types have one continuous strip per rail.
    if (definition.type == QLatin1String("breadboard-full"))
        note = n > 25 ? Localization::tr("Вторая отдельная половина шины, гнёзда 26…50.")
                      : Localization::tr("Первая отдельная половина шины, гнёзда 1…25.");
    else
        note = Localization::tr("Непрерывная полоса этой шины; другие шины изолированы.");
    // The number is turned into a string so that all three values go through one arg() call, which
    // fills the markers in a single pass and leaves percent signs inside the values alone.
    return Localization::tr("Гнездо %1 шины %2. %3").arg(QString::number(n), rail, note);
}

// Looks the name up exactly, then tries the microstep inputs, then the winding outputs. An empty
// result means the name is unknown, and the caller falls back to the generic text.
QString stepperDriverPin(const QString &name)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("STEP"),
         QStringLiteral("Каждый восходящий фронт LOW→HIGH задаёт один выбранный полный или микрошаг.")},
        {QStringLiteral("DIR"), QStringLiteral("Направление; уровень должен быть задан до очередного фронта STEP.")},
        {QStringLiteral("EN"), QStringLiteral("Разрешение силовых выходов, активное LOW; HIGH отключает ток обмоток.")},
        {QStringLiteral("RESET"), QStringLiteral("Сброс переводчика шагов, активный LOW; для работы удерживай HIGH.")},
        {QStringLiteral("SLEEP"), QStringLiteral("Сон при LOW; для работы удерживай HIGH.")},
        {QStringLiteral("VMOT"), QStringLiteral("Плюс силового питания двигателя; не подключается к GPIO.")},
        {QStringLiteral("VM"), QStringLiteral("Плюс силового питания двигателя; не подключается к GPIO.")},
        {QStringLiteral("VDD"), QStringLiteral("Положительное питание логики и опора уровней управляющих входов.")},
        {QStringLiteral("VIO"), QStringLiteral("Положительное питание логики и опора уровней управляющих входов.")},
        {QStringLiteral("GND_M"), QStringLiteral("Общий провод моторного питания; на плате связан с логическим GND.")},
        {QStringLiteral("GND"), QStringLiteral("Общий провод логики и Arduino; на плате связан с моторной землёй.")},
        {QStringLiteral("FAULT"),
         QStringLiteral("Выход неисправности с открытым стоком; у платы связан со SLEEP через 10 кОм. Это не VDD.")},
        {QStringLiteral("INDEX"),
         QStringLiteral(
             "Дополнительная площадка открытого стока: отметка нулевого положения электрической фазы, нужна подтяжка.")},
        {QStringLiteral("ERROR"),
         QStringLiteral(
             "Дополнительная площадка открытого стока: активный LOW сигнал ошибки; для HIGH нужна подтяжка.")},
        {QStringLiteral("NC"), QStringLiteral("Не подключён внутри платы; оставь свободным.")},
        {QStringLiteral("CFG0"),
         QStringLiteral(
             "Аппаратный выбор разрешения входного шага совместно с другим CFG-входом; по умолчанию оба LOW дают 1/8.")},
        {QStringLiteral("CFG1"),
         QStringLiteral(
             "Аппаратный выбор разрешения входного шага совместно с другим CFG-входом; по умолчанию оба LOW дают 1/8.")},
        {QStringLiteral("CFG2"),
         QStringLiteral("Аппаратная настройка диапазона рабочего тока; в плате учтена подтяжка вверх.")},
        {QStringLiteral("CFG5"),
         QStringLiteral(
             "Аппаратный выбор режима чоппера; различие высокочастотных режимов в модели не воспроизводится.")},
    };
    const auto it = table.constFind(name);
    if (it != table.constEnd())
        return Localization::translate(*it);
    if (name.startsWith(QLatin1String("MS")) || name == QLatin1String("M0") || name == QLatin1String("M1")
        || name == QLatin1String("M2"))
        return Localization::tr(
            "Вход аппаратного выбора микрошагов; его комбинация с остальными входами режима определяет число импульсов на полный шаг.");
    // Two naming styles occur: in "1A" the digit picks the winding, in "A1" the letter does.
    static const QStringList windings{QStringLiteral("1A"), QStringLiteral("1B"), QStringLiteral("2A"),
                                      QStringLiteral("2B"), QStringLiteral("A1"), QStringLiteral("A2"),
                                      QStringLiteral("B1"), QStringLiteral("B2")};
    if (windings.contains(name)) {
        // Only the first character decides. "1B" and "A2" belong to winding A, while "2A" belongs
        // to winding B even though it contains an A.
        const bool a = name.startsWith(QLatin1Char('1')) || name.startsWith(QLatin1Char('A'));
        return Localization::tr(
                   "Силовой вывод обмотки %1; соединяется с соответствующим концом одной из двух обмоток двигателя.")
            .arg(a ? QStringLiteral("A") : QStringLiteral("B"));
    }
    return {};
}

// Last resort for every component: the translated label, or a sentence with the pin name when the
// label is empty.
QString genericPinDescription(const PinDefinition &pin)
{
    return pin.label.isEmpty() ? Localization::tr("Электрический контакт %1.").arg(pin.name)
                               : Localization::translate(pin.label);
}

} // namespace

// Tries the model first, then the type. Branches that do not recognise the pin name fall through
// towards genericPinDescription, so a new component needs no entry here to get some text.
QString componentPinDescription(const ComponentDefinition &definition, const PinDefinition &pin)
{
    const QString &type = definition.type;
    const QString &name = pin.name;
    // Decided by model rather than type, so different board types share this path;
    // boardPinDescription then looks at the type for the Mega and Nano differences.
    if (isBoardModel(definition.model))
        return boardPinDescription(definition, pin);
    if (definition.model == QLatin1String("breadboard"))
        return breadboardPinDescription(definition, pin);
    // Names are a side letter plus a section number. "a3" becomes contact A of section 3 that
    // closes to b3, and "b3" points back to a3.
    if (type.startsWith(QLatin1String("dip-switch-"))) {
        const QString rest = name.mid(1);
        return Localization::tr("Контакт %1 секции %2; во включённом положении замыкается с %3%2.")
            .arg(name.left(1).toUpper(), rest,
                 name.startsWith(QLatin1Char('a')) ? QStringLiteral("b") : QStringLiteral("a"));
    }
    if (type == QLatin1String("keypad-4x4")) {
        if (name.startsWith(QLatin1Char('R')))
            return Localization::tr("Строка %1 матрицы; нажатая кнопка соединяет её с соответствующим столбцом.")
                .arg(name.mid(1));
        // Every keypad pin that does not start with "R" is taken as a column.
        return Localization::tr("Столбец %1 матрицы; нажатая кнопка соединяет его с соответствующей строкой.")
            .arg(name.mid(1));
    }
    if (type == QLatin1String("lcd-16x2")) {
        if (name.startsWith(QLatin1Char('D')))
            return Localization::tr("Линия данных %1. %2")
                .arg(name,
                     restNumber(name) > 3
                         ? Localization::tr("Используется и в четырёхбитном, и в восьмибитном режиме.")
                         : Localization::tr("Используется в восьмибитном режиме; в четырёхбитном не подключается."));
        return genericPinDescription(pin);
    }
    if (type.startsWith(QLatin1String("microbit"))) {
        if (name.startsWith(QLatin1String("GND")))
            return Localization::tr("Общий провод платы, опора 3-вольтовых сигналов.");
        if (name == QLatin1String("3V"))
            return Localization::tr("Шина питания 3 В.");
        return Localization::tr("Вывод %1 ручной модели: −1 = вход, 0 = LOW, 1 = HIGH. Прошивка ARM не исполняется.")
            .arg(name);
    }
    if (type == QLatin1String("attiny-unspecified"))
        return Localization::tr(
                   "Вывод корпуса %1; питание и GND выбираются в параметрах, точная распиновка ATtiny не заявлена.")
            .arg(name);
    if (type == QLatin1String("stepper-driver-uln2003")) {
        if (name.startsWith(QLatin1String("IN"))) {
            const QString k = name.mid(2);
            // Inputs above 4 have no matching output on the motor connector, so IN5 gets a text of
            // its own instead of the promise of an OUT5.
            if (restNumber(name, 2) > 4)
                return Localization::tr(
                           "Вход канала %1; соответствующий силовой выход на моторный разъём этой платы не выведен.")
                    .arg(k);
            // The marker %1 occurs twice and one arg() call fills both: "IN2" names channel 2 and
            // OUT2.
            return Localization::tr("Управляющий вход канала %1 от Arduino; HIGH включает соответствующий OUT%1.")
                .arg(k);
        }
        if (name.startsWith(QLatin1String("OUT")))
            return Localization::tr(
                       "Открытый коллектор канала %1: при включении притягивает полуобмотку двигателя к GND.")
                .arg(name.mid(3));
    }
    // Also reached by ULN2003 pins that start with neither "IN" nor "OUT", since that type shares
    // the prefix; its GND takes the text from the driver table.
    if (type.startsWith(QLatin1String("stepper-driver-"))) {
        const QString text = stepperDriverPin(name);
        if (!text.isEmpty())
            return text;
    }
    return genericPinDescription(pin);
}

} // namespace studio::arduino
