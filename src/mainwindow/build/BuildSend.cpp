// Switching the workspace between its code, 2D and 3D pages, and handing the
// program being edited to a robot of the 2D field.

#include "mainwindow/build/BuildController.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/WorkspacePages.h"

#include "canvas/Canvas.h"
#include "core/FileRead.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "projects/ProgramKinds.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace studio {

void BuildController::show2DSimulation()
{
    if (isWaterSceneShown(shell))
        return;
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (page && page->objectName() == QLatin1String("arduinoCircuitsWorkspace")) {
        if (arduino)
            arduino->createRobotSketchProject(false);
        return;
    }
    const bool fromHome = shell.centralStack && shell.centralStack->currentIndex() == HomePage;
    if (!fromHome && shell.centralStack)
        windowShell.showCentralPage(WorkspacePage);
    run.refreshRobotSelector(-1);
    if (shell.workspaceTabs)
        windowShell.showWorkspaceTab(Simulation2DTab);
    if (fromHome)
        windowShell.showCentralPage(WorkspacePage);
    shownProgram.updateWorkspaceModeControls();
}

void BuildController::show3DModel()
{
    if (!isComponentInstalled(simulatorComponentFlag(isWaterSceneShown(shell)), installationDirectory()))
        return;
    QWidget *page = shell.centralStack ? shell.centralStack->currentWidget() : nullptr;
    if (page && page->objectName() == QLatin1String("arduinoCircuitsWorkspace")) {
        if (arduino)
            arduino->createRobotSketchProject(true);
        return;
    }
    if (!shell.workspaceTabs || !shell.centralStack)
        return;
    // Without the 3D page its tab is a placeholder; from the home page it is the land page.
    if (shell.centralStack->currentIndex() == HomePage)
        windowShell.setWorkspaceTabText(Simulation3DTab, QStringLiteral("3D"));
    windowShell.showWorkspaceTab(Simulation3DTab);
    if (!isController3DTabShown(shell))
        windowShell.showCentralPage(WorkspacePage);
    shownProgram.updateWorkspaceModeControls();
}

void BuildController::assignProgramToRobot(bool to3D)
{
    const bool water = isWaterSceneShown(shell);
    if (!to3D && water)
        return;
    if (to3D && !isComponentInstalled(simulatorComponentFlag(water), installationDirectory()))
        return;
    QString program = shownProgram.editorProgramPath();
    const bool visualRobot = program.isEmpty() && shownProgram.isVisualEditorActive()
                             && project.programLanguage().isVisual() && project.activeRobotId() >= 0;
    QString controller =
        projectRecords.programController(visualRobot ? project.blockFile(project.activeRobotId()) : program);
    if (!controller.isEmpty() && !isControllerAvailable(controller, to3D, water))
        return;
    if (program.isEmpty() && !visualRobot) {
        if (to3D)
            show3DModel();
        else
            show2DSimulation();
        return;
    }
    if (!saving.saveAllPrograms())
        return;
    if (visualRobot && !to3D) {
        show2DSimulation();
        return;
    }
    if (visualRobot) {
        // Block programs reach the 3D page through a file of their own, which
        // needs the 3D page: not in this build.
        show3DModel();
        return;
    }
    if (!to3D && run.robotForProgram(program) >= 0) {
        sendProgramTo2D(program, controller);
        return;
    }
    if (controller.isEmpty()) {
        const std::optional<QString> chosen = chooseProgramController(program, to3D, water);
        if (!chosen)
            return;
        controller = *chosen;
        projectRecords.setProgramController(program, controller);
    }
    if (to3D) {
        if (controllerOf(controller) == Controller::Spike) {
            shownProgram.updateWorkspaceModeControls();
            prompts.information(dialogParent, QStringLiteral("SPIKE"),
                                Localization::tr("Программы SPIKE запускаются в 2D-модели."));
            return;
        }
        show3DModel();
        return;
    }
    sendProgramTo2D(program, controller);
}

// Whether programs of the controller can go to the 3D page (water or land)
// or, for the 2D field, whether the controller is installed.
bool BuildController::isControllerAvailable(const QString &controller, bool to3D, bool water) const
{
    if (to3D)
        return controllerOf(controller) != Controller::Spike && isSimulation3DAvailable(controller, water);
    return isComponentInstalled(componentForController(controller), installationDirectory());
}

// The controller a program without one is written for, from what it says,
// the folder project's controller or the user's choice; none when the
// user is told why or cancels.
std::optional<QString> BuildController::chooseProgramController(const QString &program, bool to3D, bool water)
{
    const QString title = Localization::tr("Передать программу");
    QStringList candidates = detectProgramControllers(program, shell.services.visualDocumentCheck);
    if (candidates.isEmpty())
        return std::nullopt;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const QString &c) { return !isControllerAvailable(c, to3D, water); }),
                     candidates.end());
    if (candidates.isEmpty()) {
        prompts.information(dialogParent, title,
                            Localization::tr("Установи контроллер программы через установщик Kelvaris."));
        return std::nullopt;
    }
    if (languageForPath(program) == ProgramLanguage::Python) {
        QFile file(program);
        if (openRegularFile(file, program, nullptr)) {
            const QString text = QString::fromUtf8(file.readAll());
            candidates.erase(
                std::remove_if(candidates.begin(), candidates.end(),
                               [&](const QString &c) { return !pythonImportsMatchRobot(robotForController(c), text); }),
                candidates.end());
            if (candidates.isEmpty()) {
                prompts.warning(dialogParent, title, Localization::tr("Проверь команды контроллера в программе."));
                return std::nullopt;
            }
        }
    }
    const QString folderController = projectRecords.folderProjectController();
    if (!folderController.isEmpty() && candidates.contains(folderController))
        return folderController;
    if (candidates.size() == 1)
        return candidates.first();
    Prompts::Request request;
    request.kind = Prompts::Kind::Item;
    request.title = Localization::tr("Контроллер программы");
    request.text = Localization::tr("Для какого контроллера написана программа?");
    for (const QString &c : std::as_const(candidates))
        request.choices << controllerTitle(c);
    request.defaultIndex = 0;
    request.initial = request.choices.first();
    const std::optional<QString> chosen = prompts.item(dialogParent, request);
    if (!chosen)
        return std::nullopt;
    const qsizetype at = request.choices.indexOf(*chosen);
    if (at < 0)
        return std::nullopt;
    return candidates.at(at);
}

void BuildController::sendProgramTo2D(const QString &path, const QString &controller)
{
    if (isWaterSceneShown(shell))
        return;
    const QString title = Localization::tr("Передать в 2D");
    const int running = run.robotForProgram(path);
    if (running >= 0) {
        if (refreshVisualProgram(running, path))
            bringRobotIntoView(running);
        return;
    }

    if (run.isRunning() || windowShell.isBusy() || (arduino && arduino->isBusy())) {
        prompts.information(dialogParent, title, Localization::tr("Останови 2D-модель перед назначением программы."));
        return;
    }
    if (!QFileInfo(path).isFile() || controller.isEmpty())
        return;
    const std::optional<int> id = choose2DRobot(path, controller, title);
    if (id && run.assignRobotProgram(*id, path))
        bringRobotIntoView(*id);
}

// The robot on the 2D page, picked and selected, with its program panel.
void BuildController::bringRobotIntoView(int id)
{
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation2DTab);
    run.pickRobot(id);
    run.switchActiveRobot(id);
    if (auto *canvas = dialogParent->findChild<Canvas *>())
        canvas->setSelectedRobot(id);
    run.showRobotProgramPanel();
    shownProgram.updateWorkspaceModeControls();
}

// A robot's visual program takes the document of its file when that differs
// or nothing was generated from it yet; false when the file cannot be read.
bool BuildController::refreshVisualProgram(int robotId, const QString &path)
{
    if (project.programKind(robotId).isVisual()) {
        QString error;
        const QJsonObject document = run.readProgramInfo(path, &error);
        if (document.isEmpty()) {
            prompts.warning(dialogParent, Localization::tr("Программа робота"), error);
            return false;
        }
        const bool generated = QFileInfo(project.programPath(robotId)).isFile();
        if (document != projectRecords.blockDocument(robotId) || !generated)
            projectRecords.setBlockDocument(robotId, document);
    }
    return true;
}

namespace {

// The robot choice: a line about the program, the robot list and its buttons.
QComboBox *build2DRobotDialog(QDialog *dialog, const QString &title, const QString &path)
{
    dialog->setObjectName(QStringLiteral("choose2DRobot"));
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *label =
        new QLabel(Localization::tr("Выбери робота для программы «%1».").arg(QFileInfo(path).fileName()), dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *robots = new QComboBox(dialog);
    robots->setObjectName(QStringLiteral("compatible2DRobots"));
    layout->addWidget(robots);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Передать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return robots;
}

} // namespace

// The field robot of the controller the program goes to, asked of the user;
// none when there is none or the user cancels.
std::optional<int> BuildController::choose2DRobot(const QString &path, const QString &controller, const QString &title)
{
    // Not deleted on close: the choice is read after exec() returns.
    QPointer<QDialog> dialog = new QDialog(dialogParent);
    QComboBox *robots = build2DRobotDialog(dialog, title, path);
    const bool any = fillCompatibleRobots(robots, controller);
    if (robots->count() == 0 && !offerRobotFor2D(dialog, robots, controller, title, any))
        return std::nullopt;
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return std::nullopt;
    const int id = robots->currentData().toInt();
    delete dialog;
    if (!accepted)
        return std::nullopt;
    return id;
}

// Fills the list with the controller's robots that have no program yet;
// tells whether any robot of the controller is on the field.
bool BuildController::fillCompatibleRobots(QComboBox *robots, const QString &controller)
{
    robots->clear();
    bool any = false;
    for (const QJsonValue &value : shell.world->scene().value(QLatin1String("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        const int id = robot.value(QLatin1String("id")).toInt(-1);
        if (id < 0)
            continue;
        if (robot.value(QLatin1String("controller"))
                .toString(QStringLiteral("EV3"))
                .compare(controller, Qt::CaseInsensitive)
            != 0)
            continue;
        any = true;
        if (!project.programPath(id).isEmpty() || project.programKind(id).isVisual())
            continue;
        const QJsonValue name = robot.value(QLatin1String("name"));
        robots->addItem(name.isString() ? name.toString() : Localization::tr("Робот %1").arg(id + 1), id);
    }
    return any;
}

// An empty robot list: the user told why, or offered a new robot of the
// controller; true when the list has a robot after that. The dialog is
// deleted when the choice ends here.
bool BuildController::offerRobotFor2D(const QPointer<QDialog> &dialog, QComboBox *robots, const QString &controller,
                                      const QString &title, bool any)
{
    if (any) {
        delete dialog;
        prompts.information(
            dialogParent, title,
            Localization::tr(
                "У совместимых роботов уже есть программы. Замени программу у нужного робота в 2D через «Открыть программу»."));
        return false;
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = title;
    request.text = Localization::tr("На 2D-поле нет робота с контроллером %1.").arg(controller);
    request.choices = {Localization::tr("Добавить робота"), Localization::tr("Отмена")};
    request.defaultIndex = 0;
    const int answer = prompts.choose(dialogParent, request);
    if (answer != 0 || !dialog) {
        delete dialog;
        return false;
    }
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation2DTab);
    run.showAddRobotDialog(controller);
    if (!dialog)
        return false;
    fillCompatibleRobots(robots, controller);
    if (robots->count() == 0) {
        delete dialog;
        return false;
    }
    return true;
}

} // namespace studio

namespace studio {

void BuildController::showWaterRobots()
{
    if (!isComponentInstalled(ComponentWaterRobots, installationDirectory()) || !shell.workspaceTabs
        || !shell.centralStack)
        return;
    if (shell.simulation3DPage)
        shell.simulation3DPage->setWaterOnly(true);
    windowShell.setWorkspaceTabText(Simulation3DTab, Localization::tr("Аквароботы"));
    windowShell.setWorkspaceTabEnabled(Simulation3DTab, true);
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation3DTab);
    shownProgram.updateWorkspaceModeControls();
}

} // namespace studio
