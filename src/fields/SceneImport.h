#pragma once
// The one entry through which field and scene files of every supported kind
// are opened: the studio's field JSON, Quelta projects and scenes, TRIK worlds.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio {

constexpr qint64 kMaxSceneXmlBytes = 4000000;

// The field document of the file, or an empty object with one message in error.
QJsonObject importSceneFile(const QString &path, QString *error = nullptr, QList<QString> *warnings = nullptr);
// The same for bytes already in memory (the file's size test is the caller's).
QJsonObject importSceneBytes(const QByteArray &bytes, QString *error = nullptr, QList<QString> *warnings = nullptr);

} // namespace studio
