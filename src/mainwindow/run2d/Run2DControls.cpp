// The 2D page's Start and Stop buttons, the model time and the runtime error
// of the status bar.
#include "mainwindow/run2d/Run2DController.h"

#include "mainwindow/CodeActions.h"
#include "world/World.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

namespace studio {

void Run2DController::updateSimulationButtons()
{
    QPushButton *start = run.startButton;
    QPushButton *stop = run.stopButton;
    if (!start || !stop)
        return;
    // Queued builds and a pending launch count as running too, so Stop is available before the
    // first program starts.
    const bool running = windowShell.isBusy() || run.launchAfterBuild || !run.buildQueue.isEmpty()
                         || run.simulationRunning || !run.programProcesses.isEmpty() || pythonProgramsRunning()
                         || arduino.isBusy();
    // Entries with an empty path or for a robot no longer in the world do not count. Start further
    // needs the active robot itself to pass robotProgramMatches.
    bool someProgram = false;
    for (const QMap<int, QString> *map : {&project.programPaths, &project.blockFiles}) {
        for (auto it = map->cbegin(); it != map->cend() && !someProgram; ++it)
            someProgram = !it.value().isEmpty() && !shell.world->robot(it.key()).isEmpty();
    }
    const int active = project.activeRobotId;
    start->setEnabled(shell.start2DAction && shell.start2DAction->isEnabled() && !blocksEditing->isSimulation3DActive()
                      && !running && someProgram && robotProgramMatches(active, project.programPaths.value(active)));
    stop->setEnabled(shell.stop2DAction && shell.stop2DAction->isEnabled() && running);
}

void Run2DController::showRuntimeError(const QString &text)
{
    // The first error stays: while the label has text, later ones are ignored.
    QLabel *label = run.simulationError;
    if (!label || !label->text().isEmpty())
        return;
    label->setText(runtimeErrorSummary(text));
    // Escaping comes before the line breaks are inserted; the other way round, the br tags would
    // be escaped and shown as text.
    label->setToolTip(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    label->show();
}

void Run2DController::updateModelTimeLabel()
{
    windowShell.setModelTimeText(modelTimeText(shell.world->time()));
}

} // namespace studio
