/*
 * Translates the type strings of field and robot documents into enums, and item kinds back into
 * text. Sensors use a hash, items an array whose order mirrors the enum, and mechanisms plain
 * comparisons. Matching is exact and case-sensitive.
 */
#include "world/model/ModelTypes.h"

#include <QHash>

namespace studio {

SensorType sensorTypeOf(const QString &type)
{
    // Built once, on the first call, and shared by all later ones. The keys are the document
    // spellings, which can differ from the enum names, as "ir" does for Infrared.
    static const QHash<QString, SensorType> kinds = {
        {QStringLiteral("touch"), SensorType::Touch},
        {QStringLiteral("light"), SensorType::Light},
        {QStringLiteral("color"), SensorType::Color},
        {QStringLiteral("ultrasonic"), SensorType::Ultrasonic},
        {QStringLiteral("gyro"), SensorType::Gyro},
        {QStringLiteral("ir"), SensorType::Infrared},
        {QStringLiteral("sonar"), SensorType::Sonar},
        {QStringLiteral("laser"), SensorType::Laser},
        {QStringLiteral("line"), SensorType::Line},
        {QStringLiteral("eye"), SensorType::Eye},
        {QStringLiteral("led"), SensorType::Led},
        {QStringLiteral("compass"), SensorType::Compass},
        {QStringLiteral("irseeker"), SensorType::IrSeeker},
        {QStringLiteral("energy"), SensorType::Energy},
        {QStringLiteral("i2c"), SensorType::I2c},
        {QStringLiteral("nxt_color"), SensorType::NxtColor},
        {QStringLiteral("nxt_light"), SensorType::NxtLight},
        {QStringLiteral("nxt_sound"), SensorType::NxtSound},
        {QStringLiteral("nxt_touch"), SensorType::NxtTouch},
        {QStringLiteral("nxt_ultrasonic"), SensorType::NxtUltrasonic},
        {QStringLiteral("nxt_servo"), SensorType::NxtServo},
        {QStringLiteral("nxt_i2c"), SensorType::NxtI2c},
        {QStringLiteral("vex_vision"), SensorType::VexVision},
        {QStringLiteral("vex_pneumatic"), SensorType::VexPneumatic},
        {QStringLiteral("sound"), SensorType::Sound},
        {QStringLiteral("nfc"), SensorType::Nfc},
        {QStringLiteral("rf"), SensorType::Rf},
        {QStringLiteral("iot"), SensorType::Iot},
        {QStringLiteral("ai_camera"), SensorType::AiCamera},
    };
    return kinds.value(type, SensorType::Unknown);
}

namespace {

// The position in this array is the enum value, in both directions: "can" is at index 6 and
// ItemKind::Can is 6. A new kind needs its name at the same position, or every later name shifts
// to the wrong kind.
const char *const kItemNames[] = {"line", "wall", "rect",  "rectangle",  "circle",  "ellipse", "can",
                                  "ball", "zone", "curve", "curvedWall", "polygon", "image"};

} // namespace

ItemKind itemKindOf(const QString &type)
{
    // Unknown doubles as the number of names, so it has to stay the last enumerator.
    for (int i = 0; i < int(ItemKind::Unknown); ++i)
        if (type == QLatin1String(kItemNames[i]))
            return ItemKind(i);
    return ItemKind::Unknown;
}

QString itemKindName(ItemKind kind)
{
    // Unknown needs its own case because its value, 13, is one past the last name.
    return kind == ItemKind::Unknown ? QString() : QString::fromLatin1(kItemNames[int(kind)]);
}

MechanismKind mechanismKindOf(const QString &type)
{
    if (type == QLatin1String("gripper"))
        return MechanismKind::Gripper;
    if (type == QLatin1String("kicker"))
        return MechanismKind::Kicker;
    // Missing and unrecognised types both end here, so callers cannot tell a robot without a
    // mechanism from one of another type.
    return MechanismKind::None;
}

} // namespace studio
