// Adding robots to the 2D field and removing them, with the window's
// per-robot program tables.
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "mainwindow/AddRobot.h"
#include "mainwindow/FieldRobots.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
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

void MainWindow::showAddRobotDialog(const QString &controllerHint)
{
    if (robotsBusy(runState().simulationRunning, isBusy(), arduinoPage().isBusy()))
        return;
    if (world->scene().value(u"robots"_s).toArray().size() >= 8) {
        showStatusMessage(Localization::tr("На поле допускается до восьми роботов."), 5000);
        return;
    }
    QDialog dialog(this);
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
        for (const auto &[text, data] : addRobotChassis(kit->currentData().toString(), controller->currentData().toString()))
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
                if (setComponentItemEnabled(controller, i, componentForController(items.at(i).second), false) && first < 0)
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
            showStatusMessage(componentInstallHint(component), 5000);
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
        showStatusMessage(Localization::tr("Робота не удалось добавить на поле."), 5000);
        return;
    }
    projectModified = true;
    refreshRobotSelector(-1);
    if (runState().robotPicker) {
        const int index = runState().robotPicker->findData(id);
        if (index >= 0)
            runState().robotPicker->setCurrentIndex(index);
    }
    canvas->setSelectedRobot(id);
    if (runState().sideTabs && runState().robotTab)
        runState().sideTabs->setCurrentWidget(runState().robotTab);
    if (runState().programPanel)
        runState().programPanel->show();
}

int MainWindow::addRobot(const QString &controller, const QString &chassis, const QString &spikeProfile)
{
    if (!isComponentInstalled(componentForController(controller), installationDirectory()))
        return -1;
    int largest = -1;
    for (const QJsonValue &robot : world->scene().value(u"robots"_s).toArray())
        largest = std::max(largest, robot.toObject().value(u"id"_s).toInt(0));
    return clearNewRobotPlace(world->addRobot(newFieldRobot(controller, chassis, spikeProfile, largest + 1)));
}

int MainWindow::clearNewRobotPlace(int robotId)
{
    if (robotId < 0)
        return robotId;
    const QJsonObject scene = world->scene();
    const QJsonObject clear = sceneWithNewRobotClear(scene, robotId);
    // A robot left on another's place would be stuck from the start.
    if (clear != scene)
        world->updateScene(clear, nullptr, -1);
    return robotId;
}

void MainWindow::removeSelectedRobot()
{
    if (robotsBusy(runState().simulationRunning, isBusy(), arduinoPage().isBusy()) || !runState().robotPicker || runState().robotPicker->currentIndex() < 0)
        return;
    const int id = runState().robotPicker->currentData().toInt();
    if (!world->removeRobot(id))
        return;
    programPaths.remove(id);
    programKinds.remove(id);
    blockDocuments.remove(id);
    blockFiles.remove(id);
    sourceRoots.remove(id);
    compileRequiredRobots.remove(id);
    runState().programSets[fieldMode].remove(id);
    if (id == activeRobotId) {
        activeRobotId = -1;
        entryProgramPath.clear();
        programLanguage = u"field"_s;
        updateCodeActions();
    }
    projectModified = true;
    captureFolderWorkspace();
    updateCodeActions();
    updateRobotPanel();
}

BlocksEditor *MainWindow::currentQueltaBlocksEditor() const
{
    BlocksEditor *editor = currentDiagramEditor();
    if (!editor || isController3DTabActive())
        return nullptr;
    return isQlController(editor->document().value(u"controller"_s).toString()) ? editor : nullptr;
}

QString MainWindow::pythonProgramFileName(const QString &path) const
{
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty())
        base = QFileInfo(projectFilePath).completeBaseName();
    if (base.isEmpty())
        base = u"program"_s;
    return base + u".py"_s;
}

} // namespace studio
