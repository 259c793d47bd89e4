// Physics sub-step: timing, motors, drives, items and distance sensing.

#include "TestServices.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// x and y are the top left corner here, so the left face of a wall lies at x itself.
QJsonObject wall(double x, double y, double w, double h)
{
    return QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

QJsonObject ball(double x, double y)
{
    return QJsonObject{{"type", "ball"}, {"x", x}, {"y", y}, {"radius", 25}};
}

// Replaces the items but keeps the built-in robots; the tests below rely on robot 0 being there.
QJsonObject freeScene(const QJsonArray &items)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("free"));
    scene.insert("items", items);
    return scene;
}

} // namespace

// Most tests set velocities or motor state straight into the world and advance it by steps small
// enough to work out by hand, so the tolerances can be tight.
class PhysicsTest : public QObject
{
    Q_OBJECT

private slots:
    void advanceSplitsTime_data()
    {
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("grows");
        QTest::addColumn<int>("emitted");
        // The signal counts calls, not sub-steps: one call gives one emission, however the time is
        // split.
        QTest::newRow("0.025") << 0.025 << 0.025 << 1;
        QTest::newRow("capped at 1 s") << 3.0 << 1.0 << 1;
        // Time must not move at all here, since the tolerance of 1e-12 is finer than the 1e-10
        // asked for, yet the signal is still sent. NaN, negative and zero steps send none.
        QTest::newRow("tiny") << 1e-10 << 0.0 << 1;
        QTest::newRow("nan") << double(NAN) << 0.0 << 0;
        QTest::newRow("negative") << -1.0 << 0.0 << 0;
        QTest::newRow("zero") << 0.0 << 0.0 << 0;
    }
    void advanceSplitsTime()
    {
        QFETCH(double, dt);
        QFETCH(double, grows);
        QFETCH(int, emitted);
        World world(testServices());
        QSignalSpy spy(&world, &World::advanced);
        world.advance(dt);
        QCOMPARE(spy.count(), emitted);
        QVERIFY(std::abs(world.time() - grows) < 1e-12);
    }

    void motorRunToTargetLandsExactly_data()
    {
        QTest::addColumn<bool>("brake");
        QTest::newRow("brake") << true;
        QTest::newRow("coast") << false;
    }
    // Both ways end with the encoder exactly on 360, power 0 and busy cleared. They differ in the
    // speed left over: ramped arrives at rest, the other is still turning.
    void motorRunToTargetLandsExactly()
    {
        QFETCH(bool, brake);
        World world(testServices());
        world.loadScene(freeScene({}));
        MotorState &m = world.robots[0].motors[0]; // port A: no drive side
        m.power = 50;
        m.busy = true;
        m.targetPosition = 360;
        m.ramped = brake;
        for (int i = 0; i < 200 && m.busy; ++i)
            world.advance(0.01);
        QCOMPARE(m.encoder, 360.0);
        QVERIFY(!m.busy);
        QCOMPARE(m.power, 0.0);
        if (brake)
            QCOMPARE(m.speed, 0.0);
        else
            QVERIFY(m.speed > 0);
    }

    void motorLagAndRates()
    {
        World world(testServices());
        world.loadScene(freeScene({}));
        MotorState &m = world.robots[0].motors[0];
        m.power = 50;
        world.advance(0.01);
        // One sub-step of first-order lag at 40 per second toward 525 deg/s.
        QVERIFY(std::abs(m.speed - 525 * (1 - std::exp(-0.4))) < 1e-9);
        // Power 50 means 525 degrees per second, or 10.5 per unit. The first sub-step reaches 1 -
        // exp(-0.4), about 33 % or 173; after one more second the remainder is negligible.
        world.advance(1.0);
        QVERIFY(std::abs(m.speed - 525) < 1e-6);
    }

    void motorConnection_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("connected");
        QJsonObject ev3 = World::defaultEv3Robot(0);
        QTest::newRow("ev3 A") << ev3 << 0 << true;
        QTest::newRow("ev3 E") << ev3 << 4 << false;
        QTest::newRow("negative") << ev3 << -1 << false;
        QJsonObject none = ev3;
        none.insert("motorTypes", QJsonObject{{"B", "none"}});
        QTest::newRow("type none") << none << 1 << false;
        QJsonObject spike{{"controller", "SPIKE"},
                          {"sensors", QJsonArray{QJsonObject{{"port", 3}, {"type", "color"}}}},
                          {"motorTypes", QJsonObject{{"C", "medium"}}}};
        // The sensor on port 3 takes the place of the motor listed for C (index 2). Port 2 counts
        // as connected although motorTypes does not mention it.
        QTest::newRow("spike sensor on 3") << spike << 2 << false;
        QTest::newRow("spike port 2") << spike << 1 << true;
    }
    void motorConnection()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(int, port);
        QFETCH(bool, connected);
        QCOMPARE(World::isMotorConnected(robot, port), connected);
    }

    void syncPairHoldsRatioAndEnds()
    {
        World world(testServices());
        world.loadScene(freeScene({}));
        RobotRuntime &r = world.robots[0];
        // Both motors get the same target, so with equal ratios they have to arrive together,
        // exactly on 180, and the pairing has to end by itself.
        for (int i : {1, 2}) {
            r.motors[i].speedControl = true;
            r.motors[i].busy = true;
            r.motors[i].targetPosition = 180;
        }
        r.motorSync = MotorSync{true, 1, 2, 1.0, 1.0, 0, 0, 300, true};
        world.advance(1.0);
        world.advance(0.02);
        QVERIFY(!r.motorSync.active);
        QCOMPARE(r.motors[1].encoder, 180.0);
        QCOMPARE(r.motors[2].encoder, 180.0);
    }

    void differentialTurnsInPlace()
    {
        World world(testServices());
        world.loadScene(freeScene({}));
        RobotRuntime &r = world.robots[0];
        const QPointF start = r.position;
        const double mmPerDegree = 56 * M_PI / 360;
        r.motors[1].power = 30;
        r.motors[1].busy = true;
        // Each wheel rolls 10 mm, in opposite directions, which takes about 20.5 degrees of motor
        // turn.
        r.motors[1].targetPosition = 10 / mmPerDegree;
        r.motors[2].power = -30;
        r.motors[2].busy = true;
        r.motors[2].targetPosition = -10 / mmPerDegree;
        for (int i = 0; i < 50; ++i)
            world.advance(0.02);
        // 20 mm of difference between the wheels over a track of 120 mm is 1/6 rad, or 9.549
        // degrees. The centre must not move.
        QVERIFY(std::abs(r.angle - 9.549296585513721) < 1e-9);
        QVERIFY(std::abs(r.position.x() - start.x()) < 1e-9 && std::abs(r.position.y() - start.y()) < 1e-9);
        QVERIFY(!r.blocked);
    }

    void differentialSlidesAlongWall()
    {
        World world(testServices());
        // The wall covers y 600 to 620 above the robot. One second of driving brings the robot
        // against it before the sliding itself is measured.
        world.loadScene(freeScene({wall(0, 600, 2400, 20)}));
        RobotRuntime &r = world.robots[0];
        r.angle = -45; // up and to the right, into the wall above
        r.motors[1].power = 60;
        r.motors[2].power = 60;
        for (int i = 0; i < 50; ++i)
            world.advance(0.02);
        const double y = r.position.y();
        const double x = r.position.x();
        world.advance(0.1);
        // Blocked does not mean standing still: the part of the motion along the wall goes on
        // while y stays fixed, and the place reached must itself be free.
        QVERIFY(r.blocked);
        QVERIFY(r.position.x() > x + 1);
        QVERIFY(std::abs(r.position.y() - y) < 1e-9);
        QVERIFY(!world.robotBlockedAt(r, r.position, r.angle));
    }

    void ballBouncesOffWall()
    {
        World world(testServices());
        // The ball's edge is at 999, 1 mm from the wall, and it would travel 3 mm in the step, so
        // the contact falls inside it.
        world.loadScene(freeScene({wall(1000, 0, 20, 1600), ball(974, 300)}));
        world.items[0].velocity = QPointF(300, 0);
        world.advance(0.01);
        // The step copies the list for its rollback: read the item afresh.
        const CourseItemState &b = world.items[0];
        // The bounce keeps 0.45 of the speed and reverses it, and rolling loss takes exp(-0.018):
        // 300 becomes about -132.6.
        QVERIFY(std::abs(b.velocity.x() + 0.45 * 300 * std::exp(-1.8 * 0.01)) < 1e-9);
        QVERIFY(std::abs(b.velocity.y()) < 1e-12);
        QVERIFY(b.position.x() + 25 <= 1000);
    }

    // A ball that would pass its first contact within one sub-step stops at
    // that contact: against a wall's face, a wall's corner, the field's
    // border.
    void blockedBallStopsAtItsContact_data()
    {
        QTest::addColumn<QJsonObject>("blocker");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("velocity");
        QTest::addColumn<QPointF>("contact");
        // A rect takes no part in collisions, so this row leaves the ball nothing but the border
        // to meet.
        const QJsonObject none{{"type", "rect"}, {"x", 10}, {"y", 10}, {"width", 5}, {"height", 5}};
        QTest::newRow("wall face") << wall(1000, 0, 20, 1600) << QPointF(950, 300) << QPointF(5000, 0)
                                   << QPointF(975, 300);
        // The corner at (1000, 310) lies 10 below the ball's path. Contact comes when the centre
        // is 25 away from it: sqrt(625 - 100) = 22.9 short of the wall, at x = 977.1.
        QTest::newRow("wall corner") << wall(1000, 310, 20, 400) << QPointF(950, 300) << QPointF(5000, 0)
                                     << QPointF(1000 - std::sqrt(625.0 - 100), 300);
        // The centre can drop 25, from 950 to 975; at a slope of 3 to 4 it moves 18.75 sideways
        // meanwhile, to x = 818.75.
        QTest::newRow("slanted onto a face")
            << wall(0, 1000, 2400, 20) << QPointF(800, 950) << QPointF(3000, 4000) << QPointF(800 + 25 * 0.75, 975);
        QTest::newRow("field border") << none << QPointF(2350, 300) << QPointF(5000, 0) << QPointF(2375, 300);
    }

    void blockedBallStopsAtItsContact()
    {
        QFETCH(QJsonObject, blocker);
        QFETCH(QPointF, start);
        QFETCH(QPointF, velocity);
        QFETCH(QPointF, contact);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(freeScene({blocker, ball(start.x(), start.y())}), &error), qPrintable(error));
        // Only the ball ends up in world.items, so index 0 is the ball although the blocker comes
        // first in the scene.
        QCOMPARE(world.items.size(), 1);
        world.items[0].velocity = velocity;
        world.advance(0.01);
        const QPointF at = world.items[0].position;
        QVERIFY2(pointLength(at - contact) < 1e-4,
                 qPrintable(QStringLiteral("(%1, %2)").arg(at.x(), 0, 'g', 12).arg(at.y(), 0, 'g', 12)));
        // Short of the contact, never past it.
        QVERIFY(dotProduct(contact - at, velocity) >= 0);
    }

    void ballPairImpulse()
    {
        World world(testServices());
        // The centres are 49 apart with radii of 25 each, so the balls overlap by 1 from the
        // start.
        world.loadScene(freeScene({ball(1000, 300), ball(1049, 300)}));
        world.items[0].velocity = QPointF(200, 0);
        world.advance(0.001);
        const CourseItemState &a = world.items[0];
        const CourseItemState &b = world.items[1];
        // For equal masses and a bounce of 0.45 the speeds divide as (1 - 0.45) / 2 to (1 + 0.45)
        // / 2. Taking their ratio cancels the rolling loss, which acts on both alike.
        QVERIFY(std::abs(a.velocity.x() / b.velocity.x() - 0.275 / 0.725) < 1e-9);
        // The pair is set 0.02 beyond the sum of the radii, so it no longer overlaps afterwards.
        QVERIFY(std::abs(b.position.x() - a.position.x() - 50.02) < 1e-9);
    }

    void coincidingItemsSeparate()
    {
        World world(testServices());
        // Equal centres give no direction to part in, and normalising a zero vector would yield
        // NaN. The pair has to separate along x instead, the second item to the right.
        world.loadScene(freeScene({ball(1000, 300), ball(1000, 300)}));
        world.advance(0.01);
        QVERIFY(std::abs(world.items[1].position.x() - world.items[0].position.x() - 50.02) < 1e-9);
    }

    void shuttleTurnsAtEnds()
    {
        World world(testServices());
        QJsonObject can{
            {"type", "can"},
            {"x", 1000},
            {"y", 300},
            {"motion",
             QJsonObject{{"min", 0}, {"max", 20}, {"speed", 10}, {"heading", 0}, {"originX", 100}, {"originY", 30}}}};
        world.loadScene(freeScene({can}));
        // The motion record counts in centimetres: speed 10 becomes 100 mm/s, and the path runs
        // from x = 1000 to 1200.
        QCOMPARE(world.items[0].motionSpeed, 100.0);
        world.advance(0.5);
        QVERIFY(world.items[0].velocity.x() > 99);
        world.advance(1.0);
        world.advance(0.5);
        world.advance(0.5);
        // 2.5 s at 100 mm/s make 250 mm: 200 out to the end and 50 back, hence 1150 and a negative
        // velocity.
        QVERIFY(std::abs(world.items[0].position.x() - 1150) < 1e-6);
        QVERIFY(world.items[0].velocity.x() < -99);
    }

    void robotPushesCan()
    {
        World world(testServices());
        world.loadScene(freeScene({QJsonObject{{"type", "can"}, {"x", 520}, {"y", 800}}}));
        RobotRuntime &r = world.robots[0];
        r.motors[1].power = 40;
        r.motors[2].power = 40;
        for (int i = 0; i < 25; ++i)
            world.advance(0.02);
        QVERIFY(world.items[0].position.x() > 520);
        QVERIFY(!r.blocked);
    }

    void itemPush_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("kicker");
        QTest::addColumn<QPointF>("pusherVelocity");
        QTest::addColumn<QPointF>("expected");
        // Along the push a kick multiplies the speed, by 1.55 for a ball and 1.12 for a can, while
        // plain pushing passes it on as it is. Sideways motion is passed on in part: 0.85 for a
        // ball, 0.35 for a can.
        QTest::newRow("kicked ball") << "ball" << true << QPointF(200, 0) << QPointF(310, 0);
        QTest::newRow("kicked can") << "can" << true << QPointF(200, 0) << QPointF(224, 0);
        QTest::newRow("pushed can") << "can" << false << QPointF(200, 0) << QPointF(200, 0);
        QTest::newRow("grazed ball") << "ball" << false << QPointF(0, 100) << QPointF(0, 85);
        QTest::newRow("grazed can") << "can" << false << QPointF(0, 100) << QPointF(0, 35);
    }
    void itemPush()
    {
        QFETCH(QString, type);
        QFETCH(bool, kicker);
        QFETCH(QPointF, pusherVelocity);
        QFETCH(QPointF, expected);
        World world(testServices());
        world.loadScene(freeScene({}));
        CourseItemState item;
        item.type = type;
        item.radius = 25;
        item.position = QPointF(1120, 300);
        const QPolygonF pusher(QList<QPointF>{{1000, 250}, {1100, 250}, {1100, 350}, {1000, 350}});
        QVERIFY(world.pushItem(item, {pusher}, pusherVelocity, QPointF(1050, 300), kicker, 0, 0.01));
        // The item reached 5 mm into the pusher's face at x = 1100. It is moved out to 1125 plus a
        // margin of 0.0001, so that it does not count as touching again.
        QVERIFY(std::abs(item.position.x() - 1125.0001) < 1e-9);
        QVERIFY(pointLength(item.velocity - expected) < 1e-9);
    }

    void robotBlockedByHeldCanRollsBack()
    {
        World world(testServices());
        QJsonObject scene = freeScene({QJsonObject{{"type", "can"}, {"x", 1160}, {"y", 800}}});
        QJsonObject first = World::defaultEv3Robot(0);
        first.insert("x", 1000);
        first.insert("y", 800);
        QJsonObject holder = World::defaultEv3Robot(1);
        holder.insert("x", 1400);
        holder.insert("y", 800);
        holder.insert("angle", 180);
        scene.insert("robots", QJsonArray{first, holder});
        QVERIFY(world.loadScene(scene));
        world.items[0].heldBy = 1;
        // The holder stands at 1400 and faces left, so 240 ahead of it is x = 1160, where the can
        // already lies. With matching numbers the hold does not make the can jump.
        world.items[0].holdOffset = QPointF(240, 0);
        RobotRuntime &r = world.robots[0];
        r.motors[1].power = 50;
        r.motors[2].power = 50;
        for (int i = 0; i < 50; ++i)
            world.advance(0.02);
        const QPointF stopped = r.position;
        world.advance(0.01);
        QVERIFY(r.blocked);
        // A held can cannot be pushed aside, so the step is undone: the position is exactly the
        // earlier one and the speeds are zero. The encoder keeps what the motor has turned.
        QCOMPARE(r.position, stopped);
        QCOMPARE(r.velocity, QPointF());
        QCOMPARE(r.angularRate, 0.0);
        QVERIFY(r.motors[1].encoder > 0);
        QCOMPARE(world.items[0].position, QPointF(1160, 800));
    }

    void sameInputsSameRun()
    {
        // Realistic sensing is switched on, so whatever variation it adds has to come out the same
        // in two worlds. Comparing 300 distances and the final pose exactly also catches a
        // difference that appears midway.
        auto run = [](World &world) {
            QJsonObject scene = World::builtInScene("maze");
            scene.insert("realistic", true);
            world.loadScene(scene);
            RobotRuntime &r = world.robots[0];
            r.motors[1].power = 60;
            r.motors[2].power = 45;
            QList<double> readings;
            const SensorDesc &sonar = world.descOf(r).sensors.at(1);
            for (int i = 0; i < 300; ++i) {
                world.advance(0.02);
                readings.append(world.measureDistance(r, sonar, 2550));
            }
            readings << r.position.x() << r.position.y() << r.angle << r.motors[1].encoder;
            return readings;
        };
        World a(testServices()), b(testServices());
        const QList<double> first = run(a);
        QCOMPARE(run(b), first);
        // Makes sure the run did something: two robots that never left x = 250 would agree as
        // well.
        QVERIFY(a.robots[0].blocked || a.robots[0].position.x() != 250);
    }

    void ultrasonicSeesSquareWall()
    {
        World world(testServices());
        world.loadScene(freeScene({wall(990, 0, 20, 1600)}));
        const RobotRuntime &r = world.robots[0];
        const SensorDesc &sonar = world.descOf(r).sensors.at(1);
        QCOMPARE(world.sensorPosition(r, sonar), QPointF(490, 800));
        QVERIFY(std::abs(world.measureDistance(r, sonar, 2550) - 500) < 1e-9);
        // 25 is the beam's angle in degrees away from the sensor's axis. The incidence is the
        // cosine of the angle to the wall's normal, 1 for a square hit.
        const BeamHit grazing = world.traceBeam(r, sonar, -1, 25, 2550);
        QVERIFY(grazing.hit);
        QVERIFY(std::abs(grazing.incidence - std::cos(25 * M_PI / 180)) < 1e-9);
    }

    void ultrasonicBlindZoneIsRepeatable()
    {
        World world(testServices());
        // The wall is 25 mm from the sonar at x = 490, too near for a true distance.
        world.loadScene(freeScene({wall(515, 0, 20, 1600)}));
        const RobotRuntime &r = world.robots[0];
        const SensorDesc &sonar = world.descOf(r).sensors.at(1);
        const double first = world.measureDistance(r, sonar, 2550);
        QCOMPARE(world.measureDistance(r, sonar, 2550), first);
        QVERIFY(first >= 0 && first < 2550);
        QSet<double> seen;
        for (int i = 0; i < 5; ++i) {
            // The reading varies with simulation time, not with the number of calls. The 0.01
            // keeps the samples off the multiples of 0.05, and one differing value among the five
            // is enough.
            world.simulationTime = 0.05 * i + 0.01;
            seen.insert(world.measureDistance(r, sonar, 2550));
        }
        QVERIFY(seen.size() > 1);
    }

    void touchContact()
    {
        World world(testServices());
        world.loadScene(freeScene({wall(560, 0, 20, 1600)}));
        const RobotRuntime &r = world.robots[0];
        const SensorDesc &touch = world.descOf(r).sensors.at(3);
        const QPointF tip = world.sensorPosition(r, touch);
        // The sensor reaches 8 mm beyond its tip. The expected result is worked out from the tip's
        // position, so the test holds whichever side of the wall's face at 560 that point falls
        // on.
        QCOMPARE(world.touchContact(r, touch), tip.x() + 8 >= 560);
    }
};

QTEST_GUILESS_MAIN(PhysicsTest)
#include "tst_physics.moc"
