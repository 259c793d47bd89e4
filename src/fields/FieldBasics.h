#pragma once
// Building blocks shared by every producer of a field document.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace studio {

// Largest field or scene file read.
constexpr qint64 kMaxFieldFileBytes = 33554432;

QJsonObject emptyFieldDocument();
QJsonObject defaultSceneRobot(int index);
// The file's top-level object, or an empty object with the message in error.
QJsonObject readFieldJsonFile(const QString &path, QString *error = nullptr);
// QJsonDocument::fromJson that keeps every U+FEFF inside strings: Qt's reader
// drops a raw mark that begins a key or a value, but keeps an escaped one, so
// each raw mark after the first byte is escaped first.
QJsonDocument parseJsonKeepingMarks(const QByteArray &json, QJsonParseError *error = nullptr);
// Russian title of a competition discipline; unknown ids come back unchanged.
QString disciplineCatalog(const QString &id);
// True when a robot of the document belongs to the retired L-DXU controller.
bool hasLegacyController(const QJsonObject &document);

} // namespace studio
