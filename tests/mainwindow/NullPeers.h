/*
 * Lets a controller be built and driven without the real main window, by giving concrete
 * subclasses to the interfaces it talks to. Most overrides drop their arguments and return a
 * constant, so a call leaves no trace unless a derived fake records it. Some pass the call on to a
 * label, stack, tab widget, shell state or project state that a fixture plugs in through a public
 * pointer. Those pointers start null, are not owned here and are tested at every use, so a fixture
 * may set as few as it needs. The classes hold no link to one another, so their answers agree only
 * as far as the constants do.
 */
#pragma once

// Peers for the controller tests: every method answers as a window with
// nothing open, nothing to save and nothing running. A test's fake derives
// from the ones it needs and overrides what it scripts or records.

#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/RunBuildSources.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/DeviceLinking.h"
#include "mainwindow/FieldRunning.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ShellWidgets.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/project/ProjectController.h"

#include <QLabel>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>

namespace studio {

// A shell with nothing running.
class NullWindowShell : public WindowShell
{
public:
    // Does not touch anything, and isBusy() is false before and after, so a controller that stops
    // everything and then asks whether the shell is busy goes straight on.
    void stopAll() override {}
    bool isBusy() const override { return false; }
    // The text goes nowhere, not even to statusView, which setStatusText() alone writes. The casts
    // to void, joined by the comma operator, only mark the parameters as used.
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void clearStatusMessage(const QString &ifShown) override { (void)ifShown; }
    void showProgramUploadedToast() override {}
    void rebuildWelcomePage() override {}
    void showPresentation(int deck, QWidget *parent) override { (void)deck, (void)parent; }
    void saveProgramCopy() override {}
    void saveAsRouted() override {}
    // The status bar's label, when the fixture has one.
    QLabel *statusView = nullptr;
    // The label is borrowed, so it has to outlive this shell or the pointer has to be set back to
    // null before the label goes.
    void setStatusText(const QString &text) override
    {
        if (statusView)
            statusView->setText(text);
    }
    void setModelTimeText(const QString &text) override { (void)text; }
    void showWorkspaceModes(const WorkspaceModeControls &modes) override { (void)modes; }
    // The fixture's central stack and workspace tabs, when it has them.
    QStackedWidget *shownPages = nullptr;
    // Independent of shownPages and of widgets. Only showWorkspaceTab() uses it; the other
    // workspace tab methods go through widgets, so a fixture that watches both kinds of call has
    // to set both pointers.
    QTabWidget *shownTabs = nullptr;
    // The page number is used as the stack's index unchanged. QStackedWidget ignores an index it
    // has no page for, so asking for page 2 of a stack with two pages leaves the current page as
    // it was.
    void showCentralPage(int page) override
    {
        if (shownPages)
            shownPages->setCurrentIndex(page);
    }
    // Choosing a different tab emits QTabWidget's currentChanged, so slots the fixture connected
    // to it run before this call returns.
    void showWorkspaceTab(int tab) override
    {
        if (shownTabs)
            shownTabs->setCurrentIndex(tab);
    }
    void rememberCircuitProjectFile(const QString &path) override { (void)path; }
    void setLightAppearance(bool light) override { (void)light; }
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override { (void)menu, (void)withObjectNames; }
    void scheduleOnboarding() override {}
    void showHelp() override {}
    void showFeedbackDialog() override {}
    void togglePause() override {}
    void fitToScreen() override {}
    void showGraphs() override {}
    void styleSimulationControls(QWidget *container) override { (void)container; }
    // Code under test that goes on to use the runner needs a fake that overrides this, since null
    // is the only answer here.
    PythonRunner *pythonRunner() override { return nullptr; }
    // The fixture's shell widgets, when it has them: the writes go there.
    ShellState *widgets = nullptr;
    // The ShellWidgets is a temporary made around the fixture's ShellState and gone at the end of
    // the statement, so whatever must last between calls has to live in that state. Without
    // widgets the tab is not touched or given a parent, and it stays with the caller.
    void addEditorTab(QWidget *tab, const QString &title) override
    {
        if (widgets)
            ShellWidgets(*widgets).addEditorTab(tab, title);
    }
    // Without widgets the tab is neither detached nor deleted, so a test that passes one in still
    // has to dispose of it.
    void removeEditorTab(QWidget *tab) override
    {
        if (widgets)
            ShellWidgets(*widgets).removeEditorTab(tab);
    }
    void setEditorTabTitle(QWidget *tab, const QString &title) override
    {
        if (widgets)
            ShellWidgets(*widgets).setEditorTabTitle(tab, title);
    }
    void showEditorTab(QWidget *tab) override
    {
        if (widgets)
            ShellWidgets(*widgets).showEditorTab(tab);
    }
    void setWorkspaceTabText(int tab, const QString &text) override
    {
        if (widgets)
            ShellWidgets(*widgets).setWorkspaceTabText(tab, text);
    }
    // Nothing is remembered when widgets is null; a test that wants to check visibility without
    // real widgets has to override this and record the values.
    void setWorkspaceTabVisible(int tab, bool visible) override
    {
        if (widgets)
            ShellWidgets(*widgets).setWorkspaceTabVisible(tab, visible);
    }
    void setWorkspaceTabEnabled(int tab, bool enabled) override
    {
        if (widgets)
            ShellWidgets(*widgets).setWorkspaceTabEnabled(tab, enabled);
    }
    void setWorkspaceTabToolTip(int tab, const QString &toolTip) override
    {
        if (widgets)
            ShellWidgets(*widgets).setWorkspaceTabToolTip(tab, toolTip);
    }
    void showWorkspaceWidget(QWidget *page) override
    {
        if (widgets)
            ShellWidgets(*widgets).showWorkspaceWidget(page);
    }
    void showCentralWidget(QWidget *page) override
    {
        if (widgets)
            ShellWidgets(*widgets).showCentralWidget(page);
    }
    void showCodeView(bool visualEditor) override
    {
        if (widgets)
            ShellWidgets(*widgets).showCodeView(visualEditor);
    }
    // The three flags travel by position, and swapping two of them would still compile, so the
    // order here must stay that of the declaration.
    void showNavigationActions(bool openProgram, bool returnToArduino, bool start2D) override
    {
        if (widgets)
            ShellWidgets(*widgets).showNavigationActions(openProgram, returnToArduino, start2D);
    }
    void showProjectFiles() override
    {
        if (widgets)
            ShellWidgets(*widgets).showProjectFiles();
    }
    void hideProjectFiles() override
    {
        if (widgets)
            ShellWidgets(*widgets).hideProjectFiles();
    }
    void showWorkspaceProjectName(const QString &name) override
    {
        if (widgets)
            ShellWidgets(*widgets).showWorkspaceProjectName(name);
    }
    void applyCodeActions(const CodeActionsPlan &plan) override
    {
        if (widgets)
            ShellWidgets(*widgets).applyCodeActions(plan);
    }
    void addCentralPage(QWidget *page) override
    {
        if (widgets)
            ShellWidgets(*widgets).addCentralPage(page);
    }
    // Goes through widgets and not through shownTabs, so a fixture that sets only shownTabs sees
    // showWorkspaceTab() move its tabs but not this call.
    void showWorkspaceTabQuietly(int tab) override
    {
        if (widgets)
            ShellWidgets(*widgets).showWorkspaceTabQuietly(tab);
    }
};

// A code page without tabs: nothing opens, every save and rewrite is done.
class NullCodeEditing : public CodeEditing
{
public:
    CodeEditor *currentCodeEditor() const override { return nullptr; }
    // False tells the caller that no editor was opened, which agrees with currentCodeEditor()
    // staying null. The path is not looked at, so it need not exist.
    bool openSource(const QString &path, const QString &controller) override
    {
        (void)path, (void)controller;
        return false;
    }
    // Reports success without writing a file or filling copyPath. A caller that asks for a copy
    // and passes an empty string gets true back and the string still empty, so a test that follows
    // the copy has to override this.
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) override
    {
        (void)tab, (void)asCopy, (void)onlyWhenChanged, (void)copyPath;
        return true;
    }
    void closeEditorTabs(bool all) override { (void)all; }
    // True lets the caller carry on as after a successful rewrite; onlyPath is not read and no
    // file changes.
    bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) override
    {
        (void)interactive, (void)onlyPath;
        return true;
    }
    void refreshCommandTree() override {}
    void refreshEditorCommands() override {}
    void addProjectResources() override {}
    void updateRobotMemoryTab() override {}
    bool isController3DTabActive() const override { return false; }
    void configurePorts() override {}
    // NullBlocksEditing answers a method of the same name on its own. A test that scripts a
    // request in progress has to override both if the controller asks both peers.
    bool handlingBlocksRequest() const override { return false; }
    QString currentProgramPath() const override { return {}; }
    void editRobotMemory(const QJsonObject &cells) override { (void)cells; }
    void syncMinimapButton() override {}
    void showProgramBinding(const QString &text, bool memoryVisible) override { (void)text, (void)memoryVisible; }
    QDockWidget *commandsDock() const override { return nullptr; }
    QDockWidget *outputDock() const override { return nullptr; }
};

// The code page's build side with nothing to build: no sources, nothing
// placed.
class NullRunBuildSources : public RunBuildSources
{
public:
    // The list is empty for every id, including ids that no robot has, so the answer cannot be
    // used to tell whether a robot exists.
    QStringList robotBuildSources(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    void prepareBuildManager(int robotId) override { (void)robotId; }
    void resolveBuildDiagnostic(const QString &output) override { (void)output; }
};

// A project where it was left, with no parked documents.
class NullOpenProject : public OpenProject
{
public:
    // The project marked modified in modifies when a test gives one.
    ProjectState *modifies = nullptr;
    // Only ever raises the flag, and repeated calls change nothing more. No method of this class
    // lowers it, so a test that checks for a second change has to clear projectModified itself in
    // between.
    void markProjectModified() override
    {
        if (modifies)
            modifies->projectModified = true;
    }
    void save() override {}
    // True lets a controller go on past its save step, but projectModified keeps its value: after
    // markProjectModified() and this call the flag is still set.
    bool saveCurrentWorkspace() override { return true; }
    void newProject() override {}
    void createDraftProject(Controller controller, ProgramKind kind, const QString &spikeProfile,
                            bool standardRobot) override
    {
        (void)controller, (void)kind, (void)spikeProfile, (void)standardRobot;
    }
    void openProgramDialog() override {}
    void openProjectDialog() override {}
    bool openProgram(const QString &path) override
    {
        (void)path;
        return false;
    }
    void restoreProgramMemory() override {}
    // False means no cached project took over, so the caller follows its path for a robot without
    // one.
    bool activateCachedProjectForRobot(int robotId) override
    {
        (void)robotId;
        return false;
    }
    void syncFolderWorkspaceField() override {}
    void forgetRobot(int robotId) override { (void)robotId; }
    QString projectFilePath() const override { return {}; }
};

// A field without robots and a run that never started; every program
// matches the robot it is asked about.
class NullFieldRunning : public FieldRunning
{
public:
    // Held by value and public, so a test scripts the run by writing its fields directly.
    RunState run;

    // Returns a reference to the member, not a copy: a controller that keeps it sees later changes
    // to run, and must not use it after this object is gone. isRunning() does not look at run and
    // stays false whatever its fields hold.
    const RunState &runState() const override { return run; }
    void buildFor2D() override {}
    ProgramLanguage currentCodeLanguage() const override { return ProgramLanguage::Cpp; }
    // The empty braces make an optional without a value, not a default platform, although
    // currentCodeLanguage() does name a language.
    std::optional<RobotPlatform> currentPlatform() const override { return {}; }
    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        (void)editor;
        return {};
    }
    // An empty object comes back and error is not written, so a caller that judges by the error
    // text finds whatever it put there before.
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }
    bool assignRobotProgram(int robotId, const QString &path) override
    {
        (void)robotId, (void)path;
        return false;
    }
    // Agrees to any pair, independently of the lookups below. For robot 0 and "a.cpp" this is
    // true, while robotProgramPath(0) is empty and robotForProgram("a.cpp") is -1. A test in which
    // the assignment matters has to override the three together.
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        (void)robotId, (void)path;
        return true;
    }
    QString robotProgramPath(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    int robotForProgram(const QString &path) const override
    {
        (void)path;
        return -1;
    }
    void switchActiveRobot(int robotId) override { (void)robotId; }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    void pickRobot(int robotId) override { (void)robotId; }
    bool isRunning() const override { return false; }
    void dropBuildRequests() override {}
    void releaseRunBuild() override {}
    void showRobotProgramPanel() override {}
    void showAddRobotDialog(const QString &controller) override { (void)controller; }
};

// No blocks, flowchart or 3D page on show; every program is made.
class NullBlocksEditing : public BlocksEditing
{
public:
    BlocksEditor *currentQueltaNativeBlocksEditor() const override { return nullptr; }
    BlocksEditor *currentEv3BlocksEditor() const override { return nullptr; }
    BlocksEditor *currentDiagramEditor() const override { return nullptr; }
    std::optional<ProgramLanguage> queltaNativeCodeLanguage() const override { return std::nullopt; }
    bool isSimulation3DActive() const override { return false; }
    void updateDiagramMenu() override {}
    // Both overloads are overridden here. A fake that overrides just one of them hides the other
    // name for calls made through the fake's own type; calls through BlocksEditing still reach
    // both.
    void openBlocks(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    void openBlocks(const QString &path, const QString &controller, bool scene3D) override
    {
        (void)path, (void)controller, (void)scene3D;
    }
    // Succeeds without reading the generated text, so the controller moves on to the step after
    // preparation.
    bool prepareCurrentBlockProgram(const QString &generated) override
    {
        (void)generated;
        return true;
    }
    bool prepareFieldPrograms() override { return true; }
    BlocksEditor *currentQlNativeBlocksEditor() const override { return nullptr; }
    // True with error untouched, in keeping with success; a fake that scripts a failure should
    // return false and fill error itself.
    bool prepareAddedRobotProgram(QString *error, int robotId) override
    {
        (void)error, (void)robotId;
        return true;
    }
    // False says that no compile was started, so nothing will report back later for this action.
    bool requestVisualCompile(const QString &action) override
    {
        (void)action;
        return false;
    }
    void ev3LinkChanged(bool connected, const QString &label) override { (void)connected, (void)label; }
    void queltaLinkChanged(bool connected, const QString &description) override { (void)connected, (void)description; }
    bool handlingBlocksRequest() const override { return false; }
};

// Builds that start nothing.
class NullProgramBuilding : public ProgramBuilding
{
public:
    ProgramLanguage visualUploadLanguage() const override { return ProgramLanguage::Cpp; }
    ProgramLanguage ev3VisualUploadLanguage() const override { return ProgramLanguage::Cpp; }
    void buildVexProgram(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
    void buildT2C(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
    void buildEv3Visual(BlocksEditor *editor) override { (void)editor; }
    void buildEv3Python(const QString &path, const QString &text, bool upload) override
    {
        (void)path, (void)text, (void)upload;
    }
    void buildNxcFor2D(bool upload) override { (void)upload; }
    // False whether or not an upload was asked for, and the source file is not opened.
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) override
    {
        (void)file, (void)baseName, (void)robotId, (void)upload;
        return false;
    }
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name) override { (void)bytecode, (void)name; }
    void show3DModel() override {}
    void assignProgramToRobot(bool to3D) override { (void)to3D; }
    void showVisualUploadMenu() override {}
    // The reply is not written, so the caller reads back the value it passed in; a
    // default-constructed QJsonValue stays null.
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) override
    {
        (void)document, (void)robot, (void)reply;
    }
    void probeVexBrain() override {}
    QString vexDeviceLabel() const override { return {}; }
    QMenu *vexUploadSlotsMenu() override { return nullptr; }
    QMenu *updateEv3VisualUploadLanguages() override { return nullptr; }
    QMenu *updateT2VisualUploadLanguages() override { return nullptr; }
    void show2DSimulation() override {}
    // No file is created at path, and false reports that to the caller.
    bool saveEv3Program(const QByteArray &bytes, const QString &path) override
    {
        (void)bytes, (void)path;
        return false;
    }
};

// Links with no robot connected; a continuation never runs.
class NullDeviceLinking : public DeviceLinking
{
public:
    Ev3Link *ev3LinkObject() const override { return nullptr; }
    // The continuation is dropped, not queued, so work placed inside it does not happen even
    // later. A fake that plays a connected brick has to override this and call it.
    void continueWithEv3(const std::function<void()> &continuation) override { (void)continuation; }
    void updateConnectionControls() override {}
    void connectDevice(bool showDialog) override { (void)showDialog; }
    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code) override
    {
        (void)editor, (void)mode, (void)code;
    }
    void runQueltaProgram() override {}
    void stopQueltaProgram() override {}
    bool isSpikeProject() const override { return false; }
    void playSpikeProgram() override {}
    void stopSpikeProgram() override {}
    void startSpikeProgram(const QString &programPath, const QString &programText, bool play) override
    {
        (void)programPath, (void)programText, (void)play;
    }
    void showQueltaConnectionDialog(bool upload) override { (void)upload; }
    void holdQueltaUpload(const QueltaSendRequest &request) override { (void)request; }
    // The apply callback is not called, so a port setup started from here ends without any robot
    // being changed.
    void configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                          const std::function<bool(const QJsonObject &)> &apply) override
    {
        (void)robot, (void)blocks, (void)code, (void)apply;
    }
    bool queltaSendWaits() const override { return false; }
    bool ev3Connecting() const override { return false; }
    QueltaConnection *queltaConnection() const override { return nullptr; }
    QueltaLinkStatus queltaLinkStatus() const override { return {}; }
    EV3Connection *ev3Connection() const override { return nullptr; }
};

// The circuits page away and idle.
class NullArduinoPageControl : public ArduinoPageControl
{
public:
    bool isBusy() const override { return false; }
    bool isCurrent() const override { return false; }
    void configureCircuitPorts() override {}
    void editUnoRobotPins(int robotId) override { (void)robotId; }
    void showRobotSketchEditor(const QJsonObject &request) override { (void)request; }
    void connectSimulation3DPage(Simulation3DPage *page) override { (void)page; }
    arduino::CircuitWorkspace *circuitWorkspace() const override { return nullptr; }
    arduino::SchematicWorkspace *schematicEditor() const override { return nullptr; }
    QDockWidget *commandsDock() const override { return nullptr; }
    bool waterMode() const override { return false; }
    QString robotSketchDraft() const override { return {}; }
    bool returnPending() const override { return pending; }
    // The parameter hides the member of the same name, so this-> is needed; without it the
    // parameter would be assigned to itself and returnPending() would keep its old answer.
    void setReturnPending(bool pending) override { this->pending = pending; }
    bool hostDrivesWorld() const override { return drives; }
    // Kept until the next call, like the pending flag, and the two do not affect each other:
    // setting drives to true leaves pending as it was.
    void setHostDrivesWorld(bool drives) override { this->drives = drives; }
    void startUnoRobotHost(int robotId, const QString &sketchPath, bool compileOnly) override
    {
        (void)robotId, (void)sketchPath, (void)compileOnly;
    }
    // No program stands for a sketch.
    QString resolveRobotSketch(const QString &programPath, QString *error) override
    {
        (void)programPath, (void)error;
        // An empty path is the refusal; error stays as the caller left it, so the reason cannot be
        // read from it.
        return {};
    }
    void showRobotSchematic(int robotId) override { (void)robotId; }
    void showSchematicEditor(const QString &path) override { (void)path; }
    void openArduinoWorkspace(const QString &path, int flag) override { (void)path, (void)flag; }
    void newArduinoProject(const QString &board) override { (void)board; }
    void updateArduinoUi(bool active) override { (void)active; }
    // Public and false at the start, so a test can set the flag before the controller runs and
    // read it afterwards without going through the interface.
    bool pending = false;
    bool drives = false;
};

} // namespace studio
