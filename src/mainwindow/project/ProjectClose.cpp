// Closing the active project, going home, and the question on closing the
// window.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"

#include "editor/CommandDocks.h"
#include "web/BlocksEditor.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStackedWidget>

namespace studio {

void ProjectController::closeProject()
{
    // A refused or cancelled save question leaves the project open and untouched.
    if (!maybeSave())
        return;
    if (!isFolderWorkspaceActive()) {
        clearFolderWorkspacePaths();
        resetProject(QString(), QString());
    } else {
        // The shared field must be captured before its paths and the project's records are cleared
        // below, because restoreFolderWorkspaceScene brings the field back after the closed
        // document has gone. Without a folder workspace there is nothing to keep, and resetProject
        // does the whole clearing.
        captureFolderWorkspace();
        clearFolderWorkspacePaths();
        window.stopAll();
        if (shell.visualEditor)
            shell.visualEditor->setActive(false);
        if (auto *main = qobject_cast<QMainWindow *>(frame))
            CommandBrowser::hideHelp(main);
        codeEditing.closeEditorTabs(true);
        project.activeRobotId = -1;
        project.entryProgramPath.clear();
        project.projectFilePath.clear();
        project.fieldFilePath.clear();
        project.projectFolder.clear();
        project.programLanguage = VisualKind::Field;
        if (shell.visualEditor)
            shell.visualEditor->setDocument(BlocksEditor::defaultDocument(QStringLiteral("EV3")));
        restoreFolderWorkspaceScene();
        // Cleared after the scene is restored, so that changes made by the restoring do not leave
        // the closed project marked as unsaved.
        project.projectModified = false;
    }
    output.clearOutput();
    // The closed project's model time goes with it.
    window.setModelTimeText(QString());
    frame->setWindowTitle(QStringLiteral("Kelvaris"));
    window.rebuildWelcomePage();
    window.showCentralPage(homePage);
    emit workspaceUiUpdateRequested();
}

} // namespace studio
