// Shared helpers: ports, wear, clamping, rotation, circle contacts, errors.

#include "world/WorldHelpers.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace studio;

// Checks the world helpers one group at a time. The port, wear and circle checks are table-driven:
// Qt Test runs the slot ending in _data first, then calls the slot of the same base name once per
// row, and that slot fetches the columns by name and type. A renamed or retyped column must
// therefore change in both slots. The number, argument and error checks are plain sequences. The
// class has no fields, so no slot depends on another having run.
class HelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void motorPortIndexTable_data();
    void motorPortIndexTable();
    void portCounts_data();
    void portCounts();
    void wear_data();
    void wear();
    void numbers();
    void circleContact_data();
    void circleContact();
    void argumentsAndErrors();
};

void HelpersTest::motorPortIndexTable_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("index");
    // Letters ignore case and count from A as 0, so B gives 1 and L gives 11. M is past the end
    // and gives -1, the answer for every rejected name.
    QTest::newRow("B") << "B" << 1;
    QTest::newRow("b") << "b" << 1;
    QTest::newRow("L") << "L" << 11;
    QTest::newRow("M") << "M" << -1;
    // A digit stands for its own value, not one less: 3 gives 3. 7 is still accepted and 8 is not.
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("7") << "7" << 7;
    QTest::newRow("8") << "8" << -1;
    QTest::newRow("AB") << "AB" << -1;
    QTest::newRow("-1") << "-1" << -1;
    QTest::newRow("empty") << "" << -1;
}

void HelpersTest::motorPortIndexTable()
{
    QFETCH(QString, port);
    QFETCH(int, index);
    QCOMPARE(motorPortIndex(port), index);
}

void HelpersTest::portCounts_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<int>("motors");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("shared");
    QTest::newRow("EV3") << QJsonObject{{"controller", "EV3"}} << 4 << 4 << false;
    QTest::newRow("NXT") << QJsonObject{{"controller", "NXT"}} << 3 << 4 << false;
    QTest::newRow("SPIKE Essential") << QJsonObject{{"controller", "SPIKE"}, {"spikeModel", "Essential"}} << 2 << 2
                                     << true;
    // Without spikeModel a SPIKE robot gets the larger counts, 6 and 6; the Essential row gets 2
    // and 2.
    QTest::newRow("SPIKE Prime") << QJsonObject{{"controller", "SPIKE"}} << 6 << 6 << true;
    QTest::newRow("VEX") << QJsonObject{{"platform", "vex"}, {"controller", "IQ2"}} << 12 << 12 << true;
    QTest::newRow("Quelta T3") << QJsonObject{{"platform", "quelta"}, {"controller", "T3"}} << 8 << 8 << false;
    // With no controller the counts are 4 and 8, which match neither the T3 row nor the W2 row.
    QTest::newRow("Quelta default") << QJsonObject{{"platform", "quelta"}} << 4 << 8 << false;
    QTest::newRow("Quelta W2") << QJsonObject{{"platform", "quelta"}, {"controller", "W2"}} << 4 << 5 << false;
    QTest::newRow("Uno") << QJsonObject{{"platform", "arduino"}, {"controller", "UNO"}} << 4 << 4 << false;
}

void HelpersTest::portCounts()
{
    QFETCH(QJsonObject, robot);
    QFETCH(int, motors);
    QFETCH(int, sensors);
    QFETCH(bool, shared);
    QCOMPARE(motorPortCount(robot), motors);
    QCOMPARE(sensorPortCount(robot), sensors);
    // Sharing can't be derived from equal counts: EV3 has 4 and 4 on separate ports, while VEX has
    // 12 and 12 on shared ones.
    QCOMPARE(sharesMotorAndSensorPorts(robot), shared);
}

void HelpersTest::wear_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<double>("wear");
    const QJsonObject competitions{{"fieldProfile", QJsonObject{{"mode", "competitions"}}}};
    // Wear is stored in percent and returned as a fraction. The robot's 40 wins over the scene's
    // 10, and with neither set the result is 0.25.
    QTest::newRow("robot") << QJsonObject{{"wear", 40}} << QJsonObject{{"wear", 10}} << 0.4;
    QTest::newRow("scene") << QJsonObject() << QJsonObject{{"wear", 10}} << 0.1;
    QTest::newRow("none") << QJsonObject() << QJsonObject() << 0.25;
    QTest::newRow("clamped") << QJsonObject{{"wear", 250}} << QJsonObject() << 1.0;
    // The competitions profile overrides even the robot's own wear, but only for this platform:
    // the next row has the same scene and still gets 10 / 100 = 0.1.
    QTest::newRow("quelta profile") << QJsonObject{{"platform", "quelta"}, {"wear", 10}} << competitions << 0.75;
    QTest::newRow("ev3 profile") << QJsonObject{{"wear", 10}} << competitions << 0.1;
}

void HelpersTest::wear()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QJsonObject, scene);
    QFETCH(double, wear);
    QCOMPARE(effectiveWear(robot, scene), wear);
}

void HelpersTest::numbers()
{
    // NaN must come out as the upper bound. It fails every ordered comparison, so a clamp that
    // falls through to returning its input would let NaN pass.
    QCOMPARE(clampValue(NAN, 0, 5), 5.0);
    QCOMPARE(clampValue(-1, 0, 5), 0.0);
    // The angle is in degrees and turns x towards y, so (1, 0) lands on (0, 1). The cosine of 90
    // degrees is not exactly zero in floating point, hence the tolerance.
    const QPointF p = rotatePoint(QPointF(1, 0), 90);
    QVERIFY(std::abs(p.x()) < 1e-12 && std::abs(p.y() - 1) < 1e-12);
    QCOMPARE(radiansToDegrees(M_PI), 180.0);
    QCOMPARE(pointLength(QPointF(3, 4)), 5.0);
    QCOMPARE(dotProduct(QPointF(1, 2), QPointF(3, 4)), 11.0);
    QCOMPARE(pointFromArray(QJsonArray{5}), QPointF(5, 0));
    QCOMPARE(colorValue(QJsonObject{{"c", "nonsense"}}, "c", Qt::red), QColor(Qt::red));
    QCOMPARE(colorValue(QJsonObject{{"c", "#00ff00"}}, "c", Qt::red), QColor(Qt::green));
}

void HelpersTest::circleContact_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<QPointF>("normal");
    QTest::addColumn<double>("depth");
    // The square (0,0)-(100,100), radius 10.
    QTest::newRow("4 mm outside") << QPointF(104, 50) << true << QPointF(1, 0) << 6.0;
    // Depth is the radius less the signed distance to the nearest edge: 10 - 4 = 6 outside, 10 + 4
    // = 14 inside. The normal points out of the square in both cases.
    QTest::newRow("4 mm inside") << QPointF(96, 50) << true << QPointF(1, 0) << 14.0;
    QTest::newRow("far") << QPointF(150, 50) << false << QPointF(0, 0) << 0.0;
    // Here the centre coincides with the vertex, so the offset between them has no direction to
    // normalise. The normal must still be a unit diagonal, with the full radius as depth.
    QTest::newRow("on vertex") << QPointF(100, 100) << true << QPointF(M_SQRT1_2, M_SQRT1_2) << 10.0;
}

void HelpersTest::circleContact()
{
    QFETCH(QPointF, centre);
    QFETCH(bool, hit);
    QFETCH(QPointF, normal);
    QFETCH(double, depth);
    const QList<QPointF> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const PolygonContact c = circlePolygonContact(square, centre, 10);
    QCOMPARE(c.hit, hit);
    QVERIFY(std::abs(c.normal.x() - normal.x()) < 1e-9 && std::abs(c.normal.y() - normal.y()) < 1e-9);
    QVERIFY(std::abs(c.depth - depth) < 1e-9);
    // Two points enclose no area, so there is no hit even with the circle centred on one of them.
    QVERIFY(!circlePolygonContact({{0, 0}, {1, 1}}, QPointF(0, 0), 10).hit);
}

void HelpersTest::argumentsAndErrors()
{
    const QJsonArray args{1, 2};
    // isNull() is false for an undefined value, which QJsonArray::at() gives out of range, so the
    // helper has to return a real null.
    QVERIFY(argumentAt(args, -1).isNull());
    QVERIFY(argumentAt(args, 2).isNull());
    QCOMPARE(argumentAt(args, 1).toInt(), 2);
    QString error;
    // The result is false with or without a target string, so a caller can fail and report in one
    // return statement.
    QVERIFY(!setError(&error, "x"));
    QCOMPARE(error, QString("x"));
    QVERIFY(!setError(nullptr, "x"));
}

QTEST_GUILESS_MAIN(HelpersTest)
#include "tst_helpers.moc"
