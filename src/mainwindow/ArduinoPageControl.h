#pragma once

// The Arduino page as the other controllers use it; the Arduino page is the
// one that answers.

namespace studio {

class Simulation3DPage;

class ArduinoPageControl
{
public:
    virtual ~ArduinoPageControl() = default;
    // The 3D page's Arduino requests: sketch editor, schematics, pins, header, sketch resolution.
    virtual void connectSimulation3DPage(Simulation3DPage *page) = 0;
};

} // namespace studio
