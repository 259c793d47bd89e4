/*
 * Turns a scene record held as JSON into an XmlNode tree by building nodes top-down: the root
 * builder calls the field and robot builders, and these call one small builder per child element.
 * Scalars and number lists reach the attributes as text through jsonValueText and joinJsonValues,
 * while whole settings objects travel as compact JSON in an element's text. Nothing here reports
 * an error: a missing or mistyped member is left out, takes a default, or becomes an empty or zero
 * value. The functions share no state, and each returns its node by value for the caller to
 * append.
 */
#include "fields/QueltaScene.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace studio {

QString jsonValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Fifteen significant digits keep ordinary decimals short, so 0.1 gives "0.1" and not a long
    // binary tail.
    return QString::number(value.toDouble(0), 'g', 15);
}

// Every entry yields one part, so positions survive gaps: [1, null, 2.5] gives "1 0 2.5". An empty
// array gives an empty string.
QString joinJsonValues(const QJsonArray &array)
{
    QStringList parts;
    for (const QJsonValue &value : array)
        parts.append(jsonValueText(value));
    return parts.join(QLatin1Char(' '));
}

XmlNode jsonTextNode(const QString &tag, const QJsonValue &value)
{
    XmlNode node;
    node.tag = tag;
    // A value that is not an object becomes an empty one here, so the text would be "{}"; the
    // callers in this file check isObject first.
    node.text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return node;
}

namespace {

XmlNode element(const char *tag)
{
    XmlNode node;
    node.tag = QString::fromLatin1(tag);
    return node;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An entry is read by position as two coordinates and a kind, and propIds runs parallel to props
// by index. With three props and two ids, the third prop gets no id attribute at all, whereas an
// id that is not a string gives an empty one.
void appendPropNodes(XmlNode &field, const QJsonObject &record)
{
    const QJsonArray props = record.value(QStringLiteral("props")).toArray();
    const QJsonArray propIds = record.value(QStringLiteral("propIds")).toArray();
    for (qsizetype i = 0; i < props.size(); ++i) {
        const QJsonArray entry = props.at(i).toArray();
        XmlNode node = element("prop");
        // Reading past the end of a QJsonArray gives undefined, so a short entry still produces
        // two numbers, the missing ones as 0.
        node.attrs.insert(QStringLiteral("coords"), joinJsonValues(QJsonArray{entry.at(0), entry.at(1)}));
        node.attrs.insert(QStringLiteral("kind"), entry.at(2).isString() ? entry.at(2).toString() : QString());
        if (i < propIds.size())
            node.attrs.insert(QStringLiteral("id"), propIds.at(i).isString() ? propIds.at(i).toString() : QString());
        field.children.append(node);
    }
}

XmlNode shapeNode(const QJsonObject &shape)
{
    XmlNode node = element("shape");
    const QJsonValue kind = shape.value(QStringLiteral("kind"));
    node.attrs.insert(QStringLiteral("type"), kind.isString() ? kind.toString() : QString());
    // The points lose their nesting: [[0, 0], [10, 5]] becomes "0 0 10 5". Entries that are not
    // arrays are skipped so that they add no stray number to the list.
    QJsonArray flat;
    for (const QJsonValue &point : shape.value(QStringLiteral("points")).toArray()) {
        if (!point.isArray())
            continue;
        for (const QJsonValue &number : point.toArray())
            flat.append(number);
    }
    node.attrs.insert(QStringLiteral("points"), joinJsonValues(flat));
    for (const char *key : {"width", "stroke", "fill", "dash", "lineCap", "texture"}) {
        const QJsonValue member = shape.value(QString::fromLatin1(key));
        // Without this test an absent or null member would be written as "0", which reads as a
        // real value.
        if (!member.isUndefined() && !member.isNull())
            node.attrs.insert(QString::fromLatin1(key), jsonValueText(member));
    }
    // The capitalised spelling differs from the lower-case text that boolText gives for other
    // flags.
    node.attrs.insert(QStringLiteral("guide"),
                      shape.value(QStringLiteral("guide")).toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    if (shape.value(QStringLiteral("clip")).isArray())
        node.attrs.insert(QStringLiteral("clip"), joinJsonValues(shape.value(QStringLiteral("clip")).toArray()));
    return node;
}

XmlNode regionNode(const QJsonObject &region)
{
    XmlNode node = element("region");
    for (const char *key : {"id", "name", "kind", "color"}) {
        if (region.contains(QString::fromLatin1(key)))
            node.attrs.insert(QString::fromLatin1(key), jsonValueText(region.value(QString::fromLatin1(key))));
    }
    node.attrs.insert(QStringLiteral("rect"), joinJsonValues(region.value(QStringLiteral("rect")).toArray()));
    // A region is visible unless the record holds an explicit false.
    node.attrs.insert(QStringLiteral("visible"), boolText(region.value(QStringLiteral("visible")).toBool(true)));
    return node;
}

XmlNode fieldNode(const QJsonObject &record)
{
    XmlNode field = element("field");
    const QJsonValue ball = record.value(QStringLiteral("ballDiameter"));
    field.attrs.insert(QStringLiteral("ballDiameter"), jsonValueText(ball.isDouble() ? ball : QJsonValue(6.7)));
    // Each pair maps a record array to the tag of its elements; the order here is also the order
    // of the nodes in the field.
    const std::pair<const char *, const char *> lists[] = {
        {"walls", "wall"}, {"segments", "segment"}, {"circles", "circle"}};
    for (const auto &[key, tag] : lists) {
        for (const QJsonValue &entry : record.value(QString::fromLatin1(key)).toArray()) {
            XmlNode node = element(tag);
            node.attrs.insert(QStringLiteral("coords"), joinJsonValues(entry.toArray()));
            field.children.append(node);
        }
    }
    appendPropNodes(field, record);
    for (const QJsonValue &value : record.value(QStringLiteral("shapes")).toArray())
        field.children.append(shapeNode(value.toObject()));
    for (const QJsonValue &value : record.value(QStringLiteral("regions")).toArray())
        field.children.append(regionNode(value.toObject()));
    // A background that is missing or not a string reads as empty, and then no image element is
    // made.
    const QString background = record.value(QStringLiteral("background")).toString();
    if (!background.isEmpty()) {
        XmlNode image = element("image");
        image.attrs.insert(QStringLiteral("format"), QStringLiteral("png"));
        if (record.value(QStringLiteral("backgroundRect")).isArray())
            image.attrs.insert(QStringLiteral("rect"),
                               joinJsonValues(record.value(QStringLiteral("backgroundRect")).toArray()));
        image.text = background;
        field.children.append(image);
    }
    // Moves the shapes behind all other children while keeping the order within both groups: wall,
    // shape A, shape B, region, image becomes wall, region, image, shape A, shape B. A plain
    // partition could swap A and B.
    std::stable_partition(field.children.begin(), field.children.end(),
                          [](const XmlNode &child) { return child.tag != QLatin1String("shape"); });
    return field;
}

// A sensor entry: [type, forward, right, angle, height?, direction?].
XmlNode sensorNode(const QString &port, const QJsonArray &sensorEntry)
{
    XmlNode sensor = element("sensor");
    sensor.attrs.insert(QStringLiteral("port"), port);
    sensor.attrs.insert(QStringLiteral("type"),
                        sensorEntry.at(0).isString() ? sensorEntry.at(0).toString() : QString());
    sensor.attrs.insert(QStringLiteral("pose"),
                        joinJsonValues(QJsonArray{sensorEntry.at(1), sensorEntry.at(2), sensorEntry.at(3)}));
    // The size check separates an omitted height from a given one; four entries such as [type, 5,
    // 0, 90] give the pose "5 0 90" and no height.
    if (sensorEntry.size() > 4)
        sensor.attrs.insert(QStringLiteral("height"), jsonValueText(sensorEntry.at(4)));
    if (sensorEntry.size() > 5 && sensorEntry.at(5).isString())
        sensor.attrs.insert(QStringLiteral("direction"), sensorEntry.at(5).toString());
    return sensor;
}

XmlNode clawNode(const QJsonObject &claw)
{
    XmlNode node = element("claw");
    // The pose has the same order as a sensor's: forward, right, angle. A missing part counts as
    // 0.
    node.attrs.insert(QStringLiteral("pose"), joinJsonValues(QJsonArray{claw.value(QStringLiteral("forward")),
                                                                        claw.value(QStringLiteral("right")),
                                                                        claw.value(QStringLiteral("angle"))}));
    for (const char *key : {"kind", "motor", "maxOpening", "initialAngle", "length"}) {
        if (claw.contains(QString::fromLatin1(key)))
            node.attrs.insert(QString::fromLatin1(key), jsonValueText(claw.value(QString::fromLatin1(key))));
    }
    return node;
}

XmlNode memoryNode(const QJsonObject &cells)
{
    XmlNode memory = element("memory");
    // QJsonObject iterates in key order, compared as text, so cell "10" comes before cell "2"; the
    // index attribute carries the actual number.
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
        XmlNode cell = element("cell");
        cell.attrs.insert(QStringLiteral("index"), it.key());
        cell.attrs.insert(QStringLiteral("value"), jsonValueText(it.value()));
        memory.children.append(cell);
    }
    return memory;
}

XmlNode robotNode(const QJsonObject &entry)
{
    XmlNode robot = element("robot");
    for (const char *key : {"id", "name", "model", "motorType", "wear", "wheelDiameter", "program", "differential"}) {
        if (entry.contains(QString::fromLatin1(key)))
            robot.attrs.insert(QString::fromLatin1(key), jsonValueText(entry.value(QString::fromLatin1(key))));
    }
    const QJsonValue bodySize = entry.value(QStringLiteral("bodySize"));
    // A default applies only when the size is not a number, so a size stored as a string is also
    // replaced by 18.
    robot.attrs.insert(QStringLiteral("body"), jsonValueText(bodySize.isDouble() ? bodySize : QJsonValue(18)));
    robot.attrs.insert(QStringLiteral("start"), joinJsonValues(entry.value(QStringLiteral("start")).toArray()));
    // Without a wheels array the motors attribute is "1 3"; an array that is present is passed on
    // at whatever length it has.
    const QJsonValue wheels = entry.value(QStringLiteral("wheels"));
    robot.attrs.insert(QStringLiteral("motors"),
                       joinJsonValues(wheels.isArray() ? wheels.toArray() : QJsonArray{1, 3}));
    const QJsonArray reversed = entry.value(QStringLiteral("reversed")).toArray();
    // Always writes two flags, since a missing entry reads as false: [true] gives "1 0" and no
    // array gives "0 0".
    robot.attrs.insert(
        QStringLiteral("reverse"),
        QStringLiteral("%1 %2").arg(reversed.at(0).toBool() ? 1 : 0).arg(reversed.at(1).toBool() ? 1 : 0));
    // Held in a local because both iterators must come from the same object; the member name is
    // the sensor's port.
    const QJsonObject sensors = entry.value(QStringLiteral("sensors")).toObject();
    for (auto it = sensors.constBegin(); it != sensors.constEnd(); ++it)
        robot.children.append(sensorNode(it.key(), it.value().toArray()));
    const QJsonValue clawValue = entry.value(QStringLiteral("claw"));
    if (clawValue.isObject())
        robot.children.append(clawNode(clawValue.toObject()));
    if (entry.value(QStringLiteral("deviceSettings")).isObject())
        robot.children.append(
            jsonTextNode(QStringLiteral("device-settings"), entry.value(QStringLiteral("deviceSettings"))));
    // Added even without cells, so each robot has a memory element, possibly empty.
    robot.children.append(memoryNode(entry.value(QStringLiteral("cells")).toObject()));
    return robot;
}

} // namespace

XmlNode queltaSceneToXmlNode(const QJsonObject &record)
{
    XmlNode root = element("quelta-scene");
    root.attrs.insert(QStringLiteral("version"), QStringLiteral("1.0"));
    root.attrs.insert(QStringLiteral("realistic"), boolText(record.value(QStringLiteral("realistic")).toBool()));
    root.attrs.insert(QStringLiteral("fieldLocked"), boolText(record.value(QStringLiteral("fieldLocked")).toBool()));
    root.children.append(fieldNode(record));
    // Maps record members to the elements that carry them as JSON text; a member that is not an
    // object produces no element.
    const std::pair<const char *, const char *> texts[] = {
        {"propSettings", "prop-settings"}, {"fieldProfile", "field-profile"}, {"task", "task"}};
    for (const auto &[key, tag] : texts) {
        const QJsonValue member = record.value(QString::fromLatin1(key));
        if (member.isObject())
            root.children.append(jsonTextNode(QString::fromLatin1(tag), member));
    }
    // The robots element is present even when the list is empty. An entry that is not an object
    // still yields a robot, built from the defaults.
    XmlNode robots = element("robots");
    for (const QJsonValue &value : record.value(QStringLiteral("robots")).toArray())
        robots.children.append(robotNode(value.toObject()));
    root.children.append(robots);
    return root;
}

} // namespace studio
