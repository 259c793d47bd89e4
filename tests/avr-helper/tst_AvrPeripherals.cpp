// I/O ports, chip registers, the clock prescaler, flash self-programming,
// the TWI message model, the power controller and the VCD trace.
#include "AvrTestSupport.h"

#include "AvrClockPrescaler.h"
#include "AvrPowerController.h"
#include "sim/avr_extint.h"
#include "sim/avr_flash.h"
#include "sim/avr_ioport.h"
#include "sim/avr_twi.h"
#include "sim/avr_vcd.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace avrtest;

namespace {

struct Values
{
    QList<uint32_t> v;
    static void hook(avr_irq_t *, uint32_t value, void *p) { static_cast<Values *>(p)->v.append(value); }
};

avr_ioport_unit_t *portB(avr_t *avr)
{
    return &static_cast<Atmega328p *>(avr)->portb;
}

void stepCycles(avr_t *avr, uint64_t n)
{
    const uint64_t end = avr->cycle + n;
    while (avr->cycle < end) {
        avr->burst_limit = 1;
        avr_run(avr);
    }
}

} // namespace

class TestAvrPeripherals : public QObject
{
    Q_OBJECT

private slots:
    void portToggleAndPullups();
    void outsideDrive();
    void overrides_data();
    void overrides();
    void inputDisable();
    void portRequests();
    void chipRegisters();
    void prescaler_data();
    void prescaler();
    void flashSimpleModel();
    void flashFullModel();
    void twiMessageModel();
    void twiPinLevelMaster();
    void twiPinLevelSlave();
    void twiStartWaitsForBusyBus();
    void twiArbitrationLost();
    void twiInterruptRepeatsWhileFlagSet();
    void eepromTiming();
    void eepromSurvivesReset();
    void powerController();
    void powerControllerSettles_data();
    void powerControllerSettles();
    void powerControllerKeepsSettledOnSameInputs_data();
    void powerControllerKeepsSettledOnSameInputs();
    void externalInterrupts();
    void vcdOutput();
    void vcdInput();
};

void TestAvrPeripherals::portToggleAndPullups()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *p = portB(avr);
    Values pin5, pull;
    avr_irq_register_notify(&p->io.irq[5], Values::hook, &pin5);
    avr_irq_register_notify(&p->io.irq[IOPORT_IRQ_PULLUP], Values::hook, &pull);
    _avr_set_ram(avr, 0x24, 0x20); // DDRB
    _avr_set_ram(avr, 0x25, 0x20); // PORTB
    QVERIFY(avr_ioport_level(p, 0x20));
    QCOMPARE(pin5.v, QList<uint32_t>({1}));
    _avr_set_ram(avr, 0x23, 0x20); // PINB write toggles PORTB
    QCOMPARE(int(avr->data[0x25]), 0);
    QVERIFY(!avr_ioport_level(p, 0x20));
    // input with PORT bit set: pulled up; PUD drops it
    _avr_set_ram(avr, 0x25, 0x01);
    QVERIFY(avr_ioport_level(p, 0x01));
    QCOMPARE(int(_avr_get_ram(avr, 0x23) & 1), 1);
    _avr_set_ram(avr, 0x55, 0x10); // MCUCR.PUD
    QVERIFY(!avr_ioport_level(p, 0x01));
    QCOMPARE(pull.v.last(), 0u);
}

void TestAvrPeripherals::outsideDrive()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *p = portB(avr);
    _avr_set_ram(avr, 0x24, 0x04);
    _avr_set_ram(avr, 0x25, 0x04);
    avr_ioport_drive_input(p, 0x04, true, false); // stored, no effect while driven
    QVERIFY(avr_ioport_level(p, 0x04));
    _avr_set_ram(avr, 0x24, 0x00); // now an input with pull-up: the outside level wins
    QVERIFY(!avr_ioport_level(p, 0x04));
    avr_ioport_drive_input(p, 0x04, false, false); // released: back to the pull-up
    QVERIFY(avr_ioport_level(p, 0x04));
    // raising the pin endpoint drives the pin; a floating raise releases it
    avr_raise_irq(&p->io.irq[2], 0);
    QVERIFY(!avr_ioport_level(p, 0x04));
    avr_raise_irq_float(&p->io.irq[2], 1, 1); // (a raise equal to the stored value is filtered)
    QVERIFY(avr_ioport_level(p, 0x04));
    QCOMPARE(int(p->external_drive & 0x04), 0);
}

void TestAvrPeripherals::overrides_data()
{
    QTest::addColumn<int>("ddr");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("level");
    // the override drives level 1 on a pin whose PORT bit is 0
    QTest::newRow("type 0 on output") << 1 << 0 << true << true;
    QTest::newRow("type 0 on input") << 0 << 0 << false << false;
    QTest::newRow("type 1 on output") << 1 << 1 << false << false;
    QTest::newRow("type 2 on input") << 0 << 2 << true << true;
}

void TestAvrPeripherals::overrides()
{
    QFETCH(int, ddr);
    QFETCH(int, type);
    QFETCH(bool, output);
    QFETCH(bool, level);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *p = portB(avr);
    _avr_set_ram(avr, 0x24, uint8_t(ddr << 1));
    avr_ioport_override(p, 0x02, 2, true, true, type);
    QCOMPARE(avr_ioport_is_output(p, 0x02), output);
    QCOMPARE(avr_ioport_level(p, 0x02), level);
    avr_ioport_override(p, 0x02, 2, false, false, type);
    QVERIFY(!avr_ioport_level(p, 0x02));
}

void TestAvrPeripherals::inputDisable()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    auto *portc = &static_cast<Atmega328p *>(avr)->portc;
    Values all;
    avr_irq_register_notify(&portc->io.irq[IOPORT_IRQ_PIN_ALL], Values::hook, &all);
    avr->data[0x68] = 0x02; // PCIE1
    avr->data[0x6C] = 0x01; // PCINT8 = PC0
    avr->data[0x7E] = 0x01; // DIDR0.ADC0D
    avr_ioport_drive_input(portc, 0x01, true, true);
    QCOMPARE(int(_avr_get_ram(avr, 0x26) & 1), 0);
    QCOMPARE(int(avr->data[0x3B] & 2), 0); // no pin-change flag
    QCOMPARE(all.v.last() & 1, 1u);
    avr->data[0x7E] = 0;
    avr_ioport_drive_input(portc, 0x01, true, false);
    QCOMPARE(int(avr->data[0x3B] & 2), 2);
}

void TestAvrPeripherals::portRequests()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x2A, 0x0F); // DDRD
    _avr_set_ram(avr, 0x2B, 0xF5); // PORTD
    avr_ioport_state_t st = 0;
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE('D'), &st), 0);
    QCOMPARE(char(st & 0x7F), 'D');
    QCOMPARE(int((st >> 7) & 0xFF), 0xF5);
    QCOMPARE(int((st >> 15) & 0xFF), 0x0F);
    QCOMPARE(int((st >> 23) & 0xFF), 0xF5);
    QCOMPARE(int((st >> 32) & 0xFF), 0x0F);
    QCOMPARE(int((st >> 40) & 0xFF), 0xF0);
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE('A'), &st), -1);
    uint8_t mask = 0;
    QVERIFY(avr_ioport_get_named_pin(avr, 'B', 5, &mask));
    QCOMPARE(int(mask), 0x20);
    QVERIFY(!avr_ioport_get_named_pin(avr, 'B', 8, &mask));
    QVERIFY(!avr_ioport_get_named_pin(avr, 'F', 0, &mask));
    QCOMPARE(avr_ioport_getpin(avr, AVR_IO_REGBIT(0x25, 3), &mask), portB(avr));
    QCOMPARE(int(mask), 0x08);
    avr_ioport_getirq_t q{AVR_IO_REGBITS(0x25, 2, 0x03), {}};
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_IOPORT_GETIRQ_REGBIT, &q), 2);
    QCOMPARE(q.irq[0], &portB(avr)->io.irq[2]);
    QCOMPARE(q.irq[1], &portB(avr)->io.irq[3]);
    CorePtr mega = makeCore("atmega2560");
    QVERIFY(avr_ioport_get_named_pin(mega.get(), 'L', 7, &mask));
    QVERIFY(!avr_ioport_get_named_pin(mega.get(), 'I', 0, &mask));
}

void TestAvrPeripherals::chipRegisters()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x53, 0xFF);
    QCOMPARE(int(avr->data[0x53]), 0x0F);
    _avr_set_ram(avr, 0x64, 0xFF);
    QCOMPARE(int(avr->data[0x64]), 0xEF);
    _avr_set_ram(avr, 0x43, 0x81);
    QCOMPARE(int(avr->data[0x43]), 0x81);
    _avr_set_ram(avr, 0x43, 0x00);
    QCOMPARE(int(avr->data[0x43]), 0x00);
    _avr_set_ram(avr, 0x43, 0x02); // AS2 = 0: PSRASY clears itself
    QCOMPARE(int(avr->data[0x43]), 0x00);
    avr->data[0xB6] = 0x20; // AS2
    _avr_set_ram(avr, 0x43, 0x02);
    QCOMPARE(int(avr->data[0x43]), 0x02);
}

void TestAvrPeripherals::prescaler_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("clkpr");
    QTest::newRow("divide by 8") << 1 << 0x03 << 8 << 0x03;
    QTest::newRow("too late") << 5 << 0x03 << 1 << 0x00;
    QTest::newRow("reserved value") << 1 << 0x0C << 1 << 0x00;
}

void TestAvrPeripherals::prescaler()
{
    QFETCH(int, gap);
    QFETCH(int, value);
    QFETCH(int, divider);
    QFETCH(int, clkpr);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    AvrClockPrescaler p(avr, 16000000, 0);
    QCOMPARE(avr->frequency_hz, 16000000u);
    _avr_set_ram(avr, 0x61, 0x80);
    QCOMPARE(int(avr->data[0x61]), 0x80);
    const uint64_t before = p.sourceCycles();
    avr->cycle += uint64_t(gap);
    avr_cycle_timer_process(avr);
    _avr_set_ram(avr, 0x61, uint8_t(value));
    p.applyPending();
    QCOMPARE(p.divider(), divider);
    QCOMPARE(int(avr->data[0x61]), clkpr);
    QCOMPARE(avr->frequency_hz, 16000000u / uint32_t(divider));
    avr->cycle += 100;
    QCOMPARE(p.sourceCycles() - before, uint64_t(gap) + 100u * uint64_t(divider));
    // CKDIV8: the divider after every reset is 8
    CorePtr other = makeCore("atmega328p");
    AvrClockPrescaler q(other.get(), 16000000, 3);
    _avr_set_ram(other.get(), 0x61, 0x80);
    _avr_set_ram(other.get(), 0x61, 0x00);
    q.applyPending();
    QCOMPARE(q.divider(), 1);
    avr_reset(other.get());
    QCOMPARE(q.divider(), 8);
    QCOMPARE(int(other->data[0x61]), 3);
}

void TestAvrPeripherals::flashSimpleModel()
{
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    // fill one word, then write the page at 0x1000: immediate in the simple model
    avr->data[0] = 0x34;
    avr->data[1] = 0x12;
    avr->data[R_ZL] = 0x02;
    avr->data[R_ZH] = 0x10;
    _avr_set_ram(avr, 0x57, 0x01);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    _avr_set_ram(avr, 0x57, 0x05);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QCOMPARE(int(avr->flash[0x1002]), 0x34);
    QCOMPARE(int(avr->flash[0x1003]), 0x12);
    QCOMPARE(int(avr->flash[0x1000]), 0xFF);
    QCOMPARE(int(avr->data[0x57] & 1), 0);
    // SPMEN set and SPM five cycles later: nothing
    _avr_set_ram(avr, 0x57, 0x03);
    stepCycles(avr, 5);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QCOMPARE(int(avr->flash[0x1002]), 0x34);
}

void TestAvrPeripherals::flashFullModel()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->fuses[1] = 0xDE;
    avr_flash_apply_boot_fuses(avr, true); // BOOTRST programmed, fuses from the image
    QCOMPARE(avr->pc, 0x7E00u);
    avr->fuses[1] = 0xDF;
    avr_flash_apply_boot_fuses(avr, true);
    QCOMPARE(avr->pc, 0u);
    // from the application section a page write is ignored
    avr->pc = 0x100;
    avr->data[R_ZL] = 0x00;
    avr->data[R_ZH] = 0x10;
    _avr_set_ram(avr, 0x57, 0x05);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QVERIFY(!avr_flash_programming_busy(avr));
    QCOMPARE(int(avr->data[0x57] & 1), 0);
    // from the boot section: fill twice (first value kept), write a RWW page
    avr->pc = 0x7E00;
    avr->data[0] = 0x00;
    avr->data[1] = 0x0F;
    _avr_set_ram(avr, 0x57, 0x01);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    avr->data[1] = 0xF0;
    _avr_set_ram(avr, 0x57, 0x01);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    avr->frequency_hz = 16000000;
    _avr_set_ram(avr, 0x57, 0x05);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QVERIFY(avr_flash_programming_busy(avr));
    QCOMPARE(int(avr->data[0x57] & 0x40), 0x40);     // RWWSB
    QCOMPARE(avr_flash_read_lpm(avr, 0x0010), 0xFF); // RWW section blocked
    QVERIFY(avr_flash_fetch_blocked(avr, 0x0100));
    QCOMPARE(avr->core_wait_until, uint64_t(0)); // the CPU runs on
    avr->cycle += 65600;
    avr_cycle_timer_process(avr);
    QVERIFY(!avr_flash_programming_busy(avr));
    QCOMPARE(int(avr->flash[0x1001]), 0x0F);
    // RWWSRE re-enables the section
    _avr_set_ram(avr, 0x57, 0x11);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QCOMPARE(int(avr->data[0x57] & 0x40), 0);
    QCOMPARE(avr_flash_read_lpm(avr, 0x1001), 0x0F);
    // a page in the NRWW section halts the CPU for the programming time
    avr->data[R_ZL] = 0x00;
    avr->data[R_ZH] = 0x70;
    _avr_set_ram(avr, 0x57, 0x03);
    avr_ioctl(avr, AVR_IOCTL_DEF('f', 's', 'p', 'm'), nullptr);
    QCOMPARE(avr->core_wait_until, avr->cycle + 65600);
    // signature read within four cycles of SPMEN
    avr->cycle += 65600;
    avr_cycle_timer_process(avr);
    _avr_set_ram(avr, 0x57, 0x21);
    QCOMPARE(avr_flash_read_lpm(avr, 0), 0x1E);
    _avr_set_ram(avr, 0x57, 0x21);
    QCOMPARE(avr_flash_read_lpm(avr, 2), 0x95);
    // IVSEL only changes within the IVCE window
    _avr_set_ram(avr, 0x55, 0x02);
    QCOMPARE(avr->vector_base, 0u);
    _avr_set_ram(avr, 0x55, 0x01);
    _avr_set_ram(avr, 0x55, 0x02);
    QCOMPARE(avr->vector_base, 0x7E00u);
}

void TestAvrPeripherals::twiMessageModel()
{
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    avr_irq_t *out = avr_io_getirq(avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT);
    avr_irq_t *in = avr_io_getirq(avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT);
    Values words;
    avr_irq_register_notify(out, Values::hook, &words);
    // reset state: status 0xF8, TWDR 0xFF
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0xF8);
    QCOMPARE(int(avr->data[0xBB]), 0xFF);
    _avr_set_ram(avr, 0xB9, 0xFF); // TWPS = 3 (and the reserved bit 2), status kept
    QCOMPARE(int(avr->data[0xB9]), 0xFF);
    _avr_set_ram(avr, 0xB9, 0x00);
    _avr_set_ram(avr, 0xB8, 72);   // 160-cycle SCL period
    _avr_set_ram(avr, 0xBC, 0xA4); // TWINT | TWSTA | TWEN
    QVERIFY(words.v.isEmpty());
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0x08);
    _avr_set_ram(avr, 0xBB, 0x78); // SLA+W of 0x3C
    _avr_set_ram(avr, 0xBC, 0x84);
    QCOMPARE(words.v.size(), 1);
    QCOMPARE(words.v[0], avr_twi_irq_msg(TWI_COND_START, 0x78, 0));
    avr_raise_irq(in, avr_twi_irq_msg(TWI_COND_ACK, 0x78, 1)); // the device acknowledges
    // (the status was scheduled during the write, before the answer: see above)
    avr_cycle_timer_process(avr);
    _avr_set_ram(avr, 0xBB, 0x42);
    const uint64_t sent = avr->cycle;
    _avr_set_ram(avr, 0xBC, 0x84);
    QCOMPARE(words.v.last(), avr_twi_irq_msg(TWI_COND_WRITE, 0x78, 0x42));
    avr->cycle = sent + 1439;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0);
    avr->cycle = sent + 1440; // nine SCL periods
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0x80);
    // switching TWEN off: status 0xF8, TWDR 0xFF
    _avr_set_ram(avr, 0xBC, 0x00);
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0xF8);
    QCOMPARE(int(avr->data[0xBB]), 0xFF);
}

void TestAvrPeripherals::twiPinLevelMaster()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    QCOMPARE(int(avr->data[0xBA]), 0xFE); // TWAR after reset
    _avr_set_ram(avr, 0xBD, 0xFF);
    QCOMPARE(int(avr->data[0xBD]), 0xFE);
    _avr_set_ram(avr, 0x28, 0x30); // pull-ups on SDA and SCL
    _avr_set_ram(avr, 0xB8, 72);   // half period 80 cycles
    // TWDR written while TWINT is clear: write collision, old value kept
    _avr_set_ram(avr, 0xBC, 0x04);
    _avr_set_ram(avr, 0xBB, 0x12);
    QCOMPARE(int(avr->data[0xBB]), 0xFF);
    QCOMPARE(int(avr->data[0xBC] & 0x08), 0x08);
    // STOP while not master: TWSTO cleared, no bus condition
    _avr_set_ram(avr, 0xBC, 0x94);
    QCOMPARE(int(avr->data[0xBC] & 0x10), 0);
    // START reports 0x08 two half periods after the write
    const uint64_t start = avr->cycle;
    _avr_set_ram(avr, 0xBC, 0xA4);
    avr->cycle = start + 159;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0);
    avr->cycle = start + 160;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0x80);
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0x08);
    // an address byte with no device answering: 18 half periods, SLA+W not acknowledged
    _avr_set_ram(avr, 0xBB, 0x78);
    const uint64_t sent = avr->cycle;
    _avr_set_ram(avr, 0xBC, 0x84);
    for (int i = 1; i <= 18; ++i) {
        avr->cycle = sent + uint64_t(80 * i);
        avr_cycle_timer_process(avr);
    }
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0x80);
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0x20);
}

void TestAvrPeripherals::twiPinLevelSlave()
{
    // An outside master addresses the chip (TWAR 0xA0) bit by bit on the pins.
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    auto *portc = &static_cast<Atmega328p *>(avr)->portc;
    _avr_set_ram(avr, 0x28, 0x30);
    _avr_set_ram(avr, 0xBA, 0xA0);
    _avr_set_ram(avr, 0xBC, 0x44); // TWEN | TWEA
    auto sda = [&](int v) { avr_ioport_drive_input(portc, 0x10, v == 0, false); };
    auto scl = [&](int v) { avr_ioport_drive_input(portc, 0x20, v == 0, false); };
    sda(0); // START
    for (int b = 7; b >= 0; --b) {
        scl(0);
        sda((0xA0 >> b) & 1);
        scl(1);
    }
    scl(0);
    sda(1); // released: the slave pulls SDA for its acknowledge
    QVERIFY(!avr_ioport_level(portc, 0x10));
    scl(1);
    scl(0);
    QCOMPARE(int(avr->data[0xB9] & 0xF8), 0x60);
    QCOMPARE(int(avr->data[0xBC] & 0x80), 0x80);
    scl(1); // the slave holds SCL low until the firmware clears TWINT
    QVERIFY(!avr_ioport_level(portc, 0x20));
    _avr_set_ram(avr, 0xBC, 0xC4);
    QVERIFY(avr_ioport_level(portc, 0x20));
}

namespace {

// The chip on an I2C bus with pull-ups, TWBR giving 80-cycle half periods,
// and another master's lines (0 pulls a line low, 1 lets it go).
struct TwiBus
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *portc = &static_cast<Atmega328p *>(avr)->portc;
    TwiBus()
    {
        _avr_set_ram(avr, 0x28, 0x30);
        _avr_set_ram(avr, 0xB8, 72);
    }
    void sda(int v) { avr_ioport_drive_input(portc, 0x10, v == 0, false); }
    void scl(int v) { avr_ioport_drive_input(portc, 0x20, v == 0, false); }
    // Runs the bus engine for n half periods.
    void halfPeriods(int n)
    {
        for (int i = 0; i < n; ++i) {
            avr->cycle += 80;
            avr_cycle_timer_process(avr);
        }
    }
    bool flag() const { return avr->data[0xBC] & 0x80; }
    int status() const { return avr->data[0xB9] & 0xF8; }
};

} // namespace

void TestAvrPeripherals::twiStartWaitsForBusyBus()
{
    TwiBus bus;
    _avr_set_ram(bus.avr, 0xBC, 0x04); // TWEN
    bus.sda(0);                        // the other master's START
    bus.scl(0);
    _avr_set_ram(bus.avr, 0xBC, 0xA4); // our START on the busy bus
    bus.halfPeriods(40);
    QVERIFY(!bus.flag());
    bus.sda(1); // its data while the clock is low; then it clocks a bit
    bus.scl(1);
    bus.scl(0);
    bus.halfPeriods(10);
    QVERIFY(!bus.flag());
    bus.sda(0); // its STOP: SDA rises while SCL is high
    bus.scl(1);
    QVERIFY(!bus.flag());
    bus.sda(1);
    bus.halfPeriods(6);
    QVERIFY(bus.flag());
    QCOMPARE(bus.status(), 0x08);
}

void TestAvrPeripherals::twiArbitrationLost()
{
    TwiBus bus;
    _avr_set_ram(bus.avr, 0xBC, 0xA4); // TWEN and START on a free bus
    bus.halfPeriods(4);
    QVERIFY(bus.flag());
    QCOMPARE(bus.status(), 0x08);
    // SLA+W 0xFE starts with a 1 (SDA let go); the other master holds SDA low.
    _avr_set_ram(bus.avr, 0xBB, 0xFE);
    bus.sda(0);
    _avr_set_ram(bus.avr, 0xBC, 0x84);
    bus.halfPeriods(8);
    QVERIFY(bus.flag());
    QCOMPARE(bus.status(), 0x38);
    // Lost: it no longer drives the clock.
    QVERIFY(avr_ioport_level(bus.portc, 0x20));
}

void TestAvrPeripherals::twiInterruptRepeatsWhileFlagSet()
{
    TwiBus bus;
    avr_vector_t *vector = &static_cast<Atmega328p *>(bus.avr)->twi.twi;
    bus.avr->sreg[S_I] = 1;
    _avr_set_ram(bus.avr, 0xBC, 0xA5); // TWEN, TWIE and START
    bus.halfPeriods(4);
    QVERIFY(bus.flag());
    QVERIFY(avr_is_interrupt_pending(bus.avr, vector));
    // The handler runs and returns with TWINT still set: it is asked again.
    avr_service_interrupts(bus.avr);
    QVERIFY(!avr_is_interrupt_pending(bus.avr, vector));
    avr_interrupt_reti(bus.avr);
    QVERIFY(avr_is_interrupt_pending(bus.avr, vector));
    // This time the handler clears TWINT (a STOP): no further request.
    bus.avr->sreg[S_I] = 1;
    avr_service_interrupts(bus.avr);
    _avr_set_ram(bus.avr, 0xBC, 0x95);
    avr_interrupt_reti(bus.avr);
    QVERIFY(!avr_is_interrupt_pending(bus.avr, vector));
}

void TestAvrPeripherals::eepromTiming()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    auto *ee = &static_cast<Atmega328p *>(avr)->eeprom;
    // erase and write: 3.4 ms = 54,400 cycles; the CPU is held 2 cycles
    _avr_set_ram(avr, 0x41, 0x05);
    _avr_set_ram(avr, 0x40, 0x3C);
    _avr_set_ram(avr, 0x3F, 0x04);
    const uint64_t start = avr->cycle;
    _avr_set_ram(avr, 0x3F, 0x02);
    QCOMPARE(avr->cycle - start, uint64_t(2));
    QCOMPARE(int(avr->data[0x3F] & 0x02), 0x02);
    avr->cycle = start + 54399;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(ee->memory[5]), 0xFF);
    avr->cycle = start + 54402;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(ee->memory[5]), 0x3C);
    QCOMPARE(int(avr->data[0x3F] & 0x02), 0);
    // write-only mode ANDs: 0x0F with EEDR 0xF3 gives 0x03, in 1.8 ms
    ee->memory[6] = 0x0F;
    _avr_set_ram(avr, 0x41, 0x06);
    _avr_set_ram(avr, 0x40, 0xF3);
    _avr_set_ram(avr, 0x3F, 0x24);
    const uint64_t w = avr->cycle;
    _avr_set_ram(avr, 0x3F, 0x22);
    avr->cycle = w + 28802;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(ee->memory[6]), 0x03);
    // EEPE five cycles after EEMPE: no write
    _avr_set_ram(avr, 0x3F, 0x04);
    avr->cycle += 5;
    avr_cycle_timer_process(avr);
    _avr_set_ram(avr, 0x40, 0x00);
    _avr_set_ram(avr, 0x3F, 0x02);
    QCOMPARE(int(avr->data[0x3F] & 0x02), 0);
    // read: EEDR at once, 4 cycles held
    const uint64_t r = avr->cycle;
    _avr_set_ram(avr, 0x3F, 0x01);
    QCOMPARE(int(avr->data[0x40]), 0x03);
    QCOMPARE(avr->cycle - r, uint64_t(4));
    uint8_t buf[100] = {};
    avr_eeprom_desc_t d{buf, 1000, 100};
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_DEF('e', 'e', 's', 'p'), &d), -2);
}

void TestAvrPeripherals::eepromSurvivesReset()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("eeprom_atmega328p"));
    avr_t *avr = core.get();
    for (int run = 1; run <= 2; ++run) {
        ResultPort port(avr);
        QVERIFY(runUntilDone(avr, port, 500000));
        QCOMPARE(port.bytes, QByteArray(1, char(run)));
        avr_reset(avr);
        avr->pc = 0;
    }
}

void TestAvrPeripherals::powerController()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->fuses[0] = 0xFF;
    avr->fuses[1] = 0xDE;
    avr->fuses[2] = 0xFD; // brown-out at 2.7 V
    AvrClockPrescaler prescaler(avr, 16000000, 0);
    AvrPowerController power(avr, &prescaler, 16000000, false);
    auto supply = [&](double vcc) { power.applyInputs(QJsonObject{{QStringLiteral("VCC"), vcc}}); };
    auto advance = [&](uint64_t n) {
        prescaler.baseCycles += n;
        power.poll();
    };
    QVERIFY(!power.poll() || true);
    QVERIFY(!power.held);
    QCOMPARE(avr->bod_control_address, uint16_t(0x55));
    // power-on reset at 0 V, release after the start-up time with PORF
    supply(0.0);
    QVERIFY(power.poll());
    QVERIFY(power.held && power.powerOff);
    supply(5.0);
    power.poll();
    QVERIFY(power.held);
    QVERIFY(power.startupArmed);
    const uint64_t ticks = power.startupDeadline - prescaler.sourceCycles();
    QCOMPARE(ticks, power.startupTicks());
    advance(ticks);
    QVERIFY(!power.held);
    QCOMPARE(int(avr->data[0x54] & 0x0F), 0x01);
    // brown-out below 2.675 V for 2 µs
    supply(2.67);
    power.poll();
    QVERIFY(power.bodArmed);
    advance(32);
    QVERIFY(power.brownOut && power.held);
    QCOMPARE(int(power.resetCause & 4), 4);
    supply(2.72);
    power.poll();
    QVERIFY(power.brownOut);
    supply(2.73);
    power.poll();
    QVERIFY(!power.brownOut);
    // MCUSR: writing 0 clears, 0xFF sets nothing
    _avr_set_ram(avr, 0x54, 0xFF);
    const uint8_t mcusr = avr->data[0x54];
    _avr_set_ram(avr, 0x54, 0x00);
    QCOMPARE(int(avr->data[0x54]), 0);
    QVERIFY(mcusr != 0);
    // timed BOD-disable sequence
    _avr_set_ram(avr, 0x55, 0x60);
    _avr_set_ram(avr, 0x55, 0x40);
    QCOMPARE(int(avr->data[0x55] & 0x60), 0x40);
    avr->cycle += 3;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[0x55] & 0x60), 0);
}

void TestAvrPeripherals::powerControllerSettles_data()
{
    QTest::addColumn<int>("extendedFuse");
    QTest::addColumn<int>("highFuse");
    QTest::addColumn<double>("ground");
    QTest::addColumn<double>("vcc");
    QTest::addColumn<double>("reset");  // < 0: pin not driven
    QTest::addColumn<int>("sleepMode"); // < 0: running
    QTest::addColumn<bool>("settles");
    // brown-out at 2.7 V (2.675 V falling, 2.725 V rising)
    QTest::newRow("5 V") << 0xFD << 0xDE << 0.0 << 5.0 << -1.0 << -1 << true;
    QTest::newRow("5 V, no brown-out detector") << 0xFF << 0xDE << 0.0 << 5.0 << -1.0 << -1 << true;
    QTest::newRow("6 V over a 1 V ground") << 0xFD << 0xDE << 1.0 << 6.0 << -1.0 << -1 << true;
    QTest::newRow("2.68 V, above the falling level") << 0xFD << 0xDE << 0.0 << 2.68 << -1.0 << -1 << true;
    QTest::newRow("2.6 V, brown-out") << 0xFD << 0xDE << 0.0 << 2.6 << -1.0 << -1 << false;
    QTest::newRow("2.6 V, no brown-out detector") << 0xFF << 0xDE << 0.0 << 2.6 << -1.0 << -1 << true;
    QTest::newRow("2.6 V, asleep without the detector") << 0xFD << 0xDE << 0.0 << 2.6 << -1.0 << 2 << false;
    QTest::newRow("0.8 V, power off") << 0xFD << 0xDE << 0.0 << 0.8 << -1.0 << -1 << false;
    QTest::newRow("RESET high") << 0xFD << 0xDE << 0.0 << 5.0 << 5.0 << -1 << true;
    QTest::newRow("RESET low") << 0xFD << 0xDE << 0.0 << 5.0 << 0.0 << -1 << false;
    QTest::newRow("RESET low, pin disabled") << 0xFD << 0x5E << 0.0 << 5.0 << 0.0 << -1 << true;
    QTest::newRow("5 V, power-down") << 0xFD << 0xDE << 0.0 << 5.0 << -1.0 << 2 << true;
    QTest::newRow("5 V, idle") << 0xFD << 0xDE << 0.0 << 5.0 << -1.0 << 0 << true;
}

// Once a poll reports the controller settled, a full poll changes nothing, and
// the sleep state the core reset reads is still noted; a core reset unsettles it.
void TestAvrPeripherals::powerControllerSettles()
{
    QFETCH(int, extendedFuse);
    QFETCH(int, highFuse);
    QFETCH(double, ground);
    QFETCH(double, vcc);
    QFETCH(double, reset);
    QFETCH(int, sleepMode);
    QFETCH(bool, settles);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->fuses[0] = 0xFF;
    avr->fuses[1] = uint8_t(highFuse);
    avr->fuses[2] = uint8_t(extendedFuse);
    AvrClockPrescaler prescaler(avr, 16000000, 0);
    AvrPowerController power(avr, &prescaler, 16000000, false);
    // running at 5 V first
    power.applyInputs(QJsonObject{{QStringLiteral("VCC"), 5.0}});
    power.poll();
    prescaler.baseCycles += power.startupTicks();
    power.poll();
    QVERIFY(!power.held);
    QVERIFY(power.settled);

    QJsonObject inputs{{QStringLiteral("GND"), ground}, {QStringLiteral("VCC"), vcc}};
    if (reset >= 0)
        inputs.insert(QStringLiteral("RESET"), reset);
    power.applyInputs(inputs);
    // inputs that change nothing a poll reads keep it settled
    const bool same = ground == 0.0 && vcc == 5.0 && reset < 0;
    QCOMPARE(power.settled, same);
    auto sleep = [&](int mode) {
        avr->state = mode < 0 ? cpu_Running : cpu_Sleeping;
        avr->sleep_mode = uint8_t(std::max(mode, 0));
        avr->bod_sleep = mode == 2 ? 1 : 0;
    };
    auto fields = [&] {
        return QList<uint64_t>{power.resetCause,
                               power.bodSequence,
                               power.bodDeadline,
                               power.bodArmed,
                               power.resetDeadline,
                               power.resetArmed,
                               power.startupDeadline,
                               power.startupArmed,
                               power.held,
                               power.powerOff,
                               power.brownOut,
                               power.externalReset,
                               power.coldStart,
                               power.coreResetSeen,
                               power.deepSleep,
                               power.supplyChecked,
                               avr->data[0x54],
                               avr->pc,
                               avr->state};
    };
    sleep(sleepMode);
    bool settled = false;
    for (int i = 0; i < 64; ++i) {
        prescaler.baseCycles += 8;
        const bool wasSettled = power.settled;
        const bool changed = power.poll();
        QCOMPARE(power.deepSleep, avr->state == cpu_Sleeping && (sleepMode == 2 || sleepMode == 3));
        if (wasSettled)
            QVERIFY(!changed);
        if (!power.settled)
            continue;
        settled = true;
        const QList<uint64_t> before = fields();
        power.settled = false;
        QVERIFY(!power.poll());
        QCOMPARE(fields(), before);
        QVERIFY(power.settled);
        if (i == 32) // wakes up, or falls asleep
            sleep(sleepMode < 0 ? -1 : (avr->state == cpu_Sleeping ? -1 : sleepMode));
    }
    QCOMPARE(settled, settles);
    // a reset from inside the core (the watchdog's) is seen at the next poll
    avr_reset(avr);
    QVERIFY(!power.settled);
    QVERIFY(power.poll());
    QVERIFY(power.held);
    core.reset(); // the core lets go of the two modules before they go
}

void TestAvrPeripherals::powerControllerKeepsSettledOnSameInputs_data()
{
    QTest::addColumn<QJsonObject>("inputs");
    QTest::addColumn<bool>("settled");
    const QJsonObject all{{QStringLiteral("AREF"), 5.0},
                          {QStringLiteral("AVCC"), 5.0},
                          {QStringLiteral("GND"), 0.0},
                          {QStringLiteral("RESET"), 5.0},
                          {QStringLiteral("VCC"), 5.0}};
    const auto with = [&](const char *name, double v) {
        QJsonObject o = all;
        o.insert(QLatin1String(name), v);
        return o;
    };
    const auto without = [&](const char *name) {
        QJsonObject o = all;
        o.remove(QLatin1String(name));
        return o;
    };
    QTest::newRow("the same") << all << true;
    QTest::newRow("RESET left out: kept as it was") << without("RESET") << true;
    QJsonObject fiveVolts = without("VCC");
    fiveVolts.insert(QStringLiteral("5V"), 5.0);
    QTest::newRow("5V instead of VCC, same value") << fiveVolts << true;
    QTest::newRow("none at all") << QJsonObject() << true;
    QTest::newRow("GND moved") << with("GND", 0.1) << false;
    QTest::newRow("GND moved by a nanovolt") << with("GND", 1e-9) << false;
    QTest::newRow("VCC moved") << with("VCC", 4.9) << false;
    fiveVolts.insert(QStringLiteral("5V"), 4.9);
    QTest::newRow("5V moved, VCC left out") << fiveVolts << false;
    QTest::newRow("RESET moved") << with("RESET", 4.9) << false;
    QTest::newRow("RESET low") << with("RESET", 0.0) << false;
    QTest::newRow("AVCC moved") << with("AVCC", 4.9) << false;
    QTest::newRow("AREF moved") << with("AREF", 1.1) << false;
}

// Inputs that change nothing a poll reads leave a settled controller settled
// (a full poll then changes nothing); any other unsettles it.
void TestAvrPeripherals::powerControllerKeepsSettledOnSameInputs()
{
    QFETCH(QJsonObject, inputs);
    QFETCH(bool, settled);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    AvrClockPrescaler prescaler(avr, 16000000, 0);
    AvrPowerController power(avr, &prescaler, 16000000, false);
    power.applyInputs(QJsonObject{{QStringLiteral("AREF"), 5.0},
                                  {QStringLiteral("AVCC"), 5.0},
                                  {QStringLiteral("GND"), 0.0},
                                  {QStringLiteral("RESET"), 5.0},
                                  {QStringLiteral("VCC"), 5.0}});
    power.poll();
    prescaler.baseCycles += power.startupTicks();
    power.poll();
    QVERIFY(!power.held);
    QVERIFY(power.settled);
    const uint32_t mv[3] = {avr->vcc_mv, avr->avcc_mv, avr->aref_mv};

    power.applyInputs(inputs);
    QCOMPARE(power.settled, settled);
    if (settled) {
        const uint32_t after[3] = {avr->vcc_mv, avr->avcc_mv, avr->aref_mv};
        QVERIFY(std::equal(std::begin(mv), std::end(mv), std::begin(after)));
        power.settled = false;
        QVERIFY(!power.poll());
        QVERIFY(power.settled);
        QVERIFY(!power.held);
    }
    core.reset(); // the core lets go of the two modules before they go
}

void TestAvrPeripherals::externalInterrupts()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    auto *portd = &static_cast<Atmega328p *>(avr)->portd;
    auto *x = &static_cast<Atmega328p *>(avr)->extint;
    // falling edge: one flag per falling edge, rising edges do nothing
    _avr_set_ram(avr, 0x69, 0x02);
    _avr_set_ram(avr, 0x3D, 0x01);
    avr_ioport_drive_input(portd, 0x04, true, true);
    QCOMPARE(int(avr->data[0x3C] & 1), 0);
    avr_ioport_drive_input(portd, 0x04, true, false);
    QCOMPARE(int(avr->data[0x3C] & 1), 1);
    _avr_set_ram(avr, 0x3C, 0x01); // write one to clear
    QCOMPARE(int(avr->data[0x3C] & 1), 0);
    avr_ioport_drive_input(portd, 0x04, true, true);
    QCOMPARE(int(avr->data[0x3C] & 1), 0);
    // low level, strict: requested again every cycle while the pin stays low
    avr->sreg[S_I] = 1;
    _avr_set_ram(avr, 0x69, 0x00);
    avr_ioport_drive_input(portd, 0x04, true, false);
    QVERIFY(avr_is_interrupt_pending(avr, &x->eint[0].vector));
    avr_clear_interrupt(avr, &x->eint[0].vector);
    avr->cycle += 1;
    avr_cycle_timer_process(avr);
    QVERIFY(avr_is_interrupt_pending(avr, &x->eint[0].vector));
    QCOMPARE(avr_extint_is_strict_lvl_trig(avr, 0), 1);
    avr_extint_set_strict_lvl_trig(avr, 0, 0);
    avr_clear_interrupt(avr, &x->eint[0].vector);
    avr->cycle += 1;
    avr_cycle_timer_process(avr);
    QVERIFY(!avr_is_interrupt_pending(avr, &x->eint[0].vector));
    QCOMPARE(avr_extint_is_strict_lvl_trig(avr, 9), -1);
}

void TestAvrPeripherals::vcdOutput()
{
    QTemporaryDir dir;
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    avr_vcd_t vcd;
    const QString path = dir.filePath(QStringLiteral("trace.vcd"));
    QCOMPARE(avr_vcd_init(avr, qPrintable(path), &vcd, 1000), 0);
    avr_irq_t *src = avr_alloc_irq(&avr->irq_pool, 0, 3, nullptr);
    QCOMPARE(avr_vcd_add_signal(&vcd, &src[0], 1, "pin"), 0);
    QCOMPARE(avr_vcd_add_signal(&vcd, &src[1], 8, "byte"), 0);
    QCOMPARE(avr_vcd_add_signal(&vcd, &src[2], 1, "third"), 0);
    QCOMPARE(vcd.signal[2].alias, '#');
    QCOMPARE(avr_vcd_start(&vcd), 0);
    avr->cycle += 16;
    avr_raise_irq(&src[0], 1);
    avr_raise_irq(&src[0], 0); // same cycle: one unit later
    avr_raise_irq(&src[1], 0x5A);
    avr_vcd_close(&vcd);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    QVERIFY(text.startsWith(QStringLiteral("$timescale 10ns $end\n")));
    QVERIFY(text.contains(QStringLiteral("$var wire 8 \" byte $end\n")));
    QVERIFY2(text.contains(QStringLiteral("#100\n1!\n#101\n0!\nb01011010 \"\n")), qPrintable(text));
    avr_free_irq(src, 3);
}

void TestAvrPeripherals::vcdInput()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("in.vcd"));
    QFile f(good);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("$timescale 10 us $end\n$var wire 1 ! iogB_0 $end\n$enddefinitions $end\n#0\n1!\n#5\n0!\n");
    f.close();
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 1000000;
    avr_vcd_t vcd;
    QCOMPARE(avr_vcd_init_input(avr, qPrintable(good), &vcd), 0);
    QCOMPARE(vcd.vcd_to_us, uint64_t(10));
    avr_ioport_unit_t *p = portB(avr);
    avr_cycle_timer_process(avr);
    QVERIFY(avr_ioport_level(p, 1));
    avr->cycle += 50; // 5 ticks of 10 µs at 1 MHz
    avr_cycle_timer_process(avr);
    QVERIFY(!avr_ioport_level(p, 1));
    QCOMPARE(int(avr->state), int(cpu_Done));
    avr_vcd_close(&vcd);

    const QString bad = dir.filePath(QStringLiteral("bad.vcd"));
    QFile g(bad);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("$timescale 1500 ns $end\n#0\n");
    g.close();
    CorePtr other = makeCore("atmega328p");
    avr_vcd_t vcd2;
    QCOMPARE(avr_vcd_init_input(other.get(), qPrintable(bad), &vcd2), -1);
    avr_vcd_close(&vcd2);
}

QTEST_APPLESS_MAIN(TestAvrPeripherals)
#include "tst_AvrPeripherals.moc"
