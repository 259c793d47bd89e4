/*
 * Turns the XML tree of a Quelta scene into the JSON document of a field, with field lengths
 * multiplied by ten to reach millimetres. convertQueltaScene returns an embedded native document
 * unchanged if the scene has one; otherwise it checks version and field and passes each child
 * element to its converter. The converters share one Conversion, which collects items, robots and
 * used ids and carries the caller's error text. The first bad value ends the walk with false, and
 * the caller gets an empty object. Prop settings are merged and the size is fitted only after the
 * walk, when the items are complete.
 */
#include "fields/QueltaScene.h"
#include "core/RobotKinds.h"

#include "core/JsonRead.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "fields/FieldBasics.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

using Localization::tr;

// The fallback applies only when the attribute is absent; one that is present but empty comes back
// empty and goes through the caller's checks as such.
QString attr(const XmlNode &node, const char *name, const QString &fallback = QString())
{
    return node.attrs.value(QString::fromLatin1(name), fallback);
}

// Lets callers tell an absent attribute from an empty one, for values that have no default and are
// left out of the result.
bool hasAttr(const XmlNode &node, const char *name)
{
    return node.attrs.contains(QString::fromLatin1(name));
}

// A whole decimal number.
bool readInt(const QString &text, int &value)
{
    // Text such as "1.5" or "0x10" fails. The value is then 0, so callers have to look at the
    // result before the number.
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// Ports count from 1: 1 gives A, 3 gives C, 6 gives F. Callers check the number against the
// controller's port count first, as nothing is checked here.
QString portLetter(int number)
{
    return QString(QChar(QLatin1Char('A').unicode() + number - 1));
}

// Facts about the robot that its child elements are checked against. The two drive ports hold
// defaults until convertRobot puts in the real ones, which must happen before a claw is read.
struct RobotContext
{
    bool lego = false;
    QString controller;
    int motorPorts = 4;
    int leftMotor = 1;
    int rightMotor = 3;
};

// State of one scene's conversion, passed by reference through all the converters. It must live
// for the whole scene, because ids have to be unique across it and robots are numbered by their
// place in the list.
struct Conversion
{
    // Belongs to the caller and may be null; failScene checks for that.
    QString *error = nullptr;
    QJsonArray items;
    QJsonArray robots;
    // Held back until the end of the walk, since the settings may stand before or after the field
    // element they apply to.
    QJsonObject propSettings;
    QSet<QString> robotIds;
    QSet<QString> propIds;
    int propCounter = 0;
    // Kept in the source's unit, a tenth of the document's: 6.7 here is 67 in the document.
    double ballDiameter = 6.7;
    bool failed = false;

    // Only records the message; it does not leave the calling function. Each caller has to return
    // false itself to stop the walk.
    void fail(const QString &message)
    {
        failScene(message, error);
        failed = true;
    }
};

// A memory element: cells 1 to 156, each holding 0 to 4095.
bool convertMemory(Conversion &c, const XmlNode &memory, QJsonObject &cells)
{
    // A repeated index is accepted, and the later cell replaces the earlier one. The range test
    // comes after both reads, so a number that failed to parse is refused and not taken as 0.
    for (const XmlNode &cell : memory.children) {
        int index = 0;
        int value = 0;
        if (!readInt(attr(cell, "index"), index) || !readInt(attr(cell, "value"), value) || index < 1 || index > 156
            || value < 0 || value > 4095) {
            c.fail(tr("Некорректная ячейка памяти Quelta."));
            return false;
        }
        // JSON keys are text, so cell 12 is stored under "12".
        cells.insert(QString::number(index), value);
    }
    return true;
}

// A gripper's opening, 0 to 180 degrees.
bool readGripperOpening(Conversion &c, const XmlNode &child, QJsonObject &mechanism)
{
    // Has to start as true, because parseNumberList only ever clears it.
    bool openOk = true;
    const QJsonArray opening = parseNumberList(attr(child, "maxOpening", QStringLiteral("50")), 1, openOk, 1);
    // A failed parse returns an empty array, so its first element is read only on success.
    const double value = openOk ? opening.at(0).toDouble() : -1;
    if (!openOk || value < 0 || value > 180) {
        c.fail(tr("Некорректное раскрытие захвата."));
        return false;
    }
    mechanism.insert(QStringLiteral("maxOpening"), value);
    return true;
}

// A kicker's initial angle (0 to 360 degrees) and length.
bool readKickerSettings(Conversion &c, const XmlNode &child, QJsonObject &mechanism)
{
    bool angleOk = true;
    const QJsonArray angle = parseNumberList(attr(child, "initialAngle", QStringLiteral("0")), 1, angleOk, 1);
    const double value = angleOk ? angle.at(0).toDouble() : -1;
    const QString length = attr(child, "length", QStringLiteral("short"));
    // The comparison is exact, including case, so "Short" is refused.
    static const QStringList lengths = {QStringLiteral("short"), QStringLiteral("medium"), QStringLiteral("long"),
                                        QStringLiteral("extraLong")};
    if (!angleOk || value < 0 || value > 360 || !lengths.contains(length)) {
        c.fail(tr("Некорректные параметры пиналки."));
        return false;
    }
    mechanism.insert(QStringLiteral("initialAngle"), value);
    mechanism.insert(QStringLiteral("lengthPreset"), length);
    return true;
}

// A claw element: fixed claws, or a gripper or kicker on a free motor port.
bool convertClaw(Conversion &c, const XmlNode &child, QJsonObject &robot, const RobotContext &ctx,
                 const QString &platform)
{
    bool ok = true;
    // No fallback is given, so a claw without a pose is refused.
    const QJsonArray pose = parseNumberList(attr(child, "pose"), 3, ok, 1);
    const QString kind = attr(child, "kind");
    static const QStringList kinds = {QStringLiteral("small"),    QStringLiteral("large"),   QStringLiteral("narrow"),
                                      QStringLiteral("straight"), QStringLiteral("gripper"), QStringLiteral("kicker")};
    if (!ok || !kinds.contains(kind)) {
        c.fail(tr("Некорректный механизм Quelta."));
        return false;
    }
    // Fixed claws share the type "fixed" and differ by shape, while a gripper or kicker is its own
    // type. Positions are scaled by ten and the angle is not: the pose "12 0 90" becomes x 120, y
    // 0, angle 90.
    const bool moving = kind == QLatin1String("gripper") || kind == QLatin1String("kicker");
    QJsonObject mechanism{{QStringLiteral("platform"), platform},
                          {QStringLiteral("type"), moving ? kind : QStringLiteral("fixed")},
                          {QStringLiteral("shape"), kind},
                          {QStringLiteral("x"), pose.at(0).toDouble() * 10},
                          {QStringLiteral("y"), pose.at(1).toDouble() * 10},
                          {QStringLiteral("angle"), pose.at(2).toDouble()},
                          {QStringLiteral("ratio"), 1}};
    // The preset is kept for fixed claws alone and only with this one value; others are dropped
    // without an error.
    if (!moving && attr(child, "artworkPreset") == QLatin1String("static-claw-v1"))
        mechanism.insert(QStringLiteral("artworkPreset"), QStringLiteral("static-claw-v1"));
    if (moving) {
        int motor = 0;
        // The port must exist on this controller and must not drive a wheel. With four ports and
        // the drive on 1 and 3, motor 2 becomes port B, while 3 and 5 are refused.
        if (!readInt(attr(child, "motor"), motor) || motor < 1 || motor > ctx.motorPorts || motor == ctx.leftMotor
            || motor == ctx.rightMotor) {
            c.fail(tr("Для механизма нужен свободный моторный порт."));
            return false;
        }
        mechanism.insert(QStringLiteral("port"), portLetter(motor));
    }
    if (kind == QLatin1String("gripper") && !readGripperOpening(c, child, mechanism))
        return false;
    if (kind == QLatin1String("kicker") && !readKickerSettings(c, child, mechanism))
        return false;
    // Stored under a single key, so a second claw element replaces the first. It is inserted last,
    // once its settings have been accepted.
    robot.insert(QStringLiteral("mechanism"), mechanism);
    return true;
}

// A sensor element on a free port of the controller.
bool convertSensor(Conversion &c, const XmlNode &child, const QJsonObject &robot, const RobotContext &ctx,
                   const QString &platform, QSet<int> &usedPorts, QJsonArray &sensors)
{
    int port = 0;
    const bool portOk = readInt(attr(child, "port"), port);
    bool poseOk = true;
    const QJsonArray pose = parseNumberList(attr(child, "pose"), 3, poseOk, 1);
    const QString type = attr(child, "type");
    // Spike has six sensor ports and the other lego controllers four; for a Quelta robot the
    // number comes from its record, which must therefore already name the controller.
    int portCount = 4;
    if (ctx.lego)
        portCount = controllerOf(ctx.controller) == Controller::Spike ? 6 : 4;
    else
        portCount = qlSensorPortCount(robot);
    // The port set is shared by all sensors of the robot, so a second sensor on port 2 is refused.
    // The type only has to be present; it is not compared with a list.
    if (!poseOk || !portOk || port < 1 || port > portCount || usedPorts.contains(port) || type.isEmpty()) {
        c.fail(tr("Некорректные настройки или повторяющийся порт датчика."));
        return false;
    }
    usedPorts.insert(port);
    // The name "sonar" is changed to "ultrasonic" for lego robots only. The position is scaled by
    // ten, the angle is kept.
    QJsonObject sensor{
        {QStringLiteral("port"), port},
        {QStringLiteral("type"), ctx.lego && type == QLatin1String("sonar") ? QStringLiteral("ultrasonic") : type},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("controller"), robot.value(QStringLiteral("controller"))},
        {QStringLiteral("x"), pose.at(0).toDouble() * 10},
        {QStringLiteral("y"), pose.at(1).toDouble() * 10},
        {QStringLiteral("angle"), pose.at(2).toDouble()}};
    // Light, color and line sensors always get a height, 1 by default. Other types get one only if
    // the attribute is there, so a sonar without it has no heightModules at all.
    if (type == QLatin1String("light") || type == QLatin1String("color") || type == QLatin1String("line")
        || hasAttr(child, "height")) {
        int height = 0;
        if (!readInt(attr(child, "height", QStringLiteral("1")), height) || height < 1 || height > 5) {
            c.fail(tr("Высота датчика должна быть от 1 до 5 модулей."));
            return false;
        }
        sensor.insert(QStringLiteral("heightModules"), height);
    }
    sensor.insert(QStringLiteral("direction"), attr(child, "direction", QStringLiteral("down")));
    sensors.append(sensor);
    return true;
}

// Children of a robot element: memory, claw, sensors, device settings.
bool convertRobotParts(Conversion &c, const XmlNode &robotNode, QJsonObject &robot, const RobotContext &ctx,
                       QJsonArray &sensorsOut, QJsonObject &deviceSettingsOut, QJsonObject &cellsOut)
{
    // Works on local copies and fills the out parameters at the end, so they stay untouched on a
    // refusal. Child elements with other tags are skipped.
    QJsonArray sensors;
    QSet<int> usedPorts;
    QJsonObject deviceSettings;
    QJsonObject cells;
    const QString platform = robot.value(QStringLiteral("platform")).toString();
    for (const XmlNode &child : robotNode.children) {
        if (child.tag == QLatin1String("device-settings")) {
            deviceSettings = elementJsonObject(child);
            // For a lego robot this is the only place that stores the settings; addRobotParts
            // writes them again for the others alone.
            robot.insert(QStringLiteral("deviceSettings"), deviceSettings);
        } else if (child.tag == QLatin1String("memory")) {
            if (!convertMemory(c, child, cells))
                return false;
        } else if (child.tag == QLatin1String("claw")) {
            if (!convertClaw(c, child, robot, ctx, platform))
                return false;
        } else if (child.tag == QLatin1String("sensor")) {
            if (!convertSensor(c, child, robot, ctx, platform, usedPorts, sensors))
                return false;
        }
    }
    // Runs after all children are read, because the device settings may follow the sensors in the
    // scene. Settings are looked up by port number as text: the sensor on port 2 takes the entry
    // "2".
    for (qsizetype i = 0; i < sensors.size(); ++i) {
        QJsonObject sensor = sensors.at(i).toObject();
        const QJsonObject settings =
            deviceSettings.value(QString::number(sensor.value(QStringLiteral("port")).toInt())).toObject();
        if (!settings.isEmpty()) {
            sensor.insert(QStringLiteral("settings"), settings);
            // at() returned a copy, so the changed sensor has to be put back.
            sensors.replace(i, sensor);
        }
    }
    sensorsOut = sensors;
    deviceSettingsOut = deviceSettings;
    cellsOut = cells;
    return true;
}

// The model and controller a scene may name (the L-DXU no longer).
bool acceptRobotModel(Conversion &c, const QString &model, const QString &controller, bool lego)
{
    if (model == QLatin1String("L") || controller == QLatin1String("L")) {
        c.fail(tr("Контроллер L-DXU больше не поддерживается в Kelvaris."));
        return false;
    }
    // "Car" is a model but no controller, which is why model and controller are checked
    // separately. Names of lego robots are not checked in this function.
    if (!lego) {
        // A Quelta controller's model, or the car.
        if (model != QLatin1String("Car") && !isQlController(controllerOf(model))) {
            c.fail(tr("Неизвестная модель робота: ") + model);
            return false;
        }
        if (!isQlController(controllerOf(controller))) {
            c.fail(tr("Неизвестный контроллер робота: ") + controller);
            return false;
        }
    }
    return true;
}

// The robot element's numeric attributes.
struct RobotNumbers
{
    // Still in the source's unit; robotRecord multiplies the position by ten.
    QJsonArray start;
    // Already multiplied by ten, unlike the start.
    QJsonArray body;
    QJsonArray wheel;
    QJsonArray wear;
    QJsonArray motors;
    QJsonArray reverse;
};

bool readRobotNumbers(Conversion &c, const XmlNode &node, bool car, RobotNumbers &numbers)
{
    // One flag serves all six reads. parseNumberList never sets it back to true, so a failure in
    // an early attribute survives the later ones.
    bool ok = true;
    numbers.start = parseNumberList(attr(node, "start", QStringLiteral("60 60 0")), 3, ok, 1);
    // Of the six, only the body size is scaled: the default 18 becomes 180, and a car's 39.2
    // becomes 392. The wheel diameters 56 and 65 are taken as they are.
    numbers.body = parseNumberList(attr(node, "body", car ? QStringLiteral("39.2") : QStringLiteral("18")), 1, ok, 10);
    numbers.wheel =
        parseNumberList(attr(node, "wheelDiameter", car ? QStringLiteral("65") : QStringLiteral("56")), 1, ok, 1);
    numbers.wear = parseNumberList(attr(node, "wear", QStringLiteral("0")), 1, ok, 1);
    numbers.motors = parseNumberList(attr(node, "motors", QStringLiteral("1 3")), 2, ok, 1);
    numbers.reverse = parseNumberList(attr(node, "reverse", QStringLiteral("0 0")), 2, ok, 1);
    if (!ok) {
        c.fail(tr("Некорректные числовые настройки робота."));
        return false;
    }
    return true;
}

// Used when the scene names no chassis. The order matters: a car is always "car", and a W2 stays
// "w2" even with sport motors.
QString defaultChassis(bool car, const QString &model, const QString &motorType)
{
    if (car)
        return QStringLiteral("car");
    if (controllerOf(model) == Controller::W2)
        return QStringLiteral("w2");
    if (motorType == QLatin1String("sport"))
        return QStringLiteral("t2-sport");
    return QStringLiteral("t2-standard");
}

// Body, wheels, wear, start and drive motors within their limits.
bool robotNumbersInRange(Conversion &c, const RobotNumbers &numbers)
{
    const QJsonArray &body = numbers.body;
    const QJsonArray &wheel = numbers.wheel;
    const QJsonArray &wear = numbers.wear;
    const QJsonArray &start = numbers.start;
    const QJsonArray &motors = numbers.motors;
    const double bodySize = body.at(0).toDouble();
    const double wheelDiameter = wheel.at(0).toDouble();
    const double wearValue = wear.at(0).toDouble();
    const double startX = start.at(0).toDouble();
    const double startY = start.at(1).toDouble();
    const double heading = start.at(2).toDouble();
    const double left = motors.at(0).toDouble();
    const double right = motors.at(1).toDouble();
    // The limits apply to the values as readRobotNumbers left them: the body after scaling, so 10
    // to 70 in the scene, and the start before scaling, so 5000 there is 50000 in the document.
    // Equal motor numbers are refused because both wheels would share a port.
    if (bodySize < 100 || bodySize > 700 || wheelDiameter < 20 || wheelDiameter > 200 || wearValue < 0
        || wearValue > 100 || std::fabs(startX) > 5000 || std::fabs(startY) > 5000 || std::fabs(heading) > 360
        || left == right) {
        c.fail(tr("Недопустимые размеры, старт или моторные порты робота."));
        return false;
    }
    return true;
}

// The drive motors' ports and directions.
bool assignDriveMotors(Conversion &c, QJsonObject &robot, const RobotNumbers &numbers, int motorPorts)
{
    const double left = numbers.motors.at(0).toDouble();
    const double right = numbers.motors.at(1).toDouble();
    const QJsonArray &reverse = numbers.reverse;
    // Left comes first in all three arrays, so one index picks matching entries.
    const double motorNumbers[2] = {left, right};
    const char *portKeys[2] = {"leftPort", "rightPort"};
    const char *reverseKeys[2] = {"reverseLeft", "reverseRight"};
    for (int side = 0; side < 2; ++side) {
        const double motor = motorNumbers[side];
        const double flag = reverse.at(side).toDouble();
        // The numbers were parsed as doubles, so a value like 1.5 must be refused before the cast
        // would cut it to 1. Motors "1 3" with reverse "0 1" give ports A and C, with only the
        // right side reversed.
        if (motor != std::floor(motor) || motor < 1 || motor > motorPorts || (flag != 0 && flag != 1)) {
            c.fail(tr("Недопустимый моторный порт или направление."));
            return false;
        }
        robot.insert(QString::fromLatin1(portKeys[side]), portLetter(int(motor)));
        robot.insert(QString::fromLatin1(reverseKeys[side]), flag == 1);
    }
    return true;
}

// The optional body geometry attributes, in millimetres.
bool readBodyGeometry(Conversion &c, const XmlNode &node, QJsonObject &robot)
{
    // An absent attribute leaves its key out of the record, so no default is set here. A track of
    // 15.5 in the scene is stored as 155.
    for (const char *key : {"bodyLength", "bodyWidth", "bodyOffsetX", "track"}) {
        if (!hasAttr(node, key))
            continue;
        bool geometryOk = true;
        const QJsonArray value = parseNumberList(attr(node, key), 1, geometryOk, 10);
        if (!geometryOk) {
            c.fail(tr("Некорректная геометрия робота."));
            return false;
        }
        robot.insert(QString::fromLatin1(key), value.at(0));
    }
    return true;
}

// The robot as the scene names it.
struct RobotModel
{
    // The scene's own text id, kept in the record as sourceId. The numeric id of the robot is its
    // place in the list.
    QString id;
    QString model;
    QString controller;
    QString motorType;
    // Decided from the platform attribute or the model; the controller attribute plays no part in
    // it.
    bool lego = false;
    bool car = false;
};

// The id (unique, at most eight robots), model, controller and motor type.
bool readRobotModel(Conversion &c, const XmlNode &node, int n, RobotModel &m)
{
    static const QRegularExpression idPattern(QStringLiteral("^[a-zA-Z0-9_-]{1,40}$"));
    // The number n counts robots already converted, so the first gets the default r1. A ninth
    // robot arrives with n = 8 and is refused with the same message as a bad id.
    m.id = attr(node, "id", QStringLiteral("r%1").arg(n + 1));
    if (!idPattern.match(m.id).hasMatch() || c.robotIds.contains(m.id) || n > 7) {
        c.fail(tr("Некорректный или повторяющийся идентификатор робота."));
        return false;
    }
    // Entered before the remaining checks, which does no harm because a later refusal ends the
    // whole conversion.
    c.robotIds.insert(m.id);
    m.model = attr(node, "model", QStringLiteral("T2"));
    // Usually the model names the controller too. A car has none in its name and falls back to T2.
    m.controller = attr(node, "controller", m.model == QLatin1String("Car") ? QStringLiteral("T2") : m.model);
    m.lego = robotPlatformOf(attr(node, "platform")) == RobotPlatform::Ev3 || controllerOf(m.model) == Controller::Ev3
             || controllerOf(m.model) == Controller::Nxt || controllerOf(m.model) == Controller::Spike;
    if (!acceptRobotModel(c, m.model, m.controller, m.lego))
        return false;
    m.motorType = attr(node, "motorType", QStringLiteral("standard"));
    if (m.motorType != QLatin1String("standard") && m.motorType != QLatin1String("sport")) {
        c.fail(tr("Неизвестный тип моторов Quelta."));
        return false;
    }
    // Must be known before the numbers are read, since the default body and wheel sizes depend on
    // it.
    m.car = m.model == QLatin1String("Car");
    return true;
}

// The robot record before its drive, geometry and parts.
QJsonObject robotRecord(const XmlNode &node, int n, const RobotModel &m, const RobotNumbers &numbers)
{
    const QJsonArray &start = numbers.start;
    const QJsonArray &body = numbers.body;
    const QJsonArray &wheel = numbers.wheel;
    const QJsonArray &wear = numbers.wear;
    // Passed as the fallback only; a chassis attribute in the scene wins and is taken as written.
    const QString chassis = defaultChassis(m.car, m.model, m.motorType);
    // The id is the robot's index in the document's list. The default start "60 60 0" becomes x
    // 600 and y 600, while the body size arrives already scaled. A robot without a name gets its
    // controller and number, such as "T2 1", and names are cut to 80 characters.
    return QJsonObject{
        {QStringLiteral("id"), n},
        {QStringLiteral("sourceId"), m.id},
        {QStringLiteral("platform"), m.lego ? QStringLiteral("ev3") : QStringLiteral("quelta")},
        {QStringLiteral("controller"), m.controller},
        {QStringLiteral("chassis"), attr(node, "chassis", chassis)},
        {QStringLiteral("name"),
         attr(node, "name", QStringLiteral("%1 %2").arg(m.controller, QString::number(n + 1))).left(80)},
        {QStringLiteral("bodySize"), body.at(0)},
        {QStringLiteral("wheelDiameter"), wheel.at(0)},
        {QStringLiteral("motorType"), m.motorType},
        {QStringLiteral("wear"), wear.at(0)},
        {QStringLiteral("x"), start.at(0).toDouble() * 10},
        {QStringLiteral("y"), start.at(1).toDouble() * 10},
        {QStringLiteral("angle"), start.at(2)},
    };
}

// Leaves the drive ports at their defaults; convertRobot fills them in once they are checked. The
// robot record must exist by now, because the Quelta port count is worked out from it.
RobotContext robotContext(const RobotModel &m, const QJsonObject &robot)
{
    RobotContext ctx;
    ctx.lego = m.lego;
    ctx.controller = m.controller;
    // Six motor ports for Spike, three for Nxt, four for other lego controllers.
    if (m.lego)
        ctx.motorPorts = controllerOf(m.controller) == Controller::Spike ? 6
                         : controllerOf(m.controller) == Controller::Nxt ? 3
                                                                         : 4;
    else
        ctx.motorPorts = qlMotorPortCount(robot);
    return ctx;
}

// The robot's children into the record, which joins the scene's robots.
bool addRobotParts(Conversion &c, const XmlNode &node, QJsonObject &robot, const RobotContext &ctx)
{
    QJsonArray sensors;
    QJsonObject deviceSettings;
    QJsonObject cells;
    if (!convertRobotParts(c, node, robot, ctx, sensors, deviceSettings, cells))
        return false;
    robot.insert(QStringLiteral("sensors"), sensors);
    // Memory cells are stored for Quelta robots only. Normalizing comes last so that it works on
    // the record with sensors, settings and cells in place.
    if (!ctx.lego) {
        robot.insert(QStringLiteral("deviceSettings"), deviceSettings);
        robot.insert(QStringLiteral("cells"), cells);
        robot = normalizeQueltaRobot(robot);
    }
    // Appending moves the count on, which gives the next robot its number; a refused robot never
    // gets here.
    c.robots.append(robot);
    return true;
}

// The order of steps is fixed by what each one needs: the model decides the numeric defaults, the
// record gives the port count, the port count limits the drive motors, and the drive motors decide
// which ports are free for a claw.
bool convertRobot(Conversion &c, const XmlNode &node)
{
    const int n = int(c.robots.size());
    RobotModel m;
    if (!readRobotModel(c, node, n, m))
        return false;
    RobotNumbers numbers;
    if (!readRobotNumbers(c, node, m.car, numbers))
        return false;
    QJsonObject robot = robotRecord(node, n, m, numbers);
    RobotContext ctx = robotContext(m, robot);
    if (!robotNumbersInRange(c, numbers))
        return false;
    if (!assignDriveMotors(c, robot, numbers, ctx.motorPorts))
        return false;
    // The casts lose nothing here, because assignDriveMotors has just accepted both numbers as
    // whole and in range.
    ctx.leftMotor = int(numbers.motors.at(0).toDouble());
    ctx.rightMotor = int(numbers.motors.at(1).toDouble());
    robot.insert(QStringLiteral("sourceProgram"), attr(node, "program"));
    // Only a car gets a drive object. Its differential is on when the attribute is absent, and any
    // text other than "true" turns it off.
    if (m.car) {
        robot.insert(QStringLiteral("drive"),
                     QJsonObject{{QStringLiteral("differential"),
                                  attr(node, "differential", QStringLiteral("true")) == QLatin1String("true")}});
    }
    if (!readBodyGeometry(c, node, robot))
        return false;
    return addRobotParts(c, node, robot, ctx);
}

// The coordinates a field element carries (none for shapes and images).
bool readFieldCoords(Conversion &c, const XmlNode &child, QJsonArray &co)
{
    // A count of 0 means the tag carries no coordinates: the list stays empty and the element is
    // passed on. The order of the numbers is the one the item builders index by, for example
    // centre x, centre y and radius for a circle.
    int count = 0;
    const char *coordsName = "coords";
    if (child.tag == QLatin1String("circle"))
        count = 3;
    else if (child.tag == QLatin1String("segment"))
        count = 5;
    else if (child.tag == QLatin1String("prop"))
        count = 2;
    else if (child.tag == QLatin1String("wall"))
        count = 4;
    else if (child.tag == QLatin1String("region")) {
        count = 4;
        // A region keeps its four numbers under another attribute name than the other tags.
        coordsName = "rect";
    }
    if (count > 0) {
        bool coordsOk = true;
        // All the numbers are scaled by ten here, so the item builders take them as millimetres
        // and must not scale again.
        co = parseNumberList(attr(child, coordsName), count, coordsOk, 10);
        if (!coordsOk) {
            c.fail(tr("Некорректные координаты объекта поля Quelta."));
            return false;
        }
    }
    return true;
}

bool convertShapeItem(Conversion &c, const XmlNode &child, QJsonObject &item)
{
    const QString type = attr(child, "type");
    static const QStringList types = {QStringLiteral("cubicBezier"), QStringLiteral("cubicBezierWall"),
                                      QStringLiteral("line"),        QStringLiteral("rectangle"),
                                      QStringLiteral("ellipse"),     QStringLiteral("stylusLine"),
                                      QStringLiteral("triangle")};
    // Only names from this list go on, which lets convertQueltaShape treat whatever is neither
    // curve, line nor triangle as a box.
    if (!types.contains(type)) {
        c.fail(tr("Неизвестная фигура поля Quelta."));
        return false;
    }
    // Two numbers a point: four points for a curve, three for a triangle, two for the rest.
    const int points = type.startsWith(QLatin1String("cubicBezier")) ? 8 : type == QLatin1String("triangle") ? 6 : 4;
    bool pointsOk = true;
    // The parsed list is dropped on purpose; the call is only a strict check. convertQueltaShape
    // reads the same text again with the loose parser, which does not report errors.
    parseNumberList(attr(child, "points"), points, pointsOk, 10);
    if (!pointsOk) {
        c.fail(tr("Некорректные точки фигуры Quelta."));
        return false;
    }
    item = convertQueltaShape(child);
    return true;
}

// Turns centre and radius into a bounding box: "10 20 5" in the scene arrives as 100, 200, 50 and
// gives x 50, y 150 and a size of 100. The solid flag makes it an obstacle, as its type alone does
// not.
QJsonObject circleItem(const QJsonArray &co)
{
    const auto at = [&co](int i) { return co.at(i).toDouble(); };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("circle")},
                       {QStringLiteral("solid"), true},
                       {QStringLiteral("x"), at(0) - at(2)},
                       {QStringLiteral("y"), at(1) - at(2)},
                       {QStringLiteral("width"), 2 * at(2)},
                       {QStringLiteral("height"), 2 * at(2)},
                       {QStringLiteral("fill"), QStringLiteral("#ffffffff")},
                       {QStringLiteral("stroke"), QStringLiteral("#111111")},
                       {QStringLiteral("strokeWidth"), 10}};
}

// Becomes a wall described by its two end points and a thickness, where wallItem describes one by
// a corner and a size.
QJsonObject segmentItem(const QJsonArray &co)
{
    const auto at = [&co](int i) { return co.at(i).toDouble(); };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("wall")},
                       {QStringLiteral("x"), at(0)},
                       {QStringLiteral("y"), at(1)},
                       {QStringLiteral("x2"), at(2)},
                       {QStringLiteral("y2"), at(3)},
                       {QStringLiteral("strokeWidth"), at(4)},
                       {QStringLiteral("color"), QStringLiteral("#888888")}};
}

// The last two numbers are a size, not a second corner: "0 0 100 5" in the scene is a wall 1000
// long and 50 thick.
QJsonObject wallItem(const QJsonArray &co)
{
    const auto at = [&co](int i) { return co.at(i).toDouble(); };
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("wall")},
                       {QStringLiteral("x"), at(0)},
                       {QStringLiteral("y"), at(1)},
                       {QStringLiteral("width"), at(2)},
                       {QStringLiteral("height"), at(3)},
                       {QStringLiteral("color"), QStringLiteral("#888888")}};
}

// Becomes a zone without a solid flag. The name falls back to the id, and a region is visible
// unless the attribute holds something other than "true".
QJsonObject regionItem(const XmlNode &child, const QJsonArray &co)
{
    const auto at = [&co](int i) { return co.at(i).toDouble(); };
    const QString id = attr(child, "id");
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("zone")},
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), attr(child, "name", id)},
        {QStringLiteral("kind"), attr(child, "kind", QStringLiteral("rectangle"))},
        {QStringLiteral("x"), at(0)},
        {QStringLiteral("y"), at(1)},
        {QStringLiteral("width"), at(2)},
        {QStringLiteral("height"), at(3)},
        {QStringLiteral("color"), rgbaToArgb(attr(child, "color", QStringLiteral("#bb55aa")))},
        {QStringLiteral("visible"), attr(child, "visible", QStringLiteral("true")) == QLatin1String("true")}};
}

// A can or ball with an id of its own.
bool convertPropItem(Conversion &c, const XmlNode &child, const QJsonArray &co, QJsonObject &item)
{
    const auto at = [&co](int i) { return co.at(i).toDouble(); };
    // Counts every prop, with or without an id, so the default name follows the position in the
    // scene: a second prop without an id is "prop2" even if the first had its own.
    ++c.propCounter;
    const QString id = attr(child, "id", QStringLiteral("prop%1").arg(c.propCounter));
    const QString kind = attr(child, "kind", QStringLiteral("can"));
    if (c.propIds.contains(id) || (kind != QLatin1String("can") && kind != QLatin1String("ball"))) {
        c.fail(tr("Некорректный или повторяющийся предмет поля Quelta."));
        return false;
    }
    c.propIds.insert(id);
    // Five times the diameter is half of it, scaled by ten: 6.7 gives a radius of 33.5. Cans have
    // a fixed radius of 33. The diameter is ready because convertField stores it before it reads
    // the children.
    item = QJsonObject{{QStringLiteral("type"), kind},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("x"), at(0)},
                       {QStringLiteral("y"), at(1)},
                       {QStringLiteral("radius"), kind == QLatin1String("ball") ? 5 * c.ballDiameter : 33.0},
                       {QStringLiteral("color"), QStringLiteral("#dddddd")}};
    return true;
}

// One child of the field element: an item of the document, or its background.
bool convertFieldChild(Conversion &c, const XmlNode &child, QJsonObject &document)
{
    QJsonArray co;
    if (!readFieldCoords(c, child, co))
        return false;
    // Stays empty for images and unknown tags, and the check at the end then adds nothing to the
    // list.
    QJsonObject item;
    if (child.tag == QLatin1String("shape")) {
        if (!convertShapeItem(c, child, item))
            return false;
    } else if (child.tag == QLatin1String("circle")) {
        item = circleItem(co);
    } else if (child.tag == QLatin1String("segment")) {
        item = segmentItem(co);
    } else if (child.tag == QLatin1String("wall")) {
        item = wallItem(co);
    } else if (child.tag == QLatin1String("region")) {
        item = regionItem(child, co);
    } else if (child.tag == QLatin1String("prop")) {
        if (!convertPropItem(c, child, co, item))
            return false;
    } else if (child.tag == QLatin1String("image")) {
        // The picture is kept inside the document as a data URI. There is one background, so a
        // later image element replaces an earlier one.
        document.insert(QStringLiteral("backgroundImage"), QStringLiteral("data:image/")
                                                               + attr(child, "format", QStringLiteral("png"))
                                                               + QStringLiteral(";base64,") + child.text.trimmed());
        document.insert(QStringLiteral("backgroundRect"), parseLooseNumberList(attr(child, "rect"), 10));
    }
    if (!item.isEmpty())
        c.items.append(item);
    return true;
}

bool convertField(Conversion &c, const XmlNode &field, QJsonObject &document)
{
    bool ok = true;
    const QJsonArray diameter = parseNumberList(attr(field, "ballDiameter", QStringLiteral("6.7")), 1, ok, 1);
    const double ball = ok ? diameter.at(0).toDouble() : 0;
    // The range is tested in the source's unit, so 4 to 6.7 allows balls of 40 to 67 millimetres.
    if (!ok || ball < 4 || ball > 6.7) {
        c.fail(tr("Некорректный диаметр мяча Quelta."));
        return false;
    }
    // Must be set before the children are converted, because balls among them take their radius
    // from it.
    c.ballDiameter = ball;
    document.insert(QStringLiteral("ballDiameter"), ball * 10);
    for (const XmlNode &child : field.children) {
        if (!convertFieldChild(c, child, document))
            return false;
    }
    return true;
}
} // namespace

// Succeeds only with exactly count numbers. On failure it clears ok and returns an empty list; on
// success it leaves ok alone, so callers start with true and can check several lists with one
// flag. The limit applies before scaling: "18" with a scale of 10 gives 180.
QJsonArray parseNumberList(const QString &text, int count, bool &ok, double scale)
{
    const QList<QStringView> parts = splitBlanks(text);
    if (parts.size() != count) {
        ok = false;
        return {};
    }
    QJsonArray result;
    for (const QStringView &part : parts) {
        bool partOk = false;
        const double value = part.toDouble(&partOk);
        if (!partOk || !std::isfinite(value) || std::fabs(value) > 1000000.0) {
            ok = false;
            return {};
        }
        result.append(value * scale);
    }
    return result;
}

// Returns the empty object that stands for a refused scene, so a function returning a document can
// report and leave in one statement.
QJsonObject failScene(const QString &message, QString *error)
{
    if (error)
        *error = message;
    return {};
}

// Scenes put the alpha last, while Qt reads nine-character colours with the alpha first:
// "#11223380" becomes "#80112233". Text of another length, such as "#bb55aa" or a colour name,
// passes unchanged.
QString rgbaToArgb(const QString &text)
{
    if (text.size() == 9 && text.startsWith(QLatin1Char('#')))
        return QStringLiteral("#") + text.mid(7, 2) + text.mid(1, 6);
    return text;
}

// Reads the element's text as JSON; its attributes and child elements are ignored.
QJsonObject elementJsonObject(const XmlNode &node)
{
    return parseJsonKeepingMarks(node.text.toUtf8()).object();
}

// Expects a shape whose type and point count were checked, as convertShapeItem does. A curve
// without exactly four points would otherwise fall through to the box branch.
QJsonObject convertQueltaShape(const XmlNode &shape)
{
    const QJsonArray numbers = parseLooseNumberList(attr(shape, "points"), 10);
    QList<QJsonArray> points;
    // Pairs the numbers into points and drops an odd one at the end.
    for (qsizetype i = 0; i + 1 < numbers.size(); i += 2)
        points.append(QJsonArray{numbers.at(i), numbers.at(i + 1)});
    const QString stroke = rgbaToArgb(attr(shape, "stroke", QStringLiteral("#111111")));
    const QString fill = attr(shape, "fill");
    bool widthOk = false;
    double width = attr(shape, "width", QStringLiteral("1")).toDouble(&widthOk);
    if (!widthOk)
        width = 0;
    // One stroke colour fills both the color and the stroke key. A shape without a fill gets a
    // fully transparent one, and a width of 1 becomes 10.
    QJsonObject item{
        {QStringLiteral("color"), stroke},
        {QStringLiteral("stroke"), stroke},
        {QStringLiteral("fill"), fill.isEmpty() ? QStringLiteral("#00000000") : rgbaToArgb(fill)},
        {QStringLiteral("strokeWidth"), width * 10},
        {QStringLiteral("lineCap"), attr(shape, "lineCap", QStringLiteral("round"))},
        {QStringLiteral("dash"), attr(shape, "dash", QStringLiteral("solid"))},
        {QStringLiteral("guide"), attr(shape, "guide").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0}};
    const QString type = attr(shape, "type");
    if ((type == QLatin1String("cubicBezier") || type == QLatin1String("cubicBezierWall")) && points.size() == 4) {
        item.insert(QStringLiteral("type"),
                    type == QLatin1String("cubicBezierWall") ? QStringLiteral("curvedWall") : QStringLiteral("curve"));
        // The scene's second point moves to the end, so points 0, 1, 2, 3 are stored as 0, 2, 3,
        // 1.
        item.insert(QStringLiteral("points"), QJsonArray{points[0], points[2], points[3], points[1]});
    } else if (type == QLatin1String("line") || type == QLatin1String("stylusLine")
               || type == QLatin1String("triangle")) {
        item.insert(QStringLiteral("type"),
                    type == QLatin1String("triangle") ? QStringLiteral("polygon") : QStringLiteral("line"));
        QJsonArray all;
        for (const QJsonArray &point : points)
            all.append(point);
        item.insert(QStringLiteral("points"), all);
    } else if (points.size() >= 2) {
        item.insert(QStringLiteral("type"),
                    type == QLatin1String("ellipse") ? QStringLiteral("circle") : QStringLiteral("rect"));
        // The two points are opposite corners in any order, hence the minimum and the absolute
        // difference: (300, 100) and (100, 200) give x 100, y 100, width 200, height 100.
        const double x0 = points[0].at(0).toDouble(), y0 = points[0].at(1).toDouble();
        const double x1 = points[1].at(0).toDouble(), y1 = points[1].at(1).toDouble();
        item.insert(QStringLiteral("x"), std::min(x0, x1));
        item.insert(QStringLiteral("y"), std::min(y0, y1));
        item.insert(QStringLiteral("width"), std::fabs(x1 - x0));
        item.insert(QStringLiteral("height"), std::fabs(y1 - y0));
    }
    // Texture and clip are copied only when present, so the item has no such keys otherwise.
    if (hasAttr(shape, "texture"))
        item.insert(QStringLiteral("texture"), attr(shape, "texture"));
    if (hasAttr(shape, "clip"))
        item.insert(QStringLiteral("clip"), parseLooseNumberList(attr(shape, "clip"), 10));
    return item;
}

namespace {

// The document a studio saved inside the scene, if there is one: true with
// the document, or with the empty object and the refusal in error.
bool readEmbeddedDocument(const XmlNode &root, QString *error, QJsonObject &document)
{
    for (const XmlNode &child : root.children) {
        if (child.tag != QLatin1String("pellamy-native") && child.tag != QLatin1String("kelvaris-native"))
            continue;
        const QJsonObject native = elementJsonObject(child);
        // An element counts only if it holds both lists; if not, the search goes on and the scene
        // may still be converted from its XML.
        if (native.value(QStringLiteral("items")).isArray() && native.value(QStringLiteral("robots")).isArray()) {
            // A refused native document still ends the search with true, so the caller returns the
            // empty object and does not convert the XML around it.
            if (hasLegacyController(native))
                document = failScene(tr("Контроллер L-DXU больше не поддерживается в Kelvaris."), error);
            else
                document = native;
            return true;
        }
    }
    return false;
}

// A task element; a course keeps its rules in the document and becomes a
// task of the course's kind, title, limit and description.
QJsonObject convertTask(const XmlNode &child, QJsonObject &document)
{
    QJsonObject task = elementJsonObject(child);
    // The nodes keep their numbers as they are, while the document is in millimetres, so the task
    // has to state its own unit.
    if (task.value(QStringLiteral("nodes")).isArray())
        task.insert(QStringLiteral("coordinateUnit"), QStringLiteral("cm"));
    if (task.value(QStringLiteral("kind")).toString() == QLatin1String("course")) {
        const QJsonObject course = task.value(QStringLiteral("course")).toObject();
        document.insert(QStringLiteral("courseRules"), course);
        QJsonObject courseTask;
        // Each pair is the new key and the old one: the course's "type" becomes the task's "kind"
        // and its "limit" becomes "limitSeconds". Keys the course lacks are left out.
        const std::pair<const char *, const char *> keys[] = {
            {"kind", "type"}, {"title", "title"}, {"limitSeconds", "limit"}, {"description", "description"}};
        for (const auto &[to, from] : keys) {
            if (course.contains(QString::fromLatin1(from)))
                courseTask.insert(QString::fromLatin1(to), course.value(QString::fromLatin1(from)));
        }
        // Replaces the whole task, so nodes or other keys beside the course do not reach the
        // document; the full rules remain under courseRules.
        task = courseTask;
    }
    return task;
}

// One child of the scene element; false when the scene is refused.
bool convertSceneChild(Conversion &c, const XmlNode &child, QJsonObject &document)
{
    if (child.tag == QLatin1String("prop-settings")) {
        c.propSettings = elementJsonObject(child);
    } else if (child.tag == QLatin1String("field-profile")) {
        document.insert(QStringLiteral("fieldProfile"), elementJsonObject(child));
    } else if (child.tag == QLatin1String("task")) {
        const QJsonObject task = convertTask(child, document);
        document.insert(QStringLiteral("task"), task);
    } else if (child.tag == QLatin1String("field")) {
        if (!convertField(c, child, document))
            return false;
    } else if (child.tag == QLatin1String("robots")) {
        // Elements other than robot are passed over, as are unknown tags of the scene itself;
        // neither makes the conversion fail.
        for (const XmlNode &robot : child.children) {
            if (robot.tag == QLatin1String("robot") && !convertRobot(c, robot))
                return false;
        }
    }
    return true;
}

// Each item takes the prop settings stored under its id.
void applyPropSettings(Conversion &c)
{
    for (qsizetype i = 0; i < c.items.size(); ++i) {
        QJsonObject item = c.items.at(i).toObject();
        // Looks up items by id whatever their type, so a zone can take settings as well as a can
        // or ball.
        const QJsonObject settings = c.propSettings.value(item.value(QStringLiteral("id")).toString()).toObject();
        if (settings.isEmpty())
            continue;
        // A setting overrides the converted value of the same name and is copied without scaling,
        // so a radius given here replaces the one worked out from the ball diameter.
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            item.insert(it.key(), it.value());
        c.items.replace(i, item);
    }
}

// At least 8000 × 5000, 200 beyond the farthest item, at most 50000.
void fitDocumentSize(QJsonObject &document, const QJsonArray &items)
{
    double width = 8000;
    double height = 5000;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        // An item at x 9000 with a width of 500 makes the document 9700 wide. A key the item does
        // not have counts as 0.
        width = std::max(width, numberOr(item, "x", 0) + numberOr(item, "width", 0) + 200);
        height = std::max(height, numberOr(item, "y", 0) + numberOr(item, "height", 0) + 200);
    }
    document.insert(QStringLiteral("width"), std::min(width, 50000.0));
    document.insert(QStringLiteral("height"), std::min(height, 50000.0));
}

} // namespace

// The embedded document is looked for first, so a scene that carries one opens whatever its
// version attribute says and even without a field element.
QJsonObject convertQueltaScene(const XmlNode &root, QList<QString> *warnings, QString *error)
{
    Q_UNUSED(warnings);
    QJsonObject embedded;
    if (readEmbeddedDocument(root, error, embedded))
        return embedded;
    if (attr(root, "version", QStringLiteral("1.0")) != QLatin1String("1.0"))
        return failScene(tr("Неподдерживаемая версия сцены Quelta."), error);
    // Checked before the conversion starts, since the walk itself would simply finish with no
    // items if there were no field.
    const bool hasField = std::any_of(root.children.cbegin(), root.children.cend(),
                                      [](const XmlNode &child) { return child.tag == QLatin1String("field"); });
    if (!hasField)
        return failScene(tr("В сцене Quelta отсутствует поле."), error);

    Conversion c;
    c.error = error;
    QJsonObject document = emptyFieldDocument();
    document.insert(QStringLiteral("sourceFormat"), QStringLiteral("quelta-scene"));
    document.insert(QStringLiteral("coordinateUnit"), QStringLiteral("mm"));
    document.insert(QStringLiteral("realistic"), attr(root, "realistic") == QLatin1String("true"));
    document.insert(QStringLiteral("fieldLocked"), attr(root, "fieldLocked") == QLatin1String("true"));
    for (const XmlNode &child : root.children) {
        // The message is already in error, written by the converter that refused. The half-built
        // document is discarded.
        if (!convertSceneChild(c, child, document))
            return {};
    }
    // Has to come before the items are copied into the document and before the size is fitted,
    // because settings may change an item's position or size.
    applyPropSettings(c);
    document.insert(QStringLiteral("robots"), c.robots);
    document.insert(QStringLiteral("items"), c.items);
    document.insert(QStringLiteral("propSettings"), c.propSettings);
    fitDocumentSize(document, c.items);
    return document;
}

} // namespace studio
