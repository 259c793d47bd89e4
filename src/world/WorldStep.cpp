// One physics sub-step: per robot the line follower, the motors, the
// mechanism, the drive and the item stage; then the free items and their
// contacts.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/QueltaPresets.h"
#include "world/MotorModel.h"
#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <QJsonDocument>

#include <cmath>
#include <utility>
#include <vector>

namespace studio {

const RobotSpec &World::descOf(const RobotRuntime &runtime) const
{
    if (runtime.desc)
        return *runtime.desc;
    // A record built by hand: its description read once while it stays the
    // same, so that references into it (its sensors) outlive later calls.
    PhysicsCache &cache = physicsCache();
    const QByteArray key = QJsonDocument(runtime.robot).toJson(QJsonDocument::Compact);
    if (!cache.scratchDescValid || cache.scratchDescKey != key) {
        cache.scratchDesc = RobotSpec::fromJson(runtime.robot);
        cache.scratchDescKey = key;
        cache.scratchDescValid = true;
    }
    return cache.scratchDesc;
}

namespace {

// The motor model's inputs for one robot over this sub-step.
MotorStepContext motorContext(const RobotSpec &profile, double time, double h, bool realistic, double wear)
{
    MotorStepContext cx;
    cx.time = time;
    cx.h = h;
    cx.realistic = realistic;
    cx.wear = wear;
    cx.platform = profile.platform;
    cx.id = profile.id;
    for (int m = 0; m < kMotorSlots; ++m) {
        cx.t2Drive[m] = profile.t2Drive[size_t(m)];
        cx.connected[m] = profile.connected[size_t(m)];
        cx.maxRate[m] = profile.maxRate[size_t(m)];
    }
    return cx;
}

// A car's wheel speeds, and their slip against what the body does.
void carWheelSlip(RobotRuntime &r, const RobotSpec &profile, bool quelta, double carTarget)
{
    const double half = profile.carDrive.rearTrack / 2;
    const bool differential = profile.carDrive.differential;
    const double i0 = r.carSpeed + r.carYaw * half;
    const double i1 = r.carSpeed - r.carYaw * half;
    if (quelta && differential) {
        r.wheelSpeeds = {i0, i1};
    } else {
        const double e = differential ? r.carYaw * half : 0;
        r.wheelSpeeds = {carTarget + e, carTarget - e};
    }
    r.slip = {r.wheelSpeeds[0] - i0, r.wheelSpeeds[1] - i1};
}

} // namespace

// Where a robot stood, and how fast it went, before this sub-step moved it.
struct RobotStepStart
{
    QPointF position;
    double angle = 0;
    QPointF velocity;
};

void World::stepPhysics(double h)
{
    ++m_stateSerial;
    const bool realistic = m_model.realistic;
    // Records added to the list by hand get their typed description here, so that no two
    // share the scratch record during the step.
    for (RobotRuntime &r : robots)
        if (!r.desc)
            r.desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(r.robot));
    for (RobotRuntime &r : robots)
        stepRobot(r, h, realistic);
    moveFreeItems(h);
    itemPairContacts();
    simulationTime += h;
}

void World::stepRobot(RobotRuntime &r, double h, bool realistic)
{
    const RobotSpec &profile = descOf(r);
    const double wear = effectiveWear(profile, m_model);
    const bool quelta = profile.is(RobotPlatform::Quelta);
    const bool car = profile.car;
    const bool vex = profile.is(RobotPlatform::Vex);
    const bool spike = profile.is(RobotPlatform::Spike);
    const bool uno = profile.is(RobotPlatform::ArduinoUno);
    const double ratio = profile.encoderRatio;
    updateTouchDebounce(r);

    if (quelta)
        lineFollowStage(r);
    if (r.motorSync.active)
        motorSyncStep(r, simulationTime);

    const RobotStepStart start{r.position, r.angle, r.velocity};
    MotorTravel travel{};
    const std::array<MotorState, kMotorSlots> before = r.motors;
    motorStep(r, motorContext(profile, simulationTime, h, realistic, wear), travel);

    if (uno) {
        stepUnoServos(r, h);
    } else {
        const int port = profile.mechanismPort;
        if (profile.mechanism != MechanismKind::None && port >= 0 && port < kMotorSlots) {
            const double planned = travel[size_t(port)];
            const double executed = mechanismMove(r, planned / ratio, h) * ratio;
            motorTravelCorrection(r.motors[size_t(port)], before[size_t(port)], travel[size_t(port)], planned,
                                  executed);
        }
    }

    const double carTarget = driveRobot(r, travel, before, ratio, h, start, spike, car);
    if (r.position != start.position || r.angle != start.angle)
        dirtAfterMove(r, start);

    if (vex)
        r.hubAcceleration = rotatePoint((r.velocity - start.velocity) / (h * 9810), -r.angle);
    else if (quelta)
        r.hubAcceleration = (r.velocity - start.velocity) / h / 1000;

    if (car)
        carWheelSlip(r, profile, quelta, carTarget);
}

// The drive's move, undone with every item it pushed when the pushes fail;
// returns the car drive's target speed.
double World::driveRobot(RobotRuntime &r, MotorTravel &travel, const std::array<MotorState, kMotorSlots> &before,
                         double ratio, double h, const RobotStepStart &start, bool spike, bool car)
{
    // Pushing items moves them (position and velocity) and changes
    // nothing else of them; those two are put back when the push fails.
    std::vector<std::pair<QPointF, QPointF>> itemsBefore;
    itemsBefore.reserve(size_t(items.size()));
    for (const CourseItemState &item : std::as_const(items))
        itemsBefore.emplace_back(item.position, item.velocity);
    const double carTarget = driveStep(r, travel, before, ratio, h);
    r.velocity = (r.position - start.position) / h;
    if (spike)
        r.hubAcceleration = (r.velocity - start.velocity) / h / 1000;

    if (!items.isEmpty()) {
        if (robotAgainstItems(r, {}, h)) {
            for (qsizetype k = 0; k < items.size(); ++k) {
                items[k].position = itemsBefore[size_t(k)].first;
                items[k].velocity = itemsBefore[size_t(k)].second;
            }
            r.position = start.position;
            r.angle = start.angle;
            r.angularRate = 0;
            r.velocity = QPointF();
            r.blocked = true;
            if (car) {
                r.carSpeed = 0;
                r.carYaw = 0;
            }
        }
    }
    return carTarget;
}

// The wheels' dirt along the move, collected from the pose before it.
void World::dirtAfterMove(RobotRuntime &r, const RobotStepStart &start)
{
    const QPointF newPosition = r.position;
    const double newAngle = r.angle;
    r.position = start.position;
    r.angle = start.angle;
    collectWheelDirt(r, newPosition, newAngle);
    r.position = newPosition;
    r.angle = newAngle;
}

} // namespace studio
