// The SPIKE hub link: the link and its results, the hub dialog, and the
// upload, run and stop of a program on the hub.
#include "mainwindow/devices/DeviceLinks.h"
#include "core/ProgramKind.h"

#include "connections/PythonRunner.h"
#include "connections/SpikeConnection.h"
#include "connections/SpikeHubDialog.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/WorkspacePages.h"
#include "core/RobotKinds.h"

#include <QFile>
#include <QWidget>

namespace studio {

// Links the studio to a SPIKE hub and plays programs on it. playSpikeProgram settles which source
// file to use, saves and checks it, then hands the text to startSpikeProgram, which connects
// through the hub dialog if needed and starts it. Results come back later by the connection's
// finished signal and are shown by showSpikeResult. The members share the connection in linkState,
// made once, and do nothing on the hub while it is null.
void DeviceLinks::createSpikeConnection()
{
    if (linkState.spikeConnection)
        return;
    auto *connection = new SpikeConnection(dialogParent);
    linkState.spikeConnection = connection;
    connect(connection, &SpikeConnection::output, this, [this](const QString &text) { emit outputRequested(text); });
    connect(connection, &SpikeConnection::changed, this, [this] { updateConnectionControls(); });
    connect(connection, &SpikeConnection::finished, this, &DeviceLinks::showSpikeResult);
}

// Shows the outcome of one hub action. An error ends the handling, so a failed upload never gets
// the toast.
void DeviceLinks::showSpikeResult(const QString &action, const QString &error, const QJsonObject &result)
{
    const SpikeResultText text = spikeResultText(action, error, result);
    if (!text.error.isEmpty()) {
        emit outputRequested(text.error);
        window.showStatusMessage(text.error, 8500);
        return;
    }
    if (text.uploaded)
        window.showProgramUploadedToast();
    if (text.status.isEmpty())
        return;
    window.setStatusText(text.status);
    // A stop changes only the lasting status text; other actions also get the passing message.
    if (action != QLatin1String("stop"))
        window.showStatusMessage(text.status, 8500);
}

bool DeviceLinks::isSpikeProject() const
{
    return robotController(fieldRules::robotProfileForProgram(fieldView(), codeEditorInView(shell)))
           == Controller::Spike;
}

bool DeviceLinks::showSpikeConnectionDialog()
{
    // Without a connection && stops before the dialog, and the caller gets false as if it had not
    // connected.
    return linkState.spikeConnection && showSpikeHubDialog(dialogParent, *linkState.spikeConnection);
}

void DeviceLinks::startSpikeProgram(const QString &programPath, const QString &programText, bool play)
{
    SpikeConnection *connection = linkState.spikeConnection;
    if (!connection || connection->isBusy())
        return;
    // The dialog opens only when the hub is not connected; if it returns false, the start is given
    // up without a message.
    if (!connection->isConnected() && !showSpikeConnectionDialog())
        return;
    QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), codeEditorInView(shell));
    // A profile without an "id" is replaced by the active robot's entry from the project, but only
    // if that robot is a SPIKE. Otherwise the profile goes on as it is.
    if (!profile.contains(QLatin1String("id"))) {
        const QJsonObject robot = project ? project->robot(activeRobotId()) : QJsonObject();
        if (robotController(robot) == Controller::Spike)
            profile = robot;
    }
    QString refusal;
    // The studio:: prefix reaches the free function, which this member hides. A refusal without
    // text is passed over, so no blank message appears.
    if (!studio::startSpikeProgram(*connection, profile, programPath, programText, play, &refusal)
        && !refusal.isEmpty())
        window.showStatusMessage(refusal, 8500);
}

void DeviceLinks::playSpikeProgram()
{
    if (!fieldRules::robotProgramMatches(fieldView(), activeRobotId())) {
        emit outputRequested(Localization::tr("Выбери совместимую программу SPIKE."));
        return;
    }
    const ProgramKind programLanguage = project ? project->programLanguage() : ProgramKind();
    const QString blockFile = project ? project->blockFile(activeRobotId()) : QString();
    // Asks for a compile of the blocks and ends this call. While a blocks request is being handled
    // the test fails, so a call made during it goes on to play instead of asking again.
    if (shown.isVisualEditorActive() && programLanguage == VisualKind::Blocks && blockFile.isEmpty()
        && !blocks->handlingBlocksRequest() && blocks->requestVisualCompile(QStringLiteral("spikeplay")))
        return;
    if (!blocks->prepareFieldPrograms() || !saving.saveAllPrograms())
        return;
    QString path = shown.editorProgramPath();
    // A blocks file is not Python text, so the robot's program is taken instead, or the project's
    // entry program if the robot has none.
    if (visualKindOfPath(path) == VisualKind::Blocks) {
        path = project ? project->programPath(activeRobotId()) : QString();
        if (path.isEmpty())
            path = project ? project->entryProgramPath() : QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.warning(dialogParent, QStringLiteral("SPIKE"), file.errorString());
        return;
    }
    // Reading stops one byte past MaxSource. A huge file is not loaded whole, yet one over the
    // limit still gives more bytes than the limit and does not pass for a file of exactly that
    // size.
    const QString source = QString::fromUtf8(file.read(PythonRunner::MaxSource + 1));
    QString error;
    PythonRunner *runner = window.pythonRunner();
    if (!runner || !runner->checkProgram(path, source, &error)) {
        prompts.warning(dialogParent, QStringLiteral("SPIKE"), error);
        return;
    }
    startSpikeProgram(path, source, true);
}

void DeviceLinks::stopSpikeProgram()
{
    if (linkState.spikeConnection)
        linkState.spikeConnection->send(QStringLiteral("stop"), QJsonObject());
}

} // namespace studio
