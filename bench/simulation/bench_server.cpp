// Round trips through the command server against a minimal line-echo server
// on the same loopback (the floor, one thread like the server's GUI thread),
// with 1 and 8 clients, one request in flight each. The server's world runs a
// speed-8 clock meanwhile.
//
// Counters: ratio = server round trips per second / echo round trips per
// second; x_realtime = model seconds per wall second of the world's clock.
// BM_CommandLine: the server thread's own work for one line, without its
// sockets: parse, run the command on an eight-robot world, write the reply
// (a still world: the sonar's trace is kept between its steps).

#include "TestServices.h"
#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"

#include "world/World.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace studio;

namespace {

// State shared between the server thread, which writes it, and the benchmark threads, which read
// it. A nonzero port means that the server is ready.
struct ServerSide
{
    std::atomic<int> port{0};
    // A plain string without a lock: it is written once before port is stored and may be read only
    // after port was seen nonzero.
    std::string token;
    // Copy of the world's clock, so that client threads need not touch the world itself.
    std::atomic<double> modelTime{0};
    QThread thread;
};

// Starts the server on first use and returns the same one afterwards. Initialization of a local
// static is thread-safe, so eight benchmark threads arriving together still get one server. The
// object is not deleted, since its thread runs until the process ends.
ServerSide &serverSide()
{
    static ServerSide *side = [] {
        auto *s = new ServerSide;
        // Connected without a context object, so the lambda runs in the new thread. The world,
        // server and timer are therefore created there and served by that thread's event loop.
        QObject::connect(&s->thread, &QThread::started, [s] {
            auto *world = new World(testServices());
            QJsonArray robots;
            for (int i = 0; i < 8; ++i)
                robots.append(World::defaultEv3Robot(i));
            world->loadScene(
                QJsonObject{{"width", 3000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", robots}});
            world->reset();
            auto *server = new SimulationServer(world);
            server->start();
            // The main window's clock at speed 8: 1 ms ticks, 8x the elapsed time, at most 0.02 s.
            auto *clock = new QTimer;
            clock->setTimerType(Qt::PreciseTimer);
            auto *elapsed = new QElapsedTimer;
            elapsed->start();
            QObject::connect(clock, &QTimer::timeout, [world, elapsed, s] {
                // A 1 ms tick advances the model by 8 ms. The cap takes hold from 2.5 ms of wall
                // time; with longer gaps the model falls behind speed 8, which shows in
                // x_realtime.
                const double dt = std::min(0.02, elapsed->nsecsElapsed() / 1e9 * 8);
                elapsed->restart();
                world->advance(dt);
                s->modelTime.store(world->simulationTime);
            });
            clock->start(1);
            // The token has to be in place before the port is stored, because the port releases
            // the waiting thread.
            s->token = server->token().toStdString();
            s->port.store(server->port());
        });
        s->thread.start();
        // Blocks the first caller until the server thread has published its port.
        while (s->port.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return s;
    }();
    return *side;
}

// The floor: one thread serving every connection with poll(), like the
// server's single GUI thread, sending every line straight back.
int echoPort()
{
    // Created once and shared by all client threads; the detached thread owns the listener from
    // then on.
    static int port = [] {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one at bind(); getsockname() then reads it
        // back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener, 16);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        std::thread([listener] {
            // Entry 0 is the listener. The buffers start with an unused entry 0, so that fds[i]
            // and buffers[i] belong to the same connection.
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            std::vector<std::string> buffers(1);
            for (;;) {
                if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                    return;
                // Clients are served before a new one is accepted: growing the vectors inside this
                // loop would invalidate the reference to the buffer.
                for (size_t i = 1; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char chunk[4096];
                    const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                    if (n <= 0) {
                        ::close(fds[i].fd);
                        // poll() skips negative descriptors and clears their revents, so a closed
                        // slot stays quiet. Keeping the slot leaves the indexes of both vectors in
                        // step.
                        fds[i].fd = -1;
                        continue;
                    }
                    std::string &buffer = buffers[i];
                    buffer.append(chunk, size_t(n));
                    // Echoes everything up to the last newline in one send and keeps the rest: of
                    // "a\nb\nc" it returns "a\nb\n" and holds "c" until more arrives.
                    const size_t end = buffer.rfind('\n');
                    if (end != std::string::npos) {
                        ::send(fds[i].fd, buffer.data(), end + 1, MSG_NOSIGNAL);
                        buffer.erase(0, end + 1);
                    }
                }
                if (fds[0].revents & POLLIN) {
                    const int fd = ::accept(listener, nullptr, nullptr);
                    if (fd >= 0) {
                        // Turns off Nagle's algorithm, which could hold back small replies and
                        // distort the floor; LineClient does the same on its end.
                        int one = 1;
                        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        fds.push_back({fd, POLLIN, 0});
                        buffers.emplace_back();
                    }
                }
            }
        }).detach();
        return int(ntohs(a.sin_port));
    }();
    return port;
}

// Blocking line client that owns its socket. It is meant for one request at a time, from one
// thread.
class LineClient
{
public:
    explicit LineClient(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineClient() { ::close(fd); }

    // The line must bring its own newline, since both servers work by lines. The reply comes back
    // without it, and bytes after it stay in the buffer for the next call. A closed or failed
    // connection gives an empty string.
    std::string roundTrip(const std::string &line)
    {
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        for (;;) {
            const size_t lf = buffer.find('\n');
            if (lf != std::string::npos) {
                std::string reply = buffer.substr(0, lf);
                buffer.erase(0, lf + 1);
                return reply;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            buffer.append(chunk, size_t(n));
        }
    }

private:
    int fd = -1;
    std::string buffer;
};

// Runs in each benchmark thread with its own pair of connections. It greets the server, tries the
// command once, then times server and echo in turn.
void roundTrips(benchmark::State &state, const std::string &command)
{
    ServerSide &side = serverSide();
    LineClient server(side.port.load());
    LineClient echo(echoPort());
    // The last field is the thread index, so eight threads send eight different greetings, 0 to 7.
    const std::string greeting = "HELLO\t" + side.token + "\t" + std::to_string(state.thread_index()) + "\n";
    if (server.roundTrip(greeting) != "OK") {
        state.SkipWithError("greeting refused");
        return;
    }
    // A prefix test on the first reply, made before the timing so that a refused command is not
    // measured as a fast one.
    if (server.roundTrip(command).rfind("OK\t", 0) != 0) {
        state.SkipWithError("command refused");
        return;
    }
    using clock = std::chrono::steady_clock;
    clock::duration serverTime{}, echoTime{};
    const double model0 = side.modelTime.load();
    const auto wall0 = clock::now();
    for (auto _ : state) {
        // Both round trips happen in the same iteration, so the two sums cover the same stretch of
        // machine load.
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(server.roundTrip(command));
        const auto t1 = clock::now();
        benchmark::DoNotOptimize(echo.roundTrip(command));
        const auto t2 = clock::now();
        serverTime += t1 - t0;
        echoTime += t2 - t1;
    }
    const double wall = std::chrono::duration<double>(clock::now() - wall0).count();
    const double s = std::chrono::duration<double>(serverTime).count();
    const double e = std::chrono::duration<double>(echoTime).count();
    // Both sums cover the same number of trips, so e / s equals the ratio of the rates: 20 us for
    // the echo and 40 us for the server give 0.5. kAvgThreads averages over the threads; plain
    // counters would be added up.
    state.counters["ratio"] = benchmark::Counter(s > 0 ? e / s : 0, benchmark::Counter::kAvgThreads);
    state.counters["server_rps"] =
        benchmark::Counter(s > 0 ? state.iterations() / s : 0, benchmark::Counter::kAvgThreads);
    state.counters["echo_rps"] =
        benchmark::Counter(e > 0 ? state.iterations() / e : 0, benchmark::Counter::kAvgThreads);
    // Model time gained over wall time in the same span; near 8 when the server's clock keeps up
    // with its load.
    state.counters["x_realtime"] =
        benchmark::Counter(wall > 0 ? (side.modelTime.load() - model0) / wall : 0, benchmark::Counter::kAvgThreads);
}

void BM_MotorBusy(benchmark::State &state)
{
    roundTrips(state, "motor_busy\tA\n");
}
void BM_SonarValues(benchmark::State &state)
{
    roundTrips(state, "sensor_values\t2\n");
}

// The line has no newline here, as it goes straight to the parser. World and commands are local to
// this thread, so the running server is not involved.
void BM_CommandLine(benchmark::State &state, const char *line)
{
    World world(testServices());
    QJsonArray robots;
    for (int i = 0; i < 8; ++i)
        robots.append(World::defaultEv3Robot(i));
    world.loadScene(QJsonObject{{"width", 3000}, {"height", 2000}, {"items", QJsonArray()}, {"robots", robots}});
    world.reset();
    RobotCommands commands(world);
    // The scratch and the reply buffer live outside the loop, so their memory can be reused from
    // line to line.
    lineprotocol::CommandScratch scratch;
    QString error;
    QByteArray replies;
    const QByteArrayView text(line);
    int robot = 0;
    for (auto _ : state) {
        lineprotocol::parseCommand(text, scratch);
        const QVariant result = commands.callCommand(robot, scratch.command.name, scratch.command.arguments, &error);
        // resize(0) empties the reply but keeps its memory, where clear() would give it up.
        replies.resize(0);
        lineprotocol::appendReply(replies, result, error);
        benchmark::DoNotOptimize(replies.constData());
        // Goes round the robots 0 to 7; the mask works because eight is a power of two.
        robot = (robot + 1) & 7;
    }
    // Checks the reply of the last iteration, which is still in the buffer.
    if (!replies.startsWith("OK\t"))
        state.SkipWithError("command refused");
}

} // namespace

BENCHMARK_CAPTURE(BM_CommandLine, motor_busy, "motor_busy\tA");
BENCHMARK_CAPTURE(BM_CommandLine, sensor_values, "sensor_values\t2");
// The clients mostly wait for other threads, so the run is measured in wall time rather than in
// their own CPU time.
BENCHMARK(BM_MotorBusy)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SonarValues)->Threads(1)->Threads(8)->UseRealTime()->MinTime(2.0);

int main(int argc, char **argv)
{
    // the view benchmarks paint widgets: a GUI application without a display
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // the server thread and the echo threads run until the end, so no normal
    // exit; _Exit skips stdio's flush, which a pipe or file still buffers
    std::fflush(nullptr);
    std::_Exit(0);
}
