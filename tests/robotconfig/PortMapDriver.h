#pragma once
// Drives the port map tab of a devices-and-ports dialog the way a user does.

#include "robotconfig/PortMapWidget.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace portmap {

inline QPushButton *button(studio::PortMapWidget *map, const QString &id)
{
    for (QPushButton *b : map->findChildren<QPushButton *>()) {
        if (b->property("portId").toString() == id)
            return b;
    }
    return nullptr;
}

// Leaves the map and comes back: the map reloads from the dialog's rows.
inline void show(QWidget *dialog)
{
    auto *tabs = dialog->findChild<QTabWidget *>();
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
}

// Moves the device at `from` to `to` (a swap when `to` is taken).
inline void move(QWidget *dialog, const QString &from, const QString &to)
{
    show(dialog);
    studio::PortMapWidget *map = dialog->findChild<studio::PortMapWidget *>();
    QTest::mouseClick(button(map, from), Qt::LeftButton);
    const bool taken = !button(map, to)->text().endsWith(QStringLiteral("Свободен"));
    QTest::mouseClick(button(map, to), Qt::LeftButton);
    if (taken)
        QTest::mouseClick(map->findChild<QPushButton *>(QStringLiteral("swapPortDevices")), Qt::LeftButton);
    // The rows are checked again once both ports hold their new state.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline QJsonObject sensorAt(const QJsonObject &robot, int port)
{
    for (const QJsonValue &v : robot.value(QStringLiteral("sensors")).toArray()) {
        if (v.toObject().value(QStringLiteral("port")).toInt() == port)
            return v.toObject();
    }
    return {};
}

} // namespace portmap
