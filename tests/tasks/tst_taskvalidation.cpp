// Validation of rule trees: one case per message, the size and depth limits,
// aliases and object names.

#include "TaskFixtures.h"

#include "tasks/TaskEngine.h"
#include "tasks/TaskEngineContext.h"

#include <QtTest>

using namespace fixtures;
using studio::TaskEngine;

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// The scene the message rows are validated against. The second robot has no id but a sourceId, and
// the can has no id at all, so they can be named only by sourceId or by place, as in "alpha",
// "robot2" and "prop1".
QJsonObject field()
{
    return QJsonObject{{"robots", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"sourceId", "alpha"}}}},
                       {"items", QJsonArray{zone("Z", 0, 0, 100, 100), QJsonObject{{"type", "can"}}}},
                       {"regions", QJsonArray{QJsonObject{{"id", "R"}, {"rect", QJsonArray{0, 0, 5, 5}}}}}};
}

// The shape validate expects. Aliases are present even when empty, so rows without them also
// exercise that path.
QJsonObject tree(const QJsonArray &nodes, const QJsonObject &aliases = {})
{
    return QJsonObject{{"nodes", nodes}, {"aliases", aliases}};
}

// An init node with the given actions below it.
QJsonObject init(const QJsonArray &children)
{
    return node("init", {}, children);
}

// Wraps a value rule so that it may stand in a tree. It is not allowed at the top level, and a
// setter needs an argument, so this adds an init and a setter that raise no messages of their own.
QJsonObject one(const QString &tag, const QJsonObject &attrs = {}, const QJsonArray &children = {})
{
    return init(QJsonArray{node("setter", {{"name", "v"}}, QJsonArray{node(tag, attrs, children)})});
}

// Builds a single line of nested nodes from the inside out. The depth counts the nodes below init,
// so chain(30) has 31 levels in all and its deepest node is 30 steps below the root.
QJsonObject chain(int depth)
{
    QJsonObject n = node("triggers");
    for (int i = 1; i < depth; ++i)
        n = node("triggers", {}, QJsonArray{n});
    return init(QJsonArray{n});
}

// The total includes the init node itself: wide(6000) is one init with 5999 children, which keeps
// the tree shallow so that only the size limit can be hit.
QJsonObject wide(int total)
{
    QJsonArray children;
    for (int i = 1; i < total; ++i)
        children.append(node("triggers"));
    return init(children);
}

} // namespace

// The tests pass both the tree and the scene to a static function, so they share no state and a
// new case is just another row.
class TaskValidationTest : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void limits_data();
    void limits();
    void zonesAsFindZoneFindsThem_data();
    void zonesAsFindZoneFindsThem();
};

// The expected column is the complete list of messages in order. A row therefore also fails on an
// extra message, a repeated one or a changed sequence.
void TaskValidationTest::messages_data()
{
    QTest::addColumn<QJsonObject>("task");
    QTest::addColumn<QStringList>("expected");
    const QJsonObject t = node("bool", {{"value", true}});
    const QJsonObject okEvent = node(
        "event", {{"id", "e"}},
        QJsonArray{node("condition", {}, QJsonArray{node("inside", {{"objectId", "robot1"}, {"regionId", "Z"}})})});

    QTest::newRow("valid") << tree(QJsonArray{okEvent}) << QStringList();
    QTest::newRow("alias to nothing") << tree(QJsonArray{}, {{"a", "ghost"}, {"n", 5}})
                                      << QStringList(
                                             {"Не найден объект псевдонима: a", "Не найден объект псевдонима: n"});
    // Aliases are resolved in key order, since a JSON object iterates its keys sorted. Here "a" is
    // known by the time "b" refers to it; in the next row "a" comes first, finds no "b" yet and is
    // reported, although "b" itself is fine.
    QTest::newRow("alias chain in key order") << tree(QJsonArray{}, {{"a", "robot1"}, {"b", "a"}}) << QStringList();
    QTest::newRow("alias chain against key order")
        << tree(QJsonArray{}, {{"a", "b"}, {"b", "robot1"}}) << QStringList({"Не найден объект псевдонима: a"});
    // A broken alias is reported once and then counts as a known name, so rules that use it do not
    // add a second message.
    QTest::newRow("alias is known afterwards") << tree(QJsonArray{one("typeOf", {{"objectId", "a"}})}, {{"a", "ghost"}})
                                               << QStringList({"Не найден объект псевдонима: a"});
    QTest::newRow("no nodes") << QJsonObject{{"nodes", "x"}} << QStringList({"У задания должен быть список nodes."});
    // A rule that is not allowed at the top level is still descended into, which is why the
    // unknown child is reported as well.
    QTest::newRow("top level") << tree(QJsonArray{node("condition", {}, QJsonArray{node("bogus")})})
                               << QStringList({"Недопустимое правило верхнего уровня.", "Неизвестное правило: bogus"});
    // Two different mistakes, attrs that are no object and children that are no list, produce the
    // same text. It is expected once, because equal messages are merged.
    QTest::newRow("attrs not object") << tree(QJsonArray{QJsonObject{{"tag", "init"}, {"attrs", 5}},
                                                         QJsonObject{{"tag", "init"}, {"children", QJsonObject()}}})
                                      << QStringList({"Некорректные параметры правила: init"});
    QTest::newRow("missing attrs and children") << tree(QJsonArray{QJsonObject{{"tag", "init"}}}) << QStringList();
    QTest::newRow("attribute kinds") << tree(QJsonArray{
        init(QJsonArray{node("triggers", {{"a", QJsonValue::Null}, {"b", QJsonArray()}, {"c", QJsonObject()}})})})
                                     << QStringList({"Параметры правила должны быть строками, числами или bool."});
    // Tags are case-sensitive: "setter" is known and "Setter" is not.
    QTest::newRow("unknown tag") << tree(QJsonArray{init(QJsonArray{node("Setter")})})
                                 << QStringList({"Неизвестное правило: Setter"});
    QTest::newRow("arity not") << tree(QJsonArray{one("not", {}, QJsonArray{t, t})})
                               << QStringList({"Некорректное число аргументов: not"});
    QTest::newRow("arity equals") << tree(QJsonArray{one("equals", {}, QJsonArray{t})})
                                  << QStringList({"Некорректное число аргументов: equals"});
    QTest::newRow("arity setter") << tree(QJsonArray{init(QJsonArray{node("setter")})})
                                  << QStringList({"Некорректное число аргументов: setter"});
    QTest::newRow("sum of five") << tree(QJsonArray{one("sum", {}, QJsonArray{t, t, t, t, t})}) << QStringList();
    QTest::newRow("glue") << tree(QJsonArray{one("conditions", {{"glue", "xor"}})})
                          << QStringList({"Условия соединяются через and или or."});
    // Only a glue given as text is checked, so a number passes without a message.
    QTest::newRow("glue not a string") << tree(QJsonArray{one("conditions", {{"glue", 3}})}) << QStringList();
    // The duration has a lower bound above 0.05, so a positive number can still be refused.
    // Leaving the attribute out is fine, as the third of these rows shows.
    QTest::newRow("stationary 0.05") << tree(QJsonArray{one("stationary", {{"seconds", 0.05}})})
                                     << QStringList({"Некорректное число в правиле: stationary"});
    QTest::newRow("stationary text") << tree(QJsonArray{one("stationary", {{"seconds", "soon"}})})
                                     << QStringList({"Некорректное число в правиле: stationary"});
    QTest::newRow("stationary default") << tree(QJsonArray{one("stationary")}) << QStringList();
    QTest::newRow("timer negative") << tree(QJsonArray{one("timer", {{"timeout", -1}})})
                                    << QStringList({"Некорректное число в правиле: timer"});
    // Numbers may be written as text, and spaces around them are ignored. A bool is not taken as a
    // number, and neither is "inf", which Qt's conversion would accept but which is not finite.
    QTest::newRow("timer text") << tree(QJsonArray{one("timer", {{"timeout", " 500 "}})}) << QStringList();
    QTest::newRow("int bool") << tree(QJsonArray{one("int", {{"value", true}})})
                              << QStringList({"Некорректное число в правиле: int"});
    QTest::newRow("double inf text") << tree(QJsonArray{one("double", {{"value", "inf"}})})
                                     << QStringList({"Некорректное число в правиле: double"});
    QTest::newRow("timelimit negative") << tree(QJsonArray{node("timelimit", {{"value", -5}})})
                                        << QStringList({"Некорректное число в правиле: timelimit"});
    QTest::newRow("unknown object") << tree(QJsonArray{one("typeOf", {{"objectId", "ghost"}})})
                                    << QStringList({"Не найден объект задания: ghost"});
    QTest::newRow("object names") << tree(
        QJsonArray{one("typeOf", {{"objectId", "alpha"}}), one("typeOf", {{"objectId", "robot2"}}),
                   one("typeOf", {{"objectId", "0"}}), one("typeOf", {{"objectId", "1"}}),
                   one("typeOf", {{"objectId", "prop1"}}), one("typeOf", {{"objectId", "$object"}})})
                                  << QStringList();
    // Only the part before the first dot is looked up, so the rest of the path is not checked, and
    // the message names "ghost" without the ".x".
    QTest::newRow("objectState names") << tree(QJsonArray{one("objectState", {{"object", "robot1.motors.0"}}),
                                                          one("objectState", {{"object", "$object.x"}}),
                                                          one("objectState", {{"object", "ghost.x"}})})
                                       << QStringList({"Не найден объект задания: ghost"});
    // Two repeats and an id that is not a string all break the same rule and still give a single
    // message.
    QTest::newRow("duplicate event ids") << tree(QJsonArray{okEvent, okEvent, okEvent, node("event", {{"id", 5}})})
                                         << QStringList({"У событий должны быть уникальные ID."});
    // Four kinds of rule refer to events here. "nope" is used twice but reported once, at its
    // first use, and the reference to "e" is accepted.
    QTest::newRow("missing event") << tree(
        QJsonArray{okEvent, init(QJsonArray{node("setUp", {{"id", "nope"}}), node("drop", {{"id", "e"}})}),
                   one("settedUp", {{"id", "later"}}), one("dropped", {{"id", "nope"}})})
                                   << QStringList({"Не найдено событие: nope", "Не найдено событие: later"});
    // A count without a regionId raises no message, and a region serves as a zone just as a zone
    // item does.
    QTest::newRow("unknown zone") << tree(
        QJsonArray{one("count", {{"regionId", "nowhere"}}), one("count"), one("inside", {{"regionId", "R"}})})
                                  << QStringList({"Не найдена зона: nowhere"});
}

void TaskValidationTest::messages()
{
    QFETCH(QJsonObject, task);
    QFETCH(QStringList, expected);
    QCOMPARE(TaskEngine::validate(task, field()), expected);
}

// Each limit is tested on both sides: 6000 nodes and depth 30 are accepted, one more is refused
// with the same message.
void TaskValidationTest::limits_data()
{
    QTest::addColumn<QJsonObject>("task");
    QTest::addColumn<QStringList>("expected");
    const QStringList tooComplex{"Правила задания слишком сложные."};
    QTest::newRow("6000 nodes") << tree(QJsonArray{wide(6000)}) << QStringList();
    QTest::newRow("6001 nodes") << tree(QJsonArray{wide(6001)}) << tooComplex;
    // The nodes are counted over the whole task: neither tree is too large by itself, but 3000 +
    // 3001 makes 6001.
    QTest::newRow("6001 over two roots") << tree(QJsonArray{wide(3000), wide(3001)}) << tooComplex;
    QTest::newRow("depth 30") << tree(QJsonArray{chain(30)}) << QStringList();
    QTest::newRow("depth 31") << tree(QJsonArray{chain(31)}) << tooComplex;
    // Below a refused node nothing is checked; its siblings still are.
    QTest::newRow("siblings still checked")
        << tree(QJsonArray{chain(31), init(QJsonArray{node("bogus")})})
        << QStringList({"Правила задания слишком сложные.", "Неизвестное правило: bogus"});
}

void TaskValidationTest::limits()
{
    QFETCH(QJsonObject, task);
    QFETCH(QStringList, expected);
    QCOMPARE(TaskEngine::validate(task, field()), expected);
}

// The cases where two ways of looking up a zone could drift apart: an item of another type,
// numeric ids, a region with no rect, regions that are no array, and letter case.
void TaskValidationTest::zonesAsFindZoneFindsThem_data()
{
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<QString>("zoneId");
    QTest::addColumn<bool>("found");
    const QJsonObject wall{{"type", "wall"}, {"id", "W"}};
    auto scene = [](const QJsonArray &items, const QJsonArray &regions = {}) {
        return QJsonObject{{"items", items}, {"regions", regions}};
    };
    QTest::newRow("zone item") << scene({zone("Z", 0, 0, 10, 10)}) << "Z" << true;
    QTest::newRow("other item with the id") << scene({wall}) << "W" << false;
    QTest::newRow("zone with a numeric id") << scene({QJsonObject{{"type", "zone"}, {"id", 3}}}) << "3" << false;
    QTest::newRow("region without rect") << scene({}, {QJsonObject{{"id", "R"}}}) << "R" << true;
    QTest::newRow("region with a numeric id") << scene({}, {QJsonObject{{"id", 4}}}) << "4" << false;
    QTest::newRow("regions not an array")
        << QJsonObject{{"items", QJsonArray{}}, {"regions", QJsonObject{{"id", "R"}}}} << "R" << false;
    QTest::newRow("case differs") << scene({zone("Zone", 0, 0, 10, 10)}) << "zone" << false;
    // Ids run from Z0 to Z4999, so Z4999 is the last that exists and Z5000 just misses. A lookup
    // that stops early would fail the first of these two rows.
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(zone(QStringLiteral("Z%1").arg(i), i, 0, 10, 10));
    QTest::newRow("last of 5000") << scene(many) << "Z4999" << true;
    QTest::newRow("none of 5000") << scene(many) << "Z5000" << false;
}

// The validator's zone ids, gathered once per tree, find exactly what the
// engine's findZone finds.
void TaskValidationTest::zonesAsFindZoneFindsThem()
{
    QFETCH(QJsonObject, scene);
    QFETCH(QString, zoneId);
    QFETCH(bool, found);
    QCOMPARE(!studio::taskengine::findZone(scene, zoneId).isEmpty(), found);
    // Both rules that take a zone name the same one, so a missing zone must still give one
    // message. "$object" is accepted without any robot in the scene, which keeps object messages
    // out of the result.
    const QJsonObject task = tree(QJsonArray{one("inside", {{"objectId", "$object"}, {"regionId", zoneId}}),
                                             one("count", {{"regionId", zoneId}})});
    const QStringList expected = found ? QStringList() : QStringList{QStringLiteral("Не найдена зона: ") + zoneId};
    QCOMPARE(TaskEngine::validate(task, scene), expected);
}

QTEST_GUILESS_MAIN(TaskValidationTest)
#include "tst_taskvalidation.moc"
