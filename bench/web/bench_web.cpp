// The desktop host's line reading against plain JSON parsing of the same
// lines: 256 MiB of lines from 1 KiB to 64 MiB, fed in 64 KiB reads as a
// pipe delivers them. ratio = framing and parsing ÷ QJsonDocument::fromJson
// alone (target ≤ 1.3), in thread CPU time.
#include "web/DesktopHostLines.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QList>

#include <ctime>

namespace {

// CPU time of this thread: the machine is shared, wall time swings with load.
double threadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// {"type":"scene","pad":"…"} lines of the given sizes (without their line feed).
QList<QByteArray> makeLines()
{
    QList<QByteArray> lines;
    const QList<qsizetype> sizes = {1024, 16384, 262144, 4194304, 67108864};
    qsizetype total = 0;
    int i = 0;
    while (total < 268435456) {
        const qsizetype size = sizes.at(i++ % sizes.size());
        const QByteArray head = "{\"type\":\"scene\",\"pad\":\"";
        lines << head + QByteArray(size - head.size() - 2, 'p') + "\"}";
        total += size + 1;
    }
    return lines;
}

const QList<QByteArray> &lines()
{
    static const QList<QByteArray> all = makeLines();
    return all;
}

const QByteArray &stream()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        for (const QByteArray &line : lines())
            b += line + '\n';
        return b;
    }();
    return bytes;
}

void BM_ReadHostLines(benchmark::State &state)
{
    const QByteArray &bytes = stream();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        double start = threadNanoseconds();
        studio::DesktopHostLines reader;
        qsizetype objects = 0;
        for (qsizetype at = 0; at < bytes.size(); at += 65536)
            objects += reader.take(QByteArray::fromRawData(bytes.constData() + at, qMin<qsizetype>(65536, bytes.size() - at))).size();
        ours += threadNanoseconds() - start;
        benchmark::DoNotOptimize(objects);

        start = threadNanoseconds();
        qsizetype parsed = 0;
        for (const QByteArray &line : lines())
            parsed += QJsonDocument::fromJson(line).object().size();
        peer += threadNanoseconds() - start;
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["ratio"] = ours / peer;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadHostLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
