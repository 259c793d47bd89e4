// The Arduino circuits page of the window: the controller's frame (stop,
// busy, closing, the 3D page's requests), the page's entry points, its
// creation on first use, the page's signals and the circuit project's save
// prompt.
#include "mainwindow/arduino/ArduinoPage.h"

#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStackedWidget>

namespace studio {

// The prompts pointer is borrowed from the smart pointer in services and owns nothing. The project
// model and run state stay null until connectPeers, and showArduinoWorkspace reads the run state
// without testing it.
ArduinoPage::ArduinoPage(const Services &services, World *world, const ArduinoPageWidgets &widgets, WindowShell &window,
                         QObject *parent)
    : QObject(parent)
    , services(services)
    , prompts(services.prompts.get())
    , world(world)
    , widgets(widgets)
    , windowShell(&window)
{}

// Keeps the addresses of the model and the run state, not of the peers struct, which may be a
// temporary. Both objects must outlive their use by the page.
void ArduinoPage::connectPeers(const ArduinoPagePeers &peers)
{
    projectModel = &peers.model;
    runState = &peers.run;
}

ArduinoPage::~ArduinoPage() = default;

void ArduinoPage::stop()
{
    // The circuit's own simulation is stopped only while its page is in front; the robot hosts
    // belong to the 2D run and are stopped whichever page is shown.
    if (isCurrent())
        pageState.arduinoWorkspace->stopSimulation();
    stopUnoRobotHosts();
}

bool ArduinoPage::isBusy() const
{
    // Only robot hosts count; a simulation running on the circuit page does not make the
    // controller busy.
    return !pageState.unoRobotHosts.isEmpty();
}

// On closing the window: the circuit project, the schematic editor's file,
// then each open sketch window.
bool ArduinoPage::mayClose()
{
    // A refusal at one prompt ends the sequence, so the later prompts are not shown and the result
    // is false.
    return maybeSaveArduinoWorkspace() && maybeSaveRobotSketches();
}

bool ArduinoPage::isCurrent() const
{
    // The workspace is tested first because a null workspace would otherwise equal the null
    // current widget of an empty stack.
    return pageState.arduinoWorkspace && widgets.centralStack
           && widgets.centralStack->currentWidget() == static_cast<QWidget *>(pageState.arduinoWorkspace);
}

void ArduinoPage::setHostDrivesWorld(bool drives)
{
    pageState.unoHostDrivesWorld = drives;
    // The pacers are dropped whichever value is set, so no timing from an earlier run carries
    // over.
    pageState.unoClockPacers.clear();
}

// Replaces all three pointers at once: a call that leaves out editorTabs sets it to null, even if
// an earlier call supplied one.
void ArduinoPage::setPages(QStackedWidget *centralStack, QTabWidget *workspaceTabs, QTabWidget *editorTabs)
{
    widgets.centralStack = centralStack;
    widgets.workspaceTabs = workspaceTabs;
    widgets.editorTabs = editorTabs;
}

bool ArduinoPage::waterPageActive() const
{
    return page3D && page3D->isWaterMode() && widgets.centralStack
           && widgets.centralStack->currentIndex() != widgets.homePage;
}

void ArduinoPage::setWindowTitle(const QString &title)
{
    if (widgets.frame)
        widgets.frame->setWindowTitle(title);
}

void ArduinoPage::configureCircuitPorts()
{
    if (!pageState.arduinoWorkspace)
        return;
    // A circuit opened for a 3D robot goes first and returns even when the 3D page is gone, so its
    // ports are not mistaken for those of a field robot or of the plain board.
    if (isRobotCircuitOpen()) {
        if (Simulation3DPage *page = page3D.data())
            page->requestEditorPorts(pageState.robotSketchSource3D, QStringLiteral("UNO"), pageState.robotSketchRobot3D,
                                     pageState.robotSketchWater, widgets.frame);
        return;
    }
    // A negative number means no field robot uses this circuit; 0 counts as a robot.
    const int circuitRobot = robotForCircuit(pageState.arduinoWorkspace->filePath());
    if (circuitRobot < 0)
        configureCircuitBoard();
    else
        editUnoRobotPins(circuitRobot);
}

void ArduinoPage::connectSimulation3DPage(Simulation3DPage *page)
{
    page3D = page;
    connect(page, &Simulation3DPage::arduinoEditorRequested, this,
            [this](const QString &path, const QJsonObject &robot, bool water, const QString &robotId) {
                showRobotSketchEditor(QJsonObject{
                    {"path", path}, {"robot", robot}, {"water", water}, {"scene3D", true}, {"robotId", robotId}});
            });
    // The wiring schematics of Arduino robots, linked under "3d-" or "2d-"
    // and the robot's key: shown when asked, else refreshed while on view.
    connect(page, &Simulation3DPage::arduinoSchematicRequested, this,
            [this](const QString &robotId, const QJsonObject &pins, bool open) {
                const QString key = QStringLiteral("3d-") + robotId;
                // Without the open flag a pin change only refreshes the schematic, and only if it
                // shows this same robot, so changes to another robot do not replace what the user
                // is looking at.
                if (open)
                    showLinkedSchematic(arduino::SchematicDocument::fromRobotWiring(pins), key);
                else if (pageState.linkedSchematic && pageState.linkedSchematicKey == key)
                    updateLinkedSchematic(arduino::SchematicDocument::fromRobotWiring(pins), key);
            });
    connect(world, &World::sceneChanged, this, [this] {
        // The scene changes often for reasons unrelated to wiring, so this leaves early unless a
        // field robot's schematic is on view.
        if (!pageState.linkedSchematic || !pageState.linkedSchematicKey.startsWith(QLatin1String("2d-")))
            return;
        bool number = false;
        // Drops the three-character prefix: "2d-7" gives robot 7. If the rest is not a number, an
        // empty record goes to the Uno check in place of a robot.
        const int robotId = pageState.linkedSchematicKey.mid(3).toInt(&number);
        const QJsonObject robot = number ? world->robot(robotId) : QJsonObject();
        if (isArduinoUnoRobot(robot))
            updateLinkedSchematic(
                arduino::SchematicDocument::fromRobotWiring(robot.value(QLatin1String("arduinoPins")).toObject()),
                pageState.linkedSchematicKey);
    });
    // The pins the 3D page saved for the robot circuit open in the circuit page.
    connect(page, &Simulation3DPage::editorPinsChanged, this,
            [this](const QString &path, const QString &robotId, const QJsonObject &pins) {
                // The incoming path is made absolute before the comparison, so robotSketchSource3D
                // must be stored in absolute form. The robot must match as well, since two robots
                // can share one sketch and have different pins.
                if (isRobotCircuitOpen() && QFileInfo(path).absoluteFilePath() == pageState.robotSketchSource3D
                    && robotId == pageState.robotSketchRobot3D)
                    pageState.robotSketchPins = pins;
            });
    connect(page, &Simulation3DPage::arduinoHeaderRequested, this,
            [this](const QJsonObject &pins) { exportUnoPinsHeader(pins); });
    // The slot writes its answer through the emitter's pointers, so it has to run before the emit
    // returns. A queued call would leave the emitter without an answer and could write through
    // pointers that are no longer valid.
    connect(
        page, &Simulation3DPage::arduinoSketchResolution, this,
        [this](const QString &reference, QString *source, QString *error) {
            *source = resolveRobotSketch(reference, error);
        },
        Qt::DirectConnection);
}

// Any nonzero flag asks for the water robot mode.
void ArduinoPage::openArduinoWorkspace(const QString &path, int flag)
{
    showArduinoWorkspace(path, flag != 0);
}

void ArduinoPage::newArduinoProject(const QString &board)
{
    showArduinoWorkspace(QString(), false, board);
}

// Shows the circuits page, with a new project when a board is given, the project at path when one
// is given, or whatever is already open when both are empty. The steps that can refuse, which are
// the component check, the save prompt and the loading, all come before the central page is
// switched, so a refusal leaves the user on the page they were on.
void ArduinoPage::showArduinoWorkspace(const QString &path, bool waterRobot, const QString &board)
{
    const QDir app = installationDirectory();
    const bool waterInstalled = isComponentInstalled(ComponentWaterRobots, app);
    // Water mode needs its own component. Without it the request is treated as an ordinary one,
    // which then needs the Arduino group.
    const bool water = waterRobot && waterInstalled;
    if (!water && !isComponentInstalled(ComponentArduinoGroup, app)) {
        showArduinoMissingNotice();
        return;
    }
    // Only replacing the project can lose changes, so merely showing the page asks nothing. The
    // question comes after the component check, so nobody is asked to save for a page that cannot
    // open.
    if ((!path.isEmpty() || !board.isEmpty()) && !maybeSaveArduino())
        return;
    // Sent only after the save prompt has been passed, so cancelling there leaves the window's
    // project as it was.
    if (!board.isEmpty())
        emit startWithoutProjectRequested();
    if (!pageState.arduinoWorkspace)
        createArduinoWorkspace();

    // Has to be read before loading: replacing the circuit document clears robotSketchWater, and a
    // failed load needs the earlier value to go back to.
    const bool previousWater = pageState.robotSketchWater && waterInstalled;
    pageState.arduinoWorkspace->setUnoAlwaysAvailable(water);
    pageState.arduinoWaterMode = water;
    if (!loadArduinoProject(path, board, previousWater))
        return;
    showArduinoRunButtons(app, water);

    // Must run before the page switch below, since it asks whether the workspace is still in
    // front. Leaving the workspace ends a running 2D simulation and its robot hosts.
    if (widgets.centralStack->currentIndex() == widgets.workspacePage
        && (runState->simulationRunning || !pageState.unoRobotHosts.isEmpty()))
        windowShell->stopAll();
    pageState.arduinoWorkspace->setLightTheme(isLightTheme());
    CommandBrowser::hideHelp(widgets.frame);
    windowShell->showCentralWidget(pageState.arduinoWorkspace);
    setWindowTitle(Localization::tr("Arduino — схемы · Kelvaris"));
}

void ArduinoPage::showArduinoMissingNotice()
{
    // Without blocking, so start-up (and screenshot mode) goes on.
    auto *box = new QMessageBox(QMessageBox::Information, Localization::tr("Arduino — схемы"),
                                componentInstallHint(ComponentArduinoGroup), QMessageBox::Ok, widgets.frame);
    // open() returns while the box is still up, so the box lives on the heap and deletes itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("mainWindowNotice"));
    box->open();
}

// The circuits workspace, made on first use, and its requests.
void ArduinoPage::createArduinoWorkspace()
{
    pageState.arduinoWorkspace = new arduino::CircuitWorkspace;
    pageState.arduinoWorkspace->setObjectName(QStringLiteral("arduinoCircuitsWorkspace"));
    pageState.arduinoWorkspace->setPrompts(prompts);
    pageState.arduinoInstalled.append(pageState.arduinoWorkspace);
    windowShell->addCentralPage(pageState.arduinoWorkspace);
    installArduinoUi();
    arduino::CircuitWorkspace *page = pageState.arduinoWorkspace;
    connect(page, &arduino::CircuitWorkspace::schematicRequested, this, [this] {
        showLinkedSchematic(arduino::SchematicDocument::fromCircuit(pageState.arduinoWorkspace->document()),
                            QStringLiteral("circuit"));
    });
    // The linked schematic follows circuit edits only while it shows this circuit; one opened for
    // a robot has another key and is left alone.
    connect(page, &arduino::CircuitWorkspace::circuitChanged, this, [this] {
        if (pageState.linkedSchematic && pageState.linkedSchematicKey == QLatin1String("circuit"))
            updateLinkedSchematic(arduino::SchematicDocument::fromCircuit(pageState.arduinoWorkspace->document()),
                                  QStringLiteral("circuit"));
    });
    // Another document has taken the place of the robot's sketch, so the draft, source, robot,
    // pins and water flag are dropped together. If they stayed, configureCircuitPorts could send
    // the earlier robot's data for the new circuit.
    connect(page, &arduino::CircuitWorkspace::circuitDocumentReplaced, this, [this] {
        pageState.robotSketchDraftPath.clear();
        pageState.robotSketchSource3D.clear();
        pageState.robotSketchRobot3D.clear();
        pageState.robotSketchPins = QJsonObject();
        pageState.robotSketchWater = false;
    });
    connect(page, &arduino::CircuitWorkspace::projectFileAccessed, this,
            [this](const QString &file) { windowShell->rememberCircuitProjectFile(file); });
    connect(page, &arduino::CircuitWorkspace::robotModelRequested, this,
            [this](bool threeDimensional) { createRobotSketchProject(threeDimensional); });
    connect(page, &arduino::CircuitWorkspace::themeToggleRequested, this,
            [this] { windowShell->setLightAppearance(!isLightTheme()); });
    // Closing only stops the simulation and goes to the home page. The workspace object is kept
    // and nothing is saved or asked here; unsaved changes are asked about when the project is
    // replaced or the window closes.
    connect(page, &arduino::CircuitWorkspace::closeRequested, this, [this] {
        pageState.arduinoWorkspace->stopSimulation();
        windowShell->showCentralPage(widgets.homePage);
        setWindowTitle(QStringLiteral("Kelvaris"));
    });
}

// A new project on the board, or the project at the path; a project that
// fails to open puts the water mode back and says why.
bool ArduinoPage::loadArduinoProject(const QString &path, const QString &board, bool previousWater)
{
    // A board takes precedence over a path. With neither, the open project is kept and the result
    // is true.
    if (!board.isEmpty()) {
        pageState.arduinoWorkspace->newProject(board);
    } else if (!path.isEmpty()) {
        QString error;
        // The caller has already switched the water mode for the new project, so both places that
        // hold it are put back before the message is shown. Returning false stops the caller
        // before it changes the page.
        if (!pageState.arduinoWorkspace->openProject(path, &error)) {
            pageState.arduinoWorkspace->setUnoAlwaysAvailable(previousWater);
            pageState.arduinoWaterMode = previousWater;
            prompts->warning(widgets.frame, Localization::tr("Открытие проекта Arduino"), error);
            return false;
        }
    }
    return true;
}

// The sketch's "to 2D" and "to 3D" buttons, as the installed parts allow.
void ArduinoPage::showArduinoRunButtons(const QDir &app, bool water)
{
    const bool unoInstalled = isComponentInstalled(ComponentArduinoUno, app);
    // The water model and the ordinary 3D model are separate components, so the flag decides which
    // one is checked and which hint is shown.
    const unsigned simulator = simulatorComponentFlag(water);
    const bool simulatorInstalled = isComponentInstalled(simulator, app);
    if (auto *to2D = pageState.arduinoWorkspace->findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D"))) {
        to2D->setVisible(!water);
        to2D->setEnabled(unoInstalled);
        to2D->setToolTip(unoInstalled ? QString() : componentInstallHint(ComponentArduinoUno));
    }
    if (auto *to3D = pageState.arduinoWorkspace->findChild<QWidget *>(QStringLiteral("arduinoCodeTo3D"))) {
        // Water robots need only the simulator, others need the Uno component too. With the
        // simulator installed, the Uno missing and water false, the button is disabled and its
        // tooltip is the Uno hint.
        to3D->setEnabled(simulatorInstalled && (unoInstalled || water));
        to3D->setToolTip(!simulatorInstalled       ? componentInstallHint(simulator)
                         : (unoInstalled || water) ? QString()
                                                   : componentInstallHint(ComponentArduinoUno));
    }
}

// True means the caller may go on and replace or leave the project. Discard changes nothing in the
// project itself; the edits remain until something else is loaded.
bool ArduinoPage::maybeSaveArduino()
{
    if (!pageState.arduinoWorkspace || !pageState.arduinoWorkspace->isModified())
        return true;
    Prompts::Request request;
    request.kind = Prompts::Kind::Message;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Проект Arduino");
    request.text = Localization::tr("Сохранить изменения схемы и программы?");
    request.buttons = Prompts::Save | Prompts::Discard | Prompts::Cancel;
    const Prompts::Button answer = prompts->message(widgets.frame, request);
    if (answer == Prompts::Discard)
        return true;
    if (answer == Prompts::Save)
        return pageState.arduinoWorkspace->saveProject(false);
    return false;
}

// The circuit project, then the schematic editor's file.
bool ArduinoPage::maybeSaveArduinoWorkspace()
{
    if (!maybeSaveArduino())
        return false;
    // A schematic editor that was never opened has nothing to save and counts as agreement.
    return !pageState.schematicEditorPage || pageState.schematicEditorPage->maybeSave();
}

void ArduinoPage::showArduinoPortsDialog()
{
    // Does nothing until the circuits workspace has been made by its first showing.
    if (pageState.arduinoWorkspace)
        pageState.arduinoWorkspace->showDevicesAndPorts();
}

void ArduinoPage::configureCircuitBoard()
{
    showArduinoPortsDialog();
}

} // namespace studio
