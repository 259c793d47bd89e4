#pragma once

// The Arduino circuits page as the other controllers use it; the Arduino
// page is the one that answers.

#include <QString>

class QDockWidget;
class QJsonObject;

namespace studio {
class Simulation3DPage;

namespace arduino {
class CircuitWorkspace;
class SchematicWorkspace;
} // namespace arduino

class ArduinoPageControl
{
public:
    virtual ~ArduinoPageControl() = default;
    // Whether a Uno robot host runs.
    virtual bool isBusy() const = 0;
    // The circuits page is on show.
    virtual bool isCurrent() const = 0;
    // The ports of the circuit's board or of its 3D robot's sketch.
    virtual void configureCircuitPorts() = 0;
    virtual void editUnoRobotPins(int robotId) = 0;
    // The sketch editor for a robot's request (its path, robot, water and id).
    virtual void showRobotSketchEditor(const QJsonObject &request) = 0;
    // The 3D page's Arduino requests: sketch editor, schematics, pins, header, sketch resolution.
    virtual void connectSimulation3DPage(Simulation3DPage *page) = 0;

    // The circuits page and the schematic editor page; null until made.
    virtual arduino::CircuitWorkspace *circuitWorkspace() const = 0;
    virtual arduino::SchematicWorkspace *schematicEditor() const = 0;
    // The dock of Arduino commands; null until made.
    virtual QDockWidget *commandsDock() const = 0;
    // The circuits page works for a water robot.
    virtual bool waterMode() const = 0;
    // The circuit page's unsaved project saved as the draft of a robot sketch.
    virtual QString robotSketchDraft() const = 0;
    // The code page's way back to the circuits page is offered.
    virtual bool returnPending() const = 0;
    virtual void setReturnPending(bool pending) = 0;
    // Whether the single Uno host of the run drives the World's clock; set
    // at a run's start, which also starts the hosts' clocks from nothing.
    virtual bool hostDrivesWorld() const = 0;
    virtual void setHostDrivesWorld(bool drives) = 0;
    // A field robot's sketch run by a Uno host (or only compiled).
    virtual void startUnoRobotHost(int robotId, const QString &sketchPath, bool compileOnly) = 0;
    // The sketch a program stands for: an .ino, or the sketch of a .kvcircuit
    // project; empty when there is none (error says why).
    virtual QString resolveRobotSketch(const QString &programPath, QString *error) = 0;
    virtual void showRobotSchematic(int robotId) = 0;
    virtual void showSchematicEditor(const QString &path) = 0;
    // Switches to the circuits page, opening the circuit project at path.
    virtual void openArduinoWorkspace(const QString &path, int flag) = 0;
    // A new circuit project for the board; the caller has asked about the
    // open project's unsaved work.
    virtual void newArduinoProject(const QString &board) = 0;
    // The Arduino menus and dock follow whether the circuits page is on show.
    virtual void updateArduinoUi(bool active) = 0;
};

} // namespace studio
