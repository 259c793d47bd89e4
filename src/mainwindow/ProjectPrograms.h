#pragma once

// The open project's records of its program files as the other controllers
// read and change them; the project controller is the one that answers.

#include "core/ProgramKind.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace studio {

class ProjectPrograms
{
public:
    virtual ~ProjectPrograms() = default;
    // The file as the project keeps it (copied in when it lies outside);
    // empty when refused.
    virtual QString addProgramToProject(const QString &path) = 0;
    virtual QString programController(const QString &path) const = 0;
    virtual void setProgramController(const QString &path, const QString &controller) = 0;
    // A program's memory cells (one cell map in a one-element array).
    virtual QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const = 0;
    virtual void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) = 0;
    // The folder workspace keeps the bindings; the files panel shows them.
    virtual void captureFolderWorkspace() = 0;
    virtual void refreshFiles() = 0;

    // The project's records change only through the operations below.
    // A source file as the robot's program (its block records dropped), or a
    // visual program's document and file, built before it runs.
    virtual void recordProgramFile(int robotId, const QString &file) = 0;
    virtual void recordVisualProgram(int robotId, const QString &file, const QJsonObject &document) = 0;
    // The kind of a robot's program and the folder of its sources.
    virtual void setProgramSource(int robotId, const ProgramKind &kind, const QString &sourceRoot) = 0;
    // A robot's program file alone, dropped, or every robot's at once.
    virtual void setProgramPath(int robotId, const QString &path) = 0;
    virtual void dropProgramPath(int robotId) = 0;
    virtual void replaceProgramPaths(const QMap<int, QString> &paths) = 0;
    // A robot's block or flowchart document kept as the editor holds it.
    virtual void keepBlockDocument(int robotId, const QJsonObject &document) = 0;
    // Whether a robot's visual program is built again before it runs.
    virtual void setProgramBuildRequired(int robotId, bool required) = 0;
    // Every program record of the robot gone (the active one leaves a field
    // program); the project modified.
    virtual void unbindRobotProgram(int robotId) = 0;
    // The robot made active with its program and that program's kind (a
    // robot without one counts as a field one), or none active, the last
    // program kept until another robot is made active.
    virtual ProgramKind activateRobot(int robotId) = 0;
    virtual void leaveActiveRobot() = 0;
    virtual void setEntryProgram(const QString &path) = 0;
    virtual void setProgramLanguage(const ProgramKind &kind) = 0;
    // Listed among the project's files or resources; false when it was.
    virtual bool listProjectFile(const QString &path) = 0;
    virtual void setProjectFolder(const QString &folder) = 0;
    // A field project of its own in folder, then no program records at all.
    virtual void startFieldProject(const QString &folder) = 0;
    virtual void clearProgramRecords() = 0;
    // The field's mode, file and variant.
    virtual void setFieldMode(const QString &mode) = 0;
    virtual void setFieldFile(const QString &path) = 0;
    virtual void setFieldVariant(int variant) = 0;
    virtual void setFieldVariantCount(int count) = 0;
    // Changes made while loading are not the user's; the previous value back.
    virtual bool setProjectLoading(bool loading) = 0;
};

} // namespace studio
