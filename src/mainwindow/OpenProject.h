#pragma once

// The open project as a whole, its place on disk and its parked documents,
// as the other controllers open, start, save and read it; the project
// controller is the one that answers.

#include "core/ProgramKind.h"
#include "core/RobotKinds.h"

#include <QJsonObject>
#include <QString>

class QWidget;

namespace studio {

class OpenProject
{
public:
    virtual ~OpenProject() = default;
    virtual void markProjectModified() = 0;
    virtual void save() = 0;
    // The project or the folder workspace on show; false when it was not written.
    virtual bool saveCurrentWorkspace() = 0;
    virtual void newProject() = 0;
    // A new draft project for a controller and program kind (no kind: a
    // program in the controller's own language).
    virtual void createDraftProject(Controller controller, ProgramKind kind, const QString &spikeProfile,
                                    bool standardRobot) = 0;
    virtual void openProgramDialog() = 0;
    virtual void openProjectDialog() = 0;
    virtual bool openProgram(const QString &path) = 0;
    // The programs' memory cells back in the robots.
    virtual void restoreProgramMemory() = 0;
    // A parked project whose robot that is comes back; false when none.
    virtual bool activateCachedProjectForRobot(int robotId) = 0;
    // The folder workspace keeps the field's bindings.
    virtual void syncFolderWorkspaceField() = 0;
    // Forgets a removed robot's programs; the active one leaves no program open.
    virtual void forgetRobot(int robotId) = 0;
    virtual QString projectFilePath() const = 0;
};

} // namespace studio
