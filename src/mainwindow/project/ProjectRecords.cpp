/*
 * Applies small named edits to one ProjectState, which is held by reference and so must outlive
 * this object. Per-robot data sits in parallel maps keyed by robot id, and some edits touch
 * several maps at once to keep them in step. The entry program and language are a copy of the
 * active robot's records, taken by activateRobot, so bind a program before activating its robot.
 * Apart from markModified, only unbindRobotProgram marks the project modified.
 */
#include "mainwindow/project/ProjectRecords.h"

#include "core/ProgramLanguage.h"
#include "mainwindow/project/ProjectController.h"
#include "projects/ProgramKinds.h"

#include <utility>

namespace studio {

void ProjectRecords::markModified()
{
    project.projectModified = true;
}

// Inserting the path and dropping the block records go together, so a robot never keeps a stale
// flowchart beside its text program. Kind and source folder are untouched and need
// setProgramSource.
void ProjectRecords::recordProgramFile(int robotId, const QString &file)
{
    project.programPaths.insert(robotId, file);
    project.blockDocuments.remove(robotId);
    project.blockFiles.remove(robotId);
    project.compileRequiredRobots.remove(robotId);
}

// The reverse of recordProgramFile. The old path goes, and the robot is marked for a build because
// the document has no built program yet.
void ProjectRecords::recordVisualProgram(int robotId, const QString &file, const QJsonObject &document)
{
    project.programPaths.remove(robotId);
    project.blockDocuments.insert(robotId, document);
    project.blockFiles.insert(robotId, file);
    project.compileRequiredRobots.insert(robotId);
}

void ProjectRecords::setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot)
{
    project.programKinds.insert(robotId, kind);
    project.sourceRoots.insert(robotId, sourceRoot);
}

void ProjectRecords::setProgramPath(int robotId, const QString &path)
{
    project.programPaths.insert(robotId, path);
}

void ProjectRecords::dropProgramPath(int robotId)
{
    project.programPaths.remove(robotId);
}

void ProjectRecords::replaceProgramPaths(const QMap<int, QString> &paths)
{
    project.programPaths = paths;
}

// Replaces the document alone. Unlike recordVisualProgram it leaves the path, the block file and
// the build mark as they are.
void ProjectRecords::keepBlockDocument(int robotId, const QJsonObject &document)
{
    project.blockDocuments.insert(robotId, document);
}

void ProjectRecords::setProgramBuildRequired(int robotId, bool required)
{
    if (required)
        project.compileRequiredRobots.insert(robotId);
    else
        project.compileRequiredRobots.remove(robotId);
}

// Has to cover the same six maps as clearRobotRecords. A new per-robot map belongs in both, or
// data of a removed program would stay behind.
void ProjectRecords::dropRobotRecords(int robotId)
{
    project.programPaths.remove(robotId);
    project.programKinds.remove(robotId);
    project.sourceRoots.remove(robotId);
    project.blockDocuments.remove(robotId);
    project.blockFiles.remove(robotId);
    project.compileRequiredRobots.remove(robotId);
}

void ProjectRecords::clearRobotRecords()
{
    project.programPaths.clear();
    project.programKinds.clear();
    project.blockDocuments.clear();
    project.blockFiles.clear();
    project.sourceRoots.clear();
    project.compileRequiredRobots.clear();
}

void ProjectRecords::unbindRobotProgram(int robotId)
{
    dropRobotRecords(robotId);
    // The entry program and language mirror the active robot, so they are reset with its records.
    // The robot itself stays active, now without a program.
    if (robotId == project.activeRobotId) {
        project.entryProgramPath.clear();
        project.programLanguage = VisualKind::Field;
    }
    project.projectModified = true;
}

ProgramKind ProjectRecords::activateRobot(int robotId)
{
    project.activeRobotId = robotId;
    project.entryProgramPath = project.programPaths.value(robotId);
    // A recorded kind wins. Without one, a robot with a path gets the language languageForPath
    // finds for it, and a robot with no path gets Field. An id with no records at all therefore
    // also ends as Field.
    ProgramKind kind = project.programKinds.value(robotId);
    if (kind.isNone())
        kind = project.entryProgramPath.isEmpty() ? ProgramKind(VisualKind::Field)
                                                  : ProgramKind(languageForPath(project.entryProgramPath));
    project.programLanguage = kind;
    return kind;
}

// Changes the id only. The entry program and language keep the values of the robot that was left.
void ProjectRecords::leaveActiveRobot()
{
    project.activeRobotId = -1;
}

void ProjectRecords::setEntryProgram(const QString &path)
{
    project.entryProgramPath = path;
}

void ProjectRecords::setProgramLanguage(const ProgramKind &kind)
{
    project.programLanguage = kind;
}

// The comparison is on exact text, so two spellings of one file count as two entries.
bool ProjectRecords::listProjectFile(const QString &path)
{
    if (project.projectFiles.contains(path))
        return false;
    project.projectFiles.append(path);
    return true;
}

bool ProjectRecords::listAssetFile(const QString &path)
{
    if (project.assetFiles.contains(path))
        return false;
    project.assetFiles.append(path);
    return true;
}

void ProjectRecords::setProjectFolder(const QString &folder)
{
    project.projectFolder = folder;
}

void ProjectRecords::startFieldProject(const QString &folder)
{
    project.projectFolder = folder;
    project.projectFilePath.clear();
    project.entryProgramPath.clear();
    project.programLanguage = VisualKind::Field;
}

// Goes further than clearRobotRecords by emptying the project lists and the active robot too. The
// entry program, language, folder and file path survive.
void ProjectRecords::clearProgramRecords()
{
    clearRobotRecords();
    project.activeRobotId = -1;
    project.projectFiles.clear();
    project.sourceScopeFolders.clear();
    project.assetFiles.clear();
}

void ProjectRecords::setFieldMode(const QString &mode)
{
    project.fieldMode = mode;
}

void ProjectRecords::setFieldFile(const QString &path)
{
    project.fieldFilePath = path;
}

void ProjectRecords::setFieldVariant(int variant)
{
    project.fieldVariant = variant;
}

void ProjectRecords::setFieldVariantCount(int count)
{
    project.fieldVariantCount = count;
}

bool ProjectRecords::setProjectLoading(bool loading)
{
    // Stores the new flag and returns the old one in a single step, which lets nested loads
    // restore each other's value.
    return std::exchange(project.loadingProject, loading);
}

} // namespace studio
