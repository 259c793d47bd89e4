// Instruction decoder and executor of the AVRe+ core.
#include "sim/avr_core.h"
#include "sim/avr_flash.h"

#include <cstring>

namespace studio::arduino {

namespace {

inline void setZNS(avr_t *avr, uint8_t res)
{
    avr->sreg[S_Z] = res == 0;
    avr->sreg[S_N] = res >> 7;
    avr->sreg[S_S] = avr->sreg[S_N] ^ avr->sreg[S_V];
}

inline void flagsAdd(avr_t *avr, uint8_t res, uint8_t d, uint8_t r)
{
    uint8_t carries = uint8_t((d & r) | (r & ~res) | (~res & d));
    avr->sreg[S_H] = (carries >> 3) & 1;
    avr->sreg[S_C] = (carries >> 7) & 1;
    avr->sreg[S_V] = (((d & r & ~res) | (~d & ~r & res)) >> 7) & 1;
    setZNS(avr, res);
}

// Subtraction; withCarry keeps Z cleared-only (SBC, SBCI, CPC).
inline void flagsSub(avr_t *avr, uint8_t res, uint8_t d, uint8_t r, bool withCarry)
{
    uint8_t borrows = uint8_t((~d & r) | (r & res) | (res & ~d));
    avr->sreg[S_H] = (borrows >> 3) & 1;
    avr->sreg[S_C] = (borrows >> 7) & 1;
    avr->sreg[S_V] = (((d & ~r & ~res) | (~d & r & res)) >> 7) & 1;
    if (withCarry) {
        if (res)
            avr->sreg[S_Z] = 0;
    } else {
        avr->sreg[S_Z] = res == 0;
    }
    avr->sreg[S_N] = res >> 7;
    avr->sreg[S_S] = avr->sreg[S_N] ^ avr->sreg[S_V];
}

inline void flagsLogic(avr_t *avr, uint8_t res)
{
    avr->sreg[S_V] = 0;
    setZNS(avr, res);
}

inline void flagsShiftRight(avr_t *avr, uint8_t res, uint8_t carry)
{
    avr->sreg[S_C] = carry;
    avr->sreg[S_Z] = res == 0;
    avr->sreg[S_N] = res >> 7;
    avr->sreg[S_V] = avr->sreg[S_N] ^ avr->sreg[S_C];
    avr->sreg[S_S] = avr->sreg[S_N] ^ avr->sreg[S_V];
}

inline uint16_t reg16(avr_t *avr, int r)
{
    return uint16_t(avr->data[r] | (avr->data[r + 1] << 8));
}

inline void setReg16Direct(avr_t *avr, int r, uint16_t v)
{
    avr->data[r] = uint8_t(v);
    avr->data[r + 1] = uint8_t(v >> 8);
}

constexpr int kLoopMisses = 4; // loops found changing, after which a burst stops looking
// Reads of plain registers (IN without handlers): what a peripheral may
// change between bursts.
uint32_t plainReads = 0;

// The last backward branch taken and the state it left at its target (see
// avr_run_one); kept from burst to burst for a loop whose rounds read only
// registers, SRAM and flash.
struct LoopRecord
{
    const avr_t *core = nullptr;
    uint32_t head = 0, branch = 0, writes = 0, reads = 0;
    uint64_t cycle = 0;   // of the arrival recorded
    uint64_t period = 0;  // cycles of a round once one came back to the same state
    uint64_t burst = 0;   // the burst of the arrival recorded
    bool carried = false; // the round read no plain register: valid in later bursts
    uint8_t regs[32] = {};
    uint8_t flags[8] = {};
};
LoopRecord loop;
uint64_t bursts = 0;

// A backward branch from pc to head: a round that came back to the recorded
// state is skipped as often as it fits the budget, else the arrival is recorded.
[[gnu::always_inline]] inline void loopArrival(avr_t *avr, const uint8_t *r, uint32_t head, uint32_t pc, uint64_t burst,
                                               uint64_t &cycle, uint64_t &budget, int &loopMisses)
{
    const bool now = loop.burst == burst;
    const bool same = loop.core == avr && loop.head == head && loop.branch == pc && loop.writes == avr_data_writes
                      && (now || (loop.carried && loop.reads == plainReads))
                      && std::memcmp(r, loop.regs, sizeof loop.regs) == 0
                      && std::memcmp(avr->sreg, loop.flags, sizeof loop.flags) == 0;
    if (same) {
        if (now) {
            // a round came back: its cycles, and whether it read a plain register
            loop.period = cycle - loop.cycle;
            loop.carried = loop.reads == plainReads;
        }
        // a round completes while more than its cycles are left
        const uint64_t period = loop.period;
        if (budget > period) {
            const uint64_t rounds = (budget - 1) / period;
            cycle += rounds * period;
            budget -= rounds * period;
            avr->cycle = cycle;
            avr_loop_cycles += rounds * period;
        }
    } else {
        ++loopMisses;
        loop.core = avr;
        loop.head = head;
        loop.branch = pc;
        loop.writes = avr_data_writes;
        loop.period = 0;
        loop.carried = false;
        std::memcpy(loop.regs, r, sizeof loop.regs);
        std::memcpy(loop.flags, avr->sreg, sizeof loop.flags);
    }
    loop.reads = plainReads;
    loop.cycle = cycle;
    loop.burst = burst;
}

// The data paths below take the executor's burst flag and clear it whenever
// they leave for the register handlers, which may change anything.
inline uint8_t readData(avr_t *avr, uint16_t addr, bool &fast)
{
    if (addr < 0x20)
        return avr->data[addr];
    if (addr > avr->io_end && addr <= avr->ram_end)
        return avr->data[addr];
    fast = false;
    return _avr_get_ram(avr, addr);
}

inline void writeData(avr_t *avr, uint16_t addr, uint8_t v, bool &fast)
{
    if (addr > avr->io_end && addr <= avr->ram_end) {
        avr->data[addr] = v;
        ++avr_data_writes;
        return;
    }
    fast = false;
    _avr_set_ram(avr, addr, v);
}

inline uint8_t extByte(avr_t *avr, uint16_t addr)
{
    return addr ? avr->data[addr] : 0;
}

void invalidOpcode(avr_t *avr, uint16_t op)
{
    AVR_LOG(avr, LOG_ERROR, "\x1b[31mCORE: *** %04x: Invalid Opcode SP=%04x O=%04x \x1b[0m\n", avr->pc,
            _avr_sp_get(avr), op);
}

} // namespace

namespace {
// A fetch from the read-while-write section is blocked only while RWWSB
// (SPMCSR 0x57, bit 6 on both chips) is set: that bit is tested here, before
// the self-programming unit is asked.
[[gnu::always_inline]] inline bool fetchBlocked(avr_t *avr, uint32_t addr)
{
    return avr->flash_control && addr <= 0x6FFF && (avr->data[0x57] & 0x40) && avr_flash_fetch_blocked(avr, addr);
}

[[gnu::always_inline]] inline uint16_t flashRead16(avr_t *avr, uint32_t addr)
{
    if (addr >= avr->flash_end || fetchBlocked(avr, addr))
        return 0xFFFF;
    return uint16_t(avr->flash[addr] | (avr->flash[addr + 1] << 8));
}

[[gnu::always_inline]] inline bool isTwoWords(avr_t *avr, uint32_t pc)
{
    if (pc >= avr->flash_end || fetchBlocked(avr, pc))
        return false;
    uint16_t o = uint16_t((avr->flash[pc] | (avr->flash[pc + 1] << 8)) & 0xFC0F);
    return o == 0x9200 || o == 0x9000 || o == 0x940C || o == 0x940D || o == 0x940E || o == 0x940F;
}
} // namespace

uint16_t _avr_flash_read16le(avr_t *avr, uint32_t addr)
{
    return flashRead16(avr, addr);
}

bool _avr_is_instruction_32_bits(avr_t *avr, uint32_t pc)
{
    return isTwoWords(avr, pc);
}

namespace {
// Inlined into the executor: calls and returns are hot in compiled firmware.
[[gnu::always_inline]] inline uint16_t spGet(avr_t *avr)
{
    return uint16_t(avr->data[R_SPL] | (avr->data[R_SPH] << 8));
}
} // namespace

uint16_t _avr_sp_get(avr_t *avr)
{
    return spGet(avr);
}

namespace {
// SP without handlers or endpoints is stored directly; otherwise through the
// register path so that hooks see the write.
inline bool plainIo(avr_t *avr, uint16_t addr)
{
    const avr_io_slot_t &s = avr->io[AVR_DATA_TO_IO(addr)];
    return !s.w && !s.irq;
}

inline void setSp(avr_t *avr, uint16_t sp, bool &fast)
{
    if (plainIo(avr, R_SPL) && plainIo(avr, R_SPH)) {
        avr->data[R_SPL] = uint8_t(sp);
        avr->data[R_SPH] = uint8_t(sp >> 8);
        ++avr_data_writes;
    } else {
        fast = false;
        _avr_sp_set(avr, sp);
    }
}

inline void pushByte(avr_t *avr, uint16_t sp, uint8_t v, bool &fast)
{
    if (sp > avr->io_end && sp <= avr->ram_end) {
        avr->data[sp] = v;
        ++avr_data_writes;
    } else {
        fast = false;
        _avr_set_ram(avr, sp, v);
    }
}

inline uint8_t popByte(avr_t *avr, uint16_t sp, bool &fast)
{
    if (sp > avr->io_end && sp <= avr->ram_end)
        return avr->data[sp];
    fast = false;
    return _avr_get_ram(avr, sp);
}
} // namespace

namespace {
// SREG without handlers or endpoints, as _avr_get_ram and _avr_set_r treat it.
[[gnu::always_inline]] inline uint8_t readSreg(avr_t *avr)
{
    uint8_t v = 0, odd = 0;
    for (int i = 0; i < 8; ++i) {
        v = uint8_t(v | (avr->sreg[i] & 1) << i);
        odd |= avr->sreg[i] & 0xFE;
    }
    if (odd) // a flag other than 0 or 1: the register path warns about it
        v = avr_sreg_byte(avr);
    avr->data[R_SREG] = v;
    ++avr_data_writes;
    return v;
}

[[gnu::always_inline]] inline void writeSreg(avr_t *avr, uint8_t v)
{
    avr->data[R_SREG] = v;
    for (int i = 0; i < 7; ++i)
        avr->sreg[i] = (v >> i) & 1;
    if (!(v & 0x80)) {
        avr->sreg[S_I] = 0;
        avr->interrupt_state = 0;
    } else if (!avr->sreg[S_I]) {
        avr->sreg[S_I] = 1;
        avr->interrupt_state = -2;
    }
}
} // namespace

void _avr_sp_set(avr_t *avr, uint16_t sp)
{
    _avr_set_r(avr, R_SPL, uint8_t(sp));
    _avr_set_r(avr, R_SPH, uint8_t(sp >> 8));
}

namespace {
// A taken skip (CPSE, SBIC/SBIS, SBRC/SBRS) steps over a one- or two-word
// instruction in two or three cycles.
[[gnu::always_inline]] inline void skipNext(avr_t *avr, uint32_t &new_pc, int &cycles)
{
    if (isTwoWords(avr, new_pc)) {
        new_pc += 4;
        cycles = 3;
    } else {
        new_pc += 2;
        cycles = 2;
    }
}

// Relative jumps and calls wrap around the flash, whose size is a power of two
// on both chips: a mask then, not a division.
[[gnu::always_inline]] inline uint32_t wrapFlash(avr_t *avr, int64_t target)
{
    const uint32_t size = avr->flash_end + 1;
    if ((size & avr->flash_end) == 0)
        return uint32_t(target) & avr->flash_end;
    return uint32_t(target) % size;
}

[[gnu::always_inline]] inline int pushAddr(avr_t *avr, uint32_t addr, bool &fast)
{
    uint16_t sp = spGet(avr);
    uint32_t w = addr >> 1;
    for (int i = 0; i < avr->return_address_bytes; ++i, w >>= 8) {
        pushByte(avr, sp, uint8_t(w), fast);
        sp = uint16_t(sp - 1);
    }
    setSp(avr, sp, fast);
    return avr->return_address_bytes;
}

[[gnu::always_inline]] inline uint32_t popAddr(avr_t *avr, bool &fast)
{
    uint16_t sp = spGet(avr);
    uint32_t w = 0;
    for (int i = 0; i < avr->return_address_bytes; ++i) {
        sp = uint16_t(sp + 1);
        w = (w << 8) | popByte(avr, sp, fast);
    }
    setSp(avr, sp, fast);
    return w << 1;
}
} // namespace

int _avr_push_addr(avr_t *avr, uint32_t addr)
{
    bool fast = false;
    return pushAddr(avr, addr, fast);
}

uint32_t _avr_pop_addr(avr_t *avr)
{
    bool fast = false;
    return popAddr(avr, fast);
}

bool avr_loop_skip = true;
uint64_t avr_loop_cycles = 0;
uint32_t avr_data_writes = 0;

uint32_t avr_run_one(avr_t *avr)
{
    // Each handler ends with its own fetch and dispatch on the opcode's high
    // byte, so the host's branch predictor sees one indirect jump per
    // instruction group.
    static void *const top[256] = {
        &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,   &&L0,
        &&L0,   &&L0,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,   &&L1,
        &&L1,   &&L1,   &&L1,   &&L1,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,
        &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L2,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,
        &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L3,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,
        &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L4,   &&L5,   &&L5,   &&L5,   &&L5,
        &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L5,   &&L6,   &&L6,
        &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,   &&L6,
        &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,   &&L7,
        &&L7,   &&L7,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,   &&L8,
        &&L8,   &&L8,   &&L8,   &&L8,   &&L9_0, &&L9_0, &&L9_2, &&L9_2, &&L9_4, &&L9_4, &&L9_6, &&L9_6, &&L9_8, &&L9_8,
        &&L9_8, &&L9_8, &&L9_C, &&L9_C, &&L9_C, &&L9_C, &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,
        &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LA,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,
        &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LB,   &&LC,   &&LC,   &&LC,   &&LC,
        &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LC,   &&LD,   &&LD,
        &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,   &&LD,
        &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,   &&LE,
        &&LE,   &&LE,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,   &&LF,
        &&LF,   &&LF,   &&LF,   &&LF,
    };
    uint32_t pc = 0, new_pc = 0;
    uint16_t op = 0;
    int cycles = 1;
    uint8_t *__restrict r = avr->data;
    // The burst's cycle count and budget live in locals and are written to the
    // core record at every instruction boundary, so register handlers see the
    // core as it is. `fast` holds while nothing outside the executor has run
    // since the state, interrupt, wait and hold-off fields were last found
    // clear; whatever may change them clears it, and the next boundary then
    // reads everything from the core record again.
    uint64_t cycle = 0, budget = 0;
    bool fast = false;
    // A burst that comes back by the same backward branch to the same
    // registers and flags, no data written meanwhile, runs the same round
    // again and again until the burst ends: whole rounds that fit the budget
    // are counted without running them. Nothing outside the executor runs in
    // a burst; between bursts only a data write (an interrupt's entry among
    // them) or a peripheral's change of a plain register can change what a
    // round reads, so a round that reads no plain register is known in the
    // next burst too.
    int loopMisses = avr_loop_skip ? 0 : kLoopMisses;
    const uint64_t burst = ++bursts;
    // fixed once the core is set up
    const uint8_t *const flash = avr->flash;
    const uint32_t flashEnd = avr->flash_end;
    const bool selfProgramming = avr->flash_control != nullptr;

#define FETCH()                                                                                                        \
    do {                                                                                                               \
        pc = avr->pc;                                                                                                  \
        if (pc >= flashEnd) {                                                                                          \
            crash(avr);                                                                                                \
            return 0;                                                                                                  \
        }                                                                                                              \
        /* RWWSB first, as fetchBlocked() */                                                                           \
        if (selfProgramming && pc <= 0x6FFF && (r[0x57] & 0x40) && avr_flash_fetch_blocked(avr, pc))                   \
            op = 0xFFFF;                                                                                               \
        else                                                                                                           \
            op = uint16_t(flash[pc] | (flash[pc + 1] << 8));                                                           \
        new_pc = pc + 2;                                                                                               \
        cycles = 1;                                                                                                    \
        goto *top[op >> 8];                                                                                            \
    } while (0)

#define START()                                                                                                        \
    do {                                                                                                               \
        cycle = avr->cycle;                                                                                            \
        budget = avr->burst_budget;                                                                                    \
        fast = avr->state == cpu_Running && avr->interrupt_state == 0 && avr->interrupt_holdoff == 0                   \
               && cycle >= avr->core_wait_until;                                                                       \
    } while (0)

#define NEXT()                                                                                                         \
    do {                                                                                                               \
        if (!fast)                                                                                                     \
            goto next;                                                                                                 \
        cycle += uint64_t(cycles);                                                                                     \
        avr->cycle = cycle;                                                                                            \
        if (uint64_t(cycles) < budget) {                                                                               \
            budget -= uint64_t(cycles);                                                                                \
            avr->burst_budget = budget;                                                                                \
            avr->pc = new_pc;                                                                                          \
            FETCH();                                                                                                   \
        }                                                                                                              \
        return new_pc;                                                                                                 \
    } while (0)

// Anything that runs code outside the executor or changes the interrupt state.
#define LEAVES(...)                                                                                                    \
    do {                                                                                                               \
        fast = false;                                                                                                  \
        __VA_ARGS__;                                                                                                   \
    } while (0)

    START();
    FETCH();

    // the boundary after an instruction that may have changed the core: every
    // field from the core record
next:
    ++avr_data_writes; // whatever ran outside may have changed what a loop reads
    avr->cycle += uint64_t(cycles);
    if (avr->interrupt_holdoff)
        avr->interrupt_holdoff--;
    if (avr->state == cpu_Running && uint64_t(cycles) < avr->burst_budget && avr->cycle >= avr->core_wait_until
        && avr->interrupt_state == 0) {
        avr->pc = new_pc;
        avr->burst_budget -= uint64_t(cycles);
        START();
        FETCH();
    }
    return new_pc;

    // NEXT for a branch taken backward
backward:
    if (!fast)
        goto next;
    cycle += uint64_t(cycles);
    avr->cycle = cycle;
    if (uint64_t(cycles) >= budget)
        return new_pc;
    budget -= uint64_t(cycles);
    if (loopMisses < kLoopMisses)
        loopArrival(avr, r, new_pc, pc, burst, cycle, budget, loopMisses);
    avr->burst_budget = budget;
    avr->pc = new_pc;
    FETCH();

L0 : {
    switch ((op >> 10) & 3) {
    case 0:
        switch ((op >> 8) & 3) {
        case 0:
            if (op != 0)
                LEAVES(invalidOpcode(avr, op));
            break;
        case 1: { // MOVW
            int d = ((op >> 4) & 0xF) << 1, s = (op & 0xF) << 1;
            r[d] = r[s];
            r[d + 1] = r[s + 1];
        } break;
        case 2: { // MULS
            int8_t a = int8_t(r[16 + ((op >> 4) & 0xF)]), b = int8_t(r[16 + (op & 0xF)]);
            int16_t res = int16_t(a * b);
            setReg16Direct(avr, 0, uint16_t(res));
            avr->sreg[S_C] = (uint16_t(res) >> 15) & 1;
            avr->sreg[S_Z] = res == 0;
            cycles = 2;
        } break;
        case 3: {
            int d = 16 + ((op >> 4) & 7), s = 16 + (op & 7);
            int kind = ((op >> 6) & 2) | ((op >> 3) & 1);
            int32_t res;
            if (kind == 0) // MULSU
                res = int32_t(int8_t(r[d])) * int32_t(r[s]);
            else if (kind == 1) // FMUL
                res = int32_t(r[d]) * int32_t(r[s]);
            else if (kind == 2) // FMULS
                res = int32_t(int8_t(r[d])) * int32_t(int8_t(r[s]));
            else // FMULSU
                res = int32_t(int8_t(r[d])) * int32_t(r[s]);
            uint16_t v = uint16_t(res);
            avr->sreg[S_C] = (v >> 15) & 1;
            if (kind != 0)
                v = uint16_t(v << 1);
            avr->sreg[S_Z] = v == 0;
            setReg16Direct(avr, 0, v);
            cycles = 2;
        } break;
        }
        break;
    case 1: { // CPC
        int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
        uint8_t vd = r[d], vr = r[s];
        uint8_t res = uint8_t(vd - vr - avr->sreg[S_C]);
        flagsSub(avr, res, vd, vr, true);
    } break;
    case 2: { // SBC
        int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
        uint8_t vd = r[d], vr = r[s];
        uint8_t res = uint8_t(vd - vr - avr->sreg[S_C]);
        r[d] = res;
        flagsSub(avr, res, vd, vr, true);
    } break;
    case 3: { // ADD
        int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
        uint8_t vd = r[d], vr = r[s];
        uint8_t res = uint8_t(vd + vr);
        r[d] = res;
        flagsAdd(avr, res, vd, vr);
    } break;
    }
}
    NEXT();
L1 : {
    int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
    uint8_t vd = r[d], vr = r[s];
    switch ((op >> 10) & 3) {
    case 0: // CPSE
        if (vd == vr) {
            skipNext(avr, new_pc, cycles);
        }
        break;
    case 1: // CP
        flagsSub(avr, uint8_t(vd - vr), vd, vr, false);
        break;
    case 2: { // SUB
        uint8_t res = uint8_t(vd - vr);
        r[d] = res;
        flagsSub(avr, res, vd, vr, false);
    } break;
    case 3: { // ADC
        uint8_t res = uint8_t(vd + vr + avr->sreg[S_C]);
        r[d] = res;
        flagsAdd(avr, res, vd, vr);
    } break;
    }
}
    NEXT();
L2 : {
    int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
    switch ((op >> 10) & 3) {
    case 0:
        r[d] &= r[s];
        flagsLogic(avr, r[d]);
        break;
    case 1:
        r[d] ^= r[s];
        flagsLogic(avr, r[d]);
        break;
    case 2:
        r[d] |= r[s];
        flagsLogic(avr, r[d]);
        break;
    case 3: r[d] = r[s]; break;
    }
}
    NEXT();
L3 : { // CPI
    int d = 16 + ((op >> 4) & 0xF);
    uint8_t k = uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    uint8_t vd = r[d];
    flagsSub(avr, uint8_t(vd - k), vd, k, false);
}
    NEXT();
L4 : { // SBCI
    int d = 16 + ((op >> 4) & 0xF);
    uint8_t k = uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    uint8_t vd = r[d];
    uint8_t res = uint8_t(vd - k - avr->sreg[S_C]);
    r[d] = res;
    flagsSub(avr, res, vd, k, true);
}
    NEXT();
L5 : { // SUBI
    int d = 16 + ((op >> 4) & 0xF);
    uint8_t k = uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    uint8_t vd = r[d];
    uint8_t res = uint8_t(vd - k);
    r[d] = res;
    flagsSub(avr, res, vd, k, false);
}
    NEXT();
L6 : { // ORI
    int d = 16 + ((op >> 4) & 0xF);
    r[d] |= uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    flagsLogic(avr, r[d]);
}
    NEXT();
L7 : { // ANDI
    int d = 16 + ((op >> 4) & 0xF);
    r[d] &= uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    flagsLogic(avr, r[d]);
}
    NEXT();
L8:
LA : { // LDD/STD Y+q, Z+q
    int d = (op >> 4) & 0x1F;
    int q = ((op & 0x2000) >> 8) | ((op & 0x0C00) >> 7) | (op & 7);
    uint16_t base = (op & 8) ? reg16(avr, R_YL) : reg16(avr, R_ZL);
    uint16_t addr = uint16_t(base + q);
    if (op & 0x0200)
        writeData(avr, addr, r[d], fast);
    else
        r[d] = readData(avr, addr, fast);
    cycles = 2;
}
    NEXT();
L9_0 : { // loads
    int d = (op >> 4) & 0x1F;
    switch (op & 0xF) {
    case 0x0: { // LDS
        uint16_t addr = flashRead16(avr, new_pc);
        new_pc += 2;
        r[d] = readData(avr, addr, fast);
        cycles = 2;
    } break;
    case 0x1:
    case 0x2:
    case 0x9:
    case 0xA:
    case 0xC:
    case 0xD:
    case 0xE: {
        int p = (op & 0xF) >= 0xC ? R_XL : ((op & 8) ? R_YL : R_ZL);
        int mode = op & 3; // 0 plain, 1 post-inc, 2 pre-dec
        uint16_t a = reg16(avr, p);
        if (mode == 2)
            a = uint16_t(a - 1);
        uint8_t v = readData(avr, a, fast);
        if (mode == 1)
            a = uint16_t(a + 1);
        if (mode)
            setReg16Direct(avr, p, a);
        r[d] = v;
        cycles = 2;
    } break;
    case 0x4:
    case 0x5: { // LPM Z / Z+
        uint16_t z = reg16(avr, R_ZL);
        int v;
        LEAVES(v = avr_flash_read_lpm(avr, z));
        r[d] = v < 0 ? 0xFF : uint8_t(v);
        if (op & 1)
            setReg16Direct(avr, R_ZL, uint16_t(z + 1));
        cycles = 3;
    } break;
    case 0x6:
    case 0x7: { // ELPM Z / Z+
        if (!avr->rampz_address)
            LEAVES(invalidOpcode(avr, op));
        uint32_t z = reg16(avr, R_ZL) | (uint32_t(extByte(avr, avr->rampz_address)) << 16);
        r[d] = z <= avr->flash_end ? avr->flash[z] : 0xFF;
        if (op & 1) {
            z = (z + 1) & 0xFFFFFF;
            setReg16Direct(avr, R_ZL, uint16_t(z));
            if (avr->rampz_address)
                LEAVES(_avr_set_r(avr, avr->rampz_address, uint8_t(z >> 16)));
        }
        cycles = 3;
    } break;
    case 0xF: { // POP
        uint16_t sp = uint16_t(spGet(avr) + 1);
        uint8_t v = popByte(avr, sp, fast);
        setSp(avr, sp, fast);
        r[d] = v;
        cycles = 2;
    } break;
    default: LEAVES(invalidOpcode(avr, op)); break;
    }
}
    NEXT();
L9_2 : { // stores
    int d = (op >> 4) & 0x1F;
    switch (op & 0xF) {
    case 0x0: { // STS
        uint16_t addr = flashRead16(avr, new_pc);
        new_pc += 2;
        writeData(avr, addr, r[d], fast);
        cycles = 2;
    } break;
    case 0x1:
    case 0x2:
    case 0x9:
    case 0xA:
    case 0xC:
    case 0xD:
    case 0xE: {
        int p = (op & 0xF) >= 0xC ? R_XL : ((op & 8) ? R_YL : R_ZL);
        int mode = op & 3;
        uint8_t v = r[d];
        uint16_t a = reg16(avr, p);
        if (mode == 2)
            a = uint16_t(a - 1);
        writeData(avr, a, v, fast);
        if (mode == 1)
            a = uint16_t(a + 1);
        if (mode)
            setReg16Direct(avr, p, a);
        cycles = 2;
    } break;
    case 0xF: { // PUSH
        uint16_t sp = spGet(avr);
        pushByte(avr, sp, r[d], fast);
        setSp(avr, uint16_t(sp - 1), fast);
        cycles = 2;
    } break;
    default: LEAVES(invalidOpcode(avr, op)); break;
    }
}
    NEXT();
L9_4 : {
    int d = (op >> 4) & 0x1F;
    switch (op & 0xF) {
    case 0x0: // COM
        r[d] = uint8_t(~r[d]);
        avr->sreg[S_C] = 1;
        flagsLogic(avr, r[d]);
        break;
    case 0x1: { // NEG
        uint8_t vd = r[d];
        uint8_t res = uint8_t(0 - vd);
        r[d] = res;
        avr->sreg[S_H] = ((res | vd) >> 3) & 1;
        avr->sreg[S_V] = res == 0x80;
        avr->sreg[S_C] = res != 0;
        setZNS(avr, res);
    } break;
    case 0x2: // SWAP
        r[d] = uint8_t((r[d] >> 4) | (r[d] << 4));
        break;
    case 0x3: { // INC
        uint8_t res = uint8_t(r[d] + 1);
        r[d] = res;
        avr->sreg[S_V] = res == 0x80;
        setZNS(avr, res);
    } break;
    case 0x5: { // ASR
        uint8_t vd = r[d];
        uint8_t res = uint8_t((vd >> 1) | (vd & 0x80));
        r[d] = res;
        flagsShiftRight(avr, res, vd & 1);
    } break;
    case 0x6: { // LSR
        uint8_t vd = r[d];
        uint8_t res = uint8_t(vd >> 1);
        r[d] = res;
        flagsShiftRight(avr, res, vd & 1);
    } break;
    case 0x7: { // ROR
        uint8_t vd = r[d];
        uint8_t res = uint8_t((vd >> 1) | (avr->sreg[S_C] << 7));
        r[d] = res;
        flagsShiftRight(avr, res, vd & 1);
    } break;
    case 0xA: { // DEC
        uint8_t res = uint8_t(r[d] - 1);
        r[d] = res;
        avr->sreg[S_V] = res == 0x7F;
        setZNS(avr, res);
    } break;
    case 0x8:
        if ((op & 0xFF8F) == 0x9408) { // BSET
            int b = (op >> 4) & 7;
            if (b == S_I && !avr->sreg[S_I])
                LEAVES(avr->interrupt_state = -2);
            avr->sreg[b] = 1;
        } else if ((op & 0xFF8F) == 0x9488) { // BCLR
            int b = (op >> 4) & 7;
            avr->sreg[b] = 0;
            if (b == S_I)
                avr->interrupt_state = 0;
        } else {
            switch (op) {
            case 0x9508: // RET
                new_pc = popAddr(avr, fast);
                cycles = 2 + avr->return_address_bytes;
                break;
            case 0x9518: // RETI
                LEAVES(avr_interrupt_reti(avr));
                new_pc = popAddr(avr, fast);
                cycles = 2 + avr->return_address_bytes;
                if (!avr->sreg[S_I])
                    avr->interrupt_state = -2;
                avr->sreg[S_I] = 1;
                break;
            case 0x9588: // SLEEP
                LEAVES(avr_enter_sleep(avr));
                break;
            case 0x9598: // BREAK
                break;
            case 0x95A8: // WDR
                LEAVES(avr_ioctl(avr, AVR_IOCTL_DEF('w', 'd', 't', 'r'), nullptr));
                break;
            case 0x95C8: { // LPM r0
                int v;
                LEAVES(v = avr_flash_read_lpm(avr, reg16(avr, R_ZL)));
                r[0] = v < 0 ? 0xFF : uint8_t(v);
                cycles = 3;
            } break;
            case 0x95D8: { // ELPM r0
                if (!avr->rampz_address)
                    LEAVES(invalidOpcode(avr, op));
                uint32_t z = reg16(avr, R_ZL) | (uint32_t(extByte(avr, avr->rampz_address)) << 16);
                r[0] = z <= avr->flash_end ? avr->flash[z] : 0xFF;
                cycles = 3;
            } break;
            case 0x95E8: // SPM
                LEAVES(avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr));
                break;
            default: LEAVES(invalidOpcode(avr, op)); break;
            }
        }
        break;
    case 0x9:
        switch (op) {
        case 0x9409: // IJMP
            new_pc = uint32_t(reg16(avr, R_ZL)) << 1;
            cycles = 2;
            break;
        case 0x9419: // EIJMP
            if (!avr->eind_address)
                LEAVES(invalidOpcode(avr, op));
            new_pc = ((uint32_t(extByte(avr, avr->eind_address)) << 16) | reg16(avr, R_ZL)) << 1;
            cycles = 2;
            break;
        case 0x9509: // ICALL
            cycles = 1 + pushAddr(avr, new_pc, fast);
            new_pc = uint32_t(reg16(avr, R_ZL)) << 1;
            break;
        case 0x9519: // EICALL
            if (!avr->eind_address)
                LEAVES(invalidOpcode(avr, op));
            cycles = 1 + pushAddr(avr, new_pc, fast);
            new_pc = ((uint32_t(extByte(avr, avr->eind_address)) << 16) | reg16(avr, R_ZL)) << 1;
            break;
        default: LEAVES(invalidOpcode(avr, op)); break;
        }
        break;
    case 0xC:
    case 0xD: { // JMP
        uint32_t k = (uint32_t((op >> 3) & 0x3E) | (op & 1)) << 16;
        k |= flashRead16(avr, new_pc);
        new_pc = k << 1;
        cycles = 3;
    } break;
    case 0xE:
    case 0xF: { // CALL
        uint32_t k = (uint32_t((op >> 3) & 0x3E) | (op & 1)) << 16;
        k |= flashRead16(avr, new_pc);
        cycles = 2 + pushAddr(avr, new_pc + 2, fast);
        new_pc = k << 1;
    } break;
    default: // 0x4 reserved, 0xB DES, reserved
        LEAVES(invalidOpcode(avr, op));
        break;
    }
}
    NEXT();
L9_6 : { // ADIW / SBIW
    int p = 24 + ((op >> 3) & 6);
    uint8_t k = uint8_t(((op & 0xC0) >> 2) | (op & 0xF));
    uint16_t v = reg16(avr, p);
    uint16_t res;
    if (!(op & 0x100)) {
        res = uint16_t(v + k);
        avr->sreg[S_V] = ((~v & res) >> 15) & 1;
        avr->sreg[S_C] = ((~res & v) >> 15) & 1;
    } else {
        res = uint16_t(v - k);
        avr->sreg[S_V] = ((v & ~res) >> 15) & 1;
        avr->sreg[S_C] = ((res & ~v) >> 15) & 1;
    }
    setReg16Direct(avr, p, res);
    avr->sreg[S_Z] = res == 0;
    avr->sreg[S_N] = res >> 15;
    avr->sreg[S_S] = avr->sreg[S_N] ^ avr->sreg[S_V];
    cycles = 2;
}
    NEXT();
L9_8 : { // CBI, SBIC, SBI, SBIS
    uint16_t io = uint16_t(((op >> 3) & 0x1F) + 0x20);
    int b = op & 7;
    fast = false; // the bit instructions always take the register path
    uint8_t v = _avr_get_ram(avr, io);
    uint8_t w1c = avr->io_shared_w1c[io - 0x20];
    switch ((op >> 8) & 3) {
    case 0: // CBI
        _avr_set_ram(avr, io, uint8_t(v & ~(1 << b) & ~w1c));
        cycles = 2;
        break;
    case 2: // SBI
        _avr_set_ram(avr, io, uint8_t(((v & ~w1c) | (1 << b))));
        cycles = 2;
        break;
    case 1:   // SBIC
    case 3: { // SBIS
        bool set = (v >> b) & 1;
        if (set == bool((op >> 9) & 1)) {
            skipNext(avr, new_pc, cycles);
        }
    } break;
    }
}
    NEXT();
L9_C : { // MUL
    int d = (op >> 4) & 0x1F, s = ((op >> 5) & 0x10) | (op & 0xF);
    uint16_t res = uint16_t(r[d] * r[s]);
    setReg16Direct(avr, 0, res);
    avr->sreg[S_C] = res >> 15;
    avr->sreg[S_Z] = res == 0;
    cycles = 2;
}
    NEXT();
LB : { // IN / OUT
    uint16_t io = uint16_t((((op >> 5) & 0x30) | (op & 0xF)) + 0x20);
    int d = (op >> 4) & 0x1F;
    if (io != R_SREG && plainIo(avr, io)) {
        if (op & 0x0800) {
            avr->data[io] = r[d];
            ++avr_data_writes;
        } else {
            r[d] = avr->data[io];
            ++plainReads;
        }
    } else if (io == R_SREG && plainIo(avr, io)) {
        if (op & 0x0800)
            LEAVES(writeSreg(avr, r[d]));
        else
            r[d] = readSreg(avr);
    } else if (op & 0x0800) {
        LEAVES(_avr_set_ram(avr, io, r[d]));
    } else {
        LEAVES(r[d] = _avr_get_ram(avr, io));
    }
}
    NEXT();
LC : { // RJMP
    int16_t k = int16_t(op << 4) >> 4;
    new_pc = wrapFlash(avr, int64_t(pc) + 2 + 2 * k);
    cycles = 2;
    if (new_pc <= pc)
        goto backward;
}
    NEXT();
LD : { // RCALL
    int16_t k = int16_t(op << 4) >> 4;
    cycles = 1 + pushAddr(avr, new_pc, fast);
    new_pc = wrapFlash(avr, int64_t(pc) + 2 + 2 * k);
}
    NEXT();
LE: // LDI
    r[16 + ((op >> 4) & 0xF)] = uint8_t(((op & 0xF00) >> 4) | (op & 0xF));
    NEXT();
LF : {
    if (!(op & 0x0800)) { // BRBS / BRBC
        int b = op & 7;
        bool set = avr->sreg[b] != 0;
        if (set == !(op & 0x0400)) {
            int k = int16_t(op << 6) >> 9;
            new_pc = uint32_t(int64_t(new_pc) + 2 * k);
            cycles = 2;
            if (new_pc <= pc)
                goto backward;
        }
    } else {
        int d = (op >> 4) & 0x1F;
        int b = op & 7;
        switch ((op >> 9) & 3) {
        case 0: // BLD
            r[d] = uint8_t((r[d] & ~(1 << b)) | (avr->sreg[S_T] << b));
            break;
        case 1: // BST
            avr->sreg[S_T] = (r[d] >> b) & 1;
            break;
        case 2:   // SBRC
        case 3: { // SBRS
            bool set = (r[d] >> b) & 1;
            if (set == bool((op >> 9) & 1)) {
                skipNext(avr, new_pc, cycles);
            }
        } break;
        }
    }
}
    NEXT();

#undef FETCH
#undef START
#undef NEXT
#undef LEAVES
}

} // namespace studio::arduino
