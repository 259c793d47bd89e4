#pragma once

// studio::BuildController: the builds of the main window for the bricks and
// controllers: the EV3 bytecode, Python and block builds, the T2/W2/T3 C and
// C++ build, the VEX IQ scripts (build, upload, probe, export, slots), the
// NXC build of the NXT, the block-upload language menus, and handing the
// program being edited to a robot of the 2D field or the 3D page. It holds
// the builds' own state (BuildState) and reaches the rest of the window only
// through BuildHost, the shell's services and widgets it reads, the project
// model and the controllers it calls.

#include "mainwindow/WindowController.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QMenu;
class QProcess;
class QWidget;

namespace studio {

class ArduinoPage;
class BlocksEditor;
class CodeEditor;
class DeviceLinks;
class ProjectModel;
class Prompts;
class Run2DController;
struct ShellState;

// What the builds ask of the rest of the window. The defaults answer as a
// window with nothing open, nothing to save and nothing running.
class BuildHost
{
public:
    virtual ~BuildHost() = default;

    // The shell.
    virtual bool isBusy() const { return false; }
    virtual void stopAll() {}
    virtual void appendOutput(const QString &text) { (void)text; }
    virtual void showStatusMessage(const QString &text, int ms) { (void)text, (void)ms; }
    virtual void updateCodeActions() {}
    virtual void updateConnectionControls() {}
    virtual void showProgramUploadedToast() {}
    virtual void updateWorkspaceModeControls() {}

    // The program tabs.
    virtual CodeEditor *currentCodeEditor() const { return nullptr; }
    virtual QString currentCodeLanguage() const { return {}; }
    virtual BlocksEditor *currentEv3BlocksEditor() const { return nullptr; }
    virtual BlocksEditor *currentQlNativeBlocksEditor() const { return nullptr; }
    virtual BlocksEditor *currentDiagramEditor() const { return nullptr; }
    virtual bool isVisualEditorActive() const { return false; }
    virtual bool isController3DTabActive() const { return false; }
    virtual bool isSimulation3DActive() const { return false; }
    virtual QString editorProgramPath() const { return {}; }
    virtual QJsonObject robotProfileForProgram(QWidget *tab) const
    {
        (void)tab;
        return {};
    }
    virtual QJsonObject readProgramInfo(const QString &path, QString *error)
    {
        (void)path, (void)error;
        return {};
    }

    // The code commands' side of a build: the file to upload, the image
    // saved, the build manager prepared, the upload waiting for the build.
    virtual QJsonObject robotDeviceConfiguration(int robotId) const
    {
        (void)robotId;
        return {};
    }
    virtual bool prepareUploadFile(QString *path, QString *source)
    {
        (void)path, (void)source;
        return false;
    }
    virtual bool saveEv3Program(const QByteArray &bytes, const QString &path)
    {
        (void)bytes, (void)path;
        return false;
    }
    virtual void prepareBuildManager(int robotId) { (void)robotId; }
    virtual void setPendingUpload(const QString &name, bool upload) { (void)name, (void)upload; }
    virtual void setPendingLauncherProject(const QString &name) { (void)name; }
    // Stop: the requests waiting for a build are dropped before the build
    // manager is cancelled, and the 2D run's build is let go after it.
    virtual void dropBuildRequests() {}
    virtual void releaseRunBuild() {}

    // The project.
    virtual bool saveAllPrograms() { return true; }
    virtual QString projectFilePath() const { return {}; }
    virtual QString folderProjectController() const { return {}; }
    virtual QString programController(const QString &path) const
    {
        (void)path;
        return {};
    }
    virtual void setProgramController(const QString &path, const QString &controller) { (void)path, (void)controller; }
    virtual int robotForProgram(const QString &path) const
    {
        (void)path;
        return -1;
    }
    virtual QString robotProgramPath(int robotId) const
    {
        (void)robotId;
        return {};
    }
    virtual bool robotProgramMatches(int robotId, const QString &path) const
    {
        (void)robotId, (void)path;
        return true;
    }
    virtual QJsonObject blockDocument(int robotId) const
    {
        (void)robotId;
        return {};
    }
    // A robot's block document changed: kept, its program rebuilt on the next run.
    virtual void setBlockDocument(int robotId, const QJsonObject &document) { (void)robotId, (void)document; }

    // The 2D field's robots.
    virtual void refreshRobotSelector(int robotId) { (void)robotId; }
    virtual void switchActiveRobot(int robotId) { (void)robotId; }
    virtual bool assignRobotProgram(int robotId, const QString &path)
    {
        (void)robotId, (void)path;
        return false;
    }
    virtual void showAddRobotDialog(const QString &controller) { (void)controller; }
};

// The builds' own state.
struct BuildState
{
    QProcess *vexProcess = nullptr;  // the running VEX build script; the window is busy while set
    QJsonObject vexConnectedDevice;  // the brain the last probe or upload reported
    QJsonObject vexChosenDevice;     // the brain picked in the choice dialog; empty: the script picks
    QList<QPointer<QProcess>> nxcBuildProcesses;
};

class BuildController : public QObject, public WindowController
{
    Q_OBJECT
public:
    // dialogParent parents the dialogs, processes and menus (so the window
    // finds them by object name). The run and the Arduino page may be null
    // (a window without them).
    BuildController(Prompts &prompts, QWidget *dialogParent, const ShellState &shell, const ProjectModel &project,
                    DeviceLinks &links, Run2DController *run, ArduinoPage *arduino, BuildHost *host,
                    QObject *parent = nullptr);
    ~BuildController() override;

    // EV3 (BuildEv3.cpp, BuildEv3Visual.cpp).
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload);
    void buildEv3Python(const QString &sourcePath, bool upload);
    void buildEv3Visual(BlocksEditor *editor);
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name);
    // The native EV3 build of a translated program, uploaded as uploadName when upload is set.
    void startEv3NativeBuild(int robot, const QJsonObject &configuration, const QString &uploadName, bool upload,
                             const QString &source, const QString &folder, const QString &programText);

    // The Quelta T2/W2/T3 C and C++ build (BuildT2.cpp).
    void buildT2C(bool upload, BlocksEditor *editor);

    // VEX IQ (BuildVex.cpp).
    void startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain);
    void handleVexScriptOutput(const QJsonObject &runContext, bool ok, const QString &message);
    void buildVexProgram(bool upload, BlocksEditor *editor = nullptr);
    void probeVexBrain();
    QMenu *vexUploadSlotsMenu();
    void compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply);
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply);

    // The block-upload languages (BuildUploadLanguages.cpp).
    QString visualUploadLanguage() const;
    QString ev3VisualUploadLanguage() const;
    QMenu *updateT2VisualUploadLanguages();
    QMenu *updateEv3VisualUploadLanguages();
    void showVisualUploadLanguageMenu();
    void showVisualUploadMenu();

    // NXC for the NXT (BuildNxc.cpp).
    QString nxcBuildSource(int robotId) const;
    void buildNxcForNxt(bool upload);
    void buildNxcFor2D(bool upload);
    // The place of the NXC builds in the stop order: running builds killed
    // as cancelled; busy while one runs.
    void stopNxcBuilds();
    bool nxcBuildsRunning() const;

    // The program handed to the 2D field or the 3D page (BuildSend.cpp).
    void show2DSimulation();
    void show3DModel();
    void showWaterRobots();
    void assignProgramToRobot(bool to3D);
    void sendProgramTo2D(const QString &path, const QString &controller);

    // WindowController: a stop drops what waits for a build and cancels the
    // build manager's build; busy while a VEX script or a build runs.
    void stop() override;
    bool isBusy() const override;

    BuildState &state() { return buildState; }
    const BuildState &state() const { return buildState; }

private:
    Prompts &prompts;
    QWidget *dialogParent;
    const ShellState &shell;
    const ProjectModel &project;
    DeviceLinks &links;
    Run2DController *run;
    ArduinoPage *arduino;
    BuildHost *host;
    BuildHost defaultHost;
    BuildState buildState;
};

} // namespace studio
