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

int idOf(const QJsonObject &robot) { return robot.value(QStringLiteral("id")).toInt(0); }

int drivePort(const QJsonObject &robot, const QJsonObject &drive, const char *key, const char *fallback)
{
    if (isQueltaRobot(robot))
        return portIndex(drive.value(QLatin1String(key)));
    return motorPortIndex(drive.value(QLatin1String(key)).toString(QLatin1String(fallback)));
}

bool hasReverseEntry(const QJsonObject &robot, int port)
{
    if (port < 0)
        return false;
    return robot.value(QStringLiteral("motorReverse")).toObject().contains(QString(QChar(char16_t(u'A' + port))));
}

// Drivetrain ports of a VEX robot side, 1-based.
QList<int> vexSidePorts(const QJsonObject &robot, bool left)
{
    QList<int> out;
    const QJsonObject drivetrain = robot.value(QStringLiteral("drivetrain")).toObject();
    const QJsonValue v = drivetrain.value(left ? QStringLiteral("leftPorts") : QStringLiteral("rightPorts"));
    for (const QJsonValue &p : v.toArray())
        out.append(p.toInt(0));
    if (out.isEmpty() && !drivetrain.contains(left ? QStringLiteral("leftPorts") : QStringLiteral("rightPorts"))) {
        const QJsonValue port = robot.value(left ? QStringLiteral("leftPort") : QStringLiteral("rightPort"));
        if (port.isDouble())
            out.append(port.toInt());
        else if (port.isString() && port.toString().toInt() > 0)
            out.append(port.toString().toInt());
    }
    return out;
}

// rotatePoint by a fixed angle, its cosine and sine taken once.
struct Turn
{
    explicit Turn(double degrees)
        : c(std::cos(degreesToRadians(degrees)))
        , s(std::sin(degreesToRadians(degrees)))
    {
    }
    QPointF operator()(const QPointF &p) const { return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c); }
    double c, s;
};

// The rotations of the grab-zone test for one robot pose.
struct ZoneFrame
{
    ZoneFrame(const GripZone &zone, const RobotRuntime &r)
        : toRobot(-r.angle)
        , toMount(-zone.mountAngle)
    {
    }
    Turn toRobot, toMount;
};

// Whether the item may be gripped and sits in the grab zone.
bool inGripZone(const GripZone &zone, const ZoneFrame &frame, const RobotRuntime &r, const CourseItemState &item)
{
    if (!zone.gripper)
        return false;
    if (item.inactive || item.motionSpeed > 0 || (item.heldBy >= 0 && item.heldBy != zone.id))
        return false;
    const QPointF q = frame.toMount(frame.toRobot(item.position - r.position) - zone.mount);
    if (zone.platform == GripZone::Uno)
        return q.x() >= -5 && q.x() <= 106 && std::abs(q.y()) <= 72;
    if (zone.platform == GripZone::Quelta)
        return q.x() > 10 && q.x() < 100 && std::abs(q.y()) < 60;
    return q.x() >= 8 && q.x() <= zone.reach && std::abs(q.y()) <= item.radius + zone.halfWidth;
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

bool zoneGrips(const GripZone &zone, const World &world, const RobotRuntime &r, const CourseItemState &item,
               double margin, const QList<QPolygonF> &given)
{
    return inGripZone(zone, ZoneFrame(zone, r), r, item) && jawsTouch(world, r, item, margin, given);
}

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

} // namespace

GripZone gripZoneOf(const QJsonObject &robot)
{
    GripZone zone;
    const QJsonObject mechanism = robot.value(QStringLiteral("mechanism")).toObject();
    zone.gripper = mechanism.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("gripper"));
    if (!zone.gripper)
        return zone;
    zone.id = idOf(robot);
    zone.mount = QPointF(finiteNumber(mechanism, QStringLiteral("x"), finiteNumber(robot, QStringLiteral("bodyLength"), 124) / 2),
                         finiteNumber(mechanism, QStringLiteral("y"), 0));
    zone.mountAngle = angleOf(mechanism);
    zone.platform = isArduinoUnoRobot(robot) ? GripZone::Uno : isQueltaRobot(robot) ? GripZone::Quelta : GripZone::Generic;
    zone.reach = finiteNumber(mechanism, QStringLiteral("length"), 64) + 20;
    zone.halfWidth = finiteNumber(mechanism, QStringLiteral("width"), 88) / 2;
    return zone;
}

double World::driveStep(RobotRuntime &r, std::array<double, kMotorSlots> &travel,
                        const std::array<MotorState, kMotorSlots> &before, double ratio, double h)
{
    const QJsonObject &robot = r.robot;
    const RobotProfile &profile = robotProfile(r);
    const bool quelta = profile.quelta;
    const double oldAngle = r.angle;
    if (profile.car) {
        const QJsonObject drive = robotDrive(robot);
        const int steeringPort = drivePort(robot, drive, "steeringPort", "A");
        if (steeringPort >= 0 && steeringPort < kMotorSlots) {
            const double planned = travel[size_t(steeringPort)];
            const double executed = steeringMove(r, planned / ratio) * ratio;
            motorTravelCorrection(r.motors[size_t(steeringPort)], before[size_t(steeringPort)],
                                  travel[size_t(steeringPort)], planned, executed);
        }
        const int traction = drivePort(robot, drive, "tractionPort", "B");
        const double wheel = finiteNumber(robot, QStringLiteral("wheelDiameter"), finiteNumber(drive, QStringLiteral("wheelDiameter"), 56));
        const double mmPerDegree = wheel * M_PI / 360;
        bool reverse = drive.value(QStringLiteral("reverseTraction")).toBool(robot.value(QStringLiteral("reverseLeft")).toBool(false));
        if (hasReverseEntry(robot, traction))
            reverse = false;
        const double tractionRatio = finiteNumber(drive, QStringLiteral("tractionRatio"), 1);
        const double v = (traction >= 0 && traction < kMotorSlots)
            ? travel[size_t(traction)] / ratio * mmPerDegree / h / tractionRatio * (reverse ? -1 : 1)
            : 0;
        const double base = carWheelBase(robot);
        double k = std::tan(degreesToRadians(r.steering)) / base;
        const bool differential = drive.value(QStringLiteral("differential")).toBool(true);
        const double scrub = differential ? 0 : std::abs(k) * finiteNumber(drive, QStringLiteral("rearTrack"), 134.456);
        const double ve = v / (2 * scrub + 1);
        const double a = std::abs(ve) < std::abs(r.carSpeed) ? finiteNumber(drive, QStringLiteral("braking"), 2000)
                                                             : finiteNumber(drive, QStringLiteral("acceleration"), 1000);
        r.carSpeed += clampValue(ve - r.carSpeed, -a * h, a * h);
        if (!differential)
            k = k / (std::abs(r.carSpeed) * 1.7 / 450 * scrub + 1);
        const double maxYaw = finiteNumber(drive, QStringLiteral("lateralAcceleration"), 1600) / std::max(std::abs(r.carSpeed), 1.0);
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
    const double mmPerDegree = finiteNumber(robot, QStringLiteral("wheelDiameter"), 56) * M_PI / 360;
    const double revL = robot.value(QStringLiteral("reverseLeft")).toBool(false) ? -1 : 1;
    const double revR = robot.value(QStringLiteral("reverseRight")).toBool(false) ? -1 : 1;
    if (quelta) {
        const int li = portIndex(robot.value(QStringLiteral("leftPort")));
        const int ri = portIndex(robot.value(QStringLiteral("rightPort")));
        const double mount = hasSportMotors(robot) && robot.value(QStringLiteral("chassis")).toString() != QLatin1String("w2") ? -1 : 1;
        const double left = (li >= 0 && li < kMotorSlots) ? travel[size_t(li)] / ratio * mmPerDegree * mount * revL : 0;
        const double right = (ri >= 0 && ri < kMotorSlots) ? travel[size_t(ri)] / ratio * mmPerDegree * revR : 0;
        const double turn = radiansToDegrees((left - right) / finiteNumber(robot, QStringLiteral("track"), 1232.0 / 9));
        moveWithWallPivot(r, (left + right) / 2, turn);
        r.angularRate = (r.angle - oldAngle) / h;
        return 0;
    }
    auto side = [&](bool leftSide) -> double {
        if (profile.vex) {
            const QList<int> ports = vexSidePorts(robot, leftSide);
            if (ports.isEmpty())
                return 0;
            double sum = 0;
            for (int p : ports)
                if (p - 1 >= 0 && p - 1 < kMotorSlots && isMotorConnected(robot, p - 1))
                    sum += travel[size_t(p - 1)];
            return mmPerDegree * sum / ports.size();
        }
        const int p = leftSide ? profile.leftPort : profile.rightPort;
        if (p < 0 || p >= kMotorSlots)
            return 0;
        return travel[size_t(p)] * profile.mmPerDegree * (leftSide ? profile.leftSign : profile.rightSign);
    };
    const double left = side(true);
    const double right = side(false);
    const double turn = radiansToDegrees((left - right) / profile.track);
    const QPointF wanted = r.position + rotatePoint(QPointF((left + right) / 2, 0), r.angle + turn / 2);
    const double wantedAngle = r.angle + turn;
    if (!robotBlockedAt(r, wanted, wantedAngle)) {
        r.position = wanted;
        r.angle = wantedAngle;
        r.angularRate = turn / h;
        r.blocked = false;
        return 0;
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
    return 0;
}

double World::steeringMove(RobotRuntime &r, double travel)
{
    const QJsonObject &robot = r.robot;
    const QJsonObject drive = robotDrive(robot);
    const QString portText = drive.value(QStringLiteral("steeringPort")).toVariant().toString().toUpper();
    const QString letter = portText.isEmpty() ? QStringLiteral("A") : portText;
    bool reverse = drive.value(QStringLiteral("reverseSteering")).toBool(robot.value(QStringLiteral("reverseRight")).toBool(false));
    if (robot.value(QStringLiteral("motorReverse")).toObject().contains(letter))
        reverse = false;
    const double s = reverse ? -1 : 1;
    const double steeringRatio = finiteNumber(drive, QStringLiteral("steeringRatio"), 1);
    const double limit = finiteNumber(drive, QStringLiteral("steeringLimit"), 35);
    const double cur = r.steering;
    const double wanted = clampValue(travel / steeringRatio * s + cur, -limit, limit);
    if (std::abs(travel) < 1e-12)
        return 0;
    if (std::abs(wanted - cur) < 1e-12) {
        r.steeringBlocked = true;
        return 0;
    }
    const double wheel = finiteNumber(robot, QStringLiteral("wheelDiameter"), finiteNumber(drive, QStringLiteral("wheelDiameter"), 56));
    const double radius = std::hypot(wheel / 2, finiteNumber(drive, QStringLiteral("wheelWidth"), 28) / 2);
    const double step = std::min(2.0, radiansToDegrees(1 / std::max(1.0, radius)));
    const int n = std::max(1, int(std::ceil(std::abs(wanted - cur) / step)));
    r.steeringBlocked = false;
    const int id = idOf(robot);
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
    return zoneGrips(gripZoneOf(r.robot), *this, r, item, margin, given);
}

double World::mechanismMove(RobotRuntime &r, double travel, double h)
{
    const RobotProfile &profile = robotProfile(r);
    const bool gripper = profile.mechanismType == 1;
    const bool kicker = profile.mechanismType == 2;
    if ((!gripper && !kicker) || std::abs(travel) < 1e-12)
        return 0;
    const double ratio = profile.mechanismRatio;
    const bool reversed = profile.mechanismReversed;
    const double move = travel / ratio * (reversed ? -1 : 1);
    r.mechanismBlocked = false;
    const int id = profile.id;
    bool holding = false;
    for (const CourseItemState &item : std::as_const(items))
        holding = holding || item.heldBy == id;
    if (holding) {
        if (move >= 0)
            return 0;
        const double w = degreesToRadians(r.angularRate);
        for (CourseItemState &item : items) {
            if (item.heldBy != id)
                continue;
            const QPointF rr = item.position - r.position;
            item.heldBy = -1;
            item.velocity = r.velocity + QPointF(-rr.y(), rr.x()) * w;
        }
    }
    const double start = r.mechanismAngle;
    const double limit = profile.mechanismLimit;
    const QPointF mountLocal = profile.mechanismMount;
    double reach2 = 1;
    for (const QPolygonF &poly : mechanismLocal(r))
        for (const QPointF &p : poly) {
            const QPointF d = p - mountLocal;
            reach2 = std::max(reach2, d.x() * d.x() + d.y() * d.y());
        }
    const double reach = std::sqrt(reach2);
    const double step = std::min(2.0, radiansToDegrees(2 / reach));
    const int n = std::max(1, int(std::ceil(std::abs(move) / step)));
    const double stepMove = move / n;
    // A body that is blocked already fails every part test whatever the
    // mechanism does: the first part then ends at fraction 0.
    const bool bodyBlocked = robotBodyBlocked(r);
    const GripZone &zone = profile.grip;
    const ZoneFrame frame(zone, r);
    // A closing gripper takes the first item it now holds, one per part.
    auto grabOne = [&](const QList<QPolygonF> &polys) {
        for (CourseItemState &item : items) {
            if (item.heldBy < 0 && inGripZone(zone, frame, r, item) && jawsTouch(*this, r, item, 0.01, polys)) {
                item.heldBy = id;
                item.holdOffset = rotatePoint(item.position - r.position, -r.angle);
                item.velocity = QPointF();
                break;
            }
        }
    };
    for (int i = 1; i <= n; ++i) {
        const double cur = r.mechanismAngle;
        double next = cur + stepMove;
        if (gripper)
            next = clampValue(next, 0, limit);
        const double d = next - cur;
        if (std::abs(d) < 1e-12) {
            r.mechanismBlocked = true;
            break;
        }
        if (bodyBlocked) {
            // The part ends at fraction 0, and its grab step still runs.
            r.mechanismBlocked = true;
            if (gripper && d > 0)
                grabOne(placedMechanism(r));
            break;
        }
        // A probe moves free items (position and velocity) and nothing else
        // of them, so only those two are kept and put back between probes.
        const std::vector<ItemMotion> copy = itemMotions(items);
        const QPointF mount = r.position + rotatePoint(mountLocal, r.angle);
        // Every probe starts from the same items, so the zone test is made once.
        std::vector<qsizetype> inZone;
        if (gripper && d > 0)
            for (qsizetype k = 0; k < items.size(); ++k)
                if (inGripZone(zone, frame, r, items.at(k)))
                    inZone.push_back(k);
        QList<QPolygonF> polys;
        auto outlineNow = [&]() { polys = placedMechanism(r); };
        auto test = [&](double f) {
            restoreItemMotions(items, copy);
            r.mechanismAngle = cur + d * f;
            outlineNow();
            // The body is not blocked (checked above), so only the mechanism can be.
            if (mechanismBlocked(r, polys))
                return false;
            for (const qsizetype k : inZone)
                if (jawsTouch(*this, r, items.at(k), 0, polys))
                    return false;
            const double w = degreesToRadians(d * f) / (h / n);
            for (CourseItemState &item : items) {
                if (item.inactive)
                    continue;
                if (item.heldBy < 0) {
                    if (!pushItem(item, polys, r.velocity, mount, kicker, w, h / n))
                        return false;
                } else if (item.heldBy != id) {
                    for (const QPolygonF &p : polys)
                        if (circlePolygonContact(p, item.position, item.radius - 0.0001).hit)
                            return false;
                }
            }
            return true;
        };
        double used = 1;
        if (!test(1)) {
            double lo = 0, hi = 1;
            std::vector<ItemMotion> saved = copy;
            for (int k = 0; k < 22; ++k) {
                const double mid = (lo + hi) / 2;
                if (test(mid)) {
                    lo = mid;
                    saved = itemMotions(items);
                } else {
                    hi = mid;
                }
            }
            restoreItemMotions(items, saved);
            r.mechanismAngle = cur + d * lo;
            r.mechanismBlocked = true;
            used = lo;
        }
        if (gripper && d > 0) {
            outlineNow();
            grabOne(polys);
        }
        if (used < 0.99999999 || std::abs(d - stepMove) > 1e-8)
            break;
    }
    return (r.mechanismAngle - start) * ratio * (reversed ? -1 : 1);
}

} // namespace studio
