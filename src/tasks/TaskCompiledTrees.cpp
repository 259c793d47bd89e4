// Rule trees compiled once into plain nodes and evaluated from them, with
// the answers kept between evaluations.

#include "tasks/TaskExpressionTags.h"
#include "world/CollisionGeometry.h"

#include <QHash>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace studio {
namespace taskengine {

namespace {

// A JSON value as a plain one; what has no plain form is kept in the context.
RuleValue ruleValue(TaskEngineContext &context, const QJsonValue &value)
{
    RuleValue v;
    switch (value.type()) {
    case QJsonValue::Bool:
        v.kind = RuleValue::Kind::Bool;
        v.flag = value.toBool();
        return v;
    case QJsonValue::Double:
        v.kind = RuleValue::Kind::Number;
        v.number = value.toDouble();
        // JSON keeps an integral double as an integer: the double gives the
        // same JSON back, except for integers a double cannot hold.
        if (std::fabs(v.number) < 9007199254740992.0)
            return v;
        break;
    case QJsonValue::String:
        v.kind = RuleValue::Kind::String;
        v.text = &context.ruleText.emplace_back(value.toString());
        return v;
    case QJsonValue::Null: return v;
    default: v.kind = RuleValue::Kind::Json; break;
    }
    v.json = int(context.ruleJson.size());
    context.ruleJson.push_back(value);
    return v;
}

const QString &textOf(const RuleValue &value)
{
    static const QString none;
    return value.text ? *value.text : none;
}

// A constant of a compiled node; a text is kept by the node (`text`).
RuleValue constantValue(const QJsonValue &value, QString &text)
{
    if (value.isBool())
        return RuleValue::boolean(value.toBool());
    if (value.isDouble())
        return RuleValue::real(value.toDouble());
    RuleValue v;
    v.kind = RuleValue::Kind::String;
    text = value.toString();
    return v;
}

QJsonValue jsonOf(const TaskEngineContext &context, const RuleValue &value)
{
    if (value.json >= 0)
        return context.ruleJson[size_t(value.json)];
    switch (value.kind) {
    case RuleValue::Kind::Bool: return value.flag;
    case RuleValue::Kind::Number: return value.number;
    case RuleValue::Kind::String: return textOf(value);
    default: return QJsonValue(QJsonValue::Null);
    }
}

// A node read once into a plain form: the tag as an enum, the attributes the
// node's kind reads, constants already converted. Evaluating it follows
// evaluateTag step by step, so the answers are the same as from the JSON.
struct CompiledNode
{
    Tag tag = Tag::Other;
    int glue = 0; // 0 and, 1 or, 2 evaluate all and answer false
    QJsonObject attrs;
    QString first;
    QString second;
    double number = 0;
    RuleValue constant;
    int slot = -1;
    std::vector<int> children;
};

// The truth of a tree that reads only variables, constants and inside tests
// of cans and balls, kept with what it was read from: the variables object
// and the numbers of the registry, the props' places and the zones.
struct PureAnswer
{
    QJsonObject variables;
    quint64 registry = 0;
    quint64 props = 0;
    quint64 zones = 0;
    bool answer = false;
    bool valid = false;
};

struct CompiledEntry
{
    QJsonObject source;
    std::vector<CompiledNode> nodes; // nodes[0] is the root
    // Whether every node is of a kind that reads nothing but the above.
    bool pure = false;
    bool hasInside = false;
    // Whether no inside test names a robot, for the registry so numbered.
    quint64 robotFreeRegistry = 0;
    bool robotFree = false;
    PureAnswer kept;
};

bool pureTag(Tag tag)
{
    switch (tag) {
    case Tag::Condition:
    case Tag::Conditions:
    case Tag::Not:
    case Tag::Inside:
    case Tag::Int:
    case Tag::Double:
    case Tag::Bool:
    case Tag::String:
    case Tag::VariableValue:
    case Tag::Equals:
    case Tag::NotEqual:
    case Tag::Greater:
    case Tag::Less:
    case Tag::Abs:
    case Tag::Minus:
    case Tag::Sum:
    case Tag::Difference:
    case Tag::Min:
    case Tag::Max: return true;
    default: return false;
    }
}

// Compiled trees by the place of their root in the task (see evaluateAt). An
// entry answers only while its source is the node asked about; objectState
// reads are numbered per distinct "object" text so that one evaluation reads
// each of them once.
// The answer of one inside test, kept with what it was made from: the
// object's record and type, the zones and, for a robot (whose outline the
// caller's function gives), the evaluation.
// A can's or ball's outline is a circle of its place and radius: an answer
// is kept while those are the same to the bit.
struct InsideAnswer
{
    double x = 0;
    double y = 0;
    double radius = 0;
    QString type;
    quint64 zones = 0;
    quint64 call = 0;
    // The object's place in the records of the registry so numbered.
    quint64 registry = 0;
    int object = -1;
    bool robot = false;
    // The zone's outline, for the zones so numbered.
    QPainterPath zonePath;
    quint64 zonePathOf = 0;
    bool answer = false;
    bool valid = false;
};

struct VariableReading
{
    QJsonObject variables;
    QJsonValue value;
    bool found = false;
    bool valid = false;
};

struct CompiledCache
{
    // Node-based: an entry stays where it is while others come and go.
    std::unordered_map<quint64, CompiledEntry> entries;
    // The entries of event conditions by event index (their places are
    // (2 << 60) | index), null where none is made yet.
    std::vector<CompiledEntry *> eventEntries;
    QHash<QString, int> objectSlots;
    // Inside tests numbered per distinct object and zone pair.
    QHash<QString, int> insideSlots;
    std::vector<InsideAnswer> insideAnswers;
    // Variable readings numbered per name, each kept with the variables
    // object it was read from.
    QHash<QString, int> variableSlots;
    std::vector<VariableReading> variableReadings;
    int nodeCount = 0;
};

constexpr int kMaxCachedEntries = 20000;
constexpr int kMaxCachedNodes = 1 << 20;

// The slot of an inside test of the object and zone pair, numbered as the pairs first come.
int insideSlot(CompiledCache &cache, const QString &pair)
{
    auto slot = cache.insideSlots.constFind(pair);
    if (slot == cache.insideSlots.constEnd()) {
        slot = cache.insideSlots.insert(pair, int(cache.insideAnswers.size()));
        cache.insideAnswers.emplace_back();
    }
    return slot.value();
}

// The slot of an objectState reading of the "object" text.
int objectSlot(CompiledCache &cache, const QString &object)
{
    auto slot = cache.objectSlots.constFind(object);
    if (slot == cache.objectSlots.constEnd())
        slot = cache.objectSlots.insert(object, int(cache.objectSlots.size()));
    return slot.value();
}

// The slot of a reading of the variable `name`.
int variableSlot(CompiledCache &cache, const QString &name)
{
    auto slot = cache.variableSlots.constFind(name);
    if (slot == cache.variableSlots.constEnd()) {
        slot = cache.variableSlots.insert(name, int(cache.variableReadings.size()));
        cache.variableReadings.emplace_back();
    }
    return slot.value();
}

// The attributes the node's kind reads, converted once.
void compileAttributes(CompiledNode &c, CompiledCache &cache, const QJsonObject &attrs)
{
    switch (c.tag) {
    case Tag::Conditions: {
        const QJsonValue glueValue = attrs.value(QStringLiteral("glue"));
        const QString glue = glueValue.isString() ? glueValue.toString() : QStringLiteral("and");
        c.glue = glue == QLatin1String("and") ? 0 : glue == QLatin1String("or") ? 1 : 2;
        break;
    }
    case Tag::Inside:
        c.first = attrs.value(QLatin1String("objectId")).toString();
        c.second = attrs.value(QLatin1String("regionId")).toString();
        c.slot = insideSlot(cache, c.first + QLatin1Char('\n') + c.second);
        break;
    case Tag::Stationary:
    case Tag::Count: c.attrs = attrs; break;
    case Tag::Timer: c.number = TaskEngine::valueNumber(attrs.value(QLatin1String("timeout")), 0); break;
    case Tag::SettedUp:
    case Tag::Dropped: c.first = attrs.value(QLatin1String("id")).toString(); break;
    case Tag::TypeOf: c.first = attrs.value(QLatin1String("objectId")).toString(); break;
    case Tag::ObjectState:
        c.attrs = attrs;
        c.slot = objectSlot(cache, attrs.value(QStringLiteral("object")).toString());
        break;
    case Tag::Int:
        c.constant =
            constantValue(truncatedNumber(TaskEngine::valueNumber(attrs.value(QLatin1String("value")), 0)), c.second);
        break;
    case Tag::Double:
        c.constant = RuleValue::real(TaskEngine::valueNumber(attrs.value(QLatin1String("value")), 0));
        break;
    case Tag::Bool: c.constant = RuleValue::boolean(TaskEngine::attrFlag(attrs, QStringLiteral("value"), false)); break;
    case Tag::String:
        c.constant = constantValue(TaskEngine::valueText(attrs.value(QLatin1String("value"))), c.second);
        break;
    case Tag::VariableValue:
        c.first = attrs.value(QLatin1String("name")).toString();
        c.slot = variableSlot(cache, c.first);
        break;
    default: break;
    }
}

int compileInto(std::vector<CompiledNode> &nodes, CompiledCache &cache, const QJsonObject &node, int level);

// The children of nodes[index]; only the first of a condition or a not is
// ever evaluated, and a not without children gets an empty one.
void compileChildren(std::vector<CompiledNode> &nodes, CompiledCache &cache, int index, const QJsonArray &children,
                     int level)
{
    const Tag tag = nodes[index].tag;
    const bool firstOnly = tag == Tag::Condition || tag == Tag::Not;
    if (firstOnly && children.isEmpty() && tag == Tag::Not) {
        const int child = compileInto(nodes, cache, QJsonObject(), level + 1);
        nodes[index].children.push_back(child);
    }
    for (const QJsonValue &child : children) {
        const int compiled = compileInto(nodes, cache, child.toObject(), level + 1);
        nodes[index].children.push_back(compiled);
        if (firstOnly)
            break;
    }
}

int compileInto(std::vector<CompiledNode> &nodes, CompiledCache &cache, const QJsonObject &node, int level)
{
    const int index = int(nodes.size());
    nodes.emplace_back();
    // Deeper nodes are never evaluated (the depth guard answers 0 first).
    if (level >= kMaxEvaluationDepth)
        return index;
    const auto tagIt = node.constFind(QLatin1String("tag"));
    const auto attrsIt = node.constFind(QLatin1String("attrs"));
    const auto childrenIt = node.constFind(QLatin1String("children"));
    nodes[index].tag = tagIt == node.constEnd() ? Tag::Other : tagOf(tagIt->toString());
    compileAttributes(nodes[index], cache, attrsIt == node.constEnd() ? QJsonObject() : attrsIt->toObject());
    compileChildren(nodes, cache, index, childrenIt == node.constEnd() ? QJsonArray() : childrenIt->toArray(), level);
    return index;
}

// The readings of TaskEngine::valueNumber and isTruthy and the comparisons
// of the JSON walk, over plain values.
double numberOf(const RuleValue &value, double fallback)
{
    switch (value.kind) {
    case RuleValue::Kind::Bool: return value.flag ? 1 : 0;
    case RuleValue::Kind::Number: return value.number;
    case RuleValue::Kind::String: {
        double d = 0;
        return parseNumber(textOf(value), &d) ? d : fallback;
    }
    default: return fallback;
    }
}

bool truthy(const RuleValue &value)
{
    if (value.kind == RuleValue::Kind::Bool)
        return value.flag;
    if (value.kind == RuleValue::Kind::String)
        return !textOf(value).isEmpty();
    const double d = numberOf(value, 0);
    return d != 0 || std::isnan(d);
}

bool numeric(const RuleValue &value)
{
    return value.kind == RuleValue::Kind::Number || value.kind == RuleValue::Kind::Bool;
}

bool sameValue(const TaskEngineContext &context, const RuleValue &a, const RuleValue &b)
{
    if (numeric(a) && numeric(b))
        return numberOf(a, 0) == numberOf(b, 0);
    if (a.kind == RuleValue::Kind::String && b.kind == RuleValue::Kind::String)
        return textOf(a) == textOf(b);
    return jsonOf(context, a) == jsonOf(context, b);
}

RuleValue evaluateCompiled(TaskEngineContext &context, const std::vector<CompiledNode> &nodes, int index);

// The value of a constant or of a reading made earlier in this evaluation,
// in place; null for any other node.
inline const RuleValue *leafValue(const TaskEngineContext &context, const std::vector<CompiledNode> &nodes, int index)
{
    const CompiledNode &node = nodes[size_t(index)];
    if (node.tag == Tag::Double || node.tag == Tag::Int || node.tag == Tag::Bool)
        return &node.constant;
    if (node.tag == Tag::ObjectState && size_t(node.slot) < context.objectStateKnown.size()
        && context.objectStateKnown[size_t(node.slot)])
        return &context.objectStateValues[size_t(node.slot)];
    return nullptr;
}

// A child's value, a constant or a known reading taken in place (as
// evaluateCompiled would answer them, depth guard first).
inline RuleValue childValue(TaskEngineContext &context, const std::vector<CompiledNode> &nodes, int index)
{
    const CompiledNode &node = nodes[size_t(index)];
    if (context.depth < kMaxEvaluationDepth) {
        if (node.tag == Tag::Double || node.tag == Tag::Int || node.tag == Tag::Bool)
            return node.constant;
        if (node.tag == Tag::ObjectState && size_t(node.slot) < context.objectStateKnown.size()
            && context.objectStateKnown[size_t(node.slot)])
            return context.objectStateValues[size_t(node.slot)];
    }
    return evaluateCompiled(context, nodes, index);
}

RuleValue compiledObjectState(TaskEngineContext &context, const CompiledNode &node)
{
    // Within one evaluation the objects, the time and the unit are fixed, so
    // one reading answers every node of the same "object" text. A missing
    // object is not remembered: each reading fails the task as before.
    if (node.slot >= 0 && size_t(node.slot) < context.objectStateKnown.size() && context.objectStateKnown[node.slot])
        return context.objectStateValues[node.slot];
    const QString id = node.attrs.value(QStringLiteral("object")).toString().section(QLatin1Char('.'), 0, 0);
    RuleValue value = ruleValue(context, objectStateValue(context, node.attrs));
    if (node.slot >= 0 && findObject(context, id)) {
        if (size_t(node.slot) >= context.objectStateKnown.size()) {
            context.objectStateKnown.resize(node.slot + 1, 0);
            context.objectStateValues.resize(node.slot + 1);
        }
        context.objectStateKnown[node.slot] = 1;
        context.objectStateValues[node.slot] = value;
    }
    return value;
}

bool sameShape(const InsideAnswer &kept, const ObjectRecord &object)
{
    return sameBits(kept.x, object.x) && sameBits(kept.y, object.y) && sameBits(kept.radius, object.radius);
}

bool compiledInside(TaskEngineContext &context, const CompiledNode &node)
{
    if (node.slot < 0)
        return isInside(context, node.first, node.second);
    CompiledCache &cache = memoPart<CompiledCache>(context.memo->compiledTrees);
    InsideAnswer &kept = cache.insideAnswers[size_t(node.slot)];
    // The object's place and type, looked up once while the registry is the same.
    if (context.registryGeneration == 0 || kept.registry != context.registryGeneration) {
        const auto found = context.objects.constFind(node.first);
        kept.object = found == context.objects.constEnd() ? -1 : found.value();
        const QString type = context.types.value(node.first);
        if (type != kept.type)
            kept.valid = false;
        kept.type = type;
        kept.robot = type == QLatin1String("robot");
        kept.registry = context.registryGeneration;
    }
    if (kept.object < 0 || size_t(kept.object) >= context.records.size())
        return isInside(context, node.first, node.second); // fails the task
    const ObjectRecord &object = context.records[size_t(kept.object)];
    indexZones(context);
    // A kept answer was measured against a zone of these very zones.
    if (kept.valid && context.zoneGeneration != 0 && kept.zones == context.zoneGeneration
        && (kept.robot ? kept.call == context.call : sameShape(kept, object)))
        return kept.answer;
    // The zone's outline, looked up once while the zones are the same.
    if (context.zoneGeneration == 0 || kept.zonePathOf != context.zoneGeneration) {
        const auto zone = context.zoneCache.constFind(node.second);
        if (zone == context.zoneCache.constEnd())
            return isInside(context, node.first, node.second); // fails the task
        kept.zonePath = zone.value();
        kept.zonePathOf = context.zoneGeneration;
    }
    const bool answer = measureInsideAt(context, kept.object, kept.robot, kept.zonePath);
    kept.x = object.x;
    kept.y = object.y;
    kept.radius = object.radius;
    kept.zones = context.zoneGeneration;
    kept.call = context.call;
    kept.answer = answer;
    kept.valid = true;
    return answer;
}

// A conditions group: glue 0 is "and", 1 is "or", any other evaluates every child and answers false.
RuleValue compiledConditions(TaskEngineContext &context, const std::vector<CompiledNode> &nodes,
                             const CompiledNode &node)
{
    if (node.glue == 0) {
        for (int child : node.children)
            if (!truthy(evaluateCompiled(context, nodes, child)))
                return RuleValue::boolean(false);
        return RuleValue::boolean(true);
    }
    if (node.glue == 1) {
        for (int child : node.children)
            if (truthy(evaluateCompiled(context, nodes, child)))
                return RuleValue::boolean(true);
        return RuleValue::boolean(false);
    }
    for (int child : node.children)
        evaluateCompiled(context, nodes, child);
    return RuleValue::boolean(false);
}

// Whether the node's milliseconds have passed since the current event began (or since the start).
RuleValue compiledTimer(TaskEngineContext &context, const CompiledNode &node)
{
    const double start = context.currentEventIndex >= 0 ? currentEventSince(context) : 0.0;
    return RuleValue::boolean((context.time - start) * 1000 + 1e-6 >= node.number);
}

// The type name of the object the node names.
RuleValue compiledTypeOf(TaskEngineContext &context, const CompiledNode &node)
{
    RuleValue v;
    v.kind = RuleValue::Kind::String;
    v.text = &context.ruleText.emplace_back(context.types.value(node.first));
    return v;
}

// A variable's value (0 when there is none), read again only when the variables changed.
RuleValue compiledVariableValue(TaskEngineContext &context, const CompiledNode &node)
{
    const QJsonObject &variables = stateVariables(context);
    VariableReading &reading = memoPart<CompiledCache>(context.memo->compiledTrees).variableReadings[size_t(node.slot)];
    if (!reading.valid || !sharesData(reading.variables, variables)) {
        const auto found = variables.constFind(node.first);
        reading.variables = variables;
        reading.found = found != variables.constEnd();
        reading.value = reading.found ? QJsonValue(*found) : QJsonValue();
        reading.valid = true;
    }
    return reading.found ? ruleValue(context, reading.value) : RuleValue::real(0);
}

// Equals, not-equal, greater and less: every child is evaluated, the first two compared.
RuleValue compiledComparison(TaskEngineContext &context, const std::vector<CompiledNode> &nodes,
                             const CompiledNode &node)
{
    const Tag tag = node.tag;
    RuleValue a;
    RuleValue b;
    for (size_t i = 0; i < node.children.size(); ++i) {
        RuleValue v = childValue(context, nodes, node.children[i]);
        if (i == 0)
            a = std::move(v);
        else if (i == 1)
            b = std::move(v);
    }
    if (tag == Tag::Equals)
        return RuleValue::boolean(sameValue(context, a, b));
    if (tag == Tag::NotEqual)
        return RuleValue::boolean(!sameValue(context, a, b));
    if (a.kind == RuleValue::Kind::String && b.kind == RuleValue::Kind::String) {
        const int order = QString::compare(textOf(a), textOf(b), Qt::CaseSensitive);
        return RuleValue::boolean(tag == Tag::Greater ? order > 0 : order < 0);
    }
    const double x = numberOf(a, 0);
    const double y = numberOf(b, 0);
    return RuleValue::boolean(tag == Tag::Greater ? x > y : x < y);
}

// Abs and minus of the first child; every child is evaluated.
RuleValue compiledUnary(TaskEngineContext &context, const std::vector<CompiledNode> &nodes, const CompiledNode &node)
{
    double a = 0;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const RuleValue v = evaluateCompiled(context, nodes, node.children[i]);
        if (i == 0)
            a = numberOf(v, 0);
    }
    return RuleValue::real(node.tag == Tag::Abs ? std::fabs(a) : -a);
}

// Sum, difference, min and max, folded as the children come: reading a number has no effects.
RuleValue compiledFold(TaskEngineContext &context, const std::vector<CompiledNode> &nodes, const CompiledNode &node)
{
    const Tag tag = node.tag;
    double running = 0;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const double v = numberOf(childValue(context, nodes, node.children[i]), 0);
        if (i == 0 || tag == Tag::Sum)
            running = tag == Tag::Sum ? running + v : v;
        else if (tag == Tag::Difference)
            running -= v;
        else if (tag == Tag::Min ? v < running : v > running)
            running = v;
    }
    return RuleValue::real(running);
}

RuleValue evaluateCompiledTag(TaskEngineContext &context, const std::vector<CompiledNode> &nodes,
                              const CompiledNode &node)
{
    switch (node.tag) {
    case Tag::Condition:
        return node.children.empty() ? RuleValue::boolean(false)
                                     : evaluateCompiled(context, nodes, node.children.front());
    case Tag::Conditions: return compiledConditions(context, nodes, node);
    case Tag::Not: return RuleValue::boolean(!truthy(evaluateCompiled(context, nodes, node.children.front())));
    case Tag::Inside: return RuleValue::boolean(compiledInside(context, node));
    case Tag::Stationary: return ruleValue(context, stationaryValue(context, node.attrs));
    case Tag::Count: return ruleValue(context, countValue(context, node.attrs));
    case Tag::Timer: return compiledTimer(context, node);
    case Tag::SettedUp: return RuleValue::boolean(eventEnabled(context, node.first));
    case Tag::Dropped: return RuleValue::boolean(!eventEnabled(context, node.first));
    case Tag::TypeOf: return compiledTypeOf(context, node);
    case Tag::ObjectState: return compiledObjectState(context, node);
    case Tag::Int:
    case Tag::Double:
    case Tag::Bool: return node.constant;
    case Tag::String: {
        RuleValue v = node.constant;
        v.text = &node.second;
        return v;
    }
    case Tag::VariableValue: return compiledVariableValue(context, node);
    case Tag::Equals:
    case Tag::NotEqual:
    case Tag::Greater:
    case Tag::Less: return compiledComparison(context, nodes, node);
    case Tag::Abs:
    case Tag::Minus: return compiledUnary(context, nodes, node);
    case Tag::Sum:
    case Tag::Difference:
    case Tag::Min:
    case Tag::Max: return compiledFold(context, nodes, node);
    case Tag::Other: break;
    }
    for (int child : node.children)
        evaluateCompiled(context, nodes, child);
    return RuleValue::real(0);
}

RuleValue evaluateCompiled(TaskEngineContext &context, const std::vector<CompiledNode> &nodes, int index)
{
    if (context.depth >= kMaxEvaluationDepth)
        return RuleValue::real(0);
    // Leaves answered here, without a frame of their own.
    const CompiledNode &node = nodes[size_t(index)];
    switch (node.tag) {
    case Tag::Int:
    case Tag::Double:
    case Tag::Bool: return node.constant;
    case Tag::ObjectState:
        if (size_t(node.slot) < context.objectStateKnown.size() && context.objectStateKnown[size_t(node.slot)])
            return context.objectStateValues[size_t(node.slot)];
        break;
    case Tag::Equals:
    case Tag::NotEqual:
    case Tag::Greater:
    case Tag::Less:
        // Two numbers known without evaluating anything (constants or
        // readings of this evaluation, one level deeper): compared in place.
        if (node.children.size() == 2 && context.depth + 1 < kMaxEvaluationDepth) {
            const RuleValue *a = leafValue(context, nodes, node.children[0]);
            const RuleValue *b = a && numeric(*a) ? leafValue(context, nodes, node.children[1]) : nullptr;
            if (b && numeric(*b)) {
                const double x = numberOf(*a, 0);
                const double y = numberOf(*b, 0);
                switch (node.tag) {
                case Tag::Equals: return RuleValue::boolean(x == y);
                case Tag::NotEqual: return RuleValue::boolean(!(x == y));
                case Tag::Greater: return RuleValue::boolean(x > y);
                default: return RuleValue::boolean(x < y);
                }
            }
        }
        break;
    default: break;
    }
    ++context.depth;
    RuleValue result = evaluateCompiledTag(context, nodes, node);
    --context.depth;
    return result;
}

} // namespace

namespace {

// The kept compilation of `node` at `place`, compiled now when it is missing
// or was made from another tree. `level` is the nesting of the root.
const CompiledEntry &compiledAt(TaskEngineContext &context, quint64 place, const QJsonObject &node, int level)
{
    CompiledCache &cache = memoPart<CompiledCache>(context.memo->compiledTrees);
    constexpr quint64 kEventPlaces = quint64(2) << 60;
    const bool eventPlace = (place >> 60) == 2 && (place & ~kEventPlaces) < (quint64(1) << 20);
    const size_t eventIndex = size_t(place & ~kEventPlaces);
    // Equal trees compare in constant time when they share their data, which
    // they do while the task and the engine state are unchanged.
    if (eventPlace && eventIndex < cache.eventEntries.size() && cache.eventEntries[eventIndex]
        && sharesData(cache.eventEntries[eventIndex]->source, node))
        return *cache.eventEntries[eventIndex];
    auto entry = cache.entries.find(place);
    bool known = entry != cache.entries.end() && sharesData(entry->second.source, node);
    if (!known && entry != cache.entries.end() && entry->second.source == node) {
        // Equal content in other data: keep this copy, later calls share it.
        entry->second.source = node;
        known = true;
    }
    if (!known) {
        if (cache.entries.size() >= size_t(kMaxCachedEntries) || cache.nodeCount >= kMaxCachedNodes
            || cache.objectSlots.size() >= kMaxCachedNodes || cache.insideSlots.size() >= kMaxCachedNodes
            || cache.variableSlots.size() >= kMaxCachedNodes) {
            // Slots change numbers: no evaluation may hold readings under old ones.
            context.objectStateKnown.clear();
            context.objectStateValues.clear();
            cache = CompiledCache();
        }
        entry = cache.entries.try_emplace(place).first;
        CompiledEntry &fresh = entry->second;
        cache.nodeCount -= int(fresh.nodes.size());
        fresh.source = node;
        fresh.nodes.clear();
        compileInto(fresh.nodes, cache, node, level);
        cache.nodeCount += int(fresh.nodes.size());
        fresh.pure = true;
        fresh.hasInside = false;
        for (const CompiledNode &n : fresh.nodes) {
            fresh.pure = fresh.pure && pureTag(n.tag);
            fresh.hasInside = fresh.hasInside || n.tag == Tag::Inside;
        }
        fresh.robotFreeRegistry = 0;
        fresh.kept = PureAnswer();
    }
    if (eventPlace) {
        if (cache.eventEntries.size() <= eventIndex)
            cache.eventEntries.resize(eventIndex + 1, nullptr);
        cache.eventEntries[eventIndex] = &entry->second;
    }
    return entry->second;
}

} // namespace

QJsonValue evaluateAt(TaskEngineContext &context, quint64 place, const QJsonObject &node)
{
    return jsonOf(context, evaluateCompiled(context, compiledAt(context, place, node, 0).nodes, 0));
}

bool holdsAt(TaskEngineContext &context, quint64 place, const QJsonObject &node)
{
    CompiledEntry &entry = const_cast<CompiledEntry &>(compiledAt(context, place, node, 0));
    if (!entry.pure || context.depth != 0 || context.registryGeneration == 0 || !isRunning(context))
        return truthy(evaluateCompiled(context, entry.nodes, 0));
    if (entry.robotFreeRegistry != context.registryGeneration) {
        entry.robotFree = true;
        for (const CompiledNode &n : entry.nodes)
            if (n.tag == Tag::Inside && context.types.value(n.first) == QLatin1String("robot"))
                entry.robotFree = false;
        entry.robotFreeRegistry = context.registryGeneration;
    }
    if (!entry.robotFree)
        return truthy(evaluateCompiled(context, entry.nodes, 0));
    if (entry.hasInside)
        indexZones(context);
    const QJsonObject &variables = stateVariables(context);
    PureAnswer &kept = entry.kept;
    if (kept.valid && kept.registry == context.registryGeneration && kept.props == context.propsGeneration
        && (!entry.hasInside || kept.zones == context.zoneGeneration) && sharesData(kept.variables, variables))
        return kept.answer;
    const bool answer = truthy(evaluateCompiled(context, entry.nodes, 0));
    // A tree that failed the task (an object or zone missing) is not kept.
    if (isRunning(context) && (!entry.hasInside || context.zoneGeneration != 0))
        kept = PureAnswer{stateVariables(context),
                          context.registryGeneration,
                          context.propsGeneration,
                          context.zoneGeneration,
                          answer,
                          true};
    else
        kept.valid = false;
    return answer;
}

qsizetype firstFalseChild(TaskEngineContext &context, quint64 place, const QJsonObject &node)
{
    // The children are evaluated as roots of their own, as evaluateNode
    // would, so the node itself counts one level less.
    const CompiledEntry &entry = compiledAt(context, place, node, -1);
    const std::vector<int> &children = entry.nodes.front().children;
    for (size_t i = 0; i < children.size(); ++i)
        if (!truthy(evaluateCompiled(context, entry.nodes, children[i])))
            return qsizetype(i);
    return -1;
}

} // namespace taskengine
} // namespace studio
