// The course referee: frame, geometry, start checks, tick, result and the
// course kinds (travel, relay, rescue, car rally), each through its own
// functions and through evaluateCourse on snapshots of square robots.

#include "RefereeTwins.h"
#include "tasks/CourseReferee.h"
#include "world/CollisionGeometry.h"

#include <QtTest>

using namespace studio;
using namespace studio::course::detail;

namespace {

// A snapshot robot of a square (or w × l cm) body at (x, y) cm.
QJsonObject bot(double x, double y, double angle = 0, int id = 1, double size = 10, const QJsonObject &extra = {})
{
    // Arguments are in centimetres and the snapshot in millimetres, so the default body of 10
    // becomes 100 by 100. Entries of extra go in last and replace any of the same name.
    QJsonObject r{{"id", id},
                  {"x", x * 10},
                  {"y", y * 10},
                  {"angle", angle},
                  {"bodyLength", size * 10},
                  {"bodyWidth", size * 10}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

QJsonObject zoneCm(const QString &id, double x, double y, double w, double h, const QString &kind = "rectangle")
{
    return QJsonObject{{"type", "zone"}, {"id", id},        {"kind", kind},    {"x", x * 10},
                       {"y", y * 10},    {"width", w * 10}, {"height", h * 10}};
}

// The position is in centimetres but the radius in millimetres, 25 being 2.5 cm. A heldBy of -1
// means that no robot holds the ball. With an empty id the entry is left out altogether, which
// propKeys needs.
QJsonObject ballCm(const QString &id, double x, double y, double radiusMm = 25, const QJsonObject &extra = {})
{
    QJsonObject b{{"type", "ball"}, {"x", x * 10}, {"y", y * 10}, {"radius", radiusMm}, {"heldBy", -1}};
    if (!id.isEmpty())
        b.insert("id", id);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// One attempt stepped from snapshot to snapshot. The state is carried from call to call and can be
// read or changed between them; the scene stays as built.
struct Course
{
    QJsonObject scene;
    QJsonObject state;
    // Every step also goes the way a world's judge takes, which must agree.
    twins::RefereeTwin twin;

    explicit Course(const QJsonObject &rules, const QJsonArray &items = {})
    {
        scene = QJsonObject{{"courseRules", rules}, {"items", items}, {"title", "Поле"}};
    }
    QJsonObject at(double t, const QJsonArray &robots, const QJsonArray &items)
    {
        const QJsonObject snapshot{{"time", t * 1000}, {"robots", robots}, {"items", items}};
        return twin.step(scene, snapshot, state, __FILE__, __LINE__);
    }
    QJsonObject at(double t, const QJsonArray &robots) { return at(t, robots, scene.value("items").toArray()); }
    double variable(const QString &name) const { return state.value("variables").toObject().value(name).toDouble(); }
};

QJsonObject rules(const QString &type, const QJsonObject &more = {})
{
    QJsonObject r{{"type", type}};
    for (auto it = more.begin(); it != more.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// For calling the referee's inner functions one at a time, without the ticks around them. Members
// are initialised in the order of their declaration, so context has to stay last: it is loaded
// from the three before it, and what the functions write through it is read back from state.
struct Holder
{
    QJsonObject scene;
    QJsonObject snapshot;
    QJsonObject state;
    CourseContext context;
    explicit Holder(const QJsonObject &courseRules, const QJsonArray &robots = {}, const QJsonArray &items = {},
                    double t = 0)
        : scene{{"courseRules", courseRules}}
        , snapshot{{"time", t * 1000}, {"robots", robots}, {"items", items}}
        , context(loadCourseContext(scene, snapshot, state))
    {}
};

} // namespace

// The tests go from single functions to whole attempts. Those on a Holder look at the state the
// functions leave; those on a Course step an attempt in time and depend on the order and the times
// of their calls.
class TestCourseReferee : public QObject
{
    Q_OBJECT

private slots:
    // ---- Geometry ----------------------------------------------------------

    void arrayAndDistances()
    {
        // An index below or beyond the array gives null, and a missing coordinate reads as 0, so a
        // short array from a field still gives a usable point.
        const QJsonArray pair{4};
        QVERIFY(arrayValueAt(pair, -1).isNull());
        QVERIFY(arrayValueAt(pair, 1).isNull());
        QCOMPARE(pointFromPair(pair), QPointF(4, 0));
        // One point makes no segment, and 1e9 stands for no line at all. A segment of no length is
        // taken as its point: from (0, 4) to (3, 0) it is 5.
        QCOMPARE(polylineDistance(QJsonArray{QJsonArray{1, 1}}, QPointF(0, 0)), 1e9);
        QCOMPARE(polylineDistance(QJsonArray{QJsonArray{3, 0}, QJsonArray{3, 0}}, QPointF(0, 4)), 5.0);
        QCOMPARE(polylineDistance(QJsonArray{QJsonArray{0, 0}, QJsonArray{10, 0}, QJsonArray{10, 10}}, QPointF(12, 5)),
                 2.0);
        // The foot of the perpendicular would fall at x = -3, before the segment, so the distance
        // is to its start: 3 and 4 give 5.
        QCOMPARE(pointSegmentDistance(QPointF(-3, 4), QPointF(0, 0), QPointF(10, 0)), 5.0);
        QCOMPARE(robotKey(QJsonObject{{"id", 7.9}}), QStringLiteral("7"));
        QCOMPARE(robotKey(QJsonObject{}), QStringLiteral("0"));
        QCOMPARE(rectToArray(rectFromArray(QJsonArray{1, 2, 3})), (QJsonArray{1, 2, 3, 0}));
    }

    void insideCircle_data()
    {
        QTest::addColumn<QJsonArray>("circle");
        QTest::addColumn<bool>("inside");
        // A circle without a radius has the radius 0. The rim belongs to the circle: the robot's
        // centre is 10 from (10, 0), so a radius of 10 holds it and 9.999 does not.
        QTest::newRow("centre only") << QJsonArray{10, 0} << false;
        QTest::newRow("on the rim") << QJsonArray{10, 0, 10} << true;
        QTest::newRow("just outside") << QJsonArray{10, 0, 9.999} << false;
    }
    void insideCircle()
    {
        QFETCH(QJsonArray, circle);
        QFETCH(bool, inside);
        // The full name is needed, as the plain one means the test method itself inside this
        // class.
        QCOMPARE(course::detail::insideCircle(bot(0, 0), circle), inside);
    }

    void footprints()
    {
        // A body of 200 by 100 mm turned by 90 degrees. The plain footprint ignores pose and angle
        // and stays 20 by 10 cm; the placed one is turned and moved, so its box is 10 by 20 around
        // x = 100. The turn brings rounding, hence the tolerances there.
        const QJsonObject plain{{"x", 1000}, {"y", 500}, {"angle", 90}, {"bodyLength", 200}, {"bodyWidth", 100}};
        const QRectF local = robotFootprint(plain).boundingRect();
        QCOMPARE(local.width(), 20.0);
        QCOMPARE(local.height(), 10.0);
        const QRectF placed = placedFootprint(plain).boundingRect();
        QVERIFY(qAbs(placed.width() - 10) < 1e-9);
        QVERIFY(qAbs(placed.height() - 20) < 1e-9);
        QVERIFY(qAbs(placed.center().x() - 100) < 1e-9);
        QCOMPARE(footprintRadius(plain), std::hypot(10.0, 5.0));
        QCOMPARE(pathArea(robotFootprint(plain)), 200.0);
    }

    void zoneCoverage_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("coverage");
        QTest::newRow("inside") << 50.0 << "rectangle" << 1.0;
        QTest::newRow("beside") << 200.0 << "rectangle" << 0.0;
        // At x = 100 the body spans 95 to 105 and the zone ends at 100, so half of its area is
        // inside.
        QTest::newRow("half") << 100.0 << "rectangle" << 0.5;
        QTest::newRow("ellipse, box inside") << 50.0 << "ellipse" << 1.0;
        QTest::newRow("missing zone") << 50.0 << "" << 0.0;
    }
    void zoneCoverage()
    {
        QFETCH(double, x);
        QFETCH(QString, kind);
        QFETCH(double, coverage);
        Holder h(rules("rescue"), {}, {zoneCm("z", 0, 0, 100, 100, kind)});
        // The row without a kind asks for an id that no zone has, which must give 0 and not an
        // error.
        const QString key = kind.isEmpty() ? QStringLiteral("other") : QStringLiteral("z");
        QVERIFY(qAbs(course::detail::zoneCoverage(h.context, key, bot(x, 50)) - coverage) < 1e-9);
    }

    // ---- Frame -------------------------------------------------------------

    void whichRulesApply_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<QString>("kind");
        const QJsonObject rally = rules("rallyCircle", {{"car", true}});
        QTest::newRow("course rules") << QJsonObject{{"courseRules", rally}} << "rallyCircle";
        // Empty course rules count as absent, so the course kept in the task is used in their
        // place.
        QTest::newRow("task course when rules empty")
            << QJsonObject{{"courseRules", QJsonObject()}, {"task", QJsonObject{{"course", rally}}}} << "rallyCircle";
        QTest::newRow("travelMaze is no course") << QJsonObject{{"courseRules", rules("travelMaze")}} << "";
        QTest::newRow("tennis type is no course") << QJsonObject{{"courseRules", rules("tennis")}} << "";
        QTest::newRow("no type") << QJsonObject{{"courseRules", QJsonObject{{"car", true}}}} << "";
        QTest::newRow("tennis task wins over rules")
            << QJsonObject{{"courseRules", rally}, {"task", QJsonObject{{"kind", "tennis"}}}} << "tennis";
    }
    void whichRulesApply()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(QString, kind);
        QJsonObject state;
        const QJsonObject snapshot{{"time", 0}, {"robots", QJsonArray{bot(0, 0)}}, {"items", QJsonArray()}};
        const QJsonObject result = twins::RefereeTwin().step(scene, snapshot, state, __FILE__, __LINE__);
        QCOMPARE(result.value("kind").toString(), kind);
        // A scene that is no course leaves both the result and the state empty, so a caller can
        // tell it from a judged one.
        QCOMPARE(result.isEmpty(), kind.isEmpty());
        QCOMPARE(state.isEmpty(), kind.isEmpty());
    }

    void startKeysAndRestartOnClockBack()
    {
        Course c(rules("rallyCircle", {{"car", true},
                                       {"route", QJsonArray{QJsonArray{500, 0, 1}}},
                                       {"stop", QJsonObject{{"point", QJsonArray{900, 900}}}}}));
        const QJsonObject first = c.at(0, {bot(0, 0)});
        QCOMPARE(first.value("status").toString(), QStringLiteral("running"));
        QCOMPARE(first.size(), 19); // no limit and no relay version: two of the 21 keys are left out
        for (const char *key : {"initialized", "time", "status", "reason", "stage", "done", "messages", "events",
                                "variables", "previous", "stationary", "route", "offline", "returnStage"})
            QVERIFY2(c.state.contains(key), key);
        // The first tick ran with the start: poses and props written.
        QVERIFY(c.state.contains("previousProps"));
        // The mark put in by hand shows whether the state lives on. Time going from 0 to 5 keeps
        // it; going back from 5 to 2 begins a new attempt, which clears the mark and takes 2 as
        // its time.
        c.state.insert("stopDone", true);
        c.at(5, {bot(1, 0)});
        QVERIFY(c.state.contains("stopDone"));
        c.at(2, {bot(1, 0)});
        QVERIFY(!c.state.contains("stopDone"));
        QCOMPARE(c.state.value("time").toDouble(), 2.0);
    }

    void awardsAndCaps()
    {
        Holder h(rules("rescue"));
        QVERIFY(awardCourseEvent(h.context, "a", "A", 3, 2));
        // An event counts once per id: the second award is refused and adds no points, no penalty
        // and no message.
        QVERIFY(!awardCourseEvent(h.context, "a", "A again", 3, 2));
        QCOMPARE(courseVariable(h.context, "Баллы", 0), 3.0);
        QCOMPARE(courseVariable(h.context, "Штраф, с", 0), 2.0);
        QCOMPARE(h.state.value("messages").toArray().size(), 1);
        // With the first award there are 201 events. The event list keeps the last 200, so "a" has
        // dropped out and "0" leads; the messages keep the last 100, from m100 to m199. The record
        // of done ids is not cut, so an event that left the list is still known as awarded. Points
        // are 3 - 200 = -197.
        for (int i = 0; i < 200; ++i)
            awardCourseEvent(h.context, QString::number(i), QStringLiteral("m%1").arg(i), -1, 0);
        const QJsonArray events = h.state.value("events").toArray();
        QCOMPARE(events.size(), 200);
        QCOMPARE(events.first().toObject().value("id").toString(), QStringLiteral("0"));
        const QJsonArray messages = h.state.value("messages").toArray();
        QCOMPARE(messages.size(), 100);
        QCOMPARE(messages.first().toObject().value("text").toString(), QStringLiteral("m100"));
        QVERIFY(messages.first().toObject().contains("time"));
        QCOMPARE(h.state.value("done").toObject().size(), 201);
        QCOMPARE(courseVariable(h.context, "Баллы", 0), -197.0);
    }

    void propKeys()
    {
        Holder h(rules("rescue"), {},
                 {QJsonObject{{"type", "can"}, {"id", "c"}}, ballCm("", 0, 0), QJsonObject{{"type", "wall"}},
                  ballCm("", 1, 1)});
        // An item without an id is named by its count among the props, starting at 1. The wall is
        // no prop and takes no number, so the last ball is prop3 although it is the fourth item.
        QCOMPARE(h.context.props.keys(), (QStringList{"c", "prop2", "prop3"}));
    }

    // ---- Start checks ------------------------------------------------------

    void startChecks_data()
    {
        QTest::addColumn<QJsonObject>("more");
        QTest::addColumn<QJsonArray>("robots");
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QString>("reason");
        const QJsonObject size40{{"maxSize", 10}};
        QTest::newRow("no robot") << QJsonObject() << QJsonArray() << QJsonArray() << "На поле отсутствует робот.";
        // The size limit itself is still allowed unless strictSize is set; then a body of 10
        // against a limit of 10 is too large.
        QTest::newRow("exactly max size") << size40 << QJsonArray{bot(0, 0)} << QJsonArray() << "";
        QTest::newRow("exactly max size, strict")
            << QJsonObject{{"maxSize", 10}, {"strictSize", true}} << QJsonArray{bot(0, 0)} << QJsonArray()
            << "Габариты робота с датчиками и неподвижными клешнями превышают ограничения.";
        QTest::newRow("width limit") << QJsonObject{{"maxSize", 20}, {"maxWidth", 9}} << QJsonArray{bot(0, 0)}
                                     << QJsonArray()
                                     << "Габариты робота с датчиками и неподвижными клешнями превышают ограничения.";
        QTest::newRow("missing start zone")
            << QJsonObject{{"zoneBindings", QJsonObject{{"starts", QJsonArray{"s1"}}}}} << QJsonArray{bot(0, 0)}
            << QJsonArray() << "Робот должен полностью находиться в своей зоне старта.";
        // With one robot the second start is not looked at, though no zone s2 exists.
        QTest::newRow("in start zone, more starts than robots")
            << QJsonObject{{"zoneBindings", QJsonObject{{"starts", QJsonArray{"s1", "s2"}}}}} << QJsonArray{bot(0, 0)}
            << QJsonArray{zoneCm("s1", -10, -10, 20, 20)} << "";
    }
    void startChecks()
    {
        QFETCH(QJsonObject, more);
        QFETCH(QJsonArray, robots);
        QFETCH(QJsonArray, items);
        QFETCH(QString, reason);
        more.insert("car", true);
        // The route point lies 500 cm away, so the course cannot end in the very first tick and
        // hide the start check.
        more.insert("route", QJsonArray{QJsonArray{500, 0, 1}});
        Course c(rules("rallyCircle", more), items);
        const QJsonObject result = c.at(0, robots);
        QCOMPARE(result.value("reason").toString(), reason);
        QCOMPARE(result.value("failed").toBool(), !reason.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(c.state.value("time").toDouble(), 0.0);
    }

    void relayStartChecks_data()
    {
        QTest::addColumn<QJsonObject>("more");
        QTest::addColumn<QJsonArray>("robots");
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QString>("reason");
        const QJsonObject v53{
            {"relayVersion", "5.3"}, {"baton", "b"}, {"transfer", QJsonObject{{"rect", QJsonArray{0, 0, 60, 20}}}}};
        // Both robots stand on the middle line y = 10 of the 60 by 20 transfer zone, and the baton
        // at x = 58.5 lies on one of its two marks.
        const QJsonArray both{bot(15, 10, 0, 1), bot(45, 10, 0, 2)};
        QTest::newRow("one robot") << QJsonObject() << QJsonArray{bot(0, 0)} << QJsonArray()
                                   << "В этом виде нужны два робота.";
        QTest::newRow("5.3 ready") << v53 << both << QJsonArray{ballCm("b", 58.5, 10)} << "";
        QTest::newRow("5.3 baton 1 cm off") << v53 << both << QJsonArray{ballCm("b", 58.5, 11)}
                                            << "Поставь эстафетную палочку на одну из двух отметок зоны передачи.";
        QTest::newRow("5.3 no baton") << v53 << both << QJsonArray()
                                      << "Поставь эстафетную палочку на одну из двух отметок зоны передачи.";
        // At x = 6 the body spans 1 to 11, inside the zone's outline, and is refused all the same
        // because the strip along the boundary does not count.
        QTest::newRow("5.3 robot in the boundary strip")
            << v53 << QJsonArray{bot(6, 10, 0, 1), bot(45, 10, 0, 2)} << QJsonArray{ballCm("b", 58.5, 10)}
            << "Оба робота должны стоять целиком внутри зоны передачи, вдоль линии.";
        QTest::newRow("5.3 robot off the middle line")
            << v53 << QJsonArray{bot(15, 4, 0, 1), bot(45, 10, 0, 2)} << QJsonArray{ballCm("b", 58.5, 10)}
            << "Оба робота должны стоять целиком внутри зоны передачи, вдоль линии.";
        // The bound zone ends at 48, while robot 2 spans 40 to 50. These rules name no version, so
        // the check is for whole robots in the zone, without the middle line, and has a message of
        // its own.
        QTest::newRow("transfer zone binding")
            << QJsonObject{{"zoneBindings", QJsonObject{{"transfer", "t"}}}, {"baton", "b"}} << both
            << QJsonArray{zoneCm("t", 0, 0, 48, 20), ballCm("b", 58.5, 10)}
            << "Оба робота должны полностью находиться в зоне передачи.";
    }
    void relayStartChecks()
    {
        QFETCH(QJsonObject, more);
        QFETCH(QJsonArray, robots);
        QFETCH(QJsonArray, items);
        QFETCH(QString, reason);
        more.insert("relay", true);
        Course c(rules("relay", more), items);
        const QJsonObject result = c.at(0, robots);
        QCOMPARE(result.value("reason").toString(), reason);
        if (reason.isEmpty() && more.contains("relayVersion"))
            QCOMPARE(c.variable("Сходы"), 0.0);
    }

    // ---- Tick --------------------------------------------------------------

    void timeLimit_data()
    {
        QTest::addColumn<QJsonObject>("flags");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("other course") << QJsonObject() << "failed"
                                      << "Превышено время попытки.";
        QTest::newRow("rescue") << QJsonObject{{"rescue", true}, {"tiles", QJsonArray{QJsonObject{{"node", 40}}}}}
                                << "incomplete"
                                << "Время попытки истекло. Сохранён частичный результат.";
        QTest::newRow("relay") << QJsonObject{{"relay", true}, {"baton", "b"}} << "success"
                               << "Время эстафеты истекло.";
    }
    void timeLimit()
    {
        QFETCH(QJsonObject, flags);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        // All rows have the type rescue; it is the flags that decide how running out of time is
        // judged: failed without one, incomplete for a rescue, success for a relay.
        Course c(rules("rescue", flags), {ballCm("b", 0, 100)});
        const QJsonArray robots =
            flags.contains("relay") ? QJsonArray{bot(0, 0, 0, 1), bot(50, 0, 0, 2)} : QJsonArray{bot(0, 0)};
        // No limit is given in the rules, so 180 s apply, and the limit itself is already too
        // late: at 179.9 s the attempt is running, at 180 s it has ended.
        for (double t : {0.0, 10.0, 179.9})
            QCOMPARE(c.at(t, robots).value("status").toString(), QStringLiteral("running"));
        const QJsonObject result = c.at(180, robots);
        QCOMPARE(result.value("status").toString(), status);
        QCOMPARE(result.value("reason").toString(), reason);
        QVERIFY(result.value("timedOut").toBool());
        QCOMPARE(result.value("variables").toObject().value("Результат, с").toDouble(), 180.0);
        QVERIFY(!result.contains("limit"));
        QVERIFY(!result.value("outcome").toObject().contains("limit"));
    }

    void runningMechanismLimit_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("fails");
        QTest::newRow("fixed is never checked") << "fixed" << false;
        QTest::newRow("kicker beyond the limit") << "kicker" << true;
    }
    void runningMechanismLimit()
    {
        QFETCH(QString, type);
        QFETCH(bool, fails);
        // The start limit of 100 lets the robot in, so the running limit of 9.9 is what the body
        // of 10 meets. A fixed mechanism is exempt from it and the attempt goes on.
        Course c(rules(
            "rallyCircle",
            {{"car", true}, {"maxSize", 100}, {"runningMaxSize", 9.9}, {"route", QJsonArray{QJsonArray{900, 0, 1}}}}));
        const QJsonObject robot = bot(0, 0, 0, 1, 10, {{"mechanism", QJsonObject{{"type", type}}}});
        const QJsonObject result = c.at(0, {robot});
        QCOMPARE(result.value("failed").toBool(), fails);
        if (fails)
            QCOMPARE(result.value("reason").toString(), QStringLiteral("Механизм вышел за допустимый габарит робота."));
    }

    // The running size is checked on the outline at each tick's mechanism
    // angle, though nothing else of the robot changed.
    void runningLimitFollowsTheMechanismAngle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::newRow("kicker 0 and 90") << "kicker" << 0.0 << 90.0;
        QTest::newRow("kicker -40 and 30") << "kicker" << -40.0 << 30.0;
        QTest::newRow("gripper 0 and 90") << "gripper" << 0.0 << 90.0;
    }
    void runningLimitFollowsTheMechanismAngle()
    {
        QFETCH(QString, type);
        QFETCH(double, first);
        QFETCH(double, second);
        const auto at = [&type](double angle) {
            return bot(0, 0, 0, 1, 10, {{"mechanism", QJsonObject{{"type", type}}}, {"mechanismAngle", angle}});
        };
        QRectF small = robotFootprint(at(first)).boundingRect();
        QRectF large = robotFootprint(at(second)).boundingRect();
        // first must name the angle that passes, so outlines and angles are swapped together when
        // the first outline is the larger in either direction.
        if (small.width() > large.width() || small.height() > large.height()) {
            std::swap(small, large);
            std::swap(first, second);
        }
        // With equal outlines the limits below would tell nothing. A direction that grows gets a
        // limit 0.01 cm under the larger outline; one that does not gets 1000, which is out of
        // reach, so the failure can come from the growing direction alone.
        QVERIFY2(small.width() < large.width() || small.height() < large.height(), "the outline moves with the angle");
        // Limits just under the larger outline: only that one fails.
        Course c(
            rules("rallyCircle", {{"car", true},
                                  {"maxSize", 100},
                                  {"maxWidth", 100},
                                  {"runningMaxSize", small.width() < large.width() ? large.width() - 0.01 : 1000.0},
                                  {"runningMaxWidth", small.height() < large.height() ? large.height() - 0.01 : 1000.0},
                                  {"route", QJsonArray{QJsonArray{900, 0, 1}}}}));
        QVERIFY(!c.at(0, {at(first)}).value("failed").toBool());
        const QJsonObject result = c.at(0.1, {at(second)});
        QVERIFY(result.value("failed").toBool());
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Механизм вышел за допустимый габарит робота."));
    }

    void standStillAndLineTimers()
    {
        Holder h(
            rules("rallyCircle", {{"line", true}, {"centerline", QJsonArray{QJsonArray{0, 0}, QJsonArray{100, 0}}}}),
            {bot(10, 0)});
        startCourseAttempt(h.context);
        const QJsonObject robot = bot(10, 0);
        QVERIFY(isRobotStationary(h.context, robot, 0));
        QVERIFY(!isRobotStationary(h.context, bot(10.1, 0), 1));
        QVERIFY(isRobotStationary(h.context, bot(10.02, 0), 1));
        // Off the line for 4 s, back, off again for 4 s: not failed.
        const QJsonObject off = bot(10, 20);
        checkLineDeparture(h.context, off, 4);
        checkLineDeparture(h.context, robot, 1);
        checkLineDeparture(h.context, off, 4);
        QCOMPARE(h.state.value("status").toString(), QStringLiteral("running"));
        // 4 + 1.5 = 5.5 s without a break end the attempt, though 8 s with a return to the line
        // between them did not: the return clears the count.
        checkLineDeparture(h.context, off, 1.5);
        QCOMPARE(h.state.value("reason").toString(), QStringLiteral("Робот сошёл с линии за допустимые пределы."));
    }

    void tickWithoutRobotsKeepsTheClock()
    {
        Course c(rules("rallyCircle", {{"car", true}, {"route", QJsonArray{QJsonArray{900, 0, 1}}}, {"limit", 20}}));
        c.at(0, {bot(0, 0)});
        // An empty robot list after the start is no failure: the attempt is still running at 10 s,
        // and the limit of 20 s ends it as usual.
        QCOMPARE(c.at(10, {}).value("status").toString(), QStringLiteral("running"));
        const QJsonObject result = c.at(20, {});
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Превышено время попытки."));
    }

    void zoneBindings()
    {
        const QJsonObject bindings{{"home", "nowhere"},
                                   {"ring", "missing"},
                                   {"stages", QJsonArray{"z", 3, "nowhere"}},
                                   {"stop", "z"},
                                   {"detours", QJsonArray{"nowhere", "z"}},
                                   {"liveZone", "z"}};
        Holder h(rules("travelJunior", {{"zoneBindings", bindings},
                                        {"home", QJsonArray{1, 2, 3}},
                                        {"ring", QJsonObject{{"cx", 1}}},
                                        {"stop", QJsonObject{{"heading", 90}}},
                                        {"liveZone", QJsonArray{0, 0, 10, 10}},
                                        {"liveTriangle", QJsonArray{QJsonArray{5, 5}}}}),
                 {}, {zoneCm("z", 100, 200, 40, 20)});
        const QJsonObject r = h.context.rules;
        // A binding to a zone that does not exist empties home, but leaves ring as the rules gave
        // it.
        QCOMPARE(r.value("home").toArray(), QJsonArray());
        QCOMPARE(r.value("ring").toObject(), (QJsonObject{{"cx", 1}}));
        // A zone becomes a circle about its centre: x is 100 + 40 / 2, y is 200 + 20 / 2, and the
        // radius is 10. Entries that name no zone stay as empty arrays, so the stages after them
        // keep their numbers.
        QCOMPARE(r.value("stages").toArray(), (QJsonArray{QJsonArray{120, 210, 10}, QJsonArray(), QJsonArray()}));
        // The stop keeps its heading from the rules and takes the point and both sizes from the
        // zone.
        QCOMPARE(r.value("stop").toObject(),
                 (QJsonObject{{"heading", 90}, {"point", QJsonArray{120, 210}}, {"width", 40}, {"half", 10}}));
        QCOMPARE(r.value("detours").toArray(), (QJsonArray{QJsonArray{100, 200, 40, 20}}));
        // Binding the live zone replaces the triangle too, by the centre of the zone alone; the
        // old corner at (5, 5) would otherwise still be in the rules.
        QCOMPARE(r.value("liveTriangle").toArray(), (QJsonArray{QJsonArray{120, 210}}));
        QCOMPARE(r.value("liveZone").toArray(), (QJsonArray{100, 200, 40, 20}));
    }

    // ---- Result ------------------------------------------------------------

    void rescueScoreAndRelayScore()
    {
        Holder rescue(rules("rescue", {{"rescue", true}}));
        startCourseAttempt(rescue.context);
        setCourseVariable(rescue.context, "Баллы", 105);
        setCourseVariable(rescue.context, "Множитель эвакуации", 1.96);
        const QJsonObject result = buildCourseResult(rescue.context);
        // Score and shown points are the product 105 × 1.96 = 205.8, while the state keeps the
        // plain 105; a result built again from the same state is therefore not multiplied twice.
        QCOMPARE(result.value("score").toDouble(), 205.8);
        QCOMPARE(result.value("variables").toObject().value("Баллы").toDouble(), 205.8);
        QCOMPARE(result.value("variables").toObject().value("Очки линии и выхода").toDouble(), 105.0);
        QCOMPARE(courseVariable(rescue.context, "Баллы", 0), 105.0);
        QCOMPARE(result.size(), 19);

        for (const char *version : {"5.3", "5.2"}) {
            Holder relay(rules("relay", {{"relay", true}, {"relayVersion", version}}));
            startCourseAttempt(relay.context);
            setCourseVariable(relay.context, "Баллы", -2);
            // Version 5.3 lets the score go below zero, while under 5.2 the same state with -2
            // points scores 0. The version is compared through QByteArray, as == on two char
            // pointers would compare addresses.
            QCOMPARE(buildCourseResult(relay.context).value("score").toDouble(),
                     version == QByteArray("5.3") ? -2.0 : 0.0);
        }
    }

    void travelChecksCapStages()
    {
        Holder h(rules("travelJunior", {{"travel", true}, {"return", true}}), {bot(0, 0)});
        startCourseAttempt(h.context);
        h.state.insert("stage", 6);
        const QJsonArray checks = buildCourseResult(h.context).value("checks").toArray();
        QCOMPARE(checks.size(), 4);
        QCOMPARE(checks.at(0).toObject().value("value").toDouble(), 4.0);
        QVERIFY(checks.at(0).toObject().value("done").toBool());
    }

    // ---- Travel ------------------------------------------------------------

    QJsonObject travelRules(const QJsonObject &more = {})
    {
        // Stages lie on y = 0 at 50, 100, 150 and 200, each with a radius of 10. The maze covers x
        // 45 to 105 and y -20 to 20 and joins the first two, so the second stage line is empty;
        // the first and the third stretch have a line to follow, and none is given for the last.
        QJsonObject r{
            {"travel", true},
            {"stages",
             QJsonArray{QJsonArray{50, 0, 10}, QJsonArray{100, 0, 10}, QJsonArray{150, 0, 10}, QJsonArray{200, 0, 10}}},
            {"travelMaze", QJsonObject{{"origin", QJsonArray{45, -20}}, {"cell", 10}, {"cols", 6}, {"rows", 4}}},
            {"stageLines", QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{50, 0}}, QJsonArray(),
                                      QJsonArray{QJsonArray{100, 0}, QJsonArray{150, 0}}}},
            {"finish", QJsonArray{200, 0, 10}},
            {"limit", 500}};
        for (auto it = more.begin(); it != more.end(); ++it)
            r.insert(it.key(), it.value());
        return rules("travelJunior", r);
    }

    void travelStagesAndLines_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<QJsonArray>("detours");
        QTest::addColumn<QString>("reason");
        // Half the diagonal of a 10 cm body, about 7.07. The robot may be at least 1.4 cm further
        // from the line than that, and at 1.6 cm it counts as off it; a detour that holds the
        // position lifts the rule.
        const double R = std::hypot(5.0, 5.0);
        QTest::newRow("1.4 cm beyond the radius") << R + 1.4 << QJsonArray() << "";
        QTest::newRow("1.6 cm beyond the radius") << R + 1.6 << QJsonArray() << "Сход с линии вне зоны объезда.";
        QTest::newRow("in a detour") << R + 1.6 << QJsonArray{QJsonArray{110, 0, 20, 20}} << "";
    }
    void travelStagesAndLines()
    {
        QFETCH(double, y);
        QFETCH(QJsonArray, detours);
        QFETCH(QString, reason);
        Course c(travelRules({{"detours", detours}}));
        c.at(0, {bot(0, 0)});
        c.at(1, {bot(50, 0)});
        QCOMPARE(c.variable("Баллы"), 40.0);
        c.at(2, {bot(100, 0)});
        QCOMPARE(c.variable("Баллы"), 120.0);
        const QJsonObject result = c.at(3, {bot(120, y)});
        QCOMPARE(result.value("reason").toString(), reason);
    }

    void travelMaze_data()
    {
        QTest::addColumn<QJsonArray>("path");
        QTest::addColumn<QString>("reason");
        // Each step is a time, x and y. The maze is entered at t = 1, so 30.9 means 29.9 s in the
        // cell and 31 means 30 s.
        QTest::newRow("29.9 s in one cell") << QJsonArray{QJsonArray{30.9, 50, 0}} << "";
        QTest::newRow("30 s in one cell")
            << QJsonArray{QJsonArray{31, 50, 0}} << "Робот не покидает ячейку лабиринта 30 секунд.";
        // The maze ends at x = 105. Sideways the robot may be outside by its half diagonal of
        // 7.07: 111 is 6 beyond, 113 is 8. Both are more than 10 from the stage at 100, so
        // reaching that stage does not get in the way.
        QTest::newRow("sideways within the radius") << QJsonArray{QJsonArray{2, 111, 0}} << "";
        QTest::newRow("sideways beyond the radius")
            << QJsonArray{QJsonArray{2, 113, 0}} << "Робот покинул лабиринт до его финиша.";
        // Downwards there is no such allowance: the maze ends at y = 20, and 20.5 is out.
        QTest::newRow("past the lower edge")
            << QJsonArray{QJsonArray{2, 60, 20.5}} << "Робот покинул лабиринт до его финиша.";
        // The robot is in the maze for 39 s in all, but 19 s in the first cell and 20 s in the
        // next, so neither stay reaches 30.
        QTest::newRow("moving restarts the timer") << QJsonArray{QJsonArray{20, 65, 0}, QJsonArray{40, 60, 0}} << "";
    }
    void travelMaze()
    {
        QFETCH(QJsonArray, path);
        QFETCH(QString, reason);
        Course c(travelRules());
        c.at(0, {bot(0, 0)});
        c.at(1, {bot(50, 0)});
        QJsonObject result;
        for (const QJsonValue &step : path) {
            const QJsonArray s = step.toArray();
            result = c.at(s.at(0).toDouble(), {bot(s.at(1).toDouble(), s.at(2).toDouble())});
        }
        QCOMPARE(result.value("reason").toString(), reason);
    }

    void travelPinsAndFinish()
    {
        // A pin is out once its whole ball is beyond the ring: 20 + 2.5 = 22.5 from the centre. p1
        // lies there exactly and counts, p2 at 22.4 does not, so 5 points are there from the first
        // tick.
        Course c(travelRules({{"ring", QJsonObject{{"cx", 300}, {"cy", 0}, {"radius", 20}}},
                              {"white", QJsonArray{"p1", "p2"}}}),
                 {ballCm("p1", 322.5, 0, 25), ballCm("p2", 322.4, 0, 25)});
        c.at(0, {bot(0, 0)});
        QCOMPARE(c.variable("Баллы"), 5.0);
        c.at(1, {bot(50, 0)});
        c.at(2, {bot(100, 0)});
        c.at(3, {bot(150, 0)});
        // The last stage and the finish are the same place. Arriving is not enough; the end comes
        // after half a second there, with 160 points for the stages and 5 for the pin.
        QCOMPARE(c.at(4, {bot(200, 0)}).value("status").toString(), QStringLiteral("running"));
        const QJsonObject result = c.at(4.5, {bot(200, 0)});
        QCOMPARE(result.value("status").toString(), QStringLiteral("success"));
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Большое путешествие завершено."));
        QCOMPARE(result.value("score").toDouble(), 165.0);
    }

    void travelReturnHome_data()
    {
        QTest::addColumn<double>("pinX");
        QTest::addColumn<QString>("status");
        QTest::newRow("pin carried home") << 8.0 << "success";
        QTest::newRow("pin left behind") << 300.0 << "failed";
    }
    void travelReturnHome()
    {
        QFETCH(double, pinX);
        QFETCH(QString, status);
        // Stages at 50, 100, 150, 200; home at 0. The way back: 150, 100 (line), 50 (maze), home (line).
        Course c(travelRules({{"return", true},
                              {"stages", QJsonArray{QJsonArray{50, 0, 4}, QJsonArray{100, 0, 4}, QJsonArray{150, 0, 4},
                                                    QJsonArray{200, 0, 4}}},
                              {"home", QJsonArray{0, 0, 10}},
                              {"cargo", "pin"},
                              {"travelMaze", QJsonObject{{"origin", QJsonArray{45, -5}},
                                                         {"cell", 10},
                                                         {"cols", 6},
                                                         {"rows", 1},
                                                         {"path", QJsonArray{0, 1, 2, 3, 4, 5}}}},
                              {"stageLines", QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{50, 0}}, QJsonArray(),
                                                        QJsonArray{QJsonArray{100, 0}, QJsonArray{200, 0}}}}}),
                 {});
        // Carried, the pin keeps 8 cm ahead of the robot; left behind, it lies at x = 300 whatever
        // the robot does.
        const auto pin = [pinX](double x) { return QJsonArray{ballCm("pin", x + pinX, 0, 25)}; };
        double t = 0;
        // One call per second. The stage radius of 4 matters on the way back: 95 and 55 are 5 cm
        // from the stages at 100 and 50, so the robot is in the maze there and not in a stage.
        const auto drive = [&](double x) { return c.at(t++, {bot(x, 0)}, pin(pinX == 8.0 ? x : 0)); };
        for (double x : {0.0, 50.0, 100.0, 150.0, 200.0})
            drive(x);
        QVERIFY(c.state.value("returning").toBool());
        drive(150);
        drive(100);
        for (double x : {95.0, 85.0, 75.0, 65.0, 55.0, 50.0})
            drive(x);
        // A cell is (x - 45) / 10 cut to a whole number: 95 gives 5, 55 gives 1 and 50 gives 0.
        // Going through the path's cells in reverse, with none added or left out, earns the event
        // shortest-return.
        QCOMPARE(c.state.value("returnCells").toArray(), (QJsonArray{5, 4, 3, 2, 1, 0}));
        QVERIFY(isCourseEventDoneIn(c.state, "shortest-return"));
        const QJsonObject result = drive(0);
        QCOMPARE(result.value("status").toString(), status);
        if (status == QLatin1String("failed"))
            QCOMPARE(result.value("reason").toString(), QStringLiteral("Робот вернулся без центральной кегли."));
    }

    // ---- Relay -------------------------------------------------------------

    void relayHandOverOtherRules()
    {
        Course c(rules(
            "relay", {{"relay", true}, {"baton", "b"}, {"transfer", QJsonObject{{"rect", QJsonArray{0, 0, 60, 20}}}}}));
        const auto baton = [](double x, int heldBy) {
            return QJsonArray{ballCm("b", x, 10, 25, {{"heldBy", heldBy}})};
        };
        // The baton is followed through one whole exchange. Robot 1 carries it out of the zone,
        // which makes a lap of it; brought back and lying free in the zone it is ready, and robot
        // 2, having taken it, is the pending one. The lap counts when robot 2 has left with it, at
        // 5 s.
        c.at(0, {bot(10, 10, 0, 1), bot(50, 10, 0, 2)}, baton(10, 1));
        c.at(1, {bot(100, 10, 0, 1), bot(50, 10, 0, 2)}, baton(100, 1));
        QVERIFY(c.state.value("batonLap").toBool());
        c.at(2, {bot(10, 10, 0, 1), bot(50, 10, 0, 2)}, baton(30, -1));
        QVERIFY(c.state.value("batonReady").toBool());
        c.at(3, {bot(10, 10, 0, 1), bot(50, 10, 0, 2)}, baton(50, 2));
        QCOMPARE(c.state.value("relayPending").toString(), QStringLiteral("2"));
        QCOMPARE(c.at(4, {bot(10, 10, 0, 1), bot(50, 10, 0, 2)}, baton(55, 2)).value("score").toDouble(), 0.0);
        QJsonObject result = c.at(5, {bot(10, 10, 0, 1), bot(150, 10, 0, 2)}, baton(150, 2));
        QCOMPARE(result.value("score").toDouble(), 1.0);
        QCOMPARE(c.variable("Круги"), 1.0);
        QCOMPARE(c.variable("Первая передача, с"), 5.0);
        QCOMPARE(c.state.value("messages").toArray().last().toObject().value("text").toString(),
                 QStringLiteral("Эстафета передана, следующий робот выехал на круг."));
        // Free at x = 200 the baton is outside the zone and away from both robots, which is
        // recorded as a drop with a number in the event's id.
        result = c.at(6, {bot(10, 10, 0, 1), bot(150, 10, 0, 2)}, baton(200, -1));
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Палочка потеряна вне зоны передачи."));
        QVERIFY(c.state.value("done").toObject().contains("drop-1"));
    }

    void relay53DeparturesAndOperatorStop()
    {
        Course c(rules("relay", {{"relay", true},
                                 {"relayVersion", "5.3"},
                                 {"baton", "b"},
                                 {"transfer", QJsonObject{{"rect", QJsonArray{0, 0, 60, 20}}}}}));
        const auto baton = [](double x, int heldBy) {
            return QJsonArray{ballCm("b", x, 10, 25, {{"heldBy", heldBy}})};
        };
        QJsonObject result = c.at(0, {bot(15, 10, 0, 1), bot(45, 10, 0, 2)}, baton(58.5, -1));
        QCOMPARE(result.value("status").toString(), QStringLiteral("running"));
        c.at(1, {bot(15, 10, 0, 1), bot(45, 10, 0, 2)}, baton(15, 1));
        QCOMPARE(c.at(1.5, {bot(15, 10, 0, 1), bot(45, 10, 0, 2)}, baton(15, 1)).value("time").toDouble(), 0.0);
        // Robot 1 has left the 60 cm zone, and the clock starts at this tick's 2 s.
        c.at(2, {bot(80, 10, 0, 1), bot(45, 10, 0, 2)}, baton(80, 1));
        QCOMPARE(c.state.value("relayStart").toDouble(), 2.0);
        // Free beside its last holder: no departure.
        c.at(2.5, {bot(80, 10, 0, 1), bot(45, 10, 0, 2)}, baton(87, -1));
        // The baton is 7 cm from the robot's centre. With its radius of 2.5 cm it reaches back to
        // 84.5 and so overlaps the body, which ends at 85.
        QVERIFY(!c.state.value("relayRestartRequired").toBool());
        // Now the baton lies clear of the robot. The departure costs a point and asks for a
        // restart, and the last holder is taken out of the state. The time shown is 3 - 2 = 1 s.
        result = c.at(3, {bot(80, 10, 0, 1), bot(45, 10, 0, 2)}, baton(120, -1));
        QVERIFY(result.value("restartRequired").toBool());
        QCOMPARE(result.value("score").toDouble(), -1.0);
        QCOMPARE(result.value("time").toDouble(), 1.0);
        QCOMPARE(c.variable("Сходы"), 1.0);
        QVERIFY(!c.state.contains("lastHolder"));
        // The operator's stop reaches the referee as a mark in the state. It takes a second point,
        // sets the time to the full 180 s and withdraws the request for a restart.
        c.state.insert("relayOperatorStop", true);
        result = c.at(4, {bot(80, 10, 0, 1), bot(45, 10, 0, 2)}, baton(120, -1));
        QCOMPARE(result.value("status").toString(), QStringLiteral("incomplete"));
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Попытка завершена досрочно."));
        QCOMPARE(result.value("score").toDouble(), -2.0);
        QCOMPARE(result.value("time").toDouble(), 180.0);
        QVERIFY(!result.value("restartRequired").toBool());
    }

    void relay53LineRule()
    {
        Course c(rules("relay", {{"relay", true},
                                 {"relayVersion", "5.3"},
                                 {"baton", "b"},
                                 {"line", true},
                                 {"centerline", QJsonArray{QJsonArray{0, 18}, QJsonArray{300, 18}}},
                                 {"transfer", QJsonObject{{"rect", QJsonArray{0, 0, 60, 20}}}}}));
        const QJsonArray baton{ballCm("b", 58.5, 10)};
        // The line runs at y = 18 and the bodies end at y = 15, so both robots are off it from the
        // beginning.
        c.at(0, {bot(15, 10, 0, 1), bot(45, 10, 0, 2)}, baton);
        c.at(1, {bot(15, 10, 0, 1), bot(45, 10, 0, 2)}, baton); // off the line, but the clock has not started
        QVERIFY(!c.state.value("relayRestartRequired").toBool());
        // Robot 1 is out of the zone at x = 80, and from here being off the line asks for a
        // restart at once.
        const QJsonObject result = c.at(2, {bot(80, 10, 0, 1), bot(45, 10, 0, 2)}, baton);
        QVERIFY(result.value("restartRequired").toBool());
        QCOMPARE(c.state.value("reason").toString(), QStringLiteral("Робот сошёл с линии."));
    }

    // ---- Rescue ------------------------------------------------------------

    void rescueTilesVictimsExit()
    {
        const QJsonArray tiles{QJsonObject{{"node", 0}, {"type", "obstacle"}},
                               QJsonObject{{"node", 1}, {"type", "gap"}},
                               QJsonObject{{"node", 2}, {"type", "checkpoint"}}};
        const QJsonArray victims{QJsonObject{{"id", "dead"}, {"live", false}},
                                 QJsonObject{{"id", "alive"}, {"live", true}}};
        // Tiles are 30 cm wide, so nodes 0 to 2 have their centres at x = 15, 45 and 75; the
        // finish circle lies on the last one.
        Course c(rules("rescue", {{"rescue", true},
                                  {"tiles", tiles},
                                  {"tileOrigin", QJsonArray{0, 0}},
                                  {"victims", victims},
                                  {"liveZone", QJsonArray{100, 0, 50, 50}},
                                  {"deadZone", QJsonArray{200, 0, 50, 50}},
                                  {"finish", QJsonArray{75, 15, 10}},
                                  {"limit", 500}}));
        QJsonArray props{ballCm("dead", 225, 25, 25, {{"vx", 0}, {"vy", 0}}), ballCm("alive", 300, 300, 25)};
        c.at(0, {bot(15, 15)}, props);
        QCOMPARE(c.state.value("stage").toInt(), 1);
        c.at(1, {bot(60, 15)}, props); // half of tile 1: not entered
        QCOMPARE(c.state.value("stage").toInt(), 1);
        c.at(2, {bot(45, 15)}, props);
        QCOMPARE(c.state.value("messages").toArray().last().toObject().value("text").toString(),
                 QStringLiteral("Пройдена помеха: obstacle"));
        c.at(3, {bot(75, 15)}, props);
        QCOMPARE(c.variable("Баллы"), 20.0 + 10 + 15);
        // Dead victim in place first: waits for the living one.
        c.at(4, {bot(75, 15)}, props);
        QCOMPARE(c.variable("Эвакуировано"), 0.0);
        props.replace(1, ballCm("alive", 125, 25, 25, {{"vx", 0}, {"vy", 0}}));
        // The living victim counts in this tick and the dead one in the next; each multiplies by
        // 1.4, so two give 1.96.
        c.at(5, {bot(75, 15)}, props);
        QCOMPARE(c.variable("Эвакуировано"), 1.0);
        c.at(6, {bot(75, 15)}, props);
        QCOMPARE(c.variable("Множитель эвакуации"), 1.96);
        // The robot has been at the finish since t = 3. At 8 that is exactly 5 s and not yet
        // enough; at 8.5 the exit counts and brings the line points from 45 to 105. The score is
        // 105 × 1.96 = 205.8.
        QCOMPARE(c.at(8, {bot(75, 15)}, props).value("status").toString(), QStringLiteral("running"));
        const QJsonObject result = c.at(8.5, {bot(75, 15)}, props);
        QCOMPARE(result.value("status").toString(), QStringLiteral("success"));
        QCOMPARE(result.value("variables").toObject().value("Очки линии и выхода").toDouble(), 105.0);
        QCOMPARE(result.value("score").toDouble(), 205.8);
    }

    void rescueVictimConditions_data()
    {
        QTest::addColumn<QJsonObject>("victim");
        QTest::addColumn<bool>("evacuated");
        QTest::newRow("in place, still") << ballCm("v", 125, 25, 25, {{"vx", 0}, {"vy", 0}}) << true;
        QTest::newRow("held") << ballCm("v", 125, 25, 25, {{"vx", 0}, {"vy", 0}, {"heldBy", 1}}) << false;
        QTest::newRow("moving 1 cm/s") << ballCm("v", 125, 25, 25, {{"vx", 10}, {"vy", 0}}) << false;
        // The ball's centre is inside but its rim is at 148 + 2.5 = 150.5, past the zone's end at
        // 150.
        QTest::newRow("rim past the zone") << ballCm("v", 148, 25, 25, {{"vx", 0}, {"vy", 0}}) << false;
        // 109.9 - 2.5 = 107.4 is just where the robot's body ends (102.4 + 5): touching is enough
        // to refuse the victim.
        QTest::newRow("touching the robot") << ballCm("v", 109.9, 25, 25, {{"vx", 0}, {"vy", 0}}) << false;
    }
    void rescueVictimConditions()
    {
        QFETCH(QJsonObject, victim);
        QFETCH(bool, evacuated);
        Course c(rules("rescue", {{"rescue", true},
                                  {"victims", QJsonArray{QJsonObject{{"id", "v"}, {"live", true}}}},
                                  {"liveZone", QJsonArray{100, 0, 50, 50}}}));
        c.at(0, {bot(102.4, 25)}, {victim});
        QCOMPARE(c.variable("Эвакуировано"), evacuated ? 1.0 : 0.0);
    }

    // ---- Car rally ---------------------------------------------------------

    void rallyStopLine_data()
    {
        QTest::addColumn<QJsonArray>("xs");
        QTest::addColumn<double>("penalty");
        QTest::addColumn<QString>("message");
        // One x per second; a repeated x is the halt. The body is 10 long and the line at 50.
        // Halting at 40 puts the front at 45 and is free; at 58 the body is past the line and
        // costs 10; going from 58 to 70 without a halt costs 20.
        QTest::newRow("halts on the line") << QJsonArray{20, 50, 50} << 0.0 << "Остановка на стоп-линии.";
        QTest::newRow("halts with its rear behind") << QJsonArray{20, 40, 40} << 0.0 << "Остановка на стоп-линии.";
        QTest::newRow("halts with its front beyond") << QJsonArray{20, 58, 58} << 10.0 << "Остановка на стоп-линии.";
        QTest::newRow("crosses without halting")
            << QJsonArray{20, 58, 70} << 20.0 << "Стоп-линия пройдена без остановки: +20 с.";
        QTest::newRow("never near") << QJsonArray{20, 30, 20} << 0.0 << "";
    }
    void rallyStopLine()
    {
        QFETCH(QJsonArray, xs);
        QFETCH(double, penalty);
        QFETCH(QString, message);
        Course c(
            rules("rallyCircle", {{"car", true},
                                  {"route", QJsonArray{QJsonArray{500, 0, 1}}},
                                  {"limit", 500},
                                  {"stop", QJsonObject{{"point", QJsonArray{50, 0}}, {"heading", 0}, {"half", 20}}}}));
        for (int i = 0; i < xs.size(); ++i)
            c.at(i, {bot(xs.at(i).toDouble(), 0)});
        QCOMPARE(c.variable("Штраф, с"), penalty);
        const QJsonArray messages = c.state.value("messages").toArray();
        QCOMPARE(messages.isEmpty() ? QString() : messages.last().toObject().value("text").toString(), message);
    }

    void rallyHeadingUnits_data()
    {
        QTest::addColumn<double>("heading");
        QTest::addColumn<bool>("atLine");
        QTest::newRow("90 read as degrees") << 90.0 << true;
        QTest::newRow("1.5708 read as radians") << 1.5708 << true;
        // The robot is 15 cm from the stop point along y, so it is at the line when the heading
        // runs roughly along y too. 5 radians leave it about 15 × 0.28 = 4.3 cm to the side; 5
        // degrees would leave about 14.9.
        QTest::newRow("5 read as radians") << 5.0 << true; // as degrees it would miss the robot
        QTest::newRow("0 runs along y") << 0.0 << false;
    }
    void rallyHeadingUnits()
    {
        QFETCH(double, heading);
        QFETCH(bool, atLine);
        // The robot stands 15 cm from the stop point along +y.
        Course c(rules("rallyCircle",
                       {{"car", true},
                        {"route", QJsonArray{QJsonArray{500, 0, 1}}},
                        {"limit", 500},
                        {"stop", QJsonObject{{"point", QJsonArray{50, 50}}, {"heading", heading}, {"half", 0}}}}));
        c.at(0, {bot(50, 35)});
        QCOMPARE(c.state.value("stopSeen").toBool(), atLine);
    }

    void rallyBoards()
    {
        // Walls that share an end are measured as one run, and the first and the last meet at
        // (500, 100) in centimetres. The wall without length takes no number, so the third one is
        // run 1.
        const QJsonArray walls{QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 1000}, {"x2", 5000}, {"y2", 1000}},
                               QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 0}, {"y2", 0}},
                               QJsonObject{{"type", "wall"}, {"x", 0}, {"y", -1000}, {"width", 3000}, {"height", 20}},
                               QJsonObject{{"type", "wall"}, {"x", 5000}, {"y", 1000}, {"x2", 5000}, {"y2", 4000}}};
        Course c(rules("rallyCircle", {{"car", true}, {"route", QJsonArray{QJsonArray{900, 900, 1}}}, {"limit", 500}}),
                 walls);
        const QJsonObject blocked{{"blocked", true}};
        // The key names the run and the 100 cm section touched. 250 and 260 fall in section 2 and
        // cost once, 310 in section 3. On the last wall the robot is 120 beyond the corner, 500 +
        // 120 = 620, so section 6; on the other run 120 is section 1. Four keys at 10 s make 40.
        c.at(0, {bot(250, 95, 0, 1, 10, blocked)});
        c.at(1, {bot(260, 95, 0, 1, 10, blocked)});
        c.at(2, {bot(310, 95, 0, 1, 10, blocked)});
        c.at(3, {bot(120, -95, 0, 1, 10, blocked)});
        c.at(4, {bot(130, -95, 0, 1, 10)}); // touching without being blocked
        c.at(5, {bot(495, 220, 0, 1, 10, blocked)});
        const QJsonObject done = c.state.value("done").toObject();
        QCOMPARE(QStringList(done.keys()), (QStringList{"wall-0-2", "wall-0-3", "wall-0-6", "wall-1-1"}));
        QCOMPARE(c.variable("Штраф, с"), 40.0);
    }

    void rallyStandStillAndLap()
    {
        Course c(rules("rallyCircle", {{"car", true},
                                       {"route", QJsonArray{QJsonArray{100, 0, 10}}},
                                       {"zoneBindings", QJsonObject{{"finish", "f"}}},
                                       {"limit", 500}}),
                 {zoneCm("f", 95, -20, 40, 40)});
        c.at(0, {bot(0, 0)});
        QCOMPARE(c.at(10, {bot(0, 0)}).value("status").toString(), QStringLiteral("running"));
        QCOMPARE(c.at(10.5, {bot(0, 0)}).value("reason").toString(),
                 QStringLiteral("Робот не перемещается более 10 секунд."));

        Course lap(c.scene.value("courseRules").toObject(), {zoneCm("f", 95, -20, 40, 40)});
        lap.at(0, {bot(0, 0)});
        // 91 is within 10 of the route point at 100, but the body spans 86 to 96 and the zone
        // begins at 95, so a tenth is inside. At 101 it is inside completely and the lap ends.
        QCOMPARE(lap.at(1, {bot(91, 0)}).value("status").toString(),
                 QStringLiteral("running")); // under half in the zone
        const QJsonObject result = lap.at(2, {bot(101, 0)});
        QCOMPARE(result.value("reason").toString(), QStringLiteral("Круг завершён. Штрафы включены во время."));
        QCOMPARE(result.value("outcome").toObject().value("metric").toString(), QStringLiteral("time"));
        QCOMPARE(lap.variable("Круги"), 1.0);
    }

    void courseDataCannotLoopWithoutBound()
    {
        // Counts read from a field are bounded by the arrays that hold them.
        Course c(rules("rescue", {{"rescue", true},
                                  {"tiles", QJsonArray{QJsonObject{{"node", 1e300}}}},
                                  {"travelMaze", QJsonObject{{"cols", 1e300}, {"rows", 1e300}, {"cell", -1}}}}));
        // The state is written as if the course were under way, so the tick begins with the
        // largest 32-bit int as stage number; the call must come back, still running, though there
        // is a single tile.
        c.state = QJsonObject{{"initialized", true}, {"status", "running"}, {"stage", 2147483647.0}, {"time", 0}};
        QCOMPARE(c.at(1, {bot(0, 0)}).value("status").toString(), QStringLiteral("running"));
        Course t(rules("travelJunior", {{"travel", true},
                                        {"stages", QJsonArray{QJsonArray{0, 0, 100}, QJsonArray{0, 0, 100}}},
                                        {"travelMaze", QJsonObject{{"cols", 1e300}, {"rows", 4}, {"cell", -1}}}}));
        // Which status comes out does not matter, just that both calls return with one. The second
        // is 31 s later, past the 30 s a robot may stay in a maze cell.
        QVERIFY(!t.at(0, {bot(0, 0)}).value("status").toString().isEmpty());
        QVERIFY(!t.at(31, {bot(0, 0)}).value("status").toString().isEmpty());
    }

private:
    // An id not yet awarded is missing from the done record and reads as false.
    static bool isCourseEventDoneIn(const QJsonObject &state, const QString &id)
    {
        return state.value("done").toObject().value(id).toBool();
    }
};

QTEST_GUILESS_MAIN(TestCourseReferee)
#include "tst_coursereferee.moc"
