#pragma once

// Working record of one rules-engine evaluation and the operations through
// which the engine sees the world (objects, zones, outlines, the inside
// test). Internal to the tasks library; tests use it directly.

#include "tasks/TaskEngine.h"
#include "world/TaskEngineState.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace studio {

// The parts of a memo, each made by the file that uses it (its type is
// private there).
struct TaskEngine::Memo
{
    std::shared_ptr<void> compiledTrees;
    std::shared_ptr<void> eventPlans;
    std::shared_ptr<void> eventReadings;
    std::shared_ptr<void> registry;
    std::shared_ptr<void> constraints;
    std::shared_ptr<void> zones;
    std::shared_ptr<void> records;
    std::shared_ptr<void> result;
    std::shared_ptr<void> validation;
    // Evaluations made with this memo (numbers each one).
    quint64 calls = 0;
    // What the caller knows of the scene's items: `after` equals `before`
    // but at the places in `changed`. Caches that hold `before` read again
    // only those; any other array is read as it is.
    struct ItemsEdit
    {
        QJsonArray before;
        QJsonArray after;
        std::vector<qsizetype> changed;
    };
    ItemsEdit itemsEdit;
};

namespace taskengine {

template <typename Part> Part &memoPart(std::shared_ptr<void> &slot)
{
    if (!slot)
        slot = std::make_shared<Part>();
    return *static_cast<Part *>(slot.get());
}

} // namespace taskengine

namespace taskengine {

// A value of a compiled condition tree: flags and numbers held plainly, a
// text by reference, so that evaluating builds no JSON. Objects, arrays,
// undefined and integers beyond 2^53 (which a double cannot hold) stay JSON,
// kept in the evaluation's context (`json` is their place there), so the
// JSON made back is exactly the value the JSON tree walk yields. A text lives
// in the context or in the compiled node of a constant.
struct RuleValue
{
    enum class Kind : unsigned char { Null, Bool, Number, String, Json };
    Kind kind = Kind::Null;
    bool flag = false;
    int json = -1;
    double number = 0;
    const QString *text = nullptr;

    static RuleValue boolean(bool value)
    {
        RuleValue v;
        v.kind = Kind::Bool;
        v.flag = value;
        return v;
    }
    static RuleValue real(double value)
    {
        RuleValue v;
        v.kind = Kind::Number;
        v.number = value;
        return v;
    }
};

// One object of the registry as an evaluation reads it: what the engine
// derives from its record, read once per evaluation.
struct ObjectRecord
{
    double x = 0;
    double y = 0;
    double angle = 0;
    // Whether any motor power exceeds 0.01 in size.
    bool moving = false;
    // Cans and balls: the radius of their outline.
    double radius = 0;
    // Robots: the steering and mechanism angles their outline is made for.
    double steering = 0;
    double mechanismAngle = 0;
    // Robots: what the outline reads (over a snapshot, the record itself).
    QJsonObject description;
    // Over a snapshot its record; over typed objects null, and the members
    // come from `robot` or the scene's `item` with `prop`.
    QJsonObject json;
    const TaskEngine::Robot *robot = nullptr;
    const TaskEngine::Prop *prop = nullptr;
    QJsonObject item;
    bool typed = false;
};

} // namespace taskengine

struct TaskEngineContext
{
    const QJsonObject *scene = nullptr;
    // What is read of the world: a snapshot, or typed objects (the other is null).
    const QJsonObject *snapshot = nullptr;
    const TaskEngine::Objects *typedObjects = nullptr;
    // The engine state being stepped: the JSON form or the typed one (the
    // other is null).
    QJsonObject *state = nullptr;
    TaskEngineState *typedState = nullptr;
    QJsonObject task;
    // The event record being processed: over a JSON state the record itself,
    // over a typed one its id and since (copies: triggers may change the
    // record meanwhile). Read through currentEventId/currentEventSince.
    QJsonObject currentEvent;
    QJsonValue currentTypedId;
    double currentTypedSince = 0;
    double time = 0;
    int currentEventIndex = -1;
    // Object identifiers -> place in `records`.
    QHash<QString, int> objects;
    std::vector<taskengine::ObjectRecord> records;
    QHash<QString, QString> types;
    QStringList itemIds;
    // Each robot's own identifier, in the robots' order.
    QStringList robotIds;
    // Names the registry: the same number, the same identifiers, types and
    // places in `records`.
    quint64 registryGeneration = 0;
    // Names the props' places and radii: the same number, the same to the bit.
    quint64 propsGeneration = 0;
    // Robot identifiers -> place in the snapshot's robots (for the outline).
    QHash<QString, int> robotIndex;
    TaskEngine::RobotOutline outline;
    // Outlines and zones looked up during this evaluation, by identifier
    // (an empty path for a zone id that names no zone).
    QHash<QString, QPainterPath> shapeCache;
    // The outlines of this evaluation's records and their bounds, by place.
    std::vector<QPainterPath> shapes;
    std::vector<QRectF> shapeBounds;
    std::vector<unsigned char> shapeKnown;
    QHash<QString, QPainterPath> zoneCache;
    bool zonesIndexed = false;
    // Names the zone outlines in zoneCache: the same number, the same zones.
    quint64 zoneGeneration = 0;
    // This evaluation's number among those of its memo.
    quint64 call = 0;
    // Answers of inside tests of known objects and zones in this evaluation
    // (the snapshot does not change within it), keyed "object\nzone".
    QHash<QString, bool> insideCache;
    // The state's variables, once looked up; every write of them through the
    // engine drops this copy.
    QJsonObject variables;
    bool variablesKnown = false;
    // Whether the state's status is "running", once read; every write of the
    // status through the engine sets it.
    bool running = false;
    bool runningKnown = false;
    // Recursion guard for hand-written trees that bypass validation.
    int depth = 0;
    // During the event pass the state's event records live here, so that a
    // record is changed in place instead of copying the whole list.
    QJsonArray events;
    bool eventsTaken = false;
    // objectState readings of this evaluation by the compiled trees' slot.
    std::vector<taskengine::RuleValue> objectStateValues;
    // The JSON values of this evaluation's RuleValues that have no plain form.
    std::vector<QJsonValue> ruleJson;
    std::deque<QString> ruleText;
    std::vector<unsigned char> objectStateKnown;
    // Kept between evaluations: the caller's memo, else one of this context.
    TaskEngine::Memo *memo = nullptr;
    std::shared_ptr<TaskEngine::Memo> ownMemo;
};

namespace taskengine {

// Numbers and texts.
// The whole (trimmed) string as a number in the C locale.
bool parseNumber(const QString &text, double *value);
// A double as a JSON number truncated toward zero; an integer JSON value when
// it fits exactly, the truncated double otherwise, 0 for NaN.
QJsonValue truncatedNumber(double value);
// A double as an int: truncated toward zero, clamped to the int range, 0 for NaN.
int clampToInt(double value);

// Whether two values hold the same shared data. While a holder keeps its own
// copy that data cannot change underneath (any write detaches), so sharing
// means equal content; caches compare this first and the content only when
// it fails.
bool sharesData(const QJsonObject &a, const QJsonObject &b);
bool sharesData(const QJsonArray &a, const QJsonArray &b);

// The places at which `now` differs from `kept` when the memo's items edit
// leads from the one array to the other; null otherwise.
const std::vector<qsizetype> *editedItems(const TaskEngine::Memo &memo, const QJsonArray &kept, const QJsonArray &now);
// What an item names for the rules: 1 a zone, 2 a can or ball, 0 nothing.
int namedKind(const QJsonObject &item);

// Context and world view.
TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                  const TaskEngine::RobotOutline &outline = {}, TaskEngine::Memo *memo = nullptr);
TaskEngineContext loadTaskContext(const QJsonObject &scene, const QJsonObject &snapshot, TaskEngineState &state,
                                  const TaskEngine::RobotOutline &outline = {}, TaskEngine::Memo *memo = nullptr);
TaskEngineContext loadTaskContext(const QJsonObject &scene, const TaskEngine::Objects &objects, QJsonObject &state,
                                  const TaskEngine::RobotOutline &outline = {}, TaskEngine::Memo *memo = nullptr);
TaskEngineContext loadTaskContext(const QJsonObject &scene, const TaskEngine::Objects &objects, TaskEngineState &state,
                                  const TaskEngine::RobotOutline &outline = {}, TaskEngine::Memo *memo = nullptr);
// What the engine reads of a snapshot's record of this type.
ObjectRecord objectRecord(const QJsonObject &record, const QString &type);
// The object's record, null when the identifier names none.
const ObjectRecord *findObject(const TaskEngineContext &context, const QString &objectId);
// A member of the record as rules read it (undefined when it has none),
// and the whole record.
QJsonValue objectMember(const ObjectRecord &object, const QString &name);
QJsonObject wholeRecord(const ObjectRecord &object);
void failTask(TaskEngineContext &context, const QString &reason);
// The state's status, and its writing (every write of the status goes here).
bool isRunning(TaskEngineContext &context);
// The state's variables (an object; {} when the state has none).
const QJsonObject &stateVariables(TaskEngineContext &context);
// The same read afresh from the state, for readers that keep no copy.
QJsonObject currentVariables(const TaskEngineContext &context);
void setVariable(TaskEngineContext &context, const QString &name, const QJsonValue &value);
void setStatus(TaskEngineContext &context, const QString &status, const QString &reason);
QString robotObjectId(const QJsonObject &robot, int position);
QJsonObject findZone(const QJsonObject &scene, const QString &zoneId);
QPainterPath zonePath(const QJsonObject &zone);
QPainterPath objectShape(const QJsonObject &object, const QString &type, const TaskEngine::RobotOutline &outline = {},
                         int robotIndex = -1);
QPainterPath objectShape(const ObjectRecord &object, const QString &type, const TaskEngine::RobotOutline &outline = {},
                         int robotIndex = -1);
QPainterPath defaultRobotOutline(const QJsonObject &robot, double steering, double mechanismAngle);
double pathArea(const QPainterPath &path);
// Outlines of the scene's zones and regions by identifier (the first of an
// id winning), kept in the memo while the scene's items and regions stay the
// same.
QHash<QString, QPainterPath> sceneZones(const QJsonObject &scene, TaskEngine::Memo &memo);
bool isInside(TaskEngineContext &context, const QString &objectId, const QString &zoneId);
// The area rule of isInside for a known object and a zone's outline.
bool measureInside(TaskEngineContext &context, const QString &objectId, const QPainterPath &area);
// The same for the record at `place` in the context's records.
bool measureInsideAt(TaskEngineContext &context, int place, bool robot, const QPainterPath &area);
// Fills the context's zone outlines from the scene (once per evaluation).
void indexZones(TaskEngineContext &context);
QJsonObject bindObject(const QJsonObject &node, const QString &objectId);
QStringList stepObjects(const QJsonObject &scene, const QJsonObject &step);

// The `id` (as text) and `since` of the event record being processed.
QString currentEventId(const TaskEngineContext &context);
double currentEventSince(const TaskEngineContext &context);
// No event record is being processed.
void clearCurrentEvent(TaskEngineContext &context);

// The event records of a JSON state, wherever they live at the moment.
QJsonArray eventRecords(const TaskEngineContext &context);
// Whether an enabled event record has this id (its `id` as text).
bool eventEnabled(const TaskEngineContext &context, const QString &id);
// Sets up (or drops) every event record with this id at the context's time.
void setEvents(TaskEngineContext &context, const QString &id, bool enabled);
// Appends a {time, text} message at the context's time, the oldest beyond the cap dropped.
void appendMessage(TaskEngineContext &context, const QString &text);

// Engine step, expressions, triggers.
QJsonObject stepTask(TaskEngineContext &context);
void initTaskState(TaskEngineContext &context);
QJsonValue evaluateNode(TaskEngineContext &context, const QJsonObject &node);
// evaluateNode through a compiled copy of `node`, kept per `place` (a number
// naming where the node sits in the task) while the node stays the same.
QJsonValue evaluateAt(TaskEngineContext &context, quint64 place, const QJsonObject &node);
// Whether that value is truthy (TaskEngine::isTruthy), with no JSON made.
bool holdsAt(TaskEngineContext &context, quint64 place, const QJsonObject &node);
// The place of the first child of `node` that is not truthy (children
// evaluated in order, none after it), -1 when all are; compiled as above.
qsizetype firstFalseChild(TaskEngineContext &context, quint64 place, const QJsonObject &node);
void runTriggers(TaskEngineContext &context, const QJsonArray &triggers);
// Placeholder replacement and the length cut of one message text.
QString expandMessage(const QString &text, const QJsonObject &values);

} // namespace taskengine
} // namespace studio
