#pragma once

// Plain state of the main window, kept apart from the widgets so that the
// window's logic can be tested without building a window.

#include "world/Services.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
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

// What the shell (construction, appearance, menus, docks, home page, tour)
// holds. Services and pages are owned through Qt parents; the pointers here
// only reach them.
struct ShellState
{
    bool interactive = true;
    bool onboardingScheduled = false;
    QString tourMode;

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
    QMenu *recentMenu = nullptr;
    QAction *start2DAction = nullptr;
    QAction *stop2DAction = nullptr;
    QMap<QString, QAction *> actions; // by object name

    // Objects the Arduino workspace installed into the window.
    QList<QPointer<QObject>> arduinoInstalled;
};

// Project state: the open project, its programs and robots. Filled in by the
// project commands.
struct ProjectState
{
};

// Run state of the 2D workspace: builds, processes and the run itself.
// Filled in by the 2D workspace.
struct RunState
{
};

} // namespace studio
