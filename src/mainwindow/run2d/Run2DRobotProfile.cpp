// Which robot a program open in an editor is meant for: the field robot it
// is bound to, else a profile made from what the program says of itself.
#include "mainwindow/run2d/Run2DController.h"

#include "core/DeviceConfiguration.h"
#include "core/PlatformCatalog.h"
#include "devices/LegoPresets.h"
#include "editor/CodeEditor.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace studio {

QJsonObject Run2DController::robotProfileForProgram(QWidget *editor) const
{
    if (BlocksEditor *diagram = blocksEditing->currentDiagramEditor())
        return diagramRobotProfile(diagram);

    const QJsonObject active = shell.world->robot(project.activeRobotId);
    if (editor) {
        const QString path = QFileInfo(editor->property("path").toString()).absoluteFilePath();
        if (!editor->property("path").toString().isEmpty()) {
            const QJsonObject bound = robotBoundToProgram(path);
            if (!bound.isEmpty())
                return bound;
        }
        QString key = projectPrograms.programController(path);
        if (key.isEmpty())
            key = editor->property("controller3D").toString();
        if (key.isEmpty())
            key = project.folderProjectController;
        const bool python = languageForPath(path) == ProgramLanguage::Python;
        if (key.isEmpty() && python && !active.isEmpty()) {
            if (isEv3PythonProgram(active, project.programPaths.value(project.activeRobotId))
                || usesPythonByDefault(active) || robotController(active) == Controller::Iq2)
                return active;
            key = QStringLiteral("T2");
        }
        if (!key.isEmpty())
            return controllerProfileForEditor(key, editor, path, python, active);
    }
    if (active.isEmpty() && !project.folderProjectController.isEmpty())
        return robotForController(project.folderProjectController);
    return active;
}

// The diagram's own field robot where its controller matches, else a
// profile of the diagram's platform and controller.
QJsonObject Run2DController::diagramRobotProfile(BlocksEditor *diagram) const
{
    const QJsonObject document = diagram->document();
    const QString controller = document.value(QStringLiteral("controller")).toString();
    if (!codeEditing.isController3DTabActive()) {
        const int robotId = diagram == shell.visualEditor ? project.activeRobotId.value()
                                                          : robotForProgram(diagram->property("path").toString());
        const QJsonObject robot = shell.world->robot(robotId);
        if (!robot.isEmpty() && sameController(robot.value(QStringLiteral("controller")).toString(), controller))
            return robot;
    }
    QJsonObject profile{{QStringLiteral("platform"), document.value(QStringLiteral("platform"))},
                        {QStringLiteral("controller"), controller}};
    if (controllerOf(controller) == Controller::Spike)
        applySpikeHubProfile(profile, document.value(QStringLiteral("spikeProfile")).toString());
    return profile;
}

// The first field robot the program at the absolute path is bound to.
QJsonObject Run2DController::robotBoundToProgram(const QString &path) const
{
    for (auto it = project.programPaths.begin(); it != project.programPaths.end(); ++it) {
        if (!it.value().isEmpty() && QFileInfo(it.value()).absoluteFilePath() == path) {
            const QJsonObject robot = shell.world->robot(it.key());
            if (!robot.isEmpty())
                return robot;
        }
    }
    return QJsonObject();
}

// The controller's profile as the editor's program sets it up: a VEX robot's
// 3D configuration or the devices its source names, a SPIKE hub's kind.
QJsonObject Run2DController::controllerProfileForEditor(const QString &key, QWidget *editor, const QString &path,
                                                        bool python, const QJsonObject &active) const
{
    QJsonObject profile = robotForController(key);
    const auto *code = qobject_cast<const CodeEditor *>(editor);
    if (isVexRobot(profile)) {
        const QString robot3D = editor->property("controller3D").toString();
        if (shell.simulation3DPage && !robot3D.isEmpty()) {
            const QString id = shell.simulation3DPage->robotIdForProgram(path, editor->property("robot3D").toString());
            const QJsonObject configuration = shell.simulation3DPage->robotConfiguration(id);
            if (sameController(configuration.value(QStringLiteral("controller")).toString(), key))
                return configuration;
        }
        if (code)
            profile = applyDeviceConfiguration(profile, readSourceDeviceConfiguration(code->sourceText(), python));
    } else if (controllerOf(key) == Controller::Spike) {
        if (robotController(active) == Controller::Spike) {
            applySpikeHubProfile(profile, spikeProfile(active));
        } else if (code) {
            static const QRegularExpression pybricks(
                QStringLiteral("(?:^|\n)[ \t]*(?:from[ \t]+pybricks\\.|import[ \t]+pybricks(?:\\b|\\.))"));
            const QString text = code->sourceText();
            if (pybricks.match(text).hasMatch())
                applySpikeHubProfile(profile, text.contains(QLatin1String("EssentialHub"))
                                                  ? QStringLiteral("pybricks-essential")
                                                  : QStringLiteral("pybricks-prime"));
        }
    }
    return profile;
}

} // namespace studio
