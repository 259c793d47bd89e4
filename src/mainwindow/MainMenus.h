#pragma once

// studio::MainMenus: the window's menu bar from the action registry, the
// field menu, the tool-bar additions, the edit commands and the docks
// (MainWindowMenus.cpp).

class QAction;
class QMenuBar;
class QString;

namespace studio {

class MainWindow;
struct ShellState;

class MainMenus
{
public:
    MainMenus(MainWindow &window, ShellState &shell);

    // The project files dialog, then the code page's commands and output docks.
    void createDocks();
    // The actions registered by page, then each menu filled from its ids.
    void createMenus();

private:
    // registerRunActions gives the ports action, and registerShellActions
    // the presentation's.
    void registerEditActions();
    QAction *registerRunActions();
    QAction *registerShellActions();
    void addProjectMenu(QMenuBar *bar);
    void addEditMenu(QMenuBar *bar);
    void addProgramMenu(QMenuBar *bar);
    void addViewMenus(QMenuBar *bar);
    void addHelpMenu(QMenuBar *bar, QAction *presentation);
    void createFieldMenu();
    void addNavigationTools(QAction *ports);
    void addFieldMenuButton();
    void collectMarkedActions();
    void editCommand(const QString &name);

    MainWindow &window;
    ShellState &shell;
};

} // namespace studio
