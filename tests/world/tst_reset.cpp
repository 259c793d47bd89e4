// Robot reset: run-time records, course items, obstacles, centre line, start
// checks, and the advance/judge/physics seams.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// Builds a scene object 3000 by 2000 with the given items and robots. The keys of extra go in
// last, so a key that is already there is replaced rather than merged; passing "items" in extra
// would drop the items argument.
QJsonObject field(const QJsonArray &robots, const QJsonArray &items = {}, const QJsonObject &extra = {})
{
    QJsonObject s{{"width", 3000}, {"height", 2000}, {"items", items}, {"robots", robots}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// Gives a robot record at (500, 500) with no angle, sensors or mechanism, so whatever a test does
// not set comes from the loader's defaults. As in field, extra wins: robot(1, {{"x", 2000}})
// stands at (2000, 500).
QJsonObject robot(int id, const QJsonObject &extra = {})
{
    QJsonObject r{{"id", id}, {"x", 500}, {"y", 500}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace

class ResetTest : public QObject
{
    Q_OBJECT

private slots:
    void startPoseOnlyForRuns();
    void gyroZeroAndMotorFlags();
    void platformRecords();
    void bluetoothPeers();
    void mechanismAndSteeringLimits();
    void judgingMembersAreEmptied();
    void obstacles();
    // Qt Test pairs this slot with movableItems by the _data suffix and runs that test once per
    // row, so the two names must change together.
    void movableItems_data();
    void movableItems();
    void motion();
    void centreLine();
    void startOverlap();
    void robotOutline();
    void advanceSubStepsAndJudgesOnce();
};

// A start pose is kept apart from the robot's placed position: loading leaves the robot at its x
// and y, and reset moves it to the start pose.
void ResetTest::startPoseOnlyForRuns()
{
    World world(testServices());
    QVERIFY(world.loadScene(field({robot(1, {{"startPose", QJsonObject{{"x", 100}, {"y", 200}, {"angle", 90}}}})})));
    QCOMPARE(world.robots[0].position, QPointF(500, 500));
    // Created after the load, so the count below holds just the signal from reset.
    QSignalSpy advanced(&world, &World::advanced);
    world.reset();
    QCOMPARE(advanced.count(), 1);
    QCOMPARE(world.robots[0].position, QPointF(100, 200));
    QCOMPARE(world.robots[0].angle, 90.0);
    // The heading reference follows the start pose as well, not the angle the robot had when the
    // scene was loaded.
    QCOMPARE(world.robots[0].headingZero, 90.0);
}

// Checks the per-port records that a load fills in for a robot with no platform key, both from
// explicit settings and from defaults.
void ResetTest::gyroZeroAndMotorFlags()
{
    const QJsonArray sensors{
        QJsonObject{{"port", 2}, {"type", "gyro"}, {"settings", QJsonObject{{"zeroAtStart", true}, {"offset", 5}}}},
        QJsonObject{{"port", 3}, {"type", "gyro"}, {"settings", QJsonObject{{"offset", 5}}}},
        QJsonObject{{"port", 1}, {"type", "ultrasonic"}, {"mode", "distanceInches"}},
    };
    World world(testServices());
    QVERIFY(world.loadScene(field({robot(0, {{"angle", 30},
                                             {"sensors", sensors},
                                             {"motorBrake", QJsonObject{{"B", false}}},
                                             {"motorReverse", QJsonObject{{"A", true}}}})})));
    const RobotRuntime &r = world.robots[0];
    // gyroZero is indexed by port minus one, so port 2 is entry 1. With zeroAtStart the zero is
    // the start angle less the offset: 30 - 5 = 25. Without it the start angle stays out and port
    // 3 gives 0 - 5 = -5.
    QCOMPARE(r.gyroZero[1], 25.0);
    QCOMPARE(r.gyroZero[2], -5.0);
    // Unlike gyroZero, sensorModes is keyed by the port number itself, and a port without a sensor
    // gets no entry at all.
    QCOMPARE(r.sensorModes.value(1), QString("distanceInches"));
    QVERIFY(!r.sensorModes.contains(4));
    // Motor letters map to indexes in order, A to 0 and B to 1. A letter missing from motorReverse
    // means not reversed, while one missing from motorBrake means braking, so the two defaults are
    // opposite.
    QCOMPARE(r.motors[0].reversed, true);
    QCOMPARE(r.motors[1].reversed, false);
    QCOMPARE(r.motors[1].brake, false);
    QCOMPARE(r.motors[2].brake, true);
    QCOMPARE(r.motors[0].stopAction, QString("brake"));
    QCOMPARE(r.soundVolume, 50);
    QVERIFY(r.display.isEmpty());
    QCOMPARE(r.colorModes[0], -1);
    QCOMPARE(r.bluetoothPeer, -1);
}

// Loads two robots of different platforms into one world to show that each gets its own kind of
// records while scene-wide values, such as powerDownTimer, come from the scene object.
void ResetTest::platformRecords()
{
    const QJsonArray queltaSensors{QJsonObject{{"port", 3}, {"type", "line"}}};
    World world(testServices());
    QVERIFY(world.loadScene(field({robot(0, {{"controller", "SPIKE"}, {"angle", 15}, {"sensors", QJsonArray()}}),
                                   robot(1, {{"platform", "quelta"},
                                             {"controller", "T2"},
                                             {"angle", 40},
                                             {"sensors", queltaSensors},
                                             {"cells", QJsonObject{{"3", 7}}}})},
                                  {}, {{"powerDownTimer", 5}})));
    const RobotRuntime &spike = world.robots[0];
    QCOMPARE(spike.soundVolume, 100);
    QCOMPARE(spike.yawZero, 15.0);
    // The display of this controller is a filled list of 25 entries, whereas the default robot in
    // gyroZeroAndMotorFlags starts with an empty one.
    QCOMPARE(spike.display.size(), 25);
    QCOMPARE(spike.powerDownTimer, 5);
    const RobotRuntime &q = world.robots[1];
    QCOMPARE(q.cells, (QJsonObject{{"3", 7}}));
    const QJsonObject d = q.devices;
    // The records in devices are JSON objects keyed by the port as a string, so the line sensor on
    // port 3 appears under "3".
    QCOMPARE(d.value("lineThresholds").toObject(), (QJsonObject{{"3", 50}}));
    QCOMPARE(d.value("lineColors").toObject(), (QJsonObject{{"3", QJsonArray{7, 7, 7, 7, 7, 7, 7}}}));
    QCOMPARE(d.value("lightLeds").toObject(), (QJsonObject{{"3", true}}));
    // The zero recorded here is the robot's start angle of 40, entered for port 3 although the
    // sensor there is a line sensor.
    QCOMPARE(d.value("gyroZero").toObject(), (QJsonObject{{"3", 40}}));
    QCOMPARE(d.value("volume").toInt(), 20);
    // Pins the number of device records, so adding or removing one in the reset code has to be
    // matched here.
    QCOMPARE(d.keys().size(), 11);
}

// Covers the pairing rule: two robots of which one is a Quelta are peers, but two without it, or
// three robots, leave the peer at -1. The same world is loaded three times, so a peer left over
// from an earlier load would also show.
void ResetTest::bluetoothPeers()
{
    World world(testServices());
    QVERIFY(world.loadScene(field({robot(4), robot(7, {{"platform", "quelta"}})})));
    // The peer is stored as the other robot's id, not its index in world.robots: entry 0 holds 7
    // and entry 1 holds 4.
    QCOMPARE(world.robots[0].bluetoothPeer, 7);
    QCOMPARE(world.robots[1].bluetoothPeer, 4);
    QVERIFY(world.loadScene(field({robot(4), robot(7)})));
    QCOMPARE(world.robots[0].bluetoothPeer, -1);
    QVERIFY(world.loadScene(field({robot(4), robot(7, {{"platform", "quelta"}}), robot(9)})));
    QCOMPARE(world.robots[0].bluetoothPeer, -1);
    QCOMPARE(world.robots[1].bluetoothPeer, -1);
}

// Initial angles outside the allowed range are brought to the nearest limit when the scene is
// loaded.
void ResetTest::mechanismAndSteeringLimits()
{
    const QJsonObject high{{"type", "gripper"}, {"initialAngle", 170}};
    World world(testServices());
    QVERIFY(world.loadScene(field(
        {robot(0, {{"mechanism", high}}),
         robot(1, {{"drive", QJsonObject{{"type", "car"}, {"steeringLimit", 30}, {"initialSteeringAngle", -45}}}})})));
    // The expected value comes from the same function the world offers for the limit, so the next
    // check is needed to prove that 170 really lies above it and was cut.
    QCOMPARE(world.robots[0].mechanismAngle, World::gripperJointLimit(world.robot(0).value("mechanism").toObject()));
    QVERIFY(world.robots[0].mechanismAngle < 170);
    // steeringLimit is one positive number applied to both sides, so -45 with a limit of 30
    // becomes -30.
    QCOMPARE(world.robots[1].steering, -30.0);
    // Infinity means no limit, so taking the smaller of angle and limit leaves other mechanisms
    // unchanged.
    QCOMPARE(World::gripperJointLimit(QJsonObject{{"type", "kicker"}}), std::numeric_limits<double>::infinity());
    QCOMPARE(World::gripperJointLimit(QJsonObject{{"type", "gripper"}, {"platform", "arduino"}}), 27.502);
    QCOMPARE(World::gripperJointLimit(QJsonObject{{"type", "gripper"}, {"platform", "quelta"}}), 90.0);
}

// Gives the judging members values unlike their reset state, so one that reset forgets to clear
// makes a check fail. A new judging member should be set and checked here too.
void ResetTest::judgingMembersAreEmptied()
{
    Services services = testServices();
    services.judgeFactory = [] {
        // The judge writes down the clock it sees, which later tells whether reset judged before
        // or after it turned the time back.
        return Services::Judge([](World &w) { w.taskResult = QJsonObject{{"judgedAt", w.time()}}; });
    };
    World world(services);
    // Moves the clock off zero; otherwise the time checks after the reset would hold even if reset
    // left the clock alone.
    world.advance(0.3);
    world.judgeMemory = QJsonObject{{"x", 1}};
    world.courseState = QJsonObject{{"x", 1}};
    world.taskEngineState.initialized = true;
    world.taskEngineState.variables = QJsonObject{{"x", 1}};
    world.taskEngineState.events.append(studio::TaskEventRecord{});
    world.taskEngineState.limit = 5;
    world.relayTimeOffset = 4;
    world.finishSinceMs = 100;
    world.firstFinisher = 3;
    world.visitedZones.insert("a", true);
    world.routeProgress.insert(0, 2);
    world.outsideSince.insert(0, 1.0);
    world.mazeForwardCells.insert(1);
    world.slalomKnocked.insert(1);
    world.reset();
    QCOMPARE(world.time(), 0.0);
    // Zero here shows the order inside reset: the clock is cleared first and the judge runs
    // afterwards. Judging first would leave the earlier time in the result.
    QCOMPARE(world.taskResult, (QJsonObject{{"judgedAt", 0}}));
    QVERIFY(world.judgeMemory.isEmpty() && world.courseState.isEmpty());
    QVERIFY(world.taskEngineState.toJson().isEmpty() && world.taskEngineState.events.isEmpty()
            && world.taskEngineState.variables.isEmpty() && !world.taskEngineState.limit);
    QCOMPARE(world.relayTimeOffset, 0.0);
    // For this member and firstFinisher the empty state is -1, because 0 is a possible time and a
    // possible robot.
    QCOMPARE(world.finishSinceMs, -1);
    QCOMPARE(world.firstFinisher, -1);
    QVERIFY(world.visitedZones.isEmpty() && world.routeProgress.isEmpty() && world.outsideSince.isEmpty());
    QVERIFY(world.mazeForwardCells.isEmpty() && world.slalomKnocked.isEmpty());
    // previousPositions is refilled rather than emptied, with the robot's start position. No scene
    // is loaded in this test, so (500, 500) comes from the one the constructor loads.
    QCOMPARE(world.previousPositions.value(0), QPointF(500, 500));
}

// Seven items go in and six obstacles come out, since the line at y 500 lacks the solid flag.
// Later indexes close up over the gap: the curved wall is item 6 but obstacle 5.
void ResetTest::obstacles()
{
    const QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 20}, {"color", "#ff0000"}},
        QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 100}, {"width", 100}, {"height", 20}, {"fill", "#00ff00"}},
        QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 200}, {"width", 100}, {"height", 20}},
        QJsonObject{
            {"type", "line"}, {"x", 0}, {"y", 300}, {"x2", 100}, {"y2", 300}, {"solid", true}, {"strokeWidth", 10}},
        QJsonObject{
            {"type", "rect"}, {"x", 0}, {"y", 400}, {"x2", 50}, {"width", 100}, {"height", 30}, {"solid", true}},
        QJsonObject{{"type", "line"}, {"x", 0}, {"y", 500}, {"x2", 100}, {"y2", 500}},
        QJsonObject{{"type", "curvedWall"}, {"x", 0}, {"y", 600}, {"x2", 100}, {"y2", 600}},
    };
    World world(testServices());
    QVERIFY(world.loadScene(field({}, items)));
    QCOMPARE(world.obstaclePaths.size(), 6);
    // obstacleColors runs parallel to obstaclePaths. The colour comes from "color", or from "fill"
    // when that is absent, and a wall with neither gets the default grey.
    QCOMPARE(world.obstacleColors[0], QColor("#ff0000"));
    QCOMPARE(world.obstacleColors[1], QColor("#00ff00"));
    QCOMPARE(world.obstacleColors[2], QColor("#b4b4b4"));
    // Square caps: the band reaches half the width beyond both ends.
    QCOMPARE(world.obstaclePaths[3].boundingRect(), QRectF(-5, 295, 110, 10));
    // The rectangle carries both x2 and width; width decides, giving 100 across rather than 50.
    QCOMPARE(world.obstaclePaths[4].boundingRect(), QRectF(0, 400, 100, 30));
    // This item gives neither a width nor a bend, yet its end point still lies inside the band.
    QVERIFY(world.obstaclePaths[5].contains(QPointF(100, 600)));
}

// Each row names an item, the course rules, and the radius and travel flag expected. The later
// rows start from one item that counts as a travel obstacle and change one condition at a time.
void ResetTest::movableItems_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QJsonObject>("rules");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("travel");
    const QJsonObject motion{{"min", 0}, {"max", 50}, {"speed", 20}};
    const QJsonObject travel{{"type", "travelSenior"}};
    QTest::newRow("can") << QJsonObject{{"type", "can"}} << QJsonObject() << 33.0 << false;
    QTest::newRow("ball") << QJsonObject{{"type", "ball"}} << QJsonObject() << 25.0 << false;
    // A known ball type fixes the radius, so the explicit 10 is ignored. The next row shows that
    // the type also applies to a can.
    QTest::newRow("tennis") << QJsonObject{{"type", "ball"}, {"radius", 10}, {"ballType", "tennis"}} << QJsonObject()
                            << 33.5 << false;
    QTest::newRow("pingpong can") << QJsonObject{{"type", "can"}, {"ballType", "pingpong"}} << QJsonObject() << 20.0
                                  << false;
    const QJsonObject obstacle{{"type", "can"}, {"id", "course-0"}, {"role", "obstacle"}, {"motion", motion}};
    // Being a travel obstacle raises the default radius from a can's 33 to 80; the row after it
    // shows that an explicit radius still wins.
    QTest::newRow("travel obstacle") << obstacle << travel << 80.0 << true;
    QJsonObject wide = obstacle;
    wide.insert("radius", 40);
    QTest::newRow("travel obstacle 40") << wide << travel << 40.0 << true;
    QJsonObject still = obstacle;
    still.remove("motion");
    QTest::newRow("no motion") << still << travel << 33.0 << false;
    // The rules ask for an obstacle called "other", which does not match the id "course-0", so the
    // item falls back to a plain can.
    QTest::newRow("named obstacle") << obstacle << QJsonObject{{"type", "travelSenior"}, {"obstacle", "other"}} << 33.0
                                    << false;
    QTest::newRow("not travel") << obstacle << QJsonObject{{"type", "relay"}} << 33.0 << false;
}

void ResetTest::movableItems()
{
    QFETCH(QJsonObject, item);
    QFETCH(QJsonObject, rules);
    QFETCH(double, radius);
    QFETCH(bool, travel);
    World world(testServices());
    // The zone in front is not movable and shifts the item to place 1 in the scene list.
    QVERIFY(world.loadScene(field({}, {QJsonObject{{"type", "zone"}}, item}, {{"courseRules", rules}})));
    QCOMPARE(world.items.size(), 1);
    // index refers to the scene's item list, not to world.items, where the same item is entry 0.
    QCOMPARE(world.items[0].index, 1);
    QCOMPARE(world.items[0].radius, radius);
    QCOMPARE(world.items[0].travelObstacle, travel);
    QCOMPARE(world.items[0].color, QColor("#e1e4ea"));
    QCOMPARE(world.items[0].heldBy, -1);
}

// Motion tracks are given in centimetres and stored in millimetres: max 50 becomes 500 and speed
// 20 becomes 200. The origin is the item's own position and heading 0 points along X.
void ResetTest::motion()
{
    auto can = [](double speed, double max) {
        return QJsonObject{{"type", "can"},
                           {"x", 300},
                           {"y", 400},
                           {"motion", QJsonObject{{"min", 0}, {"max", max}, {"speed", speed}, {"heading", 0}}}};
    };
    World world(testServices());
    QVERIFY(world.loadScene(field({}, {can(20, 50), can(150, 50), can(20, 0)})));
    const CourseItemState &m = world.items[0];
    QCOMPARE(m.motionOrigin, QPointF(300, 400));
    QCOMPARE(m.motionDirection, QPointF(1, 0));
    QCOMPARE(m.motionMin, 0.0);
    QCOMPARE(m.motionMax, 500.0);
    QCOMPARE(m.motionSpeed, 200.0);
    // A speed of 150 is not cut to some highest value; the item simply stays still.
    QCOMPARE(world.items[1].motionSpeed, 0.0);
    // Here min and max are both 0, so the track has no length and the speed is dropped as well.
    QCOMPARE(world.items[2].motionSpeed, 0.0);
    QCOMPARE(world.items[0].mass, 1.0);
    QCOMPARE(world.items[0].friction, 8.0);
}

// Centre line points and width are in centimetres too. From (10, 10) to (100, 10) the line runs
// from x 100 to 1000 at y 100; a width of 2 is 20 mm, so the band adds 10 on every side, ends
// included, which gives 90 to 1010 and 90 to 110.
void ResetTest::centreLine()
{
    World world(testServices());
    const QJsonObject rules{{"centerline", QJsonArray{QJsonArray{10, 10}, QJsonArray{100, 10}}}, {"lineWidth", 2}};
    QVERIFY(world.loadScene(field({}, {}, {{"courseRules", rules}})));
    const QRectF box = world.courseLinePath.boundingRect();
    QVERIFY(std::abs(box.left() - 90) < 0.1 && std::abs(box.right() - 1010) < 0.1);
    QVERIFY(std::abs(box.top() - 90) < 0.1 && std::abs(box.bottom() - 110) < 0.1);
    // A single point makes no line. Loading into the same world also proves that the path of the
    // previous scene is removed.
    QVERIFY(
        world.loadScene(field({}, {}, {{"courseRules", QJsonObject{{"centerline", QJsonArray{QJsonArray{1, 1}}}}}})));
    QVERIFY(world.courseLinePath.isEmpty());
}

// Reset tests the start pose against obstacles and sets the blocked flag per robot, so the one on
// the wall is blocked and the one at x 2000 is not.
void ResetTest::startOverlap()
{
    const QJsonArray wall{QJsonObject{{"type", "wall"}, {"x", 500}, {"y", 300}, {"width", 400}, {"height", 400}}};
    World world(testServices());
    QVERIFY(world.loadScene(field({robot(0), robot(1, {{"x", 2000}})}, wall)));
    QVERIFY(!world.robots[0].blocked); // a load does not test
    world.reset();
    QVERIFY(world.robots[0].blocked);
    QVERIFY(!world.robots[1].blocked);
    // A touch along an edge does not count.
    const QJsonArray edge{QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"width", 400}, {"height", 438}}};
    QVERIFY(world.loadScene(field({robot(0, {{"sensors", QJsonArray()}, {"y", 500}, {"x", 500}})}, edge)));
    world.reset();
    QVERIFY(!world.robots[0].blocked);
}

// The outline is built for the pose passed in, not for the robot's current one, so the robot
// standing at (500, 500) can be asked about (1000, 1000).
void ResetTest::robotOutline()
{
    World world(testServices());
    QVERIFY(world.loadScene(field(
        {robot(0), robot(1, {{"platform", "quelta"},
                             {"x", 1500},
                             {"sensors", QJsonArray{QJsonObject{{"port", 1}, {"type", "sonar"}, {"x", 300}}}}})})));
    const RobotRuntime &ev3 = world.robots[0];
    const QPainterPath at = world.robotPath(ev3, QPointF(1000, 1000), 90);
    // The body is 124 long and 164 wide; turned by 90 it spans 164 along X.
    QVERIFY(at.contains(QPointF(1000, 1000)));
    // Half of the 164 width is 82, so 70 from the centre is inside and 90 is outside.
    QVERIFY(at.contains(QPointF(1070, 1000)));
    QVERIFY(!at.contains(QPointF(1090, 1000)));
    // The touch sensor's body ends at its mount point 100 mm ahead.
    QVERIFY(at.contains(QPointF(1000, 1095)));
    // At 90 degrees ahead is +Y, so the sensor reaches y 1100; 1095 and 1105 bracket that end.
    QVERIFY(!at.contains(QPointF(1000, 1105)));
    // Sensors of Quelta robots take no part in the outline.
    const RobotRuntime &q = world.robots[1];
    // The sonar is mounted 300 ahead, so this point would be covered if its body counted.
    QVERIFY(!world.robotPath(q, q.position, 0).contains(q.position + QPointF(300, 0)));
    QCOMPARE(world.robotPolygons(q, q.position, 0).size(), world.robotPolygons(q, QPointF(), 0).size());
}

// One call to advance moves the whole time, judges once and emits one signal, however the physics
// divides the step.
void ResetTest::advanceSubStepsAndJudgesOnce()
{
    int judged = 0;
    int made = 0;
    double seenTime = -1;
    Services services = testServices();
    // The lambdas hold references to the counters, so the counters must outlive both worlds;
    // declaring them first ensures that.
    services.judgeFactory = [&] {
        ++made;
        return Services::Judge([&](World &w) {
            ++judged;
            seenTime = w.time();
        });
    };
    World world(services);
    QCOMPARE(made, 1);   // each world makes its own judge once
    QCOMPARE(judged, 1); // the constructor's load judges
    judged = 0;
    QSignalSpy advanced(&world, &World::advanced);
    world.advance(0.035);
    QCOMPARE(judged, 1);
    // The judge sees the clock after the full 0.035 s, not at a point part way through.
    QVERIFY(std::abs(seenTime - 0.035) < 1e-12);
    QCOMPARE(advanced.count(), 1);
    world.advance(5); // at most one second a call
    // Of the 5 seconds asked for, 1 is taken: 0.035 + 1 = 1.035. The rest is dropped, not saved
    // for the next call.
    QVERIFY(std::abs(world.time() - 1.035) < 1e-9);
    world.advance(0);
    world.advance(-1);
    world.advance(NAN);
    world.advance(INFINITY);
    // The count stays at the two real advances: zero, negative, NaN and infinite times return
    // without judging or signalling.
    QCOMPARE(judged, 2);
    QCOMPARE(advanced.count(), 2);

    World second(services);
    QCOMPARE(made, 2);
    // The second world calls the shared factory again, and its constructor's load adds one
    // judgement to the two before.
    QCOMPARE(judged, 3);
}

// Runs with a core application only; the painter paths and colours compared here need no window
// system.
QTEST_GUILESS_MAIN(ResetTest)
#include "tst_reset.moc"
