// Every instruction class checked by a small hand-assembled program: result
// registers, the eight flags, memory, SP, the next pc and the cycle count.
#include "AvrTestSupport.h"

#include <QtTest>

using namespace avrtest;

namespace {

// Executes single AVR instructions on a simulated core and compares the machine state afterwards
// with a table of expectations. Both controllers share that table, which addRows adjusts for the
// larger one, and parseExpect turns its compact strings into an Expect. For each row, runCase
// steps through the setup code to the instruction under test, records the stack pointer and cycle
// counter, runs that one instruction and compares. The edge cases skip the table and load tiny
// programs as raw opcodes.
struct Expect
{
    QList<QPair<int, int>> regs; // register → value
    QList<QPair<int, int>> mem;  // data address → value
    // -1 means the flags aren't compared, while 0 is a real expectation that every flag is clear.
    int sreg = -1;
    // This is always compared, so a row without an sp item demands that the stack pointer stay
    // put.
    int spDelta = 0;
};

// Items are key=value pairs separated by spaces. Register numbers are decimal and memory addresses
// are hex without a prefix, so "r16=3 m3E=0x81" expects 3 in register 16 and 0x81 at data address
// 0x3E. An item with an unknown key is dropped silently, so a typo there weakens the row instead
// of failing it.
Expect parseExpect(const QString &text)
{
    Expect e;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList kv = item.split(QLatin1Char('='));
        const QString k = kv.value(0);
        // Base 0 lets the prefix decide, so 0x10, 16 and -1 are all accepted.
        const int v = kv.value(1).toInt(nullptr, 0);
        if (k == QLatin1String("sreg"))
            e.sreg = v;
        else if (k == QLatin1String("sp"))
            e.spDelta = v;
        else if (k.startsWith(QLatin1Char('r')))
            e.regs.append({k.mid(1).toInt(), v});
        else if (k.startsWith(QLatin1Char('m')))
            e.mem.append({k.mid(1).toInt(nullptr, 16), v});
    }
    return e;
}

} // namespace

class TestAvrInstructions : public QObject
{
    Q_OBJECT

private:
    void addRows(bool mega);
    void runCase(const char *mcu);

private slots:
    void atmega328p_data() { addRows(false); }
    void atmega328p() { runCase("atmega328p"); }
    void atmega2560_data() { addRows(true); }
    void atmega2560() { runCase("atmega2560"); }
    void edgeCases();
};

// A row's name is also the suffix of its firmware symbols, so renaming a row means renaming those
// labels too.
void TestAvrInstructions::addRows(bool mega)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<QString>("expect");
    // Size of a return address on the stack in bytes. It drives both cycles and stack movement:
    // rcall takes 3 cycles and moves SP by -2 with two bytes, but 4 cycles and -3 with three.
    const int rab = mega ? 3 : 2;
    auto row = [](const char *name, int cycles, const QString &expect) {
        QTest::newRow(name) << QString::fromLatin1(name) << cycles << expect;
    };
    // The sreg values are bit masks, from bit 0 up: C, Z, N, V, S, H, T, I. For example, 0x35 is
    // H, S, N and C.
    row("add", 1, "r16=0x10 sreg=0x20");
    row("add_carry", 1, "r16=0x00 sreg=0x1B");
    row("adc", 1, "r16=0x00 sreg=0x23");
    row("sub", 1, "r16=0x0F sreg=0x20");
    row("sub_neg", 1, "r16=0xFF sreg=0x35");
    // SBC can clear Z but never set it, so that a multi-byte subtraction ends with Z set only if
    // every byte was zero. This row has Z survive a zero result, and the next has a nonzero result
    // clear it.
    row("sbc_keepz", 1, "r16=0x00 sreg=0x02");
    row("sbc_clearz", 1, "r16=0x01 sreg=0x00");
    row("subi", 1, "r16=0x7F sreg=0x38");
    row("sbci", 1, "r16=0xFF sreg=0x35");
    row("cp", 1, "r16=3 sreg=0x35");
    row("cpc", 1, "sreg=0x02");
    row("cpi", 1, "sreg=0x02");
    row("and", 1, "r16=0x30 sreg=0x00");
    row("andi", 1, "r16=0x80 sreg=0x14");
    row("or", 1, "r16=0 sreg=0x02");
    row("ori", 1, "r16=0x81 sreg=0x14");
    row("eor", 1, "r16=0 sreg=0x02");
    row("com", 1, "r16=0xF0 sreg=0x15");
    row("neg", 1, "r16=0xFF sreg=0x35");
    // 0x80 is its own two's complement, so the value stays the same and V is set.
    row("neg_80", 1, "r16=0x80 sreg=0x0D");
    row("inc", 1, "r16=0x80 sreg=0x0C");
    row("dec", 1, "r16=0x7F sreg=0x18");
    row("dec_zero", 1, "r16=0 sreg=0x03");
    row("swap", 1, "r16=0xE1 sreg=0");
    row("asr", 1, "r16=0xC0 sreg=0x15");
    row("lsr", 1, "r16=0 sreg=0x1B");
    row("ror", 1, "r16=0x81 sreg=0x0C");
    row("mov", 1, "r16=0x5A");
    row("movw", 1, "r16=0x34 r17=0x12");
    row("ldi", 1, "r31=0xA5");
    // The product lies in r1:r0, here 0x9C40, and C copies its bit 15.
    row("mul", 2, "r0=0x40 r1=0x9C sreg=0x01");
    row("muls", 2, "r0=0xFA r1=0xFF sreg=0x01");
    row("mulsu", 2, "r0=0x01 r1=0xFF sreg=0x01");
    // The fractional forms shift the product left by one, and C holds bit 15 from before the
    // shift. In the fmulsu row, 0xE000 becomes 0xC000 with C set.
    row("fmul", 2, "r0=0x00 r1=0x80 sreg=0x00");
    row("fmuls", 2, "r0=0x00 r1=0x80 sreg=0x00");
    row("fmulsu", 2, "r0=0x00 r1=0xC0 sreg=0x01");
    row("adiw", 2, "r24=0 r25=0 sreg=0x03");
    row("adiw_v", 2, "r24=0 r25=0x80 sreg=0x0C");
    row("sbiw", 2, "r26=0xFF r27=0xFF sreg=0x15");
    row("sec", 1, "sreg=0x01");
    row("clh", 1, "sreg=0x5F");
    row("sei", 1, "sreg=0x80");
    row("bst", 1, "sreg=0x40");
    row("bld", 1, "r16=0x80 sreg=0x40");
    // An empty expectation still checks the cycles, the next pc, the running state and an unmoved
    // stack pointer.
    row("rjmp", 2, "");
    row("ijmp", 2, "");
    row("breq_taken", 2, "");
    row("breq_not", 1, "");
    row("brcs_back", 2, "");
    // A skip costs one extra cycle per word skipped: 1 when nothing is skipped, 2 over a one-word
    // instruction and 3 over a two-word one.
    row("cpse_skip1", 2, "");
    row("cpse_skip2", 3, "");
    row("cpse_noskip", 1, "");
    row("sbrs_jmp", 3, "");
    row("sbrc_noskip", 1, "");
    row("sbi", 2, "m3E=0x81");
    row("cbi", 2, "m3E=0xFE");
    row("sbis_skip", 2, "");
    row("sbic_noskip", 1, "");
    row("out", 1, "m3E=0x3C");
    row("in", 1, "r17=0x77");
    row("in_sreg", 1, "r17=0x35 sreg=0x35");
    row("sts", 2, "m300=0x5A");
    row("lds", 2, "r17=0xA7");
    row("st_x", 2, "m300=0x11 r26=0x00 r27=0x03");
    // Post-increment stores at 0x300 and leaves X at 0x301. Pre-decrement, in the next row, moves
    // Y to 0x2FF first and stores there.
    row("st_xinc", 2, "m300=0x22 r26=0x01 r27=0x03");
    row("st_decy", 2, "m2FF=0x33 r28=0xFF r29=0x02");
    row("ld_zinc", 2, "r17=0x44 r30=0x01 r31=0x03");
    row("ld_decx", 2, "r17=0x55 r26=0xFF r27=0x02");
    row("ldd_y", 2, "r17=0x66 r28=0x00");
    row("std_z", 2, "m33F=0x77");
    row("ld_reg", 2, "r17=0x99");
    row("push", 2, "sp=-1");
    row("pop", 2, "r17=0x3C sp=1");
    row("rcall", 1 + rab, QStringLiteral("sp=-%1").arg(rab));
    row("icall", 1 + rab, QStringLiteral("sp=-%1").arg(rab));
    row("call", 2 + rab, QStringLiteral("sp=-%1").arg(rab));
    row("ret", 2 + rab, QStringLiteral("sp=%1").arg(rab));
    row("reti", 2 + rab, QStringLiteral("sp=%1 sreg=0x80").arg(rab));
    row("lpm_z", 3, "r16=0xDE");
    row("lpm_zinc", 3, "r16=0xAD");
    row("lpm_r0", 3, "r0=0xBE");
    row("nop", 1, "");
    row("wdr", 1, "");
    row("break", 1, "");
    row("spm_idle", 1, "");
    row("invalid", 1, "");
    if (!mega)
        row("sleep_noop", 1, ""); // the ATmega2560 has the simple sleep model
    if (mega) {
        row("eijmp", 2, "");
        row("eicall", 4, "sp=-3");
        // The post-increment carries out of Z into RAMPZ at data address 0x5B, so Z ends at 0 and
        // RAMPZ at 1.
        row("elpm_wrap", 3, "r30=0 r31=0 m5B=1");
        row("elpm_r0", 3, "r0=0xDE");
    }
}

void TestAvrInstructions::runCase(const char *mcu)
{
    QFETCH(QString, name);
    QFETCH(int, cycles);
    QFETCH(QString, expect);
    const QString image = QStringLiteral("insn_") + QLatin1String(mcu);
    CorePtr core = loadFirmware(
        mcu, image, QLatin1String(mcu) == QLatin1String("atmega2560") ? QStringLiteral("mega") : QStringLiteral("uno"));
    const auto syms = symbols(image);
    QVERIFY2(syms.contains(QStringLiteral("c_") + name), qPrintable(name));
    avr_t *avr = core.get();
    // Execution starts at the row's c_ label, whose code prepares the operands, and the
    // instruction under test sits at t_.
    avr->pc = syms.value(QStringLiteral("c_") + name);
    const uint32_t test = syms.value(QStringLiteral("t_") + name);
    // Rows that jump or skip have a j_ label for their destination; the others are expected to
    // arrive at e_.
    const uint32_t next = syms.contains(QStringLiteral("j_") + name) ? syms.value(QStringLiteral("j_") + name)
                                                                     : syms.value(QStringLiteral("e_") + name);
    // Bounds the setup to 100 steps, so code that never reaches t_ fails the pc comparison below
    // instead of hanging.
    int guard = 0;
    while (avr->pc != test && guard++ < 100) {
        avr->burst_limit = 1;
        avr_run(avr);
    }
    QCOMPARE(avr->pc, test);
    // Sampled after the setup, so its own pushes and cycles don't count towards the result.
    const uint16_t sp = _avr_sp_get(avr);
    const uint64_t before = avr->cycle;
    avr->burst_limit = 1;
    avr_run(avr);
    QCOMPARE(int(avr->cycle - before), cycles);
    QCOMPARE(avr->pc, next);
    QCOMPARE(int(avr->state), int(cpu_Running));
    const Expect e = parseExpect(expect);
    for (const auto &[r, v] : e.regs)
        QCOMPARE(int(avr->data[r]), v);
    for (const auto &[a, v] : e.mem)
        QCOMPARE(int(avr->data[a]), v);
    if (e.sreg >= 0)
        QCOMPARE(int(avr_sreg_byte(avr)), e.sreg);
    QCOMPARE(int(_avr_sp_get(avr)) - int(sp), e.spDelta);
}

void TestAvrInstructions::edgeCases()
{
    // Return address bytes lie most significant first; RJMP wraps around flash;
    // a fetch at flash_end crashes the core.
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    const uint8_t prog[] = {0x00, 0xD0 /* rcall .+0 */, 0xFF, 0xCF /* rjmp .-2 */};
    // The call targets the instruction right after it, at 0x102, which is also its return address.
    // The stack holds word addresses, so 0x102 is saved as 0x0081.
    avr_loadcode(avr, prog, sizeof prog, 0x100);
    avr->pc = 0x100;
    avr->burst_limit = 1;
    avr_run(avr);
    QCOMPARE(avr->pc, 0x102u);
    QCOMPARE(int(avr->data[0x8FE]), 0x00); // word 0x0081, most significant byte first
    QCOMPARE(int(avr->data[0x8FF]), 0x81);
    QCOMPARE(int(_avr_sp_get(avr)), 0x8FD);

    const uint8_t back[] = {0xFE, 0xCF}; // rjmp .-4 at address 0 → top of flash
    avr_loadcode(avr, back, sizeof back, 0);
    // The target is 0 + 2 - 4 = -2, which wraps to 0x7FFE, the last word of the 32 KiB flash.
    avr->pc = 0;
    avr_run(avr);
    QCOMPARE(avr->pc, 0x7FFEu);

    avr->pc = 0x7FFE; // flash is erased here: 0xFFFF runs as SBRS r31,7
    // With bit 7 of r31 clear, the SBRS doesn't skip, so pc advances by just one word to 0x8000.
    avr->data[31] = 0;
    avr_run(avr);
    // Reaching the end of flash leaves the core running; the crash comes only with the next step,
    // which tries to fetch from there.
    QCOMPARE(avr->pc, 0x8000u);
    QCOMPARE(int(avr->state), int(cpu_Running));
    avr_run(avr);
    QCOMPARE(int(avr->state), int(cpu_Crashed));
}

QTEST_APPLESS_MAIN(TestAvrInstructions)
#include "tst_AvrInstructions.moc"
