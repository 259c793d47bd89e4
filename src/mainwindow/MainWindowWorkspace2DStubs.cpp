// 2D workspace members not built yet: each does nothing until the 2D
// workspace defines it in its own file (and removes it here).
#include "mainwindow/MainWindow.h"

#include "builds/BuildManager.h"

namespace studio {

void MainWindow::addRobotsFromProject(const QString &path)
{
}

int MainWindow::addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile)
{
    return -1;
}

void MainWindow::applyFieldSelection()
{
}

void MainWindow::applyPortMapSelection()
{
}

void MainWindow::assignProgramToRobot(bool to3D)
{
}

bool MainWindow::assignRobotProgram(int robotId, const QString &path)
{
    return false;
}

QString MainWindow::blockProgramPath(int robotId) const
{
    return {};
}

void MainWindow::buildFor2D()
{
}

void MainWindow::buildNextSimulationProgram()
{
}

void MainWindow::clearField()
{
}

QWidget *MainWindow::configurationPage()
{
    return nullptr;
}

void MainWindow::copyFieldToPersonal()
{
}

void MainWindow::createOrOpenRobotProgram(int mode)
{
}

QString MainWindow::currentCodeLanguage() const
{
    return {};
}

BlocksEditor *MainWindow::currentDiagramEditor() const
{
    return nullptr;
}

QString MainWindow::currentPlatform() const
{
    return {};
}

void MainWindow::editTask()
{
}

void MainWindow::finishRunIfDone()
{
}

bool MainWindow::isBusy() const
{
    return buildManager && buildManager->isBusy(); // the 2D run adds its own work
}

bool MainWindow::isSimulation3DActive() const
{
    return false;
}

void MainWindow::launchSimulationPrograms()
{
}

void MainWindow::newField()
{
}

void MainWindow::openFieldDialog()
{
}

void MainWindow::openFieldFile()
{
}

void MainWindow::openRobotConstruction()
{
}

void MainWindow::openRobotProgram(int robotId)
{
}

void MainWindow::pauseSimulation()
{
}

bool MainWindow::prepareAddedRobotProgram(QString *error, int robotId)
{
    return false;
}

bool MainWindow::prepareBlockProgram(int robotId, const QString &generated)
{
    return false;
}

bool MainWindow::prepareCurrentBlockProgram(const QString &generated)
{
    return false;
}

bool MainWindow::prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error)
{
    return false;
}

bool MainWindow::prepareFieldPrograms()
{
    return true; // nothing to prepare or refuse yet
}

QString MainWindow::pythonProgramFileName(const QString &path) const
{
    return {};
}

void MainWindow::refreshFieldPresets()
{
}

void MainWindow::refreshRobotSelector(int robotId)
{
}

void MainWindow::refreshTaskPanel()
{
}

void MainWindow::rememberRobotSet()
{
}

void MainWindow::removePersonalField()
{
}

void MainWindow::removeSelectedRobot()
{
}

bool MainWindow::requireDiagramRobot()
{
    return true; // nothing to prepare or refuse yet
}

void MainWindow::restoreFolderWorkspaceScene()
{
}

void MainWindow::restoreRobotSets(const QJsonObject &sets)
{
}

int MainWindow::robotForProgram(const QString &path) const
{
    return -1;
}

QString MainWindow::robotNameForProgram(const QString &path) const
{
    return {};
}

QJsonObject MainWindow::robotProfileForProgram(QWidget *editor) const
{
    return {};
}

bool MainWindow::robotProgramMatches(int robotId, const QString &path) const
{
    return true; // nothing to check yet
}

QString MainWindow::robotProgramPath(int robotId) const
{
    return {};
}

QJsonObject MainWindow::robotSetsJson() const
{
    return {};
}

void MainWindow::saveFieldAs()
{
}

void MainWindow::saveFieldToMyFields()
{
}

void MainWindow::saveFieldToPersonal()
{
}

void MainWindow::saveRobotConstruction()
{
}

void MainWindow::sendProgramTo2D(const QString &path, const QString &controller)
{
}

void MainWindow::setSimulationRunning(bool running)
{
}

void MainWindow::show2DSimulation()
{
}

void MainWindow::show3DModel()
{
}

void MainWindow::showAddRobotDialog(const QString &controller)
{
}

void MainWindow::showWaterRobots()
{
}

void MainWindow::shuffleFieldVariant()
{
}

QWidget *MainWindow::simulationPage()
{
    return nullptr;
}

void MainWindow::simulationTick()
{
}

void MainWindow::start2DSimulation()
{
}

void MainWindow::stop2DRun()
{
}

void MainWindow::stopAll()
{
}

void MainWindow::stopByOperator()
{
}

void MainWindow::stopSimulation()
{
}

void MainWindow::switchActiveRobot(int robotId)
{
}

void MainWindow::syncFieldControls()
{
}

void MainWindow::syncFolderWorkspaceField()
{
}

void MainWindow::unbindRobotProgram(int robotId)
{
}

void MainWindow::updateDiagramMenu()
{
}

void MainWindow::updateFieldPresetButtons()
{
}

void MainWindow::updateRobotMemoryTab()
{
}

void MainWindow::updateRobotPanel()
{
}

void MainWindow::updateWorkspaceUi()
{
}

} // namespace studio
