// The shared-memory exchange's two ends in one process: the bytes in order
// across the ring's end, a full ring, the room a write finds, the bells and
// forewarnings, waits that spin only while the peer waits on another
// processor, a helper's end that moves off the studio's processor, and
// offers the helper's end refuses.
#include "arduino/toolchain/AvrSharedExchange.h"

#include <QByteArray>
#include <QTest>

#include <cstring>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using studio::arduino::AvrSharedExchange;

namespace {

constexpr size_t kRing = AvrSharedExchange::kRingBytes;

bool bellRang(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

QByteArray pattern(size_t size, unsigned seed)
{
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[qsizetype(i)] = char(seed >> 16);
    }
    return out;
}

} // namespace

class TestAvrSharedExchange : public QObject
{
    Q_OBJECT
private slots:
    void bytesCrossInOrder_data()
    {
        QTest::addColumn<int>("writeChunk");
        QTest::addColumn<int>("readChunk");
        QTest::newRow("bytes") << 1 << 7;
        QTest::newRow("lines") << 517 << 65536;
        QTest::newRow("larger than the ring") << int(kRing + 4099) << 300000;
        QTest::newRow("ring sized") << int(kRing) << int(kRing);
    }
    void bytesCrossInOrder()
    {
        QFETCH(int, writeChunk);
        QFETCH(int, readChunk);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        // both ways, three times round the ring, in pieces that do not divide it
        const QByteArray sent = pattern(3 * kRing + 12345, unsigned(writeChunk));
        for (int direction = 0; direction < 2; ++direction) {
            AvrSharedExchange &from = direction ? helper : studio;
            AvrSharedExchange &to = direction ? studio : helper;
            QByteArray got;
            qsizetype at = 0;
            QByteArray chunk(readChunk, Qt::Uninitialized);
            while (got.size() < sent.size()) {
                if (at < sent.size())
                    at += qsizetype(
                        from.write(sent.constData() + at, size_t(std::min<qsizetype>(writeChunk, sent.size() - at))));
                const size_t n = to.read(chunk.data(), size_t(chunk.size()));
                QVERIFY(n || at < sent.size());
                got.append(chunk.constData(), qsizetype(n));
            }
            QVERIFY(!to.readable());
            QVERIFY(from.drained());
            QVERIFY(got == sent);
        }
    }

    void fullRingTakesWhatFits()
    {
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        const QByteArray bytes = pattern(kRing + 10, 1);
        QCOMPARE(studio.write(bytes.constData(), size_t(bytes.size())), kRing);
        QVERIFY(!studio.writable());
        QCOMPARE(studio.write("x", 1), size_t(0));
        char ten[10];
        QCOMPARE(helper.read(ten, sizeof ten), sizeof ten);
        QVERIFY(studio.writable());
        QCOMPARE(studio.write(bytes.constData() + kRing, 10), size_t(10));
        QVERIFY(!studio.writable());
        QByteArray rest(qsizetype(kRing), Qt::Uninitialized);
        QCOMPARE(helper.read(rest.data(), kRing), kRing);
        QVERIFY(rest == bytes.mid(10));
    }

    // Room claimed at the head: given only when it lies in one run before
    // the ring's end and the reader; what is written there reaches the
    // reader only once published, after the bytes written before it.
    // `available` counts what the reader has yet to take.
    void claimedRoom_data()
    {
        QTest::addColumn<int>("before"); // written and read first, placing the head
        QTest::addColumn<int>("unread"); // written and left unread
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("given");
        QTest::newRow("at the start") << 0 << 0 << 75 << true;
        QTest::newRow("behind unread bytes") << 5 << 7 << 300 << true;
        QTest::newRow("up to the ring's end") << int(kRing - 75) << 0 << 75 << true;
        QTest::newRow("across the ring's end") << int(kRing - 40) << 0 << 75 << false;
        QTest::newRow("filling the ring") << 300 << int(kRing - 75) << 75 << true;
        QTest::newRow("a byte too many") << 300 << int(kRing - 74) << 75 << false;
        QTest::newRow("the ring full") << 0 << int(kRing) << 1 << false;
        QTest::newRow("nothing asked") << 0 << 0 << 0 << false;
    }
    void claimedRoom()
    {
        QFETCH(int, before);
        QFETCH(int, unread);
        QFETCH(int, asked);
        QFETCH(bool, given);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        QByteArray scratch(qsizetype(kRing), Qt::Uninitialized);
        QCOMPARE(studio.write(scratch.constData(), size_t(before)), size_t(before));
        QCOMPARE(helper.available(), size_t(before));
        QCOMPARE(helper.read(scratch.data(), kRing), size_t(before));
        const QByteArray first = pattern(size_t(unread), 3);
        QCOMPARE(studio.write(first.constData(), size_t(unread)), size_t(unread));
        const QByteArray claimed = pattern(size_t(asked), 4);
        char *at = studio.claim(size_t(asked));
        QCOMPARE(at != nullptr, given);
        QByteArray expected = first;
        if (at) {
            std::memcpy(at, claimed.constData(), size_t(asked));
            QCOMPARE(helper.available(), size_t(unread)); // not yet published
            studio.publish(size_t(asked));
            expected += claimed;
        }
        QCOMPARE(helper.available(), size_t(expected.size()));
        QByteArray got(qsizetype(kRing), Qt::Uninitialized);
        const size_t n = helper.read(got.data(), kRing);
        QCOMPARE(n, size_t(expected.size()));
        QVERIFY(got.left(qsizetype(n)) == expected);
        QCOMPARE(helper.available(), size_t(0));
        QVERIFY(studio.drained());
        // a plain write after it goes on where it ended
        QCOMPARE(studio.write("after", 5), size_t(5));
        QCOMPARE(helper.read(got.data(), kRing), size_t(5));
        QVERIFY(got.left(5) == "after");
    }

    // The room a write finds after the ring has gone round, the reader
    // having freed some of it since the writer last looked; for `fresh` a
    // writer end attached only now, after the ring's first rounds.
    void roomAfterTheReaderMoved_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("freed");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("less freed than asked") << 0 << 10 << 300 << false;
        QTest::newRow("as much freed as asked") << 1 << 300 << 300 << false;
        QTest::newRow("more freed than asked") << 2 << 5000 << 300 << false;
        QTest::newRow("nothing freed") << 3 << 0 << 1 << false;
        QTest::newRow("fresh end, some freed") << 3 << 10 << 300 << true;
        QTest::newRow("fresh end, nothing freed") << 2 << 0 << 1 << true;
    }
    void roomAfterTheReaderMoved()
    {
        QFETCH(int, rounds);
        QFETCH(int, freed);
        QFETCH(int, asked);
        QFETCH(bool, fresh);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        QByteArray scratch(qsizetype(kRing), Qt::Uninitialized);
        // round the ring (helper → studio) a few times, a bit past its start
        for (int r = 0; r < rounds; ++r) {
            QCOMPARE(helper.write(scratch.constData(), kRing - 77), kRing - 77);
            QCOMPARE(studio.read(scratch.data(), kRing), kRing - 77);
        }
        const QByteArray sent = pattern(kRing + size_t(asked), unsigned(rounds));
        QCOMPARE(helper.write(sent.constData(), kRing), kRing);
        QCOMPARE(studio.read(scratch.data(), size_t(freed)), size_t(freed));
        AvrSharedExchange later;
        AvrSharedExchange &writer = fresh ? later : helper;
        if (fresh)
            QVERIFY(later.attach(studio.offer().c_str()));
        const size_t took = writer.write(sent.constData() + kRing, size_t(asked));
        QCOMPARE(took, size_t(std::min(freed, asked)));
        QVERIFY(!writer.writable() || freed > asked);
        // what was not read yet is whole, and the new bytes follow it
        QByteArray got(qsizetype(kRing), Qt::Uninitialized);
        const size_t n = studio.read(got.data(), kRing);
        QCOMPARE(n, kRing - size_t(freed) + took);
        QVERIFY(got.left(qsizetype(n)) == sent.mid(freed, qsizetype(n)));
    }

    // A reader end attached only after the ring has gone round takes on
    // where the last reader stopped: what it reads is the unread rest, and
    // the writer finds the room that reader left.
    void freshReaderTakesOn_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("unread");
        QTest::newRow("at the start, nothing unread") << 0 << 0;
        QTest::newRow("after a round, some unread") << 1 << 300;
        QTest::newRow("after rounds, across the end") << 3 << 5000;
        QTest::newRow("after rounds, the ring full") << 2 << int(kRing);
    }
    void freshReaderTakesOn()
    {
        QFETCH(int, rounds);
        QFETCH(int, unread);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        QByteArray scratch(qsizetype(kRing), Qt::Uninitialized);
        QByteArray sent;
        {
            AvrSharedExchange helper;
            QVERIFY(helper.attach(studio.offer().c_str()));
            // studio → helper, round the ring a bit past its start each time
            for (int r = 0; r < rounds; ++r) {
                QCOMPARE(studio.write(scratch.constData(), kRing - 77), kRing - 77);
                QCOMPARE(helper.read(scratch.data(), kRing), kRing - 77);
            }
            sent = pattern(size_t(unread), unsigned(rounds + 7));
            QCOMPARE(studio.write(sent.constData(), sent.size()), size_t(unread));
        }
        AvrSharedExchange later;
        QVERIFY(later.attach(studio.offer().c_str()));
        QCOMPARE(later.readable(), unread > 0);
        QByteArray got(qsizetype(kRing), Qt::Uninitialized);
        QCOMPARE(later.read(got.data(), kRing), size_t(unread));
        QVERIFY(got.left(unread) == sent);
        QVERIFY(!later.readable());
        QVERIFY(studio.drained());
        QCOMPARE(studio.write(scratch.constData(), kRing), kRing);
    }

    void bellsRingOnlyForASleeper()
    {
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        char byte = 0;
        // awake: no bell for a write, none for a read
        studio.write("a", 1);
        QVERIFY(!bellRang(helper.bell()));
        helper.read(&byte, 1);
        QVERIFY(!bellRang(studio.bell()));
        // asleep: each move of a ring rings the sleeper
        helper.setAsleep(true);
        studio.write("b", 1);
        QVERIFY(bellRang(helper.bell()));
        helper.drainBell();
        QVERIFY(!bellRang(helper.bell()));
        studio.setAsleep(true);
        helper.read(&byte, 1);
        QCOMPARE(byte, 'b');
        QVERIFY(bellRang(studio.bell()));
        // nothing moved, nothing rung
        studio.drainBell();
        QCOMPARE(helper.read(&byte, 1), size_t(0));
        QVERIFY(!bellRang(studio.bell()));
    }

    // A forewarning rings only a side asleep in a wait that spins once woken;
    // a write rings every sleeper.
    void forewarnings_data()
    {
        QTest::addColumn<bool>("asleep");
        QTest::addColumn<bool>("forewarned");
        QTest::addColumn<bool>("rung");
        QTest::newRow("awake") << false << false << false;
        QTest::newRow("awake, marked for forewarnings") << false << true << false;
        QTest::newRow("asleep in an event loop") << true << false << false;
        QTest::newRow("asleep in a wait") << true << true << true;
    }
    void forewarnings()
    {
        QFETCH(bool, asleep);
        QFETCH(bool, forewarned);
        QFETCH(bool, rung);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        studio.setAsleep(asleep, forewarned);
        QCOMPARE(helper.forewarn(), rung);
        QCOMPARE(bellRang(studio.bell()), rung);
        studio.drainBell();
        // the write itself rings whoever sleeps
        helper.write("z", 1);
        QCOMPARE(bellRang(studio.bell()), asleep);
    }

    void waits_data()
    {
        QTest::addColumn<bool>("data");
        QTest::addColumn<bool>("other");
        QTest::addColumn<int>("result");
        QTest::newRow("bytes there") << true << false << int(AvrSharedExchange::Ready);
        QTest::newRow("the other descriptor") << false << true << int(AvrSharedExchange::OtherFd);
    }
    void waits()
    {
        QFETCH(bool, data);
        QFETCH(bool, other);
        QFETCH(int, result);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        int pipeFds[2];
        QCOMPARE(pipe(pipeFds), 0);
        if (data)
            studio.write("x", 1);
        if (other)
            QCOMPARE(::write(pipeFds[1], "y", 1), ssize_t(1));
        const auto got = helper.waitFor([&] { return helper.readable(); }, 1000, 10000, pipeFds[0]);
        QCOMPARE(int(got), result);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }

    // A wait returns at the poll that finds the condition, whether that comes
    // in its first polls, after clock reads or once it yields between polls.
    void spinsUntilReady_data()
    {
        QTest::addColumn<int>("polls");
        QTest::newRow("at once") << 1;
        QTest::newRow("second poll") << 2;
        QTest::newRow("around the first clock read") << 33;
        QTest::newRow("many clock reads later") << 20000;
    }
    void spinsUntilReady()
    {
        QFETCH(int, polls);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        int n = 0;
        // a spin of a minute: the condition comes first however loaded the machine
        const auto got = helper.waitFor([&] { return ++n >= polls; }, int64_t(60) * 1000000000, 0);
        QCOMPARE(int(got), int(AvrSharedExchange::Ready));
        QCOMPARE(n, polls);
        // awake again: a write does not ring it
        studio.write("x", 1);
        QVERIFY(!bellRang(helper.bell()));
    }

    // A wait spins while its peer was last seen waiting on another processor
    // (or not seen yet), and sleeps at once when the peer waited on this one:
    // there the peer could run only once the spin ended.
    void spinsOnlyWhileThePeerIsElsewhere_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("spins");
        QTest::newRow("not seen yet") << QStringLiteral("none") << true;
        QTest::newRow("seen on this processor") << QStringLiteral("here") << false;
        QTest::newRow("seen on another processor") << QStringLiteral("elsewhere") << true;
    }
    void spinsOnlyWhileThePeerIsElsewhere()
    {
        QFETCH(QString, peer);
        QFETCH(bool, spins);
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        const int here = sched_getcpu();
        QVERIFY(here >= 0);
        int other = -1;
        for (int c = 0; c < CPU_SETSIZE && other < 0; ++c)
            if (c != here && CPU_ISSET(c, &before))
                other = c;
        if (peer == QLatin1String("elsewhere") && other < 0)
            QSKIP("one processor only");
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(here, &one);
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        // the studio's end waits once (not ready at its first look), noting its processor
        auto noteStudio = [&studio] {
            int looks = 0;
            return studio.waitFor([&] { return ++looks > 1; }, 0, 0) == AvrSharedExchange::Ready;
        };
        if (peer == QLatin1String("here")) {
            QVERIFY(noteStudio());
        } else if (peer == QLatin1String("elsewhere")) {
            const pid_t child = fork();
            if (child == 0) {
                cpu_set_t there;
                CPU_ZERO(&there);
                CPU_SET(other, &there);
                const bool ok =
                    sched_setaffinity(0, sizeof there, &there) == 0 && sched_getcpu() == other && noteStudio();
                _exit(ok ? 0 : 1);
            }
            int status = -1;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        int n = 0;
        // a spin of a minute: a spinning wait finds the condition at its 40th poll
        const auto got = helper.waitFor([&] { return ++n >= 40; }, int64_t(60) * 1000000000, 0);
        sched_setaffinity(0, sizeof before, &before);
        if (spins) {
            QCOMPARE(int(got), int(AvrSharedExchange::Ready));
            QCOMPARE(n, 40);
        } else {
            // the first look, then the look after marking itself asleep
            QCOMPARE(int(got), int(AvrSharedExchange::TimedOut));
            QCOMPARE(n, 2);
        }
    }

    // The helper's end, waiting on the processor the studio was last seen
    // on, moves to another processor it may run on and spins there; its set
    // of processors is as before afterwards. The studio's end never moves.
    void helperMovesOffTheStudiosProcessor_data()
    {
        QTest::addColumn<bool>("helperWaits");
        QTest::newRow("the helper's end waits") << true;
        QTest::newRow("the studio's end waits") << false;
    }
    void helperMovesOffTheStudiosProcessor()
    {
        QFETCH(bool, helperWaits);
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        int here = sched_getcpu();
        QVERIFY(here >= 0);
        int other = -1;
        for (int c = 0; c < CPU_SETSIZE && other < 0; ++c)
            if (c != here && CPU_ISSET(c, &before))
                other = c;
        if (other < 0)
            QSKIP("one processor only");
        cpu_set_t two;
        CPU_ZERO(&two);
        CPU_SET(here, &two);
        CPU_SET(other, &two);
        QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
        here = sched_getcpu();
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        AvrSharedExchange &peer = helperWaits ? studio : helper;
        AvrSharedExchange &waiter = helperWaits ? helper : studio;
        // the peer waits once (not ready at its first look) on this processor
        int looks = 0;
        QCOMPARE(int(peer.waitFor([&] { return ++looks > 1; }, 0, 0)), int(AvrSharedExchange::Ready));
        const bool stillHere = sched_getcpu() == here;
        int n = 0;
        const auto got = waiter.waitFor([&] { return ++n >= 40; }, int64_t(60) * 1000000000, 0);
        cpu_set_t after;
        QCOMPARE(sched_getaffinity(0, sizeof after, &after), 0);
        sched_setaffinity(0, sizeof before, &before);
        if (!stillHere)
            QSKIP("moved by the scheduler meanwhile");
        QVERIFY(CPU_EQUAL(&after, &two));
        if (helperWaits) {
            QCOMPARE(int(got), int(AvrSharedExchange::Ready));
            QCOMPARE(n, 40);
        } else {
            QCOMPARE(int(got), int(AvrSharedExchange::TimedOut));
            QCOMPARE(n, 2);
        }
    }

    // Nothing comes: the wait gives up at its limit and leaves the side awake.
    void waitTimesOutAwake()
    {
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        AvrSharedExchange helper;
        QVERIFY(helper.attach(studio.offer().c_str()));
        QCOMPARE(int(helper.waitFor([&] { return helper.readable(); }, 1000, 0)), int(AvrSharedExchange::TimedOut));
        studio.write("x", 1);
        QVERIFY(!bellRang(helper.bell()));
        QVERIFY(helper.readable());
    }

    void refusedOffers_data()
    {
        QTest::addColumn<QByteArray>("offer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("two numbers") << QByteArray("3,4");
        QTest::newRow("four numbers") << QByteArray("3,4,5,6");
        QTest::newRow("signs") << QByteArray("-3,4,5");
        QTest::newRow("spaces") << QByteArray("3, 4,5");
        QTest::newRow("huge") << QByteArray("99999999999999999999,4,5");
        QTest::newRow("closed") << QByteArray("900,901,902");
    }
    void refusedOffers()
    {
        QFETCH(QByteArray, offer);
        AvrSharedExchange helper;
        QVERIFY(!helper.attach(offer.constData()));
        QVERIFY(!helper.isOpen());
    }

    void refusedMemory_data()
    {
        QTest::addColumn<size_t>("size");
        QTest::newRow("too small") << size_t(4096);
        QTest::newRow("without the mark") << size_t(4096 + 2 * kRing);
    }
    void refusedMemory()
    {
        // a memory file that is not the studio's, with the studio's bells
        QFETCH(size_t, size);
        AvrSharedExchange studio;
        QVERIFY(studio.create());
        const std::string offer = studio.offer();
        const int memory = int(memfd_create("other", MFD_CLOEXEC));
        QVERIFY(memory >= 0);
        QCOMPARE(ftruncate(memory, off_t(size)), 0);
        const std::string bells = offer.substr(offer.find(','));
        AvrSharedExchange helper;
        QVERIFY(!helper.attach((std::to_string(memory) + bells).c_str()));
        QVERIFY(!helper.isOpen());
        ::close(memory);
        // the studio's own still attaches
        QVERIFY(helper.attach(offer.c_str()));
    }
};

QTEST_GUILESS_MAIN(TestAvrSharedExchange)
#include "tst_AvrSharedExchange.moc"
