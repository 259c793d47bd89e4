/*
 * Works out the key under which an open document is parked, tells whether a parked document has
 * unsaved changes, and looks up robots in a scene. The key is computed from the window's paths
 * unless one remembered earlier still fits, so rememberDocumentKey has to run before
 * currentDocumentKey can return a kept key. The caller owns all the state.
 */
#include "mainwindow/FolderWorkspace.h"

#include "editor/CodeEditor.h"
#include "mainwindow/ProjectTrash.h"

namespace studio {

QString documentKey(const QString &projectFile, const QString &currentProgram, const QString &projectFolder,
                    const QString &standaloneProgram)
{
    if (!projectFile.isEmpty())
        return normalizedPath(projectFile);
    if (!standaloneProgram.isEmpty())
        return normalizedPath(standaloneProgram);
    if (!currentProgram.isEmpty())
        return normalizedPath(currentProgram);
    // With nothing open the key is empty, so callers must allow for that.
    if (projectFolder.isEmpty())
        return {};
    // The prefix keeps a folder's field apart from a program or project path.
    return QStringLiteral(":field:") + projectFolder;
}

// A project file or standalone program overrules the remembered key. A change of folder or program
// makes it stale without anyone having to clear it.
QString currentDocumentKey(const FolderWorkspaceState *state, const QString &projectFile, const QString &currentProgram,
                           const QString &projectFolder, const QString &standaloneProgram)
{
    if (projectFile.isEmpty() && standaloneProgram.isEmpty() && state && !state->activeKey.isEmpty()
        && state->activeKeyFolder == projectFolder && state->activeKeyProgram == currentProgram)
        return state->activeKey;
    return documentKey(projectFile, currentProgram, projectFolder, standaloneProgram);
}

// The three values are stored together because the key is trusted only while the other two match.
void rememberDocumentKey(FolderWorkspaceState &state, const QString &key, const QString &projectFolder,
                         const QString &currentProgram)
{
    state.activeKey = key;
    state.activeKeyFolder = projectFolder;
    state.activeKeyProgram = currentProgram;
}

bool isEditorTabModified(const QWidget *tab)
{
    if (!tab)
        return false;
    if (const auto *code = qobject_cast<const CodeEditor *>(tab))
        return code->isModified();
    // Tabs other than code editors report changes through this property; a tab without it counts
    // as unmodified.
    return tab->property("modified3D").toBool();
}

bool cachedProjectHasFile(const CachedProject &project)
{
    return project.projectOpen || !project.standaloneProgram.isEmpty();
}

bool isCachedProjectModified(const CachedProject &project)
{
    if (project.modified)
        return true;
    // A tab deleted while parked leaves a null QPointer, which counts as unmodified.
    for (const QPointer<QWidget> &tab : project.parkedTabs) {
        if (isEditorTabModified(tab.data()))
            return true;
    }
    return false;
}

// A robot without an id gives 0, and duplicates are kept.
QList<int> sceneRobotIds(const QJsonObject &scene)
{
    QList<int> ids;
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray())
        ids.append(value.toObject().value(QStringLiteral("id")).toInt(0));
    return ids;
}

QJsonObject sceneRobot(const QJsonObject &scene, int robotId)
{
    QJsonObject found;
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        // No early exit, so the last match wins.
        if (robot.value(QStringLiteral("id")).toInt(0) == robotId)
            found = robot;
    }
    return found;
}

} // namespace studio
