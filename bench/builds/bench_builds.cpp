// The unchanged desktop rebuild (build to finished(true) with the cached
// message) against SHA-256 of every file such a build hashes: the depfile
// dependencies of its jobs, the program and the toolchain files.
// Counter "ratio": our time / the hashing time, target <= 3.

#include "builds/BuildManager.h"
#include "sources/VexDeviceSection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using studio::BuildManager;

namespace {

// Turns the signal-driven build into a blocking call: it returns the flag carried by finished and,
// when log is given, appends each piece of output to it. It can be called repeatedly on one
// manager.
bool buildOnce(BuildManager &manager, const QString &source, const QString &folder, QString *log = nullptr)
{
    bool success = false;
    QEventLoop loop;
    // Connected before build() starts, so a finish signalled from inside that call still sets
    // success. The loop is the context object of the connection, so the lambda, which holds
    // references to locals, is disconnected when the function returns although the manager lives
    // on.
    QObject::connect(&manager, &BuildManager::finished, &loop, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    QMetaObject::Connection out;
    if (log)
        out = QObject::connect(&manager, &BuildManager::output, &loop, [log](const QString &t) { *log += t; });
    manager.build(source, folder, BuildManager::Desktop);
    // A build that ended inside build() has already emitted its signal. Entering the loop then
    // would wait for a quit that never comes.
    if (manager.isBusy())
        loop.exec();
    return success;
}

// Needs a folder that has already been built, because the list comes from the record kept there:
// compiledInputs, then each source, then the keys of its dependencies. The set keeps a header
// shared by two sources from being hashed twice. With no readable record the JSON lookups yield
// empty objects and the result is the program alone.
QStringList dependencyFiles(const QString &folder)
{
    QSet<QString> files;
    QFile record(QDir(folder).filePath("studio-desktop-program.json"));
    record.open(QIODevice::ReadOnly);
    const QJsonObject inputs = QJsonDocument::fromJson(record.readAll()).object().value("compiledInputs").toObject();
    for (const QString &source : inputs.keys())
        for (const QString &dep : inputs.value(source).toObject().value("dependencies").toObject().keys())
            files.insert(dep);
    files.insert(QDir(folder).filePath("program"));
    return files.values();
}

QStringList hashedFiles(const QString &folder, const QString &compiler)
{
    QStringList list = dependencyFiles(folder);
    QSet<QString> files(list.begin(), list.end());
    files.insert(compiler);
    // The compiler itself is asked where its passes, libraries and start files lie, so the list
    // follows the installed toolchain instead of fixed paths.
    for (const char *q :
         {"-print-prog-name=cc1plus", "-print-prog-name=as", "-print-prog-name=ld", "-print-file-name=libstdc++.a",
          "-print-file-name=libgcc.a", "-print-file-name=libgcc_eh.a", "-print-file-name=libc.a",
          "-print-file-name=libpthread.a", "-print-file-name=libstdc++.so", "-print-file-name=libc.so",
          "-print-file-name=libm.so", "-print-file-name=crtbegin.o", "-print-file-name=crtend.o"}) {
        QProcess p;
        p.start(compiler, {QLatin1String(q)});
        p.waitForFinished();
        QString path = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        // GCC prints the bare name back when it has no path of its own for it, for example "as"
        // for the assembler. That name is then looked up in PATH, and whatever still leads to no
        // regular file is left out below.
        if (!path.contains('/'))
            path = QStandardPaths::findExecutable(path);
        if (QFileInfo(path).isFile())
            files.insert(QFileInfo(path).absoluteFilePath());
    }
    return files.values();
}

void hashAll(const QStringList &files)
{
    for (const QString &path : files) {
        QFile f(path);
        // A file that cannot be opened adds no hashing time, yet it stays in the "files" counter,
        // which is the length of the list.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QCryptographicHash h(QCryptographicHash::Sha256);
        // Reads the device to its end, so the measured time covers file reading as well as
        // SHA-256.
        h.addData(&f);
        benchmark::DoNotOptimize(h.result());
    }
}

void UnchangedDesktopRebuild(benchmark::State &state)
{
    QTemporaryDir home;
    // The cache and settings locations are redirected before the manager exists, so the benchmark
    // starts from an empty cache and leaves the user's settings alone. setPath only affects
    // QSettings objects created after it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(".cache")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(".config"));
    QSettings().setValue("runtime/path", QStringLiteral(KV_SOURCE_DIR "/runtime"));
    const QString source = home.filePath("robot.cpp");
    {
        // The inner scope closes the file, which flushes the program to disk before the build
        // reads it.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(
            "int main()\n{\n    SetMotorSpeed(B, C, 50);\n    Wait(1000);\n    StopAllMotors();\n    return 0;\n}\n");
    }
    const QString folder = home.filePath("build");
    BuildManager manager;
    // This untimed build does the compiling and leaves the record and program that the timed
    // rebuilds and the file lists depend on.
    if (!buildOnce(manager, source, folder)) {
        state.SkipWithError("the first build failed");
        return;
    }
    const QStringList files = hashedFiles(folder, BuildManager::desktopCompiler());
    const QStringList dependencies = dependencyFiles(folder);
    qint64 ours = 0;
    qint64 peer = 0;
    qint64 dependencyPeer = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        QString log;
        clock.start();
        const bool ok = buildOnce(manager, source, folder, &log);
        ours += clock.nsecsElapsed();
        // Success alone is not enough, since a full recompilation also succeeds. The text must
        // match the manager's message exactly, or the run is reported as an error.
        if (!ok || !log.contains(QStringLiteral("Программа не изменилась"))) {
            state.SkipWithError("the rebuild was not the cached one");
            return;
        }
        clock.restart();
        hashAll(files);
        peer += clock.nsecsElapsed();
        clock.restart();
        hashAll(dependencies);
        dependencyPeer += clock.nsecsElapsed();
    }
    // Both totals cover the same iterations, so they divide directly: 30 ms of rebuilding against
    // 10 ms of hashing gives 3, just at the target. The lower bound of 1 ns prevents division by
    // zero.
    state.counters["ratio"] = double(ours) / double(std::max<qint64>(peer, 1));
    // The same without the toolchain files, which the studio remembers per run.
    state.counters["ratio_dependencies"] = double(ours) / double(std::max<qint64>(dependencyPeer, 1));
    state.counters["files"] = double(files.size());
    state.counters["ours_ms"] = double(ours) / 1e6 / double(state.iterations());
    state.counters["hash_ms"] = double(peer) / 1e6 / double(state.iterations());
}

BENCHMARK(UnchangedDesktopRebuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The VEX device section written into a 5000-line C++ source against one
// pass of the brain pattern over the same text. Counter "ratio", target <= 30.
void VexDeviceSectionOn5000Lines(benchmark::State &state)
{
    QString source = QStringLiteral("#include \"vex.h\"\n\nint main() {\n");
    // The opening text holds 3 line breaks, so the loop adds 4995 statements before the count
    // reaches 4998. A single arg() call fills both %1 places with the same number, 0 to 99.
    for (int i = 0; source.count(QLatin1Char('\n')) < 4998; ++i)
        source += QStringLiteral("    LeftMotor.spin(vex::forward, %1, vex::percent); // step %1\n").arg(i % 100);
    source += QStringLiteral("}\n");
    const QJsonObject robot{
        {QStringLiteral("platform"), QStringLiteral("vex")},
        {QStringLiteral("controller"), QStringLiteral("IQ2")},
        {QStringLiteral("motorTypes"), QJsonObject{{"A", "large"}, {"B", "large"}, {"F", "large"}, {"G", "large"}}},
        {QStringLiteral("motorNames"),
         QJsonObject{{"A", "LeftMotor"}, {"B", "LeftRear"}, {"F", "RightMotor"}, {"G", "RightRear"}}},
        {QStringLiteral("vexLeftPorts"), QJsonArray{1, 2}},
        {QStringLiteral("vexRightPorts"), QJsonArray{6, 7}},
        {QStringLiteral("sensors"), QJsonArray{QJsonObject{{"port", 9}, {"type", "laser"}}}},
    };
    const QString catalog = QStringLiteral(KV_SOURCE_DIR "/resources/blocks/vex-catalog.js");
    // The generated source contains no such declaration, so the search finds nothing and has to go
    // through the whole text. Adding one near the top would shorten the pass and raise the ratio.
    const QRegularExpression brain(
        QStringLiteral("(?m)^[ \\t]*(?:(?:static|inline|extern)[ \\t]+)*(?:vex::)?brain[ \\t]+Brain[ \\t]*[;{=(]"));
    brain.optimize(); // the pass is timed, not the pattern's compilation
    qint64 ours = 0;
    qint64 peer = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const studio::VexSectionResult written = studio::writeVexDeviceSection(source, robot, false, catalog);
        ours += clock.nsecsElapsed();
        // The result must be longer than the input, so a call that returns early or adds nothing
        // is not counted as a fast one.
        if (!written.error.isEmpty() || written.text.size() <= source.size()) {
            state.SkipWithError("the section was not written");
            return;
        }
        clock.restart();
        const bool found = brain.match(source).hasMatch();
        peer += clock.nsecsElapsed();
        benchmark::DoNotOptimize(found);
    }
    state.counters["ratio"] = double(ours) / double(std::max<qint64>(peer, 1));
    state.counters["ours_ms"] = double(ours) / 1e6 / double(state.iterations());
    state.counters["regex_ms"] = double(peer) / 1e6 / double(state.iterations());
}

BENCHMARK(VexDeviceSectionOn5000Lines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The application object comes first because the event loops and processes in the benchmarks rely
// on it. The organization and application names must be set before the benchmarks run, as the
// default QSettings constructor uses them to choose its file.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vantreel");
    QCoreApplication::setApplicationName("KelvarisBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
