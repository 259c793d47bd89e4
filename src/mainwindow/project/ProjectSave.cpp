// Saving projects: Save, Save As, saving all programs and the unsaved-work
// question.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/project/ProjectSaveSupport.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/BlocksFlush.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "projects/BundlePaths.h"
#include "core/FileWrite.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>

namespace studio {

// Asks until the path can take a new project, or returns an empty string on cancel; nothing is
// created here. The project gets a folder of its own name: /p/Robot.kelvaris becomes
// /p/Robot/Robot.kelvaris, while /p/Robot/Robot.kelvaris stays as chosen because folder and file
// already match.
QString askProjectFilePath(Prompts &prompts, QWidget *parent, const QString &suggested, const QString &currentFolder)
{
    // A refused name keeps the dialog open, on the name the user chose.
    QString shown = suggested;
    for (;;) {
        QString path = prompts.saveFile(parent, Localization::tr("Сохранить проект Kelvaris"), shown,
                                        Localization::tr("Проект Kelvaris (*.kelvaris)"));
        if (path.isEmpty())
            return {};
        if (!path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive))
            path += QStringLiteral(".kelvaris");
        shown = path;
        const QFileInfo chosen(path);
        const QString base = chosen.completeBaseName();
        QString folder = chosen.absolutePath();
        const bool namesMatch = QFileInfo(folder).fileName().compare(base, Qt::CaseInsensitive) == 0;
        // The open project's own folder is not accepted even when the names match, as writeProject
        // needs a separate folder for a copy. With /p/Robot open, choosing /p/Robot/Robot.kelvaris
        // gives /p/Robot/Robot/Robot.kelvaris.
        if (!namesMatch || (!currentFolder.isEmpty() && comparablePath(folder) == comparablePath(currentFolder)))
            folder = QDir(folder).filePath(base);
        path = QDir(folder).filePath(chosen.fileName());
        if (QFileInfo::exists(path)) {
            prompts.information(
                parent, Localization::tr("Проект Kelvaris"),
                Localization::tr(
                    "Проект с таким именем уже существует. Укажи другое имя или открой существующий проект."));
            continue;
        }
        // A folder that does not exist yet lists nothing and passes.
        if (!QDir(folder).entryList({QStringLiteral("*.kelvaris")}, QDir::Files | QDir::Hidden).isEmpty()) {
            prompts.warning(parent, Localization::tr("Проект Kelvaris"),
                            Localization::tr("В этой папке уже есть другой проект. Укажи другую папку или имя."));
            continue;
        }
        return path;
    }
}

// Stops at the first step that fails; files written by earlier steps stay written. The code
// editors are gathered last, so text that the blocks and header steps put into them is included,
// and conflicts between editors are found before the first of them is written.
bool ProjectController::saveAllPrograms()
{
    if (!relocateProject(true))
        return false;
    if (!saveShownBlocksTabs() || !prepareVisualEditorProgram()
        || !codeEditing.updateEditorDeviceHeaders(true, QString()))
        return false;
    std::map<QString, CodeEditor *> chosen;
    return chooseChangedEditors(&chosen) && writeChangedEditors(chosen);
}

bool ProjectController::saveShownBlocksTabs()
{
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        QWidget *tab = shell.editorTabs->widget(i);
        if (!qobject_cast<BlocksEditor *>(tab))
            continue;
        // The tab on show is saved even when unmodified; a background tab only when it is marked
        // modified.
        if ((tab == shell.editorTabs->currentWidget() || tab->property("modified3D").toBool())
            && !codeEditing.saveProgramTab(tab, false, true, nullptr))
            return false;
    }
    return true;
}

// Handles the page-wide visual editor for a robot that has no block file. Its document is kept in
// the project state instead, from where it can go into the manifest; robots with a block file are
// passed over.
bool ProjectController::prepareVisualEditorProgram()
{
    if (project.programLanguage.isVisual() && shell.visualEditor
        && !project.blockFiles.contains(project.activeRobotId)) {
        // A page that is not ready gives no code, but its document is still recorded below.
        if (shell.visualEditor->isReady()) {
            if (!flushBlocksOrWarn(shell.visualEditor, shell.prompts, frame, false))
                return false;
            const QString code = shell.visualEditor->generatedCode();
            if (shell.visualEditor->errors().isEmpty() && !code.trimmed().isEmpty()) {
                // The receiver reports failure through the pointer, and the value is read right
                // after the emit, so the slot has to run directly and not queued. Without a
                // receiver it stays true.
                bool prepared = true;
                emit currentBlockProgramRequested(code, &prepared);
                if (!prepared)
                    return false;
            }
        }
        if (project.activeRobotId >= 0) {
            project.blockDocuments.insert(project.activeRobotId, shell.visualEditor->document());
            // Blocks with errors leave the robot without a program file, while the blocks
            // themselves stay recorded above.
            if (!shell.visualEditor->errors().isEmpty())
                project.programPaths.remove(project.activeRobotId);
        }
    }
    return true;
}

// Picks one modified editor for each file, keyed by canonical path so that two spellings of a path
// count as one file. Editors with the same text collapse into one entry; differing texts return
// false before anything is written, since either write would lose the other's changes.
bool ProjectController::chooseChangedEditors(std::map<QString, CodeEditor *> *chosen)
{
    QSet<QString> known;
    for (const QString &file : std::as_const(project.projectFiles))
        known.insert(canonicalPathOf(file));
    for (const QString &file : std::as_const(project.programPaths))
        known.insert(canonicalPathOf(file));
    for (CodeEditor *editor : frame->findChildren<CodeEditor *>()) {
        const QString path = editor->property("path").toString();
        if (path.isEmpty() || !editor->isModified())
            continue;
        const QString key = canonicalPathOf(path);
        // An editor outside the tabs counts only if its file belongs to the project or is bound to
        // a robot.
        if (shell.editorTabs->indexOf(editor) < 0 && !known.contains(key))
            continue;
        auto it = chosen->find(key);
        if (it != chosen->end() && it->second->sourceText() != editor->sourceText()) {
            shell.prompts->warning(
                frame, Localization::tr("Сохранение"),
                Localization::tr("В разных открытых проектах есть несовпадающие изменения одного файла: ") + path);
            return false;
        }
        (*chosen)[key] = editor;
    }
    return true;
}

// Writes the chosen editors one by one. A failure ends the loop: files already written stay
// written and marked saved, and the rest remain modified, so the next save picks them up again.
bool ProjectController::writeChangedEditors(const std::map<QString, CodeEditor *> &chosen)
{
    for (const auto &[key, editor] : chosen) {
        const QString path = editor->property("path").toString();
        const QString text = editor->sourceText();
        QString error;
        if (!writeFileInProject(project.projectFolder, path, text.toUtf8(), &error)) {
            shell.prompts->warning(
                frame, Localization::tr("Сохранение"),
                Localization::tr("Не удалось сохранить файл:\n%1\n\n%2").arg(QDir::toNativeSeparators(path), error));
            return false;
        }
        // Other editors of this file with the same text are now up to date as well; left marked as
        // modified, they would make the project ask to save again. One with a different text keeps
        // its state.
        for (CodeEditor *other : frame->findChildren<CodeEditor *>()) {
            if (canonicalPathOf(other->property("path").toString()) == key && other->sourceText() == text)
                other->markSaved();
        }
        window.setEditorTabTitle(editor, QFileInfo(path).fileName());
    }
    return true;
}

// Writes the project in one of three forms: a folder project with its files, a bundle, or a bare
// manifest. The programs are not saved here, so callers run saveAllPrograms first.
bool ProjectController::saveProject(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (project.folderProject) {
        if (!writeProject(path))
            return false;
    } else if (isBundlePath(path)) {
        QString error;
        if (!writeBundle(path, &error)) {
            shell.prompts->warning(frame, Localization::tr("Сохранение проекта"), error);
            return false;
        }
    } else {
        QString error;
        if (!writeFileInProject(project.projectFolder, path, indentedJson(projectManifest()), &error)) {
            shell.prompts->warning(frame, Localization::tr("Проект"), error);
            return false;
        }
    }
    // Reached only after a successful write, so a failed save leaves the flag as it was and
    // maybeSave still asks.
    project.projectModified = false;
    // A draft is saved silently and stays out of the recent projects.
    if (!isDraftProject(path)) {
        window.setStatusText(Localization::tr("Проект сохранён"));
        addRecentProject(path);
        rememberFolderWorkspaceRobots(path);
    }
    updateWorkspaceModeControls();
    return true;
}

// The order of the checks matters: the page on show comes first, then a draft, which needs a real
// place, and only then are the programs saved and the form of the project looked at.
void ProjectController::save()
{
    // The schematic and circuit pages save their own documents in place.
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (arduino.schematicEditor() && page == arduino.schematicEditor()) {
        arduino.schematicEditor()->saveDocument(false);
        return;
    }
    if (arduino.circuitWorkspace() && page == arduino.circuitWorkspace()) {
        arduino.circuitWorkspace()->saveProject(false);
        return;
    }
    // Comes before saveAllPrograms because saveProjectAs saves a draft's programs itself, once a
    // path is chosen.
    if (isDraftProject(project.projectFilePath) && !project.projectFilePath.isEmpty()) {
        saveProjectAs();
        return;
    }
    if (!saveAllPrograms())
        return;
    if (project.folderProject) {
        saveProject(project.projectFilePath);
        return;
    }
    // A workspace folder without a project file has nothing more to write than its programs.
    if (!project.workspaceFolder.isEmpty() && project.projectFilePath.isEmpty()) {
        window.showStatusMessage(Localization::tr("Программа сохранена"), 4000);
        return;
    }
    // Looks for a source root that is neither the project folder nor reachable from it by a safe
    // relative path.
    bool outside = false;
    for (const QString &root : std::as_const(project.sourceRoots)) {
        const QString relative = projectRelativePath(project.projectFolder, root);
        if (comparablePath(root) != comparablePath(project.projectFolder) && !isSafeRelativePath(relative))
            outside = true;
    }
    // A bare manifest with such a root goes through Save As; a bundle is saved where it is.
    if (project.projectFilePath.isEmpty() || (!isBundlePath(project.projectFilePath) && outside))
        saveCurrentWorkspace();
    else
        saveProject(project.projectFilePath);
}

// Passes true where save() passes false to the same pages, and returns whether the page on show
// was saved.
bool ProjectController::saveCurrentWorkspace()
{
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (arduino.schematicEditor() && page == arduino.schematicEditor())
        return arduino.schematicEditor()->saveDocument(true);
    if (arduino.circuitWorkspace() && page == arduino.circuitWorkspace())
        return arduino.circuitWorkspace()->saveProject(true);
    return saveProjectAs();
}

// Writes the project to a new place and then opens the copy in the window. A cancelled dialog
// returns false before any program is saved or edit collected.
bool ProjectController::saveProjectAs()
{
    const QString sourcePath = project.projectFilePath.isEmpty() ? project.entryProgramPath : project.projectFilePath;
    const bool draft = isDraftProject(sourcePath);
    // The window's draft sketch ("Скетч") names no project either.
    const QString name = sourcePath.isEmpty() || draft || isRobotSketchLink(sourcePath)
                             ? Localization::tr("Новый проект")
                             : QFileInfo(sourcePath).completeBaseName();
    // Proposed in the projects folder, which exists: a dialog shown a folder
    // that does not opens the process's working folder instead. The chosen
    // file still gets a folder of its own name.
    const QString chosen =
        askProjectFilePath(*shell.prompts, frame, freeNewProjectPath(name, QStringLiteral(".kelvaris")),
                           project.projectFilePath.isEmpty() ? QString() : project.projectFolder);
    if (chosen.isEmpty())
        return false;
    QJsonObject edits;
    // A draft's programs are saved into the draft first, and the copy then takes them from disk.
    // For other projects the open edits are collected in memory and go to the copy, so they need
    // not be saved into the old project first.
    if (draft) {
        project.projectModified = true;
        if (!saveAllPrograms())
            return false;
    } else if (!collectProjectEdits(&edits)) {
        return false;
    }
    if (!writeProject(chosen, draft ? nullptr : &edits))
        return false;
    // writeProject keeps the manifest it builds to itself, so the copy is read back from its file.
    QJsonObject written;
    QString error;
    if (!readJsonObjectFile(chosen, &written, &error)) {
        shell.prompts->warning(frame, Localization::tr("Сохранение проекта"), error);
        return false;
    }
    // The window stays on the page the pupil saved from: reading the copy
    // back would show its code page.
    const bool onWorkspace = shell.centralStack->currentIndex() == workspacePage;
    // Reading the project may delete the tab; the guarded pointer then becomes null and the page
    // is not restored.
    const QPointer<QWidget> shownTab = shell.workspaceTabs ? shell.workspaceTabs->currentWidget() : nullptr;
    // Restores the flag on each way out, including a failed read.
    const QScopedValueRollback<bool> back(readingBackSaved, true);
    if (!readProject(chosen, written))
        return false;
    if (onWorkspace && shownTab && shell.centralStack->currentIndex() == workspacePage)
        window.showWorkspaceWidget(shownTab);
    return true;
}

// True means the caller may go on: nothing had changed, the work was saved, or the user chose not
// to save. False means stop, after a cancel or a failed flush or save.
bool ProjectController::maybeSave()
{
    // Asked whenever the project is modified, the home page included.
    if (shell.centralStack->currentIndex() == homePage && !project.projectModified)
        return true;
    // Ready blocks pages hand over their last edits before they are judged.
    const auto flushed = [this](BlocksEditor *blocks) { return flushBlocksOrWarn(blocks, shell.prompts, frame, true); };
    if (project.programLanguage.isVisual() && !flushed(shell.visualEditor))
        return false;
    bool changed = project.projectModified;
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        QWidget *tab = shell.editorTabs->widget(i);
        // The cast gives null for a tab that is not a blocks editor, so flushBlocksOrWarn has to
        // accept null.
        if (!flushed(qobject_cast<BlocksEditor *>(tab)))
            return false;
        auto *code = qobject_cast<CodeEditor *>(tab);
        if ((code && code->isModified()) || tab->property("modified3D").toBool())
            changed = true;
    }
    if (!changed)
        return true;
    // The question speaks of the project if it has a file or was itself modified, otherwise only
    // of the program.
    const QString text = project.projectModified || !project.projectFilePath.isEmpty()
                             ? Localization::tr("Сохранить изменения проекта?")
                             : Localization::tr("Сохранить изменения программы?");
    const Prompts::Button answer =
        askSaveChanges(*shell.prompts, frame, Localization::tr("Несохранённая работа"), text);
    if (answer == Prompts::Cancel)
        return false;
    // Declining leaves the changes and their modified marks in place.
    if (answer != Prompts::Save)
        return true;
    if (!project.projectFilePath.isEmpty() && isDraftProject(project.projectFilePath))
        return saveProjectAs();
    if (!saveAllPrograms())
        return false;
    if (!project.projectFilePath.isEmpty())
        return saveProject(project.projectFilePath);
    // Without a project file, saving the programs is enough unless the project itself was changed
    // too.
    if (project.projectModified)
        return saveProjectAs();
    return true;
}

} // namespace studio
