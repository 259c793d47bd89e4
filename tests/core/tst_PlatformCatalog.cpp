/*
 * Checks how platform data is read and interpreted: controller keys, port counts, source file
 * names, JSON wrapped in a script, sensor kinds and the rewriting of an include line. Small inputs
 * come from data tables or temporary files. The hardware catalogue is kept for the whole process,
 * so a case that wants another file calls the reset function before reading, and cleanup drops the
 * choice afterwards. The last case walks the shipped vex-catalog.js and checks that its sections
 * refer to each other correctly.
 */
#include "core/PlatformCatalog.h"

#include "core/InstallerComponent.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typing mistake in an
// expected value reads as {}.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Overwrites a file of the same name, which hardwareCatalogIsReadOnce relies on. The file is
// closed on return, so the caller can read it at once through the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

// The private slots are the test functions; each slot ending in _data supplies the rows for its
// namesake.
class PlatformCatalogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each row of a table. Without an
    // argument the reset also forgets a forced file, which by then may have vanished with its
    // QTemporaryDir.
    void cleanup() { resetVexHardwareCatalogForTests(); }

    void controllers_data();
    void controllers();
    void portCounts_data();
    void portCounts();
    void basicSources_data();
    void basicSources();
    void embeddedJson_data();
    void embeddedJson();
    void hardwareCatalogIsReadOnce();
    void deviceType_data();
    void deviceType();
    void hostHeader_data();
    void hostHeader();
    void shippedCatalogue();
};

// Keys are matched with regard to case, so iq1 belongs to neither family. Anything other than IQ1
// gets the title of the second generation, even an empty key or a controller of another family.
void PlatformCatalogTest::controllers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("vex");
    QTest::addColumn<bool>("quelta");
    QTest::addColumn<QString>("title");
    QTest::newRow("IQ1") << "IQ1" << true << false << "VEX IQ (1st gen)";
    QTest::newRow("IQ2") << "IQ2" << true << false << "VEX IQ (2nd gen)";
    QTest::newRow("iq1 lower case") << "iq1" << false << false << "VEX IQ (2nd gen)";
    QTest::newRow("EV3") << "EV3" << false << false << "VEX IQ (2nd gen)";
    QTest::newRow("empty") << "" << false << false << "VEX IQ (2nd gen)";
    QTest::newRow("T2") << "T2" << false << true << "VEX IQ (2nd gen)";
    QTest::newRow("W1") << "W1" << false << true << "VEX IQ (2nd gen)";
    QTest::newRow("R4") << "R4" << false << true << "VEX IQ (2nd gen)";
    QTest::newRow("UNO") << "UNO" << false << false << "VEX IQ (2nd gen)";
}

void PlatformCatalogTest::controllers()
{
    QFETCH(QString, key);
    QFETCH(bool, vex);
    QFETCH(bool, quelta);
    QFETCH(QString, title);
    QCOMPARE(isVexController(key), vex);
    // isQlController takes the result of controllerOf, not the key itself.
    QCOMPARE(isQlController(controllerOf(key)), quelta);
    QCOMPARE(vexIqGenerationTitle(key), title);
    QJsonObject robot{{"platform", "vex"}, {"controller", key}};
    QCOMPARE(isVexRobot(robot), vex);
    // The controller alone does not decide: a robot with IQ1 stops being a vex robot once its
    // platform says otherwise.
    robot["platform"] = "quelta";
    QVERIFY(!isVexRobot(robot));
}

void PlatformCatalogTest::portCounts_data()
{
    QTest::addColumn<QString>("robot");
    QTest::addColumn<int>("motors");
    QTest::addColumn<int>("sensors");
    // With no controller the counts are those of T2, 4 and 8. A controller that is not text, like
    // the 3 in the next row, is treated the same way.
    QTest::newRow("no controller") << "{}" << 4 << 8;
    QTest::newRow("controller not text") << R"({"controller": 3})" << 4 << 8;
    QTest::newRow("T2") << R"({"controller": "T2"})" << 4 << 8;
    QTest::newRow("W2") << R"({"controller": "W2"})" << 4 << 5;
    QTest::newRow("T3") << R"({"controller": "T3"})" << 8 << 8;
    QTest::newRow("W1") << R"({"controller": "W1"})" << 2 << 3;
    QTest::newRow("R4") << R"({"controller": "R4"})" << 3 << 4;
    // A controller that is named but has no entry gets no ports at all, unlike a missing one,
    // which falls back to 4 and 8.
    QTest::newRow("EV3") << R"({"controller": "EV3"})" << 0 << 0;
}

void PlatformCatalogTest::portCounts()
{
    QFETCH(QString, robot);
    QFETCH(int, motors);
    QFETCH(int, sensors);
    const QJsonObject record = obj(robot.toUtf8());
    QCOMPARE(qlMotorPortCount(record), motors);
    QCOMPARE(qlSensorPortCount(record), sensors);
}

void PlatformCatalogTest::basicSources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("basic");
    QTest::newRow("ROBOT.BAS") << "ROBOT.BAS" << true;
    QTest::newRow("x.Sb") << "/a/x.Sb" << true;
    QTest::newRow("y.bp") << "y.bp" << true;
    QTest::newRow("x.basic") << "x.basic" << false;
    QTest::newRow("bas.py") << "bas.py" << false;
}

void PlatformCatalogTest::basicSources()
{
    QFETCH(QString, path);
    QFETCH(bool, basic);
    QCOMPARE(isBasicSource(path), basic);
}

// The JSON is taken from the first opening brace to the last closing one. In the first row this
// cuts off "var c = " and everything from the semicolon on, leaving the nested object whole.
void PlatformCatalogTest::embeddedJson_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("wrapped in script") << QByteArray("var c = {\"a\": {\"b\": 1}};\nexport default c;\n")
                                       << QByteArray(R"({"a":{"b":1}})");
    QTest::newRow("last brace before first") << QByteArray("} x {") << QByteArray("{}");
    QTest::newRow("no braces") << QByteArray("nothing") << QByteArray("{}");
    // The last brace is the one in the comment, so the cut runs to the end of the text and no
    // longer parses. A catalogue file must therefore have no closing brace after its object.
    QTest::newRow("brace in trailing comment") << QByteArray("x = {\"a\": 1}; // }") << QByteArray("{}");
    QTest::newRow("not json") << QByteArray("{a: 1}") << QByteArray("{}");
    QTest::newRow("empty file") << QByteArray() << QByteArray("{}");
}

void PlatformCatalogTest::embeddedJson()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "c.js", bytes);
    QCOMPARE(readEmbeddedJsonObject(path), obj(expected));
    // A file that does not exist gives the same empty object as one without usable JSON, so
    // callers need to handle just one kind of failure.
    QCOMPARE(readEmbeddedJsonObject(dir.filePath("missing.js")), QJsonObject());
}

void PlatformCatalogTest::hardwareCatalogIsReadOnce()
{
    QTemporaryDir dir;
    // The list holds two entries with the same id and one element that is no object, to show what
    // the lookup makes of them.
    const QString path = writeFile(
        dir, "vex-catalog.js",
        "window.c = {\"hardware\": [{\"id\": \"motor\", \"title\": \"first\"}, {\"id\": \"motor\", \"title\": \"second\"},"
        " {\"id\": \"bumper\"}, 5]};");
    resetVexHardwareCatalogForTests(path);
    // The array is kept as read: the duplicate and the bare 5 are counted too, which makes four.
    QCOMPARE(vexHardwareCatalog().size(), 4);
    // With duplicate ids the first entry wins.
    QCOMPARE(vexHardwareById("motor").value("title").toString(), QString("first"));
    QCOMPARE(vexHardwareById("bumper"), obj(R"({"id": "bumper"})"));
    QCOMPARE(vexHardwareById("none"), QJsonObject());

    // Kept for the life of the process: a changed file is not read again.
    writeFile(dir, "vex-catalog.js", "{\"hardware\": []}");
    QCOMPARE(vexHardwareCatalog().size(), 4);

    // Passing a path drops the kept catalogue and names the file for the next read. As the file is
    // missing, the catalogue is empty and a lookup gives an empty object.
    resetVexHardwareCatalogForTests(dir.filePath("missing.js"));
    QVERIFY(vexHardwareCatalog().isEmpty());
    QCOMPARE(vexHardwareById("motor"), QJsonObject());
}

// Several types depend on the generation: ultrasonic is sonar on IQ1 but distance on IQ2, and
// color is color on IQ1 but optical otherwise. A type without a rule, such as gyro, passes through
// unchanged.
void PlatformCatalogTest::deviceType_data()
{
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<QString>("kind");
    QTest::newRow("ultrasonic IQ1") << R"({"type": "ultrasonic", "controller": "IQ1"})"
                                    << "sonar";
    QTest::newRow("ultrasonic IQ2") << R"({"type": "ultrasonic", "controller": "IQ2"})"
                                    << "distance";
    QTest::newRow("ultrasonic no controller") << R"({"type": "ultrasonic"})"
                                              << "distance";
    QTest::newRow("color IQ1") << R"({"type": "color", "controller": "IQ1"})"
                               << "color";
    // The record names no controller, so this row also shows that a missing one is treated as
    // second generation.
    QTest::newRow("color IQ2") << R"({"type": "color"})"
                               << "optical";
    QTest::newRow("laser IQ1") << R"({"type": "laser", "controller": "IQ1"})"
                               << "distance";
    QTest::newRow("touch") << R"({"type": "touch", "controller": "IQ1"})"
                           << "bumper";
    QTest::newRow("other") << R"({"type": "gyro"})"
                           << "gyro";
    QTest::newRow("no type") << "{}"
                             << "";
    QTest::newRow("vexDevice wins") << R"({"type": "ultrasonic", "vexDevice": "touchled"})"
                                    << "touchled";
    // An empty vexDevice counts as absent, so the kind is derived from the type again.
    QTest::newRow("empty vexDevice") << R"({"type": "touch", "vexDevice": ""})"
                                     << "bumper";
}

void PlatformCatalogTest::deviceType()
{
    QFETCH(QString, sensor);
    QFETCH(QString, kind);
    QCOMPARE(vexDeviceType(obj(sensor.toUtf8())), kind);
}

void PlatformCatalogTest::hostHeader_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // The match takes in the white space before the directive, and the replacement starts with a
    // line feed of its own. An include on the first line therefore moves down to the second.
    QTest::newRow("indented first line") << "  #include <vex.h>\nint main() {}\n"
                                         << "\n#include \"vex/host/vex.h\"\nint main() {}\n";
    QTest::newRow("double quotes") << "// x\n#include \"vex.h\" // sdk\n"
                                   << "// x\n#include \"vex/host/vex.h\" // sdk\n";
    QTest::newRow("blank lines taken") << "a\n\n\n # include<vex.h>\n"
                                       << "a\n#include \"vex/host/vex.h\"\n";
    // The header name must be exactly vex.h; a longer name that begins with vex stays as it is.
    QTest::newRow("other header") << "#include <vex_motor.h>\n"
                                  << "#include <vex_motor.h>\n";
    QTest::newRow("not at line start") << "int x; #include <vex.h>\n"
                                       << "int x; #include <vex.h>\n";
}

void PlatformCatalogTest::hostHeader()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(useHostVexHeader(source), expected);
}

// The catalogue shipped with the installation holds what the studio reads from it.
void PlatformCatalogTest::shippedCatalogue()
{
    const QString path = QStringLiteral(KV_SOURCE_DIR "/resources/blocks/vex-catalog.js");
    const QJsonObject catalog = readEmbeddedJsonObject(path);
    QVERIFY(!catalog.isEmpty());
    const QJsonObject devices = catalog.value("devices").toObject();
    QVERIFY(devices.value("motor").toArray().size() >= 5);
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        // A device is an array read by position: elements 0 and 1 are texts that must not be
        // empty, and element 4 is the port.
        const QJsonArray entry = it->toArray();
        QVERIFY2(entry.size() >= 5 && !entry.at(0).toString().isEmpty() && !entry.at(1).toString().isEmpty(),
                 qPrintable(it.key()));
        bool ok = false;
        // The port has to be stored as text: toString gives an empty string for a JSON number, and
        // toInt then reports failure through ok.
        const int port = entry.at(4).toString().toInt(&ok);
        QVERIFY2(ok && port >= 1 && port <= 12, qPrintable(it.key()));
    }
    QSet<QString> categories;
    for (const QJsonValue &c : catalog.value("categories").toArray())
        categories.insert(c.toObject().value("id").toString());
    const QJsonObject enums = catalog.value("enums").toObject();
    // Argument types that need no list of values; any other type has to be a key of "enums".
    static const QSet<QString> plainTypes = {"Number", "String", "Symbol", "Port", "Callback", "MotorGroup"};
    // Device kinds a command may name although they have no entry under "devices".
    static const QSet<QString> builtInKinds = {"controller", "inertial", "motorGroup", "drive", "smartdrive"};
    QSet<QString> ids;
    for (const QJsonValue &value : catalog.value("commands").toArray()) {
        const QJsonObject command = value.toObject();
        const QString id = command.value("id").toString();
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
        QVERIFY2(categories.contains(command.value("category").toString()), qPrintable(id));
        const QString device = command.value("device").toString();
        QVERIFY2(device.isEmpty() || devices.contains(device) || builtInKinds.contains(device), qPrintable(id));
        // A command may exist in just one of the two languages, but not in neither.
        QVERIFY2(!command.value("cpp").toString().isEmpty() || !command.value("python").toString().isEmpty(),
                 qPrintable(id));
        const QJsonArray args = command.value("args").toArray();
        for (int i = 0; i < args.size(); ++i) {
            const QString type = args.at(i).toObject().value("type").toString();
            QVERIFY2(plainTypes.contains(type) || enums.contains(type), qPrintable(id + " " + type));
            // Arguments are numbered from 0, so a command with two of them needs both $0 and $1 in
            // its cpp text. A command with arguments can therefore not do without cpp, even if it
            // has python.
            QVERIFY2(command.value("cpp").toString().contains(QStringLiteral("$%1").arg(i)), qPrintable(id));
        }
    }
    // Read from the installation folder when no file is forced.
    setInstallationDirectoryForTests(QStringLiteral(KV_SOURCE_DIR));
    // Clears the kept catalogue after the folder is set, so that the next call reads from this
    // folder.
    resetVexHardwareCatalogForTests();
    QCOMPARE(vexHardwareCatalog(), catalog.value("hardware").toArray());
    // The catalogue read just above stays in memory, so the loop below still sees the shipped
    // entries although the folder is unset again.
    setInstallationDirectoryForTests(QString());
    QSet<QString> hardwareIds;
    for (const QJsonValue &value : vexHardwareCatalog()) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value("id").toString();
        QVERIFY(!id.isEmpty() && !entry.value("title").toString().isEmpty());
        QVERIFY2(devices.contains(id), qPrintable(id));
        QCOMPARE(entry.value("size").toArray().size(), 2);
        const QJsonValue generation = entry.value("generation");
        // The generation may be left out, but if present it must be the number 1 or 2; text such
        // as "2" reads as 0 and fails.
        QVERIFY(generation.isUndefined() || generation.toInt() == 1 || generation.toInt() == 2);
        hardwareIds.insert(id);
    }
    QVERIFY(vexHardwareById("motor").value("sensor").toString().isEmpty());
    // Every kind a sensor record maps to has its hardware item.
    for (const char *type : {"ultrasonic", "color", "touch", "laser"})
        for (const char *controller : {"IQ1", "IQ2"})
            QVERIFY(hardwareIds.contains(vexDeviceType(QJsonObject{{"type", type}, {"controller", controller}})));
    // A missing aivision entry would read as 0, so this checks that the item exists as well as its
    // generation.
    QCOMPARE(vexHardwareById("aivision").value("generation").toInt(), 2);
}

QTEST_GUILESS_MAIN(PlatformCatalogTest)
#include "tst_PlatformCatalog.moc"
