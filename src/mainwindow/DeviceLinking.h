#pragma once

// The links to real robots as the builds ask for them; the device links
// controller is the one that answers.

#include <functional>

class QString;

namespace studio {

class BlocksEditor;
class Ev3Link;
struct QueltaSendRequest;

class DeviceLinking
{
public:
    virtual ~DeviceLinking() = default;
    // The EV3 link; null until the window has made it.
    virtual Ev3Link *ev3LinkObject() const = 0;
    // Runs the continuation once the EV3 link is open.
    virtual void continueWithEv3(const std::function<void()> &continuation) = 0;
    // Refreshes the link controls for the program on show.
    virtual void updateConnectionControls() = 0;
    // Whether a Quelta upload is under way or waits for the connection dialog.
    virtual bool queltaUploadWaits() const = 0;
    // Holds the request for the connection dialog and opens it to upload.
    virtual void requestQueltaUpload(const QueltaSendRequest &request) = 0;
};

} // namespace studio
