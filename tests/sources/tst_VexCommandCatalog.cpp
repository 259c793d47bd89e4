// The VEX IQ command catalogue over the installation's vex-catalog.js, its
// literals, sections and basic set, and the narrowing to chosen devices.
#include "sources/VexCommandCatalog.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// KV_SOURCE_DIR must come from the build as a string literal, since it is joined to the path at
// compile time. Tests that use this path depend on the ids and texts of the real catalogue.
const QString catalog = QStringLiteral(KV_SOURCE_DIR "/resources/blocks/vex-catalog.js");

// Every robot has motors on A and F, so motor commands find a configured device in each test.
// Other devices exist only if they are passed in sensors.
QJsonObject robot(const QString &controller, const QJsonArray &sensors)
{
    return {{u"platform"_s, u"vex"_s},
            {u"controller"_s, controller},
            {u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}, {u"F"_s, u"large"_s}}},
            {u"motorNames"_s, QJsonObject{{u"A"_s, u"LeftMotor"_s}, {u"F"_s, u"RightMotor"_s}}},
            {u"sensors"_s, sensors}};
}

// The kind is the device key of the catalogue, such as "distance" or "sonar", and it returns as
// the first part of vexTarget.
QJsonObject sensor(int port, const QString &kind, const QString &name)
{
    return {{u"port"_s, port}, {u"vexDevice"_s, kind}, {u"name"_s, name}};
}

// Matches by prefix, so an id also finds its ".port9" variants, and the catalogue order is kept.
// Callers that read value(0) get an empty object when nothing matches, so the comparison fails
// instead of reading past the end.
QList<QJsonObject> withId(const QJsonArray &entries, const QString &prefix)
{
    QList<QJsonObject> found;
    for (const QJsonValue &v : entries) {
        if (v.toObject().value(u"id"_s).toString().startsWith(prefix))
            found << v.toObject();
    }
    return found;
}

} // namespace

class VexCommandCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    void twoDistanceSensors();
    void firstGenerationSonarTakesDistanceIds();
    void placeholderForMissingDevice();
    void generationsAndLanguages();
    void literals_data();
    void literals();
    void motorSubsections();
    void basicReplacesEarlier();
    void basicSet_data();
    void basicSet();
    void motorGroupTarget();
    void unreadableCatalogue();
};

// Two sensors of one kind give one entry each for the same command. The first keeps the plain id
// and the second gets its port as a suffix, which keeps ids unique.
void VexCommandCatalogTest::twoDistanceSensors()
{
    const QJsonArray entries = studio::vexCommandCatalogue(
        catalog, robot(u"IQ2"_s, {sensor(3, u"distance"_s, u"Front"_s), sensor(9, u"distance"_s, u"Back"_s)}), false);
    const QList<QJsonObject> distance = withId(entries, u"vex.distance.distance"_s);
    QCOMPARE(distance.size(), 2);
    QCOMPARE(distance[0].value(u"id"_s).toString(), u"vex.distance.distance"_s);
    QCOMPARE(distance[1].value(u"id"_s).toString(), u"vex.distance.distance.port9"_s);
    QCOMPARE(distance[0].value(u"vexSection"_s).toString(), u"Датчики / Расстояние"_s);
    // A target is the kind and the port joined by a colon. The narrowing below selects devices by
    // this text.
    QCOMPARE(distance[0].value(u"vexTarget"_s).toString(), u"distance:3"_s);
    QCOMPARE(distance[1].value(u"vexTarget"_s).toString(), u"distance:9"_s);
    // The snippet carries the default argument mm, while the signature shows the parameter name
    // units.
    QCOMPARE(distance[0].value(u"snippet"_s).toString(), u"Front.objectDistance(mm);"_s);
    QCOMPARE(distance[0].value(u"signature"_s).toString(), u"Front.objectDistance(units)"_s);
    QCOMPARE(distance[0].value(u"name"_s).toString(), u"Front.objectDistance"_s);
    // The example puts the C++ declaration of the device in front, so that it can be read on its
    // own.
    QCOMPARE(distance[0].value(u"example"_s).toString(),
             u"vex::distance Front(vex::PORT3);\nFront.objectDistance(mm);"_s);
    QVERIFY(!distance[0].value(u"requiresVexConfiguration"_s).toBool());

    // Narrowing leaves one entry per command. With no device chosen, the first one, Front on port
    // 3, is kept.
    const QJsonArray narrowed = studio::expandVexDeviceCommands(entries, true, {});
    const QList<QJsonObject> kept = withId(narrowed, u"vex.distance.distance"_s);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].value(u"vexTargetName"_s).toString(), u"Front"_s);
    QCOMPARE(kept[0].value(u"title"_s).toString(), u"Измерить расстояние"_s);
    // A chosen device of the section wins.
    const QJsonArray back =
        studio::expandVexDeviceCommands(entries, true, {{u"Датчики / Расстояние"_s, u"distance:9"_s}});
    QCOMPARE(withId(back, u"vex.distance.distance"_s).value(0).value(u"vexTargetName"_s).toString(), u"Back"_s);
    // Back came in as the ".port9" entry and leaves with the plain id, so the id does not depend
    // on which device was chosen.
    QCOMPARE(withId(back, u"vex.distance.distance"_s).value(0).value(u"id"_s).toString(), u"vex.distance.distance"_s);
}

// The full catalogue lists the sonar under its own ids. Narrowing renames them to the distance
// ids, so one id covers the same measurement on both generations.
void VexCommandCatalogTest::firstGenerationSonarTakesDistanceIds()
{
    const QJsonArray entries =
        studio::vexCommandCatalogue(catalog, robot(u"IQ1"_s, {sensor(7, u"sonar"_s, u"Eye"_s)}), false);
    QVERIFY(!withId(entries, u"vex.sonar.distance"_s).isEmpty());
    // IQ1 gets no distance entries before narrowing, so the one found below can come only from the
    // sonar.
    QVERIFY(withId(entries, u"vex.distance."_s).isEmpty());
    const QJsonArray narrowed = studio::expandVexDeviceCommands(entries, true, {});
    const QList<QJsonObject> distance = withId(narrowed, u"vex.distance.distance"_s);
    QCOMPARE(distance.size(), 1);
    QCOMPARE(distance[0].value(u"title"_s).toString(), u"Измерить расстояние"_s);
    QCOMPARE(distance[0].value(u"vexTargetName"_s).toString(), u"Eye"_s);
    QVERIFY(withId(narrowed, u"vex.sonar."_s).isEmpty());
}

void VexCommandCatalogTest::placeholderForMissingDevice()
{
    // No sensor is configured, yet the command is still listed with a made-up device name and a
    // flag saying that the device must be set up first.
    const QJsonArray entries = studio::vexCommandCatalogue(catalog, robot(u"IQ2"_s, {}), true);
    const QList<QJsonObject> distance = withId(entries, u"vex.distance.distance"_s);
    QCOMPARE(distance.size(), 1);
    QCOMPARE(distance[0].value(u"vexTargetName"_s).toString(), u"distance_7"_s);
    QVERIFY(distance[0].value(u"requiresVexConfiguration"_s).toBool());
    // A missing device does not take the command out of the basic set when it belongs to the
    // robot's own generation.
    QVERIFY(distance[0].value(u"basic"_s).toBool());
    // Python snippets carry no semicolon.
    QVERIFY(!distance[0].value(u"snippet"_s).toString().endsWith(u';'));

    // Another device of the section is configured: narrowing drops the placeholder.
    const QJsonArray optical =
        studio::vexCommandCatalogue(catalog, robot(u"IQ2"_s, {sensor(3, u"optical"_s, u"Eye"_s)}), true);
    const QJsonArray narrowed = studio::expandVexDeviceCommands(optical, true, {});
    // The command of the configured sensor has to survive the narrowing under its own id.
    QVERIFY(!withId(narrowed, u"vex.optical.hue"_s).isEmpty());
}

void VexCommandCatalogTest::generationsAndLanguages()
{
    // Neither robot has sensors, so the difference between the two lists comes from the controller
    // alone.
    const QJsonArray first = studio::vexCommandCatalogue(catalog, robot(u"IQ1"_s, {}), false);
    const QJsonArray second = studio::vexCommandCatalogue(catalog, robot(u"IQ2"_s, {}), false);
    // "generation" 2 only for IQ2; a command without it for both.
    QVERIFY(withId(first, u"vex.inertial.heading"_s).isEmpty());
    QVERIFY(!withId(second, u"vex.inertial.heading"_s).isEmpty());
    QVERIFY(!withId(first, u"vex.motor.spin"_s).isEmpty());
    QVERIFY(!withId(second, u"vex.motor.spin"_s).isEmpty());

    // A command with only a Python text, in a catalogue of our own.
    QTemporaryDir dir;
    QFile file(dir.filePath(u"vex-catalog.js"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is a JavaScript assignment, not bare JSON, so the reader must take the object out
    // of it. The js delimiter is needed because print($0) is followed by a quote, which would end
    // a plain raw string.
    file.write(R"js(var X = {"devices": {"motor": ["motor", "Motor", "", "", "1"]},
        "categories": [{"id": "c", "name": "Cat"}],
        "commands": [{"id": "vex.x.py", "python": "print($0)", "category": "c", "title": "T",
                      "args": [{"name": "text", "type": "Text", "default": "hi \"you\""}]}]};)js");
    // Closing writes out the buffered text before the catalogue opens the file by name.
    file.close();
    // The command has no C++ text, so it is left out of the C++ list and not shown empty.
    QVERIFY(studio::vexCommandCatalogue(file.fileName(), robot(u"IQ2"_s, {}), false).isEmpty());
    const QJsonArray python = studio::vexCommandCatalogue(file.fileName(), robot(u"IQ2"_s, {}), true);
    QCOMPARE(python.size(), 1);
    // $0 is replaced by the first argument as a quoted literal. The inner quotes are escaped,
    // otherwise the string would end after "hi ".
    QCOMPARE(python[0].toObject().value(u"snippet"_s).toString(), u"print(\"hi \\\"you\\\"\")"_s);
    // The signature of this command is its title, T.
    QCOMPARE(python[0].toObject().value(u"signature"_s).toString(), u"T"_s);
    // The command stores the category id "c", and the entry shows the category's name.
    QCOMPARE(python[0].toObject().value(u"category"_s).toString(), u"Cat"_s);
}

void VexCommandCatalogTest::literals_data()
{
    QTest::addColumn<QJsonObject>("parameter");
    QTest::addColumn<bool>("python");
    QTest::addColumn<QString>("literal");
    const QJsonObject color{{u"type"_s, u"Color"_s}, {u"default"_s, u"red"_s}};
    const QJsonObject missing{{u"type"_s, u"Color"_s}, {u"default"_s, u"mauve"_s}};
    // C++ builds the value from the type and the key: Color and red give colorType::red.
    QTest::newRow("enum, C++ Color") << color << false << u"colorType::red"_s;
    // Python takes the ready expression from the third element of the enum row in literals().
    QTest::newRow("enum, Python") << color << true << u"vex.Color.RED"_s;
    // A default that the enum table does not list is written as quoted text.
    QTest::newRow("enum miss: JSON text") << missing << false << u"\"mauve\""_s;
    QTest::newRow("number") << QJsonObject{{u"type"_s, u"Number"_s}, {u"default"_s, 50}} << false << u"50"_s;
    // Booleans follow the language: True in Python, lower case in C++.
    QTest::newRow("bool, Python") << QJsonObject{{u"type"_s, u"Bool"_s}, {u"default"_s, true}} << true << u"True"_s;
    QTest::newRow("bool, C++") << QJsonObject{{u"type"_s, u"Bool"_s}, {u"default"_s, false}} << false << u"false"_s;
    // A port is a name in the code, so its text is written without quotes.
    QTest::newRow("port as text") << QJsonObject{{u"type"_s, u"Port"_s}, {u"default"_s, u"PORT3"_s}} << false
                                  << u"PORT3"_s;
    // A symbol has to be text. The number 4 is not converted and gives an empty literal.
    QTest::newRow("symbol, not text") << QJsonObject{{u"type"_s, u"Symbol"_s}, {u"default"_s, 4}} << false << QString();
}

void VexCommandCatalogTest::literals()
{
    QFETCH(QJsonObject, parameter);
    QFETCH(bool, python);
    QFETCH(QString, literal);
    // Each enum row holds the key, the Russian label and the Python expression, in that order.
    const QJsonObject enums{{u"Color"_s, QJsonArray{QJsonArray{u"red"_s, u"красный"_s, u"vex.Color.RED"_s}}}};
    QCOMPARE(studio::vexArgumentLiteral(parameter, enums, python), literal);
}

void VexCommandCatalogTest::motorSubsections()
{
    const QJsonArray entries = studio::vexCommandCatalogue(catalog, robot(u"IQ2"_s, {}), false);
    QCOMPARE(withId(entries, u"vex.motor.spinFor"_s).value(0).value(u"category"_s).toString(),
             u"Моторы / Вращение и остановка"_s);
    QCOMPARE(withId(entries, u"vex.motor.setVelocity"_s).value(0).value(u"category"_s).toString(),
             u"Моторы / Скорость и положение"_s);
    // With false as the second argument the motor subsection is removed again and the plain
    // category remains.
    const QJsonArray basic = studio::expandVexDeviceCommands(entries, false, {});
    QCOMPARE(withId(basic, u"vex.motor.setVelocity"_s).value(0).value(u"category"_s).toString(), u"Моторы"_s);
    // The subsection comes from the device kind and the command id, so setDriveSpeed and turn end
    // up in different groups of the same section.
    QCOMPARE(studio::vexCommandSubsection(u"Привод"_s, u"drive"_s, u"vex.drive.setDriveSpeed"_s, u""_s),
             u"Привод / Скорость и остановка"_s);
    QCOMPARE(studio::vexCommandSubsection(u"Привод"_s, u"drive"_s, u"vex.drive.turn"_s, u""_s),
             u"Привод / Прямая и поворот"_s);
    // Brain commands have no device kind, so the id alone decides the group.
    QCOMPARE(studio::vexCommandSubsection(u"Экран и звук"_s, QString(), u"vex.brain.playNote"_s, QString()),
             u"Экран и звук / Звук"_s);
    QCOMPARE(studio::vexCommandSubsection(u"Пульт"_s, u"controller"_s, u"vex.controller.axisA"_s, QString()),
             u"Пульт / Стики"_s);
    // An empty category still gets the separator, so the result starts with " / ".
    QCOMPARE(studio::vexCommandSection(u""_s, u"bumper"_s), u" / Касание"_s);
}

// color.hue, optical.hue and optical.hue.port4 all come down to vex.optical.hue. The first takes
// position 0 without being basic, and the later basic one replaces it in that place. The port4
// entry is not basic and changes nothing, so two entries remain and vex.other stays second.
void VexCommandCatalogTest::basicReplacesEarlier()
{
    QJsonArray entries;
    entries.append(QJsonObject{{u"id"_s, u"vex.color.hue"_s}, {u"title"_s, u"a"_s}, {u"basic"_s, false}});
    entries.append(QJsonObject{{u"id"_s, u"vex.other"_s}, {u"title"_s, u"b"_s}, {u"basic"_s, true}});
    entries.append(QJsonObject{{u"id"_s, u"vex.optical.hue"_s}, {u"title"_s, u"c"_s}, {u"basic"_s, true}});
    entries.append(QJsonObject{{u"id"_s, u"vex.optical.hue.port4"_s}, {u"title"_s, u"d"_s}, {u"basic"_s, false}});
    const QJsonArray result = studio::expandVexDeviceCommands(entries, true, {});
    QCOMPARE(result.size(), 2);
    QCOMPARE(result[0].toObject().value(u"id"_s).toString(), u"vex.optical.hue"_s);
    QCOMPARE(result[0].toObject().value(u"basic"_s).toBool(), true);
    // The title is the fixed one for this command id, not "a", "c" or "d" from the input.
    QCOMPARE(result[0].toObject().value(u"title"_s).toString(), u"Прочитать оттенок"_s);
    QCOMPARE(result[1].toObject().value(u"id"_s).toString(), u"vex.other"_s);
}

void VexCommandCatalogTest::basicSet_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kind");
    // "configured" says whether the robot has the device, and "second" whether it is the second
    // generation.
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("basic");
    QTest::newRow("configured") << "vex.motor.spin"
                                << "motor" << true << true << true;
    // The basic flag is not enough: some ids, such as spinTo and extend1, are kept out even when
    // the device is configured.
    QTest::newRow("advanced id") << "vex.motor.spinTo"
                                 << "motor" << true << true << false;
    QTest::newRow("extend1") << "vex.pneumatic.extend1"
                             << "pneumatic" << true << true << false;
    // The motor group is left out although the same spin command of a single motor is basic.
    QTest::newRow("motor group") << "vex.motorGroup.spin"
                                 << "motorGroup" << true << true << false;
    // Without a configured device the generation decides: sonar is not basic on IQ2, distance is,
    // and optical is not basic on IQ1.
    QTest::newRow("other generation, IQ2") << "vex.sonar.distance"
                                           << "sonar" << false << true << false;
    QTest::newRow("own generation, not configured") << "vex.distance.distance"
                                                    << "distance" << false << true << true;
    QTest::newRow("other generation, IQ1") << "vex.optical.hue"
                                           << "optical" << false << false << false;
}

void VexCommandCatalogTest::basicSet()
{
    QFETCH(QString, id);
    QFETCH(QString, kind);
    QFETCH(bool, configured);
    QFETCH(bool, second);
    QFETCH(bool, basic);
    const QJsonObject command{{u"id"_s, id}, {u"device"_s, kind}, {u"basic"_s, true}};
    QCOMPARE(studio::isBasicVexCommand(command, configured, second), basic);
    // The same command without the flag must never be basic, whatever the other inputs of the row
    // are.
    QVERIFY(!studio::isBasicVexCommand({{u"id"_s, id}, {u"device"_s, kind}}, configured, second));
}

void VexCommandCatalogTest::motorGroupTarget()
{
    QJsonObject r = robot(u"IQ2"_s, {});
    // The group number is the key and its motors are given by port number. Here 1 and 6 stand for
    // the motors on A and F.
    r.insert(u"vexMotorGroups"_s, QJsonObject{{u"2"_s, QJsonArray{1, 6}}});
    const QJsonArray entries = studio::vexCommandCatalogue(catalog, r, false);
    const QList<QJsonObject> group = withId(entries, u"vex.motorGroup.stop"_s);
    QCOMPARE(group.size(), 1);
    // A group has no port of its own and reports 0. The default of -1 makes a missing value fail
    // instead of passing as 0.
    QCOMPARE(group[0].value(u"vexPort"_s).toInt(-1), 0);
    QCOMPARE(group[0].value(u"vexTarget"_s).toString(), u"motorGroup:2"_s);
    // No name is set for the group, so one is made from its number.
    QCOMPARE(group[0].value(u"vexTargetName"_s).toString(), u"motor_group_2"_s);
}

void VexCommandCatalogTest::unreadableCatalogue()
{
    // A file that cannot be opened gives an empty catalogue, so callers see no commands and need
    // no separate error path.
    QVERIFY(studio::vexCommandCatalogue(u"/no/vex-catalog.js"_s, robot(u"IQ2"_s, {}), false).isEmpty());
    // Two steps happen here: the ".port12" suffix is removed, then the inertial reset is mapped to
    // the gyro id that stands for the same command.
    QCOMPARE(studio::canonicalVexCommandId(u"vex.inertial.reset.port12"_s), u"vex.gyro.resetHeading"_s);
    // The suffix is removed only if nothing but digits follows "port", so "port3x" stays part of
    // the id.
    QCOMPARE(studio::canonicalVexCommandId(u"vex.motor.spin.port3x"_s), u"vex.motor.spin.port3x"_s);
}

QTEST_GUILESS_MAIN(VexCommandCatalogTest)
#include "tst_VexCommandCatalog.moc"
