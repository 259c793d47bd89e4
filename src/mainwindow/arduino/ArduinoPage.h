#pragma once

// studio::ArduinoPage: the Arduino concern of the main window. The circuit
// page with its five menus, guarded shortcuts and command dock, robot
// sketches on the field and in the 3D model, the robot sketch editor, the
// schematic pages, the Uno pins of field robots and the Uno robot hosts of
// the 2D run. It reaches the rest of the window only through its peers'
// interfaces, the project model and the 2D run's state it reads, its signals
// and the widgets it is given.

#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/ArduinoSketchSending.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/arduino/ArduinoState.h"
#include "world/Services.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QDir;
class QDockWidget;
class QKeySequence;
class QMainWindow;
class QMenu;
class QPoint;
class QProcess;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace studio {

class Prompts;
class RobotSketchDialog;
struct RobotSketchRequest;
class Simulation3DPage;
class World;

namespace arduino {
class SchematicDocument;
}

// The peers the page calls that are made after it, given once all exist.
// The code page, the builds, the web pages, the project and the 2D run own
// their conversations with the page: they call ArduinoPageControl, the web
// pages hand it the 3D page, and the page's requests to them are its signals.
// It reads the project's robots and programs through the model and the run's
// state through run.
struct ArduinoPagePeers
{
    const ProjectModel &model;
    const RunState &run;
};

// The window's frame and pages the Arduino page lives in, with the indices
// of the central stack and the workspace tabs it switches to.
struct ArduinoPageWidgets
{
    QMainWindow *frame = nullptr; // menus, docks, dialogs' parent, title
    QStackedWidget *centralStack = nullptr;
    QTabWidget *workspaceTabs = nullptr;
    QTabWidget *editorTabs = nullptr; // the code page's program tabs, read only
    int homePage = 0;
    int workspacePage = 1;
    int codeTab = 0;
    int simulation2DTab = 1;
    int simulation3DTab = 2;
};

class ArduinoPage : public QObject, public WindowController, public ArduinoPageControl, public ArduinoSketchSending
{
    Q_OBJECT
public:
    // window: the peer made before the page; the rest come through
    // connectPeers before the page is used. The code page is no peer: it
    // owns the conversation, calling ArduinoPageControl, and hears the
    // page's signals.
    ArduinoPage(const Services &services, World *world, const ArduinoPageWidgets &widgets, WindowShell &window,
                QObject *parent = nullptr);
    ~ArduinoPage() override;
    void connectPeers(const ArduinoPagePeers &peers);

    // WindowController: stops the page's own run and the Uno hosts; busy
    // while a Uno robot host runs; asks about the circuit project, the
    // schematic editor's file and the open sketch windows.
    void stop() override;
    bool isBusy() const override;
    bool mayClose() override;

    // The state, for tests and probes.
    ArduinoState &state() { return pageState; }
    const ArduinoState &state() const { return pageState; }

    // What the window reads of the page.
    arduino::CircuitWorkspace *circuitWorkspace() const override { return pageState.arduinoWorkspace; }
    arduino::SchematicWorkspace *schematicEditor() const override { return pageState.schematicEditorPage; }
    QDockWidget *commandsDock() const override { return pageState.arduinoCommandsDock; }
    bool waterMode() const override { return pageState.arduinoWaterMode; }
    // Whether the circuit page is the central stack's current page.
    bool isCurrent() const override;
    // The circuit page's unsaved project saved as the draft of a robot sketch.
    QString robotSketchDraft() const override { return pageState.robotSketchDraftPath; }
    bool returnPending() const override { return pageState.returnToArduinoPending; }
    void setReturnPending(bool pending) override { pageState.returnToArduinoPending = pending; }
    // Whether the single Uno host of the run drives the World's clock; set
    // at a run's start, which also starts the hosts' clocks from nothing.
    bool hostDrivesWorld() const override { return pageState.unoHostDrivesWorld; }
    void setHostDrivesWorld(bool drives) override;
    // The central stack, the workspace tabs and the code page's program
    // tabs (read only), once the window has made them.
    void setPages(QStackedWidget *centralStack, QTabWidget *workspaceTabs, QTabWidget *editorTabs = nullptr);

    // The circuit page's ports: the 3D robot's sketch, an Uno field robot's pins or the board's own.
    void configureCircuitPorts() override;
    // The 3D page's Arduino requests: sketch editor, schematics, pins, header, sketch resolution.
    void connectSimulation3DPage(Simulation3DPage *page) override;

    void bindRobotSketch(int robotId, const QString &path, bool openEditor);
    void configureCircuitBoard();
    void createRobotSketchProject(bool to3D) override;
    void decorateArduinoCommandTree();
    void editRobotPins(int robotId);
    void editUnoRobotPins(int robotId) override;
    void exportUnoPinsHeader(const QJsonObject &pins);
    void filterArduinoCommands();
    void installArduinoUi();
    bool isRobotCircuitOpen() const;
    bool maybeSaveArduino();
    bool maybeSaveArduinoWorkspace();
    bool maybeSaveRobotSketches();
    void newArduinoProject(const QString &board) override;
    // Switches to the Arduino circuits page, opening the circuit project at path.
    void openArduinoWorkspace(const QString &path, int flag) override;
    void pauseUnoRobotHosts(bool paused);
    void placeRobotSketch(const QString &path, bool to3D, const QJsonObject &pins);
    void rebuildArduinoCommandTree();
    QString resolveRobotSketch(const QString &programPath, QString *error) override;
    void returnToArduino();
    int robotForCircuit(const QString &path) const;
    int robotForSketch(const QString &path) const;
    void setArduinoUiActive(bool active);
    void showArduinoPortsDialog();
    void showArduinoWorkspace(const QString &path, bool waterRobot, const QString &board = QString());
    void showLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key);
    void showRobotSchematic(int robotId) override;
    void showRobotSketchEditor(const QJsonObject &request) override;
    void showRobotWiringSchematic(int robotId);
    void showSchematicEditor(const QString &path) override;
    void startUnoRobotHost(int robotId, const QString &sketchPath, bool compileOnly) override;
    void stopUnoRobotHosts();
    void updateArduinoActions();
    void updateArduinoUi(bool active) override;
    void updateLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key);
    // Waits for the Arduino robot host processes within one shared budget,
    // killing the rest; returns how many were killed.
    int endRuntimeProcesses(int budgetMs);
    // Before the window's destruction: what the window's objects and the host
    // processes signal from then on reaches the page no more, and the page
    // holds its peers no more.
    void detachFromWindow();

signals:
    // A sketch of the open project for a program tab, as the controller when given.
    void programTabRequested(const QString &path, const QString &controller);
    // The page's run or robot hosts changed: the code commands follow.
    void codeActionsChanged();
    // The ports of the program on show.
    void programPortsRequested();
    // The water model's robots on the 3D page.
    void waterRobotsRequested();
    // What the page asks of the project: the window left without a project,
    // the recent projects submenu in a menu, the project marked modified, a
    // sketch bound as a robot's program, the files panel and folder
    // workspace brought up to date, a program's controller.
    void startWithoutProjectRequested();
    void recentProjectsMenuRequested(QMenu *parent, const QString &objectName);
    void projectModifiedRequested();
    void sketchProgramBindRequested(int robotId, const QString &path);
    void projectFilesRefreshRequested();
    void programControllerRequested(const QString &path, const QString &controller);

private:
    // The page state; this controller is its one writer.
    ArduinoState pageState;
    void buildArduinoMenus();
    void installArduinoCommandDock();
    // Steps of the command dock: what its commands do.
    void useArduinoCommand(arduino::CircuitWorkspace *page, QTreeWidgetItem *item);
    void showArduinoCommandMenu(QTreeWidget *tree, arduino::CircuitWorkspace *page, const QPoint &position);
    void searchArduinoCommands(QTreeWidget *tree);
    void showArduinoComponentHelp(const QString &type);
    void setWindowTitle(const QString &title);
    // Steps of showing the circuits workspace.
    void showArduinoMissingNotice();
    void createArduinoWorkspace();
    bool loadArduinoProject(const QString &path, const QString &board, bool previousWater);
    void showArduinoRunButtons(const QDir &app, bool water);
    // Steps of the Arduino menus.
    QMenu *addArduinoMenu(const QString &title, const QString &name);
    QAction *addArduinoEntry(QMenu *menu, const QString &text, const QString &name,
                             const std::function<void()> &callback, const QKeySequence &shortcut);
    QAction *addArduinoMirror(QMenu *menu, const QString &text, const QString &target, const QKeySequence &shortcut,
                              bool sceneOnly);
    void buildArduinoProjectMenu();
    void buildArduinoEditMenu();
    void buildArduinoProgramMenu();
    void buildArduinoViewMenu();
    void buildArduinoHelpMenu();
    // Steps of the robot sketch editor.
    void showCircuitSketch(const RobotSketchRequest &sketch);
    void openProjectSketch(const RobotSketchRequest &sketch);
    bool showBoundSketchTab(const RobotSketchRequest &sketch);
    void openSketchWindow(const RobotSketchRequest &request);
    void connectSketchButtons(RobotSketchDialog *sketch, QPushButton *saveButton, QPushButton *portsButton,
                              QPushButton *headerButton);
    // Steps of the Uno robot hosts.
    bool isCurrentUnoHost(const QPointer<QProcess> &guard, int robotId, bool compileOnly) const;
    void connectUnoHost(QProcess *process, int robotId, bool compileOnly, const QJsonObject &start);
    void handleUnoHostMessage(QProcess *process, int robotId, bool compileOnly, const QJsonObject &message);
    void answerUnoFrame(QProcess *process, int robotId, bool compileOnly, const QJsonObject &message);
    void endUnoHost(const QPointer<QProcess> &guard, int robotId, bool compileOnly, bool success);

    Services services;
    Prompts *prompts = nullptr;
    World *world = nullptr;
    ArduinoPageWidgets widgets;
    WindowShell *windowShell = nullptr;
    const ProjectModel *projectModel = nullptr;
    const RunState *runState = nullptr;
    // The 3D page, as the web pages hand it over.
    QPointer<Simulation3DPage> page3D;
    // Whether the 3D page shows the water model over the workspace.
    bool waterPageActive() const;

signals:
    // The 2D run owns its conversation with the page: what the page asks of
    // the run.
    // Text for the run's output.
    void runOutputRequested(const QString &text);
    // The workspace's bars and docks follow the page on show.
    void workspaceUiUpdateRequested();
    // The robot tab follows the field robot's change.
    void robotPanelUpdateRequested();
    // A field robot's record as edited (its pins), applied and marked in the
    // project unless the field refuses it.
    void robotConfigurationRequested(int robotId, const QJsonObject &robot);
    // A just-added robot is moved clear of the others.
    void newRobotPlaceRequested(int robotId);
    // The picker refilled keeping robotId, then robotId picked.
    void robotSelectorRefreshRequested(int robotId);
    void robotPickRequested(int robotId);
    void robotTabRequested();
    void activeRobotSwitchRequested(int robotId);
    // A driving host advanced the World: the run's checks after the tick
    // (restart, relay end, the judge), which may stop the run.
    void advanceCheckRequested();
    // A robot host ended with no host left: the run ends unless its own
    // programs still run.
    void runEndRequested(bool success);
};

} // namespace studio
