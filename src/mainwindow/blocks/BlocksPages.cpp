// BlocksPages: the code page's blocks editor and the 3D page, how they are
// made and wired, and the generated programs of block and flowchart robots.
#include "projects/ProjectFiles.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/Run2D.h"
#include "mainwindow/WorkspacePages.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/ProjectSupport.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "web/WebServices.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace studio {

namespace {

// A document's or robot's "controller" as text, empty when it has none.
QString controllerKeyOf(const QJsonObject &document)
{
    return document.value(QLatin1String("controller")).toString();
}

// The web pages answer a request of their own while this lives; what they
// said before comes back once it ends.
class BlocksRequestScope
{
public:
    explicit BlocksRequestScope(BlocksState &state)
        : state(state)
        , before(state.handlingRequest)
    {
        // Set in the constructor, after before has taken the old value from the initializer list.
        state.handlingRequest = true;
    }
    // Puts the saved value back instead of false, so scopes can nest: an inner one that started
    // with true leaves true behind, and the outermost one returns the flag to false.
    ~BlocksRequestScope() { state.handlingRequest = before; }
    BlocksRequestScope(const BlocksRequestScope &) = delete;
    BlocksRequestScope &operator=(const BlocksRequestScope &) = delete;

private:
    BlocksState &state;
    const bool before;
};

} // namespace

// States and peers are held as references and the frame as a plain pointer, so they must outlive
// this object. The peers struct itself may be a temporary, since its references are taken out one
// by one. No signal is connected here; the create and connect methods do that.
BlocksPages::BlocksPages(const ShellState &shellState, const ProjectState &projectState, const BlocksPagesPeers &peers,
                         QMainWindow *window, QObject *parent)
    : QObject(parent)
    , shell(shellState)
    , project(projectState)
    , window(peers.window)
    , openProject(peers.project)
    , projectPrograms(peers.programs)
    , shownProgram(peers.shown)
    , run(peers.run)
    , programBuilding(peers.builds)
    , arduinoPage(peers.arduino)
    , frame(window)
{}

BlocksPages::~BlocksPages() = default;

FieldView BlocksPages::fieldView() const
{
    return FieldView{shell, project, run, projectPrograms, shownProgram, this, frame};
}

// Drops just the connections whose receiver or context is this controller, lambdas included; what
// others connected to the same widgets stays. The search through the frame is recursive, so it
// reaches editors in tabs as well as the code page's own.
void BlocksPages::detachFromWindow()
{
    for (BlocksEditor *editor : frame->findChildren<BlocksEditor *>())
        disconnect(editor, nullptr, this, nullptr);
    if (shell.simulation3DPage)
        disconnect(shell.simulation3DPage, nullptr, this, nullptr);
    if (shell.centralStack)
        disconnect(shell.centralStack, nullptr, this, nullptr);
}

// ---- construction ----

BlocksEditor *BlocksPages::createVisualEditor()
{
    // Made without a parent, so the caller must place it in the window or delete it. It starts
    // inactive; the handler set up in connectVisualEditor switches it on.
    auto *editor = new BlocksEditor;
    useServices(*editor, shell.services);
    editor->setActive(false);
    editor->setObjectName(QStringLiteral("blocksEditor"));
    return editor;
}

Simulation3DPage *BlocksPages::createSimulation3DPage()
{
    auto *page = new Simulation3DPage;
    useServices(*page, shell.services);
    page->setObjectName(QStringLiteral("simulation3DPage"));
    connect(page, &Simulation3DPage::frontendReady, this, [this] { window.scheduleOnboarding(); });
    page->setTheme(isLightTheme(), isBlueAccent());
    connectSimulation3DPage(page);
    return page;
}

void BlocksPages::connectSimulation3DPage(Simulation3DPage *page)
{
    // Changes the page reports while a project loads do not mark it as modified, but program
    // memory and mode controls are still brought up to date.
    connect(page, &Simulation3DPage::projectStateChanged, this, [this] {
        if (!project.loadingProject)
            openProject.markProjectModified();
        openProject.restoreProgramMemory();
        shownProgram.updateWorkspaceModeControls();
    });
    connect(page, &Simulation3DPage::programAssigned, this, [this] {
        openProject.restoreProgramMemory();
        shownProgram.updateWorkspaceModeControls();
    });
    connect(page, &Simulation3DPage::programCellsEdited, this, [this](const QString &path, const QJsonObject &cells) {
        projectPrograms.setProgramMemoryCells(path, QJsonArray{cells}, true);
    });
    // The page reads these results as soon as the signal returns: direct connections.
    connect(
        page, &Simulation3DPage::adoptProgramFileRequested, this,
        [this](const QString &path, QString *projectPath) { *projectPath = projectPrograms.addProgramToProject(path); },
        Qt::DirectConnection);
    connect(page, &Simulation3DPage::openEditorRequested, this,
            [this](const QString &path, const QString &controller, const QString &robotId, const QJsonValue &water,
                   const QJsonObject &robot) { emit modelProgramRequested(path, controller, robotId, water, robot); });
    connect(page, &Simulation3DPage::robotDevicesRequested, this,
            [this](const QString &robotId, const QString &selection) {
                emit portMapSelectionRequested(robotId, selection);
            });
    connect(
        page, &Simulation3DPage::blocksBufferRequested, this,
        [this](const QString &path, QJsonValue *buffer) { provideBlocksBuffer(path, buffer); }, Qt::DirectConnection);
    // Inside this lambda, project is the signal's argument and hides the member of the same name.
    // The result pointer belongs to the emitter, so it must be filled before the lambda returns.
    connect(
        page, &Simulation3DPage::vexBlocksRequested, this,
        [this](const QJsonObject &project, const QJsonObject &robot, QJsonValue *result) {
            programBuilding.provideVexBlocks(project, robot, result);
        },
        Qt::DirectConnection);
    connect(
        page, &Simulation3DPage::editorBufferRequested, this,
        [this](const QString &path, QJsonValue *buffer) { provideEditorBuffer(path, buffer); }, Qt::DirectConnection);
    arduinoPage.connectSimulation3DPage(page);
    connect(page, &Simulation3DPage::fullscreenRequested, this, &BlocksPages::setSimulation3DFullscreen);
}

// The open blocks tab's flushed document for the 3D page, or the flush's error.
void BlocksPages::provideBlocksBuffer(const QString &path, QJsonValue *buffer)
{
    // Tabs carry their absolute path in the "path" property, so the request is made absolute
    // before comparing. With no matching tab the buffer is left as the caller set it.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *blocks = qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i));
        if (!blocks || blocks->property("path").toString() != absolute)
            continue;
        // The flush runs the event loop: a tab closed meanwhile
        // counts as no tab (the page reads the file).
        QPointer<BlocksEditor> alive(blocks);
        QString error;
        const bool flushed = blocks->flush(&error, 2500);
        if (!alive)
            return;
        // The answer has one of two shapes, {"error": text} or {"project": document}, so the
        // receiver can tell a failed flush from a document by the key.
        if (!flushed)
            *buffer = QJsonObject{{"error", error}};
        else
            *buffer = QJsonObject{{"project", blocks->document()}};
        // Leaves the loop after the first match. Going on would also be wrong because the tabs may
        // have changed while the flush ran.
        return;
    }
}

// The unsaved text of a code editor open on the path, for the 3D page.
void BlocksPages::provideEditorBuffer(const QString &path, QJsonValue *buffer)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Looks through the whole frame, not just the tab widget. An editor without unsaved changes is
    // passed over and the buffer stays untouched.
    for (CodeEditor *code : frame->findChildren<CodeEditor *>())
        if (code->property("path").toString() == absolute && code->isModified()) {
            *buffer = code->sourceText();
            return;
        }
}

// Full screen for the 3D page; leaving it restores a maximized window.
void BlocksPages::setSimulation3DFullscreen(bool enabled)
{
    // The maximized state has to be noted before going full screen, since it is needed on the way
    // back. A request to leave when the window is not full screen changes nothing about the
    // window, yet the workspace update is asked for in both directions.
    if (enabled) {
        frame->setProperty("simulation3DWasMaximized", frame->isMaximized());
        frame->showFullScreen();
    } else if (frame->isFullScreen()) {
        if (frame->property("simulation3DWasMaximized").toBool())
            frame->showMaximized();
        else
            frame->showNormal();
    }
    emit workspaceUiUpdateRequested();
}

// Gathers the facts a page request is judged by, without deciding anything. blocksCompileAnswer
// and blocksUploadAnswer turn them into a step, which routeBlocksStep carries out.
BlocksAnswerInputs BlocksPages::blocksAnswerInputs(BlocksEditor *editor, bool pendingActionSet) const
{
    const QJsonObject document = editor->document();
    BlocksAnswerInputs in;
    // Passed in rather than read from the run's state, because answerBlocksCompile has already
    // asked for the pending action to be cleared by the time it calls this.
    in.pendingAction = pendingActionSet;
    in.visualEditorActive = shownProgram.isVisualEditorActive();
    in.vexController = isVexController(controllerKeyOf(document));
    in.queltaNativeThis = currentQueltaNativeBlocksEditor() == editor;
    in.codeLanguage = programLanguageOf(document.value(QLatin1String("codeLanguage")).toString());
    in.visualUploadLanguage = programBuilding.visualUploadLanguage();
    in.queltaBlocksThis = fieldRules::currentQueltaBlocksEditor(fieldView()) == editor;
    in.ev3BlocksThis = currentEv3BlocksEditor() == editor;
    in.ev3VisualUploadLanguage = programBuilding.ev3VisualUploadLanguage();
    return in;
}

// Needs shell.visualEditor and shell.centralStack to be set, as both are used unchecked. The
// lambdas keep the editor pointer taken here, so a replaced editor would have to be connected
// anew.
void BlocksPages::connectVisualEditor()
{
    BlocksEditor *editor = shell.visualEditor;
    connectBlocksEditorState(editor);
    connectBlocksEditorRequests(editor);
    connect(editor, &BlocksEditor::errorOccurred, this,
            [this, editor](const QString &text) { showBlocksEditorError(editor, text); });
    // The kind is worked out at each action, because this one editor can hold a flowchart at one
    // time and another kind of document at another.
    connect(editor, &BlocksEditor::fileActionRequested, this, [this, editor](const QString &action) {
        runBlocksFileAction(editor, visualKindOf(editor->document()) == VisualKind::Diagram, action);
    });
    // The page runs while the workspace shows a visual program.
    connect(shell.centralStack, &QStackedWidget::currentChanged, this, [this, editor](int index) {
        editor->setActive(!project.loadingProject && index == 1 && project.programLanguage.isVisual());
    });
    editor->setTheme(!isLightTheme(), isBlueAccent());
}

void BlocksPages::connectBlocksEditorState(BlocksEditor *editor)
{
    // An edit marks the project as modified and refreshes the generated program. New generated
    // code alone, handled below, refreshes the program without touching the modified mark.
    connect(editor, &BlocksEditor::workspaceChanged, this, [this] {
        if (project.loadingProject || !project.programLanguage.isVisual())
            return;
        openProject.markProjectModified();
        syncBlocksProgram();
    });
    connect(editor, &BlocksEditor::generatedCodeChanged, this, [this] { syncBlocksProgram(); });
    connect(editor, &BlocksEditor::readyChanged, this, [this, editor](bool ready) {
        // This comes before the activity check, so a page that goes down drops the waiting action
        // even when it is out of view. Otherwise an action asked for earlier could fire on a later
        // compile.
        if (!ready)
            emit pendingVisualActionRequested(QString());
        if (!editor->isActive())
            return;
        emit codeActionsChanged();
        // Put off to the next turn of the event loop, so that the other receivers of readyChanged
        // finish first. With this as context, the call is dropped if the controller is gone by
        // then.
        if (ready)
            QTimer::singleShot(0, this, [this] { syncBlocksProgram(); });
    });
    connect(editor, &BlocksEditor::diagramMenuStateChanged, this, &BlocksPages::updateDiagramMenu);
}

void BlocksPages::connectBlocksEditorRequests(BlocksEditor *editor)
{
    connect(editor, &BlocksEditor::compileRequested, this,
            [this, editor](const QString &code) { answerBlocksCompile(editor, code); });
    connect(editor, &BlocksEditor::uploadRequested, this,
            [this, editor](const QString &code) { answerBlocksUpload(editor, code); });
    connect(editor, &BlocksEditor::ev3UploadMenuRequested, this, [this] { programBuilding.showVisualUploadMenu(); });
    // Ignored while an added robot is being prepared, so the assignment cannot run into that work.
    connect(editor, &BlocksEditor::open2DRequested, this, [this] {
        if (!run.addedRobotPreparationRunning)
            programBuilding.assignProgramToRobot(false);
    });
    connect(editor, &BlocksEditor::run2DRequested, this, [this](const QString &code) { answerBlocksRun2D(code); });
    connect(editor, &BlocksEditor::connectDeviceRequested, this, [this] { emit connectDeviceRequested(); });
    connect(editor, &BlocksEditor::stopRequested, this, [this] { emit runStopRequested(); });
    connect(editor, &BlocksEditor::themeToggleRequested, this, [this] { window.setLightAppearance(!isLightTheme()); });
}

// True means the request needs nothing more, which includes a request that is ignored. Prepare
// alone gives false, and the caller then writes the block program and asks for the generic build.
bool BlocksPages::routeBlocksStep(BlocksEditor *editor, BlocksStep step, bool upload, const QString &code)
{
    switch (step) {
    case BlocksStep::Ignore: return true;
    case BlocksStep::Ev3Visual:
        // Compiling at this step does nothing here but still counts as handled; just an upload
        // starts a build.
        if (upload)
            programBuilding.buildEv3Visual(editor);
        return true;
    case BlocksStep::VexBuild: programBuilding.buildVexProgram(upload, editor); return true;
    case BlocksStep::T2C: programBuilding.buildT2C(upload, editor); return true;
    case BlocksStep::QueltaBlocks: emit queltaUploadRequested(editor, upload ? 1 : 0, code); return true;
    case BlocksStep::Prepare: break;
    }
    return false;
}

void BlocksPages::answerBlocksCompile(BlocksEditor *editor, const QString &code)
{
    // Copied before the signal below asks for the pending action to be emptied. Read afterwards,
    // it could already be blank and the compile would end as a plain build.
    const QString action = run.pendingAction;
    emit pendingVisualActionRequested(QString());
    const BlocksAnswerInputs in = blocksAnswerInputs(editor, !action.isEmpty());
    if (routeBlocksStep(editor, blocksCompileAnswer(in), false, code))
        return;
    if (!prepareCurrentBlockProgram(code))
        return;
    // Lasts to the end of the method, so handlers called directly by the signals below see
    // handlingBlocksRequest() as true. It starts after the preparation, which therefore runs
    // without the flag.
    const BlocksRequestScope handling(blocksState);
    // Decides what follows the compile. For example "simulation" asks for the 2D start (true) and
    // "desktop" for the 2D build (false), while a command that matches none of the names ends in a
    // build without upload.
    const QString command = blocksPendingActionCommand(action);
    if (command == QLatin1String("simulation") || command == QLatin1String("desktop")) {
        emit runAfterBlocksCompileRequested(command == QLatin1String("simulation"));
    } else if (command == QLatin1String("qlplay")) {
        emit queltaRunRequested();
    } else if (command == QLatin1String("spikeplay")) {
        emit spikePlayRequested();
    } else {
        emit buildAndUploadRequested(false);
    }
}

void BlocksPages::answerBlocksUpload(BlocksEditor *editor, const QString &code)
{
    // The inputs are taken before the pending action is cleared, and the clearing is limited to a
    // visual editor on show. An upload carries no pending action of its own, hence false.
    const BlocksAnswerInputs in = blocksAnswerInputs(editor, false);
    if (in.visualEditorActive)
        emit pendingVisualActionRequested(QString());
    if (routeBlocksStep(editor, blocksUploadAnswer(in), true, code))
        return;
    if (!prepareCurrentBlockProgram(code))
        return;
    const BlocksRequestScope handling(blocksState);
    emit buildAndUploadRequested(true);
}

void BlocksPages::answerBlocksRun2D(const QString &code)
{
    emit pendingVisualActionRequested(QString());
    // The page's program goes to its robot when it has one; the start
    // then runs, or says why it cannot (no robot, another controller).
    const bool forActiveRobot = project.programLanguage.isVisual() && project.activeRobotId >= 0
                                && fieldRules::robotProgramMatches(fieldView(), project.activeRobotId);
    // A page without a matching robot skips the preparation and still reaches the start below; a
    // failed preparation for a matching robot ends the request.
    if (forActiveRobot && !prepareBlockProgram(project.activeRobotId, code))
        return; // its own message is shown
    const BlocksRequestScope handling(blocksState);
    emit runStartRequested();
}

void BlocksPages::showBlocksEditorError(BlocksEditor *editor, const QString &text)
{
    // Errors from an editor out of use are dropped, so a background page cannot clear the pending
    // action or write to the output pane.
    if (!editor->isActive() || !project.programLanguage.isVisual())
        return;
    emit pendingVisualActionRequested(QString());
    // A page that failed before becoming ready has nothing to show, so the code workspace replaces
    // it when it is the page on view.
    if (!editor->isReady() && shell.centralStack->currentIndex() == 1)
        shownProgram.showCodeWorkspace(true);
    emit outputRequested(text);
    window.showStatusMessage(text, 9000);
}

void BlocksPages::applyWebPagesTheme()
{
    const bool light = isLightTheme();
    const bool blue = isBlueAccent();
    // The two kinds of page take the first argument in opposite senses: blocks editors get "not
    // light", the 3D page gets "light". Swapping them would invert one of the themes.
    for (BlocksEditor *editor : frame->findChildren<BlocksEditor *>())
        editor->setTheme(!light, blue);
    if (shell.simulation3DPage)
        shell.simulation3DPage->setTheme(light, blue);
}

bool BlocksPages::isSimulation3DActive() const
{
    return isWaterSceneShown(shell);
}

Simulation3DPage *BlocksPages::simulation3DPage() const
{
    return shell.simulation3DPage;
}

// ---- generated programs of block robots ----

void BlocksPages::syncBlocksProgram()
{
    // Runs on each edit, so unmet conditions end it silently. A robot listed in blockFiles is left
    // out too: the code page's editor does not refresh its program from here.
    if (project.loadingProject || !project.programLanguage.isVisual() || project.activeRobotId < 0
        || !shell.visualEditor || !shell.visualEditor->isReady() || project.blockFiles.contains(project.activeRobotId)
        || !fieldRules::robotProgramMatches(fieldView(), project.activeRobotId))
        return;
    // Kept before the code is looked at, so blocks that are unfinished or have errors are still
    // remembered although no program comes out of them.
    projectPrograms.keepBlockDocument(project.activeRobotId, shell.visualEditor->document());
    const QString code = shell.visualEditor->generatedCode();
    // With errors or blank code the robot's program path is dropped, so that a file generated from
    // earlier blocks is not taken for the current program.
    if (!shell.visualEditor->errors().isEmpty() || code.trimmed().isEmpty()) {
        projectPrograms.dropProgramPath(project.activeRobotId);
        return;
    }
    prepareCurrentBlockProgram(code);
}

QString BlocksPages::blockProgramPath(int robotId) const
{
    const QJsonObject robot = shell.world->robot(robotId);
    QJsonObject document = project.blockDocuments.value(robotId);
    // For the active robot a VEX document in the editor takes precedence over the stored one, as
    // its code language may have been changed since and decides the suffix below.
    if (robotId == project.activeRobotId && shell.visualEditor
        && isVexController(controllerKeyOf(shell.visualEditor->document())))
        document = shell.visualEditor->document();
    // An IQ2 robot whose document asks for Python gets .py; otherwise the robot's default suffix
    // applies. Robot 3 in that case ends up as .build/blocks/robot-3.py under the project folder.
    const QString suffix = robotController(robot) == Controller::Iq2
                                   && programLanguageOf(document.value(QLatin1String("codeLanguage")).toString())
                                          == ProgramLanguage::Python
                               ? QStringLiteral(".py")
                               : defaultProgramSuffix(robot);
    const QString folder = QDir(project.projectFolder).filePath(QStringLiteral(".build/blocks"));
    const QString name = QStringLiteral("robot-%1").arg(robotId);
    // In a draft, a block file named Untitled keeps that name for its program. The folder per
    // robot prevents clashes: robots 3 and 4 get robot-3/Untitled and robot-4/Untitled, each with
    // its suffix.
    if (isDraftProject(project.projectFilePath)
        && QFileInfo(project.blockFiles.value(robotId)).completeBaseName() == QLatin1String("Untitled"))
        return QDir(folder).absoluteFilePath(name + QStringLiteral("/Untitled") + suffix);
    return QDir(folder).absoluteFilePath(name + suffix);
}

bool BlocksPages::prepareCurrentBlockProgram(const QString &generated)
{
    // These refusals give no message, unlike the failures inside prepareBlockProgram, so a caller
    // that must tell the user has to do so itself.
    if (!project.programLanguage.isVisual() || project.activeRobotId < 0
        || !fieldRules::robotProgramMatches(fieldView(), project.activeRobotId))
        return false;
    return prepareBlockProgram(project.activeRobotId, generated);
}

bool BlocksPages::prepareBlockProgram(int robotId, const QString &generated)
{
    // Code made up of white space counts as empty, and the robot's present file and path are left
    // as they are.
    if (generated.trimmed().isEmpty()) {
        emit outputRequested(Localization::tr("В программе нет исполняемых блоков.") + QLatin1Char('\n'));
        return false;
    }
    // Must come before any path is worked out, because both the .build folder and the fallback
    // root are taken from the project folder.
    if (project.projectFolder.isEmpty())
        projectPrograms.setProjectFolder(createWorkspaceDirectory());
    const bool hasBlockFile = project.blockFiles.contains(robotId);
    QString path = robotId == project.activeRobotId ? project.entryProgramPath : project.programPaths.value(robotId);
    // A robot with a block file has its path computed afresh each time, whatever path it had
    // before, so a changed language or suffix is followed. Other robots keep the path they have
    // and get a new one just when it is empty.
    if (hasBlockFile) {
        path = blockProgramPath(robotId);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            emit outputRequested(Localization::tr("Не удалось создать папку для подготовки блоков.")
                                 + QLatin1Char('\n'));
            return false;
        }
    } else if (path.isEmpty()) {
        // A source folder outside the project (as a received description may
        // name) gets no generated file: it goes into the project folder.
        const QString given = project.sourceRoots.value(robotId);
        const QString canonicalGiven = QFileInfo(given).canonicalFilePath();
        const QString canonicalProject = QFileInfo(project.projectFolder).canonicalFilePath();
        // Tested twice, as written and with links resolved, so a folder that sits in the project
        // by name but links elsewhere is refused. If either canonical path is empty, as for a
        // folder not created yet, the first test alone decides.
        const bool inside = !given.isEmpty() && liesInFolder(given, project.projectFolder)
                            && (canonicalGiven.isEmpty() || canonicalProject.isEmpty()
                                || liesInFolder(canonicalGiven, canonicalProject));
        const QString root = inside ? given : project.projectFolder;
        path = QDir(root).absoluteFilePath(QStringLiteral("block_program_%1").arg(robotId)
                                           + defaultProgramSuffix(shell.world->robot(robotId)));
        // Mirrors the suffix rule of blockProgramPath: robot 2 on IQ2 with Python gets
        // block_program_2.py instead of the default suffix. Keep both places in step.
        if (robotController(shell.world->robot(robotId)) == Controller::Iq2
            && programLanguageOf(project.blockDocuments.value(robotId).value(QLatin1String("codeLanguage")).toString())
                   == ProgramLanguage::Python)
            path = QDir(root).absoluteFilePath(QStringLiteral("block_program_%1.py").arg(robotId));
    }
    const QByteArray bytes = generated.toUtf8();
    QFile existing(path);
    // Identical bytes are not written again, which spares the file and its modification time
    // during frequent syncs. A file that cannot be opened, such as a new one, counts as changed.
    const bool unchanged = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    // Closed before writing, since an open handle can keep a file from being replaced on Windows.
    existing.close();
    if (!unchanged) {
        QString error;
        if (!writeFileInProject(project.projectFolder, path, bytes, &error, false)) {
            emit outputRequested(Localization::tr("Не удалось сохранить программу из блоков: ") + error
                                 + QLatin1Char('\n'));
            return false;
        }
    }
    // Programs made from a block file live under .build and are not listed among the project's
    // files.
    if (!hasBlockFile)
        projectPrograms.listProjectFile(path);
    // Reached after the text is known to be on disk, so a failed write leaves the robot with its
    // former path. The active robot's path is also the project's entry program, so the two are set
    // together.
    projectPrograms.setProgramPath(robotId, path);
    if (robotId == project.activeRobotId)
        projectPrograms.setEntryProgram(path);
    return true;
}

bool BlocksPages::prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error)
{
    // The shared way out of each check: it forgets the program path and the cached build, so an
    // older result cannot pass for this flowchart, and returns false so that callers can write
    // "return fail(...)". The error pointer may be null.
    const auto fail = [&](const QString &text) {
        projectPrograms.dropProgramPath(robotId);
        blocksState.blockBuildCache.remove(robotId);
        if (error)
            *error = text;
        return false;
    };
    QPointer<BlocksEditor> alive(editor);
    // The configuration goes in before the flush, so that the code collected afterwards is
    // generated for this robot.
    editor->setRobotConfiguration(robot);
    QString flushError;
    // The editor can be destroyed while the flush runs, so alive is tested after it and before the
    // editor is used again. If it is gone, the general message stands in for the flush error.
    if (!editor->flush(&flushError, 2500) || !alive)
        return fail(alive ? flushError : Localization::tr("Не удалось подготовить блок-схему к сборке."));
    const QJsonObject document = editor->document();
    if (!sameController(document.value(QLatin1String("controller")), robot.value(QLatin1String("controller"))))
        return fail(Localization::tr("Программа предназначена для другого контроллера."));
    // SPIKE needs a second test, since two robots can share the controller and still differ in
    // profile. Other controllers skip it.
    if (robotController(document) == Controller::Spike
        && document.value(QLatin1String("spikeProfile")).toString() != spikeProfile(robot))
        return fail(Localization::tr("Блок-схема предназначена для другого профиля SPIKE."));
    if (!editor->errors().isEmpty())
        return fail(editor->errors().join(QLatin1Char('\n')));
    // Writes the program file and sets the robot's path, which the record below relies on. The
    // reason for a failure has already gone to the output pane; the error text here is the general
    // one.
    if (!prepareBlockProgram(robotId, editor->generatedCode()))
        return fail(Localization::tr("Не удалось подготовить блок-схему к сборке."));
    projectPrograms.keepBlockDocument(robotId, document);
    // What this build was made from, so an unchanged flowchart is not compiled again.
    const QString blockFile = project.blockFiles.value(robotId);
    // An empty name is kept empty, because QFileInfo does not define the absolute path of an empty
    // one.
    QByteArray key =
        blockBuildKey(blockFile.isEmpty() ? QString() : QFileInfo(blockFile).absoluteFilePath(), document, robot);
    // Hashes the same UTF-8 bytes that prepareBlockProgram puts on disk, so this equals the file's
    // digest until somebody edits the file. readBlockBuildRecord depends on that match.
    const QByteArray outputHash =
        QCryptographicHash::hash(editor->generatedCode().toUtf8(), QCryptographicHash::Sha256);
    // For EV3 the compiler's fingerprint joins the key, so a new application version or a changed
    // compiler file makes old records useless, and the record outlives the session. For other
    // controllers the key stays in the memory cache alone. With an empty fingerprint the key is
    // empty and no record is written.
    if (robotController(robot) == Controller::Ev3) {
        key = combinedBuildKey(
            key, blocksCompilerFingerprint(QCoreApplication::applicationVersion(), BlocksEditor::editorDirectory()));
        writeBlockBuildRecord(project.programPaths.value(robotId), key, outputHash);
    }
    blocksState.blockBuildCache.insert(robotId, {key, outputHash});
    projectPrograms.setProgramBuildRequired(robotId, false);
    return true;
}

bool BlocksPages::requestVisualCompile(const QString &action)
{
    if (!shell.visualEditor)
        return false;
    // The action has to be in place before the compile is requested, since answerBlocksCompile
    // looks it up when the page replies. True means that the compile was asked for, not that it
    // succeeded.
    emit pendingVisualActionRequested(action);
    shell.visualEditor->requestCompile();
    return true;
}

bool BlocksPages::isSpikeProgram() const
{
    return robotController(fieldRules::robotProfileForProgram(fieldView(), codeEditorInView(shell)))
           == Controller::Spike;
}

void BlocksPages::ev3LinkChanged(bool connected, const QString &label)
{
    // The editor has one connection state for several links, so each link may set it just while
    // its own platform is on show. The link controls are refreshed in any case.
    if (shell.visualEditor && fieldRules::currentPlatform(fieldView()) != RobotPlatform::Quelta && !isSpikeProgram())
        shell.visualEditor->setConnectionState(connected, label);
    emit connectionControlsChanged();
}

void BlocksPages::queltaLinkChanged(bool connected, const QString &description)
{
    // Counterpart of ev3LinkChanged with the opposite platform test, so a change on one link does
    // not overwrite the state shown for the other.
    if (fieldRules::currentPlatform(fieldView()) == RobotPlatform::Quelta && shell.visualEditor)
        shell.visualEditor->setConnectionState(connected, description);
}

bool BlocksPages::handlingBlocksRequest() const
{
    // True just while a BlocksRequestScope is alive, which lets code called from the emitted
    // signals tell a page's own request from one made elsewhere in the window.
    return blocksState.handlingRequest;
}

} // namespace studio
