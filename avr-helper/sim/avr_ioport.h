// General-purpose I/O port unit: PORTx, DDRx, PINx, overrides, outside drive
// and pin-change interrupts.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

enum {
    IOPORT_IRQ_PIN0 = 0,
    IOPORT_IRQ_PIN_ALL = 8,
    IOPORT_IRQ_DIRECTION_ALL = 9,
    IOPORT_IRQ_REG_PORT = 10,
    IOPORT_IRQ_REG_PIN = 11,
    IOPORT_IRQ_PULLUP = 12,
    IOPORT_IRQ_OUTPUT_ENABLE = 13,
    IOPORT_IRQ_COUNT = 14,
};

constexpr uint32_t AVR_IOCTL_IOPORT_GETIRQ(char l)
{
    return AVR_IOCTL_DEF('i', 'o', 'g', l);
}
constexpr uint32_t AVR_IOCTL_IOPORT_GETSTATE(char l)
{
    return AVR_IOCTL_DEF('i', 'o', 's', l);
}
constexpr uint32_t AVR_IOCTL_IOPORT_SETSTATE(char l)
{
    return AVR_IOCTL_DEF('i', 'o', 'p', l);
}
constexpr uint32_t AVR_IOCTL_IOPORT_GETUNIT(char l)
{
    return AVR_IOCTL_DEF('i', 'o', 'b', l);
}
constexpr uint32_t AVR_IOCTL_IOPORT_GETUNIT_REGBIT = AVR_IOCTL_DEF('i', 'o', 'b', 'r');
constexpr uint32_t AVR_IOCTL_IOPORT_GETIRQ_REGBIT = AVR_IOCTL_DEF('i', 'o', 'g', 'r');

struct avr_ioport_override_t
{
    uint8_t mask = 0;
    uint8_t level = 0;
    uint8_t force_input = 0;
    uint8_t force_output = 0;
};

struct avr_ioport_unit_t
{
    avr_io_t io;
    char name = 0;
    uint16_t port_addr = 0, ddr_addr = 0, pin_addr = 0;
    avr_bitfield_t pullup_disable;
    uint16_t input_disable_addr = 0;
    uint8_t input_disable_mask = 0;
    uint8_t input_disable_shift = 0;
    uint8_t levels = 0;
    uint8_t notifying = 0;
    uint8_t external_drive = 0, external_level = 0;
    avr_ioport_override_t overrides[5];
    avr_vector_t pcint;
    uint16_t pcint_mask_addr = 0;
    uint8_t state_mask = 0, state_level = 0;
    // Grows as every refresh begins and ends; every change of direction,
    // drive, override, pull-up or outside level ends in one.
    uint32_t changes = 1;
    // the snapshot word as found at change count `state_at`, with the
    // pull-up disable bit as it was (PORT and DDR are in the word)
    uint32_t state_at = 0;
    uint8_t state_pud = 0;
    uint64_t state_word = 0;
};

// Port snapshot word: bits 0..6 letter, 7..14 PORT, 15..22 DDR, 23..30 pin
// levels; byte 4 driven mask, byte 5 pull-up mask.
using avr_ioport_state_t = uint64_t;

struct avr_ioport_getunit_t
{
    avr_ioport_unit_t *unit;
    uint8_t mask;
};

struct avr_ioport_getunit_regbit_t
{
    avr_bitfield_t bit;
    avr_ioport_unit_t *unit;
    uint8_t mask;
};

struct avr_ioport_getirq_t
{
    avr_bitfield_t bit;
    avr_irq_t *irq[8];
};

void avr_ioport_init(avr_t *avr, avr_ioport_unit_t *port);
avr_ioport_unit_t *avr_ioport_get_named_pin(avr_t *avr, char letter, int bit, uint8_t *mask);
avr_ioport_unit_t *avr_ioport_getpin(avr_t *avr, avr_bitfield_t rb, uint8_t *mask);
void avr_ioport_override(avr_ioport_unit_t *unit, uint8_t mask, int slot, bool enable, bool level, int type);
// True when the pins of `mask` are driven from outside as given already.
bool avr_ioport_input_holds(const avr_ioport_unit_t *unit, uint8_t mask, bool drive, bool level);
void avr_ioport_drive_input(avr_ioport_unit_t *unit, uint8_t mask, bool drive, bool level);
// The port's snapshot word, as AVR_IOCTL_IOPORT_GETSTATE gives it.
avr_ioport_state_t avr_ioport_state(avr_ioport_unit_t *unit);
bool avr_ioport_is_output(avr_ioport_unit_t *unit, uint8_t mask);
bool avr_ioport_level(avr_ioport_unit_t *unit, uint8_t mask);

} // namespace studio::arduino
