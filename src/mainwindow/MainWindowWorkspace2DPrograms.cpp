// Robot programs of the 2D field: opening a robot's program and removing a
// binding.
#include "mainwindow/MainWindow.h"

#include "editor/CodeEditor.h"
#include "world/World.h"

#include <QFileInfo>

namespace studio {

// Opens the program bound to a robot in the editor that suits it, or drops the binding. Opening
// makes the robot active first, then goes by program kind and file suffix. Unbinding takes the
// robot out of the per-robot maps before the panels are refreshed.
void MainWindow::openRobotProgram(int robotId)
{
    const QString path = robotProgramPath(robotId);
    const QJsonObject robot = world->robot(robotId);
    if (robot.isEmpty())
        return;
    switchActiveRobot(robotId);
    const QString kind = programKinds.value(robotId);
    if (kind == QLatin1String("blocks") || kind == QLatin1String("diagram")) {
        // A visual program may not have a file yet.
        if (path.isEmpty())
            showCodeWorkspace(true);
        else
            openBlocksFile(path, robot.value(QLatin1String("controller")).toString(QStringLiteral("EV3")));
        return;
    }
    if (path.endsWith(QLatin1String(".kvcircuit"), Qt::CaseInsensitive)) {
        showRobotSketchEditor(QJsonObject{{"path", path}, {"robot", robotId}, {"arduinoPins", robot.value(QLatin1String("arduinoPins"))}});
        return;
    }
    if (path.isEmpty())
        return;
    openSource(path, robot.value(QLatin1String("controller")).toString());
    CodeEditor *editor = currentCodeEditor();
    // Opening may have brought up a tab marked for 3D. Once the path proves it is this program,
    // setting invalid values removes the marks.
    if (editor && QFileInfo(editor->property("path").toString()) == QFileInfo(path)
        && editor->property("controller3D").isValid()) {
        for (const char *name : {"controller3D", "robot3D", "water3D"})
            editor->setProperty(name, QVariant());
        refreshEditorCommands();
        updateWorkspaceUi();
    }
}

void MainWindow::unbindRobotProgram(int robotId)
{
    if (simulationRunning || isBusy() || !unoRobotHosts.isEmpty() || world->robot(robotId).isEmpty())
        return;
    programPaths.remove(robotId);
    programKinds.remove(robotId);
    sourceRoots.remove(robotId);
    blockDocuments.remove(robotId);
    blockFiles.remove(robotId);
    compileRequiredRobots.remove(robotId);
    // The mode's stored set loses the robot too. The check avoids creating an empty set through
    // operator[].
    if (programSets.contains(fieldMode))
        programSets[fieldMode].remove(robotId);
    // These two members describe the active robot's program, so other robots leave them alone.
    if (robotId == activeRobotId) {
        entryProgramPath.clear();
        programLanguage = QStringLiteral("field");
    }
    projectModified = true;
    captureFolderWorkspace();
    updateCodeActions();
    updateRobotPanel();
    updateSimulationButtons();
}

} // namespace studio
