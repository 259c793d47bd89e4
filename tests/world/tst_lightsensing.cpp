// Floor, light and colour readings, the sensor lookup and the sensor view.

#include "TestServices.h"
#include "world/World.h"

#include <QImage>
#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

// The extras go in last, so a key given there, such as "angle", replaces the default.
QJsonObject sensorAt(int port, const QString &type, double x, const QJsonObject &extra = {})
{
    QJsonObject s{{"port", port}, {"type", type}, {"x", x}, {"y", 0}, {"angle", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// The caller owns the returned world; the tests put it in a unique_ptr. The scene gets a single
// robot with just the given sensors, so index 0 is the one under test.
World *worldWith(const QJsonArray &sensors, const QJsonArray &items = {})
{
    auto *world = new World(testServices());
    QJsonObject scene = World::builtInScene("free");
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("sensors", sensors);
    scene.insert("robots", QJsonArray{robot});
    scene.insert("items", items);
    world->loadScene(scene);
    return world;
}

} // namespace

// The tests call the reading methods of World directly and do not advance time, so a value depends
// on the scene and the robot state alone.
class LightSensingTest : public QObject
{
    Q_OBJECT

private slots:
    void downwardSensorOnBackground_data()
    {
        QTest::addColumn<int>("modules");
        QTest::addColumn<double>("reflected");
        QTest::addColumn<int>("colorId");
        // The rows fit 250 divided by the number of modules: 250 / 255 gives 98.04 and reads as
        // white (6), 50 / 255 gives 19.6 and reads as 0.
        QTest::newRow("one module") << 1 << 100.0 * 250 / 255 << 6;
        QTest::newRow("five modules") << 5 << 100.0 * 50 / 255 << 0;
    }
    void downwardSensorOnBackground()
    {
        QFETCH(int, modules);
        QFETCH(double, reflected);
        QFETCH(int, colorId);
        std::unique_ptr<World> world(worldWith({sensorAt(1, "color", 75, {{"heightModules", modules}})}));
        const RobotRuntime &r = world->robots[0];
        const SensorDesc &s = world->descOf(r).sensors.at(0);
        QVERIFY(std::abs(world->lightSensorValue(r, s, false) - reflected) < 1e-9);
        QCOMPARE(World::legoColorId(world->sampleColorSensor(r, s)), colorId);
        // Asking twice must give the same number: a read may not change what the next one sees.
        QCOMPARE(world->lightSensorValue(r, s, false), world->lightSensorValue(r, s, false));
    }

    void forwardSensor_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("channel");
        // At 40 mm the wall's channel value of 180 (0xb4) comes back as 135, three quarters of it.
        // 61 mm lies just past the reach of 60 mm, and -1 marks the row where nothing is seen.
        QTest::newRow("40 mm") << 40.0 << 135;
        QTest::newRow("61 mm") << 61.0 << -1;
    }
    void forwardSensor()
    {
        QFETCH(double, gap);
        QFETCH(int, channel);
        // 475 is the robot's x of 400 plus the sensor's offset of 75, so the near face of the wall
        // stands exactly gap millimetres ahead.
        const QJsonObject wall{{"type", "wall"}, {"x", 475 + gap}, {"y", 0},
                               {"width", 20},    {"height", 1600}, {"color", "#b4b4b4"}};
        std::unique_ptr<World> world(worldWith({sensorAt(1, "color", 75, {{"direction", "forward"}})}, {wall}));
        const RobotRuntime &r = world->robots[0];
        const SensorDesc &s = world->descOf(r).sensors.at(0);
        const QColor seen = world->sampleColorSensor(r, s);
        if (channel < 0) {
            // An invalid QColor means no surface in reach. The checks after it fix how the other
            // readers turn that into a value: 0 or 15 as light, id 0, black channels, and the full
            // 60 mm as the distance in the view.
            QVERIFY(!seen.isValid());
            QCOMPARE(world->lightSensorValue(r, s, false), 0.0);
            QCOMPARE(world->lightSensorValue(r, s, true), 15.0);
            QCOMPARE(World::legoColorId(seen), 0);
            // The parentheses keep the commas of the braced list from splitting the macro's
            // arguments.
            QCOMPARE(world->colorSensorRgb(r, s, true), (QJsonArray{0, 0, 0, 600}));
            const QJsonObject view = world->sensorView(r, s);
            QCOMPARE(view.value("detected").toBool(), false);
            QCOMPARE(view.value("distance").toDouble(), 60.0);
            QCOMPARE(view.value("illuminationFactor").toDouble(), 0.0);
        } else {
            QCOMPARE(seen, QColor(channel, channel, channel));
        }
    }

    void legoColorIds_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("id");
        QTest::newRow("red") << QColor(255, 0, 0) << 5;
        // With the hue fixed, brightness picks the id: red at 255 gives 5, at 100 gives 7 and at
        // 30 gives 1.
        QTest::newRow("dark red") << QColor(100, 0, 0) << 7;
        QTest::newRow("black") << QColor(30, 0, 0) << 1;
        QTest::newRow("grey") << QColor(128, 128, 128) << 0;
        QTest::newRow("white") << QColor(250, 250, 248) << 6;
        QTest::newRow("yellow") << QColor(230, 220, 0) << 4;
        QTest::newRow("green") << QColor(0, 160, 0) << 3;
        QTest::newRow("blue") << QColor(0, 0, 200) << 2;
        // An invalid colour gives the same 0 as grey, so the id alone does not tell "nothing seen"
        // from a grey surface.
        QTest::newRow("empty") << QColor() << 0;
    }
    void legoColorIds()
    {
        QFETCH(QColor, color);
        QFETCH(int, id);
        QCOMPARE(World::legoColorId(color), id);
    }

    void hsv_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QJsonArray>("hsv");
        QTest::newRow("red") << QColor(255, 0, 0) << QJsonArray{0, 100, 100};
        QTest::newRow("blue") << QColor(0, 0, 255) << QJsonArray{240, 100, 100};
        // With red the largest channel the hue comes to 60 * (0 - 128) / 255 = -30.1, which has to
        // wrap round to 329.9 instead of staying negative.
        QTest::newRow("magenta") << QColor(255, 0, 128) << QJsonArray{360 - 60 * (128 / 255.0), 100, 100};
    }
    void hsv()
    {
        QFETCH(QColor, color);
        QFETCH(QJsonArray, hsv);
        const QJsonArray got = World::rgbToHsv(color.redF(), color.greenF(), color.blueF());
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(got.at(i).toDouble() - hsv.at(i).toDouble()) < 1e-4);
        // Equal channels leave no spread to divide by, so hue and saturation have to come out as 0
        // and not as NaN.
        const QJsonArray grey = World::rgbToHsv(0.5, 0.5, 0.5);
        QCOMPARE(grey, (QJsonArray{0, 0, 50}));
    }

    void colorModeOverride()
    {
        std::unique_ptr<World> world(worldWith({sensorAt(1, "color", 75, {{"mode", "rgbRaw"}})}));
        RobotRuntime &r = world->robots[0];
        const SensorDesc &s = world->descOf(r).sensors.at(0);
        QCOMPARE(world->colorSensorMode(r, s), 4);
        // The index is the port minus one. A stored 0 counts as a real mode and wins over the
        // scene's "rgbRaw"; it must not be taken for "not set".
        r.colorModes[0] = 0;
        QCOMPARE(world->colorSensorMode(r, s), 0);
    }

    void hugeVexHeightIsBounded()
    {
        std::unique_ptr<World> world(worldWith({sensorAt(1, "color", 75, {{"platform", "vex"}, {"height", 1e6}})}));
        const RobotRuntime &r = world->robots[0];
        const SensorDesc &s = world->descOf(r).sensors.at(0);
        // The description still holds 1e6 after loading, so the bound has to take effect while
        // sampling.
        QCOMPARE(s.source.value("height").toDouble(), 1e6);
        QVERIFY(world->sampleColorSensor(r, s).isValid());
    }

    // One read, not a frozen GUI: the disc stops at 100 mm, so a floor white
    // to 110 mm and black beyond reads white through any larger disc.
    void samplingDiscStopsAt100mm_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("red");
        QTest::newRow("100 mm") << 100.0 << 255;
        QTest::newRow("200 mm") << 200.0 << 255;
        QTest::newRow("1 km") << 1e6 << 255;
        QTest::newRow("off centre") << 100.0 << -1;
    }
    void samplingDiscStopsAt100mm()
    {
        QFETCH(double, radius);
        QFETCH(int, red);
        QJsonObject scene = World::builtInScene("free");
        // With the origin at 0 and a scale of 1, field millimetres equal pixel numbers, so (300,
        // 300) is the middle of the white area.
        scene.insert("fieldOriginX", 0);
        scene.insert("fieldOriginY", 0);
        World world(testServices());
        world.loadScene(scene);
        // This format ignores alpha, so 0xffffff is plain white although its top byte is 0.
        QImage floor(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < floor.height(); ++y)
            for (int x = 0; x < floor.width(); ++x)
                floor.setPixel(x, y, std::hypot(x - 300, y - 300) <= 110 ? 0xffffffu : 0xff000000u);
        world.floorImage = floor;
        world.floorScale = 1;
        // The off-centre disc sits 150 mm from the middle and spans 50 to 250 mm from it, so black
        // beyond 110 mm pulls red below 255.
        const QColor seen = world.sampleFloorDisc(red < 0 ? QPointF(150, 300) : QPointF(300, 300), radius);
        if (red < 0)
            QVERIFY(seen.red() < 255); // the floor tells the discs apart
        else
            QCOMPARE(seen.red(), red);
    }

    void requireSensor_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("port 0") << 0 << "color" << QString::fromUtf8("Порт датчика должен быть от 1 до 4.");
        QTest::newRow("port 5") << 5 << "color" << QString::fromUtf8("Порт датчика должен быть от 1 до 4.");
        QTest::newRow("empty port") << 3 << "color"
                                    << QString::fromUtf8("К порту S3 не подключён датчик. Настрой подключение порта.");
        QTest::newRow("wrong type") << 1 << "color"
                                    << QString::fromUtf8("На S1 настроен датчик nxt_color, команда требует color.");
        // A light sensor is accepted where colour is asked for, while the nxt_color on port 1 is
        // refused.
        QTest::newRow("light as colour") << 2 << "color" << QString();
        QTest::newRow("any") << 1 << "" << QString();
    }
    void requireSensor()
    {
        QFETCH(int, port);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        // A record of its own: the field loader would refuse two sensors on one port.
        World world(testServices());
        RobotRuntime runtime;
        runtime.robot = World::defaultEv3Robot(0);
        // Port 2 is listed twice, light before touch; the lookup has to return the first, as the
        // type check at the end shows.
        runtime.robot.insert(
            "sensors", QJsonArray{sensorAt(1, "nxt_color", 75), sensorAt(2, "light", 60), sensorAt(2, "touch", 90)});
        QString got;
        const SensorDesc *s = world.requireSensor(runtime, port, expected, &got);
        QCOMPARE(got, error);
        // The result is null exactly when an error text is expected, so callers can test either
        // one.
        QCOMPARE(!s, !error.isEmpty());
        if (port == 2)
            QCOMPARE(s->type, QStringLiteral("light"));
    }

    void ultrasonicViewAtRange()
    {
        std::unique_ptr<World> world(worldWith({sensorAt(2, "ultrasonic", 90)}));
        const RobotRuntime &r = world->robots[0];
        // The scene holds no items, so a hit short of 2550 mm has to come from the field itself.
        const QJsonObject view = world->sensorView(r, world->descOf(r).sensors.at(0));
        QCOMPARE(view.value("maxDistance").toDouble(), 2550.0);
        QCOMPARE(view.value("beamHalfAngle").toDouble(), 15.0);
        QVERIFY(view.value("distance").toDouble() < 2550);
        QVERIFY(view.value("detected").toBool());
    }
};

QTEST_GUILESS_MAIN(LightSensingTest)
#include "tst_lightsensing.moc"
