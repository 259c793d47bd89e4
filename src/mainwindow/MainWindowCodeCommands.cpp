// The command tree of the code page: a click inserts the command into the
// program, the context menu shows its help, copies its example or marks it
// as a favourite; the help follows the selection while the help dock is
// open; the 2D page's output toggle follows the output dock.
#include "mainwindow/MainWindow.h"

#include "arduino/reference/ArduinoReference.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandSnippets.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"
#include "mainwindow/CodeRoutes.h"
#include "sources/PythonImports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QJsonArray>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>

namespace studio {

namespace {

// Item data slot for the command's JSON entry; the id sits beside it in Qt::UserRole. Whatever
// fills the tree must use the same slot, or entries read back empty.
constexpr int EntryRole = Qt::UserRole + 2;

// The prefix picks the data source: "ql:" and "ino:" ids are described by the item's JSON entry,
// any other id is looked up with findEv3CommandHelp().
bool isCatalogueCommand(const QString &id)
{
    return id.startsWith(QLatin1String("ql:")) || id.startsWith(QLatin1String("ino:"));
}

} // namespace

void MainWindow::showCommandItemHelp(QTreeWidgetItem *item)
{
    // The help dock is tested here and not in showCommandHelp(), so the context menu can ask for
    // help regardless of this check.
    if (!item || !commandsTree || commandsTree->currentColumn() != 0 || !CommandBrowser::isHelpVisible(this))
        return;
    showCommandHelp(item->data(0, Qt::UserRole).toString(), item->data(0, EntryRole).toJsonObject());
}

void MainWindow::showCommandHelp(const QString &id, const QJsonObject &entry)
{
    if (isCatalogueCommand(id)) {
        if (entry.isEmpty())
            return;
        const bool arduinoEntry = id.startsWith(QLatin1String("ino:"));
        // The lambda captures copies, so it needs neither the tree item nor this call's locals.
        // The theme is read inside it, each time the HTML is built.
        CommandBrowser::showGeneratedHelp(this, entry.value(QStringLiteral("title")).toString(), [entry, arduinoEntry] {
            return arduinoEntry ? arduino::referenceHelpHtml(entry, isLightTheme()) : CommandBrowser::commandHelpHtml(entry);
        });
        return;
    }
    // A result with an empty name means the id is unknown; group rows without a command end here
    // too.
    const Ev3CommandHelp help = findEv3CommandHelp(id);
    if (help.name.isEmpty())
        return;
    CommandBrowser::showGeneratedHelp(this, help.title, [help] { return ev3CommandHelpHtml(help, isLightTheme()); });
}

void MainWindow::insertCommandItem(QTreeWidgetItem *item, int column)
{
    CodeEditor *editor = code().currentCodeEditor();
    if (!item || column != 0 || !editor)
        return;
    const QString id = item->data(0, Qt::UserRole).toString();
    if (!isCatalogueCommand(id)) {
        const Ev3CommandHelp help = findEv3CommandHelp(id);
        if (help.name.isEmpty())
            return;
        // This path skips snippet expansion and import planning; insertText() replaces the current
        // selection.
        editor->textCursor().insertText(help.snippet);
        editor->setFocus();
        return;
    }
    const QJsonObject entry = item->data(0, EntryRole).toJsonObject();
    // Tested before the VEX flag, so an entry with both flags set takes the template route and
    // shows no message.
    if (entry.value(QStringLiteral("controlTemplate")).toBool()) {
        CommandBrowser::insertCommand(editor, entry);
        return;
    }
    if (entry.value(QStringLiteral("requiresVexConfiguration")).toBool()) {
        showStatusMessage(Localization::tr("Сначала настрой устройство в «Устройства и порты»."), 6500);
        return;
    }
    QString snippet = entry.value(QStringLiteral("snippet")).toString();
    if (snippet.isEmpty())
        return;
    snippet = expandSnippet(snippet);
    QTextCursor cursor = editor->textCursor();
    // One edit block covers removing the selection, adding imports and inserting the snippet, so a
    // single undo reverts them all.
    cursor.beginEditBlock();
    if (editor->language() == QLatin1String("python")) {
        // The selection goes first so that the text passed to ensureSpikeImports() no longer
        // contains it; an import that was selected must not count as present.
        cursor.removeSelectedText();
        QStringList imports;
        for (const QJsonValue &value : entry.value(QStringLiteral("imports")).toArray())
            imports << value.toString();
        const SnippetImports planned =
            ensureSpikeImports(editor->toPlainText(), run2D().robotProfileForProgram(editor), snippet, imports);
        snippet = planned.snippet;
        if (!planned.importText.isEmpty()) {
            QTextCursor importCursor(editor->document());
            // characterCount() includes the final paragraph separator: for "abc" it is 4, so the
            // last valid position is 3, and an empty document gives 0. Qt shifts the main cursor
            // when text is inserted before it.
            importCursor.setPosition(std::clamp(planned.position, 0, editor->document()->characterCount() - 1));
            importCursor.insertText(planned.importText);
        }
        // Later lines take the indentation of the cursor's line.
        snippet = CommandBrowser::insertIndented(cursor, snippet);
    }
    cursor.insertText(snippet);
    cursor.endEditBlock();
    // textCursor() returned a copy, so the editor's own cursor moves only when this one is set
    // back.
    editor->setTextCursor(cursor);
    editor->setFocus();
}

void MainWindow::showCommandItemMenu(const QPoint &position)
{
    if (!commandsTree)
        return;
    QTreeWidgetItem *item = commandsTree->itemAt(position);
    if (!item)
        return;
    // Id and entry are copied before the menu opens, since exec() runs its own event loop; the
    // item is not used afterwards.
    const QString id = item->data(0, Qt::UserRole).toString();
    const QJsonObject entry = item->data(0, EntryRole).toJsonObject();
    Ev3CommandHelp help;
    if (!isCatalogueCommand(id)) {
        help = findEv3CommandHelp(id);
        if (help.name.isEmpty())
            return;
    }
    auto *favorites = findChild<CommandFavorites *>();
    QMenu menu(this);
    QAction *info = menu.addAction(Localization::tr("Информация о команде…"));
    QAction *copy = menu.addAction(Localization::tr("Копировать пример"));
    QAction *favorite = nullptr;
    if (favorites)
        favorite = menu.addAction(favorites->contains(id) ? Localization::tr("★ Убрать из избранного")
                                                          : Localization::tr("☆ Добавить в избранное"));
    QAction *chosen = menu.exec(commandsTree->viewport()->mapToGlobal(position));
    if (!chosen)
        return;
    // A dismissed menu has already returned, so chosen is not null here and cannot match favorite
    // when no CommandFavorites exists.
    if (chosen == favorite)
        favorites->toggle(id);
    else if (chosen == copy)
        QApplication::clipboard()->setText(isCatalogueCommand(id) ? CommandBrowser::commandExample(entry) : help.example);
    else if (chosen == info)
        showCommandHelp(id, entry);
}

void MainWindow::applyCommandScope()
{
    // A context starting with "vex/" rebuilds the tree; any other context, or no tree, only calls
    // commandContextTitle().
    if (commandsTree && commandsTree->property("commandControllerContext").toString().startsWith(QLatin1String("vex/")))
        refreshCommandTree();
    else
        commandContextTitle();
}

void MainWindow::syncOutputToggle(bool visible)
{
    // The argument can be false while the dock is merely covered by another tab or its window is
    // minimised. isHidden() below reports only an explicit hide, so the toggle stays checked in
    // those cases.
    Q_UNUSED(visible);
    if (!outputDock || ShellState::centralStack->currentWidget() != ShellState::workspaceTabs
        || ShellState::workspaceTabs->currentIndex() != Simulation2DTab)
        return;
    if (auto *toggle = findChild<QAbstractButton *>(QStringLiteral("simulationOutputToggle")))
        toggle->setChecked(!outputDock->isHidden());
}

} // namespace studio
