#pragma once
// The program texts the blocks editor derives from what a page generated:
// EV3 C++ as it stands or written again in Python / EV3 BASIC, and C for the
// native brand controllers.

#include <QJsonObject>
#include <QString>

namespace studio {

QString ev3VisualSource(const QString &generated, const QJsonObject &robot, const QString &language, QString *error);
QString controllerVisualSource(const QString &generated, QString *error, const QString &board);

} // namespace studio
