// Timer control codes that set the synthesised external clock: its frequency
// ('f') and whether Tn / the asynchronous clock is synthesised or read from
// pin edges ('v').
#include "AvrTestSupport.h"

#include "sim/avr_ioport.h"
#include "sim/avr_timer.h"

#include <QtTest>

#include <cmath>
#include <cstring>

using namespace avrtest;

namespace {

// Data-space addresses, so they index avr->data directly as well as serving the register read and
// write calls.
constexpr uint16_t TIFR0 = 0x35, TCCR0B = 0x45, TCNT0 = 0x46;
constexpr uint16_t TIFR1 = 0x36, TCCR1A = 0x80, TCCR1B = 0x81, TCNT1L = 0x84;
constexpr uint16_t TIFR2 = 0x37, TCCR2B = 0xB1, ASSR = 0xB6;
constexpr uint16_t PORTD = 0x2B;

// Finds a timer by its name character ('0', not 0) on whichever core is given. The kind test must
// come before the cast, since the list also holds other peripherals. Returns null when the core
// has no such timer, as with '3' on the atmega328p.
avr_timer_unit_t *timerUnit(avr_t *avr, char name)
{
    for (avr_io_t *p = avr->io_port; p; p = p->next)
        if (p->kind && std::strcmp(p->kind, "timer") == 0 && reinterpret_cast<avr_timer_unit_t *>(p)->name == name)
            return reinterpret_cast<avr_timer_unit_t *>(p);
    return nullptr;
}

// Returns the ioctl result, which the tests expect to be 0 when the frequency is accepted and -1
// when it is refused.
int setFrequency(avr_t *avr, char timer, float hz)
{
    return avr_ioctl(avr, AVR_IOCTL_TIMER_SET_EXT_CLOCK(timer), &hz);
}

int setSynthesised(avr_t *avr, char timer, uint8_t on)
{
    return avr_ioctl(avr, AVR_IOCTL_TIMER_SET_VIRTUAL_CLOCK(timer), &on);
}

void advance(avr_t *avr, uint64_t n)
{
    const uint64_t end = avr->cycle + n;
    while (avr->cycle < end) {
        avr->burst_limit = 0;
        const uint64_t next = avr_cycle_timer_process(avr);
        // Steps from one due timer to the next, at least one cycle at a time and not beyond end.
        avr->cycle += std::min<uint64_t>(next ? next : 1, end - avr->cycle);
    }
    avr_cycle_timer_process(avr);
}

// Cycles until the overflow flag rises (clearing it), or -1 within limit.
int64_t untilOverflow(avr_t *avr, uint16_t tifr, uint64_t limit)
{
    // The flag is tested before time moves, so one left set from earlier gives 0 at once. Stepping
    // single cycles makes the result exact, and because the flag is cleared on the cycle it is
    // seen, a second call in a row measures one full period.
    const uint64_t start = avr->cycle;
    while (avr->cycle - start <= limit) {
        if (avr->data[tifr] & 1) {
            avr->data[tifr] &= uint8_t(~1);
            return int64_t(avr->cycle - start);
        }
        advance(avr, 1);
    }
    return -1;
}

avr_irq_t *pinIrq(avr_t *avr, uint16_t port, uint8_t bit)
{
    uint8_t mask = 0;
    // The call needs somewhere to put the mask, but the bit number alone picks the irq.
    avr_ioport_unit_t *p = avr_ioport_getpin(avr, AVR_IO_REGBIT(port, bit), &mask);
    return p ? &p->io.irq[bit] : nullptr;
}

// Each pulse holds one rising edge, so a rising-edge timer gains n counts. No cycles pass, and the
// pin is left low.
void pulse(avr_irq_t *pin, int n)
{
    for (int i = 0; i < n; ++i) {
        avr_raise_irq(pin, 1);
        avr_raise_irq(pin, 0);
    }
}

uint16_t count(avr_t *avr, char timer)
{
    if (timer == '0')
        return _avr_get_ram(avr, TCNT0);
    // Reading the low byte latches the high one, so it must come first. It has a statement of its
    // own because the operands of | may be evaluated in either order.
    const uint8_t lo = _avr_get_ram(avr, TCNT1L);
    return uint16_t(lo | _avr_get_ram(avr, uint16_t(TCNT1L + 1)) << 8);
}

} // namespace

class TestAvrTimerControls : public QObject
{
    Q_OBJECT

private slots:
    void frequencyLimits_data();
    void frequencyLimits();
    void frequencyNeedsAClockInput();
    void synthesisedFlag_data();
    void synthesisedFlag();
    void synthesisedTnClock_data();
    void synthesisedTnClock();
    void asyncRateFollowsFrequency();
    void pinClockIgnoresTime();
};

void TestAvrTimerControls::frequencyLimits_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<int>("timer");
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("result");
    // CPU at 16 MHz: Tn up to 8 MHz, the asynchronous clock up to 4 MHz
    QTest::newRow("negative") << "atmega328p" << int('1') << -1.0 << -1;
    // NaN compares false against both limits, so a plain range test could let it through.
    QTest::newRow("not a number") << "atmega328p" << int('1') << double(NAN) << -1;
    QTest::newRow("infinite") << "atmega328p" << int('0') << double(INFINITY) << -1;
    QTest::newRow("zero") << "atmega328p" << int('1') << 0.0 << 0;
    QTest::newRow("T1 at limit") << "atmega328p" << int('1') << 8000000.0 << 0;
    QTest::newRow("T1 above limit") << "atmega328p" << int('1') << 8000001.0 << -1;
    QTest::newRow("T0 above limit") << "atmega328p" << int('0') << 9000000.0 << -1;
    QTest::newRow("async at limit") << "atmega328p" << int('2') << 4000000.0 << 0;
    QTest::newRow("async above limit") << "atmega328p" << int('2') << 4000001.0 << -1;
    // 6 MHz lies between the two limits, so this row fails if timer 2 is held to the Tn limit
    // instead of its own.
    QTest::newRow("async below Tn limit") << "atmega328p" << int('2') << 6000000.0 << -1;
    QTest::newRow("mega async") << "atmega2560" << int('2') << 65536.0 << 0;
    QTest::newRow("mega T5") << "atmega2560" << int('5') << 1000.0 << 0;
    QTest::newRow("no such timer") << "atmega328p" << int('3') << 1000.0 << -1;
}

void TestAvrTimerControls::frequencyLimits()
{
    QFETCH(QString, mcu);
    QFETCH(int, timer);
    QFETCH(double, hz);
    QFETCH(int, result);
    CorePtr core = makeCore(mcu.toLatin1().constData());
    avr_t *avr = core.get();
    // The limits scale with the CPU clock: 16 MHz / 2 for Tn and 16 MHz / 4 for the asynchronous
    // clock.
    avr->frequency_hz = 16000000;
    avr_timer_unit_t *t = timerUnit(avr, char(timer));
    const double before = t ? t->ext_clock_hz : 0;
    QCOMPARE(setFrequency(avr, char(timer), float(hz)), result);
    // A refused request must leave the old frequency in place. Exact comparison works because the
    // accepted values, all whole numbers below 2^24, survive the trip through float unchanged.
    if (t)
        QCOMPARE(t->ext_clock_hz, result == 0 ? hz : before);
}

void TestAvrTimerControls::frequencyNeedsAClockInput()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    avr_timer_unit_t *t = timerUnit(avr, '0');
    QVERIFY(t);
    // Clearing the pin on this core's own unit takes away timer 0's one clock input, so both
    // controls have nothing to act on.
    t->t_pin = {}; // a timer with neither Tn nor an asynchronous clock
    QCOMPARE(setFrequency(avr, '0', 1000.0f), -1);
    QCOMPARE(t->ext_clock_hz, 0.0);
    // and 'v' 0 needs a pin to count
    QCOMPARE(setSynthesised(avr, '0', 0), -1);
}

void TestAvrTimerControls::synthesisedFlag_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("result");
    QTest::newRow("T1 synthesised") << "atmega328p" << int('1') << 1 << 0;
    QTest::newRow("T1 pin") << "atmega328p" << int('1') << 0 << 0;
    QTest::newRow("timer 2 synthesised") << "atmega328p" << int('2') << 1 << 0;
    // Timer 2 has an asynchronous clock but no pin to count, so switching synthesis off is refused
    // while switching it on succeeds.
    QTest::newRow("timer 2 has no Tn") << "atmega328p" << int('2') << 0 << -1;
    QTest::newRow("mega timer 2 has no Tn") << "atmega2560" << int('2') << 0 << -1;
    QTest::newRow("mega T3 pin") << "atmega2560" << int('3') << 0 << 0;
}

void TestAvrTimerControls::synthesisedFlag()
{
    QFETCH(QString, mcu);
    QFETCH(int, timer);
    QFETCH(int, on);
    QFETCH(int, result);
    CorePtr core = makeCore(mcu.toLatin1().constData());
    avr_t *avr = core.get();
    avr_timer_unit_t *t = timerUnit(avr, char(timer));
    QVERIFY(t);
    const uint8_t before = t->synth_clock;
    QCOMPARE(setSynthesised(avr, char(timer), uint8_t(on)), result);
    // On refusal the flag must keep the value it had before the call.
    QCOMPARE(int(t->synth_clock), result == 0 ? on : int(before));
}

void TestAvrTimerControls::synthesisedTnClock_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<double>("hz");
    // For 1 kHz, one count lasts 16 MHz / 1 kHz = 16000 cycles and a period 16000 × 256 =
    // 4,096,000.
    QTest::addColumn<qint64>("period");
    // CPU ÷ ext × divider 1 × (TOP + 1)
    QTest::newRow("T0 normal, 1 kHz") << int('0') << 1000.0 << qint64(16000 * 256);
    QTest::newRow("T1 fast PWM 8-bit, 2 kHz") << int('1') << 2000.0 << qint64(8000 * 256);
}

void TestAvrTimerControls::synthesisedTnClock()
{
    QFETCH(int, timer);
    QFETCH(double, hz);
    QFETCH(qint64, period);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    const char name = char(timer);
    const uint16_t tifr = name == '0' ? TIFR0 : TIFR1;
    avr_irq_t *pin = pinIrq(avr, PORTD, name == '0' ? 4 : 5); // T0 = PD4, T1 = PD5
    QVERIFY(pin);
    QCOMPARE(setFrequency(avr, name, float(hz)), 0);
    QCOMPARE(setSynthesised(avr, name, 1), 0);
    if (name == '0') {
        _avr_set_ram(avr, TCCR0B, 0x07); // Tn rising edge
    } else {
        // With TOP at 255, timer 1 wraps after 256 counts just like timer 0, so both rows share
        // the expected counts below.
        _avr_set_ram(avr, TCCR1A, 0x01);
        _avr_set_ram(avr, TCCR1B, 0x0F); // fast PWM 8-bit, Tn rising edge
    }
    // counts by time, not by pin edges
    pulse(pin, 5);
    QCOMPARE(int(count(avr, name)), 0);
    advance(avr, uint64_t(period / 2));
    QCOMPARE(int(count(avr, name)), 128);
    pulse(pin, 5);
    QCOMPARE(int(count(avr, name)), 128);
    // The count stands at 128, so the other half of the period is left. The pulses in between must
    // not have shortened it.
    QCOMPARE(untilOverflow(avr, tifr, uint64_t(period)), period / 2);
    QCOMPARE(untilOverflow(avr, tifr, uint64_t(period) + 1), period);

    // back to pin edges: the count stays, time no longer moves it
    advance(avr, uint64_t(period / 4));
    QCOMPARE(setSynthesised(avr, name, 0), 0);
    QCOMPARE(int(count(avr, name)), 64);
    // Two periods of time would have overflowed a synthesised clock twice.
    advance(avr, uint64_t(period) * 2);
    QCOMPARE(int(count(avr, name)), 64);
    QCOMPARE(int(avr->data[tifr] & 1), 0);
    pulse(pin, 3);
    QCOMPARE(int(count(avr, name)), 67);
    // 255 - 67 + 1 = 189 edges take the count from 67 through 255 and on to 0, which raises the
    // overflow flag.
    pulse(pin, 255 - 67 + 1);
    QCOMPARE(int(avr->data[tifr] & 1), 1);
    QCOMPARE(int(count(avr, name)), 0);

    // and synthesised again, from the pin count
    avr->data[tifr] &= uint8_t(~1);
    pulse(pin, 192);
    QCOMPARE(setSynthesised(avr, name, 1), 0);
    QCOMPARE(int(count(avr, name)), 192);
    // 256 - 192 = 64 counts remain, a quarter of the period.
    QCOMPARE(untilOverflow(avr, tifr, uint64_t(period)), period / 4);
}

void TestAvrTimerControls::asyncRateFollowsFrequency()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    _avr_set_ram(avr, ASSR, 0x20);   // 32768 Hz crystal
    _avr_set_ram(avr, TCCR2B, 0x01); // no prescaler: 256 crystal periods
    // This first call only lines up with an overflow; the next one measures a whole period, 256 ×
    // 16 MHz / 32768 = 125000 cycles.
    QVERIFY(untilOverflow(avr, TIFR2, 200000) > 0);
    QCOMPARE(untilOverflow(avr, TIFR2, 200000), qint64(125000));
    // twice the crystal rate halves the period
    QCOMPARE(setFrequency(avr, '2', 65536.0f), 0);
    // The period during which the rate changed is discarded, so that the next one runs wholly at
    // 65536 Hz.
    QVERIFY(untilOverflow(avr, TIFR2, 200000) > 0);
    QCOMPARE(untilOverflow(avr, TIFR2, 200000), qint64(62500));
    // a deferred write now commits after two periods of the new rate
    _avr_set_ram(avr, 0xB4, 0x10); // OCR2B
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x04), 0x04);
    // Two periods of 65536 Hz are about 488 cycles, so 490 is enough. At the old rate they would
    // take about 976 and the busy bit would still be set.
    advance(avr, 2 * 16000000 / 65536 + 2);
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x04), 0);
}

// A pin-clocked timer plans no cycle timers, also after an OCR write.
void TestAvrTimerControls::pinClockIgnoresTime()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    _avr_set_ram(avr, TCCR1B, 0x0F); // CTC on OCR1A, T1 rising edge
    _avr_set_ram(avr, 0x89, 0x00);
    // Written after the clock is selected, so that this write gets its chance to plan a match by
    // time.
    _avr_set_ram(avr, 0x88, 10); // OCR1A
    advance(avr, 100000);
    QCOMPARE(int(avr->data[TIFR1] & 0x03), 0);
    QCOMPARE(int(count(avr, '1')), 0);
    avr_irq_t *pin = pinIrq(avr, PORTD, 5);
    // Ten edges bring the count to 10; the eleventh sets the match flag and returns it to 0.
    pulse(pin, 11); // the match comes on the edge after the count reached OCR1A
    QCOMPARE(int(avr->data[TIFR1] & 0x02), 0x02);
    QCOMPARE(int(count(avr, '1')), 0);
}

QTEST_GUILESS_MAIN(TestAvrTimerControls)
#include "tst_AvrTimerControls.moc"
