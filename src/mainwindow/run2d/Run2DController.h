#pragma once

// studio::Run2DController: the 2D run of the main window. Start and the
// build queue, the launch of the robot programs (processes, Python workers,
// Uno hosts) and their handlers, the clock, pause and Stop, the run's output
// and the task and readings panel. It holds the run's state (RunState),
// answers the others as FieldRunning, and reaches the rest of the window
// only through its peers' interfaces, the shell's services and widgets it
// reads, and the open project's plain state. The others read its state as
// a const RunState and change it through its operations or ask through
// their signals (the project's among them: the run owns that conversation).

#include "core/ProgramLanguage.h"
#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/RunBuildSources.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/DeviceLinking.h"
#include "mainwindow/FieldRunning.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/OutputPane.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ProjectSaving.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/WindowController.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QProcess;
class QVBoxLayout;

namespace studio {

Q_DECLARE_LOGGING_CATEGORY(lcRun2D)

class BlocksEditor;
class CodeEditor;
struct FieldView;
struct WorkspaceVisibility;
struct WorkspaceVisibilityInput;

// The peers the 2D run calls that are made before it.
struct Run2DPeers
{
    WindowShell &window;
    OutputPane &output;
    CodeEditing &code;
    // The code page's side of the run's builds.
    RunBuildSources &buildSources;
    OpenProject &project;
    ProjectSaving &saving;
    ProjectPrograms &programs;
    ShownProgram &shown;
    ArduinoPageControl &arduino;
};

class Run2DController : public QObject, public WindowController, public FieldRunning
{
    Q_OBJECT
public:
    // shell: the window's services, parts and widgets as the shell makes them
    // (read when used, so they may come after this controller); project: the
    // open project's plain state, changed through the project's interfaces; frame: the parent of its questions.
    Run2DController(const ShellState &shell, const ProjectState &project, const Run2DPeers &peers, QWidget *frame,
                    QObject *parent = nullptr);
    ~Run2DController() override;

    // The peers made after this controller, given once they all exist and
    // before any command runs. The builds own their conversation with the
    // run: they call FieldRunning, and the run asks them through
    // controllerImageBuildRequested.
    void connectPeers(BlocksEditing &blocks, DeviceLinking &links);

    // WindowController: ends the robots, the command server's sessions and
    // the program processes of the run. The run holds no unsaved work and
    // never holds a project change back.
    void stop() override;
    bool isBusy() const override { return false; }
    bool mayClose() override { return true; }
    // The run's clock and what it drives (Python workers, sounds, the field).
    void stopClock();

    // The state as the window reads it; the mutable one sets up tests.
    RunState &state() { return run; }
    const RunState &state() const { return run; }
    const RunState &runState() const override { return run; }

    // FieldRunning: the run's flags and the robot picker and tab.
    // Whether the run's program processes or Python workers still run.
    bool runProgramsRunning() const;
    QString pendingVisualAction() const;
    void setPendingVisualAction(const QString &action);
    bool blocksCompileResuming() const;
    void setBlocksCompileResuming(bool resuming);
    bool addedRobotPreparing() const;
    void setAddedRobotPreparing(bool preparing);
    void pickRobot(int robotId) override;
    // The robot tab shown beside the field.
    void showRobotTab();
    bool applyRobotConfiguration(int robotId, const QJsonObject &robot);

    // The run's own steps.
    void appendRunOutput(const QString &text);
    // A running program's printed text: kept for the end of this turn of the
    // event loop, when all of the turn's lines go in at once.
    void appendProgramOutput(const QString &text);
    void flushProgramOutput();
    void showSimulationError(const QString &text);

    // Start, builds and launch.
    void buildFor2D() override;
    void start2DSimulation();
    void failSimulationPreparation(const QString &status, const QString &message, bool toOutput);
    void buildNextSimulationProgram();
    void finishSimulationBuild(bool ok, const QString &executable);
    void launchSimulationPrograms();
    void startProgramProcess(int robotId, const QString &executable, const QElapsedTimer &trace);
    bool anythingRuns() const;
    bool isRunning() const override;
    void dropBuildRequests() override;
    void releaseRunBuild() override;
    // Writes a single-file project archive back; true when there is none.
    bool saveBundleProject();

    // Clock, pause and stop.
    void setSimulationRunning(bool running);
    SimulationTickContext simulationTickContext();
    void simulationTick();
    // The judge ended the attempt at the last advance: the run takes no further step.
    bool taskEndedRun() const;
    // An advance made outside the tick (a driving Uno host) gets the tick's
    // checks after it; false when the run does not go on.
    bool runGoesOnAfterAdvance();
    void stop2DRun();
    void stopSimulation();
    void stopByOperator();
    void finishRunIfDone();
    void refreshTaskPanel();

    // Python robots of a run.
    bool pythonProgramsRunning() const;
    void connectPythonRunner();
    bool startPythonRobot(int robotId, const QString &file, QString *error);
    bool checkPythonForField(const QString &file, QString *error);
    bool buildEv3PythonForField(int robotId, const QString &file, const QString &folder);
    bool buildVexForField(int robotId, const QString &file, const QString &folder);

    // The 2D page: its widgets (into the state) and their connections.
    QWidget *simulationPage();

    // Robots of the field.
    void showAddRobotDialog(const QString &controller) override;
    int addRobot(Controller controller, const QString &chassis, const QString &spikeProfile);
    // Moves a just-added robot off other robots and blocking items; the id back.
    int clearNewRobotPlace(int robotId);
    void removeSelectedRobot();

    // The "Робот" tab.
    QWidget *configurationPage();
    void saveRobotConstruction();
    void openRobotConstruction();
    void updateRobotPanel();
    // 0 opens a program for the chosen robot; 1, 2 and 3 make a text, block
    // or flowchart program for it.
    void createOrOpenRobotProgram(int mode);

    // The robots' program records and the questions asked of them.
    QString robotProgramPath(int robotId) const override;
    int robotForProgram(const QString &path) const override;
    QString robotNameForProgram(const QString &path) const;
    bool robotProgramMatches(int robotId, const QString &path) const override;
    std::optional<RobotPlatform> currentPlatform() const override;
    ProgramLanguage currentCodeLanguage() const override;
    // False when the flowchart on show has no robot to run on (the user is told).
    bool requireDiagramRobot();
    // The active robot and the picker of the field's robots.
    void switchActiveRobot(int robotId) override;
    void refreshRobotSelector(int robotId) override;
    BlocksEditor *currentQueltaBlocksEditor() const;
    QString pythonProgramFileName(const QString &path) const;
    void showRobotProgramPanel() override;

    // A robot's program: a visual program's document, binding after the
    // checks, opening and removing the binding.
    QJsonObject readProgramInfo(const QString &path, QString *error) override;
    bool assignRobotProgram(int robotId, const QString &path) override;
    void openBlocksFile(const QString &path, const QString &controller);
    void openRobotProgram(int robotId);
    void unbindRobotProgram(int robotId);

    // What the workspace shows for the page and tab on show: tabs, bars,
    // docks and the actions by name.
    void updateWorkspaceUi();

    // Start and Stop of the 2D page, the status bar's model time and the
    // first runtime error of a run.
    void updateSimulationButtons();
    void updateModelTimeLabel();
    void showRuntimeError(const QString &text);

    // The robot sets of the field modes, as the project keeps them.
    void rememberRobotSet();
    QJsonObject robotSetsJson() const;
    void restoreRobotSets(const QJsonObject &record);
    void clearModeSets();
    void replaceModeSets(const QMap<QString, QJsonArray> &robots, const QMap<QString, QMap<int, QString>> &programs);
    void keepModeSet(const QString &mode, const QJsonArray &robots, const QMap<int, QString> &programs);
    void showFieldMode(const QString &mode);
    void showRegionsChecked(bool visible);
    void showPickedRobot(int robotId);
    void clearRunViews();
    void setWaterRobot(const QString &profile, const QString &controller);
    // Field commands: the empty field, a new field, opening and saving a
    // field, the personal fields, and task editing.
    void clearField();
    void newField();
    void openFieldDialog();
    void openFieldFile();
    void saveFieldAs();
    void saveFieldToMyFields();
    void saveFieldToPersonal();
    void copyFieldToPersonal();
    void removePersonalField();
    void editTask();
    // The field header: the field list of each mode, its buttons, another
    // variant, the controls written back from the scene, and loading the
    // chosen field with the robots of its mode.
    void refreshFieldPresets();
    void updateFieldPresetButtons();
    void shuffleFieldVariant();
    void syncFieldControls();
    void applyFieldSelection();

    // Which robot a program open in an editor is meant for: the field robot
    // it is bound to, else a profile made from what the program says.
    QJsonObject robotProfileForProgram(QWidget *editor) const override;

signals:
    // The T2 controller image of the run's program, built for the 2D run.
    void controllerImageBuildRequested();
    // The program on show may offer other Compile, Upload and program menu
    // items: the code page sets its actions again.
    void codeActionsChanged();

private:
    // The run's state: this controller is its one writer.
    RunState run;
    const ShellState &shell;
    const ProjectState &project;
    ArduinoPageControl &arduino;
    OutputPane &output;
    ProjectSaving &saving;
    ProjectPrograms &projectPrograms;
    ShownProgram &shownProgram;
    WindowShell &windowShell;
    CodeEditing &codeEditing;
    RunBuildSources &buildSources;
    OpenProject &openProject;
    BlocksEditing *blocksEditing = nullptr;
    DeviceLinking *deviceLinking = nullptr;
    QWidget *frame;

    // Steps of the 2D page.
    QWidget *buildSimulationHeader(QCheckBox **grid, QCheckBox **snap);
    QToolButton *buildSimulationViewOptions(QCheckBox **grid, QCheckBox **snap);
    QWidget *buildSimulationToolPanel(QWidget *page, QButtonGroup **toolButtons);
    QButtonGroup *addToolPalette(QVBoxLayout *layout, QWidget *page);
    void addDrawingHistory(QVBoxLayout *layout);
    QWidget *buildSimulationRunControls();
    QWidget *buildSimulationSidePanel();
    QWidget *buildReadingsTab();
    QWidget *buildSimulationRobotTab();
    QWidget *buildTaskTab();
    void connectFieldViewControls(QCheckBox *grid, QCheckBox *snap);
    void connectSimulationSettings(QButtonGroup *toolButtons);
    void connectSimulationBuilds();
    // Steps of binding a robot's program.
    QString checkRobotProgram(const QJsonObject &robot, const QString &absolute, QJsonObject *devices,
                              QJsonObject *document);
    QString robotSourceText(const QString &absolute, ProgramLanguage defaultLanguage, QString *error);
    void recordRobotProgram(int robotId, const QString &file, const QJsonObject *document);
    void showBoundRobotProgram(int robotId, BlocksEditor *visualEditor);
    // Steps of what the workspace shows.
    WorkspaceVisibilityInput workspaceVisibilityInput(QDockWidget *helpDock) const;
    void showWorkspaceTabs(const WorkspaceVisibility &v, bool water);
    void showWorkspaceBars(const WorkspaceVisibility &v, bool arduinoPage);
    void showWorkspaceDocks(const WorkspaceVisibility &v, QDockWidget *helpDock);
    void showWorkspaceToolBars(const WorkspaceVisibility &v);
    void showWorkspaceActions(const WorkspaceVisibility &v);
    // Steps of a run's start.
    bool visualProgramsGenerated();
    bool relayRobotsHavePrograms(const QJsonObject &scene, const QJsonArray &robots);
    void prepareCompetitionField(const QJsonObject &scene);
    bool queueRobotBuilds(const QJsonArray &robots);
    // What the shared rules read of the run and its peers.
    FieldView fieldView() const;
    // Steps of a new field.
    void startWorkspaceProject();
    void resetFieldControls();
    // Steps of switching the active robot.
    bool secureOutgoingBlocks(int outgoing, BlocksEditor *visualEditor);
    ProgramKind makeRobotActive(int robotId);
    void showActiveRobotBlocks(BlocksEditor *visualEditor, int robotId, const ProgramKind &kind);
    void showEditorConnectionState(BlocksEditor *visualEditor);
    // Steps of the robot tab.
    void showRobotTabButtons(int id, bool uno);
    void showRobotProgramPanel(int id, const QJsonObject &robot, bool uno);
    void showChosenRobotState(int id, const QJsonObject &robot, bool uno);
    void updateDiagramRobots();
    QString createRobotProgramFile(int mode, int id, const QJsonObject &robot, ProgramLanguage language,
                                   const QString &suffix, const QString &filter, const QString &folder);
    // Steps of the task and readings panel.
    void syncRobotMemoryTab(bool quelta);
    void showTaskState(const QJsonObject &scene, const QJsonObject &result, double time);
    void showRunTimes(double time);
    void showReadings(const QJsonObject &telemetry, const QString &platform, const QJsonObject &result);
    void showControllerScreen(int robotId, const QJsonObject &telemetry, const QString &platform);
    // Steps of building the next queued program.
    void clearEditorDiagnostics();
    void continueBuildQueueLater();
    bool buildByRoute(const SimulationBuildEntry &entry, const QJsonObject &robot, const QString &folder);
    void startDesktopBuild(const SimulationBuildEntry &entry, const QJsonObject &robot, const QString &folder);
    QString desktopBuildSource(const QString &programFile, const QString &controller, const QJsonObject &robot,
                               const QString &folder);
    // Steps of launching the built programs.
    bool startBlockedByObstacle();
    void startBuiltPrograms(const QElapsedTimer &trace);
    // Steps of a robot program's process.
    struct ProgramOutput;
    QProcess *newProgramProcess(int robotId, const QString &executable);
    void showProgramProcessOutput(QProcess *process, const QString &prefix, ProgramOutput &output);
    void endProgramProcess(QProcess *process, int robotId, const QString &title, int exitCode);
    void reportProgramExit(int exitCode, bool crashed, const QString &runtimeError);
    void finishProgramProcessRun(const QString &runtimeError);
    void programProcessFailedToStart(QProcess *process, int robotId);
    // After a robot was added.
    void showAddedRobot(int id);
    // Steps of loading the chosen field.
    void loadCatalogField(const QString &id, const QString &modeKey);
    bool hasCustomRobots(const QJsonArray &robots) const;
    void showLoadedCatalogField(const QJsonObject &field);
    void loadPersonalField(const QString &id);

public:
    // The Arduino page's requests (the run owns that conversation).
    // A field robot's record edited on the page: applied, then the project
    // marked and the robot tab refreshed; nothing when the field refuses it.
    void applyEditedRobot(int robotId, const QJsonObject &robot);
    // The last Uno host ended: unless the run's own programs still run, the
    // run stops and the status tells how the sketch ended.
    void endRunAfterUnoHosts(bool success);

    // The web pages' request once the blocks compile is done: the run
    // started (start) or built for 2D, as a resumed request.
    void runAfterBlocksCompile(bool start);

    // The flowchart's robot picked and made the active one.
    void takeDiagramRobot(int robotId);
};

} // namespace studio
