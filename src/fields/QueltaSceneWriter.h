#pragma once
// Saving a field document as Quelta scene XML with the whole document
// embedded as its last element.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QXmlStreamWriter;

namespace studio {

bool writeQueltaScene(const QString &path, const QJsonObject &scene, QString *error = nullptr);
// The bytes writeQueltaScene would write.
QByteArray queltaSceneXml(const QJsonObject &scene, bool *writerOk = nullptr);

// #AARRGGBB → #RRGGBBAA; any other text unchanged.
QString argbToRgba(const QString &text);
QString joinScaledNumbers(const QJsonArray &array, double factor);
void writeJsonTextElement(QXmlStreamWriter &writer, const QString &name, const QJsonObject &object);

} // namespace studio
