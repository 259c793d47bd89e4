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

bool MainWindow::activateCachedProjectForRobot(int robotId)
{
    return false;
}

QString MainWindow::addProgramToProject(const QString &path)
{
    return {};
}

void MainWindow::addProjectResources()
{
}

void MainWindow::captureFolderWorkspace()
{
}

void MainWindow::chooseWorkingFolder()
{
}

void MainWindow::closeEditorTabs(bool all)
{
}

void MainWindow::closeProject()
{
}

bool MainWindow::confirmSaveAllOnClose()
{
    return true; // nothing unsaved yet
}

bool MainWindow::confirmSaveModelProgram(QWidget *tab)
{
    return false;
}

bool MainWindow::confirmClose3DProgramTab(QWidget *tab)
{
    return false;
}

void MainWindow::createDiagram(const QJsonObject &document, const QString &suggestedName, const QString &examplePath)
{
}

void MainWindow::createDraftProject(const QString &controller, const QString &kind, const QString &spikeProfile, bool standardRobot)
{
}

void MainWindow::createProjectFilesPanel()
{
}

QWidget *MainWindow::findCachedProgramTab(const QString &path)
{
    return nullptr;
}

bool MainWindow::hasController3DTabs() const
{
    return false;
}

bool MainWindow::importQlFolder(const QString &folder, const QString &mainProgram, const QString &controller)
{
    return false;
}

bool MainWindow::importTorvelProject(const QString &path)
{
    return false;
}

bool MainWindow::isFolderWorkspaceModified() const
{
    return false;
}

void MainWindow::listWorkingFolder(QTreeWidgetItem *item)
{
}

void MainWindow::newProject()
{
}

void MainWindow::openFilesPanelEntry(const QString &path)
{
}

void MainWindow::openPanelItem(const QString &kind, const QString &path)
{
}

void MainWindow::openProgramDialog()
{
}

void MainWindow::openProjectDialog()
{
}

bool MainWindow::openWorkingFolder(const QString &path)
{
    return false;
}

void MainWindow::openWorkspaceFolder()
{
}

void MainWindow::placeProgramInFolderWorkspace(const QJsonObject &scene, const QString &programIdentity, const QString &sharedScene, QJsonObject *sceneToLoad, QString *error)
{
}

void MainWindow::refreshFiles()
{
}

void MainWindow::rememberFolderWorkspaceRobots(const QString &projectPath)
{
}

bool MainWindow::restoreCachedProject(const QString &key)
{
    return false;
}

void MainWindow::restoreFolderWorkspace()
{
}

bool MainWindow::saveProgramTab(QWidget *tab, bool chooseName, const QString &copyPath)
{
    return false;
}

QString MainWindow::sharedSceneId() const
{
    return {};
}

void MainWindow::showNewProjectDialog(const QString &platform)
{
}

void MainWindow::showProjectFiles()
{
}

void MainWindow::showProjectFilesDialog()
{
}

void MainWindow::showWaterProjectDialog()
{
}

bool MainWindow::stashCurrentProject()
{
    return false;
}

bool MainWindow::switchToProject(const QString &pathOrKey)
{
    return false;
}

QString MainWindow::currentProgramPath() const
{
    return {};
}

CodeEditor *MainWindow::currentCodeEditor() const
{
    return nullptr;
}

BlocksEditor *MainWindow::currentEv3BlocksEditor() const
{
    return nullptr;
}

BlocksEditor *MainWindow::currentQueltaBlocksEditor() const
{
    return nullptr;
}

BlocksEditor *MainWindow::currentQueltaNativeBlocksEditor() const
{
    return nullptr;
}

BlocksEditor *MainWindow::currentQlNativeBlocksEditor() const
{
    return nullptr;
}

bool MainWindow::isController3DTabActive() const
{
    return false;
}

void MainWindow::openBlocks(const QString &path, const QString &controller)
{
}

void MainWindow::openBlocksFile(const QString &path, const QString &controller)
{
}

void MainWindow::openDiagramExample(const QString &fileName)
{
}

void MainWindow::openModelProgram(const QString &path, const QString &controller, int robotId, bool water, const QString &title)
{
}

void MainWindow::open3DProgramEditor(const QString &path, const QString &controller, int robotId, bool water, const QString &title)
{
}

// The least opener of a text program: one code tab per file, found again by
// its path. The full opener of the code commands replaces it.
bool MainWindow::openSource(const QString &path, const QString &controller)
{
    Q_UNUSED(controller);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (int i = 0; i < editorTabs->count(); ++i) {
        if (QFileInfo(editorTabs->widget(i)->property("path").toString()).canonicalFilePath() == canonical) {
            editorTabs->setCurrentIndex(i);
            return true;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 128LL * 1024 * 1024)
        return false;
    auto *editor = new CodeEditor;
    editor->setObjectName(QStringLiteral("codeEditor"));
    editor->setLanguage(languageForPath(path));
    editor->setSourceText(QString::fromUtf8(file.readAll()));
    editor->markSaved();
    editor->setProperty("path", QFileInfo(path).absoluteFilePath());
    editorTabs->setCurrentIndex(editorTabs->addTab(editor, QFileInfo(path).fileName()));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!projectFilePath.isEmpty() && !projectFiles.contains(absolute))
        projectFiles.append(absolute);
    return true;
}

QJsonObject MainWindow::readProgramInfo(const QString &path, QString *error)
{
    return {};
}

void MainWindow::updateEditorDeviceHeaders(bool all, QString *error)
{
}

void MainWindow::applyBasicCommandFilter()
{
}

void MainWindow::applyCommandScope()
{
}

void MainWindow::commandContextTitle()
{
}

void MainWindow::insertCommandItem(QTreeWidgetItem *item, int column)
{
}

void MainWindow::refreshCommandTree()
{
}

void MainWindow::refreshEditorCommands()
{
}

void MainWindow::showCommandItemHelp(QTreeWidgetItem *item)
{
}

void MainWindow::showCommandItemMenu(const QPoint &position)
{
}

void MainWindow::syncOutputToggle(bool visible)
{
}

void MainWindow::buildAndUpload(bool upload)
{
}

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

void MainWindow::checkQueltaFirmware()
{
}

void MainWindow::compile()
{
}

void MainWindow::compileVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
}

void MainWindow::configureProgramMemory()
{
}

void MainWindow::configureProgramPorts()
{
}

void MainWindow::configurePorts()
{
}

void MainWindow::configureQLPorts(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code, const std::function<bool(const QJsonObject &)> &apply)
{
}

void MainWindow::configureVexPorts(int robotId, BlocksEditor *blocks, CodeEditor *code)
{
}

void MainWindow::connectDevice(bool quiet)
{
}

void MainWindow::continueWithEv3(const std::function<void()> &continuation)
{
}

void MainWindow::createSpikeConnection()
{
}

void MainWindow::deliverQueltaProgram()
{
}

void MainWindow::editPortDevices(const QJsonObject &robot, BlocksEditor *blocks, CodeEditor *code, const std::function<bool(const QJsonObject &)> &apply)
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

bool MainWindow::isSpikeProject() const
{
    return false;
}

void MainWindow::onBuildFinished(bool ok, const QString &resultFile, int target)
{
}

void MainWindow::playSpikeProgram()
{
}

void MainWindow::prepareBuildManager(int robotId)
{
}

bool MainWindow::prepareUploadFile(QString *path, QString *source)
{
    return false;
}

void MainWindow::probeVexBrain()
{
}

void MainWindow::provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply)
{
}

void MainWindow::resolveBuildDiagnostic(const QString &output)
{
}

QStringList MainWindow::robotBuildSources(int robotId) const
{
    return {};
}

QJsonObject MainWindow::robotDeviceConfiguration(int robotId) const
{
    return {};
}

void MainWindow::runOnDevice()
{
}

void MainWindow::runQueltaProgram()
{
}

bool MainWindow::saveEv3Program(const QByteArray &bytes, const QString &path)
{
    return false;
}

void MainWindow::showBrickToolchainSetup(const QString &reason, const QString &command)
{
}

void MainWindow::showCompilerSettings()
{
}

void MainWindow::showEv3ConnectionDialog(const QStringList &usbDevices)
{
}

void MainWindow::showInstallationIncomplete(const QString &text)
{
}

void MainWindow::showQueltaConnectionDialog(bool upload)
{
}

bool MainWindow::showSpikeConnectionDialog()
{
    return false;
}

void MainWindow::showSpikeResult(const QString &action, const QString &error, const QJsonObject &result)
{
}

void MainWindow::showToolSettings()
{
}

void MainWindow::showVisualUploadLanguageMenu()
{
}

void MainWindow::showVisualUploadMenu()
{
}

void MainWindow::startSpikeProgram(const QString &programPath, const QString &programText, bool play)
{
}

void MainWindow::startVexScript(const QStringList &arguments, const QString &successMessage, bool talksToBrain)
{
}

void MainWindow::stopOnDevice()
{
}

void MainWindow::stopQueltaProgram()
{
}

void MainWindow::syncBlocksProgram()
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

void MainWindow::upload()
{
}

void MainWindow::uploadEv3Vm(const QByteArray &bytecode, const QString &name)
{
}

void MainWindow::uploadQueltaProgram(BlocksEditor *editor, bool upload, const QString &code)
{
}

void MainWindow::uploadToEv3(const QString &programFile, const QString &programName)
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
