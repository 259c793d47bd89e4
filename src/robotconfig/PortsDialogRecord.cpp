// What the ports dialog reads back from its rows: the problem that keeps it from applying, the robot
// record it makes, the initial sensor modes and the names in the program.

#include "devices/PortNames.h"
#include "core/RobotKinds.h"
#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"
#include "robotconfig/PortsDialog.h"
#include "robotconfig/PortsDialogHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace studio {

using namespace Qt::StringLiterals;
using namespace portsdialog;

namespace {

// `name` under `key`, or no entry when it is empty.
void insertName(QJsonObject &object, const QString &key, const QString &name)
{
    if (name.isEmpty())
        object.remove(key);
    else
        object.insert(key, name);
}

// The JSON object has one entry per sensor type, holding the mode and settings last kept for that
// type.
QJsonObject profilesObject(const QMap<QString, QJsonObject> &profiles)
{
    QJsonObject object;
    for (auto it = profiles.begin(); it != profiles.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

// Returns the text of the first problem found, or an empty string when the rows can be applied.
// Device types are checked first, then shared ports, then the names, so the name check at the end
// builds its robot record only from rows that passed the earlier tests.
QString PortsDialog::validate() const
{
    QStringList names;
    for (int i = 0; i < sensorPortCount; ++i) {
        if (i < motorPortCount && motorNameEdits[i])
            names.append(motorNameEdits[i]->text());
        if (sensorNameEdits[i])
            names.append(sensorNameEdits[i]->text());
    }
    const QString controller = robot.value(u"controller"_s).toString();
    if (nxt || spike) {
        for (int i = 0; i < motorPortCount; ++i) {
            const QString type = motorTypeBoxes[i]->currentData().toString();
            // An empty port and a large motor pass on both robots, a medium one only when spike is
            // set. With nxt, "medium" on the second port returns the message naming port B.
            if (type != u"none" && type != u"large" && !(spike && type == u"medium"))
                return dialogTr("Выбери совместимый мотор %1 на порту %2.").arg(controller, letterOf(i));
        }
        for (int k = 0; k < sensorPortCount; ++k) {
            if (!knownSensorTypes.contains(sensorTypeBoxes[k]->currentData().toString()))
                return dialogTr("Датчик на %1 недоступен для %2. Выбери совместимый датчик.")
                    .arg(sensorPortLabel(k), controller);
        }
    }
    if (spike) {
        // Here a sensor row and the motor row with the same index stand for one physical port, so
        // a sensor excludes a motor there. The mechanism takes a port too unless its type is
        // "fixed". Missing entries read as "fixed" and "A", so a mechanism of another type without
        // a port collides with a sensor in row 0.
        const QJsonObject mechanism = robot.value(u"mechanism"_s).toObject();
        const bool mechanismUsed = mechanism.value(u"type"_s).toString(u"fixed"_s) != u"fixed";
        const QString mechanismPort = mechanism.value(u"port"_s).toString(u"A"_s);
        for (int k = 0; k < sensorPortCount; ++k) {
            const bool sensor = sensorTypeBoxes[k]->currentData().toString() != u"none";
            const bool motor = motorTypeBoxes[k]->currentData().toString() != u"none";
            if (sensor && (motor || (mechanismUsed && mechanismPort == letterOf(k))))
                return dialogTr("Общий порт %1 уже занят мотором. Выбери один тип устройства для этого порта.")
                    .arg(letterOf(k));
        }
    }
    const QString nameProblem = validatePortNames(names);
    if (!nameProblem.isEmpty())
        return nameProblem;
    // The callback is optional. It receives the names separately from the record because outside
    // the Robot scope the record keeps its stored names rather than the edited ones.
    if (nameCheck)
        return nameCheck(robotConfiguration(), portNames());
    return {};
}

// Starts from a copy of the stored record, so keys the dialog does not handle survive. Both drive
// ports and their reversal are cleared before the rows are applied. Otherwise a wheel whose role
// was taken away would keep its old port.
QJsonObject PortsDialog::robotConfiguration() const
{
    QJsonObject record = robot;
    record.remove(u"portMapSelection"_s);
    record.insert(u"leftPort"_s, QString());
    record.insert(u"rightPort"_s, QString());
    record.insert(u"reverseLeft"_s, false);
    record.insert(u"reverseRight"_s, false);
    applyMotorRows(record);
    applySensorRows(record);
    return record;
}

// Only the Robot scope takes the name from the edit field. In other scopes the stored name stays,
// first from motorNames and then from the stored device, and the edited text leaves the dialog
// through portNames().
QString PortsDialog::motorRowName(int index, const QJsonObject &stored) const
{
    if (scope == Scope::Robot)
        return motorNameEdits[index]->text().trimmed();
    QString name = entryText(robot.value(u"motorNames"_s).toObject(), letterOf(index));
    if (name.isEmpty())
        name = stored.value(u"name"_s).toString();
    return name;
}

void PortsDialog::applyMotorRows(QJsonObject &record) const
{
    QJsonObject motorTypes = robot.value(u"motorTypes"_s).toObject();
    QJsonObject motorReverse = robot.value(u"motorReverse"_s).toObject();
    QJsonObject motorNames = robot.value(u"motorNames"_s).toObject();
    // Drops entries for ports this robot does not have, up to the sixth letter. With four motor
    // ports, E and F are removed.
    for (int i = motorPortCount; i < 6; ++i) {
        motorTypes.remove(letterOf(i));
        motorReverse.remove(letterOf(i));
        motorNames.remove(letterOf(i));
    }
    QJsonArray motorDevices;
    QString leftPort, rightPort;
    for (int i = 0; i < motorPortCount; ++i) {
        const QString letter = letterOf(i);
        const QString type = motorTypeBoxes[i]->currentData().toString();
        const QString role = motorRoleBoxes[i]->currentData().toString();
        const bool reverse = motorReverseBoxes[i]->isChecked();
        const QJsonObject stored = motorDevice(letter);
        const QString name = motorRowName(i, stored);
        insertName(motorNames, letter, name);
        motorTypes.insert(letter, type);
        motorReverse.insert(letter, reverse);
        // A port set to "none" has already stored its type, reversal and name, but gets no device
        // entry and no drive role. A row with the role "left" and the type "none" therefore leaves
        // leftPort empty.
        if (type == u"none")
            continue;
        // If two rows held the same role, the later port would replace the earlier one.
        if (role == u"left") {
            leftPort = letter;
            record.insert(u"leftPort"_s, letter);
            record.insert(u"reverseLeft"_s, reverse);
        } else if (role == u"right") {
            rightPort = letter;
            record.insert(u"rightPort"_s, letter);
            record.insert(u"reverseRight"_s, reverse);
        }
        // Building on the stored device keeps fields that have no control in the row.
        QJsonObject device = stored;
        device.insert(u"port"_s, letter);
        device.insert(u"type"_s, type);
        device.insert(u"role"_s, role);
        device.insert(u"reverse"_s, reverse);
        insertName(device, u"name"_s, name);
        motorDevices.append(device);
    }
    QJsonObject drive = record.value(u"drive"_s).toObject();
    // For a car the "left" role is the traction motor and "right" the steering motor. The drive's
    // own reversal keys are removed, leaving reverseLeft and reverseRight, set above, as the
    // values for the two roles.
    if (drive.value(u"type"_s).toString() == u"car") {
        drive.insert(u"tractionPort"_s, leftPort);
        drive.insert(u"steeringPort"_s, rightPort);
        drive.remove(u"reverseTraction"_s);
        drive.remove(u"reverseSteering"_s);
        record.insert(u"drive"_s, drive);
    }
    record.insert(u"motorTypes"_s, motorTypes);
    record.insert(u"motorDevices"_s, motorDevices);
    record.insert(u"motorReverse"_s, motorReverse);
    record.insert(u"motorNames"_s, motorNames);
}

// Follows the same scope rule as motorRowName, with the name in the port's sensorBases entry as
// the fallback.
QString PortsDialog::sensorRowName(int index) const
{
    if (scope == Scope::Robot)
        return sensorNameEdits[index]->text().trimmed();
    QString name = entryText(robot.value(u"sensorNames"_s).toObject(), keyOf(index));
    if (name.isEmpty())
        name = sensorBases[index].value(u"name"_s).toString();
    return name;
}

// Makes the entry remembered for a port that is now empty. The mode and settings come from the
// profile of the base's own type, if there is one, and the profiles of the other types tried on
// this port are kept beside them.
QJsonObject PortsDialog::parkedSensor(int index, const QString &name) const
{
    const QJsonObject &base = sensorBases[index];
    QJsonObject record = base;
    const QJsonObject profile = sensorProfiles[index].value(normalizeSensorType(base.value(u"type"_s).toString()));
    if (!profile.isEmpty()) {
        record.insert(u"mode"_s, profile.value(u"mode"_s));
        record.insert(u"settings"_s, profile.value(u"settings"_s));
    }
    record.insert(u"profiles"_s, profilesObject(sensorProfiles[index]));
    insertName(record, u"name"_s, name);
    return record;
}

QJsonObject PortsDialog::sensorOfRow(int index, const QString &type, const QString &name,
                                     const QJsonArray &storedSensors) const
{
    const QJsonObject &base = sensorBases[index];
    // A port without a remembered sensor starts from a default placement, otherwise the old
    // position and other fields are carried on.
    QJsonObject sensor = base.isEmpty() ? defaultPlacement(index) : base;
    sensor.insert(u"port"_s, index + 1);
    // The marker is removed only when it names the Spike controller. A marker for another
    // controller stays as it was.
    if (spike)
        sensor.insert(u"controller"_s, u"SPIKE"_s);
    else if (robotController(sensor) == Controller::Spike)
        sensor.remove(u"controller"_s);
    sensor.insert(u"type"_s, type);
    insertName(sensor, u"name"_s, name);
    // The mode box counts only when the dialog edits the robot's modes. Otherwise the mode comes
    // from this type's profile, normalised for the robot. An empty result leaves the mode of the
    // base in place.
    const QString mode = usesRobotModes()
                             ? sensorModeBoxes[index]->currentData().toString()
                             : normalizeSensorMode(type, sensorProfiles[index].value(type).value(u"mode"_s), robot);
    if (!mode.isEmpty())
        sensor.insert(u"mode"_s, mode);
    QJsonObject settings = sensorSettings[index];
    if (type == u"ir" && mode == u"remoteAdvanced")
        settings.insert(u"channel"_s, 1);
    // With no edited settings, those of the base survive only if the stored sensor on this port
    // has the same type. After a change from one type to another they are removed, so the new
    // sensor does not inherit values meant for the old one.
    if (settings.isEmpty()) {
        const QJsonObject storedEntry = sensorEntry(storedSensors, index + 1);
        if (normalizeSensorType(storedEntry.value(u"type"_s).toString()) != type)
            sensor.remove(u"settings"_s);
    } else {
        sensor.insert(u"settings"_s, settings);
    }
    // Works on a copy, so the dialog's own profiles stay unchanged and the record can be built
    // repeatedly, as validate() may also do.
    QMap<QString, QJsonObject> profiles = sensorProfiles[index];
    QJsonObject own = profiles.value(type);
    own.insert(u"mode"_s, mode);
    own.insert(u"settings"_s, settings);
    profiles.insert(type, own);
    sensor.insert(u"profiles"_s, profilesObject(profiles));
    return sensor;
}

void PortsDialog::applySensorRows(QJsonObject &record) const
{
    QJsonObject sensorNames = robot.value(u"sensorNames"_s).toObject();
    QJsonObject portProfiles = robot.value(u"sensorPortProfiles"_s).toObject();
    // Port keys count from 1. With four sensor ports, "5" and "6" are dropped from both objects.
    for (int n = sensorPortCount + 1; n <= 6; ++n) {
        sensorNames.remove(QString::number(n));
        portProfiles.remove(QString::number(n));
    }
    const QJsonArray storedSensors = robot.value(u"sensors"_s).toArray();
    QJsonArray sensors;
    for (int k = 0; k < sensorPortCount; ++k) {
        const QString key = keyOf(k);
        const QString type = sensorTypeBoxes[k]->currentData().toString();
        const QString name = sensorRowName(k);
        insertName(sensorNames, key, name);
        if (type == u"none") {
            // A port left empty keeps its last sensor's settings for later.
            if (!sensorBases[k].isEmpty())
                portProfiles.insert(key, parkedSensor(k, name));
            continue;
        }
        const QJsonObject sensor = sensorOfRow(k, type, name, storedSensors);
        // A used port is written twice: to sensors as the active device, and to the profiles so
        // that its state can be found again after the port is emptied.
        portProfiles.insert(key, sensor);
        sensors.append(sensor);
    }
    record.insert(u"sensorNames"_s, sensorNames);
    record.insert(u"sensorPortProfiles"_s, portProfiles);
    record.insert(u"sensors"_s, sensors);
}

// Starts from the modes the dialog was given, so a port whose mode box is disabled keeps its
// entry. In an enabled box an empty choice removes the port's entry instead of storing an empty
// mode.
QJsonObject PortsDialog::initialSensorModes() const
{
    QJsonObject modes = initialModes;
    for (int k = 0; k < sensorPortCount; ++k) {
        if (!sensorModeBoxes[k]->isEnabled())
            continue;
        const QString mode = sensorModeBoxes[k]->currentData().toString();
        if (mode.isEmpty())
            modes.remove(keyOf(k));
        else
            modes.insert(keyOf(k), mode);
    }
    return modes;
}

// Each port gets an entry, with an empty string for a blank field, so clearing a name shows up as
// a difference in portNamesChanged().
QJsonObject PortsDialog::portNames() const
{
    QJsonObject motors, sensors;
    for (int i = 0; i < motorPortCount; ++i)
        motors.insert(letterOf(i), motorNameEdits[i]->text().trimmed());
    for (int k = 0; k < sensorPortCount; ++k)
        sensors.insert(keyOf(k), sensorNameEdits[k]->text().trimmed());
    return {{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

// Names are trimmed before the comparison, so spaces added around a name do not count as a change.
bool PortsDialog::portNamesChanged() const
{
    return portNames() != initialPortNames;
}

} // namespace studio
