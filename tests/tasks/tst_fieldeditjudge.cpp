// Typed field edits under the studio's judge: after every move of a drag the
// world equals one loaded afresh with the scene it now holds (the snapshot,
// the floor and reflectance images, the judge's result and state), whether
// the edited item is plain, named by the task, a zone moved under the robot,
// a course item or a line under the colour sensor, and whatever the task.

#include "TestServices.h"
#include "tasks/CompetitionRules.h"
#include "tasks/TaskEngine.h"
#include "world/World.h"

#include <QJsonArray>
#include <QtTest>

using namespace studio;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

enum { PlainRect, NamedRect, Finish, Can, Wall, Line, Ball };

Services judgedServices()
{
    Services s = testServices();
    installCompetitionRules(s);
    return s;
}

QJsonObject field()
{
    QJsonObject s = World::builtInScene("free");
    s.insert("fieldDirt", 20);
    s.insert("items",
             QJsonArray{
                 QJsonObject{
                     {"type", "rect"}, {"x", 1500}, {"y", 900}, {"width", 120}, {"height", 80}, {"color", "#aa3333"}},
                 QJsonObject{{"type", "rect"},
                             {"id", "mark"},
                             {"x", 200},
                             {"y", 1300},
                             {"width", 60},
                             {"height", 60},
                             {"color", "#3333aa"}},
                 QJsonObject{{"type", "zone"},
                             {"id", "finish"},
                             {"kind", "rectangle"},
                             {"x", 1800},
                             {"y", 700},
                             {"width", 400},
                             {"height", 400}},
                 QJsonObject{{"type", "can"}, {"x", 900}, {"y", 500}},
                 QJsonObject{{"type", "wall"}, {"x", 800}, {"y", 700}, {"width", 20}, {"height", 400}},
                 QJsonObject{{"type", "line"},
                             {"x", 100},
                             {"y", 1200},
                             {"x2", 900},
                             {"y2", 1200},
                             {"strokeWidth", 30},
                             {"color", "#141414"}},
                 QJsonObject{{"type", "ball"}, {"id", "b1"}, {"x", 1000}, {"y", 1300}, {"radius", 25}},
             });
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 300);
    robot.insert("y", 900);
    s.insert("robots", QJsonArray{robot});
    return s;
}

// The task panel's task: reach the finish zone within a minute.
QJsonObject reachTask(const QJsonObject &scene)
{
    const QJsonObject builder{
        {"version", 1},
        {"title", "Finish"},
        {"order", "sequence"},
        {"limit", 60},
        {"timeout", "fail"},
        {"steps",
         QJsonArray{QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "finish"}, {"points", 10}}}},
        {"violations", QJsonArray()},
        {"finish", QJsonObject{{"mode", "all"}, {"robot", "robot1"}, {"region", ""}}}};
    QStringList errors;
    QJsonObject task = TaskEngine::buildFromSteps(builder, scene, &errors);
    task.insert("builder", builder);
    task.insert("kind", "custom");
    return task;
}

QJsonObject withTask(const QString &kind)
{
    QJsonObject scene = field();
    QJsonObject task;
    if (kind == u"finish") {
        task = QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}};
    } else {
        task = reachTask(scene);
        if (kind == u"record") {
            // The robot's whole record, sensor readings among them, kept at the start.
            QJsonArray nodes = task.value("nodes").toArray();
            nodes.append(TaskEngine::makeNode(
                "init", {},
                QJsonArray{TaskEngine::makeNode(
                    "setter", QJsonObject{{"name", "start"}},
                    QJsonArray{TaskEngine::makeNode("objectState", QJsonObject{{"object", "robot1"}})})}));
            task.insert("nodes", nodes);
        }
    }
    scene.insert("task", task);
    return scene;
}

// Every member of the world an edit may leave behind.
void compareWorlds(World &world, World &fresh)
{
    QCOMPARE(world.snapshot(), fresh.snapshot());
    QVERIFY(world.floorImage == fresh.floorImage);
    QVERIFY(world.reflectanceImage == fresh.reflectanceImage);
    QCOMPARE(world.taskResult, fresh.taskResult);
    QCOMPARE(world.taskEngineState.toJson(), fresh.taskEngineState.toJson());
    QCOMPARE(world.judgeMemory, fresh.judgeMemory);
    QCOMPARE(world.courseState, fresh.courseState);
    QCOMPARE(world.items.size(), fresh.items.size());
    for (qsizetype i = 0; i < world.items.size(); ++i)
        QCOMPARE(world.items[i].position, fresh.items[i].position);
    QCOMPARE(world.obstaclePaths, fresh.obstaclePaths);
}

} // namespace

class FieldEditJudgeTest : public QObject
{
    Q_OBJECT

private slots:
    void dragMatchesAFreshLoad_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("step");
        QTest::addColumn<int>("moves");
        for (const char *task : {"reach", "record", "finish"}) {
            auto row = [&](const char *what, int index, QPointF step, int moves) {
                QTest::addRow("%s: %s", what, task) << QString::fromLatin1(task) << index << step << moves;
            };
            row("plain item", PlainRect, {20, 4}, 6);
            row("named item", NamedRect, {30, -10}, 6);
            row("zone under the robot", Finish, {-100, 0}, 16);
            row("can", Can, {0, 40}, 6);
            row("wall toward the robot", Wall, {-40, 0}, 6);
            row("line under the colour sensor", Line, {0, -40}, 8);
            row("named ball", Ball, {-40, 0}, 6);
        }
    }
    void dragMatchesAFreshLoad()
    {
        QFETCH(QString, task);
        QFETCH(int, index);
        QFETCH(QPointF, step);
        QFETCH(int, moves);
        World world(judgedServices());
        QVERIFY(world.loadScene(withTask(task)));
        for (int k = 0; k < moves; ++k) {
            const FieldEditResult result = world.apply(FieldEdit::moveItem(index, step));
            QVERIFY2(result.ok, qPrintable(result.error));
            World fresh(judgedServices());
            QVERIFY(fresh.loadScene(world.scene()));
            compareWorlds(world, fresh);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after move %1").arg(k + 1)));
        }
    }

    // The zone moved under the robot changes what the judge says, so the
    // rows above see a judge that must follow the edit.
    void zoneUnderTheRobotChangesTheResult()
    {
        World world(judgedServices());
        QVERIFY(world.loadScene(withTask("reach")));
        const QJsonObject before = world.taskEngineState.toJson();
        for (int k = 0; k < 16; ++k)
            QVERIFY(world.apply(FieldEdit::moveItem(Finish, {-100, 0})).ok);
        QVERIFY(world.taskEngineState.toJson() != before);
    }
};

QTEST_MAIN(FieldEditJudgeTest)
#include "tst_fieldeditjudge.moc"
