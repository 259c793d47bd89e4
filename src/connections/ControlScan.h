#pragma once

// A control loop a brand worker hands over to the studio: a small register
// machine evaluated once per world period for up to 16 periods, reading
// light sensors and driving motors in step with the physics.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace studio {

struct ControlScan
{
    static constexpr int MaxInstructions = 96;
    static constexpr int MaxInputs = 96;
    static constexpr int MaxOutputs = 24;
    static constexpr int MaxSteps = 16;

    QJsonArray instructions;
    QJsonArray inputs;
    QJsonArray outputs;
    QJsonArray results;
    int stepsLeft = 0;
    double period = 0; // 0: no scan

    bool isActive() const { return period > 0; }
};

// A command of the robot's vocabulary ("read", "motor"); a non-empty error
// means the call failed.
using ControlScanCall = std::function<QJsonValue(const QString &op, const QJsonArray &args, QString *error)>;

// Fills `scan` afresh from the five call arguments [period, steps,
// instructions, inputs, outputs]; false (scan left empty) when they are out
// of bounds.
bool parseControlScan(ControlScan &scan, const QJsonArray &args);

// One step: evaluates every instruction from empty registers; at the last
// step collects the outputs into `results`. On failure `error` may hold the
// text of a failed command.
bool evaluateControlScanStep(ControlScan &scan, const ControlScanCall &call, QString *error);

} // namespace studio
