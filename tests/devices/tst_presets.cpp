/*
 * Pins the robot presets and the functions that complete or adjust a robot description, all held
 * as JSON objects. Numbers are mostly compared bit for bit through EXACT, so expected values must
 * be computed with the same order of operations as the code under test. The Quelta slots follow a
 * robot from creation through normalisation and check that a second pass changes nothing. The VEX
 * slots tie the presets to the artwork table compiled into the program and to its copy in the
 * source tree. Key counts and key lists are checked as well, so adding a field to a preset means
 * updating them.
 */
#include "devices/ArduinoPresets.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"

#include <QSet>
#include "devices/VexPresets.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// Exact comparison of JSON numbers (QCOMPARE on doubles is fuzzy).
#define EXACT(value, expected)                                                                                         \
    do {                                                                                                               \
        const QJsonValue v_ = (value);                                                                                 \
        QVERIFY2(v_.isDouble(), #value " is not a number");                                                            \
        QVERIFY2(v_.toDouble() == double(expected), qPrintable(QString::number(v_.toDouble(), 'g', 17) + u" != "_s     \
                                                               + QString::number(double(expected), 'g', 17)));         \
    } while (0)

// Gives an order that does not depend on how the object stores its keys. Sorting is by character
// code, so the expected lists in the slots must be written in that order too.
QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

} // namespace

// Qt Test calls each private slot, and runs a slot once per row where a matching _data slot
// exists. A failed QCOMPARE, QVERIFY or EXACT returns from the slot at once, so later checks in it
// do not run for that row.
class TestPresets : public QObject
{
    Q_OBJECT

private slots:
    void motorPartNumbers()
    {
        // One fixed list of thirteen distinct lower-case part numbers.
        const QStringList parts = queltaMotorPartNumbers();
        QCOMPARE(parts.size(), 13);
        QCOMPARE(QSet<QString>(parts.begin(), parts.end()).size(), 13);
        for (const QString &p : parts) {
            QCOMPARE(p, p.toLower());
            // The words excluded here are motor type values used elsewhere in robot descriptions;
            // a part number equal to one of them could not be told apart from it.
            QVERIFY(!p.isEmpty() && p != "standard" && p != "sport" && p != "none");
        }
    }

    void portIndexTable_data()
    {
        QTest::addColumn<QJsonValue>("port");
        QTest::addColumn<int>("index");
        // Ports count from 1 and indexes from 0, so port 3 gives 2. The value -1 means that the
        // input names no port.
        QTest::newRow("3") << QJsonValue(3) << 2;
        // A fraction is refused, not rounded or cut to port 2.
        QTest::newRow("2.5") << QJsonValue(2.5) << -1;
        QTest::newRow("0") << QJsonValue(0) << -1;
        QTest::newRow("b") << QJsonValue(u"b"_s) << 1;
        QTest::newRow("A") << QJsonValue(u"A"_s) << 0;
        QTest::newRow("H") << QJsonValue(u"H"_s) << 7;
        QTest::newRow("I") << QJsonValue(u"I"_s) << -1;
        // Digits in a string are read as a whole number from 1 up, and the limit of eight that
        // holds for letters does not apply: "12" gives 11.
        QTest::newRow("\"12\"") << QJsonValue(u"12"_s) << 11;
        QTest::newRow("\"1\"") << QJsonValue(u"1"_s) << 0;
        QTest::newRow("\"0\"") << QJsonValue(u"0"_s) << -1;
        QTest::newRow("empty") << QJsonValue(u""_s) << -1;
        QTest::newRow("AB") << QJsonValue(u"AB"_s) << -1;
        QTest::newRow("null") << QJsonValue() << -1;
        // A boolean is not converted to the number 1.
        QTest::newRow("true") << QJsonValue(true) << -1;
    }
    void portIndexTable()
    {
        QFETCH(QJsonValue, port);
        QFETCH(int, index);
        QCOMPARE(portIndex(port), index);
    }

    void predicates()
    {
        QVERIFY(isQueltaRobot({{u"platform"_s, u"quelta"_s}}));
        // The platform id is compared with its case, so a capital letter makes it a different
        // platform.
        QVERIFY(!isQueltaRobot({{u"platform"_s, u"Quelta"_s}}));
        // Either field is enough by itself: the motor type or the sport chassis.
        QVERIFY(hasSportMotors({{u"motorType"_s, u"sport"_s}}));
        QVERIFY(hasSportMotors({{u"chassis"_s, u"t2-sport"_s}}));
        QVERIFY(!hasSportMotors({{u"chassis"_s, u"car"_s}}));
        QVERIFY(isArduinoUnoRobot({{u"platform"_s, u"arduino"_s}, {u"controller"_s, u"UNO"_s}}));
        QVERIFY(!isArduinoUnoRobot({{u"platform"_s, u"arduino"_s}, {u"controller"_s, u"NANO"_s}}));
        // A controller called UNO does not count without the arduino platform.
        QVERIFY(!isArduinoUnoRobot({{u"controller"_s, u"UNO"_s}}));
        QVERIFY(hasUltrasonicPins({{u"trigger"_s, u"D7"_s}, {u"echo"_s, u"D8"_s}}));
        // Both pins must be present and non-empty, because one pin alone cannot run the sensor.
        QVERIFY(!hasUltrasonicPins({{u"trigger"_s, u"D7"_s}, {u"echo"_s, u""_s}}));
        QVERIFY(!hasUltrasonicPins({{u"echo"_s, u"D8"_s}}));
        // The index is appended to the word line to form the key, so 12 reads line12 and must not
        // stop at line1.
        QCOMPARE(lineSensorPin({{u"line0"_s, u"A0"_s}, {u"line12"_s, u"D2"_s}}, 12), u"D2"_s);
        // A pin stored as a number is not converted to text; the result is empty, as for a missing
        // key.
        QCOMPARE(lineSensorPin({{u"line1"_s, 5}}, 1), QString());
        QCOMPARE(lineSensorPin({}, 0), QString());
    }

    void starterProgram()
    {
        QCOMPARE(defaultQueltaPythonProgram(), QByteArray("import dxu\n\ndef task1():\n    pass\n\ntask1()\n"));
        // The size also fixes the line ends: with carriage returns the same six lines would be
        // longer than 43 bytes.
        QCOMPARE(defaultQueltaPythonProgram().size(), 43);
    }

    void queltaStandard()
    {
        // The last argument is a zero-based index, and the name shows it plus one: 0 gives Quelta
        // 1.
        const QJsonObject r = createQueltaRobot(u"T2"_s, u"t2-standard"_s, 0);
        QCOMPARE(r.value("name"_L1).toString(), u"Quelta 1"_s);
        QCOMPARE(r.value("platform"_L1).toString(), u"quelta"_s);
        EXACT(r.value("bodyWidth"_L1), 180);
        EXACT(r.value("bodyLength"_L1), 180);
        EXACT(r.value("axleOffsetX"_L1), 43.75);
        // Written as a quotient because EXACT needs the nearest double to 136.888…, which a
        // shortened decimal would miss.
        EXACT(r.value("track"_L1), 1232.0 / 9.0);
        EXACT(r.value("wheelDiameter"_L1), 56);
        QCOMPARE(r.value("rightPort"_L1).toString(), u"C"_s);
        QCOMPARE(r.value("motorType"_L1).toString(), u"standard"_s);
        const QJsonObject drive = r.value("drive"_L1).toObject();
        QCOMPARE(drive.value("type"_L1).toString(), u"differential"_s);
        // The axle position is held twice, here and as axleOffsetX at the top level, and the two
        // must agree.
        EXACT(drive.value("rearAxleX"_L1), 43.75);
        const QJsonArray polys = drive.value("chassisPolygons"_L1).toArray();
        QCOMPARE(polys.size(), 7);
        // First rectangle (155, 298, 887, 761) at 180/1080 mm per pixel.
        const double s = 180.0 / 1080.0;
        // Pixels are measured from the centre of the picture at 540, then scaled by 1/6: the left
        // edge is (155 - 540) / 6, about -64.17 mm.
        const QJsonArray first = polys.at(0).toArray();
        QCOMPARE(first.size(), 4);
        EXACT(first.at(0)[0], (155 - 540) * s);
        EXACT(first.at(0)[1], (298 - 540) * s);
        // The far edge is the start plus the scaled width, 732 / 6 = 122 mm. The shorter (887 -
        // 540) * s is equal on paper but may round differently, and EXACT would then fail.
        EXACT(first.at(2)[0], (155 - 540) * s + (887 - 155) * s);
        EXACT(first.at(3)[1], (298 - 540) * s + (761 - 298) * s);
        // The complete set of keys, so a field that appears or vanishes is noticed even if no
        // other check reads it.
        const QStringList expected{"angle",      "axleOffsetX",   "bodyLength",
                                   "bodySize",   "bodyWidth",     "chassis",
                                   "controller", "drive",         "id",
                                   "leftPort",   "motorType",     "name",
                                   "platform",   "reverseLeft",   "reverseRight",
                                   "rightPort",  "sensors",       "track",
                                   "wear",       "wheelDiameter", "x",
                                   "y"};
        QCOMPARE(sortedKeys(r), expected);
    }

    void queltaCar()
    {
        // Only the chassis and the ports are given, so every size below is filled in by
        // normalisation.
        const QJsonObject r =
            normalizeQueltaRobot({{u"chassis"_s, u"car"_s}, {u"leftPort"_s, u"B"_s}, {u"rightPort"_s, u"D"_s}});
        EXACT(r.value("bodySize"_L1), 392);
        // The width follows from the picture's proportions: 392 * 1080 / 1920 = 220.5.
        EXACT(r.value("bodyWidth"_L1), 220.5);
        EXACT(r.value("wheelDiameter"_L1), 65);
        // A car keeps its axle position in the drive object only, unlike the differential chassis.
        QVERIFY(!r.contains("axleOffsetX"_L1));
        const QJsonObject drive = r.value("drive"_L1).toObject();
        QCOMPARE(drive.value("type"_L1).toString(), u"car"_s);
        // On a car the left port steers and the right port drives the wheels, so B and D land in
        // these two fields.
        QCOMPARE(drive.value("steeringPort"_L1).toString(), u"B"_s);
        QCOMPARE(drive.value("tractionPort"_L1).toString(), u"D"_s);
        EXACT(drive.value("wheelBase"_L1), 1304 * (392.0 / 1920.0));
        EXACT(drive.value("rearAxleX"_L1), -644 * (392.0 / 1920.0));
        EXACT(drive.value("wheelDiameter"_L1), 65);
        EXACT(drive.value("steeringRatio"_L1), 3);
        QCOMPARE(drive.value("chassisPolygons"_L1).toArray().size(), 9);
        QCOMPARE(drive.size(), 15);
        // Turned by 180°: rectangle (703, 355, 1370, 780) starts at (960 − 1370)·s.
        const QJsonArray p0 = drive.value("chassisPolygons"_L1)[0].toArray();
        // The half turn negates both coordinates, so the rectangle's right and bottom edges give
        // the new first corner: x is -410 * 392 / 1920, about -83.71, and y is -240 * 392 / 1920 =
        // -49.
        EXACT(p0.at(0)[0], (960 - 1370) * (392.0 / 1920.0));
        EXACT(p0.at(0)[1], (540 - 780) * (392.0 / 1920.0));
    }

    void queltaKeepsAndOverwrites()
    {
        // For a car, drive fields that are already set win over the defaults. Even a steeringLimit
        // of the wrong type is passed through unchanged.
        QJsonObject in{{u"chassis"_s, u"car"_s},
                       {u"drive"_s, QJsonObject{{u"wheelBase"_s, 99}, {u"steeringLimit"_s, u"x"_s}}}};
        QJsonObject drive = normalizeQueltaRobot(in).value("drive"_L1).toObject();
        EXACT(drive.value("wheelBase"_L1), 99);
        QCOMPARE(drive.value("steeringLimit"_L1).toString(), u"x"_s);

        in = {{u"drive"_s, QJsonObject{{u"rearAxleX"_s, 10}}}};
        // A differential drive behaves the other way round: the given rearAxleX of 10 is replaced
        // by the chassis value, which keeps it equal to axleOffsetX.
        const QJsonObject r = normalizeQueltaRobot(in);
        EXACT(r.value("axleOffsetX"_L1), 43.75);
        EXACT(r.value("drive"_L1)[u"rearAxleX"_s], 43.75);

        // Existing chassis polygons stay even when the size changes.
        QJsonObject once = normalizeQueltaRobot({{u"chassis"_s, u"w2"_s}});
        const QJsonValue polys = once.value("drive"_L1)[u"chassisPolygons"_s];
        // The polygons depend on the size only when they are first made. To have them drawn at the
        // new size, a caller must remove them before normalising.
        once.insert("bodySize"_L1, 360);
        QCOMPARE(normalizeQueltaRobot(once).value("drive"_L1)[u"chassisPolygons"_s], polys);
    }

    // Normalising has to be repeatable, since a robot that has been through it may be passed in
    // again. The last row starts from a bare object, with a number in place of a sensor, to cover
    // the repair steps too.
    void queltaIdempotent_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::newRow("standard") << createQueltaRobot(u"T2"_s, u"t2-standard"_s, 3);
        QTest::newRow("sport") << createQueltaRobot(u"T3"_s, u"t2-sport"_s, 1);
        QTest::newRow("car") << createQueltaRobot(u"T3"_s, u"car"_s, 1);
        QTest::newRow("w2") << createQueltaRobot(u"W2"_s, u"w2"_s, 0);
        QTest::newRow("mechanism") << QJsonObject{{u"mechanism"_s, QJsonObject{{u"type"_s, u"gripper"_s}}},
                                                  {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}}, 7}}};
    }
    void queltaIdempotent()
    {
        QFETCH(QJsonObject, robot);
        const QJsonObject once = normalizeQueltaRobot(robot);
        // Compares the whole objects, so a value that drifts or a key added on the second pass
        // fails the row.
        QCOMPARE(normalizeQueltaRobot(once), once);
    }

    void queltaVariants()
    {
        // W1 has only the motor ports A and B, so its right motor cannot take the usual C.
        const QJsonObject w1 = createQueltaRobot(u"W1"_s, u"t2-standard"_s, 0);
        QCOMPARE(w1.value("rightPort"_L1).toString(), u"B"_s);
        for (const char *c : {"T2", "T3", "W2", "R4"})
            QCOMPARE(createQueltaRobot(QString::fromLatin1(c), u"t2-standard"_s, 0).value("rightPort"_L1).toString(),
                     u"C"_s);

        const QJsonObject w2 = createQueltaRobot(u"W2"_s, u"w2"_s, 0);
        QCOMPARE(w2.value("name"_L1).toString(), u"Quelta 1"_s);
        EXACT(w2.value("track"_L1), 80);
        // The offset is in picture pixels times the scale: 82.5 / 6 = 13.75 mm.
        EXACT(w2.value("axleOffsetX"_L1), 82.5 * (180.0 / 1080.0));
        QCOMPARE(w2.value("drive"_L1)[u"chassisPolygons"_s].toArray().size(), 6);

        // Sport motors on the standard chassis take the sport outline.
        const QJsonObject sport = normalizeQueltaRobot({{u"motorType"_s, u"sport"_s}});
        // Eight polygons instead of the standard seven show which outline was chosen, although no
        // chassis was named.
        QCOMPARE(sport.value("drive"_L1)[u"chassisPolygons"_s].toArray().size(), 8);
        // The sign differs from the standard chassis: -258.5 / 6 is about -43.08, against 43.75
        // there.
        EXACT(sport.value("axleOffsetX"_L1), -258.5 * (180.0 / 1080.0));

        const QJsonObject mech =
            normalizeQueltaRobot({{u"mechanism"_s, QJsonObject{{u"type"_s, u"kicker"_s}, {u"platform"_s, u"ev3"_s}}},
                                  {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 1}}, 7}}});
        // A platform left over from another kind of robot is overwritten, while a missing ratio is
        // filled in as 1.
        QCOMPARE(mech.value("mechanism"_L1)[u"platform"_s].toString(), u"quelta"_s);
        EXACT(mech.value("mechanism"_L1)[u"ratio"_s], 1);
        // An entry that is not an object becomes one holding just the platform. It keeps its place
        // in the array, so the positions of other sensors do not shift.
        QCOMPARE(mech.value("sensors"_L1)[1].toObject(), (QJsonObject{{u"platform"_s, u"quelta"_s}}));
        // An empty mechanism means there is none, so it must stay empty and gain neither platform
        // nor ratio.
        QCOMPARE(normalizeQueltaRobot({{u"mechanism"_s, QJsonObject()}}).value("mechanism"_L1),
                 QJsonValue(QJsonObject()));

        // An empty chassis id is kept and gets the standard outline.
        const QJsonObject empty = createQueltaRobot(u"T2"_s, QString(), 4);
        QCOMPARE(empty.value("chassis"_L1).toString(), QString());
        QCOMPARE(empty.value("name"_L1).toString(), u"Quelta 5"_s);
        QCOMPARE(empty.value("drive"_L1)[u"chassisPolygons"_s].toArray().size(), 7);
    }

    void legoPresets()
    {
        // Both chassis must offer exactly these keys. The list has no name and no sensors, so
        // those have to come from the caller.
        const QStringList keys{"bodyLength", "bodyOffsetX",      "bodyWidth",      "chassis",
                               "controller", "geometryMeasured", "geometrySource", "leftPort",
                               "profile",    "rightPort",        "track",          "wheelDiameter"};
        const QJsonObject nxt = nxtStandardChassis();
        QCOMPARE(sortedKeys(nxt), keys);
        QCOMPARE(nxt.value("controller"_L1).toString(), u"NXT"_s);
        QCOMPARE(nxt.value("profile"_L1).toString(), u"nxt-standard"_s);
        // These long decimals are written with enough digits to name one exact double; rounding
        // them to fewer digits would make EXACT fail.
        EXACT(nxt.value("bodyLength"_L1), 171.73333333333335);
        EXACT(nxt.value("bodyWidth"_L1), 153.06666666666666);
        EXACT(nxt.value("bodyOffsetX"_L1), -28.26666666666667);
        EXACT(nxt.value("track"_L1), 120.35555555555555);
        QCOMPARE(nxt.value("geometrySource"_L1).toString(), u"artwork-estimate"_s);
        // Compared as a JSON value, so a missing key would fail here, whereas reading it with
        // toBool() would also give false.
        QCOMPARE(nxt.value("geometryMeasured"_L1), QJsonValue(false));

        const QJsonObject spike = spikeStandardChassis();
        QCOMPARE(sortedKeys(spike), keys);
        QCOMPARE(spike.value("chassis"_L1).toString(), u"spike-standard"_s);
        EXACT(spike.value("bodyLength"_L1), 124.06153846153845);
        EXACT(spike.value("bodyWidth"_L1), 133.96923076923076);
        EXACT(spike.value("bodyOffsetX"_L1), -34.03076923076923);
        EXACT(spike.value("track"_L1), 113.43589743589743);
        QCOMPARE(spike.value("leftPort"_L1).toString(), u"B"_s);
        QCOMPARE(spike.value("rightPort"_L1).toString(), u"C"_s);
    }

    void carDrive()
    {
        const QJsonObject d = defaultCarDrive();
        // One key more than the 15 in the drive that normalisation gives a Quelta car.
        QCOMPARE(d.size(), 16);
        QCOMPARE(d.value("type"_L1).toString(), u"car"_s);
        QCOMPARE(d.value("tractionPort"_L1).toString(), u"B"_s);
        QCOMPARE(d.value("steeringPort"_L1).toString(), u"A"_s);
        EXACT(d.value("wheelBase"_L1), 216);
        EXACT(d.value("frontTrack"_L1), 151.488);
        EXACT(d.value("rearTrack"_L1), 134.456);
        EXACT(d.value("rearAxleX"_L1), -127.8);
        EXACT(d.value("frontAxleX"_L1), 88.2);
        // The front axle is the rear one plus the wheel base: -127.8 + 216 = 88.2. A small
        // tolerance is needed here because decimal fractions added as doubles need not give the
        // exact bits of 88.2.
        QVERIFY(std::abs(d.value("frontAxleX"_L1).toDouble()
                         - (d.value("rearAxleX"_L1).toDouble() + d.value("wheelBase"_L1).toDouble()))
                < 1e-12);
        EXACT(d.value("tractionRatio"_L1), 0.6);
        EXACT(d.value("steeringLimit"_L1), 35);
        EXACT(d.value("initialSteeringAngle"_L1), 0);
        QCOMPARE(d.value("differential"_L1), QJsonValue(true));
        QCOMPARE(d.value("steeringRatioMeasured"_L1), QJsonValue(false));
    }

    void rallySensors()
    {
        const QJsonArray s = ev3RallySensors();
        QCOMPARE(s.size(), 4);
        const char *types[] = {"color", "color", "ultrasonic", "ultrasonic"};
        // The colour sensors mirror each other at y 16 and -16, but the ultrasonic pair is
        // slightly uneven, so neither side can be computed from the other.
        const double xs[] = {138.8, 138.8, 60.8, 61.2}, ys[] = {16, -16, -93.4, 93.1}, angles[] = {0, 0, -55, 55};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = s.at(i).toObject();
            QCOMPARE(o.value("type"_L1).toString(), QString::fromLatin1(types[i]));
            EXACT(o.value("x"_L1), xs[i]);
            EXACT(o.value("y"_L1), ys[i]);
            EXACT(o.value("angle"_L1), angles[i]);
            // The preset does not assign ports; whoever uses it has to add them.
            QVERIFY(!o.contains("port"_L1));
            // The first two sensors look down at the field, and only these carry a mounting height
            // in modules. The side pair looks forward and measures distance.
            QCOMPARE(o.contains("heightModules"_L1), i < 2);
            QCOMPARE(o.value("direction"_L1).toString(), i < 2 ? u"down"_s : u"forward"_s);
            QCOMPARE(o.value("mode"_L1).toString(), i < 2 ? u"reflected"_s : u"distanceCm"_s);
        }
        EXACT(s.at(0)[u"heightModules"_s], 2);
    }

    void arduinoPreset()
    {
        const QJsonObject r = createArduinoUnoRobot(2);
        QCOMPARE(r.size(), 15);
        // Ties the preset to the predicate: a change to the platform or controller id in only one
        // of them fails here.
        QVERIFY(isArduinoUnoRobot(r));
        QCOMPARE(r.value("name"_L1).toString(), u"Arduino Uno 3"_s);
        EXACT(r.value("bodyOffsetX"_L1), -73.639);
        EXACT(r.value("track"_L1), 181);
        // Port C is listed explicitly as none, which is different from having no entry for it.
        QCOMPARE(r.value("motorTypes"_L1).toObject().value("C"_L1).toString(), u"none"_s);
        QCOMPARE(r.value("motorDevices"_L1).toArray().size(), 2);
        // The key must exist and hold an empty array; a missing key would give an undefined value
        // and not compare equal.
        QCOMPARE(r.value("sensors"_L1), QJsonValue(QJsonArray()));
        const QJsonObject g = r.value("mechanism"_L1).toObject();
        QCOMPARE(g.size(), 10);
        EXACT(g.value("width"_L1), 35.532);
        EXACT(g.value("x"_L1), 86.361);
        EXACT(g.value("y"_L1), -2.416);
        QCOMPARE(g.value("jawPoints"_L1).toArray().size(), 5);
        EXACT(g.value("jawPoints"_L1)[4][0], 82);
        // Unlike a created Quelta robot, this one comes without an id.
        QVERIFY(!r.contains("id"_L1));
    }

    void vexArtworkResource()
    {
        const QJsonObject art = vexFieldArtwork();
        QCOMPARE(&art == &vexFieldArtwork(), false); // a copy of the shared object
        // Two calls give the same address, so the table is kept in one shared object and callers
        // may hold a reference to it. The line above shows that assigning it to a plain object
        // makes a separate copy.
        QCOMPARE(&vexFieldArtwork(), &vexFieldArtwork());
        QCOMPARE(sortedKeys(art), (QStringList{"robots", "sensors"}));
        const QJsonObject iq2 = art.value("robots"_L1)[u"IQ2"_s].toObject();
        QCOMPARE(iq2.value("image"_L1).toString(), u"vex-sprint-top.png"_s);
        QCOMPARE(art.value("robots"_L1)[u"IQ1"_s][u"image"_s].toString(), u"vex-sprint-iq1-top.png"_s);
        QCOMPARE(iq2.value("rect"_L1), QJsonValue(QJsonArray{-94, -99, 226, 198}));
        const QJsonObject sensors = art.value("sensors"_L1).toObject();
        QCOMPARE(sortedKeys(sensors), (QStringList{"color", "distance", "optical", "sonar"}));
        EXACT(sensors.value("sonar"_L1)[u"forward"_s][u"rect"_s][3], 51.6216);
        // Every picture the table names is compiled in and decodes.
        QStringList images{iq2.value("image"_L1).toString(), art.value("robots"_L1)[u"IQ1"_s][u"image"_s].toString()};
        for (const QString &device : sensors.keys())
            for (const QString &face : sensors.value(device).toObject().keys())
                images.append(sensors.value(device)[face][u"image"_s].toString());
        // The two robot pictures leave six sensor faces. Without this count, an empty sensor table
        // would make the loop below pass with little to check.
        QCOMPARE(images.size(), 8);
        for (const QString &name : images) {
            // The path starts with a colon, so the picture is read from the resources built into
            // the program and not from disk.
            QImage image(u":/vex/field/"_s + name);
            QVERIFY2(!image.isNull(), qPrintable(name));
        }
        // The installed copy is the same file.
        QFile installed(QStringLiteral(KV_SOURCE_DIR "/resources/vex/field/artwork.json"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        // Compares parsed objects, so differences in spacing or key order between the two do not
        // matter.
        QCOMPARE(QJsonDocument::fromJson(installed.readAll()).object(), readVexFieldArtwork());
    }

    void vexPreset_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QList<double>>("spots");
        // Spots are flat triples of x, y and height for the sensors on ports 2, 3 and 5, in that
        // order. Sensor i therefore starts at 3 * i, and the port 5 triple begins at index 6.
        QTest::newRow("IQ2") << u"IQ2"_s << u"optical"_s << u"distance"_s
                             << QList<double>{107.66446, -31.635,   7.50603, 107.66446, 44.565,
                                              7.50603,   119.29946, -0.042,  38.136};
        QTest::newRow("IQ1") << u"IQ1"_s << u"color"_s << u"sonar"_s
                             << QList<double>{101.29946, -38.1,   7.55603, 101.29946, 38.1,
                                              7.55603,   82.1745, 0.0,     82.63053};
    }
    void vexPreset()
    {
        QFETCH(QString, model);
        QFETCH(QString, colour);
        QFETCH(QString, range);
        QFETCH(QList<double>, spots);
        const QJsonObject r = vexStandardRobot(model, 1);
        QCOMPARE(r.size(), 14);
        QCOMPARE(r.value("controller"_L1).toString(), model);
        QCOMPARE(r.value("name"_L1).toString(), u"Стандартный робот 2"_s);
        EXACT(r.value("bodyLength"_L1), 177.49);
        EXACT(r.value("track"_L1), 145.3966);
        EXACT(r.value("wheelDiameter"_L1), 63.662);
        QCOMPARE(r.value("rightPort"_L1).toString(), u"F"_s);
        QCOMPARE(r.value("frontSensorPlate"_L1), QJsonValue(true));
        const QJsonArray sensors = r.value("sensors"_L1).toArray();
        QCOMPARE(sensors.size(), 3);
        const int ports[] = {2, 3, 5};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject s = sensors.at(i).toObject();
            EXACT(s.value("port"_L1), ports[i]);
            // The device differs between models, while the general type below is the same for
            // both: optical and color are both of type color, distance and sonar are both
            // ultrasonic.
            QCOMPARE(s.value("vexDevice"_L1).toString(), i < 2 ? colour : range);
            QCOMPARE(s.value("type"_L1).toString(), i < 2 ? u"color"_s : u"ultrasonic"_s);
            QCOMPARE(s.contains("heightModules"_L1), i < 2);
            EXACT(s.value("x"_L1), spots.at(3 * i));
            EXACT(s.value("y"_L1), spots.at(3 * i + 1));
            EXACT(s.value("height"_L1), spots.at(3 * i + 2));
        }
    }

    void vexPlacement_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("moved");
        // A sensor still standing at an earlier default spot. Placement moves such a sensor to the
        // position in the artwork, but must leave it alone once the user has changed it.
        const QJsonObject port2{{u"port"_s, 2},
                                {u"vexDevice"_s, u"optical"_s},
                                {u"direction"_s, u"down"_s},
                                {u"x"_s, 100},
                                {u"y"_s, -38.1},
                                {u"height"_s, 10}};
        QTest::newRow("default spot") << port2 << u"IQ2"_s << true;
        QJsonObject s = port2;
        // A shift of 0.1 already counts as the user's own position.
        s.insert("y"_L1, -38.0);
        QTest::newRow("moved by user") << s << u"IQ2"_s << false;
        s = port2;
        // A difference of 0.0009 is still treated as the default spot, so small rounding in stored
        // values does not block the move.
        s.insert("x"_L1, 100.0009);
        QTest::newRow("within tolerance") << s << u"IQ2"_s << true;
        s = port2;
        // Turning the sensor is a change by the user even if it stays on its spot. The base row
        // has no angle at all, and that counts as not turned.
        s.insert("angle"_L1, 90);
        QTest::newRow("turned") << s << u"IQ2"_s << false;
        s = port2;
        s.insert("vexDevice"_L1, u"color"_s);
        QTest::newRow("other device") << s << u"IQ2"_s << false;
        // The expected device depends on the model: the same optical sensor that moves on IQ2
        // stays put on IQ1.
        QTest::newRow("IQ1 expects color") << port2 << u"IQ1"_s << false;
        // There is no y here, and the sensor still matches its default spot, so a missing
        // coordinate must not be taken for a moved sensor.
        const QJsonObject port5{{u"port"_s, 5},
                                {u"vexDevice"_s, u"distance"_s},
                                {u"direction"_s, u"forward"_s},
                                {u"x"_s, 136},
                                {u"height"_s, 49}};
        QTest::newRow("port 5 without y") << port5 << u"IQ2"_s << true;
        s = port2;
        s.insert("port"_L1, 4);
        QTest::newRow("port without spot") << s << u"IQ2"_s << false;
        // With an unknown model there is no position to move to, so the sensor stays unchanged.
        QTest::newRow("unknown model") << port2 << u"IQ3"_s << false;
    }
    void vexPlacement()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, model);
        QFETCH(bool, moved);
        // placeVexSensors changes its argument in place, so it works on a copy and the row's
        // sensor remains for comparison.
        QJsonObject s = sensor;
        placeVexSensors(s, model, false);
        // Compares the whole object: in the rows that must not move, a change to any field at all
        // is a failure.
        QCOMPARE(s != sensor, moved);
        if (moved) {
            // Expected positions are read from the artwork table, so editing a position there does
            // not require a change here.
            const QJsonArray p =
                vexFieldArtwork()
                    .value("robots"_L1)[model][u"positions"_s][QString::number(sensor.value("port"_L1).toInt())]
                    .toArray();
            QCOMPARE(s.value("x"_L1), p.at(0));
            QCOMPARE(s.value("y"_L1), p.at(1));
            QCOMPARE(s.value("height"_L1), p.at(2));
        }
    }

    void spikeHub_data()
    {
        QTest::addColumn<QString>("hub");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("firmware");
        // Only the two pybricks names are recognised, in exactly this spelling. Other values,
        // including the empty one and a capital P, fall back to Prime with the lego firmware.
        QTest::newRow("pybricks-prime") << u"pybricks-prime"_s << u"Prime"_s << u"pybricks"_s;
        QTest::newRow("pybricks-essential") << u"pybricks-essential"_s << u"Essential"_s << u"pybricks"_s;
        QTest::newRow("empty") << QString() << u"Prime"_s << u"lego"_s;
        QTest::newRow("lego-essential") << u"lego-essential"_s << u"Prime"_s << u"lego"_s;
        QTest::newRow("Pybricks-prime") << u"Pybricks-prime"_s << u"Prime"_s << u"lego"_s;
    }
    void spikeHub()
    {
        QFETCH(QString, hub);
        QFETCH(QString, model);
        QFETCH(QString, firmware);
        QJsonObject robot{{u"controller"_s, u"SPIKE"_s}};
        applySpikeHubProfile(robot, hub);
        QCOMPARE(robot.value("spikeModel"_L1).toString(), model);
        QCOMPARE(robot.value("spikeFirmware"_L1).toString(), firmware);
        // The controller plus the two fields just set, so the profile leaves nothing else behind
        // in the robot.
        QCOMPARE(robot.size(), 3);
    }
};

// A GUI application is not needed even for the picture checks, because QImage decodes without one.
QTEST_GUILESS_MAIN(TestPresets)
#include "tst_presets.moc"
