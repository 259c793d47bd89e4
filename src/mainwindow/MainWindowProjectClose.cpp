// Closing the active project, going home, and the question on closing the
// window.
#include "mainwindow/MainWindow.h"

#include "editor/CommandDocks.h"
#include "web/BlocksEditor.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace studio {

// If maybeSave refuses, nothing has been changed yet and the project stays open.
void MainWindow::closeProject()
{
    if (!maybeSave())
        return;
    if (!isFolderWorkspaceActive()) {
        clearFolderWorkspacePaths();
        resetProject(QString(), QString());
    } else {
        // Has to run before the paths and the robot id are cleared, while the workspace state is
        // still in the live fields.
        captureFolderWorkspace();
        clearFolderWorkspacePaths();
        stopAll();
        if (visualEditor)
            visualEditor->setActive(false);
        CommandBrowser::hideHelp(this);
        closeEditorTabs(true);
        activeRobotId = -1;
        entryProgramPath.clear();
        projectFilePath.clear();
        fieldFilePath.clear();
        projectFolder.clear();
        // With this kind and nothing open, openWorkingFolder shows the 2D tab instead of the code
        // workspace.
        programLanguage = QStringLiteral("field");
        if (visualEditor)
            visualEditor->setDocument(BlocksEditor::defaultDocument(QStringLiteral("EV3")));
        restoreFolderWorkspaceScene();
        // Cleared after the scene is restored, so changes made by the steps above do not count as
        // unsaved work.
        projectModified = false;
    }
    if (outputPane)
        outputPane->clear();
    // The closed project's model time goes with it.
    if (modelTimeLabel)
        modelTimeLabel->clear();
    setWindowTitle(QStringLiteral("Kelvaris"));
    rebuildWelcomePage();
    ShellState::centralStack->setCurrentIndex(HomePage);
    updateWorkspaceUi();
}


} // namespace studio
