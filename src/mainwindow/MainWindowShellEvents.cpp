// The robots' sounds of the 2D world, played on the desktop, and what the
// window does when its central page, workspace tab or editor tab changes.
#include "mainwindow/MainWindow.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "simulation/DesktopSound.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QDir>
#include <QStackedWidget>
#include <QTabWidget>

#include <cmath>

namespace studio {

// Plays the sounds of the 2D world on the desktop and keeps the window in step when its central
// page, workspace tab or editor tab changes. The handlers first settle what the change ends, such
// as a running simulation or water mode, and then refresh the controls, so the refresh sees the
// final state.
void MainWindow::connectWorldSounds()
{
    desktopSound = new DesktopSound(this);
    desktopSound->setObjectName(QStringLiteral("desktopSound"));
    connect(world, &World::soundRequested, this,
            [this](int robotId, const QString &file, int frequency, int milliseconds, int volume) {
                // Remembered so that a stop from another robot does not cut off the sound started
                // last.
                lastSoundId = robotId;
                bool played = true;
                if (file.isEmpty()) {
                    // Tones shrink with the simulation speed: 1000 ms at speed 2 plays for 500 ms.
                    // A speed of zero or less counts as 1, which avoids dividing by zero.
                    const double speed = simulationSpeed > 0 ? simulationSpeed : 1.0;
                    desktopSound->playTone(frequency, int(std::lround(milliseconds / speed)), volume);
                    played = desktopSound->lastError().isEmpty();
                } else {
                    // A relative name is looked up in the project folder; without a project folder
                    // it is used as it stands.
                    const QString path =
                        QDir::isRelativePath(file) && !projectFolder.isEmpty() ? QDir(projectFolder).filePath(file) : file;
                    played = desktopSound->playFile(path, volume);
                }
                if (!played && !desktopSound->lastError().isEmpty())
                    appendOutput(desktopSound->lastError() + QLatin1Char('\n'));
            });
    connect(world, &World::soundStopped, this, [this](int robotId) {
        if (robotId == lastSoundId)
            desktopSound->stop();
    });
}

void MainWindow::followCentralPage(int index)
{
    QStackedWidget *stack = ShellState::centralStack;
    // Read before it is overwritten, since it is the only record of the page being left. On the
    // first call the property is unset and reads as 0.
    const int previous = stack->property("shownPage").toInt();
    stack->setProperty("shownPage", index);
    // The way back to the circuit page holds only while the workspace shows.
    if (previous == WorkspacePage && index != WorkspacePage)
        returnToArduinoPending = false;
    if (index == HomePage && simulation3DPage && simulation3DPage->isWaterMode()) {
        simulation3DPage->setWaterOnly(false);
        ShellState::workspaceTabs->setTabText(Simulation3DTab, QStringLiteral("3D"));
    }
    // The circuit simulation runs only while its page is shown.
    if (arduinoWorkspace && stack->currentWidget() != arduinoWorkspace)
        arduinoWorkspace->stopSimulation();
    updateWorkspaceUi();
    updateWorkspaceModeControls();
}

void MainWindow::followWorkspaceTab(int index)
{
    // The water model has no 2D field: back to the 3D page.
    if (index == Simulation2DTab && isSimulation3DActive()) {
        ShellState::workspaceTabs->setCurrentIndex(Simulation3DTab);
        return;
    }
    // The 2D run or the Arduino robots are stopped before the 3D tab's commands are refreshed.
    if (index == Simulation3DTab && (simulationRunning || !unoRobotHosts.isEmpty()))
        stopAll();
    updateCodeActions();
    refreshCommandTree();
    updateWorkspaceUi();
    updateWorkspaceModeControls();
}

void MainWindow::followEditorTab(int index)
{
    Q_UNUSED(index);
    updateCodeActions();
    refreshCommandTree();
    updateWorkspaceUi();
}

} // namespace studio
