#include "mainwindow/RecentFiles.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "projects/ProjectBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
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

namespace {

// Controller ids named by a project document, or the water marker.
QStringList documentControllers(const QString &path, bool *water)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 8LL * 1024 * 1024 || isProjectBundle(path))
        return {};
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    const QString format = document.value(QLatin1String("format")).toString();
    if (format != QLatin1String("kelvaris-folder-project") && format != QLatin1String("pellamy-project"))
        return {};
    const QJsonObject scene3D = document.value(QLatin1String("scene3D")).toObject();
    const QJsonObject options = scene3D.value(QLatin1String("options")).toObject();
    if (options.value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool()
        || scene3D.value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool()) {
        *water = true;
        return {};
    }
    QStringList ids{document.value(QLatin1String("controller")).toString()};
    for (const QJsonValue &robot :
         document.value(QLatin1String("scene")).toObject().value(QLatin1String("robots")).toArray())
        ids.append(robot.toObject().value(QLatin1String("controller")).toString());
    ids.removeAll(QString());
    if (ids.isEmpty())
        ids.append(options.value(QLatin1String("controller")).toString());
    ids.removeAll(QString());
    return ids;
}

} // namespace

RecentProjectKind describeRecentProject(const QString &file, const QVariantMap &recentControllers)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix().toLower();
    const QString recorded = recentControllers.value(info.absoluteFilePath()).toString();
    if (suffix == QLatin1String("kvschematic"))
        return {QStringLiteral("schematic"), Localization::tr("Принципиальная электросхема")};
    if (suffix == QLatin1String("kvcircuit") || recorded == QLatin1String("ARDUINO"))
        return {QStringLiteral("arduino"), Localization::tr("Схема Arduino")};

    bool water = false;
    QStringList ids = documentControllers(info.absoluteFilePath(), &water);
    if (water)
        return {QStringLiteral("water"), Localization::tr("Водный проект")};
    if (ids.isEmpty())
        ids = recorded.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    static const QMap<QString, QPair<QString, QString>> labels = {
        {"EV3", {"LEGO EV3", "ev3"}},        {"NXT", {"LEGO NXT", "nxt"}}, {"SPIKE", {"LEGO SPIKE", "spike"}},
        {"T2", {"QUELTA T2", "t2"}},         {"W2", {"QUELTA W2", "w2"}},  {"T3", {"QUELTA T3", "t3"}},
        {"IQ1", {"VEX IQ 1", "iq1"}},        {"IQ2", {"VEX IQ 2", "iq2"}}, {"UNO", {"Arduino Uno", "arduino"}},
        {"ARDUINO", {"Arduino", "arduino"}},
    };
    RecentProjectKind kind;
    QStringList collected;
    for (const QString &id : std::as_const(ids)) {
        const auto found = labels.constFind(id.trimmed().toUpper());
        if (found == labels.cend() || collected.contains(found->first))
            continue;
        if (collected.isEmpty())
            kind.key = found->second;
        collected.append(found->first);
    }
    kind.label = collected.join(QStringLiteral(" / "));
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
