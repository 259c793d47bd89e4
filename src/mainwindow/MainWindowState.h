#pragma once

// Plain state of the main window, kept apart from the widgets so that the
// window's logic can be tested without building a window.

#include "world/Services.h"

#include <QByteArray>
#include <QDialog>
#include <QPlainTextEdit>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/Prompts.h"

#include <memory>

class QAction;
class QDialog;
class QDockWidget;
class QPlainTextEdit;
class QTreeWidget;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace studio {

class BlocksEditor;
class BuildManager;
class Canvas;
class DesktopSound;
class EV3Connection;
class GraphWidget;
class PythonRunner;
class QueltaConnection;
class Simulation3DPage;
class SimulationServer;
class SpikeConnection;
class World;
class GuidedTour;

// What the shell (construction, appearance, menus, docks, home page, tour)
// holds. Services and pages are owned through Qt parents; the pointers here
// only reach them.
struct ShellState
{
    bool interactive = true;
    Prompts *prompts = nullptr;             // every question to the user goes here (the services')
    bool onboardingScheduled = false;
    QString tourMode;
    GuidedTour *tourOverlay = nullptr;
    bool frontend3DReady = false;

    // The studio's providers, as main made them.
    Services services;

    // Services, in the order the constructor makes them.
    World *world = nullptr;
    Canvas *canvas = nullptr;
    BuildManager *buildManager = nullptr;
    SimulationServer *simulationServer = nullptr;
    PythonRunner *pythonRunner = nullptr;
    QueltaConnection *queltaConnection = nullptr;
    SpikeConnection *spikeConnection = nullptr;
    EV3Connection *ev3Connection = nullptr;
    GraphWidget *graphWidget = nullptr;
    DesktopSound *desktopSound = nullptr;

    // Pages.
    QStackedWidget *centralStack = nullptr;
    QTabWidget *workspaceTabs = nullptr;
    QStackedWidget *codeStack = nullptr;
    QWidget *codePage = nullptr;
    QTabWidget *editorTabs = nullptr;
    QWidget *simulationPageWidget = nullptr;
    BlocksEditor *visualEditor = nullptr;
    Simulation3DPage *simulation3DPage = nullptr;

    // Navigation and code tool bars.
    QToolBar *navigationBar = nullptr;
    QPushButton *homeButton = nullptr;
    QAction *openProgramAction = nullptr;
    QAction *returnToArduinoAction = nullptr;
    QPushButton *modeCodeButton = nullptr;
    QPushButton *mode2DButton = nullptr;
    QPushButton *mode3DButton = nullptr;
    QWidget *codeToolbar = nullptr;
    QPushButton *connectButton = nullptr;
    QToolButton *startButton = nullptr;
    QToolButton *stopButton = nullptr;
    QToolButton *uploadButton = nullptr;
    QToolButton *minimapButton = nullptr;
    QPushButton *memoryButton = nullptr;
    QLabel *programBindingLabel = nullptr;

    // Docks.
    QDialog *projectFilesDialog = nullptr;
    QTreeWidget *projectFilesTree = nullptr;
    QDockWidget *commandsDock = nullptr;
    QTreeWidget *commandsTree = nullptr;
    QPushButton *commandScope = nullptr;
    QDockWidget *outputDock = nullptr;
    QPlainTextEdit *outputPane = nullptr;

    // Status bar and feedback.
    QLabel *statusLabel = nullptr;
    QLabel *modelTimeLabel = nullptr;
    QLabel *runtimeErrorLabel = nullptr;
    QLabel *toastLabel = nullptr;

    // Timers.
    QTimer *simulationTimer = nullptr;
    QTimer *taskPanelTimer = nullptr;
    QTimer *toastTimer = nullptr;

    // Menus and actions the update passes read.
    QMenu *fieldMenu = nullptr;
    QAction *start2DAction = nullptr;
    QAction *stop2DAction = nullptr;
    QMap<QString, QAction *> namedActions; // by object name

    // Objects the Arduino workspace installed into the window.
    QList<QPointer<QObject>> arduinoInstalled;
};

// Project state: the open project, its programs and robots. Filled in by the
// project commands.
struct ProjectState
{
    QString projectFilePath;
    QString projectFolder;
    QString entryProgramPath;
    // The current program's kind: "cpp", "python", "blocks", "diagram", "field" …
    QString programLanguage = QStringLiteral("cpp");
    bool loadingProject = false;
    bool projectModified = false;
    int activeRobotId = -1;
    QString fieldMode = QStringLiteral("normal");
    QMap<int, QString> programPaths; // robot id -> program file
    QMap<int, QString> blockFiles;   // robot id -> block or flowchart file
    QMap<int, QString> programKinds; // robot id -> language or visual kind
    QMap<int, QJsonObject> blockDocuments; // robot id -> block or flowchart document
    QMap<int, QString> sourceRoots;  // robot id -> source folder
    QStringList projectFiles;        // program files of the project
    QStringList sourceScopeFolders;  // extra source folders
    QStringList assetFiles;          // resources, absolute or relative to projectFolder
    bool folderProject = false;
    QString workspaceFolder;         // a loose working folder without project
    // Robot-to-program maps remembered per field mode (the 2D page keeps them).
    QMap<QString, QMap<int, QString>> modePrograms;
};

// The Python program waiting for the Quelta connection dialog to connect.
struct QueltaUploadRequest
{
    QString programPath;
    QString source;
    QString controller;
    QString targetName;
    bool flag = false;
    QString secondText;
    QByteArray payload;
    bool isPending() const { return !programPath.isEmpty(); }
};

class Ev3Link;

// State of the code commands: builds, uploads, links and their dialogs.
struct CodeState
{
    QString pendingAction;            // what the blocks page's code is for
    bool handlingBlocksRequest = false;
    bool uploadAfterBuild = false;
    QString pendingLauncherProject;
    QString pendingUploadName;
    QString lastEv3Artifact;
    QString lastToolchainReason;
    QString lastInstallationMessage;
    QPointer<QDialog> toolchainSetupDialog;
    QPointer<QWidget> installationNotice;
    QueltaUploadRequest pendingQueltaUpload;
    bool queltaDialogOpen = false;
    QString awaitedQueltaOperation;
    Ev3Link *ev3Link = nullptr;       // the window's EV3 link (a child of the window)
    QPointer<QPlainTextEdit> fieldOutputView; // the 2D page's view of the output
};

// Run state of the 2D workspace: builds, processes and the run itself.
// Filled in by the 2D workspace.
struct RunState
{
    bool simulationRunning = false;     // a 2D run is active
    bool simulationBuildActive = false; // a 2D run is being prepared
    bool ev3Connecting = false;
    double simulationSpeed = 1.0;
    int lastSoundId = -1;
    QList<int> simulationBuildQueue;
    int buildingRobotId = -1;
    QMap<int, QString> builtExecutables; // robot id -> built program
    QMap<int, QObject *> robotProcesses; // robot id -> program process
    QMap<int, QObject *> unoRobotHosts;  // robot id -> Arduino robot host process
};

} // namespace studio
