// The Arduino Uno robot's wiring table (signals, default and allowed pins),
// pin-table resolution, the generated KelvarisPins.h and the starter sketch.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace studio::arduino {

struct UnoWiringSignal
{
    QString id;
    QString label;
    QString mode; // "pwm", "line" or empty
    QString defaultPin;
    QString constant;
    QString waterConstant;
    QStringList candidates;
};

struct UnoWiringGroup
{
    QString key;
    QString label;
    QList<UnoWiringSignal> signalList;
};

// Loaded once from the compiled-in resource; safe to call from any thread.
const QList<UnoWiringGroup> &unoRobotWiring();

// value: the stored "arduinoPins" (undefined counts as {}). On success writes
// one entry per signal (empty = not connected) to *resolved; on failure
// writes the message to *error and leaves *resolved alone.
bool resolveUnoPins(const QJsonValue &value, QJsonObject *resolved = nullptr, QString *error = nullptr);

// The KelvarisPins.h text for a pin table, empty when it does not resolve.
QString unoPinsHeader(const QJsonValue &pins, bool water = false);

QString unoSketchTemplate();

} // namespace studio::arduino
