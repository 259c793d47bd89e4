// Robot telemetry, sensor values and the scene snapshot: exact keys for every
// platform, and the per-sensor rules against scripted sensor models.

#include "TestServices.h"
#include "world/SensorModels.h"
#include "world/SnapshotParts.h"
#include "world/World.h"
#include "world/model/FieldCodec.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace studio;

namespace {

// Sensor models that answer from a script and remember what they were asked.
class ScriptedModels : public SensorModels
{
public:
    // The three components differ, so swapped channels would show. The expected rgb in
    // sensorValues is four times these: 160, 320, 480.
    QColor seen = QColor(40, 80, 120);
    // Mutable because the overridden methods are const. The value -1 means that no distance has
    // been asked for yet.
    mutable double lastRange = -1;
    mutable QList<QJsonValue> queltaModes;

    QColor sampleColorSensor(const World &, const RobotRuntime &, const SensorDesc &) const override { return seen; }
    double lightSensorValue(const World &, const RobotRuntime &, const SensorDesc &, Light light) const override
    {
        // Two different answers let a test tell from the value alone which light was asked for.
        return light == Light::Reflected ? 42 : 7;
    }
    int legoColorId(const QColor &) const override { return 2; }
    QJsonArray colorSensorRgb(const World &, const RobotRuntime &, const SensorDesc &, bool raw) const override
    {
        // The raw and the processed answer have no number in common, so a mode that reads the
        // wrong one is noticed.
        return raw ? QJsonArray{30, 60, 90} : QJsonArray{11, 0, 0};
    }
    int colorSensorMode(const World &, const RobotRuntime &runtime, const SensorDesc &sensor) const override
    {
        // Ports count from 1 and colorModes from 0, so the port must be at least 1. A negative
        // entry means that no mode is set and is reported as mode 0.
        return runtime.colorModes[sensor.port - 1] < 0 ? 0 : runtime.colorModes[sensor.port - 1];
    }
    QJsonArray rgbToHsv(double, double, double) const override { return QJsonArray{210, 67, 47}; }
    double measureDistance(const World &, const RobotRuntime &, const SensorDesc &, double rangeMm) const override
    {
        // Only the last range is kept, so a test that checks it should have a single distance
        // sensor. The answer of 254 is exactly 10 inches.
        lastRange = rangeMm;
        return 254;
    }
    bool collides(const World &, const RobotRuntime &, const SensorDesc &) const override { return true; }
    QJsonObject sensorOptics(const World &, const RobotRuntime &, const SensorDesc &sensor) const override
    {
        // Only VEX sensors get a distance here, and 321 differs from the 254 of measureDistance(),
        // which shows where a VEX reading comes from.
        if (sensor.source.value("platform") == QJsonValue("vex"))
            return QJsonObject{{"distance", 321}};
        return {};
    }
    QJsonValue queltaSensorValue(const World &, const RobotRuntime &, int, const QString &, const QJsonValue &mode,
                                 QString *) const override
    {
        queltaModes.append(mode);
        // Only a numeric mode gets a number, ten times the mode, so the result reveals which modes
        // were asked for and in what order. A mode passed on as text gives null.
        return mode.isDouble() ? QJsonValue(mode.toInt() * 10) : QJsonValue(QJsonValue::Null);
    }
    QJsonValue readSpikeSensor(const World &, const RobotRuntime &, int port, const QString &kind, const QString &mode,
                               QString *) const override
    {
        if (kind == "color" && mode == "rgbi")
            return QJsonArray{1, 2, 3, 4};
        // The answer spells out its arguments, so a test sees the port, kind and mode that the
        // telemetry passed on. Port 4, kind distance and an empty mode give "4:distance:".
        return QString("%1:%2:%3").arg(port).arg(kind, mode);
    }
    QJsonObject arduinoInputs(const World &, int robotId) const override { return QJsonObject{{"robot", robotId}}; }
};

QSet<QString> keysOf(const QJsonObject &o)
{
    // The list is named because begin and end must belong to the same list; two calls of keys()
    // would return two.
    const QStringList k = o.keys();
    return QSet<QString>(k.begin(), k.end());
}

// These keys are expected for every platform, in addition to the keys of the robot's own
// description and the extra ones named in a row.
const QStringList kAlways = {"x",
                             "y",
                             "angle",
                             "motors",
                             "encoders",
                             "motorBusy",
                             "motorSpeeds",
                             "screenFrame",
                             "screenWidth",
                             "screenHeight",
                             "screenEncoding",
                             "soundVolume",
                             "sensorValues",
                             "watch",
                             "variables",
                             "screen",
                             "buttons",
                             "led",
                             "blocked",
                             "peer",
                             "time",
                             "mechanismAngle",
                             "tone"};

// Loads a field with this one robot and returns its telemetry. Loading replaces the whole scene,
// so references into world.robots from before the call must not be used afterwards. A robot
// without an id is looked up as 0.
QJsonObject loadOne(World &world, const QJsonObject &robot, const QJsonArray &items = {})
{
    QString error;
    const bool ok = world.loadScene(
        QJsonObject{{"width", 2000}, {"height", 2000}, {"items", items}, {"robots", QJsonArray{robot}}}, &error);
    // A failed load is only logged here; the caller's own checks on the returned telemetry have to
    // fail.
    if (!ok)
        qWarning() << error;
    return world.robotTelemetry(robot.value("id").toInt());
}

// The snapshot built from nothing kept: the document written anew from the
// model, every robot's telemetry, the movable items laid over the items.
QJsonObject freshSnapshot(const World &world)
{
    // Starting from the model and not from world.scene() keeps this result independent of any
    // document the world holds, so the two can be compared.
    QJsonObject s = writeFieldDocument(world.model());
    QJsonArray robots;
    for (const RobotRuntime &r : world.robots)
        robots.append(world.telemetry(r));
    s.insert("robots", robots);
    // The document's items are read before the insert replaces them. Only movable items are in
    // world.items; fixed ones such as walls come from the document alone.
    s.insert("items", snapshotItems(s.value("items").toArray(), world.items));
    // The world counts seconds, the snapshot milliseconds.
    s.insert("time", world.simulationTime * 1000);
    s.insert("taskResult", world.taskResult);
    return s;
}

// Items of the field below.
enum { RectItem, WallItem, CanItem, ZoneItem, BallItem };

QJsonObject changingField()
{
    // The task names its zone by the id "finish", so the zone item below must keep that id.
    QJsonObject s{{"width", 2000},
                  {"height", 1500},
                  {"fieldDirt", 20},
                  {"task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}}}};
    // The order must match the enum above, because the edits address items by index. World::items
    // holds only the movable ones, so there the can is 0 and the ball is 1.
    s.insert(
        "items",
        QJsonArray{
            QJsonObject{{"type", "rect"}, {"x", 500}, {"y", 300}, {"width", 80}, {"height", 60}, {"color", "#202020"}},
            QJsonObject{{"type", "wall"}, {"x", 900}, {"y", 200}, {"x2", 900}, {"y2", 700}, {"width", 10}},
            QJsonObject{{"type", "can"}, {"x", 700}, {"y", 600}},
            QJsonObject{{"type", "zone"}, {"id", "finish"}, {"x", 1500}, {"y", 1000}, {"width", 300}, {"height", 300}},
            QJsonObject{{"type", "ball"}, {"x", 1200}, {"y", 400}, {"radius", 25}},
        });
    // Two robots, apart and facing opposite ways, let a test change one and see that the other's
    // part of the snapshot stays right.
    QJsonObject r0 = World::defaultEv3Robot(0), r1 = World::defaultEv3Robot(1);
    r0.insert("x", 400);
    r0.insert("y", 600);
    r1.insert("x", 1300);
    r1.insert("y", 900);
    r1.insert("angle", 180);
    s.insert("robots", QJsonArray{r0, r1});
    return s;
}

} // namespace

// The first tests read the telemetry of one robot, with scripted sensor models where exact numbers
// matter. The last three compare World::snapshot() with one built independently, by
// freshSnapshot() or by a twin world, since what the world keeps between calls must never show in
// the result. Each test builds its own World, so no state passes from one to the next.
class TelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    void keysPerPlatform_data();
    void keysPerPlatform();
    void spikeDisplay();
    void queltaSound();
    void toneAndHeldItem();
    void sensorValues();
    void defaultModelsReadTheField();
    void snapshot();
    void snapshotAfterChangeEqualsFresh_data();
    void snapshotAfterChangeEqualsFresh();
    void snapshotEachStepEqualsTwinTakenOnce_data();
    void snapshotEachStepEqualsTwinTakenOnce();
};

void TelemetryTest::keysPerPlatform_data()
{
    QTest::addColumn<QJsonObject>("robot");
    // Only the keys a platform adds beyond kAlways are listed. The same list decides which nested
    // objects the test looks into.
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("motors");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("encoding");
    // No platform or controller is given, so this row also fixes the defaults: four motors and the
    // 178 wide screen.
    QTest::newRow("EV3") << QJsonObject{{"id", 0}} << QStringList() << 4 << 178 << "ev3-rows";
    QTest::newRow("NXT") << QJsonObject{{"id", 0}, {"controller", "NXT"}} << QStringList{"powerOn"} << 3 << 100
                         << "nxt-pages";
    QTest::newRow("SPIKE") << QJsonObject{{"id", 0}, {"controller", "SPIKE"}} << QStringList{"spike"} << 6 << 5
                           << "spike-led";
    QTest::newRow("Quelta") << QJsonObject{{"id", 0}, {"platform", "quelta"}, {"controller", "T2"}}
                            << QStringList{"devices", "cells", "lamps", "light_leds", "bluetooth"} << 4 << 178
                            << "ev3-rows";
    QTest::newRow("VEX") << QJsonObject{{"id", 0},
                                        {"platform", "vex"},
                                        {"controller", "IQ2"},
                                        {"sensors", QJsonArray()}}
                         << QStringList() << 12 << 178 << "ev3-rows";
    QTest::newRow("Uno") << QJsonObject{{"id", 0}, {"platform", "arduino"}, {"controller", "UNO"}}
                         << QStringList{"unoLiftAngle", "unoSensors", "mechanismState"} << 4 << 178 << "ev3-rows";
    // The car keys come from the drive type, not from the platform: this is the default robot with
    // another drive.
    QTest::newRow("EV3 car") << QJsonObject{{"id", 0}, {"drive", QJsonObject{{"type", "car"}}}} << QStringList{"car"}
                             << 4 << 178 << "ev3-rows";
}

void TelemetryTest::keysPerPlatform()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, extra);
    QFETCH(int, motors);
    QFETCH(int, width);
    QFETCH(QString, encoding);
    Services services = testServices();
    // The scripted models must be in the services before the World is built from them.
    services.sensorModels = std::make_shared<ScriptedModels>();
    World world(services);
    const QJsonObject t = loadOne(world, robot);
    QVERIFY(!t.isEmpty());
    // The telemetry repeats the keys of the robot's description, so these are taken from the
    // loaded robot and not from the row, which leaves out defaults.
    QSet<QString> expected = keysOf(world.robot(0));
    for (const QString &k : kAlways + extra)
        expected.insert(k);
    // Comparing whole sets catches a key too many as well as a missing one. A key added to the
    // telemetry therefore has to be added to kAlways or to a row.
    QCOMPARE(keysOf(t), expected);
    QCOMPARE(t.value("motors").toArray().size(), motors);
    QCOMPARE(t.value("encoders").toArray().size(), motors);
    QCOMPARE(t.value("screenWidth").toInt(), width);
    QCOMPARE(t.value("screenEncoding").toString(), encoding);
    // The outer parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    QCOMPARE(keysOf(t.value("tone").toObject()),
             (QSet<QString>{"active", "frequency", "volume", "until", "path", "serial"}));
    if (extra.contains("spike"))
        QCOMPARE(keysOf(t.value("spike").toObject()), (QSet<QString>{"display", "displayText", "displayOrientation",
                                                                     "statusLight", "sensorOutputs", "yaw"}));
    if (extra.contains("bluetooth"))
        QCOMPARE(keysOf(t.value("bluetooth").toObject()), (QSet<QString>{"connected", "peer", "sent", "received"}));
    if (extra.contains("car"))
        QCOMPARE(keysOf(t.value("car").toObject()),
                 (QSet<QString>{"steering", "speed", "yaw", "steeringBlocked", "differential", "wheelAngles",
                                "wheelSpeeds", "slip"}));
    if (extra.contains("mechanismState"))
        QCOMPARE(keysOf(t.value("mechanismState").toObject()),
                 (QSet<QString>{"angle", "held", "blocked", "type", "actualOpening", "minimumOpening", "jointLimit"}));
    // An unknown id gives an empty object, not an error.
    QCOMPARE(world.robotTelemetry(99), QJsonObject());
}

void TelemetryTest::spikeDisplay()
{
    World world(testServices());
    loadOne(world, QJsonObject{{"id", 0}, {"controller", "SPIKE"}});
    // The reference stays valid because no scene is loaded after this point in the test.
    RobotRuntime &r = world.robots[0];
    r.display[0] = 100;
    // The index is row times 5 plus column, so (4,4) is 4 * 5 + 4 = 24. Each further turn moves
    // the lit corner on by one, clockwise.
    const int expected[4] = {0, 4, 24, 20}; // (0,0) → (0,4) → (4,4) → (4,0)
    for (int turns = 0; turns < 4; ++turns) {
        r.displayOrientation = turns;
        const QJsonArray d = world.telemetry(r).value("spike").toObject().value("display").toArray();
        QCOMPARE(d.size(), 25);
        // All 25 pixels are compared, so a second lit pixel fails as well as a misplaced one.
        for (int i = 0; i < 25; ++i)
            QCOMPARE(d.at(i).toInt(), i == expected[turns] ? 100 : 0);
    }
    // A stored display of 24 entries must still come out as 25 numbers, so that a reader can rely
    // on the 5 by 5 layout.
    r.display.removeLast();
    const QJsonArray zeros = world.telemetry(r).value("spike").toObject().value("display").toArray();
    QCOMPARE(zeros.size(), 25);
    QCOMPARE(zeros.at(0).toInt(), 0);
    // The angle is changed without a simulation step, so the yaw has to be worked out when the
    // telemetry is read.
    r.angle = 50;
    QCOMPARE(world.telemetry(r).value("spike").toObject().value("yaw").toDouble(), 50.0);
}

void TelemetryTest::queltaSound()
{
    World world(testServices());
    loadOne(world, QJsonObject{{"id", 0}, {"platform", "quelta"}});
    world.advance(1);
    RobotRuntime &r = world.robots[0];
    // The time is set after the step, which would otherwise move it on. At 10, the end times 12
    // and 9 used below lie on either side of now.
    world.simulationTime = 10;
    // Each call builds new telemetry, so the checks see the devices as they are at that moment.
    auto channels = [&] { return world.telemetry(r).value("devices").toObject().value("sound").toObject(); };
    // The values are end times in seconds. A null has no end and goes on sounding, 12 is still to
    // come, and 9 has passed, which leaves beep and mp3.
    r.devices.insert("soundChannels", QJsonObject{{"beep", QJsonValue::Null}, {"mp3", 12}, {"tone", 9}});
    QCOMPARE(channels().value("channels").toArray(), (QJsonArray{"beep", "mp3"}));
    QCOMPARE(channels().value("active").toBool(), true);
    // At volume 0 the channel with an end time drops out, while the one with null stays.
    r.devices.insert("volume", 0);
    QCOMPARE(channels().value("channels").toArray(), (QJsonArray{"beep"}));
    // Once its end time has passed, a channel no longer counts, even though its entry is still
    // stored: the list is empty and active is false.
    r.devices.insert("soundChannels", QJsonObject{{"tone", 9}});
    QCOMPARE(channels().value("channels").toArray(), QJsonArray());
    QCOMPARE(channels().value("active").toBool(), false);
}

void TelemetryTest::toneAndHeldItem()
{
    World world(testServices());
    const QJsonArray items{QJsonObject{{"type", "can"}, {"x", 10}, {"y", 10}},
                           QJsonObject{{"type", "ball"}, {"x", 20}, {"y", 20}}};
    // The robot has id 3 but stands at index 0, so mixing up id and index in heldBy would show.
    loadOne(world, QJsonObject{{"id", 3}, {"mechanism", QJsonObject{{"type", "gripper"}}}}, items);
    RobotRuntime &r = world.robots[0];
    world.simulationTime = 2;
    // A tone that ends exactly now is already over: active needs an end later than the current
    // time. The end is reported in milliseconds, 2 s as 2000.
    r.toneUntil = 2;
    QJsonObject tone = world.telemetry(r).value("tone").toObject();
    QCOMPARE(tone.value("active").toBool(), false);
    QCOMPARE(tone.value("until").toDouble(), 2000.0);
    r.toneUntil = 2.5;
    QCOMPARE(world.telemetry(r).value("tone").toObject().value("active").toBool(), true);
    // -1 stands for an empty gripper, because 0 is a valid item index.
    QCOMPARE(world.telemetry(r).value("mechanismState").toObject().value("held").toInt(), -1);
    world.items[1].heldBy = 3;
    // Item 1 was marked before item 0, yet 0 is expected: the first held item in list order
    // counts, not the one taken first.
    world.items[0].heldBy = 3;
    QCOMPARE(world.telemetry(r).value("mechanismState").toObject().value("held").toInt(), 0);
    // The key is left out while both wheels are clean. Once one of them has dirt, both values are
    // given, the clean one as 0.
    QVERIFY(!world.telemetry(r).contains("wheelDirt"));
    r.wheelDirt[1] = 0.1;
    QCOMPARE(world.telemetry(r).value("wheelDirt").toArray(), (QJsonArray{0, 0.1}));
    QCOMPARE(world.telemetry(r).value("time").toDouble(), 2000.0);
    QCOMPARE(world.telemetry(r).value("x").toDouble(), r.position.x());
}

void TelemetryTest::sensorValues()
{
    // The test keeps its own pointer to the models so that it can read back what the telemetry
    // asked them.
    auto models = std::make_shared<ScriptedModels>();
    Services services = testServices();
    services.sensorModels = models;
    World world(services);
    const QJsonArray ev3Sensors{
        QJsonObject{{"port", 1}, {"type", "color"}},
        QJsonObject{{"port", 2},
                    {"type", "ultrasonic"},
                    {"mode", "distanceInches"},
                    {"settings", QJsonObject{{"maxDistance", 100}}}},
        QJsonObject{{"port", 3}, {"type", "gyro"}, {"name", "heading"}},
        QJsonObject{{"port", 4}, {"type", "touch"}},
    };
    QJsonObject t = loadOne(world, QJsonObject{{"id", 0}, {"angle", 30}, {"sensors", ev3Sensors}});
    QJsonObject v = t.value("sensorValues").toObject();
    QCOMPARE(keysOf(v), (QSet<QString>{"1", "2", "3", "4"}));
    // The sensor names no mode, so this is the default for a colour sensor, and the 42 below is
    // the scripted reflected light.
    QCOMPARE(v.value("1").toObject().value("mode").toString(), QString("reflected"));
    QCOMPARE(v.value("1").toObject().value("value").toDouble(), 42.0);
    QCOMPARE(v.value("1").toObject().value("rgb").toArray(), (QJsonArray{160, 320, 480}));
    // The setting 100 reaches the model as 1000, so it is taken as centimetres and turned into
    // millimetres, although the sensor's own mode is inches.
    QCOMPARE(models->lastRange, 1000.0);
    // The scripted 254 mm is converted by the sensor's mode: 254 / 25.4 = 10 inches.
    QCOMPARE(v.value("2").toObject().value("value").toDouble(), 10.0);
    QCOMPARE(v.value("3").toObject().value("value").toDouble(), 30.0);
    QCOMPARE(v.value("3").toObject().value("name").toString(), QString("heading"));
    QCOMPARE(v.value("4").toObject().value("value").toInt(), 1);
    // Contact alone makes the value 1 but adds no bump.
    QCOMPARE(v.value("4").toObject().value("bumps").toInt(), 0);
    // The array counts from 0, so this is port 1. The mode set at run time replaces the default
    // reflected reading, and the result is a single number drawn from the raw triple 30, 60, 90.
    world.robots[0].colorModes[0] = 4;
    QCOMPARE(world.telemetry(world.robots[0])
                 .value("sensorValues")
                 .toObject()
                 .value("1")
                 .toObject()
                 .value("value")
                 .toDouble(),
             60.0);
    // This mode reads the processed triple instead, whose first number is 11.
    world.robots[0].colorModes[0] = 3;
    QCOMPARE(
        world.telemetry(world.robots[0]).value("sensorValues").toObject().value("1").toObject().value("value").toInt(),
        11);

    const QJsonArray nxtSensors{
        QJsonObject{{"port", 1},
                    {"type", "nxt_servo"},
                    {"settings", QJsonObject{{"simulationValues", QJsonArray{1000, 2000}}}}},
        QJsonObject{
            {"port", 2},
            {"type", "irseeker"},
            {"settings", QJsonObject{{"simulationDirection", 12}, {"simulationStrengths", QJsonArray{300, -5}}}}},
        QJsonObject{{"port", 3}, {"type", "compass"}},
        QJsonObject{{"port", 4},
                    {"type", "nxt_i2c"},
                    {"settings", QJsonObject{{"simulationValues", QJsonArray{1, 2}}, {"i2cFormat", "u16le"}}}},
    };
    t = loadOne(world, QJsonObject{{"id", 0}, {"controller", "NXT"}, {"angle", -30}, {"sensors", nxtSensors}});
    v = t.value("sensorValues").toObject();
    // The two configured values come first, and the list is filled up to eight with 1500.
    QCOMPARE(v.value("1").toObject().value("value").toArray(),
             (QJsonArray{1000, 2000, 1500, 1500, 1500, 1500, 1500, 1500}));
    // Here the index is the port itself, unlike colorModes. The two registers form one number with
    // the low byte first: 220 + 5 * 256 = 1500, which takes the place of the configured 1000.
    world.robots[0].i2cRegisters[1][66] = 220;
    world.robots[0].i2cRegisters[1][67] = 5;
    QCOMPARE(world.telemetry(world.robots[0])
                 .value("sensorValues")
                 .toObject()
                 .value("1")
                 .toObject()
                 .value("value")
                 .toArray()
                 .at(0)
                 .toInt(),
             1500);
    // The first number is the direction, limited from 12 to 9. The strengths are limited to 0 to
    // 255, so 300 becomes 255 and -5 becomes 0, and zeros fill the list up to five strengths.
    QCOMPARE(v.value("2").toObject().value("value").toArray(), (QJsonArray{9, 255, 0, 0, 0, 0}));
    QCOMPARE(v.value("2").toObject().value("simulationOnly").toBool(), true);
    // The heading is brought into the range from 0 up to 360: -30 + 360 = 330.
    QCOMPARE(v.value("3").toObject().value("value").toDouble(), 330.0);
    // The two configured bytes are joined with the low byte first: 1 + 2 * 256 = 513. The bytes as
    // given stay readable under configuredValues.
    QCOMPARE(v.value("4").toObject().value("value").toArray(), (QJsonArray{513}));
    QCOMPARE(v.value("4").toObject().value("configuredValues").toArray(), (QJsonArray{1, 2}));

    const QJsonArray spikeSensors{
        QJsonObject{{"port", 3}, {"type", "color"}, {"mode", "rgb"}},
        QJsonObject{{"port", 4}, {"type", "gyro"}, {"mode", "angle"}},
        QJsonObject{{"port", 5}, {"type", "ultrasonic"}},
    };
    t = loadOne(
        world,
        QJsonObject{
            {"id", 0}, {"controller", "SPIKE"}, {"leftPort", "A"}, {"rightPort", "B"}, {"sensors", spikeSensors}});
    v = t.value("sensorValues").toObject();
    // The configured rgb is reported and read as rgbi, so the value has four numbers.
    QCOMPARE(v.value("3").toObject().value("mode").toString(), QString("rgbi"));
    QCOMPARE(v.value("3").toObject().value("value").toArray(), (QJsonArray{1, 2, 3, 4}));
    // The text says that the SPIKE controller does not support this sensor. The entry keeps its
    // configured mode but has no value, so a reader must check for the error first.
    QCOMPARE(v.value("4").toObject().value("error").toString(),
             QString("Этот датчик не поддерживается контроллером SPIKE."));
    QCOMPARE(v.value("4").toObject().value("mode").toString(), QString("angle"));
    QVERIFY(!v.value("4").toObject().contains("value"));
    // Port 5 reaches the model as 4, counted from 0, and the ultrasonic sensor is asked for under
    // the kind distance with an empty mode.
    QCOMPARE(v.value("5").toObject().value("value").toString(), QString("4:distance:"));
    QCOMPARE(v.value("5").toObject().value("unit").toString(), QString("мм"));

    const QJsonArray queltaSensors{
        QJsonObject{{"port", 1}, {"type", "color"}, {"mode", "rgb"}},
        QJsonObject{{"port", 2}, {"type", "color"}, {"mode", "2"}},
        QJsonObject{{"port", 3}, {"type", "gyro"}, {"mode", "1"}},
    };
    models->queltaModes.clear();
    t = loadOne(world, QJsonObject{{"id", 0}, {"platform", "quelta"}, {"sensors", queltaSensors}});
    v = t.value("sensorValues").toObject();
    // The script answers ten times the mode, so this shows three readings, in modes 2, 1 and 3,
    // joined into one rgb value.
    QCOMPARE(v.value("1").toObject().value("value").toArray(), (QJsonArray{20, 10, 30}));
    // The mode is stored as the text "2" but must reach the model as a number, or the script would
    // answer null.
    QCOMPARE(v.value("2").toObject().value("value").toInt(), 20);
    // For the gyro the same kind of text is not turned into a number, so the scripted null comes
    // through as the value.
    QVERIFY(v.value("3").toObject().value("value").isNull());
    QVERIFY(!v.value("1").toObject().contains("mode"));

    const QJsonArray vexSensors{QJsonObject{{"port", 7}, {"type", "ultrasonic"}}};
    t = loadOne(world, QJsonObject{{"id", 0}, {"platform", "vex"}, {"controller", "IQ2"}, {"sensors", vexSensors}});
    const QJsonObject laser = t.value("sensorValues").toObject().value("7").toObject();
    // The reading comes from the optics, 321, and not from measureDistance(), which would give
    // 254.
    QCOMPARE(laser.value("value").toInt(), 321);
    QCOMPARE(laser.value("mode").toString(), QString("distanceMm"));
    QCOMPARE(laser.value("unit").toString(), QString("мм"));
    QCOMPARE(laser.value("optical").toObject(), (QJsonObject{{"distance", 321}}));

    t = loadOne(world, QJsonObject{{"id", 0}, {"controller", "NXT"}});
    // A robot described without sensors has none: no default set is filled in.
    QCOMPARE(t.value("sensorValues").toObject(), QJsonObject());
}

void TelemetryTest::defaultModelsReadTheField()
{
    // The default robot faces +x; its ultrasonic sensor (port 2) sits 90 mm
    // ahead of the centre. A wall 200 mm in front of the sensor.
    World world(testServices());
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 500);
    robot.insert("y", 1000);
    loadOne(world, robot);
    // The first load serves only to learn where the sensor sits. This reference ends with the
    // second load, which is why the robot is looked up again below.
    const RobotRuntime &probe = *world.findRobot(0);
    const SensorDesc &sonar = world.descOf(probe).sensors.at(1);
    // The wall is placed from the sensor's position and not from the robot's centre, so the
    // expected distance is 200 whatever the mounting offset.
    const double wallX = world.sensorPosition(probe, sonar).x() + 200;
    const QJsonArray wall{QJsonObject{{"type", "wall"}, {"x", wallX}, {"y", 0}, {"width", 40}, {"height", 2000}}};
    const QJsonObject t = loadOne(world, robot, wall);
    const RobotRuntime &r = *world.findRobot(0);
    const double measured = world.measureDistance(r, world.descOf(r).sensors.at(1), 2550);
    QVERIFY2(std::abs(measured - 200) < 1, qPrintable(QString::number(measured)));

    const QJsonObject v = t.value("sensorValues").toObject();
    QCOMPARE(v.size(), 4);
    // With the real models every sensor of the default robot must give a value; the message names
    // the port that does not.
    for (auto it = v.begin(); it != v.end(); ++it)
        QVERIFY2(!it.value().toObject().value("value").isNull(), qPrintable(it.key()));
    QCOMPARE(v.value("2").toObject().value("value").toDouble(), measured / 10); // centimetres
    const QJsonObject color = v.value("1").toObject();
    // The last argument false selects reflected light, to match the key that is read.
    QCOMPARE(color.value("reflected").toDouble(), world.lightSensorValue(r, world.descOf(r).sensors.at(0), false));
    QCOMPARE(v.value("4").toObject().value("value").toInt(), 0); // nothing at the bumper
    // The optics give the distance in millimetres whatever the mode, so there is no division by 10
    // here.
    QCOMPARE(v.value("2").toObject().value("optical").toObject().value("distance").toDouble(), measured);
}

void TelemetryTest::snapshot()
{
    const QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 1500}, {"y", 1500}, {"width", 10}, {"height", 10}},
        QJsonObject{{"type", "can"},
                    {"id", "course-0"},
                    {"role", "obstacle"},
                    {"x", 300},
                    {"y", 300},
                    {"motion", QJsonObject{{"min", 0}, {"max", 10}, {"speed", 5}}}},
        QJsonObject{{"type", "ball"}, {"x", 100}, {"y", 100}, {"radius", 12}},
    };
    Services services = testServices();
    // The world gets its judge from this factory. The judge writes a fixed result, so finding that
    // result in the snapshot shows that it ran during advance().
    services.judgeFactory = [] {
        return Services::Judge([](World &w) { w.taskResult = QJsonObject{{"status", "x"}}; });
    };
    World world(services);
    QVERIFY(world.loadScene(
        QJsonObject{{"width", 2000},
                    {"height", 2000},
                    {"items", items},
                    {"courseRules", QJsonObject{{"type", "travelSenior"}}},
                    {"robots", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}, {"x", 900}}}}}));
    world.advance(0.25);
    // Only the can and the ball are movable. The wall is not in this list, so index 0 here is
    // index 1 in the scene.
    QCOMPARE(world.items.size(), 2);
    // The live values are set after the step, so that the simulation cannot change them before the
    // snapshot is taken.
    world.items[0].inactive = true;
    world.items[0].heldBy = 2;
    world.items[0].velocity = QPointF(3, 4);
    const QJsonObject s = world.snapshot();
    QSet<QString> expected = keysOf(world.scene());
    // The snapshot has the scene's keys and just these two more; robots and items replace the
    // scene's entries under the same names.
    expected << "time"
             << "taskResult";
    QCOMPARE(keysOf(s), expected);
    QCOMPARE(s.value("time").toDouble(), 250.0);
    QCOMPARE(s.value("taskResult").toObject(), (QJsonObject{{"status", "x"}}));
    const QJsonArray robots = s.value("robots").toArray();
    QCOMPARE(robots.size(), 2);
    QCOMPARE(robots.at(0).toObject(), world.telemetry(world.robots[0]));
    QCOMPARE(robots.at(1).toObject().value("id").toInt(), 2);
    const QJsonArray out = s.value("items").toArray();
    // The wall has no live state, so it must come out exactly as it was given.
    QCOMPARE(out.at(0).toObject(), items.at(0).toObject());
    QSet<QString> obstacleKeys = keysOf(items.at(1).toObject());
    // The first four keys are live state that a movable item gets. Radius and appearance are added
    // because this can gives neither; the expected values are 80 and a smooth cylinder.
    obstacleKeys << "heldBy"
                 << "vx"
                 << "vy"
                 << "inactive"
                 << "radius"
                 << "appearance";
    QCOMPARE(keysOf(out.at(1).toObject()), obstacleKeys);
    QCOMPARE(out.at(1).toObject().value("radius").toDouble(), 80.0);
    QCOMPARE(out.at(1).toObject().value("appearance").toString(), QString("smooth-cylinder"));
    QCOMPARE(out.at(1).toObject().value("inactive").toBool(), true);
    QCOMPARE(out.at(1).toObject().value("vy").toDouble(), 4.0);
    QSet<QString> ballKeys = keysOf(items.at(2).toObject());
    // The ball has its own radius, so only the four live keys are added.
    ballKeys << "heldBy"
             << "vx"
             << "vy"
             << "inactive";
    QCOMPARE(keysOf(out.at(2).toObject()), ballKeys);
    QCOMPARE(out.at(2).toObject().value("radius").toDouble(), 12.0); // stored radius stays
    // A reset must clear the live state set by hand above and return the time to 0.
    world.reset();
    QCOMPARE(world.snapshot().value("items").toArray().at(1).toObject().value("inactive").toBool(), false);
    QCOMPARE(world.snapshot().value("time").toDouble(), 0.0);
}

void TelemetryTest::snapshotAfterChangeEqualsFresh_data()
{
    QTest::addColumn<QString>("change");
    // Whether the caller still holds the snapshot from before the change.
    QTest::addColumn<bool>("held");
    // Each change gets two rows, because a snapshot still in use shares its data with the world,
    // while one that was dropped leaves the world free to write in place. "nothing" matches no
    // branch below and tests a plain second read.
    for (const char *change : {"robot moved", "robots driven", "item moved", "item colour", "can edited", "can pushed",
                               "can held and out of play", "ball reset", "dirt", "task replaced", "task judged",
                               "zone then robot pose", "two item edits", "item added", "item removed", "nothing"}) {
        QTest::addRow("%s", change) << QString(change) << false;
        QTest::addRow("%s, held", change) << QString(change) << true;
    }
}

void TelemetryTest::snapshotAfterChangeEqualsFresh()
{
    QFETCH(QString, change);
    QFETCH(bool, held);
    World world(testServices());
    QVERIFY(world.loadScene(changingField()));
    // Both motors run at the same power, so the robots are under way and the live poses differ
    // from those in the document.
    for (RobotRuntime &r : world.robots)
        r.motors[1].power = r.motors[2].power = 30;
    world.advance(0.2);
    // This first read also gives the world something to keep, which the change below must then
    // bring up to date.
    QCOMPARE(world.snapshot(), freshSnapshot(world));
    QJsonObject before = world.snapshot();
    // The expected value is built anew and not copied from before: a copy would share its data and
    // so could not reveal a later change.
    const QJsonObject beforeValue = freshSnapshot(world);
    // Dropping the snapshot here gives up the caller's share of its data before the change is
    // made.
    if (!held)
        before = QJsonObject();

    // The live pose is written directly, without an edit, so no change is announced to the world
    // and the snapshot has to read the pose itself.
    if (change == "robot moved") {
        world.robots[1].position += QPointF(40, -25);
        world.robots[1].angle += 15;
    } else if (change == "robots driven") {
        world.advance(0.1);
    } else if (change == "item moved") {
        QVERIFY(world.apply(FieldEdit::moveItem(RectItem, {15, 5})).ok);
    } else if (change == "item colour") {
        QVERIFY(world.apply(FieldEdit::setItemProperty(RectItem, "color", "#ffffff")).ok);
    } else if (change == "can edited") {
        // The can is movable, so this edit concerns both the document's item and its entry in
        // world.items.
        QVERIFY(world.apply(FieldEdit::moveItem(CanItem, {-30, 20})).ok);
    } else if (change == "can pushed") {
        // Only the live can moves; the document keeps its old place, and the overlay has to bring
        // in the new one.
        world.items[0].position += QPointF(12, 3);
        world.items[0].velocity = QPointF(1, -2);
    } else if (change == "can held and out of play") {
        world.items[0].heldBy = 1;
        world.items[1].inactive = true;
    } else if (change == "ball reset") {
        world.items[1].position += QPointF(5, 5);
        // After the reset the ball's shift must be gone from the snapshot too.
        world.reset();
    } else if (change == "dirt") {
        world.setFieldDirt(60);
    } else if (change == "task replaced") {
        // The whole scene goes back in with only the task changed, which takes another route than
        // a single edit.
        QJsonObject scene = world.scene();
        scene.insert("task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}, {"timeLimit", 30}});
        QVERIFY(world.updateScene(scene));
    } else if (change == "task judged") {
        // The result is not part of the scene, so no document change accompanies it.
        world.taskResult = QJsonObject{{"status", "finished"}, {"robot", 1}};
    } else if (change == "zone then robot pose") {
        // Two edits follow each other with no snapshot in between, so the second must not hide the
        // first.
        QVERIFY(world.apply(FieldEdit::moveItem(ZoneItem, {-100, 0})).ok);
        QVERIFY(world.apply(FieldEdit::setRobotPose(0, {450, 650}, 10)).ok);
    } else if (change == "two item edits") {
        QVERIFY(world.apply(FieldEdit::moveItem(RectItem, {15, 5})).ok);
        QVERIFY(world.apply(FieldEdit::moveItem(WallItem, {0, 40})).ok);
    } else if (change == "item added") {
        // Adding at index 0 shifts all the other items, so anything kept by index would now point
        // to the wrong one.
        QVERIFY(world.apply(FieldEdit::addItem(QJsonObject{{"type", "can"}, {"x", 300}, {"y", 300}}, 0)).ok);
    } else if (change == "item removed") {
        // The zone and the ball move down by one in the document, and the ball becomes the first
        // movable item.
        QVERIFY(world.apply(FieldEdit::removeItem(CanItem)).ok);
    }

    // Checked before the snapshot, so a stale document is reported as such and not as a fault in
    // the overlay.
    QCOMPARE(world.scene(), writeFieldDocument(world.model()));
    QCOMPARE(world.snapshot(), freshSnapshot(world));
    // Asked again with nothing changed in between.
    QCOMPARE(world.snapshot(), freshSnapshot(world));
    // A snapshot taken before is the caller's own: no later change shows in it.
    if (held)
        QCOMPARE(before, beforeValue);
}

void TelemetryTest::snapshotEachStepEqualsTwinTakenOnce_data()
{
    QTest::addColumn<QString>("change");
    // Every change is made at fixed steps, so two worlds that start alike must stay alike, apart
    // from whatever reading them leaves behind.
    for (const char *change : {"driving", "paused", "sensor modes", "colour mode", "touch bumps", "gyro zeroed",
                               "variables", "item moved", "can pushed", "robot added", "robot removed",
                               "robots reordered", "other sensors", "robot renamed", "pose set", "dirt"})
        QTest::addRow("%s", change) << QString(change);
}

// One world is read every step, its twin only at the end: what the first
// keeps from step to step must come out as the twin's first snapshot.
void TelemetryTest::snapshotEachStepEqualsTwinTakenOnce()
{
    QFETCH(QString, change);
    // The id 5 differs from the index 1 at which this robot is added, so the two cannot be
    // confused unnoticed.
    QJsonObject other = World::defaultEv3Robot(5);
    other.insert("x", 800);
    other.insert("y", 300);
    auto sensorAt = [](int port, const char *type, double x, const char *mode = nullptr) {
        QJsonObject o{{"port", port}, {"type", type}, {"x", x}, {"y", 10}, {"angle", 0}};
        // Without a mode the key is left out altogether, so the sensor falls back to its default.
        if (mode)
            o.insert("mode", mode);
        return o;
    };
    // The replacement has the same id 0 but another pose and other sensors on the same four ports,
    // so readings kept by id or port would be wrong for it.
    QJsonObject otherSensors = World::defaultEv3Robot(0);
    otherSensors.insert("x", 450);
    otherSensors.insert("y", 620);
    otherSensors.insert("sensors", QJsonArray{sensorAt(1, "light", 70), sensorAt(2, "ir", 90, "proximity"),
                                              sensorAt(3, "compass", 0), sensorAt(4, "nxt_color", 60, "rgb")});
    // Makes step k in one world. It depends only on k, the row's change and the world itself, so
    // calling it for both worlds keeps them in step.
    auto step = [&](World &w, int k) {
        for (RobotRuntime &r : w.robots) {
            r.motors[1].power = 20 + 10 * k;
            // In "driving" this power falls from 40 to 15 over the six steps while the other rises
            // from 20 to 70, so the robots turn in a changing curve.
            r.motors[2].power = change == "driving" ? 40 - 5 * k : 30;
        }
        // When paused, only step 0 moves time on. The later snapshots are then taken at the same
        // simulation time, though the motor powers still change.
        if (change != "paused" || k == 0)
            w.advance(0.05);
        // The reference is taken anew on each call, because the edits below may move or remove
        // robots. No branch uses it after such an edit.
        RobotRuntime &first = w.robots[0];
        if (change == "sensor modes") {
            // The mode changes on every step while the sensor stays the same, so a value worked
            // out for the previous mode must not be used again. Keys here are port numbers.
            first.sensorModes[2] = k % 2 ? "distanceInches" : "distanceCm";
            first.sensorModes[3] = k % 2 ? "rate" : "angle";
        } else if (change == "colour mode") {
            // The modes run 0, 1, 2, 3, 4 and then 0 again, so the last step returns to a mode
            // already used.
            first.colorModes[0] = k % 5;
        } else if (change == "touch bumps") {
            // The bump count is indexed from 0 and the mode by port, so both lines concern port 4.
            first.touchBumps[3] = k;
            first.sensorModes[4] = "bump";
        } else if (change == "gyro zeroed") {
            // The zero follows the angle on every step, so the reading changes for a reason other
            // than the robot's motion.
            first.gyroZero[2] = first.angle;
        } else if (change == "variables") {
            first.variables.insert("n", k);
        } else if (change == "item moved" && k % 2) {
            // The item moves on steps 1, 3 and 5 only, so steps with a changed document alternate
            // with steps that leave it alone.
            QVERIFY(w.apply(FieldEdit::moveItem(RectItem, {15, 5})).ok);
        } else if (change == "can pushed") {
            // The can goes from x = 380 to 430 along y = 600, around (400, 600) where robot 0
            // starts, so robot 0's sensor readings may change along with the item.
            w.items[0].position = QPointF(380 + 10 * k, 600);
        } else if (change == "robot added" && k == 2) {
            // From step 2 on the former robot 1 stands at index 2, so anything kept by index no
            // longer fits.
            QVERIFY(w.apply(FieldEdit::addRobot(other, 1)).ok);
        } else if (change == "robot removed" && k == 2) {
            // After this, index 0 holds the other robot, which the remaining steps go on with.
            QVERIFY(w.apply(FieldEdit::removeRobot(0)).ok);
        } else if (change == "robots reordered" && k == 2) {
            // The description is copied first, because the removal takes it out of the list.
            // Adding it without an index puts the robot back in, now behind the other.
            const QJsonObject moved = w.robots[0].robot;
            QVERIFY(w.apply(FieldEdit::removeRobot(0)).ok);
            QVERIFY(w.apply(FieldEdit::addRobot(moved)).ok);
        } else if (change == "other sensors" && k == 2) {
            QVERIFY(w.apply(FieldEdit::replaceRobot(0, otherSensors)).ok);
        } else if (change == "robot renamed" && k == 3) {
            // The change comes one step later than in the other rows and touches only the
            // description, not what the robot does.
            QVERIFY(w.apply(FieldEdit::setRobotProperty(1, "name", "renamed")).ok);
        } else if (change == "pose set") {
            // The pose is set after the step's motion and so overrides it: x goes from 1000 to
            // 1150 and the angle from 0 to 225.
            QVERIFY(w.apply(FieldEdit::setRobotPose(1, {1000 + 30.0 * k, 900}, 45 * k)).ok);
        } else if (change == "dirt") {
            w.setFieldDirt(10 * k);
        }
    };
    World read(testServices()), twin(testServices());
    QVERIFY(read.loadScene(changingField()));
    QVERIFY(twin.loadScene(changingField()));
    for (int k = 0; k < 6; ++k) {
        step(read, k);
        step(twin, k);
        // The result is dropped on purpose: the call alone makes this world keep whatever it
        // carries over to the next step.
        read.snapshot();
    }
    // The robot lists must be equally long before they are compared index by index.
    QCOMPARE(read.robots.size(), twin.robots.size());
    const QJsonObject kept = read.snapshot();
    const QJsonObject once = twin.snapshot();
    // Comparing the robots one at a time points to the robot that differs; the comparison of the
    // whole snapshots then covers the rest.
    for (qsizetype i = 0; i < once.value("robots").toArray().size(); ++i)
        QCOMPARE(kept.value("robots").toArray().at(i).toObject(), once.value("robots").toArray().at(i).toObject());
    QCOMPARE(kept, once);
    // Equal twins could still share one error, so the result is also held against a snapshot built
    // from nothing kept.
    QCOMPARE(kept, freshSnapshot(read));
}

// No window is needed, so the test runs on a plain core application, even without a display.
QTEST_GUILESS_MAIN(TelemetryTest)
#include "tst_telemetry.moc"
