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
#include "NullPeers.h"

namespace studio {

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

// The peers of an Arduino page a test makes but does not drive.
struct NullArduinoPagePeers
{
    NullWindowShell window;
    NullCodeEditing code;
    NullOpenProject project;
    NullProjectSaving saving;
    NullProjectPrograms programs;
    NullFieldRunning field;
    NullProgramBuilding builds;
    NullBlocksEditing blocks;

    ArduinoPagePeers peers() { return ArduinoPagePeers{project, saving, programs, field, builds, blocks}; }
};

class NullBuildHost : public BuildHost, public NullProjectSaving, public NullProjectPrograms, public NullShownProgram
{
public:
    bool isBusy() const override { return false; }
    void stopAll() override {}
    void showStatusMessage(const QString &text, int ms) override { (void)text, (void)ms; }
    void updateCodeActions() override {}
    void updateConnectionControls() override {}
    void showProgramUploadedToast() override {}
    CodeEditor *currentCodeEditor() const override { return nullptr; }
    ProgramLanguage currentCodeLanguage() const override { return {}; }
    BlocksEditor *currentEv3BlocksEditor() const override { return nullptr; }
    BlocksEditor *currentQlNativeBlocksEditor() const override { return nullptr; }
    BlocksEditor *currentDiagramEditor() const override { return nullptr; }
    bool isController3DTabActive() const override { return false; }
    bool isSimulation3DActive() const override { return false; }
    QJsonObject robotProfileForProgram(QWidget *tab) const override
    {
        (void)tab;
        return {};
    }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }
    QJsonObject robotDeviceConfiguration(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    bool prepareUploadFile(QString *path, QString *source) override
    {
        (void)path, (void)source;
        return false;
    }
    bool saveEv3Program(const QByteArray &bytes, const QString &path) override
    {
        (void)bytes, (void)path;
        return false;
    }
    void prepareBuildManager(int robotId) override { (void)robotId; }
    void setPendingUpload(const QString &name, bool upload) override { (void)name, (void)upload; }
    void setPendingLauncherProject(const QString &name) override { (void)name; }
    void dropBuildRequests() override {}
    void releaseRunBuild() override {}
    QString projectFilePath() const override { return {}; }
    QString folderProjectController() const override { return {}; }
    int robotForProgram(const QString &path) const override
    {
        (void)path;
        return -1;
    }
    QString robotProgramPath(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        (void)robotId, (void)path;
        return true;
    }
    QJsonObject blockDocument(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    void setBlockDocument(int robotId, const QJsonObject &document) override { (void)robotId, (void)document; }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    void switchActiveRobot(int robotId) override { (void)robotId; }
    bool assignRobotProgram(int robotId, const QString &path) override
    {
        (void)robotId, (void)path;
        return false;
    }
    void showAddRobotDialog(const QString &controller) override { (void)controller; }
};

class NullRun2DHost : public Run2DHost, public NullProjectSaving, public NullProjectPrograms, public NullShownProgram
{
public:
    void stopAll() override {}
    bool isBusy() const override { return false; }
    void updateCodeActions() override {}
    void togglePause() override {}
    bool isSimulation3DActive() const override { return false; }
    bool robotProgramMatches(int robotId, const QString &path) const override
    {
        (void)robotId, (void)path;
        return true;
    }
    QString currentProgramPath() const override { return {}; }
    CodeEditor *currentCodeEditor() const override { return nullptr; }
    void openSource(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    bool prepareCurrentBlockProgram(const QString &code) override
    {
        (void)code;
        return true;
    }
    bool activateCachedProjectForRobot(int robotId) override
    {
        (void)robotId;
        return false;
    }
    void fitToScreen() override {}
    void scheduleOnboarding() override {}
    void updateDiagramMenu() override {}
    void openBlocks(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    void syncFolderWorkspaceField() override {}
    void closeEditorTabs(bool all) override { (void)all; }
    void updateEditorDeviceHeaders() override {}
    bool handlingBlocksRequest() const override { return false; }
    void updateRobotMemoryTab() override {}
    bool prepareFieldPrograms() override { return true; }
    bool prepareAddedRobotProgram(QString *error, int robotId) override
    {
        (void)error, (void)robotId;
        return true;
    }
    void restoreProgramMemory() override {}
    void buildControllerImage() override {}
    QStringList robotBuildSources(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    void prepareBuildManager(int robotId) override { (void)robotId; }
    void resolveBuildDiagnostic(const QString &output) override { (void)output; }
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void showGraphs() override {}
    void styleSimulationControls(QWidget *container) override { (void)container; }
    void editRobotMemory(const QJsonObject &cells) override { (void)cells; }
    void markProjectModified() override {}
    void forgetRobot(int robotId) override { (void)robotId; }
    QString robotProgramPath(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    BlocksEditor *currentDiagramEditor() const override { return nullptr; }
    bool isController3DTabActive() const override { return false; }
    void configurePorts() override {}
    void refreshEditorCommands() override {}
    void refreshCommandTree() override {}
};

class NullOutputPane : public OutputPane
{
public:
    void appendOutput(const QString &text) override { (void)text; }
    void scheduleOutputEnd() override {}
};

} // namespace studio
