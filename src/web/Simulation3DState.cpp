// The 3D project state of the page: theme, water scene, the state for the
// page and for saving, page reports, and which robot runs a program.
#include "web/Simulation3DPage.h"

#include "web/BlocksWebView.h"
#include "web/ScenePaths.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace studio {

namespace {

// Returns a copy, so an edit takes effect only once it is inserted back into state.
QJsonObject options(const QJsonObject &state)
{
    return state.value(QLatin1String("options")).toObject();
}

QJsonArray participants(const QJsonObject &state)
{
    return options(state).value(QLatin1String("participants")).toArray();
}

bool aquaActive(const QJsonObject &state)
{
    return options(state).value(QLatin1String("aqua")).toObject().value(QLatin1String("active")).toBool();
}

// The program file a robot runs, or empty.
QString assignedPath(const QJsonObject &robot)
{
    const QJsonObject program = robot.value(QLatin1String("program")).toObject();
    if (!program.value(QLatin1String("assigned")).toBool())
        return QString();
    return program.value(QLatin1String("reference")).toObject().value(QLatin1String("path")).toString();
}

} // namespace

void Simulation3DPage::setTheme(bool light, bool blue)
{
    lightTheme = light;
    blueTheme = blue;
    sendPage(QJsonObject{{"type", "theme"}, {"light", lightTheme}, {"blue", blueTheme}});
}

// With the water scene active its robots are the ordinary participants; otherwise they wait in the
// aqua slots. The first robot alone decides the profile, and no robots gives an empty string.
QString Simulation3DPage::waterProfile() const
{
    const QJsonObject aqua = options(state).value(QLatin1String("aqua")).toObject();
    const QJsonArray robots = aqua.value(QLatin1String("active")).toBool()
                                  ? options(state).value(QLatin1String("participants")).toArray()
                                  : aqua.value(QLatin1String("slots")).toArray();
    if (robots.isEmpty())
        return QString();
    return robots.first()
        .toObject()
        .value(QLatin1String("options"))
        .toObject()
        .value(QLatin1String("profile"))
        .toString();
}

// Puts one fresh robot in place of the whole water line-up. Nothing happens when the profile is
// already the current one, even if the controller differs, or when the controller has no 3D
// simulation.
void Simulation3DPage::setWaterRobot(const QString &profile, const QString &controller)
{
    if (profile == waterProfile() || !isSimulation3DAvailable(controller, true))
        return;
    // The cells and program of the robot being replaced are not carried over. A null program reads
    // as unassigned in assignedPath.
    const QJsonObject robot{{"id", "robot-1"},
                            {"name", Localization::tr("Робот 1")},
                            {"options", QJsonObject{{"profile", profile}, {"controller", controller}}},
                            {"cells", QJsonObject()},
                            {"program", QJsonValue(QJsonValue::Null)}};
    QJsonObject opts = options(state);
    QJsonObject aqua = opts.value(QLatin1String("aqua")).toObject();
    if (aqua.value(QLatin1String("active")).toBool()) {
        // The options repeat the active robot's id, profile and controller, and activeController
        // reads them there, so they must change together with the participants.
        opts.insert(QStringLiteral("participants"), QJsonArray{robot});
        opts.insert(QStringLiteral("activeRobotId"), QStringLiteral("robot-1"));
        opts.insert(QStringLiteral("profile"), profile);
        opts.insert(QStringLiteral("controller"), controller);
        aqua.remove(QStringLiteral("slots"));
    } else {
        aqua.insert(QStringLiteral("slots"), QJsonArray{robot});
    }
    opts.insert(QStringLiteral("aqua"), aqua);
    state.insert(QStringLiteral("options"), opts);
    // While this flag is set storePageState ignores page reports, so an old report cannot undo the
    // change.
    projectDirty = true;
    emit projectStateChanged();
}

// Switching the scene drops what was waiting for the previous one: the build, the program offer,
// the scene message and the editor ports request. Setting the same value again must not do this,
// hence the early return.
void Simulation3DPage::setWaterOnly(bool water)
{
    if (waterOnly == water)
        return;
    waterOnly = water;
    cancelSceneBuild();
    projectDirty = true;
    cancelProgramOffer();
    pendingSceneMessage = QJsonObject();
    editorPortsRequest = QJsonObject();
    editorPortsParent = nullptr;
    syncPage();
}

// Builds the state to hand out without touching the member. Robot assets that nothing refers to
// are left out, and a non-empty folder has the project paths rewritten for it; setProject runs the
// rewrite with the opposite flag.
QJsonObject Simulation3DPage::projectState(const QString &folder) const
{
    QJsonObject copy = state;
    // Taken out before references are collected, so the asset table cannot keep its own entries
    // alive.
    const QJsonObject assets = copy.take(QLatin1String("robotAssets")).toObject();
    if (!assets.isEmpty()) {
        QSet<QString> referenced;
        collectGlbReferences(copy, referenced);
        QJsonObject kept;
        for (auto it = assets.begin(); it != assets.end(); ++it)
            if (referenced.contains(it.key()))
                kept.insert(it.key(), it.value());
        // With no asset in use the key is left out instead of being stored empty.
        if (!kept.isEmpty())
            copy.insert(QStringLiteral("robotAssets"), kept);
    }
    if (!folder.isEmpty())
        copy = rewriteProjectPaths(copy, folder, true, false, nullptr).toObject();
    return copy;
}

// Like projectState, but also fills copies through the collector, which is given the scratch
// folder's canonical path. Entries left in copies from an earlier call are cleared first.
QJsonObject Simulation3DPage::projectStateForSave(const QString &folder, QMap<QString, QString> &copies) const
{
    copies.clear();
    // Without a scratch folder there is nothing to collect from, so copies stays empty.
    if (!scratchFolder.isValid())
        return projectState(folder);
    SnapshotCollector collector{QFileInfo(scratchFolder.path()).canonicalFilePath(), &copies};
    // The empty folder makes projectState skip its own rewrite, so the collector meets the paths
    // before they are changed.
    return rewriteProjectPaths(projectState(QString()), folder, true, false, &collector).toObject();
}

// The options may still name a controller when no robot is active; it is then not reported.
QString Simulation3DPage::activeController() const
{
    const QJsonObject opts = options(state);
    if (opts.value(QLatin1String("activeRobotId")).toString().isEmpty())
        return QString();
    return opts.value(QLatin1String("controller")).toString();
}

// Replaces the whole project. Cells, messages and requests still waiting belong to the old one and
// are dropped before the sync, so they cannot reach the new scene.
void Simulation3DPage::setProject(const QJsonObject &projectState, const QString &folder)
{
    projectFolder = folder;
    state =
        folder.isEmpty() ? projectState : rewriteProjectPaths(projectState, folder, false, false, nullptr).toObject();
    projectDirty = true;
    cancelProgramOffer();
    pendingCells.clear();
    pendingSceneMessage = QJsonObject();
    editorPortsRequest = QJsonObject();
    editorPortsParent = nullptr;
    syncPage();
}

// Takes in a state reported by the page. Depending on the moment it is ignored, parked or stored.
void Simulation3DPage::storePageState(QJsonObject pageState)
{
    // The host holds a newer project than the page, so the report would overwrite it.
    if (projectDirty)
        return;
    // Removed before the comparison, so a difference in the library alone does not count as a
    // project change.
    pageState.remove(QStringLiteral("robotLibrary"));
    // During a load the report is only parked, and a later one replaces it.
    if (loadRequestId != 0) {
        pendingState = pageState;
        return;
    }
    if (pageState != state) {
        state = pageState;
        // Before the page is ready the state is stored silently.
        if (pageReady)
            emit projectStateChanged();
    }
}

// Gives the name of the first participant running the program, or an empty string. Only
// participants are searched, not the land or aqua slots.
QString Simulation3DPage::robotNameForProgram(const QString &programPath) const
{
    static const QRegularExpression defaultId(QStringLiteral("^robot-([0-9]+)$"));
    for (const QJsonValue &value : participants(state)) {
        const QJsonObject robot = value.toObject();
        const QString path = assignedPath(robot);
        if (path.isEmpty() || !sameProgramFile(path, programPath))
            continue;
        const QString name = robot.value(QLatin1String("name")).toString();
        const QRegularExpressionMatch match = defaultId.match(robot.value(QLatin1String("id")).toString());
        bool ok = false;
        const qlonglong number = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        // A default name is stored in Russian and translated for display. Id "robot-3" with the
        // name "Робот 3" gives the localized form; the same id with a name the user chose is
        // returned as it is. A number too large for qlonglong leaves ok false and also keeps the
        // stored name.
        if (ok && number > 0 && name == QStringLiteral("Робот %1").arg(number))
            return Localization::tr("Робот %1").arg(number);
        return name;
    }
    return QString();
}

// Picks one robot when several may run the same file: the preferred id first, then the active
// robot, then a sole match. If robot-1 and robot-2 both match and neither is preferred or active,
// the result is empty, not a guess.
QString Simulation3DPage::robotIdForProgram(const QString &programPath, const QString &preferredId) const
{
    // The participants must belong to the kind of scene the page is showing, water or land.
    if (programPath.isEmpty() || aquaActive(state) != waterOnly)
        return QString();
    QStringList ids;
    for (const QJsonValue &value : participants(state)) {
        const QJsonObject robot = value.toObject();
        const QString id = robot.value(QLatin1String("id")).toString();
        const QString path = assignedPath(robot);
        if (id.isEmpty() || path.isEmpty() || !sameProgramFile(path, programPath))
            continue;
        if (id == preferredId)
            return id;
        ids.append(id);
    }
    const QString active = options(state).value(QLatin1String("activeRobotId")).toString();
    if (!active.isEmpty() && ids.contains(active))
        return active;
    return ids.size() == 1 ? ids.first() : QString();
}

} // namespace studio
