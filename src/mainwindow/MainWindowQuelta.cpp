// The window's side of the Quelta controller link: the link itself and its
// handlers, the connection dialog, delivery, run, stop and the firmware
// command. The work is done by the connection code; these members hand it
// the window's state.
#include "mainwindow/MainWindow.h"

#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"
#include "connections/QueltaConnectionDialog.h"
#include "connections/QueltaFirmwareDialog.h"
#include "connections/QueltaProgramSend.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"
#include "projects/ProgramKinds.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace studio {

namespace {

// Sends programs to a Quelta controller in two stages: a prepare step turns the program into a
// request kept in pendingQueltaUpload, then the connection dialog or deliverQueltaProgram hands
// that request to the link. Upload and run both end by storing the request and opening the dialog.
// If the request is still pending when the dialog call returns, awaitedQueltaOperation names the
// connection operation to wait for, and its successful end triggers the delivery. The dialog,
// delivery, stop, firmware check and run do nothing until createQueltaConnection has made the
// link.
QString busyText()
{
    return Localization::tr("Дождись завершения текущей команды QUELTA.");
}

} // namespace

// Can be called again without harm to existing objects: the runner is made only when the shell
// state has none and the link only once, so no signal gets connected twice.
void MainWindow::createQueltaConnection()
{
    if (!ShellState::pythonRunner) {
        ShellState::pythonRunner = new PythonRunner(ShellState::world, this);
        connectPythonRunner();
    }
    // Tested after the runner, so a missing runner is still created when the link already exists.
    if (queltaConnection)
        return;
    queltaConnection = new QueltaConnection(this);
    connect(queltaConnection, &QueltaConnection::output, this, &MainWindow::appendOutput);
    connect(queltaConnection, &QueltaConnection::errorOccurred, this, [this](const QString &text) {
        appendOutput(text);
        showStatusMessage(text, 9000);
    });
    connect(queltaConnection, &QueltaConnection::connectedChanged, this,
            [this](bool connected, const QString &description) {
                // The block page hears of the connection only while Quelta is the current
                // platform; the status label and the controls follow it on every platform.
                if (currentPlatform() == QLatin1String("quelta") && visualEditor)
                    visualEditor->setConnectionState(connected, description);
                statusLabel->setText(connected ? Localization::tr("Quelta подключён: %1").arg(description)
                                               : Localization::tr("Quelta отключён"));
                updateConnectionControls();
            });
    connect(queltaConnection, &QueltaConnection::runningChanged, this, [this] { updateConnectionControls(); });
    connect(queltaConnection, &QueltaConnection::operationFinished, this,
            [this](const QString &operation, bool ok) { finishQueltaOperation(operation, ok); });
    connect(queltaConnection, &QueltaConnection::uploadFinished, this, [this](bool ok) {
        if (ok)
            showProgramUploadedToast();
    });
}

// Called at the end of every operation of the link, but delivers only after the awaited one. The
// empty name is refused first because awaitedQueltaOperation is also empty when nothing is
// awaited, and the two would compare equal.
void MainWindow::finishQueltaOperation(const QString &operation, bool ok)
{
    updateConnectionControls();
    if (operation.isEmpty() || operation != awaitedQueltaOperation || !pendingQueltaUpload.isPending())
        return;
    // A failed operation drops the request together with the wait. If the request stayed,
    // queltaSendWaits would remain true and hold back the next send.
    if (!ok) {
        pendingQueltaUpload = {};
        awaitedQueltaOperation.clear();
        return;
    }
    // One turn later, and only if the dialog has not moved on to another
    // operation meanwhile.
    QTimer::singleShot(0, this, [this, operation] {
        if (awaitedQueltaOperation != operation)
            return;
        awaitedQueltaOperation.clear();
        deliverQueltaProgram();
    });
}

// The callbacks capture the window, so a report must not be used after the window is gone.
QueltaSendReport MainWindow::queltaSendReport()
{
    QueltaSendReport report;
    report.status = [this](const QString &text, int ms) { showStatusMessage(text, ms); };
    report.output = [this](const QString &text) { appendOutput(text); };
    return report;
}

// Built anew for each send, so the runner and the prompts are the ones in place at that moment.
QueltaSendChecks MainWindow::queltaSendChecks()
{
    QueltaSendChecks checks;
    checks.runner = ShellState::pythonRunner;
    checks.prompts = prompts;
    checks.parent = this;
    checks.report = queltaSendReport();
    checks.statusLabel = [this](const QString &text) { statusLabel->setText(text); };
    return checks;
}

void MainWindow::showQueltaConnectionDialog(bool)
{
    if (!queltaConnection)
        return;
    // The dialog acts on the window only through these callbacks: delivery and firmware check come
    // back to the members below.
    QueltaDialogHost host;
    host.prompts = prompts;
    host.status = [this](const QString &text, int ms) { showStatusMessage(text, ms); };
    host.deliver = [this] { deliverQueltaProgram(); };
    host.checkFirmware = [this] { checkQueltaFirmware(); };
    // Read once per opening; a component installed while the dialog is open shows up at the next
    // opening.
    host.firmwareComponentInstalled = isComponentInstalled(ComponentQueltaGroup, installationDirectory());
    studio::showQueltaConnectionDialog(this, *queltaConnection, pendingQueltaUpload, queltaDialogOpen, host);
    // A reconnect started for the request delivers it when it ends.
    awaitedQueltaOperation = pendingQueltaUpload.isPending() ? pendingQueltaUpload.connectAction : QString();
}

void MainWindow::deliverQueltaProgram()
{
    if (!queltaConnection)
        return;
    // Cleared before the send, so neither a finished operation nor a delivery already queued by
    // finishQueltaOperation can send the same request a second time.
    awaitedQueltaOperation.clear();
    deliverQueltaRequest(*queltaConnection, pendingQueltaUpload, queltaSendReport());
}

void MainWindow::stopQueltaProgram()
{
    if (!queltaConnection)
        return;
    // The wait ends only when the stop reports true. On false the awaited name stays, and a
    // connection still under way can go on to deliver the request.
    if (stopQueltaRequest(*queltaConnection, pendingQueltaUpload, queltaSendReport())) {
        awaitedQueltaOperation.clear();
        updateConnectionControls();
    }
}

void MainWindow::checkQueltaFirmware()
{
    if (!queltaConnection || !prompts)
        return;
    // The namespace is spelled out because the member of the same name hides the free function.
    // The last argument lets the check lead back to the connection dialog, which can itself start
    // this check.
    studio::checkQueltaFirmware(this, *queltaConnection, *prompts,
                                isComponentInstalled(ComponentQueltaGroup, installationDirectory()),
                                componentInstallHint(ComponentQueltaGroup),
                                [this] { showQueltaConnectionDialog(false); });
}

// True while another send would get in the way: the dialog is open, the link is busy or a request
// is undelivered. A program running on the controller does not count; the T2 branch of
// runQueltaProgram tests that separately.
bool MainWindow::queltaSendWaits() const
{
    return queltaDialogOpen || (queltaConnection && queltaConnection->isBusy()) || pendingQueltaUpload.isPending();
}

void MainWindow::uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code)
{
    if (!editor || editor != currentQueltaBlocksEditor() || isBusy())
        return;
    const QString controller = editor->document().value(QLatin1String("controller")).toString();
    const unsigned component = componentForController(controller);
    // A component of zero means there is nothing to look for, so the installation check is
    // skipped.
    if (component && !isComponentInstalled(component, installationDirectory())) {
        prompts->information(this, Localization::tr("Программа робота"), componentInstallHint(component));
        return;
    }
    if (!editor->isReady()) {
        showStatusMessage(Localization::tr("Блочный редактор ещё открывается. Дождись появления рабочего поля."), 5000);
        return;
    }
    // Taken before the flush, so that the check after it can tell whether the editor now holds
    // another program.
    const QString path = editorProgramPath();
    QString source = code;
    // Null and empty differ here. A null string, as runQueltaProgram passes, means the code is
    // fetched from the editor; an empty but non-null string is sent on as given.
    if (source.isNull()) {
        QString error;
        if (!editor->flush(&error, 2500)) {
            showStatusMessage(error, 9000);
            return;
        }
        // The editor, its program or its controller may have changed while
        // the page was flushed.
        if (currentQueltaBlocksEditor() != editor || editorProgramPath() != path
            || editor->document().value(QLatin1String("controller")).toString() != controller)
            return;
        const QStringList errors = editor->errors();
        if (!errors.isEmpty()) {
            showStatusMessage(errors.join(QLatin1Char(' ')), 9000);
            return;
        }
        source = editor->generatedCode();
    }
    // Mode 0 is exempt and reaches the prepare step even while another send waits. The test comes
    // after the flush, so it sees the state at the time of sending.
    if (mode != 0 && queltaSendWaits()) {
        showStatusMessage(busyText(), 4000);
        return;
    }
    const QString fileName = pythonProgramFileName(path);
    // The request needs some path even for an unsaved program: first the editor's own, then the
    // project file, and with neither of them the bare file name.
    QString requestPath = path;
    if (requestPath.isEmpty())
        requestPath = projectFilePath;
    if (requestPath.isEmpty())
        requestPath = fileName;
    const std::optional<QueltaSendRequest> request =
        prepareQueltaBlocksSend(queltaSendChecks(), mode, requestPath, fileName, controller, source);
    // Without a request the earlier pendingQueltaUpload stays as it was and no dialog opens.
    if (!request)
        return;
    pendingQueltaUpload = *request;
    showQueltaConnectionDialog(mode == 1);
}

// Chooses one of three ways by language and editor: C and C++ go to the T2 play run, a Quelta
// block editor goes through uploadQueltaProgram with mode 2, and the rest is prepared as a Python
// run.
void MainWindow::runQueltaProgram()
{
    if (!queltaConnection || currentPlatform() != QLatin1String("quelta"))
        return;
    const QString language = currentCodeLanguage();
    const auto report = [this](const QString &text) {
        appendOutput(text);
        showStatusMessage(text, 10000);
    };
    if (language == QLatin1String("c") || language == QLatin1String("cpp")) {
        const QString controller =
            robotProfileForProgram(currentCodeEditor()).value(QLatin1String("controller")).toString();
        // Running C or C++ directly is limited to T2 with a text program. For another controller,
        // a diagram or native blocks the user is told to upload the .bin file and start it from
        // the controller's menu.
        if (controller != QLatin1String("T2") || currentDiagramEditor() || currentQlNativeBlocksEditor()) {
            report(Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера."));
            return;
        }
        // The refusals come before saveAllPrograms, so a run turned down here leaves the files on
        // disk untouched.
        if (isBusy() || queltaSendWaits()) {
            report(busyText());
            return;
        }
        if (queltaConnection->isRunning()) {
            report(Localization::tr("Сначала останови текущую программу на T2."));
            return;
        }
        if (!saveAllPrograms())
            return;
        QString path = editorProgramPath();
        if (path.isEmpty())
            path = robotProgramPath(activeRobotId);
        if (path.isEmpty())
            path = entryProgramPath;
        // No T2 builder makes play scripts in this studio yet: the run is
        // refused as a build that gave none.
        const QString script;
        const QString builderError;
        if (isT2PlayScript(script)
            && (isBusy() || queltaSendWaits() || queltaConnection->isRunning())) {
            report(busyText());
            return;
        }
        const std::optional<QueltaSendRequest> request = prepareT2PlayRun(queltaSendChecks(), path, script, builderError);
        if (!request)
            return;
        pendingQueltaUpload = *request;
        showQueltaConnectionDialog(false);
        return;
    }
    if (BlocksEditor *editor = currentQueltaBlocksEditor()) {
        uploadQueltaProgram(editor, 2, QString());
        return;
    }
    if (queltaSendWaits()) {
        showStatusMessage(busyText(), 4000);
        return;
    }
    if (currentDiagramEditor() && isController3DTabActive())
        return;
    if (!requireDiagramRobot())
        return;
    if (!robotProgramMatches(activeRobotId, robotProgramPath(activeRobotId))) {
        appendOutput(Localization::tr(
            "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена."));
        return;
    }
    // A visual program without a block file for the active robot has to be compiled first, so this
    // call only asks for the compile and returns. The action is set before the request, and while
    // it is set this branch is passed over, so a second call does not ask again.
    if (isVisualProgramKind(programLanguage) && blockFiles.value(activeRobotId).isEmpty()
        && runState().pendingAction != QLatin1String("qlplay") && visualEditor) {
        runState().pendingAction = QStringLiteral("qlplay");
        visualEditor->requestCompile();
        return;
    }
    // The order matters: if the field programs cannot be prepared, nothing is saved.
    if (!prepareFieldPrograms() || !saveAllPrograms())
        return;
    QString path = editorProgramPath();
    // An open file without the .py ending is not what gets run. With notes.txt in the editor the
    // path becomes the active robot's program, or the entry program if the robot has none; MAIN.PY
    // is kept because case is ignored.
    if (!path.endsWith(QLatin1String(".py"), Qt::CaseInsensitive)) {
        path = robotProgramPath(activeRobotId);
        if (path.isEmpty())
            path = entryProgramPath;
    }
    const QString controller =
        robotProfileForProgram(currentCodeEditor()).value(QLatin1String("controller")).toString();
    const std::optional<QueltaSendRequest> request = prepareQueltaPythonRun(queltaSendChecks(), path, controller);
    if (!request)
        return;
    pendingQueltaUpload = *request;
    showQueltaConnectionDialog(false);
}

} // namespace studio
