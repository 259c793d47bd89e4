// Project state: program binding, memory cells, the program the code
// workspace shows, the description record and opening program files.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProjectDescription.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RecentFiles.h"
#include "mainwindow/WorkspaceModes.h"

#include "core/DefaultFolders.h"
#include "core/DeviceConfiguration.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"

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


// Tracks which controller a program file belongs to, what its memory cells hold and which
// workspace page shows it, and opens program files into that state. Paths tie it together:
// programControllers is keyed by absolute path, while programPaths and blockFiles map robot ids to
// files. openProgram settles the path first, then the controller, then opens an editor and
// refreshes the mode buttons, because each step reads what the one before stored. While
// loadingProject is set, bindings and cells do not mark the project modified and showCodeWorkspace
// skips its refreshes.
QString MainWindow::programController(const QString &path) const
{
    if (path.isEmpty())
        return {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A stored binding outranks detection, so a choice made earlier holds even when the file would
    // fit several controllers.
    const QString stored = programControllers.value(absolute);
    if (!stored.isEmpty())
        return stored;
    // One file can fit several controllers. Only a single candidate is an answer; with none or
    // several the search goes on to the open tabs and then the robots.
    const QStringList candidates = detectProgramControllers(absolute, ShellState::services.visualDocumentCheck);
    if (candidates.size() == 1)
        return candidates.first();
    if (editorTabs) {
        for (int i = 0; i < editorTabs->count(); ++i) {
            QWidget *tab = editorTabs->widget(i);
            const QString controller = tab->property("controller3D").toString();
            // The tab's controller counts only if detection lists it too, so a tab cannot bind the
            // file to a controller it does not fit.
            if (candidates.contains(controller)
                && comparablePath(tab->property("path").toString()) == comparablePath(absolute))
                return controller;
        }
    }
    // The last resort is the robot bound to this file. The first match decides, and its controller
    // is not checked against the candidates.
    for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
        if (it.value() == absolute)
            return world->robot(it.key()).value(QStringLiteral("controller")).toString();
    }
    // Empty means undecided. openProgram relies on this to start matching Python imports.
    return {};
}

// An empty controller is ignored, so this method can set or replace a binding but never clear one.
void MainWindow::setProgramController(const QString &path, const QString &controller)
{
    if (path.isEmpty() || controller.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Setting the same value again returns early, so reopening a bound program does not mark the
    // project modified.
    if (programControllers.value(absolute) == controller)
        return;
    programControllers.insert(absolute, controller);
    if (!projectFilePath.isEmpty() && !loadingProject)
        projectModified = true;
}

// Looks in the settings first, then at robots running the file, then at the fallback. Except for
// an empty path, which hands the fallback back untouched, the result is one normalized object in
// an array.
QJsonArray MainWindow::programMemoryCells(const QString &path, const QJsonArray &fallback) const
{
    // Cells travel as one object in the first element of the array.
    if (path.isEmpty())
        return fallback;
    const QVariant stored = QSettings().value(programMemoryKey(path));
    // The test is whether the key exists, not whether its content is usable. Bytes that do not
    // parse give an empty object, which is normalized and still wins over robots and fallback.
    if (stored.isValid())
        return QJsonArray{normalizedMemoryCells(QJsonDocument::fromJson(stored.toByteArray()).object())};
    for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
        if (comparablePath(it.value()) != comparablePath(path))
            continue;
        const QJsonObject cells = world->robot(it.key()).value(QStringLiteral("cells")).toObject();
        // A robot without cells is passed over, so a later robot sharing the same file can still
        // supply them.
        if (!cells.isEmpty())
            return QJsonArray{normalizedMemoryCells(cells)};
    }
    return QJsonArray{normalizedMemoryCells(fallback.isEmpty() ? QJsonObject() : fallback.first().toObject())};
}

// Pushes the cells to every robot bound to the file. With persist off, neither the settings nor
// the modified mark is touched, which is what restoreProgramMemory needs when it replays stored
// values.
void MainWindow::setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist)
{
    if (path.isEmpty())
        return;
    // Only the first array element is read. Normalizing before the branch gives the settings and
    // the robots the same object.
    const QJsonObject normal = normalizedMemoryCells(cells.isEmpty() ? QJsonObject() : cells.first().toObject());
    if (persist) {
        QSettings().setValue(programMemoryKey(path), QJsonDocument(normal).toJson(QJsonDocument::Compact));
        if (!loadingProject && !projectFilePath.isEmpty())
            projectModified = true;
    }
    // True only when no simulation runs and no program process exists; it is worked out once, so
    // all robots sharing the file get the same value.
    const bool live = !runState().simulationRunning && runState().programProcesses.isEmpty();
    for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
        if (comparablePath(it.value()) == comparablePath(path))
            world->setMemoryCells(it.key(), normal, live);
    }
    updateRobotMemoryTab();
}

void MainWindow::restoreProgramMemory()
{
    QStringList paths;
    for (auto it = programPaths.begin(); it != programPaths.end(); ++it) {
        const QString controller = world->robot(it.key()).value(QStringLiteral("controller")).toString();
        // Each path is collected once, since setProgramMemoryCells already reaches all robots that
        // share it. Two robots on one file lead to one call, not two.
        if (isQlController(controller) && !it.value().isEmpty() && !paths.contains(it.value()))
            paths << it.value();
    }
    for (const QString &path : std::as_const(paths))
        setProgramMemoryCells(path, programMemoryCells(path, {}), false);
}

void MainWindow::showCodeWorkspace(bool visual)
{
    if (!ShellState::workspaceTabs || !codeStack)
        return;
    // The code tab can be hidden, so it is made visible before it becomes current.
    ShellState::workspaceTabs->setTabVisible(CodeTab, true);
    ShellState::workspaceTabs->setCurrentIndex(CodeTab);
    // Page 1 is the blocks editor and may not exist yet. A visual request with only one page in
    // the stack therefore falls back to page 0.
    codeStack->setCurrentIndex(visual && codeStack->count() > 1 ? 1 : 0);
    if (!loadingProject) {
        updateCodeActions();
        refreshCommandTree();
        updateWorkspaceUi();
    }
}

// Both indexes are needed: codeStack keeps its page while another workspace tab is in front, so
// page 1 alone does not mean the blocks editor is on screen.
bool MainWindow::isVisualEditorActive() const
{
    return ShellState::workspaceTabs && ShellState::workspaceTabs->currentIndex() == CodeTab && codeStack
        && codeStack->currentIndex() == 1;
}

// Gives the path of the program in front, or an empty string when another workspace tab is
// current. On the blocks page the path comes from the active robot, not from an editor tab.
QString MainWindow::editorProgramPath() const
{
    if (!ShellState::workspaceTabs || ShellState::workspaceTabs->currentIndex() != CodeTab)
        return {};
    if (isVisualEditorActive())
        return blockFiles.value(activeRobotId);
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    return tab ? tab->property("path").toString() : QString();
}

QJsonObject MainWindow::projectManifest() const
{
    ProjectView view;
    // The active tab is recorded only while the text page is in front; otherwise activeTabPath
    // keeps its default.
    if (codeStack && codeStack->currentIndex() == 0 && editorTabs && editorTabs->currentWidget())
        view.activeTabPath = editorTabs->currentWidget()->property("path").toString();
    view.visualEditorExists = visualEditor != nullptr;
    view.scene = world->scene();
    view.robotBanks = robotSetsJson();
    if (!folderProject && workspaceFolder.isEmpty())
        view.sharedSceneId = sharedSceneId();
    // This box and the next are found by object name. If a name changes, the lookup returns null
    // and the view silently keeps its default value.
    if (auto *modeBox = findChild<QComboBox *>(QStringLiteral("fieldsMode")))
        view.mode = modeBox->currentIndex();
    if (auto *presetBox = findChild<QComboBox *>(QStringLiteral("fieldPreset")))
        view.preset = presetBox->currentData(Qt::UserRole).toString();
    return describeProject(*this, view);
}

// Works in three steps: update the project name, gather the facts into one struct, then apply what
// workspaceModeControls decides. Rules about what is visible or checked belong in that function,
// not here.
void MainWindow::updateWorkspaceModeControls()
{
    if (QLabel *name = workspaceProjectName) {
        const QString base = projectFilePath.isEmpty() ? QString() : QFileInfo(projectFilePath).completeBaseName();
        // A widget with no width limit reports QWIDGETSIZE_MAX, which would never shorten the
        // name. A label limited to 180 is elided at 180, an unlimited one at 260; the tooltip
        // keeps the full name.
        const int width = name->maximumWidth() < QWIDGETSIZE_MAX ? name->maximumWidth() : 260;
        name->setText(name->fontMetrics().elidedText(base, Qt::ElideMiddle, width));
        name->setToolTip(base);
    }
    if (!mode2DButton || !ShellState::centralStack || !ShellState::workspaceTabs)
        return;
    const QString program = editorProgramPath();
    CodeEditor *editor = currentCodeEditor();
    if (minimapButton) {
        // Without the blocker, setChecked would emit signals as if the user had toggled the
        // minimap.
        const QSignalBlocker blocker(minimapButton);
        minimapButton->setVisible(editor != nullptr);
        minimapButton->setChecked(editor && editor->isMinimapVisible());
    }

    WorkspaceModeInput in;
    QTabWidget *tabs = ShellState::workspaceTabs;
    in.workspaceShown = ShellState::centralStack->currentIndex() == WorkspacePage;
    in.codeCurrent = in.workspaceShown && tabs->currentIndex() == CodeTab;
    in.codeTabVisible = tabs->isTabVisible(CodeTab);
    in.tab2DCurrent = tabs->currentIndex() == Simulation2DTab;
    in.tab3DCurrent = tabs->currentIndex() == Simulation3DTab;
    in.tab3DText = tabs->tabText(Simulation3DTab);
    in.recognised = !program.isEmpty()
                    && !detectProgramControllers(program, ShellState::services.visualDocumentCheck).isEmpty();
    in.visualRobotProgram = isVisualEditorActive() && isVisualProgramKind(programLanguage) && activeRobotId >= 0;
    // The blocks editor's document names its controller as its file does.
    in.controller = programController(in.visualRobotProgram && program.isEmpty() ? blockFiles.value(activeRobotId)
                                                                                 : program);
    // A recognised file is named after its robot by path, a blocks program by the active robot;
    // otherwise the name stays empty.
    if (in.recognised)
        in.name2D = robotNameForProgram(program);
    else if (in.visualRobotProgram)
        in.name2D = world->robot(activeRobotId).value(QLatin1String("name")).toString();
    // No 3D page in this build: no robot of it runs the program.
    in.water = isSimulation3DActive();
    // The simulator component depends on in.water, so that field has to be set before this line.
    const unsigned simulator = simulatorComponentFlag(in.water);
    in.installed3D = isComponentInstalled(simulator, installationDirectory());
    // An undecided controller counts as supported, while SPIKE is refused without asking
    // isSimulation3DAvailable.
    in.supported3D = in.controller.isEmpty()
                     || (in.controller != QLatin1String("SPIKE") && isSimulation3DAvailable(in.controller, in.water));
    in.install3DHint = componentInstallHint(simulator);
    in.controllerInstallHint = componentInstallHint(componentForController(in.controller));
    in.programName = QFileInfo(program).fileName();
    in.platform = currentPlatform();
    const WorkspaceModeControls out = workspaceModeControls(in);

    if (QAction *tool = findChild<QAction *>(QStringLiteral("workspaceModesTool")))
        tool->setVisible(out.toolVisible);
    modeCodeButton->setVisible(out.codeVisible);
    modeCodeButton->setChecked(out.codeChecked);
    mode2DButton->setVisible(out.visible2D);
    mode2DButton->setChecked(out.checked2D);
    mode2DButton->setToolTip(out.toolTip2D);
    mode3DButton->setVisible(out.visible3D);
    mode3DButton->setChecked(out.checked3D);
    mode3DButton->setEnabled(out.enabled3D);
    // An empty text leaves the button's previous label in place.
    if (!out.text3D.isEmpty())
        mode3DButton->setText(out.text3D);
    mode3DButton->setToolTip(out.toolTip3D);
    if (memoryButton)
        memoryButton->setVisible(out.memoryVisible);
    if (programBindingLabel) {
        programBindingLabel->setText(out.bindingText);
        programBindingLabel->setToolTip(out.bindingText);
    }
}

// Returns true if at least one file ended up in a tab. The tab of current is brought to the front,
// or the first opened one when current is empty or did not open.
bool MainWindow::openProgramFiles(const QStringList &paths, const QString &current)
{
    const bool wasLoading = loadingProject;
    // The old value is restored later instead of false, because the call may come from inside a
    // load that is still going on.
    loadingProject = true;
    QStringList list = paths;
    // Appending current makes sure it is opened even if paths lacks it, and removeDuplicates keeps
    // the first occurrence. Paths a, b with current a stay a, b; with current c they become a, b,
    // c.
    if (!current.isEmpty())
        list.append(current);
    list.removeDuplicates();
    QWidget *first = nullptr;
    QWidget *active = nullptr;
    for (const QString &path : std::as_const(list)) {
        if (!QFileInfo(path).isFile())
            continue;
        if (!visualProgramKindForPath(path).isEmpty())
            openBlocksFile(path, QString());
        else if (programSourceSuffixes().contains(QFileInfo(path).suffix().toLower()))
            openSource(path, QString());
        else
            continue;
        // Success is read from the tab now in front. If opening failed, that tab shows another
        // path and the file is not counted.
        QWidget *tab = editorTabs->currentWidget();
        if (!tab || comparablePath(tab->property("path").toString()) != comparablePath(path))
            continue;
        if (!first)
            first = tab;
        if (!current.isEmpty() && comparablePath(path) == comparablePath(current))
            active = tab;
    }
    loadingProject = wasLoading;
    if (!first)
        return false;
    editorTabs->setCurrentWidget(active ? active : first);
    refreshEditorCommands();
    return true;
}

namespace {

// Both open dialogs start in the project's folder, else in the new-files folder.
QString openDialogFolder(bool projectOpen, const QString &projectFolder)
{
    return projectOpen && !projectFolder.isEmpty() ? projectFolder : newFilesFolder();
}

} // namespace

// Returns the path to open from now on: the original when no project is open or the file already
// lies in its folder, otherwise the copy. An empty result means refusal or failure, and the caller
// must stop.
QString MainWindow::addProgramToProject(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (projectFilePath.isEmpty() || projectFolder.isEmpty())
        return absolute;
    const QDir folder(projectFolder);
    const auto addToList = [this](const QString &file) {
        if (!projectFiles.contains(file)) {
            projectFiles.append(file);
            projectModified = true;
            refreshFiles();
        }
    };
    // For a file below the project folder the relative path looks like src/a.py, for one beside it
    // like ../a.py. A path the check accepts is listed where it is, without copying.
    if (isSafeRelativePath(folder.relativeFilePath(absolute))) {
        addToList(absolute);
        return absolute;
    }
    const QFileInfo source(absolute);
    if (!source.isFile())
        return {};
    const QDir programs(folder.filePath(QStringLiteral("programs")));
    QString target = programs.filePath(source.fileName());
    // A taken name is numbered from 2: main.py, then main-2.py, then main-3.py. The separate link
    // test is needed because exists() follows links and reports false for one whose target is
    // gone.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = programs.filePath(source.completeBaseName() + QLatin1Char('-') + QString::number(n) + QLatin1Char('.')
                                   + source.suffix());
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = QStringLiteral("Добавить программу в проект");
    request.text = QStringLiteral("Скопировать «") + source.fileName() + QStringLiteral("» в папку проекта?\n\n")
                   + QDir::toNativeSeparators(target);
    request.choices = {Localization::tr("Добавить в проект"), Localization::tr("Отмена")};
    request.defaultIndex = 0;
    // Index 0 is the add choice. Any other answer returns before the folder is created or a file
    // copied.
    if (prompts->choose(this, request) != 0)
        return {};
    // QFile::copy does not overwrite, so a file that appeared under the target name during the
    // prompt leads to the warning, not to lost data.
    if (!QDir().mkpath(programs.absolutePath()) || !QFile::copy(absolute, target)) {
        prompts->warning(this, Localization::tr("Добавить программу"),
                         Localization::tr("Не удалось скопировать «%1».").arg(source.fileName()));
        return {};
    }
    addToList(target);
    // The copy has a new path and so no binding of its own; the original's is carried over. If
    // that is undecided, the empty value is ignored.
    setProgramController(target, programController(absolute));
    projectModified = true;
    return target;
}

void MainWindow::openProjectDialog()
{
    const QString filter = Localization::tr(
                               "Поддерживаемые проекты (*.kelvaris *.ev3project *.kvcircuit *.kvschematic *.qlproject *.tv4 *.sb3)")
                           + QStringLiteral(";;") + Localization::tr("Все файлы (*)");
    const QString path = prompts->openFile(this, Localization::tr("Открыть проект"),
                                           openDialogFolder(!projectFilePath.isEmpty(), projectFolder), filter);
    // An empty path, as when the dialog is cancelled, changes nothing.
    if (!path.isEmpty())
        openProject(path);
}

void MainWindow::openProgramDialog()
{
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
    const QString path = prompts->openFile(this, Localization::tr("Открыть программу"),
                                           openDialogFolder(!projectFilePath.isEmpty(), projectFolder), entries.join(QStringLiteral(";;")));
    if (!path.isEmpty())
        openProgram(path);
}

// Opens one program, either into the current project or as a standalone document that replaces it.
// Returns false if the file is unsupported, its component is missing or the user declines.
bool MainWindow::openProgram(const QString &path)
{
    const QString title = Localization::tr("Открыть программу");
    QStringList candidates = detectProgramControllers(path, ShellState::services.visualDocumentCheck);
    if (!QFileInfo(path).isFile() || candidates.isEmpty()) {
        prompts->warning(this, title, Localization::tr("Выбери файл поддерживаемого формата."));
        return false;
    }
    // These checks come before any state changes, so a refused file leaves the current document as
    // it was. With several candidates the controller is still open, so no component can be checked
    // yet.
    if (candidates.size() == 1) {
        const unsigned component = componentForController(candidates.first());
        if (!isComponentInstalled(component, installationDirectory())) {
            prompts->information(this, title, componentInstallHint(component));
            return false;
        }
    }
    QString absolute = QFileInfo(path).absoluteFilePath();
    bool standalone = false;
    // While documents are being switched, the program is opened standalone even if a project is
    // open, and the save question is skipped.
    if (!projectFilePath.isEmpty() && !isSwitchingDocuments()) {
        absolute = addProgramToProject(absolute);
        if (absolute.isEmpty())
            return false;
    } else {
        // Must come before the clearing and reset below, so that a refusal keeps the current
        // document.
        if (!isSwitchingDocuments() && !project().maybeSave())
            return false;
        clearFolderWorkspacePaths();
        resetProject(QFileInfo(absolute).absolutePath(), QString());
        entryProgramPath = absolute;
        standaloneProgramPath = absolute;
        standalone = true;
        setWindowTitle(QFileInfo(absolute).fileName() + QStringLiteral(" — Kelvaris"));
    }
    // Detection runs again because absolute may now be the copy inside the project.
    candidates = detectProgramControllers(absolute, ShellState::services.visualDocumentCheck);
    const QString configured = readProgramDeviceConfiguration(absolute).value(QStringLiteral("controller")).toString();
    // The controller named in the program's own configuration replaces an earlier binding, but
    // only if detection allows it.
    if (candidates.contains(configured))
        setProgramController(absolute, configured);
    if (candidates.size() >= 2 && programController(absolute).isEmpty()) {
        QFile file(absolute);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            QStringList fitting;
            for (const QString &candidate : std::as_const(candidates)) {
                if (pythonImportsMatchRobot(robotForController(candidate), text))
                    fitting << candidate;
            }
            // Imports settle the matter only when exactly one candidate fits. If two of three fit,
            // or none, the controller stays undecided.
            if (fitting.size() == 1)
                setProgramController(absolute, fitting.first());
        }
    }
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    const QString controller = programController(absolute);
    const bool sourceBound = isQlNativeProgram(controller, languageForPath(absolute)) || isBasicSource(absolute)
        || isEv3PythonProgram(robotForController(controller), absolute);
    const bool visual = !visualProgramKindForPath(absolute).isEmpty();
    // A standalone diagram or source tied to its controller gets a robot of its own; other
    // programs just open in an editor.
    if (standalone && (visualProgramKindForPath(absolute) == QLatin1String("diagram") || sourceBound)) {
        const QString profile = controller == QLatin1String("SPIKE")
            ? readProgramInfo(absolute, nullptr).value(QStringLiteral("spikeProfile")).toString()
            : QString();
        const int robot = addRobot(controller, QString(), profile);
        // If the robot cannot be added or bound, the file still opens in a plain editor.
        if (robot >= 0 && assignRobotProgram(robot, absolute))
            openRobotProgram(robot);
        else if (visual)
            openBlocksFile(absolute, controller);
        else
            openSource(absolute, QString());
        // Adding the robot is part of opening, so any modified mark it left is cleared and the new
        // document starts unmodified.
        projectModified = false;
    } else if (visual) {
        openBlocksFile(absolute, controller);
    } else {
        openSource(absolute, QString());
    }
    // Page 0 also suits blocks files here, since openBlocksFile puts them in an editor tab, as the
    // tab check in openProgramFiles expects.
    showCodeWorkspace(false);
    refreshFiles();
    updateWorkspaceModeControls();
    return true;
}




} // namespace studio
