/*
 * Turns the typed engine state into JSON by nesting: stationary records go under their hash keys,
 * event records into an array in list order. The events, the limit and the constraint mark appear
 * only once they are set.
 */
#include "world/TaskEngineState.h"

namespace studio {

QJsonObject TaskEventRecord::toJson() const
{
    QJsonObject record;
    record.insert(QLatin1String("node"), node);
    // An undefined id leaves the key out, as an insert of it does.
    record.insert(QLatin1String("id"), id);
    record.insert(QLatin1String("target"), target);
    record.insert(QLatin1String("enabled"), enabled);
    record.insert(QLatin1String("since"), since);
    record.insert(QLatin1String("last"), last);
    return record;
}

QJsonObject TaskStationaryRecord::toJson() const
{
    return QJsonObject{{QLatin1String("since"), since},
                       {QLatin1String("x"), x},
                       {QLatin1String("y"), y},
                       {QLatin1String("angle"), angle}};
}

QJsonObject TaskEngineState::toJson() const
{
    if (!initialized)
        return {};
    QJsonObject state{{QLatin1String("initialized"), true},    {QLatin1String("status"), status},
                      {QLatin1String("reason"), reason},       {QLatin1String("time"), time},
                      {QLatin1String("variables"), variables}, {QLatin1String("messages"), messages},
                      {QLatin1String("fired"), fired}};
    QJsonObject records;
    // The hash has no fixed order, but QJsonObject holds its keys sorted, so equal states give
    // equal documents.
    for (auto it = stationary.cbegin(); it != stationary.cend(); ++it)
        records.insert(it.key(), it.value().toJson());
    state.insert(QLatin1String("stationary"), records);
    // Tests whether a limit is present, not its value: a limit of 0 still writes both keys, while
    // an unset one leaves out the events as well.
    if (limit) {
        QJsonArray list;
        for (const TaskEventRecord &record : events)
            list.append(record.toJson());
        state.insert(QLatin1String("events"), list);
        state.insert(QLatin1String("limit"), *limit);
    }
    if (constraintChecked)
        state.insert(QLatin1String("constraintChecked"), true);
    return state;
}

} // namespace studio
