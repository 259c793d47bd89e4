#pragma once

// The projects' and source services' writers that a build calls, in the
// small form the builds need until those subsystems provide them: the
// named-port header, the device settings file, the build assets, the port
// names of a program's port block and the EV3 task rewrite.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio::standin {

// "#pragma once", the ev3.h include and one constant per named port.
bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString &error);

// "studio-config.txt": a header line and key=value lines.
bool writeDeviceSettings(const QJsonObject &configuration, const QString &path, QString &error);

// Copies the checked resources into the build folder and lists them in
// "studio-assets.json".
bool prepareBuildAssets(const QString &assetRoot, const QStringList &resources, const QString &buildFolder,
                        QString &error);

// The configuration as given: programs carry no port block yet.
QJsonObject mergeSourcePortNames(const QString &programText, const QJsonObject &configuration);

// The text unchanged when it declares no task; a task declaration is
// reported as not yet supported.
QString rewriteEv3Tasks(const QString &programText, const QString &sourcePath, QString &error);

// Writes the bytes unless the file already holds them.
bool writeFileIfChanged(const QString &path, const QByteArray &bytes, QString &error);

} // namespace studio::standin
