// Analog comparator: compares two millivolt inputs and keeps ACO, the
// comparator interrupt and the output IRQ up to date one cycle after a change.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

enum {
    ACOMP_IRQ_AIN0 = 0,
    ACOMP_IRQ_AIN1,
    ACOMP_IRQ_ADC0,
    ACOMP_IRQ_OUT = 18,
    ACOMP_IRQ_COUNT,
};

struct avr_acomp_unit_t
{
    avr_io_t io;
    uint8_t mux_inputs = 8;
    avr_bitfield_t mux[4];
    avr_bitfield_t pradc, aden, acme;
    uint16_t acsr_addr = 0;
    avr_bitfield_t acis[2];
    avr_bitfield_t acic, aco, acbg, acd;
    char timer_name = '1';
    avr_vector_t vector;
    uint16_t adc_values[16] = {};
    uint16_t ain_values[2] = {};
    avr_irq_t *capture_irq = nullptr;
    // Grows at every update scheduled or run and at reset: ACO, its pending
    // update and the values it compares stay while it does not.
    uint32_t changes = 1;
    // whether no update was pending and ACO matched the inputs, as found at
    // change count `settled_at`
    uint32_t settled_at = 0;
    bool settled = false;
};

constexpr uint32_t AVR_IOCTL_ACOMP_GETIRQ()
{
    return AVR_IOCTL_DEF('a', 'c', 'm', 'p');
}

void avr_acomp_init(avr_t *avr, avr_acomp_unit_t *acomp);
// True when raising comparator input `irq` with `value` would change
// nothing: the value is held, and the update it schedules would leave ACO,
// its interrupt and the output line as they are.
bool avr_acomp_input_holds(avr_irq_t *irq, uint32_t value);
// Input `irq` as a stored input (hook null when it is not one now), and its comparator.
avr_stored_input_t avr_acomp_stored_input(const avr_irq_t *irq, avr_acomp_unit_t **unit);
// Whether an update now would leave ACO, its interrupt and the output line
// as they are, with none pending: the second half of avr_acomp_input_holds.
bool avr_acomp_settle_now(avr_acomp_unit_t *c);
inline bool avr_acomp_settled(avr_acomp_unit_t *c)
{
    return c->settled_at == c->changes ? c->settled : avr_acomp_settle_now(c);
}
// The change count of the comparator whose input `irq` is, or null.
const uint32_t *avr_acomp_changes(const avr_irq_t *irq);

} // namespace studio::arduino
