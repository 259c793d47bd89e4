#include "builds/SourceServices.h"

#include "core/Localization.h"
#include "sources/Ev3PortBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace studio::standin {

bool writeFileIfChanged(const QString &path, const QByteArray &bytes, QString &error)
{
    {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes)
            return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = Localization::tr("Не удалось записать файл %1: %2\n").arg(path, file.errorString());
        return false;
    }
    return true;
}


bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString &error)
{
    QString message;
    const QString header = ev3PortDeclarationsHeader(configuration, &message);
    if (!message.isEmpty()) {
        error = message + QLatin1Char('\n');
        return false;
    }
    return writeFileIfChanged(headerPath, "#pragma once\n" + header.toUtf8(), error);
}

bool writeDeviceSettings(const QJsonObject &configuration, const QString &path, QString &error)
{
    QByteArray text = "# Kelvaris device settings\n";
    for (auto it = configuration.begin(); it != configuration.end(); ++it) {
        QByteArray value;
        if (it.value().isObject())
            value = QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact);
        else if (it.value().isArray())
            value = QJsonDocument(it.value().toArray()).toJson(QJsonDocument::Compact);
        else if (it.value().isBool())
            value = it.value().toBool() ? "true" : "false";
        else if (it.value().isDouble())
            value = QByteArray::number(it.value().toDouble());
        else
            value = it.value().toString().toUtf8();
        value.replace('\n', ' ');
        text += it.key().toUtf8() + '=' + value + '\n';
    }
    return writeFileIfChanged(path, text, error);
}

bool prepareBuildAssets(const QString &assetRoot, const QStringList &resources, const QString &buildFolder,
                        QString &error)
{
    static const QStringList reserved = {"studio-config.txt", "studio-assets.json", "studio_ports.h",
                                         "student_wrapper.cpp", "program", "program.elf", "program.exe"};
    const QString root = QFileInfo(assetRoot).absoluteFilePath();
    QJsonArray listed;
    for (const QString &resource : resources) {
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(resource));
        const QString target = QDir(root).absoluteFilePath(clean);
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonical = QFileInfo(target).canonicalFilePath();
        if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean.startsWith(QLatin1String("..")) || canonical.isEmpty()
            || !canonical.startsWith(canonicalRoot + QLatin1Char('/')) || reserved.contains(clean)) {
            error = Localization::tr("Недопустимый путь ресурса: ") + resource + QLatin1Char('\n');
            return false;
        }
        if (QFileInfo(canonical).size() > 32 * 1024 * 1024) {
            error = Localization::tr("Ресурс больше 32 МБ: ") + resource + QLatin1Char('\n');
            return false;
        }
        QFile in(canonical);
        if (!in.open(QIODevice::ReadOnly)) {
            error = Localization::tr("Недопустимый путь ресурса: ") + resource + QLatin1Char('\n');
            return false;
        }
        const QString out = QDir(buildFolder).filePath(clean);
        QDir().mkpath(QFileInfo(out).absolutePath());
        if (!writeFileIfChanged(out, in.readAll(), error))
            return false;
        listed.append(clean);
    }
    return writeFileIfChanged(QDir(buildFolder).filePath(QStringLiteral("studio-assets.json")),
                              QJsonDocument(listed).toJson(QJsonDocument::Compact), error);
}

} // namespace studio::standin
