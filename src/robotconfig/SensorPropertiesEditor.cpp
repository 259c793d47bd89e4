/*
 * Builds the form for one sensor record and turns the edited widgets back into a new record. The
 * constructor copies the record, then creates the mode box, the mounting rows and the setting
 * rows; the latter two leave writer functions in two lists. `applyTo` replays those lists on fresh
 * copies, settings first and the whole record second, so a refused value leaves the editor's own
 * copies as they were. Edits are reported through `changed`, which is connected only after the
 * stored values are filled in. The mode box has to exist before the setting rows, because one of
 * them reads it.
 */
#include "robotconfig/SensorPropertiesEditor.h"

#include "core/Localization.h"
#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"
#include "robotconfig/FormTidy.h"
#include "robotconfig/SensorHeightSpinBox.h"
#include "robotconfig/SensorSettingsForm.h"
#include "robotconfig/SensorSettingsTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio {

using namespace Qt::StringLiterals;
using namespace sensorsettings;

namespace {

QString L(const char *text)
{
    return Localization::tr(text);
}

QString T(const QString &text)
{
    return Localization::translate(text);
}

// Types that get mounting rows. "light" and "line" count only for a brand sensor, so a line sensor
// of another family gets neither height nor direction.
bool isLightType(const QString &type, bool brand)
{
    return type == u"color" || type == u"nxt_color" || type == u"nxt_light"
           || (brand && (type == u"light" || type == u"line"));
}

} // namespace

// Brackets are dropped only as a pair, then runs of commas, semicolons and white space separate
// the parts: "[1; 2 3]" gives 1, 2 and 3. A comma is no decimal mark, so "1,5" reads as 1 and 5.
// `values` may be null and is written only on success.
bool parseNumberList(const QString &text, QList<double> *values)
{
    QString body = text.trimmed();
    if (body.startsWith(u'[') && body.endsWith(u']'))
        body = body.mid(1, body.size() - 2);
    static const QRegularExpression separators(u"[,;\\s]+"_s);
    const QStringList parts = body.split(separators, Qt::SkipEmptyParts);
    QList<double> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return false;
        numbers.append(value);
    }
    if (numbers.isEmpty())
        return false;
    if (values)
        *values = numbers;
    return true;
}

// SPIKE port 3 becomes 'A' + 2 = "C", while 0 or 27 has no letter and prints as the number. The
// default port is 1 on SPIKE, shown as "A", and 0 elsewhere.
QString sensorPortLabel(const QJsonObject &sensor)
{
    if (isVex(sensor))
        return QString::number(intOf(sensor.value(u"port"_s), 0));
    if (sensorController(sensor) == Controller::Spike) {
        const int port = intOf(sensor.value(u"port"_s), 1);
        // A letter only where there is one; other numbers stay numbers.
        return port >= 1 && port <= 26 ? QString(QChar(u'A' + port - 1)) : QString::number(port);
    }
    return u"S"_s + QString::number(intOf(sensor.value(u"port"_s), 0));
}

SensorPropertiesEditor::SensorPropertiesEditor(const QJsonObject &record, QWidget *parent, bool showEv3ColorSettings,
                                               bool showMounting, Prompts *colourPrompts)
    : QWidget(parent)
    , sensor(record)
    , settings(record.value(u"settings"_s).toObject())
    , prompts(colourPrompts)
{
    setObjectName(u"sensorPropertiesEditor"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const bool brand = isBrand(sensor);
    const bool vex = isVex(sensor);
    const QString type = typeOf(sensor);
    // With the setting rows left out no setting writer exists, and `applyTo` passes the stored
    // settings through unchanged.
    const bool suppressed =
        !showEv3ColorSettings && !brand && type == u"color" && sensorController(sensor) == Controller::Ev3;
    const SensorKind kind = sensorKindFor(type, sensor);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!brand && !vex && !kind.physicalSupport)
        addPhysicalSupportNotice();

    auto *form = new QFormLayout;
    // The box is made even where it is not shown, because `applyTo` and the IR note rely on
    // `modeBox` being there.
    buildModeBox(form, kind, type, !brand && !(vex && type == u"color"));
    if (showMounting && isLightType(type, brand))
        buildMounting(form, type, brand);
    layout->addLayout(form);
    tidyFormLayout(form);

    if (!suppressed) {
        if (!kind.hint.isEmpty() && !(brand && type == u"light")) {
            auto *hint = new QLabel(T(kind.hint), this);
            hint->setWordWrap(true);
            layout->addWidget(hint);
        }
        rebuildSettings();
    }
    compactComboBoxes(this);
    // Connected last, so selecting the stored mode during construction sends no `changed`.
    connect(modeBox, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
}

void SensorPropertiesEditor::addPhysicalSupportNotice()
{
    auto *notice = new QLabel(L("Реальный EV3: драйвер этого датчика пока не реализован."), this);
    notice->setObjectName(u"sensorPhysicalSupport"_s);
    notice->setWordWrap(true);
    layout->addWidget(notice);
}

// The initial mode, a row of the form where `shown`, hidden otherwise.
void SensorPropertiesEditor::buildModeBox(QFormLayout *form, const SensorKind &kind, const QString &type, bool shown)
{
    modeBox = new QComboBox(this);
    modeBox->setObjectName(u"sensorInitialMode"_s);
    for (const SensorMode &mode : kind.modes)
        modeBox->addItem(T(mode.title), mode.id);
    // A kind without modes gets one disabled entry with empty data, and `applyTo` then leaves
    // "mode" unwritten.
    if (kind.modes.isEmpty())
        modeBox->addItem(L("Не применимо"), QString());
    modeBox->setEnabled(!kind.modes.isEmpty());
    // Without a match findData gives -1, and the first entry, selected when it was added, stays.
    const int selected = modeBox->findData(normalizeSensorMode(type, sensor.value(u"mode"_s), sensor));
    if (selected >= 0)
        modeBox->setCurrentIndex(selected);
    if (shown)
        form->addRow(L("Начальный режим"), modeBox);
    else
        modeBox->hide();
}

// The direction and the height above the field, with their writer.
void SensorPropertiesEditor::buildMounting(QFormLayout *form, const QString &type, bool brand)
{
    QComboBox *direction = addDirectionBox(form, type);
    // Millimetres per height module: 3 modules show as 30 mm for a brand sensor and as 24 mm for
    // others.
    const int millimetres = brand ? 10 : 8;
    auto *height = new SensorHeightSpinBox(this);
    height->setObjectName(u"sensorHeightModules"_s);
    height->setRange(1, 5);
    height->setSuffix(L(" мод."));
    const int value = storedHeightModules(millimetres);
    height->setValue(value);
    auto *mmLabel = new QLabel(this);
    mmLabel->setObjectName(u"sensorHeightMillimetres"_s);
    // Captures by value, as the connection below keeps it after this method returns. The label is
    // the context object, so the connection ends with it.
    const auto showMillimetres = [mmLabel, millimetres](int modulesValue) {
        mmLabel->setText(L("%1 мм").arg(QString::number(modulesValue * millimetres)));
    };
    showMillimetres(value);
    connect(height, &QSpinBox::valueChanged, mmLabel, showMillimetres);
    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(height);
    rowLayout->addWidget(mmLabel);
    // Row 0 puts the height above the rows the form already has.
    form->insertRow(0, tr("Высота над полем"), row);
    // Both widgets belong to the editor, so the captured pointers last as long as the writer list.
    // Once "heightModules" is stored, it wins over the older "height" on the next load.
    sensorWriters.append([direction, height](QJsonObject &r) {
        r.insert(u"direction"_s, direction->currentData().toString());
        r.insert(u"heightModules"_s, height->value());
    });
    connect(direction, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
    connect(height, &QSpinBox::valueChanged, this, &SensorPropertiesEditor::changed);
}

// Down or forward; a line sensor always looks down, so its box stays hidden.
QComboBox *SensorPropertiesEditor::addDirectionBox(QFormLayout *form, const QString &type)
{
    auto *direction = new QComboBox(this);
    direction->setObjectName(u"sensorDirection"_s);
    direction->addItem(L("Вниз"), u"down"_s);
    direction->addItem(L("Вперёд"), u"forward"_s);
    // A missing direction counts as "down"; an unknown one finds no entry and leaves the first,
    // which is "down" too.
    const int index = direction->findData(sensor.value(u"direction"_s).toString(u"down"_s));
    if (index >= 0)
        direction->setCurrentIndex(index);
    if (type != u"line")
        form->addRow(L("Направление"), direction);
    else
        direction->hide();
    return direction;
}

// The stored height in modules of `millimetres`, or the older height in mm, in 1–5.
int SensorPropertiesEditor::storedHeightModules(int millimetres) const
{
    const QJsonValue modules = sensor.value(u"heightModules"_s);
    // The fraction is cut off after clamping: 2.7 gives 2, and 9 gives 5.
    if (modules.isDouble() && std::isfinite(modules.toDouble()))
        return int(std::clamp(modules.toDouble(), 1.0, 5.0));
    const QJsonValue mm = sensor.value(u"height"_s);
    // Without a usable "height" the default is one module. A stored one is rounded to the nearest:
    // 20 mm at 8 mm per module is 2.5 and becomes 3, while 0 mm is raised to 1.
    const double h = mm.isDouble() && std::isfinite(mm.toDouble()) ? mm.toDouble() : millimetres;
    return int(std::clamp(std::round(h / millimetres), 1.0, 5.0));
}

SensorPropertiesEditor::~SensorPropertiesEditor() = default;

// Picks one table by sensor family and hands its matching rows to a single `SettingsForm` in table
// order. The order counts: some rows look up widgets of earlier rows, and writers run in the order
// in which they were added.
void SensorPropertiesEditor::rebuildSettings()
{
    const bool brand = isBrand(sensor);
    const bool vex = isVex(sensor);
    const QString type = typeOf(sensor);
    const bool spike = sensorController(sensor) == Controller::Spike;

    settingsWidget = new QWidget(this);
    auto *form = new QFormLayout(settingsWidget);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addWidget(settingsWidget);

    const QList<SettingRow> &table = brand ? brandTable() : vex ? vexTable() : legoTable();
    bool named = false;
    for (const SettingRow &setting : table)
        named = named || setting.types.contains(type);
    SettingsForm fields(*this, form);
    for (const SettingRow &setting : table) {
        // Rows without types are the defaults, used only when no row of the table names this type.
        // A type with rows of its own gets just those.
        if (setting.types.isEmpty() ? named : !setting.types.contains(type))
            continue;
        if ((setting.when == When::Spike && !spike) || (setting.when == When::NotSpike && spike))
            continue;
        fields.add(setting);
    }
    tidyFormLayout(form);
    compactComboBoxes(settingsWidget);

    // Connected after the rows hold their stored values, so filling them reports no change. Colour
    // buttons are absent from these loops, since `pickColour` emits `changed` itself.
    for (auto *box : settingsWidget->findChildren<QDoubleSpinBox *>())
        connect(box, &QDoubleSpinBox::valueChanged, this, &SensorPropertiesEditor::changed);
    for (auto *edit : settingsWidget->findChildren<QLineEdit *>()) {
        // Spin boxes and editable combo boxes contain a line edit of their own; connecting that
        // too would report one edit twice.
        if (!qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) && !qobject_cast<QComboBox *>(edit->parentWidget()))
            connect(edit, &QLineEdit::textChanged, this, &SensorPropertiesEditor::changed);
    }
    for (auto *box : settingsWidget->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &SensorPropertiesEditor::changed);
    for (auto *box : settingsWidget->findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
}

// Stops at the first writer that returns a message and then leaves `result` alone; on success
// `error` is cleared. Both pointers may be null. Keys that no writer touches survive, because the
// copies start from the stored record.
bool SensorPropertiesEditor::applyTo(QJsonObject *result, QString *error) const
{
    QJsonObject s = settings;
    for (const auto &writer : settingsWriters) {
        const QString message = writer(s);
        if (!message.isEmpty()) {
            if (error)
                *error = message;
            return false;
        }
    }
    QJsonObject r = sensor;
    const bool brand = isBrand(r);
    const QString type = typeOf(r);
    r.insert(u"type"_s, type);
    if (!brand && !sensorKindFor(type, r).modes.isEmpty())
        r.insert(u"mode"_s, modeBox->currentData().toString());
    // The advanced remote mode stores channel 1 whatever the channel's own writer put there, in
    // line with the box the IR note fixes.
    if (!brand && type == u"ir" && modeBox->currentData().toString() == u"remoteAdvanced")
        s.insert(u"channel"_s, 1);
    r.insert(u"settings"_s, s);
    for (const auto &writer : sensorWriters)
        writer(r);
    // "profiles" keeps mode and settings per type: saving a "color" sensor replaces only the
    // "color" entry. This has to follow the writes above, because it copies the final mode and
    // settings.
    QJsonObject profiles = r.value(u"profiles"_s).toObject();
    QJsonObject entry = profiles.value(type).toObject();
    if (r.contains(u"mode"_s))
        entry.insert(u"mode"_s, r.value(u"mode"_s));
    else
        entry.remove(u"mode"_s);
    entry.insert(u"settings"_s, s);
    profiles.insert(type, entry);
    r.insert(u"profiles"_s, profiles);
    if (result)
        *result = r;
    if (error)
        error->clear();
    return true;
}

// Only the stored copy changes, and no signal is sent. Without this a later `applyTo` would put
// the sensor back at its old place.
void SensorPropertiesEditor::updatePlacement(const QJsonObject &placed)
{
    for (const QString &key : {u"x"_s, u"y"_s, u"angle"_s}) {
        if (placed.contains(key))
            sensor.insert(key, placed.value(key));
        else
            sensor.remove(key);
    }
}

} // namespace studio
