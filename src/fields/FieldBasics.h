#pragma once
// Building blocks shared by every producer of a field document.

#include <QJsonObject>
#include <QString>

namespace studio {

// Largest field or scene file read.
constexpr qint64 kMaxFieldFileBytes = 16000000;

QJsonObject emptyFieldDocument();
QJsonObject defaultSceneRobot(int index);
// The file's top-level object, or an empty object with the message in error.
QJsonObject readFieldJsonFile(const QString &path, QString *error = nullptr);
// Russian title of a competition discipline; unknown ids come back unchanged.
QString disciplineCatalog(const QString &id);
// True when a robot of the document belongs to the retired L-DXU controller.
bool hasLegacyController(const QJsonObject &document);

} // namespace studio
