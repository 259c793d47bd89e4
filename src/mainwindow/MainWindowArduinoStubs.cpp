// Arduino workspace members of the window not built yet: each does nothing
// until the Arduino wing defines it (and removes it here).
#include "mainwindow/MainWindow.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QMessageBox>

namespace studio {

void MainWindow::bindRobotSketch(int robotId, const QString &path, bool openEditor)
{
}

void MainWindow::configureCircuitBoard()
{
}

void MainWindow::createRobotSketchProject(bool to3D)
{
}

void MainWindow::decorateArduinoCommandTree()
{
}

void MainWindow::filterArduinoCommands()
{
}

void MainWindow::installArduinoUi()
{
}

bool MainWindow::isRobotCircuitOpen() const
{
    return false;
}

bool MainWindow::maybeSaveArduino()
{
    return true; // nothing unsaved yet
}

bool MainWindow::maybeSaveArduinoWorkspace()
{
    return true; // nothing unsaved yet
}

bool MainWindow::maybeSaveRobotSketches()
{
    return true; // nothing unsaved yet
}

void MainWindow::newArduinoProject(const QString &board)
{
}

void MainWindow::placeRobotSketch(const QString &path, bool to3D, const QJsonObject &pins)
{
}

void MainWindow::rebuildArduinoCommandTree()
{
}

void MainWindow::returnToArduino()
{
}

int MainWindow::robotForCircuit(const QString &path) const
{
    return -1;
}

void MainWindow::setArduinoUiActive(bool active)
{
}

void MainWindow::showArduinoPortsDialog()
{
}

void MainWindow::showArduinoWorkspace(const QString &path, bool waterRobot, const QString &board)
{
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

void MainWindow::updateArduinoActions()
{
}

void MainWindow::updateArduinoUi(bool active)
{
}

void MainWindow::updateLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key)
{
}

// Reports without blocking, so start-up (and screenshot mode) goes on.
void MainWindow::openArduinoWorkspace(const QString &path, int flag)
{
    const QString title = Localization::tr("Arduino — схемы");
    const QString text = isComponentInstalled(ComponentArduinoGroup, installationDirectory())
        ? Localization::tr("Раздел «Arduino — схемы» пока не входит в эту сборку Kelvaris.")
        : componentInstallHint(ComponentArduinoGroup);
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("mainWindowNotice"));
    box->open();
}

} // namespace studio
