/*
 * Checks the names a user gives to motor and sensor ports and maps them to port designations. The
 * counting functions fix how many ports are read from the robot record, and motorName and
 * sensorPortName fetch one trimmed name, empty for an unnamed port. validateNamedPorts gathers
 * them into one list and returns a localized message, or an empty string when nothing conflicts.
 * namedPorts builds the map without checking, so a caller that needs unique names has to validate
 * first. Motor indexes start at 0, sensor ports at 1.
 */
#include "devices/PortNames.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Names a port may not take: C++ keywords, library names, commands and the designations A to D and
// S1 to S4. Matching is case-sensitive, so "Motor" is refused and "motor" is not. The list is
// loaded into a set, so order and repeats have no effect. Higher designations are handled in
// validateNamedPorts.
const char *const kReserved[] = {
    "PELLAMY_PORT_DECLARATIONS",
    "Kelvaris",
    "KelvarisProgram",
    "pellamy",
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "atomic_cancel",
    "atomic_commit",
    "atomic_noexcept",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "constexpr",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    "main",
    "std",
    "NULL",
    "EOF",
    "NAN",
    "INFINITY",
    "A",
    "B",
    "C",
    "D",
    "S1",
    "S2",
    "S3",
    "S4",
    "Up",
    "Enter",
    "Down",
    "Right",
    "Left",
    "Back",
    "Off",
    "Green",
    "Red",
    "Orange",
    "GreenFlash",
    "RedFlash",
    "OrangeFlash",
    "GreenPulse",
    "RedPulse",
    "OrangePulse",
    "Black",
    "Blue",
    "White",
    "Brown",
    "Yellow",
    "NoColor",
    "GreenColor",
    "RedColor",
    "MotorPort",
    "SensorPort",
    "BrickButton",
    "LEDColor",
    "ColorID",
    "RGB",
    "RawReflection",
    "HSV",
    "GyroReading",
    "IRBeacon",
    "ColorSensorMode",
    "Task",
    "SharedValue",
    "BeginScreenUpdate",
    "ClearButtonEvents",
    "ClearPixel",
    "ClearScreen",
    "ClearScreenLine",
    "ClearSounds",
    "CosDegrees",
    "DegreesToRadians",
    "DrawCircle",
    "DrawEllipse",
    "DrawIcon",
    "DrawImage",
    "DrawLine",
    "DrawRect",
    "EndScreenUpdate",
    "EraseCircle",
    "EraseEllipse",
    "EraseLine",
    "EraseRect",
    "FileDataPath",
    "FileExists",
    "FillCircle",
    "FillEllipse",
    "FillRect",
    "GenerateButtonPress",
    "GenerateButtonRelease",
    "GetBatteryCurrent",
    "GetBatteryVoltage",
    "GetButtonPressCount",
    "GetButtonReleaseCount",
    "GetIRRemoteAdvanced",
    "GetMotorBrakeMode",
    "GetMotorRPM",
    "GetMotorReversed",
    "GetMotorTarget",
    "GetPixel",
    "GetPowerDownTimer",
    "GetScreenFont",
    "GetScreenSize",
    "GetSensorMode",
    "GetSensorValue",
    "GetSensorValues",
    "GetSoundVolume",
    "GetTouchBumps",
    "InvertCircle",
    "InvertEllipse",
    "InvertLine",
    "InvertPixel",
    "InvertRect",
    "IsSoundPlaying",
    "PlayImmediateTone",
    "PlaySoundFile",
    "QueueTone",
    "RadiansToDegrees",
    "ReadTextFile",
    "ResetTouchBumps",
    "RuntimeResourcePath",
    "ScreenBigTextLine",
    "ScreenCenteredBigTextLine",
    "ScreenCenteredTextLine",
    "ScreenFont",
    "ScreenQuestion",
    "ScreenIcon",
    "ScreenInverseText",
    "ScreenInverseTextLine",
    "ScreenSize",
    "ScreenText",
    "ScreenTextLine",
    "ScrollScreen",
    "SelectFont",
    "SetMotorBrakeMode",
    "SetMotorReversed",
    "SetMotorSync",
    "SetMotorSyncEncoder",
    "SetMotorSyncTime",
    "SetMotorTarget",
    "SetPixel",
    "SetPowerDownTimer",
    "SetScreenAutoUpdate",
    "SetSensorMode",
    "SetSoundVolume",
    "Sign",
    "SinDegrees",
    "StopSound",
    "UpdateScreen",
    "WaitForButtonPress",
    "WaitForButtonRelease",
    "WaitUntilMotorStop",
    "WriteTextFile",
    "SetMotorPower",
    "SetMotorSpeed",
    "SetMotorDegrees",
    "SetMotorTime",
    "IsMotorBusy",
    "GetMotorEncoder",
    "ResetMotorEncoder",
    "GetMotorSpeed",
    "GetMotorPower",
    "StopMotor",
    "StopAllMotors",
    "MoveMotorTarget",
    "WaitMotor",
    "SetMotorBrake",
    "GetMotorBrake",
    "SetMotorSyncDegrees",
    "GetColorReflected",
    "GetColorAmbient",
    "GetColor",
    "GetColorReflectionRaw",
    "GetColorRGBRaw",
    "GetColorHSV",
    "GetColorHue",
    "GetColorSaturation",
    "GetColorValue",
    "SetColorCalibration",
    "ResetColorCalibration",
    "SetColorSensorMode",
    "GetColorSensorMode",
    "GetUltrasonicDistance",
    "GetUltrasonicDistanceInches",
    "GetUltrasonicSingleDistance",
    "GetUltrasonicSingleDistanceInches",
    "GetUltrasonicListen",
    "GetTouch",
    "GetGyroAngle",
    "GetGyroRate",
    "GetGyroAngleAndRate",
    "ResetGyro",
    "GetIRProximity",
    "GetIRBeacon",
    "GetIRRemote",
    "ReadSensor",
    "ReadI2C",
    "WriteI2C",
    "Motor",
    "MotorSpeed",
    "MotorDegrees",
    "MotorTime",
    "MotorBusy",
    "Encoder",
    "ResetEncoder",
    "ReadColorLight",
    "ReadAmbientLight",
    "ReadColor",
    "ReadRGB",
    "ReadUltrasonic",
    "ReadTouch",
    "ReadGyro",
    "ReadGyroRate",
    "ReadIR",
    "Time",
    "Wait",
    "ScreenTextCentered",
    "SetScreenFont",
    "GetScreenWidth",
    "GetScreenHeight",
    "ScreenImage",
    "ScreenUpdate",
    "ButtonPressed",
    "WaitButton",
    "SetLED",
    "PlayTone",
    "PlaySound",
    "SoundPlaying",
    "ConnectRobot",
    "WaitForRobot",
    "SendMessage",
    "MessageAvailable",
    "ReadMessage",
    "ReadNumber",
    "ReadBoolean",
    "StartTask",
    "WaitTask",
    "StopTask",
    "TaskShouldStop",
    "TaskRunning",
    "Print",
    "Watch",
};

// Zero-based: 0 gives "A" and 5 gives "F". The same letters are the keys of "motorNames".
QString motorLetter(int index)
{
    return QString(QChar(u'A' + index));
}

// One-based, unlike motorLetter: port 3 gives "S3".
QString sensorDesignation(int port)
{
    return u"S"_s + QString::number(port);
}

// A missing object, a missing letter or a non-string value comes out as an empty string, which
// callers treat as unnamed.
QString motorName(const QJsonObject &robot, int index)
{
    return robot.value("motorNames"_L1).toObject().value(motorLetter(index)).toString().trimmed();
}

} // namespace

const QSet<QString> &reservedPortNames()
{
    // The lambda runs on the first call; later calls share the finished set.
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char *n : kReserved)
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names;
}

bool isValidPortIdentifier(const QString &name)
{
    // A leading underscore is refused, and so is "__", because C++ reserves names containing it.
    // "left_arm" passes, while "2arm", "_arm" and "left__arm" fail.
    static const QRegularExpression re(u"^[A-Za-z][A-Za-z0-9_]*$"_s);
    return re.match(name).hasMatch() && !name.contains(u"__"_s);
}

// Returns the message for the first problem in list order, or an empty string. For one name,
// spelling is tested first, then reserved words, then repeats.
QString validatePortNames(const QStringList &names)
{
    QSet<QString> seen;
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        // A blank stands for a port without a name, so several blanks do not count as repeats.
        if (name.isEmpty())
            continue;
        if (!isValidPortIdentifier(name))
            return Localization::tr(
                       "Имя «%1» должно начинаться с латинской буквы и содержать только латинские буквы, цифры и "
                       "одиночные подчёркивания.")
                .arg(name);
        if (reservedPortNames().contains(name))
            return Localization::tr("Имя «%1» зарезервировано языком или командами среды.").arg(name);
        // The comparison uses trimmed names and respects case: " arm" repeats "arm", but "Arm"
        // does not.
        if (seen.contains(name))
            return Localization::tr("Имя «%1» используется для нескольких портов.").arg(name);
        seen.insert(name);
    }
    return QString();
}

// The count bounds which names are read at all. With an NXT controller it is 3, so a name stored
// under "D" is neither checked nor mapped. A controller not singled out here, or a missing one,
// gets 4.
int namedMotorPortCount(const QJsonObject &robot)
{
    if (isQueltaRobot(robot))
        return qlMotorPortCount(robot);
    const QString controller = robot.value("controller"_L1).toString();
    if (controllerOf(controller) == Controller::Spike)
        return 6;
    if (controllerOf(controller) == Controller::Nxt)
        return 3;
    return 4;
}

// Kept apart from the motor count because the two can differ: an NXT controller has 3 motor ports
// but takes the general 4 for sensors.
int namedSensorPortCount(const QJsonObject &robot)
{
    if (isQueltaRobot(robot))
        return qlSensorPortCount(robot);
    const QString controller = robot.value("controller"_L1).toString();
    if (controllerOf(controller) == Controller::Spike)
        return 6;
    return 4;
}

QString sensorPortName(const QJsonObject &robot, int port)
{
    const QString key = QString::number(port);
    const QJsonObject names = robot.value("sensorNames"_L1).toObject();
    // An entry in "sensorNames" decides even when it is empty, so a name cleared there is not
    // brought back from "sensors".
    if (names.contains(key))
        return names.value(key).toString().trimmed();
    const QJsonArray sensors = robot.value("sensors"_L1).toArray();
    for (const QJsonValue &v : sensors) {
        const QJsonObject s = v.toObject();
        // A missing port reads as 0, which matches none of the sensor loops below, as they start
        // at 1. The first entry for a port wins, even if it has no name.
        if (s.value("port"_L1).toInt(0) == port)
            return s.value("name"_L1).toString().trimmed();
    }
    return QString();
}

QString validateNamedPorts(const QJsonObject &robot)
{
    const int motors = namedMotorPortCount(robot);
    const int sensors = namedSensorPortCount(robot);
    // Motors and sensors go into one list, so a motor and a sensor sharing a name are caught as a
    // repeat.
    QStringList names;
    for (int i = 0; i < motors; ++i)
        names.append(motorName(robot, i));
    for (int j = 1; j <= sensors; ++j)
        names.append(sensorPortName(robot, j));

    // Designations beyond the EV3's own ports are not reserved words, so they
    // are checked here, over the whole list, before the list rules.
    for (int i = 4; i < motors; ++i) {
        // With six motors this looks for "E" and "F" among the sensor names as well as the motor
        // names. With four or fewer the loop does not run, and "E" is an ordinary name.
        if (names.contains(motorLetter(i)))
            return Localization::tr("Имя совпадает с обозначением моторного порта.");
    }
    for (int j = 5; j <= sensors; ++j) {
        // Six sensor ports make this test "S5" and "S6"; lower designations are found by the
        // reserved list in validatePortNames.
        if (names.contains(sensorDesignation(j)))
            return Localization::tr("Имя совпадает с обозначением сенсорного порта.");
    }
    return validatePortNames(names);
}

// A motor "A" named "arm" and a sensor 1 named "eye" give arm -> A and eye -> S1. Unnamed ports
// are left out.
QMap<QString, QString> namedPorts(const QJsonObject &robot)
{
    QMap<QString, QString> map;
    const int motors = namedMotorPortCount(robot);
    const int sensors = namedSensorPortCount(robot);
    for (int i = 0; i < motors; ++i) {
        const QString name = motorName(robot, i);
        if (!name.isEmpty())
            map.insert(name, motorLetter(i));
    }
    for (int j = 1; j <= sensors; ++j) {
        const QString name = sensorPortName(robot, j);
        // QMap::insert replaces an existing value, so if a sensor has the same name as a motor,
        // the sensor's designation stays.
        if (!name.isEmpty())
            map.insert(name, sensorDesignation(j));
    }
    return map;
}

} // namespace studio
