#pragma once

// Hosts for the controller tests: every method answers as a window with
// nothing open, nothing to save and nothing running. A test's fake derives
// from one and overrides what it scripts or records.

#include "mainwindow/arduino/ArduinoPage.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DController.h"

namespace studio {

using NullArduinoPageHost = DetachedArduinoPageHost;

// Every save done.
class NullProjectSaving : public ProjectSaving
{
public:
    bool saveAllPrograms() override { return true; }
    bool saveProject(const QString &path) override
    {
        (void)path;
        return true;
    }
    bool maybeSave() override { return true; }
};

// A project without program records: a program is kept where it is.
class NullProjectPrograms : public ProjectPrograms
{
public:
    QString addProgramToProject(const QString &path) override { return path; }
    QString programController(const QString &path) const override
    {
        (void)path;
        return {};
    }
    void setProgramController(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const override
    {
        (void)path;
        return fallback;
    }
    void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) override
    {
        (void)path, (void)cells, (void)persist;
    }
    void captureFolderWorkspace() override {}
    void refreshFiles() override {}
};

// No program on show, the text editor's page.
class NullShownProgram : public ShownProgram
{
public:
    QString editorProgramPath() const override { return {}; }
    bool isVisualEditorActive() const override { return false; }
    void showCodeWorkspace(bool visual) override { (void)visual; }
    void updateWorkspaceModeControls() override {}
};

class NullBlocksPagesHost : public BlocksPagesHost, public NullProjectPrograms, public NullShownProgram
{
public:
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void setLightAppearance(bool light) override { (void)light; }
    void updateCodeActions() override {}
    void updateWorkspaceUi() override {}
    void scheduleOnboarding() override {}
    bool isController3DTabActive() const override { return false; }
    BlocksEditor *currentQueltaBlocksEditor() const override { return nullptr; }
    QString currentCodeLanguage() const override { return {}; }
    QString pythonProgramFileName(const QString &path) const override { return path; }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }
    void configureProgramPorts() override {}
    void configurePorts() override {}
    void applyPortMapSelection(const QString &robotId, const QString &selection) override
    {
        (void)robotId, (void)selection;
    }
    int robotForProgram(const QString &path) const override
    {
        (void)path;
        return -1;
    }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        (void)robotId, (void)path;
        return true;
    }
    void assignProgramToRobot(bool to3D) override { (void)to3D; }
    void save() override {}
    bool saveCurrentWorkspace() override { return true; }
    bool saveProgramTab(QWidget *tab, bool asCopy) override
    {
        (void)tab, (void)asCopy;
        return true;
    }
    void newProject() override {}
    void openProgramDialog() override {}
    void openProjectDialog() override {}
    bool openProgram(const QString &path) override
    {
        (void)path;
        return false;
    }
    void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                            bool standardRobot) override
    {
        (void)controller, (void)kind, (void)spikeProfile, (void)standardRobot;
    }
    void restoreProgramMemory() override {}
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot) override
    {
        (void)path, (void)controller, (void)robotId, (void)water, (void)robot;
    }
    void compile() override {}
    void upload() override {}
    void buildAndUpload(bool upload) override { (void)upload; }
    void buildVexProgram(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
    void buildT2C(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
    void buildEv3Visual(BlocksEditor *editor) override { (void)editor; }
    QString ev3VisualUploadLanguage() const override { return {}; }
    QString visualUploadLanguage() const override { return {}; }
    void showVisualUploadMenu() override {}
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) override
    {
        (void)document, (void)robot, (void)reply;
    }
    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &source) override
    {
        (void)editor, (void)mode, (void)source;
    }
    void runQueltaProgram() override {}
    void connectDevice() override {}
    bool isSpikeProject() const override { return false; }
    void playSpikeProgram() override {}
    void stopOnDevice() override {}
    void start2DSimulation() override {}
    void buildFor2D() override {}
    void stopByOperator() override {}
    void stopSimulation() override {}
    QString &pendingAction() override { return ownPendingAction; }
    bool &resumingAfterBlocksCompile() override { return ownResuming; }
    bool &addedRobotPreparationRunning() override { return ownPreparing; }
    bool &handlingBlocksRequest() override { return ownHandling; }
    void connectArduinoToSimulation3DPage(Simulation3DPage *page) override { (void)page; }

private:
    QString ownPendingAction;
    bool ownResuming = false;
    bool ownPreparing = false;
    bool ownHandling = false;
};

class NullCodeWorkspaceHost : public CodeWorkspaceHost,
                              public NullProjectSaving,
                              public NullProjectPrograms,
                              public NullShownProgram
{
public:
    Run2DController *run2D() const override { return nullptr; }
    ArduinoPage *arduinoPage() const override { return nullptr; }
    bool isBusy() const override { return false; }
    void updateSimulationButtons() override {}
    void clearStatusMessage(const QString &ifShown) override { (void)ifShown; }
    void updateDiagramMenu() override {}
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void showProgramUploadedToast() override {}
    void updateConnectionControls() override {}
    void updateWorkspaceUi() override {}
    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        (void)editor;
        return {};
    }
    BlocksEditor *currentQueltaNativeBlocksEditor() const override { return nullptr; }
    BlocksEditor *currentEv3BlocksEditor() const override { return nullptr; }
    BlocksEditor *currentQueltaBlocksEditor() const override { return nullptr; }
    BlocksEditor *currentDiagramEditor() const override { return nullptr; }
    QString currentCodeLanguage() const override { return {}; }
    QString currentPlatform() const override { return {}; }
    bool requireDiagramRobot() override { return true; }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        (void)robotId, (void)path;
        return true;
    }
    bool prepareFieldPrograms() override { return true; }
    int robotForProgram(const QString &path) const override
    {
        (void)path;
        return -1;
    }
    QString pythonProgramFileName(const QString &path) const override { return path; }
    void openBlocks(const QString &path, const QString &controller, bool scene3D) override
    {
        (void)path, (void)controller, (void)scene3D;
    }
    QString visualUploadLanguage() const override { return {}; }
    QString ev3VisualUploadLanguage() const override { return {}; }
    void buildVexProgram(bool upload) override { (void)upload; }
    void buildT2C(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
    void buildEv3Visual(BlocksEditor *editor) override { (void)editor; }
    void buildEv3Python(const QString &sourcePath, bool upload) override { (void)sourcePath, (void)upload; }
    void buildNxcFor2D(bool upload) override { (void)upload; }
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) override
    {
        (void)file, (void)baseName, (void)robotId, (void)upload;
        return false;
    }
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name) override { (void)bytecode, (void)name; }
    bool relocateProject(bool mayAsk) override
    {
        (void)mayAsk;
        return true;
    }
    bool isFolderWorkspaceOpen() const override { return false; }
    QWidget *findCachedProgramTab(const QString &path) override
    {
        (void)path;
        return nullptr;
    }
    QString robotProgramPath(int robotId) const override
    {
        (void)robotId;
        return {};
    }
};

class NullProjectHost : public ProjectHost
{
public:
    void stopAll() override {}
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void rebuildWelcomePage() override {}
    void updateWorkspaceUi() override {}
    void updateCodeActions() override {}
    void showPresentation(int deck, QWidget *parent) override { (void)deck, (void)parent; }
    bool confirmSaveAllOnClose() override { return true; }
    void closeEditorTabs(bool all) override { (void)all; }
    bool openSource(const QString &path, const QString &controller) override
    {
        (void)path, (void)controller;
        return false;
    }
    void openBlocksFile(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) override
    {
        (void)tab, (void)asCopy, (void)onlyWhenChanged, (void)copyPath;
        return true;
    }
    bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) override
    {
        (void)interactive, (void)onlyPath;
        return true;
    }
    bool prepareCurrentBlockProgram(const QString &generated) override
    {
        (void)generated;
        return true;
    }
    CodeEditor *currentCodeEditor() const override { return nullptr; }
    QString currentCodeLanguage() const override { return {}; }
    QString currentPlatform() const override { return {}; }
    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        (void)editor;
        return {};
    }
    void refreshCommandTree() override {}
    void refreshEditorCommands() override {}
    void addProjectResources() override {}
    void saveProgramCopy() override {}
    void saveAs() override {}
    bool isSimulation3DActive() const override { return false; }
    int addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile) override
    {
        (void)controller, (void)chassis, (void)spikeProfile;
        return -1;
    }
    bool assignRobotProgram(int robotId, const QString &path) override
    {
        (void)robotId, (void)path;
        return false;
    }
    void openRobotProgram(int robotId) override { (void)robotId; }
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
    QString robotNameForProgram(const QString &path) const override
    {
        (void)path;
        return {};
    }
    QJsonObject robotSetsJson() const override { return {}; }
    void restoreRobotSets(const QJsonObject &sets) override { (void)sets; }
    void switchActiveRobot(int robotId) override { (void)robotId; }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    void refreshFieldPresets() override {}
    void syncFieldControls() override {}
    void updateRobotMemoryTab() override {}
    void showWaterRobots() override {}
    void show3DModel() override {}
    bool isBusy() const override { return false; }
    void rememberRobotSet() override {}
    void refreshTaskPanel() override {}
};

class NullOutputPane : public OutputPane
{
public:
    void appendOutput(const QString &text) override { (void)text; }
    void scheduleOutputEnd() override {}
};

} // namespace studio
