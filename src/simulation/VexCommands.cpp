// The VEX IQ vocabulary of the Python workers and of "vex_" command lines:
// brain queries, controller, screen, notes, Smart Port devices and the
// motor commands, which go on to the generic motor commands so that every
// platform shares one motor model.

#include "simulation/RobotCommands.h"
#include "core/Localization.h"
#include "simulation/VexCamera.h"
#include "simulation/PlatformColours.h"

#include "core/PlatformCatalog.h"
#include "world/SensorModels.h"
#include "world/World.h"
#include "world/WorldHelpers.h"
#include "world/model/RobotRecord.h"

#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPen>

#include <climits>
#include <cmath>

namespace studio {

namespace {

constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 128;
// The text cursor is kept in r.screenCursors under this key.
constexpr int kCursorKey = -1;
// These two limits bound what a program can pile up in the device settings of one port.
constexpr int kMaxDeviceKeys = 64;
constexpr qsizetype kMaxDeviceValueBytes = 65536;

// Lets a caller record the message and return null in a single statement.
QJsonValue fail(QString &error, const QString &message)
{
    error = message;
    return QJsonValue::Null;
}

// 64-bit arithmetic of screen positions, brought back into the int range.
int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// The screen image, made black at 160 x 128 when there is none.
QImage &brainScreen(RobotRuntime &r)
{
    // The image is created at the first drawing. Clearing the screen sets it back to a null image,
    // so the next drawing starts on black again.
    if (r.screenImage.isNull()) {
        r.screenImage = QImage(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
        r.screenImage.fill(Qt::black);
    }
    return r.screenImage;
}

// Clips a segment to a box around the screen (Liang-Barsky); false when
// nothing of it is left. Keeps the painter's coordinates small.
bool clipSegment(double &x1, double &y1, double &x2, double &y2)
{
    // The margin of 64 pixels is wider than the thickest pen, 12, so the cut ends of a line stay
    // out of sight.
    const double lo = -64, hiX = kScreenWidth + 64, hiY = kScreenHeight + 64;
    // t0 and t1 bound the part of the segment still kept, as fractions of its length. Each box
    // edge can only raise t0 or lower t1.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - lo, hiX - x1, y1 - lo, hiY - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it lies wholly inside or wholly outside of
        // it; dividing by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed from the old start point, so the new start waits in ax and ay until
    // x2 and y2 are done. A level line from x -1000 to 1000 has t0 0.468 and t1 0.612 and is cut
    // to -64 and 224.
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = ax;
    y1 = ay;
    return true;
}

// "1" for the stop modes that hold the motor, "0" for coasting.
QString vexBrakeMode(const QJsonValue &mode)
{
    // The comparison includes the JSON type: true holds the motor, but the number 1 or the string
    // "true" coasts.
    return mode == QJsonValue(true) || mode == QJsonValue(QStringLiteral("brake"))
                   || mode == QJsonValue(QStringLiteral("hold"))
               ? QStringLiteral("1")
               : QStringLiteral("0");
}

// 1-based Smart Ports of the drivetrain's right side.
QList<int> rightDrivePorts(const QJsonObject &robot)
{
    QList<int> ports;
    // The sources are tried in order: the list, the single number, the port letter, then port 6. A
    // list that is present but empty ends the search and means no right-hand ports.
    if (robot.contains(QLatin1String("vexRightPorts"))) {
        for (const QJsonValue &v : robot.value(QLatin1String("vexRightPorts")).toArray())
            ports << v.toInt();
        return ports;
    }
    const QJsonValue port = robot.value(QLatin1String("vexRightPort"));
    if (port.isDouble())
        return {port.toInt()};
    const QString name = robot.value(QLatin1String("rightPort")).toString();
    // Port letters start at 'A', code 65, so "F" gives 6.
    if (!name.isEmpty())
        return {name.at(0).unicode() - 64};
    return {6};
}

// The range of a VEX distance device: the program's "maximum", else the
// sensor's setting, 1..2000 mm.
double vexRange(const RobotRuntime &r, int port, const SensorDesc &sensor)
{
    // "maximum" gets into these settings through vex_device_output; a value that is not a number
    // is passed over for the sensor's own range.
    const QJsonValue device = r.deviceStates.value(port).value(QLatin1String("maximum"));
    const double range = device.isDouble() ? device.toDouble() : sensor.vexRangeMm;
    return clampValue(range, 1, 2000);
}

// A cursor rectangle at (column, row); made from its corner so that no
// width is added to a column at the end of the int range.
QRect cursorAt(int column, int row)
{
    return QRect(QPoint(column, row), QPoint(column, row));
}

// Derives the controller from the robot's button bits. The axes are not analogue: each is full on,
// full back or 0, and an unknown element reads as false.
QJsonValue controller(const RobotRuntime &r, const QString &element)
{
    const auto down = [&](int bit) { return (r.buttons & bit) != 0; };
    if (element == QLatin1String("installed"))
        return true;
    // Each direction adds its own 100, so pressing both buttons cancels out to 0.
    if (element == QLatin1String("axisA") || element == QLatin1String("axisC"))
        return (down(8) ? 100 : 0) - (down(16) ? 100 : 0);
    if (element == QLatin1String("axisB") || element == QLatin1String("axisD"))
        return (down(2) ? 100 : 0) - (down(32) ? 100 : 0);
    if (element == QLatin1String("buttonEUp"))
        return down(2);
    if (element == QLatin1String("buttonEDown"))
        return down(32);
    if (element == QLatin1String("buttonFUp"))
        return down(8);
    if (element == QLatin1String("buttonFDown"))
        return down(16);
    return false;
}

// The cursor is a rectangle of which only the corner counts: left is the column and top the row,
// both starting at 1. The two cursor commands return before a painter is opened on the image.
void drawScreen(RobotRuntime &r, const QString &name, const QJsonArray &args)
{
    QImage &image = brainScreen(r);
    const QRect cursor = r.screenCursors.value(kCursorKey, cursorAt(0, 0));
    if (name == QLatin1String("vex_screen_cursor")) {
        // The program passes the row first and the column second, the reverse of cursorAt:
        // arguments 3 and 5 store column 5, row 3.
        r.screenCursors.insert(kCursorKey, cursorAt(vexWholeArgument(args, 1, 0), vexWholeArgument(args, 0, 0)));
        return;
    }
    if (name == QLatin1String("vex_screen_next")) {
        // Goes to column 1 of the next row. A cursor never set, at row 0, counts as row 1 and
        // moves to 2; the sum is made in 64 bits because a program may have set the largest int as
        // row.
        r.screenCursors.insert(kCursorKey, cursorAt(1, clampToInt(qint64(std::max(1, cursor.top())) + 1)));
        return;
    }
    QPainter painter(&image);
    if (name == QLatin1String("vex_screen_line")) {
        double x1 = vexWholeArgument(args, 0, 0), y1 = vexWholeArgument(args, 1, 0);
        double x2 = vexWholeArgument(args, 2, 0), y2 = vexWholeArgument(args, 3, 0);
        // A missing width reads as 0 and is raised to 1.
        const int width = std::clamp(vexWholeArgument(args, 4, 0), 1, 12);
        if (!clipSegment(x1, y1, x2, y2))
            return;
        painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(QLineF(x1, y1, x2, y2));
    } else if (name == QLatin1String("vex_screen_clear_row")) {
        // Rows are 12 pixels high and row 1 starts at 0. Row 11 starts at 120 and is still partly
        // visible; row 0 gives -12 and row 12 gives 132, and neither is painted. The 64-bit
        // product keeps huge row numbers from overflowing.
        const qint64 top = 12 * qint64(vexWholeArgument(args, 0, 0)) - 12;
        if (top > -12 && top < kScreenHeight)
            painter.fillRect(QRect(0, int(top), kScreenWidth, 12), Qt::black);
    } else if (name == QLatin1String("vex_screen_print")) {
        // The cursor's initial 0, 0 is treated as the first column and row.
        const qint64 column = std::max(1, cursor.left());
        const qint64 row = std::max(1, cursor.top());
        const QString text = vexTextArgument(args, 0).left(160);
        // Characters advance by 7 pixels and y is the baseline, the last pixel line of the row:
        // column 3, row 2 prints at 14, 23.
        const qint64 x = 7 * (column - 1);
        const qint64 y = 12 * row - 1;
        // The extra 12 below the screen admits row 11, whose baseline of 131 is off the screen
        // while the tops of its letters are on it. The test also makes the narrowing to int below
        // harmless for huge positions.
        if (x < kScreenWidth && y < kScreenHeight + 12) {
            QFont font(QStringLiteral("monospace"));
            font.setPointSize(9);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPoint(int(x), int(y)), text);
        }
        // The cursor moves on by the length of the text even when nothing was visible, and it
        // stays in the same row.
        r.screenCursors.insert(kCursorKey, cursorAt(clampToInt(column + text.size()), int(row)));
    }
}

QJsonValue playNote(World &world, int robotId, const QJsonArray &args)
{
    const int octave = vexWholeArgument(args, 0, 0);
    const int note = vexWholeArgument(args, 1, 0);
    const int duration = std::clamp(vexWholeArgument(args, 2, 0), 0, 60000);
    // Equal temperament with A at 440 Hz: octave 4, note 9 gives exponent 0 and thus 440, while
    // octave 4, note 0 gives about 261.6. The factor 12.0 makes the sum a double, so extreme
    // octaves cannot overflow an int.
    const double frequency = 440 * std::pow(2.0, (12.0 * octave + note - 57) / 12);
    // A note of no length or outside 20 to 10000 Hz is skipped without an error, and the command
    // still answers true.
    if (duration != 0 && std::isfinite(frequency) && frequency >= 20 && frequency <= 10000)
        emit world.soundRequested(robotId, QString(), int(std::lround(frequency)), duration, 60);
    return true;
}

} // namespace

int vexWholeArgument(const QJsonArray &args, int i, int fallback)
{
    const QJsonValue v = argumentAt(args, i);
    // There is no conversion from text: "5" gives the fallback, as does 5.5, while 5.0 counts as
    // 5.
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The range test must precede the cast, because converting a larger double to int is
    // undefined.
    if (d != std::floor(d) || d < INT_MIN || d > INT_MAX)
        return fallback;
    return int(d);
}

double vexNumberArgument(const QJsonArray &args, int i)
{
    const QJsonValue v = argumentAt(args, i);
    return v.isDouble() ? v.toDouble() : 0;
}

QString vexTextArgument(const QJsonArray &args, int i)
{
    return argumentAt(args, i).toString();
}

int vexHueDegrees(const QColor &colour)
{
    // Equal red, green and blue make a grey, which has no hue; the callers choose what -1 means to
    // them.
    if (!colour.isValid() || (colour.red() == colour.green() && colour.green() == colour.blue()))
        return -1;
    const ColourHsv hsv = hsvOf(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0);
    // Rounding can turn 359.6 into 360, and the modulo brings that back to 0.
    return int(std::round(hsv.hue * 360)) % 360;
}

namespace {

// Stores one setting of the device on a port, within the limits of a Smart Port.
QJsonValue setVexDeviceOutput(World &world, RobotRuntime &r, int port, const QJsonArray &args, QString &error)
{
    QString sensorError;
    // Settings are accepted only where the robot has a sensor on the port, so a failed lookup ends
    // the command here.
    if (!world.requireSensor(r, port, QString(), &sensorError))
        return fail(error, sensorError);
    const QString key = vexTextArgument(args, 1);
    const QJsonValue value = argumentAt(args, 2);
    QJsonObject settings = r.deviceStates.value(port);
    // Only a new key counts against the limit; with 64 keys stored, an existing one can still be
    // changed.
    if (!settings.contains(key) && settings.size() >= kMaxDeviceKeys)
        return fail(error, Localization::tr("На этом Smart Port уже 64 настроек устройства."));
    // Strings are measured as UTF-8 bytes. Other values are put in an array, because a
    // QJsonDocument needs an array or object at the top, and the two brackets are taken off again:
    // true is 4 bytes.
    const qsizetype size = value.isString()
                               ? value.toString().toUtf8().size()
                               : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).size() - 2;
    if (size > kMaxDeviceValueBytes)
        return fail(error, Localization::tr("Значение настройки устройства больше 64 КиБ."));
    settings.insert(key, value);
    // The settings above are a copy, so the changed object has to be put back under the port.
    r.deviceStates.insert(port, settings);
    return true;
}

// Current, power, torque, temperature or efficiency of the motor on a port, from its load.
QJsonValue vexMotorMeasurement(const RobotRuntime &r, int port, const QJsonArray &args, QString &error)
{
    // Ports count from 1 and motor slots from 0. The check also comes before r.motors is indexed
    // with the same port - 1.
    if (!World::isMotorConnected(r.robot, port - 1))
        return fail(error, Localization::tr("На этом Smart Port нужен мотор."));
    // The share of full power without its sign: a motor at -50 has load 0.5.
    const double load = clampValue(std::abs(r.motors[size_t(port - 1)].power) / 100, 0, 1);
    const bool blocked = r.blocked;
    const QString quantity = vexTextArgument(args, 1);
    // A blocked robot draws more for the same load: at 0.5 the current is 0.9 instead of 0.325.
    // The blocked flag belongs to the whole robot, so it applies to each motor alike.
    const double current = (blocked ? 1.8 : 0.65) * load;
    if (quantity == QLatin1String("current"))
        return current;
    if (quantity == QLatin1String("power"))
        return current * 7.2;
    if (quantity == QLatin1String("torque"))
        return (blocked ? 0.46 : 0.18) * load;
    if (quantity == QLatin1String("temperature"))
        return 25 + 12 * load;
    // The condition is both parts together: 65 only for a motor that is under load and not
    // blocked, otherwise 0.
    if (quantity == QLatin1String("efficiency"))
        return !blocked && load > 0 ? 65 : 0;
    return fail(error, Localization::tr("Команда симуляции VEX IQ недоступна."));
}

} // namespace

// The commands of the hub itself: time, inertial sensor, controller, screen and sound.
std::optional<QJsonValue> RobotCommands::callVexHubCommand(int robotId, RobotRuntime &r, const QString &name,
                                                           const QJsonArray &args)
{
    // An answer here ends the command; the nullopt at the end says that the name is not a hub
    // command. That differs from a JSON null, which would count as an answer. This one turns
    // seconds into milliseconds.
    if (name == QLatin1String("vex_time"))
        return m_world.simulationTime * 1000;
    if (name == QLatin1String("vex_heading"))
        return r.angle;
    if (name == QLatin1String("vex_imu_acceleration")) {
        const int axis = vexWholeArgument(args, 0, 0);
        // Axes 0 and 1 come from the hub's acceleration; every other number reads a constant 1.0.
        return axis == 0 ? r.hubAcceleration.x() : axis == 1 ? r.hubAcceleration.y() : 1.0;
    }
    // The robot turns only about axis 2, so the other axes have rate 0.
    if (name == QLatin1String("vex_imu_rate"))
        return vexWholeArgument(args, 0, 0) == 2 ? r.angularRate : 0.0;
    // remainder folds the endless angle into -180 to 180: 270 reads as -90.
    if (name == QLatin1String("vex_imu_orientation"))
        return vexWholeArgument(args, 0, 0) == 2 ? std::remainder(r.angle, 360.0) : 0.0;
    if (name == QLatin1String("vex_controller"))
        return controller(r, vexTextArgument(args, 0));
    if (name == QLatin1String("vex_right_port")) {
        // Wrapped in an array so that the argument reader applies its checks; a missing or
        // fractional port becomes 6.
        const QJsonArray one{r.robot.value(QLatin1String("vexRightPort"))};
        return vexWholeArgument(one, 0, 6);
    }
    if (name == QLatin1String("vex_screen_clear")) {
        // An error of the generic command is dropped on purpose, and the answer is true in any
        // case.
        QString ignored;
        callCommand(robotId, QStringLiteral("screen_clear"), {}, &ignored);
        // The robot is looked up afresh after the nested command instead of relying on r. The null
        // image makes brainScreen start over with a black one.
        if (RobotRuntime *again = m_world.mutableRobot(robotId))
            again->screenImage = QImage();
        return true;
    }
    if (name == QLatin1String("vex_play_note"))
        return playNote(m_world, robotId, args);
    // This prefix also fits vex_screen_clear, so that name must be handled above; drawScreen has
    // no branch for it.
    if (name.startsWith(QLatin1String("vex_screen_"))) {
        drawScreen(r, name, args);
        return true;
    }
    return std::nullopt;
}

// The commands of the device on a Smart Port, other than the motor commands.
std::optional<QJsonValue> RobotCommands::callVexPortCommand(int robotId, RobotRuntime &r, int port, const QString &name,
                                                            const QJsonArray &args, QString &error)
{
    if (name == QLatin1String("vex_motor_installed"))
        return World::isMotorConnected(r.robot, port - 1);
    if (name == QLatin1String("vex_motor_mount_reverse"))
        return rightDrivePorts(r.robot).contains(port);
    if (name == QLatin1String("vex_sensor_installed")) {
        // Compared as numbers; an entry without a port reads as -1 and cannot match, since
        // callVexCommand admits only ports 1 to 12.
        for (const QJsonValue &v : r.robot.value(QLatin1String("sensors")).toArray())
            if (v.toObject().value(QLatin1String("port")).toDouble(-1) == port)
                return true;
        return false;
    }
    if (name == QLatin1String("vex_device_output"))
        return setVexDeviceOutput(m_world, r, port, args, error);
    // Only a literal true as the third argument asks for the count; any other value gets the
    // records.
    if (name == QLatin1String("vex_camera_snapshot"))
        return vexCameraSnapshot(m_world, r, port, argumentAt(args, 1), argumentAt(args, 2) == QJsonValue(true), error);
    if (name == QLatin1String("vex_camera_property"))
        return vexCameraProperty(r, port, argumentAt(args, 1), vexTextArgument(args, 2));
    if (name == QLatin1String("vex_sensor"))
        return vexSensor(robotId, r, port, vexTextArgument(args, 1), error);
    if (name == QLatin1String("vex_motor_limit")) {
        QJsonObject settings = r.deviceStates.value(port);
        // The limit shares the port's settings object with the device outputs, and
        // forwardVexMotorCommand reads it back for every speed. A missing argument counts as 0,
        // which lets the motor have no speed at all.
        settings.insert(QStringLiteral("torque"), clampValue(vexNumberArgument(args, 1), 0, 100));
        r.deviceStates.insert(port, settings);
        return true;
    }
    if (name == QLatin1String("vex_motor_measurement"))
        return vexMotorMeasurement(r, port, args, error);
    return std::nullopt;
}

// The motor commands, forwarded as the generic ones with the motor's letter and torque limit.
QJsonValue RobotCommands::forwardVexMotorCommand(int robotId, RobotRuntime &r, int port, const QString &name,
                                                 const QJsonArray &args, QString &error)
{
    // A port that was never limited has the full 100.
    const double torque = r.deviceStates.value(port).value(QLatin1String("torque")).toDouble(100);
    // The generic commands name motors by letter: port 1 is 'A' and port 12 is 'L'.
    const QString letter = QString(QChar(64 + port));
    QString generic;
    QStringList forwarded{letter};
    if (name == QLatin1String("vex_motor")) {
        generic = QStringLiteral("motor_speed_percent");
        // The limit works in both directions and keeps the sign: with a limit of 40, -75 becomes
        // -40.
        forwarded << numberText(clampValue(vexNumberArgument(args, 1), -torque, torque));
    } else if (name == QLatin1String("vex_motor_for")) {
        generic = QStringLiteral("motor_degrees");
        // Here the speed loses its sign before it is limited, so -75 with a limit of 40 becomes
        // 40; the degrees are passed on with theirs.
        forwarded << numberText(std::min(std::abs(vexNumberArgument(args, 1)), torque))
                  << numberText(vexNumberArgument(args, 2)) << vexBrakeMode(argumentAt(args, 3));
    } else if (name == QLatin1String("vex_motor_stop")) {
        generic = QStringLiteral("motor_stop");
        forwarded << vexBrakeMode(argumentAt(args, 1));
    } else if (name == QLatin1String("vex_motor_busy")) {
        generic = QStringLiteral("motor_busy");
    } else if (name == QLatin1String("vex_motor_velocity")) {
        generic = QStringLiteral("motor_actual_speed");
    } else if (name == QLatin1String("vex_encoder")) {
        generic = QStringLiteral("encoder");
    } else {
        // The last of the three stages, so a name that none of them knows ends up here.
        return fail(error, Localization::tr("Команда симуляции VEX IQ недоступна."));
    }
    const QVariant answer = callCommand(robotId, generic, forwarded, &error);
    // The error text decides whether the command failed; the answer is then dropped in favour of
    // null.
    if (!error.isEmpty())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(answer);
}

// Tries the hub commands, then the port commands, then the motor commands, and the first stage
// that knows the name answers.
QJsonValue RobotCommands::callVexCommand(int robotId, const QString &name, const QJsonArray &args, QString *errorOut)
{
    QString localError;
    // The caller may pass no error string; a local one then stands in, so that the helpers can all
    // take a reference.
    QString &error = errorOut ? *errorOut : localError;
    World &world = m_world;
    RobotRuntime *found = world.mutableRobot(robotId);
    if (!found || !isVexRobot(found->robot))
        return fail(error, Localization::tr("Выбери робота VEX IQ."));
    RobotRuntime &r = *found;

    // Must come before the port check: hub commands have no port, and their first argument may be
    // an axis, a row or an octave.
    if (auto answer = callVexHubCommand(robotId, r, name, args))
        return *answer;

    const int port = args.isEmpty() ? -1 : vexWholeArgument(args, 0, -1);
    // Later steps rely on this range, for the motor index port - 1 and for the motor letter.
    if (port < 1 || port > 12)
        return fail(error, Localization::tr("Укажи порт VEX IQ от 1 до 12."));
    if (auto answer = callVexPortCommand(robotId, r, port, name, args, error))
        return *answer;
    return forwardVexMotorCommand(robotId, r, port, name, args, error);
}

QJsonValue RobotCommands::vexSensor(int robotId, RobotRuntime &r, int port, const QString &mode, QString &error)
{
    QString sensorError;
    const SensorDesc *found = m_world.requireSensor(r, port, QString(), &sensorError);
    if (!found)
        return fail(error, sensorError);
    const SensorDesc &sensor = *found;
    const SensorModels &models = m_world.sensorModels();
    const QString kind = vexDeviceType(sensor.source);
    // Colour and optical sensors have a fixed range of 100; the others follow the program's or the
    // sensor's setting.
    const double range =
        (kind == QLatin1String("color") || kind == QLatin1String("optical")) ? 100 : vexRange(r, port, sensor);
    // Wrapped in a lambda so that only the modes that need a distance measure one.
    const auto distance = [&] { return measureDistance(robotId, r, sensor, range); };
    if (mode == QLatin1String("distance"))
        return distance();
    // A reading equal to the range counts as nothing found.
    if (mode == QLatin1String("detected"))
        return distance() < range;
    if (mode == QLatin1String("objectSize")) {
        const double d = distance();
        // The size is judged by distance alone: 3 below 150, 2 below 450, 1 beyond that and 0 at
        // the end of the range.
        return d == range ? 0 : d < 150 ? 3 : d < 450 ? 2 : 1;
    }
    if (mode == QLatin1String("distanceVelocity")) {
        const double now = m_world.simulationTime;
        const double d = distance();
        // The history point holds the time in x and the distance in y. On the first reading the
        // default is the present one, so no time has passed and the velocity is 0.
        const QPointF previous = r.distanceHistory.value(port, QPointF(now, d));
        // Two readings at the same simulation time keep the earlier velocity instead of dividing
        // by zero. Going from 500 to 400 mm in 0.5 s gives 0.2 m/s, positive when the object comes
        // closer.
        if (now > previous.x())
            r.distanceVelocity.insert(port, (previous.y() - d) / (now - previous.x()) / 1000);
        r.distanceHistory.insert(port, QPointF(now, d));
        return r.distanceVelocity.value(port, 0.0);
    }
    if (mode == QLatin1String("brightness")) {
        const double light = clampValue(r.deviceStates.value(port).value(QLatin1String("light")).toDouble(100), 0, 100);
        const double reflected = models.lightSensorValue(m_world, r, sensor, SensorModels::Light::Reflected);
        const double ambient = models.lightSensorValue(m_world, r, sensor, SensorModels::Light::Ambient);
        // Blends by the strength of the sensor's light: 0 gives the ambient value, 100 the
        // reflected one. Ambient 30, reflected 70 and light 50 give 50.
        return ambient + light * (reflected - ambient) / 100;
    }
    // Greys and unseen colours have hue -1 and are reported as 0, the same as pure red.
    if (mode == QLatin1String("hue"))
        return std::max(0, vexHueDegrees(models.sampleColorSensor(m_world, r, sensor)));
    if (mode == QLatin1String("rgb")) {
        const QColor seen = models.sampleColorSensor(m_world, r, sensor);
        // The mask removes the alpha byte, so pure red reads as 16711680; no colour reads as 0,
        // like black.
        return seen.isValid() ? double(seen.rgb() & 0xFFFFFF) : 0.0;
    }
    if (mode == QLatin1String("touch"))
        return models.collides(m_world, r, sensor);
    if (mode == QLatin1String("gyro"))
        return r.angle;
    if (mode == QLatin1String("gyroRate"))
        return r.angularRate;
    return fail(error, Localization::tr("Режим датчика VEX IQ недоступен."));
}

} // namespace studio
