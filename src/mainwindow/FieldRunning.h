#pragma once

// The 2D page, its run, its robots and their programs as the other
// controllers use them; the 2D run controller is the one that answers.

#include <QJsonObject>
#include <QString>

namespace studio {

class BlocksEditor;
struct RunState;

class FieldRunning
{
public:
    virtual ~FieldRunning() = default;
    // The 2D run's state, which the other controllers read and set.
    virtual RunState &runState() = 0;
    virtual void updateWorkspaceUi() = 0;
    virtual void updateSimulationButtons() = 0;
    virtual void updateRobotPanel() = 0;
    virtual void refreshTaskPanel() = 0;
    // Program lines still buffered go to the output views.
    virtual void flushProgramOutput() = 0;
    // The program on show built for the 2D field.
    virtual void buildFor2D() = 0;

    // The program on show: its language, its robot's platform and profile.
    virtual QString currentCodeLanguage() const = 0;
    virtual QString currentPlatform() const = 0;
    virtual QJsonObject robotProfileForProgram(QWidget *editor) const = 0;
    virtual BlocksEditor *currentQueltaBlocksEditor() const = 0;
    // False when the flowchart on show has no robot to run on (the user is told).
    virtual bool requireDiagramRobot() = 0;
    virtual QString pythonProgramFileName(const QString &path) const = 0;
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;
    virtual void openBlocksFile(const QString &path, const QString &controller) = 0;

    // The field's robots and the programs bound to them.
    // The new robot's id, or -1.
    virtual int addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile) = 0;
    virtual bool assignRobotProgram(int robotId, const QString &path) = 0;
    virtual void openRobotProgram(int robotId) = 0;
    virtual bool robotProgramMatches(int robotId, const QString &path) const = 0;
    // The program bound to a field robot, or empty.
    virtual QString robotProgramPath(int robotId) const = 0;
    // The robot a program is bound to, or -1.
    virtual int robotForProgram(const QString &path) const = 0;
    virtual QString robotNameForProgram(const QString &path) const = 0;
    virtual void switchActiveRobot(int robotId) = 0;
    virtual void refreshRobotSelector(int robotId) = 0;
    // The field's robot sets, as the project file keeps them.
    virtual QJsonObject robotSetsJson() const = 0;
    virtual void restoreRobotSets(const QJsonObject &record) = 0;
    virtual void rememberRobotSet() = 0;
    virtual void refreshFieldPresets() = 0;
    virtual void syncFieldControls() = 0;
};

} // namespace studio
