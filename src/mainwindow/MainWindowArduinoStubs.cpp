// Arduino workspace members of the window not built yet: each does nothing
// until the Arduino wing defines it (and removes it here).
#include "mainwindow/MainWindow.h"

namespace studio {

bool MainWindow::maybeSaveRobotSketches()
{
    return true; // nothing unsaved yet
}

void MainWindow::showLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key)
{
}

void MainWindow::showRobotSchematic(int robotId)
{
}

void MainWindow::showRobotSketchEditor(const QJsonObject &request)
{
}

void MainWindow::showRobotWiringSchematic(int robotId)
{
}

void MainWindow::showSchematicEditor(const QString &path)
{
}

void MainWindow::updateLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key)
{
}

} // namespace studio
