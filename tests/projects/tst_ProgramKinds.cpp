/*
 * Pins down, mostly as tables, how controller keys, robot records, file suffixes and file contents
 * map to platforms, titles, languages and controllers. Robot records are small JSON objects, and
 * many rows leave a field out to fix what the default is. The later tests write temporary files
 * and check which controllers are proposed for them, first by content and otherwise by suffix.
 * Lists are compared in order, so their sequence is part of the expected result.
 */
#include "projects/ProgramKinds.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

namespace {
// The check of a test that is not about the check: every document passes.
bool acceptAll(QJsonObject &, QString *error)
{
    // The error pointer may be null, so it is tested first; clearing it keeps an older message
    // from surviving a pass.
    if (error)
        error->clear();
    return true;
}
} // namespace

namespace {
QJsonObject json(const char *text)
{
    // Text that is not a JSON object silently becomes an empty one, so a typing slip in a literal
    // would make a test run on "{}" instead of failing at once.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// The slots hold no shared members. Each _data slot names its columns, and the slot it serves
// fetches them by the same names and types.
class TestProgramKinds : public QObject
{
    Q_OBJECT

private slots:
    void controllers_data();
    void controllers();
    void robotTitles();
    void languageForPath_data();
    void languageForPath();
    void robotLanguages_data();
    void robotLanguages();
    void spikeProfiles();
    void importedModules_data();
    void importedModules();
    void importsMatch_data();
    void importsMatch();
    void visualKinds();
    void detect_data();
    void detect();
    void detectWithDocumentCheck();
    void constants();
};

void TestProgramKinds::controllers_data()
{
    // Values in a row are streamed in the order in which the columns are added here, so a new
    // column needs a value at the same place in each row.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("flowcharts");
    QTest::newRow("EV3") << "EV3"
                         << "ev3"
                         << "LEGO EV3"
                         << "cpp"
                         << ".cpp" << true;
    QTest::newRow("NXT") << "NXT"
                         << "ev3"
                         << "LEGO NXT"
                         << "nxc"
                         << ".nxc" << false;
    QTest::newRow("SPIKE") << "SPIKE"
                           << "ev3"
                           << "LEGO SPIKE"
                           << "python"
                           << ".py" << true;
    QTest::newRow("T2") << "T2"
                        << "quelta"
                        << "QUELTA T2"
                        << "python"
                        << ".py" << true;
    QTest::newRow("W2") << "W2"
                        << "quelta"
                        << "QUELTA W2"
                        << "python"
                        << ".py" << true;
    QTest::newRow("T3") << "T3"
                        << "quelta"
                        << "QUELTA T3"
                        << "python"
                        << ".py" << true;
    QTest::newRow("IQ1") << "IQ1"
                         << "vex"
                         << "VEX IQ (1st gen)"
                         << "cpp"
                         << ".cpp" << true;
    QTest::newRow("IQ2") << "IQ2"
                         << "vex"
                         << "VEX IQ (2nd gen)"
                         << "cpp"
                         << ".cpp" << true;
    QTest::newRow("UNO") << "UNO"
                         << "arduino"
                         << "Arduino Uno"
                         << "ino"
                         << ".ino" << false;
    // An unknown key is not an error: it gets the "ev3" platform, a title made from the key, C++
    // and no flowcharts.
    QTest::newRow("other") << "RCX"
                           << "ev3"
                           << "LEGO RCX"
                           << "cpp"
                           << ".cpp" << false;
    // The empty key takes the same fallback, which leaves the title with a blank at its end.
    QTest::newRow("empty") << ""
                           << "ev3"
                           << "LEGO "
                           << "cpp"
                           << ".cpp" << false;
    // W1 differs from W2 in one character and still gets the fallback, so a key has to match as a
    // whole.
    QTest::newRow("W1 is no native Quelta") << "W1"
                                            << "ev3"
                                            << "LEGO W1"
                                            << "cpp"
                                            << ".cpp" << false;
}

void TestProgramKinds::controllers()
{
    QFETCH(QString, key);
    QFETCH(QString, platform);
    QFETCH(QString, title);
    QFETCH(QString, language);
    QFETCH(QString, suffix);
    QFETCH(bool, flowcharts);
    const QJsonObject robot = robotForController(key);
    // The record holds the controller and the platform and nothing else; an added field would fail
    // here.
    QCOMPARE(robot.size(), 2);
    QCOMPARE(robot.value("controller").toString(), key);
    QCOMPARE(robot.value("platform").toString(), platform);
    QCOMPARE(controllerTitle(key), title);
    QCOMPARE(programLanguageKey(defaultLanguageForRobot(robot)), language);
    QCOMPARE(defaultProgramSuffix(robot), suffix);
    // Has no column of its own: the answer must follow from the default language, which keeps the
    // two functions in step.
    QCOMPARE(usesPythonByDefault(robot), language == "python");
    // Takes the bare key, while the checks above it take the whole record.
    QCOMPARE(supportsBlocks(key), flowcharts);
}

void TestProgramKinds::robotTitles()
{
    QCOMPARE(robotControllerTitle(json(R"({"platform":"arduino","controller":"UNO"})")), QString("Arduino Uno"));
    // Without its platform the same controller shows only its key, so the title depends on both
    // fields.
    QCOMPARE(robotControllerTitle(json(R"({"controller":"UNO"})")), QString("UNO"));
    QCOMPARE(robotControllerTitle(json(R"({"platform":"vex","controller":"IQ1"})")), QString("VEX IQ (1st gen)"));
    // Shorter than the result of controllerTitle("T3"), which includes the model; the two title
    // functions are not interchangeable.
    QCOMPARE(robotControllerTitle(json(R"({"platform":"quelta","controller":"T3"})")), QString("QUELTA"));
    QCOMPARE(robotControllerTitle(json(R"({"controller":"NXT"})")), QString("NXT"));
    // An empty record counts as an EV3.
    QCOMPARE(robotControllerTitle(json("{}")), QString("EV3"));
    // Needs both a fitting controller and C or C++: T2 with Python fails on the language, W1 with
    // C on the controller.
    QVERIFY(isQlNativeProgram("T2", ProgramLanguage::C));
    QVERIFY(isQlNativeProgram("T3", ProgramLanguage::Cpp));
    QVERIFY(!isQlNativeProgram("T2", ProgramLanguage::Python));
    QVERIFY(!isQlNativeProgram("W1", ProgramLanguage::C));
}

void TestProgramKinds::languageForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("language");
    QTest::newRow("c") << "a/b.c"
                       << "c";
    // Suffixes are compared without regard to case, so .C means C here and not C++.
    QTest::newRow("C upper") << "B.C"
                             << "c";
    QTest::newRow("cc") << "x.cc"
                        << "cpp";
    QTest::newRow("cxx") << "x.cxx"
                         << "cpp";
    QTest::newRow("ino") << "s.ino"
                         << "ino";
    QTest::newRow("kvcircuit") << "S.KVCIRCUIT"
                               << "ino";
    QTest::newRow("PY") << "MAIN.PY"
                        << "python";
    QTest::newRow("nxc") << "n.nxc"
                         << "nxc";
    QTest::newRow("bas") << "p.bas"
                         << "basic";
    QTest::newRow("sb") << "p.SB"
                        << "basic";
    QTest::newRow("bp") << "p.bp"
                        << "basic";
    // No suffix, like the header suffix below, ends in the C++ default rather than in an empty
    // answer.
    QTest::newRow("no suffix") << "Makefile"
                               << "cpp";
    QTest::newRow("header") << "x.h"
                            << "cpp";
}

void TestProgramKinds::languageForPath()
{
    QFETCH(QString, path);
    QFETCH(QString, language);
    // The studio:: prefix is needed: inside the class the plain name finds the test slot, which
    // takes no argument and hides the function.
    QCOMPARE(programLanguageKey(studio::languageForPath(path)), language);
}

void TestProgramKinds::robotLanguages_data()
{
    QTest::addColumn<QByteArray>("robot");
    // Lists the languages that must be accepted; the test refuses the rest of its six keys, so
    // leaving one out is a claim as well.
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("EV3") << QByteArray(R"({"controller":"EV3","platform":"ev3"})")
                         << QStringList{"cpp", "c", "basic", "python"};
    QTest::newRow("bare record") << QByteArray("{}") << QStringList{"cpp", "c", "basic", "python"};
    QTest::newRow("NXT") << QByteArray(R"({"controller":"NXT","platform":"ev3"})") << QStringList{"nxc"};
    QTest::newRow("SPIKE") << QByteArray(R"({"controller":"SPIKE","platform":"ev3"})") << QStringList{"python"};
    QTest::newRow("T2") << QByteArray(R"({"controller":"T2","platform":"quelta"})")
                        << QStringList{"python", "c", "cpp"};
    QTest::newRow("W2") << QByteArray(R"({"controller":"W2","platform":"quelta"})")
                        << QStringList{"python", "c", "cpp"};
    QTest::newRow("IQ1") << QByteArray(R"({"controller":"IQ1","platform":"vex"})") << QStringList{"cpp"};
    QTest::newRow("IQ2") << QByteArray(R"({"controller":"IQ2","platform":"vex"})") << QStringList{"cpp", "python"};
    // The same controller loses Python when the record lacks its platform; the row above differs
    // in nothing else.
    QTest::newRow("IQ2 without platform") << QByteArray(R"({"controller":"IQ2"})") << QStringList{"cpp"};
    QTest::newRow("UNO") << QByteArray(R"({"controller":"UNO","platform":"arduino"})") << QStringList{"ino"};
}

void TestProgramKinds::robotLanguages()
{
    QFETCH(QByteArray, robot);
    QFETCH(QStringList, runs);
    const QJsonObject r = json(robot);
    // Each key is dereferenced unchecked, so programLanguageOf() must know all six. Membership
    // alone counts here, not the order of runs.
    for (const QString &lang : QStringList{"c", "cpp", "python", "nxc", "basic", "ino"})
        QVERIFY2(robotSupportsLanguage(r, *programLanguageOf(lang)) == runs.contains(lang), qPrintable(lang));
}

void TestProgramKinds::spikeProfiles()
{
    // Missing model and firmware fields give the prime model with the "lego" firmware.
    QCOMPARE(spikeProfile(json("{}")), QString("lego-prime"));
    QCOMPARE(spikeProfile(json(R"({"spikeFirmware":"pybricks"})")), QString("pybricks-prime"));
    // The Essential model decides by itself: even with "lego" firmware the profile is the Pybricks
    // one.
    QCOMPARE(spikeProfile(json(R"({"spikeModel":"Essential","spikeFirmware":"lego"})")), QString("pybricks-essential"));
    QVERIFY(usesPybricks(json(R"({"controller":"SPIKE","spikeFirmware":"pybricks"})")));
    QVERIFY(!usesPybricks(json(R"({"controller":"SPIKE"})")));
    // The model field has no effect unless the controller is SPIKE.
    QVERIFY(!usesPybricks(json(R"({"controller":"EV3","spikeModel":"Essential"})")));
    QVERIFY(isEv3PythonProgram(json(R"({"controller":"EV3"})"), "a.PY"));
    // Unlike robotLanguages(), where a bare record runs what an EV3 runs, this check wants the
    // controller spelled out.
    QVERIFY(!isEv3PythonProgram(json("{}"), "a.py"));
    QVERIFY(!isEv3PythonProgram(json(R"({"controller":"EV3"})"), "a.cpp"));
}

void TestProgramKinds::importedModules_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("modules");
    // Each comma-separated piece is cut to its first dotted part and loses its alias: a.b as c
    // gives "a".
    QTest::newRow("as and list") << "import a.b as c, d" << QStringList{"a", "d"};
    QTest::newRow("from") << "from pybricks.hubs import PrimeHub" << QStringList{"pybricks"};
    // A statement may begin after a semicolon or after tabs and blanks, so imports inside blocks
    // are found too.
    QTest::newRow("semicolons and indent") << "x = 1; import hub\n\t  import dxu" << QStringList{"hub", "dxu"};
    // Nothing between two commas yields an empty name, and callers must be ready for it.
    QTest::newRow("empty pieces kept") << "import a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("duplicates kept") << "import ev3\nimport ev3" << QStringList{"ev3", "ev3"};
    QTest::newRow("comment") << "# import vex\nimport ev3" << QStringList{"ev3"};
    // An import at the start of a line inside a triple-quoted string is text; the real one after
    // the closing quotes still counts.
    QTest::newRow("docstring") << "\"\"\"Example:\nimport vex\n\"\"\"\nimport dxu" << QStringList{"dxu"};
    QTest::newRow("single-quoted docstring") << "'''\nfrom vex import *\n'''" << QStringList{};
    QTest::newRow("string") << "s = 'import vex'\nimport a" << QStringList{"a"};
    // The word import preceded by a dot does not begin a statement.
    QTest::newRow("not a statement") << "x = y.import vex" << QStringList{};
    // Both keywords need a blank after them, or ordinary names such as imports would match.
    QTest::newRow("no blank after keyword") << "imports = 1\nfromage = 2" << QStringList{};
    QTest::newRow("trailing comment cut") << "import runloop # go" << QStringList{"runloop"};
}

void TestProgramKinds::importedModules()
{
    QFETCH(QString, source);
    QFETCH(QStringList, modules);
    // Compares the whole list, so order, duplicates and empty names all matter.
    QCOMPARE(pythonImportedModules(source), modules);
}

void TestProgramKinds::importsMatch_data()
{
    QTest::addColumn<QString>("source");
    // EV3, SPIKE, T2, IQ2 (vex), IQ1 (vex), UNO
    QTest::addColumn<QString>("fits");
    // Character i belongs to robots[i] in importsMatch(). The 0 in fifth place is IQ1, which
    // refuses even a neutral import; UNO gets a 1, so a match does not mean that the robot runs
    // Python.
    QTest::newRow("nothing special") << "import math"
                                     << "111101";
    QTest::newRow("ev3") << "import ev3"
                         << "100000";
    // EV3 accepts ev3 alone but not together with hub, so one foreign module spoils the match.
    QTest::newRow("ev3 and hub") << "import ev3, hub"
                                 << "000000";
    QTest::newRow("hub") << "import hub"
                         << "010101";
    QTest::newRow("pybricks from") << "from pybricks.hubs import PrimeHub"
                                   << "010101";
    QTest::newRow("dxu") << "import dxu"
                         << "001001";
    // UNO accepts dxu and hub separately, as the rows above show, yet the pair fits none of the
    // robots.
    QTest::newRow("dxu and hub") << "import dxu\nimport hub"
                                 << "000000";
    QTest::newRow("vex") << "import vex"
                         << "000100";
    // Gives the same answer as the neutral import: quoted text must not tie a program to a robot.
    QTest::newRow("vex in docstring") << "\"\"\"import vex\"\"\"\nimport math"
                                      << "111101";
}

void TestProgramKinds::importsMatch()
{
    QFETCH(QString, source);
    QFETCH(QString, fits);
    // Keep this order in step with the digits of the fits column; a robot added here needs one
    // more digit in each row.
    const QList<QJsonObject> robots = {
        json(R"({"controller":"EV3","platform":"ev3"})"),   json(R"({"controller":"SPIKE","platform":"ev3"})"),
        json(R"({"controller":"T2","platform":"quelta"})"), json(R"({"controller":"IQ2","platform":"vex"})"),
        json(R"({"controller":"IQ1","platform":"vex"})"),   json(R"({"controller":"UNO","platform":"arduino"})"),
    };
    for (int i = 0; i < robots.size(); ++i)
        QVERIFY2(pythonImportsMatchRobot(robots[i], source) == (fits[i] == '1'),
                 qPrintable(robots[i].value("controller").toString()));
}

void TestProgramKinds::visualKinds()
{
    QVERIFY(isVisualProgramKind("blocks"));
    QVERIFY(isVisualProgramKind("diagram"));
    QVERIFY(!isVisualProgramKind("text"));
    // The format field decides the kind, and a document without it counts as blocks.
    QCOMPARE(visualProgramKind(json(R"({"format":"kelvaris-diagram"})")), QString("diagram"));
    QCOMPARE(visualProgramKind(json("{}")), QString("blocks"));
    // Here the suffix decides, in any case of letters. An unknown suffix gives an empty string,
    // unlike the default for documents above.
    QCOMPARE(visualProgramKindForPath("a.KVDIAGRAM"), QString("diagram"));
    QCOMPARE(visualProgramKindForPath("a.qlblocks"), QString("blocks"));
    QCOMPARE(visualProgramKindForPath("a.json"), QString());
    // The suffix includes its dot, ready to be appended to a base name.
    QCOMPARE(visualProgramSuffix("diagram"), QString(".kvdiagram"));
    QCOMPARE(visualProgramSuffix("blocks"), QString(".qlblocks"));
    QCOMPARE(visualProgramSuffix("text"), QString());
}

void TestProgramKinds::detect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("controllers");
    // The answer for Python without a telling import. The sequence is checked as well, so
    // reordering the controllers changes the result.
    const QStringList anyPython = {"T2", "W2", "T3", "SPIKE", "EV3"};
    const QStringList quelta = {"T2", "W2", "T3"};
    QTest::newRow("py vex") << "a.py" << QByteArray("import vex\n") << QStringList{"IQ2"};
    QTest::newRow("py ev3") << "a.PY" << QByteArray("from ev3 import *\n") << QStringList{"EV3"};
    QTest::newRow("py plain") << "a.py" << QByteArray("print(1)\n") << anyPython;
    // One byte over 256 KiB (262144): the import is at the very start, yet it no longer counts and
    // the suffix answer is given. The padding forms a comment line, so it adds no code.
    QTest::newRow("py too large") << "a.py" << QByteArray("import vex\n").leftJustified(262145, '#') << anyPython;
    QTest::newRow("py at the limit") << "a.py" << QByteArray("import vex\n").leftJustified(262144, '#')
                                     << QStringList{"IQ2"};
    QTest::newRow("c with task1") << "a.c" << QByteArray("void task1(void) {}\n") << quelta;
    QTest::newRow("c with header") << "a.c" << QByteArray("#include \"quelta.h\"\n") << quelta;
    // Plain C fits four controllers, whereas plain C++ further down yields EV3 alone.
    QTest::newRow("c plain") << "a.c" << QByteArray("int main(){}\n") << QStringList{"T2", "W2", "T3", "EV3"};
    // The marker begins right after the first 262144 bytes and must go unseen.
    QTest::newRow("c marker past 256 KiB")
        << "a.c" << QByteArray(262144, ' ') + "task1(" << QStringList{"T2", "W2", "T3", "EV3"};
    QTest::newRow("cpp quelta") << "a.cpp" << QByteArray("#define _TASK_1_\n") << quelta;
    // The include is found on a later line and with blanks around the # sign, both of which the
    // preprocessor allows.
    QTest::newRow("cpp vex") << "a.cc" << QByteArray("int x;\n  #  include <vex.h>\n") << QStringList{"IQ1", "IQ2"};
    QTest::newRow("cpp vex first line") << "a.cxx" << QByteArray("#include \"vex.h\"\n") << QStringList{"IQ1", "IQ2"};
    // Here // stands before the #, so the line is no directive and the file counts as plain C++.
    QTest::newRow("cpp commented vex") << "a.cpp" << QByteArray("// #include <vex.h>\n") << QStringList{"EV3"};
    QTest::newRow("cpp plain") << "a.cpp" << QByteArray("int main(){}\n") << QStringList{"EV3"};
    QTest::newRow("ino") << "s.ino" << QByteArray() << QStringList{"UNO"};
    QTest::newRow("nxc") << "s.nxc" << QByteArray() << QStringList{"NXT"};
    QTest::newRow("basic") << "s.sb" << QByteArray() << QStringList{"EV3"};
    // Headers yield no controller even when they contain a marker that would decide a .c file.
    QTest::newRow("header") << "s.h" << QByteArray("task1(") << QStringList{};
    QTest::newRow("circuit") << "s.kvcircuit" << QByteArray() << QStringList{};
    QTest::newRow("text") << "s.txt" << QByteArray() << QStringList{};
    QTest::newRow("blocks") << "b.qlblocks" << QByteArray(R"({"controller":"T3"})") << QStringList{"T3"};
    // Suffix and format contradict each other, so the controller named in the document is not
    // used.
    QTest::newRow("blocks with diagram format")
        << "b.qlblocks" << QByteArray(R"({"format":"kelvaris-diagram","controller":"T3"})") << QStringList{};
    QTest::newRow("diagram") << "d.kvdiagram" << QByteArray(R"({"format":"kelvaris-diagram","controller":"SPIKE"})")
                             << QStringList{"SPIKE"};
    // UNO has no flowchart support in controllers_data(), and the document cannot override that.
    QTest::newRow("diagram for UNO") << "d.kvdiagram"
                                     << QByteArray(R"({"format":"kelvaris-diagram","controller":"UNO"})")
                                     << QStringList{};
    // A visual document that cannot be parsed gives an empty list; its suffix says nothing about
    // the controller.
    QTest::newRow("diagram not json") << "d.kvdiagram" << QByteArray("{") << QStringList{};
    // Blanks after a JSON object are legal, so this row and the next differ only in size: 2097153
    // bytes against the accepted 2097152 (2 MiB).
    QTest::newRow("blocks too large") << "b.qlblocks"
                                      << QByteArray(R"({"controller":"T3"})").leftJustified(2097153, ' ')
                                      << QStringList{};
    QTest::newRow("blocks at the limit") << "b.qlblocks"
                                         << QByteArray(R"({"controller":"T3"})").leftJustified(2097152, ' ')
                                         << QStringList{"T3"};
}

void TestProgramKinds::detect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, controllers);
    // The function under test reads from a path, so each row gets a real file in a directory that
    // is removed when the row ends.
    QTemporaryDir dir;
    QFile f(dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the buffered bytes; without it the detection could read an empty or partial
    // file.
    f.close();
    QCOMPARE(detectProgramControllers(f.fileName(), acceptAll), controllers);
}

void TestProgramKinds::detectWithDocumentCheck()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.qlblocks");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"controller":"EV3"})");
    f.close();
    // Stands in for a real document check: it rejects the file written above because that has no
    // "workspace" key.
    const VisualDocumentCheck wantsWorkspace = [](QJsonObject &doc, QString *) { return doc.contains("workspace"); };
    // A rejection leaves no controllers, although the document names a valid one; the next line
    // gets EV3 from the same file with a check that passes.
    QCOMPARE(detectProgramControllers(path, wantsWorkspace), QStringList{});
    QCOMPARE(detectProgramControllers(path, acceptAll), QStringList{"EV3"});
    // Missing files degrade to the suffix answer.
    QCOMPARE(detectProgramControllers(dir.filePath("none.py"), acceptAll),
             (QStringList{"T2", "W2", "T3", "SPIKE", "EV3"}));
    // The parentheses around the list are needed: the commas inside the braces would otherwise
    // split the macro's arguments.
    QCOMPARE(detectProgramControllers(dir.filePath("none.c"), acceptAll), (QStringList{"T2", "W2", "T3", "EV3"}));
    QCOMPARE(detectProgramControllers(dir.filePath("none.cpp"), acceptAll), QStringList{"EV3"});
    // A missing diagram gives nothing, since its controller would have to come from the document.
    QCOMPARE(detectProgramControllers(dir.filePath("none.kvdiagram"), acceptAll), QStringList{});
}

void TestProgramKinds::constants()
{
    // These suffixes come without a dot, unlike those of defaultProgramSuffix() and
    // visualProgramSuffix(). The circuit suffix is not in the list, although languageForPath()
    // maps it to a language.
    QCOMPARE(programSourceSuffixes(), (QStringList{"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx", "ino", "nxc",
                                                   "nqh", "py", "bas", "sb", "bp"}));
    // These three strings are compared literally, so changing one in the code means changing it
    // here too.
    QCOMPARE(folderProjectFormat(), QString("kelvaris-folder-project"));
    QCOMPARE(folderProjectField2DName(), QString("field-2d.ev3field"));
    QCOMPARE(folderProjectField3DName(), QString("field-3d.json"));
}

// No GUI is started, as the tests need only strings, JSON and temporary files.
QTEST_GUILESS_MAIN(TestProgramKinds)
#include "tst_ProgramKinds.moc"
