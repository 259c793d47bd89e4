// EV3 block programs uploaded as Python or EV3 BASIC: the text is written
// into .build/ev3-visual/<program>/<language>/, turned into a bytecode image
// (saved and uploaded) or into C++ for the native build.
#include "mainwindow/build/BuildController.h"
#include "mainwindow/ProjectModel.h"
#include "mainwindow/WorkspacePages.h"

#include "mainwindow/build/BlocksReadiness.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "core/PythonInterpreter.h"
#include "mainwindow/build/Ev3VisualBuild.h"
#include "web/BlocksEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

// The checks run from cheapest to most costly, so a refusal leaves files and builds untouched:
// editor and busy state, installed component, block readiness, then saving. After that the blocks
// become text, the text becomes a build result, and that result goes either to the brick as an
// image or on to the native C++ build.
void BuildController::buildEv3Visual(BlocksEditor *editor)
{
    if (!editor || editor != ev3BlocksEditorInView(shell, shownProgram.isVisualEditorActive()) || windowShell.isBusy())
        return;
    const unsigned component = componentForController(QStringLiteral("EV3"));
    if (!isComponentInstalled(component, installationDirectory())) {
        prompts.information(dialogParent, QStringLiteral("EV3"), componentInstallHint(component));
        return;
    }
    const QString notReady = blocksNotReadyText(editor);
    if (!notReady.isEmpty()) {
        emit outputRequested(notReady);
        return;
    }
    if (!saving.saveAllPrograms())
        return;

    const ProgramLanguage kind = ev3VisualUploadLanguage();
    const QString language = programLanguageKey(kind);
    const bool python = kind == ProgramLanguage::Python;
    // Whitespace-only text counts as no program. The generator's own error is preferred in the
    // warning, and the general text about missing blocks appears only when that error is empty.
    QString error;
    const QString text = editor->ev3Source(language, &error);
    if (text.trimmed().isEmpty()) {
        emit outputRequested(error);
        prompts.warning(dialogParent, QStringLiteral("EV3"),
                        error.isEmpty() ? Localization::tr("В программе нет исполняемых блоков.") : error);
        return;
    }

    // The name comes from the open program, else from the project file, else it is "program". For
    // example, /p/line.py gives "line", and with project folder /p the build goes to
    // /p/.build/ev3-visual/line/ plus the language key.
    const QString programPath = shownProgram.editorProgramPath();
    QString name = QFileInfo(programPath.isEmpty() ? projectRecords.projectFilePath() : programPath).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("program");
    const QString base = project.projectFolder().isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             : project.projectFolder();
    const QString folder =
        QDir(base).filePath(QStringLiteral(".build/ev3-visual/") + name + QLatin1Char('/') + language);
    // An unset setting reads as false, so bytecode is the default and the native C++ route has to
    // be switched on.
    const bool bytecode = !QSettings().value(QStringLiteral("compiler/advancedCustom"), false).toBool();
    const Ev3VisualBuild build = buildEv3VisualProgram(text, kind, name, folder, editor->ev3RobotConfiguration(),
                                                       bytecode, findPythonInterpreter());
    if (!build.writeError.isEmpty()) {
        prompts.warning(dialogParent, QStringLiteral("EV3"), build.writeError);
        return;
    }
    if (!build.error.isEmpty()) {
        emit outputRequested(build.error);
        prompts.warning(dialogParent, QStringLiteral("EV3"), build.error);
        return;
    }

    // An image ends the build here whether or not it could be saved, so the native build never
    // follows it. The upload runs only after a successful save.
    if (!build.image.isEmpty()) {
        if (saveEv3Program(build.image, QDir(folder).filePath(name + QStringLiteral(".rbf"))))
            uploadEv3Vm(build.image, name);
        return;
    }
    if (python ? build.cpp.isEmpty() : build.cppFile.isEmpty())
        return;
    // A negative id means that no robot is tied to this program, so the active robot is taken
    // instead.
    int robot = run.robotForProgram(programPath);
    if (robot < 0)
        robot = project.activeRobotId();
    // Python hands over its source path together with the C++ text, while EV3 BASIC hands over the
    // path of a C++ file and an empty text.
    if (python)
        startEv3NativeBuild(robot, build.configuration, name, true, build.sourcePath, folder, build.cpp);
    else
        startEv3NativeBuild(robot, build.configuration, name, true, build.cppFile, folder, QString());
}

} // namespace studio
