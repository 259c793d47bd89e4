/*
 * Builds the standard VEX IQ robot and moves its sensors to the spots given in the field artwork.
 * Default spots are compiled in, so a robot can be built even when the artwork cannot be read; the
 * artwork then overrides them port by port. The artwork is loaded on first use and shared by later
 * calls. A separate helper works out which Smart Ports drive each side from several forms of
 * configuration.
 */
#include "devices/VexPresets.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The resources of a static library must be registered by hand.
static void initVexFieldResources()
{
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // namespace studio.
    Q_INIT_RESOURCE(vexfield);
}

namespace studio {
namespace {

struct PortSpot
{
    QString device;
    QString direction;
    double x, y, height;
};

PortSpot defaultSpot(int port, bool iq1)
{
    if (port == 5)
        return {iq1 ? u"sonar"_s : u"distance"_s, u"forward"_s, iq1 ? 82.1745 : 136.0, 0.0, iq1 ? 82.63053 : 49.0};
    return {iq1 ? u"color"_s : u"optical"_s, u"down"_s, 100.0, port == 2 ? -38.1 : 38.1, 10.0};
}

// Coordinates count as equal within 0.001, so 82.1749 still matches 82.1745 but 82.18 does not.
bool near(double value, double expected)
{
    return std::abs(value - expected) <= 0.001;
}

} // namespace

QJsonObject readVexFieldArtwork()
{
    // The static initialiser registers the resources once, before the first open.
    static const bool registered = (initVexFieldResources(), true);
    Q_UNUSED(registered);
    QFile file(u":/vex/field/artwork.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

const QJsonObject &vexFieldArtwork()
{
    // A failed read is kept as well: the empty object stays until the process ends.
    static const QJsonObject artwork = readVexFieldArtwork();
    return artwork;
}

void placeVexSensors(QJsonObject &sensor, const QString &model, bool force)
{
    const int port = sensor.value("port"_L1).toInt(0);
    const QJsonArray p = vexFieldArtwork()
                             .value("robots"_L1)
                             .toObject()
                             .value(model)
                             .toObject()
                             .value("positions"_L1)
                             .toObject()
                             .value(QString::number(port))
                             .toArray();
    // A model or port the artwork does not know yields an empty array, and the sensor stays where
    // it is.
    if (p.size() != 3)
        return;
    // Device, direction, angle and all three coordinates must match the default; one difference
    // marks the sensor as moved or changed, and its place is kept.
    if (!force) {
        const PortSpot spot = defaultSpot(port, controllerOf(model) == Controller::Iq1);
        const bool atSpot =
            sensor.value("vexDevice"_L1) == QJsonValue(spot.device)
            && sensor.value("direction"_L1) == QJsonValue(spot.direction) && sensor.value("angle"_L1).toDouble(0) == 0
            && near(sensor.value("x"_L1).toDouble(0), spot.x) && near(sensor.value("y"_L1).toDouble(0), spot.y)
            && near(sensor.value("height"_L1).toDouble(0), spot.height);
        if (!atSpot)
            return;
    }
    sensor.insert("x"_L1, p.at(0));
    sensor.insert("y"_L1, p.at(1));
    sensor.insert("height"_L1, p.at(2));
}

QJsonObject vexStandardRobot(const QString &model, int index)
{
    const bool iq1 = controllerOf(model) == Controller::Iq1;
    const QString layout = iq1 ? u"IQ1"_s : u"IQ2"_s;
    QJsonArray sensors;
    // The default spot is filled in first, so the sensor has a full position even if the artwork
    // has none for its port.
    for (int port : {2, 3, 5}) {
        const PortSpot spot = defaultSpot(port, iq1);
        QJsonObject sensor{
            {u"port"_s, port},
            {u"type"_s, port == 5 ? u"ultrasonic"_s : u"color"_s},
            {u"vexDevice"_s, spot.device},
            {u"direction"_s, spot.direction},
            {u"x"_s, spot.x},
            {u"y"_s, spot.y},
            {u"height"_s, spot.height},
        };
        if (port != 5)
            sensor.insert("heightModules"_L1, 1);
        // The artwork is looked up by layout name, "IQ1" or "IQ2", and not by the model text.
        // Force skips the comparison with the default spot.
        placeVexSensors(sensor, layout, true);
        sensors.append(sensor);
    }
    // The index counts from zero and the name from one: index 0 is titled with 1.
    return QJsonObject{
        {u"platform"_s, u"vex"_s},       {u"controller"_s, model},
        {u"chassis"_s, u"vex-sprint"_s}, {u"name"_s, Localization::tr("Стандартный робот %1").arg(index + 1)},
        {u"bodyLength"_s, 177.49},       {u"bodyWidth"_s, 179.45},
        {u"bodyOffsetX"_s, 0},           {u"track"_s, 145.3966},
        {u"wheelDiameter"_s, 63.662},    {u"leftPort"_s, u"A"_s},
        {u"rightPort"_s, u"F"_s},        {u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}, {u"F"_s, u"large"_s}}},
        {u"frontSensorPlate"_s, true},   {u"sensors"_s, sensors},
    };
}

QJsonArray vexDrivetrainSidePorts(const QJsonObject &configuration, bool left)
{
    const QString arrayKey = left ? QStringLiteral("vexLeftPorts") : QStringLiteral("vexRightPorts");
    // Presence decides, not content: an empty array is returned as it is and does not lead to the
    // default port.
    if (configuration.contains(arrayKey))
        return configuration.value(arrayKey).toArray();
    const QJsonValue single = configuration.value(left ? QLatin1String("vexLeftPort") : QLatin1String("vexRightPort"));
    if (single.isDouble())
        return QJsonArray{single};
    const QString letter =
        configuration.value(left ? QLatin1String("leftPort") : QLatin1String("rightPort")).toString();
    if (letter.isEmpty())
        return QJsonArray{left ? 1 : 6};
    // Only the first character counts: 'F' is 70, and 70 - 64 gives port 6.
    return QJsonArray{letter.at(0).unicode() - 64};
}

} // namespace studio
