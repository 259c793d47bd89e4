// The analog family's pin maps of its multi-unit packages.
#pragma once

#include <QList>
#include <QString>

namespace studio::arduino {

struct ComparatorUnit
{
    QString plus;
    QString minus;
    QString output;
};

struct TimerUnit
{
    QString ground;
    QString supply;
    QString trigger;
    QString threshold;
    QString reset;
    QString control;
    QString discharge;
    QString output;
    QString stateKey;
};

QList<ComparatorUnit> comparatorUnits(const QString &model);
QList<TimerUnit> timerUnits(const QString &model);

} // namespace studio::arduino
