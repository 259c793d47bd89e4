// Project and code commands not built yet: each does nothing until its
// concern defines it in its own file (and removes it here).
#include "mainwindow/MainWindow.h"

#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"

#include <QFile>
#include <QTabWidget>

#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

namespace studio {



































































} // namespace studio
