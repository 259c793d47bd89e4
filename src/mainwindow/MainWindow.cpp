/*
 * Builds the main window in fixed stages, then takes it apart in an order that keeps late signals
 * harmless. The constructor makes the world and the controllers, then the pages, the docks and
 * menus, the connections between them, the timers and at last an empty field. The stages share one
 * shell state, which holds the widgets and services, and one project state; the controllers get
 * both by reference. Accessors hand out the controllers, so a click in the navigation bar goes
 * through the window to the controller that does the work. Closing asks the controllers first,
 * stops them and stores the geometry; the destructor stops them again and cuts the connections
 * that could fire while the children are deleted.
 */
#include "mainwindow/MainWindow.h"
#include "mainwindow/ControllerSet.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/DialogButtons.h"
#include "mainwindow/Onboarding.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/BlocksFlush.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/SteadyLabel.h"
#include "core/Theme.h"
#include "core/WidgetPrompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/ToolIcons.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/WindowControllers.h"
#include "simulation/GraphWidget.h"
#include "simulation/SimulationServer.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"
#include "core/FileWrite.h"

#include <QBuffer>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cerrno>

namespace studio {

namespace {

// A text push button of the workspace tool bar; returns the bar's action.
QAction *addToolbarTextButton(QToolBar *bar, MainWindow *window, const char *caption, const QString &objectName,
                              const std::function<void()> &command)
{
    auto *button = new QPushButton(Localization::translate(QString::fromUtf8(caption)), bar);
    button->setObjectName(objectName);
    button->setMinimumHeight(32);
    // The window is the connection's context, so the command, which usually captures the window,
    // is not called once the window is gone.
    QObject::connect(button, &QPushButton::clicked, window, [command] { command(); });
    // Callers that hide the button later need this action: a tool bar shows and hides an added
    // widget through its action, not through the widget.
    return bar->addWidget(button);
}

// A placeholder page for parts of the window that are not built yet, so the
// stacks and tabs keep their indices and names.
QWidget *placeholderPage(const QString &objectName)
{
    // Made without a parent; the tab widget it is added to takes it over.
    auto *page = new QWidget;
    page->setObjectName(objectName);
    return page;
}

} // namespace

// The shell and the controller set get references to this window while it is still being built, so
// work that needs the world or the pages belongs in the stages of the body, not in the
// initialisers.
MainWindow::MainWindow(const Services &services, QWidget *parent, bool interactive)
    : QMainWindow(parent)
    , answers(std::make_unique<MainShell>(*this, shell, projectData))
    , controllerSet(std::make_unique<ControllerSet>(*this, shell, projectData, *answers))
    , menus(std::make_unique<MainMenus>(*this, shell))
{
    // Stored before createServices, because the world is made from shell.services.
    shell.services = services;
    shell.interactive = interactive;
    Q_ASSERT_X(services.prompts, "MainWindow", "no prompts in the services");
    Q_ASSERT_X(services.clock, "MainWindow", "no clock in the services");
    Q_ASSERT_X(services.visualDocumentCheck, "MainWindow", "no visual-document check in the services");
    // A borrowed pointer: shell.services owns the prompts and has to keep them as long as
    // shell.prompts is in use.
    shell.prompts = shell.services.prompts.get();

    // Each stage uses what the earlier ones made: the pages need the controllers, connectPages
    // needs the run actions from the menus, and loadEmptyField changes the scene only after
    // connectWorld has attached the scene handler.
    createServices();
    setUpFrame();
    buildPages();
    menus->createDocks();
    menus->createMenus();
    connectPages();
    answers->buildStatusBar();
    connectWorld();
    startTimers();
    loadEmptyField();

    // Written by closeEvent. Without a stored value the window keeps the size set in setUpFrame.
    const QByteArray geometry = QSettings().value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    run2D().updateWorkspaceUi();
    // The last children to go: whatever the other children report while
    // they are torn down still finds the tour and the run's state.
    answers->onboarding().setParent(nullptr);
    answers->onboarding().setParent(this);
    // QObject deletes its children in list order, and setting the parent again moves a child to
    // the end. So the tour goes before the run controller, and the destructor later moves the code
    // page behind both.
    run2D().setParent(nullptr);
    run2D().setParent(this);
}

// The world and the project model, the controllers, then the services that
// follow the world, in this order.
void MainWindow::createServices()
{
    // The world comes first, since the project model, the canvas and the simulation server are
    // given its pointer.
    shell.world = new World(shell.services, this);
    shell.projectModel = new ProjectModel(projectData, shell.world, this);
    // Slots run in the order they were connected, so the project model hears of a new scene before
    // the handler that connectWorld adds.
    connect(shell.world, &World::sceneChanged, shell.projectModel, &ProjectModel::notifyRobotsChanged);
    // Fills the order that stopAll, isBusy and closing walk. The first uses of the controllers,
    // shell.deviceLinksController included, come after this call.
    controllerSet->create(answers->controllers());
    shell.canvas = new Canvas(shell.world, this);
    shell.buildManager = new BuildManager(this);
    shell.simulationServer = new SimulationServer(shell.world, this);
    shell.deviceLinksController->setProjectModel(shell.projectModel);
    shell.deviceLinksController->createQueltaConnection(); // with the Python runner
    shell.deviceLinksController->setParent(this);
    shell.deviceLinksController->setEv3Link(new Ev3ConnectionLink);
}

void MainWindow::setUpFrame()
{
    setWindowTitle(QStringLiteral("Kelvaris"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/kelvaris.ico")));
    resize(1460, 940);
    setMinimumSize(560, 350);

    appearance().applyAppearance();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Queued, so the appearance changes from the event loop and not in the middle of Qt's own
    // switch. Before Qt 6.5 changeEvent does the same work.
    connect(
        QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
        [this] { appearance().followSystemColourScheme(); }, Qt::QueuedConnection);
#endif
}

// The home page, then the workspace: the code page (text and blocks), the
// 2D page and the 3D page.
void MainWindow::buildPages()
{
    // The order in which pages are added here fixes the indices used elsewhere. The central stack
    // holds the home page at 0 and the workspace at 1, the workspace tabs hold Code, 2D and 3D at
    // 0, 1 and 2, and codeStack holds the text at 0 and the blocks at 1. A page put in between
    // would shift those after it.
    shell.centralStack = new QStackedWidget(this);
    shell.centralStack->setObjectName(QStringLiteral("centralStack"));
    setCentralWidget(shell.centralStack);

    buildNavigationBar();
    shell.centralStack->addWidget(home().welcomePage());

    shell.workspaceTabs = new QTabWidget;
    shell.workspaceTabs->setObjectName(QStringLiteral("workspaceTabs"));
    // The pages are changed with the mode buttons of the navigation bar, so the tabs themselves
    // stay out of sight.
    shell.workspaceTabs->tabBar()->hide();
    shell.editorTabs = new QTabWidget;
    shell.editorTabs->setObjectName(QStringLiteral("editorTabs"));
    shell.editorTabs->setTabsClosable(true);
    // With fewer than two programs open the tab bar is hidden.
    shell.editorTabs->setTabBarAutoHide(true);
    shell.editorTabs->setDocumentMode(true);
    arduinoPage().setPages(shell.centralStack, shell.workspaceTabs, shell.editorTabs);

    shell.codePage = code().buildCodePage();

    shell.codeStack = new QStackedWidget;
    shell.codeStack->setObjectName(QStringLiteral("codeStack"));
    shell.codeStack->addWidget(shell.codePage);
    shell.workspaceTabs->addTab(shell.codeStack, Localization::tr("Код"));
    shell.simulationPageWidget = run2D().simulationPage();
    shell.runtimeErrorLabel = run2D().runState().simulationError; // the run's errors, start and runtime alike
    shell.simulationStartButton =
        shell.simulationPageWidget->findChild<QPushButton *>(QStringLiteral("simulationStart"));
    shell.simulationStopButton = shell.simulationPageWidget->findChild<QPushButton *>(QStringLiteral("simulationStop"));
    if (!shell.simulationPageWidget)
        shell.simulationPageWidget = placeholderPage(QStringLiteral("simulationPage"));
    shell.workspaceTabs->addTab(shell.simulationPageWidget, QStringLiteral("2D"));

    shell.visualEditor = blocks().createVisualEditor();
    shell.codeStack->addWidget(shell.visualEditor);

    shell.simulation3DPage = blocks().createSimulation3DPage();
    QWidget *page3D = shell.simulation3DPage;
    // The 3D and water tours wait for the page's frontend.
    if (shell.simulation3DPage)
        connect(shell.simulation3DPage, &Simulation3DPage::frontendReady, &answers->onboarding(),
                &Onboarding::setFrontend3DReady);
    const int tab3D = shell.workspaceTabs->addTab(page3D, QStringLiteral("3D"));
    // Without the 3D component the tab stays in its place, disabled and with a hint, so the tab
    // indices are the same in either installation.
    if (!isComponentInstalled(ComponentSimulation3DGroup, installationDirectory())) {
        shell.workspaceTabs->setTabEnabled(tab3D, false);
        shell.workspaceTabs->setTabToolTip(tab3D, componentInstallHint(ComponentSimulation3DGroup));
    }

    shell.centralStack->addWidget(shell.workspaceTabs);
}

// The code commands, the run buttons and the pages' changes, once the docks
// and menus exist.
void MainWindow::connectPages()
{
    code().connectCodeCommands();
    // The 2D page's buttons are refreshed whenever the action changes, for example when it is
    // enabled or disabled.
    if (shell.start2DAction)
        connect(shell.start2DAction, &QAction::changed, &run2D(), &Run2DController::updateSimulationButtons);
    if (shell.stop2DAction)
        connect(shell.stop2DAction, &QAction::changed, &run2D(), &Run2DController::updateSimulationButtons);

    code().updateCodeActions();
    // Connected only now because a tab widget or stack reports a change when its first page is
    // added, and the followers would then meet a half-built window. No signal has told them of the
    // present page, so updateWorkspaceUi is called by hand below.
    connect(shell.centralStack, &QStackedWidget::currentChanged, this, &MainWindow::followCentralPage);
    connect(shell.workspaceTabs, &QTabWidget::currentChanged, this, &MainWindow::followWorkspaceTab);
    run2D().updateWorkspaceUi();
    connect(shell.editorTabs, &QTabWidget::currentChanged, &code(), &CodeWorkspace::followEditorTab);
    blocks().connectVisualEditor();
}

// The value graph, the world's sounds and changes, and the simulator's local
// channel.
void MainWindow::connectWorld()
{
    // The value graph gathers samples from the first run on.
    shell.graphWidget = new GraphWidget(this);
    // Kept out of sight: a child made before the window is shown would otherwise appear with it.
    shell.graphWidget->hide();
    connectWorldSounds();
    // While a project loads, only the robot selector follows the scene: the project is not marked
    // as modified, and the field controls and device headers are left alone. A scene changed by
    // the user does all of it, the headers only for a C++ program.
    connect(shell.world, &World::sceneChanged, this, [this] {
        if (!projectData.loadingProject) {
            project().markProjectModified();
            run2D().syncFieldControls();
        }
        run2D().refreshRobotSelector(-1);
        if (!projectData.loadingProject && projectData.programLanguage == ProgramLanguage::Cpp)
            code().updateEditorDeviceHeaders(false);
    });
    connect(shell.simulationServer, &SimulationServer::log, &code(), &CodeWorkspace::appendOutput);

    shell.deviceLinksController->createSpikeConnection();
    deviceLinks().updateConnectionControls(); // every link exists from here on

    // Set before start, so it already holds when the channel opens.
    shell.simulationServer->acceptSharedToken(false);
    // A failed start does not stop the window from opening; the message goes to the code page's
    // output.
    if (!shell.simulationServer->start())
        code().appendOutput(Localization::tr("Не удалось открыть локальный канал симулятора.") + QLatin1Char('\n'));
}

// The 2D clock and the task panel's refresh.
void MainWindow::startTimers()
{
    shell.simulationTimer = new QTimer(this);
    shell.simulationTimer->setTimerType(Qt::PreciseTimer);
    // Every 10 ms, or up to 100 ticks a second. Precise timing is asked for because the default
    // timer type may drift by some percent. The timer is only prepared here, not started.
    shell.simulationTimer->setInterval(10);
    connect(shell.simulationTimer, &QTimer::timeout, &run2D(), &Run2DController::simulationTick);

    shell.taskPanelTimer = new QTimer(this);
    shell.taskPanelTimer->setInterval(100);
    connect(shell.taskPanelTimer, &QTimer::timeout, this, [this] {
        // The tab index alone is not enough: the 2D tab stays current while the home page covers
        // the workspace, and isVisible is false then. A paused field on show is refreshed, a run
        // is refreshed behind the Code tab too, and a paused run behind it is skipped.
        const bool onField = shell.workspaceTabs->currentIndex() == Simulation2DTab && shell.workspaceTabs->isVisible()
                             && !isMinimized();
        if (run2D().runState().simulationRunning || onField)
            run2D().refreshTaskPanel();
    });
    shell.taskPanelTimer->start();
}

// The window opens on an empty field without a program.
void MainWindow::loadEmptyField()
{
    // Until the flag is cleared below, the scene handler does not mark the project as modified, so
    // the window does not open with unsaved changes.
    project().setProjectLoading(true);
    QJsonObject empty = World::builtInScene(QStringLiteral("empty"));
    // Replaces whatever robots the built-in scene lists with none.
    empty.insert(QStringLiteral("robots"), QJsonArray());
    shell.world->loadScene(empty);
    project().setProgramLanguage(VisualKind::Field);
    project().leaveActiveRobot();
    project().setProjectLoading(false);
    // Loading the empty field must not remain as a step that undo could take back.
    shell.canvas->clearHistory();
    run2D().refreshRobotSelector(-1);
}

MainWindow::~MainWindow()
{
    answers->onboarding().stopGuidedTour();
    // ~QWidget closes the window and so hides the docks: their signals would
    // reach this window's slots after this destructor has run.
    for (QDockWidget *dock : findChildren<QDockWidget *>())
        disconnect(dock, nullptr, this, nullptr);
    // The window's own members are destroyed before ~QWidget deletes these actions, so a late
    // change must not reach the run controller. The buttons are still refreshed once more, by
    // stopAll below.
    if (shell.start2DAction)
        disconnect(shell.start2DAction, &QAction::changed, &run2D(), &Run2DController::updateSimulationButtons);
    if (shell.stop2DAction)
        disconnect(shell.stop2DAction, &QAction::changed, &run2D(), &Run2DController::updateSimulationButtons);
    // Called while the controllers, the labels and the window's members still exist.
    stopAll();
    arduinoPage().endRuntimeProcesses(1200);
    // ~QWidget reaps the child processes still running, and a finished one
    // would report into this half-destroyed window.
    for (QProcess *process : findChildren<QProcess *>()) {
        // The search covers processes owned by the window's children as well. It comes after
        // stopAll and endRuntimeProcesses, so what the processes report during an orderly stop is
        // still handled. Both receivers are cut, the window and the run controller.
        disconnect(process, nullptr, this, nullptr);
        disconnect(process, nullptr, &run2D(), nullptr);
    }
    arduinoPage().detachFromWindow();
    // The code page, made first, goes last: what the other parts report
    // while ~QWidget deletes them still finds it.
    code().setParent(nullptr);
    code().setParent(this);
    blocks().detachFromWindow();
}

void MainWindow::buildNavigationBar()
{
    shell.navigationBar = new QToolBar(this);
    shell.navigationBar->setObjectName(QStringLiteral("workspaceNavigation"));
    shell.navigationBar->setMovable(false);
    shell.navigationBar->setFloatable(false);
    // The bar itself swallows the right click; otherwise the main window would offer its menu for
    // hiding tool bars.
    shell.navigationBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The buttons that do not fit go behind the bar's extension arrow, which
    // the buttons' padding would hide. Qt lays the arrow out one pixel past
    // the bar's right edge; a width one less keeps it inside.
    shell.navigationBar->setStyleSheet(QStringLiteral("QToolButton#qt_toolbar_ext_button{padding:0; border:0;}"));
    // The style's arrow is dark in either theme: the arrow is painted in the
    // theme's ink instead, again at each change of the appearance.
    if (auto *extension = shell.navigationBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        // An arrow of 12 pixels becomes 11; max keeps at least 1 if a style reports 0 or 1.
        extension->setMaximumWidth(
            std::max(1, style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, shell.navigationBar) - 1));
        extension->setProperty("tool", QStringLiteral("toolbarExtension"));
        extension->setIcon(toolIcon(QStringLiteral("toolbarExtension")));
    }

    shell.homeButton = new QPushButton(Localization::tr("На главную"), shell.navigationBar);
    shell.homeButton->setObjectName(QStringLiteral("workspaceHomeButton"));
    shell.navigationBar->addWidget(shell.homeButton);
    addToolbarTextButton(shell.navigationBar, this, "Создать проект…", QStringLiteral("workspaceNewProject"),
                         [this] { project().newProject(); });
    addToolbarTextButton(shell.navigationBar, this, "Открыть проект…", QStringLiteral("workspaceOpenProject"),
                         [this] { project().openProjectDialog(); });
    shell.openProgramAction =
        addToolbarTextButton(shell.navigationBar, this, "Открыть программу…", QStringLiteral("workspaceOpenProgram"),
                             [this] { project().openProgramDialog(); });
    shell.returnToArduinoAction =
        addToolbarTextButton(shell.navigationBar, this, "В Arduino", QStringLiteral("workspaceReturnToArduino"),
                             [this] { arduinoPage().returnToArduino(); });
    // Hidden at the start; showNavigationActions takes a flag for it.
    shell.returnToArduinoAction->setVisible(false);

    auto *modes = new QWidget(shell.navigationBar);
    modes->setObjectName(QStringLiteral("workspaceModeControls"));
    auto *modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(5);
    // A checkable button flips its own mark on a click even if the page stays the same, so each of
    // the three commands ends with updateWorkspaceModeControls to set the marks from the real
    // state.
    shell.modeCodeButton = addButton(modesLayout, "Код", QStringLiteral("workspaceCode"), [this] {
        shell.workspaceTabs->setCurrentWidget(shell.codeStack);
        project().updateWorkspaceModeControls();
    });
    shell.mode2DButton = addButton(modesLayout, "2D", QStringLiteral("workspace2D"), [this] {
        // From the Code page the button takes the program along by assigning it to a robot; from
        // another page it just shows the 2D simulation. The 3D button below works the same way
        // with true.
        if (shell.workspaceTabs->currentWidget() == shell.codeStack)
            builds().assignProgramToRobot(false);
        else
            builds().show2DSimulation();
        project().updateWorkspaceModeControls();
    });
    shell.mode3DButton = addButton(modesLayout, "3D", QStringLiteral("workspace3D"), [this] {
        if (shell.workspaceTabs->currentWidget() == shell.codeStack)
            builds().assignProgramToRobot(true);
        else
            builds().show3DModel();
        project().updateWorkspaceModeControls();
    });
    for (QPushButton *button : {shell.modeCodeButton, shell.mode2DButton, shell.mode3DButton})
        button->setCheckable(true);
    QAction *modesAction = shell.navigationBar->addWidget(modes);
    modesAction->setObjectName(QStringLiteral("workspaceModesTool"));
    // Hidden until showWorkspaceModes finds the action by the name above and shows it.
    modesAction->setVisible(false);

    addToolBar(Qt::TopToolBarArea, shell.navigationBar);
    connect(shell.homeButton, &QPushButton::clicked, this, [this] { home().goHome(); });
}

bool MainWindow::isInteractive() const
{
    return shell.interactive;
}

QStackedWidget *MainWindow::centralStack() const
{
    return shell.centralStack;
}

QTabWidget *MainWindow::workspaceTabs() const
{
    return shell.workspaceTabs;
}

// This and the accessors below are const but return references that can change the controllers: a
// const window does not mean read-only controllers.
DeviceLinks &MainWindow::deviceLinks() const
{
    return controllerSet->deviceLinks();
}

ArduinoPage &MainWindow::arduinoPage() const
{
    return controllerSet->arduinoPage();
}

Run2DController &MainWindow::run2D() const
{
    return controllerSet->run2D();
}

ProjectController &MainWindow::project() const
{
    return controllerSet->project();
}

CodeWorkspace &MainWindow::code() const
{
    return controllerSet->code();
}

BuildController &MainWindow::builds() const
{
    return controllerSet->builds();
}

BlocksPages &MainWindow::blocks() const
{
    return controllerSet->blocks();
}

const ProjectModel &MainWindow::projectModel() const
{
    return *shell.projectModel;
}

MainShell &MainWindow::windowShell() const
{
    return *answers;
}

WelcomePage &MainWindow::home() const
{
    return answers->home();
}

ShellDialogs &MainWindow::dialogs() const
{
    return answers->dialogs();
}

Appearance &MainWindow::appearance() const
{
    return answers->appearance();
}

void MainWindow::stopAll()
{
    answers->stopAll();
}

bool MainWindow::isBusy() const
{
    return answers->isBusy();
}

const Services &MainWindow::services() const
{
    return shell.services;
}

ShellState &MainWindow::shellState()
{
    return shell;
}

const ShellState &MainWindow::shellState() const
{
    return shell;
}

ProjectState &MainWindow::projectState()
{
    return projectData;
}

const ProjectState &MainWindow::projectState() const
{
    return projectData;
}

Prompts *MainWindow::promptService() const
{
    return shell.prompts;
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    switch (event->type()) {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
        // Qt before 6.5 has no colour-scheme signal: judge after the change settles.
        QMetaObject::invokeMethod(
            this, [this] { appearance().followSystemColourScheme(); }, Qt::QueuedConnection);
        break;
#endif
    case QEvent::ActivationChange:
    // Activation and state changes come many times in a session, so scheduleOnboarding is called
    // repeatedly, also from showEvent.
    case QEvent::WindowStateChange: answers->onboarding().scheduleOnboarding(); break;
    default: break;
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The native window may not exist in the constructor, so its screen signal is connected here.
    // The event comes at each show, and UniqueConnection keeps a second show from adding a second
    // call.
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, &answers->onboarding(), &Onboarding::fitToScreen,
                Qt::UniqueConnection);
    answers->onboarding().fitToScreen();
    answers->onboarding().scheduleOnboarding();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A refusal leaves everything as it was: nothing is stopped, no geometry is stored, and the
    // window stays open.
    if (!answers->controllers().mayClose()) {
        event->ignore();
        return;
    }
    stopAll();
    QSettings().setValue(QStringLiteral("window/geometry"), saveGeometry());
    event->accept();
}

// The picture is encoded in memory first, so a failed encoding leaves an existing file at the path
// untouched. A null widget gives false without setting the error text.
bool saveWidgetScreenshot(QWidget *widget, const QString &path, QString *error)
{
    if (!widget)
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The suffix chooses the format: "shot.jpg" is written as jpg, and "shot" as png under the
    // name as given.
    const QString format = QFileInfo(path).suffix().isEmpty() ? QStringLiteral("png") : QFileInfo(path).suffix();
    if (!widget->grab(QRect(QPoint(0, 0), widget->size())).save(&buffer, qPrintable(format))) {
        // The encoder gives no system error code, so EINVAL stands in for a format that could not
        // be written. The caller may pass null for the error.
        if (error)
            *error = fileWriteErrorText(path, EINVAL);
        return false;
    }
    return writeFileAtomically(path, bytes, error, false);
}

} // namespace studio
