// Shell members not built yet.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::showGraphs()
{
}

void MainWindow::showHelp()
{
}

} // namespace studio
