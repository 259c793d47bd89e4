/*
 * Compares the sensor catalogue's answers with fixed tables: which sensor kinds a robot context
 * offers, how type and mode aliases are resolved, which title, hint and picture belong to a kind,
 * and how requested modes are written into a robot description. Many checks come in pairs, where a
 * data function fills the rows and its partner runs once for each. Small helpers build the context
 * object and search the returned lists. The VEX hardware catalogue is shared state: it is replaced
 * from the test data before the first test and reset after the last, so the VEX titles depend on
 * that order.
 */
#include "devices/SensorCatalog.h"
#include "devices/SensorModes.h"

#include "core/PlatformCatalog.h"

#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// A null argument leaves its key out, while an empty but non-null text would still be stored.
// ctx(QString(), u"NXT"_s) therefore gives an object with controller alone, which is how the rows
// describe a robot that names no platform.
QJsonObject ctx(const QString &platform, const QString &controller)
{
    QJsonObject o;
    if (!platform.isNull())
        o.insert("platform"_L1, platform);
    if (!controller.isNull())
        o.insert("controller"_L1, controller);
    return o;
}

// Keeps the order of the list, so a comparison with the result checks the order of the kinds as
// well as their presence.
QStringList ids(const QList<SensorKind> &kinds)
{
    QStringList out;
    for (const SensorKind &k : kinds)
        out.append(k.id);
    return out;
}

// Returns a copy of the first kind with this id, so the result stays valid after a temporary list
// is gone. An unknown id gives a default-built SensorKind without modes, and callers then index
// those with at(): a renamed kind can show up there as an index out of range, not as a failed
// comparison.
SensorKind byId(const QList<SensorKind> &kinds, const QString &id)
{
    for (const SensorKind &k : kinds) {
        if (k.id == id)
            return k;
    }
    return {};
}

} // namespace

class TestSensorCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Must run before the VEX rows, whose device titles are looked up in the catalogue loaded
    // here. The path is joined from the macro and the literal at compile time.
    void initTestCase() { resetVexHardwareCatalogForTests(QStringLiteral(KV_TEST_DATA_DIR "/vex-catalog.js")); }
    void cleanupTestCase() { resetVexHardwareCatalogForTests(); }

    void vexTitles_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("title");
        auto vex = [](const QString &controller, const QString &type, const QJsonValue &device) {
            QJsonObject o{{u"platform"_s, u"vex"_s}, {u"controller"_s, controller}, {u"type"_s, type}};
            // An undefined device means that the key is absent, whereas QJsonValue::Null is stored
            // as a JSON null. The touch row and the row without a device key need this difference.
            if (!device.isUndefined())
                o.insert("vexDevice"_L1, device);
            return o;
        };
        QTest::newRow("optical") << vex(u"IQ2"_s, u"color"_s, u"optical"_s) << u"Оптический датчик"_s;
        QTest::newRow("sonar on IQ1") << vex(u"IQ1"_s, u"sonar"_s, u"sonar"_s) << u"Сонар"_s;
        QTest::newRow("empty device maps the type") << vex(u"IQ1"_s, u"color"_s, u""_s) << u"Датчик цвета (1-е пок.)"_s;
        QTest::newRow("empty device IQ2 ultrasonic") << vex(u"IQ2"_s, u"ultrasonic"_s, u""_s) << u"Датчик дистанции"_s;
        QTest::newRow("touch maps to bumper") << vex(u"IQ2"_s, u"touch"_s, QJsonValue::Null) << u"Бампер"_s;
        QTest::newRow("no device key") << vex(u"IQ2"_s, u"color"_s, QJsonValue(QJsonValue::Undefined))
                                       << u"Датчик цвета"_s;
        // These three gyro rows differ in the device id alone and must end at the same title, that
        // of the gyro kind: a device that supplies no usable title text does not blank or replace
        // it.
        QTest::newRow("unknown device") << vex(u"IQ2"_s, u"gyro"_s, u"nothing"_s) << u"Гироскоп"_s;
        QTest::newRow("entry without title") << vex(u"IQ2"_s, u"gyro"_s, u"gyro"_s) << u"Гироскоп"_s;
        QTest::newRow("non-text title") << vex(u"IQ2"_s, u"gyro"_s, u"numbered"_s) << u"Гироскоп"_s;
        // No platform or controller here, so vexDevice must be ignored: the title is that of the
        // EV3 colour kind and not Оптический датчик.
        QJsonObject ev3{{u"type"_s, u"color"_s}, {u"vexDevice"_s, u"optical"_s}};
        QTest::newRow("not a vex robot") << ev3 << u"Цвет (EV3)"_s;
    }
    void vexTitles()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, title);
        QCOMPARE(sensorKindFor(sensor.value("type"_L1).toString(), sensor).title, title);
    }

    void catalogPerContext_data()
    {
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<QStringList>("expected");
        const QStringList ev3{"none",           "color",     "ultrasonic", "gyro",      "touch",     "ir",
                              "energy",         "i2c",       "nxt_color",  "nxt_light", "nxt_sound", "nxt_touch",
                              "nxt_ultrasonic", "nxt_servo", "nxt_i2c",    "irseeker",  "compass"};
        const QStringList quelta{"none", "light", "color", "line",  "led", "touch", "sonar", "laser",
                                 "ir",   "eye",   "gyro",  "sound", "nfc", "rf",    "iot",   "ai_camera"};
        QTest::newRow("empty") << QJsonObject() << ev3;
        QTest::newRow("ev3") << ctx(u"ev3"_s, u"EV3"_s) << ev3;
        QTest::newRow("arduino") << ctx(u"arduino"_s, u"UNO"_s) << ev3;
        // The NXT list is none followed by the last nine EV3 entries in the same order, so a plain
        // touch is missing from it; kindFor_data relies on that.
        QTest::newRow("nxt") << ctx(QString(), u"NXT"_s)
                             << QStringList{"none",           "nxt_color", "nxt_light", "nxt_sound", "nxt_touch",
                                            "nxt_ultrasonic", "nxt_servo", "nxt_i2c",   "irseeker",  "compass"};
        QTest::newRow("spike") << ctx(QString(), u"SPIKE"_s) << QStringList{"none", "color", "ultrasonic", "touch"};
        QTest::newRow("vex") << ctx(u"vex"_s, u"IQ2"_s) << QStringList{"none", "color",      "ultrasonic",   "touch",
                                                                       "gyro", "vex_vision", "vex_pneumatic"};
        // Platform and controller disagree here and in the Quelta row with SPIKE below; the
        // platform decides.
        QTest::newRow("vex wins over NXT")
            << ctx(u"vex"_s, u"NXT"_s)
            << QStringList{"none", "color", "ultrasonic", "touch", "gyro", "vex_vision", "vex_pneumatic"};
        QTest::newRow("quelta") << ctx(u"quelta"_s, u"T3"_s) << quelta;
        QTest::newRow("quelta beats SPIKE") << ctx(u"quelta"_s, u"SPIKE"_s) << quelta;
        QTest::newRow("case-sensitive") << ctx(u"Quelta"_s, u"spike"_s) << ev3;
    }
    void catalogPerContext()
    {
        QFETCH(QJsonObject, context);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(sensorCatalog(context)), expected);
    }

    void ev3ListShape()
    {
        const QList<SensorKind> &kinds = ev3SensorKinds();
        // The addresses are compared, not the contents: both calls must hand out the same list
        // object, so references taken at different times agree.
        QCOMPARE(&kinds, &ev3SensorKinds());
        QCOMPARE(kinds.size(), 17);
        for (const SensorKind &k : kinds) {
            if (k.id == u"none") {
                QVERIFY(k.modes.isEmpty());
                QVERIFY(k.hint.isEmpty());
            } else {
                QVERIFY2(!k.modes.isEmpty(), qPrintable(k.id));
                QVERIFY2(!k.hint.isEmpty(), qPrintable(k.id));
            }
            // Compares two booleans, so it fails both when irseeker claims hardware support and
            // when another kind lacks it.
            QCOMPARE(k.physicalSupport, k.id != u"irseeker");
        }
        // Positions in a mode list matter, because normalizeSensorMode accepts a number as an
        // index. Moving singleInches away from index 4 would change what a mode given as 4 means.
        QCOMPARE(byId(kinds, u"energy"_s).modes.size(), 8);
        QCOMPARE(byId(kinds, u"i2c"_s).modes.at(1).id, u"9v"_s);
        QCOMPARE(byId(kinds, u"ultrasonic"_s).modes.at(4).id, u"singleInches"_s);
    }

    void quletaAndOthersShape()
    {
        const QList<SensorKind> quelta = sensorCatalog(ctx(u"quelta"_s, QString()));
        for (const SensorKind &k : quelta) {
            QVERIFY(k.physicalSupport);
            // ai_camera is the one Quelta kind allowed more than two modes. Its ten modes run from
            // index 0, road, to index 9, which normalizeMode_data expects to be image.
            if (k.id == u"ai_camera") {
                QCOMPARE(k.modes.size(), 10);
                QCOMPARE(k.modes.first().id, u"road"_s);
                QCOMPARE(k.modes.last().title, u"Изображение"_s);
            } else {
                QVERIFY(k.modes.size() <= 2);
            }
        }
        QCOMPARE(byId(quelta, u"gyro"_s).hint, u"API Quelta возвращает угол в десятых долях градуса."_s);
        const SensorKind spikeTouch = byId(sensorCatalog(ctx(QString(), u"SPIKE"_s)), u"touch"_s);
        QCOMPARE(spikeTouch.title, u"Датчик силы (SPIKE)"_s);
        QCOMPARE(spikeTouch.modes.at(1).id, u"pressed"_s);
        for (const SensorKind &k : sensorCatalog(ctx(u"vex"_s, u"IQ1"_s)))
            QVERIFY(k.hint.isEmpty());
    }

    // Typographic characters must survive encoding: check their code points.
    void typography_data()
    {
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode"); // −1: the hint, −2: the title
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("text");
        // The needle is made from a numeric code point, so it does not depend on how the source
        // text was decoded. Here it is U+2212, the real minus sign, which is easily mistaken for a
        // hyphen in the hint.
        QTest::newRow("minus") << ctx(QString(), u"SPIKE"_s) << u"ultrasonic"_s << -1 << QString(QChar(0x2212))
                               << u"SPIKE Python: distance_sensor.distance. Вне диапазона возвращает −1."_s;
        QTest::newRow("en dash 0–100") << ctx(QString(), u"SPIKE"_s) << u"touch"_s << 0 << QString(QChar(0x2013))
                                       << u"Усилие, 0–100"_s;
        QTest::newRow("em dash mode") << QJsonObject() << u"ir"_s << 3 << QString(QChar(0x2014))
                                      << u"Пульт — расширенный (канал 1)"_s;
        QTest::newRow("I²C title") << QJsonObject() << u"i2c"_s << -2
                                   << QString(QChar(0x00B2)) + u"C "_s + QChar(0x2014)
                                   << u"I²C — универсальный (EV3)"_s;
        QTest::newRow("nxt I²C title") << QJsonObject() << u"nxt_i2c"_s << -2 << QString(QChar(0x2014))
                                       << u"I²C — пользовательский (NXT)"_s;
        QTest::newRow("degree") << QJsonObject() << u"compass"_s << 0 << QString(QChar(0x00B0)) << u"Направление, °"_s;
        QTest::newRow("0–359°")
            << QJsonObject() << u"compass"_s << -1 << u"0"_s + QChar(0x2013) + u"359"_s + QChar(0x00B0)
            << u"Курс 0–359° с компаса HiTechnic на EV3. В модели показание следует направлению робота; его можно задать вручную."_s;
        QTest::newRow("0–9")
            << QJsonObject() << u"irseeker"_s << -1 << u"0"_s + QChar(0x2013) + u"9 "_s
            << u"Модель возвращает направление 0–9 и силу сигнала пяти приёмников. Аппаратный драйвер для реального EV3 пока не реализован."_s;
        QTest::newRow("quelta em dash") << ctx(u"quelta"_s, QString()) << u"light"_s << -1 << QString(QChar(0x2014))
                                        << u"Высота и подсветка влияют на показание. Модуль Quelta — 10 мм."_s;
        QTest::newRow("quelta en dashes")
            << ctx(u"quelta"_s, QString()) << u"line"_s << -1 << u"3"_s + QChar(0x2013) + u"5"_s
            << u"Расстояния между центральными датчиками 3–5: 3 см; 2–6: 5 см; 1–7: 10 см."_s;
    }
    void typography()
    {
        QFETCH(QJsonObject, context);
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QString, needle);
        QFETCH(QString, text);
        const SensorKind k = byId(sensorCatalog(context), kind);
        // Negative numbers choose a text of the kind itself, others an index into its modes, so
        // compass with 0 reads the title of its first mode. The row's index must exist, as at()
        // does not accept one outside the list.
        const QString actual = mode == -1 ? k.hint : mode == -2 ? k.title : k.modes.at(mode).title;
        QCOMPARE(actual, text);
        // Looks redundant after the comparison but is not: if the test and the catalogue were
        // decoded wrongly in the same way, their texts would still be equal, while the needle's
        // code points would be missing.
        QVERIFY(actual.contains(needle));
    }

    void normalizeType_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("result");
        QTest::newRow("sonar") << u"sonar"_s << u"ultrasonic"_s;
        QTest::newRow("light") << u"light"_s << u"nxt_light"_s;
        QTest::newRow("sound") << u"sound"_s << u"nxt_sound"_s;
        QTest::newRow("nxt_sonar") << u"nxt_sonar"_s << u"nxt_ultrasonic"_s;
        QTest::newRow("seeker") << u"seeker"_s << u"irseeker"_s;
        QTest::newRow("ir_seeker") << u"ir_seeker"_s << u"irseeker"_s;
        QTest::newRow("nxt_irseeker") << u"nxt_irseeker"_s << u"irseeker"_s;
        QTest::newRow("nxt_compass") << u"nxt_compass"_s << u"compass"_s;
        QTest::newRow("empty") << QString() << u"none"_s;
        // Aliases match by exact case, and a text that is no alias comes back unchanged, not
        // replaced by none.
        QTest::newRow("other") << u"Sonar"_s << u"Sonar"_s;
    }
    void normalizeType()
    {
        QFETCH(QString, given);
        QFETCH(QString, result);
        QCOMPARE(normalizeSensorType(given), result);
    }

    void kindFor_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        // A type missing from the context's own list is searched for in the EV3 list next. The NXT
        // list has no touch, so the EV3 title appears; gyro on SPIKE and nxt_color on Quelta go
        // the same way.
        QTest::newRow("touch on NXT falls back to EV3")
            << u"touch"_s << ctx(QString(), u"NXT"_s) << u"touch"_s << u"Касание (EV3)"_s;
        QTest::newRow("sonar on Quelta") << u"sonar"_s << ctx(u"quelta"_s, u"T2"_s) << u"sonar"_s
                                         << u"Ультразвуковой датчик"_s;
        QTest::newRow("light on Quelta") << u"light"_s << ctx(u"quelta"_s, u"T2"_s) << u"light"_s << u"Датчик света"_s;
        // The same sonar stays sonar on Quelta but becomes ultrasonic here, because the Quelta
        // list is searched with the name as given.
        QTest::newRow("sonar on EV3") << u"sonar"_s << QJsonObject() << u"ultrasonic"_s << u"Ультразвук (EV3)"_s;
        QTest::newRow("gyro on SPIKE") << u"gyro"_s << ctx(QString(), u"SPIKE"_s) << u"gyro"_s << u"Гироскоп (EV3)"_s;
        QTest::newRow("color on SPIKE") << u"color"_s << ctx(QString(), u"SPIKE"_s) << u"color"_s
                                        << u"Датчик цвета (SPIKE)"_s;
        QTest::newRow("empty on EV3") << QString() << QJsonObject() << u"none"_s << u"Не подключён"_s;
        QTest::newRow("empty on Quelta") << QString() << ctx(u"quelta"_s, QString()) << u"none"_s << u"Не подключён"_s;
        QTest::newRow("empty on VEX") << QString() << ctx(u"vex"_s, u"IQ2"_s) << u"none"_s << u"Не подключён"_s;
        QTest::newRow("nxt_color on Quelta via EV3")
            << u"nxt_color"_s << ctx(u"quelta"_s, QString()) << u"nxt_color"_s << u"Цвет (NXT)"_s;
        QTest::newRow("vex without device") << u"color"_s << ctx(u"vex"_s, u"IQ2"_s) << u"color"_s << u"Датчик цвета"_s;
        QTest::newRow("custom") << u"foo"_s << QJsonObject() << u"foo"_s << u"foo"_s;
    }
    void kindFor()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, context);
        QFETCH(QString, id);
        QFETCH(QString, title);
        const SensorKind k = sensorKindFor(type, context);
        // The id alone would not show which list answered, since ids such as color and gyro occur
        // in several; the title settles it.
        QCOMPARE(k.id, id);
        QCOMPARE(k.title, title);
    }

    void customKind()
    {
        const SensorKind k = customSensorKind(u"foo"_s);
        QCOMPARE(k.id, u"foo"_s);
        QCOMPARE(k.title, u"foo"_s);
        QVERIFY(k.modes.isEmpty());
        QCOMPARE(k.hint, u"Пользовательский тип: параметры сохраняются без изменений."_s);
        QVERIFY(!k.physicalSupport);
        // A known name does not produce a custom kind: the alias is resolved and the catalogue's
        // entry comes back, as the two modes of irseeker confirm on the next line.
        QCOMPARE(customSensorKind(u"sonar"_s).id, u"ultrasonic"_s);
        QVERIFY(customSensorKind(u"irseeker"_s).modes.size() == 2);
        // Quelta lookup does not normalise: "sonar" is the Quelta kind.
        QCOMPARE(findSensorKind(u"sonar"_s, u"quelta"_s).title, u"Ультразвуковой датчик"_s);
        QCOMPARE(findSensorKind(u"sonar"_s, u"ev3"_s).id, u"ultrasonic"_s);
        QCOMPARE(findSensorKind(u"rf"_s, u"ev3"_s).hint,
                 u"Пользовательский тип: параметры сохраняются без изменений."_s);
    }

    void imagePath_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("path");
        QTest::newRow("light") << u"light"_s << QString() << u":/images/nxt_sensor_light.png"_s;
        QTest::newRow("nxt_ultrasonic") << u"nxt_ultrasonic"_s << QString() << u":/images/nxt_sensor_ultrasonic.png"_s;
        QTest::newRow("color forward") << u"color"_s << u"forward"_s << u":/images/sensor_color_forward.png"_s;
        QTest::newRow("color empty") << u"color"_s << QString() << u":/images/sensor_color_down.png"_s;
        // The forward picture needs the exact text forward; an empty direction or another case
        // falls back to down.
        QTest::newRow("color Forward") << u"color"_s << u"Forward"_s << u":/images/sensor_color_down.png"_s;
        QTest::newRow("sonar") << u"sonar"_s << QString() << u":/images/sensor_ultrasonic.png"_s;
        QTest::newRow("seeker") << u"seeker"_s << QString() << u":/images/sensor_irseeker.png"_s;
        QTest::newRow("gyro") << u"gyro"_s << QString() << u":/images/sensor_gyro.png"_s;
        // A known kind may have no picture. Callers get an empty path for it, the same as for none
        // and for laser, which is not in the EV3 list.
        QTest::newRow("energy") << u"energy"_s << QString() << QString();
        QTest::newRow("none") << QString() << QString() << QString();
        QTest::newRow("nxt_servo") << u"nxt_servo"_s << QString() << QString();
        QTest::newRow("custom") << u"laser"_s << QString() << QString();
    }
    void imagePath()
    {
        QFETCH(QString, type);
        QFETCH(QString, direction);
        QFETCH(QString, path);
        // QString compares null and empty as equal, so the rows without a picture accept either.
        QCOMPARE(sensorImagePath(type, direction), path);
    }

    // All thirteen pictures are compiled in and decode.
    void imagesPresent()
    {
        const QStringList types{"color",   "ultrasonic", "gyro",      "touch",     "ir",        "irseeker",
                                "compass", "nxt_color",  "nxt_light", "nxt_sound", "nxt_touch", "nxt_ultrasonic"};
        // The set merges equal paths. Twelve types facing down plus colour facing forward reach 13
        // only if no two share a picture, so a doubled mapping fails here before decoding starts.
        QSet<QString> paths;
        for (const QString &t : types)
            paths.insert(sensorImagePath(t, u"down"_s));
        paths.insert(sensorImagePath(u"color"_s, u"forward"_s));
        QCOMPARE(paths.size(), 13);
        for (const QString &p : paths)
            QVERIFY2(!QImage(p).isNull(), qPrintable(p));
    }

    void normalizeMode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("mode");
        QTest::addColumn<QJsonObject>("context");
        QTest::addColumn<QString>("result");
        const QJsonObject ev3 = ctx(u"ev3"_s, u"EV3"_s);
        const QJsonObject nxt = ctx(QString(), u"NXT"_s);
        const QJsonObject spike = ctx(QString(), u"SPIKE"_s);
        const QJsonObject quelta = ctx(u"quelta"_s, u"T2"_s);
        const QJsonObject vex = ctx(u"vex"_s, u"IQ2"_s);
        QTest::newRow("ev3 cm") << u"ultrasonic"_s << QJsonValue(u"cm"_s) << ev3 << u"distanceCm"_s;
        QTest::newRow("ev3 inches") << u"ultrasonic"_s << QJsonValue(u"inches"_s) << ev3 << u"distanceInches"_s;
        QTest::newRow("ev3 inch") << u"ultrasonic"_s << QJsonValue(u"inch"_s) << ev3 << u"distanceInches"_s;
        // A number is a position in the mode list: 4 gives singleInches, the id that ev3ListShape
        // finds there. 5, -1 and 1.5 name no entry and fall back to distanceCm; a fraction is not
        // rounded to a neighbouring position.
        QTest::newRow("ev3 position 4") << u"ultrasonic"_s << QJsonValue(4) << ev3 << u"singleInches"_s;
        QTest::newRow("ev3 position 5") << u"ultrasonic"_s << QJsonValue(5) << ev3 << u"distanceCm"_s;
        QTest::newRow("ev3 position -1") << u"ultrasonic"_s << QJsonValue(-1) << ev3 << u"distanceCm"_s;
        QTest::newRow("ev3 position 1.5") << u"ultrasonic"_s << QJsonValue(1.5) << ev3 << u"distanceCm"_s;
        QTest::newRow("ev3 gyro combined") << u"gyro"_s << QJsonValue(u"combined"_s) << ev3 << u"angleAndRate"_s;
        QTest::newRow("ev3 gyro angleRate") << u"gyro"_s << QJsonValue(u"angleRate"_s) << ev3 << u"angleAndRate"_s;
        QTest::newRow("ev3 sonar alias") << u"sonar"_s << QJsonValue(u"distCm"_s) << ev3 << u"distanceCm"_s;
        QTest::newRow("ev3 valid id") << u"color"_s << QJsonValue(u"rgbRaw"_s) << ev3 << u"rgbRaw"_s;
        QTest::newRow("ev3 9v") << u"i2c"_s << QJsonValue(u"9v"_s) << ev3 << u"9v"_s;
        QTest::newRow("nxt distance") << u"nxt_ultrasonic"_s << QJsonValue(u"distance"_s) << nxt << u"distanceCm"_s;
        QTest::newRow("nxt gyro from EV3 list") << u"gyro"_s << QJsonValue(u"rate"_s) << nxt << u"rate"_s;
        QTest::newRow("spike rgb") << u"color"_s << QJsonValue(u"rgb"_s) << spike << u"rgbi"_s;
        // rgbRaw is a valid id on EV3 but an alias on SPIKE, so the result depends on the context
        // as well as the text.
        QTest::newRow("spike rgbRaw") << u"color"_s << QJsonValue(u"rgbRaw"_s) << spike << u"rgbi"_s;
        QTest::newRow("spike reflected") << u"color"_s << QJsonValue(u"reflected"_s) << spike << u"reflection"_s;
        QTest::newRow("spike touch") << u"touch"_s << QJsonValue(u"touch"_s) << spike << u"pressed"_s;
        QTest::newRow("spike distanceCm") << u"ultrasonic"_s << QJsonValue(u"distanceCm"_s) << spike << u"distanceMm"_s;
        QTest::newRow("spike cm") << u"ultrasonic"_s << QJsonValue(u"cm"_s) << spike << u"distanceMm"_s;
        QTest::newRow("spike position 2") << u"color"_s << QJsonValue(2) << spike << u"rgbi"_s;
        QTest::newRow("spike gyro via EV3") << u"gyro"_s << QJsonValue(u"angleAndRate"_s) << spike << u"angleAndRate"_s;
        QTest::newRow("quelta sonar distance") << u"sonar"_s << QJsonValue(u"distance"_s) << quelta << u"distanceCm"_s;
        QTest::newRow("quelta led") << u"led"_s << QJsonValue(u"whatever"_s) << quelta << u"lamp"_s;
        QTest::newRow("quelta camera 9") << u"ai_camera"_s << QJsonValue(9) << quelta << u"image"_s;
        QTest::newRow("vex gyro rate") << u"gyro"_s << QJsonValue(u"rate"_s) << vex << u"rate"_s;
        QTest::newRow("vex color rgb") << u"color"_s << QJsonValue(u"rgb"_s) << vex << u"reflected"_s;
        // none has no modes, so even position 0 yields an empty text. The custom type foo behaves
        // alike, and the mode given for it is dropped.
        QTest::newRow("none ev3") << u"none"_s << QJsonValue(0) << ev3 << QString();
        QTest::newRow("none quelta") << u"none"_s << QJsonValue(0) << quelta << QString();
        QTest::newRow("custom spike") << u"foo"_s << QJsonValue(u"x"_s) << spike << QString();
        QTest::newRow("custom ev3") << u"foo"_s << QJsonValue(u"x"_s) << ev3 << QString();
        // Neither a boolean nor an object is a name or a position, so both give the kind's
        // fallback.
        QTest::newRow("true") << u"color"_s << QJsonValue(true) << ev3 << u"reflected"_s;
        QTest::newRow("object") << u"touch"_s << QJsonValue(QJsonObject{{u"a"_s, 1}}) << spike << u"force"_s;
    }
    void normalizeMode()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, mode);
        QFETCH(QJsonObject, context);
        QFETCH(QString, result);
        QCOMPARE(normalizeSensorMode(type, mode, context), result);
    }

    void ev3ModeWithoutContext()
    {
        QCOMPARE(normalizeEv3SensorMode(u"nxt_sonar"_s, u"inches"_s), u"distanceInches"_s);
        QCOMPARE(normalizeEv3SensorMode(u"gyro"_s, 2), u"angleAndRate"_s);
        QCOMPARE(normalizeEv3SensorMode(u"energy"_s, u"cm"_s), u"voltageIn"_s);
        QCOMPARE(normalizeEv3SensorMode(QString(), u"cm"_s), QString());
    }

    void initialModes()
    {
        // Three cases in one list: a sensor with a mode, one without, and an element that is not
        // an object.
        const QJsonObject robot{
            {u"platform"_s, u"ev3"_s},
            {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}, {u"type"_s, u"color"_s}, {u"mode"_s, u"reflected"_s}},
                                      QJsonObject{{u"port"_s, 2}, {u"type"_s, u"ultrasonic"_s}}, u"junk"_s}},
        };
        // The keys are port numbers as text, so "1" addresses the sensor whose port is 1 and not
        // array element 1. The change is therefore seen at index 0.
        QJsonObject out = applyInitialSensorModes(robot, QJsonObject{{u"1"_s, u"rgbRaw"_s}});
        QCOMPARE(out.value("sensors"_L1)[0].toObject().value("mode"_L1).toString(), u"rgbRaw"_s);
        // The non-object element becomes an empty object.
        QCOMPARE(out.value("sensors"_L1)[2].toObject(), QJsonObject());

        // rgb is no mode id of the EV3 colour kind, so the request is dropped and the sensor keeps
        // the mode it had.
        out = applyInitialSensorModes(robot, QJsonObject{{u"1"_s, u"rgb"_s}, {u"2"_s, u"cm"_s}});
        QCOMPARE(out.value("sensors"_L1)[0].toObject().value("mode"_L1).toString(), u"reflected"_s);
        // Aliases are not applied: "cm" is not itself a mode id.
        QVERIFY(!out.value("sensors"_L1)[1].toObject().contains("mode"_L1));

        QCOMPARE(applyInitialSensorModes(robot, QJsonObject()), robot);
        const QJsonObject bare{{u"platform"_s, u"ev3"_s}};
        out = applyInitialSensorModes(bare, QJsonObject{{u"1"_s, u"rgbRaw"_s}});
        // A non-empty request adds an empty sensors array to a robot that has none; an empty
        // request, checked next, adds nothing.
        QCOMPARE(out.value("sensors"_L1), QJsonValue(QJsonArray()));
        QVERIFY(!applyInitialSensorModes(bare, QJsonObject()).contains("sensors"_L1));

        const QJsonObject spike{{u"controller"_s, u"SPIKE"_s},
                                {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 3}, {u"type"_s, u"touch"_s}}}}};
        out = applyInitialSensorModes(spike, QJsonObject{{u"3"_s, u"pressed"_s}});
        QCOMPARE(out.value("sensors"_L1)[0].toObject().value("mode"_L1).toString(), u"pressed"_s);
        // normalizeSensorMode turns touch into pressed on SPIKE; here it is refused and no mode is
        // written.
        out = applyInitialSensorModes(spike, QJsonObject{{u"3"_s, u"touch"_s}});
        QVERIFY(!out.value("sensors"_L1)[0].toObject().contains("mode"_L1));
    }
};

// A QCoreApplication is enough, as QImage decodes pictures without a window system.
QTEST_GUILESS_MAIN(TestSensorCatalog)
#include "tst_sensorcatalog.moc"
