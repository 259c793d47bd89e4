// One-line forwarders from the window to its web pages, for the window's
// code that still calls them by their old place.
#include "mainwindow/MainWindow.h"

namespace studio {

// Passes the window's calls about block pages through blocks() to the pages controller and hands
// back its results unchanged. Nothing is stored here, so createBlocksPages must have run before
// any of these calls.
BlocksEditor *MainWindow::currentEv3BlocksEditor() const { return blocks().currentEv3BlocksEditor(); }
BlocksEditor *MainWindow::currentQlNativeBlocksEditor() const { return blocks().currentQlNativeBlocksEditor(); }
BlocksEditor *MainWindow::currentQueltaNativeBlocksEditor() const { return blocks().currentQueltaNativeBlocksEditor(); }
BlocksEditor *MainWindow::currentDiagramEditor() const { return blocks().currentDiagramEditor(); }
bool MainWindow::isSimulation3DActive() const { return blocks().isSimulation3DActive(); }
void MainWindow::openBlocks(const QString &path, const QString &controller) { blocks().openBlocks(path, controller); }
// Forwards the scene choice as given, while the two-argument overload leaves it to the
// controller's own two-argument version.
void MainWindow::openBlocks(const QString &path, const QString &controller, bool scene3D)
{
    blocks().openBlocks(path, controller, scene3D);
}
void MainWindow::updateDiagramMenu() { blocks().updateDiagramMenu(); }
bool MainWindow::prepareFieldPrograms() { return blocks().prepareFieldPrograms(); }
// A null error pointer and a negative robotId pass through untouched; the controller gives them
// their meaning.
bool MainWindow::prepareAddedRobotProgram(QString *error, int robotId)
{
    return blocks().prepareAddedRobotProgram(error, robotId);
}
bool MainWindow::prepareCurrentBlockProgram(const QString &generated)
{
    return blocks().prepareCurrentBlockProgram(generated);
}

} // namespace studio
