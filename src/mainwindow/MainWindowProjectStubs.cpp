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









































bool MainWindow::buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload)
{
    return false;
}

void MainWindow::buildEv3Python(const QString &sourcePath, bool upload)
{
}

void MainWindow::buildEv3Visual(BlocksEditor *editor)
{
}



void MainWindow::buildT2C(bool upload, BlocksEditor *editor)
{
}

void MainWindow::buildVexProgram(bool upload)
{
}

void MainWindow::compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
}



void MainWindow::configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code)
{
}


void MainWindow::editVexPorts(const QJsonObject &robot, BlocksEditor *blocks, const std::function<bool(const QJsonObject &)> &apply, CodeEditor *code)
{
}

QString MainWindow::ev3VisualUploadLanguage() const
{
    return {};
}

void MainWindow::handleVexScriptOutput(const QJsonObject &runContext, bool ok, const QString &message)
{
}

void MainWindow::probeVexBrain()
{
}

void MainWindow::provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
}

void MainWindow::showVisualUploadLanguageMenu()
{
}

void MainWindow::showVisualUploadMenu()
{
}

void MainWindow::startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain)
{
}


QMenu *MainWindow::updateEv3VisualUploadLanguages()
{
    return nullptr;
}

QMenu *MainWindow::updateT2VisualUploadLanguages()
{
    return nullptr;
}

void MainWindow::uploadEv3Vm(const QByteArray &bytecode, const QString &name)
{
}

QMenu *MainWindow::vexUploadSlotsMenu()
{
    return nullptr;
}

QString MainWindow::visualUploadLanguage() const
{
    return {};
}

} // namespace studio
