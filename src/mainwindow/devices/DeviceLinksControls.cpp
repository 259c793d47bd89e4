// The link controls of the code tool bar: Connect with its state dot, Start,
// Stop and Upload with its language or slot menu, for the program on show.
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "mainwindow/Ev3Link.h"
#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace studio {

namespace {

// What the link controls show for the program on show, read once per update.
struct LinkView
{
    QWidget *tab = nullptr;
    QString controllerKey;                // as the robot record keeps it ("EV3" when none)
    std::optional<Controller> controller; // the key read
    bool quelta = false;
    bool ev3 = false;
    bool spike = false;
    bool vex = false;
    unsigned component = 0;
    bool installed = false;
    BlocksEditor *queltaBlocks = nullptr;
    BlocksEditor *ev3Blocks = nullptr;
    QString programName;
    bool hasProgram = false;
    bool connected = false;
    bool canAct = false;
    QString deviceLabel;
    int transport = 0;
};

// The connect button and its state dot.
void updateConnectButton(QPushButton *connectButton, const LinkView &v, FieldRunning &field)
{
    connectButton->setVisible(v.hasProgram && field.currentCodeLanguage() != ProgramLanguage::Ino);
    connectButton->setEnabled(v.canAct);
    QString connectText = v.connected ? v.deviceLabel : Localization::tr("Подключить");
    if (v.quelta && v.connected && v.transport == QueltaConnection::USBStorage)
        connectText = Localization::tr("Загрузка программы");
    else if (v.quelta && v.connected && v.transport == QueltaConnection::USBSerial)
        connectText = Localization::tr("Отладка по USB");
    connectButton->setText(connectText);
    connectButton->setToolTip(!v.installed  ? componentInstallHint(v.component)
                              : v.connected ? Localization::tr("Робот подключён · ") + v.deviceLabel
                                            : Localization::tr("Подключить робота"));
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(v.connected ? QStringLiteral("#49b979") : QStringLiteral("#e77378")));
        painter.drawEllipse(QRectF(2, 2, 8, 8));
    }
    connectButton->setIcon(QIcon(dot));
    connectButton->setProperty("connected", v.connected);
}

// The blocks editors show the same link.
void showLinkInBlocksEditors(BlocksEditor *visualEditor, const LinkView &v)
{
    if (visualEditor)
        visualEditor->setConnectionState(v.connected, v.deviceLabel);
    if (auto *tabEditor = qobject_cast<BlocksEditor *>(v.tab);
        tabEditor && tabEditor != visualEditor && visualKindOf(tabEditor->document()) == VisualKind::Diagram)
        tabEditor->setConnectionState(v.connected, v.deviceLabel);
}

void updateStartAndStop(const ConnectionControls &controls, const LinkView &v, FieldRunning &field,
                        BlocksEditing &blocks)
{
    controls.start->setEnabled(v.hasProgram && v.canAct && (v.quelta || v.spike || (v.ev3 && v.connected)));
    const ProgramLanguage language = field.currentCodeLanguage();
    QString startTip = Localization::tr("Запустить программу");
    if (v.quelta && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp)) {
        const char *debugger = "Запустить C/C++ на T2 через отладчик Python. Для .bin используй F6 и меню контроллера.";
        startTip = v.controller == Controller::T2 && !blocks.currentDiagramEditor() && !v.queltaBlocks
                       ? Localization::translate(QString::fromUtf8(debugger))
                       : Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера.");
    }
    controls.start->setToolTip(startTip);
    controls.stop->setEnabled(v.canAct && v.connected && !v.vex
                              && (!v.quelta || v.transport != QueltaConnection::USBStorage));
}

// Upload, with its language or slot menu.
void updateUploadButton(const ConnectionControls &controls, const LinkView &v, ProgramBuilding &builds)
{
    QToolButton *uploadButton = controls.upload;
    QAction *uploadAction = controls.uploadAction;
    const bool uploadActionEnabled = uploadAction && uploadAction->isEnabled();
    // Asked only while such an editor is current.
    const ProgramLanguage queltaLanguage = v.queltaBlocks ? builds.visualUploadLanguage() : ProgramLanguage::Python;
    const ProgramLanguage ev3Language = v.ev3Blocks ? builds.ev3VisualUploadLanguage() : ProgramLanguage::Cpp;
    const bool visualUpload =
        (v.queltaBlocks && v.queltaBlocks->isReady() && v.canAct && queltaLanguage != ProgramLanguage::Python)
        || (v.ev3Blocks && v.ev3Blocks->isReady() && v.canAct
            && (ev3Language != ProgramLanguage::Cpp || uploadActionEnabled));
    uploadButton->setEnabled(visualUpload || (v.hasProgram && v.canAct && uploadActionEnabled));
    QMenu *menu = v.controller == Controller::Iq2 ? builds.vexUploadSlotsMenu()
                  : v.ev3Blocks                   ? builds.updateEv3VisualUploadLanguages()
                  : v.queltaBlocks                ? builds.updateT2VisualUploadLanguages()
                                                  : nullptr;
    if (uploadButton->menu() != menu)
        uploadButton->setMenu(menu);
    uploadButton->setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    uploadButton->setFixedWidth(menu ? 56 : 42);
    const QString uploadName = v.controller == Controller::Iq1 ? Localization::tr("Экспорт в VEXcode IQ")
                               : v.hasProgram ? Localization::tr("Загрузить «%1»").arg(v.programName)
                                              : Localization::tr("Загрузить на робота");
    uploadButton->setAccessibleName(uploadName);
    QString suffix;
    if (v.ev3Blocks)
        suffix = QStringLiteral(" · ") + EV3VisualCode::languageTitle(programLanguageKey(ev3Language));
    else if (v.queltaBlocks)
        suffix = queltaLanguage == ProgramLanguage::Cpp      ? QStringLiteral(" · C++")
                 : queltaLanguage == ProgramLanguage::Python ? QStringLiteral(" · Python")
                                                             : QStringLiteral(" · C");
    uploadButton->setToolTip(uploadName + suffix + QStringLiteral(" · F6"));
}

} // namespace

void DeviceLinks::updateConnectionControls()
{
    // The links report their state once they exist; until then the controls
    // keep what construction gave them.
    const ConnectionControls controls = window.connectionControls();
    QueltaConnection *queltaLink = linkState.queltaConnection;
    SpikeConnection *spikeLink = linkState.spikeConnection;
    if (!controls.connect || !controls.start || !controls.stop || !controls.upload || !queltaLink || !spikeLink
        || !ev3LinkObject())
        return;
    LinkView v;
    v.tab = currentTab();
    v.controllerKey =
        field.robotProfileForProgram(v.tab).value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    v.controller = controllerOf(v.controllerKey);
    v.quelta = field.currentPlatform() == RobotPlatform::Quelta;
    v.ev3 = v.controller == Controller::Ev3;
    v.spike = v.controller == Controller::Spike;
    v.vex = v.controller && controllerTraits(*v.controller).platform == RobotPlatform::Vex;
    v.component = componentForController(v.controllerKey);
    v.installed = isComponentInstalled(v.component, installationDirectory());
    v.queltaBlocks = field.currentQueltaBlocksEditor();
    v.ev3Blocks = blocks->currentEv3BlocksEditor();
    const QString path = shown.editorProgramPath();
    v.programName = v.queltaBlocks ? field.pythonProgramFileName(path) : QFileInfo(path).fileName();
    v.hasProgram = !v.programName.isEmpty();
    const QString vexLabel = v.controller == Controller::Iq2 ? builds->vexDeviceLabel() : QString();
    v.connected = v.vex      ? !vexLabel.isEmpty()
                  : v.quelta ? queltaLink->isConnected()
                  : v.spike  ? spikeLink->isConnected()
                  : v.ev3    ? ev3LinkObject()->isConnected()
                             : false;
    v.canAct =
        v.installed && !window.isBusy() && !(v.quelta && queltaLink->isBusy()) && !(v.spike && spikeLink->isBusy());
    v.deviceLabel = v.vex      ? vexLabel
                    : v.quelta ? queltaLink->deviceName()
                    : v.spike  ? spikeLink->hub().value(QStringLiteral("name")).toString()
                               : ev3LinkObject()->connectionLabel();
    v.transport = queltaLink->transport();

    updateConnectButton(controls.connect, v, field);
    showLinkInBlocksEditors(controls.visualEditor, v);
    updateStartAndStop(controls, v, field, *blocks);
    updateUploadButton(controls, v, *builds);
}

} // namespace studio
