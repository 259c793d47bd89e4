// The pure rules of the code commands: the F7/F6 route tables, the first
// compiler error (on real g++ 12 and clang 14 output), blocks page answers
// and exports, port preselections, 3D-model languages, run output texts,
// EV3 device labels, the minimal replacement, snippets and build sources.
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/SceneDevices.h"
#include "mainwindow/DeviceHeaders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

// QTest::addColumn and QFETCH carry their values through Qt's meta-type system, so the step enums
// used as table columns have to be declared to it. The macro specialises a Qt template and must
// therefore stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(studio::CodeStep)
Q_DECLARE_METATYPE(studio::DriverStep)
Q_DECLARE_METATYPE(studio::BlocksStep)

namespace {

// Inputs where nothing special holds; the checks pass and record their calls.
struct Checks
{
    // Names of the checks in the order they ran; a test that compares this list twice must clear
    // it in between.
    QStringList calls;
    // These three are the answers the callbacks give. True lets a route go on, and apply() turns
    // one of them false to make a row fail at that check.
    bool diagram = true;
    bool matches = true;
    bool field = true;
};

// The three callbacks hold the bare pointer, so the Checks object must outlive the returned inputs
// and every copy of them. They read the flags when called, not when built: a test may change
// checks.matches afterwards and the next route call sees it.
CodeRouteInputs plain(Checks *checks)
{
    CodeRouteInputs in;
    in.programLanguage = ProgramLanguage::Cpp;
    in.requireDiagramRobot = [checks] {
        checks->calls << "diagram";
        return checks->diagram;
    };
    in.programMatches = [checks] {
        checks->calls << "matches";
        return checks->matches;
    };
    in.prepareFieldPrograms = [checks] {
        checks->calls << "field";
        return checks->field;
    };
    return in;
}

// Creates the parent folders first, so a test can write "/a/main.cpp" into an empty temporary
// folder. The result is true when the file opened and the full byte count was accepted.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The local QFile closes on return, which flushes its buffer. A compiler started right after
    // this call therefore reads the whole source.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns what the compiler writes to standard error, where g++ and clang put their diagnostics.
// The source is checked without producing an object file, and colours are off so that no escape
// sequences split the text the parser has to match.
QString compilerOutput(const QString &compiler, const QString &folder, const QByteArray &source)
{
    const QString file = QDir(folder).filePath("main.cpp");
    writeFile(file, source);
    QProcess process;
    // Together with the relative "main.cpp" argument this makes the compiler find the file just
    // written and name it without a folder in its messages.
    process.setWorkingDirectory(folder);
    process.start(compiler, {"-fsyntax-only", "-fno-diagnostics-color", "main.cpp"});
    // Waits at most 60 seconds. The result is not looked at here; after a failed start or a
    // timeout the returned text is simply empty or partial, which the caller detects by looking
    // for a known word.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardError());
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: these run first and
// build the table for the slot of the same name, which is then called once per row. No state is
// kept in the class, so the tests do not depend on each other.
class CodeRoutesTest : public QObject
{
    Q_OBJECT
private slots:
    void uploadRoutes_data();
    void uploadRoutes();
    void compileRoutes_data();
    void compileRoutes();
    void checksRunOnlyWhenReachedAndInOrder();
    void driverRoutes_data();
    void driverRoutes();
    void buildErrors_data();
    void buildErrors();
    void realCompilerOutput_data();
    void realCompilerOutput();
    void blocksAnswers();
    void blocksFileActions_data();
    void blocksFileActions();
    void exportPlans();
    void selections3D_data();
    void selections3D();
    void fieldSelectionsAndFreeControllers();
    void modelProgramLanguages_data();
    void modelProgramLanguages();
    void runOutputTexts();
    void deviceLabels_data();
    void deviceLabels();
    void minimalReplacementMapsCursors_data();
    void minimalReplacementMapsCursors();
    void snippets();
    void extraSources();
    void assetList();
    void deviceHeadersAllOrNothing();
    void deviceHeadersChooseWriterAndSkip();
};

// Each setup is a small code, "kind" or "kind:argument", that apply() turns into changes on the
// plain inputs. The column names and types must agree with the QFETCH lines of uploadRoutes().
void CodeRoutesTest::uploadRoutes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<CodeStep>("step");
    QTest::newRow("vex robot, any language") << "vex" << CodeStep::VexBuild;
    QTest::newRow("quelta native blocks, cpp upload") << "qnative:cpp" << CodeStep::T2CBlocks;
    // The same native blocks leave the T2CBlocks step as soon as the language is Python, so the
    // language counts as well as the kind of program.
    QTest::newRow("quelta native blocks, python upload") << "qnative:python" << CodeStep::Driver;
    QTest::newRow("quelta native C program") << "qlnative" << CodeStep::T2C;
    QTest::newRow("ev3 blocks as python") << "ev3blocks:python" << CodeStep::Ev3Visual;
    QTest::newRow("ev3 blocks as cpp") << "ev3blocks:cpp" << CodeStep::Driver;
    QTest::newRow("quelta flowchart") << "qblocks" << CodeStep::QueltaBlocks;
    // A failed diagram check and failed field programs both end in Stop, while a failed match has
    // a step of its own, Mismatch.
    QTest::newRow("no diagram robot") << "nodiagram" << CodeStep::Stop;
    QTest::newRow("program for another controller") << "mismatch" << CodeStep::Mismatch;
    QTest::newRow("page-wide blocks asks the page") << "page" << CodeStep::AskPage;
    // This row differs from the one above just by handlingBlocksRequest. Once the page's request
    // is being handled the route must go on to the driver, or the page would be asked again for
    // what it has just sent.
    QTest::newRow("page request being handled") << "page:handling" << CodeStep::Driver;
    QTest::newRow("field programs fail") << "nofield" << CodeStep::Stop;
    QTest::newRow("plain EV3 C++") << "" << CodeStep::Driver;
    QTest::newRow("circuit page has no upload step") << "circuit" << CodeStep::Driver;
}

// Splits the setup at the colon and changes either the inputs or the answers of the checks.
// "qnative:cpp" gives kind "qnative" and argument "cpp"; "vex" gives an empty argument. The empty
// setup matches no branch and leaves the plain inputs as they are, which is what the "plain" rows
// rely on.
static void apply(CodeRouteInputs &in, Checks &checks, const QString &setup)
{
    const QString kind = setup.section(':', 0, 0);
    const QString arg = setup.section(':', 1);
    if (kind == "vex")
        in.vexRobot = true;
    else if (kind == "qnative") {
        in.queltaNativeBlocks = true;
        // An argument that is no known language falls back to C++ here, while the code language on
        // the next line stays without a value. The two fields can thus differ for the same setup.
        in.visualUploadLanguage = programLanguageOf(arg).value_or(ProgramLanguage::Cpp);
        in.queltaNativeCodeLanguage = programLanguageOf(arg);
    } else if (kind == "qlnative")
        in.qlNativeProgram = true;
    else if (kind == "ev3blocks") {
        in.ev3Blocks = true;
        in.ev3VisualUploadLanguage = programLanguageOf(arg).value_or(ProgramLanguage::Cpp);
    } else if (kind == "qblocks")
        in.queltaBlocks = true;
    else if (kind == "nodiagram")
        checks.diagram = false;
    else if (kind == "mismatch")
        checks.matches = false;
    else if (kind == "page") {
        // The page rows need both settings: a visual editor in front and a program whose language
        // is a visual kind instead of a text language.
        in.visualEditorActive = true;
        in.programLanguage = VisualKind::Diagram;
        in.handlingBlocksRequest = arg == "handling";
    } else if (kind == "nofield")
        checks.field = false;
    else if (kind == "circuit")
        in.circuitPageCurrent = true;
    else if (kind == "diagram3d")
        in.diagramEditorOn3DTab = true;
}

// The Checks object is declared before the inputs that point to it, and apply() must run before
// the route is asked, since the route reads the inputs and calls the checks at once.
void CodeRoutesTest::uploadRoutes()
{
    QFETCH(QString, setup);
    QFETCH(CodeStep, step);
    Checks checks;
    CodeRouteInputs in = plain(&checks);
    apply(in, checks, setup);
    QCOMPARE(uploadRoute(in), step);
}

// Uses the same setup codes as the upload table, so the two can be compared row by row. Three
// setups part ways: "circuit" gives Nothing instead of Driver, "ev3blocks:python" gives Driver
// instead of Ev3Visual, and "diagram3d" is tried for compiling alone.
void CodeRoutesTest::compileRoutes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<CodeStep>("step");
    QTest::newRow("vex robot") << "vex" << CodeStep::VexBuild;
    QTest::newRow("quelta native blocks in c") << "qnative:c" << CodeStep::T2CBlocks;
    QTest::newRow("quelta native blocks in cpp") << "qnative:cpp" << CodeStep::T2CBlocks;
    // Language names are matched with their case: "cpp" leads to T2CBlocks, "CPP" does not count
    // as C++ and ends at the driver.
    QTest::newRow("quelta native blocks in CPP (case)") << "qnative:CPP" << CodeStep::Driver;
    QTest::newRow("quelta native blocks in python") << "qnative:python" << CodeStep::Driver;
    QTest::newRow("quelta native C program") << "qlnative" << CodeStep::T2C;
    QTest::newRow("circuit page does nothing") << "circuit" << CodeStep::Nothing;
    QTest::newRow("quelta flowchart") << "qblocks" << CodeStep::QueltaBlocks;
    QTest::newRow("3D flowchart tab") << "diagram3d" << CodeStep::DiagramCompile;
    QTest::newRow("ev3 blocks have no compile step") << "ev3blocks:python" << CodeStep::Driver;
    QTest::newRow("mismatch") << "mismatch" << CodeStep::Mismatch;
    QTest::newRow("page") << "page" << CodeStep::AskPage;
    QTest::newRow("plain") << "" << CodeStep::Driver;
}

void CodeRoutesTest::compileRoutes()
{
    QFETCH(QString, setup);
    QFETCH(CodeStep, step);
    Checks checks;
    CodeRouteInputs in = plain(&checks);
    apply(in, checks, setup);
    QCOMPARE(compileRoute(in), step);
}

// Goes through one set of inputs step by step, changing a flag between calls, so each block
// depends on the state left by the one before. The recorded calls show how far each route got.
void CodeRoutesTest::checksRunOnlyWhenReachedAndInOrder()
{
    Checks checks;
    CodeRouteInputs in = plain(&checks);
    // A VEX robot decides the route before any check is needed, hence the empty call list. The
    // checks must not run here, since they may have effects of their own.
    in.vexRobot = true;
    QCOMPARE(uploadRoute(in), CodeStep::VexBuild);
    QVERIFY(checks.calls.isEmpty());
    in.vexRobot = false;
    QCOMPARE(uploadRoute(in), CodeStep::Driver);
    // With nothing special set, all three checks pass and have to run in exactly this order.
    QCOMPARE(checks.calls, (QStringList{"diagram", "matches", "field"}));
    checks.calls.clear();
    // The second check fails, so the list ends at "matches" and the field programs are not
    // prepared for a program that will not be built.
    checks.matches = false;
    QCOMPARE(compileRoute(in), CodeStep::Mismatch);
    QCOMPARE(checks.calls, (QStringList{"diagram", "matches"}));
    // The page is asked before the field programs are prepared.
    checks.calls.clear();
    checks.matches = true;
    in.visualEditorActive = true;
    in.programLanguage = VisualKind::Blocks;
    QCOMPARE(compileRoute(in), CodeStep::AskPage);
    QCOMPARE(checks.calls, (QStringList{"diagram", "matches"}));
    // With a block file at hand the page need not be asked, although the visual editor is still
    // active, and the route goes on to the driver.
    in.hasBlockFile = true;
    QCOMPARE(compileRoute(in), CodeStep::Driver);
}

// The "matches" column is the answer of the callback handed to driverRoute(), not a property of
// the robot. "upload" tells the upload command from the compile command.
void CodeRoutesTest::driverRoutes_data()
{
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<DriverStep>("step");
    QTest::newRow("T2 C") << "T2"
                          << "c" << true << true << DriverStep::T2C;
    // The callback answers false and the step is still T2C, so this choice does not depend on the
    // match. The EV3 row with the same language and a false answer gives Mismatch.
    QTest::newRow("W2 cpp, even when not matching") << "W2"
                                                    << "cpp" << false << false << DriverStep::T2C;
    // A sketch is where the direction matters: uploading is refused, compiling goes to the 2D
    // build.
    QTest::newRow("sketch upload") << "EV3"
                                   << "ino" << true << true << DriverStep::InoRefused;
    QTest::newRow("sketch compile") << "EV3"
                                    << "ino" << false << true << DriverStep::InoBuild2D;
    QTest::newRow("mismatch") << "EV3"
                              << "cpp" << true << false << DriverStep::Mismatch;
    QTest::newRow("EV3 python") << "EV3"
                                << "python" << true << true << DriverStep::Ev3Python;
    QTest::newRow("SPIKE python") << "SPIKE"
                                  << "python" << true << true << DriverStep::PythonRoute;
    // T2 alone does not lead to T2C; with Python it shares the route of SPIKE, whereas Python on
    // EV3 has its own step.
    QTest::newRow("T2 python") << "T2"
                               << "python" << false << true << DriverStep::PythonRoute;
    QTest::newRow("nxc") << "NXT"
                         << "nxc" << true << true << DriverStep::Nxc;
    QTest::newRow("EV3 cpp") << "EV3"
                             << "cpp" << false << true << DriverStep::Ev3Route;
    QTest::newRow("EV3 basic") << "EV3"
                               << "basic" << true << true << DriverStep::Ev3Route;
}

void CodeRoutesTest::driverRoutes()
{
    QFETCH(QString, controller);
    QFETCH(QString, language);
    QFETCH(bool, upload);
    QFETCH(bool, matches);
    QFETCH(DriverStep, step);
    // The star takes the value out of an optional without a check, so each language written in the
    // table must be one that programLanguageOf() knows.
    QCOMPARE(driverRoute(controllerOf(controller), *programLanguageOf(language), upload, [matches] { return matches; }),
             step);
}

// Covers the two message shapes, "file:line:column: error: text" and "file(line,column): error
// CODE: text". The file name is expected as written, and the column and the error code are not
// part of the result.
void CodeRoutesTest::buildErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("gcc") << "/p/src/main.cpp:12:5: error: 'x' was not declared in this scope\n"
                         << true << "/p/src/main.cpp" << 12 << "'x' was not declared in this scope";
    QTest::newRow("gcc fatal") << "main.c:3:10: fatal error: ev4.h: No such file or directory\n"
                               << true << "main.c" << 3 << "ev4.h: No such file or directory";
    QTest::newRow("msvc with column") << "C:\\p\\main.cpp(7,3): error C2065: 'x': undeclared identifier\n"
                                      << true << "C:\\p\\main.cpp" << 7 << "'x': undeclared identifier";
    QTest::newRow("msvc fatal without column") << "main.cpp(7): fatal error C1083: cannot open\n"
                                               << true << "main.cpp" << 7 << "cannot open";
    QTest::newRow("first of several")
        << "a.cpp:1:1: warning: unused\nb.cpp:4:2: error: first\nc.cpp:9:9: error: second\n"
        << true << "b.cpp" << 4 << "first";
    QTest::newRow("gcc wins over an earlier msvc line") << "x.cpp(2): error C1: msvc\ny.cpp:5:1: error: gcc\n"
                                                        << true << "y.cpp" << 5 << "gcc";
    QTest::newRow("only warnings and notes") << "a.cpp:1:1: warning: unused variable\na.cpp:2:1: note: declared here\n"
                                             << false << "" << 0 << "";
    // Both the file suffix and the word "error" are matched without regard to case, but the name
    // is returned in its original spelling.
    QTest::newRow("upper case") << "MAIN.CPP:8:1: ERROR: shout\n" << true << "MAIN.CPP" << 8 << "shout";
    // The two leading blanks belong to the indentation and must not end up in the file name.
    QTest::newRow("python and basic files") << "  prog.py:2:1: error: bad\n" << true << "prog.py" << 2 << "bad";
    // An error placed in a header gives no result at all, since the suffix .h is not among those
    // accepted.
    QTest::newRow("header file is not a source") << "ev3.h:2:1: error: bad\n" << false << "" << 0 << "";
}

void CodeRoutesTest::buildErrors()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    const BuildError error = parseFirstBuildError(text);
    QCOMPARE(error.found, found);
    QCOMPARE(error.file, file);
    QCOMPARE(error.line, line);
    QCOMPARE(error.message, message);
}

// The names include the major version, so the messages come from these compilers and not from
// whichever one is the system default.
void CodeRoutesTest::realCompilerOutput_data()
{
    QTest::addColumn<QString>("compiler");
    QTest::newRow("g++ 12") << "g++-12";
    QTest::newRow("clang 14") << "clang++-14";
}

// A warning on line 3, then the error on line 6 of the real compilers'
// output (with the "In function" and caret lines around it).
void CodeRoutesTest::realCompilerOutput()
{
    QFETCH(QString, compiler);
    const QString program = QStandardPaths::findExecutable(compiler);
    // A missing compiler fails the test instead of skipping it, so a machine without it cannot
    // pass unnoticed.
    if (program.isEmpty())
        QFAIL(qPrintable(compiler + " is missing: run scripts/install-deps"));
    QTemporaryDir dir;
    const QString log = compilerOutput(program, dir.path(),
                                       "#warning early\nint f();\n\nint main()\n{\n    return undeclared + f();\n}\n");
    // Looks at the log before the parser does. If the compiler did not start or printed something
    // else, the failure shows the raw log instead of blaming the parser.
    QVERIFY2(log.contains("undeclared"), qPrintable(log));
    const BuildError error = parseFirstBuildError(log);
    QVERIFY(error.found);
    QCOMPARE(QFileInfo(error.file).fileName(), QString("main.cpp"));
    QCOMPARE(error.line, 6);
    // The two compilers word this error differently, so the check is for the identifier, which
    // both of them quote.
    QVERIFY2(error.message.contains("undeclared"), qPrintable(error.message));
}

// The fields stay set from one comparison to the next; a fresh BlocksAnswerInputs starts each new
// group. When adding a case, check which flags are still on from the lines above it.
void CodeRoutesTest::blocksAnswers()
{
    BlocksAnswerInputs in;
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::Ignore); // hidden page, nothing pending
    // A pending action makes even a hidden page's answer count, where the same answer was ignored
    // a line earlier.
    in.pendingAction = true;
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::Prepare);
    in.pendingAction = false;
    in.visualEditorActive = true;
    in.vexController = true;
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::VexBuild);
    in.pendingAction = true; // a pending 2D start prepares even for VEX
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::Prepare);
    in = BlocksAnswerInputs();
    in.visualEditorActive = true;
    in.queltaNativeThis = true;
    // The compile answer goes by codeLanguage: C gives T2C, Python gives Prepare.
    in.codeLanguage = ProgramLanguage::C;
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::T2C);
    in.codeLanguage = ProgramLanguage::Python;
    QCOMPARE(blocksCompileAnswer(in), BlocksStep::Prepare);
    // The upload answer goes by visualUploadLanguage instead. codeLanguage is still Python at this
    // point, and the result is T2C all the same.
    in.visualUploadLanguage = ProgramLanguage::Cpp;
    QCOMPARE(blocksUploadAnswer(in), BlocksStep::T2C);
    in.visualUploadLanguage = ProgramLanguage::Python;
    in.queltaBlocksThis = true;
    QCOMPARE(blocksUploadAnswer(in), BlocksStep::QueltaBlocks);
    in = BlocksAnswerInputs();
    in.visualEditorActive = true;
    in.ev3BlocksThis = true;
    // For EV3 blocks the upload language decides: Basic takes the Ev3Visual step, C++ is prepared
    // like an ordinary program.
    in.ev3VisualUploadLanguage = ProgramLanguage::Basic;
    QCOMPARE(blocksUploadAnswer(in), BlocksStep::Ev3Visual);
    in.ev3VisualUploadLanguage = ProgramLanguage::Cpp;
    QCOMPARE(blocksUploadAnswer(in), BlocksStep::Prepare);
    in.visualEditorActive = false;
    QCOMPARE(blocksUploadAnswer(in), BlocksStep::Ignore);
    // Two actions keep their own name as the command. Others, the empty one included, become
    // "buildAndUpload".
    QCOMPARE(blocksPendingActionCommand("simulation"), QString("simulation"));
    QCOMPARE(blocksPendingActionCommand("spikeplay"), QString("spikeplay"));
    QCOMPARE(blocksPendingActionCommand("compile"), QString("buildAndUpload"));
    QCOMPARE(blocksPendingActionCommand(""), QString("buildAndUpload"));
}

// An empty command means that the action is not handled in that state. The three flags are passed
// to blocksFileCommand() in the order of the columns.
void CodeRoutesTest::blocksFileActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("flowchart");
    QTest::addColumn<bool>("spike");
    QTest::addColumn<bool>("hub");
    QTest::addColumn<QString>("command");
    QTest::newRow("new flowchart") << "new" << true << false << false << "newDiagram";
    QTest::newRow("new blocks") << "new" << false << false << false << "newProject";
    QTest::newRow("open flowchart") << "open" << true << false << false << "openProgram";
    QTest::newRow("open blocks") << "open" << false << false << false << "openProject";
    QTest::newRow("save") << "save" << false << false << false << "save";
    QTest::newRow("devices") << "devices" << true << false << false << "devices";
    QTest::newRow("spike play") << "spikePlay" << false << true << false << "spikePlay";
    // Play needs a SPIKE program; stop, in the two rows below, needs the hub as well.
    QTest::newRow("spike play elsewhere") << "spikePlay" << false << false << false << "";
    QTest::newRow("spike stop without hub") << "spikeStop" << false << true << false << "";
    QTest::newRow("spike stop") << "spikeStop" << false << true << true << "spikeStop";
    // The NXC export is recognised in any case, while "exportCpp" and "save" must be spelled
    // exactly, as the rows below show.
    QTest::newRow("exportNXC any case") << "EXPORTnxc" << false << false << false << "export";
    QTest::newRow("exportCpp exact") << "exportCpp" << false << false << false << "export";
    QTest::newRow("exportcpp other case") << "exportcpp" << false << false << false << "";
    QTest::newRow("Save other case") << "Save" << false << false << false << "";
    QTest::newRow("stop is not handled") << "stop" << true << false << false << "";
}

void CodeRoutesTest::blocksFileActions()
{
    QFETCH(QString, action);
    QFETCH(bool, flowchart);
    QFETCH(bool, spike);
    QFETCH(bool, hub);
    QFETCH(QString, command);
    QCOMPARE(blocksFileCommand(action, flowchart, spike, hub), command);
}

// The first argument is the language of the generated code, if there is one, and takes precedence:
// C with Python gives a C plan. Without it the second argument decides.
void CodeRoutesTest::exportPlans()
{
    ExportPlan c = blocksExportPlan(ProgramLanguage::C, ProgramLanguage::Python);
    QVERIFY(c.cFamily);
    QCOMPARE(c.suffix, QString(".c"));
    QCOMPARE(c.boxTitle, QString("Экспорт C"));
    QCOMPARE(c.filter, QString("C (*.c)"));
    ExportPlan py = blocksExportPlan(std::nullopt, ProgramLanguage::Python);
    QVERIFY(py.python);
    QCOMPARE(py.filter, QString("Python (*.py)"));
    QCOMPARE(blocksExportPlan(std::nullopt, ProgramLanguage::Nxc).filter, QString("NXC (*.nxc)"));
    QCOMPARE(blocksExportPlan(std::nullopt, ProgramLanguage::Cpp).filter, QString("C++ (*.cpp)"));
    QCOMPARE(blocksExportPlan(ProgramLanguage::Cpp, ProgramLanguage::Python).boxTitle, QString("Экспорт C++"));
    QCOMPARE(withSuffix("prog", ".c"), QString("prog.c"));
    // The suffix is compared without regard to case, so "PROG.CPP" does not become "PROG.CPP.cpp".
    // A different suffix is not replaced: the next line keeps ".c" and appends ".cpp".
    QCOMPARE(withSuffix("PROG.CPP", ".cpp"), QString("PROG.CPP"));
    QCOMPARE(withSuffix("prog.c", ".cpp"), QString("prog.c.cpp"));
}

// A selection in the 3D scene, "kind:value", has to become a port selection such as "motor:C". An
// empty result means that nothing is to be preselected.
void CodeRoutesTest::selections3D_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("vex");
    QTest::addColumn<bool>("quelta");
    QTest::addColumn<QString>("result");
    const QJsonObject ev3{
        {"controller", "EV3"}, {"driveMotorPorts", QJsonArray{"B", "C"}}, {"leftPort", "B"}, {"rightPort", "C"}};
    const QJsonObject spike{{"controller", "SPIKE"}};
    // Drive ports are numbers here and letters in the other records, so both JSON types have to be
    // understood.
    const QJsonObject quelta{{"controller", "T2"}, {"driveMotorPorts", QJsonArray{1, 2}}};
    // Port 0 stands for a mechanism that is not connected: "joint:lift" gives an empty result with
    // this record, "joint:grip" would read 4.
    const QJsonObject vex{{"controller", "IQ2"},
                          {"driveMotorPorts", QJsonArray{"A", "F"}},
                          {"vexMechanismPorts", QJsonObject{{"lift", 0}, {"grip", 4}}}};
    // With an empty drive array the ports come from leftPort and rightPort, so drive 0 gives A and
    // drive 1 gives D.
    const QJsonObject noDrive{
        {"controller", "EV3"}, {"driveMotorPorts", QJsonArray()}, {"leftPort", "A"}, {"rightPort", "D"}};
    // The same sensor port 3 is written in four ways: the third letter C for SPIKE, P3 for Quelta,
    // and plain 3 for VEX and EV3, the latter under "input" instead of "smart".
    QTest::newRow("sensor 3 SPIKE") << spike << "sensor:3" << false << false << "smart:C";
    QTest::newRow("sensor 3 Quelta") << quelta << "sensor:3" << false << true << "input:P3";
    QTest::newRow("sensor 3 VEX") << vex << "sensor:3" << true << false << "smart:3";
    QTest::newRow("sensor 3 EV3") << ev3 << "sensor:3" << false << false << "input:3";
    // Ports count from 1, so 0 selects nothing, and neither does text that is not a number.
    QTest::newRow("sensor 0") << ev3 << "sensor:0" << false << false << "";
    QTest::newRow("sensor text") << ev3 << "sensor:x" << false << false << "";
    QTest::newRow("Sensor other case") << ev3 << "Sensor:3" << false << false << "";
    QTest::newRow("drive 1 EV3") << ev3 << "drive:1" << false << false << "motor:C";
    QTest::newRow("drive 0 Quelta") << quelta << "drive:0" << false << true << "motor:M1";
    // VEX ports given as letters are turned into numbers: F is the sixth letter, hence smart:6.
    QTest::newRow("drive 1 VEX letter") << vex << "drive:1" << true << false << "smart:6";
    QTest::newRow("drive empty array") << noDrive << "drive:1" << false << false << "motor:D";
    QTest::newRow("drive 0 empty array") << noDrive << "drive:0" << false << false << "motor:A";
    // A side outside 0 and 1 must not read past the two drive ports. Both 5 and -1 are answered
    // like side 1, the right motor C.
    QTest::newRow("drive side 5") << ev3 << "drive:5" << false << false << "motor:C";
    QTest::newRow("drive side -1") << ev3 << "drive:-1" << false << false << "motor:C";
    QTest::newRow("lift port 0") << vex << "joint:lift" << true << false << "";
    // Any name other than "lift" is tried here with "claw", and it reads the grip port, 4.
    QTest::newRow("other joint reads grip") << vex << "joint:claw" << true << false << "smart:4";
    QTest::newRow("joint on EV3") << ev3 << "joint:grip" << false << false << "";
}

void CodeRoutesTest::selections3D()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, selection);
    QFETCH(bool, vex);
    QFETCH(bool, quelta);
    QFETCH(QString, result);
    // The table's record has no platform; it is added to the local copy made by QFETCH, so the
    // rows that share a record do not affect each other.
    if (vex)
        robot.insert("platform", "vex");
    if (quelta)
        robot.insert("platform", "quelta");
    QCOMPARE(sceneDevicesSelection(robot, selection), result);
}

// Port maps of the field use the same spelling as the 3D selections: port 2 on SPIKE is B, port 3
// with the second argument true is P3, and port 0 gives nothing.
void CodeRoutesTest::fieldSelectionsAndFreeControllers()
{
    QCOMPARE(fieldPortMapSelection("SPIKE", false, 2), QString("smart:B"));
    QCOMPARE(fieldPortMapSelection("EV3", false, 3), QString("input:3"));
    QCOMPARE(fieldPortMapSelection("T2", true, 3), QString("input:P3"));
    QCOMPARE(fieldPortMapSelection("EV3", false, 0), QString());
    // Without a controller the language supplies one: C++ gives EV3, NXC gives NXT, Python gives
    // T2. A controller that is already set is kept, and with the last argument false the empty one
    // stays empty.
    QCOMPARE(freeProgramController("", ProgramLanguage::Cpp, true), QString("EV3"));
    QCOMPARE(freeProgramController("", ProgramLanguage::Nxc, true), QString("NXT"));
    QCOMPARE(freeProgramController("", ProgramLanguage::Python, true), QString("T2"));
    QCOMPARE(freeProgramController("SPIKE", ProgramLanguage::Python, true), QString("SPIKE"));
    QCOMPARE(freeProgramController("W2", ProgramLanguage::Python, true), QString("W2"));
    QCOMPARE(freeProgramController("IQ2", ProgramLanguage::Cpp, true), QString("IQ2"));
    QCOMPARE(freeProgramController("", ProgramLanguage::Cpp, false), QString());
}

// Two results are checked per row: the controller chosen for the program and whether that
// controller accepts the language.
void CodeRoutesTest::modelProgramLanguages_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("python, no controller") << ""
                                           << "python"
                                           << "T2" << true;
    QTest::newRow("nxc, no controller") << ""
                                        << "nxc"
                                        << "NXT" << true;
    QTest::newRow("cpp, no controller") << ""
                                        << "cpp"
                                        << "EV3" << true;
    // A named controller is kept even when the language does not suit it. The mismatch shows in
    // the second result, false, and not in a silent change of robot.
    QTest::newRow("cpp for SPIKE") << "SPIKE"
                                   << "cpp"
                                   << "SPIKE" << false;
    // Python separates the two IQ generations: refused for IQ1, accepted for IQ2, while C++ is
    // accepted for IQ1 below.
    QTest::newRow("python for IQ1") << "IQ1"
                                    << "python"
                                    << "IQ1" << false;
    QTest::newRow("python for IQ2") << "IQ2"
                                    << "python"
                                    << "IQ2" << true;
    QTest::newRow("cpp for IQ1") << "IQ1"
                                 << "cpp"
                                 << "IQ1" << true;
    QTest::newRow("c for T3") << "T3"
                              << "c"
                              << "T3" << true;
    QTest::newRow("nxc for EV3") << "EV3"
                                 << "nxc"
                                 << "EV3" << false;
    QTest::newRow("python for NXT") << "NXT"
                                    << "python"
                                    << "NXT" << false;
}

void CodeRoutesTest::modelProgramLanguages()
{
    QFETCH(QString, given);
    QFETCH(QString, language);
    QFETCH(QString, controller);
    QFETCH(bool, accepted);
    const QString chosen = modelProgramController(given, QString(), *programLanguageOf(language));
    QCOMPARE(chosen, controller);
    QCOMPARE(modelProgramAccepts(chosen, *programLanguageOf(language)), accepted);
    // The second argument, empty in all the rows, is the fallback when no controller is given. It
    // comes before the default of the language, which would be T2 for Python.
    QCOMPARE(modelProgramController("", "SPIKE", ProgramLanguage::Python), QString("SPIKE"));
}

void CodeRoutesTest::runOutputTexts()
{
    // The robot index counts from 0 and the printed number from 1.
    QCOMPARE(robotOutputPrefix("EV3", 0), QString("[EV3 1] "));
    QCOMPARE(watchValueText(3.0), QString("3"));
    // As doubles, 0.1 + 0.2 is 0.30000000000000004. The text must be rounded to fewer digits to
    // read 0.3.
    QCOMPARE(watchValueText(0.1 + 0.2), QString("0.3"));
    QCOMPARE(watchValueText(QString("x")), QString("x"));
    // Booleans are written in Python's spelling, and a JSON null, three lines on, reads as
    // "False". Arrays and objects become compact JSON without blanks.
    QCOMPARE(watchValueText(true), QString("True"));
    QCOMPARE(watchValueText(QJsonArray{1, 2}), QString("[1,2]"));
    QCOMPARE(watchValueText(QJsonObject{{"a", 1}}), QString("{\"a\":1}"));
    QCOMPARE(watchValueText(QJsonValue()), QString("False"));
    QCOMPARE(toneDurationMs(1000, 2), 500);
    // 1000 ms at triple speed would be 333.33 ms; the result is a whole number of milliseconds.
    QCOMPARE(toneDurationMs(1000, 3), 333);
    QCOMPARE(toneDurationMs(1000, 1), 1000);
}

// The position counts from 0. A single USB brick gets no number, while position 1 of 2 is shown as
// "USB 2".
void CodeRoutesTest::deviceLabels_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("one usb") << "/dev/hidraw3" << true << 0 << 1 << "LEGO EV3 — USB";
    QTest::newRow("second of two") << "/dev/hidraw4" << true << 1 << 2 << "LEGO EV3 — USB 2";
    // A name made of COM and digits is a serial port in any case and is shown in capitals. "COM7a"
    // in the last row has a letter after the digit and is treated as a Bluetooth endpoint.
    QTest::newRow("com7") << "com7" << false << 0 << 1 << "COM7 — последовательный порт";
    QTest::newRow("rfcomm") << "/dev/rfcomm0" << false << 0 << 1 << "Bluetooth — rfcomm0";
    // Nothing follows the last slash, so there is no file name to show and the whole path is used
    // instead.
    QTest::newRow("no file name") << "/dev/" << false << 0 << 1 << "Bluetooth — /dev/";
    QTest::newRow("COM with letters") << "COM7a" << false << 0 << 1 << "Bluetooth — COM7a";
}

void CodeRoutesTest::deviceLabels()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, usb);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QString, label);
    QCOMPARE(ev3DeviceLabel(endpoint, usb, position, count), label);
}

// Cursor positions in the 7 characters of "abcXdef" and where they belong in the 8 of "abcYYdef".
// Up to the change at 3 they stay; behind it they move by the one character gained, 4 to 5 and 7
// to 8.
void CodeRoutesTest::minimalReplacementMapsCursors_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("after the X") << 4 << 5;
    QTest::newRow("at the end") << 7 << 8;
    QTest::newRow("before the change") << 2 << 2;
    QTest::newRow("at the change") << 3 << 3;
}

void CodeRoutesTest::minimalReplacementMapsCursors()
{
    QFETCH(int, before);
    QFETCH(int, after);
    // The common start "abc" and the common end "def" are left alone, so just the X at position 3
    // is replaced by YY. The smaller the replacement, the more cursor positions survive it
    // unchanged.
    const TextReplacement r = minimalReplacement("abcXdef", "abcYYdef");
    QCOMPARE(r.start, 3);
    QCOMPARE(r.removed, 1);
    QCOMPARE(r.insert, QString("YY"));
    QCOMPARE(mapReplacedPosition(before, r, 7, 8), after);
    // Overlapping prefix and suffix never count a character twice.
    const TextReplacement same = minimalReplacement("aaa", "aaaa");
    // All three characters could count as prefix and again as suffix, 6 in a text of 3, and the
    // number removed would be negative. Prefix and suffix together must stay at 3, which leaves
    // one "a" to insert.
    QCOMPARE(same.start + same.suffix, 3);
    QCOMPARE(same.insert, QString("a"));
    QCOMPARE(minimalReplacement("abc", "").removed, 3);
}

void CodeRoutesTest::snippets()
{
    // The doubled backslash puts a backslash and an n into the snippet; expanding turns the pair
    // into a real line break. A numbered placeholder shrinks to its default text.
    QCOMPARE(expandSnippet("motor(${1:speed});\\nwait(${2:value})"), QString("motor(speed);\nwait(value)"));
    QCOMPARE(expandSnippet("if x:\\n\\tpass"), QString("if x:\n\tpass"));
    // A placeholder without a number is not recognised and stays as it is.
    QCOMPARE(expandSnippet("${x:no}"), QString("${x:no}"));
}

// Builds two robot folders and one file above them, then asks which sources are compiled along
// with a robot's program. A file qualifies if it lies under the root, has a source suffix, is not
// itself a program and does not define main.
void CodeRoutesTest::extraSources()
{
    QTemporaryDir dir;
    const QString p = dir.path();
    writeFile(p + "/a/main.cpp", "int main() {}\n");
    // Both mentions of main are inside comments, so this file must still count as a helper.
    // Searching the raw text would wrongly drop it.
    writeFile(p + "/a/shared.cpp", "// int main() was here\n/* int main ( ) */ int helper() { return 1; }\n");
    // A main task, with uneven blanks, makes a file a program of its own just as int main does.
    writeFile(p + "/a/task.cpp", "task  main (\n");
    writeFile(p + "/a/util.h", "int helper();\n");
    writeFile(p + "/a/UPPER.CPP", "int upper() { return 2; }\n");
    writeFile(p + "/b/main.cpp", "int main() {}\n");
    writeFile(p + "/b/other.cpp", "int other() { return 3; }\n");
    writeFile(p + "/top.c", "int top;\n");
    ExtraSourceInputs in;
    in.root = p + "/a";
    in.scopeFolders = {p + "/a", p + "/b"};
    // The last entry, gone.cpp, is not written to disk. It has no text to search for main and is
    // expected in the result all the same.
    in.projectFiles = {p + "/a/main.cpp", p + "/a/shared.cpp", p + "/a/task.cpp", p + "/a/util.h",  p + "/a/UPPER.CPP",
                       p + "/b/main.cpp", p + "/b/other.cpp",  p + "/top.c",      p + "/a/gone.cpp"};
    in.programs = {p + "/a/main.cpp", p + "/b/main.cpp"};
    // The result follows the order of projectFiles. Left out are the program itself, task.cpp with
    // its own main, the header, and the files outside folder a.
    QCOMPARE(robotExtraSources(in), (QStringList{p + "/a/shared.cpp", p + "/a/UPPER.CPP", p + "/a/gone.cpp"}));
    // With the project folder as root, the robots' own folders are left out.
    in.root = p;
    // Folders a and b are listed as scopes and lie below the new root, so their files belong to
    // those robots and top.c alone remains. A scope equal to the root, as in the first call, does
    // not exclude its own files.
    QCOMPARE(robotExtraSources(in), (QStringList{p + "/top.c"}));
    QVERIFY(isPathInside(p + "/a/x.cpp", p + "/a/"));
    // "/ab" begins with the same characters as "/a" but is a different folder, so a comparison has
    // to respect the folder boundary. The line above shows that a trailing slash does not matter.
    QVERIFY(!isPathInside(p + "/ab/x.cpp", p + "/a"));
    QVERIFY(definesMain("auto main(void) -> int"));
    // The name has to end after "main"; "mainly" must not match.
    QVERIFY(!definesMain("int mainly();"));
}

// Relative entries are resolved against "/p" and returned relative to the robot folder.
// "robot/s.wav" becomes "s.wav" and its repeat is dropped, "other/x.wav" lies outside and is left
// out, and "../p/robot/t.rsf" leads back inside and becomes "t.rsf". The order of first appearance
// is kept.
void CodeRoutesTest::assetList()
{
    QCOMPARE(relativeAssetList("/p/robot", "/p",
                               {"robot/s.wav", "/p/robot/img/a.png", "other/x.wav", "robot/s.wav", "../p/robot/t.rsf"}),
             (QStringList{"s.wav", "img/a.png", "t.rsf"}));
}

// Three tabs are planned with a writer that fails on the middle one. The first has by then been
// changed successfully, and still the plan must contain no edit, so that a caller cannot apply
// half of it.
void CodeRoutesTest::deviceHeadersAllOrNothing()
{
    const QJsonObject ev3{{"controller", "EV3"}, {"platform", "ev3"}};
    QList<HeaderTab> tabs;
    for (const char *name : {"/p/a.cpp", "/p/b.cpp", "/p/c.cpp"}) {
        HeaderTab tab;
        tab.path = name;
        tab.language = ProgramLanguage::Cpp;
        // The path is part of the text because the writer receives the text and not the path; this
        // is how it recognises b.cpp.
        tab.text = QString("// %1\n").arg(name);
        tab.robotId = int(tabs.size());
        tab.robot = ev3;
        tabs.append(tab);
    }
    QStringList asked;
    // Stands in for the real header writer and follows the same contract: true with the new text
    // and the changed flag set, or false with a message in error, which the plan passes on
    // unaltered.
    const auto writer = [&asked](HeaderWriter, const QString &text, const QJsonObject &, bool, QString *out,
                                 bool *changed, QString *error) {
        asked << text;
        if (text.contains("b.cpp")) {
            *error = "повреждён блок имён портов";
            return false;
        }
        *out = text + "#define LEFT 1\n";
        *changed = true;
        return true;
    };
    HeaderPlan plan = planDeviceHeaders(tabs, writer);
    QVERIFY(!plan.ok);
    QCOMPARE(plan.error, QString("повреждён блок имён портов"));
    QVERIFY(plan.editTabs.isEmpty());
    QCOMPARE(asked.size(), 2); // the third tab is not examined
    tabs.removeAt(1);
    plan = planDeviceHeaders(tabs, writer);
    QVERIFY(plan.ok);
    // editTabs holds positions in the list passed in. After the removal c.cpp is at position 1,
    // although its robotId is still 2.
    QCOMPARE(plan.editTabs, (QList<int>{0, 1}));
}

// Nine tabs are planned and three of them reach a writer. The other six are skipped for their
// language, kind, robot or platform, and skipping does not make the plan fail.
void CodeRoutesTest::deviceHeadersChooseWriterAndSkip()
{
    // The platform says "ev3" for this SPIKE record too, so the Python writer is chosen by
    // controller and language; the EV3 robot with a Python file at the end of the list gets none.
    const QJsonObject spike{{"controller", "SPIKE"}, {"platform", "ev3"}};
    const QJsonObject ev3{{"controller", "EV3"}, {"platform", "ev3"}};
    const QJsonObject t2{{"controller", "T2"}, {"platform", "quelta"}};
    QList<HeaderTab> tabs;
    const auto add = [&tabs](const QString &path, const QString &language, int robot, const QJsonObject &record,
                             const QString &kind = QString()) {
        HeaderTab tab;
        tab.path = path;
        tab.language = *programLanguageOf(language);
        tab.robotId = robot;
        tab.robot = record;
        tab.kind = programKindOf(kind);
        tabs.append(tab);
    };
    add("/p/hub.PY", "python", 0, spike); // Python block, capitals too
    add("/p/prog.nxc", "nxc", 1, ev3);    // NXC block
    add("/p/prog.cpp", "cpp", 2, ev3);    // EV3 C++ block
    add("/p/prog.bas", "basic", 3, ev3);  // never touched
    add("/p/flow.cpp", "cpp", 4, ev3, "diagram");
    add("/p/sketch.cpp", "cpp", 5, ev3, "ino");
    add("/p/free.cpp", "cpp", -1, QJsonObject()); // no robot
    add("/p/t2.c", "cpp", 6, t2);                 // brand devices dialog's
    add("/p/ev3.py", "python", 7, ev3);           // EV3 robots do not default to Python
    QList<HeaderWriter> used;
    // Notes which writer was asked for and reports the text as unchanged, since this test is about
    // the choice and not about the edits.
    const HeaderPlan plan = planDeviceHeaders(tabs, [&used](HeaderWriter w, const QString &text, const QJsonObject &,
                                                            bool, QString *out, bool *changed, QString *) {
        used << w;
        *out = text;
        *changed = false;
        return true;
    });
    QVERIFY(plan.ok);
    // Compares the whole list, so a writer called for one of the skipped tabs, or called in
    // another order than that of the tabs, fails the test.
    QCOMPARE(used, (QList<HeaderWriter>{HeaderWriter::Python, HeaderWriter::Nxc, HeaderWriter::Ev3Cpp}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the moc output, which is required because the Q_OBJECT class is declared in this source and not
// in a header.
QTEST_GUILESS_MAIN(CodeRoutesTest)
#include "tst_CodeRoutes.moc"
