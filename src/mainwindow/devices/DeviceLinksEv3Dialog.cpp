// The EV3 connection dialog: transport, the bricks found or the serial port,
// technical details, and the connection it confirms with a battery reading.
#include "mainwindow/devices/DeviceLinks.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/DialogButtons.h"
#include "mainwindow/Ev3Link.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace studio {

// Returns the endpoint itself, not its label: the item's data for a listed device, the trimmed
// text for a typed port, and an empty string for a null box or no choice.
QString selectedEndpoint(const QComboBox *box)
{
    if (!box)
        return {};
    // An editable box can keep its current index while the user types, so the text is compared
    // with the item. If the first item is current but the text now reads COM7, the data is passed
    // over and COM7 is returned.
    if (box->currentIndex() >= 0 && (!box->isEditable() || box->currentText() == box->itemText(box->currentIndex())))
        return box->currentData().toString();
    return box->isEditable() ? box->currentText().trimmed() : QString();
}

namespace {

// The dialog's controls, as its steps make and read them.
struct Ev3DialogControls
{
    // The struct owns none of the widgets. They become children of the dialog through its layout,
    // so copies of the struct held by the slots point at live widgets as long as the dialog
    // exists.
    QComboBox *transport = nullptr;
    QComboBox *picker = nullptr;
    QLabel *status = nullptr;
    QToolButton *detailsToggle = nullptr;
    QPlainTextEdit *details = nullptr;
    QPushButton *refresh = nullptr;
    QPushButton *disconnect = nullptr;
    QLabel *current = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *ok = nullptr;
};

// The transport (Bluetooth when chosen), the device picker and the discovery status.
void buildEndpointRows(QVBoxLayout *layout, Ev3DialogControls &c, bool bluetooth)
{
    c.transport = new QComboBox;
    c.transport->setObjectName(QStringLiteral("ev3Transport"));
    // Later steps read the item data "usb" or "bluetooth"; the visible text is translated and must
    // not be compared.
    c.transport->addItem(QStringLiteral("USB"), QStringLiteral("usb"));
    c.transport->addItem(Localization::tr("Bluetooth (последовательный порт)"), QStringLiteral("bluetooth"));
    // The index relies on the order of the two addItem calls above. No slot is connected yet, so
    // this does not start a search.
    c.transport->setCurrentIndex(bluetooth ? 1 : 0);
    layout->addWidget(c.transport);

    c.picker = new QComboBox;
    c.picker->setObjectName(QStringLiteral("ev3DevicePicker"));
    c.picker->setMinimumContentsLength(28);
    // The width follows the minimum length rather than the longest item, so a long device label
    // does not stretch the dialog. The full endpoint is in the tool tip.
    c.picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(c.picker);

    c.status = new QLabel;
    c.status->setObjectName(QStringLiteral("ev3DiscoveryStatus"));
    c.status->setWordWrap(true);
    layout->addWidget(c.status);
}

// The technical details under their toggle, Refresh and Disconnect, the
// current connection and the dialog's buttons.
void buildDetailRows(QVBoxLayout *layout, Ev3DialogControls &c)
{
    c.detailsToggle = new QToolButton;
    c.detailsToggle->setObjectName(QStringLiteral("ev3TechnicalDetailsToggle"));
    c.detailsToggle->setText(Localization::tr("Технические сведения"));
    c.detailsToggle->setCheckable(true);
    c.detailsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    c.detailsToggle->setArrowType(Qt::RightArrow);
    layout->addWidget(c.detailsToggle, 0, Qt::AlignLeft);

    c.details = new QPlainTextEdit;
    c.details->setObjectName(QStringLiteral("ev3EndpointDetails"));
    c.details->setReadOnly(true);
    c.details->setMaximumHeight(76);
    // Hidden to match the unchecked toggle with its right arrow; the toggled slot changes both
    // together.
    c.details->hide();
    layout->addWidget(c.details);

    auto *row = new QHBoxLayout;
    c.refresh = addButton(row, "Обновить", QStringLiteral("refreshEv3Devices"));
    c.disconnect = addButton(row, "Отключить", QStringLiteral("disconnectEv3Device"));
    layout->addLayout(row);

    c.current = new QLabel;
    c.current->setObjectName(QStringLiteral("ev3CurrentConnection"));
    c.current->setWordWrap(true);
    layout->addWidget(c.current);

    c.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    c.ok = c.buttons->button(QDialogButtonBox::Ok);
    // Only the text changes. The button keeps its accept role, so a click still emits accepted.
    c.ok->setText(Localization::tr("Подключить"));
    c.ok->setObjectName(QStringLiteral("connectEv3Device"));
    c.buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    layout->addWidget(c.buttons);
}

// The chosen endpoint in the details, and Connect only with one.
void showEndpointDetails(const Ev3DialogControls &c)
{
    // Runs after each fill and on each change of choice or typed text, so Connect becomes
    // available as soon as a port name has one character that is not a space.
    const QString endpoint = selectedEndpoint(c.picker);
    c.details->setPlainText(endpoint.isEmpty() ? Localization::tr("Устройство не выбрано.") : endpoint);
    c.ok->setEnabled(!endpoint.isEmpty());
    c.picker->setToolTip(endpoint);
}

// The picker lists the transport's endpoints (given: the bricks already
// found), keeping the one chosen before or the remembered serial port.
void fillEndpoints(const Ev3DialogControls &c, Ev3Link &link, const QStringList *given)
{
    QComboBox *picker = c.picker;
    const QString kind = c.transport->currentData().toString();
    const bool usb = kind == QLatin1String("usb");
    // The picker's "transport" property tells which kind its present items belong to. After a
    // switch from USB to Bluetooth it still says "usb", so the old device path is not offered as a
    // port. On the first fill it is unset and nothing is remembered.
    QString remembered;
    if (picker->property("transport").toString() == kind)
        remembered = selectedEndpoint(picker);
    {
        // Clearing and refilling would otherwise run the details slot on a half-filled list. The
        // blocker ends with this block, and the details are updated once at the end.
        const QSignalBlocker blocker(picker);
        picker->clear();
        // A Bluetooth port may be typed by hand, while a USB device has to be one that was found.
        picker->setEditable(!usb);
        // Pressing Enter on a typed port must not add it as an item, because that item would have
        // no endpoint data.
        picker->setInsertPolicy(QComboBox::NoInsert);
        picker->setProperty("transport", kind);
        // A given list is used for USB alone and saves a second search. The Refresh and transport
        // slots pass null, so they search again.
        const QStringList endpoints = !usb ? link.bluetoothPorts() : given ? *given : link.findUsbDevices();
        for (int i = 0; i < endpoints.size(); ++i) {
            picker->addItem(ev3DeviceLabel(endpoints.at(i), usb, i, int(endpoints.size())), endpoints.at(i));
            picker->setItemData(i, endpoints.at(i), Qt::ToolTipRole);
        }
        // The first endpoint is the default, replaced below if the preferred one is listed.
        if (!endpoints.isEmpty())
            picker->setCurrentIndex(0);
        // The saved port is the fallback for Bluetooth when the picker holds no earlier choice.
        // For USB just the earlier choice counts, so a first fill keeps the first device.
        const QString preferred = !usb && remembered.isEmpty()
                                      ? QSettings().value(QStringLiteral("ev3/bluetoothPort")).toString()
                                      : remembered;
        const int found = preferred.isEmpty()
                              ? -1
                              : picker->findData(preferred, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // With COM3 and COM5 listed and COM5 preferred, found is 1 and COM5 replaces the default.
        // With COM7 preferred, found is -1 and COM7 goes into the edit field, where
        // selectedEndpoint reads it as typed text.
        if (found >= 0) {
            picker->setCurrentIndex(found);
        } else if (!usb) {
            if (!preferred.isEmpty()) {
                picker->setEditText(preferred);
            } else if (endpoints.isEmpty()) {
                picker->setCurrentIndex(-1);
                picker->setEditText(QString());
                // The line edit exists because the picker was made editable above for Bluetooth.
                // The placeholder is not part of the current text, so Connect stays disabled.
                picker->lineEdit()->setPlaceholderText(Localization::tr("Например, COM5"));
            }
        }
    }
    // USB has a message only when nothing was found, Bluetooth shows its hint every time. An empty
    // text hides the label.
    const QString text =
        usb ? (picker->count() == 0
                   ? Localization::tr("EV3 по USB не найден. Подключи включённый кирпич кабелем и нажми «Обновить».")
                   : QString())
            : Localization::tr(
                "Выбери исходящий COM-порт сопряжённого EV3. Если его нет в списке, введи имя порта вручную.");
    c.status->setText(text);
    c.status->setVisible(!text.isEmpty());
    showEndpointDetails(c);
}

// Connect: the chosen endpoint opened and confirmed by a battery reading;
// the dialog closes once it is, and warns otherwise.
void connectChosenEndpoint(QDialog &dialog, const Ev3DialogControls &c, Ev3Link &link, Prompts &prompts,
                           const std::function<void(const QString &)> &say)
{
    const QString endpoint = selectedEndpoint(c.picker);
    if (endpoint.isEmpty())
        return;
    const bool usb = c.transport->currentData().toString() == QLatin1String("usb");
    // Opening the link blocks the GUI thread, hence the wait cursor. Success and failure both pass
    // the restore call below, before a warning can appear.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer clock;
    clock.start();
    bool connected = usb ? link.connectUsb(endpoint) : link.connectBluetooth(endpoint);
    QString error = link.lastError();
    // An opened port does not yet prove that a brick answers; a negative voltage counts as
    // failure. The error is copied before close(), so closing cannot change the message shown.
    if (connected && link.batteryVoltage() < 0) {
        error = link.lastError();
        link.close();
        connected = false;
    }
    QApplication::restoreOverrideCursor();
    if (!connected) {
        prompts.warning(&dialog, QStringLiteral("EV3"), error);
        return;
    }
    // Saved after success alone, so a failed try does not replace the last working choice.
    // continueWithEv3 reads the same keys for its next quick attempt. A USB connection leaves the
    // saved Bluetooth port as it was.
    QSettings settings;
    settings.setValue(QStringLiteral("ev3/transport"), usb ? QStringLiteral("usb") : QStringLiteral("bluetooth"));
    if (!usb)
        settings.setValue(QStringLiteral("ev3/bluetoothPort"), endpoint);
    say(Localization::tr("Подключение EV3 подтверждено за %1 мс.").arg(clock.elapsed()));
    dialog.accept();
}

} // namespace

// Blocks until the dialog closes and returns no result: callers that need to know look at the link
// afterwards. A list of bricks from an attempt that just failed can be passed in to fill the
// picker.
void DeviceLinks::showEv3ConnectionDialog(const QStringList *usbDevices)
{
    QDialog dialog(dialogParent);
    dialog.setObjectName(QStringLiteral("ev3ConnectionDialog"));
    dialog.setWindowTitle(Localization::tr("Подключение EV3"));
    dialog.setMinimumWidth(540);
    auto *layout = new QVBoxLayout(&dialog);
    // An open link decides the transport, otherwise the saved setting does. Anything but
    // "bluetooth", including no setting at all, starts with USB.
    const bool bluetooth =
        linkState.ev3Link->isConnected()
            ? linkState.ev3Link->transport() == Ev3Link::Bluetooth
            : QSettings().value(QStringLiteral("ev3/transport")).toString() == QLatin1String("bluetooth");
    Ev3DialogControls c;
    buildEndpointRows(layout, c, bluetooth);
    buildDetailRows(layout, c);

    const auto updateCurrent = [this, current = c.current] {
        current->setText(linkState.ev3Link->isConnected()
                             ? Localization::tr("Сейчас подключён: ") + linkState.ev3Link->connectionLabel()
                             : Localization::tr("EV3 не подключён."));
    };
    connect(c.detailsToggle, &QToolButton::toggled, &dialog,
            [details = c.details, detailsToggle = c.detailsToggle](bool on) {
                details->setVisible(on);
                detailsToggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            });
    // The slots copy the struct, so they must be connected after both build functions have filled
    // in its pointers.
    connect(c.transport, &QComboBox::currentIndexChanged, &dialog,
            [this, c] { fillEndpoints(c, *linkState.ev3Link, nullptr); });
    connect(c.refresh, &QPushButton::clicked, &dialog, [this, c] { fillEndpoints(c, *linkState.ev3Link, nullptr); });
    connect(c.picker, &QComboBox::currentIndexChanged, &dialog, [c] { showEndpointDetails(c); });
    connect(c.picker, &QComboBox::editTextChanged, &dialog, [c] { showEndpointDetails(c); });
    connect(c.disconnect, &QPushButton::clicked, &dialog, [this] { linkState.ev3Link->close(); });
    // The link outlives this dialog. With the dialog as context the connection ends with it, so a
    // later change cannot reach the deleted label.
    connect(linkState.ev3Link, &Ev3Link::connectionChanged, &dialog, updateCurrent);
    connect(c.buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Not wired to QDialog::accept: connectChosenEndpoint closes the dialog on success, and after
    // a failure it stays open for another choice.
    connect(c.buttons, &QDialogButtonBox::accepted, &dialog, [this, &dialog, c] {
        connectChosenEndpoint(dialog, c, *linkState.ev3Link, prompts,
                              [this](const QString &text) { emit outputRequested(text); });
    });
    updateCurrent();
    // The first fill is made by hand, because the transport was set before its slot was connected.
    fillEndpoints(c, *linkState.ev3Link,
                  usbDevices && c.transport->currentData().toString() == QLatin1String("usb") ? usbDevices : nullptr);
    dialog.exec();
}

} // namespace studio
