#pragma once

// Peers for the controller tests: each answers as a window with nothing
// open, nothing on show and nothing running. A test's fake derives from the
// ones its controller is given and overrides what it scripts or records.

#include "mainwindow/BlocksEditing.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/FieldRunning.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/WindowShell.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace studio {

// Nothing runs; every request of the shell is done with.
class NullWindowShell : public WindowShell
{
public:
    void stopAll() override {}
    bool isBusy() const override { return false; }
    void togglePause() override {}
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void showProgramUploadedToast() override {}
    void fitToScreen() override {}
    void scheduleOnboarding() override {}
    void showGraphs() override {}
    void styleSimulationControls(QWidget *container) override { (void)container; }
};

// No program tab open; nothing to upload or save.
class NullCodeEditing : public CodeEditing
{
public:
    void updateCodeActions() override {}
    QString currentProgramPath() const override { return {}; }
    CodeEditor *currentCodeEditor() const override { return nullptr; }
    bool isController3DTabActive() const override { return false; }
    bool openSource(const QString &path, const QString &controller) override
    {
        (void)path, (void)controller;
        return false;
    }
    void closeEditorTabs(bool all) override { (void)all; }
    bool updateEditorDeviceHeaders(bool interactive, const QString &onlyPath) override
    {
        (void)interactive, (void)onlyPath;
        return true;
    }
    bool isHandlingBlocksRequest() const override { return false; }
    void refreshEditorCommands() override {}
    void refreshCommandTree() override {}
    void configurePorts() override {}
    void updateRobotMemoryTab() override {}
    void editRobotMemory(const QJsonObject &cells) override { (void)cells; }
    QStringList robotBuildSources(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    QJsonObject robotDeviceConfiguration(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    void prepareBuildManager(int robotId) override { (void)robotId; }
    void resolveBuildDiagnostic(const QString &output) override { (void)output; }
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
    void setPendingUpload(const QString &name, bool upload) override { (void)name, (void)upload; }
    void setPendingLauncherProject(const QString &name) override { (void)name; }
    void dropPendingUpload() override {}
};

// No blocks, flowchart or 3D page on show; every generated program ready.
class NullBlocksEditing : public BlocksEditing
{
public:
    bool isSimulation3DActive() const override { return false; }
    BlocksEditor *currentDiagramEditor() const override { return nullptr; }
    BlocksEditor *currentEv3BlocksEditor() const override { return nullptr; }
    BlocksEditor *currentQlNativeBlocksEditor() const override { return nullptr; }
    void openBlocks(const QString &path, const QString &controller) override { (void)path, (void)controller; }
    void updateDiagramMenu() override {}
    bool prepareCurrentBlockProgram(const QString &generated) override
    {
        (void)generated;
        return true;
    }
    bool prepareFieldPrograms() override { return true; }
    bool prepareAddedRobotProgram(QString *error, int robotId) override
    {
        (void)error, (void)robotId;
        return true;
    }
};

// A project without files or parked projects.
class NullOpenProject : public OpenProject
{
public:
    bool activateCachedProjectForRobot(int robotId) override
    {
        (void)robotId;
        return false;
    }
    void syncFolderWorkspaceField() override {}
    void restoreProgramMemory() override {}
    void markProjectModified() override {}
    void forgetRobot(int robotId) override { (void)robotId; }
    QString projectFilePath() const override { return {}; }
    QString folderProjectController() const override { return {}; }
    QJsonObject blockDocument(int robotId) const override
    {
        (void)robotId;
        return {};
    }
    void setBlockDocument(int robotId, const QJsonObject &document) override { (void)robotId, (void)document; }
};

// No run and no robot bound to a program; every program fits its robot.
class NullFieldRunning : public FieldRunning
{
public:
    bool isRunning() const override { return false; }
    void buildFor2D() override {}
    void dropBuildRequests() override {}
    void releaseRunBuild() override {}
    QString currentCodeLanguage() const override { return {}; }
    QJsonObject robotProfileForProgram(QWidget *editor) const override
    {
        (void)editor;
        return {};
    }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }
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
    bool assignRobotProgram(int robotId, const QString &path) override
    {
        (void)robotId, (void)path;
        return false;
    }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    void switchActiveRobot(int robotId) override { (void)robotId; }
    void pickRobot(int robotId) override { (void)robotId; }
    void showRobotProgramPanel() override {}
    void showAddRobotDialog(const QString &controller) override { (void)controller; }
};

// No build starts.
class NullProgramBuilding : public ProgramBuilding
{
public:
    void buildT2C(bool upload, BlocksEditor *editor) override { (void)upload, (void)editor; }
};

} // namespace studio
