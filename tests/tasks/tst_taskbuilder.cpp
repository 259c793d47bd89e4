// The builder: record checks and their order, the rule tree of each step
// kind, and built tasks judged end to end.

#include "EngineTwins.h"
#include "TaskFixtures.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskJudge.h"

#include <QSettings>
#include <QtTest>

using namespace fixtures;
using studio::TaskEngine;
using E = studio::TaskEngine;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// The order of the items matters: 0 to 2 are zones, 3, 4, 6 and 7 are cans and 5 is the one ball.
// Tests rely on the four cans and one ball for counts, and on the indices to move cans. Only the
// first can has an id, so the builder must also cope with items that have none.
QJsonObject field(int robots = 1)
{
    QJsonArray list;
    for (int i = 0; i < robots; ++i)
        list.append(QJsonObject{{"id", i + 1}});
    return QJsonObject{
        {"robots", list},
        {"items", QJsonArray{zone("Z1", 0, 0, 400, 400), zone("Z2", 1000, 0, 400, 400), zone("Z3", 0, 1000, 400, 400),
                             QJsonObject{{"type", "can"}, {"id", "c1"}, {"x", 200}, {"y", 200}},
                             QJsonObject{{"type", "can"}, {"x", 220}, {"y", 220}},
                             QJsonObject{{"type", "ball"}, {"x", 240}, {"y", 240}},
                             QJsonObject{{"type", "can"}, {"x", 260}, {"y", 260}},
                             QJsonObject{{"type", "can"}, {"x", 280}, {"y", 280}}}},
        {"regions", QJsonArray{QJsonObject{{"id", "R"}, {"rect", QJsonArray{2000, 0, 100, 100}}}}}};
}

// Starts from the default task and replaces whole keys with those in `extra`. Nested objects are
// not merged: passing a finish of {"mode": "time"} drops the default finish robot and region.
QJsonObject record(const QJsonArray &steps, const QJsonObject &extra = {})
{
    QJsonObject r = TaskEngine::defaultTask();
    r.insert("steps", steps);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Names no robot unless `extra` does, so most steps made here also test the builder's choice of a
// default robot.
QJsonObject reach(const QString &region, double points = 0, const QJsonObject &extra = {})
{
    QJsonObject s{{"type", "reach"}, {"region", region}, {"points", points}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

QJsonObject message(const QString &text)
{
    return E::makeNode("message", {{"text", text}});
}

// The flag's name contains the event id, so changing an id also changes the variable that later
// done-tests must read.
QJsonObject doneSetter(const QString &id)
{
    return E::makeNode("setter", {{"name", "__done_" + id}}, QJsonArray{E::numberNode(1)});
}

// The condition is child 0 and the triggers are child 1. The index chains in the tests below
// depend on this order.
QJsonObject eventNode(const QJsonObject &attrs, const QJsonObject &condition, const QJsonArray &triggers)
{
    return E::makeNode("event", attrs, QJsonArray{condition, E::makeNode("triggers", {}, triggers)});
}

// Returns an empty object when no node has the id. Indexing further into it gives undefined
// values, so a missing event shows up as a failed comparison and not as a crash.
QJsonObject eventById(const QJsonArray &nodes, const QString &id)
{
    for (const QJsonValue &n : nodes)
        if (n["attrs"]["id"].toString() == id)
            return n.toObject();
    return {};
}

// Nodes that are not events appear by their tag, so one list checks the presence and order of
// init, time limit and events together.
QStringList eventIds(const QJsonArray &nodes)
{
    QStringList ids;
    for (const QJsonValue &n : nodes)
        ids << (n["tag"].toString() == "event" ? n["attrs"]["id"].toString() : n["tag"].toString());
    return ids;
}

// Judges a built task on a fake world; robot 1 moves along `path`, one pose
// per second of model time. The judge steps the typed engine state; the JSON
// state steps beside it and must agree at every step.
struct Trial
{
    FakeView view;
    studio::TaskJudge judge;
    // Kept between calls to at(), since the second evaluation needs its own history to be compared
    // with the judge's state.
    QJsonObject jsonState;

    // The scene is assigned before the task goes in; the other way round, the assignment would
    // wipe the task. The robot starts outside all the zones.
    Trial(const QJsonObject &task, const QJsonObject &scene = field())
    {
        view.sceneObject = scene;
        view.sceneObject.insert("task", task);
        view.addRobot(-1000, -1000);
    }
    // Sets the clock and the pose first, then lets the judge evaluate once and returns its result.
    // `t` is in seconds, and what happens between two calls is not simulated: the robot jumps from
    // pose to pose.
    QJsonObject at(double t, const QPointF &position)
    {
        view.now = t;
        view.robots[0].position = position;
        judge.evaluate(view);
        const QJsonObject task = view.sceneObject.value("task").toObject();
        // A task without nodes gives the JSON evaluation nothing to compare, so that side is
        // skipped.
        if (!task.value("nodes").toArray().isEmpty()) {
            const QJsonObject result =
                TaskEngine::evaluate(view.sceneObject, view.engineSnapshot(task), jsonState, view.robotOutline());
            twins::agree(result, jsonState, view.judge.taskResult, view.judge.taskEngineState, __FILE__, __LINE__);
        }
        return view.judge.taskResult;
    }
    // The texts in the order the judge lists them, including those from earlier steps.
    QStringList texts() const
    {
        QStringList list;
        for (const QJsonValue &m : view.judge.taskResult["messages"].toArray())
            list << m["text"].toString();
        return list;
    }
};

// kOut lies in no zone of field(). The others are zone centres: Z2 spans x 1000 to 1400 and y 0 to
// 400, which gives (1200, 200).
const QPointF kOut(-1000, -1000);
const QPointF kZ1(200, 200);
const QPointF kZ2(1200, 200);
const QPointF kZ3(200, 1200);

} // namespace

class TaskBuilderTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecord();
    void errors_data();
    void errors();
    void workedExample();
    void workedExampleJudged();
    void timeModes();
    void orderAndRoutes();
    void deliverAndEject();
    void repetitionsAndViolations();
    void englishTextsKeepTheEventIds();
};

void TaskBuilderTest::defaultRecord()
{
    const QJsonObject d = TaskEngine::defaultTask();
    QCOMPARE(d.value("version"), QJsonValue(1));
    QCOMPARE(d.value("title").toString(), QString("Новое задание"));
    QCOMPARE(d.value("order").toString(), QString("sequence"));
    QCOMPARE(d.value("timeout").toString(), QString("fail"));
    QCOMPARE(d.value("finish").toObject(), QJsonObject({{"mode", "all"}, {"robot", "robot1"}, {"region", ""}}));
    QVERIFY(!d.contains("start"));
    // The old entry must be gone after the call: the builder replaces the caller's list and does
    // not append to it.
    QStringList errors{"stale"};
    QVERIFY(TaskEngine::buildFromSteps(d, field(), &errors).isEmpty());
    QCOMPARE(errors, QStringList({"Добавьте хотя бы один этап.", "Для завершения нужен обязательный этап."}));

    // Spaces around a title are kept as typed, although a title of spaces alone is refused (see
    // the row "order of texts").
    QJsonObject titled = record(QJsonArray{reach("Z1")}, {{"title", "  Spaced  "}});
    const QJsonObject task = TaskEngine::buildFromSteps(titled, field(), &errors);
    // The list still held two errors from the call before, so this also shows that a successful
    // build empties it.
    QVERIFY(errors.isEmpty());
    // QJsonObject returns its keys sorted, so this is the full set of keys in alphabetical order.
    // An added key must be listed here too.
    QCOMPARE(task.keys(), QStringList({"aliases", "builder", "kind", "nodes", "title"}));
    QCOMPARE(task.value("title").toString(), QString("  Spaced  "));
    QCOMPARE(task.value("kind").toString(), QString("custom"));
    // The record is stored unchanged inside the task it produced.
    QCOMPARE(task.value("builder").toObject(), titled);
    QCOMPARE(TaskEngine::validate(task, field()), QStringList());
}

void TaskBuilderTest::errors_data()
{
    QTest::addColumn<QJsonObject>("builder");
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<QStringList>("expected");
    QJsonArray sixty;
    for (int i = 0; i < 60; ++i)
        sixty.append(reach("Z1"));
    QJsonArray sixtyOne = sixty;
    // The extra step names an unknown zone on purpose: steps beyond the limit of 60 are still
    // checked, so both errors are expected.
    sixtyOne.append(reach("nowhere"));
    const QJsonObject deliverNone{{"type", "deliver"}, {"region", "Z1"}, {"group", ""}, {"objects", QJsonArray()}};
    const QJsonObject optional = reach("Z1", 0, {{"optional", true}});

    QTest::newRow("sixty steps") << record(sixty) << field() << QStringList();
    QTest::newRow("sixty-one steps") << record(
        sixtyOne) << field() << QStringList({"Допускается до 60 этапов.", "Этап 61: выберите существующую зону."});
    // With no group and no objects, nothing is selected, and the count is then wrong as well: one
    // cause gives two messages.
    QTest::newRow("deliver without items")
        << record(QJsonArray{deliverNone}) << field()
        << QStringList({"Этап 1: на поле нет выбранных предметов.", "Этап 1: некорректное число предметов."});
    // With finish mode "all" or "zone" at least one step must be required. A finish by time does
    // without one, but needs a limit instead.
    QTest::newRow("only optional, all") << record(QJsonArray{optional}) << field()
                                        << QStringList({"Для завершения нужен обязательный этап."});
    QTest::newRow("only optional, zone") << record(
        QJsonArray{optional}, {{"finish", QJsonObject{{"mode", "zone"}, {"robot", "robot1"}, {"region", "Z2"}}}})
                                         << field() << QStringList({"Для завершения нужен обязательный этап."});
    QTest::newRow("only optional, time") << record(QJsonArray{optional},
                                                   {{"limit", 10}, {"finish", QJsonObject{{"mode", "time"}}}})
                                         << field() << QStringList();
    QTest::newRow("time without limit") << record(QJsonArray{reach("Z1")}, {{"finish", QJsonObject{{"mode", "time"}}}})
                                        << field() << QStringList({"Для завершения по времени задайте лимит."});
    QTest::newRow("no robots") << record(QJsonArray{reach("Z1")}) << QJsonObject{{"items", field()["items"]}}
                               << QStringList({"Этап 1: выберите существующего робота."});
    // The ids are 3 and 7, so "robot1" and "robot2" can only match by place in the list, "7"
    // matches by id and "alpha" by sourceId.
    QTest::newRow("robot names")
        << record(QJsonArray{reach("Z1", 0, {{"robot", "alpha"}}), reach("Z1", 0, {{"robot", "robot2"}}),
                             reach("Z1", 0, {{"robot", "7"}}), reach("Z1", 0, {{"robot", "robot1"}})})
        << QJsonObject{{"items", field()["items"]},
                       {"robots", QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"sourceId", "alpha"}, {"id", 7}}}}}
        << QStringList();
    // The field has a single ball, so a count of 2 cannot be met.
    QTest::newRow("count above items") << record(
        QJsonArray{QJsonObject{{"type", "eject"}, {"region", "Z1"}, {"group", "ball"}, {"count", 2}}})
                                       << field() << QStringList({"Этап 1: некорректное число предметов."});
    QTest::newRow("count fractional means all")
        << record(QJsonArray{QJsonObject{{"type", "eject"}, {"region", "Z1"}, {"group", "can"}, {"count", 1.5}}})
        << field() << QStringList();
    // 1e300 is a whole number as a double, so it does not fall under the fractional rule above. It
    // must be refused as more than the four cans.
    QTest::newRow("count huge") << record(
        QJsonArray{QJsonObject{{"type", "eject"}, {"region", "Z1"}, {"group", "can"}, {"count", 1e300}}})
                                << field() << QStringList({"Этап 1: некорректное число предметов."});
    QTest::newRow("region from regions list") << record(QJsonArray{reach("R")}) << field() << QStringList();

    // Every check at once, in the documented order.
    QJsonObject all =
        record(QJsonArray{QJsonObject{{"type", "deliver"}, {"region", "x"}, {"points", -1}, {"group", "cube"}},
                          QJsonObject{{"type", "visit"}, {"robot", "r9"}, {"regions", QJsonArray{"Z1", "v"}}},
                          QJsonObject{{"type", "visit"}}, reach("q", 0, {{"robot", "r9"}}),
                          QJsonObject{{"type", "stop"}, {"region", "Z1"}, {"seconds", 0.05}},
                          QJsonObject{{"type", "fly"}, {"optional", true}}},
               {{"title", " "},
                {"limit", -1},
                {"start", QJsonObject{{"robot", "r8"}, {"region", "s"}}},
                {"violations", QJsonArray{QJsonObject{{"region", "Z3"}}, QJsonObject{{"robot", "robot1"}}}},
                {"finish", QJsonObject{{"mode", "zone"}, {"robot", "r7"}, {"region", "f"}}}});
    // The order is title, limit, start, violations, steps, finish. Within a step, points come
    // before the robot, zone and items. Step 1 yields four messages at once, while step 2 yields
    // one for its zones although only "v" is unknown. Violation 1 without a robot is an error,
    // whereas step 3 without one is not: only steps fall back to a default robot.
    QTest::newRow("order of texts")
        << all << field()
        << QStringList({"Введите название задания.", "Лимит времени не может быть отрицательным.",
                        "Старт: выберите существующего робота.", "Старт: выберите существующую зону.",
                        "Нарушение 1: выберите существующего робота.", "Нарушение 2: выберите существующую зону.",
                        "Этап 1: баллы должны быть неотрицательными.", "Этап 1: выберите существующую зону.",
                        "Этап 1: на поле нет выбранных предметов.", "Этап 1: некорректное число предметов.",
                        "Этап 2: выберите существующего робота.", "Этап 2: выберите существующую зону.",
                        "Этап 3: добавьте зоны маршрута.", "Этап 4: выберите существующего робота.",
                        "Этап 4: выберите существующую зону.", "Этап 5: остановка должна быть не менее 0,1 с.",
                        "Этап 6: неизвестный тип этапа.", "Финиш: выберите существующего робота.",
                        "Финиш: выберите существующую зону."});
}

void TaskBuilderTest::errors()
{
    QFETCH(QJsonObject, builder);
    QFETCH(QJsonObject, scene);
    QFETCH(QStringList, expected);
    QStringList errors;
    const QJsonObject task = TaskEngine::buildFromSteps(builder, scene, &errors);
    QCOMPARE(errors, expected);
    // Building is all or nothing: one error is enough to get an empty task, and an empty task
    // never comes without an error.
    QCOMPARE(task.isEmpty(), !expected.isEmpty());
    if (!task.isEmpty())
        QCOMPARE(TaskEngine::validate(task, scene), QStringList());
}

// Spells out the whole node list for a small record, so any change in the shape or order of the
// built rules shows here. The other tests look only at parts of the tree.
void TaskBuilderTest::workedExample()
{
    const QJsonObject builder = record(
        QJsonArray{QJsonObject{{"type", "reach"}, {"robot", "robot1"}, {"region", "Z1"}, {"points", 10}},
                   QJsonObject{{"type", "stop"}, {"robot", "robot1"}, {"region", "Z2"}, {"seconds", 2}, {"points", 5}}},
        {{"order", "sequence"},
         {"limit", 90},
         {"timeout", "fail"},
         {"violations",
          QJsonArray{QJsonObject{
              {"robot", "robot1"}, {"region", "Z3"}, {"penalty", 5}, {"action", "penalty"}, {"repeat", "once"}}}}});
    QStringList errors;
    const QJsonObject task = TaskEngine::buildFromSteps(builder, field(), &errors);
    QCOMPARE(errors, QStringList());

    const QJsonObject base{{"settedUpInitially", true}, {"dropsOnFire", true}};
    // Adds to the attributes that each event in this example shares; a key in `extra` wins over
    // the same key in the base.
    auto attrs = [&](const QString &id, const QJsonObject &extra = {}) {
        QJsonObject a = base;
        a.insert("id", id);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            a.insert(it.key(), it.value());
        return a;
    };
    // The order is init, time limit, violations, steps, completion. Seconds become milliseconds
    // (90 gives 90000) and a penalty of 5 becomes a score of -5. Each step's condition holds its
    // prerequisites first and its own test second; step 1 waits for nothing and still gets an
    // empty all-of node, so the position of the test stays the same.
    const QJsonArray expected{
        E::makeNode("init", {},
                    QJsonArray{E::makeNode("setter", {{"name", "total_score"}}, QJsonArray{E::numberNode(0)})}),
        E::makeNode("timelimit", {{"value", 90000.0}}),
        eventNode(attrs("Нарушение 1", {{"edge", false}, {"priority", 10}}),
                  E::makeNode("condition", {}, QJsonArray{E::insideNode("robot1", "Z3")}),
                  QJsonArray{doneSetter("Нарушение 1"), E::addScoreNode(-5), message("Заезд в запрещённую зону")}),
        eventNode(attrs("Этап 1"), E::allOfNode(QJsonArray{E::allOfNode({}), E::insideNode("robot1", "Z1")}),
                  QJsonArray{doneSetter("Этап 1"), E::addScoreNode(10), message("Этап 1: выполнено")}),
        eventNode(attrs("Этап 2"),
                  E::allOfNode(QJsonArray{
                      E::allOfNode(QJsonArray{E::doneTestNode("Этап 1")}),
                      E::makeNode("stationary", {{"objectId", "robot1"}, {"regionId", "Z2"}, {"seconds", 2.0}})}),
                  QJsonArray{doneSetter("Этап 2"), E::addScoreNode(5), message("Этап 2: выполнено")}),
        eventNode(attrs("Завершение задания"),
                  E::allOfNode(QJsonArray{E::doneTestNode("Этап 1"), E::doneTestNode("Этап 2")}),
                  QJsonArray{doneSetter("Завершение задания"), message("Задание полностью выполнено!"),
                             E::makeNode("success")}),
    };
    const QJsonArray nodes = task.value("nodes").toArray();
    // Compared before the loop, which indexes both arrays by the same i.
    QCOMPARE(nodes.size(), expected.size());
    // Going node by node lets a failure print the number and JSON of the node that differs.
    for (int i = 0; i < nodes.size(); ++i)
        QVERIFY2(nodes.at(i) == expected.at(i),
                 qPrintable(QString("node %1: %2")
                                .arg(i + 1)
                                .arg(QString::fromUtf8(QJsonDocument(nodes.at(i).toObject()).toJson()))));

    // With timeout "finish" the limit becomes a success timer before the completion.
    QJsonObject finishing = builder;
    finishing.insert("timeout", "finish");
    const QJsonArray other = TaskEngine::buildFromSteps(finishing, field())["nodes"].toArray();
    // The timelimit node is gone: a limit that fails the attempt and a timer that ends it with
    // success exclude each other.
    QCOMPARE(eventIds(other),
             QStringList({"init", "Нарушение 1", "Этап 1", "Этап 2", "Время истекло", "Завершение задания"}));
    QCOMPARE(eventById(other, "Время истекло")["children"][0].toObject(),
             E::makeNode("condition", {}, QJsonArray{E::makeNode("timer", {{"timeout", 90000.0}})}));
}

void TaskBuilderTest::workedExampleJudged()
{
    // The violation leaves out action and repeat. The scores below show the defaults: points are
    // taken, and not again while the robot stays in the zone.
    const QJsonObject builder = record(
        QJsonArray{reach("Z1", 10), QJsonObject{{"type", "stop"}, {"region", "Z2"}, {"seconds", 2}, {"points", 5}}},
        {{"limit", 90},
         {"violations", QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "Z3"}, {"penalty", 5}}}}});
    const QJsonObject task = TaskEngine::buildFromSteps(builder, field());
    Trial trial(task);
    QCOMPARE(trial.at(0, kOut)["status"].toString(), QString("running"));
    QCOMPARE(trial.at(1, kZ2)["score"].toDouble(), 0.0); // Z2 before Z1 does not count
    QCOMPARE(trial.at(2, kZ3)["score"].toDouble(), -5.0);
    QCOMPARE(trial.at(3, kZ3)["score"].toDouble(), -5.0); // once
    // -5 from the violation plus 10 for step 1.
    QCOMPARE(trial.at(4, kZ1)["score"].toDouble(), 5.0);
    // The stop of 2 s starts counting here, at t = 5: at 6.9 only 1.9 s have passed, at 7 it is
    // complete.
    trial.at(5, kZ2);
    QCOMPARE(trial.at(6.9, kZ2)["status"].toString(), QString("running"));
    // Step 2 and the completion that depends on it fire in the same evaluation, so the 5 points
    // are already in the final score of 10.
    const QJsonObject done = trial.at(7, kZ2);
    QCOMPARE(done["status"].toString(), QString("success"));
    QCOMPARE(done["score"].toDouble(), 10.0);
    QCOMPARE(done["finished"].toBool(), true);
    QCOMPARE(trial.texts(), QStringList({"Заезд в запрещённую зону", "Этап 1: выполнено", "Этап 2: выполнено",
                                         "Задание полностью выполнено!"}));
    QCOMPARE(trial.view.judge.judgeMemory, QJsonObject({{"terminated", true}, {"reason", "Задание выполнено"}}));
    // A finished attempt is frozen: leaving the zone changes neither status nor score.
    const QJsonObject later = trial.at(8, kOut);
    QCOMPARE(later["status"].toString(), QString("success"));
    QCOMPARE(later["score"].toDouble(), 10.0);

    // If 90 s pass first, the time limit fails the attempt.
    Trial late(task);
    late.at(0, kOut);
    // The limit is inclusive, so t = 90 already fails, even though the robot is then standing in
    // the zone of step 1.
    const QJsonObject r = late.at(90, kZ1);
    QCOMPARE(r["status"].toString(), QString("failed"));
    QCOMPARE(r["timedOut"].toBool(), true);
}

void TaskBuilderTest::timeModes()
{
    QStringList errors;
    // Limits read leniently: "30" is 30 s, true is 1 s.
    const std::pair<QJsonValue, double> limits[] = {{"30", 30000.0}, {true, 1000.0}};
    for (const auto &[limit, ms] : limits) {
        const QJsonArray nodes =
            TaskEngine::buildFromSteps(record(QJsonArray{reach("Z1")}, {{"limit", limit}}), field())["nodes"].toArray();
        // The limit node comes directly after init, so its index is fixed.
        QCOMPARE(nodes[1].toObject(), E::makeNode("timelimit", {{"value", ms}}));
    }
    // Without a limit no time node is built at all, rather than one with a value of 0.
    const QJsonArray none = TaskEngine::buildFromSteps(record(QJsonArray{reach("Z1")}), field())["nodes"].toArray();
    QCOMPARE(eventIds(none), QStringList({"init", "Этап 1", "Завершение задания"}));

    // Finish by time: success when the limit runs out, no completion event.
    const QJsonObject timed = TaskEngine::buildFromSteps(
        record(QJsonArray{reach("Z1", 3)}, {{"limit", 5}, {"finish", QJsonObject{{"mode", "time"}}}}), field(),
        &errors);
    QCOMPARE(eventIds(timed["nodes"].toArray()), QStringList({"init", "Этап 1", "Время истекло"}));
    Trial trial(timed);
    trial.at(0, kOut);
    trial.at(1, kZ1);
    QCOMPARE(trial.at(4.9, kZ1)["status"].toString(), QString("running"));
    // Reaching the limit exactly is enough. The 3 points earned at t = 1 are kept.
    const QJsonObject end = trial.at(5, kZ1);
    QCOMPARE(end["status"].toString(), QString("success"));
    QCOMPARE(end["reason"].toString(), QString("Время вышло. Попытка завершена."));
    QCOMPARE(end["score"].toDouble(), 3.0);

    // Finish zone: the finish robot must also stand in the finish zone.
    const QJsonObject zoned = TaskEngine::buildFromSteps(
        record(QJsonArray{reach("Z1")},
               {{"finish", QJsonObject{{"mode", "zone"}, {"robot", "robot1"}, {"region", "Z2"}}}}),
        field());
    // At t = 1 the only step is done but the robot is still in Z1, so the attempt goes on until it
    // enters Z2.
    Trial z(zoned);
    z.at(0, kZ1);
    QCOMPARE(z.at(1, kZ1)["status"].toString(), QString("running"));
    QCOMPARE(z.at(2, kZ2)["status"].toString(), QString("success"));

    // Start check: tested once, at the first evaluation.
    const QJsonObject started = TaskEngine::buildFromSteps(
        record(QJsonArray{reach("Z2")}, {{"start", QJsonObject{{"robot", "robot1"}, {"region", "Z1"}}}}), field());
    Trial bad(started);
    QCOMPARE(bad.at(0, kOut)["reason"].toString(), QString("Робот должен находиться в стартовой зоне."));
    Trial good(started);
    // The robot stands in the start zone at the first evaluation, so leaving it afterwards is
    // allowed.
    good.at(0, kZ1);
    QCOMPARE(good.at(1, kOut)["status"].toString(), QString("running"));
}

void TaskBuilderTest::orderAndRoutes()
{
    // The optional step sits in the middle, to show that nothing after it waits for it.
    const QJsonArray steps{reach("Z1"), reach("Z2", 0, {{"optional", true}}), reach("Z3")};
    const QJsonArray seq = TaskEngine::buildFromSteps(record(steps), field())["nodes"].toArray();
    // Child 0 of the event is its condition, and child 0 of that holds the prerequisites. Step 3
    // waits for step 1 only.
    QCOMPARE(eventById(seq, "Этап 3")["children"][0]["children"][0].toObject(),
             E::allOfNode(QJsonArray{E::doneTestNode("Этап 1")}));
    // The completion names the required steps and leaves out step 2.
    QCOMPARE(eventById(seq, "Завершение задания")["children"][0].toObject(),
             E::allOfNode(QJsonArray{E::doneTestNode("Этап 1"), E::doneTestNode("Этап 3")}));
    // "Sequence" in another case means any order.
    const QJsonArray any =
        TaskEngine::buildFromSteps(record(steps, {{"order", "Sequence"}}), field())["nodes"].toArray();
    QCOMPARE(eventById(any, "Этап 3")["children"][0]["children"][0].toObject(), E::allOfNode({}));

    // Routes: in sequence each point waits for the previous one.
    const QJsonObject visit{{"type", "visit"}, {"regions", QJsonArray{"Z1", "Z2", "Z3"}}, {"points", 4}};
    // A visit becomes one event per point, plus one for the step that carries the points and the
    // message.
    const QJsonObject routed = TaskEngine::buildFromSteps(record(QJsonArray{visit}), field());
    const QJsonArray nodes = routed["nodes"].toArray();
    QCOMPARE(eventIds(nodes), QStringList({"init", "Этап 1 · точка 1", "Этап 1 · точка 2", "Этап 1 · точка 3", "Этап 1",
                                           "Завершение задания"}));
    QCOMPARE(eventById(nodes, "Этап 1 · точка 2")["children"][0]["children"][0].toObject(),
             E::doneTestNode("Этап 1 · точка 1"));
    // Point 1 counts at t = 1, point 2 at t = 3 and point 3 at t = 4. The early visits to Z2 and
    // Z3 are not remembered, so both zones have to be entered again.
    Trial trial(routed);
    trial.at(0, kZ2); // out of order: nothing
    trial.at(1, kZ1);
    trial.at(2, kZ3); // point 3 needs point 2 first
    trial.at(3, kZ2);
    const QJsonObject r = trial.at(4, kZ3);
    QCOMPARE(r["status"].toString(), QString("success"));
    // The 4 points are for the whole route, not for each point.
    QCOMPARE(r["score"].toDouble(), 4.0);

    QJsonObject anyVisit = visit;
    anyVisit.insert("routeOrder", "any");
    const QJsonArray free = TaskEngine::buildFromSteps(record(QJsonArray{anyVisit}), field())["nodes"].toArray();
    // With the route order "any", a point has an empty prerequisite instead of a done-test on the
    // point before.
    QCOMPARE(eventById(free, "Этап 1 · точка 3")["children"][0]["children"][0].toObject(), E::allOfNode({}));
}

void TaskBuilderTest::deliverAndEject()
{
    // Eject, 3 points for each of four cans pushed out of Z1.
    const QJsonObject eject{{"type", "eject"}, {"region", "Z1"}, {"group", "can"}, {"points", 3}};
    const QJsonObject task = TaskEngine::buildFromSteps(record(QJsonArray{eject}), field());
    // mid(1, 5) skips init. There are four item events, one per can; the ball is not in the group.
    QCOMPARE(eventIds(task["nodes"].toArray()).mid(1, 5),
             QStringList(
                 {"Этап 1 · предмет 1", "Этап 1 · предмет 2", "Этап 1 · предмет 3", "Этап 1 · предмет 4", "Этап 1"}));
    // The step's own event sets no score, because each item event already gives its points. A
    // score here would count them twice.
    QCOMPARE(eventById(task["nodes"].toArray(), "Этап 1")["children"][1].toObject(),
             E::makeNode("triggers", {}, QJsonArray{doneSetter("Этап 1"), message("Этап 1: выполнено")}));
    Trial trial(task);
    // Judged once with the cans still inside Z1, so that the score below can only come from moving
    // them.
    trial.at(0, kOut);
    QCOMPARE(trial.view.judge.taskResult["score"].toDouble(), 0.0);
    QJsonArray items = trial.view.sceneObject["items"].toArray();
    // The indices of the cans in field(); 5 is the ball and stays where it is.
    for (int i : {3, 4, 6, 7}) {
        QJsonObject can = items[i].toObject();
        can.insert("x", 3000);
        // QJsonArray hands out copies, so the changed can has to be written back, and the array
        // into the scene after it.
        items.replace(i, can);
    }
    // The engine reads items from the snapshot: move them in the scene the fake snapshots.
    trial.view.sceneObject.insert("items", items);
    const QJsonObject r = trial.at(1, kOut);
    // Four cans at 3 points each. The item events, the step and the completion all take effect in
    // this one evaluation.
    QCOMPARE(r["score"].toDouble(), 12.0);
    QCOMPARE(r["status"].toString(), QString("success"));
    QVERIFY(trial.texts().contains("Этап 1: предмет 4 · +3 баллов"));

    // Deliver 2 of 4 at the same moment: parts and the finish extra.
    const QJsonObject deliver{{"type", "deliver"}, {"region", "Z2"}, {"group", "can"}, {"count", 2}, {"points", 2.5}};
    const QJsonArray nodes = TaskEngine::buildFromSteps(record(QJsonArray{deliver}), field())["nodes"].toArray();
    // From the step's event: its condition, then the second child (the step's own test after the
    // prerequisites), then the parts of that test.
    const QJsonArray parts = eventById(nodes, "Этап 1")["children"][0]["children"][1]["children"].toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts[0]["children"][1].toObject(), E::numberNode(1));
    // The completion also gets a second condition beside the done-test. With simultaneous false,
    // both places shrink to one child, as checked below.
    QCOMPARE(eventById(nodes, "Завершение задания")["children"][0]["children"].toArray().size(), 2);
    const QJsonArray itemActions = eventById(nodes, "Этап 1 · предмет 2")["children"][1]["children"].toArray();
    // The third trigger of an item event is its message; the points are those of one item, printed
    // without trailing zeros.
    QCOMPARE(itemActions[2].toObject(), message("Этап 1: предмет 2 · +2.5 баллов"));
    QJsonObject loose = deliver;
    loose.insert("simultaneous", false);
    const QJsonArray looseNodes = TaskEngine::buildFromSteps(record(QJsonArray{loose}), field())["nodes"].toArray();
    QCOMPARE(eventById(looseNodes, "Этап 1")["children"][0]["children"][1]["children"].toArray().size(), 1);
    QCOMPARE(eventById(looseNodes, "Завершение задания")["children"][0]["children"].toArray().size(), 1);
    QJsonObject textual = deliver;
    textual.insert("simultaneous", "false"); // not a boolean: the default, true
    const QJsonArray textualNodes = TaskEngine::buildFromSteps(record(QJsonArray{textual}), field())["nodes"].toArray();
    QCOMPARE(eventById(textualNodes, "Этап 1")["children"][0]["children"][1]["children"].toArray().size(), 2);
}

void TaskBuilderTest::repetitionsAndViolations()
{
    // The finish zone R is never visited in this test. Without it the attempt would end with
    // success at t = 1, when the only required step is done, and the repeats could not be seen.
    const QJsonObject task = TaskEngine::buildFromSteps(
        record(QJsonArray{reach("Z1", 2, {{"repeat", "entry"}}), reach("Z2", 0, {{"optional", true}})},
               {{"finish", QJsonObject{{"mode", "zone"}, {"robot", "robot1"}, {"region", "R"}}},
                {"violations",
                 QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "Z3"}, {"penalty", 5}, {"repeat", "entry"}},
                            QJsonObject{{"robot", "robot1"}, {"region", "Z2"}, {"message", ""}, {"action", "fail"}}}}}),
        field());
    const QJsonArray nodes = task["nodes"].toArray();
    // A step repeated on entry needs two more events: one waits for the robot to leave, the other
    // fires on its return.
    QCOMPARE(eventIds(nodes), QStringList({"init", "Нарушение 1", "Нарушение 2", "Этап 1", "Этап 1 · ожидание выхода",
                                           "Этап 1 · повтор", "Этап 2", "Завершение задания"}));
    QCOMPARE(eventById(nodes, "Этап 2")["children"][1]["children"].toArray().size(), 2); // points 0: no setter
    // An empty message is kept as given and not replaced by the default text. No penalty was set,
    // so no score node appears.
    QCOMPARE(eventById(nodes, "Нарушение 2")["children"][1].toObject(),
             E::makeNode("triggers", {},
                         QJsonArray{doneSetter("Нарушение 2"), message(""), E::makeNode("fail", {{"message", ""}})}));
    // Compared with a violation that counts once, edge and dropsOnFire are swapped: the event
    // stays in place and reacts to entering, not to being inside.
    QCOMPARE(eventById(nodes, "Нарушение 1")["attrs"].toObject(), QJsonObject({{"id", "Нарушение 1"},
                                                                               {"settedUpInitially", true},
                                                                               {"dropsOnFire", false},
                                                                               {"edge", true},
                                                                               {"priority", 10}}));

    // The score runs 2, 2, 4, -1, -6, -4: entering Z1 gives 2 each time, entering Z3 takes 5 each
    // time, and staying inside changes nothing. The moves to kOut between them make the next visit
    // a new entry.
    Trial trial(task);
    trial.at(0, kOut);
    QCOMPARE(trial.at(1, kZ1)["score"].toDouble(), 2.0);
    QCOMPARE(trial.at(2, kZ1)["score"].toDouble(), 2.0);
    trial.at(3, kOut);
    QCOMPARE(trial.at(4, kZ1)["score"].toDouble(), 4.0);
    trial.at(5, kOut);
    QCOMPARE(trial.at(6, kZ3)["score"].toDouble(), -1.0);
    trial.at(7, kOut);
    QCOMPARE(trial.at(8, kZ3)["score"].toDouble(), -6.0);
    QCOMPARE(trial.at(9, kZ1)["score"].toDouble(), -4.0);
    // Z2 is both the zone of the optional step and that of the failing violation; the failure
    // decides the status.
    const QJsonObject failed = trial.at(10, kZ2);
    QCOMPARE(failed["status"].toString(), QString("failed"));
    // The reason is the violation's own message, which is empty here.
    QCOMPARE(failed["reason"].toString(), QString());
    QCOMPARE(trial.texts().last(), QString());
}

// Built in English: the errors and the default messages read English, the
// events keep their ids, which the done-tests and stored tasks name.
void TaskBuilderTest::englishTextsKeepTheEventIds()
{
    studio::setInstallationDirectoryForTests(QStringLiteral(KV_SOURCE_DIR));
    QSettings().setValue("ui/language", "en");
    // Makes the localization start afresh, so that the language set above takes effect for the two
    // builds below.
    studio::Localization::resetForTests();
    QStringList errors;
    // Z9 does not exist, so this build is meant to fail and shows the error text in English.
    const QJsonObject task = TaskEngine::buildFromSteps(
        record(QJsonArray{reach("Z1", 2)},
               {{"violations", QJsonArray{QJsonObject{{"robot", "robot1"}, {"region", "Z9"}}}}}),
        field(), &errors);
    const QJsonObject built = TaskEngine::buildFromSteps(record(QJsonArray{reach("Z1", 2)}), field());
    // The language setting and the localization are global and outlive this test. They are put
    // back before the first check, because a failed QCOMPARE or QVERIFY returns at once and would
    // leave English on.
    QSettings().remove("ui/language");
    studio::setInstallationDirectoryForTests(QString());
    studio::Localization::resetForTests();
    QCOMPARE(errors, QStringList{"Violation 1: choose an existing zone."});
    QVERIFY(task.isEmpty());
    const QJsonArray nodes = built["nodes"].toArray();
    // The ids stay Russian although the texts are English. Translating them would break the
    // "__done_" names built from them.
    QCOMPARE(eventIds(nodes), QStringList({"init", "Этап 1", "Завершение задания"}));
    QVERIFY(eventById(nodes, "Этап 1")["children"][1]["children"].toArray().contains(message("Stage 1: done")));
    QVERIFY(eventById(nodes, "Завершение задания")["children"][1]["children"].toArray().contains(
        message("The task is fully done!")));
}

QTEST_GUILESS_MAIN(TaskBuilderTest)
#include "tst_taskbuilder.moc"
