#pragma once

// The Arduino page as the builds hand its sketch to a robot; the Arduino
// page is the one that answers.

namespace studio {

class ArduinoSketchSending
{
public:
    virtual ~ArduinoSketchSending() = default;
    // Whether a Uno robot host runs.
    virtual bool isBusy() const = 0;
    // The circuit page's sketch made a robot's program, on the 2D field or in the 3D model.
    virtual void createRobotSketchProject(bool to3D) = 0;
};

} // namespace studio
