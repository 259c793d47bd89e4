// The window's forwarders to its project controller, for the pages that
// still call them on the window.
#include "mainwindow/MainWindow.h"

namespace studio {

bool MainWindow::maybeSave() { return project().maybeSave(); }
bool MainWindow::relocateProject(bool mayAsk) { return project().relocateProject(mayAsk); }
void MainWindow::save() { project().save(); }
bool MainWindow::saveAllPrograms() { return project().saveAllPrograms(); }
bool MainWindow::saveCurrentWorkspace() { return project().saveCurrentWorkspace(); }
bool MainWindow::saveProject(const QString &path) { return project().saveProject(path); }

} // namespace studio
