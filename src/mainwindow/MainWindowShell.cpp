// Small shell commands that wait for the editors and links they drive.
#include "mainwindow/MainWindow.h"

namespace studio {

// The flowchart editor performs its menu actions once it exists.
void MainWindow::requestDiagramAction(BlocksEditor *editor, const QString &key)
{
}

// Undo and redo go to the field view on the 2D tab and to the code editor
// elsewhere; find and replace open the code editor's search panel.
void MainWindow::editCommand(const QString &name)
{
}

} // namespace studio
