// 2D workspace members not built yet: each does nothing until the 2D
// workspace defines it in its own file (and removes it here).
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::addRobotsFromProject(const QString &path)
{
}



void MainWindow::applyPortMapSelection()
{
}














void MainWindow::finishRunIfDone()
{
}










bool MainWindow::prepareAddedRobotProgram(QString *error, int robotId)
{
    return false;
}




bool MainWindow::prepareFieldPrograms()
{
    return true; // no block programs on the field to prepare yet
}









void MainWindow::restoreFolderWorkspaceScene()
{
}




QJsonObject MainWindow::robotProfileForProgram(QWidget *editor) const
{
    return {};
}













void MainWindow::showWaterRobots()
{
}







void MainWindow::stopByOperator()
{
}




void MainWindow::syncFolderWorkspaceField()
{
}






} // namespace studio
