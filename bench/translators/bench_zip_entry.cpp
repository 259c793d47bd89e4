// readZipEntry of a 2 MiB deflated entry against zlib's raw inflate plus
// crc32 of the same bytes; the counter `ratio` is our time over zlib's.
#include "translators/ZipEntry.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>

namespace {

// Builds a one-entry ZIP archive in memory and times readZipEntry on it against zlib working on
// the same compressed bytes. The Fixture makes the text, deflates it and wraps it in ZIP headers
// with the little-endian put helpers. The benchmark then decodes the entry both ways in each
// round, checks both results against the text and reports the ratio of the summed times.
void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    // The low half goes first, so 0x04034B50 is stored as the bytes 50 4B 03 04.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Project-like JSON text: repeated keys, numbers and a little noise.
QByteArray projectText(qsizetype size)
{
    // A fixed seed gives the same text, and so the same compressed size, on every run.
    QRandomGenerator rng(20261219);
    static const char *parts[] = {"{\"opcode\":\"motor_setMotor\",", "\"next\":\"", "\"parent\":null,",  "\"x\":",
                                  "\"fields\":{\"MOTORPORT\":[\"",   "]},",         "\"topLevel\":true", "}\n"};
    QByteArray d;
    while (d.size() < size) {
        // The bound must equal the number of entries in parts. The pieces come in random order, so
        // the result resembles JSON but does not parse as such.
        d.append(parts[rng.bounded(8)]);
        d.append(QByteArray::number(rng.bounded(100000)));
    }
    // The last piece may run past the wanted size.
    d.truncate(size);
    return d;
}

struct Fixture
{
    QByteArray data;
    QByteArray raw;
    QByteArray archive;
    Fixture()
    {
        data = projectText(2 * 1024 * 1024);
        z_stream z{};
        // Negative window bits make zlib write raw deflate data without its own header and
        // checksum, the form a ZIP entry holds.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        // With room for the worst case, a single deflate call with Z_FINISH completes the stream;
        // the buffer is then cut to the bytes written.
        raw.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
        z.next_in = reinterpret_cast<Bytef *>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef *>(raw.data());
        z.avail_out = uInt(raw.size());
        deflate(&z, Z_FINISH);
        raw.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const QByteArray name = "project.json";
        // Writes either header, since the middle fields are shared: the central one has an extra
        // version field in front and more fields behind. With the 12-byte name they take 42 and 58
        // bytes.
        const auto header = [&](QByteArray &out, bool central) {
            put32(out, central ? 0x02014B50u : 0x04034B50u);
            if (central)
                put16(out, 20);
            put16(out, 20);
            put16(out, 0);
            put16(out, 8);
            put32(out, 0);
            put32(out, crc);
            put32(out, quint32(raw.size()));
            put32(out, quint32(data.size()));
            put16(out, quint32(name.size()));
            put16(out, 0);
            if (central) {
                put16(out, 0);
                put16(out, 0);
                put16(out, 0);
                put32(out, 0);
                // The offset of the local header, 0 because it opens the archive.
                put32(out, 0);
            }
            out.append(name);
        };
        header(archive, false);
        archive.append(raw);
        // Taken before the central header is appended, as the end record needs both its start and
        // its length.
        const qsizetype directory = archive.size();
        header(archive, true);
        const qsizetype directorySize = archive.size() - directory;
        put32(archive, 0x06054B50u);
        put16(archive, 0);
        put16(archive, 0);
        put16(archive, 1);
        put16(archive, 1);
        put32(archive, quint32(directorySize));
        put32(archive, quint32(directory));
        put16(archive, 0);
    }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_ZipEntryVsZlib(benchmark::State &state)
{
    static const Fixture f;
    // Exactly the size of the text, so inflate can reach Z_STREAM_END in one call.
    QByteArray theirs(f.data.size(), '\0');
    double oursTime = 0;
    double zlibTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const QByteArray ours = studio::readZipEntry(f.archive, "project.json");
        auto t1 = std::chrono::steady_clock::now();
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(f.raw.constData()));
        z.avail_in = uInt(f.raw.size());
        z.next_out = reinterpret_cast<Bytef *>(theirs.data());
        z.avail_out = uInt(theirs.size());
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // Part of zlib's time, so that its side covers the checksum as well as the decoding.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(theirs.constData()), uInt(theirs.size()));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(crc);
        // Compared after t2, so the check does not enter the ratio.
        if (ours != f.data || rc != Z_STREAM_END || theirs != f.data) {
            state.SkipWithError("decode mismatch");
            return;
        }
        oursTime += seconds(t0, t1);
        zlibTime += seconds(t1, t2);
    }
    state.counters["ratio"] = zlibTime > 0 ? oursTime / zlibTime : 0;
}

} // namespace

BENCHMARK(BM_ZipEntryVsZlib)->Unit(benchmark::kMillisecond)->Iterations(5);
