// EEPROM: the EEMPE/EEPE write sequence with its programming times, reads
// with their CPU halt, and the level-triggered ready interrupt.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

struct avr_eeprom_unit_t
{
    avr_io_t io;
    uint8_t *memory = nullptr;
    uint16_t size = 0;
    uint16_t eearh_addr = 0, eearl_addr = 0, eedr_addr = 0, eecr_addr = 0;
    avr_bitfield_t eepm[4];
    avr_bitfield_t eempe, eepe, eere;
    avr_vector_t ready;
    uint16_t write_address = 0;
    uint8_t write_value = 0;
    uint8_t busy = 0;
    uint32_t clock_hz = 0;
    uint16_t clock_divisor = 1;
    uint64_t write_start = 0;
    uint64_t write_duration = 0;
};

// Argument of the 'eegp' and 'eesp' control requests.
struct avr_eeprom_desc_t
{
    uint8_t *ee;
    uint16_t offset;
    uint32_t size;
};

void avr_eeprom_init(avr_t *avr, avr_eeprom_unit_t *eeprom);

} // namespace studio::arduino
