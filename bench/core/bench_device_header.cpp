// findCppDeviceHeader against one plain pass of the same pattern over the text,
// on a 2 MiB source whose device line comes after 10,000 decoys in comments.
#include "core/DeviceConfiguration.h"

#include <QRegularExpressionMatchIterator>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Spreads the decoys evenly through filler code and puts the one real device line last, so a
// search from the top has to get past every decoy first.
QString makeSource(qsizetype bytes, int decoys)
{
    const QString decoy = QStringLiteral("/*\n// Kelvaris devices: {\"controller\":\"EV3\",\"leftPort\":\"B\"}\n*/\n");
    const QString code = QStringLiteral("    motor(\"B\", 50); // drive \"forward\" 'x'\n");
    QString text;
    // The loop can overshoot `bytes` by less than one decoy (63 characters) and the final line
    // adds 41, so 200 spare characters avoid a reallocation.
    text.reserve(bytes + 200);
    int placed = 0;
    while (text.size() < bytes) {
        // A decoy is due once the text has reached its share of the length. For 2 MiB and 10,000
        // decoys that is every 209.7 characters: one at 0, the next after four code lines, at 235.
        // The products exceed 32 bits, hence qint64.
        if (placed < decoys && text.size() * qint64(decoys) >= qint64(placed) * bytes) {
            text += decoy;
            ++placed;
        } else {
            text += code;
        }
    }
    text += QStringLiteral("// Kelvaris devices: {\"controller\":\"T2\"}\n");
    return text;
}

// Mean time of one call; `repeats` must be above zero because it is the divisor.
double secondsPer(const std::function<void()> &work, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// The iterator searches as it advances, so it has to be run to the end for the whole text to be
// scanned.
int plainPass(const QString &text)
{
    int n = 0;
    QRegularExpressionMatchIterator it = studio::deviceCommentPattern().globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

void BM_FindCppDeviceHeader(benchmark::State &state)
{
    const QString text = makeSource(2 * 1024 * 1024, 10000);
    // Half the length with half the decoys keeps their density equal, so only the size differs
    // between the two texts.
    const QString half = makeSource(1024 * 1024, 5000);
    for (auto _ : state) {
        const QRegularExpressionMatch match = studio::findCppDeviceHeader(text);
        if (!match.hasMatch())
            state.SkipWithError("device line not found");
        benchmark::DoNotOptimize(match);
    }
    const double ours = secondsPer([&] { benchmark::DoNotOptimize(studio::findCppDeviceHeader(text)); }, 5);
    const double peer = secondsPer([&] { benchmark::DoNotOptimize(plainPass(text)); }, 5);
    const double ourHalf = secondsPer([&] { benchmark::DoNotOptimize(studio::findCppDeviceHeader(half)); }, 5);
    state.counters["ratio"] = ours / peer;
    // About 2 means the cost grows linearly with the text; about 4 would mean quadratic growth.
    state.counters["size_ratio_2M_1M"] = ours / ourHalf;
}
BENCHMARK(BM_FindCppDeviceHeader)->Unit(benchmark::kMillisecond);

// Reuses the C++ text: block comments become triple-quoted strings around the decoys, and the last
// line becomes a # comment.
void BM_FindPythonDeviceHeader(benchmark::State &state)
{
    QString text = makeSource(2 * 1024 * 1024, 10000);
    text.replace(QStringLiteral("// Kelvaris"), QStringLiteral("# Kelvaris"));
    text.replace(QStringLiteral("/*\n"), QStringLiteral("\"\"\"\n"));
    text.replace(QStringLiteral("*/\n"), QStringLiteral("\"\"\"\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(studio::findPythonDeviceHeader(text));
    const double ours = secondsPer([&] { benchmark::DoNotOptimize(studio::findPythonDeviceHeader(text)); }, 5);
    const double peer = secondsPer([&] { benchmark::DoNotOptimize(plainPass(text)); }, 5);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_FindPythonDeviceHeader)->Unit(benchmark::kMillisecond);

} // namespace
