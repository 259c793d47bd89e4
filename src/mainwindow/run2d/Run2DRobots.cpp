// Adding robots to the 2D field and removing them; the project forgets a
// removed robot's programs.
#include "mainwindow/run2d/Run2DController.h"

#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "mainwindow/AddRobot.h"
#include "mainwindow/FieldRobots.h"
#include "world/World.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

using namespace Qt::StringLiterals;

namespace {

// Adds robots to the 2D field through a modal dialog and removes the one picked. Choices narrow
// from kit to controller to robot, each list being refilled from the one above it, and the
// accepted choice goes through addRobot to the World and then to the picker, canvas and side tab.
// The World holds the robots, while the run state and the project keep their programs, so a
// removal has to reach all three. The dialog and the removal both refuse to start while a run, the
// window or the board is busy; addRobot itself does not check that.
bool robotsBusy(bool running, bool busy, bool unoHosts)
{
    return running || busy || unoHosts;
}

// The kit, controller and robot lists of the add-robot dialog.
struct AddRobotBoxes
{
    // The boxes belong to the dialog they are created with, so copies of this struct, such as
    // those held by the dialog's lambdas, are valid only while it lives.
    QComboBox *kit = nullptr;
    QComboBox *controller = nullptr;
    QComboBox *chassis = nullptr;
};

AddRobotBoxes addRobotForm(QDialog *dialog, QVBoxLayout *layout)
{
    auto *form = new QFormLayout;
    AddRobotBoxes boxes;
    boxes.kit = new QComboBox(dialog);
    boxes.kit->setObjectName(u"addRobotPlatform"_s);
    boxes.controller = new QComboBox(dialog);
    boxes.controller->setObjectName(u"addRobotController"_s);
    boxes.chassis = new QComboBox(dialog);
    boxes.chassis->setObjectName(u"addRobotChassis"_s);
    form->addRow(Localization::tr("Конструктор"), boxes.kit);
    form->addRow(Localization::tr("Контроллер"), boxes.controller);
    form->addRow(Localization::tr("Робот"), boxes.chassis);
    layout->addLayout(form);
    return boxes;
}

// Fills the kits, those not installed disabled, and picks the first
// installed one; its index back, -1 when none is.
int fillRobotKits(QComboBox *kit)
{
    int firstKit = -1;
    const auto kits = addRobotKits();
    for (int i = 0; i < kits.size(); ++i) {
        kit->addItem(kits.at(i).first, kits.at(i).second);
        // The call stands before the firstKit test so that it runs for each kit, also after the
        // first installed one is found. With kit 0 missing and kits 1 and 2 installed, firstKit
        // becomes 1 and kit 2 still gets its state.
        if (setComponentItemEnabled(kit, i, addRobotKitComponent(kits.at(i).second), false) && firstKit < 0)
            firstKit = i;
    }
    // Qt makes the first item added to an empty box current, even a disabled one; setting -1 here
    // undoes that when no kit is installed.
    kit->setCurrentIndex(firstKit);
    return firstKit;
}

// The robots of the kit and controller chosen.
void refillRobots(const AddRobotBoxes &boxes)
{
    boxes.chassis->clear();
    for (const auto &[text, data] : addRobotChassis(robotPlatformOf(boxes.kit->currentData().toString()),
                                                    controllerOf(boxes.controller->currentData().toString())))
        boxes.chassis->addItem(text, data);
}

// The controllers of the kit chosen, the first installed one picked, and
// then its robots.
void refillControllers(const AddRobotBoxes &boxes)
{
    {
        // Clearing and filling move the current index, which would run refillRobots on a
        // half-filled list once the dialog has connected it. The block ends before the single
        // explicit refill below.
        const QSignalBlocker blocker(boxes.controller);
        boxes.controller->clear();
        if (boxes.kit->currentIndex() < 0) {
            // The early return skips refillRobots, so the robots of the previous kit are cleared
            // here.
            boxes.chassis->clear();
            return;
        }
        int first = -1;
        const auto items = addRobotControllers(boxes.kit->currentData().toString());
        for (int i = 0; i < items.size(); ++i) {
            boxes.controller->addItem(items.at(i).first, items.at(i).second);
            if (setComponentItemEnabled(boxes.controller, i, componentForController(items.at(i).second), false)
                && first < 0)
                first = i;
        }
        boxes.controller->setCurrentIndex(first);
    }
    refillRobots(boxes);
}

// A robot for the controller asked for: its kit and the controller fixed
// when the kit offers it.
void presetRobotController(const AddRobotBoxes &boxes, const QString &controller)
{
    // An unlisted kit gives index -1, and the refill below then empties both dependent lists. The
    // controller must come in the exact case of the list's data, since the later search is case
    // sensitive.
    boxes.kit->setCurrentIndex(boxes.kit->findData(addRobotKitFor(controllerOf(controller)), Qt::UserRole,
                                                   Qt::MatchExactly | Qt::MatchCaseSensitive));
    refillControllers(boxes);
    const int index = boxes.controller->findData(controller, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the kit does not offer the controller, both boxes stay enabled and the user chooses
    // freely.
    if (index >= 0) {
        boxes.controller->setCurrentIndex(index);
        boxes.kit->setEnabled(false);
        boxes.controller->setEnabled(false);
        // The dialog connects its signals only after this preset, so the change of index does not
        // refill the robots by itself.
        refillRobots(boxes);
    }
}

void addRobotButtons(QDialog *dialog, QVBoxLayout *layout, bool canAdd)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Добавить"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(canAdd);
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

} // namespace

void Run2DController::showAddRobotDialog(const QString &controllerHint)
{
    if (robotsBusy(run.simulationRunning, windowShell.isBusy(), arduino.isBusy()))
        return;
    // Counted before the dialog is built: with seven robots it still opens, with eight the user
    // gets only the message.
    if (shell.world->scene().value(u"robots"_s).toArray().size() >= 8) {
        windowShell.showStatusMessage(Localization::tr("На поле допускается до восьми роботов."), 5000);
        return;
    }
    QDialog dialog(frame);
    dialog.setObjectName(u"addRobotDialog"_s);
    dialog.setWindowTitle(Localization::tr("Добавить робота"));
    auto *layout = new QVBoxLayout(&dialog);
    const AddRobotBoxes boxes = addRobotForm(&dialog, layout);
    const int firstKit = fillRobotKits(boxes.kit);

    if (!controllerHint.isEmpty()) {
        // The hint is matched against list data case sensitively, so "ev3" has to become "EV3"
        // first.
        const QString c = controllerHint.toUpper();
        const unsigned component = componentForController(c);
        if (!isComponentInstalled(component, installationDirectory())) {
            windowShell.showStatusMessage(componentInstallHint(component), 5000);
            return;
        }
        presetRobotController(boxes, c);
    } else {
        refillControllers(boxes);
    }
    // Connected after the first fill, so that filling does not trigger extra refills. The dialog
    // is the context object, which ends the connections with it.
    connect(boxes.kit, &QComboBox::currentIndexChanged, &dialog, [boxes] { refillControllers(boxes); });
    connect(boxes.controller, &QComboBox::currentIndexChanged, &dialog, [boxes] { refillRobots(boxes); });
    addRobotButtons(&dialog, layout, firstKit >= 0);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The boxes can still be read because the dialog lives until this method returns. A missing
    // controller gives -1 and shares the failure message with a refusal by addRobot.
    const std::optional<Controller> controller = controllerOf(boxes.controller->currentData().toString());
    const int id = controller ? addRobot(*controller, boxes.chassis->currentData().toString(), QString()) : -1;
    if (id < 0) {
        // The World said no (a field full of robots, or a record it refuses).
        windowShell.showStatusMessage(Localization::tr("Робота не удалось добавить на поле."), 5000);
        return;
    }
    showAddedRobot(id);
}

// A robot just added: picked and selected, the robot tab and its program panel on show.
void Run2DController::showAddedRobot(int id)
{
    openProject.markProjectModified();
    // The picker is refreshed before it is searched for the new id.
    refreshRobotSelector(-1);
    if (run.robotPicker) {
        const int index = run.robotPicker->findData(id);
        if (index >= 0)
            run.robotPicker->setCurrentIndex(index);
    }
    shell.canvas->setSelectedRobot(id);
    if (run.sideTabs && run.robotTab)
        run.sideTabs->setCurrentWidget(run.robotTab);
    if (run.programPanel)
        run.programPanel->show();
}

// Returns the id the World gives, or a negative number when the controller's component is not
// installed or the World refuses. The component is checked here too, so callers other than the
// dialog need not do it.
int Run2DController::addRobot(Controller controller, const QString &chassis, const QString &spikeProfile)
{
    if (!isComponentInstalled(componentForController(controllerKey(controller)), installationDirectory()))
        return -1;
    // Starting at -1 gives 0 on an empty field. With ids 0 and 2 the next number is 3: gaps are
    // not filled.
    int largest = -1;
    for (const QJsonValue &robot : shell.world->scene().value(u"robots"_s).toArray())
        largest = std::max(largest, robot.toObject().value(u"id"_s).toInt(0));
    return clearNewRobotPlace(shell.world->addRobot(newFieldRobot(controller, chassis, spikeProfile, largest + 1)));
}

int Run2DController::clearNewRobotPlace(int robotId)
{
    // A refusal passes straight through, which lets addRobot wrap the World's answer directly.
    if (robotId < 0)
        return robotId;
    const QJsonObject scene = shell.world->scene();
    // The scenes are compared by value, so the World is updated only when making room changed
    // something.
    const QJsonObject clear = sceneWithNewRobotClear(scene, robotId);
    // A robot left on another's place would be stuck from the start.
    if (clear != scene)
        shell.world->updateScene(clear, nullptr, -1);
    return robotId;
}

void Run2DController::removeSelectedRobot()
{
    // The index test matters: without a current item the data would read as 0, which can be a real
    // robot's id.
    if (robotsBusy(run.simulationRunning, windowShell.isBusy(), arduino.isBusy()) || !run.robotPicker
        || run.robotPicker->currentIndex() < 0)
        return;
    const int id = run.robotPicker->currentData().toInt();
    // The World goes first; if it refuses, the programs stay as they are.
    if (!shell.world->removeRobot(id))
        return;
    // Only the set of the current field mode loses the robot; sets of other modes keep their
    // entries under the same id.
    run.programSets[project.fieldMode].remove(id);
    openProject.forgetRobot(id);
    emit codeActionsChanged();
    updateRobotPanel();
}

void Run2DController::showRobotProgramPanel()
{
    if (run.sideTabs && run.robotTab)
        run.sideTabs->setCurrentWidget(run.robotTab);
    if (run.programPanel)
        run.programPanel->show();
}

} // namespace studio
