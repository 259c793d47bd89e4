#include "mainwindow/MainWindow.h"
#include "mainwindow/DialogButtons.h"
#include "mainwindow/Onboarding.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/BlocksFlush.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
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
    QObject::connect(button, &QPushButton::clicked, window, [command] { command(); });
    return bar->addWidget(button);
}

// A placeholder page for parts of the window that are not built yet, so the
// stacks and tabs keep their indices and names.
QWidget *placeholderPage(const QString &objectName)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    return page;
}

} // namespace

MainWindow::MainWindow(const Services &services, QWidget *parent, bool interactive)
    : QMainWindow(parent)
{
    ShellState::services = services;
    ShellState::interactive = interactive;
    Q_ASSERT_X(services.prompts, "MainWindow", "no prompts in the services");
    Q_ASSERT_X(services.clock, "MainWindow", "no clock in the services");
    Q_ASSERT_X(services.visualDocumentCheck, "MainWindow", "no visual-document check in the services");
    prompts = ShellState::services.prompts.get();
    homePage = std::make_unique<WelcomePage>(*this);
    shellDialogs = std::make_unique<ShellDialogs>(*this);
    onboarding = new Onboarding(*this);
    shellAppearance = std::make_unique<Appearance>(*this);

    createServices();
    setUpFrame();
    buildPages();
    createDocks();
    createMenus();
    connectPages();
    buildStatusBar();
    connectWorld();
    startTimers();
    loadEmptyField();

    const QByteArray geometry = QSettings().value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    run2D().updateWorkspaceUi();
    // The last children to go: whatever the other children report while
    // they are torn down still finds the tour and the run's state.
    onboarding->setParent(nullptr);
    onboarding->setParent(this);
    run2DController->setParent(nullptr);
    run2DController->setParent(this);
}

// The world and the project model, the controllers, then the services that
// follow the world, in this order.
void MainWindow::createServices()
{
    world = new World(ShellState::services, this);
    ShellState::projectModel = new ProjectModel(*this, world, this);
    connect(world, &World::sceneChanged, ShellState::projectModel, &ProjectModel::notifyRobotsChanged);
    createControllers();
    canvas = new Canvas(world, this);
    buildManager = new BuildManager(this);
    simulationServer = new SimulationServer(world, this);
    ShellState::deviceLinksController->setProjectModel(ShellState::projectModel);
    ShellState::deviceLinksController->createQueltaConnection(); // with the Python runner
    ShellState::deviceLinksController->setParent(this);
    ShellState::deviceLinksController->setEv3Link(new Ev3ConnectionLink);
}

void MainWindow::setUpFrame()
{
    setWindowTitle(QStringLiteral("Kelvaris"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/kelvaris.ico")));
    resize(1460, 940);
    setMinimumSize(560, 350);

    appearance().applyAppearance();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(
        QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
        [this] { appearance().followSystemColourScheme(); }, Qt::QueuedConnection);
#endif
}

// The home page, then the workspace: the code page (text and blocks), the
// 2D page and the 3D page.
void MainWindow::buildPages()
{
    ShellState::centralStack = new QStackedWidget(this);
    ShellState::centralStack->setObjectName(QStringLiteral("centralStack"));
    setCentralWidget(ShellState::centralStack);

    buildNavigationBar();
    ShellState::centralStack->addWidget(home().welcomePage());

    ShellState::workspaceTabs = new QTabWidget;
    ShellState::workspaceTabs->setObjectName(QStringLiteral("workspaceTabs"));
    ShellState::workspaceTabs->tabBar()->hide();
    arduinoPage().setPages(ShellState::centralStack, ShellState::workspaceTabs);
    editorTabs = new QTabWidget;
    editorTabs->setObjectName(QStringLiteral("editorTabs"));
    editorTabs->setTabsClosable(true);
    editorTabs->setTabBarAutoHide(true);
    editorTabs->setDocumentMode(true);

    code().buildCodePage();

    codeStack = new QStackedWidget;
    codeStack->setObjectName(QStringLiteral("codeStack"));
    codeStack->addWidget(codePage);
    ShellState::workspaceTabs->addTab(codeStack, Localization::tr("Код"));
    simulationPageWidget = run2D().simulationPage();
    runtimeErrorLabel = runState().simulationError; // the run's errors, start and runtime alike
    simulationStartButton = simulationPageWidget->findChild<QPushButton *>(QStringLiteral("simulationStart"));
    simulationStopButton = simulationPageWidget->findChild<QPushButton *>(QStringLiteral("simulationStop"));
    if (!simulationPageWidget)
        simulationPageWidget = placeholderPage(QStringLiteral("simulationPage"));
    ShellState::workspaceTabs->addTab(simulationPageWidget, QStringLiteral("2D"));

    codeStack->addWidget(blocks().createVisualEditor());

    QWidget *page3D = blocks().createSimulation3DPage();
    // The 3D and water tours wait for the page's frontend.
    if (simulation3DPage)
        connect(simulation3DPage, &Simulation3DPage::frontendReady, onboarding, &Onboarding::setFrontend3DReady);
    const int tab3D = ShellState::workspaceTabs->addTab(page3D, QStringLiteral("3D"));
    if (!isComponentInstalled(ComponentSimulation3DGroup, installationDirectory())) {
        ShellState::workspaceTabs->setTabEnabled(tab3D, false);
        ShellState::workspaceTabs->setTabToolTip(tab3D, componentInstallHint(ComponentSimulation3DGroup));
    }

    ShellState::centralStack->addWidget(ShellState::workspaceTabs);
}

// The code commands, the run buttons and the pages' changes, once the docks
// and menus exist.
void MainWindow::connectPages()
{
    code().connectCodeCommands();
    if (start2DAction)
        connect(start2DAction, &QAction::changed, run2DController, &Run2DController::updateSimulationButtons);
    if (stop2DAction)
        connect(stop2DAction, &QAction::changed, run2DController, &Run2DController::updateSimulationButtons);

    code().updateCodeActions();
    connect(ShellState::centralStack, &QStackedWidget::currentChanged, this, &MainWindow::followCentralPage);
    connect(ShellState::workspaceTabs, &QTabWidget::currentChanged, this, &MainWindow::followWorkspaceTab);
    run2D().updateWorkspaceUi();
    connect(editorTabs, &QTabWidget::currentChanged, codeWorkspaceController, &CodeWorkspace::followEditorTab);
    blocks().connectVisualEditor();
}

void MainWindow::buildStatusBar()
{
    statusLabel = new QLabel(Localization::tr("Готово"));
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    modelTimeLabel = new QLabel(QStringLiteral("0.00 s"));
    modelTimeLabel->setObjectName(QStringLiteral("modelTimeLabel"));
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(modelTimeLabel);
}

// The value graph, the world's sounds and changes, and the simulator's local
// channel.
void MainWindow::connectWorld()
{
    // The value graph gathers samples from the first run on.
    ShellState::graphWidget = new GraphWidget(this);
    ShellState::graphWidget->hide();
    connectWorldSounds();
    connect(world, &World::sceneChanged, this, [this] {
        if (!loadingProject) {
            projectModified = true;
            run2D().syncFieldControls();
        }
        run2D().refreshRobotSelector(-1);
        if (!loadingProject && programLanguageOf(programLanguage) == ProgramLanguage::Cpp)
            code().updateEditorDeviceHeaders(false);
    });
    connect(simulationServer, &SimulationServer::log, codeWorkspaceController, &CodeWorkspace::appendOutput);

    ShellState::deviceLinksController->createSpikeConnection();
    deviceLinks().updateConnectionControls(); // every link exists from here on

    simulationServer->acceptSharedToken(false);
    if (!simulationServer->start())
        code().appendOutput(Localization::tr("Не удалось открыть локальный канал симулятора.") + QLatin1Char('\n'));
}

// The 2D clock and the task panel's refresh.
void MainWindow::startTimers()
{
    simulationTimer = new QTimer(this);
    simulationTimer->setTimerType(Qt::PreciseTimer);
    simulationTimer->setInterval(10);
    connect(simulationTimer, &QTimer::timeout, run2DController, &Run2DController::simulationTick);

    taskPanelTimer = new QTimer(this);
    taskPanelTimer->setInterval(100);
    connect(taskPanelTimer, &QTimer::timeout, this, [this] {
        const bool onField = ShellState::workspaceTabs->currentIndex() == Simulation2DTab
                             && ShellState::workspaceTabs->isVisible() && !isMinimized();
        if (runState().simulationRunning || onField)
            run2D().refreshTaskPanel();
    });
    taskPanelTimer->start();
}

// The window opens on an empty field without a program.
void MainWindow::loadEmptyField()
{
    loadingProject = true;
    QJsonObject empty = World::builtInScene(QStringLiteral("empty"));
    empty.insert(QStringLiteral("robots"), QJsonArray());
    world->loadScene(empty);
    programLanguage = QStringLiteral("field");
    activeRobotId = -1;
    loadingProject = false;
    canvas->clearHistory();
    run2D().refreshRobotSelector(-1);
}

MainWindow::~MainWindow()
{
    onboarding->stopGuidedTour();
    // ~QWidget closes the window and so hides the docks: their signals would
    // reach this window's slots after this destructor has run.
    for (QDockWidget *dock : findChildren<QDockWidget *>())
        disconnect(dock, nullptr, this, nullptr);
    if (start2DAction)
        disconnect(start2DAction, &QAction::changed, run2DController, &Run2DController::updateSimulationButtons);
    if (stop2DAction)
        disconnect(stop2DAction, &QAction::changed, run2DController, &Run2DController::updateSimulationButtons);
    stopAll();
    arduinoPage().endRuntimeProcesses(1200);
    // ~QWidget reaps the child processes still running, and a finished one
    // would report into this half-destroyed window.
    for (QProcess *process : findChildren<QProcess *>()) {
        disconnect(process, nullptr, this, nullptr);
        disconnect(process, nullptr, run2DController, nullptr);
    }
    arduinoPage().detachFromWindow();
    // The code page, made first, goes last: what the other parts report
    // while ~QWidget deletes them still finds it.
    codeWorkspaceController->setParent(nullptr);
    codeWorkspaceController->setParent(this);
    blocks().detachFromWindow();
}

void MainWindow::buildNavigationBar()
{
    navigationBar = new QToolBar(this);
    navigationBar->setObjectName(QStringLiteral("workspaceNavigation"));
    navigationBar->setMovable(false);
    navigationBar->setFloatable(false);
    navigationBar->setContextMenuPolicy(Qt::PreventContextMenu);

    homeButton = new QPushButton(Localization::tr("На главную"), navigationBar);
    homeButton->setObjectName(QStringLiteral("workspaceHomeButton"));
    navigationBar->addWidget(homeButton);
    addToolbarTextButton(navigationBar, this, "Создать проект…", QStringLiteral("workspaceNewProject"),
                         [this] { project().newProject(); });
    addToolbarTextButton(navigationBar, this, "Открыть проект…", QStringLiteral("workspaceOpenProject"),
                         [this] { project().openProjectDialog(); });
    openProgramAction =
        addToolbarTextButton(navigationBar, this, "Открыть программу…", QStringLiteral("workspaceOpenProgram"),
                             [this] { project().openProgramDialog(); });
    returnToArduinoAction =
        addToolbarTextButton(navigationBar, this, "В Arduino", QStringLiteral("workspaceReturnToArduino"),
                             [this] { arduinoPage().returnToArduino(); });
    returnToArduinoAction->setVisible(false);

    auto *modes = new QWidget(navigationBar);
    modes->setObjectName(QStringLiteral("workspaceModeControls"));
    auto *modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(5);
    modeCodeButton = addButton(modesLayout, "Код", QStringLiteral("workspaceCode"), [this] {
        ShellState::workspaceTabs->setCurrentWidget(codeStack);
        project().updateWorkspaceModeControls();
    });
    mode2DButton = addButton(modesLayout, "2D", QStringLiteral("workspace2D"), [this] {
        if (ShellState::workspaceTabs->currentWidget() == codeStack)
            builds().assignProgramToRobot(false);
        else
            builds().show2DSimulation();
        project().updateWorkspaceModeControls();
    });
    mode3DButton = addButton(modesLayout, "3D", QStringLiteral("workspace3D"), [this] {
        if (ShellState::workspaceTabs->currentWidget() == codeStack)
            builds().assignProgramToRobot(true);
        else
            builds().show3DModel();
        project().updateWorkspaceModeControls();
    });
    for (QPushButton *button : {modeCodeButton, mode2DButton, mode3DButton})
        button->setCheckable(true);
    QAction *modesAction = navigationBar->addWidget(modes);
    modesAction->setObjectName(QStringLiteral("workspaceModesTool"));
    modesAction->setVisible(false);

    addToolBar(Qt::TopToolBarArea, navigationBar);
    connect(homeButton, &QPushButton::clicked, this, [this] { home().goHome(); });
}

bool MainWindow::isInteractive() const
{
    return ShellState::interactive;
}

QStackedWidget *MainWindow::centralStack() const
{
    return ShellState::centralStack;
}

QTabWidget *MainWindow::workspaceTabs() const
{
    return ShellState::workspaceTabs;
}

DeviceLinks &MainWindow::deviceLinks() const
{
    return *ShellState::deviceLinksController;
}

const ProjectModel &MainWindow::projectModel() const
{
    return *ShellState::projectModel;
}

WelcomePage &MainWindow::home() const
{
    return *homePage;
}

ShellDialogs &MainWindow::dialogs() const
{
    return *shellDialogs;
}

Appearance &MainWindow::appearance() const
{
    return *shellAppearance;
}

const Services &MainWindow::services() const
{
    return ShellState::services;
}

Prompts *MainWindow::promptService() const
{
    return prompts;
}

void MainWindow::showStatusMessage(const QString &text, int timeoutMs)
{
    statusBar()->showMessage(text, timeoutMs);
}

void MainWindow::clearStatusMessage(const QString &ifShown)
{
    if (statusBar()->currentMessage() == ifShown)
        statusBar()->clearMessage();
}

void MainWindow::rebuildWelcomePage()
{
    home().rebuildWelcomePage();
}

void MainWindow::showPresentation(int deck, QWidget *parent)
{
    dialogs().showPresentation(deck, parent);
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
    case QEvent::WindowStateChange: onboarding->scheduleOnboarding(); break;
    default: break;
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, onboarding, &Onboarding::fitToScreen, Qt::UniqueConnection);
    onboarding->fitToScreen();
    onboarding->scheduleOnboarding();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (controllers && !controllers->mayClose()) {
        event->ignore();
        return;
    }
    stopAll();
    QSettings().setValue(QStringLiteral("window/geometry"), saveGeometry());
    event->accept();
}

bool saveWidgetScreenshot(QWidget *widget, const QString &path, QString *error)
{
    if (!widget)
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString format = QFileInfo(path).suffix().isEmpty() ? QStringLiteral("png") : QFileInfo(path).suffix();
    if (!widget->grab(QRect(QPoint(0, 0), widget->size())).save(&buffer, qPrintable(format))) {
        if (error)
            *error = fileWriteErrorText(path, EINVAL);
        return false;
    }
    return writeFileAtomically(path, bytes, error, false);
}

void MainWindow::openProject(const QString &path)
{
    project().openProject(path);
}

} // namespace studio
