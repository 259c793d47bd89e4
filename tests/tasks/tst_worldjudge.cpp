// The judge installed into a real studio::World: a finish task and a built
// rule-tree task judged through World::advance.

#include "TestServices.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"
#include "world/World.h"

#include <QtTest>

using studio::TaskEngine;
using studio::World;

namespace {

// A square whose x and y are its corner, not its centre: zone F at 200 with size 600 covers
// 200..800, so its middle is 500.
QJsonObject zone(const QString &id, double x, double y, double size)
{
    return QJsonObject{{"type", "zone"}, {"id", id},      {"kind", "rectangle"}, {"x", x},
                       {"y", y},         {"width", size}, {"height", size}};
}

// Four zones in a two by two grid with gaps of 400 between them. The robot starts in the middle of
// F; the other centres, such as (1500, 500) for Z1, are where the tests move it.
QJsonObject field(const QJsonObject &task)
{
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 500);
    robot.insert("y", 500);
    QJsonObject scene = World::builtInScene("line");
    scene.insert("title", "Поле");
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", QJsonArray{zone("F", 200, 200, 600), zone("Z1", 1200, 200, 600), zone("Z2", 200, 1200, 600),
                                     zone("Z3", 1200, 1200, 600)});
    scene.insert("task", task);
    return scene;
}

QString status(const World &world)
{
    return world.taskResult.value("status").toString();
}

// The test set of services, judged by `judge`.
studio::Services judgedServices(std::shared_ptr<const studio::TaskJudge> judge = std::make_shared<studio::TaskJudge>())
{
    // The factory shares one judge among all worlds built from these services. Without an argument
    // each call makes a new judge, so such services have nothing in common.
    studio::Services services = studio::testServices();
    services.judgeFactory = studio::makeWorldJudgeFactory(std::move(judge));
    return services;
}

void runFor(World &world, double seconds)
{
    // The small margin absorbs rounding in the summed t, so that 1.0 s gives 50 steps and not one
    // more.
    for (double t = 0; t < seconds - 1e-9; t += 0.02)
        world.advance(0.02);
}

} // namespace

class WorldJudgeTest : public QObject
{
    Q_OBJECT

private slots:
    void finishTask()
    {
        World world(judgedServices());
        QString error;
        QVERIFY2(world.loadScene(field(QJsonObject{{"kind", "finish"}, {"finishZone", "F"}}), &error),
                 qPrintable(error));
        // Loading alone already produces a result, before any advance().
        QCOMPARE(status(world), QString("Готов к запуску"));
        QCOMPARE(world.taskResult.keys().size(), 22);
        // The robot stands in F from the start, yet one second is not enough; the task is
        // completed by 2.1 s in total.
        runFor(world, 1.0);
        QCOMPARE(status(world), QString("Выполняется"));
        runFor(world, 1.1);
        QCOMPARE(status(world), QString("Задание выполнено"));
        const QJsonObject done = world.taskResult;
        // The robot leaves F after completion. The result must stay frozen, both in the world and
        // in its snapshot.
        world.robots[0].position = QPointF(1500, 500);
        runFor(world, 1.0);
        QCOMPARE(world.taskResult, done);
        QCOMPARE(world.snapshot().value("taskResult").toObject(), done);
    }

    // Builds a rule tree from steps and plays it by placing the robot straight into zones. The
    // score goes from -5 through 5 to 10.
    void builtTaskEndToEnd()
    {
        World world(judgedServices());
        const QJsonObject builder{
            {"title", "Маршрут"},
            {"order", "sequence"},
            {"limit", 90},
            {"timeout", "fail"},
            {"finish", QJsonObject{{"mode", "all"}}},
            {"steps",
             QJsonArray{
                 QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "Z1"}, {"points", 10}},
                 QJsonObject{{"type", "stop"}, {"robot", "robot1"}, {"region", "Z2"}, {"seconds", 2}, {"points", 5}}}},
            {"violations",
             QJsonArray{QJsonObject{
                 {"robot", "robot1"}, {"region", "Z3"}, {"penalty", 5}, {"action", "penalty"}, {"repeat", "once"}}}}};
        QStringList errors;
        // The scene passed here has an empty task; it supplies the robot and the zones that the
        // steps refer to.
        const QJsonObject task = TaskEngine::buildFromSteps(builder, field({}), &errors);
        QCOMPARE(errors, QStringList());
        QVERIFY(world.loadScene(field(task)));
        QCOMPARE(world.taskResult.value("status").toString(), QString("running"));
        QCOMPARE(world.taskResult.value("title").toString(), QString("Маршрут"));

        world.robots[0].position = QPointF(1500, 1500); // Z3
        runFor(world, 0.2);
        QCOMPARE(world.taskResult.value("score").toDouble(), -5.0);
        // The first step earns 10 points: -5 + 10 = 5. It must come before Z2, because the order
        // is "sequence".
        world.robots[0].position = QPointF(1500, 500); // Z1
        runFor(world, 0.2);
        QCOMPARE(world.taskResult.value("score").toDouble(), 5.0);
        world.robots[0].position = QPointF(500, 1500); // Z2, standing still
        // 1.5 s is short of the 2 s stop. One more second makes 2.5 s, which completes the step
        // and adds 5 points.
        runFor(world, 1.5);
        QCOMPARE(status(world), QString("running"));
        runFor(world, 1.0);
        QCOMPARE(status(world), QString("success"));
        QCOMPARE(world.taskResult.value("score").toDouble(), 10.0);
        // Once the task is over the judge's memory holds just these two entries.
        QCOMPARE(world.judgeMemory, QJsonObject({{"terminated", true}, {"reason", "Задание выполнено"}}));
    }

    void trainingAndEmpty()
    {
        World world(judgedServices());
        QJsonObject scene = field(QJsonObject{{"kind", "finish"}});
        // Training takes precedence over the task kind, so the finish task is not judged although
        // it is set.
        scene.insert("training", true);
        QVERIFY(world.loadScene(scene));
        QCOMPARE(status(world), QString("Тренировка без ограничений"));
        // A custom task without rules gives no result. The same world is reused, so this also
        // shows that the training result is cleared by loading.
        QVERIFY(world.loadScene(field(QJsonObject{{"kind", "custom"}})));
        world.advance(0.1);
        QVERIFY(world.taskResult.isEmpty());
        QVERIFY(world.judgeMemory.isEmpty());
    }

    void factoryJudgeKeepsItsDisciplines()
    {
        int calls = 0;
        auto judge = std::make_shared<studio::TaskJudge>();
        // The lambda holds `calls` by reference, so the counter is declared before the judge and
        // the worlds and outlives them.
        judge->setDiscipline("slalom", {[&](studio::JudgeContext &, studio::TaskJudgeView &) { ++calls; }, {}});
        const studio::Services services = judgedServices(judge);
        const QJsonObject scene = field(QJsonObject{{"kind", "slalom"}});
        World first(services);
        QVERIFY(first.loadScene(scene));
        // Loading a scene already runs the discipline, so the count is taken here and compared
        // after the second world loads.
        const int afterFirst = calls;
        QVERIFY(afterFirst > 0);
        World second(services);
        QVERIFY(second.loadScene(scene));
        QVERIFY(calls > afterFirst); // every world of the factory judges with it

        World plain(judgedServices()); // a judge without the discipline
        QVERIFY(plain.loadScene(scene));
        // The counter must stand still while the plain world advances, which shows that the
        // discipline belongs to one judge and is not global. The unknown kind still gets a result.
        const int before = calls;
        plain.advance(0.1);
        QCOMPARE(calls, before);
        QVERIFY(!plain.taskResult.isEmpty());
    }
};

QTEST_GUILESS_MAIN(WorldJudgeTest)
#include "tst_worldjudge.moc"
