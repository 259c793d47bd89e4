// One-line forwarders to the code page for the window's files not moved yet.
#include "mainwindow/MainWindow.h"

namespace studio {

// Passes window-level calls straight to the object that code() returns, so a caller that holds
// just the window still reaches the code page. Nothing is checked or cached on the way: code()
// dereferences its pointer, so the page must exist before a forwarder runs.
void MainWindow::appendOutput(const QString &text) { code().appendOutput(text); }
void MainWindow::refreshCommandTree() { code().refreshCommandTree(); }
void MainWindow::configureProgramMemory() { code().configureProgramMemory(); }
void MainWindow::configureProgramPorts() { code().configureProgramPorts(); }
void MainWindow::configurePorts() { code().configurePorts(); }
void MainWindow::applyPortMapSelection(const QString &robotId, const QString &selection)
{
    code().applyPortMapSelection(robotId, selection);
}
void MainWindow::updateRobotMemoryTab() { code().updateRobotMemoryTab(); }
void MainWindow::editRobotMemory(const QJsonObject &cells) { code().editRobotMemory(cells); }
void MainWindow::updateCodeActions() { code().updateCodeActions(); }

} // namespace studio
