#pragma once

// Kinds the field and robot documents name by strings, as enums for the
// physics, sensing and collision code. Each reader maps a string it does not
// know to the Unknown/Other value; the documents keep the strings.

#include "core/RobotKinds.h"

#include <QString>

#include <cstdint>

namespace studio {

enum class SensorType : std::uint8_t {
    Unknown,
    Touch,
    Light,
    Color,
    Ultrasonic,
    Gyro,
    Infrared, // "ir"
    Sonar,
    Laser,
    Line,
    Eye,
    Led,
    Compass,
    IrSeeker,
    Energy,
    I2c,
    NxtColor,
    NxtLight,
    NxtSound,
    NxtTouch,
    NxtUltrasonic,
    NxtServo,
    NxtI2c,
    VexVision,
    VexPneumatic,
    Sound,
    Nfc,
    Rf,
    Iot,
    AiCamera,
};

// The thirteen item types of a field document; Unknown for any other text.
enum class ItemKind : std::uint8_t {
    Line,
    Wall,
    Rect,
    Rectangle,
    Circle,
    Ellipse,
    Can,
    Ball,
    Zone,
    Curve,
    CurvedWall,
    Polygon,
    Image,
    Unknown,
};

enum class MechanismKind : std::uint8_t { None, Gripper, Kicker };

// How the step moves a robot: the car drive, the Quelta differential drive,
// the VEX drivetrain sides or the generic two-port differential drive.
enum class DriveKind : std::uint8_t { Differential, QueltaDifferential, VexDrivetrain, Car };

SensorType sensorTypeOf(const QString &type);
ItemKind itemKindOf(const QString &type);
QString itemKindName(ItemKind kind);
MechanismKind mechanismKindOf(const QString &type);

// Whether the item kind is a movable course item ("can" or "ball").
inline bool isMovableItem(ItemKind kind)
{
    return kind == ItemKind::Can || kind == ItemKind::Ball;
}

} // namespace studio
