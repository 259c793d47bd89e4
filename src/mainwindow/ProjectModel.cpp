/*
 * Gives read access to the project state and the field's world and turns changes into Qt signals.
 * The active robot's signal fires by itself through the observer hooked on the state, while
 * program and robot changes are announced only when a notify method is called after the change.
 */
#include "mainwindow/ProjectModel.h"

#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/MainWindowState.h"
#include "world/World.h"

namespace studio {

ProjectModel::ProjectModel(const ProjectState &state, const World *world, QObject *parent)
    : QObject(parent)
    , state(state)
    , world(world)
{
    // The observer is a single slot, so hooking another one on the same state replaces this one.
    // It runs after the new id is stored, and assigning the same id emits nothing.
    state.activeRobotId.changed = [this](const int &id) { emit activeRobotChanged(id); };
}

ProjectModel::~ProjectModel()
{
    // The state outlives the model, so a callback left here would use a destroyed object at the
    // next robot change.
    state.activeRobotId.changed = nullptr;
}

int ProjectModel::activeRobotId() const
{
    return state.activeRobotId;
}

QJsonArray ProjectModel::robots() const
{
    return world ? world->scene().value(QLatin1String("robots")).toArray() : QJsonArray();
}

QJsonObject ProjectModel::robot(int robotId) const
{
    // A negative id, such as -1 for no active robot, gives an empty record without asking the
    // world.
    return world && robotId >= 0 ? world->robot(robotId) : QJsonObject();
}

QMap<int, QString> ProjectModel::programPaths() const
{
    return state.programPaths;
}

bool ProjectModel::projectOpen() const
{
    return state.projectOpen || (state.folderWorkspace && !state.folderWorkspace->folder.isEmpty());
}

QString ProjectModel::programPath(int robotId) const
{
    return state.programPaths.value(robotId);
}

ProgramKind ProjectModel::programKind(int robotId) const
{
    return state.programKinds.value(robotId);
}

QString ProjectModel::blockFile(int robotId) const
{
    return state.blockFiles.value(robotId);
}

QString ProjectModel::entryProgramPath() const
{
    return state.entryProgramPath;
}

ProgramKind ProjectModel::programLanguage() const
{
    return state.programLanguage;
}

QString ProjectModel::projectFolder() const
{
    return state.projectFolder;
}

void ProjectModel::notifyProgramsChanged()
{
    emit programsChanged();
}

void ProjectModel::notifyRobotsChanged()
{
    emit robotsChanged();
}

} // namespace studio
