#include "mainwindow/CodePageView.h"

#include "editor/CodeEditor.h"
#include "mainwindow/MainWindowState.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

namespace studio {

CodeEditor *codeEditorOnShow(const ShellState &shell)
{
    return shell.editorTabs ? qobject_cast<CodeEditor *>(shell.editorTabs->currentWidget()) : nullptr;
}

bool hasController3D(const QWidget *tab)
{
    return tab && tab->property("controller3D").isValid();
}

bool controller3DTabOnShow(const ShellState &shell)
{
    return shell.workspaceTabs && shell.workspaceTabs->currentWidget() == shell.codeStack && shell.codeStack
           && shell.codeStack->currentWidget() == shell.codePage && shell.editorTabs
           && hasController3D(shell.editorTabs->currentWidget());
}

int chosenRobot(const RunState *run, int activeRobotId)
{
    if (run && run->robotPicker && run->robotPicker->currentIndex() >= 0)
        return run->robotPicker->currentData().toInt();
    return activeRobotId;
}

} // namespace studio
