#pragma once

// What only the window's shell can do, as the controllers ask for it: the
// shell's stop and busy answers, its status bar and toasts, its pages and
// tabs, its home page,
// slide decks, dialogs and appearance, and the save commands it routes by
// what is on show; the window is the one that answers.

class QMenu;
class QString;
class QWidget;

namespace studio {

class PythonRunner;
struct CodeActionsPlan;
struct WorkspaceModeControls;

class WindowShell
{
public:
    virtual ~WindowShell() = default;
    // Every controller stops, in the shell's order.
    virtual void stopAll() = 0;
    // Whether anything runs or builds (every controller's answer).
    virtual bool isBusy() const = 0;
    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    // Clears the status bar's message when it is that text.
    virtual void clearStatusMessage(const QString &ifShown) = 0;
    virtual void showProgramUploadedToast() = 0;
    virtual void rebuildWelcomePage() = 0;
    virtual void showPresentation(int deck, QWidget *parent) = 0;
    // Save Copy and Save As for what is on show: a program tab or the project.
    virtual void saveProgramCopy() = 0;
    virtual void saveAsRouted() = 0;
    // The status bar's lasting label.
    virtual void setStatusText(const QString &text) = 0;
    // The status bar's model time; empty clears it.
    virtual void setModelTimeText(const QString &text) = 0;
    // The page of the central stack (home, workspace, ...) and the
    // workspace's tab (code, 2D, 3D) come forward.
    virtual void showCentralPage(int page) = 0;
    virtual void showWorkspaceTab(int tab) = 0;
    // The navigation bar's mode buttons (code, 2D, 3D) and their tool.
    virtual void showWorkspaceModes(const WorkspaceModeControls &modes) = 0;
    virtual void rememberCircuitProjectFile(const QString &path) = 0;
    virtual void setLightAppearance(bool light) = 0;
    // The theme, accent and language submenus under menu.
    virtual void addInterfaceMenus(QMenu *menu, bool withObjectNames) = 0;
    virtual void scheduleOnboarding() = 0;
    virtual void showHelp() = 0;
    virtual void showFeedbackDialog() = 0;
    // F8: pause or resume the 2D run.
    virtual void togglePause() = 0;
    // The window fits its screen; the onboarding may start once it is shown.
    virtual void fitToScreen() = 0;
    // The value graph of the run in its dialog.
    virtual void showGraphs() = 0;
    // The run controls in container take the appearance's style.
    virtual void styleSimulationControls(QWidget *container) = 0;
    // The run's Python runner, made (and connected) on first use.
    virtual PythonRunner *pythonRunner() = 0;
    // The code page's program tabs: a tab added under its title, closed,
    // retitled or brought forward (a tab not among them is left alone).
    virtual void addEditorTab(QWidget *tab, const QString &title) = 0;
    virtual void removeEditorTab(QWidget *tab) = 0;
    virtual void setEditorTabTitle(QWidget *tab, const QString &title) = 0;
    virtual void showEditorTab(QWidget *tab) = 0;
    // A workspace tab (code, 2D, 3D): its title, whether it is offered,
    // whether it may be chosen and the hint why not.
    virtual void setWorkspaceTabText(int tab, const QString &text) = 0;
    virtual void setWorkspaceTabVisible(int tab, bool visible) = 0;
    virtual void setWorkspaceTabEnabled(int tab, bool enabled) = 0;
    virtual void setWorkspaceTabToolTip(int tab, const QString &toolTip) = 0;
    // The page among the workspace's tabs, or among the central pages, comes forward.
    virtual void showWorkspaceWidget(QWidget *page) = 0;
    virtual void showCentralWidget(QWidget *page) = 0;
    // The code tab shows the blocks editor or the text editors.
    virtual void showCodeView(bool visualEditor) = 0;
    // The navigation bar's Open program, Return to Arduino and 2D Start.
    virtual void showNavigationActions(bool openProgram, bool returnToArduino, bool start2D) = 0;
    // The project files dialog brought up with its tree focused, or put away.
    virtual void showProjectFiles() = 0;
    virtual void hideProjectFiles() = 0;
    // The project's name beside the mode buttons (empty: none).
    virtual void showWorkspaceProjectName(const QString &name) = 0;
    // The code actions' plan on the menus' actions: texts, enabled states,
    // the marked actions' visibility and the program menu.
    virtual void applyCodeActions(const CodeActionsPlan &plan) = 0;
    // A page of its own (the Arduino page's) among the central pages.
    virtual void addCentralPage(QWidget *page) = 0;
    // The workspace tab comes forward without the window's tab change
    // handling (a page that shows the tab itself).
    virtual void showWorkspaceTabQuietly(int tab) = 0;
};

} // namespace studio
