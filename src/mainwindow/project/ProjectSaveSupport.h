#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace studio {

inline QByteArray indentedJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Whether the file is a sketch that the window keeps for a robot in the
// application's data ("robot-sketch-links/"), by its real location.
bool isRobotSketchLink(const QString &file);

} // namespace studio
