#pragma once

// Node tags of a rule tree and the readings shared by the JSON walk and the
// compiled trees. Internal to the tasks library.

#include "tasks/TaskEngineContext.h"

namespace studio {
namespace taskengine {

// Hand-made trees that skipped validation must not exhaust the stack.
constexpr int kMaxEvaluationDepth = 256;

enum class Tag {
    Other,
    Condition,
    Conditions,
    Not,
    Inside,
    Stationary,
    Count,
    Timer,
    SettedUp,
    Dropped,
    TypeOf,
    ObjectState,
    Int,
    Double,
    Bool,
    String,
    VariableValue,
    Equals,
    NotEqual,
    Greater,
    Less,
    Abs,
    Minus,
    Sum,
    Difference,
    Min,
    Max
};

Tag tagOf(const QString &tag);

QJsonValue stationaryValue(TaskEngineContext &context, const QJsonObject &attrs);
QJsonValue countValue(TaskEngineContext &context, const QJsonObject &attrs);
QJsonValue objectStateValue(TaskEngineContext &context, const QJsonObject &attrs);

} // namespace taskengine
} // namespace studio
