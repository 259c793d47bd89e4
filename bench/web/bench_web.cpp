// (a) The desktop host's line reading against plain JSON parsing of the same
// lines: 256 MiB of lines from 1 KiB to 64 MiB, fed in 64 KiB reads as a
// pipe delivers them. ratio = framing and parsing ÷ QJsonDocument::fromJson
// alone (target ≤ 1.3), in thread CPU time.
// (b) A 16 MiB message from the studio to a page and back through the web
// view ÷ (the studio's own serialising and parsing of it + the page's
// JSON.stringify and JSON.parse), in wall time (target ≤ 3). The page runs in
// a real view: without a display the program runs itself under xvfb-run.
#include "web/BlocksWebView.h"
#include "web/DesktopHostLines.h"

#include "../../tests/web/WebDisplay.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QTimer>
#include <QUrl>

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
            objects +=
                reader.take(QByteArray::fromRawData(bytes.constData() + at, qMin<qsizetype>(65536, bytes.size() - at)))
                    .size();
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

// About 16 MiB of a program-like document: records of numbers and texts.
QJsonObject sixteenMiB()
{
    QJsonArray items;
    qsizetype size = 0;
    for (int i = 0; size < 16777216; ++i) {
        const QJsonObject item{{"id", i},
                               {"x", i * 0.5},
                               {"name", QStringLiteral("блок %1").arg(i)},
                               {"text", QString(200, QLatin1Char('t'))},
                               {"on", i % 2 == 0}};
        items.append(item);
        size += 260;
    }
    return QJsonObject{{"type", "echo"}, {"items", items}};
}

void BM_PageRoundTrip(benchmark::State &state)
{
    studio::BlocksWebView view(nullptr, 67108864);
    QList<QJsonObject> received;
    QEventLoop loop;
    QObject::connect(&view, &studio::BlocksWebView::messageReceived, &loop, [&](const QJsonObject &m) {
        received.append(m);
        loop.quit();
    });
    const auto waitFor = [&](const char *type) {
        for (;;) {
            for (qsizetype i = 0; i < received.size(); ++i)
                if (received.at(i).value(QLatin1String("type")).toString() == QLatin1String(type))
                    return received.takeAt(i);
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    view.load(QUrl::fromLocalFile(QStringLiteral(KV_SOURCE_DIR "/bench/web/roundtrip.html")));
    waitFor("ready");
    const QJsonObject message = sixteenMiB();
    double ours = 0, studioJson = 0, pageJson = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.sendMessage(message);
        const QJsonObject echo = waitFor("echo");
        ours += double(timer.nsecsElapsed());
        const QJsonObject timing = waitFor("timing");
        pageJson +=
            (timing.value(QLatin1String("stringify")).toDouble() + timing.value(QLatin1String("parse")).toDouble())
            * 1e6;
        benchmark::DoNotOptimize(echo.size());

        timer.restart();
        const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        const QJsonObject back = QJsonDocument::fromJson(text).object();
        studioJson += double(timer.nsecsElapsed());
        benchmark::DoNotOptimize(back.size());
    }
    state.counters["ratio"] = ours / (studioJson + pageJson);
    state.counters["MiB"] = double(QJsonDocument(message).toJson(QJsonDocument::Compact).size()) / 1048576.0;
}
BENCHMARK(BM_PageRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The page's view needs an X server and shared OpenGL contexts.
    webtest::runUnderDisplay(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
