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
void MainWindow::captureFolderWorkspace() { project().captureFolderWorkspace(); }
bool MainWindow::isFolderWorkspaceOpen() const { return project().isFolderWorkspaceOpen(); }
void MainWindow::syncFolderWorkspaceField() { project().syncFolderWorkspaceField(); }
bool MainWindow::activateCachedProjectForRobot(int robotId) { return project().activateCachedProjectForRobot(robotId); }
QWidget *MainWindow::findCachedProgramTab(const QString &path) { return project().findCachedProgramTab(path); }
void MainWindow::createProjectFilesPanel() { project().createProjectFilesPanel(); }
void MainWindow::refreshFiles() { project().refreshFiles(); }
void MainWindow::addRecentProjectsMenu(QMenu *parent, const QString &objectName)
{
    project().addRecentProjectsMenu(parent, objectName);
}

} // namespace studio
