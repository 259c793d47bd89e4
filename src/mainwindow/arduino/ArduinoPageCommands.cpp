// The Arduino command dock: the tree of core commands, control templates and
// library commands, its search, scope and tabs, insertion and help.
#include "mainwindow/arduino/ArduinoPage.h"

#include "arduino/reference/ArduinoReference.h"
#include "arduino/reference/ComponentReference.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"
#include "mainwindow/ArduinoCommandTree.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

using namespace ArduinoCommandTree;

// A null item and an item with nothing stored under RecordRole both come back as an empty object,
// so callers test isEmpty() once and need no separate pointer check.
QJsonObject itemRecord(const QTreeWidgetItem *item)
{
    return item ? item->data(0, RecordRole).toJsonObject() : QJsonObject();
}

// Library categories are told apart by the marker rebuildArduinoCommandTree stores under
// CategoryRole, not by their title. A null item counts as not a library, so a caller may pass
// parent() directly.
bool isLibraryCategory(const QTreeWidgetItem *item)
{
    return item && item->data(0, CategoryRole).toString() == librariesMarker();
}

// Visits a parent before its children. The item is used again after its visit, so a visitor must
// not delete it.
void forEachItem(QTreeWidgetItem *item, const std::function<void(QTreeWidgetItem *)> &visit)
{
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        forEachItem(item->child(i), visit);
}

void forEachItem(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &visit)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        forEachItem(tree->topLevelItem(i), visit);
}

} // namespace

// Called once by installArduinoUi: the dock, its widgets and their handlers.
static void buildArduinoCommandDock(QMainWindow *window, QDockWidget **dockOut, QTreeWidget **treeOut,
                                    QLineEdit **searchOut, QPushButton **scopeOut, QTabBar **tabsOut, QTimer **timerOut)
{
    QDockWidget *dock = CommandBrowser::createCommandDock(window, Localization::tr("Команды Arduino"));
    dock->setObjectName(QStringLiteral("arduinoCommandsDock"));
    // DockWidgetClosable is left out, so the dock can be moved and floated but has no close
    // button.
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *content = new QWidget(dock);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);
    QPushButton *scope = CommandBrowser::createBasicCommandsToggle(content);
    scope->setObjectName(QStringLiteral("arduinoCommandScope"));
    scope->setCheckable(true);
    // Checked means the full list: filterArduinoCommands reads the unchecked state as "basic
    // commands". It is set before installArduinoCommandDock connects toggled, so no filtering runs
    // while the dock is still being built.
    scope->setChecked(true);
    auto *search = new QLineEdit(content);
    search->setObjectName(QStringLiteral("arduinoCommandSearch"));
    search->setPlaceholderText(Localization::tr("Найти команду или библиотеку…"));
    auto *tabs = new QTabBar(content);
    tabs->setObjectName(QStringLiteral("arduinoCommandTabs"));
    // The order of the two tabs matters: the search and filter code addresses them by number, 0
    // for the main commands and 1 for the libraries.
    tabs->addTab(Localization::tr("Основное"));
    tabs->addTab(Localization::tr("Библиотеки"));
    auto *tree = new QTreeWidget(content);
    tree->setObjectName(QStringLiteral("arduinoCommandsTree"));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setMinimumWidth(250);
    tree->setIndentation(13);
    tree->setIconSize(QSize(18, 18));
    tree->setUniformRowHeights(true);
    // Qt emits customContextMenuRequested under this policy alone; without it
    // showArduinoCommandMenu would not be called.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(scope);
    layout->addWidget(search);
    layout->addWidget(tabs);
    layout->addWidget(tree, 1);
    auto *timer = new QTimer(content);
    // One shot of 100 ms, restarted by typing, so the tree is searched after a pause and not on
    // each key. With keys at 0, 60 and 120 ms the search runs once, at about 220 ms.
    timer->setSingleShot(true);
    timer->setInterval(100);
    dock->setWidget(content);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    window->resizeDocks({dock}, {300}, Qt::Horizontal);
    *dockOut = dock;
    *treeOut = tree;
    *searchOut = search;
    *scopeOut = scope;
    *tabsOut = tabs;
    *timerOut = timer;
}

// pageState.arduinoWorkspace must be set before this runs. The handlers capture that pointer now,
// so they would not follow a workspace assigned later.
void ArduinoPage::installArduinoCommandDock()
{
    buildArduinoCommandDock(widgets.frame, &pageState.arduinoCommandsDock, &pageState.arduinoCommandsTree,
                            &pageState.arduinoCommandSearch, &pageState.arduinoCommandScope,
                            &pageState.arduinoCommandTabs, &pageState.arduinoSearchTimer);
    // detachFromWindow walks this list to cut the connections from these widgets to the page, so a
    // widget added to the dock with a handler on the page belongs here too. The explicit element
    // type turns the different pointers into QObject pointers.
    for (QObject *object : std::initializer_list<QObject *>{
             pageState.arduinoCommandsDock, pageState.arduinoCommandsTree, pageState.arduinoCommandSearch,
             pageState.arduinoCommandScope, pageState.arduinoCommandTabs, pageState.arduinoSearchTimer})
        pageState.arduinoInstalled.append(object);
    QTreeWidget *tree = pageState.arduinoCommandsTree;
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;

    connect(tree, &QTreeWidget::itemClicked, this,
            [this, page](QTreeWidgetItem *item) { useArduinoCommand(page, item); });
    // Runs for keyboard moves as well as clicks, and with null when the selection is cleared. Null
    // gives an empty record, so the help on display then stays as it was.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, page](QTreeWidgetItem *current) {
        updateArduinoActions();
        const QJsonObject record = itemRecord(current);
        if (!record.isEmpty() && CommandBrowser::isHelpVisible(widgets.frame))
            emit page->commandHelpRequested(record);
    });
    connect(tree, &QTreeWidget::customContextMenuRequested, this,
            [this, tree, page](const QPoint &position) { showArduinoCommandMenu(tree, page, position); });
    // Starting a timer that is already running begins its interval again, which is what delays the
    // search until typing stops.
    connect(pageState.arduinoCommandSearch, &QLineEdit::textChanged, pageState.arduinoSearchTimer,
            [this] { pageState.arduinoSearchTimer->start(); });
    connect(pageState.arduinoSearchTimer, &QTimer::timeout, this, [this, tree] { searchArduinoCommands(tree); });
    connect(pageState.arduinoCommandScope, &QPushButton::toggled, this, [this] { filterArduinoCommands(); });
    // Also runs when the search or the filter switches the tab in code. The current item is
    // dropped first because it belongs to the tab being left, whose rows the filter is about to
    // hide.
    connect(pageState.arduinoCommandTabs, &QTabBar::currentChanged, this, [this] {
        pageState.arduinoCommandsTree->setCurrentItem(nullptr);
        filterArduinoCommands();
    });
    // Requests from clicks, selection changes and the context menu all arrive here as a signal of
    // the workspace, so the help is built in one place.
    connect(page, &arduino::CircuitWorkspace::commandHelpRequested, this, [this](const QJsonObject &record) {
        if (record.isEmpty())
            return;
        // The help is passed as a function that holds its own copy of the record and asks for the
        // theme when called, so the HTML follows the theme of that moment.
        CommandBrowser::showGeneratedHelp(widgets.frame, commandDisplayName(record),
                                          [record] { return arduino::referenceHelpHtml(record, isLightTheme()); });
    });
    connect(page, &arduino::CircuitWorkspace::componentHelpRequested, this, &ArduinoPage::showArduinoComponentHelp);
}

// A clicked command: its help while help is shown, else its text in the sketch.
void ArduinoPage::useArduinoCommand(arduino::CircuitWorkspace *page, QTreeWidgetItem *item)
{
    const QJsonObject record = itemRecord(item);
    if (record.isEmpty())
        return;
    if (CommandBrowser::isHelpVisible(widgets.frame)) {
        emit page->commandHelpRequested(record);
        return;
    }
    // Control templates go into the current sketch editor through insertCommand, which takes the
    // whole record. With no editor the click does nothing; it does not fall through to
    // insertSnippet, which takes plain text.
    if (record.value(QLatin1String("controlTemplate")).toBool()) {
        if (QPlainTextEdit *editor = currentSketchEditor(page))
            CommandBrowser::insertCommand(editor, record);
        return;
    }
    page->insertSnippet(commandSnippetText(record));
}

void ArduinoPage::showArduinoCommandMenu(QTreeWidget *tree, arduino::CircuitWorkspace *page, const QPoint &position)
{
    QTreeWidgetItem *item = tree->itemAt(position);
    const QJsonObject record = itemRecord(item);
    if (record.isEmpty())
        return;
    // Selecting the row first runs the currentItemChanged handler, so the actions, and the help if
    // it is visible, match the row the menu was opened on.
    tree->setCurrentItem(item);
    auto *menu = new QMenu(widgets.frame);
    // popup() returns at once, so the menu cannot be a local object; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *info = menu->addAction(Localization::tr("Информация о команде…"));
    info->setObjectName(QStringLiteral("arduinoCommandInformation"));
    connect(info, &QAction::triggered, page, [page, record] { emit page->commandHelpRequested(record); });
    QAction *copy = menu->addAction(Localization::tr("Копировать пример"));
    connect(copy, &QAction::triggered, menu, [record] {
        // Any string example is copied as it is, even an empty one. The snippet text is used when
        // the field is missing or not a string.
        const QJsonValue example = record.value(QLatin1String("example"));
        QApplication::clipboard()->setText(example.isString() ? example.toString() : commandSnippetText(record));
    });
    // itemAt() and the signal's position use viewport coordinates, so the viewport, not the tree,
    // maps them to the screen.
    menu->popup(tree->viewport()->mapToGlobal(position));
}

// Filters the commands; a search found only on the other tab turns to it.
void ArduinoPage::searchArduinoCommands(QTreeWidget *tree)
{
    filterArduinoCommands();
    // Trimmed and case-folded the same way as in filterArduinoCommands, so both agree on what
    // matches: "  Servo " becomes "servo". contains() is case-sensitive here, so the text under
    // SearchTextRole has to be case-folded as well.
    const QString filter = pageState.arduinoCommandSearch->text().trimmed().toCaseFolded();
    if (filter.isEmpty())
        return;
    bool inLibraries = false;
    bool inMain = false;
    // Counts matches on both tabs whether or not the rows are hidden. Top-level items are skipped,
    // so a category title alone is no match; a command's parent decides which tab it counts for.
    forEachItem(tree, [&](QTreeWidgetItem *item) {
        if (item->parent() && item->data(0, SearchTextRole).toString().contains(filter))
            (isLibraryCategory(item->parent()) ? inLibraries : inMain) = true;
    });
    // With tab 0 shown and matches in libraries alone, the index becomes 1, and the currentChanged
    // handler then filters the tree again for that tab. Matches on both tabs, or none at all,
    // leave the user where they are.
    const int shown = pageState.arduinoCommandTabs->currentIndex();
    if (shown == 0 && !inMain && inLibraries)
        pageState.arduinoCommandTabs->setCurrentIndex(1);
    else if (shown == 1 && !inLibraries && inMain)
        pageState.arduinoCommandTabs->setCurrentIndex(0);
}

void ArduinoPage::showArduinoComponentHelp(const QString &type)
{
    // The heading is the translated title, then the untranslated name, then the type itself, so a
    // type without a reference entry still gets a heading.
    const QJsonObject entry = arduino::componentReferenceEntry(type);
    QString title = Localization::translate(entry.value(QLatin1String("title")).toString());
    if (title.isEmpty())
        title = entry.value(QLatin1String("name")).toString();
    if (title.isEmpty())
        title = type;
    CommandBrowser::showGeneratedHelp(widgets.frame, title,
                                      [type] { return arduino::componentHelpHtml(type, isLightTheme()); });
}

// Remembers the selected command, the open categories and the scroll position, clears the tree,
// fills it with basic groups, control templates and libraries in that order, and then puts the
// remembered state back.
void ArduinoPage::rebuildArduinoCommandTree()
{
    if (!pageState.arduinoWorkspace || !pageState.arduinoCommandsTree)
        return;
    QTreeWidget *tree = pageState.arduinoCommandsTree;
    QTreeWidgetItem *current = tree->currentItem();
    // The selection is remembered by id because clear() deletes the items. A selected category
    // with children gives an empty id and is not selected again.
    const QString currentId = current && current->childCount() == 0 ? current->data(0, IdRole).toString() : QString();
    const int scroll = tree->verticalScrollBar()->value();
    // Has to be read before clear(). On the first build the basic groups open while templates and
    // libraries start closed, since the set of open categories is still empty; later builds follow
    // that set.
    const bool firstBuild = tree->topLevelItemCount() == 0;
    QSet<QString> expanded;
    forEachItem(tree, [&](QTreeWidgetItem *item) {
        if (item->childCount() > 0 && item->isExpanded())
            expanded.insert(categoryPath(item));
    });

    // The page's catalogue is the reference's merged command list; a page
    // that offers none leaves the tree to the reference itself.
    QJsonArray records = pageState.arduinoWorkspace->commandCatalog();
    if (records.isEmpty())
        records = arduino::referenceCommands();
    const SortedCommands sorted = sortCommands(records);

    tree->setUpdatesEnabled(false);
    // Deletes all items, so the pointer in current must not be used below this line.
    tree->clear();
    QTreeWidgetItem *restored = nullptr;
    // Adds one command and notes it if it carries the remembered id. If several rows share that
    // id, the last one added is selected.
    const auto add = [&](QTreeWidgetItem *parent, const QString &category, const QJsonObject &record) {
        QTreeWidgetItem *item = addCommandItem(parent, category, record);
        if (item && !currentId.isEmpty() && item->data(0, IdRole).toString() == currentId)
            restored = item;
    };
    for (const arduino::BasicCommandGroup &group : arduino::basicCommandGroups()) {
        QTreeWidgetItem *category = CommandBrowser::categoryItem(tree, group.title);
        // The group's own list fixes the order. Names without a record in the catalogue are passed
        // over.
        for (const QString &name : group.names) {
            const auto record = sorted.core.constFind(name);
            if (record != sorted.core.cend())
                add(category, group.title, *record);
        }
        category->setExpanded(firstBuild || expanded.contains(group.title));
    }
    const QJsonArray templates = CommandBrowser::controlSnippets(ProgramLanguage::Cpp);
    if (!templates.isEmpty()) {
        // All templates go under one category, named after the first template.
        const QString title = templates.first().toObject().value(QLatin1String("category")).toString();
        QTreeWidgetItem *category = CommandBrowser::categoryItem(tree, title);
        for (const QJsonValue &record : templates)
            add(category, title, record.toObject());
        category->setExpanded(expanded.contains(categoryPath(category)));
    }
    const QMap<QString, QStringList> &table = arduinoLibraryCommandTable();
    for (auto library = sorted.libraries.cbegin(); library != sorted.libraries.cend(); ++library) {
        QTreeWidgetItem *category = CommandBrowser::categoryItem(tree, library.key());
        // This marker puts the category on the libraries tab; without it the filter would show the
        // library among the main commands.
        category->setData(0, CategoryRole, librariesMarker());
        const auto include = library->constFind(QString());
        if (include != library->cend())
            add(category, library.key(), *include);
        // The table fixes which commands appear and in what order. A command in the catalogue but
        // not in the table gets no row, and a library unknown to the table gives an empty list.
        for (const QString &name : table.value(library.key())) {
            const auto record = library->constFind(name);
            if (record != library->cend())
                add(category, library.key(), *record);
        }
        category->setExpanded(expanded.contains(library.key()));
    }
    // Done before filtering, so that the filter can drop the selection again if the row ends up
    // hidden.
    if (restored)
        tree->setCurrentItem(restored);

    // Runs after the rows are in place, because the key for the decoration depends on whether an
    // item has children.
    decorateArduinoCommandTree();
    filterArduinoCommands();
    tree->setUpdatesEnabled(true);
    // Restored last, since selecting an item can scroll the tree. The scroll bar limits the value
    // to its range if the tree has become shorter.
    tree->verticalScrollBar()->setValue(scroll);
}

void ArduinoPage::decorateArduinoCommandTree()
{
    if (!pageState.arduinoCommandsTree)
        return;
    forEachItem(pageState.arduinoCommandsTree, [](QTreeWidgetItem *item) {
        const QString key = item->childCount() > 0 ? categoryPath(item) : item->data(0, CategoryRole).toString();
        CommandBrowser::decorateCategoryItem(item, key, QColor());
    });
}

void ArduinoPage::filterArduinoCommands()
{
    if (!pageState.arduinoCommandsTree || !pageState.arduinoCommandSearch || !pageState.arduinoCommandScope
        || !pageState.arduinoCommandTabs)
        return;
    QTreeWidget *tree = pageState.arduinoCommandsTree;
    const QString filter = pageState.arduinoCommandSearch->text().trimmed().toCaseFolded();
    // Search text overrides the basic scope: while anything is typed, the full set of commands is
    // searched even with the toggle unchecked.
    const bool basic = !pageState.arduinoCommandScope->isChecked() && filter.isEmpty();
    // Leaves the libraries tab before it is disabled. Changing the index calls this method again
    // through currentChanged; that inner pass finds tab 0 and goes no deeper, and this pass then
    // continues with the new index.
    if (basic && pageState.arduinoCommandTabs->currentIndex() == 1)
        pageState.arduinoCommandTabs->setCurrentIndex(0);
    pageState.arduinoCommandTabs->setTabEnabled(1, !basic);
    const bool librariesShown = pageState.arduinoCommandTabs->currentIndex() == 1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        // A category is filtered when it belongs to the shown tab: a library on tab 1 or a
        // non-library on tab 0. Where the two flags differ it is hidden whole.
        if (isLibraryCategory(item) == librariesShown)
            filterCommandItem(item, filter, basic);
        else
            item->setHidden(true);
    }
    if (QTreeWidgetItem *current = tree->currentItem()) {
        bool hidden = false;
        // A row inside a hidden category is not itself marked hidden, so the parents are checked
        // up to the top.
        for (QTreeWidgetItem *at = current; at; at = at->parent())
            hidden = hidden || at->isHidden();
        // Drops a selection the user can no longer see or that does not match the search, so the
        // actions do not work on such a command.
        if (hidden || (!filter.isEmpty() && !current->data(0, SearchTextRole).toString().contains(filter)))
            tree->setCurrentItem(nullptr);
    }
    updateArduinoActions();
}

} // namespace studio
