/*
 * Converts the XML tree of a TRIK world into a field document with one robot. It works in two
 * passes: TrikImport collects items, rules and the robot's pose in TRIK units and notes their
 * points in extents, then TrikMap derives one scale and centre from those extents and moves the
 * items to millimetres. The map needs the full extents, so it can be built only after the reading
 * is complete. robotElement points into the caller's tree, which must stay unchanged until the
 * sensors have been read.
 */
#include "fields/TrikWorld.h"

#include "core/Localization.h"
#include "fields/FieldBasics.h"

#include <QColor>
#include <QJsonArray>
#include <QPointF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace studio {

namespace {

using Localization::tr;

// The fallback stands in for a missing attribute only; one that is present but empty comes back
// empty.
QString attr(const XmlNode &node, const char *name, const QString &fallback = QString())
{
    return node.attrs.value(QString::fromLatin1(name), fallback);
}

double numberIn(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QJsonArray pointArray(const QPointF &point)
{
    return QJsonArray{point.x(), point.y()};
}

// Well-formed hex text is returned unchanged and names become hex: red gives #ff0000, and
// transparent gives #00000000 because the alpha digits are kept when the colour is not opaque.
// Text that starts with # but has another length, or an unknown name, gives black.
QString trikColor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$"));
    if (pattern.match(text).hasMatch())
        return text;
    // TRIK files also name colours ("blue", "red"); Qt knows those names.
    // Eight digits are Qt's #AARRGGBB, as in the files themselves.
    if (!text.startsWith(QLatin1Char('#'))) {
        const QColor named = QColor::fromString(text);
        if (named.isValid())
            return named.name(named.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    }
    return QStringLiteral("#000000");
}

// Holds what the first pass gathers. Call readWorld, then readRoot, then readStartPose: readRoot
// replaces the world's rules and looks for a robot only if the world gave none, and readStartPose
// needs that choice settled.
struct TrikImport
{
    QList<QString> *warnings = nullptr;
    QJsonArray items;
    // Points in TRIK units that the map must keep in view. Drawings, walls, props, regions and the
    // start pose add to it; sensor positions do not, as they are relative to the robot.
    QList<QPointF> extents;

    void warn(const QString &text)
    {
        if (warnings)
            warnings->append(text);
    }

    // Reading has a side effect: the point also joins extents. Text with fewer than two numbers
    // becomes (0, 0), which then stretches the extents to the origin, so call this only for
    // attributes the element is meant to have.
    QPointF readTrikPoint(const QString &text)
    {
        const QJsonArray numbers = parseLooseNumberList(text, 1);
        const QPointF point =
            numbers.size() >= 2 ? QPointF(numbers.at(0).toDouble(), numbers.at(1).toDouble()) : QPointF(0, 0);
        extents.append(point);
        return point;
    }

    // A stylus is a group: its children are converted one by one with the stylus as parent, from
    // which they take the stroke and fill settings they lack. Drawings directly under colorFields
    // come with no parent.
    void convertTrikDrawing(const XmlNode &element, const XmlNode *parent)
    {
        if (element.tag == QLatin1String("stylus")) {
            for (const XmlNode &child : element.children)
                convertTrikDrawing(child, &element);
            return;
        }
        static const QStringList kinds = {QStringLiteral("line"), QStringLiteral("rectangle"),
                                          QStringLiteral("ellipse"), QStringLiteral("cubicBezier"),
                                          QStringLiteral("stylusLine")};
        if (!kinds.contains(element.tag)) {
            warn(tr("Пропущен рисунок TRIK: ") + element.tag);
            return;
        }
        // Looks at the element, then at its direct parent, then takes the fallback. An attribute
        // that is present but empty counts as found.
        auto inheritedAttribute = [&](const char *name, const char *fallback) {
            const QString key = QString::fromLatin1(name);
            if (element.attrs.contains(key))
                return element.attrs.value(key);
            if (parent && parent->attrs.contains(key))
                return parent->attrs.value(key);
            return QString::fromLatin1(fallback);
        };
        const QPointF begin = readTrikPoint(attr(element, "begin"));
        const QPointF end = readTrikPoint(attr(element, "end"));
        const QString stroke = trikColor(inheritedAttribute("stroke", "#000000"));
        // Widths are still in TRIK units here and are scaled later by placed. The minimum of 0.1
        // turns a zero, negative or unreadable width into a thin line. The fill colour is used
        // only with a solid fill-style; otherwise the fill is fully transparent.
        QJsonObject item{
            {QStringLiteral("stroke"), stroke},
            {QStringLiteral("color"), stroke},
            {QStringLiteral("strokeWidth"), std::max(0.1, numberIn(inheritedAttribute("stroke-width", "1")))},
            {QStringLiteral("fill"), inheritedAttribute("fill-style", "none") == QLatin1String("solid")
                                         ? trikColor(inheritedAttribute("fill", "#000000"))
                                         : QStringLiteral("#00000000")},
            {QStringLiteral("dash"), inheritedAttribute("stroke-style", "solid")},
            {QStringLiteral("lineCap"), QStringLiteral("round")}};
        // The control points are read in this branch only, since for other shapes the missing
        // attributes would add (0, 0) to the extents. A cubic Bezier curve lies within the hull of
        // its four points, so noting them covers the whole curve.
        if (element.tag == QLatin1String("cubicBezier")) {
            const QPointF cp1 = readTrikPoint(attr(element, "cp1"));
            const QPointF cp2 = readTrikPoint(attr(element, "cp2"));
            item.insert(QStringLiteral("type"), QStringLiteral("curve"));
            item.insert(QStringLiteral("points"),
                        QJsonArray{pointArray(begin), pointArray(cp1), pointArray(cp2), pointArray(end)});
        } else if (element.tag == QLatin1String("line") || element.tag == QLatin1String("stylusLine")) {
            item.insert(QStringLiteral("type"), QStringLiteral("line"));
            item.insert(QStringLiteral("points"), QJsonArray{pointArray(begin), pointArray(end)});
        } else {
            item.insert(QStringLiteral("type"),
                        element.tag == QLatin1String("ellipse") ? QStringLiteral("circle") : QStringLiteral("rect"));
            // begin and end may be any two opposite corners: begin 30:40 with end 10:20 gives x
            // 10, y 20, width 20 and height 20.
            item.insert(QStringLiteral("x"), std::min(begin.x(), end.x()));
            item.insert(QStringLiteral("y"), std::min(begin.y(), end.y()));
            item.insert(QStringLiteral("width"), std::fabs(end.x() - begin.x()));
            item.insert(QStringLiteral("height"), std::fabs(end.y() - begin.y()));
        }
        items.append(item);
    }

    void readWalls(const XmlNode &walls)
    {
        for (const XmlNode &wall : walls.children) {
            const QPointF begin = readTrikPoint(attr(wall, "begin"));
            const QPointF end = readTrikPoint(attr(wall, "end"));
            // stroke-width wins over width, and 5 is taken when neither is present.
            const QString widthText = attr(wall, "stroke-width", attr(wall, "width", QStringLiteral("5")));
            const double stroke = std::max(1.0, numberIn(widthText));
            items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("wall")},
                                     {QStringLiteral("x"), begin.x()},
                                     {QStringLiteral("y"), begin.y()},
                                     {QStringLiteral("x2"), end.x()},
                                     {QStringLiteral("y2"), end.y()},
                                     {QStringLiteral("strokeWidth"), stroke},
                                     {QStringLiteral("color"), QStringLiteral("#888888")}});
        }
    }

    // Skittles become cans, balls balls; their size is set when placed.
    void readProps(const XmlNode &group)
    {
        const bool balls = group.tag == QLatin1String("balls");
        for (const XmlNode &prop : group.children) {
            // Joins the separate x and y into the colon form that readTrikPoint parses, which also
            // gets the centre into extents.
            const QPointF centre = readTrikPoint(attr(prop, "x") + QLatin1Char(':') + attr(prop, "y"));
            // items grows by one with each prop, so the numbers in made-up ids do not repeat: a
            // prop without an id that follows three items gets its tag plus 4.
            const QString id = attr(prop, "id", prop.tag + QString::number(items.size() + 1));
            items.append(QJsonObject{{QStringLiteral("type"), balls ? QStringLiteral("ball") : QStringLiteral("can")},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("x"), centre.x()},
                                     {QStringLiteral("y"), centre.y()},
                                     {QStringLiteral("radius"), 10},
                                     {QStringLiteral("color"), QStringLiteral("#dddddd")}});
            // The file's radius serves the extents alone, so that the whole disc is in view; the
            // 10 stored above is a placeholder that placed replaces.
            const double r = std::max(1.0, numberIn(attr(prop, "radius", QStringLiteral("10"))));
            extents.append(centre - QPointF(r, r));
            extents.append(centre + QPointF(r, r));
        }
    }

    void readRegions(const XmlNode &regions)
    {
        for (const XmlNode &region : regions.children) {
            const QPointF corner = readTrikPoint(attr(region, "x") + QLatin1Char(':') + attr(region, "y"));
            const double w = numberIn(attr(region, "width"));
            const double h = numberIn(attr(region, "height"));
            // readTrikPoint has noted just the first corner, so the opposite one is added here;
            // without it a region at the edge could reach beyond the measured content.
            extents.append(corner + QPointF(w, h));
            const QString id = attr(region, "id");
            items.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("zone")},
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), attr(region, "text", id)},
                {QStringLiteral("kind"), attr(region, "type", QStringLiteral("rectangle"))},
                {QStringLiteral("x"), corner.x()},
                {QStringLiteral("y"), corner.y()},
                {QStringLiteral("width"), w},
                {QStringLiteral("height"), h},
                {QStringLiteral("color"), trikColor(attr(region, "color", QStringLiteral("#cc44aa")))},
                {QStringLiteral("visible"), attr(region, "visible", QStringLiteral("true")) == QLatin1String("true")}});
        }
    }

    // The world's items and rules, and its robot.
    void readWorld(const XmlNode &world)
    {
        for (const XmlNode &child : world.children) {
            if (child.tag == QLatin1String("walls")) {
                readWalls(child);
            } else if (child.tag == QLatin1String("skittles") || child.tag == QLatin1String("balls")) {
                readProps(child);
            } else if (child.tag == QLatin1String("colorFields")) {
                for (const XmlNode &drawing : child.children)
                    convertTrikDrawing(drawing, nullptr);
            } else if (child.tag == QLatin1String("regions")) {
                readRegions(child);
            } else if (child.tag == QLatin1String("constraints")) {
                for (const XmlNode &rule : child.children)
                    nodes.append(xmlNodeToJson(rule));
            } else if (child.tag == QLatin1String("robot")) {
                // A later robot element replaces an earlier one. The pointer refers to the node in
                // the caller's tree and is not a copy.
                robotElement = &child;
            } else if (child.tag == QLatin1String("images")) {
                if (!child.children.isEmpty())
                    warn(tr("Фоновые изображения TRIK не перенесены."));
            }
        }
    }

    // Rules under the root replace the world's; without a robot in the
    // world, the first of the root's robots is taken.
    void readRoot(const XmlNode &root)
    {
        for (const XmlNode &child : root.children) {
            if (child.tag == QLatin1String("constraints")) {
                // An empty constraints element therefore clears the world's rules as well, and of
                // several under the root the last one counts.
                nodes = QJsonArray();
                for (const XmlNode &rule : child.children)
                    nodes.append(xmlNodeToJson(rule));
            } else if (child.tag == QLatin1String("robots") && !robotElement) {
                for (const XmlNode &robot : child.children) {
                    if (robot.tag == QLatin1String("robot")) {
                        robotElement = &robot;
                        break;
                    }
                }
            }
        }
    }

    // The robot's start pose: its start position, else its position (given
    // at the body's corner).
    void readStartPose()
    {
        if (robotElement) {
            bool fromStartPosition = false;
            for (const XmlNode &child : robotElement->children) {
                if (child.tag != QLatin1String("startPosition"))
                    continue;
                // With more than one startPosition the last sets the pose, though each has joined
                // the extents.
                start = readTrikPoint(attr(child, "x") + QLatin1Char(':') + attr(child, "y"));
                direction = numberIn(attr(child, "direction", QStringLiteral("0")));
                fromStartPosition = true;
            }
            if (!fromStartPosition && robotElement->attrs.contains(QStringLiteral("position"))) {
                // Adding 25 both ways moves from the corner to the centre of a body 50 units
                // square: 100:50 gives (125, 75).
                start = readTrikPoint(attr(*robotElement, "position")) + QPointF(25, 25);
                direction = numberIn(attr(*robotElement, "direction", QStringLiteral("0")));
            }
        }
        // Done even without a robot, when start is still (0, 0), because TrikMap calls first() on
        // the list and needs at least one point.
        extents.append(start);
    }

    QJsonArray nodes;
    const XmlNode *robotElement = nullptr;
    QPointF start{0, 0};
    double direction = 0;
};

// The map from TRIK units to field millimetres: the content scaled to fit.
struct TrikMap
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // A TRIK unit becomes s times 10 millimetres, so the largest scale, 0.35, means 3.5 mm per
    // unit.
    double s = 1;
    double centreX = 0, centreY = 0;

    explicit TrikMap(const QList<QPointF> &extents)
    {
        minX = maxX = extents.first().x();
        minY = maxY = extents.first().y();
        for (const QPointF &point : extents) {
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
        // The smallest ratio applies to both axes, which keeps the proportions: content 4000 wide
        // and 1000 high gives min(0.35, 0.4, 1.25) = 0.35, while 8000 wide gives 0.2 and so 16000
        // mm. The floor of 1 avoids a division by zero when the points coincide along an axis.
        s = std::min({0.35, 1600.0 / std::max(1.0, maxX - minX), 1250.0 / std::max(1.0, maxY - minY)});
        // The content's centre lands on (4000, 2500) mm while the content fits
        // the 8000 x 5000 mm field; larger content gets a field that holds it,
        // with a 200 mm border, and lands on that field's centre.
        centreX = std::max(4000.0, (maxX - minX) * s * 10 / 2 + 200);
        // For content 3000 units high at 0.35 the half height is 5250 mm, so the centre moves to
        // 5450; up to about 1314 units it stays at 2500.
        centreY = std::max(2500.0, (maxY - minY) * s * 10 / 2 + 200);
    }

    // Moves the middle of the extents to zero, scales, then adds the centre. With x running from 0
    // to 1000 at 0.35, x = 0 lands at 4000 - 1750 = 2250 mm.
    QPointF map(const QPointF &point) const
    {
        return QPointF(((point.x() - (minX + maxX) / 2) * s + centreX / 10) * 10,
                       ((point.y() - (minY + maxY) / 2) * s + centreY / 10) * 10);
    }

    // One read item in field millimetres, with the studio's prop sizes.
    QJsonObject placed(QJsonObject item) const
    {
        // Items are mapped by the keys they hold, so walls, shapes, zones and curves share this
        // code, and an absent key stays absent.
        if (item.contains(QStringLiteral("x"))) {
            const QPointF p =
                map(QPointF(item.value(QStringLiteral("x")).toDouble(), item.value(QStringLiteral("y")).toDouble()));
            item.insert(QStringLiteral("x"), p.x());
            item.insert(QStringLiteral("y"), p.y());
        }
        if (item.contains(QStringLiteral("x2"))) {
            const QPointF p =
                map(QPointF(item.value(QStringLiteral("x2")).toDouble(), item.value(QStringLiteral("y2")).toDouble()));
            item.insert(QStringLiteral("x2"), p.x());
            item.insert(QStringLiteral("y2"), p.y());
        }
        if (item.contains(QStringLiteral("points"))) {
            QJsonArray points;
            for (const QJsonValue &pointValue : item.value(QStringLiteral("points")).toArray()) {
                const QJsonArray pair = pointValue.toArray();
                points.append(pointArray(map(QPointF(pair.at(0).toDouble(), pair.at(1).toDouble()))));
            }
            item.insert(QStringLiteral("points"), points);
        }
        // Lengths take the scale without the shift that map applies: a wall 5 units thick at 0.35
        // becomes 17.5 mm.
        for (const char *key : {"width", "height", "strokeWidth"}) {
            const QString name = QString::fromLatin1(key);
            if (item.contains(name))
                item.insert(name, item.value(name).toDouble() * s * 10);
        }
        // Cans and balls get a fixed radius whatever the scale, so shrinking a large world moves
        // them closer together but does not make them smaller.
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("can"))
            item.insert(QStringLiteral("radius"), 33);
        else if (type == QLatin1String("ball"))
            item.insert(QStringLiteral("radius"), 33.5);
        return item;
    }
};

// An empty robots element does not end the search; the next one is tried. Null means that none of
// them holds a robot.
const XmlNode *firstRobotOfRobots(const XmlNode &root)
{
    for (const XmlNode &child : root.children) {
        if (child.tag != QLatin1String("robots"))
            continue;
        for (const XmlNode &robot : child.children) {
            if (robot.tag == QLatin1String("robot"))
                return &robot;
        }
    }
    return nullptr;
}

bool hasChild(const XmlNode &node, const char *tag)
{
    return std::any_of(node.children.cbegin(), node.children.cend(),
                       [tag](const XmlNode &child) { return child.tag == QLatin1String(tag); });
}

// Current TRIK files keep the sensors with the robot model under the root's
// robots element; the world's robot then only holds the pose.
const XmlNode *sensorSourceOf(const XmlNode &root, const XmlNode *robotElement)
{
    // A sensors element in the chosen robot wins even if it is empty. With no robot at all the
    // result is null, which trikSensors answers with an empty list.
    if (robotElement && !hasChild(*robotElement, "sensors")) {
        if (const XmlNode *model = firstRobotOfRobots(root))
            return model;
    }
    return robotElement;
}

// The sensors an EV3 configuration holds, on ports 1-4; the others are
// skipped with a warning.
QJsonArray trikSensors(TrikImport &in, const XmlNode *source, double s)
{
    QJsonArray sensors;
    if (!source)
        return sensors;
    static const QRegularExpression portPattern(QStringLiteral("^(\\d+)"));
    for (const XmlNode &group : source->children) {
        if (group.tag != QLatin1String("sensors"))
            continue;
        for (const XmlNode &sensor : group.children) {
            const QString typeText = attr(sensor, "type");
            // Drops a namespace prefix: a::b::LightSensor becomes LightSensor. This matters for
            // ColorSensor, which must stand at the start of what remains, while the other names
            // may occur anywhere in it.
            const qsizetype cut = typeText.lastIndexOf(QLatin1String("::"));
            const QString type = cut >= 0 ? typeText.mid(cut + 2) : typeText;
            QString kind;
            if (type.contains(QLatin1String("RangeSensor")) || type.contains(QLatin1String("SonarSensor")))
                kind = QStringLiteral("ultrasonic");
            else if (type.contains(QLatin1String("LightSensor")) || type.contains(QLatin1String("LineSensor"))
                     || type.startsWith(QLatin1String("ColorSensor")))
                kind = QStringLiteral("color");
            const QString portText = attr(sensor, "port");
            const QRegularExpressionMatch match = portPattern.match(portText);
            // Takes the leading digits of the port text. Cutting them to nine keeps toInt from
            // overflowing: 12345678901 becomes 123456789 and is then rejected by the range test.
            // Text without leading digits gives port 0, which is rejected too.
            const int port = match.hasMatch() ? match.captured(1).left(9).toInt() : 0;
            if (kind.isEmpty() || port < 1 || port > 4) {
                in.warn(tr("Пропущен датчик TRIK вне конфигурации EV3: ") + portText);
                continue;
            }
            const QJsonArray position = parseLooseNumberList(attr(sensor, "position", QStringLiteral("25:25")), 1);
            if (position.size() != 2)
                continue;
            // Positions count from the body's corner, so the default 25:25 is its centre and gives
            // the offset (0, 0); 50:25 at scale 0.35 gives (87.5, 0).
            sensors.append(
                QJsonObject{{QStringLiteral("type"), kind},
                            {QStringLiteral("port"), port},
                            {QStringLiteral("x"), (position.at(0).toDouble() - 25) * s * 10},
                            {QStringLiteral("y"), (position.at(1).toDouble() - 25) * s * 10},
                            {QStringLiteral("angle"), numberIn(attr(sensor, "direction", QStringLiteral("0")))}});
        }
    }
    return sensors;
}

} // namespace

// Returns an empty object, without a warning, when the root has no world element; of several
// worlds the last is used. On success the document holds exactly one robot, even if the tree has
// none, and warnings may be null.
QJsonObject parseTrik(const XmlNode &root, QList<QString> *warnings)
{
    const XmlNode *world = nullptr;
    for (const XmlNode &child : root.children) {
        if (child.tag == QLatin1String("world"))
            world = &child;
    }
    if (!world)
        return {};

    TrikImport in;
    in.warnings = warnings;
    in.readWorld(*world);
    in.readRoot(root);
    in.readStartPose();

    const TrikMap map(in.extents);
    // Twice the centre is the size of the field, so it starts at 8000 x 5000 mm or more and the
    // content sits in its middle.
    double fieldWidth = 2 * map.centreX;
    double fieldHeight = 2 * map.centreY;
    QJsonArray items;
    for (const QJsonValue &value : std::as_const(in.items)) {
        const QJsonObject item = map.placed(value.toObject());
        // Widens the field where an item's far edge plus 200 mm would pass it. Lines and curves
        // have no x or width and count as 0 here; their points are already covered by the extents.
        fieldWidth = std::max(fieldWidth, item.value(QStringLiteral("x")).toDouble(0)
                                              + item.value(QStringLiteral("width")).toDouble(0) + 200);
        fieldHeight = std::max(fieldHeight, item.value(QStringLiteral("y")).toDouble(0)
                                                + item.value(QStringLiteral("height")).toDouble(0) + 200);
        items.append(item);
    }

    // The pose, body size and sensors set below replace those of the default robot; its other
    // settings stay.
    QJsonObject robot = defaultSceneRobot(0);
    const QPointF startMm = map.map(in.start);
    robot.insert(QStringLiteral("x"), startMm.x());
    robot.insert(QStringLiteral("y"), startMm.y());
    robot.insert(QStringLiteral("angle"), in.direction);
    // The body of 50 units at s times 10 mm per unit gives 500 * s, which is 175 mm at 0.35. Below
    // a scale of 0.2 the minimum of 100 mm takes over.
    robot.insert(QStringLiteral("bodyLength"), std::max(100.0, 500 * map.s));
    robot.insert(QStringLiteral("bodyWidth"), std::max(100.0, 500 * map.s));
    robot.insert(QStringLiteral("sensors"), trikSensors(in, sensorSourceOf(root, in.robotElement), map.s));

    QJsonObject document = emptyFieldDocument();
    document.insert(QStringLiteral("items"), items);
    document.insert(QStringLiteral("robots"), QJsonArray{robot});
    document.insert(QStringLiteral("width"), std::min(50000.0, fieldWidth));
    document.insert(QStringLiteral("height"), std::min(50000.0, fieldHeight));
    document.insert(QStringLiteral("title"), QStringLiteral("Импортированный полигон TRIK"));
    // Without rules the document keeps whatever task emptyFieldDocument gave it.
    if (!in.nodes.isEmpty()) {
        document.insert(QStringLiteral("task"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("custom")},
                                                            {QStringLiteral("nodes"), in.nodes},
                                                            {QStringLiteral("aliases"), QJsonObject()},
                                                            {QStringLiteral("coordinateUnit"), QStringLiteral("cm")}});
    }
    // The exact comparison works because min returns the constant 0.35 itself unless one of the
    // two ratios is smaller.
    if (map.s < 0.35)
        in.warn(tr("Большой полигон TRIK уменьшен с сохранением пропорций."));
    return document;
}

} // namespace studio
