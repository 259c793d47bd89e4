// Edits of a robot's description made by the robot settings panel: poses
// stripped for comparison, motor devices ensured, a new platform, a SPIKE
// hub model switch and a rebuilt mechanism.

#include "canvas/RobotDescriptionEdits.h"
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "world/World.h"

#include <QJsonArray>
#include <QSet>

namespace studio::robotedits {

using namespace Qt::StringLiterals;

// Works on its own copy, so the caller's sensor keeps its pose. Removing a key that is absent does
// nothing.
QJsonObject stripSensorPose(QJsonObject sensor)
{
    sensor.remove(u"x"_s);
    sensor.remove(u"y"_s);
    sensor.remove(u"angle"_s);
    return sensor;
}

QJsonObject stripRobotPose(QJsonObject robot)
{
    robot.remove(u"x"_s);
    robot.remove(u"y"_s);
    robot.remove(u"angle"_s);
    // A missing mechanism reads as an empty object and is not written back, so a robot without one
    // does not gain an empty entry that would upset the comparison.
    QJsonObject mechanism = robot.value(u"mechanism"_s).toObject();
    if (!mechanism.isEmpty()) {
        mechanism.remove(u"x"_s);
        mechanism.remove(u"y"_s);
        mechanism.remove(u"angle"_s);
        robot.insert(u"mechanism"_s, mechanism);
    }
    QJsonArray sensors;
    for (const QJsonValue &sensor : robot.value(u"sensors"_s).toArray())
        sensors.append(stripSensorPose(sensor.toObject()));
    // Written back even when the robot has no sensors key, so a missing list and an empty one
    // compare equal after stripping.
    robot.insert(u"sensors"_s, sensors);
    return robot;
}

// Runs through the whole list without stopping, which is what lets a later duplicate win. A sensor
// with no numeric port counts as port 0.
QJsonObject sensorOnPort(const QJsonObject &robot, int port)
{
    QJsonObject found;
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        if (value.toObject().value(u"port"_s).toInt(0) == port)
            found = value.toObject();
    }
    return found;
}

void ensureMotorDevice(QJsonObject &robot, const QString &port, const QString &defaultType, const QString &role)
{
    QJsonObject motorTypes = robot.value(u"motorTypes"_s).toObject();
    QString type = motorTypes.value(port).toString(u"none"_s);
    // A missing entry, "none" and an empty string all mean that the port has no motor. With
    // defaultType "medium", a port stored as "large" stays "large" and one stored as "none"
    // becomes "medium".
    if (type == u"none" || type.isEmpty())
        type = defaultType;
    motorTypes.insert(port, type);
    robot.insert(u"motorTypes"_s, motorTypes);
    QJsonArray devices = robot.value(u"motorDevices"_s).toArray();
    bool found = false;
    for (int i = 0; i < devices.size() && !found; ++i) {
        QJsonObject device = devices.at(i).toObject();
        if (device.value(u"port"_s).toString() == port) {
            device.insert(u"type"_s, type);
            device.insert(u"role"_s, role);
            // devices.at(i) gave a copy, so the changed object has to be put back. The device's
            // other keys survive, and only the first entry for the port is updated.
            devices.replace(i, device);
            found = true;
        }
    }
    if (!found)
        devices.append(QJsonObject{{u"port"_s, port}, {u"type"_s, type}, {u"role"_s, role}});
    robot.insert(u"motorDevices"_s, devices);
}

namespace {

// Copied from the old robot over a freshly created one. Where the base is already the old robot,
// the copy changes nothing.
const QStringList kPlatformKept = {u"id"_s,    u"name"_s,      u"x"_s,     u"y"_s,
                                   u"angle"_s, u"mechanism"_s, u"cells"_s, u"motorNames"_s};
const QStringList kPlatformReset = {u"bodyLength"_s, u"bodyWidth"_s,   u"bodyOffsetX"_s, u"wheelDiameter"_s,
                                    u"track"_s,      u"axleOffsetX"_s, u"profile"_s,     u"drive"_s};
// The settings that belong to one hub model. A key not listed here is shared by both models and
// passes through a switch untouched.
const QStringList kSpikeProfileKeys = {u"leftPort"_s,   u"rightPort"_s,    u"reverseLeft"_s, u"reverseRight"_s,
                                       u"drive"_s,      u"motorDevices"_s, u"motorTypes"_s,  u"motorReverse"_s,
                                       u"motorNames"_s, u"sensorNames"_s,  u"sensors"_s,     u"sensorPortProfiles"_s,
                                       u"mechanism"_s};

// The body of the empty scene's robot, then the controller's standard chassis.
void resetLegoBody(QJsonObject &base, const QString &controller)
{
    const QJsonObject templ = World::builtInScene(u"empty"_s).value(u"robots"_s).toArray().at(0).toObject();
    for (const QString &key : kPlatformReset) {
        // Removed first, so a key the template lacks does not linger from the previous platform.
        base.remove(key);
        if (templ.contains(key))
            base.insert(key, templ.value(key));
    }
    if (controllerOf(controller) == Controller::Nxt || controllerOf(controller) == Controller::Spike) {
        const QJsonObject preset =
            controllerOf(controller) == Controller::Spike ? spikeStandardChassis() : nxtStandardChassis();
        // The preset is written after the template and wins where both hold a key.
        for (auto it = preset.begin(); it != preset.end(); ++it)
            base.insert(it.key(), it.value());
    } else {
        base.insert(u"bodyLength"_s, 124);
        base.insert(u"bodyWidth"_s, 164);
        // This is 124 * -0.252, the same ratio apply() in the settings panel assumes for a robot
        // with no stored offset.
        base.insert(u"bodyOffsetX"_s, -31.248);
    }
}

// `robot`'s sensors that `base`'s platform has a kind and a port for.
void keepFittingSensors(QJsonObject &base, const QJsonObject &robot, bool quelta)
{
    // The catalog is looked up for `base`, so `base` must already carry the new controller when
    // this is called.
    QSet<QString> allowed;
    for (const SensorKind &kind : sensorCatalog(base))
        allowed.insert(kind.id);
    const int maxPort = quelta ? qlSensorPortCount(base) : 4;
    QJsonArray sensors;
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        // Both conditions must hold: without Quelta, a sensor on port 5 is dropped even if its
        // kind is known. A sensor without a port counts as 0 and passes the port test.
        if (sensor.value(u"port"_s).toInt(0) <= maxPort && allowed.contains(sensor.value(u"type"_s).toString()))
            sensors.append(sensor);
    }
    base.insert(u"sensors"_s, sensors);
}

// The NXT has motor ports A to C only.
void dropMotorPortD(QJsonObject &base)
{
    for (const QString &key : {u"motorTypes"_s, u"motorNames"_s}) {
        QJsonObject object = base.value(key).toObject();
        object.remove(u"D"_s);
        // Both objects are written back even if the robot had none, which then leaves them empty.
        base.insert(key, object);
    }
    QJsonArray devices;
    for (const QJsonValue &device : base.value(u"motorDevices"_s).toArray()) {
        if (device.toObject().value(u"port"_s) != QJsonValue(u"D"_s))
            devices.append(device);
    }
    base.insert(u"motorDevices"_s, devices);
}

} // namespace

// The robot rebuilt for another controller or Quelta chassis: pose, name and
// mechanism kept, body reset to the platform's own, sensors the new platform
// cannot carry dropped.
QJsonObject robotOnNewPlatform(const QJsonObject &robot, const QString &controller, const QString &chassis, bool quelta,
                               int robotId)
{
    // A Quelta robot starts from a fresh description, so anything outside the kept keys comes from
    // createQueltaRobot. Any other robot starts as itself and has parts replaced.
    QJsonObject base = quelta ? createQueltaRobot(controller, chassis, robotId) : robot;
    for (const QString &key : kPlatformKept) {
        if (robot.contains(key))
            base.insert(key, robot.value(key));
    }
    base.insert(u"controller"_s, controller);
    if (!quelta)
        resetLegoBody(base, controller);
    // Has to follow the controller insert above. The sensors are taken from `robot`, so those a
    // fresh Quelta robot came with are replaced.
    keepFittingSensors(base, robot, quelta);
    if (controllerOf(controller) == Controller::Spike) {
        base.remove(u"motorDevices"_s);
        base.remove(u"motorTypes"_s);
    }
    if (controllerOf(controller) == Controller::Nxt)
        dropMotorPortD(base);
    return base;
}

// A SPIKE hub model switch: the old model's ports are saved under its name
// and the new model's restored (or its defaults).
void switchSpikeHubModel(QJsonObject &robot, const QString &model)
{
    // Read before applySpikeHubProfile, which may change spikeModel. A robot that names no model
    // counts as Prime.
    const QString oldModel = robot.value(u"spikeModel"_s).toString(u"Prime"_s);
    applySpikeHubProfile(robot, model);
    const QString newModel = robot.value(u"spikeModel"_s).toString();
    // A profile change that leaves the model alone keeps the ports as they are.
    if (newModel == oldModel)
        return;
    QJsonObject profiles = robot.value(u"spikePortProfiles"_s).toObject();
    QJsonObject saved;
    for (const QString &key : kSpikeProfileKeys) {
        if (robot.contains(key))
            saved.insert(key, robot.value(key));
        // Each key is removed even when it was not saved, so no port of the old model survives
        // where the restored set lacks that key.
        robot.remove(key);
    }
    profiles.insert(oldModel, saved);
    // The names differ here, so the lookup cannot return the set just saved. The first switch from
    // Prime to Essential finds nothing and takes A and B with medium motors; switching back finds
    // the saved Prime set.
    QJsonObject restored = profiles.value(newModel).toObject();
    if (restored.isEmpty()) {
        restored = newModel == u"Essential"
                       ? QJsonObject{{u"leftPort"_s, u"A"_s},
                                     {u"rightPort"_s, u"B"_s},
                                     {u"motorTypes"_s, QJsonObject{{u"A"_s, u"medium"_s}, {u"B"_s, u"medium"_s}}}}
                       : QJsonObject{{u"leftPort"_s, u"B"_s}, {u"rightPort"_s, u"C"_s}};
    }
    for (auto it = restored.begin(); it != restored.end(); ++it)
        robot.insert(it.key(), it.value());
    robot.insert(u"spikePortProfiles"_s, profiles);
}

// A mechanism of a new kind (or a fixed claw of a new shape): only its pose kept.
QJsonObject rebuiltMechanism(const QJsonObject &mech, const QString &kind, const QString &clawShape)
{
    QJsonObject rebuilt{{u"type"_s, kind}};
    // A pose key the old mechanism lacks stays absent, so readers fall back on their own defaults.
    for (const QString &key : {u"x"_s, u"y"_s, u"angle"_s}) {
        if (mech.contains(key))
            rebuilt.insert(key, mech.value(key));
    }
    if (kind == u"fixed") {
        rebuilt.insert(u"shape"_s, clawShape);
        rebuilt.insert(u"artworkPreset"_s, u"static-claw-v1"_s);
    }
    return rebuilt;
}

} // namespace studio::robotedits
