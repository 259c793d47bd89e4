// The collision queries against GEOS on random poses in the maze field.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QTest>

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace studio;

namespace {

// Owns one reentrant GEOS context. It has to outlive every Geoms built on it, since their
// destructors still use the handle h.
struct Geos
{
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry *polygon(const QPolygonF &poly) const
    {
        // GEOS wants a closed ring, while Qt polygons may or may not repeat their first point. A
        // closing repeat is dropped here and one is added back below by the modulo index: a
        // triangle gives 3 points and 4 coordinates, the last with i = 3 reading pts[0].
        std::vector<QPointF> pts(poly.begin(), poly.end());
        if (pts.size() > 1 && pts.front() == pts.back())
            pts.pop_back();
        // Fewer than three distinct corners enclose no area; add() skips the null.
        if (pts.size() < 3)
            return nullptr;
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, unsigned(pts.size() + 1), 2);
        for (size_t i = 0; i <= pts.size(); ++i) {
            const QPointF &p = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(h, seq, unsigned(i), p.x(), p.y());
        }
        // The ring takes over the sequence and the polygon takes over the ring, so the caller has
        // only the polygon to destroy.
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    }
};

// Owns the geometries of one shape through raw pointers. It is built in place or held by
// unique_ptr, because a copy would destroy the same geometries twice.
struct Geoms
{
    const Geos &g;
    std::vector<GEOSGeometry *> list;
    explicit Geoms(const Geos &geos)
        : g(geos)
    {}
    ~Geoms()
    {
        for (GEOSGeometry *p : list)
            GEOSGeom_destroy_r(g.h, p);
    }
    void add(const QList<QPolygonF> &polys)
    {
        for (const QPolygonF &p : polys)
            if (GEOSGeometry *geom = g.polygon(p))
                list.push_back(geom);
    }
    // True when some pair of polygons shares a point, so mere touching counts. GEOS answers 1 for
    // yes, 0 for no and 2 for an error, hence the comparison with 1.
    bool meets(const Geoms &other) const
    {
        for (GEOSGeometry *a : list)
            for (GEOSGeometry *b : other.list)
                if (GEOSIntersects_r(g.h, a, b) == 1)
                    return true;
        return false;
    }
};

// A xorshift generator with a fixed seed, so each run tests the same poses and a mismatch can be
// repeated. The state must not be zero, or it would stay zero.
struct Random
{
    std::uint64_t s = 0x2545F4914F6CDD1DULL;
    double next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits divided by 2^53 fill a double exactly and give a value from 0 up to but
        // not including 1.
        return double(s >> 11) / 9007199254740992.0;
    }
};

QRectF boundsOf(const QList<QPolygonF> &polys)
{
    QRectF r;
    for (const QPolygonF &p : polys)
        r = r.isNull() ? p.boundingRect() : r.united(p.boundingRect());
    return r;
}

} // namespace

class CollisionOracleTest : public QObject
{
    Q_OBJECT

private slots:
    void robotAndItemQueriesAgreeWithGeos_data()
    {
        QTest::addColumn<int>("poses");
        QTest::addColumn<double>("opening");
        QTest::newRow("maze") << 100000 << -1.0;
        // A gripper half open: its jaws, placed polygon by polygon, at the
        // field's edge, in walls and against the other robot.
        QTest::newRow("maze, gripper") << 10000 << 12.0;
    }
    void robotAndItemQueriesAgreeWithGeos()
    {
        QFETCH(int, poses);
        QFETCH(double, opening);
        QJsonObject scene = World::builtInScene(QStringLiteral("maze"));
        // A negative opening leaves the built-in robot as it is. JSON values are copies, so the
        // changed robot and the list both have to be put back.
        if (opening >= 0) {
            QJsonArray list = scene.value("robots").toArray();
            QJsonObject first = list.at(0).toObject();
            first.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
            list[0] = first;
            scene.insert("robots", list);
        }
        QJsonObject second = World::defaultEv3Robot(1);
        second.insert("x", 850);
        second.insert("y", 800);
        second.insert("angle", 30);
        QJsonArray robots = scene.value("robots").toArray();
        robots.append(second);
        scene.insert("robots", robots);
        World world(testServices());
        QVERIFY(world.loadScene(scene));
        // Set after loading, on the run-time record, and before the first outline is taken from
        // it.
        if (opening >= 0)
            world.robots[0].mechanismAngle = opening;
        Geos geos;
        std::vector<std::unique_ptr<Geoms>> obstacles;
        for (const QPainterPath &path : world.obstaclePaths) {
            obstacles.push_back(std::make_unique<Geoms>(geos));
            obstacles.back()->add(path.toSubpathPolygons());
        }
        Geoms other(geos);
        // The second robot stands still, so its geometry is built once and serves all poses.
        other.add(world.robotPolygons(world.robots[1], world.robots[1].position, world.robots[1].angle));
        const QRectF field(0, 0, 2400, 1600);
        CourseItemState item;
        item.radius = 33;
        Random random;
        int blocked = 0, mismatches = 0, itemMismatches = 0;
        const RobotRuntime &robot = world.robots[0];
        for (int i = 0; i < poses; ++i) {
            // The positions run from -50 to 2450 and from -50 to 1650, that is 50 past each edge
            // of the field, so poses that stick out are sampled too.
            const QPointF p(-50 + random.next() * 2500, -50 + random.next() * 1700);
            const double a = random.next() * 360 - 180;
            const QList<QPolygonF> outline = world.robotPolygons(robot, p, a);
            Geoms mine(geos);
            mine.add(outline);
            // The field is a rectangle, so an outline lies inside it exactly when its bounding box
            // does.
            bool expected = !field.contains(boundsOf(outline));
            for (size_t k = 0; !expected && k < obstacles.size(); ++k)
                expected = mine.meets(*obstacles[k]);
            expected = expected || mine.meets(other);
            const bool got = world.robotBlockedAt(robot, p, a);
            blocked += got;
            // The increment sits in the condition: each mismatch is counted, but only the first
            // four are printed.
            if (got != expected && ++mismatches < 5)
                qWarning() << "robot pose" << p << a << "got" << got << "GEOS" << expected;

            bool itemExpected = !field.contains(QRectF(p.x() - 33, p.y() - 33, 66, 66));
            if (!itemExpected) {
                GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(geos.h, p.x(), p.y());
                for (size_t k = 0; !itemExpected && k < obstacles.size(); ++k) {
                    for (GEOSGeometry *g : obstacles[k]->list) {
                        double d = 0;
                        GEOSDistance_r(geos.h, pt, g, &d);
                        // Exact ties at the radius are left out; they are measure zero here.
                        if (d <= 33) {
                            itemExpected = true;
                            break;
                        }
                    }
                }
                GEOSGeom_destroy_r(geos.h, pt);
            }
            if (world.itemBlockedAt(item, p) != itemExpected && ++itemMismatches < 5)
                qWarning() << "item at" << p << "GEOS" << itemExpected;
        }
        QCOMPARE(mismatches, 0);
        QCOMPARE(itemMismatches, 0);
        // The sample covers both answers well.
        QVERIFY(blocked > poses / 10);
        // With 100000 poses, blocked must lie strictly between 10000 and 90000; agreement on poses
        // that are nearly all free or all blocked would prove little.
        QVERIFY(blocked < poses * 9 / 10);
    }
};

QTEST_GUILESS_MAIN(CollisionOracleTest)
#include "tst_collisionoracle.moc"
