/*
 * Checks the functions that write and read a marked block of port or pin names at the top of a C,
 * Arduino or NXC program, and the name check for BASIC. A typical test builds a small JSON robot,
 * passes it with a source text to a writer, and compares the resulting text, error and changed
 * flag exactly. Some tests feed the result back to the writer or the parser, so that a second
 * write changes nothing and reading returns the same names. The last three tests hand the
 * generated text to real compilers, which must be installed on the machine.
 */
#include "sources/CPortBlocks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both keys are present even when one side is empty. The parser results are compared with this
// object as a whole, so a missing "sensorNames" key would already count as a difference.
QJsonObject names(const QJsonObject &motors, const QJsonObject &sensors = {})
{
    return QJsonObject{{"motorNames", motors}, {"sensorNames", sensors}};
}

QJsonObject pins(const QJsonObject &p)
{
    return QJsonObject{{"pins", p}};
}

// Runs a compiler over a text on standard input; the error output on failure.
QString compile(const QString &program, const QStringList &arguments, const QByteArray &text,
                const QString &folder = {})
{
    // The two failure texts below name the program, so a comparison with an empty string fails
    // with a readable reason.
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return program + u" did not start"_s;
    process.write(text);
    // The callers pass "-" to make the compiler read standard input. Without this close it would
    // never see the end of the text and would run into the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return program + u" hung"_s;
    // Only the exit code decides. Warnings count as failures just where the caller passes -Werror.
    return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the rows for the slot of the same name without that ending.
class CPortBlocksTest : public QObject
{
    Q_OBJECT

private slots:
    void cBlockNew();
    void cBlockTwiceAndRead();
    void cBlockErrors_data();
    void cBlockErrors();
    void cBlockReadRules();
    void arduinoBlock();
    void arduinoErrors();
    void nxtRead();
    void nxcWrite();
    void basicNames_data();
    void basicNames();
    void cBlockCompilesForQuelta();
    void arduinoBlockCompilesWithAvr();
    void nxcBlockCompilesWithNbc();
};

void CPortBlocksTest::cBlockNew()
{
    // Motor port A becomes the number 1 with the remark M1, and a blank line separates the block
    // from the program.
    const studio::PortEdit edit = studio::writeCPortBlock(u"void task1(void) {}\n"_s, names({{"A", "left"}}), u"T2"_s);
    QVERIFY(edit.error.isEmpty());
    QCOMPARE(edit.text,
             u"// <Kelvaris:T2 ports>\n#define left 1  // M1\n// </Kelvaris:T2 ports>\n\nvoid task1(void) {}\n"_s);
    QVERIFY(edit.changed);
    // With no names and no block in the text there is nothing to do: the text comes back as it was
    // and changed stays false.
    const studio::PortEdit none = studio::writeCPortBlock(u"x\n"_s, names({}), u"T2"_s);
    QCOMPARE(none.text, u"x\n"_s);
    QVERIFY(!none.changed);
}

void CPortBlocksTest::cBlockTwiceAndRead()
{
    // One port may carry several names, separated by commas. Each gets its own define with the
    // same number, so A with "left, right" gives left 1 and right 1.
    const QJsonObject n = names({{"A", "left, right"}}, {{"3", "eye"}, {"8", "far"}});
    const studio::PortEdit first = studio::writeCPortBlock(u"int x;\r\n"_s, n, u"T3"_s);
    QVERIFY(first.text.contains(
        u"#define left 1  // M1\n#define right 1  // M1\n#define eye 3  // P3\n#define far 8  // P8\n"_s));
    // Writing the same names again must replace the old block with an identical one, not stack a
    // second block on top.
    const studio::PortEdit second = studio::writeCPortBlock(first.text, n, u"T3"_s);
    QCOMPARE(second.text, first.text);
    QVERIFY(!second.changed);
    // The parser joins the two names of M1 with a comma and a space, so the input above has to be
    // spelled that way for this comparison.
    QCOMPARE(studio::parseCPortBlock(first.text), n);
    // Removing every name drops the block and keeps the text around it.
    QCOMPARE(studio::writeCPortBlock(first.text, names({}), u"T3"_s).text, u"\n\nint x;\r\n"_s);
    // W2 has five sensor ports: a name on P8 is not written.
    QVERIFY(!studio::writeCPortBlock(u""_s, n, u"W2"_s).text.contains(u"far"_s));
}

void CPortBlocksTest::cBlockErrors_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QJsonObject>("names");
    QTest::addColumn<QString>("error");
    // The marker rows below pass no names at all, yet expect this error: broken markers are
    // reported even when there is nothing to write.
    const QString bounds = u"Проверь начало и конец блока имён портов C."_s;
    QTest::newRow("reversed") << u"// </Kelvaris:T2 ports>\n// <Kelvaris:T2 ports>\n"_s << names({}) << bounds;
    QTest::newRow("only closing") << u"// </Kelvaris:T2 ports>\n"_s << names({}) << bounds;
    // The spaces between the hash and the word define are legal C, so this still counts as an
    // existing definition of left.
    QTest::newRow("defined elsewhere") << u"#  define left 3\n"_s << names({{"A", "left"}})
                                       << u"Имя left уже объявлено в программе."_s;
    // " , x" splits into a blank part and x. The blank part is the one refused, which is why the
    // message ends right after the colon and space.
    QTest::newRow("blank part") << u""_s << names({{"A", " , x"}}) << u"Укажи допустимое имя порта C: "_s;
    QTest::newRow("bad identifier") << u""_s << names({{"B", "2x"}}) << u"Укажи допустимое имя порта C: 2x"_s;
    QTest::newRow("duplicate") << u""_s << names({{"A", "x"}, {"B", "x"}})
                               << u"Имя «x» используется для нескольких портов."_s;
}

void CPortBlocksTest::cBlockErrors()
{
    QFETCH(QString, source);
    // This local variable hides the helper function names() for the rest of the method.
    QFETCH(QJsonObject, names);
    QFETCH(QString, error);
    const studio::PortEdit edit = studio::writeCPortBlock(source, names, u"T2"_s);
    QCOMPARE(edit.error, error);
    // A refused write hands the source back untouched, with changed false, so an error never comes
    // with a half-edited text.
    QCOMPARE(edit.text, source);
    QVERIFY(!edit.changed);
}

void CPortBlocksTest::cBlockReadRules()
{
    // x is dropped because its value 2 disagrees with the remark M3, and y because there is no
    // port M9. z is kept although only one space stands before its remark, and the closing marker
    // needs no line feed after it.
    const QString text =
        u"// <Kelvaris:T2 ports>\n#define x 2  // M3\n#define y 9  // M9\n#define z 2 // P2\n// </Kelvaris:T2 ports>"_s;
    QCOMPARE(studio::parseCPortBlock(text), names({}, {{"2", "z"}}));
    // The same define outside the markers is ignored. The result is then an object without keys,
    // unlike names({}), which holds two empty ones.
    QVERIFY(studio::parseCPortBlock(u"#define z 2 // P2\n"_s).isEmpty());
}

void CPortBlocksTest::arduinoBlock()
{
    const studio::PortEdit edit =
        studio::writeArduinoPinBlock(u"void setup() {}\n"_s, pins({{"2", "button"}, {"10", "led"}, {"A0", "knob"}}));
    // QJsonObject keeps its keys in string order, so "10" comes before "2" and led is written
    // ahead of button.
    QCOMPARE(edit.text,
             u"// <Kelvaris:Arduino pins>\nconst int led = 10;\nconst int button = 2;\nconst int knob = A0;\n"
             u"// </Kelvaris:Arduino pins>\n\nvoid setup() {}\n"_s);
    // The flag true selects the Arduino block; nxtRead passes false for the NXT one.
    QCOMPARE(studio::parseNxcPortBlock(edit.text, true), pins({{"2", "button"}, {"10", "led"}, {"A0", "knob"}}));
    const studio::PortEdit again =
        studio::writeArduinoPinBlock(edit.text, pins({{"2", "button"}, {"10", "led"}, {"A0", "knob"}}));
    QVERIFY(!again.changed);
    // Four line feeds after the block: two are taken, the block's own two come back.
    const QString four = u"// <Kelvaris:Arduino pins>\nconst int a = 1;\n// </Kelvaris:Arduino pins>\n\n\n\nx"_s;
    QCOMPARE(studio::writeArduinoPinBlock(four, pins({{"1", "b"}})).text,
             u"// <Kelvaris:Arduino pins>\nconst int b = 1;\n// </Kelvaris:Arduino pins>\n\n\n\nx"_s);
    // Without pins no block is written, so two of the four line feeds stay gone.
    QCOMPARE(studio::writeArduinoPinBlock(four, pins({})).text, u"\n\nx"_s);
}

void CPortBlocksTest::arduinoErrors()
{
    // An ordinary variable takes the name as much as a define would, since the block would declare
    // led a second time.
    const QString sketch = u"int led = 3;\n"_s;
    const studio::PortEdit declared = studio::writeArduinoPinBlock(sketch, pins({{"13", "led"}}));
    QCOMPARE(declared.error, u"Имя led уже объявлено в программе."_s);
    QCOMPARE(declared.text, sketch);
    QCOMPARE(studio::writeArduinoPinBlock(u"// </Kelvaris:Arduino pins>\n"_s, pins({})).error,
             u"Проверь начало и конец блока имён пинов Arduino."_s);
    QVERIFY(!studio::writeArduinoPinBlock(u""_s, pins({{"13", "1led"}})).error.isEmpty());
}

void CPortBlocksTest::nxtRead()
{
    // Leading spaces and a trailing remark are accepted. OUT_D is skipped because NXT motor ports
    // end at C, and the two names on OUT_A are joined in the order of their lines.
    const QString text =
        u"// <Kelvaris:NXT ports>\n  #define claw OUT_A // grip\n#define bad OUT_D\n#define eye IN_3\n#define lid OUT_A\n"
        u"// </Kelvaris:NXT ports>\n"_s;
    QCOMPARE(studio::parseNxcPortBlock(text, false), names({{"A", "claw, lid"}}, {{"3", "eye"}}));
    QVERIFY(studio::parseNxcPortBlock(u"#define claw OUT_A\n"_s, false).isEmpty());
}

void CPortBlocksTest::nxcWrite()
{
    // The writer takes sensors as an array of port and name, while the parser returns them under
    // "sensorNames", so the two shapes cannot be compared directly.
    const QJsonObject robot{{"motorNames", QJsonObject{{"A", "claw"}}},
                            {"sensors", QJsonArray{QJsonObject{{"port", 3}, {"name", "eye"}}}}};
    const studio::PortEdit edit = studio::writeNxcPortBlock(u"task main() {}\n"_s, robot, true);
    QCOMPARE(
        edit.text,
        u"#include \"KelvarisNXT.h\"\n// <Kelvaris:NXT ports>\n// Kelvaris: program ports\n#define claw OUT_A\n#define eye IN_3\n"
        u"// </Kelvaris:NXT ports>\n\ntask main() {}\n"_s);
    // A second write must neither repeat the include nor mistake the block's own remark line for
    // user code.
    QCOMPARE(studio::writeNxcPortBlock(edit.text, robot, true).text, edit.text);
    QCOMPARE(studio::writeNxcPortBlock(u""_s, QJsonObject{{"motorNames", QJsonObject{{"D", "x"}}}}, true).error,
             u"У NXT моторные порты только A, B и C."_s);
    QCOMPARE(studio::writeNxcPortBlock(u"#define claw 1\n"_s, robot, true).error,
             u"Имя порта NXC уже определено вручную: claw"_s);
    QCOMPARE(studio::writeNxcPortBlock(u"int eye;\n"_s, robot, true).error,
             u"Имя порта NXC уже используется переменной: eye"_s);
    // Foreign code between the markers stops the write, because replacing the block would delete
    // it.
    QCOMPARE(
        studio::writeNxcPortBlock(u"// <Kelvaris:NXT ports>\nx = 1;\n// </Kelvaris:NXT ports>\n"_s, robot, true).error,
        u"В блоке портов NXC есть пользовательский код. Перенеси его за границы блока."_s);
    QCOMPARE(studio::writeNxcPortBlock(u"// <Kelvaris:NXT ports>\n"_s, robot, true).error,
             u"Неверные или повторяющиеся границы блока портов NXC."_s);
}

void CPortBlocksTest::basicNames_data()
{
    QTest::addColumn<QJsonObject>("names");
    QTest::addColumn<QString>("error");
    QTest::newRow("valid") << names({{"A", "left"}}, {{"1", "_eye2"}}) << QString();
    QTest::newRow("keyword") << names({{"A", "EndIf"}}) << u"Имя порта BASIC «EndIf» недопустимо."_s;
    QTest::newRow("cyrillic") << names({{"A", u"лево"_s}}) << u"Имя порта BASIC «лево» недопустимо."_s;
    // Motors and sensors share one set of names, so x on motor A blocks x on sensor 1.
    QTest::newRow("repeat") << names({{"A", "x"}}, {{"1", "x"}}) << u"Имя порта BASIC «x» уже используется."_s;
}

void CPortBlocksTest::basicNames()
{
    QFETCH(QJsonObject, names);
    QFETCH(QString, error);
    QCOMPARE(studio::checkBasicPortNames(names), error);
}

void CPortBlocksTest::cBlockCompilesForQuelta()
{
    // left, right and eye are defined only by the generated block, so the program cannot compile
    // without it.
    const QString program =
        u"#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n    motorSetSpeed(left, 30);\n"
        u"    motorSetSpeed(right, sensorRead(eye));\n}\n"_s;
    for (const QString &board : {u"T2"_s, u"W2"_s, u"T3"_s}) {
        const studio::PortEdit edit =
            studio::writeCPortBlock(program, names({{"A", "left"}, {"B", "right"}}, {{"3", "eye"}}), board);
        QVERIFY(edit.error.isEmpty());
        const QString folder = QStringLiteral(KV_SOURCE_DIR "/runtime/quelta/t2c/boards/") + board;
        // Standard input has no file extension, so -x c names the language. The include folder
        // changes with the board, which checks the block against the headers of each one.
        QCOMPARE(compile(u"arm-none-eabi-gcc"_s,
                         {u"-fsyntax-only"_s, u"-x"_s, u"c"_s, u"-std=gnu99"_s, u"-Wall"_s, u"-Werror"_s,
                          u"-Werror=implicit-function-declaration"_s, u"-I"_s, folder, u"-"_s},
                         edit.text.toUtf8()),
                 QString());
    }
}

void CPortBlocksTest::arduinoBlockCompilesWithAvr()
{
    const QString sketch =
        u"#include <Arduino.h>\nvoid setup() { pinMode(led, OUTPUT); }\nvoid loop() { digitalWrite(led, analogRead(knob) > 10); }\n"_s;
    const studio::PortEdit edit = studio::writeArduinoPinBlock(sketch, pins({{"13", "led"}, {"A0", "knob"}}));
    QVERIFY(edit.error.isEmpty());
    // The block goes to the very top, before the include: the pin names need
    // A0 only at their use, so the sketch compiles with the include after it.
    QString text = edit.text;
    text.prepend(u"#include <Arduino.h>\n"_s);
    // The Arduino AVR core has to be installed at this path, as its headers supply pinMode and A0.
    const QString core = u"/usr/share/arduino/hardware/arduino/avr"_s;
    QCOMPARE(compile(u"avr-g++"_s,
                     {u"-fsyntax-only"_s, u"-x"_s, u"c++"_s, u"-mmcu=atmega328p"_s, u"-DF_CPU=16000000L"_s,
                      u"-DARDUINO=10819"_s, u"-I"_s + core + u"/cores/arduino"_s,
                      u"-I"_s + core + u"/variants/standard"_s, u"-"_s},
                     text.toUtf8()),
             QString());
}

void CPortBlocksTest::nxcBlockCompilesWithNbc()
{
    const QJsonObject robot{{"motorNames", QJsonObject{{"A", "claw"}, {"C", "lift"}}},
                            {"sensors", QJsonArray{QJsonObject{{"port", 1}, {"name", "bumper"}}}}};
    const studio::PortEdit edit = studio::writeNxcPortBlock(
        u"task main()\n{\n  SetSensorTouch(bumper);\n  OnFwd(claw, 75);\n  until (Sensor(bumper) == 1);\n  Off(claw);\n  OnRev(lift, 50);\n}\n"_s,
        robot, true);
    QVERIFY(edit.error.isEmpty());
    QTemporaryDir dir;
    QFile file(dir.filePath(u"prog.nxc"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(edit.text.toUtf8());
    // Closing flushes the text to disk before nbc opens the file by its path.
    file.close();
    QProcess nbc;
    nbc.setWorkingDirectory(dir.path());
    nbc.start(u"nbc"_s, {u"-I=" KV_SOURCE_DIR "/runtime/nxt"_s, u"-O="_s + dir.filePath(u"prog.rxe"_s),
                         dir.filePath(u"prog.nxc"_s)});
    // This also returns false when nbc could not be started, so a missing compiler fails here.
    QVERIFY(nbc.waitForFinished(60000));
    QVERIFY2(nbc.exitCode() == 0, (nbc.readAllStandardOutput() + nbc.readAllStandardError()).constData());
    // Exit code 0 alone is not enough: a program file with content must have been produced.
    QVERIFY(QFileInfo(dir.filePath(u"prog.rxe"_s)).size() > 0);
}

// Runs the tests on a core application without a display. The moc include below is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CPortBlocksTest)
#include "tst_CPortBlocks.moc"
