// Robot controls, runtime errors, model time and the toast.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "builds/VexBuild.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/CodeActions.h"
#include "mainwindow/Ev3Link.h"
#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace studio {

void MainWindow::updateConnectionControls()
{
    // The links report their state once they exist; until then the controls
    // keep what construction gave them.
    QueltaConnection *queltaLink = ShellState::deviceLinksController->state().queltaConnection;
    SpikeConnection *spikeLink = ShellState::deviceLinksController->state().spikeConnection;
    if (!connectButton || !startButton || !stopButton || !uploadButton || !queltaLink || !spikeLink
        || !ShellState::deviceLinksController->ev3LinkObject())
        return;
    QWidget *tab = editorTabs ? editorTabs->currentWidget() : nullptr;
    const QString controller =
        run2D().robotProfileForProgram(tab).value(QStringLiteral("controller")).toString(QStringLiteral("EV3"));
    const bool quelta = currentPlatform() == QLatin1String("quelta");
    const bool ev3 = controller == QLatin1String("EV3");
    const bool spike = controller == QLatin1String("SPIKE");
    const bool vex = isVexController(controller);
    const unsigned component = componentForController(controller);
    const bool installed = isComponentInstalled(component, installationDirectory());
    BlocksEditor *queltaBlocks = currentQueltaBlocksEditor();
    BlocksEditor *ev3Blocks = blocks().currentEv3BlocksEditor();
    const QString path = project().editorProgramPath();
    const QString programName = queltaBlocks ? pythonProgramFileName(path) : QFileInfo(path).fileName();
    const bool hasProgram = !programName.isEmpty();
    const QString vexLabel =
        controller == QLatin1String("IQ2") ? vexDeviceLabel(builds().state().vexConnectedDevice) : QString();
    const bool connected = vex     ? !vexLabel.isEmpty()
                           : quelta ? queltaLink->isConnected()
                           : spike  ? spikeLink->isConnected()
                           : ev3    ? ShellState::deviceLinksController->ev3LinkObject()->isConnected()
                                    : false;
    const bool canAct = installed && !isBusy() && !(quelta && queltaLink->isBusy())
                        && !(spike && spikeLink->isBusy());
    const QString deviceLabel = vex     ? vexLabel
                                : quelta ? queltaLink->deviceName()
                                : spike  ? spikeLink->hub().value(QStringLiteral("name")).toString()
                                         : ShellState::deviceLinksController->ev3LinkObject()->connectionLabel();
    const int transport = queltaLink->transport();

    // The connect button and its state dot.
    connectButton->setVisible(hasProgram && currentCodeLanguage() != QLatin1String("ino"));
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
    if (visualEditor)
        visualEditor->setConnectionState(connected, deviceLabel);
    if (auto *tabEditor = qobject_cast<BlocksEditor *>(tab);
        tabEditor && tabEditor != visualEditor && visualProgramKind(tabEditor->document()) == QLatin1String("diagram"))
        tabEditor->setConnectionState(connected, deviceLabel);

    // Start and stop.
    startButton->setEnabled(hasProgram && canAct && (quelta || spike || (ev3 && connected)));
    const QString language = currentCodeLanguage();
    QString startTip = Localization::tr("Запустить программу");
    if (quelta && (language == QLatin1String("c") || language == QLatin1String("cpp"))) {
        const char *debugger = "Запустить C/C++ на T2 через отладчик Python. Для .bin используй F6 и меню контроллера.";
        startTip = controller == QLatin1String("T2") && !blocks().currentDiagramEditor() && !queltaBlocks
                       ? Localization::translate(QString::fromUtf8(debugger))
                       : Localization::tr("Загрузи файл .bin клавишей F6 и запусти его из меню контроллера.");
    }
    startButton->setToolTip(startTip);
    stopButton->setEnabled(canAct && connected && !vex && (!quelta || transport != QueltaConnection::USBStorage));

    // Upload, with its language or slot menu.
    QAction *uploadAction = ShellState::actionRegistry.action(QStringLiteral("code.upload"));
    const bool uploadActionEnabled = uploadAction && uploadAction->isEnabled();
    const QString queltaLanguage = queltaBlocks ? builds().visualUploadLanguage() : QString();
    const QString ev3Language = ev3Blocks ? builds().ev3VisualUploadLanguage() : QString();
    const bool visualUpload =
        (queltaBlocks && queltaBlocks->isReady() && canAct && queltaLanguage != QLatin1String("python"))
        || (ev3Blocks && ev3Blocks->isReady() && canAct
            && (ev3Language != QLatin1String("cpp") || uploadActionEnabled));
    uploadButton->setEnabled(visualUpload || (hasProgram && canAct && uploadActionEnabled));
    QMenu *menu = controller == QLatin1String("IQ2") ? builds().vexUploadSlotsMenu()
                  : ev3Blocks                         ? builds().updateEv3VisualUploadLanguages()
                  : queltaBlocks                      ? builds().updateT2VisualUploadLanguages()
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
        suffix = QStringLiteral(" · ") + EV3VisualCode::languageTitle(ev3Language);
    else if (queltaBlocks)
        suffix = queltaLanguage == QLatin1String("cpp")      ? QStringLiteral(" · C++")
                 : queltaLanguage == QLatin1String("python") ? QStringLiteral(" · Python")
                                                             : QStringLiteral(" · C");
    uploadButton->setToolTip(uploadName + suffix + QStringLiteral(" · F6"));
}

void MainWindow::showProgramUploadedToast()
{
    showToast(Localization::tr("✓  Программа загружена"), QStringLiteral("programUploadedToast"));
}

void MainWindow::showToast(const QString &text, const QString &objectName)
{
    if (!toastLabel) {
        toastLabel = new QLabel(this);
        toastLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        toastTimer = new QTimer(this);
        toastTimer->setSingleShot(true);
        connect(toastTimer, &QTimer::timeout, toastLabel, &QLabel::hide);
    }
    toastLabel->setObjectName(objectName);
    toastLabel->setText(text);
    toastLabel->setStyleSheet(
        isLightTheme()
            ? QStringLiteral("QLabel {background:#e2f5e9; color:#19452e; border:1px solid #82b394; "
                             "border-radius:7px; padding:9px 14px;}")
            : QStringLiteral("QLabel {background:#203e32; color:#daf5e4; border:1px solid #497e60; "
                             "border-radius:7px; padding:9px 14px;}"));
    toastLabel->adjustSize();
    QPoint anchor;
    if (editorTabs && editorTabs->isVisible())
        anchor = editorTabs->mapTo(this, QPoint(editorTabs->width(), 44));
    else
        anchor = QPoint(width(), (menuBar() ? menuBar()->height() : 0) + 46);
    toastLabel->move(std::max(8, anchor.x() - toastLabel->width() - 12), anchor.y());
    toastLabel->show();
    toastLabel->raise();
    toastTimer->start(2000);
}

} // namespace studio
