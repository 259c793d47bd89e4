// Reading the reference files of the installation (shared by the command
// and the component references).
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio::arduino {

// The root object of a JSON file read whole (at most kReferenceFileLimit
// bytes); empty when it cannot be read or is not an object. ok tells a
// readable object from any failure.
QJsonObject readReferenceFile(const QString &path, bool *ok = nullptr);

// "resources/arduino/reference" under each place the installation may be.
QStringList defaultReferenceFolders();

// The text of a JSON string value, escaped, line feeds as "<br>".
QString htmlText(const QJsonValue &value);
// An href value: escaped, and "'" too, since it goes between single quotes.
QString htmlAttribute(const QString &value);

} // namespace studio::arduino
