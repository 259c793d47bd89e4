/*
 * Checks how a device configuration is cut out of a robot description, merged back into one, and
 * carried inside a program file as a comment line holding JSON. The data-driven tests take their
 * rows from the slot of the same name ending in _data, and a small helper turns JSON text into
 * objects. The scanner tests fix which comment line counts as the header, the writing tests fix
 * where it goes and what it contains, and the round trip chains writing, reading and applying. The
 * last test reads files from disk, covering the size limit, the JSON-based formats and unusable
 * input. The test class has no fields, so no test depends on another having run.
 */
#include "core/DeviceConfiguration.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Fixtures are parsed at run time, so a typo in one gives an empty object instead of a failure.
// The warning matters because an empty object on the expected side could equal an empty result and
// let a broken row pass.
QJsonObject obj(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        qWarning("bad fixture JSON: %s", qPrintable(json));
    return doc.object();
}

// The QFile is local, so its destructor flushes and closes the file before the caller opens the
// returned path. WriteOnly truncates, so one name can be reused for different contents within a
// test. The file lives only as long as the caller's QTemporaryDir.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Carries keys that must not reach the configuration of this robot: id, name, platform, cells and
// vexLeftPort. The bare 7 among the sensors is an entry that is not an object.
const char *const kT2Robot = R"({"id": 1, "name": "R", "platform": "quelta", "controller": "T2",
    "leftPort": "A", "rightPort": "B", "motorNames": {"A": "left"}, "sensorNames": {"1": "eye"},
    "sensors": [{"port": 1, "type": "color", "name": "eye"}, 7], "vexLeftPort": 3, "cells": {"1": 2}})";

// Here sensorNames is a number where an object belongs, and the expected subset has {} in its
// place. The key extra has to disappear, while the vex keys stay.
const char *const kIq2Robot = R"({"platform": "vex", "controller": "IQ2", "leftPort": "A",
    "motorNames": {"A": "L"}, "sensorNames": 5, "sensors": [{"port": 2, "type": "touch", "name": "bump"}],
    "vexLeftPorts": [1], "vexInertialDirection": "left", "extra": true})";

} // namespace

class DeviceConfigurationTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the _data slot first and then calls its partner once per row, matching them by
    // name, so the two must be renamed together. A slot without a partner runs once.
    void subset_data();
    void subset();
    void apply_data();
    void apply();
    void cppScanner_data();
    void cppScanner();
    void pythonScanner_data();
    void pythonScanner();
    void basicLine_data();
    void basicLine();
    void writing_data();
    void writing();
    void roundTrip_data();
    void roundTrip();
    void programFiles();
};

// In each row the robot goes through deviceConfiguration, and the result must equal the expected
// object exactly, so a key too many fails just like a missing one.
void DeviceConfigurationTest::subset_data()
{
    QTest::addColumn<QString>("robot");
    QTest::addColumn<bool>("keepNames");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quelta without names")
        << kT2Robot << false
        << R"({"controller": "T2", "leftPort": "A", "rightPort": "B", "sensors": [{"port": 1, "type": "color"}, {}]})";
    // Keeping names brings back the motorNames and sensorNames maps only; the name inside a sensor
    // entry is still removed. The 7 becomes {} rather than vanishing, so later entries would keep
    // their index.
    QTest::newRow("quelta with names")
        << kT2Robot << true << R"({"controller": "T2", "leftPort": "A", "rightPort": "B", "motorNames": {"A": "left"},
               "sensorNames": {"1": "eye"}, "sensors": [{"port": 1, "type": "color"}, {}]})";
    // The flag is false, yet the names survive, including the one inside the sensor entry. For a
    // vex robot the flag therefore does not strip anything.
    QTest::newRow("vex keeps names and vex keys")
        << kIq2Robot << false << R"({"controller": "IQ2", "leftPort": "A", "motorNames": {"A": "L"}, "sensorNames": {},
               "sensors": [{"port": 2, "type": "touch", "name": "bump"}], "vexLeftPorts": [1],
               "vexInertialDirection": "left"})";
    QTest::newRow("motor devices lose names")
        << R"({"controller": "EV3", "motorDevices": [{"port": "B", "name": "x"}, "c"]})" << false
        << R"({"controller": "EV3", "motorDevices": [{"port": "B"}, {}]})";
    // Absent keys stay absent; no defaults are filled in.
    QTest::newRow("empty") << "{}" << true << "{}";
}

void DeviceConfigurationTest::subset()
{
    QFETCH(QString, robot);
    QFETCH(bool, keepNames);
    QFETCH(QString, expected);
    QCOMPARE(deviceConfiguration(obj(robot), keepNames), obj(expected));
}

// A configuration applies only when its controller equals the robot's; otherwise the robot comes
// back unchanged.
void DeviceConfigurationTest::apply_data()
{
    QTest::addColumn<QString>("robot");
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("expected");
    QTest::newRow("other controller") << R"({"controller": "T2", "leftPort": "A"})"
                                      << R"({"controller": "T3", "leftPort": "C"})"
                                      << R"({"controller": "T2", "leftPort": "A"})";
    QTest::newRow("empty configuration") << R"({"controller": "T2"})"
                                         << "{}"
                                         << R"({"controller": "T2"})";
    // Two missing controllers count as equal, so this configuration is applied and leftPort
    // changes from A to C.
    QTest::newRow("both without controller") << R"({"leftPort": "A"})"
                                             << R"({"leftPort": "C"})"
                                             << R"({"leftPort": "C"})";
    // Sensors come from the configuration, but their names come from the robot, looked up by port.
    // Port 1 occurs twice in the robot, as a and later as z, and the first one wins over both z
    // and the configured name new. Port 2 has no name to restore, port 4 is new, and the
    // configured motorNames are ignored.
    QTest::newRow("sensor names kept by port")
        << R"({"controller": "EV3", "platform": "ev3", "sensors": [{"port": 1, "name": "a"}, {"port": 2}, {"port": 1, "name": "z"}]})"
        << R"({"controller": "EV3", "sensors": [{"port": 1, "type": "touch", "name": "new"}, {"port": 2, "type": "color"},
               {"port": 4, "type": "gyro"}], "motorNames": {"A": "m"}})"
        << R"({"controller": "EV3", "platform": "ev3", "sensors": [{"port": 1, "type": "touch", "name": "a"},
               {"port": 2, "type": "color"}, {"port": 4, "type": "gyro"}]})";
    // For vex the direction is reversed: the configured name replaces old, and motorNames are
    // taken over as well.
    QTest::newRow("vex takes the configured names")
        << R"({"controller": "IQ2", "platform": "vex", "sensors": [{"port": 1, "name": "old"}]})"
        << R"({"controller": "IQ2", "sensors": [{"port": 1, "type": "touch", "name": "new"}], "motorNames": {"A": "m"}})"
        << R"({"controller": "IQ2", "platform": "vex", "sensors": [{"port": 1, "type": "touch", "name": "new"}],
               "motorNames": {"A": "m"}})";
    // A car drive also gets its own ports, derived from the left and right ones. On this platform
    // steering takes the left port, A, and traction the right port, B. The other drive keys, such
    // as wheelBase, must survive.
    QTest::newRow("car drive quelta")
        << R"({"controller": "T2", "platform": "quelta", "drive": {"type": "car", "wheelBase": 200}})"
        << R"({"controller": "T2", "leftPort": "A", "rightPort": "B"})"
        << R"({"controller": "T2", "platform": "quelta", "leftPort": "A", "rightPort": "B",
               "drive": {"type": "car", "wheelBase": 200, "steeringPort": "A", "tractionPort": "B"}})";
    // The mapping is swapped here: steering takes the right port, C, and traction the left port,
    // B.
    QTest::newRow("car drive ev3") << R"({"controller": "EV3", "platform": "ev3", "drive": {"type": "car"}})"
                                   << R"({"controller": "EV3", "leftPort": "B", "rightPort": "C"})"
                                   << R"({"controller": "EV3", "platform": "ev3", "leftPort": "B", "rightPort": "C",
               "drive": {"type": "car", "steeringPort": "C", "tractionPort": "B"}})";
    // With only one port known, leftPort is still applied but the drive object is left as it was,
    // without half a pair of ports.
    QTest::newRow("car drive needs both ports")
        << R"({"controller": "EV3", "drive": {"type": "car"}})"
        << R"({"controller": "EV3", "leftPort": "B"})"
        << R"({"controller": "EV3", "leftPort": "B", "drive": {"type": "car"}})";
}

void DeviceConfigurationTest::apply()
{
    QFETCH(QString, robot);
    QFETCH(QString, configuration);
    QFETCH(QString, expected);
    QCOMPARE(applyDeviceConfiguration(obj(robot), obj(configuration)), obj(expected));
}

// The scanner has to follow C and C++ lexical rules, because text that looks like a header may sit
// inside a comment or a string. An empty second column means no match is expected.
void DeviceConfigurationTest::cppScanner_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");
    const QString line = R"(// Kelvaris devices: {"controller":"EV3"})";
    const QString later = R"(// Kelvaris devices: {"controller":"T2"})";
    QTest::newRow("plain") << "int a;\n" + line + "\nint b;\n" << line;
    // The match runs to the line feed, so trailing blanks and the carriage return belong to the
    // captured text.
    QTest::newRow("crlf and trailing blanks") << "int a;\r\n" + line + " \t\r\nint b;\r\n" << line + " \t\r";
    QTest::newRow("indented") << "  " + line + "\n"
                              << "";
    QTest::newRow("no space after mark") << R"(//Kelvaris devices: {"controller":"EV3"})"
                                            "\n"
                                         << "";
    QTest::newRow("hash form") << R"(# Kelvaris devices: {"controller":"EV3"})"
                                  "\n"
                               << "";
    QTest::newRow("block comment") << "/*\n" + line + "\n*/\n"
                                   << "";
    QTest::newRow("after block comment") << "/*\n" + line + "\n*/\n" + later + "\n" << later;
    QTest::newRow("unclosed block comment") << "/* open\n" + line + "\n"
                                            << "";
    // The inner )\" does not end the raw string, since its delimiter is xy; only )xy\" does. A
    // scanner that stopped early would lose track of where code resumes.
    QTest::newRow("raw string with delimiter") << "auto s = R\"xy(\n" + line + "\n)\" )xy\";\n" + later + "\n" << later;
    QTest::newRow("unclosed raw string") << "auto s = R\"(\n" + line + "\n"
                                         << "";
    // A backslash at the end of a line comment pulls the next line into that comment, so the first
    // header is not a header and the second one is. The following row checks the same with a
    // carriage return between the backslash and the line feed.
    QTest::newRow("continued line comment") << "// note \\\n" + line + "\n" + later + "\n" << later;
    QTest::newRow("continued line comment crlf") << "// note \\\r\n" + line + "\r\n" + later + "\r\n" << later + "\r";
    // A header without a controller does not end the search; the scan goes on to the next
    // candidate. An empty controller is treated the same way.
    QTest::newRow("no controller passed over") << R"(// Kelvaris devices: {"leftPort":"A"})"
                                                  "\n" + later
                                                      + "\n"
                                               << later;
    QTest::newRow("empty controller") << R"(// Kelvaris devices: {"controller":""})"
                                         "\n"
                                      << "";
    QTest::newRow("string across no line") << "const char *s = \"/*\";\n" + line + "\n" << line;
    QTest::newRow("char literal") << "char c = '\"';\n" + line + "\n" << line;
    QTest::newRow("unterminated string ends at line") << "x = \"abc\n" + line + "\n" << line;
    // C++ allows at most 16 characters in a raw string delimiter, and this one has 17. The quote
    // then opens an ordinary string, which ends at the line feed, so the header below is found.
    QTest::newRow("R without paren far") << "R\"12345678901234567(\n" + line + "\n" << line;
}

void DeviceConfigurationTest::cppScanner()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    const QRegularExpressionMatch match = findCppDeviceHeader(text);
    QCOMPARE(match.hasMatch() ? match.captured(0) : QString(), found);
}

// Python has its own scanner, since triple quotes, and not block comments or raw string
// delimiters, can hide a header here.
void DeviceConfigurationTest::pythonScanner_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");
    const QString line = R"(# Kelvaris devices: {"controller":"T2"})";
    const QString later = R"(# Kelvaris devices: {"controller":"T3"})";
    QTest::newRow("plain") << "import dxu\n" + line + "\n" << line;
    QTest::newRow("slash form never") << R"(// Kelvaris devices: {"controller":"T2"})"
                                         "\n"
                                      << "";
    QTest::newRow("in triple string") << "s = \"\"\"\n" + line + "\n\"\"\"\n" + later + "\n" << later;
    QTest::newRow("single quotes triple") << "s = '''\n" + line + "\n'''\n" + later + "\n" << later;
    // A triple quote that never closes would normally hide the header, but it is still accepted
    // when only blank lines follow it. The next row adds x = 1 after it, and then nothing is
    // found.
    QTest::newRow("unclosed string at end") << "s = \"\"\"\n" + line + "\n\n  \n" << line;
    QTest::newRow("unclosed string then code") << "s = \"\"\"\n" + line + "\nx = 1\n"
                                               << "";
    // The apostrophe belongs to a comment and must not open a string that would run over the next
    // line.
    QTest::newRow("quote in comment") << "# it's\n" + line + "\n" << line;
    QTest::newRow("escaped quote") << "s = 'a\\'b'\n" + line + "\n" << line;
    QTest::newRow("single string closed by line feed") << "s = 'abc\n" + line + "\n" << line;
    // Unlike the C scanner, this one accepts a header without a controller.
    QTest::newRow("no controller still found") << "# Kelvaris devices: {}\n"
                                               << "# Kelvaris devices: {}";
    QTest::newRow("crlf") << "x = 1\r\n" + line + "\r\n" << line + "\r";
}

void DeviceConfigurationTest::pythonScanner()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    const QRegularExpressionMatch match = findPythonDeviceHeader(text);
    QCOMPARE(match.hasMatch() ? match.captured(0) : QString(), found);
}

// Basic headers are found without a lexical scan being tested: either comment mark works, and the
// first header in the text wins. Bad JSON and a missing header both give an empty object, so a
// caller cannot tell them apart.
void DeviceConfigurationTest::basicLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quote mark")
        << "TextWindow.WriteLine(1)\n' Kelvaris devices: {\"controller\":\"EV3\",\"motorNames\":{\"A\":\"m\"}}\n"
        << R"({"controller":"EV3","motorNames":{"A":"m"}})";
    QTest::newRow("first of several")
        << "# Kelvaris devices: {\"controller\":\"NXT\"}\n' Kelvaris devices: {\"controller\":\"EV3\"}\n"
        << R"({"controller":"NXT"})";
    QTest::newRow("not an object") << "' Kelvaris devices: {x}\n"
                                   << "{}";
    QTest::newRow("none") << "x = 1\n"
                          << "{}";
}

void DeviceConfigurationTest::basicLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(parseDeviceHeaderLine(text), obj(expected));
}

// The header is replaced where a valid one exists and otherwise appended as the last line. The
// source's line ending is reused for added text, and a missing final line end is supplied first so
// the header starts on its own line.
void DeviceConfigurationTest::writing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString cpp = R"(// Kelvaris devices: {"controller":"EV3","leftPort":"B"})";
    QTest::newRow("empty source") << ""
                                  << "a.cpp" << cpp + "\n";
    QTest::newRow("no final line feed") << "int x;"
                                        << "a.cpp"
                                        << "int x;\n" + cpp + "\n";
    QTest::newRow("crlf source") << "int x;\r\nint y;"
                                 << "a.c"
                                 << "int x;\r\nint y;\r\n" + cpp + "\r\n";
    // The two blanks after the old header go away with it, but its carriage return stays. The .nxc
    // extension gets the same // form as C sources.
    QTest::newRow("replace keeps cr") << "a\r\n// Kelvaris devices: {\"controller\":\"EV3\"}  \r\nb\r\n"
                                      << "a.nxc"
                                      << "a\r\n" + cpp + "\r\nb\r\n";
    // Replacing uses the same idea of a header as reading: this one is inside a block comment, so
    // it stays untouched and a new line is appended.
    QTest::newRow("line in comment is not replaced")
        << "/* // Kelvaris devices: {\"controller\":\"EV3\"} */\n"
        << "a.cpp"
        << "/* // Kelvaris devices: {\"controller\":\"EV3\"} */\n" + cpp + "\n";
    // The extension is compared without regard to case. The old header holds no controller, yet it
    // is replaced and not duplicated, because the Python scanner accepts it.
    QTest::newRow("python") << "x = 1\n# Kelvaris devices: {}\n"
                            << "A.PY"
                            << "x = 1\n# Kelvaris devices: {\"controller\":\"EV3\",\"leftPort\":\"B\"}\n";
    // Basic files are the ones whose header carries motorNames; the robot below is the same for
    // each row.
    QTest::newRow("basic keeps names")
        << "x = 1\n"
        << "a.bas"
        << "x = 1\n' Kelvaris devices: {\"controller\":\"EV3\",\"leftPort\":\"B\",\"motorNames\":{\"B\":\"left\"}}\n";
}

void DeviceConfigurationTest::writing()
{
    QFETCH(QString, source);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QJsonObject robot =
        obj(R"({"controller": "EV3", "leftPort": "B", "motorNames": {"B": "left"}, "name": "R"})");
    QCOMPARE(DeviceHeaderLine::write(source, path, robot), expected);
}

// Each source is built with both line endings. The Python and C++ sources contain a decoy header
// inside a string, with controller X, that must be neither replaced nor read back. The Basic
// source has a real one to replace, and the C source lacks a final line end.
void DeviceConfigurationTest::roundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("namesKept");
    for (const char *eol : {"\n", "\r\n"}) {
        const QString e = QString::fromLatin1(eol);
        const QString tag = e.size() == 1 ? " LF" : " CRLF";
        QTest::newRow(qPrintable("basic" + tag)) << "p.bas"
                                                 << "Motor.Start(\"B\", 50)" + e + "' Kelvaris devices: {}" + e << true;
        QTest::newRow(qPrintable("python" + tag))
            << "p.py"
            << "s = '''" + e + "# Kelvaris devices: {\"controller\":\"X\"}" + e + "'''" + e + "print(s)" + e << false;
        QTest::newRow(qPrintable("cpp" + tag))
            << "p.cpp"
            << "auto s = R\"d(" + e + "// Kelvaris devices: {\"controller\":\"X\"}" + e + ")d\";" + e << false;
        QTest::newRow(qPrintable("c" + tag)) << "p.c"
                                             << "/* x */" + e + "int main() { return 0; }" << false;
    }
}

// Follows one configuration through the full cycle: write it into the source, save the file, read
// it back and apply it to the robot. The names are Cyrillic, so the Basic rows also check that
// non-ASCII text survives UTF-8.
void DeviceConfigurationTest::roundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(QString, source);
    QFETCH(bool, namesKept);
    const QJsonObject robot = obj(R"({"controller": "EV3", "platform": "ev3", "leftPort": "B", "rightPort": "C",
        "motorNames": {"B": "лев"}, "sensorNames": {"1": "касание"}, "sensors": [{"port": 1, "type": "touch", "name": "касание"}]})");
    const QString written = DeviceHeaderLine::write(source, fileName, robot);
    // The header goes in place of an old one or at the end, never in front, so the beginning of
    // the source must be unchanged.
    QVERIFY(written.startsWith(source.left(5)));
    // Writing again replaces the line in place.
    QCOMPARE(DeviceHeaderLine::write(written, fileName, robot), written);
    QTemporaryDir dir;
    const QString path = writeFile(dir, fileName, written.toUtf8());
    const DeviceConfiguration read = readProgramDeviceConfiguration(path);
    QCOMPARE(read, deviceConfiguration(robot, namesKept));
    QCOMPARE(read.contains("motorNames"), namesKept);
    // Files other than Basic lose the sensor names on writing. Applying must restore them from the
    // robot by port, so port 1 gets its name back and the sensors equal the originals.
    QCOMPARE(applyDeviceConfiguration(robot, read).value("sensors"), robot.value("sensors"));
    // The pattern finds a line feed not preceded by a carriage return, which would mean that the
    // writer mixed line endings.
    if (source.contains("\r\n"))
        QVERIFY(!written.contains(QRegularExpression("[^\r]\n")));
}

// Reading never reports an error: each unusable file here gives an empty object.
void DeviceConfigurationTest::programFiles()
{
    QTemporaryDir dir;
    const QByteArray line = "// Kelvaris devices: {\"controller\":\"T2\"}\n";
    // The limit is inclusive. Blanks after the header pad the file to exactly maxProgramFileSize
    // bytes, which is still read; one more byte makes the whole file count as having no
    // configuration, although the header is at its start.
    QByteArray exact = line;
    exact.append(QByteArray(DeviceHeaderLine::maxProgramFileSize - line.size(), ' '));
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "exact.c", exact)), obj(R"({"controller":"T2"})"));
    exact.append(' ');
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "over.c", exact)), QJsonObject());
    QCOMPARE(readProgramDeviceConfiguration(dir.filePath("missing.c")), QJsonObject());

    // Block files are JSON themselves and keep the configuration under a key instead of in a
    // comment line. It is still filtered on reading, so other is dropped, and the upper-case
    // extension is recognised.
    const QByteArray blocks = R"({"format": "kelvaris-blocks", "deviceConfiguration": {"controller": "IQ1",
        "vexLeftPort": 1, "sensors": [{"port": 2, "name": "b"}], "other": 1}})";
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "p.QLBLOCKS", blocks)),
             obj(R"({"controller": "IQ1", "vexLeftPort": 1, "sensors": [{"port": 2, "name": "b"}]})"));
    // The value under the key must be an object; a number is ignored, as is a file that does not
    // parse.
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "p.kvdiagram", R"({"deviceConfiguration": 3})")),
             QJsonObject());
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "p.kvdiagram", "not json")), QJsonObject());
    // A Python file never takes the // form, a C file never the # form.
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "p.py", line)), QJsonObject());
    QCOMPARE(readProgramDeviceConfiguration(writeFile(dir, "p.ino", "# Kelvaris devices: {\"controller\":\"UNO\"}\n")),
             QJsonObject());
}

// Provides main with a QCoreApplication and no GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DeviceConfigurationTest)
#include "tst_DeviceConfiguration.moc"
