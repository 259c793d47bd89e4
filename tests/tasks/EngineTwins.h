#pragma once

// A rule-tree task stepped through both forms of the engine state: the JSON
// object (the reference) and the typed record the world keeps. The results
// and the states must agree bit for bit after every step.

#include "SeededRuns.h"
#include "tasks/TaskEngine.h"
#include "world/TaskEngineState.h"

#include <QJsonObject>
#include <QtTest>

namespace twins {

// Whether the typed path's result and state equal the JSON path's; a
// difference fails the running test with both sides shown.
inline bool agree(const QJsonObject &result, const QJsonObject &state, const QJsonObject &typedResult,
                  const studio::TaskEngineState &typed, const char *file, int line)
{
    const QJsonObject typedState = typed.toJson();
    if (seeded::same(result, typedResult) && seeded::same(state, typedState))
        return true;
    QTest::qFail(qPrintable(QStringLiteral("typed and JSON states part:\n")
                            + seeded::difference(0, result, typedResult, state, typedState)),
                 file, line);
    return false;
}

// A typed state holding what a hand-made JSON state holds (read the way
// the engine reads each key), initialised so that its JSON form shows.
inline studio::TaskEngineState typedFrom(const QJsonObject &json)
{
    studio::TaskEngineState typed;
    typed.initialized = true;
    typed.status = json.value("status").toString();
    typed.reason = json.value("reason").toString();
    typed.time = json.value("time").toDouble();
    typed.variables = json.value("variables").toObject();
    typed.messages = json.value("messages").toArray();
    typed.fired = json.value("fired").toArray();
    const QJsonObject stationary = json.value("stationary").toObject();
    for (auto it = stationary.begin(); it != stationary.end(); ++it) {
        const QJsonObject r = it.value().toObject();
        typed.stationary.insert(it.key(), {r.value("since").toDouble(), r.value("x").toDouble(),
                                           r.value("y").toDouble(), r.value("angle").toDouble()});
    }
    for (const QJsonValue &value : json.value("events").toArray()) {
        const QJsonObject r = value.toObject();
        typed.events.append({r.value("node").toObject(), r.value("id"), r.value("target").toString(),
                             r.value("enabled").toBool(), r.value("since").toDouble(), r.value("last").toBool()});
    }
    if (json.contains("events") || json.contains("limit"))
        typed.limit = json.value("limit").toDouble();
    typed.constraintChecked = json.value("constraintChecked").toBool();
    return typed;
}

// Whether the typed state holds what the hand-made JSON state holds under
// each of its keys (of an event record, under the keys the record has); a
// difference fails the running test.
inline bool holdsSame(const QJsonObject &json, const studio::TaskEngineState &typed, const char *file, int line)
{
    const QJsonObject form = typed.toJson();
    QJsonObject seen;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != QLatin1String("events")) {
            seen.insert(it.key(), form.value(it.key()));
            continue;
        }
        const QJsonArray typedEvents = form.value("events").toArray();
        QJsonArray events;
        for (qsizetype i = 0; i < it.value().toArray().size(); ++i) {
            const QJsonObject record = it.value().toArray().at(i).toObject();
            const QJsonObject typedRecord = typedEvents.at(i).toObject();
            QJsonObject shown;
            for (auto key = record.begin(); key != record.end(); ++key)
                shown.insert(key.key(), typedRecord.value(key.key()));
            events.append(shown);
        }
        seen.insert(it.key(), events);
    }
    if (seeded::same(json, seen))
        return true;
    QTest::qFail(
        qPrintable(QStringLiteral("typed and JSON states part:\n") + seeded::difference(0, {}, {}, json, seen)), file,
        line);
    return false;
}

struct Twin
{
    QJsonObject state;
    studio::TaskEngineState typed;

    // Steps both states; the JSON path's result.
    QJsonObject step(const QJsonObject &scene, const QJsonObject &snapshot,
                     const studio::TaskEngine::RobotOutline &outline = {})
    {
        const QJsonObject result = studio::TaskEngine::evaluate(scene, snapshot, state, outline);
        const QJsonObject typedResult = studio::TaskEngine::evaluate(scene, snapshot, typed, outline);
        agree(result, state, typedResult, typed, __FILE__, __LINE__);
        return result;
    }
};

} // namespace twins
