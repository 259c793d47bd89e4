// The Quelta flowchart on show and the file name of a Python program.
#include "mainwindow/MainWindow.h"

#include "core/PlatformCatalog.h"
#include "web/BlocksEditor.h"

#include <QFileInfo>

namespace studio {

using namespace Qt::StringLiterals;

// Returns the shown diagram editor only if its document names a Quelta controller and no 3D
// controller tab is active, and derives a Python file name from a program path.
BlocksEditor *MainWindow::currentQueltaBlocksEditor() const
{
    BlocksEditor *editor = blocks().currentDiagramEditor();
    if (!editor || code().isController3DTabActive())
        return nullptr;
    return isQlController(editor->document().value(u"controller"_s).toString()) ? editor : nullptr;
}

QString MainWindow::pythonProgramFileName(const QString &path) const
{
    // Only the last suffix is dropped: "arm.v2.cpp" gives "arm.v2.py".
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty())
        base = QFileInfo(projectFilePath).completeBaseName();
    if (base.isEmpty())
        base = u"program"_s;
    return base + u".py"_s;
}

} // namespace studio
