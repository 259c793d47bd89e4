// Real firmware compiled from C by avr-gcc and avr-libc, run on the core:
// blink timing, a busy loop, pin-change interrupts, LPM, SPM, and the
// differential programs that must print the same bytes as on the host.
#include "AvrTestSupport.h"

#include "sim/avr_flash.h"
#include "sim/avr_ioport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cstring>

using namespace avrtest;

namespace {

// Loads compiled firmware into simulated cores and compares what it emits with values worked out
// on the host. ResultPort gathers the bytes and the end mark of a program, and runUntilDone drives
// the core until that mark or a cycle limit. Two checksum functions repeat the firmware's
// arithmetic natively, while the differential test compares the output of two separate processes.
// The last test runs two cores in lockstep, with loop skipping switched on for one of them through
// a global that has to be set before each slice.
struct EdgeLog
{
    QList<uint64_t> cycles;
    // Has to be set before the hook is registered, since onPin reads the current cycle through it.
    avr_t *core = nullptr;
    static void onPin(avr_irq_t *, uint32_t, void *p)
    {
        auto *log = static_cast<EdgeLog *>(p);
        log->cycles.append(log->core->cycle);
    }
};

// A burst can carry the core past the end, so callers get at least the requested cycles, not
// exactly that many. The count is the one exit, so the core must be in a state where avr_run
// advances it; a sleeping core does.
void runCycles(avr_t *core, uint64_t cycles)
{
    const uint64_t end = core->cycle + cycles;
    while (core->cycle < end) {
        core->burst_limit = 256;
        avr_run(core);
    }
}

// Has to match the firmware's loop step for step. Unsigned 32-bit arithmetic wraps the same way on
// both machines, so overflow is part of the result.
uint32_t busyChecksum()
{
    uint32_t x = 12345u, sum = 0;
    for (int round = 0; round < 1000; ++round) {
        x = x * 1103515245u + 12345u;
        sum += (x >> 16) ^ (sum << 1);
    }
    return sum;
}

uint16_t lpmChecksum()
{
    const uint8_t table[64] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4,  6, 2,
                               6, 4, 3, 3, 8, 3, 2, 7, 9, 5, 0, 2, 8, 8, 4, 1, 9, 7, 1, 6,  9, 3,
                               9, 9, 3, 7, 5, 1, 0, 5, 8, 2, 0, 9, 7, 4, 9, 4, 4, 5, 9, 200};
    uint16_t sum = 0;
    // The cast after each step keeps the sum at 16 bits. It starts 3, then 3 * 31 + 1 = 94, then
    // 94 * 31 + 4 = 2918. Table and formula have to agree with the firmware's.
    for (uint8_t b : table)
        sum = uint16_t(sum * 31u + b);
    return sum;
}

} // namespace

class TestAvrFirmware : public QObject
{
    Q_OBJECT

private slots:
    void blink_data();
    void blink();
    void busyLoop_data();
    void busyLoop();
    void pinChangeInterrupts();
    void flashReads_data();
    void flashReads();
    void selfProgramming();
    void differential_data();
    void differential();
    void repeatedRoundsCounted_data();
    void repeatedRoundsCounted();
};

// The boards have their LED on different pins of port B, so the pin is part of the row.
void TestAvrFirmware::blink_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<char>("port");
    QTest::addColumn<int>("bit");
    QTest::newRow("atmega328p") << QStringLiteral("atmega328p") << 'B' << 5;
    QTest::newRow("atmega2560") << QStringLiteral("atmega2560") << 'B' << 7;
}

void TestAvrFirmware::blink()
{
    QFETCH(QString, mcu);
    QFETCH(char, port);
    QFETCH(int, bit);
    CorePtr core = loadFirmware(qPrintable(mcu), QStringLiteral("blink_") + mcu,
                                mcu == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno"));
    uint8_t mask = 0;
    avr_ioport_unit_t *unit = avr_ioport_get_named_pin(core.get(), port, bit, &mask);
    // A pin that the chip does not have gives no unit, and the lines below read through the
    // pointer.
    QVERIFY(unit);
    EdgeLog log;
    log.core = core.get();
    avr_irq_register_notify(&unit->io.irq[bit], EdgeLog::onPin, &log);
    // Ten periods of 16,000 cycles, plus 1000 for start-up.
    runCycles(core.get(), 16000 * 10 + 1000);
    QVERIFY2(log.cycles.size() >= 10, qPrintable(QString::number(log.cycles.size())));
    // _delay_ms(1) at 16 MHz: 16,000 cycles plus the toggle itself
    for (int i = 2; i < log.cycles.size(); ++i) {
        // The loop starts at 2, so the interval between the first two edges is not judged.
        const qint64 period = qint64(log.cycles[i] - log.cycles[i - 1]);
        QVERIFY2(period >= 16000 && period <= 16020, qPrintable(QString::number(period)));
    }
    QVERIFY(avr_ioport_is_output(unit, mask));
}

void TestAvrFirmware::busyLoop_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::newRow("atmega328p") << QStringLiteral("atmega328p");
    QTest::newRow("atmega2560") << QStringLiteral("atmega2560");
}

void TestAvrFirmware::busyLoop()
{
    QFETCH(QString, mcu);
    CorePtr core = loadFirmware(qPrintable(mcu), QStringLiteral("busy_") + mcu,
                                mcu == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno"));
    ResultPort port(core.get());
    QVERIFY(runUntilDone(core.get(), port, 50000000));
    QCOMPARE(port.bytes.size(), 4);
    // The firmware sends the lowest byte first. The cast to uint8_t has to come before widening:
    // where char is signed, a byte such as 0xF0 would otherwise spread ones into the upper bits.
    const uint32_t sum = uint8_t(port.bytes[0]) | uint32_t(uint8_t(port.bytes[1])) << 8
                         | uint32_t(uint8_t(port.bytes[2])) << 16 | uint32_t(uint8_t(port.bytes[3])) << 24;
    QCOMPARE(sum, busyChecksum());
}

void TestAvrFirmware::pinChangeInterrupts()
{
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("pcint_atmega328p"));
    avr_t *avr = core.get();
    ResultPort port(avr);
    // Gives the firmware time to set up the interrupt and fall asleep before the first edge
    // arrives.
    runCycles(avr, 2000);
    QCOMPARE(int(avr->state), int(cpu_Sleeping));
    uint8_t mask = 0;
    avr_ioport_unit_t *portb = avr_ioport_get_named_pin(avr, 'B', 0, &mask);
    QVERIFY(avr_ioport_level(portb, mask)); // pull-up
    for (int i = 0; i < 6; ++i) {
        // The first pass drives low against the pull-up, so it already counts as a change. Levels
        // then alternate and the sixth pass ends high.
        avr_ioport_drive_input(portb, mask, true, i % 2 == 1);
        // Each change gets time to wake the core and finish its handler. Two edges in quick
        // succession could share one flag and be counted once.
        runCycles(avr, 500);
    }
    // six changes, each one interrupt; the ISR mirrors the count on PORTD
    QCOMPARE(port.bytes, QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    QCOMPARE(int(avr->data[0x2B]), 6);
    // releasing the drive returns the pin to its pull-up level: one more change
    avr_ioport_drive_input(portb, mask, false, false);
    runCycles(avr, 500);
    // The count stays at 6: the pin was last driven high, the same level as the pull-up, so
    // letting go makes no edge.
    QCOMPARE(int(avr->data[0x2B]), 6);
    avr_ioport_drive_input(portb, mask, true, false);
    runCycles(avr, 500);
    avr_ioport_drive_input(portb, mask, false, false);
    runCycles(avr, 500);
    // Driving low is the seventh change, and the release back up to the pull-up is the eighth.
    QCOMPARE(int(avr->data[0x2B]), 8);
}

void TestAvrFirmware::flashReads_data()
{
    QTest::addColumn<QString>("mcu");
    QTest::newRow("atmega328p") << QStringLiteral("atmega328p");
    QTest::newRow("atmega2560") << QStringLiteral("atmega2560");
}

void TestAvrFirmware::flashReads()
{
    QFETCH(QString, mcu);
    CorePtr core = loadFirmware(qPrintable(mcu), QStringLiteral("lpm_") + mcu,
                                mcu == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno"));
    ResultPort port(core.get());
    QVERIFY(runUntilDone(core.get(), port, 1000000));
    QCOMPARE(port.bytes.size(), 4);
    QCOMPARE(uint16_t(uint8_t(port.bytes[0]) | uint8_t(port.bytes[1]) << 8), lpmChecksum());
    // The last two bytes are the first and last table entries, which shows that the reads cover
    // the table from end to end.
    QCOMPARE(int(uint8_t(port.bytes[2])), 3);
    QCOMPARE(int(uint8_t(port.bytes[3])), 200);
}

void TestAvrFirmware::selfProgramming()
{
    // With the boot fuses applied (full model), the page write from the boot
    // section takes 4.1 ms and the page then reads back through LPM.
    CorePtr core = loadFirmware("atmega328p", QStringLiteral("spm_atmega328p"));
    avr_t *avr = core.get();
    avr_flash_apply_boot_fuses(avr, false);
    // Set after the fuses are applied, so the run begins at address 0 whichever start the fuses
    // select.
    avr->pc = 0;
    ResultPort port(avr);
    const uint64_t start = avr->cycle;
    QVERIFY(runUntilDone(avr, port, 2000000));
    QCOMPARE(port.bytes.size(), 4);
    uint16_t sum = 0;
    // The page holds the 64 words 0xA500, 0xA502 and so on up to 0xA57E, summed byte by byte. The
    // high bytes give 64 * 0xA5 = 10560 and the low bytes 4032, together 14592.
    for (int i = 0; i < 128; i += 2)
        sum = uint16_t(sum + ((0xA500u + i) & 0xFF) + ((0xA500u + i) >> 8));
    QCOMPARE(uint16_t(uint8_t(port.bytes[0]) | uint8_t(port.bytes[1]) << 8), sum);
    // The second word of the page, 0xA502, low byte first.
    QCOMPARE(int(uint8_t(port.bytes[2])), 0x02);
    QCOMPARE(int(uint8_t(port.bytes[3])), 0xA5);
    // erase and write, 4.1 ms each at 16 MHz
    QVERIFY(avr->cycle - start >= 2 * 65600);
    // Looks at the flash array directly, independent of what the firmware read back.
    QCOMPARE(int(avr->flash[0x3000]), 0x00);
    QCOMPARE(int(avr->flash[0x3001]), 0xA5);
}

void TestAvrFirmware::differential_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("mcu");
    for (const char *p : {"checksums", "sorting", "intmath", "floatmath", "printing"}) {
        for (const char *m : {"atmega328p", "atmega2560"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(p), QLatin1String(m))))
                << QString::fromLatin1(p) << QString::fromLatin1(m);
    }
}

void TestAvrFirmware::differential()
{
    // The host run natively; the AVR run through the helper program, its bytes
    // taken from the "serial" member of the step replies.
    QFETCH(QString, program);
    QFETCH(QString, mcu);
    QProcess host;
    host.start(firmwarePath(QStringLiteral("avr_diff_host_") + program), {});
    QVERIFY(host.waitForFinished(10000));
    const QByteArray expected = host.readAllStandardOutput();
    // With no host output the step loop would not run at all and two empty results would match.
    QVERIFY(!expected.isEmpty());

    QProcess helper;
    helper.start(QStringLiteral(KV_AVR_HELPER),
                 {QStringLiteral("--elf"), firmwarePath(QStringLiteral("diff_%1_%2.hex").arg(program, mcu)),
                  QStringLiteral("--board"),
                  mcu == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno")});
    QVERIFY(helper.waitForStarted());
    // Waits for a complete line, as output can arrive in pieces. If nothing comes for 20 seconds
    // or the helper ends, the empty object makes the caller's event check fail.
    auto nextLine = [&]() {
        while (!helper.canReadLine())
            if (!helper.waitForReadyRead(20000))
                return QJsonObject();
        return QJsonDocument::fromJson(helper.readLine()).object();
    };
    // The ready line comes before any reply and has to be consumed first, or each step would read
    // the answer of the one before.
    QCOMPARE(nextLine().value(QLatin1String("event")).toString(), QStringLiteral("ready"));
    QByteArray serial;
    // Stops as soon as enough bytes have come. The bound is 2000 steps of 160,000 cycles, 20
    // seconds of simulated time at 16 MHz.
    for (int i = 0; i < 2000 && serial.size() < expected.size(); ++i) {
        helper.write("{\"op\":\"step\",\"cycles\":160000}\n");
        const QJsonObject e = nextLine();
        QCOMPARE(e.value(QLatin1String("event")).toString(), QStringLiteral("step"));
        serial += QByteArray::fromBase64(e.value(QLatin1String("serial")).toString().toLatin1());
    }
    // The closed input tells the helper that no more requests follow, so it can exit by itself.
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(QString::fromLatin1(serial), QString::fromLatin1(expected));
}

void TestAvrFirmware::repeatedRoundsCounted_data()
{
    // firmware, mcu, cycle limits of the slices in turn, whether some rounds must be counted
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QList<int>>("slices");
    // False means that nothing is required of the counter, not that it must stay unchanged.
    QTest::addColumn<bool>("counted");
    const QList<int> helper{256};
    // Uneven limits, down to a single cycle, make slices end at many different points of a waiting
    // loop.
    const QList<int> ragged{1, 37, 256, 2, 19, 64, 255, 3};
    QTest::newRow("sram waits, helper slices") << "idle_wait_atmega328p"
                                               << "atmega328p" << helper << true;
    QTest::newRow("sram waits, ragged slices") << "idle_wait_atmega328p"
                                               << "atmega328p" << ragged << true;
    QTest::newRow("TWI register wait") << "twi_atmega328p"
                                       << "atmega328p" << ragged << false;
    QTest::newRow("millis-style copies") << "ticks_poll_atmega328p"
                                         << "atmega328p" << ragged << false;
    QTest::newRow("busy arithmetic, mega") << "busy_atmega2560"
                                           << "atmega2560" << helper << false;
    QTest::newRow("pin-change sleep") << "pcint_atmega328p"
                                      << "atmega328p" << ragged << false;
}

// After each slice both cores must agree in everything compared below, so a failure names the
// first slice where they part.
void TestAvrFirmware::repeatedRoundsCounted()
{
    // the same firmware with every instruction run, slice by slice
    QFETCH(QString, firmware);
    QFETCH(QString, mcu);
    QFETCH(QList<int>, slices);
    QFETCH(bool, counted);
    const QString board = mcu == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno");
    CorePtr quick = loadFirmware(qPrintable(mcu), firmware, board);
    CorePtr plain = loadFirmware(qPrintable(mcu), firmware, board);
    ResultPort quickPort(quick.get()), plainPort(plain.get());
    // writes of GPIOR2, equal bytes included
    int quickWrites = 0, plainWrites = 0;
    // Counts calls rather than values, so a skipped write shows even if it would have stored the
    // byte already there.
    auto count = [](avr_irq_t *, uint32_t, void *p) { ++*static_cast<int *>(p); };
    avr_irq_register_notify(avr_iomem_getirq(quick.get(), 0x4B, nullptr, 8), count, &quickWrites);
    avr_irq_register_notify(avr_iomem_getirq(plain.get(), 0x4B, nullptr, 8), count, &plainWrites);
    const uint64_t countedBefore = avr_loop_cycles;
    for (int n = 0; n < 40000 && !(quickPort.done && plainPort.done); ++n) {
        const int limit = slices[n % slices.size()];
        for (avr_t *core : {quick.get(), plain.get()}) {
            // The switch is global and applies to whichever core runs next, so it is set again
            // before each run.
            avr_loop_skip = core == quick.get();
            core->burst_limit = uint64_t(limit);
            avr_run(core);
        }
        // Back on, so the plain core's setting does not leak out of the loop.
        avr_loop_skip = true;
        const QByteArray at = "slice " + QByteArray::number(n);
        QVERIFY2(quick->cycle == plain->cycle && quick->pc == plain->pc && quick->state == plain->state, at);
        // ram_end is the last valid address, hence the + 1: 0x8FF means 0x900 bytes.
        QVERIFY2(std::memcmp(quick->data, plain->data, size_t(quick->ram_end) + 1) == 0, at);
        // The status flags are kept apart from data, so the comparison above does not cover them.
        QVERIFY2(std::memcmp(quick->sreg, plain->sreg, sizeof quick->sreg) == 0, at);
        QVERIFY2(quick->burst_budget == plain->burst_budget && quick->interrupt_state == plain->interrupt_state, at);
        QVERIFY2(quickWrites == plainWrites, at);
    }
    QCOMPARE(quickPort.bytes, plainPort.bytes);
    QCOMPARE(quickPort.done, plainPort.done);
    // These programs have to reach their end with 200 bytes sent. The others may still be running
    // when the slices are used up.
    if (firmware.startsWith(QLatin1String("idle_wait")))
        QVERIFY(quickPort.done && quickPort.bytes.size() == 200 && plainWrites > 0);
    // Proves that rounds really were skipped. Without it the test would also pass if both cores
    // ran each instruction.
    if (counted)
        QVERIFY(avr_loop_cycles > countedBefore);
}

// Creates a core application without a GUI for the tests that start processes.
QTEST_GUILESS_MAIN(TestAvrFirmware)
#include "tst_AvrFirmware.moc"
