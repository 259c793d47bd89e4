// The Quelta vocabulary: argument readers (the last failing check wins),
// motors and memory areas, Bluetooth, lamps and LEDs, the device commands,
// the readings of each kind and the worker's robot description.

#include "PlatformFixture.h"

#include "simulation/QueltaArguments.h"

#include <QSignalSpy>
#include <QTest>

using namespace studio;
using namespace platform;

namespace {

// Expected error texts are compared character for character. This one also answers wrong types: a
// speed given as text and a bluetooth value given as text both end here, not just numbers that are
// too large or too small.
const QString kRange = QStringLiteral("Значение вне допустимого диапазона.");
const QString kDevicePort = QStringLiteral("Некорректный номер порта устройства.");

// Fields in extra replace the defaults, so a sensor sits 60 mm ahead of the robot's centre unless
// told otherwise: {"y", 40} moves it 40 mm to the +y side, and {"x", 100} moves it further out.
QJsonObject sensor(int port, const char *type, const QJsonObject &extra = {})
{
    return with(QJsonObject{{"port", port}, {"type", type}, {"x", 60}, {"y", 0}, {"angle", 0}}, extra);
}

// A T2 robot at (900, 1000) facing +x; motor port D has no motor.
QJsonObject t2(int id = 1, const QJsonObject &extra = {})
{
    // Motor ports are numbered 1 to 4 in commands and A to D here, so this is the port 4 whose
    // stop is accepted and whose run is refused.
    QJsonObject r = queltaRobot(id, "T2", {{"motorTypes", QJsonObject{{"D", "none"}}}});
    // The rows below rely on these port numbers. A sensor's place in the array is its port minus
    // one, which is how tests swap one out: sensors[1] is port 2, sensors[7] is port 8. Light and
    // colour stand at height 2, which fixes the 3200 and 1600 expected for them.
    r.insert("sensors", QJsonArray{sensor(1, "light", {{"heightModules", 2}}),
                                   sensor(2, "color", {{"heightModules", 2}, {"y", 40}}), sensor(3, "led"),
                                   sensor(4, "line"), sensor(5, "gyro"), sensor(6, "eye", {{"direction", "forward"}}),
                                   sensor(7, "sonar", {{"direction", "forward"}}), sensor(8, "nfc")});
    // Merged last, so a caller can change position or wheel ports without rebuilding the sensor
    // list.
    return with(r, extra);
}

// The x given is the near face for a robot looking along +x, so wallAhead(front + 500) is met at
// exactly 500 mm. The wall reaches from y 400 to 4400, which covers robots standing at y 1000 as
// well as at 3000.
QJsonObject wallAhead(double x)
{
    return QJsonObject{{"type", "wall"}, {"x", x}, {"y", 400}, {"width", 20}, {"height", 4000}};
}

} // namespace

// Qt Test calls init() before each test function and again before each data row, so a test starts
// with a new world holding one T2 robot and nothing carries over from the row before. Tests that
// need another scene call load() themselves, which replaces the scene in the same world.
class QueltaCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // A function ending in _data is matched to its test by name alone, so the two must be renamed
    // together.
    void answers_data();
    void answers();
    void devices_data();
    void devices();
    void notAQueltaRobot();
    void motorCommand();
    void targetsRunToTheTarget_data();
    void targetsRunToTheTarget();
    void memoryCells();
    void bluetooth();
    void lampsAndLeds();
    void lightAndColour();
    void colourIds_data();
    void colourIds();
    void gyro();
    void lineModule();
    void lineFollowing();
    void sound();
    void sonarAndLaser();
    void blindZone();
    void eye();
    void touch_data();
    void touch();
    void description();
    void heightsOutsideTheModules();

private:
    // A null answer alone does not tell success from refusal: a valid motor command and a refused
    // one both return null. Pass error wherever that difference matters; without it the message is
    // dropped.
    QJsonValue call(const QString &name, const QJsonArray &arguments, QString *error = nullptr, int id = 1);
    // The id must belong to the loaded scene, because the pointer is dereferenced without a check.
    // The robot is looked up on each call, so this stays right after load().
    RobotRuntime &robot(int id = 1) { return *world->mutableRobot(id); }
    // The field is a square, with size used for both sides. The distance tests ask for 9000
    // because the field's edges also stop a beam.
    void load(const QJsonArray &robots, const QJsonArray &items = {}, double size = 3000);

    // Replaced in init(), which destroys the world of the previous test or row.
    std::unique_ptr<World> world;
};

void QueltaCommandsTest::init()
{
    world = std::make_unique<World>(services());
    load({t2()});
}

void QueltaCommandsTest::load(const QJsonArray &robots, const QJsonArray &items, double size)
{
    QString error;
    // The white background is what the floor readings depend on, such as 3200 for light and 6 for
    // colour. If loading fails, the macro marks the test as failed and returns from load() only,
    // so reset() is not reached but the caller carries on.
    QVERIFY2(world->loadScene(
                 scene(robots, {{"items", items}, {"backgroundColor", "#ffffff"}, {"width", size}, {"height", size}}),
                 &error),
             qPrintable(error));
    // Time starts at 0 from here, which is why system_time answers 0 and why the sound test can
    // expect an end time of exactly 2.5.
    world->reset();
}

QJsonValue QueltaCommandsTest::call(const QString &name, const QJsonArray &arguments, QString *error, int id)
{
    QString local;
    // The command always gets a real string to write to, even when the caller passed no pointer.
    return world->callQueltaCommand(id, name, arguments, error ? error : &local);
}

void QueltaCommandsTest::answers_data()
{
    answerColumns();
    // Each row holds the command, its arguments as JSON text, the answer as JSON text and the
    // error. An empty error means the command must be accepted.
    QTest::newRow("time") << "system_time"
                          << "[]"
                          << "0"
                          << "";
    QTest::newRow("unknown") << "fly"
                             << "[]"
                             << "null"
                             << "Неизвестная команда QUELTA: fly";
    // A speed beyond 100 is accepted here and limited; motorCommand() checks that 250 becomes 100.
    QTest::newRow("motor") << "motor"
                           << "[1, 250]"
                           << "null"
                           << "";
    // Stopping a port that has no motor is harmless and gives no error. Only a speed other than
    // zero is refused, as the next row shows.
    QTest::newRow("stop a port without motor") << "motor"
                                               << "[4, 0]"
                                               << "null"
                                               << "";
    QTest::newRow("run a port without motor") << "motor"
                                              << "[4, 5]"
                                              << "null"
                                              << "Этот порт занят датчиком или мотор отключён.";
    QTest::newRow("port 0") << "motor"
                            << "[0, 50]"
                            << "null" << kRange;
    QTest::newRow("port 5") << "motor"
                            << "[5, 50]"
                            << "null" << kRange;
    // Two checks fail: the port is a fraction and the speed is missing. The message about the
    // speed replaces the one about the port. With the speed present, as in the next row, the
    // message about the port is left standing.
    QTest::newRow("fraction, no speed: last check") << "motor"
                                                    << "[1.5]"
                                                    << "null" << kRange;
    QTest::newRow("fraction") << "motor"
                              << "[1.5, 50]"
                              << "null"
                              << "Ожидается целый номер порта.";
    QTest::newRow("speed text") << "motor"
                                << "[1, \"50\"]"
                                << "null" << kRange;
    QTest::newRow("fresh encoder") << "get"
                                   << "[\"encoders\", 1]"
                                   << "0"
                                   << "";
    QTest::newRow("encoders present") << "contains"
                                      << "[\"encoders\", 2]"
                                      << "true"
                                      << "";
    // A target exists only while a motor is running to it, whereas an encoder exists from the
    // start.
    QTest::newRow("no target") << "contains"
                               << "[\"targets\", 2]"
                               << "false"
                               << "";
    // 156 is the highest cell index accepted; the next row shows 157 refused.
    QTest::newRow("cell 156") << "set"
                              << "[\"cells\", 156, 3]"
                              << "null"
                              << "";
    QTest::newRow("cell 157") << "set"
                              << "[\"cells\", 157, 3]"
                              << "null" << kRange;
    // A fractional cell index gives the same text as a fractional motor port, although no port is
    // involved.
    QTest::newRow("cell 2.5") << "set"
                              << "[\"cells\", 2.5, 3]"
                              << "null"
                              << "Ожидается целый номер порта.";
    QTest::newRow("cell value too big") << "set"
                                        << "[\"cells\", 1, 2e12]"
                                        << "null" << kRange;
    // With no default given, get_default answers null without an error. Plain get on the same
    // empty cell is an error, as the "missing cell" row shows.
    QTest::newRow("missing default") << "get_default"
                                     << "[\"cells\", 5]"
                                     << "null"
                                     << "";
    QTest::newRow("given default") << "get_default"
                                   << "[\"cells\", 5, \"x\"]"
                                   << "\"x\""
                                   << "";
    QTest::newRow("missing cell") << "get"
                                  << "[\"cells\", 5]"
                                  << "null"
                                  << "Ячейка не содержит значения.";
    QTest::newRow("area") << "get"
                          << "[\"bogus\", 1]"
                          << "null"
                          << "Неизвестная память робота.";
    // Targets are numbered like the motor ports, so 5 is one past the last.
    QTest::newRow("target index") << "get"
                                  << "[\"targets\", 5]"
                                  << "null" << kRange;
    QTest::newRow("no device") << "device"
                               << "[]"
                               << "null"
                               << "Не задана команда устройства.";
    QTest::newRow("unknown device") << "device"
                                    << "[\"fly\"]"
                                    << "null"
                                    << "Неизвестная команда устройства: fly";
    QTest::newRow("lamp 8") << "set_lamp"
                            << "[3, 8]"
                            << "null"
                            << "Цвет светодиода должен быть целым 0–7.";
    QTest::newRow("lamp 2.5") << "set_lamp"
                              << "[3, 2.5]"
                              << "null"
                              << "Цвет светодиода должен быть целым 0–7.";
    // The lamp command checks the sensor type as well as the port: port 1 holds a light sensor, so
    // a valid colour is still refused.
    QTest::newRow("lamp on light") << "set_lamp"
                                   << "[1, 2]"
                                   << "null"
                                   << "На этом порту не установлен светодиод.";
    QTest::newRow("lamp") << "set_lamp"
                          << "[3, 5]"
                          << "null"
                          << "";
    // The reverse case of the row above: a lamp port has no sensor LED to switch.
    QTest::newRow("led on a lamp") << "set_light_led"
                                   << "[3, true]"
                                   << "null"
                                   << "На порту нужен датчик света, цвета или линии.";
    // Port 2 is the colour sensor at height 2. The threshold is half of what white gives at that
    // height: 3200 / 2 = 1600.
    QTest::newRow("threshold 2 modules") << "light_threshold"
                                         << "[2]"
                                         << "1600"
                                         << "";
    QTest::newRow("threshold port 9") << "light_threshold"
                                      << "[9]"
                                      << "null" << kRange;
    QTest::newRow("bluetooth none") << "get_bluetooth"
                                    << "[]"
                                    << "0"
                                    << "";
    QTest::newRow("bluetooth text") << "set_bluetooth"
                                    << "[\"3\"]"
                                    << "null" << kRange;
    // A colour read on the wrong sensor has its own wording, while the next row's laser read names
    // both the sensor found and the one required.
    QTest::newRow("read light as colour") << "read"
                                          << "[1, \"color\", null]"
                                          << "null"
                                          << "На S1 нужен датчик color.";
    QTest::newRow("read other kind") << "read"
                                     << "[8, \"laser\", null]"
                                     << "null"
                                     << "На S8 настроен датчик nfc, команда требует laser.";
    QTest::newRow("read no sensor port") << "read"
                                         << "[9, \"light\", null]"
                                         << "null" << kRange;
    // A module with no value set reads 0 and gives no error.
    QTest::newRow("module value") << "read"
                                  << "[8, \"nfc\", null]"
                                  << "0"
                                  << "";
    // A mode of the wrong type and an unknown number give the same error. Null is accepted and
    // selects the colour id, as the "white floor colour" row shows.
    QTest::newRow("colour mode text") << "read"
                                      << "[2, \"color\", \"abc\"]"
                                      << "null"
                                      << "Неизвестный режим датчика цвета.";
    QTest::newRow("colour mode 5") << "read"
                                   << "[2, \"color\", 5]"
                                   << "null"
                                   << "Неизвестный режим датчика цвета.";
    // The full reading for white at height 2; a sensor mounted lower or higher has another scale.
    QTest::newRow("white floor light") << "read"
                                       << "[1, \"light\", null]"
                                       << "3200"
                                       << "";
    QTest::newRow("white floor colour") << "read"
                                        << "[2, \"color\", null]"
                                        << "6"
                                        << "";
    QTest::newRow("white lightness") << "read"
                                     << "[2, \"color\", 17]"
                                     << "100"
                                     << "";
    QTest::newRow("white calibrated") << "read"
                                      << "[2, \"color\", 9]"
                                      << "1000"
                                      << "";
    QTest::newRow("gyro") << "read"
                          << "[5, \"gyro\", null]"
                          << "0"
                          << "";
    QTest::newRow("lamp colour at reset") << "read"
                                          << "[3, \"led\", null]"
                                          << "0"
                                          << "";
    // One value for each of the seven channels; white gives 100.
    QTest::newRow("white line") << "read"
                                << "[4, \"line\", null]"
                                << "[100,100,100,100,100,100,100]"
                                << "";
}

void QueltaCommandsTest::answers()
{
    checkAnswer([this](const QString &name, const QJsonArray &arguments,
                       QString *error) { return call(name, arguments, error); },
                QStringLiteral("stale"));
}

void QueltaCommandsTest::devices_data()
{
    // The command is "device" in each row, so only its argument list is given: the name of the
    // device command first, then its own arguments.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("voltage T2") << "[\"voltage\"]"
                                << "7.4"
                                << "";
    QTest::newRow("button up") << "[\"button\", 0]"
                               << "0"
                               << "";
    // An index past the last button is an error, not a button that reads as released.
    QTest::newRow("button 6") << "[\"button\", 6]"
                              << "null" << kRange;
    // The port is valid here; it is the missing axis that gives the range error.
    QTest::newRow("gyro reset without axis") << "[\"gyro_reset\", 5]"
                                             << "null" << kRange;
    // Device commands have their own message for a bad port. The motor and read commands answer
    // the same mistake with kRange.
    QTest::newRow("port 0") << "[\"gyro_reset\", 0, 1]"
                            << "null" << kDevicePort;
    QTest::newRow("port 9") << "[\"gyro\", 9, 1]"
                            << "null" << kDevicePort;
    QTest::newRow("port text") << "[\"gyro\", \"5\", 1]"
                               << "null" << kDevicePort;
    QTest::newRow("gyro on light") << "[\"gyro\", 1, 3]"
                                   << "null"
                                   << "На S1 настроен датчик light, команда требует gyro.";
    QTest::newRow("gravity") << "[\"gyro\", 5, 6]"
                             << "9.81"
                             << "";
    QTest::newRow("turn") << "[\"gyro\", 5, 3]"
                          << "0"
                          << "";
    // Mode 9 is the highest accepted; gyro() reads the angular rate with it.
    QTest::newRow("gyro mode 10") << "[\"gyro\", 5, 10]"
                                  << "null" << kRange;
    QTest::newRow("gyro mode 2.5") << "[\"gyro\", 5, 2.5]"
                                   << "null"
                                   << "Ожидается целое число.";
    // The list must hold exactly seven entries, one for each channel. The two rows after this have
    // the right length and fail on a single entry instead: one too large, one not whole.
    QTest::newRow("six colours") << "[\"line_colors\", 4, [1,2,3,4,5,6]]"
                                 << "null"
                                 << "Нужно семь цветов.";
    QTest::newRow("colour 8") << "[\"line_colors\", 4, [1,2,3,4,5,6,8]]"
                              << "null"
                              << "Некорректный цвет.";
    QTest::newRow("colour 2.5") << "[\"line_colors\", 4, [1,2,3,4,5,6,2.5]]"
                                << "null"
                                << "Некорректный цвет.";
    // The eye takes eight colours, one more than the line module, so a list that fits the module
    // is too short here.
    QTest::newRow("seven eye colours") << "[\"eye_colors\", 6, [1,2,3,4,5,6,7]]"
                                       << "null"
                                       << "Нужно восемь цветов.";
    // Unlike the motor command, which limits 250 to 100, automatic line following refuses a speed
    // that is too high.
    QTest::newRow("speed 150") << "[\"line_auto\", 4, 150, \"black\"]"
                               << "null" << kRange;
    QTest::newRow("line red") << "[\"line_auto\", 4, 50, \"red\"]"
                              << "null"
                              << "Цвет линии: black или white.";
    QTest::newRow("line module missing") << "[\"line_read\", 1, 1]"
                                         << "null"
                                         << "На S1 настроен датчик light, команда требует line.";
    // Channels run from 1 to 7 and groups from 1 to 11, so 8 and 12 are the first values past the
    // end.
    QTest::newRow("channel 8") << "[\"line_state\", 4, 8]"
                               << "null" << kRange;
    QTest::newRow("group 12") << "[\"line_group\", 4, 12]"
                              << "null" << kRange;
    QTest::newRow("channel read") << "[\"line_read\", 4, 3]"
                                  << "100"
                                  << "";
    QTest::newRow("threshold 101") << "[\"line_threshold\", 4, 101]"
                                   << "null" << kRange;
    QTest::newRow("source") << "[\"sound\", \"horn\"]"
                            << "null"
                            << "Неизвестный источник звука.";
    QTest::newRow("too long") << "[\"sound\", \"tone\", 5000]"
                              << "null" << kRange;
    // 28 is the loudest volume accepted; sound() uses it.
    QTest::newRow("volume 29") << "[\"volume\", 29]"
                               << "null" << kRange;
    // An eye that has received nothing reads 0 for both code and distance, without an error.
    QTest::newRow("nothing received") << "[\"eye_receive\", 6]"
                                      << "0"
                                      << "";
    QTest::newRow("no distance") << "[\"eye_distance\", 6]"
                                 << "0"
                                 << "";
    QTest::newRow("send 70000") << "[\"eye_send\", 6, 70000]"
                                << "null" << kRange;
    QTest::newRow("line off") << "[\"line_off\"]"
                              << "null"
                              << "";
}

void QueltaCommandsTest::devices()
{
    QFETCH(QString, arguments);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    // Starts with a text that no row expects, so an accepted command passes only if it clears the
    // error itself.
    QString got = QStringLiteral("stale");
    // A copy taken before the command runs. A refused command must leave the device state exactly
    // as it was, so arguments have to be checked before anything is stored. Accepted commands may
    // change it and are not compared.
    const QJsonObject before = robot().devices;
    const QJsonValue value = call("device", args(arguments), &got);
    QCOMPARE(got, error);
    QCOMPARE(json(value), answer);
    if (!error.isEmpty())
        QCOMPARE(robot().devices, before);
}

void QueltaCommandsTest::notAQueltaRobot()
{
    // Robot 2 is there but is an EV3, and id 5 does not exist. Both cases give the same error.
    load({t2(), World::defaultEv3Robot(2)});
    QString error;
    QVERIFY(call("system_time", {}, &error, 2).isNull());
    QCOMPARE(error, QStringLiteral("Команда QUELTA требует робота QUELTA."));
    QVERIFY(call("system_time", {}, &error, 5).isNull());
    QCOMPARE(error, QStringLiteral("Команда QUELTA требует робота QUELTA."));
    // A controller outside the five models (a record built by hand: scenes
    // refuse one) has no ports at all.
    robot().robot.insert("controller", "X9");
    // The description held beside the record has to be cleared too, or the commands could go on
    // using that of a T2.
    robot().desc.reset();
    // Speed 0 on port 1 is accepted for a T2, so the error comes from the missing ports and not
    // from the arguments.
    QVERIFY(call("motor", QJsonArray{1, 0}, &error).isNull());
    QCOMPARE(error, kRange);
    QVERIFY(call("read", QJsonArray{1, "light", QJsonValue::Null}, &error).isNull());
    QCOMPARE(error, kRange);
}

void QueltaCommandsTest::motorCommand()
{
    // Sets up the two kinds of automatic movement that a direct motor command must end: line
    // following and a run to a target.
    robot().devices.insert("lineFollow", QJsonObject{{"port", 4}});
    robot().motors[0].busy = true;
    QVERIFY(call("motor", QJsonArray{1, 250}).isNull());
    // 250 is cut to 100, and the motor is no longer busy, since a plain speed has no end to wait
    // for.
    QCOMPARE(robot().motors[0].power, 100.0);
    QCOMPARE(robot().motors[0].busy, false);
    QVERIFY(!robot().devices.contains("lineFollow"));
    // Port D has no motor, so these values are written by hand. A stop must still clear both the
    // power and the speed.
    robot().motors[3].power = 40;
    robot().motors[3].speed = 40;
    QVERIFY(call("motor", QJsonArray{4, 0}).isNull());
    QCOMPARE(robot().motors[3].power, 0.0);
    QCOMPARE(robot().motors[3].speed, 0.0);
}

void QueltaCommandsTest::targetsRunToTheTarget_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("power");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("commanded");
    // Power 0 gives no speed to use, so the run takes the full 100. Otherwise the size of the
    // power is kept and its sign comes from the direction: from 90 to 0 at 30 gives -30, and from
    // 0 to 180 at -40 gives +40.
    QTest::newRow("from rest") << 0.0 << 0.0 << 90.0 << 100.0;
    QTest::newRow("backwards at 30") << 90.0 << 30.0 << 0.0 << -30.0;
    QTest::newRow("wrong sign given") << 0.0 << -40.0 << 180.0 << 40.0;
}

void QueltaCommandsTest::targetsRunToTheTarget()
{
    QFETCH(double, start);
    QFETCH(double, power);
    QFETCH(double, target);
    QFETCH(double, commanded);
    // Motor 2 (B) drives no wheel of this robot (A and C do).
    robot().motors[1].encoder = start;
    // Must be set before the target, because setting the target takes the speed from the power the
    // motor has at that moment.
    robot().motors[1].power = power;
    QVERIFY(call("set", QJsonArray{"targets", 2, target}).isNull());
    QCOMPARE(robot().motors[1].power, commanded);
    // The target can be read back while the run lasts and is gone once it has ended, so contains
    // also tells whether the motor is still on its way.
    QCOMPARE(json(call("contains", QJsonArray{"targets", 2})), QStringLiteral("true"));
    QCOMPARE(json(call("get", QJsonArray{"targets", 2})), json(target));
    // At most 300 steps of 0.01 s, which is 3 s of simulated time. A run that does not end then
    // fails on the next check instead of hanging the test.
    for (int i = 0; i < 300 && robot().motors[1].busy; ++i)
        world->advance(0.01);
    QVERIFY(!robot().motors[1].busy);
    // The motor has to stop on the target, not just pass it: QCOMPARE allows doubles no more than
    // a rounding difference.
    QCOMPARE(robot().motors[1].encoder, target);
    // A target where the motor stands completes at once.
    QVERIFY(call("set", QJsonArray{"targets", 2, target}).isNull());
    QVERIFY(!robot().motors[1].busy);
    QCOMPARE(json(call("contains", QJsonArray{"targets", 2})), QStringLiteral("false"));
}

void QueltaCommandsTest::memoryCells()
{
    QVERIFY(call("set", QJsonArray{"cells", 7, 2.5}).isNull());
    QCOMPARE(json(call("get", QJsonArray{"cells", 7})), QStringLiteral("2.5"));
    // Cell numbers come back as text, since JSON object keys are strings.
    QCOMPARE(json(call("initial_cells", {})), QStringLiteral("{\"7\":2.5}"));
    // Encoders can be written as well as read. Commands count motors from 1 and the array from 0,
    // so encoder 3 is motors[2].
    QVERIFY(call("set", QJsonArray{"encoders", 3, -45}).isNull());
    QCOMPARE(robot().motors[2].encoder, -45.0);
    // The scene keeps its cells.
    QVERIFY(!world->scene().value("robots").toArray().at(0).toObject().value("cells").toObject().contains("7"));
}

void QueltaCommandsTest::bluetooth()
{
    // With a single robot there is nobody to receive the value, yet the command succeeds and the
    // value is kept as sent.
    QVERIFY(call("set_bluetooth", QJsonArray{3.5}).isNull());
    QCOMPARE(robot().bluetoothSent.toDouble(), 3.5);
    load({t2(1), t2(2, {{"y", 1500}})});
    // Two QUELTA robots in one scene become each other's peers without any setting in the records.
    QCOMPARE(robot(1).bluetoothPeer, 2);
    QVERIFY(call("set_bluetooth", QJsonArray{3.5}).isNull());
    QCOMPARE(json(call("get_bluetooth", {}, nullptr, 2)), QStringLiteral("3.5"));
    // The number is stored as text together with its type, and get_bluetooth turns it back into
    // the number 3.5.
    QCOMPARE(json(robot(2).mailboxes.value("quelta").first()),
             QStringLiteral("{\"type\":\"number\",\"value\":\"3.5\"}"));
    // With the 3.5 sent before, 300 messages go to a queue that holds 256, so 44 have to be
    // dropped. The newest one, 299, must be kept.
    for (int i = 1; i < 300; ++i)
        QVERIFY(call("set_bluetooth", QJsonArray{i}).isNull());
    const QJsonArray queue = robot(2).mailboxes.value("quelta");
    QCOMPARE(queue.size(), 256);
    QCOMPARE(queue.last().toObject().value("value").toString(), QStringLiteral("299"));
    // Robot 1 has only sent, so its own reading stays 0.
    QCOMPARE(json(call("get_bluetooth", {}, nullptr, 1)), QStringLiteral("0"));
}

void QueltaCommandsTest::lampsAndLeds()
{
    QVERIFY(call("set_lamp", QJsonArray{3, 5}).isNull());
    QCOMPARE(json(call("read", QJsonArray{3, "led", QJsonValue::Null})), QStringLiteral("5"));
    // The text "false" counts as false, although it is not empty. With its LED off the light
    // sensor reads 0 even on white.
    QVERIFY(call("set_light_led", QJsonArray{1, "false"}).isNull());
    QCOMPARE(json(call("read", QJsonArray{1, "light", QJsonValue::Null})), QStringLiteral("0"));
    // Other text, such as "yes", counts as true and brings the white reading back.
    QVERIFY(call("set_light_led", QJsonArray{1, "yes"}).isNull());
    QCOMPARE(json(call("read", QJsonArray{1, "light", QJsonValue::Null})), QStringLiteral("3200"));
    // The number 0 counts as false, and an array does not count as true even when it has an
    // element.
    QVERIFY(call("set_light_led", QJsonArray{1, 0}).isNull());
    QCOMPARE(robot().devices.value("lightLeds").toObject().value("1").toBool(), false);
    QVERIFY(call("set_light_led", QJsonArray{1, QJsonArray{1}}).isNull());
    QCOMPARE(robot().devices.value("lightLeds").toObject().value("1").toBool(), false);
}

void QueltaCommandsTest::lightAndColour()
{
    // A black patch under the light sensor, a red one under the colour sensor.
    const QJsonObject r = t2();
    // The point under the light sensor; the colour sensor is 40 mm further to +y. With the robot
    // at y 1000 the black patch covers 985 to 1010 and the red one 1012 to 1072, so each sensor
    // sees only its own patch at 1000 and 1040.
    const double x = r.value("x").toDouble() + 60, y = r.value("y").toDouble();
    load({r},
         {QJsonObject{
              {"type", "rect"}, {"x", x - 15}, {"y", y - 15}, {"width", 30}, {"height", 25}, {"fill", "#000000"}},
          QJsonObject{
              {"type", "rect"}, {"x", x - 30}, {"y", y + 12}, {"width", 60}, {"height", 60}, {"fill", "#ff0000"}}});
    QCOMPARE(json(call("read", QJsonArray{1, "light", QJsonValue::Null})), QStringLiteral("0"));
    // Mode 4 answers the colour id, 5 for red. The other modes read the same red patch in their
    // own scales, which is why the numbers differ so widely.
    QCOMPARE(json(call("read", QJsonArray{2, "color", 4})), QStringLiteral("5"));
    QCOMPARE(json(call("read", QJsonArray{2, "color", 2})), QStringLiteral("255"));
    QCOMPARE(json(call("read", QJsonArray{2, "color", 1})), QStringLiteral("0"));
    QCOMPARE(json(call("read", QJsonArray{2, "color", 15})), QStringLiteral("0"));
    QCOMPARE(json(call("read", QJsonArray{2, "color", 16})), QStringLiteral("100"));
    // A forward colour sensor that sees nothing reads 0 in every mode.
    QJsonObject forward = t2();
    // QJsonObject hands out a copy of the array, so the changed list has to be inserted again or
    // the robot keeps its old sensors.
    QJsonArray sensors = forward.value("sensors").toArray();
    sensors[1] = sensor(2, "color", {{"direction", "forward"}});
    forward.insert("sensors", sensors);
    load({forward});
    // The light sensor still sees the white floor, so the zeros below come from the forward colour
    // sensor finding nothing and not from a dark scene.
    QCOMPARE(json(call("read", QJsonArray{1, "light", QJsonValue::Null})), QStringLiteral("3200"));
    for (const int mode : {1, 2, 4, 17})
        QCOMPARE(json(call("read", QJsonArray{2, "color", mode})), QStringLiteral("0"));
}

void QueltaCommandsTest::colourIds_data()
{
    QTest::addColumn<QJsonObject>("robotColours");
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("id");
    // The id expected for a red patch: the sensor's own table is used if it has one, otherwise the
    // robot's, and a colour missing there falls back to the built-in id.
    QTest::newRow("built in") << QJsonObject() << QJsonObject() << "5";
    QTest::newRow("robot table") << QJsonObject{{"red", 7}} << QJsonObject() << "7";
    // The sensor's table replaces the robot's as a whole. It names only blue, so red gets the
    // built-in 5 and not the robot's 7.
    QTest::newRow("sensor table wins") << QJsonObject{{"red", 7}} << QJsonObject{{"colorIds", QJsonObject{{"blue", 1}}}}
                                       << "5";
    // An id need not be a number: text comes back as it was given, quoted in JSON.
    QTest::newRow("sensor table") << QJsonObject() << QJsonObject{{"colorIds", QJsonObject{{"red", "rot"}}}}
                                  << "\"rot\"";
}

void QueltaCommandsTest::colourIds()
{
    QFETCH(QJsonObject, robotColours);
    QFETCH(QJsonObject, settings);
    QFETCH(QString, id);
    QJsonObject r = t2(1, {{"colors", robotColours}});
    QJsonArray sensors = r.value("sensors").toArray();
    sensors[1] = sensor(2, "color", {{"heightModules", 2}, {"y", 20}, {"settings", settings}});
    r.insert("sensors", sensors);
    // The sensor is moved to y 20, and the red square reaches 30 mm to each side of that point.
    const double x = r.value("x").toDouble() + 60, y = r.value("y").toDouble() + 20;
    load({r}, {QJsonObject{
                  {"type", "rect"}, {"x", x - 30}, {"y", y - 30}, {"width", 60}, {"height", 60}, {"fill", "#ff0000"}}});
    QCOMPARE(json(call("read", QJsonArray{2, "color", 4})), id);
}

void QueltaCommandsTest::gyro()
{
    robot().angle = 90;
    // The angle is given in tenths of a degree: 90 degrees reads as 900.
    QCOMPARE(json(call("read", QJsonArray{5, "gyro", QJsonValue::Null})), QStringLiteral("900"));
    // The reset makes the present heading the new zero without turning the robot. From 90 to 120
    // degrees then reads (120 - 90) x 10 = 300, in mode 3 and in a plain read alike.
    QVERIFY(call("device", QJsonArray{"gyro_reset", 5, 1}).isNull());
    QCOMPARE(json(call("device", QJsonArray{"gyro", 5, 3})), QStringLiteral("0"));
    robot().angle = 120;
    QCOMPARE(json(call("device", QJsonArray{"gyro", 5, 3})), QStringLiteral("300"));
    QCOMPARE(json(call("read", QJsonArray{5, "gyro", QJsonValue::Null})), QStringLiteral("300"));
    robot().angularRate = 12.5;
    // The angular rate is passed on as it is, without the factor of ten used for angles.
    QCOMPARE(json(call("device", QJsonArray{"gyro", 5, 9})), QStringLiteral("12.5"));
}

void QueltaCommandsTest::lineModule()
{
    // A dark stripe under channel 7 only (50 mm to the robot's +y side).
    const QJsonObject r = t2();
    // The stripe reaches from 44 to 56 mm on the +y side, with channel 7 in its middle at 50.
    // Channel 6 must stay fully white.
    const double x = r.value("x").toDouble() + 60, y = r.value("y").toDouble();
    load({r}, {QJsonObject{
                  {"type", "rect"}, {"x", x - 20}, {"y", y + 44}, {"width", 40}, {"height", 12}, {"fill", "#303030"}}});
    const QJsonArray values = call("read", QJsonArray{4, "line", QJsonValue::Null}).toArray();
    QCOMPARE(values.size(), 7);
    QVERIFY(values.at(6).toDouble() < 50);
    QCOMPARE(values.at(5).toDouble(), 100.0);
    // Channels count from 1 and the array from 0, so channel 7 is element 6.
    QCOMPARE(json(call("device", QJsonArray{"line_read", 4, 7})), json(values.at(6)));
    QCOMPARE(json(call("device", QJsonArray{"line_state", 4, 7})), QStringLiteral("1"));
    QCOMPARE(json(call("device", QJsonArray{"line_state", 4, 6})), QStringLiteral("0"));
    // Answers for groups 1 to 11 with the line under channel 7 alone: only groups 1, 3 and 11
    // report it. A change to the grouping has to be matched here.
    const QString groups[11] = {"1", "0", "1", "0", "0", "0", "0", "0", "0", "0", "1"};
    for (int g = 1; g <= 11; ++g)
        QCOMPARE(json(call("device", QJsonArray{"line_group", 4, g})), groups[g - 1]);
    // The threshold decides: a reading below it is a line.
    QVERIFY(call("device", QJsonArray{"line_threshold", 4, values.at(6).toDouble()}).isNull());
    // A reading equal to the threshold is not a line. Raising the threshold by 1 puts the same
    // reading below it, and the state becomes 1.
    QCOMPARE(json(call("device", QJsonArray{"line_state", 4, 7})), QStringLiteral("0"));
    QVERIFY(call("device", QJsonArray{"line_threshold", 4, values.at(6).toDouble() + 1}).isNull());
    QCOMPARE(json(call("device", QJsonArray{"line_state", 4, 7})), QStringLiteral("1"));
    // The world's line follower reads the same module.
    QCOMPARE(world->queltaLineReadings(robot(), 4), values);
}

void QueltaCommandsTest::lineFollowing()
{
    // The command only stores the request in the device state, where a motor command or line_off
    // removes it again.
    QVERIFY(call("device", QJsonArray{"line_auto", 4, 40, "black"}).isNull());
    QCOMPARE(json(robot().devices.value("lineFollow")),
             QStringLiteral("{\"color\":\"black\",\"port\":4,\"speed\":40}"));
    QVERIFY(call("device", QJsonArray{"line_off"}).isNull());
    QVERIFY(!robot().devices.contains("lineFollow"));
    QVERIFY(call("device", QJsonArray{"eye_colors", 6, QJsonArray{1, 2, 3, 4, 5, 6, 7, 16777215}}).isNull());
    // Setting the colours also puts the eye into mode 0. The default of -1 tells a stored 0 from a
    // missing entry.
    QCOMPARE(robot().devices.value("eyeModes").toObject().value("6").toInt(-1), 0);
    QVERIFY(call("device", QJsonArray{"eye_mode", 6, 3, 255}).isNull());
    QCOMPARE(robot().devices.value("eyeModes").toObject().value("6").toInt(), 3);
    QCOMPARE(robot().devices.value("eyeColor").toObject().value("6").toInt(), 255);
    // An empty port name means no left wheel. The call answers null whether it is accepted or not,
    // so the error text is what shows the refusal.
    QJsonObject noWheels = t2(1, {{"leftPort", ""}});
    load({noWheels});
    QString error;
    QVERIFY(call("device", QJsonArray{"line_auto", 4, 40, "white"}, &error).isNull());
    QCOMPARE(error, QStringLiteral("Назначь левое и правое колесо для движения по линии."));
}

void QueltaCommandsTest::sound()
{
    QSignalSpy played(world.get(), &World::soundRequested);
    QSignalSpy stopped(world.get(), &World::soundStopped);
    QVERIFY(call("device", QJsonArray{"sound", "beep"}).isNull());
    QCOMPARE(played.last().at(2).toInt(), 1000);
    // Without a length the sound lasts 3,600,000 ms, which is one hour.
    QCOMPARE(played.last().at(3).toInt(), 3600000);
    QCOMPARE(played.last().at(4).toInt(), 71);
    // The entry must exist and hold null, meaning no planned end: isNull() is false for a key that
    // is missing.
    QVERIFY(robot().devices.value("soundChannels").toObject().value("beep").isNull());
    world->advance(0.5);
    QVERIFY(call("device", QJsonArray{"sound", "tone", 2}).isNull());
    QCOMPARE(played.last().at(2).toInt(), 440);
    QCOMPARE(played.last().at(3).toInt(), 2000);
    // The end is stored as simulated time: started at 0.5 s and lasting 2 s gives 2.5. The signal
    // carries the length instead, as 2000 ms.
    QCOMPARE(robot().devices.value("soundChannels").toObject().value("tone").toDouble(), 2.5);
    // A length of 0 stops the channel: it sends one stop signal and removes the entry.
    QVERIFY(call("device", QJsonArray{"sound", "tone", 0}).isNull());
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!robot().devices.value("soundChannels").toObject().contains("tone"));
    QVERIFY(call("device", QJsonArray{"volume", 28}).isNull());
    QVERIFY(call("device", QJsonArray{"sound", "preset", 1}).isNull());
    // Volume 28 is the top of the scale and goes out as 100.
    QCOMPARE(played.last().at(4).toInt(), 100);
    // A refused sound must not reach the player, so the number of signals has to stay the same.
    const int count = int(played.size());
    QVERIFY(call("device", QJsonArray{"sound", "tone", 5000}).isNull());
    QCOMPARE(played.size(), count);
}

void QueltaCommandsTest::sonarAndLaser()
{
    QJsonObject r = t2();
    QJsonArray sensors = r.value("sensors").toArray();
    sensors[7] = sensor(8, "laser", {{"direction", "forward"}});
    r.insert("sensors", sensors);
    const double front = r.value("x").toDouble() + 60;
    load({r}, {wallAhead(front + 500)});
    // The same 500 mm is 50 for the sonar, which answers in centimetres, and 500 for the laser,
    // which answers in millimetres.
    QCOMPARE(json(call("read", QJsonArray{7, "sonar", QJsonValue::Null})), QStringLiteral("50"));
    QCOMPARE(json(call("read", QJsonArray{8, "laser", QJsonValue::Null})), QStringLiteral("500"));
    QCOMPARE(json(call("read", QJsonArray{8, "laser", 2})), QStringLiteral("500"));
    QString error;
    QVERIFY(call("read", QJsonArray{8, "laser", 3}, &error).isNull());
    QCOMPARE(error, QStringLiteral("Режим лазера должен быть 1 или 2."));
    // Nothing in range: the whole range.
    load({with(r, {{"y", 4000}})}, {}, 9000);
    // The sensors stand at x 960, so the edge of the field is 8040 mm away, beyond the 2500 mm of
    // the sonar and the 4000 mm of the laser. In the usual field of 3000 it would be only 2040 mm
    // away.
    QCOMPARE(json(call("read", QJsonArray{7, "sonar", QJsonValue::Null})), QStringLiteral("250"));
    QCOMPARE(json(call("read", QJsonArray{8, "laser", 2})), QStringLiteral("4000"));
    // A wall met at 45 degrees sends no echo back (a large field, so that
    // its edges lie beyond the range).
    load({t2(1, {{"angle", 45}, {"x", 3000}, {"y", 3000}})}, {wallAhead(3060 + 300)}, 9000);
    // The wall is about 449 mm away along the beam, well within range, so the 250 comes from the
    // angle alone.
    QCOMPARE(json(call("read", QJsonArray{7, "sonar", QJsonValue::Null})), QStringLiteral("250"));
}

void QueltaCommandsTest::blindZone()
{
    // The wall stands only 5 mm from the sonar. At that distance the reading is not the real
    // distance but a value that changes with time, anywhere from 0 to 250.
    const double front = t2().value("x").toDouble() + 60;
    load({t2()}, {wallAhead(front + 5)});
    QSet<double> seen;
    for (int slot = 0; slot < 6; ++slot) {
        const double a = call("read", QJsonArray{7, "sonar", QJsonValue::Null}).toDouble();
        QVERIFY(a >= 0 && a <= 250);
        seen.insert(a);
        // The same within a 0.05 s slot.
        world->advance(0.01);
        // Each pass reads at the start of a slot and again 0.01 s later. The remaining 0.04 s
        // completes the 0.05 s and moves on to the next slot.
        QCOMPARE(call("read", QJsonArray{7, "sonar", QJsonValue::Null}).toDouble(), a);
        world->advance(0.04);
    }
    // Two slots may happen to give the same value, so the test only asks for more than one value
    // over the six.
    QVERIFY(seen.size() > 1);
}

void QueltaCommandsTest::eye()
{
    const QJsonObject me = t2(1);
    const double x = me.value("x").toDouble() + 60, y = me.value("y").toDouble();
    // The emitter's eye 455.4 mm ahead, facing back.
    QJsonObject other = t2(2, {{"x", x + 455.4 + 60}, {"y", y}, {"angle", 180}});
    load({me, other});
    // The eye ahead has sent nothing yet, so being in view is not enough to give a code.
    QCOMPARE(json(call("device", QJsonArray{"eye_receive", 6})), QStringLiteral("0"));
    // Robot 2 sends, while the reads below are made by robot 1.
    QVERIFY(call("device", QJsonArray{"eye_send", 6, 1234}, nullptr, 2).isNull());
    // The distance is in centimetres, rounded to one decimal: 455.4 mm is 45.54 and reads as 45.5.
    QCOMPARE(json(call("read", QJsonArray{6, "eye", QJsonValue::Null})),
             QStringLiteral("{\"code\":1234,\"distance\":45.5}"));
    QCOMPARE(json(call("device", QJsonArray{"eye_distance", 6})), QStringLiteral("45.5"));
    // Too far away.
    load({me, with(other, {{"x", x + 1300 + 60}})});
    QVERIFY(call("device", QJsonArray{"eye_send", 6, 1234}, nullptr, 2).isNull());
    // At 1300 mm the code is lost together with the distance; the reading is a full object of
    // zeros and not null.
    QCOMPARE(json(call("read", QJsonArray{6, "eye", QJsonValue::Null})), QStringLiteral("{\"code\":0,\"distance\":0}"));
}

void QueltaCommandsTest::touch_data()
{
    QTest::addColumn<double>("wall");
    QTest::addColumn<QString>("reading");
    // The two rows lie either side of the limit: a wall 19 mm from the sensor presses it, one at
    // 21 mm does not.
    QTest::newRow("19 mm") << 19.0 << "1";
    QTest::newRow("21 mm") << 21.0 << "0";
}

void QueltaCommandsTest::touch()
{
    QFETCH(double, wall);
    QFETCH(QString, reading);
    QJsonObject r = t2();
    QJsonArray sensors = r.value("sensors").toArray();
    // The wall distance is counted from the sensor, so the 100 used here and in the wall's
    // position must stay equal.
    sensors[7] = sensor(8, "touch", {{"x", 100}});
    r.insert("sensors", sensors);
    load({r}, {wallAhead(r.value("x").toDouble() + 100 + wall)});
    QCOMPARE(json(call("read", QJsonArray{8, "touch", QJsonValue::Null})), reading);
}

void QueltaCommandsTest::description()
{
    // Wheel ports may be given as a letter or a number: "B" becomes 2 and 3 stays 3.
    QJsonObject a = t2(1, {{"leftPort", "B"}, {"rightPort", 3}});
    a.insert("sensors", QJsonArray{QJsonObject{{"port", 2}, {"type", "light"}, {"x", 35}, {"y", -20}, {"angle", 10}}});
    QJsonObject w2 = queltaRobot(2, "W2", {{"chassis", "w2"}, {"motorType", "sport"}, {"y", 1500}});
    QJsonObject sport = queltaRobot(3, "T2", {{"motorType", "sport"}, {"x", 1700}});
    load({a, w2, sport, World::defaultEv3Robot(4)});
    const QJsonObject c = world->queltaRobotConfig(1);
    // A field added to the description changes this count, so it has to be updated along with the
    // checks.
    QCOMPARE(c.size(), 13);
    QCOMPARE(c.value("left").toInt(), 2);
    QCOMPARE(c.value("right").toInt(), 3);
    // These count the ports of the controller, not what is attached: the robot has one sensor and
    // still reports 8.
    QCOMPARE(c.value("count").toInt(), 4);
    QCOMPARE(c.value("sensor_count").toInt(), 8);
    // Positions are turned from millimetres into centimetres: 35 and -20 become 3.5 and -2, while
    // the angle stays 10. The record gives neither of the last two values, so 1 and "down" are
    // defaults.
    QCOMPARE(json(c.value("sensors")), QStringLiteral("{\"2\":[\"light\",3.5,-2,10,1,\"down\"]}"));
    QCOMPARE(c.value("wheel_diameter").toDouble(), 5.6);
    QCOMPARE(c.value("model").toString(), QStringLiteral("T2"));
    QCOMPARE(c.value("encoder_ratio").toDouble(), 1.0);
    const QJsonObject w = world->queltaRobotConfig(2);
    QCOMPARE(w.value("left_mount_sign").toInt(), 1);
    QCOMPARE(w.value("model").toString(), QStringLiteral("W2"));
    // The sport motor has a ratio of 45 / 11, about 4.09, against 1 for the first robot, which
    // names no motor type.
    QCOMPARE(w.value("encoder_ratio").toDouble(), 45.0 / 11.0);
    const QJsonObject s = world->queltaRobotConfig(3);
    // This robot has the sport motor too, so the motor type alone does not decide the sign: it is
    // 1 for the W2 and -1 here.
    QCOMPARE(s.value("left_mount_sign").toInt(), -1);
    // An EV3 robot and an id that does not exist both give an empty object, so callers have to
    // check for one.
    QCOMPARE(world->queltaRobotConfig(4), QJsonObject());
    QCOMPARE(world->queltaRobotConfig(9), QJsonObject());
    QCOMPARE(json(call("device", QJsonArray{"controller_info"})), json(c));
}

void QueltaCommandsTest::heightsOutsideTheModules()
{
    // Records built by hand may hold any height: it reads as clamped to 1..5.
    QCOMPARE(queltaLightScale(0), 4000);
    // 9 is treated as 5, giving 800, just as 0 is treated as 1, giving 4000. With 3200 at height
    // 2, the tested values fall by 800 for each module.
    QCOMPARE(queltaLightScale(9), 800);
    QJsonArray sensors = robot().robot.value("sensors").toArray();
    sensors[1] = sensor(2, "color", {{"heightModules", 9}});
    robot().robot.insert("sensors", sensors);
    // Cleared so that the changed height is read from the record again.
    robot().desc.reset();
    // Height 9 counts as 5, and half of the 800 for white at that height is 400.
    QCOMPARE(json(call("light_threshold", QJsonArray{2})), QStringLiteral("400"));
}

// Provides main() and runs the private slots. The class is declared in a source file and uses
// Q_OBJECT, so its generated moc code has to be included here, after the class.
QTEST_MAIN(QueltaCommandsTest)
#include "tst_queltacommands.moc"
