#pragma once
// The helpers of the two visual document kinds: block programs
// ("kelvaris-blocks", the brand "quelta-blocks") and flowcharts
// ("kelvaris-diagram"). The check itself is BlocksEditor::normalizeDocument.

#include <QJsonValue>
#include <QString>

namespace studio {

// "T2", "W2", "T3", "W1", "R4".
bool isQueltaModel(const QString &controller);

// "lego-prime", "pybricks-prime", "pybricks-essential".
bool isSpikeProfile(const QString &profile);

// An object whose keys are among "1".."4" and whose values are strings of
// 1 to 64 ASCII letters, digits or underscores.
bool validInitialSensorModes(const QJsonValue &modes);

// Counts every value of the walk in counter (shared by the whole walk);
// false once it passes 20,000 or a value lies deeper than 128 levels.
bool jsonWithinLimits(const QJsonValue &value, int &counter, int depth);

} // namespace studio
