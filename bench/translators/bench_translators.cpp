// EV3 BASIC: translating a 1 MiB source against g++ -fsyntax-only of the
// program.cpp it wrote (ratio), and a long-line source that shows the lexer
// stays linear in the line length.
#include "translators/EV3BasicCompiler.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

using namespace studio;

namespace {

// Lines of assignments, loops and calls, as near 1 MiB as whole lines allow.
QByteArray largeSource()
{
    QByteArray out;
    for (int n = 0;; ++n) {
        const QByteArray chunk = QStringLiteral("x%1 = %2 + y * 3 - Math.Abs(-%3)\nIf x%1 > 10 Then\n  y = y + 1\n"
                                                "EndIf\nFor i = 1 To 3\n  a[i] = a[i] + i\nEndFor\n")
                                     .arg(n % 50)
                                     .arg(n % 1000)
                                     .arg(n % 7)
                                     .toUtf8();
        if (out.size() + chunk.size() > EV3BasicCompiler::maxSourceSize)
            break;
        out += chunk;
    }
    return out;
}

// 2000 lines of 512 tokens each, without blanks so that it stays under 1 MiB.
QByteArray longLines()
{
    QByteArray line = "x=-1";
    for (int i = 0; i < 254; ++i)
        line += "+1";
    line += '\n';
    QByteArray out;
    for (int i = 0; i < 2000; ++i)
        out += line;
    return out;
}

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

QString writeSource(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QFile file(dir.filePath("big.bas"));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

void BM_CompileAgainstGppSyntax(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = writeSource(dir, largeSource());
    QString program;
    for (auto _ : state) {
        // A fresh output folder each time so the file is really written.
        QTemporaryDir out;
        benchmark::DoNotOptimize(program = EV3BasicCompiler::translate(source, out.path(), QJsonObject(), nullptr));
    }
    const QString kept = EV3BasicCompiler::translate(source, dir.filePath("out"), QJsonObject(), nullptr);
    const double ours =
        seconds([&] { EV3BasicCompiler::translate(source, dir.filePath("out2"), QJsonObject(), nullptr); }, 3);
    const double gpp = seconds(
        [&] {
            QProcess p;
            p.start("g++", {"-std=c++17", "-fsyntax-only", "-I" KV_SOURCE_DIR "/runtime", kept});
            p.waitForFinished(-1);
        },
        1);
    state.counters["ratio"] = ours / gpp;
}
BENCHMARK(BM_CompileAgainstGppSyntax)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LongLines(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = writeSource(dir, longLines());
    QString program;
    for (auto _ : state) {
        QTemporaryDir out;
        benchmark::DoNotOptimize(program = EV3BasicCompiler::translate(source, out.path(), QJsonObject(), nullptr));
    }
    if (program.isEmpty())
        state.SkipWithError("the long-line source was refused");
    state.SetBytesProcessed(int64_t(state.iterations()) * longLines().size());
}
BENCHMARK(BM_LongLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The lexer and pre-pass alone: lines of 64 … 512 tokens, the same bytes in all.
void BM_LexLines(benchmark::State &state)
{
    const int tokens = int(state.range(0));
    QString line = QStringLiteral("x=-1");
    for (int i = 4; i < tokens; i += 2)
        line += QStringLiteral("+1");
    line += QLatin1Char('\n');
    QString source;
    while (source.size() + line.size() <= 1000000)
        source += line;
    for (auto _ : state)
        benchmark::DoNotOptimize(EV3BasicCompiler::parseProgram(source, QJsonObject()));
    state.SetBytesProcessed(int64_t(state.iterations()) * source.size());
}
BENCHMARK(BM_LexLines)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
