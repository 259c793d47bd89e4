/*
 * Keeps ACO in step with two millivolt inputs. Input IRQs, ACSR writes and changes in the ADC bits
 * it depends on all end in scheduleSync; one cycle later syncState compares the inputs, stores ACO
 * and raises the interrupt and the output IRQ. The change count grows at each of these steps, so
 * the query functions can reuse an earlier answer while it stands still. avr_acomp_init sets up
 * the registers, but the input hooks come only with the reset callback.
 */
#include "sim/avr_acomp.h"

#include "sim/avr_timer.h"

namespace studio::arduino {

namespace {

const char *acompIrqNames[ACOMP_IRQ_COUNT] = {
    "16<ain0", "16<ain1", "16<adc0",  "16<adc1",  "16<adc2",  "16<adc3",  "16<adc4",  "16<adc5",  "16<adc6", "16<adc7",
    "16<adc8", "16<adc9", "16<adc10", "16<adc11", "16<adc12", "16<adc13", "16<adc14", "16<adc15", ">out",
};

// ACO as the inputs and registers give it; -1 while the comparator is off.
int outputNow(avr_t *avr, const avr_acomp_unit_t *c)
{
    if (avr_regbit_get(avr, c->acd))
        return -1;
    const uint32_t positive = avr_regbit_get(avr, c->acbg) ? 1100u : c->ain_values[0];
    uint32_t negative = c->ain_values[1];
    // The ADC multiplexer supplies the negative side only while the ADC itself is off. That side
    // is 0 mV when PRADC is set or the channel is not below mux_inputs: with 8 inputs, a mux value
    // of 9 gives 0.
    if (avr_regbit_get(avr, c->acme) && !avr_regbit_get(avr, c->aden)) {
        negative = 0;
        if (!avr_regbit_get(avr, c->pradc)) {
            uint8_t m = 0;
            for (int i = 0; i < 4; ++i)
                m = uint8_t(m | (avr_regbit_get(avr, c->mux[i]) << i));
            if (m < c->mux_inputs)
                negative = c->adc_values[m & 15];
        }
    }
    // Equal inputs give 0: 2500 mV against 2500 mV is not above.
    return negative < positive ? 1 : 0;
}

avr_cycle_count_t syncState(avr_t *avr, avr_cycle_count_t, void *param)
{
    auto *c = static_cast<avr_acomp_unit_t *>(param);
    ++c->changes;
    const int out = outputNow(avr, c);
    if (out < 0)
        return 0;
    const uint8_t aco = uint8_t(out);
    if (aco == avr_regbit_get(avr, c->aco))
        return 0;
    avr_regbit_setto(avr, c->aco, aco);
    const uint8_t acis = uint8_t(avr_regbit_get(avr, c->acis[0]) | (avr_regbit_get(avr, c->acis[1]) << 1));
    // ACIS 0 interrupts on either change, 2 on a fall of ACO and 3 on a rise; 1 raises nothing. An
    // unchanged ACO has already returned above.
    if (acis == 0 || (acis == 2 && !aco) || (acis == 3 && aco))
        avr_raise_interrupt(avr, &c->vector);
    avr_raise_irq(&c->io.irq[ACOMP_IRQ_OUT], aco);
    return 0;
}

// Registering again moves a pending update, so several changes in one cycle lead to a single
// comparison of the final values.
void scheduleSync(avr_acomp_unit_t *c)
{
    ++c->changes;
    avr_cycle_timer_register(c->io.avr, 1, syncState, c);
}

// The reset hooks this to the output IRQ too; the early return keeps syncState's own output from
// scheduling another update.
void inputChanged(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *c = static_cast<avr_acomp_unit_t *>(param);
    const int n = int(irq - c->io.irq);
    if (n == ACOMP_IRQ_AIN0 || n == ACOMP_IRQ_AIN1)
        c->ain_values[n] = uint16_t(value);
    else if (n >= ACOMP_IRQ_ADC0 && n < ACOMP_IRQ_OUT)
        c->adc_values[n - ACOMP_IRQ_ADC0] = uint16_t(value);
    else
        return;
    scheduleSync(c);
}

void dependencyChanged(avr_irq_t *, uint32_t, void *param)
{
    scheduleSync(static_cast<avr_acomp_unit_t *>(param));
}

void acsrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *c = static_cast<avr_acomp_unit_t *>(param);
    const uint8_t aci = uint8_t(1 << c->vector.raised.bit);
    const uint8_t aco = uint8_t(1 << c->aco.bit);
    if (v & aci)
        avr_clear_interrupt(avr, &c->vector);
    // ACI and ACO keep their stored bits: a program clears ACI by writing one and cannot write
    // ACO. The clear above has to come first, because this merge copies ACI as it then stands.
    avr->data[addr] = uint8_t((v & ~(aci | aco)) | (avr->data[addr] & (aci | aco)));
    const bool acic = avr_regbit_get(avr, c->acic);
    // capture_irq doubles as the record of being connected, so only a change of ACIC connects or
    // disconnects. If the timer offers no such IRQ it stays null, and the next write with ACIC set
    // looks again.
    if (acic != (c->capture_irq != nullptr)) {
        if (acic) {
            c->capture_irq = avr_io_getirq(avr, AVR_IOCTL_TIMER_GETIRQ(c->timer_name), TIMER_IRQ_IN_ACO);
            if (c->capture_irq)
                avr_connect_irq(&c->io.irq[ACOMP_IRQ_OUT], c->capture_irq);
        } else {
            avr_unconnect_irq(&c->io.irq[ACOMP_IRQ_OUT], c->capture_irq);
            c->capture_irq = nullptr;
        }
    }
    scheduleSync(c);
}

void acompReset(avr_io_t *io)
{
    auto *c = reinterpret_cast<avr_acomp_unit_t *>(io);
    avr_t *avr = io->avr;
    ++c->changes;
    for (int i = 0; i < ACOMP_IRQ_COUNT; ++i)
        avr_irq_register_notify(&io->irq[i], inputChanged, c);
    const avr_bitfield_t deps[] = {c->pradc, c->aden, c->acme, c->mux[0], c->mux[1], c->mux[2], c->mux[3]};
    for (const avr_bitfield_t &b : deps)
        if (b.reg)
            avr_irq_register_notify(avr_iomem_getirq(avr, b.reg, nullptr, b.bit), dependencyChanged, c);
    if (c->capture_irq) {
        avr_unconnect_irq(&c->io.irq[ACOMP_IRQ_OUT], c->capture_irq);
        c->capture_irq = nullptr;
    }
}

} // namespace

const uint32_t *avr_acomp_changes(const avr_irq_t *irq)
{
    for (const avr_irq_hook_t *h = irq ? irq->hook : nullptr; h; h = h->next)
        if (h->notify == inputChanged)
            return &static_cast<const avr_acomp_unit_t *>(h->param)->changes;
    return nullptr;
}

bool avr_acomp_input_holds(avr_irq_t *irq, uint32_t value)
{
    auto *c = static_cast<avr_acomp_unit_t *>(avr_irq_sole_hook(irq, inputChanged, value));
    if (!c)
        return false;
    const int n = int(irq - c->io.irq);
    uint16_t stored = 0;
    if (n == ACOMP_IRQ_AIN0 || n == ACOMP_IRQ_AIN1)
        stored = c->ain_values[n];
    else if (n >= ACOMP_IRQ_ADC0 && n < ACOMP_IRQ_OUT)
        stored = c->adc_values[n - ACOMP_IRQ_ADC0];
    else
        return false;
    if (stored != uint16_t(value))
        return false;
    return avr_acomp_settled(c);
}

bool avr_acomp_settle_now(avr_acomp_unit_t *c)
{
    // a pending update would move to a cycle later; an update now must find
    // ACO as it is (each register it reads schedules one when written); both
    // stay as found while the change count does
    avr_t *avr = c->io.avr;
    const int out = outputNow(avr, c);
    // A comparator that is off counts as settled, since syncState would return before touching
    // ACO.
    c->settled = !avr_cycle_timer_status(avr, syncState, c) && (out < 0 || out == avr_regbit_get(avr, c->aco));
    c->settled_at = c->changes;
    return c->settled;
}

avr_stored_input_t avr_acomp_stored_input(const avr_irq_t *irq, avr_acomp_unit_t **unit)
{
    avr_stored_input_t line;
    *unit = nullptr;
    const avr_irq_hook_t *h = irq ? irq->hook : nullptr;
    // Another hook or a chained IRQ would also react to a raise, so the stored value alone could
    // not tell whether one matters.
    if (!h || h->next || h->chain || h->notify != inputChanged)
        return line;
    auto *c = static_cast<avr_acomp_unit_t *>(h->param);
    const int n = int(irq - c->io.irq);
    if (n == ACOMP_IRQ_AIN0 || n == ACOMP_IRQ_AIN1)
        line.stored = &c->ain_values[n];
    else if (n >= ACOMP_IRQ_ADC0 && n < ACOMP_IRQ_OUT)
        line.stored = &c->adc_values[n - ACOMP_IRQ_ADC0];
    else
        return line;
    line.irq = irq;
    line.hook = h;
    *unit = c;
    return line;
}

// The caller fills in acsr_addr, the bit fields, the timer name and the vector first; they are
// read here or by the handlers.
void avr_acomp_init(avr_t *avr, avr_acomp_unit_t *c)
{
    c->io.kind = "ac";
    c->io.irq_names = acompIrqNames;
    c->io.reset = acompReset;
    avr_register_io(avr, &c->io);
    avr_register_vector(avr, &c->vector);
    avr_io_setirqs(&c->io, AVR_IOCTL_ACOMP_GETIRQ(), ACOMP_IRQ_COUNT, nullptr);
    avr_register_io_write(avr, c->acsr_addr, acsrWrite, c);
    avr_register_io_write_one_mask(avr, c->acsr_addr, uint8_t(1 << c->vector.raised.bit));
}

} // namespace studio::arduino
