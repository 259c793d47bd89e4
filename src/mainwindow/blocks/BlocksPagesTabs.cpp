// Block and flowchart programs in the window: opening them in blocks tabs and
// the tabs' page requests, the blocks editor in view, new flowchart files and
// the flowchart menus.
#include "mainwindow/blocks/BlocksPages.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/WorkspacePages.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "core/Theme.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "web/WebServices.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

#include <array>

namespace studio {

// The shell's folder of installed resources.
QString resourceDirectory(const QString &name);

namespace {

// Writes an exported program in one piece; the old file stays on failure.
bool writeExportedProgram(const QString &path, const QString &code, QString *error)
{
    return writeFileInProject(QString(), path, code.toUtf8(), error, false);
}

bool isVexIq(const QJsonValue &controller)
{
    // A missing or non-string value gives false instead of a default controller. The test is on
    // the platform in the controller's traits, so it holds for each controller of that platform.
    const std::optional<Controller> kind = controller.isString() ? controllerOf(controller.toString()) : std::nullopt;
    return kind && controllerTraits(*kind).platform == RobotPlatform::Vex;
}

bool isCurrentTab(QTabWidget *tabs, QWidget *tab)
{
    // A QPointer whose tab was deleted arrives here as null and gives false, so callers may use
    // the tab right after a true answer.
    return tabs && tab && tabs->currentWidget() == tab;
}

bool isScene3DTab(const QPointer<BlocksEditor> &tab)
{
    return tab && tab->property("scene3D").toBool();
}

} // namespace

BlocksEditor *BlocksPages::blocksEditorInView() const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return studio::blocksEditorInView(shell, shownProgram.isVisualEditorActive());
}

BlocksEditor *BlocksPages::currentEv3BlocksEditor() const
{
    return ev3BlocksEditorInView(shell, shownProgram.isVisualEditorActive());
}

BlocksEditor *BlocksPages::currentQlNativeBlocksEditor() const
{
    return qlNativeBlocksEditorInView(shell, shownProgram.isVisualEditorActive());
}

BlocksEditor *BlocksPages::currentQueltaNativeBlocksEditor() const
{
    // The controllers with a native C/C++ build are exactly the native ones.
    return currentQlNativeBlocksEditor();
}

std::optional<ProgramLanguage> BlocksPages::queltaNativeCodeLanguage() const
{
    BlocksEditor *editor = currentQueltaNativeBlocksEditor();
    if (!editor)
        return std::nullopt;
    return programLanguageOf(editor->document().value(QLatin1String("codeLanguage")).toString());
}

BlocksEditor *BlocksPages::currentDiagramEditor() const
{
    return diagramEditorInView(shell, shownProgram.isVisualEditorActive());
}

void BlocksPages::openBlocks(const QString &path, const QString &controller)
{
    // The flag chooses between the field and the 3D scene for flowcharts only. A blocks tab is put
    // in the 3D scene whatever is passed here.
    openBlocks(path, controller, false);
}

// Checks the file first, then reuses the tab that already shows it or creates one, and finally
// sets the tab's mode, controller and robot. That last step also runs for a reused tab, since the
// same flowchart can be opened for the field one time and for the 3D scene the next.
void BlocksPages::openBlocks(const QString &path, const QString &requiredController, bool scene3D)
{
    const QFileInfo info(path);
    // A relative path or a missing file is ignored without a message.
    if (!info.isAbsolute() || !info.isFile())
        return;
    const QString absolute = info.absoluteFilePath();
    const std::optional<VisualKind> kind = visualKindForPath(absolute);
    const bool diagram = kind == VisualKind::Diagram;
    const QString title = diagram ? Localization::tr("Блок-схема") : Localization::tr("Программа из блоков");

    QString error;
    const QJsonObject document = fieldRules::readProgramInfo(shell, absolute, &error);
    // Without a required controller the document's own is used, so the comparison below then
    // rejects only a wrong kind or a missing "controller".
    const QString controller =
        requiredController.isEmpty() ? document.value(QLatin1String("controller")).toString() : requiredController;
    // The key itself must be present. A file without it is refused here, although preparing a
    // robot's program reads such a file as an EV3 one.
    if (document.isEmpty() || visualKindOf(document) != kind || !document.contains(QLatin1String("controller"))
        || !sameController(document.value(QLatin1String("controller")), QJsonValue(controller))) {
        // An empty error means the file was read but does not fit; otherwise the reader's own
        // message is shown.
        shell.prompts->warning(frame, title,
                               error.isEmpty() ? Localization::tr("Программа предназначена для другого контроллера.")
                                               : error);
        return;
    }

    // Tabs are matched by the absolute path stored in their "path" property. A tab found this way
    // keeps its own document, so edits in it are not replaced by what was just read from disk.
    BlocksEditor *editor = nullptr;
    for (int i = 0; i < shell.editorTabs->count() && !editor; ++i) {
        auto *candidate = qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i));
        if (candidate && candidate->property("path").toString() == absolute)
            editor = candidate;
    }
    if (!editor) {
        editor = new BlocksEditor;
        useServices(*editor, shell.services);
        editor->setProperty("path", absolute);
        // The final mode is stored before the first load. For a new flowchart tab the comparison
        // further down then finds no change and does not reload it.
        editor->setProperty("scene3D", scene3D || !diagram);
        editor->setProperty("savedBlockProject", document);
        editor->setTheme(!isLightTheme(), isBlueAccent());
        editor->setDocument(document);
        window.addEditorTab(editor, info.fileName());
        // Done for new tabs only, because connecting a reused tab again would run each handler
        // twice.
        connectBlocksTab(editor, diagram);
    }
    if (diagram) {
        // Has to be read before the property is overwritten on the next line.
        const bool changed = editor->property("scene3D").toBool() != scene3D;
        editor->setProperty("scene3D", scene3D);
        // Setting an invalid QVariant removes a dynamic property. The handler of open2DRequested
        // relies on this, as it asks whether "controller3D" is valid.
        editor->setProperty("controller3D", scene3D ? QVariant(controller) : QVariant());
        // The configuration stays empty in the 3D scene, and also in 2D when no robot on the field
        // has this program.
        QJsonObject robot;
        if (!scene3D) {
            const int robotId = fieldRules::robotForProgram(fieldView(), absolute);
            if (robotId >= 0)
                robot = shell.world->robot(robotId);
        }
        editor->setRobotConfiguration(robot);
        // Only a switch between field and scene reloads the page; opening the same tab again in
        // the same mode just shows it.
        if (changed)
            editor->reload();
    } else {
        editor->setProperty("controller3D", controller);
        editor->setProperty("scene3D", true);
    }
    window.showEditorTab(editor);
    shownProgram.showCodeWorkspace(false);
}

// Called once per tab, from openBlocks. The handlers decide by the tab's state at the time of the
// signal, not at connection, because a flowchart can change between field and 3D scene while open.
void BlocksPages::connectBlocksTab(BlocksEditor *editor, bool diagram)
{
    // Handlers hold a QPointer rather than the raw pointer, so a tab deleted in the meantime reads
    // as null.
    QPointer<BlocksEditor> tab(editor);
    connect(editor, &BlocksEditor::workspaceChanged, this, [this, tab] { markBlocksTabModified(tab); });
    connect(editor, &BlocksEditor::open2DRequested, this, [this, tab] {
        // Signals from a tab that is not in front are dropped, since the program to assign is not
        // passed along and has to be the one in view.
        if (isCurrentTab(shell.editorTabs, tab))
            programBuilding.assignProgramToRobot(tab->property("controller3D").isValid());
    });
    connect(editor, &BlocksEditor::compileRequested, this, [this, tab, diagram](const QString &source) {
        if (isCurrentTab(shell.editorTabs, tab))
            compileBlocksTab(tab, diagram, source);
    });
    if (diagram) {
        // A flowchart in the 3D scene has its run there, so the button only brings up the
        // simulation page. A deleted tab gives false in isScene3DTab and reaches startTabIn2D,
        // which handles null.
        connect(editor, &BlocksEditor::run2DRequested, this, [this, tab] {
            if (!isScene3DTab(tab))
                startTabIn2D(tab);
            else if (shell.simulation3DPage)
                window.showWorkspaceWidget(shell.simulation3DPage);
        });
    } else {
        // «▷ 2D» of a blocks page: the 2D run starts, or says why it cannot.
        connect(editor, &BlocksEditor::run2DRequested, this, [this, tab] {
            // No scene test here: blocks tabs always carry scene3D as true, so testing it would
            // keep them from ever starting in 2D.
            if (isCurrentTab(shell.editorTabs, tab))
                startTabIn2D(tab);
        });
    }
    if (diagram) {
        // A flowchart has two handlers for uploadRequested, and Qt runs them in the order of
        // connection: this one, then buildBlocksTabUpload below. Their cases must stay disjoint,
        // or one press would upload twice.
        connect(editor, &BlocksEditor::uploadRequested, this,
                [this, tab](const QString &source) { uploadDiagramTab(tab, source); });
        connect(editor, &BlocksEditor::connectDeviceRequested, this, [this] { emit connectDeviceRequested(); });
        connect(editor, &BlocksEditor::stopRequested, this, [this] { emit operatorStopRequested(); });
    }
    connect(editor, &BlocksEditor::themeToggleRequested, this, [this] { window.setLightAppearance(!isLightTheme()); });
    connect(editor, &BlocksEditor::errorOccurred, this,
            [this](const QString &message) { window.showStatusMessage(message, 9000); });
    connect(editor, &BlocksEditor::readyChanged, this, [this] { emit codeActionsChanged(); });
    connect(editor, &BlocksEditor::ev3UploadMenuRequested, this, [this] { programBuilding.showVisualUploadMenu(); });
    // Connected for both kinds. The source text that comes with the signal is left out, because
    // the builds started here take the tab itself.
    connect(editor, &BlocksEditor::uploadRequested, this, [this, tab, diagram] {
        if (tab)
            buildBlocksTabUpload(tab, diagram);
    });
    if (diagram)
        connect(editor, &BlocksEditor::diagramMenuStateChanged, this, &BlocksPages::updateDiagramMenu);
    connect(editor, &BlocksEditor::fileActionRequested, this, [this, tab, diagram](const QString &action) {
        if (tab)
            runBlocksFileAction(tab, diagram, action);
    });
}

// The 2D run from a blocks tab. With no robot holding a program yet, the
// tab's program goes to a robot first, as «Открыть 2D» sends it.
void BlocksPages::startTabIn2D(const QPointer<BlocksEditor> &tab)
{
    // All conditions must hold: not one robot has a program, the tab is in front, and its file is
    // on no robot. As soon as any robot has a program, nothing is assigned and the run starts with
    // what is there.
    if (tab && project.programPaths.isEmpty() && isCurrentTab(shell.editorTabs, tab)
        && fieldRules::robotForProgram(fieldView(), tab->property("path").toString()) < 0)
        programBuilding.assignProgramToRobot(false);
    // Sent even when nothing was assigned or the tab is gone, so the receiver decides whether a
    // run is possible.
    emit runStartRequested();
}

// An edited tab is marked as unsaved, a star after its file name.
void BlocksPages::markBlocksTabModified(const QPointer<BlocksEditor> &tab)
{
    if (!tab)
        return;
    tab->setProperty("modified3D", true);
    // The title is rebuilt from the path each time, so repeated edits do not pile up stars.
    window.setEditorTabTitle(tab, QFileInfo(tab->property("path").toString()).fileName() + QStringLiteral(" *"));
}

// The tab's check: the build its controller takes, or, in a 3D scene, a note
// that the run is there.
void BlocksPages::compileBlocksTab(const QPointer<BlocksEditor> &tab, bool diagram, const QString &source)
{
    // The tab is used without a null test, so it must exist; the connection checks isCurrentTab
    // first. The order of the tests matters: a native tab whose codeLanguage is Python fails the C
    // and C++ test and goes on to the later ones. The false and 0 passed below mean a check, where
    // the upload methods pass true and 1.
    const QJsonObject document = tab->document();
    if (isVexIq(document.value(QLatin1String("controller"))))
        programBuilding.buildVexProgram(false, nullptr);
    else if (currentQueltaNativeBlocksEditor() == tab
             && (programLanguageOf(document.value(QLatin1String("codeLanguage")).toString()) == ProgramLanguage::C
                 || programLanguageOf(document.value(QLatin1String("codeLanguage")).toString())
                        == ProgramLanguage::Cpp))
        programBuilding.buildT2C(false, tab);
    else if (fieldRules::currentQueltaBlocksEditor(fieldView()) == tab)
        emit queltaUploadRequested(tab, 0, source);
    else if (!isScene3DTab(tab))
        emit compileRequested();
    else
        window.showStatusMessage(diagram
                                     ? Localization::tr("Блок-схема проверена. Запуск доступен в 3D-модели.")
                                     : Localization::tr("Программа из блоков проверена. Запуск доступен в 3D-модели."),
                                 5000);
}

// A diagram's upload through the link or route its controller has; the
// builds that follow are buildBlocksTabUpload's.
void BlocksPages::uploadDiagramTab(const QPointer<BlocksEditor> &tab, const QString &source)
{
    // The signal may come from a flowchart that is no longer in view, while the tests below ask
    // about the editor in view.
    if (!tab || currentDiagramEditor() != tab)
        return;
    // The two bare returns are deliberate gaps. For an EV3 flowchart not set to C++, or a native
    // one not set to Python, the second handler of the same signal does the build, so nothing may
    // be sent here.
    if (isVexIq(tab->document().value(QLatin1String("controller"))))
        programBuilding.buildVexProgram(true, nullptr);
    else if (currentEv3BlocksEditor() == tab && programBuilding.ev3VisualUploadLanguage() != ProgramLanguage::Cpp)
        return;
    else if (currentQueltaNativeBlocksEditor() == tab
             && programBuilding.visualUploadLanguage() != ProgramLanguage::Python)
        return;
    else if (fieldRules::currentQueltaBlocksEditor(fieldView()) == tab)
        emit queltaUploadRequested(tab, 1, source);
    else if (!isScene3DTab(tab))
        emit uploadRequested();
}

void BlocksPages::buildBlocksTabUpload(const QPointer<BlocksEditor> &tab, bool diagram)
{
    // The flowchart case is left out because uploadDiagramTab has already started that build. A
    // tab that matches no branch is ignored, having been served there or having no upload of this
    // sort.
    if (!diagram && isVexIq(tab->document().value(QLatin1String("controller"))))
        programBuilding.buildVexProgram(true, nullptr);
    else if (currentEv3BlocksEditor() == tab && programBuilding.ev3VisualUploadLanguage() != ProgramLanguage::Cpp)
        programBuilding.buildEv3Visual(tab);
    else if (currentQueltaNativeBlocksEditor() == tab
             && programBuilding.visualUploadLanguage() != ProgramLanguage::Python)
        programBuilding.buildT2C(true, tab);
}

// The file menu of a blocks page: a blocks tab's, or the code page's own
// (the page-wide editor saves the project and opens projects).
void BlocksPages::runBlocksFileAction(BlocksEditor *editor, bool diagram, const QString &action)
{
    const bool pageWide = editor == shell.visualEditor;
    const bool save = action == QLatin1String("save");
    if (save || action == QLatin1String("saveAs")) {
        // For the page-wide editor "saveAs" saves the workspace and "save" the project. A 2D tab
        // in a draft project saves the project for both actions. Other tabs are passed on with a
        // flag that is true for "saveAs". Blocks tabs carry scene3D, so in a draft only flowcharts
        // take the middle branch.
        if (pageWide && !save)
            openProject.saveCurrentWorkspace();
        else if (pageWide || (isDraftProject(project.projectFilePath) && !editor->property("scene3D").toBool()))
            openProject.save();
        else
            emit programTabSaveRequested(editor, !save);
    } else if (action == QLatin1String("new")) {
        // The new flowchart takes over the controller and profile of the one on show. The empty
        // last argument tells createDiagram that this is not a copy of an example. A blocks tab
        // outside the code page ignores "new".
        const QJsonObject document = editor->document();
        if (diagram)
            createDiagram(BlocksEditor::defaultDiagram(document.value(QLatin1String("controller")).toString(),
                                                       document.value(QLatin1String("spikeProfile")).toString()),
                          Localization::tr("Новая блок-схема.kvdiagram"), QString());
        else if (pageWide)
            openProject.newProject();
    } else if (action == QLatin1String("open")) {
        if (diagram)
            openProject.openProgramDialog();
        else if (pageWide)
            openProject.openProjectDialog();
    } else if (action == QLatin1String("ports")) {
        emit programPortsRequested();
    } else if (action == QLatin1String("devices")) {
        emit portsRequested();
    } else if (action == QLatin1String("exampleRegulator")) {
        openDiagramExample(QStringLiteral("line-regulator.kvdiagram"));
    } else if (action == QLatin1String("exampleMove")) {
        openDiagramExample(QStringLiteral("move-and-limit.kvdiagram"));
    } else if (pageWide && action == QLatin1String("spikePlay") && isSpikeProgram()) {
        // The program is prepared first, and the play request goes out only if that succeeded.
        if (prepareCurrentBlockProgram(editor->generatedCode()))
            emit spikePlayRequested();
    } else if (pageWide && action == QLatin1String("spikeStop") && isSpikeProgram()) {
        emit stopOnDeviceRequested();
    } else if (!pageWide && (action == QLatin1String("exportCpp") || action == QLatin1String("exportPython"))) {
        // Tabs export C++ and Python from the code they already hold. The page-wide editor and
        // NXC, matched in any letter case, go through exportGeneratedProgram in the last branch.
        exportTabProgram(editor, action == QLatin1String("exportPython"));
    } else {
        // Unhandled actions end up here too, such as "spikePlay" from a tab, so the name is
        // checked again and unknown ones do nothing.
        if (action == QLatin1String("exportCpp") || action == QLatin1String("exportPython")
            || action.compare(QLatin1String("exportNXC"), Qt::CaseInsensitive) == 0)
            exportGeneratedProgram(editor);
    }
}

// A blocks tab exports what its page generated last, in the language of the
// action, under its own file's name.
void BlocksPages::exportTabProgram(BlocksEditor *tab, bool python)
{
    const QString code = tab->generatedCode();
    // Nothing is offered for export while the page reports errors or has produced only blank text;
    // there is no message.
    if (code.trimmed().isEmpty() || !tab->errors().isEmpty())
        return;
    const QString language = python ? QStringLiteral("Python") : QStringLiteral("C++");
    const QString suffix = python ? QStringLiteral(".py") : QStringLiteral(".cpp");
    const QString title = Localization::tr("Экспорт %1").arg(language);
    // completeBaseName cuts at the last dot only, so "line.v2.kvdiagram" suggests "line.v2" plus
    // the new suffix.
    QString base = QFileInfo(tab->property("path").toString()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("program");
    // The filter is put together from the same two strings, for example "Python (*.py)".
    QString chosen = shell.prompts->saveFile(frame, title + QStringLiteral("…"), newFilePath(base + suffix),
                                             language + QStringLiteral(" (*") + suffix + QLatin1Char(')'));
    if (chosen.isEmpty())
        return;
    chosen = withSuffix(chosen, suffix);
    QString error;
    if (!writeExportedProgram(chosen, code, &error))
        shell.prompts->warning(frame, title, error);
}

void BlocksPages::exportGeneratedProgram(BlocksEditor *tab)
{
    // The language follows the document and the current code language, not
    // the page's button.
    const std::optional<ProgramLanguage> native =
        currentQueltaNativeBlocksEditor() == tab
            ? programLanguageOf(tab->document().value(QStringLiteral("codeLanguage")).toString())
            : std::nullopt;
    // The plan settles language, suffix, titles and filter together, so the dialogs and the source
    // chosen below agree. native is empty unless this tab is the native editor in view.
    const ExportPlan plan = blocksExportPlan(native, fieldRules::currentCodeLanguage(fieldView()));
    const bool cFamily = plan.cFamily;
    const QString &suffix = plan.suffix;
    const QString &language = plan.languageTitle;
    const QString &title = plan.boxTitle;

    QString error;
    // The flush comes first, so that the export holds the latest edits. If it succeeds but the
    // page has errors, error is empty and the page's own list is shown.
    if (!tab->flush(&error, 2500) || !tab->errors().isEmpty()) {
        shell.prompts->warning(frame, title, error.isEmpty() ? tab->errors().join(QLatin1Char('\n')) : error);
        return;
    }
    QString code;
    if (cFamily) {
        // C and C++ need the complete source for the controller, which can fail for a reason of
        // its own; the other languages take the generated code as it is.
        QString formError;
        code = tab->controllerProgramSource(&formError);
        if (!formError.isEmpty()) {
            shell.prompts->warning(frame, title, formError);
            return;
        }
    } else {
        code = tab->generatedCode();
    }
    if (code.trimmed().isEmpty())
        return;

    // The page-wide editor may have no path of its own, so the name then follows the project's
    // entry program.
    QString programPath = tab->property("path").toString();
    if (programPath.isEmpty() && tab == shell.visualEditor)
        programPath = project.entryProgramPath;
    // Only Python from that one editor gets a name derived from the project and program.
    // Everything else is offered as "program" with the plan's suffix.
    const QString suggested = plan.python && fieldRules::currentQueltaBlocksEditor(fieldView()) == tab
                                  ? fieldRules::pythonProgramFileName(project, programPath)
                                  : QStringLiteral("program") + suffix;
    QString chosen = shell.prompts->saveFile(frame, Localization::tr("Экспорт программы %1").arg(language),
                                             newFilePath(suggested), plan.filter);
    if (chosen.isEmpty())
        return;
    chosen = withSuffix(chosen, suffix);
    if (!writeExportedProgram(chosen, code, &error)) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    // Remembered only after a successful write, so a cancelled or failed export does not change
    // the folder.
    rememberProgramsFolder(chosen);
}

// Example files are opened as copies: the document is read here and createDiagram asks where to
// save it, refusing the example's own path.
void BlocksPages::openDiagramExample(const QString &fileName)
{
    BlocksEditor *shown = currentDiagramEditor();
    // With no flowchart in view the examples for EV3 are used.
    const QString controller =
        shown ? shown->document().value(QLatin1String("controller")).toString() : QStringLiteral("EV3");
    const bool quelta = isQlController(controllerOf(controller));
    const QString folder = resourceDirectory(quelta ? QStringLiteral("quelta") : QStringLiteral("examples"));
    const QString suggested = quelta ? QStringLiteral("quelta-") + fileName : fileName;
    // The prefix belongs only to the name offered for saving, not to the file read. For
    // "line-regulator.kvdiagram" the second set is read from its diagrams folder under that same
    // name, yet suggested as "quelta-line-regulator.kvdiagram".
    const QString examplePath = folder + QStringLiteral("/diagrams/") + fileName;
    QString error;
    QJsonObject document = fieldRules::readProgramInfo(shell, examplePath, &error);
    if (document.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Пример блок-схемы"), error);
        return;
    }
    // One set of examples serves several controllers, so the copy is given the controller of the
    // flowchart on show. Otherwise openBlocks could refuse it as made for another one.
    if (quelta)
        document.insert(QStringLiteral("controller"), controller);
    createDiagram(document, suggested, examplePath);
}

// An empty examplePath means a new flowchart, a filled one a copy of an example. Only the first
// turns into a draft project when no project is open; an example copy is saved to a file the user
// picks in either case.
void BlocksPages::createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath)
{
    const bool projectOpen = !project.projectFilePath.isEmpty();
    if (examplePath.isEmpty() && !projectOpen) {
        if (const std::optional<Controller> controller =
                robotController(document)) // a diagram of no known controller starts no draft
            openProject.createDraftProject(*controller, VisualKind::Diagram, QString(), true);
        return;
    }
    // Title and filter shown as they stand.
    const QString title =
        examplePath.isEmpty() ? Localization::tr("Создать блок-схему") : Localization::tr("Сохранить копию примера");
    const QString initial =
        projectOpen ? QDir(project.projectFolder).filePath(suggestedName) : newFilePath(suggestedName);
    QString chosen = shell.prompts->saveFile(frame, title, initial, Localization::tr("Блок-схема (*.kvdiagram)"));
    if (chosen.isEmpty())
        return;
    // A name not recognised as a flowchart gets the suffix added rather than replaced, so "line"
    // becomes "line.kvdiagram". This comes before the comparison below, which needs the final
    // path.
    if (visualKindForPath(chosen) != VisualKind::Diagram)
        chosen += QStringLiteral(".kvdiagram");
    const QString target = QFileInfo(chosen).absoluteFilePath();
    // An empty path never matches, which lets a new flowchart through although its examplePath is
    // empty.
    const auto same = [&target](const QString &other) {
        return !other.isEmpty() && QFileInfo(other).absoluteFilePath() == target;
    };
    // Writing over the example itself or the program open in the editor is refused, because the
    // new content would replace a file still in use as a source.
    if (same(examplePath) || same(shownProgram.editorProgramPath())) {
        shell.prompts->warning(frame, title, Localization::tr("Выбери новое имя файла."));
        return;
    }
    QString error;
    if (!writeFileAtomically(target, QJsonDocument(document).toJson(QJsonDocument::Indented), &error)) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    // Opening comes after the write, since the program is loaded from the file and not from the
    // document in memory.
    openProject.openProgram(target);
}

// Brings the flowchart menus in line with the flowchart in view. It runs on each menu state change
// of a flowchart tab, and with no flowchart in view it hides both menus and all tagged actions.
void BlocksPages::updateDiagramMenu()
{
    BlocksEditor *editor = currentDiagramEditor();
    for (QMenu *menu : frame->findChildren<QMenu *>())
        if (menu->objectName() == QLatin1String("projectDiagramMenu")
            || menu->objectName() == QLatin1String("subprogramMenu"))
            menu->menuAction()->setVisible(editor != nullptr);
    // With no editor the state is an empty object, so each lookup in it reads as false.
    const QJsonObject state = editor ? editor->diagramMenuState() : QJsonObject();
    const bool python =
        editor
        && programLanguageOf(editor->document().value(QLatin1String("language")).toString()) == ProgramLanguage::Python;
    const bool ready = editor && editor->isReady();
    for (QAction *action : frame->findChildren<QAction *>()) {
        // findChildren returns all actions in the window. The property set in registerActions
        // picks out the ones that belong here, and its value is also the key into the state.
        const QString key = action->property("diagramMenuAction").toString();
        if (key.isEmpty())
            continue;
        if (key == QLatin1String("toggleCode"))
            action->setText(python ? Localization::tr("Показать Python блок-схемы")
                                   : Localization::tr("Показать C++ блок-схемы"));
        // Only the export that matches the flowchart's language is shown: a Python one hides
        // "exportCpp", and any other hides "exportPython".
        action->setVisible(editor && !(key == QLatin1String("exportPython") && !python)
                           && !(key == QLatin1String("exportCpp") && python));
        // Being ready is enough for most actions. Undo, redo and the two subprogram saves also
        // need the page to report that there is something to act on.
        bool enabled = ready;
        if (enabled && (key == QLatin1String("undo") || key == QLatin1String("redo")))
            enabled = state.value(key).toBool();
        else if (enabled
                 && (key == QLatin1String("saveSubprogramLibrary") || key == QLatin1String("saveSubprogramFile")))
            enabled = state.value(QLatin1String("hasSubprograms")).toBool();
        action->setEnabled(enabled);
        // setChecked emits toggled but not triggered, so bringing the mark up to date here does
        // not send the action back to the page.
        if (action->isCheckable())
            action->setChecked(state.value(key).toBool());
    }
}

void BlocksPages::registerActions(ActionRegistry &registry)
{
    // A flowchart menu action: the flowchart editor on show performs it.
    const auto add = [this, &registry](const char *text, const QString &key, bool checkable) {
        auto *action = new QAction(Localization::tr(text), frame);
        action->setObjectName(QStringLiteral("diagramMenu_") + key);
        // The key has three uses: updateDiagramMenu finds the action by it, reads its state under
        // it, and the handler passes it to the page. A new entry therefore needs a key the page
        // knows.
        action->setProperty("diagramMenuAction", key);
        action->setCheckable(checkable);
        // Hidden until updateDiagramMenu finds a flowchart in view.
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, key] {
            // The editor is looked up when the action is triggered, so one action serves whichever
            // flowchart is then in front and does nothing when there is none.
            if (BlocksEditor *editor = currentDiagramEditor())
                editor->requestAction(key);
        });
        // The registry name is the key with a prefix, for example "diagram.undo".
        registry.add(QStringLiteral("diagram.") + key, QStringLiteral("blocks"), action);
    };
    add("Новая блок-схема…", QStringLiteral("new"), false);
    add("Пример: движение по линии…", QStringLiteral("exampleRegulator"), false);
    add("Пример: подпрограммы…", QStringLiteral("exampleMove"), false);
    add("Экспорт C++…", QStringLiteral("exportCpp"), false);
    add("Экспорт Python…", QStringLiteral("exportPython"), false);
    add("Отменить действие в схеме", QStringLiteral("undo"), false);
    add("Повторить действие в схеме", QStringLiteral("redo"), false);
    add("Сохранить в библиотеку", QStringLiteral("saveSubprogramLibrary"), false);
    add("Загрузить из библиотеки", QStringLiteral("loadSubprogramLibrary"), false);
    add("Сохранить в файл", QStringLiteral("saveSubprogramFile"), false);
    add("Загрузить из файла", QStringLiteral("loadSubprogramFile"), false);
    // The entries marked true are checkable, and their mark is read back from the page's state
    // under the same key.
    add("Показывать сетку", QStringLiteral("showGrid"), true);
    add("Привязка к сетке", QStringLiteral("snapToGrid"), true);
    add("Показывать параметры блоков", QStringLiteral("showLabels"), true);
    // This caption is only the starting one, as updateDiagramMenu sets it again to name Python or
    // C++ after the flowchart's language.
    add("Показать C++ блок-схемы", QStringLiteral("toggleCode"), true);
    add("Команды блок-схемы", QStringLiteral("textHelp"), false);
}

} // namespace studio
