// The native Quelta controllers' C and C++ build (T2, W2, T3).
#include "mainwindow/build/BuildController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"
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

// Builds a block program when an editor is given, otherwise the code tab in view. Both routes meet
// at one source file, which is compiled to an image; an upload is then queued through a signal and
// not sent from here.
void BuildController::buildT2C(bool upload, BlocksEditor *editor)
{
    if (windowShell.isBusy())
        return;
    // A waiting upload stops a new one before anything is saved or compiled. A build without
    // upload may still go on.
    if (upload && links.queltaUploadWaits())
        return;

    // The code tab stays null for block programs, and reportT2cFailure relies on that. The
    // controller comes from the block document or from the profile of the robot that the code
    // belongs to.
    CodeEditor *code = editor ? nullptr : codeEditorInView(shell);
    const QString controller = editor ? editor->document().value(QStringLiteral("controller")).toString()
                                      : run.robotProfileForProgram(code).value(QStringLiteral("controller")).toString();
    const std::optional<ProgramLanguage> kind = t2cProgramLanguage(upload, editor);
    // An unknown language, or one that the controller does not build natively, ends the call
    // without a message.
    if (!kind || !isQlNativeProgram(controller, *kind))
        return;
    const QString language = programLanguageKey(*kind);

    // The clock starts before the readiness check, so the reported time covers saving and source
    // generation as well as compiling.
    QElapsedTimer elapsed;
    elapsed.start();
    if (editor) {
        const QString notReady = blocksNotReadyText(editor);
        if (!notReady.isEmpty()) {
            failT2C(controller, notReady);
            return;
        }
    }
    if (!saving.saveAllPrograms())
        return;

    const QString programPath = t2cProgramPath();
    QString baseName =
        QFileInfo(programPath.isEmpty() ? projectRecords.projectFilePath() : programPath).completeBaseName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("program");
    // Without a project folder the build goes beside the program. With controller T3 and a program
    // named drive, the folder is .build/T3- plus the language key, then /drive.
    const QString folder =
        !project.projectFolder().isEmpty() ? project.projectFolder() : QFileInfo(programPath).absolutePath();
    const QString buildFolder = QDir(folder).filePath(QStringLiteral(".build/") + controller + QLatin1Char('-')
                                                      + language + QLatin1Char('/') + baseName);
    // The folder must exist before the generated source and the image are placed in it.
    QDir().mkpath(buildFolder);

    // Code is compiled from its own file. Blocks are first written as text into the build folder,
    // and an empty path back means the user has already been told why.
    QString sourceFile = programPath;
    if (editor) {
        sourceFile = writeT2cBlocksSource(editor, QDir(buildFolder).filePath(baseName + QLatin1Char('.') + language),
                                          controller);
        if (sourceFile.isEmpty())
            return;
    }

    QString error;
    const QByteArray image =
        buildT2cBrick(sourceFile, QDir(buildFolder).filePath(baseName + QStringLiteral(".bin")), &error, controller);
    // An empty image is the sign of failure; the error text may itself be empty, and
    // reportT2cFailure covers that.
    if (image.isEmpty()) {
        reportT2cFailure(error, editor, code, programPath, controller);
        return;
    }

    const QString done =
        Localization::tr("Программа для %1 собрана за %2 мс").arg(controller, QString::number(elapsed.elapsed()));
    windowShell.setStatusText(done);
    emit outputRequested(done);
    // The request names the user's program where there is one, and the generated source otherwise.
    if (upload)
        queueT2cUpload(programPath.isEmpty() ? sourceFile : programPath, controller, baseName + QStringLiteral(".bin"),
                       image);
}

// The language of the program to build: the upload language of block
// programs, the code language a block program shows, or the code tab's.
std::optional<ProgramLanguage> BuildController::t2cProgramLanguage(bool upload, BlocksEditor *editor)
{
    // An upload uses the upload language for blocks, while a plain build uses the code language
    // stored in the block document.
    if (editor && upload)
        return visualUploadLanguage();
    if (editor)
        return programLanguageOf(editor->document().value(QStringLiteral("codeLanguage")).toString());
    return run.currentCodeLanguage();
}

// A build's failure: in the output and as a warning.
void BuildController::failT2C(const QString &controller, const QString &message)
{
    emit outputRequested(message);
    prompts.warning(dialogParent, QStringLiteral("QUELTA · ") + controller, message);
}

// The program on show, else the active robot's, else the project's entry.
QString BuildController::t2cProgramPath() const
{
    QString programPath = shownProgram.editorProgramPath();
    if (programPath.isEmpty()) {
        programPath = project.programPath(project.activeRobotId());
        if (programPath.isEmpty())
            programPath = project.entryProgramPath();
    }
    return programPath;
}

// Writes the source a block program generates to written; the path back,
// empty when it failed (the user told).
QString BuildController::writeT2cBlocksSource(BlocksEditor *editor, const QString &written, const QString &controller)
{
    QString error;
    const QString text = editor->controllerProgramSource(&error);
    // Empty text is treated as failure, so no file is written and the generator's error is shown.
    if (text.isEmpty()) {
        failT2C(controller, error);
        return {};
    }
    QString writeError;
    if (!writeFileInProject(QString(), written, text.toUtf8(), &writeError, false)) {
        failT2C(controller, writeError);
        return {};
    }
    return written;
}

// A failed compile: the report that leads to the code tab's lines when the
// log names lines of it, else the log itself.
void BuildController::reportT2cFailure(QString error, BlocksEditor *editor, CodeEditor *code,
                                       const QString &programPath, const QString &controller)
{
    // A run that printed nothing still gets a text.
    if (error.isEmpty())
        error = Localization::tr("Ошибка компиляции C/C++ для QUELTA.");
    // The report with line jumps needs an open code tab and at least one diagnostic parsed from
    // the log. Block programs skip it, since their compiled text is a generated file and not the
    // tab's.
    if (!editor && code && !parseCompilerDiagnostics(error, programPath, code->toPlainText()).isEmpty()) {
        const QJsonObject report{{QStringLiteral("phase"), QStringLiteral("compile")},
                                 {QStringLiteral("path"), programPath},
                                 {QStringLiteral("log"), error}};
        // The jump may be used after the tab has been closed. The guarded pointer then reads as
        // null and the jump does nothing.
        QPointer<CodeEditor> target(code);
        const JumpToLine jump = [this, target](int line, const QString &message) {
            if (!target)
                return;
            // The tab is brought forward first, then the message is attached to the line and the
            // cursor moves there.
            windowShell.showEditorTab(target);
            target->setDiagnostic(line, message);
            target->goToLine(line);
        };
        emit outputRequested(buildReportMessage(dialogParent, report, jump, code->toPlainText(), prompts));
        // Returning here keeps the same error from also appearing as a plain warning.
        return;
    }
    failT2C(controller, error);
}

// The built image waits for the controller's connection dialog.
void BuildController::queueT2cUpload(const QString &path, const QString &controller, const QString &target,
                                     const QByteArray &image)
{
    // The name is checked with its extension, for example drive.bin, and an empty answer means it
    // is accepted. A refused name is reported and no request is emitted, though the image has
    // already been built.
    const QString refusal = QueltaConnection::checkProgramName(target, true);
    if (!refusal.isEmpty()) {
        failT2C(controller, refusal);
        return;
    }
    // The request carries the image bytes themselves, so the receiver does not have to read the
    // .bin file again.
    QueltaUploadRequest request;
    request.path = path;
    request.controller = controller;
    request.fileName = target;
    request.image = image;
    emit queltaUploadRequested(request);
}

} // namespace studio
