// Connect: the connection dialog or link of the current program's
// controller (VEX probe, Quelta dialog, NXT setup, SPIKE hub, EV3 link).
#include "mainwindow/devices/DeviceLinks.h"

#include "builds/NXTSetupDialog.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/CodePageView.h"
#include "mainwindow/ProjectModel.h"
#include "core/RobotKinds.h"

#include <QWidget>

namespace studio {

// The checks run in order and the first that applies ends the call. The VEX check stands first, so
// a VEX program is probed even when the component check below would have stopped it.
void DeviceLinks::connectDevice(bool showDialog)
{
    const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), currentTab());
    // A profile without a controller string counts as "EV3", the same default
    // updateConnectionControls uses.
    const QString controller = profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    if (isVexRobot(profile)) {
        builds->probeVexBrain();
        return;
    }
    const unsigned component = componentForController(controller);
    // A component of 0 skips the installation check.
    if (component && !isComponentInstalled(component, installationDirectory())) {
        prompts.information(dialogParent, Localization::tr("Подключение"), componentInstallHint(component));
        return;
    }
    if (fieldRules::currentCodeLanguage(fieldView()) == ProgramLanguage::Ino) {
        window.showStatusMessage(Localization::tr("Подключение платы доступно в «Arduino — схемы»."), 6000);
        return;
    }
    if (fieldRules::currentPlatform(fieldView()) == RobotPlatform::Quelta) {
        showQueltaConnectionDialog(false);
        return;
    }
    const int robotId = chosenRobot(&run, activeRobotId());
    const QJsonObject robot = project ? project->robot(robotId) : QJsonObject();
    if (robotController(robot) == Controller::Nxt) {
        NXTSetupDialog dialog(dialogParent, QString(), QString(), prompts, *shell.services.clock);
        dialog.exec();
        if (dialog.firmwareChecked) {
            // The record is read again after the modal dialog, which ran its own event loop, and
            // is sent whole with one key replaced, so the robot's other settings are kept.
            QJsonObject changed = project->robot(robotId);
            changed.insert(QStringLiteral("nxtEnhancedFirmware"), dialog.enhancedFirmware);
            emit robotConfigurationApplyRequested(robotId, changed);
        }
        return;
    }
    if (isSpikeProject()) {
        showSpikeConnectionDialog();
        return;
    }
    // While an attempt runs, another press does nothing.
    if (linkState.ev3Connecting)
        return;
    // An open link leads to the dialog, where it can be seen and closed. Otherwise a quick attempt
    // runs with an empty continuation, and opens the dialog itself if it fails.
    if (showDialog || linkState.ev3Link->isConnected())
        showEv3ConnectionDialog(nullptr);
    else
        continueWithEv3({});
}

} // namespace studio
