#pragma once
// The single-file project archive (".kelvaris"): a 52-byte header (magic,
// version, document length, document SHA-256) and the qCompress'd compact
// JSON document {"format", "version", "project", "entries"} whose entries
// carry each file's path, size, SHA-256 and base64 bytes.
//
// The reader proves everything sound before it uses any of it, unpacks into
// a staging folder beside the target and renames it into place, so a failed
// read leaves the target as it was and no staging folder behind.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio {

bool isProjectBundle(const QString &path);

bool writeProjectBundle(const QString &archivePath, const QJsonObject &project, const QString &workingFolder,
                        const QStringList &files, QString *error);

bool readProjectBundle(const QString &archivePath, const QString &targetFolder, QJsonObject *project, QString *error);

} // namespace studio
