// The builds' controller: its place in the stop order and its busy state.
#include "mainwindow/build/BuildController.h"
#include "core/Prompts.h"

#include "builds/BuildManager.h"
#include "builds/VexBuild.h"
#include "mainwindow/MainWindowState.h"

#include <QProcess>

namespace studio {

BuildController::BuildController(Prompts &prompts, QWidget *dialogParent, const ShellState &shell,
                                 const ProjectModel &project, const BuildPeers &peers, QObject *parent)
    : QObject(parent)
    , prompts(prompts)
    , dialogParent(dialogParent)
    , shell(shell)
    , project(project)
    , links(peers.links)
    , run(peers.field)
    , arduino(peers.arduino)
    , saving(peers.saving)
    , shownProgram(peers.shown)
    , windowShell(peers.window)
    , projectRecords(peers.project)
{}

BuildController::~BuildController() = default;

void BuildController::stop()
{
    // Requests that wait for a build go before the cancel, so a build ending through it finds none
    // of them left to serve.
    run.dropBuildRequests();
    emit pendingUploadDropRequested();
    if (shell.buildManager && shell.buildManager->isBusy())
        shell.buildManager->cancel();
    run.releaseRunBuild();
}

bool BuildController::isBusy() const
{
    // A VEX script runs outside the build manager, so its process pointer is tested apart; a null
    // manager counts as idle.
    return buildState.vexProcess || (shell.buildManager && shell.buildManager->isBusy());
}

void BuildController::stopNxcBuilds()
{
    // A QPointer turns null once its process is deleted; dropping those entries here keeps the
    // list to processes that still exist.
    buildState.nxcBuildProcesses.removeAll(nullptr);
    for (QProcess *process : std::as_const(buildState.nxcBuildProcesses)) {
        if (process && process->state() != QProcess::NotRunning) {
            // Set before kill(), so the mark is already there when the process reports its end.
            // kill() does not wait, so nxcBuildsRunning() can stay true for a while afterwards.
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

QString BuildController::vexDeviceLabel() const
{
    // The qualifier is needed: the method hides the free function of the same name.
    return studio::vexDeviceLabel(buildState.vexConnectedDevice);
}

} // namespace studio
