#pragma once

// The 2D page, its run, its robots and their programs as the other
// controllers use them; the 2D run controller is the one that answers.

#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"

#include <QJsonObject>
#include <QString>

class QWidget;

namespace studio {

struct RunState;

class FieldRunning
{
public:
    virtual ~FieldRunning() = default;
    // The 2D run's state as the other controllers read it; they change it
    // only through the operations here.
    virtual const RunState &runState() const = 0;
    // The program on show built for the 2D field.
    virtual void buildFor2D() = 0;

    // The program on show: its language, its robot's platform and profile.
    virtual ProgramLanguage currentCodeLanguage() const = 0;
    // The robot's "platform" parsed (robotPlatformOf); none for an unknown key.
    virtual std::optional<RobotPlatform> currentPlatform() const = 0;
    virtual QJsonObject robotProfileForProgram(QWidget *editor) const = 0;
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;

    // The field's robots and the programs bound to them.
    virtual bool assignRobotProgram(int robotId, const QString &path) = 0;
    virtual bool robotProgramMatches(int robotId, const QString &path) const = 0;
    // The program bound to a field robot, or empty.
    virtual QString robotProgramPath(int robotId) const = 0;
    // The robot a program is bound to, or -1.
    virtual int robotForProgram(const QString &path) const = 0;
    virtual void switchActiveRobot(int robotId) = 0;
    virtual void refreshRobotSelector(int robotId) = 0;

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
