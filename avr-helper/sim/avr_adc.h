// ADC with the datasheet's conversion timing: 13 ADC clocks (25 for the first
// after enabling), sample-and-hold point, ADC clock alignment of ADSC starts,
// auto-trigger sources, free running and the ADCL/ADCH read lock. Channel
// voltages arrive on IRQs in millivolts.
#pragma once

#include "sim/avr_core.h"

namespace studio::arduino {

enum {
    ADC_IRQ_ADC0 = 0,
    ADC_IRQ_TEMP = 16,
    ADC_IRQ_TRIGGER_IN = 17,
    ADC_IRQ_TRIGGER_OUT = 18,
    ADC_IRQ_COUNT = 19,
};

enum : uint8_t {
    ADC_MUX_NONE = 0,
    ADC_MUX_SINGLE = 2,
    ADC_MUX_DIFF = 3,
    ADC_MUX_TEMP = 4,
    ADC_MUX_REF = 5,
    ADC_MUX_VCC4 = 6,
};

// Mux table entry: kind (3 bits), gain (8), negative channel (8), positive
// channel or millivolts (13), packed into the IRQ value of ">trigger_out".
struct avr_adc_mux_t
{
    uint32_t kind : 3, gain : 8, diff : 8, src : 13;
};

constexpr avr_adc_mux_t AVR_ADC_SINGLE(uint32_t ch)
{
    return {ADC_MUX_SINGLE, 0, 0, ch};
}
constexpr avr_adc_mux_t AVR_ADC_DIFF(uint32_t pos, uint32_t neg, uint32_t gain)
{
    return {ADC_MUX_DIFF, gain, neg, pos};
}
constexpr avr_adc_mux_t AVR_ADC_TEMP()
{
    return {ADC_MUX_TEMP, 0, 0, 0};
}
constexpr avr_adc_mux_t AVR_ADC_REF(uint32_t mv)
{
    return {ADC_MUX_REF, 0, 0, mv};
}

enum : uint16_t { ADC_VREF_AREF = 0, ADC_VREF_VCC = 1, ADC_VREF_AVCC = 2 };

struct avr_adc_unit_t
{
    avr_io_t io;
    uint16_t admux_addr = 0;
    avr_bitfield_t mux[6];
    avr_bitfield_t ref[3];
    uint16_t ref_values[7] = {};
    avr_bitfield_t adlar;
    uint16_t adcsra_addr = 0;
    avr_bitfield_t aden, adsc, adate;
    avr_bitfield_t adps[3];
    uint16_t adcl_addr = 0, adch_addr = 0, adcsrb_addr = 0;
    avr_bitfield_t adts[4];
    uint32_t adts_op[16] = {};
    uint8_t adts_mode = 0;
    avr_vector_t *trigger_source[16] = {};
    avr_vector_t *current_source = nullptr;
    uint8_t trigger_level = 0;
    avr_bitfield_t bin, ipr;
    avr_vector_t vector;
    avr_adc_mux_t mux_table[64] = {};
    uint8_t scale_1024 = 1;
    uint16_t values[16] = {};
    uint16_t temp_value = 0;
    uint8_t first = 0;
    uint8_t locked = 0;
    uint8_t gated = 0;
    uint8_t converting = 0;
    avr_cycle_count_t saved_sample = 0, saved_complete = 0;
    avr_cycle_count_t gate_cycle = 0;
    avr_cycle_count_t clock_base = 0;
    uint8_t channel = 0, ref_select = 0, divider = 2;
    uint8_t input_flags = 0;
    uint16_t result = 0;
    avr_bitfield_t power_bit; // PRADC, followed for clock gating
    // Grows at every raise of an input and at reset: the values stay while it does not.
    uint32_t changes = 1;
};

constexpr uint32_t AVR_IOCTL_ADC_GETIRQ()
{
    return AVR_IOCTL_DEF('a', 'd', 'c', '0');
}

void avr_adc_init(avr_t *avr, avr_adc_unit_t *adc);
// True when raising channel input `irq` with `value` would change nothing:
// its only hook stores the value, and the value is stored.
bool avr_adc_input_holds(avr_irq_t *irq, uint32_t value);
// The change count of the unit whose input `irq` is, or null: it grows at
// every raise of its inputs and at reset.
const uint32_t *avr_adc_changes(const avr_irq_t *irq);
// Channel input `irq` as a stored input (hook null when it is not one now).
avr_stored_input_t avr_adc_stored_input(const avr_irq_t *irq);
bool avr_adc_connect_trigger(avr_adc_unit_t *adc, int adts, avr_vector_t *vector);
void avr_adc_clock_gate(avr_adc_unit_t *adc, bool gated);
void avr_adc_sleep_start(avr_adc_unit_t *adc);

} // namespace studio::arduino
