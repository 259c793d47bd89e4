// The fast EV3 build of a generated 20,000-token program against the ARM
// cross compiler's -O0 compile of the same source with the studio's ev3.h.
#include "ev3vm/EV3VmCompiler.h"
#include "ev3vm/EV3VmSyntax.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// The numbers vary with n but the shape stays the same: n = 1234 gives x = 234, motor power 34 and
// z + 2. program() relies on this when it measures block(0) for all blocks.
QString block(int n)
{
    return QStringLiteral("    x = %1;\n    y = x;\n    if (x > y) {\n        SetMotorPower(B, %2);\n    } else {\n"
                          "        StopMotor(C);\n    }\n    z = z + %3;\n")
        .arg(n % 1000)
        .arg(n % 100)
        .arg(n % 7);
}

// Repeats whole blocks inside a fixed head and tail until one more would pass the token limit.
QString program(int tokens)
{
    const QString head = QStringLiteral("#include \"ev3.h\"\nint x = 0;\nint y = 0;\nint z = 0;\nint main() {\n");
    const QString tail = QStringLiteral("    return 0;\n}\n");
    QList<EV3VmSyntax::Token> list;
    EV3VmSyntax::tokenizeSource(head + tail, false, list);
    const qsizetype frame = list.size();
    EV3VmSyntax::tokenizeSource(block(0), false, list);
    // Takes the list as holding this block alone, so tokenizeSource has to refill it and not
    // append. One entry is left out of the per-block count.
    const qsizetype perBlock = list.size() - 1;
    QString body;
    // Tests the size including the block about to be added. With a frame of 30 and 40 per block, a
    // limit of 100 allows one block (70), since two would need 110.
    for (qsizetype n = 0; frame + (n + 1) * perBlock <= tokens; ++n)
        body += block(int(n));
    return head + body + tail;
}

// Returns the fastest run, which is the least disturbed by other load; with no repeats the result
// stays at 1e9.
double seconds(const std::function<void()> &work, int repeats)
{
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_CompileCppAgainstArmGpp(benchmark::State &state)
{
    const QString source = program(20000);
    QList<EV3VmSyntax::Token> tokens;
    EV3VmSyntax::tokenizeSource(source, false, tokens);
    EV3VmCompiler::Result result;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = EV3VmCompiler::compileCpp(source, QJsonObject()));
    // An empty image marks a failed build, so stop before starting the cross compiler.
    if (result.image.isEmpty()) {
        state.SkipWithError(qPrintable(result.error));
        return;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("p.cpp")));
    file.open(QIODevice::WriteOnly);
    file.write(source.toUtf8());
    // Closing flushes the source to disk, where the separate compiler process reads it.
    file.close();
    bool compiled = true;
    // This time includes starting the process and its file access, whereas the studio's compiler
    // runs in this process.
    const double peer = seconds(
        [&] {
            QProcess gcc;
            gcc.start(QStringLiteral("arm-linux-gnueabi-g++"),
                      {QStringLiteral("-O0"), QStringLiteral("-c"), QStringLiteral("-I" KV_SOURCE_DIR "/runtime"),
                       file.fileName(), QStringLiteral("-o"), dir.filePath(QStringLiteral("p.o"))});
            gcc.waitForFinished(300000);
            // Once false the flag stays false, so one failing run out of three discards the
            // comparison.
            compiled = compiled && gcc.exitCode() == 0;
        },
        3);
    if (!compiled) {
        state.SkipWithError("arm-linux-gnueabi-g++ failed");
        return;
    }
    const double ours =
        seconds([&] { benchmark::DoNotOptimize(EV3VmCompiler::compileCpp(source, QJsonObject())); }, 10);
    // Below 1 means the studio's build is the faster one. Both times come from seconds(), not from
    // the benchmark loop above.
    state.counters["ratio"] = ours / peer;
    state.counters["ms"] = ours * 1000;
    state.counters["gcc_ms"] = peer * 1000;
    state.counters["tokens"] = double(tokens.size());
    state.counters["image_bytes"] = double(result.image.size());
}
BENCHMARK(BM_CompileCppAgainstArmGpp)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
