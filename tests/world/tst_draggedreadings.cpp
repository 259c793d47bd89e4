// Items dragged across a field of robots with sonars, light and colour
// sensors: after every move or replace the world must read what a world
// loaded fresh from the same scene reads, robot by robot.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

QJsonObject robotAt(int id, double x, double y, double angle)
{
    QJsonObject r = World::defaultEv3Robot(id);
    r.insert("x", x);
    r.insert("y", y);
    r.insert("angle", angle);
    return r;
}

QJsonObject sensorAt(int port, const char *type, double x, double y, double angle, const char *mode = nullptr)
{
    QJsonObject o{{"port", port}, {"type", type}, {"x", x}, {"y", y}, {"angle", angle}};
    if (mode)
        o.insert("mode", mode);
    return o;
}

// Four robots whose beams cross the field in several directions (robot 3
// has two sonars, a light and an NXT colour sensor), walls, polygons and
// floor lines in and beside the beams, a ball and a can to be pushed by none.
QJsonObject scene()
{
    QJsonObject s = World::builtInScene("free");
    s.insert("realistic", true);
    QJsonObject three = robotAt(3, 1800, 900, 180);
    three.insert("sensors",
                 QJsonArray{sensorAt(1, "light", 70, 0, 0), sensorAt(2, "ultrasonic", 90, 0, 0),
                            sensorAt(3, "nxt_color", 60, 20, 0, "rgb"), sensorAt(4, "ultrasonic", 0, 60, 90)});
    s.insert("robots", QJsonArray{robotAt(0, 400, 500, 0), robotAt(1, 400, 900, 0), robotAt(2, 1500, 250, 90), three});
    s.insert(
        "items",
        QJsonArray{
            QJsonObject{{"type", "wall"}, {"x", 900}, {"y", 350}, {"width", 20}, {"height", 300}},
            QJsonObject{{"type", "polygon"},
                        {"points", QJsonArray{QJsonArray{1000, 820}, QJsonArray{1150, 870}, QJsonArray{1050, 1000}}},
                        {"fill", "#3366aa"},
                        {"reflectance", 40}},
            QJsonObject{{"type", "line"},
                        {"x", 380},
                        {"y", 560},
                        {"x2", 900},
                        {"y2", 980},
                        {"strokeWidth", 25},
                        {"color", "#141414"}},
            QJsonObject{{"type", "wall"}, {"x", 1400}, {"y", 700}, {"width", 250}, {"height", 20}},
            QJsonObject{{"type", "curvedWall"}, {"x", 200}, {"y", 1050}, {"x2", 700}, {"y2", 1100}, {"width", 20}},
            QJsonObject{{"type", "polygon"},
                        {"points", QJsonArray{QJsonArray{2000, 100}, QJsonArray{2100, 120}, QJsonArray{2050, 200}}},
                        {"fill", "#aa3333"}},
            QJsonObject{{"type", "line"},
                        {"x", 1450},
                        {"y", 300},
                        {"x2", 1900},
                        {"y2", 950},
                        {"strokeWidth", 30},
                        {"color", "#2050c0"}},
            QJsonObject{{"type", "wall"}, {"x", 100}, {"y", 100}, {"width", 60}, {"height", 20}},
            QJsonObject{{"type", "ball"}, {"x", 1200}, {"y", 400}, {"radius", 25}},
            QJsonObject{{"type", "can"}, {"x", 700}, {"y", 1300}},
        });
    return s;
}

// The items the drags move: walls, polygons, a curved wall and lines.
constexpr int kDragged[] = {0, 1, 2, 3, 4, 5, 6, 7};

QJsonValue shiftedValue(const QJsonValue &v, double d)
{
    return QJsonValue(v.toDouble() + d);
}

// The item record moved by d, as a drag's replace writes it.
QJsonObject shifted(QJsonObject item, const QPointF &d)
{
    for (const char *key : {"x", "x2"})
        if (item.contains(key))
            item.insert(key, shiftedValue(item.value(key), d.x()));
    for (const char *key : {"y", "y2"})
        if (item.contains(key))
            item.insert(key, shiftedValue(item.value(key), d.y()));
    if (item.contains("points")) {
        QJsonArray points;
        for (const QJsonValue &p : item.value("points").toArray()) {
            const QJsonArray xy = p.toArray();
            points.append(QJsonArray{xy.at(0).toDouble() + d.x(), xy.at(1).toDouble() + d.y()});
        }
        item.insert("points", points);
    }
    return item;
}

QString firstDifference(const QJsonArray &edited, const QJsonArray &fresh)
{
    if (edited.size() != fresh.size())
        return QString("%1 robots, fresh %2").arg(edited.size()).arg(fresh.size());
    for (qsizetype i = 0; i < edited.size(); ++i) {
        const QJsonObject a = edited.at(i).toObject(), b = fresh.at(i).toObject();
        for (auto it = b.begin(); it != b.end(); ++it)
            if (a.value(it.key()) != it.value())
                return QString("robot %1 \"%2\": %3 vs fresh %4")
                    .arg(i)
                    .arg(it.key(),
                         QString::fromUtf8(QJsonDocument(QJsonArray{a.value(it.key())}).toJson(QJsonDocument::Compact)),
                         QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
        if (a.size() != b.size())
            return QString("robot %1: %2 keys vs fresh %3").arg(i).arg(a.size()).arg(b.size());
    }
    return {};
}

} // namespace

class DraggedReadingsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyEditReadsAsAFreshWorld_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("replaces"); // in 100: how many edits replace the record instead of moving it
        QTest::newRow("moves, seed 1") << 1u << 0;
        QTest::newRow("replaces, seed 2") << 2u << 100;
        QTest::newRow("mixed, seed 3") << 3u << 50;
        QTest::newRow("mixed, seed 4") << 4u << 30;
    }
    void everyEditReadsAsAFreshWorld()
    {
        QFETCH(quint32, seed);
        QFETCH(int, replaces);
        QRandomGenerator random(seed);
        World world(testServices());
        QVERIFY(world.loadScene(scene()));
        // Each dragged item keeps its own heading, so it moves on across the
        // beams rather than to and fro.
        QList<QPointF> heading;
        for (size_t k = 0; k < std::size(kDragged); ++k) {
            const double a = random.bounded(360.0) * M_PI / 180;
            heading.append(QPointF(std::cos(a), std::sin(a)));
        }
        // Read once before the drags, so that there is something kept.
        QJsonArray last = world.snapshot().value("robots").toArray();
        int moved = 0;
        for (int step = 0; step < 60; ++step) {
            const size_t k = size_t(random.bounded(int(std::size(kDragged))));
            const int index = kDragged[k];
            const QPointF d = heading.at(qsizetype(k)) * (4 + random.bounded(60.0));
            FieldEditResult result;
            if (int(random.bounded(100)) < replaces) {
                const QJsonObject item = world.scene().value("items").toArray().at(index).toObject();
                result = world.apply(FieldEdit::replaceItem(index, shifted(item, d)));
            } else {
                result = world.apply(FieldEdit::moveItem(index, d));
            }
            QVERIFY2(result.ok, qPrintable(QString("step %1").arg(step)));
            World fresh(testServices());
            QVERIFY(fresh.loadScene(world.scene()));
            const QJsonArray robots = world.snapshot().value("robots").toArray();
            const QJsonArray freshRobots = fresh.snapshot().value("robots").toArray();
            const QString difference = firstDifference(robots, freshRobots);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QString("step %1, item %2: %3").arg(step).arg(index).arg(difference)));
            for (const RobotRuntime &r : world.robots) {
                const int id = r.robot.value("id").toInt();
                QCOMPARE(world.robotTelemetry(id), fresh.robotTelemetry(id));
            }
            if (robots != last)
                ++moved;
            last = robots;
        }
        // The drags changed what the robots read, many times over.
        QVERIFY2(moved >= 10, qPrintable(QString("readings changed %1 times").arg(moved)));
    }
};

QTEST_MAIN(DraggedReadingsTest)
#include "tst_draggedreadings.moc"
