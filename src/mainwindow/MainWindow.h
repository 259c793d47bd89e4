#pragma once

// studio::MainWindow: the studio's main window, a shell over controllers.
// The window builds the frame and pages in named steps and holds the shell's
// state (shell, MainWindowState.h) and the open project's (projectData,
// project/ProjectController.h); its parts, each with the state it writes:
//   MainShell (windowShell())  the answers to the controllers (WindowShell):
//                              the stop order, status bar, toast, routed
//                              saves; it holds the home page (home()), the
//                              dialogs (dialogs()), the onboarding and the
//                              appearance (appearance())
//   MainMenus                  menus from the action registry, the field
//                              menu, tool-bar additions, edit commands, docks
//   ControllerSet              the controllers made with the peers each calls
//                              (MainWindowControllers.cpp)
// Its own files: MainWindow.cpp (construction, destruction, navigation bar,
// access, the window's events), MainWindowShell.cpp (page and tab changes,
// the robots' desktop sounds).
// The controllers, each in its folder: devices/DeviceLinks (deviceLinks()),
// arduino/ArduinoPage (arduinoPage()), run2d/Run2DController (run2D()),
// build/BuildController (builds()), blocks/BlocksPages (blocks()),
// project/ProjectController (project()), code/CodeWorkspace (code()).

#include "mainwindow/Appearance.h"
#include "mainwindow/MainShell.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ShellDialogs.h"
#include "mainwindow/WelcomePage.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QStackedWidget;
class QTabWidget;

namespace studio {

class ControllerSet;
class DeviceLinks;
class MainMenus;
class Prompts;

class MainWindow : public QMainWindow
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

    // ---- Access for main, the shell's parts and tests ----
    bool isInteractive() const;
    QStackedWidget *centralStack() const;
    QTabWidget *workspaceTabs() const;
    Prompts *promptService() const;
    const Services &services() const;
    // The open project's robots, programs and active robot.
    const ProjectModel &projectModel() const;
    // The controllers.
    DeviceLinks &deviceLinks() const;
    ArduinoPage &arduinoPage() const;
    Run2DController &run2D() const;
    ProjectController &project() const;
    CodeWorkspace &code() const;
    BuildController &builds() const;
    BlocksPages &blocks() const;
    // The shell's and the open project's state, for the shell's parts and tests.
    ShellState &shellState();
    const ShellState &shellState() const;
    ProjectState &projectState();
    const ProjectState &projectState() const;
    // The shell's answers and parts.
    MainShell &windowShell() const;
    WelcomePage &home() const;
    ShellDialogs &dialogs() const;
    Appearance &appearance() const;
    // The shell's one entry point: every controller stops, or answers
    // whether it runs, in the order the controllers were made.
    void stopAll();
    bool isBusy() const;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Made before every part of the window: the controllers keep references
    // to them.
    ShellState shell;
    ProjectState projectData;
    // The code page is made with the controller set, before the rest.
    std::unique_ptr<MainShell> answers;
    std::unique_ptr<ControllerSet> controllerSet;
    std::unique_ptr<MainMenus> menus;

    // The window's construction, in its order.
    void createServices();
    void setUpFrame();
    void buildPages();
    void buildNavigationBar();
    void connectPages();
    void connectWorld();
    void connectWorldSounds();
    void startTimers();
    void loadEmptyField();
    // What follows a change of the central page or the workspace tab.
    void followCentralPage(int index);
    void followWorkspaceTab(int index);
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
