/*
 * Turns level changes on port pins into external interrupt requests. At reset each usable entry is
 * wired to its port pin, whose changes then arrive in an edge handler that applies the configured
 * sense mode. A low level has no further edges to report, so in strict mode a cycle timer repeats
 * the request while the pin stays low. Writes to the enable and sense registers are watched too,
 * and they start or stop that timer through the same check.
 */
#include "sim/avr_extint.h"

#include "sim/avr_ioport.h"

#include <cstring>

namespace studio::arduino {

namespace {

const char *extintIrqNames[8] = {"<int0", "<int1", "<int2", "<int3", "<int4", "<int5", "<int6", "<int7"};

bool present(const avr_extint_entry_t &e)
{
    return e.vector.vector && e.port_control;
}
bool twoBits(const avr_extint_entry_t &e)
{
    return e.isc[1].reg != 0;
}

// 0 is low level, 1 any change, 2 falling and 3 rising. An entry with one sense bit can therefore
// only yield 2 or 3.
uint8_t senseMode(avr_t *avr, const avr_extint_entry_t &e)
{
    uint8_t mode = avr_regbit_get(avr, e.isc[0]);
    // an entry with one sense bit senses as if the upper bit were set
    mode |= twoBits(e) ? uint8_t(avr_regbit_get(avr, e.isc[1]) << 1) : uint8_t(2);
    return mode;
}

bool pinLow(avr_t *avr, const avr_extint_entry_t &e)
{
    avr_ioport_state_t st = 0;
    if (avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE(char(e.port_control & 0xFF)), &st) < 0)
        return false;
    // The pin levels sit from bit 23 upwards in the state word, so pin 2 is bit 25. If the port
    // does not answer, the pin counts as not low.
    return !((st >> (23 + e.port_pin)) & 1);
}

// The single condition for polling, used both to start and to stop it. The port is queried last,
// after the cheaper register checks.
bool levelActive(avr_t *avr, const avr_extint_entry_t &e)
{
    return present(e) && twoBits(e) && e.strict_level && avr_regbit_get(avr, e.vector.enable) && senseMode(avr, e) == 0
           && pinLow(avr, e);
}

// A level is not latched: with the global interrupt flag off nothing is recorded, and a request
// already pending is not repeated.
void raiseIfAllowed(avr_t *avr, avr_extint_entry_t &e)
{
    if (avr->sreg[S_I] && !avr_is_interrupt_pending(avr, &e.vector))
        avr_raise_interrupt(avr, &e.vector);
}

avr_cycle_count_t pollTimer(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *rec = static_cast<avr_extint_poll_t *>(param);
    avr_extint_entry_t &e = rec->owner->eint[rec->index];
    if (!levelActive(avr, e)) {
        e.poll = nullptr;
        return 0;
    }
    raiseIfAllowed(avr, e);
    // Asks for the very next cycle, so the CPU burst shrinks to one cycle while the level is held.
    return when + 1;
}

void stopPoll(avr_t *avr, avr_extint_entry_t &e)
{
    if (!e.poll)
        return;
    avr_cycle_timer_cancel(avr, pollTimer, e.poll);
    e.poll = nullptr;
}

void updatePoll(avr_extint_unit_t *u, int n)
{
    avr_t *avr = u->io.avr;
    avr_extint_entry_t &e = u->eint[n];
    const bool active = levelActive(avr, e);
    if (active && !e.poll) {
        // The record carries unit and index through the timer's one parameter. It lives in the
        // unit, so its address is stable and also identifies the timer when cancelling.
        e.poll = &u->poll_records[n];
        e.poll->index = n;
        e.poll->owner = u;
        avr_cycle_timer_register(avr, 1, pollTimer, e.poll);
    } else if (!active && e.poll) {
        stopPoll(avr, e);
    }
}

void edgeHandler(avr_irq_t *irq, uint32_t value, void *param)
{
    auto *u = static_cast<avr_extint_unit_t *>(param);
    avr_t *avr = u->io.avr;
    const int n = int(irq - u->io.irq);
    if (n < 0 || n > 7)
        return;
    avr_extint_entry_t &e = u->eint[n];
    // The handler relies on irq->value still holding the previous level while `value` is the new
    // one.
    const uint32_t old = irq->value;
    if (old == value || !present(e))
        return;
    const uint8_t mode = senseMode(avr, e);
    if (mode == 0) {
        // The falling edge itself makes one request even when strict mode is off; repeats come
        // only from the poll.
        if (!value)
            raiseIfAllowed(avr, e);
        updatePoll(u, n);
        return;
    }
    // the edge detector needs the I/O clock
    if (avr->state == cpu_Sleeping && avr->sleep_mode != 0 && avr->sleep_control_address && !avr->wake_cycle)
        return;
    if (mode == 1 || (mode == 2 && old && !value) || (mode == 3 && !old && value))
        avr_raise_interrupt(avr, &e.vector);
}

void controlChanged(avr_irq_t *, uint32_t, void *param)
{
    auto *u = static_cast<avr_extint_unit_t *>(param);
    for (int n = 0; n < 8; ++n)
        if (present(u->eint[n]) && twoBits(u->eint[n]) && (u->eint[n].strict_level || u->eint[n].poll))
            updatePoll(u, n);
}

void extintReset(avr_io_t *io)
{
    auto *u = reinterpret_cast<avr_extint_unit_t *>(io);
    avr_t *avr = io->avr;
    for (int n = 0; n < 8; ++n) {
        avr_extint_entry_t &e = u->eint[n];
        // the cycle timers are already cleared by the core reset
        e.poll = nullptr;
        avr_irq_register_notify(&io->irq[n], edgeHandler, u);
        if (!present(e))
            continue;
        if (twoBits(e)) {
            // Reset restores strict mode, so a caller that turned it off must do so again
            // afterwards.
            e.strict_level = 1;
            avr_irq_register_notify(avr_iomem_getirq(avr, e.vector.enable.reg, nullptr, 8), controlChanged, u);
            avr_irq_register_notify(avr_iomem_getirq(avr, e.isc[0].reg, nullptr, 8), controlChanged, u);
            // Both sense bits often share a register, which then needs just one watch.
            if (e.isc[1].reg != e.isc[0].reg)
                avr_irq_register_notify(avr_iomem_getirq(avr, e.isc[1].reg, nullptr, 8), controlChanged, u);
        }
        avr_irq_t *group = nullptr;
        // The port fills in its array of pin signals. If it does not, this interrupt simply stays
        // unconnected.
        if (avr_ioctl(avr, e.port_control, &group) >= 0 && group)
            avr_connect_irq(&group[e.port_pin], &io->irq[n]);
    }
}

void extintDealloc(avr_io_t *io)
{
    auto *u = reinterpret_cast<avr_extint_unit_t *>(io);
    for (auto &e : u->eint) {
        // A timer left armed would later call pollTimer with a record inside a unit that is gone.
        if (e.poll && io->avr)
            avr_cycle_timer_cancel(io->avr, pollTimer, e.poll);
        e.poll = nullptr;
    }
}

avr_extint_unit_t *findUnit(avr_t *avr)
{
    for (avr_io_t *p = avr->io_port; p; p = p->next)
        if (p->kind && !strcmp(p->kind, "extint"))
            return reinterpret_cast<avr_extint_unit_t *>(p);
    return nullptr;
}

} // namespace

void avr_extint_init(avr_t *avr, avr_extint_unit_t *u)
{
    u->io.kind = "extint";
    u->io.irq_names = extintIrqNames;
    u->io.reset = extintReset;
    u->io.dealloc = extintDealloc;
    avr_register_io(avr, &u->io);
    for (auto &e : u->eint) {
        if (!e.vector.vector)
            continue;
        avr_register_vector(avr, &e.vector);
        avr_register_interrupt_flags(avr, e.vector.raised.reg);
    }
    avr_io_setirqs(&u->io, AVR_IOCTL_EXTINT_GETIRQ(), 8, nullptr);
}

// Returns 0 or 1, or -1 if the unit or entry is absent or has a single sense bit and so no level
// mode.
int avr_extint_is_strict_lvl_trig(avr_t *avr, uint8_t n)
{
    avr_extint_unit_t *u = findUnit(avr);
    if (!u || n > 7 || !present(u->eint[n]) || !twoBits(u->eint[n]))
        return -1;
    return u->eint[n].strict_level;
}

void avr_extint_set_strict_lvl_trig(avr_t *avr, uint8_t n, uint8_t value)
{
    avr_extint_unit_t *u = findUnit(avr);
    if (!u || n > 7 || !present(u->eint[n]) || !twoBits(u->eint[n]))
        return;
    u->eint[n].strict_level = value ? 1 : 0;
    // Takes effect at once: a pin already held low starts the poll, and clearing strict mode ends
    // it.
    updatePoll(u, n);
}

} // namespace studio::arduino
