// Saving a Uno robot's KelvarisPins.h where the user chooses.
#pragma once

#include <QJsonObject>

class QWidget;

namespace studio {

class Prompts;

// Asks for a file (save mode, suffix "h") and writes the header through an
// atomic save; a table that does not resolve does nothing. Returns whether
// a file was written.
bool saveUnoPinsHeader(QWidget *parent, Prompts &prompts, const QJsonObject &pins, bool water);

} // namespace studio
