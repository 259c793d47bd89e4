// The EV3 names mean the same on every route (the hand-worked list below and
// the whole table of src/core/EV3Names.def): each name's value through the
// fast build on the test VM, through runtime/ev3.h under the desktop g++ and
// through the same header built for the brick and run under qemu; the names
// only ev3.h has (src/core/EV3Library.def) on the last two. Every command the
// editor inserts and every type it offers builds on the desktop and brick
// routes.

#include "builds/BuildManager.h"
#include "editor/Ev3CommandHelp.h"
#include "ev3vm/EV3VmCompiler.h"

#include "../builds/BuildFixture.h"
#include "../ev3vm/TestVm.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The expression is C++ source text that gets pasted into generated programs, so it may be a
// qualified name or a call such as Sign(-7), not just an identifier.
struct Name
{
    const char *expression;
    double value;
};

// Worked out by hand from the firmware's numbering.
const QList<Name> &names()
{
    // Similar words carry different numbers by kind: Green is the light 1, while GreenColor is the
    // sensor colour 3. Mixing them up would show here as a wrong value.
    static const QList<Name> list = {
        {"Off", 0},
        {"Green", 1},
        {"Red", 2},
        {"Orange", 3},
        {"GreenFlash", 4},
        {"RedFlash", 5},
        {"OrangeFlash", 6},
        {"GreenPulse", 7},
        {"RedPulse", 8},
        {"OrangePulse", 9},
        {"LEDColor::Orange", 3},
        {"LED_BLACK", 0},
        {"LED_GREEN", 1},
        {"LED_RED", 2},
        {"LED_ORANGE", 3},
        {"LED_ORANGE_FLASH", 6},
        {"LED_ORANGE_PULSE", 9},
        {"Up", 1},
        {"Enter", 2},
        {"Down", 4},
        {"Right", 8},
        {"Left", 16},
        {"Back", 32},
        {"BrickButton::Back", 32},
        {"NoColor", 0},
        {"Black", 1},
        {"Blue", 2},
        {"GreenColor", 3},
        {"Yellow", 4},
        {"RedColor", 5},
        {"White", 6},
        {"Brown", 7},
        {"ColorID::GreenColor", 3},
        {"ColorID::RedColor", 5},
        {"ColorSensorMode::Reflected", 0},
        {"ColorSensorMode::Ambient", 1},
        {"ColorSensorMode::Color", 2},
        {"ColorSensorMode::ReflectedRaw", 3},
        {"ColorSensorMode::RGBRaw", 4},
        {"A", 0},
        {"D", 3},
        {"MotorPort::C", 2},
        {"S1", 1},
        {"IN4", 4},
        {"SensorPort::S3", 3},
        {"SensorPort::IN2", 2},
        {"Sign(-7)", -1},
        {"Sign(0)", 0},
        {"Sign(2.5)", 1},
        {"DegreesToRadians(180)", 3.14159265},
        {"RadiansToDegrees(1)", 57.2957795},
        {"SinDegrees(30)", 0.5},
        {"CosDegrees(60)", 0.5},
        {"SinDegrees(-90)", -1},
    };
    return list;
}

// Every name of the table the fast build registers and ev3.h is held to.
const QList<Name> &tableNames()
{
    // Each EV3_NAME line of the included table becomes one entry: #spelling turns the name into
    // text, and the value is evaluated by the compiler of this test. A name added to the table is
    // therefore tested without a change here.
    static const QList<Name> list = {
#define EV3_NAME(cppType, vmType, spelling, value) {#spelling, value},
#include "core/EV3Names.def"
#undef EV3_NAME
    };
    return list;
}

const QList<Name> &allNames()
{
    static const QList<Name> list = names() + tableNames();
    return list;
}

// The names of ev3.h the fast build does not take: on the compiled routes.
const QList<Name> &headerNames()
{
    // The constants of the library table are appended to allNames(). Types and functions expand to
    // nothing, as they have no value to compare. The order matters: hostProgram() prints in it and
    // the build tests match results by index.
    static const QList<Name> list = allNames()
                                    + QList<Name>{
#define EV3_TYPE(word, type)
#define EV3_CONSTANT(cppType, spelling, value) {#spelling, value},
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
                                    };
    return list;
}

// Every help entry's snippet (what the editor inserts) in a function of its
// own and every offered type, one line each; *lineNames gets the entry of
// each line.
QString offeredProgram(QStringList *lineNames)
{
    // Errors are traced back to entries by line number, so every probe must take exactly one line
    // of the text, and names must grow in step with functions.
    QStringList includes;
    QString fileScope;
    QStringList functions;
    QStringList names;
    for (const studio::Ev3CommandHelp &entry : studio::ev3CommandHelpTable()) {
        // The snippets alone don't say which headers they need, so the include lines are gathered
        // from the examples, each once.
        for (const QString &line : entry.example.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("#include")) && !includes.contains(line))
                includes.append(line);
        QString snippet = entry.snippet.trimmed();
        // The task entry goes to file scope instead of into a probe function; its lines are
        // counted below with the rest of the preamble.
        if (entry.name == QLatin1String("task")) {
            fileScope += snippet + QLatin1Char('\n');
            continue;
        }
        if (!snippet.endsWith(QLatin1Char(';')))
            snippet += QLatin1Char(';');
        // Newlines in the snippet become spaces to keep the probe on one line. The number is the
        // count of functions so far, which makes every name unique: probe0, probe1 and so on.
        functions.append(QStringLiteral("void probe%1() { %2 }")
                             .arg(functions.size())
                             .arg(snippet.replace(QLatin1Char('\n'), QLatin1Char(' '))));
        names.append(entry.name);
    }
// A null pointer to the type proves that the name exists without needing a default constructor,
// and the cast to void uses the variable so that it raises no warning.
#define EV3_TYPE(word, type)                                                                                           \
    functions.append(QStringLiteral("void probe%1() { " #type " *p = nullptr; (void)p; }").arg(functions.size()));     \
    names.append(QStringLiteral(#word));
#define EV3_CONSTANT(cppType, spelling, value)
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
    // The task and the handle the snippets of the task commands name.
    QString text = includes.join(QLatin1Char('\n')) + QStringLiteral("\nvoid Blink() {}\nTask t;\n") + fileScope;
    lineNames->clear();
    for (int i = 0; i < int(text.count(QLatin1Char('\n'))); ++i)
        lineNames->append(QStringLiteral("task"));
    for (int i = 0; i < functions.size(); ++i) {
        text += functions[i] + QLatin1Char('\n');
        lineNames->append(names[i]);
    }
    return text + QStringLiteral("int main()\n{\n    return 0;\n}\n");
}

// The entries of the lines a build log names in errors.
QStringList failingEntries(const QString &log, const QStringList &lineNames)
{
    // Compilers count lines from 1 and the list from 0, so "offered.cpp:5:3: error" looks up index
    // 4. Lines past the list, such as those of main, give "?". Warnings don't match, and an entry
    // with several errors is listed once, in order of first appearance.
    QStringList failing;
    static const QRegularExpression located(QStringLiteral("offered\\.cpp:(\\d+):\\d+: (?:fatal )?error"));
    for (auto it = located.globalMatch(log); it.hasNext();) {
        const QString name = lineNames.value(it.next().captured(1).toInt() - 1, QStringLiteral("?"));
        if (!failing.contains(name))
            failing.append(name);
    }
    return failing;
}

// Copies the tree file by file, stopping at the first failed write. Cutting off the source prefix
// leaves a path with its leading slash, so runtime/ev3.h lands at to + "/ev3.h".
bool copyRuntime(const QString &to)
{
    const QString from = QStringLiteral(KV_SOURCE_DIR "/runtime");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!buildfixture::writeFile(to + path.mid(from.size()), buildfixture::readFile(path)))
            return false;
    }
    return true;
}

// Success starts as false, so a build that never reports back counts as failed.
struct Built
{
    bool success = false;
    QString log;
};

// Turns the signal-driven BuildManager into a blocking call: collects its output in the log and
// waits up to five minutes for the finished signal.
Built build(const QString &source, const QString &folder, studio::BuildManager::Target target)
{
    studio::BuildManager manager;
    Built result;
    // The lambda writes to result by reference. Being declared after result, context is destroyed
    // first, which cuts the connection before result or manager goes away.
    QObject context;
    QObject::connect(&manager, &studio::BuildManager::output, &context, [&](const QString &t) { result.log += t; });
    // The spy has to exist before build() is called, because the signal may come during that call;
    // waiting then would run into the full timeout, hence the isEmpty() check.
    QSignalSpy finished(&manager, &studio::BuildManager::finished);
    manager.build(source, folder, target, std::nullopt);
    if (finished.isEmpty())
        finished.wait(300000);
    // Exactly one finished signal with a true first argument counts as success; none, after a
    // timeout, or several do not.
    result.success = finished.size() == 1 && finished.at(0).at(0).toBool();
    return result;
}

// The tolerance is relative for expected values above 1 and absolute below: about 0.00057 for
// 57.2957795, but 0.00001 for 0 or 0.5. This leaves room for single-precision results and for the
// rounded constants in the list.
bool close(double a, double b)
{
    return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b));
}

// Returns true only for a normal exit with code 0 within three minutes; a program that can't start
// gives false. Standard error is merged into *output, which is filled on failure too, so callers
// can show compiler messages.
bool runProcess(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = p.readAll();
    return ok;
}

// One program printing every name's value, a line each.
QString hostProgram()
{
    // Casting to double lets enums, integers and floating values share one print format. Nine
    // significant digits are enough to carry a float without loss. QString::arg replaces only %1,
    // as the other percent sign isn't followed by a digit.
    QString text = QStringLiteral("#include \"ev3.h\"\n#include <cstdio>\nint main()\n{\n");
    for (const Name &n : headerNames())
        text += QStringLiteral("    std::printf(\"%.9g\\n\", double(%1));\n").arg(QLatin1String(n.expression));
    return text + QStringLiteral("}\n");
}

// The program ends its last line with a newline, so splitting leaves an empty piece at the end:
// "1\n2\n" gives three pieces but two values. Without the skip the count would be one too high.
QList<double> values(const QByteArray &output)
{
    QList<double> out;
    for (const QByteArray &line : output.split('\n'))
        if (!line.isEmpty())
            out.append(line.toDouble());
    return out;
}

} // namespace

// The fast build compiles and runs a tiny program per name, so a failing row names its expression.
// The desktop and brick tests compile a single program for all names and pair the printed lines
// with headerNames() by position.
class Ev3VocabularyTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows come from allNames(), not headerNames(), since the fast build doesn't take the names
    // that only the header has.
    void fastBuild_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("value");
        for (const Name &n : allNames())
            QTest::newRow(n.expression) << QString::fromLatin1(n.expression) << n.value;
    }
    void fastBuild()
    {
        QFETCH(QString, expression);
        QFETCH(double, value);
        // The result is stored in f, the program's only global, which the test reads back with
        // floatAt(0). The cast makes enum and integer names assignable, and the parentheses keep a
        // longer expression whole.
        const QString source = QStringLiteral("float f = 0;\nint main() {\nf = (float)(%1);\n}\n").arg(expression);
        const EV3VmCompiler::Result r = EV3VmCompiler::compileCpp(source, QJsonObject());
        // An empty image is taken as a failed compile. Each later step depends on the one before:
        // the image must load, then run without a fault, before the memory is read.
        QVERIFY2(!r.image.isEmpty(), qPrintable(r.error));
        ev3test::Vm vm;
        QString error;
        QVERIFY2(vm.load(r.image, &error), qPrintable(error));
        QVERIFY2(vm.run(), qPrintable(vm.fault));
        QVERIFY2(close(vm.floatAt(0), value), qPrintable(QString::number(vm.floatAt(0))));
    }

    void desktopBuild()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("names.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostProgram().toUtf8());
        file.close();
        QByteArray output;
        // With -Wall and -Werror even a warning raised by ev3.h or by the use of one of its names
        // fails the test.
        QVERIFY2(runProcess("g++",
                            {"-std=c++17", "-Wall", "-Werror", "-I" KV_SOURCE_DIR "/runtime", file.fileName(), "-o",
                             dir.filePath("names")},
                            &output),
                 output.constData());
        QVERIFY2(runProcess(dir.filePath("names"), {}, &output), output.constData());
        const QList<double> got = values(output);
        // Checked before the loop, because pairing by index means nothing if a line is missing,
        // and indexing could run past the end.
        QCOMPARE(got.size(), headerNames().size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(close(got[i], headerNames()[i].value), headerNames()[i].expression);
    }

    void brickBuild()
    {
        const QString qemu = QStandardPaths::findExecutable("qemu-arm-static");
        // A missing tool fails the test instead of skipping it, so the brick route can't drop out
        // unnoticed.
        if (qemu.isEmpty())
            QFAIL("qemu-arm-static is missing: run scripts/install-deps");
        if (QStandardPaths::findExecutable("arm-linux-gnueabi-g++").isEmpty())
            QFAIL("arm-linux-gnueabi-g++ is missing: run scripts/install-deps");
        QTemporaryDir dir;
        QFile file(dir.filePath("names.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hostProgram().toUtf8());
        file.close();
        QByteArray output;
        // Linking statically lets qemu's user mode run the program without an ARM loader or shared
        // libraries on this machine.
        QVERIFY2(runProcess("arm-linux-gnueabi-g++",
                            {"-std=c++17", "-Wall", "-Werror", "-static", "-I" KV_SOURCE_DIR "/runtime",
                             file.fileName(), "-o", dir.filePath("names")},
                            &output),
                 output.constData());
        QVERIFY2(runProcess(qemu, {dir.filePath("names")}, &output), output.constData());
        const QList<double> got = values(output);
        QCOMPARE(got.size(), headerNames().size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(close(got[i], headerNames()[i].value), headerNames()[i].expression);
    }

    // What the editor inserts and offers builds as the 2D run and the brick
    // build make programs: the studio's wrapper, the runtime, the link.
    void offeredNamesBuild_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("desktop") << int(studio::BuildManager::Desktop);
        QTest::newRow("brick") << int(studio::BuildManager::Brick);
    }
    void offeredNamesBuild()
    {
        QFETCH(int, target);
        buildfixture::Home home;
        // The build works on a copy of the runtime in the fixture's folder. The runtime/path
        // setting is written before build() creates its BuildManager.
        QVERIFY(copyRuntime(home.path("runtime")));
        QSettings().setValue("runtime/path", home.path("runtime"));
        const QString folder = home.path("robot");
        QStringList lineNames;
        // The file name must remain offered.cpp, as the pattern in failingEntries() looks for it
        // in the log.
        QVERIFY(buildfixture::writeFile(QDir(folder).filePath("offered.cpp"), offeredProgram(&lineNames).toUtf8()));
        const Built built = build(QDir(folder).filePath("offered.cpp"),
                                  target == studio::BuildManager::Brick ? QDir(folder).filePath("build") : folder,
                                  studio::BuildManager::Target(target));
        // The whole log goes to the test output, while the failure message only names the entries.
        // Errors without a source line, such as those from linking, appear in the log alone.
        if (!built.success)
            qWarning().noquote() << built.log;
        QVERIFY2(built.success,
                 qPrintable(QStringLiteral("refused: ") + failingEntries(built.log, lineNames).join(QLatin1Char(' '))));
    }

    // Every EV3 Python command's C++ name is there for the native route.
    void pythonCommandsOnTheNativeRoute()
    {
        QFile list(KV_SOURCE_DIR "/runtime/ev3-python/commands.json");
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QJsonArray commands = QJsonDocument::fromJson(list.readAll()).array();
        // A file that doesn't parse yields an empty array, and the program made from it would
        // compile without testing anything; the lower bound catches that.
        QVERIFY(commands.size() > 40);
        QString text = QStringLiteral("#include \"ev3.h\"\n");
        int n = 0;
        for (const QJsonValue &value : commands) {
            const QString cpp = value.toObject().value("cpp").toString();
            // The lowering takes UseSensor itself; it never reaches the C++.
            if (cpp.isEmpty() || cpp == QLatin1String("UseSensor"))
                continue;
            // A using-declaration compiles only if the global name exists, and it works for
            // functions and types alike without knowing the signature. The counter advances only
            // for names that are kept, so the namespaces run n0, n1, n2 without gaps.
            text += QStringLiteral("namespace n%1 { using ::%2; }\n").arg(n++).arg(cpp);
        }
        QTemporaryDir dir;
        QFile file(dir.filePath("commands.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QByteArray output;
        // Checking the syntax alone is enough, since only the declarations matter; nothing is
        // linked or run.
        QVERIFY2(
            runProcess("g++", {"-std=c++17", "-fsyntax-only", "-I" KV_SOURCE_DIR "/runtime", file.fileName()}, &output),
            output.constData());
    }

    // A colour compared with a light's name is flagged by the compiler.
    void colourAgainstLightWarns()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("mixed.cpp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#include \"ev3.h\"\nbool seen() { return GetColor(S1) == Green; }\n"
                   "bool right() { return GetColor(S1) == GreenColor; }\n");
        file.close();
        QByteArray output;
        // The compile must succeed, as the mix is a warning and not an error. g++ has
        // -Wenum-compare on by default for C++, so no warning flag is passed.
        QVERIFY(runProcess("g++", {"-std=c++17", "-fsyntax-only", "-I" KV_SOURCE_DIR "/runtime", file.fileName()},
                           &output));
        QVERIFY2(output.contains("mixed.cpp:2:") && output.contains("Wenum-compare"), output.constData());
        // The matching comparison must stay silent, or the warning would also hit correct
        // programs.
        QVERIFY2(!output.contains("mixed.cpp:3:"), output.constData());
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display but still have the
// event loop that waiting for signals requires.
QTEST_GUILESS_MAIN(Ev3VocabularyTest)
#include "tst_Ev3Vocabulary.moc"
