// One-line forwarders to the code page for the window's files not moved yet.
#include "mainwindow/MainWindow.h"

namespace studio {

void MainWindow::appendOutput(const QString &text) { code().appendOutput(text); }
void MainWindow::buildAndUpload(bool upload) { code().buildAndUpload(upload); }
void MainWindow::closeEditorTabs(bool all) { code().closeEditorTabs(all); }
void MainWindow::compile() { code().compile(); }
CodeEditor *MainWindow::currentCodeEditor() const { return code().currentCodeEditor(); }
QString MainWindow::currentProgramPath() const { return code().currentProgramPath(); }
bool MainWindow::isController3DTabActive() const { return code().isController3DTabActive(); }
void MainWindow::openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                                  const QJsonValue &water, const QJsonObject &robot)
{
    code().openModelProgram(path, controller, robotId, water, robot);
}
bool MainWindow::openSource(const QString &path, const QString &controller) { return code().openSource(path, controller); }
void MainWindow::prepareBuildManager(int robotId) { code().prepareBuildManager(robotId); }
bool MainWindow::prepareUploadFile(QString *path, QString *source) { return code().prepareUploadFile(path, source); }
void MainWindow::refreshEditorCommands() { code().refreshEditorCommands(); }
void MainWindow::resolveBuildDiagnostic(const QString &output) { code().resolveBuildDiagnostic(output); }
QStringList MainWindow::robotBuildSources(int robotId) const { return code().robotBuildSources(robotId); }
QJsonObject MainWindow::robotDeviceConfiguration(int robotId) const { return code().robotDeviceConfiguration(robotId); }
bool MainWindow::saveEv3Program(const QByteArray &bytes, const QString &path) { return code().saveEv3Program(bytes, path); }
bool MainWindow::saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath)
{
    return code().saveProgramTab(tab, asCopy, onlyWhenChanged, copyPath);
}
void MainWindow::scheduleOutputEnd() { code().scheduleOutputEnd(); }
void MainWindow::stopOnDevice() { code().stopOnDevice(); }
bool MainWindow::updateEditorDeviceHeaders(bool interactive, const QString &onlyPath)
{
    return code().updateEditorDeviceHeaders(interactive, onlyPath);
}
void MainWindow::upload() { code().upload(); }

} // namespace studio
