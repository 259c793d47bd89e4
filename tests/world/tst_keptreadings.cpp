// Distance readings are kept across edits that leave everything a beam can
// meet as it was. After each edit a world that read its sensors before must
// read what a fresh world loaded with the same scene reads.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QTest>

using namespace studio;

namespace {

// Robot 0 faces a wall 400 mm ahead; robot 1 stands beside the beam; a floor
// line lies under neither sensor.
QJsonObject scene()
{
    QJsonObject s = World::builtInScene(QStringLiteral("free"));
    QJsonArray robots;
    for (int i = 0; i < 2; ++i) {
        QJsonObject r = World::defaultEv3Robot(i);
        r.insert("x", 600);
        r.insert("y", 500 + 500 * i);
        r.insert("angle", 0);
        robots.append(r);
    }
    s.insert("robots", robots);
    // The edits below address these by position: 0 is the wall, 1 the line, 2 the ball. Add new
    // items at the end, or the switch moves the wrong one.
    s.insert("items",
             QJsonArray{
                 QJsonObject{{"type", "wall"}, {"x", 1100}, {"y", 300}, {"x2", 1100}, {"y2", 700}, {"width", 20}},
                 QJsonObject{{"type", "line"}, {"x", 1500}, {"y", 1300}, {"x2", 1900}, {"y2", 1300}, {"width", 25}},
                 QJsonObject{{"type", "ball"}, {"x", 1800}, {"y", 1000}, {"radius", 30}},
             });
    return s;
}

QJsonArray readings(const World &world)
{
    QJsonArray out;
    for (const QJsonValue &r : world.snapshot().value("robots").toArray())
        out.append(r.toObject().value("sensorValues"));
    return out;
}

// Reads port 2 of one robot. A missing robot, port or value falls through to -1, which fails the
// "greater than 0" check instead of passing for a reading.
double distance(const QJsonArray &readings, int robot)
{
    return readings.at(robot).toObject().value("2").toObject().value("value").toDouble(-1);
}

// The data table carries these as int, and the switch casts them back.
enum Edit {
    MoveLine,
    MoveWallNearer,
    RemoveWall,
    MoveBallIntoBeam,
    MoveOtherRobotIntoBeam,
    TurnRobot,
    TurnSensor,
    Realistic
};

} // namespace

class TestKeptReadings : public QObject
{
    Q_OBJECT

private slots:
    void readingsEqualFreshWorld_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("distanceChanges");
        QTest::newRow("move a floor line") << int(MoveLine) << false;
        QTest::newRow("move the wall nearer") << int(MoveWallNearer) << true;
        QTest::newRow("remove the wall") << int(RemoveWall) << true;
        QTest::newRow("move a ball into the beam") << int(MoveBallIntoBeam) << true;
        QTest::newRow("move the other robot into the beam") << int(MoveOtherRobotIntoBeam) << true;
        QTest::newRow("turn the robot") << int(TurnRobot) << true;
        QTest::newRow("turn its distance sensor") << int(TurnSensor) << true;
        QTest::newRow("realistic sensing") << int(Realistic) << true;
    }

    void readingsEqualFreshWorld()
    {
        QFETCH(int, edit);
        QFETCH(bool, distanceChanges);
        Services services = testServices();
        World world(services);
        QString error;
        QVERIFY2(world.loadScene(scene(), &error), qPrintable(error));
        // This first read gives the world something to keep. Without it the comparison further
        // down would set one first read against another and say nothing about kept values.
        const QJsonArray before = readings(world);
        // The value is in centimetres: 400 mm reads as about 40, so 60 is a loose upper bound.
        QVERIFY(distance(before, 0) > 0 && distance(before, 0) < 60);
        auto ok = [](const FieldEditResult &r) { return r.ok; };
        switch (Edit(edit)) {
        case MoveLine: QVERIFY(ok(world.apply(FieldEdit::moveItem(1, QPointF(-200, 40))))); break;
        case MoveWallNearer: QVERIFY(ok(world.apply(FieldEdit::moveItem(0, QPointF(-200, 0))))); break;
        case RemoveWall: QVERIFY(ok(world.apply(FieldEdit::removeItem(0)))); break;
        // Moves are offsets, not positions: from (1800, 1000) the ball goes to (900, 500), onto
        // the beam's axis at y = 500 and in front of the wall.
        case MoveBallIntoBeam: QVERIFY(ok(world.apply(FieldEdit::moveItem(2, QPointF(-900, -500))))); break;
        case MoveOtherRobotIntoBeam: QVERIFY(ok(world.apply(FieldEdit::setRobotPose(1, QPointF(950, 500), 90)))); break;
        case TurnRobot: QVERIFY(ok(world.apply(FieldEdit::setRobotPose(0, QPointF(600, 500), 180)))); break;
        // Qt's JSON values are copies, so the changed sensor goes back into its array, the array
        // into the robot, and so on up to the scene. Skip one level and updateScene gets the old
        // angle.
        case TurnSensor: {
            QJsonObject s = world.scene();
            QJsonArray robots = s.value("robots").toArray();
            QJsonObject r = robots.at(0).toObject();
            QJsonArray sensors = r.value("sensors").toArray();
            for (qsizetype i = 0; i < sensors.size(); ++i) {
                QJsonObject sensor = sensors.at(i).toObject();
                if (sensor.value("port").toInt() == 2)
                    sensor.insert("angle", 90);
                sensors.replace(i, sensor);
            }
            r.insert("sensors", sensors);
            robots.replace(0, r);
            s.insert("robots", robots);
            QVERIFY(world.updateScene(s));
            break;
        }
        case Realistic: {
            QJsonObject s = world.scene();
            // The flag moves nothing on the field, yet the reading has to change, so a kept
            // distance cannot depend on positions alone.
            s.insert("realistic", true);
            QVERIFY(world.updateScene(s));
            break;
        }
        }
        const QJsonArray after = readings(world);
        World fresh(services);
        // Loads the scene as the edited world itself reports it, so the two worlds differ only in
        // what they read before.
        QVERIFY2(fresh.loadScene(world.scene(), &error), qPrintable(error));
        QCOMPARE(after, readings(fresh));
        // Guards the comparison above, which an edit without effect would pass as well. For the
        // floor line it demands the opposite: the distance stays exactly as it was.
        QCOMPARE(distance(after, 0) != distance(before, 0), distanceChanges);
    }
};

QTEST_MAIN(TestKeptReadings)
#include "tst_keptreadings.moc"
