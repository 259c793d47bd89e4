// Code commands of the main window: Compile (F7) and Upload (F6) with their
// routes, the build results and the first compiler error, Start and Stop on
// the device, the EV3 link's state, build sources and the EV3 upload.
#include "projects/ProjectFiles.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/EV3Connection.h"
#include "connections/PythonRunner.h"
#include "connections/QueltaConnection.h"

#include "builds/BuildManager.h"
#include "builds/SourceServices.h"
#include "devices/SensorModes.h"
#include "projects/BuildAssets.h"
#include "simulation/DesktopSound.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/PythonInterpreter.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "web/BlocksEditor.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/PrivateFolder.h"
#include "mainwindow/RecentFiles.h"
#include "projects/BundlePaths.h"
#include "translators/EV3BasicCompiler.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"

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

// Carries out Compile, Upload, Start and Stop. upload and compile collect the window's state in
// CodeRouteInputs, let a route function choose a step and run it; text programs go through
// buildAndUpload, which chooses by controller and language. EV3 builds end later in
// onBuildFinished, which uses the upload flag and names left by the request to decide whether to
// send the result. Python programs are checked and handed to a device link without a build. The
// lower part gathers sources, settings and assets for the build manager and the EV3 upload.
const char *mismatchText =
    "Программа предназначена для другого контроллера. Назначь совместимую программу. Исходная программа сохранена.";


} // namespace

// ---- Wiring ----

void MainWindow::connectCodeCommands()
{
    // The 2D run's desktop builds report through the run's own handlers.
    connect(buildManager, &BuildManager::output, this, [this](const QString &text) {
        // Output of a 2D run's desktop build is neither shown nor searched for errors here, so it
        // does not appear twice or move the user to another tab.
        if (!runState().desktopBuildFor2D)
            resolveBuildDiagnostic(text);
    });
    // onBuildFinished takes the target as an int, so the lambda converts the enum.
    connect(buildManager, &BuildManager::finished, this,
            [this](bool ok, const QString &file, BuildManager::Target target) { onBuildFinished(ok, file, int(target)); });
    connect(buildManager, &BuildManager::brickToolchainSetupRequired, this, &MainWindow::showBrickToolchainSetup);
    connect(buildManager, &BuildManager::installationIncomplete, this, &MainWindow::showInstallationIncomplete);
    connect(startButton, &QToolButton::clicked, this, &MainWindow::runOnDevice);
    connect(stopButton, &QToolButton::clicked, this, &MainWindow::stopOnDevice);
    connect(uploadButton, &QToolButton::clicked, this, &MainWindow::upload);
}

// The robot chosen in the picker wins over the active one. A combo box with nothing selected has
// index -1, and then, as without a picker, the active robot is used.
int MainWindow::chosenRobotId() const
{
    if (runState().robotPicker && runState().robotPicker->currentIndex() >= 0)
        return runState().robotPicker->currentData().toInt();
    return activeRobotId;
}

void MainWindow::reportProgramMismatch()
{
    appendOutput(Localization::tr(mismatchText));
}

// ---- Compile and Upload ----

void MainWindow::fillCodeRouteInputs(CodeRouteInputs *in)
{
    // The tab is null when there is no tab widget or no open tab, and the profile is then looked
    // up without one.
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    const QJsonObject profile = robotProfileForProgram(tab);
    const QString controller = profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    in->vexRobot = isVexRobot(profile);
    in->queltaNativeBlocks = currentQueltaNativeBlocksEditor() != nullptr;
    in->visualUploadLanguage = visualUploadLanguage();
    in->qlNativeProgram = isQlNativeProgram(controller, currentCodeLanguage());
    in->ev3Blocks = currentEv3BlocksEditor() != nullptr;
    in->ev3VisualUploadLanguage = ev3VisualUploadLanguage();
    in->queltaBlocks = currentQueltaBlocksEditor() != nullptr;
    QWidget *page = ShellState::centralStack->currentWidget();
    // The circuit page is recognised by its object name, so renaming the widget would change the
    // route without any build error.
    in->circuitPageCurrent = page && page->objectName() == QLatin1String("circuitWorkspace");
    in->diagramEditorOn3DTab = currentDiagramEditor() != nullptr && isController3DTabActive();
    in->visualEditorActive = isVisualEditorActive();
    in->programLanguage = programLanguage;
    in->hasBlockFile = blockFiles.contains(activeRobotId);
    in->handlingBlocksRequest = handlingBlocksRequest;
    // These three are callbacks because their work can be costly or visible: prepareFieldPrograms
    // may compile for seconds and show a warning. The route calls them only if it gets that far.
    in->requireDiagramRobot = [this] { return requireDiagramRobot(); };
    in->programMatches = [this] { return robotProgramMatches(activeRobotId, programPaths.value(activeRobotId)); };
    in->prepareFieldPrograms = [this] { return prepareFieldPrograms(); };
}

// The decision is made in uploadRoute and the action here, so a new step needs a case both here
// and in compile.
void MainWindow::upload()
{
    CodeRouteInputs in;
    fillCodeRouteInputs(&in);
    switch (uploadRoute(in)) {
    case CodeStep::VexBuild:
        buildVexProgram(true);
        break;
    case CodeStep::T2CBlocks:
        buildT2C(true, currentQueltaNativeBlocksEditor());
        break;
    case CodeStep::T2C:
        buildT2C(true, nullptr);
        break;
    case CodeStep::Ev3Visual:
        buildEv3Visual(currentEv3BlocksEditor());
        break;
    case CodeStep::QueltaBlocks:
        // true converts to mode 1, which asks for an upload; compile passes false, which becomes
        // 0.
        deviceLinks().uploadQueltaProgram(currentQueltaBlocksEditor(), true, QString());
        break;
    case CodeStep::Mismatch:
        reportProgramMismatch();
        break;
    case CodeStep::AskPage:
        requestBlocksProgram(false);
        break;
    case CodeStep::Driver:
        buildAndUpload(true);
        break;
    // DiagramCompile belongs to the compile route; the other two mean there is nothing more to do.
    // Listing them keeps the switch complete without a default.
    case CodeStep::DiagramCompile:
    case CodeStep::Nothing:
    case CodeStep::Stop:
        break;
    }
}

// Follows upload step by step, with false in place of true where a builder serves both commands.
void MainWindow::compile()
{
    CodeRouteInputs in;
    fillCodeRouteInputs(&in);
    switch (compileRoute(in)) {
    case CodeStep::VexBuild:
        buildVexProgram(false);
        break;
    case CodeStep::T2CBlocks:
        buildT2C(false, currentQueltaNativeBlocksEditor());
        break;
    case CodeStep::T2C:
        buildT2C(false, nullptr);
        break;
    case CodeStep::QueltaBlocks:
        deviceLinks().uploadQueltaProgram(currentQueltaBlocksEditor(), false, QString());
        break;
    case CodeStep::DiagramCompile:
        requestDiagramCompile(currentDiagramEditor());
        break;
    case CodeStep::Mismatch:
        reportProgramMismatch();
        break;
    case CodeStep::AskPage:
        // Set before the page is asked, so the action is already recorded when the page answers
        // through its signal.
        runState().pendingAction = QStringLiteral("compile");
        requestBlocksProgram(true);
        break;
    case CodeStep::Driver:
        buildAndUpload(false);
        break;
    // Ev3Visual has no compile-only form here, so it does nothing, like the two steps after it.
    case CodeStep::Ev3Visual:
    case CodeStep::Nothing:
    case CodeStep::Stop:
        break;
    }
}

// The page-wide blocks editor answers through its compileRequested and
// uploadRequested signals (the web pages' handlers).
void MainWindow::requestBlocksProgram(bool compileOnly)
{
    // Without an editor no answer will come, so the pending action is cleared; otherwise it would
    // wait and attach itself to a later request.
    if (!visualEditor) {
        runState().pendingAction.clear();
        return;
    }
    if (compileOnly)
        visualEditor->requestCompile();
    else
        visualEditor->requestUpload();
}

void MainWindow::requestDiagramCompile(BlocksEditor *editor)
{
    // The caller passes whatever currentDiagramEditor returned, which may be null.
    if (editor)
        editor->requestCompile();
}

// Entry for programs built from source text. It checks that the controller's component is
// installed, finds the source file and hands over to the route for the controller and language.
void MainWindow::buildAndUpload(bool upload)
{
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    const QJsonObject profile = robotProfileForProgram(tab);
    const QString controller = profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    const unsigned component = componentForController(controller);
    // A component of zero means the controller needs no separate installation, so the check is
    // skipped.
    if (component && !isComponentInstalled(component, installationDirectory())) {
        prompts->information(this, Localization::tr("Программа робота"), componentInstallHint(component));
        return;
    }
    QString sourcePath = editorProgramPath();
    // A block or flowchart file is not source text. The empty path tells the routes below to take
    // the robot's generated program instead.
    if (!visualProgramKindForPath(sourcePath).isEmpty())
        sourcePath.clear();
    const QString language = currentCodeLanguage();
    // The program match is passed as a callback, so the route decides whether it has to be checked
    // at all.
    switch (driverRoute(controller, language, upload,
                        [this] { return robotProgramMatches(activeRobotId, programPaths.value(activeRobotId)); })) {
    case DriverStep::T2C:
        buildT2C(upload, nullptr);
        break;
    case DriverStep::InoRefused:
        appendOutput(Localization::tr("Для загрузки на плату открой Arduino — схемы или Arduino IDE."));
        break;
    case DriverStep::InoBuild2D:
        run2D().buildFor2D();
        break;
    case DriverStep::Mismatch:
        reportProgramMismatch();
        break;
    case DriverStep::Ev3Python:
        // A second command during a running build is dropped without a message.
        if (!isBusy())
            buildEv3Python(sourcePath, upload);
        break;
    case DriverStep::PythonRoute:
        pythonRoute(upload, controller, sourcePath);
        break;
    case DriverStep::Nxc:
        buildNxcFor2D(upload);
        break;
    case DriverStep::Ev3Route:
        ev3Route(upload, controller, sourcePath);
        break;
    }
}

// An open text program comes first, then the chosen robot's program, then the entry program. With
// an empty sourcePath and robot 2 chosen, the result is programPaths[2], or entryProgramPath if
// robot 2 has none.
QString MainWindow::routeProgramFile(const QString &sourcePath) const
{
    if (!sourcePath.isEmpty())
        return sourcePath;
    const QString robotProgram = programPaths.value(chosenRobotId());
    return robotProgram.isEmpty() ? entryProgramPath : robotProgram;
}

// Compile and upload share the syntax check, and they differ in where the text comes from and in
// what follows. An upload ends either in the Spike link or as a pending request for the connection
// dialog.
void MainWindow::pythonRoute(bool upload, const QString &controller, const QString &sourcePath)
{
    DeviceLinks &links = deviceLinks();
    // Refused before anything is saved or checked, because that link handles one request at a
    // time. Spike projects use another link and are not held up.
    if (upload && !links.isSpikeProject()
        && (links.state().queltaDialogOpen || links.state().pendingQueltaUpload.isPending() || queltaLinkBusy())) {
        showStatusMessage(Localization::tr("Дождись завершения текущей команды Quelta."), 4000);
        return;
    }
    QString file = routeProgramFile(sourcePath);
    QString source;
    if (upload) {
        // file may change here when the user saves a copy, so the target name below is taken from
        // it only afterwards.
        if (!prepareUploadFile(&file, &source))
            return;
    } else {
        // The check reads the file from disk, so edits in open tabs have to be saved first.
        if (!saveAllPrograms())
            return;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            prompts->warning(this, QStringLiteral("Python"), in.errorString());
            return;
        }
        source = QString::fromUtf8(in.readAll());
    }
    QString error;
    // Uploads are checked too, so a program with a syntax error is not sent to the controller.
    if (!pythonRunner->checkProgram(file, source, &error)) {
        prompts->warning(this, QStringLiteral("Python"),
                         error.isEmpty() ? Localization::tr("Не удалось проверить синтаксис Python.") : error);
        return;
    }
    // Compile ends here, since a Python program leaves no file to build.
    if (!upload) {
        appendOutput(Localization::tr("Python: синтаксис проверен."));
        statusLabel->setText(Localization::tr("Python: проверка завершена"));
        return;
    }
    if (links.isSpikeProject()) {
        showStatusMessage(Localization::tr("Загрузка «%1» на контроллер…").arg(QFileInfo(file).fileName()), 6000);
        links.startSpikeProgram(file, source, false);
        return;
    }
    const int robot = chosenRobotId();
    QString blockFile;
    bool flowchart = false;
    // Only a program taken from the robot, not from an open text file, can have been generated
    // from a flowchart.
    if (sourcePath.isEmpty()) {
        flowchart = programKinds.value(robot) == QLatin1String("diagram");
        blockFile = blockFiles.value(robot);
    }
    // A flowchart's upload name is derived from the flowchart file and not from the generated
    // Python file; other programs keep their own file name.
    const QString target = flowchart ? pythonProgramFileName(blockFile) : QFileInfo(file).fileName();
    // Checked before the dialog opens, so the user does not connect first and learn of a bad name
    // afterwards.
    const QString nameError = QueltaConnection::checkProgramName(target, false);
    if (!nameError.isEmpty()) {
        prompts->warning(this, Localization::tr("Файл для загрузки"), nameError);
        return;
    }
    showStatusMessage(Localization::tr("Загрузка «%1» на контроллер…").arg(target), 6000);
    QueltaUploadRequest request;
    // For a flowchart the path names the flowchart file, while source holds the generated Python
    // text.
    request.path = flowchart && !blockFile.isEmpty() ? blockFile : file;
    request.source = source;
    request.controller = controller;
    request.fileName = target;
    // Stored before the dialog opens, so the request is in place once a connection is made. While
    // it is pending, the test at the top refuses another upload.
    links.state().pendingQueltaUpload = request;
    links.showQueltaConnectionDialog(false);
}

// The Quelta link's one request at a time.
bool MainWindow::queltaLinkBusy() const
{
    // No connection object yet counts as not busy.
    const QueltaConnection *link = deviceLinks().state().queltaConnection;
    return link && link->isBusy();
}

// Ends in one of three ways: a BASIC program becomes bytecode at once, a plain C++ program is
// taken by buildEv3Cpp, and the rest goes to the build manager, which reports later through
// onBuildFinished. The checks and saves come first, because each of these reads files from disk.
void MainWindow::ev3Route(bool upload, const QString &controller, const QString &sourcePath)
{
    // Toolchain setup is still open, so the command brings its window to the front and starts no
    // build.
    if (toolchainSetupDialog && toolchainSetupDialog->isVisible()) {
        toolchainSetupDialog->raise();
        toolchainSetupDialog->activateWindow();
        return;
    }
    if (isBusy() || (buildManager && buildManager->isBusy()))
        return;
    QString file = routeProgramFile(sourcePath);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        prompts->information(this, QStringLiteral("EV3"), Localization::tr("Открой проект с программой."));
        return;
    }
    if (!saveAllPrograms())
        return;
    // A project kept in a single file is written as well, apart from its programs. The suffix test
    // ignores case.
    if (!folderProject && projectFilePath.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive)
        && !saveProject(projectFilePath))
        return;
    // Marks of the previous build go from all open editors, so an error shown later belongs to
    // this build.
    for (CodeEditor *editor : findChildren<CodeEditor *>())
        editor->clearDiagnostics();
    // For a loose program /work/line.v2.cpp the build folder is /work/.build/brick and the name is
    // line.v2, since completeBaseName drops only the last suffix. With a project open, its folder
    // and file name are used.
    const QString base = projectFolder.isEmpty() ? QFileInfo(file).absolutePath() : projectFolder;
    const QString buildFolder = QDir(base).filePath(QStringLiteral(".build/brick"));
    const QString baseName = QFileInfo(projectFilePath.isEmpty() ? file : projectFilePath).completeBaseName();
    const int robot = chosenRobotId();
    QStringList extra;
    const bool basic = isBasicSource(file);
    QJsonObject basicPorts;
    if (basic) {
        // Bytecode when it can, else the C++ the translator wrote goes the native way.
        QJsonObject configuration = robotDeviceConfiguration(robotForProgram(file));
        // The program may belong to no robot on the field; the profile for the current tab is then
        // used for the port settings.
        if (configuration.isEmpty())
            configuration = robotProfileForProgram(editorTabs ? editorTabs->currentWidget() : nullptr);
        QString log;
        // The advanced compiler setting turns bytecode off, so the translator's C++ is built by
        // the build manager instead.
        const bool bytecode = !QSettings().value(QStringLiteral("compiler/advancedCustom")).toBool();
        const EV3BasicCompiler::Result result =
            EV3BasicCompiler::compile(file, buildFolder, configuration, bytecode, &log);
        if (!result.bytecode.isEmpty()) {
            // For move.bas the image is move.rbf in the build folder. The upload sends the bytes
            // in memory, but only after the image was saved.
            const QString image =
                QDir(buildFolder).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".rbf"));
            if (saveEv3Program(result.bytecode, image)) {
                statusLabel->setText(Localization::tr("Программа для EV3 собрана"));
                if (upload)
                    uploadEv3Vm(result.bytecode, baseName);
            }
            return;
        }
        // Neither bytecode nor C++ means the translation failed, and the log is then shown as the
        // explanation.
        if (result.programPath.isEmpty()) {
            appendOutput(log);
            statusLabel->setText(Localization::tr("Ошибка BASIC"));
            return;
        }
        // From here the generated C++ is the program, and the port settings that came with it
        // replace the robot's.
        file = result.programPath;
        basicPorts = result.configuration;
    } else {
        extra = robotBuildSources(robot);
        // The direct build is tried only for a single source without assets. If it returns false,
        // the build manager takes the same file.
        if (controller == QLatin1String("EV3") && extra.isEmpty() && assetFiles.isEmpty()
            && buildEv3Cpp(file, baseName, robot, upload))
            return;
    }
    // Also called with an empty list, as for BASIC, so that sources set for an earlier build do
    // not join this one.
    buildManager->setExtraSources(extra);
    prepareBuildManager(robot);
    // Has to follow prepareBuildManager, which sets the robot's own configuration and would
    // overwrite this one.
    if (basic)
        buildManager->setDeviceConfiguration(basicPorts);
    // Set before the build starts, because onBuildFinished reads it when the result arrives.
    uploadAfterBuild = upload;
    // Both commands are disabled at once, so neither can be given again before their state is next
    // refreshed. An id without a registered action is skipped.
    for (const char *id : {"code.compile", "code.upload"}) {
        if (QAction *action = ShellState::actionRegistry.action(QString::fromLatin1(id)))
            action->setEnabled(false);
    }
    statusLabel->setText(Localization::tr("Компиляция программы для EV3"));
    buildManager->build(file, buildFolder, BuildManager::Brick);
    updateCodeActions();
}

// Makes sure the disk holds the text to be sent, then reads it into source. path is both input and
// output: if the user saves a copy, it names the copy. False means the user cancelled or a step
// failed, and the upload must stop.
bool MainWindow::prepareUploadFile(QString *path, QString *source)
{
    CodeEditor *editor = currentCodeEditor();
    // Canonical paths let the same file match when it is reached through a link or a differently
    // written path.
    const QString wanted = canonicalOrAbsolutePath(*path);
    const bool openHere = editor && !wanted.isEmpty()
        && wanted == canonicalOrAbsolutePath(editor->property("path").toString());
    if (openHere) {
        QString headerError;
        if (!updateEditorDeviceHeaders(true, QFileInfo(*path).absoluteFilePath()))
            return false;
        // An unmodified tab is written too if its file has disappeared from disk.
        if (editor->isModified() || !QFileInfo(*path).isFile()) {
            // The same file can be open in several tabs. Another tab is a conflict only if it has
            // unsaved changes and its text differs; two tabs with the same edits pass.
            for (CodeEditor *other : findChildren<CodeEditor *>()) {
                if (other == editor || !other->isModified()
                    || canonicalOrAbsolutePath(other->property("path").toString()) != wanted
                    || other->sourceText() == editor->sourceText())
                    continue;
                if (!offerUploadRecovery(path, true,
                                         Localization::tr("У этого файла есть разные несохранённые изменения в открытых вкладках.")))
                    return false;
                // One answer settles the conflict, so further tabs are not asked about.
                break;
            }
            // After a copy was saved, path points elsewhere. The original must then not be
            // overwritten with one of the conflicting versions.
            if (canonicalOrAbsolutePath(*path) == wanted) {
                QString reason;
                if (writeFileInProject(projectFolder, *path, editor->sourceText().toUtf8(), &reason, false)) {
                    editor->markSaved();
                    if (editorTabs->indexOf(editor) >= 0)
                        editorTabs->setTabText(editorTabs->indexOf(editor), QFileInfo(*path).fileName());
                } else {
                    if (!offerUploadRecovery(path, true, reason))
                        return false;
                }
            }
        }
    } else if (!saveAllPrograms()) {
        return false;
    }
    // Two attempts: if the first read fails, the user may save a copy and the second reads
    // whatever path now names. A second failure is reported and ends the upload.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile in(*path);
        if (in.open(QIODevice::ReadOnly)) {
            *source = QString::fromUtf8(in.readAll());
            return true;
        }
        if (attempt == 1) {
            prompts->warning(this, Localization::tr("Файл для загрузки"),
                             QDir::toNativeSeparators(*path) + QLatin1Char('\n') + in.errorString());
            return false;
        }
        if (!offerUploadRecovery(path, openHere, in.errorString()))
            return false;
    }
    return false;
}

// Explains the problem and, for the open tab, offers to save a copy. True means the copy was saved
// and path is passed on to receive its name.
bool MainWindow::offerUploadRecovery(QString *path, bool openHere, const QString &reason)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Warning;
    request.title = Localization::tr("Файл для загрузки");
    request.text = Localization::tr("Не удалось подготовить файл:\n%1\n\n%2").arg(QDir::toNativeSeparators(*path), reason);
    request.objectName = QStringLiteral("pythonUploadRecovery");
    // The path and the system's error text are shown literally, even if they contain characters
    // that look like markup.
    request.plainText = true;
    request.choices = {Localization::tr("Отмена")};
    request.choiceNames = {QString()};
    // A copy is made from the current tab, so it can be offered only when that tab holds the file.
    if (openHere) {
        request.choices.append(Localization::tr("Сохранить копию для загрузки…"));
        request.choiceNames.append(QStringLiteral("savePythonUploadCopy"));
    }
    request.defaultIndex = 0;
    // Choice 0 is cancel and 1 is the copy. Any other answer counts as cancel, also when the copy
    // was not offered.
    if (prompts->choose(this, request) != 1)
        return false;
    return saveProgramTab(editorTabs->currentWidget(), true, false, path);
}

// ---- Build output and results ----

void MainWindow::resolveBuildDiagnostic(const QString &output)
{
    // Shown before the search, so text without a recognisable error still reaches the user.
    appendOutput(output);
    const BuildError error = parseFirstBuildError(output);
    if (!error.found)
        return;
    // Only file names are compared, because the compiler may report a path that differs from the
    // tab's. The first tab with that name is brought forward and marked.
    const QString name = QFileInfo(error.file).fileName();
    for (int i = 0; i < editorTabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(editorTabs->widget(i));
        if (!editor || QFileInfo(editor->property("path").toString()).fileName() != name)
            continue;
        editorTabs->setCurrentIndex(i);
        ShellState::workspaceTabs->setCurrentIndex(CodeTab);
        editor->setDiagnostic(error.line, error.message);
        return;
    }
}

// The EV3 builds of Compile and Upload; the 2D run's desktop builds have
// their own handler (the run's build queue).
void MainWindow::onBuildFinished(bool ok, const QString &resultFile, int target)
{
    if (target != BuildManager::Brick)
        return;
    if (!ok) {
        // The wishes tied to the failed build are dropped, or the next successful build would
        // upload under an old name.
        pendingLauncherProject.clear();
        pendingUploadName.clear();
        uploadAfterBuild = false;
        const bool setup = toolchainSetupDialog && toolchainSetupDialog->isVisible();
        statusLabel->setText(setup ? Localization::tr("Настрой компилятор для EV3") : Localization::tr("Ошибка сборки"));
        updateCodeActions();
        return;
    }
    updateCodeActions();
    appendOutput(Localization::tr("Сборка завершена: ") + resultFile + QLatin1Char('\n'));
    lastToolchainReason.clear();
    lastEv3Artifact = resultFile;
    statusLabel->setText(Localization::tr("Программа для EV3 собрана"));
    // Each value is taken and reset in one step before the early returns below, so it serves this
    // build only.
    const bool wanted = std::exchange(uploadAfterBuild, false);
    const QString launcher = std::exchange(pendingLauncherProject, QString());
    const QString uploadName = std::exchange(pendingUploadName, QString());
    if (!launcher.isEmpty()) {
        // The launcher image is written beside the result as program.rbf. If it cannot be saved,
        // the upload is not started.
        const QString image = QFileInfo(resultFile).absoluteDir().filePath(QStringLiteral("program.rbf"));
        if (!saveEv3Program(EV3Connection::brickProjectFolder(launcher), image))
            return;
    }
    if (!wanted) {
        appendOutput(Localization::tr("Проверка завершена. Программа собрана без загрузки на EV3.\n"));
        return;
    }
    // The first non-empty name wins: upload name, launcher, project or entry program, then the
    // current program. With the first two empty and a project file named maze, the brick gets
    // maze.
    QString name = uploadName;
    if (name.isEmpty())
        name = launcher;
    if (name.isEmpty())
        name = QFileInfo(projectFilePath.isEmpty() ? entryProgramPath : projectFilePath).completeBaseName();
    if (name.isEmpty()) // a loose program: its own name, never an empty brick project
        name = QFileInfo(currentProgramPath()).completeBaseName();
    // The lambda copies the path and the name, so it can still use them if it runs after this
    // method has returned.
    ShellState::deviceLinksController->continueWithEv3([this, resultFile, name] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool sent = uploadToEv3(resultFile, name);
        QApplication::restoreOverrideCursor();
        if (sent)
            statusLabel->setText(Localization::tr("Программа загружена на EV3"));
    });
}

// Shared by the BASIC and launcher images. It shows its own error, so callers only have to stop on
// false.
bool MainWindow::saveEv3Program(const QByteArray &bytes, const QString &path)
{
    QString error;
    if (writeFileInProject(projectFolder, path, bytes, &error)) {
        appendOutput(Localization::tr("Программа для EV3 собрана"));
        return true;
    }
    statusLabel->setText(Localization::tr("Ошибка сохранения программы EV3"));
    prompts->warning(this, QStringLiteral("EV3"), error);
    return false;
}

// ---- EV3 link ----

void MainWindow::runOnDevice()
{
    // The project type is tested before the platform, and the EV3 link is what remains;
    // stopOnDevice uses the same order, so both buttons address one device.
    if (deviceLinks().isSpikeProject()) {
        deviceLinks().playSpikeProgram();
        return;
    }
    if (currentPlatform() == QLatin1String("quelta")) {
        deviceLinks().runQueltaProgram();
        return;
    }
    Ev3Link *link = ShellState::deviceLinksController->ev3LinkObject();
    // Start repeats the last program the link knows of and does not build or send anything.
    // Without a connection or such a program, the user is asked to upload first.
    if (link->isConnected() && !link->lastProgramPath().isEmpty()) {
        if (link->runProgram(link->lastProgramPath()))
            appendOutput(Localization::tr("Команда запуска отправлена"));
        else
            showStatusMessage(link->lastError(), 6500);
        return;
    }
    showStatusMessage(Localization::tr("Сначала загрузи программу на робота."), 6000);
}

void MainWindow::stopOnDevice()
{
    if (deviceLinks().isSpikeProject()) {
        deviceLinks().stopSpikeProgram();
        return;
    }
    if (currentPlatform() == QLatin1String("quelta")) {
        deviceLinks().stopQueltaProgram();
        return;
    }
    ShellState::deviceLinksController->ev3LinkObject()->stopProgram();
}

// ---- Build sources and the EV3 upload ----

QStringList MainWindow::robotBuildSources(int robotId) const
{
    // A negative id stands for the active robot.
    if (robotId < 0)
        robotId = activeRobotId;
    ExtraSourceInputs in;
    // The root is the robot's own source folder, else the project folder, else the folder of its
    // program. It stays empty if none of these is known.
    in.root = sourceRoots.value(robotId);
    if (in.root.isEmpty())
        in.root = projectFolder;
    if (in.root.isEmpty() && !programPaths.value(robotId).isEmpty())
        in.root = QFileInfo(programPaths.value(robotId)).absolutePath();
    in.scopeFolders = sourceScopeFolders;
    // The source folders of all robots join the scope, each of them once.
    for (const QString &root : sourceRoots) {
        if (!in.scopeFolders.contains(root))
            in.scopeFolders.append(root);
    }
    in.projectFiles = projectFiles;
    // The list holds the programs of all robots and of each stored program set, not just this
    // robot's, so robotExtraSources sees which files are programs in their own right.
    in.programs.append(entryProgramPath);
    in.programs.append(programPaths.values());
    for (const QMap<int, QString> &mode : runState().programSets)
        in.programs.append(mode.values());
    return robotExtraSources(in);
}

QJsonObject MainWindow::robotDeviceConfiguration(int robotId) const
{
    const QJsonObject robot = world->robot(robotId);
    // The empty object for an unknown robot is what makes ev3Route fall back to the tab's profile.
    if (robot.isEmpty())
        return robot;
    // Sensor modes stored with the robot's block program are applied over its field settings.
    // Without a block document the modes object is empty.
    return applyInitialSensorModes(
        robot, blockDocuments.value(robotId).value(QStringLiteral("initialSensorModes")).toObject());
}

// Sets both configuration and assets on each call, because the build manager is shared by all
// robots and would otherwise keep the previous robot's values.
void MainWindow::prepareBuildManager(int robotId)
{
    buildManager->setDeviceConfiguration(robotDeviceConfiguration(robotId));
    QString root = sourceRoots.value(robotId);
    if (root.isEmpty())
        root = projectFolder;
    buildManager->setAssets(root, relativeAssetList(root, projectFolder, assetFiles));
}

// Sends the program together with its settings and assets. They are taken from the program's own
// folder if the build left them there, and otherwise prepared in a deploy folder first.
bool MainWindow::uploadToEv3(const QString &programFile, const QString &programName)
{
    QString deploy = QFileInfo(programFile).absolutePath();
    QString error;
    // The settings file beside the program shows that its folder is already prepared.
    if (!QFileInfo(QDir(deploy).filePath(QStringLiteral("studio-config.txt"))).isFile()) {
        QString base = projectFolder;
        // Without an open project, a private folder takes the place of the project folder.
        if (base.isEmpty() && !privateUploadFolder(&base, &error))
            base.clear();
        if (error.isEmpty()) {
            deploy = QDir(base).filePath(QStringLiteral(".build/deploy"));
            QDir().mkpath(deploy);
            const int robot = chosenRobotId();
            // Assets follow only if the settings were written. Errors from either step end up in
            // error, which is tested once below, before anything is sent.
            if (writeDeviceSettings(world->robot(robot), QDir(deploy).filePath(QStringLiteral("studio-config.txt")),
                                    &error)) {
                QString root = sourceRoots.value(robot);
                if (root.isEmpty())
                    root = projectFolder;
                prepareBuildAssets(root, relativeAssetList(root, projectFolder, assetFiles), deploy, &error,
                                   [](const QByteArray &sound, QString *why) {
                                       return DesktopSound::decodeToWav(sound, 100, why);
                                   });
            }
        }
    }
    if (!error.isEmpty()) {
        prompts->warning(this, Localization::tr("Ресурсы EV3"), error);
        return false;
    }
    Ev3Link *link = ShellState::deviceLinksController->ev3LinkObject();
    // The asset list is read from the folder chosen above, so program and resources are sent in
    // one call.
    if (!link->uploadNative(programFile, programName, readBuildAssetList(deploy))) {
        prompts->warning(this, QStringLiteral("EV3"), link->lastError());
        return false;
    }
    appendOutput(Localization::tr("Программа загружена на EV3"));
    showProgramUploadedToast();
    updateConnectionControls();
    return true;
}

// ---- Project resources ----

void MainWindow::addProjectResources()
{
    // Resources go to the chosen robot's source folder, or to the project folder if it has none.
    // Without either there is no place to copy to.
    const int robot = chosenRobotId();
    QString folder = sourceRoots.value(robot);
    if (folder.isEmpty())
        folder = projectFolder;
    if (folder.isEmpty()) {
        prompts->information(this, Localization::tr("Ресурсы"), Localization::tr("Сначала создай или открой проект."));
        return;
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::OpenFiles;
    request.title = Localization::tr("Добавить ресурсы проекта");
    request.directory = folder;
    request.filter = QStringLiteral("Все файлы (*);;Изображения (*.png *.bmp *.jpg);;Звук (*.wav *.rsf)");
    const QStringList chosen = prompts->openFileNames(this, request);
    for (const QString &file : chosen) {
        const QFileInfo source(file);
        // Only the file name is kept: /music/beep.wav goes to assets/beep.wav inside the folder.
        const QString target = QDir(QFileInfo(folder).absoluteFilePath()).filePath(QStringLiteral("assets/") + source.fileName());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A file picked from the assets folder itself is not copied, only registered.
        if (QFileInfo(target).absoluteFilePath() != source.absoluteFilePath()) {
            // An existing file is not overwritten. The user is told, and the remaining files are
            // still handled.
            if (QFileInfo::exists(target)) {
                prompts->warning(this, Localization::tr("Ресурсы"),
                                 Localization::tr("Файл уже есть: ") + QStringLiteral("assets/") + source.fileName());
                continue;
            }
            if (!QFile::copy(file, target)) {
                prompts->warning(this, Localization::tr("Ресурсы"), Localization::tr("Не удалось скопировать ") + file);
                continue;
            }
        }
        const QString absolute = QFileInfo(target).absoluteFilePath();
        // Stored as an absolute path and only once, so adding the same file again leaves the list
        // unchanged.
        if (!assetFiles.contains(absolute))
            assetFiles.append(absolute);
        projectModified = true;
    }
    // Runs after the loop, so files added before a failed one are still captured and shown.
    captureFolderWorkspace();
    refreshFiles();
}


} // namespace studio
