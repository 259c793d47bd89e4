// The SPIKE vocabulary: argument rules and their texts, motor commands with
// the absolute-direction rules, hub services, the matrix font, the beeper,
// the worker's robot description and the sensor readings.

#include "PlatformFixture.h"

#include "simulation/SpikeHub.h"

#include <QSignalSpy>
#include <QTest>

using namespace studio;
using namespace platform;

namespace {

// Expected both for a number out of range and for a required argument that is left out, as the
// rows "port 6" and "no port" show.
const QString kRange = QStringLiteral("Значение SPIKE вне допустимого диапазона.");

// Builds a JSON array text of n zeros: zeros(3) gives "[0,0,0]" and zeros(0) gives "[]". The
// result serves as argument text in a data row or goes through args() to become an array.
QString zeros(int n)
{
    QStringList z;
    for (int i = 0; i < n; ++i)
        z << "0";
    return "[" + z.join(",") + "]";
}

} // namespace

// Each test sends commands by name through call() and then looks at the answer, the error text or
// the robot's state in the world. Tests may also write that state directly to set up a case
// without simulating the way to it. Ports in commands count from 0, while the sensor records of a
// scene count from 1, so command port 4 is scene port 5.
class SpikeCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answers_data();
    void answers();
    void notASpikeRobot();
    void failuresChangeNothing();
    void runPower_data();
    void runPower();
    void timedRunEndsAtOnce_data();
    void timedRunEndsAtOnce();
    void relativeTarget();
    void absoluteTarget_data();
    void absoluteTarget();
    void position_data();
    void position();
    void resetKeepsTheTarget();
    void stopActions_data();
    void stopActions();
    void yaw();
    void stable();
    void buttonDuration();
    void light_data();
    void light();
    void matrix();
    void text_data();
    void text();
    void glyphs();
    void beeper();
    void description();
    void distanceReading_data();
    void distanceReading();
    void forceReading_data();
    void forceReading();
    void colourNumbers_data();
    void colourNumbers();

private:
    // The defaults address robot 1, the one init() loads, and let a caller leave out the error
    // when it checks just the answer.
    QJsonValue call(const QString &name, const QJsonArray &arguments, QString *error = nullptr, int id = 1);
    // Looks the robot up on each call, so a test that loads another scene gets the current robot
    // 1. Don't hold the reference across a loadScene.
    RobotRuntime &robot() { return *world->mutableRobot(1); }
    // The port is used directly as the index, counted from 0 as in the commands, with no range
    // check here.
    MotorState &motor(int port) { return robot().motors[size_t(port)]; }

    std::unique_ptr<World> world;
};

// Qt Test runs this before each test function and again before each data row, so no row sees
// motors, sounds or time left by another. The scene has to be loaded before the reset, which puts
// the loaded robot into its start state.
void SpikeCommandsTest::init()
{
    world = std::make_unique<World>(services());
    QVERIFY(world->loadScene(scene({spikeRobot(1)})));
    world->reset();
}

// Without an error pointer the text goes into a local string and is dropped, so callSpikeCommand
// gets a valid pointer either way.
QJsonValue SpikeCommandsTest::call(const QString &name, const QJsonArray &arguments, QString *error, int id)
{
    QString local;
    return world->callSpikeCommand(id, name, arguments, error ? error : &local);
}

// Each row holds a command, its arguments as JSON text, the expected answer as JSON text and the
// expected error. An answer of "null" with an empty error is a command that succeeds and returns
// nothing; "null" with a text is a refusal.
void SpikeCommandsTest::answers_data()
{
    answerColumns();
    QTest::newRow("time") << "system_time"
                          << "[]"
                          << "0"
                          << "";
    // These rows also record what the fixture robot carries: a large motor on port 0, a medium one
    // on port 2, and colour, distance and force sensors on ports 3, 4 and 5. Later tests rely on
    // this layout.
    QTest::newRow("large motor") << "device.id"
                                 << "[0]"
                                 << "49"
                                 << "";
    QTest::newRow("medium motor") << "device.id"
                                  << "[2]"
                                  << "48"
                                  << "";
    QTest::newRow("colour sensor") << "device.id"
                                   << "[3]"
                                   << "61"
                                   << "";
    QTest::newRow("distance sensor") << "device.id"
                                     << "[4]"
                                     << "62"
                                     << "";
    QTest::newRow("force sensor") << "device.id"
                                  << "[5]"
                                  << "63"
                                  << "";
    QTest::newRow("port 6") << "device.id"
                            << "[6]"
                            << "null" << kRange;
    // A fraction gets a text of its own, although 1.5 lies inside the port range: being whole is a
    // separate rule from being in range.
    QTest::newRow("port fraction") << "device.id"
                                   << "[1.5]"
                                   << "null"
                                   << "Ожидается целое число SPIKE.";
    QTest::newRow("no port") << "device.id"
                             << "[]"
                             << "null" << kRange;
    QTest::newRow("unknown") << "fly"
                             << "[]"
                             << "null"
                             << "Неизвестная команда SPIKE: fly";
    QTest::newRow("run without velocity") << "motor.run"
                                          << "[0]"
                                          << "null" << kRange;
    QTest::newRow("run too fast") << "motor.run"
                                  << "[0, 6000]"
                                  << "null" << kRange;
    QTest::newRow("unknown motor") << "motor.fly"
                                   << "[0]"
                                   << "null"
                                   << "Неизвестная команда мотора SPIKE: motor.fly";
    // On a port that holds a sensor the motor commands differ: status is an error, stop quietly
    // does nothing, and connected answers false. A program can therefore ask or stop without
    // handling an error first.
    QTest::newRow("sensor port status") << "motor.status"
                                        << "[3]"
                                        << "null"
                                        << "Порт SPIKE занят датчиком или мотор отключён.";
    QTest::newRow("sensor port stop") << "motor.stop"
                                      << "[3]"
                                      << "null"
                                      << "";
    QTest::newRow("sensor port connected") << "motor.connected"
                                           << "[3]"
                                           << "false"
                                           << "";
    QTest::newRow("connected") << "motor.connected"
                               << "[0]"
                               << "true"
                               << "";
    QTest::newRow("position mode") << "motor.target"
                                   << "[0, 90, 100, \"angle\"]"
                                   << "null"
                                   << "Неизвестный режим позиции SPIKE.";
    // Zero velocity is refused here because the motor has 90 degrees to go. relativeTarget()
    // covers the case where it is already in place and zero is accepted.
    QTest::newRow("no speed") << "motor.target"
                              << "[0, 90, 0]"
                              << "null"
                              << "Для движения SPIKE задай ненулевую скорость.";
    // The arguments are port, degrees, velocity, mode, direction, stop action and acceleration. A
    // given acceleration of 0 is refused, while a JSON null in that place is accepted, see
    // relativeTarget().
    QTest::newRow("acceleration 0") << "motor.target"
                                    << "[0, 90, 100, \"relative\", 0, \"brake\", 0]"
                                    << "null" << kRange;
    // Directions run from 0 to 3; absoluteTarget_data() has a row for each of them.
    QTest::newRow("direction 4") << "motor.target"
                                 << "[0, 90, 100, \"absolute\", 4]"
                                 << "null" << kRange;
    QTest::newRow("stop action") << "motor.stop"
                                 << "[0, \"park\"]"
                                 << "null"
                                 << "Неизвестный режим остановки SPIKE.";
    // Both the time of -1 and the stop action are wrong. The text for the stop action must be the
    // one that comes out, so changing the order of the checks or returning at the first error
    // would change this answer.
    QTest::newRow("later error wins") << "motor.run_for_time"
                                      << "[0, -1, 100, \"park\"]"
                                      << "null"
                                      << "Неизвестный режим остановки SPIKE.";
    QTest::newRow("leds") << "sensor.output"
                          << "[4, \"distance\", [100, 100, 0, 0]]"
                          << "null"
                          << "";
    // One bad brightness refuses the whole list, and a list of another length than four has its
    // own text in the next row.
    QTest::newRow("led fraction") << "sensor.output"
                                  << "[4, \"distance\", [100, 100, 0, 50.5]]"
                                  << "null"
                                  << "Яркость SPIKE: целое число 0–100.";
    QTest::newRow("three leds") << "sensor.output"
                                << "[4, \"distance\", [1, 2, 3]]"
                                << "null"
                                << "Нужны четыре яркости светодиодов SPIKE.";
    QTest::newRow("leds on colour") << "sensor.output"
                                    << "[3, \"distance\", [1, 2, 3, 4]]"
                                    << "null"
                                    << "Светодиоды доступны у датчика расстояния SPIKE.";
    // The sensor on port 4 is the right one, but the kind named in the call must be "distance" as
    // well. The row before has the opposite mismatch and the same text.
    QTest::newRow("leds kind") << "sensor.output"
                               << "[4, \"color\", [1, 2, 3, 4]]"
                               << "null"
                               << "Светодиоды доступны у датчика расстояния SPIKE.";
    // The command's port 1 appears as S2 in the message, since the message counts ports from 1.
    QTest::newRow("leds no sensor") << "sensor.output"
                                    << "[1, \"distance\", [1, 2, 3, 4]]"
                                    << "null"
                                    << "К порту S2 не подключён датчик. Настрой подключение порта.";
    // The requested kind must match the sensor on the port; the message names the kind asked for,
    // not the one found.
    QTest::newRow("read kind") << "sensor.read"
                               << "[3, \"distance\", \"\"]"
                               << "null"
                               << "На выбранном порту SPIKE нужен датчик distance.";
    QTest::newRow("read colour on sonar") << "sensor.read"
                                          << "[4, \"color\", \"\"]"
                                          << "null"
                                          << "На выбранном порту SPIKE нужен датчик color.";
    QTest::newRow("read mode") << "sensor.read"
                               << "[3, \"color\", \"bogus\"]"
                               << "null"
                               << "Неизвестный режим датчика цвета SPIKE.";
    // Colour numbers reach from -1, which is off, to 10. The first argument picks the light and is
    // limited too, as the next row shows.
    QTest::newRow("light 11") << "hub.light"
                              << "[0, 11]"
                              << "null" << kRange;
    QTest::newRow("light 2") << "hub.light"
                             << "[2, 3]"
                             << "null" << kRange;
    QTest::newRow("light off") << "hub.light"
                               << "[0, -1]"
                               << "null"
                               << "";
    QTest::newRow("button 2") << "hub.button"
                              << "[2]"
                              << "null" << kRange;
    QTest::newRow("button up") << "hub.button"
                               << "[0]"
                               << "false"
                               << "";
    QTest::newRow("motion") << "hub.motion"
                            << "[\"fly\"]"
                            << "null"
                            << "Неизвестная команда гироскопа SPIKE.";
    // A robot at rest still reads 1000 on the third axis: the values are thousandths of g and
    // gravity is included.
    QTest::newRow("at rest") << "hub.motion"
                             << "[\"acceleration\"]"
                             << "[0,0,1000]"
                             << "";
    QTest::newRow("angular velocity") << "hub.motion"
                                      << "[\"angular_velocity\"]"
                                      << "[0,0,0]"
                                      << "";
    QTest::newRow("up face") << "hub.motion"
                             << "[\"up_face\"]"
                             << "0"
                             << "";
    QTest::newRow("yaw face") << "hub.motion"
                              << "[\"yaw_face\"]"
                              << "0"
                              << "";
    QTest::newRow("face 6") << "hub.motion"
                            << "[\"set_yaw_face\", 6]"
                            << "null" << kRange;
    QTest::newRow("display") << "hub.display"
                             << "[\"fly\"]"
                             << "null"
                             << "Неизвестная команда матрицы SPIKE.";
    // The length is checked before a matrix is taken: 24 values are refused, not padded to 25.
    QTest::newRow("matrix 24") << "hub.display"
                               << "[\"matrix\", " + zeros(24) + "]"
                               << "null"
                               << "Матрица SPIKE должна содержать 25 яркостей.";
    QTest::newRow("pixel") << "hub.display"
                           << "[\"get_pixel\", 4, 4]"
                           << "0"
                           << "";
    // Both coordinates run from 0 to 4, so 4, 4 in the row above is the last pixel and 5 is
    // already outside.
    QTest::newRow("pixel 5") << "hub.display"
                             << "[\"get_pixel\", 5, 4]"
                             << "null" << kRange;
    QTest::newRow("sound") << "hub.sound"
                           << "[\"fly\"]"
                           << "null"
                           << "Неизвестная команда звука SPIKE.";
    QTest::newRow("volume 101") << "hub.sound"
                                << "[\"volume\", 101]"
                                << "null" << kRange;
}

// The lambda fits call() to the three arguments checkAnswer() passes, leaving the robot id at its
// default of 1.
void SpikeCommandsTest::answers()
{
    checkAnswer([this](const QString &name, const QJsonArray &arguments,
                       QString *error) { return call(name, arguments, error); },
                QStringLiteral("stale"));
}

// Robot 2 exists but is an EV3, and robot 7 is not in the scene at all. Both get the same text, so
// a caller can't tell the two cases apart by it.
void SpikeCommandsTest::notASpikeRobot()
{
    QVERIFY(world->loadScene(scene({spikeRobot(1), World::defaultEv3Robot(2)})));
    QString error;
    QVERIFY(call("system_time", {}, &error, 2).isNull());
    QCOMPARE(error, QStringLiteral("Команда SPIKE требует контроллер SPIKE."));
    QVERIFY(call("system_time", {}, &error, 7).isNull());
    QCOMPARE(error, QStringLiteral("Команда SPIKE требует контроллер SPIKE."));
}

void SpikeCommandsTest::failuresChangeNothing()
{
    QVERIFY(call("motor.run", QJsonArray{0, 500}).isObject());
    // A copy, not a reference: motor() returns the live state, and comparing that with itself
    // would prove nothing.
    const MotorState before = motor(0);
    // A velocity beyond the limit, a zero third argument and a missing velocity. Each must be
    // refused before the running motor is touched, so its speed of 500 and its power stay.
    for (const char *bad : {"[0, 6000]", "[0, 100, 0]", "[0]"}) {
        QString error;
        QVERIFY(call("motor.run", args(bad), &error).isNull());
        QVERIFY(!error.isEmpty());
    }
    QCOMPARE(motor(0).commandState, before.commandState);
    QCOMPARE(motor(0).commandedSpeed, before.commandedSpeed);
    QCOMPARE(motor(0).power, before.power);
    QCOMPARE(robot().statusLightColor, 0xFFFFFF);
    // The same rule outside the motors: a refused colour leaves the light white, as it was checked
    // to be just before.
    QVERIFY(call("hub.light", QJsonArray{0, 11}).isNull());
    QCOMPARE(robot().statusLightColor, 0xFFFFFF);
}

// Power is the velocity as a percentage of the motor's top rate: 1000 of 1110 is about 90.09 for
// the medium motor, 1000 of 1050 about 95.24 for the large one. At 1200 of 1050 the power stops at
// 100 while the commanded speed keeps 1200. A duty cycle is taken as power directly, without speed
// control.
void SpikeCommandsTest::runPower_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("power");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("speedControl");
    QTest::newRow("medium") << "motor.run" << 2 << 1000.0 << 1000.0 / 1110 * 100 << 1000.0 << true;
    QTest::newRow("large") << "motor.run" << 0 << 1000.0 << 1000.0 / 1050 * 100 << 1000.0 << true;
    QTest::newRow("over the rate") << "motor.run" << 0 << 1200.0 << 100.0 << 1200.0 << true;
    QTest::newRow("duty cycle") << "motor.duty_cycle_set" << 0 << -40.0 << -40.0 << -40.0 << false;
}

void SpikeCommandsTest::runPower()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(double, value);
    QFETCH(double, power);
    QFETCH(double, speed);
    QFETCH(bool, speedControl);
    const QJsonObject status = call(name, QJsonArray{port, value}).toObject();
    // The world is new for each row, so the first motor command must get serial 1.
    QCOMPARE(status.value("serial").toInt(), 1);
    QVERIFY(qFuzzyCompare(motor(port).power, power));
    QCOMPARE(motor(port).commandedSpeed, speed);
    QCOMPARE(motor(port).speedControl, speedControl);
    // Reading the duty cycle back gives a whole number: a power of 90.09 reads 90, and -40 stays
    // -40.
    QCOMPARE(json(call("motor.duty_cycle", QJsonArray{port})), QString::number(std::round(power)));
}

void SpikeCommandsTest::timedRunEndsAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("power");
    QTest::newRow("brake") << "brake" << 0.0;
    QTest::newRow("continue") << "continue" << 100.0 * 500 / 1050;
}

void SpikeCommandsTest::timedRunEndsAtOnce()
{
    QFETCH(QString, action);
    QFETCH(double, power);
    // A duration of 0 must finish inside the call itself, since the test never advances the world.
    // The motor is then not busy and until is -1, meaning no deadline is pending.
    const QJsonObject status = call("motor.run_for_time", QJsonArray{0, 0, 500, action}).toObject();
    QCOMPARE(status.value("busy").toBool(), false);
    QCOMPARE(motor(0).until, -1.0);
    // One is added on both sides because qFuzzyCompare does not work when a value is 0, as the
    // power is in the brake row.
    QVERIFY(qFuzzyCompare(1 + motor(0).power, 1 + power));
    QVERIFY(call("motor.run_for_time", QJsonArray{0, 1000, 500}).toObject().value("busy").toBool());
    // The deadline is in seconds of world time: 1000 ms from time 0 gives 1.0.
    QCOMPARE(motor(0).until, 1.0);
}

// The target is the encoder plus the turn, 30 + 90 = 120. The way to go decides the sign of the
// speed, so the velocity of -200 becomes 200 for this forward turn.
void SpikeCommandsTest::relativeTarget()
{
    motor(0).encoder = 30;
    call("motor.target", QJsonArray{0, 90, -200, "relative"});
    QCOMPARE(motor(0).targetPosition, 120.0);
    QCOMPARE(motor(0).commandedSpeed, 200.0);
    QVERIFY(motor(0).busy);
    // To the position it is at: done at once, also with velocity 0.
    QString error;
    // In "relative_position" mode the 30 is the encoder value to reach, not a turn to add. The
    // encoder still reads 30, because no time has passed since the command above.
    const QJsonObject status = call("motor.target", QJsonArray{0, 30, 0, "relative_position"}, &error).toObject();
    QCOMPARE(error, QString());
    QCOMPARE(status.value("busy").toBool(), false);
    QCOMPARE(motor(0).power, 0.0);
    // A null acceleration counts as not given and is stored as 0.0, though the number 0 itself
    // would be refused.
    QVERIFY(call("motor.target", QJsonArray{0, 10, 100, "relative", 0, "brake", QJsonValue::Null}).isObject());
    QCOMPARE(motor(0).acceleration, 0.0);
}

// All rows aim at the absolute position 10. From 350 the way forward is 20 degrees and the way
// back 340, so directions 0 and 1 give 20 while 2 and 3 give -340. Starting on the target, the
// long way is a full turn of 360, not 0. From 30, clockwise has to go round by 340.
void SpikeCommandsTest::absoluteTarget_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("turn");
    QTest::newRow("shortest") << 350.0 << 0 << 20.0;
    QTest::newRow("clockwise") << 350.0 << 1 << 20.0;
    QTest::newRow("counter-clockwise") << 350.0 << 2 << -340.0;
    QTest::newRow("long way") << 350.0 << 3 << -340.0;
    QTest::newRow("long way from the target") << 10.0 << 3 << 360.0;
    QTest::newRow("clockwise the far side") << 30.0 << 1 << 340.0;
}

void SpikeCommandsTest::absoluteTarget()
{
    QFETCH(double, from);
    QFETCH(int, direction);
    QFETCH(double, turn);
    // The absolute position counts the offset too.
    motor(0).encoder = from - 720;
    // Encoder and offset add up to the start position: for 350 the encoder is -370 and the offset
    // 720. A target worked out from the encoder alone would end at the wrong place.
    motor(0).relativeZero = 720;
    call("motor.target", QJsonArray{0, 10, 300, "absolute", direction});
    // The difference is compared because the target is kept in encoder degrees: from -370 a turn
    // of 20 gives -350. The speed takes the sign of the turn.
    QCOMPARE(motor(0).targetPosition - motor(0).encoder, turn);
    QCOMPARE(motor(0).commandedSpeed, std::copysign(300.0, turn));
}

// The position is folded into -180..179: 725 is 5 after two full turns, and -190 is 170. Rounding
// has to come before folding: 179.6 rounds to 180, which then reads -180. The other order would
// return 180, outside the range.
void SpikeCommandsTest::position_data()
{
    QTest::addColumn<double>("encoder");
    QTest::addColumn<QString>("position");
    QTest::newRow("725") << 725.0 << "5";
    QTest::newRow("-190") << -190.0 << "170";
    QTest::newRow("180") << 180.0 << "-180";
    QTest::newRow("179.6") << 179.6 << "-180";
}

void SpikeCommandsTest::position()
{
    QFETCH(double, encoder);
    QFETCH(QString, position);
    motor(0).encoder = encoder;
    QCOMPARE(json(call("motor.position", QJsonArray{0})), position);
}

// Resetting moves the scale and not the motor. With the encoder at 100 and the target at 190, 90
// degrees remain; afterwards they are 0 and 90, so the same 90 remain. The 100 taken from the
// encoder goes to relativeZero, which keeps the absolute position as it was.
void SpikeCommandsTest::resetKeepsTheTarget()
{
    motor(0).encoder = 100;
    // Without a fourth argument the degrees count as a relative turn.
    call("motor.target", QJsonArray{0, 90, 300});
    QCOMPARE(motor(0).targetPosition, 190.0);
    QVERIFY(call("motor.reset_relative_position", QJsonArray{0}).isNull());
    QCOMPARE(motor(0).encoder, 0.0);
    QCOMPARE(motor(0).relativeZero, 100.0);
    QCOMPARE(motor(0).targetPosition, 90.0);
    QCOMPARE(json(call("motor.relative_position", QJsonArray{0})), QStringLiteral("0"));
}

// Both coasting actions cut the power but leave the motor turning at 400; holding and braking
// bring the speed to 0 at once. The empty string stands for a call without an action, which must
// brake.
void SpikeCommandsTest::stopActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("speed");
    QTest::newRow("smart coast") << "smart_coast" << 400.0;
    QTest::newRow("coast") << "coast" << 400.0;
    QTest::newRow("hold") << "hold" << 0.0;
    QTest::newRow("default brake") << "" << 0.0;
}

void SpikeCommandsTest::stopActions()
{
    QFETCH(QString, action);
    QFETCH(double, speed);
    call("motor.run", QJsonArray{0, 400});
    // The speed is set by hand because a command alone does not spin the motor up; that would need
    // the world to advance.
    motor(0).speed = 400;
    const QJsonObject status = call("motor.stop", action.isEmpty() ? QJsonArray{0} : QJsonArray{0, action}).toObject();
    QCOMPARE(motor(0).speed, speed);
    QCOMPARE(motor(0).power, 0.0);
    // The run took serial 1 and the stop takes 2. The running flag follows the actual speed, so a
    // coasting motor still counts as running although its power is 0.
    QCOMPARE(status.value("serial").toInt(), 2);
    QCOMPARE(status.value("running").toBool(), speed != 0);
}

void SpikeCommandsTest::yaw()
{
    // The reset puts the yaw zero at the start heading.
    QCOMPARE(call("hub.motion", QJsonArray{"heading"}).toDouble(), 0.0);
    // The argument is in tenths of a degree, so 900 becomes a heading of 90. The tilt angles use
    // the same tenths and read 900.
    QVERIFY(call("hub.motion", QJsonArray{"reset_yaw", 900}).isNull());
    QCOMPARE(call("hub.motion", QJsonArray{"heading"}).toDouble(), 90.0);
    QCOMPARE(json(call("hub.motion", QJsonArray{"tilt_angles"})), QStringLiteral("[900,0,0]"));
    // With the zero at 0 the robot's angle alone decides the readings. At 190 degrees the tilt
    // angle folds to -170, which is -1700 in tenths, while the heading stays at 190.
    robot().yawZero = 0;
    robot().angle = 190;
    QCOMPARE(json(call("hub.motion", QJsonArray{"tilt_angles"})), QStringLiteral("[-1700,0,0]"));
    QCOMPARE(call("hub.motion", QJsonArray{"heading"}).toDouble(), 190.0);
    // A yaw that rounds up to 180 degrees reads -1800, inside -1800..1799.
    robot().angle = 179.96;
    QCOMPARE(json(call("hub.motion", QJsonArray{"tilt_angles"})), QStringLiteral("[-1800,0,0]"));
    QVERIFY(call("hub.motion", QJsonArray{"set_yaw_face", 3}).isNull());
    QCOMPARE(json(call("hub.motion", QJsonArray{"yaw_face"})), QStringLiteral("3"));
    // The rate is also reported in tenths and as a whole number: 12.34 gives 123.
    robot().angularRate = 12.34;
    QCOMPARE(json(call("hub.motion", QJsonArray{"angular_velocity"})), QStringLiteral("[0,0,123]"));
    // The first two axes come from the robot's acceleration in m/s², divided by 9.81 into
    // thousandths of g: 9.81 gives 1000 and -4.905 gives -500. The third stays at 1000 for
    // gravity.
    robot().hubAcceleration = QPointF(9.81, -4.905);
    QCOMPARE(json(call("hub.motion", QJsonArray{"acceleration"})), QStringLiteral("[1000,-500,1000]"));
}

void SpikeCommandsTest::stable()
{
    QCOMPARE(call("hub.motion", QJsonArray{"stable"}).toBool(), true);
    // Even a slow turn ends stability: 0.2 is already too much.
    robot().angularRate = 0.2;
    QCOMPARE(call("hub.motion", QJsonArray{"stable"}).toBool(), false);
}

void SpikeCommandsTest::buttonDuration()
{
    world->setButtonState(1, 16, true);
    QCOMPARE(call("hub.button", QJsonArray{0}).toBool(), true);
    QCOMPARE(call("hub.button", QJsonArray{1}).toBool(), false);
    QCOMPARE(json(call("hub.button_duration", QJsonArray{0})), QStringLiteral("1"));
    world->advance(0.25);
    QCOMPARE(json(call("hub.button_duration", QJsonArray{0})), QStringLiteral("250"));
    world->setButtonState(1, 16, false);
    QCOMPARE(json(call("hub.button_duration", QJsonArray{0})), QStringLiteral("0"));
}

// Colours are packed as 0xRRGGBB: azure, 0x0080FF, has no red, half green and full blue. Off is
// stored as black.
void SpikeCommandsTest::light_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("colour");
    QTest::newRow("off") << -1 << 0x000000;
    QTest::newRow("magenta") << 1 << 0xFF00FF;
    QTest::newRow("azure") << 4 << 0x0080FF;
    QTest::newRow("orange") << 8 << 0xFF8000;
    QTest::newRow("white") << 10 << 0xFFFFFF;
}

void SpikeCommandsTest::light()
{
    QFETCH(int, number);
    QFETCH(int, colour);
    // The third argument is the brightness, which is stored apart from the colour and does not
    // scale it.
    QVERIFY(call("hub.light", QJsonArray{1, number, 40}).isNull());
    QCOMPARE(robot().statusLightColor, colour);
    QCOMPARE(robot().statusLightBrightness, 40);
}

// The display is given three values on purpose. Reading a pixel must turn it into a full 25 dark
// pixels, so the answer is 0 and not the 1 that stood first, and later commands can index all 25.
void SpikeCommandsTest::matrix()
{
    robot().display = QJsonArray{1, 2, 3};
    QCOMPARE(json(call("hub.display", QJsonArray{"get_pixel", 0, 0})), QStringLiteral("0"));
    QCOMPARE(robot().display.size(), 25);
    QVERIFY(call("hub.display", QJsonArray{"pixel", 4, 4, 70}).isNull());
    // Pixels are stored in one list of five per row, so 4, 4 is index 4 * 5 + 4 = 24.
    QCOMPARE(robot().display.at(24).toInt(), 70);
    QJsonArray pixels = args(zeros(25));
    // A single fraction refuses the whole matrix. Pixel 24 keeps its 70, although the refused
    // matrix has 0 there, so nothing may be written before all values are checked.
    pixels[3] = 100.5;
    QString error;
    QVERIFY(call("hub.display", QJsonArray{"matrix", pixels}, &error).isNull());
    QCOMPARE(error, QStringLiteral("Яркость пикселя SPIKE: целое число 0–100."));
    QCOMPARE(robot().display.at(24).toInt(), 70);
    pixels[3] = 100;
    QVERIFY(call("hub.display", QJsonArray{"matrix", pixels}, &error).isNull());
    QCOMPARE(robot().display.at(3).toInt(), 100);
    QVERIFY(call("hub.display", QJsonArray{"orientation", 3}).isNull());
    QCOMPARE(robot().displayOrientation, 3);
    // The status command takes a packed colour instead of a colour number and sets full
    // brightness.
    QVERIFY(call("hub.display", QJsonArray{"status", 0x123456}).isNull());
    QCOMPARE(robot().statusLightColor, 0x123456);
    QCOMPARE(robot().statusLightBrightness, 100);
}

// With no time advanced, the matrix shows the first character: H for "hello", drawn from the
// lower-case letter. The font has no Cyrillic, so the second row expects the question mark. An
// empty text leaves the matrix dark.
void SpikeCommandsTest::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("hello") << "hello"
                           << "10001 10001 11111 10001 10001";
    QTest::newRow("cyrillic") << "привет"
                              << "01110 10001 00010 00000 00010";
    QTest::newRow("empty") << ""
                           << "00000 00000 00000 00000 00000";
    QTest::newRow("digit") << "7"
                           << "11111 00001 00010 00100 00100";
}

void SpikeCommandsTest::text()
{
    QFETCH(QString, text);
    QFETCH(QString, glyph);
    QVERIFY(call("hub.display", QJsonArray{"text", text, 60}).isNull());
    QCOMPARE(robot().displayText, text);
    QString lit;
    // Writes the display in the form spikeGlyph() uses, five rows of five with a space before each
    // row after the first. A pixel counts as lit when it has exactly the brightness of 60 passed
    // above.
    for (int k = 0; k < 25; ++k) {
        if (k && k % 5 == 0)
            lit += ' ';
        lit += robot().display.at(k).toInt() == 60 ? '1' : '0';
    }
    QCOMPARE(lit, glyph);
    // A text that is too long is no error: 300 characters are cut to 128.
    QVERIFY(call("hub.display", QJsonArray{"text", QString(300, 'a')}).isNull());
    QCOMPARE(robot().displayText.size(), 128);
}

void SpikeCommandsTest::glyphs()
{
    // Forty glyphs, each five rows of five, distinct except where a font
    // shares one (none does).
    QSet<QString> seen;
    // 26 letters, 10 digits and 4 other characters, the space among them, make 40. The set drops
    // duplicates, so a size of 40 at the end means that no two are drawn alike.
    for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -!?")) {
        const QString g = spikeGlyph(c);
        // 25 pixels and 4 spaces between the rows.
        QCOMPARE(g.size(), 29);
        seen.insert(g);
    }
    QCOMPARE(seen.size(), 40);
    // Lower case uses the capital's glyph, and a character outside the font gets the question
    // mark.
    QCOMPARE(spikeGlyph('q'), spikeGlyph('Q'));
    QCOMPARE(spikeGlyph('#'), spikeGlyph('?'));
}

void SpikeCommandsTest::beeper()
{
    // The spies have to exist before the first beep, since they record just what is emitted after
    // they are made.
    QSignalSpy played(world.get(), &World::soundRequested);
    QSignalSpy stopped(world.get(), &World::soundStopped);
    QCOMPARE(robot().soundVolume, 100);
    QVERIFY(call("hub.sound", QJsonArray{"beep", 440, 300}).isNull());
    QCOMPARE(played.size(), 1);
    // Arguments 2, 3 and 4 of the signal are the frequency, the duration in ms and the volume.
    QCOMPARE(played.first().at(2).toInt(), 440);
    QCOMPARE(played.first().at(3).toInt(), 300);
    QCOMPARE(played.first().at(4).toInt(), 100);
    // The end of the tone is in seconds of world time: 300 ms from time 0 gives 0.3.
    QCOMPARE(robot().toneUntil, 0.3);
    const int serial = robot().soundSerial;
    world->advance(0.1);
    // A beep of 0 ms cuts off the tone that would still sound until 0.3. It signals a stop, ends
    // the tone at the current time and raises the serial, as it is a new sound command.
    QVERIFY(call("hub.sound", QJsonArray{"beep", 440, 0}).isNull());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(robot().toneUntil, world->time());
    QCOMPARE(robot().soundSerial, serial + 1);
    // The volume has no effect on the serial or the signals by itself; it shows in the next beep.
    QVERIFY(call("hub.sound", QJsonArray{"volume", 30}).isNull());
    QVERIFY(call("hub.sound", QJsonArray{"beep", 880, 100}).isNull());
    QCOMPARE(played.last().at(4).toInt(), 30);
    QVERIFY(call("hub.sound", QJsonArray{"stop"}).isNull());
    QCOMPARE(stopped.size(), 2);
    // An explicit stop clears the end time to 0, unlike the beep of 0 ms, which sets it to now.
    // The last beep and this stop together raise the serial by one.
    QCOMPARE(robot().toneUntil, 0.0);
    QCOMPARE(robot().soundSerial, serial + 2);
}

void SpikeCommandsTest::description()
{
    QJsonObject essential = spikeRobot(2, {{"spikeModel", "Essential"},
                                           {"leftPort", "b"},
                                           {"rightPort", "a"},
                                           {"reverseLeft", true},
                                           {"sensors", QJsonArray()}});
    QString error;
    QVERIFY2(world->loadScene(scene({spikeRobot(1), essential, World::defaultEv3Robot(3)}), &error), qPrintable(error));
    // A record a scene would refuse: a motor and a colour sensor on port A,
    // and a right wheel on no port.
    QJsonObject &edited = world->mutableRobot(2)->robot;
    // Port 1 in the record is port A, which the description lists as port 0.
    edited.insert("sensors", QJsonArray{QJsonObject{{"port", 1}, {"type", "color"}}});
    edited.insert("rightPort", "M");
    const QJsonObject prime = world->spikeRobotConfig(1);
    QCOMPARE(prime.size(), 16);
    QCOMPARE(json(prime.value("motorPorts")), QStringLiteral("[0,1,2]"));
    // There is a velocity for all six ports, with 1050 also where no motor is connected. Port 2
    // has the medium motor's 1110.
    QCOMPARE(json(prime.value("motorMaxVelocity")), QStringLiteral("[1050,1050,1110,1050,1050,1050]"));
    QCOMPARE(prime.value("left").toInt(), 0);
    QCOMPARE(prime.value("model").toString(), QStringLiteral("Prime"));
    QCOMPARE(json(prime.value("ports").toArray().at(4)),
             QStringLiteral("{\"name\":\"E\",\"port\":4,\"role\":\"ultrasonic\"}"));
    const QJsonObject small = world->spikeRobotConfig(2);
    // The Essential model has two ports. On port A the sensor wins over the motor, so its role is
    // "color", and the sensor map uses the port number from 0 as its key.
    QCOMPARE(small.value("count").toInt(), 2);
    QCOMPARE(small.value("ports").toArray().size(), 2);
    QCOMPARE(json(small.value("ports").toArray().at(0)),
             QStringLiteral("{\"name\":\"A\",\"port\":0,\"role\":\"color\"}"));
    QCOMPARE(small.value("sensors").toObject().keys(), QStringList{"0"});
    // The left wheel's "b" gives port 1, and a wheel port that does not exist gives -1. Reversing
    // the left wheel gives its sign of -1, while the right one stays at 1.
    QCOMPARE(small.value("left").toInt(), 1);
    QCOMPARE(small.value("right").toInt(), -1);
    QCOMPARE(small.value("left_pair_sign").toInt(), -1);
    QCOMPARE(small.value("right_pair_sign").toInt(), 1);
    // An EV3 robot and an unknown id both give an empty object.
    QCOMPARE(world->spikeRobotConfig(3), QJsonObject());
    QCOMPARE(world->spikeRobotConfig(9), QJsonObject());
}

// The wall is the gap to the sensor in mm, and -1 means that no wall is placed. Readings are
// rounded, so 123.5 gives 124, and anything nearer or farther than the sensor can see reads -1.
// maxDistance is in cm, so 30 means 300 mm: 350 is beyond it and 250 inside. maxDistanceMm is in
// mm.
void SpikeCommandsTest::distanceReading_data()
{
    QTest::addColumn<double>("wall");
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("reading");
    QTest::newRow("123.5 mm") << 123.5 << QJsonObject() << "124";
    QTest::newRow("too near") << 39.5 << QJsonObject() << "-1";
    QTest::newRow("nothing in range") << -1.0 << QJsonObject() << "-1";
    QTest::newRow("range 300: beyond") << 350.0 << QJsonObject{{"maxDistance", 30}} << "-1";
    QTest::newRow("range 300: inside") << 250.0 << QJsonObject{{"maxDistance", 30}} << "250";
    QTest::newRow("range capped at 2000") << 1990.0 << QJsonObject{{"maxDistanceMm", 5000}} << "1990";
}

void SpikeCommandsTest::distanceReading()
{
    QFETCH(double, wall);
    QFETCH(QJsonObject, settings);
    QFETCH(QString, reading);
    QJsonObject r = spikeRobot(1, {{"x", 300}});
    // Qt's JSON values are copies, so the changed sonar has to go back into the array and the
    // array into the robot. Leaving out either step would test the default settings. The sonar is
    // the second sensor in the fixture's list.
    QJsonArray sensors = r.value("sensors").toArray();
    QJsonObject sonar = sensors.at(1).toObject();
    sonar.insert("settings", settings);
    sensors[1] = sonar;
    r.insert("sensors", sensors);
    QVERIFY(world->loadScene(scene({r})));
    world->reset();
    // The scene is loaded once without a wall to learn where the sensor sits, and again below with
    // the wall at the wanted gap from that point. The 5 here is the same port as the 4 in the
    // command.
    const QPointF at = world->sensorPosition(robot(), *world->requireSensor(robot(), 5, QString(), nullptr));
    if (wall >= 0) {
        QJsonArray items{
            QJsonObject{{"type", "wall"}, {"x", at.x() + wall}, {"y", 500}, {"width", 20}, {"height", 1000}}};
        QVERIFY(world->loadScene(scene({r}, {{"items", items}})));
        world->reset();
    }
    QString error;
    QCOMPARE(json(call("sensor.read", QJsonArray{4, "distance", ""}, &error)), reading);
    // Seeing nothing is a normal reading: -1 must come without an error.
    QCOMPARE(error, QString());
}

// An empty mode reads the force. The set force is limited to 100, so 150 gives 100, and rounded,
// so 42.4 gives 42. Pressed is false at 0 and true at 5.
void SpikeCommandsTest::forceReading_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reading");
    QTest::newRow("free") << QJsonObject() << ""
                          << "0";
    QTest::newRow("free: not pressed") << QJsonObject() << "pressed"
                                       << "false";
    QTest::newRow("set 150") << QJsonObject{{"simulationForce", 150}} << ""
                             << "100";
    QTest::newRow("set 42.4") << QJsonObject{{"simulationForce", 42.4}} << "force"
                              << "42";
    QTest::newRow("set 0") << QJsonObject{{"simulationForce", 0}} << "pressed"
                           << "false";
    QTest::newRow("set 5") << QJsonObject{{"simulationForce", 5}} << "pressed"
                           << "true";
}

void SpikeCommandsTest::forceReading()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, mode);
    QFETCH(QString, reading);
    QJsonObject r = spikeRobot(1);
    QJsonArray sensors = r.value("sensors").toArray();
    // The force sensor is third in the fixture's list. As with the sonar, the changed copies have
    // to be written back up to the robot before the scene is loaded.
    QJsonObject touch = sensors.at(2).toObject();
    touch.insert("settings", settings);
    sensors[2] = touch;
    r.insert("sensors", sensors);
    QVERIFY(world->loadScene(scene({r})));
    world->reset();
    QCOMPARE(json(call("sensor.read", QJsonArray{5, "force", mode})), reading);
}

// -1 stands for no colour: an invalid QColor gives it, and so does a middle grey, which is neither
// black nor white. Green is tested at 200 instead of 255, so a match must not need the full value.
void SpikeCommandsTest::colourNumbers_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("number");
    QTest::newRow("none") << QColor() << -1;
    QTest::newRow("white") << QColor(255, 255, 255) << 10;
    QTest::newRow("grey") << QColor(128, 128, 128) << -1;
    QTest::newRow("black") << QColor(0, 0, 0) << 0;
    QTest::newRow("red") << QColor(255, 0, 0) << 9;
    QTest::newRow("orange") << QColor(255, 128, 0) << 8;
    QTest::newRow("green") << QColor(0, 200, 0) << 6;
    QTest::newRow("turquoise") << QColor(0, 255, 255) << 5;
    QTest::newRow("blue") << QColor(0, 0, 255) << 3;
    QTest::newRow("violet") << QColor(128, 0, 255) << 2;
    QTest::newRow("magenta") << QColor(255, 0, 255) << 1;
}

void SpikeCommandsTest::colourNumbers()
{
    QFETCH(QColor, colour);
    QFETCH(int, number);
    QCOMPARE(spikeColourNumber(colour), number);
}

// The moc include has to follow because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(SpikeCommandsTest)
#include "tst_spikecommands.moc"
