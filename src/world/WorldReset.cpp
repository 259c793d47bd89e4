// Robot reset: every run-time record, the course items, the obstacles, the
// course line and the floor are rebuilt from the scene, then judged once.

#include "world/World.h"
#include "core/RobotKinds.h"

#include "devices/CarGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorModes.h"
#include "world/CourseCache.h"
#include "world/FloorImage.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QPainterPathStroker>

#include <bit>
#include <cmath>
#include <cstdint>

namespace studio {

namespace {

// Builds the device state of a Quelta controller as maps keyed by the port number as text. If two
// sensors name the same port, the later one replaces the earlier.
QJsonObject queltaDevices(const QJsonArray &sensors, double angle)
{
    QJsonObject gyroZero, lightLeds, lamps, lineThresholds, lineColors, eyeModes, eyeColor, eyeColors;
    for (const QJsonValue &value : sensors) {
        const QJsonObject s = value.toObject();
        const QString port = QString::number(s.value(QStringLiteral("port")).toInt(0));
        const QJsonObject settings = s.value(QStringLiteral("settings")).toObject();
        const QString type = s.value(QStringLiteral("type")).toString();
        // Each listed sensor gets an entry, whatever its type, holding the robot's start angle.
        gyroZero.insert(port, angle);
        if (type == QLatin1String("light") || type == QLatin1String("color") || type == QLatin1String("line"))
            lightLeds.insert(port, settings.value(QStringLiteral("lightLed")).toBool(true));
        if (type == QLatin1String("led"))
            lamps.insert(port, settings.value(QStringLiteral("initialColor")).toInt(0));
        if (type == QLatin1String("line")) {
            lineThresholds.insert(port, settings.value(QStringLiteral("lineThreshold")).toDouble(50));
            // A configured list is taken as it is, without a check of its length. The default has
            // one entry for each of the seven line channels.
            lineColors.insert(port, settings.contains(QStringLiteral("lineColors"))
                                        ? settings.value(QStringLiteral("lineColors"))
                                        : QJsonValue(QJsonArray{7, 7, 7, 7, 7, 7, 7}));
        }
        if (type == QLatin1String("eye")) {
            eyeModes.insert(port, settings.value(QStringLiteral("eyeMode")).toInt(0));
            eyeColor.insert(port, settings.value(QStringLiteral("eyeColor")).toInt(16711680));
            eyeColors.insert(port, settings.contains(QStringLiteral("eyeColors"))
                                       ? settings.value(QStringLiteral("eyeColors"))
                                       : QJsonValue(QJsonArray{0, 0, 0, 0, 0, 0, 0, 0}));
        }
    }
    // There is no "lineFollow" key here, so lineFollowStage does nothing after a reset until that
    // key is set.
    return QJsonObject{
        {QStringLiteral("gyroZero"), gyroZero},
        {QStringLiteral("lineThresholds"), lineThresholds},
        {QStringLiteral("lineColors"), lineColors},
        {QStringLiteral("eyeColors"), eyeColors},
        {QStringLiteral("eyeModes"), eyeModes},
        {QStringLiteral("eyeColor"), eyeColor},
        {QStringLiteral("eyeTx"), QJsonObject()},
        {QStringLiteral("lamps"), lamps},
        {QStringLiteral("lightLeds"), lightLeds},
        {QStringLiteral("soundChannels"), QJsonObject()},
        {QStringLiteral("volume"), 20},
    };
}

// The robot's pose: its start pose when asked for and given, else the kept
// pose of its id, else the scene's.
void placeRobot(RobotRuntime &r, bool fromStartPose, const QMap<int, QJsonObject> &keptPoses)
{
    const QJsonObject &d = r.robot;
    const int id = r.desc->id;
    const QJsonObject start = d.value(QStringLiteral("startPose")).toObject();
    QJsonObject pose;
    // An empty start pose counts as not given, so the robot then falls back to its kept pose or
    // the scene's.
    if (fromStartPose && !start.isEmpty())
        pose = start;
    else
        pose = keptPoses.contains(id) ? keptPoses.value(id) : d;
    r.position = QPointF(pose.value(QStringLiteral("x")).toDouble(0), pose.value(QStringLiteral("y")).toDouble(0));
    r.angle = pose.value(QStringLiteral("angle")).toDouble(0);
    // Has to follow the line that sets the angle, as it copies it.
    r.headingZero = r.angle;
}

void readMotorSettings(RobotRuntime &r)
{
    const QJsonObject &d = r.robot;
    const QJsonObject reverse = d.value(QStringLiteral("motorReverse")).toObject();
    const QJsonObject brake = d.value(QStringLiteral("motorBrake")).toObject();
    // The smaller of the two counts keeps the loop inside the motor array even if the description
    // lists more ports.
    const int motors = std::min(motorPortCount(d), kMotorSlots);
    for (int i = 0; i < motors; ++i) {
        // The settings are keyed by port letter: index 0 reads "A", index 1 reads "B". A motor
        // without settings is not reversed and brakes.
        const QString letter(QChar('A' + i));
        r.motors[i].reversed = reverse.value(letter).toBool(false);
        r.motors[i].brake = brake.value(letter).toBool(true);
    }
}

// Each sensor's mode and gyro zero, by port.
void readSensorSettings(RobotRuntime &r, const QJsonArray &sensors)
{
    const QJsonObject &d = r.robot;
    const int sensorPorts = std::min(sensorPortCount(d), kSensorSlots);
    for (const QJsonValue &value : sensors) {
        const QJsonObject s = value.toObject();
        const int port = s.value(QStringLiteral("port")).toInt(0);
        // Sensors on a port out of range are left out, since the port less one is an index into
        // gyroZero.
        if (port < 1 || port > sensorPorts)
            continue;
        r.sensorModes.insert(
            port, normalizeSensorMode(s.value(QStringLiteral("type")).toString(), s.value(QStringLiteral("mode")), d));
        const QJsonObject settings = s.value(QStringLiteral("settings")).toObject();
        // With a robot angle of 30 and an offset of 5 the zero is 25 if zeroAtStart is set, and -5
        // if not. The robot must already have its pose.
        r.gyroZero[port - 1] = (settings.value(QStringLiteral("zeroAtStart")).toBool(false) ? r.angle : 0.0)
                               - settings.value(QStringLiteral("offset")).toDouble(0);
    }
}

// The mechanism's and the steering's start angles, within their limits.
void readStartAngles(RobotRuntime &r)
{
    const QJsonObject &d = r.robot;
    const QJsonObject mechanism = d.value(QStringLiteral("mechanism")).toObject();
    r.mechanismAngle = mechanism.value(QStringLiteral("initialAngle")).toDouble(0);
    // Only a gripper is limited here; other mechanisms keep their initial angle unchanged.
    if (mechanism.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("gripper")))
        r.mechanismAngle = clampValue(r.mechanismAngle, 0, World::gripperJointLimit(mechanism));
    const QJsonObject drive = robotDrive(d);
    const double limit = drive.value(QStringLiteral("steeringLimit")).toDouble(35);
    // The limit applies to both sides: with the default of 35, a start angle of 50 becomes 35 and
    // -50 becomes -35.
    r.steering = clampValue(drive.value(QStringLiteral("initialSteeringAngle")).toDouble(0), -limit, limit);
}

// Makes a fresh run-time record from a description. The description's source is stored first
// because the helpers read their settings from r.robot.
RobotRuntime startRuntime(const std::shared_ptr<const RobotSpec> &desc, bool fromStartPose,
                          const QMap<int, QJsonObject> &keptPoses, int powerDownTimer)
{
    RobotRuntime r;
    r.desc = desc;
    r.robot = desc->source;
    const QJsonObject &d = r.robot;
    // Must come before the sensor settings, the Quelta devices and the Spike yaw zero, which all
    // take their zero from the angle set here.
    placeRobot(r, fromStartPose, keptPoses);
    readMotorSettings(r);
    const QJsonArray sensors = d.value(QStringLiteral("sensors")).toArray();
    readSensorSettings(r, sensors);
    if (isQueltaRobot(d)) {
        r.cells = d.value(QStringLiteral("cells")).toObject();
        r.devices = queltaDevices(sensors, r.angle);
    }
    if (robotController(d) == Controller::Spike) {
        r.yawZero = r.angle;
        r.soundVolume = 100;
        for (int i = 0; i < 25; ++i)
            r.display.append(0);
    }
    r.powerDownTimer = powerDownTimer;
    readStartAngles(r);
    return r;
}

} // namespace

// Rebuilds the robots first and the course second, because the course step records robot positions
// and tests robot outlines against obstacles.
void World::resetRobots(bool fromStartPose, const QMap<int, QJsonObject> &keptPoses)
{
    // The loop below appends, so without this the robots of the previous run would remain in the
    // list.
    clearRunState();
    const int powerDownTimer = m_model.powerDownTimer;
    for (const auto &desc : m_model.robots())
        robots.append(startRuntime(desc, fromStartPose, keptPoses, powerDownTimer));
    // Pairing happens only with exactly two robots, of which at least one is a Quelta. Each then
    // stores the id of the other, not its place in the list.
    if (robots.size() == 2
        && (robots[0].desc->is(RobotPlatform::Quelta) || robots[1].desc->is(RobotPlatform::Quelta))) {
        robots[0].bluetoothPeer = robots[1].desc->id;
        robots[1].bluetoothPeer = robots[0].desc->id;
    }
    resetCourse(fromStartPose);
}

// Empties the lists that resetRobots and resetCourse fill by appending. A new per-run member has
// to be cleared here too, or its old content survives the reset. The value -1 stands for no
// finisher and no finish time.
void World::clearRunState()
{
    simulationTime = 0;
    relayTimeOffset = 0;
    firstFinisher = -1;
    finishSinceMs = -1;
    taskResult = {};
    judgeMemory = {};
    taskEngineState = {};
    courseState = {};
    visitedZones.clear();
    previousPositions.clear();
    routeProgress.clear();
    outsideSince.clear();
    mazeForwardCells.clear();
    mazeReturnCells.clear();
    slalomPassed.clear();
    slalomWrong.clear();
    slalomKnocked.clear();
    courseLinePath = QPainterPath();
    robots.clear();
    items.clear();
    obstaclePaths.clear();
    obstacleColors.clear();
    invalidatePhysicsCache();
}

namespace {

// Any item marked solid counts, so a solid can or ball becomes both an obstacle outline and a
// movable course item.
bool isObstacleItem(const QJsonObject &item, const QString &type)
{
    return type == QLatin1String("wall") || type == QLatin1String("curvedWall")
           || item.value(QStringLiteral("solid")).toBool(false);
}

void setCanOrBallMaterial(CourseItemState &s, bool can)
{
    if (can) {
        s.mass = 1.0;
        s.friction = 8.0;
        s.bounce = 0;
    } else {
        s.mass = 0.3;
        s.friction = 1.8;
        s.bounce = 0.45;
    }
}

// A back-and-forth motion along a heading, kept only when its range and speed are sound.
void setItemMotion(CourseItemState &s, const QJsonObject &motion)
{
    // The scene gives centimetres, and the factor 10 turns them into scene units: min 0, max 20
    // and speed 5 become 0, 200 and 50.
    const double low = motion.value(QStringLiteral("min")).toDouble(0) * 10;
    const double high = motion.value(QStringLiteral("max")).toDouble(0) * 10;
    const double speed = motion.value(QStringLiteral("speed")).toDouble(0) * 10;
    // Checking the difference rejects infinite and NaN limits in one test, and a NaN speed fails
    // its comparisons. A rejected motion leaves the item's motion fields at their defaults.
    if (std::isfinite(high - low) && high > low && speed > 0 && speed <= 1000) {
        const double heading = motion.value(QStringLiteral("heading")).toDouble(0);
        // Without an origin the motion starts from the item's own position, which is divided by 10
        // first so that the common factor restores it.
        s.motionOrigin = QPointF(motion.value(QStringLiteral("originX")).toDouble(s.position.x() / 10) * 10,
                                 motion.value(QStringLiteral("originY")).toDouble(s.position.y() / 10) * 10);
        // The heading is in radians; 0 points along x and gives the direction (1, 0).
        s.motionDirection = QPointF(std::cos(heading), std::sin(heading));
        s.motionMin = low;
        s.motionMax = high;
        s.motionSpeed = speed;
    }
}

// For these two types the radius replaces the one read from the item. Other type names change
// nothing.
void applyBallType(CourseItemState &s, const QString &ballType)
{
    if (ballType == QLatin1String("pingpong")) {
        s.radius = 20;
        s.mass = 0.08;
        s.friction = 1.2;
        s.bounce = 0.7;
    } else if (ballType == QLatin1String("tennis")) {
        s.radius = 33.5;
        s.mass = 0.45;
        s.friction = 2.3;
        s.bounce = 0.42;
    }
}

// A can or a ball; in a senior travel course the moving obstacle can is wider.
CourseItemState canOrBallState(const QJsonObject &item, const QString &type, bool travel, const QJsonValue &obstacleId)
{
    const bool can = type == QLatin1String("can");
    CourseItemState s;
    s.type = type;
    s.position = QPointF(item.value(QStringLiteral("x")).toDouble(0), item.value(QStringLiteral("y")).toDouble(0));
    s.radius = item.value(QStringLiteral("radius")).toDouble(can ? 33 : 25);
    const QJsonObject motion = item.value(QStringLiteral("motion")).toObject();
    // All the conditions must hold: a travel course, a can, the role "obstacle", some motion
    // given, and the id that the course rules name.
    s.travelObstacle = travel && can && item.value(QStringLiteral("role")) == QJsonValue(QStringLiteral("obstacle"))
                       && !motion.isEmpty() && item.value(QStringLiteral("id")) == obstacleId;
    // Only the default radius is widened; a can with a radius of 40 keeps it.
    if (s.travelObstacle && s.radius == 33)
        s.radius = 80;
    s.color = colorValue(item, QStringLiteral("color"), QColor(QStringLiteral("#e1e4ea")));
    // The general material comes first, so that applyBallType can then overwrite it for the known
    // ball types.
    setCanOrBallMaterial(s, can);
    setItemMotion(s, motion);
    applyBallType(s, item.value(QStringLiteral("ballType")).toString());
    return s;
}

// What one field item adds to the course: an obstacle outline and colour,
// a movable course item. Depends on the item and the course rules only;
// the course item's index is set when the list is put together.
CourseEntry courseEntryOf(const QJsonObject &item, bool travel, const QJsonValue &obstacleId)
{
    CourseEntry e;
    const QString type = item.value(QStringLiteral("type")).toString();
    // The obstacle and the course part are decided separately, so an entry may carry both, one or
    // neither.
    if (isObstacleItem(item, type)) {
        e.obstacle = true;
        e.path = obstacleOutline(item, type);
        // The item's "color" is used first, then its "fill", and grey if neither gives a colour.
        e.color = colorValue(item, QStringLiteral("color"),
                             colorValue(item, QStringLiteral("fill"), QColor(QStringLiteral("#b4b4b4"))));
    }
    if (type == QLatin1String("can") || type == QLatin1String("ball")) {
        e.course = true;
        e.state = canOrBallState(item, type, travel, obstacleId);
    }
    return e;
}

// The course entries of the scene's items. One entry per item, kept from the
// last reset when a typed edit says which single item changed; every other
// reset reads all items.
std::vector<CourseEntry> &refreshCourseEntries(CourseCache &cache, const std::vector<FieldItem> &sceneItems,
                                               bool travel, const QJsonValue &obstacleId)
{
    const CourseEdit hint = cache.edit;
    // The hint is used up at once. Left in place, it would be applied again at the next reset, to
    // entries that already contain the edit.
    cache.edit = {};
    std::vector<CourseEntry> &entries = cache.entries;
    bool reuse =
        cache.valid && hint.kind != CourseEdit::None && cache.travel == travel && cache.obstacleId == obstacleId;
    if (reuse) {
        // A negative index turns into a huge unsigned number, fails the bound checks below and so
        // leads to a full rebuild.
        const size_t k = size_t(hint.index);
        // The two lists must differ in length just as the edit implies. An insert at index 5 fits
        // 5 entries and 6 scene items, and goes to the end. Any mismatch means the hint doesn't
        // describe the whole change, and the entries are read anew.
        if (hint.kind == CourseEdit::Changed && k < entries.size() && entries.size() == sceneItems.size())
            entries[k] = courseEntryOf(sceneItems[k].source, travel, obstacleId);
        else if (hint.kind == CourseEdit::Inserted && k <= entries.size() && entries.size() + 1 == sceneItems.size())
            entries.insert(entries.begin() + hint.index, courseEntryOf(sceneItems[k].source, travel, obstacleId));
        else if (hint.kind == CourseEdit::Removed && k < entries.size() && entries.size() == sceneItems.size() + 1)
            entries.erase(entries.begin() + hint.index);
        else if (hint.kind != CourseEdit::Kept || entries.size() != sceneItems.size())
            reuse = false;
    }
    if (!reuse) {
        entries.clear();
        entries.reserve(sceneItems.size());
        for (const FieldItem &item : sceneItems)
            entries.push_back(courseEntryOf(item.source, travel, obstacleId));
        // The rules used for the entries are stored with them, since a change of either one makes
        // the kept entries unusable.
        cache.travel = travel;
        cache.obstacleId = obstacleId;
        cache.valid = true;
    }
    return entries;
}

// The course line as an outline: the centreline (cm) stroked to its width, in scene units.
QPainterPath strokedCenterline(const QJsonArray &line, double width)
{
    // Needs at least one point; the caller passes lines of two or more.
    QPainterPath path(pointFromArray(line.at(0).toArray()) * 10);
    for (int i = 1; i < line.size(); ++i)
        path.lineTo(pointFromArray(line.at(i).toArray()) * 10);
    QPainterPathStroker stroker;
    // A width of 5 cm becomes 50 scene units, 25 on each side of the centreline, and the round
    // caps extend the outline by 25 beyond both ends.
    stroker.setWidth(width * 10);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(path);
}

} // namespace

void World::resetCourse(bool fromStartPose)
{
    const QJsonObject rules = m_model.rest().value(QStringLiteral("courseRules")).toObject();
    const bool travel = rules.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("travelSenior"));
    const QJsonValue obstacleId(rules.value(QStringLiteral("obstacle")).toString(QStringLiteral("course-0")));
    // The cache is created at the first reset and kept afterwards, which is what lets a later
    // reset reuse its entries.
    if (!m_courseCache)
        m_courseCache = std::make_shared<CourseCache>();
    const std::vector<CourseEntry> &entries = refreshCourseEntries(*m_courseCache, m_model.items(), travel, obstacleId);
    for (int i = 0; i < int(entries.size()); ++i) {
        const CourseEntry &e = entries[size_t(i)];
        if (e.obstacle) {
            // Outline and colour are added as a pair, so one index fits both lists.
            obstaclePaths.append(e.path);
            obstacleColors.append(e.color);
        }
        if (e.course) {
            items.append(e.state);
            // The index is the place in the scene's item list, not in this one. With a wall first
            // and a can second, the can is the first entry here but has index 1.
            items.last().index = i;
        }
    }

    const QJsonArray line = rules.value(QStringLiteral("centerline")).toArray();
    // A single point makes no line, and the path then stays empty as clearRunState left it.
    if (line.size() > 1)
        courseLinePath = strokedCenterline(line, rules.value(QStringLiteral("lineWidth")).toDouble(5));
    for (const RobotRuntime &r : std::as_const(robots))
        previousPositions.insert(r.desc->id, r.position);
    // Overlap is tested only for a reset to the start pose; in other resets this block marks no
    // robot as blocked.
    if (fromStartPose && !obstaclePaths.isEmpty()) {
        for (RobotRuntime &r : robots) {
            const QPainterPath outline = robotPath(r, r.position, r.angle);
            for (const QPainterPath &obstacle : std::as_const(obstaclePaths)) {
                if (!outline.intersects(obstacle))
                    continue;
                const QRectF box = outline.intersected(obstacle).boundingRect();
                // Mere contact or a thin sliver doesn't block: an overlap of 0.3 by 40 is ignored,
                // while 2 by 3 blocks.
                if (box.width() > 0.5 && box.height() > 0.5)
                    r.blocked = true;
            }
        }
    }
    if (!m_keepFloor)
        renderFloorPart(m_floorChange);
    // The floor change is cleared even when the floor was kept, so it does not carry over into the
    // next reset.
    m_floorChange = QRectF();
    m_floorChangeIndex = -1;
    // Comes last because the judge's input includes the items and the blocked flags set above.
    judgeReset(fromStartPose);
}

// What the judge read at a reset and what it wrote. After a reset the judge
// sees the scene without its items, the items the judge reads, and the
// robots' descriptions and poses; the rest starts from its reset values.
struct JudgedReset
{
    bool fromStartPose = false;
    QJsonObject rest;
    struct Robot
    {
        // Sharing ownership keeps the old description alive, so a new one can't get the same
        // address and pass for it in the pointer comparison.
        std::shared_ptr<const RobotSpec> desc;
        QPointF position;
        double angle = 0;
        bool blocked = false;
    };
    std::vector<Robot> robots;

    // Stored as they are after judging, so that restoring them also brings back any change the
    // judge made.
    QList<CourseItemState> items;
    JudgeMembers judge;
    int firstFinisher = -1;
};

// Judges the freshly reset world, or restores the stored result when the inputs are the same as
// last time.
void World::judgeReset(bool fromStartPose)
{
    const bool unaffected = m_judgeUnaffected;
    // The flag counts for one reset only; the next one needs it set again to skip the judging.
    m_judgeUnaffected = false;
    // Taken before the judge runs, so the record holds its input and not a state it may have
    // changed.
    std::vector<JudgedReset::Robot> judgedRobots;
    judgedRobots.reserve(size_t(robots.size()));
    for (const RobotRuntime &r : std::as_const(robots))
        judgedRobots.push_back({r.desc, r.position, r.angle, r.blocked});
    // Compares bit patterns, so 0.0 and -0.0 count as different. A stored result is reused only
    // for exactly equal numbers.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // The items themselves are not compared. The flag is the only sign that an item edit doesn't
    // concern the judge, so setting it wrongly would bring back outdated items and results.
    bool keep = unaffected && m_judgedReset && m_judgedReset->fromStartPose == fromStartPose
                && m_judgedReset->robots.size() == judgedRobots.size() && m_judgedReset->rest == m_model.rest();
    for (size_t i = 0; keep && i < judgedRobots.size(); ++i) {
        // Robots are compared by their place in the list, so the same robots in another order are
        // judged again.
        const JudgedReset::Robot &a = m_judgedReset->robots[i], &b = judgedRobots[i];
        keep = a.desc == b.desc && same(a.position.x(), b.position.x()) && same(a.position.y(), b.position.y())
               && same(a.angle, b.angle) && a.blocked == b.blocked;
    }
    if (keep) {
        const JudgedReset &j = *m_judgedReset;
        // The stored items replace the ones resetCourse has just built, along with the judge's
        // members and the first finisher.
        items = j.items;
        judgeMembers() = j.judge;
        firstFinisher = j.firstFinisher;
        return;
    }
    evaluateTask();
    // Each judging fills a new record and swaps it in whole at the end, so the previous one is not
    // altered in place.
    auto j = std::make_shared<JudgedReset>();
    j->fromStartPose = fromStartPose;
    j->rest = m_model.rest();
    j->robots = std::move(judgedRobots);
    j->items = items;
    j->judge = judgeMembers();
    j->firstFinisher = firstFinisher;
    m_judgedReset = std::move(j);
}

} // namespace studio
