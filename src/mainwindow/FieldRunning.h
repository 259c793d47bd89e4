#pragma once

// The 2D run, its field's robots and programs as the other controllers use
// them; the 2D run's controller is the one that answers.

#include <QString>

class QJsonObject;

namespace studio {

class BlocksEditor;

class FieldRunning
{
public:
    virtual ~FieldRunning() = default;
    virtual void updateWorkspaceUi() = 0;

    // The run.
    // The World's clock runs (false while paused), and its speed factor.
    virtual bool isSimulationRunning() const = 0;
    virtual double runSpeed() const = 0;
    // After a host's own advance of the World: the tick's checks (restart,
    // relay end, the judge); false when the run does not go on.
    virtual bool runGoesOnAfterAdvance() = 0;
    // Whether the run's program processes or Python workers still run.
    virtual bool runProgramsRunning() const = 0;
    virtual void appendRunOutput(const QString &text) = 0;
    virtual void start2DSimulation() = 0;
    virtual void buildFor2D() = 0;
    virtual void stopByOperator() = 0;
    virtual void stopSimulation() = 0;
    // What runs once the blocks compile is done ("desktop" or "simulation"),
    // and the flags the web pages share with the run.
    virtual QString &pendingVisualAction() = 0;
    virtual bool &blocksCompileResuming() = 0;
    virtual bool &addedRobotPreparing() = 0;

    // The field's robots.
    // The robot the 2D page's picker shows, or -1; and choosing one there.
    virtual int pickedRobot() const = 0;
    virtual void pickRobot(int robotId) = 0;
    virtual void refreshRobotSelector(int robotId) = 0;
    virtual void switchActiveRobot(int robotId) = 0;
    // Moves a just-added robot clear of the others; its id, or -1 when no place is free.
    virtual int clearNewRobotPlace(int robotId) = 0;
    // The robot tab shown beside the field.
    virtual void showRobotTab() = 0;
    // The field editor's change of one robot; false when it is refused.
    virtual bool applyRobotConfiguration(int robotId, const QJsonObject &robot) = 0;
    virtual void updateRobotPanel() = 0;

    // The programs of the field's robots.
    virtual int robotForProgram(const QString &path) const = 0;
    virtual bool robotProgramMatches(int robotId, const QString &path) const = 0;
    virtual QString currentCodeLanguage() const = 0;
    virtual BlocksEditor *currentQueltaBlocksEditor() const = 0;
    virtual QString pythonProgramFileName(const QString &path) const = 0;
    // The program file's description; empty with *error set when it is not one.
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;
};

} // namespace studio
