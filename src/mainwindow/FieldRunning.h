#pragma once

// The 2D page, its run, its robots and their programs as the other
// controllers use them; the 2D run controller is the one that answers.

#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

class QWidget;

namespace studio {

class BlocksEditor;
struct RunState;

class FieldRunning
{
public:
    virtual ~FieldRunning() = default;
    // The 2D run's state as the other controllers read it; they change it
    // only through the operations here.
    virtual const RunState &runState() const = 0;
    virtual void updateWorkspaceUi() = 0;
    virtual void refreshTaskPanel() = 0;
    // The program on show built for the 2D field.
    virtual void buildFor2D() = 0;

    // The program on show: its language, its robot's platform and profile.
    virtual ProgramLanguage currentCodeLanguage() const = 0;
    // The robot's "platform" parsed (robotPlatformOf); none for an unknown key.
    virtual std::optional<RobotPlatform> currentPlatform() const = 0;
    virtual QJsonObject robotProfileForProgram(QWidget *editor) const = 0;
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;
    virtual void openBlocksFile(const QString &path, const QString &controller) = 0;

    // The field's robots and the programs bound to them.
    // The new robot's id, or -1.
    virtual int addRobot(Controller controller, const QString &chassis, const QString &spikeProfile) = 0;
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
    // The field modes' robot sets and their programs: none, all of them
    // (a project read back), or one mode's.
    virtual void clearModeSets() = 0;
    virtual void replaceModeSets(const QMap<QString, QJsonArray> &robots,
                                 const QMap<QString, QMap<int, QString>> &programs) = 0;
    virtual void keepModeSet(const QString &mode, const QJsonArray &robots, const QMap<int, QString> &programs) = 0;
    // The 2D page's controls show a project's choice without their signals:
    // the field mode, the regions box and the picked robot.
    virtual void showFieldMode(const QString &mode) = 0;
    virtual void showRegionsChecked(bool visible) = 0;
    virtual void showPickedRobot(int robotId) = 0;
    // The run's output, times and error leave the 2D page.
    virtual void clearRunViews() = 0;
    // The robot of the 3D water scene (profile and controller key).
    virtual void setWaterRobot(const QString &profile, const QString &controller) = 0;
    virtual void refreshFieldPresets() = 0;
    virtual void syncFieldControls() = 0;
    // The run.
    virtual void start2DSimulation() = 0;
    virtual void stopSimulation() = 0;

    // The field's robots.
    // Choosing a robot in the 2D page's picker.
    virtual void pickRobot(int robotId) = 0;
    // The run goes (started and not stopped).
    virtual bool isRunning() const = 0;
    // Stop: the requests waiting for a build are dropped, and the run's
    // build is let go once the build manager is cancelled.
    virtual void dropBuildRequests() = 0;
    virtual void releaseRunBuild() = 0;

    // The robot tab and its program panel come forward.
    virtual void showRobotProgramPanel() = 0;
    virtual void showAddRobotDialog(const QString &controller) = 0;
};

} // namespace studio
