#pragma once

#include "editor/Ev3CommandHelp.h"

#include <QString>
#include <QStringList>

namespace studio {

// The themed help page of one EV3 command; empty for the empty entry.
QString ev3CommandHelpHtml(const Ev3CommandHelp &entry, bool light);
QString ev3CommandHelpHtml(const Ev3CommandHelp &entry);

// C++ of EV3 programs as HTML with coloured spans; line breaks stay.
QString highlightCodeHtml(const QString &code, bool light);
QString highlightCodeHtml(const QString &code);

// The call names of the table's commands outside "Отладка 2D", sorted case-insensitively.
QStringList ev3CommandCallNames();
// The type names of the EV3 library table, in its order.
QStringList ev3TypeWords();

} // namespace studio
