#pragma once

// The pages of the window's central stack and of its workspace tabs, in the
// order the shell adds them, and what they show, read from the shell's
// widgets.

namespace studio {

class BlocksEditor;
class CodeEditor;
struct ShellState;

enum CentralPage { HomePage = 0, WorkspacePage = 1 };
enum WorkspaceTab { CodeTab = 0, Simulation2DTab = 1, Simulation3DTab = 2 };

// The blocks or flowchart editor in view on the code tab: the visual editor
// while it is active, else the editor tab on show; null elsewhere.
BlocksEditor *blocksEditorInView(const ShellState &shell, bool visualEditorActive);
// That editor when its program is for the EV3, for a Quelta controller with
// a native build, or a flowchart on the workspace page; else null.
BlocksEditor *ev3BlocksEditorInView(const ShellState &shell, bool visualEditorActive);
BlocksEditor *qlNativeBlocksEditorInView(const ShellState &shell, bool visualEditorActive);
BlocksEditor *diagramEditorInView(const ShellState &shell, bool visualEditorActive);
// The 3D page in water mode, away from the home page.
bool isWaterSceneShown(const ShellState &shell);
// The text editor tab on show, or null; whether it was opened from the 3D
// model while the code page shows it.
CodeEditor *codeEditorInView(const ShellState &shell);
bool isController3DTabShown(const ShellState &shell);

} // namespace studio
