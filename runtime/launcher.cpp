// The program's entry: opens the back-end (the 2D command server, or the
// brick's devices) and runs the user's main, which the studio's wrapper
// compiled as ev3_user_main.

#include "ev3.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace pellamy::detail {
bool startBackend(std::string *error);

namespace {

// Everything here may run in a signal handler: write(2) and no allocation.
[[noreturn]] void reportAndExit(const char *message, long line)
{
    char text[256];
    std::size_t n = 0;
    auto put = [&](const char *part) {
        for (; *part && n < sizeof text - 1; ++part)
            text[n++] = *part;
    };
    put("Ошибка выполнения: ");
    put(message);
    if (line > 0) {
        char digits[24];
        int d = 0;
        for (unsigned long v = static_cast<unsigned long>(line); v && d < 23; v /= 10)
            digits[d++] = char('0' + v % 10);
        put(" (строка ");
        while (d > 0 && n < sizeof text - 1)
            text[n++] = digits[--d];
        put(")");
    }
    text[n++] = '\n';
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::write(2, text + done, n - done);
        if (w <= 0)
            break;
        done += std::size_t(w);
    }
    ::_exit(1);
}

// The interrupted code's stack pointer.
std::uintptr_t stackPointer(const void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__arm__)
    return std::uintptr_t(uc->uc_mcontext.arm_sp);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.sp);
#else
    (void)uc;
    return 0;
#endif
}

// A fault just below the stack pointer is the stack running out; any other
// fault keeps its default end.
void onSegmentationFault(int signal, siginfo_t *info, void *context)
{
    const std::uintptr_t address = std::uintptr_t(info->si_addr);
    const std::uintptr_t sp = stackPointer(context);
    const std::uintptr_t distance = address > sp ? address - sp : sp - address;
    if (sp && distance <= (std::uintptr_t(1) << 20))
        reportAndExit("Переполнение стека", programLine);
    std::signal(signal, SIG_DFL);
}

struct FaultStack
{
    void *memory = nullptr;
    ~FaultStack()
    {
        if (!memory)
            return;
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

} // namespace

[[noreturn]] void runtimeError(const char *message, int line)
{
    std::fflush(stdout);
    reportAndExit(message, line);
}

void prepareFaultStack()
{
    thread_local FaultStack stack;
    if (stack.memory)
        return;
    const std::size_t size = 64 * 1024;
    stack.memory = std::malloc(size);
    if (!stack.memory)
        return;
    stack_t s {};
    s.ss_sp = stack.memory;
    s.ss_size = size;
    ::sigaltstack(&s, nullptr);
}

} // namespace pellamy::detail

// The build's checks of the program's own code (gcc's integer-divide-by-zero
// and bounds instrumentation) end here, with the source line.
namespace {
struct SourceLocation
{
    const char *file;
    std::uint32_t line;
    std::uint32_t column;
};
struct CheckData
{
    SourceLocation location;
};
} // namespace

extern "C" {
void __ubsan_handle_divrem_overflow(CheckData *data, void *, void *)
{
    pellamy::detail::runtimeError("Деление на ноль", int(data->location.line));
}
void __ubsan_handle_divrem_overflow_abort(CheckData *data, void *, void *)
{
    pellamy::detail::runtimeError("Деление на ноль", int(data->location.line));
}
void __ubsan_handle_out_of_bounds(CheckData *data, void *)
{
    pellamy::detail::runtimeError("Индекс вне границ массива", int(data->location.line));
}
void __ubsan_handle_out_of_bounds_abort(CheckData *data, void *)
{
    pellamy::detail::runtimeError("Индекс вне границ массива", int(data->location.line));
}
}

// The program defines one of the two; the other stays a null weak reference.
int ev3_user_main() __attribute__((weak));
int ev3_user_main(int argc, char **argv) __attribute__((weak));

int main(int argc, char **argv)
{
    pellamy::detail::prepareFaultStack();
    struct sigaction fault {};
    fault.sa_sigaction = pellamy::detail::onSegmentationFault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGSEGV, &fault, nullptr);
    std::string error;
    if (!pellamy::detail::startBackend(&error)) {
        std::fprintf(stderr, "Kelvaris EV3: %s\n", error.c_str());
        return 2;
    }
    int (*const plain)() = ev3_user_main;
    int (*const withArguments)(int, char **) = ev3_user_main;
    const int status = withArguments ? withArguments(argc, argv) : plain ? plain() : 0;
    // Tasks may still run: leave without destroying what they use.
    std::fflush(nullptr);
    std::_Exit(status);
}
