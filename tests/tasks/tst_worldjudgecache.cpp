// The world adapter's short cuts: the engine's snapshot without sensor
// readings carries the same values as the world's snapshot, and cached
// outlines follow the robot.
#include "TestServices.h"
#include "tasks/TaskEngine.h"
#include "tasks/WorldJudge.h"
#include "world/World.h"

#include <QtTest>

using studio::TaskEngine;
using studio::World;
using studio::WorldJudgeView;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

QJsonObject fieldWith(const QJsonObject &robot)
{
    QJsonObject scene = World::builtInScene("line");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", QJsonArray{QJsonObject{{"type", "zone"}, {"id", "Z"}, {"kind", "rectangle"}, {"x", 0},
                                                 {"y", 0}, {"width", 1000}, {"height", 1000}},
                                     QJsonObject{{"type", "can"}, {"x", 700}, {"y", 700}},
                                     QJsonObject{{"type", "ball"}, {"id", "b"}, {"x", 900}, {"y", 300}}});
    return scene;
}

QJsonObject placed(QJsonObject robot)
{
    robot.insert("x", 500);
    robot.insert("y", 400);
    robot.insert("angle", 30);
    return robot;
}

} // namespace

class WorldJudgeCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void engineSnapshotValues_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        const QJsonObject ev3 = placed(World::defaultEv3Robot(1));
        QJsonObject car = ev3;
        car.insert("drive", QJsonObject{{"type", "car"}, {"initialSteeringAngle", 12}});
        QJsonObject quelta = ev3;
        quelta.insert("platform", "quelta");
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
        world.advance(0.05);
        const auto caches = studio::makeWorldJudgeCaches();
        WorldJudgeView view(world, *caches);
        const QJsonObject full = view.snapshot();
        const QJsonObject lean = view.engineSnapshot(QJsonObject{
            {"nodes", QJsonArray{TaskEngine::makeNode("constraint", {}, QJsonArray{TaskEngine::insideNode("robot1", "Z")})}}});
        QCOMPARE(lean.value("time"), full.value("time"));
        QCOMPARE(lean.value("items"), full.value("items"));
        const QJsonArray leanRobots = lean.value("robots").toArray();
        const QJsonArray fullRobots = full.value("robots").toArray();
        QCOMPARE(leanRobots.size(), fullRobots.size());
        for (qsizetype i = 0; i < leanRobots.size(); ++i) {
            const QJsonObject a = leanRobots.at(i).toObject();
            const QJsonObject b = fullRobots.at(i).toObject();
            for (const QString &key : QStringList{"x", "y", "angle", "motors", "mechanismAngle", "sourceId", "id",
                                                  "platform", "sensors", "drive", "mechanism"})
                QCOMPARE(a.value(key), b.value(key));
            QCOMPARE(a.value("car").toObject().value("steering"), b.value("car").toObject().value("steering"));
            for (auto it = a.begin(); it != a.end(); ++it)
                if (it.key() != "car")
                    QVERIFY2(b.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        // A tree that reads whole records gets the whole snapshot.
        const QJsonObject reading{{"nodes", QJsonArray{TaskEngine::makeNode(
                                      "event", {}, QJsonArray{TaskEngine::makeNode(
                                                       "condition", {}, QJsonArray{TaskEngine::makeNode(
                                                                            "objectState", {{"object", "robot1.sensorValues"}})})})}}};
        QVERIFY(TaskEngine::readsObjectRecords(reading));
        QCOMPARE(view.engineSnapshot(reading), full);
    }

    void outlinesFollowTheRobot()
    {
        World world(studio::testServices());
        QVERIFY(world.loadScene(fieldWith(placed(World::defaultEv3Robot(1)))));
        const auto caches = studio::makeWorldJudgeCaches();
        for (int round = 0; round < 3; ++round) {
            WorldJudgeView view(world, *caches);
            const studio::JudgeRobot robot = view.robot(0);
            const QPainterPath expected = world.robotPath(world.robots.first(), robot.position, robot.heading);
            QCOMPARE(view.robotPath(0, robot.position, robot.heading), expected);
            QCOMPARE(view.robotPath(0, robot.position, robot.heading), expected);
            const QPainterPath local = view.robotOutline()(view.snapshot().value("robots").toArray().at(0).toObject(),
                                                           0, 0, 0);
            QCOMPARE(local, world.robotPath(world.robots.first(), QPointF(0, 0), 0));
            world.robots.first().position += QPointF(40, 0);
            world.robots.first().angle += 15;
            world.robots.first().mechanismAngle += 10;
        }
    }
};

QTEST_GUILESS_MAIN(WorldJudgeCacheTest)
#include "tst_worldjudgecache.moc"
