#pragma once

// The rules engine's lasting state: kept by the world between judging calls,
// read and written only by the engine (tasks/TaskEngine.h), emptied by every
// reset. toJson() is the JSON form the engine writes when it steps a JSON
// state, key for key and value for value.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace studio {

// One event and target, in evaluation order.
struct TaskEventRecord
{
    // The event node as it stood at initialisation, "$object" bound to the target.
    QJsonObject node;
    // The event's `id` attribute as written (undefined when it has none).
    QJsonValue id;
    QString target;
    bool enabled = true;
    // World time of the last set-up or drop, seconds.
    double since = 0;
    // The condition's truth at its last evaluation while enabled.
    bool last = false;

    QJsonObject toJson() const;
};

// Standstill tracking of one `stationary` condition: where and since when.
struct TaskStationaryRecord
{
    double since = 0;
    double x = 0;
    double y = 0;
    double angle = 0;

    QJsonObject toJson() const;
};

struct TaskEngineState
{
    bool initialized = false;
    QString status;
    QString reason;
    // World time of the last step, seconds.
    double time = 0;
    QJsonObject variables;
    // The two logs stay in the JSON form the engine's result carries at
    // every step: {time, text} messages and {id, object, time} firings.
    QJsonArray messages;
    QJsonArray fired;
    QHash<QString, TaskStationaryRecord> stationary;
    QList<TaskEventRecord> events;
    // Time limit in seconds, 0 for none. Set together with the event records
    // by a successful initialisation; a tree that failed validation has neither.
    std::optional<double> limit;
    bool constraintChecked = false;

    // {} until initialised.
    QJsonObject toJson() const;
};

} // namespace studio
