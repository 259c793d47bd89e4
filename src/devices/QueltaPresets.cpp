/*
 * Completes the JSON record of a Quelta robot so that chassis, ports, drive and outline can be
 * read from it. normalizeQueltaRobot first sums up the chassis in a QueltaBody, then writes the
 * plain defaults, then builds the drive and its outline, and last marks the mechanism and sensors.
 * The order counts, because the drive defaults copy ports, wheel diameter and axle offset from the
 * robot record. Outlines start as artwork pixels and are scaled by the body size. Values already
 * present are kept, except the platform marks and a two-wheel drive's rearAxleX, which are written
 * again on each run.
 */
#include "devices/QueltaPresets.h"
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Two opposite corners with x0 < x1 and y0 < y1 in every row below; the conversions rely on this
// to get positive widths and heights.
struct PixelRect
{
    double x0, y0, x1, y1;
};

// Chassis outlines measured on the kit artwork, in pixels.
const PixelRect kStandardRects[] = {
    {155, 298, 887, 761}, {251, 239, 490, 822}, {620, 798, 985, 940}, {620, 131, 985, 269},
    {612, 236, 810, 825}, {114, 376, 155, 686}, {70, 449, 155, 616},
};
const PixelRect kSportRects[] = {
    {147, 173, 615, 906}, {93, 58, 470, 207},   {93, 874, 470, 1024}, {611, 247, 680, 448},
    {611, 632, 680, 833}, {611, 450, 967, 510}, {611, 569, 967, 629}, {845, 394, 1033, 687},
};
const PixelRect kW2Rects[] = {
    {223, 273, 747, 793}, {409, 45, 836, 226},  {409, 843, 836, 1020},
    {526, 218, 724, 277}, {526, 790, 724, 850}, {157, 366, 232, 704},
};
const PixelRect kCarRects[] = {
    {703, 355, 1370, 780},   {548, 439, 710, 768}, {772, 234, 1675, 356}, {772, 780, 1675, 918}, {1440, 126, 1765, 253},
    {1440, 878, 1765, 1014}, {232, 216, 390, 931}, {270, 540, 560, 695},  {335, 460, 550, 750},
};

// Gives the four corners as [x, y] pairs without repeating the first one, the form that
// polygonsFromJson reads back.
QJsonArray rectangleJsonPolygon(double x, double y, double w, double h)
{
    return QJsonArray{QJsonArray{x, y}, QJsonArray{x + w, y}, QJsonArray{x + w, y + h}, QJsonArray{x, y + h}};
}

// An explicit null counts as missing here and is replaced, while a present value of any other type
// is kept as it is.
void insertDefault(QJsonObject &record, const QString &key, const QJsonValue &value)
{
    const QJsonValue current = record.value(key);
    if (current.isNull() || current.isUndefined())
        record.insert(key, value);
}

// Moves the centre of the 1080-pixel artwork, (540, 540), to the robot's origin and scales by s.
// With a body size of 180, s is 1/6, so the first standard rectangle starts at x = (155 - 540) / 6
// = -64.2 and is (887 - 155) / 6 = 122 long.
template <size_t N> void appendTwoWheelRects(QJsonArray &polygons, const PixelRect (&rects)[N], double s)
{
    for (const PixelRect &r : rects)
        polygons.append(rectangleJsonPolygon((r.x0 - 540) * s, (r.y0 - 540) * s, (r.x1 - r.x0) * s, (r.y1 - r.y0) * s));
}

} // namespace

QByteArray defaultQueltaPythonProgram()
{
    return QByteArrayLiteral("import dxu\n\ndef task1():\n    pass\n\ntask1()\n");
}

bool isQueltaRobot(const QJsonObject &robot)
{
    return recordPlatform(robot) == RobotPlatform::Quelta;
}

// Either sign is enough: the motor type or the sport chassis. Both texts are compared exactly,
// including case.
bool hasSportMotors(const QJsonObject &robot)
{
    return robot.value("motorType"_L1).toString() == u"sport" || robot.value("chassis"_L1).toString() == u"t2-sport";
}

const QStringList &queltaMotorPartNumbers()
{
    static const QStringList parts{"qm-m10", "qm-m10s", "qm-m14",  "qm-m14s", "qm-m18",  "qm-m20", "qm-m20s",
                                   "qm-m24", "qm-l30",  "qm-l30s", "qm-s06",  "qm-s06s", "qm-g12"};
    return parts;
}

int portIndex(const QJsonValue &port)
{
    // toInt(0) yields 0 for a number with a fraction, so 2.5 ends as -1, just as port 0 does.
    // There is no upper limit here: 12 gives 11.
    if (port.isDouble())
        return port.toInt(0) - 1;
    // A value that is not a string becomes empty text, fails both tests below and gives -1.
    // Upper-casing lets "b" name the same port as "B", index 1.
    const QString text = port.toString().toUpper();
    if (text.size() == 1 && text.at(0) >= u'A' && text.at(0) <= u'H')
        return text.at(0).unicode() - u'A';
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n - 1 : -1;
}

namespace {

// What the chassis decides of a Quelta robot's defaults.
struct QueltaBody
{
    QString chassis;
    // car and w2 exclude each other, since both come from the chassis text. sport is found
    // separately and may be true beside either; the outline and axle offset then follow car or w2
    // first.
    bool car = false, w2 = false, sport = false;
    double size = 0;
};

void insertBodyDefaults(QJsonObject &robot, const QueltaBody &body)
{
    const bool car = body.car;
    const double size = body.size;
    // Written without a check, so the result carries the Quelta platform whatever the record said
    // before.
    robot.insert("platform"_L1, u"quelta"_s);
    insertDefault(robot, u"controller"_s, u"T2"_s);
    insertDefault(robot, u"chassis"_s, body.chassis);
    insertDefault(robot, u"bodySize"_s, size);
    insertDefault(robot, u"bodyLength"_s, size);
    // A car keeps the 1920 by 1080 proportion of its artwork: a length of 392 gives a width of
    // 220.5. The other chassis are square.
    insertDefault(robot, u"bodyWidth"_s, car ? size * 1080.0 / 1920.0 : size);
    insertDefault(robot, u"wheelDiameter"_s, car ? 65.0 : 56.0);
    insertDefault(robot, u"track"_s, body.w2 ? 80.0 : 1232.0 / 9.0);
    insertDefault(robot, u"leftPort"_s, u"A"_s);
    // The port count is taken after the controller default has gone in, so it works on a record
    // that names a controller.
    insertDefault(robot, u"rightPort"_s, qlMotorPortCount(robot) > 2 ? u"C"_s : u"B"_s);
    insertDefault(robot, u"reverseLeft"_s, false);
    insertDefault(robot, u"reverseRight"_s, false);
    insertDefault(robot, u"motorType"_s, body.sport ? u"sport"_s : u"standard"_s);
    insertDefault(robot, u"sensors"_s, QJsonArray());
    insertDefault(robot, u"x"_s, 600.0);
    insertDefault(robot, u"y"_s, 600.0);
    insertDefault(robot, u"angle"_s, 0.0);
}

// The car's drive defaults; returns its chassis outline.
QJsonArray carDriveDefaults(const QJsonObject &robot, QJsonObject &drive, double size)
{
    QJsonArray polygons;
    // The car artwork faces the other way: turn it by 180° into the robot frame.
    const double s = size / 1920.0;
    // The half turn about (960, 540) makes the far corner (x1, y1) the near one, so the rectangle
    // starts there. At size 392, s is 0.2042 and the first rectangle runs from (960 - 1370) * s =
    // -83.7 to (960 - 703) * s = 52.5.
    for (const PixelRect &r : kCarRects)
        polygons.append(rectangleJsonPolygon((960 - r.x1) * s, (540 - r.y1) * s, (r.x1 - r.x0) * s, (r.y1 - r.y0) * s));
    // The ports and wheel diameter are read from the robot, so insertBodyDefaults must have run.
    // The wheel base is the distance between the two axles, 644 + 660 = 1304 pixels; change these
    // three together.
    const QList<QPair<QString, QJsonValue>> defaults = {
        {u"type"_s, u"car"_s},
        {u"steeringPort"_s, robot.value("leftPort"_L1)},
        {u"tractionPort"_s, robot.value("rightPort"_L1)},
        {u"wheelBase"_s, 1304 * s},
        {u"rearAxleX"_s, -644 * s},
        {u"frontAxleX"_s, 660 * s},
        {u"frontTrack"_s, 683 * s},
        {u"rearTrack"_s, 756 * s},
        {u"wheelDiameter"_s, robot.value("wheelDiameter"_L1)},
        {u"wheelWidth"_s, 160 * s},
        {u"steeringRatio"_s, 3},
        {u"tractionRatio"_s, 1},
        {u"steeringLimit"_s, 35},
        {u"differential"_s, true},
    };
    for (const auto &d : defaults) {
        // Only an absent key is filled: unlike insertDefault, contains() lets an explicit null
        // stand.
        if (!drive.contains(d.first))
            drive.insert(d.first, d.second);
    }
    return polygons;
}

// A two-wheel chassis's drive defaults and axle offset; returns its outline.
QJsonArray twoWheelDriveDefaults(QJsonObject &robot, QJsonObject &drive, const QueltaBody &body)
{
    QJsonArray polygons;
    const double s = body.size / 1080.0;
    if (body.w2)
        appendTwoWheelRects(polygons, kW2Rects, s);
    else if (body.sport)
        appendTwoWheelRects(polygons, kSportRects, s);
    else
        appendTwoWheelRects(polygons, kStandardRects, s);
    if (!drive.contains("type"_L1))
        drive.insert("type"_L1, u"differential"_s);
    // The offset is settled in the robot record first and then copied over rearAxleX, so the
    // robot's value wins over one stored in the drive. At size 180 a standard chassis gets 262.5 /
    // 6 = 43.75.
    insertDefault(robot, u"axleOffsetX"_s, (body.w2 ? 82.5 : body.sport ? -258.5 : 262.5) * s);
    drive.insert("rearAxleX"_L1, robot.value("axleOffsetX"_L1));
    return polygons;
}

// The mechanism (when there is one) and every sensor are marked as Quelta's.
void markQueltaParts(QJsonObject &robot)
{
    // toObject() hands out a copy, so the changes count only once it is inserted back. A missing
    // mechanism reads as empty and no key is created for it.
    QJsonObject mechanism = robot.value("mechanism"_L1).toObject();
    if (!mechanism.isEmpty()) {
        mechanism.insert("platform"_L1, u"quelta"_s);
        if (!mechanism.contains("ratio"_L1))
            mechanism.insert("ratio"_L1, 1);
        robot.insert("mechanism"_L1, mechanism);
    }
    QJsonArray sensors;
    for (const QJsonValue &v : robot.value("sensors"_L1).toArray()) {
        // An entry that is not an object becomes one holding just the platform, so the number and
        // order of the sensors stay the same.
        QJsonObject sensor = v.toObject();
        sensor.insert("platform"_L1, u"quelta"_s);
        sensors.append(sensor);
    }
    robot.insert("sensors"_L1, sensors);
}

} // namespace

QJsonObject normalizeQueltaRobot(QJsonObject robot)
{
    // The chassis facts are read before any default is written, and the later steps share this one
    // set of decisions.
    QueltaBody body;
    const QJsonValue chassisValue = robot.value("chassis"_L1);
    body.chassis = chassisValue.isString() ? chassisValue.toString() : u"t2-standard"_s;
    body.car = body.chassis == u"car";
    body.w2 = body.chassis == u"w2";
    body.sport = hasSportMotors(robot);
    const QJsonValue sizeValue = robot.value("bodySize"_L1);
    body.size = sizeValue.isDouble() ? sizeValue.toDouble() : (body.car ? 392.0 : 180.0);
    insertBodyDefaults(robot, body);

    QJsonObject drive = robot.value("drive"_L1).toObject();
    const QJsonArray polygons =
        body.car ? carDriveDefaults(robot, drive, body.size) : twoWheelDriveDefaults(robot, drive, body);
    // A stored outline is kept even when bodySize has changed since; it is rebuilt only after the
    // key has been removed.
    if (!drive.contains("chassisPolygons"_L1))
        drive.insert("chassisPolygons"_L1, polygons);
    robot.insert("drive"_L1, drive);
    markQueltaParts(robot);
    return robot;
}

// The id counts from 0 and the shown name from 1, so id 0 becomes "Quelta 1".
QJsonObject createQueltaRobot(const QString &controller, const QString &chassis, int id)
{
    QJsonObject robot{
        {u"id"_s, id},  {u"name"_s, u"Quelta %1"_s.arg(id + 1)}, {u"platform"_s, u"quelta"_s},
        {u"wear"_s, 0}, {u"controller"_s, controller},           {u"chassis"_s, chassis},
    };
    return normalizeQueltaRobot(robot);
}

} // namespace studio
