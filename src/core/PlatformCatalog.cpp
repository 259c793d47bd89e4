/*
 * Answers platform questions about robot records and controllers, mostly from the controller
 * traits, and serves the VEX hardware catalog. The catalog is cut out of a JavaScript file on
 * first use and kept in a static cache, which vexHardwareById then searches. The remaining
 * functions convert values: profile names, device types and the include line of VEX sources.
 */
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"
#include "core/VexHardware.h"

#include "core/InstallerComponent.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace studio {

namespace {

struct CatalogCache
{
    // Separate from hardware so that a missing or empty catalog also counts as read and is not
    // tried again on each call.
    bool loaded = false;
    QJsonArray hardware;
    QString overridePath;
};

CatalogCache &catalogCache()
{
    static CatalogCache cache;
    return cache;
}

// The Quelta row of a robot: T2 for a record without a text controller;
// null for a controller of another platform.
const ControllerTraits *queltaRow(const QJsonObject &robot)
{
    const std::optional<Controller> controller = robotController(robot, Controller::T2);
    if (!controller || controllerTraits(*controller).platform != RobotPlatform::Quelta)
        return nullptr;
    return &controllerTraits(*controller);
}

// Everything but Iq1 counts as generation 2, an unknown controller included.
int vexGeneration(const QString &controller)
{
    return controllerOf(controller) == Controller::Iq1 ? 1 : 2;
}

} // namespace

bool isVexController(const QString &controller)
{
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->platform == RobotPlatform::Vex;
}

// Essential is tested first and so wins over the firmware value; a record with neither gets
// lego-prime.
QString spikeProfile(const QJsonObject &robot)
{
    if (robot.value(QLatin1String("spikeModel")) == QJsonValue(QStringLiteral("Essential")))
        return QStringLiteral("pybricks-essential");
    if (robot.value(QLatin1String("spikeFirmware")) == QJsonValue(QStringLiteral("pybricks")))
        return QStringLiteral("pybricks-prime");
    return QStringLiteral("lego-prime");
}

// The record's platform and its controller must both say VEX; one of them alone is not enough.
bool isVexRobot(const QJsonObject &robot)
{
    const std::optional<Controller> controller = robotController(robot);
    return recordPlatform(robot) == RobotPlatform::Vex && controller
           && controllerTraits(*controller).platform == RobotPlatform::Vex;
}

bool isArduinoUnoRobot(const QJsonObject &robot)
{
    return robotController(robot) == Controller::Uno && recordPlatform(robot) == RobotPlatform::ArduinoUno;
}

bool isQlController(std::optional<Controller> controller)
{
    return controller && controllerTraits(*controller).platform == RobotPlatform::Quelta;
}

int qlMotorPortCount(const QJsonObject &robot)
{
    const ControllerTraits *row = queltaRow(robot);
    return row ? row->motorPorts : 0;
}

int qlSensorPortCount(const QJsonObject &robot)
{
    const ControllerTraits *row = queltaRow(robot);
    return row ? row->sensorPorts : 0;
}

QString vexIqGenerationTitle(const QString &controller)
{
    return QLatin1String(controllerTraits(vexGeneration(controller) == 1 ? Controller::Iq1 : Controller::Iq2).title);
}

bool isBasicSource(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && programLanguageOfSuffix(QStringView(path).mid(dot + 1)) == ProgramLanguage::Basic;
}

QJsonObject readEmbeddedJsonObject(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Cuts from the first to the last brace: in x = {"a":1}; they stand at 4 and 10, which gives
    // the 7 bytes of the object. The script around it must hold no other braces, or the parse
    // fails and the result is empty.
    const qsizetype first = bytes.indexOf('{');
    const qsizetype last = bytes.lastIndexOf('}');
    if (first < 0 || last < 0 || first >= last)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(first, last - first + 1));
    return doc.isObject() ? doc.object() : QJsonObject();
}

QJsonArray vexHardwareCatalog()
{
    CatalogCache &cache = catalogCache();
    if (!cache.loaded) {
        const QString path = cache.overridePath.isEmpty()
                                 ? installationDirectory().filePath(QStringLiteral("resources/blocks/vex-catalog.js"))
                                 : cache.overridePath;
        cache.hardware = readEmbeddedJsonObject(path).value(QLatin1String("hardware")).toArray();
        cache.loaded = true;
    }
    return cache.hardware;
}

QJsonObject vexHardwareById(const QString &id)
{
    const QJsonArray hardware = vexHardwareCatalog();
    for (const QJsonValue &entry : hardware) {
        const QJsonObject object = entry.toObject();
        const QJsonValue entryId = object.value(QLatin1String("id"));
        // The type check keeps an entry without a text id from matching an empty id.
        if (entryId.isString() && entryId.toString() == id)
            return object;
    }
    return {};
}

bool isVexDeviceForController(const QJsonObject &entry, const QString &controller)
{
    const int generation = vexGeneration(controller);
    const QJsonValue value = entry.value(QLatin1String("generation"));
    // An entry without a numeric generation fits both generations; one marked 1 fits Iq1 only.
    return (value.isDouble() ? value.toInt() : generation) == generation;
}

// Clearing loaded makes the next request read again; an empty catalogPath goes back to the
// installed file.
void resetVexHardwareCatalogForTests(const QString &catalogPath)
{
    CatalogCache &cache = catalogCache();
    cache.loaded = false;
    cache.hardware = QJsonArray();
    cache.overridePath = catalogPath;
}

QString vexDeviceType(const QJsonObject &sensor)
{
    // An explicit device name wins; the mapping below serves records without one.
    const QJsonValue device = sensor.value(QLatin1String("vexDevice"));
    if (device.isString() && !device.toString().isEmpty())
        return device.toString();
    const QString type = sensor.value(QLatin1String("type")).toString();
    // A sensor without a recognized controller gets the generation 2 names, so ultrasonic becomes
    // distance, not sonar.
    const bool first = robotController(sensor) == Controller::Iq1;
    if (type == QLatin1String("ultrasonic"))
        return first ? QStringLiteral("sonar") : QStringLiteral("distance");
    if (type == QLatin1String("color"))
        return first ? QStringLiteral("color") : QStringLiteral("optical");
    if (type == QLatin1String("laser"))
        return QStringLiteral("distance");
    if (type == QLatin1String("touch"))
        return QStringLiteral("bumper");
    return type;
}

QString useHostVexHeader(const QString &source)
{
    // Without multiline mode ^ matches only the start of the text, so later lines are found
    // through the newline before them. The match consumes that newline, which is why the
    // replacement begins with one; an include on the very first line gains an empty line above it.
    static const QRegularExpression include(QStringLiteral("(?:^|\\n)\\s*#\\s*include\\s*[<\"]vex\\.h[>\"]"));
    QString result = source;
    result.replace(include, QStringLiteral("\n#include \"vex/host/vex.h\""));
    return result;
}

} // namespace studio
