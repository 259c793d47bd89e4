#pragma once

// The rules the 2D run answers its questions by, as free functions over
// state that others read too: which robot a program is bound to or meant
// for, whether a robot's program fits it, and what the program on show is.
// The run's own answers call these, so there is one piece of logic.

#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ShownProgram.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace studio {

class BlocksEditor;

// What the rules read: the shell's widgets, the open project, the run's
// state and the const answers of the pages that show programs; frame holds
// the open editors.
struct FieldView
{
    const ShellState &shell;
    const ProjectState &project;
    const RunState &run;
    const ProjectPrograms &programs;
    const ShownProgram &shown;
    const BlocksEditing *blocks; // null for a reader without the web pages: the flowchart on show is the shell's
    const QWidget *frame;
};

class Prompts;

namespace fieldRules {

// The program bound to a field robot (its block file for a visual one), or empty.
QString robotProgramPath(const ProjectState &project, int robotId);
// The robot a program is bound to (the active robot first), or -1.
int robotForProgram(const FieldView &view, const QString &path);
// Whether the robot's bound program fits its controller and languages.
bool robotProgramMatches(const FieldView &view, int robotId);
// The platform of the program on show; none for an unknown key.
std::optional<RobotPlatform> currentPlatform(const FieldView &view);
ProgramLanguage currentCodeLanguage(const FieldView &view);
// Which robot a program open in an editor is meant for: the field robot
// it is bound to, else a profile made from what the program says.
QJsonObject robotProfileForProgram(const FieldView &view, QWidget *editor);
// The Quelta flowchart on show, or null.
BlocksEditor *currentQueltaBlocksEditor(const FieldView &view);
// The file name a Python program of the path is saved under.
QString pythonProgramFileName(const ProjectState &project, const QString &path);
// A visual program's document: an open tab's (saved first), else the
// file's, checked; empty with the reason in error when it cannot be read.
QJsonObject readProgramInfo(const ShellState &shell, const QString &path, QString *error);
// The name of the robot a program is bound to ("Робот N" for one without a
// name), or empty.
QString robotNameForProgram(const FieldView &view, const QString &path);
// The field modes' robot sets as the project file keeps them, the mode on
// show taken from the field and the project.
QJsonObject robotSetsJson(const ShellState &shell, const ProjectState &project, const RunState &run);
// The robot a flowchart program of the path runs on: none when it is no
// flowchart or a 3D tab is on show, else the robot it is bound to (-1: none).
std::optional<int> diagramRobotFor(const FieldView &view, const QString &path);
// Whether a program of the path may run: a flowchart without its field robot
// may not, and the user is told so; one with it hands the robot to take.
bool requireDiagramRobot(const FieldView &view, const QString &path, Prompts &prompts, QWidget *parent,
                         const std::function<void(int)> &take);

} // namespace fieldRules

} // namespace studio
