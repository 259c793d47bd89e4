// Values of condition and expression nodes of a rule tree.

#include "tasks/TaskEngineContext.h"

#include <cmath>

namespace studio {
namespace taskengine {

namespace {

// Hand-made trees that skipped validation must not exhaust the stack.
constexpr int kMaxEvaluationDepth = 256;

QJsonArray childValues(TaskEngineContext &context, const QJsonArray &children)
{
    QJsonArray values;
    for (const QJsonValue &child : children)
        values.append(evaluateNode(context, child.toObject()));
    return values;
}

double numberAt(const QJsonArray &values, int index)
{
    return TaskEngine::valueNumber(index < values.size() ? values.at(index) : QJsonValue(QJsonValue::Null), 0);
}

bool numeric(const QJsonValue &value)
{
    return value.isDouble() || value.isBool();
}

bool jsonEquals(const QJsonValue &a, const QJsonValue &b)
{
    if (numeric(a) && numeric(b))
        return TaskEngine::valueNumber(a, 0) == TaskEngine::valueNumber(b, 0);
    return a == b;
}

bool moving(const QJsonObject &record)
{
    const QJsonArray motors = record.value(QStringLiteral("motors")).toArray();
    for (const QJsonValue &motor : motors)
        if (std::fabs(motor.toDouble()) > 0.01)
            return true;
    return false;
}

QJsonValue stationaryValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QString objectId = attrs.value(QStringLiteral("objectId")).toString();
    const QString regionId = attrs.value(QStringLiteral("regionId")).toString();
    const QString key = context.currentEvent.value(QStringLiteral("id")).toString() + QLatin1Char('|') + objectId
                        + QLatin1Char('|') + regionId;
    QJsonObject &state = *context.state;
    QJsonObject records = state.value(QStringLiteral("stationary")).toObject();
    QJsonObject record = records.value(key).toObject();

    const QJsonObject object = context.objects.value(objectId);
    const bool isMoving = context.objects.contains(objectId) && moving(object);
    const bool inside = isInside(context, objectId, regionId);
    if (!inside || isMoving) {
        records.remove(key);
        state.insert(QStringLiteral("stationary"), records);
        return false;
    }
    const double x = object.value(QStringLiteral("x")).toDouble();
    const double y = object.value(QStringLiteral("y")).toDouble();
    const double angle = object.value(QStringLiteral("angle")).toDouble();
    const bool restart = record.isEmpty()
                         || std::hypot(x - record.value(QStringLiteral("x")).toDouble(),
                                       y - record.value(QStringLiteral("y")).toDouble()) > 0.5
                         || std::fabs(angle - record.value(QStringLiteral("angle")).toDouble()) > 0.3;
    if (restart)
        record = QJsonObject{{QStringLiteral("since"), context.time},
                             {QStringLiteral("x"), x},
                             {QStringLiteral("y"), y},
                             {QStringLiteral("angle"), angle}};
    records.insert(key, record);
    state.insert(QStringLiteral("stationary"), records);
    const double seconds = TaskEngine::valueNumber(attrs.value(QStringLiteral("seconds")), 1);
    return context.time - record.value(QStringLiteral("since")).toDouble() + 1e-9 >= seconds;
}

QJsonValue countValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QJsonValue typeValue = attrs.value(QStringLiteral("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QStringLiteral("all");
    const QString regionId = attrs.value(QStringLiteral("regionId")).toString();
    const bool outside = TaskEngine::attrFlag(attrs, QStringLiteral("outside"), false);
    qint64 count = 0;
    const QStringList ids = context.itemIds;
    for (const QString &id : ids) {
        if (type != QLatin1String("all") && context.types.value(id) != type)
            continue;
        if (regionId.isEmpty() || isInside(context, id, regionId) != outside)
            ++count;
    }
    return count;
}

QJsonValue objectStateValue(TaskEngineContext &context, const QJsonObject &attrs)
{
    const QStringList parts = attrs.value(QStringLiteral("object")).toString().split(QLatin1Char('.'));
    const QString id = parts.first();
    if (!context.objects.contains(id)) {
        failTask(context, QStringLiteral("Не найден объект: ") + id);
        return 0;
    }
    QJsonObject record = context.objects.value(id);
    if (context.task.value(QStringLiteral("coordinateUnit")).toString() == QLatin1String("cm")) {
        record.insert(QStringLiteral("x"), record.value(QStringLiteral("x")).toDouble() / 10);
        record.insert(QStringLiteral("y"), record.value(QStringLiteral("y")).toDouble() / 10);
    }
    record.insert(QStringLiteral("rotation"), record.value(QStringLiteral("angle")));
    record.insert(QStringLiteral("time"), context.time);

    QJsonValue current = record;
    for (int i = 1; i < parts.size(); ++i) {
        if (current.isArray()) {
            bool ok = false;
            qint64 index = parts.at(i).toLongLong(&ok);
            if (!ok)
                index = 0;
            const QJsonArray array = current.toArray();
            current = index >= 0 && index < array.size() ? array.at(int(index)) : QJsonValue(QJsonValue::Null);
        } else {
            const QJsonObject object = current.toObject();
            const QJsonValue member = object.value(parts.at(i));
            current = member.isUndefined() ? QJsonValue(QJsonValue::Null) : member;
        }
    }
    return current;
}

QJsonValue conditionsValue(TaskEngineContext &context, const QJsonObject &attrs, const QJsonArray &children)
{
    const QJsonValue glueValue = attrs.value(QStringLiteral("glue"));
    const QString glue = glueValue.isString() ? glueValue.toString() : QStringLiteral("and");
    if (glue == QLatin1String("and")) {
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
    for (const QJsonValue &child : children)
        evaluateNode(context, child.toObject());
    return false;
}

bool eventEnabled(const TaskEngineContext &context, const QString &id)
{
    const QJsonArray events = context.state->value(QStringLiteral("events")).toArray();
    for (const QJsonValue &value : events) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("id")).toString() == id && record.value(QStringLiteral("enabled")).toBool())
            return true;
    }
    return false;
}

QJsonValue evaluateTag(TaskEngineContext &context, const QString &tag, const QJsonObject &attrs,
                       const QJsonArray &children)
{
    if (tag == QLatin1String("condition") || tag == QLatin1String("trigger"))
        return children.isEmpty() ? QJsonValue(false) : evaluateNode(context, children.first().toObject());
    if (tag == QLatin1String("conditions"))
        return conditionsValue(context, attrs, children);
    if (tag == QLatin1String("not"))
        return !TaskEngine::isTruthy(evaluateNode(context, children.isEmpty() ? QJsonObject()
                                                                               : children.first().toObject()));
    if (tag == QLatin1String("inside"))
        return isInside(context, attrs.value(QStringLiteral("objectId")).toString(),
                        attrs.value(QStringLiteral("regionId")).toString());
    if (tag == QLatin1String("stationary"))
        return stationaryValue(context, attrs);
    if (tag == QLatin1String("count"))
        return countValue(context, attrs);
    if (tag == QLatin1String("timer")) {
        const double start = context.currentEventIndex >= 0
                                 ? context.currentEvent.value(QStringLiteral("since")).toDouble() : 0.0;
        return (context.time - start) * 1000 + 1e-6
               >= TaskEngine::valueNumber(attrs.value(QStringLiteral("timeout")), 0);
    }
    if (tag == QLatin1String("settedUp"))
        return eventEnabled(context, attrs.value(QStringLiteral("id")).toString());
    if (tag == QLatin1String("dropped"))
        return !eventEnabled(context, attrs.value(QStringLiteral("id")).toString());
    if (tag == QLatin1String("typeOf"))
        return context.types.value(attrs.value(QStringLiteral("objectId")).toString());
    if (tag == QLatin1String("objectState"))
        return objectStateValue(context, attrs);
    if (tag == QLatin1String("int"))
        return truncatedNumber(TaskEngine::valueNumber(attrs.value(QStringLiteral("value")), 0));
    if (tag == QLatin1String("double"))
        return TaskEngine::valueNumber(attrs.value(QStringLiteral("value")), 0);
    if (tag == QLatin1String("bool"))
        return TaskEngine::attrFlag(attrs, QStringLiteral("value"), false);
    if (tag == QLatin1String("string"))
        return TaskEngine::valueText(attrs.value(QStringLiteral("value")));
    if (tag == QLatin1String("variableValue")) {
        const QJsonObject variables = context.state->value(QStringLiteral("variables")).toObject();
        const QString name = attrs.value(QStringLiteral("name")).toString();
        return variables.contains(name) ? variables.value(name) : QJsonValue(0);
    }
    if (tag == QLatin1String("equals") || tag == QLatin1String("notEqual") || tag == QLatin1String("greater")
        || tag == QLatin1String("less")) {
        const QJsonArray values = childValues(context, children);
        const QJsonValue a = values.size() > 0 ? values.at(0) : QJsonValue(QJsonValue::Null);
        const QJsonValue b = values.size() > 1 ? values.at(1) : QJsonValue(QJsonValue::Null);
        if (tag == QLatin1String("equals"))
            return jsonEquals(a, b);
        if (tag == QLatin1String("notEqual"))
            return !jsonEquals(a, b);
        if (a.isString() && b.isString()) {
            const int order = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
            return tag == QLatin1String("greater") ? order > 0 : order < 0;
        }
        const double x = TaskEngine::valueNumber(a, 0);
        const double y = TaskEngine::valueNumber(b, 0);
        return tag == QLatin1String("greater") ? x > y : x < y;
    }
    if (tag == QLatin1String("abs") || tag == QLatin1String("minus")) {
        const double a = numberAt(childValues(context, children), 0);
        return tag == QLatin1String("abs") ? std::fabs(a) : -a;
    }
    if (tag == QLatin1String("sum") || tag == QLatin1String("difference") || tag == QLatin1String("min")
        || tag == QLatin1String("max")) {
        const QJsonArray values = childValues(context, children);
        if (values.isEmpty())
            return 0.0;
        if (tag == QLatin1String("sum")) {
            double total = 0;
            for (const QJsonValue &v : values)
                total += TaskEngine::valueNumber(v, 0);
            return total;
        }
        double running = TaskEngine::valueNumber(values.first(), 0);
        for (int i = 1; i < values.size(); ++i) {
            const double v = TaskEngine::valueNumber(values.at(i), 0);
            if (tag == QLatin1String("difference"))
                running -= v;
            else if (tag == QLatin1String("min") ? v < running : v > running)
                running = v;
        }
        return running;
    }
    // Unknown tags still evaluate their children (side effects included).
    childValues(context, children);
    return 0;
}

} // namespace

QJsonValue evaluateNode(TaskEngineContext &context, const QJsonObject &node)
{
    if (context.depth >= kMaxEvaluationDepth)
        return 0;
    ++context.depth;
    const QJsonValue result = evaluateTag(context, node.value(QStringLiteral("tag")).toString(),
                                          node.value(QStringLiteral("attrs")).toObject(),
                                          node.value(QStringLiteral("children")).toArray());
    --context.depth;
    return result;
}

} // namespace taskengine
} // namespace studio
