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
