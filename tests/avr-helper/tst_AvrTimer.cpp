// Timer/counter in the single-slope modes: periods, compare matches, output
// pins, 16-bit access, gating; and timer-driven firmware.
#include "AvrTestSupport.h"

#include "sim/avr_ioport.h"
#include "sim/avr_timer.h"

#include <QtTest>

using namespace avrtest;

namespace {

// The cast is unchecked, so avr must be an atmega328p core and n a valid timer index.
avr_timer_unit_t *timer(avr_t *avr, int n)
{
    return &static_cast<Atmega328p *>(avr)->timer[n];
}

// Advances time by n cycles, firing due timers on the way.
void advance(avr_t *avr, uint64_t n)
{
    // No instructions run here: cycle is moved by hand, so a test can place a check on an exact
    // cycle.
    const uint64_t end = avr->cycle + n;
    while (avr->cycle < end) {
        avr->burst_limit = 0;
        const uint64_t next = avr_cycle_timer_process(avr);
        // The result is taken as the distance to the next due timer, so a step lands on it instead
        // of jumping past. Zero becomes 1 to keep the loop moving, and the cap stops the last step
        // at end.
        avr->cycle += std::min<uint64_t>(next ? next : 1, end - avr->cycle);
    }
    // The loop exits as soon as cycle reaches end, before timers due on that very cycle have
    // fired. Without this call a flag due at cycle 16384 would still be clear after advancing
    // exactly that far.
    avr_cycle_timer_process(avr);
}

struct Edges
{
    QList<QPair<uint64_t, int>> log;
    // Must be set before the irq can fire, because hook reads the cycle through it.
    avr_t *avr = nullptr;
    static void hook(avr_irq_t *, uint32_t v, void *p)
    {
        auto *e = static_cast<Edges *>(p);
        e->log.append({e->avr->cycle, int(v)});
    }
};

} // namespace

class TestAvrTimer : public QObject
{
    Q_OBJECT

private slots:
    void normalMode();
    void ctcMode();
    void fastPwmOutput();
    void ocrAboveTop();
    void icrDroppedUnlessTop();
    void sixteenBitAccess();
    void stoppedCounter();
    void gatingDelaysOverflow();
    void millisFirmware();
    void interruptEvery1000();
};

void TestAvrTimer::normalMode()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x45, 0x03); // prescaler 64
    const uint64_t start = avr->cycle;
    // Half of the 64 × 256 = 16384 cycle period, so TCNT0 reads 8192 / 64 = 128.
    advance(avr, 8192);
    QCOMPARE(int(_avr_get_ram(avr, 0x46)), 128);
    advance(avr, 16384 - 8192 - 1);
    QCOMPARE(int(avr->data[0x35] & 1), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[0x35] & 1), 1);
    QCOMPARE(avr->cycle - start, uint64_t(16384));
}

void TestAvrTimer::ctcMode()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x47, 99);   // OCR0A
    _avr_set_ram(avr, 0x44, 0x02); // CTC
    _avr_set_ram(avr, 0x45, 0x02); // prescaler 8
    // Counting 0 to 99 takes 100 counts of 8 cycles, so the match flag is due at cycle 800.
    advance(avr, 799);
    QCOMPARE(int(avr->data[0x35] & 2), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[0x35] & 2), 2);
    // Writing a one clears the flag; otherwise the check after the second period would pass on the
    // old match.
    _avr_set_ram(avr, 0x35, 0x02);
    advance(avr, 800);
    QCOMPARE(int(avr->data[0x35] & 2), 2);
    advance(avr, 8000);
    QCOMPARE(int(avr->data[0x35] & 1), 0); // TOV only when TOP is MAX
}

void TestAvrTimer::fastPwmOutput()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Edges e;
    e.avr = avr;
    auto *portd = &static_cast<Atmega328p *>(avr)->portd;
    avr_irq_register_notify(&portd->io.irq[6], Edges::hook, &e);
    Edges pwm;
    pwm.avr = avr;
    avr_irq_register_notify(&timer(avr, 0)->io.irq[TIMER_IRQ_OUT_PWM0], Edges::hook, &pwm);
    _avr_set_ram(avr, 0x2A, 0x40); // D6 output
    _avr_set_ram(avr, 0x44, 0x83); // COM0A = 2, fast PWM
    _avr_set_ram(avr, 0x47, 63);
    // The duty value is published by the OCR0A write itself, while the timer still has no clock.
    QCOMPARE(pwm.log.last().second, 63);
    _avr_set_ram(avr, 0x45, 0x01); // no prescaler
    const uint64_t start = avr->cycle;
    // 778 cycles take in the overflows at 256, 512 and 768 but stop before the next low edge at
    // 832.
    advance(avr, 256 * 3 + 10);
    // high at each overflow (every 256 cycles), low 64 counts later; the first
    // period after the clock starts has no BOTTOM action
    QList<QPair<uint64_t, int>> rel;
    for (const auto &x : e.log)
        rel.append({x.first - start, x.second});
    QCOMPARE(rel, (QList<QPair<uint64_t, int>>{{256, 1}, {320, 0}, {512, 1}, {576, 0}, {768, 1}}));
}

void TestAvrTimer::ocrAboveTop()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x89, 0x00);
    _avr_set_ram(avr, 0x88, 0x00);
    _avr_set_ram(avr, 0x85, 0);
    // timer 1 fast PWM 8-bit (WGM 5), OCR1B = 300 > TOP 255: never matches
    _avr_set_ram(avr, 0x8B, 0x01);
    // 0x012C is 300. The high byte goes first because the low write commits the pair.
    _avr_set_ram(avr, 0x8A, 0x2C);
    _avr_set_ram(avr, 0x80, 0x01);
    _avr_set_ram(avr, 0x81, 0x09);
    advance(avr, 2000);
    QCOMPARE(int(avr->data[0x36] & 4), 0);
    // 2000 cycles hold seven full 256-count periods; this flag shows the timer ran, so the clear
    // match flag above is not just a stopped counter.
    QCOMPARE(int(avr->data[0x36] & 1), 1);
}

void TestAvrTimer::icrDroppedUnlessTop()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x87, 0x12);
    _avr_set_ram(avr, 0x86, 0x34); // normal mode: ICR is not TOP
    QCOMPARE(int(avr->data[0x86]), 0);
    // The mode must make ICR1 the TOP before the value is written, or the write is dropped as
    // above.
    _avr_set_ram(avr, 0x80, 0x02);
    _avr_set_ram(avr, 0x81, 0x18); // WGM 14: fast PWM, TOP = ICR1
    _avr_set_ram(avr, 0x87, 0x01);
    _avr_set_ram(avr, 0x86, 0x00);
    QCOMPARE(int(avr->data[0x86]) | (avr->data[0x87] << 8), 0x100);
}

void TestAvrTimer::sixteenBitAccess()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x81, 0x01); // timer 1, no prescaler, normal
    _avr_set_ram(avr, 0x85, 0x12); // high byte alone: no change
    advance(avr, 10);
    // The low byte is read first, as that read latches the high byte for the next one. A high byte
    // of 0x12 would mean the lone write had reached the counter.
    const uint8_t lo = _avr_get_ram(avr, 0x84);
    const uint8_t hi = _avr_get_ram(avr, 0x85);
    QCOMPARE(int(hi), 0);
    QVERIFY(lo >= 9 && lo <= 11);
    _avr_set_ram(avr, 0x85, 0x80); // high to TEMP, then the low write sets 0x8000
    _avr_set_ram(avr, 0x84, 0x00);
    advance(avr, 0x100);
    const uint8_t l2 = _avr_get_ram(avr, 0x84);
    const uint8_t h2 = _avr_get_ram(avr, 0x85);
    QCOMPARE(int(h2), 0x81);
    QVERIFY(l2 <= 2);
}

void TestAvrTimer::stoppedCounter()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x45, 0x01);
    _avr_set_ram(avr, 0x81, 0x01);
    advance(avr, 100);
    _avr_set_ram(avr, 0x45, 0x00);
    _avr_set_ram(avr, 0x81, 0x00);
    QCOMPARE(int(_avr_get_ram(avr, 0x46)), 0); // timer 0 reads 0 when stopped
    QVERIFY(_avr_get_ram(avr, 0x84) >= 99);    // timer 1 keeps its count
}

void TestAvrTimer::gatingDelaysOverflow()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x45, 0x01); // 256-cycle period
    advance(avr, 100);
    avr_timer_clock_gate(timer(avr, 0), 1, true);
    advance(avr, 1000);
    avr_timer_clock_gate(timer(avr, 0), 1, false);
    // 100 counts before the gate and 155 after make 255, one short of the overflow; the 1000 gated
    // cycles add nothing.
    advance(avr, 155);
    QCOMPARE(int(avr->data[0x35] & 1), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[0x35] & 1), 1);
    // PRR.PRTIM0 stops it as well
    _avr_set_ram(avr, 0x64, 0x20);
    // Comparing the whole mask also shows that gate bit 1, set by the earlier call, was released.
    QCOMPARE(int(timer(avr, 0)->gate), 2);
}

void TestAvrTimer::millisFirmware()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("millis_atmega328p"));
    ResultPort port(core.get());
    QVERIFY(runUntilDone(core.get(), port, 4000000));
    QCOMPARE(port.bytes.size(), 2);
    // The low byte arrives first. The casts keep a byte of 0x80 or more from being sign-extended
    // into the other half.
    QCOMPARE(int(uint8_t(port.bytes[0]) | uint8_t(port.bytes[1]) << 8), 100);
    // 100 ms at 16 MHz is 1.6 M cycles (98 overflows of 16,384 cycles)
    QVERIFY2(core->cycle >= 98 * 16384 && core->cycle < 100 * 16384, qPrintable(QString::number(core->cycle)));
}

void TestAvrTimer::interruptEvery1000()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("ticks_atmega328p"));
    avr_t *avr = core.get();
    QList<uint64_t> at;
    struct Hook
    {
        static void on(avr_irq_t *, uint32_t v, void *p)
        {
            auto *l = static_cast<QList<uint64_t> *>(p);
            // Zero marks the end of a handler run and would inflate the count. The appended zeros
            // are placeholders, as just the list size is used.
            if (v)
                l->append(0);
        }
    };
    avr_irq_register_notify(&timer(avr, 0)->channel[0].vector.irq[AVR_INT_IRQ_RUNNING], Hook::on, &at);
    const uint64_t end = avr->cycle + 100000;
    while (avr->cycle < end) {
        avr->burst_limit = 256;
        avr_run(avr);
    }
    QVERIFY2(at.size() >= 98 && at.size() <= 100, qPrintable(QString::number(at.size())));
}

QTEST_APPLESS_MAIN(TestAvrTimer)
#include "tst_AvrTimer.moc"
