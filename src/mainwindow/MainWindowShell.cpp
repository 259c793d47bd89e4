// What the window does when its central page or workspace tab changes; the
// robots' sounds of the 2D world, played on the desktop.
#include "mainwindow/MainWindow.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "canvas/Canvas.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodeRoutes.h"
#include "simulation/DesktopSound.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>

#include <cmath>
#include <memory>

namespace studio {

void MainWindow::connectWorldSounds()
{
    shell.desktopSound = new DesktopSound(this);
    shell.desktopSound->setObjectName(QStringLiteral("desktopSound"));
    // The robot whose sound plays: its stop ends it.
    const auto lastSoundId = std::make_shared<int>(-1);
    connect(shell.world, &World::soundRequested, this,
            [this, lastSoundId](int robotId, const QString &file, int frequency, int milliseconds, int volume) {
                *lastSoundId = robotId;
                if (file.isEmpty()) {
                    shell.desktopSound->playTone(
                        frequency, toneDurationMs(milliseconds, run2D().runState().simulationSpeed), volume);
                    return;
                }
                const QString path = QFileInfo::exists(file) ? file : QDir(projectData.projectFolder).filePath(file);
                if (!shell.desktopSound->playFile(path, volume))
                    code().appendOutput(shell.desktopSound->lastError() + QLatin1Char('\n'));
            });
    connect(shell.world, &World::soundStopped, this, [this, lastSoundId](int robotId) {
        if (robotId == *lastSoundId)
            shell.desktopSound->stop();
    });
}

void MainWindow::followCentralPage(int index)
{
    QStackedWidget *stack = shell.centralStack;
    const int previous = stack->property("shownPage").toInt();
    stack->setProperty("shownPage", index);
    // The way back to the circuit page holds only while the workspace shows.
    if (previous == WorkspacePage && index != WorkspacePage)
        arduinoPage().setReturnPending(false);
    if (index == HomePage && shell.simulation3DPage && shell.simulation3DPage->isWaterMode()) {
        shell.simulation3DPage->setWaterOnly(false);
        shell.workspaceTabs->setTabText(Simulation3DTab, QStringLiteral("3D"));
    }
    if (arduinoPage().circuitWorkspace() && stack->currentWidget() != arduinoPage().circuitWorkspace())
        arduinoPage().circuitWorkspace()->stopSimulation();
    run2D().updateWorkspaceUi();
    project().updateWorkspaceModeControls();
}

void MainWindow::followWorkspaceTab(int index)
{
    // The water model has no 2D field: back to the 3D page.
    if (index == Simulation2DTab && blocks().isSimulation3DActive()) {
        shell.workspaceTabs->setCurrentIndex(Simulation3DTab);
        return;
    }
    if (index == Simulation3DTab && (run2D().runState().simulationRunning || arduinoPage().isBusy()))
        stopAll();
    code().updateCodeActions();
    code().refreshCommandTree();
    run2D().updateWorkspaceUi();
    project().updateWorkspaceModeControls();
}

} // namespace studio
