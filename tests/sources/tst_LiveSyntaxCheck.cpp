/*
 * Tests the background syntax check of the editor: the compiler command for each platform, the
 * prototypes put into Arduino sketches, and the life of a running check. A check is a QProcess
 * child of the editor that reports through a callback with the caller's token, unless it was
 * superseded, outdated by an edit, killed at its limit or orphaned. The helper check starts one
 * and waits until its process is destroyed. Most runs use real compilers and the staged
 * application folder; three tests put a fake compiler first on PATH.
 */
#include "sources/LiveSyntaxCheck.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the callback delivered. The count tells a missing report from an empty one and shows a
// double report.
struct Received
{
    int calls = 0;
    quint64 token = 0;
    QJsonArray diagnostics;
};

studio::NativeCheckSetup stage()
{
    studio::NativeCheckSetup setup;
    setup.applicationFolder = QStringLiteral(KV_STAGE_DIR);
    // The real compiler on a loaded machine outlasts the editor's 10 s limit.
    setup.killAfterMs = 120000;
    return setup;
}

QJsonObject robot(const QString &controller, const QString &platform = {})
{
    QJsonObject r{{"controller", controller}};
    if (!platform.isEmpty())
        r.insert("platform", platform);
    return r;
}

// Line numbers of either the errors or the warnings, in the order reported. An entry without a
// warning flag reads as false and so counts as an error.
QList<int> lines(const QJsonArray &diagnostics, bool warnings = false)
{
    QList<int> list;
    for (const QJsonValue &d : diagnostics)
        if (d.toObject().value("warning").toBool() == warnings)
            list.append(d.toObject().value("line").toInt());
    return list;
}

// The object name marks the current check. A superseded one is renamed to obsolete and is no
// longer found, and without a current check the result is null.
QProcess *activeCheck(QObject *editor)
{
    return editor->findChild<QProcess *>(u"nativeCheck"_s);
}

// Starts a check and waits until its process is gone.
Received check(QPlainTextEdit &editor, const QString &path, const QJsonObject &r, const QString &board = {},
               const QMap<QString, QString> &files = {}, const studio::NativeCheckSetup &setup = stage())
{
    Received received;
    studio::runNativeCheck(
        &editor, 7, path, editor.toPlainText(), r, board, files,
        [&received](quint64 token, const QJsonArray &d) {
            ++received.calls;
            received.token = token;
            received.diagnostics = d;
        },
        setup);
    QProcess *process = activeCheck(&editor);
    if (process) {
        // The callback writes into the local variable received through a reference, so the
        // function must not return while the process can still report. Waiting for destroyed, not
        // for the end of the compiler, makes sure of that.
        QSignalSpy gone(process, &QObject::destroyed);
        gone.wait(120000);
    }
    return received;
}

// A fake compiler first on PATH: sleeps when its input says so, else
// reports an error on the user's line 2.
void installFakeCompiler(const QTemporaryDir &dir)
{
    QFile script(dir.filePath(u"g++"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ninput=$(cat)\ncase \"$input\" in *SLOW*) exec sleep 600 ;; esac\n"
                 "echo 'kv_editor:2:3: error: fake' >&2\nexit 1\n");
    script.close();
    QFile::setPermissions(script.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The change of PATH outlasts the test. Once the temporary folder is deleted its entry leads
    // nowhere and the search goes on to the real compiler.
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + qgetenv("PATH"));
}

// The process has exited (a zombie or already reaped) though no event has told Qt yet.
bool exited(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    // No entry under /proc means that the process was already reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain one, so the last closing
    // parenthesis is searched for. The state letter follows after one space: in "123 (g++) Z 1"
    // the parenthesis is at 8 and the letter at 10. Z is a zombie.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

// Qt Test runs the slots in the order declared here, so the three with the fake compiler come
// after those that need real ones.
class LiveSyntaxCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void sketchPrototypesFound();
    void ev3MarksUserLines();
    void ev3RewriteFailureRunsNothing();
    void vexAndQuelta();
    void arduinoSketch();
    void sketchPrototypesPlaced_data();
    void sketchPrototypesPlaced();
    void sketchOwnTypes_data();
    void sketchOwnTypes();
    void sketchHeaders();
    void sizeLimit();
    void supersedeAndStale();
    void killedAfterLimit();
    void editorGoneBeforeTheResult();
};

void LiveSyntaxCheckTest::commands_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("configuration");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("nano") << u"/s/a.ino"_s << QJsonObject() << u"nano"_s << u""_s << u"avr-g++"_s
                          << QStringList{u"-mmcu=atmega328p"_s, u"-DARDUINO_AVR_NANO"_s, u"-DF_CPU=16000000L"_s,
                                         u"-I/s"_s}
                          << QStringList{u"-DARDUINO_AVR_UNO"_s};
    // A sketch that defines F_CPU itself gets no -DF_CPU, which would define the macro twice. The
    // directive is recognised although it is indented.
    QTest::newRow("mega defines F_CPU") << u"/s/a.ino"_s << QJsonObject() << u"mega"_s
                                        << u"x;\n #define F_CPU 8000000L\n"_s << u"avr-g++"_s
                                        << QStringList{u"-mmcu=atmega2560"_s, u"-DARDUINO_AVR_MEGA2560"_s}
                                        << QStringList{u"-DF_CPU=16000000L"_s};
    QTest::newRow("T2 C") << u"/p/main.c"_s << robot(u"T2"_s) << u""_s << u""_s << u"g++"_s
                          << QStringList{u"c"_s, u"-std=gnu99"_s, u"-Werror=implicit-function-declaration"_s,
                                         u"-fsigned-char"_s}
                          << QStringList{u"-fno-rtti"_s};
    QTest::newRow("T3 C++") << u"/p/main.cpp"_s << robot(u"T3"_s) << u""_s << u""_s << u"g++"_s
                            << QStringList{u"-std=gnu++17"_s, u"-fno-exceptions"_s, u"-fno-rtti"_s}
                            << QStringList{u"-Werror=implicit-function-declaration"_s};
    QTest::newRow("EV3") << u"/p/main.cpp"_s << QJsonObject() << u""_s << u""_s << u"g++"_s
                         << QStringList{u"-std=c++17"_s, u"-"_s} << QStringList{u"-fpermissive"_s};
}

void LiveSyntaxCheckTest::commands()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, configuration);
    QFETCH(QString, board);
    QFETCH(QString, source);
    QFETCH(QString, program);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const studio::NativeCheckCommand command = studio::nativeCheckCommand(path, source, configuration, board, stage());
    QVERIFY(command.valid);
    QCOMPARE(command.program, program);
    // These six arguments come first, in this order, for each platform. With a tab stop of 1 a tab
    // counts as one column, so reported columns match character positions.
    QCOMPARE(command.arguments.mid(0, 6),
             (QStringList{u"-fsyntax-only"_s, u"-Wall"_s, u"-Wextra"_s, u"-fmax-errors=16"_s,
                          u"-fdiagnostics-color=never"_s, u"-ftabstop=1"_s}));
    QCOMPARE(command.arguments.last(), u"-"_s);
    for (const QString &argument : present)
        QVERIFY2(command.arguments.contains(argument), qPrintable(argument));
    for (const QString &argument : absent)
        QVERIFY2(!command.arguments.contains(argument), qPrintable(argument));
    // A robot of no checked platform gets no check.
    QVERIFY(!studio::nativeCheckCommand(u"/p/a.cpp"_s, u""_s, robot(u"SPIKE"_s), {}, stage()).valid);
}

void LiveSyntaxCheckTest::sketchPrototypesFound()
{
    // Function heads are found even if the brace is on the next line, and keep static and default
    // arguments. The member function f inside S gets no prototype.
    QCOMPARE(studio::sketchPrototypes(
                 u"#include <Servo.h>\nint led = 3;\nvoid setup() { blink(2); }\n"
                 u"static unsigned long blink(int times)\n{ if (x) { } }\nstruct S { int f() { return 1; } };\n"
                 u"void withDefault(int a = 1) {}\n"_s),
             u"void setup();\nstatic unsigned long blink(int times);\nvoid withDefault(int a = 1);\n"_s);
}

void LiveSyntaxCheckTest::ev3MarksUserLines()
{
    QPlainTextEdit editor;
    editor.setPlainText(
        u"// <PELLAMY-PORTS>\n// Kelvaris: program ports\n#include \"ev3.h\"\n#ifndef PELLAMY_PORT_DECLARATIONS\n"
        u"#define PELLAMY_PORT_DECLARATIONS\ninline constexpr MotorPort claw = B;\n#endif // PELLAMY_PORT_DECLARATIONS\n"
        u"// </PELLAMY-PORTS>\n\ntask blink() {\n  while (true) Wait(10);\n}\n\nint main() {\n  startTask(blink);\n"
        u"  SetMotorPower(claw, 50);\n  undefinedCall();\n  return 0;\n}\n"_s);
    const Received received = check(editor, u"/tmp/prog/main.cpp"_s, robot(u"EV3"_s));
    QCOMPARE(received.calls, 1);
    QCOMPARE(received.token, quint64(7));
    QCOMPARE(lines(received.diagnostics), QList<int>{17});
}

void LiveSyntaxCheckTest::ev3RewriteFailureRunsNothing()
{
    QPlainTextEdit editor;
    editor.setPlainText(u"int main() { task inner() {} }"_s);
    bool called = false;
    studio::runNativeCheck(
        &editor, 1, u"/p/main.cpp"_s, editor.toPlainText(), robot(u"EV3"_s), {}, {},
        [&called](quint64, const QJsonArray &) { called = true; }, stage());
    // A task inside a function cannot be rewritten, so there is no text to compile. No process is
    // started and the callback stays silent.
    QVERIFY(!activeCheck(&editor));
    QVERIFY(!called);
}

void LiveSyntaxCheckTest::vexAndQuelta()
{
    QPlainTextEdit vex;
    // Brain, the robot's motor and its drivetrain come from the devices section.
    vex.setPlainText(
        u"int main() {\n  Brain.Screen.print(\"hi\");\n  arm.spin(forward, 50, percent);\n  drive.stop();\n  arm.nope();\n}\n"_s);
    QJsonObject vexRobot = robot(u"IQ2"_s, u"vex"_s);
    vexRobot.insert(u"motorTypes"_s, QJsonObject{{u"A"_s, u"large"_s}, {u"F"_s, u"large"_s}});
    vexRobot.insert(u"motorNames"_s, QJsonObject{{u"A"_s, u"arm"_s}});
    const Received v = check(vex, u"/p/main.cpp"_s, vexRobot);
    QCOMPARE(lines(v.diagnostics), QList<int>{5});
    // A section that cannot be written (a reserved name) leaves the SDK header only: arm is unknown.
    vexRobot.insert(u"motorNames"_s, QJsonObject{{u"A"_s, u"main"_s}});
    QCOMPARE(lines(check(vex, u"/p/main.cpp"_s, vexRobot).diagnostics).contains(3), true);

    QPlainTextEdit c;
    c.setPlainText(
        u"#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n  motorSetSpeed(1, 30);\n  notAFunction(2);\n}\n"_s);
    // By default lines lists errors only, so the call of an undeclared function in C has to arrive
    // as an error and not as a warning.
    const Received q = check(c, u"/p/main.c"_s, robot(u"W2"_s, u"quelta"_s));
    QCOMPARE(lines(q.diagnostics), QList<int>{6});
}

void LiveSyntaxCheckTest::arduinoSketch()
{
    QPlainTextEdit editor;
    editor.setPlainText(
        u"void setup() {\n  pinMode(13, OUTPUT);\n  blink(3);\n}\n\nvoid loop() {\n  nosuch(13, HIGH);\n}\n\n"
        u"void blink(int times) {\n  for (int i = 0; i < times; ++i) delay(100);\n}\n"_s);
    for (const QString &board : {u"uno"_s, u"nano"_s, u"mega"_s}) {
        const Received received = check(editor, u"/tmp/blink/blink.ino"_s, QJsonObject(), board);
        QCOMPARE(received.calls, 1);
        QCOMPARE(lines(received.diagnostics), QList<int>{7}); // blink is declared before its call
    }
}

void LiveSyntaxCheckTest::sketchPrototypesPlaced_data()
{
    QTest::addColumn<QString>("sketch");
    QTest::addColumn<QString>("placed");
    QTest::newRow("after the types") << u"struct R { int v; };\nR read(int p) { return R{p}; }\nvoid setup() {}\n"_s
                                     << u"struct R { int v; };\n#line 2 \"kv_editor\"\nR read(int p);\nvoid setup();\n"
                                        u"#line 2 \"kv_editor\"\nR read(int p) { return R{p}; }\nvoid setup() {}\n"_s;
    // The includes above the first function come first; a head over two
    // lines is placed at its first line.
    QTest::newRow("after the includes")
        << u"#include <Wire.h>\n// note\nunsigned long\nticks() { return 0; }\n"_s
        << u"#include <Wire.h>\n// note\n#line 3 \"kv_editor\"\nunsigned long ticks();\n"
           u"#line 3 \"kv_editor\"\nunsigned long\nticks() { return 0; }\n"_s;
    QTest::newRow("no functions") << u"int x = 1;\n"_s << u"int x = 1;\n"_s;
    // Declared with the defaults, defined without them, the columns kept.
    QTest::newRow("default arguments")
        << u"void setup() { say(); }\nvoid say(const char *t = \"a, b\" /* text */, int n = 3,\n         int k = 1) {}\n"_s
        << u"#line 1 \"kv_editor\"\nvoid setup();\nvoid say(const char *t = \"a, b\" , int n = 3, int k = 1);\n"
           u"#line 1 \"kv_editor\"\nvoid setup() { say(); }\nvoid say(const char *t                    , int n    ,\n"
           u"         int k    ) {}\n"_s;
}

void LiveSyntaxCheckTest::sketchPrototypesPlaced()
{
    QFETCH(QString, sketch);
    QFETCH(QString, placed);
    // C++ allows a default argument once per scope, so in the last row it moves to the prototype.
    // In the definition " = 3" becomes four spaces, which keeps the column of whatever follows on
    // that line.
    QCOMPARE(studio::sketchWithPrototypes(sketch), placed);
}

// Sketches that build get no mark; an error is marked on its own line only.
void LiveSyntaxCheckTest::sketchOwnTypes_data()
{
    QTest::addColumn<QString>("sketch");
    QTest::addColumn<QList<int>>("marked");
    const QString reading = u"struct Reading {\n  int pin;\n  int value;\n};\nReading sample(int pin) {\n"
                            u"  Reading r{pin, analogRead(pin)};\n  return r;\n}\nvoid setup() {\n"_s;
    QTest::newRow("own struct")
        << reading + u"  Serial.begin(9600);\n}\nvoid loop() { Serial.println(sample(A0).value); }\n"_s << QList<int>{};
    QTest::newRow("enum class parameter")
        << u"enum class Mode { Off, Blink };\nvoid show(Mode m) { digitalWrite(13, m == Mode::Blink ? HIGH : LOW); }\n"
           u"void setup() { pinMode(13, OUTPUT); show(Mode::Off); }\nvoid loop() {}\n"_s
        << QList<int>{};
    QTest::newRow("call before definition")
        << u"void setup() {\n  pinMode(13, OUTPUT);\n}\nvoid loop() {\n  blink(2);\n}\n"
           u"void blink(int times) {\n  while (times--) { digitalWrite(13, HIGH); delay(100); }\n}\n"_s
        << QList<int>{};
    // The call without an argument compiles only if the prototype placed above it carries the
    // default value.
    QTest::newRow("default argument before definition")
        << u"void setup() {\n  pinMode(13, OUTPUT);\n  blinkTimes();\n}\nvoid loop() {}\n"
           u"void blinkTimes(int n = 3) {\n  while (n--) { digitalWrite(13, HIGH); delay(100); }\n}\n"_s
        << QList<int>{};
    QTest::newRow("error among own types")
        << reading + u"  int total = ;\n}\nvoid loop() { sample(A0); }\n"_s << QList<int>{10};
}

void LiveSyntaxCheckTest::sketchOwnTypes()
{
    QFETCH(QString, sketch);
    QFETCH(QList<int>, marked);
    QPlainTextEdit editor;
    editor.setPlainText(sketch);
    const Received received = check(editor, u"/tmp/types/types.ino"_s, QJsonObject(), u"uno"_s);
    QCOMPARE(received.calls, 1);
    QCOMPARE(lines(received.diagnostics), marked);
}

void LiveSyntaxCheckTest::sketchHeaders()
{
    QPlainTextEdit editor;
    editor.setPlainText(u"#include \"pins.h\"\nvoid setup() { pinMode(LED_PIN, OUTPUT); }\nvoid loop() {}\n"_s);
    QMap<QString, QString> files{{u"pins.h"_s, u"#define LED_PIN 13\n"_s}};
    QCOMPARE(check(editor, u"/tmp/s/s.ino"_s, {}, u"uno"_s, files).diagnostics.size(), 0);
    // Headers named with a folder part, or not ending in .h, are not written.
    QMap<QString, QString> unsafe{{u"../pins.h"_s, u"#define LED_PIN 13\n"_s}, {u"pins.hpp"_s, u""_s}};
    QVERIFY(!lines(check(editor, u"/tmp/s/s.ino"_s, {}, u"uno"_s, unsafe).diagnostics).isEmpty());
}

void LiveSyntaxCheckTest::sizeLimit()
{
    QPlainTextEdit editor;
    // The program text has 24 characters and the spaces fill it up to 524288, the longest text
    // still checked. One more character is refused.
    const QString exact = u"int main() { return 0; }"_s + QString(524288 - 24, u' ');
    QCOMPARE(exact.size(), 524288);
    studio::runNativeCheck(&editor, 1, u"/p/main.cpp"_s, exact, robot(u"EV3"_s), {}, {}, {}, stage());
    QProcess *first = activeCheck(&editor);
    QVERIFY(first);
    studio::runNativeCheck(&editor, 2, u"/p/main.cpp"_s, exact + u" "_s, robot(u"EV3"_s), {}, {}, {}, stage());
    QCOMPARE(activeCheck(&editor), first); // no new check, the earlier one keeps running
    // An empty path is refused in the same way, without touching the running check.
    studio::runNativeCheck(&editor, 3, QString(), u"x"_s, robot(u"EV3"_s), {}, {}, {}, stage());
    QCOMPARE(activeCheck(&editor), first);
    QSignalSpy gone(first, &QObject::destroyed);
    QVERIFY(gone.wait(120000));
}

void LiveSyntaxCheckTest::supersedeAndStale()
{
    QTemporaryDir bin;
    installFakeCompiler(bin);
    QPlainTextEdit editor;
    editor.setPlainText(u"SLOW"_s);
    QList<quint64> tokens;
    QJsonArray last;
    const auto target = [&](quint64 token, const QJsonArray &d) {
        tokens.append(token);
        last = d;
    };
    studio::runNativeCheck(&editor, 1, u"/p/main.cpp"_s, editor.toPlainText(), robot(u"EV3"_s), {}, {}, target,
                           stage());
    QProcess *first = activeCheck(&editor);
    QVERIFY(first);
    QSignalSpy firstGone(first, &QObject::destroyed);
    editor.setPlainText(u"int x\nint y"_s);
    studio::runNativeCheck(&editor, 2, u"/p/main.cpp"_s, editor.toPlainText(), robot(u"EV3"_s), {}, {}, target,
                           stage());
    // The first check hangs in its sleep and would go on for 600 s. Starting the second one
    // renames it at once, before its process is gone.
    QCOMPARE(first->objectName(), u"obsolete"_s);
    QProcess *second = activeCheck(&editor);
    QVERIFY(second && second != first);
    QSignalSpy secondGone(second, &QObject::destroyed);
    QVERIFY(secondGone.wait(120000));
    // The first process may already have gone while the test waited for the second. Then wait
    // would look for another signal and time out, so the count is asked first.
    QVERIFY(firstGone.count() || firstGone.wait(120000));
    QCOMPARE(tokens, QList<quint64>{2});
    QCOMPARE(lines(last), QList<int>{2});

    // An edit made while the check runs makes its result stale.
    studio::runNativeCheck(&editor, 3, u"/p/main.cpp"_s, editor.toPlainText(), robot(u"EV3"_s), {}, {}, target,
                           stage());
    QProcess *third = activeCheck(&editor);
    QVERIFY(third);
    QSignalSpy thirdGone(third, &QObject::destroyed);
    // The text no longer matches what the compiler was given, so line numbers could point to the
    // wrong place and the result is dropped.
    editor.appendPlainText(u"z"_s);
    QVERIFY(thirdGone.wait(120000));
    QCOMPARE(tokens, QList<quint64>{2});
}

void LiveSyntaxCheckTest::killedAfterLimit()
{
    QTemporaryDir bin;
    installFakeCompiler(bin);
    QPlainTextEdit editor;
    editor.setPlainText(u"SLOW"_s);
    studio::NativeCheckSetup setup = stage();
    setup.killAfterMs = 200;
    int calls = 0;
    studio::runNativeCheck(
        &editor, 1, u"/p/main.cpp"_s, editor.toPlainText(), robot(u"EV3"_s), {}, {},
        [&calls](quint64, const QJsonArray &) { ++calls; }, setup);
    QProcess *process = activeCheck(&editor);
    QVERIFY(process);
    // The folder has to be noted and seen to exist while the process object lives. Otherwise its
    // absence at the end would prove nothing.
    const QString scratch = process->workingDirectory();
    QVERIFY(QFileInfo(scratch).isDir());
    QSignalSpy gone(process, &QObject::destroyed);
    QVERIFY(gone.wait(120000)); // well before the fake compiler's 600 s
    QCOMPARE(calls, 0);
    QVERIFY(!QFileInfo::exists(scratch));
}

// The editor is a widget, so a full QApplication is needed and not just a core one. The moc
// include provides the meta object of the class, which is declared in a source file.
QTEST_MAIN(LiveSyntaxCheckTest)
#include "tst_LiveSyntaxCheck.moc"

void LiveSyntaxCheckTest::editorGoneBeforeTheResult()
{
    QTemporaryDir bin;
    installFakeCompiler(bin);
    auto *editor = new QPlainTextEdit;
    // Without the word SLOW the fake compiler reports its error and exits straight away.
    editor->setPlainText(u"int x"_s);
    int calls = 0;
    studio::runNativeCheck(
        editor, 1, u"/p/main.cpp"_s, editor->toPlainText(), robot(u"EV3"_s), {}, {},
        [&calls](quint64, const QJsonArray &) { ++calls; }, stage());
    QProcess *process = activeCheck(editor);
    QVERIFY(process);
    // The compiler is done, but its end is still unread when the editor goes: the editor's
    // teardown reaps it and must not report into the half-destroyed editor.
    QVERIFY(process->waitForBytesWritten(10000));
    const qint64 pid = process->processId();
    const QDeadlineTimer guard(20000);
    // The loop sleeps without running the event loop. Processing events would let Qt notice the
    // end of the process and report it before the editor is deleted, and the case under test would
    // not arise.
    while (!exited(pid) && !guard.hasExpired())
        QThread::msleep(2);
    QVERIFY(exited(pid));
    delete editor;
    QCOMPARE(calls, 0);
}
