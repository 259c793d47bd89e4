// The VEX IQ vocabulary: its two tables with their exact texts, the
// controller, screen, notes, sensors, motor measurements, the forwarding to
// the generic motor commands, and the vision camera.

#include "PlatformFixture.h"

#include "simulation/VexCamera.h"

#include <QSignalSpy>
#include <QTest>

#include <climits>

using namespace studio;
using namespace platform;

namespace {

// Expected when a port is missing, below 1, above 12, fractional or given as text. The comparison
// is by exact text, so a changed word in the message fails these rows.
const QString kPortText = QStringLiteral("Укажи порт VEX IQ от 1 до 12.");
const QString kUnavailable = QStringLiteral("Команда симуляции VEX IQ недоступна.");

// A VEX robot facing +x at (900, 1000) with a vision camera on port 4 and a
// wall 400 mm in front of its distance sensor's line.
QJsonObject cameraRobot()
{
    QJsonObject r = vexRobot(1, {{"x", 500}});
    // toArray returns a separate value, so the append below leaves the robot object as it was
    // until the array is inserted back under the same key.
    QJsonArray sensors = r.value("sensors").toArray();
    sensors.append(QJsonObject{{"port", 4},
                               {"type", "color"},
                               {"vexDevice", "vision"},
                               {"direction", "forward"},
                               {"x", 0},
                               {"y", 0},
                               {"angle", 0}});
    r.insert("sensors", sensors);
    return r;
}

// Counts the pixels brighter than mid-grey in a half-open rectangle: x0 and y0 are included, x1
// and y1 are not. So (80, 0, 81, 128) is a single column 128 pixels high. The rectangle must lie
// inside the image, because QImage::pixel has no defined result outside it. A grey of exactly 128
// is not counted, so faint antialiased edges drop out.
int whitePixels(const QImage &image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(image.pixel(x, y)) > 128)
                ++n;
    return n;
}

} // namespace

// Qt Test runs the private slots as tests. A slot named with the suffix _data fills a table, and
// the slot of the same name without the suffix then runs once for each row. The slots share
// nothing but the world, which init rebuilds before each run, so a row can change motors, cursors
// or device states without affecting the next one.
class VexCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void answers_data();
    void answers();
    void notAVexRobot();
    void controller_data();
    void controller();
    void motorLimit_data();
    void motorLimit();
    void forwarding_data();
    void forwarding();
    void forwardedThroughTheGenericHandler();
    void standardRobotDrivesOnItsDrivetrainPorts();
    void measurements_data();
    void measurements();
    void notes_data();
    void notes();
    void screenCursor();
    void screenClearKeepsCursor();
    void screenLineWidth_data();
    void screenLineWidth();
    void screenFarCoordinates();
    void distanceModes_data();
    void distanceModes();
    void distanceVelocity();
    void deviceOutputLimits();
    void cameraView_data();
    void cameraView();
    void cameraSelection_data();
    void cameraSelection();
    void cameraKeepsTheWidest();
    void cameraProperty();

private:
    QJsonValue call(const QString &name, const QJsonArray &arguments, QString *error = nullptr, int id = 1);
    // Looks the robot up anew on each use and dereferences the result unchecked, so a scene with
    // robot 1 must be loaded. Tests that load another scene call this again afterwards instead of
    // relying on an earlier reference.
    RobotRuntime &robot() { return *world->mutableRobot(1); }

    // Replaced by init before each run, which destroys the previous world. References and pointers
    // into it must not outlive one test run.
    std::unique_ptr<World> world;
};

// Runs before each test function and again before each data row. If the scene fails to load,
// QVERIFY marks the failure and Qt Test skips the test body, so the bodies can count on robot 1
// with its camera on port 4.
void VexCommandsTest::init()
{
    world = std::make_unique<World>(services());
    QVERIFY(world->loadScene(scene({cameraRobot()})));
    world->reset();
}

// Sends one command straight to the VEX vocabulary with arguments that are already JSON values.
// Callers that only care about the answer leave out the error pointer, and the text then lands in
// a local string and is dropped, so the world is given a valid pointer either way.
QJsonValue VexCommandsTest::call(const QString &name, const QJsonArray &arguments, QString *error, int id)
{
    QString local;
    return world->callVexCommand(id, name, arguments, error ? error : &local);
}

// Each row holds the command, its arguments as JSON text, the expected answer as JSON text and the
// expected error. Neighbouring rows differ in one respect, so that a failure points at one check.
// The ports used are 1 and 6 with motors, 5 with the distance sensor, 4 with the camera, and 2 and
// 7 with nothing attached.
void VexCommandsTest::answers_data()
{
    answerColumns();
    QTest::newRow("time") << "vex_time"
                          << "[]"
                          << "0"
                          << "";
    QTest::newRow("heading") << "vex_heading"
                             << "[]"
                             << "0"
                             << "";
    QTest::newRow("gravity") << "vex_imu_acceleration"
                             << "[2]"
                             << "1"
                             << "";
    QTest::newRow("no roll rate") << "vex_imu_rate"
                                  << "[0]"
                                  << "0"
                                  << "";
    QTest::newRow("no pitch") << "vex_imu_orientation"
                              << "[1]"
                              << "0"
                              << "";
    QTest::newRow("right port default") << "vex_right_port"
                                        << "[]"
                                        << "6"
                                        << "";
    QTest::newRow("clear needs no port") << "vex_screen_clear"
                                         << "[]"
                                         << "true"
                                         << "";
    // This row and the next fix the order of the checks: the same unknown command answers with the
    // port text when no port is given, and with the unavailable text once port 3 passes. The port
    // is therefore judged before the name.
    QTest::newRow("unknown without port") << "vex_fly"
                                          << "[]"
                                          << "null" << kPortText;
    QTest::newRow("unknown with port") << "vex_fly"
                                       << "[3]"
                                       << "null" << kUnavailable;
    QTest::newRow("port 0") << "vex_motor"
                            << "[0, 50]"
                            << "null" << kPortText;
    QTest::newRow("port 13") << "vex_motor"
                             << "[13, 50]"
                             << "null" << kPortText;
    QTest::newRow("port fraction") << "vex_motor"
                                   << "[1.5, 50]"
                                   << "null" << kPortText;
    // A number inside quotes is refused here, although the command line form "vex_motor 1 50"
    // works: there the texts are turned into JSON numbers before they reach this check.
    QTest::newRow("port text") << "vex_motor"
                               << "[\"1\", 50]"
                               << "null" << kPortText;
    QTest::newRow("motor installed") << "vex_motor_installed"
                                     << "[1]"
                                     << "true"
                                     << "";
    QTest::newRow("no motor") << "vex_motor_installed"
                              << "[2]"
                              << "false"
                              << "";
    QTest::newRow("right side reversed") << "vex_motor_mount_reverse"
                                         << "[6]"
                                         << "true"
                                         << "";
    QTest::newRow("left side not") << "vex_motor_mount_reverse"
                                   << "[1]"
                                   << "false"
                                   << "";
    QTest::newRow("sensor installed") << "vex_sensor_installed"
                                      << "[5]"
                                      << "true"
                                      << "";
    QTest::newRow("no sensor") << "vex_sensor_installed"
                               << "[7]"
                               << "false"
                               << "";
    // Port 5 does hold a sensor, so the mode is the only thing wrong. The next row has a valid
    // mode on an empty port, which keeps the two error texts apart.
    QTest::newRow("bad mode") << "vex_sensor"
                              << "[5, \"speed\"]"
                              << "null"
                              << "Режим датчика VEX IQ недоступен.";
    QTest::newRow("sensor missing") << "vex_sensor"
                                    << "[7, \"distance\"]"
                                    << "null"
                                    << "К порту S7 не подключён датчик. Настрой подключение порта.";
    // A speed needs two readings. On the first call there is no earlier distance to compare with,
    // so the answer is 0 and not an error.
    QTest::newRow("first speed") << "vex_sensor"
                                 << "[5, \"distanceVelocity\"]"
                                 << "0"
                                 << "";
    QTest::newRow("gyro") << "vex_sensor"
                          << "[5, \"gyro\"]"
                          << "0"
                          << "";
    QTest::newRow("measure no motor") << "vex_motor_measurement"
                                      << "[2, \"current\"]"
                                      << "null"
                                      << "На этом Smart Port нужен мотор.";
    QTest::newRow("idle efficiency") << "vex_motor_measurement"
                                     << "[1, \"efficiency\"]"
                                     << "0"
                                     << "";
    // Motor 1 exists, so the refusal comes from the unknown quantity. With an empty port, as in
    // the row for port 2 above, the missing motor is reported instead.
    QTest::newRow("bad quantity") << "vex_motor_measurement"
                                  << "[1, \"voltage\"]"
                                  << "null" << kUnavailable;
    QTest::newRow("output needs sensor") << "vex_device_output"
                                         << "[7, \"k\", 1]"
                                         << "null"
                                         << "К порту S7 не подключён датчик. Настрой подключение порта.";
    QTest::newRow("output stored") << "vex_device_output"
                                   << "[5, \"maximum\", 300]"
                                   << "true"
                                   << "";
    QTest::newRow("not a camera") << "vex_camera_snapshot"
                                  << "[5, 1]"
                                  << "null"
                                  << "На этом Smart Port нужна камера VEX IQ.";
    // Asking for a property before any snapshot is not an error: the answer is null and the error
    // text stays empty. Programs can poll a camera without being stopped.
    QTest::newRow("no snapshot yet") << "vex_camera_property"
                                     << "[4, 0, \"width\"]"
                                     << "null"
                                     << "";
    QTest::newRow("encoder forwarded") << "vex_encoder"
                                       << "[1]"
                                       << "0"
                                       << "";
    QTest::newRow("busy forwarded") << "vex_motor_busy"
                                    << "[1]"
                                    << "false"
                                    << "";
    // The text names port B, not 2. The command is passed on to the generic motor handler, whose
    // message uses the letter form of the port, and that message comes back unchanged.
    QTest::newRow("forward error") << "vex_encoder"
                                   << "[2]"
                                   << "null"
                                   << "К порту B не подключён мотор. Настрой подключение порта.";
}

void VexCommandsTest::answers()
{
    checkAnswer([this](const QString &name, const QJsonArray &arguments, QString *error) {
        return call(name, arguments, error);
    });
}

// Robot 2 exists but is an EV3, and robot 9 is not in the scene at all. Both must give the same
// message, so a caller cannot tell the two cases apart from the text.
void VexCommandsTest::notAVexRobot()
{
    QJsonObject ev3 = World::defaultEv3Robot(2);
    QVERIFY(world->loadScene(scene({cameraRobot(), ev3})));
    QString error;
    QVERIFY(call("vex_time", {}, &error, 2).isNull());
    QCOMPARE(error, QStringLiteral("Выбери робота VEX IQ."));
    // Without clearing, the second comparison could pass on the text left by the first call.
    error.clear();
    QVERIFY(call("vex_time", {}, &error, 9).isNull());
    QCOMPARE(error, QStringLiteral("Выбери робота VEX IQ."));
}

// The mask is the set of pressed robot buttons, one bit each: 2 enter, 8 right, 16 left, 32 back.
// One bit can feed both an axis and a button, as 8 does for axisA and buttonFUp. Opposite
// directions cancel: 24 is 8 + 16, so axisA gets 100 - 100 = 0.
void VexCommandsTest::controller_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("answer");
    QTest::newRow("right") << 8 << "axisA"
                           << "100";
    QTest::newRow("left") << 16 << "axisC"
                          << "-100";
    QTest::newRow("both") << 24 << "axisA"
                          << "0";
    QTest::newRow("enter") << 2 << "axisB"
                           << "100";
    QTest::newRow("back") << 32 << "axisD"
                          << "-100";
    QTest::newRow("E up") << 2 << "buttonEUp"
                          << "true";
    QTest::newRow("E down") << 32 << "buttonEDown"
                            << "true";
    QTest::newRow("F up") << 8 << "buttonFUp"
                          << "true";
    QTest::newRow("F down off") << 8 << "buttonFDown"
                                << "false";
    QTest::newRow("installed") << 0 << "installed"
                               << "true";
    // Mask 63 sets all six low bits, and buttonL is still false, so an element without a key of
    // its own does not react to whatever is pressed.
    QTest::newRow("other") << 63 << "buttonL"
                           << "false";
}

void VexCommandsTest::controller()
{
    QFETCH(int, mask);
    QFETCH(QString, element);
    QFETCH(QString, answer);
    // The field is written directly and no model time passes, so the answer depends only on the
    // mask at the moment of the call.
    robot().buttons = mask;
    QCOMPARE(json(call("vex_controller", QJsonArray{element})), answer);
}

void VexCommandsTest::motorLimit_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("stored");
    QTest::newRow("over") << 150.0 << 100.0;
    QTest::newRow("under") << -5.0 << 0.0;
    QTest::newRow("inside") << 42.5 << 42.5;
}

// The limit is clamped to 0 to 100 rather than refused: 150 is stored as 100 and -5 as 0, and the
// command answers true each time. The value is kept in the state of the port under the key
// "torque", where later motor commands find it.
void VexCommandsTest::motorLimit()
{
    QFETCH(double, percent);
    QFETCH(double, stored);
    QCOMPARE(json(call("vex_motor_limit", QJsonArray{9, percent})), QStringLiteral("true"));
    QCOMPARE(robot().deviceStates.value(9).value("torque").toDouble(), stored);
}

// The torque column is set as the motor limit before the command runs, and 100 leaves the speed
// alone. The last column is the expected braking flag, which the motor keeps in its field named
// ramped.
void VexCommandsTest::forwarding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<double>("torque");
    QTest::addColumn<double>("power");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("brake");
    QTest::newRow("speed") << "vex_motor"
                           << "[1, 80]" << 100.0 << 80.0 << 0.0 << true;
    // The limit cuts the size of the speed and keeps its sign: -80 under a limit of 30 becomes
    // -30, not 30.
    QTest::newRow("speed limited") << "vex_motor"
                                   << "[1, -80]" << 30.0 << -30.0 << 0.0 << true;
    // When turning by an angle, the direction comes from the angle alone. A velocity of -50 with
    // +360 degrees runs at +50, while in the coast row below 50 with -90 degrees runs at -50.
    QTest::newRow("for: velocity sign dropped") << "vex_motor_for"
                                                << "[1, -50, 360, \"hold\"]" << 100.0 << 50.0 << 360.0 << true;
    QTest::newRow("for: limited") << "vex_motor_for"
                                  << "[1, 50, 360, \"brake\"]" << 30.0 << 30.0 << 360.0 << true;
    QTest::newRow("for: backwards coast") << "vex_motor_for"
                                          << "[1, 50, -90, \"coast\"]" << 100.0 << -50.0 << -90.0 << false;
    // With no mode given the motor coasts, here and for vex_motor_stop. Only "hold", "brake" or a
    // plain true turn braking on in these rows, whereas vex_motor, which has no mode, leaves it
    // on.
    QTest::newRow("for: no mode") << "vex_motor_for"
                                  << "[1, 50, 90]" << 100.0 << 50.0 << 90.0 << false;
    QTest::newRow("stop coast") << "vex_motor_stop"
                                << "[1, \"coast\"]" << 100.0 << 0.0 << 0.0 << false;
    QTest::newRow("stop no mode") << "vex_motor_stop"
                                  << "[1]" << 100.0 << 0.0 << 0.0 << false;
    QTest::newRow("stop false") << "vex_motor_stop"
                                << "[1, false]" << 100.0 << 0.0 << 0.0 << false;
    QTest::newRow("stop hold") << "vex_motor_stop"
                               << "[1, \"hold\"]" << 100.0 << 0.0 << 0.0 << true;
    QTest::newRow("stop true") << "vex_motor_stop"
                               << "[1, true]" << 100.0 << 0.0 << 0.0 << true;
}

void VexCommandsTest::forwarding()
{
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(double, torque);
    QFETCH(double, power);
    QFETCH(double, target);
    QFETCH(bool, brake);
    // This must come before the tested command, since the limit is read from the port state when
    // the speed is passed on. Setting it afterwards would leave a speed of 80 uncut.
    QVERIFY(call("vex_motor_limit", QJsonArray{1, torque}).toBool());
    QString error;
    QCOMPARE(json(call(name, args(arguments), &error)), QStringLiteral("true"));
    QCOMPARE(error, QString());
    const MotorState &m = robot().motors[0];
    QCOMPARE(m.power, power);
    QCOMPARE(m.targetPosition, target);
    QCOMPARE(m.ramped, brake);
}

void VexCommandsTest::forwardedThroughTheGenericHandler()
{
    // A command line "vex_motor 1 50" goes to the same set through the
    // world's generic vocabulary, its texts turned into JSON values.
    QString error;
    QCOMPARE(world->callCommand(1, "vex_motor", {"1", "50"}, &error), QVariant(true));
    QCOMPARE(error, QString());
    QCOMPARE(robot().motors[0].power, 50.0);
    QCOMPARE(world->callCommand(1, "vex_controller", {"installed"}, &error), QVariant(true));
}

// Both ports get the same +50 even though the motor on port 6 is mounted in reverse. The robot
// must still go straight, so the reversal has to be handled inside the drivetrain and not by the
// program.
void VexCommandsTest::standardRobotDrivesOnItsDrivetrainPorts()
{
    // The standard robot names its drive ports by letter ("A", "F"): the
    // drivetrain reads them as Smart Ports 1 and 6 and the robot drives.
    QVERIFY(world->loadScene(scene({vexRobot(1)})));
    world->reset();
    // Copied by value before the motors start, so that the later subtraction gives the distance
    // driven and not zero.
    const QPointF start = world->findRobot(1)->position;
    QString error;
    QCOMPARE(world->callCommand(1, "vex_motor", {"1", "50"}, &error), QVariant(true));
    QCOMPARE(world->callCommand(1, "vex_motor", {"6", "50"}, &error), QVariant(true));
    // One hundred steps of 0.01 s make one second of model time. Expected is a move of more than
    // 100 mm along x with less than 5 mm of drift in y, a loose bound that leaves room for changes
    // in acceleration.
    for (int i = 0; i < 100; ++i)
        world->advance(0.01);
    const QPointF moved = world->findRobot(1)->position - start;
    QVERIFY2(moved.x() > 100, qPrintable(QString("%1, %2").arg(moved.x()).arg(moved.y())));
    QVERIFY2(std::abs(moved.y()) < 5, qPrintable(QString::number(moved.y())));
}

// The free current follows the size of the power: 0.65 at full power, so 50 gives 0.65 * 0.5 =
// 0.325. The electrical power is that current times 7.2, so -100 gives 4.68 with the sign dropped.
// A blocked robot draws 1.8 at full power. Efficiency is 65 while the motor turns, even at power
// 10, and 0 when it is blocked or idle.
void VexCommandsTest::measurements_data()
{
    QTest::addColumn<double>("power");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("answer");
    QTest::newRow("current free") << 50.0 << false << "current" << 0.325;
    QTest::newRow("current blocked") << 100.0 << true << "current" << 1.8;
    QTest::newRow("power") << -100.0 << false << "power" << 0.65 * 7.2;
    QTest::newRow("torque blocked") << 50.0 << true << "torque" << 0.23;
    QTest::newRow("temperature") << 150.0 << false << "temperature" << 37.0;
    QTest::newRow("efficiency running") << 10.0 << false << "efficiency" << 65.0;
    QTest::newRow("efficiency blocked") << 100.0 << true << "efficiency" << 0.0;
    QTest::newRow("efficiency idle") << 0.0 << false << "efficiency" << 0.0;
}

void VexCommandsTest::measurements()
{
    QFETCH(double, power);
    QFETCH(bool, blocked);
    QFETCH(QString, quantity);
    QFETCH(double, answer);
    // Power and the blocked flag are set by hand and the world is not advanced, so no physics step
    // can overwrite them before the measurement reads them.
    robot().motors[0].power = power;
    robot().blocked = blocked;
    QCOMPARE(call("vex_motor_measurement", QJsonArray{1, quantity}).toDouble(), answer);
}

// Octave 4, note 9 is the A of 440 Hz, and each note is one equal-tempered semitone: 440 *
// 2^(1/12) = 466.2, rounded to 466. A played value of 0 means that no sound is requested.
void VexCommandsTest::notes_data()
{
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("played");
    QTest::newRow("a4") << 4 << 9 << 500 << 440 << 500;
    QTest::newRow("a semitone up") << 4 << 10 << 100 << 466 << 100;
    // Octave 0, note 0 would be about 16 Hz, and octave 12, note 0 in the last row about 67 kHz.
    // Both are silently skipped.
    QTest::newRow("too low") << 0 << 0 << 500 << 0 << 0;
    QTest::newRow("no duration") << 4 << 9 << 0 << 0 << 0;
    // The length is cut to 60000 ms and the note still plays, unlike a length of 0, which gives no
    // sound.
    QTest::newRow("long") << 4 << 9 << 90000 << 440 << 60000;
    QTest::newRow("too high") << 12 << 0 << 100 << 0 << 0;
}

void VexCommandsTest::notes()
{
    QFETCH(int, octave);
    QFETCH(int, note);
    QFETCH(int, duration);
    QFETCH(int, frequency);
    QFETCH(int, played);
    // The spy has to be connected before the command runs, because it records only the signals
    // sent after its creation.
    QSignalSpy spy(world.get(), &World::soundRequested);
    // The command answers true even when the note is skipped, so a program does not stop on an
    // unplayable note. Only the signal count tells the two cases apart.
    QCOMPARE(json(call("vex_play_note", QJsonArray{octave, note, duration})), QStringLiteral("true"));
    QCOMPARE(spy.size(), played ? 1 : 0);
    if (played) {
        const QList<QVariant> args = spy.first();
        QCOMPARE(args.at(0).toInt(), 1);
        QCOMPARE(args.at(1).toString(), QString());
        QCOMPARE(args.at(2).toInt(), frequency);
        QCOMPARE(args.at(3).toInt(), played);
        QCOMPARE(args.at(4).toInt(), 60);
    }
    // Playing a note leaves the end time of the robot's tone at 0, so this command does not mark
    // the robot as sounding.
    QCOMPARE(robot().toneUntil, 0.0);
}

// Follows one cursor through print, next, set and clear row. The cursor is a rectangle stored
// under the key -1, with left as the column and top as the row, both counted from 1. A cell is 7
// pixels wide and 12 high.
void VexCommandsTest::screenCursor()
{
    // The image stays null until something is drawn. The first print creates it at the full 160 by
    // 128 pixels.
    QVERIFY(robot().screenImage.isNull());
    QVERIFY(call("vex_screen_print", QJsonArray{"Hello"}).toBool());
    const QImage image = robot().screenImage;
    QCOMPARE(image.size(), QSize(160, 128));
    // Row 1: the text stands on the baseline y 11, inside the first 12 rows
    // (descenders aside) and the first five 7-pixel columns.
    QVERIFY(whitePixels(image, 0, 0, 40, 12) > 10);
    QCOMPARE(whitePixels(image, 40, 0, 160, 128), 0);
    QCOMPARE(whitePixels(image, 0, 14, 40, 128), 0);
    // Printing moves the column by the number of characters: from column 1, the five letters of
    // "Hello" lead to column 6, still in row 1.
    QCOMPARE(robot().screenCursors.value(-1).left(), 6);
    QCOMPARE(robot().screenCursors.value(-1).top(), 1);
    QVERIFY(call("vex_screen_next", {}).toBool());
    QCOMPARE(robot().screenCursors.value(-1).left(), 1);
    QCOMPARE(robot().screenCursors.value(-1).top(), 2);
    // The arguments are row first, then column, the reverse of the x, y order in which the cursor
    // is stored.
    QVERIFY(call("vex_screen_cursor", QJsonArray{3, 10}).toBool());
    QVERIFY(call("vex_screen_print", QJsonArray{"x"}).toBool());
    // Column 10, row 3: x from 63, baseline 35.
    QVERIFY(whitePixels(robot().screenImage, 63, 26, 70, 37) > 0);
    QCOMPARE(robot().screenCursors.value(-1).left(), 11);
    QVERIFY(call("vex_screen_clear_row", QJsonArray{3}).toBool());
    // Row 3 covers y from (3 - 1) * 12 = 24 up to but not including 36. The x printed above lies
    // within that band, so a wrong row offset would leave white pixels behind.
    QCOMPARE(whitePixels(robot().screenImage, 0, 24, 160, 36), 0);
}

// Clearing drops the image to null but leaves the cursor where it was. That differs from a reset
// to row 1, column 1, so the next text appears at the old place.
void VexCommandsTest::screenClearKeepsCursor()
{
    QVERIFY(call("vex_screen_cursor", QJsonArray{4, 5}).toBool());
    QVERIFY(call("vex_screen_line", QJsonArray{0, 0, 159, 127, 3}).toBool());
    QVERIFY(call("vex_screen_clear", {}).toBool());
    QVERIFY(robot().screenImage.isNull());
    // Row 4, column 5 reads back as the point (5, 4), because x holds the column and y the row.
    QCOMPARE(robot().screenCursors.value(-1).topLeft(), QPoint(5, 4));
    QVERIFY(call("vex_screen_cursor", QJsonArray{4, 5}).toBool());
    QCOMPARE(whitePixels(robot().screenImage, 0, 0, 160, 128), 0);
}

// The width is clamped to 1 to 12, so 0 still draws a visible line and 40 is drawn as 12.
void VexCommandsTest::screenLineWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("drawn");
    QTest::newRow("0 is 1") << 0 << 1;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("40 is 12") << 40 << 12;
}

void VexCommandsTest::screenLineWidth()
{
    QFETCH(int, width);
    QFETCH(int, drawn);
    QVERIFY(call("vex_screen_line", QJsonArray{20, 64, 140, 64, width}).toBool());
    // Counting the white pixels in column 80 of a horizontal line gives its thickness. The column
    // is 60 pixels from either end, so the shape of the line ends cannot change the count.
    QCOMPARE(whitePixels(robot().screenImage, 80, 0, 81, 128), drawn);
}

void VexCommandsTest::screenFarCoordinates()
{
    // A cursor far outside the screen draws nothing and keeps counting
    // without overflowing; a line with far ends is clipped to the screen.
    QVERIFY(call("vex_screen_cursor", QJsonArray{1, INT_MAX}).toBool());
    QVERIFY(call("vex_screen_print", QJsonArray{"overflow"}).toBool());
    QCOMPARE(whitePixels(robot().screenImage, 0, 0, 160, 128), 0);
    // Eight characters were printed from the last possible column. Plain addition would overflow a
    // signed int, which C++ leaves undefined, so the column must stop at INT_MAX. The row behaves
    // the same way after vex_screen_next below.
    QCOMPARE(robot().screenCursors.value(-1).left(), INT_MAX);
    QVERIFY(call("vex_screen_cursor", QJsonArray{INT_MAX, 1}).toBool());
    QVERIFY(call("vex_screen_print", QJsonArray{"x"}).toBool());
    QVERIFY(call("vex_screen_next", {}).toBool());
    QCOMPARE(robot().screenCursors.value(-1).top(), INT_MAX);
    QVERIFY(call("vex_screen_clear_row", QJsonArray{INT_MIN}).toBool());
    QVERIFY(call("vex_screen_line", QJsonArray{INT_MIN, 50, INT_MAX, 50, 1}).toBool());
    QCOMPARE(whitePixels(robot().screenImage, 0, 50, 160, 51), 160);
    // Row 50 alone has 160 white pixels and so does the whole screen. The clipped line therefore
    // fills its row from edge to edge and touches no other row.
    QCOMPARE(whitePixels(robot().screenImage, 0, 0, 160, 128), 160);
}

// wallX is the distance from the sensor to the wall, and -1 means a scene without a wall. The size
// is judged by distance alone, since the same wall gives 3 at 100 mm, 2 at 300 mm and 1 at 600 mm.
// With nothing in sight it is 0.
void VexCommandsTest::distanceModes_data()
{
    QTest::addColumn<double>("wallX");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("answer");
    // The distance sensor on port 5 of the standard robot.
    QTest::newRow("nothing: size 0") << -1.0 << "objectSize"
                                     << "0";
    QTest::newRow("nothing: not detected") << -1.0 << "detected"
                                           << "false";
    QTest::newRow("near: large") << 100.0 << "objectSize"
                                 << "3";
    QTest::newRow("middle") << 300.0 << "objectSize"
                            << "2";
    QTest::newRow("far: small") << 600.0 << "objectSize"
                                << "1";
    QTest::newRow("detected") << 600.0 << "detected"
                              << "true";
}

void VexCommandsTest::distanceModes()
{
    QFETCH(double, wallX);
    QFETCH(QString, mode);
    QFETCH(QString, answer);
    RobotRuntime &r = robot();
    // The position is taken as a value from the scene that init loaded. The scene loaded below has
    // the same robot, so a wall placed relative to this point stands at the wanted distance.
    const QPointF at = world->sensorPosition(r, *world->requireSensor(r, 5, QString(), nullptr));
    QJsonArray items;
    if (wallX >= 0)
        items.append(QJsonObject{{"type", "wall"}, {"x", at.x() + wallX}, {"y", 500}, {"width", 20}, {"height", 1000}});
    QVERIFY(world->loadScene(scene({cameraRobot()}, {{"items", items}})));
    world->reset();
    const double d = call("vex_sensor", QJsonArray{5, "distance"}).toDouble();
    // Checks the set-up before the mode: the reading must match wallX within 3 mm. The wall is 20
    // mm thick, so this also shows that x marks its near face and not its middle. Without a wall
    // there is no distance to compare.
    QVERIFY(wallX < 0 || std::abs(d - wallX) < 3);
    QCOMPARE(json(call("vex_sensor", QJsonArray{5, mode})), answer);
}

void VexCommandsTest::distanceVelocity()
{
    RobotRuntime &r = robot();
    const QPointF at = world->sensorPosition(r, *world->requireSensor(r, 5, QString(), nullptr));
    QJsonArray items{QJsonObject{{"type", "wall"}, {"x", at.x() + 500}, {"y", 500}, {"width", 20}, {"height", 1000}}};
    QVERIFY(world->loadScene(scene({cameraRobot()}, {{"items", items}})));
    world->reset();
    // This call also stores the first reading. Without it the call after the move would itself be
    // the first one and answer 0.
    QCOMPARE(call("vex_sensor", QJsonArray{5, "distanceVelocity"}).toDouble(), 0.0);
    const double before = call("vex_sensor", QJsonArray{5, "distance"}).toDouble();
    // Time must pass between the two speed readings, as the elapsed time is the divisor. The robot
    // is then shifted by hand, which keeps the change at 100 mm whatever the drive physics do.
    world->advance(0.5);
    robot().position += QPointF(100, 0);
    const double after = call("vex_sensor", QJsonArray{5, "distance"}).toDouble();
    QVERIFY(std::abs(after - (before - 100)) < 1);
    const double speed = call("vex_sensor", QJsonArray{5, "distanceVelocity"}).toDouble();
    QVERIFY(qFuzzyCompare(speed, (before - after) / 0.5 / 1000));
    // A second call at the same model time answers the speed again.
    QCOMPARE(call("vex_sensor", QJsonArray{5, "distanceVelocity"}).toDouble(), speed);
}

// A port takes at most 64 different settings, and a text value at most 64 KiB. Both limits refuse
// the command with an error and leave the stored values untouched.
void VexCommandsTest::deviceOutputLimits()
{
    for (int i = 0; i < 64; ++i)
        QVERIFY(call("vex_device_output", QJsonArray{5, QString("k%1").arg(i), i}).toBool());
    QString error;
    QVERIFY(call("vex_device_output", QJsonArray{5, "one more", 1}, &error).isNull());
    QCOMPARE(error, QStringLiteral("На этом Smart Port уже 64 настроек устройства."));
    error.clear();
    // Overwriting an existing key works although the port is full, because only new keys count
    // against the limit. The type may change as well, here from the number 3 to a text.
    QVERIFY(call("vex_device_output", QJsonArray{5, "k3", "changed"}, &error).toBool());
    // 65537 characters are one more than 64 * 1024. The old value 4 must survive the refusal,
    // which the last comparison checks.
    QVERIFY(call("vex_device_output", QJsonArray{5, "k4", QString(65537, 'x')}, &error).isNull());
    QCOMPARE(error, QStringLiteral("Значение настройки устройства больше 64 КиБ."));
    const QJsonObject stored = robot().deviceStates.value(5);
    QCOMPARE(stored.size(), 64);
    QCOMPARE(stored.value("k3").toString(), QStringLiteral("changed"));
    QCOMPARE(stored.value("k4").toInt(), 4);
}

// Each edge has a row on either side. Forward, 28 and 2000 mm are still seen and 27 and 2001 are
// not. Sideways, at 100 mm ahead, the edge lies between 60 and 62 mm and is the same on both
// sides.
void VexCommandsTest::cameraView_data()
{
    QTest::addColumn<double>("forward");
    QTest::addColumn<double>("side");
    QTest::addColumn<bool>("seen");
    QTest::newRow("27 mm") << 27.0 << 0.0 << false;
    QTest::newRow("28 mm") << 28.0 << 0.0 << true;
    QTest::newRow("2000 mm") << 2000.0 << 0.0 << true;
    QTest::newRow("2001 mm") << 2001.0 << 0.0 << false;
    QTest::newRow("side 60") << 100.0 << 60.0 << true;
    QTest::newRow("side 62") << 100.0 << 62.0 << false;
    QTest::newRow("other side 60") << 100.0 << -60.0 << true;
    QTest::newRow("behind") << -100.0 << 0.0 << false;
}

void VexCommandsTest::cameraView()
{
    QFETCH(double, forward);
    QFETCH(double, side);
    // The function is called directly, without a scene. Side 60 and forward 100 put the object at
    // (40, 200), and forward -100 puts it behind the camera at (100, 0).
    QFETCH(bool, seen);
    int width = 0, centre = 0;
    // A camera at (100, 100) looking along +y: forward is +y, the side +x
    // is the camera frame's negative y.
    QCOMPARE(vexCameraView({100, 100}, 90, QPointF(100 - side, 100 + forward), 33, &width, &centre), seen);
}

// The ids depend on the selection. By signature, red is 1, green 2, blue 3 and yellow 4. In "ai"
// mode only the balls count, with blue 0, green 1 and yellow 2. For tags the id is the tag number.
// Records come widest first, so "ai" lists the green ball at 600 mm before the blue one at 800 mm.
void VexCommandsTest::cameraSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("ids");
    // Straight ahead: a red can at 400, a green ball at 600, a blue ball at
    // 800, a yellow ball at 1000 and tags 7 and 9 at 500 and 700.
    QTest::newRow("signature -1: every coloured") << "-1"
                                                  << "[1,2,3,4]";
    QTest::newRow("empty mode: every coloured") << "\"\""
                                                << "[1,2,3,4]";
    QTest::newRow("signature 2") << "2"
                                 << "[2]";
    QTest::newRow("signature 0") << "0"
                                 << "[]";
    QTest::newRow("codes") << "\"codes\""
                           << "[]";
    QTest::newRow("ai: balls") << "\"ai\""
                               << "[1,0,2]";
    QTest::newRow("tags") << "\"tags\""
                          << "[7,9]";
    // Modes are case-sensitive. "Tag:7" in the next row is not recognised as a tag and falls back
    // to every coloured object, just like an empty mode.
    QTest::newRow("tag 7") << "\"tag:7\""
                           << "[7]";
    QTest::newRow("capital Tag") << "\"Tag:7\""
                                 << "[1,2,3,4]";
}

void VexCommandsTest::cameraSelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, ids);
    const QJsonObject r = cameraRobot();
    const double x = r.value("x").toDouble(), y = r.value("y").toDouble();
    // All six objects stand on one line, yet the far ones are still reported, so a nearer object
    // does not hide those behind it.
    const QJsonArray items{
        QJsonObject{{"type", "can"}, {"x", x + 400}, {"y", y}, {"color", "#ff0000"}},
        QJsonObject{{"type", "ball"}, {"x", x + 600}, {"y", y}, {"color", "#00c000"}},
        QJsonObject{{"type", "ball"}, {"x", x + 800}, {"y", y}, {"color", "#0000ff"}},
        QJsonObject{{"type", "ball"}, {"x", x + 1000}, {"y", y}, {"color", "#ffff00"}},
        QJsonObject{{"type", "rect"}, {"x", x + 500}, {"y", y}, {"width", 10}, {"height", 10}, {"aprilTagId", 7}},
        QJsonObject{{"type", "rect"}, {"x", x + 700}, {"y", y}, {"width", 10}, {"height", 10}, {"aprilTagId", 9}}};
    QString error;
    QVERIFY2(world->loadScene(scene({r}, {{"items", items}}), &error), qPrintable(error));
    world->reset();
    // The selection may be a number or a quoted text. Wrapping it in brackets lets it be parsed as
    // a JSON array, and its first element then has the right type.
    const QJsonValue snapshot = call("vex_camera_snapshot", QJsonArray{4, args("[" + selection + "]").at(0)}, &error);
    QCOMPARE(error, QString());
    QJsonArray got;
    for (const QJsonValue &v : snapshot.toArray())
        got.append(v.toObject().value("id"));
    QCOMPARE(json(got), ids);
    // With true as the third argument the same snapshot answers with the number of objects instead
    // of the records.
    QCOMPARE(json(call("vex_camera_snapshot", QJsonArray{4, args("[" + selection + "]").at(0), true})),
             QString::number(got.size()));
}

void VexCommandsTest::cameraKeepsTheWidest()
{
    // Thirty objects: 24 records, the widest; equal widths keep the items
    // before the tags. The worked example: a red can of radius 33 at 400 mm.
    const QJsonObject r = cameraRobot();
    const double x = r.value("x").toDouble(), y = r.value("y").toDouble();
    QJsonArray items{QJsonObject{{"type", "can"}, {"x", x + 400}, {"y", y}, {"color", "#ff0000"}}};
    // The tags all have the same size and stand 40 mm further away each time, so a higher id means
    // a narrower picture. The last one, at 500 + 40 * 28 = 1620 mm, is still in range. Of the 29
    // tags, ids 0 to 23 must remain and the five farthest are dropped.
    for (int i = 0; i < 29; ++i)
        items.append(QJsonObject{{"type", "rect"},
                                 {"x", x + 500 + 40 * i},
                                 {"y", y + (i % 3 - 1) * 20},
                                 {"width", 5},
                                 {"height", 5},
                                 {"size", 66},
                                 {"aprilTagId", i}});
    QVERIFY(world->loadScene(scene({r}, {{"items", items}})));
    world->reset();
    const QJsonArray records = call("vex_camera_snapshot", QJsonArray{4, "tags"}).toArray();
    QCOMPARE(records.size(), 24);
    QCOMPARE(records.first().toObject().value("id").toInt(), 0);
    QCOMPARE(records.last().toObject().value("id").toInt(), 23);
    const QJsonObject example = call("vex_camera_snapshot", QJsonArray{4, 1}).toArray().first().toObject();
    // The centre is the origin plus half the width in whole pixels: 137 + 21 = 158 and 85 + 21 =
    // 106. Comparing as text works because QJsonObject keeps its keys sorted.
    QCOMPARE(json(example), QStringLiteral("{\"angle\":0,\"centerX\":158,\"centerY\":106,\"exists\":true,\"height\":43,"
                                           "\"id\":1,\"originX\":137,\"originY\":85,\"width\":43}"));
    // The port held 24 records after the "tags" snapshot and holds one now: a new snapshot
    // replaces the old records and does not add to them.
    QCOMPARE(robot().visionObjects.value(4).size(), 1);
}

void VexCommandsTest::cameraProperty()
{
    const QJsonObject r = cameraRobot();
    const double x = r.value("x").toDouble(), y = r.value("y").toDouble();
    const QJsonArray items{QJsonObject{{"type", "can"}, {"x", x + 30}, {"y", y}, {"color", "#0000ff"}},
                           QJsonObject{{"type", "ball"}, {"x", x + 1900}, {"y", y}, {"color", "#888888"}}};
    QVERIFY(world->loadScene(scene({r}, {{"items", items}})));
    world->reset();
    // Only the count is returned, but the records are stored all the same, and the property calls
    // below read them by an index that starts at 0 with the widest object.
    QCOMPARE(call("vex_camera_snapshot", QJsonArray{4, -1, true}).toInt(), 2);
    // At 30 mm the can would overfill the picture, so its width is held at 300 and its top edge at
    // 0.
    QCOMPARE(call("vex_camera_property", QJsonArray{4, 0, "width"}).toInt(), 300);
    QCOMPARE(call("vex_camera_property", QJsonArray{4, 0, "originY"}).toInt(), 0);
    QCOMPARE(call("vex_camera_property", QJsonArray{4, 0, "id"}).toInt(), 3);
    // The grey ball gets id 4, the same as a yellow one, so this id also covers colours that are
    // not clearly red, green or blue.
    QCOMPARE(call("vex_camera_property", QJsonArray{4, 1, "id"}).toInt(), 4);
    QCOMPARE(call("vex_camera_property", QJsonArray{4, 1, "width"}).toInt(), 7);
    // Two records are stored, so index 3 is past the end. That gives an undefined value, as does
    // an unknown property name, while a command that fails with an error returns null.
    QVERIFY(call("vex_camera_property", QJsonArray{4, 3, "width"}).isUndefined());
    QVERIFY(call("vex_camera_property", QJsonArray{4, 0, "speed"}).isUndefined());
    // A failed snapshot keeps the stored one.
    QString error;
    QVERIFY(call("vex_camera_snapshot", QJsonArray{5, -1}, &error).isNull());
    QCOMPARE(robot().visionObjects.value(4).size(), 2);
}

// Supplies main, which creates the Qt application and runs the slots. The class with Q_OBJECT is
// declared in this .cpp, so the generated moc code has to be included after it, or the meta-object
// would be missing at link time.
QTEST_MAIN(VexCommandsTest)
#include "tst_vexcommands.moc"
