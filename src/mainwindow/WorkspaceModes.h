#pragma once

// The workspace's mode buttons ("Код", "2D", "3D"), the memory-cells button
// and the program-binding label, computed from what the window knows of the
// current program without widgets; updateWorkspaceModeControls applies it.

#include "core/RobotKinds.h"

#include <QString>

namespace studio {

struct WorkspaceModeInput
{
    bool workspaceShown = false; // the page stack shows the workspace
    bool codeCurrent = false;    // ... and its code tab is current
    bool codeTabVisible = false;
    bool tab2DCurrent = false;
    bool tab3DCurrent = false;
    QString tab3DText;
    bool recognised = false;              // a program with at least one controller candidate
    bool visualRobotProgram = false;      // the blocks editor of the current robot
    std::optional<Controller> controller; // of the program
    QString name2D;                       // the 2D robot that runs the program
    QString name3D;                       // the 3D robot that runs the program
    bool water = false;
    bool installed3D = false;
    bool supported3D = false;
    QString install3DHint;                 // what installing the 3D simulator says
    QString controllerInstallHint;         // what installing the controller's component says
    QString programName;                   // file name of the program
    std::optional<RobotPlatform> platform; // the current platform
};

struct WorkspaceModeControls
{
    bool toolVisible = false;
    bool codeVisible = false;
    bool codeChecked = false;
    bool visible2D = false;
    bool checked2D = false;
    QString toolTip2D;
    bool visible3D = false;
    bool checked3D = false;
    bool enabled3D = false;
    QString text3D;
    QString toolTip3D;
    bool memoryVisible = false;
    QString bindingText;
};

WorkspaceModeControls workspaceModeControls(const WorkspaceModeInput &in);

} // namespace studio
