// Car drive, steering, grippers and kickers, and the Arduino Uno robot.

#include "TestServices.h"
#include "world/World.h"

#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// Port letters map to motor indices, A to 0 and B to 1: the tests drive with motors[1] and steer
// with motors[0]. driveExtra goes in last and can replace the defaults.
QJsonObject carRobot(const QJsonObject &driveExtra = {})
{
    QJsonObject robot = World::defaultEv3Robot(0);
    QJsonObject drive{{"type", "car"}, {"tractionPort", "B"}, {"steeringPort", "A"}, {"tractionRatio", 1}};
    for (auto it = driveExtra.begin(); it != driveExtra.end(); ++it)
        drive.insert(it.key(), it.value());
    robot.insert("drive", drive);
    robot.insert("x", 1000);
    robot.insert("y", 800);
    robot.insert("sensors", QJsonArray());
    return robot;
}

QJsonObject unoRobot()
{
    QJsonObject robot = createArduinoUnoRobot(0);
    robot.insert("id", 0);
    return robot;
}

// Replaces the robots and items of the built-in scene. On failure it prints the loader's reason,
// since the QVERIFY around the call would only report false.
bool load(World &world, const QJsonObject &robot, const QJsonArray &items = {})
{
    QJsonObject scene = World::builtInScene("free");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", items);
    QString error;
    const bool ok = world.loadScene(scene, &error);
    if (!ok)
        qWarning() << error;
    return ok;
}

} // namespace

class MechanismsTest : public QObject
{
    Q_OBJECT

private slots:
    void carReachesAndLosesSpeed()
    {
        World world(testServices());
        QVERIFY(load(world, carRobot()));
        RobotRuntime &r = world.robots[0];
        // 500 mm/s at the wheel: degrees per second = 500 / (56 pi / 360).
        r.motors[1].speedControl = true;
        // The wheel rolls 0.4887 mm per degree, so this comes to about 1023 degrees per second.
        r.motors[1].commandedSpeed = 500 / (56 * M_PI / 360);
        // Gives the car a clear run: at no more than 500 mm/s it covers less than 500 mm in the
        // second that follows, so it must not end up blocked.
        r.position = QPointF(300, 800);
        world.advance(1.0); // the motor settles within 0.2 s, the car at 1000 mm/s^2
        QVERIFY(!r.blocked);
        QVERIFY(std::abs(r.carSpeed - 500) < 1);
        r.motors[1].commandedSpeed = 0;
        double stoppedAfter = -1;
        // Finds the first of up to 40 steps of 10 ms after which the speed is exactly 0. If there
        // is none, stoppedAfter stays -1 and the check below fails.
        for (int i = 1; i <= 40 && stoppedAfter < 0; ++i) {
            world.advance(0.01);
            if (r.carSpeed == 0)
                stoppedAfter = i * 0.01;
        }
        // At the 1000 mm/s^2 used for speeding up, stopping from 500 mm/s would take 0.5 s.
        // Allowing 0.3 s demands stronger braking, about 1670 mm/s^2 or more.
        QVERIFY(stoppedAfter > 0 && stoppedAfter <= 0.3);
        QCOMPARE(r.carYaw, 0.0);
    }

    void carAccelerationLimit()
    {
        World world(testServices());
        QVERIFY(load(world, carRobot()));
        RobotRuntime &r = world.robots[0];
        r.motors[1].speedControl = true;
        // Asks for 1000 mm/s, ten times what 0.1 s can give, so the limit decides the speed and
        // not the command.
        r.motors[1].commandedSpeed = 1000 / (56 * M_PI / 360);
        world.advance(0.1);
        // 1000 mm/s^2 at most: 0.1 s gives at most 100 mm/s.
        QVERIFY(r.carSpeed <= 100 + 1e-9);
        // Catches a car that hardly moves, which the upper bound alone would accept.
        QVERIFY(r.carSpeed > 50);
    }

    void steeringStopsAtItsLimit()
    {
        World world(testServices());
        QVERIFY(load(world, carRobot()));
        RobotRuntime &r = world.robots[0];
        r.motors[0].busy = true;
        r.motors[0].power = 30;
        // The target of 50 lies beyond the steering's stop at 35. The encoder halts together with
        // the steering, and as the target is not reached the motor stays busy.
        r.motors[0].targetPosition = 50;
        for (int i = 0; i < 100; ++i)
            world.advance(0.01);
        QVERIFY(std::abs(r.steering - 35) < 1e-9);
        QVERIFY(r.steeringBlocked);
        QVERIFY(std::abs(r.motors[0].encoder - 35) < 1e-9);
        QVERIFY(r.motors[0].busy);
    }

    void gripperClosesAndHoldsBall()
    {
        World world(testServices());
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("x", 1000);
        robot.insert("y", 800);
        robot.insert("sensors", QJsonArray());
        robot.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
        const QJsonObject ball{{"type", "ball"}, {"x", 1000 + 62 + 40}, {"y", 800}, {"radius", 25}};
        QVERIFY(load(world, robot, {ball}));
        RobotRuntime &r = world.robots[0];
        r.motors[0].power = 30;
        for (int i = 0; i < 200; ++i)
            world.advance(0.01);
        // heldBy is the index of the holding robot, or -1 for a free item.
        QCOMPARE(world.items[0].heldBy, 0);
        // Staying below the joint limit shows that the ball stopped the jaws, not the end of their
        // travel.
        QVERIFY(r.mechanismAngle < World::gripperJointLimit(r.robot.value("mechanism").toObject()));
        const double angle = r.mechanismAngle;
        world.advance(0.1);
        // The motor still has power 30 here; a held ball keeps the jaws at exactly the same angle.
        QCOMPARE(r.mechanismAngle, angle);
        // Driving carries it; opening lets it go.
        r.motors[1].power = 30;
        r.motors[2].power = 30;
        world.advance(0.5);
        QVERIFY(world.items[0].position.x() > 1110);
        r.motors[0].power = -30;
        world.advance(0.2);
        QCOMPARE(world.items[0].heldBy, -1);
    }

    void gripperGrabsWhereItStands_data()
    {
        QTest::addColumn<bool>("bodyAgainstWall");
        QTest::newRow("free") << false;
        QTest::newRow("body overlapping a wall") << true;
    }
    // Runs twice. The first world closes the jaws from open and notes their angle and the ball's
    // place; the second starts from there, so a single 10 ms step has to take the ball although
    // the jaws have no way left to close.
    void gripperGrabsWhereItStands()
    {
        QFETCH(bool, bodyAgainstWall);
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("x", 1000);
        robot.insert("y", 800);
        robot.insert("sensors", QJsonArray());
        robot.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
        QJsonObject ball{{"type", "ball"}, {"x", 1000 + 62 + 40}, {"y", 800}, {"radius", 25}};
        // Where the jaws close on the ball in the open.
        double closedAt = 0;
        {
            World world(testServices());
            QVERIFY(load(world, robot, {ball}));
            world.robots[0].motors[0].power = 30;
            for (int i = 0; i < 200 && world.items[0].heldBy < 0; ++i)
                world.advance(0.01);
            QCOMPARE(world.items[0].heldBy, 0);
            closedAt = world.robots[0].mechanismAngle;
            ball.insert("x", world.items[0].position.x());
            ball.insert("y", world.items[0].position.y());
        }
        // The gripper starts there, the ball free between its jaws.
        robot.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}, {"initialAngle", closedAt}});
        QJsonArray items{ball};
        // The wall covers x 900 to 960 and y 700 to 900 and reaches into the body of the robot at
        // x = 1000. That overlap must not keep the jaws from taking the ball.
        if (bodyAgainstWall)
            items.append(QJsonObject{{"type", "wall"}, {"x", 900}, {"y", 700}, {"width", 60}, {"height", 200}});
        World world(testServices());
        QVERIFY(load(world, robot, items));
        // Loading grabs nothing, even with the jaws already at the ball; it takes a step with the
        // motor powered.
        QCOMPARE(world.items[0].heldBy, -1);
        world.robots[0].motors[0].power = 30;
        world.advance(0.01);
        QCOMPARE(world.items[0].heldBy, 0);
        QCOMPARE(world.robots[0].mechanismBlocked, true);
    }

    void kickerHitsBall()
    {
        World world(testServices());
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("x", 1000);
        robot.insert("y", 800);
        robot.insert("sensors", QJsonArray());
        robot.insert("mechanism", QJsonObject{{"type", "kicker"}, {"port", "A"}, {"ratio", 1}});
        QVERIFY(load(world, robot));
        RobotRuntime &r = world.robots[0];
        // Find where the arm sweeps: put the ball just ahead of the arm tip.
        const QList<QPolygonF> arm = world.mechanismOutline(r);
        QVERIFY(!arm.isEmpty());
        QRectF box;
        for (const QPolygonF &p : arm)
            box = box.isNull() ? p.boundingRect() : box.united(p.boundingRect());
        QJsonObject scene = world.scene();
        // y grows downwards, so bottom() is the arm's largest y. A ball of radius 25 centred 26
        // below it leaves a gap of 1 mm, and the arm has to move before it can touch.
        scene.insert("items", QJsonArray{QJsonObject{
                                  {"type", "ball"}, {"x", box.right() - 5}, {"y", box.bottom() + 26}, {"radius", 25}}});
        QVERIFY(world.loadScene(scene));
        // Looked up again instead of using r, because loading the scene may have replaced the
        // robots that r refers to.
        world.robots[0].motors[0].power = 100;
        for (int i = 0; i < 30 && world.items[0].velocity.isNull(); ++i)
            world.advance(0.01);
        QVERIFY(!world.items[0].velocity.isNull());
        QVERIFY(world.items[0].velocity.y() > 0);
    }

    void queltaLineFollower_data()
    {
        QTest::addColumn<QJsonArray>("readings");
        QTest::addColumn<int>("sign"); // of left power minus right power
        QTest::newRow("even") << QJsonArray{50, 50, 50, 50, 50, 50, 50} << 0;
        // Low readings mark the line and the list runs from left to right. With the line at the
        // right end the robot has to turn right, so the left wheel gets more power.
        QTest::newRow("line on the right") << QJsonArray{100, 100, 100, 100, 100, 0, 0} << 1;
        QTest::newRow("line on the left") << QJsonArray{0, 0, 100, 100, 100, 100, 100} << -1;
        // 2 is no direction: it marks the row without readings, where both powers have to stay as
        // they were.
        QTest::newRow("no module") << QJsonArray{} << 2;
    }
    void queltaLineFollower()
    {
        QFETCH(QJsonArray, readings);
        QFETCH(int, sign);
        Services services = testServices();
        // Stands in for the line module: it answers on port 3 alone, the port that lineFollow
        // names below, and holds its own copy of the readings.
        services.queltaLineReader = [readings](const World &, const RobotRuntime &, int port) {
            return port == 3 ? readings : QJsonArray();
        };
        World world(services);
        QJsonObject robot = createQueltaRobot("T2", "t2-standard", 0);
        robot.insert("x", 1000);
        robot.insert("y", 800);
        QVERIFY(load(world, robot));
        RobotRuntime &r = world.robots[0];
        const int left = portIndex(r.robot.value("leftPort"));
        const int right = portIndex(r.robot.value("rightPort"));
        QVERIFY(left >= 0 && right >= 0);
        // 7 serves as a marker. It differs from the follower's speed of 40, so finding it
        // afterwards shows that the powers were left alone.
        r.motors[size_t(left)].power = 7;
        r.motors[size_t(right)].power = 7;
        r.devices.insert("lineFollow", QJsonObject{{"port", 3}, {"speed", 40}, {"color", "black"}});
        world.advance(0.01);
        // Stored powers carry the mounting and reversal signs. Undoing them makes l and rr
        // positive for forward on both sides; the sport motor sign applies to the left one only.
        const double mount = hasSportMotors(r.robot) ? -1 : 1;
        const double l = r.motors[size_t(left)].power * mount * (r.robot.value("reverseLeft").toBool() ? -1 : 1);
        const double rr = r.motors[size_t(right)].power * (r.robot.value("reverseRight").toBool() ? -1 : 1);
        if (sign == 2) {
            QCOMPARE(r.motors[size_t(left)].power, 7.0);
            QCOMPARE(r.motors[size_t(right)].power, 7.0);
        } else {
            // What the correction adds to one side it takes from the other, so the sum stays 2 *
            // 40 = 80 however far the line is off.
            QCOMPARE(l + rr, 80.0);
            QCOMPARE(l > rr ? 1 : (l < rr ? -1 : 0), sign);
        }
        world.stopRobots();
        QVERIFY(!r.devices.contains("lineFollow"));
    }

    void arduinoFrames_data()
    {
        QTest::addColumn<QJsonArray>("motors");
        QTest::addColumn<QJsonArray>("servos");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("claw");
        QTest::addColumn<double>("lift");
        // Motor 150 is cut to 100, and servo 2 to 1, which is the full lift of 55.576.
        QTest::newRow("clamped") << QJsonArray{150, -250} << QJsonArray{0.5, 2} << 100.0 << 13.751 << 55.576;
        // A frame with the wrong number of motors or servos is dropped as a whole: power stays 0
        // and both targets stay at -1, the value before a servo is first set.
        QTest::newRow("three motors") << QJsonArray{1, 2, 3} << QJsonArray{0.5, 0.5} << 0.0 << -1.0 << -1.0;
        QTest::newRow("one servo") << QJsonArray{1, 2} << QJsonArray{0.5} << 0.0 << -1.0 << -1.0;
        // A servo entry that is not a number leaves its own target alone, while the other entry,
        // 0, is still applied.
        QTest::newRow("servo not a number") << QJsonArray{"x", 20} << QJsonArray{"keep", 0} << 0.0 << -1.0 << 0.0;
    }
    void arduinoFrames()
    {
        QFETCH(QJsonArray, motors);
        QFETCH(QJsonArray, servos);
        QFETCH(double, left);
        QFETCH(double, claw);
        QFETCH(double, lift);
        World world(testServices());
        QVERIFY(load(world, unoRobot()));
        world.applyArduinoFrame(0, motors, servos);
        const RobotRuntime &r = world.robots[0];
        QCOMPARE(r.motors[0].power, left);
        QVERIFY(std::abs(r.unoClawTarget - claw) < 1e-9);
        QVERIFY(std::abs(r.unoLiftTarget - lift) < 1e-9);
    }

    void arduinoLiftMovesAtServoRate()
    {
        World world(testServices());
        QVERIFY(load(world, unoRobot()));
        // The lift target is 0.1 * 55.576 = 5.5576. At 1.8 degrees per 10 ms the lift passes 1.8,
        // 3.6 and 5.4, then lands on the target in the fourth step and must not overshoot in those
        // that follow.
        world.applyArduinoFrame(0, QJsonArray{0, 0}, QJsonArray{"none", 0.1});
        RobotRuntime &r = world.robots[0];
        world.advance(0.01);
        QVERIFY(std::abs(r.liftAngle - 1.8) < 1e-9);
        for (int i = 0; i < 10; ++i)
            world.advance(0.01);
        QVERIFY(std::abs(r.liftAngle - 5.5576) < 1e-9);
    }

    void arduinoInputs()
    {
        World world(testServices());
        QJsonObject robot = unoRobot();
        robot.insert("x", 1000);
        robot.insert("y", 800);
        robot.insert("angle", 0);
        // The distance sensor sits 44.76 mm ahead of the centre, so the wall is 300 mm from it;
        // the input reports metres, hence 0.3 below.
        QVERIFY(load(
            world, robot,
            {QJsonObject{{"type", "wall"}, {"x", 1000 + 44.76 + 300}, {"y", 0}, {"width", 20}, {"height", 1600}}}));
        const QJsonObject in = world.arduinoInputs(0);
        const QJsonObject pins = world.robots[0].robot.value("arduinoPins").toObject();
        // Luminance of the floor colour (250, 250, 248) as a percentage, about 97.98. A line
        // sensor without a pin has to read 0 instead.
        const double expected = 100 * (0.2126 * 250 + 0.7152 * 250 + 0.0722 * 248) / 255;
        const QJsonArray line = in.value("line").toArray();
        QCOMPARE(line.size(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY(std::abs(line.at(i).toDouble() - (lineSensorPin(pins, i).isEmpty() ? 0 : expected)) < 1e-6);
        if (hasUltrasonicPins(pins))
            QVERIFY(std::abs(in.value("distance").toDouble() - 0.3) < 1e-6);
        else
            QCOMPARE(in.value("distance").toDouble(), 0.0);
        // An index without a robot gives an empty object, and so does a world into which no scene
        // was loaded.
        QVERIFY(world.arduinoInputs(5).isEmpty());
        World other(testServices());
        QVERIFY(other.arduinoInputs(0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(MechanismsTest)
#include "tst_mechanisms.moc"
