// Outline geometry checked against GEOS: union areas, point membership of
// the filled path, and the gripper's jaw contact.
#include "devices/ArduinoPresets.h"
#include "devices/CarGeometry.h"
#include "devices/CurvedWalls.h"
#include "devices/LegoPresets.h"
#include "devices/MechanismGeometry.h"
#include "devices/QueltaPresets.h"
#include "devices/RobotGeometry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "GeosOracle.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

// Builds device outlines as polygon lists, has GEOS compute the same area, membership or contact
// independently, and requires the two to agree. The data functions fill named rows that QTest
// feeds to the test of the same name, one call per row; outline rows carry a QList<QPolygonF>,
// hence the metatype declaration here. Robot descriptions are plain JSON objects, sometimes with a
// mechanism merged in before the polygons are built. Each test creates its own Geos context, and
// the geometries made through it are destroyed while it is still alive.
Q_DECLARE_METATYPE(QList<QPolygonF>)

namespace {

using Geos = studio::GeosOracle;

// Shoelace formula: the sign follows the direction the points run in. The square (0,0), (1,0),
// (1,1), (0,1) gives (0 + 1 + 1 + 0) / 2 = 1, and -1 when reversed. An empty polygon gives 0.
double signedArea(const QPolygonF &p)
{
    double s = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        // The modulo joins the last point to the first. If the polygon already repeats its first
        // point at the end, that extra edge has zero length and adds nothing.
        const QPointF &a = p.at(i), &b = p.at((i + 1) % p.size());
        s += a.x() * b.y() - b.x() * a.y();
    }
    return s / 2;
}

// Area of the region our path fills, from its simplified outline.
double pathArea(const QPainterPath &path)
{
    // Signs are kept until the end so that a hole wound against its outer ring subtracts: 100 and
    // -4 give 96, where taking absolute values per polygon would give 104.
    double sum = 0;
    for (const QPolygonF &p : path.simplified().toSubpathPolygons())
        sum += signedArea(p);
    return std::abs(sum);
}

// Every other polygon reversed, so the orientation fix-up is exercised.
QList<QPolygonF> mixedOrientation(QList<QPolygonF> polygons)
{
    // Starts at index 0, so even a single-polygon outline gets reversed. The list is a by-value
    // copy, so the caller's outline keeps its order.
    for (qsizetype i = 0; i < polygons.size(); i += 2)
        polygons[i] = QPolygonF(polygons[i].rbegin(), polygons[i].rend());
    return polygons;
}

QJsonObject with(QJsonObject robot, const QJsonObject &mechanism)
{
    // Replaces any mechanism the robot already has; the caller's object is unaffected because the
    // parameter is a copy.
    robot.insert("mechanism"_L1, mechanism);
    return robot;
}

} // namespace

class TestGeosOracle : public QObject
{
    Q_OBJECT

private slots:
    void outlines_data()
    {
        QTest::addColumn<QList<QPolygonF>>("outline");
        const QJsonObject quelta{{u"platform"_s, u"quelta"_s}};
        const QJsonObject car{{u"drive"_s, defaultCarDrive()}};
        QTest::newRow("default EV3") << robotPolygons({}, 0, 0, 0);
        QTest::newRow("NXT artwork") << robotPolygons({{u"controller"_s, u"NXT"_s}}, 0, 0, 0);
        QTest::newRow("NXT scaled") << robotPolygons(
            {{u"controller"_s, u"NXT"_s}, {u"bodyLength"_s, 90}, {u"bodyOffsetX"_s, 4}}, 0, 0, 0);
        QTest::newRow("SPIKE artwork") << robotPolygons({{u"controller"_s, u"SPIKE"_s}}, 0, 0, 0);
        QTest::newRow("Uno with gripper") << robotPolygons(createArduinoUnoRobot(0), 0, 20, 30);
        QTest::newRow("car steering 20") << robotPolygons(car, 20, 0, 0);
        QTest::newRow("car with fork") << robotPolygons(with(car, {{u"shape"_s, u"medium"_s}}), -25, 0, 0);
        QTest::newRow("Quelta standard") << robotPolygons(createQueltaRobot(u"T2"_s, u"t2-standard"_s, 0), 0, 0, 0);
        QTest::newRow("Quelta sport claw")
            << robotPolygons(with(createQueltaRobot(u"T3"_s, u"t2-sport"_s, 0), {{u"shape"_s, u"large"_s}}), 0, 0, 0);
        QTest::newRow("Quelta W2 kicker") << robotPolygons(
            with(createQueltaRobot(u"W2"_s, u"w2"_s, 0), {{u"type"_s, u"kicker"_s}, {u"lengthPreset"_s, u"long"_s}}), 0,
            40, 0);
        QTest::newRow("Quelta car gripper")
            << robotPolygons(with(createQueltaRobot(u"T3"_s, u"car"_s, 0), {{u"type"_s, u"gripper"_s}}), 15, 10, 0);
        QTest::newRow("EV3 gripper") << robotPolygons(with({}, {{u"type"_s, u"gripper"_s}}), 0, 30, 0);
        QTest::newRow("EV3 kicker") << robotPolygons(with({}, {{u"type"_s, u"kicker"_s}, {u"length"_s, 128}}), 0, 45,
                                                     0);
        // These rows test the mechanism's polygons alone, without a robot body around them.
        for (const char *shape : {"small", "narrow", "straight"})
            QTest::newRow(shape) << mechanismPolygons(with(quelta, {{u"shape"_s, QString::fromLatin1(shape)}}), 0, 0);
        QTest::newRow("default car chassis") << defaultCarChassisPolygons();
    }
    void outlines()
    {
        QFETCH(QList<QPolygonF>, outline);
        QVERIFY(!outline.isEmpty());
        Geos geos;
        GEOSGeometry *u = geos.unite(outline);
        QVERIFY(u);
        const double expected = geos.area(u);
        // The tolerance below is relative, so a zero area would leave no margin and make the
        // comparison meaningless.
        QVERIFY(expected > 0);

        // Both variants are held against the one union built from the original order, so reversing
        // polygons must change neither area nor membership.
        for (const QList<QPolygonF> &variant : {outline, mixedOrientation(outline)}) {
            const QPainterPath path = polygonsToPath(variant);
            const double ours = pathArea(path);
            QVERIFY2(std::abs(ours - expected) <= 1e-9 * expected,
                     qPrintable(QString::number(ours, 'g', 17) + u" vs "_s + QString::number(expected, 'g', 17)));

            // Membership on a grid offset from every round coordinate.
            const QRectF box = path.boundingRect().adjusted(-2, -2, 2, 2);
            // The box is widened by 2 on each side so the 3600 samples also include points outside
            // the shape.
            int inside = 0, mismatches = 0;
            for (int i = 0; i < 60; ++i) {
                for (int j = 0; j < 60; ++j) {
                    // With a box 120 wide the step is 2 and the first sample lies 1.0246 from the
                    // left edge. Samples on an edge would be ambiguous, as the two libraries may
                    // classify boundary points differently.
                    const QPointF p(box.left() + (i + 0.5123) * box.width() / 60,
                                    box.top() + (j + 0.4871) * box.height() / 60);
                    const bool g = geos.contains(u, p);
                    inside += g;
                    if (g != path.contains(p))
                        ++mismatches;
                }
            }
            // Without this, the comparison could pass with every sample outside.
            QVERIFY(inside > 0);
            QCOMPARE(mismatches, 0);
        }
        geos.destroy(u);
    }

    void jawContact_data()
    {
        QTest::addColumn<QJsonObject>("mechanism");
        // An empty object exercises the built-in defaults.
        QTest::newRow("default") << QJsonObject();
        QTest::newRow("wide") << QJsonObject{{u"width"_s, 60}, {u"length"_s, 90}};
        QTest::newRow("thick") << QJsonObject{{u"width"_s, 30}, {u"jawWidth"_s, 14}};
        QTest::newRow("own line") << QJsonObject{
            {u"jawPoints"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{40, 5}, QJsonArray{60, -20}}}};
    }
    void jawContact()
    {
        QFETCH(QJsonObject, mechanism);
        Geos geos;
        // The angle at which contact should flip, in the same unit as the angles passed to the jaw
        // functions.
        const double half = gripperJawSpan(mechanism) / 2;
        // The last two values straddle the flip by 1e-4, where a small disagreement with GEOS
        // would show.
        for (double a : {-35.0, -10.0, 0.0, 20.0, 45.0, 89.0, half - 1e-4, half + 1e-4}) {
            const QList<QPolygonF> jaws = gripperJawPolygons(mechanism, a);
            QCOMPARE(gripperJawsTouch(mechanism, a), geos.intersects(jaws[0], jaws[1]));
        }
        // The loop only proves that both sides agree; these checks also pin the flip to half the
        // span, touching just below it and apart just above.
        const QList<QPolygonF> closed = gripperJawPolygons(mechanism, half - 1e-4);
        const QList<QPolygonF> open = gripperJawPolygons(mechanism, half + 1e-4);
        QVERIFY(geos.intersects(closed[0], closed[1]));
        QVERIFY(!geos.intersects(open[0], open[1]));
    }

    // The wall band is curved, so GEOS's round buffer only bounds it loosely.
    void wallBand()
    {
        // The points are collinear, so a two-point line can serve as the reference.
        const QJsonObject wall{
            {u"points"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{40, 0}, QJsonArray{80, 0}, QJsonArray{120, 0}}},
            {u"strokeWidth"_s, 16}};
        const double ours = pathArea(curvedWallStroke(wall));
        Geos geos;
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(geos.ctx, 2, 2);
        GEOSCoordSeq_setXY_r(geos.ctx, seq, 0, 0, 0);
        GEOSCoordSeq_setXY_r(geos.ctx, seq, 1, 120, 0);
        // The line string takes ownership of the sequence, so the sequence must not be destroyed
        // separately.
        GEOSGeometry *line = GEOSGeom_createLineString_r(geos.ctx, seq);
        // The radius 8 is half the stroke width of 16, and 32 segments approximate each quarter
        // circle. The mitre limit of 5 has no effect with round joins.
        GEOSGeometry *band = GEOSBufferWithStyle_r(geos.ctx, line, 8, 32, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5);
        const double expected = geos.area(band);
        // The ideal band is 120 * 16 + 64 * pi, about 2121, so roughly 4.2 units of difference are
        // allowed.
        QVERIFY2(std::abs(ours - expected) < 2e-3 * expected,
                 qPrintable(QString::number(ours) + u" vs "_s + QString::number(expected)));
        geos.destroy(band);
        geos.destroy(line);
    }
};

// Runs on a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestGeosOracle)
#include "tst_geosoracle.moc"
