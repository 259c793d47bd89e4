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

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace studio {

void DeviceLinks::updateConnectionControls()
{
    // The links report their state once they exist; until then the controls
    // keep what construction gave them.
    const ConnectionControls controls = host.connectionControls ? host.connectionControls() : ConnectionControls();
    QPushButton *connectButton = controls.connect;
    QToolButton *startButton = controls.start;
    QToolButton *stopButton = controls.stop;
    QToolButton *uploadButton = controls.upload;
    QueltaConnection *queltaLink = linkState.queltaConnection;
    SpikeConnection *spikeLink = linkState.spikeConnection;
    if (!connectButton || !startButton || !stopButton || !uploadButton || !queltaLink || !spikeLink || !ev3LinkObject())
        return;
    QWidget *tab = host.currentTab();
    const QString controller =
        host.robotProfileForProgram(tab).value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    const bool quelta = host.currentPlatform() == QLatin1String("quelta");
    const bool ev3 = controller == QLatin1String("EV3");
    const bool spike = controller == QLatin1String("SPIKE");
    const bool vex = isVexController(controller);
    const unsigned component = componentForController(controller);
    const bool installed = isComponentInstalled(component, installationDirectory());
    BlocksEditor *queltaBlocks = host.currentQueltaBlocksEditor();
    BlocksEditor *ev3Blocks = host.currentEv3BlocksEditor();
    const QString path = host.editorProgramPath();
    const QString programName = queltaBlocks ? host.pythonProgramFileName(path) : QFileInfo(path).fileName();
    const bool hasProgram = !programName.isEmpty();
    const QString vexLabel = controller == QLatin1String("IQ2") ? host.vexDeviceLabel() : QString();
    const bool connected = vex      ? !vexLabel.isEmpty()
                           : quelta ? queltaLink->isConnected()
                           : spike  ? spikeLink->isConnected()
                           : ev3    ? ev3LinkObject()->isConnected()
                                    : false;
    const bool canAct =
        installed && !host.isBusy() && !(quelta && queltaLink->isBusy()) && !(spike && spikeLink->isBusy());
    const QString deviceLabel = vex      ? vexLabel
                                : quelta ? queltaLink->deviceName()
                                : spike  ? spikeLink->hub().value(QStringLiteral("name")).toString()
                                         : ev3LinkObject()->connectionLabel();
    const int transport = queltaLink->transport();

    // The connect button and its state dot.
    connectButton->setVisible(hasProgram && host.currentCodeLanguage() != ProgramLanguage::Ino);
    connectButton->setEnabled(canAct);
    QString connectText = connected ? deviceLabel : Localization::tr("Подключить");
    if (quelta && connected && transport == QueltaConnection::USBStorage)
        connectText = Localization::tr("Загрузка программы");
    else if (quelta && connected && transport == QueltaConnection::USBSerial)
        connectText = Localization::tr("Отладка по USB");
    connectButton->setText(connectText);
    connectButton->setToolTip(!installed  ? componentInstallHint(component)
                              : connected ? Localization::tr("Робот подключён · ") + deviceLabel
                                          : Localization::tr("Подключить робота"));
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(connected ? QStringLiteral("#49b979") : QStringLiteral("#e77378")));
        painter.drawEllipse(QRectF(2, 2, 8, 8));
    }
    connectButton->setIcon(QIcon(dot));
    connectButton->setProperty("connected", connected);

    // The blocks editors show the same link.
    BlocksEditor *visualEditor = controls.visualEditor;
    if (visualEditor)
        visualEditor->setConnectionState(connected, deviceLabel);
    if (auto *tabEditor = qobject_cast<BlocksEditor *>(tab);
        tabEditor && tabEditor != visualEditor && visualProgramKind(tabEditor->document()) == QLatin1String("diagram"))
        tabEditor->setConnectionState(connected, deviceLabel);

    // Start and stop.
    startButton->setEnabled(hasProgram && canAct && (quelta || spike || (ev3 && connected)));
    const ProgramLanguage language = host.currentCodeLanguage();
    QString startTip = Localization::tr("Запустить программу");
    if (quelta && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp)) {
        const char *debugger = "Запустить C/C++ на T2 через отладчик Python. Для .bin используй F6 и меню контроллера.";
        startTip = controller == QLatin1String("T2") && !host.currentDiagramEditor() && !queltaBlocks
                       ? Localization::translate(QString::fromUtf8(debugger))
                       : Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера.");
    }
    startButton->setToolTip(startTip);
    stopButton->setEnabled(canAct && connected && !vex && (!quelta || transport != QueltaConnection::USBStorage));

    // Upload, with its language or slot menu.
    QAction *uploadAction = controls.uploadAction;
    const bool uploadActionEnabled = uploadAction && uploadAction->isEnabled();
    // Asked only while such an editor is current.
    const ProgramLanguage queltaLanguage = queltaBlocks ? host.visualUploadLanguage() : ProgramLanguage::Python;
    const ProgramLanguage ev3Language = ev3Blocks ? host.ev3VisualUploadLanguage() : ProgramLanguage::Cpp;
    const bool visualUpload =
        (queltaBlocks && queltaBlocks->isReady() && canAct && queltaLanguage != ProgramLanguage::Python)
        || (ev3Blocks && ev3Blocks->isReady() && canAct
            && (ev3Language != ProgramLanguage::Cpp || uploadActionEnabled));
    uploadButton->setEnabled(visualUpload || (hasProgram && canAct && uploadActionEnabled));
    QMenu *menu = controller == QLatin1String("IQ2") ? host.vexUploadSlotsMenu()
                  : ev3Blocks                        ? host.updateEv3VisualUploadLanguages()
                  : queltaBlocks                     ? host.updateT2VisualUploadLanguages()
                                                     : nullptr;
    if (uploadButton->menu() != menu)
        uploadButton->setMenu(menu);
    uploadButton->setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    uploadButton->setFixedWidth(menu ? 56 : 42);
    const QString uploadName = controller == QLatin1String("IQ1") ? Localization::tr("Экспорт в VEXcode IQ")
                               : hasProgram ? Localization::tr("Загрузить «%1»").arg(programName)
                                            : Localization::tr("Загрузить на робота");
    uploadButton->setAccessibleName(uploadName);
    QString suffix;
    if (ev3Blocks)
        suffix = QStringLiteral(" · ") + EV3VisualCode::languageTitle(programLanguageKey(ev3Language));
    else if (queltaBlocks)
        suffix = queltaLanguage == ProgramLanguage::Cpp      ? QStringLiteral(" · C++")
                 : queltaLanguage == ProgramLanguage::Python ? QStringLiteral(" · Python")
                                                             : QStringLiteral(" · C");
    uploadButton->setToolTip(uploadName + suffix + QStringLiteral(" · F6"));
}

} // namespace studio
