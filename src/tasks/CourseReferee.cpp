/*
 * Judges an attempt at a course from a scene and a snapshot, one tick per call. evaluateCourse
 * loads rules, zones and props into a context, then judgeCourse starts the attempt if needed,
 * steps it and builds the result; tennis tasks go to the match judge instead. What lasts between
 * ticks lives in the caller's state object, so the same object has to come back on the next call.
 * The optional CourseCaches only save work: they remember the last scene read, and the loader
 * falls back to a full read when the new one differs too much.
 */
#include "tasks/CourseReferee.h"

#include "core/Localization.h"
#include "tasks/TaskEngineContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace studio {

namespace course::detail {

QJsonObject objectAt(const QJsonObject &object, const QString &key)
{
    return object.value(key).toObject();
}

void setStateEntry(QJsonObject &state, const QString &key, const QString &entry, const QJsonValue &value)
{
    // A number or flag the entry already holds (JSON keeps numbers in one
    // form, so equal bits are an equal entry) is left as it is.
    if (value.isDouble() || value.isBool()) {
        const auto outer = state.constFind(key);
        if (outer != state.constEnd() && outer->isObject()) {
            const QJsonObject known = outer->toObject();
            const auto it = known.constFind(entry);
            if (it != known.constEnd() && it->type() == value.type()
                && (value.isBool() ? it->toBool() == value.toBool()
                                   : std::bit_cast<std::uint64_t>(it->toDouble())
                                         == std::bit_cast<std::uint64_t>(value.toDouble())))
                return;
        }
    }
    // QJsonObject::value returns a copy, so the changed inner object has to be put back under its
    // key. A key that is absent or holds no object starts from an empty one.
    QJsonObject inner = state.value(key).toObject();
    inner.insert(entry, value);
    state.insert(key, inner);
}

QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

int intOr(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2. The range is tested before the
    // cast because converting a double that does not fit into int is undefined behaviour.
    const double v = std::trunc(value.toDouble());
    if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fallback;
    return int(v);
}

// ---- Frame -----------------------------------------------------------------

RulesMemo readRules(const QJsonObject &rules)
{
    RulesMemo memo;
    memo.rules = rules;
    memo.travel = rules.value(QStringLiteral("travel")).toBool();
    memo.rescue = rules.value(QStringLiteral("rescue")).toBool();
    memo.relay = rules.value(QStringLiteral("relay")).toBool();
    memo.car = rules.value(QStringLiteral("car")).toBool();
    memo.line = rules.value(QStringLiteral("line")).toBool();
    memo.relayVersion = rules.value(QStringLiteral("relayVersion"));
    // The version has to be the string "5.3"; the number 5.3 does not match, as QJsonValue
    // compares types too.
    memo.relay53 = memo.relay && memo.relayVersion == QJsonValue(QStringLiteral("5.3"));
    memo.transfer = rectFromArray(objectAt(rules, QStringLiteral("transfer")).value(QStringLiteral("rect")).toArray());
    memo.boundaryWidth = numberOr(rules.value(QStringLiteral("relayBoundaryWidth")), 3);
    memo.limitValue = rules.value(QStringLiteral("limit"));
    memo.limit = numberOr(memo.limitValue, 180);
    memo.maxSize = numberOr(rules.value(QStringLiteral("maxSize")), 40);
    // The running limits fall back in steps. With only maxSize 30 given, both are 30; with
    // maxWidth 25 added, runningMaxSize stays 30 and runningMaxWidth becomes 25.
    memo.runningMaxSize = numberOr(rules.value(QStringLiteral("runningMaxSize")), memo.maxSize);
    memo.runningMaxWidth = numberOr(rules.value(QStringLiteral("runningMaxWidth")),
                                    numberOr(rules.value(QStringLiteral("maxWidth")), memo.runningMaxSize));
    memo.title = rules.value(QStringLiteral("title"));
    memo.seed = rules.value(QStringLiteral("seed"));
    return memo;
}

const RulesMemo &rulesOf(const CourseContext &context)
{
    // The memo holds good while context.rules shares its data with the rules it was read from; a
    // changed copy of the rules leads to a new reading. Keep the returned reference only as long
    // as context.rules stays as it is.
    if (!context.rulesMemo || !taskengine::sharesData(context.rulesMemo->rules, context.rules))
        context.rulesMemo = context.caches ? context.caches->rulesMemo(context.rules)
                                           : std::make_shared<const RulesMemo>(readRules(context.rules));
    return *context.rulesMemo;
}

bool isCourseType(const QString &type)
{
    static const QStringList types{QStringLiteral("travelJunior"), QStringLiteral("travelSenior"),
                                   QStringLiteral("relay"),        QStringLiteral("rescue"),
                                   QStringLiteral("rallyCircle"),  QStringLiteral("rallyEight"),
                                   QStringLiteral("rallyHard"),    QStringLiteral("rallyExtreme")};
    return types.contains(type);
}

// A prop's name: its id when that is a string, else "prop" and its number
// among the props.
QString propName(const QJsonObject &item, int number)
{
    // An empty id is still a string and is taken as the name; only an id of another type, or none,
    // leads to the number.
    const QJsonValue id = item.value(QStringLiteral("id"));
    return id.isString() ? id.toString() : QStringLiteral("prop%1").arg(number);
}

// The last slot of each name is the one a map of the props holds.
static void markShownProps(std::vector<CourseCaches::SceneData::PropSlot> &places)
{
    QSet<QString> seen;
    // Walking backwards makes the first sighting of a name its last slot: for the names a, b, a
    // the flags become false, true, true.
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        it->shown = !seen.contains(it->name);
        seen.insert(it->name);
    }
}

CourseContext loadCourseContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                CourseCaches *caches)
{
    return loadCourseContext(scene, RefereeSnapshot::fromJson(snapshot), state, caches);
}

CourseContext loadCourseContext(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &state,
                                CourseCaches *caches)
{
    CourseContext context{scene, state, {}, {}, 0, {}, {}, {}, FootprintMemo(caches), {}, caches, {}};
    // A snapshot time of 2500 becomes 2.5, the scale in which the limit and the summed standing
    // times are kept.
    context.time = snapshot.time / 1000;
    context.robots = snapshot.robots;
    const QJsonArray &items = snapshot.items;
    // The cached rules were stored after the zone bindings had been applied, so a context filled
    // from here needs no call to readCourseZones.
    const auto fromCache = [&context](const CourseCaches::SceneData &known) {
        context.rules = known.rules;
        context.type = text(context.rules.value(QStringLiteral("type")));
        context.zones = known.zones;
        context.zoneShapes = known.shapes;
    };
    if (caches) {
        // The lookups go from cheap to costly: the very same items, then the same scene with moved
        // props, then listed edits of props and zones. Only when all three decline are the items
        // read one by one.
        const CourseCaches::SceneData *known = caches->sameItems(scene, items);
        if (!known)
            known = caches->movedProps(scene, snapshot);
        if (known) {
            fromCache(*known);
            context.props = known->props;
            return context;
        }
        bool zonesChanged = false;
        if (CourseCaches::SceneData *edited = caches->editedItems(scene, snapshot, zonesChanged)) {
            // At this point the entry already holds the new zone items but still the old rules,
            // zones and shapes. They must be refreshed before fromCache copies them, or the
            // context would judge against the zones as they were.
            if (zonesChanged) {
                readCourseZones(context, edited->zoneItems);
                edited->rules = context.rules;
                edited->zones = context.zones;
                edited->shapes = context.zoneShapes;
            }
            fromCache(*edited);
            context.props = edited->props;
            return context;
        }
    }
    // Balls and cans share one count from 1, and other items do not advance it: a can, a zone and
    // a ball without ids give prop1 and prop2. movedProps and editedItems work out the number
    // again from the slot position, so the count must stay in step with propSlots.
    int propNumber = 0;
    QList<QJsonObject> zoneItems;
    std::vector<qsizetype> zoneIndices;
    std::vector<CourseCaches::SceneData::PropSlot> propSlots;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("zone")) {
            zoneItems.append(item);
            zoneIndices.push_back(i);
        } else if (type == QLatin1String("ball") || type == QLatin1String("can")) {
            ++propNumber;
            const QString name = propName(item, propNumber);
            // A later prop of the same name replaces the earlier one in the map, while propSlots
            // keeps a slot for both.
            context.props.insert(name, item);
            propSlots.push_back({i, name, false});
        }
    }
    markShownProps(propSlots);
    if (caches) {
        // The scene may equal the cached one by value though its arrays are new. Rules, zones and
        // shapes are then reused, and the new items array is stored so that the next call can be
        // recognised by shared data.
        if (CourseCaches::SceneData *known = caches->sceneData(scene, zoneItems)) {
            fromCache(*known);
            known->items = items;
            known->props = context.props;
            known->propSlots = std::move(propSlots);
            known->zoneIndices = std::move(zoneIndices);
            return context;
        }
    }
    readCourseZones(context, zoneItems);
    if (caches)
        caches->setSceneData({scene, zoneItems, context.rules, context.zones, context.zoneShapes, items, context.props,
                              std::move(propSlots), std::move(zoneIndices)});
    return context;
}

// Fills rules, zones, type and shapes from the scene. The zones have to be in the map before
// applyZoneBindings runs, because the bindings name them by id. Zones with the same id replace one
// another, and a zone whose id is not a string is filed under the empty name.
void readCourseZones(CourseContext &context, const QList<QJsonObject> &zoneItems)
{
    const QJsonObject &scene = context.scene;
    context.rules = scene.value(QStringLiteral("courseRules")).toObject();
    // Rules under "task" and "course" count only when "courseRules" is absent or empty; the two
    // sources are not merged.
    if (context.rules.isEmpty())
        context.rules = objectAt(scene, QStringLiteral("task")).value(QStringLiteral("course")).toObject();
    context.zones.clear();
    context.zoneShapes.clear();
    for (const QJsonObject &item : zoneItems)
        context.zones.insert(text(item.value(QStringLiteral("id"))), item);
    applyZoneBindings(context);
    context.type = text(context.rules.value(QStringLiteral("type")));
    for (auto it = context.zones.constBegin(); it != context.zones.constEnd(); ++it)
        context.zoneShapes.insert(it.key(), zoneShape(it.value()));
}

void setCourseStatus(CourseContext &context, const QString &status, const QString &reason)
{
    context.state.insert(QStringLiteral("status"), status);
    context.state.insert(QStringLiteral("reason"), reason);
}

void failCourse(CourseContext &context, const QString &reason)
{
    setCourseStatus(context, QStringLiteral("failed"), reason);
}

QJsonObject courseVariables(const CourseContext &context)
{
    return objectAt(context.state, QStringLiteral("variables"));
}

double courseVariable(const CourseContext &context, const QString &name, double fallback)
{
    return numberOr(courseVariables(context).value(name), fallback);
}

void setCourseVariable(CourseContext &context, const QString &name, const QJsonValue &value)
{
    setStateEntry(context.state, QStringLiteral("variables"), name, value);
}

bool isCourseEventDone(const CourseContext &context, const QString &id)
{
    return objectAt(context.state, QStringLiteral("done")).value(id).toBool();
}

void markCourseEventDone(CourseContext &context, const QString &id)
{
    setStateEntry(context.state, QStringLiteral("done"), id, true);
}

void addCourseMessage(CourseContext &context, const QString &message)
{
    QJsonArray messages = context.state.value(QStringLiteral("messages")).toArray();
    messages.append(QJsonObject{{QStringLiteral("time"), context.time}, {QStringLiteral("text"), message}});
    // Bounds the state that is carried from tick to tick: the 101st message pushes out the oldest.
    while (messages.size() > 100)
        messages.removeFirst();
    context.state.insert(QStringLiteral("messages"), messages);
}

// Scores an event at most once per attempt and tells whether it did so now. The points and the
// penalty are added to the running totals: a total of 20 and 10 new points give 30. The penalty
// later enters the result in stepCourse.
bool awardCourseEvent(CourseContext &context, const QString &id, const QString &message, double points, double penalty)
{
    if (isCourseEventDone(context, id))
        return false;
    markCourseEventDone(context, id);
    setCourseVariable(context, kPoints, courseVariable(context, kPoints, 0) + points);
    setCourseVariable(context, kPenalty, courseVariable(context, kPenalty, 0) + penalty);
    QJsonArray events = context.state.value(QStringLiteral("events")).toArray();
    events.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("time"), context.time}});
    // Dropping old events does not let them score again, since repeats are caught through "done",
    // which is not shortened.
    while (events.size() > 200)
        events.removeFirst();
    context.state.insert(QStringLiteral("events"), events);
    addCourseMessage(context, message);
    return true;
}

// Runs one tick and returns the result. An unknown course type gives an empty object and leaves
// the state alone. An attempt that is no longer running is not stepped, but its result is still
// built from the saved state.
QJsonObject judgeCourse(CourseContext &context)
{
    if (!isCourseType(context.type))
        return {};
    // A clock that runs backwards means a new attempt: with 12.5 saved and 0 arriving, the state
    // is started afresh. If the start checks pass, the same call goes on to step the attempt.
    if (!context.state.value(QStringLiteral("initialized")).toBool()
        || context.state.value(QStringLiteral("time")).toDouble() > context.time)
        startCourseAttempt(context);
    if (context.state.value(QStringLiteral("status")).toString() == QLatin1String("running")) {
        if (isRelay53(context) && context.state.value(QStringLiteral("relayOperatorStop")).toBool()) {
            relayDeparture(context, Localization::tr("Попытка завершена досрочно."), true);
            // stepCourse is skipped on this path, so the result is set here, to the full time
            // limit and not to the elapsed time.
            setCourseVariable(context, kResult, rulesOf(context).limit);
        } else {
            stepCourse(context);
        }
    }
    return buildCourseResult(context);
}

// ---- Start and tick --------------------------------------------------------

void applyZoneBindings(CourseContext &context)
{
    // Replaces geometry in the rules by that of the zones bound to it. The writes go to the
    // context's rules; the scene keeps its own, since QJsonObject copies on write.
    const QJsonObject bindings = objectAt(context.rules, QStringLiteral("zoneBindings"));
    if (bindings.isEmpty())
        return;
    QJsonObject &rules = context.rules;
    const auto existing = [&context](const QJsonValue &value) {
        return value.isString() && context.zones.contains(value.toString());
    };
    // For these two any string binding replaces the rule. The ring, transfer, stop and evacuation
    // entries below are replaced only if the named zone exists, and otherwise keep the value from
    // the rules.
    for (const QString &key : {QStringLiteral("home"), QStringLiteral("finish")}) {
        const QJsonValue value = bindings.value(key);
        if (value.isString())
            rules.insert(key, zoneCircle(context, value.toString()));
    }
    if (bindings.value(QStringLiteral("stages")).isArray()) {
        QJsonArray stages;
        // A stage that is not bound by a string keeps its place as an empty array, so that later
        // stages keep their index: bindings A, null, B still leave B at index 2.
        for (const QJsonValue &value : bindings.value(QStringLiteral("stages")).toArray())
            stages.append(value.isString() ? zoneCircle(context, value.toString()) : QJsonArray());
        rules.insert(QStringLiteral("stages"), stages);
    }
    if (existing(bindings.value(QStringLiteral("ring")))) {
        const QRectF r = zoneRect(context.zones.value(bindings.value(QStringLiteral("ring")).toString()));
        // Half the shorter side keeps the circle within the zone: a zone of 100 by 80 gives a
        // radius of 40.
        rules.insert(QStringLiteral("ring"),
                     QJsonObject{{QStringLiteral("cx"), r.center().x()},
                                 {QStringLiteral("cy"), r.center().y()},
                                 {QStringLiteral("radius"), std::min(r.width(), r.height()) / 2}});
    }
    if (existing(bindings.value(QStringLiteral("transfer")))) {
        const QRectF r = zoneRect(context.zones.value(bindings.value(QStringLiteral("transfer")).toString()));
        // The object is read first and only its rect replaced, so other settings of the transfer
        // survive the binding.
        QJsonObject transfer = objectAt(rules, QStringLiteral("transfer"));
        transfer.insert(QStringLiteral("rect"), rectToArray(r));
        rules.insert(QStringLiteral("transfer"), transfer);
    }
    if (existing(bindings.value(QStringLiteral("stop")))) {
        const QRectF r = zoneRect(context.zones.value(bindings.value(QStringLiteral("stop")).toString()));
        QJsonObject stop = objectAt(rules, QStringLiteral("stop"));
        stop.insert(QStringLiteral("point"), QJsonArray{r.center().x(), r.center().y()});
        // The width is stored whole but the height halved: a zone 30 wide and 20 high gives width
        // 30 and half 10.
        stop.insert(QStringLiteral("width"), r.width());
        stop.insert(QStringLiteral("half"), r.height() / 2);
        rules.insert(QStringLiteral("stop"), stop);
    }
    if (bindings.value(QStringLiteral("detours")).isArray()) {
        // Bindings to zones that do not exist are dropped here, so the list may be shorter than
        // the bindings, unlike the stages.
        QJsonArray detours;
        for (const QJsonValue &value : bindings.value(QStringLiteral("detours")).toArray())
            if (existing(value))
                detours.append(rectToArray(zoneRect(context.zones.value(value.toString()))));
        rules.insert(QStringLiteral("detours"), detours);
    }
    const std::pair<QString, QString> evacuation[] = {{QStringLiteral("liveZone"), QStringLiteral("liveTriangle")},
                                                      {QStringLiteral("deadZone"), QStringLiteral("deadTriangle")}};
    for (const auto &[zoneKey, triangleKey] : evacuation) {
        if (!existing(bindings.value(zoneKey)))
            continue;
        // The old rectangle has to be read before the zone entry is overwritten at the end of the
        // loop, as the triangle is scaled from the old rectangle to the new one. A corner at x 5
        // in a zone from 0 to 10 moves to x 110 in a zone from 100 to 120. The lower bound of
        // 0.001 avoids a division by zero for a zone without extent.
        const QRectF old = rectFromArray(rules.value(zoneKey).toArray());
        const QRectF now = zoneRect(context.zones.value(bindings.value(zoneKey).toString()));
        QJsonArray triangle;
        for (const QJsonValue &value : rules.value(triangleKey).toArray()) {
            const QPointF p = pointFromPair(value.toArray());
            triangle.append(QJsonArray{now.left() + now.width() * (p.x() - old.left()) / std::max(0.001, old.width()),
                                       now.top() + now.height() * (p.y() - old.top()) / std::max(0.001, old.height())});
        }
        if (!triangle.isEmpty())
            rules.insert(triangleKey, triangle);
        rules.insert(zoneKey, rectToArray(now));
    }
}

// The engine state of an attempt not yet begun.
static QJsonObject freshCourseState()
{
    QJsonObject state;
    // This flag keeps judgeCourse from starting the attempt again on the next tick. The time of 0
    // below makes the first step measure its dt from the beginning of the clock.
    state.insert(QStringLiteral("initialized"), true);
    state.insert(QStringLiteral("time"), 0);
    state.insert(QStringLiteral("status"), QStringLiteral("running"));
    state.insert(QStringLiteral("reason"), QString());
    state.insert(QStringLiteral("stage"), 0);
    state.insert(QStringLiteral("done"), QJsonObject());
    state.insert(QStringLiteral("messages"), QJsonArray());
    state.insert(QStringLiteral("events"), QJsonArray());
    state.insert(QStringLiteral("variables"), QJsonObject{{kPoints, 0}, {kPenalty, 0}, {kStage, 0}, {kLaps, 0}});
    state.insert(QStringLiteral("previous"), QJsonObject());
    state.insert(QStringLiteral("stationary"), QJsonObject());
    state.insert(QStringLiteral("route"), QJsonObject());
    state.insert(QStringLiteral("offline"), QJsonObject());
    state.insert(QStringLiteral("returnStage"), 0);
    return state;
}

// Fails the attempt when a robot's footprint exceeds the rules' size.
static bool robotsWithinSize(CourseContext &context)
{
    const QJsonObject &rules = context.rules;
    const double maxSize = numberOr(rules.value(QStringLiteral("maxSize")), 40);
    const double maxWidth = numberOr(rules.value(QStringLiteral("maxWidth")), maxSize);
    const bool strict = rules.value(QStringLiteral("strictSize")).toBool();
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        const QRectF box = context.footprints.local(robot).boundingRect();
        // A strict limit must not even be reached, a plain one may be. With a limit of 40, a box
        // of exactly 40 fails when strict and passes otherwise; the 1e-6 keeps rounding from
        // deciding the plain case.
        const bool tooLarge = strict ? (box.width() >= maxSize - 1e-6 || box.height() >= maxWidth - 1e-6)
                                     : (box.width() > maxSize + 1e-6 || box.height() > maxWidth + 1e-6);
        if (tooLarge) {
            failCourse(context,
                       Localization::tr("Габариты робота с датчиками и неподвижными клешнями превышают ограничения."));
            return false;
        }
    }
    return true;
}

// The relay start: both robots across the transfer line inside its band,
// the baton on one of the zone's two marks.
static void checkRelay53Start(CourseContext &context)
{
    const QJsonObject &rules = context.rules;
    const QRectF transfer = transferRect(context);
    const QRectF band = transferBand(context);
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        const QRectF box = context.footprints.placed(robot).boundingRect();
        const bool inside = box.left() >= band.left() && box.right() <= band.right() && box.top() >= band.top()
                            && box.bottom() <= band.bottom();
        const double middle = transfer.center().y();
        // Lying inside the band is not enough: the box must also reach the middle line. With the
        // middle at 50, a box from 45 to 55 passes and one from 51 to 60 fails.
        if (!inside || !(box.top() <= middle && middle <= box.bottom())) {
            failCourse(context,
                       Localization::tr("Оба робота должны стоять целиком внутри зоны передачи, вдоль линии."));
            return;
        }
    }
    const double w = numberOr(rules.value(QStringLiteral("relayBoundaryWidth")), 3);
    const auto baton = context.props.constFind(text(rules.value(QStringLiteral("baton"))));
    // The marks lie on the middle line, half a boundary width in from each end: a transfer from
    // 100 to 200 with width 3 has them at 101.5 and 198.5.
    const QPointF first(transfer.left() + w / 2, transfer.center().y());
    const QPointF second(transfer.right() - w / 2, transfer.center().y());
    bool placed = false;
    if (baton != context.props.constEnd()) {
        const QPointF p = coursePoint(*baton);
        // The baton's point has to be less than 1 unit from a mark. A baton that is not among the
        // props leaves placed false and fails the start in the same way.
        placed = QLineF(p, first).length() < 1 || QLineF(p, second).length() < 1;
    }
    if (!placed)
        failCourse(context, Localization::tr("Поставь эстафетную палочку на одну из двух отметок зоны передачи."));
    else
        setCourseVariable(context, QStringLiteral("Сходы"), 0);
}

// Each robot wholly in its start zone and, in a relay, both in the transfer zone.
static void checkStartZones(CourseContext &context, bool relay)
{
    const QJsonObject bindings = objectAt(context.rules, QStringLiteral("zoneBindings"));
    const QJsonArray starts = bindings.value(QStringLiteral("starts")).toArray();
    // Robots and start zones are paired by position. If one list is longer, its surplus is not
    // checked.
    for (qsizetype i = 0; i < context.robots.size() && i < starts.size(); ++i) {
        // The threshold just under 1 allows for rounding in the computed coverage of a robot that
        // stands wholly inside.
        if (zoneCoverage(context, text(arrayValueAt(starts, i)), context.robots.at(i)) < 0.99999) {
            failCourse(context, Localization::tr("Робот должен полностью находиться в своей зоне старта."));
            return;
        }
    }
    const QString transferZone = text(bindings.value(QStringLiteral("transfer")));
    if (relay && !transferZone.isEmpty()) {
        for (const RefereeRobot &robot : std::as_const(context.robots)) {
            if (zoneCoverage(context, transferZone, robot) < 0.99999) {
                failCourse(context, Localization::tr("Оба робота должны полностью находиться в зоне передачи."));
                return;
            }
        }
    }
}

// Replaces the whole state, so points, done events and messages of an earlier attempt are gone,
// then checks the start. Each failed check returns at once, which keeps the first reason found
// from being overwritten by a later one.
void startCourseAttempt(CourseContext &context)
{
    context.state = freshCourseState();
    // The poses are saved before the checks, so the first step has something to compare with. As
    // that step can follow in the same call with the same poses, the robots then count as standing
    // still.
    QJsonObject previous;
    for (const RefereeRobot &robot : std::as_const(context.robots))
        previous.insert(context.footprints.key(robot), context.footprints.poseArray(robot));
    context.state.insert(QStringLiteral("previous"), previous);

    if (context.robots.isEmpty()) {
        failCourse(context, Localization::tr("На поле отсутствует робот."));
        return;
    }
    if (!robotsWithinSize(context))
        return;
    const bool relay = context.rules.value(QStringLiteral("relay")).toBool();
    // Tested before the relay's own checks, which look at each robot present but do not count
    // them.
    if (relay && context.robots.size() != 2) {
        failCourse(context, Localization::tr("В этом виде нужны два робота."));
        return;
    }
    if (isRelay53(context)) {
        checkRelay53Start(context);
        return;
    }
    checkStartZones(context, relay);
}

bool isRobotStationary(const CourseContext &context, const RefereeRobot &robot, double dt)
{
    const QJsonArray p =
        objectAt(context.state, QStringLiteral("previous")).value(context.footprints.key(robot)).toArray();
    const double raw = context.footprints.pose(robot).radians - arrayValueAt(p, 2).toDouble();
    // Brings the difference into the range from -pi to pi, so that crossing the seam is not taken
    // for a full turn: from 3.13 to -3.13 the raw value is -6.26, the real turn about 0.023.
    const double turn = std::atan2(std::sin(raw), std::cos(raw));
    const QPointF from = pointFromPair(p);
    const QPointF to = context.footprints.point(robot);
    const double move = vectorLength(to.x() - from.x(), to.y() - from.y());
    // The bounds are speeds, not distances: at a dt of 0.02 the robot may move less than 0.0006
    // and turn less than 0.00006. The floor under dt avoids dividing by zero; with a dt of 0
    // nearly any change of pose counts as motion.
    return move / std::max(1e-9, dt) < 0.03 && std::fabs(turn) / std::max(1e-9, dt) < 0.003;
}

double stationarySeconds(const CourseContext &context, const QString &key)
{
    return objectAt(context.state, QStringLiteral("stationary")).value(key).toDouble();
}

int courseStage(const CourseContext &context)
{
    return intOr(context.state.value(QStringLiteral("stage")), 0);
}

void advanceRoute(CourseContext &context, const RefereeRobot &robot, const QJsonArray &route)
{
    const QString key = context.footprints.key(robot);
    // The saved index is the number of route points already passed. A negative one is raised to 0
    // so that it can be used as an index.
    qsizetype i = std::max(0, intOr(objectAt(context.state, QStringLiteral("route")).value(key), 0));
    const QPointF p = context.footprints.point(robot);
    // Points are taken strictly in order, and several may fall in one tick if their circles
    // overlap. The index does not go back when the robot leaves a circle; an index equal to the
    // route's size means the route is complete.
    while (i < route.size() && insideCircle(p, arrayValueAt(route, i).toArray()))
        ++i;
    setStateEntry(context.state, QStringLiteral("route"), key, double(i));
}

void checkLineDeparture(CourseContext &context, const RefereeRobot &robot, double dt)
{
    if (!rulesOf(context).line)
        return;
    const double d =
        polylineDistance(context.rules.value(QStringLiteral("centerline")).toArray(), context.footprints.point(robot));
    const double r = context.footprints.radius(robot);
    // Measured from the robot's point, with its radius allowed for: a radius of 10 and the default
    // line width of 5 put the robot off the line beyond 12.5.
    const bool off = d > r + numberOr(context.rules.value(QStringLiteral("lineWidth")), 5) / 2;
    const QString key = context.footprints.key(robot);
    // Only unbroken time off the line counts. One tick back on it resets the sum to 0, and exactly
    // 5 is still allowed.
    const double seconds = off ? objectAt(context.state, QStringLiteral("offline")).value(key).toDouble() + dt : 0;
    setStateEntry(context.state, QStringLiteral("offline"), key, seconds);
    if (seconds > 5)
        failCourse(context, Localization::tr("Робот сошёл с линии за допустимые пределы."));
}

// Advances a running attempt by one tick: standing times and mechanism size first, then the judge
// for the kind of course, then the time limit, and last the values saved for the next tick.
void stepCourse(CourseContext &context)
{
    const double now = context.time;
    // Two calls with the same time give a dt of 0, so the summed times do not grow.
    const double dt = std::max(0.0, now - context.state.value(QStringLiteral("time")).toDouble());

    const RulesMemo &facts = rulesOf(context);
    const double runningMaxSize = facts.runningMaxSize;
    const double runningMaxWidth = facts.runningMaxWidth;
    QJsonObject stationary = objectAt(context.state, QStringLiteral("stationary"));
    for (const RefereeRobot &robot : std::as_const(context.robots)) {
        const QString key = context.footprints.key(robot);
        // Standing time adds up over ticks and drops to 0 with the first tick in motion. The sums
        // are gathered in a local copy, which must be stored before the judges run so that
        // stationarySeconds gives them this tick's value.
        stationary.insert(key, isRobotStationary(context, robot, dt) ? stationary.value(key).toDouble() + dt : 0.0);
        const QJsonObject mechanism = objectAt(robot.description(), QStringLiteral("mechanism"));
        // Only a mechanism that can move changes the size during the run, so robots with a fixed
        // one or none are left to the check at the start.
        if (!mechanism.isEmpty() && mechanism.value(QStringLiteral("type")).toString() != QLatin1String("fixed")) {
            const QRectF box = context.footprints.local(robot).boundingRect();
            if (box.width() > runningMaxSize + 1e-6 || box.height() > runningMaxWidth + 1e-6) {
                failCourse(context, Localization::tr("Механизм вышел за допустимый габарит робота."));
                return;
            }
        }
    }
    context.state.insert(QStringLiteral("stationary"), stationary);

    // A tick without robots (removed after the start) has no robot to judge:
    // only the clock and the limit run.
    if (!context.robots.isEmpty()) {
        const RefereeRobot &first = context.robots.at(0);
        // The order decides when the rules set several flags: car comes before travel, travel
        // before rescue, rescue before relay. The first three judge only the first robot, while
        // the relay judge gets the whole context.
        if (facts.car)
            judgeCarRally(context, first, dt);
        else if (facts.travel)
            judgeTravelCourse(context, first);
        else if (facts.rescue)
            judgeRescueCourse(context, first);
        else if (facts.relay && !context.state.value(QStringLiteral("relayRestartRequired")).toBool())
            judgeRelay(context, dt);
    }

    const double elapsed = isRelay53(context) ? relayElapsed(context) : now;
    // The status is read again because a judge may have ended the attempt in this tick; its
    // outcome and reason must not be replaced by the timeout. Reaching the limit exactly already
    // counts as time out.
    if (context.state.value(QStringLiteral("status")).toString() == QLatin1String("running")
        && facts.limit <= elapsed) {
        // Running out of time means something different for each kind: a relay ends in success, a
        // rescue as incomplete with its partial result, and the others fail.
        if (facts.relay) {
            context.state.remove(QStringLiteral("relayRestartRequired"));
            setCourseStatus(context, QStringLiteral("success"), Localization::tr("Время эстафеты истекло."));
        } else if (facts.rescue) {
            setCourseStatus(context, QStringLiteral("incomplete"),
                            Localization::tr("Время попытки истекло. Сохранён частичный результат."));
        } else {
            failCourse(context, Localization::tr("Превышено время попытки."));
        }
    }

    setCourseVariable(context, kStage, courseStage(context));
    // Time and penalty add up to the result: 95.5 elapsed with a penalty of 10 gives 105.5. It is
    // computed anew on each tick, so a later penalty is not added twice.
    setCourseVariable(context, kResult, courseVariable(context, kPenalty, 0) + elapsed);

    // The poses are replaced only now, as isRobotStationary compared against the old ones above.
    ObjectWriter previous(context.caches, QStringLiteral("previous"));
    for (const RefereeRobot &robot : std::as_const(context.robots))
        previous.insert(context.footprints.key(robot), context.footprints.poseArray(robot));
    context.state.insert(QStringLiteral("previous"), previous.take());
    ObjectWriter previousProps(context.caches, QStringLiteral("previousProps"));
    // A QMap is walked in key order, so the writer meets the same keys at the same positions on
    // each tick and can keep the points that did not move.
    for (auto it = context.props.constBegin(); it != context.props.constEnd(); ++it) {
        const QPointF p = coursePoint(it.value());
        previousProps.insertPoint(it.key(), p.x(), p.y());
    }
    context.state.insert(QStringLiteral("previousProps"), previousProps.take());
    context.state.insert(QStringLiteral("time"), now);
}

} // namespace course::detail

std::shared_ptr<const course::detail::LocalFootprint> CourseCaches::footprint(const RefereeRobot &robot)
{
    using namespace course::detail;
    for (const std::optional<FootprintEntry> &entry : m_footprints)
        if (entry && entry->robot.sameShape(robot))
            return entry->footprint;
    // No entry has the robot's shape, so the slots are overwritten in turn, the oldest first. The
    // shared pointer keeps a replaced footprint alive for callers that still hold it.
    std::optional<FootprintEntry> &slot = m_footprints[m_next];
    m_next = (m_next + 1) % m_footprints.size();
    slot = FootprintEntry{robot, makeLocalFootprint(robot.record())};
    return slot->footprint;
}

std::shared_ptr<const course::detail::RulesMemo> CourseCaches::rulesMemo(const QJsonObject &rules)
{
    // A new memo is put in place of the old one and not written into it, so a context that still
    // holds the old pointer keeps the values it was given.
    if (!m_rules || !taskengine::sharesData(m_rules->rules, rules))
        m_rules = std::make_shared<const course::detail::RulesMemo>(course::detail::readRules(rules));
    return m_rules;
}

CourseCaches::Check &CourseCaches::check(qsizetype index)
{
    // Grows the list up to the index asked for, with blank entries in between. The index must not
    // be negative, and a later call that grows the list may invalidate the returned reference.
    while (m_checks.size() <= index)
        m_checks.append(Check{});
    return m_checks[index];
}

// Whether two scenes hold the same course: equal in every key but the
// robots, which the rules, zones and props are not read from. The items
// must be the very array, or with `itemsByValue` an equal one, or with
// `itemsRead` false anything (the caller reads them).
static bool sameCourseScene(const QJsonObject &a, const QJsonObject &b, bool itemsByValue, bool itemsRead = true)
{
    if (taskengine::sharesData(a, b))
        return true;
    // The sizes are compared because the loop looks up only the keys of the first scene; a key
    // that only the second one has would go unnoticed.
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("robots"))
            continue;
        const auto other = b.constFind(key);
        if (other == b.constEnd())
            return false;
        if (key == QLatin1String("items")) {
            if (!itemsRead)
                continue;
            const QJsonArray x = it.value().toArray(), y = other.value().toArray();
            // Shared data is tested first since it costs next to nothing; the comparison by value
            // may walk through the whole array.
            if (!taskengine::sharesData(x, y) && !(itemsByValue && x == y))
                return false;
        } else if (it.value() != other.value()) {
            return false;
        }
    }
    return true;
}

const CourseCaches::SceneData *CourseCaches::sameItems(const QJsonObject &scene, const QJsonArray &items) const
{
    if (m_scene && taskengine::sharesData(m_scene->items, items) && sameCourseScene(m_scene->scene, scene, false))
        return &*m_scene;
    return nullptr;
}

// Accepts a snapshot in which only props changed, with the scene itself as before. The changes are
// gathered in a copy of the props and stored at the end, so that returning null halfway leaves the
// cached entry as it was.
const CourseCaches::SceneData *CourseCaches::movedProps(const QJsonObject &scene, const RefereeSnapshot &snapshot)
{
    const QJsonArray &items = snapshot.items;
    if (!m_scene || m_scene->items.size() != items.size() || !sameCourseScene(m_scene->scene, scene, false))
        return nullptr;
    SceneData &known = *m_scene;
    const std::vector<SceneData::PropSlot> &places = known.propSlots;
    QMap<QString, QJsonObject> props = known.props;
    // An item that differs from the last call's must be a prop that stays a
    // prop of its name.
    const auto update = [&](qsizetype i, const QJsonValue &now) {
        // The slots were recorded while walking the items in order, so their indices ascend and a
        // binary search finds the item's slot.
        const auto slot =
            std::lower_bound(places.begin(), places.end(), i,
                             [](const SceneData::PropSlot &p, qsizetype index) { return p.index < index; });
        if (slot == places.end() || slot->index != i)
            return false;
        const QJsonObject item = now.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type != QLatin1String("ball") && type != QLatin1String("can"))
            return false;
        // The slot's position plus one is the number the loader counted: an item without an id in
        // the third slot must still be called prop3. A changed name would need a new key in the
        // map, so it leads to another reading.
        if (course::detail::propName(item, int(slot - places.begin()) + 1) != slot->name)
            return false;
        // A slot hidden by a later prop of the same name may change, but the map goes on holding
        // the later one.
        if (slot->shown)
            props.insert(slot->name, item);
        return true;
    };
    // If the snapshot was derived from the very array of the last call, only the listed indices
    // are looked at: 2 changes among 60 items cost 2 updates. The other items are not compared, so
    // itemsChanged has to name each one that differs.
    if (!snapshot.itemsBase.isEmpty() && taskengine::sharesData(snapshot.itemsBase, known.items)) {
        for (const qsizetype i : snapshot.itemsChanged)
            if (i < 0 || i >= items.size() || !update(i, items.at(i)))
                return nullptr;
    } else {
        // Most items are the very objects of the last call.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonValue now = items.at(i);
            if (now != known.items.at(i) && !update(i, now))
                return nullptr;
        }
    }
    known.items = items;
    known.props = std::move(props);
    return &known;
}

// Takes over listed edits of props and zones. Unlike movedProps it also accepts a scene whose own
// items array is a different one, but it needs itemsBase to be the cached array. When zonesChanged
// comes back true, the caller must still refresh rules, zones and shapes in the returned entry.
CourseCaches::SceneData *CourseCaches::editedItems(const QJsonObject &scene, const RefereeSnapshot &snapshot,
                                                   bool &zonesChanged)
{
    zonesChanged = false;
    const QJsonArray &items = snapshot.items;
    if (!m_scene || snapshot.itemsBase.isEmpty() || !taskengine::sharesData(snapshot.itemsBase, m_scene->items)
        || m_scene->items.size() != items.size() || !sameCourseScene(m_scene->scene, scene, false, false))
        return nullptr;
    SceneData &known = *m_scene;
    const std::vector<SceneData::PropSlot> &places = known.propSlots;
    QMap<QString, QJsonObject> props = known.props;
    QList<QJsonObject> zoneItems = known.zoneItems;
    // The kinds are 1 for a zone, 2 for a prop and 0 for other items, whose edits need no work
    // here as the context holds nothing of them.
    const auto kindOf = [](const QJsonObject &item) {
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("zone"))
            return 1;
        return type == QLatin1String("ball") || type == QLatin1String("can") ? 2 : 0;
    };
    for (const qsizetype i : snapshot.itemsChanged) {
        if (i < 0 || i >= items.size())
            return nullptr;
        const QJsonObject before = known.items.at(i).toObject(), after = items.at(i).toObject();
        const int kind = kindOf(before);
        // An item that changes its kind would shift the prop numbers or the zone list, so the
        // items have to be read in full.
        if (kind != kindOf(after))
            return nullptr;
        if (kind == 2) {
            const auto slot =
                std::lower_bound(places.begin(), places.end(), i,
                                 [](const SceneData::PropSlot &p, qsizetype index) { return p.index < index; });
            if (slot == places.end() || slot->index != i
                || course::detail::propName(after, int(slot - places.begin()) + 1) != slot->name)
                return nullptr;
            if (slot->shown)
                props.insert(slot->name, after);
        } else if (kind == 1) {
            const auto zone = std::lower_bound(known.zoneIndices.begin(), known.zoneIndices.end(), i);
            if (zone == known.zoneIndices.end() || *zone != i)
                return nullptr;
            // zoneIndices and zoneItems run in parallel: with indices 2 and 5, an edit of item 5
            // goes to zoneItems[1].
            zoneItems[qsizetype(zone - known.zoneIndices.begin())] = after;
            zonesChanged = true;
        }
    }
    // Stored only after each change was accepted. The new scene and items become the base that the
    // next call is compared with.
    known.scene = scene;
    known.items = items;
    known.props = std::move(props);
    known.zoneItems = std::move(zoneItems);
    return &known;
}

// Looks for an equal scene by value, for callers whose arrays were built anew. The zones have to
// agree in number, order and content. The props passed in the snapshot are not compared, so the
// caller stores the ones it has just read.
CourseCaches::SceneData *CourseCaches::sceneData(const QJsonObject &scene, const QList<QJsonObject> &zoneItems)
{
    if (!m_scene || !sameCourseScene(m_scene->scene, scene, true) || m_scene->zoneItems.size() != zoneItems.size())
        return nullptr;
    for (qsizetype i = 0; i < zoneItems.size(); ++i)
        if (!taskengine::sharesData(m_scene->zoneItems.at(i), zoneItems.at(i))
            && m_scene->zoneItems.at(i) != zoneItems.at(i))
            return nullptr;
    return &*m_scene;
}

QJsonObject evaluateCourse(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &courseState,
                           CourseCaches *caches)
{
    return evaluateCourse(scene, RefereeSnapshot::fromJson(snapshot), courseState, caches);
}

QJsonObject evaluateCourse(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &courseState,
                           CourseCaches *caches)
{
    using namespace course::detail;
    // The task kind is tested before any course data is loaded, because a match has a context and
    // a judge of its own that share only the state object and the caches with the course.
    if (scene.value(QStringLiteral("task")).toObject().value(QStringLiteral("kind"))
        == QJsonValue(QStringLiteral("tennis"))) {
        MatchContext match = loadMatchContext(scene, snapshot, courseState, caches);
        return judgeMatch(match);
    }
    CourseContext context = loadCourseContext(scene, snapshot, courseState, caches);
    return judgeCourse(context);
}

} // namespace studio
