#pragma once
// Reading the Quelta scene: its element tree (from XML or from the scene
// record of a Quelta project) into the studio's field document
// (QueltaScene.cpp), and the scene record as a tree (QueltaSceneRecord.cpp).

#include "fields/XmlNode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace studio {

// Exactly count numbers, each finite and within 1000000, times scale; on
// failure ok becomes false and the result is empty.
QJsonArray parseNumberList(const QString &text, int count, bool &ok, double scale);
// Stores the message when there is a place for it; returns the empty object.
QJsonObject failScene(const QString &message, QString *error);

// #RRGGBBAA → #AARRGGBB; any other text unchanged.
QString rgbaToArgb(const QString &text);
// The element text as a JSON object, or an empty object.
QJsonObject elementJsonObject(const XmlNode &node);

QJsonObject convertQueltaShape(const XmlNode &shape);
// The field document of a quelta-scene tree, or an empty object with the
// refusal in error.
QJsonObject convertQueltaScene(const XmlNode &root, QList<QString> *warnings, QString *error);

// The scene record of a Quelta project as a quelta-scene tree.
QString jsonValueText(const QJsonValue &value);
QString joinJsonValues(const QJsonArray &array);
XmlNode jsonTextNode(const QString &tag, const QJsonValue &value);
XmlNode queltaSceneToXmlNode(const QJsonObject &record);

} // namespace studio
