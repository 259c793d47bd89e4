#pragma once

// Reading a field document into the typed model and writing it back. The
// reader makes the document checks in their fixed order and stops at the
// first failure with its message; robots are completed and checked by
// completeRobotDescription (RobotDescription.h), an Arduino Uno robot's pin
// table through `resolveUnoPins` (Services::unoPinResolver). On success the model holds
// the normalised document: "fieldOriginX"/"fieldOriginY" set to 0 where
// missing, "format" "pellamy-field", "version" 1, the completed robots; every
// other key, items included, exactly as given.

#include "world/Services.h"
#include "world/model/FieldModel.h"

#include <QJsonObject>
#include <QString>

namespace studio {

// False with the message in *error (when given) on the first failed check;
// *out is changed only on success. A robot whose description equals one of
// `previous` (the model being replaced) keeps that robot's record, so an
// edit elsewhere does not build its outlines again.
bool readFieldDocument(const QJsonObject &document, FieldModel *out, QString *error,
                       const Services::UnoPinResolver &resolveUnoPins, const FieldModel *previous = nullptr);
QJsonObject writeFieldDocument(const FieldModel &model);
// The check readFieldDocument makes of each entry of "items".
bool checkFieldItem(const QJsonValue &item, QString *error);

} // namespace studio
