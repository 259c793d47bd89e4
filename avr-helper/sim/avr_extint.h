// External interrupts INT0..INT7: edge and level sensing on port pins, with a
// per-cycle poll only while a low level is held in strict mode.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

struct avr_extint_unit_t;

struct avr_extint_poll_t
{
    int index = 0;
    avr_extint_unit_t *owner = nullptr;
};

struct avr_extint_entry_t
{
    avr_bitfield_t isc[2];
    avr_vector_t vector;
    uint32_t port_control = 0; // port pin IRQ request; 0 = absent
    uint8_t port_pin = 0;
    uint8_t strict_level = 0;
    avr_extint_poll_t *poll = nullptr;
};

struct avr_extint_unit_t
{
    avr_io_t io;
    avr_extint_entry_t eint[8];
    avr_extint_poll_t poll_records[8];
};

constexpr uint32_t AVR_IOCTL_EXTINT_GETIRQ()
{
    return AVR_IOCTL_DEF('i', 'n', 't', ' ');
}

void avr_extint_init(avr_t *avr, avr_extint_unit_t *extint);
int avr_extint_is_strict_lvl_trig(avr_t *avr, uint8_t n);
void avr_extint_set_strict_lvl_trig(avr_t *avr, uint8_t n, uint8_t value);

} // namespace studio::arduino
