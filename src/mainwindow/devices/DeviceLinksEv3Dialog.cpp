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

namespace {} // namespace

QString selectedEndpoint(const QComboBox *box)
{
    if (!box)
        return {};
    if (box->currentIndex() >= 0 && (!box->isEditable() || box->currentText() == box->itemText(box->currentIndex())))
        return box->currentData().toString();
    return box->isEditable() ? box->currentText().trimmed() : QString();
}

void DeviceLinks::showEv3ConnectionDialog(const QStringList *usbDevices)
{
    QDialog dialog(dialogParent);
    dialog.setObjectName(QStringLiteral("ev3ConnectionDialog"));
    dialog.setWindowTitle(Localization::tr("Подключение EV3"));
    dialog.setMinimumWidth(540);
    auto *layout = new QVBoxLayout(&dialog);

    auto *transport = new QComboBox;
    transport->setObjectName(QStringLiteral("ev3Transport"));
    transport->addItem(QStringLiteral("USB"), QStringLiteral("usb"));
    transport->addItem(Localization::tr("Bluetooth (последовательный порт)"), QStringLiteral("bluetooth"));
    const bool bluetooth =
        linkState.ev3Link->isConnected()
            ? linkState.ev3Link->transport() == Ev3Link::Bluetooth
            : QSettings().value(QStringLiteral("ev3/transport")).toString() == QLatin1String("bluetooth");
    transport->setCurrentIndex(bluetooth ? 1 : 0);
    layout->addWidget(transport);

    auto *picker = new QComboBox;
    picker->setObjectName(QStringLiteral("ev3DevicePicker"));
    picker->setMinimumContentsLength(28);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(picker);

    auto *status = new QLabel;
    status->setObjectName(QStringLiteral("ev3DiscoveryStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);

    auto *detailsToggle = new QToolButton;
    detailsToggle->setObjectName(QStringLiteral("ev3TechnicalDetailsToggle"));
    detailsToggle->setText(Localization::tr("Технические сведения"));
    detailsToggle->setCheckable(true);
    detailsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle->setArrowType(Qt::RightArrow);
    layout->addWidget(detailsToggle, 0, Qt::AlignLeft);

    auto *details = new QPlainTextEdit;
    details->setObjectName(QStringLiteral("ev3EndpointDetails"));
    details->setReadOnly(true);
    details->setMaximumHeight(76);
    details->hide();
    layout->addWidget(details);

    auto *row = new QHBoxLayout;
    QPushButton *refresh = addButton(row, "Обновить", QStringLiteral("refreshEv3Devices"));
    QPushButton *disconnect = addButton(row, "Отключить", QStringLiteral("disconnectEv3Device"));
    layout->addLayout(row);

    auto *current = new QLabel;
    current->setObjectName(QStringLiteral("ev3CurrentConnection"));
    current->setWordWrap(true);
    layout->addWidget(current);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(Localization::tr("Подключить"));
    ok->setObjectName(QStringLiteral("connectEv3Device"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    layout->addWidget(buttons);

    const auto updateDetails = [=] {
        const QString endpoint = selectedEndpoint(picker);
        details->setPlainText(endpoint.isEmpty() ? Localization::tr("Устройство не выбрано.") : endpoint);
        ok->setEnabled(!endpoint.isEmpty());
        picker->setToolTip(endpoint);
    };
    const auto updateCurrent = [this, current] {
        current->setText(linkState.ev3Link->isConnected()
                             ? Localization::tr("Сейчас подключён: ") + linkState.ev3Link->connectionLabel()
                             : Localization::tr("EV3 не подключён."));
    };
    const auto refreshList = [this, transport, picker, status, updateDetails](const QStringList *given) {
        const QString kind = transport->currentData().toString();
        const bool usb = kind == QLatin1String("usb");
        QString remembered;
        if (picker->property("transport").toString() == kind)
            remembered = selectedEndpoint(picker);
        {
            const QSignalBlocker blocker(picker);
            picker->clear();
            picker->setEditable(!usb);
            picker->setInsertPolicy(QComboBox::NoInsert);
            picker->setProperty("transport", kind);
            const QStringList endpoints = !usb    ? linkState.ev3Link->bluetoothPorts()
                                          : given ? *given
                                                  : linkState.ev3Link->findUsbDevices();
            for (int i = 0; i < endpoints.size(); ++i) {
                picker->addItem(ev3DeviceLabel(endpoints.at(i), usb, i, int(endpoints.size())), endpoints.at(i));
                picker->setItemData(i, endpoints.at(i), Qt::ToolTipRole);
            }
            if (!endpoints.isEmpty())
                picker->setCurrentIndex(0);
            const QString preferred = !usb && remembered.isEmpty()
                                          ? QSettings().value(QStringLiteral("ev3/bluetoothPort")).toString()
                                          : remembered;
            const int found = preferred.isEmpty() ? -1
                                                  : picker->findData(preferred, Qt::UserRole,
                                                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (found >= 0) {
                picker->setCurrentIndex(found);
            } else if (!usb) {
                if (!preferred.isEmpty()) {
                    picker->setEditText(preferred);
                } else if (endpoints.isEmpty()) {
                    picker->setCurrentIndex(-1);
                    picker->setEditText(QString());
                    picker->lineEdit()->setPlaceholderText(Localization::tr("Например, COM5"));
                }
            }
        }
        const QString text =
            usb ? (picker->count() == 0 ? Localization::tr(
                       "EV3 по USB не найден. Подключи включённый кирпич кабелем и нажми «Обновить».")
                                        : QString())
                : Localization::tr(
                    "Выбери исходящий COM-порт сопряжённого EV3. Если его нет в списке, введи имя порта вручную.");
        status->setText(text);
        status->setVisible(!text.isEmpty());
        updateDetails();
    };

    connect(detailsToggle, &QToolButton::toggled, &dialog, [details, detailsToggle](bool on) {
        details->setVisible(on);
        detailsToggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(transport, &QComboBox::currentIndexChanged, &dialog, [refreshList] { refreshList(nullptr); });
    connect(refresh, &QPushButton::clicked, &dialog, [refreshList] { refreshList(nullptr); });
    connect(picker, &QComboBox::currentIndexChanged, &dialog, updateDetails);
    connect(picker, &QComboBox::editTextChanged, &dialog, updateDetails);
    connect(disconnect, &QPushButton::clicked, &dialog, [this] { linkState.ev3Link->close(); });
    connect(linkState.ev3Link, &Ev3Link::connectionChanged, &dialog, updateCurrent);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, &dialog, picker, transport] {
        const QString endpoint = selectedEndpoint(picker);
        if (endpoint.isEmpty())
            return;
        const bool usb = transport->currentData().toString() == QLatin1String("usb");
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QElapsedTimer clock;
        clock.start();
        bool connected = usb ? linkState.ev3Link->connectUsb(endpoint) : linkState.ev3Link->connectBluetooth(endpoint);
        QString error = linkState.ev3Link->lastError();
        if (connected && linkState.ev3Link->batteryVoltage() < 0) {
            error = linkState.ev3Link->lastError();
            linkState.ev3Link->close();
            connected = false;
        }
        QApplication::restoreOverrideCursor();
        if (!connected) {
            prompts.warning(&dialog, QStringLiteral("EV3"), error);
            return;
        }
        QSettings settings;
        settings.setValue(QStringLiteral("ev3/transport"), usb ? QStringLiteral("usb") : QStringLiteral("bluetooth"));
        if (!usb)
            settings.setValue(QStringLiteral("ev3/bluetoothPort"), endpoint);
        host.appendOutput(Localization::tr("Подключение EV3 подтверждено за %1 мс.").arg(clock.elapsed()));
        dialog.accept();
    });
    updateCurrent();
    refreshList(usbDevices && transport->currentData().toString() == QLatin1String("usb") ? usbDevices : nullptr);
    dialog.exec();
}

} // namespace studio
