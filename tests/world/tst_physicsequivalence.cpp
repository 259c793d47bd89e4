// Whole runs of the physics step against digests recorded from the plain
// implementations (item list copied per probe, all-pairs item contacts, no
// spatial index): the faster step must give every pose, velocity and motor
// value bit for bit. A digest covers robots (pose, mechanism, blocked flags,
// encoders, touch sensors) and items (position, velocity, holder) after every
// advance.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace studio;

namespace {

QJsonObject robotAt(int id, double x, double y, double angle, const char *mechanism)
{
    QJsonObject r = World::defaultEv3Robot(id);
    r.insert("x", x);
    r.insert("y", y);
    r.insert("angle", angle);
    if (mechanism)
        r.insert("mechanism", QJsonObject{{"type", mechanism}, {"port", "A"}});
    return r;
}

// Eight robots on a circle outside the ring's cans, each facing the can ahead.
QJsonObject ring(const char *mechanism)
{
    QJsonObject s = World::builtInScene("ring");
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        robots.append(robotAt(i, 1200 + 700 * std::cos(a), 800 + 700 * std::sin(a), a * 180 / M_PI + 180, mechanism));
    }
    s.insert("robots", robots);
    return s;
}

// 200 short walls, balls in rows among them and eight robots turning.
QJsonObject stress(int balls)
{
    QJsonObject s = World::builtInScene("free");
    QJsonArray items;
    for (int i = 0; i < 200; ++i) {
        const double x = 60 + (i % 20) * 115, y = 60 + (i / 20) * 150;
        items.append(
            QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", i % 2 ? 60 : 15}, {"height", i % 2 ? 15 : 60}});
    }
    const int perRow = balls > 50 ? 16 : 10;
    for (int i = 0; i < balls; ++i)
        items.append(QJsonObject{{"type", "ball"},
                                 {"x", 100 + (i % perRow) * 2300.0 / perRow},
                                 {"y", 1000 + (i / perRow) * 110},
                                 {"radius", 25}});
    // Two of them start on top of each other.
    items.append(QJsonObject{{"type", "ball"}, {"x", 1200}, {"y", 900}, {"radius", 30}});
    items.append(QJsonObject{{"type", "ball"}, {"x", 1200}, {"y", 900}, {"radius", 20}});
    s.insert("items", items);
    QJsonArray robots;
    for (int i = 0; i < 8; ++i)
        robots.append(robotAt(i, 150 + 280 * i, 230, 30 * i, i % 3 == 0 ? "gripper" : nullptr));
    s.insert("robots", robots);
    return s;
}

// Cans and balls in the robots' way, grippers and kickers, a shuttling item.
QJsonObject cluttered()
{
    QJsonObject s = World::builtInScene("free");
    QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 600}, {"y", 200}, {"width", 20}, {"height", 600}},
        QJsonObject{{"type", "curvedWall"}, {"x", 300}, {"y", 1100}, {"x2", 900}, {"y2", 1300}, {"width", 20}},
        // Between the open jaws of robots 0 and 2.
        QJsonObject{{"type", "ball"}, {"x", 452}, {"y", 420}, {"radius", 25}},
        QJsonObject{{"type", "ball"}, {"x", 1245.8}, {"y", 454.9}, {"radius", 25}},
        QJsonObject{{"type", "can"}, {"x", 900}, {"y", 480}},
        QJsonObject{{"type", "ball"}, {"x", 1010}, {"y", 800}, {"radius", 30}},
        QJsonObject{{"type", "ball"}, {"x", 1480}, {"y", 860}, {"radius", 25}},
        QJsonObject{{"type", "can"}, {"x", 1520}, {"y", 1150}},
        QJsonObject{{"type", "can"}, {"x", 1570}, {"y", 1150}},
    };
    s.insert("items", items);
    QJsonArray robots;
    const char *mechanisms[6] = {"gripper", "kicker", "gripper", nullptr, "kicker", "gripper"};
    for (int i = 0; i < 6; ++i)
        robots.append(robotAt(i, 350 + 400 * (i % 3), 420 + 500 * (i / 3), 10 * i, mechanisms[i]));
    s.insert("robots", robots);
    return s;
}

// Balls of three kinds kicked among walls, two cans shuttling across their
// rows and robots with grippers closing on the balls ahead of them.
QJsonObject shuttles()
{
    QJsonObject s = World::builtInScene("free");
    QJsonArray items;
    for (int i = 0; i < 40; ++i) {
        const double x = 80 + (i % 10) * 230, y = 150 + (i / 10) * 320;
        items.append(
            QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", i % 2 ? 70 : 14}, {"height", i % 2 ? 14 : 70}});
    }
    const char *kinds[3] = {"", "pingpong", "tennis"};
    for (int i = 0; i < 60; ++i) {
        QJsonObject ball{{"type", "ball"}, {"x", 120 + (i % 15) * 150.0}, {"y", 300 + (i / 15) * 250.0}};
        if (i % 3)
            ball.insert("ballType", kinds[i % 3]);
        items.append(ball);
    }
    // Tracks in cm: across the rows, there and back.
    items.append(QJsonObject{{"type", "can"},
                             {"x", 600},
                             {"y", 420},
                             {"motion", QJsonObject{{"min", 0}, {"max", 120}, {"speed", 30}, {"heading", 0}}}});
    items.append(QJsonObject{
        {"type", "can"},
        {"x", 1500},
        {"y", 700},
        {"motion", QJsonObject{{"min", -40}, {"max", 60}, {"speed", 45}, {"heading", 1.5707963267948966}}}});
    s.insert("items", items);
    QJsonArray robots;
    for (int i = 0; i < 4; ++i)
        robots.append(robotAt(i, 300 + 600 * i, 1300, -90 + 20 * i, i % 2 ? "gripper" : "kicker"));
    s.insert("robots", robots);
    return s;
}

struct Digest
{
    std::uint64_t h = 1469598103934665603ull;
    void add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(const QPointF &p)
    {
        add(p.x());
        add(p.y());
    }
};

void addState(Digest &d, const World &world)
{
    for (const RobotRuntime &r : world.robots) {
        d.add(r.position);
        d.add(r.angle);
        d.add(r.angularRate);
        d.add(r.mechanismAngle);
        d.add(std::uint64_t(r.blocked) | std::uint64_t(r.mechanismBlocked) << 1);
        for (const MotorState &m : r.motors) {
            d.add(m.encoder);
            d.add(m.speed);
        }
        for (size_t i = 0; i < r.touchRaw.size(); ++i)
            d.add(std::uint64_t(r.touchRaw[i]) | std::uint64_t(r.touchPressed[i]) << 1
                  | std::uint64_t(std::int64_t(r.touchBumps[i])) << 2);
    }
    for (const CourseItemState &item : world.items) {
        d.add(item.position);
        d.add(item.velocity);
        d.add(std::uint64_t(std::int64_t(item.heldBy)));
    }
}

} // namespace

class PhysicsEquivalenceTest : public QObject
{
    Q_OBJECT

private slots:
    void runsGiveTheRecordedStates_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<bool>("kickItems");
        QTest::addColumn<int>("steps");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("ring, grippers") << ring("gripper") << 30.0 << 25.0 << false << 1500
                                        << quint64(0x7fb64c369f16afb0ull);
        QTest::newRow("ring, kickers") << ring("kicker") << 40.0 << 40.0 << false << 800
                                       << quint64(0x1b6d50f94d4bd745ull);
        QTest::newRow("stress, 50 balls")
            << stress(50) << 40.0 << -40.0 << true << 800 << quint64(0xf5e154a5decba9e9ull);
        QTest::newRow("stress, 80 balls")
            << stress(80) << 40.0 << -40.0 << true << 800 << quint64(0x27818bd954825dddull);
        QTest::newRow("cans, balls, grippers, kickers")
            << cluttered() << 45.0 << 40.0 << true << 1200 << quint64(0xf9b6664da7c1cdd5ull);
        QTest::newRow("balls of three kinds, shuttling cans")
            << shuttles() << 50.0 << 45.0 << true << 1500 << quint64(0xa0afe33cf17a83f6ull);
    }
    void runsGiveTheRecordedStates()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(bool, kickItems);
        QFETCH(int, steps);
        QFETCH(quint64, expected);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
        for (RobotRuntime &r : world.robots) {
            r.motors[1].power = left;
            r.motors[2].power = right;
        }
        if (kickItems)
            for (int i = 0; i < world.items.size(); ++i)
                world.items[i].velocity = QPointF(std::cos(i) * 400, std::sin(i) * 400);
        Digest d;
        int held = 0;
        for (int i = 0; i < steps; ++i) {
            // Mechanisms close and open in turns of two model seconds.
            if (i % 100 == 0)
                for (RobotRuntime &r : world.robots)
                    r.motors[0].power = (i / 100) % 2 ? -40 : 40;
            world.advance(0.02);
            addState(d, world);
            for (const CourseItemState &item : std::as_const(world.items))
                held += item.heldBy >= 0;
        }
        qInfo("digest 0x%llx, %d item-steps held", static_cast<unsigned long long>(d.h), held);
        QCOMPARE(d.h, expected);
    }

    // A cached outline answers only for the very pose it was placed at: two
    // poses one double apart on either side of the contact with a wall get
    // their own answers whatever was asked before.
    void cachedAnswersDoNotDependOnEarlierQueries()
    {
        QJsonObject s = World::builtInScene("free");
        s.insert("items",
                 QJsonArray{QJsonObject{{"type", "wall"}, {"x", 1000}, {"y", 300}, {"width", 20}, {"height", 1000}}});
        s.insert("robots", QJsonArray{robotAt(0, 500, 800, 0, nullptr)});
        World world(testServices());
        QVERIFY(world.loadScene(s));
        const RobotRuntime &r = world.robots[0];
        // Asked in between, a far pose makes the next answer a fresh one.
        auto fresh = [&](double x) {
            world.robotBlockedAt(r, QPointF(300, 300), 0);
            return world.robotBlockedAt(r, QPointF(x, 800), 0);
        };
        double lo = 500, hi = 1000;
        QVERIFY(!fresh(lo));
        QVERIFY(fresh(hi));
        while (std::nextafter(lo, hi) < hi) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi)
                break;
            (fresh(mid) ? hi : lo) = mid;
        }
        hi = std::nextafter(lo, 2000.0);
        QVERIFY(!fresh(lo));
        QVERIFY(fresh(hi));
        fresh(lo);
        QVERIFY(world.robotBlockedAt(r, QPointF(hi, 800), 0));
        fresh(hi);
        QVERIFY(!world.robotBlockedAt(r, QPointF(lo, 800), 0));
    }
};

QTEST_MAIN(PhysicsEquivalenceTest)
#include "tst_physicsequivalence.moc"
