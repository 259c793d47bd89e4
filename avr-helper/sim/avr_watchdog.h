// Watchdog: 128 kHz oscillator with the WDP prescaler, interrupt, system reset
// and interrupt-then-reset modes, the timed WDCE sequence, WDR, WDRF and the
// ATmega328P's WDTON fuse.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

struct avr_watchdog_unit_t
{
    avr_io_t io;
    uint16_t wdtcsr_addr = 0;
    avr_bitfield_t wdrf;
    avr_bitfield_t wdce;
    avr_bitfield_t wde;
    avr_bitfield_t wdp[4];
    avr_vector_t vector;
    avr_cycle_count_t timeout_cycles = 0;
    uint8_t reset_pending = 0;
    void (*saved_run)(avr_t *avr) = nullptr;
    uint8_t clearing = 0; // WDIF cleared by a write, not by the interrupt entry
};

constexpr uint32_t AVR_IOCTL_WATCHDOG_RESET = AVR_IOCTL_DEF('w', 'd', 't', 'r');
constexpr uint32_t AVR_IOCTL_WATCHDOG_CLOCK = AVR_IOCTL_DEF('w', 'd', 't', 'c');

void avr_watchdog_init(avr_t *avr, avr_watchdog_unit_t *wd);

} // namespace studio::arduino
