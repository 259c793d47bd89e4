/*
 * Reads JSON reference files whole within a size limit, lists candidate folders for them without
 * checking that they exist, and turns strings into text fit for HTML.
 */
#include "arduino/reference/ReferenceFiles.h"

#include "arduino/reference/ArduinoReference.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

namespace studio::arduino {

QJsonObject readReferenceFile(const QString &path, bool *ok)
{
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kReferenceFileLimit)
        return {};
    // The file may have grown since the size check: asking for one byte past the limit shows that,
    // where reading exactly the limit would hide the cut.
    const QByteArray bytes = file.read(kReferenceFileLimit + 1);
    if (bytes.size() > kReferenceFileLimit)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    if (ok)
        *ok = true;
    return document.object();
}

QStringList defaultReferenceFolders()
{
    const QString relative = QStringLiteral("resources/arduino/reference");
    QStringList folders;
    // applicationDirPath() needs an application object, so without one this folder is left out.
    if (QCoreApplication::instance())
        folders << QDir(QCoreApplication::applicationDirPath()).filePath(relative);
#ifdef KV_DEV_REFERENCE_FALLBACK
    folders << QDir::current().filePath(relative);
#endif
    folders << QStringLiteral(KV_REFERENCE_SOURCE_ROOT) + QLatin1Char('/') + relative;
    folders << QDir::cleanPath(QStringLiteral(KV_REFERENCE_SOURCE_FILE_DIR) + QLatin1String("/../../../") + relative);
    return folders;
}

QString htmlText(const QJsonValue &value)
{
    // Escaping comes first, or the inserted tags would be escaped too; a value that is not a
    // string gives an empty text.
    return value.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

QString htmlAttribute(const QString &value)
{
    return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

} // namespace studio::arduino
