// The task and readings panel of the 2D page: the task's text and status,
// the run's times, the chosen robot's readings and its controller's screen.
#include "mainwindow/run2d/Run2DController.h"

#include "connections/MemoryGrid.h"
#include "core/Localization.h"
#include "core/StepTimes.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "mainwindow/CodeActions.h"
#include "simulation/BrickWidget.h"
#include "simulation/ControllerConsole.h"
#include "simulation/GraphWidget.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace studio {

void Run2DController::refreshTaskPanel()
{
    const steptimes::Scope timed(steptimes::Step::Panels);
    if (!run.readingsTable)
        return;
    const int robotId =
        run.robotPicker && run.robotPicker->currentIndex() >= 0 ? run.robotPicker->currentData().toInt() : -1;
    const QJsonObject telemetry = robotId >= 0 ? shell.world->robotTelemetry(robotId) : QJsonObject();
    syncRobotMemoryTab(isQueltaRobot(telemetry));
    const QJsonObject snapshot = shell.world->snapshot();
    const double time = snapshot.value(QLatin1String("time")).toDouble();
    const QJsonObject result = snapshot.value(QLatin1String("taskResult")).toObject();
    showTaskState(shell.world->scene(), result, time);
    showRunTimes(time);

    const QString platform = telemetry.value(QLatin1String("platform")).toString();
    showReadings(telemetry, platform, result);
    if (run.screenStack && robotId >= 0)
        showControllerScreen(robotId, telemetry, platform);
    if (run.simulationRunning && shell.graphWidget) {
        shell.graphWidget->addSamples(plotSamples(snapshot.value(QLatin1String("robots")).toArray()), time / 1000);
    }
}

// The memory cells' tab follows whether the picked robot is a Quelta one.
void Run2DController::syncRobotMemoryTab(bool quelta)
{
    if (run.sideTabs && run.robotMemoryGrid) {
        const int cellsTab = run.sideTabs->indexOf(run.robotMemoryGrid);
        if (cellsTab >= 0 && run.sideTabs->isTabVisible(cellsTab) != quelta)
            codeEditing.updateRobotMemoryTab();
    }
}

// The task text and status; a task that has ended stops the run.
void Run2DController::showTaskState(const QJsonObject &scene, const QJsonObject &result, double time)
{
    // Paused programs still make a run; an attempt is over once the clock has
    // run and nothing runs any more.
    const bool runGoing = run.simulationRunning || !run.programProcesses.isEmpty() || arduino.isBusy() || time <= 0;
    const QString status = taskStatusText(result, runGoing);
    const QString html = taskHtml(scene, result, runGoing);
    if (run.taskBrowser->property("content").toString() != html) {
        run.taskBrowser->setHtml(html);
        run.taskBrowser->setProperty("content", html);
    }
    if (run.taskStatusLabel) {
        run.taskStatusLabel->setText(status);
        run.taskStatusLabel->setToolTip(QString());
    }
    if (taskEndsRun(run.simulationRunning, scene, result)) {
        windowShell.stopAll();
        // The panel's words, not the raw status key.
        windowShell.setStatusText(status);
    }
}

void Run2DController::showRunTimes(double time)
{
    if (run.statusTimeLabel)
        run.statusTimeLabel->setText(QString::number(time / 1000, 'f', 2) + QStringLiteral(" s"));
    if (run.simulationRunning)
        updateModelTimeLabel();
    if (run.simulationTime)
        run.simulationTime->setText(modelTimeText(shell.world->time()));
}

// The readings table, its cells changed only where their text did.
void Run2DController::showReadings(const QJsonObject &telemetry, const QString &platform, const QJsonObject &result)
{
    // The robot's own catalogue names its sensors first.
    const QList<SensorKind> catalog = sensorCatalog(telemetry);
    const auto title = [&platform, &catalog](const QString &type) {
        for (const SensorKind &kind : catalog)
            if (kind.id == type)
                return Localization::translate(kind.title);
        return Localization::translate(findSensorKind(type, platform).title);
    };
    const QList<ReadingRow> rows = readingRows(telemetry, result.value(QLatin1String("variables")).toObject(), title);
    run.readingsTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const QString cells[2] = {rows.at(row).label, rows.at(row).text};
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem *item = run.readingsTable->item(row, column);
            if (!item) {
                item = new QTableWidgetItem(cells[column]);
                run.readingsTable->setItem(row, column, item);
            } else if (item->text() != cells[column]) {
                item->setText(cells[column]);
            } else {
                continue;
            }
            item->setToolTip(cells[column]);
        }
    }
}

// The brick's picture or the controller's console, whichever the robot has.
void Run2DController::showControllerScreen(int robotId, const QJsonObject &telemetry, const QString &platform)
{
    const std::optional<Controller> controller = robotController(telemetry);
    const bool console = robotPlatformOf(platform) == RobotPlatform::Quelta || isVexRobot(telemetry)
                         || controller == Controller::Nxt || controller == Controller::Spike;
    // Shown or hidden by the robot tab's "Экран контроллера" only.
    run.screenStack->setCurrentIndex(console ? 1 : 0);
    run.brickWidget->setTelemetry(telemetry);
    if (console && !isArduinoUnoRobot(telemetry))
        run.controllerConsole->setTelemetry(telemetry, shell.world->robotScreen(robotId));
}

} // namespace studio
