// The device links controller: its EV3 link, its actions and its part of
// the window's stop and busy answers.
#include "mainwindow/devices/DeviceLinks.h"
#include "core/Prompts.h"

#include "connections/QueltaConnection.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectModel.h"
#include "projects/ProgramKinds.h"

#include <QAction>
#include <QTabWidget>
#include <QWidget>

namespace studio {

// Keeps the references inside peers, not the struct itself, so the struct may be a temporary but
// the objects it names must outlive the controller.
DeviceLinks::DeviceLinks(Prompts &prompts, QWidget *dialogParent, const ShellState &shell,
                         const DeviceLinksPeers &peers, QObject *parent)
    : QObject(parent)
    , prompts(prompts)
    , dialogParent(dialogParent)
    , shell(shell)
    , window(peers.window)
    , shown(peers.shown)
    , openProject(peers.project)
    , saving(peers.saving)
    , programs(peers.programs)
    , projectState(peers.projectState)
    , run(peers.run)
{}

// linkState holds the EV3 link as a raw pointer; QObject's child cleanup deletes it, because
// setEv3Link() makes the controller its parent.
DeviceLinks::~DeviceLinks() = default;

void DeviceLinks::connectPeers(ProgramBuilding &builds, BlocksEditing &blocks)
{
    // Both pointers are null until this call, and showQueltaMemory() and the EV3 connectionChanged
    // handler use them without a check.
    this->builds = &builds;
    this->blocks = &blocks;
}

QWidget *DeviceLinks::currentTab() const
{
    return shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
}

FieldView DeviceLinks::fieldView() const
{
    return FieldView{shell, projectState, run, programs, shown, blocks, dialogParent};
}

bool DeviceLinks::requireDiagramRobot()
{
    // The chosen robot leaves as a signal, so the links don't change the 2D run's selection
    // themselves.
    return fieldRules::requireDiagramRobot(fieldView(), shown.editorProgramPath(), prompts, dialogParent,
                                           [this](int id) { emit diagramRobotRequested(id); });
}

void DeviceLinks::registerActions(ActionRegistry &registry)
{
    const QString page = QStringLiteral("deviceLinks");
    // Takes a lambda or a member function as the command. The action belongs to dialogParent,
    // while the connection ends with this controller; the registered action is returned so that
    // callers can tag it with properties.
    const auto make = [this, &registry, &page](const char *id, const char *text, auto command) {
        auto *action = new QAction(Localization::tr(text), dialogParent);
        connect(action, &QAction::triggered, this, command);
        return registry.add(QString::fromLatin1(id), page, action);
    };
    // The lambda is needed: connected directly, connectDevice() would receive the checked flag of
    // triggered(bool) as showDialog, which is false for a plain action, and the dialog would not
    // be forced.
    make("links.connect", "Подключить EV3…", [this] { connectDevice(true); })->setProperty("connectRobot", true);
    QAction *firmware = make("links.queltaFirmware", "Обновление прошивки QUELTA…", &DeviceLinks::checkQueltaFirmware);
    firmware->setObjectName(QStringLiteral("qlFirmwareAction"));
    firmware->setIconText(Localization::tr("Прошивка…"));
    // Looked up once at registration; the enabled state and the tooltip both follow from this one
    // answer.
    const bool queltaInstalled = isComponentInstalled(ComponentQueltaGroup, installationDirectory());
    firmware->setEnabled(queltaInstalled);
    firmware->setToolTip(queltaInstalled ? Localization::tr("Проверить версию и обновить QUELTA по USB")
                                         : componentInstallHint(ComponentQueltaGroup));
    make("links.queltaRun", "Запустить на QUELTA", &DeviceLinks::runQueltaProgram)->setProperty("qlOnly", true);
    make("links.queltaStop", "Остановить QUELTA", &DeviceLinks::stopQueltaProgram)->setProperty("qlOnly", true);
    make("links.spikePlay", "Запустить на SPIKE", &DeviceLinks::playSpikeProgram)->setProperty("spikeOnly", true);
    make("links.spikeStop", "Остановить SPIKE", &DeviceLinks::stopSpikeProgram)->setProperty("spikeOnly", true);
    make("links.queltaMemory", "Память QUELTA…", &DeviceLinks::showQueltaMemory)->setProperty("qlOnly", true);
    QAction *elf = make("links.ev3LoadElf", "Загрузить готовый ELF…", &DeviceLinks::uploadEv3ElfFile);
    elf->setObjectName(QStringLiteral("ev3LoadElfAction"));
    elf->setProperty("ev3Only", true);
    make("links.ev3Stop", "Остановить программу EV3", &DeviceLinks::stopEv3Program)->setProperty("ev3Only", true);
    make("links.ev3Output", "Прочитать вывод EV3", &DeviceLinks::readEv3Output)->setProperty("ev3Only", true);
    make("links.ev3Battery", "Напряжение аккумулятора EV3", &DeviceLinks::showEv3BatteryVoltage)
        ->setProperty("ev3Only", true);
}

void DeviceLinks::setProjectModel(const ProjectModel *model)
{
    project = model;
}

int DeviceLinks::activeRobotId() const
{
    // Without a project the answer is -1, so callers must not take the result for a robot
    // unchecked.
    return project ? project->activeRobotId() : -1;
}

void DeviceLinks::showQueltaMemory()
{
    // A program in the editor takes precedence; the 2D page is used only when its path is empty.
    if (!shown.editorProgramPath().isEmpty()) {
        emit programMemoryRequested();
        return;
    }
    builds->show2DSimulation();
    if (auto *cells = dialogParent->findChild<QWidget *>(QStringLiteral("robotMemoryGrid"))) {
        // QTabWidget keeps its pages in an inner stacked widget, so the climb passes that parent
        // before it meets the tabs, and stops at the nearest tab widget.
        for (QWidget *w = cells->parentWidget(); w; w = w->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                tabs->setCurrentIndex(tabs->indexOf(cells));
                break;
            }
        }
    }
}

QString DeviceLinks::robotProgramPath(int robotId) const
{
    if (!project)
        return {};
    // Visual programs are stored in their block file, so programPath() serves only the text kinds.
    return project->programKind(robotId).isVisual() ? project->blockFile(robotId) : project->programPath(robotId);
}

void DeviceLinks::setEv3Link(Ev3Link *link)
{
    // Setting the current link again must do nothing, or the delete below would destroy the very
    // object about to be stored.
    if (linkState.ev3Link == link)
        return;
    delete linkState.ev3Link;
    linkState.ev3Link = link;
    // Cleared before the early return, so that removing a link with null leaves no pointer to the
    // deleted link's connection.
    linkState.ev3Connection = nullptr;
    if (!link)
        return;
    link->setParent(this);
    // A link of another kind fails the cast: ev3LinkObject() then returns it while ev3Connection()
    // stays null.
    auto *real = qobject_cast<Ev3ConnectionLink *>(link);
    linkState.ev3Connection = real ? real->connection() : nullptr;
    connect(link, &Ev3Link::log, this, [this](const QString &text) { emit outputRequested(text); });
    // Deleting a link drops its connections, so this handler runs only for the link now in
    // linkState. The label is read only when connected; a disconnect passes an empty string.
    connect(link, &Ev3Link::connectionChanged, this, [this](bool connected) {
        window.setStatusText(connected ? Localization::tr("EV3 подключён: ") + linkState.ev3Link->connectionLabel()
                                       : Localization::tr("EV3 отключён"));
        blocks->ev3LinkChanged(connected, connected ? linkState.ev3Link->connectionLabel() : QString());
    });
}

Ev3Link *DeviceLinks::ev3LinkObject() const
{
    return linkState.ev3Link;
}

EV3Connection *DeviceLinks::ev3Connection() const
{
    return linkState.ev3Connection;
}

void DeviceLinks::stop()
{
    if (linkState.pendingQueltaUpload.isPending()) {
        // The request is dropped before the cancel, so whatever reacts to the cancel finds it
        // already gone.
        linkState.pendingQueltaUpload = {};
        if (linkState.queltaConnection)
            linkState.queltaConnection->cancelConnect();
    }
    if (linkState.ev3Connecting)
        ++linkState.ev3ConnectAttempt;
}

bool DeviceLinks::isBusy() const
{
    // Only an EV3 attempt counts as busy; a Quelta upload waiting for its dialog does not.
    return linkState.ev3Connecting;
}

} // namespace studio
