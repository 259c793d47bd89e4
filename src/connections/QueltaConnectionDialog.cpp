/*
 * Turns a user's choice of transport and device into a live controller link, and routes a program
 * send over it. The dialog has two pages: picking a method starts a scan, the scan's signal fills
 * the device list, and a connect that finishes well closes the dialog with acceptance. The free
 * functions around it decide whether a dialog is needed at all, then hand the send over or drop
 * it. The pending request and the open flag are references to the caller's state, so clearing them
 * here is seen by the caller. The connection works through signals, so flags and page are set
 * before each call into it.
 */
#include "connections/QueltaConnectionDialog.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace studio {

namespace {

// Each row of the device picker keeps its address and volume id as item data, so restoring a
// selection and connecting never depend on the translated label.
constexpr int AddressRole = Qt::UserRole;
constexpr int VolumeRole = Qt::UserRole + 1;

QString busyText()
{
    return Localization::tr("Дождись завершения текущей команды QUELTA.");
}

QString transportName(QueltaConnection::Transport transport)
{
    switch (transport) {
    case QueltaConnection::USBStorage: return Localization::tr("Загрузка программы");
    case QueltaConnection::Bluetooth: return Localization::tr("Bluetooth");
    case QueltaConnection::USBSerial: break;
    }
    return Localization::tr("Отладка по USB");
}

QPushButton *methodButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(76);
    return button;
}

} // namespace

QString QueltaSendRequest::uploadFileName() const
{
    // With an empty fileName and the path "/work/demo.py" this gives "demo.py"; a non-empty
    // fileName wins even if the path ends differently.
    return fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
}

// The request is copied, so the dialog keeps its own view even if the caller's pending request
// changes while it is open. The connection is only borrowed and must outlive the dialog. The
// stacked widget has to exist before the page builders run because they use it as parent, and
// updateButtons() comes last because it touches widgets made by buildDevicesPage().
QueltaConnectionDialog::QueltaConnectionDialog(QueltaConnection *connection, const QueltaSendRequest &request,
                                               QWidget *parent)
    : QDialog(parent)
    , connection(connection)
    , request(request)
    , uploadMode(request.isPending() && !request.play)
{
    setObjectName(QStringLiteral("qlConnectionDialog"));
    setMinimumWidth(460);
    setWindowTitle(uploadMode ? Localization::tr("Загрузка программы") : Localization::tr("Подключение к роботу"));
    auto *layout = new QVBoxLayout(this);
    if (uploadMode)
        layout->addWidget(buildUploadSource());
    pages = new QStackedWidget(this);
    layout->addWidget(pages);
    pages->addWidget(buildMethodsPage());
    pages->addWidget(buildDevicesPage());
    watchConnection();
    pages->setCurrentIndex(0);
    updateButtons();
}

QLabel *QueltaConnectionDialog::buildUploadSource()
{
    auto *source = new QLabel(Localization::tr("Файл для загрузки: %1").arg(request.uploadFileName()), this);
    source->setObjectName(QStringLiteral("qlUploadSource"));
    // Plain text keeps QLabel from reading markup characters in a file name as rich text.
    source->setTextFormat(Qt::PlainText);
    source->setWordWrap(true);
    if (QFileInfo(request.path).isAbsolute())
        source->setToolTip(QDir::toNativeSeparators(request.path));
    return source;
}

QWidget *QueltaConnectionDialog::buildMethodsPage()
{
    auto *methods = new QWidget(pages);
    auto *methodsLayout = new QVBoxLayout(methods);
    methodsLayout->addWidget(new QLabel(Localization::tr("Выбери способ подключения"), methods));
    auto *row = new QHBoxLayout;
    auto *storage = methodButton(QStringLiteral("qlStorageMethod"), Localization::tr("Загрузка программы"), methods);
    auto *debug = methodButton(QStringLiteral("qlDebugMethod"), Localization::tr("Отладка по USB"), methods);
    auto *bluetooth = methodButton(QStringLiteral("qlBluetoothMethod"), Localization::tr("Bluetooth"), methods);
    // A play request hides the disk method and an upload hides USB debugging, matching what
    // linkTakesRequest() accepts. Bluetooth serves both, and with no request all three buttons are
    // shown.
    storage->setVisible(!(request.isPending() && request.play));
    debug->setVisible(!uploadMode);
    for (QPushButton *button : {storage, debug, bluetooth})
        row->addWidget(button);
    methodsLayout->addLayout(row);
    connect(storage, &QPushButton::clicked, this, [this] { startScan(QueltaConnection::USBStorage, false); });
    connect(debug, &QPushButton::clicked, this, [this] { startScan(QueltaConnection::USBSerial, false); });
    connect(bluetooth, &QPushButton::clicked, this, [this] { startScan(QueltaConnection::Bluetooth, false); });
    return methods;
}

QWidget *QueltaConnectionDialog::buildDevicesPage()
{
    auto *list = new QWidget(pages);
    auto *listLayout = new QVBoxLayout(list);
    auto *top = new QHBoxLayout;
    backButton = new QPushButton(Localization::tr("← Способы подключения"), list);
    backButton->setObjectName(QStringLiteral("qlConnectionMethods"));
    rescanButton = new QPushButton(Localization::tr("Найти снова"), list);
    rescanButton->setObjectName(QStringLiteral("qlScanDevices"));
    top->addWidget(backButton);
    top->addStretch(1);
    top->addWidget(rescanButton);
    listLayout->addLayout(top);
    status = new QLabel(list);
    status->setObjectName(QStringLiteral("qlDiscoveryStatus"));
    status->setWordWrap(true);
    listLayout->addWidget(status);
    devices = new QComboBox(list);
    devices->setObjectName(QStringLiteral("qlDevicePicker"));
    listLayout->addWidget(devices);
    connectButton = new QPushButton(list);
    connectButton->setObjectName(QStringLiteral("connectQlDevice"));
    listLayout->addWidget(connectButton);
    connect(rescanButton, &QPushButton::clicked, this, [this] { startScan(mode, true); });
    // This button stays enabled during a scan but not during a connect, so only the scanning flag
    // needs resetting. Results that arrive after the return to the methods page are dropped by
    // showDevices().
    connect(backButton, &QPushButton::clicked, this, [this] {
        connection->cancelConnect();
        scanning = false;
        showMethods();
    });
    connect(connectButton, &QPushButton::clicked, this, [this] { connectChosen(); });
    connect(devices, &QComboBox::currentIndexChanged, this, [this] { updateButtons(); });
    return list;
}

void QueltaConnectionDialog::watchConnection()
{
    connect(connection, &QueltaConnection::devicesFound, this,
            [this](const QJsonArray &found, QueltaConnection::Transport transport) { showDevices(found, transport); });
    // An error ends a scan or a connect alike. Both flags are cleared so that the buttons come
    // back and the user can retry from the same page.
    connect(connection, &QueltaConnection::errorOccurred, this, [this](const QString &text) {
        connecting = false;
        scanning = false;
        status->setText(text);
        updateButtons();
    });
    connect(connection, &QueltaConnection::pairingRequired, this,
            [this](const QString &message) { status->setText(message); });
    // The finished action must be the one this dialog started: "connect_storage" for a disk,
    // "connect" for serial and Bluetooth. Without the connecting flag, the end of some other
    // operation on the shared connection could close the dialog. An unsuccessful finish changes
    // nothing here; the error handler above is what re-enables the page.
    connect(connection, &QueltaConnection::operationFinished, this, [this](const QString &action, bool success) {
        const QString expected =
            mode == QueltaConnection::USBStorage ? QStringLiteral("connect_storage") : QStringLiteral("connect");
        if (connecting && success && action == expected && connection->isConnected())
            accept();
    });
}

QueltaConnectionDialog::~QueltaConnectionDialog()
{
    // Qt would drop these connections by itself only in the QObject base destructor, when this
    // class's members are already gone. Cutting them first keeps a late signal from running a
    // lambda on a half-destroyed dialog.
    disconnect(connection, nullptr, this, nullptr);
}

bool QueltaConnectionDialog::devicesShown() const
{
    // Page 0 is the methods page and page 1 the device list, as fixed by the order of the
    // addWidget() calls in the constructor.
    return pages->currentIndex() == 1;
}

void QueltaConnectionDialog::showMethods()
{
    pages->setCurrentIndex(0);
    updateButtons();
}

void QueltaConnectionDialog::updateButtons()
{
    // All enabled states are derived from the two flags and the picker, so call this after
    // changing any of them. For example, during a rescan with two rows still listed only the back
    // button works; during a connect none of these controls do.
    const bool idle = !scanning && !connecting;
    backButton->setEnabled(!connecting);
    rescanButton->setEnabled(idle);
    devices->setEnabled(idle && devices->count() > 0);
    connectButton->setEnabled(idle && devices->currentIndex() >= 0);
    switch (mode) {
    case QueltaConnection::USBSerial: connectButton->setText(Localization::tr("Отладка по USB")); break;
    case QueltaConnection::Bluetooth: connectButton->setText(Localization::tr("Подключить по Bluetooth")); break;
    case QueltaConnection::USBStorage:
        connectButton->setText(uploadMode ? Localization::tr("Загрузить на выбранный диск")
                                          : Localization::tr("Подключить выбранный диск"));
        break;
    }
}

void QueltaConnectionDialog::startScan(QueltaConnection::Transport transport, bool refresh)
{
    // The old rows go when the transport changes or the user comes from the methods page. A
    // repeated scan on the same page keeps them, because showDevices() reads the current row to
    // restore the selection.
    if (transport != mode || !devicesShown())
        devices->clear();
    // Mode, flag and page are all set before scan() is called, since showDevices() rejects results
    // that don't match the current mode and page, even if they are delivered from inside that
    // call.
    mode = transport;
    scanning = true;
    pages->setCurrentIndex(1);
    switch (transport) {
    case QueltaConnection::Bluetooth: status->setText(Localization::tr("Ищем роботов по Bluetooth…")); break;
    case QueltaConnection::USBStorage: status->setText(Localization::tr("Ищем USB-диски роботов…")); break;
    case QueltaConnection::USBSerial: status->setText(Localization::tr("Ищем COM-порты для отладки по USB…")); break;
    }
    updateButtons();
    connection->scan(transport, refresh);
}

void QueltaConnectionDialog::showDevices(const QJsonArray &found, QueltaConnection::Transport transport)
{
    // Late results are ignored if they belong to another transport, if the user has gone back to
    // the methods, or if a connect is running, where rebuilding the list would change the row
    // being connected.
    if (transport != mode || !devicesShown() || connecting)
        return;
    // The selection must be read before clear() below, which wipes the item data along with the
    // rows.
    const QString rememberedAddress = devices->currentData(AddressRole).toString();
    const QString rememberedVolume = devices->currentData(VolumeRole).toString();
    {
        // Clearing and filling the picker moves its current index; with signals blocked,
        // updateButtons() does not run on a half-built list. It is called once at the end instead.
        const QSignalBlocker blocker(devices);
        devices->clear();
        for (const QJsonValue &value : found) {
            const QJsonObject device = value.toObject();
            if (!QueltaConnection::isSupportedModel(device))
                continue;
            QString address;
            // The first non-empty key wins, in this order: an empty "address" with "port" set to
            // "COM5" gives "COM5". A device left with a blank address gets no row, as there would
            // be nothing to connect to.
            for (const char *key : {"address", "port", "path"}) {
                address = device.value(QLatin1String(key)).toString();
                if (!address.isEmpty())
                    break;
            }
            if (address.trimmed().isEmpty())
                continue;
            const QString name = device.value(QStringLiteral("name")).toString();
            QString text = name.isEmpty() ? address : name;
            const QString controller = device.value(QStringLiteral("controller")).toString();
            if (mode == QueltaConnection::USBStorage) {
                // A disk is hidden from an upload only if both the program's controller and the
                // disk's are recognised and they differ. If either is unrecognised the disk stays
                // listed, and the choice is left to the user.
                if (uploadMode && isQlController(controllerOf(request.controller))
                    && isQlController(controllerOf(controller))
                    && controllerOf(request.controller) != controllerOf(controller))
                    continue;
            } else if (mode == QueltaConnection::USBSerial) {
                // The port address stays in the label in all three cases, so two controllers of
                // the same model can still be told apart.
                if (isQlController(controllerOf(controller)))
                    text = QStringLiteral("QUELTA ") + controller + QStringLiteral(" · ") + address;
                else if (device.value(QStringLiteral("identifying")).toBool())
                    text = address + Localization::tr(" · определяем модель…");
                else
                    text = address + Localization::tr(" · модель не определена");
            }
            devices->addItem(text);
            const int index = devices->count() - 1;
            devices->setItemData(index, address, AddressRole);
            devices->setItemData(index, device.value(QStringLiteral("volumeId")).toString(), VolumeRole);
        }
        int chosen = -1;
        if (!rememberedAddress.isEmpty())
            chosen = devices->findData(rememberedAddress, AddressRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A disk is never swapped silently. If the remembered address now carries another volume
        // id, or has vanished, nothing is selected, even when one other disk is left. A lone disk
        // is preselected only if no row was selected before. For serial and Bluetooth, a lost
        // selection simply falls back to the first row.
        if (mode == QueltaConnection::USBStorage) {
            if (chosen >= 0 && devices->itemData(chosen, VolumeRole).toString() != rememberedVolume)
                chosen = -1;
            if (rememberedAddress.isEmpty() && devices->count() == 1)
                chosen = 0;
        } else if (chosen < 0 && devices->count() > 0) {
            chosen = 0;
        }
        // QComboBox makes the first added item current by itself, so -1 has to be set explicitly
        // to leave the choice open.
        devices->setCurrentIndex(chosen);
    }
    scanning = false;
    const bool any = devices->count() > 0;
    if (mode == QueltaConnection::USBStorage)
        status->setText(any ? Localization::tr("Выбери USB-диск контроллера.")
                            : Localization::tr("USB-диск контроллера не найден. Подключи его и повтори поиск."));
    else
        status->setText(any ? Localization::tr("Выбери робота")
                            : Localization::tr("Роботы не найдены. Проверь подключение и повтори поиск."));
    updateButtons();
}

void QueltaConnectionDialog::connectChosen()
{
    const QString address = devices->currentData(AddressRole).toString();
    const QString volume = devices->currentData(VolumeRole).toString();
    // With no current row the data is an invalid variant, which converts to an empty string and
    // ends here.
    if (address.isEmpty())
        return;
    // Set before the call below, because operationFinished is only honoured while this flag is
    // true.
    connecting = true;
    status->setText(mode == QueltaConnection::USBStorage ? Localization::tr("Выбираем USB-диск…")
                                                         : Localization::tr("Подключаем робота…"));
    updateButtons();
    // All three transports go through this one call, with mode telling them apart. The volume is
    // empty for devices that reported no volume id.
    connection->connectStorage(mode, address, QString(), volume);
}

namespace {

void hostStatus(const QueltaDialogHost &host, const QString &text, int ms)
{
    // The host's callbacks are optional, and calling an empty std::function would throw.
    if (host.status)
        host.status(text, ms);
}

// Whether the open link can take the pending request as it is.
bool linkTakesRequest(QueltaConnection &connection, const QueltaSendRequest &pending)
{
    // Meaningful only for a request that is pending, which the caller checks first. Bluetooth
    // takes both kinds, a disk takes uploads while its root folder still exists, and serial takes
    // play requests. An upload with a serial link open therefore gives false and leads on to the
    // dialog.
    const bool uploadMode = !pending.play;
    const QueltaConnection::Transport transport = connection.transport();
    return connection.isConnected()
           && (transport == QueltaConnection::Bluetooth
               || (uploadMode && transport == QueltaConnection::USBStorage
                   && QFileInfo(connection.storageRoot()).isDir())
               || (pending.play && transport == QueltaConnection::USBSerial));
}

// A T3 that lost its Bluetooth link for a play request is reconnected once;
// true while that runs.
bool reconnectForPlay(QueltaConnection &connection, QueltaSendRequest &pending, const QueltaDialogHost &host)
{
    if (!(pending.connectAction.isEmpty() && pending.play && connection.transport() == QueltaConnection::Bluetooth
          && controllerOf(pending.controller) == Controller::T3))
        return false;
    // The mark limits this to one attempt: while it is set, another call returns false and goes on
    // to the dialog. If the reconnect can't be started the mark is removed again, and the caller
    // opens the dialog at once.
    pending.connectAction = QStringLiteral("reconnect");
    if (connection.reconnect(pending.controller)) {
        hostStatus(host, Localization::tr("Восстанавливаем подключение по Bluetooth…"), 3000);
        return true;
    }
    pending.connectAction.clear();
    return false;
}

// The box for a connected controller: true when the user asks for the
// connection methods; a disconnect or firmware check is done here.
bool askConnectedController(QWidget *parent, QueltaConnection &connection, const QueltaDialogHost &host)
{
    const QueltaConnection::Transport transport = connection.transport();
    Prompts::Request box;
    box.kind = Prompts::Kind::Choice;
    box.icon = Prompts::Icon::Information;
    box.title = QStringLiteral("QUELTA");
    box.text = transportName(transport) + QStringLiteral(" · ") + connection.deviceName();
    box.choices = QStringList{Localization::tr("Способы подключения…"), Localization::tr("Отключить")};
    // The prompt interface has no disabled buttons: the firmware button
    // is left out where it could not act.
    const bool firmware =
        host.checkFirmware && host.firmwareComponentInstalled && transport == QueltaConnection::USBSerial;
    // The index is taken before the button is appended. With it, the choices are 0 methods, 1
    // disconnect, 2 firmware, 3 close; without it, 2 is close. The value -2 matches neither a
    // button nor the -1 used when there is no prompt interface.
    const int firmwareIndex = firmware ? int(box.choices.size()) : -2;
    if (firmware)
        box.choices << Localization::tr("Обновление прошивки…");
    box.choices << Localization::tr("Закрыть");
    const int answer = host.prompts ? host.prompts->choose(parent, box) : -1;
    if (answer == 1) {
        connection.disconnectDevice();
        return false;
    }
    if (answer == firmwareIndex) {
        host.checkFirmware();
        return false;
    }
    return answer == 0;
}

// Holds the open flag for as long as the dialog runs.
struct OpenFlag
{
    // Clearing in the destructor covers each way out of the scope, exceptions included. The flag
    // is a reference and must outlive this object.
    bool &flag;
    explicit OpenFlag(bool &f)
        : flag(f)
    {
        flag = true;
    }
    ~OpenFlag() { flag = false; }
};

} // namespace

void showQueltaConnectionDialog(QWidget *parent, QueltaConnection &connection, QueltaSendRequest &pending,
                                bool &dialogOpen, const QueltaDialogHost &host)
{
    if (dialogOpen)
        return;
    // The pending request is left untouched here, so being busy does not lose it.
    if (connection.isBusy()) {
        hostStatus(host, busyText(), 4000);
        return;
    }
    const bool hasPending = pending.isPending();
    const bool uploadMode = hasPending && !pending.play;
    const bool open = connection.isConnected();
    const bool btConnected = open && connection.transport() == QueltaConnection::Bluetooth;
    // The cheapest route is tried first: deliver over the open link, then restore Bluetooth, and
    // only then ask the user. The connected-controller box appears only when there is nothing to
    // send.
    if (hasPending && linkTakesRequest(connection, pending)) {
        if (host.deliver)
            host.deliver();
        return;
    }
    if (hasPending && reconnectForPlay(connection, pending, host))
        return;
    bool fromBox = false;
    if (!hasPending && open) {
        if (!askConnectedController(parent, connection, host))
            return;
        fromBox = true;
    }

    // Declared before the dialog, so it is destroyed after it: the flag remains set until the
    // dialog is gone, and also during the delivery below.
    OpenFlag openFlag(dialogOpen);
    QueltaConnectionDialog dialog(&connection, pending, parent);
    // An upload skips the methods page and searches for disks right away; the back button still
    // leads to the other method.
    if (!fromBox && uploadMode && !btConnected)
        dialog.startScan(QueltaConnection::USBStorage, false);
    else
        dialog.showMethods();
    if (dialog.exec() != QDialog::Accepted) {
        // Closing the dialog abandons a connect in progress and discards the request, so a send
        // the user gave up is not delivered over a later link.
        connection.cancelConnect();
        if (hasPending)
            pending = QueltaSendRequest();
        return;
    }
    if (hasPending && host.deliver)
        host.deliver();
}

void deliverQueltaRequest(QueltaConnection &connection, QueltaSendRequest &pending, const QueltaSendReport &report)
{
    const auto showStatus = [&report](const QString &text, int ms) {
        if (report.status)
            report.status(text, ms);
    };
    // The request is taken out before any check, so it is used up whatever the outcome, and a
    // refused send must be started again by the user. It also means that a later Stop reaches the
    // running program instead of cancelling a request already sent.
    const QueltaSendRequest request = pending;
    pending = QueltaSendRequest();
    if (!request.isPending())
        return;
    if (!connection.isConnected()) {
        showStatus(Localization::tr("Контроллер отключился. Повтори отправку программы."), 9000);
        return;
    }
    const QString model = connection.controllerModel();
    // The models are compared as exact text, and only if the controller reports one and the
    // request names a recognised one. Otherwise the send goes ahead unchecked.
    if (!model.isEmpty() && isQlController(controllerOf(request.controller)) && model != request.controller) {
        showStatus(Localization::tr("Подключи контроллер %1 для этой программы.").arg(request.controller), 9000);
        return;
    }
    const QString fileName = request.uploadFileName();
    // This particular script needs a T2 on a live link, so a disk connection is refused as well.
    // The test uses the request's own fileName, not the name derived from the path.
    if (request.play && request.fileName == QLatin1String("T2Play.py")
        && (controllerOf(model) != Controller::T2 || connection.transport() == QueltaConnection::USBStorage)) {
        const QString text = Localization::tr("Для отладки подключи T2 по USB COM или Bluetooth.");
        if (report.output)
            report.output(text);
        showStatus(text, 9000);
        return;
    }
    // The order matters: a binary image is uploaded even if play is set. Source text is run for a
    // play request, and otherwise stored as a file over disk or Bluetooth; a serial link gets only
    // the hint to choose another method.
    if (!request.image.isEmpty()) {
        connection.uploadBinary(fileName, request.image, request.controller);
    } else if (request.play) {
        connection.runPythonProgram(fileName, request.source);
    } else if (connection.transport() == QueltaConnection::USBStorage
               || connection.transport() == QueltaConnection::Bluetooth) {
        connection.uploadPythonFile(fileName, request.source);
    } else {
        showStatus(Localization::tr("Для отправки файла выбери «Загрузка программы»."), 9000);
    }
}

bool stopQueltaRequest(QueltaConnection &connection, QueltaSendRequest &pending, const QueltaSendReport &report)
{
    // Only a play request that is still waiting is cancelled here. A waiting upload stays pending,
    // and the stop goes to the controller.
    if (pending.isPending() && pending.play) {
        pending = QueltaSendRequest();
        connection.cancelConnect();
        if (report.status)
            report.status(Localization::tr("Запуск программы отменён."), 4000);
        return true;
    }
    connection.stopProgram();
    return false;
}

} // namespace studio
