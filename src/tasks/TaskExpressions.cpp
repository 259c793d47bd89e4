// Values of condition and expression nodes of a rule tree, walked as JSON.

#include "tasks/TaskExpressionTags.h"

#include "core/Localization.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>

namespace studio {
namespace taskengine {

namespace {

using ValueList = QVarLengthArray<QJsonValue, 4>;

// Evaluates the children strictly in order with no early stop, so a child that changes state, such
// as a stationary one, has its effect even when its value goes unused. A child that is not an
// object becomes an empty node and yields 0.
ValueList childValues(TaskEngineContext &context, const QJsonArray &children)
{
    ValueList values;
    for (const QJsonValue &child : children)
        values.append(evaluateNode(context, child.toObject()));
    return values;
}

// An operand that is not there is read as null with 0 as the fallback, so operators need no check
// of their own for too few children.
double numberAt(const ValueList &values, int index)
{
    return TaskEngine::valueNumber(index < values.size() ? values.at(index) : QJsonValue(QJsonValue::Null), 0);
}

bool numeric(const QJsonValue &value)
{
    return value.isDouble() || value.isBool();
}

// Numbers and booleans are compared as numbers, so a flag can equal a number. Any other pair falls
// to JSON equality, where differing types are unequal: the number 1 does not equal the text "1".
bool jsonEquals(const QJsonValue &a, const QJsonValue &b)
{
    if (numeric(a) && numeric(b))
        return TaskEngine::valueNumber(a, 0) == TaskEngine::valueNumber(b, 0);
    return a == b;
}

// Joins the children by the `glue` attribute, "and" when it is absent or not a text. Without
// children "and" gives true and "or" gives false.
QJsonValue conditionsValue(TaskEngineContext &context, const QJsonObject &attrs, const QJsonArray &children)
{
    const QJsonValue glueValue = attrs.value(QStringLiteral("glue"));
    const QString glue = glueValue.isString() ? glueValue.toString() : QStringLiteral("and");
    if (glue == QLatin1String("and")) {
        // Stops at the first child that fails. The children after it are not evaluated, so a
        // stationary child there neither starts nor drops its record in this pass; the order of
        // children therefore matters.
        for (const QJsonValue &child : children)
            if (!TaskEngine::isTruthy(evaluateNode(context, child.toObject())))
                return false;
        return true;
    }
    if (glue == QLatin1String("or")) {
        for (const QJsonValue &child : children)
            if (TaskEngine::isTruthy(evaluateNode(context, child.toObject())))
                return true;
        return false;
    }
    // An unknown glue never holds, yet the children are still evaluated for what they change in
    // the state.
    for (const QJsonValue &child : children)
        evaluateNode(context, child.toObject());
    return false;
}

// Equals, not-equal, greater and less: every child is evaluated, the first two compared.
bool comparisonValue(TaskEngineContext &context, Tag tag, const QJsonArray &children)
{
    const ValueList values = childValues(context, children);
    // A missing side is null, so equals without children compares null with null and holds.
    const QJsonValue a = values.size() > 0 ? values.at(0) : QJsonValue(QJsonValue::Null);
    const QJsonValue b = values.size() > 1 ? values.at(1) : QJsonValue(QJsonValue::Null);
    if (tag == Tag::Equals)
        return jsonEquals(a, b);
    if (tag == Tag::NotEqual)
        return !jsonEquals(a, b);
    // Two texts are ordered character by character, not by the numbers they may spell: "10" comes
    // before "9", so greater is false for that pair. As soon as one side is not a text, both are
    // read as numbers.
    if (a.isString() && b.isString()) {
        const int order = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return tag == Tag::Greater ? order > 0 : order < 0;
    }
    const double x = TaskEngine::valueNumber(a, 0);
    const double y = TaskEngine::valueNumber(b, 0);
    return tag == Tag::Greater ? x > y : x < y;
}

// sum, difference, min and max of the children's numbers; 0 without children
double foldNumbers(Tag tag, const ValueList &values)
{
    if (values.isEmpty())
        return 0.0;
    if (tag == Tag::Sum) {
        double total = 0;
        for (const QJsonValue &v : values)
            total += TaskEngine::valueNumber(v, 0);
        return total;
    }
    // The first number is the starting value, so a single child is returned unchanged. For
    // difference, 10, 3 and 2 run 10, 7, 5.
    double running = TaskEngine::valueNumber(values.first(), 0);
    for (qsizetype i = 1; i < values.size(); ++i) {
        const double v = TaskEngine::valueNumber(values.at(i), 0);
        if (tag == Tag::Difference)
            running -= v;
        else if (tag == Tag::Min ? v < running : v > running)
            running = v;
    }
    return running;
}

// Computes one node from its tag. Nested nodes go back through evaluateNode and not directly here,
// so that each level is counted against the depth limit.
QJsonValue evaluateTag(TaskEngineContext &context, Tag tag, const QJsonObject &attrs, const QJsonArray &children)
{
    switch (tag) {
    // Only the first child counts; any further children are not evaluated. Without children the
    // condition is false.
    case Tag::Condition:
        return children.isEmpty() ? QJsonValue(false) : evaluateNode(context, children.first().toObject());
    case Tag::Conditions: return conditionsValue(context, attrs, children);
    case Tag::Not:
        // Without a child an empty node is evaluated in its place, whose value is 0.
        return !TaskEngine::isTruthy(
            evaluateNode(context, children.isEmpty() ? QJsonObject() : children.first().toObject()));
    case Tag::Inside:
        return isInside(context, attrs.value(QLatin1String("objectId")).toString(),
                        attrs.value(QLatin1String("regionId")).toString());
    case Tag::Stationary: return stationaryValue(context, attrs);
    case Tag::Count: return countValue(context, attrs);
    case Tag::Timer: {
        // Within an event the timer runs from the moment the event record gives as `since`,
        // elsewhere from time 0.
        const double start = context.currentEventIndex >= 0 ? currentEventSince(context) : 0.0;
        // The context's time is in seconds and `timeout` in milliseconds. The small addition
        // absorbs rounding: from 0.1 to 0.3 with a timeout of 200, the product comes out just
        // below 200 and would otherwise miss this step.
        return (context.time - start) * 1000 + 1e-6
               >= TaskEngine::valueNumber(attrs.value(QLatin1String("timeout")), 0);
    }
    case Tag::SettedUp: return eventEnabled(context, attrs.value(QLatin1String("id")).toString());
    // The exact opposite of settedUp, so an id that no event record carries counts as dropped.
    case Tag::Dropped: return !eventEnabled(context, attrs.value(QLatin1String("id")).toString());
    // An identifier the registry does not know gives an empty text, not an error.
    case Tag::TypeOf: return context.types.value(attrs.value(QLatin1String("objectId")).toString());
    case Tag::ObjectState: return objectStateValue(context, attrs);
    // Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
    case Tag::Int: return truncatedNumber(TaskEngine::valueNumber(attrs.value(QLatin1String("value")), 0));
    case Tag::Double: return TaskEngine::valueNumber(attrs.value(QLatin1String("value")), 0);
    case Tag::Bool: return TaskEngine::attrFlag(attrs, QStringLiteral("value"), false);
    case Tag::String: return TaskEngine::valueText(attrs.value(QLatin1String("value")));
    case Tag::VariableValue: {
        // Read afresh from the state and not from the context's kept copy. A name that is not
        // defined reads as 0, while a variable that is stored is returned as it is, null included.
        const QJsonObject variables = currentVariables(context);
        const auto found = variables.constFind(attrs.value(QLatin1String("name")).toString());
        return found != variables.constEnd() ? QJsonValue(*found) : QJsonValue(0);
    }
    case Tag::Equals:
    case Tag::NotEqual:
    case Tag::Greater:
    case Tag::Less: return comparisonValue(context, tag, children);
    case Tag::Abs:
    case Tag::Minus: {
        // All children are evaluated, but only the first one is used.
        const double a = numberAt(childValues(context, children), 0);
        return tag == Tag::Abs ? std::fabs(a) : -a;
    }
    case Tag::Sum:
    case Tag::Difference:
    case Tag::Min:
    case Tag::Max: {
        const ValueList values = childValues(context, children);
        return foldNumbers(tag, values);
    }
    case Tag::Other: break;
    }
    // Unknown tags still evaluate their children (side effects included).
    childValues(context, children);
    return 0;
}

} // namespace

// Holds once the object has stayed in the region, without motor power and within a small tolerance
// of one pose, for `seconds`. The start time and pose live in the engine state between
// evaluations, so calling this changes the state; the typed and the JSON state follow the same
// rule.
QJsonValue stationaryValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QString objectId = attrs.value(QStringLiteral("objectId")).toString();
    const QString regionId = attrs.value(QStringLiteral("regionId")).toString();
    // The event id is part of the key, so two events that watch the same object and region time it
    // separately. Nodes of one event with the same object and region share a record, whatever
    // their `seconds`.
    const QString key = currentEventId(context) + QLatin1Char('|') + objectId + QLatin1Char('|') + regionId;

    const ObjectRecord *found = findObject(context, objectId);
    // A copy, with default values when the identifier names no object; the inside test is made in
    // that case too.
    const ObjectRecord object = found ? *found : ObjectRecord();
    const bool isMoving = found && object.moving;
    const bool inside = isInside(context, objectId, regionId);
    QJsonObject records;
    // Over a JSON state this is a local copy of the list, so each branch below has to insert it
    // back for its change to last.
    if (!context.typedState)
        records = context.state->value(QStringLiteral("stationary")).toObject();
    // Leaving the region or powering a motor forgets the record, so the wait starts from zero the
    // next time the object rests there.
    if (!inside || isMoving) {
        if (context.typedState) {
            context.typedState->stationary.remove(key);
        } else {
            records.remove(key);
            context.state->insert(QStringLiteral("stationary"), records);
        }
        return false;
    }
    const double x = object.x;
    const double y = object.y;
    const double angle = object.angle;
    TaskStationaryRecord record;
    bool known = false;
    if (context.typedState) {
        const auto found = context.typedState->stationary.constFind(key);
        known = found != context.typedState->stationary.cend();
        if (known)
            record = *found;
    } else {
        const QJsonObject kept = records.value(key).toObject();
        // An empty or non-object entry counts as no record, so the wait starts anew.
        known = !kept.isEmpty();
        record = {kept.value(QStringLiteral("since")).toDouble(), kept.value(QStringLiteral("x")).toDouble(),
                  kept.value(QStringLiteral("y")).toDouble(), kept.value(QStringLiteral("angle")).toDouble()};
    }
    // The pose is compared with the one kept at the start of the wait, not with that of the
    // previous evaluation, so slow drift adds up. Moving 0.2 per step gives 0.2, 0.4 and then 0.6,
    // which exceeds 0.5 and restarts the wait.
    const bool restart =
        !known || std::hypot(x - record.x, y - record.y) > 0.5 || std::fabs(angle - record.angle) > 0.3;
    if (restart)
        record = {context.time, x, y, angle};
    // The typed state already holds an unchanged record, so it is written only on a restart.
    if (context.typedState) {
        if (restart)
            context.typedState->stationary.insert(key, record);
    } else {
        // A kept record is written back as it was read.
        records.insert(key, restart ? record.toJson() : records.value(key));
        context.state->insert(QStringLiteral("stationary"), records);
    }
    // One second when the attribute gives no number. A record made in this call has waited 0
    // seconds, so a positive wait is not met on the first evaluation; the tiny addition keeps
    // rounding from delaying the answer by a step.
    const double seconds = TaskEngine::valueNumber(attrs.value(QStringLiteral("seconds")), 1);
    return context.time - record.since + 1e-9 >= seconds;
}

// Counts the scene's items that match a type and lie in, or with `outside` not in, a region. A
// type that is not a text means "all".
QJsonValue countValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QJsonValue typeValue = attrs.value(QStringLiteral("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QStringLiteral("all");
    const QString regionId = attrs.value(QStringLiteral("regionId")).toString();
    const bool outside = TaskEngine::attrFlag(attrs, QStringLiteral("outside"), false);
    qint64 count = 0;
    // A shared copy of the list, so the loop does not depend on the context, which isInside
    // receives as changeable.
    const QStringList ids = context.itemIds;
    for (const QString &id : ids) {
        if (type != QLatin1String("all") && context.types.value(id) != type)
            continue;
        // Without a region every item of the type counts and `outside` has no effect. With one,
        // the comparison flips the test: of 5 items with 2 inside, the count is 2, or 3 with
        // `outside`.
        if (regionId.isEmpty() || isInside(context, id, regionId) != outside)
            ++count;
    }
    return count;
}

// Follows a dotted path: the part before the first dot is the object's identifier, the next a
// member of its record, and further parts lead into arrays and objects. An identifier alone gives
// the whole record.
QJsonValue objectStateValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QStringList parts = attrs.value(QStringLiteral("object")).toString().split(QLatin1Char('.'));
    const QString id = parts.first();
    const ObjectRecord *object = findObject(context, id);
    // An unknown object fails the whole task instead of just making the condition false; the 0
    // only lets the evaluation go on.
    if (!object) {
        failTask(context, Localization::tr("Не найден объект: ") + id);
        return 0;
    }
    const bool centimetres = context.task.value(QStringLiteral("coordinateUnit")).toString() == QLatin1String("cm");
    // The record as rules see it: x and y in the task's unit, `rotation` and
    // `time` added. Only the member asked for is derived, not a whole copy.
    const auto member = [&](const QString &name) -> QJsonValue {
        // Records hold ten units to the centimetre, so an x of 125 reads as 12.5. Other members
        // are not converted.
        if (centimetres && (name == QLatin1String("x") || name == QLatin1String("y")))
            return objectMember(*object, name).toDouble() / 10;
        if (name == QLatin1String("time"))
            return context.time;
        const QJsonValue value =
            objectMember(*object, name == QLatin1String("rotation") ? QStringLiteral("angle") : name);
        // Undefined is turned into null, so a missing member is an ordinary value for comparisons
        // and for the walk below.
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    };
    if (parts.size() == 1) {
        // The same view as `member` gives, built on a copy of the record: converted coordinates,
        // `rotation` taken from the angle, and the current time.
        QJsonObject whole = wholeRecord(*object);
        if (centimetres) {
            whole.insert(QStringLiteral("x"), member(QStringLiteral("x")));
            whole.insert(QStringLiteral("y"), member(QStringLiteral("y")));
        }
        whole.insert(QStringLiteral("rotation"), objectMember(*object, QStringLiteral("angle")));
        whole.insert(QStringLiteral("time"), context.time);
        return whole;
    }
    QJsonValue current = member(parts.at(1));
    for (int i = 2; i < parts.size(); ++i) {
        if (current.isArray()) {
            bool ok = false;
            // A part that is not a whole number selects element 0. A negative index or one past
            // the end gives null.
            qint64 index = parts.at(i).toLongLong(&ok);
            if (!ok)
                index = 0;
            const QJsonArray array = current.toArray();
            current = index >= 0 && index < array.size() ? array.at(int(index)) : QJsonValue(QJsonValue::Null);
        } else {
            // A value that is neither array nor object becomes an empty object here, so a path
            // that goes on past a number or text ends in null.
            const QJsonObject object = current.toObject();
            const QJsonValue member = object.value(parts.at(i));
            current = member.isUndefined() ? QJsonValue(QJsonValue::Null) : member;
        }
    }
    return current;
}

// Maps a tag's text to its enum value through a table built on first use. Matching is
// case-sensitive, "trigger" is treated as "condition", and an unknown text becomes Other.
Tag tagOf(const QString &tag)
{
    static const QHash<QString, Tag> tags{{QStringLiteral("condition"), Tag::Condition},
                                          {QStringLiteral("trigger"), Tag::Condition},
                                          {QStringLiteral("conditions"), Tag::Conditions},
                                          {QStringLiteral("not"), Tag::Not},
                                          {QStringLiteral("inside"), Tag::Inside},
                                          {QStringLiteral("stationary"), Tag::Stationary},
                                          {QStringLiteral("count"), Tag::Count},
                                          {QStringLiteral("timer"), Tag::Timer},
                                          {QStringLiteral("settedUp"), Tag::SettedUp},
                                          {QStringLiteral("dropped"), Tag::Dropped},
                                          {QStringLiteral("typeOf"), Tag::TypeOf},
                                          {QStringLiteral("objectState"), Tag::ObjectState},
                                          {QStringLiteral("int"), Tag::Int},
                                          {QStringLiteral("double"), Tag::Double},
                                          {QStringLiteral("bool"), Tag::Bool},
                                          {QStringLiteral("string"), Tag::String},
                                          {QStringLiteral("variableValue"), Tag::VariableValue},
                                          {QStringLiteral("equals"), Tag::Equals},
                                          {QStringLiteral("notEqual"), Tag::NotEqual},
                                          {QStringLiteral("greater"), Tag::Greater},
                                          {QStringLiteral("less"), Tag::Less},
                                          {QStringLiteral("abs"), Tag::Abs},
                                          {QStringLiteral("minus"), Tag::Minus},
                                          {QStringLiteral("sum"), Tag::Sum},
                                          {QStringLiteral("difference"), Tag::Difference},
                                          {QStringLiteral("min"), Tag::Min},
                                          {QStringLiteral("max"), Tag::Max}};
    return tags.value(tag, Tag::Other);
}

// Several records may carry the same id; one enabled record among them is enough.
bool eventEnabled(const TaskEngineContext &context, const QString &id)
{
    if (context.typedState) {
        for (const TaskEventRecord &record : std::as_const(context.typedState->events))
            if (record.enabled && record.id.toString() == id)
                return true;
        return false;
    }
    // Taken through eventRecords because during the event pass the records live in the context and
    // not in the state.
    const QJsonArray events = eventRecords(context);
    for (const QJsonValue &value : events) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("id")).toString() == id && record.value(QStringLiteral("enabled")).toBool())
            return true;
    }
    return false;
}

// Evaluates one node of the tree and is the entry for all recursion. A missing tag, attribute
// object or child list is replaced by Other or an empty one, so a malformed node still yields a
// value.
QJsonValue evaluateNode(TaskEngineContext &context, const QJsonObject &node)
{
    // With 256 nodes already open, a deeper one is not evaluated at all and counts as 0.
    if (context.depth >= kMaxEvaluationDepth)
        return 0;
    ++context.depth;
    // Latin-1 keys find the members without converting the stored keys.
    const auto tag = node.constFind(QLatin1String("tag"));
    const auto attrs = node.constFind(QLatin1String("attrs"));
    const auto children = node.constFind(QLatin1String("children"));
    const QJsonValue result = evaluateTag(context, tag == node.constEnd() ? Tag::Other : tagOf(tag->toString()),
                                          attrs == node.constEnd() ? QJsonObject() : attrs->toObject(),
                                          children == node.constEnd() ? QJsonArray() : children->toArray());
    // Has to balance the increment above on every way out; a return added in between would use up
    // the depth for the rest of the evaluation.
    --context.depth;
    return result;
}

} // namespace taskengine
} // namespace studio
