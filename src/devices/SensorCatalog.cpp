/*
 * Holds the tables of sensor kinds for each platform and finds the entry or picture for a sensor
 * type. sensorKindFor takes the table that sensorCatalog picks from the robot's platform and
 * controller, searches it, and falls back through findSensorKind to customSensorKind, so a caller
 * gets a usable entry even for an unknown type. normalizeSensorType maps alternative ids to those
 * of the EV3 table, which is also the source of the NXT table and the last one searched. The
 * tables are built on first use and stay unchanged.
 */
#include "devices/SensorCatalog.h"
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"

using namespace Qt::Literals::StringLiterals;

// The resources of a static library must be registered by hand.
static void initSensorImages()
{
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // namespace studio.
    Q_INIT_RESOURCE(sensorimages);
}

namespace studio {
namespace {

// Gives the rows one fixed order of columns. The mode list arrives by value and is moved on, which
// saves a second copy.
SensorKind kind(const QString &id, const QString &title, QList<SensorMode> modes, const QString &hint,
                bool physicalSupport)
{
    return SensorKind{id, title, std::move(modes), hint, physicalSupport};
}

// This table serves more than EV3 robots: buildNxtKinds filters it and customSensorKind searches
// it. An id must be unique, because searches stop at the first match, and the ids that
// normalizeSensorType returns must stay present. A new row whose id starts with "nxt_" also
// appears in the NXT table. Only the irseeker row has physicalSupport off.
QList<SensorKind> buildEv3Kinds()
{
    return {
        kind(u"none"_s, u"Не подключён"_s, {}, u""_s, true),
        kind(u"color"_s, u"Цвет (EV3)"_s,
             {{u"reflected"_s, u"Отражённый свет"_s},
              {u"ambient"_s, u"Внешнее освещение"_s},
              {u"color"_s, u"Номер цвета"_s},
              {u"reflectedRaw"_s, u"Сырое отражение"_s},
              {u"rgbRaw"_s, u"Сырые RGB"_s}},
             u"Калибровка чёрного и белого используется для нормализации RGB и HSV."_s, true),
        kind(u"ultrasonic"_s, u"Ультразвук (EV3)"_s,
             {{u"distanceCm"_s, u"Расстояние, см"_s},
              {u"listen"_s, u"Прослушивание"_s},
              {u"distanceInches"_s, u"Расстояние, дюймы"_s},
              {u"singleCm"_s, u"Одно измерение, см"_s},
              {u"singleInches"_s, u"Одно измерение, дюймы"_s}},
             u"Расстояние определяется положением датчика и препятствий; предел измерения задаётся в сантиметрах."_s,
             true),
        kind(u"gyro"_s, u"Гироскоп (EV3)"_s,
             {{u"angle"_s, u"Только угол"_s},
              {u"rate"_s, u"Только угловая скорость"_s},
              {u"angleAndRate"_s, u"Угол и скорость"_s}},
             u"Ноль можно устанавливать при запуске; смещение задаётся в градусах."_s, true),
        kind(u"touch"_s, u"Касание (EV3)"_s, {{u"touch"_s, u"Нажатие"_s}, {u"bump"_s, u"Счётчик нажатий"_s}},
             u"Полный цикл нажатия и отпускания учитывается с подавлением дребезга."_s, true),
        kind(u"ir"_s, u"Инфракрасный (EV3)"_s,
             {{u"proximity"_s, u"Приближение"_s},
              {u"seeker"_s, u"Поиск маяка"_s},
              {u"remote"_s, u"Пульт"_s},
              {u"remoteAdvanced"_s, u"Пульт — расширенный (канал 1)"_s}},
             u"Канал маяка или пульта: от 1 до 4. Значения для модели можно задать явно."_s, true),
        kind(
            u"energy"_s, u"Измеритель энергии (EV3)"_s,
            {{u"voltageIn"_s, u"Входное напряжение, В"_s},
             {u"currentIn"_s, u"Входной ток, А"_s},
             {u"voltageOut"_s, u"Выходное напряжение, В"_s},
             {u"currentOut"_s, u"Выходной ток, А"_s},
             {u"joule"_s, u"Энергия, Дж"_s},
             {u"wattsIn"_s, u"Входная мощность, Вт"_s},
             {u"wattsOut"_s, u"Выходная мощность, Вт"_s},
             {u"all"_s, u"Все показания"_s}},
            u"Для модели задай семь показаний: Uвх, Iвх, Uвых, Iвых, Дж, Pвх, Pвых. Реальный прибор читается отдельно."_s,
            true),
        kind(
            u"i2c"_s, u"I²C — универсальный (EV3)"_s, {{u"normal"_s, u"Обычный режим"_s}, {u"9v"_s, u"Питание 9 В"_s}},
            u"Нужны адрес устройства, регистр, длина и формат ответа. В модели используются заданные значения ответа."_s,
            true),
        kind(u"nxt_color"_s, u"Цвет (NXT)"_s,
             {{u"rgb"_s, u"RGB"_s},
              {u"red"_s, u"Красный свет"_s},
              {u"green"_s, u"Зелёный свет"_s},
              {u"blue"_s, u"Синий свет"_s},
              {u"ambient"_s, u"Внешнее освещение"_s}},
             u"Выбери режим подсветки или чтения RGB. Проверка совместимости выполняется при обращении к устройству."_s,
             true),
        kind(u"nxt_light"_s, u"Освещённость (NXT)"_s,
             {{u"reflected"_s, u"Отражённый свет"_s}, {u"ambient"_s, u"Внешнее освещение"_s}},
             u"Можно задать уровни чёрного и белого для нормализации показаний."_s, true),
        kind(u"nxt_sound"_s, u"Звук (NXT)"_s, {{u"dB"_s, u"Уровень звука, dB"_s}, {u"dBA"_s, u"Уровень звука, dBA"_s}},
             u"В модели используется заданный уровень звука в процентах."_s, true),
        kind(u"nxt_touch"_s, u"Касание (NXT)"_s, {{u"touch"_s, u"Нажатие"_s}},
             u"Показание равно 1 при нажатии и 0 после отпускания."_s, true),
        kind(u"nxt_ultrasonic"_s, u"Ультразвук (NXT)"_s,
             {{u"distanceCm"_s, u"Расстояние, см"_s}, {u"distanceInches"_s, u"Расстояние, дюймы"_s}},
             u"Используется расстояние до препятствия перед датчиком."_s, true),
        kind(
            u"nxt_servo"_s, u"Сервоконтроллер NXTServo (8 каналов)"_s, {{u"positions"_s, u"Позиции, мкс"_s}},
            u"I²C-контроллер Mindsensors NXTServo; виртуальная модель регистров восьми каналов без механики нагрузки."_s,
            true),
        kind(u"nxt_i2c"_s, u"I²C — пользовательский (NXT)"_s,
             {{u"normal"_s, u"Обычный режим"_s}, {u"9v"_s, u"Питание 9 В"_s}},
             u"Настрой адрес, регистр и формат обмена по описанию подключённого устройства."_s, true),
        kind(
            u"irseeker"_s, u"ИК-сикер"_s,
            {{u"dc"_s, u"Постоянный сигнал (DC)"_s}, {u"ac"_s, u"Модулированный сигнал (AC)"_s}},
            u"Модель возвращает направление 0–9 и силу сигнала пяти приёмников. Аппаратный драйвер для реального EV3 пока не реализован."_s,
            false),
        kind(
            u"compass"_s, u"Компас HiTechnic"_s, {{u"heading"_s, u"Направление, °"_s}},
            u"Курс 0–359° с компаса HiTechnic на EV3. В модели показание следует направлению робота; его можно задать вручную."_s,
            true),
    };
}

// The ids are shared with the EV3 table but the modes are not: color has "reflection" here and
// "reflected" there. That is why the table of the robot's own platform is searched first. A type
// absent here, such as gyro, is still found in the EV3 table by the fallback.
QList<SensorKind> buildSpikeKinds()
{
    return {
        kind(u"none"_s, u"Не подключён"_s, {}, u""_s, true),
        kind(u"color"_s, u"Датчик цвета (SPIKE)"_s,
             {{u"reflection"_s, u"Отражение, %"_s}, {u"color"_s, u"Номер цвета"_s}, {u"rgbi"_s, u"RGBI"_s}},
             u"SPIKE Python: color_sensor.reflection, color_sensor.color, color_sensor.rgbi."_s, true),
        kind(u"ultrasonic"_s, u"Датчик расстояния (SPIKE)"_s, {{u"distanceMm"_s, u"Расстояние, мм"_s}},
             u"SPIKE Python: distance_sensor.distance. Вне диапазона возвращает −1."_s, true),
        kind(u"touch"_s, u"Датчик силы (SPIKE)"_s, {{u"force"_s, u"Усилие, 0–100"_s}, {u"pressed"_s, u"Нажатие"_s}},
             u"SPIKE Python: force_sensor.force и force_sensor.pressed."_s, true),
    };
}

// The titles are general ones; sensorKindFor replaces them when the record names a particular
// device.
QList<SensorKind> buildVexKinds()
{
    return {
        kind(u"none"_s, u"Не подключён"_s, {}, u""_s, true),
        kind(u"color"_s, u"Датчик цвета"_s, {{u"reflected"_s, u"Отражение, %"_s}, {u"color"_s, u"Цвет"_s}}, u""_s,
             true),
        kind(u"ultrasonic"_s, u"Датчик расстояния"_s, {{u"distanceMm"_s, u"Расстояние, мм"_s}}, u""_s, true),
        kind(u"touch"_s, u"Датчик касания"_s, {{u"touch"_s, u"Нажатие"_s}}, u""_s, true),
        kind(u"gyro"_s, u"Гироскоп"_s, {{u"angle"_s, u"Угол"_s}, {u"rate"_s, u"Угловая скорость"_s}}, u""_s, true),
        kind(u"vex_vision"_s, u"Камера"_s, {{u"objects"_s, u"Объекты"_s}}, u""_s, true),
        kind(u"vex_pneumatic"_s, u"Пневматический клапан"_s, {{u"cylinders"_s, u"Цилиндры"_s}}, u""_s, true),
    };
}

// The ids light, sonar and sound are ones that normalizeSensorType would rename, so a lookup in
// this table must use the type as given.
QList<SensorKind> buildQueltaKinds()
{
    return {
        kind(u"none"_s, u"Не подключён"_s, {}, u""_s, true),
        kind(u"light"_s, u"Датчик света"_s, {{u"reflected"_s, u"Отражённый свет"_s}},
             u"Высота и подсветка влияют на показание. Модуль Quelta — 10 мм."_s, true),
        kind(u"color"_s, u"Датчик цвета"_s, {{u"color"_s, u"Цвет"_s}, {u"rgb"_s, u"RGB"_s}},
             u"Цвет определяется поверхностью под датчиком или перед ним."_s, true),
        kind(u"line"_s, u"Модуль линии"_s, {{u"line"_s, u"Семь фотодатчиков"_s}},
             u"Расстояния между центральными датчиками 3–5: 3 см; 2–6: 5 см; 1–7: 10 см."_s, true),
        kind(u"led"_s, u"Светодиод"_s, {{u"lamp"_s, u"Цвет подсветки"_s}}, u""_s, true),
        kind(u"touch"_s, u"Датчик касания"_s, {{u"touch"_s, u"Нажатие"_s}}, u""_s, true),
        kind(u"sonar"_s, u"Ультразвуковой датчик"_s, {{u"distanceCm"_s, u"Расстояние, см"_s}}, u""_s, true),
        kind(u"laser"_s, u"Лазерный датчик"_s, {{u"distanceMm"_s, u"Расстояние, мм"_s}}, u""_s, true),
        kind(u"ir"_s, u"ИК-датчик расстояния"_s, {{u"distanceCm"_s, u"Расстояние, см"_s}}, u""_s, true),
        kind(u"eye"_s, u"Умный глаз"_s, {{u"code"_s, u"Код и расстояние"_s}}, u""_s, true),
        kind(u"gyro"_s, u"Гироскоп"_s, {{u"angle"_s, u"Угол"_s}},
             u"API Quelta возвращает угол в десятых долях градуса."_s, true),
        kind(u"sound"_s, u"Звуковой модуль"_s, {{u"level"_s, u"Громкость"_s}}, u""_s, true),
        kind(u"nfc"_s, u"NFC-модуль"_s, {{u"tag"_s, u"Метка"_s}}, u""_s, true),
        kind(u"rf"_s, u"Радиомодуль"_s, {{u"value"_s, u"Данные"_s}}, u""_s, true),
        kind(u"iot"_s, u"IoT-модуль"_s, {{u"value"_s, u"Данные"_s}}, u""_s, true),
        kind(u"ai_camera"_s, u"ИИ-камера"_s,
             {{u"road"_s, u"Дорога"_s},
              {u"face"_s, u"Лицо"_s},
              {u"apriltag"_s, u"AprilTag"_s},
              {u"qrcode"_s, u"QR-код"_s},
              {u"detector"_s, u"Объекты"_s},
              {u"color"_s, u"Цвет"_s},
              {u"gesture"_s, u"Жест"_s},
              {u"human"_s, u"Человек"_s},
              {u"classifier"_s, u"Классификация"_s},
              {u"image"_s, u"Изображение"_s}},
             u""_s, true),
    };
}

// Takes the NXT rows out of the EV3 table in the same order, so their texts and modes are kept in
// one place. irseeker and compass lack the "nxt_" prefix and have to be named here, as does the
// empty choice "none".
QList<SensorKind> buildNxtKinds()
{
    QList<SensorKind> out;
    for (const SensorKind &k : ev3SensorKinds()) {
        if (k.id == u"none" || k.id.startsWith(u"nxt_") || k.id == u"irseeker" || k.id == u"compass")
            out.append(k);
    }
    return out;
}

// Built once and handed out as (implicitly shared) copies.
QList<SensorKind> spikeKinds()
{
    // A local static is initialised at the first call, and C++ makes that initialisation safe when
    // several threads arrive together.
    static const QList<SensorKind> kinds = buildSpikeKinds();
    return kinds;
}

QList<SensorKind> vexKinds()
{
    static const QList<SensorKind> kinds = buildVexKinds();
    return kinds;
}

QList<SensorKind> queltaKinds()
{
    static const QList<SensorKind> kinds = buildQueltaKinds();
    return kinds;
}

QList<SensorKind> nxtKinds()
{
    // Building this table builds the EV3 one first. The dependency must stay one-way: an EV3 table
    // that asked for the NXT one would enter its own initialisation again.
    static const QList<SensorKind> kinds = buildNxtKinds();
    return kinds;
}

// A missing key or a value that is not a string gives an empty text.
QString textKey(const QJsonObject &o, QLatin1String key)
{
    return o.value(key).toString();
}

} // namespace

// Hands out a reference to the static table itself, which stays valid for later use; the other
// tables are returned by value.
const QList<SensorKind> &ev3SensorKinds()
{
    static const QList<SensorKind> kinds = buildEv3Kinds();
    return kinds;
}

// The order of the tests decides when platform and controller point to different tables. A Quelta
// platform wins over any controller, a SPIKE controller is tested before the VEX platform, and the
// NXT controller comes last. Whatever matches none of these gets the EV3 table.
QList<SensorKind> sensorCatalog(const QJsonObject &context)
{
    const QString platform = textKey(context, "platform"_L1);
    const QString controller = textKey(context, "controller"_L1);
    if (robotPlatformOf(platform) == RobotPlatform::Quelta)
        return queltaKinds();
    if (controllerOf(controller) == Controller::Spike)
        return spikeKinds();
    if (robotPlatformOf(platform) == RobotPlatform::Vex)
        return vexKinds();
    if (controllerOf(controller) == Controller::Nxt)
        return nxtKinds();
    return ev3SensorKinds();
}

// Comparison is exact, including case, and an unknown type comes back unchanged. No result is
// itself an alternative id, so a second pass changes nothing: "sonar" gives "ultrasonic", which
// stays. The lookups depend on this, since a type may be normalised more than once on its way.
QString normalizeSensorType(const QString &type)
{
    if (type.isEmpty())
        return u"none"_s;
    if (type == u"sonar")
        return u"ultrasonic"_s;
    if (type == u"light")
        return u"nxt_light"_s;
    if (type == u"sound")
        return u"nxt_sound"_s;
    if (type == u"nxt_sonar")
        return u"nxt_ultrasonic"_s;
    if (type == u"seeker" || type == u"ir_seeker" || type == u"nxt_irseeker")
        return u"irseeker"_s;
    if (type == u"nxt_compass")
        return u"compass"_s;
    return type;
}

// Searches the EV3 table only. "nxt_sonar" finds the nxt_ultrasonic row, while an unknown "foo"
// gets a new entry with "foo" as both id and title, no modes and physicalSupport off.
SensorKind customSensorKind(const QString &type)
{
    const QString id = normalizeSensorType(type);
    for (const SensorKind &k : ev3SensorKinds()) {
        if (k.id == id)
            return k;
    }
    return SensorKind{id, id, {}, u"Пользовательский тип: параметры сохраняются без изменений."_s, false};
}

// The platform decides what an id means: "sonar" is the Quelta row on a Quelta robot and the EV3
// ultrasonic row elsewhere. A Quelta type that its own table lacks, such as "ultrasonic", still
// goes on to the EV3 table.
SensorKind findSensorKind(const QString &type, const QString &platform)
{
    if (robotPlatformOf(platform) == RobotPlatform::Quelta) {
        for (const SensorKind &k : queltaKinds()) {
            if (k.id == type)
                return k;
        }
    }
    return customSensorKind(type);
}

SensorKind sensorKindFor(const QString &type, const QJsonObject &context)
{
    const QString platform = textKey(context, "platform"_L1);
    // Quelta ids such as "light" or "sonar" must not be turned into EV3 ids.
    const QString key = robotPlatformOf(platform) == RobotPlatform::Quelta ? type : normalizeSensorType(type);
    const QList<SensorKind> catalog = sensorCatalog(context);
    for (const SensorKind &k : catalog) {
        if (k.id != key)
            continue;
        // A copy, so that the new title below stays with this result and does not reach the shared
        // table.
        SensorKind found = k;
        // The device changes the title alone; id, modes and hint remain those of the general row.
        // Without a text title in the hardware entry, the general title stays too.
        if (robotPlatformOf(platform) == RobotPlatform::Vex && context.contains("vexDevice"_L1)) {
            const QJsonObject entry = vexHardwareById(vexDeviceType(context));
            const QJsonValue title = entry.value("title"_L1);
            if (title.isString())
                found.title = title.toString();
        }
        return found;
    }
    // The original type is passed on, not the key, and is normalised again where needed. An empty
    // type on a Quelta robot matches no row above and becomes "none" here.
    return findSensorKind(type, platform);
}

void registerSensorImages()
{
    // The comma expression runs the registration and then yields true as the initial value. As the
    // variable is a local static, this happens on the first call only, and callers may repeat the
    // call at will.
    static const bool registered = (initSensorImages(), true);
    // Nothing reads the variable, so this keeps the compiler from warning about it.
    Q_UNUSED(registered);
}

QString sensorImagePath(const QString &type, const QString &direction)
{
    // The registration comes before any path is returned, so a caller can open the picture without
    // preparing anything.
    registerSensorImages();
    // No platform is known here, so alternative ids are mapped for all robots: "light" leads to
    // the nxt_light picture and "sonar" to the ultrasonic one.
    const QString t = normalizeSensorType(type);
    // mid(4) cuts off "nxt_", so "nxt_light" gives ":/images/nxt_sensor_light.png". The types are
    // listed one by one because other "nxt_" ids, such as nxt_servo, get no path.
    if (t == u"nxt_color" || t == u"nxt_light" || t == u"nxt_sound" || t == u"nxt_touch" || t == u"nxt_ultrasonic")
        return u":/images/nxt_sensor_"_s + t.mid(4) + u".png"_s;
    // Any direction other than exactly "forward", the empty text included, selects the downward
    // picture.
    if (t == u"color")
        return direction == u"forward" ? u":/images/sensor_color_forward.png"_s : u":/images/sensor_color_down.png"_s;
    if (t == u"ultrasonic")
        return u":/images/sensor_ultrasonic.png"_s;
    // These ids are part of the file name, so renaming one means renaming its picture too.
    if (t == u"gyro" || t == u"touch" || t == u"ir" || t == u"irseeker" || t == u"compass")
        return u":/images/sensor_"_s + t + u".png"_s;
    // A null string stands for a type without a picture, for example "none" or "energy"; callers
    // have to allow for it.
    return QString();
}

} // namespace studio
