// Rule-tree tasks judged the way a world judges them (its typed robots and
// props, the caches its judge keeps across calls and the typed engine state
// it holds), over its light snapshot and a JSON state, and the reference way
// (the whole snapshot, nothing kept, a JSON state), side by side on the same
// seeded random runs of robots and cans: the results and the engine states
// must be equal bit for bit after every step.

#include "SeededRuns.h"
#include "TestServices.h"
#include "fields/SceneImport.h"
#include "tasks/TaskEngine.h"
#include "tasks/WorldJudge.h"
#include "world/TaskEngineState.h"
#include "world/World.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <cmath>

using studio::TaskEngine;
using studio::World;

// Runs one task through three ways of evaluating it and demands equal results and equal engine
// states after each of 300 random steps. The helpers build scenes whose tasks come from builder
// steps or a hand-made node tree, and more rows come from imported XML files. The test changes the
// world's robots, props and clock directly, without advancing the simulation, then evaluates the
// same moment by each way. Each way has its own state, carried from step to step; the two faster
// ways also keep their own caches, while the reference gets new ones each time.
Q_DECLARE_METATYPE(QJsonObject)

namespace {

QJsonObject zoneItem(const QString &id, double x, double y, double size, const QString &kind = "rectangle")
{
    return QJsonObject{{"type", "zone"}, {"id", id},      {"kind", kind},  {"x", x},
                       {"y", y},         {"width", size}, {"height", size}};
}

QJsonArray fieldItems()
{
    QJsonArray items;
    // Lays the zones out in two rows of three, 700 apart and 500 wide: i = 4 is column 1, row 1,
    // so Z5 lies at (900, 900) and is the one ellipse.
    for (int i = 0; i < 6; ++i)
        items.append(zoneItem(QStringLiteral("Z%1").arg(i + 1), 200 + (i % 3) * 700, 200 + (i / 3) * 700, 500,
                              i == 4 ? "ellipse" : "rectangle"));
    // Cans and balls alternate along y = 1600, below the lower zones, whose boxes end at 1400, so
    // deliveries depend on the random moves. Cans stand at x 400, 1000 and 1600, balls at 700,
    // 1300 and 1900.
    for (int i = 0; i < 6; ++i)
        items.append(QJsonObject{{"type", i % 2 ? "ball" : "can"}, {"x", 400 + 300 * i}, {"y", 1600}});
    // The one prop with an id, because the eject step and the hand tree's typeOf check refer to it
    // by name.
    items.append(QJsonObject{{"type", "can"}, {"id", "red"}, {"x", 900}, {"y", 900}});
    return items;
}

QJsonObject sceneWith(const QJsonObject &task)
{
    // The robot starts at the centre of Z1, which spans 200 to 700 both ways. The inserts below
    // replace whatever robots, items and task the built-in scene has.
    QJsonObject robot = World::defaultEv3Robot(1);
    robot.insert("x", 450);
    robot.insert("y", 450);
    QJsonObject scene = World::builtInScene("line");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", fieldItems());
    scene.insert("task", task);
    return scene;
}

QJsonObject builtScene(const QJsonObject &builder)
{
    // The builder gets the same scene with an empty task, so the names in its steps meet the
    // robots and zones the task will later run with. On errors the result is an empty object,
    // which the test rejects at its node check instead of judging a broken task.
    QStringList errors;
    const QJsonObject task = TaskEngine::buildFromSteps(builder, sceneWith({}), &errors);
    return errors.isEmpty() ? sceneWith(task) : QJsonObject();
}

QJsonObject step(const QString &type, const QJsonObject &extra)
{
    QJsonObject s{{"type", type}, {"robot", "robot1"}, {"points", 2}};
    // Insert overwrites, so extra can replace the defaults as well as add to them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// Every kind of builder step in a sequence with a time limit and a violation.
QJsonObject sequenceScene()
{
    // Z1 is where the robot starts and also the finish region, and Z6 serves both the eject step
    // and the violation, so the same regions are read by several rules at once.
    const QJsonArray steps{step("reach", {{"region", "Z1"}, {"repeat", "entry"}}),
                           step("stop", {{"region", "Z2"}, {"seconds", 0.3}}),
                           step("visit", {{"regions", QJsonArray{"Z3", "Z4"}}}),
                           step("deliver", {{"region", "Z5"}, {"group", "can"}, {"count", 2}}),
                           step("eject", {{"region", "Z6"}, {"objects", QJsonArray{"red"}}})};
    return builtScene(
        QJsonObject{{"title", "Этапы"},
                    {"order", "sequence"},
                    {"limit", 8},
                    {"timeout", "fail"},
                    {"finish", QJsonObject{{"mode", "zone"}, {"robot", "robot1"}, {"region", "Z1"}}},
                    {"steps", steps},
                    {"violations", QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "Z6"}, {"penalty", 1}}}}});
}

// Steps in any order, delivery of the balls, finishing by time.
QJsonObject anyOrderScene()
{
    QJsonArray steps;
    for (int i = 0; i < 6; ++i)
        steps.append(step("reach", {{"region", QStringLiteral("Z%1").arg(i + 1)}}));
    steps.append(step("deliver", {{"region", "Z2"}, {"group", "ball"}, {"count", 1}, {"simultaneous", false}}));
    return builtScene(QJsonObject{{"title", "Любой порядок"},
                                  {"order", "any"},
                                  {"limit", 8},
                                  {"timeout", "finish"},
                                  {"finish", QJsonObject{{"mode", "time"}}},
                                  {"steps", steps}});
}

// A hand-written tree: per-robot and per-can events, set-up and drop,
// member reads, counts, timers, standstill and messages with values.
QJsonObject handTreeScene()
{
    const auto n = [](const QString &tag, const QJsonObject &attrs = {}, const QJsonArray &children = {}) {
        return TaskEngine::makeNode(tag, attrs, children);
    };
    // Wraps exactly one condition node, so an event with several tests has to join them under a
    // conditions node, as arm and goal do.
    const auto event = [&](const QJsonObject &attrs, const QJsonObject &condition, const QJsonArray &triggers) {
        return n("event", attrs, QJsonArray{n("condition", {}, QJsonArray{condition}), n("triggers", {}, triggers)});
    };
    // The same read of robot1.x is shared by the constraint and by the far and near events.
    const QJsonObject x = n("objectState", {{"object", "robot1.x"}});
    // The events act on each other. Above x = 1500 far drops near and sets side to right; below
    // 800 near sets far up and sets side to left. The arm event watches both of those states and
    // sets up late, which starts out not set up. What fires therefore depends on the order of
    // earlier steps, and a way that loses state between calls diverges.
    const QJsonArray nodes{
        n("init", {}, QJsonArray{n("setter", {{"name", "total_score"}}, QJsonArray{TaskEngine::numberNode(0)})}),
        n("constraint", {{"failMessage", "вне поля"}},
          QJsonArray{n("greater", {}, QJsonArray{x, TaskEngine::numberNode(-5000)})}),
        event({{"id", "can in"}, {"foreach", "can"}, {"dropsOnFire", false}, {"edge", true}},
              TaskEngine::insideNode("$object", "Z5"),
              QJsonArray{
                  TaskEngine::addScoreNode(1),
                  n("message", {{"text", "банка %s%"}},
                    QJsonArray{n("replace", {{"var", "s"}}, QJsonArray{TaskEngine::variableNode("total_score")})})}),
        event({{"id", "far"}, {"priority", 2}, {"dropsOnFire", false}},
              n("greater", {}, QJsonArray{x, TaskEngine::numberNode(1500)}),
              QJsonArray{n("drop", {{"id", "near"}}),
                         n("setter", {{"name", "side"}}, QJsonArray{n("string", {{"value", "right"}})})}),
        event({{"id", "near"}, {"dropsOnFire", false}}, n("less", {}, QJsonArray{x, TaskEngine::numberNode(800)}),
              QJsonArray{n("setUp", {{"id", "far"}}),
                         n("setter", {{"name", "side"}}, QJsonArray{n("string", {{"value", "left"}})})}),
        event(
            {{"id", "counted"}, {"dropsOnFire", false}},
            n("greater", {}, QJsonArray{n("count", {{"regionId", "Z4"}, {"type", "ball"}}), TaskEngine::numberNode(0)}),
            QJsonArray{n("setter", {{"name", "balls"}}, QJsonArray{n("count", {{"regionId", "Z4"}})})}),
        event({{"id", "rest"}, {"foreach", "robot"}},
              n("stationary", {{"objectId", "$object"}, {"regionId", "Z2"}, {"seconds", 0.2}}),
              QJsonArray{TaskEngine::addScoreNode(5)}),
        event(
            {{"id", "late"}, {"settedUpInitially", false}}, n("timer", {{"timeout", 500}}),
            QJsonArray{n("setter", {{"name", "late"}}, QJsonArray{n("objectState", {{"object", "robot1.motors.0"}})})}),
        event({{"id", "arm"}, {"dropsOnFire", false}},
              n("conditions", {{"glue", "or"}},
                QJsonArray{n("settedUp", {{"id", "far"}}), n("dropped", {{"id", "near"}})}),
              QJsonArray{n("setUp", {{"id", "late"}})}),
        event({{"id", "goal"}},
              n("conditions", {},
                QJsonArray{
                    TaskEngine::insideNode("robot1", "Z6"),
                    n("equals", {}, QJsonArray{n("typeOf", {{"objectId", "red"}}), n("string", {{"value", "can"}})})}),
              QJsonArray{n("success", {{"message", "готово"}})})};
    return sceneWith(QJsonObject{{"title", "Правила"}, {"nodes", nodes}, {"aliases", QJsonObject{{"me", "robot1"}}}});
}

} // namespace

class EnginePaths : public QObject
{
    Q_OBJECT

private slots:
    void sameVerdictsStepByStep_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<bool>("reachesEnds");
        QTest::newRow("builder sequence") << sequenceScene() << true;
        QTest::newRow("builder any order") << anyOrderScene() << true;
        QTest::newRow("hand tree") << handTreeScene() << true;
        const QDir dir(QStringLiteral(KV_SOURCE_DIR "/../shared/data/trik"));
        // Sorted by name, so the rows keep a stable order. A file whose scene has no task nodes
        // gets no row.
        for (const QString &file : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QString error;
            const QJsonObject scene = studio::importSceneFile(dir.filePath(file), &error);
            if (!scene.value("task").toObject().value("nodes").toArray().isEmpty())
                // Their first checks ask for sensors the imported robot lacks: they fail at once.
                QTest::newRow(qPrintable(file)) << scene << false;
        }
    }

    void sameVerdictsStepByStep()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(bool, reachesEnds);
        // Stops here when a builder scene came back empty; with no rules to judge, the comparisons
        // below would prove nothing.
        QVERIFY(!scene.value("task").toObject().value("nodes").toArray().isEmpty());
        World world(studio::testServices());
        QString error;
        QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
        // Two sets, both kept for the whole run, so that neither faster way can be helped or
        // spoiled by answers the other one stored.
        const auto caches = studio::makeWorldJudgeCaches();
        const auto typedCaches = studio::makeWorldJudgeCaches();
        // Read back from the loaded world, so the reference judges the scene that the world holds,
        // not the row's input.
        const QJsonObject judged = world.scene();
        const QJsonObject task = judged.value("task").toObject();

        // Places worth visiting: the zones' centres and the starts.
        const QList<QPointF> places = seeded::placesOf(judged, world);

        // The seed comes from the row's name, so a row replays the same run each time and a
        // failing step can be reproduced, while different rows get different runs.
        QRandomGenerator random(quint32(qHash(QString::fromLatin1(QTest::currentDataTag()))));
        QJsonObject referenceState;
        QJsonObject fastState;
        studio::TaskEngineState typedState;
        int restarts = 0;
        QSet<QString> statuses;
        for (int step = 0; step < 300; ++step) {
            for (studio::RobotRuntime &r : world.robots) {
                // Of ten equal draws, four nudge the robot by up to 30 each way and turn it by up
                // to 10, two put it on a chosen place, one changes its motor and mechanism, and
                // three leave it alone, which lets standstill rules build up time.
                const int move = random.bounded(10);
                if (move < 4) {
                    r.position += QPointF(random.bounded(61) - 30, random.bounded(61) - 30);
                    r.angle += random.bounded(21) - 10;
                } else if (move < 6) {
                    r.position = places.at(random.bounded(int(places.size())));
                    r.angle = random.bounded(360);
                } else if (move == 6) {
                    // Power becomes -40, 0 or 40, and the mechanism angle 0 to 90.
                    r.motors[0].power = random.bounded(3) * 40 - 40;
                    r.mechanismAngle = random.bounded(91);
                }
            }
            // The props move in some stretches and keep still in others,
            // so that answers kept while they stay put are put to the test.
            for (studio::CourseItemState &item : world.items)
                if (random.bounded(12) == 0 && step % 60 < 20)
                    item.position = places.at(random.bounded(int(places.size())));
            // Steps 99, 199 and 299 restart for certain, so the restart check at the end does not
            // hang on luck. The three states are not cleared here: each evaluation has to notice
            // the clock going back by itself.
            if (step % 100 == 99 || random.bounded(150) == 0) {
                world.simulationTime = 0; // the engine starts afresh
                ++restarts;
            } else {
                // A zero step judges twice at the same time. The mean is about 0.13 s, so 100
                // steps average near 12.8 s, enough to run past the builder tasks' limit of 8.
                world.simulationTime += std::array{0.0, 0.01, 0.1, 0.4}[random.bounded(4)];
            }

            QJsonObject full = world.snapshot();
            // The time is written in milliseconds from the same clock value as in the light
            // snapshot below, so no difference can come from the time alone.
            full.insert("time", world.simulationTime * 1000);
            // New caches at each step keep the reference free of remembered answers; its view
            // supplies only the robot outline.
            const auto fresh = studio::makeWorldJudgeCaches();
            studio::WorldJudgeView plain(world, *fresh);
            const QJsonObject reference = TaskEngine::evaluate(judged, full, referenceState, plain.robotOutline());

            studio::WorldJudgeView view(world, *caches);
            QJsonObject light = view.engineSnapshot(task);
            light.insert("time", world.simulationTime * 1000);
            const QJsonObject fast =
                TaskEngine::evaluate(view.scene(), light, fastState, view.robotOutline(), view.engineMemo());

            // The world's own way: typed robots and props unless the tree
            // reads whole records, over the typed state.
            studio::WorldJudgeView typedView(world, *typedCaches);
            QJsonObject typed;
            // Both branches continue the same typedState, so the choice affects only how the
            // objects are handed over. The records are a snapshot and need the time inserted; the
            // typed objects are passed as the view gives them.
            if (TaskEngine::readsObjectRecords(task, typedView.engineMemo())) {
                QJsonObject records = typedView.engineSnapshot(task);
                records.insert("time", world.simulationTime * 1000);
                typed = TaskEngine::evaluate(typedView.scene(), records, typedState, typedView.robotOutline(),
                                             typedView.engineMemo());
            } else {
                typed = TaskEngine::evaluate(typedView.scene(), typedView.engineObjects(), typedState,
                                             typedView.robotOutline(), typedView.engineMemo());
            }

            // Empty results would compare equal to each other and hide a task that was not judged.
            QVERIFY(!reference.isEmpty());
            statuses.insert(reference.value("status").toString());
            // States are compared along with results, because a wrong state may change the verdict
            // only many steps later; this way the failure names the step where the two part.
            if (!seeded::same(fast, reference) || !seeded::same(fastState, referenceState))
                QFAIL(qPrintable(seeded::difference(step, reference, fast, referenceState, fastState)));
            // The typed state is turned into JSON only for this comparison; the typed way goes on
            // with the original.
            const QJsonObject typedJson = typedState.toJson();
            if (!seeded::same(typed, reference) || !seeded::same(typedJson, referenceState))
                QFAIL(qPrintable("typed: " + seeded::difference(step, reference, typed, referenceState, typedJson)));
        }
        QVERIFY(restarts > 0);
        // The runs reach the ends of the task, not only its running state.
        if (reachesEnds)
            QVERIFY2(statuses.size() > 1, qPrintable(QStringList(statuses.begin(), statuses.end()).join(' ')));
    }
};

// Creates a core application without a GUI, unlike a test that uses QTEST_MAIN.
QTEST_GUILESS_MAIN(EnginePaths)
#include "tst_enginepaths.moc"
