#include "tasks/TaskEngineContext.h"

#include "world/model/JsonRead.h"

#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"

#include <QPolygonF>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace studio {
namespace taskengine {

namespace {

// The `id` of a robot record as an integer: 0 unless it is a whole number
// within the int range.
int wholeId(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

// The object registry of the last evaluation and what it was made from.
// Every name the robot index holds names a robot's record (items and
// aliases keep the two in step), so new records go in under those names.
struct Registry
{
    QStringList robotNames;
    QJsonArray items;
    QJsonObject aliases;
    QHash<QString, QJsonObject> objects;
    QHash<QString, QString> types;
    QHash<QString, int> robotIndex;
    QStringList itemIds;
    bool valid = false;
};

} // namespace

bool parseNumber(const QString &text, double *value)
{
    // QString::toDouble always reads the C locale, whatever the user's locale.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = d;
    return ok;
}

QJsonValue truncatedNumber(double value)
{
    if (std::isnan(value))
        return QJsonValue(0);
    const double t = std::trunc(value);
    // Exactly representable integers become integer JSON values.
    if (std::fabs(t) <= 9007199254740992.0)
        return QJsonValue(qint64(t));
    return QJsonValue(t);
}

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(t);
}

QString robotObjectId(const QJsonObject &robot, int position)
{
    const QString sourceId = robot.value(QStringLiteral("sourceId")).toString();
    if (!sourceId.isEmpty())
        return sourceId;
    return QStringLiteral("robot%1").arg(position + 1);
}

namespace {

TaskEngineContext loadContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject *jsonState,
                              TaskEngineState *typedState, const TaskEngine::RobotOutline &outline,
                              TaskEngine::Memo *memo)
{
    TaskEngineContext context;
    if (!memo) {
        context.ownMemo = TaskEngine::makeMemo();
        memo = context.ownMemo.get();
    }
    context.memo = memo;
    context.call = ++memo->calls;
    context.scene = &scene;
    context.snapshot = &snapshot;
    context.state = jsonState;
    context.typedState = typedState;
    context.task = scene.value(QStringLiteral("task")).toObject();
    context.time = snapshot.value(QStringLiteral("time")).toDouble() / 1000.0;
    context.currentEventIndex = -1;
    context.outline = outline;

    const QJsonArray robots = snapshot.value(QStringLiteral("robots")).toArray();
    QStringList robotNames;
    for (int i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        robotNames << robotObjectId(robot, i) << QStringLiteral("robot%1").arg(i + 1)
                   << QString::number(wholeId(robot.value(QStringLiteral("id"))));
    }
    const QJsonArray items = snapshot.value(QStringLiteral("items")).toArray();
    const QJsonObject aliases = context.task.value(QStringLiteral("aliases")).toObject();

    // The registry depends on the robots only through their names: kept
    // while those, the items and the aliases are the same, it only takes
    // the robots' new records.
    Registry &kept = memoPart<Registry>(memo->registry);
    if (kept.valid && kept.robotNames == robotNames && (sharesData(kept.items, items) || kept.items == items)
        && (sharesData(kept.aliases, aliases) || kept.aliases == aliases)) {
        kept.items = items;
        kept.aliases = aliases;
        context.objects = kept.objects;
        context.types = kept.types;
        context.robotIndex = kept.robotIndex;
        context.itemIds = kept.itemIds;
        for (auto it = context.robotIndex.cbegin(); it != context.robotIndex.cend(); ++it)
            context.objects.insert(it.key(), robots.at(it.value()).toObject());
        return context;
    }

    const QString robotType = QStringLiteral("robot");
    for (int i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        for (int n = 0; n < 3; ++n) {
            const QString &name = robotNames.at(3 * i + n);
            context.objects.insert(name, robot);
            context.types.insert(name, robotType);
            context.robotIndex.insert(name, i);
        }
    }

    int count = 0;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type != QLatin1String("can") && type != QLatin1String("ball"))
            continue;
        ++count;
        const QJsonValue id = item.value(QStringLiteral("id"));
        const QString name = id.isString() ? id.toString() : QStringLiteral("prop%1").arg(count);
        context.objects.insert(name, item);
        context.types.insert(name, type);
        context.robotIndex.remove(name);
        context.itemIds.append(name);
    }

    // QJsonObject keeps its keys sorted, so this walk is in ascending key order.
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        const QString target = it.value().toString();
        if (!context.objects.contains(target))
            continue;
        context.objects.insert(it.key(), context.objects.value(target));
        context.types.insert(it.key(), context.types.value(target));
        if (context.robotIndex.contains(target))
            context.robotIndex.insert(it.key(), context.robotIndex.value(target));
        else
            context.robotIndex.remove(it.key());
    }
    kept = Registry{robotNames, items, aliases, context.objects, context.types, context.robotIndex, context.itemIds, true};
    return context;
}

} // namespace

TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot,
                                  QJsonObject &state, const TaskEngine::RobotOutline &outline,
                                  TaskEngine::Memo *memo)
{
    return loadContext(scene, snapshot, &state, nullptr, outline, memo);
}

TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot,
                                  TaskEngineState &state, const TaskEngine::RobotOutline &outline,
                                  TaskEngine::Memo *memo)
{
    return loadContext(scene, snapshot, nullptr, &state, outline, memo);
}

void failTask(TaskEngineContext &context, const QString &reason)
{
    setStatus(context, QStringLiteral("failed"), reason);
}

bool isRunning(TaskEngineContext &context)
{
    if (!context.runningKnown) {
        context.running = (context.typedState ? context.typedState->status
                                              : context.state->value(QLatin1String("status")).toString())
                          == QLatin1String("running");
        context.runningKnown = true;
    }
    return context.running;
}

const QJsonObject &stateVariables(TaskEngineContext &context)
{
    if (context.typedState)
        return context.typedState->variables;
    if (!context.variablesKnown) {
        context.variables = context.state->value(QLatin1String("variables")).toObject();
        context.variablesKnown = true;
    }
    return context.variables;
}

QJsonObject currentVariables(const TaskEngineContext &context)
{
    return context.typedState ? context.typedState->variables
                              : context.state->value(QLatin1String("variables")).toObject();
}

void setVariable(TaskEngineContext &context, const QString &name, const QJsonValue &value)
{
    if (context.typedState) {
        context.typedState->variables.insert(name, value);
        return;
    }
    QJsonObject variables = context.state->value(QStringLiteral("variables")).toObject();
    context.variables = QJsonObject();
    context.variablesKnown = false;
    variables.insert(name, value);
    context.state->insert(QStringLiteral("variables"), variables);
}

void setStatus(TaskEngineContext &context, const QString &status, const QString &reason)
{
    if (context.typedState) {
        context.typedState->status = status;
        context.typedState->reason = reason;
    } else {
        context.state->insert(QStringLiteral("status"), status);
        context.state->insert(QStringLiteral("reason"), reason);
    }
    context.running = status == QLatin1String("running");
    context.runningKnown = true;
}

QString currentEventId(const TaskEngineContext &context)
{
    return context.typedState ? context.currentTypedId.toString()
                              : context.currentEvent.value(QLatin1String("id")).toString();
}

double currentEventSince(const TaskEngineContext &context)
{
    return context.typedState ? context.currentTypedSince
                              : context.currentEvent.value(QLatin1String("since")).toDouble();
}

void clearCurrentEvent(TaskEngineContext &context)
{
    context.currentEvent = QJsonObject();
    context.currentTypedId = QJsonValue();
    context.currentTypedSince = 0;
}

QJsonObject findZone(const QJsonObject &scene, const QString &zoneId)
{
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("zone")
            && item.value(QStringLiteral("id")).toString() == zoneId)
            return item;
    }
    const QJsonArray regions = scene.value(QStringLiteral("regions")).toArray();
    for (const QJsonValue &value : regions) {
        QJsonObject region = value.toObject();
        const QJsonValue id = region.value(QStringLiteral("id"));
        if (!id.isString() || id.toString() != zoneId)
            continue;
        const QJsonArray rect = region.value(QStringLiteral("rect")).toArray();
        if (region.value(QStringLiteral("rect")).isArray() && rect.size() == 4) {
            region.insert(QStringLiteral("x"), rect.at(0));
            region.insert(QStringLiteral("y"), rect.at(1));
            region.insert(QStringLiteral("width"), rect.at(2));
            region.insert(QStringLiteral("height"), rect.at(3));
        }
        return region;
    }
    return {};
}

QPainterPath zonePath(const QJsonObject &zone)
{
    const QRectF rect(zone.value(QStringLiteral("x")).toDouble(), zone.value(QStringLiteral("y")).toDouble(),
                      zone.value(QStringLiteral("width")).toDouble(),
                      zone.value(QStringLiteral("height")).toDouble());
    QPainterPath path;
    if (zone.value(QStringLiteral("kind")).toString() == QLatin1String("ellipse"))
        path.addEllipse(rect);
    else
        path.addRect(rect);
    return path;
}

QPainterPath defaultRobotOutline(const QJsonObject &robot, double steering, double mechanismAngle)
{
    // Body and mechanism; the world's outline function adds the sensors.
    return polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0));
}

QPainterPath objectShape(const QJsonObject &object, const QString &type,
                         const TaskEngine::RobotOutline &outline, int robotIndex)
{
    const double x = object.value(QStringLiteral("x")).toDouble();
    const double y = object.value(QStringLiteral("y")).toDouble();
    if (type != QLatin1String("robot")) {
        const QJsonValue radiusValue = object.value(QStringLiteral("radius"));
        const double radius = radiusValue.isDouble() ? radiusValue.toDouble()
                                                     : (type == QLatin1String("can") ? 33.0 : 25.0);
        QPainterPath path;
        path.addEllipse(QPointF(x, y), radius, radius);
        return path;
    }

    double steering = 0;
    const QJsonValue carSteering = object.value(QStringLiteral("car")).toObject().value(QStringLiteral("steering"));
    if (carSteering.isDouble()) {
        steering = carSteering.toDouble();
    } else {
        steering = numberOr(robotDrive(object).value(QStringLiteral("initialSteeringAngle")), 0);
    }
    double mechanismAngle = 0;
    if (object.value(QStringLiteral("mechanismAngle")).isDouble())
        mechanismAngle = object.value(QStringLiteral("mechanismAngle")).toDouble();
    else if (object.value(QStringLiteral("mechanismState")).toObject().value(QStringLiteral("angle")).isDouble())
        mechanismAngle = object.value(QStringLiteral("mechanismState")).toObject().value(QStringLiteral("angle")).toDouble();
    else
        mechanismAngle = numberOr(object.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("initialAngle")), 0);

    const QPainterPath local = outline ? outline(object, robotIndex, steering, mechanismAngle)
                                       : defaultRobotOutline(object, steering, mechanismAngle);
    QTransform transform;
    transform.translate(x, y);
    transform.rotate(object.value(QStringLiteral("angle")).toDouble());
    return transform.map(local);
}

double pathArea(const QPainterPath &path)
{
    double area = 0;
    const QList<QPolygonF> polygons = path.toFillPolygons();
    for (const QPolygonF &polygon : polygons) {
        double sum = 0;
        const int n = polygon.size();
        for (int i = 0; i < n; ++i) {
            const QPointF &a = polygon.at(i);
            const QPointF &b = polygon.at((i + 1) % n);
            sum += a.x() * b.y() - b.x() * a.y();
        }
        area += std::fabs(sum / 2);
    }
    return area;
}

namespace {

template <typename Json>
bool sameContainer(const Json &a, const Json &b)
{
    // Both types are a single implicitly shared pointer.
    static_assert(sizeof(Json) == sizeof(void *));
    void *pa = nullptr;
    void *pb = nullptr;
    std::memcpy(&pa, static_cast<const void *>(&a), sizeof pa);
    std::memcpy(&pb, static_cast<const void *>(&b), sizeof pb);
    return pa == pb;
}

struct ZoneIndex
{
    QJsonArray items;
    QJsonArray regions;
    QHash<QString, QPainterPath> zones;
    quint64 generation = 0;
    bool valid = false;
};

// Numbers every zone index ever built, across memos.
std::atomic<quint64> zoneGenerations{0};

} // namespace

bool sharesData(const QJsonObject &a, const QJsonObject &b)
{
    return sameContainer(a, b);
}

bool sharesData(const QJsonArray &a, const QJsonArray &b)
{
    return sameContainer(a, b);
}

QHash<QString, QPainterPath> sceneZones(const QJsonObject &scene, TaskEngine::Memo &memo)
{
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    const QJsonArray regions = scene.value(QStringLiteral("regions")).toArray();
    ZoneIndex &index = memoPart<ZoneIndex>(memo.zones);
    // Zones depend on the scene's items and regions only: kept while both
    // are the same arrays.
    if (index.valid && (sharesData(index.items, items) || index.items == items)
        && (sharesData(index.regions, regions) || index.regions == regions)) {
        index.items = items;
        index.regions = regions;
        return index.zones;
    }
    QHash<QString, QPainterPath> zones;
    // One walk over the scene finds every zone, as findZone would: zone
    // items first, then regions, the first of an id winning.
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("zone"))
            continue;
        const QString id = item.value(QLatin1String("id")).toString();
        if (!zones.contains(id))
            zones.insert(id, zonePath(item));
    }
    for (const QJsonValue &value : regions) {
        const QJsonValue id = value.toObject().value(QLatin1String("id"));
        if (id.isString() && !zones.contains(id.toString()))
            zones.insert(id.toString(), zonePath(findZone(scene, id.toString())));
    }
    index.items = items;
    index.regions = regions;
    index.zones = zones;
    index.generation = ++zoneGenerations;
    index.valid = true;
    return zones;
}

void indexZones(TaskEngineContext &context)
{
    if (context.zonesIndexed)
        return;
    context.zonesIndexed = true;
    const QHash<QString, QPainterPath> zones = sceneZones(*context.scene, *context.memo);
    if (context.zoneCache.isEmpty()) {
        context.zoneCache = zones;
        context.zoneGeneration = memoPart<ZoneIndex>(context.memo->zones).generation;
    } else {
        for (auto it = zones.begin(); it != zones.end(); ++it)
            if (!context.zoneCache.contains(it.key()))
                context.zoneCache.insert(it.key(), it.value());
    }
}

bool isInside(TaskEngineContext &context, const QString &objectId, const QString &zoneId)
{
    if (!context.objects.contains(objectId)) {
        failTask(context, QStringLiteral("Не найден объект задания: ") + objectId);
        return false;
    }
    indexZones(context);
    const auto zone = context.zoneCache.constFind(zoneId);
    if (zone == context.zoneCache.constEnd()) {
        failTask(context, QStringLiteral("Не найдена зона: ") + zoneId);
        return false;
    }
    const QString key = objectId + QLatin1Char('\n') + zoneId;
    const auto known = context.insideCache.constFind(key);
    if (known != context.insideCache.constEnd())
        return known.value();
    const bool inside = measureInside(context, objectId, zone.value());
    context.insideCache.insert(key, inside);
    return inside;
}

bool measureInside(TaskEngineContext &context, const QString &objectId, const QPainterPath &area)
{
    auto cached = context.shapeCache.constFind(objectId);
    if (cached == context.shapeCache.constEnd())
        cached = context.shapeCache.insert(objectId,
                                           objectShape(context.objects.value(objectId), context.types.value(objectId),
                                                       context.outline, context.robotIndex.value(objectId, -1)));
    const QPainterPath &shape = cached.value();
    const QRectF bounds = shape.boundingRect();
    bool inside = false;
    if (!area.boundingRect().intersects(bounds))
        inside = false;
    else if (area.contains(bounds))
        inside = true;
    else // outlines may be made of overlapping polygons: measure their union
        inside = pathArea(shape.intersected(area)) + 1e-5 >= pathArea(shape.simplified()) / 2;
    return inside;
}

QJsonObject bindObject(const QJsonObject &node, const QString &objectId)
{
    QJsonObject bound = node;
    QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
    const QJsonValue current = attrs.value(QStringLiteral("objectId"));
    if (current.isString() && current.toString() == QLatin1String("$object"))
        attrs.insert(QStringLiteral("objectId"), objectId);
    bound.insert(QStringLiteral("attrs"), attrs);
    QJsonArray children;
    const QJsonArray original = node.value(QStringLiteral("children")).toArray();
    for (const QJsonValue &child : original)
        children.append(bindObject(child.toObject(), objectId));
    bound.insert(QStringLiteral("children"), children);
    return bound;
}

QStringList stepObjects(const QJsonObject &scene, const QJsonObject &step)
{
    QStringList result;
    const QString group = step.value(QStringLiteral("group")).toString();
    if (group.isEmpty()) {
        const QJsonArray objects = step.value(QStringLiteral("objects")).toArray();
        for (const QJsonValue &value : objects)
            result.append(value.toString());
        return result;
    }
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    int count = 0;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type != QLatin1String("can") && type != QLatin1String("ball"))
            continue;
        ++count;
        if (type != group)
            continue;
        const QJsonValue id = item.value(QStringLiteral("id"));
        result.append(id.isString() ? id.toString() : QStringLiteral("prop%1").arg(count));
    }
    return result;
}

} // namespace taskengine
} // namespace studio
