// Whole judged runs with the studio's judge (built-in disciplines, course
// referees) against digests recorded from the judge that read every item
// anew at each call: the judge's kept readings must give the same results,
// memory and course state after every advance, bit for bit. Midway a plain
// item is moved by a typed edit; later the robots stop and a zone is moved
// onto the first one.
#include "CourseScenes.h"
#include "TestServices.h"
#include "tasks/CompetitionRules.h"
#include "world/World.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <bit>
#include <cstdint>

using studio::FieldEdit;
using studio::World;

namespace {

studio::Services judgedServices()
{
    studio::Services s = studio::testServices();
    studio::installCompetitionRules(s);
    return s;
}

// A finish task on a field of plain items, a can and a ball on the way.
QJsonObject finishField()
{
    QJsonArray items;
    for (int i = 0; i < 60; ++i) {
        const double x = 200 + (i % 10) * 280, y = 1800 + (i / 10) * 120;
        items.append(i % 3 ? QJsonObject{{"type", "rect"}, {"x", x}, {"y", y}, {"width", 60}, {"height", 40}}
                           : QJsonObject{{"type", "wall"}, {"x", x}, {"y", y}, {"width", 80}, {"height", 12}});
    }
    items.append(QJsonObject{{"type", "can"}, {"x", 900}, {"y", 700}});
    items.append(QJsonObject{{"type", "ball"}, {"id", "b"}, {"x", 1100}, {"y", 760}});
    items.append(QJsonObject{{"type", "zone"},
                             {"id", "start"},
                             {"kind", "ellipse"},
                             {"x", 300},
                             {"y", 500},
                             {"width", 400},
                             {"height", 400}});
    items.append(QJsonObject{{"type", "zone"},
                             {"id", "finish"},
                             {"kind", "rectangle"},
                             {"x", 1500},
                             {"y", 500},
                             {"width", 400},
                             {"height", 400}});
    QJsonObject scene = World::builtInScene("free");
    scene.insert("items", items);
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 500);
    robot.insert("y", 700);
    scene.insert("robots", QJsonArray{robot});
    scene.insert("task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}, {"limitSeconds", 30}});
    return scene;
}

struct Digest
{
    std::uint64_t h = 1469598103934665603ull;
    void add(const QByteArray &bytes)
    {
        for (const char c : bytes) {
            h ^= std::uint8_t(c);
            h *= 1099511628211ull;
        }
        h ^= 0xff;
        h *= 1099511628211ull;
    }
    void add(const QJsonObject &o) { add(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
    void add(double v) { add(QByteArray::number(qulonglong(std::bit_cast<std::uint64_t>(v)))); }
};

void addJudging(Digest &d, const World &world)
{
    d.add(world.taskResult);
    d.add(world.judgeMemory);
    d.add(world.courseState);
    for (auto it = world.visitedZones.constBegin(); it != world.visitedZones.constEnd(); ++it)
        d.add(it.key().toUtf8() + (it.value() ? "1" : "0"));
    d.add(double(world.finishSinceMs));
    for (const studio::RobotRuntime &r : world.robots) {
        d.add(r.position.x());
        d.add(r.position.y());
        d.add(r.angle);
    }
    for (const studio::CourseItemState &item : world.items) {
        d.add(item.position.x());
        d.add(item.position.y());
        d.add(double(item.inactive));
    }
}

// The first item that is neither a zone nor movable, and the last zone; -1 when none.
std::pair<int, int> editedItems(const QJsonObject &scene)
{
    int plain = -1, zone = -1;
    const QJsonArray items = scene.value("items").toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QString type = items.at(i).toObject().value("type").toString();
        if (type == "zone")
            zone = i;
        else if (type != "zone" && type != "can" && type != "ball" && plain < 0)
            plain = i;
    }
    return {plain, zone};
}

// The rescue course with its robot just below the first victim, pushing it.
QJsonObject rescuePush()
{
    QJsonObject scene = scenes::courseField("rescue-1");
    QJsonArray robots = scene.value("robots").toArray();
    QJsonObject robot = robots.at(0).toObject();
    robot.insert("x", 2800);
    robot.insert("y", 2000);
    robots.replace(0, robot);
    scene.insert("robots", robots);
    return scene;
}

} // namespace

class JudgedRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void runsGiveTheRecordedJudging_data()
    {
        QTest::addColumn<QJsonObject>("scene");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("finish, can and ball pushed") << finishField() << 60.0 << 60.0 << quint64(0x1f43eb764f1ef6d1ull);
        QTest::newRow("ring") << scenes::courseField("ring-1") << 50.0 << 35.0 << quint64(0xe874ce68502f98c1ull);
        QTest::newRow("parking") << scenes::courseField("parking-1") << 45.0 << 50.0 << quint64(0x1cc529badbbfff09ull);
        QTest::newRow("travel, shuttling obstacle")
            << scenes::courseField("travel-senior-1") << 55.0 << 50.0 << quint64(0xdcc8f0162095bf72ull);
        QTest::newRow("rescue, cans") << scenes::courseField("rescue-1") << 50.0 << 45.0
                                      << quint64(0x5f52ede38e26f1e0ull);
        QTest::newRow("rescue, a victim pushed") << rescuePush() << 50.0 << 50.0 << quint64(0x43e0c74da50bfd6full);
    }
    void runsGiveTheRecordedJudging()
    {
        QFETCH(QJsonObject, scene);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(quint64, expected);
        QVERIFY(!scene.isEmpty());
        World world(judgedServices());
        QString error;
        QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
        QVERIFY(!world.robots.isEmpty());
        const auto [plain, zone] = editedItems(scene);
        Digest d;
        addJudging(d, world);
        for (int i = 0; i < 600; ++i) {
            // The robots stop for the last 150 advances, so that a finish can hold.
            for (studio::RobotRuntime &r : world.robots) {
                r.motors[1].power = i < 450 ? left : 0;
                r.motors[2].power = i < 450 ? right : 0;
            }
            if (i == 150 && plain >= 0)
                QVERIFY(world.apply(FieldEdit::moveItem(plain, QPointF(3, -2))).ok);
            if (i == 450 && zone >= 0) {
                // The zone's centre onto the robot.
                const QJsonObject z = world.scene().value("items").toArray().at(zone).toObject();
                const QPointF centre(z.value("x").toDouble() + z.value("width").toDouble() / 2,
                                     z.value("y").toDouble() + z.value("height").toDouble() / 2);
                QVERIFY(world.apply(FieldEdit::moveItem(zone, world.robots[0].position - centre)).ok);
            }
            world.advance(0.02);
            addJudging(d, world);
        }
        qInfo("digest 0x%llx, status %s", static_cast<unsigned long long>(d.h),
              qPrintable(world.taskResult.value("status").toString()));
        QCOMPARE(d.h, expected);
    }
};

QTEST_MAIN(JudgedRunsTest)
#include "tst_judgedruns.moc"
