// Robot controls, code actions, runtime errors, model time and the toast.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "builds/VexBuild.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/CodeActions.h"
#include "mainwindow/Ev3Link.h"
#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace studio {

void MainWindow::updateCodeActions()
{
    if (!ShellState::workspaceTabs)
        return;
    CodeActionsInput in;
    in.loading = loadingProject;
    in.workspaceShown = ShellState::centralStack && ShellState::centralStack->currentIndex() == WorkspacePage;
    in.programKind = programLanguage;
    in.language = currentCodeLanguage();
    in.path = project().editorProgramPath();
    in.platform = currentPlatform();
    in.tab3D = code().isController3DTabActive();
    in.ev3Python = isEv3PythonProgram(run2D().robotProfileForProgram(editorTabs ? editorTabs->currentWidget() : nullptr),
                                      in.path);
    in.busy = isBusy();
    in.simulationRunning = runState().simulationRunning;
    in.ev3Connecting = ShellState::deviceLinksController->state().ev3Connecting;
    in.spikeProject = ShellState::deviceLinksController->isSpikeProject();
    in.workingFolderOpen = isFolderWorkspaceOpen();
    in.projectFileOpen = !projectFilePath.isEmpty();
    in.draftProject = isDraftProject(projectFilePath);
    in.codeEditorCurrent = code().currentCodeEditor() != nullptr;
    in.diagramEditor = blocks().currentDiagramEditor() != nullptr;
    in.queltaBlocks = currentQueltaBlocksEditor() != nullptr;
    in.queltaUploadLanguage = builds().visualUploadLanguage();
    in.ev3Blocks = blocks().currentEv3BlocksEditor() != nullptr;
    in.ev3UploadLanguage = builds().ev3VisualUploadLanguage();
    in.robotController = world->robot(activeRobotId).value(QStringLiteral("controller")).toString();
    in.programMatches = robotProgramMatches(activeRobotId, programPaths.value(activeRobotId));
    in.robotHasProgramPath = !programPaths.value(activeRobotId).isEmpty();
    in.robotProgramIsCircuit =
        programPaths.value(activeRobotId).endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive);
    in.arduinoRobotRun = arduinoPage().isBusy();
    in.programName = in.queltaBlocks ? pythonProgramFileName(in.path) : QFileInfo(in.path).fileName();
    const CodeActionsPlan plan = planCodeActions(in);

    QAction *compileAction = ShellState::actionRegistry.action(QStringLiteral("code.compile"));
    if (compileAction) {
        compileAction->setText(plan.compileText);
        compileAction->setIconText(plan.compileIconText);
    }
    for (QAction *action : std::as_const(markedActions)) {
        if (!action)
            continue;
        if (action->property("qlOnly").toBool())
            action->setVisible(plan.qlVisible);
        if (action->property("spikeOnly").toBool())
            action->setVisible(plan.spikeVisible);
        if (action->property("ev3Only").toBool())
            action->setVisible(plan.ev3Visible);
        if (action->objectName() == QLatin1String("ev3LoadElfAction"))
            action->setEnabled(plan.elfEnabled);
        if (action->property("sourceFile").toBool()) {
            action->setEnabled(plan.sourceFileEnabled);
            action->setText(plan.sourceFileText);
        }
        if (action->property("toolSettings").toBool())
            action->setText(plan.toolSettingsText);
        if (action->property("connectRobot").toBool()) {
            action->setText(plan.connectText);
            action->setEnabled(plan.connectEnabled);
        }
    }
    // The menu bar greys the title through the menu's action, not the menu widget.
    if (QMenu *menu = programMenu) {
        menu->setEnabled(plan.programMenuEnabled);
        menu->menuAction()->setEnabled(plan.programMenuEnabled);
    }
    if (QAction *save = ShellState::actionRegistry.action(QStringLiteral("project.save")))
        save->setText(plan.saveText);
    if (QAction *saveAs = ShellState::actionRegistry.action(QStringLiteral("project.saveAs")))
        saveAs->setText(plan.saveAsText);
    if (QAction *copy = ShellState::actionRegistry.action(QStringLiteral("project.saveProgramCopy")))
        copy->setEnabled(plan.saveCopyEnabled);
    if (compileAction)
        compileAction->setEnabled(plan.compileEnabled);
    if (QAction *uploadAction = ShellState::actionRegistry.action(QStringLiteral("code.upload"))) {
        uploadAction->setToolTip(plan.uploadTooltip);
        uploadAction->setText(plan.uploadText);
        uploadAction->setEnabled(plan.uploadEnabled);
    }

    updateConnectionControls();
    updateSimulationButtons();
    updateRobotMemoryTab();
    const QString notice =
        Localization::tr("Для выбранного контроллера назначь совместимую программу. Исходная программа сохранена.");
    if (statusBar()->currentMessage() == notice)
        statusBar()->clearMessage();
    project().updateWorkspaceModeControls();
    blocks().updateDiagramMenu();
}

void MainWindow::updateSimulationButtons()
{
    QPushButton *start = simulationStartButton;
    QPushButton *stop = simulationStopButton;
    if (!start || !stop)
        return;
    const bool running = isBusy() || runState().launchAfterBuild || !runState().buildQueue.isEmpty() || runState().simulationRunning
        || !runState().programProcesses.isEmpty() || run2D().pythonProgramsRunning() || arduinoPage().isBusy();
    bool someProgram = false;
    for (const QMap<int, QString> *map : {&programPaths, &blockFiles}) {
        for (auto it = map->cbegin(); it != map->cend() && !someProgram; ++it)
            someProgram = !it.value().isEmpty() && !world->robot(it.key()).isEmpty();
    }
    start->setEnabled(start2DAction && start2DAction->isEnabled() && !blocks().isSimulation3DActive() && !running
                      && someProgram && robotProgramMatches(activeRobotId, programPaths.value(activeRobotId)));
    stop->setEnabled(stop2DAction && stop2DAction->isEnabled() && running);
}

void MainWindow::showRuntimeError(const QString &text)
{
    if (!runtimeErrorLabel || !runtimeErrorLabel->text().isEmpty())
        return;
    runtimeErrorLabel->setText(runtimeErrorSummary(text));
    runtimeErrorLabel->setToolTip(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    runtimeErrorLabel->show();
}

void MainWindow::updateModelTimeLabel()
{
    if (modelTimeLabel)
        modelTimeLabel->setText(modelTimeText(world->time()));
}

void MainWindow::showProgramUploadedToast()
{
    showToast(Localization::tr("✓  Программа загружена"), QStringLiteral("programUploadedToast"));
}

void MainWindow::showToast(const QString &text, const QString &objectName)
{
    if (!toastLabel) {
        toastLabel = new QLabel(this);
        toastLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        toastTimer = new QTimer(this);
        toastTimer->setSingleShot(true);
        connect(toastTimer, &QTimer::timeout, toastLabel, &QLabel::hide);
    }
    toastLabel->setObjectName(objectName);
    toastLabel->setText(text);
    toastLabel->setStyleSheet(
        isLightTheme()
            ? QStringLiteral("QLabel {background:#e2f5e9; color:#19452e; border:1px solid #82b394; "
                             "border-radius:7px; padding:9px 14px;}")
            : QStringLiteral("QLabel {background:#203e32; color:#daf5e4; border:1px solid #497e60; "
                             "border-radius:7px; padding:9px 14px;}"));
    toastLabel->adjustSize();
    QPoint anchor;
    if (editorTabs && editorTabs->isVisible())
        anchor = editorTabs->mapTo(this, QPoint(editorTabs->width(), 44));
    else
        anchor = QPoint(width(), (menuBar() ? menuBar()->height() : 0) + 46);
    toastLabel->move(std::max(8, anchor.x() - toastLabel->width() - 12), anchor.y());
    toastLabel->show();
    toastLabel->raise();
    toastTimer->start(2000);
}

} // namespace studio
