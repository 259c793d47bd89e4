// Timer/counter dual-slope PWM, Tn pin clock, input capture and the
// asynchronous clock of timer 2, driven through the registers.
#include "AvrTestSupport.h"

#include "sim/avr_ioport.h"
#include "sim/avr_timer.h"

#include <QtTest>

using namespace avrtest;

namespace {

// Moves simulated time forward by n cycles without executing any instructions. The clock jumps
// from one cycle-timer deadline to the next, and the last jump is clipped so the run stops exactly
// at end. The tests depend on that exactness when they check a flag one cycle before it is due and
// again on the due cycle.
void advance(avr_t *avr, uint64_t n)
{
    const uint64_t end = avr->cycle + n;
    while (avr->cycle < end) {
        avr->burst_limit = 0;
        const uint64_t next = avr_cycle_timer_process(avr);
        // A result of 0 still moves the clock by 1, otherwise the loop could spin forever on the
        // same cycle.
        avr->cycle += std::min<uint64_t>(next ? next : 1, end - avr->cycle);
    }
    // The last jump can land exactly on a deadline, so timers due at end need this extra pass
    // before the caller looks at flags.
    avr_cycle_timer_process(avr);
}

// The port argument is the data-space address of the PORTx register, such as 0x25 for PORTB. The
// result is null when no port unit owns that address, so pass a port that the chosen core has.
avr_irq_t *pinIrq(avr_t *avr, uint16_t port, uint8_t bit)
{
    uint8_t mask = 0;
    avr_ioport_unit_t *p = avr_ioport_getpin(avr, AVR_IO_REGBIT(port, bit), &mask);
    return p ? &p->io.irq[bit] : nullptr;
}

// Level changes of one pin with the cycle they happened at.
struct PinLog
{
    avr_t *avr = nullptr;
    // Appended in time order as the pin changes; both search methods below scan from the back and
    // depend on that order.
    QList<QPair<uint64_t, int>> edges;
    PinLog(avr_t *core, uint16_t port, uint8_t bit)
        : avr(core)
    {
        // The simulator keeps the address of this object, so a PinLog must not be copied or moved
        // and has to outlive the last signal on the pin. Changes before this call are not
        // recorded.
        avr_irq_register_notify(pinIrq(core, port, bit), on, this);
    }
    static void on(avr_irq_t *, uint32_t v, void *p)
    {
        auto *l = static_cast<PinLog *>(p);
        l->edges.append({l->avr->cycle, int(v != 0)});
    }
    // High time of the last complete period ending on a rising edge.
    qint64 lastHighTime() const
    {
        // Looks back for the newest falling edge directly preceded by a rising one, so a high
        // phase still running at the end is left out. A rise at 100 and a fall at 356 give 256.
        // Without such a pair the result is -1, which no expected duration equals.
        for (int i = edges.size() - 1; i > 0; --i)
            if (edges[i].second == 0 && edges[i - 1].second == 1)
                return qint64(edges[i].first - edges[i - 1].first);
        return -1;
    }
    // Distance between the two newest rising edges, or -1 when fewer than two were logged. The
    // variable last holds the index of the newer edge while the scan goes on to the older one.
    qint64 lastPeriod() const
    {
        int last = -1;
        for (int i = edges.size() - 1; i >= 0; --i) {
            if (edges[i].second != 1)
                continue;
            if (last >= 0)
                return qint64(edges[last].first - edges[i].first);
            last = i;
        }
        return -1;
    }
};

// These are data-space addresses, not I/O addresses, because the tests also use them as direct
// indexes into avr->data.
constexpr uint16_t TCCR0A = 0x44, TCCR0B = 0x45, TCNT0 = 0x46, OCR0A = 0x47, TIFR0 = 0x35;
constexpr uint16_t TCCR1A = 0x80, TCCR1B = 0x81, TCNT1L = 0x84, TCNT1H = 0x85, ICR1L = 0x86, ICR1H = 0x87;
constexpr uint16_t OCR1AL = 0x88, OCR1AH = 0x89, TIFR1 = 0x36;
constexpr uint16_t ASSR = 0xB6, TCCR2B = 0xB1, TIFR2 = 0x37;

// Low byte first: on AVR, reading the low half of a 16-bit timer register latches the high half,
// so the two bytes belong to the same count. The reads go through _avr_get_ram so that the
// register's read handler can supply the current count.
uint16_t read16(avr_t *avr, uint16_t lo)
{
    const uint8_t l = _avr_get_ram(avr, lo);
    return uint16_t(l | _avr_get_ram(avr, uint16_t(lo + 1)) << 8);
}

} // namespace

// Each test slot builds its own core, so no timer state carries over between tests or data rows.
// The slots ending in _data supply the rows for the slot of the same name.
class TestAvrTimerDual : public QObject
{
    Q_OBJECT

private slots:
    void unoPhaseCorrect_data();
    void unoPhaseCorrect();
    void overflowAtBottom();
    void megaAnalogWrite_data();
    void megaAnalogWrite();
    void bufferUpdate_data();
    void bufferUpdate();
    void constantEndpoints_data();
    void constantEndpoints();
    void compareFlagOneCountLater();
    void toggleOnlyWithOcraTop();
    void pinClockCounts();
    void pinClockCtc();
    void inputCapture();
    void noiseCanceller();
    void comparatorCapture();
    void asyncTimer2Overflow();
    void asyncBusyFlags();
    void toscPinClock();
    void asyncClockRatio();
};

void TestAvrTimerDual::unoPhaseCorrect_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("ocr");
    // the Arduino core: timers 1 and 2 phase-correct 8-bit, prescaler 64
    QTest::newRow("timer1 ocr 128") << 1 << 128;
    // Expected high time is 2 * 25 * 64 = 3200 cycles in a period of 510 * 64 = 32640.
    QTest::newRow("timer1 ocr 25") << 1 << 25;
    QTest::newRow("timer2 ocr 200") << 2 << 200;
    // The smallest duty that still pulses: 2 * 1 * 64 = 128 high cycles.
    QTest::newRow("timer2 ocr 1") << 2 << 1;
}

// Runs the same register sequence as a sketch would and measures the waveform on the pin itself.
// The compare value is written while the timer is already running, so it passes through the OCR
// buffer before it shapes the output.
void TestAvrTimerDual::unoPhaseCorrect()
{
    QFETCH(int, timer);
    QFETCH(int, ocr);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    PinLog pin(avr, 0x25, timer == 1 ? 1 : 3); // OC1A = PB1, OC2A = PB3
    _avr_set_ram(avr, 0x24, 0x0A);
    if (timer == 1) {
        _avr_set_ram(avr, TCCR1B, 0x03);
        _avr_set_ram(avr, TCCR1A, 0x01);
        _avr_set_ram(avr, TCCR1A, 0x81); // analogWrite: COM1A1, then OCR1A
        // High byte before low byte: the 16-bit register is completed by the write to the low
        // half.
        _avr_set_ram(avr, OCR1AH, 0);
        _avr_set_ram(avr, OCR1AL, uint8_t(ocr));
    } else {
        // Timer 2 has its own clock-select table, where 4 means prescaler 64; timer 1 uses 3 for
        // the same rate.
        _avr_set_ram(avr, TCCR2B, 0x04);
        _avr_set_ram(avr, 0xB0, 0x01);
        _avr_set_ram(avr, 0xB0, 0x81);
        _avr_set_ram(avr, 0xB3, uint8_t(ocr));
    }
    // Four periods leave room for the buffered compare value to take effect and for two later
    // rising edges, so the newest period and pulse are settled ones.
    advance(avr, 32640 * 4);
    // high while the count is below OCR: 2 * OCR counts of 64 cycles in 2 * 255
    QCOMPARE(pin.lastPeriod(), qint64(32640));
    QCOMPARE(pin.lastHighTime(), qint64(2 * ocr * 64));
}

// Pins down the exact cycles of a phase-correct period. The count climbs to 255 and returns to 0,
// which takes 510 counts of 64 cycles, or 32640 cycles, and the overflow flag belongs to that
// return to 0.
void TestAvrTimerDual::overflowAtBottom()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    PinLog pin(avr, 0x2B, 6);
    _avr_set_ram(avr, 0x2A, 0x40);
    _avr_set_ram(avr, OCR0A, 128);
    _avr_set_ram(avr, TCCR0A, 0x81); // COM0A = 2, phase correct
    const uint64_t start = avr->cycle;
    // The clock is enabled last, so start marks count 0 with the mode and compare value already in
    // place.
    _avr_set_ram(avr, TCCR0B, 0x03);
    advance(avr, 32639);
    QCOMPARE(int(avr->data[TIFR0] & 1), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[TIFR0] & 1), 1);
    // Ends at cycle 73473, one past the last expected edge at 65280 + 8192 = 73472.
    advance(avr, 32640 + 8192 + 1);
    QList<QPair<uint64_t, int>> rel;
    for (const auto &e : pin.edges)
        rel.append({e.first - start, e.second});
    // set on the down-count match, cleared on the up-count match
    QCOMPARE(rel, (QList<QPair<uint64_t, int>>{
                      {16320 + 127 * 64, 1}, {32640 + 8192, 0}, {32640 + 24448, 1}, {65280 + 8192, 0}}));
    // TOP is reached at 16320 and 128 is met 127 counts later, giving the first rise at 24448. The
    // up-count match at 8192 adds no entry because the pin is still low then. At cycle 73473 the
    // timer has made 1148 counts, and 1148 - 2 * 510 = 128.
    const uint8_t count = _avr_get_ram(avr, TCNT0);
    QVERIFY2(count == 128 || count == 129, qPrintable(QString::number(count)));
}

void TestAvrTimerDual::megaAnalogWrite_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("value");
    // Mega pins: 11/12 timer 1, 10/9 timer 2, 5/2/3 timer 3, 6/7/8 timer 4, 46/45/44 timer 5
    QTest::newRow("pin 11 OC1A") << 1 << 0 << 0x25 << 5 << 64;
    QTest::newRow("pin 12 OC1B") << 1 << 1 << 0x25 << 6 << 191;
    QTest::newRow("pin 10 OC2A") << 2 << 0 << 0x25 << 4 << 100;
    QTest::newRow("pin 9 OC2B") << 2 << 1 << 0x102 << 6 << 30;
    QTest::newRow("pin 5 OC3A") << 3 << 0 << 0x2E << 3 << 10;
    QTest::newRow("pin 3 OC3C") << 3 << 2 << 0x2E << 5 << 250;
    QTest::newRow("pin 6 OC4A") << 4 << 0 << 0x102 << 3 << 128;
    QTest::newRow("pin 8 OC4C") << 4 << 2 << 0x102 << 5 << 77;
    QTest::newRow("pin 46 OC5A") << 5 << 0 << 0x10B << 3 << 200;
    QTest::newRow("pin 44 OC5C") << 5 << 2 << 0x10B << 5 << 1;
}

// Works out the register addresses from timer and channel, so one body covers the 8-bit timer 2
// and the 16-bit timers 1, 3, 4 and 5.
void TestAvrTimerDual::megaAnalogWrite()
{
    QFETCH(int, timer);
    QFETCH(int, channel);
    QFETCH(int, port);
    QFETCH(int, bit);
    QFETCH(int, value);
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    // Indexed by timer number. TCCRnB sits one address above the entry, which the setup loop
    // relies on.
    static const uint16_t tccra[6] = {0x44, 0x80, 0xB0, 0x90, 0xA0, 0x120};
    // init(): every timer but 0 in phase-correct 8-bit, prescaler 64
    for (int t = 1; t <= 5; ++t) {
        _avr_set_ram(avr, uint16_t(tccra[t] + 1), t == 2 ? 0x04 : 0x03);
        _avr_set_ram(avr, tccra[t], 0x01);
    }
    PinLog pin(avr, uint16_t(port), uint8_t(bit));
    _avr_set_ram(avr, uint16_t(port - 1), uint8_t(1 << bit)); // pinMode OUTPUT
    // analogWrite(): COMnx1, then OCRnx
    const uint16_t a = tccra[timer];
    // The COMnx1 bits are two apart: 0x80 for A, 0x20 for B, 0x08 for C. The old value is kept by
    // the OR because the mode bit set in the loop above shares this register.
    _avr_set_ram(avr, a, uint8_t(_avr_get_ram(avr, a) | (0x80 >> (2 * channel))));
    // On the 16-bit timers the OCR pairs start 8 above TCCRnA, two addresses per channel. Timer 5
    // channel C gives 0x120 + 8 + 4 = 0x12C. Timer 2 has single-byte registers at 0xB3 and 0xB4.
    const uint16_t ocr = timer == 2 ? uint16_t(0xB3 + channel) : uint16_t(a + 8 + 2 * channel);
    // Timer 2 must be skipped: the address after OCR2A is OCR2B, not a high byte.
    if (timer != 2)
        _avr_set_ram(avr, uint16_t(ocr + 1), 0);
    _avr_set_ram(avr, ocr, uint8_t(value));
    advance(avr, 32640 * 4);
    QCOMPARE(pin.lastPeriod(), qint64(32640));
    QCOMPARE(pin.lastHighTime(), qint64(2 * value * 64));
}

void TestAvrTimerDual::bufferUpdate_data()
{
    QTest::addColumn<int>("wgm");
    QTest::addColumn<qint64>("takenAt");
    // phase correct takes a new OCR at TOP, phase and frequency correct at BOTTOM
    QTest::newRow("phase correct") << 1 << qint64(255 * 8);
    QTest::newRow("phase and frequency correct") << 8 << qint64(510 * 8);
}

// Writes a new compare value in mid-count and logs when the timer adopts it. The two modes share a
// period of 510 counts, so the adoption moment is what tells them apart.
void TestAvrTimerDual::bufferUpdate()
{
    QFETCH(int, wgm);
    QFETCH(qint64, takenAt);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    struct Log
    {
        avr_t *avr;
        QList<QPair<uint64_t, int>> at;
        static void on(avr_irq_t *, uint32_t v, void *p)
        {
            auto *l = static_cast<Log *>(p);
            l->at.append({l->avr->cycle, int(v)});
        }
    } log{avr, {}};
    auto *t1 = &static_cast<Atmega328p *>(avr)->timer[1];
    _avr_set_ram(avr, ICR1H, 0);
    _avr_set_ram(avr, OCR1AL, 100);
    _avr_set_ram(avr, TCCR1A, uint8_t(0x80 | (wgm & 3)));
    // In mode 8 TOP comes from ICR1, and ICR1 accepts writes only in a mode that uses it as TOP,
    // so the mode bit goes in first. The clock-select bits stay 0 here, which keeps the counter
    // stopped until start is taken.
    if (wgm == 8) {
        _avr_set_ram(avr, TCCR1B, 0x10);
        _avr_set_ram(avr, ICR1L, 255);
    }
    // Attached after the first OCR1A write, so the log holds what happens from here on.
    avr_irq_register_notify(&t1->io.irq[TIMER_IRQ_OUT_PWM0], Log::on, &log);
    const uint64_t start = avr->cycle;
    // Mode bits 2 and 3 move to register bits 3 and 4: mode 8 gives 0x10 | 0x02 = 0x12, mode 1
    // gives 0x02.
    _avr_set_ram(avr, TCCR1B, uint8_t((wgm & 0xC) << 1 | 0x02)); // prescaler 8
    advance(avr, 50 * 8);
    _avr_set_ram(avr, OCR1AL, 20);
    // The register shows the new value at once even though the comparison still uses the old one.
    QCOMPARE(int(avr->data[OCR1AL]), 20);
    // Count 570 in total lies past BOTTOM at 510 but before the second TOP at 765, so either mode
    // has had exactly one update.
    advance(avr, 520 * 8);
    QCOMPARE(log.at.size(), 1);
    QCOMPARE(qint64(log.at[0].first - start), takenAt);
    QCOMPARE(log.at[0].second, 20);
}

void TestAvrTimerDual::constantEndpoints_data()
{
    QTest::addColumn<int>("ocr");
    QTest::addColumn<int>("com");
    QTest::addColumn<int>("level");
    QTest::newRow("0 non-inverted") << 0 << 2 << 0;
    QTest::newRow("TOP non-inverted") << 255 << 2 << 1;
    QTest::newRow("0 inverted") << 0 << 3 << 1;
    QTest::newRow("TOP inverted") << 255 << 3 << 0;
}

// At compare values 0 and TOP the output must be a steady level with no narrow spikes.
void TestAvrTimerDual::constantEndpoints()
{
    QFETCH(int, ocr);
    QFETCH(int, com);
    QFETCH(int, level);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    PinLog pin(avr, 0x2B, 6);
    _avr_set_ram(avr, 0x2A, 0x40);
    _avr_set_ram(avr, OCR0A, uint8_t(ocr));
    _avr_set_ram(avr, TCCR0A, uint8_t(com << 6 | 0x01));
    _avr_set_ram(avr, TCCR0B, 0x01);
    // Three periods of 510 cycles let start-up edges pass; the next three must add none.
    advance(avr, 510 * 3);
    const int changes = int(pin.edges.size());
    advance(avr, 510 * 3);
    QCOMPARE(int(pin.edges.size()), changes);
    QCOMPARE(int((_avr_get_ram(avr, 0x29) >> 6) & 1), level);
}

// With OCR0A at 10 the count reaches 10 at cycle 640, and the flag follows one count later at 11 *
// 64 = 704.
void TestAvrTimerDual::compareFlagOneCountLater()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, OCR0A, 10);
    _avr_set_ram(avr, TCCR0A, 0x01);
    _avr_set_ram(avr, TCCR0B, 0x03); // 64 cycles a count
    advance(avr, 11 * 64 - 1);
    QCOMPARE(int(avr->data[TIFR0] & 2), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[TIFR0] & 2), 2);
    // a TCNT write between the match and the flag suppresses it
    _avr_set_ram(avr, TIFR0, 0x02);
    _avr_set_ram(avr, TCNT0, 5);
    // Five counts lead from 5 to 10, and the extra ten cycles stop inside count 10, after the
    // match but before the flag.
    advance(avr, 5 * 64 + 10);
    QCOMPARE(int(avr->data[TIFR0] & 2), 0);
    _avr_set_ram(avr, TCNT0, 200);
    advance(avr, 10);
    QCOMPARE(int(avr->data[TIFR0] & 2), 0);
}

// TOP is 100, so a period takes 200 cycles and the toggles at TOP fall on 100, 300 and 500, within
// the 610 cycles run.
void TestAvrTimerDual::toggleOnlyWithOcraTop()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    PinLog oc0a(avr, 0x2B, 6), oc0b(avr, 0x2B, 5);
    _avr_set_ram(avr, 0x2A, 0x60);
    _avr_set_ram(avr, OCR0A, 100);
    _avr_set_ram(avr, 0x48, 50);
    // WGM 5 (TOP = OCR0A), COM0A = 1 toggles at TOP; COM0B = 1 leaves the pin to PORTD
    _avr_set_ram(avr, TCCR0A, 0x51);
    _avr_set_ram(avr, TCCR0B, 0x09);
    const uint64_t start = avr->cycle;
    advance(avr, 200 * 3 + 10);
    QList<QPair<uint64_t, int>> rel;
    for (const auto &e : oc0a.edges)
        rel.append({e.first - start, e.second});
    QCOMPARE(rel, (QList<QPair<uint64_t, int>>{{100, 1}, {300, 0}, {500, 1}}));
    QVERIFY(oc0b.edges.isEmpty());
    // A plain port write reaches the pin and adds its first logged edge, which shows that the
    // timer has not taken OC0B over.
    _avr_set_ram(avr, 0x2B, 0x20);
    QCOMPARE(oc0b.edges.size(), 1);
}

// The counter is clocked by levels raised on the T1 pin, not by CPU cycles. Ten pulses contain ten
// rising and ten falling edges, so a result of 10 means a single polarity was counted.
void TestAvrTimerDual::pinClockCounts()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *t1 = pinIrq(avr, 0x2B, 5); // T1 = PD5
    _avr_set_ram(avr, TCCR1B, 0x07);      // rising edges
    for (int i = 0; i < 10; ++i) {
        avr_raise_irq(t1, 1);
        advance(avr, 100);
        avr_raise_irq(t1, 0);
        advance(avr, 100);
    }
    QCOMPARE(int(read16(avr, TCNT1L)), 10);
    _avr_set_ram(avr, TCCR1B, 0x06); // falling edges
    // No time passes between raising the pin and reading the count: the edge itself updates the
    // counter.
    avr_raise_irq(t1, 1);
    QCOMPARE(int(read16(avr, TCNT1L)), 10);
    avr_raise_irq(t1, 0);
    QCOMPARE(int(read16(avr, TCNT1L)), 11);
    // writing TCNT1 sets the pin count
    _avr_set_ram(avr, TCNT1H, 0xFF);
    _avr_set_ram(avr, TCNT1L, 0xFF);
    // From 0xFFFF the falling edge wraps the count to 0 and sets TOV1.
    avr_raise_irq(t1, 1);
    avr_raise_irq(t1, 0);
    QCOMPARE(int(read16(avr, TCNT1L)), 0);
    QCOMPARE(int(avr->data[TIFR1] & 1), 1);
}

// With TOP at 4, four edges bring the count to 4 without a flag. The fifth clears the count and
// sets the compare flag, while the overflow flag stays clear because the count did not pass 0xFF.
void TestAvrTimerDual::pinClockCtc()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *t0 = pinIrq(avr, 0x2B, 4); // T0 = PD4
    _avr_set_ram(avr, OCR0A, 4);
    _avr_set_ram(avr, TCCR0A, 0x02); // CTC
    _avr_set_ram(avr, TCCR0B, 0x07);
    for (int i = 0; i < 4; ++i) {
        avr_raise_irq(t0, 1);
        avr_raise_irq(t0, 0);
    }
    QCOMPARE(int(_avr_get_ram(avr, TCNT0)), 4);
    QCOMPARE(int(avr->data[TIFR0] & 2), 0);
    avr_raise_irq(t0, 1);
    QCOMPARE(int(_avr_get_ram(avr, TCNT0)), 0);
    QCOMPARE(int(avr->data[TIFR0] & 2), 2);
    QCOMPARE(int(avr->data[TIFR0] & 1), 0);
}

void TestAvrTimerDual::inputCapture()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *icp = pinIrq(avr, 0x25, 0); // ICP1 = PB0
    _avr_set_ram(avr, TCCR1B, 0x42);       // rising edge, prescaler 8
    const uint64_t start = avr->cycle;
    advance(avr, 8000);
    avr_raise_irq(icp, 1);
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0x20);
    // With 8000 cycles at prescaler 8 the captured count is 1000.
    QCOMPARE(int(read16(avr, ICR1L)), int((avr->cycle - start) / 8));
    // a falling edge does not capture with ICES1 set
    _avr_set_ram(avr, TIFR1, 0x20);
    advance(avr, 800);
    avr_raise_irq(icp, 0);
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0);
    // The count has moved on to 1100 by now, so 1000 shows that ICR1 kept the earlier capture.
    QCOMPARE(int(read16(avr, ICR1L)), 1000);
}

// A level has to hold for four cycles before it counts as an edge, and the captured time includes
// that delay.
void TestAvrTimerDual::noiseCanceller()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *icp = pinIrq(avr, 0x25, 0);
    const uint64_t start = avr->cycle;
    _avr_set_ram(avr, TCCR1B, 0xC1); // noise canceller, rising, no prescaler
    advance(avr, 100);
    avr_raise_irq(icp, 1);
    advance(avr, 3);
    avr_raise_irq(icp, 0); // shorter than four cycles: dropped
    advance(avr, 20);
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0);
    const uint64_t edge = avr->cycle;
    avr_raise_irq(icp, 1);
    advance(avr, 20);
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0x20);
    // The second edge comes at cycle 100 + 3 + 20 = 123, so ICR1 must hold 127, not the count of
    // 143 at the time of the check.
    QCOMPARE(int(read16(avr, ICR1L)), int(edge + 4 - start));
}

// With ACIC set, the capture source moves from the ICP1 pin to the comparator. The pin edge at 300
// must leave the flag clear and the comparator edge at 500 must be the one recorded.
void TestAvrTimerDual::comparatorCapture()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    auto *t1 = &static_cast<Atmega328p *>(avr)->timer[1];
    avr_irq_t *icp = pinIrq(avr, 0x25, 0);
    const uint64_t start = avr->cycle;
    _avr_set_ram(avr, TCCR1B, 0x41); // rising edge, no prescaler
    _avr_set_ram(avr, 0x50, 0x04);   // ACIC: the comparator output captures
    advance(avr, 300);
    avr_raise_irq(icp, 1); // the pin no longer counts
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0);
    advance(avr, 200);
    avr_raise_irq(&t1->io.irq[TIMER_IRQ_IN_ACO], 1);
    QCOMPARE(int(avr->data[TIFR1] & 0x20), 0x20);
    QCOMPARE(int(read16(avr, ICR1L)), int(avr->cycle - start));
}

// The overflow period follows from the crystal, not the CPU clock: 128 * 256 / 32768 Hz is one
// second, or 16000000 CPU cycles at the frequency set here.
void TestAvrTimerDual::asyncTimer2Overflow()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    _avr_set_ram(avr, ASSR, 0x20);   // 32768 Hz crystal
    _avr_set_ram(avr, TCCR2B, 0x05); // prescaler 128: one overflow a second
    // 4000 cycles are 250 us, enough for the deferred TCCR2B write to commit before the
    // milliseconds are counted.
    advance(avr, 4000);
    const uint64_t start = avr->cycle;
    // the write to TCCR2B is busy for up to two crystal periods
    int overflowAt = -1;
    for (int ms = 1; ms <= 1100 && overflowAt < 0; ++ms) {
        advance(avr, 16000);
        if (avr->data[TIFR2] & 1)
            overflowAt = ms;
    }
    QVERIFY2(overflowAt >= 1000 && overflowAt <= 1001, qPrintable(QString::number(overflowAt)));
    Q_UNUSED(start);
}

// Follows writes to timer 2 registers while it runs from the crystal: they are held back, marked
// by a busy bit in ASSR, and committed at a later crystal boundary.
void TestAvrTimerDual::asyncBusyFlags()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    // CTC mode does not buffer OCR2A until TOP, so the crystal delay is the one thing holding back
    // the value written below.
    _avr_set_ram(avr, 0xB0, 0x02); // CTC before the clock goes asynchronous
    _avr_set_ram(avr, ASSR, 0x20);
    QCOMPARE(int(_avr_get_ram(avr, ASSR)), 0x20);
    _avr_set_ram(avr, 0xB3, 77); // OCR2A
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x1F), 0x08);
    QCOMPARE(int(_avr_get_ram(avr, 0xB3)), 77); // the pending value reads back
    // one crystal period is 488.28 cycles: due at the second boundary
    advance(avr, 488);
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x08), 0x08);
    // 488 + 489 = 977 cycles is just past two crystal periods of 976.56 cycles in total.
    advance(avr, 489);
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x1F), 0);
    QCOMPARE(int(avr->data[0xB3]), 77);
    // the deferred TCCR2B write still starts the clock after a read of it
    _avr_set_ram(avr, TCCR2B, 0x01);
    QCOMPARE(int(_avr_get_ram(avr, TCCR2B)), 1);
    advance(avr, 1000);
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x1F), 0);
    QVERIFY(static_cast<Atmega328p *>(avr)->timer[2].divider == 1);
    _avr_set_ram(avr, TCCR2B, 0x00);
    advance(avr, 1000);
    // TCCR2B and TCNT2 are busy too; changing AS2 clears every busy bit
    _avr_set_ram(avr, TCCR2B, 0x02);
    _avr_set_ram(avr, 0xB2, 9);
    // 0x10 is the busy bit of TCNT2 and 0x01 that of TCCR2B.
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x1F), 0x11);
    _avr_set_ram(avr, ASSR, 0x00);
    QCOMPARE(int(_avr_get_ram(avr, ASSR)), 0);
    advance(avr, 2000);
    // The pending 0x02 was dropped with its busy bit, so the register keeps the 0 committed
    // earlier.
    QCOMPARE(int(avr->data[TCCR2B]), 0);
    // synchronous again: writes take effect at once
    _avr_set_ram(avr, 0xB3, 5);
    QCOMPARE(int(avr->data[0xB3]), 5);
}

// With EXCLK set, timer 2 takes its clock from TOSC1, so both counting and committing of deferred
// writes wait for pin pulses.
void TestAvrTimerDual::toscPinClock()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *tosc1 = pinIrq(avr, 0x25, 6);
    // One call makes a full pulse, and the timer counts once per pulse.
    auto edge = [&] {
        avr_raise_irq(tosc1, 1);
        advance(avr, 50);
        avr_raise_irq(tosc1, 0);
        advance(avr, 50);
    };
    _avr_set_ram(avr, ASSR, 0x40); // EXCLK first, then AS2
    _avr_set_ram(avr, ASSR, 0x60);
    QCOMPARE(int(_avr_get_ram(avr, ASSR)), 0x60);
    _avr_set_ram(avr, TCCR2B, 0x01);
    advance(avr, 100000);
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x01), 0x01); // committed only by pin edges
    edge();
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x01), 0x01);
    edge(); // the second edge commits and counts
    QCOMPARE(int(_avr_get_ram(avr, ASSR) & 0x01), 0);
    for (int i = 0; i < 10; ++i)
        edge();
    // One count from the pulse that committed the write plus ten from the loop make 11.
    QCOMPARE(int(_avr_get_ram(avr, 0xB2)), 11);
    // prescaler 8: one count per eight edges
    _avr_set_ram(avr, TCCR2B, 0x02);
    edge();
    edge();
    // Taken as a baseline because the prescaler phase is not known here; sixteen consecutive
    // pulses contain two multiples of eight whatever the phase.
    const int at = _avr_get_ram(avr, 0xB2);
    for (int i = 0; i < 16; ++i)
        edge();
    QCOMPARE(int(_avr_get_ram(avr, 0xB2)), at + 2);
}

// Changes the CPU clock half-way through a one-second overflow. The remaining half second takes
// 4000000 cycles at 8 MHz; a timer still using the old ratio would need about 8000000 and fail the
// last check.
void TestAvrTimerDual::asyncClockRatio()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    _avr_set_ram(avr, ASSR, 0x20);
    _avr_set_ram(avr, TCCR2B, 0x05);
    advance(avr, 8000000); // half a second at 16 MHz
    QCOMPARE(int(avr->data[TIFR2] & 1), 0);
    avr->frequency_hz = 8000000; // the CPU clock is halved
    uint16_t dividers[2] = {1, 2};
    avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 'c', '2'), dividers);
    // the deferred TCCR2B write started the prescaler up to 61 us late
    advance(avr, 4000000 - 2000);
    QCOMPARE(int(avr->data[TIFR2] & 1), 0);
    advance(avr, 3000);
    QCOMPARE(int(avr->data[TIFR2] & 1), 1);
}

QTEST_APPLESS_MAIN(TestAvrTimerDual)
#include "tst_AvrTimerDual.moc"
