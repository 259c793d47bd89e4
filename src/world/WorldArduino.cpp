// The world's side of the Arduino Uno robot host: motor and servo outputs of
// a frame, the claw and lift servos, and the line and sonar inputs.

#include "world/World.h"

#include "devices/ArduinoPresets.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

// A servo command from 0 to 1 is multiplied by its range, so a claw command of 0.5 sets a target
// of 13.751.
constexpr double kClawRange = 27.502;
constexpr double kLiftRange = 55.576;
constexpr double kServoRate = 180; // degrees per second
constexpr double kLiftPivotX = 41.361;
const double kLineY[5] = {-44, -22, 0, 22, 44};

} // namespace

// A frame counts only with two motors and two servos. A motor entry that is not a number stops
// that motor, while such a servo entry keeps the previous target.
void World::applyArduinoFrame(int robotId, const QJsonArray &motors, const QJsonArray &servos)
{
    ++m_stateSerial;
    RobotRuntime *r = mutableRobot(robotId);
    if (!r || !descOf(*r).is(RobotPlatform::ArduinoUno) || motors.size() != 2 || servos.size() != 2)
        return;
    for (int i = 0; i < 2; ++i)
        r->motors[size_t(i)].power = clampValue(motors.at(i).isDouble() ? motors.at(i).toDouble() : 0, -100, 100);
    if (servos.at(0).isDouble())
        r->unoClawTarget = clampValue(servos.at(0).toDouble(), 0, 1) * kClawRange;
    if (servos.at(1).isDouble())
        r->unoLiftTarget = clampValue(servos.at(1).toDouble(), 0, 1) * kLiftRange;
}

void World::stepUnoServos(RobotRuntime &r, double dt)
{
    ++m_stateSerial;
    // A negative target leaves the servo where it is. Otherwise the move is capped by the rate:
    // with dt 0.01 it is at most 1.8 degrees either way.
    if (r.unoClawTarget >= 0) {
        const double move = clampValue(r.unoClawTarget - r.mechanismAngle, -kServoRate * dt, kServoRate * dt);
        mechanismMove(r, move, dt);
    }
    if (r.unoLiftTarget < 0 || std::abs(r.unoLiftTarget - r.liftAngle) < 1e-6)
        return;
    const double old = r.liftAngle;
    const double next = old + clampValue(r.unoLiftTarget - old, -kServoRate * dt, kServoRate * dt);
    r.liftAngle = next;
    // The outline depends on liftAngle, so the new angle is set before the test and put back when
    // the robot would hit something.
    if (robotBlockedAt(r, r.position, r.angle)) {
        r.liftAngle = old;
        return;
    }
    const int id = descOf(r).id;
    const double scale = std::cos(degreesToRadians(next)) / std::cos(degreesToRadians(old));
    // Held items are shifted in a copy, so if one of them is blocked the others keep their offsets
    // too.
    QList<CourseItemState> moved = items;
    for (CourseItemState &item : moved) {
        if (item.heldBy != id)
            continue;
        // The reach beyond the pivot follows the cosine of the lift angle. The ratios of
        // successive steps multiply, so going from 0 to 55.576 degrees shrinks it to about 0.565
        // in total.
        const QPointF offset((item.holdOffset.x() - kLiftPivotX) * scale + kLiftPivotX, item.holdOffset.y());
        if (itemBlockedAt(item, r.position + rotatePoint(offset, r.angle))) {
            r.liftAngle = old;
            return;
        }
        item.holdOffset = offset;
    }
    items = moved;
}

QJsonObject World::arduinoInputs(int robotId) const
{
    const RobotRuntime *r = findRobot(robotId);
    if (!r || !descOf(*r).is(RobotPlatform::ArduinoUno))
        return {};
    const QJsonObject pins = r->robot.value(QStringLiteral("arduinoPins")).toObject();
    QJsonArray line;
    for (int i = 0; i < 5; ++i) {
        double value = 0;
        if (!lineSensorPin(pins, i).isEmpty()) {
            const QColor c = sampleFloorDisc(r->position + rotatePoint(QPointF(47.4, kLineY[i]), r->angle), 2);
            // Weighted brightness from 0 to 100: white gives 100, pure red 21.26. A channel
            // without a pin stays at 0.
            value = 100 * (0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()) / 255;
        }
        line.append(value);
    }
    double distance = 0;
    if (hasUltrasonicPins(pins))
        distance = measureDistance(*r, descOf(*r).unoSonar, 4000) / 1000;
    return QJsonObject{{QStringLiteral("line"), line}, {QStringLiteral("distance"), distance}};
}

} // namespace studio
