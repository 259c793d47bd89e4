#pragma once

// What only the window's shell does for its controllers: the stop and busy
// answers over all of them, the status bar, the toasts, the onboarding and
// the shell's dialogs and styling; the window is the one that answers.

class QString;
class QWidget;

namespace studio {

class WindowShell
{
public:
    virtual ~WindowShell() = default;
    // Every controller stops, in the shell's order.
    virtual void stopAll() = 0;
    // Whether any controller runs or builds.
    virtual bool isBusy() const = 0;
    // F8: pause or resume the 2D run.
    virtual void togglePause() = 0;
    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    virtual void showProgramUploadedToast() = 0;
    // The window fits its screen; the onboarding may start once it is shown.
    virtual void fitToScreen() = 0;
    virtual void scheduleOnboarding() = 0;
    // The value graph of the run in its dialog.
    virtual void showGraphs() = 0;
    // The run controls in container take the appearance's style.
    virtual void styleSimulationControls(QWidget *container) = 0;
};

} // namespace studio
