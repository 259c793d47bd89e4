// Robots of another project joining the open project's field, with their
// programs copied below the working folder and bound to them.
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CommandDocks.h"
#include "fields/ProjectImport.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QDir>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUuid>

namespace studio {

// Merges the robots of another project into the open one and leaves the result marked as modified.
// The run checks, the flush of the visual editor and ProjectImport::prepare come first, and each
// can end the method before anything is merged. The prepared scene then goes into the world, and
// only when that succeeds are the programs, kinds, source roots and block documents added to the
// window's maps under their robot ids. The selector, pages and panels are refreshed from the
// merged state.
void MainWindow::addRobotsFromProject(const QString &givenPath)
{
    if (blocks().isSimulation3DActive())
        return;
    if (runState().simulationRunning || isBusy()) {
        showStatusMessage(Localization::tr("Останови выполнение перед добавлением проекта."), 5000);
        return;
    }
    const QString title = Localization::tr("Добавление проекта");
    QString path = givenPath;
    if (path.isEmpty()) {
        path = prompts->openFile(this, Localization::tr("Добавить роботов из проекта"), newFilesFolder(),
                                 Localization::tr("Проекты и программы (*.kelvaris *.ev3project *.qlblocks *.kvdiagram *.cpp *.cc *.cxx *.py *.nxc *.bas *.sb *.bp);;Все файлы (*)"));
        if (path.isEmpty())
            return;
    }
    // Edits still held by the visual editor are stored under the active robot first, because a
    // change of active robot further down puts another document into the same editor. A robot with
    // an entry in blockFiles is skipped, and a failed flush ends the import.
    if (isVisualProgramKind(programLanguage) && !blockFiles.contains(activeRobotId) && visualEditor
        && visualEditor->isReady()) {
        QString error;
        if (!visualEditor->flush(&error, 2500)) {
            prompts->warning(this, title, error);
            return;
        }
        blockDocuments.insert(activeRobotId, visualEditor->document());
    }
    // A project without a folder gets one named by a fresh UUID, so two such projects don't share
    // it. The member projectFolder is assigned only after the scene has loaded.
    QString folder = projectFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/workspaces/")
                 + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!QDir().mkpath(folder)) {
            prompts->warning(this, title, Localization::tr("Не удалось создать рабочую папку общего проекта."));
            return;
        }
    }
    ProjectImport::Prepared prepared;
    QString error;
    if (!ProjectImport::prepare(ShellState::services, path, folder, world->scene(), &prepared, &error)) {
        prompts->warning(this, title, error);
        return;
    }
    {
        // The previous value is kept and put back on both exits, so a load already under way
        // around this call doesn't lose its flag.
        const bool wasLoading = loadingProject;
        loadingProject = true;
        if (!world->loadScene(prepared.scene, &error)) {
            loadingProject = wasLoading;
            // Undoes the files of the failed import. The check for an empty name matters: QDir of
            // an empty path means the current directory, which would then be deleted.
            if (!prepared.memberFolder.isEmpty())
                QDir(prepared.memberFolder).removeRecursively();
            prompts->warning(this, title, error);
            return;
        }
        projectFolder = folder;
        for (auto it = prepared.entryFiles.begin(); it != prepared.entryFiles.end(); ++it)
            programPaths.insert(it.key(), it.value());
        for (auto it = prepared.kinds.begin(); it != prepared.kinds.end(); ++it)
            programKinds.insert(it.key(), it.value());
        for (auto it = prepared.sourceRoots.begin(); it != prepared.sourceRoots.end(); ++it) {
            sourceRoots.insert(it.key(), it.value());
            // Roots are stored per robot, scope folders once: robots 4 and 5 sharing one root give
            // two sourceRoots entries but a single scope folder.
            if (!sourceScopeFolders.contains(it.value()))
                sourceScopeFolders.append(it.value());
        }
        for (auto it = prepared.blockProjects.begin(); it != prepared.blockProjects.end(); ++it) {
            blockDocuments.insert(it.key(), it.value());
            compileRequiredRobots.insert(it.key());
        }
        for (auto it = prepared.blockFiles.begin(); it != prepared.blockFiles.end(); ++it)
            blockFiles.insert(it.key(), it.value());
        for (const QString &file : std::as_const(prepared.programFiles)) {
            if (!projectFiles.contains(file))
                projectFiles.append(file);
        }
        for (const QString &asset : std::as_const(prepared.assetFiles)) {
            if (!assetFiles.contains(asset))
                assetFiles.append(asset);
        }
        refreshRobotSelector(-1);
        // The active robot stays active while the world still knows it. With activeRobotId -1 and
        // imported ids 7 and 8, robot 7 takes over; with robot 3 active and present, 3 remains.
        if ((activeRobotId < 0 || world->robot(activeRobotId).isEmpty()) && !prepared.robotIds.isEmpty()) {
            activeRobotId = prepared.robotIds.first();
            programLanguage = programKinds.value(activeRobotId, QStringLiteral("field"));
            entryProgramPath = programPaths.value(activeRobotId);
            const QJsonObject robot = world->robot(activeRobotId);
            const bool visual = isVisualProgramKind(programLanguage);
            if (visualEditor) {
                visualEditor->setRobotConfiguration(robot);
                // A robot without a visual program still replaces the editor's document, by the
                // default for its controller ("EV3" if it names none), so the former robot's
                // blocks don't stay on display.
                visualEditor->setDocument(visual ? blockDocuments.value(activeRobotId)
                                                 : BlocksEditor::defaultDocument(robot.value(QStringLiteral("controller"))
                                                                                      .toString(QStringLiteral("EV3"))));
            }
            project().selectRobotInPicker(activeRobotId);
            if (!visual && !entryProgramPath.isEmpty())
                code().openSource(entryProgramPath, QString());
        }
        ShellState::centralStack->setCurrentIndex(WorkspacePage);
        ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
        if (canvas)
            canvas->clearHistory();
        loadingProject = wasLoading;
    }
    rememberRobotSet();
    projectModified = true;
    refreshFiles();
    code().refreshEditorCommands();
    updateCodeActions();
    run2D().refreshTaskPanel();
    if (canvas)
        canvas->fitToView();
    showStatusMessage(Localization::tr("Из проекта «%1» добавлено роботов: %2")
                          .arg(prepared.projectName)
                          .arg(prepared.robotIds.size()),
                      6000);
}

} // namespace studio
