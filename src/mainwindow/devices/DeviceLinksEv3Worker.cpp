// The EV3 connection worker: one attempt at a time searches, opens and
// probes the brick on its own thread, then hands the open link to the
// link's connection and runs the rest of the action on the GUI thread.
#include "mainwindow/devices/DeviceLinks.h"

#include "connections/EV3Connection.h"
#include "core/Localization.h"
#include "mainwindow/Ev3Link.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <memory>

namespace studio {

namespace {

// What one attempt shares between the worker and the GUI thread: written by
// the worker while it runs, read on the GUI thread after it has finished.
struct Ev3ConnectionAttempt
{
    QStringList usbDevices;
    // Stays null unless the brick was opened and answered the battery reading.
    std::unique_ptr<EV3Connection> connection;
    // Empty also when nothing was tried, as with no brick, several bricks or no saved port.
    QString error;
    qint64 searchMs = 0;
    qint64 connectMs = 0;
};

// Runs its job once without an event loop, so the thread finishes as soon as the job returns.
class Ev3ConnectionWorker : public QThread
{
public:
    explicit Ev3ConnectionWorker(std::function<void()> job)
        : job(std::move(job))
    {}
    ~Ev3ConnectionWorker() override { job = nullptr; }

protected:
    void run() override { job(); }

private:
    std::function<void()> job;
};

// Runs off the GUI thread, so it works with its arguments and the attempt alone and touches
// neither DeviceLinks nor a widget.
void connectOnWorker(bool useUsb, const QString &port, const std::shared_ptr<Ev3ConnectionAttempt> &attempt,
                     QThread *guiThread)
{
    QElapsedTimer timer;
    timer.start();
    if (useUsb)
        attempt->usbDevices = EV3Connection::findUsbDevices();
    // restart() returns the search time and sets the clock back to zero. A search of 120 ms and an
    // opening of 300 ms are thus stored as 120 and 300, not 120 and 420.
    attempt->searchMs = timer.restart();
    // USB is opened without asking only when exactly one brick is found. With none or two the path
    // stays empty, and the dialog opened afterwards lets the user choose.
    QString path;
    if (!useUsb)
        path = port;
    else if (attempt->usbDevices.size() == 1)
        path = attempt->usbDevices.first();
    if (path.isEmpty())
        return;
    auto connection = std::make_unique<EV3Connection>();
    connection->setTimeout(useUsb ? 900 : 2500);
    const bool opened = useUsb ? connection->connectUsb(path) : connection->connectBluetooth(path);
    if (!opened || connection->batteryVoltage() < 0) {
        attempt->error = connection->lastError();
        return;
    }
    attempt->connectMs = timer.elapsed();
    // A QObject has to be moved from the thread it lives in, so this happens here, before the
    // worker ends.
    connection->moveToThread(guiThread);
    attempt->connection = std::move(connection);
}

} // namespace

// Runs the continuation at once on an open link, otherwise after a successful attempt or a
// connection made in the dialog. It is dropped if the attempt fails for good, or if another one is
// already running. An empty continuation is allowed.
void DeviceLinks::continueWithEv3(const std::function<void()> &continuation)
{
    if (linkState.ev3Link->isConnected()) {
        if (continuation)
            continuation();
        return;
    }
    if (linkState.ev3Connecting)
        return;
    QSettings settings;
    const bool useUsb = settings.value(QStringLiteral("ev3/transport")).toString() != QLatin1String("bluetooth");
    const QString port = settings.value(QStringLiteral("ev3/bluetoothPort")).toString();

    // Only an Ev3ConnectionLink has an EV3Connection that can take over a link opened on another
    // thread.
    if (auto *link = qobject_cast<Ev3ConnectionLink *>(linkState.ev3Link))
        connectEv3OnWorker(*link, useUsb, port, continuation);
    else
        connectEv3Here(useUsb, port, continuation);
}

// A link without an EV3Connection behind it is tried here, on the GUI thread.
void DeviceLinks::connectEv3Here(bool useUsb, const QString &port, const std::function<void()> &continuation)
{
    linkState.ev3Connecting = true;
    window.setStatusText(Localization::tr("Подключение EV3…"));
    QElapsedTimer clock;
    clock.start();
    QStringList usb;
    bool connected = false;
    qint64 searchMs = 0;
    if (!useUsb) {
        // Without a saved port nothing is opened, and the attempt goes straight on to the dialog.
        connected = !port.isEmpty() && linkState.ev3Link->connectBluetooth(port);
    } else {
        usb = linkState.ev3Link->findUsbDevices();
        searchMs = clock.restart();
        connected = usb.size() == 1 && linkState.ev3Link->connectUsb(usb.first());
    }
    if (connected && linkState.ev3Link->batteryVoltage() < 0) {
        linkState.ev3Link->close();
        connected = false;
    }
    // Cleared before the dialog opens, so the flag covers the attempt and not the time the user
    // spends choosing.
    linkState.ev3Connecting = false;
    if (connected) {
        emit outputRequested(
            !useUsb ? Localization::tr("EV3 Bluetooth: подключение %1 мс.").arg(clock.elapsed())
                    : Localization::tr("EV3 USB: поиск %1 мс, подключение %2 мс.").arg(searchMs).arg(clock.elapsed()));
    } else {
        if (!linkState.ev3Link->lastError().isEmpty())
            emit outputRequested(linkState.ev3Link->lastError());
        showEv3ConnectionDialog(useUsb ? &usb : nullptr);
        // The user may have connected in the dialog, so the link is asked again; if it is open,
        // the continuation runs as after a direct success.
        if (!linkState.ev3Link->isConnected()) {
            window.setStatusText(Localization::tr("EV3 не подключён"));
            return;
        }
    }
    if (continuation)
        continuation();
}

// The window's own link: the attempt runs on a worker thread, and its end on
// this one, unless a stop or another link made it stale.
void DeviceLinks::connectEv3OnWorker(Ev3ConnectionLink &link, bool useUsb, const QString &port,
                                     const std::function<void()> &continuation)
{
    // Shared by the job and the finished slot, so the result is still there when the worker has
    // been deleted.
    auto attempt = std::make_shared<Ev3ConnectionAttempt>();
    // Each attempt keeps its own number. If this one is 3 and the counter reads 4 at the end, the
    // result is dropped.
    const qint64 number = ++linkState.ev3ConnectAttempt;
    linkState.ev3Connecting = true;
    window.setStatusText(Localization::tr("Подключение EV3…"));
    emit codeActionsChanged();
    QThread *guiThread = thread();
    auto *worker = new Ev3ConnectionWorker(
        [useUsb, port, attempt, guiThread] { connectOnWorker(useUsb, port, attempt, guiThread); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Becomes null if the link is destroyed while the worker runs.
    QPointer<Ev3ConnectionLink> target(&link);
    // With this object as context the slot runs in its thread, after the job has made its last
    // write to the attempt.
    connect(worker, &QThread::finished, this, [this, useUsb, attempt, number, continuation, target] {
        // Cleared before the stale check, since a dropped attempt must not block the next one.
        linkState.ev3Connecting = false;
        if (linkState.ev3ConnectAttempt != number || !target || target != linkState.ev3Link) {
            emit codeActionsChanged();
            return;
        }
        EV3Connection *connection = target->connection();
        // If the link was connected by other means meanwhile, that connection is kept and the
        // continuation still runs.
        if (attempt->connection && !connection->isConnected()) {
            connection->takeConnection(attempt->connection.get());
            emit outputRequested(useUsb
                                     ? Localization::tr("EV3 USB: поиск %1 мс, подключение %2 мс.")
                                           .arg(attempt->searchMs)
                                           .arg(attempt->connectMs)
                                     : Localization::tr("EV3 Bluetooth: подключение %1 мс.").arg(attempt->connectMs));
        }
        emit codeActionsChanged();
        if (!connection->isConnected()) {
            if (!attempt->error.isEmpty())
                emit outputRequested(attempt->error);
            // The bricks found are handed on, so the dialog does not search a second time.
            showEv3ConnectionDialog(useUsb ? &attempt->usbDevices : nullptr);
            if (!connection->isConnected()) {
                window.setStatusText(Localization::tr("EV3 не подключён"));
                return;
            }
        }
        if (continuation)
            continuation();
    });
    // Started after both finished slots are connected, so even a job that ends at once is noticed.
    worker->start();
}

} // namespace studio
