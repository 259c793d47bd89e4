// Robot programs of the 2D field: reading a visual program, binding a program
// to a robot after its checks, opening a robot's program and removing a
// binding.
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "core/ProgramLanguage.h"

#include "canvas/Canvas.h"
#include "core/FileRead.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTabWidget>

namespace studio {

namespace {

// Upper bound, 2 MiB, for a source that robotSourceText reads from disk for a robot whose default
// language is not Python. The comparison there is inclusive, so a file of exactly 2097152 bytes is
// still read.
constexpr qint64 maxRobotProgramBytes = 2097152;

} // namespace

QJsonObject Run2DController::readProgramInfo(const QString &path, QString *error)
{
    return fieldRules::readProgramInfo(shell, path, error);
}

// Binds in a fixed order: checks that can refuse the program, then saving of the block program
// still held by the editor, then adding the file to the project, then the robot's devices, and
// last the records and views. A new check belongs near the top, before project data is touched. A
// refused check or flush is shown to the user here, so the caller only needs the false.
bool Run2DController::assignRobotProgram(int robotId, const QString &path)
{
    const QJsonObject robot = shell.world->robot(robotId);
    // An empty object means the world has no robot with this id; nothing is reported in that case.
    if (robot.isEmpty())
        return false;
    BlocksEditor *visualEditor = shell.visualEditor;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A robot without a controller field counts as EV3, here as in checkRobotProgram, so both
    // compare against the same name.
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    const std::optional<VisualKind> visualKind = visualKindForPath(absolute);
    const bool visual = visualKind.has_value();
    DeviceConfiguration devices;
    QJsonObject document;
    QString error = checkRobotProgram(robot, absolute, &devices, &document);
    // A program without device settings has nothing to compare and passes. The test for an earlier
    // error keeps the first reason found, so a missing file is not reported as a wrong controller.
    if (error.isEmpty() && !devices.isEmpty()
        && !sameController(devices.value(QLatin1String("controller")), QJsonValue(controller)))
        error = Localization::tr("Настройки устройств программы предназначены для другого контроллера.");
    const QString title = Localization::tr("Программа робота");
    if (!error.isEmpty()) {
        shell.prompts->warning(frame, title, error);
        return false;
    }

    // The current robot's visual program may live only in the editor.
    if (project.activeRobotId >= 0 && project.programLanguage.isVisual()
        && !project.blockFiles.contains(project.activeRobotId) && visualEditor) {
        QString flushError;
        // An editor that is not ready is not flushed, but its current document is still kept
        // below. A failed flush abandons the binding, because switching away afterwards could lose
        // the edits of the active robot.
        if (visualEditor->isReady() && !visualEditor->flush(&flushError, 2500)) {
            shell.prompts->warning(frame, title, flushError);
            return false;
        }
        // Stored under the robot that is active now, not under robotId: the document on screen
        // belongs to the former, and the two may differ.
        projectPrograms.keepBlockDocument(project.activeRobotId, visualEditor->document());
    }

    // The path returned here replaces the chosen one in all the steps below. Code added after this
    // point should use file, since absolute may name a place outside the project.
    const QString file = projectPrograms.addProgramToProject(absolute);
    if (file.isEmpty())
        return false;
    // The program's device settings are laid over the robot as it was read at the start, and the
    // canvas applies the result. The canvas is needed only when the program carries such settings;
    // without them a null canvas does not stop the binding.
    if (!devices.isEmpty()
        && (!shell.canvas || !shell.canvas->applyRobotConfiguration(robotId, applyDeviceConfiguration(robot, devices))))
        return false;
    const QString fileFolder = QFileInfo(file).absolutePath();
    // The first program bound in a project that has no folder yet gives it one, the folder of that
    // program.
    if (project.projectFolder.isEmpty())
        projectPrograms.setProjectFolder(fileFolder);
    // Remembers which controller the file belongs to. checkRobotProgram asks for this owner when a
    // source is bound again, so a source recorded for EV3 is then refused to a robot with another
    // controller.
    projectPrograms.setProgramController(file, controller);
    projectPrograms.listProjectFile(file);

    // The kind comes from the extension: a visual kind when visualKindForPath knew it, otherwise
    // the language of the source. openRobotProgram later chooses the editor by this kind.
    projectPrograms.setProgramSource(robotId, visual ? ProgramKind(*visualKind) : ProgramKind(languageForPath(file)),
                                     fileFolder);
    recordRobotProgram(robotId, file, visual ? &document : nullptr);
    // For a Quelta robot the robot's own cells object, wrapped as a one-element array, is handed
    // over together with the file, and the result is stored as the program's memory cells.
    if (isQueltaRobot(robot))
        projectPrograms.setProgramMemoryCells(
            file, projectPrograms.programMemoryCells(file, QJsonArray{robot.value(QLatin1String("cells")).toObject()}),
            false);
    // Comes last because it makes the robot active again, and that has to find the finished
    // records.
    showBoundRobotProgram(robotId, visualEditor);
    return true;
}

// Why the program does not fit the robot, empty when it does; its device
// configuration and, for a visual program, its document read on the way.
QString Run2DController::checkRobotProgram(const QJsonObject &robot, const QString &absolute,
                                           DeviceConfiguration *devices, QJsonObject *document)
{
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    const QString suffix = QFileInfo(absolute).suffix().toLower();
    // The robot's default language, not the file's, chooses the branch below: a robot that
    // defaults to Ino takes the source branch whatever the extension is.
    const ProgramLanguage defaultLanguage = defaultLanguageForRobot(robot);
    const std::optional<VisualKind> visualKind = visualKindForPath(absolute);
    const bool visual = visualKind.has_value();
    QString error;

    // Tested first so that a missing path or a folder gets its own message instead of a parse
    // error.
    const QFileInfo info(absolute);
    if (!info.exists() || !info.isFile()) {
        error = Localization::tr("Файл программы недоступен.");
    } else if (visual && defaultLanguage != ProgramLanguage::Ino) {
        *document = readProgramInfo(absolute, &error);
        *devices = document->value(QLatin1String("deviceConfiguration")).toObject();
        // Both comparisons need an empty error, so a failed read keeps its own message. The
        // profile is compared only for a diagram on a SPIKE controller; a block program for SPIKE
        // needs just the matching controller.
        if (error.isEmpty() && !sameController(document->value(QLatin1String("controller")).toString(), controller))
            error = Localization::tr("Программа предназначена для другого контроллера.");
        else if (error.isEmpty() && controllerOf(controller) == Controller::Spike && visualKind == VisualKind::Diagram
                 && document->value(QLatin1String("spikeProfile")) != QJsonValue(spikeProfile(robot)))
            error = Localization::tr("Блок-схема предназначена для другого профиля SPIKE.");
    } else {
        const ProgramLanguage language = languageForPath(absolute);
        const QString owner = projectPrograms.programController(absolute);
        // A source passes when its suffix is a known language, the robot supports that language,
        // and no other controller owns the file. An empty owner means no owner is recorded and is
        // accepted; case is ignored, so ev3 matches EV3.
        if (!programLanguageOfSuffix(suffix) || !robotSupportsLanguage(robot, language)
            || (!owner.isEmpty() && owner.compare(controller, Qt::CaseInsensitive) != 0)) {
            error = Localization::tr("Выбери программу для контроллера ") + controller + QLatin1Char('.');
        } else if (defaultLanguage != ProgramLanguage::Ino) {
            const bool python = language == ProgramLanguage::Python;
            // Takes the text from an open tab first, so unsaved edits are what gets checked and
            // what the device settings are read from.
            const QString text = robotSourceText(absolute, defaultLanguage, &error);
            if (error.isEmpty()) {
                *devices = language == ProgramLanguage::Basic ? parseDeviceHeaderLine(text)
                                                              : readSourceDeviceConfiguration(text, python);
                // Python needs one more test, because the suffix fits several controllers and only
                // the imports tell them apart.
                if (python && !pythonImportsMatchRobot(robot, text))
                    error =
                        Localization::tr("Выбери программу Python для контроллера ") + controller + QLatin1Char('.');
            }
        } else if (arduino.resolveRobotSketch(absolute, &error).isEmpty() && error.isEmpty()) {
            // General message for a sketch that resolved to nothing without a reason; an error set
            // by resolveRobotSketch itself is returned unchanged.
            error = Localization::tr("Не удалось прочитать скетч Arduino.");
        }
    }
    return error;
}

// A source's text as its editor tab holds it, else as its file does (a
// robot whose own language is Python reads a file of any size).
QString Run2DController::robotSourceText(const QString &absolute, ProgramLanguage defaultLanguage, QString *error)
{
    QTabWidget *editorTabs = shell.editorTabs;
    if (editorTabs) {
        for (int i = 0; i < editorTabs->count(); ++i) {
            auto *code = qobject_cast<CodeEditor *>(editorTabs->widget(i));
            // Tabs are matched by the exact string in their path property, so the caller has to
            // pass the absolute path in the same form.
            if (code && code->property("path").toString() == absolute)
                return code->sourceText();
        }
    }
    QString text;
    QFile file(absolute);
    if (openRegularFile(file, absolute, error)
        && (file.size() <= maxRobotProgramBytes || defaultLanguage == ProgramLanguage::Python))
        text = QString::fromUtf8(file.readAll());
    return text;
}

// The robot's program record: a visual program's document and file, or a
// source's path.
void Run2DController::recordRobotProgram(int robotId, const QString &file, const QJsonObject *document)
{
    // A null document marks a source program, so the caller passes a pointer only for visual ones.
    if (document)
        projectPrograms.recordVisualProgram(robotId, file, *document);
    else
        projectPrograms.recordProgramFile(robotId, file);
}

// After a binding: the project changed, the robot active again with its
// program, the files and the robot panel updated.
void Run2DController::showBoundRobotProgram(int robotId, BlocksEditor *visualEditor)
{
    if (visualEditor)
        visualEditor->setActive(false);
    if (auto *window = qobject_cast<QMainWindow *>(frame))
        CommandBrowser::hideHelp(window);
    // The robot is left before switchActiveRobot selects it again further down, because the robot
    // just bound may already be the active one while its program has changed.
    projectPrograms.leaveActiveRobot();
    openProject.markProjectModified();
    projectPrograms.captureFolderWorkspace();
    if (shell.projectModel)
        shell.projectModel->notifyProgramsChanged();
    switchActiveRobot(robotId);
    projectPrograms.refreshFiles();
    updateRobotPanel();
}

void Run2DController::openBlocksFile(const QString &path, const QString &controller)
{
    blocksEditing->openBlocks(path, controller);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QWidget *current = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    // openBlocks gives no result here, so success is judged by the current tab: only when it
    // carries this path is the file listed and the file view refreshed.
    if (current && current->property("path").toString() == absolute && projectPrograms.listProjectFile(absolute)) {
        // Listed only: a program opened into a project is saved with it.
        if (!project.loadingProject && !project.standaloneProgramPath.isEmpty())
            openProject.markProjectModified();
        projectPrograms.refreshFiles();
    }
}

// Chooses the editor by what is bound: a visual program, an Arduino circuit project, or a plain
// source. The visual test goes first because such a program may have no file yet, and an empty
// path would otherwise end the call with nothing shown.
void Run2DController::openRobotProgram(int robotId)
{
    const QString path = robotProgramPath(robotId);
    const QJsonObject robot = shell.world->robot(robotId);
    if (robot.isEmpty())
        return;
    switchActiveRobot(robotId);
    if (project.programKinds.value(robotId).isVisual()) {
        if (path.isEmpty())
            shownProgram.showCodeWorkspace(true);
        else
            openBlocksFile(path, robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        return;
    }
    if (isCircuitProjectPath(path)) {
        arduino.showRobotSketchEditor(QJsonObject{
            {"path", path}, {"robot", robotId}, {"arduinoPins", robot.value(QLatin1String("arduinoPins"))}});
        return;
    }
    if (path.isEmpty())
        return;
    codeEditing.openSource(path, robot.value(QLatin1String("controller")).toString());
    CodeEditor *editor = codeEditing.currentCodeEditor();
    // Compares QFileInfo objects rather than strings, so two spellings of one path still match.
    // Without the match, the properties of some other tab could be cleared.
    if (editor && QFileInfo(editor->property("path").toString()) == QFileInfo(path)
        && editor->property("controller3D").isValid()) {
        // Setting an invalid QVariant removes a dynamic property in Qt. With the three gone the
        // tab is no longer tied to a 3D robot, and the commands are refreshed after that so they
        // follow the 2D one.
        for (const char *name : {"controller3D", "robot3D", "water3D"})
            editor->setProperty(name, QVariant());
        codeEditing.refreshEditorCommands();
        updateWorkspaceUi();
    }
}

void Run2DController::unbindRobotProgram(int robotId)
{
    // A binding must not change under a run or a build that may be using it, so the call does
    // nothing while one is active.
    if (run.simulationRunning || windowShell.isBusy() || arduino.isBusy() || shell.world->robot(robotId).isEmpty())
        return;
    // Taken before the unbinding, so the later decision about the visual editor rests on the state
    // the call started with.
    const bool active = robotId == project.activeRobotId;
    projectPrograms.unbindRobotProgram(robotId);
    // The contains test keeps operator[] from adding an empty entry for a field mode that has
    // none.
    if (run.programSets.contains(project.fieldMode))
        run.programSets[project.fieldMode].remove(robotId);
    if (active && shell.visualEditor)
        shell.visualEditor->setActive(false);
    projectPrograms.captureFolderWorkspace();
    if (shell.projectModel)
        shell.projectModel->notifyProgramsChanged();
    emit codeActionsChanged();
    updateRobotPanel();
    updateSimulationButtons();
}

} // namespace studio
