// Signal endpoints and I/O register dispatch.
#include "sim/avr_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace studio::arduino {

namespace {

// Pools the address of the line, so the line must not move while it is pooled.
void poolAdd(avr_irq_pool_t *pool, avr_irq_t *irq)
{
    // Slots emptied by poolRemove are filled first, so the array grows only when no slot is null.
    for (int i = 0; i < pool->count; ++i) {
        if (!pool->irq[i]) {
            pool->irq[i] = irq;
            return;
        }
    }
    // Capacity is not stored but follows from count: at 0 there is room for 16, at 16 the array
    // grows to 32. This holds only while count never shrinks.
    if ((pool->count & 15) == 0)
        pool->irq = static_cast<avr_irq_t **>(realloc(pool->irq, size_t(pool->count + 16) * sizeof(avr_irq_t *)));
    pool->irq[pool->count++] = irq;
}

// Empties the slot without lowering count, because poolAdd works out the capacity from count.
// Readers of the pool must therefore expect null entries.
void poolRemove(avr_irq_pool_t *pool, avr_irq_t *irq)
{
    for (int i = 0; i < pool->count; ++i)
        if (pool->irq[i] == irq)
            pool->irq[i] = nullptr;
}

} // namespace

// Moves on when lines are set up or freed, hooks are added or removed, or flags are set through
// avr_irq_set_flags. A plain raise does not move it, though it changes value and flags, so an
// unchanged count says nothing about a line's value.
uint32_t avr_irq_hook_changes = 1;

// Overwrites each line without releasing an earlier name or hook list, so it is meant for fresh
// storage. Names are duplicated and stay the caller's. With a null pool the lines belong to no
// pool.
void avr_init_irq(avr_irq_pool_t *pool, avr_irq_t *irq, uint32_t base, uint32_t count, const char **names)
{
    ++avr_irq_hook_changes;
    for (uint32_t i = 0; i < count; ++i) {
        irq[i] = avr_irq_t();
        irq[i].irq = base + i;
        // IRQ_FRESH lets the first raise through a filtered line even when its value equals the
        // initial one.
        irq[i].flags = IRQ_FRESH;
        if (pool) {
            irq[i].pool = pool;
            poolAdd(pool, &irq[i]);
        }
        if (names && names[i])
            irq[i].name = strdup(names[i]);
        else
            AVR_LOG(nullptr, LOG_WARNING, "WARNING %s() with NULL name for irq %d.\n", "avr_init_irq", int(irq[i].irq));
    }
}

avr_irq_t *avr_alloc_irq(avr_irq_pool_t *pool, uint32_t base, uint32_t count, const char **names)
{
    auto *irq = static_cast<avr_irq_t *>(malloc(sizeof(avr_irq_t) * count));
    avr_init_irq(pool, irq, base, count, names);
    // Set after avr_init_irq, which assigns flags afresh. avr_free_irq looks at this mark on the
    // first line to decide whether to free the array.
    for (uint32_t i = 0; i < count; ++i)
        irq[i].flags |= IRQ_OWNED;
    return irq;
}

// Detaches, unnames and unhooks each line, then frees the array only if avr_alloc_irq made it.
// Pass the start of the array, since the mark is read from its first element. Chains held by other
// lines are not searched for.
void avr_free_irq(avr_irq_t *irq, uint32_t count)
{
    if (!irq || !count)
        return;
    ++avr_irq_hook_changes;
    for (uint32_t i = 0; i < count; ++i) {
        avr_irq_t *e = &irq[i];
        if (e->pool)
            poolRemove(e->pool, e);
        free(e->name);
        e->name = nullptr;
        avr_irq_hook_t *h = e->hook;
        while (h) {
            avr_irq_hook_t *n = h->next;
            delete h;
            h = n;
        }
        e->hook = nullptr;
    }
    if (irq[0].flags & IRQ_OWNED)
        free(irq);
}

// New hooks go to the head of the list, so the latest registered is called first. The same notify
// and param pair is kept once; the same function with another param is a separate hook.
void avr_irq_register_notify(avr_irq_t *irq, avr_irq_notify_t notify, void *param)
{
    if (!irq || !notify)
        return;
    for (avr_irq_hook_t *h = irq->hook; h; h = h->next)
        if (h->notify == notify && h->param == param)
            return;
    ++avr_irq_hook_changes;
    auto *h = new avr_irq_hook_t;
    h->notify = notify;
    h->param = param;
    h->next = irq->hook;
    irq->hook = h;
}

void avr_irq_unregister_notify(avr_irq_t *irq, avr_irq_notify_t notify, void *param)
{
    if (!irq || !notify)
        return;
    // p points at the link that leads to the current hook, so removing the head and removing a
    // later hook are the same assignment.
    avr_irq_hook_t **p = &irq->hook;
    while (*p) {
        if ((*p)->notify == notify && (*p)->param == param) {
            ++avr_irq_hook_changes;
            avr_irq_hook_t *h = *p;
            *p = h->next;
            delete h;
            return;
        }
        p = &(*p)->next;
    }
}

// Passes a value to the hooks of a line and, through chained hooks, on to other lines by
// recursion. Hooks and chained lines get the value after inversion.
void avr_raise_irq_float(avr_irq_t *irq, uint32_t value, int floating)
{
    if (!irq)
        return;
    // Inversion is logical, not bitwise: raising 5 on an inverted line gives 0, and raising 0
    // gives 1.
    uint32_t output = (irq->flags & IRQ_INVERT) ? !value : value;
    // A filtered line drops a repeat of its value, but not the first raise after setup. A dropped
    // raise leaves the float flag as it was.
    if (irq->value == output && (irq->flags & IRQ_FILTER) && !(irq->flags & IRQ_FRESH))
        return;
    irq->flags &= uint8_t(~(IRQ_FRESH | IRQ_FLOAT));
    if (floating)
        irq->flags |= IRQ_FLOAT;
    avr_irq_hook_t *h = irq->hook;
    while (h) {
        avr_irq_hook_t *next = h->next;
        // busy keeps a hook from being entered again while it runs, which ends loops such as A
        // chained to B and B chained back to A. The other hooks still run in a nested raise.
        if (!h->busy) {
            h->busy++;
            if (h->notify)
                h->notify(irq, output, h->param);
            if (h->chain)
                avr_raise_irq_float(h->chain, output, floating);
            h->busy--;
        }
        h = next;
    }
    // Stored only after the hooks have run, so a hook reading irq->value still sees the previous
    // value and can compare it with the one passed in.
    irq->value = output;
}

// Adds a hook that has a chain and no notify. The current value of src is not passed on; dst first
// hears of src at its next raise. Connecting the same pair again does nothing.
void avr_connect_irq(avr_irq_t *src, avr_irq_t *dst)
{
    if (!src || !dst || src == dst) {
        fprintf(stderr, "error: %s invalid irq %p/%p", "avr_connect_irq", static_cast<void *>(src),
                static_cast<void *>(dst));
        return;
    }
    for (avr_irq_hook_t *h = src->hook; h; h = h->next)
        if (h->chain == dst)
            return;
    ++avr_irq_hook_changes;
    auto *h = new avr_irq_hook_t;
    h->chain = dst;
    h->next = src->hook;
    src->hook = h;
}

void avr_unconnect_irq(avr_irq_t *src, avr_irq_t *dst)
{
    if (!src || !dst || src == dst) {
        fprintf(stderr, "error: %s invalid irq %p/%p", "avr_unconnect_irq", static_cast<void *>(src),
                static_cast<void *>(dst));
        return;
    }
    avr_irq_hook_t **p = &src->hook;
    while (*p) {
        if ((*p)->chain == dst) {
            ++avr_irq_hook_changes;
            avr_irq_hook_t *h = *p;
            *p = h->next;
            delete h;
            return;
        }
        p = &(*p)->next;
    }
}

// Gives the param of the sole hook if that hook is `notify`, is not running and has no chain, and
// the line already holds `value`. Fresh and inverted lines are refused, because a raise would
// clear the fresh mark or pass on another value. A hook registered with a null param also gives
// null.
void *avr_irq_sole_hook(const avr_irq_t *irq, avr_irq_notify_t notify, uint32_t value)
{
    if (!irq || irq->value != value || (irq->flags & (IRQ_FRESH | IRQ_INVERT)))
        return nullptr;
    const avr_irq_hook_t *h = irq->hook;
    if (!h || h->next || h->chain || h->busy || h->notify != notify)
        return nullptr;
    return h->param;
}

uint8_t avr_irq_get_flags(avr_irq_t *irq)
{
    return irq ? irq->flags : 0;
}
// Replaces the whole flag byte, so marks such as IRQ_FILTER and IRQ_OWNED last only if the caller
// includes them.
void avr_irq_set_flags(avr_irq_t *irq, uint8_t flags)
{
    if (irq) {
        irq->flags = flags;
        ++avr_irq_hook_changes;
    }
}

// ---------------------------------------------------------------- modules

void avr_register_io(avr_t *avr, avr_io_t *io)
{
    // Modules are pushed at the head, so avr_ioctl and avr_io_getirq ask the latest one first.
    // io->avr must be set before avr_io_setirqs allocates lines, as it takes the pool from there.
    io->next = avr->io_port;
    io->avr = avr;
    avr->io_port = io;
}

// Attaches lines to a module under the key ctl, which avr_io_getirq matches later. Lines passed in
// are used as they are; otherwise new ones are allocated with names built from the module's kind
// and the low byte of ctl. For kind "spi" and low byte '0', "8<in" becomes "8<avr.spi0.in".
avr_irq_t *avr_io_setirqs(avr_io_t *io, uint32_t ctl, int count, avr_irq_t *irqs)
{
    io->irq_count = count;
    if (!irqs) {
        const char **names = nullptr;
        char **built = nullptr;
        if (io->irq_names) {
            built = static_cast<char **>(calloc(size_t(count), sizeof(char *)));
            for (int i = 0; i < count; ++i) {
                const char *t = io->irq_names[i];
                if (!t)
                    continue;
                char buf[64];
                size_t o = 0;
                const char *p = t;
                // Digits and then other non-letters at the front are kept ahead of the "avr."
                // prefix: "8<in" splits into "8<" and "in". The caps stop this part at 12
                // characters.
                while (*p >= '0' && *p <= '9' && o < 8)
                    buf[o++] = *p++;
                while (*p && !((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) && o < 12)
                    buf[o++] = *p++;
                char inst = char(ctl & 0xFF);
                // Capitals are lowered, so 'B' gives "b"; a low byte of space or below means the
                // name carries no instance letter.
                if (uint8_t(inst) > ' ')
                    inst = char((inst >= 'A' && inst <= 'Z') ? inst + 32 : inst);
                else
                    inst = 0;
                int n = snprintf(buf + o, sizeof(buf) - o, "avr.%s", io->kind ? io->kind : "");
                o += size_t(n);
                if (inst && o < sizeof(buf) - 1)
                    buf[o++] = inst;
                snprintf(buf + o, sizeof(buf) - o, ".%s", p);
                built[i] = strdup(buf);
            }
            names = const_cast<const char **>(built);
        }
        irqs = avr_alloc_irq(&io->avr->irq_pool, 0, uint32_t(count), names);
        // avr_init_irq has duplicated the names, so the built strings can go; entries left null
        // are harmless to free.
        if (built) {
            for (int i = 0; i < count; ++i)
                free(built[i]);
            free(built);
        }
    }
    io->irq = irqs;
    io->irq_ioctl_get = ctl;
    return irqs;
}

// Needs an exact ctl match and an index within that module's count; a match with too few lines
// does not end the search.
avr_irq_t *avr_io_getirq(avr_t *avr, uint32_t ctl, int index)
{
    for (avr_io_t *p = avr->io_port; p; p = p->next)
        if (p->irq && p->irq_ioctl_get == ctl && p->irq_count > index && index >= 0)
            return &p->irq[index];
    return nullptr;
}

// Gives the signal line of a data address: index 0 to 7 for one bit, 8 for the whole byte. The
// nine lines are made at the first request and shared by later ones. Addresses below 0x20 are the
// working registers and have none.
avr_irq_t *avr_iomem_getirq(avr_t *avr, uint16_t addr, const char *name, int index)
{
    if (index > 8 || addr < 0x20 || AVR_DATA_TO_IO(addr) >= MAX_IOs)
        return nullptr;
    avr_io_slot_t &slot = avr->io[AVR_DATA_TO_IO(addr)];
    if (!slot.irq) {
        char names[9][24];
        const char *np[9];
        for (int i = 0; i < 8; ++i) {
            snprintf(names[i], sizeof(names[i]), "=avr.io.%04x.%d", addr, i);
            np[i] = names[i];
        }
        snprintf(names[8], sizeof(names[8]), "8=avr.io.%04x.all", addr);
        np[8] = names[8];
        slot.irq = avr_alloc_irq(&avr->irq_pool, 0, 9, np);
        for (int i = 0; i < 8; ++i)
            slot.irq[i].flags |= IRQ_FILTER;
    }
    if (name) {
        // The old name is a duplicate owned by the line, so it is freed before being replaced.
        free(slot.irq[index].name);
        char buf[64];
        snprintf(buf, sizeof(buf), "avr.io.%s", name);
        slot.irq[index].name = strdup(buf);
    }
    return &slot.irq[index];
}

// The first answer other than -1 ends the search. A module must return -1 for requests it does not
// know, or later modules would never be asked.
int avr_ioctl(avr_t *avr, uint32_t ctl, void *param)
{
    for (avr_io_t *p = avr->io_port; p; p = p->next) {
        if (p->ioctl) {
            int r = p->ioctl(p, ctl, param);
            if (r != -1)
                return r;
        }
    }
    return -1;
}

void avr_deallocate_ios(avr_t *avr)
{
    avr_io_t *p = avr->io_port;
    while (p) {
        // Read before the unlinking below clears p->next. The dealloc callback runs while the
        // module's lines and avr pointer are still in place.
        avr_io_t *next = p->next;
        if (p->dealloc)
            p->dealloc(p);
        avr_free_irq(p->irq, uint32_t(p->irq_count));
        p->irq = nullptr;
        p->irq_count = 0;
        p->irq_ioctl_get = 0;
        p->avr = nullptr;
        p->next = nullptr;
        p = next;
    }
    avr->io_port = nullptr;
}

// A register has one reader. Registering the same function and param again is accepted, but a
// different pair aborts.
void avr_register_io_read(avr_t *avr, uint16_t addr, avr_io_read_t read, void *param)
{
    uint16_t a = AVR_DATA_TO_IO(addr);
    if (a >= MAX_IOs) {
        AVR_LOG(avr, LOG_ERROR, "IO: %s(): IO address 0x%04x out of range (max 0x%04x).\n", "avr_register_io_read", a,
                MAX_IOs);
        abort();
    }
    avr_io_slot_t &s = avr->io[a];
    if (s.r && !(s.r == read && s.r_param == param)) {
        AVR_LOG(avr, LOG_ERROR, "IO: %s(): Already registered, refusing to override.\n", "avr_register_io_read");
        AVR_LOG(avr, LOG_ERROR, "IO: %s(%04x : %p/%p): %p/%p\n", "avr_register_io_read", a,
                reinterpret_cast<void *>(s.r), s.r_param, reinterpret_cast<void *>(read), param);
        abort();
    }
    s.r = read;
    s.r_param = param;
}

namespace {
// param carries the index of the shared entry, not a pointer. The writers run in the order
// registered and each gets the same byte.
void avrIoMuxWrite(avr_t *avr, uint16_t addr, uint8_t v, void *param)
{
    int t = int(reinterpret_cast<intptr_t>(param));
    avr_io_mux_t &mux = avr->io_shared_io.io[t];
    for (int i = 0; i < mux.count; ++i)
        mux.writer[i].w(avr, addr, v, mux.writer[i].param);
}
} // namespace

// A lone writer sits directly in the slot. A second, different one moves it into a shared entry
// and puts avrIoMuxWrite in its place. There is room for four shared registers with four writers
// each; going beyond either aborts.
void avr_register_io_write(avr_t *avr, uint16_t addr, avr_io_write_t write, void *param)
{
    uint16_t a = AVR_DATA_TO_IO(addr);
    if (a >= MAX_IOs) {
        AVR_LOG(avr, LOG_ERROR, "IO: %s(): IO address 0x%04x out of range (max 0x%04x).\n", "avr_register_io_write", a,
                MAX_IOs);
        abort();
    }
    avr_io_slot_t &s = avr->io[a];
    if (!s.w || (s.w == write && s.w_param == param)) {
        s.w = write;
        s.w_param = param;
        return;
    }
    if (s.w != avrIoMuxWrite) {
        if (avr->io_shared_io.used >= 4) {
            AVR_LOG(avr, LOG_ERROR, "IO: %s(): Too many shared IO registers.\n", "avr_register_io_write");
            abort();
        }
        int t = avr->io_shared_io.used++;
        AVR_LOG(avr, LOG_TRACE, "IO: %s(%04x): Installing muxer on register.\n", "avr_register_io_write", addr);
        // The existing writer becomes entry 0 before the slot is redirected, so it still runs
        // first.
        avr_io_mux_t &mux = avr->io_shared_io.io[t];
        mux.count = 1;
        mux.writer[0].param = s.w_param;
        mux.writer[0].w = s.w;
        s.w = avrIoMuxWrite;
        s.w_param = reinterpret_cast<void *>(intptr_t(t));
    }
    avr_io_mux_t &mux = avr->io_shared_io.io[int(reinterpret_cast<intptr_t>(s.w_param))];
    if (mux.count >= 4) {
        AVR_LOG(avr, LOG_ERROR, "IO: %s(): Too many callbacks on %04x.\n", "avr_register_io_write", addr);
        abort();
    }
    mux.writer[mux.count].param = param;
    mux.writer[mux.count].w = write;
    mux.count++;
}

// Masks for the same address add up. Only data addresses 0x20 to 0x3F have an entry, so 0x35 uses
// index 0x15; others are ignored silently.
void avr_register_io_write_one_mask(avr_t *avr, uint16_t addr, uint8_t mask)
{
    if (addr < 0x20 || addr > 0x3F)
        return;
    avr->io_shared_w1c[addr - 0x20] |= mask;
}

// ---------------------------------------------------------------- data paths

uint8_t avr_sreg_byte(avr_t *avr)
{
    // The flags live as one byte each in avr->sreg, and bit i comes from sreg[i]. An entry above 1
    // is logged and counts as 0.
    uint8_t s = 0;
    for (int i = 0; i < 8; ++i) {
        if (avr->sreg[i] > 1)
            AVR_LOG(avr, LOG_WARNING, "** Invalid SREG!!\n");
        else if (avr->sreg[i])
            s |= uint8_t(1 << i);
    }
    return s;
}

namespace {

// Out of line, so that the loop over a register's bit lines stays short.
[[gnu::noinline]] void raiseBit(avr_irq_t *irq, uint32_t bit)
{
    avr_raise_irq(irq, bit);
}

// A register's whole-byte line, then its eight bit lines.
inline void raiseRegisterLines(avr_irq_t *lines, uint8_t v)
{
    avr_raise_irq(&lines[8], v);
    for (int i = 0; i < 8; ++i) {
        const uint32_t bit = (v >> i) & 1;
        // the early return of the raise, without its tests for an inverted line
        if ((lines[i].flags & (IRQ_FILTER | IRQ_FRESH | IRQ_INVERT)) != IRQ_FILTER || lines[i].value != bit)
            raiseBit(&lines[i], bit);
    }
}

} // namespace

void _avr_set_r(avr_t *avr, uint16_t r, uint8_t v)
{
    if (r == R_SREG) {
        avr->data[R_SREG] = v;
        for (int i = 0; i < 7; ++i)
            avr->sreg[i] = (v >> i) & 1;
        if (!(v & 0x80)) {
            avr->sreg[S_I] = 0;
            avr->interrupt_state = 0;
        } else if (!avr->sreg[S_I]) {
            avr->sreg[S_I] = 1;
            avr->interrupt_state = -2;
        }
    }
    if (r < 0x20) {
        avr->data[r] = v;
        return;
    }
    uint16_t a = AVR_DATA_TO_IO(r);
    if (a < MAX_IOs) {
        // A registered writer replaces the plain store, so it must store the byte itself if it is
        // to be kept. The lines are raised afterwards, so their hooks find the register updated,
        // but they get the byte as written, not as stored.
        avr_io_slot_t &s = avr->io[a];
        if (s.w)
            s.w(avr, r, v, s.w_param);
        else
            avr->data[r] = v;
        if (s.irq) {
            raiseRegisterLines(s.irq, v);
        }
    } else {
        avr->data[r] = v;
    }
}

void _avr_set_ram(avr_t *avr, uint16_t addr, uint8_t v)
{
    if (addr > avr->io_end)
        avr_core_watch_write(avr, addr, v);
    else
        _avr_set_r(avr, addr, v);
}

uint8_t _avr_get_ram(avr_t *avr, uint16_t addr)
{
    // The flag array is the live copy, so the SREG byte is rebuilt at each read.
    if (addr == R_SREG) {
        avr->data[R_SREG] = avr_sreg_byte(avr);
    } else if (addr >= 0x20 && addr <= 0x136) {
        avr_io_slot_t &s = avr->io[AVR_DATA_TO_IO(addr)];
        // The reader's result is stored before the lines are raised. Reads raise them too, so
        // whole-byte hooks must bear repeated calls with the same value.
        if (s.r)
            avr->data[addr] = s.r(avr, addr, s.r_param);
        if (s.irq) {
            uint8_t v = avr->data[addr];
            raiseRegisterLines(s.irq, v);
        }
    }
    // the watch only warns about and wraps addresses beyond the RAM
    return addr <= avr->ram_end ? avr->data[addr] : avr_core_watch_read(avr, addr);
}

void avr_core_watch_write(avr_t *avr, uint16_t addr, uint8_t v)
{
    ++avr_data_writes;
    if (addr > avr->ram_end) {
        // With ram_end 0x8FF the size is 0x900, so address 0xA05 wraps to 0x105. The wrapped
        // address is stored to directly, without I/O dispatch.
        uint32_t wrapped = addr % (uint32_t(avr->ram_end) + 1);
        AVR_LOG(avr, LOG_WARNING,
                "CORE: *** Wrapping write address PC=%04x SP=%04x O=%04x v=%02x Address %04x %% %04x --> %04x\n",
                avr->pc, _avr_sp_get(avr), _avr_flash_read16le(avr, avr->pc), v, addr, avr->ram_end + 1, wrapped);
        addr = uint16_t(wrapped);
    }
    // Checked after wrapping, so 0x900 with that same size becomes 0 and ends up here.
    if (addr < 0x20) {
        AVR_LOG(
            avr, LOG_ERROR,
            "\x1b[31mCORE: *** Invalid write address PC=%04x SP=%04x O=%04x Address %04x=%02x low registers\x1b[0m\n",
            avr->pc, _avr_sp_get(avr), _avr_flash_read16le(avr, avr->pc), addr, v);
        crash(avr);
    }
    avr->data[addr] = v;
}

// Returns the stored byte without calling a register's reader, even if the wrapped address falls
// in the I/O range.
uint8_t avr_core_watch_read(avr_t *avr, uint16_t addr)
{
    if (addr > avr->ram_end) {
        uint32_t wrapped = addr % (uint32_t(avr->ram_end) + 1);
        AVR_LOG(avr, LOG_WARNING,
                "CORE: *** Wrapping read address PC=%04x SP=%04x O=%04x Address %04x %% %04x --> %04x\n\x1b[0m",
                avr->pc, _avr_sp_get(avr), _avr_flash_read16le(avr, avr->pc), addr, avr->ram_end + 1, wrapped);
        addr = uint16_t(wrapped);
    }
    return avr->data[addr];
}

} // namespace studio::arduino
