#pragma once
// Robots on the Quelta controllers: predicates, record completion, new robots.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace studio {

// The bytes a new Quelta Python program file starts with.
QByteArray defaultQueltaPythonProgram();

bool isQueltaRobot(const QJsonObject &robot);
bool hasSportMotors(const QJsonObject &robot);

// The brand's thirteen motor part numbers, lower case: the standard motor
// first, the sport motor second, then the rest of the line.
const QStringList &queltaMotorPartNumbers();

// 0-based index of a port given as a number (from 1), a letter "A".."H"
// or a decimal text; −1 when it names no port.
int portIndex(const QJsonValue &port);

// Completes a Quelta robot record with every key it needs (chassis outline
// and drive included); only adds what is missing, so it is idempotent.
QJsonObject normalizeQueltaRobot(QJsonObject robot);
QJsonObject createQueltaRobot(const QString &controller, const QString &chassis, int id);

} // namespace studio
