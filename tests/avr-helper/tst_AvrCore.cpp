// The core record, signal endpoints, register dispatch, cycle timers,
// interrupts and the run step with sleep.
#include "AvrTestSupport.h"

#include <QtTest>

using namespace avrtest;

namespace {

// Drives the simulated core through its C interface and checks endpoints, register handlers, cycle
// timers, interrupts and sleep one at a time. Most tests build a fresh core, place a few
// hand-encoded instructions at 0x100 with program and advance it with step, then compare
// registers, flags and cycle counts. Hooks and write handlers report into a Calls or Writers
// record passed as their opaque pointer. The two timer callbacks report through the global fired
// instead, which a test has to point at its own record before a timer can run. The burst tests run
// the same code with limits of 1 and 256 and demand equal timing.
struct Calls
{
    QList<uint32_t> values;
    QStringList order;
};

void recordValue(avr_irq_t *, uint32_t v, void *p)
{
    static_cast<Calls *>(p)->values.append(v);
}

// The nested raise carries a different value, 2 for an outer raise of 1, so the value left in the
// endpoint tells which of the two raises stored last.
void reraise(avr_irq_t *irq, uint32_t v, void *p)
{
    static_cast<Calls *>(p)->order.append(QStringLiteral("reraise"));
    avr_raise_irq(irq, v + 1); // re-entering itself is skipped
}

void sibling(avr_irq_t *, uint32_t, void *p)
{
    static_cast<Calls *>(p)->order.append(QStringLiteral("sibling"));
}

struct Writers
{
    QStringList order;
};
void writerA(avr_t *, uint16_t, uint8_t, void *p)
{
    static_cast<Writers *>(p)->order << QStringLiteral("A");
}
void writerB(avr_t *, uint16_t, uint8_t, void *p)
{
    static_cast<Writers *>(p)->order << QStringLiteral("B");
}
void writerC(avr_t *, uint16_t, uint8_t, void *p)
{
    static_cast<Writers *>(p)->order << QStringLiteral("C");
}
// Stores something other than what was written, 0x41 for 0x82, so a test can tell the written
// value from the stored one. A write handler does the store itself.
void storeHalf(avr_t *avr, uint16_t a, uint8_t v, void *)
{
    avr_core_watch_write(avr, a, uint8_t(v / 2));
}

struct Fired
{
    // Pairs of timer id and the due cycle handed to the callback, in firing order.
    QList<QPair<int, uint64_t>> log;
    // Absolute cycle that timerAgain returns on its next call; 0 lets the timer end.
    uint64_t rearmAt = 0;
};
// Target of the timer callbacks. It is a global because timerA receives its id in the parameter,
// which leaves no room there for a pointer to the log.
Fired *fired = nullptr;
// The parameter is a small integer cast to a pointer and is never dereferenced. Returning 0 ends
// the timer.
avr_cycle_count_t timerA(avr_t *, avr_cycle_count_t when, void *p)
{
    fired->log.append({int(reinterpret_cast<intptr_t>(p)), when});
    return 0;
}
// Takes rearmAt and clears it in the same call, so one assignment by the test causes at most one
// rearm. The id 99 marks its entries in the log.
avr_cycle_count_t timerAgain(avr_t *, avr_cycle_count_t when, void *)
{
    fired->log.append({99, when});
    const uint64_t next = fired->rearmAt;
    fired->rearmAt = 0;
    return next;
}

// Puts a small program at 0x100 and points the core at it.
void program(avr_t *avr, std::initializer_list<uint16_t> words)
{
    QByteArray bytes;
    // AVR code is stored low byte first: 0x930F becomes the bytes 0F 93.
    for (uint16_t w : words) {
        bytes.append(char(w & 0xFF));
        bytes.append(char(w >> 8));
    }
    avr_loadcode(avr, reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()), 0x100);
    // The program counter holds a byte address, so a one-word instruction moves it from 0x100 to
    // 0x102.
    avr->pc = 0x100;
}

void step(avr_t *avr, int n = 1)
{
    for (int i = 0; i < n; ++i) {
        avr->burst_limit = 1;
        avr_run(avr);
    }
}

// Enable and flag use the same bit number in their two registers: bit 1 gives the mask 0x02 in
// both. Tests with two vectors rely on this when they expect values such as 0x03.
avr_vector_t makeVector(uint8_t n, uint16_t enableReg, uint8_t bit, uint16_t flagReg)
{
    avr_vector_t v;
    v.vector = n;
    v.enable = AVR_IO_REGBIT(enableReg, bit);
    v.raised = AVR_IO_REGBIT(flagReg, bit);
    return v;
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table of rows for the slot
// of the same name.
class TestAvrCore : public QObject
{
    Q_OBJECT

private slots:
    void makeByName_data();
    void makeByName();
    void factsAfterInit();
    void resetKeepsRegistersAndSram();
    void filteredEndpoint();
    void reentrantHookSkipped();
    void connectedEndpointsAndInvert();
    void sharedWriters();
    void endpointsSeeWrittenValue();
    void watchedAccess();
    void moduleEndpointNames();
    void timerOrdering();
    void timerRearmAndStatus();
    void timerPoolFull();
    void interruptPriority();
    void clearedFlagDropped();
    void disabledVectorFlags();
    void flagRegisterWrite();
    void seiLatency();
    void enableLatencyInBursts_data();
    void enableLatencyInBursts();
    void handlerTimersInBursts_data();
    void handlerTimersInBursts();
    void sleepModels();
    void burstLimitOne();
};

// An empty mcu column means that the lookup has to fail. Names match by exact case, and both 328
// names lead to a core that calls itself atmega328.
void TestAvrCore::makeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mcu");
    QTest::newRow("atmega328p") << QStringLiteral("atmega328p") << QStringLiteral("atmega328");
    QTest::newRow("atmega328") << QStringLiteral("atmega328") << QStringLiteral("atmega328");
    QTest::newRow("atmega2560") << QStringLiteral("atmega2560") << QStringLiteral("atmega2560");
    QTest::newRow("other case") << QStringLiteral("ATmega328P") << QString();
    QTest::newRow("unknown") << QStringLiteral("attiny85") << QString();
}

void TestAvrCore::makeByName()
{
    QFETCH(QString, name);
    QFETCH(QString, mcu);
    avr_global_logger_set(quietLogger);
    CorePtr core(avr_make_mcu_by_name(qPrintable(name)));
    // A refused name gives a null core, so the row ends here before anything is read from it.
    if (mcu.isEmpty()) {
        QVERIFY(!core);
        return;
    }
    QVERIFY(core);
    QCOMPARE(QString::fromLatin1(core->mcu_name), mcu);
}

void TestAvrCore::factsAfterInit()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    QCOMPARE(avr->frequency_hz, 1000000u);
    QCOMPARE(int(avr->flash[0]), 0xFF);
    QCOMPARE(int(avr->flash[0x7FFF]), 0xFF);
    // 0x8000 is the first address past the 32 KiB of flash. The buffer therefore extends beyond
    // the chip's flash and holds a marker there that differs from the erased 0xFF.
    QCOMPARE(int(avr->flash[0x8000]), 0xF1);
    QCOMPARE(int(avr->flash[0x8001]), 0xF1);
    QCOMPARE(int(avr->data[0x54] & 1), 1); // PORF
    // The stack pointer starts at the last SRAM address: 0x100 + 2048 - 1 = 0x8FF.
    QCOMPARE(int(_avr_sp_get(avr)), 0x8FF);
    QCOMPARE(int(avr->state), int(cpu_Running));
    CorePtr mega = makeCore("atmega2560");
    QCOMPARE(int(_avr_sp_get(mega.get())), 0x21FF);
    // The larger flash needs a program counter wider than 16 bits, so calls push three bytes.
    // Stack checks written for two bytes do not carry over to this chip.
    QCOMPARE(int(mega->return_address_bytes), 3);
}

// One address is taken from each region: 5 is a CPU register and 0x300 is SRAM, which both
// survive, while 0x3E is an I/O register and goes back to 0. The cycle count runs on across the
// reset.
void TestAvrCore::resetKeepsRegistersAndSram()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->data[5] = 0x42;
    avr->data[0x300] = 0x77;
    avr->data[0x3E] = 0x99;
    avr->cycle = 12345;
    avr_reset(avr);
    QCOMPARE(int(avr->data[5]), 0x42);
    QCOMPARE(int(avr->data[0x300]), 0x77);
    QCOMPARE(int(avr->data[0x3E]), 0);
    QCOMPARE(avr->cycle, uint64_t(12345));
}

void TestAvrCore::filteredEndpoint()
{
    // Endpoints work without a core; an empty pool is enough to allocate them.
    avr_irq_pool_t pool;
    const char *names[] = {"8>test.filtered"};
    avr_irq_t *irq = avr_alloc_irq(&pool, 0, 1, names);
    irq->flags |= IRQ_FILTER;
    Calls calls;
    avr_irq_register_notify(irq, recordValue, &calls);
    avr_irq_register_notify(irq, recordValue, &calls); // same hook: once
    avr_raise_irq(irq, 0);                             // the first raise always fires
    avr_raise_irq(irq, 0);
    avr_raise_irq(irq, 3);
    avr_raise_irq(irq, 3);
    // Four raises of 0, 0, 3, 3 leave two entries, as repeats are filtered. If the second
    // registration had counted, each value would appear twice.
    QCOMPARE(calls.values, QList<uint32_t>({0, 3}));
    QCOMPARE(QString::fromLatin1(irq->name), QStringLiteral("8>test.filtered"));
    avr_free_irq(irq, 1);
    free(pool.irq);
}

void TestAvrCore::reentrantHookSkipped()
{
    avr_irq_pool_t pool;
    avr_irq_t *irq = avr_alloc_irq(&pool, 0, 1, nullptr);
    Calls calls;
    avr_irq_register_notify(irq, sibling, &calls);
    avr_irq_register_notify(irq, reraise, &calls); // newest first
    // The nested raise finishes inside the outer one and stores 2 first; the outer raise then
    // stores 1 over it.
    avr_raise_irq(irq, 1);
    // reraise runs, its nested raise skips reraise but runs sibling, then sibling runs
    QCOMPARE(calls.order,
             QStringList({QStringLiteral("reraise"), QStringLiteral("sibling"), QStringLiteral("sibling")}));
    QCOMPARE(irq->value, 1u); // stored after the hooks: the outer raise wins
    avr_free_irq(irq, 1);
    free(pool.irq);
}

void TestAvrCore::connectedEndpointsAndInvert()
{
    avr_irq_pool_t pool;
    avr_irq_t *irq = avr_alloc_irq(&pool, 0, 2, nullptr);
    // The inversion is logical, not bitwise: any nonzero value arrives as 0 and zero arrives as 1,
    // so the raises of 5 and 0 below are recorded as 0 and 1.
    irq[1].flags |= IRQ_INVERT;
    Calls calls;
    avr_irq_register_notify(&irq[1], recordValue, &calls);
    avr_connect_irq(&irq[0], &irq[1]);
    avr_connect_irq(&irq[0], &irq[1]); // not twice
    avr_raise_irq(&irq[0], 5);
    // The float mark has to travel through the connection too, which is why it is checked on the
    // second endpoint and not on the one raised.
    avr_raise_irq_float(&irq[0], 0, 1);
    QCOMPARE(calls.values, QList<uint32_t>({0, 1}));
    QVERIFY(irq[1].flags & IRQ_FLOAT);
    avr_unconnect_irq(&irq[0], &irq[1]);
    avr_raise_irq(&irq[0], 7);
    // Still the two earlier entries: the 7 no longer crosses the removed connection. A doubled
    // connection would have given four entries before this point.
    QCOMPARE(calls.values.size(), 2);
    avr_free_irq(irq, 2);
    free(pool.irq);
}

// One register can have several write handlers, called in order of registration. Unlike notify
// hooks, a handler registered twice runs twice.
void TestAvrCore::sharedWriters()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Writers w;
    avr_register_io_write(avr, 0x4A, writerA, &w);
    avr_register_io_write(avr, 0x4A, writerB, &w);
    avr_register_io_write(avr, 0x4A, writerC, &w);
    avr_register_io_write(avr, 0x4A, writerA, &w); // fourth writer of the table
    _avr_set_ram(avr, 0x4A, 1);
    QCOMPARE(w.order,
             QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

void TestAvrCore::endpointsSeeWrittenValue()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_register_io_write(avr, 0x4B, storeHalf, nullptr);
    Calls calls;
    avr_irq_register_notify(avr_iomem_getirq(avr, 0x4B, nullptr, 8), recordValue, &calls);
    avr_irq_register_notify(avr_iomem_getirq(avr, 0x4B, nullptr, 1), recordValue, &calls);
    _avr_set_ram(avr, 0x4B, 0x82);
    QCOMPARE(int(avr->data[0x4B]), 0x41);
    // 0x82 has bits 7 and 1 set, while the stored 0x41 has bit 1 clear. The 1 from the bit
    // endpoint therefore shows that it follows the written value. The whole-byte endpoint is
    // called before the bit endpoint.
    QCOMPARE(calls.values, QList<uint32_t>({0x82, 1}));
    QCOMPARE(QString::fromLatin1(avr_iomem_getirq(avr, 0x4B, nullptr, 8)->name), QStringLiteral("8=avr.io.004b.all"));
    // Indexes 0 to 7 are the bits and 8 is the whole byte, so 9 gives null.
    QVERIFY(!avr_iomem_getirq(avr, 0x4B, nullptr, 9));
    // reading SREG rebuilds it from the flags and calls no handler
    avr->sreg[S_C] = 1;
    avr->sreg[S_I] = 1;
    QCOMPARE(int(_avr_get_ram(avr, R_SREG)), 0x81);
}

void TestAvrCore::watchedAccess()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_core_watch_write(avr, 0x0900 + 0x10, 0x5A); // wraps to 0x0010 … below 0x20: crash
    QCOMPARE(int(avr->state), int(cpu_Crashed));
    // The reset also takes the core out of the crashed state, which the Running check below
    // depends on.
    avr_reset(avr);
    // The data space is 0x0900 bytes long, so 0x0C00 wraps to 0x0300. The read further down wraps
    // in the same way.
    avr_core_watch_write(avr, 0x0900 + 0x300, 0x6B);
    QCOMPARE(int(avr->data[0x300]), 0x6B);
    QCOMPARE(int(avr->state), int(cpu_Running));
    QCOMPARE(int(avr_core_watch_read(avr, 0x0C00)), 0x6B);
    // a push with SP above the end of RAM lands at the wrapped address
    _avr_sp_set(avr, 0x0A00);
    program(avr, {0x930F}); // push r16
    avr->data[16] = 0x3C;
    step(avr);
    // 0x0A00 - 0x0900 = 0x0100, the address the pushed byte must reach. r16 is data address 16,
    // which is why the test can load it directly.
    QCOMPARE(int(avr->data[0x0100]), 0x3C);
}

void TestAvrCore::moduleEndpointNames()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    QCOMPARE(QString::fromLatin1(avr_io_getirq(avr, AVR_IOCTL_DEF('t', 'w', 'i', 0), 0)->name),
             QStringLiteral("8<avr.twi.input"));
    QCOMPARE(QString::fromLatin1(avr_io_getirq(avr, AVR_IOCTL_DEF('t', 'w', 'i', 0), 1)->name),
             QStringLiteral("32>avr.twi.output"));
    // The last element of the code picks the instance: a letter for a port, a number for TWI.
    // Indexes 0 to 7 of a port are its pins, so registers such as the direction register come
    // after them.
    QCOMPARE(QString::fromLatin1(avr_io_getirq(avr, AVR_IOCTL_DEF('i', 'o', 'g', 'B'), 0)->name),
             QStringLiteral("=avr.portb.pin0"));
    QCOMPARE(QString::fromLatin1(avr_io_getirq(avr, AVR_IOCTL_DEF('i', 'o', 'g', 'B'), 9)->name),
             QStringLiteral("8>avr.portb.ddr"));
    QVERIFY(!avr_io_getirq(avr, AVR_IOCTL_DEF('t', 'w', 'i', 0), 3)); // position = count
    // A request that no module answers returns -1.
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_DEF('n', 'o', 'n', 'e'), nullptr), -1);
}

void TestAvrCore::timerOrdering()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Fired f;
    fired = &f;
    avr_cycle_timer_register(avr, 10, timerA, reinterpret_cast<void *>(1));
    avr_cycle_timer_register(avr, 5, timerA, reinterpret_cast<void *>(2));
    avr_cycle_timer_register(avr, 10, timerA, reinterpret_cast<void *>(3));
    avr_cycle_timer_register(avr, 7, timerA, reinterpret_cast<void *>(1)); // moves, no duplicate
    // Jumps past all due cycles at once, so one process call has to work off the three timers in
    // order of due cycle.
    avr->cycle += 20;
    avr_cycle_timer_process(avr);
    const uint64_t base = avr->cycle - 20;
    // Id 1 fires at 7 and not also at 10, as callback and parameter together identify a timer. The
    // callbacks receive their due cycles, not the current cycle, which is already at base + 20.
    QCOMPARE(f.log, (QList<QPair<int, uint64_t>>{{2, base + 5}, {1, base + 7}, {3, base + 10}}));
    avr->burst_limit = 256;
    // With no timer left the call reports 1000 cycles to go, but the budget for the next burst is
    // held to the limit of 256.
    QCOMPARE(avr_cycle_timer_process(avr), uint64_t(1000));
    QCOMPARE(avr->burst_budget, uint64_t(256));
    fired = nullptr;
}

void TestAvrCore::timerRearmAndStatus()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Fired f;
    fired = &f;
    avr_cycle_timer_register(avr, 4, timerAgain, nullptr);
    // The status is the number of cycles left plus one, so a timer due right now reads 1 and 0 is
    // free to mean not armed. Here 4 + 1 = 5.
    QCOMPARE(avr_cycle_timer_status(avr, timerAgain, nullptr), uint64_t(5));
    QCOMPARE(avr_cycle_timer_status(avr, timerA, nullptr), uint64_t(0));
    const uint64_t due = avr->cycle + 4;
    f.rearmAt = due + 1; // fires once more, one cycle later
    avr->cycle += 4;
    QCOMPARE(avr_cycle_timer_status(avr, timerAgain, nullptr), uint64_t(1));
    avr_cycle_timer_process(avr);
    // The rearmed timer is due one cycle later, so it must not fire again within the same process
    // call.
    QCOMPARE(f.log.size(), 1);
    avr->cycle += 1;
    f.rearmAt = due; // not later than its due cycle: freed
    avr_cycle_timer_process(avr);
    QCOMPARE(f.log.size(), 2);
    // The second firing is due at due + 1. It returns due, which is already past, and the timer is
    // released instead of firing endlessly.
    QCOMPARE(f.log[1].second, due + 1);
    QCOMPARE(avr_cycle_timer_status(avr, timerAgain, nullptr), uint64_t(0));
    fired = nullptr;
}

void TestAvrCore::timerPoolFull()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Fired f;
    fired = &f;
    // The pool holds 64 timers. Ids 10 to 73 get a slot and the 65th, id 74, is turned away, while
    // the earlier ones stay armed.
    for (intptr_t i = 0; i < 65; ++i)
        avr_cycle_timer_register(avr, 100, timerA, reinterpret_cast<void *>(i + 10));
    QVERIFY(avr_cycle_timer_status(avr, timerA, reinterpret_cast<void *>(10 + 63)) != 0);
    QCOMPARE(avr_cycle_timer_status(avr, timerA, reinterpret_cast<void *>(10 + 64)), uint64_t(0));
    fired = nullptr;
}

void TestAvrCore::interruptPriority()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    // The lower vector number has the higher priority. Both vectors share their registers, so
    // clearing one flag must leave the neighbouring bit alone.
    avr_vector_t high = makeVector(14, 0x6E, 1, 0x35);
    avr_vector_t low = makeVector(16, 0x6E, 0, 0x35);
    avr_register_vector(avr, &high);
    avr_register_vector(avr, &low);
    avr->data[0x6E] = 0x03;
    program(avr, {0x0000, 0x0000, 0x0000});
    avr->sreg[S_I] = 1;
    // The low-priority vector is raised first, so the result cannot come from the order of
    // raising.
    QCOMPARE(avr_raise_interrupt(avr, &low), 1);
    QCOMPARE(avr_raise_interrupt(avr, &high), 1);
    QCOMPARE(avr_raise_interrupt(avr, &high), 0); // already queued
    step(avr);
    // Vector slots on this chip are 4 bytes long, so vector 14 starts at byte address 56. The step
    // runs the NOP and takes the interrupt in the same call.
    QCOMPARE(avr->pc, 14u * 4);
    QCOMPARE(int(avr->sreg[S_I]), 0);
    // Entering the handler costs 4 cycles, recorded as time the core is busy until.
    QCOMPARE(avr->busy_until, avr->cycle + 4);
    QCOMPARE(int(avr->data[0x35]), 0x01); // taken vector's flag cleared, the other pending
}

void TestAvrCore::clearedFlagDropped()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_vector_t v = makeVector(14, 0x6E, 1, 0x35);
    avr_register_vector(avr, &v);
    avr->data[0x6E] = 0x02;
    program(avr, {0x0000, 0x0000});
    avr_raise_interrupt(avr, &v);
    avr_clear_interrupt(avr, &v);
    avr->sreg[S_I] = 1;
    // Set by hand so that the step has to look for a pending interrupt. It finds the flag cleared,
    // runs the one-cycle NOP and settles the state back to 0.
    avr->interrupt_state = 1;
    const uint64_t before = avr->cycle;
    step(avr);
    QCOMPARE(avr->pc, 0x102u);
    QCOMPARE(avr->cycle - before, uint64_t(1));
    QCOMPARE(int(avr->interrupt_state), 0);
}

void TestAvrCore::disabledVectorFlags()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_vector_t v = makeVector(14, 0x6E, 1, 0x35);
    avr_register_vector(avr, &v);
    avr->sreg[S_I] = 1;
    // The result 1 says that the flag was newly set, not that the handler will run. With the
    // enable bit clear nothing is queued, although the flag shows in the register.
    QCOMPARE(avr_raise_interrupt(avr, &v), 1);
    QCOMPARE(int(avr->data[0x35] & 2), 2);
    QVERIFY(!avr_has_pending_interrupts(avr));
    avr->data[0x6E] = 0x02; // enabled later: not taken unless raised again
    program(avr, {0x0000, 0x0000});
    step(avr, 2);
    QCOMPARE(avr->pc, 0x104u);
}

void TestAvrCore::flagRegisterWrite()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_vector_t a = makeVector(14, 0x6E, 1, 0x35);
    avr_vector_t b = makeVector(16, 0x6E, 0, 0x35);
    avr_register_vector(avr, &a);
    avr_register_vector(avr, &b);
    avr_register_interrupt_flags(avr, 0x35);
    avr_raise_interrupt(avr, &a);
    avr_raise_interrupt(avr, &b);
    _avr_set_ram(avr, 0x35, 0x00);
    // Flags are cleared by writing ones: writing 0x00 keeps both, writing 0xFF clears both.
    QCOMPARE(int(avr->data[0x35]), 0x03);
    _avr_set_ram(avr, 0x35, 0xFF);
    QCOMPARE(int(avr->data[0x35]), 0x00);
    // SBI on a flag register writes 1 only to the addressed bit
    avr_raise_interrupt(avr, &a);
    avr_raise_interrupt(avr, &b);
    // The word comes to 0x9AA8. I/O address 0x15 is data address 0x35, since the I/O space starts
    // at 0x20.
    program(avr, {0x9A88 | (0x15 << 3) | 0}); // sbi 0x15 (TIFR0), 0
    step(avr);
    // Bit 1 survives. Writing back the byte as read, 0x03, would have cleared both flags.
    QCOMPARE(int(avr->data[0x35]), 0x02);
}

void TestAvrCore::seiLatency()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_vector_t v = makeVector(14, 0x6E, 1, 0x35);
    avr_register_vector(avr, &v);
    avr->data[0x6E] = 0x02;
    program(avr, {0x9478 /* sei */, 0x0000, 0x0000, 0x0000});
    avr_raise_interrupt(avr, &v);
    step(avr); // sei
    QCOMPARE(avr->pc, 0x102u);
    step(avr); // first instruction after sei
    QCOMPARE(avr->pc, 0x104u);
    step(avr); // second, then the vector is taken
    QCOMPARE(avr->pc, 14u * 4);
}

// The return address is a byte address two instructions after the enabling one. With sei at 0x100,
// the NOPs at 0x102 and 0x104 still run and 0x106 is pushed; one instruction more in front moves
// this to 0x108. The value 0x83 sets Z and C along with I, so the delay cannot depend on writing
// exactly 0x80.
void TestAvrCore::enableLatencyInBursts_data()
{
    QTest::addColumn<QList<uint16_t>>("code"); // enables interrupts, then NOPs
    QTest::addColumn<uint32_t>("returnAddress");
    QTest::newRow("sei") << QList<uint16_t>{0x9478} << 0x106u;
    QTest::newRow("cli, sei") << QList<uint16_t>{0x94F8, 0x9478} << 0x108u;
    QTest::newRow("out SREG") << QList<uint16_t>{0xE800 /* ldi r16, 0x80 */, 0xBF0F /* out SREG, r16 */} << 0x108u;
    QTest::newRow("out SREG, other flags too") << QList<uint16_t>{0xE803 /* ldi r16, 0x83 */, 0xBF0F} << 0x108u;
}

// A pending interrupt is taken after the same instruction whether the core
// runs one instruction per call or in long bursts.
void TestAvrCore::enableLatencyInBursts()
{
    QFETCH(QList<uint16_t>, code);
    QFETCH(uint32_t, returnAddress);
    uint64_t entryCycle[2] = {};
    for (int burst : {1, 256}) {
        CorePtr core = makeCore("atmega328p");
        avr_t *avr = core.get();
        avr_vector_t v = makeVector(14, 0x6E, 1, 0x35);
        avr_register_vector(avr, &v);
        avr->data[0x6E] = 0x02;
        QList<uint16_t> words = code;
        for (int i = 0; i < 16; ++i)
            words.append(0x0000);
        QByteArray bytes;
        for (uint16_t w : std::as_const(words)) {
            bytes.append(char(w & 0xFF));
            bytes.append(char(w >> 8));
        }
        avr_loadcode(avr, reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()), 0x100);
        avr->pc = 0x100;
        avr_raise_interrupt(avr, &v);
        const uint64_t start = avr->cycle;
        // Bounded, so an interrupt that is never taken fails the comparison below instead of
        // hanging the test.
        for (int i = 0; i < 40 && avr->pc != 14u * 4; ++i) {
            avr->burst_limit = uint64_t(burst);
            // Limit and budget are both set before each call, so no call starts on what the
            // previous one left over.
            avr->burst_budget = uint64_t(burst);
            avr_run(avr);
        }
        QCOMPARE(avr->pc, 14u * 4);
        const uint16_t sp = _avr_sp_get(avr);
        // The low byte is pushed first, so the high byte lies at SP + 1. The stack holds a word
        // address: 0x0083 shifted left by one gives 0x106.
        QCOMPARE(uint32_t(avr->data[sp + 1] << 8 | avr->data[sp + 2]) << 1, returnAddress);
        entryCycle[burst == 1 ? 0 : 1] = avr->cycle - start;
    }
    QCOMPARE(entryCycle[1], entryCycle[0]);
}

void TestAvrCore::handlerTimersInBursts_data()
{
    // every instruction reaches GPIOR0 (0x3E), whose handlers arm a cycle
    // timer 3 cycles on
    QTest::addColumn<QList<uint16_t>>("code");
    QTest::addColumn<int>("sp"); // 0: left alone
    QTest::newRow("sts") << QList<uint16_t>{0x9300, 0x003E} << 0;
    QTest::newRow("lds") << QList<uint16_t>{0x9100, 0x003E} << 0;
    QTest::newRow("st X") << QList<uint16_t>{0xE3AE, 0xE0B0, 0x930C} << 0;
    QTest::newRow("ld X") << QList<uint16_t>{0xE3AE, 0xE0B0, 0x910C} << 0;
    QTest::newRow("std Y+1") << QList<uint16_t>{0xE3CD, 0xE0D0, 0x8309} << 0;
    QTest::newRow("out") << QList<uint16_t>{0xBB0E} << 0;
    QTest::newRow("in") << QList<uint16_t>{0xB30E} << 0;
    QTest::newRow("sbi") << QList<uint16_t>{0x9AF0} << 0;
    QTest::newRow("sbic") << QList<uint16_t>{0x99F0} << 0;
    // Push stores at SP itself, pop reads from SP + 1, and rcall pushes two bytes at 0x3F and
    // 0x3E. The three stack pointers make each of them touch 0x3E.
    QTest::newRow("push") << QList<uint16_t>{0x930F} << 0x3E;
    QTest::newRow("pop") << QList<uint16_t>{0x910F} << 0x3D;
    QTest::newRow("rcall") << QList<uint16_t>{0xD000} << 0x3F;
}

// A timer that a register handler arms fires at the same cycle whether the
// core runs one instruction per call or in long bursts.
void TestAvrCore::handlerTimersInBursts()
{
    QFETCH(QList<uint16_t>, code);
    QFETCH(int, sp);
    struct Seen
    {
        QList<uint64_t> fired;
        static avr_cycle_count_t timer(avr_t *avr, avr_cycle_count_t, void *p)
        {
            // Logs the cycle the timer really ran at, not the due cycle in its argument. A timer
            // served late in a long burst would still report the right due cycle.
            static_cast<Seen *>(p)->fired.append(avr->cycle);
            return 0;
        }
        static void write(avr_t *avr, uint16_t addr, uint8_t v, void *p)
        {
            avr->data[addr] = v;
            avr_cycle_timer_register(avr, 3, timer, p);
        }
        static uint8_t read(avr_t *avr, uint16_t addr, void *p)
        {
            avr_cycle_timer_register(avr, 3, timer, p);
            return avr->data[addr];
        }
    };
    QList<uint64_t> fired[2];
    for (int burst : {1, 256}) {
        CorePtr core = makeCore("atmega328p");
        avr_t *avr = core.get();
        Seen seen;
        avr_register_io_write(avr, 0x3E, Seen::write, &seen);
        avr_register_io_read(avr, 0x3E, Seen::read, &seen);
        QList<uint16_t> words = code;
        // The NOPs take one cycle each, enough for the 20 cycles the loop below asks for.
        for (int i = 0; i < 24; ++i)
            words.append(0x0000);
        QByteArray bytes;
        for (uint16_t w : std::as_const(words)) {
            bytes.append(char(w & 0xFF));
            bytes.append(char(w >> 8));
        }
        avr_loadcode(avr, reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()), 0x100);
        avr->pc = 0x100;
        if (sp)
            _avr_sp_set(avr, uint16_t(sp));
        const uint64_t start = avr->cycle;
        while (avr->cycle - start < 20) {
            avr->burst_limit = uint64_t(burst);
            avr->burst_budget = uint64_t(burst);
            avr_run(avr);
        }
        // Without this check two empty lists would compare equal and the test would pass with no
        // timer fired.
        QVERIFY(!seen.fired.isEmpty());
        for (uint64_t &c : seen.fired)
            c -= start;
        fired[burst == 1 ? 0 : 1] = seen.fired;
    }
    QCOMPARE(fired[1], fired[0]);
}

void TestAvrCore::sleepModels()
{
    // ATmega2560, simple model: SLEEP with I clear ends the run.
    {
        CorePtr core = makeCore("atmega2560");
        avr_t *avr = core.get();
        avr->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
        program(avr, {0x9588});
        step(avr, 2);
        QCOMPARE(int(avr->state), int(cpu_Done));
    }
    // ATmega328P: SE clear is a no-op; power-down with I set wakes 4 cycles
    // after an enabled pin-change interrupt; a timer vector does not wake it.
    {
        CorePtr core = makeCore("atmega328p");
        avr_t *avr = core.get();
        avr->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
        // The first SLEEP meets SE clear and is passed over; the second one, after SE is set, puts
        // the core to sleep.
        program(avr, {0x9588, 0x9588, 0x0000, 0x0000});
        step(avr);
        QCOMPARE(int(avr->state), int(cpu_Running));
        // Bit 0 is SE, and the mode bits above it read 010, which is power-down.
        avr->data[0x53] = 0x05; // SE, power-down
        avr->sreg[S_I] = 1;
        step(avr);
        QCOMPARE(int(avr->state), int(cpu_Sleeping));
        avr_vector_t timer = makeVector(16, 0x6E, 0, 0x35);
        avr_register_vector(avr, &timer);
        avr->data[0x6E] = 1;
        avr_raise_interrupt(avr, &timer);
        // 0 means that no wake-up is scheduled, although the timer vector is enabled and raised.
        QCOMPARE(avr->wake_cycle, uint64_t(0));
        avr_ioport_unit_t *portb = &static_cast<Atmega328p *>(avr)->portb;
        avr->data[0x68] = 1; // PCIE0
        avr->data[0x6B] = 1; // PCINT0
        // The pin goes from undriven low to driven high, which is the change that raises the
        // interrupt.
        avr_ioport_drive_input(portb, 1, true, true);
        QCOMPARE(avr->wake_cycle, avr->cycle + 4);
        for (int i = 0; i < 10 && avr->state == cpu_Sleeping; ++i)
            step(avr);
        QCOMPARE(int(avr->state), int(cpu_Running));
        step(avr);
        // Vector 3 goes ahead of the timer vector 16, which was raised earlier.
        QCOMPARE(avr->pc, 3u * 4); // the pin-change vector, the lowest number queued
    }
}

void TestAvrCore::burstLimitOne()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    program(avr, {0x0000, 0x0000, 0x0000, 0x0000});
    avr->burst_limit = 1;
    avr_run(avr);
    QCOMPARE(avr->pc, 0x102u);
    avr->burst_limit = 256;
    avr->burst_budget = 256;
    avr_run(avr); // a burst runs on until the flash guard crashes
    // A single further instruction would leave pc at exactly 0x104, so passing it, or crashing at
    // the end of flash, proves that more than one ran.
    QVERIFY(avr->pc > 0x104u || avr->state == cpu_Crashed);
}

// Runs without creating an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestAvrCore)
#include "tst_AvrCore.moc"
