#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

namespace studio::arduino {

// Measurements of what a firmware build was made from. Hash texts are SHA-256
// in lowercase hexadecimal; an empty text is a failed hash and never matches.

QString fileSha256(const QString &path);
bool fileMatchesSha256(const QString &path, const QJsonValue &recorded);

// Relative path -> hash of every file directly in the sketch folder and under
// its "src/"; an empty object when one of them cannot be read.
QJsonObject sketchSourceHashes(const QString &sketchFolder);

// key -> value of the folder's library.properties; empty when the file cannot
// be opened or is larger than 1 MiB.
QMap<QString, QString> readLibraryProperties(const QString &libraryFolder);
QString libraryFingerprint(const QString &libraryFolder);
bool librariesUnchanged(const QJsonArray &entries);

QStringList parseDependencyRule(const QString &text);
QJsonObject collectBuildDependencies(const QString &buildFolder, const QString &sketchFolder);
bool dependenciesUnchanged(const QJsonObject &dependencies);
QJsonArray usedLibrariesFromCli(const QJsonArray &used, bool *ok);
bool buildContextStillValid(const QJsonObject &record, const QString &context);

// Writes the object as an indented JSON document through the one writer; the
// old file is replaced only when every byte was written, else error names
// the file and the system's reason (a missing folder too).
bool writeJsonFile(const QString &path, const QJsonObject &object, QString *error = nullptr);

} // namespace studio::arduino
