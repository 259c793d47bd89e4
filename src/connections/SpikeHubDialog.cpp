/*
 * Lets the user find, connect and set up a SPIKE hub, and starts programs on the connected one.
 * The dialog only sends requests to SpikeConnection; its changed, devicesFound and finished
 * signals bring the results back, and refreshControls derives the state of the controls from the
 * connection. showSpikeHubDialog runs the dialog and stores the accepted transport and program
 * slot in QSettings. startSpikeProgram later reads that slot, checks the program's settings
 * against the hub and sends the program, and spikeResultText turns the outcome into a message.
 */
#include "connections/SpikeHubDialog.h"

#include "connections/SpikeConnection.h"
#include "core/Localization.h"
#include "robotconfig/ScrollSafeSpinBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace studio {

namespace {

const QString kTransportKey = QStringLiteral("spike/transport");
const QString kSlotKey = QStringLiteral("spike/primeSlot");

// An empty hub object, as held without a connection, gives false.
bool isLego(const QJsonObject &hub)
{
    return hub.value(QStringLiteral("firmware")).toString() == QLatin1String("lego");
}

} // namespace

// A hub with the model "prime", the firmware "lego" and no product name gives "SPIKE prime ·
// LEGO". Firmware other than "pybricks" is shown as LEGO here, while isLego needs the exact value.
QString spikeHubDescription(const QJsonObject &hub)
{
    QString name = hub.value(QStringLiteral("productName")).toString();
    if (name.isEmpty())
        name = QStringLiteral("SPIKE %1").arg(hub.value(QStringLiteral("model")).toString());
    const bool pybricks = hub.value(QStringLiteral("firmware")).toString() == QLatin1String("pybricks");
    return QStringLiteral("%1 · %2").arg(name, pybricks ? QStringLiteral("Pybricks") : QStringLiteral("LEGO"));
}

SpikeHubDialog::SpikeHubDialog(SpikeConnection *connection, QWidget *parent)
    : QDialog(parent)
    , connection(connection)
{
    setObjectName(QStringLiteral("spikeConnectionDialog"));
    setWindowTitle(Localization::tr("Подключение SPIKE"));
    setMinimumWidth(440);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    transportBox = new QComboBox(this);
    transportBox->setObjectName(QStringLiteral("spikeConnectionTransport"));
    transportBox->addItem(QStringLiteral("Bluetooth"), QStringLiteral("ble"));
    transportBox->addItem(QStringLiteral("USB"), QStringLiteral("usb"));
    form->addRow(Localization::tr("Способ подключения"), transportBox);
    layout->addLayout(form);
    hint = new QLabel(this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("spikeDevicePicker"));
    layout->addWidget(picker);
    information = new QLabel(this);
    information->setTextFormat(Qt::PlainText);
    information->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    information->setWordWrap(true);
    layout->addWidget(information);
    auto *slotForm = new QFormLayout;
    slotBox = new ScrollSafeSpinBox<QSpinBox>(this);
    slotBox->setObjectName(QStringLiteral("spikeProgramSlot"));
    slotBox->setRange(0, 19);
    slotLabel = new QLabel(Localization::tr("Номер программы на хабе"), this);
    slotForm->addRow(slotLabel, slotBox);
    layout->addLayout(slotForm);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    scanButton = buttons->addButton(Localization::tr("Найти хабы"), QDialogButtonBox::ActionRole);
    disconnectButton = buttons->addButton(Localization::tr("Отключить"), QDialogButtonBox::ActionRole);
    connectButton = buttons->addButton(Localization::tr("Подключить"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);

    // A connected hub decides the transport shown; otherwise the last accepted one is used, with
    // Bluetooth as the default.
    const QString start = connection->isConnected()
                              ? connection->hub().value(QStringLiteral("transport")).toString()
                              : QSettings().value(kTransportKey, QStringLiteral("ble")).toString();
    // Set before the box's signal is connected, since a change of index would otherwise start a
    // scan from the constructor.
    transportBox->setCurrentIndex(start == QLatin1String("usb") ? 1 : 0);
    slotBox->setValue(QSettings().value(kSlotKey, 0).toInt());

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(scanButton, &QPushButton::clicked, this, [this] { scan(); });
    connect(transportBox, &QComboBox::currentIndexChanged, this, [this] {
        refreshHint();
        scan();
    });
    connect(disconnectButton, &QPushButton::clicked, this,
            [this] { this->connection->send(QStringLiteral("disconnect"), {}); });
    // The button box's accepted signal is not connected, so a click on this button closes the
    // dialog only when connectHub calls accept().
    connect(connectButton, &QPushButton::clicked, this, [this] { connectHub(); });
    connect(picker, &QComboBox::currentIndexChanged, this, [this] { refreshControls(); });
    connect(connection, &SpikeConnection::changed, this, [this] { refreshControls(); });
    connect(connection, &SpikeConnection::devicesFound, this,
            [this](const QJsonArray &devices) { fillPicker(devices); });
    // A cancelled request arrives with an empty error and leaves the text alone. After a
    // successful connection refreshControls fills in the hub's description.
    connect(connection, &SpikeConnection::finished, this,
            [this](const QString &action, const QString &error, const QJsonObject &) {
                if (!error.isEmpty())
                    information->setText(Localization::translate(error));
                else if (action == QLatin1String("disconnect"))
                    information->setText(Localization::tr("Хаб отключён."));
                refreshControls();
            });
    refreshHint();
    refreshControls();
}

// Cuts the connection's signals before the dialog's parts are destroyed, because the lambdas use
// its widgets and the connection lives on.
SpikeHubDialog::~SpikeHubDialog()
{
    disconnect(connection, nullptr, this, nullptr);
}

QString SpikeHubDialog::transport() const
{
    return transportBox->currentData().toString();
}

int SpikeHubDialog::slot() const
{
    return slotBox->value();
}

void SpikeHubDialog::scan()
{
    picker->clear();
    // The text is set before the request is sent, because send() can fail at once and report it
    // through finished; set afterwards, it would cover that error.
    information->setText(transport() == QLatin1String("usb") ? Localization::tr("Ищем хабы по USB…")
                                                             : Localization::tr("Ищем хабы по Bluetooth…"));
    connection->send(QStringLiteral("scan"), {{QStringLiteral("transport"), transport()}});
    refreshControls();
}

void SpikeHubDialog::refreshHint()
{
    hint->setText(transport() == QLatin1String("usb")
                      ? Localization::tr("Включи хаб и подключи его USB-кабелем для передачи данных.")
                      : Localization::tr("Включи хаб и коротко нажми кнопку Bluetooth на нём."));
}

// Called after each change that can affect the controls. Transport, search and picker are locked
// while a request runs or a hub is connected, so the picker cannot differ from the hub in use.
void SpikeHubDialog::refreshControls()
{
    const bool connected = connection->isConnected();
    const bool busy = connection->isBusy();
    const QJsonObject &hub = connection->hub();
    transportBox->setEnabled(!busy && !connected);
    scanButton->setEnabled(!busy && !connected);
    picker->setEnabled(!busy && !connected);
    disconnectButton->setEnabled(connected && !busy);
    connectButton->setText(connected ? Localization::tr("Готово") : Localization::tr("Подключить"));
    // Without a hub the button needs a picked device; with one it serves as "done" and needs no
    // choice.
    connectButton->setEnabled(!busy && (connected || picker->currentIndex() >= 0));
    // The slot number is offered only for a hub with LEGO firmware, the one case where
    // startSpikeProgram uses the stored slot.
    slotBox->setVisible(isLego(hub));
    slotLabel->setVisible(isLego(hub));
    // Without a hub the text stays as it is, so search messages and errors survive a refresh.
    if (connected) {
        const bool usb = hub.value(QStringLiteral("transport")).toString() == QLatin1String("usb");
        // arg() with several strings replaces the places in one pass, so a "%1" inside a hub's
        // name is not filled in again.
        information->setText(QStringLiteral("%1 · %2 · %3\n%4")
                                 .arg(spikeHubDescription(hub), hub.value(QStringLiteral("version")).toString(),
                                      usb ? QStringLiteral("USB") : QStringLiteral("Bluetooth"),
                                      hub.value(QStringLiteral("name")).toString()));
    }
}

void SpikeHubDialog::fillPicker(const QJsonArray &devices)
{
    {
        // Clearing and filling the picker changes its index, which would call refreshControls
        // along the way. The blocker ends with this scope, and one call at the end of the method
        // makes up for it.
        const QSignalBlocker blocker(picker);
        picker->clear();
        for (const QJsonValue &value : devices) {
            const QJsonObject device = value.toObject();
            // An entry without a transport counts as Bluetooth, and entries for the transport not
            // selected are left out.
            if (device.value(QStringLiteral("transport")).toString(QStringLiteral("ble")) != transport())
                continue;
            // The key is what connectHub later sends as the address, so an entry with neither
            // address nor id is skipped. With USB selected, an entry with the transport "usb", the
            // id "X1", the name "Hub" and the firmware "lego" shows as "Hub · LEGO" and carries
            // "X1".
            const QString key = device.contains(QStringLiteral("address"))
                                    ? device.value(QStringLiteral("address")).toString()
                                    : device.value(QStringLiteral("id")).toString();
            if (key.isEmpty())
                continue;
            QString text = device.value(QStringLiteral("name")).toString(key);
            const QString firmware = device.value(QStringLiteral("firmware")).toString();
            if (firmware == QLatin1String("pybricks"))
                text += QStringLiteral(" · Pybricks");
            else if (firmware == QLatin1String("lego"))
                text += QStringLiteral(" · LEGO");
            picker->addItem(text, key);
        }
    }
    if (picker->count() > 0)
        information->setText(Localization::tr("Выбери свой хаб."));
    else if (transport() == QLatin1String("usb"))
        information->setText(Localization::tr("Хабы не найдены по USB. Проверь кабель и попробуй снова."));
    else
        information->setText(Localization::tr("Хабы не найдены. Проверь Bluetooth и попробуй снова."));
    refreshControls();
}

// Works in two clicks: the first sends the connect request and leaves the dialog open, the second,
// with the hub connected, accepts it.
void SpikeHubDialog::connectHub()
{
    if (connection->isConnected()) {
        accept();
        return;
    }
    if (picker->currentIndex() < 0)
        return;
    information->setText(Localization::tr("Подключаем хаб…"));
    connection->send(QStringLiteral("connect"), {{QStringLiteral("address"), picker->currentData().toString()},
                                                 {QStringLiteral("transport"), transport()}});
    refreshControls();
}

bool showSpikeHubDialog(QWidget *parent, SpikeConnection &connection)
{
    // A running request, such as an upload, would make the dialog's own requests be dropped, so it
    // is not opened then.
    if (connection.isBusy())
        return false;
    SpikeHubDialog dialog(&connection, parent);
    // Queued so that the search starts when exec() runs the event loop, with the dialog as context
    // object.
    if (!connection.isConnected())
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.scan(); });
    const int result = dialog.exec();
    // Closing the dialog does not stop a search or connection under way, so it is cancelled here.
    // With no such request pending the call does nothing, and an established link stays up.
    connection.cancelConnect();
    // Closing the dialog gives false even if a hub is connected, and the settings then stay
    // unchanged.
    if (result != QDialog::Accepted || !connection.isConnected())
        return false;
    QSettings settings;
    settings.setValue(kTransportKey, dialog.transport());
    // For other firmware the slot box was hidden, so its value is not stored over the last one
    // chosen.
    if (isLego(connection.hub()))
        settings.setValue(kSlotKey, dialog.slot());
    return true;
}

// The three fields stay empty or false unless a case below sets them, so an action such as
// "disconnect" gives no message.
SpikeResultText spikeResultText(const QString &action, const QString &error, const QJsonObject &result)
{
    SpikeResultText text;
    if (!error.isEmpty()) {
        // Errors of a search or connection are left out because the dialog shows them itself and
        // finishRequest sends them to the output.
        if (action != QLatin1String("scan") && action != QLatin1String("connect"))
            text.error = Localization::translate(error);
        return text;
    }
    if (action == QLatin1String("upload") || action == QLatin1String("play")) {
        // A numeric slot, say 3, is named as cell 3; a reply without one is described as the hub's
        // memory.
        const QJsonValue slot = result.value(QStringLiteral("slot"));
        const QString place =
            slot.isDouble() ? Localization::tr("ячейка %1").arg(slot.toInt()) : Localization::tr("память хаба");
        const QString name = result.value(QStringLiteral("name")).toString();
        text.uploaded = action == QLatin1String("upload");
        text.status = (text.uploaded ? Localization::tr("SPIKE подтвердил передачу «%1» (%2)")
                                     : Localization::tr("SPIKE принял команду запуска «%1» (%2)"))
                          .arg(name, place);
    } else if (action == QLatin1String("stop")) {
        text.status = Localization::tr("SPIKE остановлен");
    }
    return text;
}

// True means only that the request was sent; the outcome comes later through the connection's
// finished signal. False with an untouched refusal means that the connection was busy or had no
// hub, while a mismatch in the settings also fills in the reason.
bool startSpikeProgram(SpikeConnection &connection, const QJsonObject &profile, const QString &programPath,
                       const QString &programText, bool play, QString *refusal)
{
    const auto refuse = [refusal](const QString &text) {
        if (refusal)
            *refusal = text;
        return false;
    };
    if (connection.isBusy() || !connection.isConnected())
        return false;
    const QJsonObject &hub = connection.hub();
    // Records keep "Prime" and "Essential"; hubs report "prime" and "essential".
    const QString model = profile.value(QStringLiteral("spikeModel")).toString();
    // A profile without a model fits any hub, and the same holds for the firmware below, which is
    // compared exactly.
    if (!model.isEmpty() && model.compare(hub.value(QStringLiteral("model")).toString(), Qt::CaseInsensitive) != 0)
        return refuse(Localization::tr("В настройках программы выбран SPIKE ") + model + QLatin1Char('.'));
    const QString firmware = profile.value(QStringLiteral("spikeFirmware")).toString();
    if (!firmware.isEmpty() && firmware != hub.value(QStringLiteral("firmware")).toString())
        return refuse(Localization::tr("Проверь прошивку SPIKE в настройках робота и на подключённом хабе."));
    // LEGO firmware takes the slot chosen in the dialog, or 0 if none was stored; other firmware
    // takes the slot the hub reports, or 0.
    const int slot = isLego(hub) ? QSettings().value(kSlotKey, 0).toInt() : hub.value(QStringLiteral("slot")).toInt(0);
    // The path is made absolute because the bridge is a separate process and should not depend on
    // a working directory. The text goes along with it, so the request carries the program as
    // passed in.
    connection.send(play ? QStringLiteral("play") : QStringLiteral("upload"),
                    {{QStringLiteral("file"), QFileInfo(programPath).absoluteFilePath()},
                     {QStringLiteral("source"), programText},
                     {QStringLiteral("slot"), slot}});
    return true;
}

} // namespace studio
