// Code commands of the code page: Compile (F7) and Upload (F6) with their
// routes, the build results and the first compiler error, Start and Stop on
// the device, the EV3 link's state, build sources and the EV3 upload.
#include "projects/ProjectFiles.h"
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/run2d/Run2DRules.h"

#include "connections/EV3Connection.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"

#include "builds/BuildManager.h"
#include "builds/SourceServices.h"
#include "devices/SensorModes.h"
#include "projects/BuildAssets.h"
#include "simulation/DesktopSound.h"
#include "core/FileRead.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/PythonInterpreter.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/PrivateFolder.h"
#include "mainwindow/RecentFiles.h"
#include "projects/BundlePaths.h"
#include "translators/EV3BasicCompiler.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"
#include "core/FileWrite.h"
#include "core/RobotKinds.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>

namespace studio {

namespace {

// The workspace's first tab, the code page.
constexpr int codeTab = 0;

// The text stays untranslated here. reportProgramMismatch() passes it through tr() at each report,
// for the routes of Compile and Upload and for the driver route alike.
const char *mismatchText =
    "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена.";

} // namespace

// ---- Wiring ----

void CodeWorkspace::connectCodeCommands()
{
    // The 2D run's desktop builds report through the run's own handlers.
    connect(shell.buildManager, &BuildManager::output, this, [this](const QString &text) {
        // A missing run state counts as "not a 2D build", so the text still goes to
        // resolveBuildDiagnostic(). The null test has to come before the flag is read.
        const RunState *run = runState();
        if (!run || !run->desktopBuildFor2D)
            resolveBuildDiagnostic(text);
    });
    // The target crosses as a plain int, and onBuildFinished() compares it with
    // BuildManager::Brick. Results for other targets reach this slot as well and are dropped
    // there.
    connect(
        shell.buildManager, &BuildManager::finished, this,
        [this](bool ok, const QString &file, BuildManager::Target target) { onBuildFinished(ok, file, int(target)); });
    connect(shell.buildManager, &BuildManager::brickToolchainSetupRequired, this,
            &CodeWorkspace::showBrickToolchainSetup);
    connect(shell.buildManager, &BuildManager::installationIncomplete, this,
            &CodeWorkspace::showInstallationIncomplete);
    connect(codeState.startButton, &QToolButton::clicked, this, &CodeWorkspace::runOnDevice);
    connect(codeState.stopButton, &QToolButton::clicked, this, &CodeWorkspace::stopOnDevice);
    connect(codeState.uploadButton, &QToolButton::clicked, this, &CodeWorkspace::upload);
}

int CodeWorkspace::chosenRobotId() const
{
    return chosenRobot(runState(), project.activeRobotId);
}

void CodeWorkspace::reportProgramMismatch()
{
    appendOutput(Localization::tr(mismatchText));
}

// ---- Compile and Upload ----

void CodeWorkspace::fillCodeRouteInputs(CodeRouteInputs *in)
{
    // The tab may be null when there is no tab widget or no open tab. The profile lookup is still
    // made then, with that null.
    QWidget *tab = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), tab);
    // A profile without a "controller" entry is treated as an EV3, here and in buildAndUpload(),
    // so both judge the same robot alike.
    const QString controller = profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    in->vexRobot = isVexRobot(profile);
    in->queltaNativeBlocks = blocksEditing().currentQueltaNativeBlocksEditor() != nullptr;
    in->visualUploadLanguage = building().visualUploadLanguage();
    in->queltaNativeCodeLanguage = blocksEditing().queltaNativeCodeLanguage();
    in->qlNativeProgram = isQlNativeProgram(controller, fieldRules::currentCodeLanguage(fieldView()));
    in->ev3Blocks = blocksEditing().currentEv3BlocksEditor() != nullptr;
    in->ev3VisualUploadLanguage = building().ev3VisualUploadLanguage();
    in->queltaBlocks = fieldRules::currentQueltaBlocksEditor(fieldView()) != nullptr;
    QWidget *page = shell.centralStack->currentWidget();
    in->circuitPageCurrent = page && page->objectName() == QLatin1String("circuitWorkspace");
    in->diagramEditorOn3DTab = blocksEditing().currentDiagramEditor() != nullptr && isController3DTabActive();
    in->visualEditorActive = projectRules::isVisualEditorActive(shell);
    in->programLanguage = project.programLanguage;
    in->hasBlockFile = project.blockFiles.contains(project.activeRobotId);
    in->handlingBlocksRequest = handlingBlocksRequest();
    // The last three inputs are callables, not values, so the checks run when the route rule asks
    // for them and not while the inputs are being filled. They capture this, and the inputs are a
    // local of upload() or compile().
    in->requireDiagramRobot = [this] { return requireDiagramRobot(); };
    in->programMatches = [this] { return fieldRules::robotProgramMatches(fieldView(), project.activeRobotId); };
    in->prepareFieldPrograms = [this] { return blocksEditing().prepareFieldPrograms(); };
}

// Mirrors compile(): the same inputs are filled, another route rule picks the step, and the
// builders shared by both get true where compile() passes false.
void CodeWorkspace::upload()
{
    CodeRouteInputs in;
    fillCodeRouteInputs(&in);
    switch (uploadRoute(in)) {
    case CodeStep::VexBuild: building().buildVexProgram(true, nullptr); break;
    case CodeStep::T2CBlocks: building().buildT2C(true, blocksEditing().currentQueltaNativeBlocksEditor()); break;
    case CodeStep::T2C: building().buildT2C(true, nullptr); break;
    case CodeStep::Ev3Visual: building().buildEv3Visual(blocksEditing().currentEv3BlocksEditor()); break;
    case CodeStep::QueltaBlocks:
        deviceLinks().uploadQueltaProgram(fieldRules::currentQueltaBlocksEditor(fieldView()), true, QString());
        break;
    case CodeStep::Mismatch: reportProgramMismatch(); break;
    // Nothing is built at this point. The blocks page is asked for its program, and the work goes
    // on when its answer arrives as a signal.
    case CodeStep::AskPage: requestBlocksProgram(false); break;
    case CodeStep::Driver: buildAndUpload(true); break;
    // These steps need no work in an upload. Naming them in place of a default lets a compiler
    // with switch warnings point out a step added later.
    case CodeStep::DiagramCompile:
    case CodeStep::Nothing:
    case CodeStep::Stop: break;
    }
}

// Builds or checks without sending. It differs from upload() in two steps: DiagramCompile does
// work here, and Ev3Visual does nothing.
void CodeWorkspace::compile()
{
    CodeRouteInputs in;
    fillCodeRouteInputs(&in);
    switch (compileRoute(in)) {
    case CodeStep::VexBuild: building().buildVexProgram(false, nullptr); break;
    case CodeStep::T2CBlocks: building().buildT2C(false, blocksEditing().currentQueltaNativeBlocksEditor()); break;
    case CodeStep::T2C: building().buildT2C(false, nullptr); break;
    case CodeStep::QueltaBlocks:
        deviceLinks().uploadQueltaProgram(fieldRules::currentQueltaBlocksEditor(fieldView()), false, QString());
        break;
    case CodeStep::DiagramCompile: requestDiagramCompile(blocksEditing().currentDiagramEditor()); break;
    case CodeStep::Mismatch: reportProgramMismatch(); break;
    case CodeStep::AskPage:
        // The action is announced before the page is asked, so it is already known when the answer
        // comes. Uploads announce nothing here.
        if (runState())
            emit pendingVisualActionRequested(QStringLiteral("compile"));
        requestBlocksProgram(true);
        break;
    case CodeStep::Driver: buildAndUpload(false); break;
    case CodeStep::Ev3Visual:
    case CodeStep::Nothing:
    case CodeStep::Stop: break;
    }
}

// The page-wide blocks editor answers through its compileRequested and
// uploadRequested signals (the web pages' handlers).
void CodeWorkspace::requestBlocksProgram(bool compileOnly)
{
    // Without a page-wide editor no answer can come. An empty action then follows the "compile"
    // that compile() may have announced just before.
    if (!shell.visualEditor) {
        if (runState())
            emit pendingVisualActionRequested(QString());
        return;
    }
    if (compileOnly)
        shell.visualEditor->requestCompile();
    else
        shell.visualEditor->requestUpload();
}

// The editor may be null, since the caller passes on whatever diagram editor is current. Nothing
// happens then.
void CodeWorkspace::requestDiagramCompile(BlocksEditor *editor)
{
    if (editor)
        editor->requestCompile();
}

// The Driver step of upload() and compile(), for programs held as code. It first makes sure the
// controller's component is installed, then lets driverRoute() choose the builder from controller,
// language and direction.
void CodeWorkspace::buildAndUpload(bool upload)
{
    QWidget *tab = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), tab);
    const QString controller = profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    // A zero component means the controller needs nothing installed. Otherwise a missing one ends
    // the command with a hint, before a file is saved or a build starts.
    const unsigned component = componentForController(controller);
    if (component && !isComponentInstalled(component, installationDirectory())) {
        shell.prompts->information(frame, Localization::tr("Программа робота"), componentInstallHint(component));
        return;
    }
    // A visual document is not source text, so its path is cleared. An empty path tells the later
    // steps to take the program from the project: routeProgramFile() then looks up the chosen
    // robot's file.
    QString sourcePath = projectRules::editorProgramPath(shell, project);
    if (visualKindForPath(sourcePath).has_value())
        sourcePath.clear();
    const ProgramLanguage language = fieldRules::currentCodeLanguage(fieldView());
    switch (driverRoute(controllerOf(controller), language, upload,
                        [this] { return fieldRules::robotProgramMatches(fieldView(), project.activeRobotId); })) {
    case DriverStep::T2C: building().buildT2C(upload, nullptr); break;
    case DriverStep::InoRefused:
        appendOutput(Localization::tr("Для загрузки на плату открой Arduino — схемы или Arduino IDE."));
        break;
    case DriverStep::InoBuild2D: emit build2DRequested(); break;
    case DriverStep::Mismatch: reportProgramMismatch(); break;
    case DriverStep::Ev3Python:
        // A busy window drops the command without a message, and no file is saved or prepared.
        if (!window.isBusy()) {
            // The builds take the file as prepared here; without one they do nothing.
            QString path = sourcePath;
            QString text;
            // An empty path skips the preparation, because there is no file to save or read. With
            // a path, the builder runs only if prepareUploadFile() succeeds, and it gets the path
            // and text that call left behind.
            if (path.isEmpty() || prepareUploadFile(&path, &text))
                building().buildEv3Python(path, text, upload);
        }
        break;
    case DriverStep::PythonRoute: pythonRoute(upload, controller, sourcePath); break;
    case DriverStep::Nxc: building().buildNxcFor2D(upload); break;
    case DriverStep::Ev3Route: ev3Route(upload, controller, sourcePath); break;
    }
}

// Picks the file in a fixed order: the path given, then the chosen robot's own program, then the
// project's entry program. With no path, "a.py" for the robot and "main.py" as entry, the result
// is "a.py". It can be empty, so ev3Route() tests for that.
QString CodeWorkspace::routeProgramFile(const QString &sourcePath) const
{
    if (!sourcePath.isEmpty())
        return sourcePath;
    const QString robotProgram = project.programPaths.value(chosenRobotId());
    return robotProgram.isEmpty() ? project.entryProgramPath : robotProgram;
}

// Checks the Python syntax on the computer for both commands. Compile ends after the check, while
// Upload goes on to the SPIKE or the Quelta link.
void CodeWorkspace::pythonRoute(bool upload, const QString &controller, const QString &sourcePath)
{
    DeviceLinking &links = deviceLinks();
    // Only an upload over the Quelta link has to wait for that link. Checks and SPIKE projects
    // pass even while a Quelta send is waiting.
    if (upload && !links.isSpikeProject() && links.queltaSendWaits()) {
        window.showStatusMessage(Localization::tr("Дождись завершения текущей команды Quelta."), 4000);
        return;
    }
    QString file = routeProgramFile(sourcePath);
    QString source;
    // The file goes in by pointer because the recovery in prepareUploadFile() may switch it to a
    // saved copy. From here on the name and text belong to that copy.
    if (upload) {
        if (!prepareUploadFile(&file, &source))
            return;
    } else {
        // The check reads the file from disk, so the open programs are saved first. Otherwise it
        // would judge the text without the latest edits.
        if (!saveAllProgramsOfProject())
            return;
        QFile in(file);
        QString openError;
        if (!openRegularFile(in, file, &openError)) {
            shell.prompts->warning(frame, QStringLiteral("Python"), openError);
            return;
        }
        source = QString::fromUtf8(in.readAll());
    }
    QString error;
    // This runs before a link is used, so a program with a syntax error is not sent. A failure
    // that brings no message of its own gets a general one.
    if (!shell.pythonRunner->checkProgram(file, source, &error)) {
        shell.prompts->warning(frame, QStringLiteral("Python"),
                               error.isEmpty() ? Localization::tr("Не удалось проверить синтаксис Python.") : error);
        return;
    }
    if (!upload) {
        appendOutput(Localization::tr("Python: синтаксис проверен."));
        window.setStatusText(Localization::tr("Python: проверка завершена"));
        return;
    }
    if (links.isSpikeProject()) {
        window.showStatusMessage(Localization::tr("Загрузка «%1» на контроллер…").arg(QFileInfo(file).fileName()),
                                 6000);
        links.startSpikeProgram(file, source, false);
        return;
    }
    const int robot = chosenRobotId();
    QString blockFile;
    bool flowchart = false;
    // An empty sourcePath means the program came from the project and not from a code tab. Only
    // then can it be the Python of a flowchart, and only then is a block file looked up.
    if (sourcePath.isEmpty()) {
        flowchart = project.programKinds.value(robot) == VisualKind::Diagram;
        blockFile = project.blockFiles.value(robot);
    }
    // A flowchart's name on the controller is derived from its block file, other programs keep
    // their file's name. The name is checked before a request is made, so a refused one costs no
    // transfer.
    const QString target =
        flowchart ? fieldRules::pythonProgramFileName(project, blockFile) : QFileInfo(file).fileName();
    const QString nameError = QueltaConnection::checkProgramName(target, false);
    if (!nameError.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Файл для загрузки"), nameError);
        return;
    }
    window.showStatusMessage(Localization::tr("Загрузка «%1» на контроллер…").arg(target), 6000);
    QueltaUploadRequest request;
    // For a flowchart the request names the block file as its path while the source is still the
    // Python text. Without a block file it falls back to the Python file.
    request.path = flowchart && !blockFile.isEmpty() ? blockFile : file;
    request.source = source;
    request.controller = controller;
    request.fileName = target;
    links.holdQueltaUpload(request);
}

// The Quelta link's one request at a time.
bool CodeWorkspace::queltaLinkBusy() const
{
    // A connection that does not exist yet counts as free.
    const QueltaConnection *link = deviceLinks().queltaConnection();
    return link && link->isBusy();
}

// Builds for the brick in a strict order: refuse while something else is going on, find the file,
// save, then try the shorter ways before the toolchain. BASIC may end as bytecode and C++ may be
// taken by buildEv3Cpp(). What neither handles goes to startEv3Build().
void CodeWorkspace::ev3Route(bool upload, const QString &controller, const QString &sourcePath)
{
    // While the toolchain setup is open, the command brings that dialog to the front and starts no
    // build behind it.
    if (codeState.toolchainSetupDialog && codeState.toolchainSetupDialog->isVisible()) {
        codeState.toolchainSetupDialog->raise();
        codeState.toolchainSetupDialog->activateWindow();
        return;
    }
    if (window.isBusy() || (shell.buildManager && shell.buildManager->isBusy()))
        return;
    QString file = routeProgramFile(sourcePath);
    // isFile() also turns away folders and paths whose file has gone, before anything is saved.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        shell.prompts->information(frame, QStringLiteral("EV3"), Localization::tr("Открой проект с программой."));
        return;
    }
    // The compilers read from disk, so a failed or cancelled save ends the command. Going on would
    // build older text than the editor shows.
    if (!saveBeforeEv3Route())
        return;
    // A program without a project folder is built beside itself: "/p/line.cpp" gives
    // "/p/.build/brick".
    const QString base = project.projectFolder.isEmpty() ? QFileInfo(file).absolutePath() : project.projectFolder;
    const QString buildFolder = QDir(base).filePath(QStringLiteral(".build/brick"));
    // completeBaseName() drops only the last suffix: "Robot.v2.kelvaris" gives "Robot.v2". The
    // project file's name wins over the program's.
    const QString baseName =
        QFileInfo(project.projectFilePath.isEmpty() ? file : project.projectFilePath).completeBaseName();
    const int robot = chosenRobotId();
    QStringList extra;
    const bool basic = isBasicSource(file);
    QJsonObject basicPorts;
    if (basic) {
        // True means the BASIC program is dealt with, built or failed. On false the call has
        // replaced file with the translated source and filled basicPorts, so the toolchain build
        // below goes on with both.
        if (compileEv3Basic(upload, file, buildFolder, baseName, basicPorts))
            return;
    } else {
        extra = robotBuildSources(robot);
        // buildEv3Cpp() does real work, so it stands last in the condition and runs only for an
        // EV3 program with no extra sources and no assets. If it returns false, the toolchain
        // build takes over.
        if (controllerOf(controller) == Controller::Ev3 && extra.isEmpty() && project.assetFiles.isEmpty()
            && building().buildEv3Cpp(file, baseName, robot, upload))
            return;
    }
    startEv3Build(upload, file, buildFolder, robot, extra, basic ? &basicPorts : nullptr);
}

// Saves what the build will read and removes old error marks. False means a save did not succeed
// and the build must not start.
bool CodeWorkspace::saveBeforeEv3Route()
{
    if (!saveAllProgramsOfProject())
        return false;
    // A project kept as a single .kelvaris file has to be written as well. Folder projects skip
    // this, and the suffix is compared without regard to case.
    if (!project.folderProject && project.projectFilePath.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive)
        && !saveProjectAt(project.projectFilePath))
        return false;
    // All editors under the frame are cleared, not only the current one, because the last error
    // may have been marked in another file's tab.
    for (CodeEditor *editor : frame->findChildren<CodeEditor *>())
        editor->clearDiagnostics();
    return true;
}

// Returns true when there is nothing left for the caller to build, which includes a failed
// compile. Returns false when C++ was produced, with file and ports changed to match it.
bool CodeWorkspace::compileEv3Basic(bool upload, QString &file, const QString &buildFolder, const QString &baseName,
                                    QJsonObject &ports)
{
    // Bytecode when it can, else the C++ the translator wrote goes the native way.
    QJsonObject configuration = robotDeviceConfiguration(fieldRules::robotForProgram(fieldView(), file));
    // If the robot found for this file has no device configuration, the profile of the current
    // tab's program stands in for it.
    if (configuration.isEmpty())
        configuration = fieldRules::robotProfileForProgram(
            fieldView(), shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr);
    QString log;
    // The setting turns bytecode off. If it is absent, toBool() gives false, so bytecode is on by
    // default.
    const bool bytecode = !QSettings().value(QStringLiteral("compiler/advancedCustom")).toBool();
    const EV3BasicCompiler::Result result = EV3BasicCompiler::compile(file, buildFolder, configuration, bytecode, &log);
    if (!result.bytecode.isEmpty()) {
        // The image takes the program's name while the upload below takes the project's:
        // "line.bas" in "Robot.kelvaris" is saved as "line.rbf" and sent as "Robot".
        const QString image = QDir(buildFolder).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".rbf"));
        // The image is saved before it is sent, and a failed save also skips the upload. True is
        // returned either way, so a bytecode program is not built a second time as C++.
        if (building().saveEv3Program(result.bytecode, image)) {
            window.setStatusText(Localization::tr("Программа для EV3 собрана"));
            if (upload)
                building().uploadEv3Vm(result.bytecode, baseName);
        }
        return true;
    }
    // Neither bytecode nor a program path means the translation failed. The log is shown only
    // here.
    if (result.programPath.isEmpty()) {
        appendOutput(log);
        window.setStatusText(Localization::tr("Ошибка BASIC"));
        return true;
    }
    file = result.programPath;
    ports = result.configuration;
    return false;
}

// Hands the job to the build manager and returns. The result comes back through onBuildFinished(),
// which reads the upload flag set here.
void CodeWorkspace::startEv3Build(bool upload, const QString &file, const QString &buildFolder, int robot,
                                  const QStringList &extra, const QJsonObject *basicPorts)
{
    shell.buildManager->setExtraSources(extra);
    // prepareBuildManager() sets the robot's own device configuration, so the ports from the BASIC
    // translation must be set after it. In the other order they would be overwritten.
    prepareBuildManager(robot);
    if (basicPorts)
        shell.buildManager->setDeviceConfiguration(*basicPorts);
    // Set before build(), so the finished handler finds the right wish however soon the result
    // comes. A plain Compile writes false and so clears an earlier wish.
    codeState.uploadAfterBuild = upload;
    // Both commands are switched off before the build starts, and updateCodeActions() settles
    // their state once build() has returned. An action missing from the registry is skipped.
    for (const char *id : {"code.compile", "code.upload"}) {
        if (QAction *action = shell.actionRegistry.action(QString::fromLatin1(id)))
            action->setEnabled(false);
    }
    window.setStatusText(Localization::tr("Компиляция программы для EV3"));
    shell.buildManager->build(file, buildFolder, BuildManager::Brick);
    updateCodeActions();
}

// Makes sure the file on disk holds the text to be sent, then reads it back into source. On
// success path may name a copy chosen in the recovery prompt. On false the upload must stop.
bool CodeWorkspace::prepareUploadFile(QString *path, QString *source)
{
    CodeEditor *editor = currentCodeEditor();
    // Both sides go through the same path function, so two spellings of one file can match. The
    // empty test keeps a missing path from matching an editor that has none.
    const QString wanted = canonicalOrAbsolutePath(*path);
    const bool openHere =
        editor && !wanted.isEmpty() && wanted == canonicalOrAbsolutePath(editor->property("path").toString());
    if (openHere) {
        QString headerError;
        // The headers are updated before the isModified() test, so a change this makes to the text
        // is still written out. The upload ends if the update fails.
        if (!updateEditorDeviceHeaders(true, QFileInfo(*path).absoluteFilePath()))
            return false;
        // An unmodified editor is also written when its file is gone from disk, since the read
        // below would fail without it.
        if (editor->isModified() || !QFileInfo(*path).isFile()) {
            // Looks for another tab with the same file, unsaved changes and different text.
            // Writing this tab's version would settle silently which edits win, so the user may
            // save a copy or cancel.
            for (CodeEditor *other : frame->findChildren<CodeEditor *>()) {
                if (other == editor || !other->isModified()
                    || canonicalOrAbsolutePath(other->property("path").toString()) != wanted
                    || other->sourceText() == editor->sourceText())
                    continue;
                if (!offerUploadRecovery(
                        path, true,
                        Localization::tr("У этого файла есть разные несохранённые изменения в открытых вкладках.")))
                    return false;
                // One conflicting tab is enough for the question, so the user is not asked again
                // for a third one.
                break;
            }
            // wanted still holds the original file. If the recovery moved path to a copy, this
            // test fails and the original stays as it was on disk.
            if (canonicalOrAbsolutePath(*path) == wanted) {
                QString reason;
                if (writeFileInProject(project.projectFolder, *path, editor->sourceText().toUtf8(), &reason, false)) {
                    // The saved mark comes only after a successful write. After a failed one the
                    // editor stays modified, and the user is offered a copy.
                    editor->markSaved();
                    window.setEditorTabTitle(editor, QFileInfo(*path).fileName());
                } else {
                    if (!offerUploadRecovery(path, true, reason))
                        return false;
                }
            }
        }
    } else if (!saveAllProgramsOfProject()) {
        // The file is not in the current editor, so the open programs are saved to bring the one
        // on disk up to date.
        return false;
    }
    // Two tries: if the first open fails, the user may save a copy, and the second try opens
    // whatever path names then. A second failure ends with a warning and no further offer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile in(*path);
        QString openError;
        if (openRegularFile(in, *path, &openError)) {
            *source = QString::fromUtf8(in.readAll());
            return true;
        }
        if (attempt == 1) {
            shell.prompts->warning(frame, Localization::tr("Файл для загрузки"),
                                   QDir::toNativeSeparators(*path) + QLatin1Char('\n') + openError);
            return false;
        }
        if (!offerUploadRecovery(path, openHere, openError))
            return false;
    }
    return false;
}

// Explains why the file could not be prepared and, where possible, offers to save a copy. True
// means that the copy was saved.
bool CodeWorkspace::offerUploadRecovery(QString *path, bool openHere, const QString &reason)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Warning;
    request.title = Localization::tr("Файл для загрузки");
    request.text =
        Localization::tr("Не удалось подготовить файл:\n%1\n\n%2").arg(QDir::toNativeSeparators(*path), reason);
    request.objectName = QStringLiteral("pythonUploadRecovery");
    request.plainText = true;
    request.choices = {Localization::tr("Отмена")};
    request.choiceNames = {QString()};
    // The copy is made from the current tab, so the choice appears only when that tab holds the
    // file. Otherwise the prompt has just Cancel, and index 1, tested below, is not on offer.
    if (openHere) {
        request.choices.append(Localization::tr("Сохранить копию для загрузки…"));
        request.choiceNames.append(QStringLiteral("savePythonUploadCopy"));
    }
    request.defaultIndex = 0;
    if (shell.prompts->choose(frame, request) != 1)
        return false;
    // path is passed on so that the caller goes on with the place where the copy was saved.
    return saveProgramTab(shell.editorTabs->currentWidget(), true, false, path);
}

// ---- Build output and results ----

void CodeWorkspace::resolveBuildDiagnostic(const QString &output)
{
    // The text is shown whether or not it holds an error, and only then searched for the first
    // one.
    appendOutput(output);
    const BuildError error = parseFirstBuildError(output);
    if (!error.found)
        return;
    // Only the file name is compared, not the folder, because the compiler may name the file by
    // another path. An error in "/p/src/main.cpp" marks the first tab whose file is called
    // "main.cpp".
    const QString name = QFileInfo(error.file).fileName();
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i));
        if (!editor || QFileInfo(editor->property("path").toString()).fileName() != name)
            continue;
        window.showEditorTab(editor);
        window.showWorkspaceTab(codeTab);
        editor->setDiagnostic(error.line, error.message);
        return;
    }
}

// The EV3 builds of Compile and Upload; the 2D run's desktop builds have
// their own handler (the run's build queue).
void CodeWorkspace::onBuildFinished(bool ok, const QString &resultFile, int target)
{
    if (target != BuildManager::Brick)
        return;
    // A failed build clears all three pending values. If one stayed, the next build could be sent
    // without being asked for, or under the wrong name.
    if (!ok) {
        codeState.pendingLauncherProject.clear();
        codeState.pendingUploadName.clear();
        codeState.uploadAfterBuild = false;
        // With the setup dialog open the status points to the setup, as the build cannot succeed
        // until the compiler is there.
        const bool setup = codeState.toolchainSetupDialog && codeState.toolchainSetupDialog->isVisible();
        window.setStatusText(setup ? Localization::tr("Настрой компилятор для EV3")
                                   : Localization::tr("Ошибка сборки"));
        updateCodeActions();
        return;
    }
    updateCodeActions();
    appendOutput(Localization::tr("Сборка завершена: ") + resultFile + QLatin1Char('\n'));
    codeState.lastToolchainReason.clear();
    codeState.lastEv3Artifact = resultFile;
    window.setStatusText(Localization::tr("Программа для EV3 собрана"));
    // Each value is read and reset in one step, before the early returns below, so none of them
    // carries over into the next build.
    const bool wanted = std::exchange(codeState.uploadAfterBuild, false);
    const QString launcher = std::exchange(codeState.pendingLauncherProject, QString());
    const QString uploadName = std::exchange(codeState.pendingUploadName, QString());
    // A pending launcher project gets its own image, "program.rbf", beside the build result. If it
    // cannot be saved, the command ends here and nothing is uploaded.
    if (!launcher.isEmpty()) {
        const QString image = QFileInfo(resultFile).absoluteDir().filePath(QStringLiteral("program.rbf"));
        if (!building().saveEv3Program(EV3Connection::brickProjectFolder(launcher), image))
            return;
    }
    if (!wanted) {
        appendOutput(Localization::tr("Проверка завершена. Программа собрана без загрузки на EV3.\n"));
        return;
    }
    // The name is looked for in order: the pending upload name, the launcher project, then the
    // project file or entry program. With nothing pending and "/p/Robot.kelvaris" open, it is
    // "Robot".
    QString name = uploadName;
    if (name.isEmpty())
        name = launcher;
    if (name.isEmpty())
        name = QFileInfo(project.projectFilePath.isEmpty() ? project.entryProgramPath : project.projectFilePath)
                   .completeBaseName();
    if (name.isEmpty()) // a loose program: its own name, never an empty brick project
        name = QFileInfo(currentProgramPath()).completeBaseName();
    // The link may call this back after the handler has returned, so the file and the name are
    // captured by value.
    deviceLinks().continueWithEv3([this, resultFile, name] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool sent = uploadToEv3(resultFile, name);
        QApplication::restoreOverrideCursor();
        if (sent)
            window.setStatusText(Localization::tr("Программа загружена на EV3"));
    });
}

// ---- EV3 link ----

void CodeWorkspace::runOnDevice()
{
    // SPIKE projects are tested first, then Quelta, and the rest is taken as EV3. stopOnDevice()
    // keeps the same order, so Start and Stop reach the same link.
    if (deviceLinks().isSpikeProject()) {
        deviceLinks().playSpikeProgram();
        return;
    }
    if (fieldRules::currentPlatform(fieldView()) == RobotPlatform::Quelta) {
        deviceLinks().runQueltaProgram();
        return;
    }
    Ev3Link *link = deviceLinks().ev3LinkObject();
    // On the EV3, Start runs the last program the link knows of. Without a connection or such a
    // program the user is told to upload first.
    if (link->isConnected() && !link->lastProgramPath().isEmpty()) {
        if (link->runProgram(link->lastProgramPath()))
            appendOutput(Localization::tr("Команда запуска отправлена"));
        else
            window.showStatusMessage(link->lastError(), 6500);
        return;
    }
    window.showStatusMessage(Localization::tr("Сначала загрузи программу на робота."), 6000);
}

void CodeWorkspace::stopOnDevice()
{
    if (deviceLinks().isSpikeProject()) {
        deviceLinks().stopSpikeProgram();
        return;
    }
    if (fieldRules::currentPlatform(fieldView()) == RobotPlatform::Quelta) {
        deviceLinks().stopQueltaProgram();
        return;
    }
    deviceLinks().ev3LinkObject()->stopProgram();
}

// ---- Build sources and the EV3 upload ----

QStringList CodeWorkspace::robotBuildSources(int robotId) const
{
    // A negative id stands for the active robot and must be replaced before the lookups by id
    // below.
    if (robotId < 0)
        robotId = project.activeRobotId;
    ExtraSourceInputs in;
    in.root = project.sourceRoots.value(robotId);
    // The root falls back from the robot's own folder to the project folder, then to the folder of
    // the robot's program. It stays empty if all three are missing.
    if (in.root.isEmpty())
        in.root = project.projectFolder;
    if (in.root.isEmpty() && !project.programPaths.value(robotId).isEmpty())
        in.root = QFileInfo(project.programPaths.value(robotId)).absolutePath();
    in.scopeFolders = project.sourceScopeFolders;
    // The roots of the other robots join the scope folders too, and the contains() test keeps out
    // duplicates.
    for (const QString &root : project.sourceRoots) {
        if (!in.scopeFolders.contains(root))
            in.scopeFolders.append(root);
    }
    in.projectFiles = project.projectFiles;
    // The list gathers the entry program, the robots' programs and, with a run state, the programs
    // of its modes. The same path may appear more than once.
    in.programs.append(project.entryProgramPath);
    in.programs.append(project.programPaths.values());
    if (const RunState *run = runState()) {
        for (const QMap<int, QString> &mode : run->programSets)
            in.programs.append(mode.values());
    }
    return robotExtraSources(in);
}

QJsonObject CodeWorkspace::robotDeviceConfiguration(int robotId) const
{
    // The studio:: prefix is needed: the member of the same name hides the free function inside
    // this class.
    return studio::robotDeviceConfiguration(shell.world->robot(robotId), project.blockDocuments.value(robotId));
}

// Replaces the configuration and assets of the build before, so it must run ahead of each brick
// build. Assets are listed relative to the robot's source root, or to the project folder if it has
// none.
void CodeWorkspace::prepareBuildManager(int robotId)
{
    shell.buildManager->setDeviceConfiguration(robotDeviceConfiguration(robotId));
    QString root = project.sourceRoots.value(robotId);
    if (root.isEmpty())
        root = project.projectFolder;
    shell.buildManager->setAssets(root, relativeAssetList(root, project.projectFolder, project.assetFiles));
}

// Must be called before the build finishes: onBuildFinished() takes both values once and resets
// them. startEv3Build() sets the upload flag again from its own argument.
void CodeWorkspace::setPendingUpload(const QString &name, bool upload)
{
    codeState.pendingUploadName = name;
    codeState.uploadAfterBuild = upload;
}

void CodeWorkspace::setPendingLauncherProject(const QString &name)
{
    codeState.pendingLauncherProject = name;
}

// Leaves a pending launcher project in place. Only the finished handler clears that one.
void CodeWorkspace::dropPendingUpload()
{
    codeState.uploadAfterBuild = false;
    codeState.pendingUploadName.clear();
}

// Gathers the device settings and assets in a deploy folder if the build has not done so, then
// sends the program with them. On false the user has already been told why.
bool CodeWorkspace::uploadToEv3(const QString &programFile, const QString &programName)
{
    QString deploy = QFileInfo(programFile).absolutePath();
    QString error;
    // A studio-config.txt beside the program shows that its folder is already laid out for the
    // brick, so it is used as it is.
    if (!QFileInfo(QDir(deploy).filePath(QStringLiteral("studio-config.txt"))).isFile()) {
        // A program without a project folder gets its deploy folder inside a private one, and an
        // error there skips the preparation.
        QString base = project.projectFolder;
        if (base.isEmpty() && !privateUploadFolder(&base, &error))
            base.clear();
        if (error.isEmpty()) {
            deploy = QDir(base).filePath(QStringLiteral(".build/deploy"));
            QDir().mkpath(deploy);
            const int robot = chosenRobotId();
            // The settings are written first, and the assets follow only if that worked. Either
            // failure leaves its text in error for the one check below.
            if (writeDeviceSettings(shell.world->robot(robot),
                                    QDir(deploy).filePath(QStringLiteral("studio-config.txt")), &error)) {
                QString root = project.sourceRoots.value(robot);
                if (root.isEmpty())
                    root = project.projectFolder;
                prepareBuildAssets(
                    root, relativeAssetList(root, project.projectFolder, project.assetFiles), deploy, &error,
                    [](const QByteArray &sound, QString *why) { return DesktopSound::decodeToWav(sound, 100, why); });
            }
        }
    }
    if (!error.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Ресурсы EV3"), error);
        return false;
    }
    Ev3Link *link = deviceLinks().ev3LinkObject();
    // The list of assets is read from the same folder that was prepared or found above, so the
    // program and its files go up together.
    if (!link->uploadNative(programFile, programName, readBuildAssetList(deploy))) {
        shell.prompts->warning(frame, QStringLiteral("EV3"), link->lastError());
        return false;
    }
    appendOutput(Localization::tr("Программа загружена на EV3"));
    window.showProgramUploadedToast();
    deviceLinks().updateConnectionControls();
    return true;
}

// ---- Project resources ----

void CodeWorkspace::addProjectResources()
{
    const int robot = chosenRobotId();
    QString folder = project.sourceRoots.value(robot);
    if (folder.isEmpty())
        folder = project.projectFolder;
    if (folder.isEmpty()) {
        shell.prompts->information(frame, Localization::tr("Ресурсы"),
                                   Localization::tr("Сначала создай или открой проект."));
        return;
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::OpenFiles;
    request.title = Localization::tr("Добавить ресурсы проекта");
    request.directory = folder;
    request.filter = Localization::tr("Все файлы (*);;Изображения (*.png *.bmp *.jpg);;Звук (*.wav *.rsf)");
    const QStringList chosen = shell.prompts->openFileNames(frame, request);
    // A cancelled dialog gives an empty list. The loop is then skipped, and only the two signals
    // after it are sent.
    for (const QString &file : chosen) {
        const QFileInfo source(file);
        // The file goes straight into "assets" without its source folders: "/music/old/beep.wav"
        // becomes "assets/beep.wav".
        const QString target =
            QDir(QFileInfo(folder).absoluteFilePath()).filePath(QStringLiteral("assets/") + source.fileName());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A file picked from the assets folder itself is already in place. It is not copied, only
        // listed.
        if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
            // An existing file is not overwritten. The warning skips this file alone, and the
            // other chosen ones are still handled.
            if (QFileInfo::exists(target)) {
                shell.prompts->warning(frame, Localization::tr("Ресурсы"),
                                       Localization::tr("Файл уже есть: ") + QStringLiteral("assets/")
                                           + source.fileName());
                continue;
            }
            QString why;
            if (!copyFileInside(QFileInfo(folder).absoluteFilePath(), file, target, &why)) {
                shell.prompts->warning(frame, Localization::tr("Ресурсы"),
                                       Localization::tr("Не удалось скопировать ") + file + QLatin1Char('\n') + why);
                continue;
            }
        }
        // Reached only when the file is in place, so a skipped or failed copy is not listed and
        // does not mark the project as changed.
        const QString absolute = QFileInfo(target).absoluteFilePath();
        emit assetListingRequested(absolute);
        emit projectModificationRequested();
    }
    // Sent once, after the whole batch, so the capture and the refresh see all the added files
    // together.
    emit folderWorkspaceCaptureRequested();
    emit filesRefreshRequested();
}

} // namespace studio
