// The commands and output docks of the code page and the command tree: a
// click inserts the command into the program, the context menu shows its
// help, copies its example or marks it as a favourite; the help follows the
// selection while the help dock is open; the 2D page's output toggle follows
// the output dock.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"

#include "arduino/reference/ArduinoReference.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "editor/CommandCategories.h"
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandHelpTree.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"
#include "ev3vm/EV3Python.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/WorkspacePages.h"
#include "sources/CommandTreeRebuild.h"
#include "sources/PythonImports.h"
#include "sources/VexCommandCatalog.h"
#include "sources/VexCommandIcon.h"
#include "translators/EV3BasicCompiler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDockWidget>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// An item keeps its command id under Qt::UserRole and the command's JSON entry under this role.
// Help, insertion and the context menu read both, so the code that fills the tree must use the
// same numbers.
constexpr int EntryRole = Qt::UserRole + 2;

// Commands with these prefixes carry their title, snippet and other data in the item's entry.
// Other ids are looked up with findEv3CommandHelp, where an empty name means that the id is
// unknown.
bool isCatalogueCommand(const QString &id)
{
    return id.startsWith(QLatin1String("ql:")) || id.startsWith(QLatin1String("ino:"));
}

// The command tree's view of the page: its tree, dock and scope button, the
// program on show and the catalogues.
class PageCommandTree final : public CommandHelpTreeWindow
{
public:
    // Made on the stack for one refresh or filter call. The favourites are looked up under the
    // tree, where createDocks puts them, and are null while there is no tree.
    PageCommandTree(CodeWorkspace &code, const ShellState &shell, const FieldView &field, const ProjectState &project,
                    QWidget *frame)
        : CommandHelpTreeWindow(qobject_cast<QMainWindow *>(frame),
                                code.state().commandsTree ? code.state().commandsTree->findChild<CommandFavorites *>()
                                                          : nullptr)
        , code_(code)
        , shell_(shell)
        , field_(field)
        , project_(project)
    {}

    QTreeWidget *commandsTree() override { return code_.state().commandsTree; }
    QDockWidget *commandsDock() override { return code_.state().commandsDock; }
    // The scope button is checked while all commands show; its text offers the other view.
    bool allCommandsShown() override { return !code_.state().commandScope || code_.state().commandScope->isChecked(); }
    QJsonObject robotProfile() override
    {
        return fieldRules::robotProfileForProgram(field_,
                                                  shell_.editorTabs ? shell_.editorTabs->currentWidget() : nullptr);
    }
    ProgramLanguage currentCodeLanguage() override { return fieldRules::currentCodeLanguage(field_); }
    QString programPath() override { return projectRules::editorProgramPath(shell_, project_); }
    // Does nothing when the tab in front is not a code editor or the code page is not showing its
    // tabs.
    void setEditorCommands(const QJsonArray &catalog) override
    {
        if (CodeEditor *editor = shownCodeEditor())
            editor->setCommands(catalog);
    }

    QJsonArray basicCatalog() override { return basicCommandCatalog(); }
    QJsonArray ev3PythonFunctions() override { return EV3Python::commands(); }
    QJsonArray arduinoReferenceCommands() override { return arduino::referenceCommands(); }
    // Copies the reference's groups into the tree's own group type, keeping their order.
    QList<ArduinoCommandGroup> essentialArduinoGroups() override
    {
        QList<ArduinoCommandGroup> groups;
        for (const arduino::BasicCommandGroup &group : arduino::basicCommandGroups())
            groups.append({group.title, group.names});
        return groups;
    }

    // The catalogue is looked for beside the executable, not in the working directory, so the
    // folder the program is started from does not matter.
    QJsonArray vexCatalog(const QJsonObject &robot, bool python) override
    {
        return vexCommandCatalogue(
            QCoreApplication::applicationDirPath() + QStringLiteral("/resources/blocks/vex-catalog.js"), robot, python);
    }
    // The catalogue functions take an ordered map, so the choices are copied into one first. The
    // sections come from the catalogue as passed in, not from its expanded form.
    VexCommandExpansion expandVexDeviceCommands(const QJsonArray &catalog, bool all,
                                                const QHash<QString, QString> &choices) override
    {
        QMap<QString, QString> chosen;
        for (auto it = choices.begin(); it != choices.end(); ++it)
            chosen.insert(it.key(), it.value());
        // The studio:: prefix reaches the free function; without it the name would resolve to this
        // method.
        return {studio::expandVexDeviceCommands(catalog, all, chosen), vexCommandSections(catalog, chosen)};
    }
    // Without studio:: this would call itself without end.
    QString canonicalVexCommandId(const QString &id) override { return studio::canonicalVexCommandId(id); }
    QIcon vexCommandIcon(const QJsonObject &entry, const QColor &color) override
    {
        return studio::vexCommandIcon(entry, color);
    }
    void scheduleRefresh() override
    {
        // The refresh waits for the next turn of the event loop, when this short-lived object is
        // already gone. The lambda therefore captures the workspace and not this, and with the
        // workspace as context the call is dropped if the workspace is destroyed first.
        QTimer::singleShot(0, &code_, [code = &code_] { code->refreshCommandTree(); });
    }

private:
    // The code editor of the current tab while the code page shows its tabs.
    CodeEditor *shownCodeEditor() const
    {
        // The editor tabs can hold a code editor while another workspace tab or a visual editor is
        // in front; such an editor must not be given the commands.
        if (!shell_.editorTabs || !shell_.workspaceTabs || shell_.workspaceTabs->currentIndex() != CodeTab
            || projectRules::isVisualEditorActive(shell_))
            return nullptr;
        return qobject_cast<CodeEditor *>(shell_.editorTabs->currentWidget());
    }

    CodeWorkspace &code_;
    const ShellState &shell_;
    // Held by value, since fieldView() returns a temporary that a reference member would outlive.
    const FieldView field_;
    const ProjectState &project_;
};

} // namespace

// ---- Docks ----

void CodeWorkspace::createDocks(QMainWindow *window)
{
    // The docks' signals reach the page with the window as their context,
    // so that the window's teardown cuts them before it hides the docks.
    codeState.commandsDock = new QDockWidget(Localization::tr("Команды EV3"), window);
    // Qt's saveState and restoreState recognise docks by object name, so renaming one loses its
    // place in layouts already saved.
    codeState.commandsDock->setObjectName(QStringLiteral("commandsDock"));
    // Created without a parent; the layout and the dock's setWidget take ownership below.
    codeState.commandsTree = new QTreeWidget;
    codeState.commandsTree->setObjectName(QStringLiteral("commandsTree"));
    codeState.commandsTree->setMinimumWidth(250);
    codeState.commandsTree->setHeaderHidden(true);
    auto *container = new QWidget;
    auto *commandsLayout = new QVBoxLayout(container);
    commandsLayout->setContentsMargins(6, 6, 6, 6);
    commandsLayout->setSpacing(5);
    codeState.commandScope = new QPushButton(Localization::tr("Только основные команды"));
    codeState.commandScope->setObjectName(QStringLiteral("commandScope"));
    codeState.commandScope->setCheckable(true);
    // Checked before the signal is connected, so the handler does not run while the dock is still
    // being built. The text set above already fits the checked state.
    codeState.commandScope->setChecked(true);
    connect(codeState.commandScope, &QPushButton::toggled, window, [this](bool all) {
        codeState.commandScope->setText(all ? Localization::tr("Только основные команды")
                                            : Localization::tr("Показать все команды"));
        applyCommandScope();
    });
    commandsLayout->addWidget(codeState.commandScope);
    commandsLayout->addWidget(codeState.commandsTree, 1);
    codeState.commandsDock->setWidget(container);
    codeState.commandsDock->setMinimumHeight(180);
    window->addDockWidget(Qt::RightDockWidgetArea, codeState.commandsDock);
    codeState.commandsTree->setIndentation(13);
    codeState.commandsTree->setIconSize(QSize(18, 18));
    codeState.commandsTree->collapseAll();
    codeState.commandsTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A child of the tree, so it is deleted with it and can be found by findChild both from the
    // tree and from the frame.
    new CommandFavorites(codeState.commandsTree, codeState.commandsTree);
    connect(codeState.commandsTree, &QTreeWidget::currentItemChanged, window,
            [this](QTreeWidgetItem *item) { showCommandItemHelp(item); });
    connect(codeState.commandsTree, &QTreeWidget::itemClicked, window,
            [this](QTreeWidgetItem *item, int column) { insertCommandItem(item, column); });
    connect(codeState.commandsTree, &QTreeWidget::customContextMenuRequested, window,
            [this](const QPoint &position) { showCommandItemMenu(position); });

    codeState.outputDock = new QDockWidget(Localization::tr("Вывод и сборка"), window);
    codeState.outputDock->setObjectName(QStringLiteral("outputDock"));
    codeState.outputPane = new QPlainTextEdit;
    codeState.outputPane->setObjectName(QStringLiteral("outputPane"));
    codeState.outputPane->setReadOnly(true);
    // Once 5000 lines are reached, each further line pushes out the oldest, which bounds the
    // memory a long run takes.
    codeState.outputPane->setMaximumBlockCount(5000);
    QFont font(QStringLiteral("Consolas"), 10);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    codeState.outputPane->setFont(font);
    // The 2D page's output view shares the pane's document, so text added to one appears in both
    // and the line limit holds for both. The document still belongs to the output pane. The view
    // must exist before this method runs, or it is left with its own document.
    if (auto *fieldOutput = window->findChild<QPlainTextEdit *>(QStringLiteral("fieldOutput"))) {
        fieldOutput->setFont(font);
        fieldOutput->setDocument(codeState.outputPane->document());
    }
    codeState.outputDock->setWidget(codeState.outputPane);
    window->addDockWidget(Qt::BottomDockWidgetArea, codeState.outputDock);
    connect(codeState.outputDock, &QDockWidget::visibilityChanged, window,
            [this](bool visible) { syncOutputToggle(visible); });
    window->resizeDocks({codeState.outputDock}, {160}, Qt::Vertical);
    window->resizeDocks({codeState.commandsDock}, {290}, Qt::Horizontal);
}

// Keeps the 2D page's toggle in step with the dock, whichever way the dock was shown or hidden.
void CodeWorkspace::syncOutputToggle(bool visible)
{
    // The signal also reports false when the dock merely lies behind another one in a tab group.
    // isHidden() is true only for a dock that was really hidden, so a dock tabbed behind another
    // leaves the toggle checked.
    Q_UNUSED(visible);
    // While another page is in front, changes of the dock are not carried over to the toggle.
    if (!codeState.outputDock || !shell.centralStack || shell.centralStack->currentWidget() != shell.workspaceTabs
        || shell.workspaceTabs->currentIndex() != Simulation2DTab)
        return;
    if (auto *toggle = frame->findChild<QAbstractButton *>(QStringLiteral("simulationOutputToggle")))
        toggle->setChecked(!codeState.outputDock->isHidden());
}

// ---- The tree ----

void CodeWorkspace::refreshCommandTree()
{
    // Both are null until createDocks has run, so an earlier refresh is ignored.
    if (!codeState.commandsTree || !codeState.commandsDock)
        return;
    // The view lives for this call only; what must last between rebuilds is kept in commandTree.
    PageCommandTree tree(*this, shell, fieldView(), project, frame);
    studio::refreshCommandTree(tree, *commandTree);
}

void CodeWorkspace::commandContextTitle()
{
    applyBasicCommandFilter();
}

void CodeWorkspace::applyBasicCommandFilter()
{
    if (!codeState.commandsTree || !codeState.commandsDock)
        return;
    PageCommandTree tree(*this, shell, fieldView(), project, frame);
    studio::applyBasicCommandFilter(tree);
}

// For VEX the scope goes into the expansion of the device commands, so the items themselves can
// differ and the tree is rebuilt. In other contexts filtering the present items is enough. A tree
// without the property yields an empty string and takes the filter path.
void CodeWorkspace::applyCommandScope()
{
    if (codeState.commandsTree
        && codeState.commandsTree->property("commandControllerContext").toString().startsWith(QLatin1String("vex/")))
        refreshCommandTree();
    else
        commandContextTitle();
}

// ---- Help, insertion and the context menu ----

void CodeWorkspace::showCommandItemHelp(QTreeWidgetItem *item)
{
    // The item is null when the selection is cleared. Testing that help is visible keeps a mere
    // move through the tree from opening it; the context menu calls showCommandHelp directly and
    // skips this test.
    if (!item || !codeState.commandsTree || codeState.commandsTree->currentColumn() != 0
        || !CommandBrowser::isHelpVisible(qobject_cast<QMainWindow *>(frame)))
        return;
    showCommandHelp(item->data(0, Qt::UserRole).toString(), item->data(0, EntryRole).toJsonObject());
}

void CodeWorkspace::showCommandHelp(const QString &id, const QJsonObject &entry)
{
    if (isCatalogueCommand(id)) {
        if (entry.isEmpty())
            return;
        const bool arduinoEntry = id.startsWith(QLatin1String("ino:"));
        // The page is passed as a function that owns a copy of the entry, so it can still run
        // after this method returns. The Arduino page reads the theme inside it, so a page
        // generated again uses the theme of that moment.
        CommandBrowser::showGeneratedHelp(qobject_cast<QMainWindow *>(frame),
                                          entry.value(QStringLiteral("title")).toString(), [entry, arduinoEntry] {
                                              return arduinoEntry ? arduino::referenceHelpHtml(entry, isLightTheme())
                                                                  : CommandBrowser::commandHelpHtml(entry);
                                          });
        return;
    }
    const Ev3CommandHelp help = findEv3CommandHelp(id);
    // Items without a known command, such as a group heading, end here and leave the help as it
    // is.
    if (help.name.isEmpty())
        return;
    CommandBrowser::showGeneratedHelp(qobject_cast<QMainWindow *>(frame), help.title,
                                      [help] { return ev3CommandHelpHtml(help, isLightTheme()); });
}

// Needs a current code editor and a click in the first column. EV3 commands insert their ready
// snippet; catalogue commands go on to the checks of their entry, whose order matters.
void CodeWorkspace::insertCommandItem(QTreeWidgetItem *item, int column)
{
    CodeEditor *editor = currentCodeEditor();
    if (!item || column != 0 || !editor)
        return;
    const QString id = item->data(0, Qt::UserRole).toString();
    if (!isCatalogueCommand(id)) {
        const Ev3CommandHelp help = findEv3CommandHelp(id);
        if (help.name.isEmpty())
            return;
        editor->textCursor().insertText(help.snippet);
        editor->setFocus();
        return;
    }
    const QJsonObject entry = item->data(0, EntryRole).toJsonObject();
    // Tested before the snippet, so a control template is handed over whole even if its entry has
    // no snippet text.
    if (entry.value(QStringLiteral("controlTemplate")).toBool()) {
        CommandBrowser::insertCommand(editor, entry);
        return;
    }
    // The command depends on a device that is not set up yet, so the user is told and nothing is
    // inserted.
    if (entry.value(QStringLiteral("requiresVexConfiguration")).toBool()) {
        window.showStatusMessage(Localization::tr("Сначала настрой устройство в «Устройства и порты»."), 6500);
        return;
    }
    QString snippet = entry.value(QStringLiteral("snippet")).toString();
    if (snippet.isEmpty())
        return;
    // Expanded before the imports are planned, so the planner sees the text that will really be
    // inserted.
    snippet = expandSnippet(snippet);
    QTextCursor cursor = editor->textCursor();
    // Removing the selection, adding imports and inserting the snippet become one undo step. The
    // block must be closed by endEditBlock, so do not add a return in between.
    cursor.beginEditBlock();
    if (editor->languageKind() == ProgramLanguage::Python) {
        // Removed before toPlainText() is read below, because the import position must refer to
        // the text without the selection.
        cursor.removeSelectedText();
        QStringList imports;
        for (const QJsonValue &value : entry.value(QStringLiteral("imports")).toArray())
            imports << value.toString();
        const SnippetImports planned = ensureSpikeImports(
            editor->toPlainText(), fieldRules::robotProfileForProgram(fieldView(), editor), snippet, imports);
        snippet = planned.snippet;
        if (!planned.importText.isEmpty()) {
            // A second cursor leaves the user's cursor at its place in the code. Qt moves that one
            // along: with 20 characters inserted at position 0, a cursor at 40 ends at 60.
            QTextCursor importCursor(editor->document());
            // characterCount() includes the closing paragraph mark, so the last valid position is
            // one less. For the text "ab" the count is 3 and a planned position of 10 becomes 2;
            // in an empty document the result is 0.
            importCursor.setPosition(std::clamp(planned.position, 0, editor->document()->characterCount() - 1));
            importCursor.insertText(planned.importText);
        }
        // Later lines take the indentation of the cursor's line.
        snippet = CommandBrowser::insertIndented(cursor, snippet);
    }
    // In other languages the selection is still there, and insertText replaces it.
    cursor.insertText(snippet);
    cursor.endEditBlock();
    // textCursor() gave a copy, so it is handed back to put the editor's cursor after the inserted
    // text.
    editor->setTextCursor(cursor);
    editor->setFocus();
}

void CodeWorkspace::showCommandItemMenu(const QPoint &position)
{
    if (!codeState.commandsTree)
        return;
    QTreeWidgetItem *item = codeState.commandsTree->itemAt(position);
    if (!item)
        return;
    // The id, entry and help are copied before the menu opens. The item is not touched afterwards,
    // so a tree rebuilt while the menu is open does no harm.
    const QString id = item->data(0, Qt::UserRole).toString();
    const QJsonObject entry = item->data(0, EntryRole).toJsonObject();
    // Stays empty for catalogue commands, whose example is made from the entry instead.
    Ev3CommandHelp help;
    if (!isCatalogueCommand(id)) {
        help = findEv3CommandHelp(id);
        if (help.name.isEmpty())
            return;
    }
    auto *favorites = frame->findChild<CommandFavorites *>();
    QMenu menu(frame);
    QAction *info = menu.addAction(Localization::tr("Информация о команде…"));
    QAction *copy = menu.addAction(Localization::tr("Копировать пример"));
    QAction *favorite = nullptr;
    if (favorites)
        favorite = menu.addAction(favorites->contains(id) ? Localization::tr("★ Убрать из избранного")
                                                          : Localization::tr("☆ Добавить в избранное"));
    // The position is in the viewport's coordinates, as itemAt expects, so the viewport and not
    // the tree maps it to the screen.
    QAction *chosen = menu.exec(codeState.commandsTree->viewport()->mapToGlobal(position));
    // Must come before the comparisons: without favourites the favorite action is null too, so a
    // dismissed menu would match it and call toggle on a null pointer.
    if (!chosen)
        return;
    if (chosen == favorite)
        favorites->toggle(id);
    else if (chosen == copy)
        QApplication::clipboard()->setText(isCatalogueCommand(id) ? CommandBrowser::commandExample(entry)
                                                                  : help.example);
    else if (chosen == info)
        showCommandHelp(id, entry);
}

} // namespace studio
