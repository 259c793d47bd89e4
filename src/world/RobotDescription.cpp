/*
 * Turns one robot record, given as JSON, into a complete and checked description, or refuses it
 * with a message for the user. Control runs in three stages that share one working record:
 * identifying the platform, controller and id, filling absent keys from presets, then checking the
 * completed values. The order matters, because the value checks read sizes, ports and sensors that
 * the presets may have supplied. The stages stop at the first failed check. The record as given is
 * kept beside the working copy, so that completion can still tell a key the user wrote from one a
 * preset added.
 */
#include "world/RobotDescription.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include "devices/ArduinoPresets.h"
#include "core/PlatformCatalog.h"
#include "devices/CarGeometry.h"
#include "devices/LegoPresets.h"
#include "devices/PortNames.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "devices/VexPresets.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

const QString kId = QStringLiteral("id");
const QString kPlatform = QStringLiteral("platform");
const QString kController = QStringLiteral("controller");

bool finiteWithin(const QJsonValue &v, double bound)
{
    return isFiniteNumber(v) && std::abs(v.toDouble()) <= bound;
}

// A key that is present counts as given even when its value is null, so the preset does not
// replace it. Successive calls therefore form a priority list: the earliest preset holding a key
// decides it, and later ones only fill what is still absent.
void addMissing(QJsonObject &record, const QJsonObject &preset)
{
    for (auto it = preset.begin(); it != preset.end(); ++it)
        if (!record.contains(it.key()))
            record.insert(it.key(), it.value());
}

// The fallback stands in for an undefined port only. A port given as null or as a number becomes
// an empty string and is looked up as such, not replaced by the fallback. For Quelta the raw JSON
// value is looked up and the fallback is ignored.
int motorIndex(const QJsonObject &robot, bool quelta, const QJsonValue &port, const QString &fallback)
{
    if (quelta)
        return portIndex(port);
    return motorPortIndex(port.isUndefined() ? fallback : port.toString());
}

// A present key only; when present it must lie in [low, high].
bool rangesOk(const QJsonObject &o, std::initializer_list<const char *> keys, double low, double high)
{
    for (const char *k : keys)
        if (!isNumberInRangeIfPresent(o, QLatin1String(k), low, high))
            return false;
    return true;
}

// An absent value, or one that is not an array, reads as an empty list and passes, so callers need
// not test for the key. Each contour needs 3 to 256 points, and each point must be a pair of
// finite coordinates within 5000 of zero on either axis.
bool checkPolygons(const QJsonValue &value, QString *error)
{
    const QJsonArray list = value.toArray();
    if (list.size() > 128)
        return setError(error, Localization::tr("Слишком сложная геометрия робота."));
    for (const QJsonValue &poly : list) {
        const QJsonArray points = poly.toArray();
        if (points.size() < 3 || points.size() > 256)
            return setError(error, Localization::tr("Некорректный контур робота."));
        for (const QJsonValue &p : points) {
            const QJsonArray a = p.toArray();
            // The size test keeps a point such as [10, 20, 30] from being accepted with its third
            // number ignored.
            if (!p.isArray() || a.size() != 2 || !finiteWithin(a.at(0), 5000) || !finiteWithin(a.at(1), 5000))
                return setError(error, Localization::tr("Некорректная точка контура робота."));
        }
    }
    return true;
}

// Unlike the polygon lists, a key that is present must really be an array: null or an empty list
// is refused, and only leaving the key out means no beam. Two points are the least that make a
// line.
bool checkBeam(const QJsonObject &mechanism, const char *key, QString *error)
{
    if (!mechanism.contains(QLatin1String(key)))
        return true;
    const QJsonValue v = mechanism.value(QLatin1String(key));
    const QJsonArray points = v.toArray();
    if (!v.isArray() || points.size() < 2 || points.size() > 32)
        return setError(error, Localization::tr("Некорректная геометрия балки механизма."));
    for (const QJsonValue &p : points) {
        const QJsonArray a = p.toArray();
        if (!p.isArray() || a.size() != 2 || !finiteWithin(a.at(0), 2000) || !finiteWithin(a.at(1), 2000))
            return setError(error, Localization::tr("Некорректная точка балки механизма."));
    }
    return true;
}

// Type names accepted for the sensors of a Quelta robot; checkSensorEntries refuses others. The
// other platforms ask sensorKindFor instead, so a new Quelta type has to be added here to be
// loadable.
const QStringList &queltaKinds()
{
    static const QStringList kinds = {QStringLiteral("light"), QStringLiteral("color"), QStringLiteral("laser"),
                                      QStringLiteral("sonar"), QStringLiteral("led"),   QStringLiteral("touch"),
                                      QStringLiteral("ir"),    QStringLiteral("gyro"),  QStringLiteral("line"),
                                      QStringLiteral("eye"),   QStringLiteral("sound"), QStringLiteral("nfc"),
                                      QStringLiteral("rf"),    QStringLiteral("iot"),   QStringLiteral("ai_camera")};
    return kinds;
}

bool vexDeviceFits(const QJsonObject &device, const QString &controller)
{
    const int expected = controllerOf(controller) == Controller::Iq1 ? 1 : 2;
    // A device without a generation number takes the expected one as its default and so fits
    // either controller. One marked 2 is refused on a first-generation controller, and one marked
    // 1 is refused on the others.
    return device.value(QStringLiteral("generation")).toInt(expected) == expected;
}

// Rebuilds the sensor entries (platform and controller copied in, VEX devices).
bool rebuildSensors(QJsonObject &robot, QString *error)
{
    const bool vex = isVexRobot(robot);
    const QString controller = robot.value(kController).toString();
    QJsonArray rebuilt;
    for (const QJsonValue &value : robot.value(QStringLiteral("sensors")).toArray()) {
        QJsonObject s = value.toObject();
        // Each sensor carries its own copy of the platform and controller, overwriting what the
        // entry held. The copies are made before vexDeviceType reads the entry, and they have to
        // be made again if the robot's controller changes later.
        s.insert(kPlatform, robot.value(kPlatform));
        s.insert(kController, robot.value(kController));
        if (vex) {
            const QString device = vexDeviceType(s);
            s.insert(QStringLiteral("vexDevice"), device);
            if (!vexDeviceFits(vexHardwareById(device), controller))
                return setError(error, Localization::tr("Камера IQ AI Vision требует контроллер второго поколения."));
            // A sonar with an explicit numeric height may carry a module count above 5, which
            // checkSensorEntries would refuse later. Dropping the count here lets the explicit
            // height stand: height 60 with heightModules 7 keeps the 60 and loses the 7. Without a
            // numeric height the 7 stays and the record is refused.
            if (device == QLatin1String("sonar") && s.value(QStringLiteral("height")).isDouble()
                && s.value(QStringLiteral("heightModules")).toInt(0) > 5)
                s.remove(QStringLiteral("heightModules"));
            if (robot.value(QStringLiteral("frontSensorPlate")).toBool(false))
                placeVexSensors(s, controller, false);
        }
        rebuilt.append(s);
    }
    // The rebuilt array replaces the old one only after the loop has accepted every entry; an
    // early return leaves the robot's sensors as they were.
    robot.insert(QStringLiteral("sensors"), rebuilt);
    return true;
}

// Expects the completed record, since the number of ports depends on its controller. Sensor ports
// are numbered from 1 and may be given in any order with gaps, but no two entries may share one.
bool checkSensorEntries(const QJsonObject &robot, bool quelta, QString *error)
{
    const QJsonArray sensors = robot.value(QStringLiteral("sensors")).toArray();
    const int count = sensorPortCount(robot);
    // Comparing the totals first gives the user the clearer message: five sensors on a four-port
    // controller are reported as too many, not as a bad or repeated port.
    if (sensors.size() > count)
        return setError(error, Localization::tr("У выбранного контроллера %1 входов датчиков.").arg(count));
    QSet<int> used;
    for (const QJsonValue &value : sensors) {
        const QJsonObject s = value.toObject();
        // A port that is missing, is text or has a fraction reads as 0 and is refused by the lower
        // bound below.
        const int port = s.value(QStringLiteral("port")).toInt(0);
        if (port < 1 || port > count || used.contains(port))
            return setError(error, Localization::tr("Порты датчиков 1–%1 должны быть уникальными.").arg(count));
        used.insert(port);
        if (s.contains(QStringLiteral("heightModules"))) {
            const QJsonValue h = s.value(QStringLiteral("heightModules"));
            if (!isWholeNumber(h) || h.toDouble() < 1 || h.toDouble() > 5)
                return setError(error, Localization::tr("Высота датчика должна быть целым числом от 1 до 5 модулей."));
        }
        if (s.contains(QStringLiteral("direction"))) {
            const QString d = s.value(QStringLiteral("direction")).toString();
            if (d != QLatin1String("down") && d != QLatin1String("forward"))
                return setError(error, Localization::tr("Направление датчика: down или forward."));
        }
        const QString type = s.value(QStringLiteral("type")).toString();
        // Outside Quelta a type counts as known when the catalogue gives it at least one mode for
        // this robot, so the same type name may be accepted on one controller and refused on
        // another.
        const bool known = quelta ? queltaKinds().contains(type) : !sensorKindFor(type, robot).modes.isEmpty();
        if (!known)
            return setError(error, Localization::tr("Неизвестный тип датчика: ") + type);
        for (const char *k : {"x", "y", "angle"})
            if (s.contains(QLatin1String(k)) && !finiteWithin(s.value(QLatin1String(k)), 10000))
                return setError(error, Localization::tr("Некорректное положение датчика."));
    }
    return true;
}

// Matters only for controllers whose motors and sensors plug into the same sockets. It relies on
// checkSensorEntries having run, which keeps every sensor port at 1 or more, so the zero-based
// index below is never negative.
bool checkSharedPorts(const QJsonObject &robot, int leftIndex, int rightIndex, QString *error)
{
    if (!sharesMotorAndSensorPorts(robot))
        return true;
    const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
    // The -1 for a mechanism without a port key can never equal a sensor's index, so such a
    // mechanism raises no conflict here.
    const int m = mechanism.contains(QStringLiteral("port"))
                      ? motorPortIndex(mechanism.value(QStringLiteral("port")).toString())
                      : -1;
    const QJsonObject motorTypes = robot.value(QStringLiteral("motorTypes")).toObject();
    for (const QJsonValue &value : robot.value(QStringLiteral("sensors")).toArray()) {
        // Sensors count ports from 1 while motors use letters, so both are brought to one
        // zero-based index: sensor port 3 becomes index 2 and letter C.
        const int p = value.toObject().value(QStringLiteral("port")).toInt(0) - 1;
        const QString letter = QString(QChar('A' + p));
        const QString motorType = motorTypes.value(letter).toString();
        // An entry in motorTypes decides for its port: "none" leaves the port free for a sensor
        // even if a wheel names it, and another type occupies it even if no wheel does. Only a
        // port without an entry falls back to the wheel ports.
        bool conflict = motorType.isEmpty() ? (p == leftIndex || p == rightIndex) : motorType != QLatin1String("none");
        if (!conflict && !mechanism.isEmpty()
            && mechanism.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("fixed")) && p == m)
            conflict = true;
        if (conflict)
            return setError(error, Localization::tr("Общий порт не может одновременно обслуживать мотор и датчик."));
    }
    return true;
}

// Covers the optional per-sensor settings of a Quelta robot. A sensor without settings reads as an
// empty object, but the black and white levels are still compared for it, using the robot's own
// values.
bool checkQueltaSettings(const QJsonObject &robot, QString *error)
{
    for (const QJsonValue &value : robot.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject settings = value.toObject().value(QStringLiteral("settings")).toObject();
        // Each row gives a key, the exact number of colours its list must hold and the largest
        // value of one colour. A list that is too short or too long is refused, not padded or cut.
        for (const auto &[key, size, top] :
             {std::tuple{"lineColors", 7, 7.0}, std::tuple{"eyeColors", 8, 16777215.0}}) {
            if (!settings.contains(QLatin1String(key)))
                continue;
            const QJsonValue v = settings.value(QLatin1String(key));
            if (!v.isArray() || v.toArray().size() != size)
                return setError(error, Localization::tr("Некорректное число цветов модуля Quelta."));
            for (const QJsonValue &c : v.toArray())
                if (!isWholeNumber(c) || c.toDouble() < 0 || c.toDouble() > top)
                    return setError(error, Localization::tr("Некорректный цвет модуля Quelta."));
        }
        if (!rangesOk(settings, {"blackLevel", "whiteLevel"}, 0, 65535))
            return setError(error, Localization::tr("Калибровка цвета должна быть от 0 до 65535."));
        // Each level is resolved on its own: the sensor's setting, then the robot's value, then
        // 1000 for white and 100 for black. The comparison uses the resolved pair, so a sensor
        // that sets only blackLevel to 1200 is refused when the robot leaves white at 1000.
        const double white = settings.value(QStringLiteral("whiteLevel")).isDouble()
                                 ? settings.value(QStringLiteral("whiteLevel")).toDouble()
                                 : robot.value(QStringLiteral("white")).toDouble(1000);
        const double black = settings.value(QStringLiteral("blackLevel")).isDouble()
                                 ? settings.value(QStringLiteral("blackLevel")).toDouble()
                                 : robot.value(QStringLiteral("black")).toDouble(100);
        if (black >= white)
            return setError(error, Localization::tr("Значение белого должно быть больше чёрного."));
        if (!isNumberInRangeIfPresent(settings, QStringLiteral("lineThreshold"), 0, 100))
            return setError(error, Localization::tr("Порог линейки должен быть от 0 до 100."));
        if (settings.contains(QStringLiteral("eyeMode"))
            && (!isWholeNumber(settings.value(QStringLiteral("eyeMode")))
                || !isNumberInRangeIfPresent(settings, QStringLiteral("eyeMode"), 0, 9)))
            return setError(error, Localization::tr("Некорректный режим умного глаза."));
        if (settings.contains(QStringLiteral("eyeColor"))
            && (!isWholeNumber(settings.value(QStringLiteral("eyeColor")))
                || !isNumberInRangeIfPresent(settings, QStringLiteral("eyeColor"), 0, 16777215)))
            return setError(error, Localization::tr("Некорректный цвет умного глаза."));
    }
    return true;
}

// The record's shape, platform, controller and id; a Quelta robot comes back
// normalised and the id is taken into ids.
bool identifyRobot(const QJsonValue &entry, QSet<int> &ids, QJsonObject &robot, bool &quelta, QString *error)
{
    if (!entry.isObject())
        return setError(error, Localization::tr("Некорректная конструкция робота."));
    robot = entry.toObject();
    // A null platform is treated like an absent one. It has to go before the tests below, since
    // contains() is true for a null value and the platform would then be looked up as an empty
    // name.
    if (robot.contains(kPlatform) && robot.value(kPlatform).isNull())
        robot.remove(kPlatform);
    if (robot.value(kController) == QJsonValue(QStringLiteral("L")))
        return setError(error, Localization::tr("Контроллер L-DXU больше не поддерживается в Kelvaris."));
    if (robot.contains(kPlatform)) {
        const QString p = robot.value(kPlatform).toString();
        if (!robotPlatformOf(p))
            return setError(error, Localization::tr("Неизвестная платформа робота."));
    }
    const std::optional<RobotPlatform> platform = recordPlatform(robot);
    if (platform == RobotPlatform::ArduinoUno && !isArduinoUnoRobot(robot))
        return setError(error, Localization::tr("Для 2D-робота Arduino выбери Uno."));
    quelta = platform == RobotPlatform::Quelta;
    if (quelta) {
        const QJsonValue c = robot.value(kController);
        const QJsonValue ch = robot.value(QStringLiteral("chassis"));
        // The defaults serve this check only; they are not written to the record here. A
        // controller or chassis that is present but not a string reads as empty text and is
        // refused, not defaulted.
        const QString controller = c.isUndefined() ? QStringLiteral("T2") : c.toString();
        const QString chassis = ch.isUndefined() ? QStringLiteral("t2-standard") : ch.toString();
        if (!isQlController(controllerOf(controller))
            || !QStringList{QStringLiteral("t2-standard"), QStringLiteral("t2-sport"), QStringLiteral("w2"),
                            QStringLiteral("car")}
                    .contains(chassis))
            return setError(error, Localization::tr("Неизвестный контроллер или конструкция Quelta."));
        // Normalising comes after the check, so that the check sees the controller and chassis the
        // user wrote. From here on the working record may differ from the entry.
        robot = normalizeQueltaRobot(robot);
    }
    if (platform == RobotPlatform::Vex && !isVexRobot(robot))
        return setError(error, Localization::tr("Неизвестный контроллер VEX IQ."));
    if (!quelta && !isArduinoUnoRobot(robot) && !isVexRobot(robot)) {
        // Platform and controller are filled independently: a record giving only an NXT controller
        // keeps it and gains the platform "ev3". The controller test below then sees the filled
        // value, so a record with neither key is accepted as an EV3.
        if (!robot.contains(kPlatform))
            robot.insert(kPlatform, QStringLiteral("ev3"));
        if (!robot.contains(kController))
            robot.insert(kController, QStringLiteral("EV3"));
        const std::optional<Controller> c = robotController(robot);
        if (c != Controller::Ev3 && c != Controller::Nxt && c != Controller::Spike)
            return setError(error, Localization::tr("Неизвестный контроллер LEGO Mindstorms."));
    }
    const int id = robot.value(kId).toInt(-1);
    // Missing, textual and fractional ids all read as -1 and are refused; 0 and 100000 are both
    // valid.
    if (id < 0 || id > 100000 || ids.contains(id))
        return setError(error,
                        Localization::tr("Идентификаторы роботов должны быть уникальными неотрицательными числами."));
    // The id is taken before the presets and the value checks run, so a record refused by a later
    // stage still leaves its id in the set.
    ids.insert(id);
    return true;
}

// Fills what the record leaves out from its kind's presets; the first source
// of a key wins. original is the record as given, before any completion.
bool completeFromPresets(QJsonObject &robot, const QJsonObject &original, bool quelta,
                         const Services::UnoPinResolver &resolveUnoPins, QString *error)
{
    const int id = robot.value(kId).toInt(-1);
    const bool uno = isArduinoUnoRobot(robot);
    const std::optional<Controller> controller = robotController(robot);
    // For an Uno the priority is reversed: preset values overwrite those of the record, except a
    // name it already has. The pin table is resolved first and put back after the loop, because
    // the preset may write that key too.
    if (uno) {
        QJsonObject pins;
        const QJsonValue given = robot.value(QStringLiteral("arduinoPins"));
        if (!given.isUndefined() && !given.isObject())
            return setError(error, Localization::tr("Некорректная таблица пинов Uno."));
        // An absent table gives an empty object here. The resolver receives both the value as
        // given and this copy, which it may fill or change, and its refusal ends the completion.
        pins = given.toObject();
        if (!resolveUnoPins(given, &pins, error))
            return false;
        const QJsonObject preset = createArduinoUnoRobot(id);
        for (auto it = preset.begin(); it != preset.end(); ++it) {
            if (it.key() == QLatin1String("name") && robot.contains(QStringLiteral("name")))
                continue;
            robot.insert(it.key(), it.value());
        }
        robot.insert(QStringLiteral("arduinoPins"), pins);
    }
    if (!quelta && controller == Controller::Nxt)
        addMissing(robot, nxtStandardChassis());
    if (!quelta && controller == Controller::Spike) {
        QJsonObject preset = spikeStandardChassis();
        // The Essential model gets A and B as wheel ports in place of the chassis preset's. The
        // change is made in the preset, not in the record, so ports the record names itself still
        // win.
        if (robot.value(QStringLiteral("spikeModel")) == QJsonValue(QStringLiteral("Essential"))) {
            preset.insert(QStringLiteral("leftPort"), QStringLiteral("A"));
            preset.insert(QStringLiteral("rightPort"), QStringLiteral("B"));
        }
        addMissing(robot, preset);
    }
    // An empty list has to be in place before the EV3 defaults are merged, otherwise an NXT or
    // Spike robot without sensors would take over whatever sensors those defaults bring.
    if ((controller == Controller::Spike || controller == Controller::Nxt)
        && !robot.contains(QStringLiteral("sensors")))
        robot.insert(QStringLiteral("sensors"), QJsonArray());
    // Last source for every kind of robot, so it supplies only what the record and the presets
    // above left open. Moving it up would let EV3 values take the place of the NXT and Spike
    // chassis values.
    addMissing(robot, World::defaultEv3Robot(id));
    // Tested before rebuilding, since toArray() would turn a wrong value into an empty list and
    // the error would be lost.
    if (!robot.value(QStringLiteral("sensors")).isArray())
        return setError(error, Localization::tr("Некорректный список датчиков."));
    if (!rebuildSensors(robot, error))
        return false;
    // The drive is completed first because the track and wheel diameter below are copied from it.
    // A car whose drive gives rearTrack 150 and whose record names no track ends up with track
    // 150.
    if (isCarDrive(robot) && !quelta) {
        QJsonObject drive = robotDrive(robot);
        addMissing(drive, defaultCarDrive());
        robot.insert(QStringLiteral("drive"), drive);
        // The original record is asked here, not the working one: the EV3 defaults are already
        // merged in, so a size found in the working record may be theirs and not the user's.
        if (!original.contains(QStringLiteral("bodyLength")))
            robot.insert(QStringLiteral("bodyLength"), 311.6);
        if (!original.contains(QStringLiteral("bodyWidth")))
            robot.insert(QStringLiteral("bodyWidth"), 180);
        if (!original.contains(QStringLiteral("track")))
            robot.insert(QStringLiteral("track"), drive.value(QStringLiteral("rearTrack")));
        if (!original.contains(QStringLiteral("wheelDiameter")))
            robot.insert(QStringLiteral("wheelDiameter"), drive.value(QStringLiteral("wheelDiameter")));
    }
    return true;
}

// The completed record's numbers, ports, drive, mechanism and sensors.
namespace {

// The pose and body numbers, the wear, and the wheel and body sizes.
bool checkRobotSize(const QJsonObject &robot, QString *error)
{
    // These keys are required: an absent one is not a number and fails. The presets have run by
    // now, so normally only a wrong value in the record itself is caught here.
    for (const char *k : {"x", "y", "angle", "wheelDiameter", "track", "bodyWidth", "bodyLength"})
        if (!finiteWithin(robot.value(QLatin1String(k)), 100000))
            return setError(error, Localization::tr("Некорректный числовой параметр робота: ") + QLatin1String(k));
    if (!isNumberInRangeIfPresent(robot, QStringLiteral("wear"), 0, 100))
        return setError(error, Localization::tr("Изношенность робота должна быть от 0 до 100 %."));
    const double wheel = robot.value(QStringLiteral("wheelDiameter")).toDouble();
    const double track = robot.value(QStringLiteral("track")).toDouble();
    // Wheel diameter must lie in 10 to 300 and track in 20 to 1000, ends included. Body width and
    // length have a floor of 20 here and are limited above only by the 100000 of the loop.
    if (wheel < 10 || wheel > 300 || track < 20 || track > 1000
        || robot.value(QStringLiteral("bodyWidth")).toDouble() < 20
        || robot.value(QStringLiteral("bodyLength")).toDouble() < 20)
        return setError(error, Localization::tr("Проверь размеры робота, колею и диаметр колёс."));
    return true;
}

// The wheels' motor ports, usable and apart; into left and right.
bool checkWheelPorts(const QJsonObject &robot, bool quelta, int &left, int &right, QString *error)
{
    const QJsonValue leftPort = robot.value(QStringLiteral("leftPort"));
    const QJsonValue rightPort = robot.value(QStringLiteral("rightPort"));
    left = motorIndex(robot, quelta, leftPort, QString());
    right = motorIndex(robot, quelta, rightPort, QString());
    // Two negative indices are not counted as a shared port; whether a wheel may go without a
    // valid index is left to isUsableMotorPort, which sees the raw value as well. Only two equal,
    // real ports are refused as a clash.
    if (!isUsableMotorPort(robot, left, leftPort) || !isUsableMotorPort(robot, right, rightPort)
        || (left >= 0 && left == right))
        return setError(error, Localization::tr("Колёсам нужны разные доступные моторные порты."));
    return true;
}

bool checkDriveType(const QJsonObject &drive, QString *error)
{
    // An absent type means a differential drive. A type that is present but not text reads as
    // empty and is refused.
    const QJsonValue t = drive.value(QStringLiteral("type"));
    const QString type = t.isUndefined() ? QStringLiteral("differential") : t.toString();
    if (type != QLatin1String("car") && type != QLatin1String("differential"))
        return setError(error, Localization::tr("Неизвестный тип ходовой части."));
    return true;
}

// A car's traction and steering ports (into usedA and usedB), its sizes,
// ratios, steering and acceleration.
bool checkCarDrive(const QJsonObject &robot, bool quelta, const QJsonObject &drive, int &usedA, int &usedB,
                   QString *error)
{
    const QJsonValue tp = drive.value(QStringLiteral("tractionPort"));
    const QJsonValue sp = drive.value(QStringLiteral("steeringPort"));
    const int traction = motorIndex(robot, quelta, tp, QStringLiteral("B"));
    const int steering = motorIndex(robot, quelta, sp, QStringLiteral("A"));
    // Gives isUsableMotorPort the same default that motorIndex used, so the index and the value
    // describe one port: without a traction port both say B. Quelta has no such default, so there
    // the undefined value is passed on unchanged.
    const QJsonValue tpv = tp.isUndefined() && !quelta ? QJsonValue(QStringLiteral("B")) : tp;
    const QJsonValue spv = sp.isUndefined() && !quelta ? QJsonValue(QStringLiteral("A")) : sp;
    if (!isUsableMotorPort(robot, traction, tpv) || !isUsableMotorPort(robot, steering, spv)
        || (traction >= 0 && traction == steering))
        return setError(error, Localization::tr("Приводу и рулю нужны разные доступные моторные порты."));
    if (!rangesOk(drive, {"wheelBase", "wheelbase", "frontTrack", "rearTrack", "track"}, 20, 2000))
        return setError(error, Localization::tr("Проверь колёсную базу и колею автомобиля."));
    if (!rangesOk(drive, {"steeringRatio", "tractionRatio"}, 0.05, 1000))
        return setError(error, Localization::tr("Передаточное отношение должно быть положительным числом."));
    if (!rangesOk(drive, {"steeringLimit"}, 0, 75) || !rangesOk(drive, {"initialSteeringAngle"}, -75, 75)
        || !rangesOk(drive, {"wheelDiameter"}, 10, 300) || !rangesOk(drive, {"wheelWidth"}, 2, 150))
        return setError(error, Localization::tr("Проверь угол руля и размеры автомобильных колёс."));
    if (!rangesOk(drive, {"acceleration", "braking", "lateralAcceleration"}, 10, 50000))
        return setError(error, Localization::tr("Проверь параметры ускорения автомобиля."));
    if (!rangesOk(drive, {"rearAxleX", "frontAxleX"}, -2000, 2000))
        return setError(error, Localization::tr("Некорректное положение оси автомобиля."));
    // The outputs are written only once everything has passed. They replace the wheel ports the
    // caller put there, so the mechanism is then compared with the car's own two motors.
    usedA = traction;
    usedB = steering;
    return true;
}

// The mechanism's type, place, sizes and gear, and a free port for a moving one.
bool checkMechanism(const QJsonObject &robot, bool quelta, const QJsonObject &mechanism, int usedA, int usedB,
                    QString *error)
{
    const QJsonValue t = mechanism.value(QStringLiteral("type"));
    const QString type = t.isUndefined() ? QStringLiteral("fixed") : t.toString();
    if (type != QLatin1String("fixed") && type != QLatin1String("gripper") && type != QLatin1String("kicker"))
        return setError(error, Localization::tr("Неизвестный механизм робота."));
    for (const char *k : {"x", "y", "angle", "initialAngle"})
        if (mechanism.contains(QLatin1String(k)) && !finiteWithin(mechanism.value(QLatin1String(k)), 1000000))
            return setError(error, Localization::tr("Некорректное положение механизма."));
    // Sizes are checked whatever the mechanism's type, so a jawLength of 5 is refused even on a
    // fixed one. Keys left out are skipped.
    if (!rangesOk(mechanism, {"length", "width", "jawLength", "jawSeparation"}, 8, 2000))
        return setError(error, Localization::tr("Проверь размеры механизма."));
    if (!rangesOk(mechanism, {"ratio"}, 0.05, 1000) || !rangesOk(mechanism, {"jawWidth"}, 2, 64)
        || !rangesOk(mechanism, {"maxOpening"}, 0, 180))
        return setError(error, Localization::tr("Проверь раскрытие захвата и передачу механизма."));
    if (type != QLatin1String("fixed")) {
        // A moving mechanism without a port is taken to use A outside Quelta. On a car with the
        // default ports that is the steering motor, so the record is refused until the mechanism
        // names another port. A fixed mechanism needs no motor and skips this test.
        const int m = motorIndex(robot, quelta, mechanism.value(QStringLiteral("port")), QStringLiteral("A"));
        if (m < 0 || m == usedA || m == usedB || m >= motorPortCount(robot))
            return setError(error, Localization::tr("Механизму нужен свободный доступный моторный порт."));
    }
    // Only a gripper is held to a start of 0 or more; a kicker may start at a negative angle. A
    // missing angle counts as 0.
    if (type == QLatin1String("gripper") && mechanism.value(QStringLiteral("initialAngle")).toDouble(0) < 0)
        return setError(error, Localization::tr("Начальное положение захвата не может быть отрицательным."));
    return true;
}

// A Quelta robot's memory cells: addresses 1–156 holding finite numbers.
bool checkQueltaCells(const QJsonObject &robot, QString *error)
{
    const QJsonValue cells = robot.value(QStringLiteral("cells"));
    // The caller tests for the key first, so an absent memory is fine, while a null or an array
    // under that key is refused.
    if (!cells.isObject())
        return setError(error, Localization::tr("Некорректная память Quelta."));
    const QJsonObject o = cells.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        const int address = it.key().toInt(&ok, 10);
        if (!ok || address < 1 || address > 156 || !finiteWithin(it.value(), 1000000000))
            return setError(error, Localization::tr("Ячейки памяти Quelta: адрес 1–156 и конечное число."));
    }
    return true;
}

bool checkStartPose(const QJsonObject &robot, QString *error)
{
    // A start pose that is present must give all three numbers. A value that is not an object
    // reads as an empty one and fails on x.
    const QJsonObject pose = robot.value(QStringLiteral("startPose")).toObject();
    for (const char *k : {"x", "y", "angle"})
        if (!finiteWithin(pose.value(QLatin1String(k)), 1000000))
            return setError(error, Localization::tr("Некорректная точка старта робота."));
    return true;
}

} // namespace

// Expects a completed record and does not change it. The ports are worked out first, because the
// mechanism check needs to know which motors the drive already occupies.
bool checkRobotValues(const QJsonObject &robot, bool quelta, QString *error)
{
    if (!checkRobotSize(robot, error))
        return false;
    int left = -1, right = -1;
    if (!checkWheelPorts(robot, quelta, left, right, error))
        return false;
    const QJsonObject drive = robotDrive(robot);
    if (!drive.isEmpty() && !checkDriveType(drive, error))
        return false;
    // The wheel ports count as the drive's motors unless the robot is a car, in which case
    // checkCarDrive puts the traction and steering ports here. The wheel ports themselves are
    // checked for a car as well.
    int usedA = left, usedB = right;
    if (isCarDrive(robot) && !checkCarDrive(robot, quelta, drive, usedA, usedB, error))
        return false;
    const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
    if (!mechanism.isEmpty() && !checkMechanism(robot, quelta, mechanism, usedA, usedB, error))
        return false;
    if (!checkPolygons(drive.value(QStringLiteral("chassisPolygons")), error)
        || !checkPolygons(mechanism.value(QStringLiteral("polygons")), error))
        return false;
    if (!checkBeam(mechanism, "points", error) || !checkBeam(mechanism, "jawPoints", error))
        return false;
    if (!quelta) {
        // The validator answers with a message instead of a flag; empty text means that the port
        // names are fine.
        const QString names = validateNamedPorts(robot);
        if (!names.isEmpty())
            return setError(error, names);
    }
    if (!checkSensorEntries(robot, quelta, error))
        return false;
    if (!checkSharedPorts(robot, left, right, error))
        return false;
    if (quelta) {
        if (robot.contains(QStringLiteral("cells")) && !checkQueltaCells(robot, error))
            return false;
        if (!checkQueltaSettings(robot, error))
            return false;
    }
    if (robot.contains(QStringLiteral("startPose")) && !checkStartPose(robot, error))
        return false;
    return true;
}

} // namespace

// Works on a local copy and writes out only on success, so a refused record leaves the caller's
// object untouched. Pass the same ids set for all robots of one list, since it is what makes a
// repeated id visible. A null out is allowed and leaves just the check and the taken id.
bool completeRobotDescription(const QJsonValue &entry, QSet<int> &ids, QJsonObject *out, QString *error,
                              const Services::UnoPinResolver &resolveUnoPins)
{
    // The resolver is called for Uno robots only, but it is required for every record, so a caller
    // that forgot it is noticed in debug builds without needing an Uno.
    Q_ASSERT(resolveUnoPins);
    QJsonObject robot;
    bool quelta = false;
    if (!identifyRobot(entry, ids, robot, quelta, error))
        return false;
    // The entry is passed again as the original record, because the working copy may already hold
    // a filled-in platform and controller or be a normalised Quelta record.
    if (!completeFromPresets(robot, entry.toObject(), quelta, resolveUnoPins, error)
        || !checkRobotValues(robot, quelta, error))
        return false;
    if (out)
        *out = robot;
    return true;
}

} // namespace studio
