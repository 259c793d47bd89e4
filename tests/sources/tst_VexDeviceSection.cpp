/*
 * Checks how a robot's JSON configuration becomes a marked block of VEX device declarations inside
 * a user's C++ or Python source. Most cases build a configuration with robot(), pass it through
 * write() and look at the returned text or error, while a few call the declaration builder or the
 * side port lookup directly. The refused inputs are expected to return an error together with the
 * source unchanged. Expected lines depend on the device catalogue, which most cases read from the
 * staged resources and one writes itself. The last case hands a written program to g++, so it
 * needs that compiler on the path.
 */
#include "sources/VexDeviceSection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// KV_STAGE_DIR is a string literal set by the build, so the staged catalogue must exist before
// these tests run.
QString catalog()
{
    return QStringLiteral(KV_STAGE_DIR) + u"/resources/blocks/vex-catalog.js"_s;
}

// Two named motors on A and F (the default drive sides), a distance sensor on 7.
QJsonObject robot(const QString &controller = u"IQ2"_s)
{
    // Motors are keyed by port letter and sensors by port number: A is port 1 and F is port 6. The
    // controller matters too, since IQ2 brings an inertial sensor and a smart drive that IQ1 goes
    // without.
    return QJsonObject{
        {u"platform"_s, u"vex"_s},
        {u"controller"_s, controller},
        {u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}, {u"F"_s, u"large"_s}}},
        {u"motorNames"_s, QJsonObject{{u"A"_s, u"LeftMotor"_s}, {u"F"_s, u"RightMotor"_s}}},
        {u"sensors"_s, QJsonArray{QJsonObject{{u"port"_s, 7}, {u"type"_s, u"laser"_s}}}},
    };
}

// Returns the lines between the two markers, or an empty list when either marker is absent. The
// begin marker has to come before the end marker.
QStringList sectionLines(const QString &text, bool python = false)
{
    const QString marker = python ? u"# Kelvaris VEX devices "_s : u"// Kelvaris VEX devices "_s;
    const qsizetype begin = text.indexOf(marker + u"begin"_s);
    const qsizetype end = text.indexOf(marker + u"end"_s);
    if (begin < 0 || end < 0)
        return {};
    QStringList lines = text.mid(begin, end - begin).split(u'\n', Qt::SkipEmptyParts);
    // The slice starts at the begin marker, so its first line is the marker itself and not a
    // declaration.
    lines.removeFirst();
    return lines;
}

studio::VexSectionResult write(const QString &source, const QJsonObject &r, bool python = false)
{
    return studio::writeVexDeviceSection(source, r, python, catalog());
}

// Keeps the order of the declarations, so an index found in this list can be used on the
// declarations as well.
QStringList names(const QList<studio::VexDeviceDeclaration> &declarations)
{
    QStringList result;
    for (const auto &d : declarations)
        result << d.name;
    return result;
}

} // namespace

class VexDeviceSectionTest : public QObject
{
    Q_OBJECT

private slots:
    void cppSourceGetsIncludeAndSection();
    void insertionAfterVexInclude_data();
    void insertionAfterVexInclude();
    void pythonPrologue();
    void idempotent_data();
    void idempotent();
    void nameFailures_data();
    void nameFailures();
    void userDeclarationPorts();
    void declarationForms_data();
    void declarationForms();
    void changedCatalogueIsReadAgain_data();
    void changedCatalogueIsReadAgain();
    void drivetrains_data();
    void drivetrains();
    void motorGroups();
    void generations();
    void reverseByRightSide();
    void boundaryFailures_data();
    void boundaryFailures();
    void emptySectionRemoved();
    void sidePorts_data();
    void sidePorts();
    void notVexOrNoCatalogue();
    void crlfKept();
    void writtenSectionCompiles();
};

void VexDeviceSectionTest::cppSourceGetsIncludeAndSection()
{
    const studio::VexSectionResult r = write(u"int main() {}\n"_s, robot());
    QVERIFY(r.error.isEmpty());
    // The whole text is compared because order counts: the motors and the inertial sensor must be
    // declared before the drivetrains that take them as arguments. The right motor is reversed
    // since port 6 is on the default right side, and the unnamed sensor is called after its type
    // and port.
    QCOMPARE(r.text,
             u"#include \"vex.h\"\n"
             u"// Kelvaris VEX devices begin\n"
             u"using namespace vex;\n"
             u"vex::brain Brain;\n"
             u"vex::motor LeftMotor(vex::PORT1, false);\n"
             u"vex::motor RightMotor(vex::PORT6, true);\n"
             u"vex::distance distance_7(vex::PORT7);\n"
             u"vex::controller controller_1;\n"
             u"vex::inertial inertial_1;\n"
             u"vex::drivetrain drive(LeftMotor, RightMotor, 200, 145.3966, 101.6, vex::mm, 1);\n"
             u"vex::smartdrive smart_drive(LeftMotor, RightMotor, inertial_1, 200, 145.3966, 101.6, vex::mm, 1);\n"
             u"// Kelvaris VEX devices end\n"
             u"\n"
             u"int main() {}\n"_s);
}

void VexDeviceSectionTest::insertionAfterVexInclude_data()
{
    QTest::addColumn<QString>("source");
    // Text that must appear in the result without a gap; its tail is the start of the begin
    // marker, which pins the place of the section.
    QTest::addColumn<QString>("before");
    QTest::newRow("third line") << u"// a\n#include <cmath>\n#include \"vex.h\"\nint main() {}\n"_s
                                << u"// a\n#include <cmath>\n#include \"vex.h\"\n// Kelvaris"_s;
    // The include has no line break after it, so one must be added or the marker would land on the
    // include line.
    QTest::newRow("last line without break") << u"// a\n#include <vex.h>"_s << u"// a\n#include <vex.h>\n// Kelvaris"_s;
    // The section goes below the user's own using line and brain, not straight after the include.
    QTest::newRow("after the brain") << u"#include \"vex.h\"\nusing namespace vex;\nbrain Brain;\nint x;\n"_s
                                     << u"using namespace vex;\nbrain Brain;\n// Kelvaris"_s;
}

void VexDeviceSectionTest::insertionAfterVexInclude()
{
    QFETCH(QString, source);
    QFETCH(QString, before);
    const studio::VexSectionResult r = write(source, robot(u"IQ1"_s));
    QVERIFY(r.error.isEmpty());
    QVERIFY2(r.text.contains(before), qPrintable(r.text));
    // The source already includes vex.h, in quotes or angle brackets, so a second include must not
    // be added.
    QCOMPARE(r.text.count(u"#include"_s), source.count(u"#include"_s));
}

void VexDeviceSectionTest::pythonPrologue()
{
    // Python accepts a __future__ import only ahead of other statements, and a docstring only as
    // the first one. The section's own import must therefore come after both.
    const QString source = u"\"\"\"Docstring\nmore\"\"\"\nfrom __future__ import annotations\nprint(1)\n"_s;
    const studio::VexSectionResult r = write(source, robot(), true);
    QVERIFY(r.error.isEmpty());
    QVERIFY(r.text.startsWith(
        u"\"\"\"Docstring\nmore\"\"\"\nfrom __future__ import annotations\n"
        u"# Kelvaris VEX devices begin\nimport vex\nLeftMotor = vex.Motor(vex.Ports.PORT1, False)\n"_s));
    QVERIFY(r.text.endsWith(u"# Kelvaris VEX devices end\n\nprint(1)\n"_s));
    QVERIFY(sectionLines(r.text, true).contains(u"controller_1 = vex.Controller()"_s));
    QVERIFY(sectionLines(r.text, true).contains(u"inertial_1 = vex.Inertial()"_s));

    // With no prologue to skip, the section opens the file.
    const studio::VexSectionResult empty = write(QString(), robot(), true);
    QVERIFY(empty.text.startsWith(u"# Kelvaris VEX devices begin\n"_s));
}

void VexDeviceSectionTest::idempotent_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("python");
    QTest::newRow("cpp") << u"int main() {}\n"_s << false;
    // This source and the last one lack a final line break, which a second write must not treat
    // differently from the first.
    QTest::newRow("cpp with own brain") << u"#include \"vex.h\"\nvex::brain Brain;\nint main() {}"_s << false;
    QTest::newRow("python") << u"import vex\nprint(1)\n"_s << true;
    QTest::newRow("python prologue") << u"# comment\n\nprint(1)"_s << true;
}

void VexDeviceSectionTest::idempotent()
{
    QFETCH(QString, source);
    QFETCH(bool, python);
    const QString once = write(source, robot(), python).text;
    // Without this check a write that changed nothing would pass the comparison below.
    QVERIFY(once != source);
    QCOMPARE(write(once, robot(), python).text, once);
}

void VexDeviceSectionTest::nameFailures_data()
{
    QTest::addColumn<QString>("name");
    // The first three rows clash with names the section declares itself, main and vex are taken by
    // the program and the library, and the last two aren't valid identifiers.
    QTest::newRow("drive") << u"drive"_s;
    QTest::newRow("controller_1") << u"controller_1"_s;
    QTest::newRow("Brain") << u"Brain"_s;
    QTest::newRow("main") << u"main"_s;
    QTest::newRow("vex") << u"vex"_s;
    QTest::newRow("digit") << u"1motor"_s;
    QTest::newRow("dash") << u"left-motor"_s;
}

void VexDeviceSectionTest::nameFailures()
{
    QFETCH(QString, name);
    QJsonObject r = robot();
    // toObject() yields a copy, so the edited names have to be put back into the configuration.
    QJsonObject motorNames = r.value(u"motorNames"_s).toObject();
    motorNames.insert(u"A"_s, name);
    r.insert(u"motorNames"_s, motorNames);
    const QString source = u"int main() {}\n"_s;
    const studio::VexSectionResult result = write(source, r);
    QCOMPARE(result.error, u"Укажи уникальное имя для устройства «%1»."_s.arg(name));
    // A refused name leaves the user's source exactly as it was.
    QCOMPARE(result.text, source);
}

void VexDeviceSectionTest::userDeclarationPorts()
{
    // The robot has LeftMotor on A, which is port 1, while the source puts it on port 2.
    const QString other = u"#include \"vex.h\"\nvex::motor LeftMotor(vex::PORT2, false);\n"_s;
    const studio::VexSectionResult clash = write(other, robot());
    QCOMPARE(clash.error, u"Имя «LeftMotor» уже объявлено для другого порта."_s);
    QCOMPARE(clash.text, other);

    const studio::VexSectionResult same =
        write(u"#include \"vex.h\"\nvex::motor LeftMotor(vex::PORT1, false);\n"_s, robot());
    QVERIFY(same.error.isEmpty());
    // With matching ports the user's declaration stands and the section omits its own. The search
    // includes the bracket because the drivetrain lines still mention LeftMotor as an argument.
    QVERIFY(!sectionLines(same.text).join(u'\n').contains(u"LeftMotor("_s));
    QVERIFY(sectionLines(same.text).contains(u"vex::motor RightMotor(vex::PORT6, true);"_s));

    const studio::VexSectionResult python = write(u"LeftMotor = vex.Motor(vex.Ports.PORT3)\n"_s, robot(), true);
    QCOMPARE(python.error, u"Имя «LeftMotor» уже объявлено для другого порта."_s);
}

// Where a user's declaration of LeftMotor (port 2, the robot has it on 1)
// stands decides whether it is one: only at a line's start, after "static" or
// "inline" words and an optional "vex::".
void VexDeviceSectionTest::declarationForms_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("python");
    QTest::addColumn<bool>("clash");
    const QString include = u"#include \"vex.h\"\n"_s;
    QTest::newRow("plain") << include + u"motor LeftMotor(vex::PORT2, false);\n"_s << false << true;
    QTest::newRow("static") << include + u"static vex::motor LeftMotor(vex::PORT2);\n"_s << false << true;
    // Tabs and repeated blanks between the words, and an initialiser after an equals sign, still
    // make a declaration.
    QTest::newRow("inline static, tabs") << include + u"inline\tstatic  motor\tLeftMotor = motor(PORT2);\n"_s << false
                                         << true;
    QTest::newRow("first line") << u"vex::motor LeftMotor(vex::PORT2);\n"_s << false << true;
    QTest::newRow("name on the next line") << include + u"vex::motor LeftMotor\n  (vex::PORT2);\n"_s << false << true;
    QTest::newRow("CRLF") << include + u"int x;\r\nvex::motor LeftMotor(vex::PORT2);\r\n"_s << false << true;
    // From here to the Python rows nothing counts as the user's declaration of the motor, so the
    // section is written despite port 2.
    QTest::newRow("indented") << include + u"  vex::motor LeftMotor(vex::PORT2);\n"_s << false << false;
    QTest::newRow("other type") << include + u"vex::distance LeftMotor(vex::PORT2);\n"_s << false << false;
    QTest::newRow("longer type") << include + u"vex::motors LeftMotor(vex::PORT2);\n"_s << false << false;
    QTest::newRow("in a call") << include + u"int main() { LeftMotor.spin(vex::forward); }\n"_s << false << false;
    QTest::newRow("python") << u"import vex\nLeftMotor = vex.Motor(vex.Ports.PORT2)\n"_s << true << true;
    QTest::newRow("python, no blank") << u"LeftMotor=vex.Motor(vex.Ports.PORT2)\n"_s << true << true;
    QTest::newRow("python, indented") << u"if True:\n    LeftMotor = vex.Motor(vex.Ports.PORT2)\n"_s << true << false;
    // The name must match as a whole; LeftMotor2 only begins with it.
    QTest::newRow("python, longer name") << u"LeftMotor2 = vex.Motor(vex.Ports.PORT2)\n"_s << true << false;
}

void VexDeviceSectionTest::declarationForms()
{
    QFETCH(QString, source);
    QFETCH(bool, python);
    QFETCH(bool, clash);
    const studio::VexSectionResult r = write(source, robot(), python);
    if (clash) {
        QCOMPARE(r.error, u"Имя «LeftMotor» уже объявлено для другого порта."_s);
        QCOMPARE(r.text, source);
    } else {
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // No error alone isn't enough: the section must really have been written.
        QVERIFY(!sectionLines(r.text, python).isEmpty());
    }
}

// A catalogue read once is read again when its file changes, also when the
// size stays the same.
void VexDeviceSectionTest::changedCatalogueIsReadAgain_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameSize");
    QTest::newRow("other size") << u"bigmotor"_s << false;
    // Both motoryy and motorzz have seven letters, so the file size can't reveal this change,
    // whereas bigmotor has eight.
    QTest::newRow("same size, later time") << u"motorzz"_s << true;
}

void VexDeviceSectionTest::changedCatalogueIsReadAgain()
{
    QFETCH(QString, second);
    QFETCH(bool, sameSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"vex-catalog.js"_s);
    // The file object ends with the lambda, which closes the file and flushes the text before the
    // next read.
    const auto writeCatalogue = [&path](const QString &motorClass) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            u"window.KelvarisVex = {\"devices\": {\"motor\": [\"%1\", \"Motor\"]}};\n"_s.arg(motorClass).toUtf8());
    };
    const QString source = u"#include \"vex.h\"\nint main() {}\n"_s;
    writeCatalogue(u"motoryy"_s);
    const QString first = studio::writeVexDeviceSection(source, robot(), false, path).text;
    // The first entry of the catalogue pair is the class name used in C++, so a made-up name shows
    // which version of the file was read.
    QVERIFY(first.contains(u"vex::motoryy LeftMotor(vex::PORT1, false);"_s));

    const QDateTime before = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    writeCatalogue(second);
    // Confirms that the row really tests what it says, a change with or without a different size.
    QCOMPARE(QFileInfo(path).size() == size, sameSize);
    if (sameSize) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Two quick writes can get the same time stamp, so the second is moved ten seconds ahead
        // to make the time differ for certain.
        QVERIFY(file.setFileTime(before.addSecs(10), QFileDevice::FileModificationTime));
    }
    const QString again = studio::writeVexDeviceSection(source, robot(), false, path).text;
    QVERIFY(again.contains(u"vex::%1 LeftMotor(vex::PORT1, false);"_s.arg(second)));
}

void VexDeviceSectionTest::drivetrains_data()
{
    QTest::addColumn<QJsonArray>("left");
    QTest::addColumn<QJsonArray>("right");
    QTest::addColumn<QStringList>("tail"); // the names after the inertial sensor
    // With several motors on a side, each side gets a group of its own, and both groups come
    // before the drivetrains that use them.
    QTest::newRow("two a side") << QJsonArray{1, 2} << QJsonArray{6, 7}
                                << QStringList{u"drive_right"_s, u"drive_left"_s, u"drive"_s, u"smart_drive"_s};
    // One motor against two gives no drivetrain at all, neither plain nor smart.
    QTest::newRow("uneven") << QJsonArray{1} << QJsonArray{6, 7} << QStringList{};
    QTest::newRow("one a side") << QJsonArray{1} << QJsonArray{6} << QStringList{u"drive"_s, u"smart_drive"_s};
    // Port 9 has no motor in this configuration, so the right side can't be built.
    QTest::newRow("unnamed port") << QJsonArray{1} << QJsonArray{9} << QStringList{};
    QTest::newRow("no left") << QJsonArray{} << QJsonArray{} << QStringList{};
}

void VexDeviceSectionTest::drivetrains()
{
    QFETCH(QJsonArray, left);
    QFETCH(QJsonArray, right);
    QFETCH(QStringList, tail);
    QJsonObject r{
        {u"platform"_s, u"vex"_s}, {u"controller"_s, u"IQ2"_s}, {u"vexLeftPorts"_s, left}, {u"vexRightPorts"_s, right}};
    r.insert(u"motorTypes"_s,
             QJsonObject{{u"A"_s, u"large"_s}, {u"B"_s, u"large"_s}, {u"F"_s, u"large"_s}, {u"G"_s, u"large"_s}});
    r.insert(u"motorNames"_s, QJsonObject{{u"A"_s, u"la"_s}, {u"B"_s, u"lb"_s}, {u"F"_s, u"ra"_s}, {u"G"_s, u"rb"_s}});
    // Passing the classes directly keeps the catalogue file out of this test.
    const QJsonObject classes = QJsonObject{{u"motor"_s, QJsonArray{u"motor"_s, u"Motor"_s}}};
    const auto declarations = studio::buildVexDeviceDeclarations(classes, r, false);
    const QStringList all = names(declarations);
    // If inertial_1 were absent, indexOf() would give -1 and the slice would start at 0. The motor
    // names would then be in it and the comparison would fail, even for an empty tail.
    QCOMPARE(all.mid(all.indexOf(u"inertial_1"_s) + 1), tail);
    if (tail.size() == 4) {
        QCOMPARE(declarations.at(all.indexOf(u"drive_left"_s)).args, u"la, lb"_s);
        // The left group is the first argument although the right group is declared first.
        QVERIFY(declarations.at(all.indexOf(u"drive"_s)).args.startsWith(u"drive_left, drive_right, 200"_s));
    }
    // With a single motor on each side the motors are passed as they are, without groups.
    if (tail.size() == 2)
        QCOMPARE(declarations.at(all.indexOf(u"drive"_s)).args, u"la, ra, 200, 145.3966, 101.6, vex::mm, 1"_s);
}

void VexDeviceSectionTest::motorGroups()
{
    QJsonObject r = robot(u"IQ1"_s);
    // Only group 1 can be written: port 3 of group 2 has no motor and group 3 has just one member.
    r.insert(u"vexMotorGroups"_s,
             QJsonObject{{u"1"_s, QJsonArray{1, 6}}, {u"2"_s, QJsonArray{1, 3}}, {u"3"_s, QJsonArray{6}}});
    const QStringList lines = sectionLines(write(QString(), r, true).text, true);
    QVERIFY(lines.contains(u"motor_group_1 = vex.MotorGroup(LeftMotor, RightMotor)"_s));
    QVERIFY(!lines.join(u'\n').contains(u"motor_group_2"_s)); // port 3 has no motor
    QVERIFY(!lines.join(u'\n').contains(u"motor_group_3"_s)); // a single motor
}

void VexDeviceSectionTest::generations()
{
    const QString first = sectionLines(write(QString(), robot(u"IQ1"_s)).text).join(u'\n');
    // IQ1 gets no inertial sensor, and since the smart drive takes one as an argument it must be
    // left out too. The plain drivetrain stays.
    QVERIFY(!first.contains(u"inertial_1"_s));
    QVERIFY(!first.contains(u"smart_drive"_s));
    QVERIFY(first.contains(u"vex::drivetrain drive("_s));
    QJsonObject left = robot();
    left.insert(u"vexInertialDirection"_s, u"left"_s);
    // The turn direction becomes a constructor argument; without the setting the sensor is
    // declared with no arguments.
    QVERIFY(sectionLines(write(QString(), left).text).contains(u"vex::inertial inertial_1(vex::turnType::left);"_s));
    QVERIFY(sectionLines(write(QString(), left).text, false).join(u'\n').contains(u"smart_drive"_s));
}

void VexDeviceSectionTest::reverseByRightSide()
{
    QJsonObject r = robot();
    // Index 1 is the motor on F, because the motors come in port order. With no explicit setting
    // it is reversed for being on the right side.
    QCOMPARE(studio::buildVexDeviceDeclarations(QJsonObject{{u"motor"_s, QJsonArray{u"motor"_s, u"Motor"_s}}}, r, true)
                 .at(1)
                 .args,
             u"vex.Ports.PORT6, True"_s);
    // An explicit setting, keyed by port number as text, overrides the side: port 1 is now
    // reversed and port 6 isn't.
    r.insert(u"vexMotorReverse"_s, QJsonObject{{u"6"_s, false}, {u"1"_s, true}});
    const auto declarations =
        studio::buildVexDeviceDeclarations(QJsonObject{{u"motor"_s, QJsonArray{u"motor"_s}}}, r, false);
    QCOMPARE(declarations.at(0).args, u"vex::PORT1, true"_s);
    QCOMPARE(declarations.at(1).args, u"vex::PORT6, false"_s);
}

void VexDeviceSectionTest::boundaryFailures_data()
{
    QTest::addColumn<QString>("source");
    // A section is accepted only as one begin marker followed by one end marker. Each row breaks
    // this in its own way, and the text must then stay untouched, since it's unclear which lines
    // belong to the section.
    QTest::newRow("two begins")
        << u"// Kelvaris VEX devices begin\n// Kelvaris VEX devices begin\n// Kelvaris VEX devices end\n"_s;
    QTest::newRow("end first") << u"// Kelvaris VEX devices end\nint x;\n// Kelvaris VEX devices begin\n"_s;
    QTest::newRow("begin only") << u"// Kelvaris VEX devices begin\nint x;\n"_s;
    QTest::newRow("end only") << u"int x;\n// Kelvaris VEX devices end\n"_s;
}

void VexDeviceSectionTest::boundaryFailures()
{
    QFETCH(QString, source);
    const studio::VexSectionResult r = write(source, robot());
    QCOMPARE(r.error, u"Проверь границы раздела устройств VEX IQ в коде."_s);
    QCOMPARE(r.text, source);
}

void VexDeviceSectionTest::emptySectionRemoved()
{
    // The user already declares the brain and the controller, so a robot with no motors or sensors
    // leaves nothing for the section to add.
    const QString own =
        u"#include \"vex.h\"\nusing namespace vex;\nvex::brain Brain;\nvex::controller controller_1;\n"_s;
    const QString source =
        own
        + u"// Kelvaris VEX devices begin\nvex::motor m(vex::PORT1);\n// Kelvaris VEX devices end\nint main() {}\n"_s;
    const QJsonObject bare{{u"platform"_s, u"vex"_s}, {u"controller"_s, u"IQ1"_s}};
    // The old section goes entirely, its markers and the stale motor included, and the user's
    // lines close up without a gap.
    QCOMPARE(write(source, bare).text, own + u"int main() {}\n"_s);
    // A source without a section doesn't get an empty one.
    QCOMPARE(write(own, bare).text, own);
}

void VexDeviceSectionTest::sidePorts_data()
{
    QTest::addColumn<QJsonObject>("configuration");
    QTest::addColumn<QJsonArray>("left");
    QTest::addColumn<QJsonArray>("right");
    // The defaults are port 1 on the left and port 6 on the right, the same as A and F.
    QTest::newRow("none") << QJsonObject{} << QJsonArray{1} << QJsonArray{6};
    QTest::newRow("letter") << QJsonObject{{u"leftPort"_s, u"B"_s}} << QJsonArray{2} << QJsonArray{6};
    // A side may be given as a number or as a letter: D is the fourth port.
    QTest::newRow("single") << QJsonObject{{u"vexLeftPort"_s, 3}, {u"rightPort"_s, u"D"_s}} << QJsonArray{3}
                            << QJsonArray{4};
    // The list is used even though the single port names a different one, 5.
    QTest::newRow("array wins") << QJsonObject{{u"vexLeftPorts"_s, QJsonArray{1, 2}}, {u"vexLeftPort"_s, 5}}
                                << QJsonArray{1, 2} << QJsonArray{6};
    // A list key holding something else gives an empty side and doesn't fall back to port 6.
    QTest::newRow("non-array") << QJsonObject{{u"vexRightPorts"_s, u"x"_s}} << QJsonArray{1} << QJsonArray{};
}

void VexDeviceSectionTest::sidePorts()
{
    QFETCH(QJsonObject, configuration);
    QFETCH(QJsonArray, left);
    QFETCH(QJsonArray, right);
    // The flag selects the side, true for left.
    QCOMPARE(studio::vexDrivetrainSidePorts(configuration, true), left);
    QCOMPARE(studio::vexDrivetrainSidePorts(configuration, false), right);
}

void VexDeviceSectionTest::notVexOrNoCatalogue()
{
    const QString source = u"int main() {}\n"_s;
    const QJsonObject ev3{{u"platform"_s, u"ev3"_s}, {u"controller"_s, u"EV3"_s}};
    // Another platform isn't an error: the source comes back as it was, with no message. An
    // unreadable catalogue, below, does give one.
    const studio::VexSectionResult other = write(source, ev3);
    QCOMPARE(other.text, source);
    QVERIFY(other.error.isEmpty());
    QTemporaryDir dir;
    // The new directory is empty, so the path names a file that doesn't exist.
    const studio::VexSectionResult missing =
        studio::writeVexDeviceSection(source, robot(), false, dir.filePath(u"vex-catalog.js"_s));
    QCOMPARE(missing.error, u"Не удалось прочитать список устройств VEX IQ."_s);
    QCOMPARE(missing.text, source);
}

void VexDeviceSectionTest::crlfKept()
{
    const QString text = write(u"#include \"vex.h\"\r\nint main() {}\r\n"_s, robot()).text;
    // Equal counts mean that every line feed follows a carriage return, so the inserted lines took
    // over the line ends of the source.
    QCOMPARE(text.count(u'\n'), text.count(u"\r\n"_s));
    QVERIFY(text.contains(u"#include \"vex.h\"\r\n// Kelvaris VEX devices begin\r\n"_s));
}

void VexDeviceSectionTest::writtenSectionCompiles()
{
    QJsonObject r = robot();
    // B and G have motors but no names here, so generated names are compiled as well.
    r.insert(u"motorTypes"_s,
             QJsonObject{{u"A"_s, u"large"_s}, {u"B"_s, u"large"_s}, {u"F"_s, u"large"_s}, {u"G"_s, u"large"_s}});
    // Two motors on each side make the drivetrain go through motor groups, so those declarations
    // are compiled too.
    r.insert(u"vexLeftPorts"_s, QJsonArray{1, 2});
    r.insert(u"vexRightPorts"_s, QJsonArray{6, 7});
    r.insert(u"vexMotorGroups"_s, QJsonObject{{u"1"_s, QJsonArray{1, 6}}});
    r.insert(u"vexInertialDirection"_s, u"left"_s);
    r.insert(u"sensors"_s,
             QJsonArray{QJsonObject{{u"port"_s, 3}, {u"type"_s, u"color"_s}},
                        QJsonObject{{u"port"_s, 4}, {u"vexDevice"_s, u"touchled"_s}, {u"name"_s, u"led"_s}}});
    // The program uses drive and led, so compilation fails if either is missing from the section
    // or named differently.
    const studio::VexSectionResult written = write(u"int main() {\n  drive.stop();\n  (void)led;\n}\n"_s, r);
    QVERIFY(written.error.isEmpty());
    QTemporaryDir dir;
    QFile file(dir.filePath(u"main.cpp"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written.text.toUtf8());
    // Closing flushes the text to disk before the compiler opens the file.
    file.close();
    QProcess gcc;
    // Only syntax and types are checked, so nothing is linked or run. The include path points to
    // the staged host headers, where vex.h is found.
    gcc.start(u"g++"_s, {u"-std=c++17"_s, u"-fsyntax-only"_s,
                         u"-I"_s + QStringLiteral(KV_STAGE_DIR) + u"/runtime/vex/host"_s, file.fileName()});
    // This also fails when g++ can't be started, not only after a minute without a result.
    QVERIFY(gcc.waitForFinished(60000));
    QVERIFY2(gcc.exitCode() == 0, gcc.readAllStandardError().constData());
}

// Nothing here draws, so the tests run without a display.
QTEST_GUILESS_MAIN(VexDeviceSectionTest)
#include "tst_VexDeviceSection.moc"
