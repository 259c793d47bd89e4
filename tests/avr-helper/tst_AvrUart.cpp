// Character-level USART: character time from the baud rate, transmit flags,
// receive pacing and flow control.
#include "AvrTestSupport.h"

#include "sim/avr_uart.h"

#include <QtTest>

using namespace avrtest;

namespace {

struct Log
{
    QList<QPair<uint64_t, uint32_t>> items;
    avr_t *avr = nullptr;
    static void hook(avr_irq_t *, uint32_t v, void *p)
    {
        auto *l = static_cast<Log *>(p);
        l->items.append({l->avr->cycle, v});
    }
};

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

// UART 0 of the ATmega2560 at 115200 baud with U2X (UBRR 16).
avr_uart_unit_t *setup(avr_t *avr)
{
    auto *u = &static_cast<Atmega2560 *>(avr)->uart[0];
    _avr_set_ram(avr, 0xC0, 0x02);
    _avr_set_ram(avr, 0xC1, 0x18); // RXEN, TXEN
    _avr_set_ram(avr, 0xC5, 0);
    _avr_set_ram(avr, 0xC4, 16);
    return u;
}

} // namespace

class TestAvrUart : public QObject
{
    Q_OBJECT

private slots:
    void characterTime();
    void backToBack();
    void flowControl();
};

void TestAvrUart::characterTime()
{
    CorePtr core = makeCore("atmega2560");
    avr_uart_unit_t *u = setup(core.get());
    QCOMPARE(u->cycles_per_char, uint64_t(11 * 8 * 17));
    QCOMPARE(int(core->data[0xC0] & 0x20), 0x20); // UDRE after reset
}

void TestAvrUart::backToBack()
{
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    avr_uart_unit_t *u = setup(avr);
    Log out;
    out.avr = avr;
    avr_irq_register_notify(&u->io.irq[UART_IRQ_OUTPUT], Log::hook, &out);
    const uint64_t start = avr->cycle;
    _avr_set_ram(avr, 0xC6, 'a');
    _avr_set_ram(avr, 0xC6, 'b');
    QCOMPARE(out.items.size(), 2); // both leave at once
    QCOMPARE(out.items[1].first, start);
    advance(avr, 1496);
    QCOMPARE(int(avr->data[0xC0] & 0x40), 0); // no TXC after the first
    advance(avr, 1496);
    QCOMPARE(int(avr->data[0xC0] & 0x40), 0x40); // TXC one character after the second
    _avr_set_ram(avr, 0xC0, 0x42);               // writing 1 clears TXC
    QCOMPARE(int(avr->data[0xC0] & 0x40), 0);
}

void TestAvrUart::flowControl()
{
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    avr_uart_unit_t *u = setup(avr);
    Log xoff;
    xoff.avr = avr;
    avr_irq_register_notify(&u->io.irq[UART_IRQ_OUT_XOFF], Log::hook, &xoff);
    for (int i = 0; i < 62; ++i)
        avr_raise_irq(&u->io.irq[UART_IRQ_INPUT], uint32_t('A' + i % 26));
    QVERIFY(xoff.items.isEmpty() || xoff.items.last().second == 0);
    avr_raise_irq(&u->io.irq[UART_IRQ_INPUT], 'x'); // the 63rd fills the FIFO
    QCOMPARE(xoff.items.last().second, 1u);
    avr_raise_irq(&u->io.irq[UART_IRQ_INPUT], 'y'); // dropped with DOR
    QCOMPARE(int(avr->data[0xC0] & 0x08), 0x08);
    // characters are presented one character time apart
    advance(avr, 1496);
    QCOMPARE(int(avr->data[0xC0] & 0x80), 0x80);
    QCOMPARE(int(_avr_get_ram(avr, 0xC6)), int('A'));
    QCOMPARE(int(avr->data[0xC0] & 0x80), 0x80); // first read since RXC: stays
    QCOMPARE(int(_avr_get_ram(avr, 0xC6)), int('B'));
    QCOMPARE(int(avr->data[0xC0] & 0x80), 0); // a second fast read waits for the timer
    advance(avr, 1496);
    QCOMPARE(int(avr->data[0xC0] & 0x80), 0x80);
}

QTEST_APPLESS_MAIN(TestAvrUart)
#include "tst_AvrUart.moc"
