/*
 * Emulates an SPI unit edge by edge on the emulated port pins, as master or slave. A write to the
 * data register loads a byte; as master, a cycle timer then toggles the clock, while as slave the
 * unit follows clock changes on its pin. Both paths feed the same edge routine, and after 16 edges
 * the received byte is stored, the interrupt raised and the sent byte put on the output line. The
 * mode is worked out again whenever the control register, the select pin or the power bit's
 * register changes.
 */
#include "sim/avr_spi.h"

#include "sim/avr_ioport.h"

namespace studio::arduino {

namespace {

const char *spiIrqNames[SPI_IRQ_COUNT] = {"8<in", "8<out"};

constexpr uint8_t SPIF = 0x80, WCOL = 0x40;
// The override slot used for all SPI pins, out of the five a port unit holds.
constexpr int SLOT = 2;

uint8_t pinBit(avr_ioport_unit_t *port, uint8_t mask)
{
    return avr_ioport_level(port, mask) ? 1 : 0;
}

// Pin overrides: type 0 lets DDR decide the direction, 1 forces an input.
void overridePin(avr_ioport_unit_t *port, uint8_t mask, bool enable, bool level, int type)
{
    avr_ioport_override(port, mask, SLOT, enable, level, type);
}

// k counts bits in sending order, 0 to 7. With DORD clear, k 0 is bit 7; with DORD set it is bit
// 0.
uint8_t bitOf(avr_spi_unit_t *s, uint8_t value, int k)
{
    const int bit = s->latched_dord ? k : 7 - k;
    return (value >> bit) & 1;
}

// The master drives MOSI, the slave MISO. The MOSI level is remembered so that updateMode can put
// it back when the unit is enabled again.
void driveData(avr_spi_unit_t *s, uint8_t level)
{
    if (s->mode == 1) {
        s->mosi_level = level;
        overridePin(s->mosi_port, s->mosi_mask, true, level, 0);
    } else {
        overridePin(s->miso_port, s->miso_mask, true, level, 0);
    }
}

// Freezes phase, polarity and bit order for the coming byte, so control writes during a transfer
// do not disturb it. With CPHA clear the first edge already samples, so the first bit must be out
// beforehand.
void loadShift(avr_spi_unit_t *s)
{
    avr_t *avr = s->io.avr;
    s->latched_cpha = avr_regbit_get(avr, s->cpha);
    s->latched_cpol = avr_regbit_get(avr, s->cpol);
    s->latched_dord = avr_regbit_get(avr, s->dord);
    s->edges = 0;
    s->shift_out = s->tx_data;
    s->shift_in = 0;
    if (!s->latched_cpha)
        driveData(s, bitOf(s, s->shift_out, 0));
}

// An edge back to the idle level is trailing. With CPHA clear, leading edges sample and trailing
// ones drive the next bit; with CPHA set it is the reverse.
void shiftEdge(avr_spi_unit_t *s, uint8_t level)
{
    const bool trailing = level == s->latched_cpol;
    const bool shifting = s->latched_cpha ? !trailing : trailing;
    if (shifting) {
        // With CPHA clear bit 0 is already out, so edge 1 drives bit 1 and edge 13 bit 7. Edge 15
        // would ask for bit 8, which the test below holds back.
        const int k = trailing ? s->edges / 2 + 1 : s->edges / 2;
        if (!(trailing && s->edges > 13))
            driveData(s, bitOf(s, s->shift_out, k));
    } else {
        const uint8_t in = s->mode == 1 ? pinBit(s->miso_port, s->miso_mask) : pinBit(s->mosi_port, s->mosi_mask);
        const int k = s->edges / 2;
        const int bit = s->latched_dord ? k : 7 - k;
        if (in)
            s->shift_in = uint8_t(s->shift_in | (1 << bit));
    }
    s->edges++;
}

// Timer callback for one half period of the clock; returning 0 ends the timer. At a half period of
// 8 cycles, the 16 edges of a byte take 128 cycles.
avr_cycle_count_t masterClock(avr_t *avr, avr_cycle_count_t when, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    if (s->mode != 1 || !s->active)
        return 0;
    s->sck_level ^= 1;
    // Data is handled before the clock pin moves, so MISO is sampled before an outside device can
    // react to this edge.
    shiftEdge(s, s->sck_level);
    overridePin(s->sck_port, s->sck_mask, true, s->sck_level, 0);
    if (s->edge_callback.hook)
        s->edge_callback.hook(s->edge_callback.datum, avr->cycle, 0);
    if (s->edges >= 16) {
        s->rx_data = s->shift_in;
        s->active = 0;
        avr_raise_interrupt(avr, &s->vector);
        avr_raise_irq(&s->io.irq[SPI_IRQ_OUTPUT], s->shift_out);
        return 0;
    }
    // Counted from the scheduled time, so a late call does not shift later edges.
    return when + s->half_period;
}

bool powerReduced(avr_spi_unit_t *s)
{
    return s->power_bit.reg && avr_regbit_get(s->io.avr, s->power_bit);
}

// SS low selects the slave, and only a change has effect. Selecting notes the clock level, for
// slaveClock to compare with, and loads the waiting byte. Deselecting drops a partly received byte
// and turns MISO back into an input.
void updateSelection(avr_spi_unit_t *s)
{
    const bool sel = !pinBit(s->ss_port, s->ss_mask);
    if (sel == bool(s->selected))
        return;
    s->selected = sel;
    if (sel) {
        s->sck_level = pinBit(s->sck_port, s->sck_mask);
        loadShift(s);
        if (s->latched_cpha)
            overridePin(s->miso_port, s->miso_mask, true, false, 0);
    } else {
        s->active = 0;
        overridePin(s->miso_port, s->miso_mask, true, false, 1);
    }
}

// Mode 0 is off, 1 master, 2 slave. A change of mode cancels a running master timer and sets the
// pin overrides anew.
void updateMode(avr_spi_unit_t *s)
{
    // The overrides below act on pins whose lines call back into this function, so nested calls
    // are turned away.
    if (s->updating)
        return;
    s->updating = 1;
    avr_t *avr = s->io.avr;
    uint8_t mode = 0;
    bool demoted = false;
    if (avr_regbit_get(avr, s->spe) && !powerReduced(s)) {
        mode = avr_regbit_get(avr, s->mstr) ? 1 : 2;
        // A master whose SS pin is an input held low loses MSTR and becomes a slave. Its interrupt
        // waits until the new mode is fully set up.
        if (mode == 1 && !avr_ioport_is_output(s->ss_port, s->ss_mask) && !pinBit(s->ss_port, s->ss_mask)) {
            avr_regbit_clear(avr, s->mstr);
            demoted = true;
            mode = 2;
        }
    }
    if (mode != s->mode) {
        if (s->mode == 1)
            avr_cycle_timer_cancel(avr, masterClock, s);
        s->mode = mode;
        s->active = 0;
        s->selected = 0;
        // Mode 0 releases all four pins. A master leaves the direction of SCK and MOSI to DDR; a
        // slave has them forced to inputs, and MISO stays an input until the slave is selected.
        overridePin(s->ss_port, s->ss_mask, mode == 2, false, 1);
        overridePin(s->sck_port, s->sck_mask, mode != 0, avr_regbit_get(avr, s->cpol), mode == 1 ? 0 : 1);
        overridePin(s->mosi_port, s->mosi_mask, mode != 0, s->mosi_level, mode == 1 ? 0 : 1);
        overridePin(s->miso_port, s->miso_mask, mode != 0, false, 1);
        s->sck_level = mode == 1 ? avr_regbit_get(avr, s->cpol) : pinBit(s->sck_port, s->sck_mask);
        if (mode == 2)
            updateSelection(s);
    } else if (mode == 1) {
        // A new CPOL moves the clock's resting level at once, but only between bytes.
        if (!s->active) {
            s->sck_level = avr_regbit_get(avr, s->cpol);
            overridePin(s->sck_port, s->sck_mask, true, s->sck_level, 0);
        }
    } else if (mode == 2) {
        updateSelection(s);
    }
    s->updating = 0;
    if (demoted)
        avr_raise_interrupt(avr, &s->vector);
}

// Clears flags in two steps: spsrRead notes which flags the program saw set, and the next SPDR
// access clears just those. A flag raised since that read stays.
void clearSeen(avr_spi_unit_t *s)
{
    avr_t *avr = s->io.avr;
    if (s->status_seen & SPIF)
        avr_clear_interrupt(avr, &s->vector);
    if (s->status_seen & WCOL)
        avr_regbit_clear(avr, s->wcol);
    s->status_seen = 0;
}

// A write during a transfer sets WCOL and the byte is dropped. clearSeen runs first, or it could
// clear the collision this write reports.
void spdrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    clearSeen(s);
    if (s->active) {
        avr_regbit_set(avr, s->wcol);
        return;
    }
    s->tx_data = v;
    avr->data[addr] = v;
    if (s->mode == 1) {
        static const uint8_t halves[4] = {2, 8, 32, 64};
        // SPR value 1 gives 8 cycles per half period, thus 16 per clock; SPI2X halves that to 4
        // and 8.
        const int r = (avr_regbit_get(avr, s->spr1) << 1) | avr_regbit_get(avr, s->spr0);
        s->half_period = uint8_t(avr_regbit_get(avr, s->spi2x) ? halves[r] / 2 : halves[r]);
        if (!s->half_period)
            s->half_period = 1;
        s->active = 1;
        loadShift(s);
        avr_cycle_timer_register(avr, s->half_period, masterClock, s);
    } else if (s->mode == 2 && s->selected) {
        loadShift(s);
    }
}

// Gives the last received byte, which is kept apart from the one written for sending.
uint8_t spdrRead(avr_t *avr, uint16_t, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    clearSeen(s);
    (void)avr;
    return s->rx_data;
}

// Only SPI2X is taken from the written byte; the status flags stay as they are.
void spsrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    avr_regbit_setto(avr, s->spi2x, avr_regbit_from_value(s->spi2x, v));
    (void)addr;
}

uint8_t spsrRead(avr_t *avr, uint16_t addr, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    s->status_seen = uint8_t(s->status_seen | (avr->data[addr] & (SPIF | WCOL)));
    return avr->data[addr];
}

void spcrWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    // The old enable bit is read before the store, so that enabling the interrupt with its flag
    // already raised triggers it now.
    const uint8_t spie = avr_regbit_get(avr, s->vector.enable);
    avr->data[addr] = v;
    if (!spie && avr_regbit_get(avr, s->vector.enable) && avr_regbit_get(avr, s->vector.raised))
        avr_raise_interrupt(avr, &s->vector);
    updateMode(s);
}

void modeChanged(avr_irq_t *, uint32_t, void *param)
{
    updateMode(static_cast<avr_spi_unit_t *>(param));
}

void slaveClock(avr_irq_t *, uint32_t value, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    if (s->mode != 2 || !s->selected)
        return;
    const uint8_t level = value ? 1 : 0;
    if (level == s->sck_level)
        return;
    s->sck_level = level;
    if (!s->active) {
        // An edge to the idle level cannot begin a byte, so the slave waits for a leading edge.
        if (level == s->latched_cpol)
            return;
        s->active = 1;
        loadShift(s);
    }
    shiftEdge(s, level);
    if (s->edges >= 16) {
        avr_t *avr = s->io.avr;
        s->rx_data = s->shift_in;
        s->active = 0;
        avr_raise_interrupt(avr, &s->vector);
        // Must come before loadShift, which replaces shift_out. Without a new SPDR write, the
        // reload sends the same byte again.
        avr_raise_irq(&s->io.irq[SPI_IRQ_OUTPUT], s->shift_out);
        loadShift(s);
    }
}

// Takes a whole byte at once, bypassing pins and clock. A slave answers with the byte it has
// loaded.
void byteInput(avr_irq_t *, uint32_t value, void *param)
{
    auto *s = static_cast<avr_spi_unit_t *>(param);
    if (!s->mode)
        return;
    s->rx_data = uint8_t(value);
    avr_raise_interrupt(s->io.avr, &s->vector);
    if (s->mode == 2)
        avr_raise_irq(&s->io.irq[SPI_IRQ_OUTPUT], s->shift_out);
}

// Forgets the noted SPIF, or a later SPDR access could clear the flag of a newer byte.
void handlerStarted(avr_irq_t *, uint32_t value, void *param)
{
    // the interrupt entry has cleared SPIF already
    if (value)
        static_cast<avr_spi_unit_t *>(param)->status_seen &= uint8_t(~SPIF);
}

void spiReset(avr_io_t *io)
{
    // The cast relies on io being the first member of the unit.
    auto *s = reinterpret_cast<avr_spi_unit_t *>(io);
    s->status_seen = 0;
    s->mosi_level = 0;
    s->tx_data = 0;
    s->rx_data = 0;
    s->active = 0;
    updateMode(s);
}

// The hook is copied, so the caller's struct need not outlive the call. Other requests give -1,
// which lets avr_ioctl ask the next module.
int spiIoctl(avr_io_t *io, uint32_t ctl, void *param)
{
    auto *s = reinterpret_cast<avr_spi_unit_t *>(io);
    if (ctl == AVR_IOCTL_SPI_EDGE_HOOK(s->name)) {
        if (!param)
            return -1;
        s->edge_callback = *static_cast<avr_edge_hook_t *>(param);
        return 0;
    }
    return -1;
}

} // namespace

void avr_spi_init(avr_t *avr, avr_spi_unit_t *s)
{
    s->io.kind = "spi";
    s->io.irq_names = spiIrqNames;
    s->io.reset = spiReset;
    s->io.ioctl = spiIoctl;
    // Must precede avr_io_setirqs, which reaches the line pool through io.avr.
    avr_register_io(avr, &s->io);
    avr_register_vector(avr, &s->vector);
    avr_io_setirqs(&s->io, AVR_IOCTL_SPI_GETIRQ(s->name), SPI_IRQ_COUNT, nullptr);
    s->ss_port = avr_ioport_getpin(avr, s->ss_pin, &s->ss_mask);
    s->mosi_port = avr_ioport_getpin(avr, s->mosi_pin, &s->mosi_mask);
    s->miso_port = avr_ioport_getpin(avr, s->miso_pin, &s->miso_mask);
    s->sck_port = avr_ioport_getpin(avr, s->sck_pin, &s->sck_mask);
    int ssBit = 0;
    while (ssBit < 7 && !(s->ss_mask & (1 << ssBit)))
        ++ssBit;
    int sckBit = 0;
    while (sckBit < 7 && !(s->sck_mask & (1 << sckBit)))
        ++sckBit;
    if (s->ss_port) {
        avr_irq_register_notify(&s->ss_port->io.irq[ssBit], modeChanged, s);
        // Direction matters too, since SS low demotes a master only while the pin is an input.
        avr_irq_register_notify(&s->ss_port->io.irq[IOPORT_IRQ_DIRECTION_ALL], modeChanged, s);
    }
    if (s->sck_port)
        avr_irq_register_notify(&s->sck_port->io.irq[sckBit], slaveClock, s);
    avr_irq_register_notify(&s->io.irq[SPI_IRQ_INPUT], byteInput, s);
    avr_irq_register_notify(&s->vector.irq[AVR_INT_IRQ_RUNNING], handlerStarted, s);
    avr_register_io_write(avr, s->spdr_addr, spdrWrite, s);
    avr_register_io_read(avr, s->spdr_addr, spdrRead, s);
    avr_register_io_write(avr, s->spsr_addr, spsrWrite, s);
    avr_register_io_read(avr, s->spsr_addr, spsrRead, s);
    avr_register_io_write(avr, s->spcr_addr, spcrWrite, s);
    if (s->power_bit.reg)
        avr_irq_register_notify(avr_iomem_getirq(avr, s->power_bit.reg, nullptr, 8), modeChanged, s);
}

} // namespace studio::arduino
