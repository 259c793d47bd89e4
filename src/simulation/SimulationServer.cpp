#include "simulation/SimulationServer.h"

#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"

#include "core/Clock.h"
#include "core/StepTimes.h"
#include "world/World.h"

#include <QHostAddress>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <sched.h>
#include <unistd.h>

namespace studio {

namespace {

constexpr int kUnauthenticated = -1;
constexpr int kRefused = -2;

QString freshToken()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

bool parseDecimal(QByteArrayView text, int *value)
{
    if (text.isEmpty() || text.size() > 11)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!((c >= '0' && c <= '9') || (i == 0 && c == '-' && text.size() > 1)))
            return false;
    }
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

// One connection as the I/O thread keeps it: its descriptor (in the thread's
// epoll set until it is closed there), the bytes of its unfinished line and
// the replies the system has not taken yet. The GUI thread reads only the
// atomics, and `dropped`, which only it writes.
struct SimulationServer::Link
{
    int fd = -1;
    bool writing = false;       // the set also watches for room to send
    bool closeWhenSent = false; // refused: our side shuts once the reply is out
    bool closed = false;
    bool lost = false; // out of the set, the GUI thread told
    QByteArray pending;
    QByteArray unsent;
    std::atomic<bool> refused{false}; // what it sends from now on is dropped
    // Its robot while the world has it (GUI thread), for the thread's own
    // answer to "time"; -1 before the greeting or without the robot.
    std::atomic<int> robot{-1};
    int awaiting = 0; // the batches of lines the GUI thread has not answered yet
    std::atomic<qsizetype> pendingBytes{0};
    bool dropped = false; // GUI thread: gone from the server's table
    Client *client = nullptr;
};

// One connection as the GUI thread keeps it.
struct SimulationServer::Client : QObject
{
    Client(std::shared_ptr<Link> link, QObject *parent)
        : QObject(parent)
        , link(std::move(link))
    {
        this->link->client = this;
    }

    std::shared_ptr<Link> link;
    int robotId = kUnauthenticated;
    QByteArray replies;
    lineprotocol::CommandScratch scratch;
    QString error;
};

// What the GUI thread asks of the I/O thread for a link.
struct SimulationServer::IoOrder
{
    enum class Op { Add, Send, CloseWhenSent, Close, Stop };
    Op op;
    std::shared_ptr<Link> link;
    QByteArray bytes;
};

// The thread that reads and writes every client's socket. The GUI thread
// hands it new clients, replies and closes (the outbox) and gets from it the
// whole lines of each read, and the clients that went (the inbox). Each side
// wakes the other through an eventfd only when its box was empty and the
// other is not already coming for it: the GUI thread while it serves takes
// again before it stops, and the I/O thread, having handed a lone client's
// lines, polls a short while for their replies before it sleeps (a GUI
// thread's turn is shorter than the two wake-ups it saves).
class SimulationServer::Io
{
public:
    struct Received
    {
        std::shared_ptr<Link> link;
        QByteArray lines; // whole lines, each with its LF; empty: the client went
    };
    using Order = IoOrder;
    using Op = IoOrder::Op;

    Io()
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        guiWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_epoll < 0 || m_wake < 0 || guiWake < 0)
            return;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr; // the wake-up
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) < 0)
            return;
        m_thread = std::thread([this] { run(); });
    }
    ~Io()
    {
        if (m_thread.joinable()) {
            order({Op::Stop, nullptr, {}});
            m_thread.join();
        }
        for (int fd : {m_epoll, m_wake, guiWake}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool running() const { return m_thread.joinable(); }

    // GUI thread. The batches taken and now answered count as served.
    void order(Order &&o)
    {
        std::vector<Order> one;
        one.push_back(std::move(o));
        orders(one, 0);
    }
    void orders(std::vector<Order> &batch, quint64 served)
    {
        bool wake = false;
        if (!batch.empty()) {
            std::lock_guard lock(m_mutex);
            wake = m_outbox.empty();
            for (Order &o : batch)
                m_outbox.push_back(std::move(o));
            m_ordersWaiting.store(true);
        }
        batch.clear();
        // After the flag: a thread that sees these served sees the orders too.
        if (served)
            m_served.fetch_add(served);
        // Read after the flag: a thread not asleep yet sees the flag first.
        if (wake && m_ioAsleep.load())
            signal(m_wake);
    }
    // Before the first take of a turn (the eventfd drained).
    void beginTaking()
    {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t n = ::read(guiWake, &count, sizeof count);
        m_guiTaking.store(true);
    }
    // What came since the last call; empty when nothing did and the I/O
    // thread will wake the GUI thread for what comes next.
    std::vector<Received> take()
    {
        std::vector<Received> out;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                out.swap(m_inbox);
                m_inboxWaiting.store(false);
            }
            if (!out.empty())
                return out;
            m_guiTaking.store(false);
            // Handed after the flag went down but before the thread saw it
            // down: it did not wake us, so take it now.
            if (!m_inboxWaiting.load())
                return out;
            m_guiTaking.store(true);
        }
    }

    int guiWake = -1;
    // The world's time in milliseconds, as "time" answers it (GUI thread).
    std::atomic<double> timeMs{0};
    // Whether a lone "time" is answered here (GUI thread).
    std::atomic<bool> answersTime{true};

private:
    static void signal(int fd)
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    void hand(Received &&r)
    {
        if (!r.lines.isEmpty()) {
            ++m_handed;
            m_handedAt = monotonicNs();
        }
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            wake = m_inbox.empty();
            m_inbox.push_back(std::move(r));
            m_inboxWaiting.store(true);
        }
        if (wake && !m_guiTaking.load())
            signal(guiWake);
    }

    static qint64 monotonicNs()
    {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // Whether the thread polls instead of sleeping: a lone client's lines
    // handed in the last few microseconds whose replies have not come yet.
    // With several clients their lines and replies overlap, and polling
    // would only take a processor from them on a busy machine.
    bool awaitingReplies() const
    {
        constexpr qint64 kPollNs = 60000;
        return m_links.size() == 1 && m_served.load(std::memory_order_relaxed) < m_handed
               && monotonicNs() - m_handedAt < kPollNs;
    }

    void run()
    {
        constexpr int kEvents = 64;
        epoll_event events[kEvents];
        while (!m_stop) {
            int timeout = -1;
            if (awaitingReplies()) {
                // A little while on the flag alone (the CPU left to any
                // thread waiting for it), then the sockets again.
                for (int spin = 0; spin < 64 && !m_ordersWaiting.load(std::memory_order_relaxed); ++spin)
                    pause();
                if (!m_ordersWaiting.load(std::memory_order_relaxed))
                    sched_yield();
                timeout = 0;
            } else {
                m_ioAsleep.store(true);
                // Ordered while we were getting ready to sleep: no wake-up came for it.
                if (m_ordersWaiting.load())
                    timeout = 0;
            }
            const int n = ::epoll_wait(m_epoll, events, kEvents, timeout);
            m_ioAsleep.store(false, std::memory_order_relaxed);
            if (n < 0 && errno != EINTR)
                break;
            for (int i = 0; i < n; ++i) {
                auto *link = static_cast<Link *>(events[i].data.ptr);
                if (!link) {
                    quint64 count = 0;
                    [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
                    continue;
                }
                if (link->closed || link->lost)
                    continue;
                if (events[i].events & EPOLLOUT)
                    flush(*link);
                if (!link->closed && !link->lost && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    read(*link);
            }
            if (m_ordersWaiting.load())
                runOrders();
            // Closed links go only now: the events above may still name them.
            m_closed.clear();
        }
        std::vector<std::shared_ptr<Link>> left;
        for (auto &entry : m_links)
            left.push_back(entry.second);
        for (const std::shared_ptr<Link> &link : left)
            closeLink(*link);
        m_closed.clear();
    }

    void runOrders()
    {
        std::vector<Order> batch;
        {
            std::lock_guard lock(m_mutex);
            batch.swap(m_outbox);
            m_ordersWaiting.store(false);
        }
        for (Order &o : batch) {
            if (o.op == Op::Stop) { // it names no link
                m_stop = true;
                continue;
            }
            Link &link = *o.link;
            switch (o.op) {
            case Op::Stop: break;
            case Op::Add: {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = &link;
                m_links.emplace(&link, o.link);
                if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, link.fd, &event) < 0) {
                    link.lost = true;
                    hand({o.link, {}});
                }
                break;
            }
            case Op::Send:
                link.awaiting = std::max(0, link.awaiting - 1);
                // A lost link still takes the replies to the lines it brought.
                if (!link.closed)
                    send(link, o.bytes);
                break;
            case Op::CloseWhenSent:
                if (link.closed || link.lost)
                    break;
                if (!link.unsent.isEmpty())
                    link.closeWhenSent = true;
                else
                    ::shutdown(link.fd, SHUT_WR);
                break;
            case Op::Close: closeLink(link); break;
            }
        }
    }

    void closeLink(Link &link)
    {
        if (link.closed)
            return;
        // Out of the set first: a child process may still hold the descriptor
        // between its fork and exec, and the set must not report it then.
        if (!link.lost)
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, link.fd, nullptr);
        ::close(link.fd);
        link.closed = true;
        link.unsent.clear();
        link.pending.clear();
        link.pendingBytes = 0;
        const auto it = m_links.find(&link);
        if (it != m_links.end()) {
            m_closed.push_back(std::move(it->second));
            m_links.erase(it);
        }
    }
    // The peer's end, a failure or the line limit: nothing more is read and
    // the GUI thread is told after the lines handed before; its close comes
    // after the replies to them.
    void lose(Link &link)
    {
        if (link.lost || link.closed)
            return;
        link.lost = true;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, link.fd, nullptr);
        link.pending.clear();
        link.pendingBytes = 0;
        const auto it = m_links.find(&link);
        if (it != m_links.end())
            hand({it->second, {}});
    }

    void watch(Link &link, bool writable)
    {
        if (link.writing == writable || link.closed || link.lost)
            return;
        link.writing = writable;
        epoll_event event{};
        event.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
        event.data.ptr = &link;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, link.fd, &event);
    }

    void read(Link &link)
    {
        if (link.refused) {
            // A refused client is never heard again; its close ends it.
            char sink[4096];
            ssize_t n = 0;
            while ((n = ::recv(link.fd, sink, sizeof sink, 0)) > 0) {}
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                lose(link);
            return;
        }
        bool closed = false;
        const qsizetype kept = link.pending.size();
        if (!receive(link, &closed))
            return;
        // The whole lines go to the GUI thread; the rest stays.
        const qsizetype lf = link.pending.lastIndexOf('\n');
        if (lf >= kept && answerTime(link, lf)) {
            link.pending.remove(0, lf + 1);
        } else if (lf >= kept) {
            ++link.awaiting;
            const auto it = m_links.find(&link);
            if (lf + 1 == link.pending.size()) {
                hand({it->second, std::exchange(link.pending, {})});
            } else {
                hand({it->second, link.pending.left(lf + 1)});
                link.pending.remove(0, lf + 1);
            }
        }
        link.pendingBytes = link.pending.size();
        if (closed)
            lose(link);
    }

    // A read that brought just "time" for a greeted client whose earlier
    // lines are all answered is answered here, as the command would: the
    // world's time needs no turn of the GUI thread.
    bool answerTime(Link &link, qsizetype lf)
    {
        const QByteArrayView line(link.pending.constData(), lf);
        if (!answersTime.load(std::memory_order_relaxed) || link.awaiting != 0 || link.robot < 0 || link.lost
            || (line != "time" && line != "time\r"))
            return false;
        QByteArray reply;
        lineprotocol::appendReply(reply, QVariant(timeMs.load()), QString());
        send(link, reply);
        return true;
    }

    // Appends what the system holds to the unfinished line; false when there
    // was nothing or the link is gone. Sets closed when the peer closed
    // behind the bytes read.
    bool receive(Link &link, bool *closed)
    {
        // The system's bytes go straight after the unfinished line, a chunk
        // at a time; only a full chunk asks how much more is waiting.
        constexpr qsizetype kChunk = 4096;
        QByteArray &buffer = link.pending;
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kChunk);
        ssize_t got = ::recv(link.fd, buffer.data() + kept, kChunk, 0);
        if (got <= 0) {
            buffer.resize(kept);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return false;
            lose(link); // closed by the peer, or failed
            return false;
        }
        if (got == kChunk) {
            int rest = 0;
            if (::ioctl(link.fd, FIONREAD, &rest) < 0)
                rest = 0;
            if (kept + got + rest > SimulationServer::kMaxLineBytes) {
                lose(link);
                return false;
            }
            buffer.resize(kept + got + rest);
            while (rest > 0) {
                const ssize_t more = ::recv(link.fd, buffer.data() + kept + got, size_t(rest), 0);
                if (more <= 0) {
                    // A close behind the first bytes: their lines still run, then the client goes.
                    *closed = more == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                    break;
                }
                got += more;
                rest -= int(more);
            }
        }
        buffer.resize(kept + got);
        if (buffer.size() > SimulationServer::kMaxLineBytes) {
            lose(link);
            return false;
        }
        return true;
    }

    void send(Link &link, const QByteArray &bytes)
    {
        if (!link.unsent.isEmpty()) {
            link.unsent.append(bytes);
            return;
        }
        ssize_t sent = ::send(link.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                lose(link);
                return;
            }
            sent = 0;
        }
        if (sent < bytes.size()) {
            link.unsent.append(bytes.constData() + sent, bytes.size() - sent);
            watch(link, true);
        }
    }

    void flush(Link &link)
    {
        const ssize_t sent = ::send(link.fd, link.unsent.constData(), size_t(link.unsent.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                lose(link);
            return;
        }
        link.unsent.remove(0, sent);
        if (!link.unsent.isEmpty())
            return;
        watch(link, false);
        if (link.closeWhenSent)
            ::shutdown(link.fd, SHUT_WR);
    }

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    int m_epoll = -1;
    int m_wake = -1;
    bool m_stop = false;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Order> m_outbox;
    std::vector<Received> m_inbox;
    // Each flag is raised after its box gained something and read by the
    // other side after raising its own (sequentially consistent), so a
    // wake-up is skipped only when the other side will look anyway.
    std::atomic<bool> m_ordersWaiting{false};
    std::atomic<bool> m_inboxWaiting{false};
    std::atomic<bool> m_ioAsleep{false};  // in epoll_wait without a timeout
    std::atomic<bool> m_guiTaking{false}; // will take again before it stops
    std::atomic<quint64> m_served{0};     // batches of lines answered (GUI thread)
    quint64 m_handed = 0;                 // batches of lines handed (I/O thread)
    qint64 m_handedAt = 0;
    // I/O thread only.
    std::unordered_map<Link *, std::shared_ptr<Link>> m_links;
    std::vector<std::shared_ptr<Link>> m_closed;
};

void SimulationServer::Listener::incomingConnection(qintptr descriptor)
{
    owner.acceptClient(descriptor);
}

SimulationServer::SimulationServer(World *world, QObject *parent)
    : QObject(parent)
    , world(world)
    , server(*this)
    , m_io(std::make_unique<Io>())
    , m_token(freshToken())
{
    if (m_io->running()) {
        m_ready = std::make_unique<QSocketNotifier>(m_io->guiWake, QSocketNotifier::Read);
        connect(m_ready.get(), &QSocketNotifier::activated, this, &SimulationServer::serveReady);
    }
    m_commands = dynamic_cast<RobotCommands *>(world->commandSet());
    if (!m_commands) {
        m_ownCommands = std::make_unique<RobotCommands>(*world);
        m_commands = m_ownCommands.get();
    }
    // Every change of the world's time or robots comes with this signal.
    connect(world, &World::advanced, this, &SimulationServer::publishWorld);
    publishWorld();
    Q_ASSERT_X(world->services().clock, "SimulationServer", "no clock in the world's services");
}

SimulationServer::~SimulationServer()
{
    m_ready.reset();
    // The thread closes every descriptor as it ends.
    m_io.reset();
}

bool SimulationServer::start()
{
    if (server.isListening())
        return true;
    if (!m_io->running())
        return false;
    return server.listen(QHostAddress::LocalHost, 0);
}

quint16 SimulationServer::port() const
{
    return server.isListening() ? server.serverPort() : 0;
}

QString SimulationServer::token() const
{
    return m_token;
}

void SimulationServer::answerTimeApart(bool apart)
{
    m_io->answersTime = apart;
}

RobotCommands &SimulationServer::commands()
{
    return *m_commands;
}

qsizetype SimulationServer::bufferedBytes() const
{
    qsizetype total = 0;
    for (const Client *client : clients)
        total += client->link->pendingBytes.load();
    return total;
}

bool SimulationServer::greetingPending() const
{
    for (const Client *client : clients) {
        if (client->robotId == kUnauthenticated)
            return true;
    }
    return false;
}

void SimulationServer::abortAll()
{
    const std::vector<Client *> all(clients.begin(), clients.end());
    for (Client *client : all) {
        if (clients.count(client))
            abortClient(*client);
    }
    m_token = freshToken();
}

QString SimulationServer::issueRobotToken(int robotId)
{
    const QString token = freshToken();
    robotTokens.insert(robotId, token);
    return token;
}

void SimulationServer::dropRobotTokens()
{
    robotTokens.clear();
}

void SimulationServer::acceptClient(qintptr descriptor)
{
    const int fd = int(descriptor);
    int waiting = 0;
    for (const Client *client : clients)
        waiting += client->robotId == kUnauthenticated;
    const int flags = ::fcntl(fd, F_GETFL);
    if (waiting >= kMaxUnauthenticated || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // one small reply per request
    auto link = std::make_shared<Link>();
    link->fd = fd;
    auto *client = new Client(link, this);
    clients.insert(client);
    m_io->order({Io::Op::Add, std::move(link), {}});
    world->services().clock->singleShot(kGreetingTimeoutMs, client, [this, client] {
        // Not greeted in time, or refused and still not closed: reset. A
        // greeting already read but not yet served (a busy GUI thread) is
        // served first.
        if (clients.count(client) && client->robotId == kUnauthenticated && !m_serving)
            serveReady();
        if (clients.count(client) && client->robotId < 0)
            abortClient(*client);
    });
}

void SimulationServer::serveReady()
{
    // A command's signal may run a nested event loop: the lines it brings
    // wait for the outer turn, so each client's lines keep their order.
    if (m_serving) {
        m_ready->setEnabled(false); // until the outer turn is done
        return;
    }
    const QScopedValueRollback serving(m_serving, true);
    const steptimes::Scope timed(steptimes::Step::Commands);
    m_io->beginTaking();
    for (;;) {
        std::vector<Io::Received> received = m_io->take();
        if (received.empty())
            break;
        quint64 served = 0;
        for (Io::Received &r : received) {
            Link &link = *r.link;
            served += !r.lines.isEmpty();
            if (link.dropped)
                continue;
            Client &client = *link.client;
            if (r.lines.isEmpty()) {
                dropClient(client);
                continue;
            }
            if (client.robotId == kRefused || !answerLines(client, r.lines))
                continue;
            if (!client.replies.isEmpty())
                m_orders.push_back({Io::Op::Send, r.link, client.replies});
        }
        // The replies and closes of every client go to the thread at once, in order.
        m_io->orders(m_orders, served);
    }
    m_ready->setEnabled(true);
}

void SimulationServer::publishWorld()
{
    m_io->timeMs = world->simulationTime * 1000.0;
    for (Client *client : clients)
        publishRobot(*client);
}

void SimulationServer::publishRobot(Client &client)
{
    const bool present = client.robotId >= 0 && world->findRobot(client.robotId);
    client.link->robot = present ? client.robotId : -1;
}

bool SimulationServer::checkGreeting(QByteArrayView line, int *robotId) const
{
    const QList<QByteArray> fields = line.toByteArray().split('\t');
    if (fields.size() != 3 || fields.at(0) != "HELLO")
        return false;
    int id = 0;
    if (!parseDecimal(fields.at(2), &id))
        return false;
    const auto own = robotTokens.constFind(id);
    if (own == robotTokens.cend() && !sharedTokenAccepted)
        return false;
    const QString &expected = own != robotTokens.cend() ? own.value() : m_token;
    if (!equalConstantTime(fields.at(1), expected.toUtf8()))
        return false;
    if (world->robot(id).isEmpty())
        return false;
    *robotId = id;
    return true;
}

bool SimulationServer::answerLines(Client &client, QByteArrayView lines)
{
    QByteArray &replies = client.replies;
    replies.resize(0);
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = lines.indexOf('\n', pos);
        if (lf < 0)
            break;
        const QByteArrayView line = lines.sliced(pos, lf - pos);
        pos = lf + 1;
        if (client.robotId < 0) {
            if (!greet(client, line))
                return false;
            continue;
        }
        lineprotocol::parseCommand(line, client.scratch);
        const QVariant result = m_commands->callCommand(client.robotId, client.scratch.command.name,
                                                        client.scratch.command.arguments, &client.error);
        // A command's signal may have ended the run: the client is then gone
        // from the table (and deleted later), and nothing more is answered.
        if (!clients.count(&client))
            return false;
        lineprotocol::appendReply(replies, result, client.error);
    }
    return true;
}

bool SimulationServer::greet(Client &client, QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    int id = -1;
    if (!checkGreeting(line, &id)) {
        // Answered, then our side shuts; what it still sends is dropped until
        // it closes too (or the greeting deadline resets it).
        client.robotId = kRefused;
        client.link->refused = true;
        client.replies.append("ERR\tAuthentication%20failed\n");
        order({Io::Op::Send, client.link, client.replies});
        order({Io::Op::CloseWhenSent, client.link, {}});
        return false;
    }
    client.robotId = id;
    publishRobot(client);
    client.replies.append("OK\n");
    return true;
}

void SimulationServer::abortClient(Client &client)
{
    dropClient(client);
}

void SimulationServer::dropClient(Client &client)
{
    if (!clients.erase(&client))
        return;
    client.link->dropped = true;
    // Closed by the thread after the replies ordered before, its unsent ones
    // with it.
    order({Io::Op::Close, client.link, {}});
    client.deleteLater();
}

void SimulationServer::order(IoOrder &&o)
{
    // While lines are served, after the replies before it.
    if (m_serving)
        m_orders.push_back(std::move(o));
    else
        m_io->order(std::move(o));
}

} // namespace studio
