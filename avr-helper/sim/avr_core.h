// Simulation core of one AVR microcontroller: the core record, signal
// endpoints, register dispatch, cycle timers and interrupts.
//
// The core is plain records and hooks. Peripherals attach as modules
// (avr_io_t headers) that register register handlers, vectors and endpoints;
// they talk to each other only through endpoints, cycle timers and control
// requests with four-character codes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace studio::arduino {

struct avr_t;
struct avr_irq_t;

// ---------------------------------------------------------------- bit fields
// Register bit-field descriptor: data address, first bit and mask; absent when
// the address is 0.
struct avr_bitfield_t
{
    uint16_t reg = 0;
    uint8_t bit = 0;
    uint8_t mask = 0;
};

constexpr avr_bitfield_t AVR_IO_REGBIT(uint16_t reg, uint8_t bit)
{
    return {reg, bit, 1};
}
constexpr avr_bitfield_t AVR_IO_REGBITS(uint16_t reg, uint8_t bit, uint8_t mask)
{
    return {reg, bit, mask};
}

constexpr uint32_t AVR_IOCTL_DEF(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8)
           | uint32_t(uint8_t(d));
}

// ---------------------------------------------------------------- endpoints
enum : uint8_t {
    IRQ_INVERT = 1,
    IRQ_FILTER = 2,
    IRQ_OWNED = 4,
    IRQ_FRESH = 8,
    IRQ_FLOAT = 16,
};

using avr_irq_notify_t = void (*)(avr_irq_t *irq, uint32_t value, void *param);

struct avr_irq_hook_t
{
    avr_irq_hook_t *next = nullptr;
    int busy = 0;
    avr_irq_t *chain = nullptr;
    avr_irq_notify_t notify = nullptr;
    void *param = nullptr;
};

struct avr_irq_pool_t
{
    int count = 0;
    avr_irq_t **irq = nullptr;
};

struct avr_irq_t
{
    avr_irq_pool_t *pool = nullptr;
    char *name = nullptr;
    uint32_t irq = 0;
    uint32_t value = 0;
    uint8_t flags = 0;
    avr_irq_hook_t *hook = nullptr;
};

// An input endpoint whose only hook stores the raised value in its unit
// (`stored`): raising it again with the value it holds runs nothing while
// the endpoint's hooks stay as found (avr_irq_hook_changes).
struct avr_stored_input_t
{
    const avr_irq_t *irq = nullptr;
    const avr_irq_hook_t *hook = nullptr; // null: not such an input
    const uint16_t *stored = nullptr;
};

// True when `line` holds `value` as the unit's own check finds it.
inline bool avr_stored_input_holds(const avr_stored_input_t &line, uint32_t value)
{
    return line.hook && line.irq->value == value && !(line.irq->flags & (IRQ_FRESH | IRQ_INVERT)) && !line.hook->busy
           && *line.stored == uint16_t(value);
}

void avr_init_irq(avr_irq_pool_t *pool, avr_irq_t *irq, uint32_t base, uint32_t count, const char **names);
avr_irq_t *avr_alloc_irq(avr_irq_pool_t *pool, uint32_t base, uint32_t count, const char **names);
void avr_free_irq(avr_irq_t *irq, uint32_t count);
void avr_irq_register_notify(avr_irq_t *irq, avr_irq_notify_t notify, void *param);
void avr_irq_unregister_notify(avr_irq_t *irq, avr_irq_notify_t notify, void *param);
// The parameter of `notify` where a raise of `irq` with `value` would only
// call it: the line holds that value, is neither fresh nor inverted, and
// `notify` is its only hook; null otherwise.
void *avr_irq_sole_hook(const avr_irq_t *irq, avr_irq_notify_t notify, uint32_t value);
void avr_raise_irq_float(avr_irq_t *irq, uint32_t value, int floating);
// Inline, so that the most frequent raise, a filtered line to the level it
// holds already (each bit of a register read), costs no call.
inline void avr_raise_irq(avr_irq_t *irq, uint32_t value)
{
    if (!irq)
        return;
    const uint32_t output = (irq->flags & IRQ_INVERT) ? !value : value;
    if (irq->value == output && (irq->flags & IRQ_FILTER) && !(irq->flags & IRQ_FRESH))
        return;
    if (!irq->hook) {
        // what avr_raise_irq_float leaves on a line nobody listens to
        irq->flags &= uint8_t(~IRQ_FRESH);
        irq->value = output;
        return;
    }
    avr_raise_irq_float(irq, value, (irq->flags & IRQ_FLOAT) ? 1 : 0);
}
void avr_connect_irq(avr_irq_t *src, avr_irq_t *dst);
void avr_unconnect_irq(avr_irq_t *src, avr_irq_t *dst);
uint8_t avr_irq_get_flags(avr_irq_t *irq);
void avr_irq_set_flags(avr_irq_t *irq, uint8_t flags);
// Grows whenever any line gains or loses a hook or a link, or has its flags
// set: a line's hooks are as they were while it has not moved.
extern uint32_t avr_irq_hook_changes;
// The executor counts whole rounds of a loop that provably repeats itself
// within a burst instead of running them; off, every instruction runs (for
// tests comparing the two). avr_loop_cycles adds up the cycles so counted.
extern bool avr_loop_skip;
extern uint64_t avr_loop_cycles;
// Grows at every data write the executor makes without leaving, at every
// write through the watch (SRAM beyond the registers) and at reset.
extern uint32_t avr_data_writes;

// ---------------------------------------------------------------- modules
struct avr_io_t
{
    avr_io_t *next = nullptr;
    avr_t *avr = nullptr;
    const char *kind = nullptr;
    const char **irq_names = nullptr;
    uint32_t irq_ioctl_get = 0;
    int irq_count = 0;
    avr_irq_t *irq = nullptr;
    void (*reset)(avr_io_t *io) = nullptr;
    int (*ioctl)(avr_io_t *io, uint32_t ctl, void *param) = nullptr;
    void (*dealloc)(avr_io_t *io) = nullptr;
};

using avr_io_read_t = uint8_t (*)(avr_t *avr, uint16_t addr, void *param);
using avr_io_write_t = void (*)(avr_t *avr, uint16_t addr, uint8_t v, void *param);

constexpr int MAX_IOs = 280; // data addresses 0x20..0x137
constexpr uint16_t AVR_DATA_TO_IO(uint16_t a)
{
    return uint16_t(a - 0x20);
}

void avr_register_io(avr_t *avr, avr_io_t *io);
avr_irq_t *avr_io_setirqs(avr_io_t *io, uint32_t ctl, int count, avr_irq_t *irqs);
avr_irq_t *avr_io_getirq(avr_t *avr, uint32_t ctl, int index);
avr_irq_t *avr_iomem_getirq(avr_t *avr, uint16_t addr, const char *name, int index);
int avr_ioctl(avr_t *avr, uint32_t ctl, void *param);
void avr_deallocate_ios(avr_t *avr);
void avr_register_io_read(avr_t *avr, uint16_t addr, avr_io_read_t read, void *param);
void avr_register_io_write(avr_t *avr, uint16_t addr, avr_io_write_t write, void *param);
void avr_register_io_write_one_mask(avr_t *avr, uint16_t addr, uint8_t mask);

void _avr_set_r(avr_t *avr, uint16_t r, uint8_t v);
void _avr_set_ram(avr_t *avr, uint16_t addr, uint8_t v);
uint8_t _avr_get_ram(avr_t *avr, uint16_t addr);
void avr_core_watch_write(avr_t *avr, uint16_t addr, uint8_t v);
uint8_t avr_core_watch_read(avr_t *avr, uint16_t addr);

// ---------------------------------------------------------------- timers
using avr_cycle_count_t = uint64_t;
using avr_cycle_timer_t = avr_cycle_count_t (*)(avr_t *avr, avr_cycle_count_t when, void *param);

constexpr int MAX_CYCLE_TIMERS = 64;

struct avr_cycle_timer_slot_t
{
    avr_cycle_timer_slot_t *next = nullptr;
    avr_cycle_count_t when = 0;
    avr_cycle_timer_t timer = nullptr;
    void *param = nullptr;
};

struct avr_cycle_timer_pool_t
{
    avr_cycle_timer_slot_t slot[MAX_CYCLE_TIMERS];
    avr_cycle_timer_slot_t *timer = nullptr;      // active, sorted by due cycle
    avr_cycle_timer_slot_t *timer_free = nullptr; // free list
};

void avr_cycle_timer_register(avr_t *avr, avr_cycle_count_t when, avr_cycle_timer_t timer, void *param);
void avr_cycle_timer_register_usec(avr_t *avr, uint32_t usec, avr_cycle_timer_t timer, void *param);
void avr_cycle_timer_cancel(avr_t *avr, avr_cycle_timer_t timer, void *param);
avr_cycle_count_t avr_cycle_timer_status(avr_t *avr, avr_cycle_timer_t timer, void *param);
avr_cycle_count_t avr_cycle_timer_process(avr_t *avr);
void avr_cycle_timer_reset(avr_t *avr);

// ---------------------------------------------------------------- interrupts
enum : uint8_t {
    AVR_VECTOR_QUEUED = 1,
    AVR_VECTOR_TRACE = 2,
    AVR_VECTOR_STICKY = 4,
};

struct avr_vector_t
{
    uint8_t vector = 0;
    avr_bitfield_t enable;
    avr_bitfield_t raised;
    avr_irq_t irq[2]; // pending, running
    uint8_t flags = 0;
    // Pin-change vectors: PCMSK bits onto port bits.
    uint8_t mask = 0;
    int8_t shift = 0;
};

constexpr int AVR_INT_IRQ_PENDING = 0;
constexpr int AVR_INT_IRQ_RUNNING = 1;

struct avr_int_table_t
{
    avr_vector_t *vector[64] = {};
    uint8_t vector_count = 0;
    avr_vector_t *pending[64] = {};
    uint16_t pending_r = 0, pending_w = 0;
    uint8_t running_ptr = 0;
    avr_vector_t *running[64] = {};
    avr_irq_t irq[2];
};

void avr_interrupt_init(avr_t *avr);
void avr_interrupt_reset(avr_t *avr);
void avr_register_vector(avr_t *avr, avr_vector_t *vector);
int avr_raise_interrupt(avr_t *avr, avr_vector_t *vector);
void avr_clear_interrupt(avr_t *avr, avr_vector_t *vector);
int avr_clear_interrupt_if(avr_t *avr, avr_vector_t *vector, uint8_t old);
void avr_register_interrupt_flags(avr_t *avr, uint16_t addr);
int avr_has_pending_interrupts(avr_t *avr);
int avr_is_interrupt_pending(avr_t *avr, avr_vector_t *vector);
int avr_is_interrupt_enabled(avr_t *avr, avr_vector_t *vector);
avr_irq_t *avr_get_interrupt_irq(avr_t *avr, uint8_t v);
void avr_service_interrupts(avr_t *avr);
void avr_interrupt_reti(avr_t *avr);

// ---------------------------------------------------------------- core
enum avr_state_t : uint32_t {
    cpu_Limbo = 0,
    cpu_Stopped = 1,
    cpu_Running = 2,
    cpu_Sleeping = 3,
    cpu_Step = 4,
    cpu_StepDone = 5,
    cpu_Done = 6,
    cpu_Crashed = 7,
};

enum : int {
    LOG_NONE = 0,
    LOG_OUTPUT = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_TRACE = 4,
};

// SREG flag positions
enum { S_C = 0, S_Z, S_N, S_V, S_S, S_H, S_T, S_I };

constexpr uint16_t R_XL = 0x1A, R_XH = 0x1B, R_YL = 0x1C, R_YH = 0x1D, R_ZL = 0x1E, R_ZH = 0x1F;
constexpr uint16_t R_SPL = 0x5D, R_SPH = 0x5E, R_SREG = 0x5F;

struct avr_io_slot_t
{
    avr_irq_t *irq = nullptr; // nine endpoints, allocated on first request
    void *r_param = nullptr;
    avr_io_read_t r = nullptr;
    void *w_param = nullptr;
    avr_io_write_t w = nullptr;
};

struct avr_io_mux_t
{
    int count = 0;
    struct
    {
        void *param;
        avr_io_write_t w;
    } writer[4] = {};
};

using avr_cmd_handler_t = int (*)(avr_t *avr, uint8_t v, void *param);

struct avr_vcd_t;

struct avr_t
{
    const char *mcu_name = nullptr;
    uint16_t io_end = 0;
    uint16_t ram_end = 0;
    uint32_t flash_end = 0;
    uint32_t eeprom_end = 0;
    uint8_t vector_bytes = 4;
    uint8_t signature[3] = {};
    uint8_t fuses[6] = {};
    uint8_t lock_bits = 0xFF;
    uint16_t rampz_address = 0;
    uint16_t eind_address = 0;
    uint8_t return_address_bytes = 2;
    avr_bitfield_t reset_flags[4];
    uint32_t code_end = 0;
    uint32_t state = cpu_Limbo;
    uint32_t frequency_hz = 0;
    uint32_t vcc_mv = 0, avcc_mv = 0, aref_mv = 0;
    avr_cycle_count_t cycle = 0;
    avr_cycle_count_t burst_budget = 1;
    avr_cycle_count_t burst_limit = 1;
    uint64_t wall_clock_base_ns = 0;

    void (*chip_init)(avr_t *avr) = nullptr;
    void (*chip_reset)(avr_t *avr) = nullptr;
    void (*board_init)(avr_t *avr, void *data) = nullptr;
    void (*board_deinit)(avr_t *avr, void *data) = nullptr;
    void *board_data = nullptr;
    void (*run_hook)(avr_t *avr) = nullptr;
    void (*sleep_hook)(avr_t *avr, avr_cycle_count_t howLong) = nullptr;

    uint16_t sleep_control_address = 0;
    uint8_t sleep_mode = 0;
    uint16_t bod_control_address = 0;
    uint8_t bod_sleep = 0;
    avr_cycle_count_t (*wake_startup)(avr_t *avr, uint8_t mode) = nullptr;
    avr_cycle_count_t wake_cycle = 0;
    uint8_t interrupt_latency = 0;
    avr_cycle_count_t busy_until = 0;
    bool (*can_wake)(avr_t *avr, avr_vector_t *vector) = nullptr;
    void (*sleep_gate)(avr_t *avr, int sleeping) = nullptr;

    avr_irq_pool_t irq_pool;
    uint8_t sreg[8] = {};
    int8_t interrupt_state = 0; // irq_service_state
    uint32_t pc = 0;
    uint32_t reset_pc = 0; // reset_vector_pc
    uint32_t vector_base = 0;
    uint8_t interrupt_holdoff = 0;
    avr_cycle_count_t core_wait_until = 0;
    void *flash_control = nullptr;

    avr_io_slot_t io[MAX_IOs];
    uint8_t io_shared_w1c[32] = {}; // w1c_masks
    struct
    {
        int used = 0;
        avr_io_mux_t io[4];
    } io_shared_io;

    uint8_t *flash = nullptr;
    uint8_t *data = nullptr;
    avr_io_t *io_port = nullptr; // modules

    struct
    {
        struct
        {
            avr_cmd_handler_t handler;
            void *param;
        } table[32];
        int pending = -1;
    } commands = {};

    avr_cycle_timer_pool_t cycle_timers;
    avr_int_table_t interrupts;
    int log = LOG_OUTPUT; // log_level
    avr_vcd_t *vcd = nullptr;
    struct
    {
        char *buf = nullptr;
        uint32_t size = 0;
        uint32_t len = 0;
    } io_console_buffer;

    virtual ~avr_t() = default;
};

struct avr_kind_t
{
    const char *names[4];
    avr_t *(*make)();
};

avr_t *avr_make_mcu_by_name(const char *name);
int avr_init(avr_t *avr);
void avr_reset(avr_t *avr);
int avr_run(avr_t *avr);
void avr_terminate(avr_t *avr);
void avr_loadcode(avr_t *avr, const uint8_t *code, uint32_t size, uint32_t address);
void avr_sadly_crashed(avr_t *avr, uint8_t signal);
void crash(avr_t *avr);
void avr_callback_run_raw(avr_t *avr);
void avr_callback_sleep_raw(avr_t *avr, avr_cycle_count_t howLong);
bool avr_advance_core_wait(avr_t *avr);
void avr_advance_sleep(avr_t *avr, avr_cycle_count_t howLong);
void avr_enter_sleep(avr_t *avr);
void avr_wake_on_interrupt(avr_t *avr, avr_vector_t *vector);
uint64_t avr_get_time_stamp(avr_t *avr);
void avr_set_command_register(avr_t *avr, uint16_t addr);
int avr_cmd_register(avr_t *avr, uint8_t code, avr_cmd_handler_t handler, void *param);
void avr_cmd_unregister(avr_t *avr, uint8_t code);
void avr_cmd_init(avr_t *avr);
void avr_set_console_register(avr_t *avr, uint16_t addr);

// Logging: one process-wide sink.
using avr_logger_p = void (*)(avr_t *avr, int level, const char *format, va_list ap);
void avr_global_logger(avr_t *avr, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void avr_global_logger_set(avr_logger_p logger);
avr_logger_p avr_global_logger_get();
void std_logger(avr_t *avr, int level, const char *format, va_list ap);

#define AVR_LOG(avr, level, ...) ::studio::arduino::avr_global_logger(avr, level, __VA_ARGS__)

// Instruction execution (avr_insn.cpp)
uint32_t avr_run_one(avr_t *avr);
bool _avr_is_instruction_32_bits(avr_t *avr, uint32_t pc);
uint16_t _avr_flash_read16le(avr_t *avr, uint32_t addr);
int _avr_push_addr(avr_t *avr, uint32_t addr);
uint32_t _avr_pop_addr(avr_t *avr);
uint16_t _avr_sp_get(avr_t *avr);
void _avr_sp_set(avr_t *avr, uint16_t sp);
uint8_t avr_sreg_byte(avr_t *avr);

// Register bit helpers (watched access, no dispatch)
inline uint8_t avr_regbit_get(avr_t *avr, avr_bitfield_t rb)
{
    return rb.reg ? uint8_t((avr->data[rb.reg] >> rb.bit) & rb.mask) : 0;
}
inline uint8_t avr_regbit_set(avr_t *avr, avr_bitfield_t rb)
{
    if (!rb.reg)
        return 0;
    uint8_t m = uint8_t(rb.mask << rb.bit);
    avr_core_watch_write(avr, rb.reg, uint8_t(avr->data[rb.reg] | m));
    return uint8_t((avr->data[rb.reg] >> rb.bit) & rb.mask);
}
inline uint8_t avr_regbit_clear(avr_t *avr, avr_bitfield_t rb)
{
    if (!rb.reg)
        return 0;
    uint8_t m = uint8_t(rb.mask << rb.bit);
    avr_core_watch_write(avr, rb.reg, uint8_t(avr->data[rb.reg] & ~m));
    return uint8_t((avr->data[rb.reg] >> rb.bit) & rb.mask);
}
inline uint8_t avr_regbit_setto(avr_t *avr, avr_bitfield_t rb, uint8_t v)
{
    if (!rb.reg)
        return 0;
    uint8_t m = uint8_t(rb.mask << rb.bit);
    avr_core_watch_write(avr, rb.reg, uint8_t((avr->data[rb.reg] & ~m) | ((v << rb.bit) & m)));
    return uint8_t((avr->data[rb.reg] >> rb.bit) & rb.mask);
}
// The bits of rb taken from a byte value
inline uint8_t avr_regbit_from_value(avr_bitfield_t rb, uint8_t v)
{
    return uint8_t((v >> rb.bit) & rb.mask);
}

} // namespace studio::arduino
