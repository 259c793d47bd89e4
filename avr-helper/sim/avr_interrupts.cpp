// Interrupt table of the core: vectors, the queue of pending ones, their
// service and RETI.
#include "sim/avr_core.h"

#include <cstdio>

namespace studio::arduino {

void avr_interrupt_init(avr_t *avr)
{
    // Assigning a fresh table drops every vector registered so far, so this has to run before the
    // first avr_register_vector.
    avr_int_table_t *t = &avr->interrupts;
    *t = avr_int_table_t();
    const char *names[] = {">avr.int.pending", ">avr.int.running"};
    avr_init_irq(&avr->irq_pool, t->irq, 0, 2, names);
}

void avr_interrupt_reset(avr_t *avr)
{
    // Equal read and write indexes mean an empty ring. The queued flags must go with it:
    // avr_raise_interrupt returns early on a vector still flagged, so a leftover flag would keep
    // it from being queued again.
    avr_int_table_t *t = &avr->interrupts;
    t->pending_r = t->pending_w = 0;
    t->running_ptr = 0;
    avr->interrupt_state = 0;
    for (int i = 0; i < t->vector_count; ++i)
        t->vector[i]->flags &= uint8_t(~AVR_VECTOR_QUEUED);
}

// The table stores the pointer itself, so the vector has to outlive the core's use of it. Number 0
// counts as "no vector" and is ignored.
void avr_register_vector(avr_t *avr, avr_vector_t *vector)
{
    if (!vector || !vector->vector)
        return;
    avr_int_table_t *t = &avr->interrupts;
    char n0[32], n1[32];
    snprintf(n0, sizeof(n0), ">avr.int.%02x.pending", vector->vector);
    snprintf(n1, sizeof(n1), ">avr.int.%02x.running", vector->vector);
    const char *names[] = {n0, n1};
    avr_init_irq(&avr->irq_pool, vector->irq, uint32_t(vector->vector) * 256, 2, names);
    if (t->vector_count < 64)
        t->vector[t->vector_count++] = vector;
    if (vector->flags & AVR_VECTOR_TRACE)
        AVR_LOG(avr, LOG_TRACE, "IRQ%d registered (enabled %04x:%d)\n", vector->vector, vector->enable.reg,
                vector->enable.bit);
    if (!vector->enable.reg)
        AVR_LOG(avr, LOG_WARNING, "IRQ%d No 'enable' bit !\n", vector->vector);
}

namespace {
// Adding 64 keeps the difference positive once the write index has wrapped: read 62 and write 1
// give (1 - 62 + 64) % 64 = 3. Because equal indexes mean empty, the ring holds at most 63
// entries.
int queueCount(const avr_int_table_t *t)
{
    return (t->pending_w - t->pending_r + 64) % 64;
}
} // namespace

int avr_has_pending_interrupts(avr_t *avr)
{
    return queueCount(&avr->interrupts) != 0;
}

// The flag is set only for a vector that was enabled when raised, so a source raised while
// disabled is not pending here even though its raised bit is set.
int avr_is_interrupt_pending(avr_t *avr, avr_vector_t *vector)
{
    return (vector->flags & AVR_VECTOR_QUEUED) ? 1 : 0;
}

int avr_is_interrupt_enabled(avr_t *avr, avr_vector_t *vector)
{
    return avr_regbit_get(avr, vector->enable);
}

// Returns 0 for a missing vector or one already queued, and 1 otherwise, which includes a disabled
// vector that was flagged but not queued.
int avr_raise_interrupt(avr_t *avr, avr_vector_t *vector)
{
    if (!vector || !vector->vector)
        return 0;
    if (vector->flags & AVR_VECTOR_TRACE)
        AVR_LOG(avr, LOG_TRACE, "IRQ%d raising (enabled %d)\n", vector->vector, avr_regbit_get(avr, vector->enable));
    // Set ahead of the enable and queued checks, so firmware polling the flag sees the event even
    // when no interrupt will run.
    if (vector->raised.reg)
        avr_regbit_set(avr, vector->raised);
    if (vector->flags & AVR_VECTOR_QUEUED) {
        if (vector->flags & AVR_VECTOR_TRACE)
            AVR_LOG(avr, LOG_TRACE, "IRQ%d:I=%d already raised (enabled %d) (cycle %lld pc 0x%x)\n", vector->vector,
                    avr->sreg[S_I], avr_regbit_get(avr, vector->enable), static_cast<long long>(avr->cycle), avr->pc);
        return 0;
    }
    avr_raise_irq(&vector->irq[AVR_INT_IRQ_PENDING], 1);
    avr_raise_irq(&avr->interrupts.irq[AVR_INT_IRQ_PENDING], 1);
    if (!vector->enable.reg || !avr_regbit_get(avr, vector->enable))
        return 1;
    vector->flags |= AVR_VECTOR_QUEUED;
    avr_int_table_t *t = &avr->interrupts;
    if (queueCount(t) < 63) {
        t->pending[t->pending_w] = vector;
        t->pending_w = uint16_t((t->pending_w + 1) % 64);
    }
    // Arms avr_service_interrupts. A negative state is a delay still counting down and must not be
    // cut short; it rearms itself from the queue when it reaches zero.
    if (avr->sreg[S_I] && avr->interrupt_state == 0)
        avr->interrupt_state = 1;
    // S_I plays no part in this test, so the wake-up call is made with interrupts globally off
    // too.
    if (avr->state == cpu_Sleeping) {
        if (vector->flags & AVR_VECTOR_TRACE)
            AVR_LOG(avr, LOG_TRACE, "IRQ%d Waking CPU due to interrupt\n", vector->vector);
        avr_wake_on_interrupt(avr, vector);
    }
    return 1;
}

// The ring entry stays where it is. Only the queued flag is dropped, and avr_service_interrupts
// discards the entry when it finds the flag clear.
void avr_clear_interrupt(avr_t *avr, avr_vector_t *vector)
{
    if (!vector)
        return;
    if (vector->flags & AVR_VECTOR_TRACE)
        AVR_LOG(avr, LOG_TRACE, "IRQ%d cleared\n", vector->vector);
    vector->flags &= uint8_t(~AVR_VECTOR_QUEUED);
    avr_raise_irq(&vector->irq[AVR_INT_IRQ_PENDING], 0);
    avr_int_table_t *t = &avr->interrupts;
    if (queueCount(t))
        avr_raise_irq(&t->irq[AVR_INT_IRQ_PENDING], t->pending[t->pending_r]->vector);
    else
        avr_raise_irq_float(&t->irq[AVR_INT_IRQ_PENDING], 0, 1);
    // A sticky vector keeps its raised bit here; it goes away when firmware writes a one to it,
    // see interruptFlagsWrite.
    if (vector->raised.reg && !(vector->flags & AVR_VECTOR_STICKY))
        avr_regbit_clear(avr, vector->raised);
}

// Expects the register to hold the newly written value already: a one in the raised bit clears the
// interrupt and returns 1, while a zero puts the previous bit value from old back.
int avr_clear_interrupt_if(avr_t *avr, avr_vector_t *vector, uint8_t old)
{
    avr_raise_irq(&avr->interrupts.irq[AVR_INT_IRQ_PENDING], avr_has_pending_interrupts(avr) ? 1 : 0);
    if (!vector->raised.reg)
        return 0;
    if (avr_regbit_get(avr, vector->raised)) {
        avr_clear_interrupt(avr, vector);
        return 1;
    }
    avr_regbit_setto(avr, vector->raised, old);
    return 0;
}

namespace {
// Write-one-to-clear: several vectors may share the register, so all are checked, and zeros in v
// leave their flags alone. With mask 1 and bit 2, m is 0x04, and only a write with that bit set
// clears the vector.
void interruptFlagsWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    avr_int_table_t *t = &avr->interrupts;
    for (int i = 0; i < t->vector_count; ++i) {
        avr_vector_t *vec = t->vector[i];
        if (vec->raised.reg != addr)
            continue;
        uint8_t m = uint8_t(vec->raised.mask << vec->raised.bit);
        if (v & m) {
            avr_clear_interrupt(avr, vec);
            // avr_clear_interrupt spares the raised bit of sticky vectors, so the explicit write
            // has to clear it.
            if (vec->flags & AVR_VECTOR_STICKY)
                avr_regbit_clear(avr, vec->raised);
        }
    }
}
} // namespace

void avr_register_interrupt_flags(avr_t *avr, uint16_t addr)
{
    if (!addr)
        return;
    avr_register_io_write(avr, addr, interruptFlagsWrite, nullptr);
    avr_register_io_write_one_mask(avr, addr, 0xFF);
}

// 0xFF selects the table-wide pair of irqs; any other number gives that vector's own pair, or null
// if it was not registered.
avr_irq_t *avr_get_interrupt_irq(avr_t *avr, uint8_t v)
{
    avr_int_table_t *t = &avr->interrupts;
    if (v == 0xFF)
        return t->irq;
    for (int i = 0; i < t->vector_count; ++i)
        if (t->vector[i]->vector == v)
            return t->vector[i]->irq;
    return nullptr;
}

bool avr_flash_interrupt_blocked(avr_t *avr);

// Enters at most one vector per call.
void avr_service_interrupts(avr_t *avr)
{
    if (!avr->sreg[S_I] || !avr->interrupt_state)
        return;
    avr_int_table_t *t = &avr->interrupts;
    // Each call uses up one step of the delay. From -2, the first call leaves -1, the second
    // reaches 0 and rearms if the queue has entries, and the third can enter a vector.
    if (avr->interrupt_state < 0) {
        if (++avr->interrupt_state == 0)
            avr->interrupt_state = avr_has_pending_interrupts(avr) ? 1 : 0;
        return;
    }
    // The state stays armed, so the next call tries again.
    if (avr->flash_control && avr_flash_interrupt_blocked(avr))
        return;
    int n = queueCount(t);
    if (!n) {
        avr->interrupt_state = 0;
        return;
    }
    // The lowest vector number has priority, whatever the order of arrival.
    int best = -1;
    uint8_t bestv = 0xFF;
    for (int i = 0; i < n; ++i) {
        avr_vector_t *v = t->pending[(t->pending_r + i) % 64];
        if (best < 0 || v->vector < bestv) {
            best = i;
            bestv = v->vector;
        }
    }
    // The head entry fills the hole before the head advances. With the head at 5 and the winner in
    // slot 7, entry 5 moves to 7 and the head becomes 6. This breaks arrival order, which is
    // harmless as each pass scans the whole queue.
    int bi = (t->pending_r + best) % 64;
    avr_vector_t *vector = t->pending[bi];
    t->pending[bi] = t->pending[t->pending_r];
    t->pending_r = uint16_t((t->pending_r + 1) % 64);
    avr_raise_irq(&t->irq[AVR_INT_IRQ_PENDING], avr_has_pending_interrupts(avr) ? 1 : 0);

    // Catches vectors disabled after queuing and entries whose flag avr_clear_interrupt dropped.
    // The raised bit is left as it is, and the call ends without entering another vector.
    if (!avr_regbit_get(avr, vector->enable) || !(vector->flags & AVR_VECTOR_QUEUED)) {
        vector->flags &= uint8_t(~AVR_VECTOR_QUEUED);
        avr->interrupt_state = avr_has_pending_interrupts(avr) ? 1 : 0;
        return;
    }
    if (vector->flags & AVR_VECTOR_TRACE)
        AVR_LOG(avr, LOG_TRACE, "IRQ%d calling\n", vector->vector);
    // The return address has to be pushed before pc is overwritten below.
    _avr_push_addr(avr, avr->pc);
    avr->sreg[S_I] = 0;
    avr->interrupt_state = 0;
    avr->pc = uint32_t(vector->vector) * avr->vector_bytes + avr->vector_base;
    if (avr->interrupt_latency)
        avr->busy_until = avr->cycle + avr->interrupt_latency;
    avr_raise_irq(&vector->irq[AVR_INT_IRQ_RUNNING], 1);
    avr_raise_irq(&t->irq[AVR_INT_IRQ_RUNNING], vector->vector);
    // avr_interrupt_reti pops this stack to learn which handler has finished.
    if (t->running_ptr >= 64)
        AVR_LOG(avr, LOG_ERROR, "%s run out of nested stack!", "avr_service_interrupts");
    else
        t->running[t->running_ptr++] = vector;
    avr_clear_interrupt(avr, vector);
}

void avr_interrupt_reti(avr_t *avr)
{
    avr_int_table_t *t = &avr->interrupts;
    if (t->running_ptr) {
        avr_vector_t *v = t->running[--t->running_ptr];
        avr_raise_irq(&v->irq[AVR_INT_IRQ_RUNNING], 0);
    }
    // Reports the handler being returned to, or 0 when none is left.
    avr_raise_irq(&t->irq[AVR_INT_IRQ_RUNNING], t->running_ptr ? t->running[t->running_ptr - 1]->vector : 0);
    avr_raise_irq(&t->irq[AVR_INT_IRQ_PENDING], avr_has_pending_interrupts(avr) ? 1 : 0);
}

} // namespace studio::arduino
