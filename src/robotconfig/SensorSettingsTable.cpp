/*
 * Describes the sensor editor's settings as constant data: small builders fill rows, and three
 * tables list those rows per controller family. A row names the sensor types it serves, the
 * controllers it applies to and the key its value is stored under, so a new setting is usually one
 * more line in a table. The tables are function-local statics, built on the first call and handed
 * out by reference afterwards. The readers at the end take a sensor record and tell which
 * platform, controller and type it has, which is what a table lookup needs. Row order carries
 * meaning where a manual check must come before the number it guards.
 */
#include "robotconfig/SensorSettingsTable.h"
#include "core/RobotKinds.h"

#include "devices/SensorCatalog.h"

#include <algorithm>
#include <cmath>

namespace studio::sensorsettings {

using namespace Qt::StringLiterals;

namespace {

// Leaves field alone and relies on Field::Note being the default in SettingRow. The label is kept
// as a bare pointer here and in the other builders, so it has to be a string literal or something
// else that outlives the tables.
SettingRow note(QStringList types, const char *text, When when = When::Any)
{
    SettingRow f;
    f.types = std::move(types);
    f.when = when;
    f.label = text;
    return f;
}

// The default value has to lie within minimum and maximum, in the unit the label names; decimals
// is 0 for whole-number settings.
SettingRow number(QStringList types, const char *label, const QString &key, double value, double minimum,
                  double maximum, int decimals, When when = When::Any)
{
    SettingRow f;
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

SettingRow check(QStringList types, const char *label, const QString &key, bool value, When when = When::Any)
{
    SettingRow f;
    f.types = std::move(types);
    f.when = when;
    f.field = Field::Check;
    f.label = label;
    f.key = key;
    // A check shares the numeric value member with the number rows: 1 stands for checked, 0 for
    // unchecked.
    f.value = value ? 1 : 0;
    return f;
}

// Takes no When, so these rows apply to any controller of their table. In the tables below count
// is either the length of the default list, such as 3 for an RGB triple, or 0, as for the I²C
// reply bytes.
SettingRow numberList(QStringList types, const char *label, const QString &key, QList<double> list, int count,
                      bool bytes = false)
{
    SettingRow f;
    f.types = std::move(types);
    f.field = Field::NumberList;
    f.label = label;
    f.key = key;
    f.list = std::move(list);
    f.count = count;
    f.bytes = bytes;
    return f;
}

// Builds rows whose field kind brings its own handling, so value, range and decimals stay at zero.
// For the order and range rules, such as LevelOrder, the label carries the message text instead of
// a caption.
SettingRow special(QStringList types, Field field, const char *label = "", const QString &key = {},
                   When when = When::Any)
{
    SettingRow f;
    f.types = std::move(types);
    f.when = when;
    f.field = field;
    f.label = label;
    f.key = key;
    return f;
}

// Ties a flag to the value it guards: key is the flag, other is the guarded setting. The check and
// writer rows of one setting must name the same pair and the same When, or they would stop
// matching each other.
SettingRow manual(QStringList types, Field field, const char *label, const QString &key, const QString &other,
                  When when)
{
    SettingRow f = special(std::move(types), field, label, key, when);
    f.other = other;
    return f;
}

QList<double> repeated(int count, double value)
{
    // The parentheses matter: QList<double>(5, 0) is five zeros, while braces would make a list of
    // the two elements 5 and 0.
    return QList<double>(count, value);
}

} // namespace

const QList<SettingRow> &brandTable()
{
    // Several types share the key simulationValue with different ranges, for example 0–100 for
    // sound and 0–3 for nfc, so the key alone does not tell the range. The white level starts at 1
    // while black starts at 0, which leaves a valid white above the lowest black.
    static const QList<SettingRow> table = {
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

const QList<SettingRow> &vexTable()
{
    // There is no row with empty types here, so a type other than ultrasonic matches nothing in
    // this table.
    static const QList<SettingRow> table = {
        number({u"ultrasonic"_s}, "Максимальная дальность, мм", u"maxDistanceMm"_s, 2000, 1, 2000, 0),
    };
    return table;
}

const QList<SettingRow> &legoTable()
{
    // These lists let the plain and the nxt_ type of a sensor share rows. They are read while the
    // static table below is initialised, so changing them on a later call would have no effect on
    // the rows.
    const QStringList colour{u"color"_s, u"nxt_color"_s};
    const QStringList sonar{u"ultrasonic"_s, u"nxt_ultrasonic"_s};
    const QStringList i2c{u"i2c"_s, u"nxt_i2c"_s};
    // The ultrasonic limit has two rows with separate keys, maxDistanceMm for SPIKE and
    // maxDistance in centimetres otherwise, so a stored 200 is not read in the wrong unit. The
    // last row has empty types and catches what no other row names; adding a type to a row above
    // therefore takes it away from that fallback.
    static const QList<SettingRow> table = {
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
            // number() supplies the key, default and range, and the lambda then changes just the
            // field kind. The row must stay between the check above and the writer below, which
            // share the key simulationForce.
            SettingRow f =
                number({u"touch"_s}, "Модель: усилие, 0–100", u"simulationForce"_s, 0, 0, 100, 0, When::Spike);
            // Without this the row would remain a plain Number, not tied to the manual check.
            f.field = Field::ManualNumber;
            return f;
        }(),
        manual({u"touch"_s}, Field::ManualWriter, "", u"manualSimulationForce"_s, u"simulationForce"_s, When::Spike),
        [] {
            SettingRow f = number({u"ir"_s}, "Канал маяка / пульта", u"channel"_s, 1, 1, 4, 0);
            // Keeps the range 1–4 from number() but gives the channel its own field kind, apart
            // from the ordinary number rows.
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
            // Same pattern as the touch force, for any controller of this table. The maximum is
            // 359.9 because one decimal is shown and 360 would repeat 0.
            SettingRow f = number({u"compass"_s}, "Модель: направление, °", u"simulationHeading"_s, 0, 0, 359.9, 1);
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

// Accepts JSON numbers only; a missing value, a string or a non-finite number gives the fallback.
// The clamp comes before the cast because converting a double outside the range of int is
// undefined. So 3e9 becomes 2000000000, and 7.9 is cut to 7.
int intOf(const QJsonValue &value, int fallback)
{
    return value.isDouble() && std::isfinite(value.toDouble()) ? int(std::clamp(value.toDouble(), -2e9, 2e9))
                                                               : fallback;
}

// The result is optional even with the EV3 default, so callers have to test it before use.
std::optional<Controller> sensorController(const QJsonObject &sensor)
{
    return robotController(sensor, Controller::Ev3);
}

bool isBrand(const QJsonObject &sensor)
{
    return recordPlatform(sensor) == RobotPlatform::Quelta;
}

bool isVex(const QJsonObject &sensor)
{
    return recordPlatform(sensor) == RobotPlatform::Vex;
}

// A record without a type yields an empty stored string. The platform is checked first because
// brandTable() lists its types in their stored spelling, and normalising them could miss its rows.
QString typeOf(const QJsonObject &sensor)
{
    const QString stored = sensor.value(u"type"_s).toString();
    return isBrand(sensor) ? stored : normalizeSensorType(stored);
}

} // namespace studio::sensorsettings
