#pragma once

// studio::DeviceLinks: the window's links to real robots. It owns the EV3
// link (the connection worker, the connection dialog and the brick menu's
// commands), the Quelta link (connection dialog, delivery, run, stop,
// firmware, the ports dialog's host), the SPIKE hub link and Connect, and
// registers its actions with the window's registry. It knows the window only
// through the shell's state, the dialog parent, the project model and its
// peers' interfaces.

#include "core/ProgramLanguage.h"
#include "connections/QueltaConnectionDialog.h"
#include "mainwindow/BlocksEditing.h"
#include "mainwindow/DeviceLinking.h"
#include "mainwindow/ConnectionControls.h"
#include "mainwindow/OpenProject.h"
#include "mainwindow/ProgramBuilding.h"
#include "mainwindow/ProjectPrograms.h"
#include "mainwindow/ProjectSaving.h"
#include "mainwindow/ShownProgram.h"
#include "mainwindow/WindowController.h"
#include "mainwindow/WindowShell.h"
#include "mainwindow/run2d/Run2DRules.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QWidget;

namespace studio {

class ActionRegistry;
class BlocksEditor;
class CodeEditor;
class EV3Connection;
class Ev3ConnectionLink;
class Ev3Link;
class ProjectModel;
class Prompts;
class QueltaConnection;
class QueltaPortsHost;
class SpikeConnection;
struct QueltaSendChecks;
struct QueltaSendReport;
struct ShellState;

// The peers the links use that are made before them.
struct DeviceLinksPeers
{
    WindowShell &window;
    ShownProgram &shown;
    OpenProject &project;
    ProjectSaving &saving;
    // The project and the 2D run's state, read by the run's rules.
    const ProjectPrograms &programs;
    const ProjectState &projectState;
    const RunState &run;
};

struct DeviceLinksState
{
    Ev3Link *ev3Link = nullptr;             // a child of the controller
    EV3Connection *ev3Connection = nullptr; // behind the window's own link; null for a scripted one
    bool ev3Connecting = false;
    qint64 ev3ConnectAttempt = 0; // a stop while connecting makes the running attempt stale

    QueltaConnection *queltaConnection = nullptr; // parented to the dialog parent
    SpikeConnection *spikeConnection = nullptr;   // parented to the dialog parent
    // The program waiting for the Quelta connection dialog to deliver it.
    QueltaSendRequest pendingQueltaUpload;
    bool queltaDialogOpen = false;
    QString awaitedQueltaOperation;
    std::shared_ptr<QueltaPortsHost> queltaPortsHost; // one for the window: a modeless dialog outlives a call

    // Whether a Quelta upload is under way or waits for the connection dialog.
    bool queltaUploadWaits() const;
};

class DeviceLinks : public QObject, public WindowController, public DeviceLinking
{
    Q_OBJECT
public:
    // dialogParent parents the dialogs and the actions (so the window finds
    // them by object name); shell gives the clock, the page stack and the
    // program tabs.
    DeviceLinks(Prompts &prompts, QWidget *dialogParent, const ShellState &shell, const DeviceLinksPeers &peers,
                QObject *parent = nullptr);
    ~DeviceLinks() override;
    // The builds and the web pages, made after the links; given once they
    // exist and before any command runs.
    void connectPeers(ProgramBuilding &builds, BlocksEditing &blocks);

    // The links' menu actions (Connect, the Quelta and SPIKE commands, the
    // EV3 brick menu), registered under the page "deviceLinks".
    void registerActions(ActionRegistry &registry);
    // The open project the links read (robots, programs, active robot).
    void setProjectModel(const ProjectModel *model);

    // The EV3 link; the controller takes ownership of a new one.
    void setEv3Link(Ev3Link *link);
    Ev3Link *ev3LinkObject() const override;
    EV3Connection *ev3Connection() const override;

    // Runs the continuation once the EV3 link is open: at once when it is,
    // else after an automatic attempt (on a worker thread for the window's
    // own link) and, when that fails, the connection dialog.
    void continueWithEv3(const std::function<void()> &continuation) override;
    // usbDevices: the bricks an automatic attempt found, listed instead of a
    // fresh scan the first time; null for a scan.
    void showEv3ConnectionDialog(const QStringList *usbDevices);

    // The EV3 brick menu.
    void uploadEv3ElfFile();
    void stopEv3Program();
    void readEv3Output();
    void showEv3BatteryVoltage();

    // Connect: the dialog or link of the current program's controller.
    // showDialog: the EV3 dialog even when no brick is connected.
    void connectDevice(bool showDialog = false) override;
    // The link controls for the program on show: Connect with its state dot,
    // Start, Stop and Upload with its menu; nothing until every link exists.
    void updateConnectionControls() override;

    // The Quelta link (DeviceLinksQuelta.cpp, DeviceLinksQueltaPorts.cpp).
    void createQueltaConnection();
    void showQueltaConnectionDialog(bool upload) override;
    void deliverQueltaProgram();
    void stopQueltaProgram() override;
    void checkQueltaFirmware();
    // mode 0 checks (Compile), 1 uploads, 2 runs; a null code is taken from the editor.
    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code) override;
    void runQueltaProgram() override;
    void configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                          const std::function<bool(const QJsonObject &)> &apply) override;
    void finishQueltaOperation(const QString &operation, bool ok);
    QueltaSendReport queltaSendReport();
    QueltaSendChecks queltaSendChecks();
    bool queltaSendWaits() const override;
    // Holds the request for the connection dialog and opens it to upload.
    void requestQueltaUpload(const QueltaSendRequest &request);
    void holdQueltaUpload(const QueltaSendRequest &request) override;
    QueltaConnection *queltaConnection() const override { return linkState.queltaConnection; }
    bool ev3Connecting() const override { return linkState.ev3Connecting; }
    // Whether a Quelta controller is connected, and its name.
    QueltaLinkStatus queltaLinkStatus() const override;

    // The SPIKE hub link (DeviceLinksSpike.cpp).
    void createSpikeConnection();
    void showSpikeResult(const QString &action, const QString &error, const QJsonObject &result);
    bool isSpikeProject() const override;
    bool showSpikeConnectionDialog();
    void startSpikeProgram(const QString &programPath, const QString &programText, bool play) override;
    void playSpikeProgram() override;
    void stopSpikeProgram() override;

    // WindowController: a stop drops the Quelta request (cancelling its
    // connection attempt) and makes a running EV3 connection attempt stale.
    void stop() override;
    bool isBusy() const override;
    // A link holds no unsaved work.
    bool mayClose() override { return true; }

    DeviceLinksState &state() { return linkState; }
    const DeviceLinksState &state() const { return linkState; }

signals:
    // A line for the output pane, which the code page keeps.
    void outputRequested(const QString &text);
    // The program on show may offer other Compile, Upload and program menu
    // items: the code page sets its actions again.
    void codeActionsChanged();
    // What the code page's link buttons show now (updateConnectionControls).
    void linkControlsChanged(const studio::LinkControls &controls);

    // What the links ask of the code page: the memory cells of the program
    // on show edited, a program file sent to the EV3 brick under name, the
    // device blocks of the code tabs written again (asking on a failure).
    void programMemoryRequested();
    void ev3UploadRequested(const QString &programFile, const QString &programName);
    void deviceHeadersRequested();

    // What the links ask of the 2D run: a robot's changed configuration
    // applied to the field, the robot a flowchart is bound to picked.
    void robotConfigurationApplyRequested(int robotId, const QJsonObject &robot);
    void diagramRobotRequested(int robotId);

private:
    int activeRobotId() const;
    // A robot's program file: its block or flowchart file for a visual program.
    QString robotProgramPath(int robotId) const;
    // The program tab on show, or null.
    QWidget *currentTab() const;
    // What the run's rules read.
    FieldView fieldView() const;
    // False when the flowchart on show has no robot to run on (the user is
    // told); else its robot is asked for.
    bool requireDiagramRobot();
    // "Память QUELTA…": the memory cells of the program on show, or the
    // active robot's on the 2D page.
    void showQueltaMemory();
    // Run on QUELTA: a C or C++ program on the T2, or the Python program
    // (a block or flowchart robot's generated one).
    void runQueltaT2Program(QueltaConnection &connection);
    void runQueltaPythonProgram();
    // The automatic EV3 attempt of continueWithEv3, by the kind of link.
    void connectEv3Here(bool useUsb, const QString &port, const std::function<void()> &continuation);
    void connectEv3OnWorker(Ev3ConnectionLink &link, bool useUsb, const QString &port,
                            const std::function<void()> &continuation);

    Prompts &prompts;
    QWidget *dialogParent;
    const ShellState &shell;
    WindowShell &window;
    ShownProgram &shown;
    OpenProject &openProject;
    ProjectSaving &saving;
    const ProjectPrograms &programs;
    const ProjectState &projectState;
    const RunState &run;
    ProgramBuilding *builds = nullptr;
    BlocksEditing *blocks = nullptr;
    DeviceLinksState linkState;
    const ProjectModel *project = nullptr;
};

// The endpoint an EV3 device picker stands for: a typed name wins over the
// list once it differs from the current entry's label.
QString selectedEndpoint(const QComboBox *box);

} // namespace studio
