// The Quelta controller link: the link itself and its handlers, the
// connection dialog, delivery, run, stop and the firmware command. The work
// is done by the connection code; these members hand it the open program.
#include "mainwindow/devices/DeviceLinks.h"
#include "core/ProgramLanguage.h"

#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "connections/QueltaConnectionDialog.h"
#include "connections/QueltaFirmwareDialog.h"
#include "connections/QueltaProgramSend.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include <QTimer>
#include <QWidget>

namespace studio {

namespace {

// Carries a Quelta program from the open editor to the controller by way of a single pending
// request held in linkState. The run and upload paths check the window, save or flush the source,
// have a prepare function build the request, store it in pendingQueltaUpload and open the
// connection dialog. The dialog can deliver it through a callback, or leave it waiting for a
// connection operation whose name is kept in awaitedQueltaOperation. When that operation ends,
// finishQueltaOperation delivers the request or drops it. Members that talk to the link return
// early until createQueltaConnection has made one.
QString busyText()
{
    return Localization::tr("Дождись завершения текущей команды QUELTA.");
}

} // namespace

// Makes the link once. Later calls stop at the guard, because a second round of connect calls
// would show each output line and each toast twice.
void DeviceLinks::createQueltaConnection()
{
    window.pythonRunner();
    if (linkState.queltaConnection)
        return;
    auto *connection = new QueltaConnection(dialogParent);
    linkState.queltaConnection = connection;
    // With this as the context object, Qt drops the connection when the DeviceLinks is destroyed,
    // so the lambda cannot run on a dead object. The same holds for the connections below.
    connect(connection, &QueltaConnection::output, this, [this](const QString &text) { emit outputRequested(text); });
    // An error goes to the output pane, where it stays, and to the status bar, where it is shown
    // for a limited time.
    connect(connection, &QueltaConnection::errorOccurred, this, [this](const QString &text) {
        emit outputRequested(text);
        window.showStatusMessage(text, 9000);
    });
    connect(connection, &QueltaConnection::connectedChanged, this, [this](bool connected, const QString &description) {
        blocks->queltaLinkChanged(connected, description);
        // Each translation has to keep the %1, or arg has no place to put the description.
        window.setStatusText(connected ? Localization::tr("Quelta подключён: %1").arg(description)
                                       : Localization::tr("Quelta отключён"));
        updateConnectionControls();
    });
    connect(connection, &QueltaConnection::runningChanged, this, [this] { updateConnectionControls(); });
    // Reports the end of any operation, including ones no request waits for; finishQueltaOperation
    // picks out the one that matters.
    connect(connection, &QueltaConnection::operationFinished, this,
            [this](const QString &operation, bool ok) { finishQueltaOperation(operation, ok); });
    connect(connection, &QueltaConnection::uploadFinished, this, [this](bool ok) {
        if (ok)
            window.showProgramUploadedToast();
    });
}

// Settles the pending request when the operation it waits for ends. The controls are refreshed for
// each operation, but the request is touched only if the name matches awaitedQueltaOperation.
void DeviceLinks::finishQueltaOperation(const QString &operation, bool ok)
{
    updateConnectionControls();
    // An empty awaited name means that nothing is awaited. Without the isEmpty test, an operation
    // reported with an empty name would match it and send a request that was not waiting.
    if (operation.isEmpty() || operation != linkState.awaitedQueltaOperation
        || !linkState.pendingQueltaUpload.isPending())
        return;
    if (!ok) {
        // The request and the name are reset together. If the name stayed, a later operation of
        // the same name could be taken for the one this request waited for.
        linkState.pendingQueltaUpload = {};
        linkState.awaitedQueltaOperation.clear();
        return;
    }
    // One turn later, and only if the dialog has not moved on to another
    // operation meanwhile.
    QTimer::singleShot(0, this, [this, operation] {
        // The name is captured by value, as the signal's argument may be gone by the time the
        // timer fires.
        if (linkState.awaitedQueltaOperation != operation)
            return;
        linkState.awaitedQueltaOperation.clear();
        deliverQueltaProgram();
    });
}

// The callbacks hold this, so a report must not be used after the DeviceLinks is gone.
QueltaSendReport DeviceLinks::queltaSendReport()
{
    QueltaSendReport report;
    report.status = [this](const QString &text, int ms) { window.showStatusMessage(text, ms); };
    report.output = [this](const QString &text) { emit outputRequested(text); };
    return report;
}

// Gathers what the prepare functions need: the runner that checks Python, the prompts with their
// parent widget, and the ways to report. It is built anew for each send, so the runner is asked
// for at that moment.
QueltaSendChecks DeviceLinks::queltaSendChecks()
{
    QueltaSendChecks checks;
    checks.runner = window.pythonRunner();
    checks.prompts = &prompts;
    checks.parent = dialogParent;
    checks.report = queltaSendReport();
    checks.statusLabel = [this](const QString &text) { window.setStatusText(text); };
    return checks;
}

// Opens the dialog on the link, with or without a request pending. The deliver and checkFirmware
// callbacks lead back into this class, and the firmware check can in turn reopen this dialog.
void DeviceLinks::showQueltaConnectionDialog(bool)
{
    if (!linkState.queltaConnection)
        return;
    QueltaDialogHost dialogHost;
    dialogHost.prompts = &prompts;
    dialogHost.status = [this](const QString &text, int ms) { window.showStatusMessage(text, ms); };
    dialogHost.deliver = [this] { deliverQueltaProgram(); };
    dialogHost.checkFirmware = [this] { checkQueltaFirmware(); };
    dialogHost.firmwareComponentInstalled = isComponentInstalled(ComponentQueltaGroup, installationDirectory());
    // The studio:: prefix is needed because the member of the same name hides the free function
    // inside this class.
    studio::showQueltaConnectionDialog(dialogParent, *linkState.queltaConnection, linkState.pendingQueltaUpload,
                                       linkState.queltaDialogOpen, dialogHost);
    // A reconnect started for the request delivers it when it ends.
    linkState.awaitedQueltaOperation =
        linkState.pendingQueltaUpload.isPending() ? linkState.pendingQueltaUpload.connectAction : QString();
}

// Sends the pending request now. It is reached from the dialog's deliver callback and from the
// timer in finishQueltaOperation.
void DeviceLinks::deliverQueltaProgram()
{
    if (!linkState.queltaConnection)
        return;
    // Cleared before the send, so that a timer still queued by finishQueltaOperation finds no
    // matching name and does not deliver a second time.
    linkState.awaitedQueltaOperation.clear();
    deliverQueltaRequest(*linkState.queltaConnection, linkState.pendingQueltaUpload, queltaSendReport());
}

// The wait is cancelled only when stopQueltaRequest returns true. On false the awaited name stays,
// and the operation can still end in a delivery.
void DeviceLinks::stopQueltaProgram()
{
    if (!linkState.queltaConnection)
        return;
    if (stopQueltaRequest(*linkState.queltaConnection, linkState.pendingQueltaUpload, queltaSendReport())) {
        linkState.awaitedQueltaOperation.clear();
        updateConnectionControls();
    }
}

void DeviceLinks::checkQueltaFirmware()
{
    if (!linkState.queltaConnection)
        return;
    // The last argument is the way back to the connection dialog from the firmware one. Whether
    // the component is installed is looked up at this call, not remembered.
    studio::checkQueltaFirmware(dialogParent, *linkState.queltaConnection, prompts,
                                isComponentInstalled(ComponentQueltaGroup, installationDirectory()),
                                componentInstallHint(ComponentQueltaGroup),
                                [this] { showQueltaConnectionDialog(false); });
}

// Tells whether a new send must be refused: the dialog is open, the link is busy or a request is
// pending. A link not yet made counts as idle.
bool DeviceLinks::queltaSendWaits() const
{
    return linkState.queltaDialogOpen || (linkState.queltaConnection && linkState.queltaConnection->isBusy())
           || linkState.pendingQueltaUpload.isPending();
}

// Leaves out queltaDialogOpen, unlike DeviceLinks::queltaSendWaits: an open dialog with an idle
// link and no request gives false here and true there.
bool DeviceLinksState::queltaUploadWaits() const
{
    return (queltaConnection && queltaConnection->isBusy()) || pendingQueltaUpload.isPending();
}

// Replaces whatever request was pending without asking, so a caller that must not lose one checks
// queltaSendWaits first.
void DeviceLinks::requestQueltaUpload(const QueltaSendRequest &request)
{
    linkState.pendingQueltaUpload = request;
    showQueltaConnectionDialog(true);
}

void DeviceLinks::holdQueltaUpload(const QueltaSendRequest &request)
{
    linkState.pendingQueltaUpload = request;
    showQueltaConnectionDialog(false);
}

// Sends the program of a blocks editor. A null code means "take it from the editor", which flushes
// the page first; any other code is used as given. The editor must be the current Quelta one,
// otherwise the call ends without a message.
void DeviceLinks::uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code)
{
    if (!editor || editor != fieldRules::currentQueltaBlocksEditor(fieldView()) || window.isBusy())
        return;
    // Read before the flush and kept, so that the check after the flush can tell whether the
    // controller was changed meanwhile.
    const QString controller = editor->document().value(QLatin1String("controller")).toString();
    const unsigned component = componentForController(controller);
    // Zero means that the controller needs no separate component, so the installation check is
    // skipped.
    if (component && !isComponentInstalled(component, installationDirectory())) {
        prompts.information(dialogParent, Localization::tr("Программа робота"), componentInstallHint(component));
        return;
    }
    if (!editor->isReady()) {
        window.showStatusMessage(Localization::tr("Блочный редактор ещё открывается. Дождись появления рабочего поля."),
                                 5000);
        return;
    }
    const QString path = shown.editorProgramPath();
    QString source = code;
    // Tests isNull, not isEmpty: QString() asks for a flush, while an empty but non-null string
    // passes on as the program text.
    if (source.isNull()) {
        QString error;
        if (!editor->flush(&error, 2500)) {
            window.showStatusMessage(error, 9000);
            return;
        }
        // The editor, its program or its controller may have changed while
        // the page was flushed.
        if (fieldRules::currentQueltaBlocksEditor(fieldView()) != editor || shown.editorProgramPath() != path
            || !sameController(editor->document().value(QLatin1String("controller")).toString(), controller))
            return;
        const QStringList errors = editor->errors();
        if (!errors.isEmpty()) {
            window.showStatusMessage(errors.join(QLatin1Char(' ')), 9000);
            return;
        }
        source = editor->generatedCode();
    }
    // Mode 0 is let through even while another send waits; other modes are refused, as they would
    // replace the pending request.
    if (mode != 0 && queltaSendWaits()) {
        window.showStatusMessage(busyText(), 4000);
        return;
    }
    const QString fileName = fieldRules::pythonProgramFileName(projectState, path);
    // The path falls back from the program's own file to the project file, then to the bare file
    // name. With neither a program path nor a project, a fileName of "main.py" becomes the request
    // path.
    QString requestPath = path;
    if (requestPath.isEmpty())
        requestPath = openProject.projectFilePath();
    if (requestPath.isEmpty())
        requestPath = fileName;
    const std::optional<QueltaSendRequest> request =
        prepareQueltaBlocksSend(queltaSendChecks(), mode, requestPath, fileName, controller, source);
    // Without a request linkState stays as it was, and no dialog opens.
    if (!request)
        return;
    linkState.pendingQueltaUpload = *request;
    showQueltaConnectionDialog(mode == 1);
}

// Picks the route by what is shown: C and C++ go to the T2 run, a blocks editor to the upload with
// mode 2, and the rest to the Python run. The language is tested first, so it wins over an open
// blocks editor.
void DeviceLinks::runQueltaProgram()
{
    QueltaConnection *connection = linkState.queltaConnection;
    if (!connection || fieldRules::currentPlatform(fieldView()) != RobotPlatform::Quelta)
        return;
    const ProgramLanguage language = fieldRules::currentCodeLanguage(fieldView());
    if (language == ProgramLanguage::C || language == ProgramLanguage::Cpp) {
        runQueltaT2Program(*connection);
        return;
    }
    if (BlocksEditor *editor = fieldRules::currentQueltaBlocksEditor(fieldView())) {
        // The null QString makes uploadQueltaProgram flush the editor and take its generated code.
        uploadQueltaProgram(editor, 2, QString());
        return;
    }
    runQueltaPythonProgram();
}

// Runs a C or C++ program on a T2. The refusals come before anything is saved, so a run turned
// down for the controller or a busy link leaves the files alone.
void DeviceLinks::runQueltaT2Program(QueltaConnection &connection)
{
    const auto report = [this](const QString &text) {
        emit outputRequested(text);
        window.showStatusMessage(text, 10000);
    };
    const QString controller = fieldRules::robotProfileForProgram(fieldView(), codeEditorInView(shell))
                                   .value(QLatin1String("controller"))
                                   .toString();
    // Another controller, an open diagram or a native blocks editor ends here with the advice to
    // upload a .bin by F6.
    if (controllerOf(controller) != Controller::T2 || blocks->currentDiagramEditor()
        || blocks->currentQlNativeBlocksEditor()) {
        report(Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера."));
        return;
    }
    if (window.isBusy() || queltaSendWaits()) {
        report(busyText());
        return;
    }
    // Tested apart from busyText because the remedy differs: a running program has to be stopped,
    // while a busy link only needs waiting for.
    if (connection.isRunning()) {
        report(Localization::tr("Сначала останови текущую программу на T2."));
        return;
    }
    if (!saving.saveAllPrograms())
        return;
    QString path = shown.editorProgramPath();
    // Takes the shown program first, then the active robot's, then the project's entry program.
    if (path.isEmpty())
        path = robotProgramPath(activeRobotId());
    if (path.isEmpty())
        path = project ? project->entryProgramPath() : QString();
    // No T2 builder makes play scripts in this studio yet: the run is
    // refused as a build that gave none.
    const QString script;
    const QString builderError;
    if (isT2PlayScript(script) && (window.isBusy() || queltaSendWaits() || connection.isRunning())) {
        report(busyText());
        return;
    }
    const std::optional<QueltaSendRequest> request = prepareT2PlayRun(queltaSendChecks(), path, script, builderError);
    if (!request)
        return;
    linkState.pendingQueltaUpload = *request;
    showQueltaConnectionDialog(false);
}

// Runs a Python program, compiling a visual one first. The order is fixed: compile, prepare the
// field programs, save, and only then choose the path and build the request.
void DeviceLinks::runQueltaPythonProgram()
{
    if (queltaSendWaits()) {
        window.showStatusMessage(busyText(), 4000);
        return;
    }
    if (blocks->currentDiagramEditor() && isController3DTabShown(shell))
        return;
    if (!requireDiagramRobot())
        return;
    if (!fieldRules::robotProgramMatches(fieldView(), activeRobotId())) {
        emit outputRequested(Localization::tr(
            "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена."));
        return;
    }
    const ProgramKind programLanguage = project ? project->programLanguage() : ProgramKind();
    const QString blockFile = project ? project->blockFile(activeRobotId()) : QString();
    // The compile is requested under the name "qlplay" and this call ends. While that action is
    // pending the request is not repeated, so a call made during it goes on to the send instead of
    // asking for another compile.
    if (programLanguage.isVisual() && blockFile.isEmpty() && run.pendingAction != QLatin1String("qlplay")
        && blocks->requestVisualCompile(QStringLiteral("qlplay")))
        return;
    // Saving comes second, and || skips it when the preparation fails.
    if (!blocks->prepareFieldPrograms() || !saving.saveAllPrograms())
        return;
    QString path = shown.editorProgramPath();
    // The shown file may not be Python, for example a .cpp tab; the active robot's program is then
    // used, or else the project's entry program.
    if (programLanguageOfPath(path) != ProgramLanguage::Python) {
        path = robotProgramPath(activeRobotId());
        if (path.isEmpty())
            path = project ? project->entryProgramPath() : QString();
    }
    const QString controller = fieldRules::robotProfileForProgram(fieldView(), codeEditorInView(shell))
                                   .value(QLatin1String("controller"))
                                   .toString();
    const std::optional<QueltaSendRequest> request = prepareQueltaPythonRun(queltaSendChecks(), path, controller);
    if (!request)
        return;
    linkState.pendingQueltaUpload = *request;
    showQueltaConnectionDialog(false);
}

// With no link the status keeps its default values, so callers need no null check of their own.
QueltaLinkStatus DeviceLinks::queltaLinkStatus() const
{
    QueltaLinkStatus status;
    if (QueltaConnection *connection = linkState.queltaConnection) {
        status.connected = connection->isConnected();
        status.deviceName = connection->deviceName();
    }
    return status;
}

} // namespace studio
