/*
 * Holds the constant table that ties EV3 BASIC command names to C++ templates, and derives from it
 * the JSON catalogue a code editor can list and insert from. Two accessors expose the rows, one as
 * a list and one as a lookup by name, while basicCommandCatalog() turns the list into entries and
 * appends a few control-structure templates. The strings in a row steer the logic: the word before
 * the dot selects the category, and the parameter names, together with the command name, select
 * the sample arguments. The shared containers are built on first use and not changed afterwards,
 * so no setup call is needed.
 */
#include "translators/EV3BasicCompiler.h"

#include "core/Localization.h"

#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>

namespace studio {
namespace EV3BasicCompiler {

namespace {

// Columns follow Command: name, parameters, description, C++ template, returnsValue, isProperty.
// $1 is the first parameter; a template may repeat or reorder its arguments, as LCD.Pixel does by
// passing x and y ($2, $3) before the colour ($1). Parameter names must be separated by exactly a
// comma and one space, because parameterNames() splits on that pair, and renaming one can change
// its default in commandDefaults(). isProperty means written without parentheses, not merely
// without parameters: EV3.Time is a property, while Speaker.IsBusy takes nothing and is still
// written as a call.
const Command commandTable[] = {
    {"Motor.Start", "ports, speed", "Запустить моторы с заданной скоростью", "start($1,$2)", false, false},
    {"Motor.StartPower", "ports, power", "Запустить моторы с заданной мощностью", "startPower($1,$2)", false, false},
    {"Motor.StartSync", "ports, speed1, speed2", "Задать скорости двух моторов", "startSync($1,$2,$3)", false, false},
    {"Motor.Stop", "ports, brake", "Остановить моторы", "stop($1,$2)", false, false},
    {"Motor.Move", "ports, speed, degrees, brake", "Повернуть моторы на угол и дождаться остановки",
     "move($1,$2,$3,$4)", false, false},
    {"Motor.GetCount", "port", "Прочитать энкодер мотора", "Value(GetMotorEncoder(oneMotor($1)))", true, false},
    {"Motor.ResetCount", "ports", "Обнулить энкодеры моторов", "resetCount($1)", false, false},
    {"Motor.IsBusy", "ports", "Проверить, движется ли мотор", "Value(busy($1))", true, false},
    {"Motor.Wait", "ports", "Подождать остановки моторов", "waitMotor($1)", false, false},
    {"Compass.ReadHeading", "port", "Прочитать курс компаса HiTechnic в градусах",
     "compassHeading($1,b_sensorType($1))", true, false},
    {"Sensor.SetMode", "port, mode", "Выбрать режим датчика", "setSensorMode($1,$2)", false, false},
    {"Sensor.ReadPercent", "port", "Прочитать показание датчика в процентах", "readSensor($1,b_sensorType($1),0,true)",
     true, false},
    {"Sensor.ReadRawValue", "port, index", "Прочитать исходное показание датчика",
     "readSensor($1,b_sensorType($1),$2,false)", true, false},
    {"Program.Delay", "milliseconds", "Подождать указанное время", "delay($1)", false, false},
    {"Program.End", "", "Завершить программу", "throw EndProgram{}", false, false},
    {"LCD.Clear", "", "Очистить экран EV3", "ClearScreen()", false, false},
    {"LCD.Text", "ink, x, y, font, text", "Вывести текст на экран EV3", "lcdText($1,$2,$3,$4,$5)", false, false},
    {"LCD.Update", "", "Обновить экран EV3", "refreshLCD()", false, false},
    {"Speaker.Tone", "volume, frequency, duration", "Проиграть тон", "tone($1,$2,$3)", false, false},
    {"Speaker.Wait", "", "Подождать завершения звука", "waitTone()", false, false},
    {"Math.Abs", "number", "Модуль числа", "Value(std::abs($1.number()))", true, false},
    {"Math.Min", "first, second", "Меньшее из двух чисел", "Value(std::min($1.number(),$2.number()))", true, false},
    {"Math.Max", "first, second", "Большее из двух чисел", "Value(std::max($1.number(),$2.number()))", true, false},
    {"Math.Floor", "number", "Округлить вниз", "Value(std::floor($1.number()))", true, false},
    {"Math.Ceiling", "number", "Округлить вверх", "Value(std::ceil($1.number()))", true, false},
    {"Math.Round", "number", "Округлить до ближайшего целого", "Value(::round($1.number()))", true, false},
    {"Math.Truncate", "number", "Отбросить дробную часть числа", "Value(::trunc($1.number()))", true, false},
    {"Math.Power", "base, exponent", "Возвести число в степень", "Value(std::pow($1.number(),$2.number()))", true,
     false},
    {"Math.SquareRoot", "number", "Вычислить квадратный корень", "Value(std::sqrt($1.number()))", true, false},
    {"Math.Sin", "radians", "Вычислить синус", "Value(std::sin($1.number()))", true, false},
    {"Math.Cos", "radians", "Вычислить косинус", "Value(std::cos($1.number()))", true, false},
    {"Math.Tan", "radians", "Вычислить тангенс", "Value(std::tan($1.number()))", true, false},
    {"Math.Remainder", "number, divisor", "Найти остаток от деления", "modulo($1,$2)", true, false},
    {"Text.Append", "first, second", "Соединить два текста", "Value($1.text()+$2.text())", true, false},
    {"Assert.Equal", "a, b, message", "Проверить равенство значений", "requireTrue(compare($1,$2)==0,$3)", false,
     false},
    {"Assert.Failed", "message", "Завершить программу с сообщением об ошибке", "requireTrue(false,$1)", false, false},
    {"Assert.Greater", "a, b, message", "Проверить, что первое значение больше второго",
     "requireTrue(compare($1,$2)>0,$3)", false, false},
    {"Assert.GreaterEqual", "a, b, message", "Проверить условие «больше или равно»",
     "requireTrue(compare($1,$2)>=0,$3)", false, false},
    {"Assert.Less", "a, b, message", "Проверить, что первое значение меньше второго",
     "requireTrue(compare($1,$2)<0,$3)", false, false},
    {"Assert.LessEqual", "a, b, message", "Проверить условие «меньше или равно»", "requireTrue(compare($1,$2)<=0,$3)",
     false, false},
    {"Assert.Near", "a, b, message", "Проверить приближённое равенство чисел",
     "requireTrue(std::abs($1.number()-$2.number())<=0.00001,$3)", false, false},
    {"Assert.NotEqual", "a, b, message", "Проверить различие значений", "requireTrue(compare($1,$2)!=0,$3)", false,
     false},
    {"Buttons.Current", "", "Узнать, какие кнопки EV3 нажаты", "buttonLetters(false)", true, true},
    {"Buttons.Flush", "", "Очистить события кнопок EV3", "ClearButtonEvents()", false, false},
    {"Buttons.GetClicks", "", "Прочитать и сбросить нажатия кнопок", "buttonLetters(true)", true, false},
    {"Buttons.Wait", "", "Дождаться нажатия кнопки", "waitForClick()", false, false},
    {"Byte.AND_", "a, b", "Выполнить побитовое И", "Value(byte($1)&byte($2))", true, false},
    {"Byte.B", "value", "Прочитать байт из двоичной строки", "parseByte($1,2)", true, false},
    {"Byte.BIT", "value, index", "Прочитать бит байта",
     "Value(($2.integer()>=0&&$2.integer()<8)?(byte($1)>>$2.integer())&1:0)", true, false},
    {"Byte.H", "value", "Прочитать байт из шестнадцатеричной строки", "parseByte($1,16)", true, false},
    {"Byte.L", "value", "Преобразовать логический текст в число", "Value(textCase($1,true).text()==\"TRUE\"?1:0)", true,
     false},
    {"Byte.NOT", "value", "Инвертировать биты байта", "Value(byte($1)^255)", true, false},
    {"Byte.OR_", "a, b", "Выполнить побитовое ИЛИ", "Value(byte($1)|byte($2))", true, false},
    {"Byte.SHL", "value, distance", "Сдвинуть биты влево", "Value((byte($1)<<std::clamp($2.integer(),0,8))&255)", true,
     false},
    {"Byte.SHR", "value, distance", "Сдвинуть биты вправо", "Value(byte($1)>>std::clamp($2.integer(),0,8))", true,
     false},
    {"Byte.ToBinary", "value", "Представить байт двоичной строкой", "byteFormat($1,2,8)", true, false},
    {"Byte.ToHex", "value", "Представить байт шестнадцатеричной строкой", "byteFormat($1,16,2)", true, false},
    {"Byte.ToLogic", "value", "Преобразовать байт в логический текст", "Value(byte($1)!=0)", true, false},
    {"Byte.XOR", "a, b", "Выполнить побитовое исключающее ИЛИ", "Value(byte($1)^byte($2))", true, false},
    {"EV3.Time", "", "Прочитать время работы программы, мс", "Value(double(Time()))", true, true},
    {"EV3.SetLEDColor", "color, effect", "Задать цвет и режим индикатора EV3", "ledColor($1,$2)", false, false},
    {"EV3File.Close", "handle", "Закрыть открытый файл", "(void)openFiles.erase($1.integer())", false, false},
    {"EV3File.ConvertToNumber", "text", "Преобразовать текст в число", "Value($1.number())", true, false},
    {"EV3File.OpenAppend", "filename", "Открыть файл для добавления данных", "openFile($1,std::ios::out|std::ios::app)",
     true, false},
    {"EV3File.OpenRead", "filename", "Открыть файл для чтения", "openFile($1,std::ios::in)", true, false},
    {"EV3File.OpenWrite", "filename", "Открыть файл для записи с начала", "openFile($1,std::ios::out|std::ios::trunc)",
     true, false},
    {"EV3File.ReadByte", "handle", "Прочитать байт из файла", "Value(fileFor($1).get())", true, false},
    {"EV3File.ReadLine", "handle", "Прочитать строку из файла", "fileLine($1)", true, false},
    {"EV3File.TableLookup", "filename, bytes_per_row, row, column", "Прочитать байт из таблицы в файле",
     "tableLookup($1,$2,$3,$4)", true, false},
    {"EV3File.WriteByte", "handle, data", "Записать байт в файл", "writeFileByte($1,$2)", false, false},
    {"EV3File.WriteLine", "handle, text", "Записать строку в файл", "writeFileLine($1,$2)", false, false},
    {"EV3File.WriteText", "filename, value, append", "Записать значение в файл",
     "kv_basic::WriteTextFile($1.text(),$2.text(),$3.truth())", false, false},
    {"LCD.BmpFile", "color, x, y, filename", "Вывести изображение на экран", "lcdImage($1,$2,$3,$4)", false, false},
    {"LCD.Circle", "color, x, y, radius", "Нарисовать окружность", "lcdCircle($1,$2,$3,$4,false)", false, false},
    {"LCD.FillCircle", "color, x, y, radius", "Нарисовать закрашенный круг", "lcdCircle($1,$2,$3,$4,true)", false,
     false},
    {"LCD.FillRect", "color, x, y, width, height", "Нарисовать закрашенный прямоугольник",
     "lcdRect($1,$2,$3,$4,$5,true)", false, false},
    {"LCD.InverseRect", "x, y, width, height", "Инвертировать прямоугольную область экрана",
     "InvertRect($1.integer(),$2.integer(),$3.integer(),$4.integer())", false, false},
    {"LCD.Line", "color, x1, y1, x2, y2", "Нарисовать линию",
     "($1.integer()?DrawLine:EraseLine)($2.integer(),$3.integer(),$4.integer(),$5.integer())", false, false},
    {"LCD.Pixel", "color, x, y", "Установить цвет пикселя", "SetPixel($2.integer(),$3.integer(),$1.integer()!=0)",
     false, false},
    {"LCD.Rect", "color, x, y, width, height", "Нарисовать контур прямоугольника", "lcdRect($1,$2,$3,$4,$5,false)",
     false, false},
    {"LCD.StopUpdate", "", "Приостановить автоматическое обновление экрана", "SetScreenAutoUpdate(false)", false,
     false},
    {"LCD.Write", "x, y, text", "Вывести текст обычным шрифтом", "lcdText(1,$1,$2,0,$3)", false, false},
    {"Math.Pi", "", "Получить число π", "Value(3.14159265358979323846)", true, true},
    {"Math.ArcCos", "value", "Вычислить арккосинус", "Value(std::acos($1.number()))", true, false},
    {"Math.ArcSin", "value", "Вычислить арксинус", "Value(std::asin($1.number()))", true, false},
    {"Math.ArcTan", "value", "Вычислить арктангенс", "Value(std::atan($1.number()))", true, false},
    {"Math.GetDegrees", "radians", "Перевести радианы в градусы", "Value(RadiansToDegrees($1.number()))", true, false},
    {"Math.GetRadians", "degrees", "Перевести градусы в радианы", "Value(DegreesToRadians($1.number()))", true, false},
    {"Math.GetRandomNumber", "maximum", "Получить случайное целое число от 1 до заданной границы", "randomNumber($1)",
     true, false},
    {"Math.Log", "number", "Вычислить десятичный логарифм", "Value(std::log10($1.number()))", true, false},
    {"Math.NaturalLog", "number", "Вычислить натуральный логарифм", "Value(std::log($1.number()))", true, false},
    {"Motor.Invert", "ports", "Изменить направление вращения моторов", "invertMotors($1)", false, false},
    {"Motor.MovePower", "ports, power, degrees, brake", "Повернуть моторы на угол с заданной мощностью",
     "movePower($1,$2,$3,$4)", false, false},
    {"Motor.MoveSteer", "ports, speed, turn, degrees, brake",
     "Выполнить поворот на заданный угол и дождаться остановки", "steerDegrees($1,$2,$3,$4,$5,true)", false, false},
    {"Motor.MoveSync", "ports, speed1, speed2, degrees, brake", "Синхронно повернуть два мотора и дождаться остановки",
     "syncDegrees($1,$2,$3,$4,$5,true)", false, false},
    {"Motor.ScheduleSteer", "ports, speed, turn, degrees, brake", "Запустить поворот на заданный угол",
     "steerDegrees($1,$2,$3,$4,$5,false)", false, false},
    {"Motor.ScheduleSync", "ports, speed1, speed2, degrees, brake", "Запустить синхронный поворот двух моторов",
     "syncDegrees($1,$2,$3,$4,$5,false)", false, false},
    {"Motor.StartSteer", "ports, speed, turn", "Запустить движение с заданным поворотом", "steerStart($1,$2,$3)", false,
     false},
    {"Motor.GetSpeed", "port", "Прочитать текущую скорость мотора в процентах", "motorSpeedPercent($1)", true, false},
    {"Motor.Schedule", "ports, speed, degrees1, degrees2, degrees3, brake",
     "Запустить поворот с разгоном и торможением", "schedule($1,$2,$3,$4,$5,$6,true)", false, false},
    {"Motor.SchedulePower", "ports, power, degrees1, degrees2, degrees3, brake",
     "Запустить поворот с плавным изменением мощности", "schedule($1,$2,$3,$4,$5,$6,false)", false, false},
    {"Program.Directory", "", "Узнать папку запущенной программы", "Value(std::filesystem::current_path().u8string())",
     true, true},
    {"Sensor.ReadRaw", "port, values", "Прочитать массив значений датчика", "sensorArray($1,b_sensorType($1),$2)", true,
     false},
    {"Sensor.GetMode", "port", "Прочитать текущий режим датчика", "Value(sensorModes[int(sensorPort($1))-1])", true,
     false},
    {"Sensor.GetType", "port", "Получить код подключённого датчика", "sensorTypeId(b_sensorType($1))", true, false},
    {"Speaker.IsBusy", "", "Проверить, воспроизводится ли звук", "Value(IsSoundPlaying())", true, false},
    {"Speaker.Stop", "", "Остановить звук", "StopSound()", false, false},
    {"Speaker.Note", "volume, note, duration", "Проиграть ноту", "playNote($1,$2,$3)", false, false},
    {"Speaker.Play", "volume, filename", "Проиграть звуковой файл", "playSound($1,$2)", false, false},
    {"Mailbox.Create", "boxName", "Создать почтовый ящик для текста", "mailbox($1)", true, false},
    {"Mailbox.CreateForNumber", "boxName", "Создать почтовый ящик для чисел", "mailbox($1)", true, false},
    {"Mailbox.Send", "brickName, boxName, text", "Отправить текст другому EV3", "sendMail($1,$2,$3,false)", false,
     false},
    {"Mailbox.SendNumber", "brickName, boxName, number", "Отправить число другому EV3", "sendMail($1,$2,$3,true)",
     false, false},
    {"Mailbox.Receive", "id", "Прочитать текст из почтового ящика", "Value(ReadMessage(mailboxName($1)))", true, false},
    {"Mailbox.ReceiveNumber", "id", "Прочитать число из почтового ящика", "Value(ReadNumber(mailboxName($1)))", true,
     false},
    {"Text.ConvertToLowerCase", "text", "Преобразовать текст в нижний регистр", "textCase($1,false)", true, false},
    {"Text.ConvertToUpperCase", "text", "Преобразовать текст в верхний регистр", "textCase($1,true)", true, false},
    {"Text.EndsWith", "text, subText", "Проверить окончание строки", "Value(endsWith($1,$2))", true, false},
    {"Text.GetCharacter", "characterCode", "Получить символ по коду Unicode", "textCharacter($1)", true, false},
    {"Text.GetCharacterCode", "character", "Получить код Unicode для символа", "textCharacterCode($1)", true, false},
    {"Text.GetIndexOf", "text, subText", "Найти позицию подстроки", "textIndex($1,$2)", true, false},
    {"Text.GetLength", "text", "Узнать длину текста", "Value(double(decodeText($1).size()))", true, false},
    {"Text.GetSubText", "text, start, length", "Извлечь часть текста", "subText($1,$2,$3.integer())", true, false},
    {"Text.GetSubTextToEnd", "text, start", "Взять текст от заданной позиции до конца",
     "subText($1,$2,std::numeric_limits<int>::max())", true, false},
    {"Text.IsSubText", "text, subText", "Проверить наличие подстроки", "Value(textIndex($1,$2).number()!=0)", true,
     false},
    {"Text.StartsWith", "text, subText", "Проверить начало строки",
     "Value($1.text().compare(0,$2.text().size(),$2.text())==0)", true, false},
    {"Vector.Add", "size, a, b", "Сложить элементы двух векторов",
     "makeVector(vectorSize($1),[&](int i){return $2.element(i).number()+$3.element(i).number();})", true, false},
    {"Vector.Init", "size, value", "Заполнить вектор заданным значением",
     "makeVector(vectorSize($1),[&](int){return $2.number();})", true, false},
    {"Vector.Multiply", "rows, columns, k, a, b", "Перемножить две матрицы", "multiplyVector($1,$2,$3,$4,$5)", true,
     false},
    {"Vector.Sort", "size, a", "Отсортировать элементы вектора", "sortVector($1,$2)", true, false},
};

// Adding or removing a row stops the build until this count is changed too, which also serves as a
// reminder that the header quotes the same number for the catalogue.
static_assert(sizeof(commandTable) / sizeof(commandTable[0]) == 130, "BASIC command table");

} // namespace

// Rows keep the order they have in the table, and basicCommandCatalog() passes that order on, so
// moving a row moves its entry in the catalogue.
const QList<Command> &commands()
{
    // Built once, on the first call. Copying a Command copies only its pointers and flags; the
    // texts are string literals that live as long as the program, so the copies stay valid.
    static const QList<Command> list(std::begin(commandTable), std::end(commandTable));
    return list;
}

// The result points into commandTable and not into the list from commands(), so it stays valid for
// the whole run and must not be deleted. Addresses obtained from the two accessors differ for the
// same command and cannot be compared.
const Command *findCommand(const QString &name)
{
    // A linear scan over the rows; if two names differed only in case, the earlier row would win
    // and the later one could not be found.
    for (const Command &command : commandTable) {
        // The whole name has to match, so "motor.start" finds Motor.Start but not
        // Motor.StartPower. Latin-1 is enough here because the names are plain ASCII; the
        // descriptions are UTF-8 and could not be read this way.
        if (name.compare(QLatin1String(command.name), Qt::CaseInsensitive) == 0)
            return &command;
    }
    // Null is the normal answer for a name that is not in the table, so a caller has to test for
    // it before using the row.
    return nullptr;
}

// Works through a chain of tests in which the first match wins, so the narrow rules that also look
// at the command stand before the general ones. The result is BASIC source text: string arguments
// carry their own quotation marks, and numbers have none. Both parameters are compared with case,
// so the command must be spelled as in the table.
QString commandDefaults(const QString &parameter, const QString &command)
{
    // True if the parameter equals one of the listed names. Names are compared whole, so
    // "character" does not cover "characterCode", which falls through to 0.
    const auto is = [&](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (parameter == QLatin1String(n))
                return true;
        }
        return false;
    };
    // Commands that drive a pair of motors need two ports: Motor.StartSync and Motor.MoveSteer get
    // "BC". This has to come before the next test, which accepts every "ports" and would give them
    // the single port "B".
    if (parameter == QLatin1String("ports")
        && (command.endsWith(QLatin1String("Sync")) || command.endsWith(QLatin1String("Steer"))))
        return QStringLiteral("\"BC\"");
    // The name "port" means a motor letter only in Motor commands. For Sensor.ReadPercent or
    // Compass.ReadHeading the test fails, and the parameter reaches the numeric group further
    // down, which returns 1.
    if (parameter == QLatin1String("ports")
        || (parameter == QLatin1String("port") && command.startsWith(QLatin1String("Motor."))))
        return QStringLiteral("\"B\"");
    if (is({"brake"}))
        return QStringLiteral("\"True\"");
    // These are quoted because the argument is text. Assert.Equal thus becomes Assert.Equal(0, 0,
    // "EV3"), with the two compared values taken from the final fallback.
    if (is({"text", "subText", "message"}))
        return QStringLiteral("\"EV3\"");
    if (is({"filename"}))
        return QStringLiteral("\"data.txt\"");
    if (is({"brickName"}))
        return QStringLiteral("\"EV3 2\"");
    if (is({"boxName"}))
        return QStringLiteral("\"data\"");
    // Applies to Text.GetCharacterCode, whose argument is a character in quotes; its counterpart
    // Text.GetCharacter takes a numeric code instead.
    if (is({"character"}))
        return QStringLiteral("\"A\"");
    // A4 is the note of 440 Hz, so the samples for Speaker.Note and Speaker.Tone ask for the same
    // pitch.
    if (is({"note"}))
        return QStringLiteral("\"A4\"");
    if (is({"effect"}))
        return QStringLiteral("\"NORMAL\"");
    // EV3.SetLEDColor takes a colour name, whereas the LCD commands take a number for a parameter
    // also called "color". The dot in the prefix matters, since it keeps EV3File commands out, and
    // the test must precede the numeric group below, which would return 1.
    if (parameter == QLatin1String("color") && command.startsWith(QLatin1String("EV3.")))
        return QStringLiteral("\"GREEN\"");
    if (is({"milliseconds", "duration"}))
        return QStringLiteral("1000");
    // Meant for the motor commands. Math.Power is not affected, because its parameters are called
    // base and exponent.
    if (is({"speed", "power", "speed1", "speed2"}))
        return QStringLiteral("40");
    // The names degrees1 and degrees3 are left out on purpose of the match and fall through to 0,
    // so Motor.Schedule gets 0, 360, 0: the whole turn lies in the middle section.
    if (is({"degrees", "degrees2"}))
        return QStringLiteral("360");
    // A non-zero size gives the shape an extent: LCD.Rect becomes LCD.Rect(1, 0, 0, 20, 20), with
    // x and y from the fallback.
    if (is({"width", "height", "radius"}))
        return QStringLiteral("20");
    if (is({"volume"}))
        return QStringLiteral("50");
    if (is({"frequency"}))
        return QStringLiteral("440");
    // Parameters for which 0 would make a poor sample. A divisor of 0 has no remainder, a vector
    // of size 0 has no elements, and colour 0 makes LCD.Line erase instead of draw.
    if (is({"port", "ink", "color", "divisor", "size", "start", "values"}))
        return QStringLiteral("1");
    // Also reached by names no rule knows, without any error. A new parameter that expects text
    // therefore needs its own branch above, or its snippet will show a bare 0.
    return QStringLiteral("0");
}

} // namespace EV3BasicCompiler

namespace {

// Keys are the part of a command name before the dot, matched with case. Sensor and Compass have
// the same title, which puts their commands in one category. The values are UTF-8 literals, so
// they have to be converted with fromUtf8.
const QHash<QString, const char *> &categoryTitles()
{
    static const QHash<QString, const char *> titles{
        {QStringLiteral("Motor"), "Моторы"},
        {QStringLiteral("Sensor"), "Датчики"},
        {QStringLiteral("Compass"), "Датчики"},
        {QStringLiteral("Program"), "Программа"},
        {QStringLiteral("Buttons"), "Кнопки EV3"},
        {QStringLiteral("EV3"), "Контроллер"},
        {QStringLiteral("LCD"), "Экран"},
        {QStringLiteral("Speaker"), "Звук"},
        {QStringLiteral("EV3File"), "Файлы"},
        {QStringLiteral("Mailbox"), "Bluetooth"},
        {QStringLiteral("Assert"), "Проверки"},
        {QStringLiteral("Math"), "Математика"},
        {QStringLiteral("Byte"), "Битовые операции"},
        {QStringLiteral("Text"), "Текст"},
        {QStringLiteral("Vector"), "Векторы и матрицы"},
    };
    return titles;
}

// Names the commands whose catalogue entry has "basic" set to true. The lookup is exact and
// case-sensitive, and nothing checks these strings against the table: after a command is renamed,
// an old entry here simply stops matching and the flag turns false.
const QSet<QString> &basicSet()
{
    static const QSet<QString> set{
        QStringLiteral("Motor.Start"),
        QStringLiteral("Motor.StartPower"),
        QStringLiteral("Motor.StartSync"),
        QStringLiteral("Motor.Stop"),
        QStringLiteral("Motor.Move"),
        QStringLiteral("Motor.GetCount"),
        QStringLiteral("Motor.ResetCount"),
        QStringLiteral("Motor.GetSpeed"),
        QStringLiteral("Sensor.SetMode"),
        QStringLiteral("Sensor.ReadPercent"),
        QStringLiteral("Sensor.ReadRawValue"),
        QStringLiteral("Program.Delay"),
        QStringLiteral("Program.End"),
        QStringLiteral("Buttons.Current"),
        QStringLiteral("Buttons.Wait"),
        QStringLiteral("EV3.SetLEDColor"),
        QStringLiteral("EV3.Time"),
        QStringLiteral("LCD.Clear"),
        QStringLiteral("LCD.Text"),
        QStringLiteral("LCD.Update"),
        QStringLiteral("Speaker.Tone"),
        QStringLiteral("Speaker.Stop"),
        QStringLiteral("Math.Abs"),
        QStringLiteral("Text.Append"),
    };
    return set;
}

// Splits "ports, speed" into "ports" and "speed". Skipping empty parts matters for commands
// without parameters: an empty text would otherwise give one blank name, and the entry would list
// a parameter that does not exist.
QStringList parameterNames(const char *parameters)
{
    return QString::fromUtf8(parameters).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

} // namespace

// The array is assembled anew on each call, with the descriptions passed through Localization::tr
// at that moment. Command entries come first and template entries last, and the two kinds do not
// carry the same keys.
QJsonArray basicCommandCatalog()
{
    QJsonArray catalog;
    for (const EV3BasicCompiler::Command &command : EV3BasicCompiler::commands()) {
        const QString name = QString::fromUtf8(command.name);
        // Takes the text up to the first dot, so EV3File.ReadByte gives "EV3File" and is kept
        // apart from the "EV3" commands.
        const QString object = name.section(QLatin1Char('.'), 0, 0);
        // Looking up with constFind leaves the hash untouched and allows a missing title to be
        // told apart; in that case the object name itself becomes the category below.
        const auto title = categoryTitles().constFind(object);
        const QStringList parameters = parameterNames(command.parameters);
        QJsonArray parameterList;
        // Filled in the same loop as parameterList, so the sample arguments keep the order of the
        // parameters. They appear only in the snippet; the parameter objects hold just a name.
        QStringList defaults;
        for (const QString &parameter : parameters) {
            parameterList.append(QJsonObject{{QStringLiteral("name"), parameter}});
            defaults.append(EV3BasicCompiler::commandDefaults(parameter, name));
        }
        // The signature shows parameter names and the snippet shows sample values. For Motor.Start
        // they become Motor.Start(ports, speed) and Motor.Start("B", 40).
        QString signature = name;
        QString snippet = name;
        // Properties stay without parentheses in both texts. A command with no parameters still
        // gets an empty pair, as in Program.End().
        if (!command.isProperty) {
            signature += QLatin1Char('(') + QString::fromUtf8(command.parameters) + QLatin1Char(')');
            snippet += QLatin1Char('(') + defaults.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        // A result has to go somewhere for the line to be a statement, so the snippet assigns it:
        // "value = EV3.Time" or "value = Math.Abs(0)". The signature is left as it is.
        if (command.returnsValue)
            snippet.prepend(QStringLiteral("value = "));
        // The id is the name exactly as spelled in the table, so renaming a row also changes the
        // id by which its entry is known.
        catalog.append(QJsonObject{
            {QStringLiteral("id"), name},
            {QStringLiteral("name"), name},
            {QStringLiteral("category"), title == categoryTitles().constEnd() ? object : QString::fromUtf8(*title)},
            {QStringLiteral("basic"), basicSet().contains(name)},
            {QStringLiteral("signature"), signature},
            {QStringLiteral("parameters"), parameterList},
            {QStringLiteral("snippet"), snippet},
            {QStringLiteral("description"), Localization::tr(command.description)},
        });
    }
    // A control structure offered beside the commands. It has no row in the command table, so
    // findCommand() does not know these names.
    struct Template
    {
        const char *name;
        // BASIC text with real line breaks and tabs. A part such as ${1:1 = 1} is a numbered
        // placeholder with its default text, not BASIC, so whatever inserts the snippet has to
        // resolve it first.
        const char *snippet;
    };
    // The order here is the order in the catalogue. The Sub text has no placeholder and ends with
    // a call of Example, so the inserted subroutine is also run.
    static const Template templates[] = {
        {"If", "If ${1:1 = 1} Then\n\t' ...\nEndIf"},
        {"IfElse", "If ${1:1 = 1} Then\n\t' ...\nElse\n\t' ...\nEndIf"},
        {"While", "While ${1:1 = 0}\n\t' ...\nEndWhile"},
        {"For", "For i = 1 To ${1:10}\n\t' ...\nEndFor"},
        {"Sub", "Sub Example\n    Program.Delay(100)\nEndSub\nExample()"},
    };
    for (const Template &t : templates) {
        const QString name = QString::fromUtf8(t.name);
        // Sub differs from the others in two fields: it gets the category title that also mentions
        // functions, and its controlTemplate flag is false.
        const bool isSub = name == QLatin1String("Sub");
        // The "basic." prefix keeps these ids distinct from the command ids, which start with an
        // object name such as "Motor". Unlike command entries, these have no "parameters" or
        // "description", so a reader of the catalogue must cope with their absence;
        // "controlTemplate" in turn occurs only here.
        catalog.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("basic.") + name},
            {QStringLiteral("name"), name},
            {QStringLiteral("category"),
             isSub ? QStringLiteral("Циклы, условия и функции") : QStringLiteral("Циклы и условия")},
            {QStringLiteral("basic"), true},
            {QStringLiteral("controlTemplate"), !isSub},
            {QStringLiteral("signature"), name == QLatin1String("IfElse") ? QStringLiteral("If … Then / Else") : name},
            {QStringLiteral("snippet"), QString::fromUtf8(t.snippet)},
        });
    }
    return catalog;
}

// A small complete program that runs motor B at speed 40 for 1000 ms and then stops it with the
// brake argument "True". The values agree with what commandDefaults() gives for the same three
// commands, but they are written out separately and do not follow changes made there.
QString defaultBasicProgram()
{
    return QStringLiteral("Motor.Start(\"B\", 40)\nProgram.Delay(1000)\nMotor.Stop(\"B\", \"True\")\n");
}

} // namespace studio
