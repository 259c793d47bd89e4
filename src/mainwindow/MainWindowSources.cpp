// The main window's members over the source services: the program ports
// command and the commands dock's tree.
#include "mainwindow/MainWindow.h"

#include "arduino/reference/ArduinoReference.h"
#include "editor/CodeEditor.h"
#include "editor/CommandCategories.h"
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandHelpTree.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"
#include "editor/Ev3CommandHelp.h"
#include "ev3vm/EV3Python.h"
#include "sources/CommandTreeRebuild.h"
#include "translators/EV3BasicCompiler.h"
#include "sources/ProgramPortsDialog.h"
#include "sources/VexCommandCatalog.h"
#include "sources/VexCommandIcon.h"
#include <QCoreApplication>

#include <QDockWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace studio {
namespace {

// The code editor of the current tab while the code page shows its tabs.
CodeEditor *codeEditorOf(MainWindow &window, QTabWidget *editorTabs)
{
    // Gives null when a widget is missing, when another workspace tab or the visual editor is
    // active, and also when the current tab is not a CodeEditor, since qobject_cast then fails.
    // Callers have to test the result.
    QTabWidget *workspace = window.workspaceTabs();
    if (!editorTabs || !workspace || workspace->currentIndex() != MainWindow::CodeTab || window.project().isVisualEditorActive())
        return nullptr;
    return qobject_cast<CodeEditor *>(editorTabs->currentWidget());
}

// Answers the ports dialog's questions about the window. It holds only references and pointers and
// is made on the stack by configureProgramPorts, so it must not be kept beyond that call.
class WindowPorts final : public ProgramPortsWindow
{
public:
    WindowPorts(MainWindow &window, QTabWidget *editorTabs) : window_(window), editorTabs_(editorTabs) {}

    QWidget *dialogParent() override { return &window_; }
    QPlainTextEdit *currentCodeEditor() override { return codeEditorOf(window_, editorTabs_); }
    bool showsCodePage() override
    {
        // Both levels are checked because the workspace can stay on its code tab while the central
        // stack shows another page.
        return window_.centralStack() && window_.centralStack()->currentIndex() == MainWindow::WorkspacePage
               && window_.workspaceTabs() && window_.workspaceTabs()->currentIndex() == MainWindow::CodeTab;
    }
    bool isVisualEditorActive() override { return window_.project().isVisualEditorActive(); }
    bool currentTabIsBlocksEditor() override
    {
        QWidget *tab = editorTabs_ ? editorTabs_->currentWidget() : nullptr;
        // Compares by class name, so no BlocksEditor header is needed here. The string must carry
        // the namespace and be changed along with the class name.
        return tab && tab->inherits("studio::BlocksEditor");
    }
    bool hasCurrentDiagramEditor() override { return window_.blocks().currentDiagramEditor() != nullptr; }
    QJsonObject robotProfileForProgram(QPlainTextEdit *editor) override { return window_.run2D().robotProfileForProgram(editor); }
    void configurePorts() override { window_.configurePorts(); }
    // The Arduino workspace has no sketch page of its own in this window yet.
    bool arduinoSketchPageActive(QWidget **, QString *) override { return false; }
    void setEditorPortNames(QPlainTextEdit *editor, const QStringList &names) override
    {
        // An editor of another type is passed over silently.
        if (auto *code = qobject_cast<CodeEditor *>(editor))
            code->setPortNames(names);
    }

private:
    MainWindow &window_;
    QTabWidget *editorTabs_;
};

// Lives as long as the window: board catalogues and VEX device choices.
class CommandTreeStateHolder : public QObject
{
public:
    using QObject::QObject;
    CommandTreeState state;
};

// Makes the holder on first use and finds it again by object name, so the state survives from one
// refresh to the next. The window is its parent and deletes it. The class has no Q_OBJECT macro,
// so the name is what identifies it and must stay unique among the window's direct children.
CommandTreeState &commandTreeState(MainWindow &window)
{
    auto *holder = window.findChild<CommandTreeStateHolder *>(QStringLiteral("kvCommandTreeState"),
                                                              Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new CommandTreeStateHolder(&window);
        holder->setObjectName(QStringLiteral("kvCommandTreeState"));
    }
    return holder->state;
}

// Supplies the command tree code with the window's widgets, the current program and the command
// catalogues. A new one is made for each refresh or filter pass, so anything that must last
// belongs in CommandTreeState, not here.
class WindowCommandTree final : public CommandHelpTreeWindow
{
public:
    // The favourites are looked up among the tree's children; without a tree the base class gets
    // null.
    WindowCommandTree(MainWindow &window, QTreeWidget *tree, QDockWidget *dock, QPushButton *scope,
                      QTabWidget *editorTabs)
        : CommandHelpTreeWindow(&window, tree ? tree->findChild<CommandFavorites *>() : nullptr), window_(window),
          tree_(tree), dock_(dock), scope_(scope), editorTabs_(editorTabs)
    {
    }

    QTreeWidget *commandsTree() override { return tree_; }
    QDockWidget *commandsDock() override { return dock_; }
    // The scope button is checked while only the essential commands show.
    bool allCommandsShown() override { return scope_ && !scope_->isChecked(); }
    QJsonObject robotProfile() override
    {
        return window_.run2D().robotProfileForProgram(editorTabs_ ? editorTabs_->currentWidget() : nullptr);
    }
    QString currentCodeLanguage() override { return window_.currentCodeLanguage(); }
    QString programPath() override { return window_.project().editorProgramPath(); }
    void setEditorCommands(const QJsonArray &catalog) override
    {
        // With no code editor in front the catalogue is simply not handed on.
        if (CodeEditor *editor = codeEditorOf(window_, editorTabs_))
            editor->setCommands(catalog);
    }

    QJsonArray basicCatalog() override { return basicCommandCatalog(); }
    QJsonArray ev3PythonFunctions() override { return EV3Python::commands(); }
    QJsonArray arduinoReferenceCommands() override { return arduino::referenceCommands(); }
    QList<ArduinoCommandGroup> essentialArduinoGroups() override
    {
        QList<ArduinoCommandGroup> groups;
        for (const arduino::BasicCommandGroup &group : arduino::basicCommandGroups())
            groups.append({group.title, group.names});
        return groups;
    }

    QJsonArray vexCatalog(const QJsonObject &robot, bool python) override
    {
        // The path starts from the program's own directory, so it does not depend on the current
        // working directory.
        return vexCommandCatalogue(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/blocks/vex-catalog.js"),
                                   robot, python);
    }
    VexCommandExpansion expandVexDeviceCommands(const QJsonArray &catalog, bool all,
                                                const QHash<QString, QString> &choices) override
    {
        // The choices arrive as a hash while the functions below are given a map, so they are
        // copied once and both the expansion and the sections work from the same set.
        QMap<QString, QString> chosen;
        for (auto it = choices.begin(); it != choices.end(); ++it)
            chosen.insert(it.key(), it.value());
        return {studio::expandVexDeviceCommands(catalog, all, chosen), vexCommandSections(catalog, chosen)};
    }
    // The namespace prefix is needed: inside the class the plain name would find this method and
    // call it without end.
    QString canonicalVexCommandId(const QString &id) override { return studio::canonicalVexCommandId(id); }
    QIcon vexCommandIcon(const QJsonObject &entry, const QColor &color) override
    {
        return studio::vexCommandIcon(entry, color);
    }
    void scheduleRefresh() override
    {
        // Waits for the next turn of the event loop, so a refresh asked for during a refresh does
        // not nest. The lambda captures the window and not this adapter, which is gone by then;
        // with the window as context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, &window_, [window = &window_] { window->refreshCommandTree(); });
    }

private:
    MainWindow &window_;
    QTreeWidget *tree_;
    QDockWidget *dock_;
    QPushButton *scope_;
    QTabWidget *editorTabs_;
};

} // namespace

void MainWindow::configureProgramPorts()
{
    WindowPorts ports(*this, editorTabs);
    studio::configureProgramPorts(ports);
}

void MainWindow::refreshCommandTree()
{
    // The refresh may be asked for before the dock and its tree exist; it then does nothing.
    if (!commandsTree || !commandsDock)
        return;
    WindowCommandTree tree(*this, commandsTree, commandsDock, commandScope, editorTabs);
    studio::refreshCommandTree(tree, commandTreeState(*this));
}

void MainWindow::commandContextTitle()
{
    applyBasicCommandFilter();
}

// Applies the filter to the existing tree without passing the lasting CommandTreeState, which only
// refreshCommandTree hands over.
void MainWindow::applyBasicCommandFilter()
{
    if (!commandsTree || !commandsDock)
        return;
    WindowCommandTree tree(*this, commandsTree, commandsDock, commandScope, editorTabs);
    studio::applyBasicCommandFilter(tree);
}

} // namespace studio
