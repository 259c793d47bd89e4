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







void MainWindow::createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath)
{
}




bool MainWindow::importQlFolder(const QString &folder, const QString &mainProgram, const QString &controller)
{
    return false;
}

bool MainWindow::importTorvelProject(const QString &path)
{
    return false;
}




void MainWindow::openFilesPanelEntry(const QString &path)
{
}




















void MainWindow::openBlocks(const QString &path, const QString &controller)
{
}


void MainWindow::openDiagramExample(const QString &fileName)
{
}


void MainWindow::commandContextTitle()
{
}



void MainWindow::buildEv3Visual(BlocksEditor *editor)
{
}


















void MainWindow::syncBlocksProgram()
{
}






} // namespace studio
