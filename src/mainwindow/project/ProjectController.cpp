// The project controller: its place in the window's close order.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"

#include <QStackedWidget>

namespace studio {

ProjectController::ProjectController(const ShellState &shell, ProjectState &project, ArduinoPage &arduinoPage,
                                     OutputPane &output, ProjectHost *host, QWidget *frame, QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , arduino(arduinoPage)
    , output(output)
    , host(host)
    , frame(frame)
{}

ProjectController::~ProjectController() = default;

bool ProjectController::mayClose()
{
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (shell.centralStack && shell.centralStack->currentIndex() != workspacePage && !project.projectFolder.isEmpty())
        shell.centralStack->setCurrentIndex(workspacePage);
    if (!host->confirmSaveAllOnClose()) {
        if (shell.centralStack)
            shell.centralStack->setCurrentWidget(page);
        return false;
    }
    return true;
}

} // namespace studio
