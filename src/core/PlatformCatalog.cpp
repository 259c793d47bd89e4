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
    bool loaded = false;
    QJsonArray hardware;
    QString overridePath;
};

CatalogCache &catalogCache()
{
    static CatalogCache cache;
    return cache;
}

// The Quelta row of a robot: T2 for a record without a text controller.
const ControllerTraits *queltaRow(const QJsonObject &robot)
{
    const QJsonValue value = robot.value(QLatin1String("controller"));
    if (!value.isString())
        return &controllerTraits(Controller::T2);
    return controllerTraits(value.toString());
}

} // namespace

bool isVexController(const QString &controller)
{
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->platform == RobotPlatform::Vex;
}

QString spikeProfile(const QJsonObject &robot)
{
    if (robot.value(QLatin1String("spikeModel")) == QJsonValue(QStringLiteral("Essential")))
        return QStringLiteral("pybricks-essential");
    if (robot.value(QLatin1String("spikeFirmware")) == QJsonValue(QStringLiteral("pybricks")))
        return QStringLiteral("pybricks-prime");
    return QStringLiteral("lego-prime");
}

bool isVexRobot(const QJsonObject &robot)
{
    static const QJsonValue vex(QStringLiteral("vex")); // made once: robot commands ask often
    return robot.value(QLatin1String("platform")) == vex
           && isVexController(robot.value(QLatin1String("controller")).toString());
}

bool isArduinoUnoRobot(const QJsonObject &robot)
{
    static const QJsonValue uno(QStringLiteral("UNO")); // made once: robot commands ask often
    static const QJsonValue arduino(QStringLiteral("arduino"));
    return robot.value(QLatin1String("controller")) == uno && robot.value(QLatin1String("platform")) == arduino;
}

bool isQlController(const QString &controller)
{
    const ControllerTraits *row = controllerTraits(controller);
    return row && row->platform == RobotPlatform::Quelta;
}

int qlMotorPortCount(const QJsonObject &robot)
{
    const ControllerTraits *row = queltaRow(robot);
    return row ? row->queltaMotorPorts : 0;
}

int qlSensorPortCount(const QJsonObject &robot)
{
    const ControllerTraits *row = queltaRow(robot);
    return row ? row->queltaSensorPorts : 0;
}

QString vexIqGenerationTitle(const QString &controller)
{
    return controller == QLatin1String("IQ1") ? QStringLiteral("VEX IQ (1st gen)") : QStringLiteral("VEX IQ (2nd gen)");
}

bool isBasicSource(const QString &path)
{
    return path.endsWith(QLatin1String(".bas"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".sb"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".bp"), Qt::CaseInsensitive);
}

QJsonObject readEmbeddedJsonObject(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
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
        if (entryId.isString() && entryId.toString() == id)
            return object;
    }
    return {};
}

bool isVexDeviceForController(const QJsonObject &entry, const QString &controller)
{
    const int generation = controller == QLatin1String("IQ1") ? 1 : 2;
    const QJsonValue value = entry.value(QLatin1String("generation"));
    return (value.isDouble() ? value.toInt() : generation) == generation;
}

void resetVexHardwareCatalogForTests(const QString &catalogPath)
{
    CatalogCache &cache = catalogCache();
    cache.loaded = false;
    cache.hardware = QJsonArray();
    cache.overridePath = catalogPath;
}

QString vexDeviceType(const QJsonObject &sensor)
{
    const QJsonValue device = sensor.value(QLatin1String("vexDevice"));
    if (device.isString() && !device.toString().isEmpty())
        return device.toString();
    const QString type = sensor.value(QLatin1String("type")).toString();
    const bool first = sensor.value(QLatin1String("controller")) == QJsonValue(QStringLiteral("IQ1"));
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
    static const QRegularExpression include(QStringLiteral("(?:^|\\n)\\s*#\\s*include\\s*[<\"]vex\\.h[>\"]"));
    QString result = source;
    result.replace(include, QStringLiteral("\n#include \"vex/host/vex.h\""));
    return result;
}

} // namespace studio
