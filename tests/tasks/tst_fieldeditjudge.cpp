// Typed field edits under the studio's judge: after every move of a drag the
// world equals one loaded afresh with the scene it now holds (the snapshot,
// the floor and reflectance images, the judge's result and state), whether
// the edited item is plain, named by the task, a zone moved under the robot,
// a course item or a line under the colour sensor, and whatever the task.

#include "TestServices.h"
#include "tasks/CompetitionRules.h"
#include "tasks/TaskEngine.h"
#include "world/World.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace studio;

Q_DECLARE_METATYPE(QJsonObject)
Q_DECLARE_METATYPE(studio::FieldEdit)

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

// The task panel's task: reach the finish zone within a minute (with
// `deliver`, first bring the first prop and the named ball into it).
QJsonObject reachTask(const QJsonObject &scene, bool deliver = false)
{
    QJsonArray steps{QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "finish"}, {"points", 10}}};
    if (deliver)
        steps.prepend(QJsonObject{
            {"type", "deliver"}, {"objects", QJsonArray{"prop1", "b1"}}, {"region", "finish"}, {"points", 5}});
    const QJsonObject builder{{"version", 1},
                              {"title", "Finish"},
                              {"order", "sequence"},
                              {"limit", 60},
                              {"timeout", "fail"},
                              {"steps", steps},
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
        task = reachTask(scene, kind == u"deliver");
        if (kind == u"record") {
            // The robot's whole record, sensor readings among them, and the
            // named ball's, kept at the start.
            QJsonArray nodes = task.value("nodes").toArray();
            nodes.append(TaskEngine::makeNode(
                "init", {},
                QJsonArray{TaskEngine::makeNode(
                               "setter", QJsonObject{{"name", "start"}},
                               QJsonArray{TaskEngine::makeNode("objectState", QJsonObject{{"object", "robot1"}})}),
                           TaskEngine::makeNode(
                               "setter", QJsonObject{{"name", "ball"}},
                               QJsonArray{TaskEngine::makeNode("objectState", QJsonObject{{"object", "b1"}})})}));
            task.insert("nodes", nodes);
        }
    }
    scene.insert("task", task);
    return scene;
}

// A course field of the catalogue with its task and course rules.
QJsonObject courseField(const QString &name)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/fields/courses/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QList<FieldEdit> moves(int index, QPointF step, int count)
{
    QList<FieldEdit> list;
    for (int k = 0; k < count; ++k)
        list.append(FieldEdit::moveItem(index, step));
    return list;
}

QJsonObject finishZoneAt(double x, double y)
{
    return QJsonObject{{"type", "zone"}, {"id", "finish"}, {"kind", "rectangle"}, {"x", x},
                       {"y", y},         {"width", 400},   {"height", 400}};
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

    // Edits of the objects the rules name, on the field above with each
    // task and on course fields: zones moved under the robot and away,
    // renamed, removed and put back, a second zone of the same name before
    // the first, props renamed or turned into plain items. After every edit
    // the world equals a fresh load of its scene.
    void editsMatchAFreshLoad_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<QList<FieldEdit>>("edits");
        for (const char *task : {"reach", "record", "finish", "deliver"}) {
            const QJsonObject scene = withTask(QString::fromLatin1(task));
            auto row = [&](const char *what, const QList<FieldEdit> &edits) {
                QTest::addRow("%s: %s", what, task) << scene << edits;
            };
            row("zone under the robot and away", moves(Finish, {-100, 0}, 16) + moves(Finish, {100, 0}, 8));
            row("zone renamed and named again",
                {FieldEdit::setItemProperty(Finish, "id", "goal"), FieldEdit::moveItem(Finish, {-1500, 0}),
                 FieldEdit::setItemProperty(Finish, "id", "finish")});
            row("zone removed and put back",
                {FieldEdit::removeItem(Finish), FieldEdit::addItem(finishZoneAt(100, 700), Finish),
                 FieldEdit::moveItem(Finish, {40, 0})});
            row("zone resized over the robot",
                {FieldEdit::resizeItem(Finish, {1700, 400}), FieldEdit::resizeItem(Finish, {200, 400})});
            row("a first zone of the same name",
                {FieldEdit::replaceItem(PlainRect, finishZoneAt(100, 700)), FieldEdit::moveItem(Finish, {-1500, 0}),
                 FieldEdit::moveItem(PlainRect, {1500, 0}), FieldEdit::moveItem(Finish, {1500, 0}),
                 FieldEdit::setItemProperty(PlainRect, "type", "rect")});
            row("named ball renamed and turned into a rect",
                {FieldEdit::setItemProperty(Ball, "id", "b2"), FieldEdit::moveItem(Ball, {-40, 0}),
                 FieldEdit::setItemProperty(Ball, "type", "rect")});
            row("can named and moved",
                QList<FieldEdit>{FieldEdit::setItemProperty(Can, "id", "c1")} + moves(Can, {-100, 80}, 5));
            row("a can put first, inside the finish",
                {FieldEdit::replaceItem(PlainRect, QJsonObject{{"type", "can"}, {"x", 2000}, {"y", 900}}),
                 FieldEdit::moveItem(Can, {1000, 400}), FieldEdit::moveItem(PlainRect, {-1000, 0})});
            row("named rect rotated and moved",
                {FieldEdit::rotateItem(NamedRect, 30), FieldEdit::moveItem(NamedRect, {100, -400})});
            // As the field view drags it: the whole record each move, under
            // the robot, renamed on the way and named again.
            QList<FieldEdit> drag;
            for (int k = 1; k <= 10; ++k)
                drag.append(FieldEdit::replaceItem(Finish, finishZoneAt(1800 - 170 * k, 700)));
            QJsonObject goal = finishZoneAt(250, 700);
            goal.insert("id", "goal");
            drag.append(FieldEdit::replaceItem(Finish, goal));
            for (int k = 0; k < 3; ++k)
                drag.append(FieldEdit::replaceItem(Finish, finishZoneAt(300 + 150 * k, 720)));
            row("zone dragged record by record", drag);
        }
        // travel-junior-1: the finish zone (item 7) is bound by the rules.
        QTest::addRow("travel-junior-1: finish under the robot and away")
            << courseField("travel-junior-1") << moves(7, {-800, 437.5}, 8) + moves(7, {800, 0}, 4);
        QTest::addRow("travel-junior-1: finish renamed")
            << courseField("travel-junior-1")
            << QList<FieldEdit>{FieldEdit::setItemProperty(7, "id", "end"), FieldEdit::moveItem(7, {-100, 0}),
                                FieldEdit::setItemProperty(7, "id", "finish")};
        // rescue-1: zones bound by the rules (4 safe, 8 tile-0, 13 dead-zone,
        // 14 exit) and victims (cans 5-7, named).
        QTest::addRow("rescue-1: exit under the robot and away")
            << courseField("rescue-1") << moves(14, {-1000, 50}, 4) + moves(14, {0, -600}, 3);
        QTest::addRow("rescue-1: zones renamed, moved and removed")
            << courseField("rescue-1")
            << QList<FieldEdit>{FieldEdit::moveItem(4, {300, 2200}), FieldEdit::setItemProperty(8, "id", "tile-9"),
                                FieldEdit::moveItem(13, {-3500, 2200}), FieldEdit::removeItem(13),
                                FieldEdit::moveItem(8, {0, -300})};
        QTest::addRow("rescue-1: victim moved and renamed")
            << courseField("rescue-1")
            << moves(5, {-200, 400}, 4) + QList<FieldEdit>{FieldEdit::setItemProperty(5, "id", "victim9")};
        // slalom-1: the pins (cans 0-4) the rules name and the finish (5).
        QTest::addRow("slalom-1: pin moved, finish under the robot")
            << courseField("slalom-1") << moves(1, {0, 150}, 4) + moves(5, {-1550, 0}, 4);
    }
    void editsMatchAFreshLoad()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(QList<FieldEdit>, edits);
        QVERIFY(!scene.isEmpty());
        World world(judgedServices());
        QVERIFY(world.loadScene(scene));
        for (qsizetype k = 0; k < edits.size(); ++k) {
            const FieldEditResult result = world.apply(edits.at(k));
            QVERIFY2(result.ok, qPrintable(result.error));
            World fresh(judgedServices());
            QVERIFY(fresh.loadScene(world.scene()));
            compareWorlds(world, fresh);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after edit %1").arg(k + 1)));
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
