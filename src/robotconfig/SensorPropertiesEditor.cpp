#include "robotconfig/SensorPropertiesEditor.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"
#include "robotconfig/FormTidy.h"
#include "robotconfig/ScrollSafeSpinBox.h"
#include "robotconfig/SensorHeightSpinBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxAiAnswerBytes = 64 * 1024;

QString L(const char *text)
{
    return Localization::tr(text);
}

QString T(const QString &text)
{
    return Localization::translate(text);
}

QString editorTr(const char *text)
{
    return SensorPropertiesEditor::tr(text);
}

int intOf(const QJsonValue &value, int fallback)
{
    return value.isDouble() && std::isfinite(value.toDouble()) ? int(std::clamp(value.toDouble(), -2e9, 2e9))
                                                               : fallback;
}

QString controllerOf(const QJsonObject &sensor)
{
    const QJsonValue value = sensor.value(u"controller"_s);
    return value.isString() ? value.toString() : u"EV3"_s;
}

bool isBrand(const QJsonObject &sensor)
{
    return sensor.value(u"platform"_s).toString() == u"quelta";
}

bool isVex(const QJsonObject &sensor)
{
    return sensor.value(u"platform"_s) == QJsonValue(u"vex"_s);
}

QString typeOf(const QJsonObject &sensor)
{
    const QString stored = sensor.value(u"type"_s).toString();
    return isBrand(sensor) ? stored : normalizeSensorType(stored);
}

QStringList colourNames()
{
    return {editorTr("Выкл."),  editorTr("Красный"),    editorTr("Зелёный"), editorTr("Синий"),
            editorTr("Жёлтый"), editorTr("Фиолетовый"), editorTr("Голубой"), editorTr("Белый")};
}

QStringList eyeEffects()
{
    return {editorTr("Ручные цвета"), editorTr("Постоянный свет"),    editorTr("Мигание"),
            editorTr("Пульс"),        editorTr("По часовой стрелке"), editorTr("Против часовой стрелки"),
            editorTr("Два огня"),     editorTr("Чётные / нечётные"),  editorTr("Заполнение"),
            editorTr("Искры")};
}

struct I2cFormatItem
{
    const char *data;
    const char *text;
};

constexpr I2cFormatItem kI2cFormats[] = {
    {"bytes", "Байты"},
    {"u8", "Беззнаковое 8 бит"},
    {"i8", "Знаковое 8 бит"},
    {"u16le", "Беззнаковое 16 бит LE"},
    {"u16be", "Беззнаковое 16 бит BE"},
    {"i16le", "Знаковое 16 бит LE"},
    {"i16be", "Знаковое 16 бит BE"},
    {"u32le", "Беззнаковое 32 бит LE"},
    {"u32be", "Беззнаковое 32 бит BE"},
    {"i32le", "Знаковое 32 бит LE"},
    {"i32be", "Знаковое 32 бит BE"},
    {"f32le", "Число float32 LE"},
    {"f32be", "Число float32 BE"},
};

// One row of a settings table.
enum class Field {
    Note,
    Number,
    Check,
    NumberList,
    LineColors,
    EyeColors,
    EyeMode,
    EyeEffectColor,
    InitialColor,
    AiAnswer,
    I2cAddress,
    I2cFormat,
    I2cWrite,
    IrChannel,
    IrNote,
    ManualCheck,   // key: the check box; other: the value it guards
    ManualNumber,  // enabled while the ManualCheck above is checked
    ManualWriter,  // drops other unless checked, always drops key
    LevelOrder,    // whiteLevel > blackLevel
    RgbOrder,      // white > black, channel by channel
    StrengthRange, // simulationStrengths in 0–255
};

enum class When { Any, Spike, NotSpike };

struct FieldSpec
{
    QStringList types; // empty: any type no other row names
    When when = When::Any;
    Field field = Field::Note;
    const char *label = "";
    QString key;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;
    QList<double> list;
    int count = 0;
    bool bytes = false;
    QString other;
};

FieldSpec note(QStringList types, const char *text, When when = When::Any)
{
    FieldSpec f;
    f.types = std::move(types);
    f.when = when;
    f.label = text;
    return f;
}

FieldSpec number(QStringList types, const char *label, const QString &key, double value, double minimum, double maximum,
                 int decimals, When when = When::Any)
{
    FieldSpec f;
    f.types = std::move(types);
    f.when = when;
    f.field = Field::Number;
    f.label = label;
    f.key = key;
    f.value = value;
    f.minimum = minimum;
    f.maximum = maximum;
    f.decimals = decimals;
    return f;
}

FieldSpec check(QStringList types, const char *label, const QString &key, bool value, When when = When::Any)
{
    FieldSpec f;
    f.types = std::move(types);
    f.when = when;
    f.field = Field::Check;
    f.label = label;
    f.key = key;
    f.value = value ? 1 : 0;
    return f;
}

FieldSpec numberList(QStringList types, const char *label, const QString &key, QList<double> list, int count,
                     bool bytes = false)
{
    FieldSpec f;
    f.types = std::move(types);
    f.field = Field::NumberList;
    f.label = label;
    f.key = key;
    f.list = std::move(list);
    f.count = count;
    f.bytes = bytes;
    return f;
}

FieldSpec special(QStringList types, Field field, const char *label = "", const QString &key = {},
                  When when = When::Any)
{
    FieldSpec f;
    f.types = std::move(types);
    f.when = when;
    f.field = field;
    f.label = label;
    f.key = key;
    return f;
}

FieldSpec manual(QStringList types, Field field, const char *label, const QString &key, const QString &other, When when)
{
    FieldSpec f = special(std::move(types), field, label, key, when);
    f.other = other;
    return f;
}

QList<double> repeated(int count, double value)
{
    return QList<double>(count, value);
}

// The brand's controllers: types exactly as stored.
const QList<FieldSpec> &brandTable()
{
    static const QList<FieldSpec> table = {
        note({u"line"_s}, "Элементы 1–7 слева направо. 3–5: 3 см; 2–6: 5 см; 1–7: 10 см."),
        special({u"line"_s}, Field::LineColors, "", u"lineColors"_s),
        number({u"line"_s}, "Порог чёрного, 0–100", u"lineThreshold"_s, 50, 0, 100, 0),
        note({u"eye"_s}, "Светодиоды 1–8: от верхнего по часовой стрелке."),
        special({u"eye"_s}, Field::EyeColors, "", u"eyeColors"_s),
        special({u"eye"_s}, Field::EyeMode, "", u"eyeMode"_s),
        special({u"eye"_s}, Field::EyeEffectColor, "", u"eyeColor"_s),
        number({u"color"_s}, "Калибровка: чёрный", u"blackLevel"_s, 100, 0, 65535, 0),
        number({u"color"_s}, "Калибровка: белый", u"whiteLevel"_s, 1000, 1, 65535, 0),
        special({u"color"_s}, Field::LevelOrder, "Калибровка белого должна быть больше чёрного."),
        special({u"led"_s}, Field::InitialColor, "", u"initialColor"_s),
        check({u"gyro"_s}, "Обнулить при запуске", u"zeroAtStart"_s, true),
        number({u"gyro"_s}, "Начальное смещение, °", u"offset"_s, 0, -36000, 36000, 1),
        number({u"sound"_s}, "Модель: уровень звука", u"simulationValue"_s, 0, 0, 100, 1),
        number({u"nfc"_s}, "Модель: номер метки", u"simulationValue"_s, 0, 0, 3, 0),
        number({u"rf"_s, u"iot"_s}, "Модель: данные", u"simulationValue"_s, 0, -1000000000, 1000000000, 6),
        note({u"ai_camera"_s}, "Ответ ИИ-камеры для выбранного режима задаётся как JSON."),
        special({u"ai_camera"_s}, Field::AiAnswer, "", u"simulationValue"_s),
        note({u"touch"_s}, "Кнопка нажимается при контакте с препятствием или другим роботом."),
        note({u"sonar"_s, u"laser"_s, u"ir"_s}, "Расстояние определяется положением датчика и препятствий."),
    };
    return table;
}

const QList<FieldSpec> &vexTable()
{
    static const QList<FieldSpec> table = {
        number({u"ultrasonic"_s}, "Максимальная дальность, мм", u"maxDistanceMm"_s, 2000, 1, 2000, 0),
    };
    return table;
}

// EV3, NXT and SPIKE: types normalised.
const QList<FieldSpec> &legoTable()
{
    const QStringList colour{u"color"_s, u"nxt_color"_s};
    const QStringList sonar{u"ultrasonic"_s, u"nxt_ultrasonic"_s};
    const QStringList i2c{u"i2c"_s, u"nxt_i2c"_s};
    static const QList<FieldSpec> table = {
        numberList(colour, "Чёрный RGB", u"black"_s, {0, 0, 0}, 3),
        numberList(colour, "Белый RGB", u"white"_s, {1020, 1020, 1020}, 3),
        special(colour, Field::RgbOrder, "Каждый канал белого должен быть больше соответствующего канала чёрного."),
        number(sonar, "Максимальная дальность, мм", u"maxDistanceMm"_s, 2000, 1, 2000, 0, When::Spike),
        number(sonar, "Максимальная дальность, см", u"maxDistance"_s, 255, 1, 255, 1, When::NotSpike),
        check({u"ultrasonic"_s}, "Другой ультразвук слышен в модели", u"simulationListen"_s, false, When::NotSpike),
        check({u"gyro"_s}, "Обнулить при запуске", u"zeroAtStart"_s, true),
        number({u"gyro"_s}, "Смещение угла, °", u"offset"_s, 0, -36000, 36000, 1),
        number({u"touch"_s}, "Подавление дребезга, мс", u"debounceMs"_s, 20, 0, 1000, 0, When::NotSpike),
        check({u"touch"_s}, "Сбросить счётчик при запуске", u"resetBumpsAtStart"_s, true, When::NotSpike),
        manual({u"touch"_s}, Field::ManualCheck, "Задать усилие вручную в модели", u"manualSimulationForce"_s,
               u"simulationForce"_s, When::Spike),
        [] {
            FieldSpec f =
                number({u"touch"_s}, "Модель: усилие, 0–100", u"simulationForce"_s, 0, 0, 100, 0, When::Spike);
            f.field = Field::ManualNumber;
            return f;
        }(),
        manual({u"touch"_s}, Field::ManualWriter, "", u"manualSimulationForce"_s, u"simulationForce"_s, When::Spike),
        [] {
            FieldSpec f = number({u"ir"_s}, "Канал маяка / пульта", u"channel"_s, 1, 1, 4, 0);
            f.field = Field::IrChannel;
            return f;
        }(),
        special({u"ir"_s}, Field::IrNote, "Расширенный режим пульта EV3 использует только канал 1."),
        number({u"ir"_s}, "Модель: направление маяка", u"simulationHeading"_s, 0, -25, 25, 0),
        number({u"ir"_s}, "Модель: расстояние (128 — нет маяка)", u"simulationDistance"_s, 128, 0, 128, 0),
        number({u"ir"_s}, "Модель: код кнопок пульта", u"simulationRemote"_s, 0, 0, 11, 0),
        numberList({u"ir"_s}, "Модель: расширенный ответ", u"simulationRemoteAdvanced"_s, {0, 0, 0, 0}, 0),
        number({u"irseeker"_s}, "Модель: направление (0 — сигнал не найден)", u"simulationDirection"_s, 0, 0, 9, 0),
        numberList({u"irseeker"_s}, "Модель: сила пяти приёмников", u"simulationStrengths"_s, repeated(5, 0), 5),
        special({u"irseeker"_s}, Field::StrengthRange, "Сила сигнала должна быть в диапазоне 0–255."),
        manual({u"compass"_s}, Field::ManualCheck, "Задать показание вручную в модели", u"manualSimulationHeading"_s,
               u"simulationHeading"_s, When::Any),
        [] {
            FieldSpec f = number({u"compass"_s}, "Модель: направление, °", u"simulationHeading"_s, 0, 0, 359.9, 1);
            f.field = Field::ManualNumber;
            return f;
        }(),
        manual({u"compass"_s}, Field::ManualWriter, "", u"manualSimulationHeading"_s, u"simulationHeading"_s,
               When::Any),
        numberList({u"energy"_s}, "Модель: семь показаний", u"simulationValues"_s, repeated(7, 0), 7),
        number({u"nxt_servo"_s}, "Адрес I²C (7 бит)", u"i2cAddress7bit"_s, 88, 1, 127, 0),
        numberList({u"nxt_servo"_s}, "Начальные позиции 8 каналов, мкс", u"simulationValues"_s, repeated(8, 1500), 8),
        special(i2c, Field::I2cAddress, "Адрес I²C (7 бит, десятичный)", u"i2cAddress7bit"_s),
        number(i2c, "Регистр (десятичный)", u"i2cRegister"_s, 0, 0, 255, 0),
        number(i2c, "Число байтов ответа", u"i2cReadLength"_s, 1, 1, 32, 0),
        special(i2c, Field::I2cFormat, "", u"i2cFormat"_s),
        special(i2c, Field::I2cWrite, "", u"i2cWrite"_s),
        numberList(i2c, "Модель: байты ответа", u"simulationValues"_s, {0}, 0, true),
        number({u"nxt_light"_s}, "Уровень чёрного", u"blackLevel"_s, 0, 0, 1023, 0),
        number({u"nxt_light"_s}, "Уровень белого", u"whiteLevel"_s, 1023, 0, 1023, 0),
        special({u"nxt_light"_s}, Field::LevelOrder, "Уровень белого должен быть больше уровня чёрного."),
        number({u"nxt_sound"_s}, "Модель: уровень звука, %", u"simulationValue"_s, 0, 0, 100, 1),
        numberList({}, "Модель: показания", u"simulationValues"_s, {0}, 0),
    };
    return table;
}

QString listText(const QJsonValue &stored, const QList<double> &fallback)
{
    QStringList parts;
    if (stored.isArray()) {
        for (const QJsonValue &v : stored.toArray())
            parts.append(QString::number(v.isDouble() ? v.toDouble() : 0.0, 'g', 12));
    } else {
        for (double v : fallback)
            parts.append(QString::number(v, 'g', 12));
    }
    return parts.join(u", "_s);
}

QString colourName(unsigned rgb)
{
    return u"#"_s + QString::number(rgb & 0xffffff, 16).rightJustified(6, u'0').toUpper();
}

void setButtonColour(QPushButton *button, unsigned rgb)
{
    button->setProperty("rgb", int(rgb & 0xffffff));
    button->setText(colourName(rgb));
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(rgb & 0xffffff));
    button->setIcon(QIcon(swatch));
}

} // namespace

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

QString sensorPortLabel(const QJsonObject &sensor)
{
    if (isVex(sensor))
        return QString::number(intOf(sensor.value(u"port"_s), 0));
    if (controllerOf(sensor) == u"SPIKE") {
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
    const bool suppressed = !showEv3ColorSettings && !brand && type == u"color" && controllerOf(sensor) == u"EV3";
    const SensorKind kind = sensorKindFor(type, sensor);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!brand && !vex && !kind.physicalSupport) {
        auto *notice = new QLabel(L("Реальный EV3: драйвер этого датчика пока не реализован."), this);
        notice->setObjectName(u"sensorPhysicalSupport"_s);
        notice->setWordWrap(true);
        layout->addWidget(notice);
    }

    auto *form = new QFormLayout;
    modeBox = new QComboBox(this);
    modeBox->setObjectName(u"sensorInitialMode"_s);
    for (const SensorMode &mode : kind.modes)
        modeBox->addItem(T(mode.title), mode.id);
    if (kind.modes.isEmpty())
        modeBox->addItem(L("Не применимо"), QString());
    modeBox->setEnabled(!kind.modes.isEmpty());
    const int selected = modeBox->findData(normalizeSensorMode(type, sensor.value(u"mode"_s), sensor));
    if (selected >= 0)
        modeBox->setCurrentIndex(selected);
    if (!brand && !(vex && type == u"color"))
        form->addRow(L("Начальный режим"), modeBox);
    else
        modeBox->hide();

    const bool lightType = type == u"color" || type == u"nxt_color" || type == u"nxt_light"
                           || (brand && (type == u"light" || type == u"line"));
    if (showMounting && lightType) {
        auto *direction = new QComboBox(this);
        direction->setObjectName(u"sensorDirection"_s);
        direction->addItem(L("Вниз"), u"down"_s);
        direction->addItem(L("Вперёд"), u"forward"_s);
        const int index = direction->findData(sensor.value(u"direction"_s).toString(u"down"_s));
        if (index >= 0)
            direction->setCurrentIndex(index);
        if (type != u"line")
            form->addRow(L("Направление"), direction);
        else
            direction->hide();

        const int millimetres = brand ? 10 : 8;
        auto *height = new SensorHeightSpinBox(this);
        height->setObjectName(u"sensorHeightModules"_s);
        height->setRange(1, 5);
        height->setSuffix(L(" мод."));
        const QJsonValue modules = sensor.value(u"heightModules"_s);
        int value = 1;
        if (modules.isDouble() && std::isfinite(modules.toDouble())) {
            value = int(std::clamp(modules.toDouble(), 1.0, 5.0));
        } else {
            const QJsonValue mm = sensor.value(u"height"_s);
            const double h = mm.isDouble() && std::isfinite(mm.toDouble()) ? mm.toDouble() : millimetres;
            value = int(std::clamp(std::round(h / millimetres), 1.0, 5.0));
        }
        height->setValue(value);
        auto *mmLabel = new QLabel(this);
        mmLabel->setObjectName(u"sensorHeightMillimetres"_s);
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
        form->insertRow(0, tr("Высота над полем"), row);
        sensorWriters.append([direction, height](QJsonObject &r) {
            r.insert(u"direction"_s, direction->currentData().toString());
            r.insert(u"heightModules"_s, height->value());
        });
        connect(direction, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
        connect(height, &QSpinBox::valueChanged, this, &SensorPropertiesEditor::changed);
    }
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
    connect(modeBox, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
}

SensorPropertiesEditor::~SensorPropertiesEditor() = default;

// The settings form of one sensor: a row, or a writer of the settings, per
// field of its table.
class SensorPropertiesEditor::SettingsForm
{
public:
    SettingsForm(SensorPropertiesEditor &editor, QFormLayout *form)
        : editor(editor)
        , form(form)
        , parent(editor.settingsWidget)
        , stored(editor.settings)
    {}
    void add(const FieldSpec &spec);

private:
    QDoubleSpinBox *addNumber(const FieldSpec &spec, double value);
    double storedNumber(const QString &key, double fallback) const;
    QPushButton *addColourButton(const QString &label, const QString &name, unsigned rgb);
    static void pickColour(SensorPropertiesEditor *editor, QPushButton *button);
    void addNote(const FieldSpec &spec);
    void addManualNumber(const FieldSpec &spec);
    void addCheck(const FieldSpec &spec);
    void addManualWriter(const FieldSpec &spec);
    void addNumberList(const FieldSpec &spec);
    void addLineColours(const FieldSpec &spec);
    void addEyeColours(const FieldSpec &spec);
    void addEyeMode();
    void addEyeEffectColour();
    void addInitialColour();
    void addAiAnswer(const FieldSpec &spec);
    void addI2cAddress(const FieldSpec &spec);
    void addI2cFormat();
    void addI2cWrite();
    void addLevelOrder(const FieldSpec &spec);
    void addRgbOrder(const FieldSpec &spec);
    void addStrengthRange(const FieldSpec &spec);

    SensorPropertiesEditor &editor;
    QFormLayout *form;
    QWidget *parent;
    const QJsonObject &stored;
    QCheckBox *manualCheck = nullptr; // the last manual check, for the rows it guards
};

void SensorPropertiesEditor::SettingsForm::add(const FieldSpec &spec)
{
    switch (spec.field) {
    case Field::Note:
    case Field::IrNote: addNote(spec); break;
    case Field::Number:
    case Field::IrChannel: addNumber(spec, storedNumber(spec.key, spec.value)); break;
    case Field::ManualNumber: addManualNumber(spec); break;
    case Field::Check:
    case Field::ManualCheck: addCheck(spec); break;
    case Field::ManualWriter: addManualWriter(spec); break;
    case Field::NumberList: addNumberList(spec); break;
    case Field::LineColors: addLineColours(spec); break;
    case Field::EyeColors: addEyeColours(spec); break;
    case Field::EyeMode: addEyeMode(); break;
    case Field::EyeEffectColor: addEyeEffectColour(); break;
    case Field::InitialColor: addInitialColour(); break;
    case Field::AiAnswer: addAiAnswer(spec); break;
    case Field::I2cAddress: addI2cAddress(spec); break;
    case Field::I2cFormat: addI2cFormat(); break;
    case Field::I2cWrite: addI2cWrite(); break;
    case Field::LevelOrder: addLevelOrder(spec); break;
    case Field::RgbOrder: addRgbOrder(spec); break;
    case Field::StrengthRange: addStrengthRange(spec); break;
    }
}

QDoubleSpinBox *SensorPropertiesEditor::SettingsForm::addNumber(const FieldSpec &spec, double value)
{
    auto *box = new ScrollSafeSpinBox<QDoubleSpinBox>(parent);
    box->setObjectName(spec.key);
    box->setDecimals(spec.decimals);
    box->setRange(spec.minimum, spec.maximum);
    box->setValue(value);
    form->addRow(T(QString::fromUtf8(spec.label)), box);
    const QString key = spec.key;
    editor.settingsWriters.append([box, key](QJsonObject &s) {
        s.insert(key, box->value());
        return QString();
    });
    return box;
}

double SensorPropertiesEditor::SettingsForm::storedNumber(const QString &key, double fallback) const
{
    const QJsonValue v = stored.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

QPushButton *SensorPropertiesEditor::SettingsForm::addColourButton(const QString &label, const QString &name,
                                                                   unsigned rgb)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    setButtonColour(button, rgb);
    form->addRow(label, button);
    QObject::connect(button, &QPushButton::clicked, &editor,
                     [editor = &editor, button] { pickColour(editor, button); });
    return button;
}

// Asks for a colour (through the prompts where there are some); picking an
// LED's own colour ends its effect.
void SensorPropertiesEditor::SettingsForm::pickColour(SensorPropertiesEditor *editor, QPushButton *button)
{
    const unsigned current = unsigned(button->property("rgb").toInt());
    std::optional<QColor> picked;
    if (editor->prompts) {
        Prompts::Request request;
        request.kind = Prompts::Kind::Color;
        request.title = editorTr("Цвет светодиода");
        request.initial = QColor::fromRgb(current).name(QColor::HexArgb);
        if (const std::optional<unsigned> argb = editor->prompts->color(editor, request))
            picked = QColor::fromRgba(*argb);
    } else {
        const QColor colour = QColorDialog::getColor(QColor::fromRgb(current), editor, editorTr("Цвет светодиода"));
        if (colour.isValid())
            picked = colour;
    }
    if (!picked || !picked->isValid())
        return;
    setButtonColour(button, picked->rgb() & 0xffffff);
    if (button->objectName().startsWith(u"eyeColor"_s)) {
        if (auto *effect = editor->findChild<QComboBox *>(u"eyeMode"_s))
            effect->setCurrentIndex(0);
    }
    emit editor->changed();
}

// A note row; the IR channel note shows, and fixes the channel at 1, in the
// advanced remote mode.
void SensorPropertiesEditor::SettingsForm::addNote(const FieldSpec &spec)
{
    auto *label = new QLabel(T(QString::fromUtf8(spec.label)), parent);
    label->setWordWrap(true);
    if (spec.field == Field::IrNote)
        label->setObjectName(u"irChannelNote"_s);
    form->addRow(label);
    if (spec.field == Field::IrNote) {
        auto *channel = parent->findChild<QDoubleSpinBox *>(u"channel"_s);
        const auto follow = [ed = &editor, channel, label] {
            const bool advanced = ed->modeBox->currentData().toString() == u"remoteAdvanced";
            if (channel) {
                if (advanced)
                    channel->setValue(1);
                channel->setEnabled(!advanced);
            }
            label->setVisible(advanced);
        };
        follow();
        QObject::connect(editor.modeBox, &QComboBox::currentIndexChanged, label, follow);
    }
}

// A number enabled while the manual check above it is checked.
void SensorPropertiesEditor::SettingsForm::addManualNumber(const FieldSpec &spec)
{
    QDoubleSpinBox *box = addNumber(spec, storedNumber(spec.key, spec.value));
    if (manualCheck) {
        box->setEnabled(manualCheck->isChecked());
        QObject::connect(manualCheck, &QCheckBox::toggled, box, &QWidget::setEnabled);
    }
}

// A check box; a manual check is checked while its guarded value is stored.
void SensorPropertiesEditor::SettingsForm::addCheck(const FieldSpec &spec)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(spec.key);
    const QJsonValue v = stored.value(spec.key);
    box->setChecked(spec.field == Field::ManualCheck ? stored.contains(spec.other)
                                                     : (v.isBool() ? v.toBool() : spec.value != 0));
    form->addRow(T(QString::fromUtf8(spec.label)), box);
    const QString key = spec.key;
    editor.settingsWriters.append([box, key](QJsonObject &s) {
        s.insert(key, box->isChecked());
        return QString();
    });
    if (spec.field == Field::ManualCheck)
        manualCheck = box;
}

// Drops the guarded value unless the manual check is checked, and the check's own key.
void SensorPropertiesEditor::SettingsForm::addManualWriter(const FieldSpec &spec)
{
    QCheckBox *box = manualCheck;
    const QString key = spec.key, guarded = spec.other;
    editor.settingsWriters.append([box, key, guarded](QJsonObject &s) {
        if (!box || !box->isChecked())
            s.remove(guarded);
        s.remove(key);
        return QString();
    });
}

// A list of numbers, of a fixed count or bytes where the row says.
void SensorPropertiesEditor::SettingsForm::addNumberList(const FieldSpec &spec)
{
    auto *edit = new QLineEdit(listText(stored.value(spec.key), spec.list), parent);
    edit->setObjectName(spec.key);
    form->addRow(T(QString::fromUtf8(spec.label)), edit);
    const QString key = spec.key;
    const int count = spec.count;
    const bool bytes = spec.bytes;
    editor.settingsWriters.append([edit, key, count, bytes](QJsonObject &s) {
        QList<double> values;
        if (!parseNumberList(edit->text(), &values))
            return editorTr("В поле «%1» нужны числа через запятую.").arg(key);
        if (count > 0 && values.size() != count)
            return editorTr("В поле «%1» нужно %2 значений.").arg(key).arg(count);
        if (values.size() > 32)
            return L("Не больше 32 значений в ответе.");
        QJsonArray array;
        for (double v : values) {
            if (bytes && (v < 0 || v > 255 || v != std::floor(v)))
                return L("Байты ответа должны быть целыми числами 0–255.");
            array.append(v);
        }
        s.insert(key, array);
        return QString();
    });
}

// The seven colours of a line sensor's cells.
void SensorPropertiesEditor::SettingsForm::addLineColours(const FieldSpec &spec)
{
    const QJsonArray colours = stored.value(spec.key).toArray();
    QList<QComboBox *> boxes;
    for (int i = 0; i < 7; ++i) {
        auto *box = new QComboBox(parent);
        box->setObjectName(u"lineColor%1"_s.arg(i + 1));
        box->addItems(colourNames());
        box->setCurrentIndex(std::clamp(i < colours.size() ? intOf(colours.at(i), 7) : 7, 0, 7));
        form->addRow(L("Цвет %1").arg(i + 1), box);
        boxes.append(box);
    }
    editor.settingsWriters.append([boxes](QJsonObject &s) {
        QJsonArray array;
        for (QComboBox *box : boxes)
            array.append(box->currentIndex());
        s.insert(u"lineColors"_s, array);
        return QString();
    });
}

// The eight LED colour buttons.
void SensorPropertiesEditor::SettingsForm::addEyeColours(const FieldSpec &spec)
{
    const QJsonArray colours = stored.value(spec.key).toArray();
    QList<QPushButton *> buttons;
    for (int j = 0; j < 8; ++j) {
        const int rgb = j < colours.size() ? intOf(colours.at(j), 0) : 0;
        buttons.append(addColourButton(editorTr("Светодиод %1").arg(j + 1), u"eyeColor%1"_s.arg(j + 1), unsigned(rgb)));
    }
    editor.settingsWriters.append([buttons](QJsonObject &s) {
        QJsonArray array;
        for (QPushButton *button : buttons)
            array.append(button->property("rgb").toInt());
        s.insert(u"eyeColors"_s, array);
        return QString();
    });
}

// The LED effect; stored with the effect colour.
void SensorPropertiesEditor::SettingsForm::addEyeMode()
{
    auto *box = new QComboBox(parent);
    box->setObjectName(u"eyeMode"_s);
    box->addItems(eyeEffects());
    box->setCurrentIndex(std::clamp(intOf(stored.value(u"eyeMode"_s), 0), 0, 9));
    form->addRow(L("Режим"), box);
}

void SensorPropertiesEditor::SettingsForm::addEyeEffectColour()
{
    QPushButton *button = addColourButton(editorTr("Цвет эффекта"), u"eyeEffectColor"_s,
                                          unsigned(intOf(stored.value(u"eyeColor"_s), 16711680)));
    auto *effect = parent->findChild<QComboBox *>(u"eyeMode"_s);
    editor.settingsWriters.append([button, effect](QJsonObject &s) {
        s.insert(u"eyeMode"_s, effect ? effect->currentIndex() : 0);
        s.insert(u"eyeColor"_s, button->property("rgb").toInt());
        return QString();
    });
}

void SensorPropertiesEditor::SettingsForm::addInitialColour()
{
    auto *box = new QComboBox(parent);
    box->setObjectName(u"initialColor"_s);
    box->addItems(colourNames());
    box->setCurrentIndex(std::clamp(intOf(stored.value(u"initialColor"_s), 0), 0, 7));
    form->addRow(L("Цвет при запуске"), box);
    editor.settingsWriters.append([box](QJsonObject &s) {
        s.insert(u"initialColor"_s, box->currentIndex());
        return QString();
    });
}

// The camera model's answer as JSON, bounded in size.
void SensorPropertiesEditor::SettingsForm::addAiAnswer(const FieldSpec &spec)
{
    QString text = u"0"_s;
    if (stored.contains(spec.key)) {
        const QByteArray json = QJsonDocument(QJsonArray{stored.value(spec.key)}).toJson(QJsonDocument::Compact);
        text = QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(u"simulationValue"_s);
    edit->setMaxLength(int(kMaxAiAnswerBytes));
    form->addRow(L("Ответ модели"), edit);
    editor.settingsWriters.append([edit](QJsonObject &s) {
        const QByteArray json = (u"["_s + edit->text() + u"]"_s).toUtf8();
        // The answer is the user's own JSON: its size is bounded first.
        if (json.size() > kMaxAiAnswerBytes + 2)
            return L("Ответ камеры не должен быть больше 64 КиБ.");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
            return L("В ответе камеры нужен корректный JSON.");
        s.insert(u"simulationValue"_s, document.array().at(0));
        return QString();
    });
}

// The 7-bit address, the older "i2cAddress" as its default.
void SensorPropertiesEditor::SettingsForm::addI2cAddress(const FieldSpec &spec)
{
    FieldSpec address = spec;
    address.minimum = 0;
    address.maximum = 127;
    address.decimals = 0;
    addNumber(address, storedNumber(spec.key, intOf(stored.value(u"i2cAddress"_s), 1)));
}

// The number format of the answer, the older signed names read as the new ones;
// a 16- or 32-bit number needs that many bytes read.
void SensorPropertiesEditor::SettingsForm::addI2cFormat()
{
    auto *box = new QComboBox(parent);
    box->setObjectName(u"i2cFormat"_s);
    for (const I2cFormatItem &item : kI2cFormats)
        box->addItem(L(item.text), QString::fromLatin1(item.data));
    QString format = stored.value(u"i2cFormat"_s).toString(u"bytes"_s);
    if (format == u"s8")
        format = u"i8"_s;
    else if (format == u"s16le")
        format = u"i16le"_s;
    else if (format == u"s16be")
        format = u"i16be"_s;
    box->setCurrentIndex(std::max(0, box->findData(format)));
    form->addRow(L("Формат числа"), box);
    editor.settingsWriters.append([box](QJsonObject &s) {
        const QString chosen = box->currentData().toString();
        s.insert(u"i2cFormat"_s, chosen);
        const int length = intOf(s.value(u"i2cReadLength"_s), 0);
        if (chosen.contains(u"16"_s) && length <= 1)
            return L("Для 16-битного числа нужны как минимум два байта ответа.");
        if (chosen.contains(u"32"_s) && length <= 3)
            return L("Для 32-битного числа нужны как минимум четыре байта ответа.");
        return QString();
    });
}

// The command written before the read, as pairs of hex digits.
void SensorPropertiesEditor::SettingsForm::addI2cWrite()
{
    auto *edit = new QLineEdit(stored.value(u"i2cWrite"_s).toString(), parent);
    edit->setObjectName(u"i2cWrite"_s);
    edit->setPlaceholderText(L("Например: 01 A0; пусто — только регистр"));
    form->addRow(L("Команда перед чтением (HEX)"), edit);
    editor.settingsWriters.append([edit](QJsonObject &s) {
        static const QRegularExpression space(u"\\s+"_s);
        static const QRegularExpression hex(u"^[0-9A-Fa-f]*$"_s);
        const QString digits = edit->text().trimmed().remove(space);
        if (digits.size() % 2 != 0 || !hex.match(digits).hasMatch())
            return L("Команда HEX должна содержать полные пары шестнадцатеричных цифр.");
        if (digits.size() > 64)
            return L("Команда I²C не должна превышать 32 байта.");
        s.insert(u"i2cWrite"_s, digits.toUpper());
        return QString();
    });
}

// Checks of the stored values only, with the row's message.
void SensorPropertiesEditor::SettingsForm::addLevelOrder(const FieldSpec &spec)
{
    const QString message = QString::fromUtf8(spec.label);
    editor.settingsWriters.append([message](QJsonObject &s) {
        return s.value(u"whiteLevel"_s).toDouble(0) > s.value(u"blackLevel"_s).toDouble(0) ? QString() : message;
    });
}

void SensorPropertiesEditor::SettingsForm::addRgbOrder(const FieldSpec &spec)
{
    const QString message = QString::fromUtf8(spec.label);
    editor.settingsWriters.append([message](QJsonObject &s) {
        const QJsonArray white = s.value(u"white"_s).toArray();
        const QJsonArray black = s.value(u"black"_s).toArray();
        for (int c = 0; c < 3; ++c) {
            if (!(white.at(c).toDouble(0) > black.at(c).toDouble(0)))
                return message;
        }
        return QString();
    });
}

void SensorPropertiesEditor::SettingsForm::addStrengthRange(const FieldSpec &spec)
{
    const QString message = QString::fromUtf8(spec.label);
    editor.settingsWriters.append([message](QJsonObject &s) {
        for (const QJsonValue &v : s.value(u"simulationStrengths"_s).toArray()) {
            const double strength = v.toDouble(0);
            if (strength < 0 || strength > 255)
                return message;
        }
        return QString();
    });
}

void SensorPropertiesEditor::rebuildSettings()
{
    const bool brand = isBrand(sensor);
    const bool vex = isVex(sensor);
    const QString type = typeOf(sensor);
    const bool spike = controllerOf(sensor) == u"SPIKE";

    settingsWidget = new QWidget(this);
    auto *form = new QFormLayout(settingsWidget);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addWidget(settingsWidget);

    const QList<FieldSpec> &table = brand ? brandTable() : vex ? vexTable() : legoTable();
    bool named = false;
    for (const FieldSpec &spec : table)
        named = named || spec.types.contains(type);
    SettingsForm fields(*this, form);
    for (const FieldSpec &spec : table) {
        if (spec.types.isEmpty() ? named : !spec.types.contains(type))
            continue;
        if ((spec.when == When::Spike && !spike) || (spec.when == When::NotSpike && spike))
            continue;
        fields.add(spec);
    }
    tidyFormLayout(form);
    compactComboBoxes(settingsWidget);

    for (auto *box : settingsWidget->findChildren<QDoubleSpinBox *>())
        connect(box, &QDoubleSpinBox::valueChanged, this, &SensorPropertiesEditor::changed);
    for (auto *edit : settingsWidget->findChildren<QLineEdit *>()) {
        if (!qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) && !qobject_cast<QComboBox *>(edit->parentWidget()))
            connect(edit, &QLineEdit::textChanged, this, &SensorPropertiesEditor::changed);
    }
    for (auto *box : settingsWidget->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &SensorPropertiesEditor::changed);
    for (auto *box : settingsWidget->findChildren<QComboBox *>())
        connect(box, &QComboBox::currentIndexChanged, this, &SensorPropertiesEditor::changed);
}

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
    if (!brand && type == u"ir" && modeBox->currentData().toString() == u"remoteAdvanced")
        s.insert(u"channel"_s, 1);
    r.insert(u"settings"_s, s);
    for (const auto &writer : sensorWriters)
        writer(r);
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
