#include "mainwindow/Ev3Link.h"

#include "core/Localization.h"

namespace studio {

Ev3Link::~Ev3Link() = default;

bool NoBrickEv3Link::connectUsb(const QString &device)
{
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
