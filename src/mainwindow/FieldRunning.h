#pragma once

// The 2D run and the field's robots and their programs as the other
// controllers use them; the 2D run's controller is the one that answers.

#include <QJsonObject>
#include <QString>

class QWidget;

namespace studio {

class FieldRunning
{
public:
    virtual ~FieldRunning() = default;
    // The run goes (started and not stopped).
    virtual bool isRunning() const = 0;
    // Builds the field's programs for a run.
    virtual void buildFor2D() = 0;
    // Stop: the requests waiting for a build are dropped, and the run's
    // build is let go once the build manager is cancelled.
    virtual void dropBuildRequests() = 0;
    virtual void releaseRunBuild() = 0;

    virtual QString currentCodeLanguage() const = 0;
    // The robot a program open in an editor is meant for.
    virtual QJsonObject robotProfileForProgram(QWidget *editor) const = 0;
    // A visual program's document; empty with the reason in error.
    virtual QJsonObject readProgramInfo(const QString &path, QString *error) = 0;
    // The robot the program is bound to, or -1.
    virtual int robotForProgram(const QString &path) const = 0;
    virtual QString robotProgramPath(int robotId) const = 0;
    // The robot can run the program (its controller and language).
    virtual bool robotProgramMatches(int robotId, const QString &path) const = 0;
    virtual bool assignRobotProgram(int robotId, const QString &path) = 0;

    // The robot picker and the robot tab.
    virtual void refreshRobotSelector(int robotId) = 0;
    virtual void switchActiveRobot(int robotId) = 0;
    // The picker shows the robot; no other change follows.
    virtual void pickRobot(int robotId) = 0;
    // The robot tab and its program panel come forward.
    virtual void showRobotProgramPanel() = 0;
    virtual void showAddRobotDialog(const QString &controller) = 0;
};

} // namespace studio
