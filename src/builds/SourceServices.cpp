#include "builds/SourceServices.h"

#include "core/Localization.h"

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

namespace {

bool isIdentifier(const QString &name)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return word.match(name).hasMatch();
}

QStringList portNames(const QJsonValue &value)
{
    return value.toString().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
}

} // namespace

bool writePortNamesHeader(const QJsonObject &configuration, const QString &headerPath, QString &error)
{
    QString text = QStringLiteral("#include \"ev3.h\"\n");
    const QJsonObject motors = configuration.value(QStringLiteral("motorNames")).toObject();
    const QJsonObject sensors = configuration.value(QStringLiteral("sensorNames")).toObject();
    for (auto it = motors.begin(); it != motors.end(); ++it) {
        if (!QRegularExpression(QStringLiteral("^[A-D]$")).match(it.key()).hasMatch())
            continue;
        for (const QString &name : portNames(it.value())) {
            if (!isIdentifier(name)) {
                error = Localization::tr("Недопустимое имя порта: %1\n").arg(name);
                return false;
            }
            text += QStringLiteral("constexpr MotorPort %1 = %2;\n").arg(name, it.key());
        }
    }
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        if (!QRegularExpression(QStringLiteral("^[1-4]$")).match(it.key()).hasMatch())
            continue;
        for (const QString &name : portNames(it.value())) {
            if (!isIdentifier(name)) {
                error = Localization::tr("Недопустимое имя порта: %1\n").arg(name);
                return false;
            }
            text += QStringLiteral("constexpr SensorPort %1 = S%2;\n").arg(name, it.key());
        }
    }
    return writeFileIfChanged(headerPath, "#pragma once\n" + text.toUtf8(), error);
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

QJsonObject mergeSourcePortNames(const QString &programText, const QJsonObject &configuration)
{
    Q_UNUSED(programText);
    return configuration;
}

QString rewriteEv3Tasks(const QString &programText, const QString &sourcePath, QString &error)
{
    static const QRegularExpression task(QStringLiteral("(?:^|[^.:>\\w])task\\s+[A-Za-z_]\\w*\\s*\\("));
    const QRegularExpressionMatch match = task.match(programText);
    if (match.hasMatch()) {
        const int line = programText.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
        error = QStringLiteral("%1:%2:1: error: %3\n")
                    .arg(sourcePath)
                    .arg(line)
                    .arg(Localization::tr("Задачи task в этой версии не поддерживаются: используй StartTask."));
        return QString();
    }
    return programText.isNull() ? QStringLiteral("") : programText;
}

} // namespace studio::standin
