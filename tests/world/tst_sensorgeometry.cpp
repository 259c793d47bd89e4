// Sensor mounting geometry: kinds, footprints, pictures, outlines, heights.

#include "world/SensorGeometry.h"

#include "devices/SensorCatalog.h"

#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// The extra keys go in after the three base keys, and insert replaces a key already present, so
// extra could even override the type. With extra empty, keys such as direction and height are
// absent and the row tests their defaults.
QJsonObject sensor(const char *platform, const char *controller, const char *type, const QJsonObject &extra = {})
{
    QJsonObject s{{"platform", platform}, {"controller", controller}, {"type", type}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// The tolerance is absolute, for each of the four numbers apart, because values such as 27.65 have
// no exact binary form. A NaN on either side makes its comparison false, so it counts as a
// mismatch.
bool near(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 && std::abs(a.width() - b.width()) < 1e-6
           && std::abs(a.height() - b.height()) < 1e-6;
}

} // namespace

// The functions under test take plain JSON objects, so the tests share no fixture and can run in
// any order. Qt Test calls a slot ending in _data first and then its partner once for each row;
// column names and types there must match the QFETCH lines here.
class SensorGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void outlines_data();
    void outlines();
    void spikeOtherKindsTerminate_data();
    void spikeOtherKindsTerminate();
    void pictures();
    void picturesExist_data();
    void picturesExist();
    void heights_data();
    void heights();
    void optics();
};

// Outline bounding box in the sensor frame and the footprint of each case.
void SensorGeometryTest::outlines_data()
{
    QTest::addColumn<QJsonObject>("sensor");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("length");
    // Outline and footprint are checked apart because they can differ: this outline runs from
    // -21.25 to 10 along x, 31.25 long, while the footprint length is 39.5.
    QTest::newRow("EV3 colour down") << sensor("ev3", "EV3", "color") << QRectF(-21.25, -12, 31.25, 24) << 24.0 << 39.5;
    QTest::newRow("EV3 colour forward") << sensor("ev3", "EV3", "color", {{"direction", "forward"}})
                                        << QRectF(-39.5, -12, 39.5, 24) << 24.0 << 39.5;
    QTest::newRow("EV3 touch") << sensor("ev3", "EV3", "touch") << QRectF(-39.5, -12, 39.5, 24) << 24.0 << 39.5;
    // Width is measured across the sensor, along y, and length along x: -27.65 to 27.65 gives the
    // width 55.3, and -47.2 to 0 gives the length 47.2.
    QTest::newRow("EV3 ultrasonic") << sensor("ev3", "EV3", "ultrasonic") << QRectF(-47.2, -27.65, 47.2, 55.3) << 55.3
                                    << 47.2;
    QTest::newRow("NXT light") << sensor("ev3", "NXT", "nxt_light") << QRectF(-21.25, -12, 31.25, 24) << 24.0 << 39.5;
    // This outline is centred on the origin, 39.5 / 2 = 19.75 to each side, whereas the touch
    // outline of the same size ends at x = 0.
    QTest::newRow("EV3 gyro centred") << sensor("ev3", "EV3", "gyro") << QRectF(-19.75, -12, 39.5, 24) << 24.0 << 39.5;
    // The expected shape is a square of 30 centred on the origin.
    QTest::newRow("Quelta unknown") << sensor("quelta", "T2", "nfc") << QRectF(-15, -15, 30, 30) << 30.0 << 30.0;
    QTest::newRow("Quelta line") << sensor("quelta", "T2", "line") << QRectF(-5, -65, 10, 130) << 130.0 << 10.0;
    QTest::newRow("SPIKE distance") << sensor("ev3", "SPIKE", "ultrasonic") << QRectF(-32, -28, 32, 56) << 56.0 << 32.0;
    QTest::newRow("SPIKE colour forward")
        << sensor("ev3", "SPIKE", "color", {{"direction", "forward"}}) << QRectF(-40, -12, 40, 24) << 24.0 << 40.0;
    // With no direction given the sensor looks down: the outline is a centred square of 24, not
    // the 40 long shape that ends at x = 0 in the forward row.
    QTest::newRow("SPIKE colour down") << sensor("ev3", "SPIKE", "color") << QRectF(-12, -12, 24, 24) << 24.0 << 24.0;
    QTest::newRow("SPIKE touch") << sensor("ev3", "SPIKE", "touch") << QRectF(-24, -12, 24, 24) << 24.0 << 24.0;
}

void SensorGeometryTest::outlines()
{
    QFETCH(QJsonObject, sensor);
    QFETCH(QRectF, bounds);
    QFETCH(double, width);
    QFETCH(double, length);
    // near() gives only true or false, so the message prints the actual x, y, width and height for
    // comparison with the row.
    QVERIFY2(near(sensorBoundingRect(sensor), bounds), qPrintable(QString("%1 %2 %3 %4")
                                                                      .arg(sensorBoundingRect(sensor).x())
                                                                      .arg(sensorBoundingRect(sensor).y())
                                                                      .arg(sensorBoundingRect(sensor).width())
                                                                      .arg(sensorBoundingRect(sensor).height())));
    const SensorFootprint f = sensorFootprint(sensor);
    QVERIFY(std::abs(f.width - width) < 1e-6);
    QVERIFY(std::abs(f.length - length) < 1e-6);
}

// Regression: SPIKE sensors of kinds without SPIKE artwork once recursed
// between the footprint and the picture without end.
void SensorGeometryTest::spikeOtherKindsTerminate_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("width");
    // The gyro and force rows expect the size of the EV3 gyro in outlines_data, and the ir row
    // expects that of the EV3 ultrasonic sensor.
    QTest::newRow("gyro") << "gyro" << QRectF(-19.75, -12, 39.5, 24) << 24.0;
    QTest::newRow("ir") << "ir" << QRectF(-47.2, -27.65, 47.2, 55.3) << 55.3;
    QTest::newRow("force") << "force" << QRectF(-19.75, -12, 39.5, 24) << 24.0;
}

void SensorGeometryTest::spikeOtherKindsTerminate()
{
    QFETCH(QString, type);
    QFETCH(QRectF, bounds);
    QFETCH(double, width);
    // Only x is set, with no y and no angle, so mounting has to be a plain shift by 10: the gyro
    // outline then starts at -19.75 + 10 = -9.75.
    const QJsonObject s{{"platform", "ev3"}, {"controller", "SPIKE"}, {"type", type}, {"x", 10}};
    // Footprint, outline, mounted shape and picture are each asked for, so the recursion would be
    // entered from either side. It would show as a stack overflow, not as a failed comparison.
    QCOMPARE(sensorFootprint(s).width, width);
    QVERIFY(near(sensorBoundingRect(s), bounds));
    QVERIFY(near(mountedSensorShape(s).boundingRect(), bounds.translated(10, 0)));
    QCOMPARE(sensorImage(s).rotation, 0.0);
}

void SensorGeometryTest::pictures()
{
    const SensorImage down = sensorImage(sensor("ev3", "EV3", "color"));
    QCOMPARE(down.rotation, 180.0);
    // The target rectangle is given before the rotation. Turning x from -10 to 21.25 by 180
    // degrees gives -21.25 to 10, which is the outline expected for this sensor in outlines_data.
    QCOMPARE(down.targetRect, QRectF(-10, -12, 31.25, 24));
    QVERIFY(down.sourceRect.isNull());
    const SensorImage spike = sensorImage(sensor("ev3", "SPIKE", "color", {{"direction", "forward"}}));
    QCOMPARE(spike.imagePath, QString(":/images/spike_sensor_color_forward.png"));
    QCOMPARE(spike.rotation, 180.0);
    const SensorImage quelta = sensorImage(sensor("quelta", "T2", "laser"));
    QCOMPARE(quelta.imagePath, QString(":/images/ql_device_laser.png"));
    // The source rectangle is in picture pixels. It reaches x = 300 + 469 = 769 and y = 90 + 927 =
    // 1017, so the photo must be at least that large, which picturesExist checks.
    QCOMPARE(quelta.sourceRect, QRectF(300, 90, 469, 927));
    QCOMPARE(quelta.rotation, -90.0);
    // An empty path is a valid answer meaning there is no picture; picturesExist skips such
    // sensors.
    QVERIFY(sensorImage(sensor("quelta", "T2", "ai_camera")).imagePath.isEmpty());
    const SensorImage optical = sensorImage(sensor("vex", "IQ2", "color"));
    QVERIFY2(optical.imagePath.endsWith("optical-down.png"), qPrintable(optical.imagePath));
    QVERIFY(near(optical.targetRect, QRectF(-13.215, -19.565, 26.2162, 26.2162)));
    QCOMPARE(sensorImage(sensor("vex", "IQ2", "gyro")).imagePath, QString(":/vex/device/gyro.png"));
    QCOMPARE(sensorDrawKind(sensor("vex", "IQ2", "laser")), QString("laser"));
    QCOMPARE(sensorDrawKind(sensor("ev3", "NXT", "nxt_touch")), QString("touch"));
    // The tip lies at the origin, in line with the touch outline in outlines_data, which ends at x
    // = 0.
    QCOMPARE(touchTipOffset(sensor("ev3", "EV3", "touch")), QPointF(0, 0));
    QCOMPARE(qlDeviceBounds(sensor("quelta", "T2", "sonar")), QRectF(-25, -30, 50, 60));
}

// Every picture the catalogue and the geometry name for a robot's sensors is
// compiled in, and a Quelta photo holds its source rectangle.
void SensorGeometryTest::picturesExist_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("devices"); // VEX device ids given as "vexDevice"
    QTest::addColumn<int>("pictures");        // distinct pictures named at least
    // The last number is a lower bound, so new pictures do not break a row, but two sensors
    // falling back to one shared picture can.
    QTest::newRow("EV3") << QJsonObject{{"platform", "ev3"}, {"controller", "EV3"}} << QStringList() << 12;
    QTest::newRow("NXT") << QJsonObject{{"platform", "ev3"}, {"controller", "NXT"}} << QStringList() << 7;
    QTest::newRow("SPIKE") << QJsonObject{{"platform", "spike"}, {"controller", "SPIKE"}} << QStringList() << 3;
    QTest::newRow("Quelta") << QJsonObject{{"platform", "quelta"}, {"controller", "T2"}} << QStringList() << 9;
    const QStringList vex{"motor",    "distance", "sonar",  "optical",  "color",    "bumper",
                          "touchled", "gyro",     "vision", "aivision", "pneumatic"};
    QTest::newRow("VEX IQ first generation") << QJsonObject{{"platform", "vex"}, {"controller", "IQ1"}} << vex << 11;
    QTest::newRow("VEX IQ second generation") << QJsonObject{{"platform", "vex"}, {"controller", "IQ2"}} << vex << 11;
}

void SensorGeometryTest::picturesExist()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, devices);
    QFETCH(int, pictures);
    QList<QJsonObject> sensors;
    for (const SensorKind &kind : sensorCatalog(robot)) {
        // Both directions are tried for each kind, since a sensor looking down may have another
        // picture than one looking forward.
        for (const char *direction : {"down", "forward"}) {
            QJsonObject s = robot;
            s.insert("type", kind.id);
            s.insert("direction", direction);
            sensors.append(s);
            // The catalogue names pictures by itself, apart from sensorImage(). Its paths must
            // load too, but they are not counted in the set below.
            const QString catalogued = sensorImagePath(kind.id, direction);
            if (!catalogued.isEmpty())
                QVERIFY2(!QImage(catalogued).isNull(), qPrintable(catalogued));
        }
    }
    // Devices are not taken from the catalogue but named through vexDevice on a custom sensor. The
    // list is empty for the other platforms, so nothing is added for them.
    for (const QString &device : devices) {
        QJsonObject s = robot;
        s.insert("type", "custom");
        s.insert("vexDevice", device);
        sensors.append(s);
    }
    // A set counts a picture once even if both directions or several kinds use it.
    QSet<QString> named;
    for (const QJsonObject &s : std::as_const(sensors)) {
        const SensorImage image = sensorImage(s);
        if (image.imagePath.isEmpty())
            continue;
        named.insert(image.imagePath);
        const QImage picture(image.imagePath);
        QVERIFY2(!picture.isNull(), qPrintable(image.imagePath));
        // A null source rectangle asks for no crop and passes at once; otherwise the rectangle,
        // rounded to whole pixels, must lie inside the picture.
        QVERIFY2(image.sourceRect.isNull() || picture.rect().contains(image.sourceRect.toRect()),
                 qPrintable(image.imagePath));
    }
    QVERIFY2(named.size() >= pictures, qPrintable(QStringList(named.values()).join(", ")));
}

void SensorGeometryTest::heights_data()
{
    QTest::addColumn<QJsonObject>("sensor");
    QTest::addColumn<int>("modules");
    QTest::addColumn<double>("mm");
    // The module count is held between 1 and 5: 0 becomes 1, and 9 becomes 5, which at 8 mm a
    // module is 40 mm.
    QTest::newRow("modules 0") << sensor("ev3", "EV3", "color", {{"heightModules", 0}}) << 1 << 8.0;
    QTest::newRow("modules 9") << sensor("ev3", "EV3", "color", {{"heightModules", 9}}) << 5 << 40.0;
    // A fraction is neither rounded nor cut to 2; it gives the single module.
    QTest::newRow("modules 2.5") << sensor("ev3", "EV3", "color", {{"heightModules", 2.5}}) << 1 << 8.0;
    // A height in mm is turned into whole modules: 20 / 8 = 2.5 becomes 3 modules, so 24 mm.
    QTest::newRow("EV3 height 20") << sensor("ev3", "EV3", "color", {{"height", 20}}) << 3 << 24.0;
    // A module is 10 mm here, so 25 / 10 = 2.5 becomes 3 modules and 30 mm.
    QTest::newRow("Quelta height 25") << sensor("quelta", "T2", "color", {{"height", 25}}) << 3 << 30.0;
    QTest::newRow("height 0") << sensor("ev3", "EV3", "color", {{"height", 0}}) << 1 << 8.0;
    // For VEX the height in mm does not follow from the modules: -5 is raised to 0 mm while the
    // module count stays 1.
    QTest::newRow("VEX -5") << sensor("vex", "IQ2", "color", {{"height", -5}}) << 1 << 0.0;
    // Text is not read as a number, even when it spells one, so the result is 8 mm and not 12.
    QTest::newRow("VEX text") << sensor("vex", "IQ2", "color", {{"height", "12"}}) << 1 << 8.0;
}

void SensorGeometryTest::heights()
{
    QFETCH(QJsonObject, sensor);
    QFETCH(int, modules);
    QFETCH(double, mm);
    QCOMPARE(sensorHeightModules(sensor), modules);
    QCOMPARE(sensorHeightMm(sensor), mm);
    // The radius is expected to equal the height in mm, so the same column serves both checks.
    QCOMPARE(sensorFootprintRadius(sensor), mm);
}

void SensorGeometryTest::optics()
{
    // The direction is matched with its case, so "Forward" counts as unknown and gives down.
    QCOMPARE(sensorDirection(sensor("ev3", "EV3", "color", {{"direction", "Forward"}})), QString("down"));
    QCOMPARE(sensorDirection(sensor("ev3", "EV3", "color")), QString("down"));
    QCOMPARE(sensorBeamHalfAngle(sensor("ev3", "EV3", "ultrasonic")), 15.0);
    QCOMPARE(sensorBeamHalfAngle(sensor("ev3", "EV3", "color")), 0.0);
    QCOMPARE(sensorIlluminationFactor(sensor("ev3", "EV3", "color")), 1.0);
    // Five modules give 1 / 5 = 0.2 of the light, against 1.0 for the sensor without a height.
    QCOMPARE(sensorIlluminationFactor(sensor("ev3", "EV3", "color", {{"heightModules", 5}})), 0.2);
    QCOMPARE(angleOf(QJsonObject{{"angle", "x"}}), 0.0);
    // A missing fourth number reads as 0 and the other three are kept.
    QCOMPARE(rectFromJson(QJsonObject{{"rect", QJsonArray{1, 2, 3}}}), QRectF(1, 2, 3, 0));
    // The touch outline spans x from -39.5 to 0 and y from -12 to 12. Turning it by 90 degrees
    // takes +x to +y, which gives x from -12 to 12 and y from -39.5 to 0. The shift by 100 follows
    // the turn, so x starts at 88.
    const QPainterPath mounted = mountedSensorShape(sensor("ev3", "EV3", "touch", {{"x", 100}, {"angle", 90}}));
    QVERIFY(near(mounted.boundingRect(), QRectF(88, -39.5, 24, 39.5)));
}

// QImage and QPainterPath work without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(SensorGeometryTest)
#include "tst_sensorgeometry.moc"
