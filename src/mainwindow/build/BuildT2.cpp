// The native Quelta controllers' C and C++ build (T2, W2, T3).
#include "mainwindow/build/BuildController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "projects/ProjectFiles.h"

#include "builds/BuildReport.h"
#include "builds/T2cBuilder.h"
#include "connections/QueltaConnection.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/build/BlocksReadiness.h"
#include "projects/ProgramKinds.h"
#include "sources/CompilerDiagnostics.h"
#include "web/BlocksEditor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

namespace studio {

void BuildController::buildT2C(bool upload, BlocksEditor *editor)
{
    if (windowShell.isBusy())
        return;
    const DeviceLinksState &linkState = links.state();
    if (upload
        && ((linkState.queltaConnection && linkState.queltaConnection->isBusy())
            || linkState.pendingQueltaUpload.isPending()))
        return;

    CodeEditor *code = editor ? nullptr : codeEditing.currentCodeEditor();
    const QString controller = editor ? editor->document().value(QStringLiteral("controller")).toString()
                                      : run.robotProfileForProgram(code).value(QStringLiteral("controller")).toString();
    std::optional<ProgramLanguage> kind;
    if (editor && upload)
        kind = visualUploadLanguage();
    else if (editor)
        kind = programLanguageOf(editor->document().value(QStringLiteral("codeLanguage")).toString());
    else
        kind = run.currentCodeLanguage();
    if (!kind || !isQlNativeProgram(controller, *kind))
        return;
    const QString language = programLanguageKey(*kind);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto fail = [this, &controller](const QString &message) {
        output.appendOutput(message);
        prompts.warning(dialogParent, QStringLiteral("QUELTA · ") + controller, message);
    };

    if (editor) {
        const QString notReady = blocksNotReadyText(editor);
        if (!notReady.isEmpty()) {
            fail(notReady);
            return;
        }
    }
    if (!saving.saveAllPrograms())
        return;

    QString programPath = shownProgram.editorProgramPath();
    if (programPath.isEmpty()) {
        programPath = project.programPath(project.activeRobotId());
        if (programPath.isEmpty())
            programPath = project.entryProgramPath();
    }
    QString baseName =
        QFileInfo(programPath.isEmpty() ? openProject.projectFilePath() : programPath).completeBaseName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("program");
    const QString folder =
        !project.projectFolder().isEmpty() ? project.projectFolder() : QFileInfo(programPath).absolutePath();
    const QString buildFolder = QDir(folder).filePath(QStringLiteral(".build/") + controller + QLatin1Char('-')
                                                      + language + QLatin1Char('/') + baseName);
    QDir().mkpath(buildFolder);

    QString sourceFile = programPath;
    if (editor) {
        QString error;
        const QString text = editor->controllerProgramSource(&error);
        if (text.isEmpty()) {
            fail(error);
            return;
        }
        const QString written = QDir(buildFolder).filePath(baseName + QLatin1Char('.') + language);
        QString writeError;
        if (!writeFileInProject(QString(), written, text.toUtf8(), &writeError, false)) {
            fail(writeError);
            return;
        }
        sourceFile = written;
    }

    QString error;
    const QByteArray image =
        buildT2cBrick(sourceFile, QDir(buildFolder).filePath(baseName + QStringLiteral(".bin")), &error, controller);
    if (image.isEmpty()) {
        // A run that printed nothing still gets a text.
        if (error.isEmpty())
            error = Localization::tr("Ошибка компиляции C/C++ для QUELTA.");
        if (!editor && code && !parseCompilerDiagnostics(error, programPath, code->toPlainText()).isEmpty()) {
            const QJsonObject report{{QStringLiteral("phase"), QStringLiteral("compile")},
                                     {QStringLiteral("path"), programPath},
                                     {QStringLiteral("log"), error}};
            QPointer<CodeEditor> target(code);
            const JumpToLine jump = [this, target](int line, const QString &message) {
                if (!target)
                    return;
                if (shell.editorTabs)
                    shell.editorTabs->setCurrentWidget(target);
                target->setDiagnostic(line, message);
                target->goToLine(line);
            };
            output.appendOutput(buildReportMessage(dialogParent, report, jump, code->toPlainText(), prompts));
            return;
        }
        fail(error);
        return;
    }

    const QString done =
        Localization::tr("Программа для %1 собрана за %2 мс").arg(controller, QString::number(elapsed.elapsed()));
    shell.statusLabel->setText(done);
    output.appendOutput(done);
    if (!upload)
        return;

    const QString target = baseName + QStringLiteral(".bin");
    const QString refusal = QueltaConnection::checkProgramName(target, true);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    QueltaUploadRequest request;
    request.path = programPath.isEmpty() ? sourceFile : programPath;
    request.controller = controller;
    request.fileName = target;
    request.image = image;
    links.state().pendingQueltaUpload = request;
    links.showQueltaConnectionDialog(true);
}

} // namespace studio
