// Fields and robots of the 2D page: robot sets of the field modes, the
// "Пустое поле" and "Сохранить полигон…" commands, and task editing.
#include "projects/ProjectFiles.h"
#include "core/Prompts.h"
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/run2d/Run2DRules.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "fields/FieldCatalog.h"
#include "fields/SceneImport.h"
#include "fields/QueltaSceneWriter.h"
#include "fields/RobotStarts.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/WorkspacePages.h"
#include "tasks/TaskEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QJsonDocument>

namespace studio {

// Stores the scene's robots and the program paths under the current field mode, replacing what
// that mode held. Loaders call it before the scene or mode changes to keep the old set, and some
// again afterwards to record the new one.
void Run2DController::rememberRobotSet()
{
    run.robotSets.insert(project.fieldMode, shell.world->scene().value(QLatin1String("robots")).toArray());
    run.programSets.insert(project.fieldMode, project.programPaths);
}

QJsonObject Run2DController::robotSetsJson() const
{
    return fieldRules::robotSetsJson(shell, project, run);
}

void Run2DController::restoreRobotSets(const QJsonObject &record)
{
    // The namespace is needed: inside the class the plain name would find this method and not the
    // free function.
    const RobotSetsRecord sets = studio::restoreRobotSets(record, project.projectFolder);
    projectPrograms.setFieldMode(sets.fieldMode);
    run.robotSets = sets.robotSets;
    run.programSets = sets.programSets;
}

void Run2DController::clearModeSets()
{
    run.robotSets.clear();
    run.programSets.clear();
}

void Run2DController::replaceModeSets(const QMap<QString, QJsonArray> &robots,
                                      const QMap<QString, QMap<int, QString>> &programs)
{
    run.robotSets = robots;
    run.programSets = programs;
}

void Run2DController::keepModeSet(const QString &mode, const QJsonArray &robots, const QMap<int, QString> &programs)
{
    run.robotSets.insert(mode, robots);
    run.programSets.insert(mode, programs);
}

// Changes the shown mode alone. Unblocked, the change would rebuild the field list and could load
// a field. A mode that isn't in the box leaves no row chosen.
void Run2DController::showFieldMode(const QString &mode)
{
    if (!run.fieldsMode)
        return;
    const QSignalBlocker blocker(run.fieldsMode);
    run.fieldsMode->setCurrentIndex(run.fieldsMode->findData(mode));
}

void Run2DController::showRegionsChecked(bool visible)
{
    if (!run.regionsCheck)
        return;
    const QSignalBlocker blocker(run.regionsCheck);
    run.regionsCheck->setChecked(visible);
}

void Run2DController::showPickedRobot(int robotId)
{
    if (!run.robotPicker)
        return;
    // The picker's handler selects the robot on the canvas and switches the active one. Here just
    // the display changes, and an unknown id shows no robot.
    const QSignalBlocker blocker(run.robotPicker);
    run.robotPicker->setCurrentIndex(run.robotPicker->findData(robotId));
}

// Clears the traces of the last run, including output still waiting to be shown. The widgets exist
// once the page is built, hence the checks.
void Run2DController::clearRunViews()
{
    run.pendingProgramOutput.clear();
    if (run.fieldOutput)
        run.fieldOutput->clear();
    if (run.simulationTime)
        run.simulationTime->clear();
    if (run.statusTimeLabel)
        run.statusTimeLabel->clear();
    if (run.simulationError) {
        run.simulationError->clear();
        run.simulationError->setToolTip(QString());
        run.simulationError->hide();
    }
}

void Run2DController::setWaterRobot(const QString &profile, const QString &controller)
{
    // Kept in the run state even without a 3D page, which is told at once if it exists.
    run.waterRobotProfile = profile;
    run.waterRobotController = controller;
    if (shell.simulation3DPage)
        shell.simulation3DPage->setWaterRobot(profile, controller);
}

void Run2DController::clearField()
{
    windowShell.stopAll();
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    const QJsonObject current = shell.world->scene();
    // Size, origin, robots, realism and wear carry over from the current scene. A key the current
    // scene lacks is removed from the empty one, so a current scene without "wear" doesn't pick up
    // a value from the built-in scene.
    for (const char *key : {"width", "height", "fieldOriginX", "fieldOriginY", "robots", "realistic", "wear"}) {
        if (current.contains(QLatin1String(key)))
            scene.insert(QLatin1String(key), current.value(QLatin1String(key)));
        else
            scene.remove(QLatin1String(key));
    }
    scene.insert(QStringLiteral("training"), true);
    scene.insert(QStringLiteral("fieldLocked"), false);
    QString error;
    // The loading state covers the load alone and is restored before a possible warning.
    const bool restoring = projectPrograms.setProjectLoading(true);
    const bool loaded = shell.world->loadScene(scene, &error);
    projectPrograms.setProjectLoading(restoring);
    if (!loaded) {
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        return;
    }
    projectPrograms.setFieldFile(QString());
    // Signals are left on here, so the canvas hides the regions through the checkbox's connection.
    if (run.regionsCheck)
        run.regionsCheck->setChecked(false);
    syncFieldControls();
    shell.canvas->clearHistory();
    shell.canvas->fitToView();
    // The robots were carried over, so one call after the load is enough to record them under the
    // current mode.
    rememberRobotSet();
    openProject.markProjectModified();
    openProject.syncFolderWorkspaceField();
    projectPrograms.refreshFiles();
    refreshTaskPanel();
}

void Run2DController::saveFieldAs()
{
    QString start = project.projectFolder;
    // Without a project file the dialog starts in the fields folder, which is prepared first.
    if (project.projectFilePath.isEmpty()) {
        ensureFieldsFolder();
        start = fieldsFolder();
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = Localization::tr("Сохранить полигон");
    request.directory = QDir(start).filePath(Localization::tr("Полигон"));
    request.filter = Localization::tr("Полигон EV3 (*.ev3field);;Полигон QUELTA (*.xml)");
    const Prompts::SaveChoice choice = shell.prompts->saveFileChoice(frame, request);
    QString path = choice.fileName;
    if (path.isEmpty())
        return;
    const QJsonObject scene = collectRobotStarts(shell.world->scene());
    // The QUELTA filter writes the scene XML even when the name has no suffix.
    if (choice.filter.contains(QLatin1String("xml")) || path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        // The suffix is compared without regard to case. With the QUELTA filter "arena" becomes
        // "arena.xml" and "arena.XML" stays, while "arena.ev3field" becomes "arena.ev3field.xml".
        if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            path += QStringLiteral(".xml");
        QString error;
        if (!writeQueltaScene(path, scene, &error))
            shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        return;
    }
    if (!path.endsWith(QLatin1String(".ev3field"), Qt::CaseInsensitive))
        path += QStringLiteral(".ev3field");
    QString error;
    if (!writeFileInProject(project.projectFolder, path, QJsonDocument(scene).toJson(QJsonDocument::Indented), &error,
                            false))
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
}

void Run2DController::editTask()
{
    // The full "anything runs" test of Stop, not only the program processes.
    if (anythingRuns())
        return;
    TaskEditor editor(shell.world->scene(), *shell.prompts, frame);
    // A cancelled dialog leaves the scene and the drawing history untouched.
    if (editor.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!shell.world->updateScene(editor.task(), &error, -1)) {
        shell.prompts->warning(frame, Localization::tr("Задание"), error);
        return;
    }
    shell.canvas->clearHistory();
    refreshTaskPanel();
}

} // namespace studio

namespace studio {

// Opens a field from any folder and then shows the 2D tab. The file is imported before anything is
// stopped, so an unreadable one leaves a run and the current field alone.
void Run2DController::openFieldFile()
{
    QString start = project.projectFolder;
    if (project.projectFilePath.isEmpty()) {
        ensureFieldsFolder();
        start = fieldsFolder();
    }
    const QString path = shell.prompts->openFile(frame, Localization::tr("Открыть полигон"), start,
                                                 Localization::translate(fieldFileFilter()));
    if (path.isEmpty())
        return;
    // Lower case lets a name such as "MAP.XML" pass the check.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("ev3field") && suffix != QLatin1String("json") && suffix != QLatin1String("xml")) {
        shell.prompts->warning(frame, Localization::tr("Полигон"),
                               Localization::tr("Выбери файл полигона в формате .ev3field, .json или .xml."));
        return;
    }
    QString error;
    QList<QString> messages;
    QJsonObject scene = importSceneFile(path, &error, &messages);
    if (scene.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        return;
    }
    windowShell.stopAll();
    // Keeps the present robots under the old mode. The second call further down files them under
    // the mode of the opened field.
    rememberRobotSet();
    const bool personal = isInFieldsFolder(path);
    // A field from the fields folder is opened for free editing and marked as a saved one. Fields
    // from elsewhere keep their own training, lock and profile entries.
    if (personal) {
        scene.insert(QStringLiteral("training"), true);
        scene.insert(QStringLiteral("fieldLocked"), false);
        QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
        profile.insert(QStringLiteral("mode"), QStringLiteral("polygons"));
        profile.insert(QStringLiteral("myFile"), QFileInfo(path).fileName());
        scene.insert(QStringLiteral("fieldProfile"), profile);
    }
    // The World's robots are read here because loadScene replaces them a moment later.
    scene = applyRobotStarts(collectRobotStarts(scene), shell.world->scene().value(QLatin1String("robots")).toArray());
    if (!shell.world->loadScene(normalizeSceneRobots(scene), &error)) {
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        return;
    }
    projectPrograms.setFieldFile(personal ? QFileInfo(path).absoluteFilePath() : QString());
    // The mode follows the profile's id: one that starts with "rally" gives the rally set, and any
    // other or a missing id gives the normal one.
    projectPrograms.setFieldMode(scene.value(QLatin1String("fieldProfile"))
                                         .toObject()
                                         .value(QLatin1String("id"))
                                         .toString()
                                         .startsWith(QLatin1String("rally"))
                                     ? QStringLiteral("rally")
                                     : QStringLiteral("normal"));
    rememberRobotSet();
    openProject.markProjectModified();
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation2DTab);
    shell.canvas->clearHistory();
    shell.canvas->fitToView();
    // The list is rebuilt first, so that syncFieldControls can find the entry of the opened file
    // in it.
    refreshFieldPresets();
    syncFieldControls();
    // Notes from the import can accompany a usable field. They are printed after the load, so a
    // rejected field prints none.
    for (const QString &message : std::as_const(messages))
        output.appendOutput(message);
    openProject.syncFolderWorkspaceField();
}

} // namespace studio
