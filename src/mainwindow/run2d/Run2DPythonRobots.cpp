// Python robots on the 2D field: the runner's connections, the check and
// lowering of their programs before a run, and the start of their workers.
#include "mainwindow/run2d/Run2DController.h"
#include "core/FileRead.h"
#include "core/Prompts.h"

#include "builds/BuildManager.h"
#include "builds/BuildReport.h"
#include "builds/T2cBuilder.h"
#include "connections/PythonRunner.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "editor/CodeEditor.h"
#include "ev3vm/EV3Python.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/WorkspacePages.h"
#include "projects/ProgramKinds.h"
#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"
#include "sources/VexDeviceSection.h"
#include "world/World.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace studio {

namespace {

// The file's text, or false with its error string.
bool readText(const QString &path, QString *text, QString *error, qint64 limit = -1)
{
    // A negative limit reads the whole file; otherwise at most limit bytes are read and the rest
    // is silently left out. On failure the text stays untouched and only the error is filled.
    QFile file(path);
    if (!openRegularFile(file, path, error))
        return false;
    *text = QString::fromUtf8(limit < 0 ? file.readAll() : file.read(limit));
    return true;
}

} // namespace

bool Run2DController::pythonProgramsRunning() const
{
    // A missing runner counts as nothing running, so callers need no check of their own.
    return shell.pythonRunner && shell.pythonRunner->isRunning(-1);
}

void Run2DController::connectPythonRunner()
{
    // The runner is used below without a null test, so it must exist before this is called. One
    // call is enough: a second would connect each signal again and print every line of output
    // twice.
    PythonRunner *runner = shell.pythonRunner;
    // The command server's vocabularies over the field's World, the same
    // that compiled programs reach.
    const auto commands = [this]() -> RobotCommands & { return shell.simulationServer->commands(); };
    // Each callback holds a copy of the commands lambda, which looks up the simulation server when
    // a command arrives and not now. The server therefore has to be there by the time a program
    // issues its first command.
    RobotCommandApi api;
    api.quelta = [commands](int robotId, const QString &op, const QJsonArray &args, QString *error) {
        return commands().callQueltaCommand(robotId, op, args, error);
    };
    api.spike = [commands](int robotId, const QString &op, const QJsonArray &args, QString *error) {
        return commands().callSpikeCommand(robotId, op, args, error);
    };
    api.vex = [commands](int robotId, const QString &op, const QJsonArray &args, QString *error) {
        return commands().callVexCommand(robotId, op, args, error);
    };
    api.queltaRobotConfig = [commands](int robotId) { return commands().queltaRobotConfig(robotId); };
    api.spikeRobotConfig = [commands](int robotId) { return commands().spikeRobotConfig(robotId); };
    runner->setCommandApi(api);

    // The title is read from the world on each message, so the prefix follows the robot as it is
    // when the text arrives.
    const auto prefix = [this](int robotId) {
        return robotOutputPrefix(robotControllerTitle(shell.world->robot(robotId)), robotId);
    };
    connect(runner, &PythonRunner::output, this,
            [this, prefix](int robotId, const QString &text) { appendProgramOutput(prefix(robotId) + text); });
    connect(runner, &PythonRunner::errorOccurred, this, [this, prefix, runner](int robotId, const QString &text) {
        // The nativeReport property tells two failures apart. When it is empty the text is an
        // ordinary runtime error, printed with the robot's prefix; otherwise the report is turned
        // into a build message whose lines can lead to the source.
        const QJsonObject report = runner->property("nativeReport").toJsonObject();
        if (report.isEmpty()) {
            appendRunOutput(prefix(robotId) + text);
            showRuntimeError(text);
            return;
        }
        const QString path = report.value(QLatin1String("path")).toString();
        // Opens the first editor that has the reported path, showing the workspace tab and the
        // editor before the mark is set and the cursor moved. With no such editor open the jump
        // does nothing.
        const JumpToLine jump = [this, path](int line, const QString &message) {
            for (CodeEditor *editor : frame->findChildren<CodeEditor *>()) {
                if (editor->property("path").toString() != path)
                    continue;
                windowShell.showWorkspaceTab(CodeTab);
                windowShell.showCodeView(false);
                windowShell.showEditorTab(editor);
                editor->setDiagnostic(line, message);
                editor->goToLine(line);
                return;
            }
        };
        // Only a report from the compile phase counts as a failed native build; other phases are
        // shown without setting the flag.
        if (report.value(QLatin1String("phase")).toString() == QLatin1String("compile"))
            run.nativeBuildFailed = true;
        const QString message = buildReportMessage(frame, report, jump, QString(), *shell.prompts);
        appendRunOutput(message);
        // The output gets the full message, while the short error display gets just the text
        // before the first line break.
        showRuntimeError(message.section(QLatin1Char('\n'), 0, 0));
    });
    // finishRunIfDone is called for failed workers too; without that, a run whose last worker
    // failed would not be brought to its end here.
    connect(runner, &PythonRunner::finished, this, [this](int, bool success) {
        if (!success)
            showRuntimeError(Localization::tr("Ошибка выполнения Python. Подробности во вкладке «Вывод»."));
        finishRunIfDone();
    });
    connect(runner, &PythonRunner::variablesChanged, this, [this](int robotId, const QJsonObject &values) {
        // Each changed variable goes to the world as a watch command with its name and its value
        // as text.
        for (auto it = values.begin(); it != values.end(); ++it)
            shell.world->callCommand(robotId, QStringLiteral("watch"), {it.key(), watchValueText(it.value())});
    });
    // A worker that asks for its next step gets it at once in strict lockstep.
    connect(
        runner, &PythonRunner::scanReady, this,
        [this] {
            // The tick is taken early only when Python workers alone drive the run: no program
            // processes, no busy Arduino, and a runner that reports itself settled. The queued
            // connection lets the runner return from its signal first, so simulationTick does not
            // reenter it.
            if (run.simulationRunning && run.programProcesses.isEmpty() && !arduino.isBusy() && shell.pythonRunner
                && shell.pythonRunner->isSettled(false))
                simulationTick();
        },
        Qt::QueuedConnection);
}

bool Run2DController::checkPythonForField(const QString &file, QString *error)
{
    QString source;
    if (!readText(file, &source, error))
        return false;
    QString text;
    // The program passes only if there is a runner to check it; with no runner the result is
    // false, the same as for a rejected program.
    if (shell.pythonRunner && shell.pythonRunner->checkProgram(file, source, &text))
        return true;
    *error = text.isEmpty() ? QFile(file).errorString() : text;
    return false;
}

// Translates the Python source to C++ and hands that to the desktop build. True means the build
// was handed over, not that it succeeded; its outcome arrives later through the build manager.
bool Run2DController::buildEv3PythonForField(int robotId, const QString &file, const QString &folder)
{
    QString source;
    QString error;
    EV3Python::BuildResult result;
    // Reads at most 262145 bytes, one more than 256 KiB, so a longer file reaches the translation
    // cut at that point.
    if (readText(file, &source, &error, 262145)) {
        // The settings written in the source are laid over the field robot, so the translation
        // sees the ports the program declares.
        const QJsonObject robot =
            applyDeviceConfiguration(shell.world->robot(robotId), readSourceDeviceConfiguration(source, true));
        result =
            EV3Python::build(source, robot, shell.pythonRunner ? shell.pythonRunner->pythonProgram() : QString(), 1);
        error = result.error;
    }
    // An empty cpp covers both a file that could not be read and a source that could not be
    // translated; error holds the reason in either case.
    if (result.cpp.isEmpty()) {
        const QString message = result.line > 0 ? Localization::tr("Строка %1: %2").arg(result.line).arg(error) : error;
        failSimulationPreparation(Localization::tr("Ошибка сборки Python для EV3"), message, true);
        if (result.line > 0) {
            // Each open editor of this file is marked, and with the bare error, since the mark
            // already stands on its line.
            for (CodeEditor *editor : frame->findChildren<CodeEditor *>())
                if (editor->property("path").toString() == file)
                    editor->setDiagnostic(result.line, error);
        }
        return false;
    }
    // Sources left from an earlier build are dropped before the manager is prepared for this
    // robot, or they could be compiled into this program.
    shell.buildManager->setExtraSources({});
    buildSources.prepareBuildManager(robotId);
    // Follows prepareBuildManager on purpose: the configuration used by the translation has to be
    // the one that stays set for the build.
    shell.buildManager->setDeviceConfiguration(result.configuration);
    windowShell.setStatusText(Localization::tr("Сборка…"));
    // Set before build is called, so that the code handling the result already finds the build
    // marked as one for the 2D field.
    run.desktopBuildFor2D = true;
    // The line directives are adjusted with the Python file's path, which lets compiler messages
    // point to the program the user wrote.
    shell.buildManager->build(file, folder, BuildManager::Desktop, EV3Python::fixLineDirectives(result.cpp, file));
    emit codeActionsChanged();
    return true;
}

bool Run2DController::buildVexForField(int robotId, const QString &file, const QString &folder)
{
    QString source;
    QString error;
    if (!readText(file, &source, &error)) {
        failSimulationPreparation(QString(), error, false);
        return false;
    }
    // A written program gets its device section rewritten from the field robot; a visual one is
    // built with its text as read. The change is made to the local copy only, so the user's file
    // keeps its own section.
    if (!project.programKinds.value(robotId).isVisual()) {
        const VexSectionResult section = writeVexDeviceSection(source, shell.world->robot(robotId), false);
        if (!section.error.isEmpty()) {
            failSimulationPreparation(QString(), section.error, false);
            return false;
        }
        source = section.text;
    }
    shell.buildManager->setExtraSources({});
    buildSources.prepareBuildManager(robotId);
    run.desktopBuildFor2D = true;
    shell.buildManager->build(file, folder, BuildManager::Desktop, useHostVexHeader(source));
    return true;
}

bool Run2DController::startPythonRobot(int robotId, const QString &file, QString *error)
{
    QString source;
    if (!readText(file, &source, error))
        return false;
    const QJsonObject robot = shell.world->robot(robotId);
    const QString controller = robot.value(QLatin1String("controller")).toString();
    const ProgramKind kind = project.programKinds.value(robotId);
    // Read from the block document kept for the robot; it stays without a value when there is no
    // document or the language is unknown.
    const std::optional<ProgramLanguage> blockLanguage =
        programLanguageOf(project.blockDocuments.value(robotId).value(QLatin1String("codeLanguage")).toString());
    // True when a visual program's generated text is C or C++ on a controller that runs it through
    // the launcher. This also guarantees that blockLanguage holds a value, which the dereference
    // below relies on.
    const bool generatedC = isQlNativeController(controller) && kind.isVisual()
                            && (blockLanguage == ProgramLanguage::C || blockLanguage == ProgramLanguage::Cpp);
    QString program = file;
    // Cleared here because the steps below use an empty error as their sign to go on; an old
    // message from the caller would stop the start.
    error->clear();
    if (generatedC)
        source = t2cVisualSource(source, error, controller);
    const ProgramLanguage language = generatedC ? *blockLanguage : languageForPath(file);
    // Generated C passes through two steps, t2cVisualSource and then the launcher, while a written
    // native program needs only the second. A failed first step skips the second and keeps its
    // error.
    if ((generatedC || isQlNativeProgram(controller, language)) && error->isEmpty()) {
        source = t2cLauncherSource(file, source, error, controller, programLanguageKey(language));
        const QFileInfo info(file);
        // Only the name given to the runner changes; the launcher text travels in source and no
        // file is written here. completeBaseName drops just the last suffix, so robot.v2.c becomes
        // robot.v2.py.
        program = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".py");
    }
    if (!error->isEmpty() || !shell.pythonRunner)
        return false;
    // The project folder is passed only for a folder project; any other program starts with an
    // empty string in its place.
    return shell.pythonRunner->start(robotId, program, source, error,
                                     project.folderProject ? project.projectFolder : QString());
}

} // namespace studio
