#pragma once

// The projects' writers that a build calls, in the small form the builds
// need until that subsystem provides them: the named-port header (over the
// source services' declarations header), the device settings file and the
// build assets.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio::standin {

// "#pragma once" and ev3PortDeclarationsHeader's text; its message on invalid names.
bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString &error);

// "studio-config.txt": a header line and key=value lines.
bool writeDeviceSettings(const QJsonObject &configuration, const QString &path, QString &error);

// Copies the checked resources into the build folder and lists them in
// "studio-assets.json".
bool prepareBuildAssets(const QString &assetRoot, const QStringList &resources, const QString &buildFolder,
                        QString &error);

// Writes the bytes unless the file already holds them.
bool writeFileIfChanged(const QString &path, const QByteArray &bytes, QString &error);

} // namespace studio::standin
