// Timer/counter. Single-slope modes (normal, CTC, fast PWM) never count cycle
// by cycle: one cycle timer per overflow and per compare match, and the count
// is derived from the cycles elapsed in the period. Dual-slope modes (phase
// correct, phase and frequency correct) step from event to event (matches,
// TOP, BOTTOM). Tn pin clocks and input capture are driven by pin IRQs.
#pragma once

#include "sim/avr_core.h"
#include "sim/avr_twi.h"

namespace studio::arduino {

struct avr_ioport_unit_t;

enum {
    TIMER_IRQ_OUT_PWM0 = 0,
    TIMER_IRQ_OUT_PWM1,
    TIMER_IRQ_OUT_PWM2,
    TIMER_IRQ_IN_ICP,
    TIMER_IRQ_OUT_COMP, // + channel
    TIMER_IRQ_IN_ACO = 7,
    TIMER_IRQ_COUNT,
};

enum : uint8_t {
    avr_timer_wgm_none = 0,
    avr_timer_wgm_normal,
    avr_timer_wgm_ctc,
    avr_timer_wgm_pwm,
    avr_timer_wgm_fast_pwm,
    avr_timer_wgm_fc_pwm,
    avr_timer_wgm_phase_pwm,    // dual slope
    avr_timer_wgm_phase_fc_pwm, // dual slope
};

enum : uint8_t { avr_timer_top_fixed = 0, avr_timer_top_ocra, avr_timer_top_icr };

struct avr_timer_mode_t
{
    uint8_t top = 0;
    uint8_t bottom = 0;
    uint8_t size = 0;
    uint8_t kind = 0;
};

struct avr_timer_unit_t;

struct avr_timer_channel_t
{
    avr_vector_t vector;
    avr_timer_unit_t *timer = nullptr;
    uint16_t ocr_addr = 0, ocrh_addr = 0;
    avr_bitfield_t com;
    avr_bitfield_t com_pin;
    avr_ioport_unit_t *port = nullptr;
    uint8_t pin_mask = 0;
    uint8_t level = 0;
    uint64_t match_cycles = 0;
};

struct avr_timer_unit_t
{
    avr_io_t io;
    char name = 0;
    avr_bitfield_t power_bit;
    uint16_t tcnt_addr = 0, icr_addr = 0, tcnth_addr = 0, icrh_addr = 0;
    uint8_t has_temp = 0;
    uint8_t temp = 0;
    avr_bitfield_t wgm[4];
    avr_timer_mode_t mode_table[16];
    avr_timer_mode_t mode;
    int32_t mode_kind = 0;
    uint32_t mode_max = 0;
    avr_bitfield_t as2_bit;
    avr_bitfield_t cs[4];
    uint8_t cs_div[16] = {};
    uint32_t divider = 0;
    avr_timer_channel_t channel[3];
    avr_vector_t overflow;
    avr_vector_t capture;
    uint16_t timsk_addr = 0, tifr_addr = 0;

    uint64_t period_cycles = 0;
    uint64_t period_start = 0;
    bool started = false;
    uint16_t top = 0;
    uint8_t gate = 0;
    uint64_t gate_cycle = 0;
    uint64_t saved_timers[4] = {};
    avr_edge_hook_t edge{nullptr, nullptr};

    // external clock on Tn, input capture (ICPn pin, edge select, noise canceller)
    avr_bitfield_t t_pin;
    avr_bitfield_t icp_pin, ices_bit, icnc_bit;
    uint8_t pin_clock = 0; // 0 none, 6 Tn falling, 7 Tn rising, 8 TOSC1 rising (prescaled)
    uint16_t pin_count = 0;
    uint8_t icp_level = 0, icp_filtered = 0, icp_last = 0;
    double ext_clock_hz = 0; // synthesised clock: timer 2's crystal, or Tn with synth_clock
    // 1 = a Tn or asynchronous clock counts at ext_clock_hz instead of per pin edge
    uint8_t synth_clock = 0;

    // asynchronous update of timer 2 (a timer with TOSC1): deferred writes and
    // their ASSR busy bits; slots TCCRnB, TCCRnA, OCRnB, OCRnA, TCNTn
    avr_bitfield_t tosc_pin;
    uint64_t async_sync_cycle = 0;
    double async_count = 0;
    uint64_t psrasy_due = 0;
    uint64_t pending_due[5] = {};
    uint8_t pending_value[5] = {};
    uint8_t committed_value[5] = {}; // register value while its slot is busy
    uint8_t async_committing = 0;
    uint32_t edge_prescale = 0; // TOSC1 edges towards the next prescaled count

    // dual-slope state
    double dual_base = 0;
    double dual_cycles_per_count = 0;
    uint16_t dual_count = 0;
    uint16_t ocr_buffer[3] = {};
    uint32_t dual_next = 0;
    uint8_t dual_active = 0;
    uint8_t counting_down = 0;
    uint8_t count_written = 0;
    uint8_t pending_compare = 0;
};

constexpr uint32_t AVR_IOCTL_TIMER_GETIRQ(char n)
{
    return AVR_IOCTL_DEF('t', 'm', 'r', n);
}
// float: frequency of the synthesised external clock
constexpr uint32_t AVR_IOCTL_TIMER_SET_EXT_CLOCK(char n)
{
    return AVR_IOCTL_DEF('t', 'm', 'f', n);
}
// uint8_t: non-zero synthesises the external clock, zero counts pin edges
constexpr uint32_t AVR_IOCTL_TIMER_SET_VIRTUAL_CLOCK(char n)
{
    return AVR_IOCTL_DEF('t', 'm', 'v', n);
}

void avr_timer_init(avr_t *avr, avr_timer_unit_t *timer);
void avr_timer_clock_gate(avr_timer_unit_t *timer, uint8_t reason, bool on);
uint16_t avr_timer_count(avr_timer_unit_t *timer);

} // namespace studio::arduino
