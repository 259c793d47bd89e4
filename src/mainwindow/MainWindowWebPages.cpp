// The window's web pages: the code page's blocks editor and the 3D page, how
// the window builds and wires them, and the generated programs of block and
// flowchart robots.
#include "projects/ProjectFiles.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/Run2D.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/ProjectSupport.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "web/WebServices.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace studio {

namespace {

// A missing or non-text value gives an empty string, which matches no controller name.
QString controllerOf(const QJsonObject &document)
{
    return document.value(QLatin1String("controller")).toString();
}

bool isVexIqController(const QString &controller)
{
    return controller == QLatin1String("IQ1") || controller == QLatin1String("IQ2");
}

} // namespace

// ---- construction ----

QWidget *MainWindow::createVisualEditor()
{
    visualEditor = new BlocksEditor;
    useServices(*visualEditor, ShellState::services);
    // The page starts switched off; the centralStack connection in connectVisualEditor turns it on
    // when a visual program is shown.
    visualEditor->setActive(false);
    visualEditor->setObjectName(QStringLiteral("blocksEditor"));
    return visualEditor;
}

QWidget *MainWindow::createSimulation3DPage()
{
    simulation3DPage = new Simulation3DPage;
    useServices(*simulation3DPage, ShellState::services);
    simulation3DPage->setObjectName(QStringLiteral("simulation3DPage"));
    connect(simulation3DPage, &Simulation3DPage::frontendReady, this, &MainWindow::scheduleOnboarding);
    simulation3DPage->setTheme(isLightTheme(), isBlueAccent());
    connectSimulation3DPage();
    return simulation3DPage;
}

void MainWindow::connectSimulation3DPage()
{
    Simulation3DPage *page = simulation3DPage;
    connect(page, &Simulation3DPage::projectStateChanged, this, [this] {
        // Changes reported while a project loads come from the loading, not from the user, so they
        // do not mark it as modified. The program memory and the mode controls are refreshed in
        // both cases.
        if (!loadingProject)
            projectModified = true;
        restoreProgramMemory();
        updateWorkspaceModeControls();
    });
    connect(page, &Simulation3DPage::programAssigned, this, [this] {
        restoreProgramMemory();
        updateWorkspaceModeControls();
    });
    connect(page, &Simulation3DPage::programCellsEdited, this,
            [this](const QString &path, const QJsonObject &cells) { setProgramMemoryCells(path, QJsonArray{cells}, true); });
    // The page reads these results as soon as the signal returns: direct connections.
    connect(page, &Simulation3DPage::adoptProgramFileRequested, this,
            [this](const QString &path, QString *projectPath) { *projectPath = addProgramToProject(path); },
            Qt::DirectConnection);
    connect(page, &Simulation3DPage::openEditorRequested, this,
            [this](const QString &path, const QString &controller, const QString &robotId, const QJsonValue &water,
                   const QJsonObject &robot) { openModelProgram(path, controller, robotId, water, robot); });
    connect(page, &Simulation3DPage::robotDevicesRequested, this, &MainWindow::applyPortMapSelection);
    // The answer is an object with "project" when the tab's blocks were flushed and with "error"
    // when they were not. With no tab for the file the buffer stays untouched.
    connect(page, &Simulation3DPage::blocksBufferRequested, this,
            [this](const QString &path, QJsonValue *buffer) {
                // The tab's "path" property is compared as text, so the requested path is made
                // absolute first; a relative one would match no tab that holds an absolute path.
                const QString absolute = QFileInfo(path).absoluteFilePath();
                for (int i = 0; i < editorTabs->count(); ++i) {
                    auto *blocks = qobject_cast<BlocksEditor *>(editorTabs->widget(i));
                    if (!blocks || blocks->property("path").toString() != absolute)
                        continue;
                    // The flush runs the event loop: a tab closed meanwhile
                    // counts as no tab (the page reads the file).
                    QPointer<BlocksEditor> alive(blocks);
                    QString error;
                    // The document is read only after the flush, since edits still in the page
                    // would otherwise be missing from it.
                    const bool flushed = blocks->flush(&error, 2500);
                    if (!alive)
                        return;
                    if (!flushed)
                        *buffer = QJsonObject{{"error", error}};
                    else
                        *buffer = QJsonObject{{"project", blocks->document()}};
                    return;
                }
            },
            Qt::DirectConnection);
    connect(page, &Simulation3DPage::vexBlocksRequested, this,
            [this](const QJsonObject &project, const QJsonObject &robot, QJsonValue *result) {
                provideVexBlocks(project, robot, result);
            },
            Qt::DirectConnection);
    connect(page, &Simulation3DPage::editorBufferRequested, this,
            [this](const QString &path, QJsonValue *buffer) {
                const QString absolute = QFileInfo(path).absoluteFilePath();
                // Only an editor with unsaved changes answers. For an unmodified one the buffer is
                // left alone, as the file already has the same text.
                for (CodeEditor *code : findChildren<CodeEditor *>())
                    if (code->property("path").toString() == absolute && code->isModified()) {
                        *buffer = code->sourceText();
                        return;
                    }
            },
            Qt::DirectConnection);
    arduinoPage().connectSimulation3DPage(page);
    // The maximized state is saved before showFullScreen() replaces it, and is read back on
    // leaving. A request to leave when the window is not full screen changes no window state.
    connect(page, &Simulation3DPage::fullscreenRequested, this, [this](bool enabled) {
        if (enabled) {
            setProperty("simulation3DWasMaximized", isMaximized());
            showFullScreen();
        } else if (isFullScreen()) {
            if (property("simulation3DWasMaximized").toBool())
                showMaximized();
            else
                showNormal();
        }
        updateWorkspaceUi();
    });
}

// Gathers plain values from which blocksCompileAnswer and blocksUploadAnswer choose a route. The
// fields ending in "This" are true only if the given editor is the one in front. The pending
// action is passed in, because the compile handler has already emptied it by then.
BlocksAnswerInputs MainWindow::blocksAnswerInputs(BlocksEditor *editor, bool pendingActionSet) const
{
    const QJsonObject document = editor->document();
    BlocksAnswerInputs in;
    in.pendingAction = pendingActionSet;
    in.visualEditorActive = isVisualEditorActive();
    in.vexController = isVexController(controllerOf(document));
    in.queltaNativeThis = currentQueltaNativeBlocksEditor() == editor;
    in.codeLanguage = document.value(QLatin1String("codeLanguage")).toString();
    in.visualUploadLanguage = visualUploadLanguage();
    in.queltaBlocksThis = currentQueltaBlocksEditor() == editor;
    in.ev3BlocksThis = currentEv3BlocksEditor() == editor;
    in.ev3VisualUploadLanguage = ev3VisualUploadLanguage();
    return in;
}

// visualEditor and centralStack must exist before this call, since both are used without a check.
// The connections are not guarded against repetition, so a second call would make each request run
// twice.
void MainWindow::connectVisualEditor()
{
    BlocksEditor *editor = visualEditor;
    const auto visualProgram = [this] { return isVisualLanguage(programLanguage); };
    connect(editor, &BlocksEditor::workspaceChanged, this, [this, visualProgram] {
        // Neither a project being loaded nor a page whose program is not visual may mark the
        // project as modified or replace the robot's program.
        if (loadingProject || !visualProgram())
            return;
        projectModified = true;
        syncBlocksProgram();
    });
    // New generated code updates the robot's program but is not in itself an edit, so the modified
    // flag stays as it is.
    connect(editor, &BlocksEditor::generatedCodeChanged, this, [this] { syncBlocksProgram(); });
    connect(editor, &BlocksEditor::readyChanged, this, [this, editor](bool ready) {
        // A page that stops being ready cannot answer the compile it was asked for. If the action
        // were kept, a later, unrelated compile would carry it out.
        if (!ready)
            runState().pendingAction.clear();
        if (!editor->isActive())
            return;
        updateCodeActions();
        // The zero timer puts the sync off until control is back in the event loop, after the
        // other receivers of this signal have run.
        if (ready)
            QTimer::singleShot(0, this, [this] { syncBlocksProgram(); });
    });
    connect(editor, &BlocksEditor::diagramMenuStateChanged, this, &MainWindow::updateDiagramMenu);
    // The controller's own routes of a page request; false when the window's
    // generic build (after preparing the block program) is to follow.
    const auto routedToController = [this, editor](BlocksStep step, bool upload, const QString &code) {
        switch (step) {
        case BlocksStep::Ignore:
            return true;
        case BlocksStep::Ev3Visual:
            // For EV3 blocks a compile request without upload does nothing, yet counts as handled,
            // so the generic build does not follow.
            if (upload)
                buildEv3Visual(editor);
            return true;
        case BlocksStep::VexBuild:
            buildVexProgram(upload, editor);
            return true;
        case BlocksStep::T2C:
            buildT2C(upload, editor);
            return true;
        case BlocksStep::QueltaBlocks:
            deviceLinks().uploadQueltaProgram(editor, upload ? 1 : 0, code);
            return true;
        // This is the one step that gives false: the caller then writes the block program itself
        // and goes on to the generic build or the waiting action.
        case BlocksStep::Prepare:
            break;
        }
        return false;
    };
    connect(editor, &BlocksEditor::compileRequested, this, [this, editor, routedToController](const QString &code) {
        // The action is taken and cleared in one step, so it runs at most once even when a route
        // below returns early or the action asks for another compile.
        const QString action = std::exchange(runState().pendingAction, QString());
        const BlocksAnswerInputs in = blocksAnswerInputs(editor, !action.isEmpty());
        if (routedToController(blocksCompileAnswer(in), false, code))
            return;
        if (!prepareCurrentBlockProgram(code))
            return;
        // Code reached from here sees that the blocks are already compiled; playSpikeProgram, for
        // one, would otherwise request the compile again. The old value comes back on every way
        // out of the scope.
        const QScopedValueRollback<bool> handling(handlingBlocksRequest, true);
        const QString command = blocksPendingActionCommand(action);
        if (command == QLatin1String("simulation") || command == QLatin1String("desktop")) {
            // A second flag for the 2D actions only: it marks the call as the continuation of a
            // start or build that waited for the blocks.
            const QScopedValueRollback<bool> resuming(runState().resumingAfterBlocksCompile, true);
            if (command == QLatin1String("simulation"))
                run2D().start2DSimulation();
            else
                run2D().buildFor2D();
        } else if (command == QLatin1String("qlplay")) {
            deviceLinks().runQueltaProgram();
        } else if (command == QLatin1String("spikeplay")) {
            // The second half of a SPIKE play: playSpikeProgram stored "spikeplay", asked for this
            // compile and returned. With the program now written to disk, it can read and check
            // the file.
            deviceLinks().playSpikeProgram();
        } else {
            buildAndUpload(false);
        }
    });
    connect(editor, &BlocksEditor::uploadRequested, this, [this, editor, routedToController](const QString &code) {
        const BlocksAnswerInputs in = blocksAnswerInputs(editor, false);
        // An upload replaces an action that still waits for a compile, but only when this editor
        // is the active one.
        if (in.visualEditorActive)
            runState().pendingAction.clear();
        if (routedToController(blocksUploadAnswer(in), true, code))
            return;
        if (!prepareCurrentBlockProgram(code))
            return;
        const QScopedValueRollback<bool> handling(handlingBlocksRequest, true);
        buildAndUpload(true);
    });
    connect(editor, &BlocksEditor::ev3UploadMenuRequested, this, &MainWindow::showVisualUploadMenu);
    connect(editor, &BlocksEditor::open2DRequested, this, [this] {
        if (!runState().addedRobotPreparationRunning)
            assignProgramToRobot(false);
    });
    connect(editor, &BlocksEditor::run2DRequested, this, [this](const QString &code) {
        // The run request brings its own code, so an action waiting for a compile is dropped, not
        // run later on top of this start.
        runState().pendingAction.clear();
        // The page's program goes to its robot when it has one; the start
        // then runs, or says why it cannot (no robot, another controller).
        const bool forActiveRobot = isVisualLanguage(programLanguage) && activeRobotId >= 0
            && robotProgramMatches(activeRobotId, programPaths.value(activeRobotId));
        if (forActiveRobot && !prepareBlockProgram(activeRobotId, code))
            return; // its own message is shown
        const QScopedValueRollback<bool> handling(handlingBlocksRequest, true);
        run2D().start2DSimulation();
    });
    connect(editor, &BlocksEditor::connectDeviceRequested, this, [this] { deviceLinks().connectDevice(false); });
    connect(editor, &BlocksEditor::stopRequested, this, [this] { run2D().stopSimulation(); });
    connect(editor, &BlocksEditor::themeToggleRequested, this, [this] { setLightAppearance(!isLightTheme()); });
    connect(editor, &BlocksEditor::errorOccurred, this, [this, editor, visualProgram](const QString &text) {
        // Errors of a page that is switched off, or that arrive while the program is not visual,
        // are not shown and leave the pending action alone.
        if (!editor->isActive() || !visualProgram())
            return;
        runState().pendingAction.clear();
        // A page that failed before it was ready has no usable workspace, so the window switches
        // to the code workspace before showing the text.
        if (!editor->isReady() && ShellState::centralStack->currentIndex() == 1)
            showCodeWorkspace(true);
        appendOutput(text);
        showStatusMessage(text, 9000);
    });
    connect(editor, &BlocksEditor::fileActionRequested, this, [this, editor](const QString &action) {
        runBlocksFileAction(editor, visualProgramKind(editor->document()) == QLatin1String("diagram"), action);
    });
    // The page runs while the workspace shows a visual program.
    connect(ShellState::centralStack, &QStackedWidget::currentChanged, this, [this, editor, visualProgram](int index) {
        // The page stays off during loading even when its index is shown, so something else must
        // switch it on if the index does not change afterwards.
        editor->setActive(!loadingProject && index == 1 && visualProgram());
    });
    // The blocks editor takes "dark" as its first argument and the 3D page takes "light", hence
    // the negation here and in applyWebPagesTheme.
    editor->setTheme(!isLightTheme(), isBlueAccent());
}

void MainWindow::applyWebPagesTheme()
{
    const bool light = isLightTheme();
    const bool blue = isBlueAccent();
    // The search covers the visual editor as well as the block editors in tabs, as long as they
    // are inside the window.
    for (BlocksEditor *editor : findChildren<BlocksEditor *>())
        editor->setTheme(!light, blue);
    if (simulation3DPage)
        simulation3DPage->setTheme(light, blue);
}

bool MainWindow::isSimulation3DActive() const
{
    // Index 0 of the central stack never counts as 3D, even if the page is still in water mode.
    return simulation3DPage && simulation3DPage->isWaterMode() && ShellState::centralStack
        && ShellState::centralStack->currentIndex() != 0;
}

// ---- generated programs of block robots ----

void MainWindow::syncBlocksProgram()
{
    // A robot with its own block file is left out, as its program does not come from this page.
    // The null check must stand before the calls on visualEditor.
    if (loadingProject || !isVisualLanguage(programLanguage) || activeRobotId < 0 || !visualEditor
        || !visualEditor->isReady() || blockFiles.contains(activeRobotId)
        || !robotProgramMatches(activeRobotId, programPaths.value(activeRobotId)))
        return;
    // The blocks are recorded even when they have errors, so unfinished work is kept although no
    // program can be made from it.
    blockDocuments.insert(activeRobotId, visualEditor->document());
    const QString code = visualEditor->generatedCode();
    // The recorded path is removed, so that the program generated from earlier blocks is not run
    // in place of the present, faulty ones.
    if (!visualEditor->errors().isEmpty() || code.trimmed().isEmpty()) {
        programPaths.remove(activeRobotId);
        return;
    }
    prepareCurrentBlockProgram(code);
}

// Gives the place of the program generated from a robot's block file. Robot 3 with an IQ2
// controller and "python" as its code language gets .build/blocks/robot-3.py in the project
// folder; other cases take the robot's default suffix.
QString MainWindow::blockProgramPath(int robotId) const
{
    const QJsonObject robot = world->robot(robotId);
    QJsonObject document = blockDocuments.value(robotId);
    // For the active robot the document open in the page is newer than the recorded one, so its
    // code language decides the suffix.
    if (robotId == activeRobotId && visualEditor && isVexIqController(controllerOf(visualEditor->document())))
        document = visualEditor->document();
    const QString suffix = robot.value(QLatin1String("controller")) == QJsonValue(QStringLiteral("IQ2"))
            && document.value(QLatin1String("codeLanguage")) == QJsonValue(QStringLiteral("python"))
        ? QStringLiteral(".py")
        : defaultProgramSuffix(robot);
    const QString folder = QDir(projectFolder).filePath(QStringLiteral(".build/blocks"));
    const QString name = QStringLiteral("robot-%1").arg(robotId);
    // A draft's untitled block file keeps the name Untitled for its program. The robot's number
    // moves to the folder, as in robot-3/Untitled.py, so two untitled programs do not collide.
    if (isDraftProject(projectFilePath) && QFileInfo(blockFiles.value(robotId)).completeBaseName() == QLatin1String("Untitled"))
        return QDir(folder).absoluteFilePath(name + QStringLiteral("/Untitled") + suffix);
    return QDir(folder).absoluteFilePath(name + suffix);
}

bool MainWindow::prepareCurrentBlockProgram(const QString &generated)
{
    if (!isVisualLanguage(programLanguage) || activeRobotId < 0
        || !robotProgramMatches(activeRobotId, programPaths.value(activeRobotId)))
        return false;
    return prepareBlockProgram(activeRobotId, generated);
}

// Writes the generated text to the robot's program file and records the path. On false,
// programPaths keeps its former entry, and a message has been put into the output.
bool MainWindow::prepareBlockProgram(int robotId, const QString &generated)
{
    if (generated.trimmed().isEmpty()) {
        appendOutput(Localization::tr("В программе нет исполняемых блоков.") + QLatin1Char('\n'));
        return false;
    }
    // The paths below and writeFileInProject need a project folder, so a project without one gets
    // a workspace directory first.
    if (projectFolder.isEmpty())
        projectFolder = createWorkspaceDirectory();
    const bool hasBlockFile = blockFiles.contains(robotId);
    // There are three cases: a robot with a block file writes under .build/blocks, one with a
    // known program path writes there again, and one with neither gets a new file name.
    QString path = robotId == activeRobotId ? entryProgramPath : programPaths.value(robotId);
    if (hasBlockFile) {
        path = blockProgramPath(robotId);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            appendOutput(Localization::tr("Не удалось создать папку для подготовки блоков.") + QLatin1Char('\n'));
            return false;
        }
    } else if (path.isEmpty()) {
        // A source folder outside the project (as a received description may
        // name) gets no generated file: it goes into the project folder.
        const QString given = sourceRoots.value(robotId);
        const QString canonicalGiven = QFileInfo(given).canonicalFilePath();
        const QString canonicalProject = QFileInfo(projectFolder).canonicalFilePath();
        // The path is tested as written and again with links resolved, so a link inside the
        // project that leads elsewhere does not count as inside. canonicalFilePath() is empty for
        // a folder that does not exist, and then only the written path decides.
        const bool inside = !given.isEmpty() && liesInFolder(given, projectFolder)
            && (canonicalGiven.isEmpty() || canonicalProject.isEmpty() || liesInFolder(canonicalGiven, canonicalProject));
        const QString root = inside ? given : projectFolder;
        // Robot 2 gets block_program_2 with its default suffix; an IQ2 robot with Python blocks
        // gets block_program_2.py instead.
        path = QDir(root).absoluteFilePath(QStringLiteral("block_program_%1").arg(robotId)
                                           + defaultProgramSuffix(world->robot(robotId)));
        if (world->robot(robotId).value(QLatin1String("controller")) == QJsonValue(QStringLiteral("IQ2"))
            && blockDocuments.value(robotId).value(QLatin1String("codeLanguage")) == QJsonValue(QStringLiteral("python")))
            path = QDir(root).absoluteFilePath(QStringLiteral("block_program_%1.py").arg(robotId));
    }
    const QByteArray bytes = generated.toUtf8();
    QFile existing(path);
    // An equal file is not written again, which keeps its modification time. One that is missing
    // or cannot be opened counts as changed.
    const bool unchanged = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    existing.close();
    if (!unchanged) {
        QString error;
        if (!writeFileInProject(projectFolder, path, bytes, &error, false)) {
            appendOutput(Localization::tr("Не удалось сохранить программу из блоков: ") + error + QLatin1Char('\n'));
            return false;
        }
    }
    // Programs made from a block file are build products, so only the others are listed among the
    // project's files, and each of them once.
    if (!hasBlockFile && !projectFiles.contains(path))
        projectFiles.append(path);
    programPaths.insert(robotId, path);
    // entryProgramPath must follow the active robot's program, because the next call takes its
    // path from there and not from programPaths.
    if (robotId == activeRobotId)
        entryProgramPath = path;
    return true;
}

// On success the robot's program path, document and build key all belong to the same flowchart. On
// failure the path and the cache entry are removed, so a build cannot pick up the program of an
// earlier flowchart.
bool MainWindow::prepareDiagramProgram(int robotId, BlocksEditor *editor, const QJsonObject &robot, QString *error)
{
    const auto fail = [&](const QString &text) {
        programPaths.remove(robotId);
        runState().blockBuildCache.remove(robotId);
        if (error)
            *error = text;
        return false;
    };
    // flush() runs the event loop, and the editor's tab may close meanwhile. The pointer is tested
    // before the editor is used again.
    QPointer<BlocksEditor> alive(editor);
    // The configuration is set before the flush, so that the code read afterwards is generated for
    // this robot.
    editor->setRobotConfiguration(robot);
    QString flushError;
    if (!editor->flush(&flushError, 2500) || !alive)
        return fail(alive ? flushError : Localization::tr("Не удалось подготовить блок-схему к сборке."));
    const QJsonObject document = editor->document();
    if (document.value(QLatin1String("controller")) != robot.value(QLatin1String("controller")))
        return fail(Localization::tr("Программа предназначена для другого контроллера."));
    // The same controller name is not enough for SPIKE: the flowchart must also have been made for
    // the robot's own profile.
    if (controllerOf(document) == QLatin1String("SPIKE")
        && document.value(QLatin1String("spikeProfile")).toString() != spikeProfile(robot))
        return fail(Localization::tr("Блок-схема предназначена для другого профиля SPIKE."));
    if (!editor->errors().isEmpty())
        return fail(editor->errors().join(QLatin1Char('\n')));
    // This call records the program path, so it must come before the build record below, which
    // reads it from programPaths.
    if (!prepareBlockProgram(robotId, editor->generatedCode()))
        return fail(Localization::tr("Не удалось подготовить блок-схему к сборке."));
    blockDocuments.insert(robotId, document);
    // What this build was made from, so an unchanged flowchart is not compiled again.
    const QString blockFile = blockFiles.value(robotId);
    QByteArray key = blockBuildKey(blockFile.isEmpty() ? QString() : QFileInfo(blockFile).absoluteFilePath(), document, robot);
    const QByteArray outputHash = QCryptographicHash::hash(editor->generatedCode().toUtf8(), QCryptographicHash::Sha256);
    // For EV3 the key also covers the application version and the block editor's directory, so a
    // change in either makes the old result count as outdated. The record is written beside the
    // cache entry, so it does not depend on this session's memory.
    if (controllerOf(robot) == QLatin1String("EV3")) {
        key = combinedBuildKey(key, blocksCompilerFingerprint(QCoreApplication::applicationVersion(),
                                                              BlocksEditor::editorDirectory()));
        writeBlockBuildRecord(programPaths.value(robotId), key, outputHash);
    }
    // The key stands for what went into the build and the hash for the code that came out, so a
    // later check can compare both.
    runState().blockBuildCache.insert(robotId, {key, outputHash});
    // The robot's program is now up to date, so it no longer has to be compiled before a run.
    compileRequiredRobots.remove(robotId);
    return true;
}

} // namespace studio
