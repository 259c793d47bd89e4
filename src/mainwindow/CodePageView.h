#pragma once

// What the code page shows, read from the shell's widgets and the 2D run's
// picker: the code page answers with these, and the controllers that only
// read it (the web pages, the links) read them the same way.

class QWidget;

namespace studio {

struct RunState;

// The tab holds a program of a 3D model's controller.
bool hasController3D(const QWidget *tab);
// The robot the 2D run's picker names, else the active one.
int chosenRobot(const RunState *run, int activeRobotId);

} // namespace studio
