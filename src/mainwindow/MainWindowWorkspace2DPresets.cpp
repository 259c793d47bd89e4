// The field header of the 2D page: the field list of each mode, its buttons,
// another variant at random, the controls written back from the scene, and
// loading the chosen field with the robots of its mode.
#include "mainwindow/MainWindow.h"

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

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace studio {

// Fills the field list for the selected mode and turns the chosen entry into a loaded scene. Index
// 0 of the mode box stands for saved personal fields, higher indexes for catalogue modes.
// Refilling the list ends in the button update, which also resets the variant number and count
// that shuffling depends on; shuffling picks another number and hands over to the loader. The
// loader builds a catalogue field or reads a saved file, puts robots on it, loads it into the
// world and then has the controls written back from the scene. While loadingProject is set,
// shuffling and loading return at once, which stops a load from starting another.
void MainWindow::refreshFieldPresets()
{
    if (!runState().fieldPreset || !runState().fieldsMode)
        return;
    // Taken before clear(), which would lose it; the same entry is looked up again once the list
    // is rebuilt.
    const QVariant remembered = runState().fieldPreset->currentData();
    {
        // Keeps index changes from being reported while the list is half built. The block ends
        // before the buttons are updated, so that update is called by hand.
        const QSignalBlocker blocker(runState().fieldPreset);
        runState().fieldPreset->clear();
        if (runState().fieldsMode->currentIndex() > 0) {
            // The personal branch may have left the list disabled when there were no saved fields.
            runState().fieldPreset->setEnabled(true);
            const QList<FieldCatalogEntry> entries = loadFieldCatalog(runState().fieldsMode->currentData().toString());
            bool separated = false;
            for (const FieldCatalogEntry &entry : entries) {
                // Two passes over the same entries: this one skips the rally group so that it can
                // be appended last, below a separator.
                if (entry.group != QLatin1String("Ралли"))
                    runState().fieldPreset->addItem(Localization::translate(entry.title), entry.id);
            }
            for (const FieldCatalogEntry &entry : entries) {
                if (entry.group != QLatin1String("Ралли"))
                    continue;
                // The separator waits for the first rally entry, so a catalogue without that group
                // ends without a stray line.
                if (!separated) {
                    runState().fieldPreset->insertSeparator(runState().fieldPreset->count());
                    separated = true;
                }
                runState().fieldPreset->addItem(Localization::translate(entry.title) + QLatin1Char(' ') + Localization::tr("· Автомобиль"), entry.id);
            }
        } else {
            const QList<FieldProfileEntry> fields = listFieldProfiles();
            for (const FieldProfileEntry &field : fields)
                runState().fieldPreset->addItem(field.title, field.path);
            // The placeholder carries an empty path, which the buttons and the loader both treat
            // as nothing chosen.
            if (fields.isEmpty())
                runState().fieldPreset->addItem(Localization::tr("Пока нет сохранённых полигонов"), QString());
            runState().fieldPreset->setEnabled(!fields.isEmpty());
        }
        int index = -1;
        for (int i = 0; i < runState().fieldPreset->count() && index < 0; ++i) {
            // Separators and the placeholder have empty data and are passed over, so they cannot
            // match a remembered empty value. With no match the first entry is chosen.
            if (!runState().fieldPreset->itemData(i).toString().isEmpty() && runState().fieldPreset->itemData(i) == remembered)
                index = i;
        }
        runState().fieldPreset->setCurrentIndex(index >= 0 ? index : 0);
    }
    updateFieldPresetButtons();
}

// Recounts the variants of the chosen entry and sets the button states. Each call puts the variant
// back to 1, so a caller that wants another number must set it afterwards. Personal fields keep a
// count of 0, which rules out shuffling.
void MainWindow::updateFieldPresetButtons()
{
    if (!runState().fieldPreset || !runState().fieldsMode)
        return;
    fieldVariant = 1;
    fieldVariantCount = 0;
    const bool catalogue = runState().fieldsMode->currentIndex() > 0;
    const QString preset = runState().fieldPreset->currentData().toString();
    if (catalogue) {
        for (const FieldCatalogEntry &entry : loadFieldCatalog(runState().fieldsMode->currentData().toString())) {
            if (entry.id == preset) {
                fieldVariantCount = int(entry.variants.size());
                break;
            }
        }
    }
    QWidget *header = runState().fieldPreset->parentWidget();
    // Buttons are found by object name under the parent of the list. A missing button is passed
    // over, so a renamed one would quietly stop being updated.
    const auto button = [header](const char *name) {
        return header ? header->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    };
    if (QPushButton *b = button("newFieldVariant")) {
        b->setVisible(catalogue);
        // With a single variant there is nothing else to switch to.
        b->setEnabled(fieldVariantCount > 1);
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

// Loads a different variant of the current catalogue field. Fewer than two variants leave no other
// choice and would give the random draw below an empty range.
void MainWindow::shuffleFieldVariant()
{
    if (fieldVariantCount < 2 || loadingProject)
        return;
    // Draws from one number fewer than there are variants, then steps over the current one. With 5
    // variants and variant 3 shown, the draw gives 1 to 4; 3 and 4 become 4 and 5, so the result
    // is 1, 2, 4 or 5 with equal chance.
    int pick = int(QRandomGenerator::global()->bounded(quint64(fieldVariantCount - 1))) + 1;
    if (pick >= fieldVariant)
        ++pick;
    // Stored before the call because the loader reads the variant from this member.
    fieldVariant = pick;
    applyFieldSelection();
}

// Writes the state of the world's scene into the controls without loading anything. The scene is
// the source here: what the controls showed before matters just where the scene gives no mode or
// no seed.
void MainWindow::syncFieldControls()
{
    if (!runState().fieldsMode || !runState().fieldPreset)
        return;
    const QJsonObject scene = world->scene();
    const QJsonObject profile = scene.value(QLatin1String("fieldProfile")).toObject();
    const bool personal = !fieldFilePath.isEmpty() && isInFieldsFolder(fieldFilePath);
    const bool hasTask = !scene.value(QLatin1String("task")).toObject().isEmpty();
    // A file in the personal folder wins over the mode stored in the profile. Without a stored
    // mode, a scene with a task counts as "tasks"; otherwise the mode stays empty and the box
    // keeps its current choice.
    const QString mode = personal ? QStringLiteral("polygons")
                                  : profile.value(QLatin1String("mode")).toString(hasTask ? QStringLiteral("tasks") : QString());
    // Holds back the signals of seven controls until the method returns, so that these writes do
    // not look like edits by the user. The refill called below has its own blocker on the list,
    // which puts back the blocked state it found.
    const QSignalBlocker b1(runState().fieldsMode), b2(runState().fieldPreset), b3(runState().realismCheck), b4(runState().wearSlider), b5(runState().lockCheck),
        b6(runState().trainingCheck), b7(runState().fieldDirt);
    const QString key = mode.isEmpty() ? runState().fieldsMode->currentData().toString() : mode;
    const int modeIndex = runState().fieldsMode->findData(key);
    // The list depends on the mode, so it is refilled just when the mode really changes. A mode
    // the box does not know leaves both as they are.
    if (modeIndex >= 0 && modeIndex != runState().fieldsMode->currentIndex()) {
        runState().fieldsMode->setCurrentIndex(modeIndex);
        refreshFieldPresets();
    }
    // Personal entries are keyed by file path, catalogue entries by id, so the key has to follow
    // the kind of field.
    const QString fieldKey = personal ? fieldFilePath
        : key == QLatin1String("polygons") ? QString()
                                           : profile.value(QLatin1String("id")).toString();
    // A field that matches no entry (the project's own, a personal field
    // no longer on the view) shows none chosen.
    int index = runState().fieldPreset->findData(fieldKey);
    if (mode == QLatin1String("polygons") && !personal && !runState().fieldPreset->currentData().toString().isEmpty())
        index = -1;
    if (index != runState().fieldPreset->currentIndex()) {
        runState().fieldPreset->setCurrentIndex(index);
        // Resets the variant and its count, so it has to come before the seed is applied below.
        updateFieldPresetButtons();
    }
    // Brings the stored seed into the range of known variants: seed 7 with 4 variants gives 4.
    // With a count of 0 the inner max keeps the upper bound at 1, since clamp needs bounds in
    // order. A missing seed keeps the current variant.
    fieldVariant = std::clamp(profile.value(QLatin1String("seed")).toInt(fieldVariant), 1, std::max(1, fieldVariantCount));
    runState().realismCheck->setChecked(scene.value(QLatin1String("realistic")).toBool(false));
    runState().wearSlider->setValue(int(scene.value(QLatin1String("wear")).toDouble(25)));
    runState().fieldDirt->setValue(int(std::lround(scene.value(QLatin1String("fieldDirt")).toDouble(0))));
    runState().trainingCheck->setChecked(scene.value(QLatin1String("training")).toBool(false));
    // Task and competition scenes do not let the user change realism or wear.
    const bool taskMode = mode == QLatin1String("tasks") || mode == QLatin1String("competitions");
    runState().realismCheck->setEnabled(!taskMode);
    runState().wearSlider->setEnabled(!taskMode);
    // Training overrides the lock. The training box must already hold the scene's value here,
    // since it is read back for both the tick and the enabled state.
    runState().lockCheck->setChecked(scene.value(QLatin1String("fieldLocked")).toBool() && !runState().trainingCheck->isChecked());
    runState().lockCheck->setEnabled(!taskMode || runState().trainingCheck->isChecked());
    canvas->setLocked(runState().lockCheck->isChecked());
}

// Loads the chosen entry. Catalogue fields are generated and get the robot set of their mode; a
// personal field is read from its file and takes over the robots now in the world.
void MainWindow::applyFieldSelection()
{
    if (loadingProject || !runState().fieldPreset || !runState().fieldsMode)
        return;
    const QString id = runState().fieldPreset->currentData().toString();
    const QString modeKey = runState().fieldsMode->currentData().toString();
    if (id.isEmpty())
        return;
    if (runState().fieldsMode->currentIndex() != 0) {
        // Set for the whole catalogue branch. The guard puts back the earlier value on each way
        // out, failed loads included.
        const bool restoring = std::exchange(loadingProject, true);
        const auto restore = qScopeGuard([this, restoring] { loadingProject = restoring; });
        if (!runState().programProcesses.isEmpty() || isBusy())
            stopAll();
        QString error;
        QJsonObject field = createCatalogField(id, fieldVariant, modeKey, &error);
        // Nothing in the world has been replaced yet, so a field that cannot be built leaves the
        // old scene in place.
        if (field.isEmpty()) {
            prompts->warning(this, Localization::tr("Поле"), error);
            return;
        }
        const QJsonArray current = world->scene().value(QLatin1String("robots")).toArray();
        // One source root, one Quelta robot or one controller other than EV3 is enough to keep the
        // present robots and their programs instead of switching sets. A robot without a
        // controller entry counts as EV3.
        bool customRobots = !sourceRoots.isEmpty();
        for (const QJsonValue &robot : current) {
            const QJsonObject r = robot.toObject();
            customRobots = customRobots || isQueltaRobot(r)
                || r.value(QLatin1String("controller")).toString(QStringLiteral("EV3")) != QLatin1String("EV3");
        }
        const QString mode = customRobots ? fieldMode
            : id.startsWith(QLatin1String("rally")) ? QStringLiteral("rally")
                                                     : QStringLiteral("normal");
        // Runs while fieldMode still names the mode being left, and before the sets are read
        // below.
        rememberRobotSet();
        const QJsonArray starts = field.value(QLatin1String("robots")).toArray();
        // The catalogue's own robots serve as start places. They are kept under a separate key
        // because the robots entry is overwritten next.
        field.insert(QStringLiteral("robotStarts"), starts);
        QJsonArray robots = customRobots ? current : runState().robotSets.value(mode);
        // A mode with no stored robots takes over those now on the field.
        if (robots.isEmpty())
            robots = current;
        field.insert(QStringLiteral("robots"), placeRobotsOnStarts(robots, starts));
        // Chosen by the same rule as the robots so that programs and robots match, but held aside
        // until the scene has loaded.
        const QMap<int, QString> programs = customRobots ? programPaths
            : runState().programSets.contains(mode)                 ? runState().programSets.value(mode)
                                                         : programPaths;
        field = normalizeSceneRobots(field);
        placeTennisRobots(field);
        // Framed again around the robots as they now stand.
        field = fitFieldToContent(field, 0.15);
        // A generated field has no file. A path left here could make syncFieldControls take the
        // scene for a personal field.
        fieldFilePath.clear();
        if (!world->loadScene(field, &error)) {
            prompts->warning(this, Localization::tr("Поле"), error);
            return;
        }
        // Changed after a successful load, so a refused scene leaves the program bindings and the
        // mode as they were.
        programPaths = programs;
        fieldMode = mode;
        {
            const QSignalBlocker b1(runState().realismCheck), b2(runState().wearSlider), b3(runState().lockCheck);
            runState().realismCheck->setChecked(field.value(QLatin1String("realistic")).toBool(false));
            runState().wearSlider->setValue(int(field.value(QLatin1String("wear")).toDouble(25)));
            runState().lockCheck->setChecked(field.value(QLatin1String("fieldLocked")).toBool(false));
        }
        syncFieldControls();
        canvas->setLocked(runState().lockCheck->isChecked());
        // Earlier undo steps belong to the scene that was just replaced.
        canvas->clearHistory();
        canvas->fitToView();
        if (programLanguage == QLatin1String("cpp"))
            code().updateEditorDeviceHeaders(false);
        projectModified = true;
        refreshFiles();
        run2D().refreshTaskPanel();
        return;
    }
    QString error;
    // For a personal field the entry's data is a file path. If reading fails, the list is built
    // again from the saved fields.
    QJsonObject field = importSceneFile(id, &error);
    if (field.isEmpty()) {
        prompts->warning(this, Localization::tr("Полигон"), error);
        refreshFieldPresets();
        return;
    }
    stopAll();
    rememberRobotSet();
    // The robots must be taken from the world before loadScene replaces them; the file supplies
    // the starts.
    field = applyRobotStarts(collectRobotStarts(field), world->scene().value(QLatin1String("robots")).toArray());
    // Personal fields open for editing: training on, lock off, which agrees with the canvas being
    // unlocked below.
    field.insert(QStringLiteral("training"), true);
    field.insert(QStringLiteral("fieldLocked"), false);
    QJsonObject profile = field.value(QLatin1String("fieldProfile")).toObject();
    // Lets syncFieldControls pick the personal mode even for a file outside the fields folder,
    // where fieldFilePath stays empty.
    profile.insert(QStringLiteral("mode"), QStringLiteral("polygons"));
    profile.insert(QStringLiteral("myFile"), QFileInfo(id).fileName());
    field.insert(QStringLiteral("fieldProfile"), profile);
    {
        const bool restoring = std::exchange(loadingProject, true);
        const bool loaded = world->loadScene(normalizeSceneRobots(field), &error);
        if (loaded) {
            // Set before syncFieldControls, which uses this path to find the entry in the list.
            fieldFilePath = isInFieldsFolder(id) ? QFileInfo(id).absoluteFilePath() : QString();
            syncFieldControls();
        }
        loadingProject = restoring;
        if (!loaded) {
            prompts->warning(this, Localization::tr("Полигон"), error);
            return;
        }
    }
    // Repeated after loading, so that it works from the robots as the new field has them.
    rememberRobotSet();
    canvas->setLocked(false);
    canvas->clearHistory();
    canvas->fitToView();
    projectModified = true;
    refreshFiles();
    run2D().refreshTaskPanel();
}

} // namespace studio
