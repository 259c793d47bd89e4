// The two chip templates: ATmega328P and ATmega2560.
#include "sim/avr_chips.h"

namespace studio::arduino {

namespace {

// Ties a vector number to its enable and flag bits. Fields not passed here, such as mask and
// shift, keep the avr_vector_t defaults, and the chip constructors adjust them afterwards where a
// port needs it. Numbers count reset as 0, so INT0 is 1 and the ATmega328P's Timer 0 overflow is
// 16.
avr_vector_t vec(uint8_t n, avr_bitfield_t enable, avr_bitfield_t raised, uint8_t flags = 0)
{
    avr_vector_t v;
    v.vector = n;
    v.enable = enable;
    v.raised = raised;
    v.flags = flags;
    return v;
}

// Relies on the AVR layout of PINx, DDRx and PORTx at consecutive addresses: port B at 0x23 gets
// DDRB 0x24 and PORTB 0x25. Pass the PIN address here, whereas the pin bitfields elsewhere in the
// file use the PORT address. Without a pcint argument the port keeps a default vector and a mask
// address of 0.
void port(avr_ioport_unit_t &p, char name, uint16_t pin, avr_vector_t pcint = avr_vector_t(), uint16_t pcmsk = 0)
{
    p.name = name;
    p.pin_addr = pin;
    p.ddr_addr = uint16_t(pin + 1);
    p.port_addr = uint16_t(pin + 2);
    p.pullup_disable = AVR_IO_REGBIT(0x55, 4);
    p.pcint = pcint;
    p.pcint_mask_addr = pcmsk;
}

// ---------------------------------------------------------------- ATmega328P

constexpr uint16_t SMCR = 0x53, PRR = 0x64, GTCCR = 0x43, EICRA = 0x69, ASSR = 0xB6;

// Keeps the sleep enable and the three mode bits; the upper four bits do not exist on the chip and
// must read back as zero, so 0xFF is stored as 0x0F. The handler does the store itself.
void mx8SleepWrite(avr_t *avr, uint16_t addr, uint8_t v, void *)
{
    avr_core_watch_write(avr, addr, v & 0x0F);
}

// Bit 4 of PRR is reserved and is stored as 0. The register is written before the request goes
// out, so a unit that reads its power bit while handling it sees the new value.
void mx8PrrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    avr_core_watch_write(avr, addr, v & 0xEF);
    // power-reduction gates of the peripherals ask for it through this request
    avr_ioctl(avr, AVR_IOCTL_DEF('p', 'r', 'r', 'g'), nullptr);
}

// Bit 7 (TSM) holds the prescalers in reset, bit 0 resets the one shared by the synchronous timers
// and bit 1 that of Timer 2. The reset requests go out before the store, and the hold request
// after it, because that one makes the timers read GTCCR back.
void mx8GtccrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *)
{
    uint8_t old = avr->data[addr];
    bool asyncTimer2 = (avr->data[ASSR] & 0x20) != 0;
    uint8_t keep = 0;
    // With the hold already on, a reset bit that was set earlier has done its work, so only a 0 to
    // 1 change asks for another reset. Going from 0x81 to 0x83 therefore resets Timer 2's
    // prescaler and leaves the synchronous one alone.
    if (old & 0x80) {
        if ((v & 1) && !(old & 1))
            avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 'p', 's'), nullptr);
        if ((v & 2) && !(old & 2))
            avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 'p', 'a'), nullptr);
    } else {
        if (v & 1)
            avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 'p', 's'), nullptr);
        if (v & 2)
            avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 'p', 'a'), nullptr);
        // With Timer 2 on its asynchronous clock the reset bit does not clear at once. Including
        // the old value means that a later write of 0 does not clear it either.
        if (asyncTimer2 && ((old | v) & 2))
            keep = 2;
    }
    // Without TSM the reset bits clear themselves: writing 0x03 with Timer 2 synchronous requests
    // both resets and stores 0. With TSM they stay, so 0x83 is stored as 0x83.
    uint8_t stored = (v & 0x80) ? uint8_t(v & 0x83) : keep;
    avr_core_watch_write(avr, addr, stored);
    // timers read the hold from GTCCR through this request
    avr_ioctl(avr, AVR_IOCTL_DEF('t', 'm', 's', 'y'), nullptr);
}

// Decides whether an interrupt may end the current sleep, by vector number and by the SM2..0 value
// in sleep_mode. Idle (0) lets everything through; deeper modes accept only sources that work
// without the stopped clocks. The numbers are those the ATmega328P constructor gives its units, so
// changing a vector there means changing it here.
bool mx8SleepCanWake(avr_t *avr, avr_vector_t *v)
{
    uint8_t mode = avr->sleep_mode;
    if (mode == 0)
        return true;
    uint8_t n = v->vector;
    // The watchdog (6) and the three pin-change vectors (3 to 5) need no I/O clock and wake from
    // all modes.
    if (n == 6 || (n >= 3 && n <= 5))
        return true;
    if (n == 1 || n == 2) {
        // INT0 and INT1 wake from the deeper modes only when set to low level, which is sense 00.
        // For INT1 (n = 2) the shift is 2, so EICRA = 0x08 gives sense 2, a falling edge, and no
        // wake.
        uint8_t sense = (avr->data[EICRA] >> ((n - 1) * 2)) & 3;
        return sense == 0;
    }
    if (n == 24) {
        // TWI wakes only on an address match. The mask drops the prescaler bits of TWSR, leaving
        // the status codes for own address, general call and the arbitration-lost variants, as
        // receiver or transmitter.
        uint8_t st = avr->data[0xB9] & 0xF8;
        return st == 0x60 || st == 0x68 || st == 0x70 || st == 0x78 || st == 0xA8 || st == 0xB0;
    }
    bool timer2 = n >= 7 && n <= 9;
    bool as2 = (avr->data[ASSR] & 0x20) != 0;
    // ADC noise reduction also keeps the ADC (21), EEPROM ready (22) and SPM ready (25) as wake
    // sources. Timer 2 counts here only when AS2 selects its own clock and global interrupts are
    // on.
    if (mode == 1) {
        if (n == 21 || n == 22 || n == 25)
            return true;
        return timer2 && as2 && avr->sreg[S_I];
    }
    // Power-save (3) and extended standby (7) leave Timer 2 as the one extra source, with no test
    // of AS2. The remaining modes, such as power-down (2), fall through to false.
    if (mode == 3 || mode == 7)
        return timer2 && avr->sreg[S_I];
    return false;
}

// Tells the units that sleep starts or ends, and in which mode, so that they can stop or resume
// their clocks. The array is a local, so a handler must read it during the call and not keep the
// pointer.
void mx8SleepGate(avr_t *avr, int sleeping)
{
    int32_t arg[2] = {sleeping, avr->sleep_mode};
    avr_ioctl(avr, AVR_IOCTL_DEF('s', 'l', 'p', 'g'), arg);
}

// ---------------------------------------------------------------- timers

struct TimerLayout
{
    // The tables below fill this struct by position, so reordering or inserting a field shifts all
    // the values after it, often without a compile error. An address of 0 in icr or ocr, or a
    // vecCapt of 0, means that the timer lacks that register, channel or capture unit.
    char name;
    uint16_t tccra, tccrb, tcnt, icr, ocr[3];
    bool sixteen;
    bool temp;
    bool async;
    uint16_t timsk, tifr;
    uint8_t vecA, vecB, vecC, vecOvf, vecCapt;
    avr_bitfield_t pins[3];
    avr_bitfield_t power;
};

// Describes one waveform mode. With a fixed top, size is the counter width in bits, so 8 stands
// for a top of 0xFF and 10 for 0x3FF; where a compare or capture register gives the top, size
// stays 0.
avr_timer_mode_t mode(uint8_t kind, uint8_t top = avr_timer_top_fixed, uint8_t size = 0)
{
    avr_timer_mode_t m;
    m.kind = kind;
    m.top = top;
    m.size = size;
    return m;
}

// Register addresses and the WGM and CS bits.
void timerRegisters(avr_timer_unit_t &t, const TimerLayout &l)
{
    t.name = l.name;
    t.power_bit = l.power;
    t.tcnt_addr = l.tcnt;
    // High bytes sit one address above the low ones, as with TCNT1 at 0x84 and 0x85. An 8-bit
    // timer gets 0 here, since the next address belongs to a different register: 0x46 + 1 is
    // OCR0A.
    t.tcnth_addr = l.sixteen ? uint16_t(l.tcnt + 1) : 0;
    t.icr_addr = l.icr;
    t.icrh_addr = l.icr ? uint16_t(l.icr + 1) : 0;
    t.has_temp = l.temp;
    // The WGM bits are split over two registers: bits 0 and 1 of TCCRnA, then bit 3 of TCCRnB and,
    // on 16-bit timers, bit 4. The array order makes the combined value an index into mode_table.
    // WGM 15 on Timer 1, for example, is 0x03 in TCCR1A plus 0x18 in TCCR1B.
    t.wgm[0] = AVR_IO_REGBIT(l.tccra, 0);
    t.wgm[1] = AVR_IO_REGBIT(l.tccra, 1);
    t.wgm[2] = AVR_IO_REGBIT(l.tccrb, 3);
    if (l.sixteen)
        t.wgm[3] = AVR_IO_REGBIT(l.tccrb, 4);
    // timerPins later takes the TCCRnB address from cs[0], so these bits must be set before it is
    // called.
    for (int i = 0; i < 3; ++i)
        t.cs[i] = AVR_IO_REGBIT(l.tccrb, uint8_t(i));
}

// The waveform modes by WGM value, of an 8-bit or a 16-bit timer.
void timerModes(avr_timer_unit_t &t, bool sixteen)
{
    using M = avr_timer_mode_t;
    if (!sixteen) {
        // The position in the table is the WGM value. The empty entries at 4 and 6 are the
        // reserved settings; modes 5 and 7 are the PWM modes of 1 and 3 with OCRnA as top.
        const M table[8] = {mode(avr_timer_wgm_normal, 0, 8),
                            mode(avr_timer_wgm_phase_pwm, 0, 8),
                            mode(avr_timer_wgm_ctc, avr_timer_top_ocra),
                            mode(avr_timer_wgm_fast_pwm, 0, 8),
                            M(),
                            mode(avr_timer_wgm_phase_pwm, avr_timer_top_ocra),
                            M(),
                            mode(avr_timer_wgm_fast_pwm, avr_timer_top_ocra)};
        for (int i = 0; i < 8; ++i)
            t.mode_table[i] = table[i];
    } else {
        // Same indexing with four WGM bits; 13 is reserved. Modes 1 to 3 and 5 to 7 are the 8, 9
        // and 10-bit PWM modes with fixed top, and the later ones take their top from ICRn or
        // OCRnA.
        const M table[16] = {mode(avr_timer_wgm_normal, 0, 16),
                             mode(avr_timer_wgm_phase_pwm, 0, 8),
                             mode(avr_timer_wgm_phase_pwm, 0, 9),
                             mode(avr_timer_wgm_phase_pwm, 0, 10),
                             mode(avr_timer_wgm_ctc, avr_timer_top_ocra),
                             mode(avr_timer_wgm_fast_pwm, 0, 8),
                             mode(avr_timer_wgm_fast_pwm, 0, 9),
                             mode(avr_timer_wgm_fast_pwm, 0, 10),
                             mode(avr_timer_wgm_phase_fc_pwm, avr_timer_top_icr),
                             mode(avr_timer_wgm_phase_fc_pwm, avr_timer_top_ocra),
                             mode(avr_timer_wgm_phase_pwm, avr_timer_top_icr),
                             mode(avr_timer_wgm_phase_pwm, avr_timer_top_ocra),
                             mode(avr_timer_wgm_ctc, avr_timer_top_icr),
                             M(),
                             mode(avr_timer_wgm_fast_pwm, avr_timer_top_icr),
                             mode(avr_timer_wgm_fast_pwm, avr_timer_top_ocra)};
        for (int i = 0; i < 16; ++i)
            t.mode_table[i] = table[i];
    }
}

// The prescaler shift by CS value (128: clocked from the Tn pin), and AS2 of
// the asynchronous timer.
void timerClockSelects(avr_timer_unit_t &t, bool async)
{
    // The entries are powers of two: CS 3 gives shift 6, a division by 64, on a synchronous timer,
    // but shift 5, a division by 32, on Timer 2. CS 0 (stopped) and CS 1 (no division) both have
    // shift 0, so the shift alone cannot tell them apart.
    static const uint8_t divSync[8] = {0, 0, 3, 6, 8, 10, 128, 128};
    static const uint8_t divAsync[8] = {0, 0, 3, 5, 6, 7, 8, 10};
    for (int i = 0; i < 8; ++i)
        t.cs_div[i] = async ? divAsync[i] : divSync[i];
    // Besides naming the AS2 bit of ASSR, this marks the timer as asynchronous: timerPins tests
    // as2_bit.reg to decide on the crystal clock.
    if (async)
        t.as2_bit = AVR_IO_REGBIT(0xB6, 5);
}

// The compare channels, their output pins, and the vectors of the timer.
void timerVectors(avr_timer_unit_t &t, const TimerLayout &l)
{
    t.timsk_addr = l.timsk;
    t.tifr_addr = l.tifr;
    const uint8_t vecs[3] = {l.vecA, l.vecB, l.vecC};
    for (int i = 0; i < 3; ++i) {
        avr_timer_channel_t &c = t.channel[i];
        // A missing channel keeps its defaults. Its entry in vecs is 0 as well, which would
        // otherwise register the reset vector as a compare interrupt.
        if (!l.ocr[i])
            continue;
        c.ocr_addr = l.ocr[i];
        c.ocrh_addr = l.sixteen ? uint16_t(l.ocr[i] + 1) : 0;
        // The COM pairs go down from the top of TCCRnA: channel A at bits 7:6, B at 5:4, C at 3:2.
        // The shift 6 - 2 * i gives 6, 4 and 2.
        c.com = AVR_IO_REGBITS(l.tccra, uint8_t(6 - 2 * i), 3);
        c.com_pin = l.pins[i];
        // Enable and flag share a bit position in TIMSKn and TIFRn: overflow is bit 0, compare A
        // to C are bits 1 to 3 and capture is bit 5.
        c.vector = vec(vecs[i], AVR_IO_REGBIT(l.timsk, uint8_t(i + 1)), AVR_IO_REGBIT(l.tifr, uint8_t(i + 1)));
    }
    t.overflow = vec(l.vecOvf, AVR_IO_REGBIT(l.timsk, 0), AVR_IO_REGBIT(l.tifr, 0));
    if (l.vecCapt)
        t.capture = vec(l.vecCapt, AVR_IO_REGBIT(l.timsk, 5), AVR_IO_REGBIT(l.tifr, 5));
}

// Fills a unit from its layout and touches no simulator state. timerPins must come after it,
// because it reads cs[0] and as2_bit.
void timerUnit(avr_timer_unit_t &t, const TimerLayout &l)
{
    timerRegisters(t, l);
    timerModes(t, l.sixteen);
    timerClockSelects(t, l.async);
    timerVectors(t, l);
}

// Derives the register block from the UCSRnA address: B and C follow at +1 and +2, the baud rate
// pair at +4 and +5. The three vectors must be consecutive in the order receive, data register
// empty, transmit complete; 18 on the ATmega328P gives 18, 19 and 20.
void uartUnit(avr_uart_unit_t &u, char name, uint16_t ucsra, uint16_t udr, uint8_t rxVector, avr_bitfield_t power)
{
    const uint16_t ucsrb = uint16_t(ucsra + 1), ucsrc = uint16_t(ucsra + 2);
    u.name = name;
    u.power_bit = power;
    u.udr_addr = udr;
    u.ucsra_addr = ucsra;
    u.ucsrb_addr = ucsrb;
    u.ucsrc_addr = ucsrc;
    u.rxen = AVR_IO_REGBIT(ucsrb, 4);
    u.txen = AVR_IO_REGBIT(ucsrb, 3);
    u.u2x = AVR_IO_REGBIT(ucsra, 1);
    u.usbs = AVR_IO_REGBIT(ucsrc, 3);
    // The character size is split: the two low bits are in UCSRnC at bits 2:1, the third is in
    // UCSRnB.
    u.ucsz = AVR_IO_REGBITS(ucsrc, 1, 3);
    u.ucsz2 = AVR_IO_REGBIT(ucsrb, 2);
    u.fe = AVR_IO_REGBIT(ucsra, 4);
    u.dor = AVR_IO_REGBIT(ucsra, 3);
    u.upe = AVR_IO_REGBIT(ucsra, 2);
    u.rxb8 = AVR_IO_REGBIT(ucsrb, 1);
    u.ubrrl = uint16_t(ucsra + 4);
    u.ubrrh = uint16_t(ucsra + 5);
    // On the AVR, RXC and UDRE follow the state of the data register and stay set until UDR is
    // read or written, so entering their interrupt must not clear them. TXC is cleared on entry
    // and carries no sticky flag.
    u.rxc = vec(rxVector, AVR_IO_REGBIT(ucsrb, 7), AVR_IO_REGBIT(ucsra, 7), AVR_VECTOR_STICKY);
    u.udrc = vec(uint8_t(rxVector + 1), AVR_IO_REGBIT(ucsrb, 5), AVR_IO_REGBIT(ucsra, 5), AVR_VECTOR_STICKY);
    u.txc = vec(uint8_t(rxVector + 2), AVR_IO_REGBIT(ucsrb, 6), AVR_IO_REGBIT(ucsra, 6));
}

// USART 0 of the ATmega328P at bit level: the same registers and vectors
void usartUnit(avr_usart_unit_t &u, char name, uint16_t ucsra, uint16_t udr, uint8_t rxVector, avr_bitfield_t power)
{
    // The two unit types are distinct, so a temporary is filled by uartUnit and copied field by
    // field, with udrc going to udre. A field added to uartUnit must be copied here too, or it
    // keeps its default on the ATmega328P.
    avr_uart_unit_t layout;
    uartUnit(layout, name, ucsra, udr, rxVector, power);
    u.name = layout.name;
    u.power_bit = layout.power_bit;
    u.udr_addr = layout.udr_addr;
    u.ucsra_addr = layout.ucsra_addr;
    u.ucsrb_addr = layout.ucsrb_addr;
    u.ucsrc_addr = layout.ucsrc_addr;
    u.rxen = layout.rxen;
    u.txen = layout.txen;
    u.u2x = layout.u2x;
    u.usbs = layout.usbs;
    u.ucsz = layout.ucsz;
    u.ucsz2 = layout.ucsz2;
    u.fe = layout.fe;
    u.dor = layout.dor;
    u.upe = layout.upe;
    u.rxb8 = layout.rxb8;
    u.ubrrl = layout.ubrrl;
    u.ubrrh = layout.ubrrh;
    u.rxc = layout.rxc;
    u.udre = layout.udrc;
    u.txc = layout.txc;
}

// Takes the PORT register address, which is the PIN address given to port() plus 2. So 0x25 is
// port B, 0x2B port D, and on the ATmega2560 0x2E is E, 0x34 G, 0x102 H and 0x10B L.
avr_bitfield_t pinOf(uint16_t port, uint8_t bit)
{
    return AVR_IO_REGBIT(port, bit);
}

// Tn clock pin and the ICPn capture pin (ICES and ICNC in TCCRnB)
void timerPins(avr_timer_unit_t &t, avr_bitfield_t tPin, avr_bitfield_t icpPin = {})
{
    t.t_pin = tPin;
    // Only an asynchronous timer has as2_bit set; it then runs from a 32.768 kHz watch crystal.
    // This is why Timer 2 goes through timerPins even though it has no Tn pin.
    if (t.as2_bit.reg)
        t.ext_clock_hz = 32768;
    if (!icpPin.reg)
        return;
    // The layout is gone by now, so the TCCRnB address is taken back from the clock select bits.
    const uint16_t tccrb = t.cs[0].reg;
    t.icp_pin = icpPin;
    t.ices_bit = AVR_IO_REGBIT(tccrb, 6);
    t.icnc_bit = AVR_IO_REGBIT(tccrb, 7);
}

void timers328(Atmega328p &m)
{
    // Read in TimerLayout order: control A and B, counter, no ICR, OCR0A and OCR0B with no channel
    // C, three flags, TIMSK0 and TIFR0, then vectors A, B, C, overflow and capture. The outputs
    // are PD6 and PD5, and the power bit is PRR bit 5.
    timerUnit(m.timer[0], {'0',
                           0x44,
                           0x45,
                           0x46,
                           0,
                           {0x47, 0x48, 0},
                           false,
                           false,
                           false,
                           0x6E,
                           0x35,
                           14,
                           15,
                           0,
                           16,
                           0,
                           {pinOf(0x2B, 6), pinOf(0x2B, 5), {}},
                           AVR_IO_REGBIT(PRR, 5)});
    // The 16-bit timer: it has ICR1 at 0x86 and capture vector 10, with outputs on PB1 and PB2.
    timerUnit(m.timer[1], {'1',
                           0x80,
                           0x81,
                           0x84,
                           0x86,
                           {0x88, 0x8A, 0},
                           true,
                           true,
                           false,
                           0x6F,
                           0x36,
                           11,
                           12,
                           0,
                           13,
                           10,
                           {pinOf(0x25, 1), pinOf(0x25, 2), {}},
                           AVR_IO_REGBIT(PRR, 3)});
    // The asynchronous timer, with outputs on PB3 and PD3. Its async flag selects the other
    // prescaler table and the AS2 bit.
    timerUnit(m.timer[2], {'2',
                           0xB0,
                           0xB1,
                           0xB2,
                           0,
                           {0xB3, 0xB4, 0},
                           false,
                           false,
                           true,
                           0x70,
                           0x37,
                           7,
                           8,
                           0,
                           9,
                           0,
                           {pinOf(0x25, 3), pinOf(0x2B, 3), {}},
                           AVR_IO_REGBIT(PRR, 6)});
    // T0 is PD4 and T1 is PD5, the latter also being compare output B of Timer 0; ICP1 is PB0.
    // Timer 2's crystal input is PB6.
    timerPins(m.timer[0], pinOf(0x2B, 4));
    timerPins(m.timer[1], pinOf(0x2B, 5), pinOf(0x25, 0));
    timerPins(m.timer[2], {});
    m.timer[2].tosc_pin = pinOf(0x25, 6);
}

void timers2560(Atmega2560 &m)
{
    timerUnit(m.timer[0], {'0',
                           0x44,
                           0x45,
                           0x46,
                           0,
                           {0x47, 0x48, 0},
                           false,
                           false,
                           false,
                           0x6E,
                           0x35,
                           21,
                           22,
                           0,
                           23,
                           0,
                           {pinOf(0x25, 7), pinOf(0x34, 5), {}},
                           AVR_IO_REGBIT(0x64, 5)});
    // The 16-bit timers of this chip have a third compare channel. Output C here is PB7, which is
    // also output A of Timer 0, so two units can drive the same pin.
    timerUnit(m.timer[1], {'1',
                           0x80,
                           0x81,
                           0x84,
                           0x86,
                           {0x88, 0x8A, 0x8C},
                           true,
                           false,
                           false,
                           0x6F,
                           0x36,
                           17,
                           18,
                           19,
                           20,
                           16,
                           {pinOf(0x25, 5), pinOf(0x25, 6), pinOf(0x25, 7)},
                           AVR_IO_REGBIT(0x64, 3)});
    timerUnit(m.timer[2], {'2',
                           0xB0,
                           0xB1,
                           0xB2,
                           0,
                           {0xB3, 0xB4, 0},
                           false,
                           false,
                           true,
                           0x70,
                           0x37,
                           13,
                           14,
                           0,
                           15,
                           0,
                           {pinOf(0x25, 4), pinOf(0x102, 6), {}},
                           AVR_IO_REGBIT(0x64, 6)});
    // Timers 3, 4 and 5 have their power bits in the second power-reduction register at 0x65, not
    // at 0x64 like timers 0 to 2.
    timerUnit(m.timer[3], {'3',
                           0x90,
                           0x91,
                           0x94,
                           0x96,
                           {0x98, 0x9A, 0x9C},
                           true,
                           false,
                           false,
                           0x71,
                           0x38,
                           32,
                           33,
                           34,
                           35,
                           31,
                           {pinOf(0x2E, 3), pinOf(0x2E, 4), pinOf(0x2E, 5)},
                           AVR_IO_REGBIT(0x65, 3)});
    timerUnit(m.timer[4], {'4',
                           0xA0,
                           0xA1,
                           0xA4,
                           0xA6,
                           {0xA8, 0xAA, 0xAC},
                           true,
                           false,
                           false,
                           0x72,
                           0x39,
                           42,
                           43,
                           44,
                           45,
                           41,
                           {pinOf(0x102, 3), pinOf(0x102, 4), pinOf(0x102, 5)},
                           AVR_IO_REGBIT(0x65, 4)});
    timerUnit(m.timer[5], {'5',
                           0x120,
                           0x121,
                           0x124,
                           0x126,
                           {0x128, 0x12A, 0x12C},
                           true,
                           false,
                           false,
                           0x73,
                           0x3A,
                           47,
                           48,
                           49,
                           50,
                           46,
                           {pinOf(0x10B, 3), pinOf(0x10B, 4), pinOf(0x10B, 5)},
                           AVR_IO_REGBIT(0x65, 5)});
    // T0 and T1 are PD7 and PD6, T3 is PE6, T4 PH7 and T5 PL2. The capture pins are PD4, PE7, PL0
    // and PL1, so Timer 4 takes its clock from port H but its capture from port L.
    timerPins(m.timer[0], pinOf(0x2B, 7));
    timerPins(m.timer[1], pinOf(0x2B, 6), pinOf(0x2B, 4));
    timerPins(m.timer[2], {});
    timerPins(m.timer[3], pinOf(0x2E, 6), pinOf(0x2E, 7));
    timerPins(m.timer[4], pinOf(0x102, 7), pinOf(0x10B, 0));
    timerPins(m.timer[5], pinOf(0x10B, 2), pinOf(0x10B, 1));
}

// Runs as chip_init and attaches the units that the constructor described. The cast is valid
// because only the Atmega328p constructor installs this function.
void mx8Init(avr_t *avr)
{
    auto *m = static_cast<Atmega328p *>(avr);
    avr_eeprom_init(avr, &m->eeprom);
    avr_flash_init(avr, &m->selfprog);
    avr_extint_init(avr, &m->extint);
    avr_ioport_init(avr, &m->portb);
    avr_ioport_init(avr, &m->portc);
    avr_ioport_init(avr, &m->portd);
    avr_usart_init(avr, &m->uart0);
    for (auto &t : m->timer)
        avr_timer_init(avr, &t);
    avr_twi_init(avr, &m->twi);
    avr_spi_init(avr, &m->spi);
    avr_watchdog_init(avr, &m->watchdog);
    avr_adc_init(avr, &m->adc);
    avr_acomp_init(avr, &m->acomp);
    // Indexed by the ADTS value in ADCSRB: 1 is the comparator, 2 INT0, 3 and 4 Timer 0 compare A
    // and overflow, 5 to 7 Timer 1 compare B, overflow and capture. Slot 0 is free running and has
    // no vector, so the loop starts at 1. The pointers refer to members of the chip, so they stay
    // valid as long as its ADC.
    avr_vector_t *triggers[8] = {nullptr,
                                 &m->acomp.vector,
                                 &m->extint.eint[0].vector,
                                 &m->timer[0].channel[0].vector,
                                 &m->timer[0].overflow,
                                 &m->timer[1].channel[1].vector,
                                 &m->timer[1].overflow,
                                 &m->timer[1].capture};
    for (int n = 1; n < 8; ++n)
        avr_adc_connect_trigger(&m->adc, n, triggers[n]);
    avr->can_wake = mx8SleepCanWake;
    avr->sleep_gate = mx8SleepGate;
    avr_register_io_write(avr, SMCR, mx8SleepWrite, nullptr);
    avr_register_io_write(avr, PRR, mx8PrrWrite, m);
    avr_register_io_write(avr, GTCCR, mx8GtccrWrite, m);
}

// Does nothing, since the chip functions above keep no state of their own: they work from
// avr->data and the core's sleep mode.
void mx8Reset(avr_t *) {}

// ---------------------------------------------------------------- ATmega2560

void m2560Init(avr_t *avr)
{
    // Same pattern as mx8Init. The cast relies on this function being installed by the Atmega2560
    // constructor alone.
    auto *m = static_cast<Atmega2560 *>(avr);
    avr_eeprom_init(avr, &m->eeprom);
    avr_flash_init(avr, &m->selfprog);
    avr_extint_init(avr, &m->extint);
    for (auto &p : m->ports)
        avr_ioport_init(avr, &p);
    for (auto &u : m->uart)
        avr_uart_init(avr, &u);
    for (auto &t : m->timer)
        avr_timer_init(avr, &t);
    avr_twi_init(avr, &m->twi);
    avr_spi_init(avr, &m->spi);
    avr_watchdog_init(avr, &m->watchdog);
    avr_adc_init(avr, &m->adc);
}

void m2560Reset(avr_t *) {}

void flashUnit(avr_flash_unit_t &f, uint16_t pageSize, uint8_t readyVector)
{
    f.flags = AVR_SELFPROG_HAVE_RWW;
    // In bytes: 128 on the ATmega328P and 256 on the ATmega2560, although the datasheets count
    // pages in words.
    f.page_size = pageSize;
    f.spmcsr_addr = 0x57;
    f.spmen = AVR_IO_REGBIT(0x57, 0);
    f.pgers = AVR_IO_REGBIT(0x57, 1);
    f.pgwrt = AVR_IO_REGBIT(0x57, 2);
    f.blbset = AVR_IO_REGBIT(0x57, 3);
    f.rwwsre = AVR_IO_REGBIT(0x57, 4);
    // SPM ready has an enable bit but no flag bit in the register, hence the empty bitfield.
    f.spm_ready = vec(readyVector, AVR_IO_REGBIT(0x57, 7), avr_bitfield_t());
}

// Both chips have the TWI registers at the same addresses, so only the vector and the power bit
// are passed in.
void twiUnit(avr_twi_t &t, uint8_t vector, avr_bitfield_t prtwi)
{
    t.name = 0;
    t.disabled = prtwi;
    t.r_twbr = 0xB8;
    t.r_twsr = 0xB9;
    t.r_twar = 0xBA;
    t.r_twdr = 0xBB;
    t.r_twcr = 0xBC;
    t.r_twamr = 0xBD;
    t.twen = AVR_IO_REGBIT(0xBC, 2);
    t.twea = AVR_IO_REGBIT(0xBC, 6);
    t.twsta = AVR_IO_REGBIT(0xBC, 5);
    t.twsto = AVR_IO_REGBIT(0xBC, 4);
    t.twwc = AVR_IO_REGBIT(0xBC, 3);
    // The status is read as a shifted field: TWSR = 0x60 gives 0x0C here, while mx8SleepCanWake
    // compares the unshifted code.
    t.twsr = AVR_IO_REGBITS(0xB9, 3, 0x1F);
    t.twps = AVR_IO_REGBITS(0xB9, 0, 0x03);
    // TWINT is cleared by software writing a one to it, not by entering the interrupt, so the
    // vector is sticky.
    t.twi = vec(vector, AVR_IO_REGBIT(0xBC, 0), AVR_IO_REGBIT(0xBC, 7), AVR_VECTOR_STICKY);
}

// size is in bytes and has to agree with the constructor's eeprom_end: 0x03FF goes with 1024,
// 0x0FFF with 4096. As with SPM ready, the interrupt has an enable bit but no flag bit.
void eepromUnit(avr_eeprom_unit_t &e, uint16_t size, uint8_t readyVector)
{
    e.size = size;
    e.eecr_addr = 0x3F;
    e.eedr_addr = 0x40;
    e.eearl_addr = 0x41;
    e.eearh_addr = 0x42;
    e.eepm[0] = AVR_IO_REGBIT(0x3F, 4);
    e.eepm[1] = AVR_IO_REGBIT(0x3F, 5);
    e.eempe = AVR_IO_REGBIT(0x3F, 2);
    e.eepe = AVR_IO_REGBIT(0x3F, 1);
    e.eere = AVR_IO_REGBIT(0x3F, 0);
    e.ready = vec(readyVector, AVR_IO_REGBIT(0x3F, 3), avr_bitfield_t());
}

void extintEntry(avr_extint_entry_t &e, int n, uint16_t eicr, char port, uint8_t pin)
{
    // Each EICR register holds four 2-bit sense fields, so the number wraps at 4: INT5 uses bits 2
    // and 3 of EICRB. The caller has to pass the register that matches n.
    const uint8_t shift = uint8_t((n % 4) * 2);
    e.isc[0] = AVR_IO_REGBIT(eicr, shift);
    e.isc[1] = AVR_IO_REGBIT(eicr, uint8_t(shift + 1));
    e.vector = vec(uint8_t(n + 1), AVR_IO_REGBIT(0x3D, uint8_t(n)), AVR_IO_REGBIT(0x3C, uint8_t(n)));
    // The pin is named by port letter and bit, so the entry does not depend on the order in which
    // the port units are stored.
    e.port_control = AVR_IOCTL_IOPORT_GETIRQ(port);
    e.port_pin = pin;
}

// The last four arguments are bit numbers in port B, which carries SPI on both chips. They all
// have the same type, so a swapped pair compiles without a warning; the order is SS, SCK, MOSI,
// MISO.
void spiUnit(avr_spi_unit_t &s, uint8_t vector, uint8_t ss, uint8_t sck, uint8_t mosi, uint8_t miso)
{
    s.name = 0;
    s.power_bit = AVR_IO_REGBIT(0x64, 2);
    s.spcr_addr = 0x4C;
    s.spsr_addr = 0x4D;
    s.spdr_addr = 0x4E;
    s.spe = AVR_IO_REGBIT(0x4C, 6);
    s.mstr = AVR_IO_REGBIT(0x4C, 4);
    s.cpol = AVR_IO_REGBIT(0x4C, 3);
    s.cpha = AVR_IO_REGBIT(0x4C, 2);
    s.dord = AVR_IO_REGBIT(0x4C, 5);
    s.spr0 = AVR_IO_REGBIT(0x4C, 0);
    s.spr1 = AVR_IO_REGBIT(0x4C, 1);
    s.wcol = AVR_IO_REGBIT(0x4D, 6);
    s.spi2x = AVR_IO_REGBIT(0x4D, 0);
    s.ss_pin = AVR_IO_REGBIT(0x25, ss);
    s.sck_pin = AVR_IO_REGBIT(0x25, sck);
    s.mosi_pin = AVR_IO_REGBIT(0x25, mosi);
    s.miso_pin = AVR_IO_REGBIT(0x25, miso);
    s.vector = vec(vector, AVR_IO_REGBIT(0x4C, 7), AVR_IO_REGBIT(0x4D, 7));
}

void adcUnit(avr_adc_unit_t &a, bool mega, uint8_t vector)
{
    constexpr uint16_t ADMUX = 0x7C, ADCSRA = 0x7A, ADCSRB = 0x7B;
    a.admux_addr = ADMUX;
    // The ATmega328P has four MUX bits, the ATmega2560 five here and a sixth in ADCSRB. Together
    // they form the index into mux_table.
    for (int i = 0; i < (mega ? 5 : 4); ++i)
        a.mux[i] = AVR_IO_REGBIT(ADMUX, uint8_t(i));
    if (mega)
        a.mux[5] = AVR_IO_REGBIT(ADCSRB, 3);
    a.ref[0] = AVR_IO_REGBIT(ADMUX, 6);
    a.ref[1] = AVR_IO_REGBIT(ADMUX, 7);
    // Indexed by REFS1:0. The values mix two kinds: the small ADC_VREF_ constants name a supply or
    // pin, while larger ones are millivolts of an internal reference. The setting 11 means 1.1 V
    // on one chip and 2.56 V on the other.
    const uint16_t refs328[4] = {ADC_VREF_AREF, ADC_VREF_AVCC, ADC_VREF_AREF, 1100};
    const uint16_t refs2560[4] = {ADC_VREF_AREF, ADC_VREF_AVCC, 1100, 2560};
    for (int i = 0; i < 4; ++i)
        a.ref_values[i] = mega ? refs2560[i] : refs328[i];
    a.adlar = AVR_IO_REGBIT(ADMUX, 5);
    a.adcsra_addr = ADCSRA;
    a.aden = AVR_IO_REGBIT(ADCSRA, 7);
    a.adsc = AVR_IO_REGBIT(ADCSRA, 6);
    a.adate = AVR_IO_REGBIT(ADCSRA, 5);
    for (int i = 0; i < 3; ++i) {
        a.adps[i] = AVR_IO_REGBIT(ADCSRA, uint8_t(i));
        a.adts[i] = AVR_IO_REGBIT(ADCSRB, uint8_t(i));
    }
    a.adcl_addr = 0x78;
    a.adch_addr = 0x79;
    a.adcsrb_addr = ADCSRB;
    // ADTS 0 is free running and gets its own operation; 1 to 7 start from an interrupt flag, and
    // on the ATmega328P mx8Init connects them.
    a.adts_op[0] = 1;
    for (int i = 1; i < 8; ++i)
        a.adts_op[i] = 2;
    a.vector = vec(vector, AVR_IO_REGBIT(ADCSRA, 3), AVR_IO_REGBIT(ADCSRA, 4));
    a.power_bit = AVR_IO_REGBIT(0x64, 0);
    a.scale_1024 = mega ? 0 : 1;
    if (!mega) {
        for (uint32_t i = 0; i < 8; ++i)
            a.mux_table[i] = AVR_ADC_SINGLE(i);
        // Entries 9 to 13 stay zero, which is ADC_MUX_NONE; 14 is the 1.1 V bandgap and 15 is
        // ground, given as a reference of 0 mV.
        a.mux_table[8] = AVR_ADC_TEMP();
        a.mux_table[14] = AVR_ADC_REF(1100);
        a.mux_table[15] = AVR_ADC_REF(0);
        return;
    }
    // input channel table: positive, negative and gain of MUX 8..29; 40..61 is
    // the same on ADC8..15
    static const uint8_t diff[22][3] = {{0, 0, 10},  {1, 0, 10},  {0, 0, 200}, {1, 0, 200}, {2, 2, 10}, {3, 2, 10},
                                        {2, 2, 200}, {3, 2, 200}, {0, 1, 1},   {1, 1, 1},   {2, 1, 1},  {3, 1, 1},
                                        {4, 1, 1},   {5, 1, 1},   {6, 1, 1},   {7, 1, 1},   {0, 2, 1},  {1, 2, 1},
                                        {2, 2, 1},   {3, 2, 1},   {4, 2, 1},   {5, 2, 1}};
    // The second half repeats the first with 32 added to the index and 8 to both channels. MUX 9
    // is ADC1 against ADC0 with gain 10, so MUX 41 is ADC9 against ADC8 with gain 10. Pairs such
    // as {0, 0, 10} compare a channel with itself, which is used to measure the offset.
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t base = half * 32, ch = half * 8;
        for (uint32_t i = 0; i < 8; ++i)
            a.mux_table[base + i] = AVR_ADC_SINGLE(ch + i);
        for (uint32_t i = 0; i < 22; ++i)
            a.mux_table[base + 8 + i] = AVR_ADC_DIFF(ch + diff[i][0], ch + diff[i][1], diff[i][2]);
    }
    // The bandgap and ground exist in the lower half only; 62 and 63 remain ADC_MUX_NONE.
    a.mux_table[30] = AVR_ADC_REF(1100);
    a.mux_table[31] = AVR_ADC_REF(0);
}

void acompUnit(avr_acomp_unit_t &c)
{
    constexpr uint16_t ACSR = 0x50;
    c.mux_inputs = 8;
    // These are the ADC's own ADMUX bits: with ACME set and the ADC off, the comparator takes its
    // negative input from the ADC multiplexer. This is also why the unit needs the ADC's enable
    // and power bits.
    for (int i = 0; i < 3; ++i)
        c.mux[i] = AVR_IO_REGBIT(0x7C, uint8_t(i));
    c.pradc = AVR_IO_REGBIT(0x64, 0);
    c.aden = AVR_IO_REGBIT(0x7A, 7);
    c.acme = AVR_IO_REGBIT(0x7B, 6);
    c.acsr_addr = ACSR;
    c.acis[0] = AVR_IO_REGBIT(ACSR, 0);
    c.acis[1] = AVR_IO_REGBIT(ACSR, 1);
    c.acic = AVR_IO_REGBIT(ACSR, 2);
    c.aco = AVR_IO_REGBIT(ACSR, 5);
    c.acbg = AVR_IO_REGBIT(ACSR, 6);
    c.acd = AVR_IO_REGBIT(ACSR, 7);
    // ACIC feeds the comparator output to the input capture of Timer 1, which is found by name; it
    // must match the name given in timers328.
    c.timer_name = '1';
    c.vector = vec(23, AVR_IO_REGBIT(ACSR, 3), AVR_IO_REGBIT(ACSR, 4));
}

void watchdogUnit(avr_watchdog_unit_t &w, uint8_t vector)
{
    w.wdtcsr_addr = 0x60;
    w.wdrf = AVR_IO_REGBIT(0x54, 3);
    w.wdce = AVR_IO_REGBIT(0x60, 4);
    w.wde = AVR_IO_REGBIT(0x60, 3);
    w.wdp[0] = AVR_IO_REGBIT(0x60, 0);
    w.wdp[1] = AVR_IO_REGBIT(0x60, 1);
    w.wdp[2] = AVR_IO_REGBIT(0x60, 2);
    // WDP3 is at bit 5, apart from the other three, because bits 3 and 4 hold WDE and WDCE. A
    // prescaler value of 9 is thus 0x21 in the register.
    w.wdp[3] = AVR_IO_REGBIT(0x60, 5);
    w.vector = vec(vector, AVR_IO_REGBIT(0x60, 6), AVR_IO_REGBIT(0x60, 7));
}

void coreCommon(avr_t *avr)
{
    // Each vector slot is 4 bytes, enough for a JMP, so vector 16 is at byte address 0x40.
    avr->vector_bytes = 4;
    avr->lock_bits = 0xFF;
    // Power-on, external, brown-out and watchdog reset, in bit order of MCUSR. Bit 3 is the same
    // flag that watchdogUnit names as wdrf.
    for (int i = 0; i < 4; ++i)
        avr->reset_flags[i] = AVR_IO_REGBIT(0x54, uint8_t(i));
}

} // namespace

// Fills in the description of the chip only; the units are attached to the core later, when
// chip_init runs. The end addresses are inclusive, so RAM from 0x0100 to 0x08FF is 2 KB and flash
// up to 0x7FFF is 32 KB.
Atmega328p::Atmega328p()
{
    mcu_name = "atmega328";
    io_end = 0x00FF;
    ram_end = 0x08FF;
    flash_end = 0x7FFF;
    eeprom_end = 0x03FF;
    signature[0] = 0x1E;
    signature[1] = 0x95;
    signature[2] = 0x0F;
    fuses[0] = 0xF8;
    fuses[1] = 0xF8;
    fuses[2] = 0x00;
    coreCommon(this);
    sleep_control_address = SMCR;
    interrupt_latency = 4;
    chip_init = mx8Init;
    chip_reset = mx8Reset;

    eepromUnit(eeprom, 1024, 22);
    extintEntry(extint.eint[0], 0, 0x69, 'D', 2);
    extintEntry(extint.eint[1], 1, 0x69, 'D', 3);
    flashUnit(selfprog, 128, 25);
    port(portb, 'B', 0x23, vec(3, AVR_IO_REGBIT(0x68, 0), AVR_IO_REGBIT(0x3B, 0)), 0x6B);
    port(portc, 'C', 0x26, vec(4, AVR_IO_REGBIT(0x68, 1), AVR_IO_REGBIT(0x3B, 1)), 0x6C);
    // Port C has seven pins, so bit 7 of PCMSK1 has no pin behind it.
    portc.pcint.mask = 0x7F;
    portc.input_disable_addr = 0x7E;
    portc.input_disable_mask = 0x3F;
    port(portd, 'D', 0x29, vec(5, AVR_IO_REGBIT(0x68, 2), AVR_IO_REGBIT(0x3B, 2)), 0x6D);
    // DIDR1 has just two bits, for the comparator inputs on PD6 and PD7. The shift of 6 maps
    // register bit 0 to pin 6.
    portd.input_disable_addr = 0x7F;
    portd.input_disable_mask = 0x03;
    portd.input_disable_shift = 6;
    twiUnit(twi, 24, AVR_IO_REGBIT(PRR, 7));
    timers328(*this);
    spiUnit(spi, 17, 2, 5, 3, 4);
    adcUnit(adc, false, 21);
    acompUnit(acomp);
    watchdogUnit(watchdog, 6);
    usartUnit(uart0, '0', 0xC0, 0xC6, 18, AVR_IO_REGBIT(PRR, 1));
    twi.sda_pin = AVR_IO_REGBIT(0x28, 4); // PC4
    twi.scl_pin = AVR_IO_REGBIT(0x28, 5); // PC5
}

Atmega2560::Atmega2560()
{
    mcu_name = "atmega2560";
    io_end = 0x01FF;
    ram_end = 0x21FF;
    flash_end = 0x3FFFF;
    eeprom_end = 0x0FFF;
    signature[0] = 0x1E;
    signature[1] = 0x98;
    signature[2] = 0x01;
    fuses[0] = 0xF8;
    fuses[1] = 0xF8;
    fuses[2] = 0xFF;
    coreCommon(this);
    // With 256 KB of flash a 16-bit pointer is not enough: RAMPZ extends Z for ELPM and SPM, EIND
    // extends it for EICALL and EIJMP.
    rampz_address = 0x5B;
    eind_address = 0x5C;
    interrupt_latency = 0;
    chip_init = m2560Init;
    chip_reset = m2560Reset;

    eepromUnit(eeprom, 4096, 30);
    // INT0 to INT3 are on PD0 to PD3 with EICRA, INT4 to INT7 on PE4 to PE7 with EICRB. Pin and
    // interrupt number coincide, so n serves as both.
    for (int n = 0; n < 4; ++n)
        extintEntry(extint.eint[n], n, 0x69, 'D', uint8_t(n));
    for (int n = 4; n < 8; ++n)
        extintEntry(extint.eint[n], n, 0x6A, 'E', uint8_t(n));
    flashUnit(selfprog, 256, 40);
    static const struct
    {
        char name;
        uint16_t pin;
    } layout[11] = {{'A', 0x20}, {'B', 0x23},  {'C', 0x26},  {'D', 0x29},  {'E', 0x2C}, {'F', 0x2F},
                    {'G', 0x32}, {'H', 0x100}, {'J', 0x103}, {'K', 0x106}, {'L', 0x109}};
    // There is no port I, so the array index is not the letter's distance from A beyond H. The
    // fixed indexes below depend on this order: 1 is B, 5 is F, 8 is J and 9 is K.
    for (int i = 0; i < 11; ++i)
        port(ports[i], layout[i].name, layout[i].pin);
    ports[1].pcint = vec(9, AVR_IO_REGBIT(0x68, 0), AVR_IO_REGBIT(0x3B, 0));
    ports[1].pcint_mask_addr = 0x6B;
    // PCINT9..15 are PJ0..PJ6; PCINT8 (PE0) is not modelled
    ports[8].pcint = vec(10, AVR_IO_REGBIT(0x68, 1), AVR_IO_REGBIT(0x3B, 1));
    // Mask and shift move PCMSK1 down by one: bit 1 goes to PJ0 and bit 7 to PJ6, while bit 0 is
    // left out.
    ports[8].pcint.mask = 0xFE;
    ports[8].pcint.shift = -1;
    ports[8].pcint_mask_addr = 0x6C;
    // Digital input disable for the analog pins: DIDR0 covers ADC0 to 7 on port F, DIDR2 covers
    // ADC8 to 15 on port K.
    ports[5].input_disable_addr = 0x7E;
    ports[5].input_disable_mask = 0xFF;
    ports[9].input_disable_addr = 0x7D;
    ports[9].input_disable_mask = 0xFF;
    twiUnit(twi, 39, avr_bitfield_t());
    timers2560(*this);
    spiUnit(spi, 24, 0, 1, 2, 3);
    adcUnit(adc, true, 29);
    watchdogUnit(watchdog, 12);
    // USART 0 has its power bit in the first power-reduction register, the other three in the
    // second. The vector argument is the receive one; uartUnit takes the next two as well.
    uartUnit(uart[0], '0', 0xC0, 0xC6, 25, AVR_IO_REGBIT(0x64, 1));
    uartUnit(uart[1], '1', 0xC8, 0xCE, 36, AVR_IO_REGBIT(0x65, 0));
    uartUnit(uart[2], '2', 0xD0, 0xD6, 51, AVR_IO_REGBIT(0x65, 1));
    uartUnit(uart[3], '3', 0x130, 0x136, 54, AVR_IO_REGBIT(0x65, 2));
}

// The caller owns the returned object. It is described but not yet wired: its units react to
// register accesses only after chip_init has run.
avr_t *avr_make_atmega328p()
{
    return new Atmega328p();
}
avr_t *avr_make_atmega2560()
{
    return new Atmega2560();
}

} // namespace studio::arduino
