// The project controller: its place in the window's close order.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/run2d/Run2DRules.h"

#include <QStackedWidget>

namespace studio {

// The shell, the project state and the peers are kept as references, so they must outlive this
// controller.
ProjectController::ProjectController(const ShellState &shell, ProjectState &project, const Peers &peers, QWidget *frame,
                                     QObject *parent)
    : QObject(parent)
    , shell(shell)
    , project(project)
    , arduino(peers.arduino)
    , output(peers.output)
    , codeEditing(peers.code)
    , window(peers.window)
    , frame(frame)
{}

ProjectController::~ProjectController() = default;

// Only the address is kept, so run must live as long as the controller uses it. runState and
// fieldView may be called only after this.
void ProjectController::connectPeers(const RunState &run)
{
    wiredRun = &run;
}

int ProjectController::addFieldRobot(Controller controller, const QString &chassis, const QString &spikeProfile)
{
    int robotId = -1;
    // The receiver writes the id through a pointer to this local, so it must run before emit
    // returns; with a queued connection the answer would come too late. assignFieldProgram relies
    // on the same.
    emit fieldRobotAddRequested(controller, chassis, spikeProfile, &robotId);
    return robotId;
}

bool ProjectController::assignFieldProgram(int robotId, const QString &path)
{
    bool assigned = false;
    emit robotProgramAssignRequested(robotId, path, &assigned);
    return assigned;
}

const RunState &ProjectController::runState() const
{
    Q_ASSERT_X(wiredRun, "ProjectController", "the 2D run is not wired");
    return *wiredRun;
}

FieldView ProjectController::fieldView() const
{
    return FieldView{shell, project, runState(), *this, *this, nullptr, frame};
}

bool ProjectController::mayClose()
{
    // The page is remembered before the question switches to the workspace, so that a cancelled
    // close can show it again. The switch happens only for a project with a folder.
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (shell.centralStack && shell.centralStack->currentIndex() != workspacePage && !project.projectFolder.isEmpty())
        window.showCentralPage(workspacePage);
    if (!confirmSaveAllOnClose()) {
        window.showCentralWidget(page);
        return false;
    }
    return true;
}

} // namespace studio
