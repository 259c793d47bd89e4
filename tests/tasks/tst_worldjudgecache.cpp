// The world adapter's short cuts: the engine's snapshot without sensor
// readings carries the same values as the world's snapshot, cached outlines
// follow the robot, and the referee's robots kept between calls stay those
// made afresh.
#include "TestServices.h"
#include "tasks/CourseReferee.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskEngineContext.h"
#include "tasks/WorldJudge.h"
#include "world/TaskEngineState.h"
#include "world/World.h"

#include <QtTest>

#include <bit>

using studio::TaskEngine;
using studio::World;
using studio::WorldJudgeView;

// Runs one world through several routes to the task engine and the referee and checks that they
// agree, mostly with the world's full JSON snapshot as the yardstick. The tests load a small field
// with one robot, set or change the runtime state directly, and then ask a WorldJudgeView for its
// answers. Where staleness matters, the caches live outside the loop and the view is made anew on
// each pass, so anything kept from the pass before meets a changed world. Data functions supply
// the robot or the change number, and the test of the same name without _data fetches them.
Q_DECLARE_METATYPE(QJsonObject)

namespace {

// Keeps the rest of the built-in "line" scene but replaces its robots and items, so object names
// in the tasks below refer to this set alone. The can is given no id, and a task further down uses
// prop1 next to b, the id given to the ball.
QJsonObject fieldWith(const QJsonObject &robot)
{
    QJsonObject scene = World::builtInScene("line");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", QJsonArray{QJsonObject{{"type", "zone"},
                                                 {"id", "Z"},
                                                 {"kind", "rectangle"},
                                                 {"x", 0},
                                                 {"y", 0},
                                                 {"width", 1000},
                                                 {"height", 1000}},
                                     QJsonObject{{"type", "can"}, {"x", 700}, {"y", 700}},
                                     QJsonObject{{"type", "ball"}, {"id", "b"}, {"x", 900}, {"y", 300}}});
    return scene;
}

// Takes the robot by value, so the caller's object stays as it was. x and y differ and the angle
// is not zero, so a swapped coordinate or a lost heading cannot compare equal by luck.
QJsonObject placed(QJsonObject robot)
{
    robot.insert("x", 500);
    robot.insert("y", 400);
    robot.insert("angle", 30);
    return robot;
}

// The placed EV3 robot and the same as a car drive.
std::pair<QJsonObject, QJsonObject> ev3AndCar()
{
    const QJsonObject ev3 = placed(World::defaultEv3Robot(1));
    // QJsonObject copies as a value, so replacing the drive in the copy leaves ev3 unchanged. The
    // pair then differs in the drive alone, and the non-zero steering angle keeps a lost value
    // from passing as zero.
    QJsonObject car = ev3;
    car.insert("drive", QJsonObject{{"type", "car"}, {"initialSteeringAngle", 12}});
    return {ev3, car};
}

} // namespace

class WorldJudgeCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void engineSnapshotValues_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        const auto [ev3, car] = ev3AndCar();
        QJsonObject quelta = ev3;
        quelta.insert("platform", "quelta");
        // The sensors list is emptied along with the platform change, so this row also covers a
        // robot record whose sensors array has no entries.
        quelta.insert("sensors", QJsonArray());
        QTest::newRow("ev3") << ev3;
        QTest::newRow("car") << car;
        QTest::newRow("quelta") << quelta;
    }

    void engineSnapshotValues()
    {
        QFETCH(QJsonObject, robot);
        World world(studio::testServices());
        QString error;
        QVERIFY2(world.loadScene(fieldWith(robot), &error), qPrintable(error));
        // Both snapshots are taken after this one step and nothing moves the world between them,
        // so any difference comes from how they are built.
        world.advance(0.05);
        const auto caches = studio::makeWorldJudgeCaches();
        WorldJudgeView view(world, *caches);
        const QJsonObject full = view.snapshot();
        // The tree holds a constraint with an inside node and no objectState node, so it does not
        // ask for whole robot records and the lean form is enough.
        const QJsonObject lean = view.engineSnapshot(QJsonObject{
            {"nodes",
             QJsonArray{TaskEngine::makeNode("constraint", {}, QJsonArray{TaskEngine::insideNode("robot1", "Z")})}}});
        QCOMPARE(lean.value("time"), full.value("time"));
        QCOMPARE(lean.value("items"), full.value("items"));
        const QJsonArray leanRobots = lean.value("robots").toArray();
        const QJsonArray fullRobots = full.value("robots").toArray();
        QCOMPARE(leanRobots.size(), fullRobots.size());
        for (qsizetype i = 0; i < leanRobots.size(); ++i) {
            const QJsonObject a = leanRobots.at(i).toObject();
            const QJsonObject b = fullRobots.at(i).toObject();
            // These keys must match in both directions: a key that only the full record holds
            // gives Undefined on the lean side and fails. A key missing from both passes, which
            // lets one list serve all three robots.
            for (const QString &key : QStringList{"x", "y", "angle", "motors", "mechanismAngle", "sourceId", "id",
                                                  "platform", "sensors", "drive", "mechanism"})
                QCOMPARE(a.value(key), b.value(key));
            // For a robot without a car record both sides yield Undefined here, so the line holds
            // for the other rows as well.
            QCOMPARE(a.value("car").toObject().value("steering"), b.value("car").toObject().value("steering"));
            // This direction catches extra or altered members of the lean record. Members found
            // only in the full record are allowed, and car is left out because just its steering
            // has to agree.
            for (auto it = a.begin(); it != a.end(); ++it)
                if (it.key() != "car")
                    QVERIFY2(b.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        // A tree that reads whole records gets the whole snapshot.
        const QJsonObject reading{
            {"nodes",
             QJsonArray{TaskEngine::makeNode(
                 "event", {},
                 QJsonArray{TaskEngine::makeNode(
                     "condition", {},
                     QJsonArray{TaskEngine::makeNode("objectState", {{"object", "robot1.sensorValues"}})})})}}};
        QVERIFY(TaskEngine::readsObjectRecords(reading));
        QCOMPARE(view.engineSnapshot(reading), full);
    }

    // Trees whose objectState nodes read only members the light records
    // hold get the light snapshot, and judge it as the whole one.
    void objectStateMembers_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("unit");
        // The expected answer of readsObjectRecords for a task reading this object. It also
        // decides whether the typed objects are tried, since they are compared only for rows where
        // it is false.
        QTest::addColumn<bool>("whole");
        QTest::newRow("x") << "robot1.x"
                           << "" << false;
        QTest::newRow("y in cm") << "robot1.y"
                                 << "cm" << false;
        QTest::newRow("rotation") << "robot1.rotation"
                                  << "" << false;
        QTest::newRow("angle") << "robot1.angle"
                               << "" << false;
        QTest::newRow("time") << "robot1.time"
                              << "" << false;
        QTest::newRow("motor") << "robot1.motors.0"
                               << "" << false;
        QTest::newRow("motors") << "robot1.motors"
                                << "" << false;
        QTest::newRow("mechanism angle") << "robot1.mechanismAngle"
                                         << "" << false;
        // The name r exists only through the aliases entry of the task built in the test, so this
        // row needs the alias resolved before the member is judged.
        QTest::newRow("alias x") << "r.x"
                                 << "" << false;
        QTest::newRow("ball x") << "b.x"
                                << "" << false;
        QTest::newRow("whole robot") << "robot1"
                                     << "" << true;
        // A numbered part does not by itself make a read light: motors.0 above is served by the
        // light record, while encoders.0 calls for the whole one.
        QTest::newRow("encoders") << "robot1.encoders.0"
                                  << "" << true;
        QTest::newRow("sensor values") << "robot1.sensorValues"
                                       << "" << true;
        QTest::newRow("screen width") << "robot1.screenWidth"
                                      << "" << true;
        // A dot with nothing after it names no member, and is expected to count as a read of the
        // whole record.
        QTest::newRow("empty member") << "robot1."
                                      << "" << true;
    }

    void objectStateMembers()
    {
        QFETCH(QString, object);
        QFETCH(QString, unit);
        QFETCH(bool, whole);
        World world(studio::testServices());
        QJsonObject robot = placed(World::defaultEv3Robot(1));
        QVERIFY(world.loadScene(fieldWith(robot)));
        // Power and mechanism angle are set by hand before the step, so the motor and mechanism
        // rows read something other than values left from loading.
        world.robots.first().motors[0].power = 35;
        world.robots.first().mechanismAngle = 12.5;
        world.advance(0.05);
        // The value is the condition of one event and stored by another.
        const QJsonObject read = TaskEngine::makeNode("objectState", {{"object", object}});
        const QJsonObject store = TaskEngine::makeNode("setter", {{"name", "v"}}, QJsonArray{read});
        // The storing event has a constant true condition, so the setter does not depend on
        // whether the value read would itself count as true. A value of zero could otherwise keep
        // v from being stored.
        const QJsonObject always = TaskEngine::makeNode("bool", {{"value", true}});
        const auto event = [](const QString &id, const QJsonObject &condition, const QJsonArray &triggers) {
            return TaskEngine::makeNode("event", {{"id", id}, {"dropsOnFire", false}},
                                        QJsonArray{TaskEngine::makeNode("condition", {}, QJsonArray{condition}),
                                                   TaskEngine::makeNode("triggers", {}, triggers)});
        };
        QJsonObject task{{"aliases", QJsonObject{{"r", "robot1"}}},
                         {"nodes", QJsonArray{event("read", read, {}), event("store", always, QJsonArray{store})}}};
        if (!unit.isEmpty())
            task.insert("coordinateUnit", unit);
        QCOMPARE(TaskEngine::readsObjectRecords(task), whole);
        // The task goes into a local copy of the scene, and the world keeps the scene it loaded.
        QJsonObject scene = world.scene();
        scene.insert("task", task);
        const auto caches = studio::makeWorldJudgeCaches();
        WorldJudgeView view(world, *caches);
        // Each route carries its own state from step to step. With one shared object, an
        // evaluation would start from what another had just written, and the comparison of states
        // would prove nothing.
        QJsonObject leanState;
        QJsonObject fullState;
        QJsonObject typedState;
        // The world stands still during these passes. What changes is the state handed on, so the
        // later passes compare evaluations that start from earlier results instead of from an
        // empty state.
        for (int step = 0; step < 3; ++step) {
            const QJsonObject lean = TaskEngine::evaluate(scene, view.engineSnapshot(task), leanState);
            const QJsonObject full = TaskEngine::evaluate(scene, view.snapshot(), fullState);
            QCOMPARE(lean, full);
            QCOMPARE(leanState, fullState);
            if (!whole) {
                // Typed robots and props serve every member a light record holds.
                QCOMPARE(TaskEngine::evaluate(scene, view.engineObjects(), typedState), full);
                QCOMPARE(typedState, fullState);
            }
        }
        // Guards against an empty success: if no event had fired, all the comparisons above could
        // match without the value ever being read.
        QVERIFY(fullState.value("variables").toObject().contains("v"));
    }

    // The view's typed robots and props judge as the world's snapshot, for
    // each kind of robot and prop and whatever changes between the calls.
    void engineObjectsAsTheSnapshot_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        // The number selects a case of the switch in the test, and names below must keep the same
        // order. Number 6, the travel obstacle, has no case of its own and runs through default.
        QTest::addColumn<int>("change");
        const auto [ev3, car] = ev3AndCar();
        QJsonObject quelta = ev3;
        quelta.insert("platform", "quelta");
        quelta.insert("sensors", QJsonArray());
        QJsonObject named = ev3;
        named.insert("sourceId", "lead");
        const char *names[] = {"pose", "negative zero", "motors", "mechanism", "steering", "props", "travel obstacle"};
        // Seven changes for two robots give 14 rows, and the two rows after the loop bring the
        // total to 16.
        for (int change = 0; change < 7; ++change) {
            QTest::addRow("ev3, %s", names[change]) << ev3 << change;
            QTest::addRow("car, %s", names[change]) << car << change;
        }
        QTest::addRow("quelta, pose") << quelta << 0;
        // This robot has sourceId "lead" while the task still addresses it as robot1, so both
        // routes must settle that name in the same way.
        QTest::addRow("named, props") << named << 5;
    }

    void engineObjectsAsTheSnapshot()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(int, change);
        World world(studio::testServices());
        QVERIFY(world.loadScene(fieldWith(robot)));
        world.advance(0.05);
        const auto n = [](const QString &tag, const QJsonObject &attrs = {}, const QJsonArray &children = {}) {
            return TaskEngine::makeNode(tag, attrs, children);
        };
        const auto event = [&](const QString &id, const QJsonObject &condition, const QJsonArray &triggers) {
            return n("event", {{"id", id}, {"dropsOnFire", false}},
                     QJsonArray{n("condition", {}, QJsonArray{condition}), n("triggers", {}, triggers)});
        };
        const auto store = [&](const QString &name, const QJsonObject &value) {
            return n("setter", {{"name", name}}, QJsonArray{value});
        };
        const QJsonObject always = n("bool", {{"value", true}});
        // The first four events test zone membership and standstill, each storing a flag when it
        // fires. The last fires on a constant and stores values that are read, among them the
        // count for the zone, so differences in numbers show up in the variables too.
        const QJsonObject task{
            {"nodes",
             QJsonArray{event("robot in", TaskEngine::insideNode("robot1", "Z"), QJsonArray{store("in", always)}),
                        event("can in", TaskEngine::insideNode("prop1", "Z"), QJsonArray{store("can", always)}),
                        event("ball in", TaskEngine::insideNode("b", "Z"), QJsonArray{store("ball", always)}),
                        event("rest", n("stationary", {{"objectId", "robot1"}, {"regionId", "Z"}, {"seconds", 1}}),
                              QJsonArray{store("rest", always)}),
                        event("read", always,
                              QJsonArray{store("x", n("objectState", {{"object", "robot1.x"}})),
                                         store("m", n("objectState", {{"object", "robot1.motors"}})),
                                         store("a", n("objectState", {{"object", "robot1.mechanismAngle"}})),
                                         store("bx", n("objectState", {{"object", "b.y"}})),
                                         store("n", n("count", {{"regionId", "Z"}}))})}}};
        // The typed objects stand in for light records only, so a task that needed whole records
        // would make the comparison below meaningless.
        QVERIFY(!TaskEngine::readsObjectRecords(task));
        QJsonObject scene = world.scene();
        scene.insert("task", task);
        // Made once for all six steps, while the view is made anew in each. A cache that missed
        // one of the changes below would therefore give an old answer on the next step.
        const auto caches = studio::makeWorldJudgeCaches();
        QJsonObject fullState;
        studio::TaskEngineState typedState;
        for (int step = 0; step < 6; ++step) {
            studio::RobotRuntime &r = world.robots.first();
            const double sign = step % 2 ? -1 : 1;
            switch (change) {
            case 0:
                // x swings by 240 out and back while y gains 130 each time. Over six steps that is
                // 780 in y and 210 degrees of turn, so the robot meets the zone in many poses.
                r.position += QPointF(240 * sign, 130);
                r.angle += 35;
                break;
            case 1:
                // Negative zero equals positive zero under ==, so a test for change by plain
                // comparison cannot tell them apart. The bit comparison at the end of the step
                // can.
                r.position = QPointF(-0.0, step % 2 ? -0.0 : 600);
                r.angle = -0.0;
                break;
            // Step 0 gives motor 0 a power of 40, step 1 gives motor 1 -0.005, step 2 gives motor
            // 0 0.005 and step 3 gives motor 1 -40. Tiny and large powers thus mix, and the moving
            // flag compared below must agree for them.
            case 2: r.motors[step % 2].power = step % 3 ? 0.005 * sign : 40 * sign; break;
            case 3: r.mechanismAngle = 30 * step - 45; break;
            // The six steps give 0, -10, 20, -0.0, 10 and -20. At step 3 the product is 10 * -1 *
            // 0, a negative zero, and adding it to -0.0 keeps the sign.
            case 4: r.steering = -0.0 + 10 * sign * (step % 3); break;
            case 5:
                // The shift at an odd step is the reverse of the one before it, so the props go
                // back and forth between two places.
                for (studio::CourseItemState &item : world.items)
                    item.position += QPointF(-300 * sign, 250 * sign);
                break;
            default:
                // Steps 0 to 2 give obstacle false, true, true with radius 40, 240, 40 and x 1050,
                // 1000, 950. The flag repeats after three steps and the radius after two, so the
                // two meet in different pairs.
                for (studio::CourseItemState &item : world.items) {
                    item.travelObstacle = step % 3 != 0;
                    item.radius = 40 + 200 * (step % 2);
                    item.position = QPointF(1050 - 50 * step, 960);
                }
            }
            // Time is moved by hand because advance would also let the simulation alter the values
            // just set. Six evaluations 0.4 apart span 2 seconds, more than the 1 second the
            // stationary node asks for.
            world.simulationTime += 0.4;
            WorldJudgeView view(world, *caches);
            const QJsonObject full = TaskEngine::evaluate(scene, view.snapshot(), fullState, view.robotOutline());
            // The memo goes to the typed run alone, so the reference result cannot depend on
            // anything the memo keeps.
            const QJsonObject typed =
                TaskEngine::evaluate(scene, view.engineObjects(), typedState, view.robotOutline(), view.engineMemo());
            QCOMPARE(typed, full);
            QCOMPARE(typedState.toJson(), fullState);
            // What each object's outline and standstill are made of, to the bit.
            QJsonObject unused;
            const QJsonObject snapshot = view.snapshot();
            const studio::TaskEngine::Objects objects = view.engineObjects();
            const auto a = studio::taskengine::loadTaskContext(scene, snapshot, unused);
            const auto b = studio::taskengine::loadTaskContext(scene, objects, unused);
            QCOMPARE(b.records.size(), a.records.size());
            // The size check above must come first: QCOMPARE leaves the test on a mismatch, which
            // keeps the index valid for both lists.
            for (size_t i = 0; i < a.records.size(); ++i) {
                const auto &u = a.records[i];
                const auto &v = b.records[i];
                // QCOMPARE on doubles allows a small tolerance and takes 0.0 and -0.0 as equal.
                // Comparing the bits as integers demands the very same number, including the sign
                // of zero.
                for (const auto &[p, q] : {std::pair{u.x, v.x},
                                           {u.y, v.y},
                                           {u.angle, v.angle},
                                           {u.radius, v.radius},
                                           {u.steering, v.steering},
                                           {u.mechanismAngle, v.mechanismAngle}})
                    QCOMPARE(std::bit_cast<quint64>(q), std::bit_cast<quint64>(p));
                QCOMPARE(v.moving, u.moving);
            }
        }
        QVERIFY2(fullState.value("variables").toObject().contains("n"),
                 qPrintable(fullState.value("reason").toString()));
    }

    // Compares outlines from the view with paths the world works out directly, both at the robot's
    // pose and at the origin. The caches outlive the rounds, so the second and third meet entries
    // made before the robot moved.
    void outlinesFollowTheRobot()
    {
        World world(studio::testServices());
        QVERIFY(world.loadScene(fieldWith(placed(World::defaultEv3Robot(1)))));
        const auto caches = studio::makeWorldJudgeCaches();
        for (int round = 0; round < 3; ++round) {
            WorldJudgeView view(world, *caches);
            const studio::JudgeRobot robot = view.robot(0);
            const QPainterPath expected = world.robotPath(world.robots.first(), robot.position, robot.heading);
            // Asked twice on purpose: the first call may have to build the path, and the second
            // may be answered from what the first left behind. Both must equal the world's path.
            QCOMPARE(view.robotPath(0, robot.position, robot.heading), expected);
            QCOMPARE(view.robotPath(0, robot.position, robot.heading), expected);
            const QPainterPath local =
                view.robotOutline()(view.snapshot().value("robots").toArray().at(0).toObject(), 0, 0, 0);
            QCOMPARE(local, world.robotPath(world.robots.first(), QPointF(0, 0), 0));
            // Made after the checks, so they take effect in the next round. The move and turn
            // alter the placed path, while the outline at the origin can change only through the
            // mechanism.
            world.robots.first().position += QPointF(40, 0);
            world.robots.first().angle += 15;
            world.robots.first().mechanismAngle += 10;
        }
    }

    // The referee's robots stay those made afresh whatever changed since the
    // last call: their records are those of the world's snapshot, and the
    // pose they hand the referee is the one their record holds.
    void refereeRobotsAfterChanges_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<int>("change");
        const auto [ev3, car] = ev3AndCar();
        // The index is the case number in the test. "nothing" is 7 and reaches default, and
        // steering is 8, added after the loop for the car alone.
        const char *names[] = {"x", "y", "angle", "pose", "negative zero", "blocked", "mechanism", "nothing"};
        for (int change = 0; change < 8; ++change) {
            QTest::addRow("ev3, %s", names[change]) << ev3 << change;
            QTest::addRow("car, %s", names[change]) << car << change;
        }
        QTest::addRow("car, steering") << car << 8;
    }

    void refereeRobotsAfterChanges()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(int, change);
        World world(studio::testServices());
        QVERIFY(world.loadScene(fieldWith(robot)));
        const auto caches = studio::makeWorldJudgeCaches();
        // The change comes before the first view too, so round 0 fills the caches and rounds 1 and
        // 2 show whether they follow. For "negative zero" and "nothing" the later rounds leave the
        // state the same, which covers reuse without a change.
        for (int round = 0; round < 3; ++round) {
            studio::RobotRuntime &r = world.robots.first();
            switch (change) {
            case 0: r.position.rx() += 0.6; break;
            case 1: r.position.ry() -= 2.5; break;
            // A very small turn must still reach the record, so a cache may not treat nearly equal
            // poses as the same.
            case 2: r.angle += 0.01; break;
            case 3:
                r.position += QPointF(1, 1);
                r.angle -= 3;
                break;
            case 4:
                r.position = QPointF(-0.0, 0.0);
                r.angle = -0.0;
                break;
            case 5: r.blocked = !r.blocked; break;
            case 6: r.mechanismAngle += 5; break;
            case 8: r.steering += 2; break;
            default: break;
            }
            WorldJudgeView view(world, *caches);
            const QList<studio::RefereeRobot> kept = view.refereeSnapshot().robots;
            // New caches in each round make the second list free of anything carried over, which
            // is what the kept list is measured against.
            const auto freshCaches = studio::makeWorldJudgeCaches();
            WorldJudgeView fresh(world, *freshCaches);
            const QList<studio::RefereeRobot> made = fresh.refereeSnapshot().robots;
            QCOMPARE(kept.size(), 1);
            QCOMPARE(made.size(), 1);
            const QJsonObject record = kept.at(0).record();
            QCOMPARE(record, made.at(0).record());
            // The whole record has to equal the freshly made one, but only these six members are
            // held against the world's snapshot.
            const QJsonObject full = world.snapshot().value("robots").toArray().at(0).toObject();
            for (const char *key : {"x", "y", "angle", "blocked", "mechanismAngle", "car"})
                QCOMPARE(record.value(key), full.value(key));
            const studio::course::detail::RobotPose &pose = kept.at(0).pose();
            // The expected pose is worked out from the record itself, so a pose that was updated
            // without its record, or the reverse, fails here. Bits are compared so that a negative
            // zero in one and not the other counts as a difference.
            const studio::course::detail::RobotPose expected = studio::course::detail::robotPose(record);
            QCOMPARE(pose.key, expected.key);
            QCOMPARE(std::bit_cast<quint64>(pose.point.x()), std::bit_cast<quint64>(expected.point.x()));
            QCOMPARE(std::bit_cast<quint64>(pose.point.y()), std::bit_cast<quint64>(expected.point.y()));
            QCOMPARE(std::bit_cast<quint64>(pose.degrees), std::bit_cast<quint64>(expected.degrees));
            QCOMPARE(std::bit_cast<quint64>(pose.radians), std::bit_cast<quint64>(expected.radians));
        }
    }

    // A referee that reads the JSON snapshot, judging a world: its robot
    // records carry what the world's own snapshot says of the pose and
    // state, its items are the snapshot's and its time counts earlier relay
    // attempts.
    void plainRefereeReadsTheWorldsRecords_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        const auto [ev3, car] = ev3AndCar();
        QTest::newRow("ev3") << ev3;
        QTest::newRow("car") << car;
    }

    // Installs a referee callback that keeps the JSON snapshot it is given, runs judgeWorld once
    // and compares that snapshot with the world's own.
    void plainRefereeReadsTheWorldsRecords()
    {
        QFETCH(QJsonObject, robot);
        World world(studio::testServices());
        QVERIFY(world.loadScene(fieldWith(robot)));
        world.advance(0.05);
        // Set after the step, so advance cannot alter them again, and chosen away from zero and
        // false so that a member left at its default shows.
        studio::RobotRuntime &r = world.robots.first();
        r.blocked = true;
        r.mechanismAngle = 17.5;
        r.steering = -6;
        r.position += QPointF(0.25, -0.5);
        world.relayTimeOffset = 2;
        QJsonObject seen;
        studio::TaskJudge judge;
        // The callback writes into seen, which is declared before judge and so outlives it. If it
        // were never called, seen would stay empty and the time check would fail, since the offset
        // alone makes 2000.
        judge.setCourseReferee([&seen](const QJsonObject &, const QJsonObject &snapshot, QJsonObject &) {
            seen = snapshot;
            return QJsonObject();
        });
        const QJsonObject full = world.snapshot();
        const auto caches = studio::makeWorldJudgeCaches();
        studio::judgeWorld(world, judge, *caches);
        // The offset is added in seconds before the change to milliseconds: a simulation time of
        // 0.05 gives (0.05 + 2) * 1000 = 2050.
        QCOMPARE(seen.value("time").toDouble(), (world.simulationTime + 2) * 1000);
        QCOMPARE(seen.value("items"), full.value("items"));
        const QJsonArray robots = seen.value("robots").toArray();
        QCOMPARE(robots.size(), 1);
        const QJsonObject record = robots.at(0).toObject();
        const QJsonObject expected = full.value("robots").toArray().at(0).toObject();
        for (const char *key :
             {"x", "y", "angle", "blocked", "mechanismAngle", "car", "id", "name", "sensors", "drive"})
            QCOMPARE(record.value(key), expected.value(key));
    }
};

// Runs under a QCoreApplication, so no display is needed; the painter paths compared here are
// plain geometry.
QTEST_GUILESS_MAIN(WorldJudgeCacheTest)
#include "tst_worldjudgecache.moc"
