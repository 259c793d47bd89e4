#pragma once
// The program texts the blocks editor derives from what a page generated:
// EV3 C++ as it stands, or in Python / EV3 BASIC; C for the native brand
// controllers. Until the translators and the brand builder are in the
// studio, only the EV3 C++ text is made; the others fail with their text.

#include <QJsonObject>
#include <QString>

namespace studio {

QString ev3VisualSource(const QString &generated, const QJsonObject &robot, const QString &language, QString *error);
QString controllerVisualSource(const QString &generated, QString *error, const QString &board);

} // namespace studio
