// Field commands of the 2D page: a new field, saving into and copying to the
// personal fields, and deleting a personal field.
#include "mainwindow/MainWindow.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "fields/FieldCatalog.h"
#include "fields/FieldProfiles.h"
#include "fields/RobotStarts.h"
#include "mainwindow/FieldRobots.h"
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

// Starts an empty field in normal mode. From the home page it also sets up a fresh workspace; from
// elsewhere it stays in the current project and brings the normal mode's robots along.
void MainWindow::newField()
{
    // Must stay first: if the user cancels here, nothing has been cleared or stopped yet.
    if (!project().maybeSave())
        return;
    const bool fromHome = ShellState::centralStack && ShellState::centralStack->currentIndex() == HomePage;
    // Everything tied to the previous project is emptied together, because these containers
    // describe the same programs and robots. Leaving one filled would mix old entries into the new
    // workspace.
    if (fromHome) {
        projectFolder = createWorkspaceDirectory();
        projectFilePath.clear();
        entryProgramPath.clear();
        programLanguage = QStringLiteral("field");
        code().closeEditorTabs(false);
        programPaths.clear();
        programKinds.clear();
        blockDocuments.clear();
        blockFiles.clear();
        sourceRoots.clear();
        compileRequiredRobots.clear();
        activeRobotId = -1;
        runState().robotSets.clear();
        runState().programSets.clear();
        projectFiles.clear();
        sourceScopeFolders.clear();
        assetFiles.clear();
    }
    if (projectFolder.isEmpty() && entryProgramPath.isEmpty()) {
        programLanguage = QStringLiteral("field");
        updateCodeActions();
    }
    stopAll();
    // Files the current robots before fieldMode is set to "normal" below. It also refreshes the
    // "normal" set read further down when that is already the mode, so the new field gets the
    // robots as they stand now.
    rememberRobotSet();
    fieldFilePath.clear();

    // Held up across the control changes, the load and the control sync, then put back to its
    // earlier value.
    const bool restoring = std::exchange(loadingProject, true);
    if (runState().fieldsMode) {
        const int tasks = runState().fieldsMode->findData(QStringLiteral("tasks"));
        // findData gives -1 when the entry is absent, and passing that to setCurrentIndex would
        // clear the selection.
        if (tasks >= 0)
            runState().fieldsMode->setCurrentIndex(tasks);
    }
    if (runState().regionsCheck)
        runState().regionsCheck->setChecked(false);
    if (runState().lockCheck)
        runState().lockCheck->setChecked(false);
    canvas->setLocked(false);

    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert(QStringLiteral("training"), true);
    scene.insert(QStringLiteral("fieldLocked"), false);
    const QJsonArray set = runState().robotSets.value(QStringLiteral("normal"));
    const QJsonArray defaults = scene.value(QLatin1String("robots")).toArray();
    // The fromHome test is needed although the sets were cleared above: rememberRobotSet has since
    // stored the world's robots again, and they belong to the project being left. Without a
    // default robot there is no start to anchor the set to.
    if (!fromHome && !set.isEmpty() && !defaults.isEmpty()) {
        // The set keeps its shape, its first robot on the field's start.
        const QJsonObject anchor = defaults.first().toObject();
        const QJsonObject first = set.first().toObject();
        // One shift is computed from the first robot and applied to all. With the start at (100,
        // 50) and the first robot at (300, 200), the shift is (-200, -150); a second robot at
        // (400, 200) lands at (200, 50), still 100 to the right of the first.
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
        // Replaces the built-in scene's own robots too, so the field opens without any.
        scene.insert(QStringLiteral("robots"), QJsonArray());
    }
    // Programs move with the robots of the mode. If no set was stored for "normal", programPaths
    // keeps its present value.
    if (runState().programSets.contains(QStringLiteral("normal")))
        programPaths = runState().programSets.value(QStringLiteral("normal"));
    fieldMode = QStringLiteral("normal");
    QString error;
    world->loadScene(scene, &error);

    refreshFieldPresets();
    syncFieldControls();
    canvas->clearHistory();
    loadingProject = restoring;
    projectModified = true;
    updateCodeActions();
    ShellState::centralStack->setCurrentIndex(WorkspacePage);
    ShellState::workspaceTabs->setCurrentIndex(Simulation2DTab);
    canvas->fitToView();
    syncFolderWorkspaceField();
}

void MainWindow::openFieldDialog()
{
    openFieldFile();
}

void MainWindow::saveFieldToMyFields()
{
    saveFieldToPersonal();
}

// Saves the field on show to the personal fields, then loads the saved form back into the world so
// that the two agree. Nothing is stopped or changed until the file has been written.
void MainWindow::saveFieldToPersonal()
{
    const QString title = Localization::tr("Полигон");
    const QJsonObject scene = world->scene();
    const QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
    QString fieldTitle = profile.value(QLatin1String("title")).toString();
    // The title is looked up in three steps: the profile's own title, then the catalog entry with
    // the same id in the profile's mode ("tasks" if none is given), then a general name for a new
    // field.
    if (fieldTitle.isEmpty()) {
        const QString id = profile.value(QLatin1String("id")).toString();
        for (const FieldCatalogEntry &entry : loadFieldCatalog(profile.value(QLatin1String("mode")).toString(QStringLiteral("tasks")))) {
            if (entry.id == id) {
                fieldTitle = entry.title;
                break;
            }
        }
    }
    if (fieldTitle.isEmpty())
        fieldTitle = QStringLiteral("Новый полигон");
    // Passed on only when the loaded field already lives in the fields folder; otherwise it is
    // empty.
    const QString existing = isInFieldsFolder(fieldFilePath) ? fieldFilePath : QString();
    QString savedPath;
    QJsonObject saved;
    QString error;
    if (!saveFieldProfile(scene, existing, fieldTitle, &savedPath, &saved, &error)) {
        prompts->warning(this, title, error);
        return;
    }
    // The robots come from the live scene, whatever the saved profile holds for them, so saving
    // does not move or drop them.
    saved.insert(QStringLiteral("robots"), scene.value(QLatin1String("robots")));
    stopAll();
    {
        const bool restoring = std::exchange(loadingProject, true);
        fieldFilePath = savedPath;
        const bool updated = world->updateScene(saved, &error, -1);
        if (updated) {
            if (runState().fieldsMode) {
                // Selecting the entry would otherwise emit the combo box's change signal and run
                // its handlers in the middle of this update. The blocker ends with this block,
                // before the presets are refreshed.
                const QSignalBlocker blocker(runState().fieldsMode);
                runState().fieldsMode->setCurrentIndex(0);
            }
            refreshFieldPresets();
            syncFieldControls();
        }
        // Lowered before the warning, because a modal dialog runs its own event loop and the flag
        // would stay up for as long as it is open.
        loadingProject = restoring;
        if (!updated) {
            prompts->warning(this, title, error);
            return;
        }
    }
    canvas->setLocked(false);
    projectModified = true;
    statusBar()->showMessage(Localization::tr("Полигон сохранён: ") + QFileInfo(savedPath).fileName(), 5000);
}

// Builds the copy afresh from the catalog entry and variant, not from the world's scene. Changes
// made to the field on the canvas are therefore not in the copy; only the robots come from the
// world.
void MainWindow::copyFieldToPersonal()
{
    // Entry 0 of the mode list is the one selected after saving a personal field, so there is
    // nothing to copy from it. An empty preset id means no field is chosen.
    if (!runState().fieldsMode || !runState().fieldPreset || runState().fieldsMode->currentIndex() == 0 || runState().fieldPreset->currentData().toString().isEmpty())
        return;
    const QString title = Localization::tr("Полигон");
    QString error;
    QJsonObject field = createCatalogField(runState().fieldPreset->currentData().toString(), fieldVariant,
                                           runState().fieldsMode->currentData().toString(), &error);
    if (field.isEmpty()) {
        prompts->warning(this, title, error);
        return;
    }
    field = normalizeSceneRobots(applyRobotStarts(field, world->scene().value(QLatin1String("robots")).toArray()));
    // A preset shown as "A" with variant 2 is titled "A — вариант 2".
    const QString copyTitle = runState().fieldPreset->currentText() + QStringLiteral(" — вариант ") + QString::number(fieldVariant);
    QString savedPath;
    QJsonObject saved;
    // The empty path says there is no existing file to save into, unlike saveFieldToPersonal,
    // which hands over the loaded one.
    if (!saveFieldProfile(field, QString(), copyTitle, &savedPath, &saved, &error)) {
        prompts->warning(this, title, error);
        return;
    }
    saved.insert(QStringLiteral("robots"), field.value(QLatin1String("robots")));
    stopAll();
    {
        const bool restoring = std::exchange(loadingProject, true);
        const bool updated = world->updateScene(saved, &error, -1);
        if (updated) {
            // Set only once the world has taken the copy. If it refuses, the new file stays on
            // disk, but the path still describes the field on show.
            fieldFilePath = savedPath;
            {
                const QSignalBlocker blocker(runState().fieldsMode);
                runState().fieldsMode->setCurrentIndex(0);
            }
            refreshFieldPresets();
            syncFieldControls();
        }
        loadingProject = restoring;
        if (!updated) {
            prompts->warning(this, title, error);
            return;
        }
    }
    rememberRobotSet();
    canvas->setLocked(false);
    canvas->clearHistory();
    canvas->fitToView();
    projectModified = true;
    refreshFiles();
    run2D().refreshTaskPanel();
    statusBar()->showMessage(Localization::tr("Создана копия: ") + QFileInfo(savedPath).fileName(), 5000);
}

// Deletes the selected personal field after a confirmation. If that field is the one on show, the
// world is emptied too, so the page does not keep a field whose file is gone.
void MainWindow::removePersonalField()
{
    if (!runState().fieldsMode || !runState().fieldPreset)
        return;
    const QString path = runState().fieldPreset->currentData().toString();
    if (runState().fieldsMode->currentData().toString() != QLatin1String("polygons") || path.isEmpty())
        return;
    const QString title = Localization::tr("Полигон");
    const QString question = Localization::tr("Удалить") + QStringLiteral(" «%1»?").arg(runState().fieldPreset->currentText());
    // No is the default button, so confirming by reflex deletes nothing.
    if (prompts->question(this, title, question, Prompts::Yes | Prompts::No, Prompts::No) != Prompts::Yes)
        return;
    // Worked out before the file is removed, while both paths can still be resolved. QFileInfo
    // compares files rather than text, so two spellings of one path match; the empty test comes
    // first because comparing an empty QFileInfo is not defined.
    const bool wasLoaded = !fieldFilePath.isEmpty() && QFileInfo(fieldFilePath) == QFileInfo(path);
    QString error;
    if (!removeFieldProfileFile(path, &error)) {
        prompts->warning(this, title, error);
        // The list is rebuilt after a failure as well, since it may no longer match what is on
        // disk.
        refreshFieldPresets();
        return;
    }
    if (wasLoaded) {
        // clearField drops the path only after a successful load. Clearing it here makes sure the
        // path of the deleted file does not survive if that load fails.
        fieldFilePath.clear();
        clearField();
    }
    refreshFieldPresets();
}

} // namespace studio
