// The "Робот" tab of the 2D page: its buttons and construction files, what it
// shows for the chosen robot, and the program panel's create and open
// commands.
#include "mainwindow/run2d/Run2DController.h"

#include "canvas/Canvas.h"
#include "projects/ProjectFiles.h"
#include "canvas/RobotSettingsPanel.h"
#include "core/FileRead.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/QueltaPresets.h"
#include "mainwindow/ProjectSupport.h"
#include "projects/ProgramKinds.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace studio {

namespace {

// Gives the robot id stored in the picker's current item, or -1 when there is no picker or nothing
// is selected. The index test matters because the data of no item converts to 0, and 0 is a valid
// robot id.
int chosenRobot(const QComboBox *picker)
{
    return picker && picker->currentIndex() >= 0 ? picker->currentData().toInt() : -1;
}

// Finds a widget by type and object name at any depth below root, and accepts a null root. The
// names given in configurationPage are therefore keys: renaming a button there without changing
// the lookup makes the matching update silently stop.
template <typename T> T *child(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
}

QString startFolder(const QString &projectFolder)
{
    return projectFolder.isEmpty() ? newFilesFolder() : projectFolder;
}

// What createOrOpenRobotProgram's mode asks for.
enum { Open = 0, NewProgram = 1, NewBlocks = 2, NewDiagram = 3 };

// The mode is tested before the language, so a diagram or block program gets its own filter
// whatever the robot's language is. Open and NewProgram both go by the language, and anything not
// named falls to the C/C++ filter.
QString programFilter(int mode, ProgramLanguage language)
{
    return mode == NewDiagram                    ? Localization::tr("Блок-схема (*.kvdiagram)")
           : mode == NewBlocks                   ? Localization::tr("Программа из блоков (*.qlblocks)")
           : language == ProgramLanguage::Ino    ? Localization::tr("Скетч Arduino (*.ino)")
           : language == ProgramLanguage::Python ? QStringLiteral("Python (*.py)")
           : language == ProgramLanguage::Nxc    ? QStringLiteral("NXC (*.nxc)")
                                                 : QStringLiteral("C/C++ (*.cpp *.cc *.cxx *.c)");
}

// The text a new program of the robot starts from.
QByteArray starterProgram(int mode, ProgramLanguage language, const QJsonObject &robot)
{
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    // A diagram also takes the robot's SPIKE profile, the value checkRobotProgram compares when
    // the new file is bound; a block document needs just the controller.
    if (mode == NewDiagram)
        return QJsonDocument(BlocksEditor::defaultDiagram(controller, spikeProfile(robot)))
            .toJson(QJsonDocument::Indented);
    if (mode == NewBlocks)
        return QJsonDocument(BlocksEditor::defaultDocument(controller)).toJson(QJsonDocument::Indented);
    if (language == ProgramLanguage::Ino)
        return starterProgramText(QStringLiteral("UNO"), QString());
    if (language == ProgramLanguage::Nxc)
        return starterProgramText(QStringLiteral("NXT"), QString());
    // Python has two starting texts, one for SPIKE and one for Quelta, so a further Python
    // controller would get the Quelta text until it has a case here.
    if (language == ProgramLanguage::Python)
        return controllerOf(controller) == Controller::Spike
                   ? starterProgramText(QStringLiteral("SPIKE"), QStringLiteral("lego-prime"))
                   : defaultQueltaPythonProgram();
    // every C/C++ robot, VEX IQ included, starts from the plain main
    return starterProgramText(QStringLiteral("EV3"), QString());
}

} // namespace

// Builds the robot tab and returns it without a parent, so the caller has to place it in a layout
// or a container that takes ownership. The page holds no robot data when it is returned;
// updateRobotPanel fills it and adapts the buttons to the chosen robot.
QWidget *Run2DController::configurationPage()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("robotTab"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(8, 7, 8, 7);
    // The layout is attached to the inner widget before this call, as QScrollArea requires; added
    // afterwards, it would not be shown by itself.
    scroll->setWidget(inner);

    // Makes one button, names it for the later lookups and adds it below the ones before it, so
    // the order of the calls is the order on the page.
    const auto button = [this, layout](const char *text, const char *name, auto handler) {
        auto *b = new QPushButton(Localization::tr(text));
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        layout->addWidget(b);
        return b;
    };
    // The panel pointer is tested on each click and not while the page is built, so the panel may
    // be created after this page.
    button("Программа робота…", "robotProgramButton", [this] {
        if (run.programPanel)
            run.programPanel->setVisible(!run.programPanel->isVisible());
    });
    button("Устройства и порты…", "robotPortSettings", [this] { codeEditing.configurePorts(); });
    // The robot is read from the picker at the moment of the click, so the button follows the
    // selection without being reconnected.
    button("Принципиальная схема", "openUno2DSchematic",
           [this] { arduino.showRobotSchematic(chosenRobot(run.robotPicker)); });
    button("Экран контроллера", "fieldControllerButton", [this] {
        if (run.screenStack)
            run.screenStack->setVisible(!run.screenStack->isVisible());
    });

    // With InstantPopup a click anywhere on the button opens the menu; the button has no action of
    // its own.
    auto *construction = new QToolButton;
    construction->setObjectName(QStringLiteral("robotConstructionMenuButton"));
    construction->setText(Localization::tr("Файл конструкции"));
    construction->setPopupMode(QToolButton::InstantPopup);
    construction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    construction->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(construction);
    menu->addAction(Localization::tr("Открыть конструкцию…"), this, &Run2DController::openRobotConstruction);
    menu->addAction(Localization::tr("Сохранить конструкцию…"), this, &Run2DController::saveRobotConstruction);
    construction->setMenu(menu);
    layout->addWidget(construction);

    run.robotSettingsPanel = new RobotSettingsPanel(shell.world, shell.canvas);
    run.robotSettingsPanel->setObjectName(QStringLiteral("robotSettingsPanel"));
    layout->addWidget(run.robotSettingsPanel);
    // The stretch takes the spare height, which keeps the buttons and the settings at the top of a
    // tall page.
    layout->addStretch(1);
    connect(run.robotSettingsPanel, &RobotSettingsPanel::errorOccurred, this,
            [this](const QString &message) { windowShell.showStatusMessage(message, 7000); });
    // An edit in the settings panel changes the ports that programs rely on, so the project is
    // marked first and then the commands, the command tree, the code actions and this page are
    // brought up to date.
    connect(run.robotSettingsPanel, &RobotSettingsPanel::configurationEdited, this, [this] {
        openProject.markProjectModified();
        codeEditing.refreshEditorCommands();
        codeEditing.refreshCommandTree();
        emit codeActionsChanged();
        updateRobotPanel();
    });
    return scroll;
}

// Writes the whole robot object as the world holds it, with its id, name and position included.
// That does no harm when the file is loaded, because openRobotConstruction replaces those values
// with the ones of the receiving robot.
void Run2DController::saveRobotConstruction()
{
    const int id = chosenRobot(run.robotPicker);
    if (id < 0)
        return;
    const QString title = Localization::tr("Конструкция");
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = title;
    request.directory = QDir(startFolder(project.projectFolder)).filePath(QStringLiteral("robot.ev3robot"));
    request.filter = Localization::tr("Конструкция (*.ev3robot)");
    const QString path = shell.prompts->saveFileName(frame, request);
    // An empty path means the dialog was cancelled, which ends the call without a message.
    if (path.isEmpty())
        return;
    const QByteArray bytes = QJsonDocument(shell.world->robot(id)).toJson(QJsonDocument::Indented);
    QString error;
    if (!writeFileInProject(project.projectFolder, path, bytes, &error, false))
        shell.prompts->warning(frame, title, error);
}

void Run2DController::openRobotConstruction()
{
    const int id = chosenRobot(run.robotPicker);
    // A construction must not be exchanged under a running simulation or a busy window. Saving has
    // no such test, since it only reads the robot.
    if (run.simulationRunning || windowShell.isBusy() || id < 0)
        return;
    const QString title = Localization::tr("Конструкция");
    const QString path = shell.prompts->openFile(frame, title, startFolder(project.projectFolder),
                                                 Localization::tr("Конструкция (*.ev3robot)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    QString openError;
    if (!openRegularFile(file, path, &openError)) {
        shell.prompts->warning(frame, title, openError);
        return;
    }
    // Broken JSON, a top-level array and an empty object all give an empty result here, so one
    // message covers the three.
    QJsonObject construction = QJsonDocument::fromJson(file.readAll()).object();
    if (construction.isEmpty()) {
        shell.prompts->warning(frame, title, Localization::tr("Файл не содержит конструкцию робота."));
        return;
    }
    const QJsonObject robot = shell.world->robot(id);
    // These keys say which robot this is and where it stands, so they stay with the robot on the
    // field. With x at 40 on the field and 100 in the file, 40 is kept. A key the robot lacks is
    // removed from the construction as well, so the file cannot bring in a value of its own.
    for (const char *key : {"id", "name", "x", "y", "angle"}) {
        if (robot.contains(QLatin1String(key)))
            construction.insert(QLatin1String(key), robot.value(QLatin1String(key)));
        else
            construction.remove(QLatin1String(key));
    }
    QString error;
    // The world has the last word on the construction and may still refuse it; its reason is then
    // shown.
    if (!shell.world->applyRobotConstruction(id, construction, &error))
        shell.prompts->warning(frame, title, error);
}

// The one place that brings the tab, the program panel and the views of the chosen robot in step
// with the data. It is called after a binding, an unbinding and a settings edit, and has to work
// with no robot chosen: the id is then -1 and the robot an empty object.
void Run2DController::updateRobotPanel()
{
    codeEditing.refreshEditorCommands();
    const int id = chosenRobot(run.robotPicker);
    const bool hasRobot = id >= 0;
    const QJsonObject robot = hasRobot ? shell.world->robot(id) : QJsonObject();
    const bool uno = isArduinoUnoRobot(robot);
    showRobotTabButtons(id, uno);
    if (run.programPanel)
        showRobotProgramPanel(id, robot, uno);
    // Skipped without a selection, so the brick, the console and the wear slider keep their last
    // state instead of being fed an empty robot.
    if (run.robotPicker && run.robotPicker->currentIndex() >= 0)
        showChosenRobotState(id, robot, uno);
    // Runs after the chosen robot was given to the visual editor. Open diagrams may belong to
    // other robots, and this step gives each one its own.
    updateDiagramRobots();
    codeEditing.updateRobotMemoryTab();
}

// The settings panel and the buttons that follow the robot's kind.
void Run2DController::showRobotTabButtons(int id, bool uno)
{
    const bool hasRobot = id >= 0;
    if (run.robotSettingsPanel) {
        // The id is passed on even when it is -1, so the panel also learns that no robot is
        // chosen.
        run.robotSettingsPanel->setRobotId(id);
        run.robotSettingsPanel->setVisible(!uno);
    }
    QWidget *tab = run.robotTab;
    // One button serves both kinds of robot, so only its caption changes: pins for an Uno, devices
    // and ports for the others.
    if (auto *ports = child<QPushButton>(tab, "robotPortSettings"))
        ports->setText(uno ? Localization::tr("Пины Arduino Uno…") : Localization::tr("Устройства и порты…"));
    if (auto *schematic = child<QPushButton>(tab, "openUno2DSchematic"))
        schematic->setVisible(uno);
    if (auto *construction = child<QToolButton>(tab, "robotConstructionMenuButton"))
        construction->setEnabled(hasRobot);
    // This button sits on the simulation page and not in the robot tab, hence the different root
    // for the search.
    if (auto *remove = child<QPushButton>(shell.simulationPageWidget, "removeFieldRobot"))
        remove->setEnabled(hasRobot);
}

// The program panel: the bound program's name and the commands that fit it.
void Run2DController::showRobotProgramPanel(int id, const QJsonObject &robot, bool uno)
{
    const bool hasRobot = id >= 0;
    QWidget *tab = run.robotTab;
    // The panel is closed when no robot is left, but it is not opened here for a chosen one:
    // showing it is left to the user's button.
    if (!hasRobot)
        run.programPanel->hide();
    if (auto *program = child<QPushButton>(tab, "robotProgramButton"))
        program->setEnabled(hasRobot);
    if (auto *screen = child<QPushButton>(tab, "fieldControllerButton")) {
        screen->setVisible(!uno);
        screen->setEnabled(hasRobot);
    }
    const QString path = robotProgramPath(id);
    const ProgramKind kind = project.programKinds.value(id);
    const bool visual = kind.isVisual();
    // A visual program can be bound while it has no file yet, so the path alone does not tell
    // whether there is a program.
    const bool hasProgram = hasRobot && (!path.isEmpty() || visual);
    if (run.programLabel) {
        // The file name wins when there is one. Without a path the kind decides between a diagram
        // and a block program, and what remains is shown as no program assigned.
        run.programLabel->setText(!path.isEmpty()               ? QFileInfo(path).fileName()
                                  : kind == VisualKind::Diagram ? Localization::tr("Блок-схема")
                                  : visual ? Localization::tr("Программа из блоков")
                                           : Localization::tr("Программа не назначена"));
        run.programLabel->setToolTip(path);
    }
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    const auto show = [this](const char *name, bool visible) {
        if (auto *b = child<QPushButton>(run.programPanel, name))
            b->setVisible(visible);
    };
    // Creating and editing exclude each other: with a program bound only edit and unbind are
    // shown, without one only the create commands. Blocks are not offered to an Uno, and a diagram
    // needs a controller accepted by supportsBlocks, the same tests createOrOpenRobotProgram
    // applies.
    show("robotCreateProgram2D", !hasProgram);
    show("robotProgramBlocks", !hasProgram && !uno);
    show("robotProgramDiagram", hasRobot && !hasProgram && supportsBlocks(controller));
    show("robotEditProgram2D", hasProgram);
    show("robotUnbindProgram2D", hasProgram);
}

// The chosen robot's screen, wear and configuration in the views that show it.
void Run2DController::showChosenRobotState(int id, const QJsonObject &robot, bool uno)
{
    const QJsonObject telemetry = shell.world->robotTelemetry(id);
    if (run.brickWidget)
        run.brickWidget->setTelemetry(telemetry);
    if (run.screenStack) {
        // Quelta robots and all controllers other than EV3 use the text console, page 1 of the
        // stack; an EV3 outside the Quelta platform gets page 0. An Uno has no screen here, so its
        // stack is hidden.
        const bool console =
            robotPlatform(telemetry) == RobotPlatform::Quelta || robotController(telemetry) != Controller::Ev3;
        if (uno) {
            run.screenStack->hide();
        } else {
            run.screenStack->setCurrentIndex(console ? 1 : 0);
            if (console && run.controllerConsole)
                run.controllerConsole->setTelemetry(telemetry, shell.world->robotScreen(id));
        }
    }
    if (run.wearSlider) {
        // Blocks the slider's signals while it is set, or showing the stored wear would look like
        // an edit by the user.
        const QSignalBlocker blocker(run.wearSlider);
        const QJsonValue sceneWear = shell.world->scene().value(QLatin1String("wear"));
        // A Quelta robot's own wear comes first, then the scene's, then 25; other robots skip the
        // first step. With 40 on the robot and 10 in the scene, a Quelta robot shows 40 and
        // another robot 10. Fractions are cut off, so 12.7 becomes 12.
        const double wear = isQueltaRobot(robot) ? robot.value(QLatin1String("wear")).toDouble(sceneWear.toDouble(25))
                                                 : sceneWear.toDouble(25);
        run.wearSlider->setValue(int(wear));
    }
    if (run.robotSettingsPanel)
        run.robotSettingsPanel->setRobotId(id);
    if (shell.visualEditor)
        shell.visualEditor->setRobotConfiguration(robot);
    codeEditing.refreshCommandTree();
}

// Each open diagram learns the robot that runs it.
void Run2DController::updateDiagramRobots()
{
    if (!shell.editorTabs)
        return;
    for (int i = 0; i < shell.editorTabs->count(); ++i) {
        auto *blocks = qobject_cast<BlocksEditor *>(shell.editorTabs->widget(i));
        // Leaves out tabs that are not block editors, those marked as belonging to a 3D scene, and
        // block programs that are not diagrams.
        if (!blocks || blocks->property("scene3D").toBool() || visualKindOf(blocks->document()) != VisualKind::Diagram)
            continue;
        const int runner = robotForProgram(blocks->property("path").toString());
        // A diagram that no robot runs gets an empty object, which replaces the configuration of a
        // robot it was bound to earlier.
        blocks->setRobotConfiguration(runner >= 0 ? shell.world->robot(runner) : QJsonObject());
    }
}

// Serves both the create and the open commands. Each mode ends with a file path, and from there
// they share one way: assignRobotProgram checks and binds the file, then the editor is opened. A
// newly created file thus passes the same checks as one picked by the user.
void Run2DController::createOrOpenRobotProgram(int mode)
{
    if (run.simulationRunning || windowShell.isBusy() || arduino.isBusy())
        return;
    const int id = chosenRobot(run.robotPicker);
    const QJsonObject robot = id >= 0 ? shell.world->robot(id) : QJsonObject();
    if (robot.isEmpty()) {
        shell.prompts->information(frame, Localization::tr("Программа робота"),
                                   Localization::tr("Сначала добавь и выбери робота на поле."));
        return;
    }
    const ProgramLanguage language = defaultLanguageForRobot(robot);
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    // The mode is tested again here although the panel hides such buttons, because the method can
    // be called with any mode. It returns without a message.
    if ((mode == NewBlocks || mode == NewDiagram) && language == ProgramLanguage::Ino)
        return;
    if (mode == NewDiagram && !supportsBlocks(controller))
        return;
    // The suffix includes its dot, and createRobotProgramFile relies on that when it compares
    // extensions.
    const QString suffix = mode == NewDiagram  ? QStringLiteral(".kvdiagram")
                           : mode == NewBlocks ? QStringLiteral(".qlblocks")
                                               : defaultProgramSuffix(robot);
    QString filter = programFilter(mode, language);
    const QString folder = startFolder(project.projectFolder);
    QString file;
    if (mode != Open) {
        file = createRobotProgramFile(mode, id, robot, language, suffix, filter, folder);
        if (file.isEmpty())
            return;
    } else {
        // Qt separates the entries of a file filter with two semicolons. The robot's own language
        // stays first and is thus the one preselected; the other kinds it can run are appended
        // after it.
        if (controllerOf(controller) == Controller::Ev3)
            filter += QStringLiteral(";;Python (*.py);;BASIC (*.bas *.sb *.bp)");
        filter += language == ProgramLanguage::Ino
                      ? QStringLiteral(";;") + Localization::tr("Проект Arduino (*.kvcircuit)")
                      : QStringLiteral(";;") + Localization::tr("Программа из блоков (*.qlblocks)");
        if (supportsBlocks(controller))
            filter += QStringLiteral(";;") + Localization::tr("Блок-схема (*.kvdiagram)");
        file = shell.prompts->openFile(frame, Localization::tr("Открыть программу робота"), folder, filter);
        if (file.isEmpty())
            return;
    }
    if (assignRobotProgram(id, file)) {
        // The folder is taken from the bound path and not from the picked one, because adding the
        // program to the project may have given it another path.
        rememberProgramsFolder(robotProgramPath(id));
        openRobotProgram(id);
    }
}

// Asks for the new program's name and writes its starter text there; empty
// when the user cancelled or the file could not be made.
QString Run2DController::createRobotProgramFile(int mode, int id, const QJsonObject &robot, ProgramLanguage language,
                                                const QString &suffix, const QString &filter, const QString &folder)
{
    const QString title = Localization::tr("Создать программу");
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = title;
    // Ids count from 0 and the names shown from 1, so robot 0 is offered a file called Робот 1
    // with the suffix added.
    request.directory = QDir(folder).filePath(Localization::tr("Робот %1%2").arg(id + 1).arg(suffix));
    request.filter = filter;
    const QString file = shell.prompts->saveFileName(frame, request);
    if (file.isEmpty())
        return QString();
    const QString chosen = QFileInfo(file).suffix().toLower();
    // The typed extension is compared in lower case and without the dot, so Test.QLBLOCKS fits the
    // suffix .qlblocks.
    bool accepted = chosen == suffix.mid(1);
    // A new C++ program may also use the other C and C++ extensions, such as .cc or .c, since the
    // robot's default suffix is only one of them.
    if (mode == NewProgram && language == ProgramLanguage::Cpp) {
        const std::optional<ProgramLanguage> chosenLanguage = programLanguageOfSuffix(chosen);
        accepted |= chosenLanguage == ProgramLanguage::Cpp || chosenLanguage == ProgramLanguage::C;
    }
    // A wrong or missing extension is refused, not corrected: the kind of a program is later read
    // from its extension, so the file has to carry the right one.
    if (!accepted) {
        shell.prompts->warning(frame, title,
                               Localization::tr("Укажи имя файла с расширением ") + suffix + QLatin1Char('.'));
        return QString();
    }
    const QByteArray starter = starterProgram(mode, language, robot);
    QString error;
    // The starter text is on disk before the binding begins, because checkRobotProgram reads the
    // file and rejects a path that does not exist.
    if (!writeFileInProject(project.projectFolder, file, starter, &error, false)) {
        shell.prompts->warning(frame, title, error);
        return QString();
    }
    return file;
}

} // namespace studio
