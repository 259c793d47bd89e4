// Source services on a 512 KiB program against g++ reading the same file
// (-fpreprocessed -E -P, which only strips comments), and the live check
// from request to diagnostics against the same g++ call run directly.
#include "sources/Ev3PortBlock.h"
#include "sources/Ev3TaskRewrite.h"
#include "sources/LiveSyntaxCheck.h"
#include "sources/PythonSource.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// Counted in QString characters. The generated programs are plain ASCII, so their UTF-8 files have
// as many bytes.
constexpr qsizetype kSize = 512 * 1024;

// Repeats a small task until the size is reached, so the text ends slightly above kSize. The
// pieces mix comments, quotes inside comments, strings and loops, which a scanner has to tell
// apart.
QString cppSource()
{
    QString text = QStringLiteral("// <PELLAMY-PORTS>\n// Kelvaris: program ports\n#include \"ev3.h\"\n"
                                  "inline constexpr MotorPort left = B;\n// </PELLAMY-PORTS>\n\n");
    // The number makes each task name unique. arg() fills every %1, so piece 7 has "worker7" and
    // "7 % 100", while %d is left as it is.
    int n = 0;
    while (text.size() < kSize) {
        text += QStringLiteral(
                    "task worker%1() {\n  /* keep \"turning\" */ while (true) SetMotorPower(left, %1 % 100); // go\n"
                    "  for (int i = 0; i < 3; ++i) { Print(\"step %d\", i); }\n  do Wait(1); while (false);\n}\n")
                    .arg(n++);
    }
    return text + QStringLiteral("int main() { startTask(worker0); return 0; }\n");
}

// The Python counterpart, with a docstring, quotes inside a comment, a # inside a bytes literal
// and an f-string.
QString pythonSource()
{
    QString text = QStringLiteral("import motor\nfrom hub import port\n");
    int n = 0;
    while (text.size() < kSize)
        text += QStringLiteral(
                    "def step%1():\n    \"\"\"Turn a little.\"\"\"\n    motor.run(port.A, %1)  # 'quoted' \"x\"\n"
                    "    s = rb'a#b' + f\"{%1}\"\n")
                    .arg(n++);
    return text;
}

// Mean wall time of one call. It is used outside the library's own loop, so that both sides of a
// ratio are measured alike.
double seconds(const std::function<void()> &work, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// g++ stripping the comments of the same text, as a file.
double gccPass(const QString &text)
{
    // The folder and the file in it are removed when the function returns, after the last g++ run.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.cpp")));
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    // Closing writes out the buffered text before g++ opens the file.
    file.close();
    return seconds(
        [&] {
            // Each of the three runs starts a new process, so the figure includes the start of g++
            // and the transfer of its output.
            QProcess gcc;
            gcc.start(QStringLiteral("g++"),
                      {QStringLiteral("-fpreprocessed"), QStringLiteral("-E"), QStringLiteral("-P"),
                       QStringLiteral("-x"), QStringLiteral("c++"), file.fileName()});
            gcc.waitForFinished(60000);
            gcc.readAllStandardOutput();
        },
        3);
}

// Both times are in seconds per call; 0.004 against 0.02 gives a ratio of 0.2, and below 1 the
// studio's code is the faster one.
void report(benchmark::State &state, double ours, double peer)
{
    state.counters["ratio"] = ours / peer;
    state.counters["ms"] = ours * 1000;
    state.counters["gcc_ms"] = peer * 1000;
}

// The loop feeds the library's own time and the error check; the counters come from five further
// calls against three g++ runs.
void BM_RewriteEv3Tasks(benchmark::State &state)
{
    const QString text = cppSource();
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(studio::rewriteEv3Tasks(text, QStringLiteral("p.cpp"), &error));
    if (!error.isEmpty())
        state.SkipWithError(qPrintable(error));
    report(state, seconds([&] { benchmark::DoNotOptimize(studio::rewriteEv3Tasks(text, QStringLiteral("p.cpp"))); }, 5),
           gccPass(text));
}
BENCHMARK(BM_RewriteEv3Tasks)->Unit(benchmark::kMillisecond);

void BM_CppScanWithCollisionCheck(benchmark::State &state)
{
    const QString text = cppSource();
    // The collision check reads the scan's masked text, so the two steps are timed as one piece of
    // work.
    const auto work = [&] {
        const studio::CppScan scan = studio::scanCppTokens(text);
        benchmark::DoNotOptimize(studio::checkPortNameCollisions(scan.masked, {QStringLiteral("left")}));
    };
    for (auto _ : state)
        work();
    report(state, seconds(work, 5), gccPass(text));
}
BENCHMARK(BM_CppScanWithCollisionCheck)->Unit(benchmark::kMillisecond);

void BM_PythonScan(benchmark::State &state)
{
    const QString text = pythonSource();
    for (auto _ : state)
        benchmark::DoNotOptimize(studio::scanPythonSource(text));
    // g++ gets the Python text itself, so both sides read the same input.
    report(state, seconds([&] { benchmark::DoNotOptimize(studio::scanPythonSource(text)); }, 5), gccPass(text));
}
BENCHMARK(BM_PythonScan)->Unit(benchmark::kMillisecond);

// Compares the check as the editor uses it, through the event loop, with the same compiler command
// run directly; the difference is the studio's own share.
void BM_LiveCheck(benchmark::State &state)
{
    QString program = QStringLiteral("int main() {\n  SetMotorPower(B, 50);\n  undefinedCall();\n");
    for (int i = 0; i < 2000; ++i)
        program += QStringLiteral("  Print(\"line %1\");\n").arg(i);
    program += QStringLiteral("  return 0;\n}\n");
    studio::NativeCheckSetup setup;
    setup.applicationFolder = QStringLiteral(KV_SOURCE_DIR);
    const QJsonObject robot{{"controller", "EV3"}};
    QPlainTextEdit editor;
    editor.setPlainText(program);
    // One full check, made synchronous. The callback refers to loop and got on this stack, so the
    // function must not return before it has run.
    const auto check = [&] {
        QEventLoop loop;
        bool got = false;
        studio::runNativeCheck(
            &editor, 1, QStringLiteral("/tmp/p/main.cpp"), program, robot, {}, {},
            [&](quint64, const QJsonArray &) {
                got = true;
                loop.quit();
            },
            setup);
        // The callback may already have run inside the call. Its quit() would then have had no
        // effect on a loop not yet started, and exec() would wait forever.
        if (!got)
            loop.exec();
    };
    // Built from the same path, program, robot and setup as the check, so both sides run the same
    // compiler command.
    const studio::NativeCheckCommand command =
        studio::nativeCheckCommand(QStringLiteral("/tmp/p/main.cpp"), program, robot, {}, setup);
    // Joined once, outside the timing. The #line directive restarts the numbering after the
    // prelude, so that messages refer to lines of the program.
    const QByteArray input =
        (command.prelude + QStringLiteral("#line 1 \"kv_editor\"\n") + command.source + QLatin1Char('\n')).toUtf8();
    const auto direct = [&] {
        QProcess gcc;
        gcc.start(command.program, command.arguments);
        gcc.write(input);
        // Signals the end of the input; without it the compiler would go on waiting for more text.
        gcc.closeWriteChannel();
        gcc.waitForFinished(60000);
        gcc.readAllStandardError();
    };
    for (auto _ : state)
        check();
    const double ours = seconds(check, 5);
    const double peer = seconds(direct, 5);
    state.counters["ratio"] = ours / peer;
    state.counters["ms"] = ours * 1000;
    state.counters["gcc_ms"] = peer * 1000;
}
// Three fixed iterations, because each one is a whole compiler run; the counters add five checks
// and five direct runs.
BENCHMARK(BM_LiveCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is created, which the editor widget and the event loop
    // in the live check need.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
