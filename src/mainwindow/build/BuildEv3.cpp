// EV3 builds and uploads: the fast bytecode build of C++ text programs, the
// Python text route and bytecode uploads.
#include "mainwindow/build/BuildController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"

#include "builds/BuildManager.h"
#include "connections/EV3Connection.h"
#include "core/FileRead.h"
#include "core/DefaultFolders.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/PythonInterpreter.h"
#include "editor/CodeEditor.h"
#include "ev3vm/EV3Python.h"
#include "ev3vm/EV3VmCompiler.h"
#include "mainwindow/Ev3Link.h"
#include "sources/Ev3PortBlock.h"
#include "devices/SensorModes.h"
#include "projects/ProjectFiles.h"
#include "world/World.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>

namespace studio {

namespace {

// Larger C++ sources go to the ARM build.
constexpr qint64 kMaxBytecodeSource = 1048576;

} // namespace

// False means no bytecode image came out of this route, and nothing was saved or uploaded. True
// means the image was built; it does not promise the upload or the save, which report their own
// failures.
bool BuildController::buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload)
{
    if (QSettings().value(QStringLiteral("compiler/advancedCustom"), false).toBool())
        return false;
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    // A header of either name beside the source rules the bytecode route out before the file is
    // even opened.
    if (folder.exists(QStringLiteral("ev3.h")) || folder.exists(QStringLiteral("blocks_runtime.h")))
        return false;
    QFile source(file);
    if (info.size() > kMaxBytecodeSource || !openRegularFile(source, file, nullptr))
        return false;
    // Read no more than the limit even if the file grew meanwhile.
    const QByteArray bytes = source.read(kMaxBytecodeSource + 1);
    // The read asks for one byte over the limit, so a file of exactly 1048576 bytes passes, while
    // 1048577 bytes read prove it too large, whatever size was seen earlier.
    if (bytes.size() > kMaxBytecodeSource)
        return false;
    const QString text = QString::fromUtf8(bytes);
    const QJsonObject configuration = mergeSourcePortNames(text, robotDeviceConfiguration(robotId));
    const EV3VmCompiler::Result result = EV3VmCompiler::compileCpp(text, configuration);
    // An empty image is the sign of failure. The reason goes to the output pane only, without a
    // warning dialog, and an empty reason is not shown.
    if (result.image.isEmpty()) {
        if (!result.error.isEmpty())
            emit outputRequested(Localization::tr("Сборка EV3 через ARM/C++: %1").arg(result.error));
        return false;
    }
    windowShell.setStatusText(Localization::tr("Программа для EV3 собрана"));
    if (upload) {
        // An upload sends the image from memory, so no program.rbf is written on this path.
        uploadEv3Vm(result.image, baseName);
        return true;
    }
    // Without a project the image goes beside the source, as on the Python route.
    const QString base = project.projectFolder().isEmpty() ? info.absolutePath() : project.projectFolder();
    saveEv3Program(result.image, QDir(base).filePath(QStringLiteral(".build/brick/program.rbf")));
    return true;
}

void BuildController::buildEv3Python(const QString &path, const QString &text, bool upload)
{
    if (path.isEmpty())
        return;
    CodeEditor *editor = codeEditorInView(shell);
    // Diagnostics belong only to the editor showing the file being built. Absolute paths are
    // compared, so a relative and an absolute spelling can match; with another file in view the
    // pointer is cleared and its marks stay untouched.
    if (editor
        && QFileInfo(editor->property("path").toString()).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        editor = nullptr;
    if (editor)
        editor->clearDiagnostics();

    // A negative id means no robot is tied to this program, and the active one stands in.
    int robot = run.robotForProgram(path);
    if (robot < 0)
        robot = project.activeRobotId();
    QJsonObject configuration = robotDeviceConfiguration(robot);
    if (configuration.isEmpty())
        configuration = run.robotProfileForProgram(codeEditorInView(shell));
    // The source's own device settings are applied last, on top of whichever configuration was
    // found above.
    configuration = applyDeviceConfiguration(configuration, readSourceDeviceConfiguration(text, true));

    const QString base = project.projectFolder().isEmpty() ? QFileInfo(path).absolutePath() : project.projectFolder();
    const QString sourceBase = QFileInfo(path).completeBaseName();
    const QString projectFile = projectRecords.projectFilePath();
    const bool ownName = projectFile.isEmpty() || isDraftProject(projectFile);
    // Without a project, or in a draft, the program names itself on the brick; otherwise the
    // project does. For line.py that gives "line", but inside a saved project file robot.x it
    // gives "robot".
    const QString brickName = QFileInfo(ownName ? path : projectFile).completeBaseName();

    const EV3Python::BuildResult result = EV3Python::build(text, configuration, findPythonInterpreter(), 0);
    // The result has three outcomes, tested in this order: C++ text means the program needs the
    // native build, an empty image means an error, and anything else is a finished bytecode image.
    if (!result.cpp.isEmpty()) {
        const QString cpp = EV3Python::fixLineDirectives(result.cpp, path);
        emit outputRequested(Localization::tr("Строка %1: «%2» использует рантайм Kelvaris для EV3.")
                                 .arg(result.line)
                                 .arg(result.reason));
        emit launcherProjectRequested(brickName); // the brick starts the native program through it
        // This only starts the build; the upload flag travels with it, and the bytecode steps
        // below are skipped. The folder carries the source's base name, so line.py builds in
        // .build/brick-python/line.
        startEv3NativeBuild(robot, result.configuration, brickName, upload, path,
                            QDir(base).filePath(QStringLiteral(".build/brick-python/") + sourceBase), cpp);
        return;
    }
    if (result.image.isEmpty()) {
        // Line numbers count from 1; a smaller value means the error has no place in the source,
        // so it is shown without a line prefix and marks nothing in the editor.
        const QString message = result.line >= 1 && !result.error.isEmpty()
                                    ? Localization::tr("Строка %1: %2").arg(result.line).arg(result.error)
                                    : result.error;
        if (editor && result.line > 0)
            editor->setDiagnostic(result.line, result.error);
        emit outputRequested(message);
        windowShell.setStatusText(Localization::tr("Ошибка сборки Python для EV3"));
        prompts.warning(dialogParent, Localization::tr("Python для EV3"), message);
        return;
    }
    // Here the image is saved first even for an upload, and a failed save, already reported by
    // saveEv3Program, stops the upload.
    if (!saveEv3Program(result.image,
                        QDir(base).filePath(QStringLiteral(".build/brick/") + sourceBase + QStringLiteral(".rbf"))))
        return;
    windowShell.setStatusText(Localization::tr("Программа для EV3 собрана"));
    if (upload)
        uploadEv3Vm(result.image, brickName);
}

// The order matters: extra sources are cleared and the manager prepared for the robot before this
// build's configuration is set, so the values passed in are the last ones set before build().
void BuildController::startEv3NativeBuild(int robot, const QJsonObject &configuration, const QString &uploadName,
                                          bool upload, const QString &source, const QString &folder,
                                          const QString &programText)
{
    BuildManager *buildManager = shell.buildManager;
    buildManager->setExtraSources({});
    emit buildManagerPreparationRequested(robot);
    buildManager->setDeviceConfiguration(configuration);
    // Registered before build(), so the upload is already waiting however soon the build ends.
    emit pendingUploadRequested(uploadName, upload);
    for (const char *id : {"code.compile", "code.upload"}) {
        if (QAction *action = shell.actionRegistry.action(QString::fromLatin1(id)))
            action->setEnabled(false);
    }
    windowShell.setStatusText(Localization::tr("Компиляция программы для EV3"));
    // Empty text makes the manager work from the source path alone; translated text is passed
    // along with the path of the file it came from.
    if (programText.isEmpty())
        buildManager->build(source, folder, BuildManager::Brick);
    else
        buildManager->build(source, folder, BuildManager::Brick, programText);
    // Sent after build(), so the code page sets Compile and Upload, disabled above, from the state
    // the start left behind.
    emit codeActionsChanged();
}

bool BuildController::saveEv3Program(const QByteArray &bytes, const QString &path)
{
    QString error;
    // The result alone decides success; the error text is used only for the warning.
    if (writeFileInProject(project.projectFolder(), path, bytes, &error)) {
        emit outputRequested(Localization::tr("Программа для EV3 собрана"));
        return true;
    }
    windowShell.setStatusText(Localization::tr("Ошибка сохранения программы EV3"));
    prompts.warning(dialogParent, QStringLiteral("EV3"), error);
    return false;
}

// The robot's devices with the initial sensor modes of its block document.
QJsonObject BuildController::robotDeviceConfiguration(int robotId) const
{
    return studio::robotDeviceConfiguration(shell.world->robot(robotId), projectRecords.blockDocument(robotId));
}

void BuildController::uploadEv3Vm(const QByteArray &bytecode, const QString &name)
{
    // The continuation may run after this method has returned, so it holds its own copies of the
    // bytecode and name; references would dangle. If the link never opens, nothing below need run.
    emit ev3LinkRequested([this, bytecode, name] {
        if (links.ev3Link->uploadRbf(bytecode, name)) {
            const QString done = Localization::tr("Программа загружена на EV3");
            emit outputRequested(done);
            windowShell.setStatusText(done);
            windowShell.showProgramUploadedToast();
            emit connectionControlsChanged();
            return;
        }
        windowShell.setStatusText(Localization::tr("Ошибка загрузки на EV3"));
        // The link's error is read right after the failed upload, before another operation could
        // replace it.
        prompts.warning(dialogParent, QStringLiteral("EV3"), links.ev3Link->lastError());
    });
}

} // namespace studio
