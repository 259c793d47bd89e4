/*
 * Checks the firmware of a Quelta controller and, on the user's click, installs an update, while
 * the connection object does the work and reports back through signals. checkQueltaFirmware tests
 * the preconditions and runs the dialog modally; the dialog then starts the check. The check
 * result decides whether the install button is enabled, and stage events update the text and the
 * bar on the way. The checking and installing flags hold the state, and stopBusy clears both on a
 * result, an error or a lost link. showStatus puts the last known version data above the message
 * it is given.
 */
#include "connections/QueltaFirmwareDialog.h"

#include "connections/QueltaConnection.h"
#include "core/Localization.h"
#include "core/Prompts.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace studio {

// The handlers are connected before any check starts, and the check is queued rather than run
// here, so it begins once an event loop runs. The connection is used but not owned, so it has to
// outlive the dialog.
QueltaFirmwareDialog::QueltaFirmwareDialog(QueltaConnection *connection, QWidget *parent)
    : QDialog(parent)
    , connection(connection)
{
    setObjectName(QStringLiteral("qlFirmwareDialog"));
    setWindowTitle(Localization::tr("Обновление прошивки QUELTA"));
    setMinimumWidth(460);
    buildWidgets();
    showStatus(Localization::tr("Проверяем версию подключённого контроллера…"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QueltaFirmwareDialog::reject);
    connect(installButton, &QPushButton::clicked, this, &QueltaFirmwareDialog::startInstall);
    connect(connection, &QueltaConnection::firmwareStatus, this, &QueltaFirmwareDialog::showStage);
    connect(connection, &QueltaConnection::firmwareChecked, this, &QueltaFirmwareDialog::showCheckResult);
    connect(connection, &QueltaConnection::firmwareInstalled, this, &QueltaFirmwareDialog::showInstalled);
    // An error ends a check and an installation alike. stopBusy clears the installing flag,
    // without which reject() would go on refusing to close the dialog after a failed write.
    connect(connection, &QueltaConnection::errorOccurred, this, [this](const QString &text) {
        stopBusy();
        showStatus(text);
    });
    connect(connection, &QueltaConnection::connectedChanged, this,
            [this](bool connected, const QString &) { noteConnected(connected); });
    QTimer::singleShot(0, this, &QueltaFirmwareDialog::startCheck);
}

void QueltaFirmwareDialog::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("qlFirmwareStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);
    bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->hide();
    layout->addWidget(bar);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    closeButton = buttons->button(QDialogButtonBox::Close);
    // Close is the default button and the install button gives up autoDefault, so that Enter goes
    // to Close by default rather than to the step that writes to the disk.
    closeButton->setDefault(true);
    installButton = buttons->addButton(Localization::tr("Загрузить прошивку"), QDialogButtonBox::ActionRole);
    installButton->setObjectName(QStringLiteral("qlInstallFirmware"));
    installButton->setAutoDefault(false);
    installButton->setEnabled(false);
    layout->addWidget(buttons);
}

// The installing flag changes three other methods: reject() refuses to close, noteConnected
// ignores a lost link and showStage adds the cable reminder. It stays set until a result or an
// error reaches stopBusy.
void QueltaFirmwareDialog::startInstall()
{
    installing = true;
    closeButton->setEnabled(false);
    installButton->setEnabled(false);
    showStatus(Localization::tr("Скачиваем и записываем прошивку. Оставь кабель подключённым."));
    setProgress(-1);
    connection->installFirmware();
}

void QueltaFirmwareDialog::showStage(const QJsonObject &event)
{
    const QJsonObject update = event.value(QStringLiteral("update")).toObject();
    // An event without update data keeps what is stored. One with data replaces it even when its
    // stage is unknown, in which case the visible text stays as it is.
    if (!update.isEmpty())
        firmwareInfo = update;
    static const QHash<QString, QString> stages{
        {QStringLiteral("server"), Localization::tr("Проверяем версию на сервере QUELTA…")},
        {QStringLiteral("disk"), Localization::tr("Проверяем выбранный USB-диск…")},
        {QStringLiteral("download"), Localization::tr("Скачиваем прошивку…")},
        {QStringLiteral("verifyDisk"), Localization::tr("Проверяем USB-диск перед записью…")},
        {QStringLiteral("write"), Localization::tr("Записываем прошивку на USB-диск…")},
        {QStringLiteral("commit"), Localization::tr("Проверяем USB-диск и завершаем запись…")}};
    const QString stage = event.value(QStringLiteral("stage")).toString();
    if (!stages.contains(stage))
        return;
    showStatus(stages.value(stage) + (installing ? Localization::tr("\nОставь кабель подключённым.") : QString()));
    // An event without a percentage gives -1, which setProgress shows as a busy animation.
    setProgress(event.value(QStringLiteral("percent")).toInt(-1));
}

// Goes through the reasons against an installation in turn: no update, no target disk, no verified
// signature. A missing flag counts as false, so a reply without "verified" leaves the install
// button disabled.
void QueltaFirmwareDialog::showCheckResult(const QJsonObject &update)
{
    // Stored before the first showStatus call, which builds the version lines from it.
    firmwareInfo = update;
    stopBusy();
    const QString mount = update.value(QStringLiteral("mountpoint")).toString();
    if (!update.value(QStringLiteral("updateAvailable")).toBool(false)) {
        showStatus(Localization::tr("Обновление не требуется."));
    } else if (mount.isEmpty()) {
        showStatus(update.value(QStringLiteral("installError")).toString());
    } else if (!update.value(QStringLiteral("verified")).toBool(false)) {
        // Only an update whose signed description was checked is offered.
        showStatus(Localization::tr("Обновление не прошло проверку подписи и не будет установлено."));
    } else {
        showStatus(
            Localization::tr("Файл будет записан на USB-диск %1. Оставь кабель подключённым до окончания записи.")
                .arg(QDir::toNativeSeparators(mount)));
        // Follows the link as it is now, so a result that arrives after the USB link has gone
        // offers no installation.
        installButton->setEnabled(usbOpen());
    }
}

void QueltaFirmwareDialog::showInstalled(const QJsonObject &update)
{
    stopBusy();
    // Set directly instead of through showStatus, which would put the stored version lines above
    // these instructions.
    status->setText(Localization::tr("Прошивка %1 для %2-DXU записана на %3. Извлеки USB-диск средствами системы, "
                                     "затем выключи и снова включи контроллер. Дождись завершения обновления.")
                        .arg(update.value(QStringLiteral("version")).toString(),
                             update.value(QStringLiteral("controller")).toString(),
                             QDir::toNativeSeparators(update.value(QStringLiteral("mountpoint")).toString())));
    fitLabel();
}

void QueltaFirmwareDialog::noteConnected(bool connected)
{
    // A lost link matters only while a check runs or an installation is on offer. During a write
    // it is left to the installation's own result or error to end the busy state.
    if (!connected && !installing && (checking || installButton->isEnabled())) {
        stopBusy();
        showStatus(Localization::tr("USB-подключение потеряно. Повтори проверку после подключения."));
    }
}

// QDialog sends Escape and the window's close button here too, so disabling the Close button alone
// would not keep the dialog open during a write.
void QueltaFirmwareDialog::reject()
{
    if (installing)
        return;
    QDialog::reject();
}

bool QueltaFirmwareDialog::usbOpen() const
{
    return connection->isConnected() && connection->transport() == QueltaConnection::USBSerial;
}

// checkQueltaFirmware queues a call besides the one from the constructor; the checking flag turns
// the second away while the first check is running.
void QueltaFirmwareDialog::startCheck()
{
    if (checking || installing || !usbOpen())
        return;
    // Cleared first, so that the text below appears without version lines from an earlier check.
    firmwareInfo = QJsonObject();
    showStatus(Localization::tr("Проверяем версию подключённого контроллера…"));
    checking = true;
    installButton->setEnabled(false);
    setProgress(-1);
    connection->checkFirmware();
}

// With a controller and a current version stored but no latest version, the text "A\nB" becomes
// five lines: controller, installed version, a blank line, A and B. Each part is translated on its
// own, so translate() gets one line at a time.
void QueltaFirmwareDialog::showStatus(const QString &text)
{
    QStringList lines;
    if (!firmwareInfo.isEmpty()) {
        const QString controller = firmwareInfo.value(QStringLiteral("controller")).toString();
        const QString current = firmwareInfo.value(QStringLiteral("currentVersion")).toString();
        const QString latest = firmwareInfo.value(QStringLiteral("latestVersion")).toString();
        if (!controller.isEmpty())
            lines << Localization::tr("Контроллер %1-DXU").arg(controller);
        if (!current.isEmpty())
            lines << Localization::tr("Установлена версия %1").arg(current);
        if (!latest.isEmpty())
            lines << Localization::tr("Версия на сервере %1").arg(latest);
        lines << QString();
    }
    for (const QString &part : text.split(QLatin1Char('\n')))
        lines << Localization::translate(part);
    status->setText(lines.join(QLatin1Char('\n')));
    fitLabel();
}

// The height of a wrapped label depends on its width, so it is computed for the narrowest dialog:
// with side margins of 11 the text gets 460 - 22 = 438 pixels. A wider dialog needs no more lines
// than that.
void QueltaFirmwareDialog::fitLabel()
{
    const QMargins m = layout()->contentsMargins();
    status->setMinimumHeight(status->heightForWidth(minimumWidth() - m.left() - m.right()));
}

void QueltaFirmwareDialog::setProgress(int percent)
{
    // A range of 0 to 0 makes QProgressBar show a busy animation; 40 gives a bar at 40 of 100.
    if (percent < 0) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 100);
        bar->setValue(percent);
    }
    bar->show();
}

// Leaves the install button disabled, so a caller that wants to offer the installation has to
// enable it after this call.
void QueltaFirmwareDialog::stopBusy()
{
    checking = false;
    installing = false;
    bar->hide();
    closeButton->setEnabled(true);
    installButton->setEnabled(false);
}

void checkQueltaFirmware(QWidget *parent, QueltaConnection &connection, Prompts &prompts, bool componentInstalled,
                         const QString &installHint, const std::function<void()> &openConnection)
{
    const QString title = Localization::tr("Обновление прошивки QUELTA");
    const auto inform = [&](const QString &text) {
        Prompts::Request box;
        box.icon = Prompts::Icon::Information;
        box.title = title;
        box.text = text;
        box.buttons = Prompts::Ok;
        prompts.message(parent, box);
    };
    if (!componentInstalled) {
        inform(installHint);
        return;
    }
    if (connection.isBusy()) {
        inform(Localization::tr("Дождись завершения текущей команды QUELTA."));
        return;
    }
    if (!connection.isConnected()) {
        // The link is tested again after the callback returns. If there is still none, the command
        // ends without a further message.
        if (openConnection)
            openConnection();
        if (!connection.isConnected())
            return;
    }
    // Tested after openConnection, because the link it has just made may use another transport.
    if (connection.transport() != QueltaConnection::USBSerial) {
        inform(Localization::tr("Для проверки прошивки подключи контроллер по USB."));
        return;
    }
    QueltaFirmwareDialog dialog(&connection, parent);
    // The dialog is the timer's context object, so the call is dropped if the dialog is destroyed
    // before it runs.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.startCheck(); });
    dialog.exec();
}

} // namespace studio
