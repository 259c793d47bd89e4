// The field header of the 2D page: the field list of each mode, its buttons,
// another variant at random, the controls written back from the scene, and
// loading the chosen field with the robots of its mode.
#include "mainwindow/run2d/Run2DController.h"
#include "core/Prompts.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "devices/QueltaPresets.h"
#include "fields/FieldCatalog.h"
#include "fields/FieldFit.h"
#include "fields/FieldProfiles.h"
#include "fields/RobotStarts.h"
#include "fields/SceneImport.h"
#include "mainwindow/FieldRobots.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace studio {

// Rebuilds the list for the shown mode. Row 0 of fieldsMode fills it with saved fields keyed by
// file path; higher rows fill it with catalogue entries keyed by id. The buttons are updated at
// the end by hand, because the list's signals are blocked during the rebuild.
void Run2DController::refreshFieldPresets()
{
    if (!run.fieldPreset || !run.fieldsMode)
        return;
    const QVariant remembered = run.fieldPreset->currentData();
    {
        // Without the blocker, clear() and the first addItem would emit currentIndexChanged and
        // run updateFieldPresetButtons on a half-filled list.
        const QSignalBlocker blocker(run.fieldPreset);
        run.fieldPreset->clear();
        if (run.fieldsMode->currentIndex() > 0) {
            run.fieldPreset->setEnabled(true);
            const QList<FieldCatalogEntry> entries = loadFieldCatalog(run.fieldsMode->currentData().toString());
            bool separated = false;
            for (const FieldCatalogEntry &entry : entries) {
                if (entry.group != QLatin1String("Ралли"))
                    run.fieldPreset->addItem(Localization::translate(entry.title), entry.id);
            }
            // A second pass puts the rally entries after the others, behind one separator.
            // Catalogue order A, rally R, B is shown as A, B, separator, R.
            for (const FieldCatalogEntry &entry : entries) {
                if (entry.group != QLatin1String("Ралли"))
                    continue;
                if (!separated) {
                    run.fieldPreset->insertSeparator(run.fieldPreset->count());
                    separated = true;
                }
                run.fieldPreset->addItem(Localization::translate(entry.title) + QLatin1Char(' ')
                                             + Localization::tr("· Автомобиль"),
                                         entry.id);
            }
        } else {
            const QList<FieldProfileEntry> fields = listFieldProfiles();
            for (const FieldProfileEntry &field : fields)
                run.fieldPreset->addItem(field.title, field.path);
            // The placeholder carries an empty path, which applyFieldSelection and the buttons
            // read as nothing chosen.
            if (fields.isEmpty())
                run.fieldPreset->addItem(Localization::tr("Пока нет сохранённых полигонов"), QString());
            run.fieldPreset->setEnabled(!fields.isEmpty());
        }
        int index = -1;
        for (int i = 0; i < run.fieldPreset->count() && index < 0; ++i) {
            // Separators and the placeholder have no data and must not match a remembered empty
            // choice. If the old entry is gone, as after a change of mode, row 0 is taken.
            if (!run.fieldPreset->itemData(i).toString().isEmpty() && run.fieldPreset->itemData(i) == remembered)
                index = i;
        }
        run.fieldPreset->setCurrentIndex(index >= 0 ? index : 0);
    }
    updateFieldPresetButtons();
}

// Resets the variant to 1 and counts the variants of the chosen entry again; the count stays 0 for
// a saved field. A caller that wants another variant must set it after this call, as
// syncFieldControls does.
void Run2DController::updateFieldPresetButtons()
{
    if (!run.fieldPreset || !run.fieldsMode)
        return;
    projectPrograms.setFieldVariant(1);
    projectPrograms.setFieldVariantCount(0);
    const bool catalogue = run.fieldsMode->currentIndex() > 0;
    const QString preset = run.fieldPreset->currentData().toString();
    if (catalogue) {
        for (const FieldCatalogEntry &entry : loadFieldCatalog(run.fieldsMode->currentData().toString())) {
            if (entry.id == preset) {
                projectPrograms.setFieldVariantCount(int(entry.variants.size()));
                break;
            }
        }
    }
    QWidget *header = run.fieldPreset->parentWidget();
    // The buttons are found by the object names given in buildSimulationHeader, so a name changed
    // there must change here too. A button that isn't found is skipped.
    const auto button = [header](const char *name) {
        return header ? header->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    };
    if (QPushButton *b = button("newFieldVariant")) {
        b->setVisible(catalogue);
        b->setEnabled(project.fieldVariantCount > 1);
    }
    if (QPushButton *b = button("loadFieldPreset"))
        b->setEnabled(!preset.isEmpty());
    if (QPushButton *b = button("copyToPersonal")) {
        b->setVisible(catalogue);
        b->setEnabled(catalogue && !preset.isEmpty());
    }
    if (QPushButton *b = button("removePersonalField")) {
        b->setVisible(!catalogue);
        b->setEnabled(!catalogue && !preset.isEmpty());
    }
}

void Run2DController::shuffleFieldVariant()
{
    if (project.fieldVariantCount < 2 || project.loadingProject)
        return;
    // Draws from one number fewer than there are variants and steps over the current one, so the
    // pick differs from it. With 5 variants and 3 current, the draw gives 1 to 4: 1 and 2 stay, 3
    // and 4 become 4 and 5.
    int pick = int(QRandomGenerator::global()->bounded(quint64(project.fieldVariantCount - 1))) + 1;
    if (pick >= project.fieldVariant)
        ++pick;
    // Set before loading, since loadCatalogField hands the project's variant to
    // createCatalogField.
    projectPrograms.setFieldVariant(pick);
    applyFieldSelection();
}

// Carries state from the scene to the controls and not back. The loaders call it after the World
// has taken a new scene.
void Run2DController::syncFieldControls()
{
    if (!run.fieldsMode || !run.fieldPreset)
        return;
    const QJsonObject scene = shell.world->scene();
    const QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
    const bool personal = !project.fieldFilePath.isEmpty() && isInFieldsFolder(project.fieldFilePath);
    const bool hasTask = !scene.value(QLatin1String("task")).toObject().isEmpty();
    // A file in the fields folder outweighs the profile's own mode. Without either, a scene with a
    // task counts as "tasks", and one without a task leaves the mode empty, which keeps the shown
    // mode.
    const QString mode =
        personal ? QStringLiteral("polygons")
                 : profile.value(QLatin1String("mode")).toString(hasTask ? QStringLiteral("tasks") : QString());
    // The handlers of these controls write to the World, and the one of fieldsMode may even load a
    // field, so the scene being shown would be changed by showing it.
    const QSignalBlocker b1(run.fieldsMode), b2(run.fieldPreset), b3(run.realismCheck), b4(run.wearSlider),
        b5(run.lockCheck), b6(run.trainingCheck), b7(run.fieldDirt);
    const QString key = mode.isEmpty() ? run.fieldsMode->currentData().toString() : mode;
    const int modeIndex = run.fieldsMode->findData(key);
    // With signals blocked the list doesn't follow the mode by itself. The blocker inside
    // refreshFieldPresets restores the blocked state it found, so the block set here still holds
    // afterwards.
    if (modeIndex >= 0 && modeIndex != run.fieldsMode->currentIndex()) {
        run.fieldsMode->setCurrentIndex(modeIndex);
        refreshFieldPresets();
    }
    const QString fieldKey = personal                           ? project.fieldFilePath
                             : key == QLatin1String("polygons") ? QString()
                                                                : profile.value(QLatin1String("id")).toString();
    // A field that matches no entry (the project's own, a personal field
    // no longer on the view) shows none chosen.
    int index = run.fieldPreset->findData(fieldKey);
    if (mode == QLatin1String("polygons") && !personal && !run.fieldPreset->currentData().toString().isEmpty())
        index = -1;
    // The buttons are updated just on a real change of row, again by hand because of the blocker.
    if (index != run.fieldPreset->currentIndex()) {
        run.fieldPreset->setCurrentIndex(index);
        updateFieldPresetButtons();
    }
    // Comes after the button update, which puts the variant back to 1. A seed of 7 with 4 variants
    // gives 4, and a missing seed keeps the current variant. A count of 0 is raised to 1, since
    // std::clamp needs an upper bound not below the lower one.
    projectPrograms.setFieldVariant(std::clamp(profile.value(QLatin1String("seed")).toInt(project.fieldVariant), 1,
                                               std::max(1, project.fieldVariantCount)));
    run.realismCheck->setChecked(scene.value(QLatin1String("realistic")).toBool(false));
    run.wearSlider->setValue(int(scene.value(QLatin1String("wear")).toDouble(25)));
    run.fieldDirt->setValue(int(std::lround(scene.value(QLatin1String("fieldDirt")).toDouble(0))));
    run.trainingCheck->setChecked(scene.value(QLatin1String("training")).toBool(false));
    const bool taskMode = mode == QLatin1String("tasks") || mode == QLatin1String("competitions");
    run.realismCheck->setEnabled(!taskMode);
    run.wearSlider->setEnabled(!taskMode);
    // Training overrides the lock, so trainingCheck has to be set before this line. On a task
    // field the lock can be switched by hand just in training.
    run.lockCheck->setChecked(scene.value(QLatin1String("fieldLocked")).toBool() && !run.trainingCheck->isChecked());
    run.lockCheck->setEnabled(!taskMode || run.trainingCheck->isChecked());
    shell.canvas->setLocked(run.lockCheck->isChecked());
}

void Run2DController::applyFieldSelection()
{
    if (project.loadingProject || !run.fieldPreset || !run.fieldsMode)
        return;
    const QString id = run.fieldPreset->currentData().toString();
    const QString modeKey = run.fieldsMode->currentData().toString();
    if (id.isEmpty())
        return;
    // The row decides what the id means: a file path in row 0, a catalogue id in the others.
    if (run.fieldsMode->currentIndex() != 0)
        loadCatalogField(id, modeKey);
    else
        loadPersonalField(id);
}

// A task or competition field: made from the catalogue, with the robots
// of its mode (or the project's own robots) on its starts.
void Run2DController::loadCatalogField(const QString &id, const QString &modeKey)
{
    // The guard puts back the previous value, not false, on each return path, so a load nested in
    // a larger one doesn't end the outer loading state early.
    const bool restoring = projectPrograms.setProjectLoading(true);
    const auto restore = qScopeGuard([this, restoring] { projectPrograms.setProjectLoading(restoring); });
    if (!run.programProcesses.isEmpty() || windowShell.isBusy())
        windowShell.stopAll();
    QString error;
    QJsonObject field = createCatalogField(id, project.fieldVariant, modeKey, &error);
    if (field.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Поле"), error);
        return;
    }
    const QJsonArray current = shell.world->scene().value(QLatin1String("robots")).toArray();
    const bool customRobots = hasCustomRobots(current);
    // Custom robots keep the current mode. For the others the id decides, so "rally" at its start
    // selects the rally set.
    const QString mode = customRobots                            ? project.fieldMode
                         : id.startsWith(QLatin1String("rally")) ? QStringLiteral("rally")
                                                                 : QStringLiteral("normal");
    // Files the current robots under the old mode, so it must run before setFieldMode.
    rememberRobotSet();
    // The robots that come with the field mark its starts. They are kept as robotStarts before the
    // robots themselves are replaced.
    const QJsonArray starts = field.value(QLatin1String("robots")).toArray();
    field.insert(QStringLiteral("robotStarts"), starts);
    // The target mode's remembered robots are used, or the current ones if that mode has none yet,
    // as on a first change from normal to rally.
    QJsonArray robots = customRobots ? current : run.robotSets.value(mode);
    if (robots.isEmpty())
        robots = current;
    field.insert(QStringLiteral("robots"), placeRobotsOnStarts(robots, starts));
    // Asks contains() and not whether the map is empty, because a remembered set without programs
    // is a valid one.
    const QMap<int, QString> programs = customRobots                     ? project.programPaths
                                        : run.programSets.contains(mode) ? run.programSets.value(mode)
                                                                         : project.programPaths;
    field = normalizeSceneRobots(field);
    placeTennisRobots(field);
    // Framed again around the robots as they now stand.
    field = fitFieldToContent(field, 0.15);
    projectPrograms.setFieldFile(QString());
    if (!shell.world->loadScene(field, &error)) {
        shell.prompts->warning(frame, Localization::tr("Поле"), error);
        return;
    }
    // Programs and mode change after the load has succeeded, so a rejected field leaves both as
    // they were.
    projectPrograms.replaceProgramPaths(programs);
    projectPrograms.setFieldMode(mode);
    showLoadedCatalogField(field);
}

// Robots of the project's own (with programs of a folder, Quelta robots or
// controllers other than EV3) stay on a field loaded from the catalogue.
bool Run2DController::hasCustomRobots(const QJsonArray &robots) const
{
    bool customRobots = !project.sourceRoots.isEmpty();
    for (const QJsonValue &robot : robots) {
        const QJsonObject r = robot.toObject();
        // One such robot is enough, and a robot without a controller entry counts as EV3.
        customRobots =
            customRobots || isQueltaRobot(r)
            || controllerOf(r.value(QLatin1String("controller")).toString(QStringLiteral("EV3"))) != Controller::Ev3;
    }
    return customRobots;
}

// The controls, the field view and the project after a catalogue field loaded.
void Run2DController::showLoadedCatalogField(const QJsonObject &field)
{
    {
        const QSignalBlocker b1(run.realismCheck), b2(run.wearSlider), b3(run.lockCheck);
        run.realismCheck->setChecked(field.value(QLatin1String("realistic")).toBool(false));
        run.wearSlider->setValue(int(field.value(QLatin1String("wear")).toDouble(25)));
        run.lockCheck->setChecked(field.value(QLatin1String("fieldLocked")).toBool(false));
    }
    // Reads the World's scene and lets training switch the lock off, so the canvas lock is taken
    // from the checkbox after this call.
    syncFieldControls();
    shell.canvas->setLocked(run.lockCheck->isChecked());
    shell.canvas->clearHistory();
    shell.canvas->fitToView();
    if (project.programLanguage == ProgramLanguage::Cpp)
        codeEditing.updateEditorDeviceHeaders(false, QString());
    openProject.markProjectModified();
    projectPrograms.refreshFiles();
    refreshTaskPanel();
}

// One of the user's own fields: the robots keep their places on its starts,
// training on and nothing locked.
void Run2DController::loadPersonalField(const QString &id)
{
    QString error;
    QJsonObject field = importSceneFile(id, &error);
    if (field.isEmpty()) {
        shell.prompts->warning(frame, Localization::tr("Полигон"), error);
        // The file may have gone since the list was filled, so the list is read again.
        refreshFieldPresets();
        return;
    }
    windowShell.stopAll();
    rememberRobotSet();
    field = applyRobotStarts(collectRobotStarts(field), shell.world->scene().value(QLatin1String("robots")).toArray());
    field.insert(QStringLiteral("training"), true);
    field.insert(QStringLiteral("fieldLocked"), false);
    QJsonObject profile = field.value(QLatin1String("fieldProfile")).toObject();
    profile.insert(QStringLiteral("mode"), QStringLiteral("polygons"));
    profile.insert(QStringLiteral("myFile"), QFileInfo(id).fileName());
    field.insert(QStringLiteral("fieldProfile"), profile);
    {
        const bool restoring = projectPrograms.setProjectLoading(true);
        const bool loaded = shell.world->loadScene(normalizeSceneRobots(field), &error);
        if (loaded) {
            // Set before syncFieldControls, which tells a saved field from others by this path.
            projectPrograms.setFieldFile(isInFieldsFolder(id) ? QFileInfo(id).absoluteFilePath() : QString());
            syncFieldControls();
        }
        // Restored on both outcomes, before the warning opens.
        projectPrograms.setProjectLoading(restoring);
        if (!loaded) {
            shell.prompts->warning(frame, Localization::tr("Полигон"), error);
            return;
        }
    }
    // Stores the robots again, now as they stand on the new field. The mode is unchanged here, so
    // this replaces the set stored before the load.
    rememberRobotSet();
    shell.canvas->setLocked(false);
    shell.canvas->clearHistory();
    shell.canvas->fitToView();
    openProject.markProjectModified();
    projectPrograms.refreshFiles();
    refreshTaskPanel();
}

} // namespace studio
