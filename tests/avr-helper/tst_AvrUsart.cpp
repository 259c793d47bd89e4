// USART 0 of the ATmega328P at bit level: the TXD waveform, the received
// frames on RXD with the majority vote, errors and the serial monitor path.
#include "AvrTestSupport.h"

#include "sim/avr_ioport.h"
#include "sim/avr_usart.h"

#include <QtTest>

using namespace avrtest;

namespace {

constexpr uint16_t UCSR0A = 0xC0, UCSR0B = 0xC1, UCSR0C = 0xC2, UBRR0L = 0xC4, UDR0 = 0xC6;
// UBRR 103 gives 16 * (103 + 1) = 1664 cycles per bit.
constexpr uint64_t kBit = 1664; // 9600 baud at 16 MHz

// Jumps between cycle-timer deadlines and stops exactly n cycles later, running no instructions.
// Register effects therefore come from the test's own writes and from due timers.
void advance(avr_t *avr, uint64_t n)
{
    const uint64_t end = avr->cycle + n;
    while (avr->cycle < end) {
        avr->burst_limit = 0;
        const uint64_t next = avr_cycle_timer_process(avr);
        avr->cycle += std::min<uint64_t>(next ? next : 1, end - avr->cycle);
    }
    avr_cycle_timer_process(avr);
}

// The cast holds only for a core made as atmega328p, as in the tests below.
avr_ioport_unit_t *portd(avr_t *avr)
{
    return &static_cast<Atmega328p *>(avr)->portd;
}

struct Log
{
    // Member order matters: the tests fill this struct by position, as in Log txd{avr, {}}. Its
    // address is given to the simulator, so a Log must stay in place while signals can arrive.
    avr_t *avr = nullptr;
    QList<QPair<uint64_t, int>> items;
    static void on(avr_irq_t *, uint32_t v, void *p)
    {
        auto *l = static_cast<Log *>(p);
        // The raw value is kept, so the same hook serves pin levels and whole characters.
        l->items.append({l->avr->cycle, int(v)});
    }
};

// Sets baud rate and frame format before UCSR0B switches the transmitter or receiver on.
CorePtr usartCore(uint8_t ucsrb, uint8_t ucsrc = 0x06)
{
    CorePtr core = makeCore("atmega328p");
    _avr_set_ram(core.get(), UBRR0L, 103);
    _avr_set_ram(core.get(), UCSR0C, ucsrc);
    _avr_set_ram(core.get(), UCSR0B, ucsrb);
    // RXD has to be high before the first frame, because a start bit is recognised by the line
    // going low.
    avr_raise_irq(&static_cast<Atmega328p *>(core.get())->portd.io.irq[0], 1); // idle line
    return core;
}

// Drives a frame onto RXD: start bit, data bits LSB first, then the given tail bits.
void sendFrame(avr_t *avr, int data, int bits, const QList<int> &tail, uint64_t bit = kBit)
{
    // The tail carries parity and stop: {0, 1} is parity 0, then a stop bit. For 0x5A the data
    // levels are 0, 1, 0, 1, 1, 0, 1, 0.
    avr_irq_t *rxd = &portd(avr)->io.irq[0];
    avr_raise_irq(rxd, 0);
    advance(avr, bit);
    for (int i = 0; i < bits; ++i) {
        avr_raise_irq(rxd, (data >> i) & 1);
        advance(avr, bit);
    }
    for (int b : tail) {
        avr_raise_irq(rxd, b);
        advance(avr, bit);
    }
    // Returns the line to idle even after a tail ending in 0, so the next frame again starts with
    // a falling edge.
    avr_raise_irq(rxd, 1);
}

} // namespace

class TestAvrUsart : public QObject
{
    Q_OBJECT

private slots:
    void txWaveform();
    void backToBack();
    void receive_data();
    void receive();
    void glitchIgnored();
    void overrunHeld();
    void monitorPacing();
    void drainAfterTxDisable();
    void synchronousMaster();
    void synchronousSlave();
    void masterSpiMode_data();
    void masterSpiMode();
};

// Compares the cycle of each level change on TXD with the ideal frame. Equal neighbouring bits
// give no entry, so the five zeros of 'A' appear as a single change at bit 2.
void TestAvrUsart::txWaveform()
{
    CorePtr core = usartCore(0x08);
    avr_t *avr = core.get();
    Log txd{avr, {}}, out{avr, {}};
    avr_irq_register_notify(&portd(avr)->io.irq[1], Log::on, &txd);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), Log::on, &out);
    _avr_set_ram(avr, UDR0, 'A');
    // The frame starts one cycle after the write to UDR0, hence the + 1.
    const uint64_t start = avr->cycle + 1;
    advance(avr, 12 * kBit);
    QList<QPair<uint64_t, int>> rel;
    for (const auto &e : txd.items)
        rel.append({e.first - start, e.second});
    // 'A' = 0x41: start, 1, 0 x5, 1, 0, stop
    QCOMPARE(rel, (QList<QPair<uint64_t, int>>{
                      {0, 0}, {kBit, 1}, {2 * kBit, 0}, {7 * kBit, 1}, {8 * kBit, 0}, {9 * kBit, 1}}));
    QCOMPARE(out.items.size(), 1);
    // The character is reported when its stop bit ends, ten bit times after the start bit began.
    QCOMPARE(out.items[0].first - start, 10 * kBit);
    QCOMPARE(out.items[0].second, int('A'));
    QCOMPARE(int(avr->data[UCSR0A] & 0x60), 0x60);
}

// Checks that a second character waiting in the buffer follows the first without TXC appearing
// between them.
void TestAvrUsart::backToBack()
{
    CorePtr core = usartCore(0x08);
    avr_t *avr = core.get();
    _avr_set_ram(avr, UDR0, 'a');
    QCOMPARE(int(avr->data[UCSR0A] & 0x20), 0);
    advance(avr, 2);
    QCOMPARE(int(avr->data[UCSR0A] & 0x20), 0x20); // moved into the shifter
    _avr_set_ram(avr, UDR0, 'b');
    // The first frame is over and 'b' has moved to the shifter, which is why UDRE is set again
    // while TXC stays clear.
    advance(avr, 10 * kBit + 10);
    QCOMPARE(int(avr->data[UCSR0A] & 0x40), 0); // no TXC while the second follows
    QCOMPARE(int(avr->data[UCSR0A] & 0x20), 0x20);
    advance(avr, 10 * kBit);
    QCOMPARE(int(avr->data[UCSR0A] & 0x40), 0x40);
    _avr_set_ram(avr, UCSR0A, 0x40); // writing one clears TXC
    QCOMPARE(int(avr->data[UCSR0A] & 0x40), 0);
}

void TestAvrUsart::receive_data()
{
    QTest::addColumn<int>("ucsrc");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QList<int>>("tail");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("errors"); // UCSR0A FE | UPE
    QTest::newRow("8N1") << 0x06 << 8 << QList<int>{1} << 0x5A << 0;
    QTest::newRow("7N1") << 0x04 << 7 << QList<int>{1} << 0x35 << 0;
    QTest::newRow("8N1 framing error") << 0x06 << 8 << QList<int>{0} << 0x5A << 0x10;
    // 0x5A has four one bits, so even parity sends 0 and odd parity sends 1; the error row sends
    // the wrong one on purpose.
    QTest::newRow("8E1") << 0x26 << 8 << QList<int>{0, 1} << 0x5A << 0;
    QTest::newRow("8E1 parity error") << 0x26 << 8 << QList<int>{1, 1} << 0x5A << 0x04;
    QTest::newRow("8O1") << 0x36 << 8 << QList<int>{1, 1} << 0x5A << 0;
}

void TestAvrUsart::receive()
{
    QFETCH(int, ucsrc);
    QFETCH(int, bits);
    QFETCH(QList<int>, tail);
    QFETCH(int, expected);
    QFETCH(int, errors);
    CorePtr core = usartCore(0x10, uint8_t(ucsrc));
    avr_t *avr = core.get();
    advance(avr, 100);
    sendFrame(avr, expected, bits, tail);
    advance(avr, kBit);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0x80);
    // The error flags belong to the character at the head of the receive buffer, so they are
    // checked before UDR0 is read.
    QCOMPARE(int(avr->data[UCSR0A] & 0x14), errors);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), expected);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0);
}

// A low of 600 cycles is shorter than half a bit, 832 cycles, and must not start a character. The
// valid frame afterwards shows that the receiver went back to waiting for a start bit.
void TestAvrUsart::glitchIgnored()
{
    CorePtr core = usartCore(0x10);
    avr_t *avr = core.get();
    avr_irq_t *rxd = &portd(avr)->io.irq[0];
    advance(avr, 100);
    avr_raise_irq(rxd, 0);
    advance(avr, 600); // only the first of the three start-bit samples sees it
    avr_raise_irq(rxd, 1);
    // Twelve bit times are longer than a whole frame, so a falsely started one would have shown up
    // by now.
    advance(avr, 12 * kBit);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0);
    sendFrame(avr, 0x33, 8, {1});
    advance(avr, kBit);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), 0x33);
}

// Sends four frames without reading. Two fit in the receive buffer and one more is held behind
// them, so the data lost is 3 and the reads return 1, 2 and 4.
void TestAvrUsart::overrunHeld()
{
    CorePtr core = usartCore(0x10);
    avr_t *avr = core.get();
    advance(avr, 100);
    for (int c : {1, 2, 3})
        sendFrame(avr, c, 8, {1});
    // the third is held; a fourth start bit drops it
    sendFrame(avr, 4, 8, {1});
    advance(avr, kBit);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), 1);
    // DOR is still clear here because 2 is now at the head, and the loss happened after it.
    QCOMPARE(int(avr->data[UCSR0A] & 0x08), 0);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), 2);
    // the fourth took the held place and carries DOR
    QCOMPARE(int(avr->data[UCSR0A] & 0x88), 0x88);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), 4);
    QCOMPARE(int(avr->data[UCSR0A] & 0x88), 0);
}

// Characters given to the UART input signal skip the RXD waveform but still take a frame time of
// 10 * 1664 = 16640 cycles each.
void TestAvrUsart::monitorPacing()
{
    CorePtr core = usartCore(0x10);
    avr_t *avr = core.get();
    avr_irq_t *in = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    const uint64_t start = avr->cycle;
    for (int c : {'x', 'y', 'z'})
        avr_raise_irq(in, uint32_t(c));
    advance(avr, 10 * kBit - 1);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0);
    advance(avr, 1);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0x80);
    // After this wait 'x' and 'y' sit in the buffer, and 'z' is delivered after the reads below
    // have made room.
    advance(avr, 40 * kBit); // never more than two buffered
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), int('x'));
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), int('y'));
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0);
    const uint64_t read = avr->cycle;
    advance(avr, 10 * kBit);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0x80);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), int('z'));
    Q_UNUSED(start);
    Q_UNUSED(read);
}

// Switching the transmitter off in the middle of a frame must not cut it short; the pin stays
// driven and the character is still reported.
void TestAvrUsart::drainAfterTxDisable()
{
    CorePtr core = usartCore(0x08);
    avr_t *avr = core.get();
    Log out{avr, {}};
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), Log::on, &out);
    _avr_set_ram(avr, UDR0, 'q');
    advance(avr, 3 * kBit);
    _avr_set_ram(avr, UCSR0B, 0x00);
    QVERIFY(avr_ioport_is_output(portd(avr), 0x02)); // still driving the frame
    // Three plus eight bit times pass the end of the ten-bit frame.
    advance(avr, 8 * kBit);
    QCOMPARE(out.items.size(), 1);
    QCOMPARE(out.items[0].second, int('q'));
    QVERIFY(!avr_ioport_is_output(portd(avr), 0x02) || !(avr->data[0x2A] & 0x02));
}

void TestAvrUsart::synchronousMaster()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    Log xck{avr, {}}, txd{avr, {}}, out{avr, {}};
    avr_irq_register_notify(&portd(avr)->io.irq[4], Log::on, &xck);
    avr_irq_register_notify(&portd(avr)->io.irq[1], Log::on, &txd);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), Log::on, &out);
    // The direction of the XCK pin selects the role: as an output the USART produces the clock.
    _avr_set_ram(avr, 0x2A, 0x10);   // XCK output: master
    _avr_set_ram(avr, UBRR0L, 9);    // ten cycles a half period
    _avr_set_ram(avr, UCSR0C, 0x46); // synchronous, 8N1, UCPOL 0
    _avr_set_ram(avr, UCSR0B, 0x08);
    // Setting up the mode may already log XCK changes, so the edges of the frame are counted from
    // here.
    const int before = int(xck.items.size());
    _avr_set_ram(avr, UDR0, 0x01);
    advance(avr, 400);
    // ten bits, two XCK edges each
    QCOMPARE(int(xck.items.size()) - before, 20);
    QCOMPARE(xck.items[before].second, 1); // rising edges shift out
    QCOMPARE(xck.items[before + 1].first - xck.items[before].first, uint64_t(10));
    QCOMPARE(out.items.size(), 1);
    QCOMPARE(out.items[0].second, 1);
    // start bit on the first rising edge, bit 0 = 1, bits 1-7 = 0, stop bit
    QVERIFY(txd.items.size() >= 4);
    // Indexed from the end because set-up may have logged earlier TXD levels. The last four
    // changes are start, bit 0, the run of zeros and stop.
    const qsizetype n = txd.items.size();
    QCOMPARE(txd.items[n - 4].second, 0);
    QCOMPARE(txd.items[n - 4].first, xck.items[before].first);
    QCOMPARE(txd.items[n - 3].second, 1);
    QCOMPARE(txd.items[n - 2].second, 0);
    QCOMPARE(txd.items[n - 1].second, 1);
    // Each bit spans two clock edges, so the stop bit, tenth in the frame, begins at edge 2 * 9 =
    // 18.
    QCOMPARE(txd.items[n - 1].first, xck.items[before + 18].first);
}

// XCK is left as an input, so the test supplies the clock. The same ten pulses shift 0x3C out and
// 0x96 in.
void TestAvrUsart::synchronousSlave()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *xck = &portd(avr)->io.irq[4];
    avr_irq_t *rxd = &portd(avr)->io.irq[0];
    Log out{avr, {}};
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), Log::on, &out);
    _avr_set_ram(avr, UCSR0C, 0x46);
    _avr_set_ram(avr, UCSR0B, 0x18);
    _avr_set_ram(avr, UDR0, 0x3C);
    // the master sends 0x96 while clocking our 0x3C out
    const int frame[10] = {0, 0, 1, 1, 0, 1, 0, 0, 1, 1};
    for (int b : frame) {
        avr_raise_irq(xck, 1);
        advance(avr, 5);
        // RXD changes while XCK is high and is steady when the falling edge samples it.
        avr_raise_irq(rxd, b);
        advance(avr, 5);
        avr_raise_irq(xck, 0); // falling edge samples
        advance(avr, 10);
    }
    QCOMPARE(out.items.size(), 1);
    QCOMPARE(out.items[0].second, 0x3C);
    QCOMPARE(int(avr->data[UCSR0A] & 0x80), 0x80);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), 0x96);
}

void TestAvrUsart::masterSpiMode_data()
{
    QTest::addColumn<int>("ucsrc");
    QTest::addColumn<int>("rxdBits"); // RXD level per bit, in shifting order
    QTest::addColumn<int>("received");
    QTest::newRow("msb first") << 0xC0 << 0xA0 << 0xA0;
    // The levels 1, 0, 1, 0, 0, 0, 0, 0 fill the byte from bit 0 upwards, which gives 0x05.
    QTest::newRow("lsb first") << 0xC4 << 0xA0 << 0x05;
    QTest::newRow("msb first, UCPHA 1") << 0xC2 << 0x0F << 0x0F;
}

// In this mode a transfer is eight bare bits with no start or stop. With UBRR 49 a bit lasts 2 *
// 50 = 100 cycles, which matches the loop's step.
void TestAvrUsart::masterSpiMode()
{
    QFETCH(int, ucsrc);
    QFETCH(int, rxdBits);
    QFETCH(int, received);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_irq_t *rxd = &portd(avr)->io.irq[0];
    Log out{avr, {}};
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), Log::on, &out);
    _avr_set_ram(avr, UBRR0L, 49); // 50 cycles a half period
    _avr_set_ram(avr, UCSR0C, uint8_t(ucsrc));
    _avr_set_ram(avr, UCSR0B, 0x18);
    _avr_set_ram(avr, UDR0, 0x5A);
    const uint64_t start = avr->cycle + 1;
    for (int i = 0; i < 8; ++i) {
        // The highest bit of rxdBits goes out first, whichever bit order the USART is set to.
        avr_raise_irq(rxd, (rxdBits >> (7 - i)) & 1);
        advance(avr, 100);
    }
    advance(avr, 60);
    QCOMPARE(out.items.size(), 1);
    QCOMPARE(out.items[0].second, 0x5A);
    // Sixteen half periods of 50 cycles make 800, with one cycle of tolerance.
    QVERIFY(out.items[0].first - start <= 16 * 50 + 1);
    QCOMPARE(int(_avr_get_ram(avr, UDR0)), received);
    QVERIFY(!avr_ioport_is_output(portd(avr), 0x02)); // the pins are not driven
}

QTEST_APPLESS_MAIN(TestAvrUsart)
#include "tst_AvrUsart.moc"
