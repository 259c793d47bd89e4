// The program memory cells: the memory-cells panel of the shown program, the
// 2D page's "Ячейки" tab and what an edit there does.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/run2d/Run2DRules.h"

#include "connections/MemoryGrid.h"
#include "connections/ProgramMemoryPanel.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QTabWidget>

namespace studio {

namespace {

// The cell operations carry one cell map in a one-element array.
QJsonObject cellMap(const QJsonArray &cells)
{
    // An empty array and a first element that is not an object both give an empty map.
    return cells.isEmpty() ? QJsonObject() : cells.first().toObject();
}

} // namespace

// Wraps the fallback in the one-element array that the project lookup works with and unwraps its
// answer, so callers deal with plain maps only.
QJsonObject CodeWorkspace::programCellMap(const QString &path, const QJsonObject &fallback) const
{
    return cellMap(projectRules::programMemoryCells(shell, project, path, QJsonArray{fallback}));
}

// Opens the panel for the program shown in the editor and does nothing when that has no path. The
// panel blocks until it is closed.
void CodeWorkspace::configureProgramMemory()
{
    const QString path = projectRules::editorProgramPath(shell, project);
    if (path.isEmpty())
        return;
    ProgramMemoryAccess access;
    // The path is copied into the callbacks, which ties the panel to this program. Cells are
    // fetched anew on each call, and storing goes out as a signal instead of a direct write.
    access.cells = [this, path] { return programCellMap(path, {}); };
    access.store = [this, path](const QJsonObject &cells) {
        emit programMemoryCellsChangeRequested(path, QJsonArray{cells}, true);
    };
    access.connect = [this] { deviceLinks().showQueltaConnectionDialog(false); };
    const QString controller = fieldRules::robotProfileForProgram(fieldView(), currentCodeEditor())
                                   .value(QLatin1String("controller"))
                                   .toString();
    ProgramMemoryPanel panel(path, deviceLinks().queltaConnection(), controller, access, frame);
    panel.exec();
}

void CodeWorkspace::updateRobotMemoryTab()
{
    const RunState *run = runState();
    if (!run || !run->robotMemoryGrid || !run->robotPicker || !run->sideTabs)
        return;
    // No selection gives -1, which leads to an empty robot below.
    const int robotId = run->robotPicker->currentIndex() >= 0 ? run->robotPicker->currentData().toInt() : -1;
    const QJsonObject robot = robotId >= 0 ? shell.world->robot(robotId) : QJsonObject();
    const bool brand = isQueltaRobot(robot);
    // The cells of the bound program are asked for first, with the robot's own "cells" as the
    // fallback. Robots of another kind get an empty map.
    const QJsonObject cells = brand ? programCellMap(fieldRules::robotProgramPath(project, robotId),
                                                     robot.value(QLatin1String("cells")).toObject())
                                    : QJsonObject();
    // The flag before the cells is true only while neither a simulation nor a program process is
    // running, the same condition that editRobotMemory checks.
    showRobotMemoryTab(run->sideTabs, run->robotMemoryGrid, run->robotTab, brand,
                       !run->simulationRunning && run->programProcesses.isEmpty(), cells);
}

void CodeWorkspace::editRobotMemory(const QJsonObject &cells)
{
    // A running program owns its cells.
    const RunState *run = runState();
    if (!run || !run->robotPicker || run->robotPicker->currentIndex() < 0 || run->simulationRunning
        || !run->programProcesses.isEmpty())
        return;
    const int robotId = run->robotPicker->currentData().toInt();
    const QString path = fieldRules::robotProgramPath(project, robotId);
    // A robot without a program keeps the cells in the world, and the project has to be marked as
    // modified here. With a program, the change is requested for its path instead.
    if (path.isEmpty()) {
        shell.world->setMemoryCells(robotId, cells, true);
        emit projectModificationRequested();
    } else {
        emit programMemoryCellsChangeRequested(path, QJsonArray{cells}, true);
    }
}

} // namespace studio
