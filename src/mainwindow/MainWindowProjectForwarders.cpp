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
QString MainWindow::addProgramToProject(const QString &path) { return project().addProgramToProject(path); }
void MainWindow::createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                                    bool standardRobot)
{
    project().createDraftProject(controller, kind, spikeProfile, standardRobot);
}
QString MainWindow::editorProgramPath() const { return project().editorProgramPath(); }
bool MainWindow::isVisualEditorActive() const { return project().isVisualEditorActive(); }
void MainWindow::newProject() { project().newProject(); }
bool MainWindow::openProgram(const QString &path) { return project().openProgram(path); }
void MainWindow::openProgramDialog() { project().openProgramDialog(); }
void MainWindow::openProject(const QString &path) { project().openProject(path); }
void MainWindow::openProjectDialog() { project().openProjectDialog(); }
QString MainWindow::programController(const QString &path) const { return project().programController(path); }
QJsonArray MainWindow::programMemoryCells(const QString &path, const QJsonArray &fallback) const
{
    return project().programMemoryCells(path, fallback);
}
void MainWindow::restoreProgramMemory() { project().restoreProgramMemory(); }
void MainWindow::setProgramController(const QString &path, const QString &controller)
{
    project().setProgramController(path, controller);
}
void MainWindow::setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist)
{
    project().setProgramMemoryCells(path, cells, persist);
}
void MainWindow::showCodeWorkspace(bool visual) { project().showCodeWorkspace(visual); }
void MainWindow::updateWorkspaceModeControls() { project().updateWorkspaceModeControls(); }

} // namespace studio
