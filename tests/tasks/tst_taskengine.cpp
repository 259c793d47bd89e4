// Rules engine: attribute readings, the object registry and inside test,
// the engine step, conditions and expressions, triggers.

#include "EngineTwins.h"
#include "TaskFixtures.h"

#include "tasks/TaskEngine.h"
#include "tasks/TaskEngineContext.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace fixtures;
using studio::TaskEngine;
using studio::TaskEngineContext;
namespace te = studio::taskengine;

// Exercises the rules engine at two levels and checks at both that a JSON state and a typed state
// give the same outcome. Env holds one scene, snapshot and state and calls the evaluator or the
// trigger runner directly, so a test can set the clock, the current event or the variables by
// hand. Run sends whole rule trees through the engine step at times the test picks and reads the
// state and result record that come out. Small builders assemble the rule nodes, and the
// data-driven tests pass JSON values as table columns, which needs these metatype declarations.
Q_DECLARE_METATYPE(QJsonValue)
Q_DECLARE_METATYPE(QJsonObject)

namespace {

// A scene, snapshot and state with a context over them. Every evaluation
// and trigger list also runs on a copy of the context over a typed state
// holding the same; values and states must agree.
struct Env
{
    QJsonObject sceneObject;
    QJsonObject snap;
    // Evaluating by hand skips the engine step that would set the state up, so the keys start out
    // here. The status must be "running": a trigger list does nothing once the task is over.
    QJsonObject state{{"status", "running"},
                      {"variables", QJsonObject()},
                      {"messages", QJsonArray()},
                      {"stationary", QJsonObject()},
                      {"events", QJsonArray()}};
    TaskEngineContext context;

    Env(const QJsonObject &scene, const QJsonObject &snapshot)
        : sceneObject(scene)
        , snap(snapshot)
    {
        context = te::loadTaskContext(sceneObject, snap, state);
    }
    // The context works on this object's own state through a pointer. A copied Env would carry
    // that pointer along and change the state of the Env it came from.
    Env(const Env &) = delete;
    // Runs the step on the JSON context, then on a typed copy of it, and compares both the
    // returned values and the states left behind. Whatever the step returns must have ==, and the
    // caller gets the result of the JSON run.
    template <typename Step> auto twice(const Step &step)
    {
        // Taken before either run, because the first run may write to the JSON state and both must
        // start from the same values. It is rebuilt on each call, so variables or events a test
        // has put into the state are picked up.
        studio::TaskEngineState typed = twins::typedFrom(state);
        TaskEngineContext typedContext = context;
        // With no JSON state to reach, the copied context can only work on the typed one.
        typedContext.state = nullptr;
        typedContext.typedState = &typed;
        // Tests set the current event as JSON, while the typed context has fields of its own for
        // it, so id and start time are carried over here. An event without "since" gives 0.
        typedContext.currentTypedId = context.currentEvent.value("id");
        typedContext.currentTypedSince = context.currentEvent.value("since").toDouble();
        const auto result = step(context);
        const auto typedResult = step(typedContext);
        // qFail records the failure but does not leave this function, so the states are still
        // compared below and the caller still gets a value.
        if (!(result == typedResult))
            QTest::qFail("the typed state's step gave another value", __FILE__, __LINE__);
        twins::holdsSame(state, typed, __FILE__, __LINE__);
        return result;
    }
    // The encoded bytes travel in the pair only so that twice() can compare them; the caller gets
    // the plain value from the JSON run.
    QJsonValue eval(const QJsonObject &n)
    {
        return twice([&](TaskEngineContext &c) {
                   const QJsonValue v = te::evaluateNode(c, n);
                   // The exact bits: -0 and 0, integer and double, undefined and null differ.
                   return std::make_pair(v, QCborValue::fromJsonValue(v).toCbor());
               })
            .first;
    }
    bool inside(const QString &objectId, const QString &zoneId)
    {
        return twice([&](TaskEngineContext &c) { return te::isInside(c, objectId, zoneId); });
    }
    // Triggers give no value back, so the step returns a constant and the check rests on the
    // comparison of the two states.
    void run(const QJsonArray &triggers)
    {
        twice([&](TaskEngineContext &c) {
            te::runTriggers(c, triggers);
            return true;
        });
    }
    // The snapshot counts milliseconds and the context seconds, so 3 is stored as 3000 and as 3.
    // Both are set because the context is not loaded again from the snapshot.
    void setTime(double seconds)
    {
        snap.insert("time", seconds * 1000);
        context.time = seconds;
    }
    // Adds a robot, or moves one, without loading the context again. For an id already present,
    // the name now leads to the new record and the old one stays behind in the list, unused by
    // that name.
    void setObject(const QString &id, const QJsonObject &record)
    {
        // The size before the push is the index the new record will get, so this line must stay
        // above the push.
        context.objects.insert(id, int(context.records.size()));
        context.records.push_back(te::objectRecord(record, "robot"));
        context.types.insert(id, "robot");
        context.registryGeneration = 0; // a registry of its own
        // Outlines and inside answers kept from the earlier records must go, or a robot placed
        // again could be judged by its old pose.
        context.shapeCache.clear();
        context.insideCache.clear();
    }
    QString status() const { return state.value("status").toString(); }
    QString reason() const { return state.value("reason").toString(); }
};

// Both zones cover the same square from (0, 0) to (1000, 1000) and differ only in outline, so an
// object near a corner can be inside Z and outside E.
QJsonObject zoneScene()
{
    return QJsonObject{{"items", QJsonArray{zone("Z", 0, 0, 1000, 1000), zone("E", 0, 0, 1000, 1000, "ellipse")}}};
}

QJsonObject value(const QString &tag, const QJsonValue &v)
{
    return node(tag, QJsonObject{{"value", v}});
}

// Wraps the condition and the triggers in the two child nodes an event is built from. The extra
// attributes are copied last, so an "id" among them would replace the one given.
QJsonObject ruleEvent(const QString &id, const QJsonObject &condition, const QJsonArray &triggers,
                      const QJsonObject &extra = {})
{
    QJsonObject attrs{{"id", id}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        attrs.insert(it.key(), it.value());
    return node("event", attrs,
                QJsonArray{node("condition", {}, QJsonArray{condition}), node("triggers", {}, triggers)});
}

QJsonObject setter(const QString &name, const QJsonObject &expr)
{
    return node("setter", QJsonObject{{"name", name}}, QJsonArray{expr});
}

// Needs no init rule: an unset variable reads as 0, so the first firing stores 1 and the variable
// counts the firings of its event.
QJsonObject incrementer(const QString &name)
{
    return setter(name, node("sum", {}, QJsonArray{TaskEngine::variableNode(name), TaskEngine::numberNode(1)}));
}

// The comparison is strict, so tests with whole-second steps use limits such as 2.5, which holds
// from 3 on.
QJsonObject variableAbove(const QString &name, double v)
{
    return node("greater", {}, QJsonArray{TaskEngine::variableNode(name), TaskEngine::numberNode(v)});
}

// Runs a rule tree step by step over a world of one robot, through the JSON
// state and the typed one side by side (they must agree at every step).
struct Run
{
    QJsonObject sceneObject;
    twins::Twin twin;
    // Shows the state inside the twin, so reads after a step see what that step wrote. A copied
    // Run would still refer to the first one's state.
    QJsonObject &state = twin.state;
    // The default robot stands well outside both zones, so an inside condition is false until a
    // test puts another robot here.
    QJsonArray robots{robot(-500, -500)};
    QJsonArray items;
    QJsonObject result;

    explicit Run(const QJsonArray &nodes, const QJsonArray &sceneItems = zoneScene().value("items").toArray())
    {
        sceneObject = scene(nodes, sceneItems, QJsonArray{QJsonObject{{"id", 1}}});
    }
    // Builds a new snapshot from robots and items on each call, so a test may change them between
    // steps. The state lives on in the twin, and a time lower than the last one makes the engine
    // start afresh.
    QJsonObject step(double seconds)
    {
        result = twin.step(sceneObject, snapshot(seconds, robots, items));
        return result;
    }
    QJsonObject variables() const { return state.value("variables").toObject(); }
    double variable(const QString &name) const { return variables().value(name).toDouble(); }
};

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data fills
// the table for the test of the same name, which then runs once for each row. The class has no
// members, so no state passes from one test to the next.
class TaskEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void valueText_data();
    void valueText();
    void valueNumber_data();
    void valueNumber();
    void flagsAndTruth_data();
    void flagsAndTruth();

    void registryNames();
    void registryItemsAndAliases();
    void zoneLookup();
    void insideTest_data();
    void insideTest();
    void insideUnknownFails();
    void bindAndStepObjects();

    void stepWithoutTree();
    void timeLimit_data();
    void timeLimit();
    void priorityOrder();
    void edgeLevelAndSetUp();
    void successStopsLaterEvents();
    void constraints();
    void timeGoingBackReinitialises();
    void foreachRobot();
    void firedLogBounded();
    void resultRecord();
    void validationFailure();

    void glue_data();
    void glue();
    void comparisons_data();
    void comparisons();
    void arithmetic_data();
    void arithmetic();
    void stationary();
    void timer();
    void objectState_data();
    void objectState();
    void countAndLookups();

    void triggerActions();
    void messages();
    void messageLimits();
    void setUpAndDrop();
    void malformedTreesNeverStop();
};

void TaskEngineTest::valueText_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string") << QJsonValue("abc") << "abc";
    QTest::newRow("true") << QJsonValue(true) << "true";
    QTest::newRow("false") << QJsonValue(false) << "false";
    // Twelve significant digits hide the rounding error in the last place, so the result of adding
    // 0.1 and 0.2 shows as 0.3.
    QTest::newRow("%.12g") << QJsonValue(0.30000000000000004) << "0.3";
    QTest::newRow("integer") << QJsonValue(3) << "3";
    // With 12 digits the format turns to an exponent once the power of ten reaches 12, so this is
    // not written as 1000000000000. At the small end it does so below 0.0001, as the next row
    // shows.
    QTest::newRow("exponent from 12") << QJsonValue(1e12) << "1e+12";
    QTest::newRow("below 1e-4") << QJsonValue(0.00001) << "1e-05";
    // Values without a text of their own read as "0", and messages rely on it: a null variable in
    // a placeholder prints 0.
    QTest::newRow("null") << QJsonValue() << "0";
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << "0";
}

void TaskEngineTest::valueText()
{
    QFETCH(QJsonValue, input);
    QFETCH(QString, expected);
    QCOMPARE(TaskEngine::valueText(input), expected);
}

void TaskEngineTest::valueNumber_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("number") << QJsonValue(2.5) << 2.5;
    QTest::newRow("true") << QJsonValue(true) << 1.0;
    QTest::newRow("false") << QJsonValue(false) << 0.0;
    QTest::newRow("string") << QJsonValue("3") << 3.0;
    QTest::newRow("blanks") << QJsonValue("  4.25 ") << 4.25;
    // The test passes -7 as the fallback, and no readable input here has that value, so an
    // expected -7 means that the input was refused as a whole. For "12abc" the leading 12 is not
    // used either.
    QTest::newRow("comma is no separator") << QJsonValue("4,25") << -7.0;
    QTest::newRow("trailing text") << QJsonValue("12abc") << -7.0;
    QTest::newRow("null") << QJsonValue() << -7.0;
    QTest::newRow("object") << QJsonValue(QJsonObject()) << -7.0;
}

void TaskEngineTest::valueNumber()
{
    QFETCH(QJsonValue, input);
    QFETCH(double, expected);
    // The user's locale must not change how numbers read.
    const QLocale saved;
    // German writes the decimal sign as a comma, so code that followed the default locale would
    // accept "4,25" and misread "  4.25 ".
    QLocale::setDefault(QLocale(QLocale::German));
    const double got = TaskEngine::valueNumber(input, -7);
    // The locale is put back before the comparison, since a failing QCOMPARE returns at once and
    // would leave German set for the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(got, expected);
}

// Two readings of the same input. A flag is set by true or by the word true as text, and the
// number 1 does not set it. Truth is wider: a number other than zero counts, and so does text such
// as "false" or "0", because its content is not looked at.
void TaskEngineTest::flagsAndTruth_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("truthy");
    QTest::newRow("true") << QJsonValue(true) << true << true;
    QTest::newRow("True string") << QJsonValue("True") << true << true;
    QTest::newRow("number 1") << QJsonValue(1) << false << true;
    QTest::newRow("string false") << QJsonValue("false") << false << true;
    QTest::newRow("string 0") << QJsonValue("0") << false << true;
    QTest::newRow("empty string") << QJsonValue("") << false << false;
    QTest::newRow("zero") << QJsonValue(0) << false << false;
    QTest::newRow("null") << QJsonValue() << false << false;
}

void TaskEngineTest::flagsAndTruth()
{
    QFETCH(QJsonValue, input);
    QFETCH(bool, flag);
    QFETCH(bool, truthy);
    // The fallback is the opposite of the expected answer, so a pass proves that the value itself
    // was read. Even a null that is present gives false here, though the fallback is true; the
    // next line shows the fallback taken when the key is absent.
    QCOMPARE(TaskEngine::attrFlag(QJsonObject{{"k", input}}, "k", !flag), flag);
    QCOMPARE(TaskEngine::attrFlag(QJsonObject(), "k", true), true);
    QCOMPARE(TaskEngine::isTruthy(input), truthy);
}

void TaskEngineTest::registryNames()
{
    QJsonObject state;
    const QJsonObject s;
    const QJsonObject snap = snapshot(0, QJsonArray{robot(0, 0, 0, 100, {{"id", 1}}), robot(0, 0, 0, 100, {{"id", 2}}),
                                                    robot(0, 0, 0, 100, {{"sourceId", "r7"}, {"id", 2.5}})});
    const TaskEngineContext c = te::loadTaskContext(s, snap, state);
    // One robot can be reached by several names: by its place in the snapshot counted from 1, by
    // its id and by its sourceId. The third robot has a fractional id and still answers to both r7
    // and robot3. A missing name gives an empty type, so the check fails and prints that name.
    for (const char *name : {"robot1", "robot2", "1", "2", "r7", "robot3", "0"})
        QVERIFY2(c.types.value(name) == "robot", name);
    QVERIFY(!c.objects.contains("robot4"));
    QCOMPARE(te::findObject(c, "r7")->json.value("sourceId").toString(), QString("r7"));
    QVERIFY(c.itemIds.isEmpty());
}

void TaskEngineTest::registryItemsAndAliases()
{
    QJsonObject state;
    // Aliases are resolved in one pass over the sorted names, each against what the registry holds
    // at that moment. A chain therefore works only when the name it points to sorts earlier, and
    // an alias whose target is unknown is left out without an error.
    const QJsonObject s{
        {"task", QJsonObject{{"aliases",
                              QJsonObject{{"a", "prop2"}, {"b", "a"}, {"c", "d"}, {"d", "prop1"}, {"x", "ghost"}}}}}};
    // Only the balls and cans take a number; the wall is skipped. An item with its own id keeps it
    // but still uses up a number, so the can after "named" becomes prop4 and not prop3.
    const QJsonArray items{QJsonObject{{"type", "wall"}}, QJsonObject{{"type", "can"}}, QJsonObject{{"type", "ball"}},
                           QJsonObject{{"type", "can"}, {"id", "named"}}, QJsonObject{{"type", "can"}}};
    const TaskEngineContext c = te::loadTaskContext(s, snapshot(0, {}, items), state);
    QCOMPARE(c.itemIds, QStringList({"prop1", "prop2", "named", "prop4"}));
    QCOMPARE(c.types.value("prop1"), QString("can"));
    QCOMPARE(c.types.value("prop2"), QString("ball"));
    QCOMPARE(c.types.value("a"), QString("ball"));
    QCOMPARE(c.types.value("b"), QString("ball")); // b sorts after a
    QVERIFY(!c.objects.contains("c"));             // d sorts after c
    QCOMPARE(c.types.value("d"), QString("can"));
    QVERIFY(!c.objects.contains("x"));
}

void TaskEngineTest::zoneLookup()
{
    // The id A occurs in both lists and the one under items wins, giving x = 1 and not 9. A
    // region's rect fills in the geometry only when it is complete: R takes its four numbers,
    // while S has two and keeps x = 5.
    const QJsonObject s{{"items", QJsonArray{zone("A", 1, 2, 3, 4)}},
                        {"regions", QJsonArray{QJsonObject{{"id", "A"}, {"x", 9}},
                                               QJsonObject{{"id", "R"}, {"rect", QJsonArray{100, 200, 300, 400}}},
                                               QJsonObject{{"id", "S"}, {"x", 5}, {"rect", QJsonArray{1, 2}}}}}};
    QCOMPARE(te::findZone(s, "A").value("x").toDouble(), 1.0);
    const QJsonObject r = te::findZone(s, "R");
    QCOMPARE(te::zonePath(r).boundingRect(), QRectF(100, 200, 300, 400));
    QCOMPARE(te::findZone(s, "S").value("x").toDouble(), 5.0);
    QVERIFY(te::findZone(s, "none").isEmpty());
}

void TaskEngineTest::insideTest_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QString>("zoneId");
    QTest::addColumn<bool>("inside");
    // A circle's area is 3/4 inside a straight border when its centre lies
    // 0.404 r inside it.
    const double d = 0.404 * 33;
    QTest::newRow("centred") << QJsonObject{{"type", "can"}, {"x", 500}, {"y", 500}, {"radius", 33}} << "Z" << true;
    QTest::newRow("three quarters in") << QJsonObject{{"type", "can"}, {"x", d}, {"y", 500}, {"radius", 33}} << "Z"
                                       << true;
    QTest::newRow("one quarter in") << QJsonObject{{"type", "can"}, {"x", -d}, {"y", 500}, {"radius", 33}} << "Z"
                                    << false;
    QTest::newRow("far away") << QJsonObject{{"type", "can"}, {"x", -500}, {"y", 500}} << "Z" << false;
    // Near (60, 60) the two outlines part. The point lies about 622 mm from the centre of the
    // ellipse, whose radius is 500, so a 20 mm can misses it altogether, while the same can is
    // fully within the square.
    QTest::newRow("ellipse corner") << QJsonObject{{"type", "can"}, {"x", 60}, {"y", 60}, {"radius", 20}} << "E"
                                    << false;
    QTest::newRow("rectangle corner") << QJsonObject{{"type", "can"}, {"x", 60}, {"y", 60}, {"radius", 20}} << "Z"
                                      << true;
    // Without a radius a can is 33 mm and a ball 25 mm: centred 28 mm outside
    // the border, a can reaches in a little, a ball not at all.
    QTest::newRow("default can radius") << QJsonObject{{"type", "can"}, {"x", -28}, {"y", 500}} << "Z" << false;
    // At x = 20 a ball of 25 mm sticks out of the zone by 5 mm and still counts as inside: the
    // area decides, and full containment is not needed.
    QTest::newRow("default ball radius") << QJsonObject{{"type", "ball"}, {"x", 20}, {"y", 500}} << "Z" << true;
}

void TaskEngineTest::insideTest()
{
    QFETCH(QJsonObject, item);
    QFETCH(QString, zoneId);
    QFETCH(bool, inside);
    // The item has no id, so the registry names it prop1.
    Env env(zoneScene(), snapshot(0, {}, QJsonArray{item}));
    QCOMPARE(env.inside("prop1", zoneId), inside);
    // Being outside is an ordinary answer and must leave the task running, unlike a question about
    // an unknown object or zone.
    QCOMPARE(env.status(), QString("running"));

    // The outline radius defaults: a can of 33, a ball of 25.
    const QPainterPath can = te::objectShape(QJsonObject{{"x", 0}, {"y", 0}}, "can");
    const QPainterPath ball = te::objectShape(QJsonObject{{"x", 0}, {"y", 0}}, "ball");
    QCOMPARE(can.boundingRect().width(), 66.0);
    QCOMPARE(ball.boundingRect().width(), 50.0);
}

void TaskEngineTest::insideUnknownFails()
{
    Env env(zoneScene(), snapshot(0, QJsonArray{robot(500, 500)}));
    QVERIFY(env.inside("robot1", "Z"));
    QVERIFY(!env.inside("ghost", "Z"));
    QCOMPARE(env.reason(), QString("Не найден объект задания: ghost"));
    // The task has already failed over the ghost, yet the call is still evaluated and its reason
    // replaces the earlier one.
    QVERIFY(!env.inside("robot1", "nowhere"));
    QCOMPARE(env.status(), QString("failed"));
    QCOMPARE(env.reason(), QString("Не найдена зона: nowhere"));

    // A 100 mm robot turned by 45 degrees near the border: its outline decides.
    // Turned by 45 degrees, a quarter of it inside: out; three quarters: in.
    Env turned(zoneScene(), snapshot(0, QJsonArray{robot(-20, 500, 45), robot(20, 500, 45)}));
    // The turned square reaches 70.7 mm from its centre. With the centre 20 mm outside, a corner
    // 50.7 mm deep lies in the zone, about 2570 of 10000 square mm or 26 percent. The second robot
    // is the mirror case with 74 percent.
    QVERIFY(!turned.inside("robot1", "Z"));
    QVERIFY(turned.inside("robot2", "Z"));
}

void TaskEngineTest::bindAndStepObjects()
{
    // The placeholder stands at two depths and in two attributes. Binding must reach nested nodes
    // but replace it only in objectId, so the regionId keeps the text "$object".
    const QJsonObject tree =
        node("event", QJsonObject{{"objectId", "$object"}},
             QJsonArray{node("condition", {},
                             QJsonArray{node("inside", QJsonObject{{"objectId", "$object"}, {"regionId", "$object"}})}),
                        QJsonValue(5)});
    const QJsonObject bound = te::bindObject(tree, "robot2");
    QCOMPARE(bound.value("attrs").toObject().value("objectId").toString(), QString("robot2"));
    const QJsonObject inside = bound["children"][0]["children"][0].toObject();
    QCOMPARE(inside["attrs"]["objectId"].toString(), QString("robot2"));
    QCOMPARE(inside["attrs"]["regionId"].toString(), QString("$object"));
    // The child given as the number 5 comes back as a node with an attrs object and a children
    // array, so code that walks a bound tree finds the types it expects.
    const QJsonObject odd = bound["children"][1].toObject();
    QVERIFY(odd.value("attrs").isObject() && odd.value("children").isArray());

    // Numbering counts the balls and cans and skips the zone: the ball takes 1, "c" takes 2 under
    // its own id, and the last can becomes prop3, although it is fourth in the list.
    const QJsonObject field{
        {"items", QJsonArray{QJsonObject{{"type", "ball"}}, QJsonObject{{"type", "can"}, {"id", "c"}},
                             QJsonObject{{"type", "zone"}}, QJsonObject{{"type", "can"}}}}};
    QCOMPARE(te::stepObjects(field, QJsonObject{{"group", "can"}}), QStringList({"c", "prop3"}));
    QCOMPARE(te::stepObjects(field, QJsonObject{{"group", ""}, {"objects", QJsonArray{"x", 3}}}),
             QStringList({"x", ""}));
}

void TaskEngineTest::stepWithoutTree()
{
    for (const QJsonValue &nodes : {QJsonValue(), QJsonValue(QJsonArray()), QJsonValue("x")}) {
        // The foreign key would vanish or gain company if the step set the state up. Without a
        // usable tree the engine must return an empty result and leave the state exactly as it
        // was.
        QJsonObject state{{"keep", 1}};
        const QJsonObject s{{"task", QJsonObject{{"nodes", nodes}}}};
        QVERIFY(TaskEngine::evaluate(s, snapshot(1, {}), state).isEmpty());
        QCOMPARE(state, QJsonObject({{"keep", 1}}));
    }
}

void TaskEngineTest::timeLimit_data()
{
    QTest::addColumn<QJsonArray>("nodes");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("timedOut");
    const QJsonObject idle = ruleEvent("idle", value("bool", false), {});
    // Limits are in milliseconds while steps are in seconds, so 5000 is reached at 5.0, and
    // reaching it is enough. A limit of 0 means none. A negative one also fails the task, but as
    // an invalid rule, so timedOut stays false.
    const auto limit = [](const QJsonValue &v) { return value("timelimit", v); };
    QTest::newRow("before") << QJsonArray{limit(5000), idle} << 4.99 << "running" << false;
    QTest::newRow("at") << QJsonArray{limit(5000), idle} << 5.0 << "failed" << true;
    QTest::newRow("zero") << QJsonArray{limit(0), idle} << 100.0 << "running" << false;
    QTest::newRow("negative is refused") << QJsonArray{limit(-5), idle} << 100.0 << "failed" << false;
    // Time 5 is past the first limit of 1000 but short of the 8000 that follows, so the task goes
    // on: a later limit node replaces an earlier one.
    QTest::newRow("last wins") << QJsonArray{limit(1000), idle, limit(8000)} << 5.0 << "running" << false;
    QTest::newRow("string") << QJsonArray{limit("2000"), idle} << 2.0 << "failed" << true;
}

void TaskEngineTest::timeLimit()
{
    QFETCH(QJsonArray, nodes);
    QFETCH(double, time);
    QFETCH(QString, status);
    QFETCH(bool, timedOut);
    Run run(nodes);
    // This step sets the state up; the one after it is judged.
    run.step(0);
    const QJsonObject r = run.step(time);
    QCOMPARE(r.value("status").toString(), status);
    QCOMPARE(r.value("timedOut").toBool(), timedOut);
    if (timedOut)
        QCOMPARE(r.value("reason").toString(), QString("Истекло время задания"));
}

void TaskEngineTest::priorityOrder()
{
    // Each event appends its digit to `order`; evaluation order shows in it.
    const auto mark = [](const QString &id, const QJsonValue &priority, int digit) {
        // An undefined priority leaves the attribute out altogether, which must rank the same as
        // 0.
        QJsonObject extra;
        if (!priority.isUndefined())
            extra.insert("priority", priority);
        // The inner sum reads the variable ten times, which multiplies it by ten, and the outer
        // sum adds the digit. Starting from an unset variable, read as 0, the value grows 3, 32,
        // 324 and so on, each firing adding a place.
        return ruleEvent(
            id, value("bool", true),
            QJsonArray{setter(
                "order",
                node("sum", {},
                     QJsonArray{node("sum", {},
                                     QJsonArray{TaskEngine::variableNode("order"), TaskEngine::variableNode("order"),
                                                TaskEngine::variableNode("order"), TaskEngine::variableNode("order"),
                                                TaskEngine::variableNode("order"), TaskEngine::variableNode("order"),
                                                TaskEngine::variableNode("order"), TaskEngine::variableNode("order"),
                                                TaskEngine::variableNode("order"), TaskEngine::variableNode("order")}),
                                TaskEngine::numberNode(digit)}))},
            extra);
    };
    // Priorities are read as numbers whatever their type: the text "3" is 3, true is 1, and "nan"
    // counts as 0, so it cannot upset the sorting.
    Run run(QJsonArray{mark("a", QJsonValue::Undefined, 1), mark("b", 2, 2), mark("c", "3", 3), mark("d", true, 4),
                       mark("e", QJsonValue::Undefined, 5), mark("f", "nan", 6)});
    run.step(0);
    // c (3), b (2), d (1), then a, e, f (0) in document order.
    QCOMPARE(run.variable("order"), 324156.0);
    QStringList ids;
    // The state keeps its event records in evaluation order, highest priority first, so an index
    // into this list is not the index in the rule tree.
    for (const QJsonValue &r : run.state.value("events").toArray())
        ids << r["id"].toString();
    QCOMPARE(ids, QStringList({"c", "b", "d", "a", "e", "f"}));
}

void TaskEngineTest::edgeLevelAndSetUp()
{
    const QJsonObject on = variableAbove("on", 0);
    // The clock has the highest priority, so t holds the current time before the other events read
    // it. The switch clears "on" at 3 and wake sets it again at 4. Both stand after the counting
    // events, which therefore notice the change one step later.
    Run run(QJsonArray{
        node("init", {}, QJsonArray{setter("on", TaskEngine::numberNode(1))}),
        ruleEvent("level", on, QJsonArray{incrementer("level")}, {{"dropsOnFire", false}}),
        ruleEvent("edge", on, QJsonArray{incrementer("edge")}, {{"dropsOnFire", false}, {"edge", true}}),
        ruleEvent("once", on, QJsonArray{incrementer("once")}),
        ruleEvent("late", on, QJsonArray{incrementer("late")}, {{"settedUpInitially", false}}),
        ruleEvent("switch", variableAbove("t", 2.5), QJsonArray{setter("on", TaskEngine::numberNode(0))}),
        ruleEvent("wake", variableAbove("t", 3.5),
                  QJsonArray{setter("on", TaskEngine::numberNode(1)), node("setUp", {{"id", "late"}})}),
        ruleEvent("clock", value("bool", true),
                  QJsonArray{setter("t", node("objectState", {{"object", "robot1.time"}}))},
                  {{"dropsOnFire", false}, {"priority", 100}}),
    });
    for (int t = 0; t <= 5; ++t)
        run.step(t);
    // on holds at 0..3 (switch runs after level at 3), is false at 4 and
    // true again at 5 (wake ran at 4).
    QCOMPARE(run.variable("level"), 5.0); // 0, 1, 2, 3 and 5
    // The very first step counts as a rise, as no earlier true is on record. The false at 4 is
    // what lets the event fire a second time.
    QCOMPARE(run.variable("edge"), 2.0);  // rising at 0 and at 5
    QCOMPARE(run.variable("once"), 1.0);
    QCOMPARE(run.variable("late"), 1.0); // only after its setUp at 4
    // The result lists one entry for each firing: 5 of level, 2 of edge, one each of once, late,
    // switch and wake, and 6 of clock, 17 in all.
    QCOMPARE(run.result.value("events").toArray().size(), 5 + 2 + 1 + 1 + 1 + 1 + 6);
}

void TaskEngineTest::successStopsLaterEvents()
{
    Run run(QJsonArray{
        ruleEvent("win", value("bool", true), QJsonArray{node("success", {{"message", "ok"}})}),
        ruleEvent("after", value("bool", true), QJsonArray{incrementer("after")}, {{"dropsOnFire", false}})});
    QCOMPARE(run.step(0).value("status").toString(), QString("success"));
    // Stepping on after the end must neither run the waiting event nor change the outcome.
    run.step(1);
    run.step(2);
    // Asks whether the variable exists, since a missing one would read as 0 and look the same as a
    // counter that was never raised.
    QVERIFY(!run.variables().contains("after"));
    QCOMPARE(run.result.value("finished").toBool(), true);
    QCOMPARE(run.result.value("failed").toBool(), false);
    // The elapsed time follows the clock even after the task was won at 0.
    QCOMPARE(run.result.value("elapsed").toDouble(), 2.0);
    QCOMPARE(run.result.value("reason").toString(), QString("ok"));
}

void TaskEngineTest::constraints()
{
    const QJsonObject idle = ruleEvent("idle", value("bool", false), {});
    // Both constraints are broken. The second needs all of its children to hold and has no message
    // of its own, so the default text appears: the last broken constraint gives the reason.
    Run both(QJsonArray{node("constraint", {{"failMessage", "first"}}, QJsonArray{value("bool", false)}), idle,
                        node("constraint", {}, QJsonArray{value("bool", true), value("bool", false)})});
    QCOMPARE(both.step(0).value("reason").toString(), QString("Нарушено условие задания"));

    // checkOnce: false at the first step fails; false only later is never seen.
    const QJsonObject late =
        node("constraint", {{"checkOnce", true}, {"failMessage", "late"}},
             QJsonArray{node("less", {},
                             QJsonArray{node("objectState", {{"object", "robot1.time"}}), TaskEngine::numberNode(1)})});
    Run once(QJsonArray{late, idle});
    once.step(0);
    // At 5 the condition would be false, but it held at 0 and the state has noted that the check
    // was done, so it is not evaluated again.
    QCOMPARE(once.step(5).value("status").toString(), QString("running"));
    QVERIFY(once.state.value("constraintChecked").toBool());
    Run first(QJsonArray{late, idle});
    QCOMPARE(first.step(2).value("reason").toString(), QString("late"));
}

void TaskEngineTest::timeGoingBackReinitialises()
{
    Run run(QJsonArray{node("init", {}, QJsonArray{incrementer("inits"), node("message", {{"text", "hi"}})}),
                       ruleEvent("e", value("bool", true), QJsonArray{setter("x", TaskEngine::numberNode(1))})});
    run.step(10);
    QCOMPARE(run.variable("x"), 1.0);
    QCOMPARE(run.state.value("time").toDouble(), 10.0);
    // A time lower than the last one means the run was started over, so the state is built anew
    // before this step is evaluated. The event, dropped after firing at 10, is set up again and
    // can fire.
    run.step(2);
    // An old variable that survived would now stand at 2. The single message and the single log
    // entry below show in the same way that those lists were cleared.
    QCOMPARE(run.variable("inits"), 1.0); // fresh variables, init ran again
    QCOMPARE(run.variable("x"), 1.0);     // the event fired again
    QCOMPARE(run.state.value("messages").toArray().size(), 1);
    QCOMPARE(run.state.value("fired").toArray().size(), 1);
}

void TaskEngineTest::foreachRobot()
{
    Run run(QJsonArray{node("event", {{"id", "each"}, {"foreach", "robot"}},
                            QJsonArray{node("inside", {{"objectId", "$object"}, {"regionId", "Z"}})})});
    // Set before the first step, because that step turns the one event into a record for each
    // robot, with the robot's name put in place of "$object".
    run.robots = QJsonArray{robot(500, 500), robot(-500, -500)};
    run.step(0);
    const QJsonArray events = run.state.value("events").toArray();
    QCOMPARE(events.size(), 2);
    // The records share the id "each", so only the target tells them apart. Each is dropped by
    // itself: the robot inside Z fires its own record and the other keeps waiting.
    QCOMPARE(events[0]["target"].toString(), QString("robot1"));
    QCOMPARE(events[1]["target"].toString(), QString("robot2"));
    QCOMPARE(events[1]["id"].toString(), QString("each"));
    QCOMPARE(events[1]["node"]["children"][0]["attrs"]["objectId"].toString(), QString("robot2"));
    QCOMPARE(events[0]["enabled"].toBool(), false); // fired, dropped
    QCOMPARE(events[1]["enabled"].toBool(), true);
    QCOMPARE(run.result["events"][0]["object"].toString(), QString("robot1"));
}

void TaskEngineTest::firedLogBounded()
{
    Run run(QJsonArray{ruleEvent("tick", value("bool", true), QJsonArray{incrementer("n")}, {{"dropsOnFire", false}})});
    for (int i = 0; i < 503; ++i)
        run.step(i * 0.01);
    const QJsonArray log = run.state.value("fired").toArray();
    QCOMPARE(log.size(), 500);
    // 503 firings are logged at steps of 0.01 s and the newest 500 kept, so the entries for 0,
    // 0.01 and 0.02 are gone and the list begins at 0.03. The bound affects only the log; the
    // counter below has all 503.
    QCOMPARE(log.first()["time"].toDouble(), 0.03);
    QCOMPARE(run.variable("n"), 503.0);
}

void TaskEngineTest::resultRecord()
{
    const QJsonArray nodes{ruleEvent("e", value("bool", false), {})};
    Run run(nodes);
    QJsonObject r = run.step(1.5);
    // A JSON object returns its keys sorted, hence the alphabetical list. It names the complete
    // record, so adding or removing a field in the engine means changing it here too.
    QCOMPARE(r.keys(),
             QStringList({"automaticSupported", "elapsed", "events", "failed", "finished", "kind", "limit", "messages",
                          "reason", "score", "status", "time", "timedOut", "title", "variables"}));
    QCOMPARE(r.value("kind").toString(), QString("custom"));
    QCOMPARE(r.value("title").toString(), QString("Задание"));
    QCOMPARE(r.value("time").toDouble(), 1.5);
    // Without a limit rule the record says 0, which differs from the null given when the rules are
    // refused.
    QCOMPARE(r.value("limit").toDouble(), 0.0);

    QJsonObject task = run.sceneObject.value("task").toObject();
    task.insert("title", "Task title");
    task.insert("builder", QJsonObject{{"title", ""}});
    // JSON objects are values: the changed task has to be put back into the scene, or the next
    // step would still see the old one. The title is read at each step and needs no restart.
    run.sceneObject.insert("task", task);
    QCOMPARE(run.step(2).value("title").toString(), QString());
    task.insert("builder", QJsonObject{{"title", 5}});
    run.sceneObject.insert("task", task);
    // A title under builder goes first only if it is text; the number 5 is passed over and the
    // task's own title is used.
    QCOMPARE(run.step(3).value("title").toString(), QString("Task title"));

    // Score: total_score, else score, else 0.
    Run scored(QJsonArray{node("init", {}, QJsonArray{setter("score", TaskEngine::numberNode(4))}),
                          ruleEvent("e", value("bool", false), {})});
    // There is no total_score variable here, so the plain score is reported.
    QCOMPARE(scored.step(0).value("score").toDouble(), 4.0);
}

void TaskEngineTest::validationFailure()
{
    // Three faults in one tree: a node that may not stand at the top level, a tag the engine does
    // not know, and an id used twice. Validation collects them all and joins them with line breaks
    // instead of stopping at the first.
    Run run(QJsonArray{node("event", {{"id", "a"}}), node("bogus"), node("event", {{"id", "a"}})});
    const QJsonObject r = run.step(0);
    QCOMPARE(r.value("status").toString(), QString("failed"));
    QCOMPARE(
        r.value("reason").toString(),
        QString(
            "Недопустимое правило верхнего уровня.\nНеизвестное правило: bogus\nУ событий должны быть уникальные ID."));
    // The rules were refused, so no limit is reported; 0 would read as a task without one.
    QVERIFY(r.value("limit").isNull());
    QVERIFY(r.value("finished").toBool() && r.value("failed").toBool() && !r.value("timedOut").toBool());
    // The step ends before any event records are made, so the state has no list of them.
    QVERIFY(!run.state.contains("events"));
}

void TaskEngineTest::glue_data()
{
    QTest::addColumn<QJsonObject>("tree");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("fails");
    const QJsonObject t = value("bool", true);
    const QJsonObject f = value("bool", false);
    // Evaluating this node fails the task because the object is unknown. It works as a probe: the
    // "fails" column tells whether the engine reached that child or stopped before it.
    const QJsonObject ghost = node("objectState", {{"object", "ghost.x"}});
    QTest::newRow("and empty") << node("conditions", {{"glue", "and"}}) << true << false;
    QTest::newRow("absent glue") << node("conditions", {}, QJsonArray{t, t}) << true << false;
    QTest::newRow("or empty") << node("conditions", {{"glue", "or"}}) << false << false;
    QTest::newRow("or one") << node("conditions", {{"glue", "or"}}, QJsonArray{f, t}) << true << false;
    QTest::newRow("xor evaluates all") << node("conditions", {{"glue", "xor"}}, QJsonArray{t, ghost}) << false << true;
    // The glue is compared with case. An unknown one gives false even though its only child is
    // true.
    QTest::newRow("AND is no glue") << node("conditions", {{"glue", "AND"}}, QJsonArray{t}) << false << false;
    QTest::newRow("and short-circuits") << node("conditions", {}, QJsonArray{f, ghost}) << false << false;
    QTest::newRow("or short-circuits") << node("conditions", {{"glue", "or"}}, QJsonArray{t, ghost}) << true << false;
    // A missing child counts as false, so "not" turns it into true, while the condition in the
    // next row passes the false on.
    QTest::newRow("not without child") << node("not") << true << false;
    QTest::newRow("condition without child") << node("condition") << false << false;
    QTest::newRow("trigger as condition") << node("trigger", {}, QJsonArray{t}) << true << false;
    QTest::newRow("unknown tag") << node("whatever", {}, QJsonArray{t}) << false << false;
}

void TaskEngineTest::glue()
{
    QFETCH(QJsonObject, tree);
    QFETCH(bool, expected);
    QFETCH(bool, fails);
    Env env(zoneScene(), snapshot(0, QJsonArray{robot(0, 0)}));
    QCOMPARE(TaskEngine::isTruthy(env.eval(tree)), expected);
    QCOMPARE(env.status() == "failed", fails);
}

void TaskEngineTest::comparisons_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QJsonObject>("a");
    QTest::addColumn<QJsonObject>("b");
    QTest::addColumn<bool>("expected");
    // The robot exists but has no such member, which reads as null and does not fail the task. An
    // unknown object would.
    const QJsonObject missing = node("objectState", {{"object", "robot1.nothing"}});
    // Equality lets numbers and booleans match, 1 with true, but text never equals a number, even
    // when it reads the same, as the next row shows.
    QTest::newRow("int 1 == bool true") << "equals" << value("int", 1) << value("bool", "true") << true;
    QTest::newRow("string 1 != int 1") << "equals" << value("string", "1") << value("int", 1) << false;
    QTest::newRow("notEqual") << "notEqual" << value("string", "1") << value("int", 1) << true;
    QTest::newRow("null == null") << "equals" << missing << missing << true;
    QTest::newRow("strings case-sensitive") << "equals" << value("string", "a") << value("string", "A") << false;
    QTest::newRow("exact doubles") << "equals" << value("double", 0.1) << value("double", 0.1000000001) << false;
    // One numeric side is enough to compare as numbers, so 10 is greater than 9. When both sides
    // are text they are compared by character, and "10" comes before "9" because '1' is below '9'.
    QTest::newRow("greater string vs number") << "greater" << value("string", "10") << value("int", 9) << true;
    QTest::newRow("greater ordinal") << "greater" << value("string", "10") << value("string", "9") << false;
    QTest::newRow("less ordinal") << "less" << value("string", "10") << value("string", "9") << true;
    QTest::newRow("less numbers") << "less" << value("double", -1) << value("int", 0) << true;
    // Text that is not a number counts as 0 in a numeric comparison, and 0 is greater than -1.
    QTest::newRow("greater unparsable") << "greater" << value("string", "x") << value("int", -1) << true;
}

void TaskEngineTest::comparisons()
{
    QFETCH(QString, tag);
    QFETCH(QJsonObject, a);
    QFETCH(QJsonObject, b);
    QFETCH(bool, expected);
    Env env(zoneScene(), snapshot(0, QJsonArray{robot(0, 0)}));
    // Compared with a JSON boolean, so a comparison that returned the number 1 would fail here.
    QCOMPARE(env.eval(node(tag, {}, QJsonArray{a, b})), QJsonValue(expected));
}

void TaskEngineTest::arithmetic_data()
{
    QTest::addColumn<QJsonObject>("tree");
    QTest::addColumn<QJsonValue>("expected");
    const auto n = [](double v) { return TaskEngine::numberNode(v); };
    // The first child is the start and the others are taken from it: 10 - 3 - 2 = 5.
    QTest::newRow("difference") << node("difference", {}, QJsonArray{n(10), n(3), n(2)}) << QJsonValue(5.0);
    QTest::newRow("min") << node("min", {}, QJsonArray{n(4), n(2), n(7)}) << QJsonValue(2.0);
    QTest::newRow("max") << node("max", {}, QJsonArray{n(4), n(9), n(7)}) << QJsonValue(9.0);
    QTest::newRow("empty sum") << node("sum") << QJsonValue(0.0);
    // With nothing to compare the result is 0, not an infinity left over from the search.
    QTest::newRow("empty min") << node("min") << QJsonValue(0.0);
    QTest::newRow("sum with text") << node("sum", {}, QJsonArray{value("string", "2.5"), value("bool", true)})
                                   << QJsonValue(3.5);
    QTest::newRow("abs") << node("abs", {}, QJsonArray{n(-3)}) << QJsonValue(3.0);
    QTest::newRow("minus") << node("minus", {}, QJsonArray{n(3)}) << QJsonValue(-3.0);
    // The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2; rounding down would
    // give -3.
    QTest::newRow("int 2.9") << value("int", 2.9) << QJsonValue(2);
    QTest::newRow("int -2.9") << value("int", -2.9) << QJsonValue(-2);
    // Far beyond any integer type, so the value stays a double and is not forced into a conversion
    // that would overflow.
    QTest::newRow("int huge") << value("int", 1e300) << QJsonValue(1e300);
    QTest::newRow("int nan text") << value("int", "nan") << QJsonValue(0);
    QTest::newRow("int absent") << node("int") << QJsonValue(0);
    QTest::newRow("double text") << value("double", "1.5") << QJsonValue(1.5);
    QTest::newRow("bool TRUE") << value("bool", "TRUE") << QJsonValue(true);
    // A bool node reads its value as a flag does: the word counts in capitals too, but the number
    // 1 does not.
    QTest::newRow("bool 1") << value("bool", 1) << QJsonValue(false);
    QTest::newRow("string absent") << node("string") << QJsonValue("0");
    QTest::newRow("string 0.1+0.2") << value("string", 0.30000000000000004) << QJsonValue("0.3");
}

void TaskEngineTest::arithmetic()
{
    QFETCH(QJsonObject, tree);
    QFETCH(QJsonValue, expected);
    Env env(zoneScene(), snapshot(0, {}));
    const QJsonValue got = env.eval(tree);
    QCOMPARE(got, expected);
    QCOMPARE(got.type(), expected.type());
}

void TaskEngineTest::stationary()
{
    const QJsonObject tree = node("stationary", {{"objectId", "robot1"}, {"regionId", "Z"}, {"seconds", 2}});
    // Builds a robot at rest in the middle of Z; the tests vary only its angle and the power of
    // its first motor.
    const auto at = [](double angle, double motor = 0) {
        QJsonObject r = robot(500, 500, angle);
        r.insert("motors", QJsonArray{motor, 0});
        return r;
    };
    // Stops at 3 s: holds from 5 s.
    {
        Env env(zoneScene(), snapshot(0, {}));
        env.setObject("robot1", at(0));
        env.setTime(3);
        // The first evaluation cannot be true: it only notes the pose and the time. The answer
        // turns true once that note is 2 s old, so not at 4.9 after 1.9 s, but at 5.
        QCOMPARE(env.eval(tree), QJsonValue(false));
        env.setTime(4.9);
        QCOMPARE(env.eval(tree), QJsonValue(false));
        env.setTime(5);
        QCOMPARE(env.eval(tree), QJsonValue(true));
        // The key is made of event, object and region. No event is current here, so the part
        // before the first bar is empty.
        QVERIFY(env.state["stationary"].toObject().contains("|robot1|Z"));
    }
    // Pushed by 0.4 degrees at 4 s: from 6 s; 0.2 degrees changes nothing.
    for (const double push : {0.4, 0.2}) {
        Env env(zoneScene(), snapshot(0, {}));
        env.setObject("robot1", at(0));
        env.setTime(3);
        // The answer is not needed, but the call is: it stores the pose and time against which the
        // push is measured.
        env.eval(tree);
        env.setObject("robot1", at(push));
        env.setTime(4);
        env.eval(tree);
        env.setTime(5);
        // At 5 s the small push still counts from 3 and holds, while the larger one restarted the
        // count at 4 and has only 1 s. The 0.3 in the expectation merely tells the two cases
        // apart.
        QCOMPARE(env.eval(tree), QJsonValue(push < 0.3));
        env.setTime(6);
        QCOMPARE(env.eval(tree), QJsonValue(true));
    }
    // Motors at 0.005 rest; 0.02 moves and drops the record.
    {
        Env env(zoneScene(), snapshot(0, {}));
        env.setObject("robot1", at(0, 0.005));
        env.setTime(1);
        env.eval(tree);
        env.setTime(3);
        QCOMPARE(env.eval(tree), QJsonValue(true));
        env.setObject("robot1", at(0, 0.02));
        // No time has passed since the last answer, so movement ends the rest at once. With the
        // record gone, a full 2 s must pass before the condition can hold again.
        QCOMPARE(env.eval(tree), QJsonValue(false));
        QVERIFY(env.state["stationary"].toObject().isEmpty());
    }
    // The record key carries the current event id; a missing zone fails.
    {
        Env env(zoneScene(), snapshot(0, QJsonArray{robot(500, 500)}));
        // The index marks the context as being inside an event; only then does the id of the
        // current event matter for the key. Two events watching the same robot and zone thus keep
        // separate counts.
        env.context.currentEventIndex = 0;
        env.context.currentEvent = QJsonObject{{"id", "ev"}};
        env.eval(tree);
        QVERIFY(env.state["stationary"].toObject().contains("ev|robot1|Z"));
        env.eval(node("stationary", {{"objectId", "robot1"}, {"regionId", "none"}}));
        QCOMPARE(env.reason(), QString("Не найдена зона: none"));
    }
}

void TaskEngineTest::timer()
{
    // The timeout is in milliseconds. Outside any event it counts from time 0, so 5000 holds from
    // 5 s on.
    const QJsonObject tree = node("timer", {{"timeout", 5000}});
    Env env(zoneScene(), snapshot(0, {}));
    env.setTime(4.999);
    QCOMPARE(env.eval(tree), QJsonValue(false));
    env.setTime(5);
    QCOMPARE(env.eval(tree), QJsonValue(true));
    // Inside an event set up at 10 s: from 15 s.
    env.context.currentEventIndex = 0;
    // Only the start time is given, as the timer needs nothing else; twice() copies it for the
    // typed run. The due time is 10 + 5 = 15 s.
    env.context.currentEvent = QJsonObject{{"since", 10}};
    env.setTime(14.99);
    QCOMPARE(env.eval(tree), QJsonValue(false));
    env.setTime(15);
    QCOMPARE(env.eval(tree), QJsonValue(true));
}

void TaskEngineTest::objectState_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QJsonValue>("expected");
    QTest::newRow("x mm") << "robot1.x"
                          << "" << QJsonValue(1234);
    // Lengths are divided by ten for centimetres, 1234 mm to 123.4, while the next row shows that
    // angles are left alone.
    QTest::newRow("x cm") << "robot1.x"
                          << "cm" << QJsonValue(123.4);
    QTest::newRow("angle unchanged in cm") << "robot1.angle"
                                           << "cm" << QJsonValue(30);
    QTest::newRow("rotation") << "robot1.rotation"
                              << "" << QJsonValue(30);
    QTest::newRow("time") << "robot1.time"
                          << "" << QJsonValue(2.5);
    // Motors are indexed from 0, so with powers 5 and 7 the path part 1 gives 7.
    QTest::newRow("motor") << "robot1.motors.1"
                           << "" << QJsonValue(7);
    QTest::newRow("motor out of range") << "robot1.motors.9"
                                        << "" << QJsonValue(QJsonValue::Null);
    // An index that cannot be read as an integer, because it is too large or is not a number,
    // counts as 0 and gives the first motor. That differs from 9, which is readable but out of
    // range and gives null.
    QTest::newRow("motor huge index") << "robot1.motors.99999999999999999999"
                                      << "" << QJsonValue(5);
    QTest::newRow("motor abc") << "robot1.motors.abc"
                               << "" << QJsonValue(5);
    // The path stops at the first missing member and gives null, whatever follows it.
    QTest::newRow("missing member") << "robot1.nothing.deeper"
                                    << "" << QJsonValue(QJsonValue::Null);
    QTest::newRow("empty part") << "robot1."
                                << "" << QJsonValue(QJsonValue::Null);
    QTest::newRow("ball by alias") << "b.radius"
                                   << "" << QJsonValue(25);
}

void TaskEngineTest::objectState()
{
    QFETCH(QString, path);
    QFETCH(QString, unit);
    QFETCH(QJsonValue, expected);
    QJsonObject s = zoneScene();
    // The unit and the aliases both belong to the task in the scene, so they have to be in place
    // before Env loads its context.
    s.insert("task", QJsonObject{{"coordinateUnit", unit}, {"aliases", QJsonObject{{"b", "prop1"}}}});
    QJsonObject r = robot(1234, 50, 30);
    r.insert("motors", QJsonArray{5, 7});
    Env env(s, snapshot(2.5, QJsonArray{r}, QJsonArray{QJsonObject{{"type", "ball"}, {"radius", 25}}}));
    QCOMPARE(env.eval(node("objectState", {{"object", path}})), expected);
    QCOMPARE(env.status(), QString("running"));
    // An unknown object is treated more harshly than a missing member: it gives 0 instead of null
    // and fails the task.
    QCOMPARE(env.eval(node("objectState", {{"object", "ghost.x"}})), QJsonValue(0));
    QCOMPARE(env.reason(), QString("Не найден объект: ghost"));
}

void TaskEngineTest::countAndLookups()
{
    const QJsonArray items{
        QJsonObject{{"type", "ball"}, {"x", 500}, {"y", 500}}, QJsonObject{{"type", "ball"}, {"x", -500}, {"y", 0}},
        QJsonObject{{"type", "can"}, {"x", 300}, {"y", 300}}, QJsonObject{{"type", "can"}, {"x", -300}, {"y", 0}}};
    Env env(zoneScene(), snapshot(0, QJsonArray{robot(-500, -500), robot(500, 500)}, items));
    // Count goes over the items and not the robots. One robot stands inside Z and adds nothing to
    // the figures below, and asking for the type "robot" gives 0.
    const auto count = [&](const QJsonObject &attrs) { return env.eval(node("count", attrs)); };
    QCOMPARE(count({{"type", "ball"}, {"regionId", "Z"}, {"outside", true}}), QJsonValue(1));
    QCOMPARE(count({{"type", "ball"}, {"regionId", "Z"}}), QJsonValue(1));
    QCOMPARE(count({{"regionId", "Z"}, {"outside", "true"}}), QJsonValue(2));
    // A type that is not text does not filter at all, so all four items are counted.
    QCOMPARE(count({{"type", 5}}), QJsonValue(4));
    QCOMPARE(count({{"type", "can"}}), QJsonValue(2));
    QCOMPARE(count({{"type", "robot"}}), QJsonValue(0));
    QCOMPARE(env.status(), QString("running"));
    QCOMPARE(count({{"regionId", "ghost"}}), QJsonValue(0));
    QCOMPARE(env.reason(), QString("Не найдена зона: ghost"));

    Env other(zoneScene(), snapshot(0, QJsonArray{robot(0, 0)}, items));
    QCOMPARE(other.eval(node("typeOf", {{"objectId", "prop3"}})), QJsonValue("can"));
    QCOMPARE(other.eval(node("typeOf", {{"objectId", "robot1"}})), QJsonValue("robot"));
    QCOMPARE(other.eval(node("typeOf", {{"objectId", "ghost"}})), QJsonValue(""));
    // The state may be changed after loading, because the context reads it through its pointer. A
    // variable stored as null stays null, whereas one that is absent reads as 0.
    other.state.insert("variables", QJsonObject{{"n", QJsonValue::Null}});
    QCOMPARE(other.eval(TaskEngine::variableNode("n")), QJsonValue(QJsonValue::Null));
    QCOMPARE(other.eval(TaskEngine::variableNode("absent")), QJsonValue(0));
    // Two records share the id "a", as they do when an event is repeated for each robot. One
    // enabled record makes the id set up, and it is dropped only when none is enabled. The unknown
    // id "b" counts as dropped and raises no failure.
    other.state.insert("events", QJsonArray{QJsonObject{{"id", "a"}, {"enabled", false}},
                                            QJsonObject{{"id", "a"}, {"enabled", true}},
                                            QJsonObject{{"id", "c"}, {"enabled", false}}});
    QCOMPARE(other.eval(node("settedUp", {{"id", "a"}})), QJsonValue(true));
    QCOMPARE(other.eval(node("dropped", {{"id", "a"}})), QJsonValue(false));
    QCOMPARE(other.eval(node("settedUp", {{"id", "b"}})), QJsonValue(false));
    QCOMPARE(other.eval(node("dropped", {{"id", "b"}})), QJsonValue(true));
    QCOMPARE(other.eval(node("settedUp", {{"id", "c"}})), QJsonValue(false));
    QCOMPARE(other.eval(node("dropped", {{"id", "c"}})), QJsonValue(true));
    QCOMPARE(other.status(), QString("running"));
}

void TaskEngineTest::triggerActions()
{
    {
        Env env(zoneScene(), snapshot(0, {}));
        // Success ends the whole run, also from inside a nested list: the setter after it must not
        // run.
        env.run(QJsonArray{node("triggers", {}, QJsonArray{node("success"), setter("x", TaskEngine::numberNode(1))})});
        QCOMPARE(env.status(), QString("success"));
        QCOMPARE(env.reason(), QString("Задание выполнено"));
        QVERIFY(!env.state["variables"].toObject().contains("x"));
    }
    {
        Env env(zoneScene(), snapshot(0, {}));
        env.run(QJsonArray{node("fail", {{"message", ""}})});
        QCOMPARE(env.status(), QString("failed"));
        QCOMPARE(env.reason(), QString());
        Env other(zoneScene(), snapshot(0, {}));
        other.run(QJsonArray{node("fail", {{"message", 3}})});
        // A message that is not text is ignored, and the default reason is used.
        QCOMPARE(other.reason(), QString("Задание не выполнено"));
        // Nothing runs once the task is over.
        other.run(QJsonArray{setter("y", TaskEngine::numberNode(1))});
        QVERIFY(!other.state["variables"].toObject().contains("y"));
    }
    {
        // A failing expression: the setter stores what it got, the list ends.
        Env env(zoneScene(), snapshot(0, {}));
        env.run(QJsonArray{node("trigger", {},
                                QJsonArray{node("setter", {}, QJsonArray{node("objectState", {{"object", "ghost"}})}),
                                           setter("after", TaskEngine::numberNode(1))})});
        // The unknown object gives 0 and fails the task, and the setter still stores that 0. The
        // status is looked at before the next trigger, so "after" is never written.
        QCOMPARE(env.state["variables"].toObject(), QJsonObject({{"", 0}}));
    }
}

void TaskEngineTest::messages()
{
    // Posts one message into a fresh state and returns its text. The lambda returns a string, so
    // it cannot use QCOMPARE, which leaves with a plain return; a wrong time or changed variables
    // come back as a marker text that fails the caller's comparison.
    const auto post = [](const QJsonObject &variables, const QJsonObject &message) {
        Env env(zoneScene(), snapshot(1.5, {}));
        env.state.insert("variables", variables);
        env.run(QJsonArray{message});
        const QJsonObject posted = env.state["messages"][0].toObject();
        if (posted.value("time").toDouble() != 1.5 || env.state["variables"].toObject() != variables)
            return QString("<bad record>");
        return posted.value("text").toString();
    };
    const auto text = [](const QString &t, const QJsonArray &replaces = {}) {
        return node("message", {{"text", t}}, replaces);
    };
    QCOMPARE(post({{"total_score", 12.5}}, text("Счёт %total_score%")), QString("Счёт 12.5"));
    QCOMPARE(post({{"total_score", 3}}, text("Счёт %total_score%")), QString("Счёт 3"));
    // A replace child supplies a name for this one message without creating a variable, and
    // children with other tags are ignored.
    QCOMPARE(post({}, text("n=%n%",
                           QJsonArray{node("replace", {{"var", "n"}}, QJsonArray{value("int", 7)}), node("other")})),
             QString("n=7"));
    // A replacement goes before the variable of the same name, and a later one before an earlier
    // one: the variable is 1, the replacements are 2 and 3, and 3 is printed.
    QCOMPARE(post({{"n", 1}}, text("%n%", QJsonArray{node("replace", {{"var", "n"}}, QJsonArray{value("int", 2)}),
                                                     node("replace", {{"var", "n"}}, QJsonArray{value("int", 3)})})),
             QString("3"));
    QCOMPARE(post({}, text("%missing% stays")), QString("%missing% stays"));
    QCOMPARE(post({{"b", true}, {"z", QJsonValue::Null}}, text("%b% %z%")), QString("true 0"));
    // Names replace in ascending order: a value holding a later placeholder is replaced again.
    QCOMPARE(post({{"a", "%b%"}, {"b", "x"}}, text("%a%")), QString("x"));
    // By the time b brings in "%a%" the turn of a is over, so the text stays as it is.
    QCOMPARE(post({{"a", "y"}, {"b", "%a%"}}, text("%b%")), QString("%a%"));
}

void TaskEngineTest::messageLimits()
{
    Env env(zoneScene(), snapshot(0, {}));
    // The length is counted in UTF-16 units, of which 1000 are kept.
    env.run(QJsonArray{node("message", {{"text", QString(1500, QLatin1Char('a'))}})});
    QCOMPARE(env.state["messages"][0]["text"].toString().size(), 1000);

    QJsonArray many;
    for (int i = 0; i < 201; ++i)
        many.append(node("message", {{"text", QString::number(i)}}));
    env.run(many);
    const QJsonArray list = env.state["messages"].toArray();
    // One message was there and 201 are added, 202 in all. The list keeps the newest 200, so the
    // long message and "0" drop out and "1" comes first.
    QCOMPARE(list.size(), 200);
    QCOMPARE(list.first()["text"].toString(), QString("1"));
    QCOMPARE(list.last()["text"].toString(), QString("200"));

    // A pair of surrogates cut at 1000 drops the lone high half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 999 letters and the two halves of the emoji make 1001 units. Cutting at 1000 would leave
    // half a character, so the result ends at 999. With 998 letters in the next check the pair
    // ends exactly at 1000 and is kept.
    const QString cut = te::expandMessage(QString(999, QLatin1Char('a')) + emoji, {});
    QCOMPARE(cut.size(), 999);
    QCOMPARE(te::expandMessage(QString(998, QLatin1Char('a')) + emoji + "b", {}).size(), 1000);

    // Self-multiplying placeholders stay bounded in memory: without a cap
    // this text would grow to about 10^11 characters.
    QJsonObject values{{"x", QString("%y%").repeated(60)},
                       {"y", QString("%z%").repeated(60)},
                       {"z", QString("%zz%").repeated(60)},
                       {"zz", QString("%zzz%").repeated(60)},
                       {"zzz", QString("ab").repeated(60)}};
    // The first two rounds turn 60 placeholders into 3600 and then 216000. The text still begins
    // with "%z%" afterwards, which shows that expansion stopped before the round for z; the result
    // is then cut to 1000.
    const QString expanded = te::expandMessage(QString("%x%").repeated(60), values);
    QCOMPARE(expanded.size(), 1000);
    QVERIFY(expanded.startsWith("%z%"));
}

void TaskEngineTest::setUpAndDrop()
{
    Env env(zoneScene(), snapshot(7, {}));
    QJsonArray events;
    for (int i = 0; i < 3; ++i)
        events.append(
            QJsonObject{{"id", "e"}, {"enabled", false}, {"since", 0}, {"last", true}, {"target", QString::number(i)}});
    events.append(QJsonObject{{"id", "other"}, {"enabled", true}, {"since", 0}, {"last", true}});
    env.state.insert("events", events);
    // Setting up enables all the records with that id, restarts their clock at the current 7 s and
    // clears the last condition value, so an edge event can rise again. Dropping an unknown id
    // changes nothing and fails nothing.
    env.run(QJsonArray{node("setUp", {{"id", "e"}}), node("drop", {{"id", "unknown"}})});
    const QJsonArray after = env.state["events"].toArray();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(after[i]["enabled"].toBool(), true);
        QCOMPARE(after[i]["since"].toDouble(), 7.0);
        QCOMPARE(after[i]["last"].toBool(), false);
    }
    QCOMPARE(after[3].toObject(), events[3].toObject());
    env.run(QJsonArray{node("drop", {{"id", "other"}})});
    QCOMPARE(env.state["events"][3]["enabled"].toBool(), false);
    // Dropping clears the last condition value as well, so an old true does not linger in the
    // record.
    QCOMPARE(env.state["events"][3]["last"].toBool(), false);
}

void TaskEngineTest::malformedTreesNeverStop()
{
    // Trees that skipped validation: wrong JSON types everywhere, deep nesting.
    Env env(zoneScene(), snapshot(0, QJsonArray{robot(0, 0)}));
    // Covers children that are not objects, tags, attributes and children of the wrong type, and a
    // number too large for a double. No results are checked: the test asks that each call returns
    // and that the JSON and typed runs agree.
    const QJsonArray odd{
        QJsonValue(),
        5,
        "text",
        QJsonArray{1, 2},
        QJsonObject{{"tag", 7}},
        QJsonObject{{"tag", "inside"}, {"attrs", "x"}, {"children", 3}},
        QJsonObject{{"tag", "sum"}, {"children", QJsonArray{QJsonValue(), "x", QJsonObject{{"tag", "int"}}}}},
        QJsonObject{{"tag", "objectState"}, {"attrs", QJsonObject{{"object", QJsonArray()}}}},
        QJsonObject{{"tag", "int"}, {"attrs", QJsonObject{{"value", "-1e400"}}}},
        QJsonObject{{"tag", "count"}, {"attrs", QJsonObject{{"regionId", 3}, {"type", QJsonObject()}}}}};
    // These nodes all walk their children in some way, so each is given the whole list of odd
    // ones.
    for (const QJsonValue &tag : {QJsonValue("conditions"), QJsonValue("equals"), QJsonValue("min"), QJsonValue("not"),
                                  QJsonValue("message"), QJsonValue("triggers")}) {
        const QJsonObject tree{{"tag", tag}, {"children", odd}};
        env.eval(tree);
        env.run(QJsonArray{tree});
        // An odd child may have failed the task, and a trigger list does nothing after that, so
        // the next tag would go untested without this.
        env.state.insert("status", "running");
    }
    QJsonObject deep = value("bool", true);
    for (int i = 0; i < 2000; ++i)
        deep = node(i % 2 ? "condition" : "not", {}, QJsonArray{deep});
    // The value does not matter; what counts is that 2000 nested levels return without exhausting
    // the stack.
    env.eval(deep);
    QJsonArray nested{node("success")};
    for (int i = 0; i < 2000; ++i)
        nested = QJsonArray{node("triggers", {}, nested)};
    // The success node sits below 2000 lists. Had it been reached the status would have changed;
    // the depth limit stops before it and does not fail the task either.
    env.run(nested);
    QCOMPARE(env.status(), QString("running")); // too deep to reach
}

// Starts without a GUI application, so the test runs on machines with no display; the outlines are
// painter paths, which need none.
QTEST_GUILESS_MAIN(TaskEngineTest)
#include "tst_taskengine.moc"
