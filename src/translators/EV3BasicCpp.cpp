/*
 * Turns a translated BASIC program into the text of one C++ source. The text is built strictly in
 * order: the table of named ports, the error messages, the sensor types, forward declarations of
 * the subs, their bodies, and then main. Port names, messages and sensor types pass through one
 * escaping helper, so non-ASCII text in them ends up as octal bytes. Nothing is written to disk
 * here; the caller gets a string.
 */
#include "translators/EV3BasicCompiler.h"

#include "core/Localization.h"

#include <QJsonArray>

#include <algorithm>
#include <iterator>

namespace studio::EV3BasicCompiler {

namespace {

struct RuntimeError
{
    const char *name;
    const char *message;
};

// The position matters: an index below firstErrors is emitted unconditionally, a later one under a
// test of its own index. New rows therefore go at the end, and each name must match an enumerator
// of Error in the runtime header.
const RuntimeError runtimeErrors[] = {
    {"InvalidRange", "Укажи конечные границы и ненулевой шаг цикла For."},
    {"SmallStep", "Шаг цикла For слишком мал для текущего значения счётчика."},
    {"MotorPort", "Укажи порт мотора EV3 от A до D."},
    {"MissingMotor", "Укажи хотя бы один порт мотора EV3."},
    {"SingleMotor", "Укажи один порт мотора EV3."},
    {"PairOfMotors", "Укажи два разных порта моторов EV3."},
    {"SensorPort", "Укажи номер порта датчика EV3 от 1 до 4."},
    {"SensorMode", "Некорректный режим датчика EV3."},
    {"SensorIndex", "Некорректный индекс показания датчика EV3."},
    {"SensorConfiguration", "Выбери поддерживаемый датчик EV3 и его режим."},
    {"SensorUnknown", "Выбери датчик EV3 с известным типом."},
    {"VectorSize", "Недопустимый размер вектора или матрицы."},
    {"InvalidCharacter", "Некорректный символ или код Unicode."},
    {"InvalidLED", "Некорректный цвет или режим индикатора."},
    {"FileHandle", "Файл с этим номером не открыт."},
    {"FileWrite", "Не удалось записать данные в файл."},
    {"FileRead", "Не удалось прочитать файл изображения."},
    {"InvalidNote", "Укажи ноту от C4 до B7."},
    {"MailboxId", "Почтовый ящик с этим номером не создан."},
    {"TextStyle", "Укажи цвет 0 или 1 и шрифт от 0 до 3."},
    {"DivisionByZero", "Деление на ноль в программе BASIC."},
    // Appended later; a runtime folder names how many it has in KV_BASIC_ERROR_COUNT.
    {"SteerTurn", "Укажи поворот пары моторов от -100 до 100."},
    {"MotorValue", "Некорректная скорость или угол мотора EV3."},
};

// The errors every runtime folder's ev3basic.h has; the generated file names
// the later ones only where the header says it has them.
constexpr int firstErrors = 21;

// A sensor port as a number or a numeric string; 0 for anything else.
int sensorPortOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    if (value.isString()) {
        bool ok = false;
        // A text that is not a whole number gives 0, which the range test of 1 to 4 in emitCpp
        // then drops.
        const int port = value.toString().toInt(&ok);
        return ok ? port : 0;
    }
    return 0;
}

} // namespace

QString cppStringLiteral(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() + 2);
    out += QLatin1Char('"');
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A byte outside printable ASCII becomes exactly three octal digits, so a digit that
        // follows in the text cannot be read as part of the escape. The letter П is the bytes D0
        // 9F and comes out as \320\237.
        if (byte < 0x20 || byte > 0x7E) {
            out += QLatin1Char('\\');
            out += QLatin1Char(char('0' + ((byte >> 6) & 7)));
            out += QLatin1Char(char('0' + ((byte >> 3) & 7)));
            out += QLatin1Char(char('0' + (byte & 7)));
        } else {
            if (byte == '\\' || byte == '"')
                out += QLatin1Char('\\');
            out += QLatin1Char(c);
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString variableReference(const QString &lowerName)
{
    // In the generated code operator[] of std::map creates a missing entry, so a BASIC variable
    // needs no declaration.
    return QStringLiteral("b_variables[") + cppStringLiteral(lowerName) + QLatin1Char(']');
}

QString emitCpp(const Translator &t)
{
    QString out = QStringLiteral(
        "#include \"ev3basic.h\"\nusing namespace kv_basic;\nstatic std::map<std::string,Value> b_variables{\n");
    for (auto it = t.portAliases.cbegin(); it != t.portAliases.cend(); ++it) {
        bool isNumber = false;
        // A numeric port becomes a number, such as Value(3), and a motor letter becomes text, such
        // as Value("B").
        const int port = it.value().toInt(&isNumber, 10);
        out += QLatin1Char('{') + cppStringLiteral(it.key()) + QStringLiteral(", Value(")
               + (isNumber ? QString::number(port) : cppStringLiteral(it.value())) + QStringLiteral(")},\n");
    }
    out += QStringLiteral("};\n");
    out += QStringLiteral("const char *kv_basic::errorText(Error code) { switch (code) {\n");
    for (int i = 0; i < int(std::size(runtimeErrors)); ++i) {
        const QString entry = QStringLiteral("case Error::") + QLatin1String(runtimeErrors[i].name)
                              + QStringLiteral(": return ")
                              + cppStringLiteral(Localization::tr(runtimeErrors[i].message)) + QStringLiteral(";\n");
        // Index 21 is guarded by a count above 21, so a header that announces 22 errors gets that
        // case but not the one at index 22.
        if (i < firstErrors)
            out += entry;
        else
            out += QStringLiteral("#if defined(KV_BASIC_ERROR_COUNT) && KV_BASIC_ERROR_COUNT > %1\n").arg(i) + entry
                   + QStringLiteral("#endif\n");
    }
    out += QStringLiteral("} return \"BASIC\"; }\n");
    out += QStringLiteral("static Value b_sensorType(const Value &port) {\n    switch (port.integer()) {\n");
    // Slot 0 stays unused so that the port number is the index. If two sensors name one port, the
    // later one wins; a port without a type is left to the default case.
    QString types[5];
    for (const QJsonValue &sensor : t.ports.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject object = sensor.toObject();
        const int port = sensorPortOf(object.value(QLatin1String("port")));
        if (port >= 1 && port <= 4)
            types[port] = object.value(QLatin1String("type")).toString();
    }
    for (int port = 1; port <= 4; ++port) {
        if (!types[port].isEmpty())
            out += QStringLiteral("    case ") + QString::number(port) + QStringLiteral(": return ")
                   + cppStringLiteral(types[port]) + QStringLiteral(";\n");
    }
    out += QStringLiteral("    default: return \"\";\n    }\n}\n");
    QStringList subs(t.subNames.cbegin(), t.subNames.cend());
    // Sorting makes the order independent of the name container, so equal programs give equal
    // text, which compile relies on when it compares with the file on disk.
    std::sort(subs.begin(), subs.end());
    for (const QString &name : subs)
        out += QStringLiteral("static void b_sub_") + name + QStringLiteral("();\n");
    out += t.subCode;
    // EndProgram unwinds to here from any depth of sub calls, and the process then returns 0 just
    // as after a normal end.
    out += QStringLiteral("\nint main() { try {\n") + t.mainCode
           + QStringLiteral("\n} catch (const EndProgram &) {} return 0;\n}\n");
    return out;
}

} // namespace studio::EV3BasicCompiler
