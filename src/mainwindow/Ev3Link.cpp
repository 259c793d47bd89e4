/*
 * Puts an EV3Connection behind the abstract EV3 link and gives the link without a brick its
 * refusals. Ev3ConnectionLink holds its connection as a child object, passes its signals on and
 * hands its calls through, so the open state and the error text live in the connection alone.
 * NoBrickEv3Link has just an error string, which its failed connect and upload calls fill for
 * lastError.
 */
#include "mainwindow/Ev3Link.h"

#include "connections/EV3Connection.h"
#include "core/Localization.h"

namespace studio {

Ev3Link::~Ev3Link() = default;

Ev3ConnectionLink::Ev3ConnectionLink(QObject *parent)
    : Ev3Link(parent)
    , link(new EV3Connection(this))
{
    // Signal to signal, so a listener connects to the Ev3Link base and need not know which link it
    // holds.
    connect(link, &EV3Connection::connectionChanged, this, &Ev3Link::connectionChanged);
    connect(link, &EV3Connection::log, this, &Ev3Link::log);
}

bool Ev3ConnectionLink::isConnected() const
{
    return link->isConnected();
}

int Ev3ConnectionLink::transport() const
{
    // Mapped name by name, since the two enums need not share numeric values; a transport other
    // than USB or Bluetooth reads as None.
    switch (link->transport()) {
    case EV3Connection::Transport::USB: return Usb;
    case EV3Connection::Transport::Bluetooth: return Bluetooth;
    default: return None;
    }
}

QString Ev3ConnectionLink::connectionLabel() const
{
    return link->connectionLabel();
}

QString Ev3ConnectionLink::lastError() const
{
    return link->lastError();
}

QStringList Ev3ConnectionLink::findUsbDevices()
{
    return EV3Connection::findUsbDevices();
}

QStringList Ev3ConnectionLink::bluetoothPorts()
{
    return EV3Connection::bluetoothPorts();
}

bool Ev3ConnectionLink::connectUsb(const QString &device)
{
    return link->connectUsb(device);
}

bool Ev3ConnectionLink::connectBluetooth(const QString &port)
{
    return link->connectBluetooth(port);
}

double Ev3ConnectionLink::batteryVoltage()
{
    return link->batteryVoltage();
}

void Ev3ConnectionLink::close()
{
    link->close();
}

QString Ev3ConnectionLink::lastProgramPath() const
{
    return link->lastProgramPath();
}

bool Ev3ConnectionLink::runProgram(const QString &brickPath)
{
    return link->runProgram(brickPath);
}

bool Ev3ConnectionLink::stopProgram()
{
    return link->stopProgram();
}

bool Ev3ConnectionLink::uploadNative(const QString &programFile, const QString &name,
                                     const QMap<QString, QString> &files)
{
    return link->uploadNative(programFile, name, files);
}

bool Ev3ConnectionLink::uploadRbf(const QByteArray &image, const QString &projectName)
{
    return link->uploadRbf(image, projectName);
}

// Not pure virtual, so a link without bytecode upload need not override it. NoBrickEv3Link
// inherits this refusal, which leaves its error text as it was.
bool Ev3Link::uploadRbf(const QByteArray &, const QString &)
{
    return false;
}

bool NoBrickEv3Link::connectUsb(const QString &device)
{
    // Kept for lastError until the next failed connect or native upload replaces it.
    error = Localization::tr("Не удалось открыть USB EV3: ") + device;
    return false;
}

bool NoBrickEv3Link::connectBluetooth(const QString &port)
{
    error = Localization::tr("Не удалось открыть Bluetooth-порт: ") + port;
    return false;
}

bool NoBrickEv3Link::uploadNative(const QString &, const QString &, const QMap<QString, QString> &)
{
    error = Localization::tr("EV3 не подключён.");
    return false;
}

} // namespace studio
