#pragma once

// studio::ArduinoPage: the Arduino concern of the main window. The circuit
// page with its five menus, guarded shortcuts and command dock, robot
// sketches on the field and in the 3D model, the robot sketch editor, the
// schematic pages, the Uno pins of field robots and the Uno robot hosts of
// the 2D run. It reaches the rest of the window only through
// ArduinoPageHost and the widgets it is given.

#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/arduino/ArduinoState.h"
#include "world/Services.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class QDockWidget;
class QMainWindow;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace studio {

class Prompts;
class Simulation3DPage;
class World;

namespace arduino {
class SchematicDocument;
}

// What the Arduino page asks of the rest of the window; every answer is the
// window's own (no defaults, so a call nobody answers does not build).
class ArduinoPageHost
{
public:
    virtual ~ArduinoPageHost() = default;

    // The shell.
    virtual void stopAll() = 0;
    // Whether anything of the window runs (builds, links, hosts).
    virtual bool isBusy() const = 0;
    // The open project's unsaved-work question; false keeps it open.
    virtual bool maybeSave() = 0;
    // A new circuit project leaves the open project behind: the window
    // holds no project, its field, runs and views start empty.
    virtual void startWithoutProject() = 0;
    virtual void updateWorkspaceUi() = 0;
    virtual void updateCodeActions() = 0;
    virtual void setLightAppearance(bool light) = 0;
    virtual void rememberCircuitProjectFile(const QString &path) = 0;
    virtual void addRecentProjectsMenu(QMenu *parent, const QString &objectName) = 0;
    virtual void addInterfaceMenus(QMenu *menu, bool withObjectNames) = 0;
    virtual void configureProgramPorts() = 0;
    virtual void showHelp() = 0;
    virtual void showPresentation(int deck, QWidget *parent) = 0;
    virtual void showFeedbackDialog() = 0;

    // The 2D run.
    virtual bool simulationRunning() const = 0;
    virtual double simulationSpeed() const = 0;
    // After a host's own advance of the World: the tick's checks (restart,
    // relay end, the judge); false when the run does not go on.
    virtual bool runGoesOnAfterAdvance() = 0;
    // Whether the run's program processes or Python workers still run.
    virtual bool runProgramsRunning() const = 0;
    virtual void appendRunOutput(const QString &text) = 0;
    // The run's status line.
    virtual void setRunStatus(const QString &text) = 0;

    // The 2D and 3D workspace.
    virtual bool isSimulation3DActive() const = 0;
    virtual void showWaterRobots() = 0;
    virtual Simulation3DPage *simulation3DPage() const = 0;
    // The robot the 2D page's picker shows, or -1; and choosing one there.
    virtual int pickedRobot() const = 0;
    virtual void pickRobot(int robotId) = 0;
    virtual void refreshRobotSelector(int robotId) = 0;
    // Moves a just-added robot clear of the others; its id, or -1 when no place is free.
    virtual int clearNewRobotPlace(int robotId) = 0;
    // The robot tab shown beside the field.
    virtual void showRobotTab() = 0;
    // The field editor's change of one robot; false when it is refused.
    virtual bool applyRobotConfiguration(int robotId, const QJsonObject &robot) = 0;
    virtual void updateRobotPanel() = 0;

    // The open project.
    // A project or a folder workspace is open.
    virtual bool projectOpen() const = 0;
    virtual QMap<int, QString> programPaths() const = 0;
    virtual int activeRobotId() const = 0;
    // Makes the sketch at path the robot's program, the robot active and the project modified.
    virtual void bindSketchProgram(int robotId, const QString &path) = 0;
    virtual void markProjectModified() = 0;
    virtual void setProgramController(const QString &path, const QString &controller) = 0;
    virtual void openSource(const QString &path, const QString &controller) = 0;
    virtual QTabWidget *editorTabs() const = 0;
};

// The host of a page whose window is gone, and of tests: nothing open,
// nothing running, nothing to save.
class DetachedArduinoPageHost : public ArduinoPageHost
{
public:
    void stopAll() override {}
    bool isBusy() const override { return false; }
    bool maybeSave() override { return true; }
    void startWithoutProject() override {}
    void updateWorkspaceUi() override {}
    void updateCodeActions() override {}
    void setLightAppearance(bool light) override { (void)light; }
    void rememberCircuitProjectFile(const QString &path) override { (void)path; }
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName) override { (void)parent, (void)objectName; }
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override { (void)menu, (void)withObjectNames; }
    void configureProgramPorts() override {}
    void showHelp() override {}
    void showPresentation(int deck, QWidget *parent) override { (void)deck, (void)parent; }
    void showFeedbackDialog() override {}
    bool simulationRunning() const override { return false; }
    double simulationSpeed() const override { return 1.0; }
    bool runGoesOnAfterAdvance() override { return simulationRunning(); }
    bool runProgramsRunning() const override { return false; }
    void appendRunOutput(const QString &text) override { (void)text; }
    void setRunStatus(const QString &text) override { (void)text; }
    bool isSimulation3DActive() const override { return false; }
    void showWaterRobots() override {}
    Simulation3DPage *simulation3DPage() const override { return nullptr; }
    int pickedRobot() const override { return -1; }
    void pickRobot(int robotId) override { (void)robotId; }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    int clearNewRobotPlace(int robotId) override { return robotId; }
    void showRobotTab() override {}
    bool applyRobotConfiguration(int robotId, const QJsonObject &robot) override
    {
        (void)robotId, (void)robot;
        return false;
    }
    void updateRobotPanel() override {}
    bool projectOpen() const override { return false; }
    QMap<int, QString> programPaths() const override { return {}; }
    int activeRobotId() const override { return -1; }
    void bindSketchProgram(int robotId, const QString &path) override { (void)robotId, (void)path; }
    void markProjectModified() override {}
    void setProgramController(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    void openSource(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    QTabWidget *editorTabs() const override { return nullptr; }
};

// The window's frame and pages the Arduino page lives in, with the indices
// of the central stack and the workspace tabs it switches to.
struct ArduinoPageWidgets
{
    QMainWindow *frame = nullptr; // menus, docks, dialogs' parent, title
    QStackedWidget *centralStack = nullptr;
    QTabWidget *workspaceTabs = nullptr;
    int homePage = 0;
    int workspacePage = 1;
    int codeTab = 0;
    int simulation2DTab = 1;
    int simulation3DTab = 2;
};

class ArduinoPage : public QObject, public WindowController, public ArduinoPageControl, private ArduinoState
{
    Q_OBJECT
public:
    ArduinoPage(const Services &services, World *world, const ArduinoPageWidgets &widgets, ArduinoPageHost *host,
                QObject *parent = nullptr);
    ~ArduinoPage() override;

    // WindowController: stops the page's own run and the Uno hosts; busy
    // while a Uno robot host runs; asks about the circuit project, the
    // schematic editor's file and the open sketch windows.
    void stop() override;
    bool isBusy() const override;
    bool mayClose() override;

    // The state, for tests and probes.
    ArduinoState &state() { return *this; }
    const ArduinoState &state() const { return *this; }

    // What the window reads of the page.
    arduino::CircuitWorkspace *circuitWorkspace() const { return arduinoWorkspace; }
    arduino::SchematicWorkspace *schematicEditor() const { return schematicEditorPage; }
    QDockWidget *commandsDock() const { return arduinoCommandsDock; }
    bool waterMode() const { return arduinoWaterMode; }
    // Whether the circuit page is the central stack's current page.
    bool isCurrent() const override;
    // The circuit page's unsaved project saved as the draft of a robot sketch.
    QString robotSketchDraft() const { return robotSketchDraftPath; }
    bool returnPending() const { return returnToArduinoPending; }
    void setReturnPending(bool pending) { returnToArduinoPending = pending; }
    // Whether the single Uno host of the run drives the World's clock; set
    // at a run's start, which also starts the hosts' clocks from nothing.
    bool hostDrivesWorld() const { return unoHostDrivesWorld; }
    void setHostDrivesWorld(bool drives);
    // The central stack and the workspace tabs, once the window has made them.
    void setPages(QStackedWidget *centralStack, QTabWidget *workspaceTabs);

    // The circuit page's ports: the 3D robot's sketch, an Uno field robot's pins or the board's own.
    void configureCircuitPorts() override;
    // The 3D page's Arduino requests: sketch editor, schematics, pins, header, sketch resolution.
    void connectSimulation3DPage(Simulation3DPage *page);

    void bindRobotSketch(int robotId, const QString &path, bool openEditor);
    void configureCircuitBoard();
    void createRobotSketchProject(bool to3D);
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
    void newArduinoProject(const QString &board);
    // Switches to the Arduino circuits page, opening the circuit project at path.
    void openArduinoWorkspace(const QString &path, int flag);
    void pauseUnoRobotHosts(bool paused);
    void placeRobotSketch(const QString &path, bool to3D, const QJsonObject &pins);
    void rebuildArduinoCommandTree();
    QString resolveRobotSketch(const QString &programPath, QString *error);
    void returnToArduino();
    int robotForCircuit(const QString &path) const;
    int robotForSketch(const QString &path) const;
    void setArduinoUiActive(bool active);
    void showArduinoPortsDialog();
    void showArduinoWorkspace(const QString &path, bool waterRobot, const QString &board = QString());
    void showLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key);
    void showRobotSchematic(int robotId);
    void showRobotSketchEditor(const QJsonObject &request) override;
    void showRobotWiringSchematic(int robotId);
    void showSchematicEditor(const QString &path);
    void startUnoRobotHost(int robotId, const QString &sketchPath, bool compileOnly);
    void stopUnoRobotHosts();
    void updateArduinoActions();
    void updateArduinoUi(bool active);
    void updateLinkedSchematic(const arduino::SchematicDocument &schematic, const QString &key);
    // Waits for the Arduino robot host processes within one shared budget,
    // killing the rest; returns how many were killed.
    int endRuntimeProcesses(int budgetMs);
    // Before the window's destruction: what the window's objects and the host
    // processes signal from then on reaches the page no more, and the page
    // asks nothing more of the window.
    void detachFromWindow();

private:
    void buildArduinoMenus();
    void installArduinoCommandDock();
    void setWindowTitle(const QString &title);

    Services services;
    Prompts *prompts = nullptr;
    World *world = nullptr;
    ArduinoPageWidgets widgets;
    ArduinoPageHost *host = nullptr;
};

} // namespace studio
