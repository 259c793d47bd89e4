/*
 * Pins the numbers and outlines that the robot drawing helpers produce, from small JSON records up
 * to whole bodies, mechanisms and curved walls. The tests start with number reading, placement and
 * capsules, and later ones use those helpers to build the outlines they expect. Polygons are
 * mostly compared point by point, so vertex order counts as well as shape. The tests share no
 * fields, but the jaw spans kept by gripperJawSpan stay with the thread between tests, which is
 * why the table sizes are counted on a fresh thread.
 */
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

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// Gives the common box of the polygons, or a null rectangle for an empty list. While the box is
// still null it is replaced instead of united.
QRectF bounds(const QList<QPolygonF> &polygons)
{
    QRectF r;
    for (const QPolygonF &p : polygons)
        r = r.isNull() ? p.boundingRect() : r.united(p.boundingRect());
    return r;
}

// The limit itself still passes, and a NaN on either side fails because a comparison with NaN is
// false.
bool near(double a, double b, double tol)
{
    return std::abs(a - b) <= tol;
}

// Compares index by index, so the same shape with another starting corner or the opposite winding
// does not match. Expected polygons must therefore list their points in the order the code makes
// them.
bool samePolygon(const QPolygonF &a, const QPolygonF &b, double tol = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!near(a[i].x(), b[i].x(), tol) || !near(a[i].y(), b[i].y(), tol))
            return false;
    }
    return true;
}

// Builds a square as JSON points. Without clockwise it runs (x, y), (x + s, y), (x + s, y + s),
// (x, y + s), the order rectangleOutline uses; with clockwise the same four points come reversed,
// starting at (x, y + s).
QJsonArray jsonSquare(double x, double y, double s, bool clockwise)
{
    QJsonArray pts{QJsonArray{x, y}, QJsonArray{x + s, y}, QJsonArray{x + s, y + s}, QJsonArray{x, y + s}};
    if (!clockwise)
        return pts;
    return QJsonArray{pts[3], pts[2], pts[1], pts[0]};
}

// Adds the mechanism to a copy of the robot and replaces one that is already there. An empty
// mechanism object is still inserted, which lets a test tell it from a missing key.
QJsonObject withMechanism(const QJsonObject &mechanism, const QJsonObject &robot = {})
{
    QJsonObject r = robot;
    r.insert("mechanism"_L1, mechanism);
    return r;
}

} // namespace

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void numbers()
    {
        // Text, null and infinity must all give the fallback, just like a missing key. The text
        // "5" is not converted to a number.
        const QJsonObject o{{u"s"_s, u"5"_s},
                            {u"n"_s, QJsonValue::Null},
                            {u"v"_s, 2.5},
                            {u"inf"_s, std::numeric_limits<double>::infinity()}};
        QCOMPARE(finiteNumber(o, u"s"_s, 7), 7.0);
        QCOMPARE(finiteNumber(o, u"n"_s, 7), 7.0);
        QCOMPARE(finiteNumber(o, u"inf"_s, 7), 7.0);
        QCOMPARE(finiteNumber(o, u"missing"_s, 7), 7.0);
        QCOMPARE(finiteNumber(o, u"v"_s, 7), 2.5);
        // A positive angle takes the x axis onto the y axis, which with y pointing down looks
        // clockwise on screen.
        const QPointF p = rotateDegrees(QPointF(1, 0), 90);
        QVERIFY(near(p.x(), 0, 1e-15) && near(p.y(), 1, 1e-15));
        // The turn comes before the shift: corner (2, 1) turns by 90° to (−1, 2) and then moves by
        // (10, 20) to (9, 22). Shifting first would swing the outline round the origin.
        const QPolygonF placed = placePolygon(rectangleOutline(0, 0, 2, 1), 10, 20, 90);
        QVERIFY(samePolygon(placed, QPolygonF{QPointF(10, 20), QPointF(10, 22), QPointF(9, 22), QPointF(9, 20)}));
    }

    void capsules()
    {
        // A segment of zero length has no direction, yet it must give a full circle of radius 10 /
        // 2 = 5 and no NaN points.
        const QPolygonF c = segmentCapsule(QPointF(3, 4), QPointF(3, 4), 10);
        QCOMPARE(c.size(), 14);
        for (const QPointF &p : c)
            QVERIFY(near(std::hypot(p.x() - 3, p.y() - 4), 5, 1e-12));
        // The round ends reach half the width past both end points, so a segment from 0 to 10 with
        // width 4 spans −2 to 12.
        const QPolygonF s = segmentCapsule(QPointF(0, 0), QPointF(10, 0), 4);
        QCOMPARE(s.size(), 14);
        QVERIFY(near(s.boundingRect().left(), -2, 1e-12));
        QVERIFY(near(s.boundingRect().right(), 12, 1e-12));
        QVERIFY(near(s.boundingRect().top(), -2, 1e-12));
        // One point makes no line, so the outline is empty and not a dot.
        QVERIFY(thickPolyline({QPointF(1, 1)}, 8).isEmpty());
        const QPolygonF t = thickPolyline(beamOutline(u"medium"_s), 8);
        QVERIFY(t.size() > 14);
        // The beam starts at x = 0, and half of the width 8 gives −4. The bottom at 36 is likewise
        // the beam's lowest point at 32 plus 4.
        QVERIFY(near(t.boundingRect().left(), -4, 1e-6));
        QVERIFY(near(t.boundingRect().bottom(), 36, 1e-6));
    }

    void jsonPolygons()
    {
        // Points are filtered first and polygons judged afterwards. The first entry loses its
        // three-number point and survives with three; the second is left with two and goes; the
        // text is no polygon. In the last, "a" reads as 0 and the bare 5 is dropped.
        const QJsonArray in{
            QJsonArray{QJsonArray{0, 0}, QJsonArray{10, 0, 1}, QJsonArray{10, 10}, QJsonArray{0, 10}},
            QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}, QJsonArray{1, 2, 3}},
            u"junk"_s,
            QJsonArray{QJsonArray{u"a"_s, 1}, QJsonArray{2, 2}, QJsonArray{3, 0}, 5},
        };
        const QList<QPolygonF> out = polygonsFromJson(in);
        QCOMPARE(out.size(), 2);
        QVERIFY(samePolygon(out[0], QPolygonF{QPointF(0, 0), QPointF(10, 10), QPointF(0, 10)}));
        QVERIFY(samePolygon(out[1], QPolygonF{QPointF(0, 1), QPointF(2, 2), QPointF(3, 0)}));
    }

    void pathFillsUnion()
    {
        QVERIFY(polygonsToPath({}).isEmpty());
        // Even the empty path carries the winding rule, so polygons added to it later fill as a
        // union.
        QCOMPARE(polygonsToPath({}).fillRule(), Qt::WindingFill);
        // The same square in both directions is the hardest case for a winding fill: the turns add
        // up to +1 − 1 = 0 unless the directions are made equal first.
        const QList<QPolygonF> twice =
            polygonsFromJson(QJsonArray{jsonSquare(0, 0, 10, true), jsonSquare(0, 0, 10, false)});
        const QPainterPath path = polygonsToPath(twice);
        QVERIFY(path.contains(QPointF(5, 5)));
        QVERIFY(!path.contains(QPointF(15, 5)));
        // Opposite orientations would cancel under the winding rule without the fix-up.
        QPainterPath raw;
        raw.setFillRule(Qt::WindingFill);
        for (const QPolygonF &p : twice)
            raw.addPolygon(p);
        QVERIFY(!raw.contains(QPointF(5, 5)));
        // The squares cover 0 to 10 and 5 to 15 on both axes. (7, 7) lies in both and must not
        // become a hole, (12, 12) lies in the second alone, and (12, 2) in neither.
        const QPainterPath overlap =
            polygonsToPath(polygonsFromJson(QJsonArray{jsonSquare(0, 0, 10, true), jsonSquare(5, 5, 10, false)}));
        QVERIFY(overlap.contains(QPointF(7, 7)));
        QVERIFY(overlap.contains(QPointF(12, 12)));
        QVERIFY(!overlap.contains(QPointF(12, 2)));
    }

    void nxtArtwork()
    {
        // With no chassis keys in the record the standard chassis values apply, hence the plain
        // scale 56 / 315 and an offset of 0.
        const QJsonObject nxt{{u"controller"_s, u"NXT"_s}};
        const QList<QPolygonF> polys = robotBodyPolygons(nxt, 0);
        QCOMPARE(polys.size(), 7);
        const QRectF r = bounds(polys);
        QVERIFY2(near(r.left(), -114.13, 0.005), qPrintable(QString::number(r.left())));
        QVERIFY(near(r.right(), 57.6, 1e-9));
        QVERIFY(near(r.top(), -75.91, 0.005));
        QVERIFY(near(r.bottom(), 77.16, 0.005));
        QVERIFY(near(nxtArtworkScale(nxt), 56.0 / 315.0, 1e-15));
        QVERIFY(near(nxtArtworkOffsetX(nxt), 0, 1e-12));

        // The artwork keeps its proportions: doubling bodyWidth must leave all seven polygons as
        // they were, since the scale does not depend on the width.
        QJsonObject wide = nxt;
        wide.insert("bodyWidth"_L1, 2 * nxtStandardChassis().value("bodyWidth"_L1).toDouble());
        const QList<QPolygonF> same = robotBodyPolygons(wide, 0);
        for (int i = 0; i < 7; ++i)
            QVERIFY(samePolygon(same[i], polys[i]));

        // The offset counts from the standard chassis value, so 10 more than the standard moves
        // the drawing by exactly 10.
        QJsonObject moved = nxt;
        moved.insert("bodyOffsetX"_L1, nxtStandardChassis().value("bodyOffsetX"_L1).toDouble() + 10);
        QVERIFY(near(bounds(robotBodyPolygons(moved, 0)).left(), r.left() + 10, 1e-9));

        // The scale follows bodyLength in proportion: half the length turns 56 / 315 into 28 /
        // 315.
        QJsonObject half = nxt;
        half.insert("bodyLength"_L1, nxtStandardChassis().value("bodyLength"_L1).toDouble() / 2);
        QVERIFY(near(nxtArtworkScale(half), 28.0 / 315.0, 1e-15));

        const QJsonObject spike{{u"controller"_s, u"SPIKE"_s}};
        QCOMPARE(robotBodyPolygons(spike, 0).size(), 7);
        QVERIFY(near(spikeArtworkScale(spike), 56.0 / 390.0, 1e-15));
        QVERIFY(near(spikeArtworkOffsetX(spike), 0, 1e-12));
        // Left wheel rectangle 2 (81, 128, 224, 519): y from (81 − 548)·s.
        QVERIFY(near(spikeBodyPolygons(spike)[1][0].y(), (81 - 548) * 56.0 / 390.0, 1e-12));
    }

    void bodyCases()
    {
        // Exact case match: "nxt" falls to the default rectangle.
        const QList<QPolygonF> lower = robotBodyPolygons({{u"controller"_s, u"nxt"_s}}, 0);
        QCOMPARE(lower.size(), 1);
        QVERIFY(samePolygon(lower[0], rectangleOutline(-62, -82, 124, 164)));
        // An empty chassisPolygons list counts as none, so the default rectangle is drawn. Its
        // left edge moves with bodyOffsetX: −62 + 10 = −52.
        const QList<QPolygonF> shifted = robotBodyPolygons(
            {{u"bodyOffsetX"_s, 10}, {u"drive"_s, QJsonObject{{u"chassisPolygons"_s, QJsonArray()}}}}, 0);
        QVERIFY(samePolygon(shifted[0], rectangleOutline(-52, -82, 124, 164)));

        // Chassis polygons whose points are all dropped count as empty.
        const QJsonObject broken{
            {u"drive"_s, QJsonObject{{u"chassisPolygons"_s, QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1},
                                                                                  QJsonArray{1, 2, 3}}}}}}};
        QCOMPARE(robotBodyPolygons(broken, 0).size(), 1);

        const QJsonObject quelta = createQueltaRobot(u"T2"_s, u"t2-sport"_s, 0);
        QCOMPARE(robotBodyPolygons(quelta, 0).size(), 8);

        // The car drive is looked at before the controller: the result is 15 chassis parts plus 4
        // wheels, not the 7 polygons of the SPIKE artwork.
        QJsonObject spikeCar{{u"controller"_s, u"SPIKE"_s}, {u"drive"_s, defaultCarDrive()}};
        QCOMPARE(robotBodyPolygons(spikeCar, 0).size(), 19);

        const QJsonObject uno = createArduinoUnoRobot(0);
        const QList<QPolygonF> unoBody = robotBodyPolygons(uno, 0);
        QCOMPARE(unoBody.size(), 4);
        QVERIFY(samePolygon(unoBody[0], rectangleOutline(-173.639, -75, 200, 150)));
        QVERIFY(samePolygon(unoBody[3], rectangleOutline(26, -33, 40, 66)));
        // The whole robot is its body followed by its mechanism, with nothing merged or left out,
        // so the counts must add up.
        const QList<QPolygonF> all = robotPolygons(uno, 0, 0, 0);
        QCOMPARE(all.size(), 4 + mechanismPolygons(uno, 0, 0).size());
    }

    void drives()
    {
        // A type of "car" inside drive is enough, whatever the type in the car object says.
        const QJsonObject both{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}}},
                               {u"car"_s, QJsonObject{{u"type"_s, u"x"_s}}}};
        QVERIFY(isCarDrive(both));
        // An empty drive object counts as missing. The car object then supplies the values, and
        // driveType alone makes it a car, since the car object has no type of its own.
        const QJsonObject fallback{
            {u"drive"_s, QJsonObject()}, {u"car"_s, QJsonObject{{u"wheelBase"_s, 150}}}, {u"driveType"_s, u"car"_s}};
        QVERIFY(isCarDrive(fallback));
        QCOMPARE(carWheelBase(fallback), 150.0);
        QVERIFY(!fallback.value("car"_L1).toObject().contains("type"_L1));
        // Once drive has content its own type decides, and driveType can no longer turn a
        // differential robot into a car.
        QVERIFY(!isCarDrive({{u"driveType"_s, u"car"_s}, {u"drive"_s, QJsonObject{{u"type"_s, u"differential"_s}}}}));
        QVERIFY(!isCarDrive({{u"drive"_s, QJsonObject{{u"type"_s, u"Car"_s}}}}));
        // The default rear axle sits one default wheel base behind the front axle: 88.2 − 216 =
        // −127.8.
        QCOMPARE(carRearAxleX({}), -127.8);
    }

    void wheelBase_data()
    {
        QTest::addColumn<QJsonObject>("drive");
        QTest::addColumn<double>("base");
        // Values that are too small are raised to 20, which keeps the steering formulas away from
        // a wheel base near zero.
        QTest::newRow("5") << QJsonObject{{u"wheelBase"_s, 5}} << 20.0;
        QTest::newRow("wheelbase") << QJsonObject{{u"wheelbase"_s, 180}} << 180.0;
        // Text under wheelBase is passed over, not read as 0, so the lower-case spelling gets its
        // turn before the default of 216.
        QTest::newRow("string, wheelbase") << QJsonObject{{u"wheelBase"_s, u"x"_s}, {u"wheelbase"_s, 170}} << 170.0;
        QTest::newRow("string") << QJsonObject{{u"wheelBase"_s, u"x"_s}} << 216.0;
        QTest::newRow("both") << QJsonObject{{u"wheelBase"_s, 300}, {u"wheelbase"_s, 170}} << 300.0;
        QTest::newRow("none") << QJsonObject() << 216.0;
    }
    void wheelBase()
    {
        QFETCH(QJsonObject, drive);
        QFETCH(double, base);
        QCOMPARE(carWheelBase({{u"drive"_s, drive}}), base);
    }

    void ackermann_data()
    {
        QTest::addColumn<double>("steering");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        // With wheel base 216, the turn radius is 216 / tan 20° ≈ 593.5. The left wheel at y =
        // −75.744 runs on the wider circle, atan(216 / 669.2) ≈ 17.89°, and the right one on the
        // tighter, atan(216 / 517.7) ≈ 22.65°.
        QTest::newRow("20") << 20.0 << 17.89 << 22.65;
        // Steering the other way swaps the wheels' roles and the sign, so −20 mirrors the row
        // above.
        QTest::newRow("-20") << -20.0 << -22.65 << -17.89;
        // Driving straight on means an infinite turn radius; the result must be plain zeros and
        // not a division by zero.
        QTest::newRow("0") << 0.0 << 0.0 << 0.0;
    }
    void ackermann()
    {
        QFETCH(double, steering);
        QFETCH(double, left);
        QFETCH(double, right);
        const QJsonObject car{{u"drive"_s, defaultCarDrive()}};
        const QList<double> a = ackermannWheelAngles(car, steering);
        QCOMPARE(a.size(), 2);
        QVERIFY2(near(a[0], left, 0.005), qPrintable(QString::number(a[0])));
        QVERIFY2(near(a[1], right, 0.005), qPrintable(QString::number(a[1])));
    }

    void carOutline()
    {
        const QList<QPolygonF> chassis = defaultCarChassisPolygons();
        QCOMPARE(chassis.size(), 15);
        const QRectF cb = bounds(chassis);
        // The chassis is not centred on the origin: it reaches 139.4 back and 155.8 forward, while
        // the two sides lie about 90 away.
        QVERIFY(near(cb.left(), -139.4, 1e-9));
        QVERIFY(near(cb.right(), 155.8, 1e-9));
        QVERIFY(near(cb.top(), -90, 0.15) && near(cb.bottom(), 90, 0.15));

        const QJsonObject car{{u"drive"_s, defaultCarDrive()}};
        const QList<QPolygonF> polys = carBodyPolygons(car, 20);
        // The 15 chassis polygons come first, then the wheels in a fixed order: front left, rear
        // left, front right, rear right. Later checks rely on the indexes 15 to 18.
        QCOMPARE(polys.size(), 19);
        const QList<double> angles = ackermannWheelAngles(car, 20);
        const QPolygonF wheel = rectangleOutline(-28, -14, 56, 28);
        // A wheel turns about its own centre before it is moved to its axle. The front wheels take
        // their separate steering angles and the rear ones stay at 0.
        QVERIFY(samePolygon(polys[15], placePolygon(wheel, 88.2, -75.744, angles[0])));
        QVERIFY(samePolygon(polys[16], placePolygon(wheel, -127.8, -67.228, 0)));
        QVERIFY(samePolygon(polys[17], placePolygon(wheel, 88.2, 75.744, angles[1])));
        QVERIFY(samePolygon(polys[18], placePolygon(wheel, -127.8, 67.228, 0)));
        QCOMPARE(robotBodyPolygons(car, 20).size(), 19);

        // A front track from "track" steers, but the wheels stay 151.488 apart.
        QJsonObject drive = defaultCarDrive();
        drive.remove("frontTrack"_L1);
        drive.insert("track"_L1, 120);
        const QJsonObject narrow{{u"drive"_s, drive}};
        // A smaller track brings the two steering angles closer together, so the left one must
        // differ from the default car's.
        QVERIFY(!near(ackermannWheelAngles(narrow, 20)[0], angles[0], 0.01));
        const QList<QPolygonF> np = carBodyPolygons(narrow, 0);
        // If the drawing followed the track of 120, this centre would be at −60.
        QVERIFY(near(np[15].boundingRect().center().y(), -75.744, 1e-9));

        // Scaled built-in chassis.
        const QJsonObject big{{u"drive"_s, QJsonObject{{u"type"_s, u"car"_s}}},
                              {u"bodyLength"_s, 623.2},
                              {u"bodyWidth"_s, 360},
                              {u"bodyOffsetX"_s, 5},
                              {u"wheelDiameter"_s, 80}};
        const QList<QPolygonF> bp = carBodyPolygons(big, 0);
        // The chassis is scaled first and shifted afterwards: −87.4 · 2 + 5 = −169.8. Scaling the
        // offset too would give −164.8.
        QVERIFY(near(bp[0][0].x(), -87.4 * 2 + 5, 1e-9));
        QVERIFY(near(bp[0][0].y(), -72, 1e-9));
        // The wheel takes its length from wheelDiameter and not from the doubled body size.
        QVERIFY(near(bp[15].boundingRect().width(), 80, 1e-9));
    }

    void queltaCarOutline()
    {
        const QJsonObject r = createQueltaRobot(u"T3"_s, u"car"_s, 0);
        // Converts picture units to robot units, about 0.2042 for each unit; the expected
        // positions below are written in picture units times this factor.
        const double s = 392.0 / 1920.0;
        const QList<QPolygonF> polys = robotBodyPolygons(r, 0);
        QCOMPARE(polys.size(), 11);
        // The first term is where the picture part sits and the second the wheel inside it: (660 −
        // 168) · s ≈ 100.45 for the left edge and (315 + 23) · s ≈ 69.01 for the top.
        const QRectF w1 = polys[9].boundingRect();
        QVERIFY(near(w1.left(), (960 - 300) * s + (300 - 132 - 336) * s, 1e-9));
        QVERIFY(near(w1.top(), (540 - 225) * s + (225 - 48 - 154) * s, 1e-9));
        const QList<double> a = ackermannWheelAngles(r, 15);
        const double L = carWheelBase(r);
        // k is one over the turn radius. A front wheel at height y then has the angle atan2(L · k,
        // 1 − y · k), which also holds for k = 0, where a radius would be infinite.
        const double k = std::tan(15 * M_PI / 180) / L;
        // The two front wheels are not equally far from the middle: y is 315 · s ≈ 64.3 for the
        // first and −368 · s ≈ −75.1 for the second, so one shared half track would be wrong.
        QVERIFY(near(a[0], std::atan2(L * k, 1 - 315 * s * k) * 180 / M_PI, 1e-12));
        QVERIFY(near(a[1], std::atan2(L * k, 1 + 368 * s * k) * 180 / M_PI, 1e-12));
        // Positive steering turns towards positive y, where this robot's first wheel is. In the
        // default car the first wheel lies on the negative side and gets the smaller angle.
        QVERIFY(a[0] > a[1]);
        // Without chassis polygons: the scaled built-in chassis and four wheels.
        QJsonObject bare = r;
        QJsonObject drive = bare.value("drive"_L1).toObject();
        drive.remove("chassisPolygons"_L1);
        bare.insert("drive"_L1, drive);
        QCOMPARE(robotBodyPolygons(bare, 0).size(), 19);
    }

    void jawSpan()
    {
        // The platform alone fixes these two spans; no jaw geometry is needed in the record.
        QCOMPARE(gripperJawSpan({{u"platform"_s, u"arduino"_s}}), -55.004);
        QCOMPARE(gripperJawSpan({{u"platform"_s, u"quelta"_s}}), -70.0);
        // Jaws this far apart do not touch even at the lowest searched angle of −35, and the span
        // is then 2 · −35 = −70.
        QCOMPARE(gripperJawSpan({{u"width"_s, 500}}), -70.0);
        // Jaws with no distance between them touch over the whole search, so the upper end 90
        // remains and gives 180.
        QCOMPARE(gripperJawSpan({{u"width"_s, 0}}), 180.0);
        const double span = gripperJawSpan({});
        QVERIFY(span > -70 && span < 180);
        // The touching boundary: just below half the span the jaws touch, above they do not.
        QVERIFY(gripperJawsTouch({}, span / 2 - 1e-3));
        QVERIFY(!gripperJawsTouch({}, span / 2 + 1e-3));
    }

    // A kept span is the very number the bisection over gripperJawsTouch gives.
    void jawSpanCacheKeepsResult_data()
    {
        QTest::addColumn<QJsonObject>("mechanism");
        QTest::newRow("default") << QJsonObject{};
        QTest::newRow("width 30, jaw 6") << QJsonObject{{u"width"_s, 30}, {u"jawWidth"_s, 6}};
        QTest::newRow("separation") << QJsonObject{{u"jawSeparation"_s, 40}, {u"length"_s, 90}};
        QTest::newRow("jaw points") << QJsonObject{
            {u"jawPoints"_s, QJsonArray{QJsonArray{8, 1}, QJsonArray{35, 13}, QJsonArray{54, 20}}}};
        QTest::newRow("apart") << QJsonObject{{u"width"_s, 500}};
        QTest::newRow("closed") << QJsonObject{{u"width"_s, 0}};
    }
    void jawSpanCacheKeepsResult()
    {
        QFETCH(QJsonObject, mechanism);
        // Repeats the search independently: the half span lies between −35 and 90, and −70 stands
        // when the jaws do not touch even at the lower end.
        double lo = -35, hi = 90, expected = -70;
        if (gripperJawsTouch(mechanism, lo)) {
            // The jaws touch at lo throughout, while hi moves down to angles where they do not.
            // After 32 halvings the gap of 125 is below 0.0000001. The result must be taken from
            // hi, as lo would give slightly different bits.
            for (int i = 0; i < 32; ++i) {
                const double mid = (lo + hi) / 2;
                (gripperJawsTouch(mechanism, mid) ? lo : hi) = mid;
            }
            expected = 2 * hi;
        }
        const double first = gripperJawSpan(mechanism);
        const double again = gripperJawSpan(mechanism);
        // QCOMPARE on doubles allows a small relative difference, so the bits are compared to
        // demand the identical number.
        QCOMPARE(std::bit_cast<quint64>(first), std::bit_cast<quint64>(expected));
        QCOMPARE(std::bit_cast<quint64>(again), std::bit_cast<quint64>(expected));
    }

    void jawSpanCacheEntries()
    {
        // Run on a fresh thread so the table starts empty; sizes are read there.
        QList<qsizetype> sizes;
        // The lambda writes to a local list by reference, so the thread must be joined before the
        // list is read. The checks also stay outside, because QCOMPARE leaves the function it
        // stands in.
        std::thread([&sizes] {
            sizes << gripperJawSpanCacheSize();
            // Spans fixed by the platform are answered without the table, so its size stays 0 even
            // with a width given.
            gripperJawSpan({{u"platform"_s, u"arduino"_s}});
            gripperJawSpan({{u"platform"_s, u"quelta"_s}, {u"width"_s, 10}});
            sizes << gripperJawSpanCacheSize();
            // Keys outside the jaw geometry share an entry.
            gripperJawSpan({{u"width"_s, 30}, {u"type"_s, u"gripper"_s}});
            gripperJawSpan({{u"width"_s, 30}, {u"x"_s, 99}, {u"maxOpening"_s, 80}});
            sizes << gripperJawSpanCacheSize();
            // Adds 64 new widths, 501 to 564, to the one entry already there, which makes 65.
            for (int w = 1; w < 65; ++w)
                gripperJawSpan({{u"width"_s, 500 + w}});
            sizes << gripperJawSpanCacheSize();
            // Width 30 is already known, so a full table is neither emptied nor enlarged by
            // reading from it.
            gripperJawSpan({{u"width"_s, 30}});
            sizes << gripperJawSpanCacheSize();
            // A new key that meets the full table empties it first, and afterwards holds the
            // single new entry. This bounds the memory when a width is changed step by step.
            gripperJawSpan({{u"width"_s, 600}});
            sizes << gripperJawSpanCacheSize();
        }).join();
        QCOMPARE(sizes, (QList<qsizetype>{0, 0, 1, 65, 65, 1}));
        // Another thread's table is its own.
        gripperJawSpan({{u"width"_s, 31}});
        // The exact size depends on which tests ran before on this thread, so at least one entry
        // is all that can be asked.
        const qsizetype here = gripperJawSpanCacheSize();
        QVERIFY(here >= 1);
        // Starts at −1 so that the 0 compared below must have been written by the other thread.
        qsizetype there = -1;
        std::thread([&there] { there = gripperJawSpanCacheSize(); }).join();
        QCOMPARE(there, 0);
        QCOMPARE(gripperJawSpanCacheSize(), here);
    }

    void mechanismShapeOfRecord()
    {
        // Keys the jaws do not depend on leave the span alone.
        const QJsonObject a{{u"width"_s, 30}, {u"jawWidth"_s, 6}, {u"type"_s, u"gripper"_s}};
        const QJsonObject b{
            {u"width"_s, 30}, {u"jawWidth"_s, 6}, {u"x"_s, 99}, {u"ratio"_s, 2}, {u"type"_s, u"gripper"_s}};
        // x and ratio have no part in the jaw geometry, so records that differ in them must agree
        // on the span.
        QCOMPARE(gripperJawSpan(a), gripperJawSpan(b));
        // The kept shape carries the span and places the jaws as the record would.
        const QJsonObject robot{{u"bodyLength"_s, 140}, {u"mechanism"_s, a}};
        const MechanismShape shape = mechanismShape(robot);
        QVERIFY(shape.present);
        QCOMPARE(shape.kind, MechanismShape::Gripper);
        QCOMPARE(shape.jawSpan, gripperJawSpan(a));
        // Without an x the mechanism is mounted at the front edge of the body, half of the length
        // 140.
        QCOMPARE(shape.mount, QPointF(70, 0));
        // Handing in the kept span must give the same offset as letting the function look it up
        // from the mechanism.
        QCOMPARE(gripperJawOffset(a, 10, shape.jawSpan), gripperJawOffset(a, 10));
        const QList<QPolygonF> jaws = gripperJawPolygons(a, gripperJawOffset(a, 10));
        const QList<QPolygonF> placed = mechanismShapePolygons(shape, 10, 0);
        QCOMPARE(placed.size(), 5);
        // The jaws are the last two of the five polygons, after the mount and the two hubs, and
        // carry the mounting position of 70 already.
        QCOMPARE(placed.at(3), placePolygon(jaws.at(0), 70, 0, 0));
        QCOMPARE(placed.at(4), placePolygon(jaws.at(1), 70, 0, 0));
        // A robot without a mechanism gives a shape marked as not present, and such a shape can
        // still be asked for polygons and yields none.
        QVERIFY(!mechanismShape(QJsonObject{{u"bodyLength"_s, 140}}).present);
        QVERIFY(mechanismShapePolygons(mechanismShape(QJsonObject{}), 0, 0).isEmpty());
    }

    void jawOffset()
    {
        QCOMPARE(gripperJawOffset({{u"platform"_s, u"arduino"_s}}, 12), -12.0);
        QCOMPARE(gripperJawOffset({{u"platform"_s, u"quelta"_s}}, 30), 25.0 - 20.0);
        // At motor angle 0 the Quelta jaws stand at half of maxOpening, 80 / 2 = 40.
        QCOMPARE(gripperJawOffset({{u"platform"_s, u"quelta"_s}, {u"maxOpening"_s, 80}}, 0), 40.0);
        QCOMPARE(gripperJawOffset({{u"width"_s, 500}}, 10), 50.0);
        // The offset here is half the span less the motor angle: 180 / 2 − 10 = 80.
        QCOMPARE(gripperJawOffset({{u"width"_s, 0}}, 10), 80.0);
        // A length of 10 leaves no room for the straight part, so the first two points coincide at
        // the origin and the second does not run backwards.
        const QList<QPointF> line = gripperJawLine({{u"length"_s, 10}});
        QCOMPARE(line, (QList<QPointF>{QPointF(0, 0), QPointF(0, 0), QPointF(16, -16), QPointF(16, -32)}));
        // Entries that are not arrays are skipped. Two usable points are enough to replace the
        // built-in line, while the single point in the next check is not and brings back the four
        // default points.
        QCOMPARE(gripperJawLine({{u"jawPoints"_s, QJsonArray{QJsonArray{1, 2}, 3, QJsonArray{4, 5}}}}),
                 (QList<QPointF>{QPointF(1, 2), QPointF(4, 5)}));
        QCOMPARE(gripperJawLine({{u"jawPoints"_s, QJsonArray{QJsonArray{1, 2}}}}).size(), 4);
    }

    void jawPolygons()
    {
        const QList<QPolygonF> q = gripperJawPolygons({{u"platform"_s, u"quelta"_s}}, 10);
        QCOMPARE(q.size(), 2);
        const QPolygonF jaw = segmentCapsule(QPointF(0, 0), QPointF(80, 0), 10);
        // The jaws mirror each other: the same capsule is placed at y = 55 and −55 and turned by
        // opposite angles.
        QVERIFY(samePolygon(q[0], placePolygon(jaw, 10, 55, 10)));
        QVERIFY(samePolygon(q[1], placePolygon(jaw, 10, -55, -10)));
        const QList<QPolygonF> o = gripperJawPolygons({{u"width"_s, 40}}, 0);
        // With width 40 the first jaw starts around y = 20, half the width, and the second is its
        // mirror image below.
        QVERIFY(o[0].boundingRect().top() < 20 && o[0].boundingRect().bottom() > 20);
        QVERIFY(near(o[0].boundingRect().top(), -o[1].boundingRect().bottom(), 1e-9));
    }

    void mechanisms()
    {
        // A missing mechanism and an empty one both draw nothing, not a default part.
        QVERIFY(mechanismPolygons({}, 0, 0).isEmpty());
        QVERIFY(mechanismPolygons(withMechanism({}), 0, 0).isEmpty());

        // Gripper: mount, two hub circles of 20 points, two jaws.
        const QList<QPolygonF> g = mechanismPolygons(withMechanism({{u"type"_s, u"gripper"_s}}), 0, 0);
        QCOMPARE(g.size(), 5);
        QCOMPARE(g[1].size(), 20);
        // The mount hangs on the body's default front edge at 62, set back by 18, so it starts at
        // x = 44.
        QVERIFY(samePolygon(g[0], rectangleOutline(62 - 18, 0, 28, 22)));
        const QList<QPolygonF> qg =
            mechanismPolygons(withMechanism({{u"type"_s, u"gripper"_s}}, {{u"platform"_s, u"quelta"_s}}), 0, 0);
        QCOMPARE(qg.size(), 4);
        QCOMPARE(qg[1].size(), 14);

        // Mounting pose.
        const QList<QPolygonF> m =
            mechanismPolygons(withMechanism({{u"type"_s, u"kicker"_s},
                                             {u"x"_s, 10},
                                             {u"y"_s, 5},
                                             {u"angle"_s, 90},
                                             {u"points"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{50, 0}}}}),
                              30, 0);
        QCOMPARE(m.size(), 2);
        // The base plate takes the mounting pose alone, so the motor angle of 30 must not show in
        // it.
        QVERIFY(samePolygon(m[0], placePolygon(rectangleOutline(-24, -16, 40, 32), 10, 5, 90)));
        // The arm first turns by the motor angle about its own origin and is then mounted at (10,
        // 5) with 90°. The order matters: turning after mounting would swing it round the robot's
        // centre.
        const QPolygonF kick = placePolygon(segmentCapsule(QPointF(0, 0), QPointF(50, 0), 8), 0, 0, 30);
        QVERIFY(samePolygon(m[1], placePolygon(kick, 10, 5, 90)));
    }

    void unoLift()
    {
        const QJsonObject uno = createArduinoUnoRobot(0);
        const QList<QPolygonF> flat = mechanismPolygons(uno, 10, 0);
        const QList<QPolygonF> lifted = mechanismPolygons(uno, 10, 60);
        QCOMPARE(flat.size(), lifted.size());
        QVERIFY(!flat.isEmpty());
        for (int i = 0; i < flat.size(); ++i) {
            for (int j = 0; j < flat[i].size(); ++j) {
                // Raised by 60°, the gripper looks shorter from above: distances along x from the
                // pivot at 41.361 shrink by cos 60° = 0.5, and y stays. A point at 61.361
                // therefore moves to 51.361.
                QVERIFY(near(lifted[i][j].x() - 41.361, (flat[i][j].x() - 41.361) * 0.5, 1e-9));
                QCOMPARE(lifted[i][j].y(), flat[i][j].y());
            }
        }
        // The Uno gripper's jaw angle is −m and its span fixed.
        const QJsonObject mech = uno.value("mechanism"_L1).toObject();
        QCOMPARE(gripperJawOffset(mech, 7), -7.0);
        QCOMPARE(gripperJawSpan(mech), -55.004);
    }

    void kickerLines_data()
    {
        QTest::addColumn<QJsonObject>("mechanism");
        QTest::addColumn<QList<QPointF>>("line");
        // The short beam ends at x = 57.6, so this factor of about 2.222 stretches it to reach the
        // length 128. Both axes are scaled, which keeps the bend's shape.
        const double k = 128 / 57.6;
        QTest::newRow("points") << QJsonObject{{u"points"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{50, 0}}}}
                                << QList<QPointF>{QPointF(0, 0), QPointF(50, 0)};
        QTest::newRow("default") << QJsonObject() << beamOutline(u"short"_s);
        QTest::newRow("length scales short")
            << QJsonObject{{u"length"_s, 128}}
            << QList<QPointF>{QPointF(0, 0), QPointF(48 * k, 0), QPointF(57.6 * k, 12.8 * k)};
        // A named preset switches the scaling off, and the length beside it has no effect.
        QTest::newRow("preset long unscaled")
            << QJsonObject{{u"lengthPreset"_s, u"long"_s}, {u"length"_s, 128}} << beamOutline(u"long"_s);
        QTest::newRow("kickerLength") << QJsonObject{{u"kickerLength"_s, u"extra_long"_s}}
                                      << beamOutline(u"extraLong"_s);
        // A number under lengthPreset counts as absent, so kickerLength is asked next.
        QTest::newRow("non-text preset") << QJsonObject{{u"lengthPreset"_s, 3}, {u"kickerLength"_s, u"medium"_s}}
                                         << beamOutline(u"medium"_s);
        QTest::newRow("quelta medium") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"lengthPreset"_s, u"medium"_s}}
                                       << QList<QPointF>{QPointF(0, 0), QPointF(60, 0),
                                                         QPointF(78.33333333333333, 19.666666666666666),
                                                         QPointF(78.33333333333333, 39.4)};
        // On this platform a lone point of the record is kept and the built-in line is added after
        // it, giving four points.
        QTest::newRow("quelta keeps one point")
            << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"points"_s, QJsonArray{QJsonArray{1, 1}}}}
            << QList<QPointF>{QPointF(1, 1), QPointF(0, 0), QPointF(60, 0),
                              QPointF(72.98913043478261, 15.978260869565217)};
        // Quelta lengths have their own names. "small" is an alias for a normal beam, but here it
        // yields an empty line and no fallback.
        QTest::newRow("quelta unknown name")
            << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"lengthPreset"_s, u"small"_s}} << QList<QPointF>{};
    }
    void kickerLines()
    {
        QFETCH(QJsonObject, mechanism);
        QFETCH(QList<QPointF>, line);
        const QList<QPointF> got = kickerLine(mechanism);
        QCOMPARE(got.size(), line.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i].x(), line[i].x(), 1e-9) && near(got[i].y(), line[i].y(), 1e-9),
                     qPrintable(QString::number(i)));
    }

    void beams_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normal");
        QTest::newRow("small") << u"small"_s << u"short"_s;
        QTest::newRow("large") << u"large"_s << u"long"_s;
        QTest::newRow("extraLarge") << u"extraLarge"_s << u"extraLong"_s;
        QTest::newRow("extra_long") << u"extra_long"_s << u"extraLong"_s;
        QTest::newRow("medium") << u"medium"_s << u"medium"_s;
        QTest::newRow("long") << u"long"_s << u"long"_s;
        QTest::newRow("extraLong") << u"extraLong"_s << u"extraLong"_s;
        QTest::newRow("short") << u"short"_s << u"short"_s;
        // Names are matched with exact case, and an unknown or empty one falls back to the short
        // beam.
        QTest::newRow("Long") << u"Long"_s << u"short"_s;
        QTest::newRow("empty") << QString() << u"short"_s;
    }
    void beams()
    {
        QFETCH(QString, name);
        QFETCH(QString, normal);
        QCOMPARE(normalizeBeamLength(name), normal);
        // beamOutline must normalise names by itself, so callers may pass an alias directly.
        QCOMPARE(beamOutline(name), beamOutline(normal));
    }

    void forksAndClaws()
    {
        // An x of 0 replaces the default mounting position at the front edge, so the points can be
        // read in the mechanism's own coordinates.
        const QJsonObject narrow{{u"type"_s, u"fixed"_s}, {u"shape"_s, u"narrow"_s}, {u"x"_s, 0}};
        const QList<QPolygonF> fork = mechanismPolygons(withMechanism(narrow), 0, 0);
        QVERIFY(!usesClawArtwork(withMechanism(narrow)));
        QCOMPARE(fork.size(), 3);
        const QPolygonF arm = thickPolyline(beamOutline(u"medium"_s), 8);
        // The crossbar joins the roots of the two arms at y = −44 and 44.
        QVERIFY(samePolygon(fork[0], segmentCapsule(QPointF(0, -44), QPointF(0, 44), 8)));
        QVERIFY(samePolygon(fork[2], placePolygon(arm, 0, -44, 0)));
        // The other arm is mirrored so that its bend points inwards: the medium beam reaches 36 to
        // the side, which leaves 44 − 36 = 8.
        QVERIFY(near(fork[1].boundingRect().top(), 44 - 36, 1e-6));

        QJsonObject claw = narrow;
        // The artwork preset brings the claw to a robot that is not a Quelta and wins over the
        // beam fork for the same shape.
        claw.insert("artworkPreset"_L1, u"static-claw-v1"_s);
        QVERIFY(usesClawArtwork(withMechanism(claw)));
        const QList<QPolygonF> c = mechanismPolygons(withMechanism(claw), 0, 0);
        QCOMPARE(c.size(), 3);
        QCOMPARE(c[1].size(), 7);
        // (454, 182) → (10·(182 − 239)/104.5, −10·(454 − 774)/104.5).
        QVERIFY(near(c[0][0].x(), 10 * (182 - 239) / 104.5, 1e-12));
        QVERIFY(near(c[0][0].y(), -10 * (454 - 774) / 104.5, 1e-12));

        // Quelta robots use the claw artwork; the straight claw is turned by 180°.
        const QJsonObject quelta{{u"platform"_s, u"quelta"_s}};
        const QList<QPolygonF> st =
            mechanismPolygons(withMechanism({{u"shape"_s, u"straight"_s}, {u"x"_s, 0}}, quelta), 0, 0);
        QCOMPARE(st.size(), 2);
        // Both signs are opposite to those of the narrow claw above, which is the 180° turn: the
        // point becomes (44.375, −118.25).
        QVERIFY(near(st[0][0].x(), -10 * (360 - 715) / 80.0, 1e-9));
        QVERIFY(near(st[0][0].y(), 10 * (227 - 1173) / 80.0, 1e-9));
        QCOMPARE(mechanismPolygons(withMechanism({{u"type"_s, u"fixed"_s}}, quelta), 0, 0).size(), 3);

        // "Small" is no claw shape and no known beam: a fork of long beams.
        const QJsonObject capital{{u"shape"_s, u"Small"_s}};
        QVERIFY(!usesClawArtwork(withMechanism(capital, quelta)));
        // The fork has its own fallback for unknown names, the long beam, whereas
        // normalizeBeamLength falls back to the short one.
        const QList<QPolygonF> sf = mechanismPolygons(withMechanism(capital, quelta), 0, 0);
        const QList<QPolygonF> lf = mechanismPolygons(withMechanism({{u"shape"_s, u"large"_s}}), 0, 0);
        QCOMPARE(sf.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(samePolygon(sf[i], lf[i]));

        // Without shape: a fork of two bars; own polygons win.
        const QList<QPolygonF> bars = mechanismPolygons(withMechanism({{u"type"_s, u"fork"_s}, {u"x"_s, 0}}), 0, 0);
        QCOMPARE(bars.size(), 2);
        // The bars lie symmetrically about the x axis, from −50 to −40 and from 40 to 50, so the
        // fork is 100 wide outside.
        QVERIFY(samePolygon(bars[0], rectangleOutline(0, -50, 100, 10)));
        QVERIFY(samePolygon(bars[1], rectangleOutline(0, 40, 100, 10)));
        // Polygons in the record come before the Quelta claw, and are still moved by the mounting
        // x of 1.
        const QJsonObject own{{u"polygons"_s, QJsonArray{jsonSquare(0, 0, 5, false)}}, {u"x"_s, 1}};
        QVERIFY(!usesClawArtwork(withMechanism(own, quelta)));
        const QList<QPolygonF> o = mechanismPolygons(withMechanism(own, quelta), 0, 0);
        QCOMPARE(o.size(), 1);
        QVERIFY(samePolygon(o[0], rectangleOutline(1, 0, 5, 5)));
    }

    void artworkTables()
    {
        const QJsonObject m = mechanismArtworkPresets();
        // Equal addresses show that one table is built and handed out by reference, not made anew
        // for each call.
        QCOMPARE(&mechanismArtworkPresets(), &mechanismArtworkPresets());
        QCOMPARE(m.keys().size(), 6);
        QCOMPARE(m.value("small"_L1)[u"name"_s].toString(), u"Малая"_s);
        QCOMPARE(m.value("large"_L1)[u"pitch"_s].toDouble(), 78.7);
        QCOMPARE(m.value("straight"_L1)[u"orientation"_s].toDouble(), 180.0);
        QCOMPARE(m.value("kicker"_L1)[u"name"_s].toString(), u"Пиналка"_s);
        // Comparing with a QJsonValue checks the type as well, so the number 1 or the text "true"
        // would fail.
        QCOMPARE(m.value("gripper"_L1)[u"mechanism"_s], QJsonValue(true));
        QCOMPARE(m.value("large"_L1)[u"polygons"_s].toArray().size(), 5);
        const QJsonObject b = beamArtworkPresets();
        QCOMPARE(b.keys().size(), 4);
        QCOMPARE(b.value("extraLong"_L1)[u"name"_s].toString(), u"Очень длинная"_s);
        QCOMPARE(b.value("long"_L1)[u"mirrorY"_s], QJsonValue(true));
        // The key is left out where no mirroring applies, and is not stored as false.
        QVERIFY(!b.value("short"_L1).toObject().contains("mirrorY"_L1));
        QCOMPARE(b.value("medium"_L1)[u"file"_s].toString(), u"kicker-medium.png"_s);
    }

    void curves()
    {
        // Three points do not describe a cubic curve, so the points are ignored and the curve is
        // made from the end positions.
        const QJsonObject three{{u"points"_s, QJsonArray{QJsonArray{1, 1}, QJsonArray{2, 2}, QJsonArray{3, 3}}},
                                {u"x"_s, 10},
                                {u"y"_s, 20},
                                {u"x2"_s, 300},
                                {u"y2"_s, 40}};
        const QPainterPath p = curvedWallPath(three);
        // One move and one cubic curve, which QPainterPath stores as three elements, make four.
        QCOMPARE(p.elementCount(), 4);
        QCOMPARE(QPointF(p.elementAt(0)), QPointF(10, 20));
        // The replacement control points are offset from the ends: (10, 20) + (100, −100) here,
        // and (300, 40) + (−100, 100) for the next one.
        QCOMPARE(QPointF(p.elementAt(1)), QPointF(110, -80));
        QCOMPARE(QPointF(p.elementAt(2)), QPointF(200, 140));
        QCOMPARE(QPointF(p.elementAt(3)), QPointF(300, 40));

        // A bad or missing coordinate reads as 0 and the point stays. Dropping it would leave
        // fewer than four points and switch to the other curve.
        const QJsonObject four{
            {u"points"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{u"a"_s, 5}, QJsonArray{7}, QJsonArray{9, 9}}}};
        const QPainterPath f = curvedWallPath(four);
        QCOMPARE(QPointF(f.elementAt(1)), QPointF(0, 5));
        QCOMPARE(QPointF(f.elementAt(2)), QPointF(7, 0));
        QCOMPARE(pointFromJson(QJsonValue(u"x"_s)), QPointF(0, 0));

        const QJsonObject wall{
            {u"points"_s, QJsonArray{QJsonArray{0, 0}, QJsonArray{30, 0}, QJsonArray{70, 0}, QJsonArray{100, 0}}}};
        // The default width is 20 with caps that extend past the ends, so a wall from 0 to 100
        // covers −10 to 110.
        const QRectF band = curvedWallStroke(wall).boundingRect();
        QVERIFY2(near(band.left(), -10, 0.01) && near(band.right(), 110, 0.01),
                 qPrintable(QString::number(band.left())));
        QVERIFY(near(band.top(), -10, 0.01) && near(band.bottom(), 10, 0.01));
        QJsonObject thick = wall;
        thick.insert("width"_L1, 40);
        QVERIFY(near(curvedWallStroke(thick).boundingRect().top(), -20, 0.01));
        // strokeWidth wins over width when both are given: the edge moves from −20 to −6 / 2 = −3.
        thick.insert("strokeWidth"_L1, 6);
        QVERIFY(near(curvedWallStroke(thick).boundingRect().top(), -3, 0.01));
        QVERIFY(curvedWallStroke(wall).contains(QPointF(105, 0)));
        QVERIFY(!curvedWallStroke(wall).contains(QPointF(50, 12)));
    }
};

// Paths and polygons need no window system, so the tests run with a plain QCoreApplication and
// also work on a machine without a display.
QTEST_GUILESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
