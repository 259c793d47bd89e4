#pragma once

// The pages of the window's central stack and of its workspace tabs, in the
// order the shell adds them.

namespace studio {

enum CentralPage { HomePage = 0, WorkspacePage = 1 };
enum WorkspaceTab { CodeTab = 0, Simulation2DTab = 1, Simulation3DTab = 2 };

} // namespace studio
