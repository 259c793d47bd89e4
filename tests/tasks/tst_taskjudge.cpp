// The judging entry over a fake world: which judge applies, the built-in
// result and its status sequence, the finish hold, freezing, the measures.

#include "TaskFixtures.h"

#include "tasks/TaskEngineContext.h"
#include "tasks/TaskJudge.h"

#include <QtTest>

using namespace fixtures;
using studio::JudgeContext;
using studio::TaskJudge;
using studio::TaskJudgeView;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// Full key set of the built-in result record. Tests compare it with the result's keys after
// sorting both, so a key added to or dropped from the record fails them, while the order written
// here has no effect.
const QStringList kBuiltInKeys{"adjustedTime",
                               "automaticPartial",
                               "automaticSupported",
                               "blackOutside",
                               "elapsed",
                               "finished",
                               "failed",
                               "kind",
                               "limit",
                               "note",
                               "objectsOutside",
                               "objectsTotal",
                               "penalties",
                               "phase",
                               "reason",
                               "score",
                               "status",
                               "timedOut",
                               "title",
                               "visited",
                               "visitedCount",
                               "whiteOutside"};
// Expected for a kind that gets no automatic check, such as rallyHard or the wrongly cased Finish.
// It does not go with all unsupported results: an empty kind gets an empty note, and twins gets a
// text of its own.
const QString kUnsupportedNote =
    "Геометрия перенесена из Quelta. Полный судейский регламент этой дисциплины в первой версии не реализован.";
const QString kSupportedNote =
    "Плоская геометрическая проверка: высота, масса и допуск команды проверяются вне модели.";

// Takes the list by value, so the shared constants stay as they are. Sorting both sides makes the
// key comparison ignore order but still notice a missing, extra or repeated key.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Two zones with a wide gap between them: F spans 0 to 400 on both axes and A spans 1000 to 1400
// on x, so a robot at (200, 200) is in F and one at (1200, 200) is in A. The zones stay the same
// whatever task is passed in.
QJsonObject finishScene(const QJsonObject &task = {{"kind", "finish"}, {"finishZone", "F"}})
{
    return QJsonObject{{"title", "Поле"},
                       {"task", task},
                       {"items", QJsonArray{zone("F", 0, 0, 400, 400), zone("A", 1000, 0, 400, 400)}}};
}

// A judge together with its fake view. Robot 1 starts at the centre of F, so with the default
// scene the finish hold begins at the first evaluation unless a test moves the robot or sets a
// motor turning. What judging remembers between evaluations lies in view.judge, which is why tests
// can seed it, read it or replace it.
struct World
{
    FakeView view;
    TaskJudge judge;
    explicit World(const QJsonObject &scene = finishScene())
    {
        view.sceneObject = scene;
        view.addRobot(200, 200);
    }
    // Sets the clock to t seconds, runs one evaluation and returns the result it left in the view.
    // Calling it twice with the same t evaluates twice, and a moment that is skipped is never seen
    // by the judge, so the sequence of calls is part of what a test checks.
    QJsonObject at(double t)
    {
        view.now = t;
        judge.evaluate(view);
        return view.judge.taskResult;
    }
    QString status(double t) { return at(t).value("status").toString(); }
};

// For a kind other than tennis it returns an empty object, which the judge takes as declining, and
// the built-in result follows. For tennis it returns a finished verdict, which must reach the
// judge's memory as terminated with reason "r".
QJsonObject tennisReferee(const QJsonObject &scene, const QJsonObject &, QJsonObject &state)
{
    if (scene["task"]["kind"].toString() != "tennis")
        return {};
    state.insert("calls", state.value("calls").toInt() + 1);
    return QJsonObject{{"status", "match"}, {"finished", true}, {"reason", "r"}};
}

} // namespace

// Each test builds its own World objects, so no state passes from one test to the next and they
// can be run singly or in another order.
class TaskJudgeTest : public QObject
{
    Q_OBJECT

private slots:
    void selection_data();
    void selection();
    void unsupportedSequence();
    void builtInRecord();
    void finishHold_data();
    void finishHold();
    void reasonDuringHoldFails();
    void freezing();
    void sizeCheck_data();
    void sizeCheck();
    void finishZoneChoice();
    void visitedZones();
    void ring();
    void kindAndLimit_data();
    void kindAndLimit();
    void refereeTimeAndProps();
    void refereeDeactivatesByItemId_data();
    void refereeDeactivatesByItemId();
    void zoneIdsAsTheRulesEngine_data();
    void zoneIdsAsTheRulesEngine();
    void disciplineHooks();
    void trainingSwitch();
};

// The rows fix the precedence of the judges: training first, then a task with nodes, then a course
// referee that accepts, then the built-in result. A custom, empty or missing kind without course
// rules gets no result at all. The keys column tells which judge answered, since each writes a
// different set.
void TaskJudgeTest::selection_data()
{
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<bool>("referee");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QJsonObject>("memory");
    QTest::addColumn<QString>("status");
    const QJsonArray nodes{node("event", {{"id", "e"}}, QJsonArray{node("condition", {}, QJsonArray{node("bool")})})};
    // The rows with nodes also carry something that would attract a judge of lower rank (the
    // referee is installed, and the second has kind tennis and course rules), so they fail if the
    // order of the checks changes.
    QJsonObject training = finishScene(QJsonObject{{"nodes", nodes}});
    training.insert("training", true);
    QJsonObject engine = finishScene(QJsonObject{{"nodes", nodes}, {"kind", "tennis"}});
    engine.insert("courseRules", QJsonObject{{"type", "relay"}});
    const QStringList engineKeys{"automaticSupported", "elapsed", "events", "failed", "finished", "kind",     "limit",
                                 "messages",           "reason",  "score",  "status", "time",     "timedOut", "title",
                                 "variables"};
    // The kind custom alone is not judged, but course rules beside it are enough to bring in the
    // built-in judge, even when they hold no more than a limit.
    QJsonObject customCourse = finishScene(QJsonObject{{"kind", "custom"}});
    customCourse.insert("courseRules", QJsonObject{{"limit", 3}});

    QTest::newRow("training beats nodes")
        << training << true << QStringList({"automaticSupported", "kind", "score", "status"}) << QJsonObject()
        << "Тренировка без ограничений";
    QTest::newRow("nodes beat course rules")
        << engine << true << engineKeys << QJsonObject{{"terminated", false}, {"reason", ""}} << "running";
    // The referee's object is stored as it came: the three keys it returned and none of the
    // built-in ones. Its finished flag and reason are what turn up in the memory.
    QTest::newRow("tennis to the referee")
        << finishScene(QJsonObject{{"kind", "tennis"}}) << true << QStringList({"finished", "reason", "status"})
        << QJsonObject{{"terminated", true}, {"reason", "r"}} << "match";
    QTest::newRow("tennis without a referee")
        << finishScene(QJsonObject{{"kind", "tennis"}}) << false << kBuiltInKeys
        << QJsonObject{{"stale", true}, {"reason", ""}, {"penalties", 0}} << "Готов к запуску";
    QTest::newRow("referee declines") << finishScene() << true << kBuiltInKeys
                                      << QJsonObject{{"stale", true}, {"reason", ""}, {"penalties", 0}}
                                      << "Готов к запуску";
    QTest::newRow("custom") << finishScene(QJsonObject{{"kind", "custom"}}) << true << QStringList() << QJsonObject()
                            << "";
    QTest::newRow("empty kind") << finishScene(QJsonObject{{"kind", ""}}) << false << QStringList() << QJsonObject()
                                << "";
    QTest::newRow("no kind") << finishScene(QJsonObject()) << false << QStringList() << QJsonObject() << "";
    QTest::newRow("custom with course rules")
        << customCourse << false << kBuiltInKeys << QJsonObject{{"stale", true}, {"reason", ""}, {"penalties", 0}}
        << "Готов к запуску";
}

void TaskJudgeTest::selection()
{
    QFETCH(QJsonObject, scene);
    QFETCH(bool, referee);
    QFETCH(QStringList, keys);
    QFETCH(QJsonObject, memory);
    QFETCH(QString, status);
    World world(scene);
    if (referee)
        world.judge.setCourseReferee(tennisReferee);
    // Seeds a leftover so the memory column can show who clears it. The built-in judge keeps
    // "stale" and adds its own entries, the rule engine and the referee replace the memory with
    // theirs, and training or an unjudged task leaves it empty.
    world.view.judge.judgeMemory = QJsonObject{{"stale", true}};
    const QJsonObject result = world.at(0);
    QCOMPARE(sorted(result.keys()), sorted(keys));
    QCOMPARE(world.view.judge.judgeMemory, memory);
    QCOMPARE(result.value("status").toString(), status);
}

// Follows a kind without automatic checking through a whole attempt: ready at 0, a training run
// after that, and time up once the limit is reached.
void TaskJudgeTest::unsupportedSequence()
{
    World world(finishScene(QJsonObject{{"kind", "rallyHard"}, {"limitSeconds", 5}}));
    QJsonObject r = world.at(0);
    QCOMPARE(r["status"].toString(), QString("Готов к запуску"));
    QCOMPARE(r["automaticSupported"].toBool(), false);
    QCOMPARE(r["note"].toString(), kUnsupportedNote);
    QCOMPARE(world.status(1), QString("Тренировочный заезд"));
    QCOMPARE(world.status(4.99), QString("Тренировочный заезд"));
    // The limit is inclusive: 4.99 s still runs and exactly 5 s ends it. Running out of time sets
    // neither finished nor failed, yet it does terminate the attempt, so the evaluation at 6 s
    // returns the same record, elapsed time included.
    r = world.at(5);
    QCOMPARE(r["status"].toString(), QString("Время истекло"));
    QCOMPARE(r["timedOut"].toBool(), true);
    QCOMPARE(r["finished"].toBool(), false);
    QCOMPARE(r["failed"].toBool(), false);
    QVERIFY(world.view.judge.judgeMemory["terminated"].toBool());
    QCOMPARE(world.at(6), r);
    // Measured all the same: the robot's zone is visited.
    QCOMPARE(r["visited"].toArray(), QJsonArray({"F"}));
}

void TaskJudgeTest::builtInRecord()
{
    World world;
    world.view.props.append(studio::JudgeProp{});
    world.view.props.append(studio::JudgeProp{});
    // The scene has no ring and no course rules, so the two props count towards the total while
    // none of them can be outside.
    const QJsonObject r = world.at(0);
    QCOMPARE(sorted(r.keys()), sorted(kBuiltInKeys));
    QCOMPARE(r["kind"].toString(), QString("finish"));
    QCOMPARE(r["title"].toString(), QString("Поле")); // the scene's, the task has none
    QCOMPARE(r["elapsed"].toDouble(), 0.0);
    QCOMPARE(r["adjustedTime"].toDouble(), 0.0);
    QCOMPARE(r["limit"].toDouble(), 0.0);
    QCOMPARE(r["visitedCount"].toInt(), 1);
    QCOMPARE(r["objectsTotal"].toInt(), 2);
    QCOMPARE(r["objectsOutside"].toInt(), 0);
    QCOMPARE(r["score"].toInt(), 0);
    QCOMPARE(r["penalties"].toInt(), 0);
    // The phase already reads as running at time 0, although the status of such a result at that
    // moment is "ready"; one second later status and phase carry the same text.
    QCOMPARE(r["phase"].toString(), QString("Выполняется"));
    QCOMPARE(r["automaticSupported"].toBool(), true);
    QCOMPARE(r["automaticPartial"].toBool(), false);
    QCOMPARE(r["note"].toString(), kSupportedNote);
    QCOMPARE(world.status(1), QString("Выполняется"));
    // Positions are remembered under the robot's id, here 1, and not under its index in the list.
    QCOMPARE(world.view.judge.previousPositions.value(1), QPointF(200, 200));

    // A title in the task wins over the scene's title, which is used above because that task has
    // none.
    QJsonObject titled = finishScene(QJsonObject{{"kind", "parkingA"}, {"title", "Парковка"}, {"finishZone", "F"}});
    World parking(titled);
    QCOMPARE(parking.at(0)["title"].toString(), QString("Парковка"));
    QCOMPARE(parking.at(0)["automaticSupported"].toBool(), true);
}

// The threshold applies to the absolute motor speed and includes 5 itself, so slow turning in
// either direction still counts as standing.
void TaskJudgeTest::finishHold_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("5 counts as stopped") << 5.0 << true;
    QTest::newRow("-5 too") << -5.0 << true;
    QTest::newRow("5.01 turns") << 5.01 << false;
}

void TaskJudgeTest::finishHold()
{
    QFETCH(double, speed);
    QFETCH(bool, stopped);
    World world;
    world.view.robots[0].motorSpeeds[11] = speed;
    QCOMPARE(world.status(0.5), QString("Выполняется"));
    // The start of the hold is kept in milliseconds, so 0.5 s becomes 500, and -1 means that no
    // hold is running. Zero could not serve for that, because a hold may begin at time 0.
    QCOMPARE(world.view.judge.finishSinceMs, stopped ? 500 : -1);
    QCOMPARE(world.status(2.49), QString("Выполняется"));
    // The hold lasts 2 s and its end is inclusive: begun at 0.5 s, it is 10 ms short at 2.49 s and
    // complete at 2.5 s. A turning motor keeps the robot from finishing although it stands in the
    // zone all the time.
    QCOMPARE(world.status(2.5), stopped ? QString("Задание выполнено") : QString("Выполняется"));
    if (!stopped)
        return;
    QCOMPARE(world.at(2.5)["finished"].toBool(), true);

    // One evaluation outside starts the 2 s again; so does the outline
    // sticking out of the zone by a little.
    World again;
    again.status(1);
    // The zone ends at x = 400 and the outline reaches 50 from the centre, so at 355 it extends to
    // 405. Having the centre inside is not enough; the whole outline has to be.
    again.view.robots[0].position = QPointF(355, 200); // 5 mm over the border
    QCOMPARE(again.status(2), QString("Выполняется"));
    QCOMPARE(again.view.judge.finishSinceMs, -1);
    again.view.robots[0].position = QPointF(200, 200);
    // Back inside at 2.5 s, the count starts from there and ends at 4.5 s. Had the hold from 1 s
    // survived, the run would have been complete at 3 s and the check at 4.49 s would fail.
    again.status(2.5);
    QCOMPARE(again.status(4.49), QString("Выполняется"));
    QCOMPARE(again.status(4.5), QString("Задание выполнено"));
}

// A rule broken while the robot is holding must win over the finish. The hold starts at 0 s, so at
// 2.5 s its 2 s are over, but the body has grown in the meantime and the attempt fails instead.
void TaskJudgeTest::reasonDuringHoldFails()
{
    QJsonObject scene = finishScene();
    scene.insert("courseRules", QJsonObject{{"maxSize", 15}});
    World world(scene);
    world.status(0);
    world.status(1.5);
    // The rule is in centimetres and the description in millimetres: 15 cm allows 150, and 160 is
    // too long.
    world.view.robots[0].description.insert("bodyLength", 160);
    const QJsonObject r = world.at(2.5);
    QCOMPARE(r["status"].toString(), QString("Попытка завершена"));
    QCOMPARE(r["failed"].toBool(), true);
    QCOMPARE(r["finished"].toBool(), false);
    QCOMPARE(r["reason"].toString(), QString("Превышен габарит: не более 15 × 15 см."));
    // Failing also cancels the hold, so no start time is left behind in the members.
    QCOMPARE(world.view.judge.finishSinceMs, -1);
}

void TaskJudgeTest::freezing()
{
    World world;
    world.status(0);
    // The hold that began at 0 s is exactly 2 s old here, which is enough to finish and to freeze
    // the result.
    const QJsonObject done = world.at(2);
    QCOMPARE(done["status"].toString(), QString("Задание выполнено"));
    QVERIFY(world.view.judge.judgeMemory["terminated"].toBool());
    // Standing in A after the end must change nothing: the record stays equal, the remembered
    // position is still the one from the finish, and A is not added to the visited zones.
    world.view.robots[0].position = QPointF(1200, 200);
    QCOMPARE(world.at(3), done);
    QCOMPARE(world.at(10), done);
    QCOMPARE(world.view.judge.previousPositions.value(1), QPointF(200, 200));
    QVERIFY(!world.view.judge.visitedZones.contains("A"));
    // A reset (empty members) starts judging again.
    world.view.judge = studio::JudgeMembers();
    // The freeze lives in the replaced members and not in the judge object, so the same judge
    // starts afresh and records the robot where it now stands.
    QCOMPARE(world.status(0), QString("Готов к запуску"));
    QCOMPARE(world.view.judge.previousPositions.value(1), QPointF(1200, 200));
}

// The limit of 25 cm is 250 mm with a small tolerance: an excess of 0.05 mm is let through and one
// of 0.2 mm is not.
void TaskJudgeTest::sizeCheck_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("sensorX");
    QTest::addColumn<QString>("reason");
    const QString text = "Превышен габарит: не более 25 × 25 см.";
    QTest::newRow("250.05 passes") << 250.05 << 0.0 << "";
    QTest::newRow("250.2 fails") << 250.2 << 0.0 << text;
    // The body is 200 both ways and so reaches 100 from its centre. A sensor at 160 stretches the
    // extent to at least 100 + 160 = 260, over the limit, while one at 80 lies within the body and
    // adds nothing. With equal sides it does not matter along which of them x runs.
    QTest::newRow("sensor sticks out") << 200.0 << 160.0 << text;
    QTest::newRow("sensor within") << 200.0 << 80.0 << "";
}

void TaskJudgeTest::sizeCheck()
{
    QFETCH(double, width);
    QFETCH(double, sensorX);
    QFETCH(QString, reason);
    QJsonObject scene = finishScene();
    scene.insert("courseRules", QJsonObject{{"maxSize", 25}});
    World world(scene);
    world.view.robots[0].description.insert("bodyWidth", width);
    world.view.robots[0].description.insert("bodyLength", 200);
    world.view.robots[0].description.insert("sensors", QJsonArray{QJsonObject{{"x", sensorX}, {"y", 0}}});
    // Puts the robot outside both zones, so that nothing but its size can influence the result.
    world.view.robots[0].position = QPointF(2000, 2000);
    const QJsonObject r = world.at(0);
    QCOMPARE(r["reason"].toString(), reason);
    QCOMPARE(r["failed"].toBool(), !reason.isEmpty());
    QCOMPARE(r["status"].toString(), reason.isEmpty() ? QString("Готов к запуску") : QString("Попытка завершена"));
}

// Checks where the finish zone comes from when the task names none. Of several zones with the role
// finish, the first in scene order is taken, so a robot standing still in the second one never
// completes the task.
void TaskJudgeTest::finishZoneChoice()
{
    QJsonObject scene = finishScene(QJsonObject{{"kind", "finish"}});
    scene.insert("items", QJsonArray{QJsonObject{{"type", "zone"},
                                                 {"id", "first"},
                                                 {"role", "finish"},
                                                 {"x", 0},
                                                 {"y", 0},
                                                 {"width", 400},
                                                 {"height", 400}},
                                     QJsonObject{{"type", "zone"},
                                                 {"id", "second"},
                                                 {"role", "finish"},
                                                 {"x", 1000},
                                                 {"y", 0},
                                                 {"width", 400},
                                                 {"height", 400}}});
    World first(scene);
    first.status(0);
    QCOMPARE(first.status(2), QString("Задание выполнено"));
    World second(scene);
    second.view.robots[0].position = QPointF(1200, 200);
    second.status(0);
    QCOMPARE(second.status(2), QString("Выполняется"));

    // courseRules.checking names the finish zone when the task does not.
    scene.insert("courseRules", QJsonObject{{"checking", QJsonObject{{"finishZone", "second"}}}});
    World checked(scene);
    checked.view.robots[0].position = QPointF(1200, 200);
    checked.status(0);
    QCOMPARE(checked.status(2), QString("Задание выполнено"));

    // An unknown finish zone: never finished.
    World unknown(finishScene(QJsonObject{{"kind", "finish"}, {"finishZone", "nowhere"}}));
    unknown.status(0);
    QCOMPARE(unknown.status(5), QString("Выполняется"));
}

void TaskJudgeTest::visitedZones()
{
    // The finish zone names nothing in the scene, so the run cannot finish and freeze while the
    // robot moves from zone to zone.
    QJsonObject scene = finishScene(QJsonObject{{"kind", "finish"}, {"finishZone", "none"}});
    QJsonArray items = scene["items"].toArray();
    items.append(QJsonObject{{"type", "zone"}, {"x", 3000}, {"y", 0}, {"width", 10}, {"height", 10}});
    scene.insert("items", items);
    World world(scene);
    world.view.robots[0].position = QPointF(1200, 200); // A first
    world.at(0);
    world.view.robots[0].position = QPointF(200, 200); // then F
    world.at(1);
    world.view.robots[0].position = QPointF(-500, -500); // and out again
    const QJsonObject r = world.at(2);
    // A visit is kept after the robot has left. The list follows the order of the zones in the
    // scene, so F comes first although A was entered first.
    QCOMPARE(r["visited"].toArray(), QJsonArray({"F", "A"})); // scene order
    QCOMPARE(r["visitedCount"].toInt(), 2);
    QVERIFY(!world.view.judge.visitedZones.contains(""));
}

// Counts the props outside the ring, in total and by colour. A prop is outside only when its whole
// disc is beyond the border, so the distance of its centre is compared after taking off its
// radius.
void TaskJudgeTest::ring()
{
    QJsonObject scene = finishScene(QJsonObject{{"kind", "finish"}});
    QJsonArray items = scene["items"].toArray();
    items.append(zone("ring", 1000, 1000, 1000, 1000, "ellipse"));
    // F, A and the ring occupy item indices 0 to 2, so the cans get 3 to 6. The props below refer
    // to these indices, and that is how a prop finds its id in the colour lists.
    for (const char *id : {"w1", "w2", "b1", "x"})
        items.append(QJsonObject{{"type", "can"}, {"id", id}});
    scene.insert("items", items);
    // The circle given here is a decoy: at 1 cm around the origin it would put all four props
    // outside. The count of three shows that a ring zone in the scene takes precedence. The number
    // in the black list matches no id and must do no harm.
    scene.insert("courseRules", QJsonObject{{"white", QJsonArray{"w1", "w2"}},
                                            {"black", QJsonArray{"b1", 5}},
                                            {"ring", QJsonObject{{"cx", 0}, {"cy", 0}, {"radius", 1}}}});
    World world(scene);
    const auto prop = [](int item, double x, double y) {
        studio::JudgeProp p;
        p.itemIndex = item;
        p.position = QPointF(x, y);
        p.radius = 30;
        return p;
    };
    // Ring centre (1500, 1500), radius 500. w1 reaches over the border by
    // 1 mm, w2 lies just beyond it, b1 and x are far out.
    world.view.props = {prop(3, 2029, 1500), prop(4, 2031, 1500), prop(5, 0, 3000), prop(6, 3000, 3000)};
    const QJsonObject r = world.at(1);
    QCOMPARE(r["objectsTotal"].toInt(), 4);
    // w1 is 529 from the centre and 529 - 30 = 499 is less than 500, so it still touches the ring.
    // w2 gives 531 - 30 = 501 and is outside, as are b1 and x. The last has no colour and so
    // appears only in the totals.
    QCOMPARE(r["objectsOutside"].toInt(), 3);
    QCOMPARE(r["whiteOutside"].toInt(), 1);
    QCOMPARE(r["blackOutside"].toInt(), 1);

    // Without a ring zone the courseRules circle is used (cm): 20 cm around (0, 0).
    scene.insert("items",
                 QJsonArray{zone("F", 0, 0, 400, 400), QJsonObject{{"type", "can"}}, QJsonObject{{"type", "can"}}});
    scene.insert("courseRules", QJsonObject{{"ring", QJsonObject{{"cx", 0}, {"cy", 0}, {"radius", 20}}}});
    World circle(scene);
    // The radius of 20 cm is 200 mm. The prop at 100 is within it, and the one at 300 starts at
    // 270 and is outside.
    circle.view.props = {prop(1, 100, 0), prop(2, 300, 0)};
    QCOMPARE(circle.at(1)["objectsOutside"].toInt(), 1);
    // A ring that is not an object counts as no ring, and then no prop is reported outside.
    scene.insert("courseRules", QJsonObject{{"ring", 5}});
    World none(scene);
    none.view.props = {prop(1, 100, 0), prop(2, 300, 0)};
    QCOMPARE(none.at(1)["objectsOutside"].toInt(), 0);
}

// The task's own kind and limit win whenever they are present, even when the kind is empty or the
// limit is zero. Course rules fill in only what the task does not mention, so a check for
// emptiness in place of presence would break two of these rows.
void TaskJudgeTest::kindAndLimit_data()
{
    QTest::addColumn<QJsonObject>("task");
    QTest::addColumn<QJsonObject>("rules");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("note");
    QTest::newRow("kind from course rules") << QJsonObject() << QJsonObject{{"type", "finish"}, {"limit", 30}}
                                            << "finish" << 30.0 << true << kSupportedNote;
    QTest::newRow("empty kind stays empty")
        << QJsonObject{{"kind", ""}} << QJsonObject{{"type", "finish"}} << "" << 0.0 << false << "";
    QTest::newRow("limit 0 beats course limit")
        << QJsonObject{{"kind", "finish"}, {"limitSeconds", 0}} << QJsonObject{{"limit", 30}} << "finish" << 0.0 << true
        << kSupportedNote;
    // Kinds are compared exactly, so a capital letter is enough to lose the automatic check. The
    // kind is still reported as it was written.
    QTest::newRow("case-sensitive") << QJsonObject{{"kind", "Finish"}} << QJsonObject() << "Finish" << 0.0 << false
                                    << kUnsupportedNote;
    QTest::newRow("twins note") << QJsonObject{{"kind", "twins"}} << QJsonObject() << "twins" << 0.0 << false
                                << "Частичная проверка: первые контрольные точки, банки и финиши обоих роботов. "
                                   "Непрерывное следование по коридорам пока не оценивается.";
}

void TaskJudgeTest::kindAndLimit()
{
    QFETCH(QJsonObject, task);
    QFETCH(QJsonObject, rules);
    QFETCH(QString, kind);
    QFETCH(double, limit);
    QFETCH(bool, supported);
    QFETCH(QString, note);
    QJsonObject scene = finishScene(task);
    scene.insert("courseRules", rules);
    World world(scene);
    const QJsonObject r = world.at(1);
    QCOMPARE(r["kind"].toString(), kind);
    QCOMPARE(r["limit"].toDouble(), limit);
    QCOMPARE(r["automaticSupported"].toBool(), supported);
    QCOMPARE(r["note"].toString(), note);
}

// Covers what passes between the judge and a referee: the time it is given, the state it may keep
// and the props it wants out of play.
void TaskJudgeTest::refereeTimeAndProps()
{
    World world(finishScene(QJsonObject{{"kind", "tennis"}}));
    world.view.sceneObject.insert("items",
                                  QJsonArray{QJsonObject{{"type", "ball"}, {"id", "b"}}, QJsonObject{{"type", "wall"}},
                                             QJsonObject{{"type", "ball"}}, QJsonObject{{"type", "ball"}}});
    // The wall at item 1 has no prop, so places in the prop list and item indices drift apart.
    // Holding and moving the props beforehand lets the test see that taking one out of play also
    // releases and stops it.
    for (int i : {0, 2, 3}) {
        studio::JudgeProp p;
        p.itemIndex = i;
        p.heldBy = 1;
        p.velocity = QPointF(5, 5);
        world.view.props.append(p);
    }
    double seen = -1;
    world.judge.setCourseReferee([&](const QJsonObject &, const QJsonObject &snapshot, QJsonObject &state) {
        seen = snapshot["time"].toDouble();
        state.insert("touched", true);
        return QJsonObject{{"status", "running"}, {"inactiveProps", QJsonArray{"b", "prop3"}}};
    });
    world.view.judge.relayTimeOffset = 12.5;
    world.at(2);
    // The referee's clock includes the time from before this attempt and is in milliseconds: (12.5
    // + 2) * 1000 = 14500.
    QCOMPARE(seen, 14500.0);
    QVERIFY(world.view.judge.courseState["touched"].toBool());
    QCOMPARE(world.view.props[0].inactive, true);
    QCOMPARE(world.view.props[0].velocity, QPointF());
    QCOMPARE(world.view.props[0].heldBy, -1);
    // "prop3" means the third prop counted from one, here the one with item index 3. Counting
    // items instead would have hit the prop with item index 2, which must stay in play.
    QCOMPARE(world.view.props[1].inactive, false);
    QCOMPARE(world.view.props[2].inactive, true); // no id: "prop3" names it by its place

    // The built-in result counts only the current attempt.
    World builtIn;
    builtIn.view.judge.relayTimeOffset = 12.5;
    QCOMPARE(builtIn.at(2)["elapsed"].toDouble(), 2.0);
}

// A prop whose item has a string id answers to that id alone. The place name is accepted only for
// want of one, an empty name matches nothing, and a number is not compared as text.
void TaskJudgeTest::refereeDeactivatesByItemId_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("inactive");
    QTest::newRow("its id") << QJsonValue("b") << "b" << true;
    QTest::newRow("another id") << QJsonValue("b") << "c" << false;
    QTest::newRow("its place name, with an id") << QJsonValue("b") << "prop2" << false;
    QTest::newRow("its place name, without an id") << QJsonValue() << "prop2" << true;
    QTest::newRow("empty name, without an id") << QJsonValue() << "" << false;
    QTest::newRow("numeric id") << QJsonValue(2) << "2" << false;
}

void TaskJudgeTest::refereeDeactivatesByItemId()
{
    QFETCH(QJsonValue, id);
    QFETCH(QString, listed);
    QFETCH(bool, inactive);
    QJsonObject ball{{"type", "ball"}};
    if (!id.isUndefined())
        ball.insert("id", id);
    World world(finishScene(QJsonObject{{"kind", "tennis"}}));
    world.view.sceneObject.insert("items", QJsonArray{QJsonObject{{"type", "can"}, {"id", "a"}}, ball});
    for (int i : {0, 1}) {
        studio::JudgeProp p;
        p.itemIndex = i;
        world.view.props.append(p);
    }
    world.judge.setCourseReferee([&](const QJsonObject &, const QJsonObject &, QJsonObject &) {
        return QJsonObject{{"status", "running"}, {"inactiveProps", QJsonArray{listed}}};
    });
    world.at(1);
    // The can comes first and none of the rows lists its id, so it must stay in play throughout;
    // this catches a match that is too broad.
    QCOMPARE(world.view.props[0].inactive, false);
    QCOMPARE(world.view.props[1].inactive, inactive);
}

// An id that is not a string reads as empty. A zone with the number 7 is therefore not found under
// "7" but is found under the empty name, and the judge has to agree with the rule engine on this.
void TaskJudgeTest::zoneIdsAsTheRulesEngine_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("finishZone");
    QTest::addColumn<bool>("found");
    QTest::newRow("string id") << QJsonValue("7") << "7" << true;
    QTest::newRow("numeric id by its number") << QJsonValue(7) << "7" << false;
    QTest::newRow("numeric id as empty") << QJsonValue(7) << "" << true;
    QTest::newRow("no id as empty") << QJsonValue() << "" << true;
    QTest::newRow("no id by a name") << QJsonValue() << "7" << false;
}

void TaskJudgeTest::zoneIdsAsTheRulesEngine()
{
    QFETCH(QJsonValue, id);
    QFETCH(QString, finishZone);
    QFETCH(bool, found);
    QJsonObject item = zone("x", 0, 0, 400, 400);
    item.remove("id");
    if (!id.isUndefined())
        item.insert("id", id);
    const QJsonObject scene = finishScene(QJsonObject{{"kind", "finish"}, {"finishZone", finishZone}});
    World world(scene);
    world.view.sceneObject.insert("items", QJsonArray{item});
    // The engine's lookup returns an empty object when it finds nothing. The same expectation is
    // then put to the judge, which can finish after the 2 s hold only if it found the zone too.
    QCOMPARE(studio::taskengine::findZone(world.view.sceneObject, finishZone).isEmpty(), !found);
    world.status(0);
    QCOMPARE(world.status(2), found ? QString("Задание выполнено") : QString("Выполняется"));
}

// Registering hooks for a kind makes the judge treat it as automatically supported; the same scene
// without them is not. The first hook fills in score, phase and the finished flag, from which the
// judge still derives the status.
void TaskJudgeTest::disciplineHooks()
{
    QJsonObject scene = finishScene(QJsonObject{{"kind", "mazeBeginner"}, {"limitSeconds", 10}});
    World without(scene);
    QCOMPARE(without.at(1)["automaticSupported"].toBool(), false);

    World with(scene);
    int calls = 0;
    with.judge.setDiscipline("mazeBeginner", {[&](JudgeContext &c, TaskJudgeView &) {
                                                  ++calls;
                                                  c.score = 7;
                                                  c.phase = "Путь";
                                                  // The hook only says whether the goal is reached;
                                                  // the judge applies the hold. Setting holdSeconds to
                                                  // 0 replaces the usual 2 s, so the run completes in
                                                  // the same evaluation that first reports finished.
                                                  c.finished = c.score > 0 && with.view.now >= 3;
                                                  c.holdSeconds = 0;
                                              },
                                              [&](JudgeContext &c, TaskJudgeView &) { c.timedOut = false; }});
    QVERIFY(with.judge.hasDiscipline("mazeBeginner"));
    QJsonObject r = with.at(1);
    QCOMPARE(r["automaticSupported"].toBool(), true);
    QCOMPARE(r["status"].toString(), QString("Путь"));
    QCOMPARE(r["score"].toInt(), 7);
    QCOMPARE(with.status(3), QString("Задание выполнено")); // hold 0: at once
    // One call for each evaluation, at 1 s and at 3 s. The counter is reused below, where it must
    // not grow, since the hook is not called for a view without robots.
    QCOMPARE(calls, 2);

    // Without robots only twins is judged.
    World empty(scene);
    empty.view.robots.clear();
    empty.judge.setDiscipline("mazeBeginner", {[&](JudgeContext &, TaskJudgeView &) { ++calls; }, {}});
    empty.at(1);
    QCOMPARE(calls, 2);
    World twins(finishScene(QJsonObject{{"kind", "twins"}}));
    twins.view.robots.clear();
    // For twins the hook does run with no robots in the view. Giving a reason is enough to end the
    // attempt as failed; the hook sets no other flag.
    twins.judge.setDiscipline(
        "twins", {[&](JudgeContext &c, TaskJudgeView &) { c.reason = "Для задания нужны два робота"; }, {}});
    QCOMPARE(twins.status(1), QString("Попытка завершена"));
    QCOMPARE(twins.at(1)["automaticPartial"].toBool(), true);
}

// Switching training on in the middle of a run wipes the memory, so penalties gathered before do
// not come back when judging resumes. The elapsed time is the view's clock and carries on, so it
// reads 2 s and not the time since the switch.
void TaskJudgeTest::trainingSwitch()
{
    QJsonObject scene = finishScene();
    World world(scene);
    world.status(1);
    world.view.judge.judgeMemory.insert("penalties", 4);
    world.view.sceneObject.insert("training", true);
    QCOMPARE(world.status(1.5), QString("Тренировка без ограничений"));
    QCOMPARE(world.view.judge.judgeMemory, QJsonObject());
    world.view.sceneObject.insert("training", false);
    const QJsonObject r = world.at(2);
    QCOMPARE(r["penalties"].toInt(), 0);
    QCOMPARE(r["elapsed"].toDouble(), 2.0);
}

// The judge is tested without a window, so a core application is enough. The moc include below is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TaskJudgeTest)
#include "tst_taskjudge.moc"
