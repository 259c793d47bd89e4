// The window's side of its Arduino page: the page made with the window's
// services, World and frame, and the link through which the page reaches
// the run, the 2D and 3D workspace and the open project.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"

#include "canvas/Canvas.h"
#include "mainwindow/ProjectSupport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>

namespace studio {

// Answers the Arduino page's requests by forwarding them to the main window and its controllers,
// so the page depends on the ArduinoPageHost interface and not on MainWindow. Calls travel from
// the page through the link's one window pointer to the run, the workspace, the canvas or the
// project, and results come back the same way. Most answers are a single forwarded call, while
// binding a sketch updates several of the project's maps in a fixed order. createArduinoPage makes
// the link before the page that receives it, and must run before arduinoPage() is used.
class MainWindowArduinoLink : public ArduinoPageHost
{
public:
    explicit MainWindowArduinoLink(MainWindow *window) : w(window) {}

    void stopAll() override { w->stopAll(); }
    bool isBusy() const override { return w->isBusy(); }
    bool maybeSave() override { return w->project().maybeSave(); }
    void updateWorkspaceUi() override { w->updateWorkspaceUi(); }
    void updateCodeActions() override { w->updateCodeActions(); }
    void setLightAppearance(bool light) override { w->setLightAppearance(light); }
    void rememberCircuitProjectFile(const QString &path) override { w->rememberCircuitProjectFile(path); }
    void addRecentProjectsMenu(QMenu *parent, const QString &objectName) override
    {
        w->addRecentProjectsMenu(parent, objectName);
    }
    void addInterfaceMenus(QMenu *menu, bool withObjectNames) override { w->addInterfaceMenus(menu, withObjectNames); }
    void configureProgramPorts() override { w->configureProgramPorts(); }
    void showHelp() override { w->showHelp(); }
    void showPresentation(int deck, QWidget *parent) override { w->showPresentation(deck, parent); }
    void showFeedbackDialog() override { w->showFeedbackDialog(); }

    bool simulationRunning() const override { return w->runState().simulationRunning; }
    double simulationSpeed() const override { return w->runState().simulationSpeed; }
    // Programs run in two ways, as processes listed in programProcesses or as Python programs of
    // the 2D controller, and either one alone makes the answer true.
    bool runProgramsRunning() const override { return !w->runState().programProcesses.isEmpty() || w->run2D().pythonProgramsRunning(); }
    void appendRunOutput(const QString &text) override { w->run2D().appendRunOutput(text); }
    void setRunStatus(const QString &text) override
    {
        if (w->statusLabel)
            w->statusLabel->setText(text);
    }

    bool isSimulation3DActive() const override { return w->blocks().isSimulation3DActive(); }
    void showWaterRobots() override { w->builds().showWaterRobots(); }
    Simulation3DPage *simulation3DPage() const override { return w->simulation3DPage; }
    int pickedRobot() const override
    {
        QComboBox *picker = w->runState().robotPicker;
        // The robot id is the item's data, not its position: with items holding ids 4 and 9 and
        // the second one current, the result is 9. No picker or no selection gives -1.
        return picker && picker->currentIndex() >= 0 ? picker->currentData().toInt() : -1;
    }
    void pickRobot(int robotId) override
    {
        if (QComboBox *picker = w->runState().robotPicker) {
            const int index = picker->findData(robotId);
            // findData gives -1 for an unknown id, and passing that on would clear the picker's
            // selection; instead the current robot stays picked.
            if (index >= 0)
                picker->setCurrentIndex(index);
        }
    }
    void refreshRobotSelector(int robotId) override { w->refreshRobotSelector(robotId); }
    int clearNewRobotPlace(int robotId) override { return w->run2D().clearNewRobotPlace(robotId); }
    void showRobotTab() override
    {
        if (w->runState().sideTabs) {
            if (w->runState().robotTab)
                w->runState().sideTabs->setCurrentWidget(w->runState().robotTab);
            w->runState().sideTabs->setVisible(true);
        }
    }
    bool applyRobotConfiguration(int robotId, const QJsonObject &robot) override
    {
        // Without a canvas the answer is false, the same as a configuration the canvas turns down.
        return w->canvas && w->canvas->applyRobotConfiguration(robotId, robot);
    }
    void updateRobotPanel() override { w->run2D().updateRobotPanel(); }

    bool projectOpen() const override { return w->projectOpen || w->isFolderWorkspaceOpen(); }
    QMap<int, QString> programPaths() const override { return w->programPaths; }
    int activeRobotId() const override { return w->activeRobotId; }
    // Makes the sketch at path the robot's program and drops its former block program. The maps
    // are filled before the switch of robot, so the switch already finds the sketch in them; the
    // file list and the robot panel are refreshed at the end.
    void bindSketchProgram(int robotId, const QString &path) override
    {
        if (w->projectFolder.isEmpty())
            w->projectFolder = createWorkspaceDirectory();
        w->programPaths.insert(robotId, path);
        w->programKinds.insert(robotId, QStringLiteral("ino"));
        // The sketch's own folder becomes the source root: /work/blink/blink.ino gives
        // /work/blink.
        w->sourceRoots.insert(robotId, QFileInfo(path).absolutePath());
        // Entries left from a block program would contradict the new kind "ino", so the document,
        // the block file and the pending compile mark all go.
        w->blockDocuments.remove(robotId);
        w->blockFiles.remove(robotId);
        w->compileRequiredRobots.remove(robotId);
        // Makes the switch start from no robot even if this one was active: rebinding robot 2 goes
        // from -1 to 2, not from 2 to 2.
        w->activeRobotId = -1;
        w->switchActiveRobot(robotId);
        if (!w->projectFiles.contains(path))
            w->projectFiles.append(path);
        w->projectModified = true;
        w->captureFolderWorkspace();
        w->refreshFiles();
        w->run2D().updateRobotPanel();
    }
    void markProjectModified() override { w->projectModified = true; }
    void setProgramController(const QString &path, const QString &controller) override
    {
        w->project().setProgramController(path, controller);
    }
    void openSource(const QString &path, const QString &controller) override { w->code().openSource(path, controller); }
    QTabWidget *editorTabs() const override { return w->editorTabs; }

private:
    MainWindow *w;
};

void MainWindow::createArduinoPage()
{
    arduinoPageLink = std::make_unique<MainWindowArduinoLink>(this);
    ArduinoPageWidgets widgets;
    widgets.frame = this;
    widgets.homePage = HomePage;
    widgets.workspacePage = WorkspacePage;
    widgets.codeTab = CodeTab;
    widgets.simulation2DTab = Simulation2DTab;
    widgets.simulation3DTab = Simulation3DTab;
    // The page is a Qt child of the window, while the link stays owned by arduinoPageLink and is
    // passed as a plain pointer.
    arduinoPageController = new ArduinoPage(ShellState::services, world, widgets, arduinoPageLink.get(), this);
}

// Dereferences the pointer unchecked, so it may be called only after createArduinoPage.
ArduinoPage &MainWindow::arduinoPage() const
{
    return *arduinoPageController;
}

void MainWindow::openArduinoWorkspace(const QString &path, int flag)
{
    arduinoPage().openArduinoWorkspace(path, flag);
}

} // namespace studio
