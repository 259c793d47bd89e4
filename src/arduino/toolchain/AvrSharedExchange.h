// The shared-memory carrier of the AVR helper's protocol: the very bytes the
// pipes carry, in two byte rings of one memory file (studio → helper and
// helper → studio), each side with an eventfd that wakes it while it sleeps.
// A side marks itself asleep before it waits and looks at the rings once
// more; a side that moves a ring rings the peer's bell only while the peer
// is marked asleep, so a peer that spins costs no system call. A peer asleep
// in waitFor may also be forewarned shortly before a write: it wakes while
// the other side finishes and spins for the bytes, so that its wake-up
// overlaps the work instead of following it.
//
// Each side notes the processor it waits on. A wait whose peer was last seen
// on the same processor does not spin: the peer could run only once the spin
// gave the processor up, so the wait sleeps at once (on a machine short of
// cores the two sides often share one).
//
// Used by the helper and by its clients alike (no Qt: the helper and the
// benchmarks include it as it is).
#pragma once

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace studio::arduino {

class AvrSharedExchange
{
public:
    enum Side { Studio = 0, Helper = 1 };
    // The studio's offer on the helper's command line: this option, then
    // "memory,helper bell,studio bell" as descriptor numbers.
    static constexpr const char *kOption = "--shm";
    // The helper's answer: this member of its "ready" event with this value.
    static constexpr const char *kReadyMember = "exchange";
    static constexpr const char *kReadyValue = "shm";
    static constexpr uint32_t kRingBytes = 1u << 20;

    AvrSharedExchange() = default;
    AvrSharedExchange(const AvrSharedExchange &) = delete;
    AvrSharedExchange &operator=(const AvrSharedExchange &) = delete;
    ~AvrSharedExchange() { close(); }

    // The studio's side: a fresh memory file and two bells, none of them
    // inherited by a child unless keepAcrossExec runs in it.
    bool create()
    {
        close();
        m_side = Studio;
        m_memory = int(memfdCreate());
        m_bells[Studio] = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_bells[Helper] = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        const size_t size = kDataOffset + 2 * size_t(kRingBytes);
        if (m_memory < 0 || m_bells[Studio] < 0 || m_bells[Helper] < 0 || ftruncate(m_memory, off_t(size)) != 0
            || !map(size)) {
            close();
            return false;
        }
        m_layout->ringBytes = kRingBytes;
        m_layout->magic = kMagic; // last: a mapping with the mark is whole
        return true;
    }

    // The value that follows kOption.
    std::string offer() const
    {
        return std::to_string(m_memory) + ',' + std::to_string(m_bells[Helper]) + ',' + std::to_string(m_bells[Studio]);
    }

    // In the child between fork and exec (async-signal-safe): the three
    // descriptors stay open in the helper.
    void keepAcrossExec() const
    {
        for (const int fd : {m_memory, m_bells[Studio], m_bells[Helper]}) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0)
                fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
    }

    // The helper's side: the studio's offer; false (and nothing kept open by
    // this object) when the text or the memory is not the studio's.
    bool attach(const char *offer)
    {
        close();
        m_side = Helper;
        int fds[3];
        const char *at = offer;
        for (int i = 0; i < 3; ++i) {
            char *end = nullptr;
            errno = 0;
            const long v = std::strtol(at, &end, 10);
            if (end == at || errno || v < 0 || v > INT_MAX || *end != (i < 2 ? ',' : '\0'))
                return false;
            fds[i] = int(v);
            at = end + 1;
        }
        struct stat st
        {};
        if (fstat(fds[0], &st) != 0 || size_t(st.st_size) < kDataOffset + 2 * size_t(kRingBytes))
            return false;
        for (int i = 1; i < 3; ++i) {
            const int flags = fcntl(fds[i], F_GETFL);
            if (flags < 0 || !(flags & O_NONBLOCK))
                return false;
        }
        m_memory = fds[0];
        m_bells[Helper] = fds[1];
        m_bells[Studio] = fds[2];
        if (!map(kDataOffset + 2 * size_t(kRingBytes)) || m_layout->magic != kMagic
            || m_layout->ringBytes != kRingBytes) {
            unmap();
            m_memory = m_bells[0] = m_bells[1] = -1; // the descriptors are not ours to close
            return false;
        }
        for (int fd : fds)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        m_tailSeen = m_layout->ring[m_side].tail.load(std::memory_order_acquire);
        m_head = m_layout->ring[m_side].head.load(std::memory_order_relaxed);
        m_tail = m_layout->ring[peer()].tail.load(std::memory_order_relaxed);
        return true;
    }

    bool isOpen() const { return m_layout != nullptr; }

    // Moves up to `max` bytes that have come; wakes a sleeping peer when it did.
    size_t read(char *to, size_t max)
    {
        Ring &ring = m_layout->ring[peer()];
        const uint64_t tail = m_tail; // moved by this side alone
        const uint64_t head = ring.head.load(std::memory_order_acquire);
        size_t n = size_t(head - tail);
        if (n > max)
            n = max;
        if (!n)
            return 0;
        copyOut(ringData(peer()), tail, to, n);
        m_tail = tail + n;
        ring.tail.store(m_tail, std::memory_order_seq_cst);
        wakePeer();
        return n;
    }

    // Moves what fits of `n` bytes; wakes a sleeping peer when it did.
    size_t write(const char *from, size_t n)
    {
        Ring &ring = m_layout->ring[m_side];
        // this side's own count: the shared one's line stays with the reader,
        // which polls it, until the store below
        const uint64_t head = m_head;
        // the peer's tail only when the one seen last leaves too little room:
        // its cache line then stays with the reader, which moves it
        if (kRingBytes - size_t(head - m_tailSeen) < n)
            m_tailSeen = ring.tail.load(std::memory_order_acquire);
        const size_t room = kRingBytes - size_t(head - m_tailSeen);
        if (n > room)
            n = room;
        if (!n)
            return 0;
        copyIn(ringData(m_side), head, from, n);
        m_head = head + n;
        ring.head.store(m_head, std::memory_order_seq_cst);
        wakePeer();
        claimAhead();
        return n;
    }

    // Room for `n` bytes in one run at the head of this side's ring: where
    // they go, or null when the reader or the ring's end leaves less. Written
    // there, they go to the peer with publish(n); until then it sees nothing.
    char *claim(size_t n)
    {
        const size_t at = size_t(m_head % kRingBytes);
        if (!n || n > kRingBytes - at)
            return nullptr;
        if (kRingBytes - size_t(m_head - m_tailSeen) < n) {
            m_tailSeen = m_layout->ring[m_side].tail.load(std::memory_order_acquire);
            if (kRingBytes - size_t(m_head - m_tailSeen) < n)
                return nullptr;
        }
        return ringData(m_side) + at;
    }
    // Hands the `n` bytes written where claim(n) pointed to the peer; wakes
    // it when it sleeps.
    void publish(size_t n)
    {
        m_head += n;
        m_layout->ring[m_side].head.store(m_head, std::memory_order_seq_cst);
        wakePeer();
        claimAhead();
    }

    // The bytes that have come and are not read yet.
    size_t available() const { return size_t(m_layout->ring[peer()].head.load(std::memory_order_acquire) - m_tail); }

    bool readable() const { return m_layout->ring[peer()].head.load(std::memory_order_seq_cst) != m_tail; }
    bool writable() const { return m_head - m_layout->ring[m_side].tail.load(std::memory_order_seq_cst) < kRingBytes; }
    // Nothing written that the peer has not read.
    bool drained() const { return m_head == m_layout->ring[m_side].tail.load(std::memory_order_seq_cst); }

    // This side's bell, readable when the peer rang it.
    int bell() const { return m_bells[m_side]; }
    void drainBell()
    {
        uint64_t count;
        while (::read(m_bells[m_side], &count, sizeof count) < 0 && errno == EINTR) {}
    }
    // Marked asleep, the peer rings at every move of a ring. Mark first,
    // then look at the rings again, then wait. `forewarned`: the peer may
    // also ring shortly before it writes (forewarn), for a side that spins
    // once woken, as waitFor does.
    void setAsleep(bool asleep, bool forewarned = false)
    {
        m_layout->asleep[m_side].value.store(asleep ? (forewarned ? kAsleepForewarned : kAsleep) : kAwake,
                                             std::memory_order_seq_cst);
    }

    // Rings a peer asleep in waitFor when this side is about to write (its
    // work nearly done); true when it rang. A peer asleep otherwise, or awake,
    // is left alone.
    bool forewarn()
    {
        if (m_layout->asleep[peer()].value.load(std::memory_order_seq_cst) != kAsleepForewarned)
            return false;
        ring();
        return true;
    }

    enum Wait { Ready, TimedOut, OtherFd };
    // Waits until `ready()` holds: spins for `spinNs` (its first microseconds
    // without yielding the processor) while the peer was last seen on
    // another processor, then sleeps on the
    // bell (and `otherFd` when not -1, for its POLLIN or hang-up) for at most
    // `timeoutMs` (-1: no limit). A bell that brings nothing (a forewarning)
    // starts another spin of `spinNs`.
    template <typename Condition> Wait waitFor(const Condition &ready, int64_t spinNs, int timeoutMs, int otherFd = -1)
    {
        if (ready())
            return Wait::Ready;
        int here = noteProcessor();
        if (m_side == Helper && sharesProcessor(here))
            here = moveOff(here);
        auto spin = [&] {
            if (spinNs <= 0 || sharesProcessor(here))
                return false;
            const int64_t start = nowNs();
            // First polls with only a pause between them, the clock read
            // every few of them: a peer that answers within microseconds is
            // seen at once, without a system call in the way.
            const int64_t pure = spinNs < kPureSpinNs ? spinNs : kPureSpinNs;
            int64_t now = start;
            do {
                for (int i = 0; i < kPollsPerClock; ++i) {
                    if (ready())
                        return true;
                    pause();
                }
                now = nowNs();
                if (sharesProcessor(here))
                    return false;
            } while (now - start < pure);
            while (now - start < spinNs) {
                for (int i = 0; i < 4; ++i) {
                    if (ready())
                        return true;
                    pause();
                }
                sched_yield(); // a loaded machine runs others meanwhile, the peer too
                here = noteProcessor();
                if (sharesProcessor(here))
                    return false;
                now = nowNs();
            }
            return false;
        };
        if (spin())
            return Wait::Ready;
        const int64_t deadline = timeoutMs < 0 ? -1 : nowNs() + int64_t(timeoutMs) * 1000000;
        for (;;) {
            setAsleep(true, true);
            if (ready()) {
                setAsleep(false);
                return Wait::Ready;
            }
            int wait = -1;
            if (deadline >= 0) {
                const int64_t left = deadline - nowNs();
                if (left <= 0) {
                    setAsleep(false);
                    return Wait::TimedOut;
                }
                wait = int((left + 999999) / 1000000);
            }
            pollfd fds[2] = {{m_bells[m_side], POLLIN, 0}, {otherFd, POLLIN, 0}};
            const int got = ::poll(fds, otherFd >= 0 ? 2 : 1, wait);
            setAsleep(false);
            here = noteProcessor(); // a woken side often runs elsewhere
            if (got > 0 && (fds[0].revents & POLLIN))
                drainBell();
            if (ready())
                return Wait::Ready;
            if (got > 0 && otherFd >= 0 && fds[1].revents)
                return Wait::OtherFd;
            if (got > 0 && (fds[0].revents & POLLIN) && spin())
                return Wait::Ready;
        }
    }

    void close()
    {
        unmap();
        if (m_side == Studio) {
            for (int fd : {m_memory, m_bells[0], m_bells[1]})
                if (fd >= 0)
                    ::close(fd);
        }
        m_memory = m_bells[0] = m_bells[1] = -1;
        m_tailSeen = m_head = m_tail = 0;
    }

    // The monotonic clock the waits run on, in nanoseconds.
    static int64_t nowNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

private:
    static constexpr uint64_t kMagic = 0x3165786552564b; // a mark, its last byte the layout's version
    // The asleep marks: any but kAwake rings at every move of a ring.
    static constexpr uint32_t kAwake = 0, kAsleep = 1, kAsleepForewarned = 2;
    static constexpr size_t kDataOffset = 4096;
    // The part of a spin that polls without yielding, and the polls between
    // two reads of the clock in it (a pause is tens of nanoseconds).
    static constexpr int64_t kPureSpinNs = 25000;
    static constexpr int kPollsPerClock = 32;
    static constexpr int64_t kMoveOffNs = 1000000;
    // The lines claimAhead asks for: a little more than a long line's.
    static constexpr size_t kLine = 64, kClaimLines = 8;

    struct alignas(64) Flag
    {
        std::atomic<uint32_t> value;
        // the processor the side last waited on, plus one (0: not known)
        std::atomic<uint32_t> processor;
    };
    struct alignas(64) Ring
    {
        alignas(64) std::atomic<uint64_t> head; // bytes written, moved by the writer
        alignas(64) std::atomic<uint64_t> tail; // bytes read, moved by the reader
    };
    // Ring 0 carries studio → helper, ring 1 helper → studio; their bytes
    // follow from kDataOffset on, ring 0's first.
    struct Layout
    {
        uint64_t magic;
        uint32_t ringBytes;
        Flag asleep[2];
        Ring ring[2];
    };
    static_assert(sizeof(Layout) <= kDataOffset);
    static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

    static long memfdCreate()
    {
#ifdef MFD_CLOEXEC
        return memfd_create("kelvaris-avr-exchange", MFD_CLOEXEC);
#else
        return -1;
#endif
    }

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    int peer() const
    {
        return 1 - m_side;
    }

    // The processor this side runs on, noted for the peer (written only when
    // it changed, so that the line stays shared); -1 when not known.
    int noteProcessor()
    {
        const int cpu = sched_getcpu();
        const uint32_t mark = cpu < 0 ? 0 : uint32_t(cpu) + 1;
        std::atomic<uint32_t> &mine = m_layout->asleep[m_side].processor;
        if (mine.load(std::memory_order_relaxed) != mark)
            mine.store(mark, std::memory_order_relaxed);
        return cpu;
    }
    // The helper on the studio's processor: moved to another one it may run
    // on, its own set of processors then as it was (so the scheduler may
    // bring it back later). A sleeping studio woken by the helper's bell
    // often wakes there, and the two would then sleep and wake at every
    // exchange. At most once per kMoveOffNs; the processor it runs on then.
    int moveOff(int here)
    {
        const int64_t now = nowNs();
        if (now - m_movedOffAt < kMoveOffNs)
            return here;
        m_movedOffAt = now;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(here, &allowed)
            || CPU_COUNT(&allowed) < 2)
            return here;
        cpu_set_t others = allowed;
        CPU_CLR(here, &others);
        if (sched_setaffinity(0, sizeof others, &others) != 0)
            return here;
        sched_setaffinity(0, sizeof allowed, &allowed);
        return noteProcessor();
    }
    // The peer was last seen waiting on processor `here`.
    bool sharesProcessor(int here) const
    {
        return here >= 0 && m_layout->asleep[peer()].processor.load(std::memory_order_relaxed) == uint32_t(here) + 1;
    }
    char *ringData(int ring) const
    {
        return m_data + size_t(ring) * kRingBytes;
    }

    static void copyOut(const char *data, uint64_t from, char *to, size_t n)
    {
        const size_t at = size_t(from % kRingBytes);
        const size_t first = n < kRingBytes - at ? n : kRingBytes - at;
        std::memcpy(to, data + at, first);
        std::memcpy(to + first, data, n - first);
    }
    static void copyIn(char *data, uint64_t to, const char *from, size_t n)
    {
        const size_t at = size_t(to % kRingBytes);
        const size_t first = n < kRingBytes - at ? n : kRingBytes - at;
        std::memcpy(data + at, from, first);
        std::memcpy(data, from + first, n - first);
    }

    // Asks for the lines the next writes fill, those wholly past the head
    // (the reader never looks there), while this side would wait anyway:
    // a write then stores into lines it holds instead of fetching them one by
    // one before its head can be seen.
    void claimAhead() const
    {
#if defined(__x86_64__) || defined(__i386__)
        const char *data = ringData(m_side);
        const size_t first = (size_t(m_head % kRingBytes) + kLine) & ~(kLine - 1);
        for (size_t i = 0; i < kClaimLines; ++i) {
            const char *line = data + (first + i * kLine) % kRingBytes;
            asm volatile("prefetchw %0" : : "m"(*line));
        }
#endif
    }

    void wakePeer()
    {
        if (m_layout->asleep[peer()].value.load(std::memory_order_seq_cst) != kAwake)
            ring();
    }
    void ring()
    {
        const uint64_t one = 1;
        while (::write(m_bells[peer()], &one, sizeof one) < 0 && errno == EINTR) {}
    }

    bool map(size_t size)
    {
        void *at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_memory, 0);
        if (at == MAP_FAILED)
            return false;
        m_layout = static_cast<Layout *>(at);
        m_mapped = size;
        m_data = static_cast<char *>(at) + kDataOffset;
        return true;
    }
    void unmap()
    {
        if (m_layout)
            munmap(m_layout, m_mapped);
        m_layout = nullptr;
        m_data = nullptr;
        m_mapped = 0;
    }

    Layout *m_layout = nullptr;
    char *m_data = nullptr;
    size_t m_mapped = 0;
    int m_memory = -1;
    int m_bells[2] = {-1, -1};
    Side m_side = Studio;
    // the tail of this side's ring as this side saw it last: never ahead of
    // the true one, so the room it leaves is never more than there is
    uint64_t m_tailSeen = 0;
    // this side's ring's head and the peer's ring's tail, each moved by this
    // side alone, kept here so that neither is read back from shared lines
    uint64_t m_head = 0, m_tail = 0;
    int64_t m_movedOffAt = INT64_MIN / 2;
};

} // namespace studio::arduino
