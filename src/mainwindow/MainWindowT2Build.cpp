// The native Quelta controllers' C and C++ build (T2, W2, T3) and the upload
// language of their block programs.
#include "mainwindow/MainWindow.h"

#include "builds/BuildReport.h"
#include "builds/T2cBuilder.h"
#include "connections/QueltaConnection.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "sources/CompilerDiagnostics.h"
#include "web/BlocksEditor.h"

#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

// Each controller keeps its own choice, and letter case does not matter: "T2" gives
// "t2/visualUploadLanguage".
QString uploadLanguageKey(const QString &controller)
{
    return controller.toLower() + QStringLiteral("/visualUploadLanguage");
}

} // namespace

// Blocks can be in front in two ways: as the code page's own visual editor or as a tab. The cast
// gives null for a text tab, and the controller named in the document, not the active robot,
// decides whether the editor counts.
BlocksEditor *MainWindow::currentQlNativeBlocksEditor() const
{
    if (!ShellState::workspaceTabs || ShellState::workspaceTabs->currentIndex() != CodeTab)
        return nullptr;
    BlocksEditor *editor = nullptr;
    if (isVisualEditorActive())
        editor = visualEditor;
    else if (editorTabs)
        editor = qobject_cast<BlocksEditor *>(editorTabs->currentWidget());
    if (!editor || !isQlNativeController(editor->document().value(QStringLiteral("controller")).toString()))
        return nullptr;
    return editor;
}

BlocksEditor *MainWindow::currentQueltaNativeBlocksEditor() const
{
    return currentQlNativeBlocksEditor();
}

// The saved choice is checked against the controller again at each read, so a value that
// isQlNativeProgram does not accept for it falls back to "python".
QString MainWindow::visualUploadLanguage() const
{
    BlocksEditor *editor = currentQlNativeBlocksEditor();
    if (!editor)
        return QStringLiteral("python");
    const QString controller = editor->document().value(QStringLiteral("controller")).toString();
    const QString language = QSettings().value(uploadLanguageKey(controller)).toString();
    return isQlNativeProgram(controller, language) ? language : QStringLiteral("python");
}

// The menu is made once and later found by its object name among the window's direct children.
// Renaming it in one place only would make each call build another menu with its own connections.
QMenu *MainWindow::updateT2VisualUploadLanguages()
{
    auto *menu = findChild<QMenu *>(QStringLiteral("t2VisualUploadLanguages"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("t2VisualUploadLanguages"));
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        // The second column is more than a menu value: it is what the settings store, and buildT2C
        // uses it as the suffix of the generated source, so "cpp" leads to a file such as
        // main.cpp.
        const std::pair<const char *, const char *> rows[] = {{"Python", "python"}, {"C", "c"}, {"C++", "cpp"}};
        for (const auto &[text, data] : rows) {
            QAction *action = menu->addAction(QString::fromLatin1(text));
            action->setCheckable(true);
            action->setData(QString::fromLatin1(data));
            group->addAction(action);
        }
        // The tab in front may have changed since the menu was last filled, so the check marks are
        // set again each time it opens.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            const QString current = visualUploadLanguage();
            for (QAction *action : menu->actions())
                action->setChecked(action->data().toString() == current);
        });
        // The signal is triggered, not toggled: setChecked() in the refresh loops does not emit
        // it, so only a real choice is written to the settings. The editor is looked up at that
        // moment, because the menu outlives any one tab.
        connect(group, &QActionGroup::triggered, this, [this](QAction *action) {
            if (BlocksEditor *editor = currentQlNativeBlocksEditor()) {
                const QString controller = editor->document().value(QStringLiteral("controller")).toString();
                QSettings().setValue(uploadLanguageKey(controller), action->data().toString());
            }
            updateCodeActions();
        });
    }
    const QString current = visualUploadLanguage();
    for (QAction *action : menu->actions())
        action->setChecked(action->data().toString() == current);
    return menu;
}

// The EV3 editor is asked first; when neither kind of block editor is in front, no menu appears.
void MainWindow::showVisualUploadLanguageMenu()
{
    QMenu *menu = nullptr;
    if (currentEv3BlocksEditor())
        menu = updateEv3VisualUploadLanguages();
    else if (currentQlNativeBlocksEditor())
        menu = updateT2VisualUploadLanguages();
    if (menu)
        menu->popup(QCursor::pos());
}

// With an editor the program comes from its blocks, and with null from the current text tab. Both
// ways end in one image file, which an upload then hands to the connection dialog.
void MainWindow::buildT2C(bool upload, BlocksEditor *editor)
{
    if (isBusy())
        return;
    // An upload already waiting would be overwritten by the assignment to pendingQueltaUpload at
    // the end, so a second one is refused before any work is done.
    if (upload && ((ShellState::queltaConnection && ShellState::queltaConnection->isBusy())
                   || pendingQueltaUpload.isPending()))
        return;

    CodeEditor *code = editor ? nullptr : currentCodeEditor();
    const QString controller = editor ? editor->document().value(QStringLiteral("controller")).toString()
                                      : robotProfileForProgram(code).value(QStringLiteral("controller")).toString();
    QString language;
    // Uploaded blocks use the language chosen in the menu, while a plain build of blocks uses the
    // one stored in their document. The two may differ, and each has its own build folder.
    if (editor && upload)
        language = visualUploadLanguage();
    else if (editor)
        language = editor->document().value(QStringLiteral("codeLanguage")).toString();
    else
        language = currentCodeLanguage();
    if (!isQlNativeProgram(controller, language))
        return;

    // The clock starts before the flush and the saving, so the time reported at the end covers
    // them as well as the compiler.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto fail = [this, &controller](const QString &message) {
        appendOutput(message);
        prompts->warning(this, QStringLiteral("QUELTA · ") + controller, message);
    };

    // The flush brings the page's latest edits into the document before anything is saved or
    // generated. A page that is not ready leaves flushError empty, and the text about the opening
    // editor is shown instead.
    if (editor) {
        QString flushError;
        if (!editor->isReady() || !editor->flush(&flushError, 2500)) {
            fail(flushError.isEmpty()
                     ? Localization::tr("Блочный редактор ещё открывается. Дождись появления рабочего поля.")
                     : flushError);
            return;
        }
    }
    if (!saveAllPrograms())
        return;

    QString programPath = editorProgramPath();
    if (programPath.isEmpty()) {
        programPath = programPaths.value(activeRobotId);
        if (programPath.isEmpty())
            programPath = entryProgramPath;
    }
    // A program without a path takes the project file's name, and "program" when that is empty
    // too. Only the last suffix is cut: "line.v2.cpp" gives "line.v2".
    QString baseName = QFileInfo(programPath.isEmpty() ? projectFilePath : programPath).completeBaseName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("program");
    const QString folder = !projectFolder.isEmpty() ? projectFolder : QFileInfo(programPath).absolutePath();
    // Controller, language and program name all take part, so builds do not overwrite each other:
    // main.c for T2 is built in .build/T2-c/main, and the same program as C++ in
    // .build/T2-cpp/main.
    const QString buildFolder =
        QDir(folder).filePath(QStringLiteral(".build/") + controller + QLatin1Char('-') + language + QLatin1Char('/')
                              + baseName);
    QDir().mkpath(buildFolder);

    QString sourceFile = programPath;
    if (editor) {
        QString error;
        const QString text = editor->controllerProgramSource(&error);
        if (text.isEmpty()) {
            fail(error);
            return;
        }
        // QSaveFile replaces the old source only at commit(), so a failed write leaves the
        // previous one whole. The written count is compared with the UTF-8 size, as Cyrillic text
        // has more bytes than characters.
        QSaveFile out(QDir(buildFolder).filePath(baseName + QLatin1Char('.') + language));
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            fail(out.errorString());
            return;
        }
        sourceFile = out.fileName();
    }

    QString error;
    const QByteArray image =
        buildT2cBrick(sourceFile, QDir(buildFolder).filePath(baseName + QStringLiteral(".bin")), &error, controller);
    // An empty image is the sign of failure; the error text alone does not decide it.
    if (image.isEmpty()) {
        // A run that printed nothing still gets a text.
        if (error.isEmpty())
            error = Localization::tr("Ошибка компиляции C/C++ для QUELTA.");
        // The report with jumps to lines needs a text editor and at least one diagnostic that can
        // be parsed. Errors in blocks refer to a generated source that has no tab here, so they
        // take the plain message below.
        if (!editor && code && !parseCompilerDiagnostics(error, programPath, code->toPlainText()).isEmpty()) {
            const QJsonObject report {{QStringLiteral("phase"), QStringLiteral("compile")},
                                      {QStringLiteral("path"), programPath},
                                      {QStringLiteral("log"), error}};
            // The jump may be used after this method has returned and the tab is closed, so it
            // holds a guarded pointer and does nothing once the editor is gone.
            QPointer<CodeEditor> target(code);
            const JumpToLine jump = [this, target](int line, const QString &message) {
                if (!target)
                    return;
                if (editorTabs)
                    editorTabs->setCurrentWidget(target);
                target->setDiagnostic(line, message);
                target->goToLine(line);
            };
            appendOutput(buildReportMessage(this, report, jump, code->toPlainText(), *prompts));
            return;
        }
        fail(error);
        return;
    }

    const QString done = Localization::tr("Программа для %1 собрана за %2 мс")
                             .arg(controller, QString::number(elapsed.elapsed()));
    statusLabel->setText(done);
    appendOutput(done);
    if (!upload)
        return;

    // The name is checked only for an upload and after the build, so a name the controller refuses
    // does not stop a plain build.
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
    // The request is stored before the dialog opens, because the dialog is what delivers it.
    pendingQueltaUpload = request;
    showQueltaConnectionDialog(true);
}

} // namespace studio
