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

bool robotsBusy(bool running, bool busy, bool unoHosts)
{
    return running || busy || unoHosts;
}

} // namespace

void Run2DController::showAddRobotDialog(const QString &controllerHint)
{
    if (robotsBusy(simulationRunning, windowShell.isBusy(), arduino.isBusy()))
        return;
    if (shell.world->scene().value(u"robots"_s).toArray().size() >= 8) {
        windowShell.showStatusMessage(Localization::tr("На поле допускается до восьми роботов."), 5000);
        return;
    }
    QDialog dialog(frame);
    dialog.setObjectName(u"addRobotDialog"_s);
    dialog.setWindowTitle(Localization::tr("Добавить робота"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *kit = new QComboBox(&dialog);
    kit->setObjectName(u"addRobotPlatform"_s);
    auto *controller = new QComboBox(&dialog);
    controller->setObjectName(u"addRobotController"_s);
    auto *chassis = new QComboBox(&dialog);
    chassis->setObjectName(u"addRobotChassis"_s);
    form->addRow(Localization::tr("Конструктор"), kit);
    form->addRow(Localization::tr("Контроллер"), controller);
    form->addRow(Localization::tr("Робот"), chassis);
    layout->addLayout(form);

    int firstKit = -1;
    const auto kits = addRobotKits();
    for (int i = 0; i < kits.size(); ++i) {
        kit->addItem(kits.at(i).first, kits.at(i).second);
        if (setComponentItemEnabled(kit, i, addRobotKitComponent(kits.at(i).second), false) && firstKit < 0)
            firstKit = i;
    }
    kit->setCurrentIndex(firstKit);

    const auto refillRobots = [kit, controller, chassis] {
        chassis->clear();
        for (const auto &[text, data] :
             addRobotChassis(kit->currentData().toString(), controller->currentData().toString()))
            chassis->addItem(text, data);
    };
    const auto refillControllers = [kit, controller, chassis, refillRobots] {
        {
            const QSignalBlocker blocker(controller);
            controller->clear();
            if (kit->currentIndex() < 0) {
                chassis->clear();
                return;
            }
            int first = -1;
            const auto items = addRobotControllers(kit->currentData().toString());
            for (int i = 0; i < items.size(); ++i) {
                controller->addItem(items.at(i).first, items.at(i).second);
                if (setComponentItemEnabled(controller, i, componentForController(items.at(i).second), false)
                    && first < 0)
                    first = i;
            }
            controller->setCurrentIndex(first);
        }
        refillRobots();
    };

    if (!controllerHint.isEmpty()) {
        const QString c = controllerHint.toUpper();
        const unsigned component = componentForController(c);
        if (!isComponentInstalled(component, installationDirectory())) {
            windowShell.showStatusMessage(componentInstallHint(component), 5000);
            return;
        }
        kit->setCurrentIndex(kit->findData(addRobotKitFor(c), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
        refillControllers();
        const int index = controller->findData(c, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            controller->setCurrentIndex(index);
            kit->setEnabled(false);
            controller->setEnabled(false);
            refillRobots();
        }
    } else {
        refillControllers();
    }
    connect(kit, &QComboBox::currentIndexChanged, &dialog, refillControllers);
    connect(controller, &QComboBox::currentIndexChanged, &dialog, refillRobots);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Добавить"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(firstKit >= 0);
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const int id = addRobot(controller->currentData().toString(), chassis->currentData().toString(), QString());
    if (id < 0) {
        // The World said no (a field full of robots, or a record it refuses).
        windowShell.showStatusMessage(Localization::tr("Робота не удалось добавить на поле."), 5000);
        return;
    }
    openProject.markProjectModified();
    refreshRobotSelector(-1);
    if (robotPicker) {
        const int index = robotPicker->findData(id);
        if (index >= 0)
            robotPicker->setCurrentIndex(index);
    }
    shell.canvas->setSelectedRobot(id);
    if (sideTabs && robotTab)
        sideTabs->setCurrentWidget(robotTab);
    if (programPanel)
        programPanel->show();
}

int Run2DController::addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile)
{
    if (!isComponentInstalled(componentForController(controller), installationDirectory()))
        return -1;
    int largest = -1;
    for (const QJsonValue &robot : shell.world->scene().value(u"robots"_s).toArray())
        largest = std::max(largest, robot.toObject().value(u"id"_s).toInt(0));
    return clearNewRobotPlace(shell.world->addRobot(newFieldRobot(controller, chassis, spikeProfile, largest + 1)));
}

int Run2DController::clearNewRobotPlace(int robotId)
{
    if (robotId < 0)
        return robotId;
    const QJsonObject scene = shell.world->scene();
    const QJsonObject clear = sceneWithNewRobotClear(scene, robotId);
    // A robot left on another's place would be stuck from the start.
    if (clear != scene)
        shell.world->updateScene(clear, nullptr, -1);
    return robotId;
}

void Run2DController::removeSelectedRobot()
{
    if (robotsBusy(simulationRunning, windowShell.isBusy(), arduino.isBusy()) || !robotPicker
        || robotPicker->currentIndex() < 0)
        return;
    const int id = robotPicker->currentData().toInt();
    if (!shell.world->removeRobot(id))
        return;
    programSets[project.fieldMode].remove(id);
    openProject.forgetRobot(id);
    codeEditing.updateCodeActions();
    updateRobotPanel();
}

void Run2DController::showRobotProgramPanel()
{
    if (sideTabs && robotTab)
        sideTabs->setCurrentWidget(robotTab);
    if (programPanel)
        programPanel->show();
}

} // namespace studio
