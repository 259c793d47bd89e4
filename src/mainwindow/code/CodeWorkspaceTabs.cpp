// Editor tabs of the code page: the tab model and its queries, the output
// pane, saving one tab, closing tabs, opening source files, the device
// headers of the open programs and the minimal text replacement.
#include "projects/ProjectFiles.h"
#include "core/ProgramLanguage.h"
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/BlocksFlush.h"
#include "mainwindow/WorkspacePages.h"
#include "core/FileRead.h"
#include "core/DefaultFolders.h"
#include "mainwindow/ProjectSupport.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include "core/Localization.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"
#include "core/Prompts.h"
#include "arduino/reference/ArduinoReference.h"
#include "connections/PythonRunner.h"
#include "editor/CodeEditor.h"
#include "sources/LiveSyntaxCheck.h"
#include "editor/CommandHelpTree.h"
#include "ev3vm/EV3Python.h"
#include "sources/CPortBlocks.h"
#include "sources/CommandCatalog.h"
#include "sources/Ev3PortBlock.h"
#include "sources/PortNamesDispatch.h"
#include "sources/PythonPortBlock.h"
#include "sources/VexCommandCatalog.h"
#include "sources/VexDeviceSection.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/NbcCompiler.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/DeviceHeaders.h"
#include "mainwindow/RecentFiles.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QPointer>
#include <QJsonDocument>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTimer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#ifndef KV_SOURCE_DIR
// The macro has to expand to a string literal, because resourceDirectory() joins it to its
// neighbour at compile time. This fallback lets the file compile when the build does not define
// it.
#define KV_SOURCE_DIR ""
#endif

namespace studio {

// The folder beside the executable wins and the source tree is the fallback. The fallback is
// returned unchecked, so a caller can receive a path to a folder that does not exist.
QString resourceDirectory(const QString &name)
{
    const QString candidate = QCoreApplication::applicationDirPath() + QStringLiteral("/resources/") + name;
    if (QFileInfo(candidate).isDir())
        return candidate;
    return QStringLiteral(KV_SOURCE_DIR "/resources/") + name;
}

// ---- Queries ----

CodeEditor *CodeWorkspace::currentCodeEditor() const
{
    return codeEditorInView(shell);
}

// The entry program is used only when no code editor is in view. An editor without a path property
// gives an empty string rather than that fallback.
QString CodeWorkspace::currentProgramPath() const
{
    if (CodeEditor *editor = currentCodeEditor())
        return editor->property("path").toString();
    return project.entryProgramPath;
}

// This looks through all tabs, also those in the background, whereas isController3DTabActive()
// asks about the tab being shown.
bool CodeWorkspace::hasController3DTabs() const
{
    if (!shell.editorTabs)
        return false;
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        if (hasController3D(shell.editorTabs->widget(i)))
            return true;
    }
    return false;
}

bool CodeWorkspace::isController3DTabActive() const
{
    return isController3DTabShown(shell);
}

QTabWidget *CodeWorkspace::editorTabs() const
{
    return shell.editorTabs;
}

bool CodeWorkspace::handlingBlocksRequest() const
{
    // peers is tested first, so the question can be asked before the neighbouring services are
    // connected; the answer is then false.
    return peers && blocksEditing().handlingBlocksRequest();
}

// ---- Output pane ----

void CodeWorkspace::appendOutput(const QString &text)
{
    if (peers)
        emit programOutputFlushRequested(); // program lines that came first stay first
    if (!codeState.outputPane)
        return;
    // One message is one or more lines: a final line feed adds no empty line.
    const QString line = text.endsWith(QLatin1Char('\n')) ? text.left(text.size() - 1) : text;
    // The text goes in at once, in order; a view's cursor at the end moves
    // with it. Placing the cursors and scrolling wait for the end of this
    // turn of the event loop, once for all the lines that came in it.
    QTextCursor cursor(codeState.outputPane->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only when there is text already; otherwise the output would begin
    // with an empty line.
    if (!codeState.outputPane->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    scheduleOutputEnd();
}

void CodeWorkspace::clearOutput()
{
    if (codeState.outputPane)
        codeState.outputPane->clear();
}

// Adds the text as it stands, with no trimming of a final line feed. It neither requests a flush
// nor schedules scrolling, so it can be used while such a request is being answered without
// raising another one.
void CodeWorkspace::appendOutputLines(const QString &lines)
{
    if (!codeState.outputPane)
        return;
    QTextDocument *document = codeState.outputPane->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(lines);
}

bool CodeWorkspace::hasOutputPane() const
{
    return codeState.outputPane != nullptr;
}

bool CodeWorkspace::outputShownIn(const QPlainTextEdit *view) const
{
    // Documents are compared, not widgets: two views can share one QTextDocument, and text
    // appended to it then appears in both.
    return codeState.outputPane && view && view->document() == codeState.outputPane->document();
}

QDockWidget *CodeWorkspace::commandsDock() const
{
    return codeState.commandsDock;
}

QDockWidget *CodeWorkspace::outputDock() const
{
    return codeState.outputDock;
}

void CodeWorkspace::scheduleOutputEnd()
{
    // The pending flag merges calls. Fifty lines appended in one turn of the event loop lead to
    // one timer and one scroll.
    if (!runState() || codeState.outputEndPending)
        return;
    codeState.outputEndPending = true;
    // The workspace is the timer's context object, so the callback is dropped if the workspace is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        const RunState *run = runState();
        if (!run)
            return;
        // The flag is cleared before the flush request, so output added in response to it can
        // schedule its own pass.
        codeState.outputEndPending = false;
        emit programOutputFlushRequested();
        QPlainTextEdit *fieldOutput = run->fieldOutput;
        for (QPlainTextEdit *view : {codeState.outputPane, fieldOutput}) {
            // The field output is skipped while hidden, but the main pane is always moved to its
            // end. Setting the cursor is also what scrolls the view.
            if (!view || (view == fieldOutput && !view->isVisible()))
                continue;
            QTextCursor end = view->textCursor();
            end.movePosition(QTextCursor::End);
            view->setTextCursor(end);
        }
    });
}

// ---- Saving one tab ----

namespace {

// Where to save a copy: asked beside the program (else the new-files folder,
// else home), the program's suffix added when none is given. A copy that
// must be a separate file is refused with the suffix changed or onto the
// program itself. Empty when cancelled or refused.
QString askCopyTarget(Prompts &prompts, QWidget *frame, const QString &source, bool separateCopy)
{
    const QFileInfo sourceInfo(source);
    const QString suffix = sourceInfo.suffix();
    QString folder = sourceInfo.absolutePath();
    // The program's folder may have been removed since it was opened, so each candidate is tested
    // before it is offered in the dialog.
    if (!QFileInfo(folder).isDir())
        folder = newFilesFolder();
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString target = prompts.saveFile(frame, Localization::tr("Сохранить копию программы"),
                                      QDir(folder).filePath(sourceInfo.fileName()),
                                      Localization::tr("Программа (*.%1)").arg(suffix));
    if (target.isEmpty())
        return {};
    // For a source "a.py" the answer "copy" becomes "copy.py", while "copy.txt" stays as typed and
    // is refused only when a separate copy is required.
    if (QFileInfo(target).suffix().isEmpty())
        target += QLatin1Char('.') + suffix;
    if (separateCopy) {
        // Case is ignored, so ".PY" is accepted for a ".py" program.
        if (QFileInfo(target).suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
            prompts.warning(frame, Localization::tr("Сохранение программы"),
                            Localization::tr("Выбери файл с расширением .") + suffix + QLatin1Char('.'));
            return {};
        }
        // Resolved paths are compared, so another spelling of the same location or a link to it is
        // still recognised as the program itself.
        if (canonicalOrAbsolutePath(source) == canonicalOrAbsolutePath(target)) {
            prompts.warning(frame, Localization::tr("Сохранение программы"),
                            Localization::tr("Выбери другое место для копии."));
            return {};
        }
    }
    return target;
}

// Unchanged is kept apart from Failed because saveProgramTab() reports it as success although
// nothing is written.
enum class TabContent { Failed, Unchanged, Ready };

// The bytes a program tab saves: a code editor's text or a blocks editor's
// document (Unchanged: a blocks document saved as it is, when only changes
// are to be saved).
TabContent programTabContent(QWidget *tab, bool onlyWhenChanged, Prompts *prompts, QWidget *frame, QByteArray &content,
                             QJsonObject &document)
{
    // Text programs are always Ready: onlyWhenChanged affects blocks documents alone, so an
    // unmodified source is written again.
    if (auto *editor = qobject_cast<CodeEditor *>(tab)) {
        content = editor->sourceText().toUtf8();
        return TabContent::Ready;
    }
    auto *blocks = qobject_cast<BlocksEditor *>(tab);
    // The page's last edits must reach the document before it is read. A tab of any other type
    // ends here as Failed too.
    if (!blocks || !flushBlocksOrWarn(blocks, prompts, frame, false))
        return TabContent::Failed;
    document = blocks->document();
    // Both tests must agree before a write is skipped: the modified flag is clear and the document
    // equals the last saved one. markProgramTabSaved() sets both after a successful write.
    if (onlyWhenChanged && !blocks->property("modified3D").toBool()
        && blocks->property("savedBlockProject").toJsonObject() == document)
        return TabContent::Unchanged;
    content = QJsonDocument(document).toJson(QJsonDocument::Indented);
    return TabContent::Ready;
}

void markProgramTabSaved(QWidget *tab, const QJsonObject &document)
{
    if (auto *editor = qobject_cast<CodeEditor *>(tab)) {
        editor->markSaved();
    } else if (auto *blocks = qobject_cast<BlocksEditor *>(tab)) {
        // The saved document becomes the reference for the next comparison in programTabContent(),
        // so it has to be the very object that was written.
        blocks->setProperty("savedBlockProject", document);
        blocks->setProperty("modified3D", false);
    }
}

} // namespace

// Returns true when the tab's content is on disk or did not need writing, and false when the user
// cancelled or a step failed. A non-null copyPath has two effects: it demands a copy separate from
// the program, and it receives the absolute path written.
bool CodeWorkspace::saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath)
{
    if (!tab)
        return false;
    // This runs before the path property is read, so the target is taken after any relocation. A
    // copy skips it because the user chooses the place.
    if (!asCopy && !relocateProjectAsking())
        return false;
    const QString source = tab->property("path").toString();
    QString target = source;
    const QFileInfo sourceInfo(source);
    if (asCopy) {
        target = askCopyTarget(*shell.prompts, frame, source, copyPath != nullptr);
        if (target.isEmpty())
            return false;
    }
    QByteArray content;
    QJsonObject document;
    const TabContent made = programTabContent(tab, onlyWhenChanged, shell.prompts, frame, content, document);
    // Failures were already reported where they arose, so no further message is shown here.
    if (made != TabContent::Ready)
        return made == TabContent::Unchanged;
    QString reason;
    if (!writeFileInProject(project.projectFolder, target, content, &reason, false)) {
        shell.prompts->warning(
            frame, Localization::tr("Сохранение программы"),
            Localization::tr("Не удалось сохранить файл:\n%1\n\n%2").arg(QDir::toNativeSeparators(target), reason));
        return false;
    }
    // A copy written onto the program's own file counts as a normal save. A copy elsewhere leaves
    // the tab modified, since its own file still holds the old content. The title is set without
    // the " *" mark.
    if (!asCopy || canonicalOrAbsolutePath(source) == canonicalOrAbsolutePath(target)) {
        markProgramTabSaved(tab, document);
        window.setEditorTabTitle(tab, sourceInfo.fileName());
    }
    if (copyPath)
        *copyPath = QFileInfo(target).absoluteFilePath();
    window.showStatusMessage(Localization::tr("Программа сохранена"), 3500);
    return true;
}

// True means the caller may go on: there was nothing to save, the save succeeded, or the user
// discarded the changes. A cancelled question and a failed save both give false, so unsaved work
// is not lost by closing.
bool CodeWorkspace::confirmSaveModelProgram(QWidget *tab)
{
    if (auto *editor = qobject_cast<CodeEditor *>(tab)) {
        if (!editor->isModified())
            return true;
    } else if (auto *blocks = qobject_cast<BlocksEditor *>(tab)) {
        // The page hands over its last edits before they are judged; one
        // closed meanwhile leaves nothing to keep or close.
        if (!flushBlocksOrWarn(blocks, shell.prompts, frame, false))
            return false;
        // The flag is read after the flush, because edits arriving from the page can still set it.
        if (!blocks->property("modified3D").toBool())
            return true;
    } else if (!tab || tab->property("modified3D").toBool() != true) {
        return true;
    }
    const QString text = Localization::tr("Сохранить изменения в файле «%1»?")
                             .arg(QFileInfo(tab->property("path").toString()).fileName());
    // Discard only gives permission to go on; the editor keeps its modified state. Any answer
    // other than Save or Discard counts as cancelling.
    switch (askSaveChanges(*shell.prompts, frame, Localization::tr("Программа 3D-модели"), text)) {
    case Prompts::Save: return saveProgramTab(tab, false, false, nullptr);
    case Prompts::Discard: return true;
    default: return false;
    }
}

// Tabs are taken out of the tree at once and deleted later: a reset can
// come from a signal of the very editor being closed.
void CodeWorkspace::closeEditorTabs(bool all)
{
    if (!shell.editorTabs)
        return;
    // The loop runs backwards because removing a tab shifts the ones after it. Going forwards,
    // removing index 0 would move the next tab into its place and the loop would skip it.
    for (int i = shell.editorTabs->count() - 1; i >= 0; --i) {
        QWidget *tab = shell.editorTabs->widget(i);
        // Programs of 3D robots survive an ordinary reset and are closed only when all tabs are
        // asked for.
        if (!all && hasController3D(tab))
            continue;
        window.removeEditorTab(tab);
        tab->setParent(nullptr);
        tab->deleteLater();
    }
}

// ---- Opening sources ----

bool CodeWorkspace::openSource(const QString &givenPath, const QString &controller)
{
    // Tabs are found by comparing their path property as plain text, so the path is made absolute
    // before it is searched for or stored.
    const QString path = QFileInfo(givenPath).absoluteFilePath();
    // These sketches are shown by the Arduino page. False tells the caller that no tab was opened
    // in the code page.
    if (isCircuitProjectPath(path)) {
        arduinoPage().showRobotSketchEditor(QJsonObject{{QStringLiteral("path"), path},
                                                        {QStringLiteral("robot"), QJsonObject()},
                                                        {QStringLiteral("water"), false},
                                                        {QStringLiteral("robotId"), QString()}});
        return false;
    }
    // The order of the tests matters: listInProject() runs even while a project is loading, and
    // only the modification signal is held back. A program opened for a 3D controller is listed
    // only in a folder project.
    if ((controller.isEmpty() || project.folderProject) && listInProject(path) && !project.loadingProject
        && project.workspaceFolder.isEmpty())
        emit projectModificationRequested();
    // An open or cached tab is preferred to reading the disk, because it may hold unsaved text.
    if (showOpenSourceTab(path, controller))
        return true;
    QFile file(path);
    // The size is tested before opening because newSourceEditor() reads the whole file into
    // memory.
    if (QFileInfo(path).size() > maxSourceFileSize) {
        shell.prompts->warning(
            frame, Localization::tr("Файл"),
            Localization::tr("Файл «%1» больше 128 МБ и не открыт.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QString openError;
    if (!openRegularFile(file, path, &openError)) {
        shell.prompts->warning(frame, Localization::tr("Файл"), openError);
        return false;
    }
    CodeEditor *editor = newSourceEditor(path, controller, file);
    // The title handler is connected after the text has been loaded and marked as saved. Connected
    // earlier, it would take the loading for an edit and report the project as modified.
    window.addEditorTab(editor, QFileInfo(path).fileName());
    connectSourceTabTitle(editor);
    // Headers are refreshed quietly, so a problem goes to the output pane. Programs opened for a
    // 3D controller are left out.
    if (controller.isEmpty())
        updateEditorDeviceHeaders(false);
    activateSourceTab(editor, controller);
    return true;
}

void CodeWorkspace::activateSourceTab(QWidget *tab, const QString &controller)
{
    // An empty controller does not clear the property, so a tab already tied to a 3D controller
    // keeps that tie when it is activated again.
    if (!controller.isEmpty())
        tab->setProperty("controller3D", controller);
    window.showEditorTab(tab);
    refreshEditorCommands();
    emit codeWorkspaceShowRequested(false);
}

bool CodeWorkspace::showOpenSourceTab(const QString &path, const QString &controller)
{
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        if (shell.editorTabs->widget(i)->property("path").toString() == path) {
            activateSourceTab(shell.editorTabs->widget(i), controller);
            return true;
        }
    }
    // A cached tab leaves the cache here and returns to the tab bar. Its " *" mark is worked out
    // again because the title is not changed until the next edit.
    if (QWidget *cached = takeCachedProgramTab(path)) {
        auto *cachedEditor = qobject_cast<CodeEditor *>(cached);
        window.addEditorTab(cached,
                            QFileInfo(path).fileName()
                                + (cachedEditor && cachedEditor->isModified() ? QStringLiteral(" *") : QString()));
        cached->show();
        activateSourceTab(cached, controller);
        return true;
    }
    return false;
}

CodeEditor *CodeWorkspace::newSourceEditor(const QString &path, const QString &controller, QFile &file)
{
    // The editor has no parent yet; the caller passes it to addEditorTab() right after this
    // function returns.
    auto *editor = new CodeEditor;
    editor->setObjectName(QStringLiteral("codeEditor"));
    // The raw pointer is fine in this handler because the editor is also the sender, so it exists
    // whenever the signal arrives.
    connect(editor, &CodeEditor::pythonDiagnosticsRequested, this,
            [this, editor](quint64 revision, const QString &source, const QStringList &commands) {
                checkSourceLive(editor, revision, source, commands);
            });
    if (!controller.isEmpty())
        editor->setProperty("controller3D", controller);
    editor->setLanguage(languageForPath(path));
    if (editor->languageKind() == ProgramLanguage::Basic)
        editor->setBasicCommands(basicCommandCatalog());
    if (isSketchPath(path))
        editor->setCommands(arduino::referenceCompletionEntries());
    // The path is set before the text, since checkSourceLive() reads this property and a check
    // could be requested as soon as there is text.
    editor->setProperty("path", path);
    editor->setSourceText(QString::fromUtf8(file.readAll()));
    // Loading the text counts as a change to the document, so the saved state is set afterwards.
    editor->markSaved();
    return editor;
}

void CodeWorkspace::checkSourceLive(CodeEditor *editor, quint64 revision, const QString &source,
                                    const QStringList &commands)
{
    const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), editor);
    const QString file = editor->property("path").toString();
    // C++ goes to the native check and returns early: port names from the source and the Python
    // runner are not used for it.
    if (editor->languageKind() == ProgramLanguage::Cpp) {
        runNativeCheck(editor, revision, file, source, profile, QString(), {});
        return;
    }
    const bool ev3Python = isEv3PythonProgram(profile, file);
    const EditorPorts<CodeEditor> ports(editor);
    // The names are refreshed before the runner is tested, so completion works even when no runner
    // is present.
    editor->setPortNames(portNameList(sourcePortNames(ports, profile)));
    if (!shell.pythonRunner)
        return;
    // The answer may come after the tab is closed, hence the guard. The revision travels with the
    // request and lets the editor match the diagnostics to the text they were made for.
    QPointer<CodeEditor> alive(editor);
    shell.pythonRunner->checkLive(
        editor, file, source, commands,
        [alive, revision, ev3Python](const QJsonArray &diagnostics) {
            if (alive)
                alive->applyLiveDiagnostics(revision,
                                            ev3Python ? EV3Python::translateDiagnostics(diagnostics) : diagnostics);
        },
        ev3Python);
}

void CodeWorkspace::connectSourceTabTitle(CodeEditor *editor)
{
    const auto title = [this, editor] {
        // Edits do not mark the project as modified while it is loading or while a workspace
        // folder is open, but the tab title is updated in either case. The path is read on each
        // call, so a changed path shows up in the title.
        if (!project.loadingProject && project.workspaceFolder.isEmpty())
            emit projectModificationRequested();
        window.setEditorTabTitle(editor, QFileInfo(editor->property("path").toString()).fileName()
                                             + (editor->isModified() ? QStringLiteral(" *") : QString()));
    };
    connect(editor, &QPlainTextEdit::textChanged, this, title);
    // The editor keeps the device configuration outside its document, so textChanged does not
    // report such a change and this second signal is needed.
    connect(editor, &CodeEditor::deviceConfigurationChanged, this, title);
}

// ---- Command catalogues and device headers ----

void CodeWorkspace::refreshEditorCommands()
{
    if (!shell.editorTabs)
        return;
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i));
        if (!editor)
            continue;
        const QString path = editor->property("path").toString();
        // The profile decides the catalogue as much as the language does, which is why this has to
        // run again after a robot or its devices change.
        const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), editor);
        const ProgramLanguage language = languageForPath(path);
        // The language follows the path, so a tab whose file got another suffix is corrected here.
        // It is set only when it differs, to spare the editor a needless reset.
        if (editor->languageKind() != language)
            editor->setLanguage(language);
        const bool python = language == ProgramLanguage::Python;
        // This family is handled first for all languages, because its catalogue is built from the
        // robot's devices. The continue also skips the port names below.
        if (isVexRobot(profile)) {
            const QJsonArray catalogue = vexCommandCatalogue(
                resourceDirectory(QStringLiteral("blocks")) + QStringLiteral("/vex-catalog.js"), profile, python);
            if (python)
                editor->setPythonCommands(catalogue);
            else
                editor->setCommands(catalogue);
            continue;
        }
        if (language == ProgramLanguage::Basic) {
            editor->setBasicCommands(basicCommandCatalog());
        } else if (language == ProgramLanguage::Nxc) {
            editor->setNxcCommands(loadNxtCommands());
        } else if (python) {
            // The specific dialect is tested before the general rule. The empty list in the last
            // case is deliberate: it removes commands left over from a robot the program no longer
            // belongs to.
            if (isEv3PythonProgram(profile, path))
                editor->setPythonCommands(ev3PythonCommandCatalog(EV3Python::commands()));
            else if (usesPythonByDefault(profile))
                editor->setPythonCommands(loadCommandCatalog(
                    programLanguageKey(fieldRules::currentCodeLanguage(fieldView())), profile, false));
            else
                editor->setPythonCommands({});
        }
        const EditorPorts<CodeEditor> ports(editor);
        editor->setPortNames(portNameList(sourcePortNames(ports, profile)));
    }
}

// The block writers of the source services, by the planner's choice; the
// robot's own ports, not a program's names.
bool CodeWorkspace::writeDeviceBlock(int writer, const QString &text, const QJsonObject &robot, bool python,
                                     QString *out, bool *changed, QString *error)
{
    // The writer arrives as an int and is cast back, so it must be a HeaderWriter value, as the
    // call in updateEditorDeviceHeaders() passes it.
    if (HeaderWriter(writer) == HeaderWriter::VexSection) {
        // This writer reports no change flag, so the change is found by comparing the new text
        // with the old.
        const VexSectionResult section = writeVexDeviceSection(text, robot, python);
        *out = section.text;
        *changed = section.text != text;
        *error = section.error;
        return section.error.isEmpty();
    }
    // Any writer other than the two named here falls to the EV3 block, so a new enum value needs
    // its own branch.
    const PortEdit edit = HeaderWriter(writer) == HeaderWriter::Python ? writePythonPortBlock(text, robot, false)
                          : HeaderWriter(writer) == HeaderWriter::Nxc  ? writeNxcPortBlock(text, robot, false)
                                                                       : writeEv3PortBlock(text, robot, false);
    *out = edit.text;
    *changed = edit.changed;
    *error = edit.error;
    return edit.error.isEmpty();
}

// Works in three stages: collect the open code tabs, plan the changes on their texts, then write
// to the editors. If the plan fails, the function returns before the third stage, so no tab is
// left half updated. A non-empty onlyPath must be absolute, since it is compared with absolute
// paths.
bool CodeWorkspace::updateEditorDeviceHeaders(bool interactive, const QString &onlyPath)
{
    if (!shell.editorTabs)
        return true;
    // The two lists grow together and share their indexes. The plan refers to tabs by these
    // indexes and not by positions in the tab widget, which differ as soon as a tab is skipped.
    QList<HeaderTab> tabs;
    QList<CodeEditor *> editors;
    const QString entry =
        project.entryProgramPath.isEmpty() ? QString() : QFileInfo(project.entryProgramPath).absoluteFilePath();
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(shell.editorTabs->widget(i));
        if (!editor)
            continue;
        const QString path = QFileInfo(editor->property("path").toString()).absoluteFilePath();
        if (!onlyPath.isEmpty() && onlyPath != path)
            continue;
        HeaderTab tab;
        tab.path = path;
        tab.language = editor->languageKind();
        tab.text = editor->sourceText();
        // The search stops at the first robot with this path, so a program shared by two robots is
        // planned for the first one met.
        for (auto it = project.programPaths.cbegin(); it != project.programPaths.cend(); ++it) {
            if (!it.value().isEmpty() && QFileInfo(it.value()).absoluteFilePath() == path) {
                tab.robotId = it.key();
                break;
            }
        }
        // An entry program that is assigned to no robot is treated as the chosen robot's program.
        // Other unassigned programs keep a negative id and an empty robot.
        if (tab.robotId < 0 && !entry.isEmpty() && path == entry)
            tab.robotId = chosenRobotId();
        tab.kind = project.programKinds.value(tab.robotId);
        if (tab.robotId >= 0)
            tab.robot = shell.world->robot(tab.robotId);
        tabs.append(tab);
        editors.append(editor);
    }
    // The planner gets the writer as a callback and works on copies of the text, which is what
    // keeps the editors untouched until the whole plan is known to be good.
    const HeaderPlan plan =
        planDeviceHeaders(tabs, [this](HeaderWriter writer, const QString &text, const QJsonObject &robot, bool python,
                                       QString *out, bool *changed, QString *error) {
            return writeDeviceBlock(int(writer), text, robot, python, out, changed, error);
        });
    // An interactive call shows a warning, while a background refresh writes to the output pane so
    // that it does not interrupt the user.
    if (!plan.ok) {
        if (interactive && plan.vexError)
            shell.prompts->warning(frame, Localization::tr("Устройства и порты"), Localization::translate(plan.error));
        else if (interactive)
            shell.prompts->warning(frame, Localization::tr("Имена портов"), plan.error);
        else if (plan.vexError)
            appendOutput(plan.error);
        else
            appendOutput(Localization::tr("Имена портов: ") + plan.error);
        return false;
    }
    // Configurations go in before the texts, because replaceEditorText() looks at the editor's
    // configuration to decide whether the device comment must be split from the new text.
    for (int i = 0; i < plan.vexConfigurationTabs.size(); ++i)
        editors.at(plan.vexConfigurationTabs.at(i))->setDeviceConfiguration(plan.vexConfigurations.at(i));
    for (int i = 0; i < plan.editTabs.size(); ++i)
        replaceEditorText(editors.at(plan.editTabs.at(i)), plan.editTexts.at(i));
    return true;
}

// Changes only the part of the text that differs and keeps the selection and undo history, which
// replacing the whole text with setPlainText() would lose.
void CodeWorkspace::replaceEditorText(CodeEditor *editor, const QString &newText)
{
    QString documentText = newText;
    if (!editor->deviceConfiguration().isEmpty()) {
        // The editor keeps its device comment out of the document.
        CodeEditor scratch;
        // A temporary editor splits the new text in the same way as the real one: its plain text
        // is the document without the comment, and its configuration is what the comment held.
        // Comparing the raw text would insert the comment into the visible document.
        scratch.setLanguage(editor->languageKind());
        scratch.setSourceText(newText);
        documentText = scratch.toPlainText();
        editor->setDeviceConfiguration(scratch.deviceConfiguration());
    }
    const QString oldText = editor->toPlainText();
    // Equal text leaves no undo step and sends no modification signal, although the configuration
    // may have been set just above.
    if (oldText == documentText)
        return;
    const TextReplacement r = minimalReplacement(oldText, documentText);
    QTextCursor current = editor->textCursor();
    // The selection is read before the edit, because inserting text moves the editor's own cursor.
    const int anchor = current.anchor();
    const int position = current.position();
    QTextCursor edit(editor->document());
    edit.beginEditBlock();
    // With start 4 and removed 3 the cursor selects positions 4 to 7, and insertText() replaces
    // that selection. With removed 0 nothing is selected and the text is simply inserted.
    edit.setPosition(r.start);
    edit.setPosition(r.start + r.removed, QTextCursor::KeepAnchor);
    edit.insertText(r.insert);
    edit.endEditBlock();
    const int oldLength = int(oldText.size());
    const int newLength = int(documentText.size());
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less: "abc" counts 4 characters and ends at position 3. The mapped positions are clamped to
    // this range because setPosition() rejects others.
    const int last = std::max(0, editor->document()->characterCount() - 1);
    const int mappedAnchor = std::clamp(mapReplacedPosition(anchor, r, oldLength, newLength), 0, last);
    const int mappedPosition = std::clamp(mapReplacedPosition(position, r, oldLength, newLength), 0, last);
    QTextCursor cursor(editor->document());
    // The anchor is placed first and the position second, which keeps the direction of the
    // selection: anchor 10 with position 4 remains a backward selection.
    cursor.setPosition(mappedAnchor);
    cursor.setPosition(mappedPosition, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    if (!project.loadingProject)
        emit projectModificationRequested();
}

// ---- Programs of 3D-model robots ----

void CodeWorkspace::openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                                     const QJsonValue &water, const QJsonObject &robot)
{
    const QFileInfo info(path);
    // The "EV3" default serves this availability test alone; an empty controller is passed on
    // unchanged. A water value that is not a boolean counts as false here.
    if (!info.isAbsolute() || !info.isFile()
        || !isSimulation3DAvailable(controller.isEmpty() ? QStringLiteral("EV3") : controller, water.toBool(false)))
        return;
    const QString absolute = info.absoluteFilePath();
    if (visualKindForPath(absolute).has_value()) {
        blocksEditing().openBlocks(absolute, controller, true);
    } else {
        const ProgramLanguage language = languageForPath(absolute);
        // The controller is settled from the request, the project's record and the language. If it
        // does not accept the language, the function returns before a tab is opened or a refresh
        // signal is sent.
        const QString chosen =
            modelProgramController(controller, projectRules::programController(shell, project, absolute), language);
        if (!modelProgramAccepts(chosen, language))
            return;
        openSource(absolute, chosen);
    }
    // The path is compared because opening may have failed or led to another page. Without the
    // test, the robot's marks would land on whichever tab happens to be current.
    if (QWidget *tab = shell.editorTabs->currentWidget(); tab && tab->property("path").toString() == absolute) {
        // This property and water3D are read later by configureSceneRobotPorts() to prefer this
        // robot when several run the same file.
        tab->setProperty("robot3D", robotId);
        tab->setProperty("water3D", water.isBool() ? water.toBool()
                                                   : shell.simulation3DPage && shell.simulation3DPage->isWaterMode());
        // The page's live configuration is preferred, and the robot passed in is used only when
        // the page is absent or returns nothing.
        QJsonObject configuration =
            shell.simulation3DPage ? shell.simulation3DPage->robotConfiguration(robotId) : QJsonObject();
        if (configuration.isEmpty())
            configuration = robot;
        auto *blocks = qobject_cast<BlocksEditor *>(tab);
        // A blocks document written for another controller is left alone, since this robot's ports
        // would not fit its blocks.
        if (blocks
            && sameController(blocks->document().value(QLatin1String("controller")),
                              configuration.value(QLatin1String("controller"))))
            blocks->setRobotConfiguration(configuration);
    }
    // The refresh follows even when no tab was opened above, because the result of opening is not
    // examined.
    emit filesRefreshRequested();
    updateCodeActions();
    refreshCommandTree();
    emit workspaceUiUpdateRequested();
}

} // namespace studio
