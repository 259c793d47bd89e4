#pragma once

// studio::DeviceLinks: the window's links to real robots. It owns the EV3
// link (the connection worker, the connection dialog and the brick menu's
// commands), the Quelta link (connection dialog, delivery, run, stop,
// firmware, the ports dialog's host), the SPIKE hub link and Connect, and
// registers its actions with the window's registry. It knows the window only
// through the services, the dialog parent, the project model and the host
// functions it is given.

#include "core/ProgramLanguage.h"
#include "connections/QueltaConnectionDialog.h"
#include "mainwindow/ProjectSaving.h"
#include "mainwindow/WindowController.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTabWidget;
class QWidget;

namespace studio {

class ActionRegistry;
class BlocksEditor;
class Clock;
class CodeEditor;
class EV3Connection;
class Ev3Link;
class ProjectModel;
class Prompts;
class PythonRunner;
class QueltaConnection;
class QueltaPortsHost;
class SpikeConnection;
struct QueltaSendChecks;
struct QueltaSendReport;

// The code tool bar's link controls, the upload action they follow and the
// blocks page that shows the same link; null until the window has made them.
struct ConnectionControls
{
    QPushButton *connect = nullptr;
    QToolButton *start = nullptr;
    QToolButton *stop = nullptr;
    QToolButton *upload = nullptr;
    QAction *uploadAction = nullptr;
    BlocksEditor *visualEditor = nullptr;
};

// What the links ask of the rest of the window.
struct DeviceLinksHost
{
    std::function<void(const QString &)> appendOutput;  // the output pane
    std::function<void(const QString &)> setStatusText; // the status label
    std::function<void()> updateCodeActions;
    // After the EV3 link opened or closed (the status label already says so).
    std::function<void(bool connected, const QString &label)> ev3ConnectionChanged;
    std::function<bool(const QString &file, const QString &name)> uploadToEv3;
    // The whole window's busy state (builds, runs, links).
    std::function<bool()> isBusy;

    // Feedback.
    std::function<void(const QString &, int ms)> showStatusMessage;
    std::function<void()> updateConnectionControls;
    std::function<void()> showProgramUploadedToast;
    // After the Quelta link opened or closed, before the status label says so.
    std::function<void(bool connected, const QString &description)> queltaConnectionChanged;

    // The run's Python runner, made (and connected) on first use.
    std::function<PythonRunner *()> pythonRunner;
    Clock *clock = nullptr;

    // The open program and its tabs.
    std::function<QString()> currentPlatform;
    std::function<ProgramLanguage()> currentCodeLanguage;
    std::function<QWidget *()> currentTab;
    std::function<CodeEditor *()> currentCodeEditor;
    std::function<QJsonObject(QWidget *tab)> robotProfileForProgram;
    std::function<QString()> editorProgramPath;
    std::function<QString()> projectFilePath;
    std::function<QString(const QString &path)> pythonProgramFileName;
    std::function<BlocksEditor *()> currentQueltaBlocksEditor;
    std::function<BlocksEditor *()> currentDiagramEditor;
    std::function<BlocksEditor *()> currentQlNativeBlocksEditor;
    std::function<bool()> isController3DTabActive;
    std::function<bool()> isVisualEditorActive;
    std::function<int()> chosenRobotId;
    std::function<bool()> requireDiagramRobot;
    std::function<bool(int robotId, const QString &path)> robotProgramMatches;
    std::function<bool()> prepareFieldPrograms;
    // The blocks page's program request: the action waiting for it, whether
    // one is being answered, and a new one for the action (false when the
    // window has no blocks page).
    std::function<QString()> pendingAction;
    std::function<bool()> handlingBlocksRequest;
    std::function<bool(const QString &action)> requestVisualCompile;

    // Other links and the field.
    std::function<void()> probeVexBrain;
    std::function<void(int robotId, const QJsonObject &robot)> applyRobotConfiguration;

    // What the Quelta ports dialog needs: the program tabs, the page stack
    // and its workspace page, whether a run is on, the device headers.
    std::function<QTabWidget *()> editorTabs;
    std::function<QStackedWidget *()> pages;
    std::function<QWidget *()> workspacePage;
    std::function<bool()> runActive;
    std::function<void()> updateEditorDeviceHeaders;

    // "Память QUELTA…": the memory cells of the program on show, or the
    // active robot's on the 2D page.
    std::function<void()> showQueltaMemory;

    // What the link controls show: the controls, the EV3 blocks tab on show,
    // the VEX IQ 2 brain connected (empty when none), the blocks' upload
    // languages and the upload button's menus (the VEX slots, the EV3 and
    // the Quelta blocks languages).
    std::function<ConnectionControls()> connectionControls;
    std::function<BlocksEditor *()> currentEv3BlocksEditor;
    std::function<QString()> vexDeviceLabel;
    std::function<ProgramLanguage()> visualUploadLanguage;
    std::function<ProgramLanguage()> ev3VisualUploadLanguage;
    std::function<QMenu *()> vexUploadSlotsMenu;
    std::function<QMenu *()> updateEv3VisualUploadLanguages;
    std::function<QMenu *()> updateT2VisualUploadLanguages;
};

// The Quelta link as the rest of the window sees it.
struct QueltaLinkStatus
{
    bool connected = false;
    QString deviceName; // empty when no controller is connected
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
};

class DeviceLinks : public QObject, public WindowController
{
    Q_OBJECT
public:
    // dialogParent parents the dialogs and the actions (so the window finds
    // them by object name).
    DeviceLinks(Prompts &prompts, QWidget *dialogParent, ProjectSaving &saving, DeviceLinksHost host,
                QObject *parent = nullptr);
    ~DeviceLinks() override;

    // The links' menu actions (Connect, the Quelta and SPIKE commands, the
    // EV3 brick menu), registered under the page "deviceLinks".
    void registerActions(ActionRegistry &registry);
    // The open project the links read (robots, programs, active robot).
    void setProjectModel(const ProjectModel *model);

    // The EV3 link; the controller takes ownership of a new one.
    void setEv3Link(Ev3Link *link);
    Ev3Link *ev3LinkObject() const;
    EV3Connection *ev3Connection() const;

    // Runs the continuation once the EV3 link is open: at once when it is,
    // else after an automatic attempt (on a worker thread for the window's
    // own link) and, when that fails, the connection dialog.
    void continueWithEv3(const std::function<void()> &continuation);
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
    void connectDevice(bool showDialog = false);
    // The link controls for the program on show: Connect with its state dot,
    // Start, Stop and Upload with its menu; nothing until every link exists.
    void updateConnectionControls();

    // The Quelta link (DeviceLinksQuelta.cpp, DeviceLinksQueltaPorts.cpp).
    void createQueltaConnection();
    void showQueltaConnectionDialog(bool upload);
    void deliverQueltaProgram();
    void stopQueltaProgram();
    void checkQueltaFirmware();
    // mode 0 checks (Compile), 1 uploads, 2 runs; a null code is taken from the editor.
    void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code);
    void runQueltaProgram();
    void configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                          const std::function<bool(const QJsonObject &)> &apply);
    void finishQueltaOperation(const QString &operation, bool ok);
    QueltaSendReport queltaSendReport();
    QueltaSendChecks queltaSendChecks();
    bool queltaSendWaits() const;
    // Whether a Quelta controller is connected, and its name.
    QueltaLinkStatus queltaLinkStatus() const;

    // The SPIKE hub link (DeviceLinksSpike.cpp).
    void createSpikeConnection();
    void showSpikeResult(const QString &action, const QString &error, const QJsonObject &result);
    bool isSpikeProject() const;
    bool showSpikeConnectionDialog();
    void startSpikeProgram(const QString &programPath, const QString &programText, bool play);
    void playSpikeProgram();
    void stopSpikeProgram();

    // WindowController: a stop drops the Quelta request (cancelling its
    // connection attempt) and makes a running EV3 connection attempt stale.
    void stop() override;
    bool isBusy() const override;

    DeviceLinksState &state() { return linkState; }
    const DeviceLinksState &state() const { return linkState; }

private:
    Prompts &prompts;
    ProjectSaving &saving;
    QWidget *dialogParent;
    int activeRobotId() const;
    // A robot's program file: its block or flowchart file for a visual program.
    QString robotProgramPath(int robotId) const;

    DeviceLinksHost host;
    DeviceLinksState linkState;
    const ProjectModel *project = nullptr;
};

// The endpoint an EV3 device picker stands for: a typed name wins over the
// list once it differs from the current entry's label.
QString selectedEndpoint(const QComboBox *box);

} // namespace studio
