#pragma once

// The links to real robots as the code page and the 2D run ask for them;
// the device links controller is the one that answers.

#include <QString>

#include <functional>

class QJsonObject;

namespace studio {

class BlocksEditor;
class CodeEditor;
class EV3Connection;
class Ev3Link;
class QueltaConnection;
struct QueltaSendRequest;

// The Quelta link as the rest of the window sees it.
struct QueltaLinkStatus
{
    bool connected = false;
    QString deviceName; // empty when no controller is connected
};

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

    // The code page's commands. Connect; showDialog: the EV3 dialog even
    // when no brick is connected.
    virtual void connectDevice(bool showDialog) = 0;
    // mode 0 checks, 1 uploads, 2 runs; a null code is taken from the editor.
    virtual void uploadQueltaProgram(BlocksEditor *editor, int mode, const QString &code) = 0;
    virtual void runQueltaProgram() = 0;
    virtual void stopQueltaProgram() = 0;
    // Whether the open project's program on show goes to a SPIKE hub.
    virtual bool isSpikeProject() const = 0;
    virtual void playSpikeProgram() = 0;
    virtual void stopSpikeProgram() = 0;
    // A checked program sent to the SPIKE hub (and played when play is set).
    virtual void startSpikeProgram(const QString &programPath, const QString &programText, bool play) = 0;
    virtual void showQueltaConnectionDialog(bool upload) = 0;
    // Holds the upload for the connection dialog and opens it as Connect does.
    virtual void holdQueltaUpload(const QueltaSendRequest &request) = 0;
    // A Quelta robot's ports chosen; apply takes the robot changed.
    virtual void configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code,
                                  const std::function<bool(const QJsonObject &)> &apply) = 0;
    // Whether a Quelta send waits: its dialog open, the link busy or an upload held.
    virtual bool queltaSendWaits() const = 0;
    // An EV3 connection attempt runs.
    virtual bool ev3Connecting() const = 0;
    // The Quelta link; null until the window has made it.
    virtual QueltaConnection *queltaConnection() const = 0;

    // What the 2D run's blocks editor shows of the links: the Quelta link's
    // state, and the EV3 connection (null without one).
    virtual QueltaLinkStatus queltaLinkStatus() const = 0;
    virtual EV3Connection *ev3Connection() const = 0;
};

} // namespace studio
