#pragma once

// studio::ShellWidgets: the writes to the shell's widgets (ShellState) that
// the controllers ask WindowShell for; the shell (and a test's stand-in of
// it) is the one that makes them.

class QString;
class QWidget;

namespace studio {

struct CodeActionsPlan;
struct ShellState;

class ShellWidgets
{
public:
    explicit ShellWidgets(ShellState &shell)
        : shell(shell)
    {}

    void addEditorTab(QWidget *tab, const QString &title);
    void removeEditorTab(QWidget *tab);
    void setEditorTabTitle(QWidget *tab, const QString &title);
    void showEditorTab(QWidget *tab);
    void setWorkspaceTabText(int tab, const QString &text);
    void setWorkspaceTabVisible(int tab, bool visible);
    void setWorkspaceTabEnabled(int tab, bool enabled);
    void setWorkspaceTabToolTip(int tab, const QString &toolTip);
    void showWorkspaceWidget(QWidget *page);
    void showCentralWidget(QWidget *page);
    void showCodeView(bool visualEditor);
    void showNavigationActions(bool openProgram, bool returnToArduino, bool start2D);
    void showProjectFiles();
    void hideProjectFiles();
    void showWorkspaceProjectName(const QString &name);
    void setProgramMenuEnabled(bool enabled);
    void applyCodeActions(const CodeActionsPlan &plan);
    void addCentralPage(QWidget *page);
    void showWorkspaceTabQuietly(int tab);

private:
    ShellState &shell;
};

} // namespace studio
