#include "tasks/TaskEngine.h"

#include "core/Localization.h"
#include "tasks/TaskEngineContext.h"
#include "world/CollisionGeometry.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace studio {

namespace {

const QString kTag = QStringLiteral("tag");
const QString kAttrs = QStringLiteral("attrs");
const QString kChildren = QStringLiteral("children");
const QString kStatus = QStringLiteral("status");
const QString kRunning = QStringLiteral("running");
const QString kEvents = QStringLiteral("events");

// Whether two values are one array or object (the same data), or both neither.
bool sameData(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isObject() && b.isObject())
        return taskengine::sharesData(a.toObject(), b.toObject());
    if (a.isArray() && b.isArray())
        return taskengine::sharesData(a.toArray(), b.toArray());
    return a.type() == b.type() && !a.isObject() && !a.isArray() && a == b;
}

// A step's result with what it was made from but the time.
struct ResultMemo
{
    QJsonObject result;
    QJsonValue status;
    QJsonValue reason;
    QString title;
    QJsonValue limit;
    double score = 0;
    QJsonValue variables;
    QJsonValue fired;
    QJsonValue messages;
    bool valid = false;
};

// What a result is made of, from the typed state or its JSON form.
struct ResultInputs
{
    QJsonValue status, reason, variables, fired, messages, limit;
};

ResultInputs resultInputs(const TaskEngineContext &context)
{
    ResultInputs in;
    if (const TaskEngineState *typed = context.typedState) {
        in.status = typed->status;
        in.reason = typed->reason;
        in.variables = typed->variables;
        in.fired = typed->fired;
        in.messages = typed->messages;
        if (typed->limit)
            in.limit = *typed->limit;
    } else {
        const QJsonObject &state = *context.state;
        in.status = state.value(kStatus);
        in.reason = state.value(QLatin1String("reason"));
        in.variables = state.value(QLatin1String("variables"));
        in.fired = state.value(QLatin1String("fired"));
        in.messages = state.value(QLatin1String("messages"));
        in.limit = state.value(QLatin1String("limit"));
    }
    return in;
}

// The variable "total_score", else "score", else 0.
double resultScore(const QJsonObject &variables)
{
    if (variables.value(QStringLiteral("total_score")).isDouble())
        return variables.value(QStringLiteral("total_score")).toDouble();
    if (variables.value(QStringLiteral("score")).isDouble())
        return variables.value(QStringLiteral("score")).toDouble();
    return 0;
}

// The builder's title, else the task's, else "Задание".
QString resultTitle(const QJsonObject &task)
{
    QString title = Localization::tr("Задание");
    const QJsonValue builderTitle = task.value(QStringLiteral("builder")).toObject().value(QStringLiteral("title"));
    const QJsonValue taskTitle = task.value(QStringLiteral("title"));
    if (builderTitle.isString())
        title = builderTitle.toString();
    else if (taskTitle.isString())
        title = taskTitle.toString();
    return title;
}

bool keptResultMatches(const ResultMemo &kept, const ResultInputs &in, const QString &title, double score)
{
    return kept.valid && kept.status == in.status && kept.reason == in.reason && kept.title == title
           && kept.limit == in.limit && sameBits(kept.score, score) && sameData(kept.variables, in.variables)
           && sameData(kept.fired, in.fired) && sameData(kept.messages, in.messages);
}

QJsonObject freshResult(const ResultInputs &in, const QString &title, double score, double time)
{
    const QString status = in.status.toString();
    const QString reason = in.reason.toString();
    const bool failed = status == QLatin1String("failed");
    // Keys in ascending order: each insert then appends.
    QJsonObject result;
    result.insert(QLatin1String("automaticSupported"), true);
    result.insert(QLatin1String("elapsed"), time);
    result.insert(QLatin1String("events"), in.fired);
    result.insert(QLatin1String("failed"), failed);
    result.insert(QLatin1String("finished"), status == QLatin1String("success") || failed);
    result.insert(QLatin1String("kind"), QStringLiteral("custom"));
    result.insert(QLatin1String("limit"), in.limit.isUndefined() ? QJsonValue(QJsonValue::Null) : in.limit);
    result.insert(QLatin1String("messages"), in.messages);
    result.insert(QLatin1String("reason"), in.reason);
    result.insert(QLatin1String("score"), score);
    result.insert(QLatin1String("status"), in.status);
    result.insert(QLatin1String("time"), time);
    result.insert(QLatin1String("timedOut"), failed && reason == Localization::tr("Истекло время задания"));
    result.insert(QLatin1String("title"), title);
    result.insert(QLatin1String("variables"), in.variables);
    return result;
}

QJsonObject resultFor(const TaskEngineContext &context)
{
    const ResultInputs in = resultInputs(context);
    const double score = resultScore(in.variables.toObject());
    const QString title = resultTitle(context.task);

    // The result of the last step when all but the time is the same.
    ResultMemo &kept = taskengine::memoPart<ResultMemo>(context.memo->result);
    if (keptResultMatches(kept, in, title, score)) {
        QJsonObject result = kept.result;
        result.insert(QLatin1String("elapsed"), context.time);
        result.insert(QLatin1String("time"), context.time);
        kept.result = result;
        return result;
    }
    const QJsonObject result = freshResult(in, title, score, context.time);
    kept = ResultMemo{result, in.status, in.reason, title, in.limit, score, in.variables, in.fired, in.messages, true};
    return result;
}

// What processEvent reads of an event's node, read once per node: its
// condition, its flags and its trigger lists.
struct EventPlan
{
    QJsonObject source;
    QJsonObject condition;
    bool hasCondition = false;
    bool edge = false;
    bool dropsOnFire = true;
    QList<QJsonArray> triggers;
};

using PlanPointer = std::shared_ptr<EventPlan>;

// The plans by event index.
const PlanPointer &eventPlan(TaskEngineContext &context, int index, const QJsonObject &node)
{
    auto &plans = taskengine::memoPart<std::vector<PlanPointer>>(context.memo->eventPlans);
    if (size_t(index) < plans.size() && plans[size_t(index)]) {
        EventPlan &plan = *plans[size_t(index)];
        if (taskengine::sharesData(plan.source, node))
            return plans[size_t(index)];
        if (plan.source == node) {
            plan.source = node;
            return plans[size_t(index)];
        }
    }
    if (plans.size() <= size_t(index))
        plans.resize(size_t(index) + 1);
    auto made = std::make_shared<EventPlan>();
    EventPlan &fresh = *made;
    fresh.source = node;
    const QJsonObject attrs = node.value(kAttrs).toObject();
    const QJsonArray children = node.value(kChildren).toArray();
    for (const QJsonValue &child : children) {
        const QString tag = child.toObject().value(kTag).toString();
        if (tag == QLatin1String("condition") || tag == QLatin1String("conditions") || tag == QLatin1String("inside")) {
            fresh.condition = child.toObject();
            fresh.hasCondition = true;
            break;
        }
    }
    fresh.edge = TaskEngine::attrFlag(attrs, QStringLiteral("edge"), false);
    fresh.dropsOnFire = TaskEngine::attrFlag(attrs, QStringLiteral("dropsOnFire"), true);
    for (const QJsonValue &child : children) {
        const QJsonObject childNode = child.toObject();
        const QString tag = childNode.value(kTag).toString();
        if (tag == QLatin1String("trigger") || tag == QLatin1String("triggers"))
            fresh.triggers.append(childNode.value(kChildren).toArray());
    }
    plans[size_t(index)] = std::move(made);
    return plans[size_t(index)];
}

// What processEvent reads of the record at one index, kept while the record
// there is the same data: a changed record is written anew, so the same data
// means the same content.
struct RecordReading
{
    QJsonObject record;
    bool enabled = false;
    bool last = false;
    PlanPointer plan;
};

void logFiring(const TaskEngineContext &context, QJsonArray &fired, const QJsonValue &id, const QJsonValue &target)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("object"), target);
    entry.insert(QStringLiteral("time"), context.time);
    fired.append(entry);
    while (fired.size() > TaskEngine::kMaxFired)
        fired.removeFirst();
}

// One event of a typed state: the records are read and written in place.
void processTypedEvent(TaskEngineContext &context, int index)
{
    QList<TaskEventRecord> &events = context.typedState->events;
    context.currentEventIndex = index;
    const TaskEventRecord &record = events.at(index);
    if (!record.enabled)
        return;
    context.currentTypedId = record.id;
    context.currentTypedSince = record.since;
    const bool wasLast = record.last;
    const EventPlan *plan = eventPlan(context, index, record.node).get();
    bool holds = false;
    if (plan->hasCondition)
        holds = taskengine::holdsAt(context, (quint64(2) << 60) | quint64(index), plan->condition);

    const bool fires = holds && (!plan->edge || !wasLast);
    bool last = wasLast;
    if (fires) {
        // A copy: the triggers below may change the plans.
        const PlanPointer kept = eventPlan(context, index, events.at(index).node);
        plan = kept.get();
        TaskEventRecord &firing = events[index];
        if (plan->dropsOnFire)
            firing.enabled = false;
        logFiring(context, context.typedState->fired, firing.id, firing.target);
        for (const QJsonArray &triggers : plan->triggers)
            taskengine::runTriggers(context, triggers);
        last = events.at(index).last;
    }
    if (last != holds || fires)
        events[index].last = holds;
}

void processEvent(TaskEngineContext &context, int index)
{
    if (context.typedState) {
        processTypedEvent(context, index);
        return;
    }
    QJsonObject &state = *context.state;
    QJsonArray &events = context.events;
    context.currentEventIndex = index;
    QJsonObject record = events.at(index).toObject();
    auto &readings = taskengine::memoPart<std::vector<RecordReading>>(context.memo->eventReadings);
    if (readings.size() <= size_t(index))
        readings.resize(size_t(index) + 1);
    if (!taskengine::sharesData(readings[size_t(index)].record, record)) {
        RecordReading &fresh = readings[size_t(index)];
        fresh.record = record;
        fresh.enabled = record.value(QStringLiteral("enabled")).toBool();
        fresh.last = record.value(QStringLiteral("last")).toBool();
        fresh.plan = eventPlan(context, index, record.value(QStringLiteral("node")).toObject());
    }
    // Copies: the triggers below may change the readings and plans.
    const RecordReading reading = readings[size_t(index)];
    if (reading.enabled != true)
        return;
    context.currentEvent = record;

    const EventPlan &plan = *reading.plan;
    bool holds = false;
    if (plan.hasCondition)
        holds = taskengine::holdsAt(context, (quint64(2) << 60) | quint64(index), plan.condition);

    const bool edge = plan.edge;
    const bool fires = holds && (!edge || reading.last != true);
    bool last = reading.last;
    if (fires) {
        if (plan.dropsOnFire)
            record.insert(QStringLiteral("enabled"), false);
        QJsonArray fired = state.take(QStringLiteral("fired")).toArray();
        logFiring(context, fired, record.value(QStringLiteral("id")), record.value(QStringLiteral("target")));
        state.insert(QStringLiteral("fired"), fired);
        events.replace(index, record);

        for (const QJsonArray &triggers : plan.triggers)
            taskengine::runTriggers(context, triggers);
        record = events.at(index).toObject();
        last = record.value(QStringLiteral("last")).toBool();
    }
    // Only a changed value is written back: most records keep theirs.
    if (last != holds || fires) {
        record.insert(QStringLiteral("last"), holds);
        events.replace(index, record);
    }
}

} // namespace

QString TaskEngine::valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // asprintf formats in the C locale.
    return QString::asprintf("%.12g", valueNumber(value, 0));
}

bool TaskEngine::attrFlag(const QJsonObject &attrs, const QString &key, bool fallback)
{
    const QJsonValue value = attrs.value(key);
    if (value.isUndefined())
        return fallback;
    return valueText(value).toLower() == QLatin1String("true");
}

double TaskEngine::valueNumber(const QJsonValue &value, double fallback)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        double d = 0;
        if (taskengine::parseNumber(value.toString(), &d))
            return d;
    }
    return fallback;
}

bool TaskEngine::isTruthy(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return !value.toString().isEmpty();
    const double d = valueNumber(value, 0);
    return d != 0 || std::isnan(d);
}

QJsonObject TaskEngine::makeNode(const QString &tag, const QJsonObject &attrs, const QJsonArray &children)
{
    QJsonObject node;
    node.insert(kTag, tag);
    node.insert(kAttrs, attrs);
    node.insert(kChildren, children);
    return node;
}

QJsonObject TaskEngine::numberNode(double value)
{
    return makeNode(QStringLiteral("double"), QJsonObject{{QStringLiteral("value"), value}});
}

QJsonObject TaskEngine::variableNode(const QString &name)
{
    return makeNode(QStringLiteral("variableValue"), QJsonObject{{QStringLiteral("name"), name}});
}

QJsonObject TaskEngine::allOfNode(const QJsonArray &children)
{
    return makeNode(QStringLiteral("conditions"), QJsonObject{{QStringLiteral("glue"), QStringLiteral("and")}},
                    children);
}

QJsonObject TaskEngine::notNode(const QJsonObject &node)
{
    return makeNode(QStringLiteral("not"), {}, QJsonArray{node});
}

QJsonObject TaskEngine::insideNode(const QString &objectId, const QString &regionId)
{
    return makeNode(QStringLiteral("inside"),
                    QJsonObject{{QStringLiteral("objectId"), objectId}, {QStringLiteral("regionId"), regionId}});
}

QJsonObject TaskEngine::doneTestNode(const QString &name)
{
    return makeNode(QStringLiteral("equals"), {},
                    QJsonArray{variableNode(QStringLiteral("__done_") + name), numberNode(1)});
}

QJsonObject TaskEngine::addScoreNode(double points)
{
    const QJsonObject sum = makeNode(QStringLiteral("sum"), {},
                                     QJsonArray{variableNode(QStringLiteral("total_score")), numberNode(points)});
    return makeNode(QStringLiteral("setter"), QJsonObject{{QStringLiteral("name"), QStringLiteral("total_score")}},
                    QJsonArray{sum});
}

namespace {

// Whether an objectState node reads more of a record than the members a
// light record holds with the same values as the whole one (see
// readsObjectRecords): the whole record, or any other member.
bool readsWholeRecord(const QJsonObject &node)
{
    const QString object = node.value(kAttrs).toObject().value(QStringLiteral("object")).toString();
    const qsizetype dot = object.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return true;
    const QStringView member = QStringView(object).mid(dot + 1).split(QLatin1Char('.')).first();
    static const QStringList light{
        QStringLiteral("x"),    QStringLiteral("y"),      QStringLiteral("angle"),         QStringLiteral("rotation"),
        QStringLiteral("time"), QStringLiteral("motors"), QStringLiteral("mechanismAngle")};
    return !light.contains(member);
}

bool hasObjectState(const QJsonArray &nodes, int level)
{
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        if (node.value(kTag).toString() == QLatin1String("objectState") && readsWholeRecord(node))
            return true;
        // Past any depth the engine evaluates: answer safely.
        if (level > 300)
            return true;
        if (hasObjectState(node.value(kChildren).toArray(), level + 1))
            return true;
    }
    return false;
}

struct RecordsAnswer
{
    QJsonObject task;
    bool reads = true;
    bool valid = false;
};

} // namespace

std::shared_ptr<TaskEngine::Memo> TaskEngine::makeMemo()
{
    return std::make_shared<Memo>();
}

bool TaskEngine::readsObjectRecords(const QJsonObject &task, Memo *memo)
{
    if (!memo)
        return hasObjectState(task.value(QStringLiteral("nodes")).toArray(), 0);
    RecordsAnswer &answer = taskengine::memoPart<RecordsAnswer>(memo->records);
    if (answer.valid && (taskengine::sharesData(answer.task, task) || answer.task == task)) {
        answer.task = task;
        return answer.reads;
    }
    answer.task = task;
    answer.reads = hasObjectState(task.value(QStringLiteral("nodes")).toArray(), 0);
    answer.valid = true;
    return answer.reads;
}

namespace {

// One step over either reading of the world and either form of the state.
template <typename Reading, typename State>
QJsonObject stepOver(const QJsonObject &scene, const Reading &reading, State &state,
                     const TaskEngine::RobotOutline &outline, TaskEngine::Memo *memo)
{
    TaskEngineContext context = taskengine::loadTaskContext(scene, reading, state, outline, memo);
    return taskengine::stepTask(context);
}

} // namespace

QJsonObject TaskEngine::evaluate(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                 const RobotOutline &outline, Memo *memo)
{
    return stepOver(scene, snapshot, state, outline, memo);
}

QJsonObject TaskEngine::evaluate(const QJsonObject &scene, const QJsonObject &snapshot, TaskEngineState &state,
                                 const RobotOutline &outline, Memo *memo)
{
    return stepOver(scene, snapshot, state, outline, memo);
}

QJsonObject TaskEngine::evaluate(const QJsonObject &scene, const Objects &objects, QJsonObject &state,
                                 const RobotOutline &outline, Memo *memo)
{
    return stepOver(scene, objects, state, outline, memo);
}

QJsonObject TaskEngine::evaluate(const QJsonObject &scene, const Objects &objects, TaskEngineState &state,
                                 const RobotOutline &outline, Memo *memo)
{
    return stepOver(scene, objects, state, outline, memo);
}

namespace taskengine {

QJsonArray eventRecords(const TaskEngineContext &context)
{
    return context.eventsTaken ? context.events : context.state->value(kEvents).toArray();
}

namespace {

// The state of a run not yet begun, the context's readings of it dropped.
void resetTaskState(TaskEngineContext &context)
{
    if (context.typedState) {
        TaskEngineState fresh;
        fresh.initialized = true;
        fresh.status = kRunning;
        fresh.reason = QString();
        *context.typedState = fresh;
    } else {
        *context.state =
            QJsonObject{{QStringLiteral("initialized"), true},        {kStatus, kRunning},
                        {QStringLiteral("reason"), QString()},        {QStringLiteral("time"), 0},
                        {QStringLiteral("variables"), QJsonObject()}, {QStringLiteral("messages"), QJsonArray()},
                        {QStringLiteral("fired"), QJsonArray()},      {QStringLiteral("stationary"), QJsonObject()}};
    }
    context.running = true;
    context.runningKnown = true;
    context.variablesKnown = false;
    context.variables = QJsonObject();
}

// The task's events, one per object they are bound to, with the time limit.
struct EventPlan
{
    struct Pending
    {
        double priority;
        TaskEventRecord record;
    };
    std::vector<Pending> records;
    double limit = 0;
};

// The objects an event is made for: none (one unbound event), every robot,
// or every item of the "foreach" type.
QStringList eventTargets(const TaskEngineContext &context, const QString &foreach)
{
    QStringList targets;
    if (foreach.isEmpty()) {
        targets.append(QString());
    } else if (foreach == QLatin1String("robot")) {
        targets.append(context.robotIds);
    } else {
        for (const QString &id : std::as_const(context.itemIds))
            if (context.types.value(id) == foreach)
                targets.append(id);
    }
    return targets;
}

// The events of the task's nodes, highest priority first (equal ones in task order).
EventPlan planEvents(const TaskEngineContext &context, const QJsonArray &nodes)
{
    EventPlan plan;
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        const QString tag = node.value(kTag).toString();
        const QJsonObject attrs = node.value(kAttrs).toObject();
        if (tag == QLatin1String("timelimit")) {
            plan.limit = TaskEngine::valueNumber(attrs.value(QStringLiteral("value")), 0) / 1000.0;
        } else if (tag == QLatin1String("event")) {
            const QStringList targets = eventTargets(context, attrs.value(QStringLiteral("foreach")).toString());
            double priority = TaskEngine::valueNumber(attrs.value(QStringLiteral("priority")), 0);
            if (std::isnan(priority))
                priority = 0; // keeps the ordering strict
            const QJsonValue id = attrs.value(QStringLiteral("id"));
            const bool enabled = TaskEngine::attrFlag(attrs, QStringLiteral("settedUpInitially"), true);
            for (const QString &target : targets)
                plan.records.push_back({priority, TaskEventRecord{target.isEmpty() ? node : bindObject(node, target),
                                                                  id, target, enabled, 0, false}});
        }
    }
    std::stable_sort(plan.records.begin(), plan.records.end(),
                     [](const EventPlan::Pending &a, const EventPlan::Pending &b) { return a.priority > b.priority; });
    return plan;
}

void storeEvents(TaskEngineContext &context, const EventPlan &plan)
{
    if (context.typedState) {
        QList<TaskEventRecord> &events = context.typedState->events;
        events.reserve(qsizetype(plan.records.size()));
        for (const EventPlan::Pending &pending : plan.records)
            events.append(pending.record);
        context.typedState->limit = plan.limit;
    } else {
        QJsonArray events;
        for (const EventPlan::Pending &pending : plan.records)
            events.append(pending.record.toJson());
        context.state->insert(kEvents, events);
        context.state->insert(QStringLiteral("limit"), plan.limit);
    }
}

// The last check of the tree against a scene, with what it read: the task,
// the scene's items (their zones' and props' names), regions and robots, in
// the language of its texts.
struct Validation
{
    QString language;
    QJsonObject task;
    QJsonArray items;
    QJsonArray regions;
    QJsonArray robots;
    QStringList errors;
    bool valid = false;
};

// Whether the items name the same zones and props: the same array, or one
// the memo's edit changed only where an item names nothing before and after
// or names the same kind of object by the same id.
bool sameNames(const TaskEngine::Memo &memo, const QJsonArray &kept, const QJsonArray &items)
{
    if (sharesData(kept, items))
        return true;
    const std::vector<qsizetype> *changed = editedItems(memo, kept, items);
    if (!changed)
        return kept == items;
    for (const qsizetype k : *changed) {
        const QJsonObject before = kept.at(k).toObject(), after = items.at(k).toObject();
        const int kind = namedKind(before);
        if (kind != namedKind(after)
            || (kind != 0 && before.value(QLatin1String("id")) != after.value(QLatin1String("id"))))
            return false;
    }
    return true;
}

// TaskEngine::validate, kept while what it reads stays the same.
QStringList validated(TaskEngineContext &context)
{
    const QJsonObject &scene = *context.scene;
    const QJsonArray items = scene.value(QLatin1String("items")).toArray();
    const QJsonArray regions = scene.value(QLatin1String("regions")).toArray();
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    const QString language = Localization::currentLanguage();
    Validation &kept = memoPart<Validation>(context.memo->validation);
    if (!(kept.valid && kept.language == language && (sharesData(kept.task, context.task) || kept.task == context.task)
          && (sharesData(kept.regions, regions) || kept.regions == regions)
          && (sharesData(kept.robots, robots) || kept.robots == robots) && sameNames(*context.memo, kept.items, items)))
        kept =
            Validation{language, context.task, items, regions, robots, TaskEngine::validate(context.task, scene), true};
    kept.items = items;
    return kept.errors;
}

} // namespace

void initTaskState(TaskEngineContext &context)
{
    resetTaskState(context);
    const QStringList errors = validated(context);
    if (!errors.isEmpty()) {
        failTask(context, errors.join(QLatin1Char('\n')));
        return;
    }
    const QJsonArray nodes = context.task.value(QStringLiteral("nodes")).toArray();
    storeEvents(context, planEvents(context, nodes));

    context.currentEventIndex = -1;
    clearCurrentEvent(context);
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        if (node.value(kTag).toString() == QLatin1String("init"))
            runTriggers(context, node.value(kChildren).toArray());
    }
}

namespace {

// A constraint node as the step reads it, with its place in `nodes`.
struct Constraint
{
    qsizetype place = 0;
    QJsonObject node;
    bool checkOnce = false;
    QString failMessage;
};

struct Constraints
{
    QJsonArray nodes;
    std::vector<Constraint> list;
    bool valid = false;
};

// The constraints of `nodes` in order, read once while `nodes` stays the same.
const std::vector<Constraint> &constraintsOf(TaskEngineContext &context, const QJsonArray &nodes)
{
    Constraints &kept = memoPart<Constraints>(context.memo->constraints);
    if (kept.valid && (sharesData(kept.nodes, nodes) || kept.nodes == nodes)) {
        kept.nodes = nodes;
        return kept.list;
    }
    kept = Constraints{nodes, {}, true};
    for (qsizetype n = 0; n < nodes.size(); ++n) {
        const QJsonObject node = nodes.at(n).toObject();
        if (node.value(kTag).toString() != QLatin1String("constraint"))
            continue;
        const QJsonObject attrs = node.value(kAttrs).toObject();
        const QJsonValue message = attrs.value(QStringLiteral("failMessage"));
        kept.list.push_back({n, node, TaskEngine::attrFlag(attrs, QStringLiteral("checkOnce"), false),
                             message.isString() ? message.toString() : Localization::tr("Нарушено условие задания")});
    }
    return kept.list;
}

} // namespace

namespace {

// The state's members that the step reads and writes, in either form.
bool stateInitialized(const TaskEngineContext &context)
{
    return context.typedState ? context.typedState->initialized
                              : context.state->value(QStringLiteral("initialized")).toBool();
}

double stateTime(const TaskEngineContext &context)
{
    return context.typedState ? context.typedState->time
                              : TaskEngine::valueNumber(context.state->value(QStringLiteral("time")), 0);
}

double stateLimit(const TaskEngineContext &context)
{
    return context.typedState ? context.typedState->limit.value_or(0)
                              : TaskEngine::valueNumber(context.state->value(QStringLiteral("limit")), 0);
}

bool constraintsChecked(const TaskEngineContext &context)
{
    return context.typedState ? context.typedState->constraintChecked
                              : context.state->value(QStringLiteral("constraintChecked")).toBool();
}

void clearState(TaskEngineContext &context)
{
    if (context.typedState)
        *context.typedState = TaskEngineState();
    else
        *context.state = QJsonObject();
}

void eventPass(TaskEngineContext &context)
{
    if (context.typedState) {
        for (int i = 0; i < context.typedState->events.size() && taskengine::isRunning(context); ++i)
            processEvent(context, i);
        return;
    }
    QJsonObject &state = *context.state;
    // The records leave the state for the pass and return after it.
    context.events = state.take(kEvents).toArray();
    context.eventsTaken = true;
    for (int i = 0; i < context.events.size() && taskengine::isRunning(context); ++i)
        processEvent(context, i);
    context.eventsTaken = false;
    state.insert(kEvents, context.events);
    context.events = QJsonArray();
}

} // namespace

QJsonObject stepTask(TaskEngineContext &context)
{
    const QJsonValue nodesValue = context.task.value(QStringLiteral("nodes"));
    if (!nodesValue.isArray() || nodesValue.toArray().isEmpty())
        return {};
    context.runningKnown = false;
    context.variablesKnown = false;
    if (stateInitialized(context) != true)
        initTaskState(context);
    if (stateTime(context) > context.time) {
        clearState(context);
        initTaskState(context);
    }

    if (taskengine::isRunning(context)) {
        const double limit = stateLimit(context);
        if (limit > 0 && context.time + 1e-9 >= limit)
            failTask(context, Localization::tr("Истекло время задания"));

        if (taskengine::isRunning(context)) {
            context.currentEventIndex = -1;
            clearCurrentEvent(context);
            const bool checked = constraintsChecked(context);
            for (const Constraint &constraint : constraintsOf(context, nodesValue.toArray())) {
                if (constraint.checkOnce && checked)
                    continue;
                if (firstFalseChild(context, (quint64(1) << 60) | quint64(constraint.place), constraint.node) >= 0)
                    failTask(context, constraint.failMessage);
            }
        }
        if (context.typedState)
            context.typedState->constraintChecked = true;
        else
            context.state->insert(QStringLiteral("constraintChecked"), true);
        eventPass(context);
    }

    context.currentEventIndex = -1;
    clearCurrentEvent(context);
    if (context.typedState)
        context.typedState->time = context.time;
    else
        context.state->insert(QStringLiteral("time"), context.time);
    return resultFor(context);
}

} // namespace taskengine
} // namespace studio
