// The window's forwarders to its project controller, for the pages that
// still call them on the window.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::newProject() { project().newProject(); }
void MainWindow::openProgramDialog() { project().openProgramDialog(); }
void MainWindow::openProject(const QString &path) { project().openProject(path); }
void MainWindow::openProjectDialog() { project().openProjectDialog(); }

// Forwarders to go after the merge (h-proj2).
void MainWindow::addRobotsFromProject(const QString &path) { project().addRobotsFromProject(path); }

} // namespace studio
