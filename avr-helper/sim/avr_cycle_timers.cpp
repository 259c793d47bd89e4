// Cycle-timer pool of the core: callbacks due at a CPU cycle, which also bound
// the executor's burst (the timer/counter peripherals are avr_timer*.cpp).
#include "sim/avr_core.h"

#include <algorithm>

namespace studio::arduino {

namespace {

// Caps a distance at burst_limit, where 0 means no cap, and lifts it to at least 1. With a limit
// of 64, 1000 becomes 64 and 0 becomes 1, so a budget built from it is never zero.
avr_cycle_count_t boundTo(avr_t *avr, avr_cycle_count_t cycles)
{
    avr_cycle_count_t v = cycles;
    if (avr->burst_limit && v > avr->burst_limit)
        v = avr->burst_limit;
    return std::max<avr_cycle_count_t>(1, v);
}

void insertTimer(avr_cycle_timer_pool_t *pool, avr_cycle_timer_slot_t *t)
{
    // The list stays sorted by due cycle, so its head is the next deadline. The <= puts a timer
    // behind others due at the same cycle, and they run in arming order.
    avr_cycle_timer_slot_t **p = &pool->timer;
    while (*p && (*p)->when <= t->when)
        p = &(*p)->next;
    t->next = *p;
    *p = t;
}

// Returns the armed timer of (callback, datum), if any, to the free list.
[[gnu::always_inline]] inline void dropTimer(avr_cycle_timer_pool_t *pool, avr_cycle_timer_t timer, void *param)
{
    avr_cycle_timer_slot_t **p = &pool->timer;
    while (*p) {
        if ((*p)->timer == timer && (*p)->param == param) {
            avr_cycle_timer_slot_t *t = *p;
            *p = t->next;
            t->next = pool->timer_free;
            pool->timer_free = t;
            break;
        }
        p = &(*p)->next;
    }
}

// Can only lower the budget: an earlier timer shortens it, while a cancelled one leaves it short
// until avr_cycle_timer_process computes it afresh.
void boundBurst(avr_t *avr)
{
    avr_cycle_timer_pool_t *pool = &avr->cycle_timers;
    avr_cycle_count_t dist = 1000;
    if (pool->timer)
        dist = pool->timer->when > avr->cycle ? pool->timer->when - avr->cycle : 0;
    avr->burst_budget = std::min(avr->burst_budget, boundTo(avr, dist));
}

} // namespace

void avr_cycle_timer_reset(avr_t *avr)
{
    avr_cycle_timer_pool_t *pool = &avr->cycle_timers;
    pool->timer = nullptr;
    pool->timer_free = nullptr;
    // Pushes the slots from the top down, so slot 0 is handed out first.
    for (int i = MAX_CYCLE_TIMERS - 1; i >= 0; --i) {
        pool->slot[i] = avr_cycle_timer_slot_t();
        pool->slot[i].next = pool->timer_free;
        pool->timer_free = &pool->slot[i];
    }
    avr->burst_budget = 1;
    avr->burst_limit = 1;
}

void avr_cycle_timer_cancel(avr_t *avr, avr_cycle_timer_t timer, void *param)
{
    dropTimer(&avr->cycle_timers, timer, param);
    boundBurst(avr);
}

// Here `when` is a distance from the current cycle, whereas a callback returns an absolute cycle.
void avr_cycle_timer_register(avr_t *avr, avr_cycle_count_t when, avr_cycle_timer_t timer, void *param)
{
    avr_cycle_timer_pool_t *pool = &avr->cycle_timers;
    // never two armed timers for one (callback, datum)
    dropTimer(pool, timer, param);
    avr_cycle_timer_slot_t *t = pool->timer_free;
    if (!t) {
        AVR_LOG(avr, LOG_ERROR, "CYCLE: %s: pool is full (%d)!\n", "avr_cycle_timer_register", MAX_CYCLE_TIMERS);
        return;
    }
    pool->timer_free = t->next;
    t->when = avr->cycle + when;
    t->timer = timer;
    t->param = param;
    insertTimer(pool, t);
    boundBurst(avr);
}

void avr_cycle_timer_register_usec(avr_t *avr, uint32_t usec, avr_cycle_timer_t timer, void *param)
{
    // The 64-bit product keeps long delays from overflowing. 100 usec at 16 MHz gives 1600 cycles,
    // and a fraction of a cycle is dropped.
    avr_cycle_timer_register(avr, uint64_t(usec) * avr->frequency_hz / 1000000u, timer, param);
}

// Adds 1 to the remaining distance because 0 means "not armed". A timer due at cycle 110 reads as
// 11 at cycle 100, and an overdue one reads as 1.
avr_cycle_count_t avr_cycle_timer_status(avr_t *avr, avr_cycle_timer_t timer, void *param)
{
    for (avr_cycle_timer_slot_t *t = avr->cycle_timers.timer; t; t = t->next)
        if (t->timer == timer && t->param == param)
            return t->when > avr->cycle ? t->when - avr->cycle + 1 : 1;
    return 0;
}

// Runs the due timers and returns the distance to the next one, or 1000 if none is armed.
// Callbacks receive their due cycle, not the current one, so a periodic timer catches up: due at
// 100 with the core at 103 and returning when + 1, it runs for 100, 101, 102 and 103.
avr_cycle_count_t avr_cycle_timer_process(avr_t *avr)
{
    avr_cycle_timer_pool_t *pool = &avr->cycle_timers;
    for (;;) {
        avr_cycle_timer_slot_t *t = pool->timer;
        if (!t) {
            avr->burst_budget = boundTo(avr, 1000);
            return 1000;
        }
        if (t->when > avr->cycle) {
            avr_cycle_count_t d = t->when - avr->cycle;
            avr->burst_budget = boundTo(avr, d);
            return d;
        }
        pool->timer = t->next;
        avr_cycle_count_t when = t->when;
        avr_cycle_timer_t cb = t->timer;
        void *param = t->param;
        // keep the slot out of both lists while the callback runs
        t->timer = nullptr;
        t->next = nullptr;
        avr_cycle_count_t next = cb(avr, when, param);
        // A result not later than `when`, such as 0, retires the timer and its slot goes back to
        // the free list.
        if (next > when) {
            // the callback may have armed the same pair meanwhile; that one wins
            bool armed = false;
            for (avr_cycle_timer_slot_t *o = pool->timer; o; o = o->next)
                if (o->timer == cb && o->param == param)
                    armed = true;
            if (!armed) {
                t->when = next;
                t->timer = cb;
                t->param = param;
                insertTimer(pool, t);
                continue;
            }
        }
        t->next = pool->timer_free;
        pool->timer_free = t;
    }
}

} // namespace studio::arduino
