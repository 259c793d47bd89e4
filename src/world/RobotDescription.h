#pragma once

// Completing and checking one robot of a field document: the record is filled
// from its platform's preset and the default EV3 robot, then checked step by
// step; the first failure decides the message.

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

namespace studio {

// On success returns true and stores the completed record in *out; on failure
// returns false with the message in *error (when given). `ids` holds the ids
// of the document's earlier robots and gains this robot's id.
bool completeRobotDescription(const QJsonValue &entry, QSet<int> &ids, QJsonObject *out, QString *error);

} // namespace studio

#include <functional>

namespace studio {

// Resolves an Arduino Uno robot's "arduinoPins" against the Uno wiring table
// (given pins, resolved table out, error out). The Arduino workspace installs
// it; without one a pin table object is kept as given.
using UnoPinResolver = std::function<bool(const QJsonValue &pins, QJsonObject *resolved, QString *error)>;
void setUnoPinResolver(UnoPinResolver resolver);

} // namespace studio
