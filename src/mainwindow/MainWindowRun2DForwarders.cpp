// Members of the 2D page still called on the window by pages not moved yet.
#include "mainwindow/MainWindow.h"

namespace studio {

int MainWindow::addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile)
{
    return run2D().addRobot(controller, chassis, spikeProfile);
}

void MainWindow::showAddRobotDialog(const QString &controller)
{
    run2D().showAddRobotDialog(controller);
}

void MainWindow::updateRobotPanel()
{
    run2D().updateRobotPanel();
}

QJsonObject MainWindow::robotProfileForProgram(QWidget *editor) const
{
    return run2D().robotProfileForProgram(editor);
}

} // namespace studio
