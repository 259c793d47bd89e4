#pragma once
// The line-art icon of a VEX IQ command of the catalogue, drawn in the
// colour the command tree asks for; null when no shape fits the command.

#include <QColor>
#include <QIcon>
#include <QJsonObject>

namespace studio {

QIcon vexCommandIcon(const QJsonObject &entry, const QColor &color);

} // namespace studio
