// The five Arduino menus, the rules that enable their entries, and the swap
// between the main menus and the Arduino menus (with the main window's
// shortcut actions held disabled while the Arduino page is current).
#include "mainwindow/arduino/ArduinoPage.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "core/Localization.h"
#include "core/PasteGuard.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "mainwindow/ArduinoCommandTree.h"
#include "mainwindow/KeyboardShortcuts.h"
#include "mainwindow/Presentations.h"

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace studio {

namespace {

// Dynamic property names that updateArduinoActions reads from each action. A property that was not
// set reads as false or as an empty string, so an entry with just the first mark is enabled
// whenever the Arduino page is current, and each further property can only narrow that.
const char *const UiActionProperty = "arduinoUiAction";
const char *const CodeOnlyProperty = "arduinoCodeOnly";
const char *const SceneOnlyProperty = "arduinoSceneOnly";
const char *const RequiresCommandProperty = "arduinoRequiresCommand";
const char *const TargetProperty = "arduinoTargetAction";

// Without this mark updateArduinoActions skips the action, which is how the main window's own
// actions keep their state.
void markArduinoUi(QObject *object)
{
    object->setProperty(UiActionProperty, true);
}

// The walk starts at object itself, so an object counts as its own descendant. A null object or a
// null ancestor gives false.
bool isDescendantOf(const QObject *object, const QObject *ancestor)
{
    for (const QObject *at = object; at; at = at->parent()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

// The lookup goes by object name, through the whole child tree, on every call. Callers keep the
// name and not the pointer, so a target that the page recreates is found again; a null page or an
// unknown name gives nullptr.
QAction *pageAction(QWidget *page, const QString &name)
{
    return page ? page->findChild<QAction *>(name) : nullptr;
}

// Index 0 is the code section and 1 the circuit assembly, as the entries of the view menu use
// them. Without a page or its tab widget nothing happens.
void showSection(QWidget *page, int index)
{
    if (auto *tabs = page ? page->findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs")) : nullptr)
        tabs->setCurrentIndex(index);
}

// Puts the main window's action named name into an Arduino menu as well.
void addSharedAction(QMainWindow *frame, QMenu *menu, const char *name)
{
    // Both menus show the same QAction, so text, shortcut and enabled state are common to them. It
    // gets no Arduino mark, and a name that is not found leaves the entry out.
    if (QAction *action = frame->findChild<QAction *>(QLatin1String(name)))
        menu->addAction(action);
}

} // namespace

// Runs its body once: the command dock serves as the sign that the UI is installed, and later
// calls return at the guard. The order matters, since the main menus and the shortcut actions have
// to be collected before the Arduino menus add their own.
void ArduinoPage::installArduinoUi()
{
    if (!pageState.arduinoWorkspace || pageState.arduinoCommandsDock)
        return;
    pageState.arduinoWorkspace->setToolbarsHidden(true);
    // Snapshot of the main menus, taken while no Arduino menu is in the bar yet. Taken later, it
    // would include the Arduino menus, and setArduinoUiActive would hide them together with the
    // main ones.
    pageState.mainMenuBarActions.clear();
    for (QAction *action : widgets.frame->menuBar()->actions())
        pageState.mainMenuBarActions.append(action);

    // These three also stand in the Arduino project menu, so they must keep working there and are
    // left out of the guard.
    static const QStringList shared{QStringLiteral("mainSaveAction"), QStringLiteral("mainSaveAsAction"),
                                    QStringLiteral("mainQuitAction")};
    for (QAction *action : widgets.frame->findChildren<QAction *>()) {
        // Shortcuts are tested at this moment: an action that has none now does not join the
        // guarded list. Actions inside the workspace are skipped because they belong to the
        // Arduino page itself.
        if (action->shortcut().isEmpty() || isDescendantOf(action, pageState.arduinoWorkspace)
            || shared.contains(action->objectName()))
            continue;
        pageState.guardedShortcutActions.append(action);
        pageState.arduinoInstalled.append(action);
        // Other code may enable a guarded action while the Arduino page is current. The handler
        // notes that as the state to restore and disables the action again at once. For example,
        // an action saved as false and then enabled here has true in the map, so it comes back
        // enabled when the page is left.
        connect(action, &QAction::changed, this, [this, action] {
            if (!pageState.arduinoUiActive || !action->isEnabled())
                return;
            pageState.savedActionEnabled.insert(action, true);
            // The write below would emit changed again, into this handler and to every other
            // listener.
            const QSignalBlocker blocker(action);
            action->setEnabled(false);
        });
        // Both containers are keyed by the plain pointer, so a destroyed action has to leave them
        // before the next swap walks the list. The pointer serves as a key here and is not
        // dereferenced.
        connect(action, &QObject::destroyed, this, [this, action] {
            pageState.guardedShortcutActions.removeAll(action);
            pageState.savedActionEnabled.remove(action);
        });
    }

    buildArduinoMenus();
    installArduinoCommandDock();
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    // Switching between code and assembly changes which entries apply, so the whole workspace UI
    // is asked to update, not just the menus.
    connect(page, &arduino::CircuitWorkspace::codePageChanged, this, [this] { emit workspaceUiUpdateRequested(); });
    connect(page, &arduino::CircuitWorkspace::commandCatalogChanged, this, [this] { rebuildArduinoCommandTree(); });
    // The signal above reports later catalog changes, so the first fill is done by hand. The
    // action update follows it because the command help entry depends on the tree's current item.
    rebuildArduinoCommandTree();
    updateArduinoActions();
}

// addMenu appends to the menu bar, so the order of these calls is the order the user sees.
void ArduinoPage::buildArduinoMenus()
{
    buildArduinoProjectMenu();
    buildArduinoEditMenu();
    buildArduinoProgramMenu();
    buildArduinoViewMenu();
    buildArduinoHelpMenu();
}

// A menu of the Arduino menu bar, swapped in and out with the page.
QMenu *ArduinoPage::addArduinoMenu(const QString &title, const QString &name)
{
    // The menu's action is registered twice for two purposes: the mark lets updateArduinoActions
    // enable it, and the list lets setArduinoUiActive show or hide it.
    QMenu *menu = widgets.frame->menuBar()->addMenu(title);
    menu->setObjectName(name);
    markArduinoUi(menu->menuAction());
    pageState.arduinoMenuActions.append(menu->menuAction());
    return menu;
}

// Common base of the plain and the mirrored entries. The action is a child of the menu, and so a
// descendant of the frame, which is where updateArduinoActions searches for it.
QAction *ArduinoPage::addArduinoEntry(QMenu *menu, const QString &text, const QString &name,
                                      const std::function<void()> &callback, const QKeySequence &shortcut)
{
    QAction *action = menu->addAction(text);
    markArduinoUi(action);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Adding the action to the window as well ties its shortcut to the window and not just to
        // the menu. The menu remains its parent.
        widgets.frame->addAction(action);
    }
    // The lambda holds its own copy of the callback and drops the checked argument of triggered.
    // With this as context, the connection ends together with the page object.
    connect(action, &QAction::triggered, this, [callback] { callback(); });
    return action;
}

// An entry that triggers the circuit page's action named target and follows
// its checked state and, through updateArduinoActions, its enabled state.
QAction *ArduinoPage::addArduinoMirror(QMenu *menu, const QString &text, const QString &target,
                                       const QKeySequence &shortcut, bool sceneOnly)
{
    // The target is looked up again at each click, so the entry does nothing if the action is gone
    // by then.
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    QAction *entry = addArduinoEntry(
        menu, text, target + QStringLiteral("Menu"),
        [page, target] {
            if (QAction *action = pageAction(page, target))
                action->trigger();
        },
        shortcut);
    // updateArduinoActions finds the target again through this name. The entry itself is named
    // with a suffix, for example circuitUndo gives circuitUndoMenu, so that a search by name does
    // not confuse the two.
    entry->setProperty(TargetProperty, target);
    entry->setProperty(SceneOnlyProperty, sceneOnly);
    // A target that does not exist yet leaves the entry uncheckable, and updateArduinoActions
    // keeps it disabled until the name can be found. With a target present, every change of it
    // refreshes all entries. That also corrects a checkable entry, which toggles itself on a click
    // before its target has reacted.
    if (QAction *action = pageAction(page, target)) {
        entry->setCheckable(action->isCheckable());
        entry->setChecked(action->isChecked());
        pageState.arduinoInstalled.append(action);
        connect(action, &QAction::changed, this, &ArduinoPage::updateArduinoActions);
    }
    return entry;
}

void ArduinoPage::buildArduinoProjectMenu()
{
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    QMenu *project = addArduinoMenu(Localization::tr("Проект"), QStringLiteral("arduinoProjectMenu"));
    addArduinoMirror(project, Localization::tr("Создать проект"), QStringLiteral("circuitNew"), QKeySequence::New,
                     false);
    addArduinoMirror(project, Localization::tr("Открыть…"), QStringLiteral("circuitOpen"), QKeySequence::Open, false);
    // The menu is handed out at exactly this point, so that whatever the receiver appends during
    // the emit lands between the open and save entries.
    emit recentProjectsMenuRequested(project, QStringLiteral("arduinoRecentProjectsMenu"));
    addSharedAction(widgets.frame, project, "mainSaveAction");
    addSharedAction(widgets.frame, project, "mainSaveAsAction");
    project->addSeparator();
    addArduinoMirror(project, Localization::tr("Добавить файл программы…"), QStringLiteral("arduinoAddSourceAction"),
                     {}, false);
    project->addSeparator();
    // Raises the workspace's own close signal and does not switch the page here, so leaving by the
    // menu takes the same path as any other close request.
    addArduinoEntry(project, Localization::tr("На начальный экран"), QStringLiteral("arduinoHomeMenu"),
                    [page] { emit page->closeRequested(); }, {});
    addSharedAction(widgets.frame, project, "mainQuitAction");
}

void ArduinoPage::buildArduinoEditMenu()
{
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    // Evaluated at each click, not when the menu is built, because copy and paste change their
    // meaning with the section.
    const auto codePage = [page] { return page->isCodePageActive(); };
    QMenu *edit = addArduinoMenu(Localization::tr("Правка"), QStringLiteral("arduinoEditMenu"));
    addArduinoMirror(edit, Localization::tr("Отменить"), QStringLiteral("circuitUndo"), QKeySequence::Undo, false);
    addArduinoMirror(edit, Localization::tr("Повторить"), QStringLiteral("circuitRedo"), QKeySequence::Redo, false);
    edit->addSeparator();
    addArduinoEntry(
        edit, Localization::tr("Вырезать"), QStringLiteral("arduinoCutMenu"),
        [page] {
            // Without a current sketch editor the command does nothing.
            if (QPlainTextEdit *editor = ArduinoCommandTree::currentSketchEditor(page))
                editor->cut();
        },
        QKeySequence::Cut)
        ->setProperty(CodeOnlyProperty, true);
    // Copy and paste stay enabled in both sections, as one shortcut has to serve both: circuit
    // parts in the assembly, text in the code.
    addArduinoEntry(
        edit, Localization::tr("Копировать"), QStringLiteral("arduinoCopyMenu"),
        [page, codePage] {
            if (!codePage())
                page->copySelection();
            else if (QPlainTextEdit *editor = ArduinoCommandTree::currentSketchEditor(page))
                editor->copy();
        },
        QKeySequence::Copy);
    addArduinoEntry(
        edit, Localization::tr("Вставить"), QStringLiteral("arduinoPasteMenu"),
        [page, codePage] {
            // The clipboard check applies to the text editor alone; the circuit receives every
            // paste request and handles it itself.
            if (!codePage())
                page->pasteSelection();
            else if (QPlainTextEdit *editor = ArduinoCommandTree::currentSketchEditor(page);
                     editor && clipboardHasPasteData())
                editor->paste();
        },
        QKeySequence::Paste);
    // Mode 0 opens the panel for finding and 1 for replacing. The cast lets other kinds of text
    // editor, and a missing one, pass without effect.
    const auto searchPanel = [page](int mode) {
        if (auto *editor = qobject_cast<CodeEditor *>(ArduinoCommandTree::currentSketchEditor(page)))
            editor->showSearchPanel(mode);
    };
    addArduinoEntry(
        edit, Localization::tr("Найти…"), QStringLiteral("arduinoFindMenu"), [searchPanel] { searchPanel(0); },
        QKeySequence::Find)
        ->setProperty(CodeOnlyProperty, true);
    addArduinoEntry(edit, Localization::tr("Заменить…"), QStringLiteral("arduinoReplaceMenu"),
                    [searchPanel] { searchPanel(1); }, {})
        ->setProperty(CodeOnlyProperty, true);
    edit->addSeparator();
    // The last three entries are limited to the assembly. In the code section they are disabled
    // along with their shortcuts, which leaves the Delete key to the text editor.
    addArduinoMirror(edit, Localization::tr("Повернуть компонент"), QStringLiteral("circuitRotate"), {}, true);
    addArduinoMirror(edit, Localization::tr("Создать копию выделенного"), QStringLiteral("circuitCopy"),
                     QKeySequence(QStringLiteral("Ctrl+D")), true);
    addArduinoMirror(edit, Localization::tr("Удалить выделенное"), QStringLiteral("circuitDelete"),
                     QKeySequence::Delete, true);
}

void ArduinoPage::buildArduinoProgramMenu()
{
    QMenu *program = addArduinoMenu(Localization::tr("Программа"), QStringLiteral("arduinoProgramMenu"));
    // None of the mirrored entries here is tied to a section, so checking, running and uploading
    // can be started from the assembly too. Whether each is enabled is up to its target, for
    // example F5 to circuitSimulate and Shift+F5 to circuitStop.
    addArduinoMirror(program, Localization::tr("Проверить код"), QStringLiteral("arduinoCompile"),
                     QKeySequence(Qt::Key_F7), false);
    addArduinoMirror(program, Localization::tr("Запустить на виртуальной модели"), QStringLiteral("circuitSimulate"),
                     QKeySequence(Qt::Key_F5), false);
    addArduinoMirror(program, Localization::tr("Остановить модель"), QStringLiteral("circuitStop"),
                     QKeySequence(Qt::SHIFT | Qt::Key_F5), false);
    addArduinoEntry(program, Localization::tr("Настроить порты…"), QStringLiteral("arduinoDevicesPortsMenu"),
                    [this] { emit programPortsRequested(); }, {})
        ->setProperty(CodeOnlyProperty, true);
    program->addSeparator();
    addArduinoMirror(program, Localization::tr("Загрузить на плату"), QStringLiteral("arduinoUpload"),
                     QKeySequence(Qt::Key_F6), false);
    addArduinoMirror(program, Localization::tr("Подключить плату"), QStringLiteral("arduinoConnect"), {}, false);
    addArduinoMirror(program, Localization::tr("Сообщения платы"), QStringLiteral("arduinoOpenMessages"), {}, false);
    program->addSeparator();
    addArduinoMirror(program, Localization::tr("Библиотеки…"), QStringLiteral("arduinoAddLibrary"), {}, false);
}

void ArduinoPage::buildArduinoViewMenu()
{
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    QMenu *view = addArduinoMenu(Localization::tr("Вид"), QStringLiteral("arduinoViewMenu"));
    // The two section entries are plain entries without a section limit, so either can be chosen
    // from either section.
    addArduinoEntry(view, Localization::tr("Код"), QStringLiteral("arduinoCodePageMenu"),
                    [page] { showSection(page, 0); }, {});
    addArduinoEntry(view, Localization::tr("Сборка схемы"), QStringLiteral("arduinoAssemblyPageMenu"),
                    [page] { showSection(page, 1); }, {});
    addArduinoMirror(view, Localization::tr("Вписать схему"), QStringLiteral("circuitFit"), {}, true);
    addArduinoMirror(view, Localization::tr("Контактная вставка"), QStringLiteral("physicalBreadboardContacts"), {},
                     true);
    view->addSeparator();
    addArduinoMirror(view, Localization::tr("Нижняя панель"), QStringLiteral("circuitToggleOutput"), {}, false);
    addArduinoMirror(view, Localization::tr("Сборка и ошибки"), QStringLiteral("circuitOutputLog"), {}, false);
    addArduinoMirror(view, Localization::tr("Показания схемы"), QStringLiteral("circuitOutputReadings"), {}, false);
    addArduinoMirror(view, Localization::tr("Осциллограф"), QStringLiteral("circuitOutputScope"), {}, false);
    // The program menu has an entry with the same title, but that one mirrors arduinoOpenMessages
    // and this one circuitOutputSerial.
    addArduinoMirror(view, Localization::tr("Сообщения платы"), QStringLiteral("circuitOutputSerial"), {}, false);
    view->addSeparator();
    windowShell->addInterfaceMenus(view, false);
}

void ArduinoPage::buildArduinoHelpMenu()
{
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    QMenu *help = addArduinoMenu(Localization::tr("Справка"), QStringLiteral("arduinoHelpMenu"));
    addArduinoEntry(help, Localization::tr("Команды Arduino и библиотек"), QStringLiteral("arduinoShowCommandsMenu"),
                    [this, page] {
                        // The command dock is shown with the code section only, so the section is
                        // switched before the search field gets the focus.
                        showSection(page, 0);
                        if (pageState.arduinoCommandSearch)
                            pageState.arduinoCommandSearch->setFocus();
                    },
                    {});
    addArduinoEntry(help, Localization::tr("Информация о выбранной команде"),
                    QStringLiteral("arduinoSelectedCommandHelpMenu"),
                    [this, page] {
                        QTreeWidgetItem *item =
                            pageState.arduinoCommandsTree ? pageState.arduinoCommandsTree->currentItem() : nullptr;
                        // A row without a record yields an empty object and no signal.
                        // updateArduinoActions applies the same test when it enables this entry.
                        const QJsonObject record =
                            item ? item->data(0, ArduinoCommandTree::RecordRole).toJsonObject() : QJsonObject();
                        if (!record.isEmpty())
                            emit page->commandHelpRequested(record);
                    },
                    {})
        ->setProperty(RequiresCommandProperty, true);
    addArduinoEntry(help, Localization::tr("Справка Kelvaris"), QStringLiteral("arduinoKelvarisHelpMenu"),
                    [this] { windowShell->showHelp(); }, {});
    addArduinoEntry(help, Localization::tr("Горячие клавиши"), QStringLiteral("arduinoKeyboardShortcutsAction"),
                    [this] { KeyboardShortcuts::showDialog(widgets.frame); }, {});
    // The title and the callback name the presentation by the same number, so the two must be
    // changed together.
    addArduinoEntry(help, presentationTitle(4), QStringLiteral("arduinoPresentationAction"),
                    [this] { windowShell->showPresentation(4, widgets.frame); }, {});
    addArduinoEntry(help, Localization::tr("Сообщить об ошибке или предложить улучшение…"),
                    QStringLiteral("arduinoReportFeedbackMenu"), [this] { windowShell->showFeedbackDialog(); }, {});
}

// Recomputes every marked action from scratch, so it can be called at any time and in any state.
// The conditions are joined with and: in the code section circuitRotate has onPage true but is
// limited to the scene, which makes it disabled even if its target is enabled.
void ArduinoPage::updateArduinoActions()
{
    QWidget *page = pageState.arduinoWorkspace;
    const bool onPage = page && widgets.centralStack->currentWidget() == page;
    // onPage also covers the null check, so the workspace is dereferenced only when it exists.
    const bool codePage = onPage && pageState.arduinoWorkspace->isCodePageActive();
    QTreeWidgetItem *item = pageState.arduinoCommandsTree ? pageState.arduinoCommandsTree->currentItem() : nullptr;
    const bool hasCommand = item && !item->data(0, ArduinoCommandTree::RecordRole).toJsonObject().isEmpty();
    for (QAction *action : widgets.frame->findChildren<QAction *>()) {
        if (!action->property(UiActionProperty).toBool())
            continue;
        bool enabled = onPage;
        if (action->property(CodeOnlyProperty).toBool())
            enabled = enabled && codePage;
        if (action->property(SceneOnlyProperty).toBool())
            enabled = enabled && !codePage;
        if (action->property(RequiresCommandProperty).toBool())
            enabled = enabled && hasCommand;
        const QString target = action->property(TargetProperty).toString();
        if (!target.isEmpty()) {
            QAction *targetAction = pageAction(page, target);
            // A target that is missing counts as disabled.
            enabled = enabled && targetAction && targetAction->isEnabled();
            if (targetAction && action->isCheckable()) {
                // Copying the checked state must not be reported to listeners as if the entry had
                // been toggled.
                const QSignalBlocker blocker(action);
                action->setChecked(targetAction->isChecked());
            }
        }
        // This switches the entry's shortcut as well. Off the page all marked entries end up
        // disabled, so their keys do not compete with those of the main window.
        action->setEnabled(enabled);
    }
}

// Saving and restoring happen only when the state really changes, while the rest is applied on
// each call. A repeated call with the same value therefore works as a refresh, for example after a
// section change.
void ArduinoPage::setArduinoUiActive(bool active)
{
    if (!pageState.arduinoCommandsDock)
        return;
    // Without this test a second activation would save the already hidden menus and disabled
    // shortcuts as the state to go back to.
    if (active != pageState.arduinoUiActive) {
        if (active) {
            pageState.savedActionVisibility.clear();
            pageState.savedActionEnabled.clear();
            for (QAction *action : std::as_const(pageState.mainMenuBarActions)) {
                if (action)
                    pageState.savedActionVisibility.insert(action, action->isVisible());
            }
            for (QAction *action : std::as_const(pageState.guardedShortcutActions))
                pageState.savedActionEnabled.insert(action, action->isEnabled());
            // All states are recorded before the first change. From here on the changed handler
            // keeps guarded actions disabled, including any that get enabled while the menus are
            // being hidden.
            pageState.arduinoUiActive = true;
            for (QAction *action : std::as_const(pageState.mainMenuBarActions)) {
                if (action)
                    action->setVisible(false);
            }
            for (QAction *action : std::as_const(pageState.guardedShortcutActions)) {
                const QSignalBlocker blocker(action);
                action->setEnabled(false);
            }
        } else {
            // Cleared before the restore. While the flag is set, the changed handler would answer
            // each setEnabled(true) below by disabling the action again.
            pageState.arduinoUiActive = false;
            for (QAction *action : std::as_const(pageState.mainMenuBarActions)) {
                if (action && pageState.savedActionVisibility.contains(action))
                    action->setVisible(pageState.savedActionVisibility.value(action));
            }
            for (QAction *action : std::as_const(pageState.guardedShortcutActions)) {
                if (pageState.savedActionEnabled.contains(action))
                    action->setEnabled(pageState.savedActionEnabled.value(action));
            }
            CommandBrowser::hideHelp(widgets.frame);
        }
    }
    for (QAction *action : std::as_const(pageState.arduinoMenuActions)) {
        if (action)
            action->setVisible(active);
    }
    // The page keeps the menu bar that other pages hide, and its 2D button
    // stays hidden in water mode whatever the workspace's own rules say.
    if (active)
        widgets.frame->menuBar()->setVisible(true);
    if (auto *to2D = pageState.arduinoWorkspace->findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D")))
        to2D->setVisible(!pageState.arduinoWaterMode);
    // Two conditions have to hold: with the page active but the assembly section open, the dock
    // stays hidden.
    pageState.arduinoCommandsDock->setVisible(active && pageState.arduinoWorkspace->isCodePageActive());
    // The update judges by the stack's current widget and not by the active argument, so the page
    // has to be switched before this method is called for the entries to come out enabled.
    updateArduinoActions();
}

void ArduinoPage::updateArduinoUi(bool active)
{
    setArduinoUiActive(active);
}

} // namespace studio
