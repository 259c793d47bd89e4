#pragma once

// The Arduino circuits page as the other controllers use it; the Arduino
// page is the one that answers.

class QJsonObject;

namespace studio {
class Simulation3DPage;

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
};

} // namespace studio
