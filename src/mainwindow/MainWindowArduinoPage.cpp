// The Arduino circuits page of the window: its entry points, its creation on
// first use, the page's signals and the circuit project's save prompt.
#include "mainwindow/MainWindow.h"

#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/Theme.h"
#include "editor/CommandDocks.h"

#include <QMessageBox>
#include <QStackedWidget>

namespace studio {

// Opens the circuits page and guards its unsaved work. The entry points here lead to
// showArduinoWorkspace, which checks the installed components, asks about unsaved changes, creates
// the page on first use, loads a project if one is given and finally brings the page to the front.
// The page's signals then keep the linked schematic, the robot sketch draft and the list of
// project files in step with the circuit. The page is kept once made, so later calls reuse it with
// its document.
void MainWindow::openArduinoWorkspace(const QString &path, int flag)
{
    showArduinoWorkspace(path, flag != 0);
}

// The open studio project is asked about only if the workspace page is in front; the circuit's own
// changes are asked about in the call below, provided a board is named.
void MainWindow::newArduinoProject(const QString &board)
{
    if (ShellState::centralStack->currentIndex() == WorkspacePage && !maybeSave())
        return;
    showArduinoWorkspace(QString(), false, board);
}

// A board starts a new project and wins over a path, a path opens a file, and with neither the
// page is shown with the circuit it already holds.
void MainWindow::showArduinoWorkspace(const QString &path, bool waterRobot, const QString &board)
{
    const QDir app = installationDirectory();
    const bool waterInstalled = isComponentInstalled(ComponentWaterRobots, app);
    // A water robot request without its component falls back to the ordinary mode, which then
    // needs the Arduino group: with only that group installed, the page opens with water false.
    const bool water = waterRobot && waterInstalled;
    if (!water && !isComponentInstalled(ComponentArduinoGroup, app)) {
        // Without blocking, so start-up (and screenshot mode) goes on.
        auto *box = new QMessageBox(QMessageBox::Information, Localization::tr("Arduino — схемы"),
                                    componentInstallHint(ComponentArduinoGroup), QMessageBox::Ok, this);
        // open() returns at once, so the box must delete itself when it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("mainWindowNotice"));
        box->open();
        return;
    }
    // Asks only when the circuit is about to be replaced. On first use there is no page yet, and
    // the check passes.
    if ((!path.isEmpty() || !board.isEmpty()) && !maybeSaveArduino())
        return;

    if (!arduinoWorkspace) {
        arduinoWorkspace = new arduino::CircuitWorkspace;
        arduinoWorkspace->setObjectName(QStringLiteral("arduinoCircuitsWorkspace"));
        arduinoWorkspace->setPrompts(prompts);
        arduinoInstalled.append(arduinoWorkspace);
        ShellState::centralStack->addWidget(arduinoWorkspace);
        installArduinoUi();
        arduino::CircuitWorkspace *page = arduinoWorkspace;
        connect(page, &arduino::CircuitWorkspace::schematicRequested, this, [this] {
            showLinkedSchematic(arduino::SchematicDocument::fromCircuit(arduinoWorkspace->document()),
                                QStringLiteral("circuit"));
        });
        connect(page, &arduino::CircuitWorkspace::circuitChanged, this, [this] {
            // A schematic opened from another source has a different key and isn't overwritten by
            // changes to the circuit.
            if (linkedSchematic && linkedSchematicKey == QLatin1String("circuit"))
                updateLinkedSchematic(arduino::SchematicDocument::fromCircuit(arduinoWorkspace->document()),
                                      QStringLiteral("circuit"));
        });
        // The robot sketch draft belongs to the replaced circuit, so its path, sources, pins and
        // water mark are forgotten with it.
        connect(page, &arduino::CircuitWorkspace::circuitDocumentReplaced, this, [this] {
            robotSketchDraftPath.clear();
            robotSketchSource3D.clear();
            robotSketchRobot3D.clear();
            robotSketchPins = QJsonObject();
            robotSketchWater = false;
        });
        connect(page, &arduino::CircuitWorkspace::projectFileAccessed, this,
                [this](const QString &file) { rememberCircuitProjectFile(file); });
        connect(page, &arduino::CircuitWorkspace::robotModelRequested, this,
                [this](bool threeDimensional) { createRobotSketchProject(threeDimensional); });
        connect(page, &arduino::CircuitWorkspace::themeToggleRequested, this,
                [this] { setLightAppearance(!isLightTheme()); });
        connect(page, &arduino::CircuitWorkspace::closeRequested, this, [this] {
            // The simulation is stopped by hand because leaving the page only hides it; the
            // circuit remains for the next visit.
            arduinoWorkspace->stopSimulation();
            ShellState::centralStack->setCurrentIndex(HomePage);
            setWindowTitle(QStringLiteral("Kelvaris"));
        });
    }

    // Read before openProject, since a replaced document clears robotSketchWater through the
    // signal above. If opening fails, both water settings return to this value and the page in
    // front doesn't change.
    const bool previousWater = robotSketchWater && waterInstalled;
    arduinoWorkspace->setUnoAlwaysAvailable(water);
    arduinoWaterMode = water;
    if (!board.isEmpty()) {
        arduinoWorkspace->newProject(board);
    } else if (!path.isEmpty()) {
        QString error;
        if (!arduinoWorkspace->openProject(path, &error)) {
            arduinoWorkspace->setUnoAlwaysAvailable(previousWater);
            arduinoWaterMode = previousWater;
            prompts->warning(this, Localization::tr("Открытие проекта Arduino"), error);
            return;
        }
    }

    const bool unoInstalled = isComponentInstalled(ComponentArduinoUno, app);
    const unsigned simulator = simulatorComponentFlag(water);
    const bool simulatorInstalled = isComponentInstalled(simulator, app);
    if (auto *to2D = arduinoWorkspace->findChild<QWidget *>(QStringLiteral("arduinoCodeTo2D"))) {
        to2D->setVisible(!water);
        to2D->setEnabled(unoInstalled);
        to2D->setToolTip(unoInstalled ? QString() : componentInstallHint(ComponentArduinoUno));
    }
    if (auto *to3D = arduinoWorkspace->findChild<QWidget *>(QStringLiteral("arduinoCodeTo3D"))) {
        // The 3D button needs the simulator for the current mode, plus the Uno component unless in
        // water mode. With the simulator present and Uno absent it is enabled for water and
        // disabled otherwise, with the Uno hint; a missing simulator is named first.
        to3D->setEnabled(simulatorInstalled && (unoInstalled || water));
        to3D->setToolTip(!simulatorInstalled             ? componentInstallHint(simulator)
                         : (unoInstalled || water) ? QString()
                                                   : componentInstallHint(ComponentArduinoUno));
    }

    // Must come before the page switch below, because the test relies on the workspace still being
    // the current page.
    if (ShellState::centralStack->currentIndex() == WorkspacePage
        && (simulationRunning || !unoRobotHosts.isEmpty()))
        stopAll();
    arduinoWorkspace->setLightTheme(isLightTheme());
    CommandBrowser::hideHelp(this);
    ShellState::centralStack->setCurrentWidget(arduinoWorkspace);
    setWindowTitle(Localization::tr("Arduino — схемы · Kelvaris"));
}

// True means the caller may go on: nothing to save, changes discarded, or saved successfully.
// Cancel and a failed save both give false.
bool MainWindow::maybeSaveArduino()
{
    if (!arduinoWorkspace || !arduinoWorkspace->isModified())
        return true;
    Prompts::Request request;
    request.kind = Prompts::Kind::Message;
    request.icon = Prompts::Icon::Question;
    request.title = Localization::tr("Проект Arduino");
    request.text = Localization::tr("Сохранить изменения схемы и программы?");
    request.buttons = Prompts::Save | Prompts::Discard | Prompts::Cancel;
    const Prompts::Button answer = prompts->message(this, request);
    if (answer == Prompts::Discard)
        return true;
    if (answer == Prompts::Save)
        return arduinoWorkspace->saveProject(false);
    return false;
}

// On closing the window: the circuit project, then the schematic editor's file.
bool MainWindow::maybeSaveArduinoWorkspace()
{
    if (!maybeSaveArduino())
        return false;
    // The schematic editor is asked only after the circuit has agreed, and counts as agreeing if
    // it was never made.
    return !schematicEditorPage || schematicEditorPage->maybeSave();
}

void MainWindow::showArduinoPortsDialog()
{
    // Does nothing until the circuits page has been created.
    if (arduinoWorkspace)
        arduinoWorkspace->showDevicesAndPorts();
}

void MainWindow::configureCircuitBoard()
{
    showArduinoPortsDialog();
}

} // namespace studio
