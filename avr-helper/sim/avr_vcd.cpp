/*
 * Moves signal changes between simulator IRQs and VCD text through one 256-slot ring of log
 * entries. When recording, notify queues each change with its cycle, flushTimer regularly drains
 * the ring into a temporary file, and stopping renames that file onto the trace. When playing
 * back, the header supplies the signals and the first time stamp, then inputTimer refills the ring
 * from the file and raises the IRQs due at each time. Both directions share the log, period and
 * start fields but in different units: period is a flush interval in cycles when recording and the
 * latest time stamp in microseconds when playing back.
 */
#include "sim/avr_vcd.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio::arduino {

namespace {

// The mask makes the difference right after the write index wraps: with log_w 3 and log_r 250 it
// gives -247 & 0xFF = 9. A ring holding 256 entries would look empty, so 255 counts as full and
// one slot stays free.
int queued(const avr_vcd_t *v)
{
    return (v->log_w - v->log_r) & 0xFF;
}

// The trace's bytes go to a file descriptor through write(2), so a failed
// write is seen where it happens.
ssize_t writeToFd(void *cookie, const char *data, size_t size)
{
    // The cookie is the descriptor number itself cast to a pointer, so there is nothing to
    // allocate or free for it.
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    // write may accept only part of the data, so the loop goes on from the first unwritten byte,
    // and a call interrupted by a signal is simply repeated.
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done ? ssize_t(done) : -1;
        done += size_t(n);
    }
    return ssize_t(done);
}

// A new temporary file beside the trace, open for writing.
bool openOutput(avr_vcd_t *vcd)
{
    // Static, so two traces opened by the same process never try the same suffix, short of the
    // counter wrapping.
    static unsigned counter = 0;
    // The 48 extra bytes cover ".tmp-", a process id of up to 20 characters, a dash, a 10-digit
    // counter and the terminator, 37 in all.
    const size_t size = strlen(vcd->filename) + 48;
    vcd->output_temp = static_cast<char *>(malloc(size));
    if (!vcd->output_temp)
        return false;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        snprintf(vcd->output_temp, size, "%s.tmp-%ld-%u", vcd->filename, long(getpid()), ++counter);
        // O_EXCL refuses a name that already exists, which leaves that file alone and moves on to
        // the next counter value; any other error would repeat, so it ends the loop.
        fd = open(vcd->output_temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0) {
        vcd->output_fd = fd;
        // The stream gets no close function, so fclose leaves the descriptor open. commitOutput
        // depends on this to sync it after the stream is gone.
        vcd->output = fopencookie(reinterpret_cast<void *>(intptr_t(fd)), "w",
                                  cookie_io_functions_t{nullptr, writeToFd, nullptr, nullptr});
    }
    if (!vcd->output) {
        fprintf(stderr, "%s: %s\n", vcd->filename, strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(vcd->output_temp);
        }
        vcd->output_fd = -1;
        free(vcd->output_temp);
        vcd->output_temp = nullptr;
        return false;
    }
    return true;
}

// Flushes, syncs and closes the temporary file and renames it onto the
// trace; on any failure the temporary file is removed.
bool commitOutput(avr_vcd_t *vcd)
{
    int error = 0;
    // ferror also catches a write that failed during an earlier flush, even if this last fflush
    // succeeds.
    if (fflush(vcd->output) != 0 || ferror(vcd->output))
        error = errno ? errno : EIO;
    fclose(vcd->output);
    vcd->output = nullptr;
    // The data must reach the disk before the rename; otherwise a crash could leave the trace's
    // name on a file with missing contents.
    if (!error && fsync(vcd->output_fd) != 0)
        error = errno;
    // Closes the descriptor whatever happened before, but keeps the first error, since that is the
    // one worth reporting.
    if (close(vcd->output_fd) != 0 && !error)
        error = errno;
    vcd->output_fd = -1;
    if (!error && rename(vcd->output_temp, vcd->filename) != 0)
        error = errno;
    if (!error) {
        // The folder's entry too, so the renamed trace survives a crash.
        std::string folder(vcd->filename);
        const size_t slash = folder.rfind('/');
        // "a.vcd" gives ".", "/a.vcd" gives "/" and "out/a.vcd" gives "out".
        folder = slash == std::string::npos ? std::string(".")
                 : slash == 0               ? std::string("/")
                                            : folder.substr(0, slash);
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The trace is already in place by now, so trouble here is printed but does not make the
        // commit fail. EINVAL is tolerated because some file systems cannot sync a directory.
        if (dir < 0 || (fsync(dir) != 0 && errno != EINVAL))
            fprintf(stderr, "%s: %s\n", folder.c_str(), strerror(errno));
        if (dir >= 0)
            close(dir);
    }
    if (error) {
        fprintf(stderr, "%s: %s\n", vcd->filename, strerror(error));
        unlink(vcd->output_temp);
    }
    free(vcd->output_temp);
    vcd->output_temp = nullptr;
    return !error;
}

// Runs for each change raised on a recorded signal and only queues it; the text is produced later
// by avr_vcd_flush_log.
void notify(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *vcd = static_cast<avr_vcd_t *>(param);
    if (!vcd->output) {
        AVR_LOG(vcd->avr, LOG_WARNING, "%s: no output\n", "_avr_vcd_notify");
        return;
    }
    if (queued(vcd) == 255) {
        AVR_LOG(vcd->avr, LOG_WARNING, "%s FIFO Overload, flushing!\n", "_avr_vcd_notify");
        // Flushing becomes more frequent after an overload: 1000 cycles drop to 750, effective
        // when flushTimer next computes its time. Below 4 the quarter is 0, so the period never
        // shrinks to nothing.
        vcd->period -= vcd->period / 4;
        avr_vcd_flush_log(vcd);
    }
    avr_vcd_log_t &e = vcd->log[vcd->log_w & 0xFF];
    e.when = vcd->avr->cycle;
    // The IRQ number is the index given to avr_init_irq in avr_vcd_add_signal, so it selects the
    // entry in signal[] directly.
    e.sigindex = irq->irq;
    e.floating = (irq->flags & IRQ_FLOAT) ? 1 : 0;
    e.value = value;
    vcd->log_w = uint16_t((vcd->log_w + 1) & 0xFF);
}

// One-bit signals print as "1!", wider ones as binary with the highest bit first: size 4 and value
// 5 give "b0101 !". A floating signal has x in every bit, whatever its value.
void writeValue(avr_vcd_t *vcd, const avr_vcd_signal_t &s, const avr_vcd_log_t &e)
{
    if (s.size == 1) {
        fprintf(vcd->output, "%c%c\n", e.floating ? 'x' : (e.value ? '1' : '0'), s.alias);
    } else if (s.size > 1) {
        fputc('b', vcd->output);
        for (int i = s.size - 1; i >= 0; --i)
            fputc(e.floating ? 'x' : ((e.value >> i) & 1 ? '1' : '0'), vcd->output);
        fprintf(vcd->output, " %c\n", s.alias);
    } else {
        fprintf(vcd->output, "%c\n", s.alias);
    }
}

avr_cycle_count_t flushTimer(avr_t *, avr_cycle_count_t when, void *param)
{
    auto *vcd = static_cast<avr_vcd_t *>(param);
    avr_vcd_flush_log(vcd);
    // Reads period after the flush, so a value shortened by notify is picked up here.
    return when + vcd->period;
}

avr_cycle_count_t inputTimer(avr_t *avr, avr_cycle_count_t when, void *param);

bool readInputLines(avr_vcd_t *vcd, int want);

// Queues the value changes of one line, stamped with the current input time. The line is cut into
// words in place, so the caller's buffer is altered.
void parseValueLine(avr_vcd_t *vcd, char *line)
{
    vcd->input_line = argv_parse(vcd->input_line, line);
    argv_p *a = vcd->input_line;
    for (int i = 0; i < a->argc; ++i) {
        char *t = a->argv[i];
        if (i == 0 && t[0] == '#') {
            vcd->start = vcd->period;
            // From here on, changes carry this time until the next stamp. With a timescale of 10
            // us, "#50" sets period to 500 microseconds.
            vcd->period = strtoull(t + 1, nullptr, 10) * vcd->vcd_to_us;
            continue;
        }
        // Keywords such as $dumpvars and $end carry no value; the changes between them are queued
        // like any others.
        if (t[0] == '$')
            continue;
        char *p = t;
        if (*p == 'b')
            ++p;
        uint32_t value = 0;
        bool floating = false;
        // Builds the value from the highest bit down, so "b0101" gives 5. An x adds a 0 bit and
        // marks the whole signal as floating, because an entry has one flag for all its bits.
        while (*p == '0' || *p == '1' || *p == 'x') {
            if (*p == 'x')
                floating = true;
            value = (value << 1) | (*p == '1');
            ++p;
        }
        char id = *p;
        // A scalar has its alias attached, as in "1!", while a vector has it as the next word, as
        // in "b0101 !". In the second case the index moves past the alias so it is not parsed as a
        // value.
        if (!id) {
            if (i + 1 < a->argc && strlen(a->argv[i + 1]) == 1)
                id = a->argv[++i][0];
            else
                id = '?';
        }
        int sig = -1;
        for (int s = 0; s < vcd->signal_count; ++s)
            if (vcd->signal[s].alias == id)
                sig = s;
        if (sig < 0) {
            AVR_LOG(vcd->avr, LOG_WARNING, "Signal name '%c' value %x not found\n", id, value);
            continue;
        }
        // A single line can hold more changes than there are free slots; the surplus is dropped so
        // that unread entries are not overwritten.
        if (queued(vcd) == 255)
            continue;
        avr_vcd_log_t &e = vcd->log[vcd->log_w & 0xFF];
        // Microseconds of file time, unlike the cycle counts that notify stores in the same field.
        e.when = vcd->period;
        e.sigindex = uint64_t(sig);
        e.floating = floating;
        e.value = value;
        vcd->log_w = uint16_t((vcd->log_w + 1) & 0xFF);
    }
}

// Reads whole lines until at least want entries are queued, so it may overshoot by the rest of a
// line. False means the file ended first, though entries may still be waiting in the ring.
bool readInputLines(avr_vcd_t *vcd, int want)
{
    char line[1024];
    while (queued(vcd) < want) {
        if (!fgets(line, sizeof(line), vcd->input))
            return false;
        parseValueLine(vcd, line);
    }
    return true;
}

// Raises everything due at one time stamp, then returns the cycle of the next one, or 0 to stop.
avr_cycle_count_t inputTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *vcd = static_cast<avr_vcd_t *>(param);
    // Tops the ring up to 128 entries once it falls below 16 per signal: with 2 signals, reading
    // starts below 32.
    if (queued(vcd) < 16 * vcd->signal_count)
        readInputLines(vcd, 128);
    if (!queued(vcd)) {
        AVR_LOG(avr, LOG_WARNING, "%s DONE but why are we here?\n", "_avr_vcd_input_timer");
        return 0;
    }
    const uint64_t now = vcd->log[vcd->log_r].when;
    // Changes with the same stamp are raised in file order within one call, so they all land on
    // the same simulated cycle.
    while (queued(vcd) && vcd->log[vcd->log_r].when == now) {
        const avr_vcd_log_t &e = vcd->log[vcd->log_r];
        avr_raise_irq_float(&vcd->signal[e.sigindex].irq, uint32_t(e.value), e.floating);
        vcd->log_r = uint16_t((vcd->log_r + 1) & 0xFF);
    }
    // The delay to the next stamp needs its entry in the ring, so the refill comes before the
    // lookup. If nothing is queued even then, the file is used up and the simulation ends.
    if (queued(vcd) < 16 * vcd->signal_count)
        readInputLines(vcd, 128);
    if (!queued(vcd)) {
        AVR_LOG(avr, LOG_TRACE, "%s: finished reading %s\n", "_avr_vcd_input_timer", vcd->filename);
        avr->state = cpu_Done;
        return 0;
    }
    const uint64_t next = vcd->log[vcd->log_r].when;
    // Turns the gap in microseconds into cycles: 50 us at 16 MHz is 800 cycles.
    return when + uint64_t(avr->frequency_hz) * uint32_t(next - now) / 1000000;
}

// Sets the input's tick length from a timescale of n units; false when it is
// not a whole number of microseconds.
bool setTimescale(avr_vcd_t *vcd, uint64_t n, const char *unit)
{
    if (!strcmp(unit, "us"))
        vcd->vcd_to_us = n;
    else if (!strcmp(unit, "ms"))
        vcd->vcd_to_us = n * 1000;
    else if (!strcmp(unit, "s"))
        vcd->vcd_to_us = n * 1000000;
    else if (!strcmp(unit, "ns")) {
        // Times are kept in whole microseconds, so 5000 ns becomes 5 while 10 ns is refused.
        if (n % 1000) {
            fprintf(stderr, "Cannot convert timescale from ns to us without loss of precision\n");
            return false;
        }
        vcd->vcd_to_us = n / 1000;
    } else
        vcd->vcd_to_us = 1;
    return true;
}

// The words of a header line inside or opening a $timescale section, which may
// span lines (inTimescale carries over).
bool readTimescaleWords(avr_vcd_t *vcd, argv_p *a, bool *inTimescale)
{
    for (int i = 0; i < a->argc; ++i) {
        if (!strcmp(a->argv[i], "$timescale")) {
            *inTimescale = true;
            continue;
        }
        if (!*inTimescale)
            continue;
        if (!strcmp(a->argv[i], "$end")) {
            *inTimescale = false;
            continue;
        }
        char *unit = nullptr;
        const uint64_t n = strtoull(a->argv[i], &unit, 10);
        // "10us" leaves "us" behind the number, but "10 us" leaves nothing, and the unit is then
        // the next word.
        if (unit && !*unit && i + 1 < a->argc)
            unit = a->argv[++i];
        if (!unit)
            continue;
        if (!setTimescale(vcd, n, unit))
            return false;
        *inTimescale = false;
    }
    return true;
}

// Expects "$var wire 8 # name $end": word 2 is the width, the first character of word 3 the alias
// and word 4 the name, cut to 31 characters. Declarations beyond the 64 slots are ignored.
void readVarLine(avr_vcd_t *vcd, argv_p *a)
{
    if (strcmp(a->argv[0], "$var") || a->argc < 5 || vcd->signal_count >= 64)
        return;
    avr_vcd_signal_t &s = vcd->signal[vcd->signal_count];
    s.size = atoi(a->argv[2]);
    s.alias = a->argv[3][0];
    strncpy(s.name, a->argv[4], sizeof(s.name) - 1);
    vcd->signal_count++;
}

// Reads the declarations up to the first time stamp, whose values are queued
// and whose time arms the input timer.
bool readInputHeader(avr_t *avr, avr_vcd_t *vcd)
{
    char line[1024];
    bool inTimescale = false;
    while (fgets(line, sizeof(line), vcd->input)) {
        char copy[1024];
        // argv_parse writes terminators into its buffer, so it gets a copy and parseValueLine can
        // still split the intact line.
        strcpy(copy, line);
        vcd->input_line = argv_parse(vcd->input_line, copy);
        argv_p *a = vcd->input_line;
        if (!a->argc)
            continue;
        if (a->argv[0][0] == '#') {
            // This call reuses the same word list, so the words in a must not be read afterwards;
            // the loop ends here.
            parseValueLine(vcd, line);
            // The first stamp counts as a delay from the present moment: 100 us in the file means
            // the first changes come 100 us from now.
            avr_cycle_timer_register_usec(avr, uint32_t(vcd->period), inputTimer, vcd);
            break;
        }
        if (!readTimescaleWords(vcd, a, &inTimescale))
            return false;
        readVarLine(vcd, a);
    }
    return true;
}

// Signals named "abcd_N" drive IRQ N of the peripheral whose ioctl is "abcd".
void connectInputSignals(avr_t *avr, avr_vcd_t *vcd)
{
    for (int i = 0; i < vcd->signal_count; ++i) {
        avr_vcd_signal_t &s = vcd->signal[i];
        AVR_LOG(avr, LOG_TRACE, "%s %2d '%c' %s : size %d\n", "avr_vcd_init_input", i, s.alias, s.name, s.size);
        const char *names[1] = {s.name};
        avr_init_irq(&avr->irq_pool, &s.irq, uint32_t(i), 1, names);
        s.irq.flags = IRQ_FRESH;
        // Names too short to hold a four-letter code are left unconnected without a warning.
        if (strlen(s.name) <= 3)
            continue;
        const char *us = strchr(s.name, '_');
        // The underscore has to be the fifth character: "iogB_3" splits into the code "iogB" and
        // IRQ 3.
        if (!us || us - s.name != 4) {
            AVR_LOG(avr, LOG_WARNING, "%s is an invalid IRQ format\n", s.name);
            continue;
        }
        const uint32_t ctl = AVR_IOCTL_DEF(s.name[0], s.name[1], s.name[2], s.name[3]);
        avr_irq_t *dst = avr_io_getirq(avr, ctl, atoi(us + 1));
        if (dst)
            avr_connect_irq(&s.irq, dst);
        else
            AVR_LOG(avr, LOG_WARNING, "%s IRQ was not found\n", s.name);
    }
}

} // namespace

// Splits a line into words and returns the list, allocating it when given null. The words point
// into line, so they last only as long as that buffer, and the list can be passed back in for the
// next line to reuse its array.
argv_p *argv_parse(argv_p *list, char *line)
{
    if (!list)
        list = static_cast<argv_p *>(calloc(1, sizeof(argv_p)));
    list->argc = 0;
    // trim control characters and blanks at both ends
    while (*line && uint8_t(*line) <= ' ')
        ++line;
    // Only blanks and tabs separate words below, so without this trim the newline left by fgets
    // would stick to the last word.
    size_t n = strlen(line);
    while (n && uint8_t(line[n - 1]) <= ' ')
        line[--n] = 0;
    char *save = nullptr;
    for (char *t = strtok_r(line, " \t", &save); t; t = strtok_r(nullptr, " \t", &save)) {
        // Grows one slot early to keep room for the closing null: with size 8, the array is
        // enlarged before the eighth word is stored.
        if (list->argc + 1 >= list->size) {
            list->size += 8;
            list->argv = static_cast<char **>(realloc(list->argv, sizeof(char *) * size_t(list->size)));
        }
        list->argv[list->argc++] = t;
    }
    // Reached only when the line has no words and the list has no array yet, as the loop otherwise
    // leaves a free slot.
    if (list->argc >= list->size) {
        list->size += 8;
        list->argv = static_cast<char **>(realloc(list->argv, sizeof(char *) * size_t(list->size)));
    }
    list->argv[list->argc] = nullptr;
    return list;
}

// Overwrites the whole struct without releasing what it held, so a trace that was already used has
// to go through avr_vcd_close first.
int avr_vcd_init(avr_t *avr, const char *filename, avr_vcd_t *vcd, uint32_t flushPeriodUs)
{
    *vcd = avr_vcd_t();
    vcd->avr = avr;
    vcd->filename = strdup(filename);
    // Converts to cycles: 1000 us at 16 MHz is 16000. A result of 0 is raised to 1 so that
    // flushTimer always moves forward.
    vcd->period = uint64_t(flushPeriodUs) * avr->frequency_hz / 1000000;
    if (!vcd->period)
        vcd->period = 1;
    avr->vcd = vcd;
    return 0;
}

// Signals have to be added before avr_vcd_start, which writes the declarations from this table. A
// null source leaves the new IRQ unconnected.
int avr_vcd_add_signal(avr_vcd_t *vcd, avr_irq_t *source, int width, const char *name)
{
    // The limit also keeps each index within the 64 bits of written_mask.
    if (vcd->signal_count >= 64) {
        AVR_LOG(vcd->avr, LOG_ERROR, " %s: unable add signal '%s'\n", "avr_vcd_add_signal", name);
        return -1;
    }
    const int index = vcd->signal_count++;
    avr_vcd_signal_t &s = vcd->signal[index];
    // Index 0 becomes '!' and index 63 becomes '`', so every alias is one printable character.
    s.alias = char('!' + index);
    s.size = width;
    strncpy(s.name, name, sizeof(s.name) - 1);
    char buf[64];
    if (width < 2)
        snprintf(buf, sizeof(buf), ">vcd.%s", name);
    else
        snprintf(buf, sizeof(buf), "%d>vcd.%s", width, name);
    const char *names[1] = {buf};
    avr_init_irq(&vcd->avr->irq_pool, &s.irq, uint32_t(index), 1, names);
    avr_irq_register_notify(&s.irq, notify, vcd);
    if (source)
        avr_connect_irq(source, &s.irq);
    return 0;
}

int avr_vcd_start(avr_vcd_t *vcd)
{
    // Times in the trace count from this cycle, so the recording begins at 0 even if the
    // simulation has been running for a while.
    vcd->start = vcd->avr->cycle;
    vcd->log_r = vcd->log_w = 0;
    vcd->any_written = false;
    vcd->written_mask = 0;
    if (vcd->input)
        return 0;
    if (vcd->output)
        avr_vcd_stop(vcd);
    if (!openOutput(vcd))
        return -1;
    // This unit has to match the division by 10 in avr_vcd_flush_log.
    fprintf(vcd->output, "$timescale 10ns $end\n");
    fprintf(vcd->output, "$scope module logic $end\n");
    for (int i = 0; i < vcd->signal_count; ++i)
        fprintf(vcd->output, "$var wire %d %c %s $end\n", vcd->signal[i].size, vcd->signal[i].alias,
                vcd->signal[i].name);
    fprintf(vcd->output, "$upscope $end\n");
    fprintf(vcd->output, "$enddefinitions $end\n");
    fprintf(vcd->output, "$dumpvars\n");
    // Each signal starts as unknown, since no change has been seen yet; its first queued entry
    // replaces the x.
    for (int i = 0; i < vcd->signal_count; ++i) {
        const avr_vcd_signal_t &s = vcd->signal[i];
        if (s.size == 1) {
            fprintf(vcd->output, "x%c\n", s.alias);
        } else {
            fputc('b', vcd->output);
            for (int b = 0; b < s.size; ++b)
                fputc('x', vcd->output);
            fprintf(vcd->output, " %c\n", s.alias);
        }
    }
    fprintf(vcd->output, "$end\n");
    avr_cycle_timer_register(vcd->avr, vcd->period, flushTimer, vcd);
    return 0;
}

void avr_vcd_flush_log(avr_vcd_t *vcd)
{
    if (!vcd->output)
        return;
    // At least 1, so a clock below 1000 Hz does not lead to a division by zero.
    const uint32_t khz = vcd->avr->frequency_hz / 1000 ? vcd->avr->frequency_hz / 1000 : 1;
    while (queued(vcd)) {
        const avr_vcd_log_t &e = vcd->log[vcd->log_r];
        // Cycles become nanoseconds and then 10 ns ticks: 16 cycles at 16 MHz are 1000 ns, or tick
        // 100.
        uint64_t t = (e.when - vcd->start) * 1000000ull / khz / 10;
        const uint64_t bit = 1ull << e.sigindex;
        // Stamps must not run backwards, which could happen after an earlier change was pushed one
        // tick ahead.
        if (vcd->any_written && t < vcd->last_written)
            t = vcd->last_written;
        // Two changes of one signal in the same tick would hide the first, so the second moves on:
        // both at tick 100 are written at 100 and 101. A change of another signal at tick 100 that
        // follows them is then written at 101 too.
        if (vcd->any_written && t == vcd->last_written && (vcd->written_mask & bit))
            t = vcd->last_written + 1;
        if (!vcd->any_written || t > vcd->last_written) {
            fprintf(vcd->output, "#%lu\n", static_cast<unsigned long>(t));
            vcd->last_written = t;
            vcd->any_written = true;
            vcd->written_mask = 0;
        }
        vcd->written_mask |= bit;
        writeValue(vcd, vcd->signal[e.sigindex], e);
        vcd->log_r = uint16_t((vcd->log_r + 1) & 0xFF);
    }
}

// Leaves the signals and the file name in place, so a recording can be started again with
// avr_vcd_start.
int avr_vcd_stop(avr_vcd_t *vcd)
{
    // The timers go first, so neither can run later against a closed file.
    avr_cycle_timer_cancel(vcd->avr, flushTimer, vcd);
    avr_cycle_timer_cancel(vcd->avr, inputTimer, vcd);
    if (vcd->output)
        avr_vcd_flush_log(vcd);
    if (vcd->input_line) {
        // Only the array is freed, because the words lie in line buffers owned by the parsing
        // functions.
        free(vcd->input_line->argv);
        free(vcd->input_line);
        vcd->input_line = nullptr;
    }
    if (vcd->input)
        fclose(vcd->input);
    vcd->input = nullptr;
    if (vcd->output && !commitOutput(vcd))
        return -1;
    return 0;
}

void avr_vcd_close(avr_vcd_t *vcd)
{
    // Stopping comes before the name is freed because the commit still renames onto it.
    avr_vcd_stop(vcd);
    for (int i = 0; i < vcd->signal_count; ++i)
        avr_free_irq(&vcd->signal[i].irq, 1);
    vcd->signal_count = 0;
    free(vcd->filename);
    vcd->filename = nullptr;
    // Another trace may have been attached to this core since, and its pointer must be kept.
    if (vcd->avr && vcd->avr->vcd == vcd)
        vcd->avr->vcd = nullptr;
}

// A result of -1 still leaves the copied name allocated, and also the open file if the timescale
// was refused; avr_vcd_close releases both.
int avr_vcd_init_input(avr_t *avr, const char *filename, avr_vcd_t *vcd)
{
    *vcd = avr_vcd_t();
    vcd->avr = avr;
    vcd->filename = strdup(filename);
    vcd->input = fopen(filename, "r");
    if (!vcd->input) {
        fprintf(stderr, "%s: %s\n", filename, strerror(errno));
        return -1;
    }
    avr->vcd = vcd;
    if (!readInputHeader(avr, vcd))
        return -1;
    connectInputSignals(avr, vcd);
    return 0;
}

} // namespace studio::arduino
