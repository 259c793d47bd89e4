// NXC for the 2D run: the scanner, the port block, the refusals with their
// lines, the rewritten C++ (built by g++ against runtime/nxt/nxc_runtime.h),
// a differential against the real nbc, and translated programs driving the
// robot of a real World over the command server.

#include "sources/CPortBlocks.h"
#include "sources/NxcScan.h"
#include "translators/NbcCompiler.h"
#include "translators/NxcTranslator.h"

#include "RobotProgramEnvironment.h"
#include "TestServices.h"
#include "simulation/SimulationServer.h"

#include "../simulation/PacedField.h"
#include "../simulation/SimulationFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace fixture;

namespace {

// Serves both as the include root for the generated C++ and as the place of runtime.cpp and
// launcher.cpp, which are built into programs that really run.
const QString runtimeDir = QStringLiteral(KV_SOURCE_DIR "/runtime");

// Builds the robot description given to the translator. Motor names are keyed by port letter,
// sensors are a list of objects with port and name. A key is left out when its argument is empty,
// so nxt() describes a robot with no names.
QJsonObject nxt(const QJsonObject &names = {}, const QJsonArray &sensors = {})
{
    QJsonObject robot{{"controller", "NXT"}};
    if (!names.isEmpty())
        robot.insert("motorNames", names);
    if (!sensors.isEmpty())
        robot.insert("sensors", sensors);
    return robot;
}

// Creates the folder first, so tests can write to paths such as nbc/p.nxc or lib/helper.h in a
// fresh temporary directory. An existing file is replaced, and a short write gives false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives empty bytes, so callers see it as a failed comparison and not
// as a separate error.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only for a process that ends by itself within 180 seconds with code 0. The log receives
// both output streams in either case. Without a folder the process inherits the test's working
// directory.
bool run(const QString &program, const QStringList &arguments, QString *log, const QString &folder = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *log = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// Translates one program file; the C++ path or empty with the message.
QString translate(const QTemporaryDir &dir, const QByteArray &program, QString *error, const QJsonObject &robot = nxt())
{
    // The program is saved under one fixed name and the C++ goes to build, so a second call in the
    // same directory replaces the first program. Expected messages in the tests rely on the name
    // prog.nxc.
    const QString source = dir.filePath("prog.nxc");
    writeFile(source, program);
    return translateNxcFile(source, dir.filePath("build"), robot, error);
}

// Checks syntax and types without writing an object file. The generated main is renamed as in the
// real builds, where the program is linked together with launcher.cpp.
bool compiles(const QString &cpp, QString *log)
{
    return run("g++", {"-std=c++17", "-fsyntax-only", "-Dmain=ev3_user_main", "-I" + runtimeDir, cpp}, log);
}

} // namespace

class NxcTranslatorTest : public QObject
{
    Q_OBJECT

private slots:
    void scanner()
    {
        const QString source =
            QStringLiteral("a /* x\ny\nz */ b\n#line 10\nc \"q\\\"\\\nw\" d // note\n# line 0\n0x1F 'e' й_1\n");
        const NxcScan scan = scanNxc(source);
        QStringList texts;
        QList<int> lines;
        for (const NxcToken &t : scan.tokens) {
            texts.append(t.text);
            lines.append(t.line);
        }
        QCOMPARE(texts, (QStringList{"a", "b", "c", "d", "#", "line", "0", "0", "x1F", "й_1"}));
        QCOMPARE(lines, (QList<int>{1, 3, 10, 11, 12, 12, 12, 13, 13, 13}));
        QCOMPARE(scan.comments.size(), 1);
        QCOMPARE(scan.comments[0].text, QStringLiteral("// note"));
        // The scanned code has the length of the source and its line breaks in the same places, so
        // a position found in one can be used in the other.
        QCOMPARE(scan.code.size(), source.size());
        for (int k = 0; k < source.size(); ++k)
            QCOMPARE(scan.code.at(k) == QLatin1Char('\n'), source.at(k) == QLatin1Char('\n'));
        QCOMPARE(scanNxc("x /* open").error, QStringLiteral("Незакрытый комментарий, строка 1."));
        QCOMPARE(scanNxc("\n\"open").error, QStringLiteral("Незакрытая строка, строка 2."));
        // Each semicolon is a token of its own, which makes this the shortest way to pass the
        // limit on tokens.
        QCOMPARE(scanNxc(QString(200001, ';')).error, QStringLiteral("Слишком много элементов в программе NXC."));
        // These two sizes add up to the 335 that runtimeHasEveryName expects, so adding a name to
        // either set means changing the number there as well.
        QCOMPARE(nxcApiNames().size(), 219);
        QCOMPARE(nxcConstants().size(), 116);
    }

    // Follows one program through repeated writes. The first adds the include and the block, and
    // the second must find nothing to do, because a block that changed on each write would keep
    // marking the program as modified.
    void portBlock()
    {
        // Sensor names are written before motor names although the motors come first here, and
        // port 1 becomes IN_1.
        const QJsonObject robot = nxt({{"B", "left"}, {"C", "right"}}, {QJsonObject{{"port", 1}, {"name", "bumper"}}});
        const PortEdit first = writeNxcPortBlock("task main() {}\n", robot, false);
        QVERIFY(first.error.isEmpty());
        QCOMPARE(
            first.text,
            QStringLiteral("#include \"KelvarisNXT.h\"\n// <Kelvaris:NXT ports>\n#define bumper IN_1\n"
                           "#define left OUT_B\n#define right OUT_C\n// </Kelvaris:NXT ports>\n\ntask main() {}\n"));
        QVERIFY(first.changed);
        const PortEdit again = writeNxcPortBlock(first.text, robot, false);
        QCOMPARE(again.text, first.text);
        QVERIFY(!again.changed);
        // Passing true marks the block as belonging to the program. The next write passes false
        // with a different robot, and the marked block survives unchanged instead of taking the
        // name other.
        const PortEdit own = writeNxcPortBlock(first.text, robot, true);
        QVERIFY(own.text.contains("// Kelvaris: program ports\n"));
        QCOMPARE(writeNxcPortBlock(own.text, nxt({{"A", "other"}}), false).text, own.text);
        // With no names to define, just the include is added and no empty block is written.
        QCOMPARE(writeNxcPortBlock("task main() {}\n", nxt(), false).text,
                 QStringLiteral("#include \"KelvarisNXT.h\"\ntask main() {}\n"));
        // The new lines take over the line ending of the program, so a source with CRLF does not
        // end up with mixed endings.
        QVERIFY(writeNxcPortBlock("task main() {}\r\n", robot, false).text.contains("#define left OUT_B\r\n"));
        // An include in angle brackets and with leading spaces counts as present, so it is not
        // added twice.
        QVERIFY(!writeNxcPortBlock("  #include <KelvarisNXT.h>\ntask main() {}\n", nxt(), false).changed);
    }

    // Each row pairs a program with a robot and the message expected. A row without a message
    // describes a write that must succeed.
    void portBlockRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("error");
        const QJsonObject claw = nxt({{"A", "claw"}});
        // A motor and a sensor share the name x. Both would become a #define of the same word, so
        // the uniqueness rule spans both kinds of port.
        QTest::newRow("same name twice") << "" << nxt({{"A", "x"}}, {QJsonObject{{"port", 2}, {"name", "x"}}})
                                         << "Повторяется имя устройства: x";
        // Five reasons to refuse a name: the kv_nxc_ prefix that the translator uses for its own
        // names, an API function, an API constant, a keyword, and a word that starts with a digit.
        for (const char *name : {"kv_nxc_x", "OnFwd", "OUT_A", "task", "2fast"})
            QTest::newRow(name) << "" << nxt({{"A", name}})
                                << QStringLiteral("Недопустимое или зарезервированное имя порта NXC: ") + name;
        QTest::newRow("motor D") << "" << nxt({{"D", "x"}}) << "У NXT моторные порты только A, B и C.";
        QTest::newRow("sensor 5") << "" << nxt({}, {QJsonObject{{"port", 5}, {"name", ""}}})
                                  << "У NXT четыре входа датчиков.";
        // Passing a port name to a command is fine, as portBlockBuildsWithNbc does. Comparing it
        // with a number marks it as the program's own variable, which the #define of the block
        // would replace.
        QTest::newRow("comparison") << "task main() { if (claw == 1) {} }" << claw
                                    << "Имя порта NXC уже используется переменной: claw";
        QTest::newRow("define") << "#define claw 3\n" << claw << "Имя порта NXC уже определено вручную: claw";
        // The definition is inside a comment and defines nothing, so the block is written.
        QTest::newRow("define in comment") << "/* #define claw 3 */\n" << claw << "";
        // Both markers are present, but in the wrong order, so there is no range that could be
        // replaced.
        QTest::newRow("end before begin") << "// </Kelvaris:NXT ports>\n// <Kelvaris:NXT ports>\n"
                                          << claw << "Неверные или повторяющиеся границы блока портов NXC.";
        QTest::newRow("two begins") << "// <Kelvaris:NXT ports>\n// <Kelvaris:NXT ports>\n// </Kelvaris:NXT ports>\n"
                                    << claw << "Неверные или повторяющиеся границы блока портов NXC.";
        // Writing the block replaces what stands between the markers, so a declaration there would
        // be lost. The write is refused and the user is asked to move the code out.
        QTest::newRow("user code") << "// <Kelvaris:NXT ports>\nint x;\n// </Kelvaris:NXT ports>\n"
                                   << claw
                                   << "В блоке портов NXC есть пользовательский код. Перенеси его за границы блока.";
    }

    // A refused write hands back the source exactly as it came and reports no change, so a caller
    // that stores the returned text loses nothing.
    void portBlockRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QJsonObject, robot);
        QFETCH(QString, error);
        const PortEdit edit = writeNxcPortBlock(source, robot, false);
        QCOMPARE(edit.error, error);
        if (!error.isEmpty()) {
            QCOMPARE(edit.text, source);
            QVERIFY(!edit.changed);
        }
    }

    // Every written block compiles with the real nbc through our KelvarisNXT.h.
    void portBlockBuildsWithNbc()
    {
        QTemporaryDir dir;
        const QJsonObject robot = nxt({{"A", "claw"}, {"C", "lift"}}, {QJsonObject{{"port", 1}, {"name", "bumper"}}});
        // The program uses the names from both lists as arguments, so nbc accepts it only if the
        // #define lines are right and stand before their use.
        const PortEdit edit = writeNxcPortBlock(
            "task main()\n{\n  SetSensorTouch(bumper);\n  OnFwd(claw, 75);\n"
            "  until (Sensor(bumper) == 1);\n  Off(claw);\n  OnRev(lift, 50);\n  LogOpen(\"x\");\n}\n",
            robot, false);
        QVERIFY(edit.error.isEmpty());
        // The dot inside the name checks that only the last suffix is replaced: my.robot.nxc must
        // become my.robot.rxe and not my.rxe.
        QVERIFY(writeFile(dir.filePath("my.robot.nxc"), edit.text.toUtf8()));
        QString rxe;
        QString log;
        QVERIFY2(compileRxe(dir.filePath("my.robot.nxc"), dir.filePath("out"), &rxe, &log), qPrintable(log));
        QCOMPARE(QFileInfo(rxe).fileName(), QStringLiteral("my.robot.rxe"));
        // A finished NXT executable starts with this signature. The scripts in fakeNbc_data
        // produce files that lack it or stop in the middle of it.
        QVERIFY(readFile(rxe).startsWith("MindstormsNXT"));
    }

    // The last column is the line the message must point to, counted in the program as the user
    // wrote it.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::newRow("task with parameters")
            << QByteArray("task t(int x) {}\ntask main() {}\n") << "Задача NXC объявляется как task имя()." << 1;
        // sub is not accepted as the start of a function, so f is judged as a call to a name
        // outside the API.
        QTest::newRow("sub is no function") << QByteArray("sub f() {}\ntask main() {\n}\n")
                                            << "Функция f не входит в поддерживаемый API NXC для 2D." << 1;
        // The parenthesised void has the same shape as a cast, and that is how it is reported.
        QTest::newRow("void parameter")
            << QByteArray("void f(void) {}\ntask main() {}\n")
            << "Приведение (тип) не поддерживается NXC; присвой значение переменной нужного типа." << 1;
        QTest::newRow("C++ cast")
            << QByteArray("task main() {\n  float x = 1;\n  int y = int(x);\n}\n")
            << "Приведение типа как в C++ не поддерживается NXC; присвой значение переменной нужного типа." << 3;
        QTest::newRow("pointer") << QByteArray("task main() {\n int *p;\n}\n")
                                 << "Указатели C/C++ не входят в синтаксис NXC." << 2;
        QTest::newRow("recursion") << QByteArray(
            "int f(int x);\nint g(int x) { return f(x); }\nint f(int x) { return g(x); }\ntask main() {}\n")
                                   << "Рекурсивные вызовы функций не поддерживаются NXC." << 1;
        QTest::newRow("no main") << QByteArray("task other() {}\n") << "В программе NXC нужна задача task main()." << 1;
        QTest::newRow("task called") << QByteArray("task t() {}\ntask main() {\n  t();\n}\n")
                                     << "Задача NXC запускается через StartTask, а не вызовом функции." << 3;
        // The name std is refused before the colons are looked at, so this message differs from
        // that of the row with a::b.
        QTest::newRow("std before colons")
            << QByteArray("task main() { std::x = 1; }\n")
            << "Конструкция std пока не поддерживается адаптером NXC для 2D. Для сборки программы NXT используй NBC."
            << 1;
        QTest::newRow("safecall")
            << QByteArray("\nsafecall void f() {}\ntask main() {}\n")
            << "Конструкция safecall пока не поддерживается адаптером NXC для 2D. Для сборки программы NXT используй NBC."
            << 2;
        QTest::newRow("namespace colons") << QByteArray("task main() {\n a::b = 1;\n}\n")
                                          << "Пространства имён C++ не являются синтаксисом NXC." << 2;
        QTest::newRow("library")
            << QByteArray("/* #include <x.h> */\n\n#include <stdio.h>\ntask main() {}\n")
            << "В 2D доступны NXCDefs.h и локальные заголовки NXC; библиотека stdio.h не поддерживается." << 3;
        // The second declaration is the one reported, since the first was valid when it was read.
        QTest::newRow("task twice") << QByteArray("task main() {}\ntask main() {}\n") << "Задача объявлена дважды: main"
                                    << 2;
        QTest::newRow("two dimensions") << QByteArray("task main() {\n int a[2][3];\n}\n")
                                        << "Многомерные массивы NXC пока не поддерживаются в 2D." << 2;
        QTest::newRow("unsigned array") << QByteArray("task main() {\n unsigned int a[2];\n}\n")
                                        << "Массивы с составным типом signed/unsigned пока не поддерживаются в 2D."
                                        << 2;
        QTest::newRow("array parameter") << QByteArray("void f(int a[]) {}\ntask main() {}\n")
                                         << "Параметры-массивы NXC пока требуют отдельного текстового проекта NBC."
                                         << 1;
        QTest::newRow("unclosed array") << QByteArray("task main() { int a[3 ; }\n")
                                        << "Не закрыта размерность массива NXC." << 1;
        QTest::newRow("start without task") << QByteArray("task main() {\n start nothing;\n}\n")
                                            << "Ожидается start имя_задачи; или stop имя_задачи;" << 2;
        QTest::newRow("unclosed loop") << QByteArray("task main() {\n while (1 }\n") << "Не закрыто условие цикла."
                                       << 2;
        QTest::newRow("block open at the end") << QByteArray("task main()\n{\n  int x = 1;\n  x = 2;\n  Wait(x);\n")
                                               << "Блок «{» не закрыт: не хватает «}»." << 2;
        QTest::newRow("inner block closes the outer") << QByteArray("task main() {\n  if (true) {\n    Wait(1);\n}\n")
                                                      << "Блок «{» не закрыт: не хватает «}»." << 1;
        // One semicolon gives two parts. The translator needs the middle one of three, because
        // that is where it wraps the condition.
        QTest::newRow("two-part for") << QByteArray("task main() {\n for (;) {}\n}\n")
                                      << "Ожидается цикл for с тремя частями." << 2;
        QTest::newRow("line directive") << QByteArray("task main() {\n#line 40\n unknownCall();\n}\n")
                                        << "Функция unknownCall не входит в поддерживаемый API NXC для 2D." << 40;
        // SENSOR_1 to SENSOR_4 are accepted in takesWhatNbcTakes_data. A name of the same pattern
        // outside that range must be refused here, with the NXC line, and not later by g++.
        QTest::newRow("sensor 9")
            << QByteArray("task main() {\n  int v = SENSOR_9;\n}\n")
            << "Имя SENSOR_9 не входит в поддерживаемый API NXC для 2D. Для сборки программы NXT используй NBC." << 2;
        QTest::newRow("tone below the table")
            << QByteArray("task main() {\n\n  PlayTone(TONE_C3, MS_500);\n}\n")
            << "Имя TONE_C3 не входит в поддерживаемый API NXC для 2D. Для сборки программы NXT используй NBC." << 3;
        QTest::newRow("unknown time span")
            << QByteArray("#define WAIT_LONG SEC_40\ntask main() { Wait(WAIT_LONG); }\n")
            << "Имя SEC_40 не входит в поддерживаемый API NXC для 2D. Для сборки программы NXT используй NBC." << 1;
    }

    // The expected text is put together by nxcErrorText itself, so these rows check the path, the
    // line and the message but not how they are laid out.
    void refusals()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, message);
        QFETCH(int, line);
        QTemporaryDir dir;
        QString error;
        QVERIFY(translate(dir, program, &error).isEmpty());
        QCOMPARE(error, nxcErrorText(QFileInfo(dir.filePath("prog.nxc")).absoluteFilePath(), line, message));
    }

    // Refusals that need a certain robot, a file on disk or a header, and so do not fit the table
    // of refusals_data.
    void plainRefusals()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(translate(dir, "task main() {}", &error, QJsonObject{{"controller", "EV3"}}).isEmpty());
        QCOMPARE(error, QStringLiteral("Программу NXC можно назначить только контроллеру NXT."));
        QVERIFY(translateNxcFile(dir.filePath("none.nxc"), dir.path(), nxt(), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Не удалось прочитать программу NXC: ") + dir.filePath("none.nxc"));
        QVERIFY(translate(dir, "#include \"missing.h\"\ntask main() {}\n", &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Не найден заголовок NXC: missing.h"));
        // a.h includes b.h, which includes a.h again. The message names a.h, the file met for the
        // second time, by its canonical path, so links in the path of the temporary folder do not
        // matter.
        QVERIFY(writeFile(dir.filePath("a.h"), "#include \"b.h\"\n"));
        QVERIFY(writeFile(dir.filePath("b.h"), "#include \"a.h\"\n"));
        QVERIFY(translate(dir, "#include \"a.h\"\ntask main() {}\n", &error).isEmpty());
        QCOMPARE(error, QStringLiteral("Циклическое включение заголовка NXC: ")
                            + QFileInfo(dir.filePath("a.h")).canonicalFilePath());
        // A task main defined in a header does not count; the program file itself must contain it.
        QVERIFY(writeFile(dir.filePath("h.h"), "task main() {}\n"));
        QVERIFY(translate(dir, "#include \"h.h\"\n", &error).isEmpty());
        QVERIFY2(error.endsWith("В программе NXC нужна задача task main()."), qPrintable(error));
        // The header calls a function that the program defines after the include. Names are known
        // from the point of their declaration, so the call is refused, and the message points into
        // late.h, not into the program.
        QVERIFY(writeFile(dir.filePath("late.h"), "void g() { later(); }\n"));
        QVERIFY(translate(dir, "#include \"late.h\"\nvoid later() {}\ntask main() {}\n", &error).isEmpty());
        QCOMPARE(error, nxcErrorText(QFileInfo(dir.filePath("late.h")).canonicalFilePath(), 1,
                                     "Функция later не входит в поддерживаемый API NXC для 2D."));
        // The last argument is 0 for the ordinary call in rewriting. Passing 33 reaches the limit
        // directly, without writing a chain of that many headers.
        NxcTranslator deep;
        QVERIFY(!deep.translate("task main() {}", "x.nxc", nullptr, true, 33));
        QCOMPARE(deep.error, QStringLiteral("Программа NXC или цепочка заголовков слишком большая."));
    }

    // A block rewritten from the robot keeps the program's own line numbers.
    void replacedBlockKeepsLines()
    {
        QTemporaryDir dir;
        QString error;
        const QByteArray program =
            "// <Kelvaris:NXT ports>\n#define old OUT_A\n// </Kelvaris:NXT ports>\ntask main() {\n  unknown();\n}\n";
        QVERIFY(translate(dir, program, &error, nxt({{"B", "left"}, {"C", "right"}})).isEmpty());
        QCOMPARE(error, nxcErrorText(QFileInfo(dir.filePath("prog.nxc")).absoluteFilePath(), 5,
                                     "Функция unknown не входит в поддерживаемый API NXC для 2D."));
        // Taking out the refused call lets the same program translate, which makes the line
        // directive in the C++ visible.
        QVERIFY(writeFile(dir.filePath("prog.nxc"), QByteArray(program).replace("  unknown();\n", "")));
        const QString cpp =
            translateNxcFile(dir.filePath("prog.nxc"), dir.filePath("build"), nxt({{"B", "left"}}), &error);
        QVERIFY2(!cpp.isEmpty(), qPrintable(error));
        const QString text = QString::fromUtf8(readFile(cpp));
        // After the new block the numbering resumes at 4, where task main() stands in the user's
        // file. Messages from g++ then point to the right line as well.
        QVERIFY2(text.contains("#define left ::kelvaris::nxc::OUT_B\n// </Kelvaris:NXT ports>\n#line 4 "),
                 qPrintable(text));
        // The block is rebuilt from the robot's names and not merged, so the former definition
        // must be gone.
        QVERIFY(!text.contains("old"));
    }

    // Pairs a statement with the C++ it must become. An @ in the expected text stands for a number
    // that rewriting fills in.
    void rewriting_data()
    {
        QTest::addColumn<QString>("nxc");
        QTest::addColumn<QString>("cpp");
        // Loop conditions are wrapped in Condition, while the loop keyword, the comparison and the
        // body stay as written.
        QTest::newRow("while")
            << "while (Sensor(IN_1) > 50) x();"
            << "while (::kelvaris::nxc::Condition(::kelvaris::nxc::Sensor(::kelvaris::nxc::IN_1) > 50)) x();";
        // An empty condition means an endless loop, but the wrapper call needs an argument, so
        // true is written in.
        QTest::newRow("forever") << "for(;;) {}"
                                 << "for(;::kelvaris::nxc::Condition(true);) {}";
        // Spaces inside the parts are kept, so the statement stays on its line and close to its
        // original columns.
        QTest::newRow("spaced for") << "for ( i = 0 ; i < 3 ; i++ ) {}"
                                    << "for ( i = 0 ;::kelvaris::nxc::Condition( i < 3 ); i++ ) {}";
        // until waits for the condition to become true, so it turns into a while on the negated
        // condition. The original parentheses stay, which keeps the negation over the whole
        // expression.
        QTest::newRow("until") << "until (done);"
                               << "while (::kelvaris::nxc::Condition(! (done)));";
        // The count is stored in a limit variable before the first pass, so an expression with
        // side effects is evaluated once. The number in the names keeps the counters of nested
        // loops apart.
        QTest::newRow("repeat")
            << "repeat (3) {}"
            << "for (int kv_nxc_repeat_@=0, kv_nxc_repeat_@_limit=int (3); "
               "::kelvaris::nxc::Condition(kv_nxc_repeat_@<kv_nxc_repeat_@_limit); ++kv_nxc_repeat_@) {}";
        // The size becomes a constructor argument, so it may be a macro such as N. With an
        // initialiser list, as in the next row, the empty brackets are dropped and the list gives
        // the length.
        QTest::newRow("sized array") << "int a[N];"
                                     << "::kelvaris::nxc::Array<::kelvaris::nxc::int_t> a(N);";
        QTest::newRow("initialised array") << "string s[] = {\"a\", \"b\"};"
                                           << "::kelvaris::nxc::Array<::kelvaris::nxc::string> s = {\"a\", \"b\"};";
        // Types of two words collapse into one name of the runtime, so the sizes follow NXC and
        // not the computer that compiles the program.
        QTest::newRow("unsigned")
            << "unsigned long x; signed char y; byte z; mutex m;"
            << "::kelvaris::nxc::ulong_t x; ::kelvaris::nxc::char_t y; ::kelvaris::nxc::byte z; ::kelvaris::nxc::mutex m;";
        QTest::newRow("constant") << "OnFwd(OUT_A, 75);"
                                  << "::kelvaris::nxc::OnFwd(::kelvaris::nxc::OUT_A, 75);";
        // A brace in a macro leaves the block count to the compiler.
        QTest::newRow("macro closes a block") << "#define CLOSE }\nif (done) { x(); CLOSE"
                                              << "if (done) { x(); CLOSE";
    }

    // The statement inside a task body becomes exactly the expected C++.
    void rewriting()
    {
        // Puts the statement into a task body and looks for the expected piece in the output. The
        // text around it is not compared here; programLayout looks at the frame of the whole file.
        QFETCH(QString, nxc);
        QFETCH(QString, cpp);
        NxcTranslator translator;
        translator.functions = {"x"};
        translator.macros = {"N"};
        QString output;
        const QString prefix = "#define N 4\nvoid x() {}\nbool done;\nint i;\ntask main() {\n";
        // Names made for repeat carry the position of the statement in the source. The statement
        // starts right after the prefix, so that position is the prefix length, 56 characters, and
        // the counter is kv_nxc_repeat_56. Changing the prefix needs no change in the table.
        cpp.replace('@', QString::number(prefix.size()));
        QVERIFY2(translator.translate(prefix + nxc + "\n}\n", "/p.nxc", &output, true, 0),
                 qPrintable(translator.error));
        QVERIFY2(output.contains(cpp), qPrintable(output));
    }

    void programLayout()
    {
        // Checks the frame around a translated program: the runtime include, the task prototypes,
        // line directives, generated headers and the entry point.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("lib/helper.h"), "int twice(int v) { return v * 2; }\n"));
        QVERIFY(writeFile(dir.filePath("lib/more.h"), "#include \"helper.h\"\n"));
        // helper.h is reached three times, twice directly and once through more.h. NXCDefs.h does
        // not exist in the folder and is accepted without producing a generated header.
        const QByteArray program =
            "#include \"lib/helper.h\"\n#include \"lib/helper.h\"\n#include \"lib/more.h\"\n#include \"NXCDefs.h\"\n"
            "task blink() {}\ntask main() {\n  start blink;\n  stop blink;\n  int x = twice(2);\n}\n";
        QString error;
        const QString cpp = translate(dir, program, &error, nxt({{"B", "left"}}));
        QVERIFY2(!cpp.isEmpty(), qPrintable(error));
        const QString text = QString::fromUtf8(readFile(cpp));
        const QString header = QFileInfo(dir.filePath("lib/helper.h")).canonicalFilePath();
        // Prototypes of the tasks come before the program text, so a start statement can name a
        // task that is defined further down.
        QVERIFY(text.startsWith("#include " + cStringLiteral(nxtRuntimeBase() + "/nxt/nxc_runtime.h")
                                + "\nvoid kv_nxc_task_blink();\nvoid kv_nxc_task_main();\n#line 1 "));
        // This program had no block of its own, so after the inserted one the numbering starts
        // again at 1, the user's first line.
        QVERIFY(text.contains("#define left ::kelvaris::nxc::OUT_B\n// </Kelvaris:NXT ports>\n#line 1 "));
        QVERIFY2(text.contains("::kelvaris::nxc::StartTask( kv_nxc_task_blink);"), qPrintable(text));
        QVERIFY(text.contains("::kelvaris::nxc::StopTask( kv_nxc_task_blink);"));
        // The entry point has its own file name in the line directive, so an error in it is not
        // blamed on the user's program.
        QVERIFY(text.endsWith(
            "#line 1 \"Kelvaris NXC entry\"\nint main() { return ::kelvaris::nxc::Run(kv_nxc_task_main); }\n"));
        QStringList generated = QDir(dir.filePath("build")).entryList({"include-*.hpp"});
        // There is one generated file for each distinct header, helper.h and more.h, although the
        // program text has three include lines for them.
        QCOMPARE(generated.size(), 2);
        QCOMPARE(text.count("#include \"" + dir.filePath("build/include-")), 3);
        // The file name holds the first 16 hexadecimal digits of the SHA-256 of the header's
        // canonical path. Different spellings of one path lead to the same file, and equal header
        // names in different folders do not collide.
        const QByteArray helper =
            readFile(dir.filePath("build/include-")
                     + QCryptographicHash::hash(header.toUtf8(), QCryptographicHash::Sha256).toHex().left(16) + ".hpp");
        QVERIFY(helper.startsWith("#pragma once\n#line 1 \"" + header.toUtf8() + "\"\n::kelvaris::nxc::int_t twice("));
        QString log;
        QVERIFY2(compiles(cpp, &log), qPrintable(log));
        // A second run writes nothing.
        const QDateTime before = QFileInfo(cpp).lastModified();
        {
            QFile touched(cpp);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            // The time is moved back by 100 seconds so that a rewrite would show even on a file
            // system with coarse time stamps. The block closes the file before the time is read
            // again.
            QVERIFY(touched.setFileTime(before.addSecs(-100), QFileDevice::FileModificationTime));
        }
        // Read back from the disk instead of computed, because the file system may round the time
        // that was set.
        const QDateTime marked = QFileInfo(cpp).lastModified();
        QCOMPARE(translateNxcFile(dir.filePath("prog.nxc"), dir.filePath("build"), nxt({{"B", "left"}}), &error), cpp);
        QCOMPARE(QFileInfo(cpp).lastModified(), marked);
    }

    // The runtime header offers every name the adapter lets through.
    void runtimeHasEveryName()
    {
        QTemporaryDir dir;
        // Builds one source that mentions each name. A using declaration fails to compile if the
        // header does not declare the name, and a separate namespace for each, n0, n1 and so on,
        // keeps the declarations from clashing.
        QString text = "#include \"nxt/nxc_runtime.h\"\n";
        int n = 0;
        for (const QSet<QString> *names : {&nxcApiNames(), &nxcConstants()})
            for (const QString &name : *names)
                text += QStringLiteral("namespace n%1 { using ::kelvaris::nxc::%2; }\n").arg(n++).arg(name);
        // 219 functions and 116 constants, the sizes checked in scanner(). A total that differs
        // means the sets changed and the numbers have to follow.
        QCOMPARE(n, 335);
        text += "long families() {\n  long sum = 0;\n";
        // Names of the families are used as plain expressions, without the namespace, so each must
        // work unqualified and convert to a number.
        for (const QString &name : nxcConstantFamilies())
            text += QStringLiteral("  sum += %1;\n").arg(name);
        text += "  return sum;\n}\n";
        QVERIFY(writeFile(dir.filePath("names.cpp"), text.toUtf8()));
        QString log;
        QVERIFY2(compiles(dir.filePath("names.cpp"), &log), qPrintable(log));
    }

    // Paths are written into #include and #line, so backslashes, quotes and line breaks must be
    // escaped, or the directive would end early or name another file.
    void stringLiterals()
    {
        QCOMPARE(cStringLiteral("C:\\a\"b\nc\rd"), QStringLiteral("\"C:\\\\a\\\"b\\nc\\rd\""));
        QCOMPARE(cStringLiteral("/x\\y"), QStringLiteral("\"/x\\\\y\""));
    }

    // Each program nbc accepts is refused with a listed message or its C++ compiles.
    void differentialWithNbc_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::newRow("motors") << QByteArray(
            "task main() { OnFwd(OUT_BC, 50); Wait(100); Off(OUT_BC); RotateMotor(OUT_A, 50, 90); }");
        QTest::newRow("sensors") << QByteArray(
            "task main() { SetSensorTouch(IN_1); SetSensorLowspeed(IN_4); int d = SensorUS(IN_4);"
            " until (Sensor(IN_1) == 1); NumOut(0, LCD_LINE1, d); }");
        QTest::newRow("tasks and mutex") << QByteArray("mutex m; int n;\ntask a() { Acquire(m); n++; Release(m); }\n"
                                                       "task main() { StartTask(a); start a; Wait(10); stop a; }");
        QTest::newRow("arrays") << QByteArray(
            "task main() { int a[3]; int b[] = {1, 2}; a[0] = b[1]; ArrayInit(a, 0, 5);"
            " int n = ArrayLen(a); string s[2]; s[0] = \"x\"; }");
        QTest::newRow("loops") << QByteArray(
            "task main() { int i; repeat (3) { i++; } do { i--; } while (i > 0);"
            " for (i = 0; i < 2; i++) {} switch (i) { case 1: break; default: break; } }");
        QTest::newRow("functions and macros")
            << QByteArray("#define TWICE(x) ((x) * 2)\nint f(int v) { return TWICE(v); }\n"
                          "inline float g(float v) { return v / 2; }\n"
                          "task main() { int q = f(2); float h = g(3); string s = NumToStr(q); TextOut(0, 0, s); }");
        QTest::newRow("strings") << QByteArray("task main() { string s = StrCat(\"a\", \"b\"); int n = StrLen(s);"
                                               " string t = SubStr(s, 0, 1); int v = StrToNum(\"12\"); }");
        QTest::newRow("unsigned and long")
            << QByteArray("task main() { unsigned int u = 3; long l = CurrentTick(); byte b = 7;"
                          " short s = -2; char c = 'x'; bool ok = true; }");
        // refusals_data shows that this construct and the two-dimensional array below are refused
        // for 2D, so if nbc accepts them they end in the branch that checks the message.
        QTest::newRow("safecall") << QByteArray("safecall void f() {}\ntask main() { f(); }");
        QTest::newRow("task priority") << QByteArray("task main() { Precedes(main); }");
        QTest::newRow("asm") << QByteArray("task main() { asm { set __RETVAL__, 1 } }");
        QTest::newRow("two dimensions") << QByteArray("task main() { int a[2][2]; }");
    }

    // A row has three outcomes. If nbc refuses the program there is nothing to compare and the row
    // is skipped. If the translator refuses, the message must be a known limitation. Otherwise the
    // C++ has to compile.
    void differentialWithNbc()
    {
        QFETCH(QByteArray, program);
        QTemporaryDir dir;
        const QByteArray source = "#include \"KelvarisNXT.h\"\n" + program + "\n";
        // The copy for nbc lives in its own folder, so its output does not mix with prog.nxc and
        // the build folder that translate() uses.
        QVERIFY(writeFile(dir.filePath("nbc/p.nxc"), source));
        QString rxe;
        QString log;
        if (!compileRxe(dir.filePath("nbc/p.nxc"), dir.filePath("nbc"), &rxe, &log, true))
            QSKIP(qPrintable("nbc refuses this program: " + log.right(200)));
        QString error;
        const QString cpp = translate(dir, source, &error);
        if (cpp.isEmpty()) {
            // Fragments of the messages that announce a limit of the 2D adapter. Another message,
            // such as one about an unclosed block, would mean that the translator misread a valid
            // program, and that fails the row.
            static const QStringList listed{"пока не поддерживается адаптером NXC для 2D",
                                            "Приведение",
                                            "Указатели",
                                            "Многомерные массивы",
                                            "Параметры-массивы",
                                            "Массивы с составным типом",
                                            "Рекурсивные вызовы",
                                            "не входит в поддерживаемый API"};
            QVERIFY2(std::any_of(listed.begin(), listed.end(), [&](const QString &m) { return error.contains(m); }),
                     qPrintable(error));
            return;
        }
        QVERIFY2(compiles(cpp, &log), qPrintable(log + QString::fromUtf8(readFile(cpp))));
    }

    // Ordinary programs that nbc builds translate, and their C++ compiles.
    void takesWhatNbcTakes_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::newRow("bool array") << QByteArray(
            "task main() { bool seen[10]; seen[3] = true; if (seen[3]) seen[4] = !seen[3]; }");
        // The constants SENSOR_1 to SENSOR_4 stand for readings, so they may be compared and added
        // without calling Sensor().
        QTest::newRow("sensor names") << QByteArray(
            "task main() { SetSensorTouch(IN_1); SetSensorLight(IN_3);"
            " until (SENSOR_1 == 1 || SENSOR_3 > 50); NumOut(0, LCD_LINE1, SENSOR_2 + SENSOR_4); }");
        QTest::newRow("time and tone names")
            << QByteArray("task main() { Wait(SEC_1); Wait(MS_500 + MIN_1 - SEC_30);"
                          " PlayTone(TONE_C4, MS_200); PlayTone(TONE_A3, MS_1); PlayTone(TONE_B7, SEC_2); }");
        // Names that begin like API constants but belong to the program: a macro, a global and a
        // local variable. The check for unknown names must look at the program's own declarations
        // first and not judge by the prefix.
        QTest::newRow("own upper-case names")
            << QByteArray("#define TONE_HIGH TONE_C6\nint OUT_SPEED = 50;\n"
                          "task main() { int SENSOR_LIMIT = 40; OnFwd(OUT_A, OUT_SPEED);"
                          " PlayTone(TONE_HIGH, SENSOR_LIMIT); }");
        QTest::newRow("drawing") << QByteArray(
            "task main() { LineOut(0, 0, 99, 63); RectOut(10, 10, 20, 10, DRAW_OPT_FILL_SHAPE);"
            " CircleOut(50, 32, 10); PointOut(1, 1); EllipseOut(50, 32, 20, 8, DRAW_OPT_CLEAR_WHOLE_SCREEN); }");
        QTest::newRow("rotations") << QByteArray(
            "task main() { RotateMotor(OUT_A, -75, 360); RotateMotorEx(OUT_BC, 50, -90, 0, true, true); }");
    }

    // Stricter than differentialWithNbc: neither a refusal by nbc nor one by the translator is
    // accepted, so these rows fix the set of programs that must work in 2D.
    void takesWhatNbcTakes()
    {
        QFETCH(QByteArray, program);
        QTemporaryDir dir;
        const QByteArray source = "#include \"KelvarisNXT.h\"\n" + program + "\n";
        QVERIFY(writeFile(dir.filePath("nbc/p.nxc"), source));
        QString rxe;
        QString log;
        QVERIFY2(compileRxe(dir.filePath("nbc/p.nxc"), dir.filePath("nbc"), &rxe, &log, true), qPrintable(log));
        QString error;
        const QString cpp = translate(dir, source, &error);
        QVERIFY2(!cpp.isEmpty(), qPrintable(error));
        QVERIFY2(compiles(cpp, &log), qPrintable(log + QString::fromUtf8(readFile(cpp))));
    }

    void nbcBuilds()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("bad.nxc"), "task main() { int x = ; }\n"));
        // An image left from an earlier build. The failed build must delete it, or the old program
        // could be loaded to the robot in place of the new one.
        QVERIFY(writeFile(dir.filePath("out/bad.rxe"), "old"));
        QString log;
        // Filled in beforehand to show that a failed build leaves the caller's path as it was.
        QString rxe = "unset";
        QVERIFY(!compileRxe(dir.filePath("bad.nxc"), dir.filePath("out"), &rxe, &log));
        QVERIFY2(log.contains("Error"), qPrintable(log));
        QVERIFY(!QFile::exists(dir.filePath("out/bad.rxe")));
        QCOMPARE(rxe, QStringLiteral("unset"));
        QCOMPARE(defaultNxcProgram(), QStringLiteral("#include \"KelvarisNXT.h\"\n\ntask main()\n{\n}\n"));
        QVERIFY(writeFile(dir.filePath("default.nxc"), defaultNxcProgram().toUtf8()));
        QVERIFY2(compileRxe(dir.filePath("default.nxc"), dir.filePath("out"), &rxe, &log, true), qPrintable(log));
        QVERIFY(!loadNxtCommands().isEmpty());
        // The flag adds one argument at the end, -EF, so the list has five entries with it and
        // four without.
        const QStringList arguments = nbcArguments("a.nxc", "b.rxe", true);
        QCOMPARE(arguments.size(), 5);
        QCOMPARE(arguments[1], "-I=" + nxtRuntimeBase() + "/nxt");
        QCOMPARE(arguments[3], QStringLiteral("-sm-"));
        QCOMPARE(arguments[4], QStringLiteral("-EF"));
        QCOMPARE(nbcArguments("a.nxc", "b.rxe", false).size(), 4);
    }

    // The NXT catalogue: the basic commands, each with its snippet and help,
    // and each example builds with nbc and translates for 2D.
    void nxtCatalogue()
    {
        const QJsonArray commands = loadNxtCommands();
        QSet<QString> names;
        for (const QJsonValue &value : commands) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value("name").toString();
            // The id is derived from the name, so the two have to be changed together.
            QCOMPARE(entry.value("id").toString(), "nxt." + name);
            QVERIFY2(!entry.value("snippet").toString().isEmpty(), qPrintable(name));
            QVERIFY2(!entry.value("description").toString().isEmpty(), qPrintable(name));
            QVERIFY2(entry.value("signature").toString().startsWith(name + "("), qPrintable(name));
            // A catalogue entry outside the API set would offer a command that the translator then
            // refuses.
            QVERIFY2(nxcApiNames().contains(name), qPrintable(name));
            names.insert(name);
            // Each example gets a fresh folder, so a file left by one command can't make the next
            // one pass.
            QTemporaryDir dir;
            const QByteArray program = "#include \"KelvarisNXT.h\"\n" + entry.value("example").toString().toUtf8();
            QVERIFY(writeFile(dir.filePath("nbc/p.nxc"), program));
            QString rxe;
            QString log;
            QVERIFY2(compileRxe(dir.filePath("nbc/p.nxc"), dir.filePath("nbc"), &rxe, &log, true),
                     qPrintable(name + ": " + log));
            QString error;
            QVERIFY2(!translate(dir, program, &error).isEmpty(), qPrintable(name + ": " + error));
        }
        // The catalogue may hold more than these. The list names the commands that must not
        // disappear from it.
        for (const char *basic :
             {"OnFwd", "OnRev", "Off", "RotateMotor", "MotorTachoCount", "ResetTachoCount", "SetSensorTouch",
              "SetSensorLight", "SetSensorLowspeed", "SetSensorColorFull", "Sensor", "SensorUS", "Wait",
              "ButtonPressed", "ClearScreen", "TextOut", "NumOut", "PlayTone"})
            QVERIFY2(names.contains(QLatin1String(basic)), basic);
    }

    // Small shell scripts take the place of nbc to produce failures that the real compiler would
    // not give on demand.
    void fakeNbc_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("log");
        // exec replaces the shell with sleep, so stopping the started process stops the sleep too
        // and leaves no child behind.
        QTest::newRow("hangs") << QByteArray("#!/bin/sh\nexec sleep 30\n")
                               << "Компилятор NBC не завершил работу за 30 секунд.";
        // The loop looks for the argument that starts with -O=, strips that prefix and writes to
        // the path that remains. The script exits without error, so the content of the file is
        // what gives it away.
        QTest::newRow("bad image") << QByteArray(
            "#!/bin/sh\nfor a; do case $a in -O=*) printf 'NotNXT' > \"${a#-O=}\";; esac; done\n")
                                   << "NBC не создал корректную программу NXT .rxe.";
        // This content is the beginning of the right signature but ends before NXT, so the check
        // must also cope with a file shorter than the signature.
        QTest::newRow("short image") << QByteArray(
            "#!/bin/sh\nfor a; do case $a in -O=*) printf 'Mindstorms' > \"${a#-O=}\";; esac; done\n")
                                     << "NBC не создал корректную программу NXT .rxe.";
    }

    void fakeNbc()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, log);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("nbc"), script));
        QFile::setPermissions(dir.filePath("nbc"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(writeFile(dir.filePath("p.nxc"), "task main() {}\n"));
        QSettings().setValue("tools/nbc", dir.filePath("nbc"));
        // Shortens the time limit to a hundredth, so the 30 seconds become 0.3. The message still
        // speaks of 30 seconds because its text does not follow the scale.
        setNbcTimeScaleForTests(0.01);
        QString text;
        const bool ok = compileRxe(dir.filePath("p.nxc"), dir.filePath("out"), nullptr, &text);
        // The scale and the setting are put back before the first check, because a failing QVERIFY
        // returns at once and would leave later tests with the fake compiler.
        setNbcTimeScaleForTests(1);
        QSettings().remove("tools/nbc");
        QVERIFY(!ok);
        QCOMPARE(text, log);
        // Whatever a failed run wrote has to be removed as well, so no unusable image stays in the
        // output folder.
        QVERIFY(!QFile::exists(dir.filePath("out/p.rxe")));
    }

    // Without the studio the program runs alone: the runtime's own values.
    void runtimeValues()
    {
        QTemporaryDir dir;
        QString error;
        const QString cpp =
            translate(dir,
                      "task main() {\n  int a[] = {3, 1, 2};\n  LogNumber(ArraySum(a, 0, NA));\n"
                      "  LogNumber(ArrayMin(a, 0, NA));\n  LogNumber(ArrayMax(a, 0, NA));\n"
                      "  LogNumber(ArrayMean(a, 1, 2));\n  string s = StrCat(\"ab\", \"cd\");\n"
                      "  LogText(SubStr(s, 1, 2));\n  LogNumber(StrLen(s));\n  LogNumber(RoundNumber(2.5));\n"
                      "  int x = 40000;\n  LogNumber(x);\n  LogNumber(a[7]);\n}\n",
                      &error);
        QVERIFY2(!cpp.isEmpty(), qPrintable(error));
        QString log;
        // The rename of main applies to the program's object file alone. Given to the second
        // command as well, it would also rename a main in the runtime sources, and the link would
        // have no entry point.
        QVERIFY2(
            run("g++",
                {"-std=c++17", "-O1", "-Dmain=ev3_user_main", "-I" + runtimeDir, "-c", cpp, "-o", dir.filePath("p.o")},
                &log),
            qPrintable(log));
        QVERIFY2(
            run("g++",
                {"-std=c++17", "-O1", "-I" + runtimeDir, "-I" + runtimeDir + "/sim-client", dir.filePath("p.o"),
                 runtimeDir + "/runtime.cpp", runtimeDir + "/launcher.cpp", "-pthread", "-o", dir.filePath("alone")},
                &log),
            qPrintable(log));
        QVERIFY2(run(dir.filePath("alone"), {}, &log), qPrintable(log));
        // The mean over two elements from index 1 is (1 + 2) / 2 = 1.5, and the text from index 1
        // with length 2 is bc. 2.5 rounds up to 3. NXC's int has 16 bits, so 40000 wraps to 40000
        // - 65536 = -25536. Reading a[7] of a three-element array gives 0 and does not stop the
        // program.
        QCOMPARE(log, QStringLiteral("6\n1\n3\n1.5\nbc\n4\n3\n-25536\n0\n"));
    }

    // The numbers are the angles in degrees that motors B and C must show at the end. The name
    // left comes from the robot description in drivesTheWorld and means port B.
    void drivesTheWorld_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<int>("encoderB");
        QTest::addColumn<int>("encoderC");
        QTest::newRow("rotate") << QByteArray("task main() { RotateMotor(OUT_BC, 50, 360); }") << 360 << 360;
        // B turns 90 and then 180 degrees, 270 together. C gets no command and stays at 0.
        QTest::newRow("repeat and array") << QByteArray(
            "int turns[] = {90, 180};\ntask main() { int i = 0; repeat (2) { RotateMotor(left, 50, turns[i]); i++; } }")
                                          << 270 << 0;
        // The two tasks turn different motors under one mutex, in whichever order they get it.
        // main waits until both have counted up done, so the angles are complete when the program
        // ends.
        QTest::newRow("tasks, mutex and until") << QByteArray(
            "mutex m;\nint done;\n"
            "task second() { Acquire(m); RotateMotor(OUT_C, 40, 180); done++; Release(m); }\n"
            "task main() { start second; Wait(20); Acquire(m); RotateMotor(left, 40, 90); done++; Release(m);"
            " until (done == 2); }") << 90 << 180;
        // Either sign reverses the motor: a negative speed with 360 gives -360, and a positive
        // speed with -180 gives -180.
        QTest::newRow("rotate backwards")
            << QByteArray("task main() { RotateMotor(OUT_B, -50, 360); RotateMotor(OUT_C, 50, -180); }") << -360
            << -180;
        // The signs of speed and angle multiply, so two negatives turn both motors forward by 90.
        QTest::newRow("both signs negative")
            << QByteArray("task main() { RotateMotorEx(OUT_BC, -40, -90, 0, true, true); }") << 90 << 90;
        // Both motors go back 180 degrees, then B alone goes forward 45: -180 + 45 = -135 for B,
        // while C stays at -180.
        QTest::newRow("pair backwards") << QByteArray(
            "task main() { RotateMotor(OUT_BC, -60, 180); RotateMotor(left, 60, 45); }")
                                        << -135 << -180;
    }

    void drivesTheWorld()
    {
        QFETCH(QByteArray, program);
        QFETCH(int, encoderB);
        QFETCH(int, encoderC);
        // A paced world moves on when the program asks and does not follow the wall clock, so the
        // result does not depend on how fast the computer is. The step is 0.01 seconds.
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"x", 500}, {"y", 1000}, {"angle", 0}})})));
        world.reset();
        QString output;
        QVERIFY2(runInWorld(world, program, nxt({{"B", "left"}}), &output), qPrintable(output));
        const RobotRuntime *r = world.findRobot(0);
        // Motors are indexed from port A, so 1 is B and 2 is C. Two degrees of tolerance allow for
        // the motor not stopping exactly on the target within a step.
        QVERIFY2(std::abs(r->motors[1].encoder - encoderB) <= 2, qPrintable(QString::number(r->motors[1].encoder)));
        QVERIFY2(std::abs(r->motors[2].encoder - encoderC) <= 2, qPrintable(QString::number(r->motors[2].encoder)));
    }

    // Drawings land on the NXT screen's frame, y upward, and the texts stay.
    void drawsOnTheScreen_data()
    {
        // The points use the program's own coordinates, with y counted from the bottom. The light
        // points catch shapes that are filled, mirrored or one pixel too large.
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QList<QPoint>>("dark");
        QTest::addColumn<QList<QPoint>>("light");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("line along the bottom")
            << QByteArray("task main() { TextOut(0, LCD_LINE1, \"hi\"); LineOut(0, 0, 99, 0); }")
            << QList<QPoint>{{0, 0}, {50, 0}, {99, 0}} << QList<QPoint>{{0, 1}, {50, 63}} << QStringList{"hi"};
        QTest::newRow("diagonal") << QByteArray("task main() { LineOut(0, 0, 63, 63); }")
                                  << QList<QPoint>{{0, 0}, {31, 31}, {63, 63}} << QList<QPoint>{{0, 63}, {63, 0}}
                                  << QStringList{};
        // Width and height are added to the corner, so the filled shape covers 10 to 15 and 20 to
        // 25 inclusive: (15, 25) is dark, (16, 22) and (12, 26) are light. The second rectangle
        // has no fill option, so its inner point (45, 42) stays light.
        QTest::newRow("filled and open rectangles")
            << QByteArray("task main() { RectOut(10, 20, 5, 5, DRAW_OPT_FILL_SHAPE); RectOut(40, 40, 10, 4); }")
            << QList<QPoint>{{10, 20}, {12, 22}, {15, 25}, {40, 40}, {50, 44}, {45, 40}, {40, 42}}
            << QList<QPoint>{{16, 22}, {12, 26}, {45, 42}} << QStringList{};
        // With radius 10 the outermost points are 10 pixels from the centre (50, 40) on each axis.
        // The centre itself stays light, so just the outline is drawn.
        QTest::newRow("circle") << QByteArray("task main() { CircleOut(50, 40, 10); }")
                                << QList<QPoint>{{60, 40}, {40, 40}, {50, 50}, {50, 30}}
                                << QList<QPoint>{{50, 40}, {55, 40}} << QStringList{};
        // The option on the ellipse wipes the text and the point (5, 5) before drawing. The
        // ellipse passes through (50, 40), as 32 + 8 = 40, and the inverted point then turns that
        // dark pixel light again.
        QTest::newRow("cleared by the options") << QByteArray(
            "task main() { TextOut(0, LCD_LINE2, \"gone\"); PointOut(5, 5); EllipseOut(50, 32, 20, 8, DRAW_OPT_CLEAR_WHOLE_SCREEN);"
            " PointOut(50, 40, DRAW_OPT_INVERT); }")
                                                << QList<QPoint>{{70, 32}, {30, 32}, {50, 24}}
                                                << QList<QPoint>{{5, 5}, {50, 32}, {50, 40}} << QStringList{};
    }

    void drawsOnTheScreen()
    {
        QFETCH(QByteArray, program);
        QFETCH(QList<QPoint>, dark);
        QFETCH(QList<QPoint>, light);
        QFETCH(QStringList, texts);
        World world(pacedServices(testServices(), 0.01));
        QVERIFY(world.loadScene(scene({robot(0, {{"controller", "NXT"}})})));
        world.reset();
        QString output;
        QVERIFY2(runInWorld(world, program, nxt(), &output), qPrintable(output));
        const RobotRuntime *r = world.findRobot(0);
        // The frame is kept as hexadecimal text. Decoded it must have 800 bytes, one bit for each
        // of 100 x 64 pixels; checking the size first also keeps the lookups below in range.
        const QByteArray frame = QByteArray::fromHex(r->screenFrame.toLatin1());
        QCOMPARE(frame.size(), 800);
        // Frame rows run downwards in bands of eight, one byte per column, with the lowest bit on
        // top. The point (0, 0) is in row 63, so it is bit 7 of byte 700; (50, 63) is in row 0,
        // bit 0 of byte 50.
        auto pixel = [&frame](QPoint p) {
            const int row = 63 - p.y();
            return (quint8(frame[100 * (row / 8) + p.x()]) >> (row % 8) & 1) != 0;
        };
        for (QPoint p : dark)
            QVERIFY2(pixel(p), qPrintable(QStringLiteral("(%1, %2) is light").arg(p.x()).arg(p.y())));
        for (QPoint p : light)
            QVERIFY2(!pixel(p), qPrintable(QStringLiteral("(%1, %2) is dark").arg(p.x()).arg(p.y())));
        // Texts are kept apart from the pixels, so they are compared as a list, in the order in
        // which they are stored.
        QStringList shown;
        for (const QJsonValue &item : r->screen)
            shown.append(item.toObject().value("text").toString());
        QCOMPARE(shown, texts);
    }

    // Without the studio: the values a program logs.
    void runsAlone_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("log");
        // Elements that were not set read as false, and so does index 9 beyond the end. ArrayInit
        // replaces the array with three true values, so the length drops from 4 to 3 and element 1
        // becomes 1.
        QTest::newRow("bool array") << QByteArray(
            "task main() { bool seen[4]; seen[2] = true; bool copy[] = {true, false};\n"
            " LogNumber(seen[2]); LogNumber(seen[1]); LogNumber(copy[0]); LogNumber(seen[9]);\n"
            " ArrayInit(seen, true, 3); LogNumber(ArrayLen(seen)); LogNumber(seen[1]); }")
                                    << "1\n0\n1\n0\n3\n1\n";
        // Time names are values in milliseconds, so MIN_1 is 60000. Tone names are whole
        // frequencies in hertz: A3 is half of A4, 220 against 440, and FS5 is F sharp, 740.
        QTest::newRow("time and tone names")
            << QByteArray("task main() { LogNumber(SEC_1); LogNumber(MS_500); LogNumber(MIN_1);"
                          " LogNumber(SEC_15); LogNumber(TONE_C4); LogNumber(TONE_A4); LogNumber(TONE_A3);"
                          " LogNumber(TONE_B7); LogNumber(TONE_FS5); }")
            << "1000\n500\n60000\n15000\n262\n440\n220\n3951\n740\n";
    }

    // The program is started without the simulation environment, and what it logs goes to its
    // standard output, where it is compared as a whole.
    void runsAlone()
    {
        QFETCH(QByteArray, program);
        QFETCH(QString, log);
        QTemporaryDir dir;
        QString error;
        const QString cpp = translate(dir, program, &error);
        QVERIFY2(!cpp.isEmpty(), qPrintable(error));
        QString output;
        QVERIFY2(buildRobot(dir, cpp, &output), qPrintable(output));
        QVERIFY2(run(dir.filePath("robot"), {}, &output), qPrintable(output));
        QCOMPARE(output, log);
    }

private:
    // Leaves the executable robot in the directory. The second command runs only if the first
    // succeeded, so the log belongs to the step that failed, or to the link when both passed.
    static bool buildRobot(const QTemporaryDir &dir, const QString &cpp, QString *log)
    {
        return run("g++",
                   {"-std=c++17", "-O1", "-Dmain=ev3_user_main", "-I" + runtimeDir, "-c", cpp, "-o",
                    dir.filePath("p.o")},
                   log)
               && run("g++",
                      {"-std=c++17", "-O1", "-I" + runtimeDir, "-I" + runtimeDir + "/sim-client", dir.filePath("p.o"),
                       runtimeDir + "/runtime.cpp", runtimeDir + "/launcher.cpp", "-pthread", "-o",
                       dir.filePath("robot")},
                      log);
    }

    // Translates, builds and runs the program against the world until it
    // ends; true when it exits 0.
    bool runInWorld(World &world, const QByteArray &program, const QJsonObject &robot, QString *output)
    {
        QTemporaryDir dir;
        // The caller's output string also receives the translator's error, and then the build log,
        // so a failing test shows the message of whichever stage stopped it.
        const QString cpp = translate(dir, program, output, robot);
        if (cpp.isEmpty() || !buildRobot(dir, cpp, output))
            return false;
        // The world 10 ms on at each time the program asks (a world of pacedServices).
        SimulationServer server(&world);
        // Pacing is set up before the server starts, so the first request of the program already
        // finds it in place.
        if (!paceByPrograms(server) || !server.start())
            return false;
        QProcess robotProgram;
        // The program learns the port, the token and its robot's number from its environment. The
        // 0 has to match the robot that the callers put into the scene and look up afterwards.
        robotProgram.setProcessEnvironment(robotProgramEnvironment(
            server.port(), server.token(), 0, dir.filePath("config.json"), dir.path(), dir.path()));
        robotProgram.setProcessChannelMode(QProcess::MergedChannels);
        robotProgram.start(dir.filePath("robot"), {});
        if (!robotProgram.waitForStarted())
            return false;
        // The server that answers the program lives in this process, so the state is polled
        // through waitFor; a blocking wait on the process could hold up the very replies it is
        // waiting for.
        const bool ended = waitFor([&] { return robotProgram.state() == QProcess::NotRunning; }, 60000);
        if (!ended) {
            // After a minute the program is stopped and waited for, so it is gone before the
            // temporary directory is deleted and its output can still be read for the failure
            // message.
            robotProgram.kill();
            robotProgram.waitForFinished();
        }
        *output = QString::fromLocal8Bit(robotProgram.readAll());
        return ended && robotProgram.exitStatus() == QProcess::NormalExit && robotProgram.exitCode() == 0;
    }
};

// The test class is defined in this .cpp, so the moc output must be included after it for its
// slots to be found and linked.
QTEST_MAIN(NxcTranslatorTest)
#include "tst_NxcTranslator.moc"
