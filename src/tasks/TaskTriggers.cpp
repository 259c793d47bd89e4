// Actions of a rule tree: variables, messages, event set-up and the end of a task.

#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"

namespace studio {
namespace taskengine {

namespace {

// Values may hold placeholders themselves, so replacement could grow a text
// geometrically; expansion stops once the working text passes this size.
constexpr int kExpansionCap = 64 * 1024;

// The placeholder values start as a copy of the current variables, and each replace child
// overrides or adds one. Expressions are evaluated against the context, not this copy, so one
// replacement cannot see another and the overrides end with this message.
void postMessage(TaskEngineContext &context, const QJsonObject &node)
{
    const QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
    QJsonObject values = currentVariables(context);
    const QJsonArray children = node.value(QStringLiteral("children")).toArray();
    for (const QJsonValue &value : children) {
        const QJsonObject child = value.toObject();
        if (child.value(QStringLiteral("tag")).toString() != QLatin1String("replace"))
            continue;
        const QJsonArray expression = child.value(QStringLiteral("children")).toArray();
        // With two replace children for the same var the later one wins. An undefined result
        // removes the key, since QJsonObject treats inserting undefined as removal, and the
        // placeholder then stays in the text as written.
        values.insert(child.value(QStringLiteral("attrs")).toObject().value(QStringLiteral("var")).toString(),
                      evaluateNode(context, expression.isEmpty() ? QJsonObject() : expression.first().toObject()));
    }
    appendMessage(context, expandMessage(attrs.value(QStringLiteral("text")).toString(), values));
}

} // namespace

// Switches every record with this id, so duplicates change together and an unknown id changes
// nothing. Setting an event up again restarts its since time even if it was already enabled.
void setEvents(TaskEngineContext &context, const QString &id, bool enabled)
{
    if (context.typedState) {
        QList<TaskEventRecord> &events = context.typedState->events;
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (events.at(i).id.toString() != id)
                continue;
            TaskEventRecord &record = events[i];
            record.enabled = enabled;
            record.since = context.time;
            record.last = false;
        }
        return;
    }
    QJsonObject &state = *context.state;
    QJsonArray taken;
    // The records are either already held in the context or still inside the state. In the first
    // case the edit must go to the context's array and the state is left alone.
    QJsonArray &events = context.eventsTaken ? context.events : taken;
    if (!context.eventsTaken)
        events = state.take(QStringLiteral("events")).toArray();
    for (int i = 0; i < events.size(); ++i) {
        QJsonObject record = events.at(i).toObject();
        if (record.value(QStringLiteral("id")).toString() != id)
            continue;
        record.insert(QStringLiteral("enabled"), enabled);
        record.insert(QStringLiteral("since"), context.time);
        record.insert(QStringLiteral("last"), false);
        events.replace(i, record);
    }
    // take() removed the key from the state, so the array has to go back even when no record
    // matched.
    if (!context.eventsTaken)
        state.insert(QStringLiteral("events"), events);
}

void appendMessage(TaskEngineContext &context, const QString &text)
{
    const auto append = [&](QJsonArray &messages) {
        messages.append(QJsonObject{{QStringLiteral("time"), context.time}, {QStringLiteral("text"), text}});
        // A loop rather than a single removal, so a list that arrives already too long is also cut
        // down, oldest messages first.
        while (messages.size() > TaskEngine::kMaxMessages)
            messages.removeFirst();
    };
    if (context.typedState) {
        append(context.typedState->messages);
        return;
    }
    QJsonObject &state = *context.state;
    QJsonArray messages = state.value(QStringLiteral("messages")).toArray();
    append(messages);
    state.insert(QStringLiteral("messages"), messages);
}

// Replaces each %name% key by key, so a value may bring in placeholders of keys that sort later.
// With a = "%b%" and b = "1", "%a%" becomes "%b%" and then "1"; with b = "%a%", the text "%b%"
// stops at "%a%" because a has already been passed.
QString expandMessage(const QString &text, const QJsonObject &values)
{
    QString current = text;
    bool capped = current.size() > kExpansionCap;
    // QJsonObject iterates its keys in ascending order.
    for (auto it = values.begin(); it != values.end() && !capped; ++it) {
        const QString needle = QLatin1Char('%') + it.key() + QLatin1Char('%');
        if (!current.contains(needle))
            continue;
        const QString replacement = TaskEngine::valueText(it.value());
        QString out;
        qsizetype pos = 0;
        for (;;) {
            const qsizetype found = current.indexOf(needle, pos);
            if (found < 0) {
                out += QStringView(current).mid(pos);
                break;
            }
            out += QStringView(current).mid(pos, found - pos);
            out += replacement;
            // The search goes on behind the placeholder in the old text, so a value holding its
            // own placeholder is not expanded again and the loop ends.
            pos = found + needle.size();
            if (out.size() > kExpansionCap) {
                // The unread rest of the text is dropped and the remaining keys are not tried.
                capped = true;
                break;
            }
        }
        current = out;
    }
    if (current.size() > TaskEngine::kMaxMessageLength) {
        current.truncate(TaskEngine::kMaxMessageLength);
        // Never end on half of a surrogate pair.
        if (current.back().isHighSurrogate())
            current.chop(1);
    }
    return current;
}

// Runs the actions in order and checks the status before each one, so an action that ends the task
// also stops the rest of its list and of the enclosing lists. Unknown tags are skipped.
void runTriggers(TaskEngineContext &context, const QJsonArray &triggers)
{
    for (const QJsonValue &value : triggers) {
        if (!isRunning(context))
            return;
        const QJsonObject node = value.toObject();
        const QString tag = node.value(QStringLiteral("tag")).toString();
        const QJsonObject attrs = node.value(QStringLiteral("attrs")).toObject();
        const QJsonArray children = node.value(QStringLiteral("children")).toArray();
        if (tag == QLatin1String("triggers") || tag == QLatin1String("trigger") || tag == QLatin1String("init")) {
            // Limits the recursion: a group nested too deeply is skipped, while its siblings still
            // run.
            if (context.depth >= 256)
                continue;
            ++context.depth;
            runTriggers(context, children);
            --context.depth;
        } else if (tag == QLatin1String("setter")) {
            const QJsonValue result =
                evaluateNode(context, children.isEmpty() ? QJsonObject() : children.first().toObject());
            setVariable(context, attrs.value(QStringLiteral("name")).toString(),
                        result.isUndefined() ? QJsonValue(QJsonValue::Null) : result);
        } else if (tag == QLatin1String("message")) {
            postMessage(context, node);
        } else if (tag == QLatin1String("setUp") || tag == QLatin1String("drop")) {
            setEvents(context, attrs.value(QStringLiteral("id")).toString(), tag == QLatin1String("setUp"));
        } else if (tag == QLatin1String("success") || tag == QLatin1String("fail")) {
            const bool success = tag == QLatin1String("success");
            const QJsonValue message = attrs.value(QStringLiteral("message"));
            // Any string is used as given, even an empty one; only a missing or non-string message
            // gets the default text.
            setStatus(context, success ? QStringLiteral("success") : QStringLiteral("failed"),
                      message.isString() ? message.toString()
                      : success          ? Localization::tr("Задание выполнено")
                                         : Localization::tr("Задание не выполнено"));
        }
    }
}

} // namespace taskengine
} // namespace studio
