// One-line forwarders to the code page for the window's files not moved yet.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::appendOutput(const QString &text) { code().appendOutput(text); }

} // namespace studio
