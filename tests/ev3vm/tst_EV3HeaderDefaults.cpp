// runtime/ev3.h fills in the defaults that the library table writes
// (src/core/EV3Library.def): each command that has one is called with its
// required arguments only, against back-end functions that record what
// they receive. The desktop and brick builds share the header, so this holds
// for both.

#include "../../runtime/ev3.h"

#include <QTest>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

// Arguments of the latest back-end call, as text. record() replaces the whole list, so it has to
// be read before the next command is called.
QStringList recorded;

QString text(bool value)
{
    // Spelled as C++ literals, because the result is compared with the default as the table writes
    // it.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(int value)
{
    return QString::number(value);
}
QString text(double value)
{
    // The 'g' format drops a trailing ".0": a double 50 becomes "50", the same text as an int 50.
    return QString::number(value, 'g', 15);
}
QString text(const std::string &value)
{
    // The quotes make the value look like a string literal in the table, and splitParameters keeps
    // the quotes there as well.
    return u'"' + QString::fromStdString(value) + u'"';
}
template <typename Enum>
requires std::is_enum_v<Enum> QString text(Enum value)
{
    return QString::number(static_cast<int>(value));
}

template <typename... Values> void record(const Values &...values)
{
    recorded = {text(values)...};
}

// The task of the calls in the table.
void Monitor() {}

// The parameters of a table line ("..." aside): all of them or those before the defaults.
constexpr int parameterCount(const char *parameters, bool requiredOnly)
{
    // Runs at compile time, since its result is used as a template argument. For "MotorPort port,
    // double percent, bool brake = true" it returns 3, or 2 with requiredOnly.
    int count = 0;
    // State of the current parameter, except quoted, which tracks string literals across the whole
    // text. Without any, an empty parameter list would count as one parameter.
    bool any = false, defaulted = false, dots = false, quoted = false;
    for (const char *c = parameters;; ++c) {
        // A comma or "=" inside a quoted default must not be taken for syntax, so everything up to
        // the closing quote is skipped.
        if (*c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        // The terminator closes the last parameter just as a comma closes the others, so the count
        // is taken before returning.
        if (*c == ',' || *c == '\0') {
            if (any && !dots && !(requiredOnly && defaulted))
                ++count;
            if (*c == '\0')
                return count;
            any = defaulted = dots = false;
        } else if (*c == '=') {
            defaulted = true;
        } else if (*c == '.') {
            dots = true;
        } else if (*c != ' ') {
            any = true;
        }
    }
}

// The parameters as the table writes them; a default after "=".
QStringList splitParameters(const QString &parameters)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (QChar c : parameters) {
        // The quote itself is still appended below: the default has to keep its quotes to equal
        // what text() makes of a std::string.
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            parts << part.trimmed();
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part.trimmed();
    // "..." and empty parts go, so that index i here is also index i in the recorded arguments.
    parts.removeAll(QStringLiteral("..."));
    parts.removeAll(QString());
    return parts;
}

// Only lines with a default call their command: the others need no recording back-end.
template <bool Defaulted, std::size_t Required, typename Call, typename Arguments>
QStringList callRequired(Call call, Arguments arguments)
{
    // In the other branch call is discarded without being instantiated. A command without defaults
    // is therefore never referenced, and the program links although no body for it exists here.
    if constexpr (Defaulted) {
        // If the command reached no back-end, the result is an empty list and not the arguments of
        // the previous call.
        recorded.clear();
        // The tuple may hold more values than are wanted: the index sequence takes just the first
        // Required ones, and the header has to supply the rest.
        auto values = arguments();
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            call(std::get<I>(values)...);
        }
        (std::make_index_sequence<Required>());
        return recorded;
    } else {
        return {};
    }
}

struct Line
{
    const char *name;
    const char *parameters;
    // Type-erased, because each command gets its own instantiation of the callRequired template
    // while the list needs one element type.
    std::function<QStringList()> callRequired;
};

// Types and constants expand to nothing, so only functions and aliases become elements of the
// list.
#define EV3_TYPE(word, type)
#define EV3_CONSTANT(cppType, spelling, value)
// least brings its own parentheses, which turn "std::make_tuple least" into a call. The command is
// wrapped in a generic lambda because a function with default arguments loses them when passed as
// a pointer; a direct call by name keeps them and also resolves overloads.
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)                                                 \
    {#name, parameters, [] {                                                                                           \
         return callRequired<(parameterCount(parameters, true) < parameterCount(parameters, false)),                   \
                             std::size_t(parameterCount(parameters, true))>(                                           \
             [](auto &&...arguments) -> decltype(name(std::forward<decltype(arguments)>(arguments)...)) {              \
                 return name(std::forward<decltype(arguments)>(arguments)...);                                         \
             },                                                                                                        \
             [] { return std::make_tuple least; });                                                                    \
     }},
#define EV3_ALIAS EV3_FUNCTION
const QList<Line> &tableLines()
{
    // Built once, on the first call. defaults_data hands out positions in this list and defaults
    // looks them up again, so the order must not change between the two.
    static const QList<Line> lines = {
#include "core/EV3Library.def"
    };
    return lines;
}
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE

} // namespace

// The back-end of the commands with defaults: each records its arguments.
void SetMotorDegrees(MotorPort port, double percent, double degrees, bool brake, bool wait)
{
    // Listed in parameter order, here and in the functions below, because defaults() matches
    // recorded values with table parameters by position.
    record(port, percent, degrees, brake, wait);
}
void SetMotorTime(MotorPort port, double percent, double milliseconds, bool brake)
{
    record(port, percent, milliseconds, brake);
}
void MotorTime(MotorPort port, double power, double milliseconds, bool brake)
{
    record(port, power, milliseconds, brake);
}
void StopMotor(MotorPort port, bool brake)
{
    record(port, brake);
}
void StopAllMotors(bool brake)
{
    record(brake);
}
void SetMotorTarget(MotorPort port, double position, double speed, bool wait)
{
    record(port, position, speed, wait);
}
void SetMotorSyncEncoder(MotorPort first, MotorPort second, double ratio, double degrees, double speed, bool wait)
{
    record(first, second, ratio, degrees, speed, wait);
}
int GetIRRemote(SensorPort port, int channel)
{
    record(port, channel);
    // Return values here and below only satisfy the signature; the tests look at the recorded
    // arguments alone.
    return 0;
}
IRBeacon GetIRBeacon(SensorPort port, int channel)
{
    record(port, channel);
    return {};
}
int GetIRRemoteAdvanced(SensorPort port, int channel)
{
    record(port, channel);
    return 0;
}
double GetSensorValue(SensorPort port, int index)
{
    record(port, index);
    return 0;
}
void PlayTone(int frequency, int milliseconds, int volume)
{
    record(frequency, milliseconds, volume);
}
void QueueTone(int frequency, int milliseconds, int volume)
{
    record(frequency, milliseconds, volume);
}
bool PlaySoundFile(const std::string &path, bool wait, int volume)
{
    record(path, wait, volume);
    return true;
}
void SetPixel(int x, int y, bool black)
{
    record(x, y, black);
}
bool DrawImage(int x, int y, const std::string &path, bool inverted)
{
    record(x, y, path, inverted);
    return true;
}
void DrawIcon(int x, int y, ScreenIcon icon, int size)
{
    record(x, y, icon, size);
}
int GetButtonPressCount(BrickButton button, bool reset)
{
    record(button, reset);
    return 0;
}
int GetButtonReleaseCount(BrickButton button, bool reset)
{
    record(button, reset);
    return 0;
}
BrickButton WaitForButtonPress(int mask)
{
    record(mask);
    return Enter;
}
bool WriteTextFile(const std::string &path, const std::string &text, bool append)
{
    record(path, text, append);
    return true;
}
bool ScreenQuestion(const std::string &question, const std::string &left, const std::string &right)
{
    record(question, left, right);
    return true;
}

class TestEV3HeaderDefaults : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void requiredArgumentsPassThrough();
};

void TestEV3HeaderDefaults::defaults_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("line");
    for (int i = 0; i < tableLines().size(); ++i) {
        // The row carries the index and not the Line, which has no metatype for a test column. The
        // parameters in the row's name tell overloads of one command apart.
        const Line &line = tableLines().at(i);
        const QString parameters = QString::fromUtf8(line.parameters);
        if (parameters.contains(u'='))
            QTest::addRow("%s(%s)", line.name, line.parameters) << parameters << i;
    }
}

void TestEV3HeaderDefaults::defaults()
{
    QFETCH(QString, parameters);
    QFETCH(int, line);
    const QStringList parts = splitParameters(parameters);
    const QStringList arguments = tableLines().at(line).callRequired();
    // Guards arguments[i] below. More recorded values than parameters are accepted, since a
    // command may reach a back-end that takes more arguments than the command itself.
    QVERIFY2(arguments.size() >= parts.size(), qPrintable(arguments.join(u", ")));
    for (int i = 0; i < parts.size(); ++i) {
        // Parameters without a default are skipped here; requiredArgumentsPassThrough looks at
        // samples of them.
        const qsizetype equals = parts[i].indexOf(u'=');
        if (equals < 0)
            continue;
        // Put in front of both sides so that a mismatch names its parameter: "bool brake = true"
        // is compared as "bool brake = " followed by the recorded and the written value.
        const QString parameter = parts[i].left(equals).trimmed() + QStringLiteral(" = ");
        QCOMPARE(parameter + arguments[i], parameter + parts[i].mid(equals + 1).trimmed());
    }
}

// The recording itself: the table's required arguments arrive unchanged in
// front of the defaults.
void TestEV3HeaderDefaults::requiredArgumentsPassThrough()
{
    // Keyed by name alone, so of several table lines with one name the last one counts.
    QHash<QString, QStringList> calls;
    for (const Line &line : tableLines())
        calls.insert(QString::fromUtf8(line.name), line.callRequired());
    // "1" is the number of the port enumerator, because text() prints enums as integers. Five
    // values in this order are what the SetMotorDegrees back-end records.
    QCOMPARE(calls.value(QStringLiteral("MotorDegrees")), QStringList({"1", "50", "360", "true", "true"}));
    QCOMPARE(calls.value(QStringLiteral("PlayImmediateTone")), QStringList({"880", "200", "-1"}));
    // All three strings arrive with the quotes added by text(), including those the header filled
    // in.
    QCOMPARE(calls.value(QStringLiteral("ScreenQuestion")), QStringList({"\"Начать?\"", "\"Нет\"", "\"Да\""}));
    QCOMPARE(calls.value(QStringLiteral("GetIRBeacon")), QStringList({"4", "1"}));
    // A line without defaults takes the discarded branch of callRequired, so its list is empty
    // although the command has parameters.
    QVERIFY(calls.value(QStringLiteral("SetMotorSpeed")).isEmpty());
}

// Needs no display: this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestEV3HeaderDefaults)
#include "tst_EV3HeaderDefaults.moc"
