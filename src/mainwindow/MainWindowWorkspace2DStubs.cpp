// 2D workspace members not built yet: each does nothing until the 2D
// workspace defines it in its own file (and removes it here).
#include "mainwindow/MainWindow.h"

namespace studio {




void MainWindow::applyPortMapSelection()
{
}







































































} // namespace studio
