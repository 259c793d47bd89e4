// The window's members that forward to its builds.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"

namespace studio {

// Lets window code start builds and ask about upload languages without reaching for the build
// controller. Each member passes its arguments to builds() and returns the result as it came, so
// createBuilds must have run first.
bool MainWindow::buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload)
{
    // The result steers ev3Route: true ends the route there, false sends the program on to the
    // build manager.
    return builds().buildEv3Cpp(file, baseName, robotId, upload);
}

void MainWindow::buildEv3Python(const QString &sourcePath, bool upload)
{
    builds().buildEv3Python(sourcePath, upload);
}

void MainWindow::uploadEv3Vm(const QByteArray &bytecode, const QString &name)
{
    builds().uploadEv3Vm(bytecode, name);
}

void MainWindow::buildEv3Visual(BlocksEditor *editor)
{
    builds().buildEv3Visual(editor);
}

// buildAndUpload passes a null editor when the program comes from source text and not from a block
// page.
void MainWindow::buildT2C(bool upload, BlocksEditor *editor)
{
    builds().buildT2C(upload, editor);
}

void MainWindow::buildVexProgram(bool upload, BlocksEditor *editor)
{
    builds().buildVexProgram(upload, editor);
}

// The caller owns reply and keeps it alive until the call returns.
void MainWindow::provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
    builds().provideVexBlocks(document, robot, reply);
}

QString MainWindow::visualUploadLanguage() const
{
    return builds().visualUploadLanguage();
}

QString MainWindow::ev3VisualUploadLanguage() const
{
    return builds().ev3VisualUploadLanguage();
}

void MainWindow::showVisualUploadMenu()
{
    builds().showVisualUploadMenu();
}

void MainWindow::buildNxcFor2D(bool upload)
{
    builds().buildNxcFor2D(upload);
}

void MainWindow::assignProgramToRobot(bool to3D)
{
    builds().assignProgramToRobot(to3D);
}

void MainWindow::show3DModel()
{
    builds().show3DModel();
}

void MainWindow::showWaterRobots()
{
    builds().showWaterRobots();
}

} // namespace studio
