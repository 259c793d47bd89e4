// Which robot a program open in an editor is meant for (the rule is the
// run's shared one).
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/run2d/Run2DRules.h"

namespace studio {

QJsonObject Run2DController::robotProfileForProgram(QWidget *editor) const
{
    return fieldRules::robotProfileForProgram(fieldView(), editor);
}

} // namespace studio
