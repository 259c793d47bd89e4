// The referee's zone coverage (share of a robot's footprint inside a zone)
// against GEOS on random poses: rectangles and ellipses, robots with
// mounted sensors.

#include "tasks/CourseReferee.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTransform>
#include <QtTest>

#include "GeosOracle.h"
#include "TestShard.h"

#include <cmath>

using namespace studio::course::detail;

namespace {

using Geos = studio::GeosOracle;

// The true ellipse, finely: far beyond the tolerance of the check.
QPolygonF fineEllipse(const QRectF &r)
{
    QPolygonF polygon;
    // The vertices lie on the curve, so the polygon is slightly smaller than the ellipse: with
    // 1024 of them the area falls short by about 6 parts in a million, well under the 1e-3 the
    // ellipse row allows.
    for (int k = 0; k < 1024; ++k) {
        const double a = 2 * M_PI * k / 1024;
        polygon.append(
            QPointF(r.center().x() + r.width() / 2 * std::cos(a), r.center().y() + r.height() / 2 * std::sin(a)));
    }
    return polygon;
}

QJsonObject robotWithSensors()
{
    return QJsonObject{
        {"id", 1},
        {"bodyLength", 160},
        {"bodyWidth", 120},
        {"sensors", QJsonArray{QJsonObject{{"type", "color"}, {"x", 90}, {"y", -30}, {"angle", 0}},
                               QJsonObject{{"type", "ultrasonic"}, {"x", 70}, {"y", 40}, {"angle", 30}}}}};
}

int poseCount()
{
    // 10^4 by default (quick also under ASan); the suite also runs it with
    // KV_ORACLE_POSES=100000 (tasks_tst_coverageoracle_full).
    bool ok = false;
    // Unset or non-numeric text leaves ok false, and zero or a negative count is refused too; all
    // of these fall back to 10000, so the pose loop cannot run empty.
    const int n = qEnvironmentVariableIntValue("KV_ORACLE_POSES", &ok);
    return ok && n > 0 ? n : 10000;
}

} // namespace

class TestCoverageOracle : public QObject
{
    Q_OBJECT

private slots:
    void coverageAgreesWithGeos_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("tolerance");
        if (testshard::takesRow(0))
            QTest::newRow("rectangle") << "rectangle" << 1e-9;
        if (testshard::takesRow(1))
            QTest::newRow("ellipse") << "ellipse" << 1e-3;
    }
    void coverageAgreesWithGeos()
    {
        QFETCH(QString, kind);
        QFETCH(double, tolerance);
        const QRectF zone(100, 80, 60, 40);
        // The item and the robot's pose are written in units ten times smaller than those of the
        // zone rectangle, so x 100 becomes 1000.
        const QJsonObject item{{"type", "zone"},
                               {"id", "z"},
                               {"kind", kind},
                               {"x", zone.x() * 10},
                               {"y", zone.y() * 10},
                               {"width", zone.width() * 10},
                               {"height", zone.height() * 10}};
        const QJsonObject scene;
        const QJsonObject snapshot{{"items", QJsonArray{item}}};
        QJsonObject state;

        Geos geos;
        // QPolygonF(zone) repeats its first corner as a fifth point; mid(0, 4) drops it, so both
        // shapes reach polygon() as open rings.
        GEOSGeometry *zoneGeometry =
            kind == "ellipse" ? geos.polygon(fineEllipse(zone)) : geos.polygon(QPolygonF(zone).mid(0, 4));
        QJsonObject robot = robotWithSensors();
        // Taken before any pose is put into robot: the transform in the loop places this outline,
        // apart from whatever zoneCoverage does.
        const QPainterPath local = robotFootprint(robot);
        const QList<QPolygonF> localPolygons = local.toFillPolygons();
        // The fixed seed gives both rows the same poses on every run, so a pose number in a
        // failure can be found again.
        QRandomGenerator random(27);
        int partial = 0;
        double worst = 0;
        const int count = poseCount();
        for (int i = 0; i < count; ++i) {
            // x runs from 85 to 175 and y from 65 to 135, 15 past each edge, to get poses inside,
            // outside and across the border.
            const double x = zone.left() - 15 + random.generateDouble() * (zone.width() + 30);
            const double y = zone.top() - 15 + random.generateDouble() * (zone.height() + 30);
            const double angle = random.generateDouble() * 360 - 180;
            robot.insert("x", x * 10);
            robot.insert("y", y * 10);
            robot.insert("angle", angle);
            // A context per pose, as each judging call has its own.
            const CourseContext context = loadCourseContext(scene, snapshot, state);
            const double ours = zoneCoverage(context, "z", robot);

            QTransform place;
            // The call made last acts on the points first: the outline turns about its own origin,
            // then moves to x, y. In the other order it would swing about the scene's origin.
            place.translate(x, y);
            place.rotate(angle);
            QList<QPolygonF> placed;
            for (const QPolygonF &p : localPolygons)
                placed.append(place.map(p));
            GEOSGeometry *robotGeometry = geos.unite(placed);
            const double theirs = geos.coverage(robotGeometry, zoneGeometry);
            geos.destroy(robotGeometry);
            partial += theirs > 1e-6 && theirs < 1 - 1e-6 ? 1 : 0;
            worst = std::max(worst, std::fabs(ours - theirs));
            if (std::fabs(ours - theirs) > tolerance)
                QFAIL(qPrintable(QStringLiteral("pose %1 (%2, %3, %4°): %5 against %6")
                                     .arg(i)
                                     .arg(x)
                                     .arg(y)
                                     .arg(angle)
                                     .arg(ours, 0, 'g', 12)
                                     .arg(theirs, 0, 'g', 12)));
        }
        geos.destroy(zoneGeometry);
        // Coverage of exactly 0 or 1 is easy to agree on, so more than a tenth of the poses must
        // cut the border: of 10000, at least 1001.
        QVERIFY(partial > count / 10);
        qInfo("%s: worst difference %.3g over %d poses (%d partial)", qPrintable(kind), worst, count, partial);
    }
};

QTEST_GUILESS_MAIN(TestCoverageOracle)
#include "tst_coverageoracle.moc"
