// Window members that moved to the 2D run, kept for callers still on the window.
#include "mainwindow/MainWindow.h"

namespace studio {

// Hands window calls about robots, their programs, the field and the page's controls straight to
// the object returned by run2D(), with arguments and results unchanged. Nothing is stored or
// checked here, so preconditions and failure results are those of the run2D() method with the same
// name. Const members go through run2D() too, so it has to stay callable on a const window.
QString MainWindow::currentCodeLanguage() const { return run2D().currentCodeLanguage(); }
QString MainWindow::currentPlatform() const { return run2D().currentPlatform(); }
QString MainWindow::pythonProgramFileName(const QString &path) const { return run2D().pythonProgramFileName(path); }
void MainWindow::refreshRobotSelector(int robotId) { run2D().refreshRobotSelector(robotId); }
bool MainWindow::requireDiagramRobot() { return run2D().requireDiagramRobot(); }
int MainWindow::robotForProgram(const QString &path) const { return run2D().robotForProgram(path); }
QString MainWindow::robotNameForProgram(const QString &path) const { return run2D().robotNameForProgram(path); }
bool MainWindow::robotProgramMatches(int robotId, const QString &path) const
{
    return run2D().robotProgramMatches(robotId, path);
}
// The memory code of the window depends on the empty result: editRobotMemory() takes an empty path
// to mean that the cells belong to the robot in the world and not to a program.
QString MainWindow::robotProgramPath(int robotId) const { return run2D().robotProgramPath(robotId); }
void MainWindow::switchActiveRobot(int robotId) { run2D().switchActiveRobot(robotId); }
BlocksEditor *MainWindow::currentQueltaBlocksEditor() const { return run2D().currentQueltaBlocksEditor(); }
QJsonObject MainWindow::readProgramInfo(const QString &path, QString *error)
{
    return run2D().readProgramInfo(path, error);
}
bool MainWindow::assignRobotProgram(int robotId, const QString &path) { return run2D().assignRobotProgram(robotId, path); }
void MainWindow::openBlocksFile(const QString &path, const QString &controller)
{
    run2D().openBlocksFile(path, controller);
}
void MainWindow::openRobotProgram(int robotId) { run2D().openRobotProgram(robotId); }
void MainWindow::updateWorkspaceUi() { run2D().updateWorkspaceUi(); }
void MainWindow::updateSimulationButtons() { run2D().updateSimulationButtons(); }
void MainWindow::updateModelTimeLabel() { run2D().updateModelTimeLabel(); }
// The field menu does not pass through here: createFieldMenu() connects Run2DController's
// newField, openFieldDialog, saveFieldAs and saveFieldToMyFields directly, so a step added to
// these forwarders would not run from that menu.
void MainWindow::newField() { run2D().newField(); }
void MainWindow::openFieldDialog() { run2D().openFieldDialog(); }
void MainWindow::refreshFieldPresets() { run2D().refreshFieldPresets(); }
void MainWindow::rememberRobotSet() { run2D().rememberRobotSet(); }
void MainWindow::restoreRobotSets(const QJsonObject &sets) { run2D().restoreRobotSets(sets); }
QJsonObject MainWindow::robotSetsJson() const { return run2D().robotSetsJson(); }
void MainWindow::saveFieldAs() { run2D().saveFieldAs(); }
void MainWindow::saveFieldToMyFields() { run2D().saveFieldToMyFields(); }
void MainWindow::syncFieldControls() { run2D().syncFieldControls(); }

} // namespace studio
