// Decodes the same 64 MiB of mixed data with the studio's inflate decoder and
// with zlib's uncompress; the counter `ratio` is our time over zlib's.

#include "projects/Inflate.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>

namespace {

// Text-like runs, repeats at all distances, noise and long byte runs, in
// roughly the proportions of a project archive's JSON with base64 payloads.
QByteArray mixedData(qsizetype size)
{
    // The fixed seed makes the data, and so the compressed stream, the same on each run.
    QRandomGenerator rng(20240611);
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char *words[] = {"{\"path\":\"", "\"size\":", "\"sha256\":\"",  "робот", "motor(", "sensor",
                                  "    ",         "\n",        "while (true) {", "}",     "EV3",    "0.5"};
    QByteArray d;
    d.reserve(size);
    while (d.size() < size) {
        switch (rng.bounded(5)) {
        case 0:
            // 64 words from the 12 above; the bound must follow the length of that array.
            for (int i = 0; i < 64; ++i)
                d.append(words[rng.bounded(12)]);
            break;
        case 1:
            for (int i = 0; i < 256; ++i)
                d.append(b64[rng.bounded(64)]);
            break;
        case 2:
            for (int i = 0; i < 128; ++i)
                d.append(char(rng.bounded(256)));
            break;
        // One byte value repeated 16 to 399 times, since the upper bound is exclusive.
        case 3: d.append(QByteArray(int(rng.bounded(16, 400)), char(rng.bounded(256)))); break;
        default:
            // A copy needs history to copy from; before that this case adds nothing and the loop
            // draws again.
            if (d.size() > 1024) {
                // The distance stays below 32768, the reach of a deflate back-reference, so the
                // compressor can find the repeat.
                const int dist = int(rng.bounded(1, int(qMin<qsizetype>(d.size(), 32768))));
                const int len = int(rng.bounded(3, 258));
                // The source moves along as the array grows, so a copy longer than its distance
                // repeats itself: distance 3 and length 7 after "abc" add "abcabca".
                for (int i = 0; i < len; ++i)
                    d.append(d[d.size() - dist]);
            }
        }
    }
    d.truncate(size);
    return d;
}

// Holds the plain bytes and their compressed form, so both benchmarks decode the same stream and
// can check against the source.
struct Fixture
{
    QByteArray data;
    QByteArray packed; // zlib stream (RFC 1950)
    Fixture()
    {
        data = mixedData(64 * 1024 * 1024);
        // compressBound() gives the largest size the result can need; compress2() then overwrites
        // len with the real size, and the second resize cuts the buffer to it.
        uLongf len = compressBound(uLong(data.size()));
        packed.resize(qsizetype(len));
        compress2(reinterpret_cast<Bytef *>(packed.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), 9);
        packed.resize(qsizetype(len));
    }
};

// Built on the first call, which the benchmarks make ahead of their timed loops.
const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_InflateVsZlib(benchmark::State &state)
{
    const Fixture &f = fixture();
    // Filling both buffers up front touches their memory before the clock runs.
    QByteArray ours(f.data.size(), '\0');
    QByteArray theirs(f.data.size(), '\0');
    double oursTime = 0;
    double zlibTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Offset 2 skips the zlib header, and size - 4 is where the four-byte Adler-32 checksum
        // begins. uncompress() below takes the whole stream and verifies that checksum too.
        const bool ok = studio::inflate(f.packed, 2, f.packed.size() - 4, f.data.size(), &ours);
        auto t1 = std::chrono::steady_clock::now();
        // len is both capacity and result, so it is set again for each call.
        uLongf len = uLongf(theirs.size());
        const int rc = uncompress(reinterpret_cast<Bytef *>(theirs.data()), &len,
                                  reinterpret_cast<const Bytef *>(f.packed.constData()), uLong(f.packed.size()));
        auto t2 = std::chrono::steady_clock::now();
        // The full comparison comes after t2 and is not timed; a mismatch ends the benchmark
        // without a ratio.
        if (!ok || rc != Z_OK || ours != f.data || theirs != f.data) {
            state.SkipWithError("decode mismatch");
            return;
        }
        oursTime += seconds(t0, t1);
        zlibTime += seconds(t1, t2);
    }
    state.counters["ratio"] = oursTime / zlibTime;
    // Rates count decoded bytes: 5 passes of 67,108,864 bytes in 0.5 s give about 671 MB/s.
    state.counters["ours_MBps"] = double(f.data.size()) * double(state.iterations()) / oursTime / 1e6;
    state.counters["zlib_MBps"] = double(f.data.size()) * double(state.iterations()) / zlibTime / 1e6;
}

// The archive reader's soundness test (no output) against zlib's uncompress.
void BM_ZlibTestVsUncompress(benchmark::State &state)
{
    const Fixture &f = fixture();
    // qCompress puts a four-byte length ahead of the zlib stream. Those bytes are zero here, and
    // the size is passed as an argument instead. The copy is made once, untimed.
    QByteArray form = QByteArray(4, '\0') + f.packed; // qCompress layout
    QByteArray theirs(f.data.size(), '\0');
    double oursTime = 0;
    double zlibTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = studio::zlibUncompress(form, f.data.size());
        auto t1 = std::chrono::steady_clock::now();
        uLongf len = uLongf(theirs.size());
        const int rc = uncompress(reinterpret_cast<Bytef *>(theirs.data()), &len,
                                  reinterpret_cast<const Bytef *>(f.packed.constData()), uLong(f.packed.size()));
        auto t2 = std::chrono::steady_clock::now();
        // The tested call gives just a yes or no here, so there are no bytes of its own to
        // compare.
        if (!ok || rc != Z_OK) {
            state.SkipWithError("decode failed");
            return;
        }
        oursTime += seconds(t0, t1);
        zlibTime += seconds(t1, t2);
    }
    state.counters["ratio"] = oursTime / zlibTime;
}

} // namespace

BENCHMARK(BM_InflateVsZlib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZlibTestVsUncompress)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
