#pragma once

// studio::ProjectRecords: the named changes of the open project's state
// (ProjectState). The project controller makes them when the other
// controllers ask through ProjectPrograms; nothing else writes the state.

#include "core/ProgramKind.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace studio {

struct ProjectState;

class ProjectRecords
{
public:
    explicit ProjectRecords(ProjectState &state)
        : project(state)
    {}

    void markModified();
    // A source file as the robot's program: its block records dropped.
    void recordProgramFile(int robotId, const QString &file);
    // A visual program's document and file, built before it runs.
    void recordVisualProgram(int robotId, const QString &file, const QJsonObject &document);
    void setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot);
    void setProgramPath(int robotId, const QString &path);
    void dropProgramPath(int robotId);
    void replaceProgramPaths(const QMap<int, QString> &paths);
    void keepBlockDocument(int robotId, const QJsonObject &document);
    void setProgramBuildRequired(int robotId, bool required);
    // The robot's program records (path, kind, sources, blocks, build flag).
    void dropRobotRecords(int robotId);
    void clearRobotRecords();
    void unbindRobotProgram(int robotId);
    ProgramKind activateRobot(int robotId);
    void leaveActiveRobot();
    void setEntryProgram(const QString &path);
    void setProgramLanguage(const ProgramKind &kind);
    bool listProjectFile(const QString &path);
    bool listAssetFile(const QString &path);
    void setProjectFolder(const QString &folder);
    void startFieldProject(const QString &folder);
    void clearProgramRecords();
    void setFieldMode(const QString &mode);
    void setFieldFile(const QString &path);
    void setFieldVariant(int variant);
    void setFieldVariantCount(int count);
    bool setProjectLoading(bool loading);

private:
    ProjectState &project;
};

} // namespace studio
