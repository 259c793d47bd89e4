#pragma once

// studio::ControllerSet: the window's controllers, made in their order with
// the peers each calls, their places in the shell's stop order, and the
// peers given once all exist (MainWindowControllers.cpp).

class QMainWindow;

namespace studio {

class ArduinoPage;
class BlocksPages;
class BuildController;
class CodeWorkspace;
class DeviceLinks;
class ProjectController;
class Run2DController;
class WindowControllers;
class WindowShell;
struct ProjectState;
struct RunState;
struct ShellState;

class ControllerSet
{
public:
    // Makes the code page, which every other controller reaches.
    ControllerSet(QMainWindow &frame, ShellState &shell, ProjectState &project, WindowShell &windowShell);

    // The other controllers, each added to order where it stops; then the
    // peers of those made before the last.
    void create(WindowControllers &order);

    ArduinoPage &arduinoPage() const { return *arduino; }
    DeviceLinks &deviceLinks() const;
    Run2DController &run2D() const { return *run; }
    ProjectController &project() const { return *projects; }
    CodeWorkspace &code() const { return *codePage; }
    BuildController &builds() const { return *buildController; }
    BlocksPages &blocks() const { return *blocksPages; }

private:
    void createArduinoPage();
    void addLeadingStops(WindowControllers &list);
    void createDeviceLinks();
    void addHostAndClockStops(WindowControllers &list);
    void connectPeers();
    const RunState &runState() const;

    QMainWindow &frame;
    ShellState &shell;
    ProjectState &projectData;
    WindowShell &windowShell;
    CodeWorkspace *codePage = nullptr;
    ArduinoPage *arduino = nullptr;
    ProjectController *projects = nullptr;
    Run2DController *run = nullptr;
    BuildController *buildController = nullptr;
    BlocksPages *blocksPages = nullptr;
};

} // namespace studio
