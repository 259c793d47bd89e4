#pragma once

// The rules the project answers its questions by, as free functions over
// state that others read too: the program on show in the code workspace,
// whether a folder workspace is open, a program's controller and its memory
// cells. The project's own answers call these, so there is one piece of logic.

#include <QJsonArray>
#include <QString>

namespace studio {
struct ProjectState;
struct ShellState;
} // namespace studio

namespace studio::projectRules {

// The blocks or flowchart editor is on show rather than the text editor.
bool isVisualEditorActive(const ShellState &shell);
// The program of the editor on show (a blocks or flowchart tab's file too).
QString editorProgramPath(const ShellState &shell, const ProjectState &project);
bool isFolderWorkspaceOpen(const ProjectState &project);
// The controller a program is for: recorded, told by its file, its open tab
// or the robot it is bound to; empty when none.
QString programController(const ShellState &shell, const ProjectState &project, const QString &path);
// A program's memory cells (one cell map in a one-element array).
QJsonArray programMemoryCells(const ShellState &shell, const ProjectState &project, const QString &path,
                              const QJsonArray &fallback);

} // namespace studio::projectRules
