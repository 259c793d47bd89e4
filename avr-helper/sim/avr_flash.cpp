/*
 * Models self-programming of the flash in two ways, chosen by whether avr->flash_control is set.
 * By default the SPM instruction acts at once on the flash array. After the boot fuses are applied
 * to a matching chip, the full model takes over: a control register write opens a short window,
 * SPM starts a timed operation, and a cycle timer commits it. That model also answers the core's
 * questions about blocked fetches, LPM reads and blocked interrupts, using lock bits, boot section
 * and busy flags. The EEPROM module reports its writes here, as the two must not program together.
 */
#include "sim/avr_flash.h"

#include <cstdlib>
#include <cstring>

namespace studio::arduino {

namespace {

// Last address of the section that can be programmed while code runs from the other one. Like the
// register addresses below it is fixed, which suits only the chip that avr_flash_apply_boot_fuses
// accepts.
constexpr uint32_t kRwwEnd = 0x6FFF;
constexpr uint16_t kEecr = 0x3F;
constexpr uint16_t kMcucr = 0x55;
constexpr uint8_t RWWSB = 0x40, SPMIE = 0x80;

avr_flash_unit_t *unitOf(avr_t *avr)
{
    return static_cast<avr_flash_unit_t *>(avr->flash_control);
}

// page_size is in bytes and the buffer holds words, so a 128-byte page has 64 entries, each with
// its own written flag.
void eraseBuffer(avr_flash_unit_t *f)
{
    for (int i = 0; i < f->page_size / 2; ++i) {
        f->page_buffer[i] = 0xFFFF;
        f->page_written[i] = 0;
    }
}

bool eepromBusy(avr_t *avr)
{
    return (avr->data[kEecr] & 0x02) != 0;
}

uint8_t spmcsr(avr_flash_unit_t *f)
{
    return f->io.avr->data[f->spmcsr_addr];
}
void setSpmcsr(avr_flash_unit_t *f, uint8_t v)
{
    avr_core_watch_write(f->io.avr, f->spmcsr_addr, v);
}

// Keeps the ready interrupt at its level: requested while enabled with no SPM operation or EEPROM
// write active, otherwise withdrawn. Call it after each change to one of these conditions.
void updateReady(avr_flash_unit_t *f)
{
    avr_t *avr = f->io.avr;
    uint8_t v = spmcsr(f);
    if ((v & SPMIE) && !(v & 1) && !eepromBusy(avr))
        avr_raise_interrupt(avr, &f->spm_ready);
    else if (avr_is_interrupt_pending(avr, &f->spm_ready))
        avr_clear_interrupt(avr, &f->spm_ready);
}

avr_cycle_count_t spmenExpire(avr_t *avr, avr_cycle_count_t, void *param)
{
    auto *f = static_cast<avr_flash_unit_t *>(param);
    if (avr->flash_control) {
        // 0xC0 keeps only the interrupt enable and RWWSB; the operation bits lapse because no SPM
        // came in time.
        setSpmcsr(f, spmcsr(f) & 0xC0);
        updateReady(f);
    } else {
        avr_regbit_clear(avr, f->spmen);
        AVR_LOG(avr, LOG_WARNING, "FLASH: avr_progen_clear - SPM not received, clearing PRGEN bit\n");
    }
    return 0;
}

void complete(avr_flash_unit_t *f);

avr_cycle_count_t completionTimer(avr_t *, avr_cycle_count_t, void *param)
{
    complete(static_cast<avr_flash_unit_t *>(param));
    return 0;
}

// Commits the running operation. It is reached from the timer, from reset and from a clock change,
// so it cancels the timer itself.
void complete(avr_flash_unit_t *f)
{
    avr_t *avr = f->io.avr;
    avr_cycle_timer_cancel(avr, completionTimer, f);
    if (f->op == 5) {
        for (int i = 0; i < f->page_size; ++i) {
            uint16_t w = f->page_buffer[i / 2];
            uint8_t b = (i & 1) ? uint8_t(w >> 8) : uint8_t(w);
            // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30. A page has to
            // be erased first to take arbitrary data. Words are stored low byte first.
            avr->flash[f->op_address + uint32_t(i)] &= b;
        }
        if (f->op_address + f->page_size > avr->code_end)
            avr->code_end = f->op_address + f->page_size;
        eraseBuffer(f);
    } else if (f->op == 3) {
        memset(avr->flash + f->op_address, 0xFF, f->page_size);
    } else if (f->op == 9) {
        // Lock bits too can only go from 1 to 0.
        avr->lock_bits &= f->lock_value;
    }
    f->op = 0;
    avr->core_wait_until = 0;
    // RWWSB survives the end of the operation, so the section stays unreadable until software
    // re-enables it through SPM.
    setSpmcsr(f, spmcsr(f) & 0xC0);
    updateReady(f);
}

void startOp(avr_flash_unit_t *f, uint8_t op, uint32_t address)
{
    avr_t *avr = f->io.avr;
    f->op = op;
    f->op_address = address;
    // Takes R0 now, since the program may change it before the operation ends. The two top bits
    // are forced to 1 so that the AND never clears them.
    f->lock_value = uint8_t(avr->data[0] | 0xC0);
    // A page in the lower section marks that section busy and lets the CPU run on; a page above it
    // halts the CPU until completion.
    if (op != 9 && address <= kRwwEnd)
        setSpmcsr(f, spmcsr(f) | RWWSB);
    uint64_t freq = f->source_frequency ? f->source_frequency : avr->frequency_hz;
    // 4100 usec at 16 MHz is 65600 undivided cycles, rounded up. With a divider of 8 the timer
    // gets 8200 CPU cycles.
    uint64_t duration = (freq * 4100 + 999999) / 1000000;
    uint64_t div = f->divider ? f->divider : 1;
    uint64_t ticks = (duration + div - 1) / div;
    f->op_start = avr->cycle;
    f->op_source_cycles = duration;
    if (op != 9 && address > kRwwEnd)
        avr->core_wait_until = avr->cycle + ticks;
    avr_cycle_timer_register(avr, ticks, completionTimer, f);
}

void spmcsrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *f = static_cast<avr_flash_unit_t *>(param);
    if (!avr->flash_control) {
        avr_core_watch_write(avr, addr, v);
        // The simple model stores the value as written and opens the same 4-cycle window for SPM.
        if (v & 1)
            avr_cycle_timer_register(avr, 4, spmenExpire, f);
        return;
    }
    uint8_t rwwsb = spmcsr(f) & RWWSB;
    if (f->op) {
        // While an operation runs its bits stay visible and only the interrupt enable can change.
        setSpmcsr(f, uint8_t(f->op | (v & SPMIE) | rwwsb));
    } else {
        // Every write restarts the sequence, so the expiry of an earlier one must not hit the new
        // request.
        avr_cycle_timer_cancel(avr, spmenExpire, f);
        if ((v & 1) && !eepromBusy(avr)) {
            // RWWSB is taken from the register, never from the written value. During an EEPROM
            // write the request is refused and just the interrupt enable is stored.
            setSpmcsr(f, uint8_t((v & ~RWWSB) | rwwsb));
            // Remembered for avr_flash_read_lpm, which checks the window by cycle count.
            f->spmen_cycle = avr->cycle;
            avr_cycle_timer_register(avr, 4, spmenExpire, f);
        } else {
            setSpmcsr(f, uint8_t((v & SPMIE) | rwwsb));
        }
    }
    updateReady(f);
}

void spmFull(avr_flash_unit_t *f)
{
    avr_t *avr = f->io.avr;
    uint8_t v = spmcsr(f);
    if (!(v & 1) || f->op)
        return;
    avr_cycle_timer_cancel(avr, spmenExpire, f);
    uint32_t z = uint32_t(avr->data[R_ZL] | (avr->data[R_ZH] << 8));
    if (avr->rampz_address)
        z |= uint32_t(avr->data[avr->rampz_address]) << 16;
    // SPM has an effect only when executed from the boot section; elsewhere the request is just
    // dropped below.
    if (avr->pc >= f->boot_start) {
        switch (v & 0x3F) {
        case 0x01: {
            // The offset within the page selects the word: with 128-byte pages, Z = 0x86 gives 6 /
            // 2 = 3.
            int idx = int((z % f->page_size) / 2);
            // The first value written to a word stays until the buffer is erased; later ones are
            // ignored.
            if (!f->page_written[idx]) {
                f->page_buffer[idx] = uint16_t(avr->data[0] | (avr->data[1] << 8));
                f->page_written[idx] = 1;
            }
            setSpmcsr(f, spmcsr(f) & ~RWWSB);
        } break;
        case 0x03:
        case 0x05: {
            // Aligns Z down to its page and wraps it into the flash, which requires both sizes to
            // be powers of two.
            uint32_t page = z & ~uint32_t(f->page_size - 1) & avr->flash_end;
            bool boot = page >= f->boot_start;
            // A cleared lock bit forbids the change: 0x10 guards the boot section, 0x04 the
            // application section.
            bool allowed = boot ? (avr->lock_bits & 0x10) : (avr->lock_bits & 0x04);
            if (allowed) {
                startOp(f, uint8_t(v & 0x3F), page);
                // Leaves early so the operation bits remain set until complete() clears them.
                return;
            }
        } break;
        case 0x09: startOp(f, 9, 0); return;
        case 0x11:
            eraseBuffer(f);
            setSpmcsr(f, spmcsr(f) & ~RWWSB);
            break;
        default: break;
        }
    }
    // Reached by quick, refused and unknown requests alike; all of them end here with the
    // operation bits cleared.
    setSpmcsr(f, spmcsr(f) & 0xC0);
    updateReady(f);
}

// Performs the request at once, without timing, lock bits or a check of where the code runs. The
// bits are tested in a fixed order, and with none of them set SPM fills the page buffer.
void spmSimple(avr_flash_unit_t *f)
{
    avr_t *avr = f->io.avr;
    if (!avr_regbit_get(avr, f->spmen))
        return;
    avr_cycle_timer_cancel(avr, spmenExpire, f);
    uint32_t z = uint32_t(avr->data[R_ZL] | (avr->data[R_ZH] << 8));
    if (avr->rampz_address)
        z |= uint32_t(avr->data[avr->rampz_address]) << 16;
    if (avr_regbit_get(avr, f->pgers)) {
        uint32_t page = z & ~uint32_t(f->page_size - 1);
        AVR_LOG(avr, LOG_TRACE, "FLASH: Erasing page %04x (%d)\n", page / f->page_size, f->page_size);
        // A page beyond the end of flash is skipped, which keeps the access inside the array.
        if (page + f->page_size <= avr->flash_end + 1)
            memset(avr->flash + page, 0xFF, f->page_size);
    } else if (avr_regbit_get(avr, f->pgwrt)) {
        uint32_t page = z & ~uint32_t(f->page_size - 1);
        AVR_LOG(avr, LOG_TRACE, "FLASH: Writing page %04x (%d)\n", page / f->page_size, f->page_size);
        if (page + f->page_size <= avr->flash_end + 1) {
            for (int i = 0; i < f->page_size / 2; ++i) {
                // Overwrites the old bytes instead of ANDing them as the full model does.
                avr->flash[page + uint32_t(2 * i)] = uint8_t(f->page_buffer[i]);
                avr->flash[page + uint32_t(2 * i) + 1] = uint8_t(f->page_buffer[i] >> 8);
            }
            if (page + f->page_size > avr->code_end)
                avr->code_end = page + f->page_size;
        }
        eraseBuffer(f);
    } else if (avr_regbit_get(avr, f->blbset)) {
        AVR_LOG(avr, LOG_TRACE, "FLASH: Setting lock bits (ignored)\n");
    } else if (avr_regbit_get(avr, f->rwwsre) && (f->flags & AVR_SELFPROG_HAVE_RWW)) {
        eraseBuffer(f);
    } else {
        uint16_t w = uint16_t(avr->data[0] | (avr->data[1] << 8));
        AVR_LOG(avr, LOG_TRACE, "FLASH: Writing temppage %08x (%04x)\n", z, w);
        int idx = int((z / 2) % (f->page_size / 2));
        if (!f->page_written[idx]) {
            f->page_buffer[idx] = w;
            f->page_written[idx] = 1;
        }
    }
    avr_regbit_clear(avr, f->spmen);
}

avr_cycle_count_t ivceExpire(avr_t *avr, avr_cycle_count_t, void *param)
{
    auto *f = static_cast<avr_flash_unit_t *>(param);
    f->ivce_until = 0;
    avr_core_watch_write(avr, kMcucr, avr->data[kMcucr] & ~1);
    return 0;
}

void mcucrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *f = static_cast<avr_flash_unit_t *>(param);
    uint8_t old = avr->data[kMcucr];
    uint8_t ivsel = old & 2;
    uint8_t ivce = old & 1;
    // The end is exclusive: opened at cycle 100, the window accepts a write at 103 but not at 104.
    bool open = f->ivce_until && avr->cycle < f->ivce_until;
    if (v & 1) {
        // Writing IVCE again inside an open window does not extend it.
        if (!open) {
            f->ivce_until = avr->cycle + 4;
            avr_cycle_timer_register(avr, 4, ivceExpire, f);
            ivce = 1;
        }
    } else if (open) {
        avr_cycle_timer_cancel(avr, ivceExpire, f);
        f->ivce_until = 0;
        ivce = 0;
        // IVSEL changes only here, by a write without IVCE inside the window. At any other time
        // the written IVSEL bit is ignored and the old one kept.
        if (f->boot_start) {
            ivsel = v & 2;
            avr->vector_base = ivsel ? f->boot_start : 0;
            avr->interrupt_holdoff = 2;
        }
    }
    avr_core_watch_write(avr, kMcucr, uint8_t(ivce | ivsel | (v & 0x70)));
}

void readyRunning(avr_irq_t *, uint32_t value, void *param)
{
    if (!value)
        updateReady(static_cast<avr_flash_unit_t *>(param));
}

int flashIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *f = reinterpret_cast<avr_flash_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_DEF('f', 's', 'p', 'm')) {
        if (avr->flash_control == f)
            spmFull(f);
        else
            spmSimple(f);
        return 0;
    }
    if (ctl == AVR_IOCTL_DEF('f', 'b', 'o', 't')) {
        bool flag = param && *static_cast<uint8_t *>(param);
        uint8_t high = avr->fuses[1];
        // Two fuse bits halve the boot size from 4096 bytes down to 512. A high fuse of 0xDE gives
        // 4096 >> 3 = 512, so on a 32 KB flash the boot section starts at 0x7E00.
        uint32_t size = 4096u >> ((high >> 1) & 3);
        f->boot_start = avr->flash_end + 1 - size;
        // Starts in the boot section only if the caller's flag is set and fuse bit 0 is 0, as in
        // 0xDE.
        avr->pc = avr->reset_pc = (flag && !(high & 1)) ? f->boot_start : 0;
        // The request may be repeated, but the handlers are hooked up only the first time. Setting
        // flash_control is what switches to the full model.
        if (avr->flash_control != f) {
            f->divider = 1;
            avr->flash_control = f;
            avr_register_io_write(avr, kMcucr, mcucrWrite, f);
            avr_irq_register_notify(&f->spm_ready.irq[AVR_INT_IRQ_RUNNING], readyRunning, f);
        }
        return 0;
    }
    return -1;
}

void flashReset(avr_io_t *io)
{
    auto *f = reinterpret_cast<avr_flash_unit_t *>(io);
    // A running operation is committed instead of being left half done, which also releases a
    // halted CPU.
    if (f->op)
        complete(f);
    f->ivce_until = 0;
    eraseBuffer(f);
}

void flashDealloc(avr_io_t *io)
{
    auto *f = reinterpret_cast<avr_flash_unit_t *>(io);
    free(f->page_buffer);
    free(f->page_written);
    f->page_buffer = nullptr;
    f->page_written = nullptr;
}

} // namespace

// The caller sets page_size, the register address and the bit fields first. The unit owns both
// buffers until flashDealloc.
void avr_flash_init(avr_t *avr, avr_flash_unit_t *f)
{
    f->page_buffer = static_cast<uint16_t *>(malloc(f->page_size));
    f->page_written = static_cast<uint8_t *>(calloc(f->page_size / 2, 1));
    f->io.kind = "flash";
    f->io.reset = flashReset;
    f->io.ioctl = flashIoctl;
    f->io.dealloc = flashDealloc;
    avr_register_io(avr, &f->io);
    avr_register_vector(avr, &f->spm_ready);
    avr_register_io_write(avr, f->spmcsr_addr, spmcsrWrite, f);
    eraseBuffer(f);
}

void avr_flash_apply_boot_fuses(avr_t *avr, bool highFuseFromImage)
{
    // Any other chip keeps the simple model, and the calls below that use unitOf then take their
    // fallback path.
    if (avr->flash_end != 0x7FFF || avr->signature[0] != 0x1E || avr->signature[1] != 0x95 || avr->signature[2] != 0x0F)
        return;
    uint8_t flag = highFuseFromImage ? 1 : 0;
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 'b', 'o', 't'), &flag);
}

// Has no effect before the boot fuses are applied. A running operation keeps its remaining
// undivided cycles and gets a new end.
void avr_flash_set_clock(avr_t *avr, uint32_t sourceFrequency, uint16_t divider)
{
    avr_flash_unit_t *f = unitOf(avr);
    if (!f)
        return;
    uint16_t old = f->divider ? f->divider : 1;
    f->source_frequency = sourceFrequency;
    f->divider = divider ? divider : 1;
    if (f->op && f->divider != old) {
        uint64_t elapsed = avr->cycle - f->op_start;
        if (elapsed >= (f->op_source_cycles + old - 1) / old) {
            complete(f);
            return;
        }
        // With 65600 cycles to do and 1600 elapsed at divider 1, 64000 remain, or 8000 CPU cycles
        // at divider 8. Registering again replaces the pending timer.
        f->op_source_cycles -= uint64_t(old) * elapsed;
        f->op_start = avr->cycle;
        uint64_t ticks = (f->op_source_cycles + f->divider - 1) / f->divider;
        avr_cycle_timer_register(avr, ticks, completionTimer, f);
        if (f->op != 9 && f->op_address > kRwwEnd)
            avr->core_wait_until = avr->cycle + ticks;
    }
}

bool avr_flash_programming_busy(avr_t *avr)
{
    avr_flash_unit_t *f = unitOf(avr);
    return f && f->op;
}

void avr_flash_eeprom_busy_changed(avr_t *avr, bool busy)
{
    avr_flash_unit_t *f = unitOf(avr);
    if (!f)
        return;
    if (busy) {
        // An EEPROM write discards a partly filled page buffer and a pending SPM request.
        eraseBuffer(f);
        avr_cycle_timer_cancel(avr, spmenExpire, f);
        setSpmcsr(f, spmcsr(f) & 0xC0);
    }
    updateReady(f);
}

// Stays true after an erase or write has finished, until RWWSB is cleared.
bool avr_flash_fetch_blocked(avr_t *avr, uint32_t address)
{
    avr_flash_unit_t *f = unitOf(avr);
    return f && address <= kRwwEnd && (spmcsr(f) & RWWSB);
}

int avr_flash_read_lpm(avr_t *avr, uint32_t address)
{
    avr_flash_unit_t *f = unitOf(avr);
    if (!f)
        return address <= avr->flash_end ? avr->flash[address] : -1;
    uint8_t v = spmcsr(f);
    // Within 4 cycles of the control register write, LPM reads fuses and lock bits (0x09) or the
    // signature row (0x21) instead of flash. The op test is needed because a running lock bit
    // operation shows 0x09 as well.
    if ((v & 1) && !f->op && avr->cycle - f->spmen_cycle <= 4 && ((v & 0x3F) == 0x09 || (v & 0x3F) == 0x21)) {
        avr_cycle_timer_cancel(avr, spmenExpire, f);
        setSpmcsr(f, spmcsr(f) & 0xC0);
        // Uses the copy in v, since the register has just been cleared.
        if ((v & 0x3F) == 0x09) {
            switch (address) {
            case 0: return avr->fuses[0];
            case 1: return avr->lock_bits | 0xC0;
            case 2: return avr->fuses[2] | 0xF8;
            case 3: return avr->fuses[1];
            default: return 0xFF;
            }
        }
        switch (address) {
        case 0: return avr->signature[0];
        case 1: return 0x80;
        case 2: return avr->signature[1];
        case 4: return avr->signature[2];
        default: return 0xFF;
        }
    }
    address &= avr->flash_end;
    if (address <= kRwwEnd && (v & RWWSB))
        return 0xFF;
    bool pcBoot = avr->pc >= f->boot_start;
    bool addrBoot = address >= f->boot_start;
    // Reads within one section always pass. Boot code reading the application needs lock bit 0x08
    // set, and the application reading the boot section needs 0x20.
    if (pcBoot != addrBoot) {
        if (!addrBoot && !(avr->lock_bits & 0x08))
            return 0xFF;
        if (addrBoot && !(avr->lock_bits & 0x20))
            return 0xFF;
    }
    return avr->flash[address];
}

// True while an interrupt must wait: during the IVCE window, the holdoff after a vector move, or a
// CPU halt for programming.
bool avr_flash_interrupt_blocked(avr_t *avr)
{
    avr_flash_unit_t *f = unitOf(avr);
    if (!f)
        return false;
    if (f->ivce_until && avr->cycle < f->ivce_until)
        return true;
    if (avr->interrupt_holdoff)
        return true;
    if (avr->core_wait_until > avr->cycle)
        return true;
    bool vectorsBoot = avr->vector_base != 0;
    bool pcBoot = avr->pc >= f->boot_start;
    // With the vectors in the other section, the lock bit that forbids reading across also holds
    // back interrupts.
    if (vectorsBoot && !pcBoot && !(avr->lock_bits & 0x08))
        return true;
    if (!vectorsBoot && pcBoot && !(avr->lock_bits & 0x20))
        return true;
    return false;
}

} // namespace studio::arduino
