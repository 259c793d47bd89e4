#pragma once

// What the Arduino page holds: the circuit page, its command dock, the menu
// switching state, the robot-sketch link, the schematic pages and the Uno
// robot hosts of the 2D run.

#include "mainwindow/arduino/UnoRobotHosts.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class QAction;
class QDockWidget;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;
class QTreeWidget;
class QWidget;

namespace studio {

namespace arduino {
class CircuitWorkspace;
class SchematicWorkspace;
} // namespace arduino

struct ArduinoState
{
    // The page; made on first show, owned by the central stack.
    arduino::CircuitWorkspace *arduinoWorkspace = nullptr;
    bool arduinoWaterMode = false; // the page's water-robot mode

    // The command dock.
    QDockWidget *arduinoCommandsDock = nullptr;
    QTreeWidget *arduinoCommandsTree = nullptr;
    QLineEdit *arduinoCommandSearch = nullptr;
    QPushButton *arduinoCommandScope = nullptr;
    QTabBar *arduinoCommandTabs = nullptr;
    QTimer *arduinoSearchTimer = nullptr;

    // Switching between the main menus and the Arduino menus.
    QList<QPointer<QAction>> arduinoMenuActions;
    QList<QPointer<QAction>> mainMenuBarActions;
    QList<QAction *> guardedShortcutActions; // pruned on destroyed
    QMap<QAction *, bool> savedActionVisibility;
    QMap<QAction *, bool> savedActionEnabled;
    bool arduinoUiActive = false;

    // The robot-sketch link.
    QString robotSketchDraftPath;
    QJsonObject robotSketchPins;
    QString robotSketchSource3D;
    QString robotSketchRobot3D;
    bool robotSketchWater = false;
    bool returnToArduinoPending = false;

    // Schematic pages.
    arduino::SchematicWorkspace *schematicEditorPage = nullptr;
    QPointer<QWidget> linkedSchematic; // the linked window's workspace
    QString linkedSchematicKey;

    // Objects of the window the page connected to; cut off before the window goes.
    QList<QPointer<QObject>> arduinoInstalled;

    // The Uno robot hosts of the 2D run.
    QMap<int, QObject *> unoRobotHosts; // robot id -> Arduino robot host process
    QPointer<QObject> unoCompileHost;   // the compile-only Arduino robot host, at most one
    bool unoHostDrivesWorld = false;
    QMap<int, UnoClockPacer> unoClockPacers; // by robot: holds each host's sketch time to speed x wall time
};

} // namespace studio
