/*
 * Shows one robot's JSON description as form fields and hands the user's edits to the canvas.
 * reload() fills the widgets from the world; a changed field runs apply(), which writes the fields
 * into a fresh copy of the description and passes it to handOver(), and that gives it to the
 * canvas and queues another reload(). The shared `updating` flag is set during both, so signals
 * raised while widgets are filled do not come back as edits. The remembered robot and selection
 * let reload() skip work. Sensor properties take a separate path through applySensorEdit().
 */
#include "canvas/RobotSettingsPanel.h"
#include "core/RobotKinds.h"

#include "canvas/Canvas.h"
#include "canvas/RobotDescriptionEdits.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"
#include "devices/SensorCatalog.h"
#include "robotconfig/FormTidy.h"
#include "robotconfig/ScrollSafeSpinBox.h"
#include "robotconfig/SensorPropertiesEditor.h"
#include "world/World.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace studio {

using namespace Qt::StringLiterals;
using namespace robotedits;

namespace {

QString L(const char *text)
{
    return Localization::tr(text);
}

// A key the box does not offer selects the first entry, so an unknown stored value is shown as
// that entry. On an empty box index 0 does not exist and nothing is selected.
void selectComboData(QComboBox *box, const QString &key)
{
    const int index = box->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// Rebuilds the box only if a key or a translated text differs. Rebuilding emits
// currentIndexChanged, so callers must hold `updating`, as reload() does for its load methods.
void setComboEntries(QComboBox *box, const QList<QPair<QString, QString>> &entries)
{
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemData(i).toString() == entries.at(i).second
               && box->itemText(i) == Localization::translate(entries.at(i).first);
    if (same)
        return;
    // clear() loses the selection, so the key is remembered and looked up again. If the new list
    // no longer has it, the first entry is taken.
    const QString current = box->currentData().toString();
    box->clear();
    for (const auto &[text, key] : entries)
        box->addItem(Localization::translate(text), key);
    selectComboData(box, current);
}

void setFormRowVisible(QWidget *field, bool visible)
{
    // isHidden() tells whether the field itself was hidden, whereas isVisible() would also be
    // false for every field inside the collapsed construction section.
    if (field->isHidden() != visible)
        return;
    field->setVisible(visible);
    QWidget *parent = field->parentWidget();
    auto *form = parent ? qobject_cast<QFormLayout *>(parent->layout()) : nullptr;
    // The form's label is a separate widget and would stay behind on its own if only the field
    // were hidden.
    if (QWidget *label = form ? form->labelForField(field) : nullptr)
        label->setVisible(visible);
}

// Relative comparison: equal when the difference is at most 1e-12 of the smaller magnitude. 124
// and 124.01 differ, since 0.01 * 1e12 is far above 124; zero equals only zero.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Each name is both the key of a number field and the key in the drive object. It must match a
// field added in buildSteeringGroup(), because fieldValue() uses the box it looks up without a
// null check.
const QStringList kCarFields = {u"wheelBase"_s,     u"frontTrack"_s,    u"rearTrack"_s,           u"tractionRatio"_s,
                                u"steeringRatio"_s, u"steeringLimit"_s, u"initialSteeringAngle"_s};
// Starts with the letters A to D, which are also the stored keys. loadMotorPorts() later puts in
// the ports of the robot's own controller.
QComboBox *portCombo(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const QString &letter : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        box->addItem(letter, letter);
    return box;
}

QFormLayout *newForm(QGroupBox *box)
{
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QLabel *mutedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("role", u"muted"_s);
    return label;
}

} // namespace

RobotSettingsPanel::RobotSettingsPanel(World *worldIn, Canvas *canvasIn, QWidget *parent)
    : QWidget(parent)
    , world(worldIn)
    , canvas(canvasIn)
{
    setObjectName(u"robotSettingsPanel"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);

    buildRobotGroup(top);
    buildSensorGroup(top);
    QWidget *construction = buildConstructionToggle(top);
    // The cast relies on buildConstructionToggle() giving the section a QVBoxLayout.
    auto *constructionLayout = static_cast<QVBoxLayout *>(construction->layout());
    buildSizesGroup(constructionLayout, construction);
    buildSteeringGroup(constructionLayout, construction);
    buildMechanismGroup(constructionLayout, construction);
    top->addWidget(construction);
    top->addStretch(1);

    // Runs once all groups exist, since it reaches only the forms already created under this
    // panel.
    for (QFormLayout *form : findChildren<QFormLayout *>())
        tidyFormLayout(form);
    compactComboBoxes(this);
    connect(canvas, &Canvas::selectionChanged, this, [this] {
        // Changes the panel makes itself also reach this handler; `updating` keeps them from
        // reloading the widgets in the middle of an edit.
        if (!updating && canvas->selectedRobot() == robotId)
            reload();
    });
    // Comes last because it uses widgets from every build method above.
    reload();
}

// The controller and chassis boxes stay empty here, because their entries depend on the robot and
// are filled by loadPlatform().
void RobotSettingsPanel::buildRobotGroup(QVBoxLayout *top)
{
    auto *robotGroup = new QGroupBox(L("Робот"), this);
    auto *robotForm = newForm(robotGroup);
    robotController = new QComboBox(robotGroup);
    robotController->setObjectName(u"robotController"_s);
    robotChassis = new QComboBox(robotGroup);
    robotChassis->setObjectName(u"robotChassis"_s);
    robotMotorProfile = new QComboBox(robotGroup);
    robotMotorProfile->setObjectName(u"robotMotorProfile"_s);
    const QStringList &parts = queltaMotorPartNumbers();
    robotMotorProfile->addItem(L("Обычные") + u' ' + parts.value(0).toUpper(), u"standard"_s);
    robotMotorProfile->addItem(L("Спортивные") + u' ' + parts.value(1).toUpper(), u"sport"_s);
    spikeHubModel = new QComboBox(robotGroup);
    spikeHubModel->setObjectName(u"spikeHubModel"_s);
    // The key of each entry is what apply() passes to switchSpikeHubModel() and what
    // loadPlatform() matches against spikeProfile().
    spikeHubModel->addItem(u"SPIKE Prime · LEGO SPIKE App 3"_s, u"lego-prime"_s);
    spikeHubModel->addItem(u"SPIKE Prime · Pybricks"_s, u"pybricks-prime"_s);
    spikeHubModel->addItem(u"SPIKE Essential · Pybricks"_s, u"pybricks-essential"_s);
    spikeHubModel->setToolTip(L("Prime использует SPIKE App 3 или Pybricks. Для Essential выбери код Pybricks."));
    robotForm->addRow(L("Контроллер"), robotController);
    robotForm->addRow(L("Робот"), robotChassis);
    robotForm->addRow(L("Моторы"), robotMotorProfile);
    robotForm->addRow(L("Хаб SPIKE"), spikeHubModel);
    // Connected after the boxes have been filled: adding the first entry changes the current
    // index, and apply() would then run before the other groups' widgets exist.
    for (QComboBox *box : {robotController, robotChassis, robotMotorProfile, spikeHubModel})
        connect(box, &QComboBox::currentIndexChanged, this, &RobotSettingsPanel::apply);
    top->addWidget(robotGroup);
}

void RobotSettingsPanel::buildSensorGroup(QVBoxLayout *top)
{
    sensorGroup = new QGroupBox(L("Датчик"), this);
    auto *sensorLayout = new QVBoxLayout(sensorGroup);
    robotSensorPicker = new QComboBox(sensorGroup);
    robotSensorPicker->setObjectName(u"robotSensorPicker"_s);
    sensorLayout->addWidget(robotSensorPicker);
    // A fixed host for the editor, which rebuildSensorEditor() throws away and creates anew while
    // the picker above it stays.
    sensorEditorHost = new QWidget(sensorGroup);
    sensorEditorLayout = new QVBoxLayout(sensorEditorHost);
    sensorEditorLayout->setContentsMargins(0, 0, 0, 0);
    sensorLayout->addWidget(sensorEditorHost);
    auto *remove = new QShortcut(QKeySequence(Qt::Key_Delete), robotSensorPicker);
    // Delete works only while the picker itself has the focus, so the key keeps its meaning in the
    // text fields of the panel.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        // deleteSelection() acts on whatever the canvas has selected, so first make sure that it
        // is a sensor of this robot and not, say, the robot as a whole.
        if (canvas->selectedRobot() == robotId && canvas->selectedSensorPort() > 0)
            canvas->deleteSelection();
    });
    connect(robotSensorPicker, &QComboBox::currentIndexChanged, this, [this] {
        // loadSensorPicker() also changes the index; without this check, loading a robot would
        // change the selection on the canvas.
        if (updating)
            return;
        canvas->selectSensor(robotId, robotSensorPicker->currentData().toInt());
        rebuildSensorEditor();
    });
    top->addWidget(sensorGroup);
}

// Returns the section without placing it: the caller fills its layout with groups and only then
// adds it below the toggle.
QWidget *RobotSettingsPanel::buildConstructionToggle(QVBoxLayout *top)
{
    auto *toggle = new QToolButton(this);
    toggle->setObjectName(u"robotConstructionToggle"_s);
    toggle->setText(L("Конструкция"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setCheckable(true);
    toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    top->addWidget(toggle);
    auto *construction = new QWidget(this);
    construction->setObjectName(u"robotConstruction"_s);
    auto *constructionLayout = new QVBoxLayout(construction);
    constructionLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden to match the unchecked toggle and its right arrow; from here on toggled() keeps
    // visibility and arrow in step.
    construction->hide();
    connect(toggle, &QToolButton::toggled, construction, &QWidget::setVisible);
    connect(toggle, &QToolButton::toggled, toggle,
            [toggle](bool open) { toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow); });
    return construction;
}

// The field keys equal the robot's own JSON keys. A stored size outside a range is clamped by the
// box, and the next accepted edit stores the clamped value.
void RobotSettingsPanel::buildSizesGroup(QVBoxLayout *constructionLayout, QWidget *construction)
{
    auto *sizes = new QGroupBox(L("Размеры"), construction);
    auto *sizesForm = newForm(sizes);
    addNumberField(sizesForm, u"bodyLength"_s, L("Длина вдоль движения"), L(" мм"), 30, 1000);
    addNumberField(sizesForm, u"bodyWidth"_s, L("Ширина"), L(" мм"), 30, 1000);
    addNumberField(sizesForm, u"wheelDiameter"_s, L("Диаметр колёс"), L(" мм"), 10, 300);
    addNumberField(sizesForm, u"track"_s, L("Колея"), L(" мм"), 20, 1000);
    constructionLayout->addWidget(sizes);
}

// Built for every robot, but reload() shows the group only when the drive is a car.
void RobotSettingsPanel::buildSteeringGroup(QVBoxLayout *constructionLayout, QWidget *construction)
{
    steeringGroup = new QGroupBox(L("Рулевое управление"), construction);
    auto *steeringForm = newForm(steeringGroup);
    carTractionPort = portCombo(steeringGroup, u"carTractionPort"_s);
    carSteeringPort = portCombo(steeringGroup, u"carSteeringPort"_s);
    steeringForm->addRow(L("Мотор тяги"), carTractionPort);
    steeringForm->addRow(L("Мотор руля"), carSteeringPort);
    connect(carTractionPort, &QComboBox::currentIndexChanged, this, &RobotSettingsPanel::apply);
    connect(carSteeringPort, &QComboBox::currentIndexChanged, this, &RobotSettingsPanel::apply);
    addNumberField(steeringForm, u"wheelBase"_s, L("Колёсная база"), L(" мм"), 30, 1000);
    addNumberField(steeringForm, u"frontTrack"_s, L("Передняя колея"), L(" мм"), 20, 1000);
    addNumberField(steeringForm, u"rearTrack"_s, L("Задняя колея"), L(" мм"), 20, 1000);
    addNumberField(steeringForm, u"tractionRatio"_s, L("Передача привода"), QString(), 0.05, 100);
    addNumberField(steeringForm, u"steeringRatio"_s, L("Передача руля"), QString(), 0.05, 100);
    addNumberField(steeringForm, u"steeringLimit"_s, L("Предел поворота колёс"), u"°"_s, 1, 70);
    addNumberField(steeringForm, u"initialSteeringAngle"_s, L("Начальный поворот"), u"°"_s, -70, 70);
    steeringForm->addRow(mutedLabel(L("Передача и предел руля настраиваются под собранный механизм."), steeringGroup));
    carDifferential = new QCheckBox(L("Дифференциал"), steeringGroup);
    carDifferential->setObjectName(u"carDifferential"_s);
    steeringForm->addRow(carDifferential);
    connect(carDifferential, &QCheckBox::toggled, this, &RobotSettingsPanel::apply);
    constructionLayout->addWidget(steeringGroup);
}

void RobotSettingsPanel::buildMechanismGroup(QVBoxLayout *constructionLayout, QWidget *construction)
{
    auto *mechanisms = new QGroupBox(L("Клешни и механизмы"), construction);
    auto *mechanismForm = newForm(mechanisms);
    robotMechanismType = new QComboBox(mechanisms);
    robotMechanismType->setObjectName(u"robotMechanismType"_s);
    robotMechanismType->addItem(L("Нет"), u"none"_s);
    robotMechanismType->addItem(L("Неподвижные клешни"), u"fixed"_s);
    robotMechanismType->addItem(L("Захват"), u"gripper"_s);
    robotMechanismType->addItem(L("Пиналка"), u"kicker"_s);
    robotClawShape = new QComboBox(mechanisms);
    robotClawShape->setObjectName(u"robotClawShape"_s);
    robotClawShape->setIconSize(QSize(96, 54));
    // loadClawShape() counts on exactly these four entries at indexes 0 to 3 and treats index 4
    // and up as shapes from a project. A shape added here needs that number changed as well.
    const std::pair<const char *, const char *> shapes[] = {
        {"small", "Малая"}, {"large", "Большая"}, {"narrow", "Узкая"}, {"straight", "Прямая"}};
    for (const auto &[key, text] : shapes)
        robotClawShape->addItem(QIcon(u":/images/ql_claw_"_s + QLatin1String(key) + u".png"_s), L(text),
                                QString::fromLatin1(key));
    robotMechanismPort = portCombo(mechanisms, u"robotMechanismPort"_s);
    robotKickerLength = new QComboBox(mechanisms);
    robotKickerLength->setObjectName(u"robotKickerLength"_s);
    robotKickerLength->addItem(L("Короткая"), u"short"_s);
    robotKickerLength->addItem(L("Средняя"), u"medium"_s);
    robotKickerLength->addItem(L("Длинная"), u"long"_s);
    robotKickerLength->addItem(L("Очень длинная"), u"extraLong"_s);
    mechanismForm->addRow(L("Механизм"), robotMechanismType);
    mechanismForm->addRow(L("Клешни"), robotClawShape);
    mechanismForm->addRow(L("Мотор механизма"), robotMechanismPort);
    mechanismForm->addRow(L("Длина пиналки"), robotKickerLength);
    for (QComboBox *box : {robotMechanismType, robotClawShape, robotMechanismPort, robotKickerLength})
        connect(box, &QComboBox::currentIndexChanged, this, &RobotSettingsPanel::apply);
    addNumberField(mechanismForm, u"mechanismX"_s, L("Крепление вперёд"), L(" мм"), -1000, 1000);
    addNumberField(mechanismForm, u"mechanismY"_s, L("Крепление вправо"), L(" мм"), -1000, 1000);
    addNumberField(mechanismForm, u"mountAngle"_s, L("Поворот крепления"), u"°"_s, -180, 180);
    addNumberField(mechanismForm, u"jawWidth"_s, L("Расстояние между осями"), L(" мм"), 8, 500);
    addNumberField(mechanismForm, u"maxOpening"_s, L("Раскрытие захвата"), u"°"_s, 0, 180);
    addNumberField(mechanismForm, u"initialAngle"_s, L("Начальный угол механизма"), u"°"_s, -360, 360);
    addNumberField(mechanismForm, u"ratio"_s, L("Передача механизма"), QString(), 0.05, 100);
    QLabel *hint = mutedLabel(L("Перемещение — мышью на поле. Поворот — стрелкой у механизма."), mechanisms);
    // updateMechanismRows() finds the hint by this name.
    hint->setObjectName(u"mechanismMountHint"_s);
    mechanismForm->addRow(hint);
    constructionLayout->addWidget(mechanisms);
}

RobotSettingsPanel::~RobotSettingsPanel() = default;

// Registers the box under `key`, through which setNumber() and fieldValue() reach it. A key used
// twice would replace the earlier box in the map.
void RobotSettingsPanel::addNumberField(QFormLayout *form, const QString &key, const QString &label,
                                        const QString &suffix, double minimum, double maximum)
{
    auto *box = new ScrollSafeSpinBox<QDoubleSpinBox>(form->parentWidget());
    box->setObjectName(u"robotSetting_"_s + key);
    box->setRange(minimum, maximum);
    // The box rounds to two decimals, so a front track of 151.488 is held as 151.49, and that is
    // what fieldValue() returns.
    box->setDecimals(2);
    box->setSuffix(suffix);
    // valueChanged then waits until typing is finished, so entering 164 makes one edit instead of
    // one for each acceptable value on the way.
    box->setKeyboardTracking(false);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(label, box);
    numberFields.insert(key, box);
    // Connected last: a new box holds 0, and a range such as 30 to 1000 moves it to 30 and emits
    // valueChanged, which must not reach apply() during construction.
    connect(box, &QDoubleSpinBox::valueChanged, this, &RobotSettingsPanel::apply);
}

void RobotSettingsPanel::setRobotId(int id)
{
    robotId = id;
    reload();
}

// Shows a robot with a given sensor picked. The sensor is chosen here explicitly because reload()
// follows the canvas selection, or returns early when nothing has changed.
void RobotSettingsPanel::showRobot(int id, int sensorPort)
{
    robotId = id;
    reload();
    const int index = robotSensorPicker->findData(sensorPort, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        robotSensorPicker->setCurrentIndex(index);
    // Without a sensor on that port the whole group is hidden, even if the robot has others.
    sensorGroup->setVisible(index >= 0);
    // Needed when the index did not change, since the picker then emits nothing. If its handler
    // has already run, the editor matches and is kept.
    rebuildSensorEditor();
}

void RobotSettingsPanel::setEditingAllowed(bool allowed)
{
    editingAllowed = allowed;
    // Both conditions are needed, and reload() applies the same pair when the robot itself appears
    // or goes away.
    setEnabled(allowed && !world->robot(robotId).isEmpty());
}

// Keeps the current editor when only the sensor's pose differs, so moving a sensor does not
// discard the widget the user may be working in. Otherwise the old editor is replaced, or just
// removed if the port has no sensor. reload() passes the description it is loading; without one
// the world's is read.
void RobotSettingsPanel::rebuildSensorEditor(const QJsonObject *robot)
{
    const int port = robotSensorPicker->count() > 0 ? robotSensorPicker->currentData().toInt() : 0;
    const QJsonObject sensor = sensorOnPort(robot ? *robot : world->robot(robotId), port);
    if (sensorEditor && sensorEditorRobotId == robotId
        && stripSensorPose(sensorEditorSensor) == stripSensorPose(sensor)) {
        sensorEditor->updatePose(sensor);
        sensorEditorSensor = sensor;
        return;
    }
    sensorEditorSensor = sensor;
    if (sensorEditor) {
        sensorEditorLayout->removeWidget(sensorEditor);
        sensorEditor->hide();
        // Deletion waits for the event loop, so an editor whose signal is still being handled is
        // not destroyed under it. If the old editor still emits, applySensorEdit() ignores it
        // because it is no longer `sensorEditor`.
        sensorEditor->deleteLater();
        sensorEditor = nullptr;
    }
    sensorEditorRobotId = -1;
    if (sensor.isEmpty())
        return;
    auto *editor = new SensorPropertiesEditor(sensor, nullptr, false, true, colourPrompts);
    sensorEditor = editor;
    sensorEditorRobotId = robotId;
    sensorEditorLayout->addWidget(editor);
    // The port is captured at creation, so an edit goes to the sensor the editor was built for and
    // not to whatever the picker shows by then.
    connect(editor, &SensorPropertiesEditor::changed, this, [this, editor, port] { applySensorEdit(editor, port); });
}

void RobotSettingsPanel::applySensorEdit(SensorPropertiesEditor *editor, int port)
{
    if (updating || !editingAllowed || editor != sensorEditor)
        return;
    QJsonObject sensor;
    QString message;
    // On failure only the message is reported; the world keeps the sensor as it was, and the
    // editor keeps the user's input.
    if (!editor->applyTo(&sensor, &message)) {
        emit errorOccurred(message);
        return;
    }
    // Held while the canvas changes the world and also while configurationEdited is emitted, so a
    // reload() called from either returns at once.
    const QScopedValueRollback<bool> guard(updating, true);
    canvas->applySensorSettings(robotId, port, sensor);
    // Read back from the world, so the next rebuildSensorEditor() compares against what was really
    // stored. loadedRobot is left as it was, so the next reload() still notices the change and
    // refreshes the picker.
    sensorEditorSensor = sensorOnPort(world->robot(robotId), port);
    emit configurationEdited(robotId);
}

// Works in three degrees: nothing if robot and selection are unchanged, only the sensor editor's
// pose if nothing but poses moved, otherwise all widgets. An empty loadedRobot rules out the
// second and, for an existing robot, the first, which is how handOver() forces a full load.
void RobotSettingsPanel::reload()
{
    if (updating)
        return;
    const QJsonObject robot = world->robot(robotId);
    // Set before the early returns, so the panel's enabled state is right even when there is
    // nothing to load.
    setEnabled(editingAllowed && !robot.isEmpty());
    const int selectedRobot = canvas->selectedRobot();
    const int selectedPort = canvas->selectedSensorPort();
    const bool sameSelection = selectedRobot == loadedSelectedRobot && selectedPort == loadedSelectedSensorPort;
    if (robot == loadedRobot && sameSelection)
        return;
    // This is the cheap path for dragging: each step changes only x, y or angle, and none of the
    // other widgets needs refilling for that.
    if (!loadedRobot.isEmpty() && sameSelection && stripRobotPose(robot) == stripRobotPose(loadedRobot)) {
        rebuildSensorEditor(&robot);
        loadedRobot = robot;
        return;
    }
    const QScopedValueRollback<bool> guard(updating, true);

    auto *top = qobject_cast<QVBoxLayout *>(layout());
    // Position in the panel: the sensor group goes to the top while one of this robot's sensors is
    // selected, otherwise to index 1, below the robot group.
    const int wanted = selectedRobot == robotId && selectedPort > 0 ? 0 : 1;
    if (top->indexOf(sensorGroup) != wanted) {
        top->removeWidget(sensorGroup);
        top->insertWidget(wanted, sensorGroup);
    }

    const bool quelta = isQueltaRobot(robot);
    const bool vex = isVexRobot(robot);
    loadPlatform(robot, quelta, vex);
    // The order of the loads matters. The port boxes must list this controller's ports before a
    // port is selected in them, and loadMechanism() reads the car's ports from the boxes that
    // loadBodyAndDrive() has set.
    loadMotorPorts(robot, quelta, vex);
    const QJsonObject drive = robot.value(u"drive"_s).toObject();
    // The drive's own type decides; driveType on the robot counts only if that type is missing or
    // empty.
    const bool car =
        drive.value(u"type"_s).toString() == u"car"
        || (drive.value(u"type"_s).toString().isEmpty() && robot.value(u"driveType"_s).toString() == u"car");
    loadBodyAndDrive(robot, drive, car);
    loadMechanism(robot, car);
    steeringGroup->setVisible(car);
    // A car has separate front and rear tracks, so the common one is locked. A Quelta body's width
    // is locked because applyBodySizes() derives it from the length.
    numberFields.value(u"track"_s)->setEnabled(!car);
    numberFields.value(u"bodyWidth"_s)->setEnabled(!quelta);
    loadSensorPicker(robot, selectedPort, quelta, vex);

    updateMechanismRows();
    rebuildSensorEditor(&robot);
    // Remembered only after everything is loaded, together with the selection it was loaded for.
    loadedRobot = robot;
    loadedSelectedRobot = selectedRobot;
    loadedSelectedSensorPort = selectedPort;
}

void RobotSettingsPanel::setNumber(const QString &key, double value)
{
    // An unchanged box is left alone: setting a value re-lays out its text.
    QDoubleSpinBox *box = numberFields.value(key);
    // The new value takes the same trip through text as the shown one, so rounding does not count
    // as a change. 151.488 becomes the text 151.49 and then the number 151.49, which equals a box
    // that already shows it.
    if (box->value() != box->valueFromText(box->textFromValue(value)))
        box->setValue(value);
}

// Offers only the controllers of the robot's own family, so choosing another one never crosses
// between VEX, Quelta and the rest.
void RobotSettingsPanel::loadPlatform(const QJsonObject &robot, bool quelta, bool vex)
{
    // The controllers' rows: a title and the key stored.
    const auto controllers = [](std::initializer_list<Controller> list, const auto &title) {
        QList<QPair<QString, QString>> entries;
        for (Controller c : list)
            entries.append({title(c), controllerKey(c)});
        return entries;
    };
    using C = Controller;
    if (vex) {
        setComboEntries(robotController, controllers({C::Iq2, C::Iq1}, [](Controller c) {
                            return QString::fromLatin1(controllerTraits(c).title);
                        }));
        setComboEntries(robotChassis, {{L("Стандартный робот"), u"vex-sprint"_s}});
    } else if (quelta) {
        setComboEntries(robotController,
                        controllers({C::T2, C::W2, C::T3}, [](Controller c) { return controllerKey(c) + u"-DXU"_s; }));
        setComboEntries(robotChassis, {{L("T2 — обычная"), u"t2-standard"_s},
                                       {L("T2 — спортивная"), u"t2-sport"_s},
                                       {u"W2"_s, u"w2"_s},
                                       {L("Автомобиль"), u"car"_s}});
    } else {
        setComboEntries(robotController, controllers({C::Ev3, C::Nxt, C::Spike}, controllerKey));
        QList<QPair<QString, QString>> models{{L("Двухколёсный"), u"standard"_s}};
        // The car entry appears only for a robot that already drives as one; here a two-wheeled
        // robot cannot be turned into a car.
        if (robot.value(u"drive"_s)[u"type"_s].toString() == u"car")
            models.append({L("Автомобиль"), u"car"_s});
        setComboEntries(robotChassis, models);
    }
    const bool driveIsCar = robot.value(u"drive"_s).toObject().value(u"type"_s).toString() == u"car";
    selectComboData(robotController, robot.value(u"controller"_s).toString(u"EV3"_s));
    // Without a stored chassis the drive type picks the entry. A chassis key the list does not
    // have ends up on the first entry.
    selectComboData(robotChassis, robot.value(u"chassis"_s).toString(driveIsCar ? u"car"_s : u"standard"_s));
    selectComboData(robotMotorProfile, robot.value(u"motorType"_s).toString(u"standard"_s));
    // Only the t2- chassis come in a standard and a sport version, so the motor row is hidden for
    // all others.
    setFormRowVisible(robotMotorProfile, quelta && robot.value(u"chassis"_s).toString().startsWith(u"t2-"_s));

    const bool spike = studio::robotController(robot) == Controller::Spike;
    selectComboData(spikeHubModel, spikeProfile(robot));
    setFormRowVisible(spikeHubModel, spike);
}

void RobotSettingsPanel::loadMotorPorts(const QJsonObject &robot, bool quelta, bool vex)
{
    const bool nxt = studio::robotController(robot) == Controller::Nxt;
    const bool spike = studio::robotController(robot) == Controller::Spike;
    const bool essential = spike && robot.value(u"spikeModel"_s) == QJsonValue(u"Essential"_s);
    // The tests run in order and the first match wins, so Essential has to come before SPIKE in
    // general, or it would be given six ports instead of two.
    const int portCount = vex ? 12 : quelta ? qlMotorPortCount(robot) : nxt ? 3 : essential ? 2 : spike ? 6 : 4;
    QList<QPair<QString, QString>> ports;
    for (int i = 0; i < portCount; ++i) {
        // The stored key is a letter in every family and only the label differs: the second port
        // is B, shown as 2 on VEX, M2 on Quelta and B elsewhere. VEX's twelve ports run from A to
        // L.
        const QString key(QChar(u'A' + i));
        ports.append({vex ? QString::number(i + 1) : quelta ? u"M%1"_s.arg(i + 1) : key, key});
    }
    for (QComboBox *box : {carTractionPort, carSteeringPort, robotMechanismPort})
        setComboEntries(box, ports);
}

// The car's fields are filled for every robot, from defaults if the drive lacks them, but only
// applyCarDrive() stores them. The four body sizes are stored by any ordinary edit, so their
// defaults become part of the description then.
void RobotSettingsPanel::loadBodyAndDrive(const QJsonObject &robot, const QJsonObject &drive, bool car)
{
    setNumber(u"bodyLength"_s, robot.value(u"bodyLength"_s).toDouble(car ? 311.6 : 124));
    setNumber(u"bodyWidth"_s, robot.value(u"bodyWidth"_s).toDouble(car ? 180 : 164));
    setNumber(u"wheelDiameter"_s, robot.value(u"wheelDiameter"_s).toDouble(56));
    setNumber(u"track"_s, robot.value(u"track"_s).toDouble(120));
    setNumber(u"wheelBase"_s, drive.value(u"wheelBase"_s).toDouble(216));
    setNumber(u"frontTrack"_s, drive.value(u"frontTrack"_s).toDouble(151.488));
    setNumber(u"rearTrack"_s, drive.value(u"rearTrack"_s).toDouble(134.456));
    setNumber(u"tractionRatio"_s, drive.value(u"tractionRatio"_s).toDouble(0.6));
    setNumber(u"steeringRatio"_s, drive.value(u"steeringRatio"_s).toDouble(1));
    setNumber(u"steeringLimit"_s, drive.value(u"steeringLimit"_s).toDouble(35));
    setNumber(u"initialSteeringAngle"_s, drive.value(u"initialSteeringAngle"_s).toDouble(0));
    carDifferential->setChecked(drive.value(u"differential"_s).toBool(true));
    selectComboData(carTractionPort, drive.value(u"tractionPort"_s).toString(u"B"_s));
    selectComboData(carSteeringPort, drive.value(u"steeringPort"_s).toString(u"A"_s));
}

void RobotSettingsPanel::loadMechanism(const QJsonObject &robot, bool car)
{
    const QJsonObject mechanism = robot.value(u"mechanism"_s).toObject();
    // A mechanism without a type counts as a fixed claw, and an absent one as none.
    // applyMechanism() must use the same rule, or an unrelated edit would look like a change of
    // kind and rebuild the mechanism.
    const QString mechanismType = mechanism.value(u"type"_s).toString(mechanism.isEmpty() ? u"none"_s : u"fixed"_s);
    selectComboData(robotMechanismType, mechanismType);

    loadClawShape(mechanism.value(u"shape"_s).toString(u"small"_s));

    const QString used1 = car ? carTractionPort->currentData().toString() : robot.value(u"leftPort"_s).toString(u"B"_s);
    const QString used2 =
        car ? carSteeringPort->currentData().toString() : robot.value(u"rightPort"_s).toString(u"C"_s);
    // Suggests the first letter that the drive does not use: A when the wheels are on B and C, C
    // when they are on A and B. The suggestion matters only if the mechanism has no port of its
    // own.
    QString freePort = u"A"_s;
    for (const QString &letter : {u"A"_s, u"B"_s, u"C"_s, u"D"_s}) {
        if (letter != used1 && letter != used2) {
            freePort = letter;
            break;
        }
    }
    selectComboData(robotMechanismPort, mechanism.value(u"port"_s).toString(freePort));
    selectComboData(robotKickerLength, mechanism.value(u"lengthPreset"_s).toString(u"short"_s));
    const double bodyLength = robot.value(u"bodyLength"_s).toDouble(124);
    // Without a stored position the mechanism sits at the front edge of the body. A length of 124
    // with an offset of -31.248 gives 62 - 31.248 = 30.752.
    setNumber(u"mechanismX"_s,
              mechanism.value(u"x"_s).toDouble(bodyLength / 2 + robot.value(u"bodyOffsetX"_s).toDouble(0)));
    setNumber(u"mechanismY"_s, mechanism.value(u"y"_s).toDouble(0));
    setNumber(u"mountAngle"_s, mechanism.value(u"angle"_s).toDouble(0));
    setNumber(u"jawWidth"_s, mechanism.value(u"width"_s).toDouble(mechanismType == u"gripper" ? 24 : 88));
    setNumber(u"maxOpening"_s, mechanism.value(u"maxOpening"_s).toDouble(120));
    setNumber(u"initialAngle"_s, mechanism.value(u"initialAngle"_s).toDouble(0));
    setNumber(u"ratio"_s, mechanism.value(u"ratio"_s).toDouble(1));
}

void RobotSettingsPanel::loadClawShape(const QString &shape)
{
    // Drops project shapes left from earlier robots and keeps the four built-in ones. Goes
    // backwards because removing an entry shifts those after it.
    for (int i = robotClawShape->count() - 1; i >= 4; --i) {
        if (robotClawShape->itemData(i).toString() != shape)
            robotClawShape->removeItem(i);
    }
    if (robotClawShape->findData(shape) < 0) {
        robotClawShape->addItem(L("Клешни из проекта"), shape);
        // The unknown shape can be displayed but not chosen. It has no picture here, and its key
        // would mean nothing to another robot's mechanism.
        if (auto *model = qobject_cast<QStandardItemModel *>(robotClawShape->model()))
            model->item(robotClawShape->count() - 1)->setEnabled(false);
    }
    selectComboData(robotClawShape, shape);
}

void RobotSettingsPanel::loadSensorPicker(const QJsonObject &robot, int selectedPort, bool quelta, bool vex)
{
    // The canvas selection wins; with no sensor selected there, the current pick is kept by its
    // port. An empty picker gives 0.
    const int portToSelect = selectedPort >= 1 ? selectedPort : robotSensorPicker->currentData().toInt();
    QList<QPair<QString, int>> entries;
    for (const QJsonValue &value : robot.value(u"sensors"_s).toArray()) {
        const QJsonObject sensor = value.toObject();
        const int port = sensor.value(u"port"_s).toInt(0);
        const QString title = Localization::translate(sensorKindFor(sensor.value(u"type"_s).toString(), sensor).title);
        const QString pattern = vex ? u"%1 · %2"_s : quelta ? u"P%1 · %2"_s : u"S%1 · %2"_s;
        entries.append({pattern.arg(port).arg(title), port});
    }
    // Compared first because clearing the list would lose the pick and redraw the box on each
    // load. The titles are compared too, so a new sensor kind on the same port is noticed.
    bool samePicker = robotSensorPicker->count() == entries.size();
    for (int i = 0; samePicker && i < entries.size(); ++i)
        samePicker = robotSensorPicker->itemText(i) == entries.at(i).first
                     && robotSensorPicker->itemData(i).toInt() == entries.at(i).second;
    if (!samePicker) {
        robotSensorPicker->clear();
        for (const auto &[text, port] : entries)
            robotSensorPicker->addItem(text, port);
    }
    const int pickIndex = robotSensorPicker->findData(portToSelect);
    // If the wanted port has no sensor any more, the first one is shown.
    robotSensorPicker->setCurrentIndex(pickIndex >= 0 ? pickIndex : 0);
    sensorGroup->setVisible(robotSensorPicker->count() > 0);
}

// Goes by the type chosen in the box and not by the stored robot, so it can run right after an
// edit, before the queued reload().
void RobotSettingsPanel::updateMechanismRows()
{
    const QString type = robotMechanismType->currentData().toString();
    setFormRowVisible(robotClawShape, type == u"fixed");
    setFormRowVisible(robotMechanismPort, type == u"gripper" || type == u"kicker");
    setFormRowVisible(robotKickerLength, type == u"kicker");
    setFormRowVisible(numberFields.value(u"initialAngle"_s), type == u"kicker");
    // Hidden for every kind: the mount is moved with the mouse on the field, as the hint says.
    // applyMechanism() does not store these fields either.
    for (const QString &key :
         {u"mechanismX"_s, u"mechanismY"_s, u"mountAngle"_s, u"jawWidth"_s, u"maxOpening"_s, u"ratio"_s})
        setFormRowVisible(numberFields.value(key), false);
    if (auto *hint = findChild<QLabel *>(u"mechanismMountHint"_s))
        hint->setVisible(type != u"none");
}

// The common end of every edit in apply(), called while `updating` is still set. Ordinary edits
// adjust the mechanism rows at once; platform and hub changes leave that to the reload.
void RobotSettingsPanel::handOver(const QJsonObject &record, bool ordinaryEdit)
{
    const bool accepted = canvas->applyRobotConfiguration(robotId, record);
    if (ordinaryEdit)
        updateMechanismRows();
    // Forgetting the loaded robot forces a full load even if the canvas refused the record and the
    // world is unchanged, so the widgets return to the stored values.
    loadedRobot = QJsonObject();
    // A direct call would return at once, because apply() still holds `updating`. The timer fires
    // after apply() has ended, and with `this` as context it is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { reload(); });
    if (accepted)
        emit configurationEdited(robotId);
}

// Tries the changes from the largest to the smallest: VEX controller, platform or chassis, hub
// model, then single fields. Each of the larger ones returns early, because the other fields still
// show the old platform's values and must not be written into the new robot.
void RobotSettingsPanel::apply()
{
    if (updating || !editingAllowed)
        return;
    // Tells which widget was changed. Some stored values are replaced only when their own box was
    // touched, so apply() has to run as a slot for those to work.
    QObject *from = sender();
    const QScopedValueRollback<bool> guard(updating, true);
    // Starts from the world's current robot and not from loadedRobot, so a pose changed in the
    // meantime is not undone.
    QJsonObject robot = world->robot(robotId);
    if (robot.isEmpty())
        return;
    const bool quelta = isQueltaRobot(robot);
    const QString controller = robotController->currentData().toString();
    QString chassis = robotChassis->currentData().toString();

    if (isVexRobot(robot) && !sameController(QJsonValue(controller), robot.value(u"controller"_s))) {
        robot.insert(u"controller"_s, controller);
        handOver(robot, false);
        return;
    }
    const QString motorProfile = robotMotorProfile->currentData().toString();
    // Lets the motor box choose the chassis. If a t2-standard robot with standard motors gets
    // "sport", chassis becomes t2-sport, which differs from the stored one, and the next check
    // rebuilds the robot.
    if (quelta && chassis.startsWith(u"t2-"_s) && robot.value(u"motorType"_s).toString(u"standard"_s) != motorProfile)
        chassis = motorProfile == u"sport" ? u"t2-sport"_s : u"t2-standard"_s;

    if (!sameController(controller, robot.value(u"controller"_s).toString(u"EV3"_s))
        || (quelta && chassis != robot.value(u"chassis"_s).toString(u"t2-standard"_s))) {
        handOver(robotOnNewPlatform(robot, controller, chassis, quelta, robotId), false);
        return;
    }
    // Tied to the sender, so changing some other field of a SPIKE robot never swaps its saved
    // ports.
    if (controllerOf(controller) == Controller::Spike && from == spikeHubModel) {
        switchSpikeHubModel(robot, spikeHubModel->currentData().toString());
        handOver(robot, false);
        return;
    }

    if (quelta)
        robot.insert(u"motorType"_s, motorProfile);
    // Must be read before applyBodySizes() overwrites it; both the offset and the Quelta check
    // below need the old length.
    const double oldLength = robot.value(u"bodyLength"_s).toDouble(124);
    applyBodySizes(robot, quelta);
    QJsonObject drive = robot.value(u"drive"_s).toObject();
    const bool car = drive.value(u"type"_s).toString() == u"car";
    // Keeps the body's offset in proportion to its length: going from 124 to 248 turns -31.248
    // into -62.496. The test for a positive length guards the division.
    if (!car && oldLength > 0) {
        const double offset = robot.value(u"bodyOffsetX"_s).toDouble(oldLength * -0.252);
        robot.insert(u"bodyOffsetX"_s, fieldValue(u"bodyLength"_s) * offset / oldLength);
    }
    // `robot` is a local copy, so leaving here discards everything written so far and the world
    // stays unchanged. No reload is queued, so the refused choice stays visible for the user to
    // correct.
    if (car && !applyCarDrive(robot, drive, quelta))
        return;
    if (!applyMechanism(robot, from, car ? &drive : nullptr, quelta))
        return;
    if (quelta && !fuzzyEqual(oldLength, fieldValue(u"bodyLength"_s))) {
        QJsonObject drive2 = robot.value(u"drive"_s).toObject();
        // The stored outline belongs to the old length, so it is removed before the robot is
        // normalized with the new one. A stored length with more than two decimals also counts as
        // changed, since the field rounds it.
        drive2.remove(u"chassisPolygons"_s);
        robot.insert(u"drive"_s, drive2);
        robot = normalizeQueltaRobot(robot);
    }
    handOver(robot, true);
}

// The key must have been registered by addNumberField(); an unknown one gives a null box.
double RobotSettingsPanel::fieldValue(const QString &key) const
{
    return numberFields.value(key)->value();
}

void RobotSettingsPanel::applyBodySizes(QJsonObject &robot, bool quelta) const
{
    robot.insert(u"bodyLength"_s, fieldValue(u"bodyLength"_s));
    robot.insert(u"bodyWidth"_s, fieldValue(u"bodyWidth"_s));
    robot.insert(u"wheelDiameter"_s, fieldValue(u"wheelDiameter"_s));
    robot.insert(u"track"_s, fieldValue(u"track"_s));
    if (quelta) {
        // Replaces the width written above with one derived from the length: a car of length 320
        // gets 320 * 0.5625 = 180, any other chassis is as wide as it is long.
        robot.insert(u"bodySize"_s, fieldValue(u"bodyLength"_s));
        robot.insert(u"bodyWidth"_s,
                     fieldValue(u"bodyLength"_s) * (robot.value(u"chassis"_s) == QJsonValue(u"car"_s) ? 0.5625 : 1.0));
    }
}

bool RobotSettingsPanel::applyCarDrive(QJsonObject &robot, QJsonObject &drive, bool quelta)
{
    // One motor cannot both drive and steer. Checked before anything is written to robot or drive.
    if (carSteeringPort->currentData() == carTractionPort->currentData()) {
        emit errorOccurred(L("Для тяги и руля выбери разные моторы."));
        return false;
    }
    const QString traction = carTractionPort->currentData().toString();
    const QString steering = carSteeringPort->currentData().toString();
    drive.insert(u"tractionPort"_s, traction);
    drive.insert(u"steeringPort"_s, steering);
    for (const QString &key : kCarFields)
        drive.insert(key, fieldValue(key));
    drive.insert(u"wheelDiameter"_s, fieldValue(u"wheelDiameter"_s));
    drive.insert(u"differential"_s, carDifferential->isChecked());
    // The two sides are swapped between platforms. With traction on B and steering on A, Quelta
    // gets left A and right B, the others left B and right A.
    robot.insert(u"leftPort"_s, quelta ? steering : traction);
    robot.insert(u"rightPort"_s, quelta ? traction : steering);
    QJsonObject motorTypes = robot.value(u"motorTypes"_s).toObject();
    for (const QString &port : {traction, steering}) {
        if (motorTypes.value(port).toString(u"none"_s) == u"none")
            motorTypes.insert(port, u"large"_s);
    }
    robot.insert(u"motorTypes"_s, motorTypes);
    ensureMotorDevice(robot, traction, u"large"_s, u"left"_s);
    ensureMotorDevice(robot, steering, u"large"_s, u"right"_s);
    // `drive` is the caller's copy, so it has to be put back into the robot. The caller then
    // passes the same object to applyMechanism(), which checks the new ports against it.
    robot.insert(u"drive"_s, drive);
    return true;
}

// Writes the chosen mechanism into the robot, or returns false after reporting a port conflict.
// `carDrive` is null for a robot that is not a car, whose drive ports are then leftPort and
// rightPort, with the same defaults B and C as in loadMechanism().
bool RobotSettingsPanel::applyMechanism(QJsonObject &robot, QObject *from, const QJsonObject *carDrive, bool quelta)
{
    const QString kind = robotMechanismType->currentData().toString();
    if (kind == u"none") {
        robot.remove(u"mechanism"_s);
        return true;
    }
    const QString used1 =
        carDrive ? carDrive->value(u"tractionPort"_s).toString() : robot.value(u"leftPort"_s).toString(u"B"_s);
    const QString used2 =
        carDrive ? carDrive->value(u"steeringPort"_s).toString() : robot.value(u"rightPort"_s).toString(u"C"_s);
    const QString port = robotMechanismPort->currentData().toString();
    // Fixed claws have no motor, so whatever the hidden port box holds is not checked for them.
    if (kind != u"fixed" && (port == used1 || port == used2)) {
        emit errorOccurred(L("Мотор механизма уже используется для движения. Выбери свободный порт."));
        return false;
    }
    QJsonObject mech = robot.value(u"mechanism"_s).toObject();
    const QString oldKind = mech.value(u"type"_s).toString(mech.isEmpty() ? u"none"_s : u"fixed"_s);
    const bool kindChanged = oldKind != kind;
    // The claw shape is taken only on a new kind or when the shape box was touched. On any other
    // edit the stored object is kept, with a project's own shape and all keys this panel does not
    // know.
    if (kindChanged || (kind == u"fixed" && from == robotClawShape))
        mech = rebuiltMechanism(mech, kind, robotClawShape->currentData().toString());
    if (quelta)
        mech.insert(u"platform"_s, u"quelta"_s);
    mech.insert(u"type"_s, kind);
    if (kind == u"kicker" || kind == u"gripper")
        mech.insert(u"port"_s, port);
    if (kind == u"kicker") {
        // The stored points and lengths describe the old kicker and would contradict a new preset.
        // They are removed only when a preset is really chosen, so a kicker with its own geometry
        // survives edits of other fields.
        if (kindChanged || from == robotKickerLength) {
            mech.insert(u"lengthPreset"_s, robotKickerLength->currentData().toString());
            mech.remove(u"points"_s);
            mech.remove(u"length"_s);
            mech.remove(u"kickerLength"_s);
        }
        // Written only when touched, so an unrelated edit does not replace the stored angle with
        // the rounded one from the field.
        if (kindChanged || from == numberFields.value(u"initialAngle"_s))
            mech.insert(u"initialAngle"_s, fieldValue(u"initialAngle"_s));
    }
    robot.insert(u"mechanism"_s, mech);
    // The moving kinds need a motor on their port: one already typed there keeps its type, an
    // empty port gets a medium one.
    if (kind == u"gripper" || kind == u"kicker")
        ensureMotorDevice(robot, port, u"medium"_s, u"aux"_s);
    return true;
}

} // namespace studio
