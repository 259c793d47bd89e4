#pragma once

// Plain state of the main window, kept apart from the widgets so that the
// window's logic can be tested without building a window.

#include "mainwindow/ActionRegistry.h"
#include "mainwindow/ProjectModel.h"
#include "world/Services.h"

#include <QByteArray>
#include <QDialog>
#include <QPlainTextEdit>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "connections/QueltaConnectionDialog.h"
#include "mainwindow/Run2D.h"
#include "mainwindow/project/ProjectController.h"

#include <QElapsedTimer>

#include <memory>

namespace studio {
class Prompts;
}

class QAction;
class QCheckBox;
class QComboBox;
class QProcess;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTextBrowser;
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
class BrickWidget;
class ControllerConsole;
class RobotSettingsPanel;
class BuildManager;
class Canvas;
class DesktopSound;
class DeviceLinks;
class EV3Connection;
class GraphWidget;
class MemoryGrid;
class PythonRunner;
class QueltaConnection;
class Simulation3DPage;
struct FolderWorkspaceState;
struct FolderWorkspaceSnapshot;
class SimulationServer;
class SpikeConnection;
class World;

// What the shell (construction, menus, docks, pages, status bar) holds.
// Services and pages are owned through Qt parents; the pointers here only
// reach them.
struct ShellState
{
    bool interactive = true;
    Prompts *prompts = nullptr; // every question to the user goes here (the services')

    // The studio's providers, as main made them.
    Services services;
    // The open project as the controllers read it (over ProjectState).
    ProjectModel *projectModel = nullptr;
    // The controllers (children of the window).
    DeviceLinks *deviceLinksController = nullptr;

    // Services, in the order the constructor makes them.
    World *world = nullptr;
    Canvas *canvas = nullptr;
    BuildManager *buildManager = nullptr;
    SimulationServer *simulationServer = nullptr;
    PythonRunner *pythonRunner = nullptr;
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

    // Docks.
    QDialog *projectFilesDialog = nullptr;
    QTreeWidget *projectFilesTree = nullptr;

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
    ActionRegistry actionRegistry; // every action of the menus, by id
    // Kept when the menus and pages are made, so the code actions search no
    // object tree: the actions with a marker (in creation order), the program
    // menu, the 2D run buttons and the project name.
    QList<QPointer<QAction>> markedActions;
    QPointer<QMenu> programMenu;
    QPointer<QPushButton> simulationStartButton;
    QPointer<QPushButton> simulationStopButton;
    QPointer<QLabel> workspaceProjectName;
};

// The program waiting for the Quelta connection dialog to deliver it.
using QueltaUploadRequest = QueltaSendRequest;

class Ev3Link;

// Run state of the 2D workspace: builds, processes and the run itself, and
// the widgets of the 2D page. Held and written by Run2DController alone; the
// others read it as a const view (FieldRunning::runState() or their peers).
struct RunState
{
    bool simulationRunning = false; // the World's clock runs (false while paused)
    double simulationSpeed = 1.0;

    // Preparation of a run (buildQueue in the order of the scene's robots).
    SimulationBuildQueue buildQueue;
    QMap<int, QString> builtPrograms; // robot id -> file to run
    bool launchAfterBuild = false;    // the queue belongs to a run
    bool nativeBuildFailed = false;   // a program built at its start (T2 C) did not compile
    int currentBuildRobot = -1;
    bool desktopBuildFor2D = false; // the build manager's current build is the queue's
    QString pendingAction;          // "desktop" or "simulation" after the blocks compile
    bool resumingAfterBlocksCompile = false;
    bool addedRobotPreparationRunning = false;
    bool switchingRobot = false; // held while the active robot changes
    QElapsedTimer buildTraceClock;

    // The run.
    QMap<int, QProcess *> programProcesses; // robot id -> compiled program process
    double lockstepBudget = 0.0;
    qint64 simulationFrameMs = 0; // services clock at the previous tick

    // The robot of the 3D water scene, as the water dialog chose it.
    QString waterRobotProfile; // "aqua-ev3", "aqua-quelta", "aqua-uno"; empty when none
    QString waterRobotController;

    // Field modes and their robot sets.
    QMap<QString, QJsonArray> robotSets;           // "normal"/"rally" -> robot records
    QMap<QString, QMap<int, QString>> programSets; // mode -> robot id -> program file

    // Widgets of the 2D page (children of the page).
    QComboBox *fieldsMode = nullptr;
    QComboBox *fieldPreset = nullptr;
    QComboBox *simulationSpeedBox = nullptr;
    QComboBox *robotPicker = nullptr;
    QCheckBox *regionsCheck = nullptr;
    QCheckBox *realismCheck = nullptr;
    QCheckBox *lockCheck = nullptr;
    QCheckBox *trainingCheck = nullptr;
    QSlider *wearSlider = nullptr;
    QSpinBox *fieldDirt = nullptr;
    QLabel *simulationError = nullptr;
    QPushButton *startButton = nullptr; // the page's Start and Stop
    QPushButton *stopButton = nullptr;
    QLabel *simulationTime = nullptr;
    QLabel *taskStatusLabel = nullptr;
    QLabel *statusTimeLabel = nullptr;
    QTabWidget *sideTabs = nullptr;
    QTableWidget *readingsTable = nullptr;
    QTextBrowser *taskBrowser = nullptr;
    QPlainTextEdit *fieldOutput = nullptr;
    // Program output of this turn, put into the views in one edit at its end
    // (or before any other message, to keep the order).
    QStringList pendingProgramOutput;
    QWidget *robotTab = nullptr;
    MemoryGrid *robotMemoryGrid = nullptr; // the "Ячейки" tab
    RobotSettingsPanel *robotSettingsPanel = nullptr;
    QWidget *programPanel = nullptr;
    QLabel *programLabel = nullptr;
    QStackedWidget *screenStack = nullptr;
    BrickWidget *brickWidget = nullptr;
    ControllerConsole *controllerConsole = nullptr;
};

} // namespace studio
