/*
 * Keeps the list of recently used files in QSettings and describes its entries for display.
 * recordRecentCircuitFile writes the two settings that recentProjectFiles reads back, a list of
 * paths and a map from absolute path to controller names. describeRecentProject gets that map from
 * its caller and turns one file into an icon key and a label, looking first at the suffix, then
 * into the document, and last at the recorded names. Paths are compared in canonical form but
 * stored as absolute ones.
 */
#include "mainwindow/RecentFiles.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"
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
        // The limit counts accepted entries, so missing files and files of other kinds take no
        // place: with ten stored and three of them gone, six can still be returned.
        if (result.size() >= 6)
            break;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            continue;
        const QString suffix = info.suffix().toLower();
        const bool project =
            suffix == QLatin1String("kelvaris") || isCircuitProjectPath(path) || suffix == QLatin1String("kvschematic");
        // The map is keyed by absolute path, the same form recordRecentCircuitFile inserts.
        if (project || controllers.value(info.absoluteFilePath()).toString() == QLatin1String("ARDUINO"))
            result.append(path);
    }
    return result;
}

namespace {

// The recent list's label of a controller; none for the older Quelta keys.
QString recentTitle(Controller controller)
{
    switch (controller) {
    case Controller::Iq1: return QStringLiteral("VEX IQ 1");
    case Controller::Iq2: return QStringLiteral("VEX IQ 2");
    case Controller::W1:
    case Controller::R4: return {};
    default: return QLatin1String(controllerTraits(controller).title);
    }
}

// Controller ids named by a project document, or the water marker.
QStringList documentControllers(const QString &path, bool *water)
{
    QFile file(path);
    // A file that cannot be opened, exceeds 8 MiB or is a bundle names no controllers, and the
    // caller then falls back to the recorded ones.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 8LL * 1024 * 1024 || isProjectBundle(path))
        return {};
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    const QString format = document.value(QLatin1String("format")).toString();
    if (format != QLatin1String("kelvaris-folder-project") && format != QLatin1String("pellamy-project"))
        return {};
    const QJsonObject scene3D = document.value(QLatin1String("scene3D")).toObject();
    const QJsonObject options = scene3D.value(QLatin1String("options")).toObject();
    // Either place of the flag is enough. It is reported through water because an empty list by
    // itself means that no controller was named.
    if (options.value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool()
        || scene3D.value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool()) {
        *water = true;
        return {};
    }
    QStringList ids{document.value(QLatin1String("controller")).toString()};
    for (const QJsonValue &robot :
         document.value(QLatin1String("scene")).toObject().value(QLatin1String("robots")).toArray())
        ids.append(robot.toObject().value(QLatin1String("controller")).toString());
    // Empty ids have to go before the test below, or a document without a controller would hide
    // the one in the scene's options. The second removal drops that one if it is empty too.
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
    if (isCircuitProjectPath(file) || recorded == QLatin1String("ARDUINO"))
        return {QStringLiteral("arduino"), Localization::tr("Схема Arduino")};

    // documentControllers writes this flag just when it finds water, so it needs its starting
    // value.
    bool water = false;
    QStringList ids = documentControllers(info.absoluteFilePath(), &water);
    if (water)
        return {QStringLiteral("water"), Localization::tr("Водный проект")};
    // A recorded "EV3/SPIKE" gives the two ids EV3 and SPIKE; empty pieces are dropped.
    if (ids.isEmpty())
        ids = recorded.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    RecentProjectKind kind;
    QStringList collected;
    for (const QString &id : std::as_const(ids)) {
        // The label and icon key of a controller, or of the Arduino marker.
        const QString upper = id.trimmed().toUpper();
        QString title, key;
        if (const std::optional<Controller> controller = controllerOf(upper)) {
            title = recentTitle(*controller);
            key = *controller == Controller::Uno ? robotPlatformKey(RobotPlatform::ArduinoUno)
                                                 : controllerKey(*controller).toLower();
        } else if (upper == QLatin1String("ARDUINO")) {
            title = QStringLiteral("Arduino");
            key = robotPlatformKey(RobotPlatform::ArduinoUno);
        }
        // Unknown ids and controllers without a title are left out here, and a second robot with
        // the same title adds nothing to the label.
        if (title.isEmpty() || collected.contains(title))
            continue;
        // The icon follows the first id that has a title, even when the label goes on to name
        // several.
        if (collected.isEmpty())
            kind.key = key;
        collected.append(title);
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
    // The slash limits the test to files inside the links folder; a sibling whose name merely
    // begins the same way is still recorded.
    if (isDraftProject(absolute) || canonical.startsWith(robotSketchLinks + QLatin1Char('/')))
        return false;
    QSettings settings;
    QStringList recent = settings.value(QStringLiteral("projects/recent")).toStringList();
    // Comparing canonical paths finds the same file under another spelling or through a link, so
    // prepending below cannot leave it in the list twice.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const QString &entry) { return canonicalOrAbsolutePath(entry) == canonical; }),
                 recent.end());
    recent.prepend(absolute);
    while (recent.size() > 10)
        recent.removeLast();
    settings.setValue(QStringLiteral("projects/recent"), recent);
    // Without this mark recentProjectFiles would skip a plain sketch, as its suffix does not show
    // that it is a project. Circuit files are recognised by their path.
    if (!isCircuitProjectPath(absolute)) {
        QVariantMap controllers = settings.value(QStringLiteral("projects/recentControllers")).toMap();
        controllers.insert(absolute, QStringLiteral("ARDUINO"));
        settings.setValue(QStringLiteral("projects/recentControllers"), controllers);
    }
    return true;
}

} // namespace studio
