// Robot sketches on the field and in the 3D model: the circuit project as a
// robot (saving an unsaved one as the window's draft), placing and binding a
// sketch to a 2D Uno robot, and the way back to the circuit page.
#include "mainwindow/arduino/ArduinoPage.h"
#include "core/ProgramLanguage.h"
#include "core/RobotKinds.h"
#include "core/Prompts.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "mainwindow/ProjectSupport.h"
#include "mainwindow/RobotSketches.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

namespace studio {

namespace {

bool isCircuitPath(const QString &path)
{
    return isCircuitProjectPath(path);
}

} // namespace

// Tells whether the circuit now open is the one attached to the 3D page. An unsaved circuit has no
// path of its own and is recognised by its draft path. The comparison is between strings, so
// robotSketchSource3D has to hold an absolute path.
bool ArduinoPage::isRobotCircuitOpen() const
{
    if (!pageState.arduinoWorkspace || pageState.robotSketchSource3D.isEmpty())
        return false;
    const QString file = pageState.arduinoWorkspace->filePath();
    if (file.isEmpty())
        return pageState.robotSketchDraftPath == pageState.robotSketchSource3D;
    return QFileInfo(file).absoluteFilePath() == pageState.robotSketchSource3D;
}

int ArduinoPage::robotForCircuit(const QString &path) const
{
    // The result -1 stands for no robot, which is also the answer for a circuit without a file.
    return path.isEmpty() ? -1 : robotForSketch(QFileInfo(path).absoluteFilePath());
}

void ArduinoPage::createRobotSketchProject(bool to3D)
{
    if (!pageState.arduinoWorkspace)
        return;
    const bool open3D = isRobotCircuitOpen();
    // The remembered water flag counts only while the open circuit is the one it was stored for.
    const bool water = open3D && pageState.robotSketchWater;
    if (!to3D && (water || waterPageActive()))
        return;
    const QDir app = installationDirectory();
    // The two targets have different requirements: the 3D simulation for this controller and mode,
    // or the installed Uno component for the 2D field.
    if (to3D ? !isSimulation3DAvailable(controllerKey(Controller::Uno), water)
             : !isComponentInstalled(ComponentArduinoUno, app))
        return;
    if (to3D && open3D) {
        // The 3D page opened this sketch and holds it already.
        pageState.returnToArduinoPending = widgets.centralStack->currentWidget() == pageState.arduinoWorkspace;
        if (water) {
            emit waterRobotsRequested();
        } else {
            windowShell->showWorkspaceTabQuietly(widgets.simulation3DTab);
            windowShell->showCentralPage(widgets.workspacePage);
        }
        setWindowTitle(QStringLiteral("Kelvaris"));
        return;
    }
    QString path = pageState.arduinoWorkspace->filePath();
    if (!isCircuitPath(path)) {
        // The draft path is made once and then reused. Later calls save over the same file, so a
        // robot already bound to the draft is found again by robotForSketch and no second draft
        // appears.
        if (pageState.robotSketchDraftPath.isEmpty())
            pageState.robotSketchDraftPath =
                QDir(appDataFilePath(QStringLiteral("robot-sketch-links/") + arduino::newObjectId()))
                    .filePath(QStringLiteral("Скетч.kvcircuit"));
        path = pageState.robotSketchDraftPath;
        QString error;
        // A folder that cannot be created stops the save from being tried and leaves error empty,
        // hence the general text below. A failed save is reported with its own message if it gives
        // one.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())
            || !pageState.arduinoWorkspace->document().save(path, &error)) {
            prompts->warning(widgets.frame, Localization::tr("Скетч Arduino"),
                             error.isEmpty() ? Localization::tr("Не удалось сохранить черновик скетча.") : error);
            return;
        }
    }
    // Pins already set by the user win: first those of the robot bound to this sketch, then those
    // kept for the 3D page. Otherwise the object stays empty.
    const int robot = robotForSketch(QFileInfo(path).absoluteFilePath());
    QJsonObject pins;
    if (robot >= 0)
        pins = world->robot(robot).value(QLatin1String("arduinoPins")).toObject();
    else if (open3D)
        pins = pageState.robotSketchPins;
    placeRobotSketch(path, to3D, pins);
}

void ArduinoPage::placeRobotSketch(const QString &path, bool to3D, const QJsonObject &pins)
{
    const bool active3D = waterPageActive();
    if (!to3D && active3D)
        return;
    if (to3D ? !isSimulation3DAvailable(controllerKey(Controller::Uno), active3D)
             : !isComponentInstalled(ComponentArduinoUno, installationDirectory()))
        return;
    QString error;
    // The sketch is resolved just to see whether it can be used. This comes before the running
    // simulation is stopped, so an unusable file changes nothing.
    if (resolveRobotSketch(path, &error).isEmpty()) {
        prompts->warning(widgets.frame, Localization::tr("Программа Arduino"), error);
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Has to be read before showCentralPage below, which changes the page this test looks at.
    const bool fromCircuit =
        pageState.arduinoWorkspace && widgets.centralStack->currentWidget() == pageState.arduinoWorkspace;
    if (runState->simulationRunning || windowShell->isBusy() || !pageState.unoRobotHosts.isEmpty())
        windowShell->stopAll();

    if (to3D) {
        if (page3D)
            page3D->attachArduinoSketch(absolute, pins);
        windowShell->showWorkspaceTabQuietly(widgets.simulation3DTab);
        if (fromCircuit)
            pageState.returnToArduinoPending = true;
        windowShell->showCentralPage(widgets.workspacePage);
        emit workspaceUiUpdateRequested();
        return;
    }

    // Picks the robot in three steps: the selected one if it is an Uno, else the first Uno in the
    // scene, else a new one. With a robot of another kind selected as 3 and an Uno with id 7 in
    // the scene, the sketch goes to 7.
    const QComboBox *picker = runState->robotPicker;
    int robotId = picker && picker->currentIndex() >= 0 ? picker->currentData().toInt() : -1;
    if (!isArduinoUnoRobot(world->robot(robotId))) {
        robotId = -1;
        for (const QJsonValue &value : world->scene().value(QLatin1String("robots")).toArray()) {
            if (isArduinoUnoRobot(value.toObject())) {
                robotId = value.toObject().value(QLatin1String("id")).toInt(-1);
                break;
            }
        }
    }
    if (robotId < 0) {
        QJsonObject robot = createArduinoUnoRobot(0);
        // The given pins reach only a newly created robot; an existing one keeps its own.
        if (!pins.isEmpty())
            robot.insert(QStringLiteral("arduinoPins"), pins);
        robotId = world->addRobot(robot);
        if (robotId >= 0)
            emit newRobotPlaceRequested(robotId);
        // A negative id means that the robot was not added. The return comes before the page is
        // switched, so the user stays where they were.
        if (robotId < 0) {
            prompts->information(widgets.frame, Localization::tr("2D-модель"),
                                 Localization::tr("Освободи место для Arduino Uno на поле."));
            return;
        }
    }
    if (fromCircuit)
        pageState.returnToArduinoPending = true;
    windowShell->showCentralPage(widgets.workspacePage);
    emit robotSelectorRefreshRequested(robotId);
    emit robotPickRequested(robotId);
    // No editor is requested, as the 2D tab is opened right after.
    bindRobotSketch(robotId, absolute, false);
    windowShell->showWorkspaceTab(widgets.simulation2DTab);
    emit robotTabRequested();
}

void ArduinoPage::bindRobotSketch(int robotId, const QString &path, bool openEditor)
{
    // The binding is requested first, so that the requests after it, from the robot switch to the
    // panel update, come when the new sketch has been announced.
    emit sketchProgramBindRequested(robotId, path);
    emit activeRobotSwitchRequested(robotId);
    emit projectModifiedRequested();
    emit projectFilesRefreshRequested();
    emit robotPanelUpdateRequested();
    if (!openEditor)
        return;
    // A plain sketch file is shown in the code tab. Any other path, such as a circuit project,
    // goes to the sketch editor together with the robot and its pins.
    if (isSketchPath(path)) {
        windowShell->showWorkspaceTab(widgets.codeTab);
    } else {
        showRobotSketchEditor(
            QJsonObject{{QStringLiteral("path"), path},
                        {QStringLiteral("robot"), robotId},
                        {QStringLiteral("arduinoPins"), world->robot(robotId).value(QLatin1String("arduinoPins"))}});
    }
}

void ArduinoPage::returnToArduino()
{
    if (!pageState.returnToArduinoPending || !pageState.arduinoWorkspace
        || widgets.centralStack->currentIndex() != widgets.workspacePage)
        return;
    QMainWindow *frame = widgets.frame;
    // Full screen entered for the 3D tab must not carry over to the circuit page, so the window
    // first goes back to maximized or normal, as the property recorded it.
    if (widgets.workspaceTabs->currentIndex() == widgets.simulation3DTab && frame->isFullScreen()) {
        if (frame->property("simulation3DWasMaximized").toBool())
            frame->showMaximized();
        else
            frame->showNormal();
    }
    // The water flag is passed on only if the open circuit is still the one attached to the 3D
    // page; any other circuit is shown in the normal mode.
    showArduinoWorkspace(QString(), isRobotCircuitOpen() && pageState.robotSketchWater);
}

} // namespace studio
