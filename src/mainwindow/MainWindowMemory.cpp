// The window's side of the program memory cells: the memory-cells panel of
// the shown program, the 2D page's "Ячейки" tab and what an edit there does.
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/MemoryGrid.h"
#include "connections/ProgramMemoryPanel.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QTabWidget>

namespace studio {

namespace {

// The window's cell operations carry one cell map in a one-element array.
QJsonObject cellMap(const QJsonArray &cells)
{
    // An empty array gives an empty map, and so does a first element that is not an object,
    // because toObject() then returns an empty one.
    return cells.isEmpty() ? QJsonObject() : cells.first().toObject();
}

} // namespace

QJsonObject MainWindow::programCellMap(const QString &path, const QJsonObject &fallback) const
{
    // The fallback is wrapped in a one-element array to fit the project's cell format, and the
    // result is unwrapped the same way.
    return cellMap(project().programMemoryCells(path, QJsonArray {fallback}));
}

void MainWindow::configureProgramMemory()
{
    // The path is copied into both cell callbacks, so reads and writes stay with the program the
    // panel was opened for.
    const QString path = project().editorProgramPath();
    if (path.isEmpty())
        return;
    ProgramMemoryAccess access;
    access.cells = [this, path] { return programCellMap(path, {}); };
    access.store = [this, path](const QJsonObject &cells) { project().setProgramMemoryCells(path, QJsonArray {cells}, true); };
    access.connect = [this] { deviceLinks().showQueltaConnectionDialog(false); };
    const QString controller =
        run2D().robotProfileForProgram(code().currentCodeEditor()).value(QLatin1String("controller")).toString();
    ProgramMemoryPanel panel(path, deviceLinks().state().queltaConnection, controller, access, this);
    panel.exec();
}

void MainWindow::updateRobotMemoryTab()
{
    // The grid, picker and tabs may not exist yet, in which case there is nothing to update.
    if (!runState().robotMemoryGrid || !runState().robotPicker || !runState().sideTabs)
        return;
    // With no row selected the id is -1, the world is not queried and the tab is updated with an
    // empty cell map.
    const int robotId = runState().robotPicker->currentIndex() >= 0 ? runState().robotPicker->currentData().toInt() : -1;
    const QJsonObject robot = robotId >= 0 ? ShellState::world->robot(robotId) : QJsonObject();
    const bool brand = isQueltaRobot(robot);
    // For a matching robot the cells come from its program, with the robot's own stored cells
    // passed as the fallback.
    const QJsonObject cells = brand ? programCellMap(robotProgramPath(robotId),
                                                     robot.value(QLatin1String("cells")).toObject())
                                    : QJsonObject();
    // The editing flag is true when no simulation runs and no program process is left, the same
    // condition editRobotMemory() checks before it accepts a change.
    showRobotMemoryTab(runState().sideTabs, runState().robotMemoryGrid, runState().robotTab, brand, !runState().simulationRunning && runState().programProcesses.isEmpty(),
                       cells);
}

void MainWindow::editRobotMemory(const QJsonObject &cells)
{
    // A running program owns its cells.
    if (!runState().robotPicker || runState().robotPicker->currentIndex() < 0 || runState().simulationRunning || !runState().programProcesses.isEmpty())
        return;
    const int robotId = runState().robotPicker->currentData().toInt();
    const QString path = robotProgramPath(robotId);
    // Without a program the cells are written to the robot in the world and the project is marked
    // modified here; with one they go through the project's own setter.
    if (path.isEmpty()) {
        ShellState::world->setMemoryCells(robotId, cells, true);
        projectModified = true;
    } else {
        project().setProgramMemoryCells(path, QJsonArray {cells}, true);
    }
}

} // namespace studio
