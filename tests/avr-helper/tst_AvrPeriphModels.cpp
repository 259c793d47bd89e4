// SPI, ADC, analog comparator, external interrupts and watchdog: register
// level against the datasheet timing, and sketch-like firmware through the
// board inputs.
#include "AvrTestSupport.h"

#include "AvrBoardPins.h"
#include "sim/avr_acomp.h"
#include "sim/avr_adc.h"
#include "sim/avr_extint.h"
#include "sim/avr_ioport.h"
#include "sim/avr_spi.h"
#include "sim/avr_watchdog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace avrtest;

namespace {

// Data-space addresses, 0x20 above the I/O numbers that IN and OUT use, so they fit both
// _avr_set_ram and direct indexing of avr->data. The tests use the same values for the ATmega328P
// and the ATmega2560.
constexpr uint16_t PINB = 0x23, DDRB = 0x24, PORTB = 0x25, PRR = 0x64;
constexpr uint16_t SPCR = 0x4C, SPSR = 0x4D, SPDR = 0x4E;
constexpr uint16_t ADCL = 0x78, ADCH = 0x79, ADCSRA = 0x7A, ADCSRB = 0x7B, ADMUX = 0x7C;
constexpr uint16_t ACSR = 0x50, EICRA = 0x69, EIMSK = 0x3D, EIFR = 0x3C, WDTCSR = 0x60, MCUSR = 0x54;

// Advances the clock one cycle at a time so that every timer fires on its cycle.
void tick(avr_t *avr, uint64_t n)
{
    // The cycle moves before the timers are processed, so a timer due at cycle c fires within the
    // tick that reaches c. That lets a test bracket a deadline: tick(n - 1) shows nothing yet, one
    // more tick shows the event. No instruction runs here.
    for (uint64_t i = 0; i < n; ++i) {
        avr->cycle++;
        avr_cycle_timer_process(avr);
    }
}

// A core without firmware: the tests play the program by writing registers themselves. The fixed
// 16 MHz is what the cycle counts in the watchdog tests rest on, and the empty hook makes sleeping
// do nothing on the host.
CorePtr bareCore(const char *mcu)
{
    CorePtr core = makeCore(mcu);
    core->frequency_hz = 16000000;
    core->sleep_hook = [](avr_t *, avr_cycle_count_t) {};
    return core;
}

// Bit 0 serves just to name the port; the returned mask is dropped because callers pass their own
// pin masks.
avr_ioport_unit_t *portOf(avr_t *avr, char letter)
{
    uint8_t mask = 0;
    return avr_ioport_get_named_pin(avr, letter, 0, &mask);
}

// Records the cycles of a pin's changes and the levels it took.
struct PinLog
{
    // The hook receives this object as a raw pointer, so it has to stay alive for as long as the
    // core can still raise the pin.
    avr_t *avr;
    QList<uint64_t> cycles;
    QList<int> levels;
    static void hook(avr_irq_t *irq, uint32_t v, void *p)
    {
        auto *l = static_cast<PinLog *>(p);
        // Repeated raises of one level are no edges and are dropped, so the list sizes count real
        // changes.
        if (!l->levels.isEmpty() && l->levels.last() == int(v))
            return;
        // With nothing logged yet, the comparison is against the level the line held before this
        // raise; irq->value is updated after the hooks have run.
        if (l->levels.isEmpty() && irq->value == v)
            return;
        l->cycles.append(l->avr->cycle);
        l->levels.append(int(v));
    }
};

// Wires MOSI back to MISO as an outside drive.
struct Loopback
{
    // The drive happens inside the MOSI notification itself, so MISO already carries the new bit
    // when the next SCK edge samples it, and a transfer reads back its own byte.
    avr_ioport_unit_t *port;
    uint8_t misoMask;
    static void hook(avr_irq_t *, uint32_t v, void *p)
    {
        auto *l = static_cast<Loopback *>(p);
        avr_ioport_drive_input(l->port, l->misoMask, true, v != 0);
    }
};

uint16_t adcValue(avr_t *avr)
{
    // ADCL has to be read first: it locks the pair until ADCH is read, so both halves come from
    // one conversion. Two statements fix that order, which the operands of a single expression
    // would not.
    const uint8_t low = _avr_get_ram(avr, ADCL);
    const uint8_t high = _avr_get_ram(avr, ADCH);
    return uint16_t(low | (high << 8));
}

void setAdcInput(avr_t *avr, int channel, uint32_t mv)
{
    // The ADC's input lines carry millivolts and are indexed by channel number.
    avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_ADC_GETIRQ(), channel), mv);
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data fills the table for
// the one of the same name. Each test builds its own cores or starts its own helper process, so
// none depends on what an earlier one left behind.
class TestAvrPeriphModels : public QObject
{
    Q_OBJECT

private slots:
    void spiMasterTiming_data();
    void spiMasterTiming();
    void spiCollisionAndFlagProtocol();
    void spiSlaveDemotionAndPower();
    void spiSlave();
    void spiMegaPins();
    void adcResults_data();
    void adcResults();
    void adcTiming();
    void adcReadLockAndAlignment();
    void adcAutoTrigger();
    void adcNoiseReductionStart();
    void comparator();
    void externalSenseModes_data();
    void externalSenseModes();
    void externalLowLevel();
    void externalPowerDown();
    void watchdogReset_data();
    void watchdogReset();
    void watchdogModes();
    void firmwareSpiLoopback();
    void firmwareAdc_data();
    void firmwareAdc();
    void firmwareWatchdog();
    void firmwareExternalInterrupts();
    void firmwareComparator();
    void inputsAsEveryLineRaised_data();
    void inputsAsEveryLineRaised();
    void helperAnalogInputs_data();
    void helperAnalogInputs();
};

// The half column is half the clock divider: clk/16 gives an SCK edge every 8 cycles. Setting
// SPI2X in SPSR doubles the rate, which turns the clk/4 setting into clk/2 and clk/64 into clk/32.
void TestAvrPeriphModels::spiMasterTiming_data()
{
    QTest::addColumn<int>("spcr");
    QTest::addColumn<int>("spsr");
    QTest::addColumn<int>("half");
    QTest::addColumn<int>("value");
    // SPE|MSTR plus mode bits and SPR; half period in CPU cycles
    QTest::newRow("mode 0, clk/4") << 0x50 << 0 << 2 << 0xA5;
    QTest::newRow("mode 0, clk/2") << 0x50 << 1 << 1 << 0x5A;
    QTest::newRow("mode 1, clk/16") << 0x55 << 0 << 8 << 0x3C;
    QTest::newRow("mode 2, clk/64") << 0x5A << 0 << 32 << 0x81;
    QTest::newRow("mode 3, clk/128") << 0x5F << 0 << 64 << 0x7E;
    // 0x7E is SPE, DORD, MSTR, CPOL, CPHA and SPR 2. The value must differ from its own mirror
    // image here: 0x01 reversed is 0x80, so a wrong bit order shows, while 0xA5 or 0x7E read the
    // same both ways.
    QTest::newRow("mode 3, clk/32, LSB first") << 0x7E << 1 << 16 << 0x01;
}

// Sends one byte with MOSI looped to MISO and checks three views of it: the cycle of each SCK
// edge, the bits an outside receiver would sample, and the byte that comes back in SPDR.
void TestAvrPeriphModels::spiMasterTiming()
{
    QFETCH(int, spcr);
    QFETCH(int, spsr);
    QFETCH(int, half);
    QFETCH(int, value);
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    // SS is made an output and set high before the SPI is enabled; as an input pulled low it would
    // end master mode, as spiSlaveDemotionAndPower shows.
    _avr_set_ram(avr, DDRB, 0x2C); // SS, MOSI, SCK outputs
    _avr_set_ram(avr, PORTB, 0x04);
    _avr_set_ram(avr, SPSR, uint8_t(spsr));
    _avr_set_ram(avr, SPCR, uint8_t(spcr));
    const int cpol = (spcr >> 3) & 1, cpha = (spcr >> 2) & 1, dord = (spcr >> 5) & 1;
    QCOMPARE(int(avr_ioport_level(pb, 0x20)), cpol); // idle SCK level

    // Registered after SPCR is written, so the move of SCK to its idle level (high when CPOL is 1)
    // is not logged as an edge of the transfer.
    PinLog sck{avr, {}, {}};
    avr_irq_register_notify(&pb->io.irq[5], PinLog::hook, &sck);
    Loopback loop{pb, 0x10};
    avr_irq_register_notify(&pb->io.irq[3], Loopback::hook, &loop);
    // MOSI bit values seen by a receiver sampling on the sampling edges
    QList<int> sampled;
    // Plays the receiving device: at each SCK change to sampleLevel it reads MOSI. Modes 0 and 3
    // sample on the rising edge (level 1), modes 1 and 2 on the falling edge (level 0), which is
    // the CPOL xor CPHA choice below.
    struct Sampler
    {
        avr_ioport_unit_t *pb;
        QList<int> *out;
        int sampleLevel;
        static void hook(avr_irq_t *, uint32_t v, void *p)
        {
            auto *s = static_cast<Sampler *>(p);
            if (int(v) == s->sampleLevel)
                s->out->append(avr_ioport_level(s->pb, 0x08) ? 1 : 0);
        }
    } sampler{pb, &sampled, (cpol ^ cpha) ? 0 : 1};
    avr_irq_register_notify(&pb->io.irq[5], Sampler::hook, &sampler);

    const uint64_t t = avr->cycle;
    _avr_set_ram(avr, SPDR, uint8_t(value));
    if (!cpha) // first bit valid before the first edge
        QCOMPARE(int(avr_ioport_level(pb, 0x08)), dord ? (value & 1) : (value >> 7));
    // Eight bits of two edges each take 16 half periods. At clk/4 the half period is 2, so SPIF
    // must still be clear after 31 cycles and set after 32.
    tick(avr, uint64_t(16 * half - 1));
    // The flag is looked at through avr->data on purpose: _avr_get_ram would count as the
    // firmware's status read and arm the clearing of SPIF by the next SPDR access.
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0x80);
    QCOMPARE(sck.cycles.size(), 16);
    // Edge i falls (i + 1) half periods after the SPDR write, so the sixteenth coincides with
    // SPIF. At clk/4 the edges come 2, 4, 6 and up to 32 cycles after t.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(sck.cycles[i], t + uint64_t((i + 1) * half));
    QCOMPARE(int(avr_ioport_level(pb, 0x20)), cpol);
    QCOMPARE(sampled.size(), 8);
    // Puts the samples back into a byte: the first one is bit 7 when sending MSB first and bit 0
    // when DORD is set.
    int got = 0;
    for (int i = 0; i < 8; ++i)
        got |= sampled[i] << (dord ? i : 7 - i);
    QCOMPARE(got, value);
    // loopback: the byte came back on MISO
    _avr_get_ram(avr, SPSR);
    // Reading SPSR with SPIF set and then SPDR is the sequence that clears the flag, so the order
    // of these two reads matters for the check that follows.
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), value);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0);
}

// At clk/4 a byte takes 32 cycles, split here into 10 before the colliding write and 22 after it.
// The loopback tells which byte was on the wire: 0xC3 comes back, not the 0x11 written in between.
void TestAvrPeriphModels::spiCollisionAndFlagProtocol()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    _avr_set_ram(avr, DDRB, 0x2C);
    _avr_set_ram(avr, PORTB, 0x04);
    _avr_set_ram(avr, SPCR, 0x50);
    Loopback loop{pb, 0x10};
    avr_irq_register_notify(&pb->io.irq[3], Loopback::hook, &loop);
    _avr_set_ram(avr, SPDR, 0xC3);
    tick(avr, 10);
    _avr_set_ram(avr, SPDR, 0x11); // during the transfer: WCOL, byte in flight kept
    QCOMPARE(int(avr->data[SPSR] & 0x40), 0x40);
    tick(avr, 22);
    QCOMPARE(int(avr->data[SPSR] & 0xC0), 0xC0);
    // SPDR access without a status read first leaves the flags
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), 0xC3);
    // SPIF and WCOL both survive this first read of SPDR; the same read repeated after a status
    // read clears the two together.
    QCOMPARE(int(avr->data[SPSR] & 0xC0), 0xC0);
    _avr_get_ram(avr, SPSR);
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), 0xC3);
    QCOMPARE(int(avr->data[SPSR] & 0xC0), 0);
    // SPSR writes change SPI2X only
    _avr_set_ram(avr, SPSR, 0xFF);
    QCOMPARE(int(avr->data[SPSR]), 0x01);
}

// Two independent cases on two cores; the pointer avr is moved to the second core halfway through.
void TestAvrPeriphModels::spiSlaveDemotionAndPower()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    // SS an input pulled low by the circuit: the master becomes a slave with SPIF
    _avr_set_ram(avr, DDRB, 0x28);
    // SS is already low when SPCR is written, so the demotion shows up right at the enabling
    // write, without a clock tick.
    avr_ioport_drive_input(pb, 0x04, true, false);
    _avr_set_ram(avr, SPCR, 0x50);
    // MSTR was written as 1 in 0x50 and has been cleared by the SPI itself; SPIF tells the
    // firmware about it.
    QCOMPARE(int(avr->data[SPCR] & 0x10), 0);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0x80);

    // PRSPI set in the middle of a transfer stops it
    CorePtr core2 = bareCore("atmega328p");
    avr = core2.get();
    _avr_set_ram(avr, DDRB, 0x2C);
    _avr_set_ram(avr, PORTB, 0x04);
    _avr_set_ram(avr, SPCR, 0x50);
    _avr_set_ram(avr, SPDR, 0x55);
    tick(avr, 8);
    // Bit 2 of PRR is PRSPI. The transfer is 8 of its 32 cycles old, so the 100 cycles that follow
    // would be more than enough for SPIF to appear if it were still running.
    _avr_set_ram(avr, PRR, 0x04);
    tick(avr, 100);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0);
    QCOMPARE(avr_cycle_timer_status(avr, nullptr, nullptr), uint64_t(0));
}

// The test acts as the outside master and moves SS, SCK and MOSI by hand. No ticks are needed,
// since the slave reacts to the pin changes themselves.
void TestAvrPeriphModels::spiSlave()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    _avr_set_ram(avr, DDRB, 0x10);                 // MISO output
    // The clock line gets its idle level before the slave is enabled and selected, so that setting
    // it up is not taken for a clock edge.
    avr_ioport_drive_input(pb, 0x20, true, false); // SCK idle low
    avr_ioport_drive_input(pb, 0x04, true, true);  // SS high
    _avr_set_ram(avr, SPCR, 0x44);                 // SPE, CPHA 1, mode 1
    // The answer has to be in SPDR before SS falls and the clock starts, as the first leading edge
    // already puts its bit 7 on MISO.
    _avr_set_ram(avr, SPDR, 0xB2);
    avr_ioport_drive_input(pb, 0x04, true, false); // selected
    QCOMPARE(int(avr_ioport_level(pb, 0x10)), 0);  // CPHA 1: MISO only from the first edge
    const uint8_t in = 0x6D;
    int got = 0;
    for (int k = 0; k < 8; ++k) {
        avr_ioport_drive_input(pb, 0x20, true, true); // leading edge: both sides shift
        // MOSI changes after the leading edge and is sampled on the trailing one. For 0x6D
        // (01101101) the bits driven are 0, 1, 1, 0, 1, 1, 0, 1, while MISO gives 0xB2 as 1, 0, 1,
        // 1, 0, 0, 1, 0.
        avr_ioport_drive_input(pb, 0x08, true, (in >> (7 - k)) & 1);
        got |= (avr_ioport_level(pb, 0x10) ? 1 : 0) << (7 - k);
        avr_ioport_drive_input(pb, 0x20, true, false); // trailing edge: both sample
    }
    QCOMPARE(got, 0xB2);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0x80);
    _avr_get_ram(avr, SPSR);
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), int(in));
    // a whole byte from outside: received at once, answered with the shift register
    QList<uint32_t> answers;
    struct Answers
    {
        static void hook(avr_irq_t *, uint32_t v, void *p) { static_cast<QList<uint32_t> *>(p)->append(v); }
    };
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_OUTPUT), Answers::hook, &answers);
    avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_SPI_GETIRQ(0), SPI_IRQ_INPUT), 0x42);
    QCOMPARE(answers, QList<uint32_t>({0xB2}));
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0x80);
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), 0x42);
    // deselected: MISO no longer driven
    avr_ioport_drive_input(pb, 0x04, true, true);
    // DDRB still has bit 4 set, so it is the deselected SPI and not the direction register that
    // releases the pin.
    QVERIFY(!avr_ioport_is_output(pb, 0x10));
}

void TestAvrPeriphModels::spiMegaPins()
{
    // ATmega2560: SS PB0, SCK PB1, MOSI PB2, MISO PB3
    CorePtr core = bareCore("atmega2560");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    // SS, SCK and MOSI are bits 0 to 2 on this chip, so the pin masks and irq indices differ from
    // the ATmega328P tests while the register addresses stay the same.
    _avr_set_ram(avr, DDRB, 0x07);
    _avr_set_ram(avr, PORTB, 0x01);
    _avr_set_ram(avr, SPCR, 0x50);
    Loopback loop{pb, 0x08};
    avr_irq_register_notify(&pb->io.irq[2], Loopback::hook, &loop);
    PinLog sck{avr, {}, {}};
    avr_irq_register_notify(&pb->io.irq[1], PinLog::hook, &sck);
    _avr_set_ram(avr, SPDR, 0x96);
    // Eight bits at clk/4 take exactly 32 cycles, the last one bringing both the sixteenth edge
    // and SPIF.
    tick(avr, 32);
    QCOMPARE(sck.cycles.size(), 16);
    QCOMPARE(int(avr->data[SPSR] & 0x80), 0x80);
    _avr_get_ram(avr, SPSR);
    QCOMPARE(int(_avr_get_ram(avr, SPDR)), 0x96);
}

// The mv column feeds ADC0 and mv1 feeds ADC1. Results are cut, not rounded: 3300 * 1024 / 5000 is
// 675.84 and reads 675.
void TestAvrPeriphModels::adcResults_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<int>("admux");
    QTest::addColumn<int>("mv");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("mv1"); // ADC1, for the differential rows
    // AVCC 5000 mV; ATmega328P V*1024/VREF, ATmega2560 V*1023/VREF
    QTest::newRow("328 half") << "atmega328p" << 0x40 << 2500 << 512 << 0;
    QTest::newRow("328 zero") << "atmega328p" << 0x40 << 0 << 0 << 0;
    QTest::newRow("328 1 V") << "atmega328p" << 0x40 << 1000 << 204 << 0;
    QTest::newRow("328 3.3 V") << "atmega328p" << 0x40 << 3300 << 675 << 0;
    // An input equal to the reference would give 1024, one more than ten bits can hold, so it
    // stops at 1023.
    QTest::newRow("328 full scale clipped") << "atmega328p" << 0x40 << 5000 << 1023 << 0;
    QTest::newRow("328 above reference") << "atmega328p" << 0x40 << 5200 << 1023 << 0;
    // ADLAR moves the ten bits to the top of the register pair, hence 512 << 6 when ADCH and ADCL
    // are joined as usual.
    QTest::newRow("328 ADLAR half") << "atmega328p" << 0x60 << 2500 << (512 << 6) << 0;
    // Both REFS bits select the 1.1 V reference here, so 550 * 1024 / 1100 is 512. On the
    // ATmega2560 the same bits stand for 2.56 V.
    QTest::newRow("328 internal 1.1 V ref") << "atmega328p" << 0xC0 << 550 << 512 << 0;
    // Channel 14 measures the internal 1.1 V, not a pin: 1100 * 1024 / 5000 is 225.28, so 225,
    // whatever the mv columns hold.
    QTest::newRow("328 bandgap channel") << "atmega328p" << 0x4E << 0 << 225 << 0;
    // The factor 1023 shows here: 2500 * 1023 / 5000 is 511.5 and reads 511, where the ATmega328P
    // gives 512.
    QTest::newRow("2560 half") << "atmega2560" << 0x40 << 2500 << 511 << 0;
    QTest::newRow("2560 2.56 V ref") << "atmega2560" << 0xC0 << 1280 << 511 << 0;
    QTest::newRow("2560 ADC1-ADC0 x10") << "atmega2560" << 0x49 << 1000 << 204 << 1100;
    QTest::newRow("2560 ADC0-ADC1 x1") << "atmega2560" << 0x50 << 3000 << 409 << 1000;
    // A difference of 100 mV times 200 is far above the reference. The differential result is a
    // signed ten-bit number, so it stops at 511 and not at 1023.
    QTest::newRow("2560 ADC1-ADC0 x200 out of range") << "atmega2560" << 0x4B << 1000 << 511 << 1100;
}

void TestAvrPeriphModels::adcResults()
{
    QFETCH(QString, mcu);
    QFETCH(int, admux);
    QFETCH(int, mv);
    QFETCH(int, expected);
    QFETCH(int, mv1);
    CorePtr core = bareCore(qPrintable(mcu));
    avr_t *avr = core.get();
    // The supply and reference voltages are set by hand because the expected values are worked out
    // for 5000 mV.
    avr->vcc_mv = avr->avcc_mv = avr->aref_mv = 5000;
    setAdcInput(avr, 0, uint32_t(mv));
    setAdcInput(avr, 1, uint32_t(mv1));
    _avr_set_ram(avr, ADMUX, uint8_t(admux));
    // Enabled first and started by a second write, both with divider 128.
    _avr_set_ram(avr, ADCSRA, 0x87);
    _avr_set_ram(avr, ADCSRA, 0xC7);
    // Covers the slowest case: up to 128 cycles to the next ADC clock edge plus 25 ADC clocks of
    // 128 cycles for a first conversion, 3328 in all.
    tick(avr, 3400);
    QCOMPARE(int(avr->data[ADCSRA] & 0x50), 0x10); // ADSC clear, ADIF set
    QCOMPARE(int(adcValue(avr)), expected);
}

// Pins each conversion down to a single cycle: the flag is checked one cycle before it is due and
// again on it.
void TestAvrPeriphModels::adcTiming()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr->avcc_mv = 5000;
    setAdcInput(avr, 0, 2500);
    _avr_set_ram(avr, ADMUX, 0x40);
    _avr_set_ram(avr, ADCSRA, 0x87); // enabled at an ADC clock edge
    // Enabling starts the ADC clock, so its edges lie at multiples of 128 cycles from here. A
    // start written on an edge waits for the next one, 128 cycles on.
    const uint64_t edge = avr->cycle + 128;
    _avr_set_ram(avr, ADCSRA, 0xC7);
    tick(avr, edge + 3200 - 1 - avr->cycle);
    QCOMPARE(int(avr->data[ADCSRA] & 0x40), 0x40);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ADCSRA] & 0x50), 0x10); // 25 ADC clocks
    QCOMPARE(int(adcValue(avr)), 512);
    // the next conversion takes 13 ADC clocks from its edge
    const uint64_t now = avr->cycle; // an ADC clock edge (3328 = 26 x 128)
    // Starts the next conversion and clears ADIF in one write: 0xD7 has both ADSC and the flag
    // set, and a 1 written to the flag clears it.
    _avr_set_ram(avr, ADCSRA, 0xD7);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0); // ADIF written 1 clears it
    // 128 cycles to the next edge and 13 * 128 = 1664 for the conversion; 25 clocks are needed
    // just for the first one after enabling.
    tick(avr, now + 128 + 1664 - 1 - avr->cycle);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0x10);

    // free running: one result every 13 ADC clocks
    CorePtr core2 = bareCore("atmega328p");
    avr = core2.get();
    avr->avcc_mv = 5000;
    _avr_set_ram(avr, ADCSRA, 0x81); // divider 2
    _avr_set_ram(avr, ADCSRB, 0x00);
    // ADATE with trigger source 0 in ADCSRB means free running: this one start is enough and each
    // conversion leads to the next.
    _avr_set_ram(avr, ADCSRA, 0xE1);
    tick(avr, 2 + 50 - 1); // edge 2 cycles on, then 25 ADC clocks
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0x10);
    _avr_set_ram(avr, ADCSRA, 0xF1);
    // 13 ADC clocks at divider 2 are 26 cycles, checked as 25 and one more.
    tick(avr, 25);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ADCSRA] & 0x50), 0x50); // ADSC stays set
}

// Covers a start that falls between two ADC clock edges, then the lock that reading ADCL puts on
// the result registers.
void TestAvrPeriphModels::adcReadLockAndAlignment()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr->avcc_mv = 5000;
    setAdcInput(avr, 1, 1000);
    _avr_set_ram(avr, ADMUX, 0x41);
    _avr_set_ram(avr, ADCSRA, 0x84); // divider 16
    const uint64_t base = avr->cycle;
    tick(avr, 1);
    _avr_set_ram(avr, ADCSRA, 0xC4); // one cycle after an edge: waits 15 cycles
    // The edges lie at base + 16, base + 32 and so on. The start at base + 1 takes effect at base
    // + 16, and 25 clocks of 16 cycles make the 400.
    tick(avr, base + 16 + 400 - 1 - avr->cycle);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0x10);
    QCOMPARE(int(adcValue(avr)), 204);
    // ADCL read locks the pair: a result completing before ADCH is lost
    QCOMPARE(int(_avr_get_ram(avr, ADCL)), 204);
    // The new voltage would read 512, that is ADCH 2 and ADCL 0, so old and new results differ in
    // both bytes.
    setAdcInput(avr, 1, 2500);
    _avr_set_ram(avr, ADCSRA, 0xD4);
    // More than the 16 + 13 * 16 = 224 cycles a conversion can take here, so it has certainly
    // ended while the pair is locked.
    tick(avr, 300);
    // The flag is set even though the result was dropped.
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0x10);
    QCOMPARE(int(_avr_get_ram(avr, ADCH)), 0);
    QCOMPARE(int(_avr_get_ram(avr, ADCL)), 204);
    // This read is needed for the next step as well: the ADCL read before it locked the pair
    // again, and the following conversion could not store its result without this release.
    QCOMPARE(int(_avr_get_ram(avr, ADCH)), 0);
    _avr_set_ram(avr, ADCSRA, 0xD4);
    tick(avr, 300);
    QCOMPARE(int(adcValue(avr)), 512);
}

// The trigger is the rising edge of the selected flag, not its level. A flag left set therefore
// starts one conversion and no more until it has been cleared and set again.
void TestAvrPeriphModels::adcAutoTrigger()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr->avcc_mv = 5000;
    // The cast relies on the core having been made as an atmega328p; another chip needs its own
    // type.
    auto *adc = &static_cast<Atmega328p *>(avr)->adc;
    int completions = 0;
    struct Counter
    {
        static void hook(avr_irq_t *, uint32_t v, void *p)
        {
            // The line is raised with 0 when the interrupt is cleared, and those notifications
            // must not count as completions.
            if (v)
                ++*static_cast<int *>(p);
        }
    };
    avr_irq_register_notify(&adc->vector.irq[AVR_INT_IRQ_PENDING], Counter::hook, &completions);
    _avr_set_ram(avr, ADCSRB, 0x04); // timer 0 overflow
    _avr_set_ram(avr, ADCSRA, 0xA1); // ADEN, ADATE, divider 2
    _avr_set_ram(avr, 0x45, 0x01);   // timer 0 without prescaler: overflow every 256 cycles
    // Time for four overflows, of which just the first finds TOV0 clear.
    tick(avr, 256 * 4);
    QCOMPARE(completions, 1); // TOV0 never cleared: one conversion only
    for (int i = 0; i < 3; ++i) {
        _avr_set_ram(avr, 0x35, 0x01);   // TIFR0: clear TOV0
        // ADIF has to go too, or the vector would stay pending and the next completion would not
        // be seen as a new one.
        _avr_set_ram(avr, ADCSRA, 0xB1); // clear ADIF
        tick(avr, 256);
    }
    // An overflow at the very end of the last 256 cycles leaves its conversion unfinished. At
    // divider 2 that takes about 13 * 2 = 26 cycles, which 40 covers.
    tick(avr, 40); // the last overflow's conversion
    QCOMPARE(completions, 4);
}

// Sends the sleep notification directly, with no SLEEP instruction run. The second number of each
// pair is the sleep mode: 0 idle, 1 ADC noise reduction, 2 power-down.
void TestAvrPeriphModels::adcNoiseReductionStart()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr->avcc_mv = 5000;
    _avr_set_ram(avr, ADCSRA, 0x89); // ADEN, ADIE, divider 2
    int32_t idle[2] = {1, 0};
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), idle);
    QCOMPARE(int(avr->data[ADCSRA] & 0x40), 0); // idle sleep starts nothing
    idle[0] = 0;
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), idle);
    int32_t noise[2] = {1, 1};
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), noise);
    // Nothing has written ADSC; entering noise reduction mode with the ADC enabled started the
    // conversion.
    QCOMPARE(int(avr->data[ADCSRA] & 0x40), 0x40);
    int32_t down[2] = {1, 2};
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), down); // clock stopped: frozen
    // At divider 2 a first conversion needs about 52 cycles, so 1000 without ADIF show that it
    // stands still in power-down.
    tick(avr, 1000);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0);
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), noise);
    // Back in a mode where the ADC clock runs, the frozen conversion finishes within its normal
    // length.
    tick(avr, 60);
    QCOMPARE(int(avr->data[ADCSRA] & 0x10), 0x10);
}

// Drives the comparator inputs in millivolts. ACO follows a change one cycle later, which is why
// each change is followed by a tick before the output is checked.
void TestAvrPeriphModels::comparator()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    auto *ac = &static_cast<Atmega328p *>(avr)->acomp;
    auto in = [&](int n, uint32_t mv) { avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_ACOMP_GETIRQ(), n), mv); };
    _avr_set_ram(avr, ACSR, 0x0B); // ACIE, rising edge
    in(ACOMP_IRQ_AIN0, 2000);
    tick(avr, 1);
    in(ACOMP_IRQ_AIN1, 1500);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0x20); // the first input alone already made ACO 1
    _avr_set_ram(avr, ACSR, 0x1B);               // clear ACI
    in(ACOMP_IRQ_AIN1, 2500);
    tick(avr, 1);
    // The output fell and ACI stayed clear, because the sense bits ask for rising edges.
    QCOMPARE(int(avr->data[ACSR] & 0x30), 0x00);
    in(ACOMP_IRQ_AIN1, 1500);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0); // one cycle later
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x30), 0x30);
    QVERIFY(avr_is_interrupt_pending(avr, &ac->vector));
    in(ACOMP_IRQ_AIN1, 2000); // equal inputs: ACO 0
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0);
    // bandgap as the positive input
    _avr_set_ram(avr, ACSR, 0x50);
    // The bandgap of about 1100 mV now stands in for AIN0: 1200 mV on AIN1 is above it and gives
    // 0, 1000 mV is below it and gives 1.
    in(ACOMP_IRQ_AIN1, 1200);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0);
    in(ACOMP_IRQ_AIN1, 1000);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0x20);
    // ACME with ADEN set keeps AIN1; clearing ADEN switches to the mux channel
    _avr_set_ram(avr, ACSR, 0x00);
    in(ACOMP_IRQ_AIN0, 2000);
    in(ACOMP_IRQ_AIN1, 3000);
    // The three voltages are chosen so that ACO names the negative input in use: 2000 against 3000
    // on AIN1 gives 0, against 1000 on channel 2 gives 1.
    in(ACOMP_IRQ_ADC0 + 2, 1000);
    _avr_set_ram(avr, ADMUX, 0x02);
    _avr_set_ram(avr, ADCSRA, 0x80);
    _avr_set_ram(avr, ADCSRB, 0x40);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0);
    _avr_set_ram(avr, ADCSRA, 0x00);
    // The switch of input obeys the same one-cycle delay as a voltage change.
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0x20);
    // disabled: inputs do not move ACO
    _avr_set_ram(avr, ACSR, 0x80);
    // 2500 mV is above the 2000 on AIN0 and would bring ACO to 0 if the comparator were on, so the
    // 1 that remains shows it is frozen.
    in(ACOMP_IRQ_ADC0 + 2, 2500);
    tick(avr, 2);
    QCOMPARE(int(avr->data[ACSR] & 0x20), 0x20);
    // ACIC wires the output to timer 1's capture input
    _avr_set_ram(avr, ACSR, 0x04);
    QVERIFY(ac->capture_irq == avr_io_getirq(avr, AVR_IOCTL_DEF('t', 'm', 'r', '1'), 7));
    _avr_set_ram(avr, ACSR, 0x00);
    QVERIFY(!ac->capture_irq);

    // a rising comparator edge captures timer 1 (ICES1, no prescaler)
    CorePtr core2 = bareCore("atmega328p");
    avr = core2.get();
    auto in2 = [&](int n, uint32_t mv) { avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_ACOMP_GETIRQ(), n), mv); };
    _avr_set_ram(avr, 0x81, 0x41);
    _avr_set_ram(avr, ACSR, 0x04);
    tick(avr, 100);
    QCOMPARE(int(avr->data[0x36] & 0x20), 0);
    // AIN1 goes first: with AIN0 still at 0 the output stays low, and raising AIN0 then gives one
    // clean rising edge.
    in2(ACOMP_IRQ_AIN1, 1500);
    in2(ACOMP_IRQ_AIN0, 2000);
    tick(avr, 1);
    QCOMPARE(int(avr->data[0x36] & 0x20), 0x20);
    // The capture register is read from avr->data as two plain bytes, low byte at the lower
    // address.
    const int icr = avr->data[0x86] | (avr->data[0x87] << 8);
    // Timer 1 has counted about 100 cycles by the edge; the range leaves room for the start of the
    // timer and the comparator's delay.
    QVERIFY(icr >= 99 && icr <= 102);
}

void TestAvrPeriphModels::externalSenseModes_data()
{
    QTest::addColumn<int>("interrupt");
    QTest::addColumn<int>("isc");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<int>("expected");
    // pin levels in turn from high; flags counted (cleared after each)
    QTest::newRow("INT0 falling") << 0 << 2 << "0101010" << 4;
    QTest::newRow("INT0 rising") << 0 << 3 << "0101010" << 3;
    QTest::newRow("INT0 any change") << 0 << 1 << "0101" << 4;
    QTest::newRow("INT1 falling") << 1 << 2 << "01" << 1;
    // From high, 0110 is a fall, a rise, no change and a fall, so a single rising edge although
    // the 1 is driven twice.
    QTest::newRow("INT1 rising") << 1 << 3 << "0110" << 1;
    QTest::newRow("INT1 any change") << 1 << 1 << "010" << 3;
}

// Global interrupts stay off, so a flag set in EIFR remains until the test clears it and can be
// counted.
void TestAvrPeriphModels::externalSenseModes()
{
    QFETCH(int, interrupt);
    QFETCH(int, isc);
    QFETCH(QString, levels);
    QFETCH(int, expected);
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    avr_ioport_unit_t *pd = portOf(avr, 'D');
    const uint8_t mask = uint8_t(interrupt ? 0x08 : 0x04);
    // The pin is high before the sense mode is chosen, so this first drive does not count as an
    // edge.
    avr_ioport_drive_input(pd, mask, true, true);
    // Each interrupt has two sense bits in EICRA: INT1 with falling edge (2) becomes 2 << 2 =
    // 0x08.
    _avr_set_ram(avr, EICRA, uint8_t(isc << (2 * interrupt)));
    _avr_set_ram(avr, EIMSK, uint8_t(1 << interrupt));
    int flags = 0;
    for (QChar c : levels) {
        avr_ioport_drive_input(pd, mask, true, c == QLatin1Char('1'));
        if (avr->data[EIFR] & (1 << interrupt)) {
            ++flags;
            // Clearing by writing 1 after each hit keeps two edges from merging into one flag.
            _avr_set_ram(avr, EIFR, uint8_t(1 << interrupt));
        }
    }
    QCOMPARE(flags, expected);
}

// A low level request is checked on the vector. In strict mode it is polled while the pin is low;
// otherwise it is made once, on the change.
void TestAvrPeriphModels::externalLowLevel()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    auto *x = &static_cast<Atmega328p *>(avr)->extint;
    avr_ioport_unit_t *pd = portOf(avr, 'D');
    avr_ioport_drive_input(pd, 0x04, true, true);
    _avr_set_ram(avr, EICRA, 0x00);
    _avr_set_ram(avr, EIMSK, 0x01);
    // low while interrupts are off: requested once SEI is in force, still low
    avr_ioport_drive_input(pd, 0x04, true, false);
    tick(avr, 10);
    QVERIFY(!avr_is_interrupt_pending(avr, &x->eint[0].vector));
    // Set directly, as no SEI instruction is executed.
    avr->sreg[S_I] = 1;
    tick(avr, 1);
    QVERIFY(avr_is_interrupt_pending(avr, &x->eint[0].vector));
    // released: the poll stops
    avr_clear_interrupt(avr, &x->eint[0].vector);
    // Released before the next tick, so the poll finds the pin high and does not renew the request
    // that was just cleared.
    avr_ioport_drive_input(pd, 0x04, true, true);
    tick(avr, 5);
    QVERIFY(!avr_is_interrupt_pending(avr, &x->eint[0].vector));
    QCOMPARE(avr_cycle_timer_status(avr, nullptr, nullptr), uint64_t(0));
    // strict mode off: one request on the change to low only
    avr_extint_set_strict_lvl_trig(avr, 0, 0);
    avr_ioport_drive_input(pd, 0x04, true, false);
    QVERIFY(avr_is_interrupt_pending(avr, &x->eint[0].vector));
    avr_clear_interrupt(avr, &x->eint[0].vector);
    // The pin is still low during these cycles, so in strict mode the request would have come
    // back.
    tick(avr, 5);
    QVERIFY(!avr_is_interrupt_pending(avr, &x->eint[0].vector));
}

// Edge detection on INT0 needs the I/O clock, which stands still in power-down, while the low
// level is noticed without it.
void TestAvrPeriphModels::externalPowerDown()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    auto *x = &static_cast<Atmega328p *>(avr)->extint;
    avr_ioport_unit_t *pd = portOf(avr, 'D');
    avr_ioport_drive_input(pd, 0x04, true, false);
    _avr_set_ram(avr, EICRA, 0x03); // rising edge
    _avr_set_ram(avr, EIMSK, 0x01);
    avr->sreg[S_I] = 1;
    // The sleep state is set by hand since no SLEEP instruction runs.
    avr->state = cpu_Sleeping;
    avr->sleep_mode = 2; // power-down
    avr_ioport_drive_input(pd, 0x04, true, true);
    QCOMPARE(int(avr->data[EIFR] & 1), 0);
    // Zero means that no wake-up has been scheduled.
    QCOMPARE(avr->wake_cycle, uint64_t(0));
    // low level in power-down: requested and wakes
    _avr_set_ram(avr, EICRA, 0x00);
    avr_ioport_drive_input(pd, 0x04, true, false);
    QVERIFY(avr_is_interrupt_pending(avr, &x->eint[0].vector));
    QVERIFY(avr->wake_cycle != 0);
}

// The watchdog has its own oscillator, so its timeout is fixed in time and its length in CPU
// cycles grows with the frequency: 2048 ms are 32768000 cycles at 16 MHz and 2048000 at 1 MHz.
void TestAvrPeriphModels::watchdogReset_data()
{
    QTest::addColumn<int>("frequency");
    QTest::newRow("16 MHz") << 16000000;
    QTest::newRow("8 MHz") << 8000000;
    QTest::newRow("1 MHz") << 1000000;
}

void TestAvrPeriphModels::watchdogReset()
{
    QFETCH(int, frequency);
    CorePtr core = bareCore("atmega2560");
    avr_t *avr = core.get();
    avr->frequency_hz = uint32_t(frequency);
    auto *w = &static_cast<Atmega2560 *>(avr)->watchdog;
    // WDCE with WDE opens the window of four cycles in which the prescaler may change; three ticks
    // later the next write is still inside it.
    _avr_set_ram(avr, WDTCSR, 0x18);
    tick(avr, 3);
    _avr_set_ram(avr, WDTCSR, 0x0F); // 2 s, system reset
    const uint64_t expected = uint64_t(frequency) * 2048 / 1000;
    QCOMPARE(w->timeout_cycles, expected);
    QCOMPARE(avr_cycle_timer_status(avr, nullptr, nullptr), uint64_t(0));
    // Jumps ahead instead of ticking, which would mean millions of steps, and stops one cycle
    // short of the timeout.
    avr->cycle += expected - 1;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(w->reset_pending), 0);
    tick(avr, 1);
    QCOMPARE(int(w->reset_pending), 1);
    // Any address other than 0, so that the return to 0 shows the reset took place.
    avr->pc = 0x200;
    // The timeout just marks the reset as pending; avr_run carries it out.
    avr_run(avr);
    QCOMPARE(avr->pc, 0u);
    QCOMPARE(int(avr->data[MCUSR] & 0x08), 0x08);
    QCOMPARE(int(avr->data[WDTCSR] & 0x2F), 0x08); // 16 ms after a watchdog reset
    // the sketch clears WDRF, then can switch the watchdog off
    _avr_set_ram(avr, MCUSR, 0x00);
    // WDRF had to be cleared first because it holds WDE on. The two writes follow each other
    // without a tick, well inside the change window.
    _avr_set_ram(avr, WDTCSR, 0x18);
    _avr_set_ram(avr, WDTCSR, 0x00);
    QCOMPARE(int(avr->data[WDTCSR]), 0);
}

void TestAvrPeriphModels::watchdogModes()
{
    CorePtr core = bareCore("atmega328p");
    avr_t *avr = core.get();
    auto *w = &static_cast<Atmega328p *>(avr)->watchdog;
    // a late WDCE window: the change is refused
    _avr_set_ram(avr, WDTCSR, 0x08);
    // The window opened here has closed after the four ticks, so the write of 0 can no longer
    // clear WDE.
    _avr_set_ram(avr, WDTCSR, 0x18);
    tick(avr, 4);
    _avr_set_ram(avr, WDTCSR, 0x00);
    QCOMPARE(int(avr->data[WDTCSR] & 0x08), 0x08);
    // interrupt then reset: the first timeout interrupts and clears WDIE
    _avr_set_ram(avr, WDTCSR, 0x48);
    // 16 ms at 16 MHz are 256000 cycles.
    QCOMPARE(w->timeout_cycles, uint64_t(256000));
    avr->sreg[S_I] = 1;
    avr->cycle += 256000;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[WDTCSR] & 0x80), 0x80);
    // Entering the vector clears WDIF and, in this combined mode, WDIE as well. With WDIE gone the
    // second timeout leads to the reset.
    avr_service_interrupts(avr);
    QCOMPARE(int(avr->data[WDTCSR] & 0xC0), 0);
    QCOMPARE(int(w->reset_pending), 0);
    avr->cycle += 256000;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(w->reset_pending), 1);
    avr_run(avr);

    // interrupt mode repeats; WDR restarts; a clock change halves the rest
    _avr_set_ram(avr, MCUSR, 0x00);
    _avr_set_ram(avr, WDTCSR, 0x18);
    _avr_set_ram(avr, WDTCSR, 0x40);
    QCOMPARE(int(avr->data[WDTCSR]), 0x40);
    avr->cycle += 200000;
    avr_cycle_timer_process(avr);
    // The two stretches of 200000 cycles add up to more than one timeout, but the restart between
    // them puts the deadline 256000 cycles after this point, so the flag comes after 56000 more.
    avr_ioctl(avr, AVR_IOCTL_WATCHDOG_RESET, nullptr);
    avr->cycle += 200000;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[WDTCSR] & 0x80), 0);
    avr->cycle += 56000;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[WDTCSR] & 0xC0), 0xC0);
    _avr_set_ram(avr, WDTCSR, 0xC0); // WDIF written 1 clears it, WDIE stays
    QCOMPARE(int(avr->data[WDTCSR]), 0x40);
    avr->cycle += 56000;
    avr_cycle_timer_process(avr);
    avr->frequency_hz = 8000000;
    uint16_t dividers[2] = {1, 2};
    // 56000 of 256000 cycles have passed, leaving 200000. The ratio 1/2 makes that 100000 and the
    // full timeout 128000, again 16 ms at 8 MHz.
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_WATCHDOG_CLOCK, dividers), 0);
    QCOMPARE(w->timeout_cycles, uint64_t(128000));
    avr->cycle += 100000 - 1;
    avr_cycle_timer_process(avr);
    QCOMPARE(int(avr->data[WDTCSR] & 0x80), 0);
    tick(avr, 1);
    QCOMPARE(int(avr->data[WDTCSR] & 0x80), 0x80);
    // A zero in the ratio is refused with -1.
    uint16_t bad[2] = {0, 2};
    QCOMPARE(avr_ioctl(avr, AVR_IOCTL_WATCHDOG_CLOCK, bad), -1);
}

void TestAvrPeriphModels::firmwareSpiLoopback()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("spi_loop_atmega328p"));
    avr_t *avr = core.get();
    avr_ioport_unit_t *pb = portOf(avr, 'B');
    Loopback loop{pb, 0x10};
    avr_irq_register_notify(&pb->io.irq[3], Loopback::hook, &loop);
    ResultPort port(avr);
    QVERIFY(runUntilDone(avr, port, 200000));
    // The length is given explicitly because the third byte is 0 and would end a plain string.
    QCOMPARE(port.bytes, QByteArray("\xA5\x3C\x00\xFF\x81", 5));
}

void TestAvrPeriphModels::firmwareAdc_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QList<int>>("expected");
    // A0..A5 at 0, 1, 2.5, 3.3, 4.2 and 5 V
    QTest::newRow("uno") << "atmega328p"
                         << "uno" << QList<int>{0, 204, 512, 675, 860, 1023, 225};
    // The two boards differ by the factor 1024 or 1023: 4.2 V gives 860 on the uno and 859 on the
    // mega. The seventh value, 225, is what 1.1 V gives with either.
    QTest::newRow("mega") << "atmega2560"
                          << "mega" << QList<int>{0, 204, 511, 675, 859, 1023, 225};
}

void TestAvrPeriphModels::firmwareAdc()
{
    QFETCH(QString, mcu);
    QFETCH(QString, board);
    QFETCH(QList<int>, expected);
    CorePtr core = loadFirmware(qPrintable(mcu), QStringLiteral("adc_read_") + mcu, board);
    avr_t *avr = core.get();
    avr->vcc_mv = avr->avcc_mv = avr->aref_mv = 5000;
    const QList<AvrBoardPin> pins = buildAvrBoardPins(board, avr);
    // Applied before the firmware runs its first instruction, so each conversion already finds its
    // voltage.
    applyAvrInputs(avr, pins, nullptr,
                   QJsonObject{{QStringLiteral("A0"), 0.0},
                               {QStringLiteral("A1"), 1.0},
                               {QStringLiteral("A2"), 2.5},
                               {QStringLiteral("A3"), 3.3},
                               {QStringLiteral("A4"), 4.2},
                               {QStringLiteral("A5"), 5.0}},
                   nullptr);
    ResultPort port(avr);
    QVERIFY(runUntilDone(avr, port, 2000000));
    QCOMPARE(port.bytes.size(), 14);
    // Each result arrives as two bytes, low one first. The casts to uint8_t matter, as a byte such
    // as 0xCC in a signed char would spread its sign over the upper bits.
    QList<int> got;
    for (int i = 0; i < 7; ++i)
        got.append(uint8_t(port.bytes[2 * i]) | (uint8_t(port.bytes[2 * i + 1]) << 8));
    QCOMPARE(got, expected);
}

void TestAvrPeriphModels::firmwareWatchdog()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("wdt_stuck_atmega328p"));
    avr_t *avr = core.get();
    ResultPort port(avr);
    QVERIFY(runUntilDone(avr, port, 1000000));
    // power-on flags, then after the 16 ms reset WDRF, then WDTCSR off
    QCOMPARE(port.bytes, QByteArray("\x01\x08\x00", 3));
    // The reset cannot come before the 16 ms timeout, which is 256000 cycles at 16 MHz.
    QVERIFY(avr->cycle > 256000);
}

void TestAvrPeriphModels::firmwareExternalInterrupts()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("extint_atmega328p"));
    avr_t *avr = core.get();
    avr_ioport_unit_t *pd = portOf(avr, 'D');
    ResultPort port(avr);
    // Runs in short bursts so that control returns often; the end may be passed by a few cycles.
    auto run = [&](uint64_t n) {
        const uint64_t end = avr->cycle + n;
        while (avr->cycle < end) {
            avr->burst_limit = 64;
            avr_run(avr);
        }
    };
    // Lets the firmware finish its setup; the byte 0x01 shows that it has got that far.
    run(5000);
    QCOMPARE(port.bytes, QByteArray("\x01"));
    for (int i = 0; i < 2; ++i) {
        avr_ioport_drive_input(pd, 0x04, true, false); // falling: INT0
        run(500);
        avr_ioport_drive_input(pd, 0x04, true, true); // rising: nothing
        run(500);
        avr_ioport_drive_input(pd, 0x08, true, false); // any change: INT1
        run(500);
        avr_ioport_drive_input(pd, 0x08, true, true);
        run(500);
    }
    // Each round adds 0x10 for the fall on INT0 and 0x11 for both changes on INT1; the rise on
    // INT0 adds nothing.
    QCOMPARE(port.bytes, QByteArray("\x01\x10\x11\x11\x10\x11\x11"));
}

void TestAvrPeriphModels::firmwareComparator()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("acomp_atmega328p"));
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    ResultPort port(avr);
    auto run = [&](uint64_t n) {
        const uint64_t end = avr->cycle + n;
        while (avr->cycle < end) {
            avr->burst_limit = 64;
            avr_run(avr);
        }
    };
    run(2000);
    // D6 and D7 are the comparator inputs AIN0 and AIN1. The 500 cycles give the interrupt time to
    // report before the next change.
    auto set = [&](double ain0, double ain1) {
        applyAvrInputs(avr, pins, nullptr, QJsonObject{{QStringLiteral("D6"), ain0}, {QStringLiteral("D7"), ain1}},
                       nullptr);
        run(500);
    };
    set(2.0, 1.5); // rising: interrupt
    set(1.0, 1.5); // falling: none
    set(1.5, 1.5); // equal: still low
    set(3.0, 1.5); // rising again
    // The 0x55 comes from the setup, then one 0x01 for each rising edge. The last step counts as
    // rising because equal inputs had left the output low.
    QCOMPARE(port.bytes, QByteArray("\x55\x01\x01"));
}

// Every analog line and pin of the given inputs raised again, whatever it holds.
void raiseEveryLine(avr_t *avr, const QList<AvrBoardPin> &pins, const QJsonObject &inputs)
{
    // The plain counterpart of applyAvrInputs for the comparison below: nothing is remembered, and
    // pins not named in the inputs are left as they are.
    for (const AvrBoardPin &p : pins) {
        if (!inputs.contains(p.name))
            continue;
        const double v = inputs.value(p.name).toDouble();
        // Limited to 0 to 5 V, then rounded to the nearest millivolt, so a product just under a
        // whole number is not cut to the one below.
        const uint32_t mv = uint32_t(std::max(std::min(5.0, v), 0.0) * 1000.0 + 0.5);
        if (p.adcChannel >= 0) {
            avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_DEF('a', 'd', 'c', '0'), p.adcChannel), mv);
            // The comparator has its own copy of the analog channels, placed after the inputs AIN0
            // and AIN1, hence the offset of 2.
            avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_DEF('a', 'c', 'm', 'p'), p.adcChannel + 2), mv);
        }
        if (p.comparatorInput >= 0)
            avr_raise_irq(avr_io_getirq(avr, AVR_IOCTL_DEF('a', 'c', 'm', 'p'), p.comparatorInput), mv);
        // A pin the firmware drives itself is left alone; the others become high from 2.5 V on.
        if (p.ioport && !avr_ioport_is_output(p.ioport, p.mask))
            avr_ioport_drive_input(p.ioport, p.mask, true, v >= 2.5);
    }
}

void TestAvrPeriphModels::inputsAsEveryLineRaised_data()
{
    // per step: the inputs, then the cycles run; "reset" resets both cores first
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QList<QJsonObject>>("steps");
    QTest::addColumn<int>("cycles");
    auto pins = [](std::initializer_list<std::pair<const char *, double>> list) {
        QJsonObject o;
        for (const auto &[name, v] : list)
            o.insert(QLatin1String(name), v);
        return o;
    };
    const QJsonObject up = pins({{"D6", 2.0}, {"D7", 1.5}}), down = pins({{"D6", 1.0}, {"D7", 1.5}});
    // Just the presence of the key marks the step; its value is not read.
    const QJsonObject reset{{QStringLiteral("reset"), 1}};
    QTest::newRow("comparator, each level twice")
        << "acomp_atmega328p" << QList<QJsonObject>{up, up, down, down, up, up, down} << 300;
    QTest::newRow("comparator, a cycle apart")
        << "acomp_atmega328p" << QList<QJsonObject>{up, up, down, up, down, down, up, up} << 1;
    // With 0 cycles per step the inputs change several times at one and the same cycle, before the
    // comparator's delayed update has run.
    QTest::newRow("comparator, no cycle between")
        << "acomp_atmega328p" << QList<QJsonObject>{up, up, down, down, up} << 0;
    QTest::newRow("comparator, the same level over a reset")
        << "acomp_atmega328p" << QList<QJsonObject>{up, reset, up, up, down, reset, down, up} << 400;
    const QJsonObject a1 = pins({{"A0", 1.0}, {"A1", 4.0}}), a2 = pins({{"A0", 3.3}, {"A1", 4.0}});
    QTest::newRow("conversions of one value twice")
        << "adc_port_atmega328p" << QList<QJsonObject>{a1, a1, a1, a2, a2, a1, a1} << 2500;
    QTest::newRow("conversions, values a cycle apart")
        << "adc_port_atmega328p" << QList<QJsonObject>{a1, a2, a2, a1, a2, a1, a1} << 1;
    // QJsonObject keeps its keys sorted, so adding 5V moves A0 to another position in the object.
    // What is remembered about the places of names must cope with that, and with names that vanish
    // and return.
    QTest::newRow("names coming and going")
        << "adc_port_atmega328p"
        << QList<QJsonObject>{pins({{"A0", 1.0}}), pins({{"5V", 5.0}, {"A0", 3.3}}), pins({{"A0", 3.3}}),
                              pins({{"A1", 2.0}}), pins({{"5V", 5.0}, {"A0", 1.0}}), pins({{"5V", 5.0}, {"A0", 1.0}})}
        << 2500;
    QTest::newRow("conversions over a reset")
        << "adc_port_atmega328p" << QList<QJsonObject>{a2, reset, a2, a2, a1, reset, a1} << 3000;
    // a reset clears ACO, and nothing in this firmware writes ACSR again
    const QJsonObject both = pins({{"A0", 1.0}, {"D6", 2.0}, {"D7", 1.5}});
    QTest::newRow("comparator left alone, over a reset")
        << "adc_port_atmega328p" << QList<QJsonObject>{both, both, reset, both, both} << 600;
    const QJsonObject low = pins({{"D2", 0.0}, {"D3", 0.0}}), high = pins({{"D2", 5.0}, {"D3", 5.0}});
    QTest::newRow("external interrupts, a level held")
        << "extint_atmega328p" << QList<QJsonObject>{low, low, low, high, high, low} << 500;
    QTest::newRow("external interrupts over a reset")
        << "extint_atmega328p" << QList<QJsonObject>{low, reset, low, low, high, reset, high} << 800;
    const QJsonObject d8low = pins({{"D8", 0.0}}), d8high = pins({{"D8", 5.0}});
    QTest::newRow("pin changes, back and forth")
        << "pcint_atmega328p" << QList<QJsonObject>{d8high, d8low, d8low, d8high, d8high, d8low, d8high} << 200;
}

void TestAvrPeriphModels::inputsAsEveryLineRaised()
{
    // The helper's way of applying inputs leaves alone what holds its value
    // already; a core fed every line again must end up in the same state.
    QFETCH(QString, firmware);
    QFETCH(QList<QJsonObject>, steps);
    QFETCH(int, cycles);
    CorePtr quick = loadFirmware("atmega328p", firmware), full = loadFirmware("atmega328p", firmware);
    QVERIFY(quick && full);
    for (avr_t *avr : {quick.get(), full.get()})
        avr->vcc_mv = avr->avcc_mv = avr->aref_mv = 5000;
    const QList<AvrBoardPin> quickPins = buildAvrBoardPins(QStringLiteral("uno"), quick.get());
    const QList<AvrBoardPin> fullPins = buildAvrBoardPins(QStringLiteral("uno"), full.get());
    ResultPort quickPort(quick.get()), fullPort(full.get());
    // Lives across all steps and is not cleared by a reset, since noticing that the cores were
    // reset in between is part of what is tested.
    AvrInputPlaces places;
    // in slices as the helper runs them
    auto run = [](avr_t *avr, uint64_t n) {
        const uint64_t end = avr->cycle + n;
        while (avr->cycle < end) {
            // Never asks for more than what is left, and cuts a budget left over from an earlier
            // burst as well, so both cores are stopped by the same rule.
            avr->burst_limit = std::min<uint64_t>(64, end - avr->cycle);
            avr->burst_budget = std::min(avr->burst_budget, avr->burst_limit);
            avr_run(avr);
        }
    };
    // The firmware sets up its peripherals before the first inputs arrive.
    run(quick.get(), 3000);
    run(full.get(), 3000);
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const QJsonObject &step = steps[n];
        if (step.contains(QStringLiteral("reset"))) {
            avr_reset(quick.get());
            avr_reset(full.get());
        } else {
            applyAvrInputs(quick.get(), quickPins, nullptr, AvrInputs::of(step), nullptr, &places);
            raiseEveryLine(full.get(), fullPins, step);
        }
        run(quick.get(), uint64_t(cycles));
        run(full.get(), uint64_t(cycles));
        const QString at = QStringLiteral("step %1").arg(n);
        QVERIFY2(
            quick->cycle == full->cycle && quick->pc == full->pc,
            qPrintable(
                at + QStringLiteral(" %1/%2 %3/%4").arg(quick->cycle).arg(full->cycle).arg(quick->pc).arg(full->pc)));
        // Compares registers, I/O and SRAM up to and including ram_end, hence the + 1. The status
        // flags are kept in an array of their own and compared separately.
        QVERIFY2(std::memcmp(quick->data, full->data, size_t(quick->ram_end) + 1) == 0, qPrintable(at));
        QVERIFY2(std::memcmp(quick->sreg, full->sreg, sizeof quick->sreg) == 0, qPrintable(at));
        QCOMPARE(quickPort.bytes, fullPort.bytes);
    }
    // then a long run from where the inputs left both
    run(quick.get(), 20000);
    run(full.get(), 20000);
    QVERIFY(std::memcmp(quick->data, full->data, size_t(quick->ram_end) + 1) == 0);
    QCOMPARE(quickPort.bytes, fullPort.bytes);
}

void TestAvrPeriphModels::helperAnalogInputs_data()
{
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("bits"); // D0..D7: the result's upper 8 bits, LSB first
    // 512 >> 2 is 128, just bit 7, which is the last character as D0 comes first. 204 >> 2 is 51
    // or 00110011, written from the low end as 11001100.
    QTest::newRow("2.5 V -> 512") << 2.5 << "00000001";
    QTest::newRow("1 V -> 204") << 1.0 << "11001100";
    QTest::newRow("5 V -> 1023") << 5.0 << "11111111";
    QTest::newRow("0 V -> 0") << 0.0 << "00000000";
}

void TestAvrPeriphModels::helperAnalogInputs()
{
    // the voltage reaches the ADC through the helper's "inputs" of a step request
    QFETCH(double, volts);
    QFETCH(QString, bits);
    QProcess p;
    p.start(QStringLiteral(KV_AVR_HELPER),
            {QStringLiteral("--elf"), firmwarePath(QStringLiteral("adc_port_atmega328p.hex")),
             QStringLiteral("--board"), QStringLiteral("uno")});
    QVERIFY(p.waitForStarted());
    // The helper is spoken to in lines of JSON, so the compact form without line breaks and the
    // closing newline are both needed.
    auto send = [&](const QJsonObject &o) { p.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'); };
    // Waits for one whole line. After 20 s without data it returns an empty object, so the
    // comparison fails and the test does not hang.
    auto next = [&]() {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(20000))
                return QJsonObject();
        return QJsonDocument::fromJson(p.readLine()).object();
    };
    QCOMPARE(next().value(QLatin1String("event")).toString(), QStringLiteral("ready"));
    send({{QStringLiteral("op"), QStringLiteral("step")},
          {QStringLiteral("cycles"), 20000},
          {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("A0"), volts}}}});
    QJsonObject e = next();
    QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
    const QJsonObject outputs = e.value(QLatin1String("outputs")).toObject();
    QString got;
    // Rebuilds the bit string from the reported pin voltages; a pin missing from the reply counts
    // as 0.
    for (int i = 0; i < 8; ++i)
        got += outputs.value(QStringLiteral("D%1").arg(i)).toDouble() > 2.5 ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(got, bits);
    // Closing its input ends the helper, which must then exit by itself with code 0.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
}

// QProcess needs an application object for its events, but nothing here needs a GUI. The moc file
// is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAvrPeriphModels)
#include "tst_AvrPeriphModels.moc"
