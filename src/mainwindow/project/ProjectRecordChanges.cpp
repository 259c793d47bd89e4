// ProjectPrograms: the records' named changes, made by ProjectRecords.
#include "mainwindow/project/ProjectController.h"

namespace studio {

// Like the rest of these methods, passes its arguments straight to the records and sends no
// signal. A caller that needs the views refreshed has to ask for it separately.
void ProjectController::recordProgramFile(int robotId, const QString &file)
{
    records.recordProgramFile(robotId, file);
}

void ProjectController::recordVisualProgram(int robotId, const QString &file, const QJsonObject &document)
{
    records.recordVisualProgram(robotId, file, document);
}

void ProjectController::setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot)
{
    records.setProgramSource(robotId, kind, sourceRoot);
}

void ProjectController::setProgramPath(int robotId, const QString &path)
{
    records.setProgramPath(robotId, path);
}

void ProjectController::dropProgramPath(int robotId)
{
    records.dropProgramPath(robotId);
}

// Swaps the paths alone. Kinds, source folders and block records stay as they were, even for
// robots missing from the new map.
void ProjectController::replaceProgramPaths(const QMap<int, QString> &paths)
{
    records.replaceProgramPaths(paths);
}

void ProjectController::keepBlockDocument(int robotId, const QJsonObject &document)
{
    records.keepBlockDocument(robotId, document);
}

void ProjectController::setProgramBuildRequired(int robotId, bool required)
{
    records.setProgramBuildRequired(robotId, required);
}

// The one change here that also marks the project modified. After the others the mark is left to
// the caller.
void ProjectController::unbindRobotProgram(int robotId)
{
    records.unbindRobotProgram(robotId);
}

// The kind returned is the one just stored as the program language, so callers need not read it
// back.
ProgramKind ProjectController::activateRobot(int robotId)
{
    return records.activateRobot(robotId);
}

void ProjectController::leaveActiveRobot()
{
    records.leaveActiveRobot();
}

void ProjectController::setEntryProgram(const QString &path)
{
    records.setEntryProgram(path);
}

void ProjectController::setProgramLanguage(const ProgramKind &kind)
{
    records.setProgramLanguage(kind);
}

// False means the path was already listed and nothing changed.
bool ProjectController::listProjectFile(const QString &path)
{
    return records.listProjectFile(path);
}

bool ProjectController::listAssetFile(const QString &path)
{
    return records.listAssetFile(path);
}

void ProjectController::setProjectFolder(const QString &folder)
{
    records.setProjectFolder(folder);
}

// Unlike setProjectFolder, also forgets the project file and the entry program.
void ProjectController::startFieldProject(const QString &folder)
{
    records.startFieldProject(folder);
}

void ProjectController::clearProgramRecords()
{
    records.clearProgramRecords();
}

void ProjectController::setFieldMode(const QString &mode)
{
    records.setFieldMode(mode);
}

void ProjectController::setFieldFile(const QString &path)
{
    records.setFieldFile(path);
}

void ProjectController::setFieldVariant(int variant)
{
    records.setFieldVariant(variant);
}

void ProjectController::setFieldVariantCount(int count)
{
    records.setFieldVariantCount(count);
}

// Returns the earlier flag. Hand it back in a second call when the work is done, so an outer load
// stays marked.
bool ProjectController::setProjectLoading(bool loading)
{
    return records.setProjectLoading(loading);
}

} // namespace studio
