#pragma once

// studio::BuildController: the builds of the main window for the bricks and
// controllers: the EV3 bytecode, Python and block builds, the T2/W2/T3 C and
// C++ build, the VEX IQ scripts (build, upload, probe, export, slots), the
// NXC build of the NXT, the block-upload language menus, and handing the
// program being edited to a robot of the 2D field or the 3D page. It holds
// the builds' own state (BuildState), answers the others as ProgramBuilding,
// and reaches the rest of the window only through its peers' interfaces
// (BuildPeers), the shell's services and widgets it reads and the project
// model. It owns its conversations with the project, the 2D run and the
// Arduino page: it calls them, and they ask it through their signals. The
// web pages own theirs with it: they call ProgramBuilding, and it reads the
// editors on show from the shell's widgets (WorkspacePages.h). It tells the
// code page of Compile and Upload through codeActionsChanged.

#include "core/ProgramLanguage.h"
#include "mainwindow/ArduinoSketchSending.h"
#include "mainwindow/FieldRunning.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectBuildRecords.h"
#include "mainwindow/ProjectSaving.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/devices/DeviceLinks.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QFileInfo;
class QMenu;
class QProcess;
class QWidget;

namespace studio {

class BlocksEditor;
class CodeEditor;
class ProjectModel;
class Prompts;
struct ShellState;

// The builds' own state.
struct BuildState
{
    QProcess *vexProcess = nullptr; // the running VEX build script; the window is busy while set
    QJsonObject vexConnectedDevice; // the brain the last probe or upload reported
    QJsonObject vexChosenDevice;    // the brain picked in the choice dialog; empty: the script picks
    QList<QPointer<QProcess>> nxcBuildProcesses;
};

// The peers the builds call, made before them.
struct BuildPeers
{
    WindowShell &window;
    ProjectBuildRecords &project;
    ProjectSaving &saving;
    ShownProgram &shown;
    FieldRunning &field;
    // The links' state, read: the EV3 link, whether a Quelta upload waits.
    const DeviceLinksState &links;
    // Null in a window without the Arduino page.
    ArduinoSketchSending *arduino = nullptr;
};

class BuildController : public QObject, public WindowController, public ProgramBuilding
{
    Q_OBJECT
public:
    // dialogParent parents the dialogs, processes and menus (so the window
    // finds them by object name).
    BuildController(Prompts &prompts, QWidget *dialogParent, const ShellState &shell, const ProjectModel &project,
                    const BuildPeers &peers, QObject *parent = nullptr);
    ~BuildController() override;

    // EV3 (BuildEv3.cpp, BuildEv3Visual.cpp).
    bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) override;
    void buildEv3Python(const QString &path, const QString &text, bool upload) override;
    void buildEv3Visual(BlocksEditor *editor) override;
    void uploadEv3Vm(const QByteArray &bytecode, const QString &name) override;
    // The native EV3 build of a translated program, uploaded as uploadName when upload is set.
    void startEv3NativeBuild(int robot, const QJsonObject &configuration, const QString &uploadName, bool upload,
                             const QString &source, const QString &folder, const QString &programText);

    // The Quelta T2/W2/T3 C and C++ build (BuildT2.cpp).
    void buildT2C(bool upload, BlocksEditor *editor) override;

    // VEX IQ (BuildVex.cpp).
    void startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain);
    void handleVexScriptOutput(const QJsonObject &runContext, bool ok, const QString &message);
    void buildVexProgram(bool upload, BlocksEditor *editor = nullptr) override;
    void probeVexBrain() override;
    QString vexDeviceLabel() const override;
    QMenu *vexUploadSlotsMenu() override;
    void compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply);
    void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) override;

    // The block-upload languages (BuildUploadLanguages.cpp).
    ProgramLanguage visualUploadLanguage() const override;
    ProgramLanguage ev3VisualUploadLanguage() const override;
    QMenu *updateT2VisualUploadLanguages() override;
    QMenu *updateEv3VisualUploadLanguages() override;
    void showVisualUploadLanguageMenu();
    void showVisualUploadMenu() override;

    // NXC for the NXT (BuildNxc.cpp).
    QString nxcBuildSource(int robotId) const;
    void buildNxcForNxt(bool upload);
    void buildNxcFor2D(bool upload) override;
    // The place of the NXC builds in the stop order: running builds killed
    // as cancelled; busy while one runs.
    void stopNxcBuilds();
    bool nxcBuildsRunning() const;

    // The program handed to the 2D field or the 3D page (BuildSend.cpp).
    void show2DSimulation() override;
    void show3DModel() override;
    void showWaterRobots();
    void assignProgramToRobot(bool to3D) override;
    void sendProgramTo2D(const QString &path, const QString &controller);

    // A built EV3 image written (BuildEv3.cpp); false, with a warning, when it was not.
    bool saveEv3Program(const QByteArray &bytes, const QString &path) override;

    // WindowController: a stop drops what waits for a build and cancels the
    // build manager's build; busy while a VEX script or a build runs.
    void stop() override;
    bool isBusy() const override;
    // A build holds no unsaved work.
    bool mayClose() override { return true; }

    BuildState &state() { return buildState; }
    const BuildState &state() const { return buildState; }

signals:
    // A build started, ended or changed what Compile and Upload offer: the
    // code page sets its actions again.
    void codeActionsChanged();
    // The EV3 link opened (a connection attempt made when it is closed),
    // then the continuation run.
    void ev3LinkRequested(const std::function<void()> &continuation);
    // An upload done: the link controls follow.
    void connectionControlsChanged();
    // A built Quelta image held for the connection dialog, which opens to upload it.
    void queltaUploadRequested(const QueltaSendRequest &request);
    // What the code page keeps for a native EV3 build: the build manager set
    // up for the robot, the upload that waits for the build (dropped on a
    // stop), the launcher project the brick starts it through.
    void buildManagerPreparationRequested(int robotId);
    void pendingUploadRequested(const QString &name, bool upload);
    void pendingUploadDropRequested();
    void launcherProjectRequested(const QString &name);
    // A line for the output pane, which the code page keeps.
    void outputRequested(const QString &text);

private:
    // What an NXC build captured when it started.
    struct NxcBuildJob;
    // The steps of buildNxcForNxt: the job captured as it starts (the image's
    // folder made, an old image removed), the process that runs NBC, and the
    // end of a build: reported, then an unchanged image offered to the brick.
    std::shared_ptr<NxcBuildJob> startNxcBuildJob(const QString &source, const QString &base, bool upload);
    QProcess *newNxcBuildProcess(const QString &base, const std::shared_ptr<NxcBuildJob> &job);
    void finishNxcBuild(QProcess *process, const NxcBuildJob &job, int exitCode, int status);
    // Nothing the image depends on changed since the build started.
    bool nxcJobUnchanged(const NxcBuildJob &job) const;
    void uploadNxcImage(const NxcBuildJob &job);

    Prompts &prompts;
    QWidget *dialogParent;
    const ShellState &shell;
    const ProjectModel &project;
    const DeviceLinksState &links;
    FieldRunning &run;
    ArduinoSketchSending *arduino;
    ProjectSaving &saving;
    ShownProgram &shownProgram;
    WindowShell &windowShell;
    ProjectBuildRecords &projectRecords;
    BuildState buildState;

    // Steps of handing a program to a robot.
    bool isControllerAvailable(const QString &controller, bool to3D, bool water) const;
    std::optional<QString> chooseProgramController(const QString &program, bool to3D, bool water);
    void bringRobotIntoView(int id);
    bool refreshVisualProgram(int robotId, const QString &path);
    std::optional<int> choose2DRobot(const QString &path, const QString &controller, const QString &title);
    bool fillCompatibleRobots(QComboBox *robots, const QString &controller);
    bool offerRobotFor2D(const QPointer<QDialog> &dialog, QComboBox *robots, const QString &controller,
                         const QString &title, bool any);
    // Steps of the native Quelta build.
    std::optional<ProgramLanguage> t2cProgramLanguage(bool upload, BlocksEditor *editor);
    void failT2C(const QString &controller, const QString &message);
    QString t2cProgramPath() const;
    QString writeT2cBlocksSource(BlocksEditor *editor, const QString &written, const QString &controller);
    void reportT2cFailure(QString error, BlocksEditor *editor, CodeEditor *code, const QString &programPath,
                          const QString &controller);
    void queueT2cUpload(const QString &path, const QString &controller, const QString &target, const QByteArray &image);
    // Steps of the VEX IQ build.
    bool requestVisualVexBuild(bool upload);
    QString vexProgramPath(BlocksEditor *editor) const;
    std::optional<QString> vexProgramText(BlocksEditor *editor, bool python, const QString &programPath,
                                          const QJsonObject &profile);
    void exportVexIqProject(const QString &text, const QFileInfo &programInfo);
    void startVexBuild(const QString &text, const QFileInfo &programInfo, const QString &controller, bool python,
                       bool fromEditor, bool upload);
    QJsonObject robotDeviceConfiguration(int robotId) const;
};

} // namespace studio
