// The builds' controller: its place in the stop order and its busy state.
#include "mainwindow/build/BuildController.h"
#include "core/Prompts.h"

#include "builds/BuildManager.h"
#include "mainwindow/MainWindowState.h"

#include <QProcess>

namespace studio {

BuildController::BuildController(Prompts &prompts, QWidget *dialogParent, const ShellState &shell,
                                 const ProjectModel &project, DeviceLinks &links, Run2DController *run,
                                 ArduinoPage *arduino, OutputPane &output, ProjectSaving &saving,
                                 ProjectPrograms &programs, ShownProgram &shown, BuildHost *host, QObject *parent)
    : QObject(parent)
    , prompts(prompts)
    , dialogParent(dialogParent)
    , shell(shell)
    , project(project)
    , links(links)
    , run(run)
    , arduino(arduino)
    , output(output)
    , saving(saving)
    , projectPrograms(programs)
    , shownProgram(shown)
    , host(host)
{
    Q_ASSERT(host);
}

BuildController::~BuildController() = default;

void BuildController::stop()
{
    host->dropBuildRequests();
    if (shell.buildManager && shell.buildManager->isBusy())
        shell.buildManager->cancel();
    host->releaseRunBuild();
}

bool BuildController::isBusy() const
{
    return buildState.vexProcess || (shell.buildManager && shell.buildManager->isBusy());
}

void BuildController::stopNxcBuilds()
{
    buildState.nxcBuildProcesses.removeAll(nullptr);
    for (QProcess *process : std::as_const(buildState.nxcBuildProcesses)) {
        if (process && process->state() != QProcess::NotRunning) {
            process->setProperty("cancelled", true);
            process->kill();
        }
    }
}

bool BuildController::nxcBuildsRunning() const
{
    for (QProcess *process : buildState.nxcBuildProcesses) {
        if (process && process->state() != QProcess::NotRunning)
            return true;
    }
    return false;
}

} // namespace studio
