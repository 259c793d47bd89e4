// Run control, scene options, robot edits, buttons and the touch debounce.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace studio;

// Exercises a World built from testServices() by writing its public state directly (robots,
// taskResult, simulationTime, courseState), calling one operation and comparing the fields and
// signal counts that result. Each test function builds its own World, so nothing carries over from
// one test to the next. Slots ending in _data fill a table, and Qt Test runs the slot of the same
// name once per row with QFETCH reading the columns. Signal spies are created after the setup they
// should ignore, because the counts are exact.
class RunControlTest : public QObject
{
    Q_OBJECT

private slots:
    void stopRobotsSilencesAndKeepsPoses()
    {
        World world(testServices());
        QJsonObject scene = World::builtInScene("free");
        // Three robots are loaded so that the sound count below can tell one signal per robot from
        // one signal per call.
        scene.insert("robots",
                     QJsonArray{World::defaultEv3Robot(0), World::defaultEv3Robot(1), World::defaultEv3Robot(2)});
        QVERIFY(world.loadScene(scene));
        // The reference points into world.robots, so it must be taken after loadScene has filled
        // that list.
        RobotRuntime &r = world.robots[0];
        r.motors[1].power = 50;
        r.motors[1].busy = true;
        // A distant target with power on leaves a command to cancel. Without it the busy, power
        // and speed checks would prove nothing.
        r.motors[1].targetPosition = 1000;
        world.advance(0.1);
        // Pose and encoder are saved after the step, so the comparison shows that stopping neither
        // moves the robot nor resets its encoder.
        const QPointF pose = r.position;
        const double encoder = r.motors[1].encoder;
        QSignalSpy sounds(&world, &World::soundStopped);
        QSignalSpy advanced(&world, &World::advanced);
        world.stopRobots();
        QCOMPARE(sounds.count(), 3);
        // Stopping sends one advanced for the whole call, however many robots are silenced.
        QCOMPARE(advanced.count(), 1);
        QVERIFY(!r.motors[1].busy);
        QCOMPARE(r.motors[1].power, 0.0);
        QCOMPARE(r.motors[1].speed, 0.0);
        QCOMPARE(r.motors[1].until, -1.0);
        QCOMPARE(r.position, pose);
        QCOMPARE(r.motors[1].encoder, encoder);
    }

    void relayQueries_data()
    {
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("operatorStop");
        QTest::newRow("empty") << QJsonObject() << false << false << false;
        // Only this row allows an operator stop: the version is 5.3, the status is running and the
        // result is not finished.
        QTest::newRow("5.3 running") << QJsonObject{{"relayVersion", "5.3"}, {"status", "running"}} << false << false
                                     << true;
        QTest::newRow("5.3 finished") << QJsonObject{{"relayVersion", "5.3"}, {"finished", true}, {"status", "done"}}
                                      << false << true << false;
        // Both finished and running are set, yet all three answers are false, because the relay
        // queries do not accept version 5.2.
        QTest::newRow("other version") << QJsonObject{{"relayVersion", "5.2"},
                                                      {"finished", true},
                                                      {"status", "running"}}
                                       << false << false << false;
        // restartRequired is honoured without any relayVersion in the result.
        QTest::newRow("restart") << QJsonObject{{"restartRequired", true}} << true << false << false;
    }
    void relayQueries()
    {
        QFETCH(QJsonObject, result);
        QFETCH(bool, restart);
        QFETCH(bool, finished);
        QFETCH(bool, operatorStop);
        World world(testServices());
        // Assigned after construction, so the queries read exactly this row's object.
        world.taskResult = result;
        QCOMPARE(world.restartRequired(), restart);
        QCOMPARE(world.relayFinished(), finished);
        QSignalSpy advanced(&world, &World::advanced);
        QCOMPARE(world.stopRelayByOperator(), operatorStop);
        // A refused stop must stay silent as well as return false.
        QCOMPARE(advanced.count(), operatorStop ? 1 : 0);
        QCOMPARE(world.courseState.value("relayOperatorStop").toBool(), operatorStop);
        // The operator's stop is recorded in courseState only; judgeMemory must not get a copy.
        QVERIFY(!world.judgeMemory.contains("relayOperatorStop"));
    }

    void restartRelayCarriesJudgedTime()
    {
        World world(testServices());
        QSignalSpy advanced(&world, &World::advanced);
        // Without restartRequired in taskResult the call does nothing, which the zero signal count
        // confirms.
        world.restartRelay();
        QCOMPARE(advanced.count(), 0);
        world.simulationTime = 40;
        world.relayTimeOffset = 2.5;
        world.taskResult = QJsonObject{{"restartRequired", true}};
        world.courseState = QJsonObject{{"keep", 1}, {"reason", "x"}, {"previous", 2}, {"relayRestartRequired", true}};
        world.restartRelay();
        QCOMPARE(advanced.count(), 1);
        QCOMPARE(world.simulationTime, 0.0);
        // The elapsed 40 s are added to the old offset, 2.5 + 40 = 42.5, while the clock returns
        // to 0. Offset plus clock therefore stays the same across the restart.
        QCOMPARE(world.relayTimeOffset, 42.5);
        // The reason, previous and restart keys are dropped, and keys that do not belong to the
        // restart survive.
        QCOMPARE(world.courseState, (QJsonObject{{"keep", 1}}));
    }

    void placeRobotStoresRemainder_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("stored");
        // The stored angles agree with an IEEE remainder by 360, where ties go to the even
        // multiple: 540 / 360 = 1.5 rounds to 2, giving 540 - 720 = -180, while 900 / 360 = 2.5
        // also rounds to 2, giving 900 - 720 = 180. A plain wrap to one half-open range could not
        // return both signs.
        QTest::newRow("540") << 540.0 << -180.0;
        QTest::newRow("900") << 900.0 << 180.0;
        QTest::newRow("190") << 190.0 << -170.0;
    }
    void placeRobotStoresRemainder()
    {
        QFETCH(double, angle);
        QFETCH(double, stored);
        World world(testServices());
        QSignalSpy advanced(&world, &World::advanced);
        QVERIFY(world.placeRobot(0, QPointF(700, 600), angle));
        QCOMPARE(world.robot(0).value("startPose").toObject().value("angle").toDouble(), stored);
        // Repeating the placement returns false and sends no second signal, even where the angle
        // passed in (540) differs from the stored one (-180).
        QVERIFY(!world.placeRobot(0, QPointF(700, 600), angle));
        QCOMPARE(advanced.count(), 1);
        // A coordinate that is not a number, one that is too large and an unknown robot id are
        // each refused by the return value.
        QVERIFY(!world.placeRobot(0, QPointF(NAN, 600), 0));
        QVERIFY(!world.placeRobot(0, QPointF(2e6, 600), 0));
        QVERIFY(!world.placeRobot(7, QPointF(10, 10), 0));
    }

    void addRobotIdsAndPlaces()
    {
        World world(testServices());
        QJsonObject scene = World::builtInScene("free");
        scene.insert("robots",
                     QJsonArray{World::defaultEv3Robot(0), World::defaultEv3Robot(1), World::defaultEv3Robot(3)});
        QVERIFY(world.loadScene(scene));
        // The gap at id 2 is not filled: new ids continue at 4 and run up to 8.
        QCOMPARE(world.addRobot(QJsonObject()), 4);
        QCOMPARE(world.robot(4).value("x").toDouble(), 1500.0);
        QCOMPARE(world.addRobot(QJsonObject()), 5);
        QCOMPARE(world.robot(5).value("y").toDouble(), 600.0);
        QCOMPARE(world.addRobot(QJsonObject()), 6);
        QCOMPARE(world.addRobot(QJsonObject()), 7);
        QCOMPARE(world.addRobot(QJsonObject()), 8);
        QCOMPARE(world.robots.size(), 8);
        // Eight robots is the limit, as it is when loading a scene, and -1 reports that no robot
        // was added.
        QCOMPARE(world.addRobot(QJsonObject()), -1);
        QVERIFY(world.removeRobot(8));
        QVERIFY(!world.removeRobot(8));
        QString error;
        QVERIFY(!world.applyRobotConstruction(42, QJsonObject(), &error));
        QCOMPARE(error, QStringLiteral("Робот не найден."));
    }

    void addRobotTakesStartPlace()
    {
        World world(testServices());
        QJsonObject scene = World::builtInScene("free");
        scene.insert("robots", QJsonArray{World::defaultEv3Robot(0), World::defaultEv3Robot(1)});
        // Start places are matched by position in the list. The first two entries stand for the
        // robots already present, so the added third robot takes the last one.
        scene.insert("robotStarts",
                     QJsonArray{QJsonObject{}, QJsonObject{},
                                QJsonObject{{"x", 120}, {"y", 80}, {"angle", "90"}, {"sourceId", "s3"}}});
        QVERIFY(world.loadScene(scene));
        const int id = world.addRobot(QJsonObject());
        QCOMPARE(world.robot(id).value("x").toDouble(), 120.0);
        QCOMPARE(world.robot(id).value("y").toDouble(), 80.0);
        // The angle is given as text, and text is not converted to a number, so the robot starts
        // at 0 rather than 90.
        QCOMPARE(world.robot(id).value("angle").toDouble(), 0.0);
        QCOMPARE(world.robot(id).value("sourceId").toString(), QStringLiteral("s3"));
    }

    void buttonsCountPressesAndReleases()
    {
        World world(testServices());
        world.setButtonState(0, 2, true);
        // Pressing a button that is already down must not count again, so the total below stays at
        // 1.
        world.setButtonState(0, 2, true);
        world.setButtonState(0, 2, false);
        world.setButtonState(0, 64, true);
        const RobotRuntime &r = world.robots[0];
        // The button argument is a bit mask and the counters are indexed by bit: 2 = 1 << 1, hence
        // index 1.
        QCOMPARE(r.buttonPressCounts[1], 1);
        QCOMPARE(r.buttonReleaseCounts[1], 1);
        QCOMPARE(r.buttons, 64);
        // Mask 64 is held in buttons but must not be counted at index 5 or 0.
        QCOMPARE(r.buttonPressCounts[5] + r.buttonPressCounts[0], 0);
    }

    void touchDebounce_data()
    {
        QTest::addColumn<double>("pressMs");
        QTest::addColumn<int>("bumps");
        // A contact of 15 ms is filtered out, while one of 30 ms is long enough to count as a
        // bump.
        QTest::newRow("15 ms press") << 15.0 << 0;
        QTest::newRow("30 ms press") << 30.0 << 1;
    }
    void touchDebounce()
    {
        QFETCH(double, pressMs);
        QFETCH(int, bumps);
        World world(testServices());
        QJsonObject scene = World::builtInScene("free");
        scene.insert("items",
                     QJsonArray{QJsonObject{{"type", "wall"}, {"x", 1000}, {"y", 0}, {"width", 20}, {"height", 1600}}});
        QVERIFY(world.loadScene(scene));
        RobotRuntime &r = world.robots[0];
        const SensorDesc &touch = world.descOf(r).sensors.at(3);
        const QPointF tip = world.sensorPosition(r, touch);
        // Shifts the robot along x by the distance from the sensor tip to the wall's near face at
        // x = 1000, so the tip just meets the wall.
        const QPointF touching = r.position + QPointF(1000 - tip.x(), 0);
        const QPointF free = r.position;
        // Sets clock and position by hand and calls the debounce directly, so no simulation step
        // moves the robot or adds samples of its own.
        auto at = [&](double ms, const QPointF &p) {
            world.simulationTime = ms / 1000;
            r.position = p;
            world.updateTouchDebounce(r);
        };
        at(0, touching);
        // Contact is sampled again at the end of the press before the release at the same instant.
        // The last call, 30 ms later, gives the release time to settle.
        at(pressMs, touching);
        at(pressMs, free);
        at(pressMs + 30, free);
        QCOMPARE(r.touchBumps[3], bumps);
        QVERIFY(!r.touchPressed[3]);
    }

    void optionsWriteTheScene()
    {
        World world(testServices());
        QSignalSpy changed(&world, &World::sceneChanged);
        QSignalSpy advanced(&world, &World::advanced);
        world.setRealistic(true);
        world.setWear(140);
        // Neither NaN nor 0 on a field without dirt may send advanced; the value 30 does.
        world.setFieldDirt(NAN);
        world.setFieldDirt(0);
        QCOMPARE(advanced.count(), 0);
        world.setFieldDirt(30);
        QCOMPARE(advanced.count(), 1);
        world.setRobotWear(0, -5);
        // Six setters have run but only four changes are signalled, because the first two dirt
        // calls change nothing.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(world.scene().value("realistic").toBool(), true);
        // Wear is limited to 0 to 100, so 140 is stored as 100 and the robot's -5 below as 0.
        QCOMPARE(world.scene().value("wear").toDouble(), 100.0);
        QCOMPARE(world.robot(0).value("wear").toDouble(), 0.0);
        // Robot wear has to reach the scene document as well as the robot's own description, or
        // saving the scene would lose it.
        QCOMPARE(world.scene().value("robots").toArray().at(0).toObject().value("wear").toDouble(), 0.0);
    }
};

// Runs with a core application and no window system. The moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RunControlTest)
#include "tst_runcontrol.moc"
