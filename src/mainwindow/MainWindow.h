#pragma once

// studio::MainWindow: the studio's main window, a shell over controllers.
// The shell builds the frame and owns the controllers; its members are
// defined in the files of src/mainwindow/ by concern:
//   MainWindow.cpp            construction, destruction, navigation bar,
//                             access, the window's events
//   MainWindowShell.cpp       page and tab changes, the robots' desktop
//                             sounds, the edit commands
//   MainWindowControls.cpp    toasts
//   MainWindowMenus.cpp       main menus from the action registry, shortcuts
//   MainWindowCodeLink.cpp    the window's side of the code page and the docks
//                             (code/CodeWorkspace.h holds the page itself, its
//                             commands and output docks; members reached as code().X)
//   MainWindowControllers.cpp the controllers made with their links (the
//                             Arduino page, the web pages), the peers each
//                             is given, and their stop, busy and close order
// The shell's own parts, classes beside the window (not controllers):
//   WelcomePage (home())      the home page and the way back to it
//   ShellDialogs (dialogs())  settings, about, presentations, feedback, graphs, help
//   Onboarding                screen fitting, onboarding, guided tour
//   Appearance (appearance()) theme, accent, interface submenus
// The controllers, each in its folder with a host interface the window
// answers: devices/DeviceLinks (deviceLinks()), arduino/ArduinoPage
// (arduinoPage()), project/ProjectController (project(),
// MainWindowProjectLink.cpp), code/CodeWorkspace (code(),
// MainWindowCodeLink.cpp), blocks/BlocksPages (blocks()); and without one,
// calling their peers' interfaces and the window's WindowShell:
// run2d/Run2DController (run2D()), build/BuildController (builds()).
// State lives in the plain structs of MainWindowState.h.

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

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QMenu;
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

class MainWindow : public QMainWindow, public WindowShell, protected ShellState, protected ProjectState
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
    // Shows the text in the status bar for the given time.
    void showStatusMessage(const QString &text, int timeoutMs = 8000) override;

    // ==== Main window shell ====
    // The home page, the shell's dialogs and its appearance.
    WelcomePage &home() const;
    ShellDialogs &dialogs() const;
    Appearance &appearance() const;
    // Controls and feedback
    void showToast(const QString &text, const QString &objectName = QString());
    void showProgramUploadedToast() override;
    // Docks and menus
    void createDocks();
    void createMenus();
    void rememberCircuitProjectFile(const QString &path);
    // The shell's one entry point: every controller stops, or answers
    // whether it runs, in the order of createControllers.
    void stopAll() override;
    bool isBusy() const override;
    // WindowShell: the shell's parts answer.
    void fitToScreen() override;
    void scheduleOnboarding() override;
    void showGraphs() override;
    void styleSimulationControls(QWidget *container) override;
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
    void saveProgramCopy();
    void saveAsRouted();
    void togglePause() override;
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
    std::unique_ptr<WindowControllers> controllers;
    // The Arduino page and its link to the window.
    friend class MainWindowArduinoLink;
    ArduinoPage *arduinoPageController = nullptr;
    std::unique_ptr<ArduinoPageHost> arduinoPageLink;
    // The 2D run (MainWindowControllers.cpp).
    void createRun2D();
    RunState &runState() const;
    Run2DController *run2DController = nullptr;
    // The open project and its link to the window (MainWindowProjectLink.cpp).
    friend class MainWindowProjectLink;
    void createProjectController();
    ProjectController *projectController = nullptr;
    std::unique_ptr<ProjectHost> projectLink;
    // The code page and its link to the window (MainWindowCodeLink.cpp),
    // made first so that the other controllers' links can reach it.
    friend class MainWindowCodeLink;
    std::unique_ptr<CodeWorkspaceHost> createCodeWorkspaceLink();
    CodeWorkspace *createCodeWorkspace();
    std::unique_ptr<CodeWorkspaceHost> codeWorkspaceLink = createCodeWorkspaceLink();
    CodeWorkspace *codeWorkspaceController = createCodeWorkspace();
    // The builds.
    BuildController *buildController = nullptr;
    // The web pages and their link to the window.
    friend class MainWindowBlocksLink;
    BlocksPages *blocksPagesController = nullptr;
    std::unique_ptr<BlocksPagesHost> blocksPagesLink;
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
