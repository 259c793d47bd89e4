/*
 * Pins down the exact text of the EV3 port block: how C++ is scanned for its markers, how the
 * block is written, replaced or refused, and how it is read back and merged into a robot
 * configuration. Most tests build a configuration with robotWith and the expected block with
 * programBlock, then compare whole strings, so one changed space or line end fails. Slots ending
 * in _data fill the rows that the slot of the same name fetches. The last test needs an ARM cross
 * compiler on PATH.
 */
#include "sources/Ev3PortBlock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDamaged =
    u"Блок именованных портов повреждён или повторяется. Проверь парные комментарии <PELLAMY-PORTS> и </PELLAMY-PORTS>."_s;

// Motors are keyed by port letter and sensors by port digit. Both keys are set even when nothing
// is named, so the map is empty but not missing.
QJsonObject robotWith(const QJsonObject &motors, const QJsonObject &sensors = {})
{
    return QJsonObject{{"controller", "EV3"}, {"motorNames", motors}, {"sensorNames", sensors}};
}

// Expected block of a program that owns its port names, with LF line ends. The second line is the
// tag that says so; without it the block counts as coming from the robot's settings. The empty
// line at the end belongs to the block and is replaced and removed with it. With one declaration
// the block is 9 lines long.
QString programBlock(const QString &declarations)
{
    return u"// <PELLAMY-PORTS>\n// Kelvaris: program ports\n#include \"ev3.h\"\n#ifndef PELLAMY_PORT_DECLARATIONS\n"
           u"#define PELLAMY_PORT_DECLARATIONS\n"_s
           + declarations + u"#endif // PELLAMY_PORT_DECLARATIONS\n// </PELLAMY-PORTS>\n\n"_s;
}

} // namespace

class Ev3PortBlockTest : public QObject
{
    Q_OBJECT

private slots:
    void scanMasksCommentsAndLiterals_data();
    void scanMasksCommentsAndLiterals();
    void markers_data();
    void markers();
    void writeNew();
    void writeLineEndsAndBom_data();
    void writeLineEndsAndBom();
    void damagedBlocks_data();
    void damagedBlocks();
    void programBlockSurvivesRobotNames();
    void untaggedBlockRemovedWithoutNames();
    void invalidNamesRefused();
    void read();
    void mergeEmptyProgramBlock();
    void collisions_data();
    void collisions();
    void writtenBlockCompiles();
};

// Masking puts one space for each character of a comment or literal and keeps CR and LF, so the
// masked text is as long as the source and an offset or line number found in one holds in the
// other.
void Ev3PortBlockTest::scanMasksCommentsAndLiterals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("masked");
    QTest::newRow("line comment") << u"a // x\nb"_s << u"a     \nb"_s;
    // The backslash before the line end continues the comment, so b on the second line is blanked
    // too and only c stays code.
    QTest::newRow("spliced line comment") << u"// a\\\r\nb\nc"_s << u"     \r\n \nc"_s;
    QTest::newRow("block comment keeps CR LF") << u"x/*a\r\nb*/y"_s << u"x   \r\n   y"_s;
    QTest::newRow("unclosed block comment") << u"x/*ab"_s << u"x    "_s;
    QTest::newRow("string with escape") << u"s(\"a\\\"b\");"_s << u"s(      );"_s;
    QTest::newRow("char literal") << u"c='\\'';"_s << u"c=    ;"_s;
    // The quote after the first closing parenthesis does not end the literal, because the
    // delimiter x is missing there. All 11 characters from R to the last quote are blanked.
    QTest::newRow("raw string") << u"R\"x(a)\"b)x\";q"_s << u"           ;q"_s;
    QTest::newRow("prefixed raw string") << u"u8R\"(//)\" z"_s << u"          z"_s;
    // The quote inside 1'000 must not open a literal; paired with the next quote it would blank
    // the semicolon and shift the pairing of 'a'.
    QTest::newRow("digit separator is no literal") << u"1'000; 'a'"_s << u"1'000;    "_s;
    QTest::newRow("identifier ending in R") << u"fooR\"a\""_s << u"fooR   "_s;
}

void Ev3PortBlockTest::scanMasksCommentsAndLiterals()
{
    QFETCH(QString, source);
    QFETCH(QString, masked);
    QCOMPARE(studio::scanCppTokens(source).masked, masked);
}

void Ev3PortBlockTest::markers_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lineStart");
    QTest::addColumn<int>("end");
    // The line starts at 2, after x and its LF. Two spaces, 18 marker characters and two more
    // spaces put the LF at 24, so end is the offset of the LF itself.
    QTest::newRow("plain") << u"x\n  // <PELLAMY-PORTS>  \ny"_s << 1 << 2 << 24;
    // The BOM takes offset 0, so the line starts at 1. The marker fills 1 to 18 and the CR is at
    // 19; end is again the LF, at 20.
    QTest::newRow("BOM on first line") << u"\uFEFF// <PELLAMY-PORTS>\r\n"_s << 1 << 1 << 20;
    QTest::newRow("two spaces") << u"//  <PELLAMY-PORTS>\n"_s << 0 << 0 << 0;
    QTest::newRow("code before") << u"int a; // <PELLAMY-PORTS>\n"_s << 0 << 0 << 0;
    QTest::newRow("inside block comment") << u"/*\n// <PELLAMY-PORTS>\n*/"_s << 0 << 0 << 0;
    QTest::newRow("longer comment") << u"// <PELLAMY-PORTS> x\n"_s << 0 << 0 << 0;
}

void Ev3PortBlockTest::markers()
{
    QFETCH(QString, source);
    QFETCH(int, count);
    const studio::CppScan scan = studio::scanCppTokens(source);
    QCOMPARE(scan.markers.size(), count);
    // Rows without a marker hold 0 as offsets that mean nothing, and first() must not be called on
    // an empty list.
    if (count) {
        QFETCH(int, lineStart);
        QFETCH(int, end);
        QCOMPARE(scan.markers.first().lineStart, lineStart);
        QCOMPARE(scan.markers.first().end, end);
        QVERIFY(scan.markers.first().opening);
    }
}

void Ev3PortBlockTest::writeNew()
{
    const QString program = u"int main() { return 0; }\n"_s;
    const studio::PortEdit none = studio::writeEv3PortBlock(program, robotWith({}), false);
    QVERIFY(none.error.isEmpty());
    QCOMPARE(none.text, program);
    QVERIFY(!none.changed);

    // With true as the last argument an empty block is written all the same: it states that the
    // program names no port, see mergeEmptyProgramBlock.
    const studio::PortEdit empty = studio::writeEv3PortBlock(program, robotWith({}), true);
    QCOMPARE(empty.text, programBlock({}) + program);
    QVERIFY(empty.changed);

    const studio::PortEdit named = studio::writeEv3PortBlock(program, robotWith({{"B", "left"}}, {{"3", "eye"}}), true);
    QCOMPARE(named.text,
             programBlock(u"inline constexpr SensorPort eye = S3;\ninline constexpr MotorPort left = B;\n"_s)
                 + program);
    // Writing again replaces exactly the old block and its empty line.
    const studio::PortEdit again =
        studio::writeEv3PortBlock(named.text, robotWith({{"B", "left"}}, {{"3", "eye"}}), true);
    QCOMPARE(again.text, named.text);
    QVERIFY(!again.changed);
}

void Ev3PortBlockTest::writeLineEndsAndBom_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("LF") << u"int main() {}\n"_s;
    QTest::newRow("CRLF") << u"int main() {}\r\nint x;\r\n"_s;
    QTest::newRow("BOM") << u"\uFEFFint main() {}\n"_s;
    QTest::newRow("BOM CRLF") << u"\uFEFFint main() {}\r\n"_s;
}

void Ev3PortBlockTest::writeLineEndsAndBom()
{
    QFETCH(QString, program);
    const QJsonObject robot = robotWith({{"A", "claw"}});
    const studio::PortEdit first = studio::writeEv3PortBlock(program, robot, true);
    QVERIFY(first.error.isEmpty());
    const bool crlf = program.contains(u"\r\n"_s);
    const bool bom = program.startsWith(QChar(0xFEFF));
    QString block = programBlock(u"inline constexpr MotorPort claw = A;\n"_s);
    if (crlf)
        block.replace(u"\n"_s, u"\r\n"_s);
    // The program's own BOM is cut off with mid(1) and put before the block, so it stays the first
    // character and occurs once.
    QCOMPARE(first.text, bom ? QChar(0xFEFF) + block + program.mid(1) : block + program);
    if (crlf)
        QCOMPARE(first.text.count(u'\n'), first.text.count(u"\r\n"_s));

    const studio::CppScan scan = studio::scanCppTokens(first.text);
    QCOMPARE(scan.markers.size(), 2);
    QCOMPARE(scan.markers.first().lineStart, bom ? 1 : 0);

    const studio::PortEdit second = studio::writeEv3PortBlock(first.text, robotWith({{"A", "grip"}}), true);
    QString expected = first.text;
    expected.replace(u"claw"_s, u"grip"_s);
    QCOMPARE(second.text, expected);
    QVERIFY(second.changed);
    const studio::PortEdit same = studio::writeEv3PortBlock(second.text, robotWith({{"A", "grip"}}), true);
    QVERIFY(!same.changed);
}

void Ev3PortBlockTest::damagedBlocks_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("two openings") << u"// <PELLAMY-PORTS>\n// <PELLAMY-PORTS>\n// </PELLAMY-PORTS>\n"_s;
    QTest::newRow("reversed") << u"// </PELLAMY-PORTS>\nx\n// <PELLAMY-PORTS>\n"_s;
    QTest::newRow("single opening") << u"// <PELLAMY-PORTS>\nint x;\n"_s;
    QTest::newRow("single closing") << u"int x;\n// </PELLAMY-PORTS>\n"_s;
}

// A damaged block stops the write before any edit, and the source comes back together with the
// message. The reader has no message and returns an empty object.
void Ev3PortBlockTest::damagedBlocks()
{
    QFETCH(QString, source);
    const studio::PortEdit edit = studio::writeEv3PortBlock(source, robotWith({{"A", "claw"}}), true);
    QCOMPARE(edit.error, kDamaged);
    QCOMPARE(edit.text, source);
    QVERIFY(!edit.changed);
    QVERIFY(studio::parseEv3PortBlock(source, false).isEmpty());
}

void Ev3PortBlockTest::programBlockSurvivesRobotNames()
{
    const QString source = programBlock(u"inline constexpr MotorPort left = B;\n"_s) + u"int main() {}\n"_s;
    // With false the writer would put in the robot's names, but a tagged block belongs to the
    // program and wins: left on B stays, other on C is not written.
    const studio::PortEdit edit = studio::writeEv3PortBlock(source, robotWith({{"C", "other"}}), false);
    QVERIFY(edit.error.isEmpty());
    QCOMPARE(edit.text, source);
    QVERIFY(!edit.changed);
}

void Ev3PortBlockTest::untaggedBlockRemovedWithoutNames()
{
    const QString program = u"int main() {}\n"_s;
    const studio::PortEdit written = studio::writeEv3PortBlock(program, robotWith({{"A", "claw"}}), false);
    QVERIFY(written.text.contains(u"// Имена из окна «Устройства и порты»."_s));
    // The block came from the robot's names, so it goes when they go. Getting the exact program
    // back means that the empty line after the block is removed too.
    const studio::PortEdit removed = studio::writeEv3PortBlock(written.text, robotWith({}), false);
    QCOMPARE(removed.text, program);
    QVERIFY(removed.changed);
}

// An unusable name stops the write before any edit. A keyword such as while cannot name a
// constant, and PELLAMY_PORT_DECLARATIONS is the guard macro of the block: defined as nothing, it
// would wipe out a constant of that name.
void Ev3PortBlockTest::invalidNamesRefused()
{
    const QString program = u"int main() {}\n"_s;
    const studio::PortEdit edit = studio::writeEv3PortBlock(program, robotWith({{"A", "while"}}), true);
    QVERIFY(!edit.error.isEmpty());
    QCOMPARE(edit.text, program);
    QString error = u"stale"_s;
    QVERIFY(studio::ev3PortDeclarationsHeader(robotWith({{"A", "PELLAMY_PORT_DECLARATIONS"}}), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!studio::ev3PortDeclarationsHeader(robotWith({}), &error).isEmpty());
    QVERIFY(error.isEmpty());
}

void Ev3PortBlockTest::read()
{
    // The port decides the kind, not the declared type: x is declared as MotorPort but has S1 and
    // lands among the sensors. Declarations in a comment or string do not count, inline is
    // optional, and a declaration may run over two lines.
    const QString source = u"// <PELLAMY-PORTS>\n"
                           u"// constexpr MotorPort gone = A;\n"
                           u"constexpr SensorPort eye = S2;\n"
                           u"inline constexpr MotorPort x = S1;\n"
                           u"inline constexpr MotorPort first = C; inline\n constexpr MotorPort second = C;\n"
                           u"const char *s = \"constexpr MotorPort str = D;\";\n"
                           u"// </PELLAMY-PORTS>\n"_s;
    const QJsonObject names = studio::parseEv3PortBlock(source, false);
    // C is declared twice, as first and then as second, and the later name wins.
    QCOMPARE(names.value("motorNames").toObject(), (QJsonObject{{"C", "second"}}));
    QCOMPARE(names.value("sensorNames").toObject(), (QJsonObject{{"1", "x"}, {"2", "eye"}}));
    QVERIFY(studio::parseEv3PortBlock(source, true).isEmpty());
    QVERIFY(studio::parseEv3PortBlock(u"int x;"_s, false).isEmpty());
}

void Ev3PortBlockTest::mergeEmptyProgramBlock()
{
    const QJsonObject robot{{"controller", "EV3"},
                            {"motorNames", QJsonObject{{"A", "claw"}}},
                            {"sensors", QJsonArray{QJsonObject{{"port", 1}, {"name", "eye"}}}}};
    const QJsonObject merged = studio::mergeSourcePortNames(programBlock({}), robot);
    QCOMPARE(merged.value("motorNames").toObject(), QJsonObject());
    // Each of the four sensor ports gets an empty name instead of being left out, while the
    // sensors array is kept as it is and still holds eye for port 1.
    QCOMPARE(merged.value("sensorNames").toObject(), (QJsonObject{{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}}));
    QCOMPARE(merged.value("sensors"), robot.value("sensors"));
    // An untagged block does not override the robot.
    QString untagged = programBlock({});
    untagged.remove(u"// Kelvaris: program ports\n"_s);
    QCOMPARE(studio::mergeSourcePortNames(untagged, robot), robot);
}

// The source of a row is a block that declares left, followed by the row's text. An empty message
// means that the text is accepted, as with mere uses of the name, members, and text in comments or
// strings.
void Ev3PortBlockTest::collisions_data()
{
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("message");
    const QString directive =
        u"Имя %1 уже используется директивой #%2 вне блока портов. Измени имя или директиву вручную."_s;
    const int kBlockLines = 9; // the block of the fixture and its empty line
    const QString declared =
        u"Имя left уже объявлено вручную вне блока портов (строка %1). Измени имя в настройках портов или ручное объявление."_s;
    QTest::newRow("define") << u"#define left 1\n"_s << directive.arg(u"left"_s, u"define"_s);
    QTest::newRow("continued define") << u"# define \\\n left 1\n"_s << directive.arg(u"left"_s, u"define"_s);
    // Undefining left is accepted, since it takes away a macro and not the constant. The guard
    // macro may be neither defined nor undefined.
    QTest::newRow("undef") << u"#undef left\n"_s << QString();
    QTest::newRow("guard define") << u"#define PELLAMY_PORT_DECLARATIONS\n"_s
                                  << directive.arg(u"PELLAMY_PORT_DECLARATIONS"_s, u"define"_s);
    QTest::newRow("guard undef") << u"#undef PELLAMY_PORT_DECLARATIONS\n"_s
                                 << directive.arg(u"PELLAMY_PORT_DECLARATIONS"_s, u"undef"_s);
    QTest::newRow("variable") << u"\nint x;\nint left;\n"_s << declared.arg(kBlockLines + 3);
    QTest::newRow("further declarator") << u"int a = 1, left = 2;\n"_s << declared.arg(kBlockLines + 1);
    QTest::newRow("function pointer") << u"void (*left)(int);\n"_s << declared.arg(kBlockLines + 1);
    QTest::newRow("using alias") << u"using left = int;\n"_s << declared.arg(kBlockLines + 1);
    QTest::newRow("using declaration") << u"using std::left;\n"_s << declared.arg(kBlockLines + 1);
    QTest::newRow("unscoped enum") << u"enum Side { left, right };\n"_s << declared.arg(kBlockLines + 1);
    QTest::newRow("scoped enum") << u"enum class Side { left };\n"_s << QString();
    QTest::newRow("anonymous enum") << u"enum { left };\n"_s << QString();
    // The words return left have the shape of a type followed by a name, yet they are a use and
    // must not count as a declaration.
    QTest::newRow("uses in a body") << u"int f() { x = left; foo(left, 1); return left; }\n"_s << QString();
    QTest::newRow("member") << u"struct S { int left; };\n"_s << QString();
    QTest::newRow("sizeof") << u"char buffer[sizeof(left)];\n"_s << QString();
    QTest::newRow("comment and string") << u"// int left;\nconst char *s = \"int left;\";\n"_s << QString();
    QTest::newRow("extern C block") << u"extern \"C\" {\nint left;\n}\n"_s << declared.arg(kBlockLines + 2);
    QTest::newRow("return at file scope") << u"int g = f(left);\n"_s << QString();
}

void Ev3PortBlockTest::collisions()
{
    QFETCH(QString, outside);
    QFETCH(QString, message);
    const QString source = programBlock(u"inline constexpr MotorPort left = B;\n"_s) + outside;
    const studio::PortEdit edit = studio::writeEv3PortBlock(source, robotWith({{"B", "left"}}), true);
    QCOMPARE(edit.error, message);
    if (!message.isEmpty()) {
        QCOMPARE(edit.text, source);
        QVERIFY(!edit.changed);
    }
}

void Ev3PortBlockTest::writtenBlockCompiles()
{
    const QString program =
        u"int main() {\r\n  SetMotorPower(left, 50);\r\n  return GetTouch(bumper) ? 1 : 0;\r\n}\r\n"_s;
    const studio::PortEdit edit =
        studio::writeEv3PortBlock(program, robotWith({{"B", "left"}}, {{"1", "bumper"}}), true);
    QVERIFY(edit.error.isEmpty());
    QProcess gcc;
    // The dash reads the program from standard input, which has no file extension, so -x has to
    // give the language. The include path leads to the ev3.h that the block includes.
    gcc.start(u"arm-linux-gnueabi-g++"_s, {u"-fsyntax-only"_s, u"-std=c++17"_s, u"-x"_s, u"c++"_s, u"-I"_s,
                                           QStringLiteral(KV_SOURCE_DIR "/runtime"), u"-"_s});
    QVERIFY(gcc.waitForStarted());
    gcc.write(edit.text.toUtf8());
    gcc.closeWriteChannel();
    QVERIFY(gcc.waitForFinished(120000));
    QVERIFY2(gcc.exitCode() == 0, gcc.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(Ev3PortBlockTest)
#include "tst_Ev3PortBlock.moc"
