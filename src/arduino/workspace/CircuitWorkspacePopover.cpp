// The component popover: one editor row per visible parameter of the
// selected part, the colour palette of a selected wire, and its placement
// beside the selection.
#include "arduino/components/PaletteColours.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace studio::arduino {

namespace {

// One choice in a unit drop-down. The factor turns the shown number into the stored one, stored =
// shown * factor, so 4.7 shown with a factor of 1e3 is stored as 4700.
struct Unit
{
    const char *name;
    double factor;
};

// How a numeric row is presented. The limits and decimals apply to the number shown in the box,
// after division by the unit factor, and not to the stored value. The defaults serve a key that
// has no description of its own.
struct Descriptor
{
    QString label;
    // Empty means no drop-down and a factor of 1. A list with several units must run from the
    // smallest factor to the largest, because newUnitChoice keeps the last one that fits.
    QList<Unit> units;
    double minimum = -1e9;
    double maximum = 1e9;
    int decimals = 6;
};

// A table entry for a row without units. It holds plain literals, so the table can be a static
// array; the label is UTF-8 and is converted when the descriptor is built.
struct PlainRow
{
    const char *key;
    const char *label;
    double minimum;
    double maximum;
    int decimals;
};

// The label and range of a parameter shown without a unit choice; nullptr
// for a key not in the table.
const PlainRow *plainRow(const QString &key)
{
    constexpr double D = 1e9;
    // Static, so the pointer handed to the caller stays valid after the return.
    static const PlainRow rows[] = {
        {"voltage", "Напряжение, В", -D, D, 6},
        {"forwardVoltage", "Падение напряжения, В", -D, D, 6},
        {"zenerVoltage", "Напряжение стабилизации, В", -D, D, 6},
        {"amplitude", "Амплитуда, В", -D, D, 6},
        {"offset", "Смещение, В", -D, D, 6},
        {"outputResistance", "Выходное сопротивление, Ом", 1e-6, D, 6},
        {"initialVoltage", "Начальное напряжение, В", -D, D, 6},
        {"initialCurrent", "Начальный ток, А", -D, D, 6},
        {"onResistance", "Сопротивление открытого, Ом", 1e-6, D, 6},
        {"temperature", "Температура, °C", -D, D, 6},
        {"illuminance", "Освещённость, лк", -D, D, 6},
        {"lightLevel", "Освещённость, %", 0, 100, 6},
        {"gasLevel", "Уровень газа, %", 0, 100, 6},
        {"bendAngle", "Изгиб, °", 0, 180, 6},
        {"illumination", "Освещённость, %", 0, 100, 6},
        {"moisture", "Влажность, %", 0, 100, 6},
        {"force", "Сила нажатия, Н", -D, D, 6},
        {"gasResistance", "Сопротивление датчика, Ом", -D, D, 6},
        {"distance", "Расстояние, см", -D, D, 6},
        {"nominalVoltage", "Номинальное напряжение, В", -D, D, 6},
        {"power", "Мощность, Вт", -D, D, 6},
        {"powerRating", "Допустимая мощность, Вт", -D, D, 6},
        {"windingResistance", "Сопротивление обмотки, Ом", -D, D, 6},
        {"noLoadRpm", "Обороты без нагрузки, об/мин", 0, 100000, 0},
        {"stepsPerRevolution", "Полных шагов на оборот", 1, 100000, 0},
        {"stepAngleDegrees", "Угол полного шага, °", 0.001, 360, 4},
        {"timeConstant", "Время разгона, с", -D, D, 6},
        {"encoderPulses", "Импульсов на оборот", 0, 65535, 0},
        {"minimumPulse", "Импульс 0°, мкс", -D, D, 6},
        {"maximumPulse", "Импульс 180°, мкс", -D, D, 6},
        {"command", "Код кнопки пульта", 0, 65535, 0},
        {"openCircuitVoltage", "Напряжение без нагрузки, В", -D, D, 6},
        {"internalResistance", "Внутреннее сопротивление, Ом", -D, D, 6},
        {"coilVoltage", "Напряжение катушки, В", -D, D, 6},
        {"coilResistance", "Сопротивление катушки, Ом", -D, D, 6},
        {"currentLimit", "Ограничение тока, А", 0.001, 5, 6},
        {"powerPin", "Вывод питания", 1, 8, 0},
        {"groundPin", "Вывод земли", 1, 8, 0},
    };
    // A linear search by exact key; the first match wins.
    for (const PlainRow &row : rows)
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

// Picks the label, units and limits for a numeric key. Keys with units or a type-dependent range
// are tested first, then the plain table. The component is needed because its type changes the
// range of "position" and "voltage".
Descriptor descriptorFor(const QString &key, const CircuitComponent &component)
{
    constexpr double D = 1e9;
    Descriptor d;
    // A key matched by no branch below keeps this label, so it still gets a row, under its raw
    // name and with the default range and decimals.
    d.label = key;
    if (key == QLatin1String("resistance")) {
        // The lower limit of 1e-6 is the smallest step that six decimals can show, so the box
        // cannot be set to zero. It counts in the chosen unit: with кОм selected it means 0.001
        // Ом.
        d = {QStringLiteral("Сопротивление"), {{"Ом", 1}, {"кОм", 1e3}, {"МОм", 1e6}}, 1e-6, D, 6};
    } else if (key == QLatin1String("capacitance")) {
        d = {QStringLiteral("Ёмкость"), {{"пФ", 1e-12}, {"нФ", 1e-9}, {"мкФ", 1e-6}, {"мФ", 1e-3}}, 1e-6, D, 6};
    } else if (key == QLatin1String("inductance")) {
        d = {QStringLiteral("Индуктивность"), {{"мкГн", 1e-6}, {"мГн", 1e-3}, {"Гн", 1}}, 1e-6, D, 6};
    } else if (key == QLatin1String("frequency")) {
        d = {QStringLiteral("Частота"), {{"Гц", 1}, {"кГц", 1e3}, {"МГц", 1e6}}, 1e-6, D, 6};
    } else if (key == QLatin1String("position")) {
        // A potentiometer's position is stored as a fraction and shown in percent through the 0.01
        // factor: 0.25 stored is shown as 25, and 25 * 0.01 is written back. Other types show the
        // fraction itself, from 0 to 1.
        const ComponentDefinition *definition = componentDefinition(component.type);
        const bool percent = definition && definition->model == QLatin1String("potentiometer");
        d = {QStringLiteral("Положение"), {}, 0, percent ? 100.0 : 1.0, 6};
        if (percent)
            d.units = {{"%", 0.01}};
    } else if (const PlainRow *row = plainRow(key)) {
        d = {QString::fromUtf8(row->label), {}, row->minimum, row->maximum, row->decimals};
        // The same key keeps the wide table range for other types; a voltage source is limited to
        // 0 to 30.
        if (key == QLatin1String("voltage") && component.type == QLatin1String("voltage-source")) {
            d.minimum = 0;
            d.maximum = 30;
        }
    }
    return d;
}

// Recognises "output" followed by a pin number up to 20. "output13" passes, while
// "outputResistance" fails the digit test at index 6 and "output21" fails the limit, so both are
// treated as ordinary numbers.
bool pinStateKey(const QString &key)
{
    if (key.size() <= 6 || !key.startsWith(QLatin1String("output")) || !key.at(6).isDigit())
        return false;
    bool ok = false;
    const int n = key.mid(6).toInt(&ok);
    return (ok ? n : 0) <= 20;
}

// Decides whether a parameter gets no row. Rules for particular types come first and can only
// hide: a key they let through must still pass the general list and the checks after it. The
// definition may be null, in which case the model is empty and the model rules do not apply.
bool parameterHidden(const CircuitComponent &component, const ComponentDefinition *definition, const QString &key,
                     bool hasControls)
{
    const QString &type = component.type;
    const QString model = definition ? definition->model : QString();
    // True when the key is not in the given list. Used plainly it hides everything but the listed
    // keys; negated, it hides just the listed ones.
    auto except = [&](std::initializer_list<const char *> kept) {
        for (const char *k : kept)
            if (key == QLatin1String(k))
                return false;
        return true;
    };
    // These motors show no parameter besides noLoadRpm.
    if (type == QLatin1String("dc-motor") || type == QLatin1String("gearmotor")
        || type == QLatin1String("encoder-motor") || type == QLatin1String("vibration-motor"))
        if (except({"noLoadRpm"}))
            return true;
    // No parameter of these parts is shown. For the stepper, buildPartProperties adds a shaft
    // reading instead.
    if (type == QLatin1String("stepper-28byj48") || type == QLatin1String("ir-remote")
        || model == QLatin1String("breadboard"))
        return true;
    if (type == QLatin1String("stepper-nema17") && except({"stepsPerRevolution", "stepAngleDegrees"}))
        return true;
    if (type.startsWith(QLatin1String("stepper-driver-")) && except({"currentLimit"}))
        return true;
    // The opposite of the rules above: the two pulse limits are hidden and the servo's other keys
    // go on to the checks below.
    if (type == QLatin1String("micro-servo") && !except({"minimumPulse", "maximumPulse"}))
        return true;
    // Hidden whatever the component type. Some of these keys also have an entry in the plain
    // table, but that entry is not reached from buildPartProperties while the key stays in this
    // list.
    static const QStringList always = {"forwardVoltage",
                                       "powerRating",
                                       "openCircuitVoltage",
                                       "onResistance",
                                       "outputResistance",
                                       "windingResistance",
                                       "timeConstant",
                                       "coilResistance",
                                       "initialVoltage",
                                       "initialCurrent",
                                       "internalResistance",
                                       "encoderPulses",
                                       "beta",
                                       "gain",
                                       "threshold",
                                       "sensitivity",
                                       "polarized",
                                       "model",
                                       "mcu",
                                       "fqbn",
                                       "rows",
                                       "rails",
                                       "railHoles",
                                       "railSplitAt",
                                       "frequencyHz"};
    if (always.contains(key) || key.startsWith(QLatin1Char('_')))
        return true;
    // With controls on the drawn part, these states are operated there, so a second editor would
    // duplicate them. Without controls the rows remain the way to change them.
    if (hasControls
        && (key == QLatin1String("closed") || key == QLatin1String("switches") || key == QLatin1String("pressedKey")))
        return true;
    if (type == QLatin1String("slide-switch") && key == QLatin1String("position"))
        return true;
    if ((type == QLatin1String("signal-generator") || type == QLatin1String("voltage-source"))
        && key == QLatin1String("enabled"))
        return true;
    if ((type == QLatin1String("photoresistor") || type == QLatin1String("flex-sensor"))
        && key == QLatin1String("resistance"))
        return true;
    if (type == QLatin1String("gas-sensor") && key == QLatin1String("gasResistance"))
        return true;
    // A board offers a single parameter, usbPowered; its other keys are hidden here.
    if (isBoardModel(model) && key != QLatin1String("usbPowered"))
        return true;
    return false;
}

// The part's I2C address, shown in hexadecimal.
QSpinBox *newAddressBox(QWidget *parent, double value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QStringLiteral("parameter_address"));
    // Seven-bit addresses, 0 to 127. The base affects only the display and typing: a stored 39 is
    // shown as 0x27, and value() still returns 39.
    box->setRange(0, 127);
    box->setDisplayIntegerBase(16);
    box->setPrefix(QStringLiteral("0x"));
    box->setValue(int(value));
    return box;
}

// A pin's state: input (-1), low (0) or high (1).
QComboBox *newPinStateChoice(QWidget *parent, const QString &key, double value)
{
    auto *choice = new QComboBox(parent);
    choice->setObjectName(QStringLiteral("parameter_") + key);
    choice->addItem(Localization::tr("Вход"), -1);
    choice->addItem(Localization::tr("Низкий уровень (0)"), 0);
    choice->addItem(Localization::tr("Высокий уровень (1)"), 1);
    // The entry is found by its attached data and not by its position, since -1, 0 and 1 sit at
    // indexes 0, 1 and 2. A value outside these three falls back to input.
    const int index = choice->findData(int(value));
    choice->setCurrentIndex(index < 0 ? 0 : index);
    return choice;
}

// Creates the box with a wide provisional range; addNumericParameterEditor replaces the range and
// the decimals with those of the descriptor before it sets the value.
workspace::CompactNumberSpinBox *newNumberBox(QWidget *row, const QString &key)
{
    auto *box = new workspace::CompactNumberSpinBox(row);
    box->setObjectName(QStringLiteral("parameter_") + key);
    box->setDecimals(6);
    box->setRange(-1e9, 1e9);
    // Half-typed numbers are not taken as the value: typing 4700 does not pass through 4, 47 and
    // 470. The text becomes the value when editing finishes or interpretText is called.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(100);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// The unit of a measured parameter, set to the largest unit not above the
// value; nullptr for a parameter without units.
QComboBox *newUnitChoice(QWidget *row, const QString &key, const Descriptor &descriptor, double value)
{
    if (descriptor.units.isEmpty())
        return nullptr;
    auto *unit = new QComboBox(row);
    unit->setObjectName(QStringLiteral("unit_") + key);
    // The first unit is the fallback for a value smaller than every factor, zero included.
    int current = 0;
    for (int i = 0; i < descriptor.units.size(); ++i) {
        unit->addItem(Localization::tr(descriptor.units.at(i).name), descriptor.units.at(i).factor);
        // The magnitude is compared, so negative values choose a unit in the same way. For 4700
        // with factors 1, 1e3 and 1e6, the first two fit and the third does not, which leaves кОм
        // and a shown 4.7.
        if (descriptor.units.at(i).factor <= std::abs(value))
            current = i;
    }
    unit->setCurrentIndex(current);
    unit->setMinimumWidth(58);
    return unit;
}

} // namespace

// The common path by which the parameter editors write to the document. It takes a snapshot,
// replaces the value and passes both the old state and the action's text to record. Spin boxes and
// line edits also finish editing on loss of focus, so the new value may equal the stored one.
void CircuitWorkspace::Impl::commitParameter(const QString &componentId, const QString &key, const QJsonValue &value,
                                             const QString &text, bool resetRun)
{
    // Must be taken before the insert, or the state handed to record would already contain the
    // change.
    const GraphState before = snapshot();
    CircuitComponent *component = document.mutableComponent(componentId);
    // The editors hold an id and not a pointer, so a component that no longer exists ends here
    // with nothing recorded.
    if (!component)
        return;
    component->parameters.insert(key, value);
    record(before, text, false, resetRun);
}

// Adds the row for a number: a hexadecimal box for "address", a three-way choice for pin states,
// and otherwise a number box with an optional unit. Each editor is filled before its signal is
// connected, so building the form does not commit anything.
void CircuitWorkspace::Impl::addNumericParameterEditor(const QString &componentId, const QString &key, double value)
{
    const CircuitComponent *component = document.component(componentId);
    if (!component || !propertiesForm)
        return;
    QWidget *parent = propertiesForm->parentWidget();
    if (key == QLatin1String("address")) {
        auto *box = newAddressBox(parent, value);
        // The id is captured by value because the editor outlives this call. With owner as the
        // context object, the connection ends when either the box or the owner is destroyed.
        QObject::connect(box, &QSpinBox::editingFinished, owner, [this, componentId, box] {
            commitParameter(componentId, QStringLiteral("address"), box->value(), QStringLiteral("Адрес устройства"),
                            false);
        });
        propertiesForm->addRow(Localization::tr("Адрес устройства"), box);
        return;
    }
    const Descriptor descriptor = descriptorFor(key, *component);
    // These keys get no row, the same outcome that parameterHidden gives them, which covers
    // callers that did not ask it first.
    if (key == QLatin1String("threshold") || key.startsWith(QLatin1Char('_')))
        return;
    if (pinStateKey(key)) {
        auto *choice = newPinStateChoice(parent, key, value);
        QObject::connect(choice, &QComboBox::currentIndexChanged, owner, [this, componentId, key, choice] {
            commitParameter(componentId, key, choice->currentData().toInt(), QStringLiteral("Состояние вывода"), false);
        });
        propertiesForm->addRow(Localization::tr("Состояние вывода %1").arg(key.mid(6)), choice);
        return;
    }
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *box = newNumberBox(row, key);
    layout->addWidget(box, 1);
    QComboBox *unit = newUnitChoice(row, key, descriptor, value);
    if (unit)
        layout->addWidget(unit);
    // Dividing by the factor of the unit just chosen gives the number to show: 4700 with кОм
    // becomes 4.7.
    const double factor = unit ? descriptor.units.at(unit->currentIndex()).factor : 1.0;
    // Decimals go first because a double spin box rounds its limits and its value to the decimals
    // in force when they are set. The range comes before the value because it clamps it.
    box->setDecimals(descriptor.decimals);
    box->setRange(descriptor.minimum, descriptor.maximum);
    box->setValue(value / factor);
    // Reads the unit at the time of the commit, not the factor used to fill the box. Changing the
    // unit therefore keeps the number and changes the stored value: 4.7 moved from кОм to МОм
    // stores 4700000.
    auto commit = [this, componentId, key, box, unit] {
        const double shownFactor = unit ? unit->currentData().toDouble() : 1.0;
        commitParameter(componentId, key, box->value() * shownFactor, QStringLiteral("Параметр"), false);
    };
    QObject::connect(box, &QDoubleSpinBox::editingFinished, owner, commit);
    if (unit)
        QObject::connect(unit, &QComboBox::currentIndexChanged, owner, [box, commit] {
            // Takes in text that was typed but not yet accepted. Without it, a unit change made
            // during typing would commit the previous number with the new unit.
            box->interpretText();
            commit();
        });
    propertiesForm->addRow(Localization::translate(descriptor.label), row);
}

// Returns the id of a selected part, or an empty string when there is none. Wire junctions are
// part items too but have no popover, so they are passed over. With several parts selected, the
// first in the scene's list is used, and Qt does not define the order of that list.
QString CircuitWorkspace::Impl::selectedPartId() const
{
    if (!scene)
        return {};
    for (QGraphicsItem *item : scene->selectedItems())
        if (auto *part = dynamic_cast<PartItem *>(item); part && part->type != QLatin1String("wire-junction"))
            return part->id;
    return {};
}

// The counterpart of selectedPartId for wires. The callers give parts precedence, so a wire counts
// only when no part is selected.
QString CircuitWorkspace::Impl::selectedWireId() const
{
    if (!scene)
        return {};
    for (QGraphicsItem *item : scene->selectedItems())
        if (auto *wire = dynamic_cast<WireItem *>(item))
            return wire->id;
    return {};
}

// Empties the form. QFormLayout::removeRow also deletes the widgets of the row, so pointers to old
// editors are invalid afterwards.
void CircuitWorkspace::Impl::clearPropertiesForm()
{
    if (!propertiesForm)
        return;
    // An editor that loses focus while being removed would emit editingFinished and commit a value
    // for the previous selection. The search is recursive, so boxes nested inside row widgets are
    // silenced as well.
    for (QWidget *child : propertiesForm->parentWidget()->findChildren<QWidget *>())
        child->blockSignals(true);
    while (propertiesForm->rowCount() > 0)
        propertiesForm->removeRow(0);
}

// Brings the popover in line with the selection. It rebuilds the form when the selected part or
// wire differs from the one in propertiesKey, and otherwise just shows and places the existing
// form. Nothing is done while the workspace is rebuilding.
void CircuitWorkspace::Impl::updateProperties()
{
    if (rebuilding || !componentPopover || !propertiesForm)
        return;
    updateRotationHandle();
    // While either id is set the popover stays out of the way. propertiesKey is left alone, so the
    // next call with the same selection can show the same form again without a rebuild.
    if (!rotatingPartId.isEmpty() || !controlPartId.isEmpty()) {
        componentPopover->hide();
        return;
    }
    const bool circuitPage = sectionTabs && sectionTabs->currentIndex() == 1;
    const QString partId = selectedPartId();
    const QString wireId = partId.isEmpty() ? selectedWireId() : QString();
    // The prefix keeps a part and a wire with the same id apart; an empty key means nothing to
    // show.
    const QString key = !partId.isEmpty()   ? QStringLiteral("part:") + partId
                        : !wireId.isEmpty() ? QStringLiteral("wire:") + wireId
                                            : QString();
    // Keeping the form preserves the editor in use, its focus and its half-typed text. It also
    // means that values changed elsewhere are not reloaded here: fresh editors for the same
    // selection need propertiesKey to be changed first.
    if (key == propertiesKey) {
        if (!key.isEmpty() && circuitPage) {
            componentPopover->show();
            positionComponentPopover();
        }
        return;
    }
    propertiesKey = key;
    // Waypoint handles are children of the wire items and not of the form, so they are deleted
    // separately. The loop covers the whole set of wires because the previously selected wire is
    // not remembered. childItems returns its own list, which stays intact while the handles detach
    // from their parent.
    for (WireItem *wireItem : std::as_const(wireItems))
        qDeleteAll(wireItem->childItems());
    clearPropertiesForm();
    if (key.isEmpty()) {
        componentPopover->hide();
        return;
    }
    // The header has to be row 0: buildPartProperties takes a row count of one to mean that
    // nothing else was added.
    QLabel *title = addPropertiesHeader();
    if (const CircuitComponent *component = partId.isEmpty() ? nullptr : document.component(partId))
        buildPartProperties(*component, title);
    else if (const CircuitWire *wire = wireId.isEmpty() ? nullptr : findWire(wireId))
        buildWireProperties(*wire, title);
    if (circuitPage) {
        // Shown before it is placed, because positionComponentPopover returns early for a hidden
        // popover.
        componentPopover->show();
        positionComponentPopover();
    } else {
        componentPopover->hide();
    }
}

// The popover's first row: the title, filled in by the caller, and the
// button that hides the popover.
QLabel *CircuitWorkspace::Impl::addPropertiesHeader()
{
    QWidget *parent = propertiesForm->parentWidget();
    auto *header = new QWidget(parent);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    headerLayout->addWidget(title, 1);
    auto *hide = new QToolButton(header);
    hide->setText(QStringLiteral("×"));
    hide->setToolTip(Localization::tr("Скрыть параметры"));
    // Hiding leaves propertiesKey and the form as they are, so a later updateProperties for the
    // same selection shows the popover again.
    QObject::connect(hide, &QToolButton::clicked, componentPopover, &QWidget::hide);
    headerLayout->addWidget(hide);
    propertiesForm->addRow(header);
    return title;
}

// Adds a wrapped text across both columns. The text must already be translated, unlike that of
// addReadingRow, which translates its own label.
void CircuitWorkspace::Impl::addSpanningLabel(const QString &text)
{
    auto *label = new QLabel(text, propertiesForm->parentWidget());
    label->setWordWrap(true);
    propertiesForm->addRow(label);
}

// A labelled row for a reading that updatePartReadings fills in.
void CircuitWorkspace::Impl::addReadingRow(const char *text, const char *name)
{
    auto *label = new QLabel(propertiesForm->parentWidget());
    // updatePartReadings finds the label by this object name, so the two spellings must agree; a
    // mismatch would leave the reading blank without an error.
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    propertiesForm->addRow(Localization::tr(text), label);
}

// A part's parameter editors and readings.
void CircuitWorkspace::Impl::buildPartProperties(const CircuitComponent &component, QLabel *title)
{
    const QString &partId = component.id;
    const ComponentDefinition *definition = componentDefinition(component.type);
    title->setText(definition ? Localization::translate(definition->title) : component.type);
    PartItem *item = partItems.value(partId);
    // Stays false when the part has no item in the scene, and the rows for closed, switches and
    // pressedKey then remain available.
    const bool hasControls = item && !item->controls.isEmpty();
    // A copy, so the loop does not depend on the document's own object. Rows appear in the order
    // of the JSON keys, not in the order of the label table.
    const QJsonObject parameters = component.parameters;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (!parameterHidden(component, definition, it.key(), hasControls))
            addParameterEditor(partId, it.key(), it.value());
    }
    if (definition && definition->model == QLatin1String("led")) {
        addReadingRow("Напряжение на LED", "componentVoltageReading");
        addReadingRow("Ток через LED", "componentCurrentReading");
        addSpanningLabel(Localization::tr("Показания появятся после запуска модели."));
        // Fills the new labels at once with the last solution, or with dashes; they would
        // otherwise be empty until the next update.
        updatePartReadings();
    }
    if (component.type == QLatin1String("stepper-28byj48") || component.type == QLatin1String("stepper-nema17")) {
        addReadingRow("Положение вала", "componentPositionReading");
        addSpanningLabel(Localization::tr("Вращение задаётся подключённым драйвером и программой."));
        updatePartReadings();
    }
    // One row means that just the header is present. Parts with readings have more rows by now, so
    // this message does not appear for them.
    if (propertiesForm->rowCount() == 1)
        addSpanningLabel(hasControls ? Localization::tr("Управление — на самой детали.")
                                     : Localization::tr("Параметры не требуются"));
}

// The editor of one parameter by its value's type and key; none for a text
// parameter without a field of its own.
void CircuitWorkspace::Impl::addParameterEditor(const QString &partId, const QString &k, const QJsonValue &value)
{
    QWidget *parent = propertiesForm->parentWidget();
    // The JSON type selects the editor before the key does. Arrays, objects and nulls match no
    // branch and get no row.
    if (value.isDouble()) {
        addNumericParameterEditor(partId, k, value.toDouble());
    } else if (value.isBool()) {
        static const QMap<QString, const char *> texts = {{"closed", "Замкнут"},
                                                          {"usbPowered", "Питание от USB"},
                                                          {"motion", "Обнаружено движение"},
                                                          {"active", "Сигнал приёмника активен"},
                                                          {"commonAnode", "Общий анод"},
                                                          {"transmitting", "Кнопка пульта удерживается"}};
        // A boolean key without a text here is still shown, labelled with its raw key.
        auto *box = new QCheckBox(texts.contains(k) ? Localization::tr(texts.value(k)) : k, parent);
        box->setObjectName(QStringLiteral("parameter_") + k);
        box->setChecked(value.toBool());
        QObject::connect(box, &QCheckBox::toggled, owner, [this, partId, k](bool on) {
            // usbPowered is the one parameter whose change passes true for resetRun; the other
            // editors in the form pass false.
            commitParameter(partId, k, on, QStringLiteral("Параметр"), k == QLatin1String("usbPowered"));
        });
        propertiesForm->addRow(box);
    } else if (value.isString() && (k == QLatin1String("mode") || k == QLatin1String("waveform"))) {
        addChoiceParameterEditor(partId, k, value.toString());
    } else if (value.isString() && k == QLatin1String("color")) {
        // The palette passes the chosen colour to this callback, which stores its name in #rrggbb
        // form.
        addColorPalette(QStringLiteral("Цвет светодиода"), QStringLiteral("ledColor"),
                        QColor::fromString(value.toString()), [this, partId](const QColor &colour) {
                            commitParameter(partId, QStringLiteral("color"), colour.name(),
                                            QStringLiteral("Цвет светодиода"), false);
                        });
    } else if (value.isString()) {
        addTextParameterEditor(partId, k, value.toString());
    }
}

// A multimeter's measurement or a generator's waveform.
void CircuitWorkspace::Impl::addChoiceParameterEditor(const QString &partId, const QString &k, const QString &value)
{
    // The caller admits just "mode" and "waveform", so anything that is not "mode" is treated as a
    // waveform.
    const bool mode = k == QLatin1String("mode");
    auto *choice = new QComboBox(propertiesForm->parentWidget());
    choice->setObjectName(QStringLiteral("parameter_") + k);
    if (mode) {
        choice->addItem(Localization::tr("Напряжение"), QStringLiteral("voltage"));
        choice->addItem(Localization::tr("Ток"), QStringLiteral("current"));
        choice->addItem(Localization::tr("Сопротивление"), QStringLiteral("resistance"));
    } else {
        choice->addItem(Localization::tr("Синус"), QStringLiteral("sine"));
        choice->addItem(Localization::tr("Меандр"), QStringLiteral("square"));
        choice->addItem(Localization::tr("Треугольник"), QStringLiteral("triangle"));
    }
    // An unknown stored value shows the first entry. The signal is connected later, so the stored
    // value is not rewritten until the user changes the choice.
    const int index = choice->findData(value);
    choice->setCurrentIndex(index < 0 ? 0 : index);
    QObject::connect(choice, &QComboBox::currentIndexChanged, owner, [this, partId, k, choice] {
        commitParameter(partId, k, choice->currentData().toString(), QStringLiteral("Параметр"), false);
    });
    propertiesForm->addRow(Localization::tr(mode ? "Измерение" : "Форма сигнала"), choice);
}

// A line edit for the text parameters that have one.
void CircuitWorkspace::Impl::addTextParameterEditor(const QString &partId, const QString &k, const QString &value)
{
    // Label and optional placeholder by key; a null placeholder means none. powerPin and groundPin
    // also stand in the numeric table: a value stored as a string is edited here and one stored as
    // a number in a spin box, so its JSON type is kept.
    static const QMap<QString, std::pair<const char *, const char *>> fields = {
        {"switches", {"Включённые секции", "Например: 1,3"}},
        {"pressedKey", {"Нажатая клавиша", "0–9, A–D, *, #; пусто — отпущена"}},
        {"powerPin", {"Вывод питания", nullptr}},
        {"groundPin", {"Вывод земли", nullptr}},
        {"text", {"Текст", nullptr}}};
    if (!fields.contains(k))
        return;
    const auto [label, placeholder] = fields.value(k);
    auto *field = new QLineEdit(value, propertiesForm->parentWidget());
    field->setObjectName(QStringLiteral("parameter_") + k);
    if (placeholder)
        field->setPlaceholderText(Localization::tr(placeholder));
    QObject::connect(field, &QLineEdit::editingFinished, owner, [this, partId, k, field] {
        commitParameter(partId, k, field->text(), QStringLiteral("Параметр"), false);
    });
    propertiesForm->addRow(Localization::tr(label), field);
}

// A wire's colour, the reset of its route, and a handle per waypoint.
void CircuitWorkspace::Impl::buildWireProperties(const CircuitWire &wire, QLabel *title)
{
    // Copied for the callbacks, which run long after the reference to the wire may have ceased to
    // be valid. They look the wire up again by id.
    const QString wireId = wire.id;
    title->setText(Localization::tr("Провод: %1 → %2").arg(pinLabel(wire.from), pinLabel(wire.to)));
    addColorPalette(QStringLiteral("Цвет провода"), QStringLiteral("wireColor"), wire.color,
                    [this, wireId](const QColor &colour) {
                        const GraphState before = snapshot();
                        for (CircuitWire &w : document.wires) {
                            if (w.id != wireId)
                                continue;
                            w.color = colour;
                            // Marks the colour as chosen by hand, together with the new value and
                            // before the state is recorded.
                            w.automaticColor = false;
                            record(before, QStringLiteral("Цвет провода"), false, false);
                            return;
                        }
                    });
    auto *reset = new QPushButton(Localization::tr("Сбросить маршрут"), propertiesForm->parentWidget());
    // An empty route means no fixed waypoints. Unlike a colour change, this passes true for both
    // flags of record.
    QObject::connect(reset, &QPushButton::clicked, owner, [this, wireId] {
        const GraphState before = snapshot();
        for (CircuitWire &w : document.wires)
            if (w.id == wireId)
                w.route.clear();
        record(before, QStringLiteral("Маршрут провода"), true, true);
    });
    propertiesForm->addRow(reset);
    addSpanningLabel(Localization::tr("Двойной щелчок добавляет поворот. Точки маршрута можно перетаскивать."));
    addSpanningLabel(Localization::tr("Перетащи участок провода для сдвига, а конец — для переподключения."));
    // Without a scene item there is nothing to attach handles to, and the form is still complete.
    if (WireItem *wireItem = wireItems.value(wireId)) {
        for (qsizetype i = 0; i < wire.route.size(); ++i) {
            // Handle i edits route[i]. Being a child of the wire item, it is deleted by
            // updateProperties when the selection changes. beginGesture and finishMove frame the
            // drag, while the middle callback writes the point and redraws the paths.
            auto *handle = new WaypointItem(
                wire.route.at(i), wireItem, [this] { beginGesture(); },
                [this, wireId, i](QPointF point) {
                    for (CircuitWire &w : document.wires) {
                        // The route can become shorter while handles exist, for instance after a
                        // reset, so the index is checked against the current length before the
                        // write.
                        if (w.id == wireId && i < w.route.size()) {
                            w.route[i] = point;
                            refreshWirePaths();
                        }
                    }
                },
                [this] { finishMove(); });
            handle->setData(ItemKind, QStringLiteral("wireWaypoint"));
            handle->setData(ItemIdentity, wireId);
            // For a waypoint, the ItemHighlighted slot carries its index in the route.
            handle->setData(ItemHighlighted, int(i));
        }
    }
}

// Refreshes whichever reading labels the current form contains. Labels are looked up by name, and
// those the selected part does not have are skipped. A dash stands for a failed solution or a
// missing result.
void CircuitWorkspace::Impl::updatePartReadings()
{
    if (!componentPopover)
        return;
    const QString id = selectedPartId();
    if (!document.component(id))
        return;
    const bool ok = lastSolution.ok;
    if (auto *label = componentPopover->findChild<QLabel *>(QStringLiteral("componentVoltageReading"))) {
        // Terminal voltages are keyed by part id and pin name. The reading is p minus n, so 5 V at
        // p and 3 V at n give 2 V, and a reversed part reads negative. Both must be present, since
        // value() would supply 0 for a missing one.
        const QString p = id + QStringLiteral(":p");
        const QString n = id + QStringLiteral(":n");
        label->setText(ok && lastSolution.voltages.contains(p) && lastSolution.voltages.contains(n)
                           ? workspace::formatVolts(lastSolution.voltages.value(p) - lastSolution.voltages.value(n))
                           : QStringLiteral("—"));
    }
    if (auto *label = componentPopover->findChild<QLabel *>(QStringLiteral("componentCurrentReading")))
        label->setText(ok && lastSolution.currents.contains(id)
                           ? workspace::formatCurrent(lastSolution.currents.value(id))
                           : QStringLiteral("—"));
    if (auto *label = componentPopover->findChild<QLabel *>(QStringLiteral("componentPositionReading"))) {
        // The shaft position arrives as ready text from the solution, so it is translated and not
        // formatted as a number.
        const QString text = ok ? lastSolution.texts.value(id) : QString();
        label->setText(text.isEmpty() ? QStringLiteral("—") : Localization::translate(text));
    }
}

// Adds a grid of colour buttons, four to a row, with the current colour checked. The caller
// supplies what happens on a choice, which lets the wire and LED forms share it. A colour outside
// the palette leaves every button unchecked.
void CircuitWorkspace::Impl::addColorPalette(const QString &label, const QString &name, const QColor &current,
                                             const std::function<void(const QColor &)> &chosen)
{
    auto *palette = new QWidget(propertiesForm->parentWidget());
    palette->setObjectName(name);
    auto *layout = new QGridLayout(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *group = new QButtonGroup(palette);
    group->setExclusive(true);
    int n = 0;
    for (const PaletteColour &entry : paletteColours()) {
        const QString &colourText = entry.hex;
        const QString title = Localization::translate(entry.name);
        auto *button = new QToolButton(palette);
        // The leading # is dropped for the object name: "#ff0000" under "wireColor" gives
        // "wireColor_ff0000".
        button->setObjectName(name + QLatin1Char('_') + colourText.mid(1));
        button->setCheckable(true);
        button->setProperty("color", colourText);
        button->setAccessibleName(title);
        button->setToolTip(title);
        const QColor colour = QColor::fromString(colourText);
        // rgb() ignores transparency. The validity test is needed because an invalid colour
        // reports black and would check a black button.
        button->setChecked(current.isValid() && current.rgb() == colour.rgb());
        button->setFixedSize(30, 27);
        button->setStyleSheet(QStringLiteral("QToolButton {background:%1;border:2px solid #80909e;border-radius:4px;} "
                                             "QToolButton:hover {border:2px solid #ffffff;} "
                                             "QToolButton:checked {border:3px solid #4ed8eb;}")
                                  .arg(colourText));
        group->addButton(button);
        // With n = 5 the button lands in row 1, column 1, counting from zero.
        layout->addWidget(button, n / 4, n % 4);
        // Reacts to clicked and not toggled, so setting the initial check does not call back. The
        // function is copied into the lambda because the reference parameter ends with this call.
        QObject::connect(button, &QToolButton::clicked, owner, [chosen, colour] { chosen(colour); });
        ++n;
    }
    propertiesForm->addRow(Localization::translate(label), palette);
}

// Sizes the popover to its form and puts it at the first place beside the selection that covers
// neither the selection nor the run controls. Works in viewport coordinates and does nothing
// further unless the popover is shown on tab 1.
void CircuitWorkspace::Impl::positionComponentPopover()
{
    if (!componentPopover || !view || !scene || !sectionTabs)
        return;
    // Both come first because the geometry of the run controls and of the rotation handle is used
    // below.
    positionRunControls();
    updateRotationHandle();
    if (componentPopover->isHidden() || sectionTabs->currentIndex() != 1)
        return;
    QRegion avoid;
    if (PartItem *part = partItems.value(selectedPartId())) {
        avoid = QRegion(view->mapFromScene(part->sceneBoundingRect()).boundingRect());
    } else if (WireItem *wire = wireItems.value(selectedWireId())) {
        // The region follows the wire's outline instead of its bounding box, so the popover may
        // sit in the empty corner of a bent wire.
        const QPainterPath path = view->mapFromScene(wire->mapToScene(wire->shape()));
        for (const QPolygonF &polygon : path.toFillPolygons())
            avoid += QRegion(polygon.toPolygon());
    } else {
        return;
    }
    // The handle lies outside the part's own rectangle or may do so; adding it keeps it reachable
    // beside the popover.
    if (rotationHandle)
        avoid += view->mapFromScene(rotationHandle->mapToScene(rotationHandle->shape())).boundingRect().toAlignedRect();
    const QRect r = avoid.boundingRect();
    QWidget *viewport = view->viewport();
    const int vw = viewport->width();
    const int vh = viewport->height();
    const QSize hint = propertiesForm->sizeHint();
    // The preferred width is held between 260 and 340, then cut to the viewport less 6 pixels on
    // both sides, but not below 180. A hint of 300 gives 306 in a viewport 1000 wide and 188 in
    // one 200 wide.
    const int w = std::min(std::max(180, vw - 12), std::clamp(hint.width() + 6, 260, 340));
    const int h = std::min(std::max(100, vh - 12), std::max(70, hint.height() + 6));
    componentPopover->resize(w, h);
    // Uses the actual size after resize, which the widget's own limits may have altered. The lower
    // bound of 6 keeps the upper limit from falling below the lower one, which std::clamp does not
    // allow.
    const int xMax = std::max(6, vw - componentPopover->width() - 6);
    const int yMax = std::max(6, vh - componentPopover->height() - 6);
    auto clamp = [&](QPointF p) {
        return QPoint(std::clamp(qRound(p.x()), 6, xMax), std::clamp(qRound(p.y()), 6, yMax));
    };
    const QPointF centre = QRectF(r).center();
    // In order of preference: above, right, left and below with a gap of 12 pixels, then the four
    // corners of the viewport.
    const QList<QPointF> candidates = {{centre.x() - w / 2.0, double(r.top()) - h - 12},
                                       {double(r.right()) + 12, centre.y() - h / 2.0},
                                       {double(r.left()) - w - 12, centre.y() - h / 2.0},
                                       {centre.x() - w / 2.0, double(r.bottom()) + 12},
                                       {6, 6},
                                       {double(xMax), 6},
                                       {6, double(yMax)},
                                       {double(xMax), double(yMax)}};
    // Geometries can be compared only when the run controls share the viewport as parent, since
    // geometry() is relative to the parent.
    const bool controlsShown = runControls && runControls->parentWidget() == viewport && runControls->isVisible();
    // If every candidate overlaps something, the place above the selection is used, clamped to the
    // viewport.
    QPoint chosen = clamp(candidates.first());
    for (const QPointF &candidate : candidates) {
        // Tested after clamping, which can push a place back over the selection. With the top at
        // 50 and a height of 206, "above" starts at -168, is clamped to 6 and overlaps, so the
        // next place is tried. The extra 3 pixels demand a small gap.
        const QRect place = QRect(clamp(candidate), QSize(w, h)).adjusted(-3, -3, 3, 3);
        if (avoid.intersects(place) || (controlsShown && place.intersects(runControls->geometry())))
            continue;
        chosen = clamp(candidate);
        break;
    }
    componentPopover->move(chosen);
    // The popover goes above its siblings and the run controls above the popover, so they stay
    // visible even when the fallback place overlaps them.
    componentPopover->raise();
    if (runControls)
        runControls->raise();
}

} // namespace studio::arduino
