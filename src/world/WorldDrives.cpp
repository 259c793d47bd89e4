// Drive kinematics (generic and Quelta differential, car), the steering move
// and the mechanism move with the gripper's grab test.

#include "world/World.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "world/MotorModel.h"
#include "world/PhysicsCache.h"
#include "world/SensorGeometry.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>
#include <vector>

namespace studio {

namespace {

// rotatePoint by a fixed angle, its cosine and sine taken once.
struct Turn
{
    explicit Turn(double degrees)
        : c(std::cos(degreesToRadians(degrees)))
        , s(std::sin(degreesToRadians(degrees)))
    {}
    QPointF operator()(const QPointF &p) const { return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c); }
    double c, s;
};

// The rotations of the grab-zone test for one robot pose.
struct ZoneFrame
{
    ZoneFrame(const RobotSpec &desc, const RobotRuntime &r)
        : toRobot(-r.angle)
        , toMount(-desc.mechanismMountAngle)
    {}
    Turn toRobot, toMount;
};

// Whether a gripper may take the item and it sits in the grab zone.
bool inGripZone(const RobotSpec &desc, const ZoneFrame &frame, const RobotRuntime &r, const CourseItemState &item)
{
    if (desc.mechanism != MechanismKind::Gripper)
        return false;
    if (item.inactive || item.motionSpeed > 0 || (item.heldBy >= 0 && item.heldBy != desc.id))
        return false;
    const QPointF q = frame.toMount(frame.toRobot(item.position - r.position) - desc.mechanismMount);
    if (desc.is(RobotPlatform::ArduinoUno))
        return q.x() >= -5 && q.x() <= 106 && std::abs(q.y()) <= 72;
    if (desc.is(RobotPlatform::Quelta))
        return q.x() > 10 && q.x() < 100 && std::abs(q.y()) < 60;
    return q.x() >= 8 && q.x() <= desc.gripperLength + 20 && std::abs(q.y()) <= item.radius + desc.gripperWidth / 2;
}

// Whether both jaws (the last two mechanism polygons) touch the item; the
// outline at the record's angles is built when none is given.
bool jawsTouch(const World &world, const RobotRuntime &r, const CourseItemState &item, double margin,
               const QList<QPolygonF> &given)
{
    const QList<QPolygonF> polys = given.isEmpty() ? world.mechanismOutline(r) : given;
    if (polys.size() <= 3)
        return false;
    return circlePolygonContact(polys[polys.size() - 2], item.position, item.radius + margin).hit
           && circlePolygonContact(polys[polys.size() - 1], item.position, item.radius + margin).hit;
}

// What a mechanism probe changes of an item.
struct ItemMotion
{
    QPointF position, velocity;
};

std::vector<ItemMotion> itemMotions(const QList<CourseItemState> &items)
{
    std::vector<ItemMotion> out;
    out.reserve(size_t(items.size()));
    for (const CourseItemState &item : items)
        out.push_back({item.position, item.velocity});
    return out;
}

void restoreItemMotions(QList<CourseItemState> &items, const std::vector<ItemMotion> &motions)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i].position = motions[size_t(i)].position;
        items[i].velocity = motions[size_t(i)].velocity;
    }
}

// One side's wheel travel in mm: the mean of a Vex side's connected ports,
// else the side's port with its sign.
Q_ALWAYS_INLINE double sideTravel(const RobotSpec &profile, const std::array<double, kMotorSlots> &travel,
                                  bool leftSide)
{
    const double mmPerDegree = profile.mmPerDegree;
    if (profile.is(RobotPlatform::Vex)) {
        const QList<int> &ports = leftSide ? profile.vexLeft : profile.vexRight;
        if (ports.isEmpty())
            return 0;
        double sum = 0;
        for (int p : ports)
            if (p - 1 >= 0 && p - 1 < kMotorSlots && profile.connected[size_t(p - 1)])
                sum += travel[size_t(p - 1)];
        return mmPerDegree * sum / ports.size();
    }
    const int p = leftSide ? profile.leftPort : profile.rightPort;
    if (p < 0 || p >= kMotorSlots)
        return 0;
    return travel[size_t(p)] * profile.mmPerDegree * (leftSide ? profile.leftSign : profile.rightSign);
}

} // namespace

double World::driveStep(RobotRuntime &r, std::array<double, kMotorSlots> &travel,
                        const std::array<MotorState, kMotorSlots> &before, double ratio, double h)
{
    const RobotSpec &profile = descOf(r);
    if (profile.car)
        return carDriveStep(r, profile, travel, before, ratio, h);
    if (profile.is(RobotPlatform::Quelta)) {
        queltaDriveStep(r, profile, travel, ratio, h);
        return 0;
    }
    differentialDriveStep(r, profile, travel, h);
    return 0;
}

double World::carDriveStep(RobotRuntime &r, const RobotSpec &profile, std::array<double, kMotorSlots> &travel,
                           const std::array<MotorState, kMotorSlots> &before, double ratio, double h)
{
    const double oldAngle = r.angle;
    const RobotSpec::Car &drive = profile.carDrive;
    const int steeringPort = drive.steeringPort;
    if (steeringPort >= 0 && steeringPort < kMotorSlots) {
        const double planned = travel[size_t(steeringPort)];
        const double executed = steeringMove(r, planned / ratio) * ratio;
        motorTravelCorrection(r.motors[size_t(steeringPort)], before[size_t(steeringPort)],
                              travel[size_t(steeringPort)], planned, executed);
    }
    const int traction = drive.tractionPort;
    const double v = (traction >= 0 && traction < kMotorSlots) ? travel[size_t(traction)] / ratio * drive.mmPerDegree
                                                                     / h / drive.tractionRatio * drive.tractionSign
                                                               : 0;
    double k = std::tan(degreesToRadians(r.steering)) / drive.wheelBase;
    const bool differential = drive.differential;
    const double scrub = differential ? 0 : std::abs(k) * drive.rearTrack;
    const double ve = v / (2 * scrub + 1);
    const double a = std::abs(ve) < std::abs(r.carSpeed) ? drive.braking : drive.acceleration;
    r.carSpeed += clampValue(ve - r.carSpeed, -a * h, a * h);
    if (!differential)
        k = k / (std::abs(r.carSpeed) * 1.7 / 450 * scrub + 1);
    const double maxYaw = drive.lateralAcceleration / std::max(std::abs(r.carSpeed), 1.0);
    const double yawTarget = clampValue(r.carSpeed * k, -maxYaw, maxYaw);
    r.carYaw += (1 - std::exp(-h / 0.08)) * (yawTarget - r.carYaw);
    if (std::abs(r.carSpeed) < 0.05 && std::abs(ve) < 0.05) {
        r.carSpeed = 0;
        r.carYaw = 0;
    }
    moveWithCollisions(r, r.carSpeed * h, radiansToDegrees(r.carYaw * h));
    r.angularRate = (r.angle - oldAngle) / h;
    if (r.blocked) {
        r.carSpeed = 0;
        r.carYaw = 0;
    }
    return v;
}

void World::queltaDriveStep(RobotRuntime &r, const RobotSpec &profile, const std::array<double, kMotorSlots> &travel,
                            double ratio, double h)
{
    const double oldAngle = r.angle;
    const double mmPerDegree = profile.mmPerDegree;
    const double revL = profile.leftSign;
    const double revR = profile.rightSign;
    const int li = profile.queltaLeft;
    const int ri = profile.queltaRight;
    const double mount = profile.queltaMount;
    const double left = (li >= 0 && li < kMotorSlots) ? travel[size_t(li)] / ratio * mmPerDegree * mount * revL : 0;
    const double right = (ri >= 0 && ri < kMotorSlots) ? travel[size_t(ri)] / ratio * mmPerDegree * revR : 0;
    const double turn = radiansToDegrees((left - right) / profile.queltaTrack);
    moveWithWallPivot(r, (left + right) / 2, turn);
    r.angularRate = (r.angle - oldAngle) / h;
}

void World::differentialDriveStep(RobotRuntime &r, const RobotSpec &profile,
                                  const std::array<double, kMotorSlots> &travel, double h)
{
    const double left = sideTravel(profile, travel, true);
    const double right = sideTravel(profile, travel, false);
    const double turn = radiansToDegrees((left - right) / profile.track);
    const QPointF wanted = r.position + rotatePoint(QPointF((left + right) / 2, 0), r.angle + turn / 2);
    const double wantedAngle = r.angle + turn;
    if (!robotBlockedAt(r, wanted, wantedAngle)) {
        r.position = wanted;
        r.angle = wantedAngle;
        r.angularRate = turn / h;
        r.blocked = false;
        return;
    }
    r.blocked = true;
    const QPointF old = r.position;
    if (robotBlockedAt(r, old, wantedAngle)) {
        r.angularRate = 0;
    } else {
        r.angle = wantedAngle;
        r.angularRate = turn / h;
    }
    const QPointF d = wanted - old;
    if (!robotBlockedAt(r, QPointF(old.x() + d.x(), old.y()), r.angle))
        r.position = QPointF(old.x() + d.x(), old.y());
    else if (!robotBlockedAt(r, QPointF(old.x(), old.y() + d.y()), r.angle))
        r.position = QPointF(old.x(), old.y() + d.y());
}

double World::steeringMove(RobotRuntime &r, double travel)
{
    const RobotSpec &desc = descOf(r);
    const RobotSpec::Car &drive = desc.carDrive;
    const double s = drive.steeringSign;
    const double steeringRatio = drive.steeringRatio;
    const double limit = drive.steeringLimit;
    const double cur = r.steering;
    const double wanted = clampValue(travel / steeringRatio * s + cur, -limit, limit);
    if (std::abs(travel) < 1e-12)
        return 0;
    if (std::abs(wanted - cur) < 1e-12) {
        r.steeringBlocked = true;
        return 0;
    }
    const double radius = drive.wheelRadius;
    const double step = std::min(2.0, radiansToDegrees(1 / std::max(1.0, radius)));
    const int n = std::max(1, int(std::ceil(std::abs(wanted - cur) / step)));
    r.steeringBlocked = false;
    const int id = desc.id;
    auto collides = [&]() {
        if (robotBlockedAt(r, r.position, r.angle))
            return true;
        bool any = false;
        QList<QPolygonF> outline;
        for (const CourseItemState &item : std::as_const(items)) {
            if (item.inactive || item.heldBy == id)
                continue;
            if (!any) {
                outline = cachedRobotPolygons(r, r.position, r.angle);
                any = true;
            }
            for (const QPolygonF &p : std::as_const(outline))
                if (circlePolygonContact(p, item.position, item.radius - 0.0001).hit)
                    return true;
        }
        return false;
    };
    for (int i = 1; i <= n; ++i) {
        const double prev = r.steering;
        const double next = cur + i * (wanted - cur) / n;
        r.steering = next;
        if (collides()) {
            double lo = 0, hi = 1;
            for (int k = 0; k < 22; ++k) {
                const double mid = (lo + hi) / 2;
                r.steering = prev + (next - prev) * mid;
                if (collides())
                    hi = mid;
                else
                    lo = mid;
            }
            r.steering = prev + (next - prev) * lo;
            r.steeringBlocked = true;
            break;
        }
    }
    if (std::abs(wanted - cur - travel / steeringRatio * s) > 1e-8)
        r.steeringBlocked = true;
    return (r.steering - cur) * steeringRatio * s;
}

bool World::gripTest(const RobotRuntime &r, const CourseItemState &item, double margin) const
{
    return gripTestWith(r, item, margin, {});
}

bool World::gripTestWith(const RobotRuntime &r, const CourseItemState &item, double margin,
                         const QList<QPolygonF> &given) const
{
    const RobotSpec &desc = descOf(r);
    return inGripZone(desc, ZoneFrame(desc, r), r, item) && jawsTouch(*this, r, item, margin, given);
}

namespace {

// Lets go of the items the robot holds when its mechanism opens; false when
// it holds some and the move does not open it (nothing moves then).
bool releaseHeldItems(QList<CourseItemState> &items, const RobotRuntime &r, int id, double move)
{
    bool holding = false;
    for (const CourseItemState &item : std::as_const(items))
        holding = holding || item.heldBy == id;
    if (!holding)
        return true;
    if (move >= 0)
        return false;
    const double w = degreesToRadians(r.angularRate);
    for (CourseItemState &item : items) {
        if (item.heldBy != id)
            continue;
        const QPointF rr = item.position - r.position;
        item.heldBy = -1;
        item.velocity = r.velocity + QPointF(-rr.y(), rr.x()) * w;
    }
    return true;
}

// How many parts the move is made in: each turns the mechanism's farthest
// point from its mount by about 2 mm at most, and by 2° at most.
int mechanismPartCount(const QList<QPolygonF> &local, const QPointF &mountLocal, double move)
{
    double reach2 = 1;
    for (const QPolygonF &poly : local)
        for (const QPointF &p : poly) {
            const QPointF d = p - mountLocal;
            reach2 = std::max(reach2, d.x() * d.x() + d.y() * d.y());
        }
    const double reach = std::sqrt(reach2);
    const double step = std::min(2.0, radiansToDegrees(2 / reach));
    return std::max(1, int(std::ceil(std::abs(move) / step)));
}

// A closing gripper takes the first item it now holds, one per part.
void grabFirstItem(const World &world, QList<CourseItemState> &items, const RobotSpec &desc, const ZoneFrame &frame,
                   const RobotRuntime &r, const QList<QPolygonF> &polys)
{
    for (CourseItemState &item : items) {
        if (item.heldBy < 0 && inGripZone(desc, frame, r, item) && jawsTouch(world, r, item, 0.01, polys)) {
            item.heldBy = desc.id;
            item.holdOffset = rotatePoint(item.position - r.position, -r.angle);
            item.velocity = QPointF();
            break;
        }
    }
}

} // namespace

// What the parts of one mechanism move share, and the part being made.
struct MechanismPart
{
    MechanismPart(const RobotSpec &desc, const ZoneFrame &frame)
        : desc(desc)
        , frame(frame)
    {}
    const RobotSpec &desc;
    const ZoneFrame &frame;
    bool gripper = false, kicker = false;
    bool bodyBlocked = false;
    double h = 0;
    int n = 1;
    double stepMove = 0;
    QPointF mountLocal;
    // This part: from cur by d, the items as they were before its probes.
    double cur = 0, d = 0;
    QPointF mount;
    std::vector<ItemMotion> copy;
    std::vector<qsizetype> inZone;
    QList<QPolygonF> polys;
    bool moved = false; // a probe may have moved items since they were put back
};

double World::mechanismMove(RobotRuntime &r, double travel, double h)
{
    const RobotSpec &desc = descOf(r);
    const bool gripper = desc.mechanism == MechanismKind::Gripper;
    const bool kicker = desc.mechanism == MechanismKind::Kicker;
    if ((!gripper && !kicker) || std::abs(travel) < 1e-12)
        return 0;
    const double ratio = desc.mechanismRatio;
    const bool reversed = desc.mechanismReversed;
    const double move = travel / ratio * (reversed ? -1 : 1);
    r.mechanismBlocked = false;
    if (!releaseHeldItems(items, r, desc.id, move))
        return 0;
    const double start = r.mechanismAngle;
    const int n = mechanismPartCount(mechanismLocal(r), desc.mechanismMount, move);
    // A body that is blocked already fails every part test whatever the
    // mechanism does: the first part then ends at fraction 0.
    const bool bodyBlocked = robotBodyBlocked(r);
    const ZoneFrame frame(desc, r);
    MechanismPart part(desc, frame);
    part.gripper = gripper;
    part.kicker = kicker;
    part.bodyBlocked = bodyBlocked;
    part.h = h;
    part.n = n;
    part.stepMove = move / n;
    part.mountLocal = desc.mechanismMount;
    for (int i = 1; i <= n; ++i)
        if (!moveMechanismPart(r, part))
            break;
    return (r.mechanismAngle - start) * ratio * (reversed ? -1 : 1);
}

// One part of the move, as far as it is free; false when the move ends with it.
bool World::moveMechanismPart(RobotRuntime &r, MechanismPart &part)
{
    part.cur = r.mechanismAngle;
    double next = part.cur + part.stepMove;
    if (part.gripper)
        next = clampValue(next, 0, part.desc.jointLimit);
    const double d = next - part.cur;
    part.d = d;
    if (std::abs(d) < 1e-12) {
        r.mechanismBlocked = true;
        return false;
    }
    if (part.bodyBlocked) {
        // The part ends at fraction 0, and its grab step still runs.
        r.mechanismBlocked = true;
        if (part.gripper && d > 0)
            grabFirstItem(*this, items, part.desc, part.frame, r, placedMechanism(r));
        return false;
    }
    // A probe moves free items (position and velocity) and nothing else
    // of them, so only those two are kept and put back between probes.
    part.copy = itemMotions(items);
    part.mount = r.position + rotatePoint(part.mountLocal, r.angle);
    // Every probe starts from the same items, so the zone test is made once.
    part.inZone.clear();
    if (part.gripper && d > 0)
        for (qsizetype k = 0; k < items.size(); ++k)
            if (inGripZone(part.desc, part.frame, r, items.at(k)))
                part.inZone.push_back(k);
    part.polys = QList<QPolygonF>();
    part.moved = false;
    double used = 1;
    if (!mechanismProbeFree(r, part, 1)) {
        double lo = 0, hi = 1;
        std::vector<ItemMotion> saved = part.copy;
        for (int k = 0; k < 22; ++k) {
            const double mid = (lo + hi) / 2;
            if (mechanismProbeFree(r, part, mid)) {
                lo = mid;
                saved = itemMotions(items);
            } else {
                hi = mid;
            }
        }
        restoreItemMotions(items, saved);
        r.mechanismAngle = part.cur + d * lo;
        r.mechanismBlocked = true;
        used = lo;
    }
    if (part.gripper && d > 0) {
        part.polys = placedMechanism(r);
        grabFirstItem(*this, items, part.desc, part.frame, r, part.polys);
    }
    return !(used < 0.99999999 || std::abs(d - part.stepMove) > 1e-8);
}

// Whether the part's share f is free: the mechanism meets nothing, no jaw
// touches an item in the grab zone, and every item it pushes can move.
bool World::mechanismProbeFree(RobotRuntime &r, MechanismPart &part, double f)
{
    if (part.moved)
        restoreItemMotions(items, part.copy);
    part.moved = false;
    const double d = part.d;
    r.mechanismAngle = part.cur + d * f;
    // The body is not blocked (checked above), so only the mechanism can be.
    if (mechanismBlockedNow(r))
        return false;
    part.polys = placedMechanism(r);
    for (const qsizetype k : part.inZone)
        if (jawsTouch(*this, r, items.at(k), 0, part.polys))
            return false;
    const double h = part.h;
    const int n = part.n;
    const double w = degreesToRadians(d * f) / (h / n);
    part.moved = true;
    for (CourseItemState &item : items) {
        if (item.inactive)
            continue;
        if (item.heldBy < 0) {
            if (!pushItem(item, part.polys, r.velocity, part.mount, part.kicker, w, h / n))
                return false;
        } else if (item.heldBy != part.desc.id) {
            for (const QPolygonF &p : part.polys)
                if (circlePolygonContact(p, item.position, item.radius - 0.0001).hit)
                    return false;
        }
    }
    return true;
}

} // namespace studio
