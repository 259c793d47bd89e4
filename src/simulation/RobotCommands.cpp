/*
 * Runs robot commands given by name with text arguments and returns their results as QVariant.
 * callCommand tells three vocabularies apart: names that begin with "vex_" or "quelta." go as JSON
 * to a replaceable route, and the rest go to handlers found in a table built on first use.
 * Handlers receive a CommandCall that carries the world, the robot, the arguments and the shared
 * error string. The class also remembers sensor modes, facts and distances, and signals from the
 * world clear them once they may be out of date.
 */
#include "simulation/RobotCommands.h"
#include "core/Localization.h"
#include "simulation/WorldAccess.h"

#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "world/model/RobotRecord.h"
#include "world/SensorModels.h"
#include "world/World.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace studio {

namespace {

// Built on the first call and constant from then on. That matters to findHandler, whose map holds
// views into the names stored here.
const CommandTable &commandTable()
{
    static const CommandTable table = [] {
        CommandTable t;
        addMotorCommands(t);
        addBrickCommands(t);
        addI2cCommands(t);
        addSoundCommands(t);
        addMailCommands(t);
        addSensorCommands(t);
        return t;
    }();
    return table;
}

// The handlers by name, found without QString's general compare: the keys
// view the table's own names, which live as long as the program.
struct NameHash
{
    // Must agree with NameEqual: names that compare equal have the same code units and so the same
    // hash.
    size_t operator()(QStringView name) const noexcept { return qHash(name); }
};

struct NameEqual
{
    bool operator()(QStringView a, QStringView b) const noexcept
    {
        // The sizes are compared first because std::equal reads as many units from b as a has.
        return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
    }
};

// Returns null for an unknown name, which callCommand reports as an unsupported command.
CommandHandler findHandler(const QString &name)
{
    static const std::unordered_map<QStringView, CommandHandler, NameHash, NameEqual> byName = [] {
        std::unordered_map<QStringView, CommandHandler, NameHash, NameEqual> map;
        const CommandTable &table = commandTable();
        map.reserve(size_t(table.size()));
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            map.emplace(QStringView(it.key()), it.value());
        return map;
    }();
    const auto it = byName.find(QStringView(name));
    return it == byName.end() ? nullptr : it->second;
}

// N counts the literal's closing zero, so u"vex_" has an N of 5 and compares 4 units. The size
// test keeps the comparison inside a shorter name.
template <size_t N> bool hasPrefix(const QString &name, const char16_t (&prefix)[N])
{
    constexpr qsizetype n = qsizetype(N - 1);
    return name.size() >= n && std::equal(prefix, prefix + n, reinterpret_cast<const char16_t *>(name.constData()));
}

// Null and undefined both become an invalid QVariant, the same result that a failed command
// returns.
QVariant jsonResult(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant();
}

} // namespace

namespace {

// A text of one to nine decimal digits (ports, most arguments) as
// QString::toDouble reads it, without its conversion.
bool plainDigits(const QString &text, double *value)
{
    // Nine digits reach at most 999999999, which fits an int, whereas ten could overflow. Empty
    // text, signs, dots and spaces are refused here and left to the full conversion.
    const qsizetype n = text.size();
    if (n == 0 || n > 9)
        return false;
    int v = 0;
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
        v = v * 10 + (ch.unicode() - u'0');
    }
    *value = v;
    return true;
}

} // namespace

// A missing argument quietly gives the fallback. One that can't be read also gives it but sets the
// error, so a handler has to check the error before it acts on the value.
double CommandCall::number(int i, double fallback)
{
    if (i >= args.size())
        return fallback;
    double digits = 0;
    if (plainDigits(args.at(i), &digits))
        return digits;
    bool ok = false;
    const double v = args.at(i).toDouble(&ok);
    // The conversion accepts "nan" and "inf" as numbers, so finiteness needs its own test.
    if (!ok || !std::isfinite(v)) {
        error = Localization::tr("Ожидается конечное число: ") + args.at(i);
        return fallback;
    }
    return v;
}

// Sixteen significant digits hide the usual binary rounding: 0.1 + 0.2 comes out as 0.3.
QString numberText(double value)
{
    // The text of "%.16g", without a format to read.
    return QString::number(value, 'g', 16);
}

// An entry that is not a number is written as 0, so the positions in the list are kept; an empty
// array gives an empty text.
QString numberListText(const QJsonArray &numbers)
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (const QJsonValue &v : numbers)
        parts << numberText(v.toDouble());
    return parts.join(QLatin1Char(','));
}

// m_watch is the context object of both connections. It is destroyed with this object, which
// disconnects the lambdas before they could use a dangling this.
RobotCommands::RobotCommands(World &world)
    : m_world(world)
    , m_watch(std::make_unique<QObject>())
{
    // Distances hold only until the world advances. Modes and facts refer to robot descriptions
    // and sensors, so they last until the scene changes.
    QObject::connect(&world, &World::advanced, m_watch.get(), [this] { m_distances.clear(); });
    QObject::connect(&world, &World::sceneChanged, m_watch.get(), [this] {
        m_distances.clear();
        m_modes.clear();
        m_facts.clear();
    });
}

// Remembers the normalized mode for each robot and port, and recomputes it when the description,
// the sensor or the chosen mode differs. Without a description there is nothing to check the
// memory against, so the mode is worked out each time.
QString RobotCommands::sensorMode(const RobotRuntime &runtime, int robotId, const SensorDesc &sensor,
                                  const QString &chosen)
{
    if (!runtime.desc)
        return normalizeSensorMode(sensor.type, QJsonValue(chosen), runtime.robot);
    // Robot id in the upper half, port in the lower: robot 2 with port 3 gives 2 * 4294967296 + 3
    // = 8589934595.
    const qint64 key = (qint64(robotId) << 32) | quint32(sensor.port);
    ModeMemo &memo = m_modes[key];
    if (memo.desc != runtime.desc || memo.sensor != &sensor || memo.chosen != chosen) {
        memo.mode = normalizeSensorMode(sensor.type, QJsonValue(chosen), runtime.robot);
        memo.chosen = chosen;
        memo.sensor = &sensor;
        memo.desc = runtime.desc;
    }
    return memo.mode;
}

// Hands out the stored record for a sensor, wiped first if it belonged to another description or
// sensor. The result is null without a description, and it must not be kept, because a scene
// change clears the records.
RobotCommands::SensorFacts *RobotCommands::sensorFacts(const RobotRuntime &runtime, int robotId,
                                                       const SensorDesc &sensor)
{
    if (!runtime.desc)
        return nullptr;
    SensorFacts &facts = m_facts[(qint64(robotId) << 32) | quint32(sensor.port)];
    if (facts.desc != runtime.desc || facts.sensor != &sensor) {
        facts = SensorFacts();
        facts.desc = runtime.desc;
        facts.sensor = &sensor;
    }
    return &facts;
}

// Repeated calls between two advances of the world return the same distance without measuring
// again. The range is part of the key, since another limit can give another result.
double RobotCommands::measureDistance(int robotId, const RobotRuntime &runtime, const SensorDesc &sensor, double range)
{
    const QPair<qint64, double> key((qint64(robotId) << 32) | quint32(sensor.port), range);
    const auto it = m_distances.constFind(key);
    if (it != m_distances.constEnd())
        return it.value();
    const double d = m_world.sensorModels().measureDistance(m_world, runtime, sensor, range);
    m_distances.insert(key, d);
    return d;
}

// Until this is called or a route is set by hand, both prefixed vocabularies are reported as
// unsupported. The lambdas capture this, so the routes must not be used after the object is gone.
void RobotCommands::routeToOwnVocabularies()
{
    setVexRoute([this](int id, const QString &name, const QJsonArray &args, QString *error) {
        return callVexCommand(id, name, args, error);
    });
    setQueltaRoute([this](int id, const QString &name, const QJsonArray &args, QString *error) {
        return callQueltaCommand(id, name, args, error);
    });
}

Services::CommandSetFactory robotCommandSetFactory()
{
    return [](World &world) -> std::unique_ptr<CommandSet> {
        auto commands = std::make_unique<RobotCommands>(world);
        commands->routeToOwnVocabularies();
        return commands;
    };
}

void RobotCommands::setVexRoute(Route route)
{
    m_vex = std::move(route);
}
void RobotCommands::setQueltaRoute(Route route)
{
    m_quelta = std::move(route);
}

// Prefixed names are handled before the robot is looked up, so their routes receive the bare id.
// The error is cleared first and is the sign of failure, since a successful command may also
// return an invalid QVariant.
QVariant RobotCommands::callCommand(int robotId, const QString &name, const QStringList &arguments, QString *errorOut)
{
    QString localError;
    QString &error = errorOut ? *errorOut : localError;
    error.clear();
    const auto unsupported = [&name] { return Localization::tr("Команда не поддерживается моделью: ") + name; };

    if (hasPrefix(name, u"vex_")) {
        // The screen's text stays text ("5.00" is not the number 5).
        const bool text = name == QLatin1String("vex_screen_print");
        QJsonArray json;
        for (const QString &a : arguments) {
            if (text) {
                json.append(a);
                continue;
            }
            // Text that reads as a finite number becomes a number, true and false become booleans,
            // and the rest stays text, including "nan".
            bool ok = false;
            const double d = a.toDouble(&ok);
            if (ok && std::isfinite(d))
                json.append(d);
            else if (a == QLatin1String("true") || a == QLatin1String("false"))
                json.append(a == QLatin1String("true"));
            else
                json.append(a);
        }
        if (!m_vex) {
            error = unsupported();
            return {};
        }
        return jsonResult(m_vex(robotId, name, json, &error));
    }
    if (hasPrefix(name, u"quelta.")) {
        // All arguments arrive as one JSON array in the first argument. If it is missing, the
        // empty text fails to parse and is refused here.
        const QJsonDocument doc = QJsonDocument::fromJson(arguments.value(0).toUtf8());
        if (!doc.isArray()) {
            error = Localization::tr("Некорректные аргументы QUELTA.");
            return {};
        }
        if (!m_quelta) {
            error = unsupported();
            return {};
        }
        // mid(7) drops the prefix, so "quelta.gyro" arrives as "gyro".
        return jsonResult(m_quelta(robotId, name.mid(7), doc.array(), &error));
    }

    RobotRuntime *runtime = m_world.mutableRobot(robotId);
    if (!runtime) {
        error = Localization::tr("Робот с таким номером не найден.");
        return {};
    }
    if (worldaccess::isQueltaRuntime(*runtime)) {
        // A Quelta robot shares only these general commands with the table; the others are refused
        // before any handler is looked up.
        static const QSet<QString> allowed = {
            QStringLiteral("time"),           QStringLiteral("watch"),        QStringLiteral("screen_clear"),
            QStringLiteral("screen_text"),    QStringLiteral("screen_frame"), QStringLiteral("mail_connect"),
            QStringLiteral("mail_available"), QStringLiteral("mail_send"),    QStringLiteral("mail_read")};
        if (!allowed.contains(name)) {
            error = Localization::tr("Команда LEGO Mindstorms неприменима к роботу QUELTA.");
            return {};
        }
    }
    const CommandHandler handler = findHandler(name);
    if (!handler) {
        error = unsupported();
        return {};
    }
    // The call holds references to the runtime and the error, so what a handler reports reaches
    // the caller directly, and the call is valid only while the handler runs.
    CommandCall call{*this, m_world, *runtime, robotId, name, arguments, error};
    return handler(call);
}

} // namespace studio
