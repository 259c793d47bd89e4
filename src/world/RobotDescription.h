#pragma once

// Completing and checking one robot of a field document: the record is filled
// from its platform's preset and the default EV3 robot, then checked step by
// step; the first failure decides the message.

#include "world/Services.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace studio {

// On success returns true and stores the completed record in *out; on failure
// returns false with the message in *error (when given). `ids` holds the ids
// of the document's earlier robots and gains this robot's id. An Arduino Uno
// robot's pin table goes through `resolveUnoPins`.
bool completeRobotDescription(const QJsonValue &entry, QSet<int> &ids, QJsonObject *out, QString *error,
                              const Services::UnoPinResolver &resolveUnoPins);

} // namespace studio
