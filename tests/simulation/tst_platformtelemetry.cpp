// Every platform's robots with each sensor kind: the telemetry has no null
// reading and each reading equals what the matching command answers at the
// same model time; one motor model turns every platform's motors.

#include "PlatformFixture.h"

#include <QTest>

using namespace studio;
using namespace platform;

namespace {

// Builds robots of several platforms in one World and compares the telemetry, the answers of the
// platform commands and the motor state inside the runtime. The comparing tests call loadScene,
// reset and advance in that order, then read telemetry and commands without a further advance, so
// both describe the same model time. The helpers here make two robots whose sensors cover twelve
// kinds, on ports that the later checks count through. The last test uses a world of its own that
// has no command set.
QJsonObject quelta(int id)
{
    QJsonObject r = queltaRobot(id, "T3");
    QJsonArray sensors;
    const char *types[] = {"light", "color", "line", "gyro", "sonar", "laser", "ir", "touch"};
    // Ports run from 1 while the index runs from 0. The first four sensors look down, the rest
    // forward: index 4, for example, is "sonar" on port 5 at y = 5, looking forward.
    for (int i = 0; i < 8; ++i)
        sensors.append(QJsonObject{{"port", i + 1},
                                   {"type", types[i]},
                                   {"x", 60},
                                   {"y", -35 + 10 * i},
                                   {"direction", i >= 4 ? "forward" : "down"}});
    r.insert("sensors", sensors);
    return r;
}

// Replaces the sensors of the base robot. The value 12 on port 3 and the simulationValue 55 on
// port 4 are matched literally at the end of readingsEqualCommands, so change them together.
QJsonObject queltaModules(int id)
{
    QJsonObject r = queltaRobot(id, "T2");
    r.insert("sensors",
             QJsonArray{QJsonObject{{"port", 1}, {"type", "led"}, {"x", 0}, {"y", 0}},
                        QJsonObject{{"port", 2}, {"type", "eye"}, {"x", 60}, {"y", 0}, {"direction", "forward"}},
                        QJsonObject{{"port", 3}, {"type", "nfc"}, {"x", 0}, {"y", 0}, {"value", 12}},
                        QJsonObject{{"port", 4},
                                    {"type", "sound"},
                                    {"x", 0},
                                    {"y", 0},
                                    {"settings", QJsonObject{{"simulationValue", 55}}}}});
    return r;
}

// Walls and coloured patches so that the readings are not all trivial.
QJsonArray field()
{
    return {QJsonObject{{"type", "wall"}, {"x", 2600}, {"y", 0}, {"width", 20}, {"height", 2000}},
            QJsonObject{{"type", "rect"}, {"x", 0}, {"y", 0}, {"width", 3000}, {"height", 400}, {"fill", "#204080"}},
            QJsonObject{{"type", "line"}, {"x", 0}, {"y", 1000}, {"x2", 3000}, {"y2", 1000}, {"width", 20}}};
}

} // namespace

class PlatformTelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noNullReading_data();
    void noNullReading();
    void readingsEqualCommands();
    void oneMotorModel();
    void worldWithoutCommandSet();

private:
    // Replaced by init() before each test function and each data row, so a loaded scene or a
    // running motor never carries over to the next.
    std::unique_ptr<World> world;
};

void PlatformTelemetryTest::init()
{
    world = std::make_unique<World>(services());
}

void PlatformTelemetryTest::noNullReading_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::newRow("EV3") << World::defaultEv3Robot(1);
    QTest::newRow("SPIKE") << spikeRobot(1);
    QTest::newRow("VEX IQ 2") << vexRobot(1);
    QTest::newRow("VEX IQ 1") << with(vexStandardRobot("IQ1", 1), {{"id", 1}, {"x", 900}, {"y", 1000}});
    QTest::newRow("Quelta sensors") << quelta(1);
    QTest::newRow("Quelta modules") << queltaModules(1);
}

void PlatformTelemetryTest::noNullReading()
{
    QFETCH(QJsonObject, robot);
    // The three angles turn the sensors to other parts of the field. The same world is loaded
    // again each time, so this also covers loading a scene over an earlier one.
    for (const double angle : {0.0, 37.0, 90.0}) {
        QString error;
        QVERIFY2(world->loadScene(scene({with(robot, {{"angle", angle}})}, {{"items", field()}}), &error),
                 qPrintable(error));
        world->reset();
        world->advance(0.05);
        const QJsonObject sensors = world->robotTelemetry(1).value("sensorValues").toObject();
        // Compared first because the loop would pass in silence over a sensor missing from the
        // telemetry.
        QCOMPARE(sensors.size(), robot.value("sensors").toArray().size());
        for (auto it = sensors.begin(); it != sensors.end(); ++it) {
            const QJsonObject e = it.value().toObject();
            QVERIFY2(e.contains("value") && !e.value("value").isNull(), qPrintable(it.key() + ": " + json(e)));
            QVERIFY2(!e.contains("error"), qPrintable(json(e)));
        }
    }
}

void PlatformTelemetryTest::readingsEqualCommands()
{
    QJsonObject ev3 = World::defaultEv3Robot(1);
    ev3.insert("y", 300);
    const QJsonArray robots{ev3, spikeRobot(2, {{"y", 700}}), vexRobot(3, {{"x", 1500}, {"y", 1300}}), quelta(4),
                            queltaModules(5)};
    QJsonArray placed = robots;
    // Index 3 is robot 4, since ids count from 1. It stands on the line item at y = 1000, and
    // robot 5 is moved clear of it.
    placed[3] = with(robots.at(3).toObject(), {{"x", 600}, {"y", 1000}, {"angle", 20}});
    placed[4] = with(robots.at(4).toObject(), {{"x", 600}, {"y", 1700}});
    QString error;
    QVERIFY2(world->loadScene(scene(placed, {{"items", field()}}), &error), qPrintable(error));
    world->reset();
    world->advance(0.1);
    const auto telemetry = [&](int id, int port) {
        return world->robotTelemetry(id).value("sensorValues").toObject().value(QString::number(port)).toObject();
    };
    // SPIKE: the shown value is "sensor.read" of the sensor's kind.
    QCOMPARE(json(telemetry(2, 4).value("value")),
             json(world->callSpikeCommand(2, "sensor.read", {3, "color", "reflection"})));
    // Telemetry counts ports from 1 and this command from 0, so port 4 pairs with argument 3. The
    // calls for robots 3, 4 and 5 below use the same number on both sides.
    QCOMPARE(json(telemetry(2, 4).value("color")),
             json(world->callSpikeCommand(2, "sensor.read", {3, "color", "color"})));
    QCOMPARE(json(telemetry(2, 4).value("rgbi")),
             json(world->callSpikeCommand(2, "sensor.read", {3, "color", "rgbi"})));
    QCOMPARE(json(telemetry(2, 5).value("value")),
             json(world->callSpikeCommand(2, "sensor.read", {4, "distance", ""})));
    QCOMPARE(json(telemetry(2, 6).value("value")), json(world->callSpikeCommand(2, "sensor.read", {5, "force", ""})));
    // VEX: the distance device and the optical sensors.
    QCOMPARE(telemetry(3, 5).value("value").toDouble(),
             world->callVexCommand(3, "vex_sensor", {5, "distance"}).toDouble());
    QCOMPARE(telemetry(3, 2).value("reflected").toDouble(),
             world->callVexCommand(3, "vex_sensor", {2, "brightness"}).toDouble());
    // Quelta: "read" of each kind with the telemetry's mode.
    for (int port = 1; port <= 8; ++port) {
        const QJsonObject e = telemetry(4, port);
        const QJsonValue answer = world->callQueltaCommand(4, "read", {port, e.value("type"), QJsonValue::Null});
        QCOMPARE(json(e.value("value")), json(answer));
    }
    for (int port = 1; port <= 4; ++port) {
        const QJsonObject e = telemetry(5, port);
        QCOMPARE(json(e.value("value")),
                 json(world->callQueltaCommand(5, "read", {port, e.value("type"), QJsonValue::Null})));
    }
    // Literal values from queltaModules, since two sides that agree could still both have lost the
    // configured number.
    QCOMPARE(json(telemetry(5, 3).value("value")), QStringLiteral("12"));
    QCOMPARE(json(telemetry(5, 4).value("value")), QStringLiteral("55"));
}

void PlatformTelemetryTest::oneMotorModel()
{
    // 360 degrees through each platform's own command, then equal advances.
    const QJsonArray robots{World::defaultEv3Robot(1), spikeRobot(2, {{"y", 1500}}), vexRobot(3, {{"x", 2000}})};
    QVERIFY(world->loadScene(scene(robots)));
    world->reset();
    QString error;
    QCOMPARE(world->callCommand(1, "motor_degrees", {"A", "50", "360"}, &error), QVariant(true));
    QCOMPARE(error, QString());
    // Motor ports differ by command: here port 2 means motors[2], while "A" for robot 1 and port 1
    // for robot 3 both mean motors[0].
    QVERIFY(world->callSpikeCommand(2, "motor.target", {2, 360, 525}, &error).isObject());
    QCOMPARE(error, QString());
    QCOMPARE(json(world->callVexCommand(3, "vex_motor_for", {1, 50, 360, "brake"}, &error)), QStringLiteral("true"));
    QCOMPARE(error, QString());
    // 300 advances of 0.01 s make 3 s of model time, by which all three turns must have ended: the
    // encoders then stand at 360, with no overshoot, and the motors are no longer busy.
    for (int i = 0; i < 300; ++i)
        world->advance(0.01);
    QCOMPARE(world->mutableRobot(1)->motors[0].encoder, 360.0);
    QCOMPARE(world->mutableRobot(2)->motors[2].encoder, 360.0);
    QCOMPARE(world->mutableRobot(3)->motors[0].encoder, 360.0);
    QCOMPARE(world->callCommand(1, "encoder", {"A"}, &error).toDouble(), 360.0);
    QCOMPARE(world->callSpikeCommand(2, "motor.relative_position", {2}).toDouble(), 360.0);
    QCOMPARE(world->callVexCommand(3, "vex_encoder", {1}).toDouble(), 360.0);
    for (int id = 1; id <= 3; ++id)
        QVERIFY(!world->mutableRobot(id)->motors[id == 2 ? 2 : 0].busy);
}

void PlatformTelemetryTest::worldWithoutCommandSet()
{
    World plain(testServices());
    QVERIFY(plain.loadScene(scene({quelta(1)})));
    RobotRuntime &r = *plain.mutableRobot(1);
    // Five separate strings, so that a message left from one call cannot pass for the next one's.
    QString a, b, c, d, e;
    // The robot is a Quelta one, yet the calls for the other platforms get the same refusal as its
    // own: one prefix followed by the command name. callCommand answers with an invalid QVariant,
    // the others with a JSON null.
    QVERIFY(!plain.callCommand(1, "time", {}, &a).isValid());
    QVERIFY(plain.callVexCommand(1, "vex_time", {}, &b).isNull());
    QVERIFY(plain.callSpikeCommand(1, "system_time", {}, &c).isNull());
    QVERIFY(plain.callQueltaCommand(1, "system_time", {}, &d).isNull());
    QVERIFY(plain.callQueltaSensorCommand(r, "voltage", {}, &e).isNull());
    const QString prefix = QStringLiteral("Команда не поддерживается моделью: ");
    QCOMPARE(QStringList({a, b, c, d, e}), QStringList({prefix + "time", prefix + "vex_time", prefix + "system_time",
                                                        prefix + "system_time", prefix + "voltage"}));
    // Without a command set the configurations are empty objects, not a failure.
    QCOMPARE(plain.queltaRobotConfig(1), QJsonObject());
    QCOMPARE(plain.spikeRobotConfig(1), QJsonObject());
    QVERIFY(plain.commandSet() == nullptr);
}

QTEST_MAIN(PlatformTelemetryTest)
#include "tst_platformtelemetry.moc"
