#pragma once
// What a robot program finds beside itself in its build or deploy folder:
// the device settings text "studio-config.txt", the project's assets with
// their brick forms (".ev3img", ".ev3.wav") listed in "studio-assets.json".

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QImage;

namespace studio {

// Turns a sound that is no RIFF file (EV3 RSF/RSO) into WAV; empty with a text on failure.
using SoundDecoder = std::function<QByteArray(const QByteArray &sound, QString *error)>;

// Writes unless the file already holds the bytes; a symbolic link is refused.
bool writeFileIfChanged(const QString &path, const QByteArray &bytes, QString *error);
bool ensureAssetFolder(const QString &buildFolder, const QString &relativePath, QString *error);

QString deviceSettingValueText(const QJsonValue &value);
void appendDeviceSettings(QString &text, const QString &prefix, const QJsonObject &settings);
// The text of "studio-config.txt" for a robot record.
QString deviceSettingsText(const QJsonObject &robot);
bool writeDeviceSettings(const QJsonObject &robot, const QString &path, QString *error);

QByteArray ev3ImageFromImage(const QImage &image);
QByteArray convertSoundToEv3Wav(const QByteArray &sound, QString *error, const SoundDecoder &decoder = {});

bool prepareBuildAssets(const QString &projectFolder, const QStringList &assets, const QString &buildFolder,
                        QString *error, const SoundDecoder &decoder = {});
QMap<QString, QString> readBuildAssetList(const QString &buildFolder);

} // namespace studio
