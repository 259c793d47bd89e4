/*
 * Runs analog-to-digital conversions as two chained cycle timers: startConversion latches the
 * settings and schedules sampleTimer, which computes the result, and completeTimer then stores it
 * and raises the interrupt. A conversion begins with an ADSC write, a rising trigger source, the
 * trigger input, free running or entry into sleep. Two flags steer this: converting allows one
 * conversion at a time, and gated holds back timers and control register writes while the clock is
 * off. The functions at the end let callers test an input line without raising it.
 */
#include "sim/avr_adc.h"

#include <cstdint>

namespace studio::arduino {

namespace {

const char *adcIrqNames[ADC_IRQ_COUNT] = {
    "16<adc0",  "16<adc1",  "16<adc2", "16<adc3",     "16<adc4",      "16<adc5",  "16<adc6",
    "16<adc7",  "16<adc8",  "16<adc9", "16<adc10",    "16<adc11",     "16<adc12", "16<adc13",
    "16<adc14", "16<adc15", "16<temp", "<trigger_in", ">trigger_out",
};

constexpr uint8_t ADIF = 0x10;

uint8_t fieldValue(avr_t *avr, const avr_bitfield_t *bits, int count)
{
    uint8_t v = 0;
    for (int i = 0; i < count; ++i)
        v = uint8_t(v | (avr_regbit_get(avr, bits[i]) << i));
    return v;
}

avr_cycle_count_t sampleTimer(avr_t *avr, avr_cycle_count_t when, void *param);
avr_cycle_count_t completeTimer(avr_t *avr, avr_cycle_count_t when, void *param);

void registerAt(avr_t *avr, avr_cycle_count_t at, avr_cycle_timer_t timer, void *param)
{
    avr_cycle_timer_register(avr, at > avr->cycle ? at - avr->cycle : 0, timer, param);
}

// Channel, reference, divider and flags are copied here, so register writes during a conversion
// affect only the next one. Does nothing while gated, converting or disabled.
void startConversion(avr_adc_unit_t *a, avr_cycle_count_t at, bool autoStart)
{
    avr_t *avr = a->io.avr;
    if (a->gated || a->converting || !avr_regbit_get(avr, a->aden))
        return;
    a->converting = 1;
    avr_regbit_set(avr, a->adsc);
    a->channel = fieldValue(avr, a->mux, 6);
    a->ref_select = fieldValue(avr, a->ref, 3);
    const uint8_t adps = fieldValue(avr, a->adps, 3);
    a->divider = uint8_t(adps ? 1 << adps : 2);
    a->input_flags = uint8_t(avr_regbit_get(avr, a->bin) | (avr_regbit_get(avr, a->ipr) << 1)
                             | (avr_regbit_get(avr, a->adlar) << 2));
    // h counts half ADC clocks up to the sample point: 3 normally, 27 for the first conversion
    // after enabling, 4 after a trigger, which also restarts the prescaler phase 3 cycles later.
    // With a divider of 128, h = 3 gives 192 cycles; the 1472 of the second stage make it 1664, or
    // 13 ADC clocks.
    uint32_t h = 3;
    if (a->first) {
        h = 27;
    } else if (autoStart) {
        at += 3;
        a->clock_base = at;
        h = 4;
    }
    registerAt(avr, at + uint64_t(a->divider) * h / 2, sampleTimer, a);
}

// A table value other than the three codes is itself the reference in millivolts. Zero falls back
// to 3300 with a warning, which also keeps the result functions from dividing by zero.
uint32_t referenceMv(avr_adc_unit_t *a)
{
    avr_t *avr = a->io.avr;
    const uint16_t code = a->ref_values[a->ref_select & 7];
    uint32_t mv = code;
    const char *missing = nullptr;
    if (code == ADC_VREF_AREF) {
        mv = avr->aref_mv;
        missing = "ADC: missing AREF analog voltage\n";
    } else if (code == ADC_VREF_VCC) {
        mv = avr->vcc_mv;
        missing = "ADC: missing VCC analog voltage\n";
    } else if (code == ADC_VREF_AVCC) {
        mv = avr->avcc_mv;
        missing = "ADC: missing AVCC analog voltage\n";
    }
    if (!mv) {
        AVR_LOG(avr, LOG_WARNING, "%s", missing ? missing : "ADC: missing AREF analog voltage\n");
        mv = 3300;
    }
    return mv;
}

uint32_t packedEntry(avr_adc_mux_t e)
{
    return e.kind | (e.gain << 3) | (e.diff << 11) | (uint32_t(e.src) << 19);
}

// The millivolts the multiplexer entry puts before the converter.
int32_t muxInput(avr_t *avr, const avr_adc_unit_t *a, const avr_adc_mux_t &e)
{
    switch (e.kind) {
    case ADC_MUX_SINGLE: return a->values[e.src & 15];
    case ADC_MUX_DIFF:
        return (int32_t(a->values[e.src & 15]) - int32_t(a->values[e.diff & 15])) * int32_t(e.gain ? e.gain : 1);
    case ADC_MUX_TEMP: return a->temp_value;
    case ADC_MUX_REF: return int32_t(e.src);
    case ADC_MUX_VCC4:
        if (!avr->vcc_mv)
            AVR_LOG(avr, LOG_WARNING, "ADC: missing VCC analog voltage\n");
        return int32_t(avr->vcc_mv / 4);
    default: return 0;
    }
}

// A differential conversion: signed ten bits in bipolar mode, else unipolar.
uint32_t differentialResult(avr_t *avr, const avr_adc_unit_t *a, int32_t input, int32_t vref)
{
    if (a->input_flags & 2)
        input = -input;
    if (a->input_flags & 1) {
        // The product needs 64 bits, as an amplified input times 511 can pass 32. For 1000 mV at a
        // 5000 mV reference v is 102; -1000 mV gives -102, returned as 922 in ten-bit two's
        // complement.
        int32_t v = int32_t(int64_t(input) * 511 / vref);
        int32_t stored = v;
        if (v > 511)
            stored = 511;
        else if (v < -511)
            stored = -512;
        if (stored != v)
            AVR_LOG(avr, LOG_WARNING, "ADC: channel %d clipped %u/%u VREF %d\n", a->channel, unsigned(v),
                    unsigned(stored), vref);
        return uint32_t(stored) & 0x3FF;
    }
    int32_t v = int32_t(int64_t(input) * 1023 / vref);
    if (v >= 0 && v <= 1023)
        return uint32_t(v);
    AVR_LOG(avr, LOG_WARNING, "ADC: channel %d clipped %u/%u VREF %d\n", a->channel, unsigned(v), 511u, vref);
    return 511;
}

uint32_t singleEndedResult(avr_t *avr, const avr_adc_unit_t *a, int32_t input, int32_t vref)
{
    // 2500 mV at a 5000 mV reference gives 511 on the 1023 scale and 512 on the 1024 scale. An
    // input equal to the reference reaches 1024 on the latter and is clipped to 1023.
    const int64_t scale = a->scale_1024 ? 1024 : 1023;
    const int64_t v = input > 0 ? int64_t(input) * scale / vref : 0;
    if (v < 1024)
        return uint32_t(v);
    AVR_LOG(avr, LOG_WARNING, "ADC: channel %d clipped %u/%u VREF %d\n", a->channel, unsigned(v), 1023u, vref);
    return 1023;
}

// The sample point: the input is converted now, the result lands when the conversion completes.
avr_cycle_count_t sampleTimer(avr_t *avr, avr_cycle_count_t, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    a->first = 0;
    const avr_adc_mux_t e = a->mux_table[a->channel & 63];
    // Raised before the input is read, so that a listener can still set the channel's value for
    // this very sample.
    avr_raise_irq(&a->io.irq[ADC_IRQ_TRIGGER_OUT], packedEntry(e));
    const int32_t input = muxInput(avr, a, e);
    const int32_t vref = int32_t(referenceMv(a));
    const uint32_t reg =
        e.kind == ADC_MUX_DIFF ? differentialResult(avr, a, input, vref) : singleEndedResult(avr, a, input, vref);
    a->result = uint16_t((a->input_flags & 4) ? reg << 6 : reg);
    avr_cycle_timer_register(avr, uint64_t(a->divider) * 23 / 2, completeTimer, a);
    return 0;
}

avr_cycle_count_t completeTimer(avr_t *avr, avr_cycle_count_t, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    // Cleared first, as startConversion below refuses while it is set.
    a->converting = 0;
    if (!avr_regbit_get(avr, a->aden))
        return 0;
    // While a read of ADCL holds the lock, the new result is dropped, yet the interrupt still
    // comes.
    if (!a->locked) {
        avr->data[a->adcl_addr] = uint8_t(a->result);
        avr->data[a->adch_addr] = uint8_t(a->result >> 8);
    }
    // Mode 1 runs freely: the next conversion starts in this same cycle and ADSC stays set.
    if (a->adts_mode == 1)
        startConversion(a, avr->cycle, false);
    else
        avr_regbit_clear(avr, a->adsc);
    avr_raise_interrupt(avr, &a->vector);
    return 0;
}

bool sourceFlag(avr_t *avr, avr_vector_t *s)
{
    return s && s->raised.reg && avr_regbit_get(avr, s->raised);
}

void selectTrigger(avr_adc_unit_t *a)
{
    avr_t *avr = a->io.avr;
    const uint8_t adts = fieldValue(avr, a->adts, 4) & 15;
    avr_vector_t *s = a->trigger_source[adts];
    const uint8_t adate = avr_regbit_get(avr, a->adate);
    const uint8_t mode = adate ? uint8_t(a->adts_op[adts]) : 0;
    if (!s) {
        a->current_source = nullptr;
        a->trigger_level = 0;
    } else if (!sourceFlag(avr, s)) {
        a->current_source = s;
        a->trigger_level = 0;
    } else {
        // Switching to a source whose flag is already set counts as a rising edge, provided the
        // old level was 0 and ADATE is set. Setting ADATE later for the same source starts nothing
        // until the flag falls and rises again.
        const bool rising = s != a->current_source && !a->trigger_level && adate;
        a->current_source = s;
        a->trigger_level = 1;
        a->adts_mode = mode;
        if (rising)
            startConversion(a, avr->cycle, true);
    }
    a->adts_mode = mode;
}

// Each connected source calls this, but only the selected one counts. trigger_level remembers the
// flag, so a repeated 1 starts nothing until a 0 has come between.
void triggerEdge(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    avr_t *avr = a->io.avr;
    if (!a->current_source || irq != &a->current_source->irq[AVR_INT_IRQ_PENDING])
        return;
    const uint8_t level = value ? 1 : 0;
    const bool rising = level && !a->trigger_level;
    a->trigger_level = level;
    if (rising && avr_regbit_get(avr, a->adate))
        startConversion(a, avr->cycle, true);
}

void adcsraWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    if (a->gated)
        return;
    const uint8_t aden = avr_regbit_get(avr, a->aden);
    if (v & ADIF)
        avr_clear_interrupt(avr, &a->vector);
    const uint8_t adscMask = uint8_t(1 << a->adsc.bit);
    // ADSC is not taken from the written value: it is kept while a conversion runs and otherwise
    // left to startConversion. With ADSC at bit 6, writing 0xD7 while idle stores 0x87 here.
    uint8_t stored = uint8_t((v & ~(ADIF | adscMask)) | (avr->data[addr] & ADIF));
    if (v & ADIF)
        stored = uint8_t(stored & ~ADIF);
    if (a->converting)
        stored |= adscMask;
    avr->data[addr] = stored;
    const uint8_t nowOn = avr_regbit_get(avr, a->aden);
    // Enabling makes the next conversion the long first one and starts the prescaler phase here;
    // disabling drops a running conversion without a result.
    if (!aden && nowOn) {
        a->first = 1;
        a->clock_base = avr->cycle;
        AVR_LOG(avr, LOG_TRACE, "ADC: Start AREF %d AVCC %d\n", int(avr->aref_mv), int(avr->avcc_mv));
    } else if (aden && !nowOn) {
        avr_cycle_timer_cancel(avr, sampleTimer, a);
        avr_cycle_timer_cancel(avr, completeTimer, a);
        avr_regbit_clear(avr, a->adsc);
        a->converting = 0;
    }
    if ((v & adscMask) && !a->converting && nowOn) {
        // the conversion starts at the next edge of the ADC clock
        const avr_cycle_count_t now = avr->cycle;
        const uint8_t adps = fieldValue(avr, a->adps, 3);
        const uint64_t div = adps ? 1u << adps : 2u;
        // With a divider of 128 and 1000 cycles since clock_base, the next edge is 24 cycles away.
        // Exactly on an edge the wait is a full divider, not 0.
        startConversion(a, now + div - ((now - a->clock_base) % div), false);
    }
    selectTrigger(a);
}

void adcsrbWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    if (a->gated)
        return;
    avr->data[addr] = v;
    selectTrigger(a);
}

// Reading ADCL locks the result pair so that both bytes come from one conversion; the lock holds
// until ADCH is read.
uint8_t adclRead(avr_t *avr, uint16_t addr, void *param)
{
    static_cast<avr_adc_unit_t *>(param)->locked = 1;
    return avr->data[addr];
}

uint8_t adchRead(avr_t *avr, uint16_t addr, void *param)
{
    static_cast<avr_adc_unit_t *>(param)->locked = 0;
    return avr->data[addr];
}

void inputChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    ++a->changes;
    const int n = int(irq - a->io.irq);
    if (n >= ADC_IRQ_ADC0 && n < ADC_IRQ_TEMP)
        a->values[n] = uint16_t(value);
    else if (n == ADC_IRQ_TEMP)
        a->temp_value = uint16_t(value);
    else if (n == ADC_IRQ_TRIGGER_IN && value && avr_regbit_get(a->io.avr, a->adate))
        startConversion(a, a->io.avr->cycle, true);
}

void powerChanged(avr_irq_t *, uint32_t, void *param)
{
    auto *a = static_cast<avr_adc_unit_t *>(param);
    avr_t *avr = a->io.avr;
    const bool sleeping = avr->state == cpu_Sleeping && avr->sleep_mode > 1;
    avr_adc_clock_gate(a, avr_regbit_get(avr, a->power_bit) || sleeping);
}

void adcReset(avr_io_t *io)
{
    auto *a = reinterpret_cast<avr_adc_unit_t *>(io);
    avr_t *avr = io->avr;
    ++a->changes;
    avr_cycle_timer_cancel(avr, sampleTimer, a);
    avr_cycle_timer_cancel(avr, completeTimer, a);
    avr_regbit_clear(avr, a->adsc);
    a->trigger_level = 0;
    a->locked = 0;
    a->gated = 0;
    a->converting = 0;
    a->current_source = nullptr;
    a->adts_mode = 0;
    // Saved delays go too, so that a later ungating cannot revive a conversion from before the
    // reset.
    a->saved_sample = a->saved_complete = 0;
    for (int i = 0; i < ADC_IRQ_COUNT; ++i)
        avr_irq_register_notify(&io->irq[i], inputChanged, a);
}

int adcIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *a = reinterpret_cast<avr_adc_unit_t *>(io);
    avr_t *avr = io->avr;
    if (ctl == AVR_IOCTL_DEF('s', 'l', 'p', 'g') && param) {
        // sleep gate of the chip core: {sleeping, sleep mode}; others see it too
        const auto *arg = static_cast<const int32_t *>(param);
        const bool pradc = avr_regbit_get(avr, a->power_bit);
        const bool sleeping = arg[0] != 0;
        avr_adc_clock_gate(a, pradc || (sleeping && arg[1] > 1));
        // Sleep mode 1 starts a conversion on falling asleep. The gate is settled first, because
        // avr_adc_sleep_start does nothing while gated.
        if (sleeping && arg[1] == 1 && !pradc)
            avr_adc_sleep_start(a);
    }
    return -1;
}

} // namespace

// Addresses, bit fields and the vector have to be filled in before the call. ADCSRB and the power
// bit are optional; 0 leaves them out. The input hooks are made by adcReset.
void avr_adc_init(avr_t *avr, avr_adc_unit_t *a)
{
    a->io.kind = "adc";
    a->io.irq_names = adcIrqNames;
    a->io.reset = adcReset;
    a->io.ioctl = adcIoctl;
    avr_register_io(avr, &a->io);
    avr_register_vector(avr, &a->vector);
    avr_io_setirqs(&a->io, AVR_IOCTL_ADC_GETIRQ(), ADC_IRQ_COUNT, nullptr);
    avr_register_io_write(avr, a->adcsra_addr, adcsraWrite, a);
    if (a->adcsrb_addr)
        avr_register_io_write(avr, a->adcsrb_addr, adcsrbWrite, a);
    avr_register_io_read(avr, a->adcl_addr, adclRead, a);
    avr_register_io_read(avr, a->adch_addr, adchRead, a);
    if (a->power_bit.reg)
        avr_irq_register_notify(avr_iomem_getirq(avr, a->power_bit.reg, nullptr, a->power_bit.bit), powerChanged, a);
}

const uint32_t *avr_adc_changes(const avr_irq_t *irq)
{
    for (const avr_irq_hook_t *h = irq ? irq->hook : nullptr; h; h = h->next)
        if (h->notify == inputChanged)
            return &static_cast<const avr_adc_unit_t *>(h->param)->changes;
    return nullptr;
}

// Holding the value is enough here, without the comparator's settling test, since a channel input
// is only stored until the next sample. Temperature and trigger inputs give false.
bool avr_adc_input_holds(avr_irq_t *irq, uint32_t value)
{
    const auto *a = static_cast<const avr_adc_unit_t *>(avr_irq_sole_hook(irq, inputChanged, value));
    if (!a)
        return false;
    const int n = int(irq - a->io.irq);
    return n >= ADC_IRQ_ADC0 && n < ADC_IRQ_TEMP && a->values[n] == uint16_t(value);
}

avr_stored_input_t avr_adc_stored_input(const avr_irq_t *irq)
{
    avr_stored_input_t line;
    const avr_irq_hook_t *h = irq ? irq->hook : nullptr;
    if (!h || h->next || h->chain || h->notify != inputChanged)
        return line;
    auto *a = static_cast<const avr_adc_unit_t *>(h->param);
    const int n = int(irq - a->io.irq);
    if (n < ADC_IRQ_ADC0 || n >= ADC_IRQ_TEMP)
        return line;
    line.irq = irq;
    line.hook = h;
    line.stored = &a->values[n];
    return line;
}

// The source takes effect at the next selectTrigger, that is, at the next accepted write to ADCSRA
// or ADCSRB.
bool avr_adc_connect_trigger(avr_adc_unit_t *a, int adts, avr_vector_t *vector)
{
    if (adts < 1 || adts > 15 || !vector || !vector->raised.reg)
        return false;
    a->trigger_source[adts] = vector;
    avr_irq_register_notify(&vector->irq[AVR_INT_IRQ_PENDING], triggerEdge, a);
    return true;
}

void avr_adc_clock_gate(avr_adc_unit_t *a, bool gated)
{
    avr_t *avr = a->io.avr;
    // A repeated call must change nothing: gating twice would overwrite the saved delays with 0.
    if (bool(a->gated) == gated)
        return;
    if (gated) {
        a->gate_cycle = avr->cycle;
        a->saved_sample = avr_cycle_timer_status(avr, sampleTimer, a);
        a->saved_complete = avr_cycle_timer_status(avr, completeTimer, a);
        avr_cycle_timer_cancel(avr, sampleTimer, a);
        avr_cycle_timer_cancel(avr, completeTimer, a);
        a->gated = 1;
    } else {
        a->gated = 0;
        // Shifting the base by the gated time keeps the prescaler phase: gated at 1000 and
        // released at 1500, it moves by 500.
        a->clock_base += avr->cycle - a->gate_cycle;
        // The timer status is one more than the cycles left, 0 meaning none, so a saved 301
        // resumes with 300.
        if (a->saved_sample)
            avr_cycle_timer_register(avr, a->saved_sample - 1, sampleTimer, a);
        if (a->saved_complete)
            avr_cycle_timer_register(avr, a->saved_complete - 1, completeTimer, a);
        a->saved_sample = a->saved_complete = 0;
    }
}

void avr_adc_sleep_start(avr_adc_unit_t *a)
{
    avr_t *avr = a->io.avr;
    if (!avr_regbit_get(avr, a->aden) || avr_regbit_get(avr, a->adsc) || a->gated)
        return;
    // Going through the register handler makes the start wait for a prescaler edge, as a program's
    // write does. ADIF is masked out, because writing it back as one would clear a pending flag.
    adcsraWrite(avr, a->adcsra_addr, uint8_t((avr->data[a->adcsra_addr] & ~ADIF) | (1 << a->adsc.bit)), a);
}

} // namespace studio::arduino
