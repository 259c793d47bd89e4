// Window members that moved to the 2D run, kept for callers still on the window.
#include "mainwindow/MainWindow.h"

namespace studio {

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
QString MainWindow::robotProgramPath(int robotId) const { return run2D().robotProgramPath(robotId); }
void MainWindow::switchActiveRobot(int robotId) { run2D().switchActiveRobot(robotId); }
BlocksEditor *MainWindow::currentQueltaBlocksEditor() const { return run2D().currentQueltaBlocksEditor(); }

} // namespace studio
