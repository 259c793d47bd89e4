#pragma once

// studio::WindowController: one concern of the main window (projects, the 2D
// run, the Arduino page, device links …). The window stops, asks and closes
// through this interface, in the order it holds its controllers.

namespace studio {

class WindowController
{
public:
    virtual ~WindowController() = default;

    // Stops what the concern runs: runs, builds, connection attempts.
    virtual void stop() = 0;
    // True while it runs something that must end before the project changes.
    virtual bool isBusy() const = 0;
    // Asks about the concern's unsaved work before the window closes; false
    // keeps the window open.
    virtual bool mayClose() = 0;
};

} // namespace studio
