// The window's side of the SPIKE hub link: the link and its results, the hub
// dialog, and the upload, run and stop of a program on the hub.
#include "mainwindow/MainWindow.h"

#include "connections/PythonRunner.h"
#include "connections/SpikeConnection.h"
#include "connections/SpikeHubDialog.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QFile>
#include <QLabel>

namespace studio {

// Repeated calls are harmless: without the early return a second link would be wired beside the
// first, and output and results would reach the window twice. The link is a child of the window,
// so the window deletes it.
void MainWindow::createSpikeConnection()
{
    if (spikeConnection)
        return;
    spikeConnection = new SpikeConnection(this);
    connect(spikeConnection, &SpikeConnection::output, this, &MainWindow::appendOutput);
    connect(spikeConnection, &SpikeConnection::changed, this, &MainWindow::updateConnectionControls);
    connect(spikeConnection, &SpikeConnection::finished, this, &MainWindow::showSpikeResult);
}

// An error text goes to both the output and the status bar and ends the handling, so no success
// feedback can follow it.
void MainWindow::showSpikeResult(const QString &action, const QString &error, const QJsonObject &result)
{
    const SpikeResultText text = spikeResultText(action, error, result);
    if (!text.error.isEmpty()) {
        appendOutput(text.error);
        showStatusMessage(text.error, 8500);
        return;
    }
    // The toast comes before the check for an empty status, so an upload with no status text still
    // shows it.
    if (text.uploaded)
        showProgramUploadedToast();
    if (text.status.isEmpty())
        return;
    statusLabel->setText(text.status);
    // A "stop" result changes only the permanent label; every other action with a status text also
    // gets the passing message.
    if (action != QLatin1String("stop"))
        showStatusMessage(text.status, 8500);
}

bool MainWindow::isSpikeProject() const
{
    return robotProfileForProgram(currentCodeEditor()).value(QLatin1String("controller")).toString()
           == QLatin1String("SPIKE");
}

bool MainWindow::showSpikeConnectionDialog()
{
    return spikeConnection && showSpikeHubDialog(this, *spikeConnection);
}

// A missing or busy link ends the start silently. A link that is not connected first opens the hub
// dialog, and the start goes on only if that returns true.
void MainWindow::startSpikeProgram(const QString &programPath, const QString &programText, bool play)
{
    if (!spikeConnection || spikeConnection->isBusy())
        return;
    if (!spikeConnection->isConnected() && !showSpikeConnectionDialog())
        return;
    QJsonObject profile = robotProfileForProgram(currentCodeEditor());
    // A profile without "id" is replaced by the active robot's record, but only when that robot is
    // a SPIKE one; otherwise the profile goes on as it is.
    if (!profile.contains(QLatin1String("id"))) {
        const QJsonObject robot = ShellState::world->robot(activeRobotId);
        if (robot.value(QLatin1String("controller")).toString() == QLatin1String("SPIKE"))
            profile = robot;
    }
    QString refusal;
    // The studio:: prefix is needed: inside this method the plain name finds the member itself,
    // not the free function.
    if (!studio::startSpikeProgram(*spikeConnection, profile, programPath, programText, play, &refusal)
        && !refusal.isEmpty())
        showStatusMessage(refusal, 8500);
}

void MainWindow::playSpikeProgram()
{
    if (!robotProgramMatches(activeRobotId, robotProgramPath(activeRobotId))) {
        appendOutput(Localization::tr("Выбери совместимую программу SPIKE."));
        return;
    }
    // Blocks without a block file must first be compiled by the page, which answers later. The
    // compileRequested handler takes "spikeplay" and starts the play again with
    // handlingBlocksRequest set, so the second pass skips this branch instead of asking for a
    // compile forever.
    if (isVisualEditorActive() && visualEditor && programLanguage == QLatin1String("blocks")
        && blockFiles.value(activeRobotId).isEmpty() && !handlingBlocksRequest) {
        runState().pendingAction = QStringLiteral("spikeplay");
        visualEditor->requestCompile();
        return;
    }
    if (!prepareFieldPrograms() || !saveAllPrograms())
        return;
    QString path = editorProgramPath();
    // A .qlblocks file holds blocks, not program text, so the program recorded for the robot is
    // read in its place, or the entry program when none is recorded.
    if (path.endsWith(QLatin1String(".qlblocks"), Qt::CaseInsensitive)) {
        path = programPaths.value(activeRobotId);
        if (path.isEmpty())
            path = entryProgramPath;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts->warning(this, QStringLiteral("SPIKE"), file.errorString());
        return;
    }
    // Reading one byte past the limit keeps a too long file longer than MaxSource, so it cannot
    // pass for one cut to exactly the allowed size, and a huge file is not loaded whole.
    const QString source = QString::fromUtf8(file.read(PythonRunner::MaxSource + 1));
    QString error;
    if (!ShellState::pythonRunner || !ShellState::pythonRunner->checkProgram(path, source, &error)) {
        prompts->warning(this, QStringLiteral("SPIKE"), error);
        return;
    }
    startSpikeProgram(path, source, true);
}

void MainWindow::stopSpikeProgram()
{
    if (spikeConnection)
        spikeConnection->send(QStringLiteral("stop"), QJsonObject());
}

} // namespace studio
