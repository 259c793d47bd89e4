/*
 * Builds the working context of one rule-tree step and answers the questions about names, places
 * and state that the step asks of it. The world comes as a JSON snapshot or as typed objects, and
 * loadContext turns either into one list of records, with a registry that maps each name to a
 * place in that list. An inside test goes from name to record, from zone id to outline, then to a
 * comparison of areas, with outlines and answers cached in the context. State functions choose
 * between the typed and the JSON state, so their callers need not. The memo carries the registry
 * and the zone outlines from step to step; both are rebuilt when their inputs change, and
 * generation numbers tell readers that this happened.
 */
#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"
#include "core/JsonRead.h"

#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"

#include <QPolygonF>
#include <QTransform>

#include <array>
#include <atomic>
#include <bit>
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
    // The range is tested before the cast, because converting a double outside the int range is
    // undefined in C++. So 3.0 gives 3, while 3.5 and 1e12 give 0.
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

// The object registry of the last evaluation and what it was made from.
// Objects are named by their place in the evaluation's records: the robots
// in order, then the cans and balls in the items' order (`propItems` holds
// the item index of each).
struct Registry
{
    // Three entries per robot in one flat list: robot i owns entries 3 * i to 3 * i + 2, and the
    // first of them is its object id.
    QStringList robotNames;
    // Holding the arrays themselves keeps their shared data alive, so its address cannot pass to
    // another array and the pointer test of sharesData stays meaningful.
    QJsonArray items;
    QJsonObject aliases;
    // Name to place in the evaluation's records, aliases included.
    QHash<QString, int> objects;
    QHash<QString, QString> types;
    // Holds just the names that still mean a robot once props and aliases have taken theirs.
    QHash<QString, int> robotIndex;
    QStringList itemIds;
    // Runs parallel to propRecords: entry p of both lists describes the same prop.
    QList<int> propItems;
    // The records of the props as their items give them (typed objects
    // then set their places).
    std::vector<ObjectRecord> propRecords;
    // Per robot: the description its steering without a car drive was read
    // from, and that steering.
    QList<QJsonObject> steeringSources;
    // Typed robots' descriptions the names were read from.
    QList<QJsonObject> robotDescriptions;
    // Parallel to steeringSources; the two lists grow together in typedRobot.
    QList<double> steerings;
    quint64 generation = 0;
    // The props' places and radii of the last evaluation, as bits, and
    // the number they were given.
    std::vector<std::array<quint64, 3>> propBits;
    // Zero means that no number was given yet, which makes updatePropsGeneration hand out a new
    // one.
    quint64 propsGeneration = 0;
    bool valid = false;
};

// Numbers every registry ever built, across memos.
std::atomic<quint64> registryGenerations{0};

// A number as a JSON record holds it (no negative zero).
double asStored(double value)
{
    // Typed numbers pass through here so that they match the same numbers read from a snapshot. A
    // negative zero left as it is would differ in its bits from 0 and count as a moved prop.
    return QJsonValue(value).toDouble();
}

// The sign does not matter, so -50 counts as moving, while a power of exactly 0.01 still counts as
// standing. An element that is not a number reads as 0.
bool anyMotorMoving(const QJsonArray &motors)
{
    for (const QJsonValue &motor : motors)
        if (std::fabs(motor.toDouble()) > 0.01)
            return true;
    return false;
}

double defaultRadius(const QString &type)
{
    return type == QLatin1String("can") ? 33.0 : 25.0;
}

// The steering a robot's outline is made for when its record has no car
// steering: the drive's initial angle.
double steeringOf(const QJsonObject &record)
{
    // The live car steering wins over the description's initial angle; a record without a `car`
    // member simply falls through to the latter.
    const QJsonValue carSteering = record.value(QStringLiteral("car")).toObject().value(QStringLiteral("steering"));
    if (carSteering.isDouble())
        return carSteering.toDouble();
    return numberOr(robotDrive(record).value(QStringLiteral("initialSteeringAngle")), 0);
}

// Has to read a robot as objectRecord reads the same robot from a snapshot, or the two forms would
// step differently. The record keeps a pointer to the caller's robot, which must therefore outlive
// the context.
ObjectRecord typedRobot(const TaskEngine::Robot &robot, Registry &kept, qsizetype index)
{
    ObjectRecord r;
    r.typed = true;
    r.robot = &robot;
    r.description = robot.description;
    r.x = asStored(robot.x);
    r.y = asStored(robot.y);
    r.angle = asStored(robot.angle);
    // The threshold is that of anyMotorMoving and has to change together with it.
    for (double power : robot.motors)
        if (std::fabs(power) > 0.01)
            r.moving = true;
    if (robot.steering) {
        r.steering = asStored(*robot.steering);
    } else {
        // Read from the description, once while it stays the same.
        while (kept.steeringSources.size() <= index) {
            // An empty description marks a slot that has not been read yet, so the test below
            // fills it.
            kept.steeringSources.append(QJsonObject());
            kept.steerings.append(0);
        }
        // The test compares pointers, not contents. An equal description held in another container
        // is read again, which costs time but gives the same angle.
        if (kept.steeringSources.at(index).isEmpty()
            || !sharesData(kept.steeringSources.at(index), robot.description)) {
            kept.steeringSources[index] = robot.description;
            kept.steerings[index] = steeringOf(robot.description);
        }
        r.steering = kept.steerings.at(index);
    }
    r.mechanismAngle = asStored(robot.mechanismAngle);
    return r;
}

// `fromItem` is the record objectRecord gives for the prop's item.
ObjectRecord typedProp(const ObjectRecord &fromItem, const TaskEngine::Prop *prop)
{
    ObjectRecord r = fromItem;
    // The JSON moves from `json` to `item`, because objectMember asks `json` for untyped records
    // and `item` for typed props.
    r.item = r.json;
    r.json = QJsonObject();
    r.typed = true;
    r.prop = prop;
    // An item for which the world has no prop keeps the place and radius read from the scene.
    if (prop) {
        r.x = asStored(prop->x);
        r.y = asStored(prop->y);
        // Without a run-time radius the one from the item stays, which may itself be the default
        // for the type.
        if (prop->radius)
            r.radius = asStored(*prop->radius);
    }
    return r;
}

} // namespace

// Surrounding spaces are allowed, so " 12.5 " gives 12.5, but "12,5" is refused. On failure
// `*value` keeps what it held, and a null `value` just asks whether the text is a number.
bool parseNumber(const QString &text, double *value)
{
    // QString::toDouble always reads the C locale, whatever the user's locale.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = d;
    return ok;
}

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. NaN becomes 0.
QJsonValue truncatedNumber(double value)
{
    if (std::isnan(value))
        return QJsonValue(0);
    const double t = std::trunc(value);
    // Exactly representable integers become integer JSON values.
    if (std::fabs(t) <= 9007199254740992.0)
        return QJsonValue(qint64(t));
    // Larger magnitudes and infinities stay doubles, since casting them to qint64 could overflow.
    return QJsonValue(t);
}

// Saturates instead of wrapping: 3e9 gives 2147483647, -3e9 gives -2147483648, and an infinity
// goes to the end on its side. The limits are tested before the cast, which would be undefined
// outside them.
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

// `position` counts from 0 and the made-up name from 1, so the first robot without a sourceId is
// "robot1".
QString robotObjectId(const QJsonObject &robot, int position)
{
    const QString sourceId = robot.value(QStringLiteral("sourceId")).toString();
    if (!sourceId.isEmpty())
        return sourceId;
    return QStringLiteral("robot%1").arg(position + 1);
}

namespace {

// The three names of each robot (its object id, its place and its number):
// the last call's while typed robots have the same descriptions.
QStringList registryRobotNames(Registry &kept, const QJsonObject *snapshot, const TaskEngine::Objects *typedObjects,
                               const QJsonArray &robots, qsizetype robotCount)
{
    // Just one of `snapshot` and `typedObjects` is set; in the typed case `robots` is empty and
    // must not be indexed.
    const auto robotRecord = [&](qsizetype i) {
        return snapshot ? robots.at(i).toObject() : typedObjects->robots.at(i).description;
    };
    // Typed robots whose descriptions are those of the last call keep its names.
    bool sameDescriptions = !snapshot && kept.valid && kept.robotDescriptions.size() == robotCount;
    // Pointer tests again, so this costs one comparison per robot and stops at the first
    // description that differs.
    for (qsizetype i = 0; sameDescriptions && i < robotCount; ++i)
        sameDescriptions = sharesData(kept.robotDescriptions.at(i), typedObjects->robots.at(i).description);
    QStringList robotNames;
    if (sameDescriptions) {
        robotNames = kept.robotNames;
    } else {
        // Snapshot robots are not remembered here, so their names are read anew at each call.
        kept.robotDescriptions.clear();
        for (qsizetype i = 0; i < robotCount; ++i) {
            const QJsonObject robot = robotRecord(i);
            // A second robot with sourceId "left" and id 7 answers to "left", "robot2" and "7".
            // The order matters: loadContext takes the first of each three as the robot's object
            // id.
            robotNames << robotObjectId(robot, int(i)) << QStringLiteral("robot%1").arg(i + 1)
                       << QString::number(wholeId(robot.value(QStringLiteral("id"))));
            if (!snapshot)
                kept.robotDescriptions.append(robot);
        }
    }
    return robotNames;
}

// The names of the robots, the props among the items and the aliases.
Registry freshRegistry(const Registry &kept, const QStringList &robotNames, qsizetype robotCount,
                       const QJsonArray &items, const QJsonObject &aliases)
{
    // Later entries replace earlier ones of the same name, so the order of the walks is a rule:
    // robots, then props, then aliases. Among robots or props that share a name, the last one
    // wins.
    Registry fresh;
    const QString robotType = QStringLiteral("robot");
    for (qsizetype i = 0; i < robotCount; ++i) {
        for (int n = 0; n < 3; ++n) {
            const QString &name = robotNames.at(3 * i + n);
            fresh.objects.insert(name, int(i));
            fresh.types.insert(name, robotType);
            fresh.robotIndex.insert(name, int(i));
        }
    }
    int count = 0;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QJsonObject item = items.at(k).toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type != QLatin1String("can") && type != QLatin1String("ball"))
            continue;
        // Counts cans and balls together, with or without an id, so the number in a made-up name
        // is the prop's place among all props. A can with an id followed by a ball without one
        // makes the ball "prop2". stepObjects must count the same way.
        ++count;
        const QJsonValue id = item.value(QStringLiteral("id"));
        const QString name = id.isString() ? id.toString() : QStringLiteral("prop%1").arg(count);
        // Props follow the robots in the records, so with two robots the first prop gets place 2.
        // The size is read before the append below, which makes it this prop's own index.
        fresh.objects.insert(name, int(robotCount + fresh.propItems.size()));
        fresh.propItems.append(int(k));
        fresh.propRecords.push_back(objectRecord(item, type));
        fresh.types.insert(name, type);
        // A prop that takes a robot's name also ends its robot meaning; otherwise the name would
        // have the type of a prop and the index of a robot.
        fresh.robotIndex.remove(name);
        fresh.itemIds.append(name);
    }
    // QJsonObject keeps its keys sorted, so this walk is in ascending key order.
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        const QString target = it.value().toString();
        // An alias may name another alias whose key sorts before it: with "a" for "can1", "b" for
        // "a" resolves too. A target not registered by then is skipped and adds no name.
        if (!fresh.objects.contains(target))
            continue;
        // All three maps are brought in line with the target, since the alias may replace a name
        // that meant something else.
        fresh.objects.insert(it.key(), fresh.objects.value(target));
        fresh.types.insert(it.key(), fresh.types.value(target));
        if (fresh.robotIndex.contains(target))
            fresh.robotIndex.insert(it.key(), fresh.robotIndex.value(target));
        else
            fresh.robotIndex.remove(it.key());
    }
    fresh.robotNames = robotNames;
    // These three depend on the robots' descriptions, not on items or aliases, so they are carried
    // over. The caller assigns the result over `kept`, which would otherwise lose them.
    fresh.robotDescriptions = kept.robotDescriptions;
    fresh.steeringSources = kept.steeringSources;
    fresh.steerings = kept.steerings;
    // The atomic increment gives a distinct number even when memos are used on different threads.
    fresh.generation = ++registryGenerations;
    // Zero forces a new props number as well, because the same prop index may now mean another
    // object.
    fresh.propsGeneration = 0;
    fresh.valid = true;
    return fresh;
}

// This evaluation's records: the robots', then the props'.
void addRecords(TaskEngineContext &context, Registry &kept, const QJsonObject *snapshot,
                const TaskEngine::Objects *typedObjects, const QJsonArray &robots, qsizetype robotCount,
                const QJsonArray &items)
{
    // The order must match the places stored in the registry: robot i at i, prop p at robotCount +
    // p.
    context.records.reserve(size_t(robotCount + kept.propItems.size()));
    const QString robotType = QStringLiteral("robot");
    for (qsizetype i = 0; i < robotCount; ++i)
        context.records.push_back(snapshot ? objectRecord(robots.at(i).toObject(), robotType)
                                           : typedRobot(typedObjects->robots.at(i), kept, i));
    if (snapshot) {
        // The kept records are current here: props come from the snapshot's own items, so a moved
        // can has already led loadContext to rebuild the registry.
        context.records.insert(context.records.end(), kept.propRecords.begin(), kept.propRecords.end());
    } else {
        // One slot per scene item lets each prop find its run-time place directly. Props with an
        // index outside the items are ignored, and of two that name the same item the later one is
        // used. The pointers lead into the caller's list, which must outlive the context.
        std::vector<const TaskEngine::Prop *> props(size_t(items.size()), nullptr);
        for (const TaskEngine::Prop &prop : typedObjects->props)
            if (prop.itemIndex >= 0 && prop.itemIndex < items.size())
                props[size_t(prop.itemIndex)] = &prop;
        for (size_t p = 0; p < kept.propRecords.size(); ++p)
            context.records.push_back(typedProp(kept.propRecords[p], props[size_t(kept.propItems.at(qsizetype(p)))]));
    }
}

// A new number when any prop's place or radius changed or the registry did.
void updatePropsGeneration(TaskEngineContext &context, Registry &kept, qsizetype robotCount)
{
    // The walk goes on after the first difference, because the stored bits of every prop have to
    // be current for the next call.
    bool sameProps = kept.propsGeneration != 0 && kept.propBits.size() == kept.propRecords.size();
    kept.propBits.resize(kept.propRecords.size());
    for (size_t p = 0; p < kept.propRecords.size(); ++p) {
        const ObjectRecord &r = context.records[size_t(robotCount) + p];
        // Comparing bits makes a NaN equal to itself; compared as doubles it would look changed at
        // each step.
        const std::array<quint64, 3> bits{std::bit_cast<quint64>(r.x), std::bit_cast<quint64>(r.y),
                                          std::bit_cast<quint64>(r.radius)};
        if (kept.propBits[p] != bits) {
            kept.propBits[p] = bits;
            sameProps = false;
        }
    }
    // Drawn from the counter that also numbers registries, so a props number and a registry number
    // do not coincide.
    if (!sameProps)
        kept.propsGeneration = ++registryGenerations;
    context.propsGeneration = kept.propsGeneration;
}

TaskEngineContext loadContext(const QJsonObject &scene, const QJsonObject *snapshot,
                              const TaskEngine::Objects *typedObjects, QJsonObject *jsonState,
                              TaskEngineState *typedState, const TaskEngine::RobotOutline &outline,
                              TaskEngine::Memo *memo)
{
    // Expects one of `snapshot` and `typedObjects` and one of `jsonState` and `typedState`, the
    // other of each pair being null. The context keeps pointers to the scene, the world and the
    // state, so these must live as long as it does.
    TaskEngineContext context;
    if (!memo) {
        // A call without a memo gets one of its own, owned by the context, so the code below need
        // not handle its absence.
        context.ownMemo = TaskEngine::makeMemo();
        memo = context.ownMemo.get();
    }
    context.memo = memo;
    context.call = ++memo->calls;
    context.scene = &scene;
    context.snapshot = snapshot;
    context.typedObjects = typedObjects;
    context.state = jsonState;
    context.typedState = typedState;
    context.task = scene.value(QStringLiteral("task")).toObject();
    // Milliseconds become seconds: a world time of 2500 is 2.5 here.
    context.time =
        (snapshot ? snapshot->value(QStringLiteral("time")).toDouble() : asStored(typedObjects->time)) / 1000.0;
    context.currentEventIndex = -1;
    context.outline = outline;

    // Over typed objects the robot records are their descriptions with the
    // typed members over them, and the items are the scene's.
    const QJsonArray robots = snapshot ? snapshot->value(QStringLiteral("robots")).toArray() : QJsonArray();
    const qsizetype robotCount = snapshot ? robots.size() : typedObjects->robots.size();
    // A reference into the memo, so what is assigned to it below is what the next evaluation
    // finds.
    Registry &kept = memoPart<Registry>(memo->registry);
    const QStringList robotNames = registryRobotNames(kept, snapshot, typedObjects, robots, robotCount);
    // In the snapshot form the items carry the run-time places; over typed objects they are the
    // scene's and the places come from the props.
    const QJsonArray items = (snapshot ? *snapshot : scene).value(QStringLiteral("items")).toArray();
    const QJsonObject aliases = context.task.value(QStringLiteral("aliases")).toObject();

    // The registry depends on the robots only through their names: kept
    // while those, the items and the aliases are the same.
    // An edit that leaves every can and ball as it was keeps it too.
    const auto sameProps = [&] {
        // Applies to an edit recorded in the memo that leads from the kept array to this one. Such
        // an edit keeps the array's length, so the item indexes in propItems still hold.
        const std::vector<qsizetype> *changed = editedItems(*memo, kept.items, items);
        if (!changed)
            return false;
        // Both sides are checked, since an item may have become a can or ball or stopped being
        // one. Moving a zone passes; moving a can does not.
        for (const qsizetype k : *changed)
            if (namedKind(kept.items.at(k).toObject()) == 2 || namedKind(items.at(k).toObject()) == 2)
                return false;
        return true;
    };
    // The tests run from cheap to costly: shared data, then the recorded edit, then a comparison
    // of whole arrays.
    if (!(kept.valid && kept.robotNames == robotNames
          && (sharesData(kept.items, items) || sameProps() || kept.items == items)
          && (sharesData(kept.aliases, aliases) || kept.aliases == aliases))) {
        kept = freshRegistry(kept, robotNames, robotCount, items, aliases);
    }
    // Stored even when the registry was kept, so that an equal array in a new container passes the
    // pointer test next time and the next edit is recognised as starting from it.
    kept.items = items;
    kept.aliases = aliases;
    // Qt containers share their data until written, so these copies are cheap and stay as they are
    // when the memo's registry is rebuilt later.
    context.objects = kept.objects;
    context.types = kept.types;
    context.robotIndex = kept.robotIndex;
    context.itemIds = kept.itemIds;
    context.registryGeneration = kept.generation;
    for (qsizetype i = 0; i < robotCount; ++i)
        context.robotIds.append(robotNames.at(3 * i));

    // Must come after the registry is settled, because it uses its prop lists; the props' number
    // is then worked out from the records added here.
    addRecords(context, kept, snapshot, typedObjects, robots, robotCount, items);
    updatePropsGeneration(context, kept, robotCount);
    return context;
}

} // namespace

// The four overloads differ in which pointers they leave null, and the rest of the code branches
// on just that.
TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                  const TaskEngine::RobotOutline &outline, TaskEngine::Memo *memo)
{
    return loadContext(scene, &snapshot, nullptr, &state, nullptr, outline, memo);
}

TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot, TaskEngineState &state,
                                  const TaskEngine::RobotOutline &outline, TaskEngine::Memo *memo)
{
    return loadContext(scene, &snapshot, nullptr, nullptr, &state, outline, memo);
}

TaskEngineContext loadTaskContext(const QJsonObject &scene, const TaskEngine::Objects &objects, QJsonObject &state,
                                  const TaskEngine::RobotOutline &outline, TaskEngine::Memo *memo)
{
    return loadContext(scene, nullptr, &objects, &state, nullptr, outline, memo);
}

TaskEngineContext loadTaskContext(const QJsonObject &scene, const TaskEngine::Objects &objects, TaskEngineState &state,
                                  const TaskEngine::RobotOutline &outline, TaskEngine::Memo *memo)
{
    return loadContext(scene, nullptr, &objects, nullptr, &state, outline, memo);
}

// Missing members read as 0. What a robot has and a prop lacks, the description, steering and
// mechanism angle, is left at its defaults for a prop.
ObjectRecord objectRecord(const QJsonObject &record, const QString &type)
{
    ObjectRecord r;
    r.json = record;
    r.x = record.value(QStringLiteral("x")).toDouble();
    r.y = record.value(QStringLiteral("y")).toDouble();
    r.angle = record.value(QStringLiteral("angle")).toDouble();
    r.moving = anyMotorMoving(record.value(QStringLiteral("motors")).toArray());
    if (type != QLatin1String("robot")) {
        // A radius that is present but not a number counts as missing and gives way to the default
        // of the type.
        const QJsonValue radiusValue = record.value(QStringLiteral("radius"));
        r.radius = radiusValue.isDouble() ? radiusValue.toDouble() : defaultRadius(type);
        return r;
    }
    // A snapshot robot is its own description, as its record holds the live and the fixed members
    // together.
    r.description = record;
    r.steering = steeringOf(record);
    // Three sources in order of preference: the flat member, the angle in mechanismState, then the
    // description's initial angle. So a robot that has not reported a state yet is drawn in its
    // starting position.
    if (record.value(QStringLiteral("mechanismAngle")).isDouble())
        r.mechanismAngle = record.value(QStringLiteral("mechanismAngle")).toDouble();
    else if (record.value(QStringLiteral("mechanismState")).toObject().value(QStringLiteral("angle")).isDouble())
        r.mechanismAngle =
            record.value(QStringLiteral("mechanismState")).toObject().value(QStringLiteral("angle")).toDouble();
    else
        r.mechanismAngle =
            numberOr(record.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("initialAngle")), 0);
    return r;
}

// Returns null for an unknown name. The pointer leads into context.records and holds as long as
// that vector does not grow.
const ObjectRecord *findObject(const TaskEngineContext &context, const QString &objectId)
{
    const auto found = context.objects.constFind(objectId);
    if (found == context.objects.constEnd() || found.value() < 0 || size_t(found.value()) >= context.records.size())
        return nullptr;
    return &context.records[size_t(found.value())];
}

// The typed members hide those of the same name in the description or item; a name found in
// neither gives an undefined value.
QJsonValue objectMember(const ObjectRecord &object, const QString &name)
{
    if (!object.typed)
        return object.json.value(name);
    if (const TaskEngine::Robot *robot = object.robot) {
        if (name == QLatin1String("x"))
            return robot->x;
        if (name == QLatin1String("y"))
            return robot->y;
        if (name == QLatin1String("angle"))
            return robot->angle;
        if (name == QLatin1String("mechanismAngle"))
            return robot->mechanismAngle;
        if (name == QLatin1String("motors")) {
            // Built even when the robot has no motors, so a typed robot answers with an empty
            // array and not with what its description says.
            QJsonArray motors;
            for (double power : robot->motors)
                motors.append(power);
            return motors;
        }
        // The answer holds the steering alone: other members of a `car` object in the description
        // are hidden while a steering is set.
        if (name == QLatin1String("car") && robot->steering)
            return QJsonObject{{QStringLiteral("steering"), *robot->steering}};
        return robot->description.value(name);
    }
    if (object.prop) {
        if (name == QLatin1String("x"))
            return object.prop->x;
        if (name == QLatin1String("y"))
            return object.prop->y;
        if (name == QLatin1String("radius") && object.prop->radius)
            return *object.prop->radius;
    }
    // Also reached by a typed prop without a run-time place, and for the radius when the world
    // sets none; the scene's item then answers.
    return object.item.value(name);
}

QJsonObject wholeRecord(const ObjectRecord &object)
{
    if (!object.typed)
        return object.json;
    static const QStringList robotMembers{QStringLiteral("x"),
                                          QStringLiteral("y"),
                                          QStringLiteral("angle"),
                                          QStringLiteral("motors"),
                                          QStringLiteral("mechanismAngle"),
                                          QStringLiteral("car")};
    static const QStringList propMembers{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("radius")};
    // Starts from the fixed members and writes the live ones over them through objectMember, so a
    // whole record and a single member cannot disagree.
    QJsonObject whole = object.robot ? object.robot->description : object.item;
    for (const QString &name : object.robot ? robotMembers : propMembers) {
        const QJsonValue value = objectMember(object, name);
        // Inserting an undefined value into a QJsonObject removes the key, so absent members are
        // passed over.
        if (!value.isUndefined())
            whole.insert(name, value);
    }
    return whole;
}

// Records the failure and returns; the caller still has to leave with a result of its own, as
// isInside does with false.
void failTask(TaskEngineContext &context, const QString &reason)
{
    setStatus(context, QStringLiteral("failed"), reason);
}

// The status is read once and then answered from the context. setStatus keeps the cached answer in
// step, so a status written straight into the state would go unnoticed here.
bool isRunning(TaskEngineContext &context)
{
    if (!context.runningKnown) {
        context.running =
            (context.typedState ? context.typedState->status : context.state->value(QLatin1String("status")).toString())
            == QLatin1String("running");
        context.runningKnown = true;
    }
    return context.running;
}

// In the JSON form the reference leads to a cached copy that setVariable empties, so it must not
// be held across a write.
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

// Reads the state itself and returns a copy, which lets it work on a const context without filling
// the cache.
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
    // QJsonObject hands out members by value, so the object has to be taken out, changed and put
    // back.
    QJsonObject variables = context.state->value(QStringLiteral("variables")).toObject();
    // Dropping the cached copy makes the next stateVariables read the new value.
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
    // Done for both forms, so isRunning sees the change within the same step.
    context.running = status == QLatin1String("running");
    context.runningKnown = true;
}

// An id that is not a string gives an empty text in either form.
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

// Both forms are reset, after which the id reads as empty and the start time as 0. The event index
// is left alone.
void clearCurrentEvent(TaskEngineContext &context)
{
    context.currentEvent = QJsonObject();
    context.currentTypedId = QJsonValue();
    context.currentTypedSince = 0;
}

// Zone items go before regions and the first match wins, an order that sceneZones repeats. Returns
// an empty object when nothing matches.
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
        // A copy, so the members added below do not reach the scene.
        QJsonObject region = value.toObject();
        const QJsonValue id = region.value(QStringLiteral("id"));
        if (!id.isString() || id.toString() != zoneId)
            continue;
        const QJsonArray rect = region.value(QStringLiteral("rect")).toArray();
        // A region's rect of [10, 20, 300, 200] becomes x 10, y 20, width 300 and height 200, the
        // form zonePath reads. With any other length the region keeps whatever members it has.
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

// Missing numbers read as 0, and a kind other than "ellipse" gives a rectangle. An ellipse fills
// the same rectangle, touching its sides.
QPainterPath zonePath(const QJsonObject &zone)
{
    const QRectF rect(zone.value(QStringLiteral("x")).toDouble(), zone.value(QStringLiteral("y")).toDouble(),
                      zone.value(QStringLiteral("width")).toDouble(), zone.value(QStringLiteral("height")).toDouble());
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

QPainterPath objectShape(const QJsonObject &object, const QString &type, const TaskEngine::RobotOutline &outline,
                         int robotIndex)
{
    return objectShape(objectRecord(object, type), type, outline, robotIndex);
}

QPainterPath objectShape(const ObjectRecord &object, const QString &type, const TaskEngine::RobotOutline &outline,
                         int robotIndex)
{
    // Cans and balls are circles around their place, so their angle plays no part.
    if (type != QLatin1String("robot")) {
        QPainterPath path;
        path.addEllipse(QPointF(object.x, object.y), object.radius, object.radius);
        return path;
    }
    const QPainterPath local = outline
                                   ? outline(object.description, robotIndex, object.steering, object.mechanismAngle)
                                   : defaultRobotOutline(object.description, object.steering, object.mechanismAngle);
    // Qt applies the last call first: the outline turns about its own origin and is then moved.
    // With the robot at (500, 300) and angle 90, the point (100, 0) goes to (0, 100) and on to
    // (500, 400). The other order would swing the robot around the scene's origin.
    QTransform transform;
    transform.translate(object.x, object.y);
    transform.rotate(object.angle);
    return transform.map(local);
}

// Adds the shoelace area of each fill polygon. The absolute value makes the winding direction
// irrelevant, but polygons that overlap are counted twice, so measureInsideAt passes paths it has
// united first.
double pathArea(const QPainterPath &path)
{
    double area = 0;
    const QList<QPolygonF> polygons = path.toFillPolygons();
    for (const QPolygonF &polygon : polygons) {
        double sum = 0;
        const int n = polygon.size();
        for (int i = 0; i < n; ++i) {
            const QPointF &a = polygon.at(i);
            // The modulo joins the last point to the first; a polygon that already repeats its
            // first point just gains a zero term. A rectangle of 4 by 3 sums to 24 and gives 12.
            const QPointF &b = polygon.at((i + 1) % n);
            sum += a.x() * b.y() - b.x() * a.y();
        }
        area += std::fabs(sum / 2);
    }
    return area;
}

namespace {

// Compares the internal pointers, which Qt does not expose. memcpy reads them without breaking the
// aliasing rules, and the assertion stops the build if the types ever hold more than one pointer.
template <typename Json> bool sameContainer(const Json &a, const Json &b)
{
    // Both types are a single implicitly shared pointer.
    static_assert(sizeof(Json) == sizeof(void *));
    void *pa = nullptr;
    void *pb = nullptr;
    std::memcpy(&pa, static_cast<const void *>(&a), sizeof pa);
    std::memcpy(&pb, static_cast<const void *>(&b), sizeof pb);
    return pa == pb;
}

// Zone outlines together with the arrays they were made from, kept in the memo between
// evaluations.
struct ZoneIndex
{
    QJsonArray items;
    QJsonArray regions;
    QHash<QString, QPainterPath> zones;
    // Changes when the outlines are rebuilt or one is made again, so a reader can tell whether
    // results based on them still hold.
    quint64 generation = 0;
    // The props' places and radii of the last evaluation, as bits, and
    // the number they were given.
    std::vector<std::array<quint64, 3>> propBits;
    quint64 propsGeneration = 0;
    // The place of the first zone item of each id (the one that wins).
    QHash<QString, qsizetype> first;
    bool valid = false;
};

// Numbers every zone index ever built, across memos.
std::atomic<quint64> zoneGenerations{0};

// The zones after an edit the memo describes: items that are zones before
// and after, of the same id, give their outline again when they are the
// first of the id; any other change of a zone reads all items.
bool keptZonesAfterEdit(ZoneIndex &index, const QJsonArray &items, const TaskEngine::Memo &memo)
{
    const std::vector<qsizetype> *changed = editedItems(memo, index.items, items);
    if (!changed)
        return false;
    // The work goes on in a copy, so a return halfway leaves the index as it was for the full
    // rebuild.
    QHash<QString, QPainterPath> zones = index.zones;
    bool moved = false;
    for (const qsizetype k : *changed) {
        const QJsonObject before = index.items.at(k).toObject(), after = items.at(k).toObject();
        const bool wasZone = before.value(QLatin1String("type")).toString() == QLatin1String("zone");
        const bool isZone = after.value(QLatin1String("type")).toString() == QLatin1String("zone");
        if (!wasZone && !isZone)
            continue;
        const QString id = after.value(QLatin1String("id")).toString();
        // A zone that appears, vanishes or changes its id can change which item wins that id, and
        // this walk over the changed items alone cannot settle that.
        if (!wasZone || !isZone || before.value(QLatin1String("id")).toString() != id)
            return false;
        // A later item with an id already taken has no outline in the index, so changing it
        // changes nothing.
        if (index.first.value(id, -1) == k) {
            zones.insert(id, zonePath(after));
            moved = true;
        }
    }
    // Stored even when no zone moved, so the next edit can be matched against this array.
    index.items = items;
    if (moved) {
        index.zones = zones;
        index.generation = ++zoneGenerations;
    }
    return true;
}

} // namespace

// True proves equal contents for the price of one comparison. False proves nothing, so callers
// that need certainty go on to compare with ==.
bool sharesData(const QJsonObject &a, const QJsonObject &b)
{
    return sameContainer(a, b);
}

bool sharesData(const QJsonArray &a, const QJsonArray &b)
{
    return sameContainer(a, b);
}

// Gives the changed places when the memo's recorded edit leads exactly from `kept` to `now`, and
// null otherwise. The pointer leads into the memo and holds until the edit there is replaced.
const std::vector<qsizetype> *editedItems(const TaskEngine::Memo &memo, const QJsonArray &kept, const QJsonArray &now)
{
    const TaskEngine::Memo::ItemsEdit &edit = memo.itemsEdit;
    // Empty arrays may all hold the same null pointer, so an empty `before` would match arrays it
    // has nothing to do with.
    if (edit.before.isEmpty() || !sameContainer(edit.before, kept) || !sameContainer(edit.after, now)
        || kept.size() != now.size())
        return nullptr;
    // Checked for all indexes up front, so callers may use at() on both arrays.
    for (const qsizetype k : edit.changed)
        if (k < 0 || k >= now.size())
            return nullptr;
    return &edit.changed;
}

// Gives 1 for a zone, 2 for a can or ball and 0 for the rest. loadContext looks for 2, the kind
// whose change makes its registry stale.
int namedKind(const QJsonObject &item)
{
    const QString type = item.value(QLatin1String("type")).toString();
    if (type == QLatin1String("zone"))
        return 1;
    return type == QLatin1String("can") || type == QLatin1String("ball") ? 2 : 0;
}

QHash<QString, QPainterPath> sceneZones(const QJsonObject &scene, TaskEngine::Memo &memo)
{
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    const QJsonArray regions = scene.value(QStringLiteral("regions")).toArray();
    ZoneIndex &index = memoPart<ZoneIndex>(memo.zones);
    // Zones depend on the scene's items and regions only: kept while both
    // are the same arrays, or brought up to date after the edit the world
    // names (found before the items are compared whole, item by item).
    const bool sameRegions = index.valid && (sharesData(index.regions, regions) || index.regions == regions);
    if (sameRegions && !sharesData(index.items, items) && keptZonesAfterEdit(index, items, memo))
        return index.zones;
    if (sameRegions && (sharesData(index.items, items) || index.items == items)) {
        // The arrays may be equal but held in new containers; keeping the new ones lets the
        // pointer test succeed next time.
        index.items = items;
        index.regions = regions;
        return index.zones;
    }
    QHash<QString, QPainterPath> zones;
    QHash<QString, qsizetype> first;
    // One walk over the scene finds every zone, as findZone would: zone
    // items first, then regions, the first of an id winning.
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QJsonObject item = items.at(k).toObject();
        if (item.value(QLatin1String("type")).toString() != QLatin1String("zone"))
            continue;
        const QString id = item.value(QLatin1String("id")).toString();
        if (!zones.contains(id)) {
            zones.insert(id, zonePath(item));
            first.insert(id, k);
        }
    }
    for (const QJsonValue &value : regions) {
        const QJsonValue id = value.toObject().value(QLatin1String("id"));
        // An id missing from `zones` belongs to no zone item, so findZone ends at the first region
        // with it and also spreads its rect into the members zonePath needs.
        if (id.isString() && !zones.contains(id.toString()))
            zones.insert(id.toString(), zonePath(findZone(scene, id.toString())));
    }
    index.items = items;
    index.regions = regions;
    index.zones = zones;
    index.first = first;
    index.generation = ++zoneGenerations;
    index.valid = true;
    return zones;
}

// Does its work once per context, so isInside can call it before each lookup.
void indexZones(TaskEngineContext &context)
{
    if (context.zonesIndexed)
        return;
    context.zonesIndexed = true;
    const QHash<QString, QPainterPath> zones = sceneZones(*context.scene, *context.memo);
    // The generation is taken over just when the cache then equals the memo's outlines. A cache
    // that already has entries keeps them over the scene's and does not claim the memo's number.
    if (context.zoneCache.isEmpty()) {
        context.zoneCache = zones;
        context.zoneGeneration = memoPart<ZoneIndex>(context.memo->zones).generation;
    } else {
        for (auto it = zones.begin(); it != zones.end(); ++it)
            if (!context.zoneCache.contains(it.key()))
                context.zoneCache.insert(it.key(), it.value());
    }
}

// An unknown object or zone fails the whole task and does not merely answer false. The object is
// checked first, so its message is the one given when both are unknown.
bool isInside(TaskEngineContext &context, const QString &objectId, const QString &zoneId)
{
    if (!findObject(context, objectId)) {
        failTask(context, Localization::tr("Не найден объект задания: ") + objectId);
        return false;
    }
    indexZones(context);
    const auto zone = context.zoneCache.constFind(zoneId);
    if (zone == context.zoneCache.constEnd()) {
        failTask(context, Localization::tr("Не найдена зона: ") + zoneId);
        return false;
    }
    // The line break keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc".
    const QString key = objectId + QLatin1Char('\n') + zoneId;
    const auto known = context.insideCache.constFind(key);
    if (known != context.insideCache.constEnd())
        return known.value();
    const bool inside = measureInside(context, objectId, zone.value());
    context.insideCache.insert(key, inside);
    return inside;
}

// The name must be registered, which isInside makes sure of beforehand: an unknown one gives place
// -1, which is no index into the records.
bool measureInside(TaskEngineContext &context, const QString &objectId, const QPainterPath &area)
{
    return measureInsideAt(context, context.objects.value(objectId, -1),
                           context.types.value(objectId) == QLatin1String("robot"), area);
}

bool measureInsideAt(TaskEngineContext &context, int place, bool robot, const QPainterPath &area)
{
    const size_t at = size_t(place);
    // The caches get their size at the first measurement, when the records are complete.
    if (context.shapeKnown.size() != context.records.size()) {
        context.shapes.resize(context.records.size());
        context.shapeBounds.resize(context.records.size());
        context.shapeKnown.resize(context.records.size(), 0);
    }
    // The outline does not depend on the zone, so it is made once and serves each zone the object
    // is tested against.
    if (!context.shapeKnown[at]) {
        // Robots are the first records, in the snapshot's order.
        const int robotIndex = robot && place < context.robotIds.size() ? place : -1;
        // An empty type is enough for a prop, because objectShape only asks whether the type is
        // "robot"; the radius is already in the record.
        context.shapes[at] =
            objectShape(context.records[at], robot ? QStringLiteral("robot") : QString(), context.outline, robotIndex);
        context.shapeBounds[at] = context.shapes[at].boundingRect();
        context.shapeKnown[at] = 1;
    }
    const QPainterPath &shape = context.shapes[at];
    const QRectF &bounds = context.shapeBounds[at];
    bool inside = false;
    // Bounding boxes settle the clear cases without costly path work. Otherwise the object is
    // inside when at least half of its area is: a can of radius 33 covers about 3421, so about
    // 1711 must lie in the zone. The small tolerance lets an exact half pass in spite of rounding.
    if (!area.boundingRect().intersects(bounds))
        inside = false;
    else if (area.contains(bounds))
        inside = true;
    else // outlines may be made of overlapping polygons: measure their union
        inside = pathArea(shape.intersected(area)) + 1e-5 >= pathArea(shape.simplified()) / 2;
    return inside;
}

// Returns a copy of the tree with "$object" replaced at every depth, so one pattern can serve many
// objects. Other object ids stay as they are.
QJsonObject bindObject(const QJsonObject &node, const QString &objectId)
{
    QJsonObject bound = node;
    QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
    const QJsonValue current = attrs.value(QStringLiteral("objectId"));
    if (current.isString() && current.toString() == QLatin1String("$object"))
        attrs.insert(QStringLiteral("objectId"), objectId);
    // Written back even when the node had none, so each node of the result has both attrs and
    // children.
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
    // A group takes precedence: when one is given, the step's own list of objects is not read.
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
        // Counted before the group is compared, to give the names freshRegistry gives. For a can,
        // a ball and a can without ids, the group "can" yields "prop1" and "prop3"; counting cans
        // alone would yield "prop2", which is the ball.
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
