// The 2D simulation back-end of the EV3 API: every command goes to the
// studio's command server through the robot client of sim-client/, which is
// compiled in here so that a program needs only runtime.cpp and launcher.cpp.

#include "sim-client/SimClient.cpp"

#include "ev3_api.inc"

#include <cstdio>
#include <mutex>

namespace pellamy::detail {

namespace {
std::mutex &linkMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

namespace {
// Started without the studio (no PELLAMY_PORT): the program runs, its
// commands answer that there is no simulation.
bool offline = false;
} // namespace

Answer command(const std::string &name, const std::vector<std::string> &arguments)
{
    std::lock_guard<std::mutex> lock(linkMutex());
    if (offline) {
        Answer none;
        none.error = "no simulation";
        return none;
    }
    const Reply reply = client().call(name, arguments);
    Answer answer;
    answer.ok = reply.ok;
    answer.value = reply.value;
    answer.error = reply.error;
    if (!reply.ok && !reply.error.empty())
        std::fprintf(stderr, "%s: %s\n", name.c_str(), reply.error.c_str());
    return answer;
}

void waitMilliseconds(double milliseconds)
{
    // Model time: poll the studio's clock in short slices so that other
    // tasks can use the link meanwhile.
    const double start = command("time", {}).number();
    while (true) {
        const Answer now = command("time", {});
        if (!now.ok) {
            // No model clock: wall time.
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
            return;
        }
        if (now.number() - start >= milliseconds)
            return;
        checkCancelledNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void printLine(const std::string &line)
{
    std::lock_guard<std::mutex> lock(linkMutex());
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool startBackend(std::string *error)
{
    std::lock_guard<std::mutex> lock(linkMutex());
    if (pellamy::environment("PORT").empty()) {
        offline = true;
        return true;
    }
    return client().connectFromEnvironment(error);
}

} // namespace pellamy::detail
