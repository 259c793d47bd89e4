#pragma once

// studio::MainShell: the window's answers to its controllers (WindowShell).
// It keeps the order in which every controller stops, answers whether one is
// busy, writes the status bar and the toast, routes the save commands by what
// is on show, and holds the shell's own parts: the home page, the dialogs,
// the onboarding and the appearance.

#include "mainwindow/WindowControllers.h"
#include "mainwindow/ShellWidgets.h"
#include "mainwindow/WindowShell.h"

#include <QString>

#include <memory>

namespace studio {

class Appearance;
class MainWindow;
class Onboarding;
class ShellDialogs;
class WelcomePage;
struct ProjectState;
struct ShellState;

class MainShell : public WindowShell
{
public:
    // The parts are made here; the onboarding is a child of the window.
    MainShell(MainWindow &window, ShellState &shell, const ProjectState &project);
    ~MainShell() override;

    WelcomePage &home() const;
    ShellDialogs &dialogs() const;
    Appearance &appearance() const;
    Onboarding &onboarding() const;
    // The order stopAll, isBusy and closing walk; the controllers fill it.
    WindowControllers &controllers();

    // The status label and the model time label, in the window's status bar.
    void buildStatusBar();
    void showToast(const QString &text, const QString &objectName = QString());

    // WindowShell.
    void stopAll() override;
    bool isBusy() const override;
    void showStatusMessage(const QString &text, int timeoutMs = 8000) override;
    void clearStatusMessage(const QString &ifShown) override;
    void showProgramUploadedToast() override;
    void rebuildWelcomePage() override;
    void showPresentation(int deck, QWidget *parent) override;
    void saveProgramCopy() override;
    void saveAsRouted() override;
    void setStatusText(const QString &text) override;
    void setModelTimeText(const QString &text) override;
    void showCentralPage(int page) override;
    void showWorkspaceTab(int tab) override;
    void showWorkspaceModes(const WorkspaceModeControls &modes) override;
    void rememberCircuitProjectFile(const QString &path) override;
    void setLightAppearance(bool light) override;
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override;
    void scheduleOnboarding() override;
    void showHelp() override;
    void showFeedbackDialog() override;
    void togglePause() override;
    void fitToScreen() override;
    void showGraphs() override;
    void styleSimulationControls(QWidget *container) override;
    PythonRunner *pythonRunner() override;
    void addEditorTab(QWidget *tab, const QString &title) override;
    void removeEditorTab(QWidget *tab) override;
    void setEditorTabTitle(QWidget *tab, const QString &title) override;
    void showEditorTab(QWidget *tab) override;
    void setWorkspaceTabText(int tab, const QString &text) override;
    void setWorkspaceTabVisible(int tab, bool visible) override;
    void setWorkspaceTabEnabled(int tab, bool enabled) override;
    void setWorkspaceTabToolTip(int tab, const QString &toolTip) override;
    void showWorkspaceWidget(QWidget *page) override;
    void showCentralWidget(QWidget *page) override;
    void showCodeView(bool visualEditor) override;
    void showNavigationActions(bool openProgram, bool returnToArduino, bool start2D) override;
    void showProjectFiles() override;
    void hideProjectFiles() override;
    void showWorkspaceProjectName(const QString &name) override;
    void applyCodeActions(const CodeActionsPlan &plan) override;
    void addCentralPage(QWidget *page) override;
    void showWorkspaceTabQuietly(int tab) override;

private:
    MainWindow &window;
    ShellState &shell;
    const ProjectState &project;
    WindowControllers order;
    ShellWidgets widgets;       // every write to the shell's widgets the controllers ask for
    Onboarding *tour = nullptr; // a child of the window, among the last to go
    std::unique_ptr<WelcomePage> homePage;
    std::unique_ptr<ShellDialogs> shellDialogs;
    std::unique_ptr<Appearance> shellAppearance;
};

} // namespace studio
