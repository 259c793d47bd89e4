#pragma once

#include "editor/Ev3CommandHelp.h"

#include <QIcon>
#include <QString>

namespace studio {

// A square icon painted in the folded category's base colour, drawn on a 24 x 24 grid.
QIcon categoryIcon(const QString &category, int size);
// The icon of the entry's sensor category when it has one, else of its category.
QIcon commandIcon(const Ev3CommandHelp &entry, int size);

} // namespace studio
