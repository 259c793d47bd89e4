// The menu bar, the actions behind it, the field menu, the tool-bar
// additions, the recent-projects submenu, the EV3 brick commands and the
// docks.
#include "mainwindow/MainMenus.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainShell.h"
#include "mainwindow/ShellDialogs.h"
#include "mainwindow/Appearance.h"
#include "mainwindow/build/BuildController.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/UpdateCheck.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/KeyboardShortcuts.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "mainwindow/Presentations.h"
#include "mainwindow/RecentFiles.h"
#include "canvas/Canvas.h"
#include "editor/CodeEditor.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// An action of a page, registered by id; the object name stays for findChild.
template <typename Slot>
QAction *makeAction(QMainWindow *window, ActionRegistry &registry, const QString &id, const QString &page,
                    const QString &text, const QString &objectName, Slot slot)
{
    // The window is both the parent and the connection context, so it owns the action and the
    // connection ends with it.
    auto *action = new QAction(text, window);
    if (!objectName.isEmpty())
        action->setObjectName(objectName);
    // The slot may be a lambda or a member pointer such as &QWidget::close, which is then called
    // on the window.
    QObject::connect(action, &QAction::triggered, window, slot);
    // The registry's result is returned so that callers can chain a shortcut or property onto the
    // registration.
    return registry.add(id, page, action);
}

} // namespace

// Holds references, not copies, and the handlers created below capture this object. It must
// therefore stay alive, along with the window and shell state, for as long as the menus can be
// used.
MainMenus::MainMenus(MainWindow &window, ShellState &shell)
    : window(window)
    , shell(shell)
{}

// Works in two phases: first the actions are registered under their ids, then the menus and tool
// bar look them up by id. An action has to be registered before the menu that lists it is filled.
// Meant to run once per window, since each call adds a further set of menus to the bar.
void MainMenus::createMenus()
{
    QMenuBar *bar = window.menuBar();
    window.project().registerActions(shell.actionRegistry);
    registerEditActions();
    // The ports action is passed along by pointer because addNavigationTools() puts it on the
    // navigation bar as well.
    QAction *ports = registerRunActions();
    ActionRegistry &registry = shell.actionRegistry;
    window.code().registerActions(registry);
    // The device links controller is used without a null test, so it has to exist before the menus
    // are created.
    shell.deviceLinksController->registerActions(registry);
    window.blocks().registerActions(registry);
    QAction *presentation = registerShellActions();

    addProjectMenu(bar);
    addEditMenu(bar);
    addProgramMenu(bar);
    addViewMenus(bar);
    addHelpMenu(bar, presentation);
    // The field menu must exist before addFieldMenuButton() attaches it to the button.
    createFieldMenu();
    addNavigationTools(ports);
    addFieldMenuButton();
    // Comes last because it scans the actions that exist at this moment; one created later would
    // be absent from the marked list.
    collectMarkedActions();
}

void MainMenus::registerEditActions()
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    // Quitting closes the window instead of ending the application directly, so the window's close
    // handling still gets its say.
    makeAction(&window, registry, QStringLiteral("shell.quit"), QStringLiteral("shell"), tr("Выход"),
               QStringLiteral("mainQuitAction"), &QWidget::close)
        ->setShortcut(QKeySequence::Quit);

    struct EditEntry
    {
        const char *text;
        QKeySequence::StandardKey key;
        const char *id;
        const char *command;
    };
    // The id column is the registry key, while the last column is the command name that
    // editCommand() compares. These names are not set as object names, so changing one means
    // changing the comparisons in editCommand() too.
    const EditEntry editEntries[] = {{"Отменить", QKeySequence::Undo, "edit.undo", "editUndoAction"},
                                     {"Повторить", QKeySequence::Redo, "edit.redo", "editRedoAction"},
                                     {"Найти…", QKeySequence::Find, "edit.find", "editFindAction"},
                                     {"Заменить…", QKeySequence::UnknownKey, "edit.replace", "editReplaceAction"}};
    for (const EditEntry &entry : editEntries) {
        const QString command = QString::fromLatin1(entry.command);
        // The command is captured by value because it belongs to a single pass of the loop, while
        // the action outlives it.
        QAction *action = makeAction(&window, registry, QString::fromLatin1(entry.id), QStringLiteral("code"),
                                     tr(entry.text), QString(), [this, command] { editCommand(command); });
        // UnknownKey marks an entry without a standard shortcut; of the four, Replace is the one
        // left without a key.
        if (entry.key != QKeySequence::UnknownKey)
            action->setShortcut(entry.key);
        action->setProperty("editorOnly", true);
    }
}

QAction *MainMenus::registerRunActions()
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    const QString code = QStringLiteral("code");
    const QString run2D = QStringLiteral("run2D");
    // Start and stop are also kept in the shell state, which gives direct access to them without a
    // lookup by id.
    shell.start2DAction = makeAction(&window, registry, QStringLiteral("run2D.start"), run2D, tr("▶ Старт в 2D"),
                                     QString(), [this] { window.run2D().start2DSimulation(); });
    shell.start2DAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F5")));
    makeAction(&window, registry, QStringLiteral("run2D.open2D"), run2D, tr("Открыть 2D"),
               QStringLiteral("open2DAction"), [this] { window.builds().assignProgramToRobot(false); })
        ->setShortcut(QKeySequence(QStringLiteral("F5")));
    // Calls the same function as the 2D entry above; the flag is what differs, true for the 3D
    // model and false for 2D.
    makeAction(&window, registry, QStringLiteral("run2D.open3D"), run2D, tr("Открыть 3D-модель"), QString(),
               [this] { window.builds().assignProgramToRobot(true); });
    makeAction(&window, registry, QStringLiteral("run2D.build"), run2D, tr("Собрать для 2D"),
               QStringLiteral("build2DAction"), [this] { window.run2D().buildFor2D(); })
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    makeAction(&window, registry, QStringLiteral("run2D.pause"), run2D, tr("Пауза / Продолжить модель"),
               QStringLiteral("pause2DAction"), [this] { window.windowShell().togglePause(); })
        ->setShortcut(QKeySequence(QStringLiteral("F8")));
    shell.stop2DAction = makeAction(&window, registry, QStringLiteral("run2D.stop"), run2D, tr("■ Стоп"), QString(),
                                    [this] { window.run2D().stopSimulation(); });
    shell.stop2DAction->setShortcut(QKeySequence(QStringLiteral("Shift+F5")));
    // Registered on the code page although it is created with the run actions, and returned so
    // that the tool bar can share it.
    return makeAction(&window, registry, QStringLiteral("code.ports"), code, tr("Настроить порты…"),
                      QStringLiteral("devicesPortsAction"), [this] { window.code().configureProgramPorts(); });
}

QAction *MainMenus::registerShellActions()
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    const QString code = QStringLiteral("code");
    const QString shellPage = QStringLiteral("shell");
    // Built without makeAction(), which connects triggered: this handler needs toggled with the
    // new state, and it must be connected after the saved state is applied.
    auto *coloured = new QAction(tr("Цветные команды"), &window);
    coloured->setObjectName(QStringLiteral("colouredCommandsAction"));
    registry.add(QStringLiteral("code.colouredCommands"), code, coloured);
    coloured->setCheckable(true);
    // The setting counts as on when it has not been stored yet. Restoring it before the connection
    // below avoids writing it back and refreshing the command views during start-up.
    coloured->setChecked(QSettings().value(QStringLiteral("commands/coloured"), true).toBool());
    QObject::connect(coloured, &QAction::toggled, &window, [this](bool on) {
        // Stored before the two refreshes, so code that reads the setting while refreshing gets
        // the new value.
        QSettings().setValue(QStringLiteral("commands/coloured"), on);
        window.code().refreshCommandTree();
        window.appearance().refreshCommandAppearance();
    });
    makeAction(&window, registry, QStringLiteral("shell.settings"), shellPage, tr("Настройки…"),
               QStringLiteral("applicationSettings"), [this] { window.dialogs().showApplicationSettings(); });
    // The toolSettings property set on this action is one of the markers collectMarkedActions()
    // looks for.
    makeAction(&window, registry, QStringLiteral("code.toolSettings"), code, tr("Компиляторы и пути…"), QString(),
               [this] { window.code().showToolSettings(); })
        ->setProperty("toolSettings", true);
    makeAction(&window, registry, QStringLiteral("shell.help"), shellPage, tr("Команды и первый запуск"), QString(),
               [this] { window.dialogs().showHelp(); });
    makeAction(&window, registry, QStringLiteral("shell.shortcuts"), shellPage, tr("Горячие клавиши"),
               QStringLiteral("keyboardShortcutsAction"), [this] { KeyboardShortcuts::showDialog(&window); });
    // Created with an empty text because the title depends on the context; addHelpMenu() fills it
    // in when the menu opens. The handler asks for the deck again on triggering, so it follows the
    // context at that moment.
    QAction *presentation =
        makeAction(&window, registry, QStringLiteral("shell.presentation"), shellPage, QString(),
                   QStringLiteral("workspacePresentationAction"),
                   [this] { window.dialogs().showPresentation(window.dialogs().presentationForContext(), nullptr); });
    // Stays hidden until the Help menu is opened in a context that has a presentation.
    presentation->setVisible(false);
    makeAction(&window, registry, QStringLiteral("shell.feedback"), shellPage,
               Localization::tr("Сообщить об ошибке или предложить улучшение…"), QStringLiteral("reportFeedbackAction"),
               [this] { window.dialogs().showFeedbackDialog(); });
    makeAction(&window, registry, QStringLiteral("shell.about"), shellPage, tr("О программе"), QString(),
               [this] { window.dialogs().showAbout(); });
    return presentation;
}

void MainMenus::addProjectMenu(QMenuBar *bar)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    // A placeholder that can stand among the ids, so a separator is placed by its position in the
    // list.
    const QString sep = ActionRegistry::separator();
    QMenu *project = bar->addMenu(tr("Проект"));
    registry.fill(project, {QStringLiteral("project.new"), QStringLiteral("project.open"),
                            QStringLiteral("project.importQuelta"), QStringLiteral("project.importTorvel"),
                            QStringLiteral("project.recent")});
    // Entries appear in the order of the calls, which is why the fill is split: the submenu lands
    // after the recent projects and before the save commands.
    QMenu *files = project->addMenu(tr("Файлы"));
    registry.fill(files, {QStringLiteral("project.openProgram"), QStringLiteral("project.openFolder"),
                          QStringLiteral("project.files"), sep, QStringLiteral("project.addSource"),
                          QStringLiteral("project.addResource"), QStringLiteral("project.saveProgramCopy")});
    project->addSeparator();
    registry.fill(project, {QStringLiteral("project.save"), QStringLiteral("project.saveProjectAs")});
    QMenu *diagrams = project->addMenu(tr("Блок-схемы"));
    diagrams->setObjectName(QStringLiteral("projectDiagramMenu"));
    // A submenu is shown or hidden through its menuAction(). The diagram actions inside are filled
    // in regardless, so showing the entry later needs no rebuilding.
    diagrams->menuAction()->setVisible(false);
    registry.fill(diagrams, {QStringLiteral("diagram.new"), QStringLiteral("diagram.exampleRegulator"),
                             QStringLiteral("diagram.exampleMove"), sep, QStringLiteral("diagram.exportCpp"),
                             QStringLiteral("diagram.exportPython")});
    registry.fill(project, {sep, QStringLiteral("project.close"), QStringLiteral("shell.quit")});
    // Adding the save actions to the window makes their shortcuts work without the menu. The
    // second one, project.saveAs, is not among the entries listed above, which use
    // project.saveProjectAs.
    window.addAction(registry.action(QStringLiteral("project.save")));
    window.addAction(registry.action(QStringLiteral("project.saveAs")));
}

// Edit: window-wide shortcuts only.
void MainMenus::addEditMenu(QMenuBar *bar)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    QMenu *edit = bar->addMenu(tr("Правка"));
    const QStringList editIds = {QStringLiteral("edit.undo"), QStringLiteral("edit.redo"), QStringLiteral("edit.find"),
                                 QStringLiteral("edit.replace")};
    registry.fill(edit, editIds);
    // The window needs these actions itself, because the menu holding them is taken off the bar
    // right after.
    for (const QString &id : editIds)
        window.addAction(registry.action(id));
    // Removes the title from the bar without deleting the menu or its actions, so the commands
    // remain available by shortcut.
    bar->removeAction(edit->menuAction());
}

void MainMenus::addProgramMenu(QMenuBar *bar)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    QMenu *program = bar->addMenu(tr("Программа"));
    program->setObjectName(QStringLiteral("mainProgramMenu"));
    shell.programMenu = program;
    // The list order is the order on screen: six run commands and two diagram commands, a
    // separator, then ports, compiling, uploading and the device commands. Commands for different
    // devices share this one menu, so those that do not apply have to be hidden through the
    // actions themselves.
    shell.actionRegistry.fill(program, {QStringLiteral("run2D.start"),        QStringLiteral("run2D.open2D"),
                                        QStringLiteral("run2D.open3D"),       QStringLiteral("run2D.build"),
                                        QStringLiteral("run2D.pause"),        QStringLiteral("run2D.stop"),
                                        QStringLiteral("diagram.undo"),       QStringLiteral("diagram.redo"),
                                        ActionRegistry::separator(),          QStringLiteral("code.ports"),
                                        QStringLiteral("links.connect"),      QStringLiteral("links.queltaFirmware"),
                                        QStringLiteral("code.compile"),       QStringLiteral("code.upload"),
                                        QStringLiteral("links.queltaRun"),    QStringLiteral("links.queltaStop"),
                                        QStringLiteral("links.spikePlay"),    QStringLiteral("links.spikeStop"),
                                        QStringLiteral("links.queltaMemory"), QStringLiteral("links.ev3LoadElf"),
                                        QStringLiteral("links.ev3Stop"),      QStringLiteral("links.ev3Output"),
                                        QStringLiteral("links.ev3Battery")});
}

// Subprograms and View.
void MainMenus::addViewMenus(QMenuBar *bar)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    QMenu *subprograms = bar->addMenu(tr("Подпрограммы"));
    subprograms->setObjectName(QStringLiteral("subprogramMenu"));
    // The whole menu starts hidden; its title on the bar is the menuAction(), so that is what has
    // to be made visible to show it.
    subprograms->menuAction()->setVisible(false);
    registry.fill(subprograms,
                  {QStringLiteral("diagram.saveSubprogramLibrary"), QStringLiteral("diagram.loadSubprogramLibrary"),
                   QStringLiteral("diagram.saveSubprogramFile"), QStringLiteral("diagram.loadSubprogramFile")});

    QMenu *view = bar->addMenu(tr("Вид"));
    registry.fill(view, {QStringLiteral("diagram.showGrid"), QStringLiteral("diagram.snapToGrid"),
                         QStringLiteral("diagram.showLabels"), QStringLiteral("diagram.toggleCode"),
                         QStringLiteral("code.colouredCommands"), QStringLiteral("shell.settings")});
    // Called between the two fills so that the interface menus come after the settings entry, and
    // the compiler paths stay last behind a separator.
    window.appearance().addInterfaceMenus(view, true);
    registry.fill(view, {ActionRegistry::separator(), QStringLiteral("code.toolSettings")});
}

void MainMenus::addHelpMenu(QMenuBar *bar, QAction *presentation)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    ActionRegistry &registry = shell.actionRegistry;
    QMenu *help = bar->addMenu(tr("Справка"));
    registry.fill(help,
                  {QStringLiteral("diagram.textHelp"), QStringLiteral("shell.help"), QStringLiteral("shell.shortcuts"),
                   QStringLiteral("shell.presentation"), QStringLiteral("shell.feedback")});
    // The version check may be unavailable, in which case the pointer is null and the menu simply
    // goes without the entry.
    if (QAction *check = ensureCheckVersionAction(&window))
        help->addAction(check);
    registry.fill(help, {QStringLiteral("shell.about")});
    // Evaluated each time the menu opens, because the deck depends on what the user is looking at.
    // Deck 0 means there is no presentation for that context, and the entry is then hidden.
    QObject::connect(help, &QMenu::aboutToShow, &window, [this, presentation] {
        const int deck = window.dialogs().presentationForContext();
        presentation->setText(presentationTitle(deck));
        presentation->setVisible(deck != 0);
    });
}

// Field menu of the 2D page.
void MainMenus::createFieldMenu()
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    // The window owns this menu, but it is not added to the menu bar; addFieldMenuButton() makes
    // it reachable from the 2D page.
    shell.fieldMenu = new QMenu(tr("Полигон"), &window);
    shell.fieldMenu->setObjectName(QStringLiteral("fieldMenu"));
    // The controller is the receiver of these connections, so it must already exist here, and Qt
    // drops them if it is destroyed.
    shell.fieldMenu->addAction(tr("Создать"), &window.run2D(), &Run2DController::newField);
    shell.fieldMenu->addAction(tr("Открыть полигон…"), &window.run2D(), &Run2DController::openFieldDialog);
    shell.fieldMenu->addAction(tr("Сохранить полигон…"), &window.run2D(), &Run2DController::saveFieldAs);
    shell.fieldMenu->addAction(tr("Сохранить в мои полигоны"), &window.run2D(), &Run2DController::saveFieldToMyFields);
    shell.fieldMenu->addSeparator();
    shell.fieldMenu->addAction(tr("Добавить роботов из проекта…"), &window,
                               [this] { window.project().addRobotsFromProject(QString()); });
}

// The navigation bar's buttons for the ports, the schematic editor, the
// firmware, Compile and Upload, and the project's name.
void MainMenus::addNavigationTools(QAction *ports)
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    // Found by object name, so the tool bar has to be created, and named exactly this, before the
    // menus. Otherwise the buttons and the project name label are all left out.
    auto *navigation = window.findChild<QToolBar *>(QStringLiteral("workspaceNavigation"));
    if (!navigation)
        return;
    const ActionRegistry &registry = shell.actionRegistry;
    // Returns the button together with the action the tool bar made for it. The button serves for
    // connecting clicks, the bar action for visibility, since a tool bar controls its widgets
    // through their actions.
    const auto addTool = [navigation](const QString &buttonName, const QString &actionName, QAction *action,
                                      const QString &text) {
        auto *button = new QToolButton(navigation);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (!buttonName.isEmpty())
            button->setObjectName(buttonName);
        // With a default action the button takes its text, enabled state and click behaviour from
        // that action, so the separate text is used just when there is none.
        if (action)
            button->setDefaultAction(action);
        else
            button->setText(text);
        QAction *barAction = navigation->addWidget(button);
        barAction->setObjectName(actionName);
        return std::make_pair(button, barAction);
    };
    addTool(QStringLiteral("codeDevicesPortsButton"), QStringLiteral("codeDevicesPortsTool"), ports, QString());
    auto schematic = addTool(QStringLiteral("arduinoSchematicEditorButton"),
                             QStringLiteral("arduinoSchematicEditorAction"), nullptr, tr("Редактор схем"));
    // This button has no registered action behind it, so its click is connected here by hand.
    QObject::connect(schematic.first, &QToolButton::clicked, &window,
                     [this] { window.arduinoPage().showSchematicEditor(QString()); });
    schematic.second->setVisible(false);
    // Hiding applies to the tool bar's own action and not to the registered one, so the firmware
    // entry in the Program menu is unaffected. Compile and Upload below work the same way.
    addTool(QStringLiteral("codeQlFirmwareButton"), QStringLiteral("codeQlFirmwareTool"),
            registry.action(QStringLiteral("links.queltaFirmware")), QString())
        .second->setVisible(false);
    addTool(QString(), QStringLiteral("codeCompileTool"), registry.action(QStringLiteral("code.compile")), QString())
        .second->setVisible(false);
    addTool(QString(), QStringLiteral("codeUploadTool"), registry.action(QStringLiteral("code.upload")), QString())
        .second->setVisible(false);
    auto *name = new QLabel(navigation);
    name->setObjectName(QStringLiteral("workspaceProjectName"));
    shell.workspaceProjectName = name;
    // Caps the label's width so that a long project name cannot take the space of the buttons.
    name->setMaximumWidth(144);
    navigation->addWidget(name);
}

// The 2D page's header opens the field menu.
void MainMenus::addFieldMenuButton()
{
    const auto tr = [](const char *text) { return Localization::tr(text); };
    // Pages are numbered from 0, so the 2D page exists when the count is greater than its index; a
    // count equal to the index is one page short.
    if (!shell.workspaceTabs || shell.workspaceTabs->count() <= Simulation2DTab)
        return;
    // Layouts are QObjects too, so the header can be found by name among the page's children. If
    // it is missing, no button is created.
    if (auto *header =
            shell.workspaceTabs->widget(Simulation2DTab)->findChild<QBoxLayout *>(QStringLiteral("simulationHeader"))) {
        // Created without a parent, because inserting it into the layout gives it to the widget
        // that the layout belongs to.
        auto *fieldButton = new QToolButton;
        fieldButton->setObjectName(QStringLiteral("fieldMenuButton"));
        fieldButton->setText(tr("Полигоны"));
        fieldButton->setMenu(shell.fieldMenu);
        // Opens the menu on a press of the button, which has no action of its own.
        fieldButton->setPopupMode(QToolButton::InstantPopup);
        header->insertWidget(0, fieldButton);
    }
}

// The actions the code actions' update pass shows or hides, in creation order.
void MainMenus::collectMarkedActions()
{
    // The search is recursive, so actions owned by menus and other child widgets are covered as
    // well as those created on the window.
    for (QAction *action : window.findChildren<QAction *>()) {
        for (const char *marker : {"qlOnly", "spikeOnly", "ev3Only", "sourceFile", "toolSettings", "connectRobot"}) {
            // A property that was not set reads as false. The EV3 ELF loading action is accepted
            // by its object name, whether or not it carries a marker.
            if (action->property(marker).toBool() || action->objectName() == QLatin1String("ev3LoadElfAction")) {
                shell.markedActions.append(action);
                // Stops at the first match, so an action with two markers, such as ev3Only and
                // connectRobot, enters the list once.
                break;
            }
        }
    }
}

// The project files dialog, then the code page's commands and output docks.
void MainMenus::createDocks()
{
    // Created once with the window as owner and kept in the shell state; it is not shown here.
    shell.projectFilesDialog = new QDialog(&window);
    shell.projectFilesDialog->setObjectName(QStringLiteral("projectFilesDialog"));
    shell.projectFilesDialog->setWindowTitle(Localization::tr("Файлы проекта"));
    shell.projectFilesDialog->resize(540, 560);
    auto *filesLayout = new QVBoxLayout(shell.projectFilesDialog);
    shell.projectFilesTree = new QTreeWidget(shell.projectFilesDialog);
    shell.projectFilesTree->setHeaderHidden(true);
    filesLayout->addWidget(shell.projectFilesTree);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, shell.projectFilesDialog);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    // The Close button has the reject role, so rejected is the signal to connect. reject() hides
    // the dialog without deleting it, which keeps the tree for the next opening.
    QObject::connect(buttons, &QDialogButtonBox::rejected, shell.projectFilesDialog, &QDialog::reject);
    filesLayout->addWidget(buttons);
    // Follows the creation of the dialog and its tree, so both are already in the shell state when
    // the project part sets up the panel.
    window.project().createProjectFilesPanel();

    window.code().createDocks(&window);
}

// Undo and redo go to the field view on the 2D tab and to the code editor
// elsewhere; find and replace open the code editor's search panel.
void MainMenus::editCommand(const QString &name)
{
    // Read on each call, so the same shortcut changes its target as soon as the user switches
    // tabs.
    const bool field = shell.workspaceTabs && shell.workspaceTabs->currentIndex() == Simulation2DTab;
    const bool undo = name == QLatin1String("editUndoAction");
    if (undo || name == QLatin1String("editRedoAction")) {
        // On the 2D tab the command belongs to the field even if there is no canvas: nothing
        // happens then, and the code editor's history is left alone.
        if (field) {
            if (shell.canvas)
                undo ? shell.canvas->undo() : shell.canvas->redo();
        } else if (CodeEditor *editor = window.code().currentCodeEditor()) {
            undo ? editor->undo() : editor->redo();
        }
        // Keeps undo and redo from running on into the search code below.
        return;
    }
    // Find and replace do not depend on the tab, just on there being a current editor. The replace
    // command passes 1 and find passes 0 to select the panel's mode.
    if (CodeEditor *editor = window.code().currentCodeEditor())
        editor->showSearchPanel(name == QLatin1String("editReplaceAction") ? 1 : 0);
}

} // namespace studio
