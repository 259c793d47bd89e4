// What the link controls of the code tool bar show for the program on show:
// Connect with its state dot, Start, Stop and Upload with its language or
// slot menu. The code page writes its buttons from it.
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "mainwindow/Ev3Link.h"
#include "mainwindow/MainWindowState.h"
#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include <QFileInfo>

namespace studio {

namespace {

// What the link controls show for the program on show, read once per update.
struct LinkView
{
    QWidget *tab = nullptr;
    QString controllerKey;                // as the robot record keeps it ("EV3" when none)
    // Empty when the key gives no controller. An empty optional equals no Controller value, so
    // comparisons such as the one for ev3 are then false.
    std::optional<Controller> controller; // the key read
    bool quelta = false;
    bool ev3 = false;
    bool spike = false;
    bool vex = false;
    unsigned component = 0;
    bool installed = false;
    // Null unless such an editor is current; the upload code tests this pointer and ev3Blocks
    // before it uses a blocks language.
    BlocksEditor *queltaBlocks = nullptr;
    BlocksEditor *ev3Blocks = nullptr;
    QString programName;
    bool hasProgram = false;
    ProgramLanguage language = ProgramLanguage::Cpp; // of the program on show
    bool connected = false;
    bool canAct = false;
    QString deviceLabel;
    // A QueltaConnection transport value, looked at only together with quelta.
    int transport = 0;
};

// The connect button.
void showConnect(LinkControls &c, const LinkView &v)
{
    // An Ino program gets no Connect button, in line with connectDevice, which answers such a
    // program with a status message.
    c.connectShown = v.hasProgram && v.language != ProgramLanguage::Ino;
    c.connectEnabled = v.canAct;
    QString connectText = v.connected ? v.deviceLabel : Localization::tr("Подключить");
    // For a connected Quelta controller these two transports replace the device name on the
    // button, because they decide what the link can be used for. The tool tip still shows the
    // name.
    if (v.quelta && v.connected && v.transport == QueltaConnection::USBStorage)
        connectText = Localization::tr("Загрузка программы");
    else if (v.quelta && v.connected && v.transport == QueltaConnection::USBSerial)
        connectText = Localization::tr("Отладка по USB");
    c.connectText = connectText;
    // The installation hint comes first: without the component canAct is false as well, so the
    // tool tip explains why the button is disabled.
    c.connectToolTip = !v.installed  ? componentInstallHint(v.component)
                       : v.connected ? Localization::tr("Робот подключён · ") + v.deviceLabel
                                     : Localization::tr("Подключить робота");
    c.connected = v.connected;
}

// The blocks editors show the same link.
void showLinkInBlocksEditors(BlocksEditor *visualEditor, const LinkView &v)
{
    if (visualEditor)
        visualEditor->setConnectionState(v.connected, v.deviceLabel);
    // The tab's editor is updated too, unless it is the visual editor already told above or holds
    // something other than a diagram. A null tab or another widget type makes the cast null and is
    // skipped.
    if (auto *tabEditor = qobject_cast<BlocksEditor *>(v.tab);
        tabEditor && tabEditor != visualEditor && visualKindOf(tabEditor->document()) == VisualKind::Diagram)
        tabEditor->setConnectionState(v.connected, v.deviceLabel);
}

void showStartAndStop(LinkControls &c, const LinkView &v, BlocksEditing &blocks)
{
    // Quelta and SPIKE programs can be started before a link is open, EV3 ones cannot. With the
    // component installed, nothing busy and no device connected, Start is enabled for a SPIKE
    // program and disabled for an EV3 one.
    c.startEnabled = v.hasProgram && v.canAct && (v.quelta || v.spike || (v.ev3 && v.connected));
    const ProgramLanguage language = v.language;
    QString startTip = Localization::tr("Запустить программу");
    // The plain tip would mislead here, since C and C++ programs on Quelta are started through the
    // debugger or from the controller's menu.
    if (v.quelta && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp)) {
        const char *debugger = "Запустить C/C++ на T2 через отладчик Python. Для .bin используй F6 и меню контроллера.";
        // The debugger tip needs a T2 and a text program; with a diagram or blocks editor current,
        // the F6 tip is shown instead.
        startTip = v.controller == Controller::T2 && !blocks.currentDiagramEditor() && !v.queltaBlocks
                       ? Localization::translate(QString::fromUtf8(debugger))
                       : Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера.");
    }
    c.startToolTip = startTip;
    // Stop needs an open link. It stays off for VEX, and for Quelta over USB storage, while canAct
    // also keeps it off when something is busy.
    c.stopEnabled = v.canAct && v.connected && !v.vex && (!v.quelta || v.transport != QueltaConnection::USBStorage);
}

// Upload, with its language or slot menu.
void showUpload(LinkControls &c, const LinkView &v, ProgramBuilding &builds)
{
    // Asked only while such an editor is current.
    const ProgramLanguage queltaLanguage = v.queltaBlocks ? builds.visualUploadLanguage() : ProgramLanguage::Python;
    // Without such an editor both languages hold placeholders, which nothing below reads, because
    // each use tests the editor pointer first.
    const ProgramLanguage ev3Language = v.ev3Blocks ? builds.ev3VisualUploadLanguage() : ProgramLanguage::Cpp;
    // Python blocks do not enable Upload here; they can still be uploaded through uploadWithAction
    // when there is a program name.
    const bool queltaUpload =
        v.queltaBlocks && v.queltaBlocks->isReady() && v.canAct && queltaLanguage != ProgramLanguage::Python;
    const bool ev3Upload = v.ev3Blocks && v.ev3Blocks->isReady() && v.canAct;
    // An EV3 blocks program in C++ and a program file follow the upload action.
    c.uploadEnabled = queltaUpload || (ev3Upload && ev3Language != ProgramLanguage::Cpp);
    // A ready EV3 blocks program in C++ gives uploadEnabled false and uploadWithAction true, while
    // in another language both are true.
    c.uploadWithAction = ev3Upload || (v.hasProgram && v.canAct);
    // The first match decides, and the menu functions of the other branches are not called. Null
    // means Upload has no menu.
    c.uploadMenu = v.controller == Controller::Iq2 ? builds.vexUploadSlotsMenu()
                   : v.ev3Blocks                   ? builds.updateEv3VisualUploadLanguages()
                   : v.queltaBlocks                ? builds.updateT2VisualUploadLanguages()
                                                   : nullptr;
    c.uploadName = v.controller == Controller::Iq1 ? Localization::tr("Экспорт в VEXcode IQ")
                   : v.hasProgram                  ? Localization::tr("Загрузить «%1»").arg(v.programName)
                                                   : Localization::tr("Загрузить на робота");
    // Stays empty without a blocks editor, so a text program main.cpp gets «Загрузить «main.cpp» ·
    // F6», while blocks insert their language before the key.
    QString suffix;
    if (v.ev3Blocks)
        suffix = QStringLiteral(" · ") + EV3VisualCode::languageTitle(programLanguageKey(ev3Language));
    else if (v.queltaBlocks)
        suffix = queltaLanguage == ProgramLanguage::Cpp      ? QStringLiteral(" · C++")
                 : queltaLanguage == ProgramLanguage::Python ? QStringLiteral(" · Python")
                                                             : QStringLiteral(" · C");
    c.uploadToolTip = c.uploadName + suffix + QStringLiteral(" · F6");
}

} // namespace

// Gathers the state into one LinkView, lets the helpers turn it into controls, and emits the
// result once. Since nothing is kept between calls, it must be called again whenever a link, the
// tab or the busy state changes.
void DeviceLinks::updateConnectionControls()
{
    // The links report their state once they exist; until then the controls
    // keep what construction gave them.
    QueltaConnection *queltaLink = linkState.queltaConnection;
    SpikeConnection *spikeLink = linkState.spikeConnection;
    if (!queltaLink || !spikeLink || !ev3LinkObject())
        return;
    LinkView v;
    v.tab = currentTab();
    v.controllerKey = fieldRules::robotProfileForProgram(fieldView(), v.tab)
                          .value(QStringLiteral("controller"))
                          .toString(QStringLiteral("EV3"));
    v.controller = controllerOf(v.controllerKey);
    v.quelta = fieldRules::currentPlatform(fieldView()) == RobotPlatform::Quelta;
    v.ev3 = v.controller == Controller::Ev3;
    v.spike = v.controller == Controller::Spike;
    // The optional is tested before it is dereferenced, so an unknown controller is simply not
    // VEX.
    v.vex = v.controller && controllerTraits(*v.controller).platform == RobotPlatform::Vex;
    v.component = componentForController(v.controllerKey);
    v.installed = isComponentInstalled(v.component, installationDirectory());
    v.queltaBlocks = fieldRules::currentQueltaBlocksEditor(fieldView());
    v.ev3Blocks = blocks->currentEv3BlocksEditor();
    const QString path = shown.editorProgramPath();
    // Blocks for Quelta are named after their Python program file, other programs after the file
    // itself. An empty path gives an empty name, and with it no program.
    v.programName = v.queltaBlocks ? fieldRules::pythonProgramFileName(projectState, path) : QFileInfo(path).fileName();
    v.hasProgram = !v.programName.isEmpty();
    v.language = fieldRules::currentCodeLanguage(fieldView());
    // The label is asked for on Iq2 alone. As a VEX link counts as connected when its label is not
    // empty, the other VEX controllers show as not connected.
    const QString vexLabel = v.controller == Controller::Iq2 ? builds->vexDeviceLabel() : QString();
    // Each program is judged by its own link: an EV3 left connected does not make a SPIKE program
    // look connected.
    v.connected = v.vex      ? !vexLabel.isEmpty()
                  : v.quelta ? queltaLink->isConnected()
                  : v.spike  ? spikeLink->isConnected()
                  : v.ev3    ? ev3LinkObject()->isConnected()
                             : false;
    // A busy link blocks just its own kind of program, so a busy SPIKE hub leaves EV3 controls
    // enabled, while a busy window blocks all of them.
    v.canAct =
        v.installed && !window.isBusy() && !(v.quelta && queltaLink->isBusy()) && !(v.spike && spikeLink->isBusy());
    // The last branch also takes controllers that match none of the kinds. They are not connected,
    // so the button does not show the EV3 label for them.
    v.deviceLabel = v.vex      ? vexLabel
                    : v.quelta ? queltaLink->deviceName()
                    : v.spike  ? spikeLink->hub().value(QStringLiteral("name")).toString()
                               : ev3LinkObject()->connectionLabel();
    v.transport = queltaLink->transport();

    LinkControls controls;
    showConnect(controls, v);
    showLinkInBlocksEditors(shell.visualEditor, v);
    showStartAndStop(controls, v, *blocks);
    showUpload(controls, v, *builds);
    // Emitted after every helper has filled its part, so receivers do not see a half-written set
    // of controls.
    emit linkControlsChanged(controls);
}

} // namespace studio
