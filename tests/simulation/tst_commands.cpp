// The EV3/NXT command vocabulary, family by family: each row runs a few
// command lines on a small scene and checks the answer of the last one as the
// server would send it ("OK <value>" or "ERR <text>").

#include "TestServices.h"
#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"

#include "devices/QueltaPresets.h"
#include "world/SensorModels.h"

#include "SimulationFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace studio;
using namespace fixture;

namespace {

// Readings the tests choose.
class StubModels : public SensorModels
{
public:
    // The stub maps white to colour id 6 and every other colour to 1, so with this default
    // color_id answers 6.
    QColor seen = Qt::white;
    // Reflected light reads 42 as it stands, while ambient light is halved to 21, so a command
    // that asks for the wrong kind of light shows up in the answer.
    double light = 42;
    // Millimetres: 254 is 25.4 cm and exactly 10 inches, which lets one default reading serve the
    // rows for both units.
    double distance = 254;
    bool contact = false;

    QColor sampleColorSensor(const World &, const RobotRuntime &, const SensorDesc &) const override { return seen; }
    double lightSensorValue(const World &, const RobotRuntime &, const SensorDesc &, Light l) const override
    {
        return l == Light::Ambient ? light / 2 : light;
    }
    int legoColorId(const QColor &c) const override { return c == Qt::white ? 6 : 1; }
    // The raw reading has four values and the other has two, so the length of an answer tells
    // which one a command asked for.
    QJsonArray colorSensorRgb(const World &, const RobotRuntime &, const SensorDesc &, bool raw) const override
    {
        return raw ? QJsonArray{255, 255, 255, 7} : QJsonArray{500, 12};
    }
    int colorSensorMode(const World &, const RobotRuntime &r, const SensorDesc &s) const override
    {
        // Ports count from 1 and the array from 0. A negative entry means that no mode has been
        // chosen by command, and the stub then reports mode 0.
        const int m = r.colorModes[s.port - 1];
        return m < 0 ? 0 : m;
    }
    QJsonArray rgbToHsv(double, double, double) const override { return {}; }
    double measureDistance(const World &, const RobotRuntime &, const SensorDesc &, double range) const override
    {
        // Capping at the caller's range lets a test see the sensor's maxDistance setting: 254 mm
        // with a range of 100 mm reads as 100.
        return std::min(distance, range);
    }
    bool collides(const World &, const RobotRuntime &, const SensorDesc &) const override { return contact; }
    QJsonObject sensorOptics(const World &, const RobotRuntime &, const SensorDesc &) const override { return {}; }
    QJsonValue queltaSensorValue(const World &, const RobotRuntime &, int, const QString &, const QJsonValue &,
                                 QString *) const override
    {
        return {};
    }
    QJsonValue readSpikeSensor(const World &, const RobotRuntime &, int, const QString &, const QString &,
                               QString *) const override
    {
        return {};
    }
    QJsonObject arduinoInputs(const World &, int) const override { return {}; }
};

// Builds one sensor description at the robot's origin. Keys in extra go in last and sit beside
// "settings", so they can add "mode", "listen" or "channels" and would replace a base key of the
// same name.
QJsonObject sensor(int port, const QString &type, const QJsonObject &settings = {}, const QJsonObject &extra = {})
{
    QJsonObject s{{"port", port}, {"type", type}, {"x", 0}, {"y", 0}, {"settings", settings}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// The length counts hex digits, not bytes. A 178×128 frame has 23 bytes per row, so 23 × 128 =
// 2944 bytes or 5888 digits; a 100×64 frame has 800 bytes or 1600 digits.
QString hexText(int length, QChar fill = '0')
{
    return QString(length, fill);
}

} // namespace

// Each test function, and each row of a data-driven one, runs between init() and cleanup(), so it
// gets a fresh world, command set and stub. Tests drive the commands through run() and then check
// either the answer text or the robot's runtime state in the world.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void motorState();
    void syncAndPair();
    void screenAndButtons();
    void nxtI2c_data();
    void nxtI2c();
    void tones();
    void soundFiles_data();
    void soundFiles();
    void largeSoundFileReadsOnlyTheHeader();
    void mailboxes();
    void sensorModesFollowDedicatedCommands();
    void touchBumps();
    void worldSonarFollowsTheStep();
    void editedDescriptions_data();
    void editedDescriptions();
    void sensorValuesFollowChanges_data();
    void sensorValuesFollowChanges();
    void numberTexts_data();
    void numberTexts();

private:
    QString run(const QStringList &lines, int robotId = 0);
    void load(const QJsonObject &robot0, const QJsonObject &robot1 = {});

    // The command set is built over a reference to the world, so it has to be destroyed first.
    // Declaring the world before it gives that order in the destructor as well as in cleanup().
    std::unique_ptr<World> world;
    std::unique_ptr<RobotCommands> commands;
    // Shared with the services handed to the world, so a test can change a reading here and the
    // next command sees it.
    std::shared_ptr<StubModels> models;
};

void CommandsTest::init()
{
    // The stub has to be in the services before the world is built from them, and the commands
    // need a finished world. The scene comes last, with two robots for tests that load none of
    // their own.
    models = std::make_shared<StubModels>();
    Services services = testServices();
    services.sensorModels = models;
    world = std::make_unique<World>(services);
    commands = std::make_unique<RobotCommands>(*world);
    load(robot(0), robot(1));
}

void CommandsTest::cleanup()
{
    // The commands go before the world they refer to.
    commands.reset();
    world.reset();
}

// Replaces the whole scene. An empty robot1, the default, gives a scene with a single robot, so
// the second robot from init() is gone after load(robot).
void CommandsTest::load(const QJsonObject &robot0, const QJsonObject &robot1)
{
    QJsonArray robots{robot0};
    if (!robot1.isEmpty())
        robots.append(robot1);
    // QVERIFY returns from load() alone. A failed load is recorded as a test failure, but the
    // calling test carries on with its next line.
    QVERIFY(world->loadScene(scene(robots)));
}

// Runs the lines (TAB-separated, unencoded) and returns the last answer.
QString CommandsTest::run(const QStringList &lines, int robotId)
{
    QString answer;
    for (const QString &line : lines) {
        // The first field is the command name and the rest are its arguments: "motor\tA\t50"
        // becomes the name "motor" with "A" and "50". An argument therefore can't hold a TAB.
        QStringList fields = line.split('\t');
        const QString name = fields.takeFirst();
        // Declared inside the loop so that an error from one line doesn't colour the next. Errors
        // of earlier lines are dropped, because each answer overwrites the one before; a row that
        // depends on a setup line shows its failure through the last answer.
        QString error;
        const QVariant result = commands->callCommand(robotId, name, fields, &error);
        // The error text alone decides between OK and ERR. An empty result still gives "OK " with
        // the space, which several rows expect.
        answer = error.isEmpty() ? "OK " + lineprotocol::resultText(result) : "ERR " + error;
    }
    return answer;
}

// Each row holds a robot description, the lines to run and the answer of the last line. The rows
// rely on the fixture's robot having a colour sensor on port 1, a sonar on 2, a gyro on 3 and a
// touch sensor on 4.
void CommandsTest::answers_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("answer");

    const QJsonObject ev3 = robot(0);
    const QJsonObject nxt = robot(0, {{"controller", "NXT"}});
    const QJsonObject quelta = createQueltaRobot("T2", "t2-standard", 0);
    // Takes the robot by value, so the shared ev3 and nxt descriptions stay as they are. The given
    // array replaces all default sensors: a row that names one sensor leaves the other ports
    // empty.
    auto with = [](QJsonObject r, const QJsonArray &sensors) {
        r.insert("sensors", sensors);
        return r;
    };

    // Dispatch and program services.
    QTest::newRow("unknown name") << ev3 << QStringList{"motor_fly\tA"}
                                  << "ERR Команда не поддерживается моделью: motor_fly";
    QTest::newRow("names are case-sensitive")
        << ev3 << QStringList{"Motor_busy\tA"} << "ERR Команда не поддерживается моделью: Motor_busy";
    // The robot here is an EV3, yet the answer is about the arguments: text that isn't valid JSON
    // is reported before the platform could matter.
    QTest::newRow("quelta bad arguments")
        << ev3 << QStringList{"quelta.motor\tnot json"} << "ERR Некорректные аргументы QUELTA.";
    QTest::newRow("quelta robot refuses motors")
        << quelta << QStringList{"motor_stop\tA"} << "ERR Команда LEGO Mindstorms неприменима к роботу QUELTA.";
    // Mailbox commands work on both platforms, unlike the motor commands in the row above.
    QTest::newRow("quelta robot may mail") << quelta << QStringList{"mail_available\tq"} << "OK 0";
    QTest::newRow("time") << ev3 << QStringList{"time"} << "OK 0";
    QTest::newRow("watch") << ev3 << QStringList{"watch\tv\t12"} << "OK 1";
    QTest::newRow("stop_all") << ev3 << QStringList{"motor\tA\t50", "stop_all", "motor_power\tA"} << "OK 0";

    // Motor ports.
    QTest::newRow("port out of range") << ev3 << QStringList{"motor_busy\t7"}
                                       << "ERR Моторный порт должен быть от A до D.";
    // The number of motor ports comes from the controller, so D is valid on an EV3 and refused on
    // an NXT, and the error text names the last valid letter.
    QTest::newRow("NXT has three ports") << nxt << QStringList{"motor_busy\tD"}
                                         << "ERR Моторный порт должен быть от A до C.";
    QTest::newRow("bad port letter") << ev3 << QStringList{"encoder\tZ"} << "ERR Моторный порт должен быть от A до D.";
    QTest::newRow("no motor configured") << robot(0, {{"motorTypes", QJsonObject{{"C", "none"}}}})
                                         << QStringList{"motor\tC\t10"}
                                         << "ERR К порту C не подключён мотор. Настрой подключение порта.";
    // Stopping a port with no motor succeeds, although running one there is an error, so a program
    // can stop every port without knowing what is plugged in.
    QTest::newRow("stop without motor") << robot(0, {{"motorTypes", QJsonObject{{"C", "none"}}}})
                                        << QStringList{"motor_stop\tC"} << "OK 1";
    QTest::newRow("encoder_reset bad port still true")
        << ev3 << QStringList{"encoder_reset\tQ"} << "ERR Моторный порт должен быть от A до D.";
    QTest::newRow("lower-case port") << ev3 << QStringList{"motor\ta\t30", "motor_power\tA"} << "OK 30";
    // Digits count from zero: 1 is port B, which is why the power is read back from B.
    QTest::newRow("digit port") << ev3 << QStringList{"motor\t1\t30", "motor_power\tB"} << "OK 30";
    // "inf" parses as a double, so a successful parse isn't enough; the value must also be finite.
    QTest::newRow("non-finite speed") << ev3 << QStringList{"motor\tA\tinf"} << "ERR Ожидается конечное число: inf";
    QTest::newRow("reverse flag") << ev3 << QStringList{"motor_reverse_set\tB\t1", "motor_reverse_get\tB"} << "OK 1";
    QTest::newRow("reverse bad value") << ev3 << QStringList{"motor_reverse_set\tB\tx"}
                                       << "ERR Ожидается конечное число: x";
    QTest::newRow("brake flag") << ev3 << QStringList{"motor_brake_set\tB\t0", "motor_brake_get\tB"} << "OK 0";
    // motor_speed takes degrees per second. The default motor's full speed is 1050, so 525 is a
    // power of 50.
    QTest::newRow("motor_speed power") << ev3 << QStringList{"motor_speed\tB\t525", "motor_power\tB"} << "OK 50";
    // The reverse flag is applied when the speed is set: 40 per cent on a reversed motor is stored
    // as a power of -40.
    QTest::newRow("reversed percent") << ev3
                                      << QStringList{"motor_reverse_set\tB\t1", "motor_speed_percent\tB\t40",
                                                     "motor_power\tB"}
                                      << "OK -40";
    // The encoder starts at 0, so a relative move of -360 ends at the target -360 although the
    // power given is positive.
    QTest::newRow("degrees target") << ev3 << QStringList{"motor_degrees\tB\t50\t-360", "motor_target_get\tB"}
                                    << "OK -360";
    QTest::newRow("degrees busy") << ev3 << QStringList{"motor_degrees\tB\t-50\t360", "motor_busy\tB"} << "OK 1";
    // A move of zero degrees leaves the motor idle. A motor marked busy here would have no travel
    // left to finish.
    QTest::newRow("zero degrees stops") << ev3 << QStringList{"motor_degrees\tB\t50\t0", "motor_busy\tB"} << "OK 0";
    QTest::newRow("degrees not finite") << ev3 << QStringList{"motor_degrees\tB\t50\tnan"}
                                        << "ERR Ожидается конечное число: nan";
    // The target equals the current encoder position, so there is nothing to travel and the motor
    // isn't busy.
    QTest::newRow("target same place") << ev3 << QStringList{"motor_target\tB\t0\t50", "motor_busy\tB"} << "OK 0";
    // The direction comes from where the target lies, not from the sign of the speed: from 0 to
    // -90 at speed 30 gives a power of -30.
    QTest::newRow("target backwards") << ev3 << QStringList{"motor_target\tB\t-90\t30", "motor_power\tB"} << "OK -30";
    QTest::newRow("pair same port") << ev3 << QStringList{"motor_speed_pair\tB\t10\tB\t10"}
                                    << "ERR Выбери два разных порта с подключёнными моторами.";
    QTest::newRow("pair bad speed") << ev3 << QStringList{"motor_speed_pair\tB\t10\tC\tx"}
                                    << "ERR Для скорости моторов нужны конечные числа.";
    QTest::newRow("sync same port") << ev3 << QStringList{"motor_sync\tB\tB\t0\t50\tcontinuous\t0"}
                                    << "ERR Некорректные параметры синхронизации моторов.";
    // The modes used in these tests are "continuous", "time" and "encoder"; "degrees" isn't among
    // the accepted names.
    QTest::newRow("sync bad mode") << ev3 << QStringList{"motor_sync\tB\tC\t0\t50\tdegrees\t0"}
                                   << "ERR Некорректные параметры синхронизации моторов.";
    // A negative amount is refused for time, while syncAndPair() shows that a negative encoder
    // amount is valid and means running backwards.
    QTest::newRow("sync negative time") << ev3 << QStringList{"motor_sync\tB\tC\t0\t50\ttime\t-1"}
                                        << "ERR Некорректные параметры синхронизации моторов.";

    // Brick.
    QTest::newRow("battery default") << ev3 << QStringList{"battery_voltage"} << "OK 7.5";
    QTest::newRow("current default") << ev3 << QStringList{"battery_current"} << "OK 0.3";
    // The fraction is dropped before the range check, so 120.9 becomes 120 and passes, while 121
    // in the next row is out of range.
    QTest::newRow("timer 120.9") << ev3 << QStringList{"power_timer_set\t120.9", "power_timer"} << "OK 120";
    QTest::newRow("timer 121") << ev3 << QStringList{"power_timer_set\t121"} << "ERR Таймер отключения: 0–120 минут.";
    QTest::newRow("timer -1") << ev3 << QStringList{"power_timer_set\t-1"} << "ERR Таймер отключения: 0–120 минут.";
    // As with the timer, 9.9 is cut to 9 and is still a valid mode; 10 isn't.
    QTest::newRow("led 9.9") << ev3 << QStringList{"led\t9.9"} << "OK 1";
    QTest::newRow("led 10") << ev3 << QStringList{"led\t10"} << "ERR Режим LED: 0–9.";
    QTest::newRow("nxt power on EV3") << ev3 << QStringList{"nxt_power\ton"}
                                      << "ERR Питание NXT неприменимо к этому контроллеру.";
    QTest::newRow("nxt power") << nxt << QStringList{"nxt_power\toff"} << "OK 1";
    // Buttons are bits of a mask. 3 is 1 + 2, two buttons at once, and a press count belongs to
    // one button.
    QTest::newRow("press count two buttons")
        << ev3 << QStringList{"button_press_count\t3"} << "ERR Нужна одна кнопка кирпича.";
    // 64 is a single bit but lies above the brick's button bits, so checking for one set bit isn't
    // enough. The next row covers the mask with no bit set.
    QTest::newRow("generate 64") << ev3 << QStringList{"button_generate\t64"} << "ERR Нужна одна кнопка кирпича.";
    QTest::newRow("generate 0") << ev3 << QStringList{"button_generate\t0"} << "ERR Нужна одна кнопка кирпича.";
    QTest::newRow("frame on NXT") << nxt << QStringList{"screen_frame\t" + hexText(5888)}
                                  << "ERR Буфер EV3 требует контроллер EV3.";
    QTest::newRow("NXT frame on EV3") << ev3 << QStringList{"nxt_screen_frame\t" + hexText(1600)}
                                      << "ERR Буфер NXT требует контроллер NXT.";
    // One bad digit and two give different errors. Decoding that skips bad digits, as
    // QByteArray::fromHex does, leaves 5887 digits here, which still round up to the 2944 bytes of
    // a full frame, so the size fits and the digits are what is reported.
    QTest::newRow("frame one bad digit") << ev3 << QStringList{"screen_frame\tG" + hexText(5887)}
                                         << "ERR Буфер экрана должен быть HEX.";
    // With two bad digits 5886 good ones remain, or 2943 bytes, and the expected answer is the
    // size error, the same as for a frame that is simply short.
    QTest::newRow("frame two bad digits")
        << ev3 << QStringList{"screen_frame\tGG" + hexText(5886)} << "ERR Некорректный буфер экрана 178×128.";
    QTest::newRow("frame short") << ev3 << QStringList{"screen_frame\t" + hexText(5886)}
                                 << "ERR Некорректный буфер экрана 178×128.";
    QTest::newRow("NXT frame bad digit") << nxt << QStringList{"nxt_screen_frame\tx" + hexText(1599)}
                                         << "ERR Буфер NXT должен быть HEX.";
    // 1602 digits are 801 bytes, one more than the 800 that a 100×64 screen takes.
    QTest::newRow("NXT frame size") << nxt << QStringList{"nxt_screen_frame\t" + hexText(1602)}
                                    << "ERR Некорректный буфер экрана NXT 100×64.";
    QTest::newRow("frame upper case") << ev3 << QStringList{"screen_frame\t" + hexText(5888, 'F')} << "OK 1";

    // NXT sensor kinds.
    QTest::newRow("kind of servo") << with(nxt, {sensor(2, "nxt_servo")}) << QStringList{"nxt_sensor_kind\t2"}
                                   << "OK nxt_servo";
    // On an EV3 the command succeeds with an empty value, even with an NXT sensor on the port. The
    // space after OK is part of the answer.
    QTest::newRow("kind on EV3") << with(ev3, {sensor(2, "nxt_servo")}) << QStringList{"nxt_sensor_kind\t2"} << "OK ";

    // Sensors: ports and types.
    QTest::newRow("sensor port 0") << ev3 << QStringList{"sensor_values\t0"}
                                   << "ERR Порт датчика должен быть от 1 до 4.";
    // The generic sensor commands report port text that isn't a number as a bad port. The
    // dedicated ones, as in the gyro_angle row below, report it as a bad number, so the two
    // families have different error texts.
    QTest::newRow("sensor port text") << ev3 << QStringList{"sensor_values\tS1"}
                                      << "ERR Порт датчика должен быть от 1 до 4.";
    QTest::newRow("sensor port 5") << ev3 << QStringList{"gyro_angle\t5"} << "ERR Порт датчика должен быть от 1 до 4.";
    QTest::newRow("dedicated port text") << ev3 << QStringList{"gyro_angle\tS1"} << "ERR Ожидается конечное число: S1";
    QTest::newRow("no sensor") << with(ev3, {}) << QStringList{"sensor_mode\t3"}
                               << "ERR К порту S3 не подключён датчик. Настрой подключение порта.";
    QTest::newRow("wrong type") << with(ev3, {sensor(1, "nxt_color")}) << QStringList{"color_reflected\t1"}
                                << "ERR На S1 настроен датчик nxt_color, команда требует color.";
    // The type names must agree for the dedicated commands: an NXT sonar isn't accepted where
    // "ultrasonic" is asked for.
    QTest::newRow("nxt sonar is not ultrasonic")
        << with(ev3, {sensor(2, "nxt_ultrasonic")}) << QStringList{"ultrasonic\t2"}
        << "ERR На S2 настроен датчик nxt_ultrasonic, команда требует ultrasonic.";
    // "light" is an exception to the strict type check: color_reflected accepts it and answers the
    // stub's 42.
    QTest::newRow("light is a colour sensor")
        << with(ev3, {sensor(1, "light")}) << QStringList{"color_reflected\t1"} << "OK 42";

    // Generic readings.
    QTest::newRow("gyro angleAndRate") << robot(0, {{"angle", 90}})
                                       << QStringList{"sensor_mode_set\t3\tangleAndRate", "sensor_values\t3"}
                                       << "OK 90,0";
    // Headings are brought into one turn from 0 up to 360, so -30 becomes 330.
    QTest::newRow("compass -30") << with(robot(0, {{"angle", -30}}), {sensor(1, "nxt_compass")})
                                 << QStringList{"sensor_values\t1"} << "OK 330";
    // Two full turns come off: 725 - 720 = 5.
    QTest::newRow("compass setting 725") << with(ev3, {sensor(1, "compass", {{"simulationHeading", 725}})})
                                         << QStringList{"sensor_values\t1"} << "OK 5";
    QTest::newRow("sonar inches") << with(ev3, {sensor(2, "ultrasonic", {}, {{"mode", "inches"}})})
                                  << QStringList{"sensor_values\t2"} << "OK 10";
    // A description may use the short name "cm", which is read as distanceCm. The next row shows
    // that sensor_mode_set takes the full name and refuses the alias.
    QTest::newRow("sonar cm alias") << with(ev3, {sensor(2, "ultrasonic", {}, {{"mode", "cm"}})})
                                    << QStringList{"sensor_mode\t2"} << "OK distanceCm";
    QTest::newRow("sonar set alias refused")
        << ev3 << QStringList{"sensor_mode_set\t2\tcm"} << "ERR Режим не соответствует выбранному датчику.";
    // maxDistance is in centimetres, so 300 lies well beyond the 25.4 cm reading and changes
    // nothing. A limit that does cut the reading is tested in sensorValuesFollowChanges_data().
    QTest::newRow("sonar limit") << with(ev3, {sensor(2, "ultrasonic", {{"maxDistance", 300}})})
                                 << QStringList{"sensor_values\t2"} << "OK 25.4";
    QTest::newRow("sonar listen") << with(ev3, {sensor(2, "ultrasonic", {{"simulationListen", true}})})
                                  << QStringList{"sensor_mode_set\t2\tlisten", "sensor_values\t2"} << "OK 1";
    // The generic reading doesn't know this type, and the next row shows that the bump counter
    // refuses it too.
    QTest::newRow("nxt_touch unknown") << with(ev3, {sensor(1, "nxt_touch")}) << QStringList{"sensor_values\t1"}
                                       << "ERR Неизвестный тип датчика: nxt_touch";
    QTest::newRow("nxt_touch no bumps") << with(ev3, {sensor(1, "nxt_touch")}) << QStringList{"touch_bumps\t1"}
                                        << "ERR Счётчик касаний требует датчик касания.";
    // The energy meter needs exactly its seven test values; six give an error instead of a reading
    // padded with zeros.
    QTest::newRow("energy six values") << with(
        ev3, {sensor(1, "energy", {{"simulationValues", QJsonArray{1, 2, 3, 4, 5, 6}}})})
                                       << QStringList{"sensor_values\t1"}
                                       << "ERR Задай семь тестовых значений измерителя энергии в настройках датчика.";
    // Joule is the fifth of the seven values, and 5.5 is the one fraction in the list, so a wrong
    // index would show.
    QTest::newRow("energy joule") << with(
        ev3, {sensor(1, "energy", {{"simulationValues", QJsonArray{1, 2, 3, 4, 5.5, 6, 7}}})})
                                  << QStringList{"sensor_mode_set\t1\tjoule", "sensor_values\t1"} << "OK 5.5";
    // Each element is written like a single number, so 0.00001 appears as 1e-05 within the list.
    QTest::newRow("energy all") << with(
        ev3, {sensor(1, "energy", {{"simulationValues", QJsonArray{1, 2, 3, 4, 0.00001, 6, 7}}})})
                                << QStringList{"sensor_mode_set\t1\tall", "sensor_values\t1"} << "OK 1,2,3,4,1e-05,6,7";
    QTest::newRow("ir advanced default") << with(ev3, {sensor(1, "ir", {}, {{"mode", "remoteAdvanced"}})})
                                         << QStringList{"sensor_values\t1"} << "OK 384";
    // The advanced remote mode is tied to channel 1. Channel 2 is refused, and the next row shows
    // that naming channel 1 gives the default 384.
    QTest::newRow("ir advanced channel 2") << with(ev3, {sensor(1, "ir")}) << QStringList{"ir_remote_advanced\t1\t2"}
                                           << "ERR ИК Advanced работает только на первом канале.";
    QTest::newRow("ir advanced channel 1")
        << with(ev3, {sensor(1, "ir")}) << QStringList{"ir_remote_advanced\t1\t1"} << "OK 384";
    // Proximity is a percentage of 70 cm: 25.4 / 70 × 100 = 36.2857…, written with sixteen
    // significant digits.
    QTest::newRow("ir proximity") << with(ev3, {sensor(1, "ir")}) << QStringList{"sensor_values\t1"}
                                  << "OK 36.28571428571428";
    // The seeker answers heading and distance. With no beacon distance set, the distance is
    // reported as 128.
    QTest::newRow("ir seeker") << with(ev3, {sensor(1, "ir", {{"simulationHeading", -5}})})
                               << QStringList{"sensor_mode_set\t1\tseeker", "sensor_values\t1"} << "OK -5,128";
    // The direction is limited to 9 and the strength 300 to 255. The list has two strengths, and
    // the missing three of the five are filled with 0.
    QTest::newRow("irseeker") << with(
        ev3, {sensor(1, "ir_seeker", {{"simulationDirection", 12}, {"simulationStrengths", QJsonArray{300, 7}}})})
                              << QStringList{"sensor_values\t1"} << "OK 9,255,7,0,0,0";
    // The calibration stretches the range from black to white over 0 to 100: (42 - 20) / (80 - 20)
    // × 100 = 36.67.
    QTest::newRow("nxt light calibrated")
        << with(ev3, {sensor(1, "nxt_light", {{"blackLevel", 20}, {"whiteLevel", 80}})})
        << QStringList{"sensor_values\t1"} << "OK 36.66666666666666";
    // Here white lies below black, so the scale can't be used and the raw 42 is answered. Applying
    // it would give a value on an inverted scale.
    QTest::newRow("nxt light uncalibrated") << with(ev3, {sensor(1, "light", {{"blackLevel", 80}, {"whiteLevel", 20}})})
                                            << QStringList{"sensor_values\t1"} << "OK 42";
    QTest::newRow("nxt sound") << with(ev3, {sensor(1, "sound", {{"simulationValue", 140}})})
                               << QStringList{"sensor_values\t1"} << "OK 100";
    // Full white reads 4095 in each colour channel. The fourth value is 0 and not the 7 that the
    // stub's raw reading carries.
    QTest::newRow("nxt colour rgb") << with(ev3, {sensor(1, "nxt_color")}) << QStringList{"sensor_values\t1"}
                                    << "OK 4095,4095,4095,0";
    // Mode 3 set by number carries over to the generic reading, which then gives the stub's
    // two-value answer. The next row reads the same mode by its name, reflectedRaw.
    QTest::newRow("colour mode override 3")
        << ev3 << QStringList{"color_mode_set\t1\t3", "sensor_values\t1"} << "OK 500,12";
    QTest::newRow("colour mode name") << ev3 << QStringList{"color_mode_set\t1\t3", "sensor_mode\t1"}
                                      << "OK reflectedRaw";

    // Dedicated readings.
    QTest::newRow("color_rgb") << ev3 << QStringList{"color_rgb\t1"} << "OK 1020,1020,1020";
    // A dedicated reading also switches the sensor's mode: after color_rgb the numeric mode is 4,
    // and the generic mode in the next row is rgbRaw.
    QTest::newRow("color_rgb mode") << ev3 << QStringList{"color_rgb\t1", "color_mode\t1"} << "OK 4";
    QTest::newRow("color_rgb sensor mode") << ev3 << QStringList{"color_rgb\t1", "sensor_mode\t1"} << "OK rgbRaw";
    QTest::newRow("color_rgb_raw") << ev3 << QStringList{"color_rgb_raw\t1"} << "OK 255,255,255,7";
    QTest::newRow("color_id") << ev3 << QStringList{"color_id\t1"} << "OK 6";
    QTest::newRow("color_ambient") << ev3 << QStringList{"color_ambient\t1"} << "OK 21";
    QTest::newRow("color mode 5") << ev3 << QStringList{"color_mode_set\t1\t5"}
                                  << "ERR Режим датчика цвета должен быть от 0 до 4.";
    // Mode 0 is a real choice and must replace the 4 left by color_rgb, not count as "no mode
    // set".
    QTest::newRow("color mode 0") << ev3 << QStringList{"color_rgb\t1", "color_mode_set\t1\t0", "color_mode\t1"}
                                  << "OK 0";
    QTest::newRow("ultrasonic cm") << ev3 << QStringList{"ultrasonic\t2"} << "OK 25.4";
    QTest::newRow("ultrasonic inches") << ev3 << QStringList{"ultrasonic_single_inches\t2"} << "OK 10";
    QTest::newRow("listen key") << with(ev3, {sensor(2, "ultrasonic", {}, {{"listen", false}})})
                                << QStringList{"ultrasonic_listen\t2"} << "OK 0";
    // The reset stores the present angle as zero, so a robot that stands at 45 degrees then reads
    // 0.
    QTest::newRow("gyro reset") << robot(0, {{"angle", 45}}) << QStringList{"gyro_reset\t3", "gyro_angle\t3"} << "OK 0";
    QTest::newRow("gyro combined") << robot(0, {{"angle", 45}}) << QStringList{"gyro_combined\t3"} << "OK 45,0";
    QTest::newRow("touch") << ev3 << QStringList{"touch\t4"} << "OK 0";
    // With a channel given, the setting simulationRemote answers 5. Without one, as in the next
    // row, the sensor's own "remote" key answers 9.
    QTest::newRow("ir remote channel 3") << with(ev3, {sensor(1, "ir", {{"simulationRemote", 5}}, {{"remote", 9}})})
                                         << QStringList{"ir_remote\t1\t3"} << "OK 5";
    QTest::newRow("ir remote own") << with(ev3, {sensor(1, "ir", {{"simulationRemote", 5}}, {{"remote", 9}})})
                                   << QStringList{"ir_remote\t1"} << "OK 9";
    QTest::newRow("ir channel 5") << with(ev3, {sensor(1, "ir")}) << QStringList{"ir_remote\t1\t5"}
                                  << "ERR Канал ИК должен быть от 1 до 4.";
    // The channel is checked after the mode has been switched, so the failed ir_beacon call still
    // leaves the sensor in seeker mode.
    QTest::newRow("ir mode stays after bad channel")
        << with(ev3, {sensor(1, "ir")}) << QStringList{"ir_beacon\t1\t0", "sensor_mode\t1"} << "OK seeker";
    // A negative beacon distance means that no beacon is in reach, and ir_beacon turns it into
    // 128. The separate distance command in the next row passes the default -1 on unchanged.
    QTest::newRow("ir beacon -5") << with(
        ev3,
        {sensor(1, "ir", {}, {{"channels", QJsonArray{QJsonObject{{"beaconHeading", 7}, {"beaconDistance", -5}}}}})})
                                  << QStringList{"ir_beacon\t1"} << "OK 7,128";
    QTest::newRow("beacon distance default")
        << with(ev3, {sensor(1, "ir")}) << QStringList{"ir_beacon_distance\t1"} << "OK -1";
}

void CommandsTest::answers()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QStringList, lines);
    QFETCH(QString, answer);
    // Replaces the scene from init() with this one robot, so no row in the table can pick up a
    // second robot's sonar or mailbox.
    load(robot);
    QCOMPARE(run(lines), answer);
}

void CommandsTest::motorState()
{
    // Gives port B a medium motor and adds a VEX robot, because the full speed behind a percentage
    // depends on both the motor type and the platform.
    load(robot(0, {{"motorTypes", QJsonObject{{"B", "medium"}}}}),
         robot(1, {{"platform", "vex"},
                   {"controller", "IQ2"},
                   {"sensors", QJsonArray()},
                   {"motorTypes", QJsonObject{{"A", "large"}}}}));
    QCOMPARE(run({"motor_speed\tC\t525"}), QString("OK 1"));
    // A reference into the live runtime, so the checks read what the command has written. It holds
    // as long as the scene isn't loaded again.
    const MotorState &c = world->findRobot(0)->motors[2];
    QCOMPARE(c.power, 50.0);
    QCOMPARE(c.commandedSpeed, 525.0);
    QCOMPARE(run({"motor_speed_percent\tB\t50"}), QString("OK 1"));
    // Half of a medium motor's 1500 degrees per second. The default motor's half is 525, as the
    // lower-case call below shows.
    QCOMPARE(world->findRobot(0)->motors[1].commandedSpeed, 750.0);
    QCOMPARE(run({"motor_speed_percent\tb\t50"}), QString("OK 1")); // "b" misses the "medium" entry
    QCOMPARE(world->findRobot(0)->motors[1].commandedSpeed, 525.0);
    QCOMPARE(run({"motor_speed_percent\tA\t50"}, 1), QString("OK 1"));
    // The VEX motor is called "large" too but runs at 600 degrees per second, so 50 per cent is
    // 300.
    QCOMPARE(world->findRobot(1)->motors[0].commandedSpeed, 300.0);

    // Encoder reset keeps the remaining travel of a busy motor.
    RobotRuntime *r = world->mutableRobot(0);
    // A start other than zero separates an absolute target from a relative one: 100 + 360 = 460.
    // After the reset the encoder reads 0 and the target must drop by the same 100 to 360, or the
    // motor would turn 100 degrees too far.
    r->motors[3].encoder = 100;
    QCOMPARE(run({"motor_degrees\tD\t50\t360"}), QString("OK 1"));
    QCOMPARE(r->motors[3].targetPosition, 460.0);
    QCOMPARE(run({"encoder_reset\tD", "encoder\tD"}), QString("OK 0"));
    QCOMPARE(r->motors[3].targetPosition, 360.0);
    // Stop without brake keeps the actual speed.
    r->motors[3].speed = 200;
    // The last field, 0, releases the motor without braking: it is no longer busy but still turns
    // at 200. Without the field, as below, it brakes and the speed becomes 0 at once.
    QCOMPARE(run({"motor_stop\tD\t0"}), QString("OK 1"));
    QCOMPARE(r->motors[3].speed, 200.0);
    QVERIFY(!r->motors[3].busy);
    QCOMPARE(run({"motor_stop\tD"}), QString("OK 1"));
    QCOMPARE(r->motors[3].speed, 0.0);
    // The world's clock counts seconds and the command answers milliseconds.
    world->simulationTime = 2.5;
    QCOMPARE(run({"time"}), QString("OK 2500"));
    // The robot is looked up before the command runs, so even "time", which needs nothing from the
    // robot, fails for an unknown number.
    QCOMPARE(run({"time"}, 9), QString("ERR Робот с таким номером не найден."));
}

void CommandsTest::syncAndPair()
{
    // The pointer stays usable through this test because no scene is loaded after it is taken.
    RobotRuntime *r = world->mutableRobot(0);
    world->simulationTime = 1.0;
    // A turn of -100 makes the motors run against each other: the first ratio is -1 and the second
    // 1, so the power 50 becomes -50 on B. The 1500 ms count from the present time, so both motors
    // end at 1.0 + 1.5 = 2.5 s.
    QCOMPARE(run({"motor_sync\tB\tC\t-100\t50\ttime\t1500"}), QString("OK 1"));
    QVERIFY(r->motorSync.active);
    QCOMPARE(r->motorSync.firstRatio, -1.0);
    QCOMPARE(r->motorSync.secondRatio, 1.0);
    QCOMPARE(r->motors[1].until, 2.5);
    QCOMPARE(r->motors[2].until, 2.5);
    QCOMPARE(r->motors[1].power, -50.0);
    // With no turn both motors follow the amount. The negative -720 becomes B's target and turns
    // the power of 50 into -50, and both B and the sync count as running.
    QCOMPARE(run({"motor_sync\tB\tC\t0\t50\tencoder\t-720"}), QString("OK 1"));
    QCOMPARE(r->motors[1].targetPosition, -720.0);
    QCOMPARE(r->motors[2].power, -50.0);
    QVERIFY(r->motors[1].busy && r->motorSync.flag);
    // Setting a pair of speeds ends the sync. If it stayed active, it would go on steering two
    // motors that now have powers of their own.
    QCOMPARE(run({"motor_speed_pair\tB\t20\tC\t-30"}), QString("OK 1"));
    QVERIFY(!r->motorSync.active);
    QCOMPARE(r->motors[1].power, 20.0);
    QCOMPARE(r->motors[2].power, -30.0);
}

void CommandsTest::screenAndButtons()
{
    for (int i = 0; i < 66; ++i)
        QCOMPARE(run({QString("screen_text\t%1\t0\tline %1").arg(i)}), QString("OK 1"));
    const RobotRuntime *r = world->findRobot(0);
    QCOMPARE(r->screen.size(), 65);
    QCOMPARE(r->screen.first().toObject().value("text").toString(), QString("line 1"));
    QCOMPARE(run({"screen_text\tx\t0\tt"}), QString("ERR Ожидается конечное число: x"));
    // On an EV3 a frame and drawn text replace each other: text after a frame clears the frame,
    // and the frame sent next clears the list of texts.
    QCOMPARE(run({"screen_frame\t" + hexText(5888, 'a'), "screen_text\t0\t0\tt"}), QString("OK 1"));
    QVERIFY(r->screenFrame.isEmpty());
    QCOMPARE(run({"screen_frame\t" + hexText(5888, 'A')}), QString("OK 1"));
    // The frame is kept as the text that was sent, with the case of its digits.
    QCOMPARE(r->screenFrame, hexText(5888, 'A'));
    QVERIFY(r->screen.isEmpty());

    load(robot(0, {{"controller", "NXT"}}));
    // On an NXT, text drawn after a frame leaves the frame in place, unlike on the EV3 above.
    QCOMPARE(run({"nxt_screen_frame\t" + hexText(1600, 'f'), "screen_text\t0\t0\tt"}), QString("OK 1"));
    QCOMPARE(world->findRobot(0)->screenFrame.size(), 1600);

    // Counts the world's advanced signal. The two button_generate calls give one each and reading
    // the count gives none, so the total is 2.
    QSignalSpy advanced(world.get(), &World::advanced);
    QCOMPARE(run({"button_generate\t8", "button_generate\t8\t0", "button_press_count\t8"}), QString("OK 1"));
    QCOMPARE(advanced.count(), 2);
    // The extra field 1 clears the counter as it is read, so the second read answers 0. The value
    // of the first read isn't checked here.
    QCOMPARE(run({"button_release_count\t8\t1", "button_release_count\t8"}), QString("OK 0"));
    // The answer of "buttons" is a mask of the held buttons, so button 2 reads as 2 and its
    // release as 0.
    QCOMPARE(run({"button_generate\t2", "buttons"}), QString("OK 2"));
    QCOMPARE(run({"button_generate\t2\t0", "buttons"}), QString("OK 0"));
    QCOMPARE(run({"button_clear", "button_press_count\t2"}), QString("OK 0"));
}

// A request is the port, the number of bytes to read and the hex bytes to write, of which the
// first is the address and the second the register. The answer is a status, a bar and the bytes
// read; after an error nothing follows the bar.
void CommandsTest::nxtI2c_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("answer");
    const QJsonObject servo = sensor(1, "nxt_servo");
    // The preset 1000 differs from the servo's default, so a row can tell a preset, an overwritten
    // and an untouched position apart.
    const QJsonObject preloaded = sensor(1, "nxt_servo", {{"simulationValues", QJsonArray{1000}}});
    // The setting is decimal: 66 is register 0x42. The values 1, 2 and 3 therefore lie in
    // registers 0x42 to 0x44.
    const QJsonObject generic = sensor(1, "nxt_i2c", {{"i2cRegister", 66}, {"simulationValues", QJsonArray{1, 2, 3}}});
    const QJsonObject addressOne = sensor(1, "nxt_i2c", {{"simulationValues", QJsonArray{9}}});
    // The two bytes come low byte first: dc05 is 0x05DC, or 1500.
    QTest::newRow("servo default") << servo << QStringList{"nxt_i2c\t1\t2\tB042"} << "OK 0|dc05";
    // Writing 0x96, or 150, to the quick register 0x5A sets the position to 150 × 10 = 1500, which
    // replaces the preset 1000 in register 0x42.
    QTest::newRow("quick position") << preloaded << QStringList{"nxt_i2c\t1\t0\tB05A96", "nxt_i2c\t1\t2\tB042"}
                                    << "OK 0|dc05";
    QTest::newRow("preloaded") << preloaded << QStringList{"nxt_i2c\t1\t2\tB042"} << "OK 0|e803";
    QTest::newRow("generic") << generic << QStringList{"nxt_i2c\t1\t3\t0242"} << "OK 0|010203";
    // The fourth byte would come from register 0x45, which has no value. The whole read fails and
    // not even the first three bytes are returned.
    QTest::newRow("missing register") << generic << QStringList{"nxt_i2c\t1\t4\t0242"} << "OK -32|";
    // Writing 07 to register 0x45 creates it, and the same four-byte read then succeeds.
    QTest::newRow("written register") << generic << QStringList{"nxt_i2c\t1\t0\t024507", "nxt_i2c\t1\t4\t0242"}
                                      << "OK 0|01020307";
    // The register number is one byte: 0A goes to 0xFF and 0B wraps round to 0x00, where the
    // second command finds it.
    QTest::newRow("wrap past 255") << generic << QStringList{"nxt_i2c\t1\t0\t02FF0A0B", "nxt_i2c\t1\t1\t0200"}
                                   << "OK 0|0b";
    QTest::newRow("address 1") << addressOne << QStringList{"nxt_i2c\t1\t1\t0200"} << "OK 0|09";
    // The address sits in the upper seven bits, so device 1 answers to the byte 02. The byte 03
    // has the lowest bit set and isn't taken as the same device.
    QTest::newRow("address 1, byte 03") << addressOne << QStringList{"nxt_i2c\t1\t1\t0300"} << "OK -32|";
    QTest::newRow("2 characters") << servo << QStringList{"nxt_i2c\t1\t1\tB0"} << "OK -19|";
    // 34 digits are 17 bytes, one more than the 16 a message may hold. The same limit applies to
    // the number of bytes to read in the "count 17" row.
    QTest::newRow("34 characters") << servo << QStringList{"nxt_i2c\t1\t1\t" + QString(34, '0')} << "OK -19|";
    QTest::newRow("odd length") << servo << QStringList{"nxt_i2c\t1\t1\tB042F"} << "OK -19|";
    QTest::newRow("count 17") << servo << QStringList{"nxt_i2c\t1\t17\tB042"} << "OK -19|";
    // A well-formed request to an empty port answers -32, the code for a device that doesn't
    // reply. Malformed requests answer -19.
    QTest::newRow("no device") << servo << QStringList{"nxt_i2c\t2\t1\tB042"} << "OK -32|";
}

void CommandsTest::nxtI2c()
{
    QFETCH(QJsonObject, device);
    QFETCH(QStringList, lines);
    QFETCH(QString, answer);
    load(robot(0, {{"controller", "NXT"}, {"sensors", QJsonArray{device}}}));
    QCOMPARE(run(lines), answer);
}

void CommandsTest::tones()
{
    QSignalSpy requested(world.get(), &World::soundRequested);
    QSignalSpy stopped(world.get(), &World::soundStopped);
    // A start other than zero shows that the end of the tone is counted from the present time: 2.0
    // s + 500 ms = 2.5 s.
    world->simulationTime = 2.0;
    QCOMPARE(run({"tone\t440\t500"}), QString("OK 1"));
    const RobotRuntime *r = world->findRobot(0);
    QCOMPARE(r->toneUntil, 2.5);
    QCOMPARE(requested.count(), 1);
    // The signal carries the robot, the file, the frequency, the length and the volume. A tone has
    // an empty file name, and 50 is the volume before any is set.
    QCOMPARE(requested.first(), (QVariantList{0, QString(), 440, 500, 50}));
    QCOMPARE(r->variables.value("Звук, Гц").toInt(), 440);
    QCOMPARE(run({"sound_active"}), QString("OK 1"));
    // The end is exclusive: at exactly 2.5 s the tone is over. It runs out without a soundStopped
    // signal, as the count below shows.
    world->simulationTime = 2.5;
    QCOMPARE(run({"sound_active"}), QString("OK 0"));
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(run({"tone\t100\t500"}), QString("ERR Звук: 0 либо 250–10000 Гц, 0–60000 мс, громкость 0–100."));
    // Taken after the refused tone, so the two stops that follow are the only steps between this
    // value and the final check.
    const int serial = r->soundSerial;
    // A frequency of 0 and a length of 0 both stop the sound. Each sends soundStopped and raises
    // the serial number, even when nothing is playing.
    QCOMPARE(run({"tone\t0\t500"}), QString("OK 1"));
    QCOMPARE(run({"tone\t440\t0"}), QString("OK 1"));
    QCOMPARE(stopped.count(), 2);
    QCOMPARE(r->soundSerial, serial + 2);
    QCOMPARE(run({"sound_volume_set\t150", "sound_volume"}), QString("OK 100"));
}

namespace {

// Writes the low byte first, as RIFF files need: 44100, or 0xAC44, becomes 44 AC 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Without a declared size the body's own size is written; 0xFFFFFFFF stands for "not given", so a
// test that wants a false huge size has to use another value. The id must have four characters. An
// odd body gets no padding byte here, so the caller adds it.
QByteArray chunk(const char *id, const QByteArray &body, quint32 declared = 0xFFFFFFFF)
{
    return QByteArray(id, 4) + le32(declared == 0xFFFFFFFF ? quint32(body.size()) : declared) + body;
}

// Describes one channel of 16 bits, so the sample rate is half the byte rate. The tests choose the
// byte rate, because the length of a sound is its data size divided by it.
QByteArray fmt(int format, quint32 byteRate)
{
    QByteArray f;
    f += char(format) + QByteArray(1, 0);                  // audio format
    f += QByteArray::fromHex("0100") + le32(byteRate / 2); // channels, sample rate
    f += le32(byteRate) + QByteArray::fromHex("02001000"); // byte rate, block align, bits
    return f;
}

QByteArray wav(const QByteArray &chunks)
{
    // The RIFF size counts the "WAVE" tag as well as the chunks, hence the 4.
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// Makes a header with no sound data after it. Count and rate are 16-bit numbers with the high byte
// first, so 8000 becomes 1F 40, and neither may exceed 65535.
QByteArray rsf(int count, int rate, bool compressed)
{
    QByteArray b = QByteArray::fromHex("01");
    b += char(compressed ? 1 : 0);
    b += char(count >> 8) + QByteArray(1, char(count & 0xFF));
    b += char(rate >> 8) + QByteArray(1, char(rate & 0xFF));
    b += QByteArray(4, 0);
    return b;
}

} // namespace

// The last column is the length expected in the signal; rows that end in an error put 0 there and
// don't use it.
void CommandsTest::soundFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("milliseconds");
    const QString bad = "ERR Некорректный WAV/RSF или длительность больше 10 минут.";
    QTest::newRow("2 s PCM") << wav(chunk("fmt ", fmt(1, 44100)) + chunk("data", QByteArray(88200, 0))) << "OK 1"
                             << 2000;
    // Here the data comes before the format that gives its byte rate, so the length can't be
    // worked out until both chunks have been found.
    QTest::newRow("data first") << wav(chunk("data", QByteArray(44100, 0)) + chunk("fmt ", fmt(1, 44100))) << "OK 1"
                                << 1000;
    QTest::newRow("float WAV") << wav(chunk("fmt ", fmt(3, 44100)) + chunk("data", QByteArray(100, 0)))
                               << "ERR Поддерживается PCM WAV." << 0;
    // A chunk of odd size is followed by a padding byte that its size doesn't count. Without
    // skipping it, the walk would miss the data chunk by one byte.
    QTest::newRow("odd chunk padded") << wav(chunk("fmt ", fmt(1, 1000)) + chunk("LIST", QByteArray(3, 'x'))
                                             + QByteArray(1, 0) + chunk("data", QByteArray(500, 0)))
                                      << "OK 1" << 500;
    // The data chunk claims far more bytes than the file holds, so it doesn't count as found. A
    // size near the top of 32 bits would also wrap round if the position were added up in 32 bits.
    QTest::newRow("huge chunk size ends the walk")
        << wav(chunk("fmt ", fmt(1, 1000)) + chunk("data", QByteArray(10, 0), 0xFFFFFFF0u)) << bad << 0;
    // The same false size after a complete data chunk does no harm: the walk ends there with what
    // it needs, 250 bytes at 1000 per second.
    QTest::newRow("huge size after data")
        << wav(chunk("fmt ", fmt(1, 1000)) + chunk("data", QByteArray(250, 0)) + chunk("junk", {}, 0xFFFFFFF0u))
        << "OK 1" << 250;
    QTest::newRow("no data") << wav(chunk("fmt ", fmt(1, 1000))) << bad << 0;
    // 6010 bytes at 10 per second are 601 s, just over the limit of ten minutes.
    QTest::newRow("601 s") << wav(chunk("fmt ", fmt(1, 10)) + chunk("data", QByteArray(6010, 0))) << bad << 0;
    QTest::newRow("RSF 1 s") << rsf(8000, 8000, false) << "OK 1" << 1000;
    // Compressed sound packs two samples into a byte, so the same count lasts twice as long.
    QTest::newRow("RSF compressed 2 s") << rsf(8000, 8000, true) << "OK 1" << 2000;
    // The rate divides the count, so a zero has to be refused before the length is worked out.
    QTest::newRow("RSF zero rate") << rsf(8000, 0, false) << bad << 0;
    QTest::newRow("text") << QByteArray("hello world") << bad << 0;
    // Each empty chunk is an eight-byte header, so thousands of them fit in a small file. The walk
    // stops after 4096 chunks and misses the data behind 5000 of them.
    QByteArray padding;
    for (int i = 0; i < 5000; ++i)
        padding += chunk("pad ", {});
    QTest::newRow("data past 4096 chunks")
        << wav(chunk("fmt ", fmt(1, 1000)) + padding + chunk("data", QByteArray(500, 0))) << bad << 0;
    // Eight bytes per chunk give 4000 padding chunks, which with the format and the data make
    // 4002, within the bound.
    QTest::newRow("data within the chunk bound")
        << wav(chunk("fmt ", fmt(1, 1000)) + padding.left(8 * 4000) + chunk("data", QByteArray(500, 0))) << "OK 1"
        << 500;
}

void CommandsTest::soundFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, answer);
    QFETCH(int, milliseconds);
    QTemporaryDir dir;
    // RSF rows use the same .wav name, so the format has to be recognised from the content.
    QFile file(dir.filePath("s.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    // Closing writes out the buffered bytes before the command opens the file by its name.
    file.close();
    QSignalSpy requested(world.get(), &World::soundRequested);
    QCOMPARE(run({"sound_volume_set\t30", "sound_file\t" + file.fileName()}), answer);
    if (answer == "OK 1") {
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first(), (QVariantList{0, file.fileName(), 0, milliseconds, 30}));
        // A second field sets the volume for this one sound in place of the stored 30, and 150 is
        // limited to 100.
        QCOMPARE(run({"sound_file\t" + file.fileName() + "\t150"}), QString("OK 1"));
        QCOMPARE(requested.last().at(4).toInt(), 100);
    }
    QCOMPARE(run({"sound_file\t" + dir.filePath("missing.wav")}),
             "ERR Не удалось открыть звуковой файл: " + dir.filePath("missing.wav"));
}

void CommandsTest::largeSoundFileReadsOnlyTheHeader()
{
    QTemporaryDir dir;
    // The RIFF and WAVE tags take 12 bytes, the format chunk 24 and the data header 8: 44 in all,
    // hence the data size of 64 MiB less 44. At 176400 bytes per second that lasts about 380 s, so
    // the size limit is tested without meeting the ten-minute limit.
    const QByteArray head = wav(chunk("fmt ", fmt(1, 176400)) + "data" + le32(67108864 - 44));
    // The first size is exactly 64 MiB and still allowed; one byte more is refused.
    for (qint64 size : {qint64(67108864), qint64(67108865)}) {
        QFile file(dir.filePath(QString::number(size)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(head);
        QVERIFY(file.resize(size)); // sparse: the samples are never read
        file.close();
        const QString answer = run({"sound_file\t" + file.fileName()});
        QCOMPARE(answer, size == 67108864 ? QString("OK 1") : QString("ERR Звуковой файл больше 64 МБ."));
    }
}

void CommandsTest::mailboxes()
{
    load(robot(0), robot(1, {{"controller", "NXT"}, {"name", "Бот"}}));
    QCOMPARE(run({"mail_send\tq\tnumber\t1"}), QString("ERR Сначала подключись к другому роботу."));
    // Robot 0 names itself here, and a robot can't be its own partner.
    QCOMPARE(run({"mail_connect\t0"}), QString("ERR Другой робот с таким именем или номером не найден."));
    QCOMPARE(run({"mail_connect\t*"}), QString("OK 1"));
    QCOMPARE(run({"mail_connect\tБот"}), QString("OK 1"));
    // Robot 0 made the connection, and robot 1 got its partner through the same call.
    QCOMPARE(world->findRobot(1)->bluetoothPeer, 0);
    QCOMPARE(run({"mail_read\tq"}, 1), QString("OK "));
    // A message goes to the partner's box, so the sender's own box of that name stays empty and
    // the receiver's holds one.
    QCOMPARE(run({"mail_send\tq\tnumber\t42", "mail_available\tq"}, 0), QString("OK 0"));
    QCOMPARE(run({"mail_available\tq"}, 1), QString("OK 1"));
    // Asking for the wrong type leaves the message in the box; the next line still reads 42.
    QCOMPARE(run({"mail_read\tq\ttext"}, 1), QString("ERR Тип сообщения не совпадает с типом почтового ящика."));
    QCOMPARE(run({"mail_read\tq"}, 1), QString("OK 42"));
    // A name of 65 characters is over the limit. The unknown type "float" below gives the same
    // error text.
    QCOMPARE(run({"mail_send\t" + QString(65, 'q') + "\ttext\tx"}),
             QString("ERR Некорректное имя или тип почтового ящика."));
    QCOMPARE(run({"mail_send\tq\tfloat\tx"}), QString("ERR Некорректное имя или тип почтового ящика."));
    // A box holds 256 messages and drops the oldest: of 0 to 256 the message 0 is lost, so the
    // first read gives 1.
    for (int i = 0; i < 257; ++i)
        run({QString("mail_send\tbig\ttext\t%1").arg(i)});
    QCOMPARE(run({"mail_available\tbig", "mail_read\tbig"}, 1), QString("OK 1"));
    // Boxes named like the NXT's own hold five messages. Of 0 to 5 the first is dropped, and
    // message 1 is the oldest left.
    for (int i = 0; i < 6; ++i)
        run({QString("mail_send\tnxt/3\ttext\t%1").arg(i)});
    QCOMPARE(run({"mail_available\tnxt/3"}, 1), QString("OK 5"));
    QCOMPARE(run({"nxt_mail_read\t3\t1"}, 1), QString("OK 0|1")); // a message from another robot
    // nxt/123 isn't one of the NXT's numbered boxes, so the limit of five doesn't apply and all
    // six messages stay.
    for (int i = 0; i < 6; ++i)
        run({QString("mail_send\tnxt/123\ttext\t%1").arg(i)});
    QCOMPARE(run({"mail_available\tnxt/123"}, 1), QString("OK 6"));

    // The NXT's own boxes.
    QCOMPARE(run({"nxt_mail_write\t7\t0A0B", "nxt_mail_read\t7\t0", "nxt_mail_read\t7\t0"}, 1), QString("OK 0|0A0B"));
    // "07" and "7" name the same box. The field 1 removes the message as it is read, so the second
    // read finds the box empty and answers 64.
    QCOMPARE(run({"nxt_mail_read\t07\t1", "nxt_mail_read\t7\t1"}, 1), QString("OK 64|"));
    QCOMPARE(run({"nxt_mail_write\t20\t00"}, 1), QString("OK -17"));
    // Box 3 is valid, but robot 0 is an EV3, and the answer is the same -17 as for a box number
    // out of range.
    QCOMPARE(run({"nxt_mail_write\t3\t00"}, 0), QString("OK -17"));
    QCOMPARE(run({"nxt_mail_write\t3\t0A0"}, 1), QString("OK -18"));
    QCOMPARE(run({"nxt_mail_write\t3\t0G"}, 1), QString("OK -18"));
    // Read errors keep the bar after the status, so the answer has the same two parts as a
    // successful read; write errors are a bare number.
    QCOMPARE(run({"nxt_mail_read\tx"}, 1), QString("OK -17|"));
    QCOMPARE(run({"nxt_disconnect\t1"}, 0), QString("OK 0"));
    // Robot 1 breaks the link, so it can't send any more, and the check below shows that robot 0
    // has lost its partner too.
    QCOMPARE(run({"nxt_disconnect\t0", "mail_send\tq\ttext\tx"}, 1),
             QString("ERR Сначала подключись к другому роботу."));
    QCOMPARE(world->findRobot(0)->bluetoothPeer, -1);
}

void CommandsTest::sensorModesFollowDedicatedCommands()
{
    QCOMPARE(run({"ultrasonic_inches\t2", "sensor_mode\t2"}), QString("OK distanceInches"));
    QCOMPARE(run({"ultrasonic_listen\t2"}), QString("OK 1")); // robot 1's sonar is 250 mm away
    // Another sonar is heard at less than 2550 mm. At exactly 2550 it isn't heard, and one
    // millimetre nearer, as below, it is.
    load(robot(0), robot(1, {{"x", 400 + 2550}}));
    QCOMPARE(run({"ultrasonic_listen\t2"}), QString("OK 0"));
    load(robot(0), robot(1, {{"x", 400 + 2549}}));
    QCOMPARE(run({"ultrasonic_listen\t2"}), QString("OK 1"));
    // A second gyro keeps its own zero.
    QJsonObject r = robot(0, {{"angle", 30}});
    QJsonArray sensors = r.value("sensors").toArray();
    // The new gyro takes port 1, so the sensor that was first in the list is removed to keep one
    // sensor per port.
    sensors.append(sensor(1, "gyro"));
    sensors.removeFirst();
    r.insert("sensors", sensors);
    load(r);
    // Resetting the gyro on port 3 must not move the zero of the one on port 1, which still reads
    // the robot's 30 degrees.
    QCOMPARE(run({"gyro_reset\t3", "gyro_angle\t1"}), QString("OK 30"));
    QCOMPARE(world->findRobot(0)->gyroResetAngle, 30.0);
}

void CommandsTest::touchBumps()
{
    QJsonObject r = robot(0);
    // The clock stands still in this test, so with any debounce time above zero the changes of
    // contact below would not be accepted.
    r.insert("sensors", QJsonArray{sensor(4, "touch", {{"debounceMs", 0}})});
    load(r);
    models->contact = true;
    QCOMPARE(run({"touch_bumps\t4"}), QString("OK 0"));
    QCOMPARE(run({"sensor_values\t4"}), QString("OK 0")); // bump mode counts releases
    // The reset clears the count and also forgets that the sensor is pressed. The release that
    // follows therefore has no press to complete and adds nothing.
    QCOMPARE(run({"touch_bumps_reset\t4"}), QString("OK 0"));
    models->contact = false;
    QCOMPARE(run({"touch_bumps\t4"}), QString("OK 0")); // the held press was forgotten
    // A press and a release, each seen by its own call, make one bump. The sensor is read when a
    // command asks, so the call between the two changes is needed for the press to be noticed.
    models->contact = true;
    run({"touch_bumps\t4"});
    models->contact = false;
    QCOMPARE(run({"touch_bumps\t4"}), QString("OK 1"));
    QCOMPARE(run({"sensor_mode\t4"}), QString("OK bump"));
    models->contact = true;
    QCOMPARE(run({"touch\t4"}), QString("OK 1"));
    // The contact is on again here, but "touch" reads it directly and leaves the count at 1.
    QCOMPARE(world->findRobot(0)->touchBumps[3], 1); // "touch" does not debounce
}

void CommandsTest::worldSonarFollowsTheStep()
{
    // The old commands refer to the old world, so they have to go before the world is replaced.
    commands.reset();
    world = std::make_unique<World>(testServices()); // the world's own beams
    commands = std::make_unique<RobotCommands>(*world);
    const QJsonArray wall{QJsonObject{{"type", "wall"}, {"x", 1200}, {"y", 0}, {"width", 50}, {"height", 2000}}};
    QJsonObject s = scene({robot(0)});
    s.insert("items", wall);
    QVERIFY(world->loadScene(s));
    // The robot starts from its initial state before the first beam is measured.
    world->reset();
    // mid(3) cuts off "OK ". An error text wouldn't parse and would give 0, which the range check
    // below catches.
    const double before = run({"ultrasonic\t2"}).mid(3).toDouble();
    QVERIFY2(before > 40 && before < 90, qPrintable(QString::number(before)));
    // No time has passed, so the second reading must equal the first exactly.
    QCOMPARE(run({"ultrasonic\t2"}).mid(3).toDouble(), before);
    QCOMPARE(run({"motor_speed_pair\tB\t50\tC\t50"}), QString("OK 1"));
    // Half a second in steps of 10 ms. The robot drives at the wall, and a reading kept from
    // before the first step would fail the check that it has come at least 10 cm nearer.
    for (int i = 0; i < 50; ++i)
        world->advance(0.01);
    const double after = run({"ultrasonic\t2"}).mid(3).toDouble();
    QVERIFY2(after < before - 10, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
}

void CommandsTest::editedDescriptions_data()
{
    QTest::addColumn<QJsonObject>("edit"); // keys set on robot 0, its pose kept
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QJsonObject gyro = robot(0);
    QJsonArray sensors = gyro.value("sensors").toArray();
    // QJsonValueRef refers to the element in the array, so the assignment changes the array
    // itself. Only the sonar on port 2 becomes a gyro; the other sensors stay.
    for (QJsonValueRef s : sensors)
        if (s.toObject().value("port").toInt() == 2)
            s = sensor(2, "gyro");
    QTest::newRow("a motor taken off") << QJsonObject{{"motorTypes", QJsonObject{{"B", "none"}}}} << "motor_busy\tB"
                                       << "ERR К порту B не подключён мотор. Настрой подключение порта.";
    QTest::newRow("an NXT has three ports") << QJsonObject{{"controller", "NXT"}} << "motor_busy\tD"
                                            << "ERR Моторный порт должен быть от A до C.";
    QTest::newRow("a Quelta robot") << QJsonObject{{"platform", "quelta"},
                                                   {"controller", "T2"},
                                                   {"sensors", QJsonArray()}}
                                    << "motor_busy\tA"
                                    << "ERR Команда LEGO Mindstorms неприменима к роботу QUELTA.";
    // The port's kept mode is read anew for the gyro.
    QTest::newRow("a sonar turned into a gyro") << QJsonObject{{"sensors", sensors}} << "sensor_mode\t2"
                                                << "OK angle";
}

void CommandsTest::editedDescriptions()
{
    QFETCH(QJsonObject, edit);
    QFETCH(QString, line);
    QFETCH(QString, answer);
    // Every fact is asked once before the edit, so that whatever a command set
    // keeps from the old description is there to go stale.
    QCOMPARE(run({"motor_busy\tB"}), QString("OK 0"));
    QCOMPARE(run({"motor_busy\tD"}), QString("OK 0"));
    QCOMPARE(run({"sensor_mode_set\t2\tdistanceInches", "sensor_mode\t2"}), QString("OK distanceInches"));
    // The JSON values are copies, so each changed level has to be put back into the one above it:
    // the robot into the array and the array into the scene.
    QJsonObject scene = world->scene();
    QJsonArray robots = scene.value("robots").toArray();
    QJsonObject edited = robots.at(0).toObject();
    for (auto it = edit.begin(); it != edit.end(); ++it)
        edited.insert(it.key(), it.value());
    robots[0] = edited;
    scene.insert("robots", robots);
    QString error;
    // updateScene changes the description in the running world, where load() would start over with
    // a new scene. The same command set then has to answer by the new description.
    QVERIFY2(world->updateScene(scene, &error), qPrintable(error));
    QCOMPARE(run({line}), answer);
    // A command set made after the edit answers the same.
    commands = std::make_unique<RobotCommands>(*world);
    QCOMPARE(run({line}), answer);
}

// Each row takes a first reading, then optionally edits the sensors and runs one command, then
// sets the models' next distance. The answer is the reading after one step.
void CommandsTest::sensorValuesFollowChanges_data()
{
    QTest::addColumn<QJsonArray>("sensors"); // robot 0's, port 2 first
    QTest::addColumn<QJsonArray>("edited");  // its sensors after the edit; empty: no edit
    QTest::addColumn<QString>("line");       // run after the first reading; may be empty
    QTest::addColumn<double>("distance");    // the models' next distance, read after a step
    QTest::addColumn<QString>("answer");

    const QJsonArray sonar{sensor(2, "ultrasonic")};
    const QString none;
    // The control row: nothing changes, and the reading must stay 25.4 across a step.
    QTest::newRow("same sonar, same reading") << sonar << QJsonArray() << none << 254.0 << "OK 25.4";
    QTest::newRow("the reading changes") << sonar << QJsonArray() << none << 100.0 << "OK 10";
    // 12.5 mm is 1.25 cm, so the conversion keeps fractions of a centimetre.
    QTest::newRow("a nearer reading") << sonar << QJsonArray() << none << 12.5 << "OK 1.25";
    QTest::newRow("a mode chosen") << sonar << QJsonArray() << "sensor_mode_set\t2\tdistanceInches" << 254.0 << "OK 10";
    QTest::newRow("listen chosen") << QJsonArray{sensor(2, "ultrasonic", {{"simulationListen", true}})} << QJsonArray()
                                   << "sensor_mode_set\t2\tlisten" << 254.0 << "OK 1";
    QTest::newRow("configured mode edited")
        << sonar << QJsonArray{sensor(2, "ultrasonic", {}, {{"mode", "inches"}})} << none << 254.0 << "OK 10";
    // The new limit of 10 cm cuts the 25.4 cm reading to 10, so a range kept from the old
    // description would show as 25.4.
    QTest::newRow("range edited") << sonar << QJsonArray{sensor(2, "ultrasonic", {{"maxDistance", 10}})} << none
                                  << 254.0 << "OK 10";
    QTest::newRow("sonar turned into a gyro") << sonar << QJsonArray{sensor(2, "gyro")} << none << 254.0 << "OK 0";
    QTest::newRow("sonar turned into an NXT sonar")
        << sonar << QJsonArray{sensor(2, "nxt_sonar", {}, {{"mode", "inches"}})} << none << 254.0 << "OK 10";
    QTest::newRow("sonar turned into a sound sensor")
        << sonar << QJsonArray{sensor(2, "sound", {{"simulationValue", 7}})} << none << 254.0 << "OK 7";
    QTest::newRow("gyro turned into a sonar") << QJsonArray{sensor(2, "gyro")} << sonar << none << 254.0 << "OK 25.4";
    // The edited list holds a sensor on another port. An empty list would mean "no edit" here, so
    // it can't be used to take the sonar off.
    QTest::newRow("sonar taken off") << sonar << QJsonArray{sensor(3, "ultrasonic")} << none << 254.0
                                     << "ERR К порту S2 не подключён датчик. Настрой подключение порта.";
    QTest::newRow("sonar turned into an unread kind")
        << sonar << QJsonArray{sensor(2, "nxt_touch")} << none << 254.0 << "ERR Неизвестный тип датчика: nxt_touch";
}

void CommandsTest::sensorValuesFollowChanges()
{
    QFETCH(QJsonArray, sensors);
    QFETCH(QJsonArray, edited);
    QFETCH(QString, line);
    QFETCH(double, distance);
    QFETCH(QString, answer);
    load(robot(0, {{"sensors", sensors}}));
    // Asked twice, so that whatever is kept of the first reading is there to go stale.
    run({"sensor_values\t2", "sensor_values\t2"});
    if (!edited.isEmpty()) {
        QJsonObject scene = world->scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject r = robots.at(0).toObject();
        r.insert("sensors", edited);
        robots[0] = r;
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(world->updateScene(scene, &error), qPrintable(error));
    }
    if (!line.isEmpty())
        QCOMPARE(run({line}), QString("OK 1"));
    // The new distance is set before the step, so the reading after the step has to come from the
    // models again.
    models->distance = distance;
    world->advance(0.001);
    QCOMPARE(run({"sensor_values\t2"}), answer);
    // A command set made now answers the same.
    commands = std::make_unique<RobotCommands>(*world);
    QCOMPARE(run({"sensor_values\t2"}), answer);
}

void CommandsTest::numberTexts_data()
{
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    // The values sit where the text form changes: 1e15 is written in full and 1e16 with an
    // exponent, as are 1e-4 and 1e-5 on the small side. 0.1 + 0.2 shortens to 0.3, and
    // 515718121532132.25 lies exactly halfway at its sixteenth digit. The rest are the signed
    // zero, the smallest and largest doubles and the values that aren't finite.
    const double cases[] = {0.0,
                            -0.0,
                            0.1 + 0.2,
                            1.0 / 3,
                            -25.5,
                            255,
                            1e15,
                            1e16,
                            9999999999999998.0,
                            1e-4,
                            1e-5,
                            5e-324,
                            1.7976931348623157e308,
                            515718121532132.25,
                            inf,
                            -inf,
                            std::nan("")};
    // The "%a" form shows a double exactly in hex, so close values such as 0.0 and -0.0 get
    // different row names.
    for (double v : cases)
        QTest::newRow(qPrintable(QString::asprintf("%a", v))) << v;
}

void CommandsTest::numberTexts()
{
    // Readings and lists keep the text that "%.16g" gives through QString::asprintf.
    QFETCH(double, value);
    QCOMPARE(numberText(value), QString::asprintf("%.16g", value));
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
