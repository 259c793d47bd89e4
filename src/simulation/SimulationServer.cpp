#include "simulation/SimulationServer.h"

#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"

#include "core/Clock.h"
#include "world/World.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QUuid>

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

// One connection's state and buffers, kept from read to read so that a line
// costs no allocation. A child of its socket: it lives until the socket is
// deleted, also when a command drops the client while its line is handled.
struct SimulationServer::Client : QObject
{
    explicit Client(QTcpSocket *socket)
        : QObject(socket)
        , socket(socket)
    {
    }

    QTcpSocket *socket;
    int robotId = kUnauthenticated;
    QByteArray pending;   // received, not yet a whole line
    QByteArray replies;
    lineprotocol::CommandScratch scratch;
    QString error;
};

void SimulationServer::Listener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    addPendingConnection(socket);
}

SimulationServer::SimulationServer(World *world, QObject *parent)
    : QObject(parent)
    , world(world)
    , m_token(freshToken())
{
    m_commands = dynamic_cast<RobotCommands *>(world->commandSet());
    if (!m_commands) {
        m_ownCommands = std::make_unique<RobotCommands>(*world);
        m_commands = m_ownCommands.get();
    }
    Q_ASSERT_X(world->services().clock, "SimulationServer", "no clock in the world's services");
    connect(&server, &QTcpServer::newConnection, this, &SimulationServer::acceptClients);
}

SimulationServer::~SimulationServer()
{
    // The sockets are children of the server; stop their signals reaching us.
    for (const auto &entry : clients)
        entry.first->disconnect(this);
}

bool SimulationServer::start()
{
    if (server.isListening())
        return true;
    return server.listen(QHostAddress::LocalHost, 0);
}

quint16 SimulationServer::port() const { return server.isListening() ? server.serverPort() : 0; }

QString SimulationServer::token() const { return m_token; }

RobotCommands &SimulationServer::commands() { return *m_commands; }

qsizetype SimulationServer::bufferedBytes() const
{
    qsizetype total = 0;
    for (const auto &entry : clients)
        total += entry.second->pending.size();
    return total;
}

void SimulationServer::abortAll()
{
    QList<QTcpSocket *> sockets;
    for (const auto &entry : clients)
        sockets.append(entry.first);
    for (QTcpSocket *s : sockets) {
        if (!clients.count(s))
            continue;
        s->abort();
        if (clients.count(s))   // no disconnected() from a socket that was already closing
            dropClient(s);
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

void SimulationServer::acceptClients()
{
    while (server.hasPendingConnections()) {
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            break;
        int waiting = 0;
        for (const auto &entry : clients)
            waiting += entry.second->robotId == kUnauthenticated;
        if (waiting >= kMaxUnauthenticated) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);   // one small reply per request
        auto *client = new Client(socket);
        clients.emplace(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { readClient(*client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropClient(socket); });
        world->services().clock->singleShot(kGreetingTimeoutMs, socket, [this, socket] {
            // Not greeted in time, or refused and still not closed: reset.
            const auto it = clients.find(socket);
            if (it != clients.end() && it->second->robotId < 0)
                socket->abort();
        });
    }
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
    QTcpSocket *socket = client.socket;
    if (!clients.count(socket))
        return;
    if (client.robotId == kRefused) {
        char sink[4096];   // a refused client is never heard again
        qint64 n = 0;
        while ((n = socket->read(sink, sizeof sink)) > 0) {
        }
        if (n < 0 && clients.count(socket))
            dropClient(socket);
        return;
    }
    // The system's bytes go straight after the unfinished line, a chunk at a
    // time; only a full chunk asks how much more is waiting. A read of nothing
    // still asks once, so that a closed connection is seen.
    constexpr qsizetype kChunk = 4096;
    QByteArray &buffer = client.pending;
    const qsizetype kept = buffer.size();
    const auto overLimit = [&](qint64 bytes) {
        if (bytes <= kMaxLineBytes)
            return false;
        socket->abort();
        if (clients.count(socket))
            dropClient(socket);
        return true;
    };
    bool closed = false;
    buffer.resize(kept + kChunk);
    qint64 got = socket->read(buffer.data() + kept, kChunk);
    if (got == kChunk) {
        const qint64 rest = std::max<qint64>(socket->bytesAvailable(), 0);
        if (overLimit(kept + got + rest))
            return;
        buffer.resize(kept + got + rest);
        const qint64 more = rest > 0 ? socket->read(buffer.data() + kept + got, rest) : 0;
        // A close behind the first chunk: its lines still run, then the client goes.
        closed = more < 0;
        got += std::max<qint64>(more, 0);
    }
    buffer.resize(kept + std::max<qint64>(got, 0));
    if (got < 0) {
        if (clients.count(socket))
            dropClient(socket);
        return;
    }
    if (overLimit(buffer.size()))
        return;

    QPointer<QTcpSocket> guard(socket);
    QByteArray &replies = client.replies;
    replies.resize(0);
    qsizetype pos = 0;
    qsizetype from = kept;   // the kept bytes hold no LF
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n', from);
        if (lf < 0)
            break;
        QByteArrayView line(buffer.constData() + pos, lf - pos);
        pos = from = lf + 1;
        if (client.robotId < 0) {
            if (line.endsWith('\r'))
                line.chop(1);
            int id = -1;
            if (!checkGreeting(line, &id)) {
                client.robotId = kRefused;
                replies.append("ERR\tAuthentication%20failed\n");
                socket->write(replies);
                socket->disconnectFromHost();
                return;   // the rest of the buffer is dropped with it
            }
            client.robotId = id;
            replies.append("OK\n");
            continue;
        }
        lineprotocol::parseCommand(line, client.scratch);
        const QVariant result = m_commands->callCommand(client.robotId, client.scratch.command.name,
                                                        client.scratch.command.arguments, &client.error);
        // A command's signal may have ended the run: the socket is then gone
        // from the table (and deleted later), and nothing more is answered.
        if (!guard || !clients.count(socket))
            return;
        lineprotocol::appendReply(replies, result, client.error);
    }
    if (pos == buffer.size())
        buffer.resize(0);
    else if (pos > 0)
        buffer.remove(0, pos);
    if (!replies.isEmpty() && !closed) {
        socket->write(replies);
        socket->flush();   // send now rather than on the next turn of the event loop
    }
    if (closed && clients.count(socket))
        dropClient(socket);
}

void SimulationServer::dropClient(QTcpSocket *socket)
{
    if (!clients.erase(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
}

} // namespace studio
