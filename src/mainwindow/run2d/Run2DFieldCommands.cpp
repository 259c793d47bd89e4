// Field commands of the 2D page: a new field, saving into and copying to the
// personal fields, and deleting a personal field.
#include "mainwindow/run2d/Run2DController.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "fields/FieldCatalog.h"
#include "fields/FieldProfiles.h"
#include "fields/RobotStarts.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/WorkspacePages.h"
#include "mainwindow/ProjectSupport.h"
#include "world/World.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

namespace studio {

namespace {

// The empty training field; with a robot set, the set keeps its shape, its
// first robot on the field's start.
QJsonObject newFieldScene(const QJsonArray &set, bool fromHome)
{
    // The built-in scene's own robots serve just as an anchor: they are replaced either by the
    // moved set or by an empty list.
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert(QStringLiteral("training"), true);
    scene.insert(QStringLiteral("fieldLocked"), false);
    const QJsonArray defaults = scene.value(QLatin1String("robots")).toArray();
    if (!fromHome && !set.isEmpty() && !defaults.isEmpty()) {
        const QJsonObject anchor = defaults.first().toObject();
        const QJsonObject first = set.first().toObject();
        // One offset is applied to the whole set, so distances between robots are kept. With the
        // anchor at x = 100 and set robots at 30 and 80, dx is 70 and they land at 100 and 150.
        const double dx = anchor.value(QLatin1String("x")).toDouble() - first.value(QLatin1String("x")).toDouble();
        const double dy = anchor.value(QLatin1String("y")).toDouble() - first.value(QLatin1String("y")).toDouble();
        QJsonArray moved;
        for (const QJsonValue &value : set) {
            QJsonObject robot = value.toObject();
            robot.insert(QStringLiteral("x"), robot.value(QLatin1String("x")).toDouble() + dx);
            robot.insert(QStringLiteral("y"), robot.value(QLatin1String("y")).toDouble() + dy);
            moved.append(robot);
        }
        scene.insert(QStringLiteral("robots"), moved);
    } else {
        scene.insert(QStringLiteral("robots"), QJsonArray());
    }
    return scene;
}

} // namespace

void Run2DController::newField()
{
    // Asked before anything changes, so a cancelled save leaves the project, the run and the field
    // as they were.
    if (!saving.maybeSave())
        return;
    // Kept in a variable because the page is changed at the end, while the answer is still needed
    // when the scene is made: from the home page no robot set is carried over.
    const bool fromHome = shell.centralStack && shell.centralStack->currentIndex() == HomePage;
    if (fromHome)
        startWorkspaceProject();
    if (project.projectFolder.isEmpty() && project.entryProgramPath.isEmpty()) {
        projectPrograms.setProgramLanguage(VisualKind::Field);
        emit codeActionsChanged();
    }
    windowShell.stopAll();
    // The robots are remembered before loadScene replaces them, and before robotSets is read for
    // the new scene.
    rememberRobotSet();
    // A new field has no file yet, so a later saveFieldToPersonal passes no existing path.
    projectPrograms.setFieldFile(QString());

    // While the loading flag is set, refreshRobotSelector does not switch the active robot. The
    // earlier value is put back afterwards rather than plain false, so an enclosing load stays
    // marked.
    const bool restoring = projectPrograms.setProjectLoading(true);
    resetFieldControls();
    const QJsonObject scene = newFieldScene(run.robotSets.value(QStringLiteral("normal")), fromHome);
    // Without a remembered set for this mode the present program paths stay; value() alone would
    // replace them with an empty map.
    if (run.programSets.contains(QStringLiteral("normal")))
        projectPrograms.replaceProgramPaths(run.programSets.value(QStringLiteral("normal")));
    projectPrograms.setFieldMode(QStringLiteral("normal"));
    QString error;
    shell.world->loadScene(scene, &error);

    // The lists and controls are brought in line after the load, since syncFieldControls reads
    // them back from the scene.
    refreshFieldPresets();
    syncFieldControls();
    // Undo must not lead back into the field that was just replaced.
    shell.canvas->clearHistory();
    projectPrograms.setProjectLoading(restoring);
    openProject.markProjectModified();
    emit codeActionsChanged();
    windowShell.showCentralPage(WorkspacePage);
    windowShell.showWorkspaceTab(Simulation2DTab);
    shell.canvas->fitToView();
    openProject.syncFolderWorkspaceField();
}

// A new field from the home page starts a project of its own in a fresh
// workspace folder, nothing of the last one kept.
void Run2DController::startWorkspaceProject()
{
    projectPrograms.startFieldProject(createWorkspaceDirectory());
    codeEditing.closeEditorTabs(false);
    // Program records are keyed by robot id; left in place, they would attach the last project's
    // programs to new robots with the same ids.
    projectPrograms.clearProgramRecords();
    run.robotSets.clear();
    run.programSets.clear();
}

// The task mode, regions and lock of a new field.
void Run2DController::resetFieldControls()
{
    if (run.fieldsMode) {
        const int tasks = run.fieldsMode->findData(QStringLiteral("tasks"));
        if (tasks >= 0)
            run.fieldsMode->setCurrentIndex(tasks);
    }
    if (run.regionsCheck)
        run.regionsCheck->setChecked(false);
    if (run.lockCheck)
        run.lockCheck->setChecked(false);
    // Set directly as well, because the check box may not exist, and one already unchecked emits
    // no toggle.
    shell.canvas->setLocked(false);
}

void Run2DController::openFieldDialog()
{
    openFieldFile();
}

void Run2DController::saveFieldToMyFields()
{
    saveFieldToPersonal();
}

// Writes the field to a profile file first, then loads the saved form back into the world with the
// robots it had. A failed write returns before the run is stopped or the scene touched.
void Run2DController::saveFieldToPersonal()
{
    const QString title = Localization::tr("Полигон");
    const QJsonObject scene = shell.world->scene();
    const QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
    // The title comes from the profile, then from the catalogue entry with the same id,
    // translated, and last from a general name.
    QString fieldTitle = profile.value(QLatin1String("title")).toString();
    if (fieldTitle.isEmpty()) {
        const QString id = profile.value(QLatin1String("id")).toString();
        for (const FieldCatalogEntry &entry :
             loadFieldCatalog(profile.value(QLatin1String("mode")).toString(QStringLiteral("tasks")))) {
            if (entry.id == id) {
                fieldTitle = Localization::translate(entry.title);
                break;
            }
        }
    }
    if (fieldTitle.isEmpty())
        fieldTitle = Localization::tr("Новый полигон");
    // A field file already in the personal folder passes its path on; for a field from elsewhere
    // the path stays empty.
    const QString existing = isInFieldsFolder(project.fieldFilePath) ? project.fieldFilePath : QString();
    QString savedPath;
    QJsonObject saved;
    QString error;
    if (!saveFieldProfile(scene, existing, fieldTitle, &savedPath, &saved, &error)) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    // The robots on the field are put into the saved record, so the update below does not depend
    // on what the profile file holds about them.
    saved.insert(QStringLiteral("robots"), scene.value(QLatin1String("robots")));
    windowShell.stopAll();
    {
        const bool restoring = projectPrograms.setProjectLoading(true);
        projectPrograms.setFieldFile(savedPath);
        const bool updated = shell.world->updateScene(saved, &error, -1);
        if (updated) {
            if (run.fieldsMode) {
                // The mode is set silently so that its change handlers do not act on it; the lists
                // and controls are refreshed explicitly right after.
                const QSignalBlocker blocker(run.fieldsMode);
                run.fieldsMode->setCurrentIndex(0);
            }
            refreshFieldPresets();
            syncFieldControls();
        }
        // Restored before the warning is shown, so the dialog does not run with the project marked
        // as loading.
        projectPrograms.setProjectLoading(restoring);
        if (!updated) {
            shell.prompts->warning(frame, title, error);
            return;
        }
    }
    shell.canvas->setLocked(false);
    openProject.markProjectModified();
    windowShell.showStatusMessage(Localization::tr("Полигон сохранён: ") + QFileInfo(savedPath).fileName(), 5000);
}

void Run2DController::copyFieldToPersonal()
{
    // The first mode has nothing to copy from the catalogue, and an empty id means no field is
    // chosen.
    if (!run.fieldsMode || !run.fieldPreset || run.fieldsMode->currentIndex() == 0
        || run.fieldPreset->currentData().toString().isEmpty())
        return;
    const QString title = Localization::tr("Полигон");
    QString error;
    QJsonObject field = createCatalogField(run.fieldPreset->currentData().toString(), project.fieldVariant,
                                           run.fieldsMode->currentData().toString(), &error);
    if (field.isEmpty()) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    // The copy takes the robots now in the world, passed through applyRobotStarts for the chosen
    // field.
    field =
        normalizeSceneRobots(applyRobotStarts(field, shell.world->scene().value(QLatin1String("robots")).toArray()));
    // The variant becomes part of the name: a preset shown as "A" with variant 3 gives "A —
    // вариант 3".
    const QString copyTitle =
        Localization::tr("%1 — вариант %2").arg(run.fieldPreset->currentText()).arg(project.fieldVariant);
    QString savedPath;
    QJsonObject saved;
    // An empty existing path is passed on purpose, even if a personal field is loaded: this is a
    // copy, not a save over that file.
    if (!saveFieldProfile(field, QString(), copyTitle, &savedPath, &saved, &error)) {
        shell.prompts->warning(frame, title, error);
        return;
    }
    saved.insert(QStringLiteral("robots"), field.value(QLatin1String("robots")));
    windowShell.stopAll();
    {
        const bool restoring = projectPrograms.setProjectLoading(true);
        const bool updated = shell.world->updateScene(saved, &error, -1);
        if (updated) {
            // The project points to the new file once the world has accepted the scene; a refused
            // update keeps the earlier field file.
            projectPrograms.setFieldFile(savedPath);
            {
                const QSignalBlocker blocker(run.fieldsMode);
                run.fieldsMode->setCurrentIndex(0);
            }
            refreshFieldPresets();
            syncFieldControls();
        }
        projectPrograms.setProjectLoading(restoring);
        if (!updated) {
            shell.prompts->warning(frame, title, error);
            return;
        }
    }
    // Done after the update, so the set remembered is the one standing on the copied field.
    rememberRobotSet();
    shell.canvas->setLocked(false);
    shell.canvas->clearHistory();
    shell.canvas->fitToView();
    openProject.markProjectModified();
    projectPrograms.refreshFiles();
    refreshTaskPanel();
    windowShell.showStatusMessage(Localization::tr("Создана копия: ") + QFileInfo(savedPath).fileName(), 5000);
}

void Run2DController::removePersonalField()
{
    if (!run.fieldsMode || !run.fieldPreset)
        return;
    const QString path = run.fieldPreset->currentData().toString();
    // The mode check guards the deletion: in this mode the item's data is a file path, while in
    // the catalogue modes it is a field id.
    if (run.fieldsMode->currentData().toString() != QLatin1String("polygons") || path.isEmpty())
        return;
    const QString title = Localization::tr("Полигон");
    const QString question = Localization::tr("Удалить") + QStringLiteral(" «%1»?").arg(run.fieldPreset->currentText());
    if (shell.prompts->question(frame, title, question, Prompts::Yes | Prompts::No, Prompts::No) != Prompts::Yes)
        return;
    // Determined while the file still exists and the project still names it. Comparing QFileInfo
    // objects instead of strings also matches two spellings of the same location.
    const bool wasLoaded = !project.fieldFilePath.isEmpty() && QFileInfo(project.fieldFilePath) == QFileInfo(path);
    QString error;
    if (!removeFieldProfileFile(path, &error)) {
        shell.prompts->warning(frame, title, error);
        // The list is reread after a failure too, as the entry may no longer match what is on
        // disk.
        refreshFieldPresets();
        return;
    }
    if (wasLoaded) {
        // The link to the deleted file is dropped before the field is cleared, so the empty field
        // is not tied to it.
        projectPrograms.setFieldFile(QString());
        clearField();
    }
    refreshFieldPresets();
}

} // namespace studio
