// Compiled rule trees: the same answers as reading the JSON tree, and a
// changed tree or scene is never answered from an older compilation.
#include "EngineTwins.h"
#include "TaskFixtures.h"
#include "tasks/TaskEngine.h"
#include "tasks/TaskEngineContext.h"
#include "world/TaskEngineState.h"

#include <QtTest>

using namespace fixtures;
using studio::TaskEngine;
using studio::TaskEngineContext;
namespace te = studio::taskengine;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// Z and E cover the same bounds but differ in shape, and the alias b stands for prop1, so trees
// can name a zone of either kind or reach a prop through its alias.
QJsonObject zoneScene()
{
    return QJsonObject{{"items", QJsonArray{zone("Z", 0, 0, 1000, 1000), zone("E", 0, 0, 1000, 1000, "ellipse")}},
                       {"task", QJsonObject{{"aliases", QJsonObject{{"b", "prop1"}}}}}};
}

// The tag names the type wanted while v may be of another JSON type, as in value("bool", "true"),
// which lets the rows exercise conversions.
QJsonObject value(const QString &tag, const QJsonValue &v)
{
    return node(tag, QJsonObject{{"value", v}});
}

// The ball carries a radius and the can does not, so both the present and the absent case pass
// through the evaluators. The time 2.5 is what the timer row is judged against.
QJsonObject snap()
{
    QJsonObject r = robot(500, 500, 30);
    r.insert("motors", QJsonArray{5, 7});
    const QJsonArray items{QJsonObject{{"type", "ball"}, {"x", 500}, {"y", 500}, {"radius", 25}},
                           QJsonObject{{"type", "can"}, {"x", -300}, {"y", 0}}};
    return snapshot(2.5, QJsonArray{r}, items);
}

// Everything one evaluation needs, with its own state. Evaluating may write to the state, so each
// run that is to be compared starts from a new Side; only the memo is shared between them.
struct Side
{
    QJsonObject sceneObject = zoneScene();
    QJsonObject snapshotObject = snap();
    QJsonObject state{{"status", "running"},
                      {"variables", QJsonObject{{"v", 3}}},
                      {"messages", QJsonArray()},
                      {"stationary", QJsonObject()},
                      {"events", QJsonArray{QJsonObject{{"id", "on"}, {"enabled", true}}}}};
    // Not owned: the memo belongs to the test object's shared pointer, which has to outlive the
    // Side.
    TaskEngine::Memo *memo;
    // Members are initialized in the order of declaration, and this initializer reads the four
    // above it. Moving it up would hand loadTaskContext objects and a memo pointer that are not
    // yet initialized.
    TaskEngineContext context = te::loadTaskContext(sceneObject, snapshotObject, state, {}, memo);

    explicit Side(TaskEngine::Memo *memo)
        : memo(memo)
    {}
};

// Typed objects holding what a snapshot holds: its robots and, for each of
// its cans and balls, the place and radius.
TaskEngine::Objects objectsOf(const QJsonObject &snapshot)
{
    TaskEngine::Objects objects;
    objects.time = snapshot.value("time").toDouble();
    for (const QJsonValue &value : snapshot.value("robots").toArray()) {
        const QJsonObject r = value.toObject();
        // Filled by position, so the order must follow the fields of Robot. The empty braces are
        // the motors, appended one by one just below.
        TaskEngine::Robot robot{r,
                                r.value("x").toDouble(),
                                r.value("y").toDouble(),
                                r.value("angle").toDouble(),
                                {},
                                r.value("mechanismAngle").toDouble(),
                                std::nullopt};
        for (const QJsonValue &motor : r.value("motors").toArray())
            robot.motors.append(motor.toDouble());
        objects.robots.append(robot);
    }
    const QJsonArray items = snapshot.value("items").toArray();
    // The index kept for a prop is its place in the whole items array, zones included. With a zone
    // at 0 and a can at 1, the can is stored with index 1, not 0.
    for (int k = 0; k < items.size(); ++k) {
        const QJsonObject item = items.at(k).toObject();
        if (item.value("type") != "can" && item.value("type") != "ball")
            continue;
        // A missing radius stays missing instead of turning into 0, so the typed objects say no
        // more than the snapshot does.
        const QJsonValue radius = item.value("radius");
        objects.props.append({k, item.value("x").toDouble(), item.value("y").toDouble(),
                              radius.isDouble() ? std::optional<double>(radius.toDouble()) : std::nullopt});
    }
    return objects;
}

// The extra attributes are inserted last, and insert replaces an existing key, so a caller can
// override the defaults. Passing dropsOnFire true turns a rule that goes on firing into one that
// fires a single time.
QJsonObject ruleEvent(const QString &id, const QJsonObject &condition, const QJsonArray &triggers,
                      const QJsonObject &extra = {})
{
    QJsonObject attrs{{"id", id}, {"dropsOnFire", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        attrs.insert(it.key(), it.value());
    return node("event", attrs,
                QJsonArray{node("condition", {}, QJsonArray{condition}), node("triggers", {}, triggers)});
}

QJsonObject store(const QString &name, const QJsonObject &value)
{
    return node("setter", {{"name", name}}, QJsonArray{value});
}

// True while the variable equals v; the cases below use it to hold a counting rule back until
// another event has set the variable.
QJsonObject variableIs(const QString &name, double v)
{
    return node("equals", {}, QJsonArray{TaskEngine::variableNode(name), TaskEngine::numberNode(v)});
}

// Extra keys are added after the fixed ones, so they can supply a radius and would also replace
// the type or the place.
QJsonObject can(double x, double y, const QJsonObject &extra = {})
{
    QJsonObject c{{"type", "can"}, {"x", x}, {"y", y}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

// The scene and snapshot of one step of a kept-answers case.
struct Moment
{
    QJsonObject scene;
    QJsonObject snapshot;
};

} // namespace

// This specializes a Qt template, so it stands outside the unnamed namespace and after Moment is
// complete. The test data needs the type to travel through QtTest's columns.
Q_DECLARE_METATYPE(QList<Moment>)

class CompiledRulesTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<TaskEngine::Memo> memo;

private slots:
    // One judge's memo per test function: the kept compilations are shared
    // within a function and never across.
    void init() { memo = TaskEngine::makeMemo(); }

    // Each row gives only a tree, with no expected answer: sameAsJson takes the answer of the JSON
    // reading as the reference. Odd trees, such as ones without a tag or a child, are therefore
    // checked for equal treatment, not for a particular result.
    void sameAsJson_data()
    {
        QTest::addColumn<QJsonObject>("tree");
        const QJsonObject t = value("bool", true);
        const QJsonObject f = value("bool", false);
        // A path to an object that the snapshot does not have. In the two glue rows below it shows
        // whether the second child was read: any trace its reading leaves in the state has to be
        // the same on both sides.
        const QJsonObject ghost = node("objectState", {{"object", "ghost.x"}});
        const QJsonObject x = node("objectState", {{"object", "robot1.x"}});
        const auto n = [](double v) { return TaskEngine::numberNode(v); };
        QTest::newRow("and") << node("conditions", {}, QJsonArray{t, t});
        QTest::newRow("or") << node("conditions", {{"glue", "or"}}, QJsonArray{f, t});
        QTest::newRow("xor evaluates all") << node("conditions", {{"glue", "xor"}}, QJsonArray{t, ghost});
        QTest::newRow("and short-circuits") << node("conditions", {}, QJsonArray{f, ghost});
        QTest::newRow("not without child") << node("not");
        QTest::newRow("condition without child") << node("condition");
        // The child is a bare number and not a node object.
        QTest::newRow("condition of a number") << node("condition", {}, QJsonArray{5});
        QTest::newRow("unknown tag") << node("whatever", {}, QJsonArray{ghost});
        QTest::newRow("no tag") << QJsonObject{{"attrs", QJsonObject{{"value", 1}}}};
        QTest::newRow("int 1 == bool true") << node("equals", {}, QJsonArray{value("int", 1), value("bool", "true")});
        // As text "10" sorts before "9", while as numbers it is the greater, so a compiled form
        // that compared numerically would differ from an ordinal one here.
        QTest::newRow("greater ordinal") << node("greater", {},
                                                 QJsonArray{value("string", "10"), value("string", "9")});
        QTest::newRow("less one child") << node("less", {}, QJsonArray{n(-1)});
        QTest::newRow("difference") << node("difference", {}, QJsonArray{n(10), n(3), n(2)});
        QTest::newRow("min") << node("min", {}, QJsonArray{n(4), n(2), n(7)});
        QTest::newRow("max") << node("max", {}, QJsonArray{n(4), n(9), n(7)});
        QTest::newRow("sum with text") << node("sum", {}, QJsonArray{value("string", "2.5"), value("bool", true)});
        QTest::newRow("abs") << node("abs", {}, QJsonArray{n(-3)});
        QTest::newRow("minus empty") << node("minus");
        QTest::newRow("int huge") << value("int", 1e300);
        QTest::newRow("int nan text") << value("int", "nan");
        QTest::newRow("double text") << value("double", " 1.5 ");
        QTest::newRow("bool TRUE") << value("bool", "TRUE");
        QTest::newRow("string 0.1+0.2") << value("string", 0.30000000000000004);
        QTest::newRow("variable") << TaskEngine::variableNode("v");
        QTest::newRow("variable absent") << TaskEngine::variableNode("w");
        // The same path occurs twice in one tree, beside a path that goes into the motors array,
        // so a value looked up once and used again must still add up twice.
        QTest::newRow("objectState x twice")
            << node("sum", {}, QJsonArray{x, x, node("objectState", {{"object", "robot1.motors.1"}})});
        QTest::newRow("objectState whole") << node("objectState", {{"object", "robot1"}});
        QTest::newRow("objectState alias") << node("objectState", {{"object", "b.radius"}});
        // The missing object is read twice in one evaluation, so the state comparison also covers
        // how a repeated miss is recorded.
        QTest::newRow("objectState ghost twice") << node("sum", {}, QJsonArray{ghost, ghost});
        QTest::newRow("inside") << TaskEngine::insideNode("robot1", "E");
        QTest::newRow("inside no zone") << TaskEngine::insideNode("robot1", "none");
        QTest::newRow("count") << node("count", {{"regionId", "Z"}});
        QTest::newRow("count outside cans") << node("count", {{"regionId", "Z"}, {"type", "can"}, {"outside", "true"}});
        // The timeout is given as text here, while the kept-answers cases give it as a number.
        QTest::newRow("timer") << node("timer", {{"timeout", "2500"}});
        QTest::newRow("stationary") << node("stationary", {{"objectId", "robot1"}, {"regionId", "Z"}});
        // The state of a Side has one event record, with the id "on" and enabled. The dropped row
        // after this asks for "off", an id that has no record.
        QTest::newRow("settedUp") << node("settedUp", {{"id", "on"}});
        QTest::newRow("dropped") << node("dropped", {{"id", "off"}});
        QTest::newRow("typeOf") << node("typeOf", {{"objectId", "prop2"}});
    }

    void sameAsJson()
    {
        // QtTest calls init before each data row too, so the memo is empty when a row starts and
        // the first compiled pass really compiles.
        QFETCH(QJsonObject, tree);
        Side json(memo.get());
        Side compiled(memo.get());
        // The reference answer: evaluateNode reads the JSON tree directly, while evaluateAt is
        // given a place number, here 1, under which the memo can keep the compilation.
        const QJsonValue expected = te::evaluateNode(json.context, tree);
        // Twice: the second answer comes from the kept compilation.
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass gets an untouched state but the same memo, place and tree. Reusing
            // the first Side would mix the effects of the first pass into the state compared
            // below.
            Side again(memo.get());
            Side &side = pass == 0 ? compiled : again;
            const QJsonValue got = te::evaluateAt(side.context, 1, tree);
            QCOMPARE(got, expected);
            QCOMPARE(got.type(), expected.type());
            // The answers alone would not show a skipped or repeated side effect, so the states
            // after evaluation are compared as well.
            QCOMPARE(side.state, json.state);
        }
        // Compiled, over a typed state holding the same.
        Side source(memo.get());
        // The third run keeps its state in the typed form, converted from a Side that has not been
        // evaluated. Place and tree are unchanged, so it also shares the compilation made above,
        // and holdsSame then compares the typed state with the JSON one.
        studio::TaskEngineState typed = twins::typedFrom(source.state);
        TaskEngineContext typedContext =
            te::loadTaskContext(source.sceneObject, source.snapshotObject, typed, {}, memo.get());
        const QJsonValue fromTyped = te::evaluateAt(typedContext, 1, tree);
        QCOMPARE(fromTyped, expected);
        QCOMPARE(fromTyped.type(), expected.type());
        QVERIFY(twins::holdsSame(json.state, typed, __FILE__, __LINE__));
    }

    // Conditions that read only variables and inside tests of props are
    // answered from the last call while those stay the same; whatever of
    // them changes, the steps must judge as afresh.
    void keptAnswersFollowTheirInputs_data()
    {
        QTest::addColumn<QList<Moment>>("moments");
        const QJsonArray zones{zone("Z", 0, 0, 1000, 1000)};
        // JSON objects are copied by value, so the task is taken out, given its aliases and put
        // back; changing the copy alone would leave the scene as it was.
        const auto sceneOf = [](const QJsonArray &nodes, const QJsonArray &items, const QJsonObject &aliases = {}) {
            QJsonObject s = scene(nodes, items, QJsonArray{QJsonObject{{"id", 1}}});
            QJsonObject task = s.value("task").toObject();
            task.insert("aliases", aliases);
            s.insert("task", task);
            return s;
        };
        // The robot stands at (3000, 3000), far from zone Z, so in cases built with this helper
        // only the props can make the inside test true.
        const auto at = [](double t, const QJsonArray &items) {
            return snapshot(t, QJsonArray{robot(3000, 3000)}, items);
        };
        const QJsonObject canIn = TaskEngine::insideNode("prop1", "Z");
        // Its firing writes no variable: a message each time it holds.
        const QJsonObject counting =
            ruleEvent("count", node("conditions", {}, QJsonArray{variableIs("armed", 1), canIn}),
                      QJsonArray{node("message", {{"text", "in"}})});
        const QJsonObject once{{"dropsOnFire", true}};

        // A variable that another event sets turns a kept answer.
        {
            const QJsonArray nodes{ruleEvent("arm", node("timer", {{"timeout", 300}}),
                                             QJsonArray{store("armed", TaskEngine::numberNode(1))}, once),
                                   counting};
            const QJsonObject s = sceneOf(nodes, QJsonArray{zones.at(0), can(500, 500)});
            QList<Moment> m;
            // The timeout of 300 falls between the steps at 0.2 and 0.35. The condition is first
            // judged several times with the variable unset, so a false answer is there to be kept
            // and must be given up once the arming event has fired.
            for (double t : {0.0, 0.1, 0.2, 0.35, 0.4, 0.5})
                m.append({s, at(t, QJsonArray{zones.at(0), can(500, 500)})});
            QTest::newRow("variable set meanwhile") << m;
        }
        // A prop that moves in and out, and one whose radius makes it leave a corner.
        {
            const QJsonArray nodes{ruleEvent("arm", TaskEngine::makeNode("bool", {{"value", true}}),
                                             QJsonArray{store("armed", TaskEngine::numberNode(1))}, once),
                                   counting};
            // The scene keeps the can where it started; the snapshot has it where it is.
            const QJsonObject start = sceneOf(nodes, QJsonArray{zones.at(0), can(500, 500, {{"radius", 30}})});
            QList<Moment> moved;
            QList<Moment> grown;
            // The first two places are equal, and so are the next two, so an answer is first
            // reused and then has to change: in at 500, out at 1500, and then back to other
            // places.
            const QList<QPointF> places{{500, 500}, {500, 500}, {1500, 500}, {1500, 500}, {-0.0, 500}, {900, 900}};
            for (int i = 0; i < places.size(); ++i) {
                moved.append(
                    {start, at(0.1 * i, QJsonArray{zones.at(0), can(places[i].x(), places[i].y(), {{"radius", 30}})})});
                // The place stays at (960, 960) and only the radius alternates. With 30 the can
                // reaches 990, within the zone's 1000; with 300 it reaches 1260. An answer kept by
                // place alone would be wrong at every odd step.
                grown.append(
                    {start, at(0.1 * i, QJsonArray{zones.at(0), can(960, 960, {{"radius", i % 2 ? 300 : 30}})})});
            }
            QTest::newRow("prop moved") << moved;
            QTest::newRow("prop grown") << grown;
        }
        // The zone moves, the prop's name goes to another prop, a robot takes the name.
        {
            const QJsonArray nodes{
                ruleEvent("arm", TaskEngine::makeNode("bool", {{"value", true}}),
                          QJsonArray{store("armed", TaskEngine::numberNode(1))}, once),
                ruleEvent("count",
                          node("conditions", {}, QJsonArray{variableIs("armed", 1), TaskEngine::insideNode("it", "Z")}),
                          QJsonArray{node("message", {{"text", "in"}})})};
            const QJsonArray items{zones.at(0), can(500, 500), can(2500, 500)};
            QList<Moment> zoneMoved;
            QList<Moment> renamed;
            for (int i = 0; i < 6; ++i) {
                // A region of the scene, moved while the items stay the same.
                QJsonObject moving = sceneOf(nodes, QJsonArray{can(500, 500)}, {{"it", "prop1"}});
                // The region starts at x 0 on even steps and at 2000 on odd ones, so the can at
                // 500 is in and out by turns although neither the can nor the items change.
                moving.insert("regions", QJsonArray{QJsonObject{
                                             {"id", "Z"}, {"rect", QJsonArray{i % 2 ? 2000 : 0, 0, 1000, 1000}}}});
                zoneMoved.append({moving, at(0.1 * i, QJsonArray{can(500, 500)})});
                // The target runs through prop1, prop2 and robot1. Only prop1, at (500, 500), lies
                // in the zone; prop2 is at x 2500 and the robot at 3000, so the condition holds at
                // steps 0 and 3 alone.
                const QString target = QStringList{"prop1", "prop2", "robot1"}.at(i % 3);
                renamed.append({sceneOf(nodes, items, {{"it", target}}), at(0.1 * i, items)});
            }
            // A robot's answers are never kept across calls.
            QList<Moment> robotMoved;
            // The robot is outside, at x 3000, on steps 0 and 3 and inside, at 500, on the others,
            // so its answer both changes and repeats from one step to the next.
            for (int i = 0; i < 6; ++i)
                robotMoved.append({sceneOf(nodes, items, {{"it", "robot1"}}),
                                   snapshot(0.1 * i, QJsonArray{robot(i % 3 ? 500 : 3000, 500)}, items)});
            QTest::newRow("zone moved") << zoneMoved;
            QTest::newRow("name moved") << renamed;
            QTest::newRow("robot moved") << robotMoved;
        }
    }

    void keptAnswersFollowTheirInputs()
    {
        // Every moment is judged three ways: from the snapshot with no memo passed, from typed
        // objects with a typed state, and from the snapshot with a memo. Each way carries its own
        // state through all the steps, so an error in one step also shows in the later ones.
        QFETCH(QList<Moment>, moments);
        QJsonObject reference;
        studio::TaskEngineState typed;
        QJsonObject overSnapshot;
        // A memo of its own, so that answers kept while judging snapshots do not mix with those
        // kept while judging typed objects.
        const auto snapshotMemo = TaskEngine::makeMemo();
        int step = 0;
        qsizetype messages = 0;
        for (const Moment &m : moments) {
            const QJsonObject expected = TaskEngine::evaluate(m.scene, m.snapshot, reference);
            const QJsonObject viaObjects = TaskEngine::evaluate(m.scene, objectsOf(m.snapshot), typed, {}, memo.get());
            // The step number is the failure text, since the same line runs for each moment.
            QVERIFY2(twins::agree(expected, reference, viaObjects, typed, __FILE__, __LINE__),
                     qPrintable(QString::number(step)));
            QCOMPARE(TaskEngine::evaluate(m.scene, m.snapshot, overSnapshot, {}, snapshotMemo.get()), expected);
            QCOMPARE(overSnapshot, reference);
            // Overwritten at each step, so the count of the last result is what remains.
            messages = expected.value("messages").toArray().size();
            ++step;
        }
        // Guards against an empty success: if the counting rule had not fired at all, the three
        // ways would agree without having tested anything.
        QVERIFY(messages > 0);
    }

    void changedTreeIsRecompiled()
    {
        Side side(memo.get());
        // The robot's x is 500, so greater than 400 is true. Once the tag is changed to less, the
        // same children give false, and an answer of true would come from the old compilation.
        QJsonObject tree =
            node("greater", {}, QJsonArray{node("objectState", {{"object", "robot1.x"}}), TaskEngine::numberNode(400)});
        QCOMPARE(te::evaluateAt(side.context, 7, tree), QJsonValue(true));
        // The same object written in place (its data is not shared elsewhere).
        tree.insert("tag", "less");
        Side next(memo.get());
        QCOMPARE(te::evaluateAt(next.context, 7, tree), QJsonValue(false));
        // Another tree at the same place, and a new object path.
        Side third(memo.get());
        // The place is still 7, but the tree is now a single path to y. The number 500, and not a
        // boolean, shows that neither the old tree nor its object path was used.
        QCOMPARE(te::evaluateAt(third.context, 7, node("objectState", {{"object", "robot1.y"}})), QJsonValue(500));
    }

    void zonesOfNewScene()
    {
        // The same rule over two scenes whose zone Z lies elsewhere, and a
        // scene whose zone moved in place.
        const QJsonArray nodes{node("event", {{"id", "in"}},
                                    QJsonArray{node("condition", {}, QJsonArray{TaskEngine::insideNode("robot1", "Z")}),
                                               node("triggers", {}, QJsonArray{node("success")})})};
        const QJsonArray robots{QJsonObject{{"id", 1}}};
        // The robot stands at (500, 500): inside this scene's Z, and outside the other's, which
        // lies at 3000.
        QJsonObject here = scene(nodes, QJsonArray{zone("Z", 0, 0, 1000, 1000)}, robots);
        const QJsonObject there = scene(nodes, QJsonArray{zone("Z", 3000, 3000, 500, 500)}, robots);
        const QJsonObject snapshotObject = snapshot(1, QJsonArray{robot(500, 500)});
        // The second round returns to each scene after the other has been judged with the same
        // memo, so zones kept from the scene before would give the wrong status. Each call gets an
        // empty state, which leaves the memo as the only link between the calls.
        for (int round = 0; round < 2; ++round) {
            QJsonObject a;
            QCOMPARE(TaskEngine::evaluate(here, snapshotObject, a, {}, memo.get()).value("status").toString(),
                     QString("success"));
            QJsonObject b;
            QCOMPARE(TaskEngine::evaluate(there, snapshotObject, b, {}, memo.get()).value("status").toString(),
                     QString("running"));
        }
        // The scene object judged above is changed in place. Z now starts at x 2000, so the robot
        // at 500 is no longer in it and the task keeps running.
        here.insert("items", QJsonArray{zone("Z", 2000, 0, 1000, 1000)});
        QJsonObject c;
        QCOMPARE(TaskEngine::evaluate(here, snapshotObject, c, {}, memo.get()).value("status").toString(),
                 QString("running"));
        // A region of that id is found once the zone item is gone.
        here.insert("items", QJsonArray());
        here.insert("regions", QJsonArray{QJsonObject{{"id", "Z"}, {"rect", QJsonArray{0, 0, 1000, 1000}}}});
        QJsonObject d;
        QCOMPARE(TaskEngine::evaluate(here, snapshotObject, d, {}, memo.get()).value("status").toString(),
                 QString("success"));
    }

    void eventNodeChangedInState()
    {
        // The event records carry their nodes; a record whose node is
        // rewritten between steps is judged by its new node.
        const QJsonArray nodes{node("event", {{"id", "e"}, {"dropsOnFire", false}},
                                    QJsonArray{node("condition", {}, QJsonArray{TaskEngine::variableNode("go")}),
                                               node("triggers", {}, QJsonArray{node("message", {{"text", "да"}})})})};
        const QJsonObject sceneObject = scene(nodes);
        QJsonObject state;
        // The first step fills the state with event records. Nothing sets the variable "go", so
        // the condition does not hold and no message appears.
        TaskEngine::evaluate(sceneObject, snapshot(0, {}), state, {}, memo.get());
        QCOMPARE(state.value("messages").toArray().size(), 0);
        // The array and the record taken from the state are copies; without replacing and
        // inserting them again the new node would never reach the state.
        QJsonArray events = state.value("events").toArray();
        QJsonObject record = events.at(0).toObject();
        record.insert("node", node("event", {{"id", "e"}, {"dropsOnFire", false}},
                                   QJsonArray{node("condition", {}, QJsonArray{TaskEngine::numberNode(1)}),
                                              node("triggers", {}, QJsonArray{node("message", {{"text", "нет"}})})}));
        events.replace(0, record);
        state.insert("events", events);
        // The scene still holds the old node, with the unset variable and the other text. One
        // message with the new text therefore shows that the record's node was judged, and not the
        // scene's.
        TaskEngine::evaluate(sceneObject, snapshot(0.1, {}), state, {}, memo.get());
        const QJsonArray messages = state.value("messages").toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).toObject().value("text").toString(), QString("нет"));
    }

    void taskAcrossScenes()
    {
        // One task stepped, then a new scene whose tree differs only in a
        // constant: the new constant holds at once.
        const auto sceneWith = [](double threshold) {
            const QJsonObject check =
                node("greater", {},
                     QJsonArray{node("objectState", {{"object", "robot1.x"}}), TaskEngine::numberNode(threshold)});
            const QJsonArray nodes{node("constraint", {{"failMessage", "слишком близко"}}, QJsonArray{check}),
                                   node("event", {{"id", "done"}},
                                        QJsonArray{node("condition", {}, QJsonArray{check}),
                                                   node("triggers", {}, QJsonArray{node("success")})})};
            return scene(nodes, {}, QJsonArray{QJsonObject{{"id", 1}}});
        };
        // With the robot at x 500, a threshold of 100 satisfies the constraint and fires the
        // success event. A threshold of 900 breaks the constraint, and its failMessage comes back
        // as the reason.
        const QJsonObject passing = sceneWith(100);
        const QJsonObject failing = sceneWith(900);
        // The scenes alternate over one memo, each with a fresh state. In the second round the
        // passing scene follows the failing one, so a stale constant would show in either
        // direction.
        for (int round = 0; round < 2; ++round) {
            QJsonObject state;
            QCOMPARE(TaskEngine::evaluate(passing, snapshot(0, QJsonArray{robot(500, 500)}), state, {}, memo.get())
                         .value("status")
                         .toString(),
                     QString("success"));
            QJsonObject other;
            const QJsonObject result =
                TaskEngine::evaluate(failing, snapshot(0, QJsonArray{robot(500, 500)}), other, {}, memo.get());
            QCOMPARE(result.value("status").toString(), QString("failed"));
            QCOMPARE(result.value("reason").toString(), QString("слишком близко"));
        }
    }
};

// No widgets are used here, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(CompiledRulesTest)
#include "tst_compiledrules.moc"
