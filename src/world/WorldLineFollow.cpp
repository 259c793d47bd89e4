// The Quelta controllers' own line follower: steers the two drive motors
// from the seven-channel line module while "lineFollow" is set.

#include "world/World.h"

#include "devices/QueltaPresets.h"
#include "world/WorldHelpers.h"

#include <cmath>

namespace studio {

QJsonArray World::queltaLineReadings(const RobotRuntime &runtime, int port) const
{
    return m_services.queltaLineReader(*this, runtime, port);
}

// Replaces the power of both drive motors on each call that gets through the checks; an early
// return leaves their power as it was.
void World::lineFollowStage(RobotRuntime &r)
{
    const RobotSpec &desc = descOf(r);
    const int left = desc.queltaLeft;
    const int right = desc.queltaRight;
    // The indices are checked before they reach the motor array.
    if (left < 0 || right < 0 || left >= kMotorSlots || right >= kMotorSlots
        || !r.devices.contains(QStringLiteral("lineFollow")))
        return;
    const QJsonObject lf = r.devices.value(QStringLiteral("lineFollow")).toObject();
    const QJsonArray readings = queltaLineReadings(r, lf.value(QStringLiteral("port")).toInt(0));
    if (readings.size() != 7)
        return;
    static const double weights[7] = {-5, -2.5, -1.5, 0, 1.5, 2.5, 5};
    const bool black = lf.value(QStringLiteral("color")).toString() == QLatin1String("black");
    double sum = 0, weighted = 0;
    for (int i = 0; i < 7; ++i) {
        const double reading = readings.at(i).toDouble();
        // For a black line the readings are inverted, so a dark 10 weighs 90.
        const double v = black ? 100 - reading : reading;
        sum += v;
        weighted += weights[i] * v;
    }
    // With no signal at all the position is 0 and the robot drives straight on.
    const double position = sum > 1e-6 ? weighted / sum : 0;
    const double s = lf.value(QStringLiteral("speed")).toDouble(0);
    // With speed 50 and only the sixth channel lit, the position is 2.5 and c is 43.75, giving
    // 93.75 and 6.25 before the signs. Using the absolute speed keeps the turn direction when
    // driving backwards.
    const double c = clampValue(position * std::abs(s) * 0.35, -std::abs(s), std::abs(s));
    r.motors[size_t(left)].power = desc.queltaMount * clampValue(s + c, -100, 100) * desc.leftSign;
    r.motors[size_t(right)].power = clampValue(s - c, -100, 100) * desc.rightSign;
}

} // namespace studio
