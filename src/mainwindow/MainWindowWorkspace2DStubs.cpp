// 2D workspace members not built yet: each does nothing until the 2D
// workspace defines it in its own file (and removes it here).
#include "mainwindow/MainWindow.h"

namespace studio {




void MainWindow::applyPortMapSelection()
{
}



QString MainWindow::blockProgramPath(int robotId) const
{
    return {};
}








BlocksEditor *MainWindow::currentDiagramEditor() const
{
    return nullptr;
}





bool MainWindow::isSimulation3DActive() const
{
    return false;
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
    return true; // no block programs on the field to prepare yet
}







































void MainWindow::updateDiagramMenu()
{
}




} // namespace studio
