// What the Quelta ports dialog applies: the names, the motor roles and sensors as the robot record,
// checked against the editors and handed to them.

#include "robotconfig/QueltaPortsDialog.h"
#include "robotconfig/QueltaPortsHelpers.h"
#include "robotconfig/SensorHeightSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace studio {

using namespace Qt::StringLiterals;
using namespace queltaports;

namespace {

QString changedSettingsText()
{
    return L("Настройки изменились. Закрой окно и открой «Устройства и порты» снова.");
}

} // namespace

// Gives each row an entry, blank names included. The constructor takes the same snapshot into
// initialNames, which lets namesToApply compare the two port by port.
QJsonObject QueltaPortsDialog::collectNames() const
{
    QJsonObject motors;
    for (int i = 0; i < motorRows.size(); ++i)
        motors.insert(letterOf(i), motorRows.at(i).name->text().trimmed());
    QJsonObject sensors;
    for (int i = 0; i < sensorRows.size(); ++i)
        sensors.insert(QString::number(i + 1), sensorRows.at(i).name->text().trimmed());
    return {{u"motorNames"_s, motors}, {u"sensorNames"_s, sensors}};
}

// Turns the rows round, from a role per port to a port per role. The role box holds "aux" or a
// number as text, and "aux" fails the conversion. A reversed third row with role "1" gives
// ports[1] = 2 and reverse[1] = true, while a reversed "aux" row goes into motorReverse under its
// letter.
QueltaPortsDialog::MotorRoles QueltaPortsDialog::motorRoles() const
{
    MotorRoles roles;
    for (int i = 0; i < motorRows.size(); ++i) {
        bool isRole = false;
        const int role = valueOf(motorRows.at(i).role).toInt(&isRole);
        const bool reversed = motorRows.at(i).reverse->isChecked();
        if (isRole && role >= 0 && role < 4) {
            roles.ports[size_t(role)] = i;
            roles.reverse[size_t(role)] = reversed;
        } else if (reversed) {
            roles.motorReverse.insert(letterOf(i), true);
        }
    }
    return roles;
}

// Edits a copy of the stored record, so keys not handled here are kept. A role with a negative
// port index is written as an empty port.
QJsonObject QueltaPortsDialog::recordWithMotors(const MotorRoles &roles) const
{
    const auto portLetter = [&](int role) {
        return roles.ports[size_t(role)] >= 0 ? letterOf(roles.ports[size_t(role)]) : QString();
    };
    QJsonObject record = robot;
    record.remove(u"portMapSelection"_s);
    record.insert(u"leftPort"_s, portLetter(0));
    record.insert(u"rightPort"_s, portLetter(1));
    record.insert(u"reverseLeft"_s, roles.reverse[0]);
    record.insert(u"reverseRight"_s, roles.reverse[1]);
    record.insert(u"motorReverse"_s, roles.motorReverse);

    QJsonObject types = motorTypes;
    // A port that drives the robot cannot stay marked as having no motor, so a stored "none"
    // becomes "large". Other types, and ports without an entry, are left alone.
    for (int port : roles.ports) {
        if (port >= 0 && types.value(letterOf(port)) == u"none"_s)
            types.insert(letterOf(port), u"large"_s);
    }
    if (!types.isEmpty())
        record.insert(u"motorTypes"_s, types);

    // Ports in this array count from 1: index 2 is written as 3, and an index of -1 becomes 0.
    if (fourWheel) {
        QJsonArray ports;
        QJsonArray reverse;
        for (size_t r = 0; r < 4; ++r) {
            ports.append(roles.ports[r] + 1);
            reverse.append(roles.reverse[r]);
        }
        record.insert(u"driveMotorPorts"_s, ports);
        record.insert(u"driveMotorReverse"_s, reverse);
    }
    // The order matches driveRoles() and driveRoleOfPort(): for a car, role 0 is steering and role
    // 1 is traction.
    if (car) {
        QJsonObject newDrive = drive;
        newDrive.insert(u"steeringPort"_s, portLetter(0));
        newDrive.insert(u"tractionPort"_s, portLetter(1));
        record.insert(u"drive"_s, newDrive);
    }
    // Without an editor the robot record is where the names are kept. The object is rebuilt from
    // the fields, so a cleared name disappears from it.
    if (!hasEditor) {
        QJsonObject motorNames;
        for (int i = 0; i < motorRows.size(); ++i) {
            const QString name = motorRows.at(i).name->text().trimmed();
            if (!name.isEmpty())
                motorNames.insert(letterOf(i), name);
        }
        record.insert(u"motorNames"_s, motorNames);
    }
    return record;
}

QJsonArray QueltaPortsDialog::collectSensors() const
{
    QJsonArray sensors;
    for (int i = 0; i < sensorRows.size(); ++i) {
        const SensorRow &r = sensorRows.at(i);
        const QString type = valueOf(r.type);
        if (type == u"none")
            continue;
        // Starting from the sensorMap entry keeps what has no field in the row, such as the
        // settings written there by the lighting editor.
        QJsonObject sensor = sensorMap.value(i + 1);
        sensor.insert(u"port"_s, i + 1);
        sensor.insert(u"type"_s, type);
        // Tests the number of modes rather than visibility, because refillModes hides a box with a
        // single mode and that mode must still be stored.
        sensor.insert(u"mode"_s, r.mode->count() > 0 ? valueOf(r.mode) : QString());
        sensor.insert(u"platform"_s, u"quelta"_s);
        if (!hasEditor)
            sensor.insert(u"name"_s, r.name->text().trimmed());
        sensor.insert(u"x"_s, r.forward->value());
        sensor.insert(u"y"_s, r.right->value());
        // The height is stored in modules and in millimetres, so 3 modules also give a height of
        // 30. A line sensor is written as facing down whatever its direction box holds.
        if (hasHeightKeys(type)) {
            sensor.insert(u"heightModules"_s, r.height->value());
            sensor.insert(u"height"_s, r.height->value() * 10);
            sensor.insert(u"direction"_s, type == u"line" ? u"down"_s : valueOf(r.direction));
        }
        sensors.append(sensor);
    }
    return sensors;
}

QJsonObject QueltaPortsDialog::namesToApply(bool *namesChanged) const
{
    QJsonObject names;
    *namesChanged = false;
    if (hasEditor) {
        // The flag is settled before the merge below, so a name that changed only in the program
        // does not count as the user's edit.
        names = collectNames();
        *namesChanged = names != initialNames;
    }
    if (code && host) {
        // Names the user left alone follow the program, which may have changed meanwhile.
        const QJsonObject current = host->programPortNames(code, robot);
        for (const QString &group : {u"motorNames"_s, u"sensorNames"_s}) {
            QJsonObject collected = names.value(group).toObject();
            const QJsonObject initial = initialNames.value(group).toObject();
            const QJsonObject now = current.value(group).toObject();
            // Suppose a field opened with "a". If it still holds "a" and the program now says "b",
            // "b" is used. If the user typed "c", "c" stays.
            for (auto it = collected.begin(); it != collected.end(); ++it) {
                if (it.value() == initial.value(it.key()))
                    it.value() = now.value(it.key()).toString();
            }
            names.insert(group, collected);
        }
    }
    return names;
}

// The names are put into a copy used for checking only, and the record to be stored is not
// touched. Commas are refused just for blocks, and only after an edit, so unchanged names that
// contain one do not stop the dialog from applying.
QString QueltaPortsDialog::namesError(const QJsonObject &record, const QJsonObject &names, bool namesChanged) const
{
    QJsonObject checked = record;
    if (hasEditor) {
        checked.insert(u"motorNames"_s, names.value(u"motorNames"_s));
        checked.insert(u"sensorNames"_s, names.value(u"sensorNames"_s));
    }
    QString error = host ? host->portNamesError(checked) : QString();
    if (blocks && namesChanged && error.isEmpty()) {
        for (const QString &group : {u"motorNames"_s, u"sensorNames"_s}) {
            const QJsonObject values = names.value(group).toObject();
            for (const QJsonValue &value : values) {
                if (value.toString().contains(u','))
                    error = W("Для блоков укажи одно имя на порт.");
            }
        }
    }
    return error;
}

// Runs all checks before anything is stored, and a failed one leaves the dialog open with its
// message. The role update comes first because scheduleRoleUpdate may still have one waiting in
// the event loop, and motorRoles() must read the settled choices.
void QueltaPortsDialog::applyChanges()
{
    updateRoleChoices();
    updateWaterNote();
    // The changes belong to the editor and file the dialog was opened for. If that editor is gone,
    // no longer held by the host, or shows another path, nothing is written.
    if (hasCode && (!code || !host || !host->holdsEditor(code) || code->property("path").toString() != codePath)) {
        status->setText(changedSettingsText());
        return;
    }
    if (hasCode && host->runActive()) {
        status->setText(W("Останови программу перед изменением подключений."));
        return;
    }

    QJsonObject record = recordWithMotors(motorRoles());
    record.insert(u"sensors"_s, collectSensors());
    bool namesChanged = false;
    const QJsonObject names = namesToApply(&namesChanged);
    const QString error = namesError(record, names, namesChanged);
    if (!error.isEmpty()) {
        status->setText(Localization::translate(error));
        return;
    }
    // The program is checked before apply() is called, so a program that cannot take the change
    // leaves the robot settings as they were.
    if (code && host) {
        const QString programError = host->checkProgram(code, record, names, namesChanged);
        if (!programError.isEmpty()) {
            status->setText(Localization::translate(programError));
            return;
        }
    }

    // From here on, outside code runs that may close and delete this dialog. The local pointer
    // becomes null in that case, and it is tested before members are used again. A missing apply
    // callback counts as a refusal.
    const QPointer<QueltaPortsDialog> self(this);
    const bool stored = apply && apply(record);
    if (!self)
        return;
    if (!stored) {
        // Without a code editor the refusal would otherwise pass in silence.
        status->setText(hasCode ? changedSettingsText() : L("Настройки робота не приняты."));
        return;
    }
    // The robot record has been accepted by now, so the blocks follow it. The blocks pointer is
    // tested again before each further call, since the call before it ran host code.
    if (blocks && host) {
        if (namesChanged)
            host->setBlocksPortNames(blocks, names);
        if (blocks)
            host->setBlocksDeviceConfiguration(blocks, record);
        if (blocks)
            host->setBlocksRobotConfiguration(blocks, record);
    }
    if (!self)
        return;
    if (code && host)
        host->updateProgram(code, record, names, namesChanged);
    if (!self)
        return;
    if (host)
        host->updateDeviceHeaders();
    if (self)
        accept();
}

} // namespace studio
