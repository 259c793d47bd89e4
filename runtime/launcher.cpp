// The program's entry: opens the back-end (the 2D command server, or the
// brick's devices) and runs the user's main, which the studio's wrapper
// compiled as ev3_user_main.

#include "ev3.h"
#if defined(__arm__)
#include "brick/line_table.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__arm__)
// The brick build's table of the user's lines; absent from other builds.
extern "C" const pellamy::detail::LineEntry pellamy_line_table[] __attribute__((weak));
extern "C" const unsigned pellamy_line_count __attribute__((weak));
#endif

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

// Reads memory that may not be mapped (the stack pointer itself may lie past
// the end of the stack) without faulting: through a pipe, where an unreadable
// source makes write(2) fail instead.
class SafeReader
{
public:
    SafeReader()
    {
        if (::pipe(m_ends) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~SafeReader()
    {
        if (m_ends[0] >= 0) {
            ::close(m_ends[0]);
            ::close(m_ends[1]);
        }
    }
    SafeReader(const SafeReader &) = delete;
    SafeReader &operator=(const SafeReader &) = delete;

    // At most a page at a time.
    bool read(std::uintptr_t address, void *out, std::size_t size)
    {
        if (m_ends[0] < 0 || size == 0 || size > 4096)
            return false;
        const ssize_t written = ::write(m_ends[1], reinterpret_cast<const void *>(address), size);
        if (written <= 0)
            return false;
        const ssize_t got = ::read(m_ends[0], out, std::size_t(written));
        return got == written && std::size_t(written) == size;
    }
    bool word(std::uintptr_t address, std::uintptr_t *out) { return read(address, out, sizeof *out); }

private:
    int m_ends[2] = {-1, -1};
};

#if defined(__x86_64__) || defined(__aarch64__)
// On the desktop a stack overflow is given the line of the program's
// innermost call under way: the program's code carries line tables, and
// addr2line (binutils, beside the compiler) reads them off the program's file.
// The brick has no addr2line: its build gives the program a table of its own.
#define PELLAMY_STACK_LINES 1

// The top of the calling thread's stack.
thread_local std::uintptr_t stackTop = 0;

void noteStackTop()
{
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
        return;
    void *base = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &base, &size) == 0)
        stackTop = std::uintptr_t(base) + size;
    ::pthread_attr_destroy(&attributes);
}

// The program file's executable segments, read at the start (the lookup
// takes a lock that a fault handler may not take).
struct CodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};
std::uintptr_t programBias = 0;
CodeRange programCode[4];
int programCodeCount = 0;

int notePhdr(struct dl_phdr_info *info, std::size_t, void *)
{
    // The first object is the program itself.
    programBias = std::uintptr_t(info->dlpi_addr);
    for (int i = 0; i < info->dlpi_phnum && programCodeCount < 4; ++i) {
        const auto &h = info->dlpi_phdr[i];
        if (h.p_type == PT_LOAD && (h.p_flags & PF_X))
            programCode[programCodeCount++] = {programBias + h.p_vaddr, programBias + h.p_vaddr + h.p_memsz};
    }
    return 1;
}

bool inProgramCode(std::uintptr_t address)
{
    for (int i = 0; i < programCodeCount; ++i)
        if (address >= programCode[i].begin && address < programCode[i].end)
            return true;
    return false;
}

constexpr int maxCandidates = 40;

struct Candidates
{
    std::uintptr_t offset[maxCandidates];
    int count = 0;
    // A return address names the instruction after the call: one byte back
    // is inside the call.
    void add(std::uintptr_t address, bool returnAddress)
    {
        if (count < maxCandidates && inProgramCode(address))
            offset[count++] = address - programBias - (returnAddress ? 1 : 0);
    }
};

bool startsWith(const char *text, const char *prefix)
{
    for (; *prefix; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

// A file of the program's own source: not one of the runtime's, not a header
// (the runtime's, the C++ library's and the program's own headers count as
// the code that called them).
bool programSourceFile(const char *begin, const char *end, const char *runtimeFolder, std::size_t runtimeLength)
{
    if (end - begin < 3 || (begin[0] == '?' && begin[1] == '?'))
        return false;
    if (runtimeLength && std::size_t(end - begin) > runtimeLength && std::memcmp(begin, runtimeFolder, runtimeLength) == 0)
        return false;
    const char *dot = end;
    while (dot > begin && dot[-1] != '.' && dot[-1] != '/')
        --dot;
    if (dot == begin || dot[-1] != '.')
        return false;
    // The translated languages' #line directives name their own sources.
    static const char *const sources[] = {"cpp", "cc", "cxx", "c++", "C", "c", "nxc", "py", "bas"};
    for (const char *ext : sources) {
        const std::size_t n = std::strlen(ext);
        if (std::size_t(end - dot) == n && std::memcmp(dot, ext, n) == 0)
            return true;
    }
    return false;
}

// Finds addr2line on PATH into path; false when there is none.
bool findAddr2line(char *path, std::size_t size)
{
    const char *folders = nullptr;
    for (char **e = environ; e && *e; ++e)
        if (startsWith(*e, "PATH="))
            folders = *e + 5;
    if (!folders)
        folders = "/usr/bin:/bin";
    while (*folders) {
        const char *colon = folders;
        while (*colon && *colon != ':')
            ++colon;
        const std::size_t n = std::size_t(colon - folders);
        if (n > 0 && n + 11 < size) {
            std::memcpy(path, folders, n);
            std::memcpy(path + n, "/addr2line", 11);
            if (::access(path, X_OK) == 0)
                return true;
        }
        folders = *colon ? colon + 1 : colon;
    }
    return false;
}

void putNumber(char *&out, char *end, unsigned long long value, int base)
{
    char digits[24];
    int d = 0;
    do {
        const int v = int(value % unsigned(base));
        digits[d++] = char(v < 10 ? '0' + v : 'a' + v - 10);
        value /= unsigned(base);
    } while (value && d < 24);
    while (d > 0 && out < end - 1)
        *out++ = digits[--d];
    *out = '\0';
}

long long monotonicMilliseconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The line of the first candidate that lies in the program's own source, or
// 0. Only what a signal handler may do: a raw fork (no fork handlers), exec,
// poll with a deadline of two seconds, kill and wait.
long sourceLine(const Candidates &candidates)
{
    if (candidates.count == 0)
        return 0;
    char tool[512];
    if (!findAddr2line(tool, sizeof tool))
        return 0;
    char program[40];
    char *p = program;
    std::memcpy(p, "/proc/", 6);
    p += 6;
    putNumber(p, program + sizeof program - 5, (unsigned long long)::getpid(), 10);
    std::memcpy(p, "/exe", 5);
    char numbers[maxCandidates][20];
    char *arguments[maxCandidates + 5];
    int a = 0;
    arguments[a++] = const_cast<char *>("addr2line");
    arguments[a++] = const_cast<char *>("-e");
    arguments[a++] = program;
    for (int i = 0; i < candidates.count; ++i) {
        char *n = numbers[i];
        *n++ = '0';
        *n++ = 'x';
        putNumber(n, numbers[i] + sizeof numbers[i], candidates.offset[i], 16);
        arguments[a++] = numbers[i];
    }
    arguments[a] = nullptr;
    char *noEnvironment[] = {const_cast<char *>("LC_ALL=C"), nullptr};

    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 0;
#if defined(SYS_fork)
    const long child = ::syscall(SYS_fork);
#else
    const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
#endif
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        const int none = ::open("/dev/null", O_RDWR);
        if (none >= 0) {
            ::dup2(none, 0);
            ::dup2(none, 2);
        }
        ::close(pipeEnds[0]);
        ::execve(tool, arguments, noEnvironment);
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return 0;
    }
    char text[12 * 1024];
    std::size_t used = 0;
    const long long deadline = monotonicMilliseconds() + 2000;
    while (used < sizeof text) {
        const long long left = deadline - monotonicMilliseconds();
        if (left <= 0)
            break;
        pollfd ready {pipeEnds[0], POLLIN, 0};
        const int r = ::poll(&ready, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const ssize_t got = ::read(pipeEnds[0], text + used, sizeof text - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += std::size_t(got);
    }
    ::close(pipeEnds[0]);
    ::kill(pid_t(child), SIGKILL);
    while (::waitpid(pid_t(child), nullptr, 0) < 0 && errno == EINTR) {
    }

    // One "file:line" or "file:line (discriminator n)" per address, in order.
    const char *runtimeFile = __FILE__;
    std::size_t runtimeLength = std::strlen(runtimeFile);
    while (runtimeLength > 0 && runtimeFile[runtimeLength - 1] != '/')
        --runtimeLength;
    const char *line = text;
    const char *const end = text + used;
    while (line < end) {
        const char *stop = line;
        while (stop < end && *stop != '\n')
            ++stop;
        if (stop == end)
            break; // cut short
        const char *colon = stop;
        while (colon > line && *colon != ':')
            --colon;
        if (colon > line && programSourceFile(line, colon, runtimeFile, runtimeLength)) {
            long number = 0;
            for (const char *d = colon + 1; d < stop && *d >= '0' && *d <= '9' && number < 100000000; ++d)
                number = number * 10 + (*d - '0');
            if (number > 0)
                return number;
        }
        line = stop + 1;
    }
    return 0;
}

// The innermost call under way in the interrupted code, then the calls that
// led to it, along the frame pointers (the program's code is built without
// optimisation, so it keeps them). Only the thread's stack is read, and only
// through the reader.
long stackOverflowLine(const void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
    const std::uintptr_t sp = stackPointer(context);
    const std::uintptr_t top = stackTop;
    if (!sp || !top || top <= sp)
        return 0;
    SafeReader reader;
    Candidates candidates;
    std::uintptr_t value = 0;
#if defined(__x86_64__)
    const std::uintptr_t pc = std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    std::uintptr_t frame = std::uintptr_t(uc->uc_mcontext.gregs[REG_RBP]);
    unsigned char code[4] = {};
    if (inProgramCode(pc) && reader.read(pc, code, sizeof code)) {
        const unsigned char *op = code[0] >= 0x40 && code[0] <= 0x4F ? code + 1 : code;
        if (op[0] == 0xE8 || (op[0] == 0xFF && ((op[1] >> 3) & 7) == 2)) {
            // The call itself ran out of room.
            candidates.add(pc, false);
        } else if (code[0] == 0x55 || (code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA)) {
            // A function's entry: the frame is not made yet, the return
            // address on top of the stack names the call.
            if (reader.word(sp, &value))
                candidates.add(value, true);
        }
    }
#else
    const std::uintptr_t pc = std::uintptr_t(uc->uc_mcontext.pc);
    std::uintptr_t frame = std::uintptr_t(uc->uc_mcontext.regs[29]);
#endif
    if (!inProgramCode(pc)) {
        // Out of room inside a library, whose code need not keep frame
        // pointers: the words on the stack that point into the program's code
        // are the return addresses of the calls that led there.
        constexpr std::uintptr_t page = 4096;
        std::uintptr_t at = sp & ~std::uintptr_t(sizeof(std::uintptr_t) - 1);
        for (int pages = 0; at < top && pages < 64 && candidates.count < maxCandidates / 2; ++pages) {
            const std::uintptr_t end = std::min(top, (at & ~(page - 1)) + page);
            std::uintptr_t words[page / sizeof(std::uintptr_t)];
            if (reader.read(at, words, end - at))
                for (std::size_t i = 0; i < (end - at) / sizeof(std::uintptr_t); ++i)
                    candidates.add(words[i], true);
            at = end;
        }
    }
    for (int depth = 0; depth < maxCandidates; ++depth) {
        std::uintptr_t record[2];
        if (frame < sp || frame > top - sizeof record || frame % sizeof(std::uintptr_t) != 0
            || !reader.read(frame, record, sizeof record))
            break;
        candidates.add(record[1], true);
        if (record[0] <= frame)
            break;
        frame = record[0];
    }
    // Faulted inside a statement of a function that made no call.
    candidates.add(pc, false);
    return sourceLine(candidates);
}
// The line of the program's innermost call on the calling thread's stack:
// every word of it that points into the program's code, from here up (the
// frames between may be a library's, without frame pointers).
long lineOnStack()
{
    const std::uintptr_t sp = std::uintptr_t(__builtin_frame_address(0));
    const std::uintptr_t top = stackTop;
    if (!sp || !top || top <= sp)
        return 0;
    SafeReader reader;
    Candidates candidates;
    constexpr std::uintptr_t page = 4096;
    std::uintptr_t at = sp & ~std::uintptr_t(sizeof(std::uintptr_t) - 1);
    for (int pages = 0; at < top && pages < 64 && candidates.count < maxCandidates; ++pages) {
        const std::uintptr_t end = std::min(top, (at & ~(page - 1)) + page);
        std::uintptr_t words[page / sizeof(std::uintptr_t)];
        if (reader.read(at, words, end - at))
            for (std::size_t i = 0; i < (end - at) / sizeof(std::uintptr_t); ++i)
                candidates.add(words[i], true);
        at = end;
    }
    return sourceLine(candidates);
}
#elif defined(__arm__)
// On the brick a stack overflow is given its line from the table that the
// build wrote into the program (brick/line_table.h).
#define PELLAMY_TABLE_LINES 1

long userLine(std::uintptr_t address)
{
    if (!&pellamy_line_count)
        return 0;
    return lineAt(pellamy_line_table, pellamy_line_count, address);
}

// The line of the call before return address value, when there is one in
// the user's code: the instruction before it must be a call.
long callLine(SafeReader &reader, std::uintptr_t value)
{
    if (value & 1) {
        // Thumb: a 32-bit BL or BLX, or a 16-bit BLX of a register.
        const std::uintptr_t at = value & ~std::uintptr_t(1);
        const long line = userLine(at - 1);
        std::uint16_t code[2] = {};
        if (line <= 0 || !reader.read(at - 4, code, sizeof code))
            return 0;
        const bool call = ((code[0] & 0xF800) == 0xF000 && (code[1] & 0xC000) == 0xC000) || (code[1] & 0xFF87) == 0x4780;
        return call ? line : 0;
    }
    if (value % 4 != 0)
        return 0;
    const long line = userLine(value - 1);
    std::uint32_t code = 0;
    if (line <= 0 || !reader.read(value - 4, &code, sizeof code))
        return 0;
    const bool bl = (code & 0x0F000000) == 0x0B000000 && (code >> 28) != 0xF;
    const bool blxImmediate = (code & 0xFE000000) == 0xFA000000;
    const bool blxRegister = (code & 0x0FFFFFF0) == 0x012FFF30;
    return bl || blxImmediate || blxRegister ? line : 0;
}

// Whether the instruction at pc saves the link register on the stack: a
// function's entry, whose return address is still in lr.
bool savesLinkRegister(SafeReader &reader, std::uintptr_t pc, bool thumb)
{
    if (thumb) {
        std::uint16_t code[2] = {};
        if (!reader.read(pc, code, sizeof code))
            return false;
        return (code[0] & 0xFF00) == 0xB500 || (code[0] == 0xE92D && (code[1] & 0x4000));
    }
    std::uint32_t code = 0;
    if (!reader.read(pc, &code, sizeof code))
        return false;
    return ((code & 0x0FFF0000) == 0x092D0000 && (code & 0x4000)) || (code & 0x0FFFFFFF) == 0x052DE004;
}

// The line of the innermost call under way in the user's code: at a
// function's entry the call in lr; otherwise the first return address on the
// stack above the stack pointer (the program and its libraries keep no frame
// pointers, but every function that calls saves its return address there);
// failing those, the statement that faulted.
long stackOverflowLine(const void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
    const std::uintptr_t sp = stackPointer(context);
    const std::uintptr_t pc = std::uintptr_t(uc->uc_mcontext.arm_pc);
    const std::uintptr_t lr = std::uintptr_t(uc->uc_mcontext.arm_lr);
    const bool thumb = (uc->uc_mcontext.arm_cpsr & 0x20) != 0;
    if (!sp || !&pellamy_line_count || pellamy_line_count == 0)
        return 0;
    SafeReader reader;
    if (savesLinkRegister(reader, pc, thumb)) {
        if (const long line = callLine(reader, lr))
            return line;
    }
    constexpr std::uintptr_t page = 4096;
    std::uintptr_t at = sp & ~std::uintptr_t(3);
    for (int pages = 0; pages < 64; ++pages) {
        const std::uintptr_t end = (at & ~(page - 1)) + page;
        std::uint32_t words[page / 4];
        if (reader.read(at, words, end - at))
            for (std::size_t i = 0; i < (end - at) / 4; ++i)
                if (const long line = callLine(reader, words[i]))
                    return line;
        at = end;
    }
    return userLine(pc);
}
#endif

// A fault just below the stack pointer is the stack running out; any other
// fault keeps its default end.
void onSegmentationFault(int signal, siginfo_t *info, void *context)
{
    const std::uintptr_t address = std::uintptr_t(info->si_addr);
    const std::uintptr_t sp = stackPointer(context);
    const std::uintptr_t distance = address > sp ? address - sp : sp - address;
    if (sp && distance <= (std::uintptr_t(1) << 20)) {
        long line = programLine;
#if defined(PELLAMY_STACK_LINES) || defined(PELLAMY_TABLE_LINES)
        if (line <= 0)
            line = stackOverflowLine(context);
#endif
        reportAndExit("Переполнение стека", line);
    }
    std::signal(signal, SIG_DFL);
}

// abort() (and a failed assert) ends as a run-time error at the line of the
// program's call under way.
void onAbort(int, siginfo_t *, void *context)
{
    long line = programLine;
#if defined(PELLAMY_STACK_LINES) || defined(PELLAMY_TABLE_LINES)
    if (line <= 0)
        line = stackOverflowLine(context);
#else
    (void)context;
#endif
    reportAndExit("Аварийное завершение программы (abort)", line);
}

// What an exception that leaves the program's code is called in the error.
const char *exceptionMessage()
{
    const std::exception_ptr thrown = std::current_exception();
    if (!thrown)
        return "Необработанное исключение";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::out_of_range &) {
        return "Индекс вне границ массива";
    } catch (const std::invalid_argument &) {
        return "Недопустимый аргумент (std::invalid_argument)";
    } catch (const std::length_error &) {
        return "Слишком большой размер (std::length_error)";
    } catch (const std::bad_alloc &) {
        return "Не хватает памяти";
    } catch (...) {
    }
    return "Необработанное исключение";
}

// An exception that no handler takes ends the program where it was thrown
// (the stack is not unwound): the line is the program's call under way.
[[noreturn]] void onTerminate()
{
    const char *message = exceptionMessage();
    long line = programLine;
#if defined(PELLAMY_STACK_LINES)
    if (line <= 0)
        line = lineOnStack();
#elif defined(PELLAMY_TABLE_LINES)
    if (line <= 0) {
        ucontext_t here;
        if (::getcontext(&here) == 0)
            line = stackOverflowLine(&here);
    }
#endif
    std::fflush(stdout);
    reportAndExit(message, line);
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

[[noreturn]] void runtimeErrorAtCall(const char *message)
{
    long line = programLine;
#if defined(PELLAMY_STACK_LINES) || defined(PELLAMY_TABLE_LINES)
    if (line <= 0) {
        ucontext_t here;
        if (::getcontext(&here) == 0)
            line = stackOverflowLine(&here);
    }
#endif
    runtimeError(message, int(line));
}

void prepareFaultStack()
{
    thread_local FaultStack stack;
    if (stack.memory)
        return;
#ifdef PELLAMY_STACK_LINES
    noteStackTop();
#endif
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

// The build's checks of the program's own code (gcc's integer-divide-by-zero,
// signed-integer-overflow under -fwrapv, where it checks only a division's
// INT_MIN / -1, float-cast-overflow and bounds instrumentation) end here,
// with the source line.
namespace {
struct SourceLocation
{
    const char *file;
    std::uint32_t line;
    std::uint32_t column;
};
struct TypeDescriptor
{
    std::uint16_t kind; // 0: integer
    std::uint16_t info; // for an integer: signedness in bit 0, log2 of the width above
    char name[1];
};
struct CheckData
{
    SourceLocation location;
};
struct OverflowData
{
    SourceLocation location;
    const TypeDescriptor *type;
};

// Whether an operand the check passes (inline when it fits a pointer, else
// by address) is zero.
bool isZero(const TypeDescriptor *type, void *value)
{
    if (!type || type->kind != 0)
        return false;
    const unsigned width = 1u << (type->info >> 1);
    if (width <= sizeof(void *) * 8) {
        std::uintptr_t v = std::uintptr_t(value);
        if (width < sizeof(void *) * 8)
            v &= (std::uintptr_t(1) << width) - 1;
        return v == 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(value);
    for (unsigned i = 0; i < width / 8; ++i)
        if (bytes[i])
            return false;
    return true;
}

[[noreturn]] void divisionFailed(OverflowData *data, void *divisor)
{
    pellamy::detail::runtimeError(isZero(data->type, divisor) ? "Деление на ноль" : "Целочисленное переполнение при делении",
                                  int(data->location.line));
}
} // namespace

extern "C" {
void __ubsan_handle_divrem_overflow(OverflowData *data, void *, void *divisor)
{
    divisionFailed(data, divisor);
}
void __ubsan_handle_divrem_overflow_abort(OverflowData *data, void *, void *divisor)
{
    divisionFailed(data, divisor);
}
// Compilers that check +, - and * even under -fwrapv: the wrapped result
// stands, as the program's arithmetic wraps.
void __ubsan_handle_add_overflow(OverflowData *, void *, void *) {}
void __ubsan_handle_sub_overflow(OverflowData *, void *, void *) {}
void __ubsan_handle_mul_overflow(OverflowData *, void *, void *) {}
void __ubsan_handle_negate_overflow(OverflowData *, void *) {}
// A float converted to an integer type that cannot hold its whole part (or NaN).
void __ubsan_handle_float_cast_overflow(CheckData *data, void *)
{
    pellamy::detail::runtimeError("Преобразование в целое вне диапазона", int(data->location.line));
}
void __ubsan_handle_float_cast_overflow_abort(CheckData *data, void *)
{
    pellamy::detail::runtimeError("Преобразование в целое вне диапазона", int(data->location.line));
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
#ifdef PELLAMY_STACK_LINES
    dl_iterate_phdr(pellamy::detail::notePhdr, nullptr);
#endif
    struct sigaction fault {};
    fault.sa_sigaction = pellamy::detail::onSegmentationFault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGSEGV, &fault, nullptr);
    struct sigaction aborted {};
    aborted.sa_sigaction = pellamy::detail::onAbort;
    aborted.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&aborted.sa_mask);
    sigaction(SIGABRT, &aborted, nullptr);
    std::set_terminate(pellamy::detail::onTerminate);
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
