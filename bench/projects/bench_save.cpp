// BM_saveProject: the example project's files written through the studio's
// file writer (writeFileInside: folders walked without links, temporary
// file, checked writes, fsync, rename) against the same bytes by a plain
// open/write/fsync/rename loop, in turns in the same run.
// ratio = our time ÷ the plain loop's.
#include "projects/ProjectFiles.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Times two ways of replacing a set of files durably, using the example project as content. The
// files are read into memory once, so reading them is not measured. Each iteration writes the
// whole set through writeFileInside() and then through plainWrite(), into separate folders, so a
// slow spell of the disk tends to touch both sums. The first iteration creates the files and later
// ones replace them. A failed write on either side ends the benchmark.
struct ExampleFiles
{
    QList<std::pair<QString, QByteArray>> files;
    ExampleFiles()
    {
        const QDir source(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project"));
        for (const QString &name : source.entryList(QDir::Files, QDir::Name)) {
            QFile file(source.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files.append({name, file.readAll()});
        }
    }
};

// Writes beside the target and renames over it, so a reader sees the old or the new content, never
// half of it. Empty content skips the loop and gives an empty file.
bool plainWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked: after 6 of 10, the next call starts at offset 6
        // with 4 left.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    // The data is forced to disk before the rename makes it visible under the final name.
    const bool ok = ::fsync(fd) == 0;
    // close() stands first so the descriptor is released even when fsync failed; the rename
    // happens after both succeeded.
    return ::close(fd) == 0 && ok && ::rename(temporary.constData(), target.constData()) == 0;
}

void BM_saveProject(benchmark::State &state)
{
    const ExampleFiles example;
    // Placed under the current directory because a system temporary folder may live in memory,
    // where fsync costs almost nothing.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-save-XXXXXX"));
    const QString ours = dir.filePath(QStringLiteral("ours/project"));
    const QString plain = dir.filePath(QStringLiteral("plain/project"));
    QDir().mkpath(ours);
    QDir().mkpath(plain);
    double oursTime = 0;
    double plainTime = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const auto &[name, content] : example.files) {
            QString error;
            if (!studio::writeFileInside(ours, QDir(ours).filePath(name), content, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
        oursTime += double(timer.nsecsElapsed());
        timer.restart();
        for (const auto &[name, content] : example.files) {
            if (!plainWrite(QDir(plain).filePath(name), content)) {
                state.SkipWithError("plain write failed");
                return;
            }
        }
        plainTime += double(timer.nsecsElapsed());
        // Counts one copy of the set per iteration, outside both timings.
        for (const auto &file : example.files)
            bytes += file.second.size();
    }
    state.counters["ratio"] = oursTime / plainTime;
    // Nanoseconds to milliseconds per iteration: 400e6 ns over 200 iterations is 2 ms.
    state.counters["ours_ms"] = oursTime / 1e6 / double(state.iterations());
    state.counters["plain_ms"] = plainTime / 1e6 / double(state.iterations());
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_saveProject)->Unit(benchmark::kMillisecond)->Iterations(200);
