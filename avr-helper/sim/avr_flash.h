// Flash unit: SPMCSR and the SPM instruction, with the simple immediate model
// and the full ATmega328P model (boot section, read-while-write, timing).
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

// Holds the flash unit's state and declares the calls by which the instruction executor consults
// it; a refused opcode fetch or LPM read yields all ones.
struct avr_flash_unit_t
{
    avr_io_t io;
    uint8_t flags = 0;
    uint16_t *page_buffer = nullptr;
    uint8_t *page_written = nullptr;
    uint16_t page_size = 0;
    uint16_t spmcsr_addr = 0;
    avr_bitfield_t spmen, pgers, pgwrt, blbset, rwwsre;
    avr_vector_t spm_ready;
    uint32_t boot_start = 0;
    uint32_t op_address = 0;
    uint64_t spmen_cycle = 0;
    uint64_t ivce_until = 0;
    uint64_t op_start = 0;
    uint64_t op_source_cycles = 0;
    uint32_t source_frequency = 0;
    uint16_t divider = 1;
    uint8_t lock_value = 0xFF;
    uint8_t op = 0;
};

constexpr uint8_t AVR_SELFPROG_HAVE_RWW = 1;

void avr_flash_init(avr_t *avr, avr_flash_unit_t *unit);
void avr_flash_apply_boot_fuses(avr_t *avr, bool highFuseFromImage);
void avr_flash_set_clock(avr_t *avr, uint32_t sourceFrequency, uint16_t divider);
bool avr_flash_programming_busy(avr_t *avr);
void avr_flash_eeprom_busy_changed(avr_t *avr, bool busy);
// The executor asks only for byte addresses up to 0x6FFF while RWWSB is set. On true it runs
// opcode 0xFFFF, which decodes as SBRS r31,7, not as an invalid opcode.
bool avr_flash_fetch_blocked(avr_t *avr, uint32_t address);
// A negative result means no byte could be read, and LPM then loads 0xFF; hence int, not uint8_t.
int avr_flash_read_lpm(avr_t *avr, uint32_t address);
bool avr_flash_interrupt_blocked(avr_t *avr);

} // namespace studio::arduino
