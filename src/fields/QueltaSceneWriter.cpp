/*
 * Turns a field document held as JSON into Quelta scene XML and saves it. queltaSceneXml runs
 * writeScene on an in-memory stream, and writeQueltaScene hands the bytes on to the file once that
 * stream reports no error. writeScene fixes the element order: field, profile, task, prop
 * settings, robots, then the embedded document. The helpers share one QXmlStreamWriter, so an
 * element's attributes have to be written right after it is opened and before its first child.
 * Positions and lengths are generally divided by ten on the way out, angles are not. Changes are
 * made on local copies, so the embedded document is the scene as it was passed in.
 */
#include "fields/QueltaSceneWriter.h"

#include "core/JsonRead.h"

#include "core/Localization.h"
#include "devices/QueltaPresets.h"
#include "world/FloorImage.h"
#include "world/SensorGeometry.h"
#include "core/FileWrite.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio {

namespace {

// Characters XML 1.0 cannot carry; Qt's writer would drop them and fail.
QString xmlSafe(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A complete surrogate pair is one valid character, so both halves are copied and the
        // index moves past the second. This test has to come before the next one, which drops any
        // surrogate: D83D followed by DE00 is kept, D83D alone is removed.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate())
            continue;
        // Tab, line feed and carriage return are the characters below 0x20 that XML 1.0 allows, so
        // these three stay.
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            continue;
        result.append(c);
    }
    return result;
}

// Compact JSON as element text: JSON already escapes control characters;
// the two non-characters XML refuses, and the byte-order mark that readers
// drop, are escaped the same way (they only ever stand inside JSON strings).
QString jsonXmlText(const QJsonObject &object)
{
    QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The replacement is a backslash, the letter u and four hex digits as plain text, which a JSON
    // parser reads back as the same character.
    text.replace(QChar(0xFEFF), QLatin1String("\\ufeff"));
    text.replace(QChar(0xFFFE), QLatin1String("\\ufffe"));
    text.replace(QChar(0xFFFF), QLatin1String("\\uffff"));
    return text;
}

// Thin layer over the shared stream that formats attribute values. It holds a reference and owns
// nothing, so the stream must outlive it. The attributes go to the element opened last, as long as
// that element has no content yet.
class Writer
{
public:
    explicit Writer(QXmlStreamWriter &xml)
        : w(xml)
    {}

    // Filtering here matters because one forbidden character in a name or id would put the stream
    // into its error state and make the whole save fail.
    void attr(const char *name, const QString &value) { w.writeAttribute(QString::fromLatin1(name), xmlSafe(value)); }
    // A bare string literal passed as the value would pick this overload, because a pointer
    // converts to bool before it converts to QString. Callers therefore wrap literals in
    // QStringLiteral.
    void attr(const char *name, bool value) { attr(name, value ? QStringLiteral("true") : QStringLiteral("false")); }
    // Six significant digits: 5.6 stays 5.6, while 1234567 becomes 1.23457e+06. Whole numbers that
    // must stay exact go through integer instead.
    void number(const char *name, double value) { attr(name, QString::number(value, 'g', 6)); }
    void integer(const char *name, qint64 value) { attr(name, QString::number(value)); }

    QXmlStreamWriter &w;
};

// The fallback applies when the key is absent or its value is not a string. A stored empty string
// is returned as it is, so callers that treat empty as absent test for it themselves.
QString text(const QJsonObject &object, const char *key, const QString &fallback = QString())
{
    return object.value(QString::fromLatin1(key)).toString(fallback);
}

// Position and angle as one text, used for robots and sensors alike. The position is scaled and
// the angle is not: x 100, y 250, angle 90 gives "10 25 90".
QString startText(const QJsonObject &object)
{
    return joinScaledNumbers(QJsonArray{numberOr(object, "x", 0), numberOr(object, "y", 0)}, 0.1) + QLatin1Char(' ')
           + QString::number(numberOr(object, "angle", 0), 'g', 6);
}

// Leaves the region element open, as writeCircle and writeShape do with theirs; writeItem closes
// it.
void writeRegion(Writer &out, const QJsonObject &item, double x, double y)
{
    out.w.writeStartElement(QStringLiteral("region"));
    out.attr("id", text(item, "id"));
    out.attr("name", text(item, "name"));
    out.attr("kind", text(item, "kind", QStringLiteral("rectangle")));
    out.attr("rect", joinScaledNumbers(QJsonArray{x, y, numberOr(item, "width", 0), numberOr(item, "height", 0)}, 0.1));
    out.attr("visible", item.value(QStringLiteral("visible")).toBool(true));
    out.attr("color", argbToRgba(text(item, "color", QStringLiteral("#bb55aa"))));
}

// A solid circle: centre and radius, the centre taken from the corner when
// the item has no radius of its own.
void writeCircle(Writer &out, const QJsonObject &item, double x, double y)
{
    out.w.writeStartElement(QStringLiteral("circle"));
    // With no radius, x and y are the corner of the bounding box: x 100, y 100, width 50 gives r
    // 25 and centre 125, 125, written as "12.5 12.5 2.5". With a radius, x and y already are the
    // centre.
    const double r = numberOr(item, "radius", numberOr(item, "width", 0) / 2);
    const QJsonArray coords =
        item.contains(QStringLiteral("radius")) ? QJsonArray{x, y, r} : QJsonArray{x + r, y + r, r};
    out.attr("coords", joinScaledNumbers(coords, 0.1));
}

// Maps the document's item type to the scene's shape name. A type not listed, an empty one
// included, comes out as a line, so a new kind of item needs a case here or a branch in writeItem.
QString shapeTypeOf(const QString &type)
{
    if (type == QLatin1String("curvedWall"))
        return QStringLiteral("cubicBezierWall");
    if (type == QLatin1String("curve"))
        return QStringLiteral("cubicBezier");
    if (type == QLatin1String("rect"))
        return QStringLiteral("rectangle");
    if (type == QLatin1String("circle") || type == QLatin1String("ellipse"))
        return QStringLiteral("ellipse");
    if (type == QLatin1String("polygon"))
        return QStringLiteral("triangle");
    return QStringLiteral("line");
}

// The shape's points as one list: stored, or from its corners (a curve's
// from its ends and control points), a curve's in the scene's order.
QJsonArray shapePoints(const QJsonObject &item, const QString &type, double x, double y)
{
    QJsonArray points = item.value(QStringLiteral("points")).toArray();
    const bool curve = isCurveType(type);
    const double x2 = numberOr(item, "x2", 0);
    const double y2 = numberOr(item, "y2", 0);
    // Builds start, first control point, second control point, end. Absent control points sit 100
    // units off the ends: from 0, 0 to 400, 0 they are 100, -100 and 300, 100.
    if (points.isEmpty() && curve) {
        points = QJsonArray{
            QJsonArray{x, y}, QJsonArray{numberOr(item, "cx1", x + 100), numberOr(item, "cy1", y - 100)},
            QJsonArray{numberOr(item, "cx2", x2 - 100), numberOr(item, "cy2", y2 + 100)}, QJsonArray{x2, y2}};
    }
    // Two opposite corners, or the two ends of a line. A width or height takes precedence over x2
    // and y2: x 10 with width 30 ends at 40, while without a width the sum x + (x2 - x) ends at
    // x2.
    if (points.isEmpty()) {
        points = QJsonArray{QJsonArray{x, y},
                            QJsonArray{x + numberOr(item, "width", x2 - x), y + numberOr(item, "height", y2 - y)}};
    }
    // The scene wants both ends first and then the control points, so start, c1, c2, end becomes
    // start, end, c1, c2. It applies to stored and built points alike; a curve with another number
    // of points keeps its order.
    if (curve && points.size() == 4)
        points = QJsonArray{points.at(0), points.at(3), points.at(1), points.at(2)};
    QJsonArray flat;
    for (const QJsonValue &point : std::as_const(points)) {
        // Entries that are not arrays are skipped, since they have no coordinates to add to the
        // flat list.
        if (!point.isArray())
            continue;
        for (const QJsonValue &value : point.toArray())
            flat.append(value);
    }
    return flat;
}

void writeShape(Writer &out, const QJsonObject &item, const QString &type, double x, double y)
{
    out.w.writeStartElement(QStringLiteral("shape"));
    out.attr("type", shapeTypeOf(type));
    out.attr("points", joinScaledNumbers(shapePoints(item, type, x, y), 0.1));
    // The stroke width is a length and is scaled like the points: the default 10 is written as 1.
    out.number("width", numberOr(item, "strokeWidth", 10) / 10);
    // The outline colour falls back from stroke to color and then to near black, and is reordered
    // from alpha first to alpha last.
    out.attr("stroke", argbToRgba(text(item, "stroke", text(item, "color", QStringLiteral("#111111")))));
    const QString fill = text(item, "fill");
    // A missing fill and fully transparent black both mean no fill, so the attribute is left out.
    if (!fill.isEmpty() && fill != QLatin1String("#00000000"))
        out.attr("fill", argbToRgba(fill));
    // Written with a capital letter, unlike the bool overload of attr, which gives lower case;
    // that is why the text is chosen here.
    out.attr("guide",
             item.value(QStringLiteral("guide")).toBool(false) ? QStringLiteral("True") : QStringLiteral("False"));
    out.attr("lineCap", text(item, "lineCap", QStringLiteral("round")));
    out.attr("dash", text(item, "dash", QStringLiteral("solid")));
    const QJsonValue clip = item.value(QStringLiteral("clip"));
    // A clip is a rectangle of four numbers; a list of another length is left out.
    if (clip.isArray() && clip.toArray().size() == 4)
        out.attr("clip", joinScaledNumbers(clip.toArray(), 0.1));
    if (text(item, "texture") == QLatin1String("stones"))
        out.attr("texture", QStringLiteral("stones"));
}

// Each branch opens exactly one element and the shared call at the end closes it. A new branch
// must do the same, or the nesting of the rest of the document shifts.
void writeItem(Writer &out, const QJsonObject &item)
{
    const QString type = text(item, "type");
    const double x = numberOr(item, "x", 0);
    const double y = numberOr(item, "y", 0);
    QXmlStreamWriter &w = out.w;
    // The order of the tests matters. Circles and ellipses count as solid bodies only when flagged
    // so and are otherwise drawn shapes; a wall with x2 is a segment with a thickness, and must be
    // tested before the plain wall, which is a box with width and height.
    if (type == QLatin1String("zone")) {
        writeRegion(out, item, x, y);
    } else if (type == QLatin1String("ball") || type == QLatin1String("can")) {
        w.writeStartElement(QStringLiteral("prop"));
        out.attr("kind", type);
        out.attr("coords", joinScaledNumbers(QJsonArray{x, y}, 0.1));
        if (item.contains(QStringLiteral("id")))
            out.attr("id", text(item, "id"));
    } else if ((type == QLatin1String("circle") || type == QLatin1String("ellipse"))
               && item.value(QStringLiteral("solid")).toBool(false)) {
        writeCircle(out, item, x, y);
    } else if (type == QLatin1String("wall") && item.contains(QStringLiteral("x2"))) {
        w.writeStartElement(QStringLiteral("segment"));
        out.attr("coords", joinScaledNumbers(QJsonArray{x, y, numberOr(item, "x2", 0), numberOr(item, "y2", 0),
                                                        numberOr(item, "strokeWidth", 10)},
                                             0.1));
    } else if (type == QLatin1String("wall")) {
        w.writeStartElement(QStringLiteral("wall"));
        out.attr("coords",
                 joinScaledNumbers(QJsonArray{x, y, numberOr(item, "width", 0), numberOr(item, "height", 0)}, 0.1));
    } else {
        writeShape(out, item, type, x, y);
    }
    w.writeEndElement();
}

// The robot element's attributes: identity, platform, drive and body sizes.
void writeRobotAttributes(Writer &out, const QJsonObject &robot, const QJsonObject &scene, bool quelta)
{
    // Without a sourceId the name is r plus the id counted from one, so id 0 becomes r1. writeTask
    // builds the same name for aliases and players; the two have to agree for the task to refer to
    // these robots.
    out.attr("id", text(robot, "sourceId", QStringLiteral("r%1").arg(qint64(numberOr(robot, "id", 0)) + 1)));
    out.attr("name", text(robot, "name"));
    out.attr("platform", quelta ? QStringLiteral("quelta") : QStringLiteral("ev3"));
    const QString controller = text(robot, "controller", quelta ? QStringLiteral("T2") : QStringLiteral("EV3"));
    out.attr("controller", controller);
    const QString chassis = text(robot, "chassis");
    out.attr("model", quelta && chassis == QLatin1String("car") ? QStringLiteral("Car") : controller);
    if (!chassis.isEmpty())
        out.attr("chassis", chassis);
    out.attr("motorType",
             text(robot, "motorType",
                  chassis == QLatin1String("t2-sport") ? QStringLiteral("sport") : QStringLiteral("standard")));
    // The robot's own wear comes first, then the scene's, then 0.
    out.number("wear", numberOr(robot, "wear", numberOr(scene, "wear", 0)));
    out.attr("reverse", QStringLiteral("%1 %2")
                            .arg(robot.value(QStringLiteral("reverseLeft")).toBool() ? 1 : 0)
                            .arg(robot.value(QStringLiteral("reverseRight")).toBool() ? 1 : 0));
    out.attr("start", startText(robot));
    // bodySize is preferred over bodyLength, and 160 is used when neither is there, written as 16.
    // The wheel diameter below keeps its unit and is not divided.
    out.number("body", numberOr(robot, "bodySize", numberOr(robot, "bodyLength", 160)) / 10);
    out.number("wheelDiameter", numberOr(robot, "wheelDiameter", 56));
    // The left motor's default port depends on the platform, A for quelta and B otherwise; the
    // right one is C for both. The scene gets each port index raised by one.
    const int left = portIndex(QJsonValue(text(robot, "leftPort", quelta ? QStringLiteral("A") : QStringLiteral("B"))));
    const int right = portIndex(QJsonValue(text(robot, "rightPort", QStringLiteral("C"))));
    out.attr("motors", QStringLiteral("%1 %2").arg(left + 1).arg(right + 1));
    // Written for the car chassis alone. A missing drive object reads as an empty one, so the
    // differential is then on.
    if (chassis == QLatin1String("car"))
        out.attr("differential",
                 robot.value(QStringLiteral("drive")).toObject().value(QStringLiteral("differential")).toBool(true));
    const QString program = text(robot, "sourceProgram");
    if (!program.isEmpty())
        out.attr("program", program);
    if (!quelta) {
        // Body measures for the other platform, written when the robot has them, with no default
        // filled in, so a reader can tell an absent measure from a zero.
        for (const char *key : {"bodyLength", "bodyWidth", "bodyOffsetX", "track"}) {
            if (robot.contains(QString::fromLatin1(key)))
                out.number(key, numberOr(robot, key, 0) / 10);
        }
    }
}

// The claw element of a mechanism other than none.
void writeClaw(Writer &out, const QJsonObject &robot, const QJsonObject &mechanism, bool quelta)
{
    QXmlStreamWriter &w = out.w;
    const QString mechanismType = text(mechanism, "type");
    if (!mechanism.isEmpty() && mechanismType != QLatin1String("none")) {
        w.writeStartElement(QStringLiteral("claw"));
        // A fixed claw is described by its shape, small by default; other mechanisms are described
        // by their type.
        out.attr("kind", mechanismType == QLatin1String("fixed") ? text(mechanism, "shape", QStringLiteral("small"))
                                                                 : mechanismType);
        // Without its own x the mechanism sits at the front edge: half the body length plus the
        // body's offset. With no lengths stored that is 180 / 2 = 90 for quelta, written as 9, and
        // 124 / 2 = 62 otherwise, written as 6.2.
        const double mountX = numberOr(
            mechanism, "x", numberOr(robot, "bodyLength", quelta ? 180 : 124) / 2 + numberOr(robot, "bodyOffsetX", 0));
        out.attr("pose", joinScaledNumbers(QJsonArray{mountX, numberOr(mechanism, "y", 0)}, 0.1) + QLatin1Char(' ')
                             + QString::number(numberOr(mechanism, "angle", 0), 'g', 6));
        if (text(mechanism, "artworkPreset") == QLatin1String("static-claw-v1"))
            out.attr("artworkPreset", QStringLiteral("static-claw-v1"));
        // Grippers and kickers are driven, so they name a motor, counted like the drive motors
        // above.
        if (mechanismType == QLatin1String("gripper") || mechanismType == QLatin1String("kicker"))
            out.integer("motor", portIndex(mechanism.value(QStringLiteral("port"))) + 1);
        if (mechanismType == QLatin1String("gripper"))
            out.number("maxOpening", numberOr(mechanism, "maxOpening", 50));
        if (mechanismType == QLatin1String("kicker")) {
            out.number("initialAngle", numberOr(mechanism, "initialAngle", 0));
            out.attr("length", text(mechanism, "lengthPreset", QStringLiteral("short")));
        }
        w.writeEndElement();
    }
}

// The device settings, with each sensor's own line and eye settings merged in under its port.
void writeDeviceSettings(QXmlStreamWriter &w, const QJsonObject &robot, const QJsonArray &sensors)
{
    // A local copy: the merge affects the written element and leaves the robot's own settings
    // alone.
    QJsonObject deviceSettings = robot.value(QStringLiteral("deviceSettings")).toObject();
    for (const QJsonValue &value : sensors) {
        const QJsonObject sensor = value.toObject();
        const QString key = QString::number(sensor.value(QStringLiteral("port")).toInt(0));
        QJsonObject entry = deviceSettings.value(key).toObject();
        const QJsonObject settings = sensor.value(QStringLiteral("settings")).toObject();
        // The sensor's value replaces one of the same name already stored for the port, while
        // other names in the entry survive. If two sensors give the same port, the later one wins.
        for (const char *name : {"lineColors", "lineThreshold", "eyeColors", "eyeMode", "eyeColor"}) {
            if (settings.contains(QString::fromLatin1(name)))
                entry.insert(QString::fromLatin1(name), settings.value(QString::fromLatin1(name)));
        }
        // A sensor without settings adds no empty entry, so a robot with nothing to set gets no
        // device-settings element.
        if (!entry.isEmpty())
            deviceSettings.insert(key, entry);
    }
    writeJsonTextElement(w, QStringLiteral("device-settings"), deviceSettings);
}

void writeSensors(Writer &out, const QJsonArray &sensors, bool quelta)
{
    QXmlStreamWriter &w = out.w;
    for (const QJsonValue &value : sensors) {
        const QJsonObject sensor = value.toObject();
        w.writeStartElement(QStringLiteral("sensor"));
        out.integer("port", sensor.value(QStringLiteral("port")).toInt(0));
        QString type = text(sensor, "type");
        // Outside the quelta platform the scene calls this sensor sonar; the other types keep
        // their names.
        if (!quelta && type == QLatin1String("ultrasonic"))
            type = QStringLiteral("sonar");
        out.attr("type", type);
        out.attr("pose", startText(sensor));
        // The height is written when the sensor stores one under either key, so a sensor without
        // any does not gain a computed height.
        if (sensor.contains(QStringLiteral("heightModules")) || sensor.contains(QStringLiteral("height")))
            out.integer("height", sensorHeightModules(sensor));
        if (sensor.contains(QStringLiteral("direction")))
            out.attr("direction", text(sensor, "direction"));
        w.writeEndElement();
    }
}

// The memory cells; a value that is not a whole 32-bit number is written as 0.
void writeMemory(Writer &out, const QJsonObject &robot, bool quelta)
{
    QXmlStreamWriter &w = out.w;
    // A quelta robot gets a memory element even with no cells; another robot gets one when it has
    // the cells key.
    if (quelta || robot.contains(QStringLiteral("cells"))) {
        w.writeStartElement(QStringLiteral("memory"));
        const QJsonObject cells = robot.value(QStringLiteral("cells")).toObject();
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            w.writeStartElement(QStringLiteral("cell"));
            out.attr("index", it.key());
            const double value = it.value().toDouble(0);
            // The range is tested before the conversion because casting a double that does not fit
            // is undefined. So 7 is written as 7, while 2.5 and 2147483648 are written as 0.
            const bool whole = std::isfinite(value) && value == std::floor(value)
                               && value >= double(std::numeric_limits<qint32>::min())
                               && value <= double(std::numeric_limits<qint32>::max());
            out.integer("value", whole ? qint64(value) : 0);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
}

// All attributes of the robot come before the claw, settings, sensors and memory, because the
// stream cannot add attributes once a child element has begun.
void writeRobot(Writer &out, const QJsonObject &robot, const QJsonObject &scene)
{
    QXmlStreamWriter &w = out.w;
    const bool quelta = isQueltaRobot(robot);
    w.writeStartElement(QStringLiteral("robot"));
    writeRobotAttributes(out, robot, scene, quelta);
    writeClaw(out, robot, robot.value(QStringLiteral("mechanism")).toObject(), quelta);
    const QJsonArray sensors = robot.value(QStringLiteral("sensors")).toArray();
    writeDeviceSettings(w, robot, sensors);
    writeSensors(out, sensors, quelta);
    writeMemory(out, robot, quelta);
    w.writeEndElement();
}

// The field element: ball diameter, background image and items.
void writeField(Writer &out, const QJsonObject &scene, const QJsonArray &items)
{
    QXmlStreamWriter &w = out.w;
    w.writeStartElement(QStringLiteral("field"));
    double ballDiameter = numberOr(scene, "ballDiameter", 67) / 10;
    // The field has a single ball size, taken from the first ball found, and it is an attribute,
    // so it is settled before the items are written. Radius / 5 is the diameter divided by ten:
    // 33.5 gives 6.7, and 10 gives 2, raised to the minimum of 4.
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (text(item, "type") == QLatin1String("ball")) {
            ballDiameter = std::clamp(numberOr(item, "radius", 33.5) / 5, 4.0, 6.7);
            break;
        }
    }
    out.number("ballDiameter", ballDiameter);
    const QString background = text(scene, "backgroundImage");
    // An image embedded as a base64 data URI becomes an image element. Any other background text
    // is left out here and remains in the embedded document.
    if (background.startsWith(QLatin1String("data:image/")) && background.contains(QLatin1String(";base64,"))) {
        w.writeStartElement(QStringLiteral("image"));
        const qsizetype semicolon = background.indexOf(QLatin1Char(';'));
        // The prefix "data:image/" is 11 characters long, so the format runs from there to the
        // first semicolon: png for "data:image/png;base64,...". The payload starts after the first
        // comma.
        out.attr("format", background.mid(11, semicolon - 11));
        const QJsonValue rect = scene.value(QStringLiteral("backgroundRect"));
        if (rect.isArray() && rect.toArray().size() == 4)
            out.attr("rect", joinScaledNumbers(rect.toArray(), 0.1));
        w.writeCharacters(xmlSafe(background.mid(background.indexOf(QLatin1Char(',')) + 1)));
        w.writeEndElement();
    }
    for (const QJsonValue &value : items)
        writeItem(out, value.toObject());
    w.writeEndElement();
}

// The field profile; the built-in profiles lose their id.
void writeFieldProfile(QXmlStreamWriter &w, const QJsonObject &scene)
{
    QJsonObject profile = scene.value(QStringLiteral("fieldProfile")).toObject();
    const QString profileId = text(profile, "id");
    // A profile that holds nothing but such an id becomes empty here, and no field-profile element
    // is written.
    if (profileId == QLatin1String("empty") || profileId == QLatin1String("crossings")
        || profileId == QLatin1String("tennis"))
        profile.remove(QStringLiteral("id"));
    writeJsonTextElement(w, QStringLiteral("field-profile"), profile);
}

// The task (course rules when there are some), with robot aliases and tennis players filled in.
void writeTask(QXmlStreamWriter &w, const QJsonObject &scene)
{
    QJsonObject task = scene.value(QStringLiteral("task")).toObject();
    const QJsonObject courseRules = scene.value(QStringLiteral("courseRules")).toObject();
    // Course rules replace the stored task completely, its aliases and nodes included.
    if (!courseRules.isEmpty()) {
        task = QJsonObject{{QStringLiteral("kind"), QStringLiteral("course")},
                           {QStringLiteral("formatVersion"), 1},
                           {QStringLiteral("course"), courseRules}};
    }
    QJsonObject aliases = task.value(QStringLiteral("aliases")).toObject();
    QJsonArray robotList = scene.value(QStringLiteral("robots")).toArray();
    // A document that went through collectRobotStarts has an empty robots list, so the names come
    // from its start positions.
    if (robotList.isEmpty())
        robotList = scene.value(QStringLiteral("robotStarts")).toArray();
    QJsonArray players;
    for (qsizetype i = 0; i < robotList.size(); ++i) {
        const QJsonObject robot = robotList.at(i).toObject();
        const QString id = text(robot, "sourceId", QStringLiteral("r%1").arg(qint64(numberOr(robot, "id", 0)) + 1));
        // Aliases count by position from 1, independent of the robot's id: if the second robot has
        // id 4 and no sourceId, robot2 stands for r5. Stored aliases with other names are kept.
        aliases.insert(QStringLiteral("robot%1").arg(i + 1), id);
        players.append(id);
    }
    // Aliases are stored for tasks made of nodes; a course task built above has none and stays
    // without them.
    if (task.value(QStringLiteral("nodes")).isArray())
        task.insert(QStringLiteral("aliases"), aliases);
    if (text(task, "kind") == QLatin1String("tennis")) {
        QJsonObject tennis = task.value(QStringLiteral("tennis")).toObject();
        // Replaces any stored player list, so it follows the robots now in the scene.
        tennis.insert(QStringLiteral("players"), players);
        task.insert(QStringLiteral("tennis"), tennis);
    }
    writeJsonTextElement(w, QStringLiteral("task"), task);
}

// Prop settings, with the settings each can and ball carries merged in under its id.
void writePropSettings(QXmlStreamWriter &w, const QJsonObject &scene, const QJsonArray &items)
{
    const QJsonObject oldSettings = scene.value(QStringLiteral("propSettings")).toObject();
    QJsonObject propSettings = oldSettings;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString id = text(item, "id");
        const QString type = text(item, "type");
        if (id.isEmpty() || (type != QLatin1String("can") && type != QLatin1String("ball")))
            continue;
        // Reads the copy being built, not the original, so items sharing an id add to one entry
        // and the later value wins.
        QJsonObject settings = propSettings.value(id).toObject();
        for (const char *key : {"color", "ballType", "role", "motion"}) {
            const QString name = QString::fromLatin1(key);
            if (!item.contains(name))
                continue;
            // This colour alone does not create a setting. It is still written when the entry
            // already has a colour, because otherwise the older colour would stay in force.
            if (name == QLatin1String("color") && !settings.contains(name)
                && item.value(name).toString() == QLatin1String("#dddddd"))
                continue;
            settings.insert(name, item.value(name));
        }
        // An id that had an entry before keeps it even if it is empty; other props get one when
        // there is something to store.
        if (!settings.isEmpty() || oldSettings.contains(id))
            propSettings.insert(id, settings);
    }
    writeJsonTextElement(w, QStringLiteral("prop-settings"), propSettings);
}

void writeScene(QXmlStreamWriter &w, const QJsonObject &scene)
{
    Writer out(w);
    // The Writer and the functions that take the stream directly all append to the same document,
    // so the calls below set the order in the file. Formatting is switched on before the first
    // element so that it covers the whole text.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("quelta-scene"));
    out.attr("version", QStringLiteral("1.0"));
    out.attr("realistic", scene.value(QStringLiteral("realistic")).toBool(false));
    out.attr("fieldLocked", scene.value(QStringLiteral("fieldLocked")).toBool(false));
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    writeField(out, scene, items);
    writeFieldProfile(w, scene);
    writeTask(w, scene);
    writePropSettings(w, scene, items);
    w.writeStartElement(QStringLiteral("robots"));
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray())
        writeRobot(out, value.toObject(), scene);
    w.writeEndElement();

    // The exact document: JSON escapes what XML cannot hold, so nothing is lost.
    if (!scene.isEmpty())
        w.writeTextElement(QStringLiteral("pellamy-native"), jsonXmlText(scene));
    w.writeEndElement();
    w.writeEndDocument();
}

} // namespace

QString argbToRgba(const QString &text)
{
    // Nine characters with a leading # are alpha, red, green, blue in pairs; the alpha pair moves
    // to the end, so #80ff0000 becomes #ff000080. Shorter colours such as #bb55aa have no alpha to
    // move.
    if (text.size() == 9 && text.startsWith(QLatin1Char('#')))
        return QStringLiteral("#") + text.mid(3, 6) + text.mid(1, 2);
    return text;
}

// A value that is not a number counts as 0, so the number of fields stays the same. Fourteen
// digits hide binary rounding: 3 * 0.1 comes out as 0.3 and not 0.30000000000000004.
QString joinScaledNumbers(const QJsonArray &array, double factor)
{
    QStringList parts;
    for (const QJsonValue &value : array)
        parts.append(QString::number(value.toDouble(0) * factor, 'g', 14));
    return parts.join(QLatin1Char(' '));
}

void writeJsonTextElement(QXmlStreamWriter &writer, const QString &name, const QJsonObject &object)
{
    // No element at all stands for an empty object.
    if (object.isEmpty())
        return;
    writer.writeTextElement(name, jsonXmlText(object));
}

QByteArray queltaSceneXml(const QJsonObject &scene, bool *writerOk)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writeScene(writer, scene);
    // Bytes are returned even after a stream error, so a caller that needs a complete document has
    // to pass writerOk and test it.
    if (writerOk)
        *writerOk = !writer.hasError();
    return bytes;
}

bool writeQueltaScene(const QString &path, const QJsonObject &scene, QString *error)
{
    bool writerOk = false;
    const QByteArray bytes = queltaSceneXml(scene, &writerOk);
    // Tested before the file is touched, so a failed document leaves an existing file at this path
    // as it was.
    if (!writerOk) {
        if (error)
            *error = Localization::tr("Не удалось записать сцену Quelta: ") + QDir::toNativeSeparators(path);
        return false;
    }
    return writeFileAtomically(path, bytes, error, false);
}

} // namespace studio
