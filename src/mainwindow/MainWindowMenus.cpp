// The menu bar, the actions behind it, the field menu, the tool-bar
// additions, the recent-projects submenu and the EV3 brick commands.
#include "mainwindow/MainWindow.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/UpdateCheck.h"
#include "mainwindow/KeyboardShortcuts.h"
#include "mainwindow/Presentations.h"
#include "mainwindow/RecentFiles.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace studio {

namespace {

void addExtraShortcut(QAction *action, const QString &keys)
{
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    QList<QKeySequence> list = action->shortcuts();
    if (!list.contains(sequence))
        list.append(sequence);
    action->setShortcuts(list);
}

} // namespace

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    const auto tr = [](const char *text) { return Localization::tr(text); };
    const auto keep = [this](QAction *action, const QString &name) {
        action->setObjectName(name);
        namedActions.insert(name, action);
        return action;
    };
    const auto diagramAction = [this](QMenu *menu, const QString &text, const QString &key, bool checkable) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QStringLiteral("diagramMenu_") + key);
        action->setProperty("diagramMenuAction", key);
        action->setCheckable(checkable);
        action->setVisible(false);
        namedActions.insert(action->objectName(), action);
        connect(action, &QAction::triggered, this, [this, key] {
            if (BlocksEditor *editor = currentDiagramEditor())
                requestDiagramAction(editor, key);
        });
        return action;
    };

    // Project
    QMenu *project = bar->addMenu(tr("Проект"));
    QAction *a = project->addAction(tr("Создать проект…"), this, &MainWindow::newProject);
    a->setShortcut(QKeySequence::New);
    a = project->addAction(tr("Открыть проект…"), this, &MainWindow::openProjectDialog);
    a->setShortcut(QKeySequence::Open);
    keep(project->addAction(tr("Импортировать папку QUELTA…"), this,
                            [this] { importQlFolder(QString(), QString(), QString()); }),
         QStringLiteral("importQueltaFolder"));
    keep(project->addAction(tr("Импортировать из Torvel…"), this, [this] { importTorvelProject(QString()); }),
         QStringLiteral("importTorvelProject"));
    addRecentProjectsMenu(project, QStringLiteral("recentProjectsMenu"));
    QMenu *files = project->addMenu(tr("Файлы"));
    files->addAction(tr("Открыть программу…"), this, &MainWindow::openProgramDialog);
    keep(files->addAction(tr("Открыть папку…"), this, &MainWindow::openWorkspaceFolder),
         QStringLiteral("openWorkspaceFolder"));
    keep(files->addAction(tr("Файлы проекта…"), this, &MainWindow::showProjectFilesDialog),
         QStringLiteral("showProjectFiles"));
    files->addSeparator();
    files->addAction(tr("Добавить файл C++…"), this, &MainWindow::addSourceFile)->setProperty("sourceFile", true);
    files->addAction(tr("Добавить ресурс…"), this, &MainWindow::addProjectResources);
    keep(files->addAction(tr("Сохранить копию программы…"), this, &MainWindow::saveProgramCopy),
         QStringLiteral("saveProgramCopyAction"));
    project->addSeparator();
    QAction *save = keep(project->addAction(tr("Сохранить"), this, &MainWindow::save), QStringLiteral("mainSaveAction"));
    save->setShortcut(QKeySequence::Save);
    addExtraShortcut(save, QStringLiteral("Ctrl+S"));
    keep(project->addAction(tr("Сохранить проект как…"), this, &MainWindow::saveCurrentWorkspace),
         QStringLiteral("mainSaveProjectAsAction"));
    QMenu *diagrams = project->addMenu(tr("Блок-схемы"));
    diagrams->setObjectName(QStringLiteral("projectDiagramMenu"));
    diagrams->menuAction()->setVisible(false);
    diagramAction(diagrams, tr("Новая блок-схема…"), QStringLiteral("new"), false);
    diagramAction(diagrams, tr("Пример: движение по линии…"), QStringLiteral("exampleRegulator"), false);
    diagramAction(diagrams, tr("Пример: подпрограммы…"), QStringLiteral("exampleMove"), false);
    diagrams->addSeparator();
    diagramAction(diagrams, tr("Экспорт C++…"), QStringLiteral("exportCpp"), false);
    diagramAction(diagrams, tr("Экспорт Python…"), QStringLiteral("exportPython"), false);
    project->addSeparator();
    project->addAction(tr("Закрыть проект"), this, &MainWindow::closeProject);
    QAction *quit = keep(project->addAction(tr("Выход"), this, &QWidget::close), QStringLiteral("mainQuitAction"));
    quit->setShortcut(QKeySequence::Quit);

    auto *saveAs = new QAction(tr("Сохранить как…"), this);
    keep(saveAs, QStringLiteral("mainSaveAsAction"));
    saveAs->setShortcut(QKeySequence::SaveAs);
    addExtraShortcut(saveAs, QStringLiteral("Ctrl+Shift+S"));
    connect(saveAs, &QAction::triggered, this, &MainWindow::saveAsRouted);
    addAction(save);
    addAction(saveAs);

    // Edit: window-wide shortcuts only.
    QMenu *edit = bar->addMenu(tr("Правка"));
    struct EditEntry
    {
        const char *text;
        QKeySequence::StandardKey key;
        const char *name;
    };
    for (const EditEntry &entry : {EditEntry{"Отменить", QKeySequence::Undo, "editUndoAction"},
                                   EditEntry{"Повторить", QKeySequence::Redo, "editRedoAction"},
                                   EditEntry{"Найти…", QKeySequence::Find, "editFindAction"},
                                   EditEntry{"Заменить…", QKeySequence::UnknownKey, "editReplaceAction"}}) {
        QAction *action = edit->addAction(tr(entry.text));
        if (entry.key != QKeySequence::UnknownKey)
            action->setShortcut(entry.key);
        action->setProperty("editorOnly", true);
        namedActions.insert(QString::fromLatin1(entry.name), action);
        const QString name = QString::fromLatin1(entry.name);
        connect(action, &QAction::triggered, this, [this, name] { editCommand(name); });
        addAction(action);
    }
    bar->removeAction(edit->menuAction());

    // Program
    QMenu *program = bar->addMenu(tr("Программа"));
    program->setObjectName(QStringLiteral("mainProgramMenu"));
    programMenu = program;
    start2DAction = program->addAction(tr("▶ Старт в 2D"), this, &MainWindow::start2DSimulation);
    start2DAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F5")));
    keep(program->addAction(tr("Открыть 2D"), this, [this] { assignProgramToRobot(false); }),
         QStringLiteral("open2DAction"))
        ->setShortcut(QKeySequence(QStringLiteral("F5")));
    program->addAction(tr("Открыть 3D-модель"), this, [this] { assignProgramToRobot(true); });
    keep(program->addAction(tr("Собрать для 2D"), this, &MainWindow::buildFor2D), QStringLiteral("build2DAction"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    keep(program->addAction(tr("Пауза / Продолжить модель"), this, &MainWindow::togglePause),
         QStringLiteral("pause2DAction"))
        ->setShortcut(QKeySequence(QStringLiteral("F8")));
    stop2DAction = program->addAction(tr("■ Стоп"), this, &MainWindow::stopSimulation);
    stop2DAction->setShortcut(QKeySequence(QStringLiteral("Shift+F5")));
    diagramAction(program, tr("Отменить действие в схеме"), QStringLiteral("undo"), false);
    diagramAction(program, tr("Повторить действие в схеме"), QStringLiteral("redo"), false);
    program->addSeparator();
    QAction *ports = keep(program->addAction(tr("Настроить порты…"), this, &MainWindow::configureProgramPorts),
                          QStringLiteral("devicesPortsAction"));
    program->addAction(tr("Подключить EV3…"), this, [this] { connectDevice(true); })->setProperty("connectRobot", true);
    QAction *firmware = keep(program->addAction(tr("Обновление прошивки QUELTA…"), this,
                                                &MainWindow::checkQueltaFirmware),
                             QStringLiteral("qlFirmwareAction"));
    firmware->setIconText(tr("Прошивка…"));
    const bool queltaInstalled = isComponentInstalled(ComponentQueltaGroup, installationDirectory());
    firmware->setEnabled(queltaInstalled);
    firmware->setToolTip(queltaInstalled ? tr("Проверить версию и обновить QUELTA по USB")
                                         : componentInstallHint(ComponentQueltaGroup));
    QAction *compileAction = keep(program->addAction(tr("Скомпилировать программу"), this, &MainWindow::compile),
                                  QStringLiteral("compileProgramAction"));
    compileAction->setShortcut(QKeySequence(QStringLiteral("F7")));
    QAction *uploadAction = keep(program->addAction(tr("Загрузить на робота"), this, &MainWindow::upload),
                                 QStringLiteral("uploadProgramAction"));
    uploadAction->setShortcut(QKeySequence(QStringLiteral("F6")));
    uploadAction->setIconText(tr("Загрузить"));
    program->addAction(tr("Запустить на QUELTA"), this, &MainWindow::runQueltaProgram)->setProperty("qlOnly", true);
    program->addAction(tr("Остановить QUELTA"), this, &MainWindow::stopQueltaProgram)->setProperty("qlOnly", true);
    program->addAction(tr("Запустить на SPIKE"), this, &MainWindow::playSpikeProgram)->setProperty("spikeOnly", true);
    program->addAction(tr("Остановить SPIKE"), this, &MainWindow::stopSpikeProgram)->setProperty("spikeOnly", true);
    program->addAction(tr("Память QUELTA…"), this, [this] {
        if (!editorProgramPath().isEmpty()) {
            configureProgramMemory();
        } else {
            show2DSimulation();
            if (auto *cells = findChild<QWidget *>(QStringLiteral("robotMemoryGrid"))) {
                for (QWidget *w = cells->parentWidget(); w; w = w->parentWidget()) {
                    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                        tabs->setCurrentIndex(tabs->indexOf(cells));
                        break;
                    }
                }
            }
        }
    })->setProperty("qlOnly", true);
    QAction *elf = keep(program->addAction(tr("Загрузить готовый ELF…"), this, &MainWindow::uploadEv3ElfFile),
                        QStringLiteral("ev3LoadElfAction"));
    elf->setProperty("ev3Only", true);
    program->addAction(tr("Остановить программу EV3"), this, &MainWindow::stopEv3Program)->setProperty("ev3Only", true);
    program->addAction(tr("Прочитать вывод EV3"), this, &MainWindow::readEv3Output);
    program->addAction(tr("Напряжение аккумулятора EV3"), this, &MainWindow::showEv3BatteryVoltage);
    for (QAction *action : program->actions()) {
        if (action->text().contains(QLatin1String("EV3")) && !action->property("connectRobot").toBool())
            action->setProperty("ev3Only", true);
    }

    // Subprograms
    QMenu *subprograms = bar->addMenu(tr("Подпрограммы"));
    subprograms->setObjectName(QStringLiteral("subprogramMenu"));
    subprograms->menuAction()->setVisible(false);
    diagramAction(subprograms, tr("Сохранить в библиотеку"), QStringLiteral("saveSubprogramLibrary"), false);
    diagramAction(subprograms, tr("Загрузить из библиотеки"), QStringLiteral("loadSubprogramLibrary"), false);
    diagramAction(subprograms, tr("Сохранить в файл"), QStringLiteral("saveSubprogramFile"), false);
    diagramAction(subprograms, tr("Загрузить из файла"), QStringLiteral("loadSubprogramFile"), false);

    // View
    QMenu *view = bar->addMenu(tr("Вид"));
    diagramAction(view, tr("Показывать сетку"), QStringLiteral("showGrid"), true);
    diagramAction(view, tr("Привязка к сетке"), QStringLiteral("snapToGrid"), true);
    diagramAction(view, tr("Показывать параметры блоков"), QStringLiteral("showLabels"), true);
    diagramAction(view, tr("Показать C++ блок-схемы"), QStringLiteral("toggleCode"), true);
    QAction *coloured = keep(view->addAction(tr("Цветные команды")), QStringLiteral("colouredCommandsAction"));
    coloured->setCheckable(true);
    coloured->setChecked(QSettings().value(QStringLiteral("commands/coloured"), true).toBool());
    connect(coloured, &QAction::toggled, this, [this](bool on) {
        QSettings().setValue(QStringLiteral("commands/coloured"), on);
        refreshCommandTree();
        refreshCommandAppearance();
    });
    keep(view->addAction(tr("Настройки…"), this, &MainWindow::showApplicationSettings),
         QStringLiteral("applicationSettings"));
    addInterfaceMenus(view, true);
    view->addSeparator();
    view->addAction(tr("Компиляторы и пути…"), this, &MainWindow::showToolSettings)->setProperty("toolSettings", true);

    // Help
    QMenu *help = bar->addMenu(tr("Справка"));
    diagramAction(help, tr("Команды блок-схемы"), QStringLiteral("textHelp"), false);
    help->addAction(tr("Команды и первый запуск"), this, &MainWindow::showHelp);
    keep(help->addAction(tr("Горячие клавиши"), this, [this] { KeyboardShortcuts::showDialog(this); }),
         QStringLiteral("keyboardShortcutsAction"));
    QAction *presentation = keep(help->addAction(QString(), this,
                                                 [this] { showPresentation(presentationForContext(), nullptr); }),
                                 QStringLiteral("workspacePresentationAction"));
    presentation->setVisible(false);
    keep(help->addAction(Localization::tr("Сообщить об ошибке или предложить улучшение…"), this,
                         &MainWindow::showFeedbackDialog),
         QStringLiteral("reportFeedbackAction"));
    if (QAction *check = ensureCheckVersionAction(this))
        help->addAction(check);
    help->addAction(tr("О программе"), this, &MainWindow::showAbout);
    connect(help, &QMenu::aboutToShow, this, [this, presentation] {
        const int deck = presentationForContext();
        presentation->setText(presentationTitle(deck));
        presentation->setVisible(deck != 0);
    });

    // Field menu of the 2D page.
    fieldMenu = new QMenu(tr("Полигон"), this);
    fieldMenu->setObjectName(QStringLiteral("fieldMenu"));
    fieldMenu->addAction(tr("Создать"), this, &MainWindow::newField);
    fieldMenu->addAction(tr("Открыть полигон…"), this, &MainWindow::openFieldDialog);
    fieldMenu->addAction(tr("Сохранить полигон…"), this, &MainWindow::saveFieldAs);
    fieldMenu->addAction(tr("Сохранить в мои полигоны"), this, &MainWindow::saveFieldToMyFields);
    fieldMenu->addSeparator();
    fieldMenu->addAction(tr("Добавить роботов из проекта…"), this, [this] { addRobotsFromProject(QString()); });

    // Tool-bar additions.
    if (auto *navigation = findChild<QToolBar *>(QStringLiteral("workspaceNavigation"))) {
        const auto addTool = [navigation](const QString &buttonName, const QString &actionName, QAction *action,
                                          const QString &text) {
            auto *button = new QToolButton(navigation);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            if (!buttonName.isEmpty())
                button->setObjectName(buttonName);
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
        connect(schematic.first, &QToolButton::clicked, this, [this] { arduinoPage().showSchematicEditor(QString()); });
        schematic.second->setVisible(false);
        addTool(QStringLiteral("codeQlFirmwareButton"), QStringLiteral("codeQlFirmwareTool"), firmware, QString())
            .second->setVisible(false);
        addTool(QString(), QStringLiteral("codeCompileTool"), compileAction, QString()).second->setVisible(false);
        addTool(QString(), QStringLiteral("codeUploadTool"), uploadAction, QString()).second->setVisible(false);
        auto *name = new QLabel(navigation);
        name->setObjectName(QStringLiteral("workspaceProjectName"));
        workspaceProjectName = name;
        name->setMaximumWidth(144);
        navigation->addWidget(name);
    }
    if (ShellState::workspaceTabs && ShellState::workspaceTabs->count() > Simulation2DTab) {
        if (auto *header = ShellState::workspaceTabs->widget(Simulation2DTab)
                               ->findChild<QBoxLayout *>(QStringLiteral("simulationHeader"))) {
            auto *fieldButton = new QToolButton;
            fieldButton->setObjectName(QStringLiteral("fieldMenuButton"));
            fieldButton->setText(tr("Полигоны"));
            fieldButton->setMenu(fieldMenu);
            fieldButton->setPopupMode(QToolButton::InstantPopup);
            header->insertWidget(0, fieldButton);
        }
    }
    for (QAction *action : findChildren<QAction *>()) {
        for (const char *marker : {"qlOnly", "spikeOnly", "ev3Only", "sourceFile", "toolSettings", "connectRobot"}) {
            if (action->property(marker).toBool() || action->objectName() == QLatin1String("ev3LoadElfAction")) {
                markedActions.append(action);
                break;
            }
        }
    }
}

void MainWindow::addRecentProjectsMenu(QMenu *parent, const QString &objectName)
{
    QMenu *menu = parent->addMenu(Localization::tr("Недавние проекты"));
    menu->setObjectName(objectName);
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const QString &path : recentProjectFiles()) {
            const QFileInfo file(path);
            QAction *action = menu->addAction(file.completeBaseName().replace(QLatin1Char('&'), QLatin1String("&&")));
            action->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
            connect(action, &QAction::triggered, this, [this, path] { openProject(path); });
        }
        if (menu->isEmpty())
            menu->addAction(Localization::tr("Нет недавних проектов"))->setEnabled(false);
    });
}

void MainWindow::rememberCircuitProjectFile(const QString &path)
{
    const QString robotSketchLinks =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/robot-sketch-links");
    if (!recordRecentCircuitFile(path, robotSketchLinks))
        return;
    rememberProgramsFolder(QFileInfo(path).absoluteFilePath());
    rebuildWelcomePage();
}

void MainWindow::saveProgramCopy()
{
    BlocksEditor *diagram = currentDiagramEditor();
    if (diagram && diagram != visualEditor) {
        saveProgramTab(editorTabs->currentWidget(), true);
        return;
    }
    if (currentCodeEditor() && !editorProgramPath().isEmpty())
        saveProgramTab(editorTabs->currentWidget(), true);
}

void MainWindow::saveAsRouted()
{
    if (isDraftProject(projectFilePath) && !isController3DTabActive()) {
        saveCurrentWorkspace();
        return;
    }
    relocateProject(false);
    const QString path = editorProgramPath();
    BlocksEditor *diagram = currentDiagramEditor();
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    if (diagram && diagram != visualEditor) {
        saveProgramTab(tab, true);
    } else if (projectFilePath.isEmpty() && !path.isEmpty()) {
        saveProgramTab(tab, true);
    } else if (!path.isEmpty() && ShellState::centralStack->currentIndex() == WorkspacePage
               && ShellState::workspaceTabs->currentWidget() == codeStack && codeStack->currentIndex() == 0
               && currentCodeEditor() && !QFileInfo(path).isFile()) {
        saveProgramTab(tab, true);
    } else {
        saveCurrentWorkspace();
    }
}

void MainWindow::togglePause()
{
    if (programProcesses.isEmpty() && !pythonProgramsRunning() && !arduinoPage().isBusy())
        return;
    setSimulationRunning(!simulationRunning);
    arduinoPage().pauseUnoRobotHosts(!simulationRunning);
    if (statusLabel)
        statusLabel->setText(simulationRunning ? Localization::tr("Выполнение в 2D") : Localization::tr("Пауза"));
}

} // namespace studio
