// Shell members not built yet.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::uploadEv3ElfFile()
{
}

void MainWindow::stopEv3Program()
{
}

void MainWindow::readEv3Output()
{
}

void MainWindow::showEv3BatteryVoltage()
{
}

void MainWindow::showGraphs()
{
}

void MainWindow::showHelp()
{
}

} // namespace studio
