#pragma once

// What only the window's shell does, as the controllers ask for it: its
// stop and busy order, its status bar, its dialogs and appearance; the
// window is the one that answers.

class QMenu;
class QString;
class QWidget;

namespace studio {

class WindowShell
{
public:
    virtual ~WindowShell() = default;
    // Every controller stops, or answers whether it runs, in the shell's order.
    virtual void stopAll() = 0;
    virtual bool isBusy() const = 0;
    // The text in the status bar for the given time.
    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    // The status bar's lasting label.
    virtual void setStatusText(const QString &text) = 0;
    virtual void rememberCircuitProjectFile(const QString &path) = 0;
    virtual void setLightAppearance(bool light) = 0;
    // The theme, accent and language submenus under menu.
    virtual void addInterfaceMenus(QMenu *menu, bool withObjectNames) = 0;
    virtual void scheduleOnboarding() = 0;
    virtual void showHelp() = 0;
    virtual void showPresentation(int deck, QWidget *parent) = 0;
    virtual void showFeedbackDialog() = 0;
};

} // namespace studio
