#include "simulation/SimulationServer.h"

#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"

#include "core/Clock.h"
#include "core/StepTimes.h"
#include "world/World.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

// One connection: its descriptor (in the server's epoll set until it is
// closed), its state and the buffers kept from read to read.
struct SimulationServer::Client : QObject
{
    Client(int descriptor, int epoll, QObject *parent)
        : QObject(parent)
        , fd(descriptor)
        , epoll(epoll)
    {}
    ~Client() override { close(); }

    void close()
    {
        if (fd < 0)
            return;
        // Out of the set first: a child process may still hold the descriptor
        // between its fork and exec, and the set must not report it then.
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        fd = -1;
    }

    int fd;
    int epoll;
    bool writing = false; // the set also watches for room to send
    int robotId = kUnauthenticated;
    bool closeWhenSent = false; // refused: our side closes once the reply is out
    QByteArray pending;         // received, not yet a whole line
    QByteArray replies;
    QByteArray unsent;
    lineprotocol::CommandScratch scratch;
    QString error;
};

void SimulationServer::Listener::incomingConnection(qintptr descriptor)
{
    owner.acceptClient(descriptor);
}

SimulationServer::SimulationServer(World *world, QObject *parent)
    : QObject(parent)
    , world(world)
    , server(*this)
    , m_token(freshToken())
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll >= 0) {
        m_ready = std::make_unique<QSocketNotifier>(m_epoll, QSocketNotifier::Read);
        connect(m_ready.get(), &QSocketNotifier::activated, this, &SimulationServer::serveReady);
    }
    m_commands = dynamic_cast<RobotCommands *>(world->commandSet());
    if (!m_commands) {
        m_ownCommands = std::make_unique<RobotCommands>(*world);
        m_commands = m_ownCommands.get();
    }
    Q_ASSERT_X(world->services().clock, "SimulationServer", "no clock in the world's services");
}

SimulationServer::~SimulationServer()
{
    for (Client *client : clients)
        client->close();
    m_ready.reset();
    if (m_epoll >= 0)
        ::close(m_epoll);
}

bool SimulationServer::start()
{
    if (server.isListening())
        return true;
    if (m_epoll < 0)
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

RobotCommands &SimulationServer::commands()
{
    return *m_commands;
}

qsizetype SimulationServer::bufferedBytes() const
{
    qsizetype total = 0;
    for (const Client *client : clients)
        total += client->pending.size();
    return total;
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
    auto *client = new Client(fd, m_epoll, this);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = client;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) < 0) {
        client->fd = -1; // never in the set
        ::close(fd);
        delete client;
        return;
    }
    clients.insert(client);
    world->services().clock->singleShot(kGreetingTimeoutMs, client, [this, client] {
        // Not greeted in time, or refused and still not closed: reset.
        if (clients.count(client) && client->robotId < 0)
            abortClient(*client);
    });
}

void SimulationServer::serveReady()
{
    const steptimes::Scope timed(steptimes::Step::Commands);
    // Each round serves the clients that are ready now; the replies of one
    // round bring the next lines of busy clients, which the next round takes
    // without a trip through the event loop. The rounds are few, so that the
    // loop's timers and paints still run between them.
    constexpr int kRounds = 4;
    constexpr int kEvents = 32;
    epoll_event events[kEvents];
    for (int round = 0; round < kRounds; ++round) {
        const int n = ::epoll_wait(m_epoll, events, kEvents, 0);
        if (n <= 0)
            return;
        for (int i = 0; i < n; ++i) {
            auto *client = static_cast<Client *>(events[i].data.ptr);
            // A command of an earlier client may have dropped this one (and a
            // nested event loop even deleted it): asked without touching it.
            if (!clients.count(client))
                continue;
            if (events[i].events & EPOLLOUT)
                writeClient(*client);
            if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && clients.count(client))
                readClient(*client);
        }
    }
}

void SimulationServer::watch(Client &client, bool writable)
{
    if (client.writing == writable || client.fd < 0)
        return;
    client.writing = writable;
    epoll_event event{};
    event.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
    event.data.ptr = &client;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, client.fd, &event);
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

void SimulationServer::readClient(Client &client)
{
    if (!clients.count(&client))
        return;
    if (client.robotId == kRefused) {
        discardRefused(client);
        return;
    }
    const qsizetype kept = client.pending.size();
    bool closed = false;
    if (!receive(client, &closed))
        return;
    if (!answerLines(client, kept))
        return;
    if (closed) {
        dropClient(client);
        return;
    }
    if (!client.replies.isEmpty())
        send(client, client.replies);
}

void SimulationServer::discardRefused(Client &client)
{
    char sink[4096]; // a refused client is never heard again; its close ends it
    ssize_t n = 0;
    while ((n = ::recv(client.fd, sink, sizeof sink, 0)) > 0) {}
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        dropClient(client);
}

bool SimulationServer::receive(Client &client, bool *closed)
{
    // The system's bytes go straight after the unfinished line, a chunk at a
    // time; only a full chunk asks how much more is waiting.
    constexpr qsizetype kChunk = 4096;
    QByteArray &buffer = client.pending;
    const qsizetype kept = buffer.size();
    buffer.resize(kept + kChunk);
    ssize_t got = ::recv(client.fd, buffer.data() + kept, kChunk, 0);
    if (got <= 0) {
        buffer.resize(kept);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        dropClient(client); // closed by the peer, or failed
        return false;
    }
    if (got == kChunk) {
        int rest = 0;
        if (::ioctl(client.fd, FIONREAD, &rest) < 0)
            rest = 0;
        if (kept + got + rest > kMaxLineBytes) {
            abortClient(client);
            return false;
        }
        buffer.resize(kept + got + rest);
        while (rest > 0) {
            const ssize_t more = ::recv(client.fd, buffer.data() + kept + got, size_t(rest), 0);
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
    if (buffer.size() > kMaxLineBytes) {
        abortClient(client);
        return false;
    }
    return true;
}

bool SimulationServer::answerLines(Client &client, qsizetype kept)
{
    QByteArray &buffer = client.pending;
    QByteArray &replies = client.replies;
    replies.resize(0);
    qsizetype pos = 0;
    qsizetype from = kept; // the kept bytes hold no LF
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n', from);
        if (lf < 0)
            break;
        QByteArrayView line(buffer.constData() + pos, lf - pos);
        pos = from = lf + 1;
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
    if (pos == buffer.size())
        buffer.resize(0);
    else if (pos > 0)
        buffer.remove(0, pos);
    return true;
}

bool SimulationServer::greet(Client &client, QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    int id = -1;
    if (!checkGreeting(line, &id)) {
        client.robotId = kRefused;
        client.replies.append("ERR\tAuthentication%20failed\n");
        client.pending.resize(0); // the rest of the buffer is dropped with it
        if (send(client, client.replies))
            closeGracefully(client);
        return false;
    }
    client.robotId = id;
    client.replies.append("OK\n");
    return true;
}

bool SimulationServer::send(Client &client, const QByteArray &bytes)
{
    if (!client.unsent.isEmpty()) {
        client.unsent.append(bytes);
        return true;
    }
    ssize_t sent = ::send(client.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            dropClient(client);
            return false;
        }
        sent = 0;
    }
    if (sent < bytes.size()) {
        client.unsent.append(bytes.constData() + sent, bytes.size() - sent);
        watch(client, true);
    }
    return true;
}

void SimulationServer::writeClient(Client &client)
{
    if (!clients.count(&client))
        return;
    const ssize_t sent = ::send(client.fd, client.unsent.constData(), size_t(client.unsent.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            dropClient(client);
        return;
    }
    client.unsent.remove(0, sent);
    if (!client.unsent.isEmpty())
        return;
    watch(client, false);
    if (client.closeWhenSent)
        closeGracefully(client);
}

void SimulationServer::closeGracefully(Client &client)
{
    if (!client.unsent.isEmpty()) {
        client.closeWhenSent = true;
        return;
    }
    // Our side ends after the reply; what the peer still sends is read and
    // dropped until it closes too (or the greeting deadline resets it).
    ::shutdown(client.fd, SHUT_WR);
}

void SimulationServer::abortClient(Client &client)
{
    client.unsent.clear();
    dropClient(client);
}

void SimulationServer::dropClient(Client &client)
{
    if (!clients.erase(&client))
        return;
    client.close();
    client.deleteLater();
}

} // namespace studio
