// Project state: program binding, memory cells, the program the code
// workspace shows, the description record and opening program files.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/WorkspaceModes.h"
#include "mainwindow/WorkspacePages.h"

#include "core/DefaultFolders.h"
#include "core/DeviceConfiguration.h"
#include "core/FileRead.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"
#include "core/FileWrite.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

QString ProjectController::programController(const QString &path) const
{
    return projectRules::programController(shell, project, path);
}

void ProjectController::markProjectModified()
{
    project.projectModified = true;
}

// Makes an Arduino sketch the robot's only program: the path, kind and source root are replaced,
// and block data from an earlier program is dropped.
void ProjectController::bindSketchProgram(int robotId, const QString &path)
{
    // A project without a folder gets a workspace directory first, so the binding is never
    // recorded against an empty project folder path.
    if (project.projectFolder.isEmpty())
        project.projectFolder = createWorkspaceDirectory();
    project.programPaths.insert(robotId, path);
    project.programKinds.insert(robotId, ProgramLanguage::Ino);
    // The sketch's own directory becomes the source root: /w/blink/blink.ino gives /w/blink.
    project.sourceRoots.insert(robotId, QFileInfo(path).absolutePath());
    // Blocks, a block file or a compile mark left from the earlier program would contradict the
    // new kind, so all three go.
    project.blockDocuments.remove(robotId);
    project.blockFiles.remove(robotId);
    project.compileRequiredRobots.remove(robotId);
    // No robot is active after this call, whichever one was before.
    project.activeRobotId = -1;
    if (!project.projectFiles.contains(path))
        project.projectFiles.append(path);
}

// Records which controller a program is written for. Empty arguments are ignored, so a caller may
// pass on a controller that was not found.
void ProjectController::setProgramController(const QString &path, const QString &controller)
{
    if (path.isEmpty() || controller.isEmpty())
        return;
    // The table is keyed by absolute path, so a relative and an absolute spelling of one file
    // share an entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Repeating the known value stops here and so does not mark the project as modified.
    if (project.programControllers.value(absolute) == controller)
        return;
    project.programControllers.insert(absolute, controller);
    // The mark is set only if there is a project file to save to, and not during loading, when the
    // values come from the document itself.
    if (!project.projectFilePath.isEmpty() && !project.loadingProject)
        project.projectModified = true;
}

QJsonArray ProjectController::programMemoryCells(const QString &path, const QJsonArray &fallback) const
{
    return projectRules::programMemoryCells(shell, project, path, fallback);
}

// Normalizes the cells, stores them if persist is set, and gives them to every robot bound to the
// program.
void ProjectController::setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist)
{
    if (path.isEmpty())
        return;
    // Only the first element of the array is used. The empty test comes before first(), which must
    // not be called on an empty array; an empty object is normalized instead.
    const QJsonObject normal = normalizedMemoryCells(cells.isEmpty() ? QJsonObject() : cells.first().toObject());
    if (persist) {
        // The cells are kept in the application settings per program, so they also last for a
        // program outside any project. With persist false, nothing is written and the project is
        // not marked.
        QSettings().setValue(programMemoryKey(path), QJsonDocument(normal).toJson(QJsonDocument::Compact));
        if (!project.loadingProject && !project.projectFilePath.isEmpty())
            project.projectModified = true;
    }
    // True only when neither the simulation nor any program process is running; the world receives
    // it along with the cells.
    const bool live = !runState().simulationRunning && runState().programProcesses.isEmpty();
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        // Both paths are brought to a comparable form, so a different spelling still matches.
        // Several robots can run one program, so the loop does not stop at the first hit.
        if (comparablePath(it.value()) == comparablePath(path))
            shell.world->setMemoryCells(it.key(), normal, live);
    }
    codeEditing.updateRobotMemoryTab();
}

// Puts the stored cells back on the robots with a QL controller, without writing them out again.
void ProjectController::restoreProgramMemory()
{
    // Paths are collected without duplicates because setProgramMemoryCells already serves all
    // robots of a program: two robots sharing one file need a single call.
    QStringList paths;
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        const QString controller = shell.world->robot(it.key()).value(QStringLiteral("controller")).toString();
        if (isQlController(controllerOf(controller)) && !it.value().isEmpty() && !paths.contains(it.value()))
            paths << it.value();
    }
    for (const QString &path : std::as_const(paths))
        setProgramMemoryCells(path, programMemoryCells(path, {}), false);
}

// Drops everything recorded for a removed robot and refreshes the shared field's snapshot.
void ProjectController::forgetRobot(int robotId)
{
    records.dropRobotRecords(robotId);
    if (robotId == project.activeRobotId) {
        // The caller brings the code actions up to date.
        project.activeRobotId = -1;
        // The entry program and the language described the removed robot, so the document falls
        // back to the plain field.
        project.entryProgramPath.clear();
        project.programLanguage = VisualKind::Field;
    }
    project.projectModified = true;
    // Captured last, so the snapshot holds the state without the robot. An older snapshot would
    // still list it when a parked document joins the field.
    captureFolderWorkspace();
}

QString ProjectController::projectFilePath() const
{
    return project.projectFilePath;
}

QString ProjectController::folderProjectController() const
{
    return project.folderProjectController;
}

QJsonObject ProjectController::blockDocument(int robotId) const
{
    // A robot without stored blocks gives an empty object.
    return project.blockDocuments.value(robotId);
}

// There is no comparison with the old document, so storing even identical blocks asks for a new
// compile and marks the project modified.
void ProjectController::setBlockDocument(int robotId, const QJsonObject &document)
{
    project.blockDocuments.insert(robotId, document);
    project.compileRequiredRobots.insert(robotId);
    project.projectModified = true;
}

// Brings the code tab forward, with the blocks view if visual is true and the text view otherwise.
void ProjectController::showCodeWorkspace(bool visual)
{
    if (!shell.workspaceTabs || !shell.codeStack)
        return;
    window.setWorkspaceTabVisible(codeTab, true);
    window.showWorkspaceTab(codeTab);
    window.showCodeView(visual);
    // During loading the refreshes are left to the loader, which does them once at the end, as
    // restoreCachedProject does. Running them here would read a half-restored project.
    if (!project.loadingProject) {
        emit codeActionsChanged();
        codeEditing.refreshCommandTree();
        emit workspaceUiUpdateRequested();
    }
}

bool ProjectController::isVisualEditorActive() const
{
    return projectRules::isVisualEditorActive(shell);
}

QString ProjectController::editorProgramPath() const
{
    return projectRules::editorProgramPath(shell, project);
}

// Collects what the widgets, the world and the run state know into a ProjectView; describeProject
// then builds the record from it and the project state.
QJsonObject ProjectController::projectManifest() const
{
    ProjectView view;
    // The tab path is taken only while codeStack shows page 0 and a tab is current; otherwise
    // activeTabPath keeps its default.
    if (shell.codeStack && shell.codeStack->currentIndex() == 0 && shell.editorTabs
        && shell.editorTabs->currentWidget())
        view.activeTabPath = shell.editorTabs->currentWidget()->property("path").toString();
    view.visualEditorExists = shell.visualEditor != nullptr;
    view.scene = shell.world->scene();
    view.robotBanks = fieldRules::robotSetsJson(shell, project, runState());
    // The shared scene id is recorded only for a document with neither a folder project nor a
    // workspace folder.
    if (!project.folderProject && project.workspaceFolder.isEmpty())
        view.sharedSceneId = sharedSceneId();
    // The boxes are found by object name. Renaming "fieldsMode" or "fieldPreset" in the interface
    // would silently leave these values at their defaults.
    if (auto *modeBox = frame->findChild<QComboBox *>(QStringLiteral("fieldsMode")))
        view.mode = modeBox->currentIndex();
    if (auto *presetBox = frame->findChild<QComboBox *>(QStringLiteral("fieldPreset")))
        view.preset = presetBox->currentData(Qt::UserRole).toString();
    return describeProject(project, view);
}

// Gathers the state into a WorkspaceModeInput, lets workspaceModeControls decide, and passes the
// result to the window, so the decision itself touches no widgets.
void ProjectController::updateWorkspaceModeControls()
{
    // The name is updated before the widget test below, so it is right even while the mode buttons
    // are absent. The complete base name keeps inner dots: "line.v2.kelvaris" shows as "line.v2".
    window.showWorkspaceProjectName(
        project.projectFilePath.isEmpty() ? QString() : QFileInfo(project.projectFilePath).completeBaseName());
    if (!shell.mode2DButton || !shell.centralStack || !shell.workspaceTabs)
        return;
    const QString program = editorProgramPath();
    codeEditing.syncMinimapButton();

    WorkspaceModeInput in;
    QTabWidget *tabs = shell.workspaceTabs;
    in.workspaceShown = shell.centralStack->currentIndex() == workspacePage;
    // The tab widget keeps its index behind the home page, so the code tab counts as current only
    // when the workspace page is shown.
    in.codeCurrent = in.workspaceShown && tabs->currentIndex() == codeTab;
    in.codeTabVisible = tabs->isTabVisible(codeTab);
    in.tab2DCurrent = tabs->currentIndex() == simulation2DTab;
    in.tab3DCurrent = tabs->currentIndex() == simulation3DTab;
    in.tab3DText = tabs->tabText(simulation3DTab);
    // A program is recognised when at least one controller is detected for it; an empty path is
    // not looked up at all.
    in.recognised =
        !program.isEmpty() && !detectProgramControllers(program, shell.services.visualDocumentCheck).isEmpty();
    in.visualRobotProgram = isVisualEditorActive() && project.programLanguage.isVisual() && project.activeRobotId >= 0;
    // The blocks editor's document names its controller as its file does.
    const QString controller = programController(
        in.visualRobotProgram && program.isEmpty() ? project.blockFiles.value(project.activeRobotId) : program);
    in.controller = controllerOf(controller);
    if (in.recognised)
        in.name2D = fieldRules::robotNameForProgram(fieldView(), program);
    else if (in.visualRobotProgram)
        in.name2D = shell.world->robot(project.activeRobotId).value(QLatin1String("name")).toString();
    // No 3D page in this build: no robot of it runs the program.
    in.water = isWaterSceneShown(shell);
    // The scene decides which simulator is needed, so the install check and the hint below both
    // use this flag.
    const unsigned simulator = simulatorComponentFlag(in.water);
    in.installed3D = isComponentInstalled(simulator, installationDirectory());
    // An unknown controller counts as supported, so a program not yet identified does not block
    // the 3D mode. Spike is excluded before the availability check.
    in.supported3D =
        controller.isEmpty() || (in.controller != Controller::Spike && isSimulation3DAvailable(controller, in.water));
    in.install3DHint = componentInstallHint(simulator);
    in.controllerInstallHint = componentInstallHint(componentForController(controller));
    in.programName = QFileInfo(program).fileName();
    in.platform = fieldRules::currentPlatform(fieldView());
    const WorkspaceModeControls out = workspaceModeControls(in);

    window.showWorkspaceModes(out);
    codeEditing.showProgramBinding(out.bindingText, out.memoryVisible);
}

// Opens the listed files in tabs and shows current, or the first one opened if current is empty or
// did not open. False means that no file got a tab.
bool ProjectController::openProgramFiles(const QStringList &paths, const QString &current)
{
    const bool wasLoading = project.loadingProject;
    // Raised so that opening many files does not refresh the interface for each. The old value is
    // put back below rather than false, because the call may be part of a larger load.
    project.loadingProject = true;
    QStringList list = paths;
    // Appending current and removing duplicates makes sure it is opened once: a, b with current b
    // stays a, b, while current c gives a, b, c.
    if (!current.isEmpty())
        list.append(current);
    list.removeDuplicates();
    QWidget *first = nullptr;
    QWidget *active = nullptr;
    for (const QString &path : std::as_const(list)) {
        if (!QFileInfo(path).isFile())
            continue;
        // The current tab is read right after this, so whoever handles the signal must open the
        // file before the emit returns.
        if (visualKindForPath(path).has_value())
            emit blocksFileOpenRequested(path, QString());
        else if (programSourceSuffixes().contains(QFileInfo(path).suffix().toLower()))
            codeEditing.openSource(path, QString());
        else
            continue;
        // Whether the file opened is judged by the current tab. If its path differs, the open did
        // not take effect and the file is not counted.
        QWidget *tab = shell.editorTabs->currentWidget();
        if (!tab || comparablePath(tab->property("path").toString()) != comparablePath(path))
            continue;
        if (!first)
            first = tab;
        if (!current.isEmpty() && comparablePath(path) == comparablePath(current))
            active = tab;
    }
    // Lowered before the final tab is shown, so the last switch and the command refresh run under
    // the caller's own state.
    project.loadingProject = wasLoading;
    if (!first)
        return false;
    window.showEditorTab(active ? active : first);
    codeEditing.refreshEditorCommands();
    return true;
}

namespace {

// Both open dialogs start in the project's folder, else in the new-files folder.
QString openDialogFolder(bool projectOpen, const QString &projectFolder)
{
    return projectOpen && !projectFolder.isEmpty() ? projectFolder : newFilesFolder();
}

} // namespace

// Returns the path the program has in the project, which differs from the argument if it was
// copied. Empty means the source is not a file, the user declined or the copy failed. Without a
// project file the absolute path is returned and nothing is recorded.
QString ProjectController::addProgramToProject(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (project.projectFilePath.isEmpty() || project.projectFolder.isEmpty())
        return absolute;
    const QDir folder(project.projectFolder);
    // A file already listed changes nothing, so opening it again leaves the project unmodified.
    const auto addToList = [this](const QString &file) {
        if (!project.projectFiles.contains(file)) {
            project.projectFiles.append(file);
            project.projectModified = true;
            refreshFiles();
        }
    };
    // A program already inside the project folder is listed where it is; only one from elsewhere
    // is copied.
    if (isSafeRelativePath(folder.relativeFilePath(absolute))) {
        addToList(absolute);
        return absolute;
    }
    const QFileInfo source(absolute);
    if (!source.isFile())
        return {};
    const QDir programs(folder.filePath(QStringLiteral("programs")));
    QString target = programs.filePath(source.fileName());
    // A taken name gets a number: if main.py exists, main-2.py is tried, then main-3.py. The link
    // test is needed because exists() follows links and reports false for one whose target is
    // gone.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = programs.filePath(source.completeBaseName() + QLatin1Char('-') + QString::number(n) + QLatin1Char('.')
                                   + source.suffix());
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Добавить программу в проект");
    request.text = Localization::tr("Скопировать «%1» в папку проекта?\n\n%2")
                       .arg(source.fileName(), QDir::toNativeSeparators(target));
    request.choices = {Localization::tr("Добавить в проект"), Localization::tr("Отмена")};
    request.defaultIndex = 0;
    // The user sees the final target path in the question, and nothing has been written yet if the
    // answer is no.
    if (shell.prompts->choose(frame, request) != 0)
        return {};
    QString why;
    if (!copyFileInside(folder.absolutePath(), absolute, target, &why)) {
        shell.prompts->warning(frame, Localization::tr("Добавить программу"),
                               Localization::tr("Не удалось скопировать «%1».").arg(source.fileName())
                                   + QLatin1Char('\n') + why);
        return {};
    }
    addToList(target);
    // Controllers are stored by path, so the copy would start without one; the source's controller
    // is carried over.
    setProgramController(target, programController(absolute));
    project.projectModified = true;
    return target;
}

void ProjectController::openProjectDialog()
{
    const QString filter =
        Localization::tr(
            "Поддерживаемые проекты (*.kelvaris *.ev3project *.kvcircuit *.kvschematic *.qlproject *.tv4 *.sb3)")
        + QStringLiteral(";;") + Localization::tr("Все файлы (*)");
    const QString path =
        shell.prompts->openFile(frame, Localization::tr("Открыть проект"),
                                openDialogFolder(!project.projectFilePath.isEmpty(), project.projectFolder), filter);
    // A cancelled dialog gives an empty path, and the current project stays as it is.
    if (!path.isEmpty())
        openProject(path);
}

void ProjectController::openProgramDialog()
{
    // Each entry is one filter of the dialog, joined below with the ";;" that Qt expects. The
    // combined entry stands first, so it is the one preselected.
    const QStringList entries = {
        Localization::tr("Программы (*.cpp *.cc *.cxx *.c *.py *.ino *.nxc *.bas *.sb *.bp *.qlblocks *.kvdiagram)"),
        QStringLiteral("C (*.c)"),
        QStringLiteral("C++ (*.cpp *.cc *.cxx)"),
        QStringLiteral("Python (*.py)"),
        QStringLiteral("BASIC (*.bas *.sb *.bp)"),
        QStringLiteral("NXC (*.nxc)"),
        Localization::tr("Скетч Arduino (*.ino)"),
        Localization::tr("Блоки (*.qlblocks)"),
        Localization::tr("Блок-схема (*.kvdiagram)"),
    };
    const QString path =
        shell.prompts->openFile(frame, Localization::tr("Открыть программу"),
                                openDialogFolder(!project.projectFilePath.isEmpty(), project.projectFolder),
                                entries.join(QStringLiteral(";;")));
    if (!path.isEmpty())
        openProgram(path);
}

// With a project file open, the program is added to that project; otherwise it becomes a
// standalone document of its own. False means that it was refused or cancelled.
bool ProjectController::openProgram(const QString &path)
{
    // The check comes first, so an unsuitable file neither asks about saving nor resets the
    // project.
    if (!checkOpenableProgram(path))
        return false;
    QString absolute = QFileInfo(path).absoluteFilePath();
    bool standalone = false;
    // During a switch the old document is already parked, so its leftover project path must not
    // pull the program into that project.
    if (!project.projectFilePath.isEmpty() && !isSwitchingDocuments()) {
        absolute = addProgramToProject(absolute);
        if (absolute.isEmpty())
            return false;
    } else {
        // A switch needs no save question, because the parked entry keeps the unsaved work.
        if (!isSwitchingDocuments() && !maybeSave())
            return false;
        clearFolderWorkspacePaths();
        resetProject(QFileInfo(absolute).absolutePath(), QString());
        // Both paths are set after resetProject, so they describe the new document and not the one
        // being left.
        project.entryProgramPath = absolute;
        project.standaloneProgramPath = absolute;
        standalone = true;
        frame->setWindowTitle(QFileInfo(absolute).fileName() + QStringLiteral(" — Kelvaris"));
    }
    // The controller is settled before showOpenedProgram, which reads it to decide whether the
    // program gets a robot.
    chooseOpenedProgramController(absolute);
    window.showCentralPage(workspacePage);
    showOpenedProgram(absolute, standalone);
    showCodeWorkspace(false);
    refreshFiles();
    updateWorkspaceModeControls();
    return true;
}

bool ProjectController::checkOpenableProgram(const QString &path)
{
    const QString title = Localization::tr("Открыть программу");
    QString notRegular;
    // A path that does not exist skips this test and is turned down by the isFile test below with
    // the general message.
    if (QFileInfo::exists(path) && !checkRegularFile(path, &notRegular)) {
        shell.prompts->warning(frame, title, notRegular);
        return false;
    }
    const QStringList candidates = detectProgramControllers(path, shell.services.visualDocumentCheck);
    if (!QFileInfo(path).isFile() || candidates.isEmpty()) {
        shell.prompts->warning(frame, title, Localization::tr("Выбери файл поддерживаемого формата."));
        return false;
    }
    // The component is checked only when the controller is certain. With several candidates the
    // choice is still open, so no install is demanded.
    if (candidates.size() == 1) {
        const unsigned component = componentForController(candidates.first());
        if (!isComponentInstalled(component, installationDirectory())) {
            shell.prompts->information(frame, title, componentInstallHint(component));
            return false;
        }
    }
    return true;
}

// Narrows the detected controllers to one: first by the device configuration read from the
// program, then by its Python imports. If neither settles it, nothing is recorded.
void ProjectController::chooseOpenedProgramController(const QString &absolute)
{
    const QStringList candidates = detectProgramControllers(absolute, shell.services.visualDocumentCheck);
    const QString configured = readProgramDeviceConfiguration(absolute).value(QStringLiteral("controller")).toString();
    // The configured name counts only if detection also allows it, so an outdated or unknown name
    // is ignored.
    if (candidates.contains(configured))
        setProgramController(absolute, configured);
    if (candidates.size() >= 2 && programController(absolute).isEmpty()) {
        // The read is limited in size, and a failure just leaves the controller undecided; the
        // program still opens.
        const FileReadResult read = readRegularFile(absolute, DeviceHeaderLine::maxProgramFileSize);
        if (read.ok) {
            const QString text = QString::fromUtf8(read.bytes);
            QStringList fitting;
            for (const QString &candidate : std::as_const(candidates)) {
                if (pythonImportsMatchRobot(robotForController(candidate), text))
                    fitting << candidate;
            }
            // Exactly one match decides. If two candidates fit the imports, or none does, the
            // choice stays open.
            if (fitting.size() == 1)
                setProgramController(absolute, fitting.first());
        }
    }
}

void ProjectController::showOpenedProgram(const QString &absolute, bool standalone)
{
    const QString controller = programController(absolute);
    // These kinds of program are tied to a robot by their source, so as standalone documents they
    // open together with one.
    const bool sourceBound = isQlNativeProgram(controller, languageForPath(absolute)) || isBasicSource(absolute)
                             || isEv3PythonProgram(robotForController(controller), absolute);
    const bool visual = visualKindForPath(absolute).has_value();
    // Inside a project no robot is added, whatever the kind. For a text file visualKindForPath is
    // empty and so never equals Diagram.
    if (standalone && (visualKindForPath(absolute) == VisualKind::Diagram || sourceBound)) {
        const QString profile =
            controllerOf(controller) == Controller::Spike
                ? fieldRules::readProgramInfo(shell, absolute, nullptr).value(QStringLiteral("spikeProfile")).toString()
                : QString();
        // A program bound to no known controller opens without a robot.
        const std::optional<Controller> kind = controllerOf(controller);
        // Without a known controller the result is -1, which sends the program to the plain
        // opening below.
        const int robot = kind ? addFieldRobot(*kind, QString(), profile) : -1;
        // The robot must exist and accept the program. If either fails, the file is still opened,
        // as blocks or as text by its kind.
        if (robot >= 0 && assignFieldProgram(robot, absolute))
            emit robotProgramOpenRequested(robot);
        else if (visual)
            emit blocksFileOpenRequested(absolute, controller);
        else
            codeEditing.openSource(absolute, QString());
        // Adding and binding the robot counts as a change, but the user has edited nothing yet, so
        // the mark is cleared.
        project.projectModified = false;
    } else if (visual) {
        emit blocksFileOpenRequested(absolute, controller);
    } else {
        codeEditing.openSource(absolute, QString());
    }
}

} // namespace studio
