// A robot of the 3D scene as the studio's robot record, and an edited device
// configuration carried back to it.
#include "web/Simulation3DPage.h"
#include "core/RobotKinds.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <cmath>
#include <optional>

namespace studio {

namespace {

// Builds the studio's record of a robot from the scene state and carries an edited device
// configuration back. robotConfiguration finds the participant and its controller, then adds drive
// ports, VEX mechanism, sensors and pending edits in that order, because later steps read what
// earlier ones wrote. The helpers share the objects for motor types and reversal, and a motor type
// that is already set is kept by those that add defaults. applyRobotDevices sends an edit to the
// page and waits for the answer, or stores it in the state as pendingPortDevices if the page
// cannot take it now. robotConfiguration applies that stored edit the next time it builds the
// record.
QString portLetter(int port)
{
    return port >= 1 ? QString(QChar(char16_t(u'A' + port - 1))) : QString();
}

// Fills a gap only: a type that is already set stays, and a port below 1 has no letter and is
// skipped. Port 10 is entered as "J".
void ensureDefaultMotorType(QJsonObject &types, int port)
{
    const QString letter = portLetter(port);
    if (!letter.isEmpty() && !types.contains(letter))
        types.insert(letter, QStringLiteral("large"));
}

// The order of the checks matters: a camera is renamed for any controller, and only then do brand
// controllers keep the scene's own kind. So "sonar" stays "sonar" for a brand controller, becomes
// "nxt_ultrasonic" on NXT and "ultrasonic" elsewhere.
QString sensorType(QString kind, const QString &controller, bool brand)
{
    if (kind == QLatin1String("camera"))
        return QStringLiteral("ai_camera");
    if (brand)
        return kind;
    const bool nxt = controllerOf(controller) == Controller::Nxt;
    if (kind == QLatin1String("sonar"))
        return nxt ? QStringLiteral("nxt_ultrasonic") : QStringLiteral("ultrasonic");
    if (kind == QLatin1String("light"))
        return QStringLiteral("nxt_light");
    if (nxt && kind == QLatin1String("touch"))
        return QStringLiteral("nxt_touch");
    if (nxt && kind == QLatin1String("color"))
        return QStringLiteral("nxt_color");
    if (kind == QLatin1String("irSeeker"))
        return QStringLiteral("irseeker");
    return kind;
}

// The participant of the scene options with the id, if there is one.
std::optional<QJsonObject> participantOf(const QJsonObject &sceneOptions, const QString &robotId)
{
    // The first participant with the id wins if an id occurs twice.
    for (const QJsonValue &value : sceneOptions.value(QLatin1String("participants")).toArray()) {
        if (value.toObject().value(QLatin1String("id")).toString() == robotId)
            return value.toObject();
    }
    return std::nullopt;
}

// The participant's own controller, or the scene's for the active robot.
QString participantController(const QJsonObject &sceneOptions, const QJsonObject &o, const QString &robotId)
{
    QString controller;
    // Tests for presence and not for content: a participant with an empty controller does not fall
    // back to the scene's. An empty result makes robotConfiguration return an empty record.
    if (o.contains(QLatin1String("controller")))
        controller = o.value(QLatin1String("controller")).toString();
    else if (sceneOptions.value(QLatin1String("activeRobotId")).toString() == robotId)
        controller = sceneOptions.value(QLatin1String("controller")).toString();
    return controller;
}

// The drive ports (the first two: left and right), their motor types and reversal.
void addDrivePorts(QJsonObject &record, QJsonObject &types, QJsonObject &reverse, QJsonObject &vexReverse,
                   const QJsonObject &o, bool vex)
{
    const QJsonArray ports = o.value(QLatin1String("ports")).toArray();
    const QJsonArray reversed = o.value(QLatin1String("reversed")).toArray();
    const QJsonArray models = o.value(QLatin1String("motorModels")).toArray();
    for (qsizetype j = 0; j < ports.size(); ++j) {
        // Anything but a number counts as port 0, meaning no port, whose letter is empty.
        const int p = ports.at(j).isDouble() ? ports.at(j).toInt() : 0;
        const QString letter = portLetter(p);
        // Reading past the end of a QJsonArray gives an undefined value, so a missing flag reads
        // as false.
        const bool rev = reversed.at(j).toBool();
        if (j < 2) {
            const bool left = j == 0;
            // Written even without a port, so the record then holds an empty letter for that side.
            record.insert(left ? QStringLiteral("leftPort") : QStringLiteral("rightPort"), letter);
            record.insert(left ? QStringLiteral("reverseLeft") : QStringLiteral("reverseRight"), rev);
            if (vex) {
                // The single port is left out when there is none, while the list below is written
                // in any case and is then empty.
                if (p >= 1)
                    record.insert(left ? QStringLiteral("vexLeftPort") : QStringLiteral("vexRightPort"), p);
                record.insert(left ? QStringLiteral("vexLeftPorts") : QStringLiteral("vexRightPorts"),
                              p >= 1 ? QJsonArray{p} : QJsonArray());
            }
        }
        // Without this, a drive motor with no port would enter the maps under an empty letter.
        if (p < 1)
            continue;
        // A type set earlier, such as one from nativeMotorTypes, beats the motor model. The model
        // only decides between medium and large, and large is also the result if no model is
        // given.
        if (!types.contains(letter))
            types.insert(letter, models.at(j).toString().contains(QLatin1String("medium")) ? QStringLiteral("medium")
                                                                                           : QStringLiteral("large"));
        reverse.insert(letter, rev);
        // Keyed by port number, not letter. If the flag is missing, the second motor counts as
        // reversed: ports 1 and 6 without flags give "1" false and "6" true.
        if (vex)
            vexReverse.insert(QString::number(p), j < reversed.size() ? reversed.at(j).toBool() : j == 1);
    }
}

// The VEX grip and lift ports, motor reversal and the settings the scene keeps.
void addVexMechanism(QJsonObject &record, QJsonObject &types, const QJsonObject &o, const QJsonObject &vexReverse)
{
    const QJsonObject joints = o.value(QLatin1String("jointPorts")).toObject();
    // The left jaw's port is used first, then the right jaw's, then 4.
    const int grip = joints.value(QLatin1String("left-jaw")).toInt(joints.value(QLatin1String("right-jaw")).toInt(4));
    const int lift = joints.value(QLatin1String("lift")).toInt(10);
    const QString profile = o.value(QLatin1String("profile")).toString();
    QJsonObject mechanism;
    // Both profiles have a grip, and only "vex-lift" adds a lift. Without joint ports that profile
    // gives grip 4 and lift 10, and motors D and J become large unless they already have a type.
    if (profile == QLatin1String("vex-grip") || profile == QLatin1String("vex-lift")) {
        ensureDefaultMotorType(types, grip);
        mechanism.insert(QStringLiteral("grip"), grip);
    }
    if (profile == QLatin1String("vex-lift")) {
        ensureDefaultMotorType(types, lift);
        mechanism.insert(QStringLiteral("lift"), lift);
    }
    if (!mechanism.isEmpty())
        record.insert(QStringLiteral("vexMechanismPorts"), mechanism);
    record.insert(QStringLiteral("vexMotorReverse"), vexReverse);
    // Keys the scene does not have are left out of the record. sensorNames must be copied before
    // the sensors are built, because robotConfiguration reads it back from the record.
    for (const char *key : {"vexMotorGroups", "motorNames", "sensorNames", "vexInertialDirection"})
        if (o.contains(QLatin1String(key)))
            record.insert(QLatin1String(key), o.value(QLatin1String(key)));
}

// Makes one sensor entry from a scene device. Lengths are multiplied by 1000, so the default x of
// 0.1 becomes 100, and the scene's z becomes the record's y. For VEX the type set first may be
// replaced later by the one the hardware table names.
QJsonObject sceneSensor(const QString &portKey, const QJsonObject &d, const QString &controller, bool brand, bool vex,
                        const QJsonObject &sensorNames)
{
    const QString type = sensorType(d.value(QLatin1String("kind")).toString(), controller, brand);
    const double height = d.value(QLatin1String("height")).toDouble(0.01) * 1000.0;
    // A key that is not a number gives port 0.
    const int port = portKey.toInt();
    QJsonObject sensor{
        {"port", port},
        {"scenePort", port},
        {"type", type},
        {"x", d.value(QLatin1String("x")).toDouble(0.1) * 1000.0},
        {"y", d.value(QLatin1String("z")).toDouble(0.0) * 1000.0},
        {"height", height},
        {"angle", d.value(QLatin1String("angle")).toDouble(0.0)},
        {"direction", d.value(QLatin1String("direction")).toString() == QLatin1String("down") ? "down" : "forward"}};
    if (d.contains(QLatin1String("mode")))
        sensor.insert(QStringLiteral("mode"), d.value(QLatin1String("mode")));
    // One module is 10 units high for brand controllers and 8 for the others, limited to 1 to 5. A
    // height of 30 gives 3 for a brand controller and 4 for the others (3.75 rounded); 60 without
    // brand rounds to 8 and is cut to 5.
    const double modules = std::round(height / (brand ? 10.0 : 8.0));
    sensor.insert(QStringLiteral("heightModules"), int(std::clamp(modules, 1.0, 5.0)));
    for (const char *key : {"cameraModel", "settings"})
        if (d.contains(QLatin1String(key)))
            sensor.insert(QLatin1String(key), d.value(QLatin1String(key)));
    if (vex) {
        QString device = d.value(QLatin1String("vexDevice")).toString();
        // A device named by the scene is kept, even if the name is empty. Otherwise it is derived
        // from the sensor built so far, which is why this follows the general fields.
        if (!d.contains(QLatin1String("vexDevice")))
            device = type == QLatin1String("ai_camera") ? QStringLiteral("vision") : vexDeviceType(sensor);
        sensor.insert(QStringLiteral("vexDevice"), device);
        const QString hardwareSensor = vexHardwareById(device).value(QLatin1String("sensor")).toString();
        if (!hardwareSensor.isEmpty())
            sensor.insert(QStringLiteral("type"), hardwareSensor);
        // Looked up by the original text key, not by the number made from it. Only a string is
        // taken as a name.
        const QJsonValue name = sensorNames.value(portKey);
        if (name.isString())
            sensor.insert(QStringLiteral("name"), name);
    }
    return sensor;
}

// A water robot on EV3: drive motors large, the others medium, where none is set.
void fillWaterMotorTypes(QJsonObject &record)
{
    QJsonObject motorTypes = record.value(QLatin1String("motorTypes")).toObject();
    const QString left = record.value(QLatin1String("leftPort")).toString();
    const QString right = record.value(QLatin1String("rightPort")).toString();
    for (const char *name : {"A", "B", "C", "D"}) {
        const QString letter = QLatin1String(name);
        const QString type = motorTypes.value(letter).toString();
        // Both an empty type and "none" count as not set. With the drive on B and C and no types
        // at all, B and C become large, A and D medium.
        if (type.isEmpty() || type == QLatin1String("none"))
            motorTypes.insert(letter, letter == left || letter == right ? "large" : "medium");
    }
    record.insert(QStringLiteral("motorTypes"), motorTypes);
}

} // namespace

QJsonObject Simulation3DPage::robotConfiguration(const QString &robotId) const
{
    const QJsonObject sceneOptions = state.value(QLatin1String("options")).toObject();
    // The scene's water mode must equal the page's own; a scene without "aqua" counts as not
    // water. An empty object is how this function says that there is no record, here and in the
    // returns below.
    if (robotId.isEmpty()
        || sceneOptions.value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool() != waterOnly)
        return QJsonObject();
    const std::optional<QJsonObject> robot = participantOf(sceneOptions, robotId);
    if (!robot)
        return QJsonObject();
    const QJsonObject o = robot->value(QLatin1String("options")).toObject();
    const QString controller = participantController(sceneOptions, o, robotId);
    // Uno robots get no record here; their pins are handled by the port dialog.
    if (controller.isEmpty() || controllerOf(controller) == Controller::Uno)
        return QJsonObject();

    const bool brand = isQlController(controllerOf(controller));
    const bool vex = isVexController(controller);
    // The platform is tested for VEX first, then for brand; whatever remains is recorded as "ev3",
    // including NXT.
    QJsonObject record{{"controller", controller},
                       {"platform", vex     ? "vex"
                                    : brand ? "quelta"
                                            : "ev3"},
                       {"simulation3D", true},
                       {"aqua3D", waterOnly}};
    if (robot->contains(QLatin1String("name")))
        record.insert(QStringLiteral("name"), robot->value(QLatin1String("name")));
    // A car is recognised by either mark, the drive option or the kind of its geometry.
    if (o.value(QLatin1String("drive")).toString() == QLatin1String("car")
        || o.value(QLatin1String("geometry")).toObject().value(QLatin1String("kind")).toString()
               == QLatin1String("car"))
        record.insert(QStringLiteral("drive"), QJsonObject{{"type", "car"}});

    // Working copies that the steps below extend; the scene state itself is not changed.
    QJsonObject types = o.value(QLatin1String("nativeMotorTypes")).toObject();
    QJsonObject reverse = o.value(QLatin1String("nativeMotorReverse")).toObject();
    QJsonObject vexReverse = o.value(QLatin1String("vexMotorReverse")).toObject();
    // Without a native port setup the four motors of a water robot start as large, replacing types
    // read above. addDrivePorts then finds them set, so a medium motor model has no effect on
    // these letters.
    if (waterOnly && !o.value(QLatin1String("nativePortSetup")).toBool())
        for (const char *letter : {"A", "B", "C", "D"})
            types.insert(QLatin1String(letter), QStringLiteral("large"));
    addDrivePorts(record, types, reverse, vexReverse, o, vex);
    if (vex)
        addVexMechanism(record, types, o, vexReverse);
    record.insert(QStringLiteral("motorTypes"), types);
    record.insert(QStringLiteral("motorReverse"), reverse);
    const QJsonArray ports = o.value(QLatin1String("ports")).toArray();
    // The left and right fields hold only the first two motors, so with more of them the full
    // lists are recorded as well.
    if (ports.size() > 2) {
        record.insert(QStringLiteral("driveMotorPorts"), ports);
        record.insert(QStringLiteral("driveMotorReverse"), o.value(QLatin1String("reversed")).toArray());
    }

    QJsonArray sensors;
    const QJsonObject devices = o.value(QLatin1String("devices")).toObject();
    // Taken from the record, where only addVexMechanism puts it, so it is empty for other
    // controllers.
    const QJsonObject sensorNames = record.value(QLatin1String("sensorNames")).toObject();
    // The keys are texts and are visited in text order, so port "10" comes before port "2" in the
    // list.
    for (auto it = devices.begin(); it != devices.end(); ++it)
        sensors.append(sceneSensor(it.key(), it.value().toObject(), controller, brand, vex, sensorNames));
    record.insert(QStringLiteral("sensors"), sensors);

    // Applied once ports, types and sensors are all in the record. Without a stored edit an empty
    // configuration is passed.
    record = applyDeviceConfiguration(record, o.value(QLatin1String("pendingPortDevices")).toObject());
    // Comes last because it reads the motor types and drive ports as the device configuration left
    // them.
    if (waterOnly && controllerOf(controller) == Controller::Ev3)
        fillWaterMotorTypes(record);
    return record;
}

// Returns true if the edit was stored in the state or if the page confirmed it. In the second case
// the call blocks until the answer, the time limit or the end of the page.
bool Simulation3DPage::applyRobotDevices(const QString &robotId, const QString &programPath,
                                         const QJsonObject &configuration, QWidget *parent)
{
    if (robotId.isEmpty())
        return false;
    const DeviceConfiguration devices = deviceConfiguration(configuration, false);
    // The page cannot take the edit while it is not ready, has a project change outstanding or is
    // loading, so the edit is put into the state for later.
    if (!pageReady || projectDirty || loadRequestId != 0) {
        QJsonObject sceneOptions = state.value(QLatin1String("options")).toObject();
        QJsonArray robots = sceneOptions.value(QLatin1String("participants")).toArray();
        for (qsizetype i = 0; i < robots.size(); ++i) {
            QJsonObject robot = robots.at(i).toObject();
            if (robot.value(QLatin1String("id")).toString() != robotId)
                continue;
            // If a program is given, it must belong to this robot too; otherwise the search goes
            // on and may end with false.
            if (!programPath.isEmpty() && robotIdForProgram(programPath, robotId) != robotId)
                continue;
            QJsonObject o = robot.value(QLatin1String("options")).toObject();
            // JSON values are copies, so the change has to be written back level by level:
            // options, robot, list of robots, scene options, state. Leaving one out would lose the
            // edit.
            o.insert(QStringLiteral("pendingPortDevices"), devices);
            robot.insert(QStringLiteral("options"), o);
            robots.replace(i, robot);
            sceneOptions.insert(QStringLiteral("participants"), robots);
            state.insert(QStringLiteral("options"), sceneOptions);
            emit projectStateChanged();
            return true;
        }
        return false;
    }

    // Lets the handler below ignore answers meant for other requests.
    const int requestId = ++devicesRequestCounter;
    // Preset to the message for no answer. If the loop ends by the time limit, this text is still
    // there and is shown as the error.
    QString error = Localization::tr("Модель не ответила. Открой 3D-полигон и повтори.");
    bool answered = false;
    QEventLoop loop;
    // The lambda refers to local variables. With the loop as context, the connection ends when the
    // loop is destroyed on return, so it cannot run after they are gone.
    connect(this, &Simulation3DPage::robotDevicesApplied, &loop, [&](int id, const QString &text) {
        if (id != requestId)
            return;
        error = text;
        answered = true;
        loop.quit();
    });
    // Limits the wait to five seconds. The timer is tied to the loop, so it does nothing if the
    // answer came first and the function has returned.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // Ends the wait at once if the page is destroyed, instead of running to the time limit.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<Simulation3DPage> alive(this);
    sendScene(QJsonObject{{"kind", "desktopApplyRobotDevices"},
                          {"requestId", requestId},
                          {"robotId", robotId},
                          {"path", programPath},
                          {"water", waterOnly},
                          {"configuration", devices}});
    // The answer may already arrive during sendScene. Quitting a loop that has not started has no
    // effect, so starting it then would wait for the timer. User input is held back, so no click
    // or key press is handled during the wait.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The page may have gone while the loop ran.
    if (!alive)
        return false;
    // An empty text from the page means success; any other is shown to the user and makes the
    // result false.
    if (!error.isEmpty())
        prompts().information(parent, Localization::tr("Устройства и порты"), error);
    return error.isEmpty();
}

} // namespace studio
