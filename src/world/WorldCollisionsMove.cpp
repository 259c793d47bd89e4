// The collision-limited move along an arc.

#include "world/World.h"

#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <algorithm>
#include <cmath>

namespace studio {

namespace {

// Moves a robot along an arc and stops it at the last free pose found before contact. ArcMove
// turns a fraction t, from 0 to 1, into a position and heading; moveWithCollisions samples these
// poses through robotBlockedAt, bisects the first blocked interval and writes the resulting pose
// and blocked flag to the runtime.
struct ArcMove
{
    QPointF p0;
    double a0 = 0, d = 0, theta = 0, k = 0;
    QPointF axle0;

    QPointF position(double t) const
    {
        QPointF local;
        // The radius below divides by theta, so a near-zero turn is taken as a straight line.
        if (std::abs(theta) < 1e-8) {
            local = QPointF(d * t, 0);
        } else {
            const double phi = degreesToRadians(theta * t);
            const double radius = d / degreesToRadians(theta);
            local = QPointF(radius * std::sin(phi), radius * (1 - std::cos(phi)));
        }
        return axle0 + rotatePoint(local, a0) - rotatePoint(QPointF(k, 0), angle(t));
    }
    double angle(double t) const { return a0 + theta * t; }
};

} // namespace

void World::moveWithCollisions(RobotRuntime &runtime, double distance, double turn)
{
    ++m_stateSerial;
    // Returning here leaves runtime.blocked as the previous move set it.
    if (std::abs(distance) < 1e-12 && std::abs(turn) < 1e-12)
        return;
    ArcMove m;
    m.p0 = runtime.position;
    m.a0 = runtime.angle;
    m.d = distance;
    m.theta = turn;
    m.k = descOf(runtime).carDrive.rearAxleX;
    m.axle0 = m.p0 + rotatePoint(QPointF(m.k, 0), m.a0);
    // Neighbouring samples lie at most 2 units of travel and 1 degree apart: distance 5 with turn
    // 1.5 gives max(1, 3, 2) = 3 samples.
    const int n = std::max({1, int(std::ceil(std::abs(distance) / 2)), int(std::ceil(std::abs(turn)))});
    runtime.blocked = false;
    double tFree = 0;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n;
        if (robotBlockedAt(runtime, m.position(t), m.angle(t))) {
            double lo = tFree, hi = t;
            for (int k = 0; k < 22; ++k) {
                const double mid = (lo + hi) / 2;
                if (robotBlockedAt(runtime, m.position(mid), m.angle(mid)))
                    hi = mid;
                else
                    lo = mid;
            }
            // lo only advances to poses tested free, so it is free or still the starting bound.
            tFree = lo;
            runtime.blocked = true;
            break;
        }
        tFree = t;
    }
    runtime.position = m.position(tFree);
    runtime.angle = m.angle(tFree);
}

} // namespace studio
