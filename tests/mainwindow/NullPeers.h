#pragma once

// Peers for the controller tests: each answers as a window with nothing
// open, nothing to save and nothing running. A test's fake derives from
// the ones it needs and overrides what it scripts or records.

#include "mainwindow/ArduinoPageControl.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/CodeEditing.h"
#include "mainwindow/FieldRunning.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/WindowShell.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

namespace studio {

class NullWindowShell : public WindowShell
{
public:
    void stopAll() override {}
    bool isBusy() const override { return false; }
    void showStatusMessage(const QString &text, int timeoutMs) override { (void)text, (void)timeoutMs; }
    void setStatusText(const QString &text) override { (void)text; }
    void rememberCircuitProjectFile(const QString &path) override { (void)path; }
    void setLightAppearance(bool light) override { (void)light; }
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override { (void)menu, (void)withObjectNames; }
    void scheduleOnboarding() override {}
    void showHelp() override {}
    void showPresentation(int deck, QWidget *parent) override { (void)deck, (void)parent; }
    void showFeedbackDialog() override {}
};

// No tab open: every save done, nothing opened.
class NullCodeEditing : public CodeEditing
{
public:
    void updateCodeActions() override {}
    bool isController3DTabActive() const override { return false; }
    void configureProgramPorts() override {}
    void configurePorts() override {}
    void applyPortMapSelection(const QString &robotId, const QString &selection) override
    {
        (void)robotId, (void)selection;
    }
    bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) override
    {
        (void)tab, (void)asCopy, (void)onlyWhenChanged, (void)copyPath;
        return true;
    }
    bool openSource(const QString &path, const QString &controller) override
    {
        (void)path, (void)controller;
        return false;
    }
    void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                          const QJsonValue &water, const QJsonObject &robot) override
    {
        (void)path, (void)controller, (void)robotId, (void)water, (void)robot;
    }
    void compile() override {}
    void upload() override {}
    void buildAndUpload(bool upload) override { (void)upload; }
    void stopOnDevice() override {}
    QTabWidget *editorTabs() const override { return nullptr; }
    bool &handlingBlocksRequest() override { return ownHandling; }

private:
    bool ownHandling = false;
};

// No project open: nothing to save, nothing opened.
class NullOpenProject : public OpenProject
{
public:
    bool projectOpen() const override { return false; }
    QMap<int, QString> programPaths() const override { return {}; }
    int activeRobotId() const override { return -1; }
    void markProjectModified() override {}
    void bindSketchProgram(int robotId, const QString &path) override { (void)robotId, (void)path; }
    void save() override {}
    bool saveCurrentWorkspace() override { return true; }
    void newProject() override {}
    void createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile,
                            bool standardRobot) override
    {
        (void)controller, (void)kind, (void)spikeProfile, (void)standardRobot;
    }
    void startWithoutProject() override {}
    void openProgramDialog() override {}
    void openProjectDialog() override {}
    bool openProgram(const QString &path) override
    {
        (void)path;
        return false;
    }
    void restoreProgramMemory() override {}
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName) override { (void)parent, (void)objectName; }
};

// No run, no robot picked; every program suits every robot.
class NullFieldRunning : public FieldRunning
{
public:
    void updateWorkspaceUi() override {}
    bool isSimulationRunning() const override { return false; }
    double runSpeed() const override { return 1.0; }
    bool runGoesOnAfterAdvance() override { return isSimulationRunning(); }
    bool runProgramsRunning() const override { return false; }
    void appendRunOutput(const QString &text) override { (void)text; }
    void start2DSimulation() override {}
    void buildFor2D() override {}
    void stopByOperator() override {}
    void stopSimulation() override {}
    QString &pendingVisualAction() override { return ownPendingAction; }
    bool &blocksCompileResuming() override { return ownResuming; }
    bool &addedRobotPreparing() override { return ownPreparing; }
    int pickedRobot() const override { return -1; }
    void pickRobot(int robotId) override { (void)robotId; }
    void refreshRobotSelector(int robotId) override { (void)robotId; }
    void switchActiveRobot(int robotId) override { (void)robotId; }
    int clearNewRobotPlace(int robotId) override { return robotId; }
    void showRobotTab() override {}
    bool applyRobotConfiguration(int robotId, const QJsonObject &robot) override
    {
        (void)robotId, (void)robot;
        return false;
    }
    void updateRobotPanel() override {}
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
    QString currentCodeLanguage() const override { return {}; }
    BlocksEditor *currentQueltaBlocksEditor() const override { return nullptr; }
    QString pythonProgramFileName(const QString &path) const override { return path; }
    QJsonObject readProgramInfo(const QString &path, QString *error) override
    {
        (void)path, (void)error;
        return {};
    }

private:
    QString ownPendingAction;
    bool ownResuming = false;
    bool ownPreparing = false;
};

class NullProgramBuilding : public ProgramBuilding
{
public:
    void assignProgramToRobot(bool to3D) override { (void)to3D; }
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
    void showWaterRobots() override {}
};

// No 3D page.
class NullBlocksEditing : public BlocksEditing
{
public:
    bool isSimulation3DActive() const override { return false; }
    Simulation3DPage *simulation3DPage() const override { return nullptr; }
};

class NullArduinoPageControl : public ArduinoPageControl
{
public:
    void connectSimulation3DPage(Simulation3DPage *page) override { (void)page; }
};

} // namespace studio
