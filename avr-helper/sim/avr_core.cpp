// Core record life cycle, run step, sleep and logging.
#include "sim/avr_core.h"
#include "sim/avr_vcd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace studio::arduino {

// Creates a core by name, brings it up, resets it, steps it and tears it down, and routes its log
// output. avr_make_mcu_by_name picks a record from a table, avr_init allocates memory and installs
// the hooks, and avr_run then advances the core through run_hook. A step handles stall cycles or
// one instruction, then due cycle timers, then sleep, then interrupts, all sharing cycle, state
// and wake_cycle. Two optional I/O registers let firmware send commands and console text to the
// host.
avr_t *avr_make_atmega328p();
avr_t *avr_make_atmega2560();

namespace {

// Null names are unused alias slots and are skipped; the entry with a null make ends the search,
// so it must stay last.
const avr_kind_t kinds[] = {
    {{"atmega328", "atmega328p", nullptr, nullptr}, avr_make_atmega328p},
    {{"atmega2560", nullptr, nullptr, nullptr}, avr_make_atmega2560},
    {{nullptr, nullptr, nullptr, nullptr}, nullptr},
};

// Shared by all cores in the process; avr_global_logger_set keeps it non-null by falling back to
// std_logger.
avr_logger_p currentLogger = std_logger;

} // namespace

void std_logger(avr_t *avr, int level, const char *format, va_list ap)
{
    // The level filter needs a core, so messages logged with a null avr are printed whatever their
    // level.
    if (avr && level > avr->log)
        return;
    vfprintf(level > LOG_ERROR ? stdout : stderr, format, ap);
}

void avr_global_logger(avr_t *avr, int level, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    currentLogger(avr, level, format, ap);
    va_end(ap);
}

void avr_global_logger_set(avr_logger_p logger)
{
    currentLogger = logger ? logger : std_logger;
}
avr_logger_p avr_global_logger_get()
{
    return currentLogger;
}

// Names match exactly, including case, and an unknown name yields null. The record returned has no
// flash or data memory until avr_init allocates it.
avr_t *avr_make_mcu_by_name(const char *name)
{
    for (const avr_kind_t *k = kinds; k->make; ++k) {
        for (const char *n : k->names) {
            if (n && strcmp(n, name) == 0) {
                avr_t *avr = k->make();
                if (avr)
                    AVR_LOG(avr, LOG_TRACE, "Starting %s - flashend %04x ramend %04x e2end %04x\n", avr->mcu_name,
                            avr->flash_end, avr->ram_end, avr->eeprom_end);
                return avr;
            }
        }
    }
    AVR_LOG(nullptr, LOG_ERROR, "%s: AVR '%s' not known\n", "avr_make_mcu_by_name", name);
    return nullptr;
}

int avr_init(avr_t *avr)
{
    // Holds flash_end + 1 bytes of program memory plus three guard bytes, which are filled
    // separately below.
    avr->flash = static_cast<uint8_t *>(malloc(avr->flash_end + 4));
    avr->data = static_cast<uint8_t *>(calloc(size_t(avr->ram_end) + 1, 1));
    if (!avr->flash || !avr->data)
        return -1;
    memset(avr->flash, 0xFF, avr->flash_end + 1);
    avr->flash[avr->flash_end + 1] = 0xF1;
    avr->flash[avr->flash_end + 2] = 0xF1;
    avr->flash[avr->flash_end + 3] = 0xFF;
    AVR_LOG(avr, LOG_TRACE, "%s init\n", avr->mcu_name);
    avr->state = cpu_Limbo;
    avr->frequency_hz = 1000000;
    // Runs before board_init, so commands a board registers there are not wiped by the table being
    // cleared.
    avr_cmd_init(avr);
    avr_interrupt_init(avr);
    if (avr->board_init)
        avr->board_init(avr, avr->board_data);
    if (avr->chip_init)
        avr->chip_init(avr);
    avr->return_address_bytes = avr->eind_address ? 3 : 2;
    // Set after board_init and chip_init, so a run hook, sleep hook or log level chosen in those
    // callbacks is overwritten; install custom ones after avr_init returns.
    avr->run_hook = avr_callback_run_raw;
    avr->sleep_hook = avr_callback_sleep_raw;
    avr->log = LOG_OUTPUT;
    // Comes after chip_init so that modules attached there get their reset callback too.
    avr_reset(avr);
    // Must follow avr_reset, which zeroes the I/O area and would erase the reset cause.
    if (avr->reset_flags[0].reg)
        avr_regbit_set(avr, avr->reset_flags[0]);
    return 0;
}

void avr_reset(avr_t *avr)
{
    AVR_LOG(avr, LOG_TRACE, "%s reset\n", avr->mcu_name);
    // The memset below changes data memory directly, so the write counter is advanced by hand.
    ++avr_data_writes;
    avr->state = cpu_Running;
    avr->sleep_mode = 0;
    avr->bod_sleep = 0;
    avr->wake_cycle = 0;
    avr->busy_until = 0;
    avr->core_wait_until = 0;
    avr->vector_base = 0;
    avr->interrupt_holdoff = 0;
    // Clears only 0x20 up to io_end: the general registers below it and the SRAM above it keep
    // their contents across a reset. The stack pointer lies inside this range, so it is set
    // afterwards.
    memset(avr->data + 0x20, 0, size_t(avr->io_end) - 0x20 + 1);
    _avr_sp_set(avr, avr->ram_end);
    for (auto &f : avr->sreg)
        f = 0;
    avr->pc = avr->reset_pc;
    // Interrupts and timers are emptied before the chip and module callbacks, so that whatever
    // those arm survives the reset.
    avr_interrupt_reset(avr);
    avr_cycle_timer_reset(avr);
    if (avr->chip_reset)
        avr->chip_reset(avr);
    for (avr_io_t *p = avr->io_port; p; p = p->next)
        if (p->reset)
            p->reset(p);
}

int avr_run(avr_t *avr)
{
    avr->run_hook(avr);
    return int(avr->state);
}

void avr_terminate(avr_t *avr)
{
    // The board detaches first, while endpoints, modules and memory still exist.
    if (avr->board_deinit)
        avr->board_deinit(avr, avr->board_data);
    if (avr->vcd) {
        avr_vcd_close(avr->vcd);
        avr->vcd = nullptr;
    }
    avr_deallocate_ios(avr);
    for (int i = 0; i < avr->interrupts.vector_count; ++i)
        avr_free_irq(avr->interrupts.vector[i]->irq, 2);
    avr->interrupts.vector_count = 0;
    avr_free_irq(avr->interrupts.irq, 2);
    for (int i = 0; i < MAX_IOs; ++i) {
        if (avr->io[i].irq) {
            avr_free_irq(avr->io[i].irq, 9);
            avr->io[i].irq = nullptr;
        }
    }
    free(avr->flash);
    free(avr->data);
    avr->flash = nullptr;
    avr->data = nullptr;
    free(avr->io_console_buffer.buf);
    avr->io_console_buffer.buf = nullptr;
    avr->io_console_buffer.size = 0;
    avr->io_console_buffer.len = 0;
    // Endpoints carry a pointer to their pool, so its array is released only after all of them.
    free(avr->irq_pool.irq);
    avr->irq_pool.irq = nullptr;
    avr->irq_pool.count = 0;
}

void avr_loadcode(avr_t *avr, const uint8_t *code, uint32_t size, uint32_t address)
{
    // The 64-bit sum cannot wrap, and an exact fit passes: with flash_end 0x7FFF, 0x100 bytes at
    // 0x7F00 give 0x8000, which is accepted. One byte more ends the whole process.
    if (uint64_t(address) + size > uint64_t(avr->flash_end) + 1) {
        AVR_LOG(avr, LOG_ERROR, "avr_loadcode(): Attempted to load code of size %d but flash size is only %d.\n",
                int(size), int(avr->flash_end + 1));
        abort();
    }
    memcpy(avr->flash + address, code, size);
}

void avr_sadly_crashed(avr_t *avr, uint8_t signal)
{
    AVR_LOG(avr, LOG_ERROR, "%s\n", "avr_sadly_crashed");
    avr->state = cpu_Stopped;
    avr->state = cpu_Crashed;
}

void crash(avr_t *avr)
{
    avr_sadly_crashed(avr, 0);
}

namespace {
uint64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
} // namespace

// The first call on a core sets the time base and returns 0; later calls return nanoseconds since
// then.
uint64_t avr_get_time_stamp(avr_t *avr)
{
    uint64_t now = monotonicNs();
    if (!avr->wall_clock_base_ns)
        avr->wall_clock_base_ns = now;
    return now - avr->wall_clock_base_ns;
}

// Keeps simulated time from running ahead of real time by sleeping only the difference. At 16 MHz,
// reaching cycle 160000 targets 10 ms; if 7 ms have passed it sleeps 3 ms, and if the simulation
// is already late it does not sleep.
void avr_callback_sleep_raw(avr_t *avr, avr_cycle_count_t howLong)
{
    uint32_t khz = avr->frequency_hz / 1000;
    // Clocks below 1000 Hz would otherwise divide by zero.
    if (!khz)
        khz = 1;
    uint64_t target = (avr->cycle + howLong) * 1000000ull / khz;
    uint64_t elapsed = avr_get_time_stamp(avr);
    if (elapsed < target)
        usleep(useconds_t((target - elapsed) / 1000));
}

// Lets time pass while the core is stalled, without running an instruction; false means there was
// no stall. The step stops at the next timer, the end of the stall or a non-zero burst_limit. At
// cycle 100 with the stall ending at 110 and a timer due in 6, it moves to 106, or to 101 when
// burst_limit is 1.
bool avr_advance_core_wait(avr_t *avr)
{
    avr_cycle_count_t end = std::max(avr->core_wait_until, avr->busy_until);
    if (avr->cycle >= end)
        return false;
    bool waitAtEntry = avr->core_wait_until > avr->cycle;
    avr_cycle_count_t next = std::max<avr_cycle_count_t>(1, avr_cycle_timer_process(avr));
    avr_cycle_count_t step = std::min(next, end - avr->cycle);
    if (avr->burst_limit)
        step = std::min(step, avr->burst_limit);
    avr->cycle += step;
    avr_cycle_timer_process(avr);
    // Interrupts are serviced here only when a core_wait_until stall has just ended; the end of a
    // busy_until stall alone does not trigger it.
    if (waitAtEntry && avr->cycle >= avr->core_wait_until && avr->state == cpu_Running)
        avr_service_interrupts(avr);
    return true;
}

void avr_advance_sleep(avr_t *avr, avr_cycle_count_t howLong)
{
    if (!avr->sleep_control_address) {
        if (avr->sreg[S_I]) {
            if (avr->sleep_hook)
                avr->sleep_hook(avr, howLong);
            avr->cycle += howLong + 1;
        } else {
            // With interrupts disabled nothing could wake this core, so the run is finished.
            avr->state = cpu_Done;
        }
        return;
    }
    avr_cycle_count_t n = std::max<avr_cycle_count_t>(1, howLong);
    if (avr->burst_limit)
        n = std::min(n, avr->burst_limit);
    // Never sleeps past the wake cycle: at cycle 1000 with wake_cycle 1004 and 50 cycles
    // requested, n becomes at most 4. A wake cycle already reached gives 0, and the core wakes
    // below at once.
    if (avr->wake_cycle)
        n = std::min(n, avr->wake_cycle > avr->cycle ? avr->wake_cycle - avr->cycle : avr_cycle_count_t(0));
    if (avr->sleep_hook)
        avr->sleep_hook(avr, n);
    avr->cycle += n;
    if (avr->wake_cycle && avr->cycle >= avr->wake_cycle) {
        avr->bod_sleep = 0;
        avr->wake_cycle = 0;
        avr->state = cpu_Running;
        if (avr->sleep_gate)
            avr->sleep_gate(avr, 0);
    }
}

void avr_enter_sleep(avr_t *avr)
{
    if (avr->sleep_control_address) {
        uint8_t smcr = avr->data[avr->sleep_control_address];
        // Bit 0 enables sleeping and bits 1 to 3 hold the mode: 0x05 sleeps in mode 2, while 0x04
        // makes the instruction do nothing.
        if (!(smcr & 1))
            return;
        uint8_t mode = (smcr >> 1) & 7;
        if (mode == 4 || mode == 5)
            return;
        avr->sleep_mode = mode;
        // A negative interrupt_state is settled now, to 1 if something is pending and 0 if not,
        // because the core may stop executing instructions after this.
        if (avr->interrupt_state < 0 && avr->sreg[S_I])
            avr->interrupt_state = avr_has_pending_interrupts(avr) ? 1 : 0;
    }
    // An interrupt that is already pending keeps the core awake.
    if (avr->sreg[S_I] && avr_has_pending_interrupts(avr))
        return;
    avr->bod_sleep = 0;
    if (avr->bod_control_address && avr->sleep_mode > 1) {
        uint8_t r = avr->data[avr->bod_control_address];
        // Needs bit 6 set with bit 5 clear, so 0x40 counts and 0x60 does not. The result lengthens
        // the wake-up in avr_wake_on_interrupt.
        if ((r & 0x40) && !(r & 0x20))
            avr->bod_sleep = 1;
    }
    avr->state = cpu_Sleeping;
    if (avr->sleep_gate)
        avr->sleep_gate(avr, 1);
}

// With a sleep control register this only schedules the wake; the state stays cpu_Sleeping until
// avr_advance_sleep reaches wake_cycle. The first accepted interrupt fixes that cycle, and later
// ones neither shorten nor extend it.
void avr_wake_on_interrupt(avr_t *avr, avr_vector_t *vector)
{
    if (!avr->sleep_control_address) {
        avr->state = cpu_Running;
        return;
    }
    if (avr->wake_cycle)
        return;
    if (avr->can_wake && !avr->can_wake(avr, vector))
        return;
    avr_cycle_count_t w = avr->cycle + ((avr->sleep_mode == 6 || avr->sleep_mode == 7) ? 6 : 4);
    if (avr->wake_startup)
        w += avr->wake_startup(avr, avr->sleep_mode);
    // Adds 60 microseconds rounded up to whole cycles: 960 at 16 MHz, 2 at 32768 Hz.
    if (avr->bod_sleep)
        w += (uint64_t(avr->frequency_hz) * 60 + 999999) / 1000000;
    avr->wake_cycle = w;
}

void avr_callback_run_raw(avr_t *avr)
{
    // Stays at the current pc when no instruction runs, as during sleep.
    uint32_t new_pc = avr->pc;
    if (avr->state == cpu_Running) {
        if (avr_advance_core_wait(avr))
            return;
        if (avr->state == cpu_Running)
            new_pc = avr_run_one(avr);
    }
    bool wakeBefore = avr->wake_cycle != 0;
    avr_cycle_count_t sleep = avr_cycle_timer_process(avr);
    // Stored only after the timers have run, so a pc changed by a timer callback is overwritten
    // here.
    avr->pc = new_pc;
    if (avr->state == cpu_Sleeping) {
        bool wakeNow = avr->wake_cycle != 0;
        // If the timers just processed scheduled the wake, this step ends without advancing time,
        // and the next one sleeps towards wake_cycle. Otherwise time moves on now.
        if (!wakeNow || wakeBefore) {
            avr_advance_sleep(avr, sleep);
            if (!(avr->state == cpu_Running || (avr->state == cpu_Sleeping && !avr->sleep_control_address)))
                return;
        } else if (avr->sleep_control_address) {
            return;
        }
    } else if (avr->state != cpu_Running) {
        return;
    }
    if (avr->interrupt_state)
        avr_service_interrupts(avr);
}

// ---------------------------------------------------------------- command and console registers

namespace {

// A write is either a command code or, while a command is pending, a further byte for it. A
// handler that returns non-zero stays pending and receives the next write, whatever its value;
// returning 0 makes the next write a new code. The range check therefore applies only when nothing
// is pending.
void commandWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    AVR_LOG(avr, LOG_TRACE, "CMDS: %s: 0x%02x\n", "avr_cmd_set_register", v);
    int code = avr->commands.pending;
    if (code < 0) {
        if (v > 0x1F) {
            AVR_LOG(avr, LOG_ERROR, "CMDS: %s: code 0x%02x outside permissible range (>0x%02x)\n",
                    "avr_cmd_set_register", v, 0x1F);
            return;
        }
        code = v;
    }
    if (!avr->commands.table[code].handler) {
        AVR_LOG(avr, LOG_ERROR, "CMDS: %s: code 0x%02x has no handler (wrong MMCU config)\n", "avr_cmd_set_register",
                code);
        avr->commands.pending = -1;
        return;
    }
    if (avr->commands.table[code].handler(avr, v, avr->commands.table[code].param))
        avr->commands.pending = code;
    else
        avr->commands.pending = -1;
}

int cmdVcdStart(avr_t *avr, uint8_t, void *)
{
    if (avr->vcd)
        avr_vcd_start(avr->vcd);
    return 0;
}

int cmdVcdStop(avr_t *avr, uint8_t, void *)
{
    if (avr->vcd)
        avr_vcd_stop(avr->vcd);
    return 0;
}

// Feeds endpoint 1 of UART 0 into its endpoint 0, and does nothing if either is absent.
int cmdUartLoopback(avr_t *avr, uint8_t, void *)
{
    avr_irq_t *src = avr_io_getirq(avr, AVR_IOCTL_DEF('u', 'a', 'r', '0'), 1);
    avr_irq_t *dst = avr_io_getirq(avr, AVR_IOCTL_DEF('u', 'a', 'r', '0'), 0);
    if (src && dst) {
        AVR_LOG(avr, LOG_TRACE, "CMDS: %s: activating uart local echo; IRQ src %p dst %p\n", "avr_cmd_uart_loopback",
                static_cast<void *>(src), static_cast<void *>(dst));
        avr_connect_irq(src, dst);
    }
    return 0;
}

// Collects printable text into a line that a carriage return logs and empties. Other control
// characters, line feed included, are dropped.
void consoleWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto &c = avr->io_console_buffer;
    if (v == '\r') {
        if (c.buf) {
            c.buf[c.len] = 0;
            AVR_LOG(avr, LOG_OUTPUT, "O:%s\n", c.buf);
        }
        c.len = 0;
        return;
    }
    if (v < 0x20)
        return;
    // Keeps one byte spare for the terminator: with size 128, the buffer grows to 256 once len is
    // 127.
    if (c.len + 1 >= c.size) {
        c.size += 128;
        c.buf = static_cast<char *>(realloc(c.buf, c.size));
    }
    c.buf[c.len++] = char(v);
}

} // namespace

void avr_set_command_register(avr_t *avr, uint16_t addr)
{
    if (addr)
        avr_register_io_write(avr, addr, commandWrite, nullptr);
}

// Returns -1 for a null handler, a code above 0x1F or a code already taken; to replace a handler,
// unregister it first.
int avr_cmd_register(avr_t *avr, uint8_t code, avr_cmd_handler_t handler, void *param)
{
    if (!handler)
        return -1;
    if (code > 0x1F) {
        AVR_LOG(avr, LOG_ERROR, "CMDS: %s: code 0x%02x outside permissible range (>0x%02x)\n", "avr_cmd_register", code,
                0x1F);
        return -1;
    }
    if (avr->commands.table[code].handler) {
        AVR_LOG(avr, LOG_ERROR, "CMDS: %s: code 0x%02x is already registered\n", "avr_cmd_register", code);
        return -1;
    }
    avr->commands.table[code].handler = handler;
    avr->commands.table[code].param = param;
    return 0;
}

void avr_cmd_unregister(avr_t *avr, uint8_t code)
{
    if (code > 0x1F) {
        AVR_LOG(avr, LOG_ERROR, "CMDS: %s: code 0x%02x outside permissible range (>0x%02x)\n", "avr_cmd_unregister",
                code, 0x1F);
        return;
    }
    if (!avr->commands.table[code].handler) {
        AVR_LOG(avr, LOG_ERROR, "CMDS: %s: no command registered for code 0x%02x\n", "avr_cmd_unregister", code);
        return;
    }
    avr->commands.table[code].handler = nullptr;
    avr->commands.table[code].param = nullptr;
}

void avr_cmd_init(avr_t *avr)
{
    // Cleared first because avr_cmd_register refuses occupied codes, so calling this again
    // restores just the built-in commands.
    for (auto &e : avr->commands.table) {
        e.handler = nullptr;
        e.param = nullptr;
    }
    avr->commands.pending = -1;
    avr_cmd_register(avr, 1, cmdVcdStart, nullptr);
    avr_cmd_register(avr, 2, cmdVcdStop, nullptr);
    avr_cmd_register(avr, 3, cmdUartLoopback, nullptr);
}

void avr_set_console_register(avr_t *avr, uint16_t addr)
{
    // Address 0 means the firmware has no console register.
    if (addr)
        avr_register_io_write(avr, addr, consoleWrite, nullptr);
}

} // namespace studio::arduino
