// The "Робот" tab of the 2D page: its buttons and construction files, what it
// shows for the chosen robot, and the program panel's create and open
// commands.
#include "projects/ProjectFiles.h"
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "canvas/RobotSettingsPanel.h"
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

// Builds the robot tab and keeps it, the program panel and the controller screen in step with the
// robot chosen in the picker. Actions ask the picker for the robot at the moment they run, with -1
// standing for no choice. Construction files hold the world's JSON for one robot. Creating a
// program writes a starter file and then joins the path for opening one: assign it to the robot,
// then show it in an editor. The refresh finds buttons again by object name, so the names given
// while building the page must match those it looks up.
int chosenRobot(const QComboBox *picker)
{
    return picker && picker->currentIndex() >= 0 ? picker->currentData().toInt() : -1;
}

// Gives null for a missing root as well as for a missing child or one of another type, so callers
// test the result before use.
template<typename T>
T *child(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
}

// File dialogs start in the project when there is one, otherwise in the folder for new files.
QString startFolder(const QString &projectFolder)
{
    return projectFolder.isEmpty() ? newFilesFolder() : projectFolder;
}

} // namespace

// Builds the tab's contents and returns the scroll area without a parent, so the caller has to
// place it.
QWidget *MainWindow::configurationPage()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("robotTab"));
    // Lets the inner widget follow the width of the tab instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(8, 7, 8, 7);
    scroll->setWidget(inner);

    // Makes one button, connects it and adds it to the layout, so the order of calls is the order
    // on the page. The window is the context of the connection, which therefore ends with the
    // window.
    const auto button = [this, layout](const char *text, const char *name, auto handler) {
        auto *b = new QPushButton(Localization::tr(text));
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        layout->addWidget(b);
        return b;
    };
    // The button toggles the program panel, which may not exist when the click comes.
    button("Программа робота…", "robotProgramButton", [this] {
        if (runState().programPanel)
            runState().programPanel->setVisible(!runState().programPanel->isVisible());
    });
    button("Устройства и порты…", "robotPortSettings", [this] { configurePorts(); });
    // The robot is looked up on each click, so a later choice in the picker is respected.
    button("Принципиальная схема", "openUno2DSchematic", [this] { arduinoPage().showRobotSchematic(chosenRobot(runState().robotPicker)); });
    button("Экран контроллера", "fieldControllerButton", [this] {
        if (runState().screenStack)
            runState().screenStack->setVisible(!runState().screenStack->isVisible());
    });

    auto *construction = new QToolButton;
    construction->setObjectName(QStringLiteral("robotConstructionMenuButton"));
    construction->setText(Localization::tr("Файл конструкции"));
    // The button has no action of its own, so a press anywhere on it opens the menu.
    construction->setPopupMode(QToolButton::InstantPopup);
    construction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    construction->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(construction);
    menu->addAction(Localization::tr("Открыть конструкцию…"), this, &MainWindow::openRobotConstruction);
    menu->addAction(Localization::tr("Сохранить конструкцию…"), this, &MainWindow::saveRobotConstruction);
    construction->setMenu(menu);
    layout->addWidget(construction);

    runState().robotSettingsPanel = new RobotSettingsPanel(world, canvas);
    runState().robotSettingsPanel->setObjectName(QStringLiteral("robotSettingsPanel"));
    layout->addWidget(runState().robotSettingsPanel);
    // Takes up the spare height and keeps the controls together at the top.
    layout->addStretch(1);
    connect(runState().robotSettingsPanel, &RobotSettingsPanel::errorOccurred, this,
            [this](const QString &message) { statusBar()->showMessage(message, 7000); });
    // An edit of the construction can change which commands and actions apply, so these are
    // refreshed along with the robot panel.
    connect(runState().robotSettingsPanel, &RobotSettingsPanel::configurationEdited, this, [this] {
        projectModified = true;
        refreshEditorCommands();
        refreshCommandTree();
        updateCodeActions();
        updateRobotPanel();
    });
    return scroll;
}

// Writes the chosen robot as indented JSON. The whole object goes out, its id and place included;
// opening a construction puts the receiving robot's own values over those.
void MainWindow::saveRobotConstruction()
{
    const int id = chosenRobot(runState().robotPicker);
    if (id < 0)
        return;
    const QString title = Localization::tr("Конструкция");
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = title;
    // The folder is joined with a file name so that the dialog can suggest one.
    request.directory = QDir(startFolder(projectFolder)).filePath(QStringLiteral("robot.ev3robot"));
    request.filter = Localization::tr("Конструкция (*.ev3robot)");
    const QString path = prompts->saveFileName(this, request);
    if (path.isEmpty())
        return;
    const QByteArray bytes = QJsonDocument(world->robot(id)).toJson(QJsonDocument::Indented);
    QString error;
    if (!writeFileInProject(projectFolder, path, bytes, &error, false))
        prompts->warning(this, title, error);
}

// Replaces the construction of the chosen robot with one from a file, while the robot keeps its
// identity and its place on the field. Refused during a simulation or other work.
void MainWindow::openRobotConstruction()
{
    const int id = chosenRobot(runState().robotPicker);
    if (runState().simulationRunning || isBusy() || id < 0)
        return;
    const QString title = Localization::tr("Конструкция");
    const QString path = prompts->openFile(this, title, startFolder(projectFolder), Localization::tr("Конструкция (*.ev3robot)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts->warning(this, title, file.errorString());
        return;
    }
    // Broken JSON and JSON that is not an object both end up as an empty object, so the single
    // check below covers them.
    QJsonObject construction = QJsonDocument::fromJson(file.readAll()).object();
    if (construction.isEmpty()) {
        prompts->warning(this, title, Localization::tr("Файл не содержит конструкцию робота."));
        return;
    }
    const QJsonObject robot = world->robot(id);
    // These keys belong to the robot on the field, not to its construction. A file saved from
    // robot 0 at x 100 and opened for robot 2 at x 300 leaves it as robot 2 at x 300. A key the
    // robot lacks is removed, so the file's value does not slip in.
    for (const char *key : {"id", "name", "x", "y", "angle"}) {
        if (robot.contains(QLatin1String(key)))
            construction.insert(QLatin1String(key), robot.value(QLatin1String(key)));
        else
            construction.remove(QLatin1String(key));
    }
    QString error;
    if (!world->applyRobotConstruction(id, construction, &error))
        prompts->warning(this, title, error);
}

// Brings the widgets that depend on the chosen robot up to date. It may be called with no robot
// chosen: the id is then -1 and the robot an empty object, which disables or hides what needs one.
// Most widgets are tested first, so a page that is not fully built is accepted.
void MainWindow::updateRobotPanel()
{
    refreshEditorCommands();
    const int id = chosenRobot(runState().robotPicker);
    const bool hasRobot = id >= 0;
    const QJsonObject robot = hasRobot ? world->robot(id) : QJsonObject();
    const bool uno = isArduinoUnoRobot(robot);
    if (runState().robotSettingsPanel) {
        runState().robotSettingsPanel->setRobotId(id);
        // Uno robots do without this panel; their ports button speaks of pins and a schematic
        // button appears instead.
        runState().robotSettingsPanel->setVisible(!uno);
    }
    QWidget *tab = runState().robotTab;
    if (auto *ports = child<QPushButton>(tab, "robotPortSettings"))
        ports->setText(uno ? Localization::tr("Пины Arduino Uno…") : Localization::tr("Устройства и порты…"));
    if (auto *schematic = child<QPushButton>(tab, "openUno2DSchematic"))
        schematic->setVisible(uno);
    if (auto *construction = child<QToolButton>(tab, "robotConstructionMenuButton"))
        construction->setEnabled(hasRobot);
    if (auto *remove = child<QPushButton>(simulationPageWidget, "removeFieldRobot"))
        remove->setEnabled(hasRobot);

    if (runState().programPanel) {
        if (!hasRobot)
            runState().programPanel->hide();
        if (auto *program = child<QPushButton>(tab, "robotProgramButton"))
            program->setEnabled(hasRobot);
        if (auto *screen = child<QPushButton>(tab, "fieldControllerButton")) {
            screen->setVisible(!uno);
            screen->setEnabled(hasRobot);
        }
        const QString path = robotProgramPath(id);
        const QString kind = programKinds.value(id);
        const bool visual = isVisualProgramKind(kind);
        // A visual program counts as present even without a file path, so blocks that have not
        // been saved still get the edit and unbind buttons.
        const bool hasProgram = hasRobot && (!path.isEmpty() || visual);
        if (runState().programLabel) {
            // The order matters: a file name comes first, and the diagram is tested before the
            // general visual case, which would otherwise name it a block program.
            runState().programLabel->setText(!path.isEmpty()                  ? QFileInfo(path).fileName()
                                  : kind == QLatin1String("diagram") ? Localization::tr("Блок-схема")
                                  : visual                           ? Localization::tr("Программа из блоков")
                                                                     : Localization::tr("Программа не назначена"));
            runState().programLabel->setToolTip(path);
        }
        const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
        const auto show = [this](const char *name, bool visible) {
            if (auto *b = child<QPushButton>(runState().programPanel, name))
                b->setVisible(visible);
        };
        // Creating and editing exclude each other. A robot bound to main.cpp shows edit and
        // unbind; once unbound it shows create, plus blocks unless it is an Uno, and a diagram if
        // its controller supports blocks.
        show("robotCreateProgram2D", !hasProgram);
        show("robotProgramBlocks", !hasProgram && !uno);
        show("robotProgramDiagram", hasRobot && !hasProgram && supportsBlocks(controller));
        show("robotEditProgram2D", hasProgram);
        show("robotUnbindProgram2D", hasProgram);
    }

    if (runState().robotPicker && runState().robotPicker->currentIndex() >= 0) {
        const QJsonObject telemetry = world->robotTelemetry(id);
        if (runState().brickWidget)
            runState().brickWidget->setTelemetry(telemetry);
        if (runState().screenStack) {
            // Page 1 of the stack is the text console, used for the Quelta platform and for
            // controllers other than EV3; page 0 is for the EV3 brick.
            const bool console = telemetry.value(QLatin1String("platform")).toString() == QLatin1String("quelta")
                                 || telemetry.value(QLatin1String("controller")).toString() != QLatin1String("EV3");
            if (uno) {
                // Hidden outright for an Uno. For other robots just the page is switched, so
                // whether the screen is shown remains the user's choice.
                runState().screenStack->hide();
            } else {
                runState().screenStack->setCurrentIndex(console ? 1 : 0);
                if (console && runState().controllerConsole)
                    runState().controllerConsole->setTelemetry(telemetry, world->robotScreen(id));
            }
        }
        if (runState().wearSlider) {
            // Showing another robot's wear must not be taken for the user moving the slider.
            const QSignalBlocker blocker(runState().wearSlider);
            const QJsonValue sceneWear = world->scene().value(QLatin1String("wear"));
            // A Quelta robot may carry its own wear; others use the scene's. With 40 on the robot
            // and 10 in the scene, a Quelta robot shows 40 and an EV3 shows 10. With neither value
            // the slider shows 25.
            const double wear = isQueltaRobot(robot) ? robot.value(QLatin1String("wear")).toDouble(sceneWear.toDouble(25))
                                                     : sceneWear.toDouble(25);
            runState().wearSlider->setValue(int(wear));
        }
        if (runState().robotSettingsPanel)
            runState().robotSettingsPanel->setRobotId(id);
        if (visualEditor)
            visualEditor->setRobotConfiguration(robot);
        refreshCommandTree();
    }

    if (editorTabs) {
        // Open diagrams may belong to robots other than the chosen one, so each gets the
        // configuration of the robot that runs it. Tabs of other editors, 3D tabs and block
        // programs are passed over.
        for (int i = 0; i < editorTabs->count(); ++i) {
            auto *blocks = qobject_cast<BlocksEditor *>(editorTabs->widget(i));
            if (!blocks || blocks->property("scene3D").toBool()
                || visualProgramKind(blocks->document()) != QLatin1String("diagram"))
                continue;
            const int runner = robotForProgram(blocks->property("path").toString());
            // A diagram that no robot runs gets an empty configuration instead of keeping an old
            // one.
            blocks->setRobotConfiguration(runner >= 0 ? world->robot(runner) : QJsonObject());
        }
    }
    updateRobotMemoryTab();
}

// Creates a program for the chosen robot, or picks an existing one, then assigns and opens it. A
// cancelled dialog or a failed step ends the method before the binding is touched.
void MainWindow::createOrOpenRobotProgram(int mode)
{
    // The mode arrives as a plain number, so callers must use these values.
    enum { Open = 0, NewProgram = 1, NewBlocks = 2, NewDiagram = 3 };
    if (runState().simulationRunning || isBusy() || arduinoPage().isBusy())
        return;
    const int id = chosenRobot(runState().robotPicker);
    const QJsonObject robot = id >= 0 ? world->robot(id) : QJsonObject();
    if (robot.isEmpty()) {
        prompts->information(this, Localization::tr("Программа робота"),
                             Localization::tr("Сначала добавь и выбери робота на поле."));
        return;
    }
    const QString language = defaultLanguageForRobot(robot);
    const QString controller = robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3"));
    // Sketch robots take neither blocks nor diagrams. The panel hides those buttons as well, but
    // the mode passed in is checked here on its own.
    if ((mode == NewBlocks || mode == NewDiagram) && language == QLatin1String("ino"))
        return;
    if (mode == NewDiagram && !supportsBlocks(controller))
        return;
    const QString suffix = mode == NewDiagram ? QStringLiteral(".kvdiagram")
                           : mode == NewBlocks ? QStringLiteral(".qlblocks")
                                               : defaultProgramSuffix(robot);
    QString filter = mode == NewDiagram              ? Localization::tr("Блок-схема (*.kvdiagram)")
                     : mode == NewBlocks             ? Localization::tr("Программа из блоков (*.qlblocks)")
                     : language == QLatin1String("ino")    ? Localization::tr("Скетч Arduino (*.ino)")
                     : language == QLatin1String("python") ? QStringLiteral("Python (*.py)")
                     : language == QLatin1String("nxc")    ? QStringLiteral("NXC (*.nxc)")
                                                           : QStringLiteral("C/C++ (*.cpp *.cc *.cxx *.c)");
    const QString folder = startFolder(projectFolder);
    QString file;
    if (mode != Open) {
        const QString title = Localization::tr("Создать программу");
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.title = title;
        // Names count robots from 1 while ids start lower: id 0 with blocks suggests "Робот
        // 1.qlblocks".
        request.directory = QDir(folder).filePath(QStringLiteral("Робот %1%2").arg(id + 1).arg(suffix));
        request.filter = filter;
        file = prompts->saveFileName(this, request);
        if (file.isEmpty())
            return;
        const QString chosen = QFileInfo(file).suffix().toLower();
        // The suffix variable holds a leading dot and the file's own suffix does not, so the dot
        // is cut off. Lower case lets "A.QLBLOCKS" pass.
        bool accepted = chosen == suffix.mid(1);
        // A C++ program may also use the other endings offered by its filter.
        if (mode == NewProgram && language == QLatin1String("cpp"))
            accepted |= chosen == QLatin1String("cc") || chosen == QLatin1String("cxx") || chosen == QLatin1String("c");
        if (!accepted) {
            prompts->warning(this, title, Localization::tr("Укажи имя файла с расширением ") + suffix + QLatin1Char('.'));
            return;
        }
        QByteArray starter;
        // The visual modes are tested before the language, because a robot has a default language
        // even when blocks are being created for it.
        if (mode == NewDiagram)
            starter = QJsonDocument(BlocksEditor::defaultDiagram(controller, spikeProfile(robot))).toJson(QJsonDocument::Indented);
        else if (mode == NewBlocks)
            starter = QJsonDocument(BlocksEditor::defaultDocument(controller)).toJson(QJsonDocument::Indented);
        else if (language == QLatin1String("ino"))
            starter = starterProgramText(QStringLiteral("UNO"), QString());
        else if (language == QLatin1String("nxc"))
            starter = starterProgramText(QStringLiteral("NXT"), QString());
        else if (language == QLatin1String("python"))
            starter = controller == QLatin1String("SPIKE")
                          ? starterProgramText(QStringLiteral("SPIKE"), QStringLiteral("lego-prime"))
                          : defaultQueltaPythonProgram();
        else // every C/C++ robot, VEX IQ included, starts from the plain main
            starter = starterProgramText(QStringLiteral("EV3"), QString());
        QString error;
        // If writing fails, the robot keeps the program it had.
        if (!writeFileInProject(projectFolder, file, starter, &error, false)) {
            prompts->warning(this, title, error);
            return;
        }
    } else {
        // Opening accepts more kinds of file than creating. The filter for the default language
        // stays first, and further ones are joined with the ";;" that Qt expects between filters.
        if (controller == QLatin1String("EV3"))
            filter += QStringLiteral(";;Python (*.py);;BASIC (*.bas *.sb *.bp)");
        filter += language == QLatin1String("ino") ? QStringLiteral(";;") + Localization::tr("Проект Arduino (*.kvcircuit)")
                                                   : QStringLiteral(";;") + Localization::tr("Программа из блоков (*.qlblocks)");
        if (supportsBlocks(controller))
            filter += QStringLiteral(";;") + Localization::tr("Блок-схема (*.kvdiagram)");
        file = prompts->openFile(this, Localization::tr("Открыть программу робота"), folder, filter);
        if (file.isEmpty())
            return;
    }
    // Opening depends on the assignment, since openRobotProgram reads the path and kind from the
    // robot. The folder to remember also comes from the assigned path, not from the dialog's
    // answer.
    if (assignRobotProgram(id, file)) {
        rememberProgramsFolder(robotProgramPath(id));
        openRobotProgram(id);
    }
}

} // namespace studio
