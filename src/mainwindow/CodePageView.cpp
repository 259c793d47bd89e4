/*
 * Answers from widget state whether a tab belongs to a 3D controller and which robot a 2D run
 * means.
 */
#include "mainwindow/CodePageView.h"

#include "editor/CodeEditor.h"
#include "mainwindow/MainWindowState.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

namespace studio {

bool hasController3D(const QWidget *tab)
{
    return tab && tab->property("controller3D").isValid();
}

int chosenRobot(const RunState *run, int activeRobotId)
{
    // An empty combo box has index -1, so activeRobotId is used then.
    if (run && run->robotPicker && run->robotPicker->currentIndex() >= 0)
        return run->robotPicker->currentData().toInt();
    return activeRobotId;
}

} // namespace studio
