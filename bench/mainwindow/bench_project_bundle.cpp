// writeProjectBundleFile against tar -czf of the same tree: a project of
// 100 MiB in 4,000 files (program-like text, so both compress).
#include "mainwindow/ProjectBundleWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Compares the bundle writer with the tar command on one generated source tree. project() builds
// the tree and the writer's inputs on its first call, before any timing, and keeps them in a
// static, so the temporary folder lives until the process exits and is then removed. Each
// iteration writes the bundle and then the tar archive into that folder, beside the source tree
// and not inside it, so neither output becomes input. The two times are summed apart and divided
// at the end.
struct Project
{
    QTemporaryDir dir;
    studio::BundleInputs inputs;
};

Project &project()
{
    static Project p = [] {
        Project made;
        const QString folder = made.dir.filePath("proj");
        const QList<QByteArray> words{"motor", "sensor", "Wait(",   "SetMotorPower", "int ", "return",
                                      "{",     "}",      ";\n",     "color",         "if (", "while (",
                                      "0",     "100",    "// turn", "speed"};
        // A fixed seed gives the same tree on each run, which keeps ratios comparable.
        QRandomGenerator random(7);
        constexpr int files = 4000;
        // Integer division: 104,857,600 / 4000 gives 26,214 bytes a file.
        constexpr qint64 each = 100LL * 1024 * 1024 / files;
        for (int i = 0; i < files; ++i) {
            QByteArray text;
            // The last word can pass the limit by at most 13 bytes, so the spare 32 avoid a
            // reallocation before the cut.
            text.reserve(each + 32);
            while (text.size() < each) {
                text += words.at(int(random.bounded(quint32(words.size()))));
                text += ' ';
            }
            text.truncate(each);
            // A hundred files share a folder: file 250 lands in part2.
            const QString path = QStringLiteral("%1/data/part%2/file%3.txt").arg(folder).arg(i / 100).arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        made.inputs.projectFolder = folder;
        made.inputs.record = QJsonObject{{"format", "pellamy-project"}, {"version", 2}};
        return made;
    }();
    return p;
}

double seconds(const std::chrono::steady_clock::time_point &start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_writeBundleVsTar(benchmark::State &state)
{
    Project &p = project();
    double ours = 0;
    double tar = 0;
    for (auto _ : state) {
        const QString bundle = p.dir.filePath("out.kelvaris");
        // Old output is deleted before the clock starts, so neither side is charged for it.
        QFile::remove(bundle);
        auto start = std::chrono::steady_clock::now();
        QString error;
        if (!studio::writeProjectBundleFile(bundle, p.inputs, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        ours += seconds(start);
        const QString archive = p.dir.filePath("out.tar.gz");
        QFile::remove(archive);
        start = std::chrono::steady_clock::now();
        // execute() waits for tar to finish, so its time includes starting the process; -C makes
        // the stored names relative to the project folder.
        QProcess::execute("tar", {"-czf", archive, "-C", p.inputs.projectFolder, "."});
        tar += seconds(start);
    }
    state.counters["ratio"] = ours / tar;
    state.counters["bundle_s"] = ours / double(state.iterations());
    state.counters["tar_s"] = tar / double(state.iterations());
}
BENCHMARK(BM_writeBundleVsTar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
