#pragma once

// What the code page shows, read from the shell's widgets and the 2D run's
// picker: the code page answers with these, and the controllers that only
// read it (the web pages, the links) read them the same way.

class QWidget;

namespace studio {

class CodeEditor;
struct RunState;
struct ShellState;

// The code editor of the program tab on show, or null.
CodeEditor *codeEditorOnShow(const ShellState &shell);
// A tab of a 3D model's controller is on show on the code page.
bool controller3DTabOnShow(const ShellState &shell);
// The tab holds a program of a 3D model's controller.
bool hasController3D(const QWidget *tab);
// The robot the 2D run's picker names, else the active one.
int chosenRobot(const RunState *run, int activeRobotId);

} // namespace studio
