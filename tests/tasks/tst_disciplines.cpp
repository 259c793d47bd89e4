// The built-in disciplines installed by addCompetitionRules: maze, can ring,
// line route, slalom and twins, judged through TaskJudge over a fake world
// of 100 mm square robots. Every call is also judged from the fake world's
// snapshot records, and both calls must leave the same; and the same scene,
// robots and props in a real World are judged through the world's view and
// from its snapshot records, which must agree too.

#include "RecordJudgeView.h"
#include "TaskFixtures.h"
#include "TestServices.h"

#include "tasks/CompetitionRules.h"

#include <QtTest>

using namespace studio;
using fixtures::FakeView;
using fixtures::zone;

namespace {

// The fake world's snapshot as a world writes it: each robot's description
// with its pose, motor powers and speeds, mechanism angle and car steering;
// the scene's items with the props' run-time state.
QJsonObject recordsOf(const FakeView &view)
{
    // Props are laid over the scene's items by itemIndex, so an index must be the item's place in
    // the scene's items array. Optional parts appear only when set: car needs a steering value and
    // appearance needs radiusSet. Time is written in milliseconds, so a now of 30.5 becomes 30500.
    QJsonArray robots;
    for (const JudgeRobot &r : view.robots) {
        QJsonObject t = r.description;
        t.insert("x", r.position.x());
        t.insert("y", r.position.y());
        t.insert("angle", r.heading);
        QJsonArray motors;
        for (double power : r.motorPowers)
            motors.append(power);
        t.insert("motors", motors);
        QJsonArray speeds;
        for (double speed : r.motorSpeeds)
            speeds.append(speed);
        t.insert("motorSpeeds", speeds);
        t.insert("mechanismAngle", r.mechanismAngle);
        if (r.steering)
            t.insert("car", QJsonObject{{"steering", *r.steering}});
        robots.append(t);
    }
    QJsonArray items = view.sceneObject.value("items").toArray();
    for (const JudgeProp &p : view.props) {
        QJsonObject o = items.at(p.itemIndex).toObject();
        o.insert("x", p.position.x());
        o.insert("y", p.position.y());
        o.insert("radius", p.radius);
        if (p.radiusSet)
            o.insert("appearance", "smooth-cylinder");
        o.insert("heldBy", p.heldBy);
        o.insert("vx", p.velocity.x());
        o.insert("vy", p.velocity.y());
        o.insert("inactive", p.inactive);
        items.replace(p.itemIndex, o);
    }
    return QJsonObject{{"time", view.now * 1000}, {"robots", robots}, {"items", items}};
}

// The fake's scene, robots and props in a real World. Its outlines are the
// world's, so its calls are compared with its own records only, not with the
// tables' answers.
struct WorldSide
{
    std::unique_ptr<World> world;
    std::shared_ptr<WorldJudgeCaches> caches;
    QJsonArray descriptions;

    // Writes the fake world's state straight into the real one, with no simulation step, then
    // judges it. The world is kept from call to call and loaded again only when the robots'
    // descriptions change; a move alone keeps it. The scene is read at loading, so a change to
    // sceneObject alone has no effect here.
    void step(const TaskJudge &judge, const FakeView &view)
    {
        QJsonArray robots;
        QJsonArray now;
        for (const JudgeRobot &r : view.robots) {
            now.append(r.description);
            QJsonObject placed = r.description;
            placed.insert("x", r.position.x());
            placed.insert("y", r.position.y());
            placed.insert("angle", r.heading);
            robots.append(placed);
        }
        if (!world || now != descriptions) {
            // The built-in scene supplies the keys a test scene leaves out; the test's own task,
            // courseRules and items replace its entries.
            QJsonObject scene = World::builtInScene("free");
            for (auto it = view.sceneObject.begin(); it != view.sceneObject.end(); ++it)
                scene.insert(it.key(), it.value());
            scene.insert("robots", robots);
            world = std::make_unique<World>(testServices());
            QString error;
            QVERIFY2(world->loadScene(scene, &error), qPrintable(error));
            QCOMPARE(world->robots.size(), view.robots.size());
            caches = makeWorldJudgeCaches();
            descriptions = now;
        }
        for (qsizetype i = 0; i < view.robots.size(); ++i) {
            const JudgeRobot &r = view.robots.at(i);
            RobotRuntime &runtime = world->robots[i];
            runtime.position = r.position;
            runtime.angle = r.heading;
            for (int k = 0; k < kMotorSlots && k < int(r.motorSpeeds.size()); ++k) {
                runtime.motors[k].speed = r.motorSpeeds[size_t(k)];
                runtime.motors[k].power = k < r.motorPowers.size() ? r.motorPowers.at(k) : 0;
            }
            runtime.mechanismAngle = r.mechanismAngle;
            runtime.steering = r.steering.value_or(0);
        }
        // Matching goes by the stored index, so the order of world->items does not matter. An item
        // without a prop is left alone.
        for (CourseItemState &item : world->items)
            for (const JudgeProp &p : view.props)
                if (p.itemIndex == item.index) {
                    item.position = p.position;
                    item.velocity = p.velocity;
                    item.heldBy = p.heldBy;
                    item.inactive = p.inactive;
                }
        world->simulationTime = view.now;
        records::judgeBoth(judge, *world, *caches, __FILE__, __LINE__);
    }
};

// A test sets robots and props on view, then calls at with growing times in seconds. The judging
// state in view.judge carries over between calls, so waits, passed points and penalties build up
// across them.
struct Rig
{
    TaskJudge judge;
    FakeView view;

    explicit Rig(const QJsonObject &scene)
    {
        addCompetitionRules(judge);
        view.sceneObject = scene;
    }
    QJsonObject at(double t)
    {
        view.now = t;
        // The records view is built from view.judge before view is judged, so that both start from
        // the same state. Built afterwards, it would start from a state that already counts this
        // call, and timers or penalties could differ.
        records::RecordView reference(view.sceneObject, recordsOf(view), t, view.judge, fixtures::squareOutline,
                                      fixtures::sensorSquare);
        judge.evaluate(reference);
        inWorld.step(judge, view);
        judge.evaluate(view);
        records::agree(reference, view, __FILE__, __LINE__);
        return view.judge.taskResult;
    }
    WorldSide inWorld;
    void move(double x, double y, int robot = 0) { view.robots[robot].position = QPointF(x, y); }
};

QJsonObject sceneOf(const QString &kind, const QJsonObject &rules, const QJsonArray &items = {},
                    const QJsonObject &task = {})
{
    QJsonObject t = task;
    t.insert("kind", kind);
    return QJsonObject{{"task", t}, {"courseRules", rules}, {"items", items}};
}

QJsonObject can(const QString &id)
{
    return QJsonObject{{"type", "can"}, {"id", id}};
}

JudgeProp prop(int item, double x, double y)
{
    // item is the place in the scene's items array, counted over zones and cans together: where
    // the ring zone comes first, the first can is 1.
    JudgeProp p;
    p.itemIndex = item;
    p.position = QPointF(x, y);
    p.radius = 33;
    return p;
}

QPainterPath lineAlongX()
{
    QPainterPath path;
    // The strip spans y from -25 to 25. A robot of 100 mm at y 500 covers 450 to 550 and is clear
    // of it; at y 0 it lies across it.
    path.addRect(QRectF(0, -25, 3000, 50));
    return path;
}

} // namespace

class TestDisciplines : public QObject
{
    Q_OBJECT

private slots:
    void everyDisciplineKindIsSupported()
    {
        TaskJudge judge;
        addCompetitionRules(judge);
        for (const char *kind : {"wide", "narrow", "inverse", "profi", "mazeBeginner", "mazeReturn", "ringBeginner",
                                 "ringMacro", "slalom", "twins"})
            QVERIFY2(judge.hasDiscipline(kind), kind);
    }

    // cell and cols are QJsonValue so that a row can hold unusable input: with a cell of 0 or
    // less, a cols too big for int, or cols given as text, there is no grid and so no cell timer.
    void mazeCellTimer_data()
    {
        QTest::addColumn<QJsonValue>("cell");
        QTest::addColumn<QJsonValue>("cols");
        QTest::addColumn<bool>("failsAfter30");
        QTest::newRow("30 cm cells") << QJsonValue(30) << QJsonValue(3) << true;
        QTest::newRow("cell 0: no grid") << QJsonValue(0) << QJsonValue(3) << false;
        QTest::newRow("negative cell: no grid") << QJsonValue(-1) << QJsonValue(3) << false;
        QTest::newRow("cols beyond int: no grid") << QJsonValue(30) << QJsonValue(1e300) << false;
        QTest::newRow("cols NaN-like text") << QJsonValue(30) << QJsonValue("3") << false;
    }
    void mazeCellTimer()
    {
        QFETCH(QJsonValue, cell);
        QFETCH(QJsonValue, cols);
        QFETCH(bool, failsAfter30);
        Rig rig(sceneOf(
            "mazeBeginner",
            {{"maze", QJsonObject{{"cols", cols}, {"rows", 3}, {"origin", QJsonArray{0, 0}}, {"cell", cell}}}}));
        // A cell of 30 cm is 300 mm, so (150, 150) is the middle of the first cell. Standing there
        // for exactly 30 seconds is still allowed; 30.5 is not.
        rig.view.addRobot(150, 150);
        QVERIFY(!rig.at(0).value("failed").toBool());
        QVERIFY(!rig.at(30).value("failed").toBool());
        const QJsonObject r = rig.at(30.5);
        QCOMPARE(r.value("failed").toBool(), failsAfter30);
        if (failsAfter30)
            QCOMPARE(r.value("reason").toString(),
                     QStringLiteral("Робот находится в одной ячейке лабиринта более 30 секунд."));
    }

    // The timer counts one unbroken stay, not the sum of visits. Back in the first cell at 25, the
    // robot has stayed 25 seconds at 50 and 30.5 at 55.5; adding the first visit of 20 would
    // already have failed it at 50.
    void mazeMovingRestartsTimer()
    {
        Rig rig(sceneOf("mazeBeginner",
                        {{"maze", QJsonObject{{"cols", 3}, {"rows", 3}, {"origin", QJsonArray{0, 0}}, {"cell", 30}}}}));
        rig.view.addRobot(150, 150);
        rig.at(0);
        rig.move(450, 150);
        rig.at(20);
        rig.move(150, 150);
        rig.at(25);
        QVERIFY(!rig.at(50).value("failed").toBool());
        QVERIFY(rig.at(55.5).value("failed").toBool());
    }

    // Four cells in a row: 0 is also home, 3 is also the finish, and the path is 0, 1, 2. The
    // score is 2 on reaching the finish, 3 once cells 2 and 1 are seen on the way back, and 4 at
    // home, which ends the task.
    void mazeReturnScoresBothLegs()
    {
        QJsonArray items;
        for (int i = 0; i < 4; ++i)
            items.append(zone(QStringLiteral("check-cell-%1").arg(i), i * 300, 0, 300, 300));
        items.append(zone("finish", 900, 0, 300, 300));
        items.append(zone("check-home", 0, 0, 300, 300));
        Rig rig(sceneOf("mazeReturn",
                        {{"maze", QJsonObject{{"cols", 4}, {"rows", 1}, {"cell", 30}, {"path", QJsonArray{0, 1, 2}}}}},
                        items, {{"finishZone", "finish"}}));
        rig.view.addRobot(150, 150);
        for (int i = 0; i < 3; ++i) {
            rig.move(150 + 300 * i, 150);
            QCOMPARE(rig.at(1 + i).value("phase").toString(), QStringLiteral("Путь к зелёной ячейке"));
        }
        rig.move(1050, 150);
        QJsonObject r = rig.at(4);
        QCOMPARE(r.value("phase").toString(), QStringLiteral("Обратный путь"));
        QCOMPARE(r.value("score").toInt(), 2);
        r = rig.at(5); // still in the turning cell: now a return cell off the path
        QCOMPARE(r.value("penalties").toInt(), 10);
        QCOMPARE(r.value("adjustedTime").toDouble(), 15.0);
        rig.move(750, 150);
        rig.at(6);
        rig.move(450, 150);
        r = rig.at(7);
        QCOMPARE(r.value("score").toInt(), 3);
        QVERIFY(!r.value("finished").toBool());
        rig.move(150, 150);
        r = rig.at(8);
        QCOMPARE(r.value("score").toInt(), 4);
        QCOMPARE(r.value("status").toString(), QStringLiteral("Задание выполнено"));
    }

    // A cell counts by the robot's whole outline and not by its position. At x 320 the square
    // covers 270 to 370, across the border at 300, so the set still holds only cell 0 from the
    // first call.
    void mazeOutlineOutsideCheckZoneIsNotRegistered()
    {
        Rig rig(sceneOf("mazeBeginner",
                        {{"maze", QJsonObject{{"cols", 2}, {"rows", 1}, {"cell", 30}, {"path", QJsonArray{0, 1}}}}},
                        {zone("check-cell-0", 0, 0, 300, 300), zone("check-cell-1", 300, 0, 300, 300)}));
        rig.view.addRobot(150, 150);
        rig.at(0);
        rig.move(320, 150); // position in cell 1, outline over the border
        rig.at(1);
        QCOMPARE(rig.view.judge.mazeForwardCells, (QSet<int>{0}));
    }

    void ringWaitsFiveSecondsOutside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("failsAtOnce");
        QTest::newRow("beginner") << "ringBeginner" << false;
        QTest::newRow("macro") << "ringMacro" << true;
    }
    // The beginner ring allows 5 seconds outside, counted from the first call that sees the robot
    // out; exactly 5 passes and 5.1 fails. The macro ring fails on that first call, which is why
    // its row returns early.
    void ringWaitsFiveSecondsOutside()
    {
        QFETCH(QString, kind);
        QFETCH(bool, failsAtOnce);
        Rig rig(sceneOf(kind, {}, {zone("ring", 0, 0, 1000, 1000, "ellipse")}));
        rig.view.addRobot(2000, 2000);
        QCOMPARE(rig.at(0).value("failed").toBool(), failsAtOnce);
        if (failsAtOnce)
            return;
        QVERIFY(!rig.at(5).value("failed").toBool());
        QJsonObject r = rig.at(5.1);
        QVERIFY(r.value("failed").toBool());
        QCOMPARE(r.value("reason").toString(), QStringLiteral("Робот полностью покинул ринг."));
    }

    // At x 1020 the robot covers 970 to 1070, so part of it is still over the ring, and that ends
    // the wait. A new one starts at 4.5: 9.5 is exactly 5 seconds later and passes, 9.6 fails.
    // Without the reset, 9.5 would fail too.
    void ringBorderResetsWait()
    {
        Rig rig(sceneOf("ringBeginner", {}, {zone("ring", 0, 0, 1000, 1000)}));
        rig.view.addRobot(2000, 500);
        rig.at(0);
        rig.move(1020, 500); // partly over the border
        rig.at(4);
        rig.move(2000, 500);
        rig.at(4.5);
        QVERIFY(!rig.at(9.5).value("failed").toBool());
        QVERIFY(rig.at(9.6).value("failed").toBool());
    }

    void ringMechanism_data()
    {
        QTest::addColumn<QJsonObject>("mechanism");
        QTest::addColumn<bool>("fails");
        QTest::newRow("none") << QJsonObject() << false;
        QTest::newRow("fixed") << QJsonObject{{"type", "fixed"}} << false;
        QTest::newRow("gripper") << QJsonObject{{"type", "gripper"}} << true;
    }
    void ringMechanism()
    {
        QFETCH(QJsonObject, mechanism);
        QFETCH(bool, fails);
        for (const char *kind : {"ringBeginner", "ringMacro"}) {
            Rig rig(sceneOf(kind, {}, {zone("ring", 0, 0, 1000, 1000)}));
            rig.view.addRobot(500, 500);
            // An empty object stands for a robot with no mechanism key at all. The description is
            // changed before the first at, which loads the real world from it.
            if (!mechanism.isEmpty())
                rig.view.robots[0].description.insert("mechanism", mechanism);
            const QJsonObject r = rig.at(0);
            QCOMPARE(r.value("failed").toBool(), fails);
            if (fails)
                QCOMPARE(r.value("reason").toString(),
                         QStringLiteral("В этом кегельринге разрешены только неподвижные клешни."));
        }
    }

    void ringBeginnerSuccessAndEmptyField()
    {
        Rig rig(sceneOf("ringBeginner", {}, {zone("ring", 0, 0, 1000, 1000), can("a"), can("b")}));
        rig.view.addRobot(500, 500);
        // Both cans start outside. The success has to hold for 2 seconds from the first call that
        // sees it, and here the limit itself counts: 1.9 is too early, 2 is enough.
        rig.view.props = {prop(1, 2000, 2000), prop(2, 2200, 2000)};
        QCOMPARE(rig.at(0).value("phase").toString(), QStringLiteral("Вытолкнуто банок: 2 / 2"));
        QVERIFY(!rig.at(1.9).value("finished").toBool());
        QCOMPARE(rig.at(2).value("status").toString(), QStringLiteral("Задание выполнено"));

        // With no cans, 0 pushed out of 0 must not count as success, so the task is still open
        // after 10 seconds.
        Rig empty(sceneOf("ringBeginner", {}, {zone("ring", 0, 0, 1000, 1000)}));
        empty.view.addRobot(500, 500);
        empty.at(0);
        QVERIFY(!empty.at(10).value("finished").toBool());
    }

    void ringMacroAtLimit_data()
    {
        QTest::addColumn<int>("whitesOut");
        QTest::addColumn<bool>("success");
        QTest::addColumn<double>("adjusted");
        // The expected times fit the 90 second limit plus 15 for the black can outside plus 10 for
        // each white one still in the ring: 90 + 15 + 10 = 115 with one left, 90 + 15 + 30 = 135
        // with three.
        QTest::newRow("two of three") << 2 << true << 115.0;
        QTest::newRow("none") << 0 << false << 15.0 + 90 + 30;
    }
    void ringMacroAtLimit()
    {
        QFETCH(int, whitesOut);
        QFETCH(bool, success);
        QFETCH(double, adjusted);
        // w1 is listed twice in white, yet the total expected is 3: a repeated id counts once.
        Rig rig(sceneOf("ringMacro", {{"white", QJsonArray{"w1", "w2", "w3", "w1"}}, {"black", QJsonArray{"b1"}}},
                        {zone("ring", 0, 0, 1000, 1000), can("w1"), can("w2"), can("w3"), can("b1")},
                        {{"limitSeconds", 90}}));
        rig.view.addRobot(500, 500);
        rig.view.props = {prop(1, whitesOut > 0 ? 2000 : 500, 300), prop(2, whitesOut > 1 ? 2100 : 600, 300),
                          prop(3, 500, 700), prop(4, 2300, 2000)};
        QCOMPARE(rig.at(10).value("phase").toString(),
                 QStringLiteral("Белые: %1 / 3; чёрные вне ринга: 1").arg(whitesOut));
        const QJsonObject r = rig.at(90);
        QCOMPARE(r.value("adjustedTime").toDouble(), adjusted);
        QCOMPARE(r.value("finished").toBool(), success);
        QCOMPARE(r.value("failed").toBool(), !success);
        if (!success)
            QCOMPARE(r.value("reason").toString(),
                     QStringLiteral("К лимиту нужно вытолкнуть хотя бы одну белую банку и остановиться."));
    }

    void routeReach_data()
    {
        // Route points are in centimetres and may carry a reach as third number; robot positions
        // are in millimetres. A reach of 3 cm still counts up to 60 mm: from the point at (100,
        // 100), x 159 is 59 away and counts, x 161 is 61 away and does not.
        QTest::addColumn<QJsonArray>("route");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("passed");
        QTest::newRow("two points 5 cm apart") << QJsonArray{QJsonArray{10, 10}, QJsonArray{15, 10}} << 125.0 << 2;
        QTest::newRow("reach 3 cm counts within 60 mm") << QJsonArray{QJsonArray{10, 10, 3}} << 159.0 << 1;
        QTest::newRow("reach 3 cm not at 61 mm") << QJsonArray{QJsonArray{10, 10, 3}} << 161.0 << 0;
        QTest::newRow("reach 10 cm within 100 mm") << QJsonArray{QJsonArray{10, 10, 10}} << 199.0 << 1;
        // The robot at (40, 100) is about 108 mm from (0, 0), so the point stays open; the
        // malformed entry still takes its place in the route's total.
        QTest::newRow("point not an array is (0, 0)") << QJsonArray{7} << 40.0 << 0;
        // The robot stands right on the second point, but the first at (500, 500) is still open,
        // so neither counts.
        QTest::newRow("points never skipped") << QJsonArray{QJsonArray{50, 50}, QJsonArray{10, 10}} << 100.0 << 0;
    }
    void routeReach()
    {
        QFETCH(QJsonArray, route);
        QFETCH(double, x);
        QFETCH(int, passed);
        Rig rig(sceneOf("wide", {{"route", route}}));
        rig.view.addRobot(x, 100);
        const QJsonObject r = rig.at(1);
        QCOMPARE(r.value("score").toInt(), passed);
        QCOMPARE(r.value("phase").toString(), QStringLiteral("Маршрут: %1 / %2").arg(passed).arg(route.size()));
    }

    // Reaching the finish ends the task with the last route point open: here (100, 100) is passed
    // and (1000, 100) is not. The second rig shows the bound: with a single point and nothing
    // passed, standing in the finish is not enough.
    void routeFinishesWithLastPointOpen()
    {
        Rig rig(sceneOf("narrow", {{"route", QJsonArray{QJsonArray{10, 10}, QJsonArray{100, 10}}}},
                        {zone("finish", 0, 0, 300, 300)}, {{"finishZone", "finish"}}));
        rig.view.addRobot(100, 100);
        QCOMPARE(rig.at(1).value("status").toString(), QStringLiteral("Задание выполнено"));

        Rig single(sceneOf("profi", {{"route", QJsonArray{QJsonArray{100, 10}}}}, {zone("finish", 0, 0, 300, 300)},
                           {{"finishZone", "finish"}}));
        single.view.addRobot(100, 100);
        QVERIFY(!single.at(1).value("finished").toBool());
    }

    void lineDeparture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("text");
        QTest::newRow("route") << "inverse" << 5.0 << "Робот полностью потерял линию более чем на 5 секунд.";
        QTest::newRow("slalom") << "slalom" << 10.0 << "Робот полностью потерял линию более чем на 10 секунд.";
    }
    // The wait must exceed the limit, not just reach it. With a limit of 5 the robot is off the
    // line at 0, touches it at 6 and is off again from 7, so 12 is exactly 5 seconds and passes,
    // while 12.5 fails.
    void lineDeparture()
    {
        QFETCH(QString, kind);
        QFETCH(double, limit);
        QFETCH(QString, text);
        Rig rig(sceneOf(kind, {}));
        rig.view.addRobot(500, 500);
        rig.view.judge.courseLinePath = lineAlongX();
        rig.at(0);
        QVERIFY(!rig.at(limit).value("failed").toBool());
        rig.move(500, 0); // touching again resets the wait
        rig.at(limit + 1);
        rig.move(500, 500);
        rig.at(limit + 2);
        QVERIFY(!rig.at(2 * limit + 2).value("failed").toBool());
        const QJsonObject r = rig.at(2 * limit + 2.5);
        QVERIFY(r.value("failed").toBool());
        QCOMPARE(r.value("reason").toString(), text);
    }

    // y grows downwards, so for a can whose direction is +x the left side is negative y: at y -200
    // the robot passes c0 and c1 on the side asked for. The lines through the cans lie at x 500,
    // 1000 and 1500. The penalties are 3 for the wrong order, 1 for the knock and 3 for the
    // straddled can, 7 in all.
    void slalomSideOrderKnock()
    {
        const QJsonArray cans{
            QJsonObject{{"id", "c0"}, {"origin", QJsonArray{50, 0}}, {"direction", QJsonArray{1, 0}}, {"side", "left"}},
            QJsonObject{
                {"id", "c1"}, {"origin", QJsonArray{100, 0}}, {"direction", QJsonArray{1, 0}}, {"side", "left"}},
            QJsonObject{
                {"id", "c2"}, {"origin", QJsonArray{150, 0}}, {"direction", QJsonArray{1, 0}}, {"side", "right"}}};
        Rig rig(sceneOf("slalom", {{"slalomCans", cans}},
                        {can("c0"), can("c1"), can("c2"), zone("finish", 1700, -500, 500, 1000)},
                        {{"finishZone", "finish"}}));
        rig.view.addRobot(900, -200);
        rig.view.props = {prop(0, 500, 0), prop(1, 1000, 0), prop(2, 1500, 0)};
        rig.at(0);
        rig.move(1100, -200); // can 1 before can 0: wrong order
        QCOMPARE(rig.at(1).value("penalties").toInt(), 3);
        rig.move(400, -200);
        rig.at(2);
        rig.move(600, -200); // can 0 afterwards, on its side: fine
        QCOMPARE(rig.at(3).value("penalties").toInt(), 3);
        rig.view.props[0].position = QPointF(560, 0); // pushed 6 cm
        QCOMPARE(rig.at(4).value("penalties").toInt(), 4);
        rig.view.props[0].position = QPointF(500, 0); // put back: still counted
        QCOMPARE(rig.at(5).value("penalties").toInt(), 4);
        rig.move(1400, 0);
        rig.at(6);
        rig.move(1600, 0); // straddling the line through can 2
        // At y 0 the robot covers -50 to 50, on both sides of can 2, so the right side is not kept
        // and 3 is added; the can still counts in the 3 / 3.
        QJsonObject r = rig.at(7);
        QCOMPARE(r.value("penalties").toInt(), 7);
        QCOMPARE(r.value("phase").toString(), QStringLiteral("Банки: 3 / 3; штраф: 7"));
    }

    // The robot is first seen already in the finish, so it never crosses the can's line. Finishing
    // charges 3 for that can and still completes the task: a missed can costs points but does not
    // block the finish.
    void slalomFinishWithCanNeverPassed()
    {
        const QJsonArray cans{
            QJsonObject{{"id", "c0"}, {"origin", QJsonArray{50, 0}}, {"direction", QJsonArray{1, 0}}}};
        Rig rig(sceneOf("slalom", {{"slalomCans", cans}}, {zone("finish", 1700, -500, 500, 1000)},
                        {{"finishZone", "finish"}}));
        rig.view.addRobot(1900, 0);
        const QJsonObject r = rig.at(1);
        QCOMPARE(r.value("penalties").toInt(), 3);
        QCOMPARE(r.value("status").toString(), QStringLiteral("Задание выполнено"));
    }

    void twins_data()
    {
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<bool>("visitFirst");
        QTest::addColumn<double>("correctMove");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        // The first row is the base and the others each change one thing: the start, the distance
        // the correct can was moved, or where robot 2 ends. While the task is open, status carries
        // the running count.
        QTest::newRow("success") << QPointF(2150, 150) << true << 110.0 << "Задание выполнено"
                                 << "";
        QTest::newRow("no first target") << QPointF(2150, 150) << false << 110.0
                                         << "Правильные банки: 1 / 1; неверные: 0"
                                         << "";
        QTest::newRow("correct can 9 cm")
            << QPointF(2150, 150) << true << 90.0 << "Правильные банки: 0 / 1; неверные: 0"
            << "";
        QTest::newRow("robot 2 wrong finish") << QPointF(2750, 150) << true << 110.0 << "Попытка завершена"
                                              << "Робот 2 выбрал неверный финиш.";
    }
    void twins()
    {
        QFETCH(QPointF, second);
        QFETCH(bool, visitFirst);
        QFETCH(double, correctMove);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        const QJsonObject bindings{{"twinFirstTargets", QJsonArray{"t1", "t2"}},
                                   {"finishes", QJsonArray{"f1", "f2"}},
                                   {"wrongFinishes", QJsonArray{"w1", "w2"}}};
        // Origins are in centimetres, so good belongs at (1000, 1000) and bad at (1200, 1000). bad
        // stays there, which keeps the wrong count at 0; good is placed correctMove millimetres
        // away along x.
        const QJsonArray pairs{QJsonObject{{"correct", "good"},
                                           {"origin", QJsonArray{100, 100}},
                                           {"wrong", "bad"},
                                           {"wrongOrigin", QJsonArray{120, 100}}}};
        Rig rig(sceneOf("twins", {{"zoneBindings", bindings}, {"pairs", pairs}},
                        {zone("t1", 0, 1000, 300, 300), zone("t2", 2000, 1000, 300, 300), zone("f1", 0, 0, 300, 300),
                         zone("f2", 2000, 0, 300, 300), zone("w1", 600, 0, 300, 300), zone("w2", 2600, 0, 300, 300),
                         can("good"), can("bad")}));
        // (150, 1150) and (2150, 1150) are the middles of t1 and t2, while x 1500 lies in no zone.
        // The first call has to see the robots here, since the next one has them at their
        // finishes.
        rig.view.addRobot(visitFirst ? 150 : 1500, 1150, 0, 1);
        rig.view.addRobot(visitFirst ? 2150 : 1500, 1150, 0, 2);
        // The six zones take items 0 to 5, so the cans are 6 and 7.
        rig.view.props = {prop(6, 1000 + correctMove, 1000), prop(7, 1200, 1000)};
        rig.at(0);
        rig.move(150, 150, 0);
        rig.move(second.x(), second.y(), 1);
        rig.at(1);
        const QJsonObject r = rig.at(3);
        QVERIFY(r.value("automaticPartial").toBool());
        QCOMPARE(r.value("status").toString(), status);
        QCOMPARE(r.value("reason").toString(), reason);
    }

    // With one robot the status asks for two, and the task is still unfinished at 10 seconds.
    void twinsNeedTwoRobots()
    {
        Rig rig(sceneOf("twins", {}));
        rig.view.addRobot(100, 100);
        QCOMPARE(rig.at(1).value("status").toString(), QStringLiteral("Для задания нужны два робота"));
        QVERIFY(!rig.at(10).value("finished").toBool());
    }
};

QTEST_GUILESS_MAIN(TestDisciplines)
#include "tst_disciplines.moc"
