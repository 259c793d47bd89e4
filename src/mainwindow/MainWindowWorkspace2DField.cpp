// Fields and robots of the 2D page: robot sets of the field modes, the
// "Пустое поле" and "Сохранить полигон…" commands, and task editing.
#include "projects/ProjectFiles.h"
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "fields/FieldCatalog.h"
#include "fields/SceneImport.h"
#include "fields/QueltaSceneWriter.h"
#include "fields/RobotStarts.h"
#include "mainwindow/FieldRobots.h"
#include "tasks/TaskEditor.h"
#include "world/World.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QJsonDocument>

namespace studio {

// Files the live robots and programPaths under the current fieldMode, replacing what was stored
// for that mode. Call it while fieldMode still names the mode those robots belong to; once
// fieldMode has changed, the old robots would overwrite the other mode's set.
void MainWindow::rememberRobotSet()
{
    runState().robotSets.insert(fieldMode, world->scene().value(QLatin1String("robots")).toArray());
    runState().programSets.insert(fieldMode, programPaths);
}

// Works on a local copy of the stored sets and puts the live robots and programs of the current
// mode over it. The record is therefore up to date even if rememberRobotSet has not run since the
// last edit, and the run state itself stays unchanged.
QJsonObject MainWindow::robotSetsJson() const
{
    RobotSetsRecord sets{fieldMode, runState().robotSets, runState().programSets};
    sets.robotSets.insert(fieldMode, world->scene().value(QLatin1String("robots")).toArray());
    sets.programSets.insert(fieldMode, programPaths);
    return studio::robotSetsJson(sets, projectFolder);
}

// Takes over the mode and both maps, but leaves the world's robots and programPaths as they are;
// putting a restored set into the world is a separate step.
void MainWindow::restoreRobotSets(const QJsonObject &record)
{
    const RobotSetsRecord sets = studio::restoreRobotSets(record, projectFolder);
    fieldMode = sets.fieldMode;
    runState().robotSets = sets.robotSets;
    runState().programSets = sets.programSets;
}

// Swaps the field for the built-in empty one while keeping the robots, the field size and origin,
// and the simulation flags. fieldMode does not change, so the robots stay filed under the mode
// already in force.
void MainWindow::clearField()
{
    stopAll();
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    const QJsonObject current = world->scene();
    // A key absent from the current scene is also removed from the new one, so a default of the
    // empty scene cannot slip in. If the current scene has no "wear", for example, the result has
    // none either.
    for (const char *key : {"width", "height", "fieldOriginX", "fieldOriginY", "robots", "realistic", "wear"}) {
        if (current.contains(QLatin1String(key)))
            scene.insert(QLatin1String(key), current.value(QLatin1String(key)));
        else
            scene.remove(QLatin1String(key));
    }
    scene.insert(QStringLiteral("training"), true);
    scene.insert(QStringLiteral("fieldLocked"), false);
    QString error;
    // The old flag value is put back rather than plain false, so a call made while a project is
    // already loading does not end that state early. It is restored before the error check, so the
    // failure path leaves it correct too.
    const bool restoring = std::exchange(loadingProject, true);
    const bool loaded = world->loadScene(scene, &error);
    loadingProject = restoring;
    if (!loaded) {
        prompts->warning(this, Localization::tr("Полигон"), error);
        return;
    }
    // Reached only after a successful load: if the empty scene is refused, the field on show keeps
    // its file path.
    fieldFilePath.clear();
    if (runState().regionsCheck)
        runState().regionsCheck->setChecked(false);
    syncFieldControls();
    canvas->clearHistory();
    canvas->fitToView();
    rememberRobotSet();
    projectModified = true;
    syncFolderWorkspaceField();
    refreshFiles();
    run2D().refreshTaskPanel();
}

// Exports the field to a chosen file. Neither fieldFilePath nor the modified flag changes, so
// later saves to the personal fields do not follow the file written here.
void MainWindow::saveFieldAs()
{
    QString start = projectFolder;
    // Without a project file the dialog starts in the personal fields folder, which is ensured
    // first; otherwise it starts in the project folder.
    if (projectFilePath.isEmpty()) {
        ensureFieldsFolder();
        start = fieldsFolder();
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = Localization::tr("Сохранить полигон");
    request.directory = QDir(start).filePath(QStringLiteral("Полигон"));
    request.filter = QStringLiteral("Полигон EV3 (*.ev3field);;Полигон QUELTA (*.xml)");
    const Prompts::SaveChoice choice = prompts->saveFileChoice(this, request);
    QString path = choice.fileName;
    if (path.isEmpty())
        return;
    const QJsonObject scene = collectRobotStarts(world->scene());
    // The QUELTA filter writes the scene XML even when the name has no suffix.
    if (choice.filter.contains(QLatin1String("xml")) || path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        // The suffix test ignores case: "a" becomes "a.xml" and "a.XML" stays as typed. With the
        // QUELTA filter chosen, "a.ev3field" becomes "a.ev3field.xml".
        if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            path += QStringLiteral(".xml");
        QString error;
        if (!writeQueltaScene(path, scene, &error))
            prompts->warning(this, Localization::tr("Полигон"), error);
        return;
    }
    // Any other ending is kept and extended, so "map.json" is written as "map.json.ev3field".
    if (!path.endsWith(QLatin1String(".ev3field"), Qt::CaseInsensitive))
        path += QStringLiteral(".ev3field");
    QString error;
    if (!writeFileInProject(projectFolder, path, QJsonDocument(scene).toJson(QJsonDocument::Indented), &error, false))
        prompts->warning(this, Localization::tr("Полигон"), error);
}

void MainWindow::editTask()
{
    // The full "anything runs" test of Stop, not only the program processes.
    if (run2D().anythingRuns())
        return;
    TaskEditor editor(world->scene(), *prompts, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    QString error;
    // The world has the last word on the edited task. If it refuses, the canvas history and the
    // task panel are left alone and the reason is shown.
    if (!world->updateScene(editor.task(), &error, -1)) {
        prompts->warning(this, Localization::tr("Задание"), error);
        return;
    }
    canvas->clearHistory();
    run2D().refreshTaskPanel();
}

} // namespace studio

namespace studio {

// Loads a field file while keeping the robots now in the world. Choosing, checking and importing
// the file come before stopAll, so a cancelled dialog or an unreadable file does not interrupt a
// running program.
void MainWindow::openFieldFile()
{
    QString start = projectFolder;
    if (projectFilePath.isEmpty()) {
        ensureFieldsFolder();
        start = fieldsFolder();
    }
    const QString path = prompts->openFile(this, Localization::tr("Открыть полигон"), start, fieldFileFilter());
    if (path.isEmpty())
        return;
    // The suffix is lowered first, so "Field.XML" passes. The check is needed besides the dialog
    // filter, because a name can be typed by hand.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("ev3field") && suffix != QLatin1String("json") && suffix != QLatin1String("xml")) {
        prompts->warning(this, Localization::tr("Полигон"),
                         Localization::tr("Выбери файл полигона в формате .ev3field, .json или .xml."));
        return;
    }
    QString error;
    QList<QString> messages;
    QJsonObject scene = importSceneFile(path, &error, &messages);
    // An empty object is the sign of a failed import; error then holds the text to show.
    if (scene.isEmpty()) {
        prompts->warning(this, Localization::tr("Полигон"), error);
        return;
    }
    stopAll();
    // The outgoing robots must be filed before fieldMode is reassigned below. The second call
    // further down files the loaded robots under the new mode.
    rememberRobotSet();
    const bool personal = isInFieldsFolder(path);
    if (personal) {
        scene.insert(QStringLiteral("training"), true);
        scene.insert(QStringLiteral("fieldLocked"), false);
        QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
        profile.insert(QStringLiteral("mode"), QStringLiteral("polygons"));
        profile.insert(QStringLiteral("myFile"), QFileInfo(path).fileName());
        scene.insert(QStringLiteral("fieldProfile"), profile);
    }
    // The world's robots are read here, before loadScene replaces the scene that holds them.
    scene = applyRobotStarts(collectRobotStarts(scene), world->scene().value(QLatin1String("robots")).toArray());
    if (!world->loadScene(normalizeSceneRobots(scene), &error)) {
        prompts->warning(this, Localization::tr("Полигон"), error);
        return;
    }
    // A path is kept only for a file in the personal fields folder. For any other file it is
    // empty, so saveFieldToPersonal passes no existing path and the opened file is not its target.
    fieldFilePath = personal ? QFileInfo(path).absoluteFilePath() : QString();
    // The mode follows the profile id: "rally-1" gives "rally", while another id, or a missing
    // one, which reads as an empty string, gives "normal".
    fieldMode = scene.value(QLatin1String("fieldProfile")).toObject().value(QLatin1String("id")).toString().startsWith(QLatin1String("rally"))
        ? QStringLiteral("rally")
        : QStringLiteral("normal");
    rememberRobotSet();
    projectModified = true;
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    canvas->clearHistory();
    canvas->fitToView();
    refreshFieldPresets();
    syncFieldControls();
    for (const QString &message : std::as_const(messages))
        appendOutput(message);
    syncFolderWorkspaceField();
}

} // namespace studio
