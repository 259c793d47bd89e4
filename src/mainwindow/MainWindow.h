#pragma once

// studio::MainWindow: the studio's main window, a shell over controllers.
// The shell builds the frame and owns the controllers; its members are
// defined in the files of src/mainwindow/ by concern:
//   MainWindow.cpp            construction, destruction, navigation bar,
//                             access, the window's events
//   MainWindowShell.cpp       page and tab changes, the robots' desktop
//                             sounds, the edit commands
//   MainWindowControls.cpp    toasts
//   MainWindowMenus.cpp       main menus from the action registry, shortcuts,
//                             the docks
//   MainWindowControllers.cpp the controllers made with their links (the
//                             Arduino page, the web pages, the builds), the
//                             peers each is given, and their stop, busy and
//                             close order
// The shell's own parts, classes beside the window (not controllers):
//   WelcomePage (home())      the home page and the way back to it
//   ShellDialogs (dialogs())  settings, about, presentations, feedback, graphs, help
//   Onboarding                screen fitting, onboarding, guided tour
//   Appearance (appearance()) theme, accent, interface submenus
// The controllers, each in its folder: devices/DeviceLinks (deviceLinks(),
// with a host of functions the window fills), arduino/ArduinoPage
// (arduinoPage()), run2d/Run2DController (run2D()), build/BuildController
// (builds()), blocks/BlocksPages (blocks()), project/ProjectController
// (project()), code/CodeWorkspace (code()); each offers its own small
// interfaces that the others call directly, and the window answers
// WindowShell.
// The window holds the shell's state (shell, MainWindowState.h) and the open
// project's (projectData, project/ProjectController.h) and hands the
// controllers references to them.

#include "mainwindow/Appearance.h"
#include "mainwindow/ShellDialogs.h"
#include "mainwindow/WelcomePage.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/WindowShell.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class QLayout;
class QBoxLayout;

namespace studio {

class BlocksEditor;
class CodeEditor;
class Ev3Link;
struct CodeRouteInputs;
struct BlocksAnswerInputs;
class Prompts;
class WindowControllers;
class DeviceLinks;
class BuildController;
class Onboarding;

namespace arduino {
class SchematicDocument;
}

class MainWindow : public QMainWindow, public WindowShell
{
    Q_OBJECT
public:
    using enum studio::CentralPage;
    using enum studio::WorkspaceTab;

    // The services are the studio's providers (made in main): every world,
    // command set and import of the window gets them, and every question
    // goes through their prompts. A non-interactive window (screenshot mode)
    // never starts its guided tour.
    explicit MainWindow(const Services &services, QWidget *parent = nullptr, bool interactive = true);
    ~MainWindow() override;

    // ---- Access for main and tests ----
    bool isInteractive() const;
    QStackedWidget *centralStack() const;
    QTabWidget *workspaceTabs() const;
    Prompts *promptService() const;
    const Services &services() const;
    // The open project's robots, programs and active robot.
    const ProjectModel &projectModel() const;
    // The controllers.
    DeviceLinks &deviceLinks() const;
    Run2DController &run2D() const;
    ProjectController &project() const;
    CodeWorkspace &code() const;
    BuildController &builds() const;
    BlocksPages &blocks() const;
    // The shell's and the open project's state, for tests.
    ShellState &shellState();
    const ShellState &shellState() const;
    ProjectState &projectState();
    const ProjectState &projectState() const;
    // Shows the text in the status bar for the given time.
    void showStatusMessage(const QString &text, int timeoutMs = 8000) override;
    void clearStatusMessage(const QString &ifShown) override;

    // ==== Main window shell ====
    // The home page, the shell's dialogs and its appearance.
    WelcomePage &home() const;
    ShellDialogs &dialogs() const;
    Appearance &appearance() const;
    // Controls and feedback
    void showToast(const QString &text, const QString &objectName = QString());
    void showProgramUploadedToast() override;
    void rebuildWelcomePage() override;
    void showPresentation(int deck, QWidget *parent) override;
    // The program tab's copy, or the project's Save As, by what is on show.
    void saveProgramCopy() override;
    void saveAsRouted() override;
    // Docks and menus
    void createDocks();
    void createMenus();
    void rememberCircuitProjectFile(const QString &path) override;
    // The shell's one entry point: every controller stops, or answers
    // whether it runs, in the order of createControllers.
    void stopAll() override;
    bool isBusy() const override;
    // WindowShell: the status label and the shell's own parts.
    void setStatusText(const QString &text) override;
    void setModelTimeText(const QString &text) override;
    void showCentralPage(int page) override;
    void showWorkspaceTab(int tab) override;
    void showWorkspaceModes(const WorkspaceModeControls &modes) override;
    void setLightAppearance(bool light) override;
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override;
    void scheduleOnboarding() override;
    void showHelp() override;
    void showFeedbackDialog() override;
    void fitToScreen() override;
    void showGraphs() override;
    void styleSimulationControls(QWidget *container) override;
    ConnectionControls connectionControls() override;
    PythonRunner *pythonRunner() override;
    // The 2D run's Python runner connected (run2d/Run2DPythonRobots.cpp).
    void connectPythonRunner();

    // ==== Arduino workspace ====
    ArduinoPage &arduinoPage() const;
    // Switches to the Arduino circuits page, opening the circuit project at path.
    void openArduinoWorkspace(const QString &path, int flag);

    // main opens the project of its command line through this one.
    void openProject(const QString &path);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Made before every part of the window: the controllers keep references
    // to them.
    ShellState shell;
    ProjectState projectData;

    // The window's construction, in its order.
    void createServices();
    void setUpFrame();
    void buildPages();
    void connectPages();
    void buildStatusBar();
    void connectWorld();
    void startTimers();
    void loadEmptyField();
    void buildNavigationBar();
    void connectWorldSounds();
    void followCentralPage(int index);
    void followWorkspaceTab(int index);
    void editCommand(const QString &name);
    void togglePause() override;
    // The menus' steps (MainWindowMenus.cpp): the actions registered by
    // page, each menu filled from its ids, the field menu and the tool-bar
    // additions. registerRunActions gives the ports action, and
    // registerShellActions the presentation's.
    void registerEditActions();
    QAction *registerRunActions();
    QAction *registerShellActions();
    void addProjectMenu(QMenuBar *bar);
    void addEditMenu(QMenuBar *bar);
    void addProgramMenu(QMenuBar *bar);
    void addViewMenus(QMenuBar *bar);
    void addHelpMenu(QMenuBar *bar, QAction *presentation);
    void createFieldMenu();
    void addNavigationTools(QAction *ports);
    void addFieldMenuButton();
    void collectMarkedActions();
    // The shell's own parts (made first, before any page).
    friend class WelcomePage;
    friend class ShellDialogs;
    friend class Onboarding;
    friend class Appearance;
    std::unique_ptr<WelcomePage> homePage;
    std::unique_ptr<ShellDialogs> shellDialogs;
    Onboarding *onboarding = nullptr; // a child of the window, among the last to go
    std::unique_ptr<Appearance> shellAppearance;
    // The controllers, their links to the window and the order stopAll,
    // isBusy and closing go through them (MainWindowControllers.cpp).
    void createControllers();
    // Its steps, in their order: the controllers made, and the adapters that
    // give the Arduino page, the builds and the 2D run their places in the
    // stop order.
    void createArduinoPage();
    void addLeadingStops(WindowControllers &list);
    void createDeviceLinks();
    void addHostAndClockStops(WindowControllers &list);
    void createBuildController();
    void createBlocksPages();
    void connectControllerPeers();
    std::unique_ptr<WindowControllers> controllers;
    // The Arduino page, given its peers once all controllers exist.
    ArduinoPage *arduinoPageController = nullptr;
    // The 2D run (MainWindowControllers.cpp).
    void createRun2D();
    const RunState &runState() const;
    Run2DController *run2DController = nullptr;
    // The open project.
    void createProjectController();
    ProjectController *projectController = nullptr;
    // The code page, made first so that the other controllers can reach it.
    CodeWorkspace *createCodeWorkspace();
    CodeWorkspace *codeWorkspaceController = createCodeWorkspace();
    // The builds.
    BuildController *buildController = nullptr;
    // The web pages, made last with all their peers.
    BlocksPages *blocksPagesController = nullptr;
};

// The largest client size that fits an available screen area with the
// window frame's extra size; at least 1 x 1.
QSize fittingClientSize(const QSize &available, const QSize &frameExtra);
// The minimum size a page asks for: the workspace (and the Arduino page),
// another page, or the home page.
QSize pageMinimumSize(bool workspaceOrArduino, bool home);

// The settings dialog's download link: an https anchor, escaped; any other
// address gives the plain caption.
QString downloadPageLinkHtml(const QString &address);

// The changelog of :/home/changelog.json in a modal dialog.
void showChangelogDialog(QWidget *parent, const QString &title, bool english);

// Grabs the whole widget and saves it; the format follows the file's suffix.
bool saveWidgetScreenshot(QWidget *widget, const QString &path, QString *error = nullptr);

} // namespace studio
