// Small shell commands routed to the editor or the field they act on.
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"

#include <QTabWidget>

namespace studio {

// Undo and redo go to the field view on the 2D tab and to the code editor
// elsewhere; find and replace open the code editor's search panel.
void MainWindow::editCommand(const QString &name)
{
    const bool field = ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == Simulation2DTab;
    const bool undo = name == QLatin1String("editUndoAction");
    if (undo || name == QLatin1String("editRedoAction")) {
        if (field) {
            if (canvas)
                undo ? canvas->undo() : canvas->redo();
        } else if (CodeEditor *editor = code().currentCodeEditor()) {
            undo ? editor->undo() : editor->redo();
        }
        return;
    }
    if (CodeEditor *editor = code().currentCodeEditor())
        editor->showSearchPanel(name == QLatin1String("editReplaceAction") ? 1 : 0);
}

} // namespace studio
