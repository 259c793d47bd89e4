// The Uno robot pins dialog: one combo box per signal of the wiring table,
// each pin usable once, a connections view and the header download.
#pragma once

#include <QJsonObject>

class QWidget;

namespace studio {

class Prompts;

// Runs modally; on "Применить" replaces *pins with one entry per signal and
// returns true, else leaves it and returns false. `headerParent` owns the
// header download's dialogs.
bool editUnoPinsDialog(QWidget *headerParent, Prompts &prompts, QJsonObject *pins, QWidget *parent);

} // namespace studio
