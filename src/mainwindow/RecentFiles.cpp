#include "mainwindow/RecentFiles.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"

#include <QFileInfo>
#include <QSettings>

namespace studio {

QString canonicalOrAbsolutePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QStringList recentProjectFiles()
{
    const QSettings settings;
    const QStringList stored = settings.value(QStringLiteral("projects/recent")).toStringList();
    const QVariantMap controllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
    QStringList result;
    for (const QString &path : stored) {
        if (result.size() >= 6)
            break;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            continue;
        const QString suffix = info.suffix().toLower();
        const bool project = suffix == QLatin1String("kelvaris") || suffix == QLatin1String("kvcircuit")
            || suffix == QLatin1String("kvschematic");
        if (project || controllers.value(info.absoluteFilePath()).toString() == QLatin1String("ARDUINO"))
            result.append(path);
    }
    return result;
}

RecentProjectKind describeRecentProject(const QString &file, const QVariantMap &recentControllers)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix().toLower();
    const QString recorded = recentControllers.value(info.absoluteFilePath()).toString();
    if (suffix == QLatin1String("kvschematic"))
        return {QStringLiteral("schematic"), Localization::tr("Принципиальная электросхема")};
    if (suffix == QLatin1String("kvcircuit") || recorded.trimmed().toUpper() == QLatin1String("ARDUINO"))
        return {QStringLiteral("arduino"), Localization::tr("Схема Arduino")};

    static const QList<QPair<const char *, const char *>> titles = {
        {"EV3", "LEGO EV3"},   {"NXT", "LEGO NXT"},   {"SPIKE", "LEGO SPIKE"}, {"T2", "QUELTA T2"},
        {"W2", "QUELTA W2"},   {"T3", "QUELTA T3"},   {"IQ1", "VEX IQ 1"},     {"IQ2", "VEX IQ 2"},
        {"ARDUINO", "Arduino Uno"}, {"UNO", "Arduino Uno"},
    };
    QStringList given;
    for (const QString &part : recorded.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        given.append(part.trimmed().toUpper());
    RecentProjectKind kind;
    QStringList labels;
    for (const auto &[id, title] : titles) {
        if (!given.contains(QLatin1String(id)))
            continue;
        const QString label = QString::fromUtf8(title);
        if (labels.contains(label))
            continue;
        if (kind.key.isEmpty())
            kind.key = QString::fromLatin1(id).toLower() == QLatin1String("uno") ? QStringLiteral("arduino")
                                                                                   : QString::fromLatin1(id).toLower();
        labels.append(label);
    }
    kind.label = labels.join(QStringLiteral(" / "));
    return kind;
}

bool recordRecentCircuitFile(const QString &path, const QString &robotSketchLinks)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = canonicalOrAbsolutePath(path);
    if (isDraftProject(absolute) || canonical.startsWith(robotSketchLinks + QLatin1Char('/')))
        return false;
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("projects/recent")).toStringList();
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const QString &entry) { return canonicalOrAbsolutePath(entry) == canonical; }),
                 recent.end());
    recent.prepend(absolute);
    while (recent.size() > 10)
        recent.removeLast();
    settings.setValue(QStringLiteral("projects/recent"), recent);
    if (!absolute.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive)) {
        QVariantMap controllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
        controllers.insert(absolute, QStringLiteral("ARDUINO"));
        settings.setValue(QStringLiteral("projects/recentControllers"), controllers);
    }
    return true;
}

} // namespace studio
